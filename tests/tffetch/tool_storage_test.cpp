// The database tools' failures of the storage, told as docs/database.md
// promises: a box naming the file or folder and what to do, captioned with
// the program's name, the system's own line kept and what SQLite or the
// system said among the message lines. A full disk for real (the database
// folder on a small file system of its own, storage_fault.h) for the
// backup, the restore and compaction through the real dbpack; a read-only
// folder; a database overwritten by other bytes; SQLite's writes refused as
// on a full disk (database_fault.h) for arrange and the repair, whose
// write begins after the database was opened. The boxes are the window
// layer's own, each saved as a picture in artefacts/fetch/. A folder
// read-only for real (a read-only mount) for arrange, the repair and
// compaction, whose SQLite names no reason a user could act on.
#include <gtest/gtest.h>
#include <sqlite3.h>


#include <fstream>
#include <functional>

#include "database_fault.h"
#include "file_bytes.h"
#include "maint_fixture.h"
#include "real_boxes.h"
#include "storage_fault.h"
#include "win/text.h"
#include "zq_odbc.h"

namespace {

using namespace fetchtest;

const std::string full_disk_tail =
    " に書き込めません。\n不要なファイルを削除するなどして空き容量を増やしてから、もう一度実行してください。";
std::string full_disk(const std::string& where) { return "ディスクの空き容量が不足しているため、" + where + full_disk_tail; }

class FetchToolStorage : public MaintTest {
protected:
    std::string db_folder_shown() { return win::from_fs_path(db_dir()); }
    // Nobody has a database open: the last connection to close folds its
    // log into the database and removes it, so one of ours opened and
    // closed leaves no log beside any (an index file alone is one SQLite
    // left and makes anew).
    void no_connection() {
        for (const std::string& db : {main_db, pred_db, user_db}) {
            Raw r(db);
            r.count("select count(*) from sqlite_master");
        }
        for (const std::string& e : folder_entries()) ASSERT_EQ(e.find("-wal"), std::string::npos) << e;
    }
    // The entries but the log and index files SQLite keeps beside a
    // database it opened (a copy that fails may leave them beside its
    // source: they hold nothing then).
    std::vector<std::string> files_but_logs() {
        std::vector<std::string> out;
        for (const std::string& e : folder_entries())
            if (e.find("-wal") == std::string::npos && e.find("-shm") == std::string::npos) out.push_back(e);
        return out;
    }
    // 600 KB that no packing makes smaller, in the main database.
    void pad_main_database() {
        Raw w(main_db);
        w.exec("create table PAD (X)");
        w.exec("insert into PAD values (randomblob(600000))");
    }
    unsigned long long databases_bytes() {
        unsigned long long n = 0;
        for (const auto& e : fs::directory_iterator(db_dir()))
            if (e.path().extension() == ".mdb") n += fs::file_size(e.path());
        return n;
    }
};

// The disk fills while the backup copies the databases, or while it packs
// them (the copies fit, the archive does not); the folder cannot be written.
// Each time the reason and what SQLite or the archiver said are lines
// before the system's own last line, one box names the database folder and
// says what to do, and nothing is left of the new backup: the old one is
// still there.
TEST_F(FetchToolStorage, ABackupThatTheDiskRefusesIsToldInTheUsersWords) {
    start("storage-backup");
    pad_main_database();
    no_connection();
    std::ofstream(db_dir() / "zqbk_20080101090000.lzh") << "an older backup";
    struct Case {
        const char* what;
        unsigned long long free_bytes;  // 0: a read-only folder
        std::string reason_end;         // how the reason's line ends
        std::string box;
    };
    const std::string folder_text = db_folder_shown();
    const std::vector<Case> cases = {
        {"copying", 16384, "を複写できませんでした。", full_disk(folder_text)},
        {"packing", databases_bytes() + 200 * 1024, ".lzhを作成できませんでした。", full_disk(folder_text)},
        {"read-only", 0, "作業フォルダを作成できませんでした。",
         folder_text + " に書き込めません。\nフォルダまたはファイルが読み取り専用か、書き込む権限がありません。"
                       "書き込めるようにしてから、もう一度実行してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<testsupport::SmallDisk> disk;
        std::unique_ptr<testsupport::ReadOnlyFolder> read_only;
        if (c.free_bytes) {
            disk = std::make_unique<testsupport::SmallDisk>(db_dir(), c.free_bytes);
            ASSERT_TRUE(disk->ok()) << disk->why();
        } else {
            read_only = std::make_unique<testsupport::ReadOnlyFolder>(db_dir());
            ASSERT_TRUE(read_only->ok()) << read_only->why();
        }
        const Lines before = files_but_logs();
        const std::size_t said = lines().size();
        {
            RealBoxes boxes(std::string("backup-") + c.what);
            program->frame()->run_command(tffetch::ID_BACKUP);
            ASSERT_EQ(boxes.told().size(), 1u);
            EXPECT_EQ(boxes.told()[0].text, c.box) << win::cp932_to_utf8(boxes.told()[0].text);
            EXPECT_EQ(boxes.told()[0].caption, "tffetch");
            EXPECT_EQ(boxes.told()[0].flags, win::mb_iconerror);
        }
        const Lines all = lines();
        Lines l(all.begin() + static_cast<std::ptrdiff_t>(said), all.end());
        ASSERT_EQ(l.size(), 4u);
        EXPECT_EQ(l[0].rfind("ファイルzqbk_", 0), 0u);
        EXPECT_GE(l[1].size(), c.reason_end.size());
        EXPECT_EQ(l[1].substr(l[1].size() - std::min(l[1].size(), c.reason_end.size())), c.reason_end) << l[1];
        EXPECT_EQ(l[2].rfind("    ", 0), 0u) << l[2];
        EXPECT_EQ(l[3], "バックアップファイルの作成に失敗しました。");
        // No half backup, no work folder; the older backup is kept.
        EXPECT_EQ(files_but_logs(), before);
        EXPECT_EQ(doc().m_busy, 0);
    }
    // With room again the backup is made.
    program->frame()->run_command(tffetch::ID_BACKUP);
    EXPECT_EQ(lines().back(), "バックアップファイルが作成されました。");
}

// A database overwritten by other bytes cannot be copied: the box names it
// as damaged and says to restore it.
TEST_F(FetchToolStorage, ABackupOfADamagedDatabaseNamesIt) {
    start("storage-backup-damaged");
    testsupport::put_file(win::to_fs_path(pred_db), std::string(8192, 'x'));
    RealBoxes boxes("backup-damaged");
    program->frame()->run_command(tffetch::ID_BACKUP);
    ASSERT_EQ(boxes.told().size(), 1u);
    EXPECT_EQ(boxes.told()[0].text, "データベース " + win::from_fs_path(win::to_fs_path(pred_db)) +
                                        " が壊れているため、読み書きできません。\n"
                                        "ﾃﾞｰﾀ登録(tffetch)のﾘｽﾄｱでバックアップから戻してください。")
        << win::cp932_to_utf8(boxes.told()[0].text);
    EXPECT_EQ(boxes.told()[0].flags, win::mb_iconerror);
    EXPECT_EQ(lines().back(), "バックアップファイルの作成に失敗しました。");
}

// The disk fills while a restore unpacks the backup: the folder's line, the
// archiver's words, the system's last line, one box naming the database
// folder; nothing replaced.
TEST_F(FetchToolStorage, ARestoreOnAFullDiskIsToldInTheUsersWordsAndReplacesNothing) {
    start("storage-restore");
    program->frame()->run_command(tffetch::ID_BACKUP);
    ASSERT_EQ(lines().back(), "バックアップファイルが作成されました。");
    no_connection();
    {
        testsupport::SmallDisk disk(db_dir(), 16384);
        ASSERT_TRUE(disk.ok()) << disk.why();
        const ino_t main_inode = inode(main_db);
        const Lines before = folder_entries();
        RealBoxes boxes("restore-full");
        restore(0);
        ASSERT_EQ(boxes.told().size(), 1u);
        EXPECT_EQ(boxes.told()[0].text, full_disk(db_folder_shown())) << win::cp932_to_utf8(boxes.told()[0].text);
        EXPECT_EQ(boxes.told()[0].caption, "tffetch");
        EXPECT_EQ(boxes.told()[0].flags, win::mb_iconerror);
        Lines l = lines();
        ASSERT_GE(l.size(), 3u);
        EXPECT_EQ(l[l.size() - 3], tffetch::text_restore_unwritable);
        EXPECT_EQ(l[l.size() - 2].rfind("    ", 0), 0u);
        EXPECT_EQ(l.back(), "リストアに失敗しました。");
        EXPECT_EQ(inode(main_db), main_inode);
        EXPECT_EQ(folder_entries(), before);
    }
    restore(0);
    EXPECT_EQ(lines().back(), "リストアが成功しました。");
}

// The disk fills while dbpack compacts the main database: it tells the
// caller the cause by its message, and the program says it in a box naming
// the database, after its own line; the chain ends and the database is as
// it was.
TEST_F(FetchToolStorage, ACompactionOnAFullDiskIsToldInTheUsersWords) {
    start("storage-compact");
    no_connection();
    testsupport::SmallDisk disk(db_dir(), 65536);
    ASSERT_TRUE(disk.ok()) << disk.why();
    const ino_t main_inode = inode(main_db);
    {
        RealBoxes boxes("compact-full");
        compact_and_wait();
        ASSERT_EQ(boxes.told().size(), 1u);
        EXPECT_EQ(boxes.told()[0].text, full_disk(win::from_fs_path(win::to_fs_path(main_db))))
            << win::cp932_to_utf8(boxes.told()[0].text);
        EXPECT_EQ(boxes.told()[0].caption, "tffetch");
        EXPECT_EQ(boxes.told()[0].flags, win::mb_iconerror);
    }
    EXPECT_EQ(steps(), (Lines{"最適化を行います。[1]", "最適化に失敗しました。"}));
    EXPECT_EQ(inode(main_db), main_inode);
    Raw r(main_db);
    EXPECT_EQ(r.count("pragma quick_check"), 0);  // "ok" reads as 0
    EXPECT_EQ(doc().m_busy, 0);
}

// Races of 1999 and 2000 in the result-race group's tables.
void seed_results(const std::string& main_db) {
    Raw w(main_db);
    w.exec("insert into ZQSEI1 (RACECD,NEGAHI) values ('051999122601',19991226)");
    w.exec("insert into ZQSEI1 (RACECD,NEGAHI) values ('052000010501',20000105)");
    w.exec("insert into ZQCALENDER (RDATE,KCNT) values (19991226,1)");
    w.exec("insert into ZQCALENDER (RDATE,KCNT) values (20000105,1)");
}

// The disk fills as an arrange's deletion is committed: the group is rolled
// back, and the box says so with the storage's words, naming the database.
// Before, the commit's failure went unseen and the box said "削除しました。".
TEST_F(FetchToolStorage, AnArrangeTheDiskRefusesIsRolledBackAndToldInTheUsersWords) {
    start("storage-arrange");
    seed_results(main_db);
    testsupport::DatabaseFault fault(db_dir(), testsupport::DatabaseFault::disk_full);
    ASSERT_TRUE(fault.ok());
    // The question is answered Yes, and only then does the disk fill.
    std::vector<testsupport::Box> boxes;
    win::MessageBoxHook recorder =
        win::set_message_box_hook([&](void*, std::string_view text, std::string_view caption, unsigned flags) {
            boxes.push_back({std::string(text), std::string(caption), flags});
            if (text.find("件のレコードが削除されます。") != std::string_view::npos) fault.arm();
            return win::default_answer(flags);
        });
    when_open<tffetch::CArrangeDialog>([](tffetch::CArrangeDialog& d) {
        ui::ComboBox* c = d.combo(1093);
        c->set_cur_sel(c->find_exact("2000"));
        d.button(1038)->click();
        d.button(ui::id::cancel)->click();
    });
    program->frame()->run_command(tffetch::ID_ARRANGE);
    fault.arm(false);
    win::set_message_box_hook(recorder);
    EXPECT_GT(fault.refused(), 0);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "1件のレコードが削除されます。よろしいですか？");
    EXPECT_EQ(boxes[1].text, std::string(tffetch::text_arrange_failed) + "\n" +
                                 full_disk(win::from_fs_path(win::to_fs_path(main_db))))
        << win::cp932_to_utf8(boxes[1].text);
    EXPECT_EQ(boxes[1].caption, "tffetch");
    EXPECT_EQ(boxes[1].flags & win::mb_iconmask, win::mb_iconerror);
    // The reason and what SQLite said are message lines too.
    const Lines l = lines();
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], tffetch::text_arrange_failed);
    EXPECT_EQ(l.back().rfind("    ", 0), 0u) << l.back();
    EXPECT_NE(l.back().find("database or disk is full"), std::string::npos) << l.back();
    Raw r(main_db);
    EXPECT_EQ(r.count("select count(*) from ZQSEI1"), 2);
    EXPECT_EQ(r.count("select count(*) from ZQCALENDER"), 2);
    EXPECT_EQ(doc().m_busy, 0);
}

