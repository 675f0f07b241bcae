#pragma once
// The delivered comment texts of one runner in one race.
#include <string>

namespace tfcore_detail {

// Kind 0 the jockey's comment, 1 the next-run note: the text with its
// trailing blanks cut, empty when the race has none for the horse.
std::string runner_comment(const char* racecode, const char* umacode, int kind);

}  // namespace tfcore_detail
