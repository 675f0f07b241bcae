#pragma once
// The bet options of one bet kind. The options library keeps the six of a
// user (quinella and wide, bracket, win and place, exacta, trio, trifecta,
// in that order) together as one registry value of 6 x 176 bytes, so the
// record is a fixed little-endian image.
#include <cstddef>
#include <cstdint>

struct KTheoryOption {
    std::int32_t size;       // 176
    // The slot's code: 0 quinella and wide, 1 bracket, 3 exacta, 4 trio; the
    // defaults of the win and place and trifecta slots carry 5.
    std::int32_t kind;
    // Slots 0, 1, 4: 0 box, 1 axis flow. Slot 3: 0 box, 1 axis first,
    // 2 axis second. Slot 5: 0 formation, any other value axis multi.
    std::int32_t method;
    std::int32_t boxranking;  // 0 score order, 1 reverse order
    std::int32_t reserved1;
    std::int32_t boxfirst;
    std::int32_t boxsize;
    std::int32_t reserved2;
    std::int32_t reserved3;
    std::int32_t axisranking;
    std::int32_t partnerranking;
    std::int32_t axisrank;      // trio: the first axis rank
    std::int32_t partnerfirst;  // trio: the second axis rank
    std::int32_t partnercount;  // trio: the partner first rank
    std::int32_t trio_partnercount;
    std::int32_t flowexception;
    std::int32_t flowgapa;
    std::int32_t flowgapb;  // trio
    std::int32_t reserved4;
    std::int32_t flowlast;
    std::int32_t singleexception;
    std::int32_t singlegapa;
    std::int32_t singlegapb;  // exacta, trio
    std::int32_t reserved5;
    std::int32_t reverse;  // exacta: the single bet bought both ways too
    std::int32_t reserved6;
    // Positions 0-17 of the score order: win and place picks, and the
    // trifecta's first, second and third place columns.
    std::uint8_t winflags[18];
    std::uint8_t firstflags[18];
    std::uint8_t secondflags[18];
    std::uint8_t thirdflags[18];
};
static_assert(sizeof(KTheoryOption) == 176);
static_assert(offsetof(KTheoryOption, kind) == 4 && offsetof(KTheoryOption, method) == 8);
static_assert(offsetof(KTheoryOption, boxsize) == 24);
static_assert(offsetof(KTheoryOption, axisranking) == 36 && offsetof(KTheoryOption, trio_partnercount) == 56);
static_assert(offsetof(KTheoryOption, flowlast) == 76 && offsetof(KTheoryOption, singlegapb) == 88);
static_assert(offsetof(KTheoryOption, reverse) == 96 && offsetof(KTheoryOption, winflags) == 104);
static_assert(offsetof(KTheoryOption, firstflags) == 122 && offsetof(KTheoryOption, secondflags) == 140);
static_assert(offsetof(KTheoryOption, thirdflags) == 158);
