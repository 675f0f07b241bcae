// The result sheet: results registered into a new database for what the
// sample world lacks (dead heats, long and jump races, missing lap data,
// payouts of 0), and every result of a world day against the world.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core_world.h"
#include "result_db.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KSeiseki.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tfworld/world.h"
#include "win/path.h"
#include "win/system.h"
#include "zq_query.h"

namespace fs = std::filesystem;

namespace {

// One race of the fixtures: place 06, 2008-03-01, meeting 1 day 2.
struct RaceRec {
    // Two digits, because record() stores it and code() pastes it onto the end of the race code;
    // "1" would give a code one character short.
    std::string race = "11";
    int kyori = 1600;
    char nseigen = '3';
    std::string rtime, aga8;
    long long hukasyo = 0;
    std::vector<std::pair<std::string, std::u8string>> fields;  // payouts and the rest, by name
    std::vector<std::pair<std::string, long long>> numbers;
    // Called last in record(), so it can fill the indexed groups that the two name lists cannot
    // address, and can overwrite anything set before it.
    std::function<void(recwriter::Record&)> more;

    // Place, date and race number joined, twelve characters in all. The meeting and day go into
    // the record but are not part of the code, so the date here and the one in record() must stay
    // the same.
    std::string code() const { return "0620080301" + race; }
    recwriter::Record record() const {
        recwriter::Record r("results1");
        r.set("BASYOCD", "06").set("year", "2008").set("KAI", "01").set("KAISAI", "02").set("RACE", race);
        r.set("date", "20080301").set("KYORI", kyori).set("NSEIGEN", std::string(1, nseigen));
        r.set("SHIBADA", "1").set("TOSU", 5).set("HUKASYO", hukasyo).set("MKDATE", 20080301);
        // An empty string leaves the field as a new record has it; that is how the race with no
        // lap data at all is built.
        if (!rtime.empty()) r.set("RTIME", rtime);
        if (!aga8.empty()) r.set("AGA8", aga8);
        for (const auto& [name, value] : fields) r.set(name, std::u8string_view(value));
        for (const auto& [name, value] : numbers) r.set(name, value);
        if (more) more(r);
        return r;
    }
};

// A runner of such a race: horse number, finishing position, popularity.
recwriter::Record runner(const std::string& race, int umaban, int place, int ninki) {
    // Only the numbers differ between the runners of a race: horse name and running time are the
    // same for all of them, so neither can be what puts them in finishing order.
    recwriter::Record r("results2");
    r.set("place", "06").set("year", "2008").set("kai", "01").set("nichi", "02").set("race", race);
    r.set("date", "20080301").set("UMABAN", umaban).set("WAKBAN", umaban).set("GATE", umaban);
    r.set("UMACD", "20050" + std::to_string(10 + umaban)).set("KBAMEI", u8"テストホース");
    // The position is stored as two digits, so 3 becomes "03" and 10 stays "10".
    r.set("NINKI", ninki).set("ODDS", "  5.0").set("CYAKJUN", (place < 10 ? "0" : "") + std::to_string(place));
    r.set("CYAKFUK", "00").set("NYUCYAK", "00").set("KTIME", "1345").set("TIMESA", "000").set("MKDATE", 20080301);
    return r;
}

class KSeisekiDb : public ::testing::Test {
protected:
    // Runs before any test body, so the program directory already lies inside this test's own
    // folder when the database is filled and opened.
    void SetUp() override { win::set_program_dir(db_.root / "bin"); }
    // Ends the session while db_ still exists; the members are destroyed after TearDown.
    void TearDown() override { di_.term(); }

