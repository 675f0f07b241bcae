// The hit check and the payout records: bets against hand-made payouts, the
// 234- and 126-byte records through a real file, and the races of the
// sample world checked against their payouts in the database.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sql_rows.h"
#include "theory_world.h"
#include "tfbase/records.h"
#include "tfcore/KHaitoInfo.h"
#include "tfcore/KTheory.h"
#include "tfcore/KTheoryResult.h"
#include "tflogic/race.h"
#include "zq_odbc.h"

namespace {

// Bets go straight into kaime, past setkaime, so a test picks exact codes. A bet without a given
// rank code gets its place in the list: the first 1, the second 2. The list must fit kaime's
// arrays, as nothing here checks its length.
std::unique_ptr<KTheoryResult> with_bets(const std::vector<int>& codes, const std::vector<int>& rankcodes = {}) {
    auto t = std::make_unique<KTheoryResult>(nullptr);
    t->kaime.count = static_cast<int>(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        t->kaime.code[i] = codes[i];
        t->kaime.rankcode[i] = i < rankcodes.size() ? rankcodes[i] : static_cast<int>(i + 1);
    }
    return t;
}

// A race won by horse 4 over 8 and 2, with every kind paid.
KHaitoInfo payouts() {
    // Pair codes are lower * 100 + higher, so 4 and 8 give 408; brackets 2 and 4 give 24. Trio
    // 20408 is sorted, while trifecta 40802 keeps the finish 4-8-2. Slots not set here count as
    // empty, which relies on a new KHaitoInfo being zeroed.
    KHaitoInfo h;
    h.wakuren[0] = 24, h.wakuren_pay[0] = 880;
    h.umaren[0] = 408, h.umaren_pay[0] = 1240;
    h.wide[0] = 408, h.wide[1] = 204, h.wide[2] = 208;
    h.wide_pay[0] = 450, h.wide_pay[1] = 310, h.wide_pay[2] = 920;
    h.tansho[0] = 4, h.tansho_pay[0] = 350;
    h.fukusho[0] = 4, h.fukusho[1] = 8, h.fukusho[2] = 2;
    h.fukusho_pay[0] = 150, h.fukusho_pay[1] = 240, h.fukusho_pay[2] = 130;
    h.umatan[0] = 408, h.umatan_pay[0] = 2230;
    h.sanrenpuku[0] = 20408, h.sanrenpuku_pay[0] = 3100;
    h.sanrentan[0] = 40802, h.sanrentan_pay[0] = 15670;
    // Must come after wide and tansho are filled, since it works from both. Winner 4 is in 408 and
    // 204, so 208 with its 920 is left.
    h.derivewide23();
    return h;
}

// A temporary file that goes away with the test.
struct TempFile {
    FILE* f = std::tmpfile();
    ~TempFile() {
        if (f) std::fclose(f);
    }
    std::vector<unsigned char> bytes() {
        std::vector<unsigned char> out;
        // Going back to the start is also what C requires between writing and reading one stream.
        // Afterwards the position is at the end, so a caller that reads the file again has to
        // rewind first.
        std::rewind(f);
        // c is an int so that a data byte of 0xff, as in a negative code, is not taken for EOF.
        for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<unsigned char>(c));
        return out;
    }
    void write(const std::vector<unsigned char>& b) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::rewind(f);
    }
};

// The record of payouts() cut to size bytes, in a file of its own.
std::unique_ptr<TempFile> record_of(size_t size) {
    // The full record is written first and its bytes are then shortened, so the cut falls at an
    // exact byte, even inside a field. The result is held by pointer because the destructor closes
    // f: a copied TempFile would close it twice.
    TempFile full;
    EXPECT_EQ(payouts().write(full.f), KHaitoInfo::recsize);
    auto bytes = full.bytes();
    bytes.resize(size);
    auto cut = std::make_unique<TempFile>();
    cut->write(bytes);
    return cut;
}

