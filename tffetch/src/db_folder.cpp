// What the database tools share: their line, the folder's separator, a
// database held for ourselves, the archiver's storage failures.
#include "db_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "tffetch/doc.h"
#include "win/descriptor.h"
#include "zq_storage.h"

namespace tffetch::dbtools {

void say(CTffetchDoc& doc, const std::string& text) {
    if (doc.sinks.message) doc.sinks.message(text);
}

std::function<void(const std::string&)> line_of(CTffetchDoc& doc) {
    return [&doc](const std::string& text) { say(doc, text); };
}

std::string with_separator(std::string folder) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += folder.find('/') != std::string::npos ? '/' : '\\';
    return folder;
}

std::string shown_folder(const std::string& folder) {
    fs::path p = win::to_fs_path(folder);
    if (!p.has_filename()) p = p.parent_path();
    return win::from_fs_path(p);
}

Hold::~Hold() {
    if (fd_ >= 0) ::close(fd_);
}

Taken Hold::take(const fs::path& p) {
    bool ok = s_.open(p, SQLITE_OPEN_READWRITE) && s_.exec("PRAGMA locking_mode=EXCLUSIVE") &&
              s_.exec("BEGIN EXCLUSIVE") && s_.exec("COMMIT") && s_.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    if (ok) {
        was_wal_ = s_.text("PRAGMA journal_mode") == "wal";
        // Out of write-ahead mode through a rollback journal (the header's
        // change is journaled), then no journal at all: held exclusively,
        // SQLite keeps that journal's file and would remove it by name as
        // it closes, after a restore has put another database at the name.
        ok = s_.text("PRAGMA journal_mode=DELETE") == "delete" && s_.exec("BEGIN EXCLUSIVE") && s_.exec("COMMIT") &&
             s_.text("PRAGMA journal_mode=OFF") == "off";
    }
    if (ok) return Taken::held;
    const int code = s_.db ? sqlite3_extended_errcode(s_.db) : SQLITE_CANTOPEN;
    const int sys = s_.db ? sqlite3_system_errno(s_.db) : 0;
    const std::string detail = s_.db ? sqlite3_errmsg(s_.db) : "";
    // Not taken after all: as it was.
    put_back();
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Taken::in_use;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            // Our connection goes first: closing it later would drop
            // the lock taken by hand (locks are the process's).
            s_.close();
            return take_lock_bytes(p);
        default:
            return failed(p, code, sys, detail);
    }
}

void Hold::put_back() {
    // Only while the name is still the file held: the rollback journal
    // comes back (SQLite removes its file by name, now or as we close), and
    // write-ahead mode where it was; still ours alone (exclusive locking),
    // the log lives in our memory and is folded in and removed as we close.
    if (!s_.db) return;
    std::string mode = s_.text("PRAGMA journal_mode");
    if (mode == "off") mode = s_.text("PRAGMA journal_mode=DELETE");
    if (was_wal_ && mode != "wal" && s_.text("PRAGMA journal_mode=WAL") == "wal") was_wal_ = false;
}

Taken Hold::take_lock_bytes(const fs::path& p) {
    fd_ = ::open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return failed(p, 0, errno, std::strerror(errno));
    // SQLite's lock bytes: the pending byte, the reserved byte and the
    // shared range after them.
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = 0x40000000;
    lk.l_len = 2 + 510;
    if (::fcntl(fd_, F_SETLK, &lk) == 0) return Taken::held;
    const int e = errno;
    if (e == EAGAIN || e == EACCES) return Taken::in_use;
    return failed(p, 0, e, std::strerror(e));
}

Taken Hold::failed(const fs::path& p, int code, int sys, const std::string& detail) {
    StorageError e{storage_trouble_at(code, sys, win::from_fs_path(p)), win::from_fs_path(p), detail};
    if (!e.failed()) e.trouble = StorageTrouble::other;
    log_storage_error(e);
    why_ = storage_error_text(e);
    error_ = e;
    return Taken::failed;
}

std::string not_taken(const Hold& h, Taken t, const char* in_use) { return t == Taken::in_use ? in_use : h.why(); }

StorageError archive_error(const lha::Result& r, const std::string& where) {
    StorageError e{StorageTrouble::other, where, r.message};
    if (r.status == lha::Status::write_failed && r.sys_errno != 0) e.trouble = storage_trouble(0, r.sys_errno);
    if (!e.failed()) e.trouble = StorageTrouble::other;
    return e;
}

void remove_logs(const fs::path& db) {
    std::error_code ec;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(db.string() + suffix, ec);
}

bool is_our_database(const fs::path& p) {
    Sqlite s;
    if (!s.open(p, SQLITE_OPEN_READWRITE)) return false;
    if (s.text("PRAGMA quick_check") != "ok") return false;
    return !s.text("select name from sqlite_master where type='table' and name like 'ZQ%'").empty();
}

bool plain_name(const std::string& n) {
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7F) return false;
    return !n.empty();
}

}  // namespace tffetch::dbtools
