#pragma once
// Windows-style paths as the system builds them ("..\data\", "dbf\zq3db.mdb")
// turned into file-system paths. Every file operation of the system goes
// through to_fs_path.
#include <filesystem>
#include <string>
#include <string_view>

namespace win {

// The folder of the running executable (where a Windows user would find the
// programs). TURFORA_PROGRAM_DIR overrides it; set_program_dir overrides both.
const std::filesystem::path& program_dir();
// installed: the folder is taken as an installed suite's (see
// installed_suite); otherwise as the build's.
void set_program_dir(const std::filesystem::path& dir, bool installed = false);

// Whether the programs run as an installed suite: a program folder found by
// itself that is not the build's (the build marks its own with
// build_marker). TURFORA_PROGRAM_DIR always names a folder of the build's
// kind, whose data lives beside it.
bool installed_suite();
inline constexpr const char* build_marker = ".turfora-build";

// The user's data folder of the suite, $XDG_DATA_HOME/turfora (default
// ~/.local/share/turfora), made with mode 0700 on first use. Empty when it
// cannot be made (no home, a file in its way, a folder that may not be
// written) or is no folder of this user's.
std::filesystem::path user_data_dir();

// The user's data folder as a program of an installed suite finds it at its
// start (made when it is not there yet). Unusable: which folder and why, and
// what to do (the program says it and stops). A folder of the user's that
// others may enter or write is tightened to 0700 and said. In the build's
// layout the folder is not used: always usable, nothing said.
struct DataFolderCheck {
    enum class State { usable, tightened, unusable };
    State state = State::usable;
    std::filesystem::path folder;  // the user's data folder (empty: none could be named)
    std::string said;              // CP932; empty when usable as it was
};
DataFolderCheck check_user_data_dir();

// Where the paths into the user's data folder lead while it cannot be used
// (after the start check, the folder swapped for a file or for another
// user's): a path below it names the folder meant, and no call can open,
// make or list anything there.
inline constexpr const char* unusable_data_root = "/dev/null";

// The folder that stands for the program folder's parent, where the folders
// the system names relative to its program folder ("..\data\", "..\dbf\",
// "..\lzh\", ...) live: beside the program folder in the build's layout, the
// user's data folder in an installed suite (below unusable_data_root while
// that cannot be used).
std::filesystem::path data_root();

// A file the programs write into their own folder (a log): the program
// folder itself in the build's layout, the user's data folder in an
// installed suite, whose program folder is not the user's (below
// unusable_data_root while that cannot be used).
std::filesystem::path program_data_file(const std::string& name);

// A CP932 Windows-style path to a UTF-8 file-system path: backslashes become
// slashes (never a trail byte 0x5C of a double-byte character), a drive-less
// relative path is taken from the program folder, an absolute POSIX path is
// kept as it is. In an installed suite a relative path that leaves the
// program folder ("..\data\x") is taken from the user's data folder
// instead; one inside it (the pictures, the driver's extension) stays there,
// and while the user's data folder cannot be used it leads below
// unusable_data_root, never beside the programs. Carried bytes (see
// from_fs_path) become the file system's bytes they stand for.
std::filesystem::path to_fs_path(std::string_view cp932_path);

// The reverse, for a file-system path inside the system: its CP932 text with
// slashes kept (the system accepts both separators). Nothing is lost: what
// CP932 cannot hold (é, an emoji, bytes that are no UTF-8, a backslash in a
// name) is carried (keep_as_cp932), shown as itself at the display's edge,
// and to_fs_path gives the same path back.
std::string from_fs_path(const std::filesystem::path& p);

}  // namespace win
