// What a restore takes, offscreen through the window on databases of the
// test's own: only a whole backup of ours (its end mark, every member of
// its size and CRC, the main database among them), refused otherwise with
// a box (saved as a picture in artefacts/fetch/) and nothing replaced; a
// good backup of an earlier version without a prediction database; and the
// record of archives a registration run had not settled, which a restore
// empties, so that a backup naming the main database there leaves it in
// place through the next registration.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>

#include "file_bytes.h"
#include "lha/archive.h"
#include "maint_fixture.h"
#include "real_boxes.h"
#include "recwriter.h"
#include "tffetch/doc.h"
#include "win/text.h"
#include "zq_regarc.h"

namespace {

using namespace fetchtest;

// CRC-16 (polynomial 0xA001, reflected), bit by bit, as an LHA header's.
std::uint16_t crc16(const std::string& s) {
    std::uint16_t crc = 0;
    for (unsigned char c : s) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

std::size_t get(const std::string& b, std::size_t at, int width) {
    std::size_t v = 0;
    for (int i = 0; i < width; ++i) v |= std::size_t{static_cast<unsigned char>(b.at(at + i))} << (8 * i);
    return v;
}

// Where each member of a backup starts, read from its level-2 headers by
// hand: the header's size at 0 (two bytes), the packed size at 7 (four).
std::vector<std::size_t> member_starts(const std::string& b) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < b.size() && b[at] != 0; at += get(b, at, 2) + get(b, at + 7, 4)) starts.push_back(at);
    return starts;
}

