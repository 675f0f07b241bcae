#pragma once
// Keys typed on the X server as a person types them: each step waits for
// what a person waits to see, then types with xdotool (or acts); the steps
// run from a timer of the window's thread, so they go on inside the boxes'
// own loops.
//
//     testsupport::XKeys keys;
//     keys.then("the dialog active", [&] { return active(d); }, {"key", "alt+F4"});
//     keys.tab_until("Tab to 投票", [&] { return on(vote); });
//     ASSERT_TRUE(keys.run());
#include <gtest/gtest.h>

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui_support.h"
#include "x_server.h"

extern char** environ;

namespace testsupport {

class XKeys {
public:
    void then(std::string what, std::function<bool()> ready, std::vector<std::string> xdotool,
              std::function<void()> act = {}) {
        steps_.push_back({std::move(what), std::move(ready), std::move(xdotool), std::move(act), false});
    }
    // Tab until ready holds, each Tab once the one before has moved the
    // keyboard.
    void tab_until(std::string what, std::function<bool()> ready) {
        steps_.push_back({std::move(what), std::move(ready), {"key", "Tab"}, {}, true});
    }
    bool run(int ms = 120000) {
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        timer.start();
        const bool done = guitest::app().run_until([this] { return steps_.empty() && !typing_; }, ms);
        timer.stop();
        if (!done) ADD_FAILURE() << "waited in vain for: " << (steps_.empty() ? "the last key" : steps_.front().what);
        return done;
    }

private:
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::vector<std::string> xdotool;  // its arguments; none: act alone
        std::function<void()> act;
        bool repeat;
    };
    void tick() {
        if (typing_) {
            if (typing_->running()) return;
            typing_.reset();
        }
        if (steps_.empty()) return;
        Step& s = steps_.front();
        if (s.repeat) {
            if (s.ready()) {
                steps_.pop_front();
                return;
            }
            // The Tab before has moved the keyboard (or none was typed yet).
            if (typed_ && QApplication::focusWidget() == before_) return;
            if (++tabs_ > 40) return;
            before_ = QApplication::focusWidget();
            typed_ = true;
            type(s.xdotool);
            return;
        }
        if (!s.ready()) return;
        if (s.act) s.act();
        if (!s.xdotool.empty()) type(s.xdotool);
        steps_.pop_front();
        typed_ = false;
        tabs_ = 0;
    }
    void type(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {on_path("xdotool")};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        typing_ = std::make_unique<ChildProcess>(argv, env);
    }
    std::deque<Step> steps_;
    std::unique_ptr<ChildProcess> typing_;
    QWidget* before_ = nullptr;
    bool typed_ = false;
    int tabs_ = 0;
};

}  // namespace testsupport
