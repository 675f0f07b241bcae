// Runner comments, pedigrees and special registrations on a copy of the
// sample world.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "query_env.h"
#include "tflogic/comment.h"
#include "tflogic/pedigree.h"
#include "tflogic/tok.h"

using logictest::Records;

namespace {

std::string bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }
std::string padded(const std::string& v, size_t w) {
    std::string f(w, ' ');
    f.replace(0, std::min(v.size(), w), v.substr(0, w));
    return f;
}

// Fixture for the comment tests. SetUp picks three runners that exist in the result table, since a
// search finds comments through result rows, and set_comment gives them known texts.
class LogicComments : public logictest::QueryWorld {
protected:
    // Runners of the two race days, one per day.
    void SetUp() override {
        QueryWorld::SetUp();
        auto r = rows("select RACECD,UMACD,NEGAHI from ZQSEI2 order by NEGAHI,RACECD,UMABAN");
        ASSERT_GE(r.size(), 4u);
        first_ = {*r.front()[0], *r.front()[1]};
        last_ = {*r.back()[0], *r.back()[1]};
        mid_ = {*r[1][0], *r[1][1]};
        // First and last runner must differ in day, or the searches limited to one day could not
        // tell them apart.
        ASSERT_NE(*r.front()[2], *r.back()[2]);
    }
    // Deleting first leaves the runner with this one comment. The third letter of the table name
    // picks the column: K in ZQKKCOM gives KKCOM, J in ZQJCOM gives JCOM. The text goes into the
    // SQL as it stands, so a quote in it has to be doubled by the caller.
    void set_comment(const char* table, const std::pair<std::string, std::string>& who, const std::string& text) {
        exec(std::string("delete from ") + table + " where RACECD='" + who.first + "' and UMACD='" + who.second + "'");
        exec(std::string("insert into ") + table + " (RACECD,UMACD," + (table[2] == 'K' ? "KKCOM" : "JCOM") +
             ",MKDATE) values ('" + who.first + "','" + who.second + "','" + text + "',20080101)");
    }
    // The race codes and horse codes a search finds, in order.
    std::vector<std::string> search(int kind, const char* from, const char* to, const char* text) {
        _tagCOMMENTCURSOR c{};
        std::vector<std::string> found;
        if (open_comment(&c, from, to, kind, text) != 0) return {"<failed>"};
        while (find_comment(&c) == 0) {
            auto* r = reinterpret_cast<_tagCOMMENTFINDREC*>(c.result);
            found.push_back(bytes(r->RACECD, 12) + bytes(r->UMACD, 7));
        }
        close_comment(&c);
        EXPECT_EQ(c.stmt, nullptr);
        EXPECT_EQ(c.result, nullptr);
        return found;
    }
    std::pair<std::string, std::string> first_, mid_, last_;
};

TEST_F(LogicComments, FetchesOneRunnerAndOneHorse) {
    for (int kind : {0, 1}) {
        const char* table = kind ? "ZQJCOM" : "ZQKKCOM";
        const char* column = kind ? "JCOM" : "KKCOM";
        auto r = rows(std::string("select RACECD,UMACD,") + column + " from " + table + " order by RACECD,UMACD");
        ASSERT_FALSE(r.empty());
        std::string race = *r[0][0], horse = *r[0][1];
        Records<_tagCOMMENTREC> c(get_comment2code(race.c_str(), horse.c_str(), kind));
        ASSERT_TRUE(c);
        ASSERT_EQ(c.size(), 1);
        EXPECT_EQ(FIELD(c[0], RACECD), race);
        EXPECT_EQ(FIELD(c[0], RDATE), race.substr(2, 8));
        EXPECT_EQ(FIELD(c[0], UMACD), horse);
        EXPECT_EQ(FIELD(c[0], COMMENT), padded(*r[0][2], 960));
        // The ZERO fields hold zero bytes, whereas the unused end of COMMENT is blanks; FIXED
        // holds the digit 0 eight times.
        EXPECT_EQ(FIELD(c[0], ZERO1), std::string(20, '\0'));
        EXPECT_EQ(FIELD(c[0], ZERO2), std::string(34, '\0'));
        EXPECT_EQ(FIELD(c[0], FIXED), "00000000");

        Records<_tagCOMMENTREC> h(get_comment2hcode(horse.c_str(), kind));
        ASSERT_TRUE(h);
        EXPECT_EQ(std::to_string(h.size()),
                  value(std::string("select count(*) from ") + table + " where UMACD='" + horse + "'"));
    }
    // A well-formed code without a comment gives an empty array. Null is for bad arguments: kind
    // 2, a horse code of five digits, a race code of ten characters instead of twelve.
    Records<_tagCOMMENTREC> none(get_comment2code("002099010101", "0000001", 0));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(get_comment2code(first_.first.c_str(), first_.second.c_str(), 2), nullptr);
    EXPECT_EQ(get_comment2hcode("12345", 0), nullptr);
    EXPECT_EQ(get_comment2code("0020080105", first_.second.c_str(), 0), nullptr);
}