// The member's header with its original size one byte larger and its own
// CRC (at 27, after the first extended header's size and type) made anew:
// a header that reads well over data that gives a byte fewer.
std::string one_byte_larger(std::string b, std::size_t at) {
    const std::size_t size = get(b, at + 11, 4) + 1;
    for (int i = 0; i < 4; ++i) b[at + 11 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    b[at + 27] = b[at + 28] = 0;
    const std::uint16_t crc = crc16(b.substr(at, get(b, at, 2)));
    b[at + 27] = static_cast<char>(crc & 0xFF);
    b[at + 28] = static_cast<char>(crc >> 8);
    return b;
}

class FetchRestore : public MaintTest {
protected:
    std::vector<std::string> backups() {
        std::string folder;
        doc().GetDbFolder(folder);
        std::vector<std::string> all;
        tffetch::list_backups(folder, all);
        return all;
    }
    // A backup made by the program, as its bytes.
    std::string backup_bytes() {
        program->frame()->run_command(tffetch::ID_BACKUP);
        EXPECT_EQ(lines().back(), "バックアップファイルが作成されました。");
        EXPECT_EQ(backups().size(), 1u);
        const std::string b = testsupport::read_file(win::to_fs_path(backups().at(0)));
        fs::remove(win::to_fs_path(backups().at(0)));
        return b;
    }
    int calendar_days(int day) {
        Raw r(main_db);
        return r.count("select count(*) from ZQCALENDER where RDATE=" + std::to_string(day));
    }
};

// A backup that is not whole, of ours or changed since: refused with a box
// naming it, its lines, and nothing replaced. Before, a backup cut where
// its second member begins restored its first member (the prediction
// database) and said "リストアが成功しました。", the main database left as
// it was.
TEST_F(FetchRestore, AnIncompleteOrDamagedBackupIsRefusedAndNothingIsReplaced) {
    start("restore-incomplete");
    const std::string main_name = win::to_fs_path(main_db).filename().string();
    const std::string whole = backup_bytes();
    const std::vector<std::size_t> starts = member_starts(whole);
    ASSERT_EQ(starts.size(), 3u);  // khsdb3.mdb, zq3db.mdb, the user's
    ASSERT_EQ(whole.back(), '\0') << "our backups end in their end mark";
    // The main database's member (the second by name) with one byte of its
    // data changed, past its header.
    std::string changed = whole;
    changed[starts[1] + get(whole, starts[1], 2) + 100] ^= 0x55;
    // A backup of the prediction and user databases only, whole.
    fs::path parts = folder->root / "parts";
    fs::create_directories(parts);
    fs::copy_file(win::to_fs_path(pred_db), parts / win::to_fs_path(pred_db).filename());
    fs::copy_file(win::to_fs_path(user_db), parts / win::to_fs_path(user_db).filename());
    ASSERT_TRUE(lha::pack(win::from_fs_path(folder->root / "no-main.lzh"), win::from_fs_path(parts), "*.mdb"));
    struct Case {
        const char* what;
        std::string bytes;
        bool archivers_words;  // the archiver says what it found, below the line
    };
    const Case cases[] = {
        {"cut where its second member begins", whole.substr(0, starts[1]), false},
        {"cut where its last member begins", whole.substr(0, starts[2]), false},
        {"without its end mark", whole.substr(0, whole.size() - 1), false},
        {"cut inside a member", whole.substr(0, starts[2] - 1000), true},
        {"a byte of the main database changed", changed, true},
        {"the main database's size one byte larger", one_byte_larger(whole, starts[1]), true},
        {"without the main database", testsupport::read_file(folder->root / "no-main.lzh"), true},
    };
    {
        Raw w(main_db);
        w.exec("insert into ZQCALENDER (RDATE,KCNT) values (20110101,1)");
    }
    const ino_t main_inode = inode(main_db), pred_inode = inode(pred_db);
    const std::string archive = win::from_fs_path(db_dir() / "zqbk_20080105090000.lzh");
    int shot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::put_file(win::to_fs_path(archive), c.bytes);
        const Lines before = folder_entries();
        RealBoxes boxes("restore-incomplete-" + std::to_string(++shot));
        restore(0);
        Lines l = lines();
        ASSERT_GE(l.size(), 3u);
        EXPECT_EQ(l.back(), "リストアに失敗しました。");
        const std::size_t reason = l.size() - (c.archivers_words ? 3 : 2);
        EXPECT_EQ(l[reason], "バックアップファイルが不完全か壊れているためリストアできません。");
        EXPECT_EQ(l[reason - 1], archive + "ファイルからリストアします。");
        if (c.archivers_words) {
            EXPECT_EQ(l[reason + 1].rfind("    ", 0), 0u) << l[reason + 1];
        }
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "バックアップファイル " + archive +
                                          " が不完全か壊れているため、リストアできません。\n"
                                          "データベースはリストア前のままです。"
                                          "ほかのバックアップファイルを選んで、もう一度実行してください。");
        EXPECT_EQ(boxes.seen[0].caption, "tffetch");
        EXPECT_EQ(boxes.seen[0].flags, win::mb_iconerror);
        // Nothing was replaced, no work folder is left.
        EXPECT_EQ(inode(main_db), main_inode);
        EXPECT_EQ(inode(pred_db), pred_inode);
        EXPECT_EQ(folder_entries(), before);
        EXPECT_EQ(calendar_days(20110101), 1);
        EXPECT_EQ(doc().m_busy, 0);
    }
    EXPECT_EQ(main_name, "zq3db.mdb");

    // The whole backup, with zero bytes after its end mark, restores.
    testsupport::put_file(win::to_fs_path(archive), whole + std::string(300, '\0'));
    folder->boxes.clear();
    restore(0);
    EXPECT_EQ(lines().back(), "リストアが成功しました。");
    EXPECT_TRUE(folder->boxes.empty());
    EXPECT_EQ(calendar_days(20110101), 0);
}

