#pragma once
// CPU time of the calling thread as a steady clock. The programs' windows
// and calls all run on the user-interface thread, so the ratio of two
// sides holds while other builds load the machine.
#include <time.h>

#include <chrono>

namespace tfbench {

struct ThreadClock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<ThreadClock, duration>;
    static time_point now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec));
    }
};

}  // namespace tfbench
