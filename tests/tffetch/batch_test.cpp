// The registration run's archives in batches: one transaction over several
// archives (a savepoint per file) until the batch's time is up. A season
// registered so leaves the tables the sample tool's registration and
// file-by-file registration leave, row for row, with the same message lines;
// another program sees nothing of a batch before it commits. A file failing
// in the middle of a batch, the stop command and a commit that fails.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lha/archive.h"
#include "recwriter.h"
#include "scratch.h"
#include "temp_dir.h"
#include "tffetch/register.h"
#include "tflogic/race.h"
#include "tflogic/reghistory.h"
#include "tfworld/archives.h"
#include "tfworld/world.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_register.h"
#include "zq_yosou.h"

namespace fs = std::filesystem;
using namespace tffetch;

namespace {

// --- what another program reads ----------------------------------------------

// The first column of the first row, read on a connection of its own (what
// is committed); -1 when there is no such row or file.
long long committed(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    long long n = -1;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return n;
}

// Every table of the file: each row with its rowid, values with their
// storage class, in rowid order.
using Dump = std::vector<std::pair<std::string, std::vector<std::string>>>;
Dump dump(const fs::path& db) {
    sqlite3* h = nullptr;
    Dump tables;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        ADD_FAILURE() << "cannot open " << db;
        return tables;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "select name from sqlite_master where type='table' order by name", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) tables.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), {}});
    sqlite3_finalize(st);
    for (auto& [name, rows] : tables) {
        std::string sql = "select rowid, * from \"" + name + "\" order by rowid";
        EXPECT_EQ(sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const void* b = sqlite3_column_blob(st, c);
                row += std::to_string(sqlite3_column_type(st, c)) + ":";
                row.append(static_cast<const char*>(b ? b : ""), static_cast<size_t>(sqlite3_column_bytes(st, c)));
                row += '\x1f';
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return tables;
}

// Both files hold the same tables, row for row; the rows compared.
size_t expect_same(const fs::path& a, const fs::path& b) {
    const Dump x = dump(a), y = dump(b);
    EXPECT_EQ(x.size(), y.size()) << a << " " << b;
    size_t rows = 0;
    for (size_t t = 0; t < x.size() && t < y.size(); ++t) {
        EXPECT_EQ(x[t].first, y[t].first);
        EXPECT_EQ(x[t].second.size(), y[t].second.size()) << x[t].first;
        for (size_t r = 0; r < x[t].second.size() && r < y[t].second.size(); ++r)
            if (x[t].second[r] != y[t].second[r]) {
                ADD_FAILURE() << x[t].first << " row " << r << " differs between " << a << " and " << b;
                break;
            }
        rows += x[t].second.size();
    }
    return rows;
}

// --- records ----------------------------------------------------------------

std::string jockey(const char* code) {
    return recwriter::Record("jockey").set("BKISYCD", code).set("KISYU", "Jockey").set("MKDATE", 20240105).str();
}
// A horse with its latest runs filled (race b + 1 of one Hanshin day).
std::string horse(const char* umacd, int runs) {
    recwriter::Record r("horse");
    r.set("UMACD", umacd).set("KBAMEI", "Horse").set("SYUBOCD", "SIRE001").set("MKDATE", 20240105);
    for (int b = 0; b < runs; ++b) {
        auto run = [&](const char* field, const char* text) { r.set("pastrun", b, field, text); };
        run("BASYOCD", "06"), run("year", "2023"), run("KAI", "05"), run("KAISAI", "08");
        run("HIRSYO", "C"), run("SHIBADA", "2"), run("BKISYCD", "J0001"), run("BKYUSCD", "S0001");
        run("BYOSO", "Y"), run("ITID4", "4");
        r.set("pastrun", b, "RACE", b + 1).set("pastrun", b, "NEGAHI", 20231224);
        r.set("pastrun", b, "KYORI", 1200 + b).set("pastrun", b, "TOSU", 14).set("pastrun", b, "UMABAN", 7);
    }
    return r.str();
}
// One runner of race 11 of 2024-01-07 at Nakayama.
std::string results2(const char* umacd, int umaban) {
    recwriter::Record r(600);
    r.text(0, 2, "05").text(2, 4, "2024").text(6, 2, "01").text(8, 2, "02").text(10, 2, "11");
    r.text(12, 8, "20240107").text(22, 1, "3").number(23, 2, umaban).text(25, 2, "06");
    r.text(27, 7, umacd).text(34, 30, "Runner").text(150, 3, "560").text(162, 5, "01234");
    r.text(217, 5, "05678").text(265, 1, "B").text(269, 5, "00123").text(274, 2, "01").text(306, 1, "1");
    return r.str();
}

struct Member {
    std::string name, data;
};

// --- the fixture ---------------------------------------------------------------

// What a run showed.
struct Seen {
    std::vector<std::string> lines;
    int result = 0;
};

class FetchBatch : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = testsupport::scratch_dir(std::string("fetchbatch-") + info->name());
        for (const char* d : {"bin", "data", "lzh", "tmp", "run"}) fs::create_directories(root_ / d);
        setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        setenv("TURFORA_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        // The shipped code files, as beside an installed program.
        fs::create_directory_symlink(fs::path(TURFORA_BINARY_DIR) / "bin" / "codes", root_ / "bin" / "codes");
        win::set_program_dir(root_ / "bin");
        win::set_registry_key("turfora\\Q19a");
        win::set_profile_name("tffetch");
        win::write_profile_int("OPTION", "OWRITE", 0);
        data_ = win::from_fs_path(root_ / "data") + "/";
        ASSERT_GE(init_history_data(data_.c_str()), 0);
        seconds_before_ = zol_batch_seconds();
    }
    void TearDown() override {
        set_zol_batch_seconds(seconds_before_);
        zqb_set_batches(true);
        term_history_data();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path main_db(const std::string& dbf = "dbf") const { return root_ / dbf / "zq3db.mdb"; }
    fs::path pred_db(const std::string& dbf = "dbf") const { return root_ / dbf / "khsdb3.mdb"; }

    // Packs an archive into lzh/.
    void pack(const std::string& file, const std::vector<Member>& members) {
        std::vector<lha::Entry> e;
        for (const Member& m : members) e.push_back({m.name, m.data, 1704067200});
        ASSERT_TRUE(lha::pack_entries(win::from_fs_path(root_ / "lzh" / file), e));
    }

    // Lists the archives (each moving or not) and runs the registration
    // command's run into the databases of dbf, its lines recorded; on_line
    // sees each line as it comes.
    Seen run(const std::vector<std::string>& files, unsigned move, const std::string& dbf = "dbf",
             const std::function<void(const std::string&)>& on_line = {}) {
        paths_.clear(), states_.clear(), moves_.clear();
        for (const std::string& f : files) {
            paths_.push_back(win::from_fs_path(root_ / "lzh" / f));
            states_.push_back(arc_waiting);
            moves_.push_back(move);
        }
        added_ = count_ = static_cast<int>(paths_.size());
        Seen seen;
        RegisterSinks sinks;
        sinks.message = [&](const std::string& s) {
            seen.lines.push_back(s);
            if (on_line) on_line(s);
        };
        RegisterPaths paths{data_, win::from_fs_path(main_db(dbf)), win::from_fs_path(pred_db(dbf))};
        seen.result = run_registration({paths_, states_, moves_, added_, count_, index_, busy_, marker_, last_},
                                       paths, sinks);
        return seen;
    }

    // The lines, in this order, among what was seen.
    static void expect_lines(const Seen& seen, const std::vector<std::string>& want) {
        size_t at = 0;
        for (const std::string& w : want) {
            while (at < seen.lines.size() && seen.lines[at] != w) ++at;
            ASSERT_LT(at, seen.lines.size()) << "missing or out of order: " << win::cp932_to_utf8(w);
            ++at;
        }
    }
    std::string lzh() const { return win::from_fs_path(root_ / "lzh") + "/"; }

    fs::path root_;
    std::string data_;
    double seconds_before_ = 0;
    std::vector<std::string> paths_;
    std::vector<unsigned> states_, moves_;
    int added_ = 0, count_ = 0, index_ = 0, busy_ = 0, marker_ = 0;
    std::string last_;
};

// --- a season -------------------------------------------------------------------

// Registering a sample season through the run, in one batch, one batch an
// archive and file by file, and through the sample tool: what a reader of
// another program sees when the last archive begins, and what each leaves.
TEST_F(FetchBatch, ASeasonInBatchesLeavesWhatFileByFileAndTheSampleToolLeave) {
    tfworld::Options o;
    o.seed = 23;
    o.weekends = 2;
    o.places = 2;
    tfworld::Manifest manifest = tfworld::write_archives(tfworld::generate(o), root_ / "lzh");
    fs::remove(root_ / "lzh" / "manifest.txt");
    fs::remove_all(root_ / "lzh" / "codes");
    std::vector<std::string> files;
    for (const auto& a : manifest.archives) files.push_back(a.file);
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 3u);
    const std::string last_start = "ファイル " + files.back() + " の登録を開始します。";

    struct Case {
        const char* dbf;
        bool batches;
        double seconds;
        bool seen_before_the_end;  // rows committed when the last archive begins
    };
    const Case cases[] = {
        {"one", true, 1e9, false},   // one batch for the run
        {"each", true, 0, true},     // each archive commits at its end
        {"files", false, 0, true},   // every file commits by itself
    };
    std::vector<std::string> lines[3];
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.dbf);
        zqb_set_batches(c.batches);
        set_zol_batch_seconds(c.seconds);
        long long runners = -2, fed = -2;
        Seen seen = run(files, 0, c.dbf, [&](const std::string& s) {
            if (s != last_start) return;
            runners = committed(main_db(c.dbf), "select count(*) from ZQSEI2");
            fed = committed(pred_db(c.dbf), "select count(*) from ZQSEIY");
        });
        zqb_set_batches(true);
        ASSERT_EQ(seen.result, static_cast<int>(files.size()));
        for (const std::string& l : seen.lines) EXPECT_EQ(l.find("失敗"), std::string::npos) << win::cp932_to_utf8(l);
        if (c.seen_before_the_end) {
            EXPECT_GT(runners, 0);
            EXPECT_GT(fed, 0);
        } else {
            EXPECT_EQ(runners, 0);
            EXPECT_EQ(fed, 0);
        }
        EXPECT_GT(committed(main_db(c.dbf), "select count(*) from ZQSEI2"), 0);
        EXPECT_GT(committed(pred_db(c.dbf), "select count(*) from ZQSEIY"), 0);
        // The running times aside, the same lines (the database folder
        // named alike).
        const std::string dbf = win::from_fs_path(root_ / c.dbf);
        for (std::string l : seen.lines) {
            if (l.rfind("所要時間", 0) == 0) continue;
            for (size_t at; (at = l.find(dbf)) != std::string::npos;) l.replace(at, dbf.size(), "{dbf}");
            lines[i].push_back(l);
        }
    }
    EXPECT_EQ(lines[0], lines[2]);
    EXPECT_EQ(lines[1], lines[2]);
    EXPECT_GT(expect_same(main_db("one"), main_db("files")), 1000u);
    expect_same(main_db("each"), main_db("files"));
    EXPECT_GT(expect_same(pred_db("one"), pred_db("files")), 100u);
    expect_same(pred_db("each"), pred_db("files"));

    // The sample tool's registration of the same archives into the same new
    // databases, with the same feeders after the files they follow.
    ASSERT_EQ(make_new_databases(win::from_fs_path(main_db("sample")), win::from_fs_path(pred_db("sample")), {}), 0);
    ASSERT_EQ(ZQB_start(win::from_fs_path(main_db("sample")).c_str()), 1);
    ASSERT_EQ(ZQB_OpenHSDB(win::from_fs_path(pred_db("sample")).c_str()), 1);
    ZQB_SetUpdateAnswer(nullptr);
    tfworld::set_after_file([](int kind, const char* path) {
        if (kind == 9) return ZQB_RegisterUmaToYosou(path);
        if (kind == 8) return ZQB_RegisterSei2ToYosou(path, get_race2code_ph);
        return 0;
    });
    const std::string answer = tfworld::register_archives(root_ / "lzh", root_ / "work");
    tfworld::set_after_file(nullptr);
    ZQB_end();
    ZQB_CloseHSDB();
    ASSERT_EQ(answer, "");
    expect_same(main_db("one"), main_db("sample"));
    expect_same(pred_db("one"), pred_db("sample"));
}

