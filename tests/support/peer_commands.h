#pragma once
// The command loop of a test's peer program (the other side of
// peer_process.h): each line on stdin is handed to `run` as it arrives while
// the event loop runs, so the peer also answers the other programs; the end
// of stdin (the test gone) ends the loop. A command answers one line
// "= <result>".
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "ui/app.h"
#include "ui/watch.h"

namespace testsupport {

inline void answer(const std::string& s) {
    std::printf("= %s\n", s.c_str());
    std::fflush(stdout);
}

class PeerCommands {
public:
    PeerCommands(ui::Application& app, std::function<void(const std::string&)> run)
        : run_(std::move(run)), input_(0, [this, &app] {
              char buf[4096];
              ssize_t k = read(0, buf, sizeof buf);
              if (k <= 0) {
                  app.quit(0);
                  return;
              }
              pending_.append(buf, static_cast<std::size_t>(k));
              for (std::size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
                  std::string line = pending_.substr(0, nl);
                  pending_.erase(0, nl + 1);
                  run_(line);
              }
          }) {}
    PeerCommands(const PeerCommands&) = delete;
    PeerCommands& operator=(const PeerCommands&) = delete;

    // "READY pid=<pid>", once the peer listens.
    static void ready() {
        std::printf("READY pid=%d\n", static_cast<int>(getpid()));
        std::fflush(stdout);
    }

private:
    std::function<void(const std::string&)> run_;
    std::string pending_;
    ui::FdWatch input_;
};

}  // namespace testsupport
