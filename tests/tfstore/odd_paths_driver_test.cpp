// The driver stand-in with file-system paths as they stand, '\' a byte of
// a name: a database made, connected through the driver, written and read
// back, and no file made anywhere but at the path.
#include <sqlite3.h>

#include <fstream>

#include "odbc/odbc.h"
#include "schema_fixture.h"

namespace {

namespace fs = std::filesystem;

// Folder names, each a byte string the file system allows.
const char* const kDriverOddNames[] = {
    "quote\"d",   "semi;colon", "back\\slash", "apo'strophe", "brace{open",
    "brace}shut", "equal=sign", "two words",  "x;Database=elsewhere.mdb;NoCreat=0",
    "{braced;}",  "\"quoted;\" General",
};

// What the database holds, read with SQLite itself at the real path.
std::string table_names(const fs::path& db) {
    sqlite3* h = nullptr;
    std::string out;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, "select group_concat(name, ',') from (select name from sqlite_master "
                                  "where type='table' order by name)",
                               -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

class OddDriverPaths : public SchemaDb {
protected:
    // The files under dir, relative, each once.
    std::vector<std::string> files() {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The driver stand-in itself, with file-system paths as they stand: a
// database made, connected through the driver, written and read back, and
// no file made anywhere but at the path.
TEST_F(OddDriverPaths, TheDriverStandInTakesAnyFolderName) {
    for (const char* name : kDriverOddNames) {
        SCOPED_TRACE(name);
        const fs::path folder = dir / name;
        ASSERT_TRUE(fs::create_directory(folder));
        const fs::path db = folder / "zq3db.mdb";
        std::string message;
        ASSERT_TRUE(odbc::create_fs_database(db, &message)) << message;
        SQLHENV env = nullptr;
        SQLHDBC dbc = nullptr;
        zqb_alloc_handles(&env, &dbc);
        ASSERT_TRUE(SQL_SUCCEEDED(odbc::connect_fs_file(dbc, db, &message))) << message;
        EXPECT_EQ(zqb_exec_once(dbc, "create table T (A text)"), 0);
        EXPECT_EQ(zqb_exec_once(dbc, "insert into T values ('x')"), 0);
        // The extension's Access functions are there on the connection.
        EXPECT_EQ(zqb_exec_once(dbc, "select Mid('abc', 2, 1)"), 0);
        zqb_disconnect(dbc);
        zqb_free_handles(env, dbc);
        EXPECT_EQ(table_names(db), "T");
        std::error_code ec;
        fs::remove_all(folder, ec);
        EXPECT_EQ(files(), std::vector<std::string>{}) << "a file was made outside the folder";
    }
}

// A path that cannot be opened (a file where a folder should be, a missing
// file) refuses the connection, with or without a place for the message.
TEST_F(OddDriverPaths, APathThatCannotBeOpenedIsRefused) {
    std::ofstream(dir / "plain") << "x";
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    zqb_alloc_handles(&env, &dbc);
    for (const fs::path& p : {dir / "plain" / "zq3db.mdb", dir / "none.mdb"}) {
        EXPECT_FALSE(SQL_SUCCEEDED(odbc::connect_fs_file(dbc, p))) << p;
        std::string message;
        EXPECT_FALSE(SQL_SUCCEEDED(odbc::connect_fs_file(dbc, p, &message))) << p;
        EXPECT_NE(message.find("cannot open the file"), std::string::npos) << message;
    }
    zqb_free_handles(env, dbc);
}

}  // namespace
