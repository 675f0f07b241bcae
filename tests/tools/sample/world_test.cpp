// The generated world agrees with itself (results, odds and payouts), is the
// same for the same seed, and one season of it registers from its archives
// into a new complete database holding exactly what the manifest says.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "tfbase/bracket.h"
#include "tfworld/archives.h"
#include "tfworld/media.h"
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

// Two digits of a number.
std::string d2(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Every race: a finishing order that is a permutation of the starters (a
// scratched runner has place 0, no odds and no popularity), times and
// margins that grow with the place, corners inside the field, laps that add
// up to the winner's time, popularity by odds, and payouts that follow from
// the odds and the order.
TEST(SampleWorld, ResultsOddsAndPayoutsAgree) {
    tfworld::World w = tfworld::generate(small(7, 2, 3));
    ASSERT_GT(w.races.size(), 100u);
    int scratches = 0;
    for (const tfworld::Race& r : w.races) {
        SCOPED_TRACE(r.race_code());
        int n = static_cast<int>(r.runners.size()), st = r.starters();
        ASSERT_GE(st, 5);
        std::vector<int> places;
        for (int i = 0; i < n; ++i) {
            const tfworld::Runner& ru = runner(w, r, i);
            EXPECT_EQ(ru.scratched, i == r.scratched);
            if (ru.scratched) {
                ++scratches;
                EXPECT_EQ(ru.place + ru.time10 + ru.odds10 + ru.forecast10 + ru.popularity + ru.last3f10, 0);
                EXPECT_EQ(r.chances[static_cast<size_t>(i)], 0.0);
                for (int c : ru.corners) EXPECT_EQ(c, 0);
                EXPECT_TRUE(std::find(r.order.begin(), r.order.end(), i) == r.order.end());
                continue;
            }
            places.push_back(ru.place);
        }
        std::sort(places.begin(), places.end());
        ASSERT_EQ(static_cast<int>(places.size()), st);
        for (int k = 0; k < st; ++k) ASSERT_EQ(places[static_cast<size_t>(k)], k + 1);
        ASSERT_EQ(static_cast<int>(r.order.size()), st);
        for (int k = 1; k < st; ++k) {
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
            EXPECT_EQ(ru.frame, frame_of(n, ru.number));
            if (ru.scratched) continue;
            for (int c : ru.corners) EXPECT_TRUE(c >= 0 && c <= st);
            for (int j = 0; j < n; ++j) {
                if (!runner(w, r, j).scratched && runner(w, r, j).odds10 < ru.odds10) {
                    EXPECT_GT(ru.popularity, runner(w, r, j).popularity);
                }
            }
        }
        // Win: the winner's number and its odds; place: the first three.
        ASSERT_EQ(r.payouts[tfworld::kWin].size(), 1u);
        EXPECT_EQ(std::stoi(r.payouts[tfworld::kWin][0].combo), win.number);
        EXPECT_EQ(r.payouts[tfworld::kWin][0].yen, win.odds10 * 10LL);
        EXPECT_EQ(r.payouts[tfworld::kWin][0].popularity, win.popularity);
        ASSERT_EQ(r.payouts[tfworld::kPlace].size(), st <= 7 ? 2u : 3u);
        for (size_t k = 0; k < r.payouts[tfworld::kPlace].size(); ++k)
            EXPECT_EQ(std::stoi(r.payouts[tfworld::kPlace][k].combo), runner(w, r, r.order[k]).number);
        // Quinella: the pair of the first two at the pair's odds.
        int a = runner(w, r, r.order[0]).number, b = runner(w, r, r.order[1]).number;
        int lo = std::min(a, b), hi = std::max(a, b), idx = 0;
        for (int i = 1; i < lo; ++i) idx += n - i;
        idx += hi - lo - 1;
        // Every pair with the scratched runner is cancelled, no other.
        for (int i = 1, k = 0; i <= n; ++i)
            for (int j = i + 1; j <= n; ++j, ++k)
                EXPECT_EQ(r.quinella_odds10[static_cast<size_t>(k)] < 0, i - 1 == r.scratched || j - 1 == r.scratched);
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
        EXPECT_EQ(r.payouts[tfworld::kBracket].size(), st >= 9 ? 1u : 0u);
    }
    EXPECT_GT(scratches, 0);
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
        if (failure.empty()) failure = tfworld::write_derived_tables(world);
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
// and blanks when they do not fit, '/' and blanks for a cancelled entry
// (-1).
std::string odds_entry(long long odds10, int width) {
    if (odds10 < 0) return "/" + std::string(static_cast<size_t>(width - 1), ' ');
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
                std::string want = i >= n ? std::string(5, ' ')
                                   : runner(world, race, i).scratched
                                       ? odds_entry(-1, 5)
                                       : odds_entry(final ? runner(world, race, i).odds10 : runner(world, race, i).forecast10, 5);
                EXPECT_EQ(tan.substr(static_cast<size_t>(5 * i), 5), want) << "horse " << i + 1;
            }
            if (final) {
                EXPECT_EQ(it->second.second.substr(0, 7), odds_entry(race.quinella_odds10.at(0), 7));
            } else {
                int q = race.quinella_odds10.at(0);
                EXPECT_EQ(it->second.second.substr(0, 7), odds_entry(q < 0 ? q : q * 11 / 10, 7));
            }
        }
    }
}

// Result remarks name the winner and the second and give the winner's time
// and closing three furlongs; the race-card second pass keeps one row per
// runner (the comments' is checked with the comments).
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
}

