// Runners of race cards and results: every runner of a day of the sample
// world against its SQL row, the lazily loaded groups through the database,
// and result records the world lacks registered into a new database.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "race_env.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KUtil.h"
#include "tflogic/aix.h"
#include "tflogic/denma.h"
#include "tflogic/race.h"
#include "tflogic/weight.h"
#include "tflogic/zq3.h"

using racetest::num;
using racetest::Records;
using racetest::str;

namespace {

// The eight date digits of the day under test, used both as text inside the SQL and as a number
// for h.date. A RACECD has two course digits, then these eight, then two race digits, so
// 052008010511 is race 11 at course 05 on this day.
constexpr const char* kRunDay = "20080105";

// Odds text as stored (" 12.3") in tenths.
int tenths(const std::string& t) {
    int v = 0;
    // Blanks and the decimal point are skipped, so " 12.3" runs through 1, 12 and 123. Text
    // without a digit gives 0.
    for (char c : t)
        if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
    return v;
}

class KRaceHorseWorld : public racetest::WorldTest {
protected:
    // The codes come in ascending order, so front() is the lowest one. SQL's substr counts from 1,
    // which makes (3,8) the date digits after the two course digits.
    std::vector<std::string> races(const char* table) {
        std::vector<std::string> out;
        for (auto& r : rows(std::string("select RACECD from ") + table + " where substr(RACECD,3,8)='" + kRunDay +
                            "' order by RACECD"))
            out.push_back(str(r[0]));
        return out;
    }
    // The result runners of a race in finishing order, as the result sheet reads them.
    static void* results(const std::string& race) { return get_race2code_2(race.c_str(), 1); }
};

// The runner array and the SQL rows are compared index by index. That works only while both run in
// horse-number order, hence the order by UMABAN.
TEST_F(KRaceHorseWorld, CardRunnersOfADayMatchTheirRows) {
    auto codes = races("ZQDEN1");
    ASSERT_GE(codes.size(), 12u);
    int runners = 0;
    for (const std::string& race : codes) {
        Records<_tagRACEDREC> card(get_denma2code(race.c_str()));
        ASSERT_EQ(card.size(), 1) << race;
        Records<_tagRACEDHREC> hs(get_zq3den2add(get_denmah2code(race.c_str())));
        // The checks below address the columns by their place in this select list, w[0] to w[15].
        // A new column belongs at the end, or the indexes must move with it.
        auto want = rows("select d.UMACD, d.KBAMEI, d.UMABAN, d.WAKBAN, d.KINRYO, d.BKISYCD, d.BKISYU, d.BKYUSCD, "
                         "d.BKYUSYA, d.BLINK, d.RATING, r.TOSU, r.KYORI, r.KAI, r.KAISAI, d.KISYU "
                         "from ZQDEN2 d join ZQDEN1 r on r.RACECD=d.RACECD where d.RACECD='" + race +
                         "' order by d.UMABAN");
        // This has to stop the test, because the loop indexes want with the runner array's own
        // index.
        ASSERT_EQ(hs.size(), static_cast<int>(want.size())) << race;
        for (int i = 0; i < hs.size(); ++i) {
            KRaceHorse h(&di_, card.p, &hs[i], nullptr);
            const auto& w = want[static_cast<size_t>(i)];
            SCOPED_TRACE(race + " runner " + std::to_string(i));
            EXPECT_EQ(h.code, str(w[0]));
            EXPECT_EQ(h.name, str(w[1]));
            EXPECT_EQ(h.umaban, num(w[2]));
            EXPECT_EQ(h.waku, num(w[3]));
            EXPECT_EQ(h.kinryo, num(w[4]));
            EXPECT_EQ(h.jockeycode, str(w[5]));
            EXPECT_EQ(h.jockeyname, str(w[6]));
            EXPECT_EQ(h.stablecode, str(w[7]));
            EXPECT_EQ(h.stablename, str(w[8]));
            EXPECT_EQ(h.blinker, num(w[9]));
            // Ratings are stored in tenths: 1057 becomes "105.7". A rating of 0 or NULL must give
            // an empty text, not "0.0".
            int rating = num(w[10]);
            EXPECT_EQ(h.rating, rating ? std::to_string(rating / 10) + "." + std::to_string(rating % 10) : "");
            EXPECT_EQ(h.tosu, num(w[11]));
            EXPECT_EQ(h.distance, num(w[12]));
            EXPECT_EQ(h.kai, num(w[13]));
            EXPECT_EQ(h.hi, num(w[14]));
            EXPECT_EQ(h.jockeyfullname, str(w[15]));
            EXPECT_EQ(h.racecode, race);
            EXPECT_EQ(h.date, std::stoi(kRunDay));
            // From position 10 on a race code holds only the race number, so "05" is compared as
            // 5.
            EXPECT_EQ(h.raceno, std::stoi(race.substr(10)));
            // Card runners have no result and, without weights, no body weight.
            EXPECT_EQ(h.classrank, 255);
            EXPECT_EQ(h.babacode, 255);
            EXPECT_EQ(h.chakujun, 0);
            EXPECT_EQ(h.batai, 0);
            EXPECT_EQ(h.zougen, 0);
            EXPECT_FALSE(h.kaisai.empty());
            ++runners;
        }
    }
    // Guards against a pass in which the loops had almost nothing to compare.
    EXPECT_GT(runners, 100);
}

// The weight record is the optional fourth constructor argument. The card test passes null there
// and expects 0 for both weight fields, while here each case must reach batai and zougen.
TEST_F(KRaceHorseWorld, AnnouncedWeightsOfACardRunner) {
    const std::string race = races("ZQDEN1").front();
    Records<_tagRACEDREC> card(get_denma2code(race.c_str()));
    Records<_tagRACEDHREC> hs(get_denmah2code(race.c_str()));
    ASSERT_EQ(card.size(), 1);
    ASSERT_GT(hs.size(), 0);
    // The change is a sign and two characters: "+ 4" is 4, "-12" is -12 and "000" is 0. A change
    // that begins with a blank has no sign and must read as 999, even when digits follow as in "
    // 12".
    struct Case {
        const char* weight;
        const char* change;
        int batai, zougen;
    } cases[] = {{"486", "+ 4", 486, 4}, {"502", "-12", 502, -12}, {"470", "000", 470, 0}, {"470", " 12", 470, 999}};
    for (const Case& c : cases) {
        _tagPATWEIGHTREC w;
        // The record's fields are fixed-width text without a terminator. They start blank, and
        // exactly three characters are copied into each, leaving the string literals' closing zero
        // behind.
        std::memset(&w, ' ', sizeof w);
        std::memcpy(w.WEIGHT, c.weight, 3);
        std::memcpy(w.CHANGE, c.change, 3);
        KRaceHorse h(&di_, card.p, &hs[0], &w);
        EXPECT_EQ(h.batai, c.batai) << c.weight;
        EXPECT_EQ(h.zougen, c.zougen) << c.change;
    }
}

// The result array comes in finishing order while the SQL rows have no stated order, so runners
// are matched by UMACD through by_code and not by index.
TEST_F(KRaceHorseWorld, ResultRunnersOfADayMatchTheirRows) {
    int runners = 0, scratches = 0;
    for (const std::string& race : races("ZQSEI1")) {
        Records<_tagRACERHREC> rs(results(race));
        ASSERT_GT(rs.size(), 0) << race;
        auto want = rows("select UMACD, CYAKJUN, NINKI, ODDS, KTIME, TIMESA, NYUCYAK, TUKA1, TUKA2, TUKA3, TUKA4, "
                         "UKOUH3, BATAI, ZOUGEN, TOSU, KBAMEI from ZQSEI2 where RACECD='" + race + "'");
        std::map<std::string, size_t> by_code;
        std::string first, second;
        for (size_t k = 0; k < want.size(); ++k) {
            by_code[str(want[k][0])] = k;
            // With several rows in the same place the earliest one is kept. These two codes are
            // what the geth1code() checks below compare against.
            if (str(want[k][1]) == "01" && first.empty()) first = str(want[k][0]);
            if (str(want[k][1]) == "02" && second.empty()) second = str(want[k][0]);
        }
        ASSERT_EQ(rs.size(), static_cast<int>(want.size()));
        for (int i = 0; i < rs.size(); ++i) {
            // The whole array and an index are passed, not one record, so the constructor can find
            // the other placed horse among the neighbours without asking the database.
            KRaceHorse h(&di_, nullptr, rs.p, i);
            // Must stop the test before the next line: operator[] on a map inserts 0 for an
            // unknown code, and the runner would then be compared with the first row.
            ASSERT_EQ(by_code.count(h.code), 1u) << h.code;
            const auto& w = want[by_code[h.code]];
            SCOPED_TRACE(race + " " + h.code);
            EXPECT_EQ(h.chakujun, num(w[1]));
            EXPECT_EQ(h.ninki, num(w[2]));
            EXPECT_EQ(h.odds, tenths(str(w[3])));
            EXPECT_EQ(h.time, num(w[4]));
            // A TIMESA of 998 means no time and reads as 0. The runner with NYUCYAK 1 gets the
            // value with a minus sign, so 2 becomes -2, and the others get it as it stands.
            int sa = num(w[5]) == 998 ? 0 : num(w[5]);
            EXPECT_EQ(h.timesa, num(w[6]) == 1 ? -sa : sa);
            for (int k = 0; k < 4; ++k) {
                int c = num(w[7 + static_cast<size_t>(k)]);
                // A corner position above the field size is dropped to 0 unless it is 40 or more.
                // In a field of 7 a stored 20 gives 0, while 45 stays 45.
                EXPECT_EQ(h.corner[k], c > num(w[14]) && c < 40 ? 0 : c) << "corner " << k;
            }
            EXPECT_EQ(h.ls3, num(w[11]));
            EXPECT_EQ(h.batai, num(w[12]));
            std::string z = str(w[13]);
            // A blank or missing change reads as 999. Otherwise the three characters go through
            // KUtil::getnumpm, the same rule the announced weights of a card runner follow.
            EXPECT_EQ(h.zougen, z.empty() || z[0] == ' ' ? 999 : KUtil::getnumpm(reinterpret_cast<unsigned char*>(z.data()), 3));
            EXPECT_EQ(h.name, str(w[15]));
            // A scratched runner (CYAKFUK 34) has no place and reads 消.
            bool scratched = value("select CYAKFUK from ZQSEI2 where RACECD='" + race + "' and UMACD='" + h.code + "'") == "34";
            EXPECT_EQ(h.chakutext, scratched ? std::string("消") : KUtil::getzennum(h.chakujun));
            if (scratched) {
                EXPECT_EQ(h.chakujun, 0);
                EXPECT_NE(h.note.find("取消"), std::string::npos) << h.note;
                ++scratches;
            }
            // The other placed horse came from the same array.
            EXPECT_TRUE(h.h1loaded);
            // The winner names the second, and every other runner, a scratched one included, names
            // the winner.
            EXPECT_EQ(h.geth1code(), h.chakujun == 1 ? second : first);
            EXPECT_EQ(h.geth1name(), h.chakujun == 1 ? str(want[by_code[second]][15]) : str(want[by_code[first]][15]));
            // The one-record form reads the same fields and asks for the other
            // placed horse on first use.
            KRaceHorse one(&di_, &rs[i]);
            // Has to be checked before geth1code() is called, since that call loads the group and
            // sets the flag.
            EXPECT_FALSE(one.h1loaded);
            EXPECT_EQ(one.code, h.code);
            EXPECT_EQ(one.timesa, h.timesa);
            EXPECT_EQ(one.shortracename, h.shortracename);
            EXPECT_EQ(one.geth1code(), h.geth1code());
            EXPECT_EQ(one.gets1name(), h.gets1name());
            EXPECT_TRUE(one.h1loaded);
            ++runners;
        }
    }
    EXPECT_GT(runners, 100);
    // Without at least one scratched runner the branch for CYAKFUK 34 would never have been
    // tested.
    EXPECT_GT(scratches, 0);
}

// Copies of the runner of a race outside the world's results.
class KRaceHorseLazy : public KRaceHorseWorld {
protected:
    // The base set-up comes first because it opens the database that races(), results() and
    // value() read from.
    void SetUp() override {
        KRaceHorseWorld::SetUp();
        race_ = races("ZQSEI1").front();
        rs_ = results(race_);
        ASSERT_GT(get_rec_size(rs_), 2);
        winner_ = value("select UMACD from ZQSEI2 where RACECD='" + race_ + "' and CYAKJUN='01'");
    }
    // The fixture owns the raw array from results(), so it gives it back here, before the base
    // class closes the data context.
    void TearDown() override {
        release_data(rs_);
        KRaceHorseWorld::TearDown();
    }
    // Runner i (in finishing order) of the race, from its one record.
    _tagRACERHREC record(int i) const { return static_cast<_tagRACERHREC*>(rs_)[i]; }

