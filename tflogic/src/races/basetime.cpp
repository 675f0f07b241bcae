// Base times, daily course corrections and the speed index.
#include "tflogic/basetime.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "query/bound.h"
#include "odds/odds_text.h"
#include "tflogic/code_table.h"
#include "tflogic/scp.h"
#include "tflogic/year.h"
#include "user/userdata.h"
#include "zq_odbc.h"
#include "zq_query.h"

using namespace tflogic_detail;

namespace {

// While this is null, index_progress reports through cb_SCP_wnd instead.
MkIdxCallback g_mkidx = nullptr;

void index_progress(const char* text) {
    if (g_mkidx) g_mkidx(text, 0, 0);
    else cb_SCP_wnd(text, 0, 0);
}

constexpr const char* place_names[] = {"京都", "阪神", "中京", "小倉", "東京",
                                       "中山", "福島", "新潟", "札幌", "函館"};

// The two classes adjoin without overlap: texts up to 08999 belong to class 0, from 09000 to class
// 1.
const char* class_condition(int cls) {
    return cls == 0 ? "JYOKEN1>='05000' and JYOKEN1<='08999'" : "JYOKEN1>='09000' and JYOKEN1<='14999'";
}

// The SQL counterpart of time_tenths. Times must be averaged in tenths because the digits are not
// a decimal number: "0599" and "1001" are 599 and 601, with the mean 600, or "1000".
constexpr const char* time_avg =
    "CLng(Avg(CLng(Mid(KTIME,1,1))*600+CLng(Mid(KTIME,2,2))*10+CLng(Mid(KTIME,4,1))))";

// A 4-character time (m ss t) in tenths; -1 when it is not four digits.
int time_tenths(const char* t) {
    // Stops at the first character that is no digit, a NUL included, so a short text is not read
    // past its end. "1345" gives 600 + 340 + 5 = 945.
    for (int i = 0; i < 4; ++i)
        if (t[i] < '0' || t[i] > '9') return -1;
    return (t[0] - '0') * 600 + ((t[1] - '0') * 10 + (t[2] - '0')) * 10 + (t[3] - '0');
}

// The rows of a query, every column as text; false when it failed. Rows a
// column of which cannot be read are left out.
bool rows_of(const std::string& sql, const std::vector<std::string>& texts, int columns,
             std::vector<std::vector<std::string>>& out) {
    bool none = false;
    auto st = static_cast<SQLHSTMT>(run_bound(sql.c_str(), texts, &none));
    // No row is a success with out left as it was; only a failed run gives false.
    if (!st) return none;
    // run_bound has already fetched the first row, so the loop starts as if a fetch had succeeded
    // and fetches again only after reading it.
    for (int f = 1; f == 1; f = zqb_fetch_checked(st)) {
        std::vector<std::string> row;
        bool ok = true;
        for (int c = 1; c <= columns && ok; ++c) {
            char buf[256] = "";
            ok = zqb_get_text(st, c, buf, sizeof buf) == 0;
            row.emplace_back(buf);
        }
        if (ok) out.push_back(std::move(row));
    }
    ZQB_freehstmt(st);
    return true;
}

// Takes the first column of the first row; without a row it returns false and leaves out
// unchanged.
bool one_int(const std::string& sql, const std::vector<std::string>& texts, int& out) {
    std::vector<std::vector<std::string>> rows;
    if (!rows_of(sql, texts, 1, rows) || rows.empty()) return false;
    out = std::atoi(rows[0][0].c_str());
    return true;
}

bool valid_code(const char* racecode, int n) {
    return racecode && entry_number(racecode, n) >= 0 && static_cast<int>(strnlen(racecode, 12)) >= n;
}

}  // namespace

// Stores the averages of one meeting and class, returning how many were stored, 0 when there was
// nothing to average, or -1 for bad arguments or a failure.
int make_base_time(const char* year, const char* place, const char* kai, int cls) {
    if (!year || !place || !kai || (cls != 0 && cls != 1)) return -1;
    int y = entry_number(year, 4), p = entry_number(place, 2), k = entry_number(kai, 2);
    // p also indexes place_names, hence the upper limit of 9.
    if (y < 0 || p < 0 || p > 9 || k < 0) return -1;
    char text[128];
    std::snprintf(text, sizeof text, "基準タイム計算中[%d %d%s]", y, k, place_names[p]);
    cb_SCP_wnd(text, 0, 0);
    char sql[512];
    // One average per stored key: every race class of the meeting together.
    std::snprintf(sql, sizeof sql,
                  "select %s,NE,KAI,BASYOCD,SHIBADA,KYORI from ZQSEI2 where NE=%d and KAI='%02d' and BASYOCD='%02d' "
                  "and (%s) and CYAKJUN>='01' and CYAKJUN<='05' GROUP BY NE,BASYOCD,KAI,SHIBADA,KYORI",
                  time_avg, y, k, p, class_condition(cls));
    std::vector<std::vector<std::string>> rows;
    if (!rows_of(sql, {}, 6, rows)) return -1;
    int stored = 0;
    for (const auto& r : rows) {
        std::snprintf(text, sizeof text, "基準タイム登録中[%d %d%s]", y, k, place_names[p]);
        cb_SCP_wnd(text, stored + 1, 0);
        int ne = std::atoi(r[1].c_str()), kyori = std::atoi(r[5].c_str()), avg = std::atoi(r[0].c_str());
        // The old row goes first, so a repeated run replaces the average instead of adding a
        // second one. Class 0 uses ZQBASETIME1, class 1 ZQBASETIME2.
        std::snprintf(sql, sizeof sql,
                      "delete from ZQBASETIME%d where NE=%d and BASYOCD=? and KAI=? and SHIBADA=? and KYORI=%d",
                      cls + 1, ne, kyori);
        // The select lists KAI before BASYOCD, while the markers here want BASYOCD first; hence
        // r[3] before r[2].
        exec_bound(sql, {r[3], r[2], r[4]});
        std::snprintf(sql, sizeof sql, "insert into ZQBASETIME%d values(%d,?,?,?,%d,%d)", cls + 1, ne, kyori, avg);
        if (!exec_bound(sql, {r[3], r[2], r[4]})) {
            ZQB_commit(0);
            cb_SCP_wnd("", 0, 0);
            return -1;
        }
        ++stored;
    }
    ZQB_commit(1);
    cb_SCP_wnd("", 0, 0);
    return stored;
}

