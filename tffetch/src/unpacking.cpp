// Unpacking the archives: the private folders they are unpacked in, and an
// archive listed and unpacked ahead of its registration.
#include <system_error>

#include "registration.h"
#include "win/path.h"

namespace fs = std::filesystem;

namespace tffetch {

fs::path staging_parent() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : base;
}

int remove_dead_staging_folders() { return sweep_run_folders(staging_parent(), staging_prefix); }

bool lists_a_file(const lha::Result& listed) {
    bool any = false;
    if (listed)
        for (const lha::Member& m : listed.members) any = any || !m.is_folder;
    return any;
}

lha::Result unpack_all(const std::string& arc, const std::string& folder) {
    return lha::unpack(arc, folder, std::vector<std::string>{"*.*"}, lha::UnpackOptions{false});
}

Unpacked list_and_unpack(const std::string& arc) {
    Unpacked u;
    u.listed = lha::list(arc);
    if (!lists_a_file(u.listed)) return u;
    u.work = std::make_unique<RunFolder>(staging_parent(), staging_prefix);
    if (u.work->ok()) u.unpacked = unpack_all(arc, win::from_fs_path(u.work->path()));
    return u;
}

}  // namespace tffetch
