// The genetic theory builder: the candidate list and its decoding, the
// generator and its draw order, a seeded search on sample-season races,
// judging worked out by hand on a hand-written data file, the payout
// records of both sources, and the data file itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core_world.h"
#include "file_bytes.h"
#include "gui_support.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KKaishu.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryMaker.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/race.h"
#include "tflogic/scp.h"
#include "win/path.h"
#include "world_model.h"

namespace {

namespace fs = std::filesystem;

constexpr int kM = 3045;

// The builder with its inner steps in reach; every individual it judges is
// kept, and a generation's end is the callback.
class Probe : public KTheoryMaker {
public:
    using KTheoryMaker::KTheoryMaker;
    using KTheoryMaker::cross;
    using KTheoryMaker::gamake;
    using KTheoryMaker::gatoth;
    using KTheoryMaker::gethaito;
    using KTheoryMaker::mutate;

    struct Judged {
        GAPARAMS who;
        EVALVALUE value;
    };
    std::vector<std::vector<Judged>> generations{1};

protected:
    void eval(GAPARAMS* individual, EVALVALUE* value) override {
        KTheoryMaker::eval(individual, value);
        generations.back().push_back({*individual, *value});
    }
};

// One callback for the tests: it counts generations, keeps what it was
// told and stops after `stop_after` generations (0: never) or at calc
// position `cancel_at`.
struct Watch {
    int stop_after = 5;
    int cancel_at = 0;
    int generations = 0;
    std::vector<int> positions;
    std::vector<std::string> texts;
    double hit = 0, ret = 0;
    Probe* probe = nullptr;
};
Watch* watch = nullptr;

int on_progress(int position, int total, const char* text, int generation, double hit, double ret) {
    Watch& w = *watch;
    if (generation == 0) {
        if (position > 0) {
            w.positions.push_back(position);
            w.texts.emplace_back(text ? text : "");
            EXPECT_GT(total, 0);
            if (position == w.cancel_at) return 0;
        }
        return 1;
    }
    w.generations = generation;
    w.hit = hit, w.ret = ret;
    if (w.probe) w.probe->generations.emplace_back();
    return w.stop_after && generation >= w.stop_after ? 0 : 1;
}

// Flags keeping only the given items.
std::string keep_only(const std::set<int>& keep) {
    std::string flags(256, '\1');
    for (int no : keep) flags[static_cast<size_t>(no - 1)] = 0;
    return flags;
}

// Ten items of one candidate each (both parameter kinds 0).
std::set<int> single_items() {
    std::set<int> s;
    for (int no = 1; no <= KTheories::theorynomax && s.size() < 10; ++no) {
        int k0, k1;
        KTheories::getparams(KTheories::getitemofst(no), k0, k1);
        if (k0 == 0 && k1 == 0) s.insert(no);
    }
    return s;
}

GAPARAMS genes(std::initializer_list<int> nums) {
    GAPARAMS g{};
    int i = 0;
    for (int n : nums) g.gene[i].num = static_cast<std::uint16_t>(n), g.gene[i++].weight = 50;
    return g;
}

// ---- the data file, laid out by hand ----------------------------------

void le(std::string& out, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A payout record in the file's field order (old form: its first 126 bytes).
std::string record(const KHaitoInfo& h, bool old = false) {
    std::string b;
    auto l16 = [&](const std::int16_t* v, int n) { for (int i = 0; i < n; ++i) le(b, static_cast<std::uint16_t>(v[i]), 2); };
    auto l32 = [&](const std::int32_t* v, int n) { for (int i = 0; i < n; ++i) le(b, static_cast<std::uint32_t>(v[i]), 4); };
    l16(h.wakuren, 3), l32(h.wakuren_pay, 3), l16(h.umaren, 3), l32(h.umaren_pay, 3), l16(h.wide, 7);
    l32(h.wide_pay, 7), l16(h.tansho, 3), l32(h.tansho_pay, 3), l16(h.fukusho, 5), l32(h.fukusho_pay, 5);
    if (old) return b;
    l16(h.umatan, 6), l32(h.umatan_pay, 6), l32(h.sanrenpuku, 3), l32(h.sanrenpuku_pay, 3), l32(h.sanrentan, 6);
    l32(h.sanrentan_pay, 6);
    return b;
}

struct Race {
    std::string code;
    int runners;
    KHaitoInfo pay;
};

// Every candidate ranks runner j as j + 1 (or by `rank` when given).
std::string data_file(const std::vector<Race>& races, bool old = false, int m = kM,
                      int (*rank)(int race, int cand, int runner) = nullptr) {
    std::string b;
    le(b, static_cast<std::uint32_t>(m), 2);
    le(b, static_cast<std::uint32_t>(races.size()), 4);
    for (const Race& r : races) b += r.code;
    for (size_t r = 0; r < races.size(); ++r)
        for (int c = 0; c < m; ++c)
            for (int j = 0; j < 18; ++j)
                b.push_back(static_cast<char>(j >= races[r].runners ? 255
                                              : rank ? rank(static_cast<int>(r), c, j)
                                                     : j + 1));
    for (const Race& r : races) b += record(r.pay, old);
    return b;
}

std::uint64_t formula(std::uint64_t n, int rec = 234) { return 6 + n * (12 + 18 * kM + static_cast<std::uint64_t>(rec)); }

// Three races of ten runners, horse 1 ranked first by every candidate:
// A won by 1 over 2 and 3; B a dead heat of 1 and 3 with 2 third; C with
// only the race record's short lists (no wide).
std::vector<Race> hand_races() {
    Race a{"052006060101", 10, {}};
    a.pay.tansho[0] = 1, a.pay.tansho_pay[0] = 200;
    a.pay.umaren[0] = 102, a.pay.umaren_pay[0] = 500;
    a.pay.wide[0] = 102, a.pay.wide[1] = 103, a.pay.wide[2] = 203;
    a.pay.wide_pay[0] = 200, a.pay.wide_pay[1] = 300, a.pay.wide_pay[2] = 400;
    a.pay.fukusho[0] = 1, a.pay.fukusho_pay[0] = 110;
    Race b{"052006060102", 10, {}};
    b.pay.tansho[0] = 1, b.pay.tansho[1] = 3, b.pay.tansho_pay[0] = 150, b.pay.tansho_pay[1] = 420;
    b.pay.umaren[0] = 103, b.pay.umaren_pay[0] = 900;
    b.pay.wide[0] = 103, b.pay.wide[1] = 102, b.pay.wide[2] = 203;
    b.pay.wide_pay[0] = 330, b.pay.wide_pay[1] = 250, b.pay.wide_pay[2] = 610;
    Race c{"052006060103", 10, {}};
    c.pay.tansho[0] = 2, c.pay.tansho_pay[0] = 640;
    c.pay.umaren[0] = 102, c.pay.umaren_pay[0] = 800;
    c.pay.wakuren[0] = 12, c.pay.wakuren_pay[0] = 700;
    return {a, b, c};
}

// The world copy and data context of one test.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = coretest::world_copy(std::string("maker-") +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        win::set_program_dir(root_ / "bin");
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data")));
        watch = &watch_;
    }
    void TearDown() override {
        watch = nullptr;
        di_.term();
    }
    std::string cp(const fs::path& p) { return win::from_fs_path(p); }
    bool load(KTheoryMaker& m, const fs::path& p) {
        std::string s = cp(p);
        return m.load(s.data());
    }
    bool save(KTheoryMaker& m, const fs::path& p) {
        std::string s = cp(p);
        return m.save(s.data());
    }
    fs::path root_;
    ZOrivuDI di_;
    Watch watch_;
};

