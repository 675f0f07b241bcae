// The result totals (KResultTotal::exec of every category) over a year's runs
// at the busiest racecourse of a ten-season world, against a tight loop that
// tallies the same runs into the same rows in the same run. The runs are
// gathered once before the clock starts; the gathering itself is timed
// beside one plain SQLite select of the same runner rows:
//
//   result_total_bench [--seasons N] [--rounds N] [--cache FOLDER]
//
// Prints the times per pass, the ratio (totals / loop; the target is 2 at
// most) and a check value each side computes from its rows. --smoke --world
// FOLDER: one pass on a copy of a sample world; the runs gathered must be the
// rows SQLite selects and both sides' check values must agree.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tfcore/KResultTotal.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "smoke.h"
#include "win/path.h"
#include "world_cache.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// The racecourse and year (the race code's first six characters) with the
// most runners.
std::string busiest(sqlite3* db) {
    // Ties on the count go to the smallest prefix, so the same world gives the same choice on each
    // run.
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select substr(RACECD,1,6) from ZQSEI2 group by 1 order by count(*) desc, 1 limit 1", -1,
                       &st, nullptr);
    std::string prefix;
    if (sqlite3_step(st) == SQLITE_ROW) prefix = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return prefix;
}

// Packs the codes end to end, 12 bytes each with no separator, which is why main gets the number
// of races by dividing the length by 12: three races make 36 bytes. Each stored code must hold at
// least 12 characters.
std::string race_codes(sqlite3* db, const std::string& prefix) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select RACECD from ZQSEI1 where RACECD like ?1 || '%' order by RACECD", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
    std::string codes;
    while (sqlite3_step(st) == SQLITE_ROW) codes.append(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), 12);
    sqlite3_finalize(st);
    return codes;
}

// The same runner rows by one plain select, every column read.
long long sqlite_runners(sqlite3* db, const std::string& prefix, long long& bytes) {
    sqlite3_stmt* st = nullptr;
    // The inner select picks races from ZQSEI1 by the same prefix as race_codes, so a runner whose
    // race has no ZQSEI1 row is left out and the count can be compared with the runs gathered.
    sqlite3_prepare_v2(db,
                       "select * from ZQSEI2 where RACECD in (select RACECD from ZQSEI1 where RACECD like ?1 || '%') "
                       "order by RACECD, UMABAN",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
    long long rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
            // The text is asked for before its length, because sqlite3_column_bytes then gives the
            // size of that text form, numbers included.
            sqlite3_column_text(st, c);
            bytes += sqlite3_column_bytes(st, c);
        }
    }
    sqlite3_finalize(st);
    return rows;
}

// A check value from a category's rows: the counts weighted by row position,
// so a count in the wrong row or the rows in another order shows.
long long row_check(long long acc, int at, int first, int second, int third, int other) {
    // Positions start from 1 so that row 0 counts too. Counts 2, 1, 0, 4 in row 0 add 2 + 3 + 0 +
    // 44 = 49; the same counts in row 1 add 98.
    return acc + static_cast<long long>(at + 1) * (first + 3LL * second + 7LL * third + 11LL * other);
}

// Starts from the number of rows, so that a surplus row of zeros still changes the value.
// Plain::run starts its own value the same way, and the two must stay in step.
long long object_check(KResultTotal& t) {
    long long c = t.getresultcount();
    for (int i = 0; i < t.getresultcount(); ++i) {
        const KResultTotalRec* r = t.getresult(i);
        c = row_check(c, i, r->first, r->second, r->third, r->other);
    }
    return c;
}

struct Row {
    std::string label, code;
    // Counts of first, second, third and all other finishes, indexed by column().
    int n[4] = {};
    int total = 0, rates[5] = {};
};

// The baseline: each run's row found with the least work (a number for a key,
// a hash from it to the row, the label made once per row), counted, rated and
// sorted as the totals do.
struct Plain {
    // Holds the rows of the last category run; each run clears them but the vector keeps its
    // storage.
    std::vector<Row> rows;
    // Key to position in rows in order of first appearance. The positions hold only until run
    // sorts the rows, and the map is cleared before it is next filled.
    std::unordered_map<std::uint64_t, int> index;
    // Grows over every call of run and is never reset, to match the sum main keeps for the totals.
    long long check = 0;

