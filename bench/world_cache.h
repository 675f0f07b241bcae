#pragma once
// A registered sample world of some seasons (or any folder a benchmark
// fills, `cached_folder`), made once and kept in a cache folder, so a
// benchmark's second run starts at once.
//
// Several benchmarks may ask for the same world at the same moment: the
// maker holds a lock file of the cache (flock, released by the kernel when a
// maker dies), builds in a temporary folder beside the target and renames it
// into place only when whole, so a reader never sees half a world and the
// second caller waits and then reuses the first one's.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "schema.h"
#include "tfworld/archives.h"
#include "tfworld/world.h"
#include "win/path.h"
#include "zq_odbc.h"

namespace tfbench {

namespace world_cache_detail {

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "world cache: %s\n", what.c_str());
    std::exit(1);
}

// Holds the cache's lock file for one name while it lives.
class Lock {
public:
    explicit Lock(const std::filesystem::path& file) {
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) fail("cannot open " + file.string() + ": " + std::strerror(errno));
        while (::flock(fd_, LOCK_EX) != 0)
            if (errno != EINTR) fail("cannot lock " + file.string() + ": " + std::strerror(errno));
    }
    ~Lock() { ::close(fd_); }  // closing releases the lock
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    int fd_ = -1;
};

// Makes the world of `seasons` in the empty folder `dir`.
inline void make_world(const std::filesystem::path& dir, int seasons) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "dbf");
    fs::create_directories(dir / "data");
    tfworld::Options o;
    o.seasons = seasons;
    tfworld::write_archives(tfworld::generate(o), dir / "lzh");
    std::string path = win::from_fs_path(dir / "dbf" / "zq3db.mdb");
    if (ZQB_mk_newDB(path.c_str()) != 1 || ZQB_start(path.c_str()) != 1) fail("cannot make " + path);
    std::string err = tfworld::register_archives(dir / "lzh", dir / "work");
    ZQB_end();
    if (!err.empty()) fail("registration failed: " + err);
    fs::remove_all(dir / "work");
}

}  // namespace world_cache_detail

// <cache>/<name>, filled by make(folder) in an empty folder when missing.
template <class Make>
inline std::filesystem::path cached_folder(const std::filesystem::path& cache, const std::string& name, Make&& make) {
    namespace fs = std::filesystem;
    using namespace world_cache_detail;
    const fs::path dir = cache / name;
    if (fs::exists(dir / "done")) return dir;
    std::error_code ec;
    fs::create_directories(cache, ec);
    if (ec) fail("cannot make " + cache.string() + ": " + ec.message());
    Lock lock(cache / (name + ".lock"));
    if (fs::exists(dir / "done")) return dir;  // made while this one waited

    // Only the lock holder builds, so what is left of other attempts (a
    // maker that died, or a world without its mark) can go.
    for (const fs::directory_entry& e : fs::directory_iterator(cache))
        if (e.path().filename().string().rfind(name + ".tmp.", 0) == 0) fs::remove_all(e.path());
    fs::remove_all(dir);

    std::string pattern = (cache / (name + ".tmp.XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) fail("cannot make a folder in " + cache.string() + ": " + std::strerror(errno));
    const fs::path tmp = pattern;
    fs::permissions(tmp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    std::printf("making %s ...\n", dir.c_str());
    std::fflush(stdout);
    make(tmp);
    std::FILE* f = std::fopen((tmp / "done").c_str(), "w");
    if (!f || std::fclose(f) != 0) fail("cannot write " + (tmp / "done").string());
    fs::rename(tmp, dir, ec);
    if (ec) fail("cannot move " + tmp.string() + " to " + dir.string() + ": " + ec.message());
    return dir;
}

// <cache>/seasons-<n> holding dbf/zq3db.mdb and data/; made when missing.
inline std::filesystem::path registered_world(const std::filesystem::path& cache, int seasons) {
    return cached_folder(cache, "seasons-" + std::to_string(seasons),
                         [&](const std::filesystem::path& dir) { world_cache_detail::make_world(dir, seasons); });
}

}  // namespace tfbench
