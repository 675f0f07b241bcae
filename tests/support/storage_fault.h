#pragma once
// The suite's own files on storage that fails as a read-only folder or a
// full disk fails. Root may write anywhere, so the kernel is made to
// refuse: a SmallDisk is the folder on a small file system of its own (a
// tmpfs in a mount namespace of the thread's own, as root); a FileSizeLimit is
// RLIMIT_FSIZE, the kernel's limit on the size a process may write, which
// refuses writes past it with EFBIG (its signal ignored meanwhile); a
// ReadOnlyFolder is the folder read-only: as root a read-only bind of it
// over itself in a mount namespace of the calling thread's own (EROFS),
// otherwise its write bits taken off (EACCES). The databases' own faults
// are in database_fault.h.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

namespace testsupport {

// RLIMIT_FSIZE for the process while it lives: writes to regular files past
// bytes fail with EFBIG (SIGXFSZ ignored meanwhile). Keep it to the action
// under test: it holds for every file the process writes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit now = before_;
        now.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &now) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit before_{};
    void (*previous_)(int) = SIG_DFL;
    bool ok_ = false;
};

// The folder read-only while it lives (see above). Only the calling thread
// sees a bind's read-only folder: the actions under test run on it.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder) : folder_(folder) {
        if (::geteuid() != 0) {
            ok_ = ::chmod(folder_.c_str(), 0500) == 0;
            chmodded_ = ok_;
            if (!ok_) why_ = std::strerror(errno);
            return;
        }
        home_ns_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        cwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (home_ns_ < 0 || cwd_ < 0 || ::unshare(CLONE_NEWNS) != 0) {
            why_ = std::string("unshare: ") + std::strerror(errno);
            return;
        }
        in_ns_ = true;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            why_ = std::string("mount: ") + std::strerror(errno);
            return;
        }
        bound_ = true;
        ok_ = ::mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        if (!ok_) why_ = std::string("remount: ") + std::strerror(errno);
    }
    ~ReadOnlyFolder() {
        if (chmodded_) ::chmod(folder_.c_str(), 0700);
        if (bound_) ::umount2(folder_.c_str(), MNT_DETACH);
        // Back in the process's namespace, which also takes the thread to
        // its root folder: its working folder is given back.
        if (in_ns_ && ::setns(home_ns_, CLONE_NEWNS) == 0) (void)::fchdir(cwd_);
        if (home_ns_ >= 0) ::close(home_ns_);
        if (cwd_ >= 0) ::close(cwd_);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

private:
    std::filesystem::path folder_;
    int home_ns_ = -1, cwd_ = -1;
    bool in_ns_ = false, bound_ = false, chmodded_ = false, ok_ = false;
    std::string why_;
};

// A full disk for real: the folder on a small file system of its own while
// the object lives. As root, a tmpfs mounted over the folder in a mount
// namespace of the calling thread's own, holding a copy of the folder's
// files (not its subfolders) and room for free_bytes more (rounded up to
// whole pages); a write past it fails with ENOSPC. The calling thread sees
// it, and so do the threads and the processes it starts afterwards (a
// tool's worker, dbpack); the rest of the process sees the folder as it
// was, and finds it so again when the object goes: what was written on the
// small disk goes with it. Not root: ok() false.
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& folder, unsigned long long free_bytes) : folder_(folder) {
        if (::geteuid() != 0) {
            why_ = "not root";
            return;
        }
        // The folder as it is, read through a descriptor opened before the
        // mount hides it.
        const int old = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (old < 0) {
            why_ = std::string("open: ") + std::strerror(errno);
            return;
        }
        const unsigned long long page = 4096;
        unsigned long long bytes = (free_bytes + page - 1) / page * page;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder_, ec))
            if (e.is_regular_file(ec)) bytes += (e.file_size(ec) + page - 1) / page * page;
        home_ns_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        cwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (home_ns_ < 0 || cwd_ < 0 || ::unshare(CLONE_NEWNS) != 0) {
            why_ = std::string("unshare: ") + std::strerror(errno);
            ::close(old);
            return;
        }
        in_ns_ = true;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("smalldisk", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("mount: ") + std::strerror(errno);
            ::close(old);
            return;
        }
        mounted_ = true;
        ok_ = copy_files(old);
        ::close(old);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        if (in_ns_ && ::setns(home_ns_, CLONE_NEWNS) == 0) (void)::fchdir(cwd_);
        if (home_ns_ >= 0) ::close(home_ns_);
        if (cwd_ >= 0) ::close(cwd_);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

private:
    bool copy_files(int old) {
        DIR* d = ::fdopendir(::dup(old));
        if (!d) return false;
        bool ok = true;
        while (dirent* e = ::readdir(d)) {
            struct stat st {};
            if (::fstatat(old, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
            const int in = ::openat(old, e->d_name, O_RDONLY | O_CLOEXEC);
            const int out = ::open((folder_ / e->d_name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
            char buf[65536];
            ssize_t n = 0;
            while (in >= 0 && out >= 0 && (n = ::read(in, buf, sizeof buf)) > 0)
                if (::write(out, buf, static_cast<size_t>(n)) != n) n = -1;
            if (in < 0 || out < 0 || n < 0) {
                ok = false;
                why_ = std::string("copy ") + e->d_name + ": " + std::strerror(errno);
            }
            if (out >= 0) {
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                ::futimens(out, times);
                ::close(out);
            }
            if (in >= 0) ::close(in);
        }
        ::closedir(d);
        return ok;
    }

    std::filesystem::path folder_;
    int home_ns_ = -1, cwd_ = -1;
    bool in_ns_ = false, mounted_ = false, ok_ = false;
    std::string why_;
};

}  // namespace testsupport
