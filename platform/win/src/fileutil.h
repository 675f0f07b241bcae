#pragma once
// Helpers shared by the registry store and the private-profile files.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "win/file.h"
#include "win/registry.h"

namespace win::detail {

// ASCII letters folded to lower case, stepping over CP932 double-byte
// characters whole: their trail bytes include 'A'..'Z' and must not change.
std::string fold_case(std::string_view cp932);
bool equal_nocase(std::string_view a, std::string_view b);

// Position of the first single-byte c in a CP932 text (never a trail byte),
// or npos.
size_t find_char(std::string_view cp932, char c);

// write_file_atomic is declared in win/file.h.

// Syncs the folder held open: 0, or the system's error; EINVAL (a file
// system that keeps nothing of its folders to sync) counts as done.
int sync_folder_at(int folder);
// remove_stale_temporaries for name in the folder held open.
int remove_stale_temporaries_at(int dir, const std::string& name);

// Reads fd to its end, at most max_bytes: false with EFBIG past them, or
// with cut the first max_bytes.
bool read_fd(int fd, std::string& out, std::size_t max_bytes, bool cut = false);

// Identity of a file's current contents: a replacement by rename changes the
// inode, an in-place change the times or size.
struct FileStamp {
    unsigned long long dev = 0, ino = 0, size = 0;
    long long mtime_ns = 0, ctime_ns = 0;
    bool exists = false;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stamp_of(const std::filesystem::path& p);

// The settings folder (config_dir) and whether the suite named it itself
// ($XDG_CONFIG_HOME/turfora and its defaults) rather than the environment's
// TURFORA_CONFIG_HOME or set_config_dir.
struct SettingsFolder {
    std::filesystem::path path;
    bool named_ours = false;
};
SettingsFolder settings_folder();
// Makes the folder and every folder missing above it with mode 0700,
// whatever the umask; 0 when made or there, else the error. A folder that
// was there (or a link) is left as it is.
int make_settings_folder(const std::filesystem::path& dir);
// Closes to other users (keeping the owner's rights) a settings folder of
// this user's that others may enter, as an older version made it. A folder
// named from outside, or one a link in its place leads to, only when it
// holds nothing but the store's files.
void close_settings_folder(const SettingsFolder& folder);

// Writes the ini writes kept because another program held their file
// (profile.cpp); answers the files still unwritten.
std::vector<UnsavedSettings> write_kept_profiles();

}  // namespace win::detail
