// Runner results by entity and race histories, from the main and the
// prediction database, on a copy of the sample world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "query_env.h"
#include "schema.h"
#include "tflogic/race.h"
#include "tflogic/uma.h"
#include "zq_yosou.h"

using logictest::Records;

namespace {

using logictest::kRace;

// Holds one text for each call of collect, so its size is the number of rows reported. It outlives
// a test, which is why SetUp clears it.
std::vector<std::string> texts;
int stop_at = 0;
// Returning 0 asks trance_racey2hsdb to stop, 1 to go on. Positions count from 1: with stop_at 5
// the fifth call returns 0, and its text is already stored, so five texts remain. With stop_at 0
// no call stops the copy.
int collect(int position, int, const char* text) {
    texts.push_back(text);
    return position == stop_at ? 0 : 1;
}

std::string bytes(const void* p, int n) { return std::string(static_cast<const char*>(p), static_cast<size_t>(n)); }

}  // namespace

// Fixture for the runner histories. It resets the process-wide settings before each test, since
// some tests change the restriction, the commit interval or the stop position, and it can open a
// prediction database beside the main one.
class LogicHistory : public logictest::QueryWorld {
protected:
    void SetUp() override {
        QueryWorld::SetUp();
        texts.clear();
        stop_at = 0;
        set_racey2_param(0);
        set_racey2hsdb_commit_interval(10000);
        // 京都 comes with the sample's code files.
        ASSERT_EQ(value("select NAIYO from ZQBASYO where BASYOCD = '00'"), "京都");
        // Runs once the base class has set up the database and the racecourse row is known to be
        // there; the copy's progress texts are later expected to name 京都.
        ASSERT_EQ(init_code_table(), 0);
    }
    void TearDown() override {
        // Closed before the base class takes its world down, because the file lies in the dbf_
        // directory. Tests that never opened it, or closed it themselves, come through here too.
        ZQB_CloseHSDB();
        QueryWorld::TearDown();
    }
    // Makes the file, opens it and creates its table, in that order, as each step needs the one
    // before. From then on the racey2 histories are read from this database until ZQB_CloseHSDB.
    void open_prediction() {
        std::string hs = win::from_fs_path(dbf_ / "khsdb3.mdb");
        ASSERT_EQ(ZQB_mk_DBfile(hs.c_str()), 1);
        ASSERT_EQ(ZQB_OpenHSDB(hs.c_str()), 1);
        ASSERT_EQ(ZQB_CreateHSDBTable(), 1);
    }
    // value() asks the current database, so the switch to 1 must be undone before returning;
    // otherwise the caller's next value() would read the prediction database.
    std::string prediction_value(const std::string& sql) {
        ZQB_ChangeDB(1);
        std::string v = value(sql);
        ZQB_ChangeDB(0);
        return v;
    }
    std::string horse() { return value(std::string("select UMACD from ZQSEI2 where RACECD = '") + kRace + "' and UMABAN = 4"); }
};

