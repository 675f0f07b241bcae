// Bets from a scored race: boxes and axis flows over chosen ranks, the
// exceptions that narrow them when the leaders stand apart, the trifecta's
// formation and axis multi, and win and place picks by position.
#include <algorithm>
#include <cstdint>

#include "tfcore/KTheoryResult.h"

namespace {

// Option slot of each bet kind.
constexpr int kSlotOfKind[] = {0, 1, 0, 2, 2, 3, 4, 0, 5};

}  // namespace

// Number of unordered trios among m runners: m = 5 gives 5 * 4 * 3 / 6 = 10. The guard also keeps
// a negative m from giving a negative count.
int KTheoryResult::get3rfboxcnt(int m) { return m < 3 ? 0 : m * (m - 1) * (m - 2) / 6; }

// Appends one bet, encoded as the slot requires. Horse numbers are 1-based and the r values are
// their final ranks; h0 and r0 matter only to the three-horse slots 4 and 5. A full list drops the
// bet and sets truncated.
void KTheoryResult::addkaime(int h1, int h2, int slot, int r1, int r2, int, int h0, int r0) {
    if (kaime.count >= KKaimeList::max) {
        truncated = 1;
        return;
    }
    int code = h1, rankcode = h1;
    switch (slot) {
    case 0:
        // Order does not matter here, so the smaller number leads: horses 7 and 3 give 307. The
        // ranks are sorted on their own, so with ranks 1 and 4 rankcode is 104 and its halves need
        // not line up with the horses.
        code = std::min(h1, h2) * 100 + std::max(h1, h2);
        rankcode = std::min(r1, r2) * 100 + std::max(r1, r2);
        break;
    case 1: {
        // The bet is on the horses' wakuban values, so 5 and 2 give 25. Different horse pairs can
        // share a code; only the first is kept, together with its ranks.
        int a = wakuban[h1 - 1], b = wakuban[h2 - 1];
        code = std::min(a, b) * 10 + std::max(a, b);
        for (int i = 0; i < kaime.count; ++i)
            if (kaime.code[i] == code) return;
        rankcode = std::min(r1, r2) * 100 + std::max(r1, r2);
        break;
    }
    case 2:
        // A single-horse bet ignores h2, which callers pass as -1. Horse 5 becomes 1000005.
        code = 1000000 + h1;
        rankcode = 1000000 + r1;
        break;
    case 3:
        // Finishing order matters, so nothing is sorted: 7 then 3 is 703, while 3 then 7 is 307.
        code = h1 * 100 + h2;
        rankcode = r1 * 100 + r2;
        break;
    case 4: {
        // The ranks go along with the horse numbers they belong to.
        int h[3] = {h0, h1, h2}, r[3] = {r0, r1, r2};
        // Sorting by horse number gives a trio one code whichever way it was built: 9, 2, 5
        // becomes 20509.
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j)
                if (h[j] < h[i]) {
                    std::swap(h[i], h[j]);
                    std::swap(r[i], r[j]);
                }
        code = h[0] * 10000 + h[1] * 100 + h[2];
        rankcode = r[0] * 10000 + r[1] * 100 + r[2];
        break;
    }
    case 5:
        // The order is first, second, third with h0 in front, so 9, 2, 5 stays 90205.
        code = h0 * 10000 + h1 * 100 + h2;
        rankcode = r0 * 10000 + r1 * 100 + r2;
        break;
    default:
        break;
    }
    kaime.code[kaime.count] = code;
    kaime.rankcode[kaime.count] = rankcode;
    ++kaime.count;
}

