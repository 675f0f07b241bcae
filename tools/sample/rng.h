/*
 * Each draw advances one shared 64-bit state through next(), so adding, dropping or reordering
 * calls changes all later values for the same seed.
 */
#pragma once
// The generator's own random numbers: splitmix64, so that a seed gives the
// same world with any standard library.
#include <cmath>
#include <cstdint>

namespace tfworld {

class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed ^ 0x9E3779B97F4A7C15ull) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // lo .. hi
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
    // [0, 1)
    double real() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uses up a draw even when p is 0 (never true) or 1 (always true).
    bool chance(double p) { return real() < p; }
    double normal() {
        // Box-Muller; u1 is drawn before u2.
        double u1 = real(), u2 = real();
        if (u1 < 1e-300) u1 = 1e-300;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
    double gumbel() {
        double u = real();
        // real() can return 0, whose logarithm is infinite; this floor limits the lowest result to
        // about -6.54.
        if (u < 1e-300) u = 1e-300;
        return -std::log(-std::log(u));
    }
    // n must be at least 1: below(0) gives 0, so items[0] is read regardless.
    template <class T>
    const T& pick(const T* items, int n) { return items[below(n)]; }

private:
    std::uint64_t s_;
};

}  // namespace tfworld