TEST_F(LogicHistory, RunnerResultsByEntityAndTheLatestRuns) {
    std::string jockey = value(std::string("select BKISYCD from ZQSEI2 where RACECD = '") + kRace + "' and UMABAN = 4");
    Records<_tagRACERHREC> all(get_jockey_race2code(jockey.c_str(), nullptr, nullptr));
    ASSERT_TRUE(all);
    ASSERT_EQ(std::to_string(all.size()), value("select count(*) from ZQSEI2 where BKISYCD = '" + jockey + "'"));
    ASSERT_GT(all.size(), 1);
    // A race code is racecourse (2), date (8) and race number (2): 002007120303 is racecourse 00
    // on 20071203, race 03. Hence substr(2, 8) is the day and substr(10) the race number.
    for (int i = 1; i < all.size(); ++i) {
        // Date ascending, then racecourse and race descending.
        std::string a = FIELD(all[i - 1], RACECD), b = FIELD(all[i], RACECD);
        EXPECT_TRUE(a.substr(2, 8) < b.substr(2, 8) || (a.substr(2, 8) == b.substr(2, 8) && a.substr(10) > b.substr(10)))
            << a << " " << b;
    }
    Records<_tagRACERHREC> day(get_jockey_race2code(jockey.c_str(), "20080106", "20080106"));
    ASSERT_TRUE(day);
    ASSERT_EQ(std::to_string(day.size()),
              value("select count(*) from ZQSEI2 where BKISYCD = '" + jockey + "' and NEGAHI = 20080106"));

    std::string mf = value("select MFCODE from ZQHORSEFM where UMACD = '" + horse() + "'");
    Records<_tagRACERHREC> dam(get_dimsire_race2code(mf.c_str(), "00000000", nullptr));
    ASSERT_TRUE(dam);
    ASSERT_GT(dam.size(), 0);
    int joined = 0;
    const ColumnLayout* layout = runner_layout_of(237, &joined);
    logictest::check_layout(&dam[0], layout, joined, 237,
                            "from ZQSEI2 INNER JOIN ZQHORSEFM ON ZQSEI2.UMACD = ZQHORSEFM.UMACD where ZQSEI2.RACECD = '" +
                                FIELD(dam[0], RACECD) + "' and ZQSEI2.UMACD = '" + FIELD(dam[0], UMACD) + "'");

    // Five runs of one horse on earlier days, newest first, cut to n.
    std::string h = horse();
    // For d = 3 this inserts race 002007120303 with NEGAHI 20071203 and finishing order '03', so
    // code, day and result agree.
    for (int d = 1; d <= 5; ++d) {
        char code[16];
        std::snprintf(code, sizeof code, "00200712%02d03", d);
        exec(std::string("insert into ZQSEI2 (RACECD, UMACD, NEGAHI, BASYOCD, RACE, UMABAN, CYAKJUN) values ('") + code +
             "', '" + h + "', " + std::to_string(20071200 + d) + ", '00', '03', 4, '0" + std::to_string(d) + "')");
    }
    // The day itself is excluded: before 20071204 come the runs of the 3rd and the 2nd, and n = 2
    // drops the 1st.
    Records<_tagRACERHREC> five(get_uma_race5(h.c_str(), "20071204", 2));
    ASSERT_TRUE(five);
    ASSERT_EQ(five.size(), 2);
    EXPECT_EQ(FIELD(five[0], RACECD), "002007120303");
    EXPECT_EQ(FIELD(five[1], RACECD), "002007120203");
    // 19930101 sets no date limit here, although the runs are later than that day: the horse's
    // whole count comes back, uncut by the limit of 50.
    Records<_tagRACERHREC> every(get_uma_race5(h.c_str(), "19930101", 50));
    ASSERT_TRUE(every);
    EXPECT_EQ(std::to_string(every.size()), value("select count(*) from ZQSEI2 where UMACD = '" + h + "'"));
    EXPECT_EQ(FIELD(every[0], RACECD).substr(2, 8), "20080105") << "newest first";
    // The C string ends at the zero byte, so the function sees the code 00 and gives null. The
    // literal is split because \0 followed by more digits would be read as one octal escape.
    EXPECT_EQ(get_uma_race2code("00\0" "0001"), nullptr);
}