    std::string race_, winner_;
    void* rs_ = nullptr;
};

// An answer without rows must leave h1loaded false so that the next call asks again. The third
// runner is used because its other placed horse is simply the winner.
TEST_F(KRaceHorseLazy, OtherPlacedHorseIsAskedAgainUntilTheRaceHasResults) {
    _tagRACERHREC rec = record(2);
    KRaceHorse h(&di_, &rec);
    // The rows are parked in a side table so that the same results can be put back after the
    // object has been asked once in vain.
    exec("create table SEI2KEEP as select * from ZQSEI2 where RACECD='" + race_ + "'");
    exec("delete from ZQSEI2 where RACECD='" + race_ + "'");
    EXPECT_EQ(h.geth1code(), "");
    EXPECT_FALSE(h.h1loaded);
    exec("insert into ZQSEI2 select * from SEI2KEEP");
    EXPECT_EQ(h.geth1code(), winner_);
    EXPECT_TRUE(h.h1loaded);
    // Once loaded it is kept, whatever happens to the rows.
    exec("update ZQSEI2 set UMACD='0000001' where RACECD='" + race_ + "' and CYAKJUN='01'");
    EXPECT_EQ(h.geth1code(), winner_);
    // The copy is taken after loading and must carry the loaded flag along with the names.
    KRaceHorse copy(h);
    EXPECT_EQ(copy.getj1code(), h.getj1code());
    EXPECT_TRUE(copy.h1loaded);
}

// The three stems have month 00, day 00, and a valid date. The last one gets race number 30 and
// the others 01, so each code breaks one rule.
TEST_F(KRaceHorseLazy, RaceCodesWithoutMonthDayOrRealRaceNumberAskNothing) {
    for (const char* bad : {"0020080005", "0020080100", "0020080105"}) {
        _tagRACERHREC rec = record(2);
        std::string code = std::string(bad) + (std::string(bad) == "0020080105" ? "30" : "01");
        // record() returns a copy, so overwriting the race code here leaves the fixture's array as
        // it was for the next pass.
        std::memcpy(rec.RACECD, code.data(), 12);
        KRaceHorse h(&di_, &rec);
        EXPECT_FALSE(h.h1loaded);
        // Without results such a race would stay not loaded if it were asked.
        EXPECT_EQ(h.geth1code(), "") << code;
        EXPECT_EQ(h.geth1name(), "") << code;
        // The flag tells the two cases apart: a race that was asked and has no results stays
        // false, as the test above shows, while a code that is not worth asking is marked as
        // loaded at once.
        EXPECT_TRUE(h.h1loaded) << code;
    }
}

// Unlike the other placed horse, a pedigree lookup that finds nothing counts as loaded. Two
// different runners are used so that changing one horse's row does not touch the other's.
TEST_F(KRaceHorseLazy, PedigreeIsReadOnceAndAFailedLookupIsNotRepeated) {
    _tagRACERHREC a = record(0), b = record(1);
    KRaceHorse found(&di_, &a), missing(&di_, &b);
    auto dam = rows("select MNAME, MFNAME, MMNAME from ZQHORSE where UMACD='" + found.code + "'");
    ASSERT_EQ(dam.size(), 1u);
    ASSERT_FALSE(str(dam[0][0]).empty());
    EXPECT_EQ(found.get_dim(), str(dam[0][0]));
    EXPECT_EQ(found.get_dimsire(), str(dam[0][1]));
    EXPECT_EQ(found.get_dimdim(), str(dam[0][2]));
    // The three names were already read, so a change in the table must not show in the object.
    exec("update ZQHORSE set MNAME='X' where UMACD='" + found.code + "'");
    EXPECT_EQ(found.get_dim(), str(dam[0][0]));

    // Moving the row to another code makes the first lookup fail. It is put back afterwards, and
    // the empty answer must still stand.
    exec("update ZQHORSE set UMACD='9999999' where UMACD='" + missing.code + "'");
    EXPECT_EQ(missing.get_dim(), "");
    EXPECT_TRUE(missing.pedigreeloaded);
    exec("update ZQHORSE set UMACD='" + missing.code + "' where UMACD='9999999'");
    EXPECT_EQ(missing.get_dimsire(), "");
}

TEST_F(KRaceHorseLazy, CommentAndMemoAreTheRunnersOwnAndKept) {
    // Only comments of races that have results will do, because the runner is then looked up in
    // the result array of that race.
    auto have = rows("select RACECD, UMACD, KKCOM from ZQKKCOM where RACECD in (select RACECD from ZQSEI1) "
                     "order by RACECD, UMACD");
    ASSERT_GE(have.size(), 1u);
    std::string race = str(have[0][0]), uma = str(have[0][1]);
    Records<_tagRACERHREC> rs(results(race));
    int i = 0;
    while (i < rs.size() && FLD(rs[i], UMACD) != uma) ++i;
    ASSERT_LT(i, rs.size());
    KRaceHorse h(&di_, &rs[i]);
    std::string memo = value("select JCOM from ZQJCOM where RACECD='" + race + "' and UMACD='" + uma + "'");
    EXPECT_EQ(h.get_rcomment(), str(have[0][2]));
    EXPECT_EQ(h.get_rmemo(), memo == "<none>" ? "" : memo);
    // Removes the comments of the whole race, so h can only answer from what it kept, and the
    // runner asked next finds no row.
    exec("delete from ZQKKCOM where RACECD='" + race + "'");
    EXPECT_EQ(h.get_rcomment(), str(have[0][2]));
    // Another runner of that race now has none.
    KRaceHorse other(&di_, &rs[i == 0 ? 1 : 0]);
    EXPECT_EQ(other.get_rcomment(), "");
    EXPECT_TRUE(other.commentloaded);
}

// Both objects are built from the same record and differ only in when they first ask: none asks
// before a mark exists and keeps 0, h asks after it is stored.
TEST_F(KRaceHorseLazy, UserMarkIsReadFromTheUserDatabaseOnce) {
    _tagRACERHREC rec = record(3);
    KRaceHorse h(&di_, &rec), none(&di_, &rec);
    _tagUEMARKREC m;
    std::memset(&m, ' ', sizeof m);
    std::memcpy(m.RACECD, race_.data(), 12);
    std::memcpy(m.UMABAN, rec.UMABAN, 2);
    std::memcpy(m.UMACD, rec.UMACD, 7);
    // The date digits start after the two course digits of the race code.
    std::memcpy(m.NEGAHI, race_.data() + 2, 8);
    EXPECT_EQ(none.get_userexmark(), 0);
    EXPECT_TRUE(none.userexmarkloaded);
    m.MARK[0] = '1';
    ASSERT_EQ(set_userexmark(&m), 1);
    EXPECT_EQ(h.get_userexmark(), 2);  // '1' is the second mark, ○
    EXPECT_EQ(none.get_userexmark(), 0);
    // The key fields stay the same and only the mark changes. Objects that have already read keep
    // their old value, and the new object below sees '9' as 10, one above the stored digit.
    m.MARK[0] = '9';
    ASSERT_EQ(set_userexmark(&m), 1);
    EXPECT_EQ(h.get_userexmark(), 2);
    EXPECT_EQ(KRaceHorse(&di_, &rec).get_userexmark(), 10);  // 消
}

// Runs without a fixture, so no database is open. Any attempt to load a group would have nothing
// to read from.
TEST(KRaceHorse, EmptyAndNullContextRunnersReadNothing) {
    _tagRACERHREC rec;
    // Filled with digits and not blanks, so a constructor that read the record despite the null
    // context would show it in code or chakujun.
    std::memset(&rec, '1', sizeof rec);
    for (KRaceHorse h : {KRaceHorse(nullptr), KRaceHorse(nullptr, &rec), KRaceHorse(nullptr, nullptr, &rec, 0)}) {
        EXPECT_EQ(h.code, "");
        EXPECT_EQ(h.chakujun, 0);
        // The training field is 117 characters without a terminator, so it is compared by its size
        // and must be all blanks.
        EXPECT_EQ(std::string(h.training, sizeof h.training), std::string(117, ' '));
        EXPECT_FALSE(h.h1loaded || h.commentloaded || h.pedigreeloaded || h.userexmarkloaded);
        EXPECT_EQ(h.geth1code(), "");
        EXPECT_EQ(h.get_dim(), "");
    }
}

// Results the world does not hold, registered into a new database.
class KRaceHorseResults : public racetest::NewDbTest {
protected:
    // race() and runner() set the same course, date and race number field by field. All three must
    // change together, or sheet() finds no runners.
    static constexpr const char* kRace = "052008010511";

