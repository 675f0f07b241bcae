#pragma once
// Running SQL on the current connection and reading the rows back.
//
// The usual road: ZQB_sqldirect runs a SELECT and stands on its first row;
// ZQB_sqlgetdata2 reads the columns 1..n of the row, and the read of column
// n moves to the next row; repeat while it answers 0; 1 means every row was
// read, -1 a failure; then ZQB_freehstmt.
#include <sql.h>
#include <sqlext.h>

// One entry of a ZQB_bind list: kind 1 text, 2 32-bit integer, 0 ends the
// list; any other kind leaves its column unbound.
struct zqb_bind_item {
    int kind;
    int offset;  // of the target field in the caller's record
    int size;    // of a text field
};

// A statement on the first row; null when there is no row (last error 0)
// or the text failed (last error 1011).
SQLHSTMT ZQB_sqldirect(const char* sql);
// An executed statement, not fetched; null with last error 1011.
SQLHSTMT ZQB_sqldirect_nofetch(const char* sql);
// First column of the first row; 0 without a row; -1 on failure.
int ZQB_reccnt_direct(const char* sql);
// The number of result COLUMNS of the statement; -1 on failure.
int ZQB_rowcount(SQLHSTMT hstmt);
// Reads one column of the current row into buf (integers as decimal text):
// 0 read (more to come), 1 read and the rows are done, -1 failure (also a
// failed move to the next row).
int ZQB_sqlgetdata(SQLHSTMT hstmt, int column, char* buf, int size);
int ZQB_sqlgetdata2(SQLHSTMT hstmt, int columns, int column, char* buf, int size);
int ZQB_sqlgetdata3(SQLHSTMT hstmt, int is_int, int columns, int column, char* buf, int size);
// As ZQB_sqlgetdata3, an integer stored in the buffer's first four bytes.
int ZQB_sqlgetdata4(SQLHSTMT hstmt, int is_int, int columns, int column, char* buf, int size);
void ZQB_freehstmt(SQLHSTMT hstmt);
// flag 1 commits, anything else rolls back; the ODBC result (0 success).
int ZQB_commit(int flag);
// 1 a row was fetched, 0 none or the fetch failed.
int ZQB_Fetch(SQLHSTMT hstmt);
// Binds result columns 1.. to the record's fields; indicators has one entry
// per item. Returns 0.
int ZQB_bind(SQLHSTMT hstmt, const zqb_bind_item* items, void* record, SQLLEN* indicators);
