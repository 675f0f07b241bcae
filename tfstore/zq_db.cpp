// The generic statement layer over column descriptors. Values are bound as
// parameters: a value holding a quote, % or ! is stored and compared as it
// is, and no value can change what the statement does.
#include "zq_db.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "odbc/odbc.h"
#include "tfbase/system.h"
#include "zq_odbc.h"

namespace {

// One store shared by the whole file: DbGetLastError refills it, and DbLastState and DbLastMessage
// hand out pointers into it. Their text therefore changes with the next recorded failure, and a
// caller that needs it longer must copy it.
struct ErrorStore {
    // Five characters of SQLSTATE and the terminator.
    char state[6] = {0};
    char message[1025] = {0};
    int native = 0;
} g_db_error;

bool type_is(const DbColumn& c, const char* t) { return strcasecmp(c.type, t) == 0; }

// One value to bind for the statement's run.
struct Bound {
    enum Kind { Text, Int, Real } kind = Text;
    std::string text;
    int i = 0;
    double d = 0;
    // The driver is given the address of this length, not its value, so it must live as long as
    // the value itself, until the statement has run.
    SQLLEN ind = 0;
};

using Values = std::deque<Bound>;  // stable addresses while binding

// Binds the values to the markers 1, 2, 3 and so on in the order they were collected, so the SQL
// text must hold its "?" in that same order. The driver keeps the addresses and reads them at
// execution: the caller must keep the deque unchanged until then.
SQLRETURN bind_values(SQLHSTMT st, Values& values) {
    SQLUSMALLINT no = 1;
    for (Bound& b : values) {
        SQLRETURN rc;
        if (b.kind == Bound::Int) {
            b.ind = 0;
            rc = SQLBindParameter(st, no, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &b.i, 0,
                                  &b.ind);
        } else if (b.kind == Bound::Real) {
            b.ind = 0;
            rc = SQLBindParameter(st, no, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.d, 0,
                                  &b.ind);
        } else {
            // The length is passed without the terminator, while the column size counts it, so an
            // empty text is announced with size 1 rather than 0.
            b.ind = static_cast<SQLLEN>(b.text.size());
            rc = SQLBindParameter(st, no, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                  b.text.size() + 1, 0, b.text.data(),
                                  static_cast<SQLLEN>(b.text.size() + 1), &b.ind);
        }
        if (!SQL_SUCCEEDED(rc)) return rc;
        ++no;
    }
    return SQL_SUCCESS;
}

// Accepts a whole number with spaces around it and nothing else. " 12 " gives 12; "12a", "1.5", a
// lone "-" and an empty or blank text are refused, and out is then left as it was.
bool parse_int(const char* s, int& out) {
    while (*s == ' ') ++s;
    if (!*s) return false;
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    while (*end == ' ') ++end;
    // strtol stops at the first character it cannot use, so anything left after the trailing
    // spaces means the text was not a plain integer.
    if (*end || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool parse_real(const char* s, double& out) {
    while (*s == ' ') ++s;
    if (!*s) return false;
    char* end = nullptr;
    out = std::strtod(s, &end);
    while (*end == ' ') ++end;
    return *end == '\0';
}

// Tries the integer first and falls back to a real: "12" is bound as an integer, "1.5" and "1e3"
// as reals, and with a 64-bit long "3000000000" is a real too, being above INT32_MAX. An empty
// text is no number, so ok becomes false and the returned value must not be used.
Bound number_value(const char* s, bool& ok) {
    Bound b;
    if (parse_int(s, b.i)) {
        b.kind = Bound::Int;
        ok = true;
    } else if (parse_real(s, b.d)) {
        b.kind = Bound::Real;
        ok = true;
    } else {
        ok = false;
    }
    return b;
}

// The keywords between conditions, with their spaces. A builder whose SQL already ends in a space
// passes a first word without a leading one.
struct Style {
    const char* first;
    const char* and_word;
    const char* or_word;
    bool full;  // '<', '>', '#' and val() of the SELECT builders
};

// Appends the conditions with "?" markers and collects their values; false
// when a condition cannot be written safely.
bool write_conditions(std::string& sql, const DbColumn* conds, const Style& st, Values& values) {
    // No condition list means no WHERE clause: the statement then covers the whole table.
    if (!conds) return true;
    // A list ends at the first column with an empty name; each array passed in needs that closing
    // entry.
    for (int i = 0; conds[i].name[0]; ++i) {
        const DbColumn& c = conds[i];
        // The first condition takes the opening word even when it is marked '|'; the mark matters
        // from the second one on.
        sql += i == 0 ? st.first : c.comparison == '|' ? st.or_word : st.and_word;
        bool number = type_is(c, "to_number");
        const char* v = c.value ? c.value : "";
        const char* op_text = "=";
        switch (c.comparison) {
        case '!': op_text = "<>"; break;
        case '%': op_text = st.full ? " like " : " LIKE "; break;
        // Without full, '<', '>' and '#' keep the "=" set above.
        case '<': if (st.full) op_text = "<"; break;
        case '>': if (st.full) op_text = ">"; break;
        default: break;
        }
        std::string op(op_text);
        if (st.full && c.comparison == '#') {
            // A raw condition: only a comparison with a number, or a test
            // for Null, is accepted.
            std::string raw = v;
            size_t k = raw.find_first_not_of(' ');
            raw = k == std::string::npos ? "" : raw.substr(k);
            std::string up;
            for (char ch : raw) up += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // A test for Null has no marker and adds no value, which keeps the number of "?" equal
            // to the number of values.
            if (up == "IS NULL" || up == "IS NOT NULL") {
                sql.append(c.name).append(" ").append(up);
                continue;
            }
            // Two-character operators come first. Were "<" tried before "<=", the text "<=5" would
            // leave "=5", which is not a number, and the condition would be refused.
            static const char* ops[] = {"<=", ">=", "<>", "=", "<", ">"};
            // Emptied so that a text without an operator can be told from one that starts with
            // "=".
            op.clear();
            for (const char* o : ops) {
                if (raw.compare(0, std::strlen(o), o) == 0) {
                    op = o;
                    raw = raw.substr(std::strlen(o));
                    break;
                }
            }
            bool ok = false;
            Bound b = number_value(raw.c_str(), ok);
            // Refusing here makes the caller give up before any statement is run. For example ">=
            // 10" passes as the operator ">=" and the integer 10, while "10" alone and ">abc" are
            // refused.
            if (op.empty() || !ok) return false;
            sql.append(c.name).append(op).append("?");
            values.push_back(b);
            continue;
        }
        // The mark holds one character, so the "=" of "<=" is still at the head of the value. The
        // text "<=5" arrives as mark '<' and value "=5", and leaves as "val(NAME)<=?" with 5
        // bound. This applies to number columns; on a text column the "=" stays part of the value.
        if (number && st.full && (c.comparison == '<' || c.comparison == '>') && v[0] == '=') {
            op += "=";
            ++v;
        }
        std::string col = c.name;
        if (number && st.full) col = std::string("val(").append(c.name).append(")");
        sql += col + op + "?";
        // A LIKE pattern such as "12%" is not a number, so it is bound as text even on a number
        // column.
        if (number && c.comparison != '%') {
            bool ok = false;
            Bound b = number_value(v, ok);
            if (!ok) return false;
            values.push_back(b);
        } else {
            Bound b;
            b.text = v;
            values.push_back(b);
        }
    }
    return true;
}

// The value of a column to store.
bool store_value(const DbColumn& c, Values& values) {
    // A null pointer is stored as an empty text, not as Null. On a number column the empty text
    // fails the conversion below, so the whole insert or update is refused.
    const char* v = c.value ? c.value : "";
    if (type_is(c, "to_number")) {
        bool ok = false;
        Bound b = number_value(v, ok);
        if (!ok) return false;
        values.push_back(b);
        return true;
    }
    Bound b;
    b.text = v;
    values.push_back(b);
    return true;
}

// Runs a built statement with its values; the ODBC result, the native code
// of a failure, or -1 when no statement could be made. An update or delete
// that matched no row answers SQL_NO_DATA (the driver itself says success).
int run(SQLHDBC hdbc, const std::string& sql, Values& values, bool none_is_no_data = false) {
    SQLHSTMT st = DbAllocStmt(hdbc);
    if (!st) return -1;
    int result;
    dbgprintf("%s\n", sql.c_str());
    // Prepared as it stands, not kept compiled: run once, and the row count
    // must be the statement's own.
    const std::string text = odbc::to_sqlite(sql);
    // The driver gets the length of the converted text, not of the SQL that was passed in and
    // logged.
    SQLRETURN rc = SQLPrepare(st, (SQLCHAR*)text.c_str(), static_cast<SQLINTEGER>(text.size()));
    // Each step runs only if the one before succeeded, so rc keeps the first failure for the
    // checks below.
    if (SQL_SUCCEEDED(rc)) rc = bind_values(st, values);
    if (SQL_SUCCEEDED(rc)) rc = SQLExecute(st);
    SQLLEN rows = -1;
    // The diagnostics and the row count belong to the statement handle, so both are read before it
    // is freed.
    if (rc == SQL_ERROR) result = DbGetLastError(st);
    else if (none_is_no_data && SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLRowCount(st, &rows)) && rows == 0)
        result = SQL_NO_DATA;
    else result = rc;
    DbFreeStmt(st);
    return result;
}

// Cuts the text to fit, with its terminator; a null source gives an empty text.
void copy_field(char* dst, size_t size, const char* src) {
    std::snprintf(dst, size, "%s", src ? src : "");
}

// Fills a column for all the DbMake functions. With condition set, a comparison mark is split off
// the value; without it the value is kept whole, so "!x" is stored as "!x".
int make_data(DbColumn* c, const char* name, const char* type, char* buffer, int length,
              const char* value, bool condition) {
    // Without a buffer the value points into the column itself, so a plain copy of the column
    // would still point at the first one's storage.
    c->value = buffer ? buffer : c->inline_buf;
    copy_field(c->name, sizeof c->name, name);
    copy_field(c->type, sizeof c->type, type ? type : "VARCHAR2");
    // A length of 0 stands for 256. The length counts the terminator, as DbSelect hands it to the
    // driver as the buffer's size.
    c->length = length ? length : 256;
    c->param_ind = 0;
    c->col_ind = 0;
    c->comparison = 0;
    if (!value) {
        c->value[0] = '\0';
        return 0;
    }
    if (condition) {
        // A '%' anywhere makes the condition a LIKE and the value stays whole. Otherwise a leading
        // mark is removed: "!5" gives the comparison '!' and the value "5". The extra test of
        // value[0] is needed because strchr also finds the terminator, so an empty value would
        // otherwise count as marked.
        if (std::strchr(value, '%')) {
            c->comparison = '%';
        } else if (std::strchr("!|<>#", value[0]) && value[0]) {
            c->comparison = value[0];
            ++value;
        }
    }
    std::strcpy(c->value, value);
    return 0;
}

int make_form(DbColumn* c, const char* name, const char* type, int length, bool condition,
              const char* format, va_list ap) {
    char work[320];
    // The formatted text is cut at 319 characters.
    std::vsnprintf(work, sizeof work, format, ap);
    return make_data(c, name, type, nullptr, length, work, condition);
}

}  // namespace

SQLHDBC DbGetHdbc() { return get_current_hdbc(); }

// Gives null on failure. The caller owns the handle and gives it back with DbFreeStmt.
SQLHSTMT DbAllocStmt(SQLHDBC hdbc) {
    SQLHSTMT st = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st))) return nullptr;
    return st;
}
SQLRETURN DbFreeStmt(SQLHSTMT hstmt) { return SQLFreeHandle(SQL_HANDLE_STMT, hstmt); }
// Closes the cursor but keeps the prepared statement and its bindings, so it can be run again;
// DbFreeStmt above gives up the handle itself.
SQLRETURN DbCloseStmt(SQLHSTMT hstmt) { return SQLFreeStmt(hstmt, SQL_CLOSE); }
// Commit and rollback act on the connection, so they settle the work of all its statements, not of
// one.
SQLRETURN DbCommit(SQLHDBC hdbc) { return SQLEndTran(SQL_HANDLE_DBC, hdbc, SQL_COMMIT); }
SQLRETURN DbRollback(SQLHDBC hdbc) { return SQLEndTran(SQL_HANDLE_DBC, hdbc, SQL_ROLLBACK); }

