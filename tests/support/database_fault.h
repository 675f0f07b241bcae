#pragma once
// The databases of a test's folder on storage that fails as a read-only
// folder or a full disk fails. SQLite's unix file layer makes its system
// calls through a table a program may replace (its own test road). A
// DatabaseFault answers EACCES to every opening for writing of a file in
// the folder (a read-only folder), or ENOSPC to every write of one (a full
// disk), and SQLite takes those answers as it takes the kernel's (a
// read-only database, SQLITE_FULL). The driver's connections run the same
// SQLite, so they meet the fault too. The files the suite writes itself
// are in storage_fault.h.
#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace testsupport {

class DatabaseFault {
public:
    enum Kind { read_only, disk_full };

    // Faults for the files in folder (and below it), from arm() on.
    DatabaseFault(const std::filesystem::path& folder, Kind kind) {
        vfs_ = sqlite3_vfs_find(nullptr);
        std::lock_guard hold(mutex());
        state().folder = std::filesystem::weakly_canonical(folder).string() + "/";
        state().kind = kind;
        state().armed = false;
        state().fds.clear();
        state().real_open = reinterpret_cast<OpenFn>(vfs_->xGetSystemCall(vfs_, "open"));
        state().real_close = reinterpret_cast<CloseFn>(vfs_->xGetSystemCall(vfs_, "close"));
        state().real_access = reinterpret_cast<AccessFn>(vfs_->xGetSystemCall(vfs_, "access"));
        state().real_write = reinterpret_cast<WriteFn>(vfs_->xGetSystemCall(vfs_, "write"));
        state().real_pwrite = reinterpret_cast<PwriteFn>(vfs_->xGetSystemCall(vfs_, "pwrite"));
        state().real_pwrite64 = reinterpret_cast<Pwrite64Fn>(vfs_->xGetSystemCall(vfs_, "pwrite64"));
        ok_ = state().real_open && state().real_close &&
              vfs_->xSetSystemCall(vfs_, "open", reinterpret_cast<sqlite3_syscall_ptr>(&fault_open)) == SQLITE_OK &&
              vfs_->xSetSystemCall(vfs_, "close", reinterpret_cast<sqlite3_syscall_ptr>(&fault_close)) == SQLITE_OK &&
              vfs_->xSetSystemCall(vfs_, "access", reinterpret_cast<sqlite3_syscall_ptr>(&fault_access)) == SQLITE_OK;
        // Whichever of the three writes this SQLite uses.
        if (state().real_write) vfs_->xSetSystemCall(vfs_, "write", reinterpret_cast<sqlite3_syscall_ptr>(&fault_write));
        if (state().real_pwrite)
            vfs_->xSetSystemCall(vfs_, "pwrite", reinterpret_cast<sqlite3_syscall_ptr>(&fault_pwrite));
        if (state().real_pwrite64)
            vfs_->xSetSystemCall(vfs_, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&fault_pwrite64));
    }
    ~DatabaseFault() {
        for (const char* name : {"open", "close", "access", "write", "pwrite", "pwrite64"})
            vfs_->xSetSystemCall(vfs_, name, nullptr);
        std::lock_guard hold(mutex());
        state().armed = false;
        state().fds.clear();
    }
    DatabaseFault(const DatabaseFault&) = delete;
    DatabaseFault& operator=(const DatabaseFault&) = delete;

    // Whether SQLite took the replacements (its unix layer is the default).
    bool ok() const { return ok_; }
    void arm(bool on = true) {
        std::lock_guard hold(mutex());
        state().armed = on;
    }
    // Refusals made so far.
    static int refused() {
        std::lock_guard hold(mutex());
        return state().refused;
    }

private:
    using OpenFn = int (*)(const char*, int, int);
    using CloseFn = int (*)(int);
    using AccessFn = int (*)(const char*, int);
    using WriteFn = ssize_t (*)(int, const void*, size_t);
    using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
    using Pwrite64Fn = ssize_t (*)(int, const void*, size_t, off64_t);
    struct State {
        std::string folder;
        Kind kind = read_only;
        bool armed = false;
        int refused = 0;
        std::set<int> fds;  // files of the folder SQLite has open
        OpenFn real_open = nullptr;
        CloseFn real_close = nullptr;
        AccessFn real_access = nullptr;
        WriteFn real_write = nullptr;
        PwriteFn real_pwrite = nullptr;
        Pwrite64Fn real_pwrite64 = nullptr;
    };
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static State& state() {
        static State s;
        return s;
    }
    static bool inside(const char* path) {
        if (!path) return false;
        std::error_code ec;
        std::string p = std::filesystem::weakly_canonical(path, ec).string();
        if (ec) p = path;
        return p.rfind(state().folder, 0) == 0;
    }
    static int fault_open(const char* path, int flags, int mode) {
        std::unique_lock hold(mutex());
        const bool in = inside(path);
        if (in && state().armed && state().kind == read_only && (flags & (O_WRONLY | O_RDWR | O_CREAT))) {
            ++state().refused;
            errno = EACCES;
            return -1;
        }
        OpenFn real = state().real_open;
        hold.unlock();
        int fd = real(path, flags, mode);
        if (fd >= 0 && in) {
            hold.lock();
            state().fds.insert(fd);
        }
        return fd;
    }
    static int fault_close(int fd) {
        std::unique_lock hold(mutex());
        state().fds.erase(fd);
        CloseFn real = state().real_close;
        hold.unlock();
        return real(fd);
    }
    static int fault_access(const char* path, int how) {
        std::unique_lock hold(mutex());
        if ((how & W_OK) && state().armed && state().kind == read_only && inside(path)) {
            ++state().refused;
            errno = EACCES;
            return -1;
        }
        AccessFn real = state().real_access;
        hold.unlock();
        return real(path, how);
    }
    // true: refuse this write as a full disk does.
    static bool full(int fd) {
        std::lock_guard hold(mutex());
        if (!state().armed || state().kind != disk_full || !state().fds.count(fd)) return false;
        ++state().refused;
        return true;
    }
    static ssize_t fault_write(int fd, const void* b, size_t n) {
        if (full(fd)) {
            errno = ENOSPC;
            return -1;
        }
        return state().real_write(fd, b, n);
    }
    static ssize_t fault_pwrite(int fd, const void* b, size_t n, off_t at) {
        if (full(fd)) {
            errno = ENOSPC;
            return -1;
        }
        return state().real_pwrite(fd, b, n, at);
    }
    static ssize_t fault_pwrite64(int fd, const void* b, size_t n, off64_t at) {
        if (full(fd)) {
            errno = ENOSPC;
            return -1;
        }
        return state().real_pwrite64(fd, b, n, at);
    }

    sqlite3_vfs* vfs_ = nullptr;
    bool ok_ = false;
};

}  // namespace testsupport
