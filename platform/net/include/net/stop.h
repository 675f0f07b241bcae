#pragma once
// A stop for the network waits of one thread. A worker whose job may be
// stopped (a window's server wait) sets one for the time of the job with a
// StopScope; from then on every wait of that thread in this library (a
// transfer's pump, a socket's connect and reads, a TLS handshake, read or
// write) looks at it at least every 100 ms and, once it is requested, ends
// with kOperationCancelled (net/error.h). Any thread may request it.
#include <atomic>

namespace net {

class Stop {
public:
    void request() { requested_.store(true); }
    bool requested() const { return requested_.load(); }

private:
    std::atomic<bool> requested_{false};
};

// The stop of the calling thread for the scope's life (nested scopes take
// turns: the inner one until it ends). The stop must outlive the scope.
class StopScope {
public:
    explicit StopScope(const Stop& stop);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    const Stop* outer_;
};

// True once the calling thread's stop is requested (false without one).
bool stop_requested();

// The longest a wait runs between two looks at the stop.
constexpr int kStopSliceMs = 100;

}  // namespace net
