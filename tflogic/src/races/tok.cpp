// Special registrations in the race-card records.
#include "tflogic/tok.h"

#include <cstring>
#include <string>
#include <vector>

#include "query/bound.h"
#include "tfbase/records.h"
#include "tflogic/scp.h"
#include "zq_query.h"

namespace {

// The race card's layout, but the nominations counted in three digits at
// TOSU3 (TOSU stays blank).
std::vector<ColumnLayout> tok_layout() {
    // Only the copy is changed. Columns keep their number and order, so each still lines up with
    // its place in the select.
    std::vector<ColumnLayout> l(denma_layout, denma_layout + denma_layout_columns);
    for (ColumnLayout& c : l)
        if (c.width && c.offset == static_cast<int>(offsetof(_tagRACEDREC, TOSU)))
            c = NUM_COLUMN(_tagRACEDREC, TOSU3);
    return l;
}

// Passed to fetch_special as after_row. It writes exactly eight zeros over FIXED, with no
// terminator.
void finish_tok(char* rec) { std::memcpy(reinterpret_cast<_tagRACEDREC*>(rec)->FIXED, "00000000", 8); }
void finish_tokh(char* rec) { std::memcpy(reinterpret_cast<_tagRACEDHREC*>(rec)->FIXED, "00000000", 8); }

// Counts, then selects query `no` with the condition (its race code bound)
// and the order appended.
void* fetch_special(const char* table, int no, const char* label, const char* racecode, const char* order,
                    int width, const ColumnLayout* layout, int columns, void (*after_row)(char*)) {
    // A null racecode means no condition, so the whole table is read.
    cb_SCP_wnd(label, 0, 0);
    std::vector<std::string> params;
    std::string cond;
    if (racecode) {
        cond = " where racecd=?";
        params.emplace_back(racecode, 12);
    }
    // A negative count is a failure and gives null; zero gives an empty block without running the
    // select.
    int n = tflogic_detail::count_bound(("select count(*) from " + std::string(table) + cond).c_str(), params);
    if (n < 0) return nullptr;
    if (n == 0) return alloc_data(width, 0);
    cb_SCP_wnd(label, 0, n);
    std::string sql = make_query_sql(no, "");
    if (sql.empty()) return nullptr;
    sql += cond;
    if (order) sql += order;
    auto* recs = static_cast<char*>(alloc_data(width, n));
    if (!recs) return nullptr;
    // Bytes no column writes, such as TOSU for ZQTOK1, stay blank because of this fill.
    std::memset(recs, ' ', static_cast<size_t>(width) * static_cast<size_t>(n));
    // run_bound can return null for an empty result too. `none` tells the two apart: set, it means
    // 0 rows; unset, -1 and a null result.
    bool none = false;
    void* st = tflogic_detail::run_bound(sql.c_str(), params, &none);
    int rows = st ? copy_rows(st, recs, n, width, layout, columns, after_row) : none ? 0 : -1;
    if (st) ZQB_freehstmt(static_cast<SQLHSTMT>(st));
    if (rows < 0) {
        release_data(recs);
        return nullptr;
    }
    if (rows < n) {
        // Rows went between the count and the select: hand out those read.
        void* fewer = realloc_data(recs, width, rows);
        // When shrinking fails, recs is still ours and has to be released here.
        if (!fewer) release_data(recs);
        return fewer;
    }
    return recs;
}

void* fetch_tok(const char* racecode, const char* order) {
    // Built once, on the first call, and kept, so layout.data() stays valid during the fetch.
    static const std::vector<ColumnLayout> layout = tok_layout();
    return fetch_special("ZQTOK1", 14, "特別登録検索中", racecode, order, sizeof(_tagRACEDREC), layout.data(),
                         static_cast<int>(layout.size()), finish_tok);
}

}  // namespace

void* get_tok2code(const char* racecode) {
    if (!is_full_code(racecode)) return nullptr;
    return fetch_tok(racecode, nullptr);
}

// Without a race code the rows of all races come back in race code order.
void* get_tok2all() { return fetch_tok(nullptr, " order by racecd"); }

void* get_tokh2code(const char* racecode) {
    if (!is_full_code(racecode)) return nullptr;
    return fetch_special("ZQTOK2", 15, "特別登録馬検索中", racecode, " order by UMABAN", sizeof(_tagRACEDHREC),
                         denmah_layout, denmah_layout_columns, finish_tokh);
}
