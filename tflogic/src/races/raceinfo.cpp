// Race information, history cuts, ratings, recommended bets, race names.
#include "tflogic/raceinfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "query/bound.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/frame.h"
#include "tflogic/scp.h"
#include "tflogic/uma.h"
#include "zq_query.h"

using tflogic_detail::count_bound;
using tflogic_detail::run_bound;

namespace {

// Reads race histories and ratings from the database and answers two lookups from fixed tables.
// Database readers check their codes, bind them as values and build blank-padded, fixed-width
// text. get_racey2codes gathers histories ordered by code so that the cutting functions can later
// slice one code's records out of the block without another query, and get_horserating sorts its
// records so that search_ratingrace can use a binary search. The bet lookup keeps its position in
// a file-wide cursor between calls, and race names are translated through one table in both
// directions.
#define T(f) TEXT_COLUMN(_tagUMARACEIREC, f)
#define N(f) NUM_COLUMN(_tagUMARACEIREC, f)
// The order matches the select list of kRaceiSql column by column, and the two base times must
// stay last, since get_uma2racei treats the final two columns apart.
const ColumnLayout kRaceiLayout[] = {
    T(RACECD), N(NEGAHI), T(KAI),    T(KAISAI), T(SHIBADA), T(USA),    T(UTISOTO), T(COURSE), N(KYORI), T(PACE), T(BABA),
    N(KINRYO), T(KTIME),  T(TIMESA), T(CYAKJUN), T(UZENH3), T(UKOUH3), T(STIMER),  T(STIMEO), N(BTIME1), N(BTIME2),
};
#undef T
#undef N
constexpr int kRaceiColumns = static_cast<int>(std::size(kRaceiLayout));

// Left joins keep a run that has no ZQSEI1 row or no base time; its missing columns come back
// NULL. The placeholder takes the horse's code.
constexpr const char* kRaceiSql =
    "select ZQSEI2.RACECD,ZQSEI2.NEGAHI,ZQSEI2.KAI,ZQSEI2.KAISAI,ZQSEI2.SHIBADA,ZQSEI2.USA,ZQSEI2.UTISOTO,"
    "ZQSEI2.COURSE,ZQSEI2.KYORI,ZQSEI2.PACE,ZQSEI2.BABA,ZQSEI2.KINRYO,ZQSEI2.KTIME,ZQSEI2.TIMESA,ZQSEI2.CYAKJUN,"
    "ZQSEI2.UZENH3,ZQSEI2.UKOUH3,ZQSEI1.STIMER,ZQSEI1.STIMEO,ZQBASETIME1.BTIME,ZQBASETIME2.BTIME from ((ZQSEI2 LEFT "
    "JOIN ZQSEI1 ON ZQSEI2.RACECD = ZQSEI1.RACECD) LEFT JOIN ZQBASETIME1 ON (ZQSEI2.KYORI = ZQBASETIME1.KYORI) AND "
    "(ZQSEI2.SHIBADA = ZQBASETIME1.SHIBADA) AND (ZQSEI2.KAI = ZQBASETIME1.KAI) AND (ZQSEI2.BASYOCD = "
    "ZQBASETIME1.BASYOCD) AND (ZQSEI2.NE = ZQBASETIME1.NE)) LEFT JOIN ZQBASETIME2 ON (ZQSEI2.KYORI = "
    "ZQBASETIME2.KYORI) AND (ZQSEI2.SHIBADA = ZQBASETIME2.SHIBADA) AND (ZQSEI2.KAI = ZQBASETIME2.KAI) AND "
    "(ZQSEI2.BASYOCD = ZQBASETIME2.BASYOCD) AND (ZQSEI2.NE = ZQBASETIME2.NE) where ZQSEI2.UMACD=? order by "
    "ZQSEI2.NEGAHI desc";

// The run of records whose code field (at offset, width) equals the code.
void* cut_run(void* histories, const char* code, size_t offset, int width) {
    // Copies the first unbroken stretch of matching records into a new block and leaves the input
    // to its owner. Records must already be grouped by the field: in a block ordered A, A, B, A a
    // search for A returns two. No match, like a malformed code, gives a block of zero records.
    auto* h = static_cast<_tagRACERHYREC*>(histories);
    int n = get_rec_size(h);
    if (!is_full_code(code, width)) return alloc_data(sizeof(_tagRACERHYREC), 0);
    auto field = [&](int i) { return reinterpret_cast<const char*>(&h[i]) + offset; };
    int i = 0;
    while (i < n && std::memcmp(field(i), code, static_cast<size_t>(width)) != 0) ++i;
    int j = i;
    while (j < n && std::memcmp(field(j), code, static_cast<size_t>(width)) == 0) ++j;
    void* r = alloc_data(sizeof(_tagRACERHYREC), j - i);
    if (r && j > i) std::memcpy(r, &h[i], static_cast<size_t>(j - i) * sizeof(_tagRACERHYREC));
    return r;
}

// Hands each row of a two-column select standing on its first row to `row`
// (each value as text, cut to 1023 bytes) and frees the statement; false
// when a read failed part-way.
template <class Row>
bool read_pairs(SQLHSTMT st, Row row) {
    int r = 0;
    do {
        char a[1024] = "", b[1024] = "";
        r = ZQB_sqlgetdata2(st, 2, 1, a, sizeof a);
        if (r == 0) r = ZQB_sqlgetdata2(st, 2, 2, b, sizeof b);
        else r = -1;
        if (r == -1) break;
        row(a, b);
    } while (r == 0);
    ZQB_freehstmt(st);
    return r != -1;
}

}  // namespace

