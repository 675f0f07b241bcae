// Typed names in condition blocks: names holding quotes, wildcard and
// escape characters, in every match mode, alone and in joined blocks,
// against independent SQL; and a trace of every statement the driver's
// SQLite runs, which must never carry a typed name.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "search_env.h"
#include "statement_trace.h"
#include "tflogic/cross.h"
#include "tflogic/horse_search.h"
#include "tflogic/people.h"
#include "tflogic/race_scmd.h"
#include "tflogic/race_search.h"
#include "tflogic/scmd.h"

using logictest::Records;

namespace {

using logictest::StatementTrace;

// Each name begins with its entity's tag, which no statement of ours holds.
const char* const kHorseNames[] = {"Hq'1", "Hq%2", "Hq_3", "Hq*4", "Hq!5", "Hqx6", "Hq%_!'*7", "Hq?8", "ソHq!"};
// A name's position is the last digit of its code: kJockeyNames[1] is stored under 09901, and so
// is kStableNames[1] in the stable table. The expectations below name codes on that footing.
const char* const kJockeyNames[] = {"Jq'1", "Jq%2", "Jq_3", "Jq*4", "Jq!5"};
const char* const kStableNames[] = {"Sq'1", "Sq%2", "Sq_3", "Sq*4", "Sq!5"};
const char* const kSireNames[] = {"Fq'1", "Fq%2", "Fq_3", "Fq*4", "Fq!5"};
const char* const kRaceName = "Rq'%_!*";
// The traces are searched for these tags rather than for whole names, so a name that reached the
// text with its quotes doubled, such as Hq''1, would still be caught.
const char* const kTags[] = {"Hq", "Jq", "Sq", "Fq", "Rq"};

// Doubles each single quote for use inside an SQL literal: Hq'1 becomes Hq''1. Just the test's own
// setup statements need this.
std::string quoted(const std::string& s) {
    std::string q;
    for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q;
}

// Upper-case digits match what SQLite's hex() returns, which the plain = of mode 3 depends on. The
// loop variable is unsigned because a signed byte such as 0xE3 would print as FFFFFFE3 and be cut
// to FF.
std::string hex(const std::string& s) {
    std::string h;
    char b[3];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X", c);
        h += b;
    }
    return h;
}

// The match mode's condition on a column, worked out on the column's bytes
// in hexadecimal, so that no LIKE of the reader's stands in it: prefix,
// suffix, whole, and * and ? as any run and one byte (ASCII names).
std::string independent(const std::string& column, const std::string& name, int mode) {
    // In hexadecimal the name holds no quote, % or _, so it can stand in the literal as it is. For
    // Hq% in mode 1 the pattern is 487125%, where the last sign is the one wildcard.
    std::string h = hex(name);
    switch (mode) {
    case 1: return "hex(" + column + ") like '" + h + "%'";
    case 2: return "hex(" + column + ") like '%" + h + "'";
    case 3: return "hex(" + column + ") = '" + h + "'";
    default: {
        // A byte takes two hexadecimal digits, so ? turns into two underscores and * into a single
        // %. Hq?8 gives 4871__38 and Hq*4 gives 4871%34; other characters, % and _ among them, are
        // matched as themselves.
        std::string p;
        for (unsigned char c : name)
            p += c == '*' ? std::string("%") : c == '?' ? std::string("__") : hex(std::string(1, static_cast<char>(c)));
        return "hex(" + column + ") like '" + p + "'";
    }
    }
}

