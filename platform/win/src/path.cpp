#include "win/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "win/text.h"

namespace win {
namespace {

namespace fs = std::filesystem;

std::mutex g_mu;
fs::path g_program_dir;
bool g_installed = false;

void find_program_dir() {
    g_installed = false;
    if (const char* env = std::getenv("TURFORA_PROGRAM_DIR"); env && *env) {
        g_program_dir = fs::path(env);
        return;
    }
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    g_program_dir = ec ? fs::current_path(ec) : exe.parent_path();
    g_installed = !fs::exists(g_program_dir / build_marker, ec);
}

const fs::path& program_dir_locked() {
    if (g_program_dir.empty()) find_program_dir();
    return g_program_dir;
}

// $XDG_DATA_HOME, or ~/.local/share; empty without either (a relative
// XDG_DATA_HOME counts as none, as the desktop's rules say).
fs::path data_home() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return x;
    if (const char* h = std::getenv("HOME"); h && *h == '/') return fs::path(h) / ".local" / "share";
    return {};
}

// Why a folder cannot be made at dir: the nearest part of its path that
// stands in the way and what is wrong with it (CP932), or the error.
std::string why_not_made(const fs::path& dir, int err) {
    // The deepest part of the path that exists.
    fs::path p = dir;
    struct stat st {};
    while (!p.empty() && p != p.root_path() && ::stat(p.c_str(), &st) != 0) p = p.parent_path();
    const std::string name = "<" + from_fs_path(p) + ">";
    if (!p.empty() && ::stat(p.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return name + " はフォルダではありません。";
        if (err == EACCES || err == EPERM || err == EROFS) return name + " に書き込めません。";
    }
    return std::string("作成できません（") + std::strerror(err) + "）。";
}

// Makes a folder the user alone may enter; an existing one is left as it is.
// 0 made or there, else the error.
int make_private_folder(const fs::path& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    std::error_code ec;
    fs::create_directories(dir.parent_path(), ec);
    if (ec) return ec.value();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// A folder of this user's, the only kind the suite keeps its data in.
bool own_folder(const fs::path& dir) {
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Where a path into the user's data folder leads while that folder cannot be
// used (swapped for a file or another user's folder after the start): below
// /dev/null, where nothing can be opened, made or listed, so the operation
// fails and says so, naming the folder it meant. Never the program folder
// or the working folder.
fs::path nowhere(const fs::path& rest) {
    const fs::path base = data_home();
    const fs::path meant = base.empty() ? fs::path("turfora") : (base / "turfora").lexically_normal();
    const fs::path there = fs::path(unusable_data_root) / meant.relative_path();
    return rest.empty() ? there : there / rest;
}

}  // namespace

const fs::path& program_dir() {
    std::lock_guard lock(g_mu);
    return program_dir_locked();
}

void set_program_dir(const fs::path& dir, bool installed) {
    std::lock_guard lock(g_mu);
    g_program_dir = dir;
    g_installed = installed && !dir.empty();
}

bool installed_suite() {
    std::lock_guard lock(g_mu);
    program_dir_locked();
    return g_installed;
}

fs::path user_data_dir() {
    const fs::path base = data_home();
    if (base.empty()) return {};
    fs::path dir = (base / "turfora").lexically_normal();
    return make_private_folder(dir) == 0 && own_folder(dir) ? dir : fs::path();
}

DataFolderCheck check_user_data_dir() {
    DataFolderCheck c;
    if (!installed_suite()) return c;
    c.state = DataFolderCheck::State::unusable;
    const char* const todo =
        "\n\n環境変数 XDG_DATA_HOME に自分が書き込めるフォルダを設定するか、"
        "このフォルダを使えるようにしてから起動してください。";
    const fs::path base = data_home();
    if (base.empty()) {
        c.said = "利用者のデータフォルダの場所が決まりません。\n"
                 "環境変数 HOME も XDG_DATA_HOME も設定されていません。\n\n"
                 "HOME（または XDG_DATA_HOME）を設定してから起動してください。";
        return c;
    }
    c.folder = (base / "turfora").lexically_normal();
    const std::string name = "<" + from_fs_path(c.folder) + ">";
    if (int err = make_private_folder(c.folder); err != 0) {
        c.said = "利用者のデータフォルダ " + name + " を使えません。\n" + why_not_made(c.folder, err) + todo;
        return c;
    }
    struct stat st {};
    if (::stat(c.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        c.said = "利用者のデータフォルダ " + name + " を使えません。\n" + name + " はフォルダではありません。" + todo;
        return c;
    }
    if (st.st_uid != ::geteuid()) {
        c.said = "利用者のデータフォルダ " + name + " は別の利用者（uid " + std::to_string(st.st_uid) +
                 "）のものなので使えません。" + todo;
        return c;
    }
    if (::faccessat(AT_FDCWD, c.folder.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0) {
        c.said = "利用者のデータフォルダ " + name + " に書き込めません。" + todo;
        return c;
    }
    c.state = DataFolderCheck::State::usable;
    if ((st.st_mode & 077) != 0) {
        if (::chmod(c.folder.c_str(), 0700) != 0) {
            c.state = DataFolderCheck::State::unusable;
            c.said = "利用者のデータフォルダ " + name + " は他の利用者にも開かれていますが、閉じられません（" +
                     std::strerror(errno) + "）。" + todo;
            return c;
        }
        c.state = DataFolderCheck::State::tightened;
        c.said = "利用者のデータフォルダ " + name + " は他の利用者にも開かれていたため、"
                 "本人だけが使えるように（0700）しました。";
    }
    return c;
}

fs::path data_root() {
    if (!installed_suite()) return (program_dir() / "..").lexically_normal();
    fs::path dir = user_data_dir();
    return dir.empty() ? nowhere({}) : dir;
}

fs::path program_data_file(const std::string& name) {
    if (!installed_suite()) return program_dir() / name;
    fs::path dir = user_data_dir();
    return dir.empty() ? nowhere(name) : dir / name;
}

std::filesystem::path to_fs_path(std::string_view p) {
    std::string s;
    s.reserve(p.size());
    for (size_t i = 0; i < p.size();) {
        int n = char_len(p.data() + i, p.data() + p.size());
        if (n == 2) {
            s.append(p.data() + i, 2);
        } else {
            s.push_back(p[i] == '\\' ? '/' : p[i]);
        }
        i += n;
    }
    // A drive letter means nothing here; "C:/x" is taken as "/x".
    if (s.size() >= 2 && s[1] == ':' &&
        ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
        s.erase(0, 2);
    fs::path path(cp932_to_utf8(s));
    if (!path.is_relative()) return path;
    if (installed_suite()) {
        // "..\data\" and its like: the first step out of the program folder
        // leads into the user's data folder.
        fs::path rel = path.lexically_normal();
        auto first = rel.begin();
        if (first != rel.end() && *first == "..") {
            fs::path rest;
            for (auto it = std::next(first); it != rel.end(); ++it) rest /= *it;
            fs::path root = user_data_dir();
            return root.empty() ? nowhere(rest) : root / rest;
        }
    }
    return program_dir() / path;
}

std::string from_fs_path(const fs::path& p) { return keep_as_cp932(p.native()); }

}  // namespace win
