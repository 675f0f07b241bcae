/*
 * Answers who runs the program, where its executable lies and which name and version it goes by,
 * with names and paths in CP932. A name given to set_program_name wins over the executable's own.
 */
#include "win/system.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "win/text.h"

#ifndef TURFORA_VERSION
#define TURFORA_VERSION "0.0.0"
#endif

namespace win {

std::string user_name() {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* res = nullptr;
    // A user id without an entry also returns 0 but leaves res null, so USER is tried next.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_name)
        return utf8_to_cp932(res->pw_name);
    if (const char* u = std::getenv("USER"); u && *u) return utf8_to_cp932(u);
    return {};
}

std::string module_path() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : keep_as_cp932(exe.native());
}

std::string module_name() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    auto name = exe.filename().string();
    // Cut at the first dot: "a.b.c" gives "a"; without one, find returns npos and the whole name
    // stays.
    return keep_as_cp932(name.substr(0, name.find('.')));
}

namespace {
std::mutex program_name_mutex;
std::string& set_name() {
    // Never freed, so the name can still be read while other statics are destroyed at exit.
    static auto* s = new std::string;
    return *s;
}
}  // namespace

void set_program_name(std::string_view cp932) {
    std::lock_guard hold(program_name_mutex);
    set_name() = std::string(cp932);
}

std::string program_name() {
    {
        std::lock_guard hold(program_name_mutex);
        if (!set_name().empty()) return set_name();
    }
    return module_name();
}

Version product_version() {
    Version v;
    int* parts[] = {&v.major, &v.minor, &v.patch, &v.build};
    const char* p = TURFORA_VERSION;
    for (int* part : parts) {
        *part = std::atoi(p);
        while (*p >= '0' && *p <= '9') ++p;
        // "1.4-2" sets 1 and 4 and stops at the dash; parts not reached stay as Version v began.
        if (*p != '.') break;
        ++p;
    }
    return v;
}

std::string product_version_text() { return TURFORA_VERSION; }

OsVersion os_version() { return OsVersion{}; }

}  // namespace win