// --- failures, the stop ------------------------------------------------------------

// A file that fails in the middle of a batch goes back alone: the archive
// before it and the files of its own archive before it are committed, the
// archive after it waits, the run says which file failed.
TEST_F(FetchBatch, AFileFailingInTheMiddleOfABatchLeavesNothingAndTheFilesBeforeItStay) {
    set_zol_batch_seconds(1e9);
    std::string bad = results2("2019002", 4);
    bad[599] = 'X';
    pack("a.lzh", {{"zol_kis.zq3", jockey("J0001")}});
    pack("b.lzh", {{"zol_uma.zq3", horse("2019001", 2)}, {"zol_sei2.zq3", results2("2019001", 3) + bad}});
    pack("c.lzh", {{"zol_kis.zq3", jockey("J0003")}});
    long long jockeys_then = -2;
    Seen seen = run({"a.lzh", "b.lzh", "c.lzh"}, 0, "dbf", [&](const std::string& s) {
        if (s == "    b.lzh内のzol_sei2.zq3ファイルの登録を開始します。")
            jockeys_then = committed(main_db(), "select count(*) from ZQJOCKEY");
    });
    EXPECT_EQ(jockeys_then, 0) << "a.lzh is in the batch when b.lzh's file fails";
    EXPECT_EQ(seen.result, 1);
    expect_lines(seen, {"ファイル a.lzh の登録が終了しました。", "ファイル b.lzh の登録を開始します。",
                        "    b.lzh内のzol_uma.zq3ファイルの登録を開始します。",
                        "    b.lzh内のzol_sei2.zq3ファイルの登録を開始します。",
                        lzh() + "b.lzh内のﾌｧｲﾙzol_sei2.zq3の登録に失敗しました[code=1007]",
                        "ファイル b.lzh の登録に失敗しました。", "登録は終了しました。"});
    EXPECT_EQ(states_, (std::vector<unsigned>{arc_registered, arc_registering, arc_waiting}));
    // a.lzh, and b.lzh's horse (its master row, its two past runs and what
    // they fed); nothing of the results file, nothing of c.lzh.
    EXPECT_EQ(committed(main_db(), "select count(*) from ZQJOCKEY where BKISYCD = 'J0001'"), 1);
    EXPECT_EQ(committed(main_db(), "select count(*) from ZQJOCKEY where BKISYCD = 'J0003'"), 0);
    EXPECT_EQ(committed(main_db(), "select count(*) from ZQHORSE where UMACD = '2019001'"), 1);
    EXPECT_EQ(committed(main_db(), "select count(*) from ZQSEI2"), 2);
    EXPECT_EQ(committed(main_db(), "select count(*) from ZQSEI2 where RACECD = '052024010711'"), 0);
    EXPECT_EQ(committed(pred_db(), "select count(*) from ZQSEIY"), 2);
    EXPECT_EQ(committed(pred_db(), "select count(*) from ZQSEIY where RACECD = '052024010711'"), 0);
}