// The disk fills as the repair commits its month: it fails with its line,
// and a box says why, naming the database. Before, the month's commit was
// not looked at: a failure in the last month (the next month's start found
// the others) ended with "処理が終了しました。".
TEST_F(FetchToolStorage, ARepairTheDiskRefusesIsToldInTheUsersWords) {
    start("storage-repair");
    {
        // A runner of January 2004, the repair's last month, whose name is
        // longer than its column.
        Raw w(main_db);
        w.exec("insert into ZQSEI2 (RACECD,UMACD,NEGAHI,KBAMEI) values ('052004010501','H000001',20040105,'" +
               std::string(40, 'A') + "')");
    }
    // The start-up steps of the repair's connection have nothing left to
    // write, and a reader keeps the database's index file (its first
    // opening writes it): only the repair's own commit meets the full disk.
    ASSERT_EQ(ZQB_start(main_db.c_str()), 1);
    ZQB_end();
    Raw reader(main_db);
    EXPECT_EQ(reader.count("select count(*) from ZQSEI2"), 1);
    testsupport::DatabaseFault fault(db_dir(), testsupport::DatabaseFault::disk_full);
    ASSERT_TRUE(fault.ok());
    fault.arm();
    program->frame()->run_command(tffetch::ID_REPAIR_RESULTS2);
    fault.arm(false);
    EXPECT_GT(fault.refused(), 0);
    // The line carries the code of a commit that failed (1011, as a
    // registration's), and what SQLite said follows it.
    Lines s = steps();
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s[s.size() - 2], "処理に失敗しました。(code = 1011)");
    EXPECT_EQ(s.back().rfind("    ", 0), 0u) << s.back();
    EXPECT_NE(s.back().find("database or disk is full"), std::string::npos) << s.back();
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, full_disk(win::from_fs_path(win::to_fs_path(main_db))))
        << win::cp932_to_utf8(folder->boxes[0].text);
    EXPECT_EQ(folder->boxes[0].caption, "tffetch");
    EXPECT_EQ(folder->boxes[0].flags & win::mb_iconmask, win::mb_iconerror);
    EXPECT_EQ(reader.count("select count(*) from ZQSEI2 where length(KBAMEI)=40"), 1) << "rolled back";
    EXPECT_EQ(doc().m_busy, 0);
}

