/*
 * Runs one statement on the caller's connection and gives back its result set as text, one
 * optional string a column. The statement handle is allocated and freed within the call, and a
 * refused statement returns no rows after ADD_FAILURE, so the test goes on.
 */
#pragma once
// Every row of a query on a connection, for checking what a test stored:
// NULL values are nullopt, long texts are read in pieces, and a failing
// query or read is a test failure.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>
#include <vector>

#include "odbc/odbc.h"

namespace sqltest {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

inline Rows rows(SQLHDBC hdbc, const std::string& sql) {
    Rows out;
    SQLHSTMT st = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st))) {
        ADD_FAILURE() << "no statement for: " << sql;
        return out;
    }
    if (!SQL_SUCCEEDED(odbc::exec_direct(st, sql))) {
        ADD_FAILURE() << "query failed: " << sql;
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return out;
    }
    SQLSMALLINT n = 0;
    SQLNumResultCols(st, &n);
    while (SQL_SUCCEEDED(SQLFetch(st))) {
        std::vector<std::optional<std::string>> row;
        for (SQLUSMALLINT c = 1; c <= n; ++c) {
            std::optional<std::string> value;
            // One SQLGetData call yields at most 8191 bytes and a terminator, and ind is the
            // length left before that call. A text of 10000 bytes gives ind 10000 and 8191 bytes,
            // then ind 1809 and the rest with SQL_SUCCESS.
            for (;;) {
                char buf[8192];
                SQLLEN ind = 0;
                SQLRETURN rc = SQLGetData(st, c, SQL_C_CHAR, buf, sizeof buf, &ind);
                if (rc == SQL_NO_DATA) break;
                if (!SQL_SUCCEEDED(rc)) {
                    ADD_FAILURE() << "reading column " << c << " failed: " << sql;
                    break;
                }
                if (ind == SQL_NULL_DATA) break;
                size_t got = ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf) ? sizeof buf - 1
                                                                                        : static_cast<size_t>(ind);
                // An empty text makes value an empty string here, which keeps it apart from NULL.
                value = value.value_or("") + std::string(buf, got);
                if (rc == SQL_SUCCESS) break;
            }
            row.push_back(std::move(value));
        }
        out.push_back(std::move(row));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return out;
}

}  // namespace sqltest
