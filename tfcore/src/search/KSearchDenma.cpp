/*
 * Fetches a race list between one year's date bounds; a year below 1 calls the one-argument query
 * with 0 instead.
 */
#include "tfcore/KSearchDenma.h"

#include "search_rows.h"
#include "tflogic/denma.h"

KSearchDenma::KSearchDenma(ZOrivuDI* context) : KSearchRace(context) {}

KSearchDenma::~KSearchDenma() = default;

_tagRACELISTREC* KSearchDenma::searchrace(int year) {
    if (year < 1) return static_cast<_tagRACELISTREC*>(get_denmalist2date_ov(0));
    auto [from, to] = searchrows::year_bounds(year);
    return static_cast<_tagRACELISTREC*>(get_denmalist2date_exa(from, to));
}
