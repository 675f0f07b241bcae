#pragma once
// Money texts of sums past 32 bits.
#include <string>

namespace tfcore_detail {

// The larger-unit money text of KUtil::getyen(double) ("1京0008兆...円"),
// worked out on the integer so that every yen of a sum past 2^53 shows. A
// negative amount, which no sum of stakes or returns reaches, gives "0円".
std::string yen_exact(long long amount);

}  // namespace tfcore_detail
