// The searches through tflogic against the same queries run directly
// through the SQLite C API with the dialect's extension loaded, in one run,
// both passes included on both sides: a jockey name search, a horse block
// joined to a one-year race block, a race block over one year (with its
// winners), the races and the runners of that race block joined to the
// horse block, the joins of 100 horses and a cross search of every jockey
// against one day's races. The world is generated and registered outside
// the clock and kept in a cache folder:
//
//   search_bench [--long] [--cache FOLDER]
//
// One season always; --long adds ten seasons (several minutes to make the
// first time). Prints each search's ratio (tflogic / SQLite; the target is 3
// at most) and, with --long, the growth from one season to ten. --smoke
// --world FOLDER: one round on a copy of a sample world, each search's
// records checked against the rows SQLite gives.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "odbc/odbc.h"
#include "tfbase/records.h"
#include "tflogic/cross.h"
#include "tflogic/db.h"
#include "tflogic/horse_search.h"
#include "tflogic/join.h"
#include "tflogic/people.h"
#include "tflogic/race_scmd.h"
#include "tflogic/scmd.h"
#include "tflogic/year.h"
#include "smoke.h"
#include "win/path.h"
#include "world_cache.h"
#include "zq_odbc.h"
// The race fetch's own column list, so both sides read the same columns.
#include "../tflogic/src/search/scmd_build.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// Every column of every row of an Access-dialect text, translated as the
// driver translates it.
long long sqlite_rows(sqlite3* db, const std::string& access_sql, const std::vector<std::string>& binds = {}) {
    std::string sql = odbc::to_sqlite(access_sql);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "baseline refused: %s\n%s\n", sqlite3_errmsg(db), sql.c_str());
        std::exit(1);
    }
    for (size_t i = 0; i < binds.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i) + 1, binds[i].c_str(), -1, SQLITE_TRANSIENT);
    long long rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) sqlite3_column_text(st, c);
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

