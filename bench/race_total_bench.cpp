// The race totals (KRaceTotal::calctotal and calctotalrote) over every run
// of the sire with the most runs in a ten-season world, against a tight
// loop that tallies the same runs into plain arrays in the same run. The
// world is generated and registered outside the clock and cached; the runs
// are read into runner objects before the clock starts:
//
//   race_total_bench [--seasons N] [--rounds N] [--cache FOLDER]
//
// Prints the times per pass and the two ratios (totals / loop; the target is
// 2 at most). --smoke --world FOLDER: one pass on a copy of a sample world,
// the sire's runs, horses and wins at each racecourse checked against plain
// counts.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KRaceTotal.h"
#include "tfcore/KTotalRow.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/race.h"
#include "tflogic/uma.h"
#include "smoke.h"
#include "win/path.h"
#include "world_cache.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

std::string leading_sire(const fs::path& db_file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "select SYUBOCD from ZQSEI2 where SYUBOCD is not null and SYUBOCD<>'' group by SYUBOCD "
                       "order by count(*) desc, SYUBOCD limit 1",
                       -1, &st, nullptr);
    std::string code;
    if (sqlite3_step(st) == SQLITE_ROW) code = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return code;
}

// One number of a plain select about the sire.
long long sire_count(const fs::path& db_file, const std::string& sql, const std::string& sire) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, sire.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// Smoke mode: the totals of the sire's runs against plain counts.
void check_totals(const fs::path& db_file, const std::string& sire, std::size_t runs, const KRaceTotal& t) {
    const long long all = sire_count(db_file, "select count(*) from ZQSEI2 where SYUBOCD=?1", sire);
    tfbench::smoke_check(all > 0 && static_cast<long long>(runs) == all, "sire %s: %zu runs read, a count gives %lld",
                         sire.c_str(), runs, all);
    const long long horses = sire_count(db_file, "select count(distinct UMACD) from ZQSEI2 where SYUBOCD=?1", sire);
    tfbench::smoke_check(get_rec_size(t.horses) == horses, "sire %s: %d horses in the totals, a count gives %lld",
                         sire.c_str(), get_rec_size(t.horses), horses);
    // The totals' racecourses (札幌 函館 福島 新潟 東京 中山 中京 京都 阪神 小倉)
    // by their codes in the race code.
    static const char* const kCodes[10] = {"08", "09", "06", "07", "04", "05", "02", "00", "01", "03"};
    for (int place = 1; place <= 10; ++place) {
        const char* code = kCodes[place - 1];
        const long long wins = sire_count(db_file,
                                          std::string("select count(*) from ZQSEI2 where SYUBOCD=?1 and CYAKJUN='01' "
                                                      "and substr(RACECD,1,2)='") + code + "'",
                                          sire);
        tfbench::smoke_check(t.place[place - 1][KTotalRow::first] == wins,
                             "sire %s: %d wins at racecourse %s in the totals, a count gives %lld", sire.c_str(),
                             t.place[place - 1][KTotalRow::first], code, wins);
    }
}

// The baseline: the same runs into plain arrays, last to first, each
// category's row picked with the least work; the names by a short linear
// search, the horses through a hash index.
struct Plain {
    int rows[400][4];
    int jockeys = 0, stables = 0;
    const std::string* jcode[21];
    const std::string* scode[21];
    std::unordered_map<std::string, int> horses;
    int horsecount[4096][4];

    void run(const std::vector<KRaceHorse*>& runs) {
        std::memset(rows, 0, sizeof rows);
        std::memset(horsecount, 0, sizeof horsecount);
        jockeys = stables = 0;
        horses.clear();
        for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
            const KRaceHorse& r = **it;
            int c = r.chakujun >= 1 && r.chakujun <= 3 ? r.chakujun - 1 : 3;
            if (r.chakujun == 0 && (r.chakutext == "消" || r.chakutext == "外")) continue;
            int style = KUtil::getkyakushitsu(r.tosu, const_cast<unsigned char*>(r.corner));
            ++rows[style & 3][c];
            ++rows[4 + (r.racecode[0] - '0') * 10 + (r.racecode[1] - '0')][c];
            ++rows[120 + r.date / 100 % 100][c];
            int j = 0;
            while (j < jockeys && *jcode[j] != r.jockeycode) ++j;
            if (j == jockeys && jockeys < 20) jcode[jockeys++] = &r.jockeycode;
            ++rows[140 + j][c];
            int s = 0;
            while (s < stables && *scode[s] != r.stablecode) ++s;
            if (s == stables && stables < 20) scode[stables++] = &r.stablecode;
            ++rows[170 + s][c];
            ++rows[200 + std::min<int>(r.ninki, 11)][c];
            ++rows[215 + std::clamp(r.batai / 10 - 38, 0, 22)][c];
            int b = r.distance <= 1000 ? 0 : std::min(7, (r.distance - 1001) / 200);
            int surface = r.sibada == "芝" ? 0 : r.sibada == "ダ" ? 1 : 2;
            int turn = r.lr == "右" ? 0 : r.lr == "左" ? 1 : 2;
            ++rows[240 + surface * 40 + turn * 9 + b][c];
            ++rows[240 + surface * 40 + 27 + b][c];
            ++rows[370 + std::clamp((r.kinryo - 490) / 10, 0, 11)][c];
            ++rows[382 + (r.classrank & 7)][c];
            ++rows[390 + (r.babacode & 3)][c];
            ++rows[394 + (r.waku & 3)][c];
            ++rows[398 + (r.odds > 100)][c];
            ++rows[(r.umaban + r.zougen) & 127][c];
            ++rows[(r.pace.size() + 130) & 255][c];
        }
        for (const KRaceHorse* r : runs) {
            auto [at, fresh] = horses.try_emplace(r->code, static_cast<int>(horses.size()));
            (void)fresh;
            ++horsecount[at->second & 4095][r->chakujun >= 1 && r->chakujun <= 3 ? r->chakujun - 1 : 3];
        }
        for (auto& row : rows) {
            int t = row[0] + row[1] + row[2] + row[3];
            sink += KTotalRow::rate(row[0], t) + KTotalRow::rate(row[0] + row[1], t);
        }
    }
    long long sink = 0;
};

