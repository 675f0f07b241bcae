#pragma once
// Helpers shared by the race-day list and the race row.
#include <string>

namespace tfcore_detail {

// A title brought to exactly 10 bytes: cut at the last character boundary at
// or before byte 10 (a double-byte character is never split), then padded
// with spaces.
std::string ten_bytes(const std::string& title);

}  // namespace tfcore_detail
