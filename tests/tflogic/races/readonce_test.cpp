// The per-race readers of the theory evaluator: histories read in one
// select, race and runner selects with the race code bound, ratings without
// a count first. Rows, order, record bytes and the relayed progress texts
// are what the readers always handed out.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gui_support.h"
#include "query_env.h"
#include "tflogic/race.h"
#include "tflogic/raceinfo.h"
#include "tflogic/scp.h"
#include "tflogic/uma.h"
#include "tflogic/zq3.h"
#include "zq_odbc.h"

using logictest::Records;

namespace {

constexpr const char* kRace = "002008010503";

std::vector<std::string> relayed;
// Runs once inside the relay on the first text, then clears itself.
void (*on_first_text)() = nullptr;

int relay(int, int, const char* text, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) {
    relayed.emplace_back(text);
    if (auto f = on_first_text) {
        on_first_text = nullptr;
        f();
    }
    return 0;
}

std::string bytes(const void* p, int n) {
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string("<null>");
}

// A read's records as bytes, released.
std::string taken(void* p, size_t width) {
    std::string s = p ? bytes(p, get_rec_size(p) * static_cast<int>(width)) : "<null>";
    release_data(p);
    return s;
}

}  // namespace

class LogicReadOnce : public logictest::QueryWorld {
protected:
    void SetUp() override {
        guitest::app();
        QueryWorld::SetUp();
        relayed.clear();
        on_first_text = nullptr;
        set_racey2_param(0);
        set_SCP_callback(relay);
    }
    void TearDown() override {
        set_SCP_callback(nullptr);
        on_first_text = nullptr;
        QueryWorld::TearDown();
    }
    static std::string horse() {
        return value(std::string("select UMACD from ZQSEI2 where RACECD = '") + kRace + "' and UMABAN = 4");
    }
    static std::string runs_of(const std::string& h) {
        return value("select count(*) from ZQSEI2 where UMACD = '" + h + "'");
    }
};

// The texts of one call each, as they were when the rows were counted
// first: the history's count label, the runners' and the race's labels.
TEST_F(LogicReadOnce, EachReaderRelaysItsTextsAsBefore) {
    const std::string h = horse();
    const std::string n = runs_of(h);
    ASSERT_NE(n, "0");
    Records<_tagRACERHYREC> runs(get_uma_racey2code(h.c_str()));
    ASSERT_TRUE(runs);
    EXPECT_EQ(std::to_string(runs.size()), n);
    EXPECT_EQ(relayed, std::vector<std::string>{"戦歴(競走馬)検索中 (" + n + ")"});

    relayed.clear();
    Records<_tagRACERHREC> runners(get_race2code_2(kRace, 0));
    ASSERT_TRUE(runners);
    EXPECT_EQ(relayed, std::vector<std::string>{"成績出走馬 (14)"});

    relayed.clear();
    Records<_tagRACERMREC> race(get_race2code_1_ex(kRace, 1));
    ASSERT_TRUE(race);
    EXPECT_EQ(relayed, std::vector<std::string>{"成績 (1)"});

    // No run: the search label only, which is not relayed, and no rows.
    relayed.clear();
    Records<_tagRACERHYREC> none(get_uma_racey2code("9999998"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    EXPECT_TRUE(relayed.empty());
}

// Each kind's history names itself in the label without blanks inside the
// brackets, as the horse's does.
TEST_F(LogicReadOnce, EveryHistoryLabelNamesItsKindWithoutBlanks) {
    struct Case {
        const char* column;
        void* (*read)(const char*, const char*, const char*);
        const char* label;
    };
    const Case cases[] = {{"SYUBOCD", get_sire_racey2code, "戦歴(種牡馬)検索中 ("},
                          {"BKISYCD", get_jockey_racey2code, "戦歴(騎手)検索中 ("},
                          {"BKYUSCD", get_stable_racey2code, "戦歴(厩舎)検索中 ("}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const std::string code = value(std::string("select ") + c.column + " from ZQSEI2 where RACECD = '" + kRace +
                                       "' and UMABAN = 4");
        ASSERT_FALSE(code.empty());
        const std::string n = value(std::string("select count(*) from ZQSEI2 where ") + c.column + " = '" + code + "'");
        relayed.clear();
        Records<_tagRACERHYREC> runs(c.read(code.c_str(), nullptr, nullptr));
        ASSERT_TRUE(runs);
        EXPECT_EQ(std::to_string(runs.size()), n);
        EXPECT_EQ(relayed, std::vector<std::string>{c.label + n + ")"});
    }
}

// A run removed while the history is being handed out (here: as the count
// is shown) leaves no blank record behind: the count shown is the number of
// records, each a run of the horse, and the next read lacks the run.
TEST_F(LogicReadOnce, TheCountShownIsTheRowsHandedOut) {
    static std::string h;
    h = horse();
    exec("insert into ZQSEI2 (RACECD, UMACD, NEGAHI, BASYOCD, RACE, UMABAN, KYORI, SHIBADA) values "
         "('002007120101', '" + h + "', 20071201, '00', '01', 1, 1600, '1'), "
         "('002007120201', '" + h + "', 20071202, '00', '01', 2, 1800, '1')");
    const int before = std::stoi(runs_of(h));
    ASSERT_GE(before, 3);
    on_first_text = [] {
        exec("delete from ZQSEI2 where UMACD = '" + h + "' and RACECD <> '" + kRace + "'");
    };
    Records<_tagRACERHYREC> first(get_uma_racey2code(h.c_str()));
    ASSERT_TRUE(first);
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0], "戦歴(競走馬)検索中 (" + std::to_string(first.size()) + ")");
    EXPECT_EQ(first.size(), before);
    for (int i = 0; i < first.size(); ++i) EXPECT_EQ(FIELD(first[i], UMACD), h) << i;

    relayed.clear();
    Records<_tagRACERHYREC> second(get_uma_racey2code(h.c_str()));
    ASSERT_TRUE(second);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(FIELD(second[0], RACECD), kRace);
    EXPECT_EQ(relayed, std::vector<std::string>{"戦歴(競走馬)検索中 (1)"});
}