int make_base_time_all() {
    int first = get_1st_year(), last = get_last_year();
    // With no stored years first is -1, so the loop does not run and the result is 0.
    for (int y = first; first > 0 && y <= last; ++y) {
        char year[16];
        std::snprintf(year, sizeof year, "%04d", y);
        for (int p = 0; p <= 9; ++p) {
            char place[16];
            std::snprintf(place, sizeof place, "%02d", p);
            for (int k = 1; k <= 8; ++k) {
                char kai[16];
                std::snprintf(kai, sizeof kai, "%02d", k);
                if (make_base_time(year, place, kai, 0) < 0) return -1;
                int second = make_base_time(year, place, kai, 1);
                if (second < 0) return -1;
                // A meeting without averages for the second class ends the search at this place;
                // higher numbers are not tried. A failure ends the whole run, with earlier
                // meetings already committed.
                if (second == 0) break;
            }
        }
    }
    return 0;
}

// Computes one average afresh from ZQSEI2 without reading the stored tables.
int calc_base_time(char* out, const char* year, const char* place, const char* kai, const char* surface,
                   const char* distance, int cls) {
    if (!out) return -1;
    // Writes exactly four bytes and no terminator. They remain "0000" whenever no average can be
    // read.
    std::memcpy(out, "0000", 4);
    if (!year || !place || !kai || !surface || !distance || (cls != 0 && cls != 1)) return -1;
    int y = entry_number(year, 4), p = entry_number(place, 2), k = entry_number(kai, 2),
        s = entry_number(surface, 1), d = entry_number(distance, 4);
    if (y < 0 || p < 0 || k < 0 || s < 0 || d < 0) return -1;
    char sql[512];
    std::snprintf(sql, sizeof sql,
                  "select %s FROM ZQSEI2 where NE=%d and BASYOCD='%02d' and KAI='%02d' and (%s) and SHIBADA='%d' "
                  "and KYORI=%d and CYAKJUN>='01' and CYAKJUN<='05' GROUP BY NE,BASYOCD,KAI,SHIBADA,KYORI",
                  time_avg, y, p, k, class_condition(cls), s, d);
    bool none = false;
    auto st = static_cast<SQLHSTMT>(run_bound(sql, {}, &none));
    if (!st) return -1;
    int t = 0;
    bool read = zqb_get_int(st, 1, &t) == 0;
    ZQB_freehstmt(st);
    if (!read) return 0;
    char text[32];
    // The reverse of time_tenths: 945 gives 1, 34 and 5, so "1345".
    std::snprintf(text, sizeof text, "%d%02d%d", t / 600, (t / 10) % 60, t % 10);
    std::memcpy(out, text, 4);
    return 0;
}

// Returns the callback just set, not the previous one. Null sends progress back to cb_SCP_wnd.
MkIdxCallback set_mkidxcallback(MkIdxCallback callback) {
    g_mkidx = callback;
    return callback;
}

