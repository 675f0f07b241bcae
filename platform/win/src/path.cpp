#include "win/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

// Makes a folder the user alone may enter; an existing one is left as it is.
bool make_private_folder(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    fs::create_directories(dir.parent_path(), ec);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return fs::is_directory(dir, ec);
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
    fs::path base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') base = x;
    else if (const char* h = std::getenv("HOME"); h && *h == '/') base = fs::path(h) / ".local" / "share";
    if (base.empty()) return {};
    fs::path dir = (base / "turfora").lexically_normal();
    return make_private_folder(dir) ? dir : fs::path();
}

fs::path data_root() {
    if (installed_suite()) return user_data_dir();
    return (program_dir() / "..").lexically_normal();
}

fs::path program_data_file(const std::string& name) {
    if (installed_suite()) return user_data_dir() / name;
    return program_dir() / name;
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
            if (fs::path root = user_data_dir(); !root.empty()) return root / rest;
        }
    }
    return program_dir() / path;
}

std::string from_fs_path(const fs::path& p) { return utf8_to_cp932(p.string()); }

}  // namespace win
