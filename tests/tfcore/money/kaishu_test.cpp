// The return-rate back-test with the real theory engine on a copy of the
// sample world: the picks of a one-item theory settled against the payouts
// the world was registered with, the tables, the rate arrays, the progress
// callback, the three-theory trifecta run, and the past runs shared over
// a back-test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core_world.h"
#include "tfcore/KTheories.h"
#include "sql_rows.h"
#include "tfbase/records.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KKaishu.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/db.h"
#include "tflogic/race.h"
#include "win/path.h"
#include "world_model.h"
#include "zq_odbc.h"

namespace {

KTheory one_item() {
    KTheory t;
    char name[] = "best";
    t.settitle(name);
    t.additem(2, 100, 0, 0);
    return t;
}

// Win picks: the first `n` places of the score order.
void win_options(KTheoryOption* o, int n) {
    std::memset(o, 0, 6 * sizeof *o);
    for (int i = 0; i < 6; ++i) o[i].size = sizeof *o;
    for (int i = 0; i < n; ++i) o[2].winflags[i] = 1;
}

// What an evaluation made of a race: per runner its past runs (race code
// and time) and the item's rank.
std::string evaluated(const KCalcTheory& c) {
    std::string out;
    for (int i = 0; i < c.tosu; ++i) {
        out += std::string(c.runners[i].umacd, 7) + " rank " + std::to_string(c.result->itemrank[0][i]) + ":";
        for (const KTheoryHorseRaceHorse& r : c.runners[i].runs)
            out += " " + std::string(r.racecode, 12) + "/" + std::to_string(r.time);
        out += "\n";
    }
    return out;
}

// What an evaluation took of its runners' and race's rows: each runner's
// values, the result's table of them, the race's heading and payouts.
std::string runner_view(const KCalcTheory& c) {
    std::string out;
    const KTheoryResult& t = *c.result;
    for (int i = 0; i < c.tosu; ++i) {
        const CalcRunner& r = c.runners[i];
        out += std::string(r.umacd, 7) + "|" + std::to_string(r.kinryo) + "|" + std::string(r.kisyucd, 5) + "|" +
               std::string(r.kyusyacd, 5) + "|" + r.stablename + "|" + std::to_string(r.mark) + "|" +
               std::to_string(r.trend) + "|" + std::to_string(r.rating) + "|" + std::to_string(r.spindex) + "|" +
               std::to_string(r.umakicd) + "|" + std::to_string(r.umaban) + "|" + std::to_string(r.bonus) + "\n";
    }
    for (int j = 0; j < t.tosu; ++j)
        out += std::to_string(t.wakuban[j]) + "|" + std::to_string(t.umaban[j]) + "|" + std::to_string(t.mark[j]) + "|" +
               t.bamei[j] + "|" + t.umacd[j] + "|" + t.kisyu[j] + "|" + t.kisyucd[j] + "|" + std::to_string(t.kinryo[j]) +
               "|" + std::to_string(t.torikeshi[j]) + "\n";
    // The race: its heading and payouts.
    out += t.datetext + "|" + t.kaisaitext + "|" + t.racelabel + "|" + t.racename + "|" + t.joukentext + "|" +
           t.sibadatext + "|" + t.lrtext + "|" + t.babatext + "|" + t.recordtime + "|" + t.pacetext + "|" +
           t.stdtime[0] + "|" + t.stdtime[1] + "|" + std::to_string(t.kyori) + "|" + std::to_string(t.tosu) + "\n";
    const KHaitoInfo& h = t.haito;
    auto add = [&](const auto& slots) {
        for (auto v : slots) out += std::to_string(v) + ",";
        out += "|";
    };
    add(h.wakuren), add(h.wakuren_pay), add(h.umaren), add(h.umaren_pay), add(h.wide), add(h.wide_pay);
    add(h.wide23), add(h.wide23_pay), add(h.tansho), add(h.tansho_pay), add(h.fukusho), add(h.fukusho_pay);
    add(h.umatan), add(h.umatan_pay), add(h.sanrenpuku), add(h.sanrenpuku_pay), add(h.sanrentan);
    add(h.sanrentan_pay);
    return out;
}

std::string pct(long long part, long long whole, int scale, const char* fmt, int div) {
    int v = whole ? static_cast<int>(static_cast<double>(part) / whole * scale + 0.5) : 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, v / div, v % div);
    return buf;
}