// A history far longer than any first buffer comes whole, in day, place,
// race and finishing order, with the order of the statement kept where the
// caller gives one.
TEST_F(LogicReadOnce, ALongHistoryComesWholeInItsOrder) {
    const std::string h = horse();
    // 600 more runs over the years 1990-2001, inserted in reverse key order
    // so the stored order is not the handed-out one.
    exec("insert into ZQSEI2 (RACECD, UMACD, NEGAHI, BASYOCD, RACE, UMABAN, KYORI, SHIBADA, CYAKJUN) "
         "with recursive k(i) as (select 599 union all select i - 1 from k where i > 0) "
         "select printf('%02d%04d%02d%02d%02d', i % 3, 1990 + i / 50, 1 + (i / 5) % 10, 1, 1 + i % 5), '" + h +
         "', (1990 + i / 50) * 10000 + (1 + (i / 5) % 10) * 100 + 1, printf('%02d', i % 3), printf('%02d', 1 + i % 5), "
         "1 + i % 16, 1000 + 200 * (i % 7), '1', printf('%02d', 1 + i % 9) from k");
    const std::string n = runs_of(h);
    ASSERT_GT(std::stoi(n), 600);
    Records<_tagRACERHYREC> runs(get_uma_racey2code(h.c_str()));
    ASSERT_TRUE(runs);
    ASSERT_EQ(std::to_string(runs.size()), n);
    auto expected = rows("select RACECD, KYORI, CYAKJUN from ZQSEI2 where UMACD = '" + h +
                         "' order by substr(RACECD, 3, 8), substr(RACECD, 1, 2), substr(RACECD, 11, 2), CYAKJUN");
    ASSERT_EQ(expected.size(), static_cast<size_t>(runs.size()));
    for (int i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(FIELD(runs[i], RACECD), *expected[i][0]) << i;
        EXPECT_EQ(FIELD(runs[i], KYORI), logictest::expect_field(*expected[i][1], {0, 4, '0', 1})) << i;
    }
    EXPECT_EQ(relayed, std::vector<std::string>{"戦歴(競走馬)検索中 (" + n + ")"});
}

