// The power goes right after a database tool said it was done: the line is
// true at the next start. The database folder is a disk of its own whose
// power the test cuts (tests/support/power_cut.h); the tool runs in a peer
// (tffetch_tool_peer) that stops itself right after its line; the disk is
// copied as it is then, checked and mounted again, and the program starts
// on it as the user would start it next. A backup said made is there and
// whole, and the start removes nothing that holds it; a restore said done
// is the backup's databases, with nothing left to finish; a compaction said
// ended is the compacted file in place; an arrange's deletion said done
// is gone for good.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lha/archive.h"
#include "maint_fixture.h"
#include "power_cut.h"
#include "sqlite_rows.h"
#include "tffetch/maintenance.h"
#include "win/text.h"

namespace {

using namespace fetchtest;

class ToolCut : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override {
        program.reset();
        peer.reset();
        disk.reset();
        folder.reset();
    }
    // The program's folders with the database folder on a disk of its own,
    // the main and prediction databases in it, the day 2008-01-05 in the
    // main one.
    void prepare(const std::string& name) {
        folder = std::make_unique<FetchFolder>(name);
        fs::create_directories(folder->root / "tmp");
        setenv("TMPDIR", (folder->root / "tmp").c_str(), 1);
        disk = std::make_unique<testsupport::PowerCutDisk>(dbf());
        ASSERT_TRUE(disk->ok()) << disk->error();
        ASSERT_EQ(tffetch::make_new_databases(sys(main_db()), sys(pred_db()), {}), 0);
        Raw(main_db()).exec("insert into ZQCALENDER (RDATE,KCNT) values (20080105,2)");
    }
    // What the test laid out is on the disk, as a user's files long there.
    void on_the_disk() { ASSERT_TRUE(disk->sync_all()); }
    // The peer's step, stopped right after its line; that line.
    std::string run_to_the_line(const std::vector<std::string>& args) {
        std::vector<std::string> all{(fs::path(TURFORA_BINARY_DIR) / "bin" / "tffetch_tool_peer").string()};
        all.insert(all.end(), args.begin(), args.end());
        peer = std::make_unique<testsupport::FrozenProgram>(all, std::vector<std::string>{"TFFETCH_STOP_AT=said"},
                                                            folder->root / "peer.out");
        EXPECT_TRUE(peer->stopped()) << win::cp932_to_utf8(peer->output());
        return peer->output();
    }
    // The power goes; the disk as it was is the database folder again.
    void cut() {
        const std::string report = disk->cut([this] { peer->kill(); });
        ASSERT_TRUE(disk->ok()) << disk->error() << report;
    }
    bool start() {
        program = std::make_unique<tffetch::FetchProgram>();
        const bool ok = program->start(guitest::app());
        guitest::app().process_events();
        return ok;
    }
    fs::path dbf() const { return folder->root / "dbf"; }
    fs::path main_db() const { return dbf() / "zq3db.mdb"; }
    fs::path pred_db() const { return dbf() / "khsdb3.mdb"; }
    std::string sys(const fs::path& p) const { return win::from_fs_path(p); }
    std::string dbf_folder() const { return sys(dbf()) + "/"; }
    // The database folder's entries but the file system's own lost+found.
    Lines dbf_entries() const {
        Lines out;
        for (const auto& e : fs::directory_iterator(dbf()))
            if (e.path().filename() != "lost+found") out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The day the main database (or another file of ours) holds.
    int held_day(const fs::path& db) {
        Raw r(db);
        return r.count("select max(RDATE) from ZQCALENDER");
    }

    std::unique_ptr<FetchFolder> folder;
    std::unique_ptr<testsupport::PowerCutDisk> disk;
    std::unique_ptr<testsupport::FrozenProgram> peer;
    std::unique_ptr<tffetch::FetchProgram> program;
};

TEST_F(ToolCut, ABackupSaidMadeIsThereAndWhole) {
    prepare("cut-backup");
    const fs::path archive = dbf() / "zqbk_20080105090000.lzh";
    on_the_disk();
    EXPECT_EQ(run_to_the_line({"backup", sys(archive), dbf_folder(), "zq3db.mdb"}),
              "バックアップファイルが作成されました。\n");
    cut();

    ASSERT_TRUE(start());
    EXPECT_TRUE(folder->boxes.empty());
    EXPECT_EQ(dbf_entries(), (Lines{"khsdb3.mdb", "zq3db.mdb", "zqbk_20080105090000.lzh"}));
    // Whole: both databases, each of the bytes packed (the archiver checks
    // each member's CRC and size as it unpacks), after its end mark.
    const lha::Result listed = lha::list(sys(archive));
    ASSERT_TRUE(listed) << listed.message;
    EXPECT_TRUE(listed.end_mark);
    Lines members;
    for (const lha::Member& m : listed.members) members.push_back(m.name);
    EXPECT_EQ(members, (Lines{"khsdb3.mdb", "zq3db.mdb"}));
    const fs::path check = folder->root / "check";
    const lha::Result unpacked = lha::unpack(sys(archive), sys(check) + "/", "*.mdb");
    ASSERT_TRUE(unpacked) << unpacked.message;
    EXPECT_EQ(held_day(check / "zq3db.mdb"), 20080105);
}

TEST_F(ToolCut, ARestoreSaidDoneIsTheBackupsDatabasesWithNothingLeftToFinish) {
    prepare("cut-restore");
    const fs::path archive = dbf() / "zqbk_20080105090000.lzh";
    ASSERT_EQ(tffetch::pack_backup(sys(archive), dbf_folder(), "zq3db.mdb").lines, "");
    {
        Raw later(main_db());
        later.exec("delete from ZQCALENDER");
        later.exec("insert into ZQCALENDER (RDATE,KCNT) values (20090101,1)");
    }
    on_the_disk();
    EXPECT_EQ(run_to_the_line({"restore", sys(archive), dbf_folder(), "zq3db.mdb"}), "リストアが成功しました。\n");
    cut();

    ASSERT_TRUE(start());
    // No interrupted restore to finish: it was done when it said so.
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
    EXPECT_TRUE(message_lines(*program->frame()).empty());
    EXPECT_EQ(dbf_entries(), (Lines{"khsdb3.mdb", "zq3db.mdb", "zqbk_20080105090000.lzh"}));
    program.reset();
    EXPECT_EQ(held_day(main_db()), 20080105);
}

TEST_F(ToolCut, ACompactionSaidEndedIsTheCompactedFileInPlace) {
    prepare("cut-compact");
    {
        // Some megabytes of rows written and deleted: free pages the
        // compaction gives back.
        Raw r(main_db());
        r.exec("create table BULK (b blob)");
        r.exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 4000) "
               "insert into BULK select randomblob(1000) from n");
        r.exec("drop table BULK");
        r.exec("pragma wal_checkpoint(truncate)");
    }
    const auto before = fs::file_size(main_db());
    const ino_t old_inode = inode(sys(main_db()));
    on_the_disk();
    EXPECT_EQ(run_to_the_line({"compact", sys(main_db())}), "最適化が終了しました。\n");
    cut();

    EXPECT_NE(inode(sys(main_db())), old_inode) << "the compacted copy is the file";
    EXPECT_LT(fs::file_size(main_db()) + 2'000'000, before);
    EXPECT_EQ(testsupport::file_rows(main_db(), "pragma quick_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(held_day(main_db()), 20080105);
}

TEST_F(ToolCut, AnArrangeSaidDoneHasDeletedForGood) {
    prepare("cut-arrange");
    {
        Raw w(main_db());
        w.exec("insert into ZQSEI1 (RACECD,NEGAHI) values ('051999122601',19991226)");
        w.exec("insert into ZQSEI1 (RACECD,NEGAHI) values ('052000010501',20000105)");
        w.exec("insert into ZQSEI1KEIKA (RACECD) values ('051999122601')");
        w.exec("insert into ZQSEI1KEIKA (RACECD) values ('052000010501')");
        w.exec("insert into ZQCALENDER (RDATE,KCNT) values (19991226,1)");
        w.exec("delete from ZQYEAR");
        w.exec("insert into ZQYEAR (MINYEARSEI,MAXYEARSEI,MINYEARDEN,MAXYEARDEN) values (1999,2000,1999,2000)");
    }
    on_the_disk();
    // The result races before 2000 (button 1038).
    EXPECT_EQ(run_to_the_line({"arrange", sys(main_db()), "1038", "2000"}), "削除しました。\n");
    cut();

    Raw r(main_db());
    EXPECT_EQ(r.count("select count(*) from ZQSEI1"), 1);
    EXPECT_EQ(r.count("select count(*) from ZQSEI1 where NEGAHI=20000105"), 1);
    EXPECT_EQ(r.count("select count(*) from ZQSEI1KEIKA"), 1);
    EXPECT_EQ(r.count("select count(*) from ZQCALENDER where RDATE<20000101"), 0);
    EXPECT_EQ(r.count("select MINYEARSEI from ZQYEAR"), 2000);
}

}  // namespace
