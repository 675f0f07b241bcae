#pragma once
// One run of one horse of a stable, as the trainer factors of the theory
// engine read it, from one race-history record (tflogic/uma.h).
#include <cstdint>

struct _tagRACERHYREC;

class KTheoryStableRaceHorse {
public:
    KTheoryStableRaceHorse() = default;
    explicit KTheoryStableRaceHorse(const _tagRACERHYREC* rec);
    KTheoryStableRaceHorse(const KTheoryStableRaceHorse&) = default;
    KTheoryStableRaceHorse& operator=(const KTheoryStableRaceHorse&) = default;
    virtual ~KTheoryStableRaceHorse();

    std::int8_t chaku{};       // 99 without a finishing position; 0 unread
    std::int32_t date{};       // YYYYMMDD
    std::int32_t kai{};        // meeting number
    std::int16_t distance{};
    char surface{};            // '0' dirt, '1' turf, '2' jump
    std::int8_t place{};       // racecourse code
    std::int32_t classlevel{};
};