TEST_F(LogicComments, SearchFindsAnyWordWithinThePeriodOfResultRows) {
    // Full-width words; "ア" is 0x83 0x41, so a search for "A" must not
    // find it in the middle of the character.
    set_comment("ZQKKCOM", first_, "先行力ＡＢＣあり");
    set_comment("ZQKKCOM", mid_, "ＡＢＣ　ＸＹＺ");
    set_comment("ZQKKCOM", last_, "末脚ＸＹＺ。アイ");
    // A comment of a runner without a result row is never searched.
    set_comment("ZQKKCOM", {last_.first, "9999999"}, "ＡＢＣ ＸＹＺ");
    std::string f = first_.first + first_.second, m = mid_.first + mid_.second, l = last_.first + last_.second;
    std::string from = first_.first.substr(2, 8), to = last_.first.substr(2, 8);
    auto set = [](std::vector<std::string> v) { return std::set<std::string>(v.begin(), v.end()); };

    // Half-width blanks separate the words and one hit is enough: first_ has just ＡＢＣ, last_ just
    // ＸＹＺ, and mid_ has both.
    EXPECT_EQ(set(search(0, from.c_str(), to.c_str(), "ＡＢＣ ＸＹＺ")), (std::set<std::string>{f, m, l}));
    // Blanks at the ends must not make an empty word, which would match first_ as well.
    EXPECT_EQ(set(search(0, from.c_str(), to.c_str(), "  ＸＹＺ  ")), (std::set<std::string>{m, l}));
    // A full-width space does not separate: the seven characters are one word, found in mid_'s
    // comment alone.
    EXPECT_EQ(search(0, from.c_str(), to.c_str(), "ＡＢＣ　ＸＹＺ"), std::vector<std::string>{m});
    EXPECT_EQ(search(0, to.c_str(), to.c_str(), "ＡＢＣ ＸＹＺ"), std::vector<std::string>{l});
    EXPECT_EQ(search(0, from.c_str(), from.c_str(), "ＸＹＺ"), std::vector<std::string>{m});
    EXPECT_TRUE(search(0, from.c_str(), to.c_str(), "A").empty());
    EXPECT_TRUE(search(1, from.c_str(), to.c_str(), "ＡＢＣ").empty());  // the other table
    // get_comment2code still reads the orphan comment.
    Records<_tagCOMMENTREC> orphan(get_comment2code(last_.first.c_str(), "9999999", 0));
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan.size(), 1);

    // The result record of the runner found.
    _tagCOMMENTCURSOR c{};
    ASSERT_EQ(open_comment(&c, to.c_str(), to.c_str(), 0, "末脚"), 0);
    ASSERT_EQ(find_comment(&c), 0);
    auto* r = reinterpret_cast<_tagCOMMENTFINDREC*>(c.result);
    auto row = rows("select KAI,KAISAI,UMABAN,KBAMEI from ZQSEI2 where RACECD='" + last_.first + "' and UMACD='" +
                    last_.second + "'");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(FIELD(*r, YEAR), last_.first.substr(2, 4));
    EXPECT_EQ(FIELD(*r, KAI), *row[0][0]);
    EXPECT_EQ(FIELD(*r, KAISAI), *row[0][1]);
    char num[8];
    std::snprintf(num, sizeof num, "%02d", std::stoi(*row[0][2]));
    EXPECT_EQ(FIELD(*r, UMABAN), num);
    EXPECT_EQ(FIELD(*r, KBAMEI), padded(*row[0][3], 18));
    EXPECT_EQ(FIELD(*r, COMMENT), padded("末脚ＸＹＺ。アイ", 960));
    EXPECT_EQ(FIELD(*r, ZERO), std::string(42, '\0'));
    EXPECT_EQ(find_comment(&c), -1);
    EXPECT_EQ(find_comment(&c), -1);
    close_comment(&c);
    close_comment(&c);
    close_comment(nullptr);
}