// A failure is returned but not recorded; the callers here fetch it with DbGetLastError before
// freeing the statement.
SQLRETURN DbPrepare(SQLHSTMT hstmt, const char* sql) {
    dbgprintf("%s\n", sql);
    return odbc::prepare(hstmt, sql);
}

SQLRETURN DbExecDirect(SQLHSTMT hstmt, const char* sql) {
    dbgprintf("%s\n", sql);
    return odbc::exec_direct(hstmt, sql);
}

SQLRETURN DbExec(SQLHSTMT hstmt) {
    SQLRETURN rc = SQLExecute(hstmt);
    // Every result but plain success refills the error store, including success with information
    // and SQL_NO_DATA.
    if (rc != SQL_SUCCESS) DbGetLastError(hstmt);
    return rc;
}

SQLRETURN DbFetch(SQLHSTMT hstmt) { return SQLFetch(hstmt); }

// The column counts from 1 here, whereas the DbBind functions below count from 0 and add the 1
// themselves.
SQLRETURN DbGetData(SQLHSTMT hstmt, int column, SQLSMALLINT c_type, void* buf, SQLLEN size,
                    SQLLEN* ind) {
    return SQLGetData(hstmt, static_cast<SQLUSMALLINT>(column), c_type, buf, size, ind);
}

