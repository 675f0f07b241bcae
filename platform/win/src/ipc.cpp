#include "win/ipc.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
bool warned_alone = false;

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

bool same_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == geteuid();
}

// A message on the wire: its length as 4 bytes, little-endian, then its bytes.
std::string frame(std::string_view m) {
    std::string buf(4 + m.size(), '\0');
    auto n = static_cast<std::uint32_t>(m.size());
    for (int i = 0; i < 4; ++i) buf[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    std::memcpy(buf.data() + 4, m.data(), m.size());
    return buf;
}

// A frame read as its bytes come, never waiting for them.
struct FrameReader {
    std::string bytes;
    std::size_t need = 4;
    bool whole = false;
    bool bad = false;  // too long, the peer hung up first, or a failure

    // Reads what the socket holds now; false when it must wait for more.
    bool read_some(int fd) {
        while (!whole && !bad) {
            std::size_t have = bytes.size();
            bytes.resize(need);
            ssize_t k = recv(fd, bytes.data() + have, need - have, MSG_DONTWAIT);
            bytes.resize(have + static_cast<std::size_t>(std::max<ssize_t>(k, 0)));
            if (k < 0 && errno == EINTR) continue;
            if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
            if (k <= 0) {
                bad = true;
                break;
            }
            if (bytes.size() < need) continue;
            if (need == 4) {
                auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
                std::uint32_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
                if (n > max_message) bad = true;
                need = 4 + n;
                if (n == 0) whole = true;
            } else {
                whole = true;
            }
        }
        return true;
    }
    std::string message() const { return bytes.substr(4); }
};

// Sends what the socket takes now; false on a failure.
bool send_some(int fd, const std::string& out, std::size_t& sent) {
    while (sent < out.size()) {
        ssize_t k = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (k <= 0) return false;
        sent += static_cast<std::size_t>(k);
    }
    return true;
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

// $XDG_CACHE_HOME/turfora/run, else ~/.cache/turfora/run.
std::filesystem::path home_run_dir(std::string* error) {
    std::filesystem::path base;
    if (const char* c = std::getenv("XDG_CACHE_HOME"); c && *c == '/') {
        base = c;
    } else {
        std::string home;
        if (const char* h = std::getenv("HOME"); h && *h == '/') home = h;
        if (home.empty()) {
            if (passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') home = pw->pw_dir;
        }
        if (home.empty()) {
            if (error) *error = "no home folder for a private runtime folder";
            return {};
        }
        base = std::filesystem::path(home) / ".cache";
    }
    return base / "turfora" / "run";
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
        if (const char* t = std::getenv("TURFORA_RUNTIME_DIR"); t && *t) dir = t;
    }
    if (!dir.empty()) {
        // Chosen by name: used as it is or not at all.
        if (!dir.is_absolute()) {
            std::error_code ec;
            dir = std::filesystem::absolute(dir, ec);
        }
        return make_private(dir, error) ? dir : std::filesystem::path();
    }
    std::string why;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x == '/') {
        dir = std::filesystem::path(x) / "turfora";
        if (make_private(dir, &why)) return dir;
    }
    // A shared temporary folder would let another user make our folder
    // first; the user's own home cannot be taken that way.
    dir = home_run_dir(error);
    if (!dir.empty() && private_dir(dir, error)) return dir;
    if (error && !why.empty()) *error = why + "; " + *error;
    return {};
}

void set_runtime_dir(const std::filesystem::path& dir) {
    std::lock_guard lock(state_mutex);
    dir_override = dir;
    warned_alone = false;
}

void warn_alone(std::string_view reason) {
    {
        std::lock_guard lock(state_mutex);
        if (warned_alone) return;
        warned_alone = true;
    }
    std::fprintf(stderr,
                 "turfora: this program runs without coordinating with the suite's other programs (%.*s): they "
                 "cannot see it nor it them, so a data registration may start while it has the data open. Set "
                 "TURFORA_RUNTIME_DIR to a folder that only this user can write to.\n",
                 static_cast<int>(reason.size()), reason.data());
    std::fflush(stderr);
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

// A connection being read or answered. Its deadline holds for the whole
// exchange, however slowly the peer sends or reads.
struct Endpoint::Connection {
    int fd = -1;
    std::int64_t deadline = 0;
    FrameReader request;
    std::string answer;  // the whole frame, once the handler has answered
    std::size_t sent = 0;
    bool answering = false;
};

Endpoint::Endpoint(int listen_fd, int poll_fd, int timer_fd, std::filesystem::path p, Handler h)
    : listen_fd_(listen_fd), poll_fd_(poll_fd), timer_fd_(timer_fd), path_(std::move(p)), handler_(std::move(h)) {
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
    // As many waiting connections as the system allows: a hundred starts at
    // once (files opened together from the desktop) all find room.
    if (bind(fd, a.get(), sizeof a.a) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        if (error) *error = socket_path.string() + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    chmod(socket_path.c_str(), 0600);
    // One descriptor for the event loop: the listening socket, the
    // connections and a timer for the earliest deadline.
    int pfd = epoll_create1(EPOLL_CLOEXEC);
    int tfd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    bool ok = pfd >= 0 && tfd >= 0;
    ev.data.fd = fd;
    ok = ok && epoll_ctl(pfd, EPOLL_CTL_ADD, fd, &ev) == 0;
    ev.data.fd = tfd;
    ok = ok && epoll_ctl(pfd, EPOLL_CTL_ADD, tfd, &ev) == 0;
    if (!ok) {
        if (error) *error = std::string("epoll: ") + std::strerror(errno);
        if (pfd >= 0) close(pfd);
        if (tfd >= 0) close(tfd);
        close(fd);
        unlink(socket_path.c_str());
        return nullptr;
    }
    return std::unique_ptr<Endpoint>(new Endpoint(fd, pfd, tfd, socket_path, std::move(handler)));
}

Endpoint::~Endpoint() {
    {
        std::lock_guard lock(state_mutex);
        auto& v = served();
        v.erase(std::remove_if(v.begin(), v.end(), [this](const Served& s) { return s.endpoint == this; }), v.end());
    }
    for (auto& c : connections_) close(c->fd);
    close(timer_fd_);
    close(poll_fd_);
    close(listen_fd_);
    unlink(path_.c_str());
}

Endpoint::Connection* Endpoint::find(int fd) {
    for (auto& c : connections_)
        if (c->fd == fd) return c.get();
    return nullptr;
}

void Endpoint::drop(int fd) {
    auto it = std::find_if(connections_.begin(), connections_.end(), [fd](const auto& c) { return c->fd == fd; });
    if (it == connections_.end()) return;
    epoll_ctl(poll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    connections_.erase(it);
}

void Endpoint::arm_timer() {
    itimerspec when{};
    if (!connections_.empty() || paused_) {
        std::int64_t first = paused_ ? now_ms() + 100 : connections_.front()->deadline;
        for (const auto& c : connections_) first = std::min(first, c->deadline);
        first = std::max<std::int64_t>(first, 1);
        when.it_value.tv_sec = static_cast<time_t>(first / 1000);
        when.it_value.tv_nsec = static_cast<long>(first % 1000) * 1000000;
    }
    timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &when, nullptr);
}

void Endpoint::accept_waiting() {
    if (paused_) {
        // Descriptors may be free again: listen once more.
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = listen_fd_;
        if (epoll_ctl(poll_fd_, EPOLL_CTL_ADD, listen_fd_, &ev) != 0 && errno != EEXIST) return;
        paused_ = false;
    }
    for (;;) {
        int c = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) {
            if (errno == EINTR) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // No descriptor for one more: the rest keep waiting at the
                // door (their own deadlines run) until one is free, and the
                // loop is not woken for them meanwhile.
                epoll_ctl(poll_fd_, EPOLL_CTL_DEL, listen_fd_, nullptr);
                paused_ = true;
            }
            return;  // nothing waiting (EAGAIN) or a failure: nothing to answer
        }
        // A connection of another user gets nothing at all.
        if (!same_user(c)) {
            close(c);
            continue;
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = c;
        if (epoll_ctl(poll_fd_, EPOLL_CTL_ADD, c, &ev) != 0) {
            close(c);
            continue;
        }
        auto conn = std::make_unique<Connection>();
        conn->fd = c;
        conn->deadline = now_ms() + timeout_ms();
        connections_.push_back(std::move(conn));
    }
}

// Moves one connection on as far as it goes without waiting. The handler
// may serve this endpoint again or destroy it: the connection is taken out
// while it runs.
void Endpoint::step(Connection& c) {
    if (c.answering) {
        if (!send_some(c.fd, c.answer, c.sent) || c.sent == c.answer.size()) drop(c.fd);
        return;
    }
    if (!c.request.read_some(c.fd)) return;
    if (c.request.bad) {
        drop(c.fd);
        return;
    }
    auto it = std::find_if(connections_.begin(), connections_.end(), [&](const auto& p) { return p.get() == &c; });
    std::unique_ptr<Connection> mine = std::move(*it);
    connections_.erase(it);
    epoll_ctl(poll_fd_, EPOLL_CTL_DEL, mine->fd, nullptr);
    Handler h = handler_;
    std::optional<std::string> answer = h ? h(mine->request.message()) : std::nullopt;
    if (!answer || answer->size() > max_message || !still_served(this)) {
        close(mine->fd);
        return;
    }
    mine->answer = frame(*answer);
    mine->answering = true;
    if (!send_some(mine->fd, mine->answer, mine->sent) || mine->sent == mine->answer.size()) {
        close(mine->fd);
        return;
    }
    // The peer's buffer is full: the rest goes as it reads.
    epoll_event ev{};
    ev.events = EPOLLOUT;
    ev.data.fd = mine->fd;
    if (epoll_ctl(poll_fd_, EPOLL_CTL_ADD, mine->fd, &ev) != 0) {
        close(mine->fd);
        return;
    }
    connections_.push_back(std::move(mine));
}

void Endpoint::serve_pending() {
    std::uint64_t expirations = 0;
    while (read(timer_fd_, &expirations, sizeof expirations) > 0) {
    }
    accept_waiting();
    std::vector<int> fds;
    for (const auto& c : connections_) fds.push_back(c->fd);
    for (int fd : fds) {
        Connection* c = find(fd);
        if (c) step(*c);
        // A handler may have destroyed this endpoint.
        if (!still_served(this)) return;
    }
    std::int64_t now = now_ms();
    fds.clear();
    for (const auto& c : connections_)
        if (c->deadline <= now) fds.push_back(c->fd);
    for (int fd : fds) drop(fd);
    arm_timer();
}

// ---------------------------------------------------------------------------

std::optional<std::string> request(const std::filesystem::path& socket_path, std::string_view message, int timeout) {
    if (message.size() > max_message) return std::nullopt;
    if (timeout < 0) timeout = timeout_ms();
    const std::int64_t deadline = now_ms() + timeout;
    Address a;
    if (!fill_address(socket_path, a)) return std::nullopt;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    // An endpoint whose waiting room is full (its program busy while many
    // ask at once) is waited for within the deadline: the connect blocks
    // for as long as the send time-out allows.
    for (;;) {
        const std::int64_t left = std::max<std::int64_t>(deadline - now_ms(), 1);
        timeval tv{static_cast<time_t>(left / 1000), static_cast<suseconds_t>((left % 1000) * 1000)};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        if (connect(fd, a.get(), sizeof a.a) == 0) break;
        if (errno != EINTR || now_ms() >= deadline) return std::nullopt;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return std::nullopt;
    if (!same_user(fd)) return std::nullopt;

    // One deadline for sending the request and reading the whole answer;
    // this thread's own endpoints are served meanwhile.
    std::string out = frame(message);
    std::size_t sent = 0;
    FrameReader in;
    for (;;) {
        if (!send_some(fd, out, sent)) return std::nullopt;
        if (sent == out.size()) {
            in.read_some(fd);
            if (in.bad) return std::nullopt;
            if (in.whole) return in.message();
        }
        std::int64_t left = deadline - now_ms();
        if (left <= 0) return std::nullopt;
        std::vector<pollfd> fds{{fd, static_cast<short>(sent < out.size() ? POLLOUT : POLLIN), 0}};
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
        for (size_t i = 1; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) && still_served(own[i - 1])) own[i - 1]->serve_pending();
        }
    }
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