// Comments of every runner of every race, from the world: the jockey's
// comment (ZQKKCOM, headed by the horse and its rider up to a full-width
// blank) and the memo for the next race (ZQJCOM, headed by the horse and
// "……") of every runner that ran, the stable's talk before the race
// (ZQ3DANWA) of every runner, a scratched one included.
TEST_F(Registered, CommentsOfEveryRunnerOfEveryRace) {
    std::map<std::pair<std::string, std::string>, std::string> kk, memo, talk;
    for (const auto& r : query("select RACECD, UMACD, KKCOM from ZQKKCOM")) kk[{*r[0], *r[1]}] = r[2].value_or("");
    for (const auto& r : query("select RACECD, UMACD, JCOM from ZQJCOM")) memo[{*r[0], *r[1]}] = r[2].value_or("");
    for (const auto& r : query("select RACECD, UMACD, DANWA from ZQ3DANWA")) talk[{*r[0], *r[1]}] = r[2].value_or("");
    size_t ran = 0, all = 0;
    std::set<int> numbers_with_comments;
    for (const tfworld::Race& race : world.races) {
        for (size_t i = 0; i < race.runners.size(); ++i) {
            const tfworld::Runner& ru = runner(world, race, static_cast<int>(i));
            const tfworld::Node& h = world.nodes[static_cast<size_t>(world.horses[static_cast<size_t>(ru.horse)].node)];
            auto key = std::make_pair(race.race_code(), h.code);
            SCOPED_TRACE(race.race_code() + " " + h.code);
            ++all;
            ASSERT_FALSE(ru.comment1.empty());
            EXPECT_EQ(talk[key], ru.comment1);
            if (ru.scratched) {
                EXPECT_EQ(kk.count(key) + memo.count(key), 0u);
                continue;
            }
            ++ran;
            numbers_with_comments.insert(race.number);
            ASSERT_FALSE(ru.comment2.empty());
            ASSERT_FALSE(ru.memo.empty());
            EXPECT_EQ(kk[key], h.name + "（" + world.jockeys[static_cast<size_t>(ru.jockey)].short_name + "騎手）　" + ru.comment2);
            EXPECT_EQ(memo[key], h.name + "……" + ru.memo);
            // The winner's memo tells it can go up a class.
            if (ru.place == 1) {
                EXPECT_NE(ru.memo.find("通用"), std::string::npos) << ru.memo;
            }
        }
    }
    EXPECT_EQ(kk.size(), ran);
    EXPECT_EQ(memo.size(), ran);
    EXPECT_EQ(talk.size(), all);
    EXPECT_EQ(static_cast<long long>(ran), manifest.tables["ZQKKCOM"]);
    EXPECT_EQ(static_cast<long long>(all), manifest.tables["ZQ3DANWA"]);
    EXPECT_EQ(numbers_with_comments.size(), 12u);  // every race number, 1 to 12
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
            EXPECT_EQ(r[8].value_or(""), a.birthplace) << k;
            EXPECT_EQ(a.birthplace[0], a.imported ? '5' : '0') << k;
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

// The codes a reader turns into texts, by table and column: a code table of
// the database (the built-in ones and the code files registered with the
// archives), or a rule of its own where a field holds more than one code.
struct CodedColumn {
    const char* column;
    const char* domain;  // a code table, or a rule: "YOUBI", "JYOKEN1", "JYOHUK2", "KEIKA", "FLAG", "MINARAI"
    bool blank_ok;       // a blank field means "none" (no mark, no change, dirt's rail)
};

struct CodedTable {
    const char* table;
    std::vector<CodedColumn> columns;
};

const std::vector<CodedTable>& coded_tables() {
    static const std::vector<CodedColumn> race = {
        {"BASYOCD", "ZQBASYO", false}, {"YOUBI", "YOUBI", false},     {"CYUTI", "ZQCYUTI", false},
        {"IPNTOK", "ZQIPNTOK", false}, {"HIRSYO", "ZQHIRSYO", false}, {"GRADE", "ZQGRADE", true},
        {"BEBAHNCD", "ZQBEBAHN", false}, {"JYOHUK1", "ZQJYOHUKA", false}, {"JYOHUK2", "JYOHUK2", false},
        {"NSEIGEN", "ZQNSEIGEN", false}, {"JYONS", "ZQJYONS", false},  {"JYOKEN1", "JYOKEN1", false},
        {"SHIBADA", "ZQDASHIBA", false}, {"USA", "ZQUSA", false},      {"UTISOTO", "ZQUTISOTO", false},
        {"COURSE", "ZQCOURSE", true},
    };
    // The reference-time kind: '0' standard time, '1' record, '2' reference.
    // The Jpn-grade flag ('1' Jpn grades) of the race records.
    static const std::vector<CodedColumn> holders = {{"CRECFLG", "CRECFLG", false}, {"JPNFLG", "JPNFLG", false}};
    static const std::vector<CodedColumn> runner = {
        {"UMAKICD", "ZQUMAKI", false}, {"SEIBET", "ZQSEIBET", false}, {"TOUZAI", "ZQTOUZAI", false},
        {"KISYOZOK", "ZQBASYO", false}, {"KYSYOZOK", "ZQBASYO", false}, {"RTMKMM", "ZQRTMKMM", false},
        {"BYOSO", "ZQBYOSO", true},    {"MINARAI", "MINARAI", true},  {"KAWARIF", "FLAG", true},
        {"BLINK", "FLAG", true},
    };
    auto join = [](std::vector<CodedColumn> a, const std::vector<CodedColumn>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto training = [](const std::string& n) {
        // Column names live as long as the program: the table is static.
        static std::deque<std::string> names;  // push_back keeps earlier names in place
        names.push_back("TKNANBU" + n);
        const char* nanbu = names.back().c_str();
        names.push_back("TKYAJIR" + n);
        return std::vector<CodedColumn>{{nanbu, "ZQITID4", false}, {names.back().c_str(), "ZQTKYAJIR", false}};
    };
    static const std::vector<CodedTable> tables = [&] {
        std::vector<CodedTable> t;
        t.push_back({"ZQSEI1", join(join(race, holders), {{"PACE", "ZQPACE", false}, {"TENKI", "ZQTENKI", false},
                                                          {"BABA", "ZQBABA", false}})});
        t.push_back({"ZQDEN1", join(race, holders)});
        t.push_back({"ZQTOK1", join(race, holders)});
        t.push_back({"ZQSEI2", join(join(join(race, runner), training("")),
                                    {{"PACE", "ZQPACE", false}, {"TENKI", "ZQTENKI", false}, {"BABA", "ZQBABA", false},
                                     {"ITID4", "ZQITID4", true}, {"CYAKFUK", "ZQCYAKFUK", true},
                                     {"TKESIF", "ZQTKESIF", true}, {"CYAKUS2", "ZQCYAKUS2", true},
                                     {"YOSO", "ZQBYOSO", true}})});
        t.push_back({"ZQDEN2", join(join(join(join(runner, training("1")), training("2")), training("3")),
                                    {{"TKAF", "TKAF", true}})});
        t.push_back({"ZQTOK2", runner});
        t.push_back({"ZQSEI1KEIKA", {{"KEIKA1", "KEIKA", false}, {"KEIKA2", "KEIKA", true},
                                     {"KEIKA3", "KEIKA", true}, {"KEIKA4", "KEIKA", true}}});
        t.push_back({"ZQHORSE", {{"KEIROCD", "ZQKEIRO", false}, {"BKESYCD", "ZQKESSYU", false},
                                 {"SANTICD", "ZQSANTI", false}, {"UMAKICD", "ZQUMAKI", false},
                                 {"SEIBET", "ZQSEIBET", false}, {"KYSYOZOK", "ZQBASYO", false},
                                 {"RTMKMM", "ZQRTMKMM", false}, {"TKYO", "ZQTKYO", true},
                                 {"OMOKOU", "ZQKOUSETU", true}, {"DAKOU", "ZQKOUSETU", true}}});
        t.push_back({"ZQSIRE", {{"KEIROCD", "ZQKEIRO", false}, {"SANTICD", "ZQSANTI", false},
                                {"YUNYUF", "ZQYUNYUF", false}, {"TKYO", "ZQTKYO", true},
                                {"TOMO", "ZQKOUSETU", true}, {"TDAT", "ZQKOUSETU", true}}});
        t.push_back({"ZQJOCKEY", {{"TOUZAI", "ZQTOUZAI", false}, {"KISYOZOK", "ZQBASYO", false},
                                  {"SHIKAKU", "ZQSHIKAKU", false}, {"MINARAI", "MINARAI", true},
                                  {"KYSYOZOK", "ZQBASYO", false}, {"RTMKMM", "ZQRTMKMM", false},
                                  {"DELFLG", "ZQDELFLG", false}}});
        t.push_back({"ZQSTABLE", {{"TOUZAI", "ZQTOUZAI", false}, {"KYSYOZOK", "ZQBASYO", false},
                                  {"RTMKMM", "ZQRTMKMM", false}, {"DELFLG", "ZQDELFLG", false}}});
        t.push_back({"ZQPED", {{"KEIROCD", "ZQKEIRO", true}, {"BKESYCD", "ZQKESSYU", true},
                               {"SANCHI", "ZQSANTI", false}}});
        return t;
    }();
    return tables;
}

// Every coded value of the registered tables that no reader knows: "TABLE.COLUMN 'value'".
std::vector<std::string> unknown_codes(const std::function<sqltest::Rows(const std::string&)>& query) {
    // The key column of each code table is its first column.
    std::map<std::string, std::set<std::string>> codes;
    auto code_table = [&](const std::string& t) -> const std::set<std::string>& {
        auto it = codes.find(t);
        if (it != codes.end()) return it->second;
        std::set<std::string>& c = codes[t];
        for (const auto& r : query("select * from " + t)) c.insert(r[0].value_or(""));
        return c;
    };
    auto blank = [](const std::string& v) { return v.find_first_not_of(' ') == std::string::npos; };
    auto known = [&](const std::string& domain, const std::string& v) -> bool {
        std::string d = domain;
        if (d == "FLAG") return v == "1";
        if (d == "CRECFLG") return v == "0" || v == "1" || v == "2";
        if (d == "JPNFLG") return v == "0" || v == "1";
        if (d == "TKAF") return v == "2" || v == "3";  // where the training remark goes
        if (d == "MINARAI") return v.size() == 1 && v[0] >= '1' && v[0] <= '3';
        if (d == "YOUBI")  // a holiday code or blank, then the weekday code
            return v.size() == 2 && (v[0] == ' ' || code_table("ZQYOUBI1").count(v.substr(0, 1))) &&
                   code_table("ZQYOUBI2").count(v.substr(1));
        if (d == "JYOHUK2") return v.size() == 2 && v[0] == ' ' && code_table("ZQJYOHUKA2").count(v.substr(1));
        if (d == "JYOKEN1") {
            // A class of the code table (newcomers, maidens, open), or a
            // prize-money class that the class levels rank.
            if (code_table("ZQJYOKEN").count(v)) return true;
            static const std::set<std::string> money = {"04000", "05000", "09000", "10000", "15000", "16000"};
            return money.count(v) > 0;
        }
        if (d == "KEIKA")  // a prefix (blank or ZQKMID1), the section code, the order from 3
            return v.size() > 3 && (v[0] == ' ' || code_table("ZQKMID1").count(v.substr(0, 1))) &&
                   code_table("ZQKMID2").count(v.substr(1, 2)) && v[3] != ' ';
        return code_table(d).count(v) > 0;
    };
    std::vector<std::string> bad;
    for (const CodedTable& t : coded_tables()) {
        for (const CodedColumn& c : t.columns) {
            std::string extra = std::string(c.column) == "COURSE" ? ", SHIBADA" : "";
            for (const auto& r : query(std::string("select distinct ") + c.column + extra + " from " + t.table)) {
                std::string v = r[0].value_or("");
                bool ok = blank(v) ? c.blank_ok : known(c.domain, v);
                // The rail is blank on dirt only.
                if (!extra.empty() && blank(v)) ok = r[1].value_or("") == "0";
                if (!ok) bad.push_back(std::string(t.table) + "." + c.column + " '" + v + "'");
            }
        }
    }
    return bad;
}

// Every coded field of every registered table is a code its reader knows:
// the code tables are filled (from the shipped code files, with the new
// database) and each value is found in its table or rule.
TEST_F(Registered, EveryCodeIsInItsCodeTable) {
    for (const tfworld::CodeFile& f : tfworld::code_files())
        EXPECT_EQ(number(std::string("select count(*) from ") + f.table), static_cast<long long>(f.rows.size())) << f.table;
    EXPECT_EQ(unknown_codes(query), std::vector<std::string>{});
}

// The checker sees a code no reader knows: a dirt race written '2', a sex
// beyond the table, a pace letter, a class the levels do not rank.
TEST_F(Registered, TheCodeCheckerFindsUnknownCodes) {
    struct Case {
        const char* table;
        const char* column;
        const char* value;
        const char* where;  // a row whose other fields stay valid
    };
    static const Case kCases[] = {{"ZQSEI1", "SHIBADA", "2", " where SHIBADA='1'"},
                                  {"ZQSEI2", "SEIBET", "3", ""},
                                  {"ZQSEI1", "PACE", "M", ""},
                                  {"ZQDEN1", "JYOKEN1", "00999", ""},
                                  {"ZQHORSE", "SANTICD", "999", ""},
                                  {"ZQSEI1KEIKA", "KEIKA1", "1,2,3", ""}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        std::string key = "rowid";  // one row, whatever the table's key
        auto row = query(std::string("select ") + key + ", " + c.column + " from " + c.table + c.where + " limit 1");
        ASSERT_EQ(row.size(), 1u);
        std::string k = row[0][0].value_or(""), old = row[0][1].value_or("");
        auto set = [&](const std::string& v) {
            SQLHSTMT st = nullptr;
            ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, get_current_hdbc(), &st)));
            std::string sql = std::string("update ") + c.table + " set " + c.column + "='" + v + "' where " + key + "=" + k;
            EXPECT_TRUE(SQL_SUCCEEDED(odbc::exec_direct(st, sql))) << sql;
            SQLFreeHandle(SQL_HANDLE_STMT, st);
        };
        set(c.value);
        std::vector<std::string> bad = unknown_codes(query);
        set(old);
        EXPECT_EQ(bad, std::vector<std::string>{std::string(c.table) + "." + c.column + " '" + c.value + "'"});
    }
    EXPECT_EQ(unknown_codes(query), std::vector<std::string>{});
}

