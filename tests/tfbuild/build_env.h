// The theory builder's tests: a copy of the three-season sample world (made
// once per build by the CTest fixture sample_world_3seasons) with its data
// context, message boxes recorded and answered from a queue, a recording
// host window, the builder data file of eight ranked races (the fixture
// tfbuild_ranks), and a builder whose genetic builder is watched.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <sqlite3.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui_support.h"
#include "message_boxes.h"
#include "odbc/odbc.h"
#include "sqlite_rows.h"
#include "tfbuild/CMthDlg.h"
#include "tfbuild/ids.h"
#include "tfcore/KTheoryMaker.h"
#include "tfcore/ZOrivuDI.h"
#include "ui/controls.h"
#include "ui/shell.h"
#include "when_open.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "world_copy.h"
#include "zq_odbc.h"
#include "zq_userdb.h"
#include "schema.h"

namespace buildtest {

namespace fs = std::filesystem;
using guitest::when_open;

// ---- the world -----------------------------------------------------------------------------

// <scratch>/<name>/ with dbf/ (the world's databases and an empty prediction
// database), data/ and bin/ (the program folder, which it becomes).
inline fs::path world_copy(const std::string& name) {
    fs::path root = testsupport::world_copy(BUILD_WORLD, name);
    if (ZQB_mk_DBfile(win::from_fs_path(root / "dbf" / "khsdb3.mdb").c_str()) != 1)
        throw std::runtime_error("cannot make the prediction database");
    return root;
}

// The eight ranked races of the fixture's builder data file. The fixture
// must be whole: a test never picks a race from a shorter list nor opens a
// file dialog on a file that is not there (its own message box would wait
// for a person).
inline fs::path fixture_file(const char* name) {
    fs::path p = fs::path(BUILD_RANKS) / name;
    if (!fs::exists(fs::path(BUILD_RANKS) / "done") || !fs::exists(p))
        throw std::runtime_error("the fixture tfbuild_ranks is not made: " + p.string());
    return p;
}
inline fs::path rank_file() { return fixture_file("ranks.dat"); }
inline std::vector<std::string> ranked_races() {
    std::ifstream in(fixture_file("races.txt"));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (line.size() >= 12) out.push_back(line.substr(0, 12));
    if (out.size() < 8) throw std::runtime_error("the fixture tfbuild_ranks lists fewer than eight races");
    return out;
}

using testsupport::file_rows;

// The user database's own SQLite connection (the theory store's).
class UserConnection : public testsupport::UserConnection {
public:
    // Every row of the theory store's tables, in a fixed order.
    std::vector<std::string> store() const {
        std::vector<std::string> all;
        for (const char* t : {"ZQTHEORY", "ZQTHITEMS", "ZQTHITEMPARAMS", "ZQTHCATEGORIES", "ZQTHCATEGORY", "ZQTHTAGS",
                              "ZQTHSEQNO", "ZQTHEORYUSED"}) {
            std::vector<std::string> r = rows(std::string("select * from ") + t + " order by 1,2,3");
            if (r.empty() || r[0][0] == '<') r = rows(std::string("select * from ") + t + " order by 1");
            for (auto& x : r) all.push_back(std::string(t) + ":" + x);
        }
        return all;
    }
};

// ---- message boxes --------------------------------------------------------------------------

using testsupport::Box;
using testsupport::Boxes;

// ---- the host ------------------------------------------------------------------------------------

// The theory editor's part: a window that records what the builder tells it.
class Host : public ui::Window {
public:
    ~Host() override { destroy(); }
    std::vector<ui::WParam> saved;   // WM_USER+201
    std::vector<ui::WParam> closed;  // WM_USER+202

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override {
        if (m == CMthDlg::WM_THEORY_SAVED) {
            saved.push_back(w);
            return 0;
        }
        if (m == CMthDlg::WM_BUILDER_CLOSED) {
            closed.push_back(w);
            return 0;
        }
        return Window::window_proc(m, w, l);
    }
};

// ---- a watched builder -------------------------------------------------------------------------

// What one generation's callback got and answered.
struct Generation {
    int generation;
    double hit, ret;
    int answer;
};

// The genetic builder with a fixed seed, recording the weights of every
// run, the calls of calc and exec, each generation the callback saw, and
// running hooks inside calc and exec (the user acting meanwhile).
class WatchedMaker : public KTheoryMaker {
public:
    explicit WatchedMaker(ZOrivuDI* db) : KTheoryMaker(db) { setseed(4242); }
    std::vector<std::pair<double, double>> weights;
    std::vector<Generation> generations;
    int calcs = 0, execs = 0;
    // Called on the callback's n-th call within calc (from 1) and after
    // the n-th generation of an exec.
    std::function<void(int call)> in_calc;
    std::function<void(int exec, int generation)> in_exec;

