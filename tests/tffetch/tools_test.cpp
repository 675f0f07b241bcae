// Backup, restore and arrange, offscreen, on databases of the test's own:
// pruning the old backups, a No, rows still in the write-ahead log, a peer
// holding a database, a foreign archive, arranging the years before 2000
// and a deletion forced to fail by a trigger.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "file_bytes.h"
#include "lha/archive.h"
#include "maint_fixture.h"
#include "win/clock.h"
#include "win/text.h"

namespace {

using namespace fetchtest;

// Races of 1999 and 2000 in the result-race group's tables.
void seed_results(const std::string& main_db) {
    Raw w(main_db);
    w.exec("insert into ZQSEI1 (RACECD,NEGAHI) values ('051999122601',19991226)");
    w.exec("insert into ZQSEI1 (RACECD,NEGAHI) values ('052000010501',20000105)");
    w.exec("insert into ZQSEI1KEIKA (RACECD) values ('051999122601')");
    w.exec("insert into ZQSEI1KEIKA (RACECD) values ('052000010501')");
    w.exec("insert into ZQCALENDER (RDATE,KCNT) values (19991226,1)");
    w.exec("insert into ZQCALENDER (RDATE,KCNT) values (20000105,1)");
    w.exec("delete from ZQYEAR");
    w.exec("insert into ZQYEAR (MINYEARSEI,MAXYEARSEI,MINYEARDEN,MAXYEARDEN) values (1999,2000,1999,2000)");
}

class FetchTools : public MaintTest {
protected:
    std::string db_folder() {
        std::string f;
        doc().GetDbFolder(f);
        return f;
    }
    std::vector<std::string> backup_names() {
        std::vector<std::string> all, names;
        tffetch::list_backups(db_folder(), all);
        for (auto& p : all) names.push_back(win::to_fs_path(p).filename().string());
        return names;
    }
    // Deletes the result races before the year through the dialog.
    void arrange(int year) {
        when_open<tffetch::CArrangeDialog>([year](tffetch::CArrangeDialog& d) {
            ui::ComboBox* c = d.combo(1093);
            c->set_cur_sel(c->find_exact(std::to_string(year)));
            d.button(1038)->click();
            d.button(ui::id::cancel)->click();
        });
        program->frame()->run_command(tffetch::ID_ARRANGE);
    }
    Lines box_texts() {
        Lines out;
        for (auto& b : folder->boxes) out.push_back(b.text);
        return out;
    }
};

TEST_F(FetchTools, TheDatabaseFolderIsNeverCutAtASecondByte) {
    start("tools-folder-cut");
    const std::string dbf = win::from_fs_path(db_dir());
    // Main databases whose names hold 5C as the second byte of a character
    // (表 95 5C, ソ 83 5C), or none at all.
    for (const std::string name : {"表.mdb", "ソ表", "zq3db.mdb"}) {
        SCOPED_TRACE(win::cp932_to_utf8(name));
        doc().m_dbPath = dbf + "/" + name;
        EXPECT_EQ(db_folder(), dbf + "/") << "cut at the folder's own separator";
    }
    // A folder whose own name ends in such a character is kept whole.
    doc().m_dbPath = dbf + "/表/zq3db.mdb";
    EXPECT_EQ(db_folder(), dbf + "/表/");
    doc().m_dbPath = "C:\\表\\zq3db.mdb";
    EXPECT_EQ(db_folder(), "C:\\表\\");
}

TEST_F(FetchTools, SevenBackupsThenOneKeepsTheFiveNewestAndTheNew) {
    start("tools-seven");
    for (int i = 1; i <= 7; ++i)
        std::ofstream(db_dir() / ("zqbk_2008010" + std::to_string(i) + "090000.lzh")) << "old";
    std::ofstream(db_dir() / "zqbk_other.lzh") << "not a backup name";

    // A backup that fails removes none of the old ones.
    std::ofstream(db_dir() / "junk.mdb") << "not a database";
    program->frame()->run_command(tffetch::ID_BACKUP);
    EXPECT_EQ(backup_names().size(), 7u);
    EXPECT_EQ(lines().back(), "バックアップファイルの作成に失敗しました。");
    fs::remove(db_dir() / "junk.mdb");

    win::FixedClock clock(2026, 3, 4, 9, 5, 7);
    folder->boxes.clear();
    program->frame()->run_command(tffetch::ID_BACKUP);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "現在のDBをzqbk_20260304090507.lzhにバックアップします。\nよろしいですか？");
    EXPECT_EQ(backup_names(), (Lines{"zqbk_20080103090000.lzh", "zqbk_20080104090000.lzh", "zqbk_20080105090000.lzh",
                                     "zqbk_20080106090000.lzh", "zqbk_20080107090000.lzh", "zqbk_20260304090507.lzh"}));
    EXPECT_TRUE(fs::exists(db_dir() / "zqbk_other.lzh"));
    // The folder names the backups with its own separator, given with or
    // without one at its end: no backslash after a "/" folder.
    std::string bare = db_folder();
    ASSERT_EQ(bare.back(), '/');
    bare.pop_back();
    for (const std::string& folder : {db_folder(), bare}) {
        std::vector<std::string> all;
        ASSERT_EQ(tffetch::list_backups(folder, all), 6);
        for (const std::string& p : all) EXPECT_EQ(p.find('\\'), std::string::npos) << p;
    }
    Lines l = lines();
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], "ファイルzqbk_20260304090507.lzhにDBをバックアップします。");
    EXPECT_EQ(l.back(), "バックアップファイルが作成されました。");
    // The archive holds every database of the folder and nothing else.
    lha::Result r = lha::list(win::from_fs_path(db_dir() / "zqbk_20260304090507.lzh"));
    ASSERT_TRUE(r);
    Lines members;
    for (auto& m : r.members) members.push_back(m.name);
    Lines want{win::to_fs_path(main_db).filename().string(), win::to_fs_path(pred_db).filename().string(),
               win::to_fs_path(user_db).filename().string()};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(members, want);
    EXPECT_EQ(doc().m_busy, 0);
}

