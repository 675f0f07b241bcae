// The generated world agrees with itself (results, odds and payouts), is the
// same for the same seed, and one season of it registers from its archives
// into a new complete database holding exactly what the manifest says.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lha/archive.h"
#include "manifest_check.h"
#include "odbc/odbc.h"
#include "schema.h"
#include "sql_rows.h"
#include "temp_dir.h"
#include "tfworld/archives.h"
#include "tfworld/world.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace {

using testsupport::TempDir;

tfworld::Options small(std::uint64_t seed, int weekends, int places) {
    tfworld::Options o;
    o.seed = seed;
    o.weekends = weekends;
    o.places = places;
    return o;
}

const tfworld::Runner& runner(const tfworld::World& w, const tfworld::Race& r, int i) {
    return w.runners[static_cast<size_t>(r.runners[static_cast<size_t>(i)])];
}

// Every race: a finishing order that is a permutation, times and margins
// that grow with the place, corners inside the field, laps that add up to
// the winner's time, popularity by odds, and payouts that follow from the
// odds and the order.
TEST(SampleWorld, ResultsOddsAndPayoutsAgree) {
    tfworld::World w = tfworld::generate(small(7, 2, 3));
    ASSERT_GT(w.races.size(), 100u);
    for (const tfworld::Race& r : w.races) {
        SCOPED_TRACE(r.race_code());
        int n = static_cast<int>(r.runners.size());
        ASSERT_GE(n, 5);
        std::vector<int> places;
        for (int i = 0; i < n; ++i) places.push_back(runner(w, r, i).place);
        std::sort(places.begin(), places.end());
        for (int k = 0; k < n; ++k) ASSERT_EQ(places[static_cast<size_t>(k)], k + 1);
        for (int k = 1; k < n; ++k) {
            const tfworld::Runner& a = runner(w, r, r.order[static_cast<size_t>(k - 1)]);
            const tfworld::Runner& b = runner(w, r, r.order[static_cast<size_t>(k)]);
            EXPECT_EQ(b.place, a.place + 1);
            EXPECT_GE(b.time10, a.time10);
            EXPECT_EQ(b.diff10, b.time10 - runner(w, r, r.order[0]).time10);
            EXPECT_GT(b.margin, 0);
        }
        int laps = 0;
        for (size_t i = 0; i + 3 <= r.laps.size(); i += 3) laps += std::stoi(r.laps.substr(i, 3));
        const tfworld::Runner& win = runner(w, r, r.order[0]);
        EXPECT_EQ(laps, win.time10);
        EXPECT_EQ(std::stoi(r.laps.substr(r.laps.size() - 9, 3)) + std::stoi(r.laps.substr(r.laps.size() - 6, 3)) +
                      std::stoi(r.laps.substr(r.laps.size() - 3, 3)),
                  win.last3f10);
        for (int i = 0; i < n; ++i) {
            const tfworld::Runner& ru = runner(w, r, i);
            EXPECT_EQ(ru.number, i + 1);
            for (int c : ru.corners) EXPECT_TRUE(c >= 0 && c <= n);
            for (int j = 0; j < n; ++j) {
                if (runner(w, r, j).odds10 < ru.odds10) {
                    EXPECT_GT(ru.popularity, runner(w, r, j).popularity);
                }
            }
        }
        // Win: the winner's number and its odds; place: the first three.
        ASSERT_EQ(r.payouts[tfworld::kWin].size(), 1u);
        EXPECT_EQ(std::stoi(r.payouts[tfworld::kWin][0].combo), win.number);
        EXPECT_EQ(r.payouts[tfworld::kWin][0].yen, win.odds10 * 10LL);
        EXPECT_EQ(r.payouts[tfworld::kWin][0].popularity, win.popularity);
        ASSERT_EQ(r.payouts[tfworld::kPlace].size(), n <= 7 ? 2u : 3u);
        for (size_t k = 0; k < r.payouts[tfworld::kPlace].size(); ++k)
            EXPECT_EQ(std::stoi(r.payouts[tfworld::kPlace][k].combo), runner(w, r, r.order[k]).number);
        // Quinella: the pair of the first two at the pair's odds.
        int a = runner(w, r, r.order[0]).number, b = runner(w, r, r.order[1]).number;
        int lo = std::min(a, b), hi = std::max(a, b), idx = 0;
        for (int i = 1; i < lo; ++i) idx += n - i;
        idx += hi - lo - 1;
        const tfworld::Payout& q = r.payouts[tfworld::kQuinella].at(0);
        EXPECT_EQ(q.combo, (lo < 10 ? "0" : "") + std::to_string(lo) + (hi < 10 ? "0" : "") + std::to_string(hi));
        EXPECT_EQ(q.yen, r.quinella_odds10[static_cast<size_t>(idx)] * 10LL);
        // Exacta and trifecta in finishing order; the trifecta pays more.
        std::string ex = r.payouts[tfworld::kExacta].at(0).combo;
        EXPECT_EQ(std::stoi(ex.substr(0, 2)), a);
        EXPECT_EQ(std::stoi(ex.substr(2, 2)), b);
        EXPECT_GE(r.payouts[tfworld::kTrifecta].at(0).yen, r.payouts[tfworld::kTrio].at(0).yen);
        EXPECT_GE(r.payouts[tfworld::kExacta].at(0).yen, q.yen * 9 / 10);
        EXPECT_EQ(r.payouts[tfworld::kWide].size(), 3u);
        EXPECT_EQ(r.payouts[tfworld::kBracket].size(), n >= 9 ? 1u : 0u);
    }
}

