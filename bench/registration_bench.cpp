// Registering a generated season (or, with --long, ten) from its archives
// into a new complete database, against the plain SQLite C API inserting the
// same rows into the same tables with the same indexes in the same run.
// Prints records per second per data kind and in total, the rows per second
// of both, the time of registering and of unpacking each against the plain
// inserts, the ratio of the whole, the ratio of the CPU times of registering
// and of the plain inserts, and the database size per season; in rounds
// (--rounds, three by default), each registration followed by its plain
// inserts, with the rounds' medians last. --smoke: one round on a weekend at
// one racecourse, the tables checked against the generator's manifest and
// the plain copy against the registration.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "odbc/odbc.h"
#include "schema.h"
#include "smoke.h"
#include "support.h"
#include "tfworld/archives.h"
#include "tfworld/world.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace {

using tfbench::Folder;

// CPU seconds of the calling thread. On a shared machine the wall-clock
// ratios swing with the load; the ratio of CPU times shows the work itself.
double thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Pages a connection wrote to its write-ahead log: each commit writes every
// page its transaction changed.
long long pages_written_by(sqlite3* db) {
    int now = 0, high = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &now, &high, 0);
    return now;
}

// Copies every row of every non-empty table of the registered database into
// a fresh file with the same tables and indexes through prepared inserts, one
// transaction per table. Rows are read in batches outside the clock (ten
// seasons of odds lists do not fit in memory at once); only the inserts are
// timed. Returns (rows, seconds); *cpu gets the CPU seconds of the timed part
// and *per_table the seconds of each table (*cpu_per_table its CPU seconds).
std::pair<long long, double> sqlite_baseline(const std::filesystem::path& from, const std::filesystem::path& to,
                                             double* cpu, std::map<std::string, double>* per_table,
                                             std::map<std::string, double>* cpu_per_table, long long* pages_written) {
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open(to.c_str(), &dst);
    sqlite3_exec(dst, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // The registering connection's settings (odbc::connection_string,
    // odbc::cache_kib, odbc::wal_checkpoint_pages), so both sides write alike.
    std::string pragmas = "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-" + std::to_string(odbc::cache_kib) +
                          "; PRAGMA wal_autocheckpoint=" + std::to_string(odbc::wal_checkpoint_pages);
    sqlite3_exec(dst, pragmas.c_str(), nullptr, nullptr, nullptr);
    std::vector<std::pair<std::string, std::string>> tables;
    std::multimap<std::string, std::string> indexes;  // table -> creation text
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(src, "select type, name, sql, tbl_name from sqlite_master where type in ('table','index') and sql is not null", -1,
                       &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto col = [&](int c) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))); };
        if (col(0) == "table") tables.push_back({col(1), col(2)});
        else indexes.insert({col(3), col(2)});
    }
    sqlite3_finalize(st);
    constexpr size_t kBatchBytes = 256u << 20;
    long long rows = 0;
    double seconds = 0;
    *cpu = 0;
    for (const auto& [name, sql] : tables) {
        double table_start = seconds, table_cpu = *cpu;
        // The same indexes as the registered database, made before the rows
        // go in, as registration finds them.
        sqlite3_exec(dst, sql.c_str(), nullptr, nullptr, nullptr);
        auto [first, last] = indexes.equal_range(name);
        for (auto i = first; i != last; ++i) sqlite3_exec(dst, i->second.c_str(), nullptr, nullptr, nullptr);
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(src, ("select * from \"" + name + "\"").c_str(), -1, &read, nullptr);
        int columns = sqlite3_column_count(read);
        std::string insert = "insert into \"" + name + "\" values (";
        for (int c = 0; c < columns; ++c) insert += c ? ",?" : "?";
        insert += ")";
        sqlite3_stmt* ins = nullptr;
        bool open = false, more = true;
        while (more) {
            std::vector<std::vector<std::pair<int, std::string>>> batch;  // (type, bytes)
            size_t bytes = 0;
            while (bytes < kBatchBytes && (more = sqlite3_step(read) == SQLITE_ROW)) {
                std::vector<std::pair<int, std::string>> row;
                for (int c = 0; c < columns; ++c) {
                    int type = sqlite3_column_type(read, c);
                    const void* b = sqlite3_column_blob(read, c);
                    row.push_back({type, std::string(static_cast<const char*>(b ? b : ""),
                                                     static_cast<size_t>(sqlite3_column_bytes(read, c)))});
                    bytes += row.back().second.size() + 16;
                }
                batch.push_back(std::move(row));
            }
            if (batch.empty()) break;
            auto start = std::chrono::steady_clock::now();
            double cpu_start = thread_cpu();
            if (!open) {
                sqlite3_exec(dst, "begin", nullptr, nullptr, nullptr);
                sqlite3_prepare_v2(dst, insert.c_str(), -1, &ins, nullptr);
                open = true;
            }
            for (const auto& row : batch) {
                for (int c = 0; c < columns; ++c) {
                    const auto& [type, value] = row[static_cast<size_t>(c)];
                    if (type == SQLITE_NULL) sqlite3_bind_null(ins, c + 1);
                    else if (type == SQLITE_INTEGER) sqlite3_bind_int64(ins, c + 1, std::stoll(value));
                    else sqlite3_bind_text(ins, c + 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
                }
                sqlite3_step(ins);
                sqlite3_reset(ins);
                ++rows;
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            *cpu += thread_cpu() - cpu_start;
        }
        sqlite3_finalize(read);
        if (open) {
            auto start = std::chrono::steady_clock::now();
            double cpu_start = thread_cpu();
            sqlite3_finalize(ins);
            sqlite3_exec(dst, "commit", nullptr, nullptr, nullptr);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            *cpu += thread_cpu() - cpu_start;
        }
        (*per_table)[name] = seconds - table_start;
        (*cpu_per_table)[name] = *cpu - table_cpu;
    }
    *pages_written = pages_written_by(dst);
    sqlite3_close(src);
    sqlite3_close(dst);
    return {rows, seconds};
}

// Rows the registration left in the database (the code rows of a new
// database subtracted).
long long rows_in(const std::filesystem::path& db) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "select name from sqlite_master where type='table'", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) names.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    long long n = 0;
    for (const std::string& t : names) {
        sqlite3_prepare_v2(h, ("select count(*) from \"" + t + "\"").c_str(), -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) n += sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return n;
}