    // Races with five runners each: places and popularity by horse number.
    void add(const RaceRec& race, const std::vector<int>& places, const std::vector<int>& ninki) {
        // Only queues the records; nothing reaches the database until open(). Entry i of both
        // lists belongs to horse i + 1, and ninki is read by the index of places, so it must be at
        // least as long.
        races_.push_back(race.record());
        for (size_t i = 0; i < places.size(); ++i)
            runners_.push_back(runner(race.race, static_cast<int>(i) + 1, places[i], ninki[i]));
    }
    // Writes the queued races, then the runners, and opens the session on the filled database.
    // Call it once, after the last add() and before the first KSeiseki. A failed ASSERT here
    // leaves open() but not the calling test, which then goes on with a session that did not
    // start.
    void open() {
        if (!races_.empty()) db_.reg(4, races_);
        if (!runners_.empty()) db_.reg(8, runners_);
        ASSERT_TRUE(di_.init(db_.data()));
    }

    // Declared before di_ so that it is destroyed after it: the database outlives the session that
    // reads it.
    resulttest::NewDb db_{"core-seiseki"};
    ZOrivuDI di_;
    std::vector<recwriter::Record> races_, runners_;
};

// Callback for ZQB_register that prints nothing and returns 0 each time.
int quiet(int, int, const char*) { return 0; }

// The expected text of a prize on the sheet. Zero is an empty string there, not a formatted 0, so
// it must not go through getyen.
std::string yen(int v) { return v ? KUtil::getyen(static_cast<unsigned>(v), 1) : std::string(); }

// Checks how the sheet splits the additional prize and fills the three win slots. Every case uses
// the same popularities, {3, 1, 2, 4, 5} for horses 1 to 5, so an expected tannin of {3, 1, 0}
// means that horses 1 and 2 won and the third slot is unused.
TEST_F(KSeisekiDb, DeadHeatsShareTheWinSlotsAndThePrizes) {
    struct Case {
        const char* race;
        std::vector<int> places;
        std::vector<const char*> thai;
        long long hukasyo;
        int tannin[3];
        int shares[4];
    };
    // HUKASYO is the first prize, and second and third get 2/7 and 1/7 of it: 7000000 gives
    // 2000000 and 1000000. Level horses pool the prizes of the places they cover, so two winners
    // get (7000000 + 2000000) / 2 = 4500000 each and three get 10000000 / 3, raised to 3334000.
    // With 10500 the shares 10500, 3000 and 1500 become 11000, 3000 and 2000.
    const Case cases[] = {
        // One winner.
        {"01", {1, 2, 3, 4, 5}, {"01000450"}, 7000000, {3, 0, 0}, {7000000, 2000000, 1000000, 0}},
        // A dead heat for first, then a third, or then a second.
        {"02", {1, 1, 3, 4, 5}, {"01000450", "02000380"}, 7000000, {3, 1, 0}, {4500000, 4500000, 1000000, 0}},
        {"03", {1, 1, 2, 4, 5}, {"01000450", "02000380"}, 7000000, {3, 1, 0}, {4500000, 4500000, 1000000, 0}},
        // Three level for first: each slot its popularity, the three
        // shares alike (raised to the thousand).
        {"04",
         {1, 1, 1, 4, 5},
         {"01000450", "02000380", "03000290"},
         7000000,
         {3, 1, 2},
         {3334000, 3334000, 3334000, 0}},
        // A dead heat for third shares third and fourth.
        {"05", {1, 2, 3, 3, 5}, {"01000450"}, 7000000, {3, 0, 0}, {7000000, 2000000, 500000, 500000}},
        // Shares below a thousand are raised; whole thousands stay.
        {"06", {1, 2, 3, 4, 5}, {"01000450"}, 10500, {3, 0, 0}, {11000, 3000, 2000, 0}},
        // No additional prize.
        {"07", {1, 2, 3, 4, 5}, {"01000450"}, 0, {3, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        RaceRec r;
        r.race = c.race;
        r.hukasyo = c.hukasyo;
        // The field is THAI1, THAI2 and so on, one per winner. Each value is exactly eight
        // characters, two for the horse and six for the amount, and the fixed length of 8 in the
        // copy relies on that.
        for (size_t k = 0; k < c.thai.size(); ++k) r.fields.push_back({"THAI" + std::to_string(k + 1), std::u8string(c.thai[k], c.thai[k] + 8)});
        add(r, c.places, {3, 1, 2, 4, 5});
    }
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.race);
        KSeiseki s(&di_, std::string("0620080301") + c.race);
        EXPECT_EQ(di_.geterrstatus(), 0);
        // An ASSERT, because the checks below dereference horse(i) for all five runners.
        ASSERT_EQ(s.gethorsecount(), 5);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s.tannin[k], c.tannin[k]) << k;
            // The winners in these cases are horses 1, 2 and 3 in that order, so slot k holds k +
            // 1; a slot without a winner holds 0.
            EXPECT_EQ(s.tanno[k], k < static_cast<int>(c.thai.size()) ? k + 1 : 0) << k;
        }
        for (int k = 0; k < 4; ++k) EXPECT_EQ(s.fukasho[k], yen(c.shares[k])) << k;
        // Finishing order, dead heats together at the top.
        for (int i = 1; i < s.gethorsecount(); ++i) EXPECT_LE(s.horse(i - 1)->chakujun, s.horse(i)->chakujun);
    }
}

