// Steps of the download program in a process of their own, for the tests
// that kill a run half way (TFFETCH_STOP_AT stops it at a step) or let it
// write to a full disk (TFFETCH_PEER_FSIZE: the largest file it may write,
// in bytes). TFFETCH_PEER_BATCH_SECONDS sets how long a registration's
// batch runs before it commits (0: after each archive). Arguments, paths as
// the system writes them:
//   restore <backup archive> <database folder>   prints restore_backup's line
//   make <main database> <prediction database>   prints make_new_databases' lines
//   unpack <archive>                              unpacks it into a staging folder
//   register <data folder> <archive>...           a session on the folder (as the
//                                                 program opens one at start), then
//                                                 the archives registered as the
//                                                 registration command does; prints
//                                                 each message line and "result <n>";
//                                                 an archive written "move:<path>"
//                                                 came from the download folder
//                                                 and moves when registered
// and ends with 0.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <vector>

#include "tffetch/maintenance.h"
#include "tffetch/register.h"
#include "tflogic/db.h"
#include "tflogic/reghistory.h"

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
    } else if (command == "register" && argc >= 4) {
        const std::string data = argv[2];
        if (init_db(data.c_str(), 0) != 0) return 4;
        if (const char* seconds = std::getenv("TFFETCH_PEER_BATCH_SECONDS"))
            set_zol_batch_seconds(std::strtod(seconds, nullptr));
        init_history_data(data.c_str());
        std::vector<std::string> paths;
        std::vector<unsigned> states, moves;
        for (int i = 3; i < argc; ++i) {
            std::string a = argv[i];
            const bool move = a.rfind("move:", 0) == 0;
            paths.push_back(move ? a.substr(5) : a);
            states.push_back(tffetch::arc_waiting);
            moves.push_back(move ? 1 : 0);
        }
        int added = static_cast<int>(paths.size()), count = added, index = 0, busy = 0, marker = 0;
        std::string last;
        tffetch::RegisterSinks sinks;
        sinks.message = [](const std::string& s) {
            std::printf("%s\n", s.c_str());
            std::fflush(stdout);
        };
        const int n = tffetch::run_registration({paths, states, moves, added, count, index, busy, marker, last},
                                                {data, get_mdb_path(), get_newmdb_path()}, sinks);
        std::printf("result %d\n", n);
        term_history_data();
        term_db();
    } else {
        return 2;
    }
    return 0;
}