// The latest runs come out of the database already cut: rows before the day
// only, the newest race days first, a day's runs in the order the full fetch
// sorted by day gives, and each record byte for byte the full fetch's.
TEST_F(LogicHistory, LatestRunsBeforeADayNewestFirstAndCut) {
    const std::string h = "0999001";
    struct Run {
        const char* race;
        int day;
        int umaban;
        const char* place;
    } runs[] = {
        {"002007110103", 20071101, 1, "01"}, {"002007110203", 20071102, 2, "02"}, {"002007110303", 20071103, 3, "03"},
        {"002007110603", 20071106, 6, "06"}, {"002007110703", 20071107, 7, "07"}, {"002007110803", 20071108, 8, "08"},
        // One day three times: racecourse, then race, descending.
        {"002007111005", 20071110, 5, "05"}, {"012007111002", 20071110, 2, "02"}, {"002007111007", 20071110, 7, "07"},
        // On the day and after it.
        {"002007112003", 20071120, 3, "03"}, {"002007120103", 20071201, 1, "01"},
    };
    // Racecourse and race number are cut from the code: 012007111002 gives BASYOCD 01 and RACE 02.
    // Name and odds are filled too, so the byte comparison covers more than blank fields.
    for (const Run& r : runs)
        exec(std::string("insert into ZQSEI2 (RACECD, UMACD, NEGAHI, BASYOCD, RACE, UMABAN, CYAKJUN, KBAMEI, ODDS) "
                         "values ('") +
             r.race + "', '" + h + "', " + std::to_string(r.day) + ", '" + std::string(r.race, 2) + "', '" +
             std::string(r.race + 10, 2) + "', " + std::to_string(r.umaban) + ", '" + r.place + "', 'テスト', '0123')");
    Records<_tagRACERHREC> full(get_uma_race2code(h.c_str()));
    ASSERT_TRUE(full);
    ASSERT_EQ(full.size(), 11);
    // Looks the run up in the full fetch by its 12-byte race code, which is unique among this
    // horse's runs, and compares the whole record. A code the full fetch lacks counts as a
    // difference.
    auto same_as_full = [&](const _tagRACERHREC& got) {
        for (int i = 0; i < full.size(); ++i)
            if (std::memcmp(full[i].RACECD, got.RACECD, 12) == 0) return bytes(&full[i], sizeof got) == bytes(&got, sizeof got);
        return false;
    };
    // The nine runs before 20071120. On 10 November racecourse 01 comes before 00, and within 00
    // race 07 before 05.
    const std::vector<std::string> newest = {"012007111002", "002007111007", "002007111005", "002007110803",
                                             "002007110703", "002007110603", "002007110303", "002007110203",
                                             "002007110103"};
    // n = -1 means no cut and n = 0 an empty result. For 20071110 the three runs of that day drop
    // out and six remain, from newest.begin() + 3 on. An empty date or 19930101 sets no limit, so
    // the runs of 1 December and 20 November lead.
    struct Case {
        const char* date;
        int n;
        std::vector<std::string> want;
    } cases[] = {
        {"20071120", 6, {newest.begin(), newest.begin() + 6}},
        {"20071120", 2, {newest.begin(), newest.begin() + 2}},
        {"20071120", -1, newest},
        {"20071120", 0, {}},
        {"20071110", 6, {newest.begin() + 3, newest.end()}},
        {"20071102", 6, {"002007110103"}},
        {"20071101", 6, {}},
        {"", 3, {"002007120103", "002007112003", "012007111002"}},
        {"19930101", 3, {"002007120103", "002007112003", "012007111002"}},
    };
    for (const Case& c : cases) {
        Records<_tagRACERHREC> got(get_uma_race5(h.c_str(), c.date, c.n));
        ASSERT_TRUE(got) << c.date << " " << c.n;
        std::vector<std::string> codes;
        for (int i = 0; i < got.size(); ++i) {
            codes.push_back(FIELD(got[i], RACECD));
            EXPECT_TRUE(same_as_full(got[i])) << codes.back();
        }
        EXPECT_EQ(codes, c.want) << c.date << " " << c.n;
    }
    EXPECT_EQ(get_uma_race5("09\0" "001", "20071120", 6), nullptr);

    // Several horses in one statement: grouped by code, each its own rows.
    const std::string other = horse();
    // The codes are given unsorted and one of them twice. The result has one group per distinct
    // code in ascending order, hence min before max below, and n = 6 applies to each horse
    // separately.
    Records<_tagRACERHREC> both(get_uma_race5_each({other, h, other}, "20080201", 6));
    ASSERT_TRUE(both);
    int at = 0;
    for (const std::string& code : {std::min(h, other), std::max(h, other)}) {
        Records<_tagRACERHREC> own(get_uma_race5(code.c_str(), "20080201", 6));
        ASSERT_TRUE(own);
        ASSERT_GT(own.size(), 0) << code;
        ASSERT_LE(at + own.size(), both.size());
        const int width = static_cast<int>(sizeof(_tagRACERHREC));
        EXPECT_EQ(bytes(&both[at], own.size() * width), bytes(&own[0], own.size() * width)) << code;
        at += own.size();
    }
    EXPECT_EQ(at, both.size());
    Records<_tagRACERHREC> none(get_uma_race5_each({}, "20080201", 6));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(get_uma_race5_each({h, "0' or 1"}, "20080201", 6), nullptr) << "only seven digits";
}

