#pragma once
// A program's main: its application object, which runs one program object
// (start, run, stop), with the message boxes routed to the layer.
//
//   int main(int argc, char** argv) {
//       return ui::run_program<ui::DialogProgramApp<tftheory::TheoryProgram>>(argc, argv);
//   }
#include "ui/app.h"
#include "ui/msgbox.h"

namespace ui {

// The exit code of a program that stopped at its start because the user's
// data folder cannot be used.
inline constexpr int exit_data_folder = 3;

// At the start of a program of an installed suite, once its name is set:
// the user's data folder is checked (win::check_user_data_dir). One that
// cannot be used is said in a box with the program's name for caption, and
// the program is to stop (false; its exit code exit_data_folder); one that
// was tightened is said, and the program goes on.
bool user_data_folder_ready(Application& app);

// A program whose main window is a modal dialog: start, then run() (the
// dialog), then stop; the process ends without entering a loop of its own.
// Program has bool start(Application&), int run() and void stop().
template <class Program>
class DialogProgramApp : public Application {
public:
    using Application::Application;
    bool init_instance() override {
        if (program_.start(*this)) program_.run();
        program_.stop();
        return false;
    }

private:
    Program program_;
};

// A program whose main window is a frame: start (false ends at once), the
// loop until the frame closes, stop on the way out. Program has a bool
// quit_when_closed, bool start(Application&) and void stop().
template <class Program>
class FrameProgramApp : public Application {
public:
    using Application::Application;
    bool init_instance() override {
        program_.quit_when_closed = true;
        return program_.start(*this);
    }
    int exit_instance(int code) override {
        program_.stop();
        return Application::exit_instance(code);
    }

private:
    Program program_;
};

// At a program's end: the settings it kept because another program held
// their file past the wait are written (win::write_kept_settings, waiting
// as a save does); those still unwritten are said in one box, captioned
// with the program's name, naming each file.
void save_kept_settings();

// Makes the application object App, routes win::message_box to it and
// answers what its run() answers, once the settings it kept are saved.
template <class App>
int run_program(int argc, char** argv) {
    App app(argc, argv);
    install_message_box_hook();
    const int code = app.run();
    save_kept_settings();
    return code;
}

}  // namespace ui
