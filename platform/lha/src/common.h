#pragma once
// Helpers shared by the reading and the writing side.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lha/archive.h"
#include "win/descriptor.h"

namespace lha::detail {

// A failed call's result; write_failed keeps the system's error number
// (errno as it stands), so it is made before anything is cleaned up.
Result failure(Status status, std::string message);

// A path as the system shows it (CP932), for messages.
std::string shown(const std::filesystem::path& p);

// A stored name split at its separators ('\' outside double-byte characters,
// '/'), empty components dropped.
std::vector<std::string> split_name(std::string_view cp932);

bool write_all(int fd, const void* data, size_t size);

using Fd = win::UniqueFd;

// A name for a staging file that no archive member or user file will have.
std::string staging_name(std::string_view hint);

}  // namespace lha::detail