TEST_F(LogicComments, BadSearchesDoNotOpen) {
    _tagCOMMENTCURSOR c{};
    // These fail before a statement exists, so c.stmt stays null and there is nothing to close: no
    // word at all, an unknown kind, a missing date, no cursor.
    EXPECT_EQ(open_comment(&c, "20080101", "20081231", 0, "   "), -1);
    EXPECT_EQ(open_comment(&c, "20080101", "20081231", 0, ""), -1);
    EXPECT_EQ(open_comment(&c, "20080101", "20081231", 2, "x"), -1);
    EXPECT_EQ(open_comment(&c, nullptr, "20081231", 0, "x"), -1);
    EXPECT_EQ(open_comment(nullptr, "20080101", "20081231", 0, "x"), -1);
    EXPECT_EQ(c.stmt, nullptr);
    // A quote in the words is only a character searched for.
    set_comment("ZQJCOM", first_, "it''s ok");
    EXPECT_EQ(search(1, "20080101", "20081231", "it's"), std::vector<std::string>{first_.first + first_.second});
    // Words of any length.
    std::string longword(5000, 'x');
    // The word is far longer than the 960-byte COMMENT field. The search must still open, because
    // <failed> would make the result non-empty.
    EXPECT_TRUE(search(1, "20080101", "20081231", longword.c_str()).empty());
}

// The block search: blocks of n in the order of date, RaceCode, horse
// number and horse code, each going on after the last row handed out.
std::vector<std::string> blocks(CommentSearch& s, int n, int* count = nullptr) {
    std::vector<std::string> out;
    std::vector<_tagCOMMENTFINDREC> recs(static_cast<size_t>(n));
    // s carries the position from call to call. The loop ends on 0, the end of the hits, and on
    // -1, a failure. count gets the number of blocks with at least one row; the final empty call
    // is not counted.
    for (int got; (got = find_comment_block(s, recs.data(), n)) > 0;) {
        EXPECT_LE(got, n);
        for (int i = 0; i < got; ++i) out.push_back(bytes(recs[static_cast<size_t>(i)].RACECD, 12) +
                                                    bytes(recs[static_cast<size_t>(i)].UMACD, 7));
        if (count) ++*count;
    }
    return out;
}

TEST_F(LogicComments, BlocksGoOnAfterTheLastRowInTheOrderOfTheRace) {
    auto r = rows("select S.RACECD,S.UMACD,C.KKCOM,S.NEGAHI from ZQSEI2 S inner join ZQKKCOM C on "
                  "S.RACECD=C.RACECD and S.UMACD=C.UMACD order by S.NEGAHI,S.RACECD,S.UMABAN,S.UMACD");
    ASSERT_GT(r.size(), 20u);
    // Every third runner's comment holds the word.
    std::vector<std::string> want;
    // Rows 0, 3, 6 and so on get a text ending in their index. More than 20 rows give at least
    // seven hits. want is filled in the order of the query, which is the order the blocks must
    // keep.
    for (size_t i = 0; i < r.size(); i += 3) {
        set_comment("ZQKKCOM", {*r[i][0], *r[i][1]}, "印ＡＢ" + std::to_string(i));
        want.push_back(*r[i][0] + *r[i][1]);
    }
    std::string from = *r.front()[3], to = *r.back()[3];
    for (int n : {1, 7, 1000}) {
        SCOPED_TRACE(n);
        CommentSearch s;
        ASSERT_EQ(open_comment_search(s, from.c_str(), to.c_str(), 0, "印ＡＢ"), 0);
        int count = 0;
        EXPECT_EQ(blocks(s, n, &count), want);
        // Rounded up: 8 hits in blocks of 7 make (8 + 6) / 7 = 2 blocks, the second with one row.
        EXPECT_EQ(count, static_cast<int>((want.size() + static_cast<size_t>(n) - 1) / static_cast<size_t>(n)));
        // Past the end there is nothing more.
        _tagCOMMENTFINDREC rec;
        EXPECT_EQ(find_comment_block(s, &rec, 1), 0);
    }
    // The record of a row is find_comment's.
    CommentSearch s;
    ASSERT_EQ(open_comment_search(s, from.c_str(), to.c_str(), 0, "印ＡＢ"), 0);
    _tagCOMMENTFINDREC rec;
    ASSERT_EQ(find_comment_block(s, &rec, 1), 1);
    _tagCOMMENTCURSOR c{};
    // The trailing 0 narrows this to the first row: the other texts go on with 3, 6, 9, 12 and so
    // on, and none has a 0 right after ＡＢ.
    ASSERT_EQ(open_comment(&c, from.c_str(), to.c_str(), 0, "印ＡＢ0"), 0);
    ASSERT_EQ(find_comment(&c), 0);
    EXPECT_EQ(bytes(&rec, sizeof rec), bytes(c.result, sizeof rec));
    close_comment(&c);
    // The search remembers the last row handed out by its race and horse code; this is where the
    // next block would go on.
    EXPECT_EQ(s.racecd, *r[0][0]);
    EXPECT_EQ(s.umacd, *r[0][1]);
}

