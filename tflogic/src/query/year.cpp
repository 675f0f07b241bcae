// Year range, search minimum years and quoting.
#include "tflogic/year.h"

#include <cstdio>
#include <cstring>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/frame.h"
#include "win/text.h"

namespace {

// Indexed by kind; 0 means not set, and get_search_min_year then answers with the last year.
int search_min[4] = {0, 0, 0, 0};

}  // namespace

int zqyear_column(int column, const char* label) {
    // The 10-byte year record: the two years of a kind at 0 and 5.
    ColumnLayout layout[4] = {SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN};
    // Rounds down to the even column of the pair: column 3 reads pair 2 and then takes the year at
    // offset 5.
    int pair = column / 2 * 2;
    layout[pair] = {0, 4, '0', 1};
    layout[pair + 1] = {5, 4, '0', 1};
    FetchSpec spec{238, 10, layout, 4, nullptr, label, ' ', nullptr};
    auto* rec = static_cast<char*>(fetch_records("", spec));
    // Gives -1 when the fetch brings no record.
    int year = get_rec_size(rec) > 0 ? mui(rec + (column % 2) * 5, 4) : -1;
    release_data(rec);
    return year;
}

int get_1st_year() { return zqyear_column(0, nullptr); }
int get_last_year() { return zqyear_column(1, nullptr); }

// Clamps the year between the first and last stored years and returns the result: with 1986 to
// 2024, 1950 becomes 1986. An unknown kind stores nothing but still gets the clamped year.
int set_search_min_year(int kind, int year) {
    int last = get_last_year(), first = get_1st_year();
    if (year < first) year = first;
    if (year > last) year = last;
    if (kind >= 0 && kind < 4) search_min[kind] = year;
    return year;
}

int get_search_min_year(int kind) {
    if (kind < 0 || kind >= 4) return get_1st_year();
    return search_min[kind] ? search_min[kind] : get_last_year();
}

char* make_year_term(char* out, int mask, int flags) {
    if (!out) return out;
    out[0] = 0;
    // An empty term means no restriction.
    if ((flags & ~mask) == 0 || (flags & 0x10)) return out;
    int y = get_1st_year();
    for (int kind = 0; kind < 4; ++kind) {
        if (flags & (1 << kind)) {
            int m = get_search_min_year(kind);
            // The latest minimum among the flagged kinds wins: 2010 and 2015 give 20150101.
            if (m > y) y = m;
        }
    }
    // out must hold 100 bytes.
    std::snprintf(out, 100, " ((ZQSEI2.NEGAHI)>=%d0101 AND (ZQSEI2.NEGAHI)<=%d1231)", y, get_last_year());
    return out;
}

// Doubles each quote, so "O'B" becomes "O''B". out needs up to twice the length plus 1.
char* escape_quote(char* out, const char* text) {
    if (!out) return out;
    size_t o = 0;
    const char* end = text ? text + std::strlen(text) : nullptr;
    for (const char* p = text; p && p < end;) {
        int n = win::char_len(p, end);
        if (n == 1 && *p == '\'') out[o++] = '\'';
        std::memcpy(out + o, p, static_cast<size_t>(n));
        o += static_cast<size_t>(n);
        p += n;
    }
    out[o] = 0;
    return out;
}