// Reads a little-endian field, lowest byte first. Width 2 goes through int16 to bring the sign
// back: bytes fd ff make 65533, which becomes -3.
std::int32_t le(const std::vector<unsigned char>& b, size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(b[at + static_cast<size_t>(i)]) << (8 * i);
    return width == 2 ? static_cast<std::int16_t>(v) : static_cast<std::int32_t>(v);
}

}  // namespace

TEST(TheoryHits, QuinellaHitTakesTheRankCodeOfItsBet) {
    // Only the second bet is paid, so each rank field must show its 204; a mix-up of bet index and
    // hit index would show 103.
    auto t = with_bets({102, 305}, {103, 204});
    t->haito.umaren[0] = 305;
    t->haito.umaren_pay[0] = 1240;
    ASSERT_TRUE(t->settekichu(0));
    EXPECT_EQ(t->hitcount, 1);
    EXPECT_EQ(t->hitmax, 1240);
    EXPECT_EQ(t->hitmin, 1240);
    EXPECT_EQ(t->hitmaxrank, 204);
    EXPECT_EQ(t->hitminrank, 204);
    EXPECT_EQ(t->hitpay[0], 1240);
    EXPECT_EQ(t->hitpay2[0], 1240);
    EXPECT_EQ(t->hitrank[0], 204);
    EXPECT_EQ(t->hitkind, 0);
    // This is the number of slots in the quinella list, not of those filled, which is one here.
    EXPECT_EQ(t->hitlistsize, 3);
}

TEST(TheoryHits, EachKindLooksInItsOwnList) {
    struct Case {
        int kind;
        std::vector<int> bets;
        // With no hit the highest stays 0 and the lowest INT_MAX. The list size is the slot count
        // of the payout list compared, or 0 when the bet's code fits no list of that kind. Win and
        // place bets are 1000000 + horse number, well above any pair, trio or trifecta code.
        int hits, highest, lowest, listsize;
    } cases[] = {
        {3, {1000004, 1000008, 1000002}, 1, 350, 350, 3},
        {4, {1000004, 1000008, 1000002}, 3, 240, 130, 5},
        {4, {1000001, 1000003}, 0, 0, INT_MAX, 5},
        {1, {24, 13}, 1, 880, 880, 3},
        {0, {24, 408}, 2, 1240, 880, 3},   // a bracket code meets the bracket payouts
        {2, {204, 208, 408, 102}, 3, 920, 310, 7},
        {7, {204, 208, 408}, 1, 920, 920, 7},
        {5, {804, 408}, 1, 2230, 2230, 6},
        {6, {20408, 40802}, 1, 3100, 3100, 3},
        {8, {20408, 40802}, 1, 15670, 15670, 6},
        {6, {408}, 0, 0, INT_MAX, 0},       // a pair is compared with nothing under trio
        {3, {408}, 0, 0, INT_MAX, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        auto t = with_bets(c.bets);
        t->haito = payouts();
        // True means that the kind has payouts, not that a bet hit: the rows with 0 hits expect it
        // as well.
        ASSERT_TRUE(t->settekichu(c.kind));
        EXPECT_EQ(t->hitcount, c.hits);
        EXPECT_EQ(t->hitmax, c.highest);
        EXPECT_EQ(t->hitmin, c.lowest);
        EXPECT_EQ(t->hitlistsize, c.listsize);
        if (c.hits == 0) {
            EXPECT_EQ(t->hitmaxrank, 0);
            EXPECT_EQ(t->hitminrank, 0);
        }
    }
}

TEST(TheoryHits, WideWithoutTheWinnerFollowsDeadHeats) {
    KHaitoInfo h = payouts();
    EXPECT_EQ(h.wide23[0], 208);
    EXPECT_EQ(h.wide23_pay[0], 920);
    EXPECT_EQ(h.wide23[1], 0);
    // Two winners: every paid wide pair counts.
    h.tansho[1] = 8;
    // wide23 is stored, so a change to tansho shows only after deriving again. The loop covers all
    // seven slots, so the empty tail has to match too.
    h.derivewide23();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(h.wide23[i], h.wide[i]);
        EXPECT_EQ(h.wide23_pay[i], h.wide_pay[i]);
    }
}

