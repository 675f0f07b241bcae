#pragma once
// A step of the test run in a child process the test traces (ptrace), so
// that the test acts at the exact moment one of the child's system calls
// returns, however the machine schedules the two: a disk shut down right
// after a file's rename and before its folder is synced, say. Only the
// child's own thread is traced (the step runs there).
//
// The child is a fork of the test process: it runs the step and ends with
// _exit, so nothing of the test's (its output, its fixtures' destructors)
// runs twice. The step answers a number of 0 to 255, the child's exit
// status; a test passes what it needs to see through it. A filter picks one
// call among many of its kind (rename_to: the rename that gives one name).
#include <fcntl.h>
#include <linux/types.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The system calls that rename a file, as the C library may make them.
inline std::vector<long> rename_calls() {
    std::vector<long> out{SYS_renameat, SYS_renameat2};
#ifdef SYS_rename
    out.push_back(SYS_rename);
#endif
    return out;
}

struct TracedEnd {
    bool exited = false;  // the child ended by itself (not a signal)
    int status = -1;      // its exit status: what the step answered
    bool acted = false;   // one of the calls returned and the test acted
    std::string error;    // why the trace failed, "" when it did not
};

// A call at its entry, for a filter: the tracee, the call's number and its
// arguments.
using TracedCallFilter = std::function<bool(pid_t pid, long nr, const unsigned long long* args)>;

// A text of the traced child's memory (a C string at addr, at most max
// bytes), read through ptrace.
inline std::string child_text(pid_t pid, unsigned long long addr, std::size_t max = 4096) {
    std::string out;
    while (out.size() < max) {
        errno = 0;
        const long word = ::ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(addr + out.size()), nullptr);
        if (errno != 0) break;
        const char* bytes = reinterpret_cast<const char*>(&word);
        for (std::size_t i = 0; i < sizeof word; ++i) {
            if (bytes[i] == '\0') return out;
            out += bytes[i];
        }
    }
    return out;
}

// Accepts a rename (rename_calls()) whose new name is exactly name, as the
// call was given it (a name relative to a folder held open, or a path).
inline TracedCallFilter rename_to(std::string name) {
    return [name = std::move(name)](pid_t pid, long nr, const unsigned long long* args) {
#ifdef SYS_rename
        if (nr == SYS_rename) return child_text(pid, args[1]) == name;
#endif
        if (nr == SYS_renameat || nr == SYS_renameat2) return child_text(pid, args[3]) == name;
        return false;
    };
}

// Runs step in a traced child; at the first successful return of one of
// calls (that the filter, when given, accepted at its entry), act runs in
// the test (the child held meanwhile), then the child goes on untraced to
// its end.
inline TracedEnd run_traced(const std::function<int()>& step, const std::vector<long>& calls,
                            const std::function<void()>& act, const TracedCallFilter& accept = {}) {
    TracedEnd end;
    const pid_t pid = ::fork();
    if (pid < 0) {
        end.error = std::string("fork: ") + std::strerror(errno);
        return end;
    }
    if (pid == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(255);
        ::raise(SIGSTOP);
        ::_exit(step() & 0xFF);
    }
    int st = 0;
    auto wait_child = [&] {
        pid_t r;
        while ((r = ::waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
        }
        return r == pid;
    };
    if (!wait_child() || !WIFSTOPPED(st)) {
        end.error = "the child never stopped to be traced";
        return end;
    }
    if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        end.error = std::string("PTRACE_SETOPTIONS: ") + std::strerror(errno);
        ::kill(pid, SIGKILL);
        wait_child();
        return end;
    }
    long entered = -1;
    bool accepted = false;
    int signal = 0;
    for (;;) {
        if (::ptrace(end.acted ? PTRACE_CONT : PTRACE_SYSCALL, pid, nullptr, signal) != 0) {
            end.error = std::string("ptrace: ") + std::strerror(errno);
            ::kill(pid, SIGKILL);
            wait_child();
            return end;
        }
        signal = 0;
        if (!wait_child()) {
            end.error = std::string("waitpid: ") + std::strerror(errno);
            return end;
        }
        if (WIFEXITED(st)) {
            end.exited = true;
            end.status = WEXITSTATUS(st);
            return end;
        }
        if (WIFSIGNALED(st)) {
            end.error = "the child was killed by signal " + std::to_string(WTERMSIG(st));
            return end;
        }
        if (!WIFSTOPPED(st)) continue;
        if (WSTOPSIG(st) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(st);  // its own signal, handed on
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) <= 0) continue;
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            entered = static_cast<long>(info.entry.nr);
            accepted = std::find(calls.begin(), calls.end(), entered) != calls.end() &&
                       (!accept || accept(pid, entered, reinterpret_cast<const unsigned long long*>(info.entry.args)));
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && !info.exit.is_error && accepted) {
            act();
            end.acted = true;
        }
    }
}

// Shuts the file system of a folder down at once, as a disk torn out does:
// from then on every write to it, and every sync, fails (EIO). For a disk of
// the test's own (PowerCutDisk): unmounted afterwards as any. Whether it
// went down.
inline bool shut_down_file_system(const std::string& folder) {
    // FS_IOC_SHUTDOWN with "without flushing the journal" (ext4, xfs).
    constexpr unsigned long shutdown = _IOR('X', 125, __u32);
    __u32 how = 2;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool down = ::ioctl(fd, shutdown, &how) == 0;
    ::close(fd);
    return down;
}

}  // namespace testsupport
