/*
 * Supplies KSearchRace with a year's race days; for 2020 it asks for days strictly between
 * 20200100 and 20201232.
 */
#include "tfcore/KSearchSeiseki.h"

#include "search_rows.h"
#include "tflogic/calendar.h"

KSearchSeiseki::KSearchSeiseki(ZOrivuDI* context) : KSearchRace(context) {}

KSearchSeiseki::~KSearchSeiseki() = default;

_tagRACELISTREC* KSearchSeiseki::searchrace(int year) {
    auto [from, to] = searchrows::year_bounds(year);
    return static_cast<_tagRACELISTREC*>(get_racelist2date_exa(from, to));
}
