#pragma once
// A fresh temporary folder for database files, with helpers that read a
// database through the library's current connection.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "schema.h"
#include "win/msgbox.h"
#include "zq_odbc.h"
#include "zq_query.h"

class SchemaDb : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::string db;

    void SetUp() override {
        std::string t = (std::filesystem::temp_directory_path() / "zqschema.XXXXXX").string();
        dir = mkdtemp(t.data());
        db = (dir / "zq3db.mdb").string();
        win::set_message_box_hook(
            [](void*, std::string_view, std::string_view, unsigned) { return win::id_ok; });
    }
    // A file with the creation catalogue's tables, connected.
    void make_catalogue_db() {
        ASSERT_EQ(ZQB_mk_DBfile(db.c_str()), 1);
        ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
        ASSERT_EQ(ZQB_mk_table(), 1);
    }
    void TearDown() override {
        ZQB_end();
        win::set_message_box_hook({});
        if (HasFailure()) return;  // kept to be looked at
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void exec(std::initializer_list<std::string> sqls) {
        for (const auto& s : sqls)
            ASSERT_EQ(zqb_exec_once(get_current_hdbc(), s.c_str()), 0) << s;
        ZQB_commit(1);
    }
    bool runs(const std::string& sql) {
        return zqb_exec_once(get_current_hdbc(), sql.c_str()) == 0;
    }
    int count(const std::string& sql) { return ZQB_reccnt_direct(sql.c_str()); }

    // Every row of a query, columns as text joined by '|' (NULL as "~").
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        SQLHSTMT st = SQL_NULL_HSTMT;
        if (!zqb_prepare_execute(get_current_hdbc(), &st, sql.c_str())) {
            ADD_FAILURE() << "query failed: " << sql;
            return out;
        }
        SQLSMALLINT n = 0;
        SQLNumResultCols(st, &n);
        while (SQLFetch(st) == SQL_SUCCESS) {
            std::string row;
            for (SQLSMALLINT c = 1; c <= n; ++c) {
                char buf[2048] = {0};
                SQLLEN ind = 0;
                SQLGetData(st, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buf, sizeof buf, &ind);
                row += (c > 1 ? "|" : "") + (ind == SQL_NULL_DATA ? std::string("~") : buf);
            }
            out.push_back(row);
        }
        zqb_free_stmt(&st);
        return out;
    }
    std::string one(const std::string& sql) {
        auto r = rows(sql);
        return r.empty() ? std::string("<none>") : r[0];
    }
    // Column names of a table, in order.
    std::vector<std::string> columns(const std::string& table) {
        std::vector<std::string> out;
        for (const auto& r : rows("select name from pragma_table_info('" + table + "')"))
            out.push_back(r);
        return out;
    }
};