// The query session fixes its database paths at its first open in a
// process, so a second copy under another name would never be opened: when
// the executable runs whole, every test copies the world afresh into the
// one folder the session opens, and checks that it did.
std::filesystem::path kaishu_copy() { return coretest::results_only_copy("kaishu"); }
::testing::AssertionResult opened(const std::filesystem::path& root) {
    const std::filesystem::path db = win::to_fs_path(get_mdb_path()).lexically_normal();
    if (db == (root / "dbf" / "zq3db.mdb").lexically_normal()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the session opened " << db << ", not the copy " << root;
}

int positions = 0, cancel_at = -1;
std::vector<std::string> progress;
int on_progress(int pos, int total, char* text) {
    ++positions;
    progress.push_back(std::to_string(pos) + "/" + std::to_string(total) + " " + text);
    return pos == cancel_at ? 0 : 1;
}

class KKaishuWorld : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = kaishu_copy();
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data")));
        ASSERT_TRUE(opened(root_));
        const tfworld::World& w = coretest::world_model();
        for (const tfworld::Race& r : w.races) last_ = std::max(last_, r.date);
        for (const tfworld::Race& r : w.races)
            if (r.date == last_) races_.push_back(&r), codes_ += r.race_code();
        positions = 0, cancel_at = -1;
        progress.clear();
    }
    void TearDown() override { di_.term(); }
    // The payout slots of the results table, by race code: each slot is a
    // horse or combination field of `combo` digits and a payout of `pay`.
    std::map<std::string, std::vector<std::pair<int, long long>>> payouts(const std::string& columns, int combo,
                                                                           int pay) {
        std::map<std::string, std::vector<std::pair<int, long long>>> out;
        auto rows = sqltest::rows(get_current_hdbc(),
                                  "select RACECD, " + columns + " from ZQSEI1 where NEGAHI = '" + std::to_string(last_) + "'");
        for (auto& row : rows)
            for (size_t c = 1; c < row.size(); ++c) {
                const std::string& v = row[c].value_or("");
                int h = std::atoi(v.substr(0, static_cast<size_t>(combo)).c_str());
                if (h) out[*row[0]].push_back({h, std::atoll(v.substr(static_cast<size_t>(combo), static_cast<size_t>(pay)).c_str())});
            }
        return out;
    }
    int count() const { return static_cast<int>(races_.size()); }

    std::filesystem::path root_;
    ZOrivuDI di_;
    int last_ = 0;
    std::vector<const tfworld::Race*> races_;
    std::string codes_;
};

TEST_F(KKaishuWorld, WinBackTestAgreesWithThePicksSettledByTheWorldsPayouts) {
    ASSERT_GE(count(), 2);
    KTheory theory = one_item();
    KTheoryOption options[6];
    win_options(options, 2);

    // The same picks made race by race, settled against the stored payouts.
    auto wins = payouts("THAI1, THAI2, THAI3", 2, 6);
    ASSERT_EQ(wins.size(), races_.size());
    long long stake = 0, paid = 0;
    int races = 0, hitraces = 0, maxpay = 0;
    std::vector<std::string> hits;
    int place_rows[10] = {};
    {
        KCalcTheory calc(&di_);
        for (const tfworld::Race* r : races_) {
            ASSERT_EQ(calc.exec(&theory, r->race_code(), false, false, 0, 0, nullptr, false), 0);
            KTheoryResult* res = calc.getresult();
            res->setkaime(KTheoryResult::tansho, options);
            ++races;
            ++place_rows[res->placeindex];
            stake += res->kaime.count * 100LL;
            bool hit = false;
            for (int k = 0; k < res->kaime.count; ++k)
                for (auto [horse, yen] : wins[r->race_code()])
                    if (horse == res->kaime.code[k] - 1000000) {
                        paid += yen, hit = true;
                        maxpay = std::max(maxpay, static_cast<int>(yen));
                    }
            if (hit) ++hitraces, hits.push_back(r->race_code());
        }
    }
    ASSERT_GT(hitraces, 0);

    KKaishu k(&di_);
    k.setcallback(on_progress);
    ASSERT_EQ(k.exec(&theory, KTheoryResult::tansho, options, count(), codes_.data(), false, false), 0);
    EXPECT_EQ(positions, count());
    char first[128];
    KKaishu::racestr(codes_.data(), first);
    EXPECT_EQ(progress.front(), "1/" + std::to_string(count()) + " " + first);

    EXPECT_EQ(k.total[0], std::to_string(races));
    EXPECT_EQ(k.total[1], std::to_string(hitraces));
    EXPECT_EQ(k.total[2], KUtil::getyen(static_cast<unsigned>(stake), 1));
    EXPECT_EQ(k.total[3], KUtil::getyen(static_cast<unsigned>(paid), 1));
    EXPECT_EQ(k.total[4], KUtil::getyen(static_cast<unsigned>(maxpay), 1));
    EXPECT_EQ(k.total[5], pct(hitraces, races, 10000, "%d.%02d%%", 100));
    EXPECT_EQ(k.total[6], pct(paid, stake, 10000, "%d.%02d%%", 100));
    EXPECT_EQ(k.tekicodes, hits);
    ASSERT_EQ(k.gettekicnt(), static_cast<int>(hits.size()));
    for (int i = 0; i < k.gettekicnt(); ++i) {
        EXPECT_EQ(k.get_tekichucode(i), hits[static_cast<size_t>(i)]);
        EXPECT_EQ(k.get_div_count(i), 1);  // one winner, two distinct picks
        EXPECT_EQ(k.get_divs(i)[0], k.get_tekichu_maxdiv(i));
        EXPECT_EQ(k.get_tekichu_kind(i), 3);
        EXPECT_EQ(k.get_divs(i)[1], 0);
    }

    // Rows by racecourse count the same races; the turf and dirt "all" rows
    // and the jump row add up to the whole.
    int rows = 0;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(k.byplace[i][0], place_rows[i] ? std::to_string(place_rows[i]) : std::string()) << i;
        rows += place_rows[i];
    }
    EXPECT_EQ(rows, races);
    int surfaces = 0;
    for (auto* row : {k.byturf[8], k.bydirt[8], k.byjump[0]})
        if (!row[0].empty()) surfaces += std::stoi(row[0]);
    EXPECT_EQ(surfaces, races);
    // Turf distance rows from the races as the world registered them.
    int turf[8] = {}, turfraces = 0;
    for (const tfworld::Race* r : races_)
        if (r->surface == '1') ++turf[KKaishu::distclass(r->distance)], ++turfraces;
    ASSERT_GT(turfraces, 0);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(k.byturf[c][0], turf[c] ? std::to_string(turf[c]) : std::string()) << c;
    EXPECT_EQ(k.byturf[8][0], std::to_string(turfraces));

    // Every race ran on one date: one day and one month, from the summed stake.
    ASSERT_NE(k.dayrates, nullptr);
    ASSERT_EQ(get_rec_datasize(k.dayrates), 1);
    auto* day = static_cast<std::int32_t*>(get_recat(k.dayrates, 0));
    EXPECT_EQ(day[0], last_);
    EXPECT_EQ(day[1], static_cast<std::int32_t>(paid * 1000 / stake));
    ASSERT_EQ(get_rec_datasize(k.monthrates), 1);
    auto* month = static_cast<std::int32_t*>(get_recat(k.monthrates, 0));
    EXPECT_EQ(month[0], last_ / 100);
    EXPECT_EQ(month[1], day[1]);
}