void* get_uma2racei(const char* umacd) {
    if (!is_full_code(umacd, 7)) return nullptr;
    const std::vector<std::string> key{std::string(umacd, 7)};
    cb_SCP_wnd("成績競走馬情報検索中", 0, 0);
    int n = count_bound("select count(*) from ZQSEI2 where ZQSEI2.UMACD=?", key);
    if (n < 0) return nullptr;
    if (n == 0) return alloc_data(sizeof(_tagUMARACEIREC), 0);
    cb_SCP_wnd("成績競走馬情報検索中", n, 0);
    auto* recs = static_cast<_tagUMARACEIREC*>(alloc_data(sizeof(_tagUMARACEIREC), n));
    if (!recs) return nullptr;
    std::memset(recs, ' ', static_cast<size_t>(n) * sizeof(_tagUMARACEIREC));
    bool none = false;
    auto st = static_cast<SQLHSTMT>(run_bound(kRaceiSql, key, &none));
    if (!st) {
        if (none) return recs;  // the runs went between the count and the select
        release_data(recs);
        return nullptr;
    }
    int c = ZQB_rowcount(st);
    char value[1024];
    // kRaceiLayout is indexed by the statement's column number, so a different column count must
    // stop the read before it starts.
    bool failed = c != kRaceiColumns;
    // n bounds the rows even if more have been added since the count; with fewer, r ends the loop
    // and the records left over stay blank.
    for (int i = 0, r = 0; !failed && i < n && r == 0; ++i) {
        cb_SCP_wnd("成績競走馬情報取得", i + 1, n);
        char* rec = reinterpret_cast<char*>(&recs[i]);
        for (int j = 0; j < c; ++j) {
            value[0] = 0;
            r = ZQB_sqlgetdata3(st, 0, c, j + 1, value, sizeof value);
            if (r == -1) {
                failed = true;
                break;
            }
            const ColumnLayout& l = kRaceiLayout[j];
            // No base time for the course: the field stays blank.
            if (j >= kRaceiColumns - 2 && value[0] == 0) continue;
            str2buf_ex(rec + l.offset, value, static_cast<char>(l.pad), l.right, l.width);
            if (r == 1) break;
        }
    }
    ZQB_freehstmt(st);
    if (failed) {
        release_data(recs);
        return nullptr;
    }
    return recs;
}

