#pragma once
// Every member of an archive decoded by the archiver's own decoder (for
// -lh5-, -lh6-, -lh7-) or by liblhasa alone, to hold one against the other.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reader.h"

namespace lha_test {

struct Decoding {
    std::string name;
    std::string method;
    lha::detail::Decoded status = lha::detail::Decoded::damaged;
    std::string data;
    uint16_t crc = 0;  // from the header
};

inline std::vector<Decoding> decode_members(const std::filesystem::path& archive, bool liblhasa_only) {
    std::vector<Decoding> out;
    lha::detail::ArchiveReader a;
    EXPECT_TRUE(a.open(archive)) << archive;
    lha::Result err;
    while (LHAFileHeader* h = a.next(err)) {
        Decoding d;
        d.name = h->filename ? h->filename : "";
        d.method.assign(h->compress_method, strnlen(h->compress_method, 5));
        d.crc = h->crc;
        d.status = a.read(
            h,
            [&](const uint8_t* p, size_t n) {
                d.data.append(reinterpret_cast<const char*>(p), n);
                return true;
            },
            liblhasa_only);
        out.push_back(std::move(d));
    }
    EXPECT_TRUE(err) << err.message;
    return out;
}

}  // namespace lha_test
