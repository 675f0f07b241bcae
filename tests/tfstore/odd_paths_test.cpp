// Databases under folders whose names hold what a connection string or an
// installer attribute would read as its own syntax ('"', ';', '\', '\'',
// '{', '}', '=', blanks), and under a path longer than the database can
// name: made, connected, written and read back where a name is allowed,
// refused in the user's words where the path is too long.
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>

#include "odbc/odbc.h"
#include "schema_fixture.h"
#include "win/path.h"
#include "zq_storage.h"

namespace {

namespace fs = std::filesystem;

// Folder names, each a byte string the file system allows.
const char* const kOddNames[] = {
    "quote\"d",   "semi;colon", "back\\slash", "apo'strophe", "brace{open",
    "brace}shut", "equal=sign", "two words",  "x;Database=elsewhere.mdb;NoCreat=0",
    "{braced;}",  "\"quoted;\" General",
};

// A real folder with a path of the given bytes in all: nested folders of
// 100-byte names under dir.
fs::path long_folder(const fs::path& dir, size_t bytes) {
    fs::path p = dir;
    while (p.native().size() + 101 < bytes) p /= std::string(100, 'L');
    const size_t rest = bytes - p.native().size() - 1;
    return p / std::string(rest, 'M');
}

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

class OddPaths : public SchemaDb {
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
TEST_F(OddPaths, TheDriverStandInTakesAnyFolderName) {
    for (const char* name : kOddNames) {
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

// The library's road, with the suite's CP932 paths ('\' is their separator,
// so it is not among these names): ZQB_mk_newDB makes the whole database
// and ZQB_start opens it, and the user database is made and opened beside.
TEST_F(OddPaths, ANewDatabaseIsMadeAndOpenedUnderAnyFolderName) {
    for (const char* name : kOddNames) {
        if (std::string(name).find('\\') != std::string::npos) continue;
        SCOPED_TRACE(name);
        const fs::path folder = dir / name;
        ASSERT_TRUE(fs::create_directory(folder));
        const std::string db = win::from_fs_path(folder / "zq3db.mdb");
        ASSERT_EQ(ZQB_mk_newDB(db.c_str()), 1);
        ASSERT_EQ(ZQB_start(db.c_str()), 1);
        EXPECT_EQ(count("select count(*) from ZQBASYO"), 10);
        ZQB_end();
        const std::string user = win::from_fs_path(folder / "zquser.mdb");
        ASSERT_EQ(ZQB_mk_DBfile(user.c_str()), 1);
        EXPECT_TRUE(fs::is_regular_file(folder / "zquser.mdb"));
        EXPECT_EQ(ZQB_compact(db.c_str()), 1);
        ASSERT_EQ(ZQB_start(db.c_str()), 1);
        EXPECT_EQ(count("select count(*) from ZQBASYO"), 10);
        ZQB_end();
    }
}

// A database whose path is past what SQLite can name (504 bytes: its
// journal's name must fit in 512) is refused before anything is made, and
// the user reads why; one of 504 bytes is made and opened.
TEST_F(OddPaths, APathTooLongForADatabaseIsRefusedInWords) {
    const fs::path fits = long_folder(dir, 504 - std::string("/zq3db.mdb").size());
    ASSERT_TRUE(fs::create_directories(fits));
    ASSERT_EQ((fits / "zq3db.mdb").native().size(), 504u);
    const std::string ok_db = win::from_fs_path(fits / "zq3db.mdb");
    ASSERT_EQ(ZQB_mk_newDB(ok_db.c_str()), 1);
    ASSERT_EQ(ZQB_start(ok_db.c_str()), 1);
    EXPECT_EQ(count("select count(*) from ZQBASYO"), 10);
    ZQB_end();

    for (size_t bytes : {505u, 600u}) {
        SCOPED_TRACE(bytes);
        const fs::path folder = long_folder(dir, bytes - std::string("/zq3db.mdb").size());
        ASSERT_TRUE(fs::create_directories(folder));
        const fs::path db = folder / "zq3db.mdb";
        ASSERT_EQ(db.native().size(), bytes);
        const unsigned long long mark = zqb_storage_mark();
        EXPECT_EQ(ZQB_mk_newDB(win::from_fs_path(db).c_str()), 0);
        EXPECT_EQ(ZQB_GetLastError(), ZQB_ERR_CREATE_FILE);
        EXPECT_FALSE(fs::exists(db));
        StorageError e = zqb_storage_error_since(mark, win::from_fs_path(db));
        EXPECT_EQ(e.trouble, StorageTrouble::path_too_long);
        EXPECT_EQ(storage_error_text(e), win::from_fs_path(db) +
                                             " のパスが長すぎるため、データベースを作成することも開くこともできません。\n"
                                             "データベースのパスは半角で504文字（バイト）までです。"
                                             "データフォルダを短いパスのフォルダに移してから、もう一度実行してください。");
    }
}

// A database made where its path fitted, then moved with its folder under a
// longer path: the connection is refused in the same words, in the box the
// library shows for a start that cannot open its database.
TEST_F(OddPaths, ADatabaseMovedUnderATooLongPathIsRefusedInWords) {
    const fs::path made = dir / "short";
    ASSERT_TRUE(fs::create_directory(made));
    ASSERT_EQ(ZQB_mk_newDB(win::from_fs_path(made / "zq3db.mdb").c_str()), 1);
    const fs::path parent = long_folder(dir, 560);
    ASSERT_TRUE(fs::create_directories(parent));
    fs::rename(made, parent / "short");
    const fs::path db = parent / "short" / "zq3db.mdb";
    ASSERT_TRUE(fs::is_regular_file(db));
    std::vector<std::string> boxes;
    win::set_message_box_hook([&](void*, std::string_view text, std::string_view, unsigned) {
        boxes.emplace_back(text);
        return win::id_ok;
    });
    EXPECT_EQ(ZQB_start(win::from_fs_path(db).c_str()), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], win::from_fs_path(db) +
                            " のパスが長すぎるため、データベースを作成することも開くこともできません。\n"
                            "データベースのパスは半角で504文字（バイト）までです。"
                            "データフォルダを短いパスのフォルダに移してから、もう一度実行してください。");
}

}  // namespace
