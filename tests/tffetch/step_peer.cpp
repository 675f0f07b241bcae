// Steps of the download program in a process of their own, for the tests
// that kill a run half way (TFFETCH_STOP_AT stops it at a step) or let it
// write to a full disk (TFFETCH_PEER_FSIZE: the largest file it may write,
// in bytes). TFFETCH_PEER_BATCH_SECONDS sets how long a registration's
// batch runs before it commits (0: after each archive);
// TFFETCH_PEER_NO_BATCHES=1 registers without batches, every file a
// transaction of its own.
// TFFETCH_PEER_LOG_PAGES sets the pages a database's log holds before it is
// copied into the database (odbc::set_checkpoint_pages), and
// TFFETCH_PEER_STOP_AT_DB_WRITE=<line> stops the peer (SIGSTOP) at the first
// write into the main database file after the message line <line>: in a
// database with its log (WAL) only a checkpoint writes there.
// TFFETCH_PEER_STOP_AT_LOG_SYNC=<n>:<line> stops it just before the n-th
// sync of a database's log that puts a commit of the registration on the
// disk (zqb_set_log_sync_hook) after the message line <line>, and
// TFFETCH_PEER_FAIL_LOG_SYNC=<file name>:<line> makes the first such sync
// of that database's log after the line fail, as a disk's may. Message lines
// are printed a line each (a line break within one as \n), boxes as lines
// "[box <icon>] <text>". Arguments, paths as the system
// writes them:
//   restore <backup archive> <database folder> [<main database name>]
//                                                 prints restore_backup's lines
//                                                 (a line each), then its box
//                                                 (a line break in it as \n);
//                                                 the main database zq3db.mdb
//                                                 unless named
//   recover <database folder>                     the start's dealing with what
//                                                 runs that died left there
//                                                 (recover_database_folder):
//                                                 prints its lines (a line each),
//                                                 then "go on 1" or "go on 0"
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
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "odbc/odbc.h"
#include "tffetch/maintenance.h"
#include "tffetch/register.h"
#include "tflogic/db.h"
#include "tflogic/reghistory.h"
#include "win/path.h"
#include "zq_register.h"

namespace {

// The stop at the first write into one file, through the system calls
// SQLite's unix layer makes (its own test road: the driver's connections
// run the same SQLite).
struct StopAtWrite {
    bool armed = false;
    dev_t dev = 0;
    ino_t ino = 0;
    ssize_t (*write)(int, const void*, size_t) = nullptr;
    ssize_t (*pwrite)(int, const void*, size_t, off_t) = nullptr;
    ssize_t (*pwrite64)(int, const void*, size_t, off64_t) = nullptr;
} g_stop;

void stop_if_the_file(int fd) {
    struct stat st {};
    if (!g_stop.armed || ::fstat(fd, &st) != 0 || st.st_dev != g_stop.dev || st.st_ino != g_stop.ino) return;
    g_stop.armed = false;
    ::raise(SIGSTOP);
}
ssize_t stop_write(int fd, const void* b, size_t n) {
    stop_if_the_file(fd);
    return g_stop.write(fd, b, n);
}
ssize_t stop_pwrite(int fd, const void* b, size_t n, off_t at) {
    stop_if_the_file(fd);
    return g_stop.pwrite(fd, b, n, at);
}
ssize_t stop_pwrite64(int fd, const void* b, size_t n, off64_t at) {
    stop_if_the_file(fd);
    return g_stop.pwrite64(fd, b, n, at);
}

void take_writes() {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    g_stop.write = reinterpret_cast<decltype(g_stop.write)>(vfs->xGetSystemCall(vfs, "write"));
    g_stop.pwrite = reinterpret_cast<decltype(g_stop.pwrite)>(vfs->xGetSystemCall(vfs, "pwrite"));
    g_stop.pwrite64 = reinterpret_cast<decltype(g_stop.pwrite64)>(vfs->xGetSystemCall(vfs, "pwrite64"));
    // Whichever of the three this SQLite uses.
    if (g_stop.write) vfs->xSetSystemCall(vfs, "write", reinterpret_cast<sqlite3_syscall_ptr>(&stop_write));
    if (g_stop.pwrite) vfs->xSetSystemCall(vfs, "pwrite", reinterpret_cast<sqlite3_syscall_ptr>(&stop_pwrite));
    if (g_stop.pwrite64) vfs->xSetSystemCall(vfs, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&stop_pwrite64));
}