// Every backup holds the main database, which a restore needs: a folder
// without it makes none.
TEST_F(FetchTools, AFolderWithoutTheMainDatabaseIsNotBackedUp) {
    start("tools-no-main");
    fs::remove(win::to_fs_path(main_db));
    Lines before = folder_entries();
    program->frame()->run_command(tffetch::ID_BACKUP);
    Lines l = lines();
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], db_folder() + "zq3db.mdbがないため、バックアップできません。");
    EXPECT_EQ(l.back(), "バックアップファイルの作成に失敗しました。");
    EXPECT_EQ(folder_entries(), before);
}

TEST_F(FetchTools, NoLeavesEverythingAsItWas) {
    start("tools-no");
    for (int i = 1; i <= 7; ++i)
        std::ofstream(db_dir() / ("zqbk_2008010" + std::to_string(i) + "090000.lzh")) << "old";
    Lines before = folder_entries();
    win::set_message_box_hook([](void*, std::string_view, std::string_view, unsigned) { return win::id_no; });
    program->frame()->run_command(tffetch::ID_BACKUP);
    EXPECT_EQ(folder_entries(), before);
    EXPECT_TRUE(lines().empty());
}

TEST_F(FetchTools, RowsStillInTheLogReachTheBackupAndComeBackOnRestore) {
    start("tools-log");
    auto writer = std::make_unique<Raw>(main_db);
    writer->exec("insert into ZQCALENDER (RDATE,KCNT) values (20080105,2)");
    // The row is committed into the log only: the database file alone lacks it.
    fs::copy_file(win::to_fs_path(main_db), folder->root / "file-alone.mdb");
    {
        Raw alone(folder->root / "file-alone.mdb");
        EXPECT_EQ(alone.count("select count(*) from ZQCALENDER where RDATE=20080105"), 0);
    }
    program->frame()->run_command(tffetch::ID_BACKUP);
    ASSERT_EQ(lines().back(), "バックアップファイルが作成されました。");
    writer.reset();

    {
        Raw later(main_db);
        later.exec("delete from ZQCALENDER");
        later.exec("insert into ZQCALENDER (RDATE,KCNT) values (20090101,1)");
    }
    Lines before = folder_entries();
    ASSERT_EQ(backup_names().size(), 1u);
    const std::string archive = win::from_fs_path(db_dir() / backup_names()[0]);
    restore(0);
    Lines l = lines();
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l.back(), "リストアが成功しました。");
    // The archive as the folder names it: no backslash after a "/" folder.
    EXPECT_EQ(l[l.size() - 2], archive + "ファイルからリストアします。");
    // Only the databases and the backup: no work folder, no old file aside,
    // no log of the replaced file.
    EXPECT_EQ(folder_entries(), before);
    Raw restored(main_db);
    EXPECT_EQ(restored.count("select count(*) from ZQCALENDER where RDATE=20080105"), 1);
    EXPECT_EQ(restored.count("select count(*) from ZQCALENDER where RDATE=20090101"), 0);
    EXPECT_EQ(restored.count("pragma quick_check"), 0);  // "ok" reads as 0
}

