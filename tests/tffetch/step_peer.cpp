// Steps of the download program in a process of their own, for the tests
// that kill a run half way (TFFETCH_STOP_AT stops it at a step) or let it
// write to a full disk (TFFETCH_PEER_FSIZE: the largest file it may write,
// in bytes). Arguments, paths as the system writes them:
//   restore <backup archive> <database folder>   prints restore_backup's line
//   make <main database> <prediction database>   prints make_new_databases' lines
//   unpack <archive>                              unpacks it into a staging folder
// and ends with 0.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tffetch/maintenance.h"
#include "tffetch/register.h"

int main(int argc, char** argv) {
    if (const char* size = std::getenv("TFFETCH_PEER_FSIZE")) {
        // Past the limit a write fails (EFBIG) as on a full disk.
        ::signal(SIGXFSZ, SIG_IGN);
        rlim_t n = std::strtoull(size, nullptr, 10);
        struct rlimit r = {};
        r.rlim_cur = r.rlim_max = n;
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) return 3;
    }
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "restore" && argc == 4) {
        std::printf("%s\n", tffetch::restore_backup(argv[2], argv[3]).c_str());
    } else if (command == "make" && argc == 4) {
        tffetch::make_new_databases(argv[2], argv[3], [](const std::string& s) { std::printf("%s\n", s.c_str()); });
    } else if (command == "unpack" && argc == 3) {
        tffetch::register_archive(argv[2], nullptr, nullptr);
    } else {
        return 2;
    }
    return 0;
}