// RTIME is read as thirteen laps of three digits in tenths of a second (39 characters), then five
// more such fields: the times at 600, 800 and 1000 m, and the last four and last three furlongs.
// The five races show which part the sheet uses when laps are complete, cut off, blank, from a
// jump race or absent.
TEST_F(KSeisekiDb, FrontAndLastTimesAndLapsByDistance) {
    // 1700 m (a first lap of 100 m): nine laps.
    RaceRec a;
    a.race = "01";
    a.kyori = 1700;
    // With a first lap of 100 m the 600 m mark falls in the middle of a lap, so half of the next
    // lap is added: 7.0 + 11.0 + 11.5 + 12.0 / 2 = 35.5. At 800 m the sum is 41.5 + 6.05 = 47.55,
    // shown as 47.6, and at 1000 m it is 59.75, shown as 59.8.
    a.rtime = "070110115120121123122118117";
    // 3200 m: sixteen laps, of which the record holds thirteen; its own
    // first and last fields follow them.
    RaceRec b;
    b.race = "02";
    b.kyori = 3200;
    // The stored first fields differ from the lap sums on purpose of the check: the sheet must
    // show 12.5 + 12.0 + 12.1 = 36.6 and not the stored 37.2. The last times do come from the
    // stored 470 and 355, since the closing laps are not among the thirteen held.
    b.rtime = "125120121122123124125126127128120119118" "372498624470355";
    // No laps, but the first and last fields.
    RaceRec c;
    c.race = "03";
    c.kyori = 1200;
    // The 39 blanks keep the five fields at their usual offset. With no laps to add up, the stored
    // 360, 480 and 600 are shown as they are.
    c.rtime = std::string(39, ' ') + "360480600475356";
    // A jump race shows its last mile.
    RaceRec d;
    d.race = "04";
    d.kyori = 3000;
    d.nseigen = '0';
    // The front times again come from the laps, 13.0 + 12.5 + 12.0 = 37.5, not from the stored
    // 380. The lap line does not list the thirteen laps here but repeats the last-time text, under
    // its own label.
    d.rtime = "130125120121122123124125126127128129130" "380505630512384";
    d.aga8 = "51.2-38.4";
    // Nothing at all.
    RaceRec e;
    e.race = "05";
    e.kyori = 1400;
    for (const RaceRec* r : {&a, &b, &c, &d, &e}) add(*r, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5});
    open();

    struct Case {
        const char* race;
        const char* front[3];
        const char* last;
        const char* lap;
        const char* label;
    };
    const Case cases[] = {
        {"01",
         {"600m 35.5", "800m 47.6", "1000m 59.8"},
         "48.0-35.7",  // laps 5 to 8: 12.3, then 12.2 11.8 11.7
         " 7.0-11.0-11.5-12.0-12.1-12.3-12.2-11.8-11.7",
         "ラップ"},
        {"02",
         {"600m 36.6", "800m 48.8", "1000m 61.1"},
         "47.0-35.5",
         "12.5-12.0-12.1-12.2-12.3-12.4-12.5-12.6-12.7-12.8-12.0-11.9-11.8",
         "ラップ"},
        {"03", {"600m 36.0", "800m 48.0", "1000m 60.0"}, "47.5-35.6", "", "ラップ"},
        {"04", {"600m 37.5", "800m 49.6", "1000m 61.8"}, "51.2-38.4", "51.2-38.4", "上り１哩"},
        {"05", {"", "", ""}, "", "", "ラップ"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.race);
        KSeiseki s(&di_, std::string("0620080301") + k.race);
        ASSERT_EQ(s.gethorsecount(), 5);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(s.fronttime[i], k.front[i]) << i;
        EXPECT_EQ(s.lasttime, k.last);
        EXPECT_EQ(s.lap, k.lap);
        EXPECT_EQ(s.laplabel, k.label);
    }
}

