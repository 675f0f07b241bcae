#pragma once
// Failures of the storage beneath the databases and the user's files: a
// folder that cannot be written, a full disk, a database another program
// holds, a damaged database. SQLite says why a database failed in its error
// log, whichever connection failed (the driver's included: it runs the same
// SQLite); the files the programs write themselves are noted by their
// writers. Callers take a mark before an action and ask after a failure
// what failed since, so an older failure is never taken for this one.
#include <string>

namespace odbc {

struct StorageFailure {
    int code = 0;       // SQLite's extended result code; 0 for a file's failure
    int sys_errno = 0;  // the system's error number when known, else 0
    std::string detail;  // SQLite's or the writer's text (UTF-8)
    std::string where;   // the file or folder when known (file-system path)
    unsigned long long seq = 0;
    bool failed() const { return code != 0 || sys_errno != 0; }
};

// The number of the last failure noted; a later one has a larger number.
unsigned long long storage_mark();
// The last failure noted after mark; failed() false when none.
StorageFailure storage_failure_since(unsigned long long mark);
// Notes a failure (a writer's own, or one the driver reported).
void note_storage_failure(int code, int sys_errno, std::string detail, std::string where = {});
// Whether SQLite's result code is a failure of the storage (busy, locked,
// read-only, I/O, damaged, full, cannot open, no permission, not a database).
bool is_storage_code(int code);
// Whether SQLite's log reaches the store (false when SQLite had started
// before this library was loaded and would not take the log any more).
bool storage_log_on();

}  // namespace odbc