// Adds the oddly named horses, jockeys, stables and sires to the day's database and ties three of
// them to the runners of one race. The tests then find the same rows by name, by relation and
// through joined tables.
class LogicBoundNames : public logictest::SearchDay {
protected:
    void SetUp() override {
        SearchDay::SetUp();
        // A fatal assertion in the base SetUp merely returns from that function, so without this
        // check the inserts would go on against a database that was not prepared.
        if (HasFatalFailure()) return;
        // Counts through the horse names in order, giving the codes 0990000 to 0990008.
        int n = 0;
        for (const char* name : kHorseNames) {
            char code[32];
            std::snprintf(code, sizeof code, "09900%02d", n++);
            // The name is stored in KBAMEI and also in FNAME, MNAME, KYUSYA, BANUSI and SEISAN.
            // That is why a search by any one of the five relation keys below must find exactly
            // this row.
            exec(std::string("insert into ZQHORSE (UMACD,KBAMEI,SEINEN,SEIBET,KEIROCD,UMAKICD,RTMKMM,SYOKIN,SYOKIN3,"
                             "FNAME,MNAME,KYUSYA,BANUSI,SEISAN,MKDATE) values ('") +
                 code + "','" + quoted(name) + "',20050410,'1','01','00',' ',0,0,'" + quoted(name) + "','" +
                 quoted(name) + "','" + quoted(name) + "','" + quoted(name) + "','" + quoted(name) + "',20080101)");
        }
        for (int i = 0; i < 5; ++i) {
            std::string k = std::to_string(i);
            // The jockey's row names the stable of the same index, so a search for jockeys by
            // kStableNames[1] has one answer, 09901.
            exec("insert into ZQJOCKEY (BKISYCD,KISYU,SKISYU,KANA,SKANA,KYUSYA,SENEGAHI,MKDATE) values ('0990" + k +
                 "','" + quoted(kJockeyNames[i]) + "','" + quoted(kJockeyNames[i]) + "','" + quoted(kJockeyNames[i]) +
                 "','" + quoted(kJockeyNames[i]) + "','" + quoted(kStableNames[i]) + "',19800101,20080101)");
            exec("insert into ZQSTABLE (BKYUSCD,KYUSYA,SKYUSYA,KANA,SKANA,SENEGAHI,MKDATE) values ('0990" + k + "','" +
                 quoted(kStableNames[i]) + "','" + quoted(kStableNames[i]) + "','" + quoted(kStableNames[i]) + "','" +
                 quoted(kStableNames[i]) + "',19800101,20080101)");
            // Sire codes have seven characters where jockeys and stables have five, hence the
            // longer 099000 in front of the digit. The three name columns hold the same name, so
            // N, FN and MN can be asked together.
            exec("insert into ZQSIRE (SYUBOCD,TBAMEI,TTBAMEI,THBAMEI,SEINEN,MKDATE) values ('099000" + k + "','" +
                 quoted(kSireNames[i]) + "','" + quoted(kSireNames[i]) + "','" + quoted(kSireNames[i]) +
                 "',2000,20080101)");
        }
        // One race of the year named oddly, its first runners ridden by the
        // odd jockeys on the odd horses.
        race_ = value("select min(RACECD) from ZQSEI1 where NE=2008");
        // No other race is given this name, so a search by it has one race to find.
        exec("update ZQSEI1 set TOKU15='" + quoted(kRaceName) + "' where RACECD='" + race_ + "'");
        auto numbers = column("select UMABAN from ZQSEI2 where RACECD='" + race_ + "' order by UMABAN");
        // The loop below takes the first three numbers without a further check.
        ASSERT_GE(numbers.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            char code[32];
            std::snprintf(code, sizeof code, "09900%02d", i);
            // The runner row carries its own copies of the horse and stable names. They are
            // changed together with the codes because the joined searches are checked against
            // ZQSEI2's name columns, not against ZQHORSE.
            exec("update ZQSEI2 set UMACD='" + std::string(code) + "', KBAMEI='" + quoted(kHorseNames[i]) +
                 "', BKISYCD='0990" + std::to_string(i) + "', KYUSYA='" + quoted(kStableNames[i]) + "' where RACECD='" +
                 race_ + "' and UMABAN=" + numbers[static_cast<size_t>(i)]);
        }
    }
    // Takes its argument by value so that a query's result can be passed straight in. Both sides
    // of a comparison are sorted, since the order of the answer is not under test there.
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // Cuts the code out of each record by offset and width, as the cells have no terminator to
    // rely on. Rec must be the type the array was fetched as, because it sets the step from one
    // record to the next.
    template <class Rec>
    static std::vector<std::string> codes(const void* recs, size_t offset, size_t width) {
        std::vector<std::string> out;
        auto* r = static_cast<const Rec*>(recs);
        for (int i = 0; i < get_rec_size(r); ++i)
            out.emplace_back(reinterpret_cast<const char*>(&r[i]) + offset, width);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The RACECD of the race renamed in SetUp, kept so that a search by race name can be checked
    // for the right race and not just for one race.
    std::string race_;
};

}  // namespace