namespace {

// The rank of runner x in a ranking: 0 the final rank, else the reverse rank.
struct Ranking {
    const KTheoryResult& t;
    int* a;
    int* b;
    int* list(int ranking) const { return ranking == 0 ? a : b; }
    int of(int ranking, int x) const { return ranking == 0 ? t.rank[x] : t.revrank[x]; }
    bool out(int x) const { return t.torikeshi[x] != 0; }
    // The last runner of the ranking's list, not withdrawn, ranked at most
    // rank; -1 when there is none.
    int axis(int ranking, int rank) const {
        // The walk does not stop at the first match, so the runner closest to the wanted rank
        // wins. With rank 3 withdrawn, asking for 3 falls back to rank 2.
        int found = -1;
        int* l = list(ranking);
        for (int i = 0; i < t.tosu; ++i)
            if (!out(l[i]) && of(ranking, l[i]) <= rank) found = l[i];
        return found;
    }
    // The partners of a flow in list order: ranked first to first + count -
    // 1, neither axis nor withdrawn.
    int partners(int ranking, int first, int count, int axis1, int axis2, int* out_) const {
        int n = 0;
        int* l = list(ranking);
        for (int i = 0; i < t.tosu; ++i) {
            int x = l[i], r = of(ranking, x);
            // Withdrawn runners and axes are skipped before the upper limit is tested, so their
            // ranks cannot end the walk. A skipped axis is not replaced: first 1, count 3 with the
            // axis at rank 1 yields ranks 2 and 3 only.
            if (r < first || x == axis1 || x == axis2 || out(x)) continue;
            // Stopping here relies on the list being sorted by the same ranking. Ties can still
            // exceed count: ranks 2, 3, 3 with first 2 and count 2 give three partners.
            if (r > first + count - 1) break;
            out_[n++] = x;
        }
        return n;
    }
    // The axis (-1 when there is none) and its partners; answers their count.
    int flow(int axisranking, int axisrank, int partnerranking, int first, int count, int& axis_, int* out_) const {
        axis_ = axis(axisranking, axisrank);
        // Without an axis out_ stays unwritten, so callers must go by the returned count.
        return axis_ < 0 ? 0 : partners(partnerranking, first, count, axis_, -1, out_);
    }
    // The runners of a box in list order, up to the first beyond the range.
    int box(int ranking, int first, int size, int* out_) const {
        int n = 0;
        int* l = list(ranking);
        for (int i = 0; i < t.tosu; ++i) {
            int x = l[i], r = of(ranking, x);
            if (out(x) || r < first) continue;
            // Tied ranks inside the range are all taken, so a box may hold more than size runners.
            if (r > first + size - 1) break;
            out_[n++] = x;
        }
        return n;
    }
};

}  // namespace

void KTheoryResult::setkaime_nagashi(int* a, int* b, int axisranking, int axisrank, int partnerranking, int first,
                                     int count, int slot) {
    // Each builder empties the list first, so calling it again with a smaller count replaces the
    // earlier bets.
    kaime.count = 0;
    int axis, p[maxhorse];
    int n = Ranking{*this, a, b}.flow(axisranking, axisrank, partnerranking, first, count, axis, p);
    // The lists hold 0-based runner indexes, hence the + 1. The ranks stored are final ranks even
    // when the runners were picked by reverse rank.
    for (int i = 0; i < n; ++i) addkaime(axis + 1, p[i] + 1, slot, rank[axis], rank[p[i]], 0, 0, 0);
}

void KTheoryResult::setkaime_nagashi_ut(int* a, int* b, int axisranking, int axisrank, int partnerranking,
                                        int first, int count, int reverse, int place) {
    kaime.count = 0;
    int axis, p[maxhorse];
    int n = Ranking{*this, a, b}.flow(axisranking, axisrank, partnerranking, first, count, axis, p);
    for (int i = 0; i < n; ++i) {
        int x = axis, y = p[i];
        // A place of 1 puts the axis first in the ordered pair; other values put it second. With
        // reverse set, both orders are added for each partner.
        if (place != 1) std::swap(x, y);
        addkaime(x + 1, y + 1, 3, rank[x], rank[y], 0, 0, 0);
        if (reverse) addkaime(y + 1, x + 1, 3, rank[y], rank[x], 0, 0, 0);
    }
}

void KTheoryResult::setkaime_nagashi_sr(int* a, int* b, int ranking1, int rank1, int ranking2, int rank2,
                                        int partnerranking, int first, int count) {
    kaime.count = 0;
    Ranking k{*this, a, b};
    int x = k.axis(ranking1, rank1), y = k.axis(ranking2, rank2);
    // A trio needs two different axes.
    if (x < 0 || y < 0 || x == y) return;
    int p[maxhorse];
    int n = k.partners(partnerranking, first, count, x, y, p);
    // The first axis travels as h0, and slot 4 sorts the three numbers, so it makes no difference
    // which axis goes where.
    for (int i = 0; i < n; ++i) addkaime(y + 1, p[i] + 1, 4, rank[y], rank[p[i]], 0, x + 1, rank[x]);
}

