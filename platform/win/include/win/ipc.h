#pragma once
// Talking to the suite's other programs of the same user: a private runtime
// folder, lock files held while a process lives, and Unix-domain socket
// endpoints that answer small requests. Every request has a time-out, and
// only processes of the same user are served or believed (SO_PEERCRED), so
// a silent, stopped or dead peer, or another user, never holds the sender.
//
// An endpoint is served on the thread that made it: by the program's event
// loop (the window layer watches fd()), by serve_pending(), and by request()
// itself while it waits for an answer, so that two programs asking each
// other at the same moment do not wait for each other's time-out.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win::ipc {

// The per-user runtime folder: TURFORA_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/turfora, else <temporary folder>/turfora-<uid>; the
// override of set_runtime_dir comes first. Made 0700 when missing. Empty,
// with the reason in *error, when it is not a folder, belongs to another
// user or can be written by others.
std::filesystem::path runtime_dir(std::string* error = nullptr);
// Replaces the folder for this process (tests); empty goes back to the
// environment.
void set_runtime_dir(const std::filesystem::path& dir);

// Makes a folder (and the missing ones above it) with mode 0700 and checks
// it as runtime_dir checks its folder. False with the reason in *error.
bool private_dir(const std::filesystem::path& dir, std::string* error = nullptr);

// Milliseconds a request waits for its peer: TURFORA_IPC_TIMEOUT_MS, else
// 2000; set_timeout_ms overrides both (0 or less goes back).
int timeout_ms();
void set_timeout_ms(int ms);

// An exclusive advisory lock on a file, held while the object lives; the
// system drops it when the process ends in any way.
class LockFile {
public:
    // The lock, or null: *busy tells whether another holder has it (else
    // the file could not be opened, with the reason in *error).
    static std::unique_ptr<LockFile> acquire(const std::filesystem::path& file, bool* busy = nullptr,
                                             std::string* error = nullptr);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    LockFile(int fd, std::filesystem::path p) : fd_(fd), path_(std::move(p)) {}
    int fd_;
    std::filesystem::path path_;
};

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
    // Stops listening and removes the socket file.
    ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // Answers every connection waiting now; returns without waiting for one.
    void serve_pending();

private:
    Endpoint(int fd, std::filesystem::path p, Handler h);
    int fd_;
    std::filesystem::path path_;
    Handler handler_;
};

// Sends a request to the endpoint at the socket path and answers its
// answer; nullopt when nobody listens, the peer is another user, it does
// not answer within timeout (timeout_ms() when negative), or it answers
// garbage.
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