TEST(TheoryHits, KindWithoutPayoutsAnswersFalseAndClears) {
    auto t = with_bets({20408});
    t->haito = payouts();
    ASSERT_TRUE(t->settekichu(6));
    EXPECT_EQ(t->hitcount, 1);
    // Only the codes are cleared and the 3100 payout stays, so it is the codes that decide whether
    // a kind has payouts. Using the same object again shows that the earlier hit is wiped. The
    // lowest payout is then 0, unlike the INT_MAX of a check that ran without a hit.
    std::memset(t->haito.sanrenpuku, 0, sizeof t->haito.sanrenpuku);
    EXPECT_FALSE(t->settekichu(6));
    EXPECT_EQ(t->hitcount, 0);
    EXPECT_EQ(t->hitmax, 0);
    EXPECT_EQ(t->hitmin, 0);
    EXPECT_EQ(t->hitpay[0], 0);
    EXPECT_EQ(t->hitrank[0], 0);
}

TEST(TheoryHits, HitListsHoldTenAtMost) {
    // The same winning bet twelve times.
    std::vector<int> bets(12, 408), ranks;
    // Rank codes 100 to 111 tell the twelve equal bets apart: the lists must keep the first ten in
    // bet order, 100 to 109.
    for (int i = 0; i < 12; ++i) ranks.push_back(100 + i);
    auto t = with_bets(bets, ranks);
    t->haito = payouts();
    ASSERT_TRUE(t->settekichu(0));
    EXPECT_EQ(t->hitcount, KTheoryResult::maxhit);
    for (int i = 0; i < KTheoryResult::maxhit; ++i) {
        EXPECT_EQ(t->hitpay[i], 1240);
        EXPECT_EQ(t->hitpay2[i], 1240);
        EXPECT_EQ(t->hitrank[i], 100 + i);
    }
    // All hits pay 1240, and an equal payout replaces neither the highest nor the lowest, so both
    // keep the first bet's rank code.
    EXPECT_EQ(t->hitmaxrank, 100);
    EXPECT_EQ(t->hitminrank, 100);
    EXPECT_EQ(t->hitkind, 0);
}

TEST(TheoryHits, RecordIsWrittenFieldByFieldAndReadBack) {
    KHaitoInfo h = payouts();
    h.wakuren[2] = -3;  // sign survives
    // Four different bytes in the very last slot pin the byte order and the record's end: the
    // trifecta payouts start at 210, and slot 5 is at 210 + 5 * 4 = 230.
    h.sanrentan_pay[5] = 0x01020304;
    TempFile file;
    ASSERT_NE(file.f, nullptr);
    ASSERT_EQ(h.write(file.f), KHaitoInfo::recsize);
    auto bytes = file.bytes();
    ASSERT_EQ(bytes.size(), 234u);
    struct Field {
        // The blocks follow each other without padding, each list's codes before its payouts.
        // Three 2-byte bracket codes fill 0 to 5, their payouts 6 to 17, and the quinella codes
        // start at 18. Trio and trifecta codes take 4 bytes, as 20408 and 40802 can exceed 16
        // bits.
        size_t at;
        int width;
        std::int32_t value;
    } fields[] = {{0, 2, 24},      {4, 2, -3},    {6, 4, 880},    {18, 2, 408},  {24, 4, 1240},
                  {36, 2, 408},    {38, 2, 204},  {50, 4, 450},   {58, 4, 920},  {78, 2, 4},
                  {84, 4, 350},    {96, 2, 4},    {100, 2, 2},    {106, 4, 150}, {126, 2, 408},
                  {138, 4, 2230},  {162, 4, 20408}, {174, 4, 3100}, {186, 4, 40802}, {210, 4, 15670},
                  {230, 4, 0x01020304}};
    for (const auto& f : fields) EXPECT_EQ(le(bytes, f.at, f.width), f.value) << "offset " << f.at;
    EXPECT_EQ(bytes[230], 0x04);

    KHaitoInfo back;
    std::rewind(file.f);
    ASSERT_EQ(back.read(file.f), KHaitoInfo::recsize);
    TempFile again;
    ASSERT_EQ(back.write(again.f), KHaitoInfo::recsize);
    // Comparing the rewritten bytes covers every stored field, including those not in the table
    // above.
    EXPECT_EQ(again.bytes(), bytes);
    // The wide pairs without the winner are made on reading.
    EXPECT_EQ(back.wide23[0], 208);
    EXPECT_EQ(back.wide23_pay[0], 920);
}