// Each search runs twice, once through the condition block and once as SQL over hexadecimal names,
// and the sorted codes must agree. A pattern character that was taken wrongly in a block would
// change its set of codes.
TEST_F(LogicBoundNames, EveryModeOfEveryEntityAgainstSql) {
    // T=1 is a prefix, 2 a suffix, 3 the whole name and 4 the form with * and ?, the same numbers
    // that independent() takes.
    for (int mode = 1; mode <= 4; ++mode) {
        for (const char* name : kHorseNames) {
            // The wildcard mode is checked on ASCII names (the hexadecimal
            // form counts bytes, the reader characters).
            if (mode == 4 && static_cast<unsigned char>(name[0]) >= 0x80) continue;
            std::string cond = std::string("N=") + name + "&T=" + std::to_string(mode);
            // A search has two steps: conv_umacmd turns the typed condition into a block, and
            // get_uma2cmd_sp runs the block. Both results are held in Records, and the block must
            // live until the fetch is done.
            Records<char> b(conv_umacmd(cond.c_str()));
            ASSERT_TRUE(b) << cond;
            Records<_tagZQBUMAREC> r(get_uma2cmd_sp(b.p));
            ASSERT_TRUE(r) << cond;
            EXPECT_EQ((codes<_tagZQBUMAREC>(r.p, offsetof(_tagZQBUMAREC, UMACD), 7)),
                      sorted(column("select UMACD from ZQHORSE where " + independent("KBAMEI", name, mode))))
                << cond;
            // The names of its relations are whole names.
            for (const char* key : {"FN", "MN", "STN", "BNS", "SSN"}) {
                std::string rel = std::string(key) + "=" + name;
                Records<char> rb(conv_umacmd(rel.c_str()));
                Records<_tagZQBUMAREC> rr(get_uma2cmd_sp(rb.p));
                ASSERT_TRUE(rr) << rel;
                // One hit also shows that a relation name is not read as a pattern: Hq*4 or Hq%2
                // taken that way could reach other names as well.
                EXPECT_EQ(rr.size(), 1) << rel;
            }
        }
        // NK is compared with the columns SKISYU and SKYUSYA, not with KISYU and KYUSYA. SetUp
        // fills both of a pair with the same name, so either would give the same codes here.
        for (int i = 0; i < 5; ++i) {
            std::string jc = std::string("NK=") + kJockeyNames[i] + "&T=" + std::to_string(mode);
            Records<char> jb(conv_jockeycmd(jc.c_str()));
            Records<_tagJOCKEYREC> j(get_jockey2cmd_sp(jb.p));
            ASSERT_TRUE(j) << jc;
            EXPECT_EQ(
                (codes<_tagJOCKEYREC>(j.p, offsetof(_tagJOCKEYREC, BKISYCD), 5)),
                sorted(column("select BKISYCD from ZQJOCKEY where " + independent("SKISYU", kJockeyNames[i], mode))))
                << jc;
            std::string sc = std::string("NK=") + kStableNames[i] + "&T=" + std::to_string(mode);
            Records<char> sb(conv_stablecmd(sc.c_str()));
            Records<_tagSTABLEREC> s(get_stable2cmd_sp(sb.p));
            ASSERT_TRUE(s) << sc;
            EXPECT_EQ(
                (codes<_tagSTABLEREC>(s.p, offsetof(_tagSTABLEREC, BKYUSCD), 5)),
                sorted(column("select BKYUSCD from ZQSTABLE where " + independent("SKYUSYA", kStableNames[i], mode))))
                << sc;
            // The mode applies to N alone; FN and MN are whole names in each round. They tie the
            // answer to one sire even where * in mode 4 would let N match more.
            std::string fc = std::string("N=") + kSireNames[i] + "&T=" + std::to_string(mode) + "&FN=" + kSireNames[i] +
                             "&MN=" + kSireNames[i];
            Records<char> fb(conv_sirecmd(fc.c_str()));
            Records<_tagSIREREC> f(get_sire2cmd_sp(fb.p));
            ASSERT_TRUE(f) << fc;
            EXPECT_EQ((codes<_tagSIREREC>(f.p, offsetof(_tagSIREREC, SYUBOCD), 7)),
                      sorted(column("select SYUBOCD from ZQSIRE where " + independent("TBAMEI", kSireNames[i], mode) +
                                    " and " + independent("TTBAMEI", kSireNames[i], 3) + " and " +
                                    independent("THBAMEI", kSireNames[i], 3))))
                << fc;
        }
    }
    // The odd names are found at all: a prefix, a literal % and a literal _.
    EXPECT_EQ(column("select UMACD from ZQHORSE where " + independent("KBAMEI", "Hq%", 1)).size(), 2u);
    // As a wildcard the underscore would take in all eight names that begin with Hq and go on; as
    // a plain character it leaves Hq_3, stored under 0990002.
    Records<char> literal(conv_umacmd("N=Hq_&T=1"));
    Records<_tagZQBUMAREC> one(get_uma2cmd_sp(literal.p));
    ASSERT_EQ(one.size(), 1) << "the name's _ is no wildcard";
    EXPECT_EQ(FIELD(one[0], UMACD), "0990002");
}

