// Rows of the record of committed archives (ZQREGARC) that name nothing a
// run could have recorded, as a restored or edited database holds them, each
// with the size and time of the file it names: a key under a home's .ssh, a
// .gitconfig, the settings' registry.lock, files reached through links in
// the download folder and a link itself, "..\" and "C:\" paths, the
// databases themselves, a folder, a FIFO, a name with a line break, and a
// note of a file no entry of the list is. The run leaves each file as it
// was, says so in a line of its own and drops the row; its archive registers
// and moves as ever. What a run did record still settles, after a run that
// could not move its archives too. Real databases, folders, links and FIFOs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lha/archive.h"
#include "maint_fixture.h"
#include "power_cut.h"
#include "recwriter.h"
#include "tffetch/register.h"
#include "tflogic/reghistory.h"
#include "traced_child.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

using namespace fetchtest;

std::string jockey(const char* code) {
    return recwriter::Record("jockey").set("BKISYCD", code).set("KISYU", "Rider").set("MKDATE", 20240105).str();
}

// A path as it is, links not followed: found the same after the run.
struct Seen {
    bool there = false;
    mode_t type = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_ns = 0;
    std::string bytes;   // a regular file's
    std::string target;  // a link's
    bool operator==(const Seen&) const = default;
};

Seen seen(const fs::path& p) {
    Seen s;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return s;
    s.there = true;
    s.type = st.st_mode & S_IFMT;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
        std::ifstream in(p, std::ios::binary);
        s.bytes.assign(std::istreambuf_iterator<char>(in), {});
    } else if (S_ISLNK(st.st_mode)) {
        s.target = fs::read_symlink(p).string();
    }
    return s;
}

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << (s.there ? "there" : "gone") << " type " << s.type << " inode " << s.ino << " size " << s.size
              << " time " << s.mtime_ns << " link " << s.target;
}

// One row of the record.
struct Row {
    std::string path;  // CP932, as the row holds it
    int move = 1;
    bool blob = false;            // the path stored as a BLOB
    fs::path file;                // what it names: the row holds its size and time (links followed)
    std::vector<fs::path> watch;  // what must be found as it was (file when empty)
    bool database = false;        // a database file: the run writes into it where it lies
};

// A row to move (1) or to note (0) naming file.
Row row(std::string path, const fs::path& file, int move = 1) {
    Row r;
    r.path = std::move(path);
    r.file = file;
    r.move = move;
    return r;
}
// A row whose file is also looked at through these paths (links).
Row row_watching(std::string path, const fs::path& file, std::vector<fs::path> watch) {
    Row r = row(std::move(path), file);
    r.watch = std::move(watch);
    r.watch.insert(r.watch.begin(), file);
    return r;
}
// A row naming a database file; blob: its path stored as a BLOB.
Row database_row(std::string path, const fs::path& file, int move = 1, bool blob = false) {
    Row r = row(std::move(path), file, move);
    r.database = true;
    r.blob = blob;
    return r;
}

// The lines a run says of rows it drops.
std::string not_moved(const std::string& shown) {
    return "登録の記録にある " + shown + " はダウンロードフォルダのアーカイブとして扱えないため、移動しません。";
}
std::string not_listed(const std::string& shown) {
    return "登録の記録にある " + shown + " は登録するファイルの一覧にないため、登録済みとして扱いません。";
}
std::string settled(const std::string& name) { return "ファイル " + name + " は以前の登録で登録済みのため、登録しません。"; }

