// User indexes and user marks in the user database; every value is bound.
#include "tflogic/aix.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "query/bound.h"
#include "tfbase/records.h"
#include "tflogic/scp.h"
#include "userdata.h"
#include "zq_odbc.h"
#include "zq_query.h"
#include "zq_userdb.h"

using namespace tflogic_detail;

namespace {

// Registers a user's index file into ZQAIXNAME and ZQAIXDATA, keeps one mark per race and horse
// number in ZQUEMARKS, and hands rows back as arrays of fixed-width records. Calls that touch the
// tables check ZQB_IsUserDB before they open a UserDb for their statements. Readers count first
// and pass the count to read_rows, which needs at least that many rows. Writers finish with
// ZQB_commit, 1 after success and 0 after failure. last_error belongs to register_aixfile alone
// and keeps its value until the next registration.
int last_error = 0;

bool exec(const char* sql, const std::vector<std::string>& texts) { return exec_bound(sql, texts); }

// Exactly `rows` rows of text columns into records of `width` bytes, each
// column at its offset within its own width (zero-terminated there).
void* read_rows(const char* sql, const std::vector<std::string>& texts, int rows, int width,
                const std::vector<std::pair<int, int>>& fields, bool terminated) {
    // Callers may pass a failed count (-1) straight in and get null. Zero rows gives an empty
    // array without running the query.
    if (rows < 0) return nullptr;
    auto* out = static_cast<char*>(alloc_data(width, rows));
    if (!out || rows == 0) return out;
    bool none = false;
    auto st = static_cast<SQLHSTMT>(run_bound(sql, texts, &none));
    if (!st) {
        release_data(out);
        return nullptr;
    }
    // f starts at 1 because the row that run_bound leaves current is read before any fetch.
    int got = 0, f = 1;
    for (; got < rows && f == 1; ++got) {
        char* rec = out + got * width;
        for (size_t c = 0; c < fields.size(); ++c) {
            auto [offset, size] = fields[c];
            char buf[80] = {};
            // A terminated column must fit its zero inside size. An unterminated one fills all
            // size bytes, so one more byte is asked for and the zero falls outside the copied
            // part. The zeroed buf pads short text.
            zqb_get_text(st, static_cast<int>(c) + 1, buf, terminated ? size : size + 1);
            std::memcpy(rec + offset, buf, static_cast<size_t>(size));
            if (terminated) rec[offset + size - 1] = '\0';
        }
        // Fetches only while another row is wanted. If the rows run out early, f is no longer 1
        // and the loop ends with got below rows, which drops the whole array below.
        if (got + 1 < rows) f = zqb_fetch_checked(st);
    }
    ZQB_freehstmt(st);
    if (got < rows) {
        release_data(out);
        return nullptr;
    }
    return out;
}

// At most 6 fields of up to 127 characters; the rest of the line is ignored.
std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> f;
    size_t pos = 0;
    // An empty line yields one empty field, and "a,b" yields two, so callers must pad before
    // indexing.
    while (f.size() < 6) {
        size_t end = line.find(',', pos);
        f.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return f;
}

}  // namespace

int get_aixregerr() { return last_error; }

// Returns the number of data lines stored. A file holding only its name line also returns 0, but
// with last_error still 0, so get_aixregerr tells that from a failure.
int register_aixfile(const char* path) {
    last_error = 0;
    // The comma expression sets the error code and returns 0.
    if (!ZQB_IsUserDB()) return last_error = 1, 0;
    std::string bytes;
    if (!path || read_user_file(path, bytes, -1, true) != ReadResult::ok) return last_error = 2, 0;
    std::vector<std::string> lines = text_lines(bytes);
    if (lines.empty()) return last_error = 3, 0;
    UserDb db;
    const std::string name = lines[0];
    std::string no;
    // A name over 64 bytes gets -1, which skips both branches below, leaves no empty and ends in
    // error 3.
    int found = name.size() <= 64 ? count_bound("select count(*) from ZQAIXNAME where AIXNAME=?", {name}) : -1;
    if (found > 0) {
        bool none = false;
        auto st = static_cast<SQLHSTMT>(run_bound("select AIXNO from ZQAIXNAME where AIXNAME=?", {name}, &none));
        if (st) {
            char buf[8] = {};
            if (zqb_get_text(st, 1, buf, sizeof buf) == 0) no = buf;
            ZQB_freehstmt(st);
        }
    } else if (found == 0) {
        // With 4 names stored the new one becomes "005". A failed count is -1 and inserts nothing.
        int n = count_bound("select count(*) from ZQAIXNAME", {});
        char buf[16];
        std::snprintf(buf, sizeof buf, "%03d", n + 1);
        if (n >= 0 && exec("insert into ZQAIXNAME (AIXNO, AIXNAME) values (?,?)", {buf, name})) no = buf;
        // The new name is committed before the data lines, so a line that fails later does not
        // take the name with it.
        ZQB_commit(no.empty() ? 0 : 1);
    }
    if (no.empty()) return last_error = 3, 0;
    int stored = 0, line_no = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        // Counts non-empty data lines, so blank lines do not shift the number reported in an
        // error.
        ++line_no;
        std::vector<std::string> f = split_fields(lines[i]);
        // Pads a short line with empty fields so that f[3] to f[5] can be read.
        f.resize(6);
        std::string race = f[0] + f[1] + f[2];
        char horse[16];
        // "7" becomes "07" and text without a number becomes "00". A number of three digits is not
        // cut, and fails the width test below.
        std::snprintf(horse, sizeof horse, "%02d", std::atoi(f[3].c_str()));
        std::string value = f[5].empty() ? " " : f[5];
        std::string text = "指数[" + name + "] " + f[4] + " 登録中";
        cb_SCP_wnd(text.c_str(), 0, 0);
        int n = count_bound("select count(*) from ZQAIXDATA where RACECD=? and UMABAN=? and AIXNO=?", {race, horse, no});
        // A value longer than its column fails its line, as the database's
        // widths did.
        bool fits = n >= 0 && race.size() <= 12 && std::strlen(horse) <= 2 && value.size() <= 10;
        bool ok = fits && (n > 0 ? exec("update ZQAIXDATA set AIXDATA=? where RACECD=? and UMABAN=? and AIXNO=?",
                                        {value, race, horse, no})
                                 : exec("insert into ZQAIXDATA (RACECD, UMABAN, AIXNO, AIXDATA) values (?,?,?,?)",
                                        {race, horse, no, value}));
        if (!ok) {
            ZQB_commit(0);
            // An insert that fails on the third data line gives 321, a failed update there 322. A
            // failed count also ends in 21. The lines stored before it are rolled back too.
            return last_error = 100 * line_no + (n > 0 ? 22 : 21), 0;
        }
        ++stored;
    }
    ZQB_commit(1);
    return stored;
}

