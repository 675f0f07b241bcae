// Older-generation record files into the newer generation: fixed byte runs
// of each older record copied to fixed positions of a newer record whose
// other bytes stay spaces.
#include "tffetch/convert.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "win/file.h"
#include "win/path.h"

namespace tffetch {
namespace {

// newer[to .. to+n) = older[from .. from+n)
struct Run {
    int to, from, n;
};

constexpr Run kDen1[] = {{0, 0, 73}, {73, 357, 1}, {74, 73, 276}, {418, 349, 8}, {426, 358, 139}, {566, 497, 282}};
constexpr Run kDen2[] = {{0, 0, 255}, {256, 255, 438}, {727, 693, 15}, {855, 708, 33}, {998, 741, 2}};
constexpr Run kSei1[] = {{0, 0, 74},      {74, 747, 1},      {75, 74, 307},     {382, 755, 1571}, {1953, 748, 7},
                         {2100, 381, 366}, {2466, 2334, 140}, {2910, 2326, 8}, {2918, 2474, 282}};
constexpr Run kSei2[] = {{0, 0, 436}, {436, 437, 35}, {598, 472, 2}};
constexpr Run kOdds[] = {{0, 0, 73}, {73, 121, 1}, {74, 73, 48}, {122, 122, 1382}};
constexpr Run kCom1[] = {{0, 0, 2011}, {2971, 2011, 39}};

template <const auto& Runs>
void by_runs(char* record, const char* line) {
    for (const Run& r : Runs) std::memcpy(record + r.to, line + r.from, static_cast<size_t>(r.n));
}

template <int Length>
void unchanged(char* record, const char* line) {
    std::memcpy(record, line, Length);
}

constexpr size_t kBuffer = 131072;

// Table names are ASCII, so folding ASCII letters only is exact (a lead
// byte of a double-byte character never equals an ASCII byte).
bool ends_with_nocase(std::string_view path, const char* name) {
    size_t n = std::strlen(name);
    return path.size() >= n && strncasecmp(path.data() + path.size() - n, name, n) == 0;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

const Zq2Kind zq2_kind_table[zq2_kind_count] = {
    {"zol_kis.zq2", "zol_kis.zq3", 1729, 1729, unchanged<1729>},
    {"zol_kyu.zq2", "zol_kyu.zq3", 1248, 1248, unchanged<1248>},
    {"zol_ket5.zq2", "zol_ket5.zq3", 0, 4002, nullptr},
    {"zol_ket.zq2", "zol_ket.zq3", 839, 839, unchanged<839>},
    {"zol_syu.zq2", "zol_syu.zq3", 2010, 2010, unchanged<2010>},
    {"zol_den1.zq2", "zol_den1.zq3", 779, 848, by_runs<kDen1>},
    {"zol_den2.zq2", "zol_den2.zq3", 743, 1000, by_runs<kDen2>},
    {"zol_sei1.zq2", "zol_sei1.zq3", 2756, 3200, by_runs<kSei1>},
    {"zol_sei2.zq2", "zol_sei2.zq3", 474, 600, by_runs<kSei2>},
    {"zol_ods.zq2", "zol_ods.zq3", 1504, 1504, by_runs<kOdds>},
    {"zol_kod.zq2", "zol_kod.zq3", 1504, 1504, by_runs<kOdds>},
    {"zol_com1.zq2", "zol_com1.zq3", 2050, 3010, by_runs<kCom1>},
    {"zol_tok1.zq2", "zol_tok1.zq3", 2002, 2002, unchanged<2002>},
    {"zol_tok2.zq2", "zol_tok2.zq3", 743, 743, unchanged<743>},
    {"zol_uma.zq2", "zol_uma.zq3", 5166, 5166, unchanged<5166>},
};

int find_zq2_kind(const char* path) {
    if (!path) return -1;
    for (int i = 0; i < zq2_kind_count; ++i)
        if (ends_with_nocase(path, zq2_kind_table[i].older)) return i;
    return -1;
}

int convert_zq2_file(int kind, const char* input, const char* output) {
    if (kind == -1) kind = find_zq2_kind(input);
    if (kind < 0 || kind >= zq2_kind_count || !input || !output) return 0;
    const Zq2Kind& k = zq2_kind_table[kind];
    if (!k.convert) return 0;

    // Read record by record; a FIFO, a device or a link in the file's place
    // is never read.
    win::ReadRules rules;
    rules.prefix = true;
    win::FileRead opened;
    const int fd = win::open_guarded(win::to_fs_path(input), rules, opened);
    if (fd < 0) return 0;
    File in(::fdopen(fd, "rb"));
    if (!in) {
        ::close(fd);
        return 0;
    }
    std::filesystem::path out_path = win::to_fs_path(output);
    File out(std::fopen(out_path.c_str(), "wb"));
    if (!out) return 0;

    auto record = std::make_unique<char[]>(kBuffer);
    auto line = std::make_unique<char[]>(kBuffer);
    std::memset(record.get(), ' ', kBuffer);
    const size_t older = static_cast<size_t>(k.older_length), newer = static_cast<size_t>(k.newer_length);
    bool ok = true;
    // Only a whole older record (its length, ending in CR LF and with no
    // other LF) is converted, since the runs are fixed positions and a short
    // or long line would come out as a record the importers cannot tell from
    // a good one. A record is read in one piece: the files run to millions
    // of bytes.
    for (;;) {
        size_t n = std::fread(line.get(), 1, older, in.get());
        if (n == 0) break;
        if (n != older || line[older - 2] != '\r' || line[older - 1] != '\n' ||
            std::memchr(line.get(), '\n', older - 1)) {
            ok = false;
            break;
        }
        k.convert(record.get(), line.get());
        if (std::fwrite(record.get(), 1, newer, out.get()) != newer) {
            ok = false;
            break;
        }
    }
    if (std::ferror(in.get())) ok = false;
    if (std::fclose(out.release()) != 0) ok = false;
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(out_path, ec);
        return 0;
    }
    return 1;
}

}  // namespace tffetch
