// Past runs (data kind 9) against the size of the database.
//
//   past_runs_bench --replay N [--upto K] [--cache FOLDER] [--scratch FOLDER]
//
// registers the archives of the cached world of N seasons again, season by
// season, into a new database (the first K seasons only with --upto), as
// registration_bench --long does, and prints per season the past runs'
// records, runs, seconds and rates, the read calls of the registering
// thread (pages and the horse file's own reads), the pages SQLite read
// (counted by a VFS of the bench's own: cache misses, and the log pages a
// checkpoint copies when a file's commit starts one) and the thread's CPU
// time, per run. A second table gives the same per horse record (kind 0):
// records, inserted and replaced, seconds, reads, pages read, log frames
// written, pages checkpoints copied into the database, CPU time and the
// commits' share of it (from a file's last record on), and how many of the
// kind's files started a checkpoint; last, the log frames and checkpoint
// copies of the whole season (every kind's), in thousands of pages.
// That shows what the page cache holds for past runs as the database grows.
//
//   past_runs_bench [--seasons 1,10] [--passes N] [--cache FOLDER] [--scratch FOLDER]
//
// copies a finished world of each size and registers the horse file of its
// last weekend again, with a later make date in every pass so that every
// past run replaces its row: pass 1 with SQLite's page cache empty, later
// passes with the pages the first one read. Then the same statements run
// through the plain SQLite C API on a connection with the registering
// connection's settings, as the baseline of the same run, with SQLite's own
// count of cache misses.
//
// The worlds come from bench/world_cache.h; the default cache is the one the
// race-card and search benchmarks share, so a machine that has run those
// does not make and store a ten-season world (3.8 GB) twice. The copy, or the
// replay's new database, goes to a scratch folder beside the cache or in
// --scratch (/dev/shm spares the disk 3.3 GB), refused when that file system
// lacks the room, and removed afterwards.
//
//   past_runs_bench --smoke --world FOLDER
//
// one pass on a copy of a sample world: the horse file of its last weekend
// registered again, after which every past run it holds must carry the new
// make date (each replaced its row).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "lha/archive.h"
#include "odbc/odbc.h"
#include "tfworld/archives.h"
#include "smoke.h"
#include "win/path.h"
#include "world_cache.h"
#include "zq_layout.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
double cpu_seconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}


// The scratch folder in use, removed on failure as well.
fs::path g_scratch;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "past_runs_bench: %s\n", what.c_str());
    std::error_code ec;
    if (!g_scratch.empty()) fs::remove_all(g_scratch, ec);
    std::exit(1);
}

// A new scratch folder in `where`, refused unless `need` bytes and a
// gigabyte to spare are free there (a full disk stops everyone's builds).
fs::path make_scratch(const fs::path& where, const char* stem, std::uintmax_t need) {
    std::error_code ec;
    fs::space_info room = fs::space(where, ec);
    if (ec) fail("cannot see the free space of " + where.string() + ": " + ec.message());
    const std::uintmax_t spare = std::uintmax_t(1) << 30;
    if (room.available < need + spare)
        fail("not enough free space in " + where.string() + ": " + std::to_string(room.available >> 20) +
             " MiB free, " + std::to_string((need + spare) >> 20) + " MiB needed (see --scratch)");
    std::string name = (where / (std::string(stem) + ".XXXXXX")).string();
    if (!::mkdtemp(name.data())) fail("cannot make a scratch folder in " + where.string());
    g_scratch = name;
    return g_scratch;
}

void drop_scratch() {
    fs::remove_all(g_scratch);
    g_scratch.clear();
}

// Read calls and bytes of this thread so far (pages SQLite read from files;
// the unpacking thread's reads are its own).
struct Io {
    long long syscr = 0, read_bytes = 0;  // read calls; bytes from the disk itself
    static Io now() {
        Io io;
        std::ifstream f("/proc/thread-self/io");
        std::string key;
        long long v = 0;
        while (f >> key >> v) {
            if (key == "syscr:") io.syscr = v;
            else if (key == "read_bytes:") io.read_bytes = v;
        }
        return io;
    }
};

