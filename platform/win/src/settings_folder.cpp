// The settings folder: where it is, and that it is the user's alone.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "fileutil.h"
#include "win/registry.h"

namespace win {
namespace {

namespace fs = std::filesystem;

std::mutex g_dir_mu;
fs::path g_dir_override;

detail::SettingsFolder chosen_folder() {
    std::lock_guard lock(g_dir_mu);
    if (!g_dir_override.empty()) return {g_dir_override, false};
    if (const char* e = std::getenv("TURFORA_CONFIG_HOME"); e && *e) return {fs::path(e), false};
    if (const char* e = std::getenv("XDG_CONFIG_HOME"); e && *e && e[0] == '/')
        return {fs::path(e) / "turfora", true};
    if (const char* h = std::getenv("HOME"); h && *h) return {fs::path(h) / ".config" / "turfora", true};
    return {fs::path("/tmp") / ("turfora-" + std::to_string(::getuid())), true};
}

// The files the store itself keeps in its folder: its file, its lock and
// the temporaries of its writes.
bool store_file(const std::string& name) {
    return name == "registry.conf" || name == "registry.lock" || name.rfind(".registry.conf.tmp.", 0) == 0;
}

bool holds_only_the_store(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (!store_file(it->path().filename().string())) return false;
    return !ec;
}

}  // namespace

fs::path config_dir() { return chosen_folder().path; }

void set_config_dir(const fs::path& dir) {
    std::lock_guard lock(g_dir_mu);
    g_dir_override = dir;
}

namespace detail {

SettingsFolder settings_folder() { return chosen_folder(); }

int make_settings_folder(const fs::path& dir) {
    // The folders missing on the way, the settings folder's own last.
    std::vector<fs::path> missing;
    for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return ENOTDIR;
            break;
        }
        if (errno != ENOENT) return errno;
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;  // another program made it meanwhile
            return errno;
        }
        // Whatever the umask: the owner keeps every right, others get none.
        ::chmod(it->c_str(), 0700);
    }
    return 0;
}

void close_settings_folder(const SettingsFolder& folder) {
    struct stat st {};
    if (::stat(folder.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return;
    // A folder named from outside may be shared with other things: only one
    // that holds nothing but the store is the store's to close.
    if (!folder.named_ours && !holds_only_the_store(folder.path)) return;
    // Closed quietly: nothing of the user's changes but who else may look.
    if (::chmod(folder.path.c_str(), static_cast<mode_t>(st.st_mode & 0700)) != 0)
        std::fprintf(stderr, "registry: the settings folder %s is open to other users and cannot be closed: %s\n",
                     folder.path.c_str(), std::strerror(errno));
}

}  // namespace detail
}  // namespace win