    static const char* surface_word(int s) {
        static const char* const w[] = {"芝", "ダ", "障"};
        return w[s <= 2 ? s : 0];
    }
    // Reads the first two digits: "05" gives 5, and anything outside 0 to 9, such as "23", gives
    // 10, the shared row for other places.
    static int place_of(const KResultTotalRaceHorse& r) {
        int p = (r.racecode[0] - '0') * 10 + (r.racecode[1] - '0');
        return p >= 0 && p <= 9 ? p : 10;
    }
    // The code goes in after the first byte, which on a little-endian machine keeps its 1, so even
    // a code of zero bytes differs from the empty key. Only seven bytes remain, so n must not
    // exceed 7.
    static std::uint64_t code_key(const char* code, int n) {
        std::uint64_t k = 1;  // the empty key is 0
        std::memcpy(reinterpret_cast<char*>(&k) + 1, code, static_cast<size_t>(n));
        return k;
    }
    static int column(const KResultTotalRaceHorse& r) { return r.chakujun >= 1 && r.chakujun <= 3 ? r.chakujun - 1 : 3; }

    // Gives the row index for a run, or -1 to leave it out. Some cases can give an index past the
    // end, which run drops by its own bounds test, so the ranges here must agree with fixed_rows.
    int fixed_row(int kind, const KResultTotalRaceHorse& r) {
        switch (kind) {
        case 0: return r.ninki >= 1 && r.ninki <= 18 ? r.ninki - 1 : -1;
        case 1: {
            static const int upper[] = {15, 20, 30, 40, 50, 70, 100, 150, 200, 300, 500, 1000};
            // Finds the first limit greater than the odds value, so a limit belongs to the row
            // above it: 14 gives row 0, 15 gives row 1, and 1000 or more gives row 12, the last of
            // 13.
            return static_cast<int>(std::upper_bound(upper, upper + 12, r.odds) - upper);
        }
        case 2: return r.kyaku - 1;
        // Zero goes to the extra last row, 8, instead of being dropped; the next case does the
        // same with row 18.
        case 3: return r.wakuban == 0 ? 8 : r.wakuban - 1;
        case 4: return r.umaban == 0 ? 18 : r.umaban - 1;
        case 5: {
            // Two rows for each age, the second for sex 1: age 3 gives 0 or 1, age 4 gives 2 or 3,
            // and 8 and over share 10 and 11. Age 2 gives -2 and is left out; the test comes
            // before sex is added, or -1 + 1 style sums could land in a real row.
            int i = std::min(2 * r.age - 6, 10);
            return i < 0 ? -1 : i + (r.sex == 1);
        }
        case 6: return (r.racecode[6] - '0') * 10 + (r.racecode[7] - '0') - 1;
        // Three rows to a place: place 4 with surface 1 is row 13, and the other places take 30 to
        // 32.
        case 7: return place_of(r) * 3 + r.surface;
        case 8: return r.raceclass == 255 ? -1 : r.raceclass;
        case 10: return r.pace;
        // Four rows to a surface: going 2 on surface 1 is row 6. A going of 255 is left out.
        case 11: return r.going == 255 ? -1 : r.going + 4 * r.surface;
        // Steps of ten between two open ends: 399 gives row 0, 400 row 1, 599 row 20, and 600 or
        // more row 21.
        case 12: return r.bataiju < 400 ? 0 : r.bataiju < 600 ? r.bataiju / 10 - 39 : 21;
        case 13: {
            static const int lower[] = {20, 15, 10, 4, -3, -9, -14, -19};
            // Tested first, since 999 would otherwise pass the first limit and count in row 0.
            if (r.zougen == 999) return 9;
            int i = 0;
            while (i < 8 && r.zougen < lower[i]) ++i;
            return i;
        }
        // Steps of ten from 480: 545 gives 54 - 48 = 6, and 600 or more stays in row 12.
        case 14: return r.kinryo < 480 ? -1 : std::min(r.kinryo / 10 - 48, 12);
        default: return -1;
        }
    }
    // The row count of each fixed kind, indexed by kind. Kind 9 has no rows, and the table in run
    // does not use it.
    static int fixed_rows(int kind) {
        static const int n[] = {18, 13, 4, 9, 19, 12, 12, 33, 9, 0, 3, 12, 22, 10, 13};
        return n[kind];
    }

