/*
 * Offers graded races in two steps: execname picks a grade and lists its race names, then execrace
 * turns one name of that list into KRaceList rows. names holds pointers into namerecs, so the
 * records have to outlive the lists, and current remembers which list is in use. The rows belong
 * to this object, and an execrace that gets its codes deletes the earlier ones.
 */
#include "tfcore/KSearchGradeRace.h"

#include <new>
#include <ostream>

#include "grade_names.h"
#include "tfbase/records.h"
#include "tfcore/KRaceList.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/race_search.h"

KSearchGradeRace::KSearchGradeRace(ZOrivuDI* context) : db(context), namerecs(nullptr), current(-1) {}

KSearchGradeRace::~KSearchGradeRace() {
    deleteracevector();
    deletevector();
    release_data(namerecs);
}

// Filed on every call: an execrace that ran out of memory empties the lists
// but keeps the records.
int KSearchGradeRace::execname(int grade) { return searchrows::file_grade_names(db, grade, namerecs, names, current); }

int KSearchGradeRace::getnamecount() { return searchrows::grade_name_count(names, current); }

std::string KSearchGradeRace::getname(int i) {
    return searchrows::grade_name(searchrows::grade_name_at(names, current, i));
}

std::string KSearchGradeRace::getew(int i) {
    const _tagRACENAMEREC* r = searchrows::grade_name_at(names, current, i);
    if (!r) return "";
    if (r->TOUZAI[0] == '1') return "東";
    if (r->TOUZAI[0] == '0') return "西";
    return "";
}

int KSearchGradeRace::execrace(int i) {
    // Null until execname has made a list current, which takes an opened context; that is why db
    // is used below without a check of its own.
    const _tagRACENAMEREC* r = searchrows::grade_name_at(names, current, i);
    if (!r) return -1;
    std::string name = searchrows::grade_name(r);
    auto* codes = static_cast<_tagRACECODEREC*>(get_racename_list(name.c_str(), r->GRADE[0], r->TOUZAI[0]));
    if (!codes) {
        db->seterror(1002, "", 0);
        return -1;
    }
    // A name without runnings empties the rows too: the rows are always
    // those of the name asked for last.
    deleteracevector();
    int n = get_rec_size(codes);
    try {
        // With the room reserved first, push_back cannot throw once a row has been made, so
        // running out of memory leaves no row outside the vector for deleteracevector to miss.
        races.reserve(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            std::string code(codes[k].RACECD, sizeof codes[k].RACECD);
            races.push_back(new KRaceList(db, code, false));
        }
    } catch (const std::bad_alloc&) {
        deleteracevector();
        deletevector();
        release_data(codes);
        db->seterror(1003, "", 0);
        return -1;
    }
    release_data(codes);
    return n;
}

int KSearchGradeRace::getracecount() {
    if (current < 0) return -1;
    return static_cast<int>(races.size());
}

KRaceList* KSearchGradeRace::result(int i) {
    if (current < 0 || i < 0 || i >= static_cast<int>(races.size())) return nullptr;
    return races[static_cast<std::size_t>(i)];
}

void KSearchGradeRace::print(std::ostream&) {}

void KSearchGradeRace::deleteracevector() {
    for (KRaceList* r : races) delete r;
    races.clear();
}

void KSearchGradeRace::deletevector() {
    for (auto& list : names) list.clear();
}