// Pages SQLite reads from the database and its log on this thread: every
// read of a page that is not in a connection's page cache. A VFS of the
// bench's own over the default one counts them; registered as the default
// after SQLite has started (the suite configures SQLite's memory first), so
// a connection opened after install_counting_vfs() is counted.
thread_local long long t_page_reads = 0;
// Pages written on this thread: log frames of commits and the pages their
// checkpoints copy into the database (frame headers are not pages).
thread_local long long t_page_writes = 0;
// Pages written into a database file itself: only checkpoints do that.
thread_local long long t_db_writes = 0;
sqlite3_vfs* g_real_vfs = nullptr;
sqlite3_vfs g_counting_vfs;

struct CountingFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool main_db;
};
sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<CountingFile*>(f)->real; }

int c_close(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
int c_read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    ++t_page_reads;
    return real_of(f)->pMethods->xRead(real_of(f), b, n, o);
}
int c_write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    if (n >= 512) ++t_page_writes;
    if (reinterpret_cast<CountingFile*>(f)->main_db) ++t_db_writes;
    return real_of(f)->pMethods->xWrite(real_of(f), b, n, o);
}
int c_truncate(sqlite3_file* f, sqlite3_int64 n) { return real_of(f)->pMethods->xTruncate(real_of(f), n); }
int c_sync(sqlite3_file* f, int flags) { return real_of(f)->pMethods->xSync(real_of(f), flags); }
int c_size(sqlite3_file* f, sqlite3_int64* n) { return real_of(f)->pMethods->xFileSize(real_of(f), n); }
int c_lock(sqlite3_file* f, int l) { return real_of(f)->pMethods->xLock(real_of(f), l); }
int c_unlock(sqlite3_file* f, int l) { return real_of(f)->pMethods->xUnlock(real_of(f), l); }
int c_reserved(sqlite3_file* f, int* r) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), r); }
int c_control(sqlite3_file* f, int op, void* a) { return real_of(f)->pMethods->xFileControl(real_of(f), op, a); }
int c_sector(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int c_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int c_shm_map(sqlite3_file* f, int i, int sz, int extend, void volatile** p) {
    return real_of(f)->pMethods->xShmMap(real_of(f), i, sz, extend, p);
}
int c_shm_lock(sqlite3_file* f, int o, int n, int flags) { return real_of(f)->pMethods->xShmLock(real_of(f), o, n, flags); }
void c_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int c_shm_unmap(sqlite3_file* f, int del) { return real_of(f)->pMethods->xShmUnmap(real_of(f), del); }
int c_fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real_of(f)->pMethods->xFetch(real_of(f), o, n, p); }
int c_unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return real_of(f)->pMethods->xUnfetch(real_of(f), o, p); }

const sqlite3_io_methods kCountingMethods = {
    3,       c_close,   c_read,      c_write,       c_truncate,  c_sync,   c_size,    c_lock,     c_unlock,
    c_reserved, c_control, c_sector, c_device, c_shm_map, c_shm_lock, c_shm_barrier, c_shm_unmap, c_fetch,
    c_unfetch};

int c_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
    auto* cf = reinterpret_cast<CountingFile*>(f);
    cf->real = reinterpret_cast<sqlite3_file*>(cf + 1);
    cf->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    int rc = g_real_vfs->xOpen(g_real_vfs, name, cf->real, flags, out);
    cf->base.pMethods = cf->real->pMethods ? &kCountingMethods : nullptr;
    return rc;
}

void install_counting_vfs() {
    if (g_real_vfs) return;
    g_real_vfs = sqlite3_vfs_find(nullptr);
    if (!g_real_vfs || g_real_vfs->iVersion < 1) fail("no default VFS");
    g_counting_vfs = *g_real_vfs;
    g_counting_vfs.pNext = nullptr;
    g_counting_vfs.zName = "past-runs-bench";
    g_counting_vfs.szOsFile = static_cast<int>(sizeof(CountingFile)) + g_real_vfs->szOsFile;
    g_counting_vfs.xOpen = c_open;
    if (sqlite3_vfs_register(&g_counting_vfs, 1) != SQLITE_OK) fail("cannot register the counting VFS");
}

struct Key {
    std::string racecd, umacd;
};

