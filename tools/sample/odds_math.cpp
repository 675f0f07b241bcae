// Odds and payouts from one market per race.
#include "odds_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tfbase/bracket.h"

namespace tfworld {
namespace {

// Returns of each pool (the rest is the takeout).
constexpr double kWinReturn = 0.80, kPlaceReturn = 0.80, kBracketReturn = 0.775,
                 kQuinellaReturn = 0.775, kWideReturn = 0.775, kExactaReturn = 0.75,
                 kTrioReturn = 0.75, kTrifectaReturn = 0.725;

std::string d2(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Yen per 100 from odds x 10: whole tens of yen.
long long yen_of(int odds10) { return static_cast<long long>(odds10) * 10; }

// Caps are whole tens, so that every payout is ten times its odds x 10.
long long floor10(double yen, long long cap) {
    long long v = static_cast<long long>(std::min(yen, static_cast<double>(cap)) / 10) * 10;
    return std::max(v, 100LL);
}

// 1 + the number of values strictly better (higher probability).
int rank_of(const std::vector<double>& all, double v) {
    int r = 1;
    for (double x : all)
        if (x > v * (1 + 1e-12)) ++r;
    return r;
}

}  // namespace

std::vector<double> softmax(const std::vector<double>& x) {
    double mx = *std::max_element(x.begin(), x.end());
    std::vector<double> p;
    double sum = 0;
    for (double v : x) sum += std::exp(v - mx);
    for (double v : x) p.push_back(std::exp(v - mx) / sum);
    return p;
}

std::vector<int> frame_numbers(int n) {
    std::vector<int> f;
    for (int h = 1; h <= n; ++h) f.push_back(frame_of(n, h));
    return f;
}

int margin_code(int gap, int variant) {
    if (gap <= 0) return 1 + variant;  // nose, head, neck
    if (gap == 1) return 4 + variant % 2;
    if (gap == 2) return 6 + variant % 2;
    if (gap == 3) return 8 + variant % 2;
    if (gap <= 9) return gap + 6;  // 2 lengths (10) .. 5 lengths (15)
    if (gap <= 15) return 16 + (gap - 10) / 2;
    return 21;  // a distance
}

std::string lap_times(int time10, int distance, int last3f10, Rng& rng) {
    int laps = (distance + 199) / 200;
    bool short_first = distance % 200 != 0;
    std::vector<int> t(static_cast<size_t>(laps));
    int rest = time10 - last3f10;
    int early = laps - 3;
    // The closing three laps, the last the slowest of them.
    int a = last3f10 / 3, b = last3f10 / 3, c = last3f10 - a - b;
    if (laps >= 3) {
        t[static_cast<size_t>(laps - 3)] = a - 1;
        t[static_cast<size_t>(laps - 2)] = b;
        t[static_cast<size_t>(laps - 1)] = c + 1;
    }
    // The early laps share the rest; a 100 m first lap counts half.
    double units = early - (short_first ? 0.5 : 0.0);
    int used = 0;
    for (int i = 0; i < early; ++i) {
        double share = (i == 0 && short_first) ? 0.5 : 1.0;
        int v = static_cast<int>(std::lround(rest / units * share)) + (i > 0 && i < early - 1 ? rng.range(-2, 2) : 0);
        t[static_cast<size_t>(i)] = v;
        used += v;
    }
    if (early > 0) t[static_cast<size_t>(early - 1)] += rest - used;
    std::string s;
    char b3[8];
    for (int v : t) {
        std::snprintf(b3, sizeof b3, "%03d", std::clamp(v, 0, 999));
        s += b3;
    }
    return s;
}

int odds10_of(double probability, double ret, int cap) {
    if (probability <= 0) return cap;
    int v = static_cast<int>(ret / probability * 10);
    return std::clamp(v, 10, cap);
}

Market::Market(std::vector<double> p, std::vector<int> frames)
    : p_(std::move(p)), frames_(std::move(frames)), n_(static_cast<int>(p_.size())),
      starters_(static_cast<int>(std::count_if(p_.begin(), p_.end(), [](double x) { return x > 0; }))) {}

int Market::win_odds10(int i) const { return std::max(11, odds10_of(p_[static_cast<size_t>(i)], kWinReturn, 9999)); }

double Market::exacta(int i, int j) const {
    double pi = p_[static_cast<size_t>(i)], pj = p_[static_cast<size_t>(j)];
    return pi * pj / (1 - pi);
}
double Market::quinella(int i, int j) const { return exacta(i, j) + exacta(j, i); }
double Market::trifecta(int i, int j, int k) const {
    double pi = p_[static_cast<size_t>(i)], pj = p_[static_cast<size_t>(j)], pk = p_[static_cast<size_t>(k)];
    return pi * pj / (1 - pi) * pk / (1 - pi - pj);
}
double Market::trio(int i, int j, int k) const {
    return trifecta(i, j, k) + trifecta(i, k, j) + trifecta(j, i, k) + trifecta(j, k, i) + trifecta(k, i, j) +
           trifecta(k, j, i);
}
double Market::wide(int i, int j) const {
    double s = 0;
    for (int k = 0; k < n_; ++k)
        if (k != i && k != j) s += trio(i, j, k);
    return s;
}
double Market::bracket(int a, int b) const {
    double s = 0;
    for (int i = 0; i < n_; ++i)
        for (int j = i + 1; j < n_; ++j) {
            int fi = frames_[static_cast<size_t>(i)], fj = frames_[static_cast<size_t>(j)];
            if ((fi == a && fj == b) || (fi == b && fj == a)) s += quinella(i, j);
        }
    return s;
}

std::vector<int> Market::bracket_odds10() const {
    std::vector<int> out;
    for (int a = 1; a <= 8; ++a)
        for (int b = a; b <= 8; ++b) {
            double pr = starters_ >= 9 ? bracket(a, b) : 0;
            // A pair the card sells but no starter is left in: cancelled.
            int ca = 0, cb = 0;
            for (int f : frames_) ca += f == a, cb += f == b;
            bool sold = a == b ? ca >= 2 : ca > 0 && cb > 0;
            out.push_back(pr > 0 ? odds10_of(pr, kBracketReturn, 9999) : starters_ >= 9 && sold ? -1 : 0);
        }
    return out;
}

std::vector<int> Market::quinella_odds10() const {
    std::vector<int> out;
    for (int i = 0; i < n_; ++i)
        for (int j = i + 1; j < n_; ++j)
            out.push_back(gone(i) || gone(j) ? -1 : odds10_of(quinella(i, j), kQuinellaReturn, 99999));
    return out;
}

long long Market::place_yen(int h) const {
    // The first three are placed, the first two in a field of seven or fewer.
    double pr = 0;
    if (starters_ > 7) {
        for (int a = 0; a < n_; ++a)
            for (int b = a + 1; b < n_; ++b)
                if (a != h && b != h) pr += trio(h, a, b);
    } else {
        for (int a = 0; a < n_; ++a)
            if (a != h) pr += quinella(h, a);
    }
    return floor10(kPlaceReturn / pr * 100, 999990);
}
long long Market::wide_yen(int i, int j) const { return floor10(kWideReturn / wide(i, j) * 100, 9999990); }
long long Market::exacta_yen(int i, int j) const { return floor10(kExactaReturn / exacta(i, j) * 100, 9999990); }
long long Market::trio_yen(int i, int j, int k) const { return floor10(kTrioReturn / trio(i, j, k) * 100, 9999990); }
long long Market::trifecta_yen(int i, int j, int k) const {
    return floor10(kTrifectaReturn / trifecta(i, j, k) * 100, 999999990);
}

std::vector<int> Market::place_odds10() const {
    std::vector<int> out;
    for (int h = 0; h < n_; ++h) out.push_back(gone(h) ? -1 : static_cast<int>(place_yen(h) / 10));
    return out;
}
std::vector<int> Market::wide_odds10() const {
    std::vector<int> out;
    for (int i = 0; i < n_; ++i)
        for (int j = i + 1; j < n_; ++j) out.push_back(gone(i) || gone(j) ? -1 : static_cast<int>(wide_yen(i, j) / 10));
    return out;
}
std::vector<int> Market::exacta_odds10() const {
    std::vector<int> out;
    for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j)
            if (i != j) out.push_back(gone(i) || gone(j) ? -1 : static_cast<int>(exacta_yen(i, j) / 10));
    return out;
}
std::vector<int> Market::trio_odds10() const {
    std::vector<int> out;
    for (int i = 0; i < n_; ++i)
        for (int j = i + 1; j < n_; ++j)
            for (int k = j + 1; k < n_; ++k)
                out.push_back(gone(i) || gone(j) || gone(k) ? -1 : static_cast<int>(trio_yen(i, j, k) / 10));
    return out;
}
std::vector<int> Market::trifecta_odds10() const {
    std::vector<int> out;
    for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j)
            for (int k = 0; k < n_; ++k)
                if (i != j && j != k && i != k)
                    out.push_back(gone(i) || gone(j) || gone(k) ? -1 : static_cast<int>(trifecta_yen(i, j, k) / 10));
    return out;
}

