/*
 * Turns runner records into KRaceHorse rows, whether they come from joined data, a condition block
 * or the caller. addparam builds the block in scmd and search runs it; search and execcd pass
 * their records through take, while setzoldata checks its own, and all three end in load. Rows are
 * made from pointers into recs, so both are replaced together and the rows go first.
 */
#include "tfcore/KSearchRaceHorse.h"

#include "search_rows.h"
#include "tfcore/KRaceHorse.h"
#include "tflogic/cross.h"
#include "tflogic/join.h"
#include "tflogic/race_scmd.h"
#include "tflogic/scmd.h"

namespace searchrows {

void join_block(void*& held, const void* extra, int replace) {
    if (replace) {
        release_data(held);
        held = nullptr;
    }
    if (!held) {
        held = dup_data(extra);
        return;
    }
    // add_cmd builds a new block from the two, so the old one can be released only after the join
    // has succeeded.
    if (void* both = add_cmd(held, extra)) {
        release_data(held);
        held = both;
    }
}

}  // namespace searchrows

KSearchRaceHorse::KSearchRaceHorse(ZOrivuDI* context) : db(context), recs(nullptr), scmd(nullptr) {}

KSearchRaceHorse::~KSearchRaceHorse() {
    deletevector();
    release_data(recs);
    release_data(scmd);
}

int KSearchRaceHorse::take(_tagRACERHREC* fresh) {
    if (!fresh) {
        if (db) db->seterror(1002, "", 0);
        return -1;
    }
    if (!db) {
        // The array was handed over by the fetch, so it is released here when there is no context
        // to build rows with.
        release_data(fresh);
        return -1;
    }
    return load(fresh);
}

int KSearchRaceHorse::load(_tagRACERHREC* records) {
    ZOrivuDI* context = db;
    return searchrows::load(db, rows, recs, records,
                            [context](_tagRACERHREC* r) { return new KRaceHorse(context, r); });
}

int KSearchRaceHorse::execcd(void* joinrows) {
    return take(static_cast<_tagRACERHREC*>(get_otherdata(joinrows, 5)));
}

KRaceHorse* KSearchRaceHorse::result(int i) const {
    if (i < 0 || i >= static_cast<int>(rows.size())) return nullptr;
    return rows[static_cast<std::size_t>(i)];
}

void* KSearchRaceHorse::getorgdata() { return recs; }

void* KSearchRaceHorse::getzoldata() { return recs; }

int KSearchRaceHorse::get_list_cnt() { return static_cast<int>(rows.size()); }

// Takes the records over through load. They must not be the array getorgdata returns, because load
// releases the held records before it reads the new ones.
int KSearchRaceHorse::setzoldata(_tagRACERHREC* records) {
    if (!searchrows::opened(db)) return -1;
    if (!records) {
        db->seterror(1002, "", 0);
        return -1;
    }
    return load(records);
}

void KSearchRaceHorse::addparam(_tagSCMD* extra, int replace) {
    void* held = scmd;
    searchrows::join_block(held, extra, replace);
    // join_block may have released the old block, so the pointer has to be written back even when
    // nothing was joined.
    scmd = static_cast<_tagSCMD*>(held);
}

_tagSCMD* KSearchRaceHorse::getparam() { return scmd; }

int KSearchRaceHorse::search(int fetch) {
    if (!scmd) return -1;
    // Counting leaves the rows and records as they are.
    if (fetch == 0) return get_race2cmd_count(scmd);
    return take(static_cast<_tagRACERHREC*>(get_race2cmd_sp2(scmd, 1)));
}

void KSearchRaceHorse::deletevector() {
    for (KRaceHorse* r : rows) delete r;
    rows.clear();
}
