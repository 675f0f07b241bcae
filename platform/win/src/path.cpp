#include "win/path.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "win/text.h"

namespace win {
namespace {

std::mutex g_mu;
std::filesystem::path g_program_dir;

std::filesystem::path find_program_dir() {
    if (const char* env = std::getenv("TURFORA_PROGRAM_DIR"); env && *env)
        return std::filesystem::path(env);
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path();
    return std::filesystem::current_path(ec);
}

}  // namespace

const std::filesystem::path& program_dir() {
    std::lock_guard lock(g_mu);
    if (g_program_dir.empty()) g_program_dir = find_program_dir();
    return g_program_dir;
}

void set_program_dir(const std::filesystem::path& dir) {
    std::lock_guard lock(g_mu);
    g_program_dir = dir;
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
    std::filesystem::path fs(cp932_to_utf8(s));
    if (fs.is_relative()) return program_dir() / fs;
    return fs;
}

std::string from_fs_path(const std::filesystem::path& p) { return utf8_to_cp932(p.string()); }

}  // namespace win