// The length leaves out the terminator and one byte is added for it, so buf must hold length + 1
// bytes.
SQLRETURN DbBindCol(SQLHSTMT hstmt, int column, char* buf, int length, SQLLEN* ind) {
    return SQLBindCol(hstmt, static_cast<SQLUSMALLINT>(column + 1), SQL_C_CHAR, buf, length + 1, ind);
}

SQLRETURN DbBindColNum(SQLHSTMT hstmt, int column, int* value, SQLLEN* ind) {
    return SQLBindCol(hstmt, static_cast<SQLUSMALLINT>(column + 1), SQL_C_SLONG, value, 0, ind);
}

// The text is read up to its terminator when the statement runs, not now. Both buf and ind must
// stay in place until then, and a new text put into buf is used by the next run.
SQLRETURN DbBindParam(SQLHSTMT hstmt, int param, char* buf, SQLLEN* ind) {
    *ind = SQL_NTS;
    return SQLBindParameter(hstmt, static_cast<SQLUSMALLINT>(param + 1), SQL_PARAM_INPUT,
                            SQL_C_CHAR, SQL_VARCHAR, 0, 0, buf, 0, ind);
}

SQLRETURN DbBindParamNum(SQLHSTMT hstmt, int param, int* value, SQLLEN* ind) {
    *ind = 0;
    return SQLBindParameter(hstmt, static_cast<SQLUSMALLINT>(param + 1), SQL_PARAM_INPUT,
                            SQL_C_SLONG, SQL_INTEGER, 0, 0, value, 0, ind);
}