TEST_F(LogicHistory, HistoriesFromTheMainDatabaseWithNullsAndTheRestriction) {
    std::string h = horse();
    Records<_tagRACERHYREC> runs(get_uma_racey2code(h.c_str()));
    ASSERT_TRUE(runs);
    ASSERT_EQ(std::to_string(runs.size()), value("select count(*) from ZQSEI2 where UMACD = '" + h + "'"));
    auto row = rows("select RACECD, KYORI, UMACD, NINKI, ODDS, SYUBOCD, TUKA1, CYAKJUN from ZQSEI2 where RACECD = '" +
                    std::string(kRace) + "' and UMACD = '" + h + "'");
    ASSERT_EQ(row.size(), 1u);
    const _tagRACERHYREC* r = nullptr;
    for (int i = 0; i < runs.size(); ++i)
        if (FIELD(runs[i], RACECD) == kRace) r = &runs[i];
    ASSERT_NE(r, nullptr);
    // Every field of the record against its column.
    struct Col {
        const char* name;
        // Byte offset and length in the record. The table has no gaps: a field starts where the
        // previous one ends, as SYUBOCD at 97 with 7 bytes is followed by TUKA1 at 104. ITID4 at
        // 112 brings the end to 113 bytes, the record size the copy test compares with.
        int at, width;
        bool num;
    } cols[] = {
        {"RACECD", 0, 12, false}, {"NE", 12, 4, true},       {"KAI", 16, 2, true},       {"KAISAI", 18, 2, true},
        {"HIRSYO", 20, 1, false}, {"GRADE", 21, 1, false},   {"JYOKEN1", 22, 5, false},  {"SHIBADA", 27, 1, false},
        {"USA", 28, 1, false},    {"UTISOTO", 29, 1, false}, {"COURSE", 30, 1, false},   {"KYORI", 31, 4, true},
        {"TOSU", 35, 2, true},    {"BABA", 37, 1, false},    {"WAKBAN", 38, 1, true},    {"UMABAN", 39, 2, true},
        {"GATE", 41, 2, true},    {"UMACD", 43, 7, false},   {"KINRYO", 50, 3, true},    {"BATAI", 53, 3, true},
        {"SPSISU", 56, 3, true},  {"BKISYCD", 59, 5, false}, {"BKYUSCD", 64, 5, false},  {"YOSO", 69, 1, false},
        {"NINKI", 70, 2, true},   {"ODDS", 72, 5, false},    {"CYAKJUN", 77, 2, false},  {"CYAKFUK", 79, 2, false},
        {"NYUCYAK", 81, 2, false}, {"KTIME", 83, 4, false},  {"TIMESA", 87, 3, false},   {"UZENH3", 90, 3, false},
        {"UKOUH3", 93, 3, false}, {"TKYAJIR", 96, 1, false}, {"SYUBOCD", 97, 7, false},  {"TUKA1", 104, 2, true},
        {"TUKA2", 106, 2, true},  {"TUKA3", 108, 2, true},   {"TUKA4", 110, 2, true},    {"ITID4", 112, 1, false},
    };
    for (const Col& c : cols) {
        std::string v = value(std::string("select ") + c.name + " from ZQSEI2 where RACECD = '" + kRace +
                              "' and UMACD = '" + h + "'");
        // value() writes NULL as the text <null>; expect_field gets an empty string for it, which
        // becomes blanks, or zeros for a number.
        if (v == "<null>") v.clear();
        ColumnLayout l{0, c.width, c.num ? '0' : ' ', c.num ? 1 : 0};
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r) + c.at, static_cast<size_t>(c.width)),
                  logictest::expect_field(v, l))
            << c.name;
    }
    EXPECT_EQ(FIELD(*r, KYORI), logictest::expect_field(*row[0][1], {0, 4, '0', 1}));
    EXPECT_EQ(FIELD(*r, UMACD), *row[0][2]);
    EXPECT_EQ(FIELD(*r, NINKI), logictest::expect_field(*row[0][3], {0, 2, '0', 1}));
    EXPECT_EQ(FIELD(*r, ODDS), logictest::expect_field(*row[0][4], {0, 5, ' ', 0}));
    EXPECT_EQ(FIELD(*r, SYUBOCD), logictest::expect_field(row[0][5].value_or(""), {0, 7, ' ', 0}));
    EXPECT_EQ(std::string(r->TUKA[0], 2), logictest::expect_field(row[0][6].value_or(""), {0, 2, '0', 1}));
    EXPECT_EQ(FIELD(*r, CYAKJUN), *row[0][7]);

    // A race with every runner: horse-number order; a NULL after a value is
    // the empty form.
    exec(std::string("update ZQSEI2 set NINKI = NULL, ODDS = NULL where RACECD = '") + kRace + "' and UMABAN = 5");
    Records<_tagRACERHYREC> race(get_raceh_racey2codec(kRace));
    ASSERT_TRUE(race);
    ASSERT_EQ(race.size(), 14);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(std::atoi(FIELD(race[i], UMABAN).c_str()), i + 1);
    EXPECT_NE(FIELD(race[3], NINKI), "00");
    // Number 5 comes right after number 4, which has values: a fetch that left the previous row's
    // field in place on NULL would show them here.
    EXPECT_EQ(FIELD(race[4], NINKI), "00");
    EXPECT_EQ(FIELD(race[4], ODDS), "     ");

    // A run at racecourse 10 is left out while the restriction is on.
    exec("insert into ZQSEI2 (RACECD, UMACD, NEGAHI, BASYOCD, RACE, UMABAN, SYUBOCD, KYORI, SHIBADA) values "
         "('102008010601', '" + h + "', 20080106, '10', '01', 3, 'S000001', 1600, '1')");
    Records<_tagRACERHYREC> with(get_uma_racey2code(h.c_str()));
    EXPECT_EQ(with.size(), runs.size() + 1);
    EXPECT_EQ(set_racey2_param(1), 1);
    Records<_tagRACERHYREC> without(get_uma_racey2code(h.c_str()));
    EXPECT_EQ(without.size(), runs.size());
    // The inserted run fits this question in racecourse, SHIBADA, KYORI and year, so it is the
    // restriction alone that makes the result empty.
    Records<_tagRACERHYREC> course(get_raceh_racey2code(2008, 2008, 10, '1', 1600));
    ASSERT_TRUE(course);
    EXPECT_EQ(course.size(), 0);
    set_racey2_param(0);
    Records<_tagRACERHYREC> course10(get_raceh_racey2code(2007, 2008, 10, '1', 1600));
    EXPECT_EQ(course10.size(), 1) << "December of the last year included";

    std::string sire = value("select SYUBOCD from ZQSEI2 where UMACD = '" + h + "' and RACECD = '" + kRace + "'");
    Records<_tagRACERHYREC> bysire(get_sire_racey2code(sire.c_str(), "00000000", "        "));
    ASSERT_TRUE(bysire);
    EXPECT_EQ(std::to_string(bysire.size()), value("select count(*) from ZQSEI2 where SYUBOCD = '" + sire + "'"));
    Records<_tagRACERHYREC> quoted(get_jockey_racey2code("1' OR '1'='1", nullptr, nullptr));
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted.size(), 0) << "a code is a value, never SQL";
}

