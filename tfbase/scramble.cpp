#include "tfbase/scramble.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

constexpr unsigned kMask = 0xA5;
constexpr unsigned kFactor = 3;  // 255 * 3 stays within three digits
static_assert(255 * kFactor <= 999);

constexpr std::string_view kAlphabet = "NSstqLFEXc5zQYeviHDAKMVgGoC8Jakn7RmfTxBdh9uUpb62ZWyj3rw14P";
static_assert(kAlphabet.size() == 58);

constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1) / 4;

char* fail(char* dst, std::size_t size) {
    if (size) dst[0] = '\0';
    return nullptr;
}

// The alphabet permuted by a 32-bit linear congruential generator seeded with
// the 16-bit seed; the high 16 bits of each state are scaled to an index. The
// generator has full period, so every index comes up and the loop ends.
std::array<char, 58> permutation(std::uint16_t seed) {
    std::array<char, 58> perm{};
    std::array<bool, 128> taken{};
    std::uint32_t x = seed;
    std::size_t n = 0;
    while (n < perm.size()) {
        x = x * 1664525u + 1013904223u;
        std::size_t k = ((x >> 16) * kAlphabet.size()) >> 16;
        char c = kAlphabet[k];
        if (taken[static_cast<unsigned char>(c)]) continue;
        taken[static_cast<unsigned char>(c)] = true;
        perm[n++] = c;
    }
    return perm;
}

std::uint16_t seed_of(const char* s) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[0]) << 8 |
                                      static_cast<unsigned char>(s[1]));
}

// Maps every character of text from `from` to `to`; false at one not in `from`.
bool substitute(char* dst, const char* text, std::string_view from, std::string_view to) {
    for (; *text; ++text) {
        std::size_t k = from.find(*text);
        if (k == std::string_view::npos) return false;
        *dst++ = to[k];
    }
    *dst = '\0';
    return true;
}

}  // namespace

char* escapepw(char* dst, const char* password, std::size_t size) {
    std::size_t n = std::strlen(password);
    if (3 * n + 1 > size) return fail(dst, size);
    char* w = dst;
    for (const char* p = password; *p; ++p) {
        unsigned v = (static_cast<unsigned char>(*p) ^ kMask) * kFactor;
        *w++ = static_cast<char>('0' + v / 100);
        *w++ = static_cast<char>('0' + v / 10 % 10);
        *w++ = static_cast<char>('0' + v % 10);
    }
    *w = '\0';
    return dst;
}
char* escapepw(char* dst, const char* password) { return escapepw(dst, password, kUnbounded); }

char* unescapepw(char* dst, const char* digits, std::size_t size) {
    std::size_t n = std::strlen(digits);
    if (n % 3 != 0 || n / 3 + 1 > size) return fail(dst, size);
    for (std::size_t i = 0; i < n; i += 3) {
        unsigned v = 0;
        for (std::size_t j = i; j < i + 3; ++j) {
            if (digits[j] < '0' || digits[j] > '9') return fail(dst, size);
            v = v * 10 + static_cast<unsigned>(digits[j] - '0');
        }
        // Only multiples of the factor of a non-NUL byte come from escapepw;
        // anything else is a damaged value, not a password.
        if (v % kFactor != 0 || v / kFactor > 255 || (v / kFactor ^ kMask) == 0)
            return fail(dst, size);
        dst[i / 3] = static_cast<char>(v / kFactor ^ kMask);
    }
    dst[n / 3] = '\0';
    return dst;
}
char* unescapepw(char* dst, const char* digits) { return unescapepw(dst, digits, kUnbounded); }

char* encstring(char* dst, const char* text, const char* seed, std::size_t size) {
    if (!seed[0] || !seed[1] || std::strlen(text) + 1 > size) return fail(dst, size);
    auto perm = permutation(seed_of(seed));
    if (!substitute(dst, text, kAlphabet, std::string_view(perm.data(), perm.size())))
        return fail(dst, size);
    return dst;
}
char* encstring(char* dst, const char* text, const char* seed) {
    return encstring(dst, text, seed, kUnbounded);
}

char* decstring(char* dst, const char* seeded, std::size_t size) {
    if (!seeded[0] || !seeded[1] || std::strlen(seeded) - 2 + 1 > size) return fail(dst, size);
    auto perm = permutation(seed_of(seeded));
    if (!substitute(dst, seeded + 2, std::string_view(perm.data(), perm.size()), kAlphabet))
        return fail(dst, size);
    return dst;
}
char* decstring(char* dst, const char* seeded) { return decstring(dst, seeded, kUnbounded); }
