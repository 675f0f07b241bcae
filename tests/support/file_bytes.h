#pragma once
// A test's files byte for byte: laid (folders made) and read back whole.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

inline void put_file(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// "" for a file that cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testsupport