// A sire's runs: many races, several of its runners in one race, so every
// piece of the order counts (day, racecourse, race number, finishing order).
TEST_F(LogicHistory, HistoriesComeByDayRacecourseRaceAndFinish) {
    // count(*) - count(distinct RACECD) is the number of runs beyond one per race: ten runs in
    // seven races give 3. The sire with the largest surplus is taken, so that several of its
    // runners meet in one race.
    std::string sire = value("select SYUBOCD from ZQSEI2 where SYUBOCD is not null and SYUBOCD <> '' group by SYUBOCD "
                             "order by count(*) - count(distinct RACECD) desc, count(*) desc limit 1");
    ASSERT_FALSE(sire.empty());
    Records<_tagRACERHYREC> runs(get_sire_racey2code(sire.c_str(), nullptr, nullptr));
    ASSERT_TRUE(runs);
    std::vector<std::string> want;
    for (const auto& row : rows("select RACECD, CYAKJUN from ZQSEI2 where SYUBOCD = '" + sire + "'")) {
        const std::string code = *row[0];
        // The parts have fixed widths, so plain string order is the order wanted: race
        // 002007120303 finished '03' gives 20071203000303. Racecourse and race ascend here, unlike
        // in the jockey's race2code result. A NULL finish becomes two blanks, which sort before
        // digits.
        want.push_back(code.substr(2, 8) + code.substr(0, 2) + code.substr(10, 2) +
                       logictest::expect_field(row[1].value_or(""), {0, 2, ' ', 0}));
    }
    std::sort(want.begin(), want.end());
    ASSERT_EQ(static_cast<size_t>(runs.size()), want.size());
    int same_race = 0;
    for (int i = 0; i < runs.size(); ++i) {
        const std::string code = FIELD(runs[i], RACECD);
        EXPECT_EQ(code.substr(2, 8) + code.substr(0, 2) + code.substr(10, 2) + bytes(runs[i].CYAKJUN, 2),
                  want[static_cast<size_t>(i)])
            << i;
        same_race += i > 0 && code == FIELD(runs[i - 1], RACECD);
    }
    EXPECT_GT(same_race, 0);  // the finishing order was put to the test
}