// Quinella and wide: a box of the first two; win: the first.
void hand_options(KTheoryOption (&o)[6]) {
    std::memset(o, 0, sizeof o);
    for (auto& x : o) x.size = sizeof x;
    o[0].method = 0, o[0].boxfirst = 1, o[0].boxsize = 2;
    o[2].winflags[0] = 1;
}

}  // namespace

// ---- candidates and decoding ------------------------------------------

TEST(TheoryMakerCandidates, FullListInTheCatalogueOrder) {
    std::vector<KThItem> all = KTheoryMaker::full_candidates();
    ASSERT_EQ(all.size(), static_cast<size_t>(kM));
    const std::vector<std::vector<int>> values = {
        {0}, {0, 200, 400, 600, 20, 40, 60, 2, 4, 6, 999}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 999}, {1, 3, 6, 12, 24},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 999}};
    size_t k = 0;
    for (int no = 1; no <= 134; ++no) {
        int k0, k1;
        KTheories::getparams(KTheories::getitemofst(no), k0, k1);
        for (int p0 : values.at(static_cast<size_t>(k0)))
            for (int p1 : values.at(static_cast<size_t>(k1))) {
                ASSERT_LT(k, all.size());
                const KThItem& c = all[k];
                EXPECT_EQ(c.index, static_cast<int>(k));
                EXPECT_EQ(c.item.ITEM, no);
                EXPECT_EQ(c.item.VALUE, 0);
                EXPECT_EQ(c.item.PARAM[0], p0) << "candidate " << k;
                EXPECT_EQ(c.item.PARAM[1], p1) << "candidate " << k;
                EXPECT_EQ(c.item.PARAM[2], 0);
                ++k;
            }
    }
    EXPECT_EQ(k, all.size());

    // A candidate's own value semantics.
    KThItem a(all[7].item, 7), b;
    EXPECT_EQ(b.index, -1);
    b = all[9].item;
    EXPECT_EQ(b.index, -1);
    EXPECT_EQ(b.item.PARAM[1], all[9].item.PARAM[1]);
    b = a;
    EXPECT_EQ(b.index, 7);
}

TEST(TheoryMakerCandidates, ExcludedItemsAndTheirCounts) {
    Probe m(nullptr);
    EXPECT_EQ(m.items.size(), static_cast<size_t>(kM));
    std::set<int> first;
    for (int no = 1; no <= 10; ++no) first.insert(no);
    std::string flags = keep_only(first);
    EXPECT_EQ(m.setnoitem(flags.data()), 530);
    for (const KThItem& c : m.items) EXPECT_LE(c.item.ITEM, 10);

    // Kept candidates keep their full-list index.
    std::string skip1(256, 0);
    skip1[0] = 1;
    int kept = m.setnoitem(skip1.data());
    std::vector<KThItem> all = KTheoryMaker::full_candidates();
    int ones = static_cast<int>(std::count_if(all.begin(), all.end(), [](const KThItem& c) { return c.item.ITEM == 1; }));
    EXPECT_EQ(kept, kM - ones);
    EXPECT_EQ(m.items.front().index, ones);

    std::set<int> ten = single_items();
    ASSERT_EQ(ten.size(), 10u);
    flags = keep_only(ten);
    EXPECT_EQ(m.setnoitem(flags.data()), 10);
    for (int one : {0, 1}) {
        m.setmakeparam(one);
        m.random.seed(3);
        for (int i = 0; i < 200; ++i) {
            GAPARAMS g{};
            m.gamake(&g);
            int idx[10];
            _tagTHITEM it[10];
            m.gatoth(&g, idx, it);
            std::set<int> got;
            for (int k = 0; k < 10; ++k) {
                got.insert(it[k].ITEM);
                EXPECT_EQ(it[k].VALUE, g.gene[k].weight);
                EXPECT_EQ(all[static_cast<size_t>(idx[k])].item.ITEM, it[k].ITEM);
            }
            ASSERT_EQ(got, ten) << "one per item " << one << ", individual " << i;
        }
    }
}