TEST_F(FetchTools, RestoreIsRefusedBesideAPeer) {
    start("tools-peer");
    program->frame()->run_command(tffetch::ID_BACKUP);
    ASSERT_EQ(lines().back(), "バックアップファイルが作成されました。");
    {
        Raw w(main_db);
        w.exec("insert into ZQCALENDER (RDATE,KCNT) values (20110101,1)");
    }
    ino_t m = inode(main_db);
    Lines before = folder_entries();
    struct Case {
        const char* what;
        std::string program, command;
        const char* line;
        Lines boxes;  // a database in use names it in the user's words
    };
    const std::string user_file = win::from_fs_path(win::to_fs_path(user_db));
    for (const Case& c : {Case{"connection", "tffetch_db_peer", "open " + user_db,
                               "データベースが使用中のためリストアできません。",
                               {user_file + " は他のプログラムが使用中のため、書き込めません。\n"
                                            "他のプログラムの処理が終わってから、もう一度実行してください。"}},
                          Case{"race-day program", "tflogic_peer", "window 5",
                               "他のターフォラアプリケーションが起動中のためリストアできません。", {}}}) {
        SCOPED_TRACE(c.what);
        auto p = peer(c.program.c_str());
        p.write_line(c.command);
        ASSERT_EQ(p.read_line(), "= 1");
        folder->boxes.clear();
        restore(0);
        Lines l = lines();
        ASSERT_GE(l.size(), 2u);
        EXPECT_EQ(l[l.size() - 2], c.line);
        EXPECT_EQ(l.back(), "リストアに失敗しました。");
        EXPECT_EQ(box_texts(), c.boxes);
        for (const auto& b : folder->boxes) {
            EXPECT_EQ(b.caption, "tffetch");
            EXPECT_EQ(b.flags & win::mb_iconmask, win::mb_iconwarning);
        }
        // Nothing was replaced, not even the database nobody held (the
        // peer's connection keeps its own log files beside its database),
        // and each is in write-ahead mode as it was.
        EXPECT_EQ(inode(main_db), m);
        for (const std::string& db : {main_db, pred_db, user_db}) EXPECT_TRUE(in_wal_mode(db)) << db;
        Lines now;
        for (auto& e : folder_entries())
            if (e.find(".mdb-") == std::string::npos) now.push_back(e);
        EXPECT_EQ(now, before);
        EXPECT_EQ(doc().m_busy, 0);
    }
    Raw r(main_db);
    EXPECT_EQ(r.count("select count(*) from ZQCALENDER where RDATE=20110101"), 1);
}

