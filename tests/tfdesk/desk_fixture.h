// The main program in a folder of the test's own: a program folder bin/
// linking what was built, data/ and dbf/ (a copy of the sample world's
// databases) beside it, a runtime folder for the coordination between
// programs, and the message boxes recorded in place of being shown.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gui_support.h"
#include "peer_process.h"
#include "tfdesk/shell/app.h"
#include "ui/command.h"
#include "ui/frame.h"
#include "ui/window.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"

namespace desktest {

namespace fs = std::filesystem;

struct Box {
    std::string text, caption;
    unsigned flags;
};

class DeskFolder {
public:
    // world: copy the sample world's databases into dbf/.
    explicit DeskFolder(const std::string& name, bool world = true) {
        root = testsupport::scratch_dir(name);
        fs::create_directories(root / "bin");
        for (const auto& e : fs::directory_iterator(fs::path(TURFORA_BINARY_DIR) / "bin"))
            fs::create_symlink(e.path(), root / "bin" / e.path().filename());
        for (const char* d : {"data", "dbf", "run", "lzh"}) fs::create_directories(root / d);
        if (world) {
            fs::path w = TFDESK_WORLD;
            if (!fs::exists(w / "done")) throw std::runtime_error("the sample world is missing: " + w.string());
            fs::copy(w / "dbf", root / "dbf", fs::copy_options::recursive);
        }
        setenv("TURFORA_PROGRAM_DIR", (root / "bin").c_str(), 1);
        setenv("TURFORA_RUNTIME_DIR", (root / "run").c_str(), 1);
        win::set_program_dir(root / "bin");
        // The program's profile, as its start sets it.
        win::set_registry_key("turfora\\Q19a");
        win::set_profile_name("Tfdesk");
        // Nothing is asked of the maker's servers unless a test says so.
        set_option("UPDATE", 2);
        previous_ = win::set_message_box_hook([this](void*, std::string_view text, std::string_view caption,
                                                     unsigned flags) {
            boxes.push_back({std::string(text), std::string(caption), flags});
            return win::default_answer(flags);
        });
    }
    ~DeskFolder() { win::set_message_box_hook(previous_); }
    DeskFolder(const DeskFolder&) = delete;
    DeskFolder& operator=(const DeskFolder&) = delete;

    static void set_option(const char* name, int value) {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
        k.set_dword(name, static_cast<std::uint32_t>(value));
    }
    static void set_option(const char* name, const std::string& value) {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\Tfdesk\\OPTION");
        k.set_string(name, value);
    }
    static int option(const char* name, int def) {
        win::RegKey k;
        std::uint32_t v = 0;
        if (k.open("Software\\turfora\\Q19a\\Tfdesk\\OPTION") != win::reg_ok || k.query_dword(name, v) != win::reg_ok)
            return def;
        return static_cast<int>(v);
    }
    static std::string setting(const char* section, const char* name) {
        win::RegKey k;
        std::string v;
        if (k.open(std::string("Software\\turfora\\Q19a\\Tfdesk\\") + section) != win::reg_ok) return {};
        k.query_string(name, v);
        return v;
    }
    static void set_setting(const char* section, const char* name, const std::string& value) {
        win::RegKey k;
        k.create(std::string("Software\\turfora\\Q19a\\Tfdesk\\") + section);
        k.set_string(name, value);
    }

    // A program of the program folder that records, per start, two lines in
    // <name>.log beside it: its working folder, then its arguments.
    void recording_program(const std::string& name) {
        fs::path p = root / "bin" / name;
        fs::remove(p);
        std::ofstream s(p);
        s << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } >> '" << (root / (name + ".log")).string()
          << "'\n";
        s.close();
        fs::permissions(p, fs::perms::owner_all);
    }
    // The whole lines a recording program wrote, once there are n (or after
    // a minute, for a program that never started). Ask for every line the
    // test reads: the program writes its lines one after the other, and a
    // line it is still writing is not one yet.
    std::vector<std::string> program_log(const std::string& name, std::size_t n) const {
        return guitest::whole_lines(root / (name + ".log"), n, 60000);
    }
    // The texts of the recorded boxes, in UTF-8 for messages.
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const Box& b : boxes) t.push_back(b.text);
        return t;
    }

    fs::path root;
    std::vector<Box> boxes;

