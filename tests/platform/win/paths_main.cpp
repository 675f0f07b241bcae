// Prints "installed" or "build", then the file-system path of each argument
// (a Windows-style path), one per line.
#include <cstdio>

#include "win/path.h"

int main(int argc, char** argv) {
    std::printf("%s\n", win::installed_suite() ? "installed" : "build");
    for (int i = 1; i < argc; ++i) std::printf("%s\n", win::to_fs_path(argv[i]).c_str());
    return 0;
}