// The stop before a sync of a log, or its failure: armed by a message line
// (the window's thread), reached where the run commits (its worker).
struct AtLogSync {
    std::string after;            // the message line that arms it
    std::atomic<int> nth{0};      // the sync it stops before, counted once armed
    std::string fail;             // the database whose sync fails, by its file name
    std::atomic<bool> armed{false};
} g_log_sync;

bool at_log_sync(const char* database) {
    if (!g_log_sync.armed) return true;
    if (!g_log_sync.fail.empty()) {
        const std::string db = database ? database : "";
        if (db.size() < g_log_sync.fail.size() ||
            db.compare(db.size() - g_log_sync.fail.size(), std::string::npos, g_log_sync.fail) != 0)
            return true;
        g_log_sync.armed = false;
        return false;
    }
    if (--g_log_sync.nth == 0) {
        g_log_sync.armed = false;
        ::raise(SIGSTOP);
    }
    return true;
}

// A line break as \n.
std::string escaped(const std::string& s) {
    std::string row;
    for (char ch : s) row += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    return row;
}

}  // namespace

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
    if (command == "restore" && (argc == 4 || argc == 5)) {
        const tffetch::ToolResult r = tffetch::restore_backup(argv[2], argv[3], argc == 5 ? argv[4] : "zq3db.mdb");
        std::printf("%s\n", r.lines.c_str());
        if (!r.box.empty()) std::printf("[box %u] %s\n", r.icon, escaped(r.box).c_str());
    } else if (command == "recover" && argc == 3) {
        std::vector<std::string> said;
        const bool go_on = tffetch::recover_database_folder(argv[2], said);
        for (const std::string& l : said) std::printf("%s\n", l.c_str());
        std::printf("go on %d\n", go_on ? 1 : 0);
    } else if (command == "make" && argc == 4) {
        tffetch::make_new_databases(argv[2], argv[3], [](const std::string& s) { std::printf("%s\n", s.c_str()); });
    } else if (command == "unpack" && argc == 3) {
        tffetch::register_archive(argv[2], nullptr, nullptr);
    } else if (command == "register" && argc >= 4) {
        const std::string data = argv[2];
        if (init_db(data.c_str(), 0) != 0) return 4;
        if (const char* seconds = std::getenv("TFFETCH_PEER_BATCH_SECONDS"))
            set_zol_batch_seconds(std::strtod(seconds, nullptr));
        if (const char* none = std::getenv("TFFETCH_PEER_NO_BATCHES"); none && std::string(none) == "1")
            zqb_set_batches(false);
        if (const char* pages = std::getenv("TFFETCH_PEER_LOG_PAGES")) odbc::set_checkpoint_pages(std::atoi(pages));
        static std::string stop_after;
        if (const char* line = std::getenv("TFFETCH_PEER_STOP_AT_DB_WRITE")) {
            stop_after = line;
            take_writes();
        }
        if (const char* at = std::getenv("TFFETCH_PEER_STOP_AT_LOG_SYNC"); at && std::strchr(at, ':')) {
            g_log_sync.nth = std::atoi(at);
            g_log_sync.after = std::strchr(at, ':') + 1;
            zqb_set_log_sync_hook(at_log_sync);
        } else if (const char* db = std::getenv("TFFETCH_PEER_FAIL_LOG_SYNC"); db && std::strchr(db, ':')) {
            g_log_sync.fail.assign(db, std::strchr(db, ':'));
            g_log_sync.after = std::strchr(db, ':') + 1;
            zqb_set_log_sync_hook(at_log_sync);
        }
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
            // A row of the message window holds one line: a line break in a
            // line shows as \n.
            std::printf("%s\n", escaped(s).c_str());
            std::fflush(stdout);
            if (!g_log_sync.after.empty() && s == g_log_sync.after) g_log_sync.armed = true;
            struct stat st {};
            if (!stop_after.empty() && s == stop_after && ::stat(win::to_fs_path(get_mdb_path()).c_str(), &st) == 0) {
                g_stop.dev = st.st_dev;
                g_stop.ino = st.st_ino;
                g_stop.armed = true;
            }
        };
        sinks.message_box = [](const std::string& text, const std::string&, unsigned icon) {
            std::printf("[box %u] %s\n", icon, text.c_str());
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