// All the names have index 1, and SetUp put those on the same runner, so the four conditions meet
// in one row. Had the values been bound in another order, each marker would be compared with the
// wrong name and nothing would be found.
TEST_F(LogicBoundNames, JoinedBlocksKeepTheirValuesInOrder) {
    // The race named oddly, its horse and jockey named oddly, over the runner rows.
    std::string horse_name = kHorseNames[1], jockey_name = kJockeyNames[1], stable_name = kStableNames[1];
    Records<char> race(conv_racecmd((std::string("TF=20080101&TT=20081231&RNM=") + kRaceName).c_str()));
    Records<char> horse(conv_umacmd(("N=" + horse_name + "&T=3&UDS=1").c_str()));
    Records<char> jockey(conv_jockeycmd(("NK=" + jockey_name + "&T=1&UDS=1").c_str()));
    Records<char> stable(conv_umacmd(("STN=" + stable_name + "&UDS=1").c_str()));
    ASSERT_TRUE(race && horse && jockey && stable);
    // The joins are nested on purpose: horse and jockey first, then the race in front of them,
    // then the stable behind. The values must come out in the order race, horse, jockey, stable.
    Records<char> people(add_cmd(horse.p, jockey.p));
    Records<char> both(add_cmd(race.p, people.p));
    Records<char> all(add_cmd(both.p, stable.p));
    ASSERT_TRUE(all);
    // One value for each of the four typed names; the two dates of the race block add none.
    EXPECT_EQ(scmd_values(all.p).size(), 4u);
    // The same conditions written out by hand. The last argument of independent() follows each
    // block's mode: 3 for the horse's T=3 and for the stable, 1 for the jockey's T=1 and for the
    // race name, which is a prefix.
    const std::string where =
        " from ZQSEI2 join ZQSEI1 on ZQSEI1.RACECD=ZQSEI2.RACECD join ZQJOCKEY on "
        "ZQJOCKEY.BKISYCD=ZQSEI2.BKISYCD where ZQSEI1.NEGAHI between 20080101 and 20081231 and " +
        independent("ZQSEI1.TOKU15", kRaceName, 1) + " and " + independent("ZQSEI2.KBAMEI", horse_name, 3) + " and " +
        independent("ZQJOCKEY.SKISYU", jockey_name, 1) + " and " + independent("ZQSEI2.KYUSYA", stable_name, 3);
    Records<_tagRACERMREC> races(get_race2cmd_sp1(all.p));
    ASSERT_TRUE(races);
    // The query needs distinct because it yields a row for each matching runner, while the race
    // search answers a race once.
    EXPECT_EQ((codes<_tagRACERMREC>(races.p, offsetof(_tagRACERMREC, RACECD), 12)),
              sorted(column("select distinct ZQSEI1.RACECD" + where)));
    EXPECT_EQ(races.size(), 1);
    // The same joined block also serves the runner search and the count, so one block is run by
    // three functions and must come through each of them unchanged.
    Records<_tagRACERHREC> runners(get_race2cmd_sp2(all.p, 1));
    ASSERT_TRUE(runners);
    EXPECT_EQ((codes<_tagRACERHREC>(runners.p, offsetof(_tagRACERHREC, UMACD), 7)),
              sorted(column("select ZQSEI2.UMACD" + where)));
    EXPECT_EQ(get_race2cmd_count(all.p), 1);
    // The same blocks the other way round: the horses of the named race.
    Records<char> back(add_cmd(horse.p, race.p));
    // Now the horse's value comes first and the race's second, the reverse of the order above, and
    // the fetch starts from horses.
    Records<_tagZQBUMAREC> horses(get_uma2cmd_sp(back.p));
    ASSERT_EQ(horses.size(), 1);
    EXPECT_EQ(FIELD(horses[0], UMACD), "0990001");
    // A marker without its value: the driver refuses the statement, so the
    // fetch fails rather than reading the marker as anything.
    Records<char> bare(make_scmd(scmd_horse, "(((ZQHORSE.KBAMEI) = ?))"));
    // Null marks a failed fetch; a search that merely finds nothing gives an array of size 0.
    EXPECT_EQ(get_uma2cmd_sp(bare.p), nullptr);
}

