// Storage failures in the user's words.
#include "zq_storage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "odbc/odbc.h"
#include "odbc/storage.h"
#include "tfbase/system.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/system.h"
#include "win/text.h"
#include "zq_odbc.h"

namespace {

// A path as the user knows it: the file system's, in CP932.
std::string shown_path(const std::string& fs_path) {
    return fs_path.empty() ? std::string() : win::from_fs_path(std::filesystem::path(fs_path));
}

// Gives an empty text when there is no connection, and also for an in-memory or temporary
// database, whose file name SQLite reports as empty.
std::string current_database_file() {
    sqlite3* db = zqb_sqlite_of(get_current_hdbc());
    const char* f = db ? sqlite3_db_filename(db, "main") : nullptr;
    return f && *f ? shown_path(f) : std::string();
}

// Replaces the first %s by hand. The path is not read as a format, so a percent sign in a folder
// name stays as it is.
std::string fill(std::string text, const std::string& where) {
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, where);
    return text;
}

}  // namespace

// The system's error is looked at first because it says more: SQLITE_IOERR together with ENOSPC
// becomes disk_full, where the SQLite code alone would give other.
StorageTrouble storage_trouble(int sqlite_code, int sys_errno) {
    switch (sys_errno) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return StorageTrouble::disk_full;
        case EACCES:
        case EPERM:
        case EROFS:
            return StorageTrouble::cannot_write;
        case ENAMETOOLONG:
            return StorageTrouble::path_too_long;
        // A lock of the suite's own files another program held past the
        // wait (win::FileLock).
        case EWOULDBLOCK:
            return StorageTrouble::busy;
        default:
            break;
    }
    // Extended result codes keep the primary code in the low byte: SQLITE_IOERR_WRITE is 778, and
    // 778 & 0xff is 10, SQLITE_IOERR.
    switch (sqlite_code & 0xff) {
        case SQLITE_OK:
            // With no SQLite error, an errno not listed above, such as EIO, still counts as
            // trouble.
            return sys_errno != 0 ? StorageTrouble::other : StorageTrouble::none;
        case SQLITE_FULL:
            return StorageTrouble::disk_full;
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return StorageTrouble::cannot_write;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return StorageTrouble::busy;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return StorageTrouble::damaged;
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
            return StorageTrouble::other;
        default:
            // Codes such as a constraint violation or an SQL error are not about storage.
            return StorageTrouble::none;
    }
}

namespace {

// The folder of where (where itself when it is one) refuses writes: a
// read-only mount or no permission. Asked with the effective ids, as the
// opening was made.
bool folder_refuses_writes(const std::string& where) {
    if (where.empty()) return false;
    std::filesystem::path p = win::to_fs_path(where);
    std::error_code ec;
    // A file that does not exist yet is no directory either, so its parent is asked. The
    // error_code form keeps a missing path from throwing.
    if (!std::filesystem::is_directory(p, ec)) p = p.parent_path();
    if (p.empty()) return false;
    if (::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) == 0) return false;
    // Other reasons, such as a folder that does not exist, do not count as a refusal. errno is
    // still the one faccessat set.
    return errno == EROFS || errno == EACCES || errno == EPERM;
}

}  // namespace

StorageTrouble storage_trouble_at(int sqlite_code, int sys_errno, const std::string& where) {
    const StorageTrouble t = storage_trouble(sqlite_code, sys_errno);
    // Only the vague result is refined: SQLITE_CANTOPEN in a read-only folder turns from other
    // into cannot_write.
    if (t == StorageTrouble::other && folder_refuses_writes(where)) return StorageTrouble::cannot_write;
    return t;
}

unsigned long long zqb_storage_mark() { return odbc::storage_mark(); }

// Take a mark before the work and pass it here afterwards. The result keeps its default when
// nothing failed since, or when the failure was not one of storage.
StorageError zqb_storage_error_since(unsigned long long mark, const std::string& where) {
    StorageError e;
    odbc::StorageFailure f = odbc::storage_failure_since(mark);
    if (!f.failed()) return e;
    if (storage_trouble(f.code, f.sys_errno) == StorageTrouble::none) return e;
    // The caller's path comes first, then the one noted with the failure, then the open database.
    // It must be set before the next line, which tests the folder of that path.
    e.where = !where.empty() ? where : !f.where.empty() ? shown_path(f.where) : current_database_file();
    e.trouble = storage_trouble_at(f.code, f.sys_errno, e.where);
    e.detail = win::utf8_to_cp932(f.detail);
    if (f.code != 0) e.detail += " (" + std::to_string(f.code) + ")";
    return e;
}