TEST_F(KKaishuWorld, NoRaceCountedLeavesZeroRatesAndNoArrays) {
    KTheory theory = one_item();
    KTheoryOption options[6];
    win_options(options, 1);
    KKaishu k(&di_);
    ASSERT_EQ(k.exec(&theory, KTheoryResult::tansho, options, 1, codes_.data(), false, false), 0);
    ASSERT_NE(k.dayrates, nullptr);
    ASSERT_EQ(k.exec(&theory, KTheoryResult::tansho, options, 0, codes_.data(), false, false), 0);
    EXPECT_EQ(k.dayrates, nullptr);
    EXPECT_EQ(k.monthrates, nullptr);
    EXPECT_EQ(k.total[0], "0");
    EXPECT_EQ(k.total[2], "0円");
    EXPECT_EQ(k.total[5], "0.00%");
    EXPECT_EQ(k.total[6], "0.00%");
    for (auto& row : k.byplace)
        for (auto& text : row) EXPECT_EQ(text, "");
    EXPECT_EQ(k.gettekicnt(), 0);
}

TEST_F(KKaishuWorld, DayRatesComeInDateOrderOnePerDay) {
    const tfworld::World& w = coretest::world_model();
    int first = last_;
    std::string early;
    for (const tfworld::Race& r : w.races) first = std::min(first, r.date);
    for (const tfworld::Race& r : w.races)
        if (r.date == first) early += r.race_code();
    // The later day first, then two races of the earlier day.
    std::string codes = codes_.substr(0, 12) + early.substr(0, 24);
    KTheory theory = one_item();
    KTheoryOption options[6];
    win_options(options, 18);  // every runner: the rate is the win payout per runner
    KKaishu k(&di_);
    ASSERT_EQ(k.exec(&theory, KTheoryResult::tansho, options, 3, codes.data(), false, false), 0);
    auto winpay = [&](const std::string& date) {
        auto rows = sqltest::rows(get_current_hdbc(), "select RACECD, THAI1, TOSU from ZQSEI1 where NEGAHI = '" + date + "'");
        std::map<std::string, std::pair<long long, long long>> out;
        for (auto& r : rows) out[*r[0]] = {std::atoll(r[1]->substr(2, 6).c_str()), std::atoll(r[2]->c_str())};
        return out;
    };
    auto a = winpay(std::to_string(first)), b = winpay(std::to_string(last_));
    auto e1 = a.at(early.substr(0, 12)), e2 = a.at(early.substr(12, 12)), l = b.at(codes_.substr(0, 12));
    ASSERT_EQ(get_rec_datasize(k.dayrates), 2);
    auto* d = static_cast<std::int32_t*>(get_recat(k.dayrates, 0));
    EXPECT_EQ(d[0], first);
    EXPECT_EQ(d[1], (e1.first + e2.first) * 1000 / ((e1.second + e2.second) * 100));
    EXPECT_EQ(d[2], last_);
    EXPECT_EQ(d[3], l.first * 1000 / (l.second * 100));
    auto* m = static_cast<std::int32_t*>(get_recat(k.monthrates, 0));
    EXPECT_EQ(m[0], first / 100);
    if (first / 100 == last_ / 100) {
        ASSERT_EQ(get_rec_datasize(k.monthrates), 1);
        EXPECT_EQ(m[1], (e1.first + e2.first + l.first) * 1000 / ((e1.second + e2.second + l.second) * 100));
    } else {
        ASSERT_EQ(get_rec_datasize(k.monthrates), 2);
        EXPECT_EQ(m[1], d[1]);
    }
}

TEST_F(KKaishuWorld, RacesWithoutStakeHaveZeroRates) {
    KTheory theory = one_item();
    KTheoryOption options[6];
    win_options(options, 0);  // no pick: every race counts with no bet
    KKaishu k(&di_);
    ASSERT_EQ(k.exec(&theory, KTheoryResult::tansho, options, 2, codes_.data(), false, false), 0);
    EXPECT_EQ(k.total[0], "2");
    EXPECT_EQ(k.total[2], "0円");
    EXPECT_EQ(k.total[5], "0.00%");
    EXPECT_EQ(k.total[6], "0.00%");
    EXPECT_EQ(k.byturf[8][0].empty() ? k.bydirt[8][3] : k.byturf[8][3], "0.0%");
    ASSERT_EQ(get_rec_datasize(k.dayrates), 1);
    EXPECT_EQ(static_cast<std::int32_t*>(get_recat(k.dayrates, 0))[1], 0);
    EXPECT_EQ(static_cast<std::int32_t*>(get_recat(k.monthrates, 0))[1], 0);
}

