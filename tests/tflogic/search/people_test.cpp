// The jockey, stable and sire masters: fetches, plain searches with their
// figure filters, condition blocks and joined selects, on a copy of the
// sample world with today fixed at 1 June 2008.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "search_env.h"
#include "tflogic/horse_search.h"
#include "tflogic/people.h"
#include "tflogic/scmd.h"
#include "win/clock.h"

using logictest::Records;

namespace {

// Checks the jockey, stable and sire masters through two ways of searching that take the same
// condition strings. The plain search (get_..2cmd) works on the condition directly; the other
// first turns it into a block of SQL text and bound values (conv_..cmd) and runs that block
// (get_..2cmd_sp). SetUp plants rows with known figures, one row per master last updated in 2007,
// and names full of SQL special characters. Most tests run a condition both ways and compare the
// sorted codes with hand-written SQL. The two ways differ on old figures: the plain side clears
// them, the block side keeps them.
class PeopleWorld : public logictest::SearchDay {
protected:
    void SetUp() override {
        SearchDay::SetUp();
        if (HasFatalFailure()) return;
        // 3 wins, 5 seconds, 5 thirds, 12 unplaced this year (flat and jump);
        // 30 of 100 in the career.
        exec("update ZQJOCKEY set TOTAL='002004005010', HTOTAL='001001000002', RTOTAL='00020000300002000020', "
             "HRTOTAL='00010000000000000000', HONSHOU=1200, HHONSHOU=300 where BKISYCD='00101'");
        // An update date in the previous year makes this year's figures stale. The nines are there
        // to be recognised: they must vanish in a plain fetch and survive in a joined select.
        exec("update ZQJOCKEY set TOTAL='009009009009', HONSHOU=999, MKDATE=20071231 where BKISYCD='00102'");
        exec("update ZQJOCKEY set SENEGAHI=0 where BKISYCD='00103'");
        exec("update ZQSTABLE set TOTAL='002004005010', HTOTAL='001001000002', RTMKMM='2' where BKYUSCD='01001'");
        exec("update ZQSTABLE set TOTAL='009009009009', HONSHOU=999, MKDATE=20071231, RTMKMM='1' "
             "where BKYUSCD='01002'");
        // Four-digit groups: 2+4+4+10 = 20 runs in SNEN2 and 1+1+1+2 = 5 in SNEN3, so 3 wins in 25
        // runs, a rate of 12 percent.
        exec("update ZQSIRE set SNEN2='0002000400040010', SNEN3='0001000100010002', SNEN4='0000000000000000', "
             "TTBAMEI='ザドゴー', TKYO='1', TOMO='2', TDAT='3' where SYUBOCD='9000377'");
        // TKYO is set to 3 so that the condition K=3 finds this sire again at the end of the sire
        // test.
        exec("update ZQSIRE set SNEN2='0009000900090009', MKDATE=20071231, TKYO='3' where SYUBOCD='9000378'");
        // Names the readers take as text.
        const char* names[] = {"O'Ne", "A|B", "A%B", "A_B", "ポ"};
        for (int i = 0; i < 5; ++i) {
            std::string q;
            // Doubling the quote is all an SQL literal needs; the wildcards have no meaning in an
            // insert and go in unchanged.
            for (const char* p = names[i]; *p; ++p) q += *p == '\'' ? std::string("''") : std::string(1, *p);
            std::string n = std::to_string(i);
            exec("insert into ZQJOCKEY (BKISYCD,KISYU,SKISYU,KANA,SKANA,SENEGAHI,MKDATE) values ('0990" + n + "','" +
                 q + "','" + q + "','" + q + "','" + q + "',19800101,20080101)");
            exec("insert into ZQSTABLE (BKYUSCD,KYUSYA,SKYUSYA,KANA,SKANA,SENEGAHI,MKDATE) values ('0990" + n +
                 "','" + q + "','" + q + "','" + q + "','" + q + "',19800101,20080101)");
            // Sire codes have seven characters, so the prefix is two longer than for jockeys and
            // stables. No figures are given, which makes these sires without runs.
            exec("insert into ZQSIRE (SYUBOCD,TBAMEI,SEINEN,MKDATE) values ('099000" + n + "','" + q +
                 "',2000,20080101)");
        }
    }
    // Reads the code from the first bytes of each record, so it suits record types that begin with
    // their code: 5 characters for jockeys and stables, 7 for sires. Sorting here and in sql_codes
    // makes the comparison independent of the order of the results.
    template <class Rec>
    static std::vector<std::string> codes(const void* recs, size_t width = 5) {
        std::vector<std::string> out;
        auto* r = static_cast<const Rec*>(recs);
        for (int i = 0; i < get_rec_size(r); ++i) out.emplace_back(reinterpret_cast<const char*>(&r[i]), width);
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<std::string> sql_codes(const std::string& sql) {
        std::vector<std::string> out = column(sql);
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The three empty classes share one SetUp and only give each master a test suite name of its own.
class LogicJockey : public PeopleWorld {};
class LogicStable : public PeopleWorld {};
class LogicSire : public PeopleWorld {};

// The block's text, then each bound value on a line of its own after "? ".
std::string shown(const void* block) {
    std::string t = scmd_text(block);
    for (const std::string& v : scmd_values(block)) t += "\n? " + v;
    return t;
}

// Keeps a null block apart from a block with empty text: the first gives <null>, the second an
// empty string.
std::string text_of(void* block) {
    Records<char> b(block);
    return b ? shown(b.p) : "<null>";
}

}  // namespace

// Compares the generated SQL character by character, blanks and brackets included. User-supplied
// names must appear as ? with the value listed after the text; checked numbers and code letters
// are written into the text itself.
TEST_F(LogicJockey, ConditionTextsAsWritten) {
    // The double blank after the comma belongs to the expected text. The WNH case below has a
    // single blank there, so it spells its sum out instead of using this string.
    const std::string year_wins = "(CLng(Mid(ZQJOCKEY.TOTAL,  1, 3))+CLng(Mid(ZQJOCKEY.HTOTAL, 1, 3)))";
    // The small constant at the end keeps the divisor above zero for a jockey without rides.
    const std::string year_rides =
        "(CLng(Mid(ZQJOCKEY.TOTAL,  1, 3))+CLng(Mid(ZQJOCKEY.TOTAL,  4, 3))+CLng(Mid(ZQJOCKEY.TOTAL,  7, 3))+"
        "CLng(Mid(ZQJOCKEY.TOTAL, 10, 3))+CLng(Mid(ZQJOCKEY.HTOTAL, 1, 3))+CLng(Mid(ZQJOCKEY.HTOTAL, 4, 3))+"
        "CLng(Mid(ZQJOCKEY.HTOTAL, 7, 3))+CLng(Mid(ZQJOCKEY.HTOTAL,10, 3))+0.0000001)";
    // Wins and seconds, each flat plus jump, for the 2R case. The trailing plus is completed by
    // the 0 that stands where a third sum could go.
    const std::string career_two =
        "(CLng(Mid(ZQJOCKEY.RTOTAL,  1, 5))+CLng(Mid(ZQJOCKEY.HRTOTAL, 1, 5)))+"
        "(CLng(Mid(ZQJOCKEY.RTOTAL,  6, 5))+CLng(Mid(ZQJOCKEY.HRTOTAL, 6, 5)))+";
    const std::string career_rides =
        "(CLng(Mid(ZQJOCKEY.RTOTAL,  1, 5))+CLng(Mid(ZQJOCKEY.RTOTAL,  6, 5))+CLng(Mid(ZQJOCKEY.RTOTAL, 11, 5))+"
        "CLng(Mid(ZQJOCKEY.RTOTAL, 16, 5))+CLng(Mid(ZQJOCKEY.HRTOTAL, 1, 5))+CLng(Mid(ZQJOCKEY.HRTOTAL, 6, 5))+"
        "CLng(Mid(ZQJOCKEY.HRTOTAL,11, 5))+CLng(Mid(ZQJOCKEY.HRTOTAL,16, 5))+0.0000001)";
    // With UDS=1 the TOUZAI and MINARAI tests move to the runner table ZQSEI2, while SHIKAKU stays
    // with the jockey. T=1 matches the start of a name, T=2 its end and T=3 the whole. Ages count
    // from 1 June 2008: A=21-25 ends at 19870601, whose jockey turns 21 that day, and begins at
    // 19820602, because one born a day earlier is already 26.
    struct Case {
        std::string condition, text;
    } cases[] = {
        {"NK=ア&T=1&P=1:3&SK=2",
         "(((ZQJOCKEY.SKISYU) Like ?) AND (((ZQJOCKEY.TOUZAI) = '1') OR ((ZQJOCKEY.TOUZAI) = ' ') OR "
         "((ZQJOCKEY.TOUZAI) = '3')) AND (((ZQJOCKEY.SHIKAKU)='2')))\n? ア%"},
        {"NK=ア&T=1&P=1:3&SK=2&UDS=1",
         "(((ZQJOCKEY.SKISYU) Like ?) AND (((ZQSEI2.TOUZAI) = '1') OR ((ZQSEI2.TOUZAI) = ' ') OR "
         "((ZQSEI2.TOUZAI) = '3')) AND (((ZQJOCKEY.SHIKAKU)='2')))\n? ア%"},
        {"NY=ア イ&T=2", "(((ZQJOCKEY.SKANA) Like ?))\n? %アイ"},
        {"NK=O'N&T=3", "(((ZQJOCKEY.SKISYU) = ?))\n? O'N"},
        {"NK=a_b&T=1", "(((ZQJOCKEY.SKISYU) Like ? ESCAPE '!'))\n? a!_b%"},
        {"A=21-25", "(((((ZQJOCKEY.SENEGAHI)<=19870601) AND ((ZQJOCKEY.SENEGAHI)>=19820602))))"},
        {"A=30+", "(((((ZQJOCKEY.SENEGAHI)<=19780601) AND ((ZQJOCKEY.SENEGAHI)>=0))))"},
        {"A=30:40", "(((((ZQJOCKEY.SENEGAHI)<=19780601) AND ((ZQJOCKEY.SENEGAHI)>=19770602)) OR "
                    "(((ZQJOCKEY.SENEGAHI)<=19680601) AND ((ZQJOCKEY.SENEGAHI)>=19670602))))"},
        {"AN=19800101", "(((ZQJOCKEY.SENEGAHI)=19800101))"},
        {"M=3:1:9&UDS=1", "((((ZQSEI2.MINARAI)='1') OR ((ZQSEI2.MINARAI)='3')))"},
        {"STN=O'B", "(((ZQJOCKEY.KYUSYA)=?))\n? O'B"},
        {"WNH=12+", "((((ZQJOCKEY.MKDATE)>=20080101)AND(((CLng(Mid(ZQJOCKEY.TOTAL, 1, 3))+CLng(Mid(ZQJOCKEY.HTOTAL, "
                    "1, 3))))>=12)))"},
        {"WNR=12", "((((ZQJOCKEY.MKDATE)<=20081231)AND(((CLng(Mid(ZQJOCKEY.RTOTAL, 1, 5))+CLng(Mid(ZQJOCKEY.HRTOTAL, "
                   "1, 5))))=1)))"},
        {"HH=500!", "(((ZQJOCKEY.HONSHOU) <> 500))"},
        {"H=10-", "((((ZQJOCKEY.HONSHOU)+(ZQJOCKEY.HHONSHOU)) <= 10))"},
        {"1H=12+", "((((ZQJOCKEY.MKDATE)>=20080101)AND((((" + year_wins + "+0)*100)/(" + year_rides + "))>=12)))"},
        {"2R=30<", "(((((" + career_two + "0)*100)/(" + career_rides + "))<30))"},
        {"P=7&M=0", ""},
        {"ZZ=1", ""},
    };
    for (const Case& c : cases) {
        Records<char> b(conv_jockeycmd(c.condition.c_str()));
        // A condition with nothing usable, such as P=7&M=0 or an unknown key, still gives a block,
        // with empty text. Null is left for an empty condition and for a number too large to hold,
        // as the two lines after the loop show.
        ASSERT_TRUE(b) << c.condition;
        EXPECT_EQ(scmd_flags(b.p), 4);
        EXPECT_EQ(shown(b.p), c.text) << c.condition;
    }
    EXPECT_EQ(conv_jockeycmd(""), nullptr);
    EXPECT_EQ(conv_jockeycmd("HH=99999999999+"), nullptr);
}

// Each condition runs as a plain search and as a block, and both must return the codes of the same
// SQL. Blanks inside a name are dropped (林 勇 searches for 林勇), and with T=4 a ? stands for one
// character, so A?B finds A|B, A%B and A_B.
TEST_F(LogicJockey, SearchesAndBlocksMatchSql) {
    struct Case {
        std::string condition, where;
    } cases[] = {
        {"NK=林&T=1", "SKISYU like '林%'"},
        {"NK=林 勇&T=1", "SKISYU like '林勇%'"},
        {"NY=キ&T=2", "SKANA like '%キ'"},
        {"NK=A?B&T=4", "SKISYU like 'A_B'"},
        {"P=2", "TOUZAI='2'"},
        {"SK=1", "SHIKAKU='1'"},
        {"AN=19800101", "SENEGAHI=19800101"},
        {"A=21-25", "SENEGAHI<=19870601 and SENEGAHI>=19820602"},
    };
    for (const Case& c : cases) {
        std::string sql = "select BKISYCD from ZQJOCKEY where " + c.where;
        Records<_tagJOCKEYREC> plain(get_jockey2cmd(c.condition.c_str()));
        ASSERT_TRUE(plain) << c.condition;
        EXPECT_EQ(codes<_tagJOCKEYREC>(plain.p), sql_codes(sql)) << c.condition;
        // The plain search promises its rows in KANA order, compared as bytes; the codes helper
        // sorts and would hide a wrong order.
        for (int i = 1; i < plain.size(); ++i) EXPECT_LE(std::memcmp(plain[i - 1].KANA, plain[i].KANA, 48), 0);
        Records<char> b(conv_jockeycmd(c.condition.c_str()));
        Records<_tagJOCKEYREC> sp(get_jockey2cmd_sp(b.p));
        ASSERT_TRUE(sp) << c.condition;
        EXPECT_EQ(codes<_tagJOCKEYREC>(sp.p), sql_codes(sql)) << c.condition << " as a block";
    }
    // The names of the readers' own rows.
    for (const char* n : {"O'Ne", "A|B", "A%B", "A_B", "ポ"}) {
        // The plain search asks for the whole name and the block for its beginning, which becomes
        // a LIKE. One hit each means that % and _ were taken as characters: as a wildcard, A_B
        // would also find A|B and A%B.
        std::string cond = std::string("NK=") + n + "&T=3";
        Records<_tagJOCKEYREC> plain(get_jockey2cmd(cond.c_str()));
        ASSERT_EQ(plain.size(), 1) << n;
        Records<char> b(conv_jockeycmd((std::string("NK=") + n + "&T=1").c_str()));
        Records<_tagJOCKEYREC> sp(get_jockey2cmd_sp(b.p));
        ASSERT_EQ(sp.size(), 1) << n;
        EXPECT_EQ(FIELD(sp[0], BKISYCD), FIELD(plain[0], BKISYCD)) << n;
    }
    // Joined with the rides: the jockeys of the runner rows with that affiliation.
    Records<char> conv(conv_jockeycmd("P=1&UDS=1"));
    Records<char> joined(make_scmd(scmd_jockey | scmd_race, scmd_text(conv.p), scmd_values(conv.p)));
    Records<_tagJOCKEYREC> ridden(get_jockey2cmd_sp(joined.p));
    ASSERT_TRUE(ridden);
    EXPECT_EQ(codes<_tagJOCKEYREC>(ridden.p),
              sql_codes("select distinct ZQJOCKEY.BKISYCD from ZQJOCKEY join ZQSEI2 on ZQJOCKEY.BKISYCD="
                        "ZQSEI2.BKISYCD where ZQSEI2.TOUZAI='1'"));
    // Two empty lists would also be equal, so the comparison above counts only if there are rows.
    EXPECT_GT(ridden.size(), 0);
}

// Other keys read a dash as a range and a colon as a list. For STN the dash is part of the name,
// so A-B finds that one stable and A- finds none, with an empty set as the result.
TEST_F(LogicJockey, AStableNameIsANameNeverARange) {
    // Stables whose names a range from "A" to "B" would take in.
    const struct {
        const char* code;
        const char* stable;
    } rows[] = {{"09900", "A"}, {"09901", "A-B"}, {"09902", "AB"}, {"09903", "B"}, {"09904", "A:B"}};
    // Reuses the five jockeys added in SetUp, whose codes 09900 to 09904 are the ones the cases
    // expect.
    for (const auto& r : rows)
        exec(std::string("update ZQJOCKEY set KYUSYA='") + r.stable + "' where BKISYCD='" + r.code + "'");
    const struct {
        const char* condition;
        std::vector<std::string> want;
    } cases[] = {
        {"STN=A-B", {"09901"}},
        {"STN=A", {"09900"}},
        {"STN=B", {"09903"}},
        {"STN=A-", {}},
        {"STN=A:B", {"09900"}},  // a list's first item, as the block reads it
    };
    for (const auto& c : cases) {
        Records<_tagJOCKEYREC> plain(get_jockey2cmd(c.condition));
        ASSERT_TRUE(plain) << c.condition;
        EXPECT_EQ(codes<_tagJOCKEYREC>(plain.p), c.want) << c.condition;
        Records<char> b(conv_jockeycmd(c.condition));
        Records<_tagJOCKEYREC> sp(get_jockey2cmd_sp(b.p));
        ASSERT_TRUE(sp) << c.condition;
        EXPECT_EQ(codes<_tagJOCKEYREC>(sp.p), c.want) << c.condition << " as a block";
    }
}

// The operator before the value decides whether the limit itself counts: >>= is at least and >= is
// more than, <<= is at most and <= is less than. Most cases put the limit right on the figure, so
// that a mix-up of the two shows.
TEST_F(LogicJockey, FiguresAndTheYear) {
    auto has = [](const void* r, const char* code) {
        auto c = codes<_tagJOCKEYREC>(r);
        return std::find(c.begin(), c.end(), code) != c.end();
    };
    // Jockey 00101 has 3, 5 and 5 placings in 25 rides this year: 12 percent wins, 8 of 25 = 32
    // for the first two, 13 of 25 = 52 for the first three. That is why 2H<<=32 keeps him and
    // 3H<=52 does not. His prizes are 1200 and 300, together 1500.
    struct Case {
        const char* condition;
        const char* code;
        bool kept;
    } cases[] = {
        {"1H>>=12", "00101", true},  // 3 of 25 this year: 120 tenths
        {"1H>=12", "00101", false},
        {"2H<<=32", "00101", true},
        {"3H<=52", "00101", false},
        {"1R>>=30", "00101", true},  // 3 of 10 in the career
        {"WNH>=2", "00101", true},
        {"WNR<<=2", "00101", false},
        {"HH>>=1200", "00101", true},
        {"SH>=300", "00101", false},
        {"H>>=1500", "00101", true},
        {"1H<<=0", "00104", true},   // no rides: every rate 0
        {"1H>=0", "00104", false},
        {"HH>=0", "00102", false},   // last year's prize is no longer this year's
        {"A=0+", "00103", false},    // no birth date
    };
    for (const Case& c : cases) {
        Records<_tagJOCKEYREC> r(get_jockey2cmd(c.condition));
        ASSERT_TRUE(r) << c.condition;
        EXPECT_EQ(has(r.p, c.code), c.kept) << c.condition;
    }
    // Jockey 00102 was last updated in 2007, so a fetch by code returns this year's figures as
    // zeros although the table holds nines.
    Records<_tagJOCKEYREC> old(get_jockey2code("00102"));
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(FIELD(old[0], TOTAL), "000000000000");
    EXPECT_EQ(FIELD(old[0], HONSHOU), "0000000");
    // The birth date is a condition that finds 00102 without touching his figures. Other jockeys
    // may share it, so the loop looks for his code among the results.
    Records<char> b(conv_jockeycmd(("AN=" + value("select SENEGAHI from ZQJOCKEY where BKISYCD='00102'")).c_str()));
    Records<_tagJOCKEYREC> stored(get_jockey2cmd_sp(b.p));
    ASSERT_GE(stored.size(), 1);
    bool found = false;
    for (int i = 0; i < stored.size(); ++i) {
        if (FIELD(stored[i], BKISYCD) != "00102") continue;
        found = true;
        EXPECT_EQ(FIELD(stored[i], TOTAL), "009009009009") << "the joined select keeps the stored figures";
    }
    EXPECT_TRUE(found);
    Records<_tagJOCKEYREC> all(get_jockey());
    ASSERT_TRUE(all);
    EXPECT_EQ(std::to_string(all.size()), value("select count(*) from ZQJOCKEY"));
    EXPECT_EQ(get_jockey2cmd(""), nullptr);
    // 4294967297 is 2 to the power 32 plus 1. Cut to 32 bits it would pass as 1, so the search
    // must refuse it and return null.
    EXPECT_EQ(get_jockey2cmd("1H>>=4294967297"), nullptr);
}

// Covers for stables what the jockey tests split up: block texts, fetches by code, searches both
// ways and the figure limits.
TEST_F(LogicStable, FetchesSearchesAndBlocks) {
    EXPECT_EQ(text_of(conv_stablecmd("NK=ア&T=3&P=0:2")),
              "(((ZQSTABLE.SKYUSYA) = ?) AND (((ZQSTABLE.RTMKMM) = ' ') OR ((ZQSTABLE.RTMKMM) = '2')))\n? ア");
    EXPECT_EQ(text_of(conv_stablecmd("NK=ア&T=3&P=0:2&UDS=1")),
              "(((ZQSTABLE.SKYUSYA) = ?) AND (((ZQSEI2.RTMKMM) = ' ') OR ((ZQSEI2.RTMKMM) = '2')))\n? ア");
    // M, SK and STN are keys of the jockey search; a stable condition skips them and keeps the
    // rest.
    EXPECT_EQ(text_of(conv_stablecmd("H=5+&M=1&SK=1&STN=x")), "((((ZQSTABLE.HONSHOU)+(ZQSTABLE.HHONSHOU)) >= 5))");
    EXPECT_EQ(text_of(conv_stablecmd("P=9")), "");
    // The flag names the master a block belongs to: 8 for stables, against 4 for jockeys and 2 for
    // sires.
    Records<char> flag(conv_stablecmd("P=1"));
    EXPECT_EQ(scmd_flags(flag.p), 8);

    Records<_tagSTABLEREC> one(get_stable2code("01001"));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(FIELD(one[0], TOTAL), "002004005010");
    EXPECT_EQ(FIELD(one[0], KYUSYA), logictest::expect_field(value("select KYUSYA from ZQSTABLE where BKYUSCD='01001'"),
                                                             TEXT_COLUMN(_tagSTABLEREC, KYUSYA)));
    EXPECT_EQ(FIELD(one[0], BKYUSYA), logictest::expect_field(value("select BKYUSYA from ZQSTABLE where BKYUSCD='01001'"),
                                                              TEXT_COLUMN(_tagSTABLEREC, BKYUSYA)));
    // A code without a record gives an empty set and not null, so callers must look at the size.
    Records<_tagSTABLEREC> zero(get_stable2code("00000"));
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero.size(), 0);
    Records<_tagSTABLEREC> old(get_stable2code("01002"));
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(FIELD(old[0], HONSHOU), "0000000");

    struct Case {
        std::string condition, where;
    } cases[] = {
        {"NK=橋本&T=1", "SKYUSYA like '橋本%'"},
        {"P=2", "RTMKMM='2'"},
        {"P=1:2", "RTMKMM in ('1','2')"},
        {"NY=ショウ&T=2", "SKANA like '%ショウ'"},
    };
    // As with jockeys, one SQL condition is the measure for both the plain search and the block.
    for (const Case& c : cases) {
        std::string sql = "select BKYUSCD from ZQSTABLE where " + c.where;
        Records<_tagSTABLEREC> plain(get_stable2cmd(c.condition.c_str()));
        ASSERT_TRUE(plain) << c.condition;
        EXPECT_EQ(codes<_tagSTABLEREC>(plain.p), sql_codes(sql)) << c.condition;
        Records<char> b(conv_stablecmd(c.condition.c_str()));
        Records<_tagSTABLEREC> sp(get_stable2cmd_sp(b.p));
        ASSERT_TRUE(sp) << c.condition;
        EXPECT_EQ(codes<_tagSTABLEREC>(sp.p), sql_codes(sql)) << c.condition << " as a block";
    }
    // P=0 of the plain search compares with '0'; the block's 0 is the blank.
    Records<_tagSTABLEREC> p0(get_stable2cmd("P=0"));
    ASSERT_TRUE(p0);
    EXPECT_EQ(codes<_tagSTABLEREC>(p0.p), sql_codes("select BKYUSCD from ZQSTABLE where RTMKMM='0'"));
    // Stable 01001 has the same 3 wins in 25 as jockey 00101, exactly 12 percent: inside the limit
    // with >>= and outside it with >=.
    Records<_tagSTABLEREC> rate(get_stable2cmd("1H>>=12"));
    ASSERT_TRUE(rate);
    auto got = codes<_tagSTABLEREC>(rate.p);
    EXPECT_NE(std::find(got.begin(), got.end(), "01001"), got.end());
    Records<_tagSTABLEREC> exact(get_stable2cmd("1H>=12"));
    got = codes<_tagSTABLEREC>(exact.p);
    EXPECT_EQ(std::find(got.begin(), got.end(), "01001"), got.end());
    // Each planted name must find its own stable and no other, even as a prefix search; a live
    // wildcard in A_B would give three rows.
    for (const char* n : {"O'Ne", "A|B", "A%B", "A_B", "ポ"}) {
        Records<_tagSTABLEREC> r(get_stable2cmd((std::string("NK=") + n + "&T=1").c_str()));
        EXPECT_EQ(r.size(), 1) << n;
    }
}

// Sire conditions have keys of their own, and years of birth take the place of birth dates.
TEST_F(LogicSire, FetchesSearchesAndBlocks) {
    // Ages here count the year of birth as one: age 7 in 2008 means 2008 - 7 + 1 = 2002, and 15+
    // means 1994 or earlier. K=5 becomes every TKYO from 3 up, and K=-1 yields no text. With FN
    // and MN together the bound values follow the order of their placeholders.
    struct Text {
        const char* condition;
        const char* text;
    } texts[] = {
        {"A=7:15+", "((((ZQSIRE.SEINEN)=2002) OR ((ZQSIRE.SEINEN)<=1994)))"},
        {"C=08+", "((((ZQSIRE.KEIROCD) >= '08')))"},
        {"K=1:5", "((((ZQSIRE.TKYO) = '1') OR ((ZQSIRE.TKYO) >= '3')))"},
        {"D=2&O=0", "((((ZQSIRE.TDAT)='2')) AND (((ZQSIRE.TOMO)='0')))"},
        {"AN=2000", "(((ZQSIRE.SEINEN)=2000))"},
        {"FN=O'B&MN=x", "(((ZQSIRE.TTBAMEI)=?) AND ((ZQSIRE.THBAMEI)=?))\n? O'B\n? x"},
        {"S=012", "(((ZQSIRE.SANTICD)='012'))"},
        {"N=a b&T=3", "(((ZQSIRE.TBAMEI) = ?))\n? a b"},
        {"K=-1", ""},
        {"1=5+", "((CLng(((((CLng(Mid(ZQSIRE.SSIBA, 1, 4))+CLng(Mid(ZQSIRE.SDEAT, 1, 4))+CLng(Mid(ZQSIRE.SSYOU, 1, "
                 "4)))+0)*100)/((CLng(Mid(ZQSIRE.SSIBA, 1, 4))+CLng(Mid(ZQSIRE.SSIBA, 5, 4))+CLng(Mid(ZQSIRE.SSIBA, 9, "
                 "4))+CLng(Mid(ZQSIRE.SSIBA,13, 4))+CLng(Mid(ZQSIRE.SDEAT, 1, 4))+CLng(Mid(ZQSIRE.SDEAT, 5, "
                 "4))+CLng(Mid(ZQSIRE.SDEAT, 9, 4))+CLng(Mid(ZQSIRE.SDEAT,13, 4))+CLng(Mid(ZQSIRE.SSYOU, 1, "
                 "4))+CLng(Mid(ZQSIRE.SSYOU, 5, 4))+CLng(Mid(ZQSIRE.SSYOU, 9, 4))+CLng(Mid(ZQSIRE.SSYOU,13, "
                 "4))+0.0000001))+0.5))>=5))"},
    };
    for (const Text& t : texts) {
        Records<char> b(conv_sirecmd(t.condition));
        ASSERT_TRUE(b) << t.condition;
        EXPECT_EQ(scmd_flags(b.p), 2);
        EXPECT_EQ(shown(b.p), t.text) << t.condition;
    }
    // The ポ case compares the stored bytes in hexadecimal, 83 7C being its Shift-JIS code. Names
    // with special characters are checked by plain equality, since each occurs once.
    struct Case {
        std::string condition, where;
    } cases[] = {
        {"A=7:15+", "SEINEN=2002 or SEINEN<=1994"},
        {"C=08", "KEIROCD='08'"},
        {"K=1", "TKYO='1'"},
        {"N=ポ&T=1", "hex(TBAMEI) like '837C%'"},
        {"N=O'Ne&T=3", "TBAMEI='O''Ne'"},
        {"N=A%B&T=1", "TBAMEI='A%B'"},
        {"N=A_B&T=2", "TBAMEI='A_B'"},
        {"N=A|B&T=3", "TBAMEI='A|B'"},
    };
    for (const Case& c : cases) {
        std::string sql = "select SYUBOCD from ZQSIRE where " + c.where;
        Records<_tagSIREREC> plain(get_sire2cmd(c.condition.c_str()));
        ASSERT_TRUE(plain) << c.condition;
        EXPECT_EQ(codes<_tagSIREREC>(plain.p, 7), sql_codes(sql)) << c.condition;
        // Plain results come in byte order of the name, checked before sorting by code can hide
        // it.
        for (int i = 1; i < plain.size(); ++i) EXPECT_LE(std::memcmp(plain[i - 1].TBAMEI, plain[i].TBAMEI, 34), 0);
        Records<char> b(conv_sirecmd(c.condition.c_str()));
        Records<_tagSIREREC> sp(get_sire2cmd_sp(b.p));
        ASSERT_TRUE(sp) << c.condition;
        EXPECT_EQ(codes<_tagSIREREC>(sp.p, 7), sql_codes(sql)) << c.condition << " as a block";
    }
    // Runs a plain search and tells whether a code is in the result; a null result is reported as
    // a failure of its own.
    auto has = [](const char* cond, const char* code) {
        Records<_tagSIREREC> r(get_sire2cmd(cond));
        EXPECT_TRUE(r) << cond;
        auto c = codes<_tagSIREREC>(r.p, 7);
        return std::find(c.begin(), c.end(), code) != c.end();
    };
    EXPECT_TRUE(has("1>>=12", "9000377"));  // 3 of 25 offspring runs this year
    EXPECT_FALSE(has("1>=12", "9000377"));
    // A sire without runs has rate 0, so he is kept by at least 0 and dropped by more than 0.
    EXPECT_TRUE(has("1>>=0", "0990000"));   // no runs
    EXPECT_FALSE(has("1>=0", "0990000"));
    // Blanks after the name are ignored, but the name must match as a whole: its beginning alone
    // finds nothing.
    EXPECT_TRUE(has("FN=ザドゴー  ", "9000377"));
    EXPECT_FALSE(has("FN=ザド", "9000377"));
    // Fails if the sire is kept by at least 0 but not by at most 0, that is, if his rate is above
    // zero. The stored nines of SNEN2 alone would give 9 in 36, or 25 percent.
    EXPECT_FALSE(has("1>>=0", "9000378") && !has("1<<=0", "9000378")) << "last year's figures cleared";

    Records<_tagSIREREC> old(get_sire2code("9000378"));
    ASSERT_EQ(old.size(), 1);
    // Clearing touches the yearly figures and leaves the master data, such as the year of birth,
    // as stored.
    EXPECT_EQ(FIELD(old[0], SNEN2), std::string(16, '0'));
    EXPECT_EQ(FIELD(old[0], SEINEN), value("select SEINEN from ZQSIRE where SYUBOCD='9000378'"));
    // Sire 9000378 got TKYO 3 in SetUp, so this block must return him, this time with the nines
    // still in place.
    Records<char> b(conv_sirecmd("K=3"));
    Records<_tagSIREREC> stored(get_sire2cmd_sp(b.p));
    bool found = false;
    for (int i = 0; i < stored.size(); ++i)
        if (FIELD(stored[i], SYUBOCD) == "9000378") found = FIELD(stored[i], SNEN2) == "0009000900090009";
    EXPECT_TRUE(found) << "the joined select keeps the stored figures";
    Records<_tagSIREREC> zero(get_sire2code("0000000"));
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero.size(), 0);
    // The argument picks the list: 0 reads the entries of ZQSFLIST, 1 those of ZQSMLIST.
    Records<_tagUMADIMSIRE> fathers(get_sirefm(0)), mothers(get_sirefm(1));
    ASSERT_TRUE(fathers);
    ASSERT_TRUE(mothers);
    EXPECT_EQ(std::to_string(fathers.size()), value("select count(*) from ZQSFLIST"));
    EXPECT_EQ(std::to_string(mothers.size()), value("select count(*) from ZQSMLIST"));
    EXPECT_EQ(get_sire2cmd(""), nullptr);
}
