#pragma once
// Local date and time and millisecond ticks. Both can be fixed by tests, so
// that date-dependent code gives the same answer on every day.
#include <cstdint>
#include <ctime>
#include <optional>

namespace win {

struct LocalTime {
    int year = 0, month = 0, day = 0;  // month 1-12
    int day_of_week = 0;               // 0 Sunday .. 6 Saturday
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Now, in seconds since the epoch, and as local parts.
std::time_t now();
LocalTime local_time();
// The local parts of a given time.
LocalTime local_time(std::time_t t);

// Milliseconds since the system started, as a 32-bit counter that wraps
// after 49.7 days (differences stay right across one wrap).
std::uint32_t tick_count();

// Fixes "now" for the whole process (nullopt goes back to the real clock).
void set_fixed_time(std::optional<std::time_t> t);
// Fixes the tick counter (nullopt goes back to the real one).
void set_fixed_ticks(std::optional<std::uint32_t> ticks);

// Fixes "now" to a local date and time while it lives.
class FixedClock {
public:
    FixedClock(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);
    explicit FixedClock(std::time_t t);
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

}  // namespace win