// The world's runner of a race code and horse number.
const tfworld::Runner* runner_at(const tfworld::World& w, std::map<std::string, const tfworld::Race*>& races,
                                 const std::string& racecd, int number) {
    if (races.empty())
        for (const tfworld::Race& r : w.races) races[r.race_code()] = &r;
    auto it = races.find(racecd);
    if (it == races.end() || number < 1 || number > static_cast<int>(it->second->runners.size())) return nullptr;
    return &w.runners[static_cast<size_t>(it->second->runners[static_cast<size_t>(number - 1)])];
}

double seconds_of(const std::optional<std::string>& v) { return v && v->find_first_not_of(' ') != std::string::npos ? std::stod(*v) : 0; }

// Every card runner has three workouts on the Wednesdays before its race,
// newest first, timed as the race's class and the horse's ability make
// them (the hill's four furlongs, 0.4 s faster per step of effort, within
// 0.5 s; a second more on the woodchip, which also times six furlongs),
// with three furlongs faster than four and the last furlong faster than
// three; the review, placed after the third workout (TKAF '3'), gives the
// newest's time and grade.
TEST_F(Registered, WorkoutsFollowTheRacesClass) {
    std::map<std::string, const tfworld::Race*> races;
    auto rows = query("select d.RACECD, d.UMABAN, d.TKNEGAHI1, d.TKNEGAHI2, d.TKNEGAHI3, d.TKCOURSE1, d.TK6F1, d.TK4F1, "
                      "d.TK3F1, d.TK1F1, d.TKASIRO1, d.TK4F2, d.TKCOURSE2, d.TKASIRO2, d.TKAF, d.TKA, d.TKKFLG3, d.TK8F1 "
                      "from ZQDEN2 d");
    ASSERT_EQ(static_cast<long long>(rows.size()), manifest.tables["ZQDEN2"]);
    std::map<int, std::vector<double>> by_step;  // class step -> newest hill 4F
    for (const auto& r : rows) {
        SCOPED_TRACE(*r[0] + " " + *r[1]);
        const tfworld::Runner* ru = runner_at(world, races, *r[0], std::stoi(*r[1]));
        ASSERT_NE(ru, nullptr);
        const tfworld::Race& race = world.races[static_cast<size_t>(ru->race)];
        int d1 = std::stoi(*r[2]), d2 = std::stoi(*r[3]), d3 = std::stoi(*r[4]);
        EXPECT_LT(d1, race.date);
        EXPECT_GT(d1, d2);
        EXPECT_GT(d2, d3);
        EXPECT_EQ(tfworld::date_to_day(d1) - tfworld::date_to_day(d2), 7);
        EXPECT_EQ(r[16].value_or(""), "1");
        double ability = world.horses[static_cast<size_t>(ru->horse)].ability;
        int base = tfworld::workout_base4f10(race, ability);
        static const std::map<std::string, int> kEffort = {{"馬なり", 0}, {"強め  ", 1}, {"一杯  ", 2}};
        for (int k = 0; k < 2; ++k) {
            std::string course = r[k ? 12 : 5].value_or(""), effort = r[k ? 13 : 10].value_or("");
            ASSERT_TRUE(kEffort.count(effort)) << effort;
            bool wood = course == "Ｗ";
            ASSERT_TRUE(wood || course == "坂") << course;
            int t4 = static_cast<int>(std::lround(seconds_of(r[k ? 11 : 7]) * 10)) - (wood ? 10 : 0);
            EXPECT_NEAR(t4, base - 4 * kEffort.at(effort), 5) << "workout " << k + 1;
            if (k == 0) {
                if (!wood && kEffort.at(effort) == 0) {
                    int step = race.grade != ' ' ? 4 : race.condition == "00004" ? 3 : race.condition == "16000" ? 2 :
                               race.condition == "00001" || race.condition == "00003" ? 0 : 1;
                    by_step[step].push_back(t4 / 10.0 + 0.6 * ability);
                }
                EXPECT_EQ(seconds_of(r[6]) > 0, wood);
                EXPECT_EQ(seconds_of(r[17]), 0);
                EXPECT_LT(seconds_of(r[8]), seconds_of(r[7]));
                EXPECT_LT(seconds_of(r[9]), seconds_of(r[8]));
                // The remark follows the third workout, and says the grade.
                EXPECT_EQ(r[14].value_or(""), "3");
                static const char* const kVerdict[] = {"仕上がり万全。", "好調子。", "平行線。", "もう一息。"};
                std::string tka = r[15].value_or("");
                EXPECT_EQ(tka.substr(tka.size() - std::strlen(kVerdict[ru->grade - 'A'])), kVerdict[ru->grade - 'A']);
                std::string t4text = r[7].value_or("");
                t4text.erase(0, t4text.find_first_not_of(' '));
                EXPECT_NE(r[15].value_or("").find("４Ｆ" + t4text + "、"), std::string::npos) << r[15].value_or("");
            }
        }
    }
    // Higher classes work faster, the horse's ability taken out.
    auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
    ASSERT_FALSE(by_step[0].empty());
    ASSERT_FALSE(by_step[1].empty());
    EXPECT_GT(mean(by_step[0]), mean(by_step[1]) + 0.2);
}