void KTheoryResult::setkaime_nagashi_sr2(int* a, int* b, int axisranking, int axisrank, int partnerranking,
                                         int first, int count) {
    kaime.count = 0;
    int x, p[maxhorse];
    int n = Ranking{*this, a, b}.flow(axisranking, axisrank, partnerranking, first, count, x, p);
    // One axis is joined with each pair of partners, so 4 partners make 4 * 3 / 2 = 6 trios.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) addkaime(p[i] + 1, p[j] + 1, 4, rank[p[i]], rank[p[j]], 0, x + 1, rank[x]);
}

void KTheoryResult::setkaime_box(int* a, int* b, int ranking, int first, int size, int slot) {
    kaime.count = 0;
    int p[maxhorse];
    int n = Ranking{*this, a, b}.box(ranking, first, size, p);
    // Each unordered pair is offered once, 10 for 5 runners. In slot 1 addkaime may keep fewer,
    // because pairs with equal codes collapse.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) addkaime(p[i] + 1, p[j] + 1, slot, rank[p[i]], rank[p[j]], 0, 0, 0);
}

void KTheoryResult::setkaime_box_ut(int* a, int* b, int ranking, int first, int size) {
    kaime.count = 0;
    int p[maxhorse];
    int n = Ranking{*this, a, b}.box(ranking, first, size, p);
    // Both orders of each pair are wanted, so 5 runners make 5 * 4 = 20 bets.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j) addkaime(p[i] + 1, p[j] + 1, 3, rank[p[i]], rank[p[j]], 0, 0, 0);
}

void KTheoryResult::setkaime_box_sr(int* a, int* b, int ranking, int first, int size) {
    kaime.count = 0;
    int p[maxhorse];
    int n = Ranking{*this, a, b}.box(ranking, first, size, p);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int l = j + 1; l < n; ++l)
                addkaime(p[j] + 1, p[l] + 1, 4, rank[p[j]], rank[p[l]], 0, p[i] + 1, rank[p[i]]);
}

void KTheoryResult::setkaime_tansho(int* a, int* b, int ranking, int lastrank) {
    kaime.count = 0;
    Ranking k{*this, a, b};
    int* l = k.list(ranking);
    for (int i = 0; i < tosu; ++i) {
        int x = l[i];
        if (k.out(x)) continue;
        // The list runs in rank order, so the first rank beyond lastrank ends the picks; ties at
        // lastrank are all included.
        if (k.of(ranking, x) > lastrank) break;
        addkaime(x + 1, -1, 2, rank[x], -1, 0, 0, 0);
    }
}

void KTheoryResult::setkaime_win(int* a, unsigned char* flags) {
    kaime.count = 0;
    // The picks cover the first 18 positions.
    int m = std::min(tosu, 18);
    // Flags are indexed by position in the ranked list, not by horse number: flags[0] refers to
    // the runner at a[0].
    for (int i = 0; i < m; ++i)
        if (flags[i] && !torikeshi[a[i]]) addkaime(a[i] + 1, -1, 2, rank[a[i]], -1, 0, 0, 0);
}

void KTheoryResult::setkaime_trf_form(int* a, unsigned char* f1, unsigned char* f2, unsigned char* f3) {
    kaime.count = 0;
    int m = std::min(tosu, 18);
    for (int p1 = 0; p1 < m; ++p1) {
        if (!f1[p1] || torikeshi[a[p1]]) continue;
        for (int p2 = 0; p2 < m; ++p2) {
            if (!f2[p2] || p2 == p1 || torikeshi[a[p2]]) continue;
            for (int p3 = 0; p3 < m; ++p3) {
                // The positions must differ because one runner may be flagged for several places.
                // With first {0}, second {0, 1} and third {0, 1, 2}, only positions 0, 1, 2 in
                // that order remain.
                if (!f3[p3] || p3 == p1 || p3 == p2 || torikeshi[a[p3]]) continue;
                int x = a[p1], y = a[p2], z = a[p3];
                addkaime(y + 1, z + 1, 5, rank[y], rank[z], 0, x + 1, rank[x]);
            }
        }
    }
}

