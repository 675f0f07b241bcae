// A registration whose databases cannot be written: a read-only database
// folder and a full disk, brought about under SQLite (storage_fault.h), on
// real database files made by the program's own first run. What the user
// is shown is checked: the box's text in Japanese naming the folder or file
// and what to do, captioned with the program's name, and the database's own
// text only among the message lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui_support.h"
#include "lock_holder.h"
#include "lha/archive.h"
#include "message_boxes.h"
#include "recwriter.h"
#include "database_fault.h"
#include "frame_fixture.h"
#include "tffetch/doc.h"
#include "tffetch/frame.h"
#include "scratch.h"
#include "tffetch/register.h"
#include "tflogic/reghistory.h"
#include "ui/app.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"

namespace fs = std::filesystem;
using namespace tffetch;

namespace {

std::string jockey(const char* code, const char* name) {
    return recwriter::Record("jockey").set("BKISYCD", code).set("KISYU", name).set("MKDATE", 20240105).str();
}

class FetchStorage : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testsupport::scratch_dir(std::string("fetchstorage-") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (const char* d : {"bin", "data", "lzh", "tmp", "run"}) fs::create_directories(root_ / d);
        setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        setenv("TURFORA_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        win::set_program_dir(root_ / "bin");
        win::set_registry_key("turfora\\Q19a");
        win::set_profile_name("tffetch");
        // The program names itself so (FetchProgram), and the libraries'
        // boxes take the name from there.
        guitest::app().set_name("tffetch");
        data_ = win::from_fs_path(root_ / "data") + "/";
        ASSERT_GE(init_history_data(data_.c_str()), 0);
        // The user's first registration makes the databases.
        ASSERT_EQ(run_one("first.lzh", "J0001"), 1) << said();
        lines_.clear();
        boxes_.clear();
    }
    void TearDown() override {
        term_history_data();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Registers one archive of one jockey record; the run's answer.
    int run_one(const std::string& file, const char* code) {
        const fs::path p = root_ / "lzh" / file;
        std::vector<lha::Entry> e{{"zol_kis.zq3", jockey(code, "Jockey"), 1704067200}};
        EXPECT_TRUE(lha::pack_entries(win::from_fs_path(p), e));
        paths_ = {win::from_fs_path(p)};
        states_ = {arc_waiting};
        moves_ = {0};
        added_ = count_ = 1;
        RegisterSinks sinks;
        sinks.message = [&](const std::string& s) {
            lines_.push_back(s);
            if (on_line) on_line(s);
        };
        sinks.message_box = [&](const std::string& s, const std::string& caption, unsigned icon) {
            boxes_.push_back({s, caption, icon});
        };
        RegisterPaths paths{data_, win::from_fs_path(dbf() / "zq3db.mdb"), win::from_fs_path(dbf() / "khsdb3.mdb")};
        return run_registration({paths_, states_, moves_, added_, count_, index_, busy_, marker_, last_}, paths, sinks);
    }
    fs::path dbf() const { return root_ / "dbf"; }
    std::string said() const {
        std::string all;
        for (const std::string& l : lines_) all += win::cp932_to_utf8(l) + "\n";
        return all;
    }
    bool has_line(const std::string& cp932) const {
        return std::find(lines_.begin(), lines_.end(), cp932) != lines_.end();
    }

    fs::path root_;
    std::string data_;
    std::vector<std::string> paths_, lines_;
    std::vector<unsigned> states_, moves_;
    int added_ = 0, count_ = 0, index_ = 0, busy_ = 0, marker_ = 0;
    std::string last_;
    std::vector<testsupport::Box> boxes_;  // the sinks' boxes (the view's)
    std::function<void(const std::string&)> on_line;
};

// The database folder made read-only after the first registration: the
// database cannot be opened for writing. The user reads which file and
// what to do, under the program's name; SQLite's English stays out of the
// box.
TEST_F(FetchStorage, AReadOnlyDatabaseFolderIsToldInTheUsersWords) {
    testsupport::Boxes library;  // the boxes the libraries show themselves
    // The run opens its databases off the window's thread: the library's
    // box is shown on the window's thread all the same, as every box.
    struct ShownOn {
        std::vector<bool> this_thread;
        const std::thread::id self = std::this_thread::get_id();
        win::MessageBoxHook recorder = win::set_message_box_hook({});
        ShownOn() {
            win::set_message_box_hook([this](void* o, std::string_view t, std::string_view c, unsigned f) {
                this_thread.push_back(std::this_thread::get_id() == self);
                return recorder(o, t, c, f);
            });
        }
        ~ShownOn() { win::set_message_box_hook(recorder); }
    } shown;
    testsupport::DatabaseFault fault(dbf(), testsupport::DatabaseFault::read_only);
    ASSERT_TRUE(fault.ok());
    fault.arm();
    EXPECT_EQ(run_one("second.lzh", "J0002"), -1) << said();
    EXPECT_EQ(shown.this_thread, std::vector<bool>{true});
    EXPECT_GT(fault.refused(), 0);
    const std::string file = win::from_fs_path(dbf() / "zq3db.mdb");
    ASSERT_EQ(library.seen.size(), 1u) << win::cp932_to_utf8(library.seen.empty() ? "" : library.seen[0].text);
    EXPECT_EQ(library.seen[0].text, file + " に書き込めません。\n"
                                           "フォルダまたはファイルが読み取り専用か、書き込む権限がありません。"
                                           "書き込めるようにしてから、もう一度実行してください。")
        << win::cp932_to_utf8(library.seen[0].text);
    EXPECT_EQ(library.seen[0].caption, "tffetch");
    EXPECT_EQ(library.seen[0].flags & win::mb_iconmask, win::mb_iconerror);
    // The run's own end, as before.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "ＤＢの初期化に失敗しました。");
    EXPECT_TRUE(has_line("ＤＢの初期化に失敗しました。")) << said();
    for (const auto& b : library.seen) EXPECT_EQ(b.text.find("SQLite"), std::string::npos);
    EXPECT_EQ(states_, std::vector<unsigned>{arc_waiting});
}

// The disk fills while an archive registers: its rows are held in the
// run's batch, so the failure comes at the batch's commit. The archive goes
// back to waiting with a line that names it ([code=...]), the database's own
// text follows as a line, and one box says the disk is full, naming the
// database folder.
TEST_F(FetchStorage, AFullDiskDuringARegistrationIsToldInTheUsersWords) {
    testsupport::Boxes library;
    testsupport::DatabaseFault fault(dbf(), testsupport::DatabaseFault::disk_full);
    ASSERT_TRUE(fault.ok());
    const std::string member_starts = "    second.lzh内のzol_kis.zq3ファイルの登録を開始します。";
    on_line = [&](const std::string& s) {
        if (s == member_starts) fault.arm();
    };
    EXPECT_EQ(run_one("second.lzh", "J0002"), 0) << said();
    EXPECT_GT(fault.refused(), 0);
    const std::string failed = "データベースへの書き込みを確定できなかったため、ファイル second.lzh の登録を取り消しました。[code=";
    auto at = std::find_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.rfind(failed, 0) == 0; });
    ASSERT_NE(at, lines_.end()) << said();
    ASSERT_NE(at + 1, lines_.end());
    EXPECT_NE(at[1].find("database or disk is full"), std::string::npos) << said();
    EXPECT_EQ(at[1].rfind("    ", 0), 0u);
    ASSERT_EQ(boxes_.size(), 1u) << said();
    EXPECT_EQ(boxes_[0].text, "ディスクの空き容量が不足しているため、" + win::from_fs_path(dbf()) +
                                  " に書き込めません。\n"
                                  "不要なファイルを削除するなどして空き容量を増やしてから、もう一度実行してください。")
        << win::cp932_to_utf8(boxes_[0].text);
    EXPECT_EQ(boxes_[0].caption, "tffetch");
    EXPECT_TRUE(library.seen.empty());
    EXPECT_EQ(states_, std::vector<unsigned>{arc_waiting}) << "the archive waits for the next run";
}