// Results carry the run's speed figure, first three furlongs, lane and
// training block from the world; the winner's first three furlongs are the
// race's from its laps; a jockey change shows as KAWARIF where the card
// named another jockey; the card's speed indexes are the horse's last five
// figures before the race.
TEST_F(Registered, ResultAndCardFieldsComeFromTheWorld) {
    std::map<std::string, const tfworld::Race*> races;
    auto rows = query("select s.RACECD, s.UMABAN, s.SPSISU, s.UZENH3, s.ITID4, s.TKNEGAHI, s.TKYAJIR, s.KAWARIF, "
                      "s.BKISYCD, d.BKISYCD, s.CYAKUS1, s.CYAKUS2, s.BYOSO from ZQSEI2 s join ZQDEN2 d on "
                      "d.RACECD=s.RACECD and d.UMACD=s.UMACD where s.DATAFLG='1'");
    ASSERT_GT(rows.size(), 100u);
    int changes = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(*r[0] + " " + *r[1]);
        const tfworld::Runner* ru = runner_at(world, races, *r[0], std::stoi(*r[1]));
        ASSERT_NE(ru, nullptr);
        const tfworld::Race& race = world.races[static_cast<size_t>(ru->race)];
        if (ru->scratched) {
            // No figure, furlongs, lane or margin; no mark.
            EXPECT_EQ(r[2].value_or("0"), "0");
            for (int c : {3, 4, 10, 11, 12}) EXPECT_EQ(r[static_cast<size_t>(c)].value_or("").find_first_not_of(' '), std::string::npos) << c;
            continue;
        }
        EXPECT_EQ(std::stoi(r[2].value_or("-1")), ru->speed);
        EXPECT_EQ(std::stoi(r[3].value_or("-1")), ru->first3f10);
        // The leader at the first corner run has the race's first furlongs,
        // each place behind 0.2 s more.
        int first = ru->corners[0] ? ru->corners[0] : ru->corners[2];
        EXPECT_EQ(ru->first3f10, race.front3f10 + 2 * (first - 1));
        EXPECT_EQ(r[4].value_or(""), std::string(1, ru->lane));
        EXPECT_EQ(std::stoi(r[5].value_or("0")), ru->workouts.at(0).date);
        EXPECT_EQ(r[6].value_or(""), std::string(1, ru->trend));
        bool changed = r[7].value_or("") == "1";
        EXPECT_EQ(changed, ru->card_jockey >= 0);
        EXPECT_EQ(changed, r[8] != r[9]);
        changes += changed;
        EXPECT_EQ(r[12].value_or(""), std::string(1, ru->mark));
        if (ru->place == 1) {
            EXPECT_EQ(r[10].value_or("") + r[11].value_or(""), "   ");
        } else {
            EXPECT_NE(r[10].value_or("") + r[11].value_or(""), "   ");
        }
    }
    EXPECT_GT(changes, 0);
    // Speed indexes on the cards: the five latest figures before the race.
    for (const auto& r : query("select z.RACECD, z.UMABAN, z.SPINDEX from ZQ3DEN2 z")) {
        const tfworld::Runner* ru = runner_at(world, races, *r[0], std::stoi(*r[1]));
        ASSERT_NE(ru, nullptr);
        const tfworld::Race& race = world.races[static_cast<size_t>(ru->race)];
        std::vector<int> want;
        const tfworld::Horse& h = world.horses[static_cast<size_t>(ru->horse)];
        for (auto it = h.runs.rbegin(); it != h.runs.rend(); ++it) {
            const tfworld::Runner& p = world.runners[static_cast<size_t>(*it)];
            if (world.races[static_cast<size_t>(p.race)].day < race.day && want.size() < 5) want.push_back(p.speed);
        }
        std::string text = r[2].value_or("");
        ASSERT_EQ(text.size(), 25u);
        for (size_t k = 0; k < 5; ++k)
            EXPECT_EQ(std::stoi(text.substr(5 * k, 5)), k < want.size() ? want[k] : 0) << *r[0] << " " << *r[1];
    }
}

// Laps: the first 13 in the field and the front and closing times after
// them, so that a race longer than 2,600 m keeps its closing times; the
// winner's closing three furlongs are the last 600 m.
TEST_F(Registered, LapFieldHoldsThirteenLapsAndTheSectionTimes) {
    std::map<std::string, std::string> rtime;
    for (const auto& r : query("select RACECD, RTIME from ZQSEI1KEIKA")) rtime[*r[0]] = r[1].value_or("");
    for (const tfworld::Race& race : world.races) {
        SCOPED_TRACE(race.race_code());
        const std::string& f = rtime[race.race_code()];
        ASSERT_EQ(f.size(), 54u);
        size_t laps = race.laps.size() / 3;
        EXPECT_EQ(f.substr(0, 3 * std::min<size_t>(laps, 13)), race.laps.substr(0, 3 * std::min<size_t>(laps, 13)));
        const tfworld::Runner& win = runner(world, race, race.order[0]);
        EXPECT_EQ(std::stoi(f.substr(51, 3)), win.last3f10);
        EXPECT_EQ(std::stoi(f.substr(39, 3)), race.front3f10);
    }
}

// m ss t of a time in tenths, as the result records keep times.
std::string ktime_of(int t10) {
    char b[16];
    std::snprintf(b, sizeof b, "%d%02d%d", t10 / 600, t10 / 10 % 60, t10 % 10);
    return b;
}

const std::string& horse_name(const tfworld::World& w, const tfworld::Runner& ru) {
    return w.nodes[static_cast<size_t>(w.horses[static_cast<size_t>(ru.horse)].node)].name;
}

// Scratched runners: on the card, in the results without a place (note 34
// 取消, reason 1 出走取消), out of the field's count of starters, named in
// the race's notes, '/' in every odds list where they stand; changed riders
// are named in the notes too.
TEST_F(Registered, ScratchesAndChangedRidersShowWhereTheFormatsSay) {
    std::map<std::string, std::vector<std::optional<std::string>>> races;
    for (auto& r : query("select s.RACECD, s.TOSU, s.TRITOS, k.HSOU1, k.HSOU2, k.HSOU3, k.HSOU4, k.HSOU5, k.HSOU6 "
                         "from ZQSEI1 s join ZQSEI1KEIKA k on k.RACECD=s.RACECD"))
        races[*r[0]] = r;
    std::map<std::string, std::string> show, wide;
    for (auto& r : query("select RACECD, SHOW, WIDE from ZQ3KODDS2")) show[*r[0]] = r[1].value_or(""), wide[*r[0]] = r[2].value_or("");
    std::map<std::pair<std::string, std::string>, std::string> results;
    for (auto& r : query("select RACECD, UMABAN, CYAKJUN || '|' || coalesce(CYAKFUK,'') || '|' || coalesce(NYUCYAK,'') "
                         "|| '|' || coalesce(TKESIF,'') from ZQSEI2"))
        results[{*r[0], *r[1]}] = r[2].value_or("");
    int scratches = 0, changes = 0;
    for (const tfworld::Race& race : world.races) {
        SCOPED_TRACE(race.race_code());
        const auto& row = races.at(race.race_code());
        int n = static_cast<int>(race.runners.size());
        EXPECT_EQ(std::stoi(row[1].value_or("0")), n);
        EXPECT_EQ(std::stoi(row[2].value_or("0")), race.starters());
        std::vector<std::string> notes;
        for (int k = 3; k < 9; ++k)
            if (row[static_cast<size_t>(k)] && !row[static_cast<size_t>(k)]->empty()) notes.push_back(*row[static_cast<size_t>(k)]);
        size_t expected = 0;
        for (int i = 0; i < n; ++i) {
            const tfworld::Runner& ru = runner(world, race, i);
            std::string num = std::to_string(ru.number);
            std::string res = results[{race.race_code(), num}];
            auto noted = [&](const std::string& text) {
                return std::any_of(notes.begin(), notes.end(), [&](const std::string& x) { return x.rfind(text, 0) == 0; });
            };
            if (ru.scratched) {
                ++scratches, ++expected;
                EXPECT_EQ(res, "00|34|00|1");
                EXPECT_TRUE(noted(num + "番" + horse_name(world, ru) + "は出走取消（")) << num;
                EXPECT_EQ(show[race.race_code()].substr(static_cast<size_t>(6 * i), 6), "/  /  ");
                // Every wide pair with it is cancelled.
                for (int j = 0; j < n; ++j) {
                    if (j == i) continue;
                    int a = std::min(i, j), b = std::max(i, j), pos = 0;
                    for (int x = 0; x < a; ++x) pos += 17 - x;
                    pos += b - a - 1;
                    EXPECT_EQ(wide[race.race_code()].substr(static_cast<size_t>(10 * pos), 10), "/    /    ") << j + 1;
                }
            } else {
                EXPECT_EQ(res.substr(0, 2), d2(ru.place)) << num;
                EXPECT_EQ(res.find("|34|"), std::string::npos) << num;
            }
            if (ru.card_jockey >= 0) {
                ++changes, ++expected;
                EXPECT_TRUE(noted("騎手変更　" + num + "番" + horse_name(world, ru) + "　" +
                                  world.jockeys[static_cast<size_t>(ru.card_jockey)].short_name + "→" +
                                  world.jockeys[static_cast<size_t>(ru.jockey)].short_name + "（"))
                    << num;
            }
        }
        EXPECT_EQ(notes.size(), std::min<size_t>(expected, 6));
    }
    EXPECT_GT(scratches, 0);
    EXPECT_GT(changes, 0);
}