// The bound race code selects exactly what the command with the code
// written in selects, byte for byte, race after race on the kept select;
// a day's code (number 00) still reads the day's races.
TEST_F(LogicReadOnce, BoundRaceCodesReadWhatTheCommandReads) {
    auto codes = rows("select RACECD from ZQSEI1 order by RACECD");
    ASSERT_GE(codes.size(), 3u);
    const std::vector<std::string> order{*codes[0][0], *codes[2][0], *codes[0][0], *codes[1][0]};
    for (const std::string& code : order) {
        const std::string cmd = "racecd=" + code;
        for (int o = 0; o < 3; ++o) {
            Records<_tagRACERHREC> bound(get_race2code_2(code.c_str(), o));
            Records<_tagRACERHREC> written(runner_results_by_cmd(cmd.c_str(), 8, o));
            ASSERT_TRUE(bound) << code;
            ASSERT_TRUE(written) << code;
            ASSERT_GT(bound.size(), 0) << code;
            EXPECT_EQ(std::to_string(bound.size()),
                      value("select count(*) from ZQSEI2 where RACECD = '" + code + "'"));
            if (o != 1) {  // order 1 is sorted again after the read
                EXPECT_EQ(bytes(bound.p, bound.size() * static_cast<int>(sizeof(_tagRACERHREC))),
                          bytes(written.p, written.size() * static_cast<int>(sizeof(_tagRACERHREC))))
                    << code << " order " << o;
            }
            for (int i = 0; i < bound.size(); ++i) EXPECT_EQ(FIELD(bound[i], RACECD), code);
        }
        for (int flag = 0; flag < 2; ++flag) {
            Records<_tagRACERMREC> bound(get_race2code_1_ex(code.c_str(), flag));
            Records<_tagRACERMREC> written(flag == 0 ? race_results_laps_by_cmd(cmd.c_str())
                                                     : race_results_by_cmd(cmd.c_str()));
            ASSERT_TRUE(bound);
            ASSERT_EQ(bound.size(), 1) << code;
            EXPECT_EQ(bytes(bound.p, static_cast<int>(sizeof(_tagRACERMREC))),
                      bytes(written.p, static_cast<int>(sizeof(_tagRACERMREC))))
                << code << " flag " << flag;
        }
    }
    const std::string day = codes[0][0]->substr(0, 10) + "00";
    Records<_tagRACERMREC> races(get_race2code_1_ex(day.c_str(), 1));
    ASSERT_TRUE(races);
    EXPECT_EQ(std::to_string(races.size()),
              value("select count(*) from ZQSEI1 where RACECD like '" + codes[0][0]->substr(0, 10) + "%'"));
    // A code that is no number stays a value: nothing matches.
    Records<_tagRACERHREC> odd(get_race2code_2("0020080105'3", 0));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd.size(), 0);
    Records<_tagRACERHREC> blank(get_race2code_2("            ", 0));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank.size(), 0);
}