// The settings folder a dangling link, or a file where the folder should
// be: the last archive of the run cannot be written to the settings, and
// the run's last line says so, naming the setting, the settings file and
// what the system said of it. Before, the setting was lost without a word.
// A setting another program held is kept and not said; with its folder
// back, the setting is written and nothing is said.
TEST_F(FetchStorage, ASettingTheRunCannotWriteIsSaid) {
    const char* home = getenv("TURFORA_CONFIG_HOME");
    const std::string was = home ? home : "";
    fs::create_symlink(root_ / "gone", root_ / "settings-link");
    std::ofstream(root_ / "settings-file") << "not a folder";
    const struct {
        const char* what;
        fs::path folder;
        const char* why;  // strerror's words, as the C library has them
    } cases[] = {
        {"a dangling link", root_ / "settings-link", "No such file or directory"},
        {"a file", root_ / "settings-file", "Not a directory"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        setenv("TURFORA_CONFIG_HOME", c.folder.c_str(), 1);
        lines_.clear();
        const int registered = run_one("set" + std::to_string(n) + ".lzh", ("J010" + std::to_string(n)).c_str());
        setenv("TURFORA_CONFIG_HOME", was.c_str(), 1);
        EXPECT_EQ(registered, 1) << said();
        ASSERT_FALSE(lines_.empty());
        EXPECT_EQ(lines_.back(), "設定 FILES\\LAST を " + win::from_fs_path(c.folder / "registry.conf") +
                                     " に書き込めませんでした。[" + c.why + "]")
            << said();
        EXPECT_FALSE(fs::exists(root_ / "gone"));
    }
    auto says_nothing_of_it = [&] {
        for (const std::string& l : lines_) EXPECT_EQ(l.find("FILES\\LAST"), std::string::npos) << said();
    };
    // Another program holds the settings past the wait: the setting is
    // kept, written once that program let go, and the run says nothing.
    {
        testsupport::ShortLockWaits short_waits;
        testsupport::LockHolder other(win::config_dir() / "registry.lock");
        ASSERT_TRUE(other.held());
        lines_.clear();
        EXPECT_EQ(run_one("set3.lzh", "J0103"), 1) << said();
        says_nothing_of_it();
    }
    EXPECT_TRUE(win::write_kept_settings().empty());
    EXPECT_EQ(win::get_profile_string("FILES", "LAST"), paths_[0]);
    lines_.clear();
    EXPECT_EQ(run_one("set4.lzh", "J0104"), 1) << said();
    EXPECT_EQ(win::get_profile_string("FILES", "LAST"), paths_[0]);
    says_nothing_of_it();
}

// The program's own boxes of a run, as the user sees them: a full disk and
// databases that cannot be opened are errors (docs/database.md), shown with
// the error icon, not as information.
TEST(FetchStorageBoxes, AFullDiskAndDatabasesThatCannotBeOpenedShowTheErrorIcon) {
    fetchtest::FetchFolder folder("fetchstorage-boxes");
    tffetch::FetchProgram program;
    ASSERT_TRUE(program.start(guitest::app()));
    CTffetchDoc& doc = *program.doc();
    std::function<void(const std::string&)> on_line;
    auto view_line = doc.sinks.message;
    doc.sinks.message = [&](const std::string& s) {
        if (on_line) on_line(s);
        view_line(s);
    };
    auto register_one = [&](const std::string& file, const char* code) {
        const fs::path p = folder.root / "lzh" / file;
        std::vector<lha::Entry> e{{"zol_kis.zq3", jockey(code, "Jockey"), 1704067200}};
        ASSERT_TRUE(lha::pack_entries(win::from_fs_path(p), e));
        doc.RestartList(0);
        doc.AddArchive(win::from_fs_path(p), 0);
        doc.AddArchive({}, 0);
        program.frame()->run_command(ID_REGISTER);
    };
    auto icon_of = [&](const std::string& text) -> unsigned {
        for (const auto& b : folder.boxes)
            if (b.text == text) return b.flags & win::mb_iconmask;
        ADD_FAILURE() << "no box " << win::cp932_to_utf8(text);
        return 0;
    };
    register_one("first.lzh", "J0001");  // makes the databases
    ASSERT_TRUE(folder.boxes.empty()) << win::cp932_to_utf8(folder.boxes[0].text);
    const fs::path dbf = folder.root / "dbf";
    {
        testsupport::DatabaseFault fault(dbf, testsupport::DatabaseFault::disk_full);
        ASSERT_TRUE(fault.ok());
        on_line = [&](const std::string& s) {
            if (s == "    second.lzh内のzol_kis.zq3ファイルの登録を開始します。") fault.arm();
        };
        register_one("second.lzh", "J0002");
        on_line = nullptr;
        EXPECT_GT(fault.refused(), 0);
    }
    EXPECT_EQ(icon_of("ディスクの空き容量が不足しているため、" + win::from_fs_path(dbf) +
                      " に書き込めません。\n"
                      "不要なファイルを削除するなどして空き容量を増やしてから、もう一度実行してください。"),
              win::mb_iconerror);

    // A main database overwritten by other bytes cannot be opened.
    std::ofstream(dbf / "zq3db.mdb", std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
    folder.boxes.clear();
    register_one("third.lzh", "J0003");
    EXPECT_EQ(icon_of("ＤＢの初期化に失敗しました。"), win::mb_iconerror);
    program.stop();
}

}  // namespace