// Standard times (good and heavy going) and the reference times of every
// race, worked out again from the world's results: the course record before
// the race (or the standard time, flag '0', when the course has none), the
// fastest winner of the surface and distance anywhere, and of the graded
// race's earlier editions; cards, results and special registrations alike.
TEST_F(Registered, StandardTimesAndRecordHoldersFollowTheRaces) {
    const char* cols = "RACECD, STIMER, STIMEO, CRECFLG, CRNEGAHI, CRTIME, CRKBAMEI, CRKINRYO, CRKISYU, KRNEGAHI, KRTIME, "
                       "KRKBAMEI, KRBASYOCD, RRNEGAHI, RRTIME, RRKBAMEI, RRBASYOCD";
    std::map<std::string, std::map<std::string, std::vector<std::optional<std::string>>>> tables;
    for (const char* t : {"ZQSEI1", "ZQDEN1", "ZQTOK1"})
        for (auto& r : query(std::string("select ") + cols + " from " + t)) tables[t][*r[0]] = r;
    ASSERT_FALSE(tables["ZQTOK1"].empty());
    std::map<std::string, const tfworld::Runner*> course, anywhere, edition;
    auto faster = [](const tfworld::Runner* holder, const tfworld::Runner& w) { return !holder || w.time10 < holder->time10; };
    int records = 0;
    for (const tfworld::Race& race : world.races) {
        SCOPED_TRACE(race.race_code());
        double rate = race.surface == '1' ? 0.0600 : 0.0630;
        std::string good = ktime_of(static_cast<int>(std::lround(race.distance * rate * 10)));
        std::string heavy = ktime_of(static_cast<int>(std::lround(race.distance * rate * 10 * 1.015)));
        std::string ck = std::to_string(race.place) + race.surface + std::to_string(race.distance);
        std::string jk = std::string(1, race.surface) + std::to_string(race.distance);
        const tfworld::Runner* cr = course.count(ck) ? course[ck] : nullptr;
        const tfworld::Runner* kr = anywhere.count(jk) ? anywhere[jk] : nullptr;
        const tfworld::Runner* rr = race.grade != ' ' && edition.count(race.name) ? edition[race.name] : nullptr;
        auto when = [&](const tfworld::Runner* h) { return std::to_string(world.races[static_cast<size_t>(h->race)].date); };
        auto place = [&](const tfworld::Runner* h) { return d2(world.races[static_cast<size_t>(h->race)].place); };
        for (auto& [table, rows] : tables) {
            if (table == "ZQTOK1" && !rows.count(race.race_code())) continue;
            SCOPED_TRACE(table);
            const auto& r = rows.at(race.race_code());
            EXPECT_EQ(r[1].value_or(""), good);
            EXPECT_EQ(r[2].value_or(""), heavy);
            EXPECT_EQ(r[3].value_or(""), cr ? "1" : "0");
            EXPECT_EQ(r[5].value_or(""), cr ? ktime_of(cr->time10) : good);
            if (cr) {
                ++records;
                EXPECT_EQ(r[4].value_or(""), when(cr));
                EXPECT_EQ(r[6].value_or(""), horse_name(world, *cr));
                EXPECT_EQ(std::stoi(r[7].value_or("0")), cr->carried);
                EXPECT_EQ(r[8].value_or(""), world.jockeys[static_cast<size_t>(cr->jockey)].short_name);
            } else {
                EXPECT_EQ(r[6].value_or(""), "");
            }
            EXPECT_EQ(r[10].value_or(""), kr ? ktime_of(kr->time10) : "");
            EXPECT_EQ(r[11].value_or(""), kr ? horse_name(world, *kr) : "");
            if (kr) {
                EXPECT_EQ(r[9].value_or(""), when(kr));
                EXPECT_EQ(r[12].value_or(""), place(kr));
            }
            EXPECT_EQ(r[14].value_or(""), rr ? ktime_of(rr->time10) : "");
            if (rr) {
                EXPECT_EQ(r[13].value_or(""), when(rr));
                EXPECT_EQ(r[15].value_or(""), horse_name(world, *rr));
                EXPECT_EQ(r[16].value_or(""), place(rr));
            }
        }
        const tfworld::Runner& w = runner(world, race, race.order[0]);
        if (faster(cr, w)) course[ck] = &w;
        if (faster(kr, w)) anywhere[jk] = &w;
        if (race.grade != ' ' && faster(edition.count(race.name) ? edition[race.name] : nullptr, w)) edition[race.name] = &w;
    }
    EXPECT_GT(records, 0);
}

// Prize money in yen, as the result sheet reads it: the first prize of the
// class and its shares 100, 40, 25, 15 and 10 for places 1 to 5, and a
// tenth of the first prize added for graded races.
TEST_F(Registered, PrizeMoneyIsInYen) {
    std::map<std::string, std::vector<std::optional<std::string>>> rows;
    for (auto& r : query("select RACECD, SHOKIN1, SHOKIN2, SHOKIN3, SHOKIN4, SHOKIN5, HUKASYO from ZQSEI1")) rows[*r[0]] = r;
    for (const tfworld::Race& race : world.races) {
        SCOPED_TRACE(race.race_code());
        long long man = race.grade == '0' ? 15000 : race.grade == '1' ? 6000 : race.grade == '2' ? 4000
                      : race.condition == "00004" ? 2200 : race.condition == "16000" ? 1500
                      : race.condition == "10000" ? 1000 : race.condition == "05000" ? 740 : 510;
        const auto& r = rows.at(race.race_code());
        static const int kShares[5] = {100, 40, 25, 15, 10};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(std::stoll(r[static_cast<size_t>(k + 1)].value_or("0")), man * 10000 * kShares[k] / 100);
        EXPECT_EQ(std::stoll(r[6].value_or("0")), race.grade != ' ' ? man * 1000 : 0);
    }
}

// The prize money (yen) a runner's place brings, read from the race's
// result row: its share of the prizes and of the added prize (7, 2, 1,
// raised to whole thousands).
struct Prizes {
    std::map<std::string, std::vector<long long>> rows;  // RACECD -> SHOKIN1..5, HUKASYO
    long long main(const std::string& race, int place) const {
        return place >= 1 && place <= 5 ? rows.at(race)[static_cast<size_t>(place - 1)] : 0;
    }
    long long added(const std::string& race, int place) const {
        long long a = rows.at(race)[5];
        long long v = place == 1 ? a : place == 2 ? 2 * (a / 7) : place == 3 ? a / 7 : 0;
        return (v + 999) / 1000 * 1000;
    }
};

// Four counts of width digits: wins, seconds, thirds, the rest.
std::string counts(const int n[4], int width) {
    std::string s;
    for (int k = 0; k < 4; ++k) {
        char b[16];
        std::snprintf(b, sizeof b, "%0*d", width, n[k]);
        s += b;
    }
    return s;
}

// The aptitude code of a set of placings: '1' half or more in the first
// three, '2' a quarter, '3' less; a blank without runs.
std::string aptitude_of(const int n[4]) {
    int runs = n[0] + n[1] + n[2] + n[3], top = n[0] + n[1] + n[2];
    if (!runs) return " ";
    return top * 2 >= runs ? "1" : top * 4 >= runs ? "2" : "3";
}

// Every horse master carries its record up to its make date, worked out
// from the world's runs: prize money in yen (main and added) split into
// thousands and the rest, placings overall and by surface and turn, the
// running styles, the distance aptitude and the aptitudes on heavy going
// and on dirt.
TEST_F(Registered, HorseMastersCarryTheirRecord) {
    Prizes prizes;
    for (auto& r : query("select RACECD, SHOKIN1, SHOKIN2, SHOKIN3, SHOKIN4, SHOKIN5, HUKASYO from ZQSEI1"))
        for (size_t k = 1; k < 7; ++k) prizes.rows[*r[0]].push_back(std::stoll(r[k].value_or("0")));
    std::map<std::string, int> by_code;
    for (size_t h = 0; h < world.horses.size(); ++h) by_code[world.nodes[static_cast<size_t>(world.horses[h].node)].code] = static_cast<int>(h);
    auto rows = query("select UMACD, MKDATE, SYOKIN, SYOKIN3, SSYOKIN, SSYOKIN3, HUKASYO, HUKASYO3, STOTAL1, STOTAL2, "
                      "STOTAL3, STOTAL4, TNIGE, TSENKO, TSASI, TOIKOM, SRTOTAL, SLTOTAL, DRTOTAL, DLTOTAL, TTOTAL, "
                      "HTOTAL, TKYO, OMOKOU, DAKOU from ZQHORSE");
    ASSERT_EQ(static_cast<long long>(rows.size()), manifest.tables["ZQHORSE"]);
    int with_runs = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(*r[0]);
        const tfworld::Horse& h = world.horses[static_cast<size_t>(by_code.at(*r[0]))];
        int cut = std::stoi(*r[1]);
        long long main = 0, added = 0;
        int all[4] = {}, groups[4][4] = {}, heavy[4] = {}, dirt[4] = {}, styles[4] = {};
        long long placed = 0, total = 0;
        int placed_n = 0, total_n = 0;
        for (int ri : h.runs) {
            const tfworld::Runner& ru = world.runners[static_cast<size_t>(ri)];
            const tfworld::Race& race = world.races[static_cast<size_t>(ru.race)];
            if (ru.scratched || race.date >= cut) continue;
            int k = std::min(ru.place, 4) - 1;
            main += prizes.main(race.race_code(), ru.place);
            added += prizes.added(race.race_code(), ru.place);
            ++all[k];
            ++groups[(race.surface == '1' ? 0 : 2) + (race.usa == '1' ? 1 : 0)][k];
            if (race.going >= '2') ++heavy[k];
            if (race.surface == '0') ++dirt[k];
            int first = ru.corners[0] ? ru.corners[0] : ru.corners[2], st = race.starters();
            ++styles[first <= 1 ? 0 : first * 3 <= st ? 1 : first * 3 <= 2 * st ? 2 : 3];
            total += race.distance, ++total_n;
            if (ru.place <= 3) placed += race.distance, ++placed_n;
        }
        with_runs += total_n > 0;
        auto yen = [&](size_t a) { return std::stoll(r[a].value_or("0")) * 1000 + std::stoll(r[a + 1].value_or("0")); };
        EXPECT_EQ(yen(2), main);
        EXPECT_EQ(yen(4), main + added);
        EXPECT_EQ(yen(6), added);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(std::stoi(r[8 + static_cast<size_t>(k)].value_or("-1")), all[k]);
            EXPECT_EQ(std::stoi(r[12 + static_cast<size_t>(k)].value_or("-1")), styles[k]);
            EXPECT_EQ(r[16 + static_cast<size_t>(k)].value_or(""), counts(groups[k], 2));
        }
        EXPECT_EQ(r[20].value_or(""), "00000000");
        EXPECT_EQ(r[21].value_or(""), "00000000");
        long long mean = placed_n ? placed / placed_n : total_n ? total / total_n : 0;
        EXPECT_EQ(r[22].value_or(""), !total_n ? " " : mean < 1400 ? "1" : mean <= 2000 ? "2" : "3");
        EXPECT_EQ(r[23].value_or(""), aptitude_of(heavy));
        EXPECT_EQ(r[24].value_or(""), aptitude_of(dirt));
    }
    EXPECT_GT(with_runs, 100);
}