// A main database that is no database any more (overwritten by other
// bytes, or cut to nothing) is what a restore is for: it is replaced. Only
// while another program still has the file open is the restore refused as
// "in use", and it goes through once that program let it go.
TEST_F(FetchTools, RestoreReplacesADamagedOrEmptyDatabaseUnlessAnotherProgramHoldsIt) {
    start("tools-damaged");
    {
        Raw w(main_db);
        w.exec("insert into ZQCALENDER (RDATE,KCNT) values (20080105,2)");
    }
    program->frame()->run_command(tffetch::ID_BACKUP);
    ASSERT_EQ(lines().back(), "バックアップファイルが作成されました。");
    // Bytes of no database: a page of a counter's pattern.
    std::string garbage(8192, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 131 + 7) % 251);
    auto spoil = [&](const std::string& bytes) {
        std::ofstream out(win::to_fs_path(main_db), std::ios::binary | std::ios::trunc);
        out << bytes;
    };
    auto restored = [&] {
        Raw r(main_db);
        return r.count("select count(*) from ZQCALENDER where RDATE=20080105") == 1 &&
               r.count("pragma quick_check") == 0;  // "ok" reads as 0
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    for (const Case& c : {Case{"garbage", garbage}, Case{"zero-length", ""}}) {
        SCOPED_TRACE(c.what);
        spoil(c.bytes);
        restore(0);
        Lines l = lines();
        ASSERT_GE(l.size(), 2u);
        EXPECT_EQ(l[l.size() - 2], win::from_fs_path(db_dir() / backup_names()[0]) + "ファイルからリストアします。");
        EXPECT_EQ(l.back(), "リストアが成功しました。");
        EXPECT_TRUE(restored());
    }

    // Another program opened the database, which was then overwritten: it
    // still holds the file, so nothing is replaced.
    auto p = peer("tffetch_db_peer");
    p.write_line("open " + main_db);
    ASSERT_EQ(p.read_line(), "= 1");
    spoil(garbage);
    ino_t m = inode(main_db);
    restore(0);
    Lines l = lines();
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], "データベースが使用中のためリストアできません。");
    EXPECT_EQ(l.back(), "リストアに失敗しました。");
    EXPECT_EQ(inode(main_db), m);
    EXPECT_EQ(testsupport::read_file(win::to_fs_path(main_db)), garbage);
    // Once it let go, the restore goes through.
    p.write_line("close");
    ASSERT_EQ(p.read_line(), "= 1");
    restore(0);
    EXPECT_EQ(lines().back(), "リストアが成功しました。");
    EXPECT_TRUE(restored());
    EXPECT_EQ(doc().m_busy, 0);
}

TEST_F(FetchTools, ForeignArchivesAreRefused) {
    start("tools-foreign");
    ino_t m = inode(main_db);
    struct Case {
        const char* name;
        std::vector<lha::Entry> entries;
    };
    const std::string main_name = win::to_fs_path(main_db).filename().string();
    const std::vector<Case> cases = {
        {"zqbk_20080101000000.lzh", {{"readme.txt", "hello"}}},
        {"zqbk_20080102000000.lzh", {{main_name, "not a database at all"}}},
        {"zqbk_20080103000000.lzh", {{"..\\" + main_name, "climbs"}}},
        {"zqbk_20080104000000.lzh", {{"sub\\" + main_name, "in a folder"}}},
        // Our backups hold each database once: the same one twice was taken
        // for two, and refused as in use by another program, leaving the
        // database out of write-ahead mode.
        {"zqbk_20080106000000.lzh",
         {{main_name, testsupport::read_file(win::to_fs_path(main_db))},
          {main_name, testsupport::read_file(win::to_fs_path(main_db))}}},
    };
    for (const Case& c : cases) ASSERT_TRUE(lha::pack_entries(win::from_fs_path(db_dir() / c.name), c.entries));
    // A database that is not ours (no table of the suite) is foreign too.
    fs::path other = folder->root / "other";
    fs::create_directories(other);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((other / main_name).c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "create table notes (x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ASSERT_TRUE(lha::pack(win::from_fs_path(db_dir() / "zqbk_20080105000000.lzh"), win::from_fs_path(other), "*.mdb"));
    Lines before = folder_entries();
    ASSERT_TRUE(in_wal_mode(main_db));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        folder->boxes.clear();
        restore(i);
        Lines l = lines();
        ASSERT_GE(l.size(), 2u);
        EXPECT_EQ(l[l.size() - 2], "バックアップファイルではないためリストアできません。");
        EXPECT_EQ(l.back(), "リストアに失敗しました。");
        EXPECT_EQ(box_texts(), Lines{});
        EXPECT_EQ(inode(main_db), m);
        EXPECT_TRUE(in_wal_mode(main_db));
        EXPECT_EQ(folder_entries(), before);
    }
}

