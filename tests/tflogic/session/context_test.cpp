// The data context on a copy of the sample world's folders: opens, paths,
// modules and their failures, old databases, wildcards, work files,
// versions. Each case starts with the test modules' records empty and ends
// with the session closed, so a run of every case in one process starts each
// as a new process would.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gui_support.h"
#include "sample_data.h"
#include "tflogic/db.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/system.h"
#include "zq_userdb.h"

namespace fs = std::filesystem;

namespace {

// Exercises opening and closing a data folder, and the path, database, wildcard and version
// functions around it, with stub modules in place of the library's own. The fixture puts the stubs
// into the process-wide module table and hooks the message box. A case then calls init_db, reads
// the paths back and compares what the stubs wrote to this list, so both the number and the order
// of module calls can be checked. The list, the failure mask and the table are globals shared by
// the cases, which is why SetUp must set them before a case opens anything.
std::vector<std::string> calls;

// Test modules: row i answers fail_rows bit i as a failure.
int fail_rows = 0;
// The module call passes only a folder, so the row number is compiled in as the template argument.
// With fail_rows at 0b1001, rows 0 and 3 return -5 and rows 1 and 2 return 0.
template <int I>
int init_row(const char* folder) {
    calls.push_back("init" + std::to_string(I) + " " + folder);
    return (fail_rows >> I) & 1 ? -5 : 0;
}
template <int I>
void term_row() {
    calls.push_back("term" + std::to_string(I));
}

// Fills rows 0 to 3 by literal index, and cases below expect exactly four init calls. A further
// row in the table would keep its own functions, so it needs a stub here and a new count there.
void install_modules() {
    db_module_table[0].init = init_row<0>, db_module_table[0].term = term_row<0>;
    db_module_table[1].init = init_row<1>, db_module_table[1].term = term_row<1>;
    db_module_table[2].init = init_row<2>, db_module_table[2].term = term_row<2>;
    db_module_table[3].init = init_row<3>, db_module_table[3].term = term_row<3>;
}

// Holds the latest message only, as each box overwrites the texts and flags. The count is what
// tells "no box" from "one box" and shows a second one.
struct Box {
    std::string text, caption;
    unsigned flags = 0;
    int count = 0;
};

class LogicContext : public ::testing::Test {
protected:
    void SetUp() override {
        win::set_program_dir(testsupport::scratch_dir("context-program"));
        calls.clear();
        fail_rows = 0;
        install_modules();
        // Answering id_ok at once lets the code under test go on without a user. The hook captures
        // this fixture, so it must not outlive it.
        win::set_message_box_hook([this](void*, std::string_view text, std::string_view caption, unsigned flags) {
            box_.text = text, box_.caption = caption, box_.flags = flags, ++box_.count;
            return win::id_ok;
        });
    }
    // The session closes while the hook is still set, so a message raised by the close is recorded
    // instead of shown. The runtime folder is a member and is destroyed only after this has run.
    void TearDown() override {
        term_db();
        win::set_message_box_hook({});
    }
    static std::string cp(const fs::path& p) { return win::from_fs_path(p); }