const char* kind_name(int kind) {
    switch (kind) {
        case 0: return "horse";
        case 1: return "sire";
        case 2: return "jockey";
        case 3: return "stable";
        case 4: return "results 1";
        case 5: return "race card 1";
        case 6: return "pedigree";
        case 7: return "forecast odds";
        case 8: return "results 2";
        case 9: return "past runs";
        case 10: return "final odds";
        case 12: return "race card 2";
        case 13: return "comments";
        case 14: return "special 1";
        case 15: return "special 2";
        case 23: return "result remarks";
        case 24: return "forecast lists";
        case 25: return "final lists";
        case 26: return "trifecta lists";
        case 27: return "pedigree chart";
        case tfworld::kArchiveCommit: return "archive commits";
        default: return "other";
    }
}

// The tables each kind writes, so the plain inserts' seconds can stand beside
// the kind's. Kinds writing the same table share one line; the calendar rows
// (results 1 and race card 1) go with results 1.
struct KindTables {
    std::vector<int> kinds;
    std::vector<std::string> tables;
};

const std::vector<KindTables>& kind_tables() {
    static const std::vector<KindTables> t = {
        {{0}, {"ZQHORSE", "ZQHORSEFM", "ZQBANUSILIST", "ZQHMLIST", "ZQSEISANLIST"}},
        {{1}, {"ZQSIRE", "ZQSFLIST", "ZQSMLIST"}},
        {{2}, {"ZQJOCKEY"}},
        {{3}, {"ZQSTABLE"}},
        {{4}, {"ZQSEI1", "ZQSEI1KEIKA", "ZQSEI1GCODE", "ZQCALENDER", "ZQYEAR"}},
        {{5}, {"ZQDEN1", "ZQ3DEN1"}},
        {{6, 27}, {"ZQPED", "ZQPHORSE"}},
        {{7}, {"ZQYODDS"}},
        {{8, 9}, {"ZQSEI2"}},
        {{10}, {"ZQKODDS"}},
        {{12}, {"ZQDEN2", "ZQ3DEN2"}},
        {{13}, {"ZQKKCOM", "ZQJCOM", "ZQ3DANWA"}},
        {{14}, {"ZQTOK1"}},
        {{15}, {"ZQTOK2"}},
        {{23}, {"ZQ3SEI3"}},
        {{24}, {"ZQ3YODDS2"}},
        {{25}, {"ZQ3KODDS2"}},
        {{26}, {"ZQ3KODDS3"}},
    };
    return t;
}

