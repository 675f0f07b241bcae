#pragma once
// A printf-formatted line of the program's messages (CP932 texts).
#include <cstdio>
#include <string>

namespace tffetch {

template <typename... A>
std::string line_format(const char* f, A... args) {
    char buf[2048];
    std::snprintf(buf, sizeof buf, f, args...);
    return buf;
}

}  // namespace tffetch