// A long text bound as ordinary text: a value announced for sending at
// execution could never be sent, since nothing here supplies it.
SQLRETURN DbBindParamMemo(SQLHSTMT hstmt, int param, char* buf, int length, SQLLEN* ind) {
    *ind = SQL_NTS;
    return SQLBindParameter(hstmt, static_cast<SQLUSMALLINT>(param + 1), SQL_PARAM_INPUT,
                            SQL_C_CHAR, SQL_LONGVARCHAR, static_cast<SQLULEN>(length), 0, buf,
                            length, ind);
}

// Reads the first diagnostic record of the most specific handle given: the statement, else the
// connection, else the environment.
SQLRETURN DbError(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, SQLCHAR* state, SQLINTEGER* native,
                  SQLCHAR* message, SQLSMALLINT size, SQLSMALLINT* length) {
    if (hstmt) return SQLGetDiagRec(SQL_HANDLE_STMT, hstmt, 1, state, native, message, size, length);
    if (hdbc) return SQLGetDiagRec(SQL_HANDLE_DBC, hdbc, 1, state, native, message, size, length);
    return SQLGetDiagRec(SQL_HANDLE_ENV, henv, 1, state, native, message, size, length);
}

int DbGetLastError(SQLHSTMT hstmt) {
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    // Cleared first, so that when the driver has no record the store reads as empty with code 0
    // instead of repeating an older error.
    g_db_error = {};
    SQLGetDiagRec(SQL_HANDLE_STMT, hstmt, 1, reinterpret_cast<SQLCHAR*>(g_db_error.state), &native,
                  reinterpret_cast<SQLCHAR*>(g_db_error.message), sizeof g_db_error.message - 1,
                  &len);
    g_db_error.native = native;
    DbErrorPrint();
    return native;
}