// Registering seconds of each kind (or kinds sharing tables) beside the plain
// inserts' seconds of its tables, and their ratio, in wall-clock and in CPU
// time; the archives' commits, which the plain inserts' tables include in
// theirs, stand on a line of their own, and the tables no kind names (code
// tables, the download list) close the list.
void print_kind_ratios(const std::map<int, double>& seconds, const std::map<int, double>& cpu,
                       std::map<std::string, double> per_table, std::map<std::string, double> cpu_per_table) {
    std::printf("%-22s %10s %10s %7s %10s %10s %7s  %s\n", "kind(s)", "registering", "plain s", "ratio", "CPU s",
                "plain CPU", "ratio", "tables");
    auto at = [](const std::map<int, double>& m, int kind) {
        auto i = m.find(kind);
        return i == m.end() ? 0.0 : i->second;
    };
    for (const KindTables& k : kind_tables()) {
        double reg = 0, reg_cpu = 0, plain = 0, plain_cpu = 0;
        std::string kinds, tables;
        bool seen = false;
        for (int kind : k.kinds) {
            seen = seen || seconds.count(kind);
            reg += at(seconds, kind);
            reg_cpu += at(cpu, kind);
            kinds += (kinds.empty() ? "" : "+") + std::to_string(kind);
        }
        for (const std::string& t : k.tables) {
            auto i = per_table.find(t);
            if (i == per_table.end()) continue;
            plain += i->second;
            plain_cpu += cpu_per_table[t];
            tables += (tables.empty() ? "" : " ") + t;
            per_table.erase(i);
            cpu_per_table.erase(t);
        }
        if (!seen) continue;
        std::string label = kinds + " " + kind_name(k.kinds.front());
        std::printf("%-22s %10.2f %10.2f %7.2f %10.2f %10.2f %7.2f  %s\n", label.c_str(), reg, plain,
                    plain > 0 ? reg / plain : 0.0, reg_cpu, plain_cpu, plain_cpu > 0 ? reg_cpu / plain_cpu : 0.0,
                    tables.c_str());
    }
    if (seconds.count(tfworld::kArchiveCommit))
        std::printf("%-22s %10.2f %10s %7s %10.2f\n", kind_name(tfworld::kArchiveCommit),
                    at(seconds, tfworld::kArchiveCommit), "", "", at(cpu, tfworld::kArchiveCommit));
    double rest = 0, rest_cpu = 0;
    for (const auto& [table, t] : per_table) rest += t;
    for (const auto& [table, t] : cpu_per_table) rest_cpu += t;
    std::printf("%-22s %10s %10.2f %7s %10s %10.2f\n", "other tables", "", rest, "", "", rest_cpu);
}

// Rounds of registration and plain inserts, one after the other, on the
// same archives: the machine's speed drifts from minute to minute, and a
// ratio of two times taken apart drifts with it. Each round prints its
// figures; the last lines give every round's ratios and their medians.
int g_rounds = 3;

// The world's manifest: what the registered tables must hold (smoke mode).
const tfworld::Manifest* g_manifest = nullptr;