TEST_F(LogicBoundNames, NoTypedNameInAnyStatement) {
    // The trace begins after SetUp, whose inserts spell the odd names out as literals. Started any
    // earlier, it could pick those up and fail the check at the end.
    StatementTrace trace(get_current_hdbc());
    // Without this a trace that sees nothing would let the search for tags pass on an empty list.
    ASSERT_TRUE(trace.active()) << "the driver does not run this program's SQLite";
    for (int mode = 1; mode <= 4; ++mode) {
        std::string t = "&T=" + std::to_string(mode);
        // Here it is enough that each fetch succeeds; which rows it finds is compared in the tests
        // above. Three names go into one condition so that a block with several values is traced
        // as well.
        for (const char* name : kHorseNames) {
            Records<char> b(conv_umacmd((std::string("N=") + name + t + "&FN=" + name + "&STN=" + name).c_str()));
            Records<_tagZQBUMAREC> r(get_uma2cmd_sp(b.p));
            EXPECT_TRUE(r) << name;
        }
        for (int i = 0; i < 5; ++i) {
            Records<char> j(
                conv_jockeycmd((std::string("NK=") + kJockeyNames[i] + t + "&STN=" + kStableNames[i]).c_str()));
            Records<_tagJOCKEYREC> jr(get_jockey2cmd_sp(j.p));
            // The stable is asked by NY here, where the test of all modes uses NK, so that key's
            // name is traced too.
            Records<char> s(conv_stablecmd((std::string("NY=") + kStableNames[i] + t).c_str()));
            Records<_tagSTABLEREC> sr(get_stable2cmd_sp(s.p));
            Records<char> f(conv_sirecmd((std::string("N=") + kSireNames[i] + t + "&MN=" + kSireNames[i]).c_str()));
            Records<_tagSIREREC> fr(get_sire2cmd_sp(f.p));
            EXPECT_TRUE(jr && sr && fr) << i;
        }
    }
    Records<char> race(conv_racecmd((std::string("TF=20080101&TT=20081231&RNM=") + kRaceName).c_str()));
    Records<char> horse(conv_umacmd((std::string("N=") + kHorseNames[0] + "&UDS=1").c_str()));
    // A joined block builds its text from two others, so it is traced through the race search, the
    // runner search and the count.
    Records<char> both(add_cmd(race.p, horse.p));
    Records<_tagRACERMREC> races(get_race2cmd_sp1(both.p));
    Records<_tagRACERHREC> runners(get_race2cmd_sp2(both.p, 1));
    EXPECT_GE(get_race2cmd_count(both.p), 0);
    EXPECT_TRUE(races && runners);
    // The loops make 4 * (9 + 15) = 96 fetches and the joined block three more, so a trace that
    // missed a good part of them would fall short.
    ASSERT_GT(trace.texts().size(), 100u);
    for (const std::string& text : trace.texts())
        for (const char* tag : kTags) ASSERT_EQ(text.find(tag), std::string::npos) << text;
}

