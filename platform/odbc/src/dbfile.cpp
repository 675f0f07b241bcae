// Database files: creation and compaction, the two installer calls the
// system made to the Access driver.
#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "odbc/odbc.h"
#include "odbc/storage.h"
#include "win/file.h"
#include "win/path.h"
#include "win/save_file.h"

namespace fs = std::filesystem;

namespace odbc {
namespace {

CompactHook compact_hook = nullptr;

void set_message(std::string* m, const std::string& text) {
    if (m) *m = text;
}

// false with errno set when the file or folder could not be synced.
bool fsync_path(const fs::path& p, bool dir) {
    int fd = ::open(p.c_str(), (dir ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) return false;
    const int e = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    errno = e;
    return e == 0;
}

std::string quote_literal(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c;
        if (c == '\'') q += '\'';
    }
    return q + "'";
}

bool exec(sqlite3* db, const char* sql, std::string* message) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    set_message(message, err ? err : sqlite3_errmsg(db));
    sqlite3_free(err);
    return false;
}

struct Db {
    sqlite3* db = nullptr;
    ~Db() { sqlite3_close(db); }
};

// What failed, for the caller's words (storage.h): SQLite logs most
// failures itself, but not a database another connection holds, nor
// always the system's error number of a write. A storage failure of the
// connection is noted here, naming the file.
void note_failure(sqlite3* db, const fs::path& where) {
    if (!db) return;
    const int code = sqlite3_extended_errcode(db);
    if (is_storage_code(code)) note_storage_failure(code, sqlite3_system_errno(db), sqlite3_errmsg(db), where.string());
}

}  // namespace

void set_compact_hook(CompactHook hook) { compact_hook = hook; }

bool create_database(std::string_view cp932_path, std::string* message) {
    return create_fs_database(win::to_fs_path(cp932_path), message);
}

