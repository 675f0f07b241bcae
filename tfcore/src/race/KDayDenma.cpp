/*
 * Builds a day's race cards by handing the base class a fetch function and a row maker that yields
 * null when the row cannot be allocated.
 */
#include "tfcore/KDayDenma.h"

#include <new>

#include "tfcore/KRaceList.h"
#include "tflogic/denma.h"

namespace {

KRaceList* card_row(ZOrivuDI* db, void* rec) {
    return new (std::nothrow) KRaceList(db, static_cast<_tagRACEDREC*>(rec));
}

}  // namespace

KDayDenma::KDayDenma(ZOrivuDI* context, KMainraceList* list) : KDayRace(context, list) { setracelist(); }

KDayDenma::~KDayDenma() = default;

void KDayDenma::setracelist() { fill(get_denma2code, card_row); }