TEST(TheoryMakerCandidates, DecodingNeverRepeatsACandidateOrAnItem) {
    Probe m(nullptr);
    std::vector<KThItem> all = KTheoryMaker::full_candidates();
    m.random.seed(11);
    for (int one : {0, 1}) {
        m.setmakeparam(one);
        std::vector<GAPARAMS> tries = {genes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                                       genes({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
                                       genes({3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000})};
        for (int i = 0; i < 500; ++i) {
            GAPARAMS g{};
            m.gamake(&g);
            tries.push_back(g);
        }
        int sametwice = 0;
        for (GAPARAMS& g : tries) {
            int idx[10];
            _tagTHITEM it[10];
            m.gatoth(&g, idx, it);
            std::set<int> cands(idx, idx + 10), itemset;
            for (const _tagTHITEM& t : it) itemset.insert(t.ITEM);
            EXPECT_EQ(cands.size(), 10u);
            if (one) {
                EXPECT_EQ(itemset.size(), 10u);
            } else {
                sametwice += itemset.size() < 10;
            }
            for (int k = 0; k < 10; ++k) {
                EXPECT_EQ(all[static_cast<size_t>(idx[k])].item.PARAM[1], it[k].PARAM[1]);
                EXPECT_EQ(all[static_cast<size_t>(idx[k])].item.ITEM, it[k].ITEM);
            }
        }
        // Without the switch, neighbours of one item are taken together.
        if (!one) {
            EXPECT_GT(sametwice, 0);
        }
    }
    // Genes of 0 without the switch take candidates 0 to 9 in turn.
    m.setmakeparam(0);
    GAPARAMS zero = genes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    int idx[10];
    _tagTHITEM it[10];
    m.gatoth(&zero, idx, it);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(idx[k], k);
    // The one-gene decode removes nothing.
    PARAMS p{5, 42, 0};
    _tagTHITEM one = m.gatoth(p);
    EXPECT_EQ(one.ITEM, all[5].item.ITEM);
    EXPECT_EQ(one.PARAM[1], all[5].item.PARAM[1]);
    EXPECT_EQ(one.VALUE, 42);
}

TEST(TheoryMakerCandidates, TheCallbackHearsTheQueriesUntilTheBuilderGoes) {
    // The sink speaks on the window layer's thread.
    guitest::app();
    static std::vector<std::string> heard;
    MakerCallback cb = [](int position, int total, const char* text, int generation, double, double) {
        EXPECT_EQ(position + total + generation, 0);
        heard.emplace_back(text ? text : "(null)");
        return 1;
    };
    {
        KTheoryMaker m(nullptr);
        m.setcallback(cb);
        cb_SCP_wnd("one", 1, 0);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_NE(heard[0].find("one"), std::string::npos);
        m.setcallback(nullptr);
        cb_SCP_wnd("two", 1, 0);
        EXPECT_EQ(heard.size(), 1u);
        m.setcallback(cb);
        cb_SCP_wnd("three", 1, 0);
        EXPECT_EQ(heard.size(), 2u);
    }
    cb_SCP_wnd("four", 1, 0);
    EXPECT_EQ(heard.size(), 2u);
}

// ---- the generator and its draws --------------------------------------

TEST(TheoryMakerRandom, TheClassicSequenceAndTheDrawOrder) {
    KMakerRandom r;
    r.seed(1);
    EXPECT_EQ(r.next(), 41);
    EXPECT_EQ(r.next(), 18467);
    EXPECT_EQ(r.next(), 6334);
    EXPECT_EQ(r.next(), 26500);
    for (int i = 0; i < 10000; ++i) {
        int v = r.next();
        ASSERT_TRUE(v >= 0 && v <= 32767);
    }

    // gamake: per gene the number, then the weight.
    Probe m(nullptr);
    KMakerRandom mirror;
    m.random.seed(99);
    mirror.seed(99);
    GAPARAMS g{};
    m.gamake(&g);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(g.gene[k].num, mirror.next() * (kM - k) / 32768);
        EXPECT_EQ(g.gene[k].weight, 1 + mirror.next() * 100 / 32768);
        EXPECT_EQ(g.gene[k].spare, 0);
    }
    for (int k = 10; k < 20; ++k) EXPECT_EQ(g.gene[k].num + g.gene[k].weight + g.gene[k].spare, 0);

    // cross: a, then b; the genes between them change sides.
    for (int t = 0; t < 20; ++t) {
        GAPARAMS x = genes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), y = genes({11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
        KMakerRandom before = m.random;
        int a = before.next() * 10 / 32768, b = before.next() * 10 / 32768;
        m.cross(&x, &y);
        for (int k = 0; k < 10; ++k) {
            bool swapped = k >= std::min(a, b) && k < std::max(a, b);
            EXPECT_EQ(x.gene[k].num, swapped ? 11 + k : 1 + k);
            EXPECT_EQ(y.gene[k].num, swapped ? 1 + k : 11 + k);
        }
    }

    // mutate: s, then the new weight or number of gene s / 2.
    for (int t = 0; t < 40; ++t) {
        KMakerRandom before = m.random;
        GAPARAMS x = genes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        m.mutate(&x);
        int s = before.next() * 20 / 32768, v = before.next();
        for (int k = 0; k < 10; ++k) {
            bool hit = k == s / 2;
            EXPECT_EQ(x.gene[k].weight, hit && s % 2 == 0 ? 1 + v * 100 / 32768 : 50);
            EXPECT_EQ(x.gene[k].num, hit && s % 2 == 1 ? v * (kM - k) / 32768 : 1 + k);
        }
    }
}

// ---- a search on sample-season races ----------------------------------

using TheoryMakerWorld = WorldTest;

// The first races of the season's last day.
std::string sample_codes(int count) {
    const tfworld::World& w = coretest::world_model();
    int last = 0;
    for (const tfworld::Race& r : w.races) last = std::max(last, r.date);
    std::string codes;
    for (const tfworld::Race& r : w.races)
        if (r.date == last && static_cast<int>(codes.size()) < 12 * count) codes += r.race_code();
    return codes;
}

TEST_F(TheoryMakerWorld, SeededSearchRepeatsAndKeepsEachBest) {
    std::string codes = sample_codes(4);
    ASSERT_EQ(codes.size(), 48u);
    Probe m(&di_);
    watch_.probe = &m;
    m.setrace(4, codes.data());
    m.setyosouparam(0, 0);
    m.setmakeparam(0);
    m.setcallback(on_progress);
    m.calc();
    ASSERT_TRUE(m.calculated);
    EXPECT_EQ(watch_.positions, (std::vector<int>{1, 2, 3, 4}));
    char text[128];
    KKaishu::racestr(codes.data() + 12, text);
    EXPECT_EQ(watch_.texts.at(1), text);
    ASSERT_EQ(m.ranks.size(), 4u * kM * 18);
    ASSERT_EQ(m.haitolist.size(), 4u);

    // Each race's rows: its runners ranked, 255 past them.
    const tfworld::World& w = coretest::world_model();
    std::map<std::string, const tfworld::Race*> byc;
    for (const tfworld::Race& r : w.races) byc[r.race_code()] = &r;
    for (int r = 0; r < 4; ++r) {
        const tfworld::Race& race = *byc.at(codes.substr(static_cast<size_t>(12 * r), 12));
        int n = static_cast<int>(race.runners.size());
        int ranked = 0;
        for (int c = 0; c < kM; ++c)
            for (int j = 0; j < 18; ++j) {
                unsigned char v = m.ranks[(static_cast<size_t>(r) * kM + static_cast<size_t>(c)) * 18 + static_cast<size_t>(j)];
                if (j >= n || n > 18) {
                    ASSERT_EQ(v, 255) << r << " " << c << " " << j;
                } else {
                    ASSERT_LE(v, n);
                    ranked += v > 0;
                }
            }
        if (n <= 18) {
            EXPECT_GT(ranked, 0) << "race " << r;
        }
        EXPECT_EQ(m.haitolist[static_cast<size_t>(r)].tansho[0], std::atoi(race.payouts[tfworld::kWin].at(0).combo.c_str()));
    }

    KTheoryOption o[6];
    std::memset(o, 0, sizeof o);
    for (auto& x : o) x.size = sizeof x;
    for (int p = 0; p < 5; ++p) o[2].winflags[p] = 1;
    m.setparam(KTheoryResult::tansho, o, 1.0, 0.0);
    m.setseed(12345);
    m.exec();
    EXPECT_EQ(watch_.generations, 5);
    ASSERT_TRUE(m.hasbest);
    GAPARAMS best = m.best;
    EVALVALUE value = m.bestvalue;
    EXPECT_GT(value.hitrate, 0);
    EXPECT_EQ(value.value, value.hitrate);
    EXPECT_EQ(watch_.hit, value.hitrate);
    EXPECT_EQ(watch_.ret, value.returnrate);

    // Slot 0 of each generation is the previous generation's best: the
    // first judged after the scan that found the strictly highest.
    auto gens = m.generations;
    ASSERT_GE(gens.size(), 5u);
    for (size_t g = 0; g + 1 < 5; ++g) {
        const auto& judged = gens[g];
        ASSERT_FALSE(judged.empty());
        size_t top = 0;
        for (size_t i = 1; i < judged.size(); ++i)
            if (judged[i].value.value > judged[top].value.value) top = i;
        ASSERT_FALSE(gens[g + 1].empty());
        EXPECT_EQ(std::memcmp(&gens[g + 1][0].who, &judged[top].who, sizeof(GAPARAMS)), 0) << "generation " << g + 2;
    }
    // Equal individuals are judged once a generation.
    for (size_t g = 0; g < 5; ++g) {
        std::set<std::string> seen;
        for (const auto& j : gens[g]) EXPECT_TRUE(seen.insert(std::string(reinterpret_cast<const char*>(&j.who), sizeof(GAPARAMS))).second);
    }

    // The same seed, the same search.
    m.generations.assign(1, {});
    watch_.generations = 0;
    m.exec();
    EXPECT_EQ(watch_.generations, 5);
    EXPECT_EQ(std::memcmp(&m.best, &best, sizeof best), 0);
    EXPECT_EQ(std::memcmp(&m.bestvalue, &value, sizeof value), 0);

    KTheory t;
    ASSERT_TRUE(m.gettheory(&t));
    ASSERT_EQ(t.getitemcount(), 10);
    int idx[10];
    _tagTHITEM it[10];
    m.gatoth(&m.best, idx, it);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(t.getitemno(k), it[k].ITEM);
        EXPECT_EQ(t.getitemvalue(k), m.best.gene[k].weight);
        EXPECT_EQ(t.getitemparam(k, 0), it[k].PARAM[0]);
        EXPECT_EQ(t.getitemparam(k, 1), it[k].PARAM[1]);
    }

    // Saved and loaded again, the same search on the same ranks.
    fs::path file = root_ / "sample.dat";
    ASSERT_TRUE(save(m, file));
    EXPECT_EQ(fs::file_size(file), formula(4));
    Probe again(&di_);
    ASSERT_TRUE(load(again, file));
    EXPECT_EQ(again.ranks, m.ranks);
    EXPECT_EQ(again.marks, m.marks);
    EXPECT_EQ(again.odds, m.odds);
    again.setparam(KTheoryResult::tansho, o, 1.0, 0.0);
    again.setcallback(on_progress);
    again.setseed(12345);
    again.exec();
    EXPECT_EQ(std::memcmp(&again.best, &best, sizeof best), 0);
}

TEST_F(TheoryMakerWorld, CancelledCalcIsNotCalculated) {
    std::string codes = sample_codes(3);
    KTheoryMaker m(&di_);
    m.setrace(3, codes.data());
    m.setcallback(on_progress);
    watch_.cancel_at = 2;
    m.calc();
    EXPECT_FALSE(m.calculated);
    EXPECT_EQ(watch_.positions, (std::vector<int>{1, 2}));
    fs::path file = root_ / "none.dat";
    EXPECT_FALSE(save(m, file));
    EXPECT_FALSE(fs::exists(file));
    // No search either.
    m.exec();
    EXPECT_EQ(watch_.generations, 0);
    EXPECT_FALSE(m.hasbest);
    KTheory t;
    EXPECT_FALSE(m.gettheory(&t));
}

// ---- payouts ------------------------------------------------------------

TEST_F(TheoryMakerWorld, PayoutsOfASampleRace) {
    std::string code = sample_codes(1);
    const tfworld::World& w = coretest::world_model();
    const tfworld::Race* race = nullptr;
    for (const tfworld::Race& r : w.races)
        if (r.race_code() == code) race = &r;
    ASSERT_TRUE(race);
    Probe m(&di_);
    KHaitoInfo h;
    m.gethaito(code, &h);
    auto combo = [](const std::string& s) { return std::atoi(s.c_str()); };
    const auto& win = race->payouts[tfworld::kWin];
    ASSERT_FALSE(win.empty());
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(h.tansho[k], k < win.size() ? combo(win[k].combo) : 0);
        EXPECT_EQ(h.tansho_pay[k], k < win.size() ? win[k].yen : 0);
    }
    const auto& q = race->payouts[tfworld::kQuinella];
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(h.umaren[0], combo(q[0].combo));
    EXPECT_EQ(h.umaren_pay[0], q[0].yen);
    const auto& wide = race->payouts[tfworld::kWide];
    for (size_t k = 0; k < wide.size() && k < 7; ++k) {
        EXPECT_EQ(h.wide[k], combo(wide[k].combo));
        EXPECT_EQ(h.wide_pay[k], wide[k].yen);
    }
    const auto& tf = race->payouts[tfworld::kTrifecta];
    ASSERT_FALSE(tf.empty());
    EXPECT_EQ(h.sanrentan[0], combo(tf[0].combo));
    EXPECT_EQ(h.sanrentan_pay[0], tf[0].yen);
    // The derived pairs leave out the single winner.
    for (int k = 0; k < 7 && h.wide23[k]; ++k) {
        EXPECT_NE(h.wide23[k] / 100, h.tansho[0]);
        EXPECT_NE(h.wide23[k] % 100, h.tansho[0]);
    }

    // A race nobody knows keeps the record given.
    std::string unknown = "092099010112";
    KHaitoInfo untouched;
    untouched.tansho[0] = 7;
    m.gethaito(unknown, &untouched);
    EXPECT_EQ(untouched.tansho[0], 7);
}

