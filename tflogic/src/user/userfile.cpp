// The user's folder and the file helpers every user-data source shares.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

#include "tfbase/system.h"
#include "query/bound.h"
#include "tflogic/db.h"
#include "tflogic/userfile.h"
#include "userdata.h"
#include "win/file.h"
#include "win/path.h"
#include "win/save_file.h"
#include "win/text.h"
#include "zq_query.h"
#include "zq_storage.h"
#include "zq_userdb.h"

using namespace tflogic_detail;

namespace {

std::atomic<unsigned> g_tmp_counter{0};

std::filesystem::path fs_path(const std::string& cp932) { return win::to_fs_path(cp932); }

bool is_separator_end(std::string_view p) {
    // The last character, stepping over double-byte characters: a trail byte
    // 0x5C is not a separator.
    size_t last = std::string_view::npos;
    for (size_t i = 0; i < p.size();) {
        last = i;
        i += static_cast<size_t>(win::char_len(p.data() + i, p.data() + p.size()));
    }
    return last != std::string_view::npos && last == p.size() - 1 && (p[last] == '\\' || p[last] == '/');
}

// A name for a file being made beside `target` (never one of the user's).
std::string temp_beside(const std::string& target, const char* what) {
    return target + "." + what + "." + std::to_string(::getpid()) + "." + std::to_string(g_tmp_counter++);
}

// Puts `from` at `to` unless `to` exists: 0 done, 1 `to` existed, -1 failed.
int rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno == EEXIST || errno == ENOTEMPTY) return 1;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the flag: a hard link also refuses an existing
    // target (folders are never moved this way).
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    return errno == EEXIST ? 1 : -1;
}

}  // namespace

char* make_dataname(const char* folder, const char* name) {
    static std::string buf;
    buf = folder ? folder : "";
    if (!is_separator_end(buf)) buf += '\\';
    if (name) buf += name;
    return buf.data();
}

int make_parent_folder(const char* path) {
    if (!path) return -1;
    std::string_view p(path);
    size_t cut = std::string_view::npos;
    for (size_t i = 0; i < p.size();) {
        if (p[i] == '\\' || p[i] == '/') cut = i;
        i += static_cast<size_t>(win::char_len(p.data() + i, p.data() + p.size()));
    }
    if (cut == std::string_view::npos || cut == 0) return 0;
    std::string folder(p.substr(0, cut));
    if (is_direxist(folder.c_str())) return 0;
    std::error_code ec;
    std::filesystem::create_directories(fs_path(folder), ec);
    if (is_direxist(folder.c_str())) return 0;
    // Told to the user by the caller's message (a read-only folder, a full disk).
    zqb_note_file_failure(ec ? ec.value() : ENOTDIR, win::from_fs_path(fs_path(folder)), "mkdir");
    return -1;
}

FILE* fopen_with_folder(const char* path, const char* mode) {
    if (!path || !mode || make_parent_folder(path) != 0) return nullptr;
    return std::fopen(fs_path(path).c_str(), mode);
}

int copy_file(const char* source, const char* target) {
    if (!source || !target) return 0;
    std::filesystem::path to = fs_path(target);
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return 1;
    if (make_parent_folder(target) != 0) return 0;
    // Copied whole through the save-file object (never a FIFO, a device or
    // a link as the source), its name taken only once it and its folder are
    // on the disk, and never from a file another program made meanwhile.
    win::SaveOptions o;
    o.replace = false;
    std::error_code ec;
    if (win::copy_file_whole(fs_path(source), to, ec, o)) return 1;
    return ec == std::errc::file_exists ? 1 : 0;
}

std::string get_user_folder() { return tflogic_detail::user_folder_of(get_data_path()); }

