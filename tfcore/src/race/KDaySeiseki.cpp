#include "tfcore/KDaySeiseki.h"

#include <new>

#include "tfcore/KRaceList.h"
#include "tflogic/race.h"

namespace {

// The race columns only: a day list shows no laps.
void* day_results(const char* code) { return get_race2code_1_ex(code, 1); }

KRaceList* result_row(ZOrivuDI* db, void* rec) {
    return new (std::nothrow) KRaceList(db, static_cast<_tagRACERMREC*>(rec), false);
}

}  // namespace

KDaySeiseki::KDaySeiseki(ZOrivuDI* context, KMainraceList* list, bool min) : KDayRace(context, list) {
    if (min) setracelist_min();
    else setracelist();
}

KDaySeiseki::~KDaySeiseki() = default;

void KDaySeiseki::setracelist() { fill(day_results, result_row); }

// The minimal day the ticket book builds lists the same rows: the day's
// races with their race columns, so its races can be shown and opened.
void KDaySeiseki::setracelist_min() { fill(day_results, result_row); }