// Notes a failure outside SQLite so that zqb_storage_error_since can find it. The SQLite code is
// passed as 0, which leaves the classification to the errno.
void zqb_note_file_failure(int sys_errno, const std::string& where, const std::string& what) {
    if (sys_errno == 0) return;
    std::string detail = what.empty() ? std::string() : what + ": ";
    detail += std::strerror(sys_errno);
    odbc::note_storage_failure(0, sys_errno, detail, win::to_fs_path(where).string());
}

namespace {

// The kinds in the order of their numbers, from 2.
constexpr StorageTrouble coded[] = {StorageTrouble::cannot_write, StorageTrouble::disk_full, StorageTrouble::busy,
                                    StorageTrouble::damaged, StorageTrouble::path_too_long, StorageTrouble::other};

}  // namespace

// The code is the position in coded plus 2: cannot_write is 2, disk_full 3 and other 7. none is
// not in the list and gives 1. Reordering the list changes the numbers.
int storage_failure_code(StorageTrouble t) {
    for (int i = 0; i < static_cast<int>(std::size(coded)); ++i)
        if (coded[i] == t) return 2 + i;
    return 1;
}

// The inverse of storage_failure_code; 0, 1 and anything from 8 up give none.
StorageTrouble storage_trouble_of_code(int code) {
    if (code >= 2 && code < 2 + static_cast<int>(std::size(coded))) return coded[code - 2];
    return StorageTrouble::none;
}

std::string storage_error_text(const StorageError& e) {
    switch (e.trouble) {
        case StorageTrouble::none:
            return {};
        case StorageTrouble::cannot_write:
            return fill("%s に書き込めません。\n"
                        "フォルダまたはファイルが読み取り専用か、書き込む権限がありません。"
                        "書き込めるようにしてから、もう一度実行してください。",
                        e.where);
        case StorageTrouble::disk_full:
            return fill("ディスクの空き容量が不足しているため、%s に書き込めません。\n"
                        "不要なファイルを削除するなどして空き容量を増やしてから、もう一度実行してください。",
                        e.where);
        case StorageTrouble::busy:
            return fill("%s は他のプログラムが使用中のため、書き込めません。\n"
                        "他のプログラムの処理が終わってから、もう一度実行してください。",
                        e.where);
        case StorageTrouble::damaged:
            return fill("データベース %s が壊れているため、読み書きできません。\n"
                        "ﾃﾞｰﾀ登録(tffetch)のﾘｽﾄｱでバックアップから戻してください。",
                        e.where);
        case StorageTrouble::path_too_long:
            return fill(std::string("%s のパスが長すぎるため、データベースを作成することも開くこともできません。\n"
                                    "データベースのパスは半角で") +
                            std::to_string(odbc::max_database_path) +
                            "文字（バイト）までです。"
                            "データフォルダを短いパスのフォルダに移してから、もう一度実行してください。",
                        e.where);
        case StorageTrouble::other:
            // Leaves the switch for the general text below it.
            break;
    }
    return fill("%s の読み書きでエラーが発生しました。\n"
                "ディスクの状態と空き容量を確かめてから、もう一度実行してください。",
                e.where);
}

std::string kept_settings_text(const std::string& where) {
    return fill("%s は他のプログラムが使用中のため、書き込めません。\n"
                "設定はこのプログラムが覚えていて、次に設定を書き込むときと、このプログラムを終えるときに書き込みます。",
                where);
}

void log_storage_error(const StorageError& e) {
    // The database's or the system's own words: for the log, not the box.
    logprintf("%s: %s", e.where.c_str(), e.detail.c_str());
    // The texts are held in CP932, while stderr is given UTF-8.
    std::fprintf(stderr, "%s: %s: %s\n", win::cp932_to_utf8(win::program_name()).c_str(),
                 win::cp932_to_utf8(e.where).c_str(), win::cp932_to_utf8(e.detail).c_str());
}

int show_storage_error(void* owner, const StorageError& e) {
    const std::string name = win::program_name();
    log_storage_error(e);
    // A busy file can be retried once the other program is done, so it is shown as a warning
    // instead of an error.
    const unsigned icon = e.trouble == StorageTrouble::busy ? win::mb_iconwarning : win::mb_iconerror;
    return win::message_box(owner, storage_error_text(e), name, win::mb_ok | icon);
}