// The database folder read-only for real (a read-only mount, which root
// too must obey), with no index file beside a database: SQLite's failed
// opening of one answers ENOENT, its last try. Arrange, the repair and
// compaction say the main database cannot be written, as docs/database.md
// promises for a read-only folder, in a box with the error icon, and their
// own lines and boxes after it are as before. Before, the box said
// "の読み書きでエラーが発生しました。" and to look at the disk.
TEST_F(FetchToolStorage, ToolsOnAReadOnlyFolderSayItCannotBeWritten) {
    start("storage-read-only");
    seed_results(main_db);
    no_connection();
    for (const std::string& db : {main_db, pred_db, user_db}) fs::remove(win::to_fs_path(db + "-shm"));
    const std::string main_file = win::from_fs_path(win::to_fs_path(main_db));
    const std::string read_only_box = main_file +
                                      " に書き込めません。\nフォルダまたはファイルが読み取り専用か、書き込む権限がありません。"
                                      "書き込めるようにしてから、もう一度実行してください。";
    struct Case {
        const char* what;
        std::function<void()> run;
        Lines lines;       // the tool's lines, without their times
        Lines more_boxes;  // the tool's own boxes after the storage's
    };
    const Case cases[] = {
        {"arrange",
         [&] { program->frame()->run_command(tffetch::ID_ARRANGE); },
         {},
         {"ＤＢのオープンに失敗しました"}},
        {"repair",
         [&] { program->frame()->run_command(tffetch::ID_REPAIR_RESULTS2); },
         {"ZQSEI2テーブルのメンテナンスを実行します。", "db<" + main_db + ">のオープンに失敗しました。(code = 1002)"},
         {}},
        {"compaction", [&] { compact_and_wait(); }, {"最適化を行います。[1]", "最適化に失敗しました。"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ReadOnlyFolder read_only(db_dir());
        ASSERT_TRUE(read_only.ok()) << read_only.why();
        const std::size_t said = steps().size();
        RealBoxes boxes(std::string("read-only-") + c.what);
        c.run();
        const Lines all = steps();
        EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(said), all.end()), c.lines);
        const std::vector<testsupport::Box> told = boxes.told();
        ASSERT_EQ(told.size(), 1 + c.more_boxes.size());
        EXPECT_EQ(told[0].text, read_only_box) << win::cp932_to_utf8(told[0].text);
        EXPECT_EQ(told[0].caption, "tffetch");
        EXPECT_EQ(told[0].flags, win::mb_iconerror);
        for (std::size_t i = 0; i < c.more_boxes.size(); ++i) EXPECT_EQ(told[1 + i].text, c.more_boxes[i]);
        EXPECT_EQ(doc().m_busy, 0);
    }
    Raw r(main_db);
    EXPECT_EQ(r.count("select count(*) from ZQSEI1"), 2);
}

}  // namespace
