/*
 * Lists a year's race days as KMainraceList rows. exec gets the records from searchrace, which
 * KSearchSeiseki supplies, and load replaces the old rows and records with the new ones, both
 * owned here.
 */
#include "tfcore/KSearchRace.h"

#include "search_rows.h"
#include "tfcore/KMainraceList.h"
#include "tflogic/denma.h"

KSearchRace::KSearchRace(ZOrivuDI* context) : db(context), recs(nullptr) {}

KSearchRace::~KSearchRace() {
    deletevector();
    release_data(recs);
}

int KSearchRace::exec(int year) {
    if (!searchrows::opened(db)) return -1;
    _tagRACELISTREC* fresh = searchrace(year);
    // A failed fetch returns before load, so the earlier rows and records stay usable.
    if (!fresh) {
        db->seterror(1002, "", 0);
        return -1;
    }
    ZOrivuDI* context = db;
    return searchrows::load(db, days, recs, fresh,
                            [context](_tagRACELISTREC* r) { return new KMainraceList(context, r, false); });
}

KMainraceList* KSearchRace::result(int i) const {
    if (i < 0 || i >= static_cast<int>(days.size())) return nullptr;
    return days[static_cast<std::size_t>(i)];
}

void KSearchRace::deletevector() {
    for (KMainraceList* d : days) delete d;
    days.clear();
}
