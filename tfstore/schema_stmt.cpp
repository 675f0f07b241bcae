// Bound statements for the schema, code-table and upgrade sources.
#include "schema_stmt.h"

#include <odbc/odbc.h>

namespace tfstore {
namespace {
bool ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }
}  // namespace

BoundStmt::~BoundStmt() {
    if (h_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h_);
}

// Frees the statement of an earlier call first, so one object can be prepared again. Every failure
// leaves h_ null, which execute and fetch test for. Values already added stay until clear.
bool BoundStmt::prepare(SQLHDBC hdbc, std::string_view sql) {
    if (h_ != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, h_);
        h_ = SQL_NULL_HSTMT;
    }
    if (hdbc == SQL_NULL_HDBC || !ok(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &h_))) {
        h_ = SQL_NULL_HSTMT;
        return false;
    }
    if (!ok(odbc::prepare(h_, sql))) {
        SQLFreeHandle(SQL_HANDLE_STMT, h_);
        h_ = SQL_NULL_HSTMT;
        return false;
    }
    return true;
}

void BoundStmt::clear() { params_.clear(); }

void BoundStmt::text(std::optional<std::string_view> value) {
    Param& p = params_.emplace_back();
    if (value) {
        p.text = *value;
        p.indicator = static_cast<SQLLEN>(p.text.size());
    } else {
        p.indicator = SQL_NULL_DATA;
    }
}

void BoundStmt::integer(int value) {
    Param& p = params_.emplace_back();
    p.is_int = true;
    p.number = value;
}

bool BoundStmt::execute() {
    if (h_ == SQL_NULL_HSTMT) return false;
    // Closes the cursor and bindings of the last run. The bindings are made anew because params_
    // may have moved its elements since then, which would leave the driver with stale addresses.
    SQLFreeStmt(h_, SQL_CLOSE);
    SQLFreeStmt(h_, SQL_RESET_PARAMS);
    SQLUSMALLINT n = 1;
    for (Param& p : params_) {
        SQLRETURN r;
        if (p.is_int) {
            r = SQLBindParameter(h_, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                 &p.number, 0, nullptr);
        } else {
            // ODBC may refuse a column size of 0, so an empty text is bound with size 1. Its
            // indicator stays 0, which keeps it an empty string and not a null.
            SQLULEN size = p.text.empty() ? 1 : p.text.size();
            r = SQLBindParameter(h_, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, size, 0,
                                 p.text.data(), static_cast<SQLLEN>(p.text.size()),
                                 &p.indicator);
        }
        if (!ok(r)) return false;
        ++n;
    }
    SQLRETURN r = SQLExecute(h_);
    // SQL_NO_DATA is what an update or delete that touched no row returns; that counts as success
    // here.
    return ok(r) || r == SQL_NO_DATA;
}

bool BoundStmt::fetch() { return h_ != SQL_NULL_HSTMT && ok(SQLFetch(h_)); }

std::optional<std::string> BoundStmt::get_text(int column) {
    std::string out;
    char buf[1024];
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN r = SQLGetData(h_, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, buf,
                                 sizeof buf, &ind);
        if (r == SQL_NO_DATA) break;
        if (!ok(r)) return std::nullopt;
        if (ind == SQL_NULL_DATA) return std::nullopt;
        // Truncated parts fill the buffer but for its NUL; the last part says
        // its own length.
        size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf))
                         ? sizeof buf - 1
                         : static_cast<size_t>(ind);
        // A value of 1500 bytes takes two rounds: the first adds 1023 bytes with
        // SQL_SUCCESS_WITH_INFO, the second the remaining 477 with SQL_SUCCESS, which ends the
        // loop.
        out.append(buf, got);
        if (r == SQL_SUCCESS) break;
    }
    return out;
}

std::optional<int> BoundStmt::get_int(int column) {
    SQLINTEGER v = 0;
    SQLLEN ind = 0;
    SQLRETURN r = SQLGetData(h_, static_cast<SQLUSMALLINT>(column), SQL_C_SLONG, &v, 0, &ind);
    if (!ok(r) || ind == SQL_NULL_DATA) return std::nullopt;
    return static_cast<int>(v);
}

// Returns nullopt when preparing or executing fails, but 0 when no row comes back or the first
// column is null, so callers can tell a failed query from an empty one.
std::optional<int> count_bound(SQLHDBC hdbc, std::string_view sql,
                               std::initializer_list<std::string_view> values) {
    BoundStmt st;
    if (!st.prepare(hdbc, sql)) return std::nullopt;
    for (auto v : values) st.text(v);
    if (!st.execute()) return std::nullopt;
    if (!st.fetch()) return 0;
    return st.get_int(1).value_or(0);
}

}  // namespace tfstore