// The stop command ends the run after the archive in hand, which is
// committed with the batch's archives before it; the rest wait.
TEST_F(FetchBatch, TheStopInTheMiddleOfARunCommitsTheArchiveInHand) {
    set_zol_batch_seconds(1e9);
    pack("a.lzh", {{"zol_kis.zq3", jockey("J0001")}});
    pack("b.lzh", {{"zol_kis.zq3", jockey("J0002")}});
    pack("c.lzh", {{"zol_kis.zq3", jockey("J0003")}});
    long long jockeys_then = -2;
    Seen seen = run({"a.lzh", "b.lzh", "c.lzh"}, 1, "dbf", [&](const std::string& s) {
        if (s != "    b.lzh内のzol_kis.zq3ファイルの登録を開始します。") return;
        jockeys_then = committed(main_db(), "select count(*) from ZQJOCKEY");
        request_stop();
    });
    EXPECT_EQ(jockeys_then, 0) << "a.lzh is in the batch when the stop comes";
    EXPECT_EQ(seen.result, 2);
    expect_lines(seen, {"中断が指示されました。", "現在処理中のファイルが終了次第、中断します。",
                        "ファイル b.lzh の登録が終了しました。", "登録ﾌｧｲﾙを移動しています。", "登録は終了しました。"});
    for (const std::string& l : seen.lines) EXPECT_EQ(l.find("c.lzh"), std::string::npos) << win::cp932_to_utf8(l);
    EXPECT_EQ(committed(main_db(), "select count(*) from ZQJOCKEY where BKISYCD in ('J0001', 'J0002')"), 2);
    EXPECT_EQ(committed(main_db(), "select count(*) from ZQJOCKEY where BKISYCD = 'J0003'"), 0);
    // a and b moved and left the list; c waits.
    EXPECT_EQ(states_, (std::vector<unsigned>{arc_waiting}));
    EXPECT_EQ(paths_, (std::vector<std::string>{lzh() + "c.lzh"}));
    EXPECT_TRUE(fs::exists(root_ / "lzhback" / "a.lzh"));
    EXPECT_TRUE(fs::exists(root_ / "lzhback" / "b.lzh"));
    EXPECT_EQ(win::get_profile_string("FILES", "LAST", ""), lzh() + "b.lzh");
}

