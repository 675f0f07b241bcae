#pragma once
// Statements whose outside texts go in as bound parameters.
#include <string>
#include <vector>

namespace tflogic_detail {

// Prepares and runs sql on the current connection with texts bound to its
// markers in order. With no_row given, the statement stands on its first
// row and *no_row tells an empty result (null, last error 0) from a failure
// (null, last error 1011). Free the statement with ZQB_freehstmt.
void* run_bound(const char* sql, const std::vector<std::string>& texts, bool* no_row = nullptr);
// The first column of the first row as a number; 0 without a row; -1 on
// failure.
int count_bound(const char* sql, const std::vector<std::string>& texts);

}  // namespace tflogic_detail