// codes is a list of entries 13 bytes apart, each starting with its code; kind 0 reads horses, 1
// sires, 2 jockeys and 3 stables. A code with a character other than a digit is passed over
// silently, while one failed read returns null for the whole request and drops what was collected.
void* get_racey2codes(int kind, int count, int from, int to, const char* codes) {
    static const int kWidth[4] = {7, 7, 5, 5};
    if (kind < 0 || kind > 3 || (count > 0 && !codes)) return nullptr;
    const int width = kWidth[kind];
    // Each code once, in the order of the codes; only codes of digits go
    // to the database.
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) {
        const char* c = codes + 13 * static_cast<size_t>(i);
        bool ok = true;
        for (int k = 0; k < width; ++k) ok = ok && c[k] >= '0' && c[k] <= '9';
        if (ok) list.emplace_back(c, static_cast<size_t>(width));
    }
    // std::unique removes only neighbouring duplicates, so the sort must come first. It also
    // leaves each code's records side by side in the result, as cut_run needs.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    const bool dated = from > 0 && to > 0;
    char lo[16], hi[16];
    std::snprintf(lo, sizeof lo, "%08d", dated ? from : 0);
    // A to of 20240201 gives "20240200", no real day, but above 31 January and below 1 February,
    // which is all an upper bound needs.
    std::snprintf(hi, sizeof hi, "%08d", dated ? to - 1 : 0);  // the end date excluded
    std::vector<_tagRACERHYREC> all;
    for (const std::string& code : list) {
        const char* a = dated ? lo : nullptr;
        const char* b = dated ? hi : nullptr;
        void* runs = kind == 0   ? get_uma_racey2code(code.c_str())
                     : kind == 1 ? get_sire_racey2code(code.c_str(), a, b)
                     : kind == 2 ? get_jockey_racey2code(code.c_str(), a, b)
                                 : get_stable_racey2code(code.c_str(), a, b);
        if (!runs) return nullptr;
        auto* r = static_cast<_tagRACERHYREC*>(runs);
        for (int i = 0, n = get_rec_size(r); i < n; ++i) {
            // The horse's history has no period of its own.
            int date = mui(r[i].RACECD + 2, 8);
            if (kind == 0 && dated && (date < from || date >= to)) continue;
            all.push_back(r[i]);
        }
        release_data(runs);
    }
    void* out = alloc_data(sizeof(_tagRACERHYREC), static_cast<int>(all.size()));
    if (out && !all.empty()) std::memcpy(out, all.data(), all.size() * sizeof(_tagRACERHYREC));
    return out;
}

void* get_uma_racey2codes(void* h, const char* code) { return cut_run(h, code, offsetof(_tagRACERHYREC, UMACD), 7); }
void* get_sire_racey2codes(void* h, const char* code) {
    return cut_run(h, code, offsetof(_tagRACERHYREC, SYUBOCD), 7);
}
void* get_jockey_racey2codes(void* h, const char* code) {
    return cut_run(h, code, offsetof(_tagRACERHYREC, BKISYCD), 5);
}
void* get_stable_racey2codes(void* h, const char* code) {
    return cut_run(h, code, offsetof(_tagRACERHYREC, BKYUSCD), 5);
}