// The jockey, stable and sire masters carry their figures up to the last
// weekend registered: career and this year's placings, this year's prize
// money in thousands of yen (main and added) of the rides and of the
// stable's runners, and the sires' offspring by age this year and by
// surface, with the aptitudes their runs show.
TEST_F(Registered, PeopleAndSiresCarryTheirFigures) {
    Prizes prizes;
    for (auto& r : query("select RACECD, SHOKIN1, SHOKIN2, SHOKIN3, SHOKIN4, SHOKIN5, HUKASYO from ZQSEI1"))
        for (size_t k = 1; k < 7; ++k) prizes.rows[*r[0]].push_back(std::stoll(r[k].value_or("0")));
    // Every master row was written with the last weekend's files, before its races.
    int last_week = world.races.back().week;
    std::string friday = std::to_string(tfworld::day_to_date(world.weeks[static_cast<size_t>(last_week)].sat_day - 1));
    struct Fig {
        int n[4] = {};
        long long main = 0, added = 0;
    };
    std::vector<Fig> jockeys(world.jockeys.size()), stables(world.stables.size());
    std::vector<std::array<std::array<int, 4>, 3>> ages(world.sires.size());
    std::vector<std::array<std::array<int, 4>, 2>> surfaces(world.sires.size());
    std::vector<std::array<int, 4>> heavy(world.sires.size());
    for (const tfworld::Race& race : world.races) {
        if (race.week >= last_week) continue;
        for (int ri : race.runners) {
            const tfworld::Runner& ru = world.runners[static_cast<size_t>(ri)];
            if (ru.scratched) continue;
            const tfworld::Horse& h = world.horses[static_cast<size_t>(ru.horse)];
            int k = std::min(ru.place, 4) - 1;
            for (Fig* f : {&jockeys[static_cast<size_t>(ru.jockey)], &stables[static_cast<size_t>(h.stable)]}) {
                ++f->n[k];
                f->main += prizes.main(race.race_code(), ru.place);
                f->added += prizes.added(race.race_code(), ru.place);
            }
            ++ages[static_cast<size_t>(h.sire)][static_cast<size_t>(std::min(ru.age, 4) - 2)][static_cast<size_t>(k)];
            ++surfaces[static_cast<size_t>(h.sire)][race.surface == '1' ? 0 : 1][static_cast<size_t>(k)];
            if (race.going >= '2') ++heavy[static_cast<size_t>(h.sire)][static_cast<size_t>(k)];
        }
    }
    auto check = [&](const char* table, const char* key, const std::vector<tfworld::Person>& people, const std::vector<Fig>& figs) {
        std::map<std::string, size_t> index;
        for (size_t i = 0; i < people.size(); ++i) index[people[i].code] = i;
        auto rows = query(std::string("select ") + key + ", MKDATE, RTOTAL, HRTOTAL, TOTAL, HTOTAL, HONSHOU, FUKASHO, "
                          "HHONSHOU, HFUKASHO from " + table);
        ASSERT_EQ(rows.size(), people.size());
        long long rides = 0;
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(table) + " " + *r[0]);
            const Fig& f = figs[index.at(*r[0])];
            EXPECT_EQ(r[1].value_or(""), friday);
            EXPECT_EQ(r[2].value_or(""), counts(f.n, 5));
            EXPECT_EQ(r[3].value_or(""), std::string(20, '0'));
            int capped[4];
            for (int k = 0; k < 4; ++k) capped[k] = std::min(f.n[k], 999);
            EXPECT_EQ(r[4].value_or(""), counts(capped, 3));
            EXPECT_EQ(r[5].value_or(""), std::string(12, '0'));
            EXPECT_EQ(std::stoll(r[6].value_or("-1")), f.main / 1000);
            EXPECT_EQ(std::stoll(r[7].value_or("-1")), f.added / 1000);
            EXPECT_EQ(r[8].value_or("") + r[9].value_or(""), "00");
            rides += f.n[0] + f.n[1] + f.n[2] + f.n[3];
        }
        EXPECT_GT(rides, 0);
    };
    check("ZQJOCKEY", "BKISYCD", world.jockeys, jockeys);
    check("ZQSTABLE", "BKYUSCD", world.stables, stables);
    std::map<std::string, size_t> sires;
    for (size_t i = 0; i < world.sires.size(); ++i) sires[world.nodes[static_cast<size_t>(world.sires[i])].code] = i;
    auto rows = query("select SYUBOCD, SNEN2, SNEN3, SNEN4, SSIBA, SDEAT, SSYOU, TOMO, TDAT from ZQSIRE");
    ASSERT_EQ(rows.size(), world.sires.size());
    for (const auto& r : rows) {
        SCOPED_TRACE(*r[0]);
        size_t i = sires.at(*r[0]);
        for (size_t a = 0; a < 3; ++a) EXPECT_EQ(r[1 + a].value_or(""), counts(ages[i][a].data(), 4));
        EXPECT_EQ(r[4].value_or(""), counts(surfaces[i][0].data(), 4));
        EXPECT_EQ(r[5].value_or(""), counts(surfaces[i][1].data(), 4));
        EXPECT_EQ(r[6].value_or(""), std::string(16, '0'));
        EXPECT_EQ(r[7].value_or(""), aptitude_of(heavy[i].data()));
        EXPECT_EQ(r[8].value_or(""), aptitude_of(surfaces[i][1].data()));
    }
}

// Blinkers on cards and results as the horse wears them, the card's mark
// again as the result's second mark, and the other placed horse (the
// winner, or the second for the winner) with its time in the past runs.
TEST_F(Registered, BlinkersMarksAndTheOtherPlacedHorse) {
    std::map<std::string, const tfworld::Race*> races;
    int blinkers = 0, past = 0;
    for (const char* sql : {"select RACECD, UMABAN, BLINK from ZQDEN2", "select RACECD, UMABAN, BLINK from ZQSEI2"}) {
        for (const auto& r : query(sql)) {
            const tfworld::Runner* ru = runner_at(world, races, *r[0], std::stoi(*r[1]));
            ASSERT_NE(ru, nullptr);
            bool on = world.horses[static_cast<size_t>(ru->horse)].blinkers;
            EXPECT_EQ(r[2].value_or("") == "1", on) << *r[0] << " " << *r[1];
            blinkers += on;
        }
    }
    EXPECT_GT(blinkers, 0);
    for (const auto& r : query("select RACECD, UMABAN, YOSO, BM1OR2, BM1OR2TIME, DATAFLG from ZQSEI2")) {
        SCOPED_TRACE(*r[0] + " " + *r[1]);
        const tfworld::Runner* ru = runner_at(world, races, *r[0], std::stoi(*r[1]));
        ASSERT_NE(ru, nullptr);
        const tfworld::Race& race = world.races[static_cast<size_t>(ru->race)];
        EXPECT_EQ(r[2].value_or(" ").substr(0, 1), std::string(1, ru->mark));
        if (r[5].value_or("") != "0") continue;  // registered from the results: no other horse
        ++past;
        const tfworld::Runner& other = runner(world, race, race.order[ru->place == 1 ? 1 : 0]);
        EXPECT_EQ(r[3].value_or(""), horse_name(world, other));
        EXPECT_EQ(r[4].value_or(""), ktime_of(other.time10));
    }
    EXPECT_GT(past, 0);
}

