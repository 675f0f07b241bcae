// The transport between the suite's programs: private folders, lock files,
// endpoints with requests that time out, and two sides asking each other at
// the same moment.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "win/ipc.h"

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
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", (d.path / "s.1.sock").c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ipc::request(d.path / "s.1.sock", "hello", 300), std::nullopt);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 290);
    close(fd);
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

TEST(Ipc, LockFilesAreHeldWhileTheyLive) {
    Dir d;
    bool busy = true;
    auto first = ipc::LockFile::acquire(d.path / "x.lock", &busy);
    ASSERT_TRUE(first);
    EXPECT_FALSE(busy);
    EXPECT_FALSE(ipc::LockFile::acquire(d.path / "x.lock", &busy));
    EXPECT_TRUE(busy);
    first.reset();
    EXPECT_TRUE(ipc::LockFile::acquire(d.path / "x.lock", &busy));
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