// The baseline of the layoff rows: (code, day, finish) sorted and walked.
long long plain_rote(const std::vector<KRaceHorse*>& runs, int days, int (&rote)[5][4]) {
    struct E {
        std::uint64_t code;
        int day, finish;
    };
    std::vector<E> v;
    v.reserve(runs.size());
    for (const KRaceHorse* r : runs) {
        std::uint64_t code = 0;
        std::memcpy(&code, r->code.data(), std::min<size_t>(r->code.size(), 7));
        int c = KTotalRow::column(r->chakujun, r->chakutext);
        v.push_back({code, ut2jd(r->date), c < 0 ? 4 : c});
    }
    std::sort(v.begin(), v.end(), [](const E& a, const E& b) { return a.code != b.code ? a.code < b.code : a.day < b.day; });
    int r = 0;
    bool after = false;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i == 0 || v[i].code != v[i - 1].code) {
            r = 0;
            after = false;
            continue;
        }
        if (v[i].day - v[i - 1].day >= days) r = 0, after = true;
        if (after) {
            if (v[i].finish < 4 && r < 5) ++rote[r][v[i].finish];
            ++r;
        }
    }
    return static_cast<long long>(v.size());
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    int seasons = 10, rounds = 30;
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seasons") == 0 && i + 1 < argc) seasons = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
    }
    if (tfbench::smoke()) rounds = 1;
    const fs::path dir = tfbench::smoke() ? tfbench::smoke_world() : [&] {
        fs::create_directories(cache);
        return tfbench::registered_world(cache, seasons);
    }();
    std::string sire = leading_sire(dir / "dbf" / "zq3db.mdb");
    if (sire.size() != 7) {
        std::fprintf(stderr, "no sire with runs in %s\n", dir.c_str());
        return 1;
    }

    // Outside the clock: the sire's runs as runner objects.
    ZOrivuDI di;
    if (!di.init(win::from_fs_path(dir / "data"))) {
        std::fprintf(stderr, "cannot open %s\n", dir.c_str());
        return 1;
    }
    auto* recs = static_cast<_tagRACERHREC*>(get_sire_race2code(sire.c_str(), nullptr, nullptr));
    std::vector<KRaceHorse*> runs;
    for (int i = 0, n = get_rec_size(recs); i < n; ++i) runs.push_back(new KRaceHorse(&di, &recs[i]));
    release_data(recs);
    if (runs.empty()) {
        std::fprintf(stderr, "the sire %s has no runs\n", sire.c_str());
        return 1;
    }

    double total_us = 0, plain_us = 0, rote_us = 0, plain_rote_us = 0;
    long long check = 0;
    auto plain = std::make_unique<Plain>();
    // Pass by pass, the object and then the loop, so a change of the
    // machine's load weighs on both alike.
    for (int round = 0; round < rounds; ++round) {
        KRaceTotal t;
        auto start = Clock::now();
        t.calctotal(runs, false);
        total_us += us_since(start);
        check += t.place[0].runs() + get_rec_size(t.horses);
        if (tfbench::smoke()) check_totals(dir / "dbf" / "zq3db.mdb", sire, runs.size(), t);

        start = Clock::now();
        plain->run(runs);
        plain_us += us_since(start);

        start = Clock::now();
        t.calctotalrote(runs, 28);
        rote_us += us_since(start);
        check += t.rote[0].runs();

        int rote[5][4] = {};
        start = Clock::now();
        check += plain_rote(runs, 28, rote);
        plain_rote_us += us_since(start);
        check += rote[0][0];
    }
    std::printf("%s: sire %s, %zu runs, %d passes (check %lld)\n", dir.filename().c_str(), sire.c_str(), runs.size(),
                rounds, check + plain->sink % 2);
    std::printf("  calctotal %.1f us per pass, plain loop %.1f us, ratio %.2f (target <= 2)\n", total_us / rounds,
                plain_us / rounds, total_us / plain_us);
    std::printf("  calctotalrote %.1f us per pass, plain loop %.1f us, ratio %.2f (target <= 2)\n", rote_us / rounds,
                plain_rote_us / rounds, rote_us / plain_rote_us);
    for (KRaceHorse* r : runs) delete r;
    return tfbench::smoke_end(0);
}
