/*
 * Holds one day's races for up to three meetings, as rows owned here and freed in the destructor.
 * The constructor copies the count, date and codes from the meeting list but loads no races; a
 * derived class then calls fill with its own fetch and row-maker functions. A fill works all or
 * nothing: a failure at one meeting empties them all and leaves an error code in the database
 * object.
 */
#include "tfcore/KDayRace.h"

#include <new>

#include "tfbase/records.h"
#include "tfcore/KMainraceList.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"

namespace {

using uchar = unsigned char;

uchar* u(std::string& s) { return reinterpret_cast<uchar*>(s.data()); }

}  // namespace

KDayRace::KDayRace(ZOrivuDI* context, KMainraceList* list) : db(context), placecount(0), date(0) {
    // A null list leaves a day without meetings: the count stays 0, so the accessors return an
    // empty text, 0 or null.
    if (!list) return;
    placecount = list->getplacecount();
    if (placecount < 0) placecount = 0;
    if (placecount > 3) placecount = 3;
    date = list->getdate();
    for (int i = 0; i < placecount; ++i) {
        code[i] = list->getcode(i);
        oldcode[i] = list->getoldcode(i);
    }
}

KDayRace::~KDayRace() { deletevector(); }

std::string KDayRace::getdate() { return KUtil::getdate(date); }

int KDayRace::getdaten() { return date; }

int KDayRace::getplacecount() { return placecount; }

std::string KDayRace::getplace(int meeting) {
    // The size is tested here because the callee gets a bare pointer and no length.
    if (meeting < 0 || meeting >= getplacecount() || meeting >= 3 || code[meeting].size() < 2) return {};
    return KUtil::getplace(u(code[meeting]), false);
}

std::string KDayRace::getkaisai(int meeting) {
    if (meeting < 0 || meeting >= getplacecount() || meeting >= 3 || oldcode[meeting].size() < 10) return {};
    return KUtil::getkaisai(u(oldcode[meeting]), true);
}

int KDayRace::getracecount(int meeting) {
    if (meeting < 0 || meeting >= getplacecount() || meeting >= 3) return 0;
    return static_cast<int>(racelist[meeting].size());
}

KRaceList* KDayRace::list(int meeting, int race) {
    if (meeting < 0 || meeting >= getplacecount() || meeting >= 3) return nullptr;
    if (race < 0 || race >= getracecount(meeting)) return nullptr;
    return racelist[meeting][static_cast<size_t>(race)];
}

void KDayRace::print(std::ostream&) {}

void KDayRace::deletevector() {
    for (auto& rows : racelist) {
        for (KRaceList* row : rows) delete row;
        rows.clear();
    }
}

void KDayRace::fill(void* (*fetch)(const char* code), KRaceList* (*make)(ZOrivuDI* db, void* rec)) {
    deletevector();
    if (db) db->clearerror();
    for (int i = 0; i < placecount && i < 3; ++i) {
        // Every race of that racecourse on that day.
        std::string query = code[i] + "00";
        // A meeting code must have ten characters, twelve with the added "00"; another length
        // counts as a failed fetch.
        void* rows = query.size() == 12 ? fetch(query.c_str()) : nullptr;
        if (!rows) {
            if (db) db->seterror(1002, "", 0);
            deletevector();
            return;
        }
        int n = get_rec_size(rows);
        bool ok = true;
        try {
            // Reserving first keeps push_back from reallocating and throwing, which would lose the
            // row just made.
            racelist[i].reserve(static_cast<size_t>(n));
            for (int k = 0; k < n && ok; ++k) {
                KRaceList* row = make(db, get_recat(rows, k));
                if (row) racelist[i].push_back(row);
                else ok = false;
            }
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        release_data(rows);
        if (!ok) {
            if (db) db->seterror(1003, "", 0);
            deletevector();
            return;
        }
    }
}