// The horse file of the last weekly archive (the last one with results 2).
std::string last_weekend_horses(const fs::path& world, const fs::path& work) {
    std::vector<fs::path> archives;
    for (const auto& e : fs::directory_iterator(world / "lzh"))
        if (e.path().extension() == ".lzh") archives.push_back(e.path());
    std::sort(archives.rbegin(), archives.rend());
    for (const fs::path& a : archives) {
        lha::Result listed = lha::list(win::from_fs_path(a), "zol_sei2.zq3");
        if (!listed || listed.members.empty()) continue;
        if (!lha::unpack(win::from_fs_path(a), win::from_fs_path(work), "zol_uma.zq3")) fail("cannot unpack " + a.string());
        std::ifstream f(work / "zol_uma.zq3", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::printf("  horse file of %s: %zu bytes\n", a.filename().c_str(), bytes.size());
        return bytes;
    }
    fail("no weekly archive in " + world.string());
}

// Each record's make date set to `date`; the keys of its past runs (built
// as the importer builds them: place, date, race).
std::vector<Key> restamp(std::string& file, int date) {
    const tfstore::RecordLayout* horse = tfstore::find_layout("horse");
    if (!horse || horse->blocks.size() != 1) fail("no horse record layout");
    const tfstore::Block& runs = horse->blocks[0];
    const size_t length = static_cast<size_t>(horse->length);  // CR LF included
    std::vector<Key> keys;
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%08d", date);
    for (size_t at = 0; at + length <= file.size(); at += length) {
        char* rec = file.data() + at;
        std::memcpy(rec + horse->mkdate_offset, stamp, 8);
        for (int n = 0; n < runs.count; ++n) {
            const char* run = rec + runs.offset + runs.stride * n;
            std::string racecd = std::string(run, 2) + std::string(run + 12, 8) + std::string(run + 10, 2);
            while (!racecd.empty() && racecd.back() == ' ') racecd.pop_back();
            if (!racecd.empty()) keys.push_back({racecd, std::string(rec, 7)});
        }
    }
    return keys;
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) fail("cannot write " + p.string());
}

struct Stored {
    std::vector<std::vector<std::string>> values;  // column texts, rows in key order
    std::vector<std::vector<bool>> nulls;
};

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) fail(std::string(sql) + ": " + (err ? err : "?"));
}

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        fail(sql + ": " + sqlite3_errmsg(db));
    return st;
}

// The registration's statements through the C API: the lookup, the update of
// every unindexed column and the conditional update of the four indexed ones,
// binding each row's stored values (read beforehand on another connection).
struct Plain {
    double seconds = 0;
    long long misses = 0, hits = 0, writes = 0;
};

