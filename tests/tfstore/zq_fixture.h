/*
 * Gives each test a new database file in a folder of its own and helpers to run SQL on it. SetUp
 * only creates the file; a derived fixture or test opens it with ZQB_start_c or ZQB_start before
 * it calls exec or rows, which work on the current connection. Message boxes are collected in
 * boxes and answered with OK, so no test waits for a user.
 */
#pragma once
// A database file in a fresh temporary folder, opened as the library's
// current connection.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "odbc/odbc.h"
#include "win/msgbox.h"
#include "zq_odbc.h"
#include "zq_query.h"

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "zqtest.XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the writable copy in t.
        path = mkdtemp(t.data());
    }
    ~TempDir() {
        if (::testing::Test::HasFailure()) return;  // kept to be looked at
        std::error_code ec;
        // With the error code, a failed removal does not throw out of the destructor.
        std::filesystem::remove_all(path, ec);
    }
};

class ZqDb : public ::testing::Test {
protected:
    TempDir dir;
    std::string db;
    std::vector<std::string> boxes;  // texts of the message boxes shown

    void SetUp() override {
        win::set_message_box_hook([this](void*, std::string_view text, std::string_view caption,
                                         unsigned) {
            boxes.push_back(std::string(caption) + "|" + std::string(text));
            return win::id_ok;
        });
        db = (dir.path / "zq3db.mdb").string();
        std::string msg;
        ASSERT_TRUE(odbc::create_database(db, &msg)) << msg;
    }
    void TearDown() override {
        ZQB_end();
        // The hook holds this fixture's address and must not outlive it.
        win::set_message_box_hook({});
    }

    // Runs texts on the current connection and commits.
    void exec(std::initializer_list<const char*> sqls) {
        // A failing text ends exec at once: later texts and the commit are skipped.
        for (const char* s : sqls) ASSERT_EQ(zqb_exec_once(get_current_hdbc(), s), 0) << s;
        ZQB_commit(1);
    }

    // Every row of a query, columns joined by '|'.
    std::vector<std::string> rows(const char* sql) {
        std::vector<std::string> out;
        SQLHSTMT st = ZQB_sqldirect(sql);
        // Without a statement the list is empty and no failure is recorded; ZQB_GetLastError tells
        // an error apart.
        if (!st) return out;
        // Used as the number of columns, not of rows.
        int n = ZQB_rowcount(st);
        std::string row;
        for (;;) {
            for (int c = 1; c <= n; ++c) {
                char buf[512] = {0};
                int r = ZQB_sqlgetdata3(st, 0, n, c, buf, sizeof buf);
                if (r < 0) {
                    ZQB_freehstmt(st);
                    ADD_FAILURE() << "read failed: " << sql;
                    return out;
                }
                row += (c > 1 ? "|" : "") + std::string(buf);
                if (c == n) {
                    out.push_back(row);
                    row.clear();
                    // An answer of 1 at the last column means this was the last row, so it is
                    // stored before the return.
                    if (r == 1) {
                        ZQB_freehstmt(st);
                        return out;
                    }
                }
            }
        }
    }
};