TEST_F(LogicHistory, PredictionCopyAddsOnceAndIsReadInstead) {
    open_prediction();
    // With the table still empty each row is added and reported once; the callback returns 1
    // throughout, so the copy runs to its end and returns 1.
    ASSERT_EQ(trance_racey2hsdb(collect), 1);
    std::string n = value("select count(*) from ZQSEI2");
    ASSERT_EQ(std::to_string(texts.size()), n);
    EXPECT_NE(texts[0].find("戦歴移行..追加("), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("京都"), std::string::npos);
    EXPECT_EQ(prediction_value("select count(*) from ZQSEIY"), n);

    texts.clear();
    // The second copy finds its rows already there: it reports each one as skipped and still
    // returns 1, so the copy can be repeated without doubling rows.
    ASSERT_EQ(trance_racey2hsdb(collect), 1);
    ASSERT_EQ(std::to_string(texts.size()), n);
    for (const auto& t : texts) EXPECT_EQ(t.find("戦歴移行..SKIP("), 0u) << t;

    // Read from the copy, the same records as from the main database.
    std::string h = horse();
    // While the prediction database is open this fetch reads from it, and it must switch back
    // before returning, or the count of ZQSEI1 below would be asked of the wrong database.
    Records<_tagRACERHYREC> copy(get_uma_racey2code(h.c_str()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(value("select count(*) from ZQSEI1"), "24") << "the main database is current again";
    ZQB_CloseHSDB();
    Records<_tagRACERHYREC> main(get_uma_racey2code(h.c_str()));
    ASSERT_TRUE(main);
    ASSERT_EQ(copy.size(), main.size());
    EXPECT_EQ(bytes(copy.p, copy.size() * 113), bytes(main.p, main.size() * 113));
}

TEST_F(LogicHistory, AStopKeepsOnlyWhatWasCommitted) {
    open_prediction();
    // With interval 3 the commits fall on row indexes 0, 3, 6 and so on. The callback stops at
    // position 5, which is index 4: five rows are reported and four stay.
    set_racey2hsdb_commit_interval(3);
    stop_at = 5;
    EXPECT_EQ(trance_racey2hsdb(collect), 0);
    EXPECT_EQ(texts.size(), 5u);
    // Committed after rows 0 and 3 (1st and 4th); the 5th was rolled back.
    EXPECT_EQ(prediction_value("select count(*) from ZQSEIY"), "4");
    EXPECT_EQ(value("select count(*) from ZQSEI1"), "24") << "the main database is current again";

    // The restriction reads the copy's racecourse too.
    stop_at = 0;
    // The next copy goes on from the four rows kept: it skips those and adds the rest, including
    // the run at racecourse 10 that is put into the main table first.
    set_racey2hsdb_commit_interval(10000);
    exec("insert into ZQSEI2 (RACECD, UMACD, NEGAHI, BASYOCD, RACE, UMABAN, KYORI, SHIBADA) values "
         "('102008010601', '" + horse() + "', 20080106, '10', '01', 3, 1600, '1')");
    ASSERT_EQ(trance_racey2hsdb(collect), 1);
    Records<_tagRACERHYREC> with(get_uma_racey2code(horse().c_str()));
    set_racey2_param(1);
    Records<_tagRACERHYREC> without(get_uma_racey2code(horse().c_str()));
    ASSERT_TRUE(with);
    ASSERT_TRUE(without);
    EXPECT_EQ(without.size() + 1, with.size());
    ZQB_CloseHSDB();
    EXPECT_EQ(trance_racey2hsdb(collect), 0) << "nothing to copy into";
}
