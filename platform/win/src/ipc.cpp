#include "win/ipc.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace win::ipc {
namespace {

std::mutex state_mutex;
std::filesystem::path dir_override;
int timeout_override = 0;

// Endpoints by the thread that serves them; request() serves its own
// thread's while it waits.
struct Served {
    Endpoint* endpoint;
    std::thread::id thread;
};
std::vector<Served>& served() {
    static auto* v = new std::vector<Served>;
    return *v;
}

std::int64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool check_dir(const std::filesystem::path& dir, std::string* error) {
    struct stat st{};
    if (lstat(dir.c_str(), &st) != 0) {
        if (error) *error = dir.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (error) *error = dir.string() + ": not a folder";
        return false;
    }
    if (st.st_uid != geteuid()) {
        if (error) *error = dir.string() + ": belongs to another user";
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        if (error) *error = dir.string() + ": others can write to it";
        return false;
    }
    return true;
}

bool make_private(const std::filesystem::path& dir, std::string* error) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = dir.string() + ": " + std::strerror(errno);
        return false;
    }
    return check_dir(dir, error);
}

bool set_deadline_timeouts(int fd, int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
           setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

bool same_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == geteuid();
}

// Blocking full write/read on a socket with SO_*TIMEO set.
bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

bool read_all(int fd, char* p, std::size_t n) {
    while (n > 0) {
        ssize_t k = recv(fd, p, n, 0);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// A message on the wire: its length as 4 bytes, little-endian, then its bytes.
bool write_frame(int fd, std::string_view m) {
    if (m.size() > max_message) return false;
    std::string buf(4 + m.size(), '\0');
    auto n = static_cast<std::uint32_t>(m.size());
    for (int i = 0; i < 4; ++i) buf[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    std::memcpy(buf.data() + 4, m.data(), m.size());
    return write_all(fd, buf.data(), buf.size());
}

std::optional<std::string> read_frame(int fd) {
    unsigned char len[4];
    if (!read_all(fd, reinterpret_cast<char*>(len), 4)) return std::nullopt;
    std::uint32_t n = len[0] | (len[1] << 8) | (len[2] << 16) | (static_cast<std::uint32_t>(len[3]) << 24);
    if (n > max_message) return std::nullopt;
    std::string s(n, '\0');
    if (n && !read_all(fd, s.data(), n)) return std::nullopt;
    return s;
}

// A socket's address. A path longer than an address holds is reached through
// a descriptor of its folder, so a deep home or data folder still
// coordinates; the descriptor lives as long as the address is used.
struct Address {
    sockaddr_un a{};
    int dir_fd = -1;
    Address() = default;
    Address(const Address&) = delete;
    Address& operator=(const Address&) = delete;
    ~Address() {
        if (dir_fd >= 0) close(dir_fd);
    }
    sockaddr* get() { return reinterpret_cast<sockaddr*>(&a); }
};

bool put_path(const std::string& s, sockaddr_un& a) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    if (s.empty() || s.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, s.data(), s.size());
    return true;
}

bool fill_address(const std::filesystem::path& p, Address& out) {
    if (put_path(p.native(), out.a)) return true;
    if (p.native().empty() || !p.has_filename() || !p.has_parent_path()) return false;
    out.dir_fd = open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (out.dir_fd < 0) return false;
    return put_path("/proc/self/fd/" + std::to_string(out.dir_fd) + "/" + p.filename().native(), out.a);
}

bool process_gone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

// Whether this endpoint still exists (a handler may have destroyed it).
bool still_served(const Endpoint* e) {
    std::lock_guard lock(state_mutex);
    return std::any_of(served().begin(), served().end(), [e](const Served& s) { return s.endpoint == e; });
}

}  // namespace

std::filesystem::path runtime_dir(std::string* error) {
    std::filesystem::path dir;
    {
        std::lock_guard lock(state_mutex);
        dir = dir_override;
    }
    if (dir.empty()) {
        if (const char* t = std::getenv("TURFORA_RUNTIME_DIR"); t && *t) {
            dir = t;
        } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
            dir = std::filesystem::path(x) / "turfora";
        } else {
            std::error_code ec;
            auto tmp = std::filesystem::temp_directory_path(ec);
            if (ec) tmp = "/tmp";
            dir = tmp / ("turfora-" + std::to_string(geteuid()));
        }
    }
    if (!dir.is_absolute()) {
        std::error_code ec;
        dir = std::filesystem::absolute(dir, ec);
    }
    return make_private(dir, error) ? dir : std::filesystem::path();
}

void set_runtime_dir(const std::filesystem::path& dir) {
    std::lock_guard lock(state_mutex);
    dir_override = dir;
}

bool private_dir(const std::filesystem::path& dir, std::string* error) {
    std::error_code ec;
    if (dir.has_parent_path() && dir.parent_path() != dir && !std::filesystem::is_directory(dir.parent_path(), ec)) {
        if (!private_dir(dir.parent_path(), error)) return false;
    }
    return make_private(dir, error);
}

int timeout_ms() {
    {
        std::lock_guard lock(state_mutex);
        if (timeout_override > 0) return timeout_override;
    }
    if (const char* t = std::getenv("TURFORA_IPC_TIMEOUT_MS"); t && *t) {
        int v = std::atoi(t);
        if (v > 0) return v;
    }
    return 2000;
}

void set_timeout_ms(int ms) {
    std::lock_guard lock(state_mutex);
    timeout_override = ms > 0 ? ms : 0;
}

