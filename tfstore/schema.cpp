// Making and maintaining main database files.
#include "schema.h"

#include <filesystem>
#include <string>
#include <vector>

#include <odbc/odbc.h>
#include <win/path.h>

#include "codes.h"
#include "upgrade.h"
#include "zq_odbc.h"

int ZQB_mk_DBfile(const char* path) {
    if (!path) {
        zqb_set_last_error(ZQB_ERR_CREATE_FILE);
        return 0;
    }
    // The path goes to the driver stand-in's creation as it stands: inside
    // the installer's attribute text (CREATE_DBV4="..." General) a '"' of
    // a folder's name would end it.
    if (!odbc::create_database(path)) {
        zqb_set_last_error(ZQB_ERR_CREATE_FILE);
        return 0;
    }
    return 1;
}

int ZQB_mk_table() {
    SQLHDBC hdbc = get_current_hdbc();
    for (const auto& t : tfstore::schema_tables()) {
        if (t.catalogue_no < 0) continue;
        zqb_exec_once(hdbc, tfstore::schema_create_text(t, false).c_str());
    }
    zqb_transact(hdbc, 1);
    // A database made by the suite comes with its places, conditions, coats
    // and the like, which no archive need carry.
    tfstore::zqb_fill_code_tables(hdbc);
    return 1;
}

int ZQB_compact(const char* path) {
    if (!path) return 0;
    // The driver compacts into a synced copy beside the file and renames it
    // over the file, so the database is never missing under its name (the
    // Access road through "data.mdb" deleted the file first).
    // The path is handed over as it stands, as for ZQB_mk_DBfile.
    return odbc::compact_database(path, path) ? 1 : 0;
}

int ZQB_mk_newDB(const char* path) {
    if (!ZQB_mk_DBfile(path)) return 0;
    SQLHENV henv = SQL_NULL_HENV;
    SQLHDBC hdbc = SQL_NULL_HDBC;
    zqb_alloc_handles(&henv, &hdbc);
    bool connected = zqb_connect_file_quiet(hdbc, path) == 0;
    bool ok = connected && zqb_set_commit_mode(hdbc, 1);
    int error = connected ? ZQB_ERR_CREATE_TABLE : ZQB_ERR_CONNECT;
    if (ok) {
        for (const auto& t : tfstore::schema_tables())
            if (zqb_exec_once(hdbc, tfstore::schema_create_text(t, true).c_str()) != 0) ok = false;
        for (const char* index : tfstore::schema_index_texts())
            if (ok && zqb_exec_once(hdbc, index) != 0) ok = false;
    }
    if (ok) {
        size_t rows = 0;
        for (const auto& t : tfstore::builtin_code_tables()) rows += t.rows.size();
        ok = tfstore::zqb_write_builtin_codes(hdbc) == static_cast<int>(rows);
    }
    if (ok) ok = tfstore::zqb_seed_graded_masters(hdbc) > 0;
    if (ok) ok = zqb_exec_once(hdbc, "insert into ZQ3MAKE values('1')") == 0;
    if (ok) ok = zqb_transact(hdbc, 1) == SQL_SUCCESS;
    // The code files' tables from the files the suite ships; a file that is
    // missing leaves its table empty for the next start to fill.
    if (ok) tfstore::zqb_fill_code_tables(hdbc);
    if (!ok && connected) zqb_transact(hdbc, 0);
    if (connected) zqb_disconnect(hdbc);
    zqb_free_handles(henv, hdbc);
    if (!ok) {
        std::error_code ec;
        auto fs = win::to_fs_path(path);
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(fs.string() + suffix, ec);
        zqb_set_last_error(error);
        return 0;
    }
    return 1;
}
