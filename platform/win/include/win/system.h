#pragma once
// Who and what is running: the user's name, the running program's file, the
// suite's version and the answer to the system's Windows-version question.
#include <string>
#include <string_view>

namespace win {

// The login name of the current user (CP932); empty when it cannot be found.
std::string user_name();

// The running program's full path (CP932, slashes) and its file name without
// folder and extension ("tffetch").
std::string module_path();
std::string module_name();

// The program's name as it shows it to the user (CP932), the caption of
// the messages the libraries show for it: what the program set (the window
// layer's application name sets it too), else module_name().
void set_program_name(std::string_view cp932);
std::string program_name();

// The suite's version from the build ("0.1.0") and its parts.
struct Version {
    int major = 0, minor = 0, patch = 0, build = 0;
};
Version product_version();
std::string product_version_text();

// The platform version the system's version check reads. This stands in for
// an NT-family system of version 5.1, so the check answers "XP or later".
struct OsVersion {
    int platform = 2;  // 1: the 95 family, 2: the NT family
    int major = 5;
    int minor = 1;
    int build = 2600;
};
OsVersion os_version();

}  // namespace win