// One race with a value in each kind of field, to pin down how the fixed-width texts are cut up
// and converted.
TEST_F(KSeisekiDb, PayoutsPassingOrdersNotesAndHeader) {
    RaceRec r;
    r.race = "11";
    // Each payout is combination, amount and, except for THAI and HHAI, popularity. The literals
    // are split at those borders: "0305" "0001234" "012" is horses 3 and 5, 1234 yen, popularity
    // 12. WHAI1 is 23, 001234 and 07. The KEIKA texts start with three characters for the heading,
    // and the passing order follows.
    r.fields = {
        {"THAI1", u8"03000450"},
        {"HHAI1", u8"03000150"},
        {"HHAI2", u8"01000000"},  // an amount of 0 clears the number
        {"HHAI3", u8"05000210"},
        {"WHAI1", u8"2300123407"},
        {"UHAI1", u8"0305" "0001234" "012"},
        {"WDUHAI1", u8"0305" "0000056" "004"},
        {"WDUHAI7", u8"0105" "0000099" "009"},
        {"UTANHAI1", u8"0305" "0002345" "021"},
        {"TRENHAI1", u8"010305" "0003456" "031"},
        {"TTR1", u8"030501" "000012345" "0123"},
        {"TTR6", u8"010203" "000000000" "0999"},
        {"TOKU15", u8"テスト記念"},
        {"HASOU", u8"15:25"},
        {"MAEURIF", u8"1"},
        {"KEIKA1", u8"14 3,5,(1,2),4"},
        {"KEIKA2", u8"1  5,3,1,2,4"},
        {"HSOU1", u8"テスト落馬"},
    };
    r.numbers = {{"JUKAIS", 57}, {"SHOKIN1", 41000}};
    // The record holders are an indexed group, so they are set through the hook. Only entry 0 is
    // filled, which is why crexist is true below while krexist and rrexist stay false.
    r.more = [](recwriter::Record& rec) {
        rec.set("holders", 0, "CRECFLG", "1").set("holders", 0, "CRTIME", "1334");
        rec.set("holders", 0, "CRKBAMEI", u8"レコードホース").set("holders", 0, "CRKISYU", u8"騎手");
        rec.set("holders", 0, "CRKINRYO", 575).set("holders", 0, "CRNEGAHI", 20050105);
    };
    // Horse 3 wins as first favourite. The win payout carries no popularity, so tannin[0] must
    // come from this runner.
    add(r, {3, 4, 1, 5, 2}, {2, 4, 1, 5, 3});
    open();
    KSeiseki s(&di_, r.code());
    ASSERT_EQ(s.gethorsecount(), 5);
    EXPECT_EQ(s.horse(0)->umaban, 3);
    // An index outside 0 to gethorsecount() - 1 gives null on both sides.
    EXPECT_EQ(s.horse(-1), nullptr);
    EXPECT_EQ(s.horse(5), nullptr);

    EXPECT_EQ(s.tanno[0], 3);
    EXPECT_EQ(s.tanhai[0], 450);
    EXPECT_EQ(s.tannin[0], 1);
    // The slot cleared by the zero amount stays empty in its place; the third payout is not moved
    // up into it.
    const int fukuno[5] = {3, 0, 5, 0, 0}, fukuhai[5] = {150, 0, 210, 0, 0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(s.fukuno[k], fukuno[k]) << k;
        EXPECT_EQ(s.fukuhai[k], fukuhai[k]) << k;
    }
    EXPECT_EQ(s.wakno[0], 23);
    EXPECT_EQ(s.wakhai[0], 1234);
    EXPECT_EQ(s.waknin[0], 7);
    // Combinations are kept as plain integers, so leading zeros are lost: "0305" is 305 and
    // "010305" is 10305.
    EXPECT_EQ(s.umano[0], 305);
    EXPECT_EQ(s.umahai[0], 1234);
    EXPECT_EQ(s.umanin[0], 12);
    EXPECT_EQ(s.wideno[0], 305);
    EXPECT_EQ(s.widehai[0], 56);
    EXPECT_EQ(s.widenin[0], 4);
    EXPECT_EQ(s.wideno[6], 105);
    EXPECT_EQ(s.widehai[6], 99);
    EXPECT_EQ(s.widenin[6], 9);
    EXPECT_EQ(s.utnno[0], 305);
    EXPECT_EQ(s.utnhai[0], 2345);
    EXPECT_EQ(s.utnnin[0], 21);
    EXPECT_EQ(s.srnno[0], 10305);
    EXPECT_EQ(s.srnhai[0], 3456);
    EXPECT_EQ(s.srnnin[0], 31);
    EXPECT_EQ(s.ttrno[0], 30501);
    EXPECT_EQ(s.ttrhai[0], 12345);
    EXPECT_EQ(s.ttrnin[0], 123);
    EXPECT_EQ(s.ttrno[5], 0);  // paid 0
    EXPECT_EQ(s.ttrnin[5], 0);
    // A slot whose field was not set holds zero in all three arrays.
    EXPECT_EQ(s.umano[1] + s.umahai[1] + s.umanin[1], 0);

    EXPECT_EQ(s.racecode, r.code());
    // The name is put together from JUKAIS, the running of the race, and the title in TOKU15.
    EXPECT_EQ(s.racename, "第57回 テスト記念");
    EXPECT_EQ(s.ymd, 20080301);
    EXPECT_EQ(s.date, KUtil::getdate(20080301));
    EXPECT_EQ(s.skaisai, "2008 1" + KUtil::getplace(reinterpret_cast<unsigned char*>(const_cast<char*>("06")), true) +
                             "2 11R");
    EXPECT_EQ(s.shokin[0], KUtil::getyen(41000u, 1));
    EXPECT_EQ(s.shokin[1], "");
    EXPECT_EQ(s.hasou, "15:25");
    EXPECT_TRUE(s.maeuri);
    EXPECT_EQ(s.tukacount, 2);
    EXPECT_EQ(s.tuka[0], "3,5,(1,2),4");
    // The heading is made from the first three characters of KEIKA1: '1' and then "4 ".
    EXPECT_EQ(s.tukamidashi[0], KUtil::gettukamidashi('1', reinterpret_cast<unsigned char*>(const_cast<char*>("4 "))));
    EXPECT_EQ(s.tuka[1], "5,3,1,2,4");
    EXPECT_EQ(s.hsoucount, 1);
    EXPECT_EQ(s.hsou[0], "テスト落馬");
    EXPECT_TRUE(s.crexist);
    EXPECT_EQ(s.crkind, "レコード");
    EXPECT_EQ(s.crtime, "1.33.4");
    EXPECT_EQ(s.crname, "レコードホース");
    EXPECT_EQ(s.crkinryo, "57.5");
    EXPECT_EQ(s.crkisyu, "騎手");
    EXPECT_EQ(s.crdate, KUtil::getdate(20050105));
    EXPECT_FALSE(s.krexist);
    EXPECT_EQ(s.krtime, "");
    EXPECT_FALSE(s.rrexist);
}

