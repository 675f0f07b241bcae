/*
 * Builds a jockey's run row from one race-history record, copying codes and converting numeric
 * fields; a null record leaves the members at their initial values.
 */
#include "tfcore/KTheoryJockeyRaceHorse.h"

#include <cstring>

#include "tfbase/fields.h"
#include "tfcore/KCalcTheory.h"
#include "tflogic/uma.h"

KTheoryJockeyRaceHorse::KTheoryJockeyRaceHorse(const _tagRACERHYREC* r) {
    if (!r) return;
    chaku = static_cast<std::int8_t>(mui(r->CYAKJUN, 2));
    date = mui(r->RACECD + 2, 8);
    kai = mui(r->KAI, 2);
    distance = static_cast<std::int16_t>(mui(r->KYORI, 4));
    // A first HIRSYO byte of '1' overrides the surface code with '2'.
    surface = r->HIRSYO[0] == '1' ? '2' : r->SHIBADA[0];
    place = static_cast<std::int8_t>((r->RACECD[0] - '0') * 10 + (r->RACECD[1] - '0'));
    // A going that is not a digit compares unequal to every race's.
    baba = static_cast<std::int8_t>(r->BABA[0] - '0');
    tosu = static_cast<std::int8_t>(mui(r->TOSU, 2));
    gate = static_cast<std::int8_t>(mui(r->GATE, 2));
    // Only the first byte is tested, so a code starting with a blank leaves kyusyacd untouched.
    if (r->BKYUSCD[0] != ' ') std::memcpy(kyusyacd, r->BKYUSCD, sizeof kyusyacd);
    classlevel = KCalcTheory::class_level(r->GRADE[0], r->JYOKEN1, 0);
}

KTheoryJockeyRaceHorse::~KTheoryJockeyRaceHorse() = default;
