// Failures of the storage: SQLite's error log and the writers' own notes.
#include "odbc/storage.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace odbc {
namespace {

std::mutex& store_mutex() {
    static auto* m = new std::mutex;
    return *m;
}
StorageFailure& last_failure() {
    static auto* f = new StorageFailure;
    return *f;
}
unsigned long long& counter() {
    static unsigned long long n = 0;
    return n;
}

// The system's error number in SQLite's text of a failed system call,
// "os_unix.c:NNN: (13) open(/x) - Permission denied"; 0 when there is none.
int errno_in(const char* text) {
    if (!text) return 0;
    const char* p = std::strstr(text, ": (");
    if (!p) return 0;
    char* end = nullptr;
    long n = std::strtol(p + 3, &end, 10);
    return end && *end == ')' && n > 0 && n < 4096 ? static_cast<int>(n) : 0;
}

// Called by SQLite for every failure it logs, on the thread that failed,
// sometimes with SQLite's own locks held: it only copies.
void sqlite_log(void*, int code, const char* text) {
    if (!is_storage_code(code)) return;
    note_storage_failure(code, errno_in(text), text ? text : "");
}

// SQLite takes its log only before it starts, as this library loads;
// nothing has opened a database then.
const bool log_on = sqlite3_config(SQLITE_CONFIG_LOG, &sqlite_log, nullptr) == SQLITE_OK;

}  // namespace

bool is_storage_code(int code) {
    switch (code & 0xff) {
        case SQLITE_PERM:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_READONLY:
        case SQLITE_IOERR:
        case SQLITE_CORRUPT:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_NOTADB:
            return true;
        default:
            return false;
    }
}

bool storage_log_on() { return log_on; }

unsigned long long storage_mark() {
    std::lock_guard hold(store_mutex());
    return counter();
}

StorageFailure storage_failure_since(unsigned long long mark) {
    std::lock_guard hold(store_mutex());
    const StorageFailure& f = last_failure();
    return f.seq > mark ? f : StorageFailure{};
}

void note_storage_failure(int code, int sys_errno, std::string detail, std::string where) {
    std::lock_guard hold(store_mutex());
    StorageFailure& f = last_failure();
    // SQLite logs a failure once where it starts and again as the statement
    // ends ("statement aborts at ..."); the second keeps what the first
    // knew of the file and the system's error.
    const bool same = f.seq == counter() && f.code != 0 && (f.code & 0xff) == (code & 0xff);
    if (same && sys_errno == 0) sys_errno = f.sys_errno;
    if (same && where.empty()) where = f.where;
    f.code = code;
    f.sys_errno = sys_errno;
    f.detail = std::move(detail);
    f.where = std::move(where);
    f.seq = ++counter();
}

}  // namespace odbc
