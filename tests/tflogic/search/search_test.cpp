// The horse master's fetches, the detail horse search and the horse
// condition block, on a copy of the sample world with today fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "search_env.h"
#include "tflogic/cross.h"
#include "tflogic/horse_search.h"
#include "tflogic/race_scmd.h"
#include "tflogic/scmd.h"
#include "win/clock.h"

using logictest::Records;

namespace {

// The tests run horse conditions in two ways and compare both with plain SQL: get_uma2cmd takes
// the condition string directly, while conv_umacmd turns it into a block that get_uma2cmd_sp runs.
// SetUp writes regions, prizes, results and awkward names whose values and codes the cases name
// outright, so a change there changes expected results. codes and sql_codes sort both sides, so
// they compare only which horses were found; names_sorted checks the order by name separately.
// Ages depend on the fixed clock of the base class.
class SearchWorld : public logictest::SearchDay {
protected:
    void SetUp() override {
        SearchDay::SetUp();
        // Without this check the updates would go on after a failed base SetUp, because a fatal
        // assertion leaves only the function it stands in.
        if (HasFatalFailure()) return;
        // Regions, prizes and results the sample leaves blank.
        exec("update ZQHORSE set RTMKMM='1' where UMACD<'0200050'");
        // Horses from 0200080 on keep the region the sample gives them, so the P cases find '1',
        // '3' and the remaining value side by side.
        exec("update ZQHORSE set RTMKMM='3' where UMACD>='0200050' and UMACD<'0200080'");
        // SYOKIN in thousands of yen, SYOKIN3 the remaining yen.
        exec("update ZQHORSE set SYOKIN=5000, SYOKIN3=0 where UMACD='0200001'");
        // Three horses around one limit: 4999 thousand and 999 yen is 4,999,999, the horse before
        // has exactly 5,000,000 and the next 5,000,001. PrizeAndRateFilter uses them to tell
        // inclusive from strict limits.
        exec("update ZQHORSE set SYOKIN=4999, SYOKIN3=999 where UMACD='0200002'");
        exec("update ZQHORSE set SYOKIN=5000, SYOKIN3=1 where UMACD='0200003'");
        // 3 wins, 5 seconds, 5 thirds and 12 worse in 25 runs over two fields.
        exec("update ZQHORSE set SRTOTAL='02030308', DLTOTAL='01020204', SLTOTAL='00000000', DRTOTAL='00000000', "
             "TTOTAL='00000000', HTOTAL='00000000' where UMACD='0200004'");
        // Names the readers must take as text.
        const char* names[] = {"O'Ne", "A&B", "A|B", "A%B", "A_B", "AxB", "ポニー", "ポ", "ソ!"};
        int n = 0;
        for (const char* name : names) {
            char code[32];
            // The position in the list becomes the end of the code: "O'Ne" is 0990000 and "ポニー"
            // 0990006. Later tests name these codes, so new names belong at the end of the list.
            std::snprintf(code, sizeof code, "09900%02d", n++);
            std::string quoted;
            // Doubles quotes for the SQL literal only; the table holds the name as listed. The
            // loop goes byte by byte, which leaves double-byte characters intact because their
            // bytes are copied unchanged.
            for (const char* p = name; *p; ++p) quoted += *p == '\'' ? std::string("''") : std::string(1, *p);
            exec(std::string("insert into ZQHORSE (UMACD,KBAMEI,SEINEN,SEIBET,KEIROCD,UMAKICD,RTMKMM,SYOKIN,SYOKIN3,"
                             "MFCODE,MFNAME,MNEGAHI,MKDATE) values ('") +
                 code + "','" + quoted + "',20050410,'1','01','00',' ',0,0,'9999999','" + quoted +
                 "',20080101,20080101)");
            // The dam-sire table gets the same names, all under the one code 9999999, so these
            // rows count as a single dam sire wherever codes must be distinct.
            exec(std::string("insert into ZQHORSEFM (UMACD,MFCODE,MFNAME) values ('") + code + "','9999999','" +
                 quoted + "')");
        }
    }
    // Sorts the codes, so comparisons do not depend on the order of the records. Each code is read
    // as 7 bytes by length, and the records must be of type _tagZQBUMAREC.
    static std::vector<std::string> codes(const void* recs) {
        std::vector<std::string> out;
        auto* r = static_cast<const _tagZQBUMAREC*>(recs);
        for (int i = 0; i < get_rec_size(r); ++i) out.push_back(std::string(r[i].UMACD, 7));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Takes the text from "from" on, so a case can join other tables. DISTINCT is needed for those
    // joins, because a horse has one runner row for each race it ran.
    static std::vector<std::string> sql_codes(const std::string& from_where) {
        std::vector<std::string> out = column("select distinct ZQHORSE.UMACD " + from_where);
        std::sort(out.begin(), out.end());
        return out;
    }
};

class LogicHorse : public SearchWorld {};
class LogicBlock : public SearchWorld {};

// Compares the 30 bytes of the name field as raw bytes, so the order is that of the character
// codes. Equal names may follow each other, and a set of no or one record counts as sorted.
bool names_sorted(const _tagZQBUMAREC* r) {
    for (int i = 1; i < get_rec_size(r); ++i)
        if (std::memcmp(r[i - 1].KBAMEI, r[i].KBAMEI, 30) > 0) return false;
    return true;
}

}  // namespace

TEST_F(LogicHorse, FetchesByDamListsAndSire) {
    Records<_tagZQBUMAREC> none(get_uma2mcode("0000000"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);

    std::string dam = value("select MCODE from ZQHORSE where UMACD='0200001'");
    Records<_tagZQBUMAREC> foals(get_uma2mcode(dam.c_str()));
    ASSERT_TRUE(foals);
    // The horse 0200001 supplied the dam code, so at least this foal is expected and foals[0]
    // below has a record to read.
    EXPECT_EQ(codes(foals.p), sql_codes("from ZQHORSE where MCODE='" + dam + "'"));
    EXPECT_TRUE(names_sorted(foals.p));
    // The age is the year's, not the stored one.
    _tagZQBUMAREC first = foals[0];
    // check_layout compares the record with the stored row, but the fetch works out the age anew.
    // The copy therefore gets the stored age back first, so that this one field does not fail the
    // comparison.
    std::memcpy(first.NENREI, logictest::expect_field(value("select NENREI from ZQHORSE where UMACD='" +
                                                            FIELD(first, UMACD) + "'"), TEXT_COLUMN(_tagZQBUMAREC, NENREI))
                                  .data(), 2);
    logictest::check_layout(&first, horse_layout, horse_layout_columns, 0,
                            "from ZQHORSE where UMACD='" + FIELD(first, UMACD) + "'");

    Records<_tagUMAHMREC> dams(get_umahm());
    ASSERT_TRUE(dams);
    EXPECT_EQ(std::to_string(dams.size()), value("select count(*) from ZQHMLIST"));
    for (int i = 1; i < dams.size(); ++i) EXPECT_LE(std::memcmp(dams[i - 1].BAMEI, dams[i].BAMEI, 34), 0);

    Records<_tagUMABASEREC> owners(get_umabase(0)), breeders(get_umabase(1));
    ASSERT_TRUE(owners);
    ASSERT_TRUE(breeders);
    EXPECT_EQ(std::to_string(owners.size()), value("select count(*) from ZQBANUSILIST"));
    EXPECT_EQ(std::to_string(breeders.size()), value("select count(*) from ZQSEISANLIST"));
    ASSERT_GT(owners.size(), 0);
    // The first owner must be the smallest name in the table, which checks the sort order without
    // comparing the whole list.
    EXPECT_EQ(FIELD(owners[0], NAME), logictest::expect_field(value("select min(BANUSI) from ZQBANUSILIST"),
                                                              TEXT_COLUMN(_tagUMABASEREC, NAME)));

    Records<_tagZQBUMAREC> sire(get_sirecode_uma2code("0200001"));
    ASSERT_TRUE(sire);
    ASSERT_EQ(sire.size(), 1);
    EXPECT_EQ(FIELD(sire[0], UMACD), "0200001");
    EXPECT_EQ(FIELD(sire[0], SYUBOCD), value("select SYUBOCD from ZQHORSE where UMACD='0200001'"));
    // This fetch fills in codes only: the name stays 30 spaces, although the horse has one in the
    // master.
    EXPECT_EQ(FIELD(sire[0], KBAMEI), std::string(30, ' '));
    Records<_tagZQBUMAREC> missing(get_sirecode_uma2code("0'99999"));
    ASSERT_TRUE(missing) << "a horse the table lacks is no failure";
    EXPECT_EQ(missing.size(), 0);
}

TEST_F(LogicHorse, AgeFollowsTheYear2000Rule) {
    Records<_tagZQBUMAREC> h(get_uma2cmd("N=ポニー&T=3"));
    ASSERT_TRUE(h);
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(FIELD(h[0], NENREI), "03") << "born 10 April 2005, fetched in 2008";
    // 0990006 is the horse "ポニー" from SetUp. Born in 1997 and fetched in 2000, it is 3 by
    // subtraction, yet "04" is expected: up to the year 2000 the year of birth counted as one, so
    // 2000 - 1997 + 1 = 4.
    exec("update ZQHORSE set SEINEN=19970101 where UMACD='0990006'");
    // This clock replaces the one of the base class until the end of the test, so the fetch below
    // sees 1 March 2000.
    win::FixedClock y2000(2000, 3, 1);
    Records<_tagZQBUMAREC> old(get_uma2cmd("N=ポニー&T=3"));
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(FIELD(old[0], NENREI), "04");
}

TEST_F(LogicHorse, SearchesMatchAnIndependentQuery) {
    std::string sire = value("select FNAME from ZQHORSE where UMACD='0200001'");
    // A=n stands for the age n-1: in 2008 A=3:4 means ages 2 and 3, born in 2006 and 2005, and
    // A=6+ means 5 or older, born in 2003 or before. C=08 takes in every higher code too. With N,
    // the T key gives the form: 1 prefix, 2 suffix, 4 a pattern in which * and ? are wildcards.
    struct Case {
        std::string condition, where;
    } cases[] = {
        {"S=2", "SEIBET='2'"},
        {"S=1:2", "SEIBET in ('1','2')"},
        {"A=3:4", "SEINEN between 20050000 and 20069999"},
        {"A=6+", "SEINEN <= 20039999"},
        {"C=08", "KEIROCD >= '08'"},
        {"C=01:08", "(KEIROCD = '01' or KEIROCD >= '08')"},
        {"K=01", "UMAKICD='01'"},
        {"P=4", "RTMKMM=' '"},
        {"P=1:3", "RTMKMM in ('1','3')"},
        {"FN=" + sire, "FNAME='" + sire + "'"},
        {"S=1&P=3", "SEIBET='1' and RTMKMM='3'"},
        {"N=A&T=1", "KBAMEI like 'A%'"},
        {"N=B&T=2", "KBAMEI like '%B'"},
        {"N=A*B&T=4", "KBAMEI like 'A%B'"},
        {"N=A?B&T=4", "KBAMEI like 'A_B'"},
        {"ZZ=1&S=0", "SEIBET='0'"},
    };
    for (const Case& c : cases) {
        Records<_tagZQBUMAREC> r(get_uma2cmd(c.condition.c_str()));
        ASSERT_TRUE(r) << c.condition;
        EXPECT_EQ(codes(r.p), sql_codes("from ZQHORSE where " + c.where)) << c.condition;
        EXPECT_TRUE(names_sorted(r.p)) << c.condition;
    }
    // A place name that is not known must find no horse. Dropping the filter instead would return
    // the whole master.
    Records<_tagZQBUMAREC> place(get_uma2cmd("SNT=no such place"));
    ASSERT_TRUE(place);
    EXPECT_EQ(place.size(), 0);
}

// Quotes, bars, percent signs and underscores in a name must match only themselves, both in the
// direct search and as a block. For instance A%B with T=1 may find only 0990003, although as a
// pattern it would also match AxB.
TEST_F(LogicHorse, NamesAreTextInEveryForm) {
    struct Case {
        const char* condition;
        std::vector<std::string> want;
    } cases[] = {
        {"N=O'Ne&T=3", {"0990000"}},
        {"N=A|B&T=3", {"0990002"}},
        {"N=A%B&T=1", {"0990003"}},
        {"N=A_B&T=2", {"0990004"}},
        {"N=ポ&T=3", {"0990007"}},
        {"N=ソ!&T=1", {"0990008"}},
    };
    for (const Case& c : cases) {
        Records<_tagZQBUMAREC> r(get_uma2cmd(c.condition));
        ASSERT_TRUE(r) << c.condition;
        EXPECT_EQ(codes(r.p), c.want) << c.condition;
        // The same condition goes through the block as well, where the name is a bound value and
        // not part of the text, so the two paths are checked against one expected list.
        Records<char> block(conv_umacmd(c.condition));
        ASSERT_TRUE(block) << c.condition;
        Records<_tagZQBUMAREC> b(get_uma2cmd_sp(block.p));
        ASSERT_TRUE(b) << c.condition;
        EXPECT_EQ(codes(b.p), c.want) << c.condition << " as a block";
    }
    // Every name starting with the double-byte character whose trail byte is "|".
    Records<_tagZQBUMAREC> po(get_uma2cmd("N=ポ&T=1"));
    ASSERT_TRUE(po);
    // Comparing the hex form tests the stored bytes themselves: 83 7C at the start of the name.
    // The LIKE pattern then holds plain letters and digits, so the character set plays no part on
    // the expected side.
    EXPECT_EQ(codes(po.p), sql_codes("from ZQHORSE where hex(KBAMEI) like '837C%'"));
    // SetUp added two names with this first character, "ポニー" and "ポ", so fewer than two records
    // would mean the prefix search lost one.
    EXPECT_GE(po.size(), 2);
    // A dam sire named with "&" is found by its name as it stands.
    Records<_tagUMADIMSIRE> ds(get_umadimsire2name("A&B"));
    ASSERT_TRUE(ds);
    ASSERT_EQ(ds.size(), 1);
    EXPECT_EQ(FIELD(ds[0], MFCODE), "9999999");
    Records<_tagUMADIMSIRE> byquote(get_umadimsire2cmd("N=O' Ne&T=3"));
    ASSERT_TRUE(byquote);
    EXPECT_EQ(byquote.size(), 1) << "blanks are removed from the dam-sire name";
}

TEST_F(LogicHorse, DamSiresAreDistinct) {
    std::string code = value("select MFCODE from ZQHORSEFM where UMACD='0200001'");
    Records<_tagUMADIMSIRE> one(get_umadimsire2code(code.c_str()));
    ASSERT_TRUE(one);
    ASSERT_EQ(one.size(), 1) << "several horses out of the same dam sire";
    EXPECT_EQ(FIELD(one[0], MFCODE), code);
    Records<_tagUMADIMSIRE> zero(get_umadimsire2code("0000000"));
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero.size(), 0);
    Records<_tagUMADIMSIRE> all(get_umadimsire2cmd("N=&T=1"));
    ASSERT_TRUE(all);
    // Counts codes, not rows: the nine rows that SetUp added share the code 9999999 and count
    // once.
    EXPECT_EQ(std::to_string(all.size()), value("select count(distinct MFCODE) from ZQHORSEFM"));
    // Strictly ascending codes show both the order and that no dam sire is returned twice.
    for (int i = 1; i < all.size(); ++i) EXPECT_LT(std::memcmp(all[i - 1].MFCODE, all[i].MFCODE, 7), 0);
}

TEST_F(LogicHorse, PrizeAndRateFilter) {
    auto has = [](const void* r, const char* code) {
        auto c = codes(r);
        return std::find(c.begin(), c.end(), code) != c.end();
    };
    // A doubled sign includes the limit and a single one leaves it out: HH<<=500 keeps exactly
    // 5,000,000 yen, HH<=500 does not. Prizes are given in units of 10,000 yen with fractions
    // allowed, so 499.9999 is 4,999,999 yen. The keys 1, 2 and 3 are the rates of finishing first,
    // in the first two and in the first three, in percent.
    struct Case {
        const char* condition;
        const char* code;
        // Says whether the horse in code must be in the result; the other horses found do not
        // matter to the case.
        bool kept;
    } cases[] = {
        {"HH<<=500", "0200001", true},   // exactly 5,000,000 yen
        {"HH<=500", "0200001", false},
        {"H>>=500", "0200001", true},
        {"HH>>=500", "0200002", false},  // 4,999,999
        {"HH>=500", "0200003", true},    // 5,000,001
        {"HH<<=499.9999", "0200002", true},
        {"1>>=12", "0200004", true},     // 3 of 25: 120 tenths
        {"1>=12", "0200004", false},
        {"2>>=32", "0200004", true},     // 8 of 25: 320
        {"3<=52", "0200004", false},     // 13 of 25: 520
        {"3<<=52", "0200004", true},
        {"1<<=0", "0200005", true},      // no runs: rate 0
        {"1>>=1", "0200005", false},
    };
    for (const Case& c : cases) {
        Records<_tagZQBUMAREC> r(get_uma2cmd(c.condition));
        ASSERT_TRUE(r) << c.condition;
        EXPECT_EQ(has(r.p, c.code), c.kept) << c.condition;
        // The filter must not disturb the order by name.
        EXPECT_TRUE(names_sorted(r.p)) << c.condition;
    }
    EXPECT_EQ(rate_tenths(3, 25), 120);
    // Without runs the rate is defined as 0, not as a division by zero. The case 1<<=0 above
    // relies on this to keep a horse that never ran.
    EXPECT_EQ(rate_tenths(0, 0), 0);
}

TEST_F(LogicHorse, BadConditions) {
    EXPECT_EQ(get_uma2cmd(""), nullptr);
    EXPECT_EQ(get_uma2cmd(nullptr), nullptr);
    // The number is 2 to the power of 32 plus 1; cut to 32 bits it would read as 1 and filter by a
    // limit nobody asked for.
    EXPECT_EQ(get_uma2cmd("1>>=4294967297"), nullptr) << "never wrapped to 1";
    EXPECT_EQ(get_uma2cmd("HH>>=99999999999"), nullptr);
    EXPECT_EQ(get_umadimsire2cmd(""), nullptr);
    // A condition with only an unknown key is accepted and filters nothing, so the whole master
    // comes back, whereas a condition with no text at all is refused.
    Records<_tagZQBUMAREC> all(get_uma2cmd("ZZ=1"));
    ASSERT_TRUE(all);
    EXPECT_EQ(std::to_string(all.size()), value("select count(*) from ZQHORSE"));
}

// ---------------------------------------------------------------------------

TEST_F(LogicBlock, ConditionTextsAsWritten) {
    // Each total holds four two-digit counts: firsts, seconds, thirds and worse. Wins are the
    // first pair of all six totals; for horse 0200004 that is 02 + 01 = 3. The double spaces stay
    // because the text is compared to the character.
    const std::string wins =
        "(CLng(Mid(ZQHORSE.SRTOTAL, 1, 2))+CLng(Mid(ZQHORSE.SLTOTAL, 1, 2))+CLng(Mid(ZQHORSE.DRTOTAL, 1, 2))+"
        "CLng(Mid(ZQHORSE.DLTOTAL, 1, 2))+CLng(Mid(ZQHORSE.TTOTAL,  1, 2))+CLng(Mid(ZQHORSE.HTOTAL,  1, 2)))";
    // Typed names stand as markers; their values, in order, are bound.
    struct Case {
        // Choices come out sorted, and those out of range are dropped: S=2:1:5 gives '1' and '2'.
        // Prizes with a sign are scaled to the column, which holds thousands of yen, so HH=500+
        // becomes >= 5000. With UDS=1 the clauses test the runner rows in ZQSEI2, not the horse
        // master.
        const char* condition;
        // In names * and ? become % and _ only with T=4. With T=1 a typed % or ! is escaped, so
        // 1%! is bound as 1!%!!%, the last % being the prefix wildcard. An & ends a value, so
        // N=a&b searches for a alone.
        std::string text;
        // Defaults to none, so cases without a typed name can leave it out; for them the block
        // must hold no value at all.
        std::vector<std::string> values = {};
    } cases[] = {
        {"N=O'Neil&T=3", "(((ZQHORSE.KBAMEI) = ?))", {"O'Neil"}},
        {"N=ab", "(((ZQHORSE.KBAMEI) Like ?))", {"ab%"}},
        {"N=ab&T=2", "(((ZQHORSE.KBAMEI) Like ?))", {"%ab"}},
        {"N=a*b?&T=4", "(((ZQHORSE.KBAMEI) Like ?))", {"a%b_"}},
        {"N=1%!&T=1", "(((ZQHORSE.KBAMEI) Like ? ESCAPE '!'))", {"1!%!!%"}},
        {"N=a&b&T=3", "(((ZQHORSE.KBAMEI) = ?))", {"a"}},
        {"S=2:1:5", "((((ZQHORSE.SEIBET) = '1') OR ((ZQHORSE.SEIBET) = '2')))"},
        {"S=1&UDS=1", "((((ZQSEI2.SEIBET) = '1')))"},
        {"A=3:10+", "(((CLng((ZQHORSE.SEINEN) / 10000) = 2006) OR (CLng((ZQHORSE.SEINEN) / 10000) <= 1999)))"},
        {"A=12:3&UDS=1", "((((ZQSEI2.NENREI)=2) OR ((ZQSEI2.NENREI)>=9)))"},
        {"C=9:1", "((((ZQHORSE.KEIROCD) = '01') OR ((ZQHORSE.KEIROCD) >= '08')))"},
        {"K=26", "(((ZQHORSE.UMAKICD) IN ('26','27')))"},
        {"K=1:4", "(((ZQHORSE.UMAKICD) IN ('01','04','07','08','10','12','24','25')))"},
        {"P=4:2:7", "((((ZQHORSE.RTMKMM) = '2') OR ((ZQHORSE.RTMKMM) = ' ')))"},
        {"HH=500+", "(((ZQHORSE.SYOKIN) >= 5000))"},
        {"HH=500", "(((ZQHORSE.SYOKIN) = 500))"},
        {"SR=12!", "(((ZQHORSE.HSSYOKIN) <> 120))"},
        {"R=3-", "(((ZQHORSE.SSYOKIN) <= 30))"},
        {"1=30>", "((CLng((((" + wins + "+0)*100)/(" + "X" + ")+0.5))>30))"},
        {"FN=O'B", "(((ZQHORSE.FNAME)=?))", {"O'B"}},
        {"STN=a&BNS=b&UDS=1", "(((ZQSEI2.KYUSYA)=?) AND ((ZQSEI2.BANUSI)=?))", {"a", "b"}},
        {"SNT=no such place", "(((ZQHORSE.SANTICD)='   '))"},
        {"BNS=a|b&SSN=c&d", "(((ZQHORSE.BANUSI)=?) AND ((ZQHORSE.SEISAN)=?))", {"a|b", "c"}},
        {"T=2", ""},
        {"S=x:9x&C=", ""},
        {"HH=x+", ""},
    };
    for (const Case& c : cases) {
        Records<char> b(conv_umacmd(c.condition));
        ASSERT_TRUE(b) << c.condition;
        EXPECT_EQ(scmd_flags(b.p), 1);
        std::string text = scmd_text(b.p);
        // The divisor of the rate is long, so the expected text has X in its place. The code cuts
        // out what lies between "/(" and "+0.0000001)", a mark of 11 characters, and compares the
        // rest. The tiny addend keeps the divisor above zero for a horse without runs.
        if (c.text.find("/(X)") != std::string::npos) {
            // The runs total: 24 counts and the tiny addend.
            size_t at = text.find("/((");
            ASSERT_NE(at, std::string::npos);
            size_t end = text.find("+0.0000001)", at);
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(text.substr(0, at + 2) + "X" + text.substr(end + 11), c.text);
            // The last term of the sum is checked by itself, since the cut above removed it:
            // characters 7 and 8 of HTOTAL, the fourth count of the sixth total.
            EXPECT_NE(text.find("CLng(Mid(ZQHORSE.HTOTAL,  7, 2))+0.0000001)"), std::string::npos);
        } else {
            EXPECT_EQ(text, c.text) << c.condition;
        }
        EXPECT_EQ(scmd_values(b.p), c.values) << c.condition;
        // Flags, the text, the count and the values, each value ended.
        int size = 4 + static_cast<int>(text.size()) + 1 + 4;
        for (const std::string& v : c.values) size += static_cast<int>(v.size()) + 1;
        EXPECT_EQ(b.size(), size) << c.condition;
    }
    EXPECT_EQ(conv_umacmd(""), nullptr);
    EXPECT_EQ(conv_umacmd("HH=99999999999+"), nullptr);
    // 300,000,000 still fits into 32 bits, but the scaled value of 3,000,000,000 is above the
    // limit of 2,147,483,647, so the check has to cover the result and not only the typed number.
    EXPECT_EQ(conv_umacmd("HH=300000000+"), nullptr) << "times ten leaves 32 bits";
}

// Where the test above fixes the wording of a block, this one runs blocks and checks that the
// wording selects the right horses.
TEST_F(LogicBlock, BlocksSelectWhatSqlSelects) {
    // A horse of the sample with runs: its name, sex and stable as raced.
    auto runner = rows("select UMACD, KBAMEI, SEIBET, KYUSYA from ZQSEI2 limit 1");
    ASSERT_EQ(runner.size(), 1u);
    std::string stable = runner[0][3].value_or("");
    // 1=12+ must find only 0200004, whose 3 wins in 25 runs are exactly 12 percent, so the plus
    // sign includes the limit. T=1 alone gives an empty text and returns the whole master apart
    // from a blank horse code.
    struct Case {
        std::string condition, from_where;
    } cases[] = {
        {"S=2", "from ZQHORSE where SEIBET='2'"},
        {"A=3:5+", "from ZQHORSE where SEINEN between 20060000 and 20069999 or SEINEN <= 20049999"},
        {"C=08&P=1", "from ZQHORSE where KEIROCD>='08' and RTMKMM='1'"},
        {"K=26", "from ZQHORSE where UMAKICD in ('26','27')"},
        {"HH=500+", "from ZQHORSE where SYOKIN>=5000"},
        {"1=12+", "from ZQHORSE where UMACD='0200004'"},
        {"T=1", "from ZQHORSE where UMACD<>'       '"},
        {"S=1&UDS=1", "from ZQHORSE join ZQSEI2 on ZQHORSE.UMACD=ZQSEI2.UMACD where ZQSEI2.SEIBET='1'"},
        {"STN=" + stable + "&UDS=1",
         "from ZQHORSE join ZQSEI2 on ZQHORSE.UMACD=ZQSEI2.UMACD where ZQSEI2.KYUSYA='" + stable + "'"},
    };
    for (const Case& c : cases) {
        Records<char> conv(conv_umacmd(c.condition.c_str()));
        ASSERT_TRUE(conv) << c.condition;
        // A block that tests the runner rows goes with a race block.
        bool uds = c.condition.find("UDS") != std::string::npos;
        // conv_umacmd marks its block as a horse block even when the text names ZQSEI2. The block
        // is rebuilt with the race kind added, and the bound values must be carried over too, or
        // the marker in the STN case would have no value.
        Records<char> b(make_scmd(scmd_horse | (uds ? scmd_race : 0), scmd_text(conv.p), scmd_values(conv.p)));
        Records<_tagZQBUMAREC> r(get_uma2cmd_sp(b.p));
        ASSERT_TRUE(r) << c.condition;
        EXPECT_EQ(codes(r.p), sql_codes(c.from_where)) << c.condition;
        EXPECT_TRUE(names_sorted(r.p)) << c.condition;
        for (int i = 0; i < r.size(); ++i) {
            int born = std::stoi(FIELD(r[i], SEINEN).substr(0, 4));
            // From 2001 on the age is simply the difference of the years, so at the fixed date a
            // horse born in 2005 must show 3.
            ASSERT_EQ(std::stoi(FIELD(r[i], NENREI)), 2008 - born) << c.condition;
        }
    }
    // The block's records are the fetch's records.
    Records<char> b(conv_umacmd("N=ポニー&T=3"));
    Records<_tagZQBUMAREC> sp(get_uma2cmd_sp(b.p)), direct(get_uma2cmd("N=ポニー&T=3"));
    ASSERT_EQ(sp.size(), 1);
    ASSERT_EQ(direct.size(), 1);
    // Whole records are compared byte by byte, so padding and unused fields must be filled alike
    // on both paths.
    EXPECT_EQ(std::memcmp(sp.p, direct.p, sizeof(_tagZQBUMAREC)), 0);
}

// Covers three outcomes: kinds without a text give an empty set, a text on runner rows gives the
// horses that match, and a refused text gives null.
TEST_F(LogicBlock, JoinedBlocksAndEmptyTexts) {
    // Horse and jockey named, no text: nothing at once.
    Records<char> empty(make_scmd(scmd_horse | scmd_jockey, ""));
    Records<_tagZQBUMAREC> none(get_uma2cmd_sp(empty.p));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    // A horse block joined with a jockey's kind runs over the race tables
    // within the result years.
    std::string jockey = value("select BKISYCD from ZQSEI2 limit 1");
    Records<char> joined(make_scmd(scmd_horse | scmd_jockey, ("((ZQSEI2.BKISYCD)='" + jockey + "')").c_str()));
    Records<_tagZQBUMAREC> ridden(get_uma2cmd_sp(joined.p));
    ASSERT_TRUE(ridden);
    EXPECT_EQ(codes(ridden.p), sql_codes("from ZQHORSE join ZQSEI2 on ZQHORSE.UMACD=ZQSEI2.UMACD where "
                                         "ZQSEI2.BKISYCD='" + jockey + "' and ZQSEI2.NEGAHI between 20080101 and 20081231"));
    // Makes sure the comparison above was not between two empty lists.
    EXPECT_GT(ridden.size(), 0);
    // A text the database refuses is a failure, not an empty result.
    Records<char> bad(make_scmd(scmd_horse, "((ZQHORSE.NOSUCH)=1)"));
    EXPECT_EQ(get_uma2cmd_sp(bad.p), nullptr);
}

TEST_F(LogicBlock, HorseBlockJoinedToAYearOfRacesMatchesPlainSql) {
    // A runner row whose horse and sire the masters lack, in a race of the
    // year: the outer joins keep it, and the blank key leaves it out.
    std::string race = value("select min(RACECD) from ZQSEI1 where NE=2008");
    // The added runner gets the date of its race, so the period alone cannot be what leaves it
    // out.
    std::string day = value("select NEGAHI from ZQSEI1 where RACECD='" + race + "'");
    exec("insert into ZQSEI2 (RACECD,UMACD,NE,SEIBET,NEGAHI,SYUBOCD,BKISYCD,BKYUSCD) values ('" + race +
         "','0999999',2008,'1'," + day + ",'0999999','99999','99999')");
    // Horse block on the runner rows (sex as raced) added to a race block of
    // one year, as the searches' benchmark runs it.
    Records<char> horse(conv_umacmd("S=1&UDS=1"));
    Records<char> races(conv_racecmd("TF=20080101&TT=20081231"));
    ASSERT_TRUE(horse);
    ASSERT_TRUE(races);
    // The horse block comes first here, while the race tests add it after the race block;
    // get_uma2cmd_sp must return horses all the same.
    Records<char> joined(add_cmd(horse.p, races.p));
    ASSERT_TRUE(joined);
    Records<_tagZQBUMAREC> r(get_uma2cmd_sp(joined.p));
    ASSERT_TRUE(r);
    // The inner join to ZQHORSE drops the added runner from the expected list, so the search must
    // not return a record for it either.
    std::vector<std::string> want =
        sql_codes("from ZQHORSE join ZQSEI2 on ZQHORSE.UMACD=ZQSEI2.UMACD join ZQSEI1 on ZQSEI1.RACECD=ZQSEI2.RACECD "
                  "where ZQSEI2.SEIBET='1' and ZQSEI1.NEGAHI between 20080101 and 20081231");
    EXPECT_EQ(codes(r.p), want);
    EXPECT_GT(want.size(), 1u);
    EXPECT_TRUE(names_sorted(r.p));
    // Each horse once, its record the horse master's own.
    Records<_tagZQBUMAREC> all(get_uma2cmd("T=1"));
    ASSERT_TRUE(all);
    // Looks up each horse by its code in the unfiltered fetch. The whole record must be equal, so
    // the joins may decide which horses are found but must not change what their records hold.
    for (int i = 0; i < r.size(); ++i) {
        const _tagZQBUMAREC* same = nullptr;
        for (int k = 0; k < all.size() && !same; ++k)
            if (std::memcmp(all[k].UMACD, r[i].UMACD, 7) == 0) same = &all[k];
        ASSERT_NE(same, nullptr) << FIELD(r[i], UMACD);
        EXPECT_EQ(std::memcmp(same, &r[i], sizeof(_tagZQBUMAREC)), 0) << FIELD(r[i], UMACD);
    }
}