TEST(SampleWorld, SameSeedSameArchivesOtherSeedOthers) {
    TempDir dir;
    auto a = tfworld::write_archives(tfworld::generate(small(3, 1, 1)), dir.path / "a");
    auto b = tfworld::write_archives(tfworld::generate(small(3, 1, 1)), dir.path / "b");
    auto c = tfworld::write_archives(tfworld::generate(small(4, 1, 1)), dir.path / "c");
    EXPECT_EQ(a.fnv, b.fnv);
    EXPECT_EQ(a.text(), b.text());
    EXPECT_NE(a.fnv, c.fnv);
    // Every archive lists its members with the manifest's sizes.
    for (const tfworld::ArchiveStat& s : a.archives) {
        lha::Result listed = lha::list(win::from_fs_path(dir.path / "a" / s.file));
        ASSERT_TRUE(listed) << listed.message;
        ASSERT_EQ(listed.members.size(), s.members.size());
        for (size_t i = 0; i < s.members.size(); ++i) {
            EXPECT_EQ(listed.members[i].name, s.members[i].name);
            const tfstore::KindEntry* k = nullptr;
            for (const tfworld::MemberKind& mk : tfworld::member_table())
                if (s.members[i].name == mk.name) k = tfstore::find_kind(mk.kinds[0]);
            ASSERT_NE(k, nullptr) << s.members[i].name;
            EXPECT_EQ(listed.members[i].original_size,
                      static_cast<std::uint64_t>(s.members[i].records) * static_cast<std::uint64_t>(k->record_length));
        }
    }
}

class Registered : public ::testing::Test {
protected:
    static inline TempDir* dir = nullptr;
    static inline tfworld::World world;
    static inline tfworld::Manifest manifest;
    static inline std::map<int, long long> handed;
    static inline std::string failure;

    // One season of a few meetings, registered once for every check.
    static void SetUpTestSuite() {
        dir = new TempDir;
        world = tfworld::generate(small(11, 3, 2));
        manifest = tfworld::write_archives(world, dir->path / "lzh");
        std::string db = win::from_fs_path(dir->path / "zq3db.mdb");
        if (ZQB_mk_newDB(db.c_str()) != 1 || ZQB_start(db.c_str()) != 1) {
            failure = "cannot make or open the database: " + std::to_string(ZQB_GetLastError());
            return;
        }
        ZQB_SetUpdateAnswer(nullptr);
        failure = tfworld::register_archives(dir->path / "lzh", dir->path / "work", nullptr, &handed);
    }
    static void TearDownTestSuite() {
        ZQB_end();
        delete dir;
    }
    void SetUp() override { ASSERT_EQ(failure, ""); }

