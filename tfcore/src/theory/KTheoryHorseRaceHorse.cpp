/*
 * Turns one race-history record into a horse's run row in a single pass, converting character
 * fields to small integers. A null record returns before any field is read, so the members keep
 * their initial values.
 */
#include "tfcore/KTheoryHorseRaceHorse.h"

#include <cstring>

#include "tfbase/fields.h"
#include "tfcore/KCalcTheory.h"
#include "tflogic/uma.h"

namespace {

int digit(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

}  // namespace

KTheoryHorseRaceHorse::KTheoryHorseRaceHorse(const _tagRACERHYREC* r) {
    if (!r) return;
    std::memcpy(racecode, r->RACECD, sizeof racecode);
    int t = mui(r->KTIME, 4);
    // The leading digit counts minutes and the rest are tenths of a second, so 1345 becomes 345 +
    // 1 * 600 = 945.
    time = static_cast<std::int16_t>(t % 1000 + t / 1000 * 600);
    first3f = static_cast<std::int16_t>(mui(r->UZENH3, 3));
    last3f = static_cast<std::int16_t>(mui(r->UKOUH3, 3));
    int sa = mui(r->TIMESA, 3);
    nyucyak = static_cast<std::uint8_t>(mui(r->NYUCYAK, 2));
    // The winner's margin is stored as 0, and so is a field of 998. This test needs nyucyak, which
    // is why that is read first.
    margin = static_cast<std::int16_t>(nyucyak == 1 || sa == 998 ? 0 : sa);
    kinryo = static_cast<std::int16_t>(mui(r->KINRYO, 3));
    place = static_cast<std::int16_t>(mui(r->RACECD, 2));
    date = mui(r->RACECD + 2, 8);
    kai = mui(r->KAI, 2);
    surface = r->HIRSYO[0] == '1' ? '2' : r->SHIBADA[0];
    distance = static_cast<std::int16_t>(mui(r->KYORI, 4));
    tosu = static_cast<std::int8_t>(mui(r->TOSU, 2));
    ninki = static_cast<std::int8_t>(mui(r->NINKI, 2));
    chaku = static_cast<std::int8_t>(mui(r->CYAKJUN, 2));
    odds = mui(r->ODDS, 5);
    spindex = mui(r->SPSISU, 3);
    baba = static_cast<std::int8_t>(digit(r->BABA[0]));
    gate = static_cast<std::int8_t>(mui(r->GATE, 2));
    classlevel = static_cast<std::int8_t>(KCalcTheory::class_level(r->GRADE[0], r->JYOKEN1, 0));
    // An all-blank code leaves jockey at its initial value instead of filling it with spaces.
    if (std::memcmp(r->BKISYCD, "     ", 5) != 0) std::memcpy(jockey, r->BKISYCD, sizeof jockey);
    for (int i = 0; i < 4; ++i) tuka[i] = static_cast<std::uint8_t>(mui(r->TUKA[i], 2));
    umaban = static_cast<std::uint8_t>(mui(r->UMABAN, 2));
    shibada = static_cast<std::uint8_t>(digit(r->SHIBADA[0]));
    utisoto = digit(r->UTISOTO[0]);
}

KTheoryHorseRaceHorse::~KTheoryHorseRaceHorse() = default;