TEST_F(FetchTools, RestoreWithoutBackupsOpensNoDialog) {
    start("tools-none");
    program->frame()->run_command(tffetch::ID_RESTORE);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "ﾘｽﾄｱ可能なﾌｧｲﾙはありませんでした");
    EXPECT_EQ(folder->boxes[0].caption, "ﾘｽﾄｱ");
}

// A main database that cannot be opened (a folder stands at its name):
// arrange says so last and leaves the document free. (Its dialog, modal,
// would hold the command until closed: the command returns without it.)
TEST_F(FetchTools, ArrangeOnADatabaseThatCannotBeOpenedOpensNoDialog) {
    start("arrange-unopened");
    fs::remove(win::to_fs_path(main_db));
    fs::create_directories(win::to_fs_path(main_db));
    program->frame()->run_command(tffetch::ID_ARRANGE);
    ASSERT_FALSE(folder->boxes.empty());
    EXPECT_EQ(folder->boxes.back().text, "ＤＢのオープンに失敗しました");
    EXPECT_EQ(doc().m_busy, 0);
}


TEST_F(FetchTools, ResultRacesBefore2000GoWithTheirDaysAndTheYear) {
    start("arrange-2000");
    seed_results(main_db);
    arrange(1993);
    EXPECT_EQ(box_texts(), (Lines{"削除対象のレコードはありませんでした。"}));

    folder->boxes.clear();
    arrange(2000);
    EXPECT_EQ(box_texts(), (Lines{"1件のレコードが削除されます。よろしいですか？", "削除しました。"}));
    Raw r(main_db);
    EXPECT_EQ(r.count("select count(*) from ZQSEI1"), 1);
    EXPECT_EQ(r.count("select count(*) from ZQSEI1 where NEGAHI=20000105"), 1);
    EXPECT_EQ(r.count("select count(*) from ZQSEI1KEIKA"), 1);
    EXPECT_EQ(r.count("select count(*) from ZQCALENDER where RDATE<20000101"), 0);
    EXPECT_EQ(r.count("select count(*) from ZQCALENDER"), 1);
    EXPECT_EQ(r.count("select MINYEARSEI from ZQYEAR"), 2000);
    EXPECT_EQ(r.count("select MINYEARDEN from ZQYEAR"), 1999);
    EXPECT_EQ(doc().m_busy, 0);
}

TEST_F(FetchTools, AFailedDeletionRollsTheWholeGroupBack) {
    start("arrange-trigger");
    seed_results(main_db);
    {
        Raw w(main_db);
        w.exec("create trigger keep_days before delete on ZQCALENDER begin select raise(abort, 'kept'); end");
    }
    arrange(2000);
    EXPECT_EQ(box_texts(), (Lines{"1件のレコードが削除されます。よろしいですか？", tffetch::text_arrange_failed}));
    Raw r(main_db);
    // The deletions before the failing one are undone too.
    EXPECT_EQ(r.count("select count(*) from ZQSEI1"), 2);
    EXPECT_EQ(r.count("select count(*) from ZQSEI1KEIKA"), 2);
    EXPECT_EQ(r.count("select count(*) from ZQCALENDER"), 2);
    EXPECT_EQ(r.count("select MINYEARSEI from ZQYEAR"), 1999);
}

