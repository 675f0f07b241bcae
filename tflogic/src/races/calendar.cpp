// The race calendar.
#include "tflogic/calendar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "query/bound.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/denma.h"
#include "tflogic/race.h"
#include "tflogic/scp.h"
#include "zq_odbc.h"
#include "zq_query.h"
#include "zq_register.h"

namespace {

// Reads the n columns of the current row (128 bytes each): 0 more rows, 1
// the last row, -1 a failure.
int read_columns(SQLHSTMT st, int n, char (*col)[128]) {
    // Each column overwrites rc, so the value returned is the last column's; that one tells
    // whether more rows follow.
    int rc = 0;
    for (int j = 0; j < n; ++j) {
        col[j][0] = 0;
        rc = ZQB_sqlgetdata2(st, n, j + 1, col[j], sizeof col[j]);
        if (rc == -1) return -1;
    }
    return rc;
}

}  // namespace

// Counts first, then reads, because the record block is sized from the count. Null means failure;
// a calendar with no matching day gives a list of zero records instead, so callers can tell the
// two apart.
void* race_day_list(const std::string& where, const char* count_column, const std::string& label) {
    cb_SCP_wnd(label.c_str(), 0, 0);
    int n = ZQB_reccnt_direct(("select count(*) from ZQCALENDER " + where).c_str());
    if (n < 0) return nullptr;
    if (n == 0) return alloc_data(sizeof(_tagRACELISTREC), 0);
    cb_SCP_wnd(label.c_str(), n, 0);
    // Twelve columns in all: the date, the course count, three groups of code, KAIHI and count,
    // then YOBI35. Group k starts at col[2 + k * 3], so the third group is col[8] to col[10].
    std::string sql = "select RDATE, KCNT";
    for (int k = 1; k <= 3; ++k) {
        char cols[96];
        std::snprintf(cols, sizeof cols, ", RACEKCODE%d, KAIHI%d, %s%d", k, k, count_column, k);
        sql += cols;
    }
    sql += ", YOBI35 from ZQCALENDER " + where;
    SQLHSTMT st = ZQB_sqldirect(sql.c_str());
    if (!st) return nullptr;
    auto* recs = static_cast<_tagRACELISTREC*>(alloc_data(sizeof(_tagRACELISTREC), n));
    if (!recs) {
        ZQB_freehstmt(st);
        return nullptr;
    }
    // Index of the next free record. A day whose counts are all zero does not advance it, so the
    // next row reuses the slot, which is why the slot is cleared for each row. If the second of
    // three rows is such a day, the third lands in recs[1].
    int kept = 0;
    for (int row = 0; row < n; ++row) {
        char col[12][128];
        int rc = read_columns(st, 12, col);
        if (rc == -1) {
            ZQB_freehstmt(st);
            release_data(recs);
            return nullptr;
        }
        _tagRACELISTREC& r = recs[kept];
        std::memset(&r, 0, sizeof r);
        str2buf_ex(r.RDATE, col[0], '0', 1, 8);
        // The record has three course slots, whatever the count says.
        int courses = std::min(std::atoi(col[1]), 3);
        // used packs the courses that have a count to the front of COURSE: with counts 12, 0, 11
        // the third course goes to COURSE[1].
        int used = 0, total = 0;
        for (int k = 0; k < courses; ++k) {
            const char* code = col[2 + k * 3];
            const char* kaihi = col[3 + k * 3];
            int c = std::atoi(col[4 + k * 3]);
            if (c == 0) continue;
            RaceListCourse& e = r.COURSE[used++];
            str2buf_ex(e.CODE, code, ' ', 0, 10);
            size_t kl = std::strlen(kaihi);
            // KAIHI is split at two bytes: "0304" gives KAI "03" and NICHI "04". A shorter text
            // copies only what it has, leaving the rest zero from the memset.
            std::memcpy(e.KAI, kaihi, std::min<size_t>(kl, 2));
            if (kl > 2) std::memcpy(e.NICHI, kaihi + 2, std::min<size_t>(kl - 2, 2));
            total += c;
        }
        if (total != 0) {
            std::sort(r.COURSE, r.COURSE + used, [](const RaceListCourse& a, const RaceListCourse& b) {
                return std::memcmp(a.CODE, b.CODE, 10) < 0;
            });
            ++kept;
        }
        // Rows may run out before n is reached. The bound n also keeps rows added after the count
        // from running past the block.
        if (rc == 1) break;
    }
    ZQB_freehstmt(st);
    // Trims the unused tail. When this fails the old block is still ours and has to be released.
    void* cut = realloc_data(recs, sizeof(_tagRACELISTREC), kept);
    if (!cut) {
        release_data(recs);
        return nullptr;
    }
    auto* out = static_cast<_tagRACELISTREC*>(cut);
    // The select has no order by, so the dates are put in order here; rows of equal date keep the
    // order they were read in.
    std::stable_sort(out, out + kept, [](const _tagRACELISTREC& a, const _tagRACELISTREC& b) {
        return mui(a.RDATE, 8) < mui(b.RDATE, 8);
    });
    return out;
}