// Takes over the block: the caller must go on with the returned pointer only, since the block may
// be shrunk or released. An empty block is released and gives null.
void* delete_nouse_racey(void* histories) {
    auto* h = static_cast<_tagRACERHYREC*>(histories);
    if (!h) return nullptr;
    int n = get_rec_size(h);
    if (n == 0) {
        release_data(h);
        return nullptr;
    }
    int marked = 0;
    for (int i = 0; i < n; ++i) {
        _tagRACERHYREC& r = h[i];
        if (mui(r.CYAKJUN, 2) != 0) continue;
        int status = mui(r.CYAKFUK, 2);
        if (status == 34 || status == 35) {  // scratched, excluded
            // 0xFF is greater than any digit when compared as an unsigned byte, so the sort below
            // moves these records to the end, where the shrinking cuts them off.
            std::memset(r.RACECD, 0xFF, 12);
            ++marked;
        }
        // Every run left without a place gets 99, which puts it after the placed ones of its race.
        // This also happens when nothing is marked and the order is left alone.
        std::memcpy(r.CYAKJUN, "99", 2);
    }
    if (!marked) return h;
    // Date, racecourse, race, place; the marked records sort last.
    auto key = [](const _tagRACERHYREC& r) {
        const char* p = r.RACECD;
        return std::string(p + 2, 8) + std::string(p, 2) + std::string(p + 10, 2) + std::string(r.CYAKJUN, 2);
    };
    std::stable_sort(h, h + n, [&](const _tagRACERHYREC& a, const _tagRACERHYREC& b) {
        std::string ka = key(a), kb = key(b);
        return std::memcmp(ka.data(), kb.data(), ka.size()) < 0;
    });
    void* kept = realloc_data(h, sizeof(_tagRACERHYREC), n - marked);
    if (!kept) release_data(h);
    return kept;
}

// Returns bare three-character ratings, one record a row, without terminators. Null covers no
// rating as well as failure, unlike get_horserating, which gives an empty block when the horse has
// none.
void* get_racerating(const char* racecode, const char* umacd) {
    if (!is_full_code(racecode) || !is_full_code(umacd, 7)) return nullptr;
    const std::vector<std::string> key{std::string(racecode, 12), std::string(umacd, 7)};
    cb_SCP_wnd("RATING検索中", 0, 0);
    // Read once, no count first: none found (or a failure) is null.
    bool none = false;
    auto st = static_cast<SQLHSTMT>(run_bound("select rating from zqden2 where racecd=? and umacd=?", key, &none));
    if (!st) return nullptr;
    std::vector<char> ratings;
    int r = 0;
    do {
        char value[1024] = "";
        r = ZQB_sqlgetdata2(st, 1, 1, value, sizeof value);
        if (r == -1) break;
        ratings.resize(ratings.size() + 3);
        str2buf_ex(ratings.data() + ratings.size() - 3, value, ' ', 0, 3);
    } while (r == 0);
    ZQB_freehstmt(st);
    if (r == -1) return nullptr;
    const int n = static_cast<int>(ratings.size() / 3);
    auto* recs = static_cast<char*>(alloc_data(3, n));
    if (recs) std::memcpy(recs, ratings.data(), ratings.size());
    return recs;
}

// True with an empty map means the race has no ratings; false means a refused code or a failed
// read, and the map is then empty too, even if some rows had arrived.
bool get_raceratings(const char* racecode, std::map<std::string, std::string>& out) {
    out.clear();
    if (!is_full_code(racecode)) return false;
    cb_SCP_wnd("RATING検索中", 0, 0);
    const char* sql = "select umacd,rating from zqden2 where racecd=?";
    const std::vector<std::string> key{std::string(racecode, 12)};
    auto row = [&](const char* horse, const char* value) {
        char rating[3];
        str2buf_ex(rating, value, ' ', 0, 3);
        // A horse's first row, as the one-horse reader's first record.
        out.emplace(horse, std::string(rating, 3));
    };
    bool read = false;
    // A negative answer from the direct reader sends the query through the statement route; 1 is a
    // complete read and 0 a failed one, which is not tried again. Both routes feed the same row
    // function, so the map is filled by the same rules.
    if (const int direct = tflogic_detail::read_direct_pairs(sql, key, 1024, row); direct >= 0) {
        read = direct == 1;
    } else {
        bool none = false;
        auto st = static_cast<SQLHSTMT>(run_bound(sql, key, &none));
        if (!st) return none;
        read = read_pairs(st, row);
    }
    if (!read) out.clear();
    return read;
}

