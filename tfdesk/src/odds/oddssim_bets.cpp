// The odds simulator's pure parts: the kinds with odds, the selection
// record's builders, the betting methods and the bet rows of the grids.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "tfbets/betcode.h"
#include "tfbets/expand.h"
#include "tfdesk/odds/oddssim.h"

namespace tfdesk {

// --- which kinds have odds --------------------------------------------------------------

std::optional<std::array<int, 8>> sim_has_odds(const OddsSource& s) {
    // Bit k of service_kinds stands for kind k, so a value of 0x09 sets has[0] and has[3]. A
    // source with service set is answered from these bits alone; its database fields are not
    // looked at.
    std::array<int, 8> has{};
    if (s.service) {
        bool any = false;
        for (int k = 0; k < 8; ++k) {
            has[static_cast<std::size_t>(k)] = (s.service_kinds >> k) & 1u;
            any = any || has[static_cast<std::size_t>(k)];
        }
        // A service with none of the eight bits set counts as having no odds at all. The caller
        // gets nullopt here, not an array of zeros.
        if (!any) return std::nullopt;
        return has;
    }
    if (!s.database) return std::nullopt;
    has[0] = 1;
    // Kind 0 is present for every database year; kinds 2 and 3 depend on year and field size. With
    // 8 runners, 2004 gives kinds 0 and 2, while 2005 gives kinds 0 and 3. The other kinds stay 0.
    if (s.year < 2005) {
        has[2] = 1;
        has[3] = s.runners > 8 ? 1 : 0;
    } else {
        has[2] = s.runners >= 9 ? 1 : 0;
        has[3] = s.runners >= 3 ? 1 : 0;
    }
    return has;
}

// --- picks -------------------------------------------------------------------------------

namespace {

int count_of(const PickFlags& f) {
    int n = 0;
    for (std::uint8_t v : f) n += v ? 1 : 0;
    return n;
}

// The || makes every output flag exactly 0 or 1, and a horse picked in both columns is held once,
// so count_of on the result counts horses, not ticks.
PickFlags joined(const PickFlags& a, const PickFlags& b) {
    PickFlags out{};
    for (int i = 0; i < sim_horses; ++i)
        out[static_cast<std::size_t>(i)] = a[static_cast<std::size_t>(i)] || b[static_cast<std::size_t>(i)];
    return out;
}

// Calls fn with zero-based indexes in ascending order. box() depends on that order to get its
// members sorted.
template <class Fn>
void each(const PickFlags& f, Fn fn) {
    for (int i = 0; i < sim_horses; ++i)
        if (f[static_cast<std::size_t>(i)]) fn(i);
}

// Three compare-and-swap steps put the values in ascending order: 3,2,1 becomes 2,3,1, then 2,1,3,
// then 1,2,3. It changes its arguments, so callers that still need the finishing order pass
// copies.
void sort3(int& a, int& b, int& c) {
    if (a > b) std::swap(a, b);
    if (b > c) std::swap(b, c);
    if (a > b) std::swap(a, b);
}

// Counts a flag the first time it is set.
bool mark(std::uint8_t& flag, int& count) {
    // The false result lets a caller tie further work to the first hit, as the quinella loops do
    // when they set the wide flag. It also lets the expansions run over overlapping picks without
    // counting a bet twice.
    if (flag) return false;
    flag = 1;
    ++count;
    return true;
}

std::unique_ptr<KaimeSelRec> fresh() {
    auto r = std::make_unique<KaimeSelRec>();
    // Every table has to start at zero: mark() counts a bet when it finds its flag clear, and the
    // builders write just the flags of the bets they make.
    std::memset(r.get(), 0, sizeof(KaimeSelRec));
    return r;
}

}  // namespace

// Flags and count must change together, because the builders test count to see whether a column is
// empty but expand the flags. The column is used as an index unchecked.
void SimPicks::set(int column, const PickFlags& f) {
    flags[static_cast<std::size_t>(column)] = f;
    count[static_cast<std::size_t>(column)] = count_of(f);
}

PickFlags picks_from_data(std::span<const std::string> data, int* count) {
    PickFlags out{};
    int n = 0;
    // The tables hold 18 horses: rows past them are never picked.
    const std::size_t rows = std::min<std::size_t>(data.size(), sim_horses);
    // Just the first character is looked at, so an empty string or any text not starting with '1'
    // means not picked.
    for (std::size_t i = 0; i < rows; ++i)
        if (!data[i].empty() && data[i][0] == '1') out[i] = 1, ++n;
    // The count may be left out by passing null.
    if (count) *count = n;
    return out;
}

// --- the expansions ----------------------------------------------------------------------

void expand_axis(KaimeSelRec& rec, std::span<const PickTriple> triples) {
    // With no triples the record is left as it was, rows included.
    if (triples.empty()) return;
    // The first triple alone feeds the picks and the win, pair and trio tables; further triples
    // add trifectas. Callers must therefore put the triple that stands for the method first.
    const PickTriple& t0 = triples[0];
    // This is the least number of rows, from the picks themselves: the first two columns added
    // together, or the third if that is longer. The bet counts can raise it at the end.
    int rows = std::max(count_of(t0[0]) + count_of(t0[1]), count_of(t0[2]));
    for (int p = 0; p < 3; ++p) std::memcpy(rec.picks[p], t0[static_cast<std::size_t>(p)].data(), sim_horses);
    int wins = 0, pairs = 0, exactas = 0, trios = 0, trifectas = 0;
    each(t0[0], [&](int i) { mark(rec.win[i], wins); });
    each(t0[0], [&](int i) {
        each(t0[1], [&](int k) {
            if (i == k) return;
            // Pairs without order are stored with the smaller index first, so 5-3 and 3-5 share
            // one flag. Wide takes the same pairs as quinella and needs no count of its own.
            const int a = std::min(i, k), b = std::max(i, k);
            if (mark(rec.quinella[a][b], pairs)) rec.wide[a][b] = 1;
        });
    });
    each(t0[0], [&](int i) {
        each(t0[1], [&](int k) {
            if (i == k) return;
            mark(rec.exacta[i][k], exactas);
            // More than one triple means a multi method, where the axis may finish in either
            // place, so the reverse order is a bet too.
            if (triples.size() > 1) mark(rec.exacta[k][i], exactas);
        });
    });
    each(t0[0], [&](int i) {
        each(t0[1], [&](int j) {
            each(t0[2], [&](int k) {
                // Columns may share horses, so combinations that name one horse twice are dropped
                // here.
                if (i == j || j == k || i == k) return;
                int a = i, b = j, c = k;
                // All orders of three horses meet in one trio flag because the indexes are sorted
                // first.
                sort3(a, b, c);
                mark(rec.trio[a][b][c], trios);
            });
        });
    });
    for (const PickTriple& t : triples)
        each(t[0], [&](int i) {
            each(t[1], [&](int j) {
                each(t[2], [&](int k) {
                    if (i == j || j == k || i == k) return;
                    mark(rec.trifecta[i][j][k], trifectas);
                });
            });
        });
    // The tallest block decides the rows. One axis in first place with three opponents gives 3
    // exactas, 3 trios and 6 trifectas, so 6 rows; as a multi it gives 18 trifectas, so 18 rows.
    rec.rows = std::max({rows, wins, pairs, exactas, trios, trifectas});
}

namespace {

struct Shifted {
    PickFlags p1, p2, p3;
    bool ok;
};
// Two axes: with the third column empty the first holds both axes and the
// second the opponents.
Shifted shift(const SimPicks& s) {
    Shifted r{s.flags[0], s.flags[1], s.flags[2], false};
    if (s.count[2] == 0) {
        // The third place must take the opponents before the second is overwritten, or they would
        // be lost. Afterwards p1 and p2 are the same set: axes 1 and 2 with opponent 5 expand to
        // 1-2-5 and 2-1-5, as the equal-horse tests drop 1-1-5 and 2-2-5.
        r.p3 = r.p2;
        r.p2 = r.p1;
    }
    // This checks that no place is empty, not that the places hold different horses.
    r.ok = count_of(r.p1) >= 1 && count_of(r.p2) >= 1 && count_of(r.p3) >= 1;
    return r;
}

SimTab axis_tab(const char* title, std::span<const PickTriple> triples, int axis1, int axis2, int opponent) {
    SimTab t{title, KaimeLayout::axis, fresh()};
    t.rec->axis1 = static_cast<std::uint8_t>(axis1);
    t.rec->axis2 = static_cast<std::uint8_t>(axis2);
    t.rec->opponent = static_cast<std::uint8_t>(opponent);
    expand_axis(*t.rec, triples);
    return t;
}

// One axis is fixed at the given place and the other two places are drawn from the opponents, who
// may be ticked in either remaining column. The position must be 1 to 3, since it indexes the
// titles and places directly.
std::optional<SimTab> place_axis(const SimPicks& s, int position) {
    if (s.count[0] < 1 || s.count[1] + s.count[2] < 1) return std::nullopt;
    const PickFlags& a = s.flags[0];
    const PickFlags o = joined(s.flags[1], s.flags[2]);
    static const char* const titles[3] = {"1着軸流", "2着軸流", "3着軸流"};
    // Win and pair bets come from the first two places of this triple. For position 3 those are
    // both opponents, so the pairs are made among the opponents and the axis enters with the trio
    // and trifecta.
    PickTriple t = position == 1 ? PickTriple{a, o, o} : position == 2 ? PickTriple{o, a, o} : PickTriple{o, o, a};
    static const int pos[3][3] = {{1, 0, 3}, {2, 0, 1}, {3, 0, 1}};
    const int* p = pos[position - 1];
    return axis_tab(titles[position - 1], {&t, 1}, p[0], p[1], p[2]);
}

std::optional<SimTab> two_place_axis(const SimPicks& s, int variant) {
    Shifted h = shift(s);
    if (!h.ok) return std::nullopt;
    static const char* const titles[3] = {"1,2着軸流", "1,3着軸流", "2,3着軸流"};
    PickTriple t = variant == 1   ? PickTriple{h.p1, h.p2, h.p3}
                   : variant == 2 ? PickTriple{h.p1, h.p3, h.p2}
                                  : PickTriple{h.p3, h.p1, h.p2};
    // These are the finishing places of the first axis, the second axis and the opponents, and
    // they must agree with the triple above. Variant 3 puts the opponents first, hence 2, 3, 1.
    static const int pos[3][3] = {{1, 2, 3}, {1, 3, 2}, {2, 3, 1}};
    const int* p = pos[variant - 1];
    return axis_tab(titles[variant - 1], {&t, 1}, p[0], p[1], p[2]);
}

std::optional<SimTab> multi1(const SimPicks& s) {
    if (s.count[0] < 1 || s.count[1] + s.count[2] < 1) return std::nullopt;
    const PickFlags& a = s.flags[0];
    const PickFlags o = joined(s.flags[1], s.flags[2]);
    // The opponents fill two places with the same set, so three of the six orders coincide with
    // the other three. mark() counts each bet once, so the totals do not change.
    const PickTriple t[6] = {{a, o, o}, {o, a, o}, {o, o, a}, {a, o, o}, {o, a, o}, {o, o, a}};
    return axis_tab("軸１頭マルチ", t, 1, 0, 2);
}

std::optional<SimTab> multi2(const SimPicks& s) {
    Shifted h = shift(s);
    if (!h.ok) return std::nullopt;
    const PickFlags &a = h.p1, &b = h.p2, &o = h.p3;
    // All six orders of axis, axis and opponent. {a, b, o} has to lead, because expand_axis takes
    // the pair bets from it: the pairs are then axis with axis. Two axes and three opponents give
    // 3 trios and 18 trifectas.
    const PickTriple t[6] = {{a, b, o}, {b, a, o}, {b, o, a}, {a, o, b}, {o, a, b}, {o, b, a}};
    return axis_tab("軸２頭マルチ", t, 1, 2, 3);
}

std::optional<SimTab> nagashi(const SimPicks& s, int flag) {
    if (s.count[0] < 1 || s.count[1] + s.count[2] < 1) return std::nullopt;
    // With a nonzero flag and an empty third column these two assignments stand: the first column
    // holds the axes and the second the opponents. Otherwise the columns are merged below, into
    // the opponents for flag 0 and into the axes for the rest.
    PickFlags a = s.flags[0], o = s.flags[1];
    if (flag == 0) {
        o = joined(s.flags[1], s.flags[2]);
    } else if (s.count[2] > 0) {
        a = joined(s.flags[0], s.flags[1]);
        o = s.flags[2];
    }
    // The middle horse of a trio is a second opponent when there is one axis, and the other axis
    // when there are two.
    const PickFlags& x = flag == 0 ? o : a;
    SimTab t{flag == 0 ? "１頭軸流し" : "２頭軸流し", KaimeLayout::nagashi, fresh()};
    KaimeSelRec& r = *t.rec;
    r.axis1 = 1, r.axis2 = 2, r.opponent = 0;
    std::memcpy(r.picks[0], a.data(), sim_horses);
    std::memcpy(r.picks[1], o.data(), sim_horses);
    int rows = std::max(count_of(a), count_of(o));
    int wins = 0, pairs = 0, exactas = 0, trios = 0, trifectas = 0;
    each(a, [&](int i) { mark(r.win[i], wins); });
    each(a, [&](int i) {
        each(o, [&](int k) {
            if (i == k) return;
            // Pairs join an axis to an opponent. With axes 1 and 2 and opponents 3 and 4 that
            // makes four quinellas, and 1-2 is not among them.
            if (mark(r.quinella[std::min(i, k)][std::max(i, k)], pairs)) r.wide[std::min(i, k)][std::max(i, k)] = 1;
            mark(r.exacta[i][k], exactas);
            mark(r.exacta[k][i], exactas);
        });
    });
    each(a, [&](int i) {
        each(x, [&](int j) {
            each(o, [&](int k) {
                if (i == j || j == k || i == k) return;
                int p = i, q = j, v = k;
                sort3(p, q, v);
                mark(r.trio[p][q][v], trios);
                // No finishing order is fixed here, so each trio brings all six trifectas. One
                // axis with three opponents gives 3 trios and 18 trifectas.
                const int orders[6][3] = {{i, j, k}, {i, k, j}, {j, i, k}, {j, k, i}, {k, i, j}, {k, j, i}};
                for (const auto& w : orders) mark(r.trifecta[w[0]][w[1]][w[2]], trifectas);
            });
        });
    });
    r.rows = std::max({rows, wins, pairs, exactas, trios, trifectas});
    return t;
}

std::optional<SimTab> formation(const SimPicks& s) {
    const PickFlags &p1 = s.flags[0], &p2 = s.flags[1];
    // An empty third column takes the second column's picks, so two filled columns are enough for
    // three-horse bets.
    const PickFlags p3 = s.count[2] == 0 ? s.flags[1] : s.flags[2];
    const int a = count_of(p1), b = count_of(p2), c = count_of(p3);
    if (a < 1 || b < 1 || c < 1) return std::nullopt;
    SimTab t{"ﾌｫｰﾒｰｼｮﾝ", KaimeLayout::formation, fresh()};
    KaimeSelRec& r = *t.rec;
    std::memcpy(r.picks[0], p1.data(), sim_horses);
    std::memcpy(r.picks[1], p2.data(), sim_horses);
    std::memcpy(r.picks[2], p3.data(), sim_horses);
    int wins = 0, pairs = 0, exactas = 0, trios = 0, trifectas = 0;
    each(p1, [&](int i) { mark(r.win[i], wins); });
    each(p1, [&](int i) {
        each(p2, [&](int k) {
            if (i == k) return;
            if (mark(r.quinella[std::min(i, k)][std::max(i, k)], pairs)) r.wide[std::min(i, k)][std::max(i, k)] = 1;
            mark(r.exacta[i][k], exactas);
        });
    });
    each(p1, [&](int i) {
        each(p2, [&](int j) {
            each(p3, [&](int k) {
                if (i == j || j == k || i == k) return;
                int p = i, q = j, v = k;
                sort3(p, q, v);
                // Sorted and ordered bets are counted apart. With 1,2 in the first two columns and
                // 3,4 in the third there are 2 trios but 4 trifectas, and the record gets 4 rows.
                mark(r.trio[p][q][v], trios);
                mark(r.trifecta[i][j][k], trifectas);
            });
        });
    });
    // The grid lists every bet of a block in a row of its own.
    r.rows = std::max({a, b, c, wins, pairs, exactas, trios, trifectas});
    return t;
}

std::optional<SimTab> box(const SimPicks& s) {
    // A box has no places, so ticks in all three columns make one set, and a horse ticked twice is
    // one member.
    const PickFlags m = joined(joined(s.flags[0], s.flags[1]), s.flags[2]);
    const int n = count_of(m);
    if (n < 2) return std::nullopt;
    SimTab t{"ＢＯＸ", KaimeLayout::box, fresh()};
    KaimeSelRec& r = *t.rec;
    std::vector<int> members;
    each(m, [&](int h) {
        members.push_back(h);
        // A member is marked on the diagonal of the box table, at its own index three times.
        r.box[h][h][h] = 1;
        r.win[h] = 1;
    });
    int pairs = 0, trios = 0, trifectas = 0;
    for (std::size_t x = 0; x < members.size(); ++x)
        for (std::size_t y = x + 1; y < members.size(); ++y) {
            const int i = members[x], k = members[y];
            // Members are in ascending order, so i is below k and the quinella and wide flags land
            // in the half of the table that kaime_bets reads.
            r.quinella[i][k] = r.wide[i][k] = r.exacta[i][k] = r.exacta[k][i] = 1;
            ++pairs;
        }
    if (n >= 3) {
        for (int i : members)
            for (int j : members)
                for (int k : members) {
                    if (i == j || j == k || i == k) continue;
                    r.trifecta[i][j][k] = 1;
                    ++trifectas;
                    // The loops meet each set of three in six orders; the ascending one alone sets
                    // and counts the trio.
                    if (i < j && j < k) r.trio[i][j][k] = 1, ++trios;
                }
    }
    // Each pair stands for two exactas, hence the doubling. A box of 18 has 153 pairs, 306
    // exactas, 816 trios and 4896 trifectas, so 4896 rows.
    r.rows = r.reserved = std::max({n, 2 * pairs, trios, trifectas});
    return t;
}

constexpr SimBuilder show_all_order[] = {
    SimBuilder::place_axis1, SimBuilder::place_axis2, SimBuilder::place_axis3, SimBuilder::multi1,
    SimBuilder::two_axis12,  SimBuilder::two_axis13,  SimBuilder::two_axis23,  SimBuilder::multi2,
    SimBuilder::formation,   SimBuilder::nagashi1,    SimBuilder::nagashi2,    SimBuilder::box,
};

}  // namespace

// Returns nullopt when the picks are too few for the builder. The switch has no default, which
// lets a compiler warn when an enumerator is added without a case.
std::optional<SimTab> build_tab(SimBuilder b, const SimPicks& s) {
    switch (b) {
    case SimBuilder::place_axis1: return place_axis(s, 1);
    case SimBuilder::place_axis2: return place_axis(s, 2);
    case SimBuilder::place_axis3: return place_axis(s, 3);
    case SimBuilder::two_axis12: return two_place_axis(s, 1);
    case SimBuilder::two_axis13: return two_place_axis(s, 2);
    case SimBuilder::two_axis23: return two_place_axis(s, 3);
    case SimBuilder::multi1: return multi1(s);
    case SimBuilder::multi2: return multi2(s);
    case SimBuilder::formation: return formation(s);
    case SimBuilder::nagashi1: return nagashi(s, 0);
    case SimBuilder::nagashi2: return nagashi(s, 1);
    case SimBuilder::box: return box(s);
    }
    return std::nullopt;
}

std::vector<SimBuilder> method_tabs(int method) {
    using B = SimBuilder;
    // The method number is also the index into kaime_methods, so the two lists must keep the same
    // order. An unknown number gives an empty list.
    switch (method) {
    case 0: return {B::box};
    case 1: return {B::nagashi1, B::place_axis1, B::place_axis2, B::place_axis3, B::multi1};
    case 2: return {B::nagashi2, B::two_axis12, B::two_axis13, B::two_axis23, B::multi2};
    case 3: return {B::formation, B::two_axis12, B::two_axis13, B::two_axis23, B::multi2, B::box};
    case 4: return {B::place_axis1, B::multi1, B::nagashi1};
    case 5: return {B::place_axis2, B::multi1, B::nagashi1};
    case 6: return {B::place_axis3, B::multi1, B::nagashi1};
    case 7: return {B::two_axis12, B::multi2, B::nagashi2};
    case 8: return {B::two_axis13, B::multi2, B::nagashi2};
    case 9: return {B::two_axis23, B::multi2, B::nagashi2};
    case 10: return {B::formation, B::box};
    default: return {};
    }
}

std::span<const SimBuilder> all_tabs() { return show_all_order; }

// --- the betting methods -----------------------------------------------------------------

const KaimeMethod kaime_methods[kaime_method_count + 1] = {
    {"ＢＯＸ", {"BOX", "", ""}, 1, {2, 0, 0}, {18, 0, 0}},
    {"１頭軸流し", {"軸", "相手", ""}, 2, {1, 1, 0}, {1, 18, 0}},
    {"２頭軸流し", {"軸", "相手", ""}, 2, {2, 1, 0}, {2, 18, 0}},
    {"ﾌｫｰﾒｰｼｮﾝ[連複]", {"１頭目", "２頭目", "３頭目"}, 3, {1, 1, 0}, {18, 18, 18}},
    {"１着軸流し", {"１着", "相手", ""}, 2, {1, 1, 0}, {1, 18, 0}},
    {"２着軸流し", {"２着", "相手", ""}, 2, {1, 1, 0}, {1, 18, 0}},
    {"３着軸流し", {"３着", "相手", ""}, 2, {1, 1, 0}, {1, 18, 0}},
    {"１・２着軸流し", {"１着", "２着", "相手"}, 3, {1, 1, 1}, {1, 1, 18}},
    {"１・３着軸流し", {"１着", "３着", "相手"}, 3, {1, 1, 1}, {1, 1, 18}},
    {"２・３着軸流し", {"２着", "３着", "相手"}, 3, {1, 1, 1}, {1, 1, 18}},
    {"ﾌｫｰﾒｰｼｮﾝ[連単]", {"１着", "２着", "３着"}, 3, {1, 1, 0}, {18, 18, 18}},
    {nullptr, {"", "", ""}, 0, {0, 0, 0}, {0, 0, 0}},
};

std::string pick_count_message(const KaimeMethod& m, int column, int count) {
    // The limits come from the method's row in kaime_methods. A minimum of 0 in the third column
    // of the two formation methods accepts an empty column, which formation() then fills from the
    // second.
    const int lo = m.min[column], hi = m.max[column];
    if (count >= lo && count <= hi) return {};
    char b[64];
    // When minimum and maximum are equal the text asks for exactly that many, otherwise for at
    // least the minimum. One pick in the BOX column, with limits 2 to 18, gets the second wording
    // with 2.
    std::snprintf(b, sizeof b, lo == hi ? "%d点チェックしてください。" : "%d点以上チェックしてください。", lo);
    return b;
}

// --- the bet rows ------------------------------------------------------------------------

namespace {

// "%2d" of a horse number (1-18), made without the formatter: a ＢＯＸ of 18
// lists thousands of bets.
void put2(std::string& out, int n) {
    // Works for 0 to 99; a larger number would yield a wrong tens character.
    if (n < 10) out += ' ';
    else out += static_cast<char>('0' + n / 10);
    out += static_cast<char>('0' + n % 10);
}
std::string joined_text(std::initializer_list<int> numbers, const char* separator) {
    std::string t;
    // The separator goes between numbers, not before the first: 3 and 12 joined with "－" give "
    // 3－12".
    for (int n : numbers) {
        if (!t.empty()) t += separator;
        put2(t, n);
    }
    return t;
}
std::string text2(const char* separator, int a, int b) { return joined_text({a, b}, separator); }

}  // namespace

std::vector<KaimeBet> kaime_bets(const KaimeSelRec& r, int kind, KaimeLayout layout) {
    // Rows hold horse numbers from 1, one above the table index, and odds of 0 until kaime_odds
    // fills them. Kinds other than 0 and 3 to 7 give no rows.
    std::vector<KaimeBet> out;
    char t[48];
    switch (kind) {
    case 0:
        for (int h = 0; h < sim_horses; ++h)
            if (r.win[h]) {
                // The formation layout pads single digits to two places; the other layouts do not.
                std::snprintf(t, sizeof t, layout == KaimeLayout::formation ? "%2d" : "%d", h + 1);
                out.push_back({{h + 1, 0, 0}, t, 0});
            }
        break;
    case 3:
    case 4:
        for (int a = 0; a < sim_horses; ++a)
            for (int b = a + 1; b < sim_horses; ++b)
                if (kind == 3 ? r.quinella[a][b] : r.wide[a][b])
                    out.push_back({{a + 1, b + 1, 0}, text2("－", a + 1, b + 1), 0});
        break;
    case 5:
        // These layouts list all forward pairs first, then the reverse ones. A reverse row keeps
        // the smaller number on the left of its text but the true order in its numbers: 5 ahead of
        // 2 reads " 2← 5" and holds 5, 2.
        if (layout == KaimeLayout::box || layout == KaimeLayout::nagashi) {
            for (int a = 0; a < sim_horses; ++a)
                for (int b = a + 1; b < sim_horses; ++b)
                    if (r.exacta[a][b]) out.push_back({{a + 1, b + 1, 0}, text2("→", a + 1, b + 1), 0});
            // The reverse pairs: the later horse is the first finisher.
            for (int a = 0; a < sim_horses; ++a)
                for (int b = a + 1; b < sim_horses; ++b)
                    if (r.exacta[b][a]) out.push_back({{b + 1, a + 1, 0}, text2("←", a + 1, b + 1), 0});
        } else {
            // Here the rows run by first finisher, then second, with both orders mixed in one
            // list.
            for (int a = 0; a < sim_horses; ++a)
                for (int b = 0; b < sim_horses; ++b)
                    if (r.exacta[a][b]) out.push_back({{a + 1, b + 1, 0}, text2("→", a + 1, b + 1), 0});
        }
        break;
    case 6:
    case 7:
        for (int a = 0; a < sim_horses; ++a)
            for (int b = 0; b < sim_horses; ++b)
                for (int c = 0; c < sim_horses; ++c) {
                    // One loop serves both kinds. The trio is read at ascending indexes, where the
                    // builders store it; the trifecta is read in every order.
                    if (kind == 6 ? !(a < b && b < c && r.trio[a][b][c]) : !r.trifecta[a][b][c]) continue;
                    out.push_back(
                        {{a + 1, b + 1, c + 1}, joined_text({a + 1, b + 1, c + 1}, kind == 6 ? "－" : "→"), 0});
                }
        break;
    default: break;
    }
    return out;
}

void kaime_odds(std::vector<KaimeBet>& bets, int kind, KOdds* odds) {
    // The combos are made in the order of the bets, because the odds are copied back by index.
    std::vector<tfbets::Combo> combos;
    combos.reserve(bets.size());
    for (const KaimeBet& b : bets)
        combos.push_back({static_cast<std::int8_t>(b.numbers[0]), static_cast<std::int8_t>(b.numbers[1]),
                          static_cast<std::int8_t>(b.numbers[2])});
    const std::vector<tfbets::Candidate> c = tfbets::with_odds(kind, combos, odds);
    // This needs one candidate for each bet, in the same order. INT_MAX and negative values are
    // turned into 0, so neither reaches the payout sums as a price.
    for (std::size_t i = 0; i < bets.size(); ++i) bets[i].odds = c[i].odds == INT_MAX || c[i].odds < 0 ? 0 : c[i].odds;
}

KaimeTotals kaime_totals(std::span<const KaimeBet> bets, int units) {
    KaimeTotals t;
    bool any = false;
    for (const KaimeBet& b : bets) {
        const std::int64_t pay = kaime_payout(b.odds, units);
        // A unit is 100 yen, so three bets of 2 units add up to 600. The product is made in 64
        // bits.
        t.total += static_cast<std::int64_t>(units) * 100;
        t.highest = std::max(t.highest, pay);
        // The first payout is taken as it is, since taking the minimum against the starting value
        // could hide the true lowest.
        t.lowest = any ? std::min(t.lowest, pay) : pay;
        any = true;
        ++t.count;
    }
    return t;
}

std::string kaime_export_code(const std::string& code, std::int64_t stake_yen) {
    // The division drops what is left below 100 yen: 250 yen becomes 2 units, and 99 yen becomes 0
    // and is refused.
    const std::int64_t units = stake_yen / 100;
    // A bet of no stake would be bought at the vote dialog's unit stake.
    if (units <= 0 || units > tfbets::max_stake || code.size() < tfbets::code_size) return {};
    char b[8];
    // The stake is written in units, filled with zeros to four digits: 1500 yen becomes "0015".
    std::snprintf(b, sizeof b, "%04d", static_cast<int>(units));
    // Anything after the first code_size characters is cut off, so a stake already on the code is
    // replaced, not added to.
    return code.substr(0, tfbets::code_size) + b;
}

std::uint32_t sim_frame_color(int frame) {
    static const std::uint32_t colors[8] = {0xFFFFFF, 0xD2D2D2, 0x8080FF, 0xFFD5AF,
                                            0x9FF8FF, 0xC3E4BF, 0x4CBDFF, 0xD3D3FF};
    // A frame outside 1 to 8 gets the same colour as frame 1.
    return frame >= 1 && frame <= 8 ? colors[frame - 1] : 0xFFFFFF;
}

// Unpacks the low eight bits, bit k into flag k: 5 sets flags 0 and 2. Higher bits are dropped.
std::array<int, 8> osvt_flags(int value) {
    std::array<int, 8> f{};
    for (int k = 0; k < 8; ++k) f[static_cast<std::size_t>(k)] = (value >> k) & 1;
    return f;
}

// The reverse of osvt_flags. Any nonzero flag sets its bit, and a round trip keeps the low eight
// bits, so 0x105 comes back as 5.
int osvt_value(const std::array<int, 8>& flags) {
    int v = 0;
    for (int k = 0; k < 8; ++k)
        if (flags[static_cast<std::size_t>(k)]) v |= 1 << k;
    return v;
}

}  // namespace tfdesk