class RecordedRows : public ::testing::Test {
public:
    // A program folder of the test's own (its download folder lzh/), both
    // databases, a fake home with .ssh, a folder of the user's (own/) and
    // a.lzh waiting in the download folder. in_process: the run is driven
    // here (else the program runs it).
    void make(const std::string& name, bool in_process = true) {
        folder = std::make_unique<FetchFolder>(name);
        root = folder->root;
        for (const char* d : {"tmp", "home/.ssh", "own"}) fs::create_directories(root / d);
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        if (in_process) {
            win::set_registry_key("turfora\\Q19a");
            win::set_profile_name("tffetch");
            ASSERT_GE(init_history_data(folder->data().c_str()), 0);
            history_ = true;
        }
        // The settings are written: their lock file is there.
        FetchFolder::set_option("OWRITE", 0);
        ASSERT_EQ(tffetch::make_new_databases(sys(main_db()), sys(pred_db()), {}), 0);
        pack(lzh() / "a.lzh", "J0001");
    }
    void TearDown() override {
        program.reset();
        if (history_) term_history_data();
        folder.reset();
    }

    fs::path lzh() const { return root / "lzh"; }
    fs::path home() const { return root / "home"; }
    fs::path main_db() const { return root / "dbf" / "zq3db.mdb"; }
    fs::path pred_db() const { return root / "dbf" / "khsdb3.mdb"; }
    static std::string sys(const fs::path& p) { return win::from_fs_path(p); }
    static void pack(const fs::path& file, const char* code) {
        std::vector<lha::Entry> e{{"zol_kis.zq3", jockey(code), 0}};
        ASSERT_TRUE(lha::pack_entries(sys(file), e));
    }
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    int count(const char* sql) {
        Raw m(main_db());
        return m.count(sql);
    }
    std::vector<std::string> saved() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root / "lzhback", ec)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string registered_list() const {
        std::ifstream in(root / "dbf" / "registered.lst");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Writes the rows, each with the size and time of its file as they are
    // when the run starts. A database's own row changes its file: its time
    // is set afterwards, as a restore gives a file its member's time, and
    // its size taken again until it holds.
    void record(const std::vector<Row>& rows) {
        auto now_of = [](const fs::path& p, long long& size, long long& mtime) {
            struct stat st {};
            ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
            size = st.st_size;
            mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        };
        const int before = count("select count(*) from ZQREGARC");
        {
            Raw m(main_db());
            for (const Row& r : rows) {
                long long size = 0, mtime = 0;
                now_of(r.file, size, mtime);
                sqlite3_stmt* st = nullptr;
                ASSERT_EQ(sqlite3_prepare_v2(m.db, "insert into ZQREGARC (PATH,FSIZE,MTIME,MOVE) values (?,?,?,?)",
                                             -1, &st, nullptr),
                          SQLITE_OK);
                if (r.blob) {
                    sqlite3_bind_blob(st, 1, r.path.data(), static_cast<int>(r.path.size()), SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_text(st, 1, r.path.data(), static_cast<int>(r.path.size()), SQLITE_TRANSIENT);
                }
                sqlite3_bind_int64(st, 2, size);
                sqlite3_bind_int64(st, 3, mtime);
                sqlite3_bind_int(st, 4, r.move);
                EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
                sqlite3_finalize(st);
            }
        }
        const long long restored = 1700000000LL * 1000000000LL;  // the member's time
        const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
        for (int round = 0; round < 3; ++round) {
            for (const Row& r : rows) {
                if (!r.database) continue;
                ASSERT_EQ(::utimensat(AT_FDCWD, r.file.c_str(), times, 0), 0);
                Raw m(main_db());
                sqlite3_stmt* st = nullptr;
                ASSERT_EQ(sqlite3_prepare_v2(m.db,
                                             "update ZQREGARC set FSIZE=?, MTIME=? where CAST(PATH AS BLOB)=?", -1,
                                             &st, nullptr),
                          SQLITE_OK);
                sqlite3_bind_int64(st, 1, static_cast<long long>(fs::file_size(r.file)));
                sqlite3_bind_int64(st, 2, restored);
                sqlite3_bind_blob(st, 3, r.path.data(), static_cast<int>(r.path.size()), SQLITE_TRANSIENT);
                EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
                sqlite3_finalize(st);
            }
            for (const Row& r : rows) {
                if (!r.database) continue;
                ASSERT_EQ(::utimensat(AT_FDCWD, r.file.c_str(), times, 0), 0);
            }
            if (rows_hold(rows)) break;
        }
        ASSERT_TRUE(rows_hold(rows)) << "each row holds its file's size and time";
        ASSERT_EQ(count("select count(*) from ZQREGARC"), before + static_cast<int>(rows.size()));
    }
    // The prediction database's proofs of every record, as the runs that
    // committed the archives wrote them beside their prediction rows.
    void prove_records() {
        Raw p(pred_db());
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(p.db, "attach database ? as recorded", -1, &st, nullptr), SQLITE_OK);
        const std::string main = main_db().string();
        sqlite3_bind_text(st, 1, main.c_str(), static_cast<int>(main.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        p.exec("insert or replace into main.ZQREGARC select * from recorded.ZQREGARC");
        p.exec("detach database recorded");
    }
    // Whether every row holds the size and time its file has now (read
    // first, the files looked at once the connection is closed).
    bool rows_hold(const std::vector<Row>& rows) {
        std::vector<std::pair<long long, long long>> held;
        {
            Raw m(main_db());
            for (const Row& r : rows) {
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(m.db, "select FSIZE, MTIME from ZQREGARC where CAST(PATH AS BLOB)=?", -1, &st,
                                   nullptr);
                sqlite3_bind_blob(st, 1, r.path.data(), static_cast<int>(r.path.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) {
                    held.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
                } else {
                    held.emplace_back(-1, -1);
                }
                sqlite3_finalize(st);
            }
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            struct stat f {};
            if (::stat(rows[i].file.c_str(), &f) != 0 || held[i].first != f.st_size ||
                held[i].second != static_cast<long long>(f.st_mtim.tv_sec) * 1000000000LL + f.st_mtim.tv_nsec)
                return false;
        }
        return true;
    }

    // A run of the registration command over these entries, in process,
    // its lines kept; the number it registered.
    struct Entry {
        fs::path file;
        unsigned move;
    };
    int run(const std::vector<Entry>& entries) {
        std::vector<std::string> paths;
        std::vector<unsigned> states, moves;
        for (const Entry& e : entries) {
            paths.push_back(sys(e.file));
            states.push_back(tffetch::arc_waiting);
            moves.push_back(e.move);
        }
        int added = static_cast<int>(paths.size()), n = added, index = 0, busy = 0, marker = 0;
        std::string last;
        tffetch::RegisterSinks sinks;
        sinks.message = [this](const std::string& s) { said.push_back(s); };
        sinks.message_box = [this](const std::string& s, const std::string&, unsigned) { boxes.push_back(s); };
        const int done = tffetch::run_registration({paths, states, moves, added, n, index, busy, marker, last},
                                                   {folder->data(), sys(main_db()), sys(pred_db())}, sinks);
        listed = paths;
        listed_states = states;
        return done;
    }
    int said_times(const std::string& line) const { return static_cast<int>(std::count(said.begin(), said.end(), line)); }
    std::string all_said() const {
        std::string all;
        for (const std::string& s : said) all += win::cp932_to_utf8(s) + "\n";
        return all;
    }

    std::unique_ptr<FetchFolder> folder;
    std::unique_ptr<tffetch::FetchProgram> program;
    fs::path root;
    std::vector<std::string> said, boxes, listed;
    std::vector<unsigned> listed_states;

private:
    bool history_ = false;
};

// --- rows that name nothing a run could have recorded ----------------------------

struct RowCase {
    const char* name;
    // Makes what the row names; the row, and its name as the line shows it.
    std::function<Row(RecordedRows&, std::string& shown)> make;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class ARecordNamingNothingARunRecorded : public RecordedRows, public ::testing::WithParamInterface<RowCase> {
public:
    // Helpers for the cases.
    fs::path key() {
        write(home() / ".ssh" / "id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk=\n");
        return home() / ".ssh" / "id_ed25519";
    }
    fs::path gitconfig() {
        write(home() / ".gitconfig", "[user]\n\tname = Owner\n");
        return home() / ".gitconfig";
    }
    // An archive of the name kept beside the key: only its folder is wrong.
    fs::path keys_lzh() {
        pack(home() / ".ssh" / "keys.lzh", "J0009");
        return home() / ".ssh" / "keys.lzh";
    }
};

TEST_P(ARecordNamingNothingARunRecorded, IsDroppedWithALineAndTouchesNothing) {
    const RowCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(make(std::string("recorded-") + c.name));
    std::string shown;
    Row named = c.make(*this, shown);
    if (named.watch.empty()) named.watch.push_back(named.file);
    ASSERT_NO_FATAL_FAILURE(record({named}));
    std::vector<Seen> before;
    for (const fs::path& p : named.watch) before.push_back(seen(p));

    EXPECT_EQ(run({{lzh() / "a.lzh", 1}}), 1) << all_said();
    // The line, once; nothing settled, nothing failed.
    EXPECT_EQ(said_times(named.move == 1 ? not_moved(shown) : not_listed(shown)), 1) << all_said();
    for (const std::string& s : said) {
        EXPECT_EQ(s.find("以前の登録で登録済み"), std::string::npos) << all_said();
        EXPECT_EQ(s.find("失敗"), std::string::npos) << all_said();
        EXPECT_EQ(s.find_first_of("\r\n"), std::string::npos) << "a line break in a line\n" << all_said();
    }
    EXPECT_TRUE(boxes.empty());
    // What the row named is where it was, as it was (a database: the same
    // file at its place, written by the run).
    for (size_t i = 0; i < named.watch.size(); ++i) {
        const Seen now = seen(named.watch[i]);
        if (named.database) {
            EXPECT_TRUE(now.there && now.ino == before[i].ino) << named.watch[i];
        } else {
            EXPECT_EQ(now, before[i]) << named.watch[i];
        }
    }
    EXPECT_EQ(registered_list().find(named.file.filename().string()), std::string::npos) << registered_list();
    // The row is gone; the archive registered and moved as ever.
    EXPECT_EQ(count("select count(*) from ZQREGARC"), 0);
    EXPECT_EQ(said_times("ファイル a.lzh の登録が終了しました。"), 1) << all_said();
    EXPECT_EQ(count("select count(*) from ZQJOCKEY"), 1);
    EXPECT_EQ(saved(), (Lines{"a.lzh"}));
    Raw pred(pred_db());
    EXPECT_GT(pred.count("select count(*) from sqlite_master where type='table' and name like 'ZQ%'"), 0);
}

using Case = ARecordNamingNothingARunRecorded;

INSTANTIATE_TEST_SUITE_P(
    Rows, ARecordNamingNothingARunRecorded,
    ::testing::Values(
        RowCase{"AKeyUnderSsh",
                [](RecordedRows& t, std::string& shown) {
                    const fs::path f = static_cast<Case&>(t).key();
                    shown = t.sys(f);
                    return row(t.sys(f), f);
                }},
        RowCase{"AnArchiveNameUnderSsh",
                [](RecordedRows& t, std::string& shown) {
                    const fs::path f = static_cast<Case&>(t).keys_lzh();
                    shown = t.sys(f);
                    return row(t.sys(f), f);
                }},
        RowCase{"AGitconfig",
                [](RecordedRows& t, std::string& shown) {
                    const fs::path f = static_cast<Case&>(t).gitconfig();
                    shown = t.sys(f);
                    return row(t.sys(f), f);
                }},
        RowCase{"TheSettingsLock",
                [](RecordedRows& t, std::string& shown) {
                    const fs::path f = win::registry_file().parent_path() / "registry.lock";
                    EXPECT_TRUE(fs::is_regular_file(f)) << f;
                    shown = t.sys(f);
                    return row(t.sys(f), f);
                }},
        RowCase{"AFolderLinkedInTheDownloadFolder",
                [](RecordedRows& t, std::string& shown) {
                    const fs::path f = static_cast<Case&>(t).keys_lzh();
                    fs::create_directory_symlink(t.home() / ".ssh", t.lzh() / "keys");
                    shown = t.sys(t.lzh() / "keys" / "keys.lzh");
                    return row_watching(shown, f, {t.lzh() / "keys"});
                }},
        RowCase{"TheDownloadFolderLinkedInItself",
                [](RecordedRows& t, std::string& shown) {
                    // The file lies in the download folder, but the path
                    // reaches it through a link inside it.
                    const fs::path f = t.lzh() / "b.lzh";
                    t.pack(f, "J0002");
                    fs::create_directory_symlink(".", t.lzh() / "again");
                    shown = t.sys(t.lzh() / "again" / "b.lzh");
                    return row_watching(shown, f, {t.lzh() / "again"});
                }},
        RowCase{"ALinkInTheDownloadFolder",
                [](RecordedRows& t, std::string& shown) {
                    const fs::path f = static_cast<Case&>(t).key();
                    fs::create_symlink(f, t.lzh() / "key.lzh");
                    shown = t.sys(t.lzh() / "key.lzh");
                    return row_watching(shown, f, {t.lzh() / "key.lzh"});
                }},
        RowCase{"ADotDotPath",
                [](RecordedRows& t, std::string& shown) {
                    const fs::path f = static_cast<Case&>(t).gitconfig();
                    shown = "..\\home\\.gitconfig";
                    return row(shown, f);
                }},
        RowCase{"ACDrivePath",
                [](RecordedRows& t, std::string& shown) {
                    const fs::path f = static_cast<Case&>(t).keys_lzh();
                    std::string p = t.sys(f);
                    std::replace(p.begin(), p.end(), '/', '\\');
                    shown = "C:" + p;
                    return row(shown, f);
                }},
        RowCase{"TheMainDatabase",
                [](RecordedRows& t, std::string& shown) {
                    shown = "..\\dbf\\zq3db.mdb";
                    return database_row(shown, t.main_db(), 1);
                }},
        RowCase{"ThePredictionDatabase",
                [](RecordedRows& t, std::string& shown) {
                    shown = "..\\dbf\\khsdb3.mdb";
                    return database_row(shown, t.pred_db(), 1);
                }},
        RowCase{"TheMainDatabaseAsABlob",
                [](RecordedRows& t, std::string& shown) {
                    shown = "..\\dbf\\zq3db.mdb";
                    return database_row(shown, t.main_db(), 1, true);
                }},
        RowCase{"AFolderInTheDownloadFolder",
                [](RecordedRows& t, std::string& shown) {
                    fs::create_directory(t.lzh() / "f.lzh");
                    shown = t.sys(t.lzh() / "f.lzh");
                    return row(shown, t.lzh() / "f.lzh");
                }},
        RowCase{"AFifoInTheDownloadFolder",
                [](RecordedRows& t, std::string& shown) {
                    EXPECT_EQ(::mkfifo((t.lzh() / "p.lzh").c_str(), 0600), 0);
                    shown = t.sys(t.lzh() / "p.lzh");
                    return row(shown, t.lzh() / "p.lzh");
                }},
        RowCase{"ALineBreakInTheName",
                [](RecordedRows& t, std::string& shown) {
                    const fs::path f = t.lzh() / "b\n.lzh";
                    t.pack(f, "J0002");
                    shown = t.sys(t.lzh()) + "/b\\n.lzh";
                    return row(t.sys(f), f);
                }},
        RowCase{"ANoteOfAFileNotListed",
                [](RecordedRows& t, std::string& shown) {
                    const fs::path f = t.root / "own" / "w.lzh";
                    t.pack(f, "J0003");
                    shown = t.sys(f);
                    return row(shown, f, 0);
                }},
        RowCase{"ANoteOfTheMainDatabase",
                [](RecordedRows& t, std::string& shown) {
                    shown = "..\\dbf\\zq3db.mdb";
                    return database_row(shown, t.main_db(), 0);
                }}),
    [](const ::testing::TestParamInfo<RowCase>& i) { return std::string(i.param.name); });

// A record refused whose file is an entry of the list all the same (the
// download folder reached through a link inside it): the entry registers
// as any waiting archive would, and moves with the others.
TEST_F(RecordedRows, ARefusedRecordsArchiveOfTheListRegistersAsAnyOther) {
    ASSERT_NO_FATAL_FAILURE(make("recorded-refused-listed"));
    pack(lzh() / "b.lzh", "J0002");
    fs::create_directory_symlink(".", lzh() / "again");
    const std::string path = sys(lzh() / "again" / "b.lzh");
    record({row(path, lzh() / "b.lzh")});

    EXPECT_EQ(run({{lzh() / "a.lzh", 1}, {lzh() / "b.lzh", 1}}), 2) << all_said();
    EXPECT_EQ(said_times(not_moved(path)), 1) << all_said();
    EXPECT_EQ(said_times("ファイル b.lzh の登録を開始します。"), 1) << all_said();
    EXPECT_EQ(said_times("ファイル b.lzh の登録が終了しました。"), 1) << all_said();
    EXPECT_EQ(count("select count(*) from ZQJOCKEY"), 2);
    EXPECT_EQ(count("select count(*) from ZQREGARC"), 0);
    EXPECT_EQ(saved(), (Lines{"a.lzh", "b.lzh"}));
    EXPECT_TRUE(fs::is_symlink(lzh() / "again"));
}

// --- what a run recorded still settles -------------------------------------------

// A run that finished but could not move its archive (the save folder could
// not be made) keeps its record; the next run, the save folder usable
// again, moves it without registering it again, and its line is true of
// that run as of a killed one. A record naming the download folder through
// a link outside it (the user's) is the download folder's; a note of an
// entry of the list is settled there.
TEST_F(RecordedRows, WhatARunRecordedIsSettledAfterARunThatCouldNotMoveIt) {
    ASSERT_NO_FATAL_FAILURE(make("recorded-could-not-move"));
    write(root / "not-a-folder", "a file in the save folder's way\n");
    win::write_profile_string("OPTION", "SAVEDIR", sys(root / "not-a-folder").c_str());
    EXPECT_EQ(run({{lzh() / "a.lzh", 1}}), 1) << all_said();
    EXPECT_EQ(said_times("ファイル a.lzh を移動できませんでした。"), 1) << all_said();
    EXPECT_EQ(count("select count(*) from ZQREGARC"), 1);
    EXPECT_TRUE(fs::exists(lzh() / "a.lzh"));

    // Another archive committed by a run, recorded through a link to the
    // download folder from outside it (its name's second byte a backslash's,
    // 0x5C), and w, which the user chose.
    fs::create_directory_symlink(lzh(), root / "downloads");
    const fs::path c = lzh() / fs::path(u8"ソフト.lzh");
    pack(c, "J0003");
    pack(root / "own" / "w.lzh", "J0004");
    record({row(sys(root / "downloads" / c.filename()), c),
            row(sys(root / "own" / "w.lzh"), root / "own" / "w.lzh", 0)});
    ASSERT_EQ(count("select count(*) from ZQREGARC"), 3);
    prove_records();

    win::write_profile_string("OPTION", "SAVEDIR", "");
    pack(lzh() / "e.lzh", "J0005");
    said.clear();
    EXPECT_EQ(run({{lzh() / "a.lzh", 1}, {lzh() / "e.lzh", 1}, {root / "own" / "w.lzh", 0}}), 1) << all_said();
    for (const char* a : {"a.lzh", "ソフト.lzh", "w.lzh"}) {
        EXPECT_EQ(said_times(settled(a)), 1) << a << "\n" << all_said();
        EXPECT_EQ(said_times(std::string("ファイル ") + a + " の登録を開始します。"), 0) << a << "\n" << all_said();
    }
    EXPECT_EQ(said_times("ファイル e.lzh の登録が終了しました。"), 1) << all_said();
    for (const std::string& s : said) EXPECT_EQ(s.find("登録の記録にある"), std::string::npos) << all_said();
    EXPECT_EQ(count("select count(*) from ZQREGARC"), 0);
    EXPECT_EQ(count("select count(*) from ZQJOCKEY"), 2);  // a's and e's: the other two never registered here
    EXPECT_EQ(saved(), (Lines{"a.lzh", "e.lzh", win::cp932_to_utf8("ソフト.lzh")}));
    EXPECT_TRUE(fs::exists(root / "own" / "w.lzh"));
    // w stays listed, registered; the moved ones left the list.
    EXPECT_EQ(listed, (Lines{sys(root / "own" / "w.lzh")}));
    EXPECT_EQ(listed_states, (std::vector<unsigned>{tffetch::arc_registered}));
    EXPECT_NE(registered_list().find(" " + sys(root / "own" / "w.lzh") + "\n"), std::string::npos)
        << registered_list();
}

// The moves of a batch whose folders the disk will not sync: the download
// folder and the save folder on a disk of the test's own, shut down (as a
// disk torn out) the moment the archive took its name in the save folder,
// before the folders' sync. The run keeps the archive's record and says so;
// the disk is then put back as the cut left it (the move lost with it) and
// the next run settles the archive by its record without registering it
// again. (The record went though the move was not on the disk: the next
// run registered the archive again.)
TEST_F(RecordedRows, AMoveTheDiskWillNotKeepLeavesItsRecordForTheNextRun) {
    if (const std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_NO_FATAL_FAILURE(make("recorded-moves-not-on-disk"));
    fs::rename(lzh() / "a.lzh", root / "a.lzh");
    testsupport::PowerCutDisk disk(lzh(), 32);
    ASSERT_TRUE(disk.ok()) << disk.error();
    fs::copy_file(root / "a.lzh", lzh() / "a.lzh");
    fs::create_directories(lzh() / "saved");
    win::write_profile_string("OPTION", "SAVEDIR", sys(lzh() / "saved").c_str());
    ASSERT_TRUE(disk.sync_all());

    const std::string kept = "ファイル a.lzh の移動または記録をディスクに保存できなかったため、登録の記録を残します。"
                             "次の登録で確かめます。";
    const std::string folder = "フォルダ " + sys(lzh()) + " をディスクに保存できませんでした。[" +
                               std::strerror(EIO) + "]";
    const testsupport::TracedEnd end = testsupport::run_traced(
        [&] {
            if (run({{lzh() / "a.lzh", 1}}) != 1) return 1;
            if (said_times("ファイル a.lzh の登録が終了しました。") != 1) return 2;
            if (said_times(kept) != 1 || said_times(folder) != 1) return 3;
            return count("select count(*) from ZQREGARC") == 1 ? 0 : 4;
        },
        testsupport::rename_calls(),
        [&] { EXPECT_TRUE(testsupport::shut_down_file_system(disk.folder().string())); },
        testsupport::rename_to("a.lzh"));
    ASSERT_EQ(end.error, "");
    EXPECT_TRUE(end.acted) << "the archive never took its name in the save folder";
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0) << "1: not registered; 2: no line of it; 3: the record's lines not said; "
                                "4: the record gone";
    const std::string fsck = disk.cut();
    ASSERT_TRUE(disk.ok()) << disk.error() << "\n" << fsck;
    EXPECT_TRUE(fs::exists(lzh() / "a.lzh")) << "the move reached the disk: the case shows nothing";

    said.clear();
    EXPECT_EQ(run({{lzh() / "a.lzh", 1}}), 0) << all_said();
    EXPECT_EQ(said_times(settled("a.lzh")), 1) << all_said();
    EXPECT_EQ(said_times("ファイル a.lzh の登録を開始します。"), 0) << all_said();
    EXPECT_EQ(count("select count(*) from ZQREGARC"), 0);
    EXPECT_EQ(count("select count(*) from ZQJOCKEY"), 1);
    EXPECT_FALSE(fs::exists(lzh() / "a.lzh"));
    int saved_copies = 0;
    for (const auto& e : fs::recursive_directory_iterator(lzh() / "saved"))
        if (e.path().filename() == "a.lzh") ++saved_copies;
    EXPECT_EQ(saved_copies, 1);
}

// --- through the program's window -------------------------------------------------

// The worst of them through the window, as a crafted restore leaves them:
// rows naming both databases with their size and the member's time, and a
// file of the home whose name holds a line break. The user registers; the
// databases stay where they are, each row is said on a line of its own in
// the message window, the archive registers and moves; the next start opens
// its databases.
TEST_F(RecordedRows, TheDatabasesARecordNamesStayAndTheNextStartHasThem) {
    ASSERT_NO_FATAL_FAILURE(make("recorded-window", false));
    const fs::path odd = home() / "note\nbook.lzh";
    write(odd, "the user's\n");
    record({database_row("..\\dbf\\zq3db.mdb", main_db(), 1),
            database_row("..\\dbf\\khsdb3.mdb", pred_db(), 1), row(sys(odd), odd)});
    const ino_t main_inode = seen(main_db()).ino, pred_inode = seen(pred_db()).ino;
    const Seen odd_before = seen(odd);

    program = std::make_unique<tffetch::FetchProgram>();
    ASSERT_TRUE(program->start(guitest::app()));
    ASSERT_TRUE(guitest::app().run_until([&] { return program->doc()->m_arcCount == 1; }, 10000));
    program->frame()->run_command(tffetch::ID_REGISTER);
    const Lines l = message_lines(*program->frame());
    std::string all;
    for (const std::string& s : l) all += win::cp932_to_utf8(s) + "\n";
    auto has = [&](const std::string& s) { return std::count(l.begin(), l.end(), s) == 1; };
    EXPECT_TRUE(has(not_moved("..\\dbf\\zq3db.mdb"))) << all;
    EXPECT_TRUE(has(not_moved("..\\dbf\\khsdb3.mdb"))) << all;
    EXPECT_TRUE(has(not_moved(sys(home()) + "/note\\nbook.lzh"))) << all;
    EXPECT_TRUE(has("ファイル a.lzh の登録が終了しました。")) << all;
    // A row of the message window is one line.
    ui::ListBox* rows = program->frame()->view().m_messagePage.lines();
    for (int i = 0; i < rows->count(); ++i)
        EXPECT_EQ(rows->text_at(i).find_first_of("\r\n"), std::string::npos) << win::cp932_to_utf8(rows->text_at(i));
    program->frame()->widget()->resize(900, 600);
    program->frame()->view().select_tab(1);
    guitest::app().pump_waiting();
    EXPECT_TRUE(program->frame()->widget()->grab().save(
        QString::fromStdString((guitest::artefact_dir("fetch") / "recorded-rows-dropped.png").string())));

    EXPECT_EQ(seen(main_db()).ino, main_inode);
    EXPECT_EQ(seen(pred_db()).ino, pred_inode);
    EXPECT_EQ(seen(odd), odd_before);
    EXPECT_EQ(saved(), (Lines{"a.lzh"}));
    EXPECT_EQ(count("select count(*) from ZQREGARC"), 0);
    EXPECT_TRUE(folder->boxes.empty());

    // The next start: its databases are there, with what was registered.
    program.reset();
    program = std::make_unique<tffetch::FetchProgram>();
    ASSERT_TRUE(program->start(guitest::app()));
    guitest::app().process_events();
    EXPECT_TRUE(folder->boxes.empty());
    EXPECT_EQ(count("select count(*) from ZQJOCKEY"), 1);
    EXPECT_TRUE(fs::is_regular_file(pred_db()));
}

}  // namespace