// Smoke mode: each table the manifest counts holds that many rows.
void check_tables(const std::filesystem::path& db) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    int tables = 0;
    for (const auto& [table, expected] : g_manifest->tables) {
        if (table.find(' ') != std::string::npos) continue;  // keyed counts, not tables
        sqlite3_stmt* st = nullptr;
        long long n = -1;
        if (sqlite3_prepare_v2(h, ("select count(*) from \"" + table + "\"").c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        tfbench::smoke_check(n == expected, "%s holds %lld rows, the manifest %lld", table.c_str(), n, expected);
        ++tables;
    }
    sqlite3_close(h);
    tfbench::smoke_check(tables >= 10, "the manifest counts only %d tables", tables);
}

// What one round measured.
struct Round {
    double whole = 0, registering = 0, cpu = 0;            // registration
    double plain = 0, plain_cpu = 0;                       // the plain inserts
    double ratio() const { return whole / plain; }
    double cpu_ratio() const { return cpu / plain_cpu; }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Registers the archives into a new database in dir and copies its rows
// into a plain one, printing what both took. false (with the error set on
// state) when the registration failed.
bool run_round(benchmark::State& state, const std::filesystem::path& dir, int seasons, size_t archives, int round,
               Round* out) {
    std::filesystem::path db = dir / ("zq3db-" + std::to_string(round) + ".mdb");
    std::string dbp = win::from_fs_path(db);
    if (ZQB_mk_newDB(dbp.c_str()) != 1 || ZQB_start(dbp.c_str()) != 1) {
        state.SkipWithError("cannot make the database");
        return false;
    }
    long long base_rows = rows_in(db);
    std::map<int, long long> records;
    std::map<int, double> seconds, kind_cpu;
    std::filesystem::remove_all(dir / "work");
    auto start = std::chrono::steady_clock::now();
    double cpu_start = thread_cpu();
    tfworld::UnpackTimes unpack;
    std::string err = tfworld::register_archives(dir / "lzh", dir / "work", nullptr, &records, &seconds, &unpack, true,
                                                 &kind_cpu);
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = thread_cpu() - cpu_start;  // registration's thread: unpacking runs on another
    const long long reg_pages = pages_written_by(zqb_sqlite_of(get_current_hdbc()));
    ZQB_end();
    if (!err.empty()) {
        state.SkipWithError(err.c_str());
        return false;
    }
    long long rows = rows_in(db) - base_rows;
    if (tfbench::smoke()) check_tables(db);
    double sql_cpu = 0;
    std::map<std::string, double> per_table, cpu_per_table;
    long long sql_pages = 0;
    const std::filesystem::path plain = dir / "plain.db";
    auto [sql_rows, sql_seconds] = sqlite_baseline(db, plain, &sql_cpu, &per_table, &cpu_per_table, &sql_pages);

    long long all = 0;
    std::printf("\n%d season(s): %zu archives, a transaction committed after %g s of archives; round %d of %d\n"
                "%-16s %10s %10s %10s %12s\n",
                seasons, archives, zqb_batch_seconds(), round, g_rounds, "kind", "records", "seconds", "CPU s",
                "records/s");
    for (const auto& [kind, n] : records) {
        all += n;
        std::printf("%2d %-13s %10lld %10.2f %10.2f %12.0f\n", kind, kind_name(kind), n, seconds[kind], kind_cpu[kind],
                    n / seconds[kind]);
    }
    if (seconds.count(tfworld::kArchiveCommit))
        std::printf("   %-13s %10s %10.2f %10.2f\n", kind_name(tfworld::kArchiveCommit), "",
                    seconds[tfworld::kArchiveCommit], kind_cpu[tfworld::kArchiveCommit]);
    // Rows are the same on both sides, so each ratio is one of times.
    double registering = 0;
    for (const auto& [kind, t] : seconds) registering += t;
    double reg_rate = rows / total, sql_rate = (sql_rows - base_rows) / sql_seconds;
    std::printf("total            %10lld %10.2f %12.0f records/s\n", all, total, all / total);
    std::printf("registration     %10lld rows   %12.0f rows/s (unpacking included)\n", rows, reg_rate);
    std::printf("plain SQLite     %10lld rows   %12.0f rows/s (same rows and indexes, C API, one transaction per table)\n",
                sql_rows - base_rows, sql_rate);
    std::printf("registering      %10.2f s  ratio %.2f to the plain inserts\n", registering, registering / sql_seconds);
    std::printf("unpacking        %10.2f s  ratio %.2f (on its own thread; registration waited %.2f s of it)\n",
                unpack.unpacking, unpack.unpacking / sql_seconds, unpack.waited);
    std::printf("ratio            %.2f: the whole registration (unpacking included) to the plain inserts\n",
                total / sql_seconds);
    std::printf("CPU time         %.2f s registering, %.2f s plain inserts: ratio %.2f (the load does not enter)\n", cpu,
                sql_cpu, cpu / sql_cpu);
    std::printf("log pages        %lld written by registration, %lld by the plain inserts\n", reg_pages, sql_pages);
    std::printf("database size    %.1f MB per season\n",
                static_cast<double>(std::filesystem::file_size(db)) / seasons / (1024.0 * 1024.0));
    print_kind_ratios(seconds, kind_cpu, per_table, cpu_per_table);
    if (tfbench::smoke()) {
        tfbench::smoke_check(rows > 0 && sql_rows - base_rows == rows, "registration left %lld rows, the plain "
                             "inserts copied %lld", rows, sql_rows - base_rows);
        tfbench::smoke_check(!records.empty() && all > 0, "no records were handed over");
    }
    // The next round starts from the same free space.
    std::filesystem::remove(db);
    std::filesystem::remove(plain);
    for (const char* side : {"-wal", "-shm"}) {
        std::filesystem::remove(db.string() + side);
        std::filesystem::remove(plain.string() + side);
    }
    *out = {total, registering, cpu, sql_seconds, sql_cpu};
    return true;
}

void BM_Registration(benchmark::State& state) {
    int seasons = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Folder dir;
        tfworld::Options o;
        o.seasons = seasons;
        if (tfbench::smoke()) o.weekends = 1, o.places = 1;
        tfworld::Manifest m = tfworld::write_archives(tfworld::generate(o), dir.path / "lzh");
        g_manifest = &m;
        std::vector<Round> rounds;
        for (int r = 1; r <= g_rounds; ++r) {
            Round one;
            if (!run_round(state, dir.path, seasons, m.archives.size(), r, &one)) return;
            rounds.push_back(one);
        }
        std::vector<double> whole, ratio, cpu_ratio;
        std::printf("\n%d season(s), %d round(s), each registration followed by its plain inserts:\n", seasons,
                    g_rounds);
        for (size_t r = 0; r < rounds.size(); ++r) {
            const Round& x = rounds[r];
            std::printf("round %zu          %6.2f s whole, %6.2f s plain: ratio %.2f; CPU %.2f s and %.2f s: ratio %.2f\n",
                        r + 1, x.whole, x.plain, x.ratio(), x.cpu, x.plain_cpu, x.cpu_ratio());
            whole.push_back(x.whole);
            ratio.push_back(x.ratio());
            cpu_ratio.push_back(x.cpu_ratio());
        }
        std::printf("median           %6.2f s whole: ratio %.2f, CPU ratio %.2f\n", median(whole), median(ratio),
                    median(cpu_ratio));
        state.SetIterationTime(median(whole));
        state.counters["ratio"] = median(ratio);
        state.counters["cpu_ratio"] = median(cpu_ratio);
        state.counters["seconds"] = median(whole);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --long adds the ten-season run; --batch-seconds S sets how long the
    // archives' shared transaction runs before it commits; --rounds N (3)
    // how many times each registers and is inserted plainly.
    tfbench::take_smoke(argc, argv);
    if (tfbench::smoke()) g_rounds = 1;
    bool longer = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--long") == 0) longer = true;
        else if (std::strcmp(argv[i], "--batch-seconds") == 0 && i + 1 < argc)
            zqb_set_batch_seconds(std::strtod(argv[++i], nullptr));
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            g_rounds = std::max(1, std::atoi(argv[++i]));
        else args.push_back(argv[i]);
    }
    auto* b = benchmark::RegisterBenchmark("Registration/seasons", BM_Registration)->Arg(1);
    if (longer) b->Arg(10);
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    // A round that fails stops its benchmark with an error.
    class Reporter : public benchmark::ConsoleReporter {
    public:
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& r : runs) errors += r.error_occurred;
            ConsoleReporter::ReportRuns(runs);
        }
        int errors = 0;
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return tfbench::smoke_end(reporter.errors ? 1 : 0);
}