namespace tflogic_detail {

std::string user_folder_of(const char* data) {
    const char* user = get_windows_user();
    if (!data || !*data || !user || !*user) return {};
    // The user database's file name keeps the same safe form of the name.
    std::string name = zqb_user_db_path("", user);
    name = name.substr(4, name.size() - 8);  // "zqb_" ... ".mdb"
    if (name == "." || name == "..") name.replace(0, 1, "~2E");
    std::string folder = data;
    if (!is_separator_end(folder)) folder += '/';
    return folder + name + "/";
}

std::string user_file(const std::string& name, const char* data) {
    std::string folder = data && *data ? user_folder_of(data) : get_user_folder();
    return folder.empty() ? std::string() : folder + name;
}

namespace {

// The settings files are read again for every race an evaluation runs. A
// file read whole is kept with what tells its state (device, inode, size,
// modification and change times) and handed out again while a look at the
// file finds that state unchanged. A file changed within the last second is
// not kept: the file system stamps changes by a clock that steps in
// milliseconds, and a second change within one step would leave the stamps
// as they were.
struct KeptFile {
    struct stat st;
    std::string bytes;
};
std::mutex kept_files_lock;
std::unordered_map<std::string, KeptFile>& kept_files() {
    static auto* m = new std::unordered_map<std::string, KeptFile>;
    return *m;
}

bool same_state(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool settled(const struct stat& st) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
    return ns(now) - ns(st.st_mtim) > 1000000000LL && ns(now) - ns(st.st_ctim) > 1000000000LL;
}

}  // namespace

ReadResult read_user_file(const std::string& path, std::string& out, long limit, bool named_by_user) {
    out.clear();
    if (path.empty()) return ReadResult::failed;
    const std::filesystem::path file = fs_path(path);
    struct stat now {};
    if ((named_by_user ? ::stat(file.c_str(), &now) : ::lstat(file.c_str(), &now)) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::missing : ReadResult::failed;
    {
        std::lock_guard hold(kept_files_lock);
        auto it = kept_files().find(path);
        if (it != kept_files().end() && same_state(it->second.st, now)) {
            const std::string& b = it->second.bytes;
            out.assign(b, 0, limit >= 0 ? std::min(b.size(), static_cast<size_t>(limit)) : b.size());
            return ReadResult::ok;
        }
    }
    win::ReadRules rules;
    rules.link_allowed = named_by_user;
    if (limit >= 0) {
        rules.max_bytes = static_cast<size_t>(limit);
        rules.prefix = true;
    }
    win::FileRead opened;
    int fd = win::open_guarded(file, rules, opened);
    if (fd < 0) return opened.failure == win::FileRead::Failure::missing ? ReadResult::missing : ReadResult::failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return ReadResult::failed;
    }
    size_t want = static_cast<size_t>(st.st_size);
    if (limit >= 0 && want > static_cast<size_t>(limit)) want = static_cast<size_t>(limit);
    out.resize(want);
    size_t got = 0;
    while (got < want) {
        ssize_t r = ::read(fd, out.data() + got, want - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    if (got != want) {
        out.clear();
        return ReadResult::failed;
    }
    if (want == static_cast<size_t>(st.st_size) && settled(st)) {
        std::lock_guard hold(kept_files_lock);
        if (kept_files().size() >= 64) kept_files().clear();
        kept_files()[path] = KeptFile{st, out};
    }
    return ReadResult::ok;
}

bool replace_user_file(const std::string& path, std::string_view bytes) {
    if (path.empty() || make_parent_folder(path.c_str()) != 0) return false;
    std::error_code ec;
    if (win::write_file_atomic(fs_path(path), bytes, ec, 0600)) return true;
    // The reason, for the caller's message in the user's words.
    zqb_note_file_failure(ec.value(), win::from_fs_path(fs_path(path)), "write");
    return false;
}

std::vector<std::string> text_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < bytes.size();) {
        size_t end = std::min(bytes.find('\n', pos), bytes.size());
        std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

UserDb::UserDb() { ZQB_ChangeUserDB(1); }
UserDb::~UserDb() { ZQB_ChangeUserDB(0); }

bool exec_bound(const std::string& sql, const std::vector<std::string>& texts) {
    void* st = run_bound(sql.c_str(), texts);
    if (!st) return false;
    ZQB_freehstmt(static_cast<SQLHSTMT>(st));
    return true;
}

bool is_digit_code(const char* code, int len) {
    if (!code) return false;
    for (int i = 0; i < len; ++i)
        if (code[i] < '0' || code[i] > '9') return false;
    return true;
}

int prepare_user_subfolder(const char* sub, const char* extra) {
    std::string user = get_user_folder();
    if (user.empty()) return -1;
    if (!is_direxist(user.c_str())) {
        std::error_code ec;
        std::filesystem::create_directories(fs_path(user), ec);
        if (!is_direxist(user.c_str())) return -1;
    }
    std::string target = user + sub;
    if (is_direxist(target.c_str())) return 0;
    std::string data = get_data_path();
    if (extra) {
        std::string shared = make_dataname(data.c_str(), extra);
        if (is_fileexist(shared.c_str()) && !copy_file(shared.c_str(), (user + extra).c_str())) return -1;
    }
    // Seeded beside the user's folder's entries and renamed into place whole,
    // so a failure part way leaves no half-filled subfolder behind.
    std::string tmp = temp_beside(user + "." + sub, "seed");
    std::error_code ec;
    if (!std::filesystem::create_directory(fs_path(tmp), ec)) return -1;
    bool ok = true;
    std::string shared = std::string(make_dataname(data.c_str(), sub)) + "/";
    if (is_direxist(shared.c_str())) {
        for_each_file((shared + "*").c_str(), [&](const char* path) {
            struct stat st {};
            if (::stat(fs_path(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
            std::string_view p(path);
            std::string name(p.substr(shared.size()));
            if (!copy_file(path, (tmp + "/" + name).c_str())) ok = false;
            return ok ? 1 : 0;
        });
    }
    int placed = ok ? rename_noreplace(fs_path(tmp), fs_path(target)) : -1;
    std::filesystem::remove_all(fs_path(tmp), ec);
    // Each file is on the disk in the seed folder (copy_file); the folder's
    // new name is once the user's folder is synced.
    if (placed == 0 && win::sync_folder(fs_path(user)) != 0) return -1;
    // Another program that seeded the same folder first is as good.
    return placed >= 0 && is_direxist(target.c_str()) ? 0 : -1;
}

}  // namespace tflogic_detail