TEST_F(LogicComments, ABlockSeesWhatAnotherConnectionCommittedAfterTheLastOne) {
    auto r = rows("select S.RACECD,S.UMACD,S.NEGAHI from ZQSEI2 S order by S.NEGAHI,S.RACECD,S.UMABAN,S.UMACD");
    ASSERT_GT(r.size(), 10u);
    set_comment("ZQKKCOM", {*r[1][0], *r[1][1]}, "新着ＸＹ");
    set_comment("ZQKKCOM", {*r[3][0], *r[3][1]}, "新着ＸＹ");
    // A read through the driver: the connection's transaction now holds a
    // snapshot until it commits.
    EXPECT_EQ(value("select count(*) from ZQKKCOM where KKCOM='新着ＸＹ'"), "2");
    CommentSearch s;
    ASSERT_EQ(open_comment_search(s, r.front()[2]->c_str(), r.back()[2]->c_str(), 0, "新着ＸＹ"), 0);
    _tagCOMMENTFINDREC rec[2];
    ASSERT_EQ(find_comment_block(s, rec, 1), 1);
    // Another program writes one before the last row handed out and one
    // after it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dbf_ / "zq3db.mdb").c_str(), &other), SQLITE_OK);
    // This second SQLite connection to the main database file plays the other program; while it
    // writes it waits up to five seconds for a lock.
    sqlite3_busy_timeout(other, 5000);
    for (size_t i : {size_t(0), size_t(5)}) {
        std::string sql = "update ZQKKCOM set KKCOM='新着ＸＹ' where RACECD='" + *r[i][0] + "' and UMACD='" +
                          *r[i][1] + "'";
        ASSERT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    }
    // No waiting from here on: a truncating checkpoint needs the log free of readers, and with a
    // timeout of 0 it reports busy at once if the first connection still holds a snapshot.
    sqlite3_busy_timeout(other, 0);
    int log = -1, done = -1;
    EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done), SQLITE_OK)
        << "no snapshot held between blocks";
    sqlite3_close(other);
    // Row 3 was there from the start and row 5 is new, so both come. Row 0 has the word now too,
    // but it lies before row 1, already handed out, and is not gone back for.
    ASSERT_EQ(find_comment_block(s, rec, 2), 2);
    EXPECT_EQ(bytes(rec[0].RACECD, 12) + bytes(rec[0].UMACD, 7), *r[3][0] + *r[3][1]);
    EXPECT_EQ(bytes(rec[1].RACECD, 12) + bytes(rec[1].UMACD, 7), *r[5][0] + *r[5][1]);
}