int DbErrorPrint() {
    dbgprintf("%s\n%s\n(CODE=%d)\n", g_db_error.state, g_db_error.message, g_db_error.native);
    return 0;
}

const char* DbLastState() { return g_db_error.state; }
const char* DbLastMessage() { return g_db_error.message; }

// The value may open with a comparison mark or hold a '%', which make_data turns into the
// condition's operator.
int DbMakeWhereData(DbColumn* c, const char* name, const char* type, char* buffer, int length,
                    const char* value) {
    return make_data(c, name, type, buffer, length, value, true);
}

int DbMakeSetData(DbColumn* c, const char* name, const char* type, char* buffer, int length,
                  const char* value) {
    return make_data(c, name, type, buffer, length, value, false);
}

int DbMakeWhereForm(DbColumn* c, const char* name, const char* type, int length,
                    const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    // The marks are looked for after formatting: the format ">%d" with 5 becomes ">5", thus the
    // comparison '>' and the value "5". A LIKE pattern needs "%%" in the format.
    int r = make_form(c, name, type, length, true, format, ap);
    va_end(ap);
    return r;
}

int DbMakeSetForm(DbColumn* c, const char* name, const char* type, int length, const char* format,
                  ...) {
    va_list ap;
    va_start(ap, format);
    int r = make_form(c, name, type, length, false, format, ap);
    va_end(ap);
    return r;
}

int DbMakeSelectData(DbColumn* c, const char* name, const char* type, char* buffer, int length) {
    // The null value empties the buffer, which later receives the fetched data.
    make_data(c, name, type, buffer, length, nullptr, false);
    return 0;
}

namespace {

// A condition's value (or a stored one) bound as a number or a text.
bool bind_param_column(SQLHSTMT s, int no, DbColumn& c) {
    // For a number column the buffer itself is read as an int, not as digits, so the caller must
    // have placed an int there by the time the statement runs.
    SQLRETURN rc = type_is(c, "to_number")
                       ? DbBindParamNum(s, no, reinterpret_cast<int*>(c.value), &c.param_ind)
                       : DbBindParam(s, no, c.value, &c.param_ind);
    return rc != SQL_ERROR;
}

// Builds and prepares a SELECT for both ways of reading. The condition values are only collected
// in values; binding and running are left to the caller. Null comes back for an empty column list,
// a refused condition or a failed prepare, and no handle is then left open.
SQLHSTMT select_first(SQLHDBC hdbc, const char* table, DbColumn* columns, DbColumn* conds,
                      const char* order_by, bool lower, Values& values) {
    if (!columns || !columns[0].name[0]) return nullptr;
    std::string sql = "select ";
    for (int i = 0; columns[i].name[0]; ++i) sql += (i ? "," : "") + std::string(columns[i].name);
    sql += lower ? " from " : " FROM ";
    sql += table ? table : "";
    Style st = lower ? Style{" where ", " and ", " or  ", true}
                     : Style{" WHERE ", " and ", " or  ", true};
    if (!write_conditions(sql, conds, st, values)) return nullptr;
    if (order_by) sql += std::string(lower ? " order by " : " ORDER BY ") + order_by;
    SQLHSTMT s = DbAllocStmt(hdbc);
    if (!s) return nullptr;
    if (DbPrepare(s, sql.c_str()) == SQL_ERROR) {
        DbGetLastError(s);
        DbFreeStmt(s);
        return nullptr;
    }
    return s;
}

}  // namespace

// Prepares and runs the query at once. The caller reads the rows with DbSelect, passing the same
// columns, and frees the statement at the end.
SQLHSTMT DbSelectFirst(SQLHDBC hdbc, const char* table, DbColumn* columns, DbColumn* conditions,
                       const char* order_by) {
    Values values;
    SQLHSTMT s = select_first(hdbc, table, columns, conditions, order_by, false, values);
    if (!s) return nullptr;
    SQLRETURN rc = bind_values(s, values);
    if (SQL_SUCCEEDED(rc)) rc = SQLExecute(s);
    // The values are read at execution; unbind before they go.
    SQLFreeStmt(s, SQL_RESET_PARAMS);
    if (rc == SQL_ERROR) {
        DbGetLastError(s);
        DbFreeStmt(s);
        return nullptr;
    }
    return s;
}

