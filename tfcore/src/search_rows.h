#pragma once
// What the search objects share: holding a condition block joined with
// another, and turning a new record array into rows.
#include <cstddef>
#include <new>
#include <vector>

#include "tfbase/records.h"
#include "tfcore/ZOrivuDI.h"

namespace searchrows {

// replace non-zero drops the held block first; then a copy of extra when none
// is held, else the AND of both (the held block stays when the join fails).
void join_block(void*& held, const void* extra, int replace);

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
