#pragma once
// Scratch folders, files and the lha program for the archiver tests.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "win/path.h"

namespace lha_test {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards (kept when the test failed).
class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "lha-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
    }
    void TearDown() override {
        if (HasFailure()) return;
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // The system's (CP932) form of a path under the scratch folder.
    std::string sys(const fs::path& p) const { return win::from_fs_path(p); }

    fs::path root;
};

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << p;
}

// CRC-16 (polynomial 0xA001, reflected), bit by bit: the check on the
// archive's table-driven one.
inline uint16_t crc16(const std::string& s) {
    uint16_t crc = 0;
    for (unsigned char c : s) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

inline std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Bytes with a few very frequent and many rare values: deep Huffman trees.
inline std::string skewed_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::geometric_distribution<int> g(0.38);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(std::min(g(rng), 255));
    return s;
}

// Words and numbers drawn at random: text-like, with matches of every length
// and distance.
inline std::string text_like(size_t n, unsigned seed) {
    static const char* words[] = {"zol_kyu", "horse ", "race\r\n", "1200m ", "jockey", "odds ", "  ",
                                  "stable", "2008", "sire ", "dam ", ",", "0000000000", "\t"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += words[rng() % std::size(words)];
        if (rng() % 7 == 0) s += std::to_string(rng() % 100000);
    }
    s.resize(n);
    return s;
}

// A level-2 member header written by hand, independent of the archive's
// writer: method, name parts and OS as given, followed by `data`. The
// original size and CRC are those of `original`, or of the data itself.
inline std::string forged_member(const std::string& method, const std::string& dir, const std::string& file,
                                 char os, const std::string& data, unsigned unix_mode = 0,
                                 const std::string* original = nullptr) {
    const std::string& plain = original ? *original : data;
    auto add16 = [](std::string& s, unsigned v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    };
    auto add32 = [&](std::string& s, unsigned v) {
        add16(s, v & 0xFFFF);
        add16(s, v >> 16);
    };
    std::string h;
    add16(h, 0);
    h += method;
    add32(h, static_cast<unsigned>(data.size()));
    add32(h, static_cast<unsigned>(plain.size()));
    add32(h, 1200000000);
    h += '\x20';
    h += '\x02';
    add16(h, crc16(plain));
    h += os;
    add16(h, 5);
    h += '\x00';
    const size_t crc_at = h.size();
    add16(h, 0);
    if (unix_mode) {
        add16(h, 5);
        h += '\x50';
        add16(h, unix_mode);
    }
    if (!file.empty()) {
        add16(h, 3 + file.size());
        h += '\x01';
        h += file;
    }
    add16(h, dir.empty() ? 0 : 3 + dir.size());
    if (!dir.empty()) {
        h += '\x02';
        h += dir;
        add16(h, 0);
    }
    if ((h.size() & 0xFF) == 0) h += '\0';
    h[0] = static_cast<char>(h.size() & 0xFF);
    h[1] = static_cast<char>(h.size() >> 8);
    uint16_t hcrc = crc16(h);
    h[crc_at] = static_cast<char>(hcrc & 0xFF);
    h[crc_at + 1] = static_cast<char>(hcrc >> 8);
    return h + data;
}

// Level-0 and level-1 headers written by hand (the level-1 one with an
// extended header, which counts in its skip size), before the packed data.
inline std::string old_level_member(int level, const std::string& name, const std::string& packed,
                                    const std::string& data, const char* method = "-lh5-") {
    auto add = [](std::string& s, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const std::string ext = level == 1 ? std::string("\x07\x00\x54\x00\x00\x00\x48", 7) : "";
    std::string h = std::string("..") + method;
    add(h, static_cast<uint32_t>(packed.size() + ext.size()), 4);
    add(h, static_cast<uint32_t>(data.size()), 4);
    add(h, 0x3C2A5A21, 4);  // an MS-DOS time stamp
    h += static_cast<char>(0x20);
    h += static_cast<char>(level);
    h += static_cast<char>(name.size());
    h += name;
    add(h, crc16(data), 2);
    if (level == 1) {
        h += 'M';
        add(h, ext.empty() ? 0 : 7, 2);
    }
    h[0] = static_cast<char>(h.size() - 2);
    unsigned sum = 0;
    for (size_t i = 2; i < h.size(); ++i) sum += static_cast<unsigned char>(h[i]);
    h[1] = static_cast<char>(sum & 0xFF);
    if (level == 1) h += std::string("\x54\x00\x00\x00\x48\x00\x00", 7);
    return h + packed;
}

// Runs the lha program of Debian's lhasa package in a folder; its exit code.
inline int run_lha(const std::string& args, const fs::path& cwd) {
    std::string cmd = "cd '" + cwd.string() + "' && " LHA_PROGRAM " " + args + " >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// All regular files and links below a folder, by relative name.
inline std::vector<std::string> tree(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace lha_test