bool create_fs_database(const fs::path& p, std::string* message) {
    std::error_code ec;
    if (fs::exists(p, ec)) {
        set_message(message, "file exists: " + p.string());
        return false;
    }
    if (!database_path_fits(p)) {
        note_long_path(p);
        set_message(message, "path longer than " + std::to_string(max_database_path) + " bytes: " + p.string());
        return false;
    }
    Db d;
    if (sqlite3_open_v2(p.c_str(), &d.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        set_message(message, d.db ? sqlite3_errmsg(d.db) : "out of memory");
        return false;
    }
    // WAL is recorded in the file, so every later connection shares it.
    if (!exec(d.db, "PRAGMA journal_mode=WAL", message)) {
        sqlite3_close(d.db);
        d.db = nullptr;
        fs::remove(p, ec);
        return false;
    }
    sqlite3_close(d.db);
    d.db = nullptr;
    // Made only once the file and its name are on the disk.
    const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    int e = fsync_path(p, false) ? 0 : errno;
    if (e == 0) e = win::sync_folder(dir);
    if (e != 0) {
        note_storage_failure(0, e, "cannot sync " + p.string() + ": " + std::strerror(e), p.string());
        set_message(message, "cannot sync " + p.string() + ": " + std::strerror(e));
        fs::remove(p, ec);
        return false;
    }
    return true;
}

namespace {

// The temporary copy and the files SQLite keeps beside it (its rollback
// journal, log and index): a failed pass leaves none of them, and a stale
// journal is never taken for the new copy's own.
void remove_temporary(const fs::path& tmp) {
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(fs::path(tmp.string() + suffix), ec);
}

}  // namespace

bool compact_database(std::string_view cp932_src, std::string_view cp932_dst,
                      std::string* message) {
    fs::path src = win::to_fs_path(cp932_src);
    fs::path dst = win::to_fs_path(cp932_dst);
    std::error_code ec;
    if (!fs::is_regular_file(src, ec)) {
        set_message(message, "no database file: " + src.string());
        return false;
    }
    bool in_place = fs::exists(dst, ec) && fs::equivalent(src, dst, ec);
    if (!in_place && fs::exists(dst, ec)) {
        set_message(message, "target exists: " + dst.string());
        return false;
    }
    fs::path dir = dst.parent_path().empty() ? fs::path(".") : dst.parent_path();
    fs::path tmp = dir / (dst.filename().string() + ".compact.tmp");
    remove_temporary(tmp);

    Db d;
    if (sqlite3_open_v2(src.c_str(), &d.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        set_message(message, d.db ? sqlite3_errmsg(d.db) : "out of memory");
        note_failure(d.db, src);
        return false;
    }
    sqlite3_busy_timeout(d.db, 2000);
    // Exclusive locking: the lock is taken only when no other connection has
    // the file open, and kept until we close, so nobody can write into the
    // file that is about to be replaced.
    if (!exec(d.db, "PRAGMA locking_mode=EXCLUSIVE", message) ||
        !exec(d.db, "BEGIN EXCLUSIVE", message) || !exec(d.db, "COMMIT", message)) {
        note_failure(d.db, src);
        if (message) *message = "database in use: " + *message;
        return false;
    }
    if (!exec(d.db, "PRAGMA wal_checkpoint(TRUNCATE)", message)) {
        note_failure(d.db, src);
        return false;
    }
    std::string vac = "VACUUM INTO " + quote_literal(tmp.string());
    if (!exec(d.db, vac.c_str(), message)) {
        note_failure(d.db, src);
        remove_temporary(tmp);
        return false;
    }
    {
        Db t;
        bool ok = sqlite3_open_v2(tmp.c_str(), &t.db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                  exec(t.db, "PRAGMA journal_mode=WAL", message) &&
                  exec(t.db, "PRAGMA integrity_check", message);
        if (!ok) {
            note_failure(t.db, src);
            sqlite3_close(t.db);
            t.db = nullptr;
            remove_temporary(tmp);
            return false;
        }
    }
    // The copy takes the file's name through the save-file object: synced,
    // renamed over the file, its folder synced; a failure before the
    // rename leaves the file as it was.
    win::SaveFile copy = win::SaveFile::adopt(tmp, dst);
    if (compact_hook && !compact_hook()) {
        copy.rollback();
        remove_temporary(tmp);
        set_message(message, "compaction abandoned");
        return false;
    }
    // The connection to the old file stays open, its lock with it, until
    // the copy has its name: no program writes into the file replaced. As
    // it closes after a compaction in place, SQLite sees its file moved
    // (another file under its name) and neither copies its log into it nor
    // removes "<name>-wal", by then the new file's, which another program
    // may be writing.
    const bool done = copy.commit();
    remove_temporary(tmp);
    if (!done) {
        const int e = copy.error().value();
        std::string what;
        switch (copy.failed_step()) {
            case win::SaveFile::Step::rename: what = std::string("rename failed: ") + std::strerror(e); break;
            case win::SaveFile::Step::sync_folder: what = "cannot sync " + dir.string() + ": " + std::strerror(e); break;
            default: what = "cannot sync " + tmp.string() + ": " + std::strerror(e); break;
        }
        // Named by the file compacted, whose folder and disk the user knows.
        const bool renamed_or_after = copy.failed_step() == win::SaveFile::Step::rename ||
                                      copy.failed_step() == win::SaveFile::Step::sync_folder;
        note_storage_failure(0, e, what, renamed_or_after ? dst.string() : src.string());
        set_message(message, what);
        return false;
    }
    return true;
}

namespace {

// The paths of an installer attribute: quoted, or separated by blanks; an
// unquoted path with blanks is found by the file that exists.
std::vector<std::string> attribute_paths(std::string v, size_t want) {
    std::vector<std::string> out;
    size_t k = 0;
    auto skip = [&] {
        while (k < v.size() && v[k] == ' ') ++k;
    };
    while (out.size() < want) {
        skip();
        if (k >= v.size()) break;
        if (v[k] == '"') {
            size_t e = v.find('"', k + 1);
            if (e == std::string::npos) e = v.size();
            out.push_back(v.substr(k + 1, e - k - 1));
            k = e + 1;
            continue;
        }
        size_t e = v.find(' ', k);
        if (out.size() + 1 < want) {
            // The first of two: grow it over blanks while that names a file.
            size_t best = e;
            for (size_t s = e; s != std::string::npos; s = v.find(' ', s + 1)) {
                std::error_code ec;
                if (fs::exists(win::to_fs_path(v.substr(k, s - k)), ec)) best = s;
            }
            e = best;
        } else {
            // The last one runs to the option word ("General") or the end.
            size_t g = v.rfind(" General");
            e = (g != std::string::npos && g >= k) ? g : v.size();
        }
        if (e == std::string::npos) e = v.size();
        out.push_back(v.substr(k, e - k));
        k = e;
    }
    return out;
}

}  // namespace

int config_data_source(const char* driver, const char* attributes) {
    (void)driver;
    if (!attributes) return 0;
    // Attributes are NUL-separated, ended by an empty one.
    for (const char* a = attributes; *a; a += std::strlen(a) + 1) {
        std::string s(a);
        size_t eq = s.find('=');
        if (eq == std::string::npos) continue;
        std::string key = s.substr(0, eq), val = s.substr(eq + 1);
        if (key == "CREATE_DB" || key == "CREATE_DBV4" || key == "CREATE_DBV3") {
            auto p = attribute_paths(val, 1);
            return !p.empty() && create_database(p[0]) ? 1 : 0;
        }
        if (key == "COMPACT_DB") {
            auto p = attribute_paths(val, 2);
            return p.size() == 2 && compact_database(p[0], p[1]) ? 1 : 0;
        }
    }
    return 0;
}

}  // namespace odbc