// A batch whose commit fails (here a horse row held until the commit that a
// trigger of the database refuses) loses its archives' files: they go back
// to waiting, are not moved, and the run says so for each.
TEST_F(FetchBatch, ABatchWhoseCommitFailsLeavesItsArchivesWaiting) {
    set_zol_batch_seconds(1e9);
    ASSERT_EQ(make_new_databases(win::from_fs_path(main_db()), win::from_fs_path(pred_db()), {}), 0);
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(main_db().c_str(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h,
                               "create trigger refuse before insert on ZQHORSE when new.UMACD = '2019999' "
                               "begin select raise(abort, 'refused'); end",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(h);
    }
    pack("a.lzh", {{"zol_kis.zq3", jockey("J0001")}});
    pack("b.lzh", {{"zol_uma.zq3", horse("2019999", 1)}});
    Seen seen = run({"a.lzh", "b.lzh"}, 1);
    EXPECT_EQ(seen.result, 0);
    const char* lost = "データベースへの書き込みを確定できなかったため、ファイル %s の登録を取り消しました。[code=1011]";
    char a[512], b[512];
    std::snprintf(a, sizeof a, lost, "a.lzh");
    std::snprintf(b, sizeof b, lost, "b.lzh");
    expect_lines(seen, {"ファイル a.lzh の登録が終了しました。", "ファイル b.lzh の登録が終了しました。", a, b,
                        "登録は終了しました。"});
    for (const std::string& l : seen.lines) EXPECT_NE(l, "登録ﾌｧｲﾙを移動しています。");
    EXPECT_EQ(states_, (std::vector<unsigned>{arc_waiting, arc_waiting}));
    EXPECT_TRUE(fs::exists(root_ / "lzh" / "a.lzh"));
    EXPECT_TRUE(fs::exists(root_ / "lzh" / "b.lzh"));
    EXPECT_FALSE(fs::exists(root_ / "lzhback"));
    EXPECT_EQ(committed(main_db(), "select count(*) from ZQJOCKEY"), 0);
    EXPECT_EQ(committed(main_db(), "select count(*) from ZQSEI2"), 0);
    EXPECT_EQ(committed(pred_db(), "select count(*) from ZQSEIY"), 0);
}

}  // namespace
