// tfdesk: the main program of the suite.
#include "tfdesk/app.h"
#include "ui/msgbox.h"

namespace {

// Runs the desk program inside the application: it is started in init_instance, whose result
// reports whether the start worked, and stopped before the base class handles the exit code.
class CDeskApp : public ui::Application {
public:
    using ui::Application::Application;
    bool init_instance() override {
        program_.quit_when_closed = true;
        return program_.start(*this);
    }
    int exit_instance(int code) override {
        program_.stop();
        return ui::Application::exit_instance(code);
    }

private:
    tfdesk::DeskProgram program_;
};

}  // namespace

int main(int argc, char** argv) {
    CDeskApp app(argc, argv);
    ui::install_message_box_hook();
    return app.run();
}
