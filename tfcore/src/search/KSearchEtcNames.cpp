/*
 * Looks up lists of names through an open context and turns the entries into row objects that a
 * caller reads by index. One class takes a kind from 2 to 7, reads a whole source list or walks a
 * code table, keeps the names that begin with a filter, and releases the source within the same
 * call. The other builds a condition text from a name and a mode, queries with it, and keeps the
 * record array beside the rows. Both own their rows, so a pointer from result must not outlive
 * deletevector or the object.
 */
#include "tfcore/KSearchEtcNames.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "condition_text.h"
#include "search_rows.h"
#include "tfbase/records.h"
#include "tfcore/KUtil.h"
#include "tflogic/code_table.h"
#include "tflogic/frame.h"
#include "tflogic/horse_search.h"
#include "tflogic/people.h"

namespace {

bool begins_with(const std::string& name, const char* filter) {
    // A null or empty filter keeps each name; the comparison is by bytes, not characters.
    if (!filter) return true;
    size_t n = std::strlen(filter);
    return name.size() >= n && std::memcmp(name.data(), filter, n) == 0;
}

// The list of a kind 2 to 6.
void* name_source(int kind) {
    switch (kind) {
    case 2: return get_umahm();
    case 3: return get_sirefm(0);
    case 4: return get_sirefm(1);
    case 5: return get_umabase(0);
    default: return get_umabase(1);
    }
}

template <class Row>
Row* row_at(const std::vector<Row*>& rows, int i) {
    return i >= 0 && static_cast<size_t>(i) < rows.size() ? rows[static_cast<size_t>(i)] : nullptr;
}

template <class Row>
void destroy(std::vector<Row*>& rows) {
    for (Row* r : rows) delete r;
    rows.clear();
}

}  // namespace

KSearchEtcNames::KSearchEtcNames(ZOrivuDI* context) : db(context) {}

KSearchEtcNames::~KSearchEtcNames() { deletevector(); }

int KSearchEtcNames::exec(int kind, const char* filter) {
    // The rows go before the context check, so a failed call leaves an empty list.
    deletevector();
    if (!searchrows::opened(db)) return -1;
    db->clearerror();
    if (kind < 2 || kind > 7) return 0;
    void* list = nullptr;
    if (kind != 7) {
        list = name_source(kind);
        // A list that cannot be read is a database failure, not an empty one.
        if (!list) {
            db->seterror(1002, "", 0);
            return -1;
        }
    }
    // The row's name is the source's, trailing blanks cut.
    auto keep = [&](std::unique_ptr<KEtcNamesList> row) {
        if (!begins_with(row->name, filter)) return;
        // The row leaves its smart pointer only after push_back, so it is still freed when
        // push_back throws.
        rows.push_back(row.get());
        row.release();
    };
    try {
        if (kind == 7) {
            // Breeding places: every code of the class that has a text.
            for (int code = 0; code <= 255; ++code) {
                char text[40] = "";
                if (get_ncode2val(6, code, text, sizeof text) != 0 || !text[0]) continue;
                char no[8];
                std::snprintf(no, sizeof no, "%03d", code);
                keep(std::make_unique<KEtcNamesList>(db, text, no, 7));
            }
        } else {
            // The list is untyped and stepped through in bytes, so the size must match the kind: 2
            // to 4 hold one record type, 5 and 6 the other.
            size_t size = kind <= 4 ? sizeof(_tagUMAHMREC) : sizeof(_tagUMABASEREC);
            const char* recs = static_cast<const char*>(list);
            for (int i = 0, n = get_rec_size(list); i < n; ++i)
                keep(std::make_unique<KEtcNamesList>(db, recs + size * static_cast<size_t>(i), kind));
        }
    } catch (const std::bad_alloc&) {
        deletevector();
        release_data(list);
        db->seterror(1003, "", 0);
        return -1;
    }
    release_data(list);
    return count();
}

KEtcNamesList* KSearchEtcNames::result(int i) { return row_at(rows, i); }

void KSearchEtcNames::deletevector() { destroy(rows); }

KSearchDimSire::KSearchDimSire(ZOrivuDI* context) : db(context), records(nullptr) {}

KSearchDimSire::~KSearchDimSire() {
    deletevector();
    release_data(records);
}

int KSearchDimSire::exec(std::string name, int mode) {
    if (!searchrows::opened(db)) return -1;
    // Unlike in KSearchEtcNames, a refused call leaves the earlier rows in place.
    if (mode < 1 || mode > 4 || !searchrows::safe_name(name)) {
        db->seterror(1004, "", 0);
        return -1;
    }
    std::string cond;
    if (!name.empty()) {
        bool kanji = false;
        std::string n = KUtil::convstr(name, kanji, true);
        // The dam-sire search takes mode 4's pattern as SQL's: "*" and "?"
        // would otherwise only match themselves.
        if (mode == 4) conv_wildcard(n.data());
        cond = "N=" + n;
    }
    cond += "&T=" + std::to_string(mode);
    // Without a name the text starts at the mode: "&T=2" becomes "T=2".
    if (cond[0] == '&') cond.erase(0, 1);
    auto* fresh = static_cast<_tagUMADIMSIRE*>(get_umadimsire2cmd(cond.c_str()));
    if (!fresh) {
        db->seterror(1002, "", 0);
        return -1;
    }
    return searchrows::load(db, rows, records, fresh,
                            [this](const _tagUMADIMSIRE* r) { return new KDimSireList(db, r); });
}

KDimSireList* KSearchDimSire::result(int i) { return row_at(rows, i); }

void KSearchDimSire::deletevector() { destroy(rows); }
