#pragma once
// One market per race: win probabilities give every odds by the usual
// chain rule (a horse wins, then another among the rest, ...), and a payout
// is what the odds of the winning combination pay, less the takeout.
#include <string>
#include <vector>

#include "rng.h"
#include "tfworld/world.h"

namespace tfworld {

std::vector<double> softmax(const std::vector<double>& x);
// Bracket of each horse number (index 0 = horse 1) for a field of n, as
// tfbase's frame_of gives it.
std::vector<int> frame_numbers(int n);
// Margin code for a gap of tenths; variant picks among close finishes.
int margin_code(int gap10, int variant);
// 200 m lap times (3 digits of tenths each; a first lap of 100 m when the
// distance is not a multiple of 200) summing to the winner's time, the
// last three summing to last3f10.
std::string lap_times(int time10, int distance, int last3f10, Rng& rng);

// A horse of probability 0 is a scratched runner: it is not counted among
// the starters, and the odds lists give every combination with it as -1
// (cancelled), a bracket pair with no starter left as well.
class Market {
public:
    Market(std::vector<double> p, std::vector<int> frames);
    int win_odds10(int i) const;
    // Odds x 10 of the 36 bracket pairs (1-1, 1-2, ... 8-8); 0 not sold.
    std::vector<int> bracket_odds10() const;
    // Odds x 10 of every pair i<j of horse numbers, row by row.
    std::vector<int> quinella_odds10() const;
    // Payouts of every bet kind for a finishing order (horse indices).
    void payouts(const std::vector<int>& order, std::vector<Payout>* out) const;

    // Odds x 10 of whole lists, each the tenth of what its combination pays
    // when it wins: place by horse; wide and trio by i<j(<k) in ascending
    // order; exacta and trifecta by every ordered i != j (!= k), row by row.
    std::vector<int> place_odds10() const;
    std::vector<int> wide_odds10() const;
    std::vector<int> exacta_odds10() const;
    std::vector<int> trio_odds10() const;
    std::vector<int> trifecta_odds10() const;

private:
    long long place_yen(int h) const;
    long long wide_yen(int i, int j) const;
    long long exacta_yen(int i, int j) const;
    long long trio_yen(int i, int j, int k) const;
    long long trifecta_yen(int i, int j, int k) const;
    double exacta(int i, int j) const;
    double quinella(int i, int j) const;
    double trifecta(int i, int j, int k) const;
    double trio(int i, int j, int k) const;
    double wide(int i, int j) const;
    double bracket(int a, int b) const;
    std::vector<double> p_;
    std::vector<int> frames_;
    int n_;
    int starters_;
    bool gone(int i) const { return p_[static_cast<size_t>(i)] <= 0; }
};

// Odds x 10 from a probability and the pool's return.
int odds10_of(double probability, double ret, int cap);

}  // namespace tfworld
