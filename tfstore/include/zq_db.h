#pragma once
// The generic statement layer: SELECT, INSERT, UPDATE, DELETE and COUNT
// composed from lists of column descriptors. Every value is bound as a
// parameter, so any text (quotes, %, !) is stored and compared as it is.
#include <sql.h>
#include <sqlext.h>

// One column descriptor; a list ends with a descriptor whose name is empty.
struct DbColumn {
    char name[32];       // column name as written into the SQL
    char type[32];       // "VARCHAR2" (default), "to_number", "date", "memo"
    int comparison;      // 0 '=', '!' '<>', '|' OR, '<', '>', '#' raw, '%' LIKE
    int length;          // size of the value buffer (256 by default)
    SQLLEN param_ind;    // indicator when the value is bound as a parameter
    SQLLEN col_ind;      // indicator when the column is bound as a result
    char* value;         // the caller's buffer or inline
    char inline_buf[256];
};

SQLHDBC DbGetHdbc();
SQLHSTMT DbAllocStmt(SQLHDBC hdbc);
SQLRETURN DbFreeStmt(SQLHSTMT hstmt);
SQLRETURN DbCloseStmt(SQLHSTMT hstmt);
SQLRETURN DbCommit(SQLHDBC hdbc);
SQLRETURN DbRollback(SQLHDBC hdbc);
SQLRETURN DbPrepare(SQLHSTMT hstmt, const char* sql);
SQLRETURN DbExecDirect(SQLHSTMT hstmt, const char* sql);
SQLRETURN DbExec(SQLHSTMT hstmt);
SQLRETURN DbFetch(SQLHSTMT hstmt);
SQLRETURN DbGetData(SQLHSTMT hstmt, int column, SQLSMALLINT c_type, void* buf, SQLLEN size,
                    SQLLEN* ind);
// Column and parameter numbers from 0.
SQLRETURN DbBindCol(SQLHSTMT hstmt, int column, char* buf, int length, SQLLEN* ind);
SQLRETURN DbBindColNum(SQLHSTMT hstmt, int column, int* value, SQLLEN* ind);
SQLRETURN DbBindParam(SQLHSTMT hstmt, int param, char* buf, SQLLEN* ind);
SQLRETURN DbBindParamNum(SQLHSTMT hstmt, int param, int* value, SQLLEN* ind);
// A long text, bound as an ordinary NUL-terminated text of at most length.
SQLRETURN DbBindParamMemo(SQLHSTMT hstmt, int param, char* buf, int length, SQLLEN* ind);
SQLRETURN DbError(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, SQLCHAR* state, SQLINTEGER* native,
                  SQLCHAR* message, SQLSMALLINT size, SQLSMALLINT* length);
// Reads the statement's first diagnostic into the Db error store; the
// native error code.
int DbGetLastError(SQLHSTMT hstmt);
int DbErrorPrint();
// The Db error store.
const char* DbLastState();
const char* DbLastMessage();

// Descriptor makers (each returns 0). A condition value may start with one
// of ! | < > # to choose the comparison; one containing % is a LIKE.
int DbMakeWhereData(DbColumn* c, const char* name, const char* type, char* buffer, int length,
                    const char* value);
// A value to store: taken whole, never read as a comparison.
int DbMakeSetData(DbColumn* c, const char* name, const char* type, char* buffer, int length,
                  const char* value);
int DbMakeWhereForm(DbColumn* c, const char* name, const char* type, int length,
                    const char* format, ...) __attribute__((format(printf, 5, 6)));
int DbMakeSetForm(DbColumn* c, const char* name, const char* type, int length, const char* format,
                  ...) __attribute__((format(printf, 5, 6)));
int DbMakeSelectData(DbColumn* c, const char* name, const char* type, char* buffer, int length);

// Builders. conditions may be null; order_by is a column list or null.
SQLHSTMT DbSelectFirst(SQLHDBC hdbc, const char* table, DbColumn* columns, DbColumn* conditions,
                       const char* order_by);
// -1 or SQL_NO_DATA (100) as the fetch gives; otherwise every column read
// into its buffer and the last read's result.
int DbSelect(SQLHSTMT hstmt, DbColumn* columns);
SQLHSTMT DbSelectFirstB(SQLHDBC hdbc, const char* table, DbColumn* columns, DbColumn* conditions,
                        const char* order_by);
// 0 a row in the bound buffers, 100 no more rows, -1 failure.
int DbSelectB(SQLHSTMT hstmt, DbColumn* columns);
// The count; -1 when the statement fails; 0 when no row can be fetched.
int DbGetCount(SQLHDBC hdbc, DbColumn* conditions, const char* table);
// The ODBC result (0 success, 100 nothing matched); on failure the driver's
// native error code, or -1 when no statement could be made or a condition
// cannot be written.
int DbDeleteData(SQLHDBC hdbc, DbColumn* conditions, const char* table);
int DbInsertData(SQLHDBC hdbc, DbColumn* values, const char* table);
int DbUpdateData(SQLHDBC hdbc, DbColumn* values, DbColumn* conditions, const char* table);
// Prepared statements with every value (and condition) bound to the
// descriptors' buffers; null on failure.
SQLHSTMT DbInsertInit(SQLHDBC hdbc, DbColumn* values, const char* table);
SQLHSTMT DbUpdateInit(SQLHDBC hdbc, DbColumn* values, DbColumn* conditions, const char* table);
