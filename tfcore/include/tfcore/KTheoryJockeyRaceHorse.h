#pragma once
// One ride of a jockey, as the jockey factors of the theory engine read it,
// from one race-history record (tflogic/uma.h). The field names are those
// of the other run rows, so the factor table filters every source alike.
#include <cstdint>

struct _tagRACERHYREC;

class KTheoryJockeyRaceHorse {
public:
    KTheoryJockeyRaceHorse() = default;
    explicit KTheoryJockeyRaceHorse(const _tagRACERHYREC* rec);
    KTheoryJockeyRaceHorse(const KTheoryJockeyRaceHorse&) = default;
    KTheoryJockeyRaceHorse& operator=(const KTheoryJockeyRaceHorse&) = default;
    virtual ~KTheoryJockeyRaceHorse();

    std::int8_t chaku{};       // 99 without a finishing position
    std::int32_t date{};       // YYYYMMDD
    std::int32_t kai{};        // meeting number
    std::int16_t distance{};
    char surface{};            // '0' dirt, '1' turf, '2' jump
    std::int8_t place{};       // racecourse code
    std::int8_t baba{};        // going code
    std::int8_t tosu{};        // runners of that race
    std::int8_t gate{};
    char kyusyacd[5]{};        // the horse's trainer then; zero bytes when blank
    std::int32_t classlevel{};
};
