#pragma once
// The world written as the data service's archives: a masters archive at the
// start of each season and one archive per race weekend, each holding the
// record files of the member table, plus a manifest of what was written and
// of what a database registered from the archives must hold.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tfworld/world.h"

namespace tfworld {

struct MemberStat {
    std::string name;  // zol_uma.zq3 ...
    int records = 0;
    std::uint64_t fnv = 0;  // FNV-1a 64 of the file's bytes
};

struct ArchiveStat {
    std::string file;  // zq_20080105.lzh
    std::vector<MemberStat> members;
    std::uint64_t fnv = 0;
};

struct Manifest {
    Options options;
    std::vector<ArchiveStat> archives;
    std::map<std::string, long long> records;  // per member name, all archives
    std::map<std::string, long long> tables;   // expected rows per table (and a few keyed counts)
    std::map<std::string, long long> payouts;  // entries per payout column group ("THAI", ...)
    std::map<std::string, long long> payout_yen;
    std::map<std::string, std::string> graded;  // race name -> grade code
    long long graded_races = 0;
    int min_year = 0, max_year = 0;
    std::vector<std::string> left_out;  // member names not written, with the reason
    std::uint64_t fnv = 0;  // over every archive

    std::string text() const;  // the manifest file's contents (UTF-8)
};

// Writes the archives into folder (created when missing) and returns the
// manifest; manifest.txt is written beside them.
Manifest write_archives(const World& world, const std::filesystem::path& folder);

// One row of the download program's member table: a member's name, its
// order, and the data kinds it is registered as, in turn.
struct MemberKind {
    const char* name;
    int order;
    std::vector<int> kinds;
};
const std::vector<MemberKind>& member_table();

// Registration as the download program does it: each archive (sorted by
// name) unpacked into a fresh folder under work, its members registered in
// the order of the member table through ZQB_register on the current
// connection. Archives share one transaction (ZQB_BeginBatch, a savepoint
// per file) until it is due (ZQB_BatchDue, tfstore's one rule: it has run
// zqb_batch_seconds()), after the last archive and at
// the first failure. Returns an empty text, or what failed; the archives
// before a failure, and the files of the failed archive before the failed
// file, stay registered. Per kind, counts the records handed
// over (records[kind]) and the seconds spent registering (seconds[kind],
// and the registering thread's CPU seconds in cpu[kind]); each archive's
// commit counts under kArchiveCommit. With overlap, the next archive
// unpacks on another thread (lha::UnpackAhead) while one registers; the
// order of registration is the same either way.
struct UnpackTimes {
    double unpacking = 0;  // listing and unpacking, all archives
    double waited = 0;     // of it, what registration waited for
};
using RegisterProgress = int (*)(int position, int total, const char* text);
inline constexpr int kArchiveCommit = -1;
// What register_archives runs after each file it registered (data kind,
// CP932 path), inside the archive's batch: the download program's
// prediction feeders, for the benchmark that holds the two roads against
// each other. Below 0 fails the file's archive as a failed registration
// does. None by default.
using AfterFile = int (*)(int kind, const char* path);
void set_after_file(AfterFile hook);
std::string register_archives(const std::filesystem::path& archives, const std::filesystem::path& work,
                              RegisterProgress progress = nullptr,
                              std::map<int, long long>* records = nullptr,
                              std::map<int, double>* seconds = nullptr, UnpackTimes* times = nullptr,
                              bool overlap = true, std::map<int, double>* cpu = nullptr);
// CPU seconds of the calling thread.
double thread_cpu_seconds();

std::uint64_t fnv1a(const std::string& bytes, std::uint64_t h = 0xcbf29ce484222325ull);

// The code files the suite ships (data kinds 16 to 22, tfstore's
// shipped_code_file), whose codes the world's records use: file name, kind,
// table and the lines, code and CP932 text, read from the program folder.
// Every new database takes its seven code tables from these files. Throws
// when one cannot be read.
struct CodeRow {
    std::string code, text;
};
struct CodeFile {
    const char* file;
    int kind;
    const char* table;
    std::vector<CodeRow> rows;
};
const std::vector<CodeFile>& code_files();

// The tables the query library derives from the registered results and
// keeps, written from the world into the current connection's database:
// the base times of every meeting (ZQBASETIME1 and 2, by the library's own
// select), the daily course corrections (ZQCVTIME) and the speed index of
// every run (ZQNEWINDEX), of the races before the date `before` (yyyymmdd;
// the races after it wait unregistered). An empty text, or what failed.
std::string write_derived_tables(const World& world, int before = 99999999);
// The daily course correction of a racecourse and surface on a date and the
// speed index of a run with it, as the query library computes them.
int daily_correction(const World& world, int date, int place, char surface);
int speed_index(const World& world, const Runner& ru, int correction);

}  // namespace tfworld