TEST_F(KKaishuWorld, ACancelKeepsTheTextsAndHitsSoFarAndDropsTheRates) {
    KTheory theory = one_item();
    KTheoryOption options[6];
    win_options(options, 18);  // every runner: each race with a win payout hits
    KKaishu k(&di_);
    ASSERT_EQ(k.exec(&theory, KTheoryResult::tansho, options, 1, codes_.data(), false, false), 0);
    std::string before = k.total[0];
    k.setcallback(on_progress);
    cancel_at = 3;
    EXPECT_EQ(k.exec(&theory, KTheoryResult::tansho, options, count(), codes_.data(), false, false), 1);
    EXPECT_EQ(positions, 3);
    EXPECT_EQ(k.gettekicnt(), 2);
    EXPECT_EQ(k.total[0], before);
    EXPECT_EQ(k.dayrates, nullptr);
    EXPECT_EQ(k.monthrates, nullptr);
}

TEST_F(KKaishuWorld, ThreeEqualTheoriesBuyTheTrifectasOfDistinctHorses) {
    KKaishuRakuRakuInfo info{};
    KTheory theory = one_item();
    for (int j = 0; j < 3; ++j) {
        info.theory[j] = theory.theory;
        auto* flags = reinterpret_cast<unsigned char*>(&info.option[j]);
        flags[0] = flags[1] = flags[2] = 1;  // the first three of the score order
    }
    KKaishu k(&di_);
    k.setcallback(on_progress);
    const int n = std::min(count(), 4);
    ASSERT_EQ(k.execrkrk(&info, n, codes_.data(), false, false), 0);
    EXPECT_EQ(positions, n * 3);
    EXPECT_EQ(progress[1].substr(progress[1].size() - 3), "(2)");

    // Three horses marked for every place give their six orders.
    long long paid = 0;
    int hitraces = 0;
    auto trifectas = payouts("TTR1", 6, 9);
    KCalcTheory calc(&di_);
    KTheoryOption options[6];
    win_options(options, 3);
    for (int i = 0; i < n; ++i) {
        const tfworld::Race* r = races_[static_cast<size_t>(i)];
        ASSERT_EQ(calc.exec(&theory, r->race_code(), false, false, 0, 0, nullptr, false), 0);
        calc.getresult()->setkaime(KTheoryResult::tansho, options);
        std::vector<int> h;
        for (int b = 0; b < calc.getresult()->kaime.count; ++b) h.push_back(calc.getresult()->kaime.code[b] - 1000000);
        ASSERT_EQ(h.size(), 3u);
        std::sort(h.begin(), h.end());
        auto [win, yen] = trifectas.at(r->race_code()).at(0);
        int a = win / 10000, b = win / 100 % 100, c = win % 100;
        auto in = [&](int x) { return std::find(h.begin(), h.end(), x) != h.end(); };
        if (in(a) && in(b) && in(c)) ++hitraces, paid += yen;
    }
    EXPECT_GT(hitraces, 0);
    EXPECT_EQ(k.total[0], std::to_string(n));
    EXPECT_EQ(k.total[1], std::to_string(hitraces));
    EXPECT_EQ(k.total[2], KUtil::getyen(static_cast<unsigned>(n * 600), 1));
    EXPECT_EQ(k.total[3], KUtil::getyen(static_cast<unsigned>(paid), 1));
}

// The record as the trifecta wizard stores it (1692 bytes): three theory
// records, then per place a flag per rank 1 to 28 at 1608, 1636 and 1664.
TEST_F(KKaishuWorld, TheStoredRakuRakuRecordIsReadAtItsOffsets) {
    ASSERT_EQ(sizeof(KKaishuRakuRakuInfo), 1692u);
    EXPECT_EQ(offsetof(KKaishuRakuRakuInfo, theory[1]), 536u);
    EXPECT_EQ(offsetof(KKaishuRakuRakuInfo, theory[2]), 1072u);
    EXPECT_EQ(offsetof(KKaishuRakuRakuInfo, option[0]), 1608u);
    EXPECT_EQ(offsetof(KKaishuRakuRakuInfo, option[1]), 1636u);
    EXPECT_EQ(offsetof(KKaishuRakuRakuInfo, option[2]), 1664u);
    KTheory theory = one_item();
    std::string stored(1692, '\0');
    for (int j = 0; j < 3; ++j) std::memcpy(stored.data() + 536 * j, &theory.theory, sizeof theory.theory);
    stored[1608 + 0] = 1;  // first place: the first of the score order
    stored[1636 + 1] = 1;  // second place: the second
    stored[1664 + 2] = 1;  // third place: the third
    KKaishuRakuRakuInfo info;
    std::memcpy(&info, stored.data(), stored.size());
    KKaishu k(&di_);
    const int n = std::min(count(), 4);
    ASSERT_EQ(k.execrkrk(&info, n, codes_.data(), false, false), 0);
    // One ticket per race: each place read its own block.
    EXPECT_EQ(k.total[0], std::to_string(n));
    EXPECT_EQ(k.total[2], KUtil::getyen(static_cast<unsigned>(n * 100), 1));
}

