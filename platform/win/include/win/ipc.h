#pragma once
// Talking to the suite's other programs of the same user: a private runtime
// folder (its lock files, held while a process lives, are win::FileLock
// taken without a wait, win/lock.h), and Unix-domain socket endpoints that
// answer small requests. Every request has a time-out, and
// only processes of the same user are served or believed (SO_PEERCRED), so
// a silent, stopped or dead peer, or another user, never holds the sender.
//
// An endpoint is served on the thread that made it: by the program's event
// loop (the window layer watches fd()), by serve_pending(), and by request()
// itself while it waits for an answer, so that two programs asking each
// other at the same moment do not wait for each other's time-out. Serving
// never waits for a peer: a request is read as its bytes arrive, answered
// when whole, and its connection dropped at its deadline. A request has one
// deadline for the whole exchange on both sides, however slowly the bytes
// come.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win::ipc {

// The per-user runtime folder: the override of set_runtime_dir, else
// TURFORA_RUNTIME_DIR, else $XDG_RUNTIME_DIR/turfora, else (or when that
// cannot be used) a folder in the user's own home: $XDG_CACHE_HOME/turfora/run,
// else ~/.cache/turfora/run. Made 0700 when missing. Empty, with the reason
// in *error, when it is not a folder, belongs to another user or can be
// written by others.
std::filesystem::path runtime_dir(std::string* error = nullptr);
// Replaces the folder for this process (tests); empty goes back to the
// environment. A new choice may be warned about again (warn_alone).
void set_runtime_dir(const std::filesystem::path& dir);

// Tells the user, once per process (stderr), that this program runs without
// coordinating with the suite's other programs, and why. Every part of the
// program that finds it cannot coordinate says it through here.
void warn_alone(std::string_view reason);

// Makes a folder (and the missing ones above it) with mode 0700 and checks
// it as runtime_dir checks its folder. False with the reason in *error.
bool private_dir(const std::filesystem::path& dir, std::string* error = nullptr);

// Milliseconds a request waits for its peer: TURFORA_IPC_TIMEOUT_MS, else
// 2000; set_timeout_ms overrides both (0 or less goes back).
int timeout_ms();
void set_timeout_ms(int ms);

// Answers one request; nullopt closes the connection without an answer.
using Handler = std::function<std::optional<std::string>(std::string_view request)>;

// Largest request or answer in bytes.
inline constexpr std::size_t max_message = 65536;

class Endpoint {
public:
    // Listens at the socket path (a stale file of a dead process there is
    // replaced). Null with the reason in *error.
    static std::unique_ptr<Endpoint> listen(const std::filesystem::path& socket, Handler handler,
                                            std::string* error = nullptr);
    // Stops listening, drops its connections and removes the socket file.
    ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    // Readable when a connection waits, a request has bytes to read, an
    // answer can go on, or a connection reached its deadline: what an event
    // loop watches, calling serve_pending().
    int fd() const { return poll_fd_; }
    const std::filesystem::path& path() const { return path_; }
    // Takes every connection waiting now (none is refused for the number
    // already open: each has its deadline), reads what their requests have
    // sent, answers those that are whole and drops those past their
    // deadline; never waits for a peer.
    void serve_pending();

private:
    struct Connection;
    Endpoint(int listen_fd, int poll_fd, int timer_fd, std::filesystem::path p, Handler h);
    void accept_waiting();
    void step(Connection& c);
    void drop(int fd);
    void arm_timer();
    Connection* find(int fd);

    int listen_fd_;
    int poll_fd_;
    int timer_fd_;
    std::filesystem::path path_;
    Handler handler_;
    std::vector<std::unique_ptr<Connection>> connections_;
    bool paused_ = false;  // out of descriptors: the listening socket is not watched
};

// Sends a request to the endpoint at the socket path and answers its
// answer; nullopt when nobody listens, the peer is another user, the whole
// exchange does not end within timeout milliseconds (timeout_ms() when
// negative), or it answers garbage. An endpoint with no room for one more
// waiting connection is waited for within the same deadline.
std::optional<std::string> request(const std::filesystem::path& socket, std::string_view message,
                                   int timeout = -1);

// An endpoint's file name for a process: prefix, the pid, ".sock".
std::string endpoint_name(std::string_view prefix, pid_t pid);
// The pid in such a name, or 0.
pid_t endpoint_pid(const std::filesystem::path& socket);

// The socket files in a folder whose names start with prefix, in name
// order. Files left by processes that are gone are removed on the way.
std::vector<std::filesystem::path> endpoints(const std::filesystem::path& folder, std::string_view prefix = {});

}  // namespace win::ipc
