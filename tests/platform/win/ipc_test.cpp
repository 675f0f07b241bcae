// The transport between the suite's programs: private folders, lock files,
// endpoints with requests that time out, and two sides asking each other at
// the same moment.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stderr_capture.h"
#include "win/ipc.h"
#include "win/lock.h"

namespace fs = std::filesystem;
namespace ipc = win::ipc;

namespace {

struct Dir {
    fs::path path;
    Dir() {
        std::string t = (fs::temp_directory_path() / "tfipc-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~Dir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// An endpoint served by a thread of its own until the object goes.
class Server {
public:
    Server(const fs::path& socket, ipc::Handler h) {
        std::atomic<bool> ready{false};
        thread_ = std::thread([&, socket, h] {
            auto e = ipc::Endpoint::listen(socket, h);
            ready = true;
            while (e && !stop_) {
                pollfd p{e->fd(), POLLIN, 0};
                if (poll(&p, 1, 20) > 0) e->serve_pending();
            }
        });
        while (!ready) std::this_thread::yield();
    }
    ~Server() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

sockaddr_un address_of(const fs::path& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    return a;
}

// A plain socket listening at the path with a waiting room of backlog (a
// peer that is no endpoint), or -1.
int raw_listener(const fs::path& path, int backlog) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = address_of(path);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, backlog) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// A raw client socket connected to a path, or -1.
int connect_to(const fs::path& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = address_of(path);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Waits (up to limit_ms) until the peer closes a connection that never
// sends anything; answers the milliseconds it took, or -1.
long long wait_closed(int fd, Clock::time_point since, int limit_ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, limit_ms) <= 0) return -1;
    char c;
    if (recv(fd, &c, 1, MSG_DONTWAIT) != 0) return -1;
    return ms_since(since);
}

std::string frame(std::string_view m) {
    std::string f(4, '\0');
    for (int i = 0; i < 4; ++i) f[static_cast<size_t>(i)] = static_cast<char>((m.size() >> (8 * i)) & 0xFF);
    return f + std::string(m);
}

// The process's environment for a test, put back afterwards.
class Env {
public:
    void set(const char* name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* v = std::getenv(name);
            saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
        }
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~Env() {
        for (auto& [n, v] : saved_) {
            if (v) setenv(n.c_str(), v->c_str(), 1);
            else unsetenv(n.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

using testsupport::StderrCapture;

TEST(Ipc, RequestsGetTheirAnswers) {
    Dir d;
    Server s(d.path / "a.1.sock", [](std::string_view r) -> std::optional<std::string> {
        if (r == "silent") return std::nullopt;
        return "re:" + std::string(r);
    });
    EXPECT_EQ(ipc::request(d.path / "a.1.sock", "hello"), "re:hello");
    EXPECT_EQ(ipc::request(d.path / "a.1.sock", std::string(5000, 'x'))->size(), 5003u);
    EXPECT_EQ(ipc::request(d.path / "a.1.sock", "silent"), std::nullopt);
    EXPECT_EQ(ipc::request(d.path / "nobody.sock", "hello"), std::nullopt);
    // A frame announcing more than a message may hold gets nothing, and
    // the endpoint goes on serving.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", (d.path / "a.1.sock").c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    unsigned char huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    ASSERT_EQ(write(fd, huge, 4), 4);
    char c;
    EXPECT_EQ(read(fd, &c, 1), 0);
    close(fd);
    EXPECT_EQ(ipc::request(d.path / "a.1.sock", "again"), "re:again");
}

// A folder deeper than a socket address holds still serves and is asked.
TEST(Ipc, ADeepFolderStillServes) {
    Dir d;
    fs::path deep = d.path;
    for (int i = 0; i < 4; ++i) deep /= std::string(40, static_cast<char>('a' + i));
    fs::create_directories(deep);
    fs::path sock = deep / "s.1.sock";
    ASSERT_GT(sock.native().size(), sizeof(sockaddr_un::sun_path));
    {
        Server s(sock, [](std::string_view r) -> std::optional<std::string> { return "re:" + std::string(r); });
        EXPECT_EQ(ipc::request(sock, "hello"), "re:hello");
        EXPECT_TRUE(fs::exists(sock));
        EXPECT_EQ(ipc::endpoints(deep), std::vector<fs::path>{sock});
    }
    EXPECT_FALSE(fs::exists(sock)) << "the endpoint removes its file";
    EXPECT_EQ(ipc::request(sock, "hello"), std::nullopt);
    EXPECT_EQ(ipc::request(deep / "missing" / "s.2.sock", "hello"), std::nullopt);
}

TEST(Ipc, ASilentPeerIsPassedOverAfterTheTimeOut) {
    Dir d;
    // Listens but never answers, like a stopped process.
    int fd = raw_listener(d.path / "s.1.sock", 4);
    ASSERT_GE(fd, 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ipc::request(d.path / "s.1.sock", "hello", 300), std::nullopt);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 290);
    close(fd);
}

// A peer that sends its answer a byte at a time, each byte well within the
// time-out: the request still ends at its one deadline.
TEST(Ipc, ATricklingAnswerEndsAtTheDeadline) {
    Dir d;
    fs::path path = d.path / "t.1.sock";
    int lfd = raw_listener(path, 4);
    ASSERT_GE(lfd, 0);
    std::thread trickler([lfd] {
        int c = accept(lfd, nullptr, nullptr);
        if (c < 0) return;
        char req[9];
        if (recv(c, req, sizeof req, MSG_WAITALL) != 9) return (void)close(c);
        // 12 bytes, one every 150 ms: 1.8 s in all, until the asker hangs up.
        for (char b : frame("abcdefgh")) {
            if (send(c, &b, 1, MSG_NOSIGNAL) != 1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        close(c);
    });
    constexpr int deadline = 400;
    auto start = Clock::now();
    EXPECT_EQ(ipc::request(path, "hello", deadline), std::nullopt);
    long long took = ms_since(start);
    EXPECT_GE(took, deadline - 5);
    EXPECT_LT(took, deadline + 400) << "the time-out restarted with every byte";
    trickler.join();
    close(lfd);
}

// Silent and trickling clients neither hold the serving thread nor stay
// connected past their deadline; a good request is answered meanwhile.
TEST(Ipc, SilentAndTricklingClientsHoldNobody) {
    Dir d;
    constexpr int deadline = 1500;
    ipc::set_timeout_ms(deadline);
    fs::path path = d.path / "a.1.sock";
    Server s(path, [](std::string_view r) -> std::optional<std::string> { return "re:" + std::string(r); });
    auto start = Clock::now();
    std::vector<int> silent;
    for (int i = 0; i < 5; ++i) {
        silent.push_back(connect_to(path));
        ASSERT_GE(silent.back(), 0);
    }
    // A whole request, 9 bytes at one every 400 ms: well past the deadline.
    int slow = connect_to(path);
    ASSERT_GE(slow, 0);
    std::atomic<bool> slow_cut{false};
    std::thread trickle([slow, &slow_cut] {
        for (char b : frame("hello")) {
            if (send(slow, &b, 1, MSG_NOSIGNAL) != 1) {
                slow_cut = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
    });
    // Answered within its own deadline, however many peers are silent.
    auto asked = Clock::now();
    EXPECT_EQ(ipc::request(path, "hello", deadline), "re:hello");
    EXPECT_LT(ms_since(asked), deadline);
    // Each silent connection is dropped at its deadline, not before.
    for (int fd : silent) {
        long long closed = wait_closed(fd, start, deadline + 3000);
        EXPECT_GE(closed, deadline - 5);
        EXPECT_LT(closed, deadline + 1000);
        close(fd);
    }
    trickle.join();
    // The trickled request was dropped before it was whole, unanswered.
    EXPECT_TRUE(slow_cut);
    char c;
    EXPECT_EQ(recv(slow, &c, 1, 0), 0);
    close(slow);
    ipc::set_timeout_ms(0);
}

// Serving never waits for a peer, on any thread.
TEST(Ipc, ServingReturnsAtOnceWhilePeersAreSilent) {
    Dir d;
    constexpr int deadline = 3000;
    ipc::set_timeout_ms(deadline);
    auto e = ipc::Endpoint::listen(d.path / "a.1.sock", [](std::string_view r) { return "re:" + std::string(r); });
    ASSERT_TRUE(e);
    std::vector<int> silent;
    for (int i = 0; i < 5; ++i) silent.push_back(connect_to(e->path()));
    // Half a request: its length only.
    int half = connect_to(e->path());
    ASSERT_EQ(send(half, frame("hello").data(), 4, MSG_NOSIGNAL), 4);
    auto start = Clock::now();
    e->serve_pending();
    EXPECT_LT(ms_since(start), deadline / 2);
    // The rest arrives and is answered.
    ASSERT_EQ(send(half, "hello", 5, MSG_NOSIGNAL), 5);
    pollfd p{e->fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, deadline), 1);
    e->serve_pending();
    std::string answer(frame("re:hello").size(), '\0');
    EXPECT_EQ(recv(half, answer.data(), answer.size(), MSG_WAITALL), static_cast<ssize_t>(answer.size()));
    EXPECT_EQ(answer, frame("re:hello"));
    for (int fd : silent) close(fd);
    close(half);
    ipc::set_timeout_ms(0);
}

TEST(Ipc, TwoSidesAskingEachOtherDoNotWait) {
    Dir d;
    // This thread's endpoint, served while it waits for the other side.
    auto mine = ipc::Endpoint::listen(d.path / "m.1.sock", [](std::string_view r) { return "mine:" + std::string(r); });
    ASSERT_TRUE(mine);
    fs::path back = d.path / "m.1.sock";
    Server other(d.path / "o.1.sock", [back](std::string_view r) -> std::optional<std::string> {
        // Asks the asker before it answers.
        return "other:" + std::string(r) + "+" + ipc::request(back, "q", 10000).value_or("none");
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ipc::request(d.path / "o.1.sock", "p", 10000), "other:p+mine:q");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A hundred peers connecting at the same moment, before the serving thread
// gets to any of them (a program busy with a question while a hundred
// starts hand it their files): every connection is taken and every request
// answered, none refused at the door nor dropped for a later one.
TEST(Ipc, AHundredConnectionsAtOnceAreAllTakenAndAnswered) {
    Dir d;
    constexpr int peers = 100;
    auto e = ipc::Endpoint::listen(d.path / "a.1.sock", [](std::string_view r) { return "re:" + std::string(r); });
    ASSERT_TRUE(e);
    std::vector<int> fds;
    int refused = 0;
    for (int i = 0; i < peers; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const sockaddr_un a = address_of(e->path());
        if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            ++refused;
            close(fd);
            continue;
        }
        fds.push_back(fd);
    }
    EXPECT_EQ(refused, 0) << "connections refused while the endpoint was busy";
    // Taken all at once, then each sends its request.
    e->serve_pending();
    for (std::size_t i = 0; i < fds.size(); ++i) {
        const std::string f = frame("n" + std::to_string(i));
        ASSERT_EQ(send(fds[i], f.data(), f.size(), MSG_NOSIGNAL), static_cast<ssize_t>(f.size()));
    }
    std::vector<std::string> answers(fds.size());
    std::vector<bool> ended(fds.size(), false);
    std::size_t left = fds.size();
    while (left > 0) {
        pollfd p{e->fd(), POLLIN, 0};
        if (poll(&p, 1, 0) > 0) e->serve_pending();
        std::vector<pollfd> wait;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (!ended[i]) wait.push_back({fds[i], POLLIN, 0});
        wait.push_back({e->fd(), POLLIN, 0});
        ASSERT_GT(poll(wait.data(), wait.size(), 10000), 0) << "nothing moved for 10 s";
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (ended[i]) continue;
            char buf[64];
            ssize_t k = recv(fds[i], buf, sizeof buf, MSG_DONTWAIT);
            if (k > 0) answers[i].append(buf, static_cast<std::size_t>(k));
            if (k == 0) {
                ended[i] = true;
                --left;
            }
        }
    }
    int answered = 0;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        answered += answers[i] == frame("re:n" + std::to_string(i));
        close(fds[i]);
    }
    EXPECT_EQ(answered, peers);
}

// The thread's current system call, from the kernel's record of it (-1 when
// it runs).
long current_syscall(pid_t tid) {
    std::FILE* f = std::fopen(("/proc/self/task/" + std::to_string(tid) + "/syscall").c_str(), "r");
    if (!f) return -2;
    long n = -2;
    if (std::fscanf(f, "%ld", &n) != 1) n = -2;
    std::fclose(f);
    return n;
}

// An endpoint whose waiting room is full (a listener that takes one
// connection at a time): a request waits for room within its deadline
// instead of failing at once.
TEST(Ipc, ARequestWaitsForRoomAtAFullEndpoint) {
    Dir d;
    const fs::path path = d.path / "f.1.sock";
    int lfd = raw_listener(path, 0);
    ASSERT_GE(lfd, 0);
    const sockaddr_un a = address_of(path);
    // The room: one connection waits; the next one finds it full.
    std::vector<int> waiting;
    for (int i = 0; i < 4; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            break;
        }
        waiting.push_back(fd);
    }
    ASSERT_FALSE(waiting.empty());
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    std::optional<std::string> answer;
    std::thread asker([&] {
        tid = gettid();
        answer = ipc::request(path, "hello", 60000);
        done = true;
    });
    // The asker waits in connect (or has already given up).
    while (!done && (tid == 0 || current_syscall(tid) != SYS_connect)) std::this_thread::yield();
    EXPECT_FALSE(done) << "the request gave up at a full endpoint";
    // Room is made: the waiting connections hang up and are taken, then the
    // asker's request is answered.
    for (int fd : waiting) close(fd);
    while (!done) {
        pollfd p{lfd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        int c = accept(lfd, nullptr, nullptr);
        if (c < 0) continue;
        char req[9];
        if (recv(c, req, sizeof req, MSG_WAITALL) == 9 && std::string(req + 4, 5) == "hello") {
            const std::string f = frame("room");
            send(c, f.data(), f.size(), MSG_NOSIGNAL);
        }
        close(c);
    }
    asker.join();
    EXPECT_EQ(answer, "room");
    close(lfd);
}

TEST(Ipc, RuntimeFoldersMustBePrivate) {
    Dir d;
    std::string error;
    EXPECT_TRUE(ipc::private_dir(d.path / "a" / "b", &error)) << error;
    struct stat st{};
    ASSERT_EQ(stat((d.path / "a" / "b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::create_directories(d.path / "open");
    chmod((d.path / "open").c_str(), 0777);
    ipc::set_runtime_dir(d.path / "open");
    EXPECT_TRUE(ipc::runtime_dir(&error).empty());
    EXPECT_NE(error.find("others can write"), std::string::npos);
    if (geteuid() == 0) {
        fs::create_directories(d.path / "theirs");
        ASSERT_EQ(chown((d.path / "theirs").c_str(), 65534, 65534), 0);
        chmod((d.path / "theirs").c_str(), 0700);
        ipc::set_runtime_dir(d.path / "theirs");
        EXPECT_TRUE(ipc::runtime_dir(&error).empty());
        EXPECT_NE(error.find("another user"), std::string::npos);
    }
    ipc::set_runtime_dir(d.path / "made");
    EXPECT_EQ(ipc::runtime_dir(), d.path / "made");
    ipc::set_runtime_dir({});
}

// Without a runtime folder of the session, the folder is in the user's own
// home, never in a shared temporary folder that another user could have
// made first.
TEST(Ipc, WithoutASessionFolderTheHomeIsUsed) {
    Dir d;
    Env env;
    env.set("TURFORA_RUNTIME_DIR", std::nullopt);
    ipc::set_runtime_dir({});
    // Somebody else's folder at the old shared name.
    fs::create_directories(d.path / "tmp" / ("turfora-" + std::to_string(geteuid())));
    chmod((d.path / "tmp" / ("turfora-" + std::to_string(geteuid()))).c_str(), 0777);
    if (geteuid() == 0) chown((d.path / "tmp" / ("turfora-" + std::to_string(geteuid()))).c_str(), 65534, 65534);
    env.set("TMPDIR", (d.path / "tmp").string());
    fs::create_directories(d.path / "session");
    chmod((d.path / "session").c_str(), 0700);
    fs::create_directories(d.path / "home");
    struct Case {
        std::optional<std::string> xdg_runtime, xdg_cache, home;
        fs::path expected;
    } cases[] = {
        {std::nullopt, (d.path / "cache").string(), (d.path / "home").string(), d.path / "cache" / "turfora" / "run"},
        {std::nullopt, std::nullopt, (d.path / "home").string(), d.path / "home" / ".cache" / "turfora" / "run"},
        {std::nullopt, std::string("relative"), (d.path / "home").string(), d.path / "home" / ".cache" / "turfora" / "run"},
        {(d.path / "session").string(), (d.path / "cache").string(), (d.path / "home").string(),
         d.path / "session" / "turfora"},
        // A session folder that does not exist: the home serves.
        {(d.path / "gone").string(), std::nullopt, (d.path / "home").string(), d.path / "home" / ".cache" / "turfora" / "run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.string());
        env.set("XDG_RUNTIME_DIR", c.xdg_runtime);
        env.set("XDG_CACHE_HOME", c.xdg_cache);
        env.set("HOME", c.home);
        std::string error;
        EXPECT_EQ(ipc::runtime_dir(&error), c.expected) << error;
        struct stat st{};
        ASSERT_EQ(stat(c.expected.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // A home folder others can write to is refused like any other.
    env.set("XDG_RUNTIME_DIR", std::nullopt);
    env.set("XDG_CACHE_HOME", (d.path / "open").string());
    fs::create_directories(d.path / "open" / "turfora" / "run");
    chmod((d.path / "open" / "turfora" / "run").c_str(), 0777);
    std::string error;
    EXPECT_TRUE(ipc::runtime_dir(&error).empty());
    EXPECT_NE(error.find("others can write"), std::string::npos) << error;
}

// A program that cannot coordinate says so once, with the reason.
TEST(Ipc, RunningAloneIsSaidOnce) {
    ipc::set_runtime_dir({});
    StderrCapture capture;
    ipc::warn_alone("/x/run: others can write to it");
    ipc::warn_alone("/y: something else");
    std::string text = capture.text();
    EXPECT_NE(text.find("/x/run: others can write to it"), std::string::npos) << text;
    EXPECT_EQ(text.find("something else"), std::string::npos) << text;
    EXPECT_NE(text.find("TURFORA_RUNTIME_DIR"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(Ipc, AnotherUserIsNeitherServedNorBelieved) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a second user";
    Dir d;
    chmod(d.path.c_str(), 0777);
    std::atomic<int> served{0};
    Server s(d.path / "a.1.sock", [&](std::string_view) {
        ++served;
        return std::string("secret");
    });
    // Even with the socket open to everybody, another uid gets nothing.
    chmod((d.path / "a.1.sock").c_str(), 0666);
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        _exit(ipc::request(d.path / "a.1.sock", "hello", 2000) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(served.load(), 0);
    EXPECT_EQ(ipc::request(d.path / "a.1.sock", "hello"), "secret");
}

// A program's lock in the runtime folder: taken without a wait, busy to
// any other taker (another lock of the same process too) while it lives,
// free again once it goes.
TEST(Ipc, LockFilesAreHeldWhileTheyLive) {
    Dir d;
    const fs::path file = d.path / "x.lock";
    std::optional<win::FileLock> first;
    first.emplace(file, std::chrono::milliseconds(0));
    ASSERT_TRUE(first->held());
    EXPECT_EQ(first->path(), file);
    {
        win::FileLock second(file, std::chrono::milliseconds(0));
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(second.busy());
        EXPECT_EQ(second.path(), file);
    }
    EXPECT_TRUE(win::FileLock(file, std::chrono::milliseconds(0)).busy())
        << "the close of a taker that found it busy leaves the holder its lock";
    first.reset();
    win::FileLock again(file, std::chrono::milliseconds(0));
    EXPECT_TRUE(again.held());
}

TEST(Ipc, EndpointsOfGoneProcessesAreCleared) {
    Dir d;
    auto live = ipc::Endpoint::listen(d.path / ipc::endpoint_name("s.", getpid()), {});
    ASSERT_TRUE(live);
    EXPECT_EQ(ipc::endpoint_pid(live->path()), getpid());
    // A socket file of a process id no process has.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string gone = (d.path / "s.99999999.sock").string();
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", gone.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
    auto list = ipc::endpoints(d.path, "s.");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], live->path());
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(ipc::endpoints(d.path, "r.").empty());
    fs::path p = live->path();
    live.reset();
    EXPECT_FALSE(fs::exists(p));
}

}  // namespace