int get_aixname_count() {
    if (!ZQB_IsUserDB()) return -1;
    UserDb db;
    return count_bound("select count(*) from ZQAIXNAME", {});
}

void* get_aixnames() {
    if (!ZQB_IsUserDB()) return nullptr;
    UserDb db;
    int n = count_bound("select count(*) from ZQAIXNAME", {});
    return read_rows("select AIXNO,AIXNAME from ZQAIXNAME", {}, n, aixname_size, {{0, 4}, {4, 66}}, true);
}

void* get_aixdata(const char* number, const char* racecode, const char* horse) {
    if (!ZQB_IsUserDB() || !number || !racecode || strnlen(racecode, 12) < 12) return nullptr;
    std::string race(racecode, 12);
    std::vector<std::string> texts = horse ? std::vector<std::string>{race, horse, number}
                                           : std::vector<std::string>{race, number};
    // Count and select share this condition and the same values, so they cover the same rows. A
    // null horse drops UMABAN and returns the whole race.
    std::string where = horse ? " where RACECD=? and UMABAN=? and AIXNO=?" : " where RACECD=? and AIXNO=?";
    UserDb db;
    int n = count_bound(("select count(*) from ZQAIXDATA" + where).c_str(), texts);
    return read_rows(("select RACECD,UMABAN,AIXNO,AIXDATA from ZQAIXDATA" + where + " order by RACECD,UMABAN").c_str(),
                     texts, n, aixdata_size, {{0, 13}, {13, 3}, {16, 4}, {20, 11}}, true);
}

int set_userexmark(const _tagUEMARKREC* rec) {
    if (!rec || !ZQB_IsUserDB()) return 0;
    // The lengths are explicit because the record's fields need not end in a zero.
    std::string race(rec->RACECD, 12), horse(rec->UMABAN, 2), uma(rec->UMACD, 7), date(rec->NEGAHI, 8),
        mark(rec->MARK, 1);
    UserDb db;
    // An existing row gets only a new MARK; its UMACD and NEGAHI stay as first stored.
    int n = count_bound("select count(*) from ZQUEMARKS where RACECD=? and UMABAN=?", {race, horse});
    bool ok = n >= 0 &&
              (n > 0 ? exec("update ZQUEMARKS set MARK=? where RACECD=? and UMABAN=?", {mark, race, horse})
                     : exec("insert into ZQUEMARKS (RACECD,UMABAN,UMACD,NEGAHI,MARK) values (?,?,?,?,?)",
                            {race, horse, uma, date, mark}));
    ZQB_commit(ok ? 1 : 0);
    return ok ? 1 : 0;
}

// Kind 0 takes a race code, kind 1 a UMACD, and a kind above 10 a race code plus horse number: 17
// asks for "07". In the returned record MARK sits at byte 21, before NEGAHI at 22, although it is
// selected last.
void* get_userexmark(const char* key, int kind) {
    if (!key || !ZQB_IsUserDB()) return nullptr;
    std::string where, order;
    std::vector<std::string> texts;
    if (kind == 0 && strnlen(key, 12) >= 12) {
        where = "RACECD=?", order = "order by UMABAN", texts = {std::string(key, 12)};
    } else if (kind == 1 && strnlen(key, 7) >= 7) {
        where = "UMACD=?", order = "order by NEGAHI", texts = {std::string(key, 7)};
    } else if (kind > 10 && strnlen(key, 12) >= 12) {
        char horse[16];
        std::snprintf(horse, sizeof horse, "%02d", kind - 10);
        where = "RACECD=? and UMABAN=?", texts = {std::string(key, 12), horse};
    } else {
        return nullptr;
    }
    cb_SCP_wnd("ユーザ予想印検索中", 0, 0);
    UserDb db;
    int n = count_bound(("select count(*) from ZQUEMARKS where " + where).c_str(), texts);
    if (n < 0) return nullptr;
    cb_SCP_wnd("ユーザ予想印検索中", n, 0);
    // The table's columns in its order: RACECD, UMABAN, UMACD, NEGAHI, MARK.
    return read_rows(("select RACECD,UMABAN,UMACD,NEGAHI,MARK from ZQUEMARKS where " + where + " " + order).c_str(),
                     texts, n, sizeof(_tagUEMARKREC), {{0, 12}, {12, 2}, {14, 7}, {22, 8}, {21, 1}}, false);
}
