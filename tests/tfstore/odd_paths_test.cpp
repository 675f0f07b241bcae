// Databases under folders whose names hold what a connection string or an
// installer attribute would read as its own syntax ('"', ';', '\'', '{',
// '}', '=', blanks), on the library's roads with the suite's CP932 paths,
// and under a path longer than a database can name: made, opened and
// compacted where a name is allowed, refused in the user's words where the
// path is too long. The driver stand-in's own cases ('\' a byte of a name)
// are in odd_paths_driver_test.cpp.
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
    "quote\"d",   "semi;colon", "apo'strophe", "brace{open",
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

using OddPaths = SchemaDb;

// The library's road, with the suite's CP932 paths ('\' is their separator,
// so no name here holds one): ZQB_mk_newDB makes the whole database
// and ZQB_start opens it, and the user database is made and opened beside.
TEST_F(OddPaths, ANewDatabaseIsMadeAndOpenedUnderAnyFolderName) {
    for (const char* name : kOddNames) {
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
