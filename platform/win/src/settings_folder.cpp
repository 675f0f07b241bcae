// The settings folder: where it is, and that it is the user's alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fileutil.h"
#include "win/descriptor.h"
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
// the temporaries of its writes; and Qt's own settings (the file dialog's),
// its lock and temporaries, which the window layer keeps there.
bool store_file(const std::string& name) {
    return name == "registry.conf" || name == "registry.lock" || name.rfind(".registry.conf.tmp.", 0) == 0 ||
           name == "QtProject.conf" || name.rfind("QtProject.conf.", 0) == 0;
}

// A folder held by its descriptor (win/descriptor.h), with what was seen of it.
class HeldFolder {
public:
    // The folder at path itself, never a link's target; false (errno) when
    // something else is there.
    bool hold_itself(const fs::path& path) { return hold(open_folder(path, O_PATH | O_NOFOLLOW)); }
    // A link's target: the folder at path or the one it leads to.
    bool hold_target(const fs::path& path) { return hold(open_folder(path, O_PATH)); }

    const struct stat& st() const { return st_; }

    bool holds_only_the_store() const {
        // The folder's own listing, not its name's.
        bool only = true;
        const bool listed = for_each_entry(fd_.get(), [&](const char* name, unsigned char) {
            only = store_file(name);
            return only;
        });
        return listed && only;
    }

    // An O_PATH descriptor has no fchmod; its /proc name reaches the very
    // folder held.
    bool set_mode(mode_t mode) const {
        return ::chmod(("/proc/self/fd/" + std::to_string(fd_.get())).c_str(), mode) == 0;
    }

private:
    bool hold(UniqueFd fd) {
        if (!fd) return false;
        fd_ = std::move(fd);
        return ::fstat(fd_.get(), &st_) == 0;
    }

    UniqueFd fd_;
    struct stat st_ {};
};

}  // namespace

fs::path config_dir() { return chosen_folder().path; }

void set_config_dir(const fs::path& dir) {
    std::lock_guard lock(g_dir_mu);
    g_dir_override = dir;
}

int make_config_dir() { return detail::make_settings_folder(chosen_folder().path); }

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
            if (errno == EEXIST) continue;  // another program made it meanwhile: not ours to change
            return errno;
        }
        // Whatever the umask: the owner keeps every right, others get none.
        // Only the folder just made: a mkdir with 0700 gives others nothing,
        // so one found open to others in its place is not it.
        HeldFolder made;
        if (made.hold_itself(*it) && made.st().st_uid == ::geteuid() && (made.st().st_mode & 077) == 0)
            made.set_mode(0700);
    }
    return 0;
}

void close_settings_folder(const SettingsFolder& folder) {
    HeldFolder dir;
    // A link in the folder's place leads to a folder of the user's choosing
    // (the home, say): treated as a folder named from outside.
    bool linked = false;
    if (!dir.hold_itself(folder.path)) {
        if (errno != ENOTDIR && errno != ELOOP) return;
        if (!dir.hold_target(folder.path)) return;
        linked = true;
    }
    const struct stat& st = dir.st();
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return;
    // A folder named from outside may be shared with other things: only one
    // that holds nothing but the store is the store's to close.
    if ((!folder.named_ours || linked) && !dir.holds_only_the_store()) return;
    // Closed quietly: nothing of the user's changes but who else may look.
    if (!dir.set_mode(static_cast<mode_t>(st.st_mode & 0700)))
        std::fprintf(stderr, "registry: the settings folder %s is open to other users and cannot be closed: %s\n",
                     folder.path.c_str(), std::strerror(errno));
}

}  // namespace detail
}  // namespace win
