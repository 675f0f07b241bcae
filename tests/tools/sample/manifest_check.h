#pragma once
// What a database registered from the sample world's archives must hold,
// checked against the manifest: table counts and joins, payouts entry by
// entry, graded-race codes, the calendar counters and the year range. The
// generator's own tests and the download program's run both check with it,
// on the connection that registered (get_current_hdbc()).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "odbc/odbc.h"
#include "sql_rows.h"
#include "tfworld/archives.h"
#include "zq_odbc.h"

namespace sampletest {

inline sqltest::Rows query(const std::string& sql) { return sqltest::rows(get_current_hdbc(), sql); }
inline long long number(const std::string& sql) {
    auto r = query(sql);
    return r.empty() || !r[0][0] ? -1 : std::stoll(*r[0][0]);
}

inline void expect_tables_match(tfworld::Manifest& manifest) {
    ASSERT_GT(manifest.tables["ZQSEI1"], 0);
    ASSERT_GT(manifest.tables["ZQSEI2 DATAFLG 0"], 0);  // horses that ran twice
    for (const auto& [table, expected] : manifest.tables) {
        if (table.find(' ') != std::string::npos) continue;  // keyed counts below
        EXPECT_EQ(number("select count(*) from " + table), expected) << table;
    }
    EXPECT_EQ(number("select count(*) from ZQSEI2 where DATAFLG='0'"), manifest.tables["ZQSEI2 DATAFLG 0"]);
    EXPECT_EQ(number("select count(*) from ZQSEI2 where DATAFLG='1'"),
              manifest.tables["ZQSEI2"] - manifest.tables["ZQSEI2 DATAFLG 0"]);
    // Every runner row meets its race and its horse.
    EXPECT_EQ(number("select count(*) from ZQSEI2 s left join ZQSEI1 r on r.RACECD=s.RACECD where r.RACECD is null"), 0);
    EXPECT_EQ(number("select count(*) from ZQSEI2 s left join ZQHORSE h on h.UMACD=s.UMACD where h.UMACD is null"), 0);
    EXPECT_EQ(number("select count(*) from ZQDEN2 s left join ZQDEN1 r on r.RACECD=s.RACECD where r.RACECD is null"), 0);
    EXPECT_EQ(number("select count(*) from ZQSEI2 where SYUBOCD is null"), 0);
    // A race's runner count is its number of runner rows.
    EXPECT_EQ(number("select count(*) from ZQSEI1 r where TOSU <> (select count(*) from ZQSEI2 s where s.RACECD=r.RACECD)"), 0);
}

inline void expect_payouts_match(tfworld::Manifest& manifest) {
    static const std::map<std::string, std::pair<int, int>> kColumns = {
        // group: entries, payout digits after the combination
        {"THAI", {3, 2}}, {"HHAI", {5, 2}}, {"WHAI", {3, 2}}, {"UHAI", {3, 4}},
        {"WDUHAI", {7, 4}}, {"UTANHAI", {6, 4}}, {"TRENHAI", {3, 6}}, {"TTR", {6, 6}}};
    static const std::map<std::string, int> kWidth = {{"THAI", 6}, {"HHAI", 6}, {"WHAI", 6}, {"UHAI", 7},
                                                      {"WDUHAI", 7}, {"UTANHAI", 7}, {"TRENHAI", 7}, {"TTR", 9}};
    for (const auto& [group, shape] : kColumns) {
        std::string cols;
        for (int i = 1; i <= shape.first; ++i) cols += (i > 1 ? "," : "") + group + std::to_string(i);
        long long entries = 0, yen = 0;
        for (const auto& row : query("select " + cols + " from ZQSEI1"))
            for (const auto& v : row) {
                if (!v || v->find_first_not_of(' ') == std::string::npos) continue;
                ++entries;
                yen += std::stoll(v->substr(static_cast<size_t>(shape.second), static_cast<size_t>(kWidth.at(group))));
            }
        EXPECT_EQ(entries, manifest.payouts[group]) << group;
        EXPECT_EQ(yen, manifest.payout_yen[group]) << group;
    }
}

inline void expect_graded_races_match(tfworld::Manifest& manifest) {
    ASSERT_GT(manifest.graded_races, 0);
    auto rows = query("select TOKU15, GRADE, GCODE from ZQSEI1GCODE where RACECD <> '000000000000'");
    EXPECT_EQ(static_cast<long long>(rows.size()), manifest.graded_races);
    std::map<std::string, std::set<std::string>> codes;
    for (const auto& r : rows) {
        ASSERT_TRUE(r[0] && r[1] && r[2]);
        EXPECT_EQ(manifest.graded.at(*r[0]), *r[1]) << *r[0];
        codes[*r[0]].insert(*r[2]);
    }
    EXPECT_EQ(codes.size(), manifest.graded.size());
    for (const auto& [name, set] : codes) {
        EXPECT_EQ(set.size(), 1u);
        // Its master row carries the same code and grade.
        EXPECT_EQ(number("select count(*) from ZQSEI1GCODE where RACECD='000000000000' and TOKU15='" + name +
                         "' and GCODE='" + *set.begin() + "' and GRADE='" + manifest.graded.at(name) + "'"),
                  1)
            << name;
    }
}

inline void expect_calendar_matches(tfworld::Manifest& manifest) {
    EXPECT_EQ(number("select count(*) from ZQCALENDER"), manifest.tables["ZQCALENDER"]);
    EXPECT_EQ(number("select sum(KCNT) from ZQCALENDER"), manifest.tables["ZQCALENDER slots"]);
    EXPECT_EQ(number("select sum(SEIRCNT1+SEIRCNT2+SEIRCNT3) from ZQCALENDER"), manifest.tables["ZQSEI1"]);
    EXPECT_EQ(number("select sum(DENRCNT1+DENRCNT2+DENRCNT3) from ZQCALENDER"), manifest.tables["ZQDEN1"]);
    auto y = query("select MINYEARSEI, MAXYEARSEI, MINYEARDEN, MAXYEARDEN from ZQYEAR");
    ASSERT_EQ(y.size(), 1u);
    EXPECT_EQ(std::stoi(*y[0][0]), manifest.min_year);
    EXPECT_EQ(std::stoi(*y[0][1]), manifest.max_year);
    EXPECT_EQ(std::stoi(*y[0][2]), manifest.min_year);
    EXPECT_EQ(std::stoi(*y[0][3]), manifest.max_year);
}

// Every check above.
inline void expect_database_matches(tfworld::Manifest& manifest) {
    expect_tables_match(manifest);
    expect_payouts_match(manifest);
    expect_graded_races_match(manifest);
    expect_calendar_matches(manifest);
}

}  // namespace sampletest