    static sqltest::Rows query(const std::string& sql) { return sqltest::rows(get_current_hdbc(), sql); }
    static long long number(const std::string& sql) {
        auto r = query(sql);
        return r.empty() || !r[0][0] ? -1 : std::stoll(*r[0][0]);
    }
};

TEST_F(Registered, EveryMemberKindWasWrittenAndHandedOver) {
    // The race and master kinds the importers read are all in the world.
    for (const char* m : {"zol_kyu.zq3", "zol_kis.zq3", "zol_syu.zq3", "zol_ket.zq3", "zol_uma.zq3",
                          "zol_den1.zq3", "zol_den2.zq3", "zol_sei1.zq3", "zol_sei2.zq3", "zol_ods.zq3",
                          "zol_kod.zq3", "zol_com1.zq3", "zol_tok1.zq3", "zol_tok2.zq3", "zol_ket5.zq3",
                          "zol_sei3.zq3", "zol_ods2.zq3", "zol_kod2.zq3", "zol_kod3.zq3"})
        EXPECT_GT(manifest.records[m], 0) << m;
    EXPECT_EQ(manifest.left_out, std::vector<std::string>{});
    // The second passes over race cards and comments fill their tables too.
    for (const char* t : {"ZQ3DEN1", "ZQ3DEN2", "ZQ3DANWA", "ZQ3SEI3", "ZQ3YODDS2", "ZQ3KODDS2", "ZQ3KODDS3"})
        EXPECT_GT(manifest.tables[t], 0) << t;
    for (const tfworld::MemberKind& k : tfworld::member_table()) {
        auto it = manifest.records.find(k.name);
        if (it == manifest.records.end()) continue;
        for (int kind : k.kinds) EXPECT_EQ(handed[kind], it->second) << k.name << " as kind " << kind;
    }
    EXPECT_EQ(handed[9], manifest.records["zol_uma.zq3"]);  // the horse file's second pass
}

TEST_F(Registered, TablesHoldWhatTheManifestSays) { sampletest::expect_tables_match(manifest); }

TEST_F(Registered, PayoutsMatchEntryByEntry) { sampletest::expect_payouts_match(manifest); }

TEST_F(Registered, GradedRacesShareOneCodePerName) { sampletest::expect_graded_races_match(manifest); }

TEST_F(Registered, CalendarCountsEveryRaceCardAndResult) { sampletest::expect_calendar_matches(manifest); }

// Position of a combination of horse numbers in a list over the 18
// numbers: all combinations of its size (ascending, or every ordered one),
// in ascending order.
int position(const std::vector<int>& combo, bool ordered) {
    int r = static_cast<int>(combo.size()), pos = 0;
    for (int i = 1; i <= 18; ++i)
        for (int j = r > 1 ? 1 : 0; j <= (r > 1 ? 18 : 0); ++j)
            for (int k = r > 2 ? 1 : 0; k <= (r > 2 ? 18 : 0); ++k) {
                std::vector<int> c = {i, j, k};
                c.resize(static_cast<size_t>(r));
                bool distinct = std::set<int>(c.begin(), c.end()).size() == c.size();
                if (!distinct || (!ordered && !std::is_sorted(c.begin(), c.end()))) continue;
                if (c == combo) return pos;
                ++pos;
            }
    return -1;
}

