#pragma once
// A power cut for a test, for real. The test's trial folder is an ext4 file
// system of its own, in an image file on a loop device (PowerCutDisk); a
// program of the test runs on it and stops itself (SIGSTOP) at the moment
// the test chose (FrozenProgram: the programs' named steps, such as
// tffetch's TFFETCH_STOP_AT); then the power goes (PowerCutDisk::cut): the
// image is copied as the disk holds it at that moment, the frozen program
// is killed, the copy is checked with `e2fsck -fy` and mounted in the
// folder's place, on another loop device, for the next start. What sat only
// in the page cache (written, never synced) is not in the copy.
//
// What else may put data on the disk while a test runs:
// - the journal's timer: mounted with commit=86400, so the journal commits
//   only when something syncs. An fsync commits the whole running
//   transaction, the metadata every file changed so far (a name made, a
//   size), but not their unsynced data, which delayed allocation keeps
//   unallocated: a file made and never synced may come back empty.
// - ext4's flush of a file's data when it is renamed over another or cut
//   short (auto_da_alloc): off (noauto_da_alloc), so a write-then-rename
//   without fsync is not saved by the file system's kindness.
// - the lazy initialisation of the inode tables: done by mkfs
//   (lazy_itable_init=0) and off at mount (noinit_itable); atimes: noatime.
// - the kernel's writeback of pages dirty for longer than
//   /proc/sys/vm/dirty_expire_centisecs (30 s by default), or past the
//   dirty ratios, and a sync(2) of any process of the machine: these cannot
//   be kept out. A test keeps the time between the writes it counts as lost
//   and its cut short, and asserts nothing that more written back would
//   break where it can (a fault shown by lost pages may then not show, a
//   sound program passes all the same). write_back() puts one file's pages
//   on the disk, as the kernel may, for the cases that need exactly that.
//
// Whatever way the test ends, nothing stays: the images have no name once
// the loop devices hold them, the loop devices detach themselves when their
// file system is unmounted (autoclear), and a guardian process of the
// disk's unmounts the folder when the test process dies without doing it
// (a crash, a kill, a time-out).
//
// Needs root, loop devices (/dev/loop-control), the right to mount
// (CAP_SYS_ADMIN), mkfs.ext4 and e2fsck (e2fsprogs): power_cut_unavailable()
// says which is missing, for GTEST_SKIP. The folder's files must all be
// closed by the test itself before a cut (an open file keeps the file
// system mounted); programs it started run on their own.
#include <errno.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

namespace power_cut_detail {

// A program of e2fsprogs, looked for on PATH and in the sbin folders
// (root's PATH may lack them); "" when there is none.
inline std::string find_program(const std::string& name) {
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin";
    std::istringstream in(dirs);
    for (std::string d; std::getline(in, d, ':');) {
        if (d.empty()) continue;
        const std::string p = d + "/" + name;
        if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

// Runs a program to its end, its output (stdout and stderr) into out; its
// exit status, -1 when it could not run or was killed.
inline int run(const std::vector<std::string>& args, std::string& out) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, pipe_fds[1], 2);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipe_fds[1]);
    if (rc == 0) {
        char buf[4096];
        for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
            if (n > 0) out.append(buf, static_cast<size_t>(n));
    }
    ::close(pipe_fds[0]);
    if (rc != 0) {
        out += "cannot start " + args[0] + ": " + std::strerror(rc) + "\n";
        return -1;
    }
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A file of size bytes, all of it a hole, without a name (beside folder, on
// the file system that holds the test's scratch folders): it lives as long
// as a descriptor or a loop device holds it. -1 with error set.
inline int nameless_file(const std::filesystem::path& folder, long long size, std::string& error) {
    std::string name = (folder / ".power-cut-image.XXXXXX").string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "image beside " + folder.string() + ": " + std::strerror(errno);
        return -1;
    }
    ::unlink(name.c_str());
    if (::ftruncate(fd, size) != 0) {
        error = std::string("image size: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// The file on a free loop device, which lets it go by itself once nothing
// holds the device any more (autoclear). The device, open, in loop_fd.
inline bool attach(int file_fd, int& loop_fd, std::string& device, std::string& error) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        error = std::string("/dev/loop-control: ") + std::strerror(errno);
        return false;
    }
    bool done = false;
    // Another test may take the device found free before this one does.
    for (int tries = 0; tries < 100 && !done && error.empty(); ++tries) {
        const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (n < 0) {
            error = std::string("no free loop device: ") + std::strerror(errno);
            break;
        }
        device = "/dev/loop" + std::to_string(n);
        const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT && errno != ENXIO) error = device + ": " + std::strerror(errno);
            continue;
        }
        loop_config config{};
        config.fd = static_cast<__u32>(file_fd);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
            loop_fd = fd;
            done = true;
            break;
        }
        const int e = errno;
        ::close(fd);
        if (e != EBUSY) error = device + ": " + std::strerror(e);
    }
    ::close(control);
    if (!done && error.empty()) error = "every loop device was taken";
    return done;
}