    // Key and, for a new row, label and code of a keyed category.
    static std::uint64_t key_of(int kind, const KResultTotalRaceHorse& r) {
        // A key of 0 pools all runs without a usable code in one row. A sire needs a name as well
        // as a code to get a row of its own.
        switch (kind) {
        case 0: return code_key(r.horsecode, 7);
        case 1: return r.sirecode[0] && r.sirecode[0] != ' ' && r.sirecode[1] && !r.sirename.empty() ? code_key(r.sirecode, 7) : 0;
        case 2: return r.bmsirecode[0] && r.bmsirecode[0] != ' ' ? code_key(r.bmsirecode, 7) : 0;
        case 3: return r.jockeycode[0] && r.jockeycode[0] != ' ' && r.jockeycode[1] ? code_key(r.jockeycode, 5) : 0;
        case 4: return r.stablecode[0] && r.stablecode[0] != ' ' && r.stablecode[1] ? code_key(r.stablecode, 5) : 0;
        // Adding 1 keeps the key off 0, and the remainder keeps the distance within four digits so
        // it cannot spill into the surface: surface 1 over 1800 gives 11801.
        case 5: return 1 + std::uint64_t(r.surface) * 10000 + r.distance % 10000;
        default:
            // The same packing with the place in front and utisoto in the lowest eight bits.
            // Multiplying the place by 4 leaves room for surfaces 0 to 3.
            return 1 + ((std::uint64_t(place_of(r)) * 4 + r.surface) * 10000 + r.distance % 10000) * 256 +
                   static_cast<unsigned char>(r.utisoto);
        }
    }
    // Called once for each new row, with the first run that has its key, so later runs with
    // another spelling of the name don't change the label. Rows with key 0 keep an empty code.
    static void name_row(int kind, const KResultTotalRaceHorse& r, std::uint64_t key, Row& row) {
        static const char* const places[] = {"京都", "阪神", "中京", "小倉", "東京",
                                             "中山", "福島", "新潟", "札幌", "函館"};
        char buf[16];
        switch (kind) {
        case 0: row.label = r.name; break;
        case 1:
            row.label = key ? r.sirename : r.sirename.empty() ? "不明" : r.sirename;
            if (key) row.code.assign(r.sirecode, 7);
            break;
        case 2:
            row.label = key ? r.bmsirename : "不明";
            if (key) row.code.assign(r.bmsirecode, 7);
            break;
        case 3:
        case 4: {
            const std::string& name = kind == 3 ? r.jockeyname : r.stablename;
            // A missing code and a code with a missing name get different labels, and only the
            // stable's label has its place put in front.
            row.label = !key ? "不明" : name.empty() ? "不明？" : kind == 3 ? name : r.stableplace + name;
            if (key) row.code.assign(kind == 3 ? r.jockeycode : r.stablecode, 5);
            break;
        }
        case 5:
            std::snprintf(buf, sizeof buf, "%04d", r.distance % 10000);
            row.label = std::string(surface_word(r.surface)) + buf + "m";
            row.code = std::to_string(std::min<int>(r.surface, 2)) + buf;
            break;
        default: {
            int p = place_of(r);
            std::snprintf(buf, sizeof buf, "%04d", r.distance % 10000);
            row.label = std::string(p < 10 ? places[p] : "その他") + surface_word(r.surface) + buf + "m" +
                        KUtil::getuchi(static_cast<unsigned char>(r.utisoto));
            // Copied out because buf is used again for the place number on the next line.
            std::string distance = buf;
            std::snprintf(buf, sizeof buf, "%02d", p);
            // Place 10 is written as 99. Place 4, surface 0, distance 1600 and utisoto 0 make
            // "04016000".
            row.code = (p < 10 ? std::string(buf) : std::string("99")) + std::to_string(std::min<int>(r.surface, 2)) +
                       distance + std::to_string(static_cast<unsigned char>(r.utisoto));
            break;
        }
        }
        if (kind == 0) row.code.assign(r.horsecode, 7);
    }