std::vector<Plain> plain_run(const fs::path& db_path, const std::vector<Key>& keys, int passes) {
    static const char* kIndexed[] = {"NEGAHI", "SYUBOCD", "BKISYCD", "BKYUSCD"};
    std::vector<std::string> columns;
    Stored stored;
    {
        sqlite3* rd = nullptr;
        if (sqlite3_open_v2(db_path.c_str(), &rd, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) fail("cannot open copy");
        sqlite3_stmt* info = prepare(rd, "select name from pragma_table_info('ZQSEI2') order by cid");
        while (sqlite3_step(info) == SQLITE_ROW) columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 0)));
        sqlite3_finalize(info);
        sqlite3_stmt* row = prepare(rd, "select * from ZQSEI2 where RACECD=?1 AND UMACD=?2");
        for (const Key& k : keys) {
            sqlite3_bind_text(row, 1, k.racecd.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(row, 2, k.umacd.c_str(), -1, SQLITE_STATIC);
            std::vector<std::string> v(columns.size());
            std::vector<bool> n(columns.size(), true);
            if (sqlite3_step(row) == SQLITE_ROW)
                for (size_t c = 0; c < columns.size(); ++c)
                    if (sqlite3_column_type(row, static_cast<int>(c)) != SQLITE_NULL) {
                        v[c] = reinterpret_cast<const char*>(sqlite3_column_text(row, static_cast<int>(c)));
                        n[c] = false;
                    }
            sqlite3_reset(row);
            stored.values.push_back(std::move(v));
            stored.nulls.push_back(std::move(n));
        }
        sqlite3_finalize(row);
        sqlite3_close(rd);
    }
    auto indexed = [](const std::string& c) {
        for (const char* i : kIndexed)
            if (c == i) return true;
        return false;
    };
    std::string set;
    std::vector<size_t> set_cols;
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c] != "RACECD" && columns[c] != "UMACD" && !indexed(columns[c])) {
            set += (set.empty() ? "" : ",") + columns[c] + "=?";
            set_cols.push_back(c);
        }
    std::vector<size_t> idx_cols;
    for (const char* i : kIndexed)
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c] == i) idx_cols.push_back(c);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("cannot open copy");
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");
    exec(db, ("PRAGMA cache_size=-" + std::to_string(odbc::cache_kib)).c_str());
    exec(db, ("PRAGMA wal_autocheckpoint=" + std::to_string(odbc::wal_checkpoint_pages)).c_str());
    sqlite3_stmt* lookup = prepare(db, "select DATAFLG,MKDATE from ZQSEI2 where RACECD=?1 AND UMACD=?2");
    sqlite3_stmt* update = prepare(db, "update ZQSEI2 set " + set + " where RACECD=? AND UMACD=?");
    sqlite3_stmt* second = prepare(db,
                                   "update ZQSEI2 set NEGAHI=?1, SYUBOCD=?2, BKISYCD=?3, BKYUSCD=?4 where RACECD=?5 AND "
                                   "UMACD=?6 AND (NEGAHI IS NOT ?1 OR SYUBOCD IS NOT ?2 OR BKISYCD IS NOT ?3 OR "
                                   "BKYUSCD IS NOT ?4)");
    // The first pass finds SQLite's cache empty, the later ones the pages
    // the first read, as the registration's passes do.
    std::vector<Plain> out;
    for (int pass = 0; pass < passes; ++pass) {
        out.emplace_back();
        int cur = 0, hi = 0;
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &cur, &hi, 1);
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_HIT, &cur, &hi, 1);
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &cur, &hi, 1);
        auto start = Clock::now();
        exec(db, "BEGIN IMMEDIATE");
        for (size_t i = 0; i < keys.size(); ++i) {
            const Key& k = keys[i];
            auto bind = [&](sqlite3_stmt* st, int at, size_t c) {
                if (stored.nulls[i][c]) sqlite3_bind_null(st, at);
                else sqlite3_bind_text(st, at, stored.values[i][c].c_str(), -1, SQLITE_STATIC);
            };
            sqlite3_bind_text(lookup, 1, k.racecd.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(lookup, 2, k.umacd.c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(lookup) != SQLITE_ROW) fail("row missing: " + k.racecd + " " + k.umacd);
            sqlite3_reset(lookup);
            int at = 1;
            for (size_t c : set_cols) bind(update, at++, c);
            sqlite3_bind_text(update, at++, k.racecd.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(update, at, k.umacd.c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(update) != SQLITE_DONE) fail(std::string("update: ") + sqlite3_errmsg(db));
            sqlite3_reset(update);
            at = 1;
            for (size_t c : idx_cols) bind(second, at++, c);
            sqlite3_bind_text(second, 5, k.racecd.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(second, 6, k.umacd.c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(second) != SQLITE_DONE) fail(std::string("second update: ") + sqlite3_errmsg(db));
            sqlite3_reset(second);
        }
        exec(db, "COMMIT");
        out.back().seconds = seconds_since(start);
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &cur, &hi, 0);
        out.back().misses = cur;
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_HIT, &cur, &hi, 0);
        out.back().hits = cur;
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &cur, &hi, 0);
        out.back().writes = cur;
    }
    for (sqlite3_stmt* st : {lookup, update, second}) sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

struct Result {
    int seasons = 0;
    size_t runs = 0;
    std::vector<double> seconds;
    std::vector<double> reads_per_run, pages_per_run, cpu, disk_kib;
    std::vector<Plain> plain;
};

// Smoke mode: every key's row carries the make date.
void check_stamped(const fs::path& db_path, const std::vector<Key>& keys, int date) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = prepare(db, "select MKDATE from ZQSEI2 where RACECD=?1 AND UMACD=?2");
    int stamped = 0;
    for (const Key& k : keys) {
        sqlite3_bind_text(st, 1, k.racecd.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, k.umacd.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == date) ++stamped;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    tfbench::smoke_check(!keys.empty() && stamped == static_cast<int>(keys.size()),
                         "%d of the horse file's %zu past runs carry its make date %d", stamped, keys.size(), date);
}