// A race without runners, a well-formed code with no record and a malformed code all give an empty
// sheet; only the malformed one sets an error status.
TEST_F(KSeisekiDb, MissingResultsRunnersAndOdds) {
    RaceRec bare;
    bare.race = "01";  // a race record without runners
    // Queued directly instead of through add(), which would need runners.
    races_.push_back(bare.record());
    RaceRec full;
    full.race = "02";
    add(full, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5});
    open();

    KSeiseki noRunners(&di_, bare.code());
    // The status is kept by the session and not by the sheet, so it is read straight after each
    // constructor, before the next one can change it.
    EXPECT_EQ(di_.geterrstatus(), 0);
    EXPECT_EQ(noRunners.gethorsecount(), 0);
    EXPECT_EQ(noRunners.horse(0), nullptr);
    KSeiseki unknown(&di_, std::string("062008030112"));
    EXPECT_EQ(di_.geterrstatus(), 0);
    EXPECT_EQ(unknown.gethorsecount(), 0);
    EXPECT_EQ(unknown.racename, "");
    EXPECT_EQ(unknown.tanno[0], 0);
    EXPECT_EQ(unknown.lap, "");
    KSeiseki bad(&di_, std::string("06x"));
    EXPECT_EQ(di_.geterrstatus(), 1002);
    EXPECT_EQ(bad.gethorsecount(), 0);

    // No odds: null, and remembered even after odds arrive.
    KSeiseki s(&di_, full.code());
    ASSERT_EQ(s.gethorsecount(), 5);
    // The constructor loads no odds. The first odds() call looks for them and clears oddsflag
    // whether or not it finds any, so a later call does not search again.
    EXPECT_EQ(s.oddsobj, nullptr);
    EXPECT_EQ(s.odds(), nullptr);
    EXPECT_FALSE(s.oddsflag);
    recwriter::Record o("odds");
    o.set("place", "06").set("year", "2008").set("kai", "01").set("nichi", "02").set("race", "02");
    o.set("date", "20080301").set("YMFLG", "0").set("MTIME", "1530").set("TOSU", 5).set("MKDATE", 20080301);
    // Five digits per horse in tenths, in order of horse number; horse 2 is the second group,
    // 00034, which tansho returns as 34.
    o.set("TAN", "00021" "00034" "00056" "00078" "00091");
    std::string path = win::from_fs_path(db_.root / "odds.dat");
    recwriter::write_file(db_.root / "odds.dat", o.str());
    ASSERT_EQ(ZQB_register(10, path.c_str(), &quiet, nullptr), 0);
    EXPECT_EQ(s.odds(), nullptr);

    // A new sheet has its own flag, so it finds the odds that s missed. Asking twice must return
    // the same object.
    KSeiseki later(&di_, full.code());
    KOdds* odds = later.odds();
    ASSERT_NE(odds, nullptr);
    EXPECT_EQ(later.odds(), odds);
    int v = 0;
    odds->tansho(2, v);
    EXPECT_EQ(v, 34);
    EXPECT_EQ(odds->gettosu(), 5);
    EXPECT_EQ(odds->desc(), "確定オッズ");
}