void KTheoryResult::setkaime_trf_multi(int* a, unsigned char* f1, unsigned char* f2, unsigned char* f3) {
    kaime.count = 0;
    int m = std::min(tosu, 18);
    // Fixed arrays, no allocation per race. A runner stands for the first
    // position below 18 that holds it, which numbers the combinations made.
    struct Group {
        int n = 0;
        int x[18];
        bool empty() const { return n == 0; }
    } g[3];
    int first[maxhorse];
    std::fill(first, first + maxhorse, -1);
    // Going downwards lets the lowest position overwrite later ones.
    for (int p = m - 1; p >= 0; --p) first[a[p]] = p;
    unsigned char* flags[3] = {f1, f2, f3};
    for (int c = 0; c < 3; ++c)
        for (int p = 0; p < m; ++p)
            if (flags[c][p] && !torikeshi[a[p]]) g[c].x[g[c].n++] = a[p];
    // The third group must have a runner, and so must at least one of the other two.
    if ((g[0].empty() && g[1].empty()) || g[2].empty()) return;
    if (g[0].empty()) {
        g[0] = g[1];
        bool two = false;
        // With only the second group given, two or more different runners there fill two of the
        // three places among themselves. A lone runner acts as a single axis instead, and the
        // third group supplies both other places.
        for (int i = 1; i < g[1].n && !two; ++i) two = g[1].x[i] != g[1].x[0];
        if (!two) g[1] = g[2];
    } else if (g[1].empty()) {
        g[1] = g[2];
    }
    // Each row says which group supplies first, second and third place, covering all six orders of
    // the three groups.
    static const int places[6][3] = {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {2, 1, 0}};
    std::uint64_t made[18 * 18 * 18 / 64 + 1] = {};
    for (const auto& pl : places)
        for (int xi = 0; xi < g[pl[0]].n; ++xi)
            for (int yi = 0; yi < g[pl[1]].n; ++yi)
                for (int zi = 0; zi < g[pl[2]].n; ++zi) {
                    int x = g[pl[0]].x[xi], y = g[pl[1]].x[yi], z = g[pl[2]].x[zi];
                    if (x == y || y == z || x == z) continue;
                    // Positions act as base-18 digits, giving each ordered trio its own bit: 2, 0,
                    // 5 gives (2 * 18 + 0) * 18 + 5 = 653, which is bit 13 of word 10.
                    int bit = (first[x] * 18 + first[y]) * 18 + first[z];
                    std::uint64_t& word = made[bit / 64];
                    std::uint64_t mask = std::uint64_t{1} << (bit % 64);
                    // Overlapping groups reach the same ordered trio more than once. One axis with
                    // partners P and Q in both other groups is met 12 times but makes 6 bets.
                    if (word & mask) continue;
                    word |= mask;
                    addkaime(y + 1, z + 1, 5, rank[y], rank[z], 0, x + 1, rank[x]);
                }
}

void KTheoryResult::sortlists(int* a, int* b) {
    int top = 0;
    for (int j = 0; j < tosu; ++j) top = std::max(top, rank[j]);
    // Reverse rank mirrors the final rank: with a top of 10, rank 1 becomes 10 and rank 10 becomes
    // 1. The top is taken over all runners, withdrawn ones included.
    for (int j = 0; j < tosu; ++j) revrank[j] = torikeshi[j] ? top : top - rank[j] + 1;
    int* lists[2] = {a, b};
    for (int l = 0; l < 2; ++l) {
        int* list = lists[l];
        const int* key = l == 0 ? rank : revrank;
        int k[maxhorse];
        // The key 999 puts withdrawn runners behind the ranked ones in both lists.
        for (int j = 0; j < tosu; ++j) k[j] = torikeshi[j] ? 999 : key[j];
        // Keys 1 to tosu, each once, and at most one withdrawn runner: the
        // order has no ties, and any sort gives it. That is the usual race.
        int at[maxhorse + 1];
        std::fill(at, at + tosu + 1, -1);
        int out = -1;
        bool distinct = true;
        for (int j = 0; j < tosu && distinct; ++j) {
            // The comma expression checks for an earlier withdrawn runner before recording this
            // one, so a second one ends the fast path.
            if (k[j] == 999) distinct = out < 0, out = j;
            else if (k[j] < 1 || k[j] > tosu || at[k[j]] >= 0) distinct = false;
            else at[k[j]] = j;
        }
        if (distinct) {
            int n = 0;
            // Here at[v] is the runner holding key v. A withdrawn runner leaves a gap in the keys,
            // which is skipped.
            for (int v = 1; v <= tosu; ++v)
                if (at[v] >= 0) list[n++] = at[v];
            if (out >= 0) list[n++] = out;
            continue;
        }
        for (int j = 0; j < tosu; ++j) list[j] = j;
        // Exchange sort: ties keep the order this gives.
        for (int i = 0; i < tosu; ++i) {
            int ki = k[list[i]];
            for (int j = i + 1; j < tosu; ++j)
                if (k[list[j]] < ki) {
                    // This sort is not stable, so another algorithm could change the bets when
                    // ranks tie. Keys 2, 2, 1 for runners 0, 1, 2 come out as 2, 1, 0, with the
                    // tied pair reversed.
                    std::swap(list[i], list[j]);
                    ki = k[list[i]];
                }
        }
    }
}