// ---------------------------------------------------------------------------

std::unique_ptr<LockFile> LockFile::acquire(const std::filesystem::path& file, bool* busy, std::string* error) {
    if (busy) *busy = false;
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) *error = file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        int e = errno;
        close(fd);
        if (e == EWOULDBLOCK) {
            if (busy) *busy = true;
        } else if (error) {
            *error = file.string() + ": " + std::strerror(e);
        }
        return nullptr;
    }
    return std::unique_ptr<LockFile>(new LockFile(fd, file));
}

LockFile::~LockFile() {
    if (fd_ >= 0) close(fd_);
}

// ---------------------------------------------------------------------------

Endpoint::Endpoint(int fd, std::filesystem::path p, Handler h)
    : fd_(fd), path_(std::move(p)), handler_(std::move(h)) {
    std::lock_guard lock(state_mutex);
    served().push_back({this, std::this_thread::get_id()});
}

std::unique_ptr<Endpoint> Endpoint::listen(const std::filesystem::path& socket_path, Handler handler,
                                           std::string* error) {
    Address a;
    if (!fill_address(socket_path, a)) {
        if (error) *error = socket_path.string() + ": path too long for a socket";
        return nullptr;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return nullptr;
    }
    // A file left at our own name is a dead process's (names carry the pid).
    unlink(socket_path.c_str());
    if (bind(fd, a.get(), sizeof a.a) != 0 || ::listen(fd, 16) != 0) {
        if (error) *error = socket_path.string() + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    chmod(socket_path.c_str(), 0600);
    return std::unique_ptr<Endpoint>(new Endpoint(fd, socket_path, std::move(handler)));
}

Endpoint::~Endpoint() {
    {
        std::lock_guard lock(state_mutex);
        auto& v = served();
        v.erase(std::remove_if(v.begin(), v.end(), [this](const Served& s) { return s.endpoint == this; }), v.end());
    }
    close(fd_);
    unlink(path_.c_str());
}

void Endpoint::serve_pending() {
    for (;;) {
        int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR) continue;
            return;  // nothing waiting (EAGAIN) or a failure: nothing to answer
        }
        // A connection of another user gets nothing at all.
        if (!same_user(c)) {
            close(c);
            continue;
        }
        set_deadline_timeouts(c, timeout_ms());
        if (auto req = read_frame(c)) {
            // The handler may serve other requests or destroy endpoints;
            // keep what is needed on the stack.
            Handler h = handler_;
            std::optional<std::string> answer = h ? h(*req) : std::nullopt;
            if (answer) write_frame(c, *answer);
        }
        close(c);
        // The handler may have destroyed this endpoint.
        if (!still_served(this)) return;
    }
}

// ---------------------------------------------------------------------------

std::optional<std::string> request(const std::filesystem::path& socket_path, std::string_view message, int timeout) {
    if (timeout < 0) timeout = timeout_ms();
    Address a;
    if (!fill_address(socket_path, a)) return std::nullopt;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    if (connect(fd, a.get(), sizeof a.a) != 0) return std::nullopt;
    if (!same_user(fd)) return std::nullopt;
    std::int64_t deadline = now_ms() + timeout;

    // The request is small and the socket buffer empty: it goes at once
    // unless the peer's buffer is full, which the blocking send bounds.
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    set_deadline_timeouts(fd, std::max(1, timeout));
    if (!write_frame(fd, message)) return std::nullopt;

    // Wait for the answer, serving this thread's own endpoints meanwhile.
    for (;;) {
        std::int64_t left = deadline - now_ms();
        if (left <= 0) return std::nullopt;
        std::vector<pollfd> fds{{fd, POLLIN, 0}};
        std::vector<Endpoint*> own;
        {
            std::lock_guard lock(state_mutex);
            for (const Served& s : served()) {
                if (s.thread != std::this_thread::get_id()) continue;
                fds.push_back({s.endpoint->fd(), POLLIN, 0});
                own.push_back(s.endpoint);
            }
        }
        int n = poll(fds.data(), fds.size(), static_cast<int>(std::min<std::int64_t>(left, 1000)));
        if (n < 0 && errno != EINTR) return std::nullopt;
        if (n <= 0) continue;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) break;
        for (size_t i = 1; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) && still_served(own[i - 1])) own[i - 1]->serve_pending();
        }
    }
    std::int64_t left = std::max<std::int64_t>(1, deadline - now_ms());
    set_deadline_timeouts(fd, static_cast<int>(left));
    return read_frame(fd);
}

std::string endpoint_name(std::string_view prefix, pid_t pid) {
    return std::string(prefix) + std::to_string(pid) + ".sock";
}

pid_t endpoint_pid(const std::filesystem::path& socket_path) {
    std::string name = socket_path.filename().string();
    if (name.size() < 6 || name.compare(name.size() - 5, 5, ".sock") != 0) return 0;
    size_t end = name.size() - 5, start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    if (start == end || end - start > 9) return 0;
    return static_cast<pid_t>(std::atol(name.substr(start, end - start).c_str()));
}

std::vector<std::filesystem::path> endpoints(const std::filesystem::path& folder, std::string_view prefix) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat st{};
        if (lstat(it->path().c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) continue;
        if (process_gone(endpoint_pid(it->path()))) {
            unlink(it->path().c_str());
            continue;
        }
        out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace win::ipc