void* get_horserating(const char* umacd) {
    if (!is_full_code(umacd, 7)) return nullptr;
    const std::vector<std::string> key{std::string(umacd, 7)};
    cb_SCP_wnd("RATING検索中", 0, 0);
    // Read once into a growing buffer, no count first.
    bool none = false;
    auto st = static_cast<SQLHSTMT>(run_bound("select racecd,rating from zqden2 where umacd=?", key, &none));
    if (!st) return none ? alloc_data(sizeof(_tagHORSERATINGREC), 0) : nullptr;
    std::vector<_tagHORSERATINGREC> rows;
    if (!read_pairs(st, [&](const char* race, const char* value) {
            _tagHORSERATINGREC& h = rows.emplace_back();
            std::memset(&h, ' ', sizeof h);
            str2buf_ex(h.RACECD, race, ' ', 0, 12);
            std::memcpy(h.UMACD, umacd, 7);
            str2buf_ex(h.RATING, value, ' ', 0, 3);
        }))
        return nullptr;
    // search_ratingrace relies on this order and on the same 12-byte comparison; sorting by date
    // instead would break its binary search.
    std::sort(rows.begin(), rows.end(), [](const _tagHORSERATINGREC& x, const _tagHORSERATINGREC& y) {
        return std::memcmp(x.RACECD, y.RACECD, 12) < 0;
    });
    const int n = static_cast<int>(rows.size());
    auto* recs = static_cast<_tagHORSERATINGREC*>(alloc_data(sizeof(_tagHORSERATINGREC), n));
    if (recs) std::memcpy(recs, rows.data(), rows.size() * sizeof(_tagHORSERATINGREC));
    return recs;
}

// The result points into the ratings block, so it ends with that block and is not released on its
// own. The records must be in get_horserating's order.
void* search_ratingrace(void* ratings, const char* racecode) {
    auto* r = static_cast<_tagHORSERATINGREC*>(ratings);
    int n = get_rec_size(r);
    if (!r || !is_full_code(racecode)) return nullptr;
    auto it = std::lower_bound(r, r + n, racecode, [](const _tagHORSERATINGREC& x, const char* c) {
        return std::memcmp(x.RACECD, c, 12) < 0;
    });
    return it != r + n && std::memcmp(it->RACECD, racecode, 12) == 0 ? it : nullptr;
}

// ---------------------------------------------------------------------------
// Recommended trio bets: key, b, c, first rank, second rank, third ranks.

