#pragma once
// One past run of a runner, as the horse factors of the theory engine read
// it, from one race-history record (tflogic/uma.h).
#include <cstdint>

struct _tagRACERHYREC;

class KTheoryHorseRaceHorse {
public:
    KTheoryHorseRaceHorse() = default;
    explicit KTheoryHorseRaceHorse(const _tagRACERHYREC* rec);
    KTheoryHorseRaceHorse(const KTheoryHorseRaceHorse&) = default;
    KTheoryHorseRaceHorse& operator=(const KTheoryHorseRaceHorse&) = default;
    virtual ~KTheoryHorseRaceHorse();

    char racecode[12]{};
    std::int16_t time{};      // tenths of a second; 0 none recorded
    std::int16_t first3f{};   // tenths
    std::int16_t last3f{};    // tenths
    std::int16_t margin{};    // tenths; 0 for a winner
    std::int16_t kinryo{};    // tenths of a kilogram
    std::int16_t place{};     // racecourse code
    std::int32_t date{};      // YYYYMMDD
    std::int32_t kai{};
    char surface{};           // '0' dirt, '1' turf, '2' jump
    std::int16_t distance{};
    std::uint8_t spare{};
    std::int8_t tosu{};
    std::int8_t ninki{};
    std::int8_t chaku{};      // 99 without a finishing position
    std::int32_t odds{};      // tenths
    std::int32_t spindex{};   // speed index, whole
    std::int8_t baba{};
    std::int8_t gate{};
    std::int8_t classlevel{};
    char jockey[5]{};         // zero bytes when blank
    std::uint8_t tuka[4]{};
    std::uint8_t umaban{};
    std::uint8_t shibada{};
    std::int32_t utisoto{};
    std::uint8_t nyucyak{};
    std::int32_t rating{};    // written by the ratings loader
};