// One trifecta a race, each paying 999,999,999 yen for 100: rates of
// billions of per mille are shown whole, and the day and month rates,
// 32-bit records, hold the largest value they can.
TEST_F(KKaishuWorld, LongShotRatesPastTheIntRangeAreShownWhole) {
    constexpr int n = 5;
    ASSERT_GE(count(), n);
    KTheory theory = one_item();
    {
        KCalcTheory calc(&di_);
        for (int i = 0; i < n; ++i) {
            const std::string code = races_[static_cast<size_t>(i)]->race_code();
            ASSERT_EQ(calc.exec(&theory, code, false, false, 0, 0, nullptr, false), 0);
            int horse[3];
            for (int place = 0; place < 3; ++place) {
                KTheoryOption options[6];
                win_options(options, 0);
                options[2].winflags[place] = 1;
                calc.getresult()->setkaime(KTheoryResult::tansho, options);
                ASSERT_EQ(calc.getresult()->kaime.count, 1);
                horse[place] = calc.getresult()->kaime.code[0] - 1000000;
            }
            char ttr[32];
            std::snprintf(ttr, sizeof ttr, "%02d%02d%02d9999999990001", horse[0], horse[1], horse[2]);
            const std::string sql = "update ZQSEI1 set TTR1 = '" + std::string(ttr) + "' where RACECD = '" + code + "'";
            ASSERT_EQ(zqb_exec_once(get_current_hdbc(), sql.c_str()), 0);
        }
    }
    KKaishuRakuRakuInfo info{};
    for (int j = 0; j < 3; ++j) {
        info.theory[j] = theory.theory;
        reinterpret_cast<unsigned char*>(&info.option[j])[j] = 1;
    }
    KKaishu k(&di_);
    ASSERT_EQ(k.execrkrk(&info, n, codes_.data(), false, false), 0);
    EXPECT_EQ(k.total[0], "5");
    EXPECT_EQ(k.total[1], "5");
    EXPECT_EQ(k.total[2], "500円");
    EXPECT_EQ(k.total[3], "49億9999万9995円");
    EXPECT_EQ(k.total[4], "9億9999万9999円");
    EXPECT_EQ(k.total[5], "100.00%");
    EXPECT_EQ(k.total[6], "999999999.00%");
    int rows = 0;
    for (auto table : {std::make_pair(&k.byplace[0], 10), {&k.byage[0], 5}, {&k.byclass[0], 9}, {&k.bygoing[0], 4},
                       {&k.byturf[0], 9}, {&k.bydirt[0], 9}, {&k.byjump[0], 1}})
        for (int i = 0; i < table.second; ++i) {
            const std::string* row = table.first[i];
            if (row[0].empty()) continue;
            ++rows;
            EXPECT_EQ(row[2], "100.0%");
            EXPECT_EQ(row[3], "999999999.0%");
        }
    EXPECT_GT(rows, 0);
    ASSERT_EQ(get_rec_datasize(k.dayrates), 1);
    EXPECT_EQ(static_cast<std::int32_t*>(get_recat(k.dayrates, 0))[1], INT32_MAX);
    ASSERT_EQ(get_rec_datasize(k.monthrates), 1);
    EXPECT_EQ(static_cast<std::int32_t*>(get_recat(k.monthrates, 0))[1], INT32_MAX);
}

TEST(KKaishu, DistanceClassesAndRaceText) {
    struct Case { int metres, cls; };
    for (Case c : {Case{1000, 0}, {1200, 0}, {1201, 1}, {1400, 1}, {1401, 2}, {2000, 4}, {2400, 6}, {2401, 7}, {3200, 7}})
        EXPECT_EQ(KKaishu::distclass(c.metres), c.cls) << c.metres;
    char code[] = "052003060111";
    char text[128];
    KKaishu::racestr(code, text);
    EXPECT_EQ(std::string(text), "2003年 6月 1日中山11レースを計算中です．");
}

TEST(KKaishu, RowsWithoutStakeOrHitShowZeroRates) {
    struct Probe : KKaishu {
        using KKaishu::KKaishu;
        using KKaishu::setresult;
    } p(nullptr);
    KKaishuTotal t[3] = {{0, 0, 0, 0, 0}, {4, 0, 400, 0, 0}, {2, 1, 0, 0, 0}};
    std::string rows[3][4];
    p.setresult(rows, t, 3);
    EXPECT_EQ(rows[0][0], "");
    EXPECT_EQ(rows[1][2], "0.0%");
    EXPECT_EQ(rows[1][3], "0.0%");
    EXPECT_EQ(rows[2][2], "50.0%");
    EXPECT_EQ(rows[2][3], "0.0%");
    // 64-bit sums: beyond 2^31 yen.
    KKaishuTotal big[1] = {{1, 1, 3000000000LL, 6000000000LL, 0}};
    p.setresult(rows, big, 1);
    EXPECT_EQ(rows[0][3], "200.0%");
}

TEST(KKaishu, RowRatesPastTheIntRangeAreShownWhole) {
    struct Probe : KKaishu {
        using KKaishu::KKaishu;
        using KKaishu::setresult;
    } p(nullptr);
    struct Case {
        long long stake, payout;
        const char* rate;
    };
    const Case cases[] = {
        {100, 999999999, "999999999.0%"},        // one ticket on a long shot
        {1000, 2147483647LL, "214748364.7%"},    // the last per mille of 32 bits
        {1000, 2147483648LL, "214748364.8%"},    // the first past it
        {100, 9000000000000000LL, "9000000000000000.0%"},
        {300, 100, "33.3%"},
    };
    for (const Case& c : cases) {
        KKaishuTotal t[1] = {{1, 1, c.stake, c.payout, 0}};
        std::string rows[1][4];
        p.setresult(rows, t, 1);
        EXPECT_EQ(rows[0][3], c.rate) << c.payout << " on " << c.stake;
        EXPECT_EQ(rows[0][2], "100.0%");
    }
}

}  // namespace