namespace {

struct BetRow {
    signed char key, b, c, first, second, third[10];
};
#define R(b, c, f, s, ...) {13, b, c, f, s, {__VA_ARGS__}}
// Rows with the same b and c stand together, which the cursor depends on; the row with key 0 ends
// the search.
const BetRow kBets[] = {
    R(1, 0, 1, 2, 5, 7, 8, 9), R(1, 0, 1, 3, 5, 6, 7), R(1, 0, 1, 4, 5, 7, 8),
    R(1, 1, 1, 2, 6, 7, 8, 9, 10), R(1, 1, 1, 3, 4, 5, 6, 7, 8),
    R(1, 2, 1, 2, 5, 6, 7, 8), R(1, 2, 1, 3, 6, 7, 8), R(1, 2, 1, 4, 6, 7, 8),
    R(1, 3, 1, 2, 6, 7, 9), R(1, 3, 1, 3, 6, 7, 8), R(1, 3, 1, 4, 6, 8), R(1, 3, 1, 5, 8, 9),
    R(1, 4, 1, 2, 5, 6, 7, 8, 9), R(1, 4, 1, 3, 5, 6, 7, 8, 9),
    R(2, 0, 2, 3, 4, 5, 6), R(2, 0, 2, 4, 5, 6), R(2, 0, 2, 5, 6), R(2, 0, 3, 4, 5, 6), R(2, 0, 3, 5, 6),
    R(2, 0, 4, 5, 6),
    R(2, 1, 1, 2, 6, 7, 8), R(2, 1, 1, 3, 7, 8, 9), R(2, 1, 1, 5, 6, 8), R(2, 1, 1, 6, 8, 9),
    R(2, 2, 1, 2, 6, 7, 8, 9), R(2, 2, 1, 4, 6, 7, 8), R(2, 2, 1, 5, 8, 9, 10),
    R(2, 3, 1, 2, 6, 7, 9), R(2, 3, 1, 3, 6, 7, 8), R(2, 3, 1, 4, 7, 8), R(2, 3, 1, 5, 6, 7),
    R(2, 4, 1, 2, 6, 7, 8, 9, 10), R(2, 4, 1, 3, 6, 7, 8, 9, 10),
    R(3, 0, 2, 3, 4, 5, 7), R(3, 0, 2, 4, 5, 7), R(3, 0, 2, 5, 7), R(3, 0, 3, 4, 5, 7), R(3, 0, 3, 5, 7),
    R(3, 0, 4, 5, 7),
    R(3, 1, 1, 2, 5, 6, 7, 9), R(3, 1, 1, 3, 5, 6, 7), R(3, 1, 1, 5, 6, 7, 8),
    R(3, 2, 1, 2, 5, 6, 7, 9), R(3, 2, 1, 3, 6, 7, 9), R(3, 2, 1, 4, 5, 6, 8),
    R(3, 3, 2, 3, 4, 5, 6), R(3, 3, 2, 4, 5, 6), R(3, 3, 2, 5, 6), R(3, 3, 3, 4, 5, 6), R(3, 3, 3, 5, 6),
    R(3, 3, 4, 5, 6),
    R(3, 4, 1, 2, 6, 7, 9), R(3, 4, 1, 3, 6, 8, 9), R(3, 4, 1, 4, 6, 7), R(3, 4, 1, 5, 8, 9),
    R(4, 0, 1, 2, 4, 5, 6, 8, 9), R(4, 0, 1, 3, 4, 5, 6, 7, 8),
    R(4, 1, 1, 2, 6, 8, 9), R(4, 1, 1, 3, 7, 8, 9), R(4, 1, 1, 4, 6, 7), R(4, 1, 1, 5, 6, 7),
    R(4, 2, 1, 2, 6, 7, 9), R(4, 2, 1, 3, 6, 7, 8), R(4, 2, 1, 4, 6, 7), R(4, 2, 1, 5, 6, 7),
    R(4, 3, 1, 2, 6, 7, 8, 9), R(4, 3, 1, 3, 5, 6, 7), R(4, 3, 1, 5, 6, 7, 8),
    R(4, 4, 1, 2, 7, 8, 9), R(4, 4, 1, 3, 7, 8, 9), R(4, 4, 1, 5, 6, 8), R(4, 4, 1, 6, 7, 8),
    {0, 0, 0, 0, 0, {}},
};
#undef R
static_assert(std::size(kBets) == 73);

struct BetCursor {
    int key = 0, b = 0, c = 0;
    size_t row = 0;
};
// One cursor for the whole program: a new first call moves it, so two walks cannot be interleaved.
// Its zero key makes a next call before any first return 0.
BetCursor g_bet;

}  // namespace

int get_recommendedbet_first(int key, int b, int c, int* out) {
    if (key < 13 || key > 18) return 0;
    // Values above 4 use the rows for 4; a negative value matches no row.
    b = std::min(b, 4);
    c = std::min(c, 4);
    // The whole table is searched, never past its end row.
    for (size_t i = 0; kBets[i].key != 0; ++i) {
        const BetRow& r = kBets[i];
        if (r.key == key && r.b == b && r.c == c) {
            g_bet = {key, b, c, i};
            // For (13, 1, 0) this returns the row 1, 2, 5, 7, 8, 9; two next calls give 1, 3, 5,
            // 6, 7 and 1, 4, 5, 7, 8, and a third returns 0 because its row belongs to (1, 1).
            return get_recommendedbet_next(out);
        }
    }
    return 0;
}