// Odds x 10 as an entry of that width: zero-padded tenths ("00123"), '*'
// and blanks when they do not fit.
std::string odds_entry(long long odds10, int width) {
    char b[32];
    std::snprintf(b, sizeof b, "%0*lld", width, odds10);
    if (static_cast<int>(std::strlen(b)) > width) return "*" + std::string(static_cast<size_t>(width - 1), ' ');
    return b;
}

// The whole odds lists: each has an entry for every combination of the
// runners and blanks for the numbers beyond the field, and the entry of a
// winning combination is its payout / 100 (the forecast a tenth higher).
TEST_F(Registered, OddsListsPayWhatTheResultsPay) {
    struct Case {
        tfworld::BetKind kind;
        const char* table;
        const char* column;
        int width;
        bool ordered;
        bool forecast;
    };
    static const Case kCases[] = {
        {tfworld::kPlace, "ZQ3KODDS2", "SHOW", 6, false, false},
        {tfworld::kWide, "ZQ3KODDS2", "WIDE", 10, false, false},
        {tfworld::kExacta, "ZQ3KODDS2", "EXACTA", 5, true, false},
        {tfworld::kTrio, "ZQ3KODDS2", "TRIO", 7, false, false},
        {tfworld::kTrifecta, "ZQ3KODDS3", "TRIFECTA", 10, true, false},
        {tfworld::kExacta, "ZQ3YODDS2", "EXACTA", 5, true, true},
        {tfworld::kTrio, "ZQ3YODDS2", "TRIO", 7, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        std::map<std::string, std::pair<std::string, std::string>> rows;  // RACECD -> TOSU, list
        for (const auto& r : query(std::string("select RACECD, TOSU, ") + c.column + " from " + c.table))
            rows[r[0].value_or("")] = {r[1].value_or(""), r[2].value_or("")};
        ASSERT_EQ(static_cast<long long>(rows.size()), manifest.tables[c.table]);
        int size = c.kind == tfworld::kPlace ? 1 : c.kind == tfworld::kWide || c.kind == tfworld::kExacta ? 2 : 3;
        for (const tfworld::Race& race : world.races) {
            SCOPED_TRACE(race.race_code());
            auto it = rows.find(race.race_code());
            ASSERT_NE(it, rows.end());
            int n = static_cast<int>(race.runners.size());
            EXPECT_EQ(std::stoi(it->second.first), n);
            const std::string& list = it->second.second;
            long long combos = 1, all = 1;
            for (int i = 0; i < size; ++i) combos *= n - i, all *= 18 - i;
            if (!c.ordered) combos /= size == 3 ? 6 : size, all /= size == 3 ? 6 : size;
            ASSERT_EQ(static_cast<long long>(list.size()), all * c.width);
            long long filled = 0;
            for (size_t at = 0; at < list.size(); at += static_cast<size_t>(c.width))
                if (list.compare(at, static_cast<size_t>(c.width), std::string(static_cast<size_t>(c.width), ' ')) != 0) ++filled;
            EXPECT_EQ(filled, combos);
            for (const tfworld::Payout& p : race.payouts[c.kind]) {
                std::vector<int> combo;
                for (size_t i = 0; i < p.combo.size(); i += 2) combo.push_back(std::stoi(p.combo.substr(i, 2)));
                int pos = position(combo, c.ordered);
                ASSERT_GE(pos, 0) << p.combo;
                long long odds10 = c.forecast ? std::min(p.yen / 10 * 11 / 10, 999999LL) : p.yen / 10;
                std::string entry = list.substr(static_cast<size_t>(pos * c.width), static_cast<size_t>(c.width));
                if (c.kind == tfworld::kPlace || c.kind == tfworld::kWide) {
                    // A low and a high value; the paid odds lie between them.
                    int half = c.width / 2;
                    std::string low = entry.substr(0, static_cast<size_t>(half)), high = entry.substr(static_cast<size_t>(half));
                    EXPECT_EQ(low, odds_entry(std::max(10LL, odds10 - odds10 / 5), half)) << p.combo;
                    EXPECT_EQ(high, odds_entry(odds10 + odds10 / 5, half)) << p.combo;
                    if (high[0] != '*') {
                        EXPECT_LE(odds10, std::stoll(high)) << p.combo;
                    }
                    EXPECT_GE(odds10, std::stoll(low)) << p.combo;
                    continue;
                }
                EXPECT_EQ(entry, odds_entry(odds10, c.width)) << p.combo;
            }
        }
    }
}

// The odds records hold the win odds of every runner as zero-padded tenths,
// the final ones in ZQKODDS and the forecast in ZQYODDS, blanks beyond the
// field; the quinella of the first two is what it paid.
TEST_F(Registered, OddsRecordsHoldTenths) {
    for (const char* table : {"ZQKODDS", "ZQYODDS"}) {
        SCOPED_TRACE(table);
        std::map<std::string, std::pair<std::string, std::string>> rows;  // RACECD -> TAN, UMA01
        for (const auto& r : query(std::string("select RACECD, TAN, UMA01 from ") + table))
            rows[r[0].value_or("")] = {r[1].value_or(""), r[2].value_or("")};
        bool final = std::string(table) == "ZQKODDS";
        for (const tfworld::Race& race : world.races) {
            SCOPED_TRACE(race.race_code());
            auto it = rows.find(race.race_code());
            ASSERT_NE(it, rows.end());
            const std::string& tan = it->second.first;
            ASSERT_EQ(tan.size(), 90u);
            int n = static_cast<int>(race.runners.size());
            for (int i = 0; i < 18; ++i) {
                std::string want = i < n ? odds_entry(final ? runner(world, race, i).odds10 : runner(world, race, i).forecast10, 5)
                                         : std::string(5, ' ');
                EXPECT_EQ(tan.substr(static_cast<size_t>(5 * i), 5), want) << "horse " << i + 1;
            }
            if (final) {
                EXPECT_EQ(it->second.second.substr(0, 7), odds_entry(race.quinella_odds10.at(0), 7));
            }
        }
    }
}

// Result remarks name the winner and the second and give the winner's time
// and closing three furlongs;
// the race-card and comment second passes keep one row per race, runner
// and jockey's comment.
TEST_F(Registered, RemarksAndSecondPassesFollowTheRaces) {
    std::map<std::string, std::string> remarks;
    for (const auto& r : query("select RACECD, SEISAI, MKDATE from ZQ3SEI3")) remarks[*r[0]] = *r[1] + "|" + *r[2];
    for (const tfworld::Race& race : world.races) {
        SCOPED_TRACE(race.race_code());
        ASSERT_TRUE(remarks.count(race.race_code()));
        const std::string& text = remarks[race.race_code()];
        auto name = [&](int place) {
            const tfworld::Runner& ru = runner(world, race, race.order[static_cast<size_t>(place)]);
            return world.nodes[static_cast<size_t>(world.horses[static_cast<size_t>(ru.horse)].node)].name;
        };
        const tfworld::Runner& win = runner(world, race, race.order[0]);
        char time[64];
        std::snprintf(time, sizeof time, "勝ちタイム%d:%02d.%d、上がり３ハロン%d.%d。", win.time10 / 600,
                      win.time10 / 10 % 60, win.time10 % 10, win.last3f10 / 10, win.last3f10 % 10);
        EXPECT_EQ(text.find("１着" + name(0) + "（"), 0u) << text;
        EXPECT_NE(text.find("２着" + name(1)), std::string::npos) << text;
        EXPECT_NE(text.find(time), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - 9), "|" + std::to_string(race.date));
    }
    EXPECT_EQ(number("select count(*) from ZQ3DEN2 z join ZQDEN2 d on d.RACECD=z.RACECD and d.UMABAN=z.UMABAN "
                     "and d.UMACD=z.UMACD"),
              manifest.tables["ZQ3DEN2"]);
    EXPECT_EQ(number("select count(*) from ZQ3DANWA z join ZQJCOM j on j.RACECD=z.RACECD and j.UMACD=z.UMACD "
                     "and j.JCOM=z.DANWA"),
              manifest.tables["ZQ3DANWA"]);
}