TEST_F(LogicComments, BadBlockSearchesDoNotStart) {
    CommentSearch s;
    EXPECT_EQ(open_comment_search(s, "20080101", "20081231", 0, "  "), -1);
    EXPECT_EQ(open_comment_search(s, "20080101", "20081231", 2, "x"), -1);
    EXPECT_EQ(open_comment_search(s, nullptr, "20081231", 0, "x"), -1);
    _tagCOMMENTFINDREC rec;
    // The failed opens above leave s as good as unopened, so asking it for a block gives -1, not
    // the 0 that means the end.
    EXPECT_EQ(find_comment_block(s, &rec, 1), -1) << "never opened";
    ASSERT_EQ(open_comment_search(s, "20080101", "20081231", 1, "x"), 0);
    EXPECT_EQ(find_comment_block(s, nullptr, 1), -1);
    EXPECT_EQ(find_comment_block(s, &rec, 0), -1);
    // A quote in a word is a character looked for, with the driver's road
    // too.
    set_comment("ZQJCOM", first_, "it''s ok");
    ASSERT_EQ(open_comment_search(s, "20080101", "20081231", 1, "it's"), 0);
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct);
        // The setting chooses between two ways of reading that must give the same rows. It
        // outlasts this test's objects, so it is set back to true after the loop.
        zqb_set_direct_reads(direct);
        // The copy starts from the freshly opened state; reading s itself would leave it at the
        // end for the second round.
        CommentSearch again = s;
        EXPECT_EQ(blocks(again, 3), std::vector<std::string>{first_.first + first_.second});
    }
    zqb_set_direct_reads(true);
}

class LogicPedigree : public logictest::QueryWorld {};

TEST_F(LogicPedigree, ThreeAndFiveGenerationsAgreeForEveryHorse) {
    auto horses = rows("select UMACD from ZQPHORSE order by UMACD");
    ASSERT_FALSE(horses.empty());
    int charts = 0;
    for (const auto& h : horses) {
        const std::string code = *h[0];
        Records<_tagPEDREC> p3(get_ped2code(code.c_str()));
        Records<_tagPED5REC> p5(get_ped5r2code(code.c_str()));
        ASSERT_TRUE(p3 && p5) << code;
        ASSERT_EQ(p5.size(), 1) << code;
        EXPECT_EQ(FIELD(p5[0], UMACD), code);
        // The three-generation fetch gives no record for a horse whose chart has a gap, while the
        // five-generation one still gives one; such horses are passed over here.
        if (p3.size() == 0) continue;
        ++charts;
        ASSERT_EQ(p3.size(), 1);
        const _tagPEDREC& a = p3[0];
        const _tagPED5REC& b = p5[0];
        EXPECT_EQ(FIELD(a, UMACD), code);
        EXPECT_EQ(FIELD(a, FIXED), "00000000");
        const PedParent* parents[2] = {&a.SIRE, &a.DAM};
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(FIELD(*parents[k], UMACD), FIELD(b.BOX[k], UMACD)) << code;
            EXPECT_EQ(FIELD(*parents[k], KBAMEI), FIELD(b.BOX[k], KBAMEI)) << code;
            EXPECT_EQ(FIELD(*parents[k], EBAMEI), FIELD(b.BOX[k], EBAMEI)) << code;
            EXPECT_EQ(FIELD(*parents[k], SEINEN), FIELD(b.BOX[k], SEINEN)) << code;
            EXPECT_EQ(FIELD(*parents[k], KEIROCD), FIELD(b.BOX[k], KEIROCD)) << code;
        }
        // ANC has the four grandparents and eight great-grandparents, which follow sire and dam in
        // BOX: ANC[0] is BOX[2] and ANC[11] is BOX[13].
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(FIELD(a.ANC[k], UMACD), FIELD(b.BOX[2 + k], UMACD)) << code << " ancestor " << k;
            EXPECT_EQ(FIELD(a.ANC[k], KBAMEI), FIELD(b.BOX[2 + k], KBAMEI)) << code << " ancestor " << k;
        }
    }
    EXPECT_GT(charts, 0);
}

