// The prediction database's proofs of the archives the main database
// records (ZQREGARC in both): the proofs of archives no record names go,
// every other stays, whatever their number. What stays is worked out by
// plain SQL over the two files, apart from the library.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "reg_fixture.h"
#include "sqlite_rows.h"
#include "zq_regarc.h"
#include "zq_yosou.h"

namespace {

// A plain connection of the test to the prediction database, the main
// database attached as m.
class Plain {
public:
    Plain(const std::string& prediction, const std::string& main) {
        EXPECT_EQ(sqlite3_open_v2(prediction.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db_, 5000);
        exec("ATTACH DATABASE '" + main + "' AS m");
    }
    ~Plain() { sqlite3_close(db_); }
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;

    void exec(const std::string& sql) {
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << sql;
        sqlite3_free(err);
    }
    std::vector<std::string> rows(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_) << sql;
        return testsupport::joined_rows(st);
    }

private:
    sqlite3* db_ = nullptr;
};

// Every proof as "path's bytes in hex|type|size|time", in one order.
constexpr const char* kProofs =
    "select hex(PATH), typeof(PATH), FSIZE, MTIME from ZQREGARC order by hex(PATH), typeof(PATH), FSIZE, MTIME";

// The proofs that stay, by their definition: a proof stays unless its
// path's bytes are those of a proof that no record matches in path bytes,
// size and last change.
constexpr const char* kProofsThatStay =
    "select hex(PATH), typeof(PATH), FSIZE, MTIME from ZQREGARC where coalesce(CAST(PATH AS BLOB), X'') not in "
    "(select coalesce(CAST(q.PATH AS BLOB), X'') from ZQREGARC q where not exists (select 1 from m.ZQREGARC r "
    "where coalesce(CAST(r.PATH AS BLOB), X'') = coalesce(CAST(q.PATH AS BLOB), X'') and r.FSIZE = q.FSIZE and "
    "r.MTIME = q.MTIME)) order by hex(PATH), typeof(PATH), FSIZE, MTIME";

class RegProofs : public RegDb {
protected:
    std::string hs;

    void SetUp() override {
        RegDb::SetUp();
        hs = (dir.path / "khsdb3.mdb").string();
        ASSERT_EQ(ZQB_mk_DBfile(hs.c_str()), 1);
        ASSERT_EQ(ZQB_OpenHSDB(hs.c_str()), 1);
        ASSERT_EQ(zqb_ensure_regarc_table(), 1);
    }
    void TearDown() override {
        ZQB_CloseHSDB();
        RegDb::TearDown();
    }
};

// Records and their proofs written by the library as a run writes them,
// then proofs of other hands put in by plain SQL: a proof of another size,
// another time, no record at all, a path held as a BLOB or a number, and a
// BLOB beside a proved text of the same bytes; and two thousand proofs of
// archives settled long ago. The prune leaves what the definition leaves,
// and a second prune changes nothing.
TEST_F(RegProofs, OnlyTheProofsNoRecordNamesGo) {
    std::vector<RegisteredArchive> recorded{{"C:\\dl\\a.lzh", 100, 1000, 1},
                                            {"C:\\dl\\b.lzh", 200, 2000, 1},
                                            {"C:\\dl\\d.lzh", 400, 4000, 0},
                                            {"C:\\dl\\表.lzh", 500, 5000, 1}};
    for (int i = 0; i < 300; ++i)
        recorded.push_back({"C:\\dl\\kept" + std::to_string(i) + ".lzh", 10 + i, 100000 + i, 1});
    for (const RegisteredArchive& r : recorded) ASSERT_EQ(zqb_note_regarc(r), 1);
    // A record without its proof.
    {
        Plain p(hs, db);
        p.exec("delete from ZQREGARC where PATH = 'C:\\dl\\d.lzh'");
        p.exec("insert into ZQREGARC values ('C:\\dl\\b.lzh.bak', 200, 2000, 1)");         // no record
        p.exec("update ZQREGARC set FSIZE = 201 where PATH = 'C:\\dl\\b.lzh'");             // another size
        p.exec("insert into ZQREGARC values ('C:\\dl\\c.lzh', 300, 3000, 1)");              // no record
        p.exec("insert into m.ZQREGARC values ('C:\\dl\\c.lzh', 300, 3001, 1)");            // another time
        p.exec("insert into ZQREGARC values (CAST('C:\\dl\\blob.lzh' AS BLOB), 1, 1, 1)");  // a BLOB, no record
        p.exec("insert into ZQREGARC values (12345, 1, 1, 1)");                              // a number, no record
        p.exec("insert into ZQREGARC values (CAST('C:\\dl\\a.lzh' AS BLOB), 100, 999, 1)"); // beside a's proof
        p.exec("insert into m.ZQREGARC values (CAST('C:\\dl\\kept7.lzh' AS BLOB), 17, 100007, 1)");
        p.exec("with recursive n(i) as (select 0 union all select i + 1 from n where i < 1999) "
               "insert into ZQREGARC select 'C:\\dl\\old' || i || '.lzh', i, i, 1 from n");
    }
    std::vector<std::string> stay;
    {
        Plain p(hs, db);
        stay = p.rows(kProofsThatStay);
        ASSERT_EQ(p.rows("select count(*) from ZQREGARC"), (std::vector<std::string>{"2308"}));
    }
    // Worked out by hand: the 300 kept archives' proofs and 表's stay; a's
    // proof goes with the BLOB of its bytes, b's, c's, the BLOB's, the
    // number's, b.lzh.bak's and the 2,000 old ones go.
    ASSERT_EQ(stay.size(), 301u);
    EXPECT_EQ(zqb_prune_regarc_proofs(), 1);
    {
        Plain p(hs, db);
        EXPECT_EQ(p.rows(kProofs), stay);
        // The records are as they were.
        EXPECT_EQ(p.rows("select count(*) from m.ZQREGARC"), (std::vector<std::string>{"306"}));
    }
    EXPECT_EQ(zqb_prune_regarc_proofs(), 1);
    Plain p(hs, db);
    EXPECT_EQ(p.rows(kProofs), stay);
}

// Nothing to prune: no proof goes, nothing is written.
TEST_F(RegProofs, ProofsOfEveryRecordStay) {
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(zqb_note_regarc({"C:\\dl\\" + std::to_string(i) + ".lzh", i, i, 1}), 1);
    Plain before(hs, db);
    const std::vector<std::string> proofs = before.rows(kProofs);
    ASSERT_EQ(proofs.size(), 3u);
    EXPECT_EQ(zqb_prune_regarc_proofs(), 1);
    EXPECT_EQ(before.rows(kProofs), proofs);
}

}  // namespace
