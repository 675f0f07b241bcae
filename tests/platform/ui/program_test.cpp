// A program's main (ui/program.h): the steps each kind of program object is
// taken through and what the process answers. Each case runs in a child
// process of its own, which makes its own application object.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_bytes.h"
#include "lock_holder.h"
#include "ui/app.h"
#include "ui/program.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/system.h"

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

// A program that writes a setting while another program holds the
// settings store past the wait, so that the program keeps it; the other
// program lets go before the program ends, or holds on.
std::unique_ptr<testsupport::LockHolder> store_holder;
bool let_go_before_the_end = false;
struct Box {
    std::string text;
    std::string caption;
    unsigned flags;
};
std::vector<Box> boxes_seen;

struct SettingsProgram {
    bool start(ui::Application&) { return true; }
    int run() {
        // Should the write wait for the holder, it lets go after a minute
        // and the case fails on what it finds.
        testsupport::while_held<bool>(
            [] {
                win::RegKey k;
                k.create("Software\\turfora\\Kept");
                k.set_dword("x", 5);
                return true;
            },
            {store_holder.get()});
        if (let_go_before_the_end) store_holder->release();
        return 0;
    }
    void stop() {
        // What the end shows is recorded (a box of the layer would wait for
        // a click).
        win::set_message_box_hook([](void*, std::string_view text, std::string_view caption, unsigned flags) {
            boxes_seen.push_back({std::string(text), std::string(caption), flags});
            return win::default_answer(flags);
        });
    }
};

// Runs the program's main in a settings folder of its own and ends the
// process: prints the boxes its end showed, whether the one box said what
// it should, and whether the setting reached the store's file.
[[noreturn]] void settings_main(bool let_go) {
    char tmpl[] = "/tmp/turfora-kept-XXXXXX";
    if (!::mkdtemp(tmpl)) std::_Exit(90);
    const std::filesystem::path dir = tmpl;
    win::set_config_dir(dir);
    const testsupport::ShortLockWaits short_waits;
    store_holder = std::make_unique<testsupport::LockHolder>(dir / "registry.lock");
    if (!store_holder->held()) std::_Exit(91);
    let_go_before_the_end = let_go;
    static int argc = 1;
    static char arg0[] = "program_test";
    static char* argv[] = {arg0, nullptr};
    ui::run_program<ui::DialogProgramApp<SettingsProgram>>(argc, argv);
    const std::string file = win::from_fs_path(dir / "registry.conf");
    const bool said = boxes_seen.size() == 1 &&
                      boxes_seen[0].text == file +
                                                " は他のプログラムが使用中のため、書き込めません。\n"
                                                "このプログラムで変えた設定のうち、まだ書き込んでいないものは保存されません。" &&
                      boxes_seen[0].caption == win::program_name() &&
                      (boxes_seen[0].flags & win::mb_iconmask) == win::mb_iconwarning;
    const std::string stored = testsupport::read_file(dir / "registry.conf");
    const bool written = stored.find("[Software\\turfora\\Kept]\nx=dword:5\n") != std::string::npos;
    std::fprintf(stderr, "boxes=%zu said=%d written=%d\n", boxes_seen.size(), said ? 1 : 0, written ? 1 : 0);
    std::fflush(stderr);
    store_holder.reset();
    std::filesystem::remove_all(dir);
    std::_Exit(0);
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

// Settings a program kept because another program held the store are
// written as it ends, once the other lets go; held still, they are said in
// one box naming the file, not lost without a word.
TEST_F(ProgramMain, SettingsKeptAtTheEndAreWrittenOrSaidInOneBox) {
    EXPECT_EXIT(settings_main(true), ::testing::ExitedWithCode(0), "boxes=0 said=0 written=1");
    EXPECT_EXIT(settings_main(false), ::testing::ExitedWithCode(0), "boxes=1 said=1 written=0");
}

}  // namespace