// Builds the bets of one kind into kaime: settles the option slot, ranks the runners, then lets
// the slot's exceptions take precedence over its configured method.
void KTheoryResult::setkaime(int kind, KTheoryOption* const options) {
    kaime.count = 0;
    adjusted = 0;
    truncated = 0;
    // The runner limit protects the fixed arrays of maxhorse entries used below. Since the results
    // are cleared beforehand, a rejected call leaves an empty list.
    if (kind < 0 || kind > 8 || !options || tosu <= 0 || tosu > maxhorse) return;
    int slot = kSlotOfKind[kind];
    if (year < 2005) {
        // With 8 runners or fewer, slot 0 turns into slot 1 before 2005, and slot 1 into slot 0
        // from 2005 on. The options are looked up afterwards, so they are those of the slot
        // actually used.
        if (slot == 0 && tosu <= 8) slot = 1;
    } else {
        if (slot == 1 && tosu <= 8) slot = 0;
        if (slot == 0 && ((kind == 0 && tosu < 3) || (kind == 2 && tosu < 4))) return;
    }
    const KTheoryOption& o = options[slot];
    int a[maxhorse], b[maxhorse];
    sortlists(a, b);
    if (kind == 3 || kind == 4) {
        setkaime_win(a, const_cast<unsigned char*>(options[2].winflags));
        return;
    }
    double s[4] = {};
    // With fewer than four runners the missing scores stay 0, so a gap to a missing runner is
    // measured against 0.
    for (int i = 0; i < 4 && i < tosu; ++i) s[i] = score[a[i]];
    int f[4];
    // Slots 3 and 4 compare scores cut to whole points, while slots 0 and 1 use them as they are:
    // 80.2 and 77.9 differ by 2.3 there but by 3 here.
    for (int i = 0; i < 4; ++i) f[i] = static_cast<int>(s[i]);

    // Builds again with a count one smaller while the list holds more than
    // target bets; a target below 0 stops at none.
    auto shrink = [&](int target, int arg, auto gen) {
        if (target < 0) target = 0;
        while (kaime.count > target && arg > 0) {
            adjusted = 1;
            gen(--arg);
        }
    };

    switch (slot) {
    case 0:
    case 1:
        if (o.flowexception && s[0] - s[1] >= o.flowgapa) {
            // A count of flowlast starting at rank 2 reaches one rank too far, and the lower
            // target brings it back. For flowlast 5 the first build covers ranks 2 to 6; five bets
            // exceed 4, so it is rebuilt with ranks 2 to 5 and adjusted is set.
            auto gen = [&](int c) { setkaime_nagashi(a, b, 0, 1, 0, 2, c, slot); };
            gen(o.flowlast);
            shrink(o.flowlast - 1, o.flowlast, gen);
        } else if (o.singleexception && s[1] - s[2] >= o.singlegapa) {
            setkaime_nagashi(a, b, 0, 1, 0, 2, 1, slot);
        } else if (o.method == 0) {
            auto gen = [&](int c) { setkaime_box(a, b, o.boxranking, o.boxfirst, c, slot); };
            gen(o.boxsize);
            shrink(o.boxsize * (o.boxsize - 1) / 2, o.boxsize, gen);
        } else if (o.method == 1) {
            auto gen = [&](int c) {
                setkaime_nagashi(a, b, o.axisranking, o.axisrank, o.partnerranking, o.partnerfirst, c, slot);
            };
            gen(o.partnercount);
            shrink(o.partnercount, o.partnercount, gen);
        }
        break;
    case 3:
        // The single exception is tried before the flow here, the reverse of slots 0 and 1, so it
        // wins when both hold.
        if (o.singleexception && f[0] - f[1] >= o.singlegapa && f[1] - f[2] >= o.singlegapb) {
            setkaime_nagashi_ut(a, b, 0, 1, 0, 2, 1, o.reverse, 1);
        } else if (o.flowexception && f[0] - f[1] >= o.flowgapa) {
            auto gen = [&](int c) { setkaime_nagashi_ut(a, b, 0, 1, 0, 2, c, 0, 1); };
            gen(o.flowlast);
            shrink(o.flowlast - 1, o.flowlast, gen);
        } else if (o.method == 0) {
            auto gen = [&](int c) { setkaime_box_ut(a, b, o.boxranking, o.boxfirst, c); };
            gen(o.boxsize);
            shrink(o.boxsize * (o.boxsize - 1), o.boxsize, gen);
        } else if (o.method == 1 || o.method == 2) {
            auto gen = [&](int c) {
                // The method doubles as the axis's place: 1 for first, 2 for second.
                setkaime_nagashi_ut(a, b, o.axisranking, o.axisrank, o.partnerranking, o.partnerfirst, c, 0,
                                    o.method);
            };
            gen(o.partnercount);
            shrink(o.partnercount, o.partnercount, gen);
        }
        break;
    case 4:
        // The top three lie close together and the fourth is well behind, so ranks 1, 2 and 3 form
        // the bet.
        if (o.singleexception && f[0] - f[1] <= o.singlegapa && f[1] - f[2] <= o.singlegapa &&
            f[2] - f[3] >= o.singlegapb) {
            setkaime_nagashi_sr(a, b, 0, 1, 0, 2, 0, 3, 1);
        } else if (o.flowexception && f[0] - f[1] <= o.flowgapa && f[1] - f[2] >= o.flowgapb) {
            // Partners are counted from rank 1, but the two axes drop out, so flowlast 5 leaves
            // ranks 3, 4 and 5. That is three bets, matching the target of flowlast - 2.
            auto gen = [&](int c) { setkaime_nagashi_sr(a, b, 0, 1, 0, 2, 0, 1, c); };
            gen(o.flowlast);
            shrink(o.flowlast - 2, o.flowlast, gen);
        } else if (o.method == 0) {
            auto gen = [&](int c) { setkaime_box_sr(a, b, o.boxranking, o.boxfirst, c); };
            gen(o.boxsize);
            shrink(get3rfboxcnt(o.boxsize), o.boxsize, gen);
        } else if (o.method == 1 && o.axisrank != o.partnerfirst) {
            // Trio fields: axis ranks at 44 and 48, partners from 52, count 56.
            auto gen = [&](int c) {
                // In this slot partnerfirst is the second axis's rank and partnercount the first
                // partner rank; the number of partners comes from trio_partnercount.
                setkaime_nagashi_sr(a, b, o.axisranking, o.axisrank, o.axisranking, o.partnerfirst,
                                    o.partnerranking, o.partnercount, c);
            };
            gen(o.trio_partnercount);
            shrink(o.trio_partnercount, o.trio_partnercount, gen);
        } else if (o.method == 1) {
            auto gen = [&](int c) {
                // Equal axis ranks mean a single axis, so the partners are paired and m = 4 aims
                // at 6 bets.
                setkaime_nagashi_sr2(a, b, o.axisranking, o.axisrank, o.partnerranking, o.partnercount, c);
            };
            int m = o.trio_partnercount;
            gen(m);
            shrink(m * (m - 1) / 2, m, gen);
        }
        break;
    case 5: {
        auto* f1 = const_cast<unsigned char*>(o.firstflags);
        auto* f2 = const_cast<unsigned char*>(o.secondflags);
        auto* f3 = const_cast<unsigned char*>(o.thirdflags);
        if (o.method == 0) setkaime_trf_form(a, f1, f2, f3);
        else setkaime_trf_multi(a, f1, f2, f3);
        break;
    }
    default:
        break;
    }
}

void KTheoryResult::setkaimeall(KTheoryOption* const options) {
    // One kind for each option slot, in slot order, so the index into kaimeall is also the slot
    // number.
    static const int kinds[6] = {0, 1, 3, 5, 6, 8};
    for (int s = 0; s < 6; ++s) {
        KKaimeList& stored = kaimeall[s];
        stored.count = 0;
        // setkaime would turn this slot into the other one for so small a field, so its stored
        // list stays empty instead of repeating that slot's bets.
        if (s == 0 && year < 2005 && tosu <= 8) continue;
        if (s == 1 && year >= 2005 && tosu <= 8) continue;
        setkaime(kinds[s], options);
        // kaime serves as the working list and is overwritten by the next kind, so each result is
        // copied out at once. After the loop it holds the bets of kind 8.
        stored = kaime;
    }
}