    void rate() {
        for (Row& r : rows) {
            r.total = r.n[0] + r.n[1] + r.n[2] + r.n[3];
            // Fixed rows may have no runs; they keep their zero rates and the division by zero is
            // avoided.
            if (r.total == 0) continue;
            // Tenths of a percent, rounded in whole numbers: 2 of 3 gives 6666, then 6671 / 10 =
            // 667. The first three rates are cumulative, the last two are for second and third
            // place alone.
            auto rate = [&](int n) { return (n * 10000 / r.total + 5) / 10; };
            r.rates[0] = rate(r.n[0]);
            r.rates[1] = rate(r.n[0] + r.n[1]);
            r.rates[2] = rate(r.n[0] + r.n[1] + r.n[2]);
            r.rates[3] = rate(r.n[1]);
            r.rates[4] = rate(r.n[2]);
        }
    }

    void run(int category, const std::vector<KResultTotalRaceHorse>& runs) {
        // Indexed by the category number that exec takes, so the order matters. The keyed and
        // fixed kinds are numbered separately: keyed 0 goes to key_of, fixed 0 to fixed_row.
        static const struct {
            bool keyed;
            int kind;
        } cats[KResultTotal::categories] = {{true, 0},   {true, 1},   {true, 2},   {true, 3},   {true, 4},
                                            {false, 0},  {false, 1},  {false, 2},  {false, 3},  {false, 4},
                                            {false, 5},  {false, 6},  {false, 7},  {true, 5},   {true, 6},
                                            {false, 8},  {false, 10}, {false, 11}, {false, 12}, {false, 13},
                                            {false, 14}};
        const int kind = cats[category].kind;
        rows.clear();
        if (cats[category].keyed) {
            index.clear();
            for (const KResultTotalRaceHorse& r : runs) {
                // The fixed branch below leaves out the same runs; a change to one must be made in
                // both.
                if (r.filtered || r.ijou == 34 || r.ijou == 35) continue;
                std::uint64_t key = key_of(kind, r);
                // The size is taken before the row is appended, so it is the position the new row
                // will get. For a known key nothing is inserted and the stored position is used.
                auto [at, fresh] = index.try_emplace(key, static_cast<int>(rows.size()));
                if (fresh) {
                    rows.emplace_back();
                    name_row(kind, r, key, rows.back());
                }
                ++rows[static_cast<size_t>(at->second)].n[column(r)];
            }
            // Most firsts first, then seconds, thirds and others, with the label last. Rows with
            // equal counts add the same to the check value in either order.
            std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                for (int c = 0; c < 4; ++c)
                    if (a.n[c] != b.n[c]) return a.n[c] > b.n[c];
                return a.label < b.label;
            });
        } else {
            // The rows were cleared above, so resizing makes them all anew with zero counts. Rows
            // that no run reaches stay in the result and in the check value.
            rows.resize(static_cast<size_t>(fixed_rows(kind)));
            for (size_t i = 0; i < rows.size(); ++i) {
                char code[8];
                std::snprintf(code, sizeof code, "%03d", static_cast<int>(i));
                rows[i].code = code;
            }
            const int n = static_cast<int>(rows.size());
            for (const KResultTotalRaceHorse& r : runs) {
                if (r.filtered || r.ijou == 34 || r.ijou == 35) continue;
                int i = fixed_row(kind, r);
                if (i >= 0 && i < n) ++rows[static_cast<size_t>(i)].n[column(r)];
            }
        }
        rate();
        long long c = static_cast<long long>(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            c = row_check(c, static_cast<int>(i), rows[i].n[0], rows[i].n[1], rows[i].n[2], rows[i].n[3]);
        check += c;
    }
};

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    int seasons = 10, rounds = 20;
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    for (int i = 1; i < argc; ++i) {
        // An option without a value after it is passed over, as is an unknown one.
        if (std::strcmp(argv[i], "--seasons") == 0 && i + 1 < argc) seasons = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
    }
    // Comes after the options, so a smoke run makes one pass whatever --rounds says.
    if (tfbench::smoke()) rounds = 1;
    // The cache folder is created and a world registered only outside a smoke run.
    const fs::path dir = tfbench::smoke() ? tfbench::smoke_world() : [&] {
        fs::create_directories(cache);
        return tfbench::registered_world(cache, seasons);
    }();
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::string prefix = busiest(db);
    std::string codes = race_codes(db, prefix);
    const int races = static_cast<int>(codes.size() / 12);
    if (races == 0) {
        std::fprintf(stderr, "no races in %s\n", dir.c_str());
        sqlite3_close(db);
        return 1;
    }

    ZOrivuDI di;
    if (!di.init(win::from_fs_path(dir / "data"))) {
        std::fprintf(stderr, "cannot open %s\n", dir.c_str());
        sqlite3_close(db);
        return 1;
    }
    // A detail search by dates of the year; only its mode and period are used.
    KSearchDetailRace search(&di);
    tagKDetailRaceInfo info{};
    // The year is characters three to six of the prefix. For 2024 the period becomes 20240101 to
    // 20241231.
    const int year = std::atoi(prefix.substr(2, 4).c_str());
    info.dates.datefrom = year * 10000 + 101;
    info.dates.dateto = year * 10000 + 1231;
    search.setparam(0, &info, nullptr, nullptr, nullptr, nullptr, 0, 0);

    // The gathering, timed beside the plain select, the one and then the
    // other; the last gathering's runs are what the totals tally.
    KResultTotal t(&di);
    const int gathers = tfbench::smoke() ? 1 : 3;
    double gather_us = 0, select_us = 0;
    long long selected = 0, bytes = 0;
    for (int g = 0; g < gathers; ++g) {
        auto start = Clock::now();
        int answer = t.setcondition(&search, races, codes.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
        gather_us += us_since(start);
        if (answer != 0) {
            std::fprintf(stderr, "the gathering failed (%d)\n", answer);
            return 1;
        }
        start = Clock::now();
        selected = sqlite_runners(db, prefix, bytes);
        select_us += us_since(start);
    }
    sqlite3_close(db);
    const int runs = t.getracecount();
    // Outside a smoke run a mismatch is only printed and the timing goes on.
    if (runs != selected) std::printf("the totals gathered %d runs, SQLite selected %lld\n", runs, selected);
    if (tfbench::smoke())
        tfbench::smoke_check(runs > 0 && runs == selected, "the totals gathered %d runs, SQLite selected %lld", runs,
                             selected);

    double total_us = 0, plain_us = 0;
    double cat_us[KResultTotal::categories] = {}, cat_plain_us[KResultTotal::categories] = {};
    long long check = 0;
    // One object serves all passes, so its containers can reuse their storage after the first.
    auto plain = std::make_unique<Plain>();
    // Category by category, the object and then the loop, so a change of the
    // machine's load weighs on both alike.
    for (int round = 0; round < rounds; ++round) {
        for (int c = 0; c < KResultTotal::categories; ++c) {
            auto start = Clock::now();
            t.exec(c);
            double us = us_since(start);
            total_us += us;
            cat_us[c] += us;
            // Added after the span is taken, so the totals' time is that of exec alone; the loop
            // adds its check value inside run.
            check += object_check(t);

            start = Clock::now();
            // Tallies the runs that setcondition left in the object, so both sides work from the
            // same input.
            plain->run(c, t.runners);
            us = us_since(start);
            plain_us += us;
            cat_plain_us[c] += us;
        }
    }
    di.term();
    std::printf("%s: %s, %d races, %d runs, %d passes of %d categories (check %lld, loop %lld%s)\n",
                dir.filename().c_str(), prefix.c_str(), races, runs, rounds, KResultTotal::categories, check,
                plain->check, check == plain->check ? "" : ", DIFFERENT");
    // Both sums cover the same number of gatherings, so their ratio needs no division by it.
    std::printf("  gathering %.0f us, plain select of the %lld runner rows %.0f us, ratio %.2f\n",
                gather_us / gathers, selected, select_us / gathers, gather_us / select_us);
    std::printf("  exec of all categories %.0f us per pass, plain loop %.0f us, ratio %.2f (target <= 2)\n",
                total_us / rounds, plain_us / rounds, total_us / plain_us);
    for (int c = 0; c < KResultTotal::categories; ++c) {
        std::string name, title;
        t.getcategoryname(c, name, title);
        std::printf("    %2d %-14s %7.0f us, loop %6.0f us, ratio %.2f\n", c, name.c_str(), cat_us[c] / rounds,
                    cat_plain_us[c] / rounds, cat_us[c] / cat_plain_us[c]);
    }
    if (tfbench::smoke())
        tfbench::smoke_check(check == plain->check, "the totals' check value %lld, the loop's %lld", check,
                             plain->check);
    return tfbench::smoke_end(check == plain->check ? 0 : 1);
}