    static recwriter::Record race(int runners, std::u8string_view shortname = u8"中山金杯") {
        recwriter::Record r("results1");
        r.set("BASYOCD", "05").set("year", "2008").set("KAI", "01").set("KAISAI", "01").set("RACE", "11");
        r.set("date", "20080105").set("TOKU15", u8"中山金杯").set("TOKU7", shortname).set("GRADE", "2");
        r.set("MKDATE", 20080106).set("TOSU", runners).set("KYORI", 2000).set("SHIBADA", "1").set("NSEIGEN", "1");
        return r;
    }
    // The values as the result file stores them: place, finish code, order over the line and
    // margin as text. Keeping them raw lets a test pass blanks and codes that are not numbers.
    struct Run {
        int umaban, gate;
        const char* cyakjun;
        const char* cyakfuk;
        const char* nyucyak;
        const char* timesa;
        int tuka1;
        const char* zougen;
    };
    static recwriter::Record runner(const Run& run) {
        recwriter::Record r("results2");
        char code[8];
        // Horse 2 becomes "2001002". Seven characters and the closing zero fill the buffer
        // exactly, so horse numbers must stay within two digits.
        std::snprintf(code, sizeof code, "20010%02d", run.umaban);
        r.set("place", "05").set("year", "2008").set("kai", "01").set("nichi", "01").set("race", "11");
        r.set("date", "20080105").set("UMACD", code).set("KBAMEI", u8"テストホース").set("MKDATE", 20080106);
        // Two horses share a bracket: numbers 1 and 2 give 1, number 7 gives 4. The gate is given
        // separately, so a test can make it differ from the horse number.
        r.set("UMABAN", run.umaban).set("WAKBAN", (run.umaban + 1) / 2).set("GATE", run.gate);
        r.set("CYAKJUN", run.cyakjun).set("CYAKFUK", run.cyakfuk).set("NYUCYAK", run.nyucyak);
        r.set("TIMESA", run.timesa).set("TUKA1", run.tuka1).set("ZOUGEN", run.zougen).set("BATAI", 480);
        return r;
    }
    // The runners of the race by horse number.
    std::map<int, KRaceHorse> sheet() {
        Records<_tagRACERHREC> rs(get_race2code_2(kRace, 1));
        std::map<int, KRaceHorse> out;
        for (int i = 0; i < rs.size(); ++i) {
            KRaceHorse h(&di_, nullptr, rs.p, i);
            // The map holds copies that are used after rs has gone out of scope. If a horse number
            // came twice, emplace would keep the first runner.
            out.emplace(h.umaban, h);
        }
        return out;
    }
};

// One runner for each finish code, in a field of 7. Runner 4 starts from gate 6, which is what
// produces its note, and runner 3 crossed the line second but is placed third.
TEST_F(KRaceHorseResults, FinishCodesGiveTheirTextsAndNotes) {
    ASSERT_EQ(reg(4, {race(7)}), 0);
    ASSERT_EQ(reg(8, {runner({1, 1, "01", "  ", "01", "000", 3, "+ 4"}),
                      runner({2, 2, "02", "  ", "03", "003", 20, "   "}),
                      runner({3, 3, "03", "36", "02", "998", 45, "-12"}),
                      runner({4, 6, "04", "  ", "04", "010", 1, "000"}),
                      runner({5, 5, "00", "31", "00", "   ", 2, "   "}),
                      runner({6, 6, "00", "34", "00", "   ", 0, "   "}),
                      runner({7, 7, "00", "35", "00", "   ", 0, "   "})}),
              0);
    auto s = sheet();
    ASSERT_EQ(s.size(), 7u);
    struct Want {
        int umaban;
        const char* chakutext;
        const char* note;
        int timesa, corner0, zougen;
    };
    const Want want[] = {
        {1, "１", "", 0, 3, 4},
        {2, "２", "", 3, 0, 999},               // corner 20 in a field of 7
        {3, "③", "２位入線降着 ", 0, 45, -12},  // demoted; 998 is no time
        {4, "４", "６枠発走 ", 10, 1, 0},
        {5, "落", "落馬 ", 0, 2, 999},
        {6, "消", "取消 ", 0, 0, 999},
        {7, "外", "除外 ", 0, 0, 999},
    };
    for (const Want& w : want) {
        SCOPED_TRACE(w.umaban);
        const KRaceHorse& h = s.at(w.umaban);
        EXPECT_EQ(h.chakutext, w.chakutext);
        EXPECT_EQ(h.note, w.note);
        EXPECT_EQ(h.timesa, w.timesa);
        EXPECT_EQ(h.corner[0], w.corner0);
        EXPECT_EQ(h.zougen, w.zougen);
    }
}

TEST_F(KRaceHorseResults, DeadHeatsForFirstNameTheOtherWinner) {
    // A short name whose tenth byte starts a double-byte character.
    ASSERT_EQ(reg(4, {race(4, u8"aＡＢＣＤＥ")}), 0);
    // Two winners and no second.
    ASSERT_EQ(reg(8, {runner({1, 1, "01", "  ", "02", "000", 1, "  0"}),
                      runner({2, 2, "01", "  ", "01", "002", 2, "  0"}),
                      runner({3, 3, "03", "  ", "03", "003", 3, "  0"}),
                      runner({4, 4, "04", "  ", "04", "004", 4, "  0"})}),
              0);
    auto s = sheet();
    // Cut before that character and padded to ten bytes; the grade follows.
    EXPECT_EQ(s.at(1).shortracename, "aＡＢＣＤ G3");
    EXPECT_EQ(s.at(1).racename, "中山金杯");
    EXPECT_EQ(s.at(1).raceclass, "G3");
    EXPECT_EQ(s.at(1).classrank, 5);
    // With no second horse each winner names the other one, so neither may name itself.
    EXPECT_EQ(s.at(1).geth1code(), "2001002");
    EXPECT_EQ(s.at(2).geth1code(), "2001001");
    // It crossed the line first, NYUCYAK 01, so its stored 002 turns negative although it is
    // listed as the second winner.
    EXPECT_EQ(s.at(2).timesa, -2);
    // Which of the two winners the others name is left open. They only have to agree.
    EXPECT_EQ(s.at(3).geth1code(), s.at(4).geth1code());
    // Through the database as well.
    Records<_tagRACERHREC> rs(get_race2code_2(kRace, 1));
    for (int i = 0; i < rs.size(); ++i) {
        KRaceHorse one(&di_, &rs[i]);
        if (one.umaban <= 2) {
            EXPECT_EQ(one.geth1code(), one.umaban == 1 ? "2001002" : "2001001");
        }
    }
}

// A second horse takes precedence over the other winner, so both winners name horse 3. The fourth
// may name either winner, and both are accepted.
TEST_F(KRaceHorseResults, AWinnerWithASecondNamesTheSecondEvenInADeadHeat) {
    ASSERT_EQ(reg(4, {race(4)}), 0);
    ASSERT_EQ(reg(8, {runner({1, 1, "01", "  ", "01", "000", 1, "  0"}),
                      runner({2, 2, "01", "  ", "02", "000", 2, "  0"}),
                      runner({3, 3, "02", "  ", "03", "003", 3, "  0"}),
                      runner({4, 4, "04", "  ", "04", "004", 4, "  0"})}),
              0);
    auto s = sheet();
    EXPECT_EQ(s.at(1).geth1code(), "2001003");
    EXPECT_EQ(s.at(2).geth1code(), "2001003");
    std::string other = s.at(4).geth1code();
    EXPECT_TRUE(other == "2001001" || other == "2001002") << other;
}

}  // namespace
