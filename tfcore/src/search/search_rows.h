#pragma once
// What the search objects share: holding a condition block joined with
// another, checking the context, and turning a new record array into rows.
#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "tfbase/records.h"
#include "tfcore/ZOrivuDI.h"

namespace searchrows {

// False for a null context, and with 1001 for one not open.
inline bool opened(ZOrivuDI* db) {
    if (!db) return false;
    if (!db->isinit()) {
        db->seterror(1001, "", 0);
        return false;
    }
    return true;
}

// replace non-zero drops the held block first; then a copy of extra when none
// is held, else the AND of both (the held block stays when the join fails).
void join_block(void*& held, const void* extra, int replace);

// The day bounds of a year for the race-day list queries, which take the
// days strictly between them: one day outside 1 January and 31 December.
// Only the first four digits of the year's decimal text count.
struct YearBounds {
    int from, to;
};
inline YearBounds year_bounds(int year) {
    int y = std::stoi(std::to_string(year).substr(0, 4));
    return {y * 10000 + 100, y * 10000 + 1232};
}

// Destroys the rows, releases the held records and makes one row per record
// of the new array with make(record): the count, 0 for an empty array
// (released), -1 with 1003 when a row cannot be made (nothing is held then).
template <class Row, class Rec, class Make>
int load(ZOrivuDI* db, std::vector<Row*>& rows, Rec*& held, Rec* fresh, Make make) {
    for (Row* r : rows) delete r;
    rows.clear();
    release_data(held);
    held = nullptr;
    int n = get_rec_size(fresh);
    if (n <= 0) {
        release_data(fresh);
        return 0;
    }
    db->clearerror();
    try {
        rows.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) rows.push_back(make(&fresh[i]));
    } catch (const std::bad_alloc&) {
        for (Row* r : rows) delete r;
        rows.clear();
        release_data(fresh);
        db->seterror(1003, "", 0);
        return -1;
    }
    held = fresh;
    return n;
}

}  // namespace searchrows
