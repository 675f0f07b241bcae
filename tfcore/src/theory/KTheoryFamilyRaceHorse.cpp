// The trainer and sire families' run rows: the same fields read the same
// way from a race-history record; the sire's also keep the going.
#include <cctype>

#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheorySireRaceHorse.h"
#include "tfcore/KTheoryStableRaceHorse.h"
#include "tfcore/KUtil.h"
#include "tflogic/uma.h"

namespace {

int num(const char* field, int n) {
    return KUtil::getnum(reinterpret_cast<unsigned char*>(const_cast<char*>(field)), n);
}

template <class Row>
void fill(Row& row, const _tagRACERHYREC* r) {
    row.chaku = static_cast<std::int8_t>(num(r->CYAKJUN, 2));
    // No digit test: an odd code keeps whatever number its bytes make.
    row.place = static_cast<std::int8_t>(10 * (r->RACECD[0] - '0') + (r->RACECD[1] - '0'));
    row.date = num(r->RACECD + 2, 8);
    row.kai = num(r->KAI, 2);
    row.surface = r->HIRSYO[0] == '1' ? '2' : r->SHIBADA[0];
    row.distance = static_cast<std::int16_t>(num(r->KYORI, 4));
    // A condition beginning with a blank reads 0, which is no class.
    char grade = r->GRADE[0];
    bool unread = (grade == ' ' || grade == 0) && !std::isdigit(static_cast<unsigned char>(r->JYOKEN1[0]));
    row.classlevel = static_cast<decltype(row.classlevel)>(unread ? 0 : KCalcTheory::class_level(grade, r->JYOKEN1, 0));
}

}  // namespace

KTheoryStableRaceHorse::KTheoryStableRaceHorse(const _tagRACERHYREC* r) {
    if (r) fill(*this, r);
}

KTheoryStableRaceHorse::~KTheoryStableRaceHorse() = default;

KTheorySireRaceHorse::KTheorySireRaceHorse(const _tagRACERHYREC* r) {
    if (!r) return;
    fill(*this, r);
    baba = static_cast<std::int8_t>(r->BABA[0] - '0');
}

KTheorySireRaceHorse::~KTheorySireRaceHorse() = default;