// Both bounds are exclusive: the days from and to are not listed themselves.
void* get_racelist2date_exa(int from, int to) {
    char where[96];
    std::snprintf(where, sizeof where, "where RDATE > %8d and RDATE < %8d", from, to);
    return race_day_list(where, "SEIRCNT", "成績リスト");
}

void* get_racelist2date_ex(const char* year, const char*) {
    // Four bytes are read from year, so a text that ends earlier is refused. "2024" becomes the
    // bounds 20240101 and 20241231.
    if (!year || std::memchr(year, 0, 4)) return nullptr;
    int y = mui(year, 4);
    return get_racelist2date_exa(y * 10000 + 101, y * 10000 + 1231);
}

// Works in three steps: read all days into memory, look up the first race of each course, then
// write every day in one transaction. Returns 0 when done or when the calendar is empty, -1 on
// failure.
int racecalender_update() {
    int n = ZQB_reccnt_direct("select count(*) from ZQCALENDER ");
    if (n < 0) return -1;
    if (n == 0) return 0;
    SQLHSTMT st = ZQB_sqldirect("select RDATE, RACEKCODE1, RACEKCODE2, RACEKCODE3 from ZQCALENDER ");
    if (!st) return -1;
    struct Day {
        int date;
        std::string code[3], kaihi[3];
    };
    std::vector<Day> days;
    for (int row = 0; row < n; ++row) {
        Day d{};
        char col[4][128];
        int rc = read_columns(st, 4, col);
        if (rc == -1) {
            ZQB_freehstmt(st);
            return -1;
        }
        d.date = std::atoi(col[0]);
        for (int k = 0; k < 3; ++k) d.code[k] = col[k + 1];
        days.push_back(d);
        if (rc == 1) break;
    }
    ZQB_freehstmt(st);
    for (Day& d : days) {
        for (int k = 0; k < 3; ++k) {
            // The first short or blank code ends the day's courses. Those left out keep an empty
            // kaihi, and the update writes that empty text.
            if (d.code[k].size() < 10 || d.code[k][0] == ' ') break;
            std::string race = d.code[k].substr(0, 10) + "01";
            auto* r = static_cast<_tagRACERMREC*>(get_race2code_1_ex(race.c_str(), 1));
            // Two bytes of each, the same form race_day_list takes apart again.
            if (r && get_rec_size(r) > 0) d.kaihi[k] = std::string(r->KAI, 2) + std::string(r->KAISAI, 2);
            release_data(r);
        }
    }
    // All days or none: a failed statement rolls back the ones before it.
    tfstore::WriteTxn txn;
    if (!txn.begin(get_current_hdbc())) {
        txn.end(false);
        return -1;
    }
    for (const Day& d : days) {
        char sql[128];
        std::snprintf(sql, sizeof sql, "update ZQCALENDER set KAIHI1 = ?, KAIHI2 = ?, KAIHI3 = ? where RDATE = %d",
                      d.date);
        auto* s = static_cast<SQLHSTMT>(tflogic_detail::run_bound(sql, {d.kaihi[0], d.kaihi[1], d.kaihi[2]}));
        if (!s) {
            txn.end(false);
            return -1;
        }
        ZQB_freehstmt(s);
    }
    return txn.end(true) ? 0 : -1;
}