TEST(TheoryMakerPayouts, BothRecordForms) {
    // The 508-character payout record, digit texts at their offsets.
    _tagRACEPRIZEREC p;
    std::memset(&p, ' ', sizeof p);
    auto put = [](void* base, int off, const char* text) { std::memcpy(static_cast<char*>(base) + off, text, std::strlen(text)); };
    put(&p, 20, "04000350");            // win 4: 350
    put(&p, 44, "04000150"), put(&p, 52, "08000240"), put(&p, 60, "02000130");
    put(&p, 84, "2400088001");          // bracket 2-4: 880
    put(&p, 114, "0408000124003");      // quinella 4-8: 1240
    put(&p, 156, "0408000045001"), put(&p, 170, "0204000031002"), put(&p, 184, "0208000092003");
    put(&p, 254, "0408000223001");      // exacta
    put(&p, 338, "0204080003100");      // trio
    put(&p, 386, "040802000015670");    // trifecta
    KHaitoInfo h;
    KTheoryMaker::haito_from_prize(p, &h);
    EXPECT_EQ(h.tansho[0], 4);
    EXPECT_EQ(h.tansho_pay[0], 350);
    EXPECT_EQ(h.tansho[1], 0);
    EXPECT_EQ((std::vector<int>{h.fukusho[0], h.fukusho[1], h.fukusho[2], h.fukusho[3]}), (std::vector<int>{4, 8, 2, 0}));
    EXPECT_EQ(h.fukusho_pay[1], 240);
    EXPECT_EQ(h.wakuren[0], 24);
    EXPECT_EQ(h.wakuren_pay[0], 880);
    EXPECT_EQ(h.umaren[0], 408);
    EXPECT_EQ(h.umaren_pay[0], 1240);
    EXPECT_EQ((std::vector<int>{h.wide[0], h.wide[1], h.wide[2], h.wide[3]}), (std::vector<int>{408, 204, 208, 0}));
    EXPECT_EQ(h.wide_pay[2], 920);
    EXPECT_EQ(h.umatan[0], 408);
    EXPECT_EQ(h.umatan_pay[0], 2230);
    EXPECT_EQ(h.sanrenpuku[0], 20408);
    EXPECT_EQ(h.sanrenpuku_pay[0], 3100);
    EXPECT_EQ(h.sanrentan[0], 40802);
    EXPECT_EQ(h.sanrentan_pay[0], 15670);
    // Wide on the second and third: 2-8 alone.
    EXPECT_EQ((std::vector<int>{h.wide23[0], h.wide23[1]}), (std::vector<int>{208, 0}));
    EXPECT_EQ(h.wide23_pay[0], 920);

    // A dead heat keeps the whole wide list.
    put(&p, 28, "03000290");
    KTheoryMaker::haito_from_prize(p, &h);
    EXPECT_EQ((std::vector<int>{h.wide23[0], h.wide23[1], h.wide23[2]}), (std::vector<int>{408, 204, 208}));

    // The race record: two entries of win, bracket and quinella, five place.
    _tagRACERMREC r;
    std::memset(&r, ' ', sizeof r);
    put(&r, 386, "05000410"), put(&r, 394, "06000990"), put(&r, 402, "07000770");
    put(&r, 450, "3300120001"), put(&r, 460, "3400130002"), put(&r, 470, "3500140003");
    put(&r, 480, "0506000555001"), put(&r, 494, "0507000066602"), put(&r, 508, "0607000777003");
    put(&r, 410, "05000110"), put(&r, 418, "06000120"), put(&r, 426, "07000130"), put(&r, 434, "08000140"),
        put(&r, 442, "09000150");
    KHaitoInfo f = h;  // every block filled before
    KTheoryMaker::haito_from_race(r, &f);
    EXPECT_EQ((std::vector<int>{f.tansho[0], f.tansho[1], f.tansho[2]}), (std::vector<int>{5, 6, 0}));
    EXPECT_EQ((std::vector<int>{f.tansho_pay[0], f.tansho_pay[1], f.tansho_pay[2]}), (std::vector<int>{410, 990, 0}));
    EXPECT_EQ((std::vector<int>{f.wakuren[0], f.wakuren[1], f.wakuren[2]}), (std::vector<int>{33, 34, 0}));
    EXPECT_EQ(f.wakuren_pay[1], 1300);
    EXPECT_EQ((std::vector<int>{f.umaren[0], f.umaren[1], f.umaren[2]}), (std::vector<int>{506, 507, 0}));
    EXPECT_EQ(f.umaren_pay[1], 666);
    EXPECT_EQ(f.fukusho[4], 9);
    EXPECT_EQ(f.fukusho_pay[4], 150);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(f.wide[k] + f.wide_pay[k] + f.wide23[k] + f.wide23_pay[k], 0);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(f.umatan[k] + f.sanrentan[k] + f.sanrentan_pay[k], 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(f.sanrenpuku[k] + f.sanrenpuku_pay[k], 0);
}

// ---- judging worked out by hand ---------------------------------------

using TheoryMakerJudging = WorldTest;

TEST_F(TheoryMakerJudging, RatesOfQuinellaWinAndWideOnTheSecondAndThird) {
    fs::path file = root_ / "hand.dat";
    testsupport::put_file(file, data_file(hand_races()));
    KTheoryMaker m(&di_);
    ASSERT_TRUE(load(m, file));
    std::string flags = keep_only(single_items());
    ASSERT_EQ(m.setnoitem(flags.data()), 10);
    KTheoryOption o[6];
    hand_options(o);
    m.setcallback(on_progress);
    watch_.stop_after = 1;
    struct Case {
        int kind;
        double hit, ret;
    } cases[] = {
        // A and C hit 102 (500, 800); B paid 103.
        {KTheoryResult::umaren, 200.0 / 3, 1300.0 / 3},
        // Horse 1 wins A (200) and, in the dead heat, B (150); C went to 2.
        {KTheoryResult::tansho, 200.0 / 3, 350.0 / 3},
        // A's 102 holds the winner; B's dead heat keeps 102 (250); C has
        // no wide payouts and does not count.
        {KTheoryResult::wide23, 50.0, 125.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        m.setparam(c.kind, o, 1.0, 0.0);
        m.setseed(5);
        watch_.generations = 0;
        m.exec();
        ASSERT_EQ(watch_.generations, 1);
        EXPECT_NEAR(watch_.hit, c.hit, 1e-9);
        EXPECT_NEAR(watch_.ret, c.ret, 1e-9);
        ASSERT_TRUE(m.hasbest);
        EXPECT_NEAR(m.bestvalue.value, c.hit, 1e-9);
    }

    // The return rate alone as fitness.
    m.setparam(KTheoryResult::umaren, o, 0.0, 1.0);
    m.exec();
    EXPECT_NEAR(m.bestvalue.value, 1300.0 / 3, 1e-9);

    // With the filter bonus on, a bonus another race left in the result
    // (here one that would put horse 10 first) never counts.
    m.setyosouparam(0, 1);
    m.calculator->getresult()->bonus[9] = 1000;
    m.setparam(KTheoryResult::umaren, o, 1.0, 0.0);
    m.exec();
    EXPECT_NEAR(watch_.hit, 200.0 / 3, 1e-9);
    m.setyosouparam(0, 0);

    // No hit anywhere: no best, and no theory.
    o[0].boxfirst = 5;
    m.setparam(KTheoryResult::umaren, o, 1.0, 0.0);
    m.exec();
    EXPECT_EQ(watch_.hit, 0.0);
    EXPECT_FALSE(m.hasbest);
    KTheory t;
    EXPECT_FALSE(m.gettheory(&t));
}

TEST_F(TheoryMakerJudging, TooFewItemsForOnePerItemLeavesNoBest) {
    fs::path file = root_ / "hand.dat";
    testsupport::put_file(file, data_file(hand_races()));
    KTheoryMaker m(&di_);
    ASSERT_TRUE(load(m, file));
    std::set<int> nine;
    for (int no = 1; no <= 9; ++no) nine.insert(no);
    std::string flags = keep_only(nine);
    ASSERT_GE(m.setnoitem(flags.data()), 10);
    KTheoryOption o[6];
    hand_options(o);
    m.setparam(KTheoryResult::tansho, o, 1.0, 0.0);
    m.setcallback(on_progress);
    watch_.stop_after = 1;
    m.setmakeparam(1);
    m.exec();
    EXPECT_EQ(watch_.generations, 0);
    EXPECT_FALSE(m.hasbest);
    // Without the switch the same candidates make a search.
    m.setmakeparam(0);
    m.exec();
    EXPECT_EQ(watch_.generations, 1);
    EXPECT_TRUE(m.hasbest);
}

// ---- the data file ------------------------------------------------------

using TheoryMakerFile = WorldTest;

TEST_F(TheoryMakerFile, SaveLoadSaveKeepsTheBytes) {
    // Ranks that differ by race, candidate and runner.
    auto rank = [](int r, int c, int j) { return (r * 7 + c * 3 + j) % 19; };
    std::string bytes = data_file(hand_races(), false, kM, rank);
    ASSERT_EQ(bytes.size(), formula(3));
    fs::path in = root_ / "in.dat", out = root_ / "out.dat";
    testsupport::put_file(in, bytes);
    KTheoryMaker m(&di_);
    ASSERT_TRUE(load(m, in));
    EXPECT_TRUE(m.calculated);
    EXPECT_EQ(m.fullcount, kM);
    EXPECT_EQ(m.racelist, (std::vector<std::string>{"052006060101", "052006060102", "052006060103"}));
    EXPECT_EQ(m.ranks[(2u * kM + 100) * 18 + 5], rank(2, 100, 5));
    // Races the database does not hold have no marks.
    EXPECT_EQ(m.marks, std::vector<std::int32_t>(3 * 18, 0));
    EXPECT_EQ(m.haitolist[1].tansho[1], 3);
    ASSERT_TRUE(save(m, out));
    EXPECT_EQ(testsupport::read_file(out), bytes);

    // A new sample needs its calc: until then nothing is saved or searched.
    std::string codes = "052006060101";
    m.setrace(1, codes.data());
    EXPECT_FALSE(m.calculated);
    EXPECT_FALSE(save(m, root_ / "after.dat"));
    EXPECT_FALSE(fs::exists(root_ / "after.dat"));
}

TEST_F(TheoryMakerFile, OldPayoutsAndFilesCutShort) {
    std::vector<Race> races = hand_races();
    races[0].pay.umatan[0] = 102, races[0].pay.umatan_pay[0] = 990;
    races[0].pay.sanrentan[0] = 10203, races[0].pay.sanrentan_pay[0] = 5550;
    std::string old = data_file(races, true);
    ASSERT_EQ(old.size(), formula(3, 126));
    fs::path file = root_ / "old.dat";
    testsupport::put_file(file, old);
    KTheoryMaker m(&di_);
    ASSERT_TRUE(load(m, file));
    const KHaitoInfo& a = m.haitolist[0];
    EXPECT_EQ(a.umaren_pay[0], 500);
    EXPECT_EQ(a.umatan[0], 0);
    EXPECT_EQ(a.umatan_pay[0], 0);
    EXPECT_EQ(a.sanrentan[0], 0);
    EXPECT_EQ(a.sanrenpuku[0], 0);
    // The wide pairs on the second and third are there after a load.
    EXPECT_EQ(a.wide23[0], 203);
    EXPECT_EQ(a.wide23_pay[0], 400);
    EXPECT_EQ(m.haitolist[1].wide23[1], 102);

    // A new-form file cut inside its payouts is refused, and the builder
    // keeps what it had.
    std::string full = data_file(races);
    // (Cut to exactly the old form's length it is a whole old-form file.)
    for (size_t cut : {full.size() - 1, full.size() - 234 * 3 + 100, full.size() - 234}) {
        SCOPED_TRACE(cut);
        testsupport::put_file(file, full.substr(0, cut));
        EXPECT_FALSE(load(m, file));
        EXPECT_TRUE(m.calculated);
        EXPECT_EQ(m.racelist.size(), 3u);
        EXPECT_EQ(m.haitolist[0].umatan[0], 0);
    }
}

TEST_F(TheoryMakerFile, BadFilesAreRefusedBeforeAnythingChanges) {
    std::vector<Race> races = hand_races();
    std::string good = data_file(races);
    fs::path file = root_ / "f.dat";
    testsupport::put_file(file, good);
    Probe m(&di_);
    ASSERT_TRUE(load(m, file));
    auto before = m.ranks;

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string other = data_file(races, false, kM - 1);
    std::string longer = good + "x";
    std::string letter = good;
    letter[6 + 12 + 5] = 'A';
    std::string blank = good;
    blank[6] = ' ';
    // n of 2^32 - 1 in a file of one race: a block of gigabytes if believed.
    std::string huge = data_file({races[0]});
    huge[2] = huge[3] = huge[4] = huge[5] = static_cast<char>(0xff);
    std::string bigger = data_file({races[0]});
    bigger[2] = 0x40;  // 64 races
    const Case cases[] = {
        {"another M", other}, {"a byte more", longer}, {"a letter in a race code", letter},
        {"a blank in a race code", blank}, {"huge n", huge}, {"n beyond the file", bigger},
        {"no header", good.substr(0, 5)}, {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::put_file(file, c.bytes);
        EXPECT_FALSE(load(m, file));
        EXPECT_TRUE(m.calculated);
        EXPECT_EQ(m.racelist.size(), 3u);
        EXPECT_TRUE(m.ranks == before);
    }
    EXPECT_FALSE(load(m, root_ / "missing.dat"));
    EXPECT_FALSE(load(m, root_));
    EXPECT_TRUE(m.calculated);

    // n = 0: calculated with no races; every rate is NaN and nothing is best.
    std::string none;
    le(none, kM, 2), le(none, 0, 4);
    testsupport::put_file(file, none);
    ASSERT_TRUE(load(m, file));
    EXPECT_TRUE(m.calculated);
    EXPECT_TRUE(m.racelist.empty());
    KTheoryOption o[6];
    hand_options(o);
    m.setparam(KTheoryResult::tansho, o, 1.0, 0.0);
    m.setcallback(on_progress);
    watch_.stop_after = 2;
    m.exec();
    EXPECT_EQ(watch_.generations, 2);
    ASSERT_FALSE(m.generations.at(0).empty());
    EXPECT_TRUE(std::isnan(m.generations[0][0].value.hitrate));
    EXPECT_TRUE(std::isnan(m.generations[0][0].value.returnrate));
    EXPECT_TRUE(std::isnan(m.generations[0][0].value.value));
    // The callback reports the stored best, which nothing beat.
    EXPECT_EQ(watch_.hit, 0.0);
    EXPECT_FALSE(m.hasbest);
    fs::path out = root_ / "none.dat";
    ASSERT_TRUE(save(m, out));
    EXPECT_EQ(testsupport::read_file(out), none);
}

TEST_F(TheoryMakerFile, FailedSaveKeepsTheEarlierFile) {
    fs::path three = root_ / "three.dat", file = root_ / "keep.dat";
    testsupport::put_file(three, data_file(hand_races()));
    KTheoryMaker m(&di_);
    ASSERT_TRUE(load(m, three));
    // The earlier file: one race.
    testsupport::put_file(file, data_file({hand_races()[0]}));
    std::string earlier = testsupport::read_file(file);

    // A file-size limit below the new file's length makes the write fail
    // part-way.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    lim.rlim_cur = 100000;  // above one race's file, below three races'
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    bool saved = save(m, file);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(testsupport::read_file(file), earlier);
    for (const auto& e : fs::directory_iterator(root_)) EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();

    // A folder that does not exist: no file anywhere.
    EXPECT_FALSE(save(m, root_ / "no" / "such.dat"));
    EXPECT_FALSE(fs::exists(root_ / "no"));
    // And a good save replaces the file whole.
    ASSERT_TRUE(save(m, file));
    EXPECT_EQ(fs::file_size(file), formula(3));
}

// ---- judging on varied ranks --------------------------------------------

namespace {

// Twelve races of 5 to 18 runners (one of 2004, one of 8 runners, one with
// only the race record's short lists), ranked by every candidate from a
// hash: ties, unranked runners and every bet kind's payouts.
int varied_runners[12] = {16, 8, 12, 18, 5, 14, 10, 18, 7, 13, 11, 15};

std::uint32_t mix(std::uint32_t x) {
    x ^= x >> 16, x *= 0x7feb352dU, x ^= x >> 15, x *= 0x846ca68bU, x ^= x >> 16;
    return x;
}

// Race 7's runners that no candidate ranks, with equal odds and marks: they
// stay tied to the end, and the order of the tie shows in the bets.
bool unranked(int race, int runner) {
    return race == 7 && (runner == 1 || runner == 4 || runner == 7 || runner == 9 || runner == 11 || runner == 13);
}

int varied_rank(int race, int cand, int runner) {
    if (unranked(race, runner)) return 0;
    std::uint32_t h = mix(static_cast<std::uint32_t>(race * 7919 + cand * 104729 + runner * 31337));
    int n = varied_runners[race];
    // Runner order leans the same way for most candidates, so that
    // individuals differ in their hits.
    int r = static_cast<int>(h % static_cast<std::uint32_t>(n + 1));
    return (h >> 20) % 3 == 0 ? r : std::min(n, runner / 2 + 1 + static_cast<int>((h >> 8) % 3));
}

std::vector<Race> varied_races() {
    std::vector<Race> out;
    for (int r = 0; r < 12; ++r) {
        int n = varied_runners[r];
        char code[13];
        std::snprintf(code, sizeof code, "05%04d0601%02d", r == 1 ? 2004 : 2006, r + 1);
        Race race{code, n, {}};
        KHaitoInfo& p = race.pay;
        int w1 = 1 + r % n, w2 = 1 + (r * 3 + 1) % n, w3 = 1 + (r * 5 + 2) % n;
        if (w2 == w1) w2 = w1 % n + 1;
        while (w3 == w1 || w3 == w2) w3 = w3 % n + 1;
        auto pair = [](int a, int b) { return static_cast<std::int16_t>(std::min(a, b) * 100 + std::max(a, b)); };
        auto frame = [](int h) { return (h + 1) / 2; };
        p.tansho[0] = static_cast<std::int16_t>(w1), p.tansho_pay[0] = 150 + 70 * r;
        p.fukusho[0] = static_cast<std::int16_t>(w1), p.fukusho[1] = static_cast<std::int16_t>(w2);
        p.fukusho[2] = static_cast<std::int16_t>(w3);
        p.fukusho_pay[0] = 110 + r, p.fukusho_pay[1] = 160 + 3 * r, p.fukusho_pay[2] = 240 + 5 * r;
        p.umaren[0] = pair(w1, w2), p.umaren_pay[0] = 600 + 130 * r;
        int f1 = frame(w1), f2 = frame(w2);
        p.wakuren[0] = static_cast<std::int16_t>(std::min(f1, f2) * 10 + std::max(f1, f2));
        p.wakuren_pay[0] = 500 + 90 * r;
        p.umatan[0] = static_cast<std::int16_t>(w1 * 100 + w2), p.umatan_pay[0] = 1100 + 250 * r;
        int t[3] = {w1, w2, w3};
        std::sort(t, t + 3);
        p.sanrenpuku[0] = t[0] * 10000 + t[1] * 100 + t[2], p.sanrenpuku_pay[0] = 2000 + 400 * r;
        p.sanrentan[0] = w1 * 10000 + w2 * 100 + w3, p.sanrentan_pay[0] = 9000 + 1700 * r;
        if (r != 6) {
            p.wide[0] = pair(w1, w2), p.wide[1] = pair(w1, w3), p.wide[2] = pair(w2, w3);
            p.wide_pay[0] = 250 + 10 * r, p.wide_pay[1] = 380 + 20 * r, p.wide_pay[2] = 700 + 30 * r;
        }
        if (r == 3) {
            // A dead heat for first: both wins, both quinellas, both exactas.
            p.tansho[1] = static_cast<std::int16_t>(w2), p.tansho_pay[1] = 330;
            p.umaren[1] = pair(w1, w3), p.umaren_pay[1] = 1200;
            p.umatan[1] = static_cast<std::int16_t>(w2 * 100 + w1), p.umatan_pay[1] = 1900;
        }
        out.push_back(race);
    }
    return out;
}

// The builder summing up every judgement it makes.
class Summer : public KTheoryMaker {
public:
    using KTheoryMaker::KTheoryMaker;
    using KTheoryMaker::gatoth;
    double hits = 0, returns = 0;
    int judged = 0, undefined = 0;

protected:
    void eval(GAPARAMS* individual, EVALVALUE* value) override {
        KTheoryMaker::eval(individual, value);
        ++judged;
        if (std::isnan(value->hitrate) || std::isnan(value->returnrate)) ++undefined;
        else hits += value->hitrate, returns += value->returnrate;
    }
};

}  // namespace

// Every bet kind, with plain bets and with their exceptions, on races full
// of ties, withdrawals and marks: the rates of every individual of a seeded
// search, as the scoring, ranking, bets and hit check gave them when
// written. A change to any of them shows here.
TEST_F(TheoryMakerJudging, SeededRatesOnVariedRanksStayAsWritten) {
    fs::path file = root_ / "varied.dat";
    testsupport::put_file(file, data_file(varied_races(), false, kM, varied_rank));
    Summer m(&di_);
    ASSERT_TRUE(load(m, file));
    for (int r = 0; r < 12; ++r)
        for (int j = 0; j < varied_runners[r] && j < 18; ++j) {
            std::size_t at = static_cast<std::size_t>(r) * 18 + static_cast<std::size_t>(j);
            std::uint32_t h = mix(static_cast<std::uint32_t>(r * 131 + j));
            // Mark codes: blank, digits + 1, and a few withdrawn (10).
            m.marks[at] = h % 13 == 0 ? 10 : static_cast<int>(h % 10);
            m.frames[at] = (j + 2) / 2;
            // Odds with repeats, so that ties reach the odds step.
            m.odds[at] = 20 + static_cast<int>((h >> 8) % 6) * 15;
            if (unranked(r, j)) m.marks[at] = 3, m.odds[at] = 50;
        }
    m.setcallback(on_progress);
    watch_.stop_after = 2;

    KTheoryOption plain[6], exceptions[6];
    std::memset(plain, 0, sizeof plain);
    for (auto& x : plain) x.size = sizeof x;
    plain[0].method = 0, plain[0].boxfirst = 1, plain[0].boxsize = 3;
    plain[1].method = 1, plain[1].axisranking = 1, plain[1].axisrank = 1, plain[1].partnerfirst = 2, plain[1].partnercount = 3;
    for (int p = 0; p < 3; ++p) plain[2].winflags[p] = 1;
    plain[3].method = 0, plain[3].boxfirst = 1, plain[3].boxsize = 3;
    plain[4].method = 0, plain[4].boxfirst = 1, plain[4].boxsize = 4;
    plain[5].method = 0;
    for (int p = 0; p < 2; ++p) plain[5].firstflags[p] = 1;
    for (int p = 0; p < 3; ++p) plain[5].secondflags[p] = 1;
    for (int p = 0; p < 5; ++p) plain[5].thirdflags[p] = 1;
    std::memcpy(exceptions, plain, sizeof plain);
    exceptions[0].flowexception = 1, exceptions[0].flowgapa = 3, exceptions[0].flowlast = 4;
    exceptions[0].singleexception = 1, exceptions[0].singlegapa = 2;
    exceptions[1] = exceptions[0];
    exceptions[1].method = 0, exceptions[1].boxfirst = 1, exceptions[1].boxsize = 3;
    exceptions[2].winflags[0] = 0, exceptions[2].winflags[4] = 1;
    exceptions[2].winflags[12] = exceptions[2].winflags[13] = 1;
    exceptions[3].singleexception = 1, exceptions[3].singlegapa = 2, exceptions[3].singlegapb = 1;
    exceptions[3].reverse = 1, exceptions[3].flowexception = 1, exceptions[3].flowgapa = 4;
    exceptions[3].flowlast = 4;
    exceptions[4].singleexception = 1, exceptions[4].singlegapa = 3, exceptions[4].singlegapb = 2;
    exceptions[4].flowexception = 1, exceptions[4].flowgapa = 4, exceptions[4].flowgapb = 2;
    exceptions[4].flowlast = 5;
    exceptions[5].method = 1;

    // kind, exceptions, one candidate per item; the sums of the hit and
    // return rates of every individual judged, their count and how many
    // had no rate.
    struct Run {
        int kind;
        bool exc;
        int oneperitem;
        double hits, returns;
        int judged, undefined;
    } runs[] = {
        {0, false, 0, 958.33333333333462, 3387.8573649162254, 494, 0},
        {0, true, 0, 2725.0000000000045, 8853.4852725420023, 489, 0},
        {1, false, 1, 1066.6666666666681, 4346.2000542164524, 493, 0},
        {1, true, 1, 3458.333333333343, 10807.994440846796, 487, 0},
        {2, false, 0, 9127.2727272726952, 20253.392019265881, 499, 0},
        {2, true, 0, 10109.090909090897, 26069.789381229002, 496, 0},
        {3, false, 1, 13808.333333333359, 19142.500000000018, 489, 0},
        {3, true, 1, 20558.333333333347, 26737.555555555558, 491, 0},
        {4, false, 0, 27558.333333333314, 21541.416666666675, 490, 0},
        {4, true, 0, 34908.333333333343, 21647.755555555541, 495, 0},
        {5, false, 1, 1133.3333333333337, 4388.689886442241, 485, 0},
        {5, true, 1, 341.66666666666657, 2384.8406875712149, 495, 0},
        {6, false, 0, 975.00000000000171, 15708.984061153526, 491, 0},
        {6, true, 0, 1000.0000000000017, 19954.192644515049, 494, 0},
        {7, false, 1, 2690.9090909090792, 7431.9499195033168, 496, 0},
        {7, true, 1, 5327.2727272726979, 15257.793880418183, 492, 0},
        {8, false, 0, 208.3333333333334, 3534.0277777777774, 495, 0},
        {8, true, 0, 2499.9999999999991, 12281.944444444465, 492, 0},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(::testing::Message() << "kind " << run.kind << (run.exc ? " with exceptions" : ""));
        m.setparam(run.kind, run.exc ? exceptions : plain, 1.0, 0.5);
        m.setmakeparam(run.oneperitem);
        m.setseed(static_cast<std::uint32_t>(100 + run.kind));
        m.hits = m.returns = 0, m.judged = m.undefined = 0;
        watch_.generations = 0;
        m.exec();
        ASSERT_EQ(watch_.generations, 2);
        EXPECT_EQ(m.judged, run.judged);
        EXPECT_EQ(m.undefined, run.undefined);
        EXPECT_DOUBLE_EQ(m.hits, run.hits);
        EXPECT_DOUBLE_EQ(m.returns, run.returns);
    }

    // The judging table against live scoring of the same items as a theory:
    // titles, scores, ranks and bets, with the items changing between races.
    KTheoryResult* judged = m.calculator->getresult();
    auto live = std::make_unique<KTheoryResult>(nullptr);
    std::vector<int> idx(10);
    std::vector<_tagTHITEM> items(10);
    for (int r = 0; r < 12; ++r) {
        SCOPED_TRACE(r);
        GAPARAMS g{};
        for (int k = 0; k < 10; ++k) {
            g.gene[k].num = static_cast<std::uint16_t>((r * 37 + k * 11) % 300);
            g.gene[k].weight = static_cast<std::uint8_t>(1 + (r * 13 + k * 7) % 100);
        }
        m.gatoth(&g, idx.data(), items.data());
        unsigned char* rows[10];
        for (int k = 0; k < 10; ++k)
            rows[k] = m.ranks.data() + (static_cast<std::size_t>(r) * kM + static_cast<std::size_t>(idx[k])) * 18;
        int n = std::min(varied_runners[r], 18);
        int* marks = m.marks.data() + r * 18;
        int* frames = m.frames.data() + r * 18;
        int* odds = m.odds.data() + r * 18;
        judged->setth_ex(m.racelist[static_cast<std::size_t>(r)], items.data(), 10, n, rows, marks, frames, odds,
                         m.haitolist[static_cast<std::size_t>(r)], false);
        // The live table: the same runners and item ranks, a theory of the items.
        live->setth_ex(m.racelist[static_cast<std::size_t>(r)], items.data(), 10, n, rows, marks, frames, odds,
                       m.haitolist[static_cast<std::size_t>(r)], false);
        KTheory theory;
        for (const _tagTHITEM& it : items) theory.additem(it.ITEM, it.VALUE, it.PARAM[0], it.PARAM[1]);
        live->setth(&theory, odds, false);
        EXPECT_EQ(judged->theoryname, "");
        ASSERT_EQ(judged->itemcount, 10);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(judged->itemtitle[k], KTheories::getitemname_no(items[static_cast<std::size_t>(k)].ITEM)) << k;
        for (int j = 0; j < n; ++j) {
            EXPECT_EQ(judged->score[j], live->score[j]) << j;
            EXPECT_EQ(judged->rank[j], live->rank[j]) << j;
        }
        for (int kind = 0; kind <= 8; ++kind) {
            judged->setkaime(kind, exceptions);
            live->setkaime(kind, exceptions);
            ASSERT_EQ(judged->kaime.count, live->kaime.count) << kind;
            for (int b = 0; b < judged->kaime.count; ++b)
                ASSERT_EQ(judged->kaime.code[b], live->kaime.code[b]) << kind << " " << b;
        }
    }
}