    logictest::RuntimeDir runtime_;
    Box box_;
};

TEST_F(LogicContext, FlagZeroFixesThePathsAndAnotherFolderBringsItsOwn) {
    fs::path first = logictest::sample_data_copy("ctx-first"), second = logictest::sample_data_copy("ctx-second");
    // The copy's path ends in a separator, so the first parent_path only strips that and the
    // second climbs: "/x/data/" gives "/x/data", then "/x".
    fs::path root = first.parent_path().parent_path();
    ASSERT_EQ(init_db(cp(first).c_str(), 0), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(std::string(get_data_path()), cp(first));
    EXPECT_EQ(std::string(get_mdb_path()), cp(root / "dbf" / "zq3db.mdb"));
    EXPECT_EQ(std::string(get_newmdb_path()), cp(root / "dbf" / "khsdb3.mdb"));
    EXPECT_EQ(std::string(get_usermdb_path()), zqb_user_db_path(cp(root / "dbf" / ""), win::user_name()));
    EXPECT_EQ(is_exist_zq3db(cp(first).c_str()), 1);

    // A folder given without its separator, through "..".
    std::string other = cp(second.parent_path() / ".." / "data");
    // Opens the second folder with no term_db between, so the switch itself must replace all the
    // paths. Flag 1 also runs the modules, which flag 0 above did not.
    ASSERT_EQ(init_db(other.c_str(), 1), 0);
    std::string want = cp(second);
    EXPECT_EQ(std::string(get_data_path()), want);
    // The second folder's databases, not the first's beside its files.
    fs::path root2 = second.parent_path().parent_path();
    // Were both copies under one root, the checks below would pass even with the first folder's
    // paths left in place.
    ASSERT_NE(root2, root);
    EXPECT_EQ(std::string(get_mdb_path()), cp(root2 / "dbf" / "zq3db.mdb"));
    EXPECT_EQ(std::string(get_newmdb_path()), cp(root2 / "dbf" / "khsdb3.mdb"));
    EXPECT_EQ(std::string(get_usermdb_path()), zqb_user_db_path(cp(root2 / "dbf" / ""), win::user_name()));
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "init0 " + want);
    EXPECT_EQ(calls[3], "init3 " + want);
    term_db();
    EXPECT_EQ(calls.back(), "term3");
    // A main database chosen for the folder stays through a reopen of it.
    std::ofstream(root2 / "dbf" / "zvdbt.mdb") << "x";
    // Chosen while the session is closed, so the reopen has to keep it rather than fall back to
    // zq3db.mdb. The file must exist first, as a missing one is refused with -1.
    ASSERT_EQ(set_mdb_filename(cp(root2 / "dbf" / "zvdbt.mdb").c_str()), 0);
    ASSERT_EQ(init_db(want.c_str(), 0), 0);
    EXPECT_EQ(std::string(get_mdb_path()), cp(root2 / "dbf" / "zvdbt.mdb"));
    term_db();
    EXPECT_EQ(box_.count, 0);
}

// The text shows the mask in decimal, row i adding 2 to the power i: rows 0 and 3 give 1 + 8 = 9.
struct MaskCase {
    int failing;
    const char* text;
};

class LogicContextMask : public LogicContext, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(LogicContextMask, FailedModulesAreReportedByTheirMask) {
    fs::path data = logictest::sample_data_copy("ctx-mask");
    fail_rows = GetParam().failing;
    EXPECT_EQ(init_db(cp(data).c_str(), 1), -1);
    EXPECT_EQ(box_.count, 1);
    EXPECT_EQ(box_.text, GetParam().text);
    EXPECT_EQ(box_.caption, "init_db_ex()");
    // The icon is a field of several bits, not one flag: in the Win32 values a warning (0x30)
    // contains the bit of an error (0x10). Masking before comparing tells them apart.
    EXPECT_EQ(box_.flags & win::mb_iconmask, win::mb_iconerror);
    EXPECT_EQ(box_.flags & win::mb_taskmodal, win::mb_taskmodal);
    // Every row ran once, the failed ones not again; the folder is recorded.
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_EQ(std::string(get_data_path()), cp(data));
}

INSTANTIATE_TEST_SUITE_P(Rows, LogicContextMask,
                         ::testing::Values(MaskCase{0b0010, "init_db_ex() failed.[2]"},
                                           MaskCase{0b1001, "init_db_ex() failed.[9]"}),
                         [](const auto& info) { return "mask" + std::to_string(info.param.failing); });

// A refused open must leave no trace: no folder on disk, no coordination folder, no module call.
// The path getters then give an empty string, not null, which callers may rely on.
TEST_F(LogicContext, AMissingDataFolderGivesMinusOneAndMakesNothing) {
    fs::path root = testsupport::scratch_dir("ctx-missing");
    fs::path missing = root / "nowhere" / "data" / "";
    EXPECT_EQ(init_db(cp(missing).c_str(), 1), -1);
    EXPECT_EQ(init_reg_db(cp(missing).c_str(), "1"), -1);
    EXPECT_EQ(init_db(nullptr, 1), -1);
    EXPECT_EQ(init_db("", 1), -1);
    EXPECT_FALSE(fs::exists(root / "nowhere"));
    EXPECT_FALSE(fs::exists(runtime_.path() / "db"));
    EXPECT_TRUE(calls.empty());
    EXPECT_STREQ(get_data_path(), "");
    EXPECT_STREQ(get_mdb_path(), "");
}

struct OldCase {
    std::vector<const char*> files;
    const char* chosen;  // null: none
    int old_flag;
};

class LogicContextOld : public LogicContext, public ::testing::WithParamInterface<OldCase> {};

// No session is opened here: the lookup alone sets the flag that is_old_mdb reads. The buffer is
// filled beforehand to show that a failed lookup leaves the caller's text alone.
TEST_P(LogicContextOld, OldDatabasesByPreference) {
    fs::path root = testsupport::scratch_dir("ctx-old");
    fs::create_directories(root / "data");
    fs::create_directories(root / "dbf");
    // The temporary stream is destroyed at the semicolon, so the file is closed and on disk before
    // the lookup.
    for (const char* f : GetParam().files) std::ofstream(root / "dbf" / f) << "x";
    char out[1024];
    std::strcpy(out, "untouched");
    std::string folder = cp(root / "data" / "");
    int found = get_olddb_filename(folder.c_str(), out);
    if (GetParam().chosen) {
        EXPECT_EQ(found, 1);
        EXPECT_EQ(std::string(out), cp(root / "dbf" / GetParam().chosen));
    } else {
        EXPECT_EQ(found, 0);
        EXPECT_STREQ(out, "untouched");
    }
    EXPECT_EQ(is_old_mdb(), GetParam().old_flag);
}

INSTANTIATE_TEST_SUITE_P(Files, LogicContextOld,
                         ::testing::Values(OldCase{{"zvdbt.mdb", "zvdbbase.mdb", "zq3db.mdb"}, "zvdbbase.mdb", 0},
                                           OldCase{{"zvdbt.mdb", "zvdb.mdb"}, "zvdb.mdb", 1},
                                           OldCase{{"ZVDB.MDB", "Zvdbt.mdb"}, nullptr, 0},
                                           OldCase{{}, nullptr, 0}),
                         [](const auto& info) {
                             std::string n = info.param.chosen ? info.param.chosen : "none";
                             // Test names may hold only letters, digits and underscores, so the
                             // dot is replaced. The index keeps the two cases without a result
                             // apart, as none_2 and none_3.
                             for (char& c : n) c = c == '.' ? '_' : c;
                             return n + "_" + std::to_string(info.index);
                         });

// The old-format flag tells of the main database in use: another main
// database, another folder's or a closed session has none.
TEST_F(LogicContext, TheOldFormatFlagFollowsTheMainDatabase) {
    fs::path data = logictest::sample_data_copy("ctx-oldflag"), other = logictest::sample_data_copy("ctx-oldflag2");
    fs::path dbf = data.parent_path().parent_path() / "dbf";
    std::ofstream(dbf / "zvdb.mdb") << "x";
    const std::string old = cp(dbf / "zvdb.mdb"), now = cp(dbf / "zq3db.mdb");
    ASSERT_EQ(init_db(cp(data).c_str(), 0), 0);
    ASSERT_EQ(set_mdb_filename(old.c_str()), 0);
    EXPECT_EQ(is_old_mdb(), 1);
    ASSERT_EQ(set_mdb_filename(now.c_str()), 0);
    EXPECT_EQ(is_old_mdb(), 0) << "the current database is not the old one";
    ASSERT_EQ(set_mdb_filename(old.c_str()), 0);
    ASSERT_EQ(init_db(cp(other).c_str(), 0), 0);
    EXPECT_EQ(is_old_mdb(), 0) << "another folder's database";
    // The old database lies in the first folder while the second is open: a chosen database need
    // not belong to the session's folder.
    ASSERT_EQ(set_mdb_filename(old.c_str()), 0);
    term_db();
    EXPECT_EQ(is_old_mdb(), 0) << "after the close";
    EXPECT_STREQ(get_mdb_path(), "");
}

TEST_F(LogicContext, SetMdbFilenameNeedsAFileAndMarksTheOldName) {
    fs::path root = testsupport::scratch_dir("ctx-set");
    std::ofstream(root / "zvdb.mdb") << "x";
    // Null and empty count as nothing to set and succeed, whereas a named but absent file is an
    // error. Neither may raise the old-format flag.
    EXPECT_EQ(set_mdb_filename(nullptr), 0);
    EXPECT_EQ(set_mdb_filename(""), 0);
    EXPECT_EQ(set_mdb_filename(cp(root / "absent.mdb").c_str()), -1);
    EXPECT_EQ(is_old_mdb(), 0);
    std::string path = cp(root / "zvdb.mdb");
    EXPECT_EQ(set_mdb_filename(path.c_str()), 0);
    EXPECT_EQ(std::string(get_mdb_path()), path);
    EXPECT_EQ(is_old_mdb(), 1);
    char out[1024];
    // Answers 1 although this case makes no dbf folder: the new name is worked out from the data
    // folder, not looked up on disk.
    EXPECT_EQ(get_newdb_filename(cp(root / "data" / "").c_str(), out), 1);
    EXPECT_EQ(std::string(out), cp(root / "dbf" / "zq3db.mdb"));
}

TEST_F(LogicContext, ForEachFileFollowsWindowsWildcards) {
    fs::path dir = testsupport::scratch_dir("ctx-each");
    for (const char* f : {"a.mdb", "B.MDB", "c.mdb", "d.txt", "noext", "e.mdb.bak"}) std::ofstream(dir / f) << "x";
    std::string folder = cp(dir / "");
    std::vector<std::string> seen;
    auto collect = [&](const char* p) {
        seen.emplace_back(p);
        return 1;
    };
    EXPECT_EQ(for_each_file((folder + "*.mdb").c_str(), collect), 3);
    // Files come in byte order, capitals first ('B' is 0x42, 'a' is 0x61), though the match
    // ignores case. e.mdb.bak is left out because the pattern must reach the end of the name.
    EXPECT_EQ(seen, (std::vector<std::string>{folder + "B.MDB", folder + "a.mdb", folder + "c.mdb"}));
    // The third call answers 0: two counted.
    int n = 0;
    EXPECT_EQ(for_each_file((folder + "*.*").c_str(), [&](const char*) { return ++n == 3 ? 0 : 1; }), 2);
    EXPECT_EQ(for_each_file((folder + "*.zzz").c_str(), collect), 0);
    EXPECT_EQ(for_each_file((folder + "*").c_str(), nullptr), 0);

    // A final ".*" also accepts a name without a dot, so "wrk*.*" takes wrk1, but "*.mdb" does not
    // take zvdb. A "?" stands for exactly one character, and full-width characters match only
    // themselves.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noext", true},   {"wrk*.*", "wrk1", true},     {"wrk*.*", "WRK2.TMP", true},
        {"wrk*.*", "awrk.txt", false}, {"*.mdb", "x.MDB", true}, {"?.mdb", "ab.mdb", false},
        {"?.mdb", "a.mdb", true}, {"*.mdb", "zvdb", false},     {"ｱ*.txt", "ｱｲ.TXT", true},
        {"ア*.txt", "ア.txt", true}, {"ア*.txt", "ａ.txt", false}, {"ア.txt", "ャ.txt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(match_file_name(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(LogicContext, DelWorkFilesDeletesOnlyMatchingFiles) {
    fs::path data = logictest::sample_data_copy("ctx-work");
    ASSERT_EQ(init_db(cp(data).c_str(), 0), 0);
    // With no work file present the answer is -1, not 0. The folder searched is the open
    // session's, hence the init_db first.
    EXPECT_EQ(del_work_files(), -1);
    std::ofstream(data / "wrk1") << "x";
    std::ofstream(data / "WRK2.TMP") << "x";
    // A folder whose name fits the pattern, which must survive, just as awrk.txt must because its
    // name does not begin with wrk.
    fs::create_directories(data / "wrk3");
    std::ofstream(data / "awrk.txt") << "x";
    EXPECT_GT(del_work_files(), 0);
    EXPECT_FALSE(fs::exists(data / "wrk1"));
    EXPECT_FALSE(fs::exists(data / "WRK2.TMP"));
    EXPECT_TRUE(fs::is_directory(data / "wrk3"));
    EXPECT_TRUE(fs::exists(data / "awrk.txt"));
}

TEST_F(LogicContext, FileVersionsReadTheBuildsStamp) {
    fs::path dir = testsupport::scratch_dir("ctx-version");
    char out[64];
    {
        std::ofstream f(dir / "stamped.so", std::ios::binary);
        // The stamp sits behind 1000 bytes of filler and ends at the zero byte, so the reader must
        // search for it and stop before "tail". The zero is streamed as a char because inside a
        // literal it would cut the text short.
        f << std::string(1000, '\x7f') << "@(#)turfora file version " << std::string("10.5.2801.1300") << '\0' << "tail";
    }
    EXPECT_EQ(get_file_version(cp(dir / "stamped.so").c_str(), out), 0);
    // Dots become commas, and the second part is padded to two digits, so 5 turns into 05.
    EXPECT_STREQ(out, "10,05,2801,1300");
    std::ofstream(dir / "plain.so") << "no stamp here";
    EXPECT_EQ(get_file_version(cp(dir / "plain.so").c_str(), out), -1);
    EXPECT_STREQ(out, "-");
    // The buffer is filled on failure too: "-" for a file without a stamp, and the Windows error
    // number, 2 for file not found, when there is no file.
    EXPECT_EQ(get_file_version(cp(dir / "absent.so").c_str(), out), -1);
    EXPECT_STREQ(out, "GetFileVersionInfo error (2)");

    // The suite's own files carry the project's version.
    fs::path lib = fs::path(TURFORA_BINARY_DIR) / "bin" / "libtflogic.so";
    EXPECT_EQ(get_file_version(cp(lib).c_str(), out), 0);
    win::Version v = win::product_version();
    char want[64];
    std::snprintf(want, sizeof want, "%d,%02d,%d,%04d", v.major, v.minor, v.patch, 0);
    EXPECT_STREQ(out, want);

    win::set_program_dir(fs::path(TURFORA_BINARY_DIR) / "bin");
    std::string report = get_use_file_version();
    EXPECT_NE(report.find(std::string("libtflogic.so [") + want + "]\r\n"), std::string::npos) << report;
    // Looked up by name only, since the versions of these libraries depend on the machine.
    EXPECT_NE(report.find("libQt6Core.so"), std::string::npos) << report;
    EXPECT_NE(report.find("libstdc++.so"), std::string::npos) << report;
    EXPECT_NE(report.find("libsqlite3.so"), std::string::npos) << report;
    EXPECT_LT(report.size(), 4096u);
}

TEST_F(LogicContext, InitProgressGoesToTheRegisteredCallback) {
    EXPECT_EQ(notify_init_progress("Loading ... CODE TABLE."), 0);
    // Static, so the lambda can write to it without a capture.
    static std::string got;
    register_init_callback([](const char* t) {
        got = t;
        return 7;
    });
    EXPECT_EQ(notify_init_progress("Loading ... CODE TABLE."), 7);
    EXPECT_EQ(got, "Loading ... CODE TABLE.");
    // The registration is not tied to the fixture, so without this later cases would still reach
    // the lambda.
    register_init_callback(nullptr);
    EXPECT_EQ(notify_init_progress("x"), 0);
}

TEST_F(LogicContext, WaitSleepWaitsAndTheUserIsTheLoginName) {
    guitest::app();
    std::uint32_t before = win::tick_count();
    int last = wait_sleep(120);
    // The returned tick count is cast back to unsigned so that the difference survives a wrap of
    // the counter: from 0xFFFFFFF0 to 0x68 is still 120.
    EXPECT_GE(static_cast<std::uint32_t>(last) - before, 120u);
    EXPECT_EQ(std::string(get_windows_user()), win::user_name());
}

// The steps build on one another: the key must be absent at the start, and once created it stays
// for the later checks. Missing key, missing PATH and empty PATH all give the same default.
TEST(StartDataFolder, ThePathOfTheSuitesKeyElseTheFolderBesideThePrograms) {
    const char* key = "Software\\turfora\\ZQB\\OPTION";
    win::RegKey k;
    k.open(key);
    EXPECT_FALSE(k.is_open()) << "a configuration of the test's own";
    EXPECT_EQ(start_data_folder(), "..\\data\\");
    EXPECT_NE(k.open(key), win::reg_ok) << "reading makes no key";
    ASSERT_EQ(k.create(key), win::reg_ok);
    EXPECT_EQ(start_data_folder(), "..\\data\\") << "a key without PATH";
    ASSERT_EQ(k.set_string("PATH", ""), win::reg_ok);
    EXPECT_EQ(start_data_folder(), "..\\data\\") << "an empty PATH";
    ASSERT_EQ(k.set_string("PATH", "/srv/競馬/data/"), win::reg_ok);
    EXPECT_EQ(start_data_folder(), "/srv/競馬/data/");
}

}  // namespace