// Every horse's chart: its parents and family number in ZQPHORSE, each of
// its 62 ancestors in ZQPED with the world's names and birthplaces; the four nearer
// generations with their parents, the three nearest with birth year, coat,
// birthplace and the marker of a full entry; the dam with the family number.
TEST_F(Registered, PedigreeChartsHoldFiveGenerations) {
    std::map<std::string, std::vector<std::optional<std::string>>> horses, ped;
    for (auto& r : query("select UMACD, FCODE, MCODE, FAMILYNO from ZQPHORSE")) horses[*r[0]] = r;
    for (auto& r : query("select UMACD, SEDCD, KBAMEI, SEINEN, KEIROCD, FCODE, MCODE, FAMILYNO, SANCHI from ZQPED"))
        ped[*r[0]] = r;
    ASSERT_FALSE(world.season_horses.empty());
    for (int h : world.season_horses[0]) {
        const tfworld::Node& horse = world.nodes[static_cast<size_t>(world.horses[static_cast<size_t>(h)].node)];
        SCOPED_TRACE(horse.code);
        int heap[64] = {0, world.horses[static_cast<size_t>(h)].node};
        for (int k = 2; k < 64; ++k) {
            const tfworld::Node& child = world.nodes[static_cast<size_t>(heap[k / 2])];
            heap[k] = k % 2 ? child.dam : child.sire;
            ASSERT_GE(heap[k], 0) << k;
        }
        auto code = [&](int k) { return world.nodes[static_cast<size_t>(heap[k])].code; };
        ASSERT_TRUE(horses.count(horse.code));
        const auto& hr = horses[horse.code];
        EXPECT_EQ(hr[1].value_or(""), code(2));
        EXPECT_EQ(hr[2].value_or(""), code(3));
        EXPECT_EQ(hr[3].value_or(""), horse.family);
        for (int k = 2; k < 64; ++k) {
            const tfworld::Node& a = world.nodes[static_cast<size_t>(heap[k])];
            ASSERT_TRUE(ped.count(a.code)) << k;
            const auto& r = ped[a.code];
            EXPECT_EQ(r[2].value_or(""), a.name) << k;
            EXPECT_EQ(r[8].value_or(""), a.imported ? "002" : "001") << k;
            if (k <= 31) {
                EXPECT_EQ(r[5].value_or(""), code(2 * k)) << k;
                EXPECT_EQ(r[6].value_or(""), code(2 * k + 1)) << k;
            }
            if (k <= 15) {
                EXPECT_EQ(r[1].value_or(""), "1") << k;
                EXPECT_EQ(r[3].value_or(""), std::to_string(a.birth_year)) << k;
                EXPECT_EQ(r[4].value_or(""), a.color) << k;
            }
        }
        EXPECT_EQ(ped[code(3)][7].value_or(""), (horse.family + "   ").substr(0, 3));
    }
}

// Registering the same archives again replaces nothing: every make date is
// equal and no equal-date answer is installed, so every count stays.
TEST_F(Registered, RegisteringAgainChangesNoCount) {
    std::map<std::string, long long> before;
    for (const auto& [table, n] : manifest.tables)
        if (table.find(' ') == std::string::npos) before[table] = number("select count(*) from " + table);
    long long seircnt = number("select sum(SEIRCNT1+SEIRCNT2+SEIRCNT3) from ZQCALENDER");
    ASSERT_EQ(tfworld::register_archives(dir->path / "lzh", dir->path / "work2"), "");
    for (const auto& [table, n] : before) EXPECT_EQ(number("select count(*) from " + table), n) << table;
    EXPECT_EQ(number("select sum(SEIRCNT1+SEIRCNT2+SEIRCNT3) from ZQCALENDER"), seircnt);
}

}  // namespace