void Market::payouts(const std::vector<int>& order, std::vector<Payout>* out) const {
    int w = order[0], s = order[1], t = order[2];
    auto num = [](int i) { return d2(i + 1); };
    // Win: the winner's odds.
    std::vector<double> all;
    for (int i = 0; i < n_; ++i) all.push_back(p_[static_cast<size_t>(i)]);
    out[kWin].push_back({num(w), yen_of(win_odds10(w)), rank_of(all, p_[static_cast<size_t>(w)])});
    // Place: the first three (two in a field of seven or fewer).
    int places = starters_ <= 7 ? 2 : 3;
    for (int k = 0; k < places; ++k) {
        int h = order[static_cast<size_t>(k)];
        out[kPlace].push_back({num(h), place_yen(h), 0});
    }
    // Bracket quinella, from the bracket odds.
    if (starters_ >= 9) {
        int a = std::min(frames_[static_cast<size_t>(w)], frames_[static_cast<size_t>(s)]);
        int b = std::max(frames_[static_cast<size_t>(w)], frames_[static_cast<size_t>(s)]);
        std::vector<int> odds = bracket_odds10();
        int idx = 0;
        for (int x = 1; x <= 8; ++x)
            for (int y = x; y <= 8; ++y, ++idx)
                if (x == a && y == b) {
                    int pop = 1;
                    for (int o : odds)
                        if (o > 0 && o < odds[static_cast<size_t>(idx)]) ++pop;
                    out[kBracket].push_back({std::to_string(a) + std::to_string(b), yen_of(odds[static_cast<size_t>(idx)]), pop});
                }
    }
    // Quinella, from the quinella odds.
    {
        std::vector<int> odds = quinella_odds10();
        int lo = std::min(w, s), hi = std::max(w, s), idx = 0, mine = 0;
        for (int i = 0; i < n_; ++i)
            for (int j = i + 1; j < n_; ++j, ++idx)
                if (i == lo && j == hi) mine = odds[static_cast<size_t>(idx)];
        int pop = 1;
        for (int o : odds)
            if (o >= 0 && o < mine) ++pop;
        out[kQuinella].push_back({num(lo) + num(hi), yen_of(mine), pop});
    }
    // Wide: the three pairs of the first three.
    {
        std::vector<double> all_pairs;
        for (int i = 0; i < n_; ++i)
            for (int j = i + 1; j < n_; ++j) all_pairs.push_back(wide(i, j));
        int top[3] = {w, s, t};
        for (int x = 0; x < 3; ++x)
            for (int y = x + 1; y < 3; ++y) {
                int lo = std::min(top[x], top[y]), hi = std::max(top[x], top[y]);
                out[kWide].push_back({num(lo) + num(hi), wide_yen(lo, hi), rank_of(all_pairs, wide(lo, hi))});
            }
    }
    // Exacta.
    {
        std::vector<double> all_ex;
        for (int i = 0; i < n_; ++i)
            for (int j = 0; j < n_; ++j)
                if (i != j) all_ex.push_back(exacta(i, j));
        out[kExacta].push_back({num(w) + num(s), exacta_yen(w, s), rank_of(all_ex, exacta(w, s))});
    }
    // Trio and trifecta.
    {
        std::vector<double> all_trio, all_tri;
        for (int i = 0; i < n_; ++i)
            for (int j = 0; j < n_; ++j)
                for (int k = 0; k < n_; ++k) {
                    if (i == j || j == k || i == k) continue;
                    all_tri.push_back(trifecta(i, j, k));
                    if (i < j && j < k) all_trio.push_back(trio(i, j, k));
                }
        int sorted[3] = {w, s, t};
        std::sort(sorted, sorted + 3);
        out[kTrio].push_back({num(sorted[0]) + num(sorted[1]) + num(sorted[2]),
                              trio_yen(sorted[0], sorted[1], sorted[2]), rank_of(all_trio, trio(w, s, t))});
        out[kTrifecta].push_back({num(w) + num(s) + num(t), trifecta_yen(w, s, t), rank_of(all_tri, trifecta(w, s, t))});
    }
}

}  // namespace tfworld
