// The databases a new user lacks, each made whole under a temporary name
// before it takes its own; and the emptying of a database's log after a run.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "code_file.h"
#include "codes.h"
#include "line_format.h"
#include "registration.h"
#include "run_folder.h"
#include "schema.h"
#include "win/file.h"
#include "win/path.h"
#include "win/save_file.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_regarc.h"
#include "zq_register.h"
#include "zq_storage.h"
#include "zq_yosou.h"

namespace fs = std::filesystem;

namespace tffetch {

namespace {

// A database file without a single table: what a creation killed half way
// leaves (or an empty file). Anything that is not a sound database is not
// ours to judge and stays as it is.
bool without_tables(const fs::path& p) {
    sqlite3* db = nullptr;
    bool none = false;
    if (sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from sqlite_master where type='table'", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            none = sqlite3_column_int(st, 0) == 0;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return none;
}

void remove_database_files(const fs::path& p) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(p.string() + suffix, ec);
}

// Makes one database under a temporary name beside its own and renames it
// into place once whole, so a run killed half way never leaves a file of
// the name without its tables. A file of the name that has no table is made
// again. 0 made (its folder synced), 1 there already, -1 failed (the
// library's code in code).
int make_whole(const std::string& db, const std::function<bool(const std::string& tmp)>& build, int& code) {
    std::error_code ec;
    fs::path target = win::to_fs_path(db);
    if (fs::exists(target, ec) && !without_tables(target)) return 1;
    fs::create_directories(target.parent_path(), ec);
    const std::string tmp = db + ".part";
    const fs::path tmp_fs = win::to_fs_path(tmp);
    remove_database_files(tmp_fs);
    if (!build(tmp)) {
        code = ZQB_GetLastError();
        remove_database_files(tmp_fs);
        return -1;
    }
    // The library closed the file: its log was folded in and removed.
    remove_database_files(target);
    // Its name through the save-file object: made only once it and its name
    // are on the disk, so a power cut after the line keeps it. A folder the
    // disk will not sync fails it (the file stays, whole: a later run finds
    // it made).
    win::SaveFile placed = win::SaveFile::adopt(tmp_fs, target);
    if (!placed.commit()) {
        code = ZQB_ERR_CREATE_FILE;
        if (placed.failed_step() == win::SaveFile::Step::sync_folder) {
            zqb_note_file_failure(placed.error().value(), win::from_fs_path(target.parent_path()), "sync");
        } else if (placed.failed_step() == win::SaveFile::Step::sync_file) {
            zqb_note_file_failure(placed.error().value(), win::from_fs_path(target), "sync");
        }
        remove_database_files(tmp_fs);
        return -1;
    }
    return 0;
}

// The code-file kinds (16 to 22) whose table a database holds no row of.
std::vector<int> empty_code_tables(const fs::path& p) {
    std::vector<int> kinds;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        for (int kind = 16; kind <= 22; ++kind) {
            sqlite3_stmt* st = nullptr;
            const std::string sql = std::string("select count(*) from ") + tfstore::code_file_table(kind)->table;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
                sqlite3_column_int(st, 0) == 0)
                kinds.push_back(kind);
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return kinds;
}

}  // namespace

int make_new_databases(const std::string& main_db, const std::string& prediction_db,
                       const std::function<void(const std::string&)>& message) {
    auto line = [&](const std::string& s) {
        if (message) message(s);
    };
    int rc = 0;
    unsigned long long mark = zqb_storage_mark();
    auto report = [&](const std::string& db, int made, int code) {
        if (made == 0) {
            line(line_format("データベース %s を作成しました。", db.c_str()));
        } else if (made < 0) {
            line(line_format("データベース %s を作成できませんでした。[code=%d]", db.c_str(), code));
            // Why, in the user's words, where the storage said what (a
            // folder that cannot be written, a path too long for a database).
            StorageError e = zqb_storage_error_since(mark, win::from_fs_path(win::to_fs_path(db)));
            if (e.failed() && e.trouble != StorageTrouble::other) {
                // One line of the window: the box's two lines run on.
                std::string why = storage_error_text(e);
                why.erase(std::remove(why.begin(), why.end(), '\n'), why.end());
                line(why);
            }
            rc = -1;
        }
    };
    if (!main_db.empty()) {
        int code = 0;
        int made = make_whole(
            main_db,
            [](const std::string& tmp) {
                if (ZQB_mk_newDB(tmp.c_str()) != 1) return false;
                // The record of the archives a run registered and has not
                // settled yet: the run's own table, beside the system's.
                sqlite3* db = nullptr;
                bool ok = sqlite3_open_v2(win::to_fs_path(tmp).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
                              SQLITE_OK &&
                          zqb_make_regarc_table(db);
                sqlite3_close(db);
                if (!ok) zqb_set_last_error(ZQB_ERR_CREATE_TABLE);
                return ok;
            },
            code);
        report(main_db, made, code);
        // The code tables come from files of the program folder: one that
        // is missing is said, not passed over (its table stays empty until
        // a start finds the file again).
        if (made == 0)
            for (int kind : empty_code_tables(win::to_fs_path(main_db))) {
                const fs::path file = tfstore::shipped_code_file(kind);
                line(line_format("コードファイル %s を読み込めませんでした。競馬場名などが表示されないため、プログラムを入れ直してください。",
                                 win::from_fs_path(file).c_str()));
                // Why: a file others may write, or one whose rows do not
                // read as codes, is refused as a missing one is.
                const tfstore::CodeFileCheck why =
                    tfstore::check_shipped_code_file(file, tfstore::code_file_table(kind)->key_width);
                if (!why.ok()) line("    " + tfstore::code_file_trouble_text(file, why));
            }
    }
    if (!prediction_db.empty()) {
        int code = 0;
        mark = zqb_storage_mark();
        int made = make_whole(
            prediction_db,
            [](const std::string& tmp) {
                const char* p = tmp.c_str();
                bool ok = ZQB_mk_DBfile(p) == 1 && ZQB_OpenHSDB(p) == 1;
                if (ok) stop_point("prediction-made");
                ok = ok && ZQB_CreateHSDBTable() == 1 && ZQB_CreateHSDBIndex() == 1;
                int error = ok ? 0 : ZQB_GetLastError();
                ZQB_CloseHSDB();
                // The proofs of the prediction rows of the archives a run
                // records (zq_regarc.h), beside the system's table.
                if (ok) {
                    sqlite3* db = nullptr;
                    ok = sqlite3_open_v2(win::to_fs_path(tmp).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
                             SQLITE_OK &&
                         zqb_make_regarc_table(db);
                    sqlite3_close(db);
                    if (!ok) error = ZQB_ERR_CREATE_TABLE;
                }
                if (!ok) zqb_set_last_error(error);
                return ok;
            },
            code);
        report(prediction_db, made, code);
    }
    return rc;
}

// Empties a database's write-ahead log after a run (SQLite keeps the file at
// its largest size until the last connection closes, and the main program
// stays open). Only when no program reads an older snapshot meanwhile: the
// wait is short, and a log that cannot be emptied now is emptied by a
// later run.
constexpr int log_wait_ms = 1000;
StorageError empty_log(const std::string& cp932_path) {
    const fs::path p = win::to_fs_path(cp932_path);
    StorageError kept;
    std::error_code ec;
    if (!fs::exists(p.string() + "-wal", ec)) return kept;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, log_wait_ms);
        // A statement, not the C call: a connection that has read nothing
        // has not opened the log yet, and the call would check nothing. A
        // reader in the way is no failure (the statement answers busy).
        if (sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK) {
            const int code = sqlite3_extended_errcode(db);
            kept.trouble = storage_trouble(code, sqlite3_system_errno(db));
            if (kept.trouble == StorageTrouble::busy) kept.trouble = StorageTrouble::none;
            kept.where = win::from_fs_path(p.parent_path());
            kept.detail = win::utf8_to_cp932(sqlite3_errmsg(db)) + " (" + std::to_string(code) + ")";
        }
    }
    sqlite3_close(db);
    return kept;
}

}  // namespace tffetch
