#pragma once
// Rows read straight from SQLite for checking what a test stored, each row
// its columns joined by "|" (NULL as "NULL"): from a database file, or from
// the user database's own connection (the one the driver holds).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "odbc/odbc.h"
#include "zq_odbc.h"
#include "zq_userdb.h"

namespace testsupport {

// Steps a prepared statement to its end and finalizes it.
inline std::vector<std::string> joined_rows(sqlite3_stmt* st) {
    std::vector<std::string> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (c) row += "|";
            const unsigned char* t = sqlite3_column_text(st, c);
            row += t ? reinterpret_cast<const char*>(t) : "NULL";
        }
        out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
}

// Throws when the file cannot be opened or the query is refused.
inline std::vector<std::string> file_rows(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        throw std::runtime_error("cannot open " + db.string());
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::string e = sqlite3_errmsg(h);
        sqlite3_close(h);
        throw std::runtime_error(e + ": " + sql);
    }
    std::vector<std::string> out = joined_rows(st);
    sqlite3_close(h);
    return out;
}

// The user database's own SQLite connection (the theory store's; triggers,
// counts).
class UserConnection {
public:
    UserConnection() {
        ZQB_ChangeUserDB(1);
        db_ = static_cast<sqlite3*>(odbc::sqlite_handle(get_current_hdbc()));
        ZQB_ChangeUserDB(0);
    }
    sqlite3* get() const { return db_; }
    void exec(const std::string& sql) const {
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " " << sql;
    }
    // A refused query answers the one row "<query>".
    std::vector<std::string> rows(const std::string& sql) const {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return {"<" + sql + ">"};
        return joined_rows(st);
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace testsupport
