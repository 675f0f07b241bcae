#pragma once
// The longest gap between two turns of this process's event loop, measured
// inside it: the loop's dispatcher says each time it looks at what waits
// (awake) and each time it is about to wait for more (aboutToBlock). A
// stretch in which it does neither is a time in which the program's windows
// answer nothing (input, painting, the window manager's pings); the time
// spent waiting is no gap. A job's pumps (processEvents) are turns too.
#include <QAbstractEventDispatcher>
#include <QObject>

#include <cstdio>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace tfbench {

class LoopGaps {
public:
    using Clock = std::chrono::steady_clock;
    // Made on the thread of the loop, once the application exists.
    LoopGaps() {
        QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
        blocks_ = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [this] { turn(true); });
        wakes_ = QObject::connect(d, &QAbstractEventDispatcher::awake, [this] { turn(false); });
        start();
    }
    ~LoopGaps() {
        QObject::disconnect(blocks_);
        QObject::disconnect(wakes_);
    }
    LoopGaps(const LoopGaps&) = delete;
    LoopGaps& operator=(const LoopGaps&) = delete;

    // A measured stretch begins now (the loop is taken as having just
    // turned): a job that starts outside the loop counts from here.
    void start() {
        began_ = last_ = Clock::now();
        waiting_ = false;
        longest_ = 0;
        longest_at_ = 0;
        turns_ = 0;
        long_gaps_.clear();
    }
    // It ends now: the stretch since the last turn counts as well.
    void stop() { turn(true); }
    // Milliseconds of the longest gap, and seconds from the start to its
    // beginning.
    double longest_ms() const { return longest_; }
    double longest_at_s() const { return longest_at_; }
    long turns() const { return turns_; }
    // Every gap of a second or more: (seconds from the start to its
    // beginning, milliseconds).
    const std::vector<std::pair<double, double>>& long_gaps() const { return long_gaps_; }
    // Those as text: "5.8 s at 56.3 s, 1.2 s at 70.0 s" ("none").
    std::string long_gaps_text() const {
        std::string t;
        char one[64];
        for (const auto& [at, ms] : long_gaps_) {
            std::snprintf(one, sizeof one, "%s%.1f s at %.1f s", t.empty() ? "" : ", ", ms / 1000.0, at);
            t += one;
        }
        return t.empty() ? "none" : t;
    }

private:
    void turn(bool about_to_wait) {
        const Clock::time_point now = Clock::now();
        if (!waiting_) {
            const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
            const double at = std::chrono::duration<double>(last_ - began_).count();
            if (gap > longest_) {
                longest_ = gap;
                longest_at_ = at;
            }
            if (gap >= 1000) long_gaps_.emplace_back(at, gap);
        }
        ++turns_;
        last_ = now;
        waiting_ = about_to_wait;
    }

    QMetaObject::Connection blocks_, wakes_;
    Clock::time_point began_{}, last_{};
    bool waiting_ = false;
    double longest_ = 0, longest_at_ = 0;
    long turns_ = 0;
    std::vector<std::pair<double, double>> long_gaps_;
};

}  // namespace tfbench