// The special registrations carry the workouts each nominated horse had
// done by the file's date, newest first, and its reference times.
TEST_F(Registered, SpecialRegistrationsCarryTheWorkoutsDoneByThen) {
    std::map<std::string, const tfworld::Race*> races;
    auto rows = query("select RACECD, UMACD, MKDATE, TKNEGAHI1, TKNEGAHI2, TKNEGAHI3 from ZQTOK2");
    ASSERT_FALSE(rows.empty());
    int blocks = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(*r[0] + " " + *r[1]);
        if (races.empty())
            for (const tfworld::Race& race : world.races) races[race.race_code()] = &race;
        const tfworld::Race* race = races.at(*r[0]);
        const tfworld::Runner* ru = nullptr;
        for (int i = 0; i < static_cast<int>(race->runners.size()); ++i)
            if (world.nodes[static_cast<size_t>(world.horses[static_cast<size_t>(runner(world, *race, i).horse)].node)].code == *r[1])
                ru = &runner(world, *race, i);
        ASSERT_NE(ru, nullptr);
        int made = std::stoi(*r[2]);
        std::vector<int> want;
        for (const tfworld::Workout& wo : ru->workouts)
            if (wo.date < made) want.push_back(wo.date);
        for (size_t k = 0; k < 3; ++k) {
            int got = std::stoi(r[3 + k].value_or("0"));
            EXPECT_EQ(got, k < want.size() ? want[k] : 0) << k;
            blocks += got != 0;
        }
    }
    EXPECT_GT(blocks, 0);
}

// The tables the query library derives: the base times of every meeting
// and class that has results of the first five, a daily correction per
// day, racecourse and surface, and the speed index of every run.
TEST_F(Registered, DerivedTablesCoverEveryRun) {
    std::set<std::string> keys[2];
    for (const tfworld::Race& race : world.races) {
        int c = race.condition == "05000" ? 0 : race.condition == "10000" ? 1 : -1;
        if (c >= 0) keys[c].insert(std::to_string(race.year) + d2(race.place) + d2(race.kai) + race.surface + std::to_string(race.distance));
    }
    for (int c = 0; c < 2; ++c) {
        std::set<std::string> got;
        for (const auto& r : query("select NE || BASYOCD || KAI || SHIBADA || KYORI from ZQBASETIME" + std::to_string(c + 1)))
            got.insert(r[0].value_or(""));
        EXPECT_EQ(got, keys[c]) << c;
    }
    std::map<std::string, int> cv;
    for (const auto& r : query("select YMD || '-' || PLC, CV from ZQCVTIME")) cv[*r[0]] = std::stoi(*r[1]);
    std::map<std::string, int> idx;
    for (const auto& r : query("select RACECD || UMANO, ZQIDX from ZQNEWINDEX")) idx[*r[0]] = std::stoi(*r[1]);
    size_t ran = 0;
    for (const tfworld::Race& race : world.races) {
        int corr = tfworld::daily_correction(world, race.date, race.place, race.surface);
        EXPECT_EQ(cv.at(std::to_string(race.date) + "-" + std::to_string(race.place * 10 + race.surface - '0')), corr + 10000);
        for (int i = 0; i < static_cast<int>(race.runners.size()); ++i) {
            const tfworld::Runner& ru = runner(world, race, i);
            auto it = idx.find(race.race_code() + d2(ru.number));
            EXPECT_EQ(it != idx.end(), !ru.scratched);
            if (it == idx.end()) continue;
            ++ran;
            EXPECT_EQ(it->second, tfworld::speed_index(world, ru, corr) + 10000);
        }
    }
    EXPECT_EQ(idx.size(), ran);
}

// A jockey rides at one racecourse a day: every ride of the results and
// every jockey the cards named, on each race day.
TEST_F(Registered, AJockeyRidesAtOneRacecourseADay) {
    std::map<std::pair<std::string, std::string>, std::set<std::string>> courses;  // (date, jockey) -> places
    for (const char* sql : {"select substr(RACECD, 3, 8), BKISYCD, BASYOCD from ZQSEI2 where DATAFLG='1'",
                            "select substr(RACECD, 3, 8), BKISYCD, substr(RACECD, 1, 2) from ZQDEN2"})
        for (const auto& r : query(sql)) courses[{r[0].value_or(""), r[1].value_or("")}].insert(r[2].value_or(""));
    ASSERT_GT(courses.size(), 100u);
    std::set<std::string> places;
    for (const auto& [key, at] : courses) {
        EXPECT_EQ(at.size(), 1u) << key.first << " " << key.second;
        places.insert(at.begin(), at.end());
    }
    EXPECT_EQ(places.size(), 2u) << "the two racecourses of the first period";
    // In the world itself, changed riders too: the card's jockey and the
    // one who rode are of the same racecourse's day.
    std::map<std::pair<int, int>, std::set<int>> at;  // (date, jockey) -> places
    for (const tfworld::Race& r : world.races)
        for (int i = 0; i < static_cast<int>(r.runners.size()); ++i) {
            const tfworld::Runner& ru = runner(world, r, i);
            at[{r.date, ru.jockey}].insert(r.place);
            if (ru.card_jockey >= 0) at[{r.date, ru.card_jockey}].insert(r.place);
        }
    for (const auto& [key, p] : at) EXPECT_EQ(p.size(), 1u) << key.first << " jockey " << key.second;
}

// The rider of a workout is named as the training lines print it: the
// stable hand "助手", or a jockey's short name (BKISYU of the jockey
// master), never a code.
TEST_F(Registered, WorkoutRidersAreNamed) {
    std::set<std::string> names = {"助手"};
    for (const auto& r : query("select BKISYU from ZQJOCKEY")) names.insert(r[0].value_or(""));
    auto trimmed = [](std::string v) {
        v.erase(v.find_last_not_of(' ') + 1);
        return v;
    };
    int jockeys = 0, rows = 0;
    for (const char* sql : {"select TKKSKYCD1, TKKSKYCD2, TKKSKYCD3 from ZQDEN2",
                            "select TKKSKYCD, TKKSKYCD, TKKSKYCD from ZQSEI2 where DATAFLG='1'"})
        for (const auto& r : query(sql)) {
            ++rows;
            for (int k = 0; k < 3; ++k) {
                std::string v = trimmed(r[static_cast<size_t>(k)].value_or(""));
                EXPECT_TRUE(names.count(v)) << v;
                jockeys += v != "助手";
            }
        }
    EXPECT_GT(rows, 1000);
    EXPECT_GT(jockeys, 0);
}

// A runner's weight change (ZOUGEN: the sign, then the kilograms in two
// places; "  0" for none) is its body weight less the weight of its run
// before; blank only on its debut (a newcomers' race, or a horse no older
// than two when the world's first season began) and when it was
// scratched. An older horse's first run in the world has a change: it ran
// before.
TEST_F(Registered, WeightChangesFollowTheBodyWeights) {
    std::map<std::string, const tfworld::Race*> races;
    auto text = [](int change) {
        char b[16];
        std::snprintf(b, sizeof b, "%c%2d", change > 0 ? '+' : change < 0 ? '-' : ' ', std::abs(change));
        return std::string(b);
    };
    int older_first = 0, later = 0, debuts = 0;
    for (const auto& r : query("select RACECD, UMABAN, BATAI, ZOUGEN from ZQSEI2 where DATAFLG='1'")) {
        SCOPED_TRACE(*r[0] + " " + *r[1]);
        const tfworld::Runner* ru = runner_at(world, races, *r[0], std::stoi(*r[1]));
        ASSERT_NE(ru, nullptr);
        std::string zougen = r[3].value_or("");
        if (ru->scratched) {
            EXPECT_EQ(zougen, "   ");
            continue;
        }
        const tfworld::Horse& h = world.horses[static_cast<size_t>(ru->horse)];
        const tfworld::Race& race = world.races[static_cast<size_t>(ru->race)];
        EXPECT_EQ(std::stoi(r[2].value_or("0")), ru->body);
        auto at = std::find(h.runs.begin(), h.runs.end(), static_cast<int>(ru - world.runners.data()));
        ASSERT_NE(at, h.runs.end());
        if (at != h.runs.begin()) {
            // The body weight of its run before, scratched or not.
            EXPECT_EQ(zougen, text(ru->body - world.runners[static_cast<size_t>(*(at - 1))].body));
            ++later;
            continue;
        }
        bool debut = race.condition == "00001" || h.birth / 10000 >= world.options.first_year - 2;
        if (debut) {
            EXPECT_EQ(zougen, "   ");
            ++debuts;
        } else {
            EXPECT_NE(zougen, "   ");
            EXPECT_EQ(zougen, text(ru->change));
            ++older_first;
        }
    }
    EXPECT_GT(older_first, 100);
    EXPECT_GT(later, 100);
    EXPECT_GT(debuts, 10);
}