// A backup of an earlier version of the suite holds the main database and
// no prediction database (there was none yet): whole, and restored.
TEST_F(FetchRestore, ABackupOfTheMainDatabaseAloneIsWhole) {
    start("restore-main-only", false);
    {
        Raw w(main_db);
        w.exec("insert into ZQCALENDER (RDATE,KCNT) values (20080105,2)");
    }
    fs::path only = folder->root / "only";
    fs::create_directories(only);
    fs::copy_file(win::to_fs_path(main_db), only / "zq3db.mdb");
    ASSERT_TRUE(lha::pack(win::from_fs_path(db_dir() / "zqbk_20080105090000.lzh"), win::from_fs_path(only), "*.mdb"));
    {
        Raw w(main_db);
        w.exec("delete from ZQCALENDER");
    }
    restore(0);
    EXPECT_EQ(lines().back(), "リストアが成功しました。");
    EXPECT_TRUE(folder->boxes.empty());
    EXPECT_EQ(calendar_days(20080105), 1);
}

// The record of archives a registration run committed and had not settled
// is backed up with the main database; a restore empties it, since the
// restored database was not made by the next run.
TEST_F(FetchRestore, TheRecordOfCommittedArchivesIsEmptiedByARestore) {
    start("restore-regarc");
    {
        Raw w(main_db);
        w.exec("CREATE TABLE IF NOT EXISTS ZQREGARC (PATH TEXT NOT NULL PRIMARY KEY, FSIZE INTEGER NOT NULL, "
               "MTIME INTEGER NOT NULL, MOVE INTEGER NOT NULL)");
        w.exec("insert into ZQREGARC (PATH,FSIZE,MTIME,MOVE) values ('/dl/a.lzh',1234,1700000000000000000,1)");
        w.exec("insert into ZQCALENDER (RDATE,KCNT) values (20080105,2)");
    }
    program->frame()->run_command(tffetch::ID_BACKUP);
    ASSERT_EQ(lines().back(), "バックアップファイルが作成されました。");
    ASSERT_EQ(backups().size(), 1u);
    // The backup holds the row.
    const fs::path look = folder->root / "look";
    ASSERT_TRUE(lha::unpack(backups()[0], win::from_fs_path(look), "zq3db.mdb"));
    {
        Raw packed(look / "zq3db.mdb");
        EXPECT_EQ(packed.count("select count(*) from ZQREGARC where PATH='/dl/a.lzh'"), 1);
    }
    {
        Raw later(main_db);
        later.exec("delete from ZQCALENDER");
    }
    restore(0);
    EXPECT_EQ(lines().back(), "リストアが成功しました。");
    Raw restored(main_db);
    EXPECT_EQ(restored.count("select count(*) from ZQREGARC"), 0);
    EXPECT_EQ(restored.count("select count(*) from ZQCALENDER where RDATE=20080105"), 1);
    EXPECT_EQ(restored.count("pragma quick_check"), 0);  // "ok" reads as 0
}