Result measure(const fs::path& cache, int seasons, int passes, const fs::path& where) {
    Result r;
    r.seasons = seasons;
    const fs::path world = tfbench::smoke() ? tfbench::smoke_world() : tfbench::registered_world(cache, seasons);
    std::printf("%d season(s): %s\n", seasons, world.c_str());
    const fs::path scratch = make_scratch(where, "past-runs", fs::file_size(world / "dbf" / "zq3db.mdb"));
    fs::create_directories(scratch / "dbf");
    fs::create_directories(scratch / "work");
    const fs::path db = scratch / "dbf" / "zq3db.mdb";
    fs::copy_file(world / "dbf" / "zq3db.mdb", db);
    std::string horses = last_weekend_horses(world, scratch / "work");
    const fs::path file = scratch / "work" / "zol_uma.zq3";
    const std::string db_name = win::from_fs_path(db);

    // Opened twice: the first start sets SQLite up as the suite does, the
    // second connection reads through the counting VFS.
    if (ZQB_start(db_name.c_str()) != 1) fail("cannot open " + db.string());
    install_counting_vfs();
    ZQB_end();
    if (ZQB_start(db_name.c_str()) != 1) fail("cannot open " + db.string());
    // The horse master first, as a weekend's registration does.
    std::vector<Key> keys = restamp(horses, 20990101);
    write_file(file, horses);
    if (ZQB_register(0, win::from_fs_path(file).c_str(), nullptr, nullptr) != 0) fail("kind 0 failed");
    r.runs = keys.size();
    for (int pass = 0; pass < passes; ++pass) {
        restamp(horses, 20990102 + pass);
        write_file(file, horses);
        Io before = Io::now();
        long long pages0 = t_page_reads;
        double cpu0 = cpu_seconds();
        auto start = Clock::now();
        if (ZQB_register(9, win::from_fs_path(file).c_str(), nullptr, nullptr) != 0)
            fail("kind 9 failed: " + std::to_string(ZQB_GetLastError()));
        r.seconds.push_back(seconds_since(start));
        r.cpu.push_back(cpu_seconds() - cpu0);
        Io after = Io::now();
        r.disk_kib.push_back(double(after.read_bytes - before.read_bytes) / 1024.0);
        r.reads_per_run.push_back(double(after.syscr - before.syscr) / double(keys.size()));
        r.pages_per_run.push_back(double(t_page_reads - pages0) / double(keys.size()));
    }
    ZQB_end();
    if (tfbench::smoke()) check_stamped(db, keys, 20990102 + passes - 1);
    r.plain = plain_run(db, keys, passes);
    drop_scratch();
    return r;
}

// The replay's account of one kind: the registering thread's reads from the
// first record a file reports to the first report of the next file.
struct Replay {
    const char* prefix;  // the kind's progress texts begin with it
    bool in = false;
    long long records = 0, replaced = 0, inserted = 0, reads = 0, pages = 0, pages_at = 0, written = 0,
              written_at = 0, files = 0, checkpoints = 0, copied = 0, db_at = 0;
    double cpu = 0, cpu_at = 0;
    // With split: the CPU time after a file's last record (its commit and
    // any checkpoint that starts), read at every record.
    bool split = false;
    double after_last = 0, cpu_last = 0;
    Io at;

    Replay(const char* p, bool s) : prefix(p), split(s) {}
    void report(const char* text) {
        static const std::string kReplaced = "置換", kInserted = "追加";
        const size_t n = std::strlen(prefix);
        bool mine = std::strncmp(text, prefix, n) == 0;
        if (mine != in) {
            Io now = Io::now();
            double c = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
            if (mine) {
                at = now;
                cpu_at = c;
                pages_at = t_page_reads;
                written_at = t_page_writes;
                db_at = t_db_writes;
            } else {
                ++files;
                if (t_db_writes > db_at) ++checkpoints;
                copied += t_db_writes - db_at;
                written += t_page_writes - written_at;
                if (split) after_last += c - cpu_last;
                reads += now.syscr - at.syscr;
                cpu += c - cpu_at;
                pages += t_page_reads - pages_at;
            }
            in = mine;
        }
        if (mine) {
            if (split) cpu_last = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
            ++records;
            if (std::strncmp(text + n, kReplaced.c_str(), kReplaced.size()) == 0) ++replaced;
            else if (std::strncmp(text + n, kInserted.c_str(), kInserted.size()) == 0) ++inserted;
        }
    }
    void reset() { *this = Replay{prefix, split}; }
};
Replay g_replay{"過去5走情報処理..", false};  // past runs (kind 9): one report per run
Replay g_horses{"競走馬情報処理..", true};    // horse records (kind 0): one per record