TEST_F(LogicPedigree, AMissingAncestorBlanksOnlyItsLine) {
    // A racehorse with a full chart.
    auto r = rows("select UMACD from ZQSEI2 order by UMACD");
    ASSERT_FALSE(r.empty());
    std::string horse;
    for (const auto& row : r) {
        Records<_tagPEDREC> p(get_ped2code(row[0]->c_str()));
        if (p && p.size() == 1) {
            horse = *row[0];
            break;
        }
    }
    ASSERT_FALSE(horse.empty());
    Records<_tagPED5REC> before(get_ped5r2code(horse.c_str()));
    ASSERT_EQ(before.size(), 1);
    // The sire's dam (node 5): its line ends, the dam's side (read after it)
    // is still filled.
    std::string gone = FIELD(before[0].BOX[3], UMACD);
    exec("delete from ZQPED where UMACD='" + gone + "'");
    Records<_tagPEDREC> chart(get_ped2code(horse.c_str()));
    ASSERT_TRUE(chart);
    // The gap lies within three generations, so that chart has no record at all; the
    // five-generation fetch below keeps its record and blanks the line.
    EXPECT_EQ(chart.size(), 0);
    Records<_tagPED5REC> after(get_ped5r2code(horse.c_str()));
    ASSERT_TRUE(after);
    ASSERT_EQ(after.size(), 1);
    const _tagPED5REC& a = after[0];
    const _tagPED5REC& b = before[0];
    // Every node holding the deleted horse is blank and the line behind it
    // unread (zero bytes); every other node is as before.
    int blank = 0, unread = 0;
    // With the horse itself as node 1, node n has its sire at 2n and its dam at 2n + 1, and lies
    // in BOX[n - 2]. So the sire is node 2 and his dam node 5, in BOX[3]. Five generations make
    // the 62 nodes from 2 to 63.
    for (int node = 2; node <= 63; ++node) {
        bool behind = false;
        // Halving walks from the node towards the horse: for node 43, up is 21, 10, 5 and 2. If
        // the deleted horse stands at one of them, nothing was read for this node.
        for (int up = node / 2; up >= 2; up /= 2)
            if (FIELD(b.BOX[up - 2], UMACD) == gone) behind = true;
        std::string got = bytes(&a.BOX[node - 2], 87);
        if (behind) {
            EXPECT_EQ(got, std::string(87, '\0')) << node;
            ++unread;
        } else if (FIELD(b.BOX[node - 2], UMACD) == gone) {
            EXPECT_EQ(got, std::string(87, ' ')) << node;
            ++blank;
        } else {
            EXPECT_EQ(got, bytes(&b.BOX[node - 2], 87)) << node;
        }
    }
    EXPECT_GE(blank, 1);
    // Behind node 5 lie 2 + 4 + 8 = 14 nodes: 10 and 11, 20 to 23, 40 to 47. The deleted horse may
    // stand in the chart more than once, hence at least.
    EXPECT_GE(unread, 14);
    EXPECT_NE(FIELD(a.BOX[1], UMACD), std::string(7, ' '));  // the dam's side, read after it
    EXPECT_EQ(FIELD(a, MKDATE), FIELD(b, MKDATE));
    EXPECT_EQ(FIELD(a, FAMILYNO), FIELD(b, FAMILYNO));
    EXPECT_EQ(FIELD(a, MKDATE), padded(value("select MKDATE from ZQPHORSE where UMACD='" + horse + "'"), 8));
}

TEST_F(LogicPedigree, CodesThatNameNoHorseAskNothing) {
    ZQB_end();  // a query now would fail
    for (const char* code : {"0000000", "12345", "12a4567", "       "}) {
        Records<_tagPEDREC> p(get_ped2code(code));
        Records<_tagPED5REC> q(get_ped5r2code(code));
        ASSERT_TRUE(p && q) << code;
        EXPECT_EQ(p.size(), 0);
        EXPECT_EQ(q.size(), 0);
    }
    // The counter-check: a code of seven digits does reach the closed database and gives null, so
    // the empty arrays above came without a query.
    EXPECT_EQ(get_ped5r2code("1234567"), nullptr);
}

class LogicSpecialReg : public logictest::QueryWorld {
protected:
    // A special registration made from a race card: the race with its
    // runner count, and n nominated horses copied from its first runner.
    void nominate(const std::string& race, int n) {
        auto den1 = logictest::select_columns(5);
        std::string list;
        for (const auto& c : den1) list += (list.empty() ? "" : ",") + c;
        exec("insert into ZQTOK1 (" + list + ") select " + list + " from ZQDEN1 where RACECD='" + race + "'");
        exec("update ZQTOK1 set TOSU=" + std::to_string(n) + " where RACECD='" + race + "'");
        auto den2 = logictest::select_columns(12);
        list.clear();
        std::string sel;
        for (const auto& c : den2) {
            list += (list.empty() ? "" : ",") + c;
            // Three columns are not copied: horse number and horse code get placeholders that are
            // filled for each row below, and WAKBAN is the constant 1.
            std::string v = c == "UMABAN" ? "%d" : c == "UMACD" ? "'%07d'" : c == "WAKBAN" ? "1" : c;
            sel += (sel.empty() ? "" : ",") + v;
        }
        auto first = value("select min(UMABAN) from ZQDEN2 where RACECD='" + race + "'");
        // Reverse order of insertion, so the order comes from the query.
        for (int h = n; h >= 1; --h) {
            std::string s = sel;
            char buf[16];
            std::snprintf(buf, sizeof buf, "%d", h);
            // The search for %d cannot hit the other placeholder, which has 07 after its percent
            // sign. For h = 112 the row gets number 112 and horse code '9000112', so number and
            // code give the same order.
            s.replace(s.find("%d"), 2, buf);
            std::snprintf(buf, sizeof buf, "'%07d'", 9000000 + h);
            s.replace(s.find("'%07d'"), 6, buf);
            exec("insert into ZQTOK2 (" + list + ") select " + s + " from ZQDEN2 where RACECD='" + race +
                 "' and UMABAN=" + first);
        }
    }
};