// A backup made elsewhere (or edited) whose record of unsettled archives
// names the main database itself ("..\dbf\zq3db.mdb", from the program
// folder), with the size the restored file has and the time the unpacking
// gives it. Restored, then a registration run: the main database is still
// in place with its data, and nothing was moved to the save folder. Before,
// the run took the row for an archive it had registered and moved the open
// main database into the save folder; the next start had no database.
TEST_F(FetchRestore, ABackupNamingTheMainDatabaseInItsRecordLeavesItInPlaceThroughARegistration) {
    start("restore-crafted");
    {
        Raw w(main_db);
        w.exec("insert into ZQCALENDER (RDATE,KCNT) values (20080105,2)");
    }
    // The crafted backup's databases: copies of ours, the main one with the
    // row, its size in the row, its time the member's.
    const fs::path craft = folder->root / "craft";
    fs::create_directories(craft);
    // Each a copy as our backup makes one, in write-ahead mode.
    for (const std::string& db : {main_db, pred_db, user_db}) {
        const fs::path to = craft / win::to_fs_path(db).filename();
        sqlite3 *s = nullptr, *d = nullptr;
        ASSERT_EQ(sqlite3_open(win::to_fs_path(db).c_str(), &s), SQLITE_OK);
        ASSERT_EQ(sqlite3_open(to.c_str(), &d), SQLITE_OK);
        sqlite3_backup* b = sqlite3_backup_init(d, "main", s, "main");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(sqlite3_backup_step(b, -1), SQLITE_DONE);
        sqlite3_backup_finish(b);
        EXPECT_EQ(sqlite3_exec(d, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(d);
        sqlite3_close(s);
    }
    const std::time_t when = 1199491200;  // 2008-01-05 00:00 UTC
    const fs::path crafted = craft / "zq3db.mdb";
    {
        sqlite3* d = nullptr;
        ASSERT_EQ(sqlite3_open(crafted.c_str(), &d), SQLITE_OK);
        ASSERT_TRUE(zqb_make_regarc_table(d));
        const std::string insert = std::string("insert into ") + zqb_regarc_table +
                                   " (PATH,FSIZE,MTIME,MOVE) values ('..\\dbf\\zq3db.mdb',0," +
                                   std::to_string(static_cast<long long>(when) * 1000000000LL) + ",1)";
        ASSERT_EQ(sqlite3_exec(d, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(d);
    }
    const auto size = static_cast<long long>(fs::file_size(crafted));
    {
        sqlite3* d = nullptr;
        ASSERT_EQ(sqlite3_open(crafted.c_str(), &d), SQLITE_OK);
        const std::string update = std::string("update ") + zqb_regarc_table + " set FSIZE=" + std::to_string(size);
        ASSERT_EQ(sqlite3_exec(d, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(d);
    }
    ASSERT_EQ(static_cast<long long>(fs::file_size(crafted)), size) << "the row names the file's own size";
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, crafted.c_str(), times, 0), 0);
    const std::string archive = win::from_fs_path(db_dir() / "zqbk_20080105090000.lzh");
    ASSERT_TRUE(lha::pack(archive, win::from_fs_path(craft), "*.mdb"));
    {
        Raw w(main_db);
        w.exec("delete from ZQCALENDER");
    }

    restore(0);
    ASSERT_EQ(lines().back(), "リストアが成功しました。");
    EXPECT_EQ(calendar_days(20080105), 1);
    {
        Raw r(main_db);
        EXPECT_EQ(r.count("select count(*) from ZQREGARC"), 0);
    }

    // A registration run of one archive chosen by the user.
    const fs::path a = folder->root / "lzh" / "a.lzh";
    const std::string jockey =
        recwriter::Record("jockey").set("BKISYCD", "J0001").set("KISYU", "Jockey").set("MKDATE", 20240105).str();
    ASSERT_TRUE(lha::pack_entries(win::from_fs_path(a), std::vector<lha::Entry>{{"zol_kis.zq3", jockey, 1704067200}}));
    doc().RestartList(0);
    doc().AddArchive(win::from_fs_path(a), 0);
    doc().AddArchive({}, 0);
    program->frame()->run_command(tffetch::ID_REGISTER);
    ASSERT_EQ(doc().m_busy, 0);
    EXPECT_EQ(lines().back(), "登録は終了しました。");

    ASSERT_TRUE(fs::is_regular_file(win::to_fs_path(main_db)));
    EXPECT_EQ(calendar_days(20080105), 1);
    {
        Raw r(main_db);
        EXPECT_EQ(r.count("select count(*) from ZQJOCKEY where BKISYCD='J0001'"), 1);
        EXPECT_EQ(r.count("pragma quick_check"), 0);  // "ok" reads as 0
    }
    // Nothing went to the save folder, and no database lies anywhere but in
    // the database folder (and the test's own copies).
    const fs::path save = folder->root / "lzhback";
    EXPECT_TRUE(!fs::exists(save) || fs::is_empty(save));
    for (const auto& e : fs::recursive_directory_iterator(folder->root)) {
        if (e.path().extension() != ".mdb") continue;
        const fs::path in = e.path().parent_path();
        EXPECT_TRUE(in == db_dir() || in == craft || in == folder->root / "look") << e.path();
    }
}

}  // namespace