// The past runs a back-test shares between its races: a race evaluated
// with the shared runs has the runs and ranks a fresh evaluation reads, and
// a run changed between two back-tests is seen by the second.
class KKaishuHistories : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = kaishu_copy();
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data")));
        ASSERT_TRUE(opened(root_));
        // The days of the last two runs of the horse that ran most: its
        // second race takes the runs read for its first.
        auto most = sqltest::rows(get_current_hdbc(),
                                  "select UMACD from ZQSEI2 group by UMACD order by count(*) desc, UMACD limit 1");
        ASSERT_EQ(most.size(), 1u);
        auto days = sqltest::rows(get_current_hdbc(), "select distinct NEGAHI from ZQSEI2 where UMACD = '" +
                                                          most[0][0].value_or("") + "' order by NEGAHI desc limit 2");
        ASSERT_EQ(days.size(), 2u);
        std::vector<int> dates;
        for (const auto& d : days) dates.push_back(std::atoi(d[0].value_or("0").c_str()));
        for (const tfworld::Race& r : coretest::world_model().races)
            if (std::find(dates.begin(), dates.end(), r.date) != dates.end()) races_.push_back(r.race_code());
        std::sort(races_.begin(), races_.end(), [](const std::string& a, const std::string& b) {
            return a.substr(2, 8) + a.substr(0, 2) + a.substr(10) < b.substr(2, 8) + b.substr(0, 2) + b.substr(10);
        });
        for (const std::string& r : races_) codes_ += r;
    }
    void TearDown() override { di_.term(); }

    std::filesystem::path root_;
    ZOrivuDI di_;
    std::vector<std::string> races_;
    std::string codes_;
};

TEST_F(KKaishuHistories, SharedRunsGiveEachRaceWhatAFreshReadGives) {
    KTheory theory = one_item();
    KHorseHistories shared;
    std::map<std::string, int> races_of_horse;
    for (const std::string& code : races_) {
        KCalcTheory fresh(&di_), sharing(&di_);
        sharing.histories = &shared;
        ASSERT_EQ(fresh.exec(&theory, code, false, false, 0, 0, nullptr, false), 0) << code;
        ASSERT_EQ(sharing.exec(&theory, code, false, false, 0, 0, nullptr, false), 0) << code;
        EXPECT_EQ(evaluated(sharing), evaluated(fresh)) << code;
        // A back-test's evaluator reads only the runner fields it keeps; it
        // takes the same from them.
        EXPECT_EQ(runner_view(sharing), runner_view(fresh)) << code;
        ASSERT_EQ(get_rec_size(sharing.runnerrec), get_rec_size(fresh.runnerrec));
        const auto* narrow = static_cast<const _tagRACERHREC*>(get_recat(sharing.runnerrec, 0));
        const auto* whole = static_cast<const _tagRACERHREC*>(get_recat(fresh.runnerrec, 0));
        EXPECT_EQ(std::string(narrow->BANUSI, sizeof narrow->BANUSI), std::string(sizeof narrow->BANUSI, ' '));
        EXPECT_NE(std::string(whole->BANUSI, sizeof whole->BANUSI), std::string(sizeof whole->BANUSI, ' '));
        EXPECT_EQ(std::string(narrow->TOSU2, 2), std::string(whole->TOSU2, 2));
        const auto* lean = static_cast<const _tagRACERMREC*>(get_recat(sharing.raceinrec, 0));
        const auto* full = static_cast<const _tagRACERMREC*>(get_recat(fresh.raceinrec, 0));
        EXPECT_EQ(std::string(lean->TOKU7, sizeof lean->TOKU7), std::string(sizeof lean->TOKU7, ' '));
        EXPECT_NE(std::string(full->SHOKIN[0], 9), std::string(lean->SHOKIN[0], 9));
        EXPECT_EQ(std::string(lean->THAI[0], 8), std::string(full->THAI[0], 8));
        for (int i = 0; i < sharing.tosu; ++i) {
            ++races_of_horse[std::string(sharing.runners[i].umacd, 7)];
            EXPECT_NE(shared.find(sharing.runners[i].umacd, false, sharing.historyfields), nullptr);
            // Kept apart from the central-racecourse reads and from reads of
            // other fields.
            EXPECT_EQ(shared.find(sharing.runners[i].umacd, true, sharing.historyfields), nullptr);
            EXPECT_EQ(shared.find(sharing.runners[i].umacd, false), nullptr);
        }
    }
    // Some horse ran twice in the span, so its second race took the shared
    // runs, filtered to before that race.
    EXPECT_TRUE(std::any_of(races_of_horse.begin(), races_of_horse.end(), [](const auto& h) { return h.second > 1; }));
}