// Ratings: a runner's one row (the key is race and horse), a NULL rating as
// blanks, none as null; a horse's rows in race-code order.
TEST_F(LogicReadOnce, RatingsAreReadWithoutACount) {
    auto r = rows("select RACECD, UMACD from ZQDEN2 order by RACECD, UMABAN limit 1");
    ASSERT_EQ(r.size(), 1u);
    const std::string race = *r[0][0], h = *r[0][1];
    exec("update ZQDEN2 set RATING = '101' where RACECD = '" + race + "' and UMACD = '" + h + "'");
    Records<char> one(get_racerating(race.c_str(), h.c_str()));
    ASSERT_TRUE(one);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(bytes(one.p, 3), "101");
    exec("update ZQDEN2 set RATING = NULL where RACECD = '" + race + "' and UMACD = '" + h + "'");
    Records<char> blank(get_racerating(race.c_str(), h.c_str()));
    ASSERT_TRUE(blank);
    ASSERT_EQ(blank.size(), 1);
    EXPECT_EQ(bytes(blank.p, 3), "   ");
    EXPECT_EQ(get_racerating(race.c_str(), "9999998"), nullptr);

    // Rows stored out of race-code order come sorted.
    exec("insert into ZQDEN2 (RACECD, UMABAN, UMACD, RATING) values ('000001010101', 1, '" + h + "', '7')");
    Records<_tagHORSERATINGREC> all(get_horserating(h.c_str()));
    ASSERT_TRUE(all);
    const std::string n = value("select count(*) from ZQDEN2 where UMACD = '" + h + "'");
    ASSERT_EQ(std::to_string(all.size()), n);
    ASSERT_GE(all.size(), 2);
    EXPECT_EQ(FIELD(all[0], RACECD), "000001010101");
    EXPECT_EQ(FIELD(all[0], RATING), "7  ");
    for (int i = 1; i < all.size(); ++i) EXPECT_LT(FIELD(all[i - 1], RACECD), FIELD(all[i], RACECD));
    for (int i = 0; i < all.size(); ++i) EXPECT_EQ(FIELD(all[i], UMACD), h);
    Records<_tagHORSERATINGREC> none(get_horserating("9999998"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    EXPECT_TRUE(relayed.empty()) << "the rating label has no count";
}

// A race's ratings and speed indexes read at once: for every runner of a few
// races what the one-runner readers give, odd values included (a NULL, a
// rating wider than its field, a speed index with zeros).
TEST_F(LogicReadOnce, ARacesRatingsAndSpeedIndexesAtOnce) {
    auto races = rows("select distinct RACECD from ZQDEN2 order by RACECD limit 3");
    ASSERT_EQ(races.size(), 3u);
    const std::string first = *races[0][0];
    auto horse = rows("select UMACD from ZQDEN2 where RACECD = '" + first + "' order by UMACD limit 2");
    auto number = rows("select UMABAN from ZQ3DEN2 where RACECD = '" + first + "' order by UMABAN limit 3");
    ASSERT_EQ(horse.size(), 2u);
    ASSERT_EQ(number.size(), 3u);
    auto set = [&](const char* table, const std::string& assign, const std::string& key) {
        exec(std::string("update ") + table + " set " + assign + " where RACECD = '" + first + "' and " + key);
    };
    set("ZQDEN2", "RATING = NULL", "UMACD = '" + *horse[0][0] + "'");
    set("ZQDEN2", "RATING = '12345'", "UMACD = '" + *horse[1][0] + "'");
    set("ZQ3DEN2", "SPINDEX = '  100    0   80    0    0'", "UMABAN = '" + *number[0][0] + "'");
    set("ZQ3DEN2", "SPINDEX = '   70   71'", "UMABAN = '" + *number[1][0] + "'");
    set("ZQ3DEN2", "SPINDEX = NULL", "UMABAN = '" + *number[2][0] + "'");
    for (const auto& race : races) {
        const std::string code = *race[0];
        std::map<std::string, std::string> ratings;
        std::map<std::string, int> speeds;
        ASSERT_TRUE(get_raceratings(code.c_str(), ratings)) << code;
        ASSERT_TRUE(get_zq3spindexes(code.c_str(), speeds)) << code;
        auto horses = rows("select UMACD from ZQDEN2 where RACECD = '" + code + "'");
        ASSERT_FALSE(horses.empty());
        EXPECT_EQ(ratings.size(), horses.size()) << code;
        for (const auto& h : horses) {
            Records<char> one(get_racerating(code.c_str(), h[0]->c_str()));
            ASSERT_TRUE(one);
            ASSERT_EQ(ratings.count(*h[0]), 1u) << code << " " << *h[0];
            EXPECT_EQ(ratings[*h[0]], bytes(one.p, 3)) << code << " " << *h[0];
        }
        auto numbers = rows("select UMABAN from ZQ3DEN2 where RACECD = '" + code + "'");
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(speeds.size(), numbers.size()) << code;
        for (const auto& n : numbers) {
            char work[32] = {};
            ASSERT_EQ(speeds.count(*n[0]), 1u) << code << " " << *n[0];
            EXPECT_EQ(speeds[*n[0]], get_zq3spindex(code.c_str(), n[0]->c_str(), work)) << code << " " << *n[0];
        }
    }
    std::map<std::string, std::string> ratings;
    std::map<std::string, int> speeds;
    ASSERT_TRUE(get_raceratings(first.c_str(), ratings));
    ASSERT_TRUE(get_zq3spindexes(first.c_str(), speeds));
    EXPECT_EQ(ratings[*horse[0][0]], "   ");
    EXPECT_EQ(ratings[*horse[1][0]], "123");
    EXPECT_EQ(speeds[*number[0][0]], 90);
    EXPECT_EQ(speeds[*number[1][0]], 70);
    EXPECT_EQ(speeds[*number[2][0]], 0);
    // A race without rows answers an empty set; a cut code nothing.
    ASSERT_TRUE(get_raceratings("092099010101", ratings));
    EXPECT_TRUE(ratings.empty());
    ASSERT_TRUE(get_zq3spindexes("092099010101", speeds));
    EXPECT_TRUE(speeds.empty());
    const char cut[13] = {'0', '0', '2', '0', '0', '8', 0, '1', '0', '1', '0', '1', 0};
    EXPECT_FALSE(get_raceratings(cut, ratings));
    EXPECT_FALSE(get_zq3spindexes(cut, speeds));
}

// Records read on the driver's own SQLite connection are byte for byte the
// records the driver's composed text gives, odd stored values included: a
// runner row with NULLs, a real number, a negative and a too-wide number
// and a CP932 text cut inside a character.
TEST_F(LogicReadOnce, TheDirectRoadGivesTheDriversRecords) {
    sqlite3_stmt* open = zqb_direct_select("select 1");
    ASSERT_NE(open, nullptr) << "the direct road is closed here, so nothing below would compare two roads";
    zqb_direct_release(open);
    const std::string h = horse();
    exec("update ZQSEI2 set KYORI = NULL, NINKI = -3, BATAI = 12.5, TOSU = 1234567, "
         "KBAMEI = 'a一二三四五六七八九十一二三四五', BANUSI = NULL where RACECD = '" +
         std::string(kRace) + "' and UMACD = '" + h + "'");
    ASSERT_EQ(value("select typeof(BATAI) from ZQSEI2 where RACECD = '" + std::string(kRace) + "' and UMACD = '" + h + "'"),
              "real");
    auto horses = rows(std::string("select UMACD from ZQSEI2 where RACECD = '") + kRace + "' order by UMACD");
    ASSERT_GT(horses.size(), 3u);
    std::vector<std::string> codes;
    for (const auto& r : horses) codes.push_back(*r[0]);
    const HistoryFields few = history_field("KTIME") | history_field("ODDS") | history_field("TOSU");
    struct Read {
        const char* what;
        std::string (*read)(const std::vector<std::string>& codes, HistoryFields few);
    };
    const Read reads[] = {
        {"runners by number",
         [](const std::vector<std::string>&, HistoryFields) {
             return taken(get_race2code_2(kRace, 0), sizeof(_tagRACERHREC));
         }},
        {"runners by finish",
         [](const std::vector<std::string>&, HistoryFields) {
             return taken(get_race2code_2(kRace, 1), sizeof(_tagRACERHREC));
         }},
        {"the race",
         [](const std::vector<std::string>&, HistoryFields) {
             return taken(get_race2code_1_ex(kRace, 0), sizeof(_tagRACERMREC));
         }},
        {"every horse's history",
         [](const std::vector<std::string>& codes, HistoryFields) {
             std::string s;
             for (const std::string& c : codes) s += taken(get_uma_racey2code(c.c_str()), sizeof(_tagRACERHYREC));
             return s;
         }},
        {"the horses' histories together, a few fields",
         [](const std::vector<std::string>& codes, HistoryFields few) {
             std::vector<void*> out;
             if (!get_uma_racey2codes(codes, few, out)) return std::string("<failed>");
             std::string s;
             for (void* p : out) s += taken(p, sizeof(_tagRACERHYREC));
             return s;
         }},
        {"the horses that ran in two races",
         [](const std::vector<std::string>&, HistoryFields) {
             std::vector<std::string> out;
             const std::string two = std::string(kRace) + "002008010504";
             if (!get_race_umacds(two.c_str(), 2, out)) return std::string("<failed>");
             std::string s;
             for (const std::string& c : out) s += c + ",";
             return s;
         }},
    };
    for (const Read& r : reads) {
        zqb_set_direct_reads(false);
        const std::string driver = r.read(codes, few);
        zqb_set_direct_reads(true);
        const std::string direct = r.read(codes, few);
        EXPECT_NE(driver.substr(0, 6), "<null>") << r.what;
        EXPECT_EQ(direct, driver) << r.what;
    }
    // The horses of the two races, as SQL lists them.
    std::string listed;
    for (const auto& r : rows("select distinct UMACD from ZQSEI2 where RACECD in ('" + std::string(kRace) +
                              "', '002008010504') order by UMACD"))
        listed += *r[0] + ",";
    EXPECT_EQ(reads[5].read(codes, few), listed);
    EXPECT_GT(listed.size(), codes.size() * 8);
}

// Runners and a race with a few fields read: those fields as the whole
// read gives them, every other byte blank but TOSU2 and FIXED, which are
// made as ever; malformed calls read nothing.
TEST_F(LogicReadOnce, AFewFieldsReadLeaveTheOthersBlank) {
    const ColumnLayout few[] = {TEXT_COLUMN(_tagRACERHREC, UMACD), NUM_COLUMN(_tagRACERHREC, UMABAN),
                                NUM_COLUMN(_tagRACERHREC, TOSU), TEXT_COLUMN(_tagRACERHREC, KBAMEI)};
    for (bool direct : {true, false}) {
        zqb_set_direct_reads(direct);
        Records<_tagRACERHREC> whole(get_race2code_2(kRace, 0));
        Records<_tagRACERHREC> narrow(get_race2code_2_fields(kRace, few, 4));
        ASSERT_TRUE(whole);
        ASSERT_TRUE(narrow);
        ASSERT_EQ(narrow.size(), whole.size());
        ASSERT_GT(whole.size(), 3);
        for (int i = 0; i < whole.size(); ++i) {
            std::string want(sizeof(_tagRACERHREC), ' ');
            const char* w = reinterpret_cast<const char*>(&whole[i]);
            for (const ColumnLayout& f : few) want.replace(f.offset, f.width, w + f.offset, f.width);
            for (size_t at : {offsetof(_tagRACERHREC, TOSU2), offsetof(_tagRACERHREC, FIXED)})
                want.replace(at, 2, w + at, 2);
            want.replace(offsetof(_tagRACERHREC, FIXED), 8, "00000000");
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&narrow[i]), sizeof(_tagRACERHREC)), want)
                << i << (direct ? " direct" : " driver");
        }
    }
    zqb_set_direct_reads(true);
    EXPECT_EQ(get_race2code_2_fields(kRace, nullptr, 1), nullptr);
    EXPECT_EQ(get_race2code_2_fields("0020080105", few, 4), nullptr);
    // The race likewise, without its lap texts.
    const ColumnLayout some[] = {TEXT_COLUMN(_tagRACERMREC, RACECD), TEXT_COLUMN(_tagRACERMREC, KYORI),
                                 NUM_COLUMN(_tagRACERMREC, TOSU), TEXT_COLUMN(_tagRACERMREC, TTR[5])};
    Records<_tagRACERMREC> race(get_race2code_1_ex(kRace, 1));
    Records<_tagRACERMREC> lean(get_race2code_1_fields(kRace, some, 4));
    ASSERT_EQ(race.size(), 1);
    ASSERT_EQ(lean.size(), 1);
    std::string want(sizeof(_tagRACERMREC), ' ');
    const char* w = reinterpret_cast<const char*>(&race[0]);
    for (const ColumnLayout& f : some) want.replace(f.offset, f.width, w + f.offset, f.width);
    want.replace(offsetof(_tagRACERMREC, FIXED), 8, "00000000");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&lean[0]), sizeof(_tagRACERMREC)), want);
    EXPECT_NE(std::string(w + offsetof(_tagRACERMREC, KYORI), 4), std::string(4, ' '));
    EXPECT_NE(std::string(w + offsetof(_tagRACERMREC, THAI), 8), std::string(8, ' ')) << "read whole, left blank above";
    EXPECT_EQ(get_race2code_1_fields(kRace, nullptr, 1), nullptr);
}
