// Query and statement functions over the current connection.
#include "zq_query.h"

#include <cstdio>
#include <cstring>

#include "zq_odbc.h"

// Runs SQL on the current connection and hands its result out one column at a time. A statement
// from ZQB_sqldirect already stands on its first row, while one from ZQB_sqldirect_nofetch has
// fetched none yet. The ZQB_sqlgetdata functions all end in read_column, which fetches the next
// row once the last column is read, so a row's last column has to be read last. The caller owns a
// returned handle and gives it back through ZQB_freehstmt.
SQLHSTMT ZQB_sqldirect(const char* sql) {
    zqb_set_last_error(0);
    SQLHSTMT st = nullptr;
    if (!zqb_prepare_execute(get_current_hdbc(), &st, sql)) {
        zqb_set_last_error(ZQB_ERR_SQL);
        return nullptr;
    }
    int f = zqb_fetch_checked(st);
    if (f == 1) return st;
    zqb_free_stmt(&st);
    // An empty result keeps 0, so the caller can tell it from a failure.
    if (f < 0) zqb_set_last_error(ZQB_ERR_SQL);
    return nullptr;
}

// The last error is written only on a failure and not reset on success, so the returned handle is
// what tells the two apart.
SQLHSTMT ZQB_sqldirect_nofetch(const char* sql) {
    SQLHSTMT st = nullptr;
    if (!zqb_prepare_execute(get_current_hdbc(), &st, sql)) {
        zqb_set_last_error(ZQB_ERR_SQL);
        return nullptr;
    }
    return st;
}

int ZQB_reccnt_direct(const char* sql) { return zqb_count_sql(get_current_hdbc(), sql); }

// Counts the columns of the result, not its rows.
int ZQB_rowcount(SQLHSTMT hstmt) { return zqb_column_count(hstmt); }

namespace {

// Reads the column (integer or text) and, after the last column, moves on.
int read_column(SQLHSTMT st, int is_int, bool int_binary, int n, int column, char* buf, int size) {
    if (is_int) {
        // A NULL leaves the integer as it was: start from the buffer's.
        int v = 0;
        if (int_binary) std::memcpy(&v, buf, sizeof v);
        if (zqb_get_int(st, column, &v) != 0) return -1;
        if (int_binary) std::memcpy(buf, &v, sizeof v);
        else std::sprintf(buf, "%d", v);
    } else {
        if (zqb_get_text(st, column, buf, size) != 0) return -1;
    }
    // With n = 3, columns 1 and 2 return 0 at once. Column 3 also fetches: 0 means another row is
    // ready, 1 that the rows have ended, -1 that the fetch failed. The value read is in buf in all
    // three cases.
    if (column != n) return 0;
    int f = zqb_fetch_checked(st);
    if (f == 1) return 0;
    return f == 0 ? 1 : -1;
}

}  // namespace

int ZQB_sqlgetdata(SQLHSTMT hstmt, int column, char* buf, int size) {
    int n = zqb_column_count(hstmt);
    if (n < 0 || n < column || column < 1) return -1;
    int kind = zqb_column_kind(hstmt, column);
    if (kind < 0) return -1;
    return read_column(hstmt, kind == 1, false, n, column, buf, size);
}

// The caller's column count stands in for the statement's own, and it decides which column
// triggers the fetch of the next row.
int ZQB_sqlgetdata2(SQLHSTMT hstmt, int columns, int column, char* buf, int size) {
    if (column > columns || column < 1) return -1;
    int kind = zqb_column_kind(hstmt, column);
    if (kind < 0) return -1;
    return read_column(hstmt, kind == 1, false, columns, column, buf, size);
}

int ZQB_sqlgetdata3(SQLHSTMT hstmt, int is_int, int columns, int column, char* buf, int size) {
    if (column > columns || column < 1) return -1;
    return read_column(hstmt, is_int, false, columns, column, buf, size);
}

// An integer goes into buf as the raw bytes of an int, not as digits. The caller sets buf
// beforehand, since a NULL leaves that value in place.
int ZQB_sqlgetdata4(SQLHSTMT hstmt, int is_int, int columns, int column, char* buf, int size) {
    if (column > columns || column < 1) return -1;
    return read_column(hstmt, is_int, true, columns, column, buf, size);
}

void ZQB_freehstmt(SQLHSTMT hstmt) { zqb_free_stmt(&hstmt); }

int ZQB_commit(int flag) { return zqb_transact(get_current_hdbc(), flag); }

int ZQB_Fetch(SQLHSTMT hstmt) { return zqb_fetch(hstmt); }

// The list ends at the first item of kind 0. An item's position is its column: items[2] binds
// column 3 and uses indicators[2]. The record and the indicators are written by later fetches, so
// they must outlive them.
int ZQB_bind(SQLHSTMT hstmt, const zqb_bind_item* items, void* record, SQLLEN* indicators) {
    char* base = static_cast<char*>(record);
    for (int i = 0; items[i].kind != 0; ++i) {
        if (items[i].kind == 1)
            zqb_bind_col_text(hstmt, i + 1, base + items[i].offset, items[i].size, &indicators[i]);
        else if (items[i].kind == 2)
            zqb_bind_col_int(hstmt, i + 1, reinterpret_cast<int*>(base + items[i].offset),
                             &indicators[i]);
    }
    return 0;
}