// Read ahead, the shared runs hold every horse of the races, with the
// theory's fields and racecourse setting and nothing else; each race then
// evaluates on them as a fresh evaluation does, and reads no run itself.
TEST_F(KKaishuHistories, RunsReadAheadServeEveryRace) {
    KTheory theory = one_item();
    KHorseHistories shared;
    {
        KCalcTheory ahead(&di_);
        ahead.histories = &shared;
        ahead.prefetch(&theory, codes_.c_str(), static_cast<int>(races_.size()), true);
    }
    const HistoryFields fields = KCalcTheory::history_fields(theory.theory.ITEMS, theory.held());
    std::string in;
    for (const std::string& r : races_) in += (in.empty() ? "'" : ",'") + r + "'";
    const auto horses = sqltest::rows(get_current_hdbc(), "select distinct UMACD from ZQSEI2 where RACECD in (" + in + ")");
    ASSERT_GT(horses.size(), 10u);
    for (const auto& h : horses) {
        const std::string code = h[0].value_or("");
        EXPECT_NE(shared.find(code.c_str(), true, fields), nullptr) << code;
        EXPECT_EQ(shared.find(code.c_str(), false, fields), nullptr) << code;
    }
    const auto other = sqltest::rows(get_current_hdbc(), "select min(UMACD) from ZQSEI2 where UMACD not in (select UMACD from "
                                                         "ZQSEI2 where RACECD in (" + in + "))");
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(shared.find(other[0][0].value_or("").c_str(), true, fields), nullptr);
    // Each race then takes the runs read ahead: a run changed now is not
    // seen, where a fresh read sees it.
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), ("update ZQSEI2 set KTIME = '0001' where RACECD not in (" + in + ")").c_str()),
              0);
    int differ = 0;
    for (const std::string& code : races_) {
        KCalcTheory fresh(&di_), sharing(&di_);
        sharing.histories = &shared;
        ASSERT_EQ(fresh.exec(&theory, code, true, false, 0, 0, nullptr, false), 0) << code;
        ASSERT_EQ(sharing.exec(&theory, code, true, false, 0, 0, nullptr, false), 0) << code;
        differ += evaluated(sharing) != evaluated(fresh);
    }
    EXPECT_GT(differ, 0) << "the races took runs read afresh, not those read ahead";
}

// Each item reads only the fields of the runs it names (an item that names
// none reads them all). On such shared runs each race ranks, shows, scores
// and orders its runners as a fresh evaluation on whole records does, the
// filter bonus included: every item alone, the time items with a second
// pair of parameters, and items together.
TEST_F(KKaishuHistories, ItemsOnTheirOwnFieldsEvaluateAsOnWholeRecords) {
    std::vector<std::vector<std::array<int, 3>>> cases;  // items: number, parameter 0, parameter 1
    for (int no = 1; no <= KTheories::theorynomax + 1; ++no) cases.push_back({{no, 999, 5}});
    for (int no = 1; no <= 6; ++no) cases.push_back({{no, 0, 3}});
    cases.push_back({{2, 0, 0}, {5, 999, 4}, {1, 0, 2}, {4, 2, 3}});
    cases.push_back({{7, 0, 5}, {79, 0, 3}, {133, 0, 4}, {10, 999, 12}, {22, 999, 12}});
    // Items that name their fields.
    for (int no : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 21, 30, 31, 37, 38, 66, 78, 79, 131, 133, 134, 135}) {
        const _tagTHITEM one{no, 100, {999, 5}};
        EXPECT_NE(KCalcTheory::history_fields(&one, 1), kAllHistoryFields) << no;
        EXPECT_EQ(KCalcTheory::history_fields(&one, 1) & history_field("ITID4"), 0u) << no;
    }
    for (int no : {102, 130, 132}) {
        const _tagTHITEM one{no, 100, {999, 5}};
        EXPECT_EQ(KCalcTheory::history_fields(&one, 1), kAllHistoryFields) << no;
    }
    // The world's runs have no first-half 3F of their own, its winners no
    // margin to the second (a winner's margin counts as 0), and no speed
    // indexes, inner courses or jump runs.
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "update ZQSEI2 set UZENH3 = printf('%03d', 340 - rowid % 37)"), 0);
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "update ZQSEI2 set TIMESA = '004' where NYUCYAK = '01'"), 0);
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "update ZQSEI2 set SPSISU = 40 - rowid % 31"), 0);
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "update ZQSEI2 set UTISOTO = '1' where rowid % 3 = 0"), 0);
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "update ZQSEI2 set HIRSYO = '1' where rowid % 5 = 0"), 0);
    // Its prize-money conditions are no class the engine knows; some become
    // classes.
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "update ZQSEI2 set JYOKEN1 = '16000' where JYOKEN1 = '00016'"), 0);
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "update ZQSEI2 set JYOKEN1 = '05000' where JYOKEN1 = '00005'"), 0);
    // Single items on the five races of the span whose runners ran most
    // before, items together on every race.
    std::vector<std::string> busy;
    for (const auto& row : sqltest::rows(get_current_hdbc(),
                                         "select a.RACECD from ZQSEI2 a where exists (select 1 from ZQSEI2 b where "
                                         "b.UMACD = a.UMACD and b.NEGAHI < a.NEGAHI) group by a.RACECD order by "
                                         "count(*) desc, a.RACECD"))
        if (busy.size() < 5 && std::count(races_.begin(), races_.end(), row[0].value_or(""))) busy.push_back(*row[0]);
    ASSERT_EQ(busy.size(), 5u);
    int narrow = 0;
    for (const auto& items : cases) {
        const std::vector<std::string>& span = items.size() == 1 ? busy : races_;
        KTheory theory;
        for (const auto& it : items) theory.additem(it[0], 100, it[1], it[2]);
        std::string name = "items";
        for (const auto& it : items) name += " " + std::to_string(it[0]) + "(" + std::to_string(it[1]) + "," +
                                             std::to_string(it[2]) + ")";
        KHorseHistories shared;
        for (const std::string& code : span) {
            KCalcTheory fresh(&di_), sharing(&di_);
            sharing.histories = &shared;
            ASSERT_EQ(fresh.exec(&theory, code, false, true, 0, 0, nullptr, false), 0) << code;
            ASSERT_EQ(sharing.exec(&theory, code, false, true, 0, 0, nullptr, false), 0) << code;
            narrow += sharing.historyfields != kAllHistoryFields;
            const KTheoryResult& a = *sharing.result;
            const KTheoryResult& b = *fresh.result;
            for (int i = 0; i < sharing.tosu; ++i) {
                for (size_t p = 0; p < items.size(); ++p) {
                    EXPECT_EQ(a.itemrank[p][i], b.itemrank[p][i]) << name << " " << code << " " << i;
                    for (int l = 0; l < KTheoryResult::maxline; ++l)
                        EXPECT_EQ(a.itemtext[p][i][l], b.itemtext[p][i][l]) << name << " " << code << " " << i;
                }
                EXPECT_EQ(a.bonus[i], b.bonus[i]) << name << " " << code << " " << i;
                EXPECT_EQ(a.score[i], b.score[i]) << name << " " << code << " " << i;
                EXPECT_EQ(a.rank[i], b.rank[i]) << name << " " << code << " " << i;
            }
        }
    }
    EXPECT_GT(narrow, 0);
}

