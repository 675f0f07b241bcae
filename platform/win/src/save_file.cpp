// The one road of a file of the user's to the disk (win/save_file.h).
#include "win/save_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "fileutil.h"
#include "win/file.h"
#include "win/path.h"

namespace win {

namespace {

std::atomic<unsigned> g_temporaries{0};

int open_folder_of(const std::filesystem::path& p) {
    std::filesystem::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Whether the target name in folder may be saved over: 0, or the error a
// save answers (EEXIST where the options keep what is there; EACCES or the
// system's answer for a file the user may not, or nobody may, write). there
// and to tell what stands at the name: a link judged by the file it leads
// to.
int check_target(int folder, const std::string& name, const SaveOptions& options, bool& there, struct stat& to) {
    struct stat old {};
    there = ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there) return 0;
    if (!options.replace) return EEXIST;
    to = old;
    if (S_ISLNK(old.st_mode) && ::fstatat(folder, name.c_str(), &to, 0) != 0) to = old;
    if (!options.refuse_read_only) return 0;
    // The rename needs only the folder: a file the user may not write, or
    // one made read-only for everybody (as the read-only attribute holds
    // for an administrator too), would otherwise be replaced.
    if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) return errno;
    if (S_ISREG(to.st_mode) && (to.st_mode & 0222) == 0) return EACCES;
    return 0;
}

}  // namespace

int rename_noreplace(int from_dir, const char* from, int to_dir, const char* to) {
    if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link refuses an existing name
    // too.
    if (::linkat(from_dir, from, to_dir, to, 0) != 0) return errno;
    ::unlinkat(from_dir, from, 0);
    return 0;
}

SaveFile::SaveFile(const std::filesystem::path& target) : SaveFile(target, Options{}) {}

SaveFile::SaveFile(const std::filesystem::path& target, const Options& options) : target_(target) {
    name_ = target.filename().string();
    const int dir = open_folder_of(target);
    if (dir < 0) {
        set_failed(Step::open, errno);
        return;
    }
    open(dir, options);
    ::close(dir);
}

SaveFile::SaveFile(int folder, std::string_view name, const Options& options) : target_(name), name_(name) {
    open(folder, options);
}

void SaveFile::open(int folder, const Options& options) {
    replace_ = options.replace;
    // A descriptor of the folder's own that can be synced (the caller's may
    // be O_PATH).
    folder_ = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0 || name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos) {
        set_failed(Step::open, folder_ < 0 ? errno : EINVAL);
        return;
    }
    mode_t mode = static_cast<mode_t>(options.mode);
    bool set_mode = !options.umask;
    struct stat to {};
    bool there = false;
    if (const int refused = check_target(folder_, name_, options, there, to); refused != 0) {
        set_failed(Step::open, refused);
        return;
    }
    // A FIFO or a device in the file's place lends the new file no mode.
    if (there && options.keep_mode && S_ISREG(to.st_mode)) {
        mode = to.st_mode & 07777;
        set_mode = true;
    }
    // Leftovers of writers killed mid-write would otherwise stay for good.
    detail::remove_stale_temporaries_at(folder_, name_);
    // O_EXCL: a name someone else made (a link among them) is never opened;
    // the next name is tried instead.
    for (int tries = 0; fd_ < 0 && tries < 100; ++tries) {
        temp_name_ = "." + name_ + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(g_temporaries++);
        fd_ = ::openat(folder_, temp_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        set_failed(Step::open, errno);
        temp_name_.clear();
        return;
    }
    made_ = true;
    // The umask must not narrow a kept mode.
    if (set_mode && ::fchmod(fd_, mode) != 0) set_failed(Step::open, errno);
}