TEST_F(LogicSpecialReg, AHundredAndTwelveNominations) {
    // Descending, so race is the highest code and other the one below it; get_tok2all later gives
    // them the other way round, ascending.
    auto races = rows("select RACECD from ZQDEN1 order by RACECD desc");
    ASSERT_GE(races.size(), 2u);
    std::string race = *races[0][0], other = *races[1][0];
    nominate(race, 112);
    nominate(other, 3);

    Records<_tagRACEDREC> tok(get_tok2code(race.c_str()));
    ASSERT_TRUE(tok);
    ASSERT_EQ(tok.size(), 1);
    // The count of 112 needs three digits: it goes into TOSU3, and the two-digit TOSU stays blank.
    EXPECT_EQ(FIELD(tok[0], TOSU3), "112");
    EXPECT_EQ(FIELD(tok[0], TOSU), "  ");
    EXPECT_EQ(FIELD(tok[0], FIXED), "00000000");
    Records<_tagRACEDREC> card(get_denma2kcode(race.c_str()));
    ASSERT_EQ(card.size(), 1);
    // The rest as the race card has it.
    EXPECT_EQ(bytes(tok.p, 337), bytes(card.p, 337));
    EXPECT_EQ(bytes(&tok[0].TRITOS, 11), bytes(&card[0].TRITOS, 11));

    Records<_tagRACEDHREC> h(get_tokh2code(race.c_str()));
    ASSERT_TRUE(h);
    ASSERT_EQ(h.size(), 112);
    // By horse number (the horse codes follow it; numbers from 100 do not
    // fit the two-digit field).
    for (int i = 0; i < 112; ++i) {
        ASSERT_EQ(FIELD(h[i], UMACD), std::to_string(9000001 + i)) << i;
        EXPECT_EQ(FIELD(h[i], FIXED), "00000000");
    }
    // The last record is compared by layout with its row; UMABAN = 112 finds that row in the table
    // although the record's own field cannot hold the number.
    logictest::check_layout(&h[111], denmah_layout, denmah_layout_columns, 15,
                            "from ZQTOK2 where RACECD='" + race + "' and UMABAN=112");

    Records<_tagRACEDREC> all(get_tok2all());
    ASSERT_TRUE(all);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(FIELD(all[0], RACECD), other);
    EXPECT_EQ(FIELD(all[1], RACECD), race);
    EXPECT_EQ(FIELD(all[0], TOSU3), "003");
}

TEST_F(LogicSpecialReg, CodesWithoutRegistrationsGiveEmptyArrays) {
    auto races = rows("select RACECD from ZQDEN1 order by RACECD");
    ASSERT_FALSE(races.empty());
    // The tables must not be empty here, or the quoted code below would give no rows however it
    // was read.
    nominate(*races[0][0], 2);
    // A quote in a code is a character of the code, not SQL.
    for (const char* code : {"002099010101", "0' or 'a'='a"}) {
        Records<_tagRACEDREC> t(get_tok2code(code));
        Records<_tagRACEDHREC> h(get_tokh2code(code));
        ASSERT_TRUE(t && h) << code;
        EXPECT_EQ(t.size(), 0) << code;
        EXPECT_EQ(h.size(), 0) << code;
    }
    // A race code of the wrong length or a null one gives null, not the empty array of a code
    // without registrations.
    EXPECT_EQ(get_tok2code("0020"), nullptr);
    EXPECT_EQ(get_tokh2code(nullptr), nullptr);
}

}  // namespace