int replay_progress(int, int, const char* text) {
    g_replay.report(text);
    g_horses.report(text);
    return 1;
}

void replay(const fs::path& cache, int seasons, int upto, const fs::path& where) {
    const fs::path world = tfbench::registered_world(cache, seasons);
    // The new database reaches the size of the world's.
    const fs::path scratch = make_scratch(where, "past-runs-replay", fs::file_size(world / "dbf" / "zq3db.mdb"));
    fs::create_directories(scratch / "dbf");
    // The archives season by season (their names begin with the date).
    std::vector<fs::path> archives;
    for (const auto& e : fs::directory_iterator(world / "lzh"))
        if (e.path().extension() == ".lzh") archives.push_back(e.path());
    std::sort(archives.begin(), archives.end());
    std::vector<std::vector<fs::path>> by_year;
    std::string year;
    for (const fs::path& a : archives) {
        std::string y = a.filename().string().substr(3, 4);
        if (y != year) by_year.emplace_back();
        year = y;
        by_year.back().push_back(a);
    }
    const std::string db = win::from_fs_path(scratch / "dbf" / "zq3db.mdb");
    if (ZQB_mk_newDB(db.c_str()) != 1) fail("cannot make " + db);
    install_counting_vfs();
    if (ZQB_start(db.c_str()) != 1) fail("cannot open " + db);
    std::string horses;  // the kind 0 table, printed after the past runs'
    std::printf("\n%8s %10s %10s %10s %10s %12s %12s %12s %12s %12s\n", "season", "records", "runs", "replaced",
                "seconds", "records/s", "runs/s", "reads/run", "pages/run", "cpu us/run");
    for (size_t y = 0; y < by_year.size() && int(y) < upto; ++y) {
        const fs::path dir = scratch / ("season-" + std::to_string(y + 1));
        fs::create_directories(dir);
        for (const fs::path& a : by_year[y]) fs::create_symlink(a, dir / a.filename());
        std::map<int, long long> records;
        std::map<int, double> secs;
        g_replay.reset();
        g_horses.reset();
        const long long written0 = t_page_writes, copied0 = t_db_writes;
        std::string err = tfworld::register_archives(dir, scratch / "work", replay_progress, &records, &secs);
        // The whole season's log frames and checkpoint copies, every kind's.
        const long long copied = t_db_writes - copied0, logged = t_page_writes - written0 - copied;
        if (!err.empty()) fail(err);
        fs::remove_all(dir);
        std::printf("%8zu %10lld %10lld %10lld %10.2f %12.0f %12.0f %12.2f %12.2f %12.2f\n", y + 1, records[9],
                    g_replay.records, g_replay.replaced, secs[9], double(records[9]) / secs[9],
                    double(g_replay.records) / secs[9], double(g_replay.reads) / double(g_replay.records),
                    double(g_replay.pages) / double(g_replay.records), 1e6 * g_replay.cpu / double(g_replay.records));
        std::fflush(stdout);
        const double n = double(std::max(1LL, g_horses.records));
        char line[320];
        std::snprintf(line, sizeof line,
                      "%8zu %10lld %10lld %10lld %10.2f %12.0f %12.2f %12.2f %12.2f %12.2f %12.2f %12.2f %6lld/%lld"
                      " %10lld %10lld\n",
                      y + 1, records[0], g_horses.inserted, g_horses.replaced, secs[0], double(records[0]) / secs[0],
                      double(g_horses.reads) / n, double(g_horses.pages) / n,
                      double(g_horses.written - g_horses.copied) / n, double(g_horses.copied) / n,
                      1e6 * g_horses.cpu / n, 1e6 * g_horses.after_last / n, g_horses.checkpoints, g_horses.files,
                      logged / 1000, copied / 1000);
        horses += line;
    }
    // Horse records (kind 0) of the same seasons, per record.
    std::printf("\n%8s %10s %10s %10s %10s %12s %12s %12s %12s %12s %12s %12s %10s %10s %10s\n%s", "season",
                "records", "inserted", "replaced", "seconds", "records/s", "reads/rec", "pages/rec", "log/rec",
                "copied/rec", "cpu us/rec", "commit us", "ckpt/files", "all log k", "all ckpt k", horses.c_str());
    ZQB_end();
    drop_scratch();
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    std::vector<int> seasons = {1, 10};
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    int passes = 2, replay_seasons = 0, upto = 1000;
    fs::path scratch;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seasons") == 0 && i + 1 < argc) {
            seasons.clear();
            for (const char* p = argv[++i]; *p;) {
                seasons.push_back(std::atoi(p));
                while (*p && *p != ',') ++p;
                if (*p) ++p;
            }
        } else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) {
            cache = argv[++i];
        } else if (std::strcmp(argv[i], "--replay") == 0 && i + 1 < argc) {
            replay_seasons = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--scratch") == 0 && i + 1 < argc) {
            scratch = argv[++i];
        } else if (std::strcmp(argv[i], "--upto") == 0 && i + 1 < argc) {
            upto = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--passes") == 0 && i + 1 < argc) {
            passes = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "usage: past_runs_bench [--seasons 1,10] [--passes N] [--cache FOLDER] [--scratch FOLDER]\n"
                         "       past_runs_bench --replay N [--upto K] [--cache FOLDER] [--scratch FOLDER]\n");
            return 2;
        }
    }
    if (tfbench::smoke()) {
        // One pass on the sample world, in the run's scratch folder.
        const Result r = measure(cache, 1, 1, tfbench::smoke_folder("scratch"));
        tfbench::smoke_check(r.seconds.size() == 1 && r.plain.size() == 1, "%zu passes registered, %zu plain",
                             r.seconds.size(), r.plain.size());
        return tfbench::smoke_passed();
    }
    const fs::path where = scratch.empty() ? cache : scratch;
    if (replay_seasons > 0) {
        replay(cache, replay_seasons, upto, where);
        return 0;
    }
    std::vector<Result> results;
    for (int s : seasons) results.push_back(measure(cache, s, passes, where));
    std::printf("\n%8s %8s %6s %12s %10s %10s %14s %14s %14s %14s %14s\n", "seasons", "runs", "pass", "runs/s", "cpu s",
                "disk KiB", "reads/run", "pages/run",
                "plain runs/s", "plain miss/run", "plain hit/run");
    for (const Result& r : results)
        for (size_t p = 0; p < r.seconds.size(); ++p) {
            double n = double(r.runs);
            std::printf("%8d %8zu %6zu %12.0f %10.3f %10.0f %14.2f %14.2f", r.seasons, r.runs, p + 1, n / r.seconds[p],
                        r.cpu[p], r.disk_kib[p], r.reads_per_run[p], r.pages_per_run[p]);
            const Plain& plain = r.plain[p];
            std::printf(" %14.0f %14.2f %14.2f", n / plain.seconds, double(plain.misses) / n, double(plain.hits) / n);
            std::printf("\n");
        }
    // Per pass: each world's time against the plain statements' in the same
    // run, and the larger world's time per past run against the smaller's.
    for (const Result& r : results)
        for (size_t p = 0; p < r.seconds.size(); ++p)
            std::printf("%d season(s), pass %zu: registration / plain %.2f\n", r.seasons, p + 1,
                        r.seconds[p] / r.plain[p].seconds);
    if (results.size() >= 2) {
        const Result &a = results.front(), &b = results.back();
        auto per_run = [](double seconds, size_t runs) { return seconds / double(runs); };
        for (size_t p = 0; p < a.seconds.size() && p < b.seconds.size(); ++p)
            std::printf("pass %zu: a past run at %d season(s) takes %.2f times its time at %d (plain %.2f; target <= 1.3)\n",
                        p + 1, b.seasons, per_run(b.seconds[p], b.runs) / per_run(a.seconds[p], a.runs), a.seasons,
                        per_run(b.plain[p].seconds, b.runs) / per_run(a.plain[p].seconds, a.runs));
    }
    return 0;
}