// out needs room for 12 ints: the first and second rank, then ten third ranks, with 0 in the
// places a bet does not use.
int get_recommendedbet_next(int* out) {
    if (!out || g_bet.key < 13 || g_bet.key > 18 || g_bet.row >= std::size(kBets)) return 0;
    const BetRow& r = kBets[g_bet.row];
    // The walk ends as soon as the row belongs to another group; the end row's key 0 stops it
    // after the last bet.
    if (r.key != g_bet.key || r.b != g_bet.b || r.c != g_bet.c) return 0;
    out[0] = r.first;
    out[1] = r.second;
    for (int i = 0; i < 10; ++i) out[2 + i] = r.third[i];
    ++g_bet.row;
    return 1;
}

// ---------------------------------------------------------------------------

void convert_racename(char* out, char* out_tag, const char* name, char tag, int direction) {
    // The first matching row wins, so order matters where a name repeats. "４歳牝馬特別" becomes
    // "フィリーズレビュー" with tag '0' or blank and "フローラステークス" with '1'; going back, "京王杯２歳ステークス" with
    // '1' or blank becomes "京王杯３歳ステークス", as that row stands before the "京成杯３歳ステークス" one.
    static const struct {
        const char* former;
        const char* present;
        char tag;
    } kNames[] = {
        {"函館３歳ステークス", "函館２歳ステークス", '1'},
        {"新潟３歳ステークス", "新潟２歳ステークス", '1'},
        {"小倉３歳ステークス", "小倉２歳ステークス", '0'},
        {"札幌３歳ステークス", "札幌２歳ステークス", '1'},
        {"デイリー杯３歳Ｓ", "デイリー杯２歳ステークス", '0'},
        {"京王杯３歳ステークス", "京王杯２歳ステークス", '1'},
        {"京成杯３歳ステークス", "京王杯２歳ステークス", '1'},
        {"東京スポーツ杯３歳ステークス", "東京スポーツ杯２歳ステークス", '1'},
        {"阪神３歳牝馬ステークス", "阪神ジュベナイルフィリーズ", '0'},
        {"朝日杯３歳ステークス", "朝日杯フューチュリティＳ", '1'},
        {"ラジオたんぱ杯３歳Ｓ", "ラジオたんぱ杯２歳ステークス", '0'},
        {"共同通信杯４歳ステークス", "共同通信杯", '1'},
        {"４歳牝馬特別", "フィリーズレビュー", '0'},
        {"ＮＺトロフィー４歳Ｓ", "ニュージーランドＴ", '1'},
        {"４歳牝馬特別", "フローラステークス", '1'},
        {"中日スポーツ賞４歳Ｓ", "ファルコンステークス", '0'},
        {"京都牝馬特別", "京都牝馬ステークス", '0'},
        {"阪神牝馬特別", "阪神牝馬ステークス", '0'},
        {"京王杯オータムハンデキャップ", "京成杯オータムハンデキャップ", '1'},
    };
    if (!out || !name) return;
    const char* result = name;
    char result_tag = tag;
    for (const auto& row : kNames) {
        const char* from = direction ? row.former : row.present;
        if (std::strcmp(from, name) == 0 && (tag == ' ' || tag == row.tag)) {
            result = direction ? row.present : row.former;
            result_tag = row.tag;
            break;
        }
    }
    // memmove allows out and name to be the same buffer. An unknown name is copied unchanged and
    // keeps the tag given; out must have room for the translated name, which can be longer, and
    // its terminator.
    std::memmove(out, result, std::strlen(result) + 1);
    if (out_tag) *out_tag = result_tag;
}
