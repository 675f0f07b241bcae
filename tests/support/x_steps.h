#pragma once
// Steps of a case on a real X server, run by a timer of whatever loop runs
// (a modal dialog's too, where the keys leave the case's own loop waiting):
// each step acts (keys typed by xdotool, a window activated), then waits
// until its outcome holds; one that does not hold within its time ends the
// steps with what it saw.
//
//     testsupport::Steps steps;
//     steps.add([&] { steps.type({"alt+p"}); }, [&] { return named_dialog_open(); },
//               [&] { return "no name dialog"; });
//     EXPECT_EQ(steps.run(), "");
#include <sys/wait.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui_support.h"
#include "x_server.h"

extern char** environ;

namespace testsupport {

class Steps {
public:
    struct Step {
        std::function<void()> act;
        std::function<bool()> done;
        std::function<std::string()> seen;
        int within_ms;
    };
    void add(std::function<void()> act, std::function<bool()> done, std::function<std::string()> seen,
             int within_ms = 30000) {
        steps_.push_back({std::move(act), std::move(done), std::move(seen), within_ms});
    }
    // xdotool with these arguments, without waiting for the program.
    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{on_path("xdotool")};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        typing_ = std::make_unique<ChildProcess>(argv, env);
    }
    // Keys typed by xdotool, 12 ms apart, without waiting for the program.
    void type(const std::vector<std::string>& keys) {
        std::vector<std::string> args{"key", "--delay", "12"};
        args.insert(args.end(), keys.begin(), keys.end());
        xdotool(args);
    }
    // The last xdotool has ended well.
    bool typed() {
        if (!typing_ || typing_->running()) return false;
        const auto st = typing_->wait(std::chrono::milliseconds(0));
        return st && WIFEXITED(*st) && WEXITSTATUS(*st) == 0;
    }
    // Runs when a step fails: ends what would keep the steps from ending.
    std::function<void()> give_up;
    // Runs the steps; "" when every one held, else the failed one's view.
    std::string run() {
        QTimer timer;
        timer.setInterval(5);
        std::size_t at = 0;
        bool acted = false;
        QElapsedTimer clock;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (at >= steps_.size() || !failed_.empty()) return;
            Step& st = steps_[at];
            if (!acted) {
                acted = true;
                clock.start();
                st.act();
                return;
            }
            if (st.done()) {
                ++at;
                acted = false;
            } else if (clock.elapsed() > st.within_ms) {
                failed_ = "step " + std::to_string(at + 1) + ": " + st.seen();
                // A dialog left open would keep its loop over the case's.
                if (give_up) give_up();
            }
        });
        timer.start();
        guitest::app().run_until([&] { return at >= steps_.size() || !failed_.empty(); }, 600000);
        return at >= steps_.size() ? std::string() : failed_.empty() ? "the steps never ended" : failed_;
    }

private:
    std::vector<Step> steps_;
    std::unique_ptr<ChildProcess> typing_;
    std::string failed_;
};

}  // namespace testsupport