TEST(TheoryHits, ShortRecordLeavesTheBlocksAsTheyWere) {
    // One byte short of 234. The bracket and quinella blocks are complete in the file, yet 24 and
    // 408 must not appear: a failed read changes nothing.
    auto cut = record_of(233);
    KHaitoInfo other;
    other.umaren[0] = 102;
    EXPECT_EQ(other.read(cut->f), 0);
    EXPECT_EQ(other.umaren[0], 102);
    EXPECT_EQ(other.wakuren[0], 0);
    EXPECT_EQ(other.read(nullptr), 0);
    EXPECT_EQ(other.write(nullptr), 0);
}

TEST(TheoryHits, OldRecordsHaveNoExactaTrioOrTrifecta) {
    // 126 bytes end right after the place payouts, where the exacta block would begin.
    auto old = record_of(126);
    KHaitoInfo back = payouts();
    // Cleared so that the 408 below can only come from the file. The exacta, trio and trifecta
    // blocks stay filled, so the zeros below show that readold clears them.
    back.umaren[0] = 0;
    // Success is reported as the full 234 although the old record holds 126 bytes.
    EXPECT_EQ(back.readold(old->f), KHaitoInfo::recsize);
    EXPECT_EQ(back.umaren[0], 408);
    EXPECT_EQ(back.fukusho_pay[1], 240);
    EXPECT_EQ(back.wide23[0], 208);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(back.umatan[i], 0);
        EXPECT_EQ(back.umatan_pay[i], 0);
        EXPECT_EQ(back.sanrentan[i], 0);
        EXPECT_EQ(back.sanrentan_pay[i], 0);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back.sanrenpuku[i] | back.sanrenpuku_pay[i], 0);

    auto shorter = record_of(100);
    KHaitoInfo kept = payouts();
    // The later blocks are cleared only once the old part has been read whole, so a failed read
    // keeps the trifecta.
    EXPECT_EQ(kept.readold(shorter->f), 0);
    EXPECT_EQ(kept.sanrentan[0], 40802);
}

TEST(TheoryHits, SetthExCopiesThePayoutsItIsGiven) {
    KTheoryResult t(nullptr);
    _tagTHITEM item{45, 1, {0, 0, 0}};
    // Entry j is the rank of horse j + 1: the 1 is at horse 4, the 2 at horse 8, the 3 at horse 2.
    // With a single item this is also the final order.
    unsigned char row[8] = {4, 3, 5, 1, 6, 7, 8, 2};
    unsigned char* rows[1] = {row};
    int marks[8] = {}, brackets[8] = {1, 1, 2, 2, 3, 3, 4, 4}, ties[18] = {};
    KHaitoInfo h = payouts();
    std::string code = "052006052811";
    t.setth_ex(code, &item, 1, 8, rows, marks, brackets, ties, h, false);
    // Horse 4 first, 8 second, 2 third in the ranking.
    KTheoryOption options[6] = {};
    options[5].method = 0;
    // One rank for each position makes one bet, 4-8-2, with code 40802. Its rank code is built the
    // same way from ranks 1, 2 and 3: 10203.
    options[5].firstflags[0] = options[5].secondflags[1] = options[5].thirdflags[2] = 1;
    t.setkaime(8, options);
    ASSERT_EQ(t.kaime.count, 1);
    EXPECT_EQ(t.kaime.code[0], 40802);
    ASSERT_TRUE(t.settekichu(8));
    EXPECT_EQ(t.hitmax, 15670);
    EXPECT_EQ(t.hitmaxrank, 10203);
}