// Pedigree blocks carry the import kind of the code table ZQYUNYUF, as the
// sire master does: "3" 輸入馬 for an imported horse, "1" 日本馬 for one
// bred here (the pedigree reader marks every parent not "1" as imported).
TEST_F(Registered, PedigreesCarryTheImportKindsOfTheCodeTable) {
    std::map<std::string, std::string> kinds;
    for (const auto& r : query("select YUNYUF, NAIYO from ZQYUNYUF")) kinds[r[0].value_or("")] = r[1].value_or("");
    ASSERT_EQ(kinds["1"], "日本馬");
    ASSERT_EQ(kinds["3"], "輸入馬");
    std::map<std::string, const tfworld::Node*> nodes;
    for (const tfworld::Node& n : world.nodes) nodes[n.code] = &n;
    int imported = 0, here = 0;
    for (const auto& r : query("select UMACD, YUNYUF from ZQPED where YUNYUF <> ''")) {
        const tfworld::Node* n = nodes.at(r[0].value_or(""));
        EXPECT_EQ(r[1].value_or(""), n->imported ? "3" : "1") << n->code;
        (n->imported ? imported : here) += 1;
    }
    EXPECT_GT(imported, 10);
    EXPECT_GT(here, 10);
    for (const auto& r : query("select SYUBOCD, YUNYUF from ZQSIRE"))
        EXPECT_EQ(r[1].value_or(""), nodes.at(r[0].value_or(""))->imported ? "3" : "1") << *r[0];
}

// The media service's files of the last weekend: the comment reply has a
// block per race of the weekend and a comment per starter, headed by its
// number, name and the verdict of its training, with its newest workout and
// the stable's talk; the tipster file an expiry and a line per race whose
// marks 1 to 5 go to five starters, none to a scratched runner.
TEST(SampleWorld, MediaFilesOfTheLastWeekend) {
    TempDir dir;
    tfworld::World w = tfworld::generate(small(11, 3, 2));
    tfworld::MediaFiles m = tfworld::write_media(w, dir.path / "media");
    std::vector<const tfworld::Race*> races;
    for (const tfworld::Race& r : w.races)
        if (r.week == w.races.back().week) races.push_back(&r);
    ASSERT_EQ(m.races, static_cast<int>(races.size()));
    EXPECT_EQ(m.first_date, races.front()->date);
    EXPECT_EQ(m.last_date, races.back()->date);
    auto lines_of = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> lines;
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find("\r\n", at);
            if (end == std::string::npos) end = all.size();
            lines.push_back(all.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    };
    static const char* const kHead[4] = {"仕上がり万全", "好気配", "平行線", "もう一息"};
    std::vector<std::string> reply = lines_of(dir.path / "media" / "tfhint5.txt");
    size_t at = 0;
    int comments = 0;
    for (const tfworld::Race* r : races) {
        SCOPED_TRACE(r->race_code());
        ASSERT_LT(at, reply.size());
        EXPECT_EQ(reply[at++].rfind("## " + std::to_string(r->date) + " " + tfworld::place_name(r->place) + " " +
                                    std::to_string(r->number) + "R ", 0), 0u);
        for (size_t i = 0; i < r->runners.size(); ++i) {
            const tfworld::Runner& ru = runner(w, *r, static_cast<int>(i));
            if (ru.scratched) continue;
            ++comments;
            ASSERT_LT(at + 3, reply.size());
            EXPECT_EQ(reply[at++], std::to_string(ru.number) + " " + horse_name(w, ru) + " " + kHead[ru.grade - 'A']);
            EXPECT_EQ(reply[at++].rfind("最終追い切りは", 0), 0u);
            EXPECT_EQ(reply[at++], ru.comment1);
            EXPECT_EQ(reply[at++], "");
        }
        EXPECT_EQ(reply[at++], "##");
    }
    EXPECT_EQ(at, reply.size());
    EXPECT_EQ(comments, m.comments);
    std::vector<std::string> tip = lines_of(dir.path / "media" / "tipster.txt");
    ASSERT_EQ(tip.size(), races.size() + 2);
    EXPECT_EQ(tip[0][0], '#');
    EXPECT_EQ(tip[1], "209912311800");
    for (size_t k = 0; k < races.size(); ++k) {
        const tfworld::Race& r = *races[k];
        SCOPED_TRACE(r.race_code());
        const std::string& line = tip[k + 2];
        ASSERT_EQ(line.size(), 48u);
        EXPECT_EQ(line.substr(0, 12), r.race_code());
        std::vector<int> seen;
        for (int h = 0; h < 18; ++h) {
            int mark = std::stoi(line.substr(static_cast<size_t>(12 + 2 * h), 2));
            if (h >= static_cast<int>(r.runners.size()) || runner(w, r, h).scratched) {
                EXPECT_EQ(mark, 0) << h + 1;
            } else if (mark) {
                seen.push_back(mark);
            }
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
    }
}

// Every graded race is run in every whole season, also in a year of 51
// race weekends (2025: the first Saturday from 5 January is the 11th), whose
// last one still has the year's last graded race.
TEST(SampleWorld, EveryGradedRaceIsRunInEveryWholeSeason) {
    for (int year : {2008, 2025}) {
        SCOPED_TRACE(year);
        tfworld::Options o;
        o.seed = 3;
        o.first_year = year;
        o.places = 3;
        tfworld::World w = tfworld::generate(o);
        std::map<std::string, int> runs;
        int last_date = 0;
        for (const tfworld::Race& r : w.races) {
            if (r.grade != ' ') ++runs[r.name];
            last_date = std::max(last_date, r.date);
        }
        EXPECT_EQ(runs.size(), 23u);
        for (const auto& [name, n] : runs) EXPECT_EQ(n, 1) << name;
        bool last_graded = false;
        for (const tfworld::Race& r : w.races) last_graded = last_graded || (r.date == last_date && r.grade == '0');
        EXPECT_TRUE(last_graded) << "a G1 on the last race day " << last_date;
    }
}

// Without --first-year the world is made of the last complete seasons
// before today: it ends last year. The year is read before and after the
// run, so a run across New Year cannot fail.
TEST(SampleWorld, WithoutAFirstYearTheSeasonsEndLastYear) {
    auto year = [] {
        std::time_t t = std::time(nullptr);
        std::tm lt{};
        localtime_r(&t, &lt);
        return lt.tm_year + 1900;
    };
    TempDir dir;
    int before = year();
    std::string cmd = std::string(TFSAMPLE) + " --seasons 2 --weekends 1 --places 1 --archives-only --out '" +
                      (dir.path / "out").string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    int after = year();
    std::ifstream in(dir.path / "out" / "manifest.txt");
    std::map<std::string, std::string> lines;
    for (std::string l; std::getline(in, l);) {
        size_t sp = l.find(' ');
        if (sp != std::string::npos) lines.emplace(l.substr(0, sp), l.substr(sp + 1));
    }
    std::set<std::string> want;
    for (int y : {before, after}) want.insert(std::to_string(y - 2) + " " + std::to_string(y - 1));
    EXPECT_TRUE(want.count(lines["years"])) << lines["years"];
    EXPECT_TRUE(lines["first_year"] == std::to_string(before - 2) || lines["first_year"] == std::to_string(after - 2))
        << lines["first_year"];
}

// The generator refuses options it cannot make and folders it cannot
// write into, with one line and nothing written.
TEST(SampleWorld, RefusesWhatItCannotMake) {
    TempDir dir;
    std::filesystem::path file = dir.path / "a file";
    { std::ofstream(file) << "x"; }
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::string out = (dir.path / "out").string();
    const Case kCases[] = {
        {{"--seasons", "0", "--out", out}, "the number of seasons must be 1 to 30, not 0"},
        {{"--first-year", "1985", "--out", out}, "the first year must be 1986 to 2099, not 1985"},
        {{"--first-year", "2100", "--out", out}, "the first year must be 1986 to 2099, not 2100"},
        {{"--first-year", "2099", "--seasons", "2", "--out", out}, "the last season would be 2100, after 2099"},
        {{"--places", "11", "--out", out}, "the racecourses of a weekend must be 1 to 3, not 11"},
        {{"--out", (file / "out").string()}, file.string() + " is not a folder"},
    };
    for (const Case& c : kCases) {
        std::string cmd = TFSAMPLE;
        for (const std::string& a : c.args) cmd += " '" + a + "'";
        cmd += " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string text;
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) text += buf;
        int status = pclose(p);
        EXPECT_EQ(WEXITSTATUS(status), 2) << cmd;
        EXPECT_EQ(text, "tfsample: " + c.message + "\n") << cmd;
        EXPECT_FALSE(std::filesystem::exists(out)) << cmd;
    }
    EXPECT_EQ(tfworld::check_options(tfworld::Options{}), "");
}

}  // namespace
