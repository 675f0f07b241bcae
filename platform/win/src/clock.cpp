/*
 * Answers the current time, its local calendar fields and a millisecond tick count, from the
 * system's clocks or from values fixed in their place. The fixed time and fixed ticks are
 * independent, process-wide and guarded by one mutex.
 */
#include "win/clock.h"

#include <time.h>

#include <mutex>

namespace win {
namespace {

std::mutex g_mu;
std::optional<std::time_t> g_fixed_time;
std::optional<std::uint32_t> g_fixed_ticks;

}  // namespace

std::time_t now() {
    {
        std::lock_guard lock(g_mu);
        if (g_fixed_time) return *g_fixed_time;
    }
    return std::time(nullptr);
}

LocalTime local_time(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.day_of_week = tm.tm_wday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    return lt;
}

LocalTime local_time() {
    {
        std::lock_guard lock(g_mu);
        // The overload called here must stay free of g_mu, which is held and not recursive.
        if (g_fixed_time) return local_time(*g_fixed_time);
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Seconds and milliseconds come from one clock reading, so they belong to the same instant.
    LocalTime lt = local_time(ts.tv_sec);
    lt.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return lt;
}

std::uint32_t tick_count() {
    {
        std::lock_guard lock(g_mu);
        if (g_fixed_ticks) return *g_fixed_ticks;
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction still gives shorter
    // intervals across the wrap.
    return static_cast<std::uint32_t>(ms);
}

void set_fixed_time(std::optional<std::time_t> t) {
    std::lock_guard lock(g_mu);
    g_fixed_time = t;
}

void set_fixed_ticks(std::optional<std::uint32_t> ticks) {
    std::lock_guard lock(g_mu);
    g_fixed_ticks = ticks;
}

FixedClock::FixedClock(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime decide whether summer time applies on that date.
    tm.tm_isdst = -1;
    set_fixed_time(std::mktime(&tm));
}

FixedClock::FixedClock(std::time_t t) { set_fixed_time(t); }

// Clears the fixed time instead of restoring an earlier one; fixed ticks stay.
FixedClock::~FixedClock() { set_fixed_time(std::nullopt); }

}  // namespace win