// --- the sample world ------------------------------------------------------

using resulttest::world;

class KSeisekiWorld : public resulttest::WorldTest {};

// Tenths of a second as the sheet writes them, 357 as "35.7". Meant for values that are not
// negative.
std::string tenths(int t) { return std::to_string(t / 10) + "." + std::to_string(t % 10); }

TEST_F(KSeisekiWorld, EveryResultOfADayMatchesTheWorld) {
    const tfworld::World& w = world();
    const auto day = resulttest::first_day();
    ASSERT_EQ(day.size(), 24u);
    // Counted so that the test fails if the day had no scratched runner and the branch below was
    // never entered.
    int scratches = 0;
    for (const tfworld::Race* r : day) {
        const tfworld::Race& race = *r;
        const std::string code = race.race_code();
        SCOPED_TRACE(code);
        KSeiseki s(&di_, code);
        EXPECT_EQ(di_.geterrstatus(), 0);
        const int n = static_cast<int>(race.runners.size());
        ASSERT_EQ(s.gethorsecount(), n);
        // Takes the index of a runner within the race, which is its horse number less one, and
        // finds it in the world's common list. It hides the record-building runner() inside this
        // loop.
        auto runner = [&](int h) -> const tfworld::Runner& {
            return w.runners[static_cast<size_t>(race.runners[static_cast<size_t>(h)])];
        };
        // The starters by place, then a scratched runner (its note 34 sorts
        // after the blank ones) without a place.
        const int st = race.starters();
        for (int i = 0; i < st; ++i) {
            EXPECT_EQ(s.horse(i)->umaban, race.order[static_cast<size_t>(i)] + 1) << i;
            EXPECT_EQ(s.horse(i)->chakujun, i + 1) << i;
        }
        if (race.scratched >= 0) {
            ++scratches;
            EXPECT_EQ(s.horse(st)->umaban, race.scratched + 1);
            EXPECT_EQ(s.horse(st)->chakujun, 0);
            EXPECT_EQ(s.horse(st)->chakutext, "消");
            // The notes name it.
            ASSERT_GE(s.hsoucount, 1);
            EXPECT_NE(s.hsou[0].find(std::to_string(race.scratched + 1) + "番"), std::string::npos) << s.hsou[0];
        }
        EXPECT_EQ(s.racecode, code);
        EXPECT_EQ(s.ymd, race.date);
        EXPECT_NE(s.course.find(std::to_string(race.distance) + "m"), std::string::npos) << s.course;
        if (!race.name.empty()) {
            EXPECT_NE(s.racename.find(race.name), std::string::npos);
        }

        // Payouts: combination, amount and popularity of every slot.
        using K = tfworld::BetKind;
        struct Kind {
            K kind;
            const std::int32_t *no, *hai, *nin;
            int slots;
        };
        const Kind kinds[] = {
            {K::kWin, s.tanno, s.tanhai, s.tannin, 3},       {K::kPlace, s.fukuno, s.fukuhai, nullptr, 5},
            {K::kBracket, s.wakno, s.wakhai, s.waknin, 3},   {K::kQuinella, s.umano, s.umahai, s.umanin, 3},
            {K::kWide, s.wideno, s.widehai, s.widenin, 7},   {K::kExacta, s.utnno, s.utnhai, s.utnnin, 6},
            {K::kTrio, s.srnno, s.srnhai, s.srnnin, 3},      {K::kTrifecta, s.ttrno, s.ttrhai, s.ttrnin, 6},
        };
        for (const Kind& k : kinds) {
            const auto& pays = race.payouts[k.kind];
            for (int i = 0; i < k.slots; ++i) {
                SCOPED_TRACE("kind " + std::to_string(k.kind) + " slot " + std::to_string(i));
                // Slots beyond the world's payouts must be zero, not left over from anything else.
                if (i >= static_cast<int>(pays.size())) {
                    EXPECT_EQ(k.no[i], 0);
                    EXPECT_EQ(k.hai[i], 0);
                    continue;
                }
                const tfworld::Payout& p = pays[static_cast<size_t>(i)];
                // stoi drops the leading zeros of the combination, which matches the integer form
                // on the sheet.
                EXPECT_EQ(k.no[i], std::stoi(p.combo));
                EXPECT_EQ(k.hai[i], p.yen);
                if (k.nin) {
                    EXPECT_EQ(k.nin[i], p.popularity);
                }
            }
        }
        EXPECT_EQ(s.tannin[0], runner(race.order[0]).popularity);

        // The laps add up to the winner's time; the last three laps are its
        // closing three furlongs (while the record holds every lap).
        const tfworld::Runner& win = runner(race.order[0]);
        // Adding 100 counts a short first lap as a lap: 1700 m gives 1800 / 200 = 9, and 1600 m
        // still gives 8.
        int laps = (race.distance + 100) / 200, sum = 0, count = 0;
        // Each lap takes four characters and a dash, hence the step of 5. "12.3" becomes 12 * 10 +
        // 3 = 123 tenths; stoi skips the blank in " 7.0", which gives 70.
        for (size_t at = 0; at < s.lap.size(); at += 5, ++count) {
            std::string one = s.lap.substr(at, 4);
            sum += std::stoi(one.substr(0, 2)) * 10 + (one[3] - '0');
        }
        EXPECT_EQ(count, std::min(laps, 13));
        // Past thirteen laps the lap line is cut short, so its sum would fall below the winning
        // time.
        if (laps <= 13) {
            EXPECT_EQ(sum, win.time10);
            EXPECT_EQ(s.lasttime.substr(s.lasttime.find('-') + 1), tenths(win.last3f10));
        }
        EXPECT_EQ(s.laplabel, "ラップ");
        EXPECT_FALSE(s.fronttime[0].empty());

        // Passing orders as the world writes them: a row per corner run
        // (two in a race shorter than a mile), each after its heading.
        std::vector<std::string> passing;
        // Empty entries are skipped because the sheet numbers its rows without gaps.
        for (const std::string& p : race.passing)
            if (!p.empty()) passing.push_back(p);
        ASSERT_EQ(s.tukacount, static_cast<int>(passing.size()));
        for (size_t k = 0; k < passing.size(); ++k) EXPECT_EQ(s.tuka[k], passing[k]);

        // The memo names the winner.
        const std::string& name = w.nodes[static_cast<size_t>(w.horses[static_cast<size_t>(win.horse)].node)].name;
        EXPECT_NE(s.seisai.find(name), std::string::npos);
        EXPECT_EQ(s.horse(0)->name, name);

        // The final odds agree with the win payout.
        KOdds* o = s.odds();
        ASSERT_NE(o, nullptr);
        int v = 0;
        o->tansho(s.tanno[0], v);
        // Odds are in tenths and the payout is per 100 yen, so odds of 45 must match a payout of
        // 450.
        EXPECT_EQ(v * 10, s.tanhai[0]);
    }
    EXPECT_GT(scratches, 0);
}

