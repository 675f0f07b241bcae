// The extension of Access functions on real connections: found beside the
// layer's library or beside the program, a connection refused without it,
// and no SQL text able to load code once it is loaded.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "odbc/odbc.h"
#include "win/path.h"

namespace fs = std::filesystem;

namespace {

const fs::path kBin = fs::path(TURFORA_BINARY_DIR) / "bin";

class TempDir {
public:
    TempDir() {
        std::string t = (fs::temp_directory_path() / "odbcext.XXXXXX").string();
        dir_ = mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
};

struct Connection {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    bool open = false;
    std::string message;
    explicit Connection(const std::string& db) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        open = SQL_SUCCEEDED(odbc::connect_file(dbc, db, &message));
    }
    ~Connection() {
        if (open) SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // The first column of the first row as text; "<error>" when the
    // statement fails.
    std::string value(const std::string& sql) const {
        SQLHSTMT st = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        std::string out = "<error>";
        if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(st))) {
            char buf[256] = "";
            SQLLEN ind = 0;
            SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &ind);
            out = ind == SQL_NULL_DATA ? "<null>" : buf;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return out;
    }
};

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class ExtensionLoading : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = win::from_fs_path(dir_.path() / "t.db");
        ASSERT_TRUE(odbc::create_database(db_));
        ASSERT_TRUE(fs::exists(probe_));
    }
    TempDir dir_;
    std::string db_;
    // An extension that loads and adds probe_loaded().
    const fs::path probe_ = kBin / "odbc_probe_ext.so";
};

TEST_F(ExtensionLoading, NoSqlTextLoadsALibraryOnAnyConnection) {
    Connection a(db_), b(db_);
    for (const Connection* c : {&a, &b}) {
        ASSERT_TRUE(c->open) << c->message;
        // Our extension is there...
        EXPECT_EQ(c->value("select Mid('abcde', 2, 3)"), "bcd");
        // ...and nothing more can be loaded, with or without an entry point.
        EXPECT_EQ(c->value("select load_extension(" + quoted(probe_) + ")"), "<error>");
        EXPECT_EQ(c->value("select load_extension(" + quoted(probe_) + ", 'sqlite3_extension_init')"), "<error>");
        EXPECT_EQ(c->value("select probe_loaded()"), "<error>");
    }
}

// SQLite's allocations go uncounted in every program that links this
// layer: the setting took before SQLite started, and the driver's
// connection, which holds memory, shows in no statistic.
TEST(SqliteSettings, NoMemoryStatisticsAreKept) {
    TempDir dir;
    const std::string db = win::from_fs_path(dir.path() / "m.db");
    ASSERT_TRUE(odbc::create_database(db));
    Connection c(db);
    ASSERT_TRUE(c.open) << c.message;
    EXPECT_EQ(c.value("select count(*) from (select zeroblob(100000) from (values (1), (2)))"), "2");
    EXPECT_EQ(sqlite3_memory_used(), 0);
    EXPECT_EQ(sqlite3_memory_highwater(0), 0);
}

TEST_F(ExtensionLoading, TheDriversSqliteRefusesToLoadToo) {
    Connection c(db_);
    ASSERT_TRUE(c.open) << c.message;
    auto* db = static_cast<sqlite3*>(odbc::sqlite_handle(c.dbc));
    ASSERT_NE(db, nullptr);
    int on = -1;
    ASSERT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, -1, &on), SQLITE_OK);
    EXPECT_EQ(on, 0);
    char* err = nullptr;
    EXPECT_NE(sqlite3_load_extension(db, probe_.c_str(), nullptr, &err), SQLITE_OK);
    ASSERT_NE(err, nullptr);
    EXPECT_STREQ(err, "not authorized");
    sqlite3_free(err);
    EXPECT_EQ(c.value("select probe_loaded()"), "<error>");
}

// Where the extension lies, in a process of its own whose layer library is a
// copy in a folder of the test's (LD_LIBRARY_PATH comes before the
// programs' run path) and whose program folder is another.
class ExtensionLookup : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(lib_);
        fs::create_directories(prog_);
        fs::copy_file(kBin / "libpf_odbc.so", lib_ / "libpf_odbc.so");
        // Its own library of the suite beside it, as an install puts it: the
        // copy finds it through its $ORIGIN run path alone (the probe's run
        // path covers only what the probe itself needs).
        fs::create_symlink(kBin / "libpf_win.so", lib_ / "libpf_win.so");
        db_ = dir_.path() / "t.db";
        ASSERT_TRUE(odbc::create_database(win::from_fs_path(db_)));
    }
    static void put_extension(const fs::path& folder) {
        fs::copy_file(kBin / odbc::extension_file, folder / odbc::extension_file);
    }
    // The probe's two lines: the layer's file, then the outcome.
    std::vector<std::string> probe() {
        fs::path out = dir_.path() / "probe.out";
        std::string cmd = "LD_LIBRARY_PATH=" + quoted(lib_) + " TURFORA_PROGRAM_DIR=" + quoted(prog_) + " " +
                          quoted(kBin / "odbc_open_probe") + " " + quoted(db_) + " > " + quoted(out) +
                          " 2> " + quoted(dir_.path() / "probe.err");
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(out);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    TempDir dir_;
    fs::path lib_ = dir_.path() / "lib", prog_ = dir_.path() / "prog", db_;
};

TEST_F(ExtensionLookup, FoundBesideTheLibrary) {
    put_extension(lib_);
    auto lines = probe();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (lib_ / "libpf_odbc.so").string());
    EXPECT_EQ(lines[1], "open bcd");
}

TEST_F(ExtensionLookup, FoundBesideTheProgram) {
    put_extension(prog_);
    auto lines = probe();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (lib_ / "libpf_odbc.so").string());
    EXPECT_EQ(lines[1], "open bcd");
}

TEST_F(ExtensionLookup, MissingRefusesTheConnectionNamingTheFile) {
    auto lines = probe();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (lib_ / "libpf_odbc.so").string());
    EXPECT_EQ(lines[1], "refused The Access-function extension accessext.so was not found in " + lib_.string() +
                            " or " + prog_.string() + "; no database can be opened without it.");
}

TEST_F(ExtensionLookup, AFileThatDoesNotLoadRefusesTheConnection) {
    std::ofstream(lib_ / odbc::extension_file) << "not a library";
    auto lines = probe();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "refused The Access-function extension could not be loaded: " +
                            (lib_ / odbc::extension_file).string());
}

}  // namespace
