#pragma once
// One run of one offspring of a sire, as the sire factors of the theory
// engine read it, from one race-history record (tflogic/uma.h).
#include <cstdint>

struct _tagRACERHYREC;

class KTheorySireRaceHorse {
public:
    KTheorySireRaceHorse() = default;
    explicit KTheorySireRaceHorse(const _tagRACERHYREC* rec);
    KTheorySireRaceHorse(const KTheorySireRaceHorse&) = default;
    KTheorySireRaceHorse& operator=(const KTheorySireRaceHorse&) = default;
    virtual ~KTheorySireRaceHorse();

    std::int8_t chaku{};       // 99 without a finishing position; 0 unread
    std::int32_t date{};       // YYYYMMDD
    std::int32_t kai{};        // meeting number
    std::int16_t distance{};
    char surface{};            // '0' dirt, '1' turf, '2' jump
    std::int8_t place{};       // racecourse code
    std::int8_t classlevel{};
    std::int8_t baba{};        // going code
};