namespace {

// Reads a fixed-width field that needs no terminator. It stops at the first character that is not
// a digit, so a blank field gives 0.
int num(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

class TheoryHitsWorld : public theorytest::World {
protected:
    TheoryHitsWorld() : World("core-theory-hits") {}
};

}  // namespace

TEST_F(TheoryHitsWorld, BetsOnTheFinishingOrderHitTheStoredPayouts) {
    auto days = sqltest::rows(get_current_hdbc(), "select distinct BASYOCD, NEGAHI from ZQSEI1 order by 2, 1");
    ASSERT_FALSE(days.empty());
    int races = 0;
    for (auto& day : days) {
        std::string all = *day[0] + *day[1] + "00";
        void* rows = get_race2code_1_ex(all.c_str(), 1);
        ASSERT_NE(rows, nullptr) << all;
        for (int i = 0; i < get_rec_size(rows); ++i) {
            auto* race = static_cast<_tagRACERMREC*>(get_recat(rows, i));
            std::string code(race->RACECD, 12);
            SCOPED_TRACE(code);
            // The finishing position of each horse number, from the runners.
            std::map<int, int> place;
            void* runners = get_race2code_2(code.c_str(), 0);
            for (int j = 0; j < get_rec_size(runners); ++j) {
                auto* r = static_cast<_tagRACERHREC*>(get_recat(runners, j));
                // A runner without a numeric finishing position gets 0. It still has an entry, so
                // the map's size is the number of runners.
                place[num(r->UMABAN, 2)] = num(r->CYAKJUN, 2);
            }
            release_data(runners);

            auto t = std::make_unique<KTheoryResult>(&di_);
            // No theory is passed, so the test sets ranks and scores itself; the race's payouts
            // are what it takes from here.
            t->set(race, nullptr);
            ASSERT_EQ(t->tosu, static_cast<int>(place.size()));
            EXPECT_EQ(std::string(t->racecode, 12), code);
            EXPECT_FALSE(t->racelabel.empty());
            // Rank the runners in their finishing order; no dead heats wanted.
            std::map<int, int> at;
            bool deadheat = false;
            for (int j = 0; j < t->tosu; ++j) {
                int p = place[t->umaban[j]];
                // Runners without a position get separate ranks from 50 up, behind every finisher
                // and never tied. Scores fall as ranks rise: rank 1 scores 99, rank 53 scores 47.
                t->rank[j] = p > 0 ? p : 50 + j;
                t->score[j] = 100 - t->rank[j];
                // emplace fails when another runner already holds the position, which marks a dead
                // heat anywhere in the field, not just among the first three.
                if (p > 0 && !at.emplace(p, j).second) deadheat = true;
            }
            if (deadheat) continue;
            ASSERT_TRUE(at.count(1) && at.count(2) && at.count(3));
            // at holds table indexes, so adding 1 gives horse numbers only while the table lists
            // the runners in number order without gaps.
            int h1 = at[1] + 1, h2 = at[2] + 1, h3 = at[3] + 1;

            KTheoryOption options[6] = {};
            for (auto& o : options) o.method = 0, o.boxfirst = 1, o.boxsize = 2;
            // A trio needs three horses, so the box of two set for the others would make no bet.
            // Entry 2 serves both win and place.
            options[4].boxsize = 3;
            options[2].winflags[0] = options[2].winflags[1] = options[2].winflags[2] = 1;
            options[5].firstflags[0] = options[5].secondflags[1] = options[5].thirdflags[2] = 1;

            // The payout slots of the race row, read here by hand.
            auto slot = [](const char* s, int cn, int pn) { return std::make_pair(num(s, cn), num(s + cn, pn)); };
            // Each slot is a code followed directly by its payout: 04080001240 read as 4 and 7
            // digits gives 408 and 1240.
            auto [umaren, umaren_pay] = slot(race->UHAI[0], 4, 7);
            auto [wakuren, wakuren_pay] = slot(race->WHAI[0], 2, 6);
            auto [tan, tan_pay] = slot(race->THAI[0], 2, 6);
            auto [trio, trio_pay] = slot(race->TRENHAI[0], 6, 7);
            auto [tri, tri_pay] = slot(race->TTR[0], 6, 9);

            t->setkaime(0, options);
            ASSERT_EQ(t->kaime.count, 1);
            ASSERT_TRUE(t->settekichu(0));
            ASSERT_EQ(t->hitcount, 1);
            // Kind 0 can hold a bracket bet instead of a pair. The smallest pair code is 102 and
            // bracket codes have two digits, so 100 separates them.
            if (t->kaime.code[0] < 100) {
                EXPECT_EQ(t->kaime.code[0], wakuren);
                EXPECT_EQ(t->hitmax, wakuren_pay);
            } else {
                EXPECT_EQ(umaren, std::min(h1, h2) * 100 + std::max(h1, h2));
                EXPECT_EQ(t->hitmax, umaren_pay);
            }
            EXPECT_EQ(t->hitmaxrank, 102);

            t->setkaime(3, options);
            ASSERT_TRUE(t->settekichu(3));
            EXPECT_EQ(t->hitcount, 1);
            EXPECT_EQ(tan, h1);
            EXPECT_EQ(t->hitmax, tan_pay);
            EXPECT_EQ(t->hitmaxrank, 1000001);

            t->setkaime(4, options);
            ASSERT_TRUE(t->settekichu(4));
            int paid = 0, sum = 0;
            // The number of paid places is taken from the row, since it can be lower than the
            // three bets made. Comparing sums leaves the order of hits open.
            for (auto& f : race->HHAI)
                if (num(f, 2)) ++paid, sum += num(f + 2, 6);
            EXPECT_EQ(t->hitcount, paid);
            int got = 0;
            for (int k = 0; k < t->hitcount; ++k) got += t->hitpay[k];
            EXPECT_EQ(got, sum);

            t->setkaime(6, options);
            ASSERT_TRUE(t->settekichu(6));
            EXPECT_EQ(t->hitcount, 1);
            EXPECT_EQ(t->hitmax, trio_pay);
            EXPECT_GT(trio, 0);

            t->setkaime(8, options);
            ASSERT_TRUE(t->settekichu(8));
            EXPECT_EQ(t->hitcount, 1);
            EXPECT_EQ(tri, h1 * 10000 + h2 * 100 + h3);
            EXPECT_EQ(t->hitmax, tri_pay);
            EXPECT_EQ(t->hitmaxrank, 10203);

            // Wide on the second and third: of the three pairs of a 3-box only
            // the one without the winner.
            options[0].boxsize = 3;
            if (t->tosu > 8) {
                t->setkaime(2, options);
                ASSERT_TRUE(t->settekichu(2));
                // All three pairs are paid under wide; kind 7 leaves the one of ranks 2 and 3,
                // hence rank code 203.
                EXPECT_EQ(t->hitcount, 3);
                t->setkaime(7, options);
                ASSERT_TRUE(t->settekichu(7));
                EXPECT_EQ(t->hitcount, 1);
                EXPECT_EQ(t->hitrank[0], 203);
            }

            // The payouts survive the builder's record.
            TempFile file;
            ASSERT_EQ(t->haito.write(file.f), KHaitoInfo::recsize);
            std::rewind(file.f);
            KHaitoInfo back;
            ASSERT_EQ(back.read(file.f), KHaitoInfo::recsize);
            // wide23 is not part of the record, so equality shows that reading derives the same
            // pairs again.
            EXPECT_EQ(std::memcmp(back.wide23, t->haito.wide23, sizeof back.wide23), 0);
            EXPECT_EQ(back.sanrentan_pay[0], tri_pay);
            ++races;
        }
        // race points into rows, so the rows may be released only after the last race of the day.
        release_data(rows);
    }
    // Races with a dead heat are skipped and not counted, so this keeps the test from passing with
    // hardly any race checked.
    EXPECT_GT(races, 20);
}
