#pragma once
// A fresh temporary folder for database files, with helpers that read a
// database through the library's current connection.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "schema.h"
#include "win/msgbox.h"
#include "zq_odbc.h"
#include "zq_query.h"

// The code files the suite ships, by table, as kept in the source tree.
struct ShippedCodeFile {
    const char* table;
    const char* file;
};
inline constexpr ShippedCodeFile kShippedCodeFiles[] = {
    {"ZQBASYO", "basyo.txt"}, {"ZQJYOKEN", "jyoken.txt"}, {"ZQJYOHUKA", "jyohuka.txt"}, {"ZQUMAKI", "umaki.txt"},
    {"ZQKEIRO", "keiro.txt"}, {"ZQKESSYU", "kessyu.txt"}, {"ZQSANTI", "santi.txt"}};
// The lines of a shipped code file, counted in its source (one code a line,
// each ended by CR LF).
inline int shipped_lines(const char* file) {
    std::ifstream in(std::string(TURFORA_SOURCE_DIR) + "/tfstore/codes/" + file, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int n = 0;
    for (size_t at = 0; (at = s.find("\r\n", at)) != std::string::npos; at += 2) ++n;
    return n;
}
// The racecourses of the shipped file, code and name, as rows() shows them.
inline const std::vector<std::string> kShippedRacecourses = {
    "00|京都", "01|阪神", "02|中京", "03|小倉", "04|東京", "05|中山", "06|福島", "07|新潟", "08|札幌", "09|函館"};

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
