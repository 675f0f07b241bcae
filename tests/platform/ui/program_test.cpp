// A program's main (ui/program.h): the steps each kind of program object is
// taken through and what the process answers. Each case runs in a child
// process of its own, which makes its own application object.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/app.h"
#include "ui/program.h"
#include "win/msgbox.h"

namespace {

std::string steps;
bool start_answer = true;

// A quit waiting in the queue: a loop entered ends with its code, 7.
struct DialogProgram {
    bool start(ui::Application&) {
        steps += "start ";
        ui::post_quit_message(7);
        return start_answer;
    }
    int run() {
        steps += "run ";
        return 3;
    }
    void stop() { steps += "stop"; }
};

struct FrameProgram {
    bool quit_when_closed = false;
    bool start(ui::Application&) {
        steps += quit_when_closed ? "closing-quits " : "";
        steps += "start ";
        ui::post_quit_message(7);
        return start_answer;
    }
    void stop() { steps += "stop"; }
};

// Runs the program's main and ends the process: prints the steps, whether
// the message boxes were routed, and the code main answered.
template <class App>
[[noreturn]] void main_of(bool starts) {
    start_answer = starts;
    static int argc = 1;
    static char arg0[] = "program_test";
    static char* argv[] = {arg0, nullptr};
    int code = ui::run_program<App>(argc, argv);
    bool routed = static_cast<bool>(win::set_message_box_hook(nullptr));
    std::fprintf(stderr, "steps=[%s] routed=%d\n", steps.c_str(), routed ? 1 : 0);
    std::fflush(stderr);
    std::_Exit(code);
}

class ProgramMain : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ProgramMain, ADialogProgramRunsOnceStartedAndStopsWithoutALoop) {
    EXPECT_EXIT(main_of<ui::DialogProgramApp<DialogProgram>>(true), ::testing::ExitedWithCode(0),
                "steps=\\[start run stop\\] routed=1");
}

TEST_F(ProgramMain, ADialogProgramThatDoesNotStartIsStoppedAtOnce) {
    EXPECT_EXIT(main_of<ui::DialogProgramApp<DialogProgram>>(false), ::testing::ExitedWithCode(0),
                "steps=\\[start stop\\] routed=1");
}

TEST_F(ProgramMain, AFrameProgramQuitsWhenClosedAndStopsAfterItsLoop) {
    EXPECT_EXIT(main_of<ui::FrameProgramApp<FrameProgram>>(true), ::testing::ExitedWithCode(7),
                "steps=\\[closing-quits start stop\\] routed=1");
}

TEST_F(ProgramMain, AFrameProgramThatDoesNotStartIsStoppedWithoutALoop) {
    EXPECT_EXIT(main_of<ui::FrameProgramApp<FrameProgram>>(false), ::testing::ExitedWithCode(0),
                "steps=\\[closing-quits start stop\\] routed=1");
}

}  // namespace
