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
void set_program_dir(const std::filesystem::path& dir);

// A CP932 Windows-style path to a UTF-8 file-system path: backslashes become
// slashes (never a trail byte 0x5C of a double-byte character), a drive-less
// relative path is taken from the program folder, an absolute POSIX path is
// kept as it is.
std::filesystem::path to_fs_path(std::string_view cp932_path);

// The reverse, for showing a file-system path inside the system: UTF-8 to
// CP932 with slashes kept (the system accepts both separators).
std::string from_fs_path(const std::filesystem::path& p);

}  // namespace win