TEST_F(KKaishuHistories, ARunChangedBetweenBackTestsIsSeenByTheNext) {
    KTheory theory = one_item();
    KTheoryOption options[6];
    win_options(options, 2);
    KKaishu k(&di_);
    ASSERT_EQ(k.exec(&theory, KTheoryResult::tansho, options, static_cast<int>(races_.size()), codes_.data(), false,
                     false),
              0);
    std::vector<std::string> before;
    for (int i = 0; i < k.gettekicnt(); ++i) before.push_back(k.gettekicode(i));
    // A missed race whose winner ran before: one of its earlier runs
    // becomes a run at this race's surface and distance in the fastest
    // time, so the winner ranks first, is picked and the race is hit.
    std::string missed, winner, surface, jump, distance;
    for (const std::string& code : races_) {
        if (std::count(before.begin(), before.end(), code)) continue;
        auto w = sqltest::rows(get_current_hdbc(),
                               "select UMACD, SHIBADA, HIRSYO, KYORI from ZQSEI2 where RACECD = '" + code +
                                   "' and CYAKJUN = '01' and NSEIGEN <> '0' and UMACD in (select UMACD from ZQSEI2 "
                                   "where NEGAHI < " + code.substr(2, 8) + ")");
        if (w.size() != 1) continue;
        missed = code, winner = w[0][0].value_or(""), surface = w[0][1].value_or(""), jump = w[0][2].value_or("");
        distance = w[0][3].value_or("");
        break;
    }
    ASSERT_FALSE(missed.empty());
    const std::string update = "update ZQSEI2 set KTIME = '0001', SHIBADA = '" + surface + "', HIRSYO = '" + jump +
                               "', KYORI = " + distance + " where rowid = (select min(rowid) from ZQSEI2 where UMACD = '" +
                               winner + "' and NEGAHI < " + missed.substr(2, 8) + ")";
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), update.c_str()), 0);

    ASSERT_EQ(k.exec(&theory, KTheoryResult::tansho, options, static_cast<int>(races_.size()), codes_.data(), false,
                     false),
              0);
    KKaishu again(&di_);
    ASSERT_EQ(again.exec(&theory, KTheoryResult::tansho, options, static_cast<int>(races_.size()), codes_.data(),
                         false, false),
              0);
    std::vector<std::string> hits, fresh;
    for (int i = 0; i < k.gettekicnt(); ++i) hits.push_back(k.gettekicode(i));
    for (int i = 0; i < again.gettekicnt(); ++i) fresh.push_back(again.gettekicode(i));
    EXPECT_EQ(hits, fresh);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(k.total[i], again.total[i]) << i;
    EXPECT_EQ(std::count(hits.begin(), hits.end(), missed), 1) << missed;
}

// Run whole, the executable's tests share one query session; a change one
// test makes to its copy is still not seen by the next.
TEST(KKaishuCopies, ATestsChangeIsNotSeenByTheNext) {
    struct World : KKaishuWorld {
        void TestBody() override {}
        using KKaishuWorld::SetUp;
        using KKaishuWorld::TearDown;
    };
    struct Histories : KKaishuHistories {
        void TestBody() override {}
        using KKaishuHistories::SetUp;
        using KKaishuHistories::TearDown;
    };
    const std::string first = "select RACECD, TTR1 from ZQSEI1 order by RACECD limit 1";
    std::string race, ttr;
    {
        World w;
        w.SetUp();
        ASSERT_FALSE(HasFatalFailure());
        auto rows = sqltest::rows(get_current_hdbc(), first);
        ASSERT_EQ(rows.size(), 1u);
        race = rows[0][0].value_or(""), ttr = rows[0][1].value_or("");
        ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "update ZQSEI1 set TTR1 = '0102039999999990001'"), 0);
        w.TearDown();
    }
    for (int i = 0; i < 2; ++i) {
        Histories h;
        h.SetUp();
        ASSERT_FALSE(HasFatalFailure());
        auto rows = sqltest::rows(get_current_hdbc(), first);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0].value_or(""), race);
        EXPECT_EQ(rows[0][1].value_or(""), ttr) << "a change of an earlier test's copy";
        ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "update ZQSEI1 set TTR1 = '0102039999999990001'"), 0);
        h.TearDown();
    }
}
