// The expansion of a grid selection into single bets, and their odds.
#include "tfbets/expand.h"

#include <bit>
#include <bitset>
#include <climits>

#include "tfbase/bracket.h"
#include "tfbets/kinds.h"
#include "tfcore/KOdds.h"
#include "tfwager.h"

namespace tfbets {
namespace {

// Every bet once and in code order: a mark per (first, second, third),
// read back in that order. Duplicates cost nothing and nothing overflows.
class BetMarks {
public:
    // The three numbers are digits in base 19, so each must lie in 0 to 18. The bet 3, 5, 0 sets
    // bit (3 * 19 + 5) * 19 + 0 = 1178.
    void mark(int a, int b, int c) { bits_.set(static_cast<std::size_t>((a * 19 + b) * 19 + c)); }
    std::vector<Combo> combos() const {
        std::vector<Combo> out;
        out.reserve(bits_.count());
        // Walking the set bits upwards yields the bets sorted by first, second and third number.
        // Bit 1178 divides back into 3, 5 and 0.
        for (std::size_t i = bits_._Find_first(); i < bits_.size(); i = bits_._Find_next(i))
            out.push_back(Combo{static_cast<std::int8_t>(i / 361), static_cast<std::int8_t>(i / 19 % 19),
                                static_cast<std::int8_t>(i % 19)});
        return out;
    }

private:
    std::bitset<19 * 19 * 19> bits_;
};

// Calls fn with each horse of the set, ascending.
template <class Fn>
void each(HorseSet set, Fn fn) {
    while (set) {
        int h = std::countr_zero(set);
        fn(h);
        // Subtracting one flips the lowest set bit and those below it, so the AND removes just the
        // horse that was handled.
        set &= set - 1;
    }
}

// Removing a horse that is not in the set changes nothing, so callers need not test for it.
HorseSet without(HorseSet set, int h) { return set & ~(HorseSet{1} << h); }

// Marks a pair for each horse of a with each other horse of b. A nonzero frames_of is the field
// size and turns the horses into frames first.
void pairs(BetMarks& marks, HorseSet a, HorseSet b, bool ordered, bool both_ways, int frames_of = 0) {
    each(a, [&](int x) {
        // Taking x out lets both sets overlap or be the same without pairing a horse with itself.
        each(without(b, x), [&](int y) {
            int p = x, q = y;
            // Horses turn into frames after the self-pair is excluded, so two different horses of
            // frame 3 give 3-3 but a lone horse does not.
            if (frames_of) p = frame_of(frames_of, x), q = frame_of(frames_of, y);
            if (p == 0 || q == 0) return;
            // Sorting puts 5-2 and 2-5 on the same mark.
            if (!ordered && p > q) std::swap(p, q);
            marks.mark(p, q, 0);
            if (both_ways) marks.mark(q, p, 0);
        });
    });
}

void triples(BetMarks& marks, HorseSet f, HorseSet g, HorseSet h, bool ordered) {
    each(f, [&](int x) {
        each(without(g, x), [&](int y) {
            // The third horse skips both earlier ones, so overlapping rows still give three
            // different horses.
            each(without(without(h, x), y), [&](int z) {
                if (ordered) {
                    marks.mark(x, y, z);
                } else {
                    // The six orders of the same three horses end on one mark after this sort.
                    int s[3] = {x, y, z};
                    if (s[0] > s[1]) std::swap(s[0], s[1]);
                    if (s[1] > s[2]) std::swap(s[1], s[2]);
                    if (s[0] > s[1]) std::swap(s[0], s[1]);
                    marks.mark(s[0], s[1], s[2]);
                }
            });
        });
    });
}

}  // namespace

HorseSet all_horses(int runners) {
    if (runners <= 0) return 0;
    if (runners > 18) runners = 18;
    // Bit h stands for horse h and bit 0 stays clear. Five runners give 64 - 1 = 63, less bit 0,
    // which is 62: bits 1 to 5.
    return ((HorseSet{1} << (runners + 1)) - 1) & ~HorseSet{1};
}

// Looks at all 18 numbers whatever the field size; expand_bets cuts the result to the runners.
HorseSet valid_horses(const WagerBetRace& race) {
    HorseSet set = 0;
    for (int h = 1; h <= 18; ++h)
        if (horse_valid(race, h)) set |= HorseSet{1} << h;
    return set;
}

int horse_count(HorseSet set) { return std::popcount(set); }

// A result with ask set means that the rows do not hold enough horses, and its bets are left
// empty. A kind without the given method returns before ask is set.
Expansion expand_bets(int kind, int m, const std::array<HorseSet, 3>& rows, bool multi, HorseSet universe,
                      int runners) {
    Expansion out;
    const VoteMethod* vm = vote_method(kind, m);
    if (!vm) return out;
    // The caller's wish counts only where the method table permits it.
    multi = multi && vm->multi;
    const HorseSet v = universe & all_horses(runners);
    // Rows are cut to the horses that can run before they are counted, so a row holding nothing
    // but absent horses is treated as empty.
    const HorseSet s1 = rows[0] & v, s2 = rows[1] & v, s3 = rows[2] & v;
    auto n = [](HorseSet s) { return std::popcount(s); };
    BetMarks marks;
    switch (kind) {
    case 0:
    case 1:
        if (!s1) return out.ask = true, out;
        each(s1, [&](int h) { marks.mark(h, 0, 0); });
        break;
    case 2:
    case 3:
    case 4: {
        HorseSet a = s1, b = 0;
        if (m == method::normal || m == method::box) {
            if (n(s1) < 2) return out.ask = true, out;
            b = s1;
        } else {
            // The limited method pairs the axis row with the second row, any other method left
            // here with the whole field.
            b = m == method::limited ? s2 : v;
        }
        if (!a || !b) return out.ask = true, out;
        // The rows hold horses for kind 2 as well; passing the runners makes pairs turn them into
        // frames.
        pairs(marks, a, b, false, false, kind == 2 ? runners : 0);
        break;
    }
    case 5: {
        HorseSet a = s1, b = s2;
        if (m == method::box) {
            if (n(s1) < 2) return out.ask = true, out;
            b = s1;
        } else if (m == method::exacta_first_all) {
            b = v;
        } else if (m == method::exacta_second_all) {
            // Swaps the roles: the whole field comes first and the chosen row second.
            a = v, b = s1;
        }
        if (!a || !b) return out.ask = true, out;
        // With multi, each pair is marked in both directions, and a pair that both rows already
        // produce is still one bet.
        pairs(marks, a, b, true, multi);
        break;
    }
    case 6: {
        HorseSet a = s1, b = s2, c = s3;
        if (m == method::normal || m == method::box) {
            // A box uses its row for both sets and so falls to the last branch below: four horses
            // give four bets.
            if (n(s1) < 3) return out.ask = true, out;
            b = s1;
        } else if (m == method::all) {
            b = v;
        }
        if (!a || !b) return out.ask = true, out;
        if (m == method::formation) {
            // Formation is the one method of this kind that reads the third row, so an empty one
            // is asked for just here.
            if (!c) return out.ask = true, out;
            triples(marks, a, b, c, false);
        } else if (n(a) == 1) {
            // One axis: the axis and two of the partners.
            if (n(b) < 2) return out.ask = true, out;
            // Partners fill both other positions. Axis 1 with partners 2, 3 and 4 is visited six
            // times but leaves three bets: 1-2-3, 1-2-4 and 1-3-4.
            triples(marks, a, b, b, false);
        } else {
            // Two axes or more: two different axes and a third horse.
            triples(marks, b, a, a, false);
        }
        break;
    }
    case 7: {
        std::array<HorseSet, 3> r{s1, s2, s3};
        switch (m) {
        case method::box:
            if (n(s1) < 3) return out.ask = true, out;
            r = {s1, s1, s1};
            break;
        case method::first_all: r = {s1, v, v}; break;
        case method::second_all: r = {v, s1, v}; break;
        case method::third_all: r = {v, v, s1}; break;
        case method::limited1:
        case method::limited2:
        case method::limited3: {
            const HorseSet p = s3;  // the 相手 row
            // With multi the row order makes no difference, since all six orders are marked below.
            if (multi || m == method::limited1) r = {s1, s2, p};
            else if (m == method::limited2) r = {s1, p, s2};
            else r = {p, s1, s2};
            // The partner row fills the first empty row, so one axis is enough: horse 5 first with
            // partners 1, 2 and 3 gives 5 followed by six ordered pairs. A second empty row stays
            // empty and leads to ask.
            for (HorseSet& row : r)
                if (!row) {
                    row = p;
                    break;
                }
            break;
        }
        default: break;  // 通常, ﾌｫｰﾒｰｼｮﾝ: rows 1-3
        }
        if (!r[0] || !r[1] || !r[2]) return out.ask = true, out;
        if (multi) {
            static constexpr int kOrders[6][3] = {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {2, 1, 0}};
            // Orders that reach the same bet share a mark. Axis 5 with partners 1, 2 and 3 gives
            // three trios in six orders, 18 bets.
            for (const auto& o : kOrders) triples(marks, r[o[0]], r[o[1]], r[o[2]], true);
        } else {
            triples(marks, r[0], r[1], r[2], true);
        }
        break;
    }
    default: return out;
    }
    out.bets = marks.combos();
    return out;
}

// Keeps the order and number of the bets. Without an odds object the candidates come back with
// INT_MAX as their odds.
std::vector<Candidate> with_odds(int kind, const std::vector<Combo>& bets, KOdds* odds) {
    std::vector<Candidate> out;
    out.reserve(bets.size());
    for (const Combo& c : bets) {
        Candidate k{c, INT_MAX, 0};
        if (odds) {
            int a = c.first, b = c.second, d = c.third;
            switch (kind) {
            case 0: odds->tansho(a, k.odds); break;
            // This kind and kind 4 have a range of odds and fill upper too; for the others it
            // stays 0.
            case 1: odds->fukusho(a, k.odds, k.upper); break;
            case 2: odds->wakuren(a, b, k.odds); break;
            case 3: odds->umaren(a, b, k.odds); break;
            case 4: odds->wide(a, b, k.odds, k.upper); break;
            case 5: odds->umatan(a, b, k.odds); break;
            case 6: odds->sanren(a, b, d, k.odds); break;
            case 7: odds->sanrentan(a, b, d, k.odds); break;
            default: break;
            }
        }
        out.push_back(k);
    }
    return out;
}

}  // namespace tfbets