SaveFile SaveFile::adopt(const std::filesystem::path& temporary, const std::filesystem::path& target,
                         const Options& options) {
    SaveFile f;
    f.target_ = target;
    f.name_ = target.filename().string();
    f.replace_ = options.replace;
    f.temp_name_ = temporary.filename().string();
    f.folder_ = open_folder_of(target);
    if (f.folder_ < 0) {
        f.set_failed(Step::open, errno);
        return f;
    }
    struct stat a {}, b {};
    const int other = open_folder_of(temporary);
    if (other < 0) {
        f.set_failed(Step::open, errno);
        return f;
    }
    // The caller's temporary from here: a rollback removes it.
    f.made_ = true;
    if (::fstat(other, &a) == 0 && ::fstat(f.folder_, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
        ::close(other);
    } else {
        f.temp_folder_ = other;
    }
    const int from = f.temp_folder_ >= 0 ? f.temp_folder_ : f.folder_;
    f.fd_ = ::openat(from, f.temp_name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (f.fd_ < 0) {
        f.set_failed(Step::open, errno);
        return f;
    }
    struct stat st {};
    if (::fstat(f.fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        f.set_failed(Step::open, S_ISREG(st.st_mode) ? errno : EINVAL);
        return f;
    }
    struct stat to {};
    bool there = false;
    if (const int refused = check_target(f.folder_, f.name_, options, there, to); refused != 0)
        f.set_failed(Step::open, refused);
    return f;
}

SaveFile::~SaveFile() {
    if (!committed_ && !in_place_) rollback();
    close_all();
}

SaveFile::SaveFile(SaveFile&& o) noexcept { *this = std::move(o); }

SaveFile& SaveFile::operator=(SaveFile&& o) noexcept {
    if (this == &o) return *this;
    if (!committed_ && !in_place_) rollback();
    close_all();
    target_ = std::move(o.target_);
    name_ = std::move(o.name_);
    temp_name_ = std::move(o.temp_name_);
    folder_ = std::exchange(o.folder_, -1);
    temp_folder_ = std::exchange(o.temp_folder_, -1);
    fd_ = std::exchange(o.fd_, -1);
    replace_ = o.replace_;
    failed_ = o.failed_;
    error_ = o.error_;
    in_place_ = o.in_place_;
    committed_ = o.committed_;
    made_ = std::exchange(o.made_, false);
    return *this;
}

void SaveFile::close_all() {
    for (int* fd : {&fd_, &folder_, &temp_folder_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void SaveFile::set_failed(Step step, int error) {
    if (failed_ != Step::none) return;  // the first failure is the one told
    failed_ = step;
    error_.assign(error != 0 ? error : EIO, std::generic_category());
}

void SaveFile::fail(Step step, int error) { set_failed(step == Step::none ? Step::write : step, error); }

bool SaveFile::write(std::string_view bytes) {
    if (!ok()) return false;
    if (!detail::write_all(fd_, bytes)) {
        set_failed(Step::write, errno);
        return false;
    }
    return true;
}

bool SaveFile::commit() {
    if (committed_ || in_place_) return committed_;
    if (!ok()) {
        if (failed_ == Step::none) set_failed(Step::open, EBADF);
        rollback();
        return false;
    }
    if (::fsync(fd_) != 0) {
        set_failed(Step::sync_file, errno);
        rollback();
        return false;
    }
    // The last failure of a write may show only at the close.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        set_failed(Step::write, errno);
        rollback();
        return false;
    }
    const int from = temp_folder_ >= 0 ? temp_folder_ : folder_;
    const int e = replace_ ? (::renameat(from, temp_name_.c_str(), folder_, name_.c_str()) == 0 ? 0 : errno)
                           : rename_noreplace(from, temp_name_.c_str(), folder_, name_.c_str());
    if (e != 0) {
        set_failed(Step::rename, e);
        rollback();
        return false;
    }
    in_place_ = true;
    made_ = false;
    // The new name is on the disk only once its folder is (and the name
    // the temporary left, when it lay in another folder).
    for (int dir : {folder_, temp_folder_}) {
        if (dir < 0) continue;
        if (const int s = detail::sync_folder_at(dir); s != 0) {
            set_failed(Step::sync_folder, s);
            close_all();
            return false;
        }
    }
    committed_ = true;
    close_all();
    return true;
}

void SaveFile::rollback() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (made_ && !in_place_) {
        const int from = temp_folder_ >= 0 ? temp_folder_ : folder_;
        if (from >= 0 && !temp_name_.empty()) ::unlinkat(from, temp_name_.c_str(), 0);
    }
    made_ = false;
}

std::string SaveFile::said() const {
    if (failed_ == Step::none) return {};
    const std::string file = from_fs_path(target_);
    const std::string why = std::strerror(error_.value());
    switch (failed_) {
        case Step::open:
            if (error_.value() == EEXIST) return file + " はすでにあるため、作成しません。";
            return file + " を書き込めません（" + why + "）。";
        case Step::write: return file + " を書き込めません（" + why + "）。";
        case Step::sync_file: return file + " をディスクに保存できません（" + why + "）。";
        case Step::rename: return file + " を置き換えられません（" + why + "）。";
        case Step::sync_folder: {
            std::filesystem::path folder = target_.parent_path();
            if (folder.empty()) folder = ".";
            return from_fs_path(folder) + " の " + from_fs_path(target_.filename()) +
                   " をディスクに保存できません（" + why + "）。";
        }
        case Step::none: break;
    }
    return {};
}

bool save_file(const std::filesystem::path& target, std::string_view bytes, std::error_code& ec,
               const SaveFile::Options& options) {
    SaveFile f(target, options);
    const bool done = f.write(bytes) && f.commit();
    ec = done ? std::error_code() : f.error();
    return done;
}

bool SaveFile::write_from(int in) {
    char block[65536];
    while (ok()) {
        const ssize_t r = ::read(in, block, sizeof block);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            fail(Step::write, errno);
            return false;
        }
        if (r == 0) return true;
        if (!write({block, static_cast<std::size_t>(r)})) return false;
    }
    return false;
}

bool copy_file_whole(const std::filesystem::path& source, const std::filesystem::path& target, std::error_code& ec,
                     SaveFile::Options options, bool keep_source_mode, bool link_allowed) {
    ec.clear();
    ReadRules rules;
    rules.prefix = true;  // as long as it is, read in blocks
    rules.link_allowed = link_allowed;
    FileRead opened;
    const int in = open_guarded(source, rules, opened);
    if (in < 0) {
        ec.assign(opened.error != 0 ? opened.error : ENOENT, std::generic_category());
        return false;
    }
    // The guarded open reads without waiting; a regular file's reads never
    // wait anyway, and blocking reads are simpler to loop over.
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        ec.assign(errno, std::generic_category());
        ::close(in);
        return false;
    }
    if (keep_source_mode) {
        options.mode = st.st_mode & 0777;
        options.keep_mode = false;
        options.umask = false;
    }
    SaveFile f(target, options);
    f.write_from(in);
    ::close(in);
    const bool done = f.commit();
    ec = done ? std::error_code() : f.error();
    return done;
}

}  // namespace win