    void setparam(int kind, KTheoryOption* const options, double hit, double ret) override {
        weights.emplace_back(hit, ret);
        KTheoryMaker::setparam(kind, options, hit, ret);
    }
    void calc() override {
        ++calcs;
        MakerCallback inner = callback;
        current_ = this;
        inner_ = inner;
        calls_ = 0;
        if (inner) callback = calc_relay;
        KTheoryMaker::calc();
        callback = inner;
    }
    void exec() override {
        ++execs;
        MakerCallback inner = callback;
        current_ = this;
        inner_ = inner;
        if (inner) callback = exec_relay;
        KTheoryMaker::exec();
        callback = inner;
    }

private:
    static int calc_relay(int pos, int total, const char* text, int g, double h, double r) {
        WatchedMaker* m = current_;
        int a = m->inner_(pos, total, text, g, h, r);
        ++m->calls_;
        if (m->in_calc) m->in_calc(m->calls_);
        return a;
    }
    static int exec_relay(int pos, int total, const char* text, int g, double h, double r) {
        WatchedMaker* m = current_;
        if (text) return m->inner_(pos, total, text, g, h, r);
        if (m->in_exec) m->in_exec(m->execs, g);
        int a = m->inner_(pos, total, text, g, h, r);
        m->generations.push_back({g, h, r, a});
        return a;
    }
    static inline WatchedMaker* current_ = nullptr;
    MakerCallback inner_ = nullptr;
    int calls_ = 0;
};

// The builder dialog making watched builders; the last one made is `maker`.
class WatchedBuilder : public CMthDlg {
public:
    using CMthDlg::CMthDlg;
    ~WatchedBuilder() override { ++deleted; }
    static inline int deleted = 0;
    WatchedMaker* maker = nullptr;
    std::function<void(WatchedMaker&)> on_new_maker;
    using CMthDlg::_change_ratio;

protected:
    KTheoryMaker* NewMaker() override {
        maker = new WatchedMaker(m_pDB);
        if (on_new_maker) on_new_maker(*maker);
        return maker;
    }
};

// ---- the fixture -------------------------------------------------------------------------------------

class BuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = world_copy("build-" + name);
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data"))) << di_.geterrmessage();
        ASSERT_TRUE(host_.create(nullptr, ui::ws::overlapped | ui::ws::caption, {0, 0, 400, 300}, "ユーザ理論設定"));
    }
    void TearDown() override {
        ui::FileDialog::set_driver(nullptr);
        host_.destroy();
        di_.term();
    }

    // A builder made as the host makes it (new, then CreateDlg); it deletes
    // itself when its window goes.
    WatchedBuilder* open_builder(const std::function<void(WatchedBuilder&)>& before = {}) {
        auto* d = new WatchedBuilder();
        d->m_pDB = &di_;
        if (before) before(*d);
        EXPECT_TRUE(d->CreateDlg(&host_));
        d->show();
        return d;
    }

    // The builder data file chosen in the open dialog.
    static void choose_file(const fs::path& path) {
        ui::FileDialog::set_driver([path](QWidget* w) {
            auto* fd = static_cast<QFileDialog*>(w);
            fd->selectFile(QString::fromStdString(path.string()));
            if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QString::fromStdString(path.string()));
            QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
        });
    }
    // Loads the fixture's eight ranked races through "予想情報読込".
    void load_ranks(CMthDlg& d) {
        choose_file(rank_file());
        d.button(tfbuild::IDC_LOADINFO)->click();
        ui::FileDialog::set_driver(nullptr);
    }

    // Whether the control is enabled and visible.
    static bool on(CMthDlg& d, int id) { return d.item(id) && d.item(id)->enabled(); }
    static bool shown(CMthDlg& d, int id) { return d.item(id) && d.item(id)->visible(); }

    // Processes what is pending (posted messages to the host).
    static void settle() { guitest::app().process_events(); }

    fs::path root_;
    ZOrivuDI di_;
    Host host_;
    Boxes boxes_;
};

}  // namespace buildtest