// Returns the day's correction for a place and surface, stored with 10000 added so that negative
// values stay positive. A stored row is used as it is; otherwise the value is computed and
// inserted. The result is 0 for an unusable code or a failed insert, though in the latter case out
// still has the value.
int get_cvtime(const char* racecode, int surface, int* out) {
    int cv = 0;
    if (out) *out = 0;
    if (!valid_code(racecode, 10)) return 0;
    int place = entry_number(racecode, 2), date = entry_number(racecode + 2, 8);
    // Place and surface share one number: place 5 with surface 1 gives 51.
    int plc = place * 10 + surface;
    char sql[512];
    std::snprintf(sql, sizeof sql, "select count(*) from ZQCVTIME where YMD=%d and PLC=%d", date, plc);
    int count = count_bound(sql, {});
    if (count > 0) {
        std::snprintf(sql, sizeof sql, "select CV from ZQCVTIME where YMD=%d and PLC=%d", date, plc);
        if (one_int(sql, {}, cv) && out) *out = cv;
        return count;
    }

    char name[64] = "";
    get_ncode2val(5, place, name, sizeof name);
    char text[160];
    std::snprintf(text, sizeof text, "%d年%2d月%2d日[%s]補正係数作成中", date / 10000, date / 100 % 100, date % 100,
                  name);
    index_progress(text);
    // The day's races by their code's first ten characters, bound.
    std::snprintf(sql, sizeof sql,
                  "select ZQSEI1.STIMER,ZQSEI1.BABA,ZQSEI2.KTIME from ZQSEI1 inner join ZQSEI2 on "
                  "ZQSEI1.RACECD=ZQSEI2.RACECD where Left(ZQSEI1.RACECD,10)=? and ZQSEI1.HIRSYO='0' and "
                  "ZQSEI1.SHIBADA='%d' and ZQSEI2.CYAKJUN='01'",
                  surface);
    std::vector<std::vector<std::string>> rows;
    rows_of(sql, {std::string(racecode, 10)}, 3, rows);
    int sum = 0, n = 0;
    for (const auto& r : rows) {
        int s = r[0].size() >= 4 ? time_tenths(r[0].c_str()) : -1, k = r[2].size() >= 4 ? time_tenths(r[2].c_str()) : -1;
        // Races with an unreadable time count neither in the sum nor in the divisor.
        if (s < 0 || k < 0) continue;
        sum += s - k;
        ++n;
    }
    // The mean of STIMER minus KTIME in tenths, cut towards zero. A mean of -12 is stored as 9988;
    // with no usable race the value is a neutral 10000.
    cv = (n ? sum / n : 0) + 10000;
    std::snprintf(sql, sizeof sql, "insert into ZQCVTIME (YMD,PLC,CV) values (%d,%d,%d)", date, plc, cv);
    bool stored = exec_bound(sql);
    ZQB_commit(stored ? 1 : 0);
    if (out) *out = cv;
    return stored ? 1 : 0;
}

// Uses the cached index if there is one, otherwise computes it and caches it. For example, a
// reference of 950, a time of 945 and a correction of 10012 give 5 - 12 = -7. At distance 1200
// that becomes -10; a pace digit of 2 on surface 0 adds 3, and w = 570 adds 2. The result is -5,
// stored as 9995.
int get_newzqidx(const char* racecode, int horse, int surface, int, int distance, int time, int w, int* out) {
    if (out) *out = 0;
    if (!valid_code(racecode, 12)) return 1;
    int place = entry_number(racecode, 2);
    if (place < 0 || place > 9) return 1;
    std::string code(racecode, 12);
    char sql[256];
    // The cached index, read in the one select that also tells whether
    // there is one.
    std::snprintf(sql, sizeof sql, "select ZQIDX from ZQNEWINDEX where RACECD=? and UMANO='%02d'", horse);
    if (int v = 0; one_int(sql, {code}, v)) {
        index_progress("指数取得中");
        if (out) *out = v - 10000;
        return 1;
    }
    index_progress("指数作成中");
    std::vector<std::vector<std::string>> race;
    rows_of("select STIMER,PACE from ZQSEI1 where RACECD=?", {code}, 2, race);
    // Without the race's row there is no reference time or pace: the
    // runner's own time, no pace term, and nothing cached.
    bool known = !race.empty() && race[0][0].size() >= 4 && time_tenths(race[0][0].c_str()) >= 0;
    // With no known reference the difference starts at 0, leaving the correction and the w term to
    // decide the result.
    int s = known ? time_tenths(race[0][0].c_str()) : time;
    int d = s - time;
    int cv = 10000;
    get_cvtime(racecode, surface, &cv);
    d -= cv - 10000;
    // Short distances stretch the difference and long ones shrink it; 1201 to 2000 leave it alone.
    // Truncation after adding 0.5 rounds 10.5 up to 11, but takes -10.5 to -10.
    if (distance <= 1200) d = static_cast<int>(std::trunc(d * 1.5 + 0.5));
    else if (distance > 2000) d = static_cast<int>(std::trunc(d / 1.5 + 0.5));
    int pace = 0;
    if (known) {
        int digit = race[0][1].empty() ? -1 : race[0][1][0] - '0';
        int step = surface == 0 ? 3 : 5;
        pace = digit == 0 ? -step : digit == 2 ? step : 0;
    }
    // Integer division drops the remainder towards zero: 575 adds 2, and 545 adds nothing.
    d += pace + (w - 550) / 10;
    if (out) *out = d;
    // Leaving this uncached lets a later call compute the index again once the race's row is
    // there.
    if (!known) return 1;
    std::snprintf(sql, sizeof sql, "insert into ZQNEWINDEX (RACECD,UMANO,ZQIDX) values (?,'%02d',%d)", horse,
                  d + 10000);
    ZQB_commit(exec_bound(sql, {code}) ? 1 : 0);
    return 1;
}
