#pragma once
// Fixed-width texts of the record layouts.
#include <cstddef>
#include <string>

namespace tfcore_detail {

// A text brought to exactly n bytes: cut at the last character boundary at or
// before byte n (a double-byte character is never split), then padded with
// spaces.
std::string fit(const std::string& s, std::size_t n);

// The 10-byte titles of the race-day list and the race row.
inline std::string ten_bytes(const std::string& title) { return fit(title, 10); }

}  // namespace tfcore_detail
