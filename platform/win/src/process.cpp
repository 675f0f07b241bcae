/*
 * Finds programs, starts them with posix_spawn, follows each child until it is reaped, and splits
 * command lines into arguments. Names and arguments come in as CP932 and reach the child as UTF-8.
 * A Process holds the pid, a pidfd for timed waits, and the status once it is known. A set status
 * means the pid is no longer this object's to wait on, since the system may reuse the number after
 * reaping.
 */
#include "win/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "fileutil.h"
#include "win/path.h"
#include "win/text.h"

extern char** environ;

namespace win {
namespace {

namespace fs = std::filesystem;

// A child killed by a signal reports 128 plus the signal number, as shells do: SIGKILL (9) gives
// 137.
int decode_status(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

bool is_executable(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

Process::~Process() { release(); }

void Process::release() {
    // A child not yet waited for is handed to a reaper thread, so dropping a Process neither
    // blocks nor kills the child, nor leaves a zombie behind while this program runs on.
    if (pid_ > 0 && !status_) detach();
    if (pidfd_ >= 0) ::close(pidfd_);
    pid_ = -1;
    pidfd_ = -1;
    status_.reset();
}

// The source gives up pid and descriptor, or its destructor would detach the child and close the
// pidfd now held here.
Process::Process(Process&& o) noexcept : pid_(o.pid_), pidfd_(o.pidfd_), status_(o.status_) {
    o.pid_ = -1;
    o.pidfd_ = -1;
}

Process& Process::operator=(Process&& o) noexcept {
    if (this != &o) {
        release();
        pid_ = o.pid_;
        pidfd_ = o.pidfd_;
        status_ = o.status_;
        o.pid_ = -1;
        o.pidfd_ = -1;
    }
    return *this;
}

int Process::wait() {
    if (status_) return *status_;
    if (pid_ <= 0) return -1;
    int st = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &st, 0)) < 0 && errno == EINTR) {
    }
    // A failed waitpid is stored as -1 too, so later calls return at once instead of asking again.
    status_ = r == pid_ ? decode_status(st) : -1;
    return *status_;
}

std::optional<int> Process::wait_for(int timeout_ms) {
    if (status_ || pid_ <= 0) return wait();
    if (timeout_ms < 0) return wait();
    // A pidfd becomes readable when the child ends. The poll reaps nothing, so wait() still has to
    // collect the status.
    if (pidfd_ >= 0) {
        pollfd p{pidfd_, POLLIN, 0};
        int r;
        while ((r = ::poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
        }
        if (r == 0) return std::nullopt;
        return wait();
    }
    // Without a process descriptor: look now, then once more at the deadline.
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) return status_ = decode_status(st);
    // 2500 ms becomes 2 s and 500000000 ns. nanosleep writes the time left back into ts, so a
    // signal does not restart the whole sleep.
    timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    if (::waitpid(pid_, &st, WNOHANG) == pid_) return status_ = decode_status(st);
    return std::nullopt;
}

// The thread works on its own copy of the pid and can outlive this object. Setting the status to
// -1 makes later waits return -1 rather than compete with the thread for the child.
void Process::detach() {
    if (pid_ <= 0 || status_) return;
    pid_t pid = pid_;
    std::thread([pid] {
        int st;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    status_ = -1;
}

std::string find_program(std::string_view name) {
    std::string n(name);
    // "tool.EXE" is looked up as "tool"; a name that is just ".exe" is too short for the test and
    // stays whole.
    if (n.size() > 4 && detail::fold_case(n.substr(n.size() - 4)) == ".exe") n.resize(n.size() - 4);
    if (n.empty()) return {};
    bool has_folder = detail::find_char(n, '\\') != std::string::npos ||
                      detail::find_char(n, '/') != std::string::npos;
    if (has_folder) {
        auto p = to_fs_path(n);
        return is_executable(p) ? p.string() : std::string();
    }
    auto utf8 = cp932_to_utf8(n);
    if (auto p = program_dir() / utf8; is_executable(p)) return p.string();
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        size_t c = rest.find(':');
        auto dir = rest.substr(0, c);
        rest.remove_prefix(c == std::string_view::npos ? rest.size() : c + 1);
        // POSIX reads an empty PATH entry as the current folder; skipping it keeps the working
        // folder out of the search.
        if (dir.empty()) continue;
        if (auto p = fs::path(dir) / utf8; is_executable(p)) return p.string();
    }
    return {};
}

std::optional<Process> start_program(std::string_view name, const std::vector<std::string>& args,
                                     std::string_view working_dir) {
    auto exe = find_program(name);
    if (exe.empty()) return std::nullopt;
    std::vector<std::string> argv_s;
    argv_s.push_back(exe);
    for (auto& a : args) argv_s.push_back(cp932_to_utf8(a));
    std::vector<char*> argv;
    // These pointers go into the strings of argv_s, so they are taken only once it is complete: a
    // later push_back could move the strings.
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    std::string wd;
    if (!working_dir.empty()) {
        wd = to_fs_path(working_dir).string();
        posix_spawn_file_actions_addchdir_np(&fa, wd.c_str());
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling, whatever ours is.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    // A spawned child inherits the signal mask, so signals blocked in the calling thread would
    // stay blocked there without this empty set.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, exe.c_str(), &fa, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return std::nullopt;
    Process p;
    p.pid_ = pid;
    // If the kernel gives no descriptor, this is -1 and wait_for falls back to checking with
    // waitpid.
    p.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return p;
}

// A program that could not be started gives -1, which no normal exit code can equal.
int run_program(std::string_view name, const std::vector<std::string>& args, std::string_view working_dir) {
    auto p = start_program(name, args, working_dir);
    return p ? p->wait() : -1;
}

std::vector<std::string> split_command_line(std::string_view line) {
    std::vector<std::string> out;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        // Spaces inside quotes belong to the argument, and an unclosed quote runs to the end of
        // the line. A bare "" still yields an empty argument.
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                size_t n = 0;
                while (i < line.size() && line[i] == '\\') ++n, ++i;
                if (i < line.size() && line[i] == '"') {
                    // Backslashes count in pairs only before a quote. Three and a quote give one
                    // backslash and a literal quote; two and a quote give one backslash, and the
                    // quote is left for the next pass to toggle quoting.
                    arg.append(n / 2, '\\');
                    if (n % 2) arg.push_back('"'), ++i;
                } else {
                    arg.append(n, '\\');
                }
            } else if (line[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                // Characters are copied whole because the second byte of a CP932 character can
                // equal a backslash.
                int n = char_len(line.data() + i, line.data() + line.size());
                arg.append(line.substr(i, static_cast<size_t>(n)));
                i += static_cast<size_t>(n);
            }
        }
        out.push_back(std::move(arg));
    }
    return out;
}

}  // namespace win