// The plain searches (the get_*2cmd forms) carry their names as values of a
// query command: every value is bound, so none reaches a statement's text,
// and a race name limits get_race2cmd as it limits the condition block.
TEST_F(LogicBoundNames, ThePlainSearchesBindEveryNameAndTheRaceNameCounts) {
    StatementTrace trace(get_current_hdbc());
    ASSERT_TRUE(trace.active()) << "the driver does not run this program's SQLite";
    for (int mode = 1; mode <= 4; ++mode) {
        const std::string t = "&T=" + std::to_string(mode);
        for (const char* name : kHorseNames) {
            Records<_tagZQBUMAREC> h(get_uma2cmd((std::string("N=") + name + t).c_str()));
            // Held as plain bytes because the records are not looked into; Records is there to own
            // the array.
            Records<char> d(get_umadimsire2cmd((std::string("N=") + name + t).c_str()));
            EXPECT_TRUE(h && d) << name;
        }
        for (int i = 0; i < 5; ++i) {
            // Three names in one command, so three values have to be carried through to the
            // statement.
            Records<_tagJOCKEYREC> j(get_jockey2cmd(
                (std::string("NK=") + kJockeyNames[i] + t + "&NY=" + kJockeyNames[i] + "&STN=" + kStableNames[i])
                    .c_str()));
            Records<_tagSTABLEREC> s(get_stable2cmd((std::string("NK=") + kStableNames[i] + t).c_str()));
            Records<_tagSIREREC> f(get_sire2cmd((std::string("N=") + kSireNames[i] + t).c_str()));
            EXPECT_TRUE(j && s && f) << i;
        }
    }
    // Exactly the named horse, jockey and stable (T=3: the whole name).
    Records<_tagZQBUMAREC> h(get_uma2cmd((std::string("N=") + kHorseNames[0] + "&T=3").c_str()));
    // In mode 3 the quote in Hq'1 is part of the name and ends nothing; the row found is the first
    // one inserted.
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(FIELD(h[0], UMACD), "0990000");
    // This finds the jockey through the stable name in his own row, which SetUp took from the same
    // index.
    Records<_tagJOCKEYREC> j(get_jockey2cmd((std::string("STN=") + kStableNames[1]).c_str()));
    ASSERT_EQ(j.size(), 1);
    EXPECT_EQ(FIELD(j[0], BKISYCD), "09901");
    // The race name: names starting with it, or with "/" the name itself.
    const std::string year = "TF=20080101&TT=20081231&RNM=";
    // "Rq'/" finds nothing because the whole name is longer, while "Rq'" is a prefix of it.
    // "Rq'_%" would match if _ and % were wildcards, so its 0 shows that they are taken as typed;
    // "Rq'%_" does stand at the start of the name.
    const struct {
        std::string name;
        int races;
    } names[] = {{kRaceName, 1}, {std::string(kRaceName) + "/", 1}, {"Rq'", 1}, {"Rq'/", 0}, {"Rq'%x", 0},
                 {"Rq'%_", 1}, {"Rq'_%", 0}};
    for (const auto& n : names) {
        Records<_tagRACERMREC> races(get_race2cmd((year + n.name).c_str()));
        ASSERT_TRUE(races) << n.name;
        ASSERT_EQ(races.size(), n.races) << n.name;
        // With no races expected there is no first record to look at.
        if (n.races) {
            EXPECT_EQ(FIELD(races[0], RACECD), race_) << n.name;
        }
    }
    // This name begins with the race tag as well and is typed under N instead of RNM, so the check
    // below covers that way in too.
    Records<_tagRACERMREC> graded(get_race2cmd("N=Rq'no such race&G=1"));
    EXPECT_TRUE(graded);
    // The loops alone make 4 * (18 + 15) = 132 searches, so 50 is a low bar that still rules out
    // an empty trace.
    ASSERT_GT(trace.texts().size(), 50u);
    for (const std::string& text : trace.texts())
        for (const char* tag : kTags) ASSERT_EQ(text.find(tag), std::string::npos) << text;
}