private:
    win::MessageBoxHook previous_;
};

// The waits for dialogs of the case running: a wait whose dialog never
// opened ends with its case, so it cannot work a later case's dialog with
// what the earlier case gave it.
inline QObject*& case_waits() {
    static QObject* waits = nullptr;
    return waits;
}
struct CaseWaitsEnd : ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        delete case_waits();
        case_waits() = nullptr;
    }
};
inline const bool case_waits_end_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseWaitsEnd);
    return true;
}();

// Works a modal dialog of class D once it is open: fn gets it while its loop
// runs; the timer polls until the dialog exists (or the case ends).
template <class D>
void when_open(std::function<void(D&)> fn) {
    if (!case_waits()) case_waits() = new QObject;
    auto* timer = new QTimer(case_waits());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = dynamic_cast<D*>(ui::Window::from_widget(w));
            if (!d || !w->isVisible()) continue;
            timer->stop();
            timer->deleteLater();
            fn(*d);
            return;
        }
    });
    timer->start();
}

// A picture of the window (its Qt widgets included) in artefacts/desk/.
inline bool save_shot(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    return w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("desk") / name).string()));
}

inline bool enabled(ui::FrameWnd& f, int id) {
    ui::CmdUI ui(id);
    ui::route_update(f, ui);
    return ui.enabled().value_or(false);
}

// Runs the event loop until pred holds, at most ms.
inline bool loop_until(const std::function<bool()>& pred, int ms = 10000) {
    return guitest::app().run_until(pred, ms);
}

// Another program of the suite (desk_peer) asked to start a registration of
// the data folder: its answer ("-30" is the refusal while a result total
// runs). The event loop runs meanwhile, since the peer asks this program
// whether a result total runs and is answered from the loop.
inline std::string registration_answer(testsupport::PeerProcess& peer, const std::filesystem::path& data) {
    std::atomic<bool> done{false};
    std::string line;
    peer.write_line("init_reg_db " + data.string());
    std::thread reader([&] {
        line = peer.read_line();
        done = true;
    });
    EXPECT_TRUE(loop_until([&] { return done.load(); }, 30000));
    reader.join();
    return line.rfind("= ", 0) == 0 ? line.substr(2) : "<" + line + ">";
}

// A progress callback that asks the peer for a registration once, while the
// work that reports progress is running: the answer it got stays in the
// probe set while the work runs.
struct GatherProbe {
    testsupport::PeerProcess* peer = nullptr;
    std::filesystem::path data;
    std::string answer;
};
inline GatherProbe* gather_probe = nullptr;
inline int ask_while_gathering(int, int, const char*, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                               std::intptr_t) {
    if (gather_probe && gather_probe->answer.empty())
        gather_probe->answer = registration_answer(*gather_probe->peer, gather_probe->data);
    return 0;
}

// Another program of the suite, driven a command a line (desk_peer.cpp).
inline std::unique_ptr<testsupport::PeerProcess> desk_peer() {
    return std::make_unique<testsupport::PeerProcess>(
        std::vector<std::string>{(fs::path(TURFORA_BINARY_DIR) / "bin" / "tfdesk_test_peer").string()});
}
inline std::string ask(testsupport::PeerProcess& p, const std::string& command) {
    p.write_line(command);
    std::string l = p.read_line();
    return l.rfind("= ", 0) == 0 ? l.substr(2) : "<" + l + ">";
}

// The program started on the folder, for a test.
class DeskTest : public ::testing::Test {
protected:
    void start(const std::string& name, const std::function<void(const fs::path& root)>& prepare = {},
               bool world = true) {
        folder = std::make_unique<DeskFolder>(name, world);
        if (prepare) prepare(folder->root);
        program = std::make_unique<tfdesk::DeskProgram>();
        ASSERT_TRUE(program->start(guitest::app()))
            << (folder->boxes.empty() ? "" : win::cp932_to_utf8(folder->boxes[0].text));
        guitest::app().process_events();
    }
    void TearDown() override {
        program.reset();
        folder.reset();
    }
    tfdesk::CMainFrame& frame() { return *program->frame(); }

    std::unique_ptr<DeskFolder> folder;
    std::unique_ptr<tfdesk::DeskProgram> program;
};

}  // namespace desktest