std::vector<std::string> column(sqlite3* db, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

// The runner fetch's columns, in the runner record's order.
const char* const kRunnerColumns =
    "ZQSEI2.RACECD,ZQSEI2.UMACD,ZQSEI2.NE,ZQSEI2.KAI,ZQSEI2.KAISAI,ZQSEI2.YOUBI,ZQSEI2.CYUTI,ZQSEI2.IPNTOK,"
    "ZQSEI2.HIRSYO,ZQSEI2.NSEIGEN,ZQSEI2.JYONS,ZQSEI2.JYOKEN1,ZQSEI2.BABA,ZQSEI2.JUKAIS,ZQSEI2.TOKU15,ZQSEI2.GRADE,"
    "ZQSEI2.SHIBADA,ZQSEI2.USA,ZQSEI2.UTISOTO,ZQSEI2.COURSE,ZQSEI2.KYORI,ZQSEI2.TOSU,ZQSEI2.TRITOS,ZQSEI2.PACE,"
    "ZQSEI2.WAKBAN,ZQSEI2.UMABAN,ZQSEI2.GATE,ZQSEI2.KBAMEI,ZQSEI2.UMAKICD,ZQSEI2.SEIBET,ZQSEI2.NENREI,ZQSEI2.BLINK,"
    "ZQSEI2.KINRYO,ZQSEI2.BATAI,ZQSEI2.ZOUGEN,ZQSEI2.BKISYCD,ZQSEI2.BKISYU,ZQSEI2.BKYUSCD,ZQSEI2.BKYUSYA,"
    "ZQSEI2.KYSYOZOK,ZQSEI2.RTMKMM,ZQSEI2.BYOSO,ZQSEI2.YOSO,ZQSEI2.TKYAJIR,ZQSEI2.NINKI,ZQSEI2.ODDS,ZQSEI2.CYAKJUN,"
    "ZQSEI2.CYAKFUK,ZQSEI2.NYUCYAK,ZQSEI2.TKESIF,ZQSEI2.SPSISU,ZQSEI2.RECNIN,ZQSEI2.KTIME,ZQSEI2.CYAKUS1,"
    "ZQSEI2.CYAKUS2,ZQSEI2.TIMESA,ZQSEI2.UZENH3,ZQSEI2.UKOUH3,ZQSEI2.TUKA1,ZQSEI2.TUKA2,ZQSEI2.TUKA3,ZQSEI2.TUKA4,"
    "ZQSEI2.ITID4,ZQHORSE.SYUBOCD,ZQHORSE.FNAME,ZQHORSE.MFCODE,ZQHORSE.MFNAME";

const char* const kRaceOrder =
    " ORDER BY Mid(ZQSEI1.RACECD,3,8), Mid(ZQSEI1.RACECD,1,2) DESC, Mid(ZQSEI1.RACECD,11,2) DESC";
const char* const kRunnerOrder = " ORDER BY Mid(ZQSEI2.RACECD,3,8), ZQSEI2.RACECD, ZQSEI2.UMABAN DESC, ZQSEI2.UMACD";

// The race fetch over `from`: the codes, the races in order, and the winner
// of each race.
long long sqlite_races(sqlite3* db, const std::string& from) {
    sqlite_rows(db, "SELECT DISTINCT ZQSEI1.RACECD" + from);
    long long n = sqlite_rows(db, "SELECT DISTINCT " + tflogic_detail::qualified_columns(4, "ZQSEI1", 1) + from + kRaceOrder);
    std::vector<std::string> codes = column(db, odbc::to_sqlite("SELECT DISTINCT ZQSEI1.RACECD" + from));
    for (const std::string& code : codes)
        sqlite_rows(db,
                    "select ZQSEI2.UMACD,ZQSEI2.KBAMEI,ZQSEI2.KINRYO,ZQSEI2.NINKI,ZQSEI2.KTIME,ZQSEI2.UZENH3,"
                    "ZQSEI2.UKOUH3,ZQSEI2.TUKA1,ZQSEI2.TUKA2,ZQSEI2.TUKA3,ZQSEI2.TUKA4 from ZQSEI2 where RACECD=? AND "
                    "CYAKJUN='01' AND TIMESA<>'998'",
                    {code});
    return n;
}

// The records of a fetched array, which it frees.
long long records_of(void* array) {
    long long n = get_rec_size(array);
    release_data(array);
    return n;
}

struct Case {
    const char* name;
    std::function<long long()> layer, plain;
    double layer_us = 0, plain_us = 0;
};

std::vector<Case> measure(const fs::path& dir, int rounds) {
    std::string db_path = win::from_fs_path(dir / "dbf" / "zq3db.mdb");
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_enable_load_extension(db, 1);
    char* err = nullptr;
    if (sqlite3_load_extension(db, (win::program_dir() / "accessext.so").c_str(), nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "no extension: %s\n", err ? err : "");
        std::exit(1);
    }
    if (ZQB_start_c(db_path.c_str()) != 1 || init_db_ex(win::from_fs_path(dir / "data").c_str(), 0) != 0) {
        std::fprintf(stderr, "cannot open %s\n", db_path.c_str());
        std::exit(1);
    }
    std::string year = column(db, "select max(NE) from ZQSEI1")[0];
    std::string day = column(db, "select max(substr(RACECD,3,8)) from ZQSEI1")[0];
    std::string prefix = column(db, "select Mid(SKISYU,1,1) from ZQJOCKEY order by BKISYCD limit 1")[0];
    char from_year[16];
    std::snprintf(from_year, sizeof from_year, "%d0101", get_search_min_year(0));
    // Horses that ran in the search period, so their joins are not empty.
    auto horses_100 = column(db, "select UMACD from ZQHORSE where UMACD in (select UMACD from ZQSEI2 where NEGAHI>=" +
                                     std::string(from_year) + ") order by UMACD limit 100");
    auto day_races = column(db, "select RACECD from ZQSEI1 where substr(RACECD,3,8)='" + day + "' order by RACECD");

    std::string day_list;  // codes read from the database: digits only
    for (const std::string& c : day_races) day_list += (day_list.empty() ? "'" : ",'") + c + "'";

    // The blocks and sets, made outside the clock.
    void* horse = conv_umacmd("S=1&UDS=1");
    std::string tf = "TF=" + year + "0101&TT=" + year + "1231";
    void* race = conv_racecmd(tf.c_str());
    void* joined = add_cmd(horse, race);
    void* horse_set = alloc_data(sizeof(_tagZQBUMAREC), 0);
    for (const std::string& h : horses_100) {
        void* one = get_uma2code(h.c_str());
        if (get_rec_size(one) > 0) set_recat(&horse_set, one, 1);
        release_data(one);
    }
    if (get_rec_size(horse_set) != static_cast<int>(horses_100.size()))
        std::printf("  only %d of %zu horses read from the master\n", get_rec_size(horse_set), horses_100.size());
    void* jockeys = get_jockey();
    std::string joined_text = scmd_text(joined), race_text = scmd_text(race);
    std::string jockey_cond = "NK=" + prefix + "&T=1";

    std::vector<Case> cases;
    cases.push_back({"jockey name search",
                     [&] { return records_of(get_jockey2cmd(jockey_cond.c_str())); },
                     [&] {
                         sqlite_rows(db, "select count(*) from ZQJOCKEY where SKISYU like ?", {prefix + "%"});
                         return sqlite_rows(db, "select * from ZQJOCKEY where SKISYU like ? order by KANA",
                                            {prefix + "%"});
                     }});
    cases.push_back({"race block over one year",
                     [&] { return records_of(get_race2cmd_sp1(race)); },
                     [&] {
                         return sqlite_races(
                             db, " FROM ZQSEI1 INNER JOIN ZQSEI2 ON ZQSEI1.RACECD=ZQSEI2.RACECD WHERE " + race_text);
                     }});
    cases.push_back({"race block joined to the horse block",
                     [&] { return records_of(get_race2cmd_sp1(joined)); },
                     [&] {
                         return sqlite_races(db, std::string(" FROM") + get_alljoin_left_from() + " WHERE " +
                                                     joined_text);
                     }});
    cases.push_back({"runners of the joined race block",
                     [&] { return records_of(get_race2cmd_sp2(joined, 1)); },
                     [&] {
                         std::string select =
                             std::string("SELECT DISTINCT ") + kRunnerColumns + " FROM" + get_alljoin_left_from() +
                             " WHERE " + joined_text;
                         sqlite_rows(db, "SELECT count(*) FROM (" + select + ")");
                         return sqlite_rows(db, select + kRunnerOrder);
                     }});
    cases.push_back({"get_uma2dt of 100 horses",
                     [&] { return records_of(get_uma2dt(horse_set)); },
                     [&] {
                         long long n = 0;
                         for (const std::string& h : horses_100) {
                             sqlite_rows(db, "select count(*) from ZQSEI2 where UMACD=? and NEGAHI>=" +
                                                 std::string(from_year), {h});
                             n += sqlite_rows(db, "select * from ZQSEI2 where UMACD=? and NEGAHI>=" +
                                                      std::string(from_year) + " order by NEGAHI, RACECD, UMABAN",
                                              {h});
                         }
                         return n;
                     }});
    cases.push_back({"sc_jockey_race over one day",
                     [&] {
                         void* codes = alloc_data(12, 0);
                         for (const std::string& c : day_races) set_recat(&codes, c.data(), 1);
                         long long n = records_of(sc_jockey_race(jockeys, codes));
                         release_data(codes);
                         return n;
                     },
                     [&] {
                         for (const std::string& c : day_races)
                             sqlite_rows(db, "select * from ZQSEI2 where RACECD=? order by UMABAN", {c});
                         return sqlite_rows(db, "select * from ZQJOCKEY where BKISYCD in (select BKISYCD from ZQSEI2 "
                                                "where RACECD in (" + day_list + ")) order by BKISYCD");
                     }});

    cases.push_back({"horse block joined to a one-year race block",
                     [&] { return records_of(get_uma2cmd_sp(joined)); },
                     [&] {
                         std::string from = std::string(" FROM") + get_alljoin_left_from() + " WHERE " + joined_text;
                         sqlite_rows(db, "SELECT DISTINCT ZQHORSE.UMACD" + from);
                         return sqlite_rows(db, "SELECT DISTINCT ZQHORSE.* " + from +
                                                    " AND ZQHORSE.UMACD<>'       ' ORDER BY ZQHORSE.KBAMEI");
                     }});

    // Case by case, the layer and then SQLite, so a change of the machine's
    // load weighs on both alike.
    for (int round = 0; round < rounds; ++round) {
        for (Case& c : cases) {
            auto start = Clock::now();
            long long rows = c.layer();
            double layer = us_since(start);
            start = Clock::now();
            long long plain_rows = c.plain();
            double plain = us_since(start);
            c.layer_us += layer;
            c.plain_us += plain;
            if (round == 0)
                std::printf("  (first round) %s: %lld records (SQLite %lld rows), %.0f / %.0f us\n", c.name, rows,
                            plain_rows, layer, plain);
            if (tfbench::smoke())
                tfbench::smoke_check(rows > 0 && rows == plain_rows, "%s: %lld records, SQLite %lld rows", c.name,
                                     rows, plain_rows);
        }
    }
    std::printf("%s:\n", dir.filename().c_str());
    for (Case& c : cases) {
        c.layer_us /= rounds;
        c.plain_us /= rounds;
        std::printf("  %-46s tflogic %10.0f us, SQLite %10.0f us, ratio %.2f (target <= 3)\n", c.name, c.layer_us,
                    c.plain_us, c.layer_us / c.plain_us);
    }
    release_data(horse);
    release_data(race);
    release_data(joined);
    release_data(horse_set);
    release_data(jockeys);
    ZQB_end();
    sqlite3_close(db);
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool longer = false;
    // Beside the race-card benchmarks' worlds: ten seasons are made only once.
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--long") == 0) longer = true;
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
    }
    if (tfbench::smoke()) {
        measure(tfbench::smoke_world(), 1);
        return tfbench::smoke_passed();
    }
    fs::create_directories(cache);
    std::vector<Case> one = measure(tfbench::registered_world(cache, 1), 3);
    if (longer) {
        std::vector<Case> ten = measure(tfbench::registered_world(cache, 10), 3);
        std::printf("ten seasons against one:\n");
        for (size_t i = 0; i < one.size(); ++i)
            std::printf("  %-46s tflogic %.2f, SQLite %.2f\n", one[i].name, ten[i].layer_us / one[i].layer_us,
                        ten[i].plain_us / one[i].plain_us);
    }
    return 0;
}
