// Decoding a generated season's archives (53 archives, the data service's
// -lh5- members) with the archiver's own decoder against liblhasa, in the
// same run, nothing written to disk: MB/s of output of each and the ratio.
// Rounds alternate the two, so the load of a shared machine falls on both;
// the median of each counts.
//
//   lha_decode_bench [--cache FOLDER] [--weekends N] [--rounds N]
//
// --smoke: one round on the archives of a weekend at one racecourse, made in
// the run's scratch folder; every member each decoder gives is checked
// against the generator's manifest (the members, and the FNV-1a of each
// member's bytes).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lh5.h"
#include "reader.h"
#include "smoke.h"
#include "tfworld/archives.h"
#include "tfworld/world.h"
#include "world_cache.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "lha_decode_bench: %s\n", what.c_str());
    std::exit(1);
}

struct Pass {
    double seconds = 0;
    uint64_t bytes = 0, packed = 0;
    size_t members = 0;
    std::map<std::string, uint64_t> fnv;  // smoke mode: "archive/member" -> FNV-1a of its bytes
};

// Every member of every archive decoded into a buffer that only the CRC
// reads; a member that does not come out whole stops the run.
Pass decode_all(const std::vector<fs::path>& archives, bool liblhasa_only) {
    Pass p;
    auto start = std::chrono::steady_clock::now();
    for (const auto& a : archives) {
        lha::detail::ArchiveReader r;
        if (!r.open(a)) die("cannot open " + a.string());
        lha::Result err;
        while (LHAFileHeader* h = r.next(err)) {
            uint16_t crc = 0;
            uint64_t fnv = 0xcbf29ce484222325ull;
            const bool smoke = tfbench::smoke();
            auto status = r.read(
                h,
                [&](const uint8_t* d, size_t n) {
                    crc = lha::detail::crc16(crc, d, n);
                    if (smoke) fnv = tfworld::fnv1a(std::string(reinterpret_cast<const char*>(d), n), fnv);
                    return true;
                },
                liblhasa_only);
            if (smoke) p.fnv[a.filename().string() + "/" + h->filename] = fnv;
            if (status != lha::detail::Decoded::ok || crc != h->crc)
                die(a.string() + ": a member did not decode whole (" + (liblhasa_only ? "liblhasa" : "ours") + ")");
            p.bytes += h->length;
            p.packed += h->compressed_length;
            ++p.members;
        }
        if (!err) die(err.message);
    }
    p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return p;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    fs::path cache = fs::temp_directory_path() / "tfbench-cache";
    int weekends = 0, rounds = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--cache") == 0) cache = argv[++i];
        else if (std::strcmp(argv[i], "--weekends") == 0) weekends = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[++i]));
    }
    tfworld::Manifest manifest;
    fs::path season;
    if (tfbench::smoke()) {
        rounds = 1;
        tfworld::Options o;
        o.weekends = 1;
        o.places = 1;
        season = tfbench::smoke_folder("season");
        manifest = tfworld::write_archives(tfworld::generate(o), season / "lzh");
    } else {
        season = tfbench::cached_folder(cache, "lha-season-" + std::to_string(weekends), [&](const fs::path& dir) {
            tfworld::Options o;
            o.weekends = weekends;
            tfworld::write_archives(tfworld::generate(o), dir / "lzh");
        });
    }
    std::vector<fs::path> archives;
    for (const auto& e : fs::directory_iterator(season / "lzh"))
        if (e.path().extension() == ".lzh") archives.push_back(e.path());
    std::sort(archives.begin(), archives.end());
    if (archives.empty()) die("no archives in " + (season / "lzh").string());

    decode_all(archives, false);  // the archives into the page cache
    std::vector<double> ours, theirs;
    Pass last;
    // Smoke mode: what the generator wrote into each member.
    std::map<std::string, uint64_t> written;
    for (const tfworld::ArchiveStat& a : manifest.archives)
        for (const tfworld::MemberStat& m : a.members) written[a.file + "/" + m.name] = m.fnv;
    for (int r = 0; r < rounds; ++r) {
        last = decode_all(archives, false);
        ours.push_back(last.bytes / last.seconds / 1e6);
        Pass l = decode_all(archives, true);
        theirs.push_back(l.bytes / l.seconds / 1e6);
        if (tfbench::smoke()) {
            for (const Pass* p : {&last, &l}) {
                const char* who = p == &last ? "ours" : "liblhasa";
                tfbench::smoke_check(!written.empty() && p->fnv.size() == written.size(),
                                     "%s decoded %zu members, the generator wrote %zu", who, p->fnv.size(),
                                     written.size());
                for (const auto& [member, fnv] : written) {
                    auto got = p->fnv.find(member);
                    tfbench::smoke_check(got != p->fnv.end() && got->second == fnv,
                                         "%s: %s does not decode to the bytes the generator wrote", who,
                                         member.c_str());
                }
            }
        }
        std::printf("round %d: ours %.1f MB/s, liblhasa %.1f MB/s\n", r + 1, ours.back(), theirs.back());
        std::fflush(stdout);
    }
    const double o = median(ours), t = median(theirs);
    std::printf("%zu archives, %zu members, %.1f MB packed, %.1f MB out\n", archives.size(), last.members,
                last.packed / 1e6, last.bytes / 1e6);
    std::printf("decoding: ours %.1f MB/s (%.1f to %.1f), liblhasa %.1f MB/s (%.1f to %.1f), ours/liblhasa %.2f\n", o,
                *std::min_element(ours.begin(), ours.end()), *std::max_element(ours.begin(), ours.end()), t,
                *std::min_element(theirs.begin(), theirs.end()), *std::max_element(theirs.begin(), theirs.end()),
                o / t);
    return tfbench::smoke_end(0);
}