TEST_F(FetchTools, WritingCommandsAreRefusedUnderAResultTotal) {
    start("arrange-total");
    seed_results(main_db);
    auto totals = peer("tflogic_peer");
    totals.write_line("init_db 0 " + folder->data());
    ASSERT_EQ(totals.read_line(), "= 0");
    totals.write_line("begin_total");
    ASSERT_EQ(totals.read_line(), "= 1");
    program->frame()->run_command(tffetch::ID_ARRANGE);
    program->frame()->run_command(tffetch::ID_REPAIR_RESULTS2);
    EXPECT_EQ(box_texts(), (Lines{tffetch::text_result_total, tffetch::text_result_total}));
    Raw r(main_db);
    EXPECT_EQ(r.count("select count(*) from ZQSEI1"), 2);
    EXPECT_EQ(doc().m_busy, 0);
}


// --- the window answers while a tool's long step runs ------------------------------

// Holds the step of that name on its thread until released: the test sees
// the window at work meanwhile. A step that ran on the window's thread is
// not held (nothing could release it) and the case fails on that.
class HeldStep {
public:
    explicit HeldStep(std::string step) : step_(std::move(step)) {
        tffetch::set_tool_step_hook([this](const char* s) {
            if (step_ != s || entered) return;
            on_worker = !ui::is_ui_thread();
            entered = true;
            if (!on_worker) return;
            // Two minutes at most: a loop that never turns fails the case
            // instead of hanging it.
            const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!released && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~HeldStep() { tffetch::set_tool_step_hook(nullptr); }
    HeldStep(const HeldStep&) = delete;
    HeldStep& operator=(const HeldStep&) = delete;
    std::atomic<bool> entered{false}, on_worker{false}, released{false};

private:
    std::string step_;
};

// A window of the program's thread whose timer watches a held step: at its
// first tick during the step it gives the program input (give), and once the
// input has been taken (taken) and the timer has fired three times during the
// step it lets the step go on.
class StepWatch : public ui::Window {
public:
    StepWatch(HeldStep& held, std::function<void()> give, std::function<bool()> taken)
        : held_(held), give_(std::move(give)), taken_(std::move(taken)) {
        create(nullptr, ui::ws::popup, {0, 0, 0, 0});
        set_timer(1, 10);
    }
    ~StepWatch() override { destroy(); }
    int ticks_held = 0;
    bool input_taken = false;

protected:
    void on_timer(std::uintptr_t) override {
        if (!held_.entered || held_.released || !held_.on_worker) return;
        if (++ticks_held == 1) give_();
        input_taken = input_taken || taken_();
        if (input_taken && ticks_held >= 3) held_.released = true;
    }

private:
    HeldStep& held_;
    std::function<void()> give_;
    std::function<bool()> taken_;
};

// Each tool's long step runs on a worker: while it is held there, a timer
// of the window fires and a key reaches the window (Ctrl+Tab turns the
// page; in the arrange dialog, Down moves another group's year) and a close
// request is taken and refused (the document is busy; the dialog stays
// while its group runs). Then the command ends as it always does.
TEST_F(FetchTools, TheWindowAnswersWhileEachToolsLongStepRuns) {
    struct Case {
        const char* step;
        // The command, run as the user runs it; dialog is set while the
        // command's dialog (arrange's) runs its group.
        std::function<void(ui::Dialog*& dialog)> run;
        // What shows that the command ended as usual.
        std::function<void()> check;
    };
    auto last_line_is = [this](const char* line) {
        return [this, line] {
            Lines l = lines();
            ASSERT_FALSE(l.empty());
            EXPECT_EQ(l.back(), line);
        };
    };
    auto arrange_2000 = [this](ui::Dialog*& dialog) {
        seed_results(main_db);
        when_open<tffetch::CArrangeDialog>([&dialog](tffetch::CArrangeDialog& d) {
            dialog = &d;
            ui::ComboBox* c = d.combo(1093);
            c->set_cur_sel(c->find_exact("2000"));
            d.button(1038)->click();
            dialog = nullptr;
            // The close request made while the group ran was refused: the
            // dialog is open, its buttons back.
            EXPECT_TRUE(d.visible());
            EXPECT_TRUE(d.button(1038)->enabled());
            d.button(ui::id::cancel)->click();
        });
        program->frame()->run_command(tffetch::ID_ARRANGE);
    };
    auto arranged = [this] {
        EXPECT_EQ(box_texts(), (Lines{"1件のレコードが削除されます。よろしいですか？", "削除しました。"}));
        Raw r(main_db);
        EXPECT_EQ(r.count("select count(*) from ZQSEI1"), 1);
    };
    const std::vector<Case> cases = {
        {"backup", [this](ui::Dialog*&) { program->frame()->run_command(tffetch::ID_BACKUP); },
         last_line_is("バックアップファイルが作成されました。")},
        {"restore",
         [this](ui::Dialog*&) {
             program->frame()->run_command(tffetch::ID_BACKUP);
             ASSERT_EQ(lines().back(), "バックアップファイルが作成されました。");
             restore(0);
         },
         last_line_is("リストアが成功しました。")},
        {"arrange-open", arrange_2000, arranged},
        {"arrange-count", arrange_2000, arranged},
        {"arrange-delete", arrange_2000, arranged},
        {"arrange-close", arrange_2000, arranged},
        {"repair", [this](ui::Dialog*&) { program->frame()->run_command(tffetch::ID_REPAIR_RESULTS2); },
         [this] {
             // The repair's lines in their order: one for each month from
             // January 1993 to January 2004, 133 of them, then its end.
             Lines s = steps();
             ASSERT_GE(s.size(), 135u);
             EXPECT_EQ(s.front(), "ZQSEI2テーブルのメンテナンスを実行します。");
             EXPECT_EQ(s[1], "1993年 1月のデータ処理を行います。[全0件]");
             EXPECT_EQ(s[133], "2004年 1月のデータ処理を行います。[全0件]");
             int months = 0, last = 0;
             for (const std::string& line : s) {
                 int y = 0, m = 0;
                 if (std::sscanf(line.c_str(), "%d年%d月", &y, &m) != 2) continue;
                 EXPECT_GT(y * 100 + m, last) << line;
                 last = y * 100 + m;
                 ++months;
             }
             EXPECT_EQ(months, 133);
             EXPECT_EQ(s.back(), "処理が終了しました。");
         }},
        {"purge",
         [this](ui::Dialog*&) {
             program->frame()->run_command(tffetch::ID_COMPACT);
             ASSERT_TRUE(guitest::app().run_until([&] { return doc().m_compacting == 0; }, 120000));
         },
         [this] {
             EXPECT_EQ(steps(), (Lines{"最適化を行います。[1]", "最適化が終了しました。", "最適化を行います。[2]",
                                       "最適化が終了しました。", "最適化を行います。[3]", "最適化が終了しました。"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        program.reset();
        folder.reset();
        start(std::string("answer-") + c.step);
        ui::Dialog* dialog = nullptr;
        HeldStep held(c.step);
        tffetch::CTffetchView& view = program->frame()->view();
        ASSERT_EQ(view.m_curTab, 0);
        StepWatch watch(
            held,
            [&] {
                if (dialog) {
                    // Down in the first group's year box, and the close box.
                    QCoreApplication::postEvent(dialog->combo(1090)->widget(),
                                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
                    dialog->post(ui::msg::close);
                } else {
                    QCoreApplication::postEvent(view.m_filePage.list()->widget(),
                                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier));
                    program->frame()->post(ui::msg::close);
                }
            },
            [&] { return dialog ? dialog->combo(1090)->cur_sel() == 1 : view.m_curTab == 1; });
        c.run(dialog);
        EXPECT_TRUE(held.entered) << "the step never began";
        EXPECT_TRUE(held.on_worker) << "the step ran on the window's thread";
        EXPECT_GE(watch.ticks_held, 3) << "the window's timer while the step ran";
        EXPECT_TRUE(watch.input_taken) << "the key while the step ran";
        // The close was refused while the document was busy.
        EXPECT_TRUE(program->frame()->is_created());
        EXPECT_EQ(doc().m_busy, 0);
        c.check();
    }
}

}  // namespace