// Fetches one row and copies each column as text, number columns included. SQL_NO_DATA marks the
// end of the rows, and the buffers then still hold the previous row.
int DbSelect(SQLHSTMT hstmt, DbColumn* columns) {
    SQLRETURN rc = SQLFetch(hstmt);
    if (rc == SQL_ERROR || rc == SQL_NO_DATA) return rc;
    int last = rc;
    for (int i = 0; columns[i].name[0]; ++i) {
        DbColumn& c = columns[i];
        // The driver writes nothing into the buffer for a Null, so without this the value of the
        // previous row would remain. col_ind tells a Null from an empty text.
        c.value[0] = '\0';
        last = SQLGetData(hstmt, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, c.value, c.length,
                          &c.col_ind);
    }
    return last;
}

// Prepares and binds but does not run: the caller executes the statement, then reads with
// DbSelectB. The driver keeps the addresses of the column and condition buffers, so both arrays
// must outlive the statement. The operators are fixed here; a mark changed later has no effect.
SQLHSTMT DbSelectFirstB(SQLHDBC hdbc, const char* table, DbColumn* columns, DbColumn* conditions,
                        const char* order_by) {
    Values unused;
    SQLHSTMT s = select_first(hdbc, table, columns, conditions, order_by, true, unused);
    if (!s) return nullptr;
    bool ok = true;
    for (int i = 0; ok && columns[i].name[0]; ++i) {
        DbColumn& c = columns[i];
        SQLRETURN rc = type_is(c, "to_number")
                           ? DbBindColNum(s, i, reinterpret_cast<int*>(c.value), &c.col_ind)
                           : DbBindCol(s, i, c.value, c.length - 1, &c.col_ind);
        ok = rc != SQL_ERROR;
    }
    for (int i = 0; ok && conditions && conditions[i].name[0]; ++i)
        ok = bind_param_column(s, i, conditions[i]);
    if (!ok) {
        DbGetLastError(s);
        DbFreeStmt(s);
        return nullptr;
    }
    return s;
}

int DbSelectB(SQLHSTMT hstmt, DbColumn* columns) {
    // Must come before the fetch, which writes straight into these bound buffers; a Null would
    // leave the old text there.
    for (int i = 0; columns[i].name[0]; ++i) columns[i].value[0] = '\0';
    SQLRETURN rc = SQLFetch(hstmt);
    // Answers 0 for a row, 100 at the end and -1 on an error, which is recorded.
    if (rc == SQL_NO_DATA) return 100;
    if (rc == SQL_ERROR) {
        DbGetLastError(hstmt);
        return -1;
    }
    return 0;
}

// Gives the number of matching rows, or -1 when a condition is refused or the statement fails.
// Conditions marked '|' are joined with AND here, as in DbDeleteData.
int DbGetCount(SQLHDBC hdbc, DbColumn* conditions, const char* table) {
    std::string sql = std::string("select count(*) from ") + (table ? table : "") + " ";
    Values values;
    if (!write_conditions(sql, conditions, {"WHERE ", " AND ", " AND ", false}, values)) return -1;
    SQLHSTMT s = DbAllocStmt(hdbc);
    if (!s) return -1;
    SQLRETURN rc = DbPrepare(s, sql.c_str());
    if (SQL_SUCCEEDED(rc)) rc = bind_values(s, values);
    if (SQL_SUCCEEDED(rc)) rc = SQLExecute(s);
    if (rc == SQL_ERROR) {
        DbGetLastError(s);
        DbFreeStmt(s);
        return -1;
    }
    int n = 0;
    SQLLEN ind = 0;
    rc = SQLFetch(s);
    if (SQL_SUCCEEDED(rc)) SQLGetData(s, 1, SQL_C_SLONG, &n, 0, &ind);
    DbFreeStmt(s);
    return SQL_SUCCEEDED(rc) ? n : 0;
}

// With null or empty conditions every row of the table is deleted. Answers SQL_NO_DATA when
// nothing matched and -1 when a condition is refused, in which case nothing is run.
int DbDeleteData(SQLHDBC hdbc, DbColumn* conditions, const char* table) {
    std::string sql = std::string("delete from ") + (table ? table : "") + " ";
    Values values;
    if (!write_conditions(sql, conditions, {"where ", " and ", " and ", false}, values)) return -1;
    return run(hdbc, sql, values, true);
}