// The data of one file copied into another of the same size, hole for hole.
inline bool copy_data(int from, int to, long long size, std::string& error) {
    for (off_t at = 0; at < size;) {
        const off_t data = ::lseek(from, at, SEEK_DATA);
        if (data < 0) break;  // nothing but a hole after at
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0) hole = size;
        for (off_t in = data, out = data; in < hole;) {
            ssize_t n = ::copy_file_range(from, &in, to, &out, static_cast<size_t>(hole - in), 0);
            if (n <= 0) {
                // Another file system under the two: by reads and writes.
                char buf[1 << 16];
                n = ::pread(from, buf, std::min<off_t>(sizeof buf, hole - in), in);
                if (n <= 0 || ::pwrite(to, buf, static_cast<size_t>(n), out) != n) {
                    error = std::string("copying the image: ") + std::strerror(errno);
                    return false;
                }
                in += n;
                out += n;
            }
        }
        at = hole;
    }
    return true;
}

inline constexpr const char* mount_options = "commit=86400,noauto_da_alloc,noinit_itable";

// Watches the test process: when it ends without telling (the write end of
// the pipe closes with no byte sent), the folder is unmounted. It keeps no
// descriptor of the test's but its own end of the pipe, and no signal of a
// group or terminal reaches it.
inline pid_t start_guardian(const std::filesystem::path& folder, int& tell_fd) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return -1;
    const std::string where = folder.string();
    const char* path = where.c_str();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls safe after a fork in a process with threads.
        ::setsid();
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) ::sigaction(s, &ignore, nullptr);
        // Its end of the pipe as 3, nothing else: not the write end, not the
        // test's output (which its reader waits to see closed).
        if (p[0] != 3) ::dup2(p[0], 3);
        ::close_range(4, ~0U, 0);
        ::close_range(0, 2, 0);
        char byte = 0;
        ssize_t n;
        while ((n = ::read(3, &byte, 1)) < 0 && errno == EINTR) {
        }
        if (n <= 0) ::umount2(path, MNT_DETACH);
        ::_exit(0);
    }
    ::close(p[0]);
    if (pid < 0) {
        ::close(p[1]);
        return -1;
    }
    tell_fd = p[1];
    return pid;
}

}  // namespace power_cut_detail

// Why a power cut cannot be tried here; "" when it can.
inline std::string power_cut_unavailable() {
    if (::geteuid() != 0) return "not root: loop devices and mounts need root";
    // The effective capabilities: CAP_SYS_ADMIN (21) mounts.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("CapEff:", 0) == 0 && !((std::stoull(line.substr(7), nullptr, 16) >> 21) & 1))
            return "no CAP_SYS_ADMIN: this root cannot mount";
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) return std::string("no loop devices (/dev/loop-control: ") + std::strerror(errno) + ")";
    ::close(control);
    for (const char* program : {"mkfs.ext4", "e2fsck"})
        if (power_cut_detail::find_program(program).empty())
            return std::string("no ") + program + " (package e2fsprogs)";
    return {};
}