// Three sheets of one race, of which one asks for its odds before they are deleted, show that the
// odds are read at the first odds() call and then held by the sheet.
TEST_F(KSeisekiWorld, FinalOddsAreTakenOnFirstUse) {
    const tfworld::Race& race = world().races.front();
    const std::string code = race.race_code();
    KSeiseki used(&di_, code);
    KSeiseki unused(&di_, code);
    std::string rowcode = code;
    KRaceList row(&di_, rowcode, false);
    KSeiseki byRow(&di_, row);
    EXPECT_EQ(byRow.racecode, code);
    EXPECT_EQ(byRow.gethorsecount(), used.gethorsecount());
    KOdds* o = used.odds();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(unused.oddsobj, nullptr);
    EXPECT_TRUE(unused.oddsflag);

    // The final odds go away: the sheet that has them keeps them, the sheet
    // that never asked finds none.
    SQLHSTMT st = ZQB_sqldirect_nofetch(("delete from ZQKODDS where RACECD='" + code + "'").c_str());
    ASSERT_NE(st, nullptr);
    ZQB_freehstmt(st);
    st = ZQB_sqldirect_nofetch(("delete from ZQ3KODDS2 where RACECD='" + code + "'").c_str());
    ASSERT_NE(st, nullptr);
    ZQB_freehstmt(st);
    st = ZQB_sqldirect_nofetch(("delete from ZQ3KODDS3 where RACECD='" + code + "'").c_str());
    ASSERT_NE(st, nullptr);
    ZQB_freehstmt(st);
    ZQB_commit(1);

    // The same pointer as before the delete, and tansho still answers from it, so the sheet does
    // not go back to the tables.
    EXPECT_EQ(used.odds(), o);
    int v = 0;
    o->tansho(1, v);
    EXPECT_NE(v, INT_MAX);
    EXPECT_EQ(unused.odds(), nullptr);
    EXPECT_EQ(byRow.odds(), nullptr);
}

}  // namespace