// Names, markers and values grow in one loop, so the third "?" belongs to the third name. A number
// column without a valid number stops the insert with -1 before anything is sent.
int DbInsertData(SQLHDBC hdbc, DbColumn* cols, const char* table) {
    std::string sql = std::string("insert into ") + (table ? table : "") + " (";
    std::string marks;
    Values values;
    for (int i = 0; cols[i].name[0]; ++i) {
        sql += (i ? ", " : "") + std::string(cols[i].name);
        marks += i ? ",?" : "?";
        if (!store_value(cols[i], values)) return -1;
    }
    sql += ") values (" + marks + ")";
    return run(hdbc, sql, values);
}

// The new values are collected before those of the conditions, as the markers of SET stand before
// those of WHERE. With null or empty conditions every row is updated; SQL_NO_DATA means that no
// row matched.
int DbUpdateData(SQLHDBC hdbc, DbColumn* cols, DbColumn* conditions, const char* table) {
    std::string sql = std::string("update ") + (table ? table : "") + " set ";
    Values values;
    for (int i = 0; cols[i].name[0]; ++i) {
        sql += (i ? "," : "") + std::string(cols[i].name) + "=?";
        if (!store_value(cols[i], values)) return -1;
    }
    if (!write_conditions(sql, conditions, {" WHERE ", " AND ", " OR  ", false}, values)) return -1;
    return run(hdbc, sql, values, true);
}

namespace {

// Adds the "memo" type, bound as long text, for stored values; conditions go straight to
// bind_param_column.
bool bind_value_column(SQLHSTMT s, int no, DbColumn& c) {
    if (type_is(c, "memo")) return DbBindParamMemo(s, no, c.value, c.length, &c.param_ind) != SQL_ERROR;
    return bind_param_column(s, no, c);
}

// Prepares a statement tied to the columns' own buffers and leaves running it to the caller, who
// can change the buffers and run it again.
SQLHSTMT prepare_bound(SQLHDBC hdbc, const std::string& sql, DbColumn* cols, DbColumn* conds) {
    SQLHSTMT s = DbAllocStmt(hdbc);
    if (!s) return nullptr;
    bool ok = DbPrepare(s, sql.c_str()) != SQL_ERROR;
    // One count runs through both lists: two columns take 0 and 1, the first condition takes 2,
    // which the binding functions turn into markers 1, 2 and 3.
    int no = 0;
    for (int i = 0; ok && cols[i].name[0]; ++i) ok = bind_value_column(s, no++, cols[i]);
    for (int i = 0; ok && conds && conds[i].name[0]; ++i) ok = bind_param_column(s, no++, conds[i]);
    if (!ok) {
        DbGetLastError(s);
        DbFreeStmt(s);
        return nullptr;
    }
    return s;
}

}  // namespace

// The values are not looked at here: they are read from the buffers at each run, unlike
// DbInsertData, which converts them at once.
SQLHSTMT DbInsertInit(SQLHDBC hdbc, DbColumn* cols, const char* table) {
    std::string sql = std::string("insert into ") + (table ? table : "") + " (";
    std::string marks;
    for (int i = 0; cols[i].name[0]; ++i) {
        sql += (i ? "," : "") + std::string(cols[i].name);
        marks += i ? ",?" : "?";
    }
    sql += ") values (" + marks + ")";
    return prepare_bound(hdbc, sql, cols, nullptr);
}

SQLHSTMT DbUpdateInit(SQLHDBC hdbc, DbColumn* cols, DbColumn* conditions, const char* table) {
    std::string sql = std::string("update ") + (table ? table : "") + " set ";
    for (int i = 0; cols[i].name[0]; ++i) sql += (i ? "," : "") + std::string(cols[i].name) + "=?";
    if (conditions) {
        for (int i = 0; conditions[i].name[0]; ++i) {
            const DbColumn& c = conditions[i];
            sql += i == 0 ? " where " : c.comparison == '|' ? " or " : " and ";
            // Handles the marks '!', '%' and '|'; every other one compares with "=". The operator
            // is fixed at this point, while the value is read from its buffer at each run.
            sql += std::string(c.name) + (c.comparison == '!' ? "<>" : c.comparison == '%' ? " like " : "=") + "?";
        }
    }
    return prepare_bound(hdbc, sql, cols, conditions);
}
