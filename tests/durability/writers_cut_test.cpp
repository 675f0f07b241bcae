// Every writer of a user's file, cut from its power right after it said it
// saved. The folder is a disk of the test's own (tests/support/power_cut.h:
// an ext4 on a loop device, only what is synced reaching its image); a
// process of the test (this program as its own peer) writes there through
// the writer and stops itself the moment the writer answered success; the
// disk is copied as it holds it then, the process killed, the copy checked
// and mounted again in the folder's place. The file is there whole after
// the remount, as the writer said. One table of writers, one case each.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "internal.h"
#include "lha/archive.h"
#include "odbc/odbc.h"
#include "power_cut.h"
#include "registration.h"
#include "run_folder.h"
#include "scratch.h"
#include "tffetch/maintenance.h"
#include "tffetch/register.h"
#include "tflogic/userfile.h"
#include "tftheory/util.h"
#include "win/file.h"
#include "win/path.h"
#include "win/profile.h"
#include "win/registry.h"
#include "win/text.h"
#include "zq_userdb.h"

namespace fs = std::filesystem;

namespace {

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return "<none>";
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string sys(const fs::path& p) { return win::from_fs_path(p); }

// Runs SQL on a database file (made, with its folder, when missing)
// through SQLite itself.
void exec(const fs::path& db, const std::string& sql) {
    fs::create_directories(db.parent_path());
    sqlite3* h = nullptr;
    const int opened = sqlite3_open(db.c_str(), &h);
    char* err = nullptr;
    EXPECT_EQ(opened, SQLITE_OK) << db;
    if (opened == SQLITE_OK) {
        EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << "\n" << sql;
    }
    sqlite3_free(err);
    sqlite3_close(h);
}

// The first column of the first row of a query on a database file as the
// next start opens it (a log a killed program left is taken in), as text;
// "<no database>" when it cannot be read. The file is never made.
std::string answer(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::string out = "<no database>";
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            out = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0)
                      ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                      : "<no row>";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

const std::string kRows = "create table T (A integer, B text);"
                          "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                          "insert into T select i, printf('%0100d', i) from n;";

// A writer of a user's file: what lies in the folder before it writes, the
// write (in the peer: true once the writer answered success), and what the
// folder holds after the cut.
struct Writer {
    const char* name;
    std::function<void(const fs::path& folder)> before;
    std::function<bool(const fs::path& folder)> write;
    std::function<void(const fs::path& folder)> after;
};

const std::vector<Writer>& writers() {
    static const std::vector<Writer> table = {
        {"SettingsStore",
         [](const fs::path& f) {
             put(f / "config" / "registry.conf", "[Software\\turfora\\ZQB\\OPTION]\nPATH=sz:old\n");
             ::chmod((f / "config").c_str(), 0700);
         },
         [](const fs::path& f) {
             win::set_config_dir(f / "config");
             win::RegKey k;
             return k.create("Software\\turfora\\ZQB\\OPTION") == win::reg_ok &&
                    k.set_string("PATH", "..\\data\\") == win::reg_ok;
         },
         [](const fs::path& f) {
             EXPECT_NE(bytes_of(f / "config" / "registry.conf").find("PATH=sz:..\\data\\\n"), std::string::npos)
                 << bytes_of(f / "config" / "registry.conf");
         }},
        {"IniFile", [](const fs::path& f) { put(f / "theory.utv", "[THEORY]\r\nNAME=old\r\n"); },
         [](const fs::path& f) {
             return win::write_private_profile_string("THEORY", "NAME", "new", sys(f / "theory.utv").c_str());
         },
         [](const fs::path& f) { EXPECT_EQ(bytes_of(f / "theory.utv"), "[THEORY]\r\nNAME=new\r\n"); }},
        // The ticket book, memos, watch and check lists, filters, bet lists,
        // batch files, reports, the builder's save file, special race cards
        // and histories all save through it.
        {"WholeFileReplace", [](const fs::path& f) { put(f / "kbet.dat", "the book before"); },
         [](const fs::path& f) {
             std::error_code ec;
             return win::write_file_atomic(f / "kbet.dat", "the book after", ec, 0600);
         },
         [](const fs::path& f) { EXPECT_EQ(bytes_of(f / "kbet.dat"), "the book after"); }},
        {"Archive", [](const fs::path&) {},
         [](const fs::path& f) {
             const std::vector<lha::Entry> e{{"zol_kis.zq3", std::string(20000, 'k'), 0}};
             return static_cast<bool>(lha::pack_entries(sys(f / "a.lzh"), e));
         },
         [](const fs::path& f) {
             const lha::Result r = lha::list(sys(f / "a.lzh"));
             ASSERT_TRUE(r) << r.message;
             ASSERT_EQ(r.members.size(), 1u);
             EXPECT_EQ(r.members[0].name, "zol_kis.zq3");
             EXPECT_EQ(r.members[0].original_size, 20000u);
             EXPECT_TRUE(r.end_mark);
         }},
        {"NewDatabaseFile", [](const fs::path&) {},
         [](const fs::path& f) { return odbc::create_database(sys(f / "new.mdb")); },
         [](const fs::path& f) { EXPECT_EQ(answer(f / "new.mdb", "pragma journal_mode"), "wal"); }},
        {"CompactedDatabase",
         [](const fs::path& f) {
             exec(f / "zq3db.mdb", "pragma journal_mode=wal;" + kRows + "delete from T where A > 1000;"
                                   "pragma wal_checkpoint(truncate);");
             ASSERT_NE(answer(f / "zq3db.mdb", "pragma freelist_count"), "0") << "nothing to compact";
         },
         [](const fs::path& f) { return odbc::compact_database(sys(f / "zq3db.mdb"), sys(f / "zq3db.mdb")); },
         [](const fs::path& f) {
             EXPECT_EQ(answer(f / "zq3db.mdb", "pragma integrity_check"), "ok");
             EXPECT_EQ(answer(f / "zq3db.mdb", "select count(*) from T"), "1000");
             EXPECT_EQ(answer(f / "zq3db.mdb", "select sum(A) from T"), "500500");  // 1 + 2 + ... + 1000
             // The compacted file, not the one before (whose deleted rows left free pages).
             EXPECT_EQ(answer(f / "zq3db.mdb", "pragma freelist_count"), "0");
         }},
        {"UserDatabaseFromItsTemplate",
         [](const fs::path& f) {
             exec(f / "udbtmp.mdb",
                  "create table ZQUEMARKS (RACECD TEXT(12), UMABAN TEXT(2), UMACD TEXT(7), NEGAHI TEXT(8), "
                  "MARK TEXT(1)); insert into ZQUEMARKS values ('052024010711', '05', '2020001', '20240107', 'A');");
         },
         [](const fs::path& f) { return ZQB_OpenUserDB(sys(f / "zqb_taro.mdb").c_str()) == 1; },
         [](const fs::path& f) {
             EXPECT_EQ(answer(f / "zqb_taro.mdb", "select UMACD from ZQUEMARKS"), "2020001");
         }},
        {"SeedCopy", [](const fs::path& f) { put(f / "data" / "kfilter.dat", std::string(5000, 's')); },
         [](const fs::path& f) {
             return copy_file(sys(f / "data" / "kfilter.dat").c_str(), sys(f / "user" / "kfilter.dat").c_str()) == 1;
         },
         [](const fs::path& f) { EXPECT_EQ(bytes_of(f / "user" / "kfilter.dat"), std::string(5000, 's')); }},
        {"Backup", [](const fs::path& f) { exec(f / "dbf" / "zq3db.mdb", "pragma journal_mode=wal;" + kRows); },
         [](const fs::path& f) {
             const tffetch::ToolResult r =
                 tffetch::pack_backup(sys(f / "dbf" / "zqbk_20080105090000.lzh"), sys(f / "dbf") + "/", "zq3db.mdb");
             return r.ok();
         },
         [](const fs::path& f) {
             const lha::Result r = lha::list(sys(f / "dbf" / "zqbk_20080105090000.lzh"));
             ASSERT_TRUE(r) << r.message;
             ASSERT_EQ(r.members.size(), 1u);
             EXPECT_EQ(r.members[0].name, "zq3db.mdb");
             EXPECT_TRUE(r.end_mark);
         }},
        {"NewDatabases", [](const fs::path& f) { fs::create_directories(f / "dbf"); },
         [](const fs::path& f) {
             return tffetch::make_new_databases(sys(f / "dbf" / "zq3db.mdb"), sys(f / "dbf" / "khsdb3.mdb"), {}) == 0;
         },
         [](const fs::path& f) {
             for (const char* db : {"zq3db.mdb", "khsdb3.mdb"})
                 EXPECT_NE(answer(f / "dbf" / db, "select count(*) from sqlite_master where type='table'"), "0")
                     << db;
             EXPECT_NE(answer(f / "dbf" / "zq3db.mdb", "select count(*) from sqlite_master where name='ZQSEI2'"),
                       "0");
         }},
        // The move of a registered archive to a save folder on another disk.
        {"ArchiveMovedAcrossDisks",
         [](const fs::path& f) {
             put(f.parent_path() / "downloads" / "a.lzh", std::string(70000, 'a'));
             fs::create_directories(f / "saved");
         },
         [](const fs::path& f) {
             const int from = ::open((f.parent_path() / "downloads").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             const int to = ::open((f / "saved").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
             struct stat st {};
             const bool ok = from >= 0 && to >= 0 && ::fstatat(from, "a.lzh", &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                             tffetch::copy_across(from, "a.lzh", to, st.st_dev, st.st_ino);
             ::close(from);
             ::close(to);
             return ok;
         },
         [](const fs::path& f) { EXPECT_EQ(bytes_of(f / "saved" / "a.lzh"), std::string(70000, 'a')); }},
        // The proof by which the next start removes a dead run's folder.
        {"RunFoldersMark", [](const fs::path&) {},
         [](const fs::path& f) {
             static std::optional<tffetch::RunFolder> run;  // held until the cut
             run.emplace(f, "tffetch.");
             return run->ok();
         },
         [](const fs::path& f) {
             int marks = 0;
             for (const auto& e : fs::directory_iterator(f)) {
                 if (e.path().filename().string().rfind("tffetch.", 0) != 0) continue;
                 const std::string mark = bytes_of(e.path() / ".tffetch-run");
                 EXPECT_EQ(mark.rfind("turfora: a scratch folder of a run of tffetch\n", 0), 0u) << mark;
                 EXPECT_EQ(mark.back(), '\n') << mark;
                 ++marks;
             }
             EXPECT_EQ(marks, 1);
         }},
        // A registration's notes of the archives it left in place.
        {"RegisteredList", [](const fs::path& f) {
             put(f / "own" / "w.lzh", "an archive the user chose");
             fs::create_directories(f / "dbf");
         },
         [](const fs::path& f) {
             const std::string path = sys(f / "own" / "w.lzh");
             const std::optional<tffetch::FileId> id = tffetch::file_id(path);
             tffetch::RegisteredNotes notes(f / "dbf");
             return id && notes.note({{*id, static_cast<long long>(std::time(nullptr)), path}});
         },
         [](const fs::path& f) {
             const std::string list = bytes_of(f / "dbf" / "registered.lst");
             EXPECT_NE(list.find(" " + sys(f / "own" / "w.lzh") + "\n"), std::string::npos) << list;
         }},
        {"TheoryList", [](const fs::path& f) { put(f / "theory.lst", "old list\r\n"); },
         [](const fs::path& f) { return tftheory::replace_file_whole(sys(f / "theory.lst"), "1\tnew\r\n"); },
         [](const fs::path& f) { EXPECT_EQ(bytes_of(f / "theory.lst"), "1\tnew\r\n"); }},
        // The betting client's cache files and the replies the user saves.
        {"BettingClientsFile", [](const fs::path& f) { put(f / "o1234.pat", "older odds"); },
         [](const fs::path& f) {
             const std::string odds(3000, 'o');
             return tfwager::write_private_file((f / "o1234.pat").string(), odds.data(), odds.size());
         },
         [](const fs::path& f) {
             EXPECT_EQ(bytes_of(f / "o1234.pat"), std::string(3000, 'o'));
             struct stat st {};
             ASSERT_EQ(::stat((f / "o1234.pat").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 0777, 0600u);
         }},
    };
    return table;
}

const Writer* writer_named(const std::string& name) {
    for (const Writer& w : writers())
        if (name == w.name) return &w;
    return nullptr;
}

std::vector<std::string> writer_names() {
    std::vector<std::string> out;
    for (const Writer& w : writers()) out.push_back(w.name);
    return out;
}

class AWriterCutRightAfterItsSuccess : public ::testing::TestWithParam<std::string> {};

TEST_P(AWriterCutRightAfterItsSuccess, LeavesItsFileWholeAfterTheRemount) {
    if (const std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
    const Writer& w = *writer_named(GetParam());
    const fs::path dir = testsupport::scratch_dir(std::string("writer-cut-") + w.name);
    testsupport::PowerCutDisk disk(dir / "disk", 64);
    ASSERT_TRUE(disk.ok()) << disk.error();
    ASSERT_NO_FATAL_FAILURE(w.before(disk.folder()));
    // What lay there before is long on the disk, as a user's files are.
    ASSERT_TRUE(disk.sync_all());
    testsupport::FrozenProgram peer({fs::read_symlink("/proc/self/exe").string(), "--peer", "write", w.name,
                                     disk.folder().string()},
                                    {"TURFORA_CONFIG_HOME=" + (dir / "config").string()}, dir / "peer.txt");
    ASSERT_TRUE(peer.stopped()) << "the writer did not say it saved:\n" << win::cp932_to_utf8(peer.output());
    const std::string fsck = disk.cut([&] { peer.kill(); });
    ASSERT_TRUE(disk.ok()) << disk.error() << "\n" << fsck;
    w.after(disk.folder());
}

INSTANTIATE_TEST_SUITE_P(Writers, AWriterCutRightAfterItsSuccess, ::testing::ValuesIn(writer_names()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace

// The peer: "write <writer> <folder>" writes there through the writer and,
// once it answered success, stops itself (the moment of the cut).
extern "C" int turfora_test_peer(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "write") return 2;
    const Writer* w = writer_named(argv[2]);
    if (!w) return 2;
    if (!w->write(argv[3])) {
        std::printf("the writer failed\n");
        return 3;
    }
    std::fflush(stdout);
    ::raise(SIGSTOP);
    return 0;
}