// The trial folder on a disk whose power a test cuts: an empty ext4 file
// system of megabytes (sparse: only what is written takes room) mounted at
// folder, which is made when missing and must be empty (named with a
// separator at its end or not: folder() is without it). ok() / error():
// whether it is there, and why not.
class PowerCutDisk {
public:
    explicit PowerCutDisk(std::filesystem::path folder, int megabytes = 96)
        : folder_(std::move(folder)), size_(static_cast<long long>(megabytes) << 20) {
        namespace fs = std::filesystem;
        // A folder named with a separator at its end is the folder itself:
        // its images lie beside it, never on the disk.
        if (!folder_.has_filename()) folder_ = folder_.parent_path();
        std::error_code ec;
        fs::create_directories(folder_, ec);
        image_fd_ = power_cut_detail::nameless_file(folder_.parent_path(), size_, error_);
        if (image_fd_ < 0) return;
        if (!power_cut_detail::attach(image_fd_, loop_fd_, device_, error_)) return;
        std::string out;
        const int rc = power_cut_detail::run({power_cut_detail::find_program("mkfs.ext4"), "-q", "-F", "-b", "4096",
                                              "-m", "0", "-E", "lazy_itable_init=0,lazy_journal_init=0,nodiscard",
                                              device_},
                                             out);
        if (rc != 0) {
            error_ = "mkfs.ext4 " + device_ + " (" + std::to_string(rc) + "): " + out;
            return;
        }
        if (!mount_device()) return;
        guardian_ = power_cut_detail::start_guardian(folder_, tell_fd_);
        if (guardian_ < 0) error_ = std::string("no guardian: ") + std::strerror(errno);
    }
    ~PowerCutDisk() {
        if (mounted_ && ::umount2(folder_.c_str(), 0) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
        mounted_ = false;
        close_fd(loop_fd_);
        close_fd(image_fd_);
        if (tell_fd_ >= 0) {
            // Told: the guardian leaves the folder alone.
            const char byte = 1;
            [[maybe_unused]] ssize_t n = ::write(tell_fd_, &byte, 1);
            close_fd(tell_fd_);
        }
        if (guardian_ > 0) {
            int st = 0;
            while (::waitpid(guardian_, &st, 0) < 0 && errno == EINTR) {
            }
        }
    }
    PowerCutDisk(const PowerCutDisk&) = delete;
    PowerCutDisk& operator=(const PowerCutDisk&) = delete;

    bool ok() const { return error_.empty() && mounted_; }
    const std::string& error() const { return error_; }
    const std::filesystem::path& folder() const { return folder_; }
    // The loop device under the folder now (another after each cut).
    const std::string& device() const { return device_; }
    // The process that unmounts the folder when the test dies.
    pid_t guardian() const { return guardian_; }

    // The power goes now: the disk is copied as it is; then after_copy runs
    // (it kills the frozen program: nothing it would still do reaches the
    // copy); the file system is unmounted and the copy, after `e2fsck -fy`,
    // mounted in its place. e2fsck's report; ok() false (error()) when a
    // step failed or e2fsck left errors.
    std::string cut(const std::function<void()>& after_copy = {}) {
        namespace pc = power_cut_detail;
        std::string report;
        if (!ok()) return report;
        const int copy = pc::nameless_file(folder_.parent_path(), size_, error_);
        const bool copied = copy >= 0 && pc::copy_data(image_fd_, copy, size_, error_);
        if (after_copy) after_copy();
        if (::umount2(folder_.c_str(), 0) != 0) {
            error_ = "unmount " + folder_.string() + ": " + std::strerror(errno) + " (a file of it left open?)";
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
        mounted_ = false;
        // The copy comes back on another loop device (the old one is held
        // until then): another device number, as a disk that comes back.
        int old_loop = loop_fd_, old_image = image_fd_;
        loop_fd_ = -1;
        image_fd_ = copy;
        if (copied && error_.empty()) pc::attach(image_fd_, loop_fd_, device_, error_);
        close_fd(old_loop);
        close_fd(old_image);
        if (!error_.empty()) return report;
        const int rc = pc::run({pc::find_program("e2fsck"), "-fy", device_}, report);
        // 0 clean, 1 mended, 2 mended (a reboot asked for a mounted root).
        if (rc < 0 || rc > 2) {
            error_ = "e2fsck -fy " + device_ + " (" + std::to_string(rc) + "): " + report;
            return report;
        }
        mount_device();
        return report;
    }

    // Everything written on the disk so far put on it (syncfs): what the
    // test laid out before the moment it looks at was on the disk long
    // before, as a user's files are.
    bool sync_all() const {
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool done = ::syncfs(fd) == 0;
        ::close(fd);
        return done;
    }

    // The kernel wrote this file's pages back before the cut, as it may at
    // any time (a path in the folder).
    bool write_back(const std::filesystem::path& file) const {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool done = ::fsync(fd) == 0;
        ::close(fd);
        return done;
    }

private:
    bool mount_device() {
        if (::mount(device_.c_str(), folder_.c_str(), "ext4", MS_NOATIME | MS_NODEV | MS_NOSUID,
                    power_cut_detail::mount_options) != 0) {
            error_ = "mount " + device_ + " on " + folder_.string() + ": " + std::strerror(errno);
            return false;
        }
        mounted_ = true;
        return true;
    }
    static void close_fd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    std::filesystem::path folder_;
    long long size_ = 0;
    int image_fd_ = -1, loop_fd_ = -1, tell_fd_ = -1;
    pid_t guardian_ = -1;
    std::string device_, error_;
    bool mounted_ = false;
};

// A program of the test that stops itself at a chosen moment (it raises
// SIGSTOP there, as tffetch does at the step TFFETCH_STOP_AT names), its
// output (stdout and stderr) in a file of the test's (out, on no disk whose
// power is cut): however much it prints, it never waits for the test.
class FrozenProgram {
public:
    // args[0] is the program's path; env adds "NAME=value" settings.
    FrozenProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  std::filesystem::path out)
        : out_(std::move(out)) {
        std::vector<std::string> a = args, vars = env;
        for (char** e = environ; *e; ++e) vars.emplace_back(*e);
        std::vector<char*> argv, envp;
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : vars) envp.push_back(s.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        if (::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~FrozenProgram() { kill(); }
    FrozenProgram(const FrozenProgram&) = delete;
    FrozenProgram& operator=(const FrozenProgram&) = delete;

    // Waits until it stopped itself (false: it ended, or never started).
    bool stopped() {
        if (pid_ <= 0) return false;
        int st = 0;
        pid_t r;
        while ((r = ::waitpid(pid_, &st, WUNTRACED)) < 0 && errno == EINTR) {
        }
        if (r == pid_ && WIFSTOPPED(st)) return true;
        if (r == pid_) {
            status_ = st;
            pid_ = -1;
        }
        return false;
    }
    // Lets it go on from where it stopped.
    void resume() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }
    // Kills it where it is (SIGKILL), as the power going does.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int st = 0;
        while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
        }
        status_ = st;
        pid_ = -1;
    }
    // Waits for it to end by itself: true when it exited with 0.
    bool finish() {
        if (pid_ > 0) {
            int st = 0;
            while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
            }
            status_ = st;
            pid_ = -1;
        }
        return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }
    // What it printed so far.
    std::string output() const {
        std::ifstream in(out_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    pid_t pid() const { return pid_; }

private:
    std::filesystem::path out_;
    pid_t pid_ = -1;
    int status_ = -1;
};

}  // namespace testsupport
