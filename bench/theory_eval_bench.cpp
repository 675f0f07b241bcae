// The theory evaluator (KCalcTheory::exec) with items of every loader family
// on every race of the last season's final two weekends, against a plain
// loop doing the same work in the same run:
//
//   theory_eval_bench [--long] [--rounds N] [--cache FOLDER]
//
// The world has two seasons (ten with --long). The theory holds items of
// the runner's own runs (13 win rate, 114 mean finish, 133 fourth corner,
// 102 direct index), of the jockey (23), the trainer (28) and the sire (19),
// and of the race itself (31 marks, 134 the card's speed index). The loop
// reads the same rows with plain SQLite prepared selects on a connection
// with the engine's page cache (the race row, its runner rows, each
// runner's rating and card speed index, the history rows with the columns
// and order the query layer reads: per runner, per jockey, per distinct
// trainer and per distinct sire within the item's period, bound as numbers
// as the query layer writes them), computes the same tallies and ranks
// them the engine's way. A family
// whose factor gives no rank in the engine is left out of both sides' count
// of what ran, and the loop does not read its rows; the output names the
// families that ran. Both sides print races per second and the split
// between fetching and computing; the ratio is engine / loop time (the
// target is 2 at most). --smoke --world FOLDER: one round over the last
// twelve of those races of a copy of a sample world; every race must be
// evaluated, and the loop's ranks of each item must be the engine's.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tfbase/records.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "odbc/odbc.h"
#include "tflogic/reghistory.h"
#include "smoke.h"
#include "win/path.h"
#include "world_cache.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

constexpr int months = 12;  // the jockey, trainer and sire items' period
struct Item {
    int no, a, b;
};
const Item theory_items[] = {{13, 0, 0}, {114, 0, 0}, {133, 0, 3}, {102, 0, 0}, {23, 0, months},
                             {28, 0, months}, {19, 200, months}, {31, 0, 0}, {134, 0, 0}};
enum Family { own, jockey, trainer, sire, family_count };
const char* const family_names[family_count] = {"own runs", "jockey", "trainer", "sire"};
const int family_item[family_count] = {13, 23, 28, 19};

// The evaluator with its fetches timed: the race and runner load and every
// loader the factors call.
class TimedCalc : public KCalcTheory {
public:
    using KCalcTheory::KCalcTheory;
    double fetch_us = 0;
    int searchrace(std::string code, bool& card, int kind, tagKCalcInfo* info) override {
        auto t = Clock::now();
        int r = KCalcTheory::searchrace(code, card, kind, info);
        fetch_us += us_since(t);
        return r;
    }
    void horsesearch() override { timed([&] { KCalcTheory::horsesearch(); }); }
    void jockeysearch(int m) override { timed([&] { KCalcTheory::jockeysearch(m); }); }
    void stablesearch(int m) override { timed([&] { KCalcTheory::stablesearch(m); }); }
    void siresearch(int m, bool ro) override { timed([&] { KCalcTheory::siresearch(m, ro); }); }

private:
    template <class F>
    void timed(F f) {
        auto t = Clock::now();
        f();
        fetch_us += us_since(t);
    }
};

// The history columns the query layer reads, in its order.
constexpr const char* history_columns =
    "RACECD,NE,KAI,KAISAI,HIRSYO,GRADE,JYOKEN1,SHIBADA,USA,UTISOTO,COURSE,KYORI,TOSU,BABA,WAKBAN,UMABAN,GATE,UMACD,"
    "KINRYO,BATAI,SPSISU,BKISYCD,BKYUSCD,YOSO,NINKI,ODDS,CYAKJUN,CYAKFUK,NYUCYAK,KTIME,TIMESA,UZENH3,UKOUH3,"
    "TKYAJIR,SYUBOCD,TUKA1,TUKA2,TUKA3,TUKA4,ITID4";
enum Col { c_racecd = 0, c_shibada = 7, c_utisoto = 9, c_kyori = 11, c_tosu = 12, c_umaban = 15, c_umacd = 17,
           c_kisyu = 21, c_kyusya = 22, c_yoso = 23, c_ninki = 24, c_cyakjun = 26, c_cyakfuk = 27, c_nyucyak = 28,
           c_hirsyo = 4, c_syubo = 34, c_tuka4 = 38, c_count = 40 };

struct Row {
    int date, place, surface, distance, tosu, ninki, chaku, nyucyak, inner, tuka4;
    bool jump;
};

std::string text(sqlite3_stmt* st, int c) {
    const unsigned char* t = sqlite3_column_text(st, c);
    return t ? reinterpret_cast<const char*>(t) : "";
}
int number(sqlite3_stmt* st, int c) { return std::atoi(text(st, c).c_str()); }

// Every history row of a statement, scratched and excluded runs left out as
// the loaders do.
void history(sqlite3_stmt* st, std::vector<Row>& rows) {
    rows.clear();
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string fuk = text(st, c_cyakfuk);
        if (fuk == "34" || fuk == "35") continue;
        std::string code = text(st, c_racecd), shibada = text(st, c_shibada), inner = text(st, c_utisoto);
        for (int c = 0; c < c_count; ++c) sqlite3_column_text(st, c);
        Row r{};
        r.date = std::atoi(code.substr(2, 8).c_str());
        r.place = std::atoi(code.substr(0, 2).c_str());
        r.surface = shibada.empty() ? 0 : shibada[0] - '0';
        r.jump = text(st, c_hirsyo) == "1";
        r.distance = number(st, c_kyori);
        r.tosu = number(st, c_tosu);
        r.ninki = number(st, c_ninki);
        std::string cy = text(st, c_cyakjun);
        r.chaku = cy.empty() || cy[0] == ' ' ? 99 : std::atoi(cy.c_str());
        r.nyucyak = number(st, c_nyucyak);
        r.inner = inner.empty() || inner[0] == ' ' ? 0 : inner[0] - '0';
        r.tuka4 = number(st, c_tuka4);
        rows.push_back(r);
    }
    sqlite3_reset(st);
}

struct Statements {
    sqlite3_stmt *race, *runners, *rating, *spindex, *own, *jockey, *trainer, *sire;
    explicit Statements(sqlite3* db) {
        auto prep = [db](const std::string& sql) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
                std::exit(1);
            }
            return st;
        };
        const std::string h = std::string("select ") + history_columns + " from ZQSEI2 where ";
        const std::string order = " order by substr(RACECD,3,8), substr(RACECD,1,2), substr(RACECD,11,2), CYAKJUN";
        race = prep("select * from ZQSEI1 where RACECD=?1");
        runners = prep(h + "RACECD=?1 order by UMABAN");
        rating = prep("select RATING from ZQDEN2 where RACECD=?1 and UMACD=?2");
        spindex = prep("select SPINDEX from ZQ3DEN2 where RACECD=?1 and UMABAN=?2");
        own = prep(h + "UMACD=?1" + order);
        jockey = prep(h + "BKISYCD=?1 and NEGAHI>=?2 and NEGAHI<=?3" + order);
        trainer = prep(h + "BKYUSCD=?1 and NEGAHI>=?2 and NEGAHI<=?3" + order);
        sire = prep(h + "SYUBOCD=?1 and NEGAHI>=?2 and NEGAHI<=?3" + order);
    }
    ~Statements() {
        for (sqlite3_stmt* s : {race, runners, rating, spindex, own, jockey, trainer, sire}) sqlite3_finalize(s);
    }
};

struct Runner {
    std::string umacd, kisyu, kyusya, syubo;
    int umaban = 0, mark = 0, rating = 0, spindex = 0;
    std::vector<Row> own, rides;
    int trainer = -1, sire = -1;  // index into the distinct lists
};

struct Race {
    std::string code;
    int date = 0, place = 0, surface = 0, distance = 0, inner = 0;
    std::vector<Runner> runners;
    std::vector<std::vector<Row>> trainers, sires;
};

void bind(sqlite3_stmt* st, int i, const std::string& v) { sqlite3_bind_text(st, i, v.c_str(), -1, SQLITE_TRANSIENT); }

// The loop's fetch of one race: what the evaluator reads for the families
// that ran.
void fetch(Statements& s, const std::string& code, const bool* ran, Race& race) {
    race = Race{};
    race.code = code;
    bind(s.race, 1, code);
    while (sqlite3_step(s.race) == SQLITE_ROW)
        for (int c = 0, n = sqlite3_column_count(s.race); c < n; ++c) sqlite3_column_text(s.race, c);
    sqlite3_reset(s.race);
    race.date = std::atoi(code.substr(2, 8).c_str());
    race.place = std::atoi(code.substr(0, 2).c_str());
    bind(s.runners, 1, code);
    while (sqlite3_step(s.runners) == SQLITE_ROW) {
        Runner r;
        for (int c = 0; c < c_count; ++c) sqlite3_column_text(s.runners, c);
        r.umacd = text(s.runners, c_umacd);
        r.kisyu = text(s.runners, c_kisyu);
        r.kyusya = text(s.runners, c_kyusya);
        r.syubo = text(s.runners, c_syubo);
        r.umaban = number(s.runners, c_umaban);
        std::string mark = text(s.runners, c_yoso);
        r.mark = mark.empty() || mark[0] == ' ' ? 0 : mark[0] - '0' + 1;
        std::string sh = text(s.runners, c_shibada), in = text(s.runners, c_utisoto);
        race.surface = text(s.runners, c_hirsyo) == "1" ? 2 : sh.empty() ? 0 : sh[0] - '0';
        race.distance = number(s.runners, c_kyori);
        race.inner = in == "1" ? 1 : 0;
        race.runners.push_back(r);
    }
    sqlite3_reset(s.runners);
    // The period as numbers, as the query layer writes it (a text would be
    // converted on every row).
    const int from = KUtil::beforemonth(race.date, months), to = race.date;
    std::vector<std::string> trainers, sires;
    for (Runner& r : race.runners) {
        bind(s.rating, 1, code), bind(s.rating, 2, r.umacd);
        if (sqlite3_step(s.rating) == SQLITE_ROW) r.rating = number(s.rating, 0);
        sqlite3_reset(s.rating);
        char no[8];
        std::snprintf(no, sizeof no, "%02d", r.umaban);
        bind(s.spindex, 1, code), bind(s.spindex, 2, no);
        if (sqlite3_step(s.spindex) == SQLITE_ROW) {
            std::string v = text(s.spindex, 0);
            int sum = 0, n = 0;
            for (std::size_t i = 0; i + 5 <= v.size() && i < 25; i += 5)
                if (int x = std::atoi(v.substr(i, 5).c_str())) sum += x, ++n;
            r.spindex = n ? sum / n : 0;
        }
        sqlite3_reset(s.spindex);
        if (ran[own]) {
            bind(s.own, 1, r.umacd);
            history(s.own, r.own);
        }
        if (ran[jockey]) {
            bind(s.jockey, 1, r.kisyu), sqlite3_bind_int(s.jockey, 2, from), sqlite3_bind_int(s.jockey, 3, to);
            history(s.jockey, r.rides);
        }
        auto distinct = [](std::vector<std::string>& list, const std::string& v) {
            auto it = std::find(list.begin(), list.end(), v);
            if (it != list.end()) return static_cast<int>(it - list.begin());
            list.push_back(v);
            return static_cast<int>(list.size()) - 1;
        };
        r.trainer = distinct(trainers, r.kyusya);
        r.sire = distinct(sires, r.syubo);
    }
    auto load = [&](sqlite3_stmt* st, const std::vector<std::string>& codes, std::vector<std::vector<Row>>& out) {
        out.resize(codes.size());
        for (std::size_t k = 0; k < codes.size(); ++k) {
            bind(st, 1, codes[k]), sqlite3_bind_int(st, 2, from), sqlite3_bind_int(st, 3, to);
            history(st, out[k]);
        }
    };
    if (ran[trainer]) load(s.trainer, trainers, race.trainers);
    if (ran[sire]) load(s.sire, sires, race.sires);
}

// The engine's ranking rule.
void rank(const std::vector<bool>& has, const std::vector<double>& v, const std::vector<int>& marks, bool higher,
          std::vector<int>& out) {
    std::size_t n = v.size();
    out.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!has[i] || marks[i] == 10) continue;
        int better = 0;
        for (std::size_t j = 0; j < n; ++j)
            if (j != i && has[j] && marks[j] != 10 && (higher ? v[j] > v[i] : v[j] < v[i])) ++better;
        out[i] = better + 1;
    }
}

// Smoke mode: each item's ranks as the loop gave them, in turn.
std::vector<std::vector<int>>* g_loop_ranks = nullptr;

// The loop's items on one fetched race; returns a check value of the ranks
// (unsigned: it wraps).
unsigned long long compute(const Race& race, const bool* ran, const DirIdxRow* table, int entries) {
    std::size_t n = race.runners.size();
    std::vector<bool> has(n);
    std::vector<double> v(n);
    std::vector<int> marks(n), ranks;
    for (std::size_t i = 0; i < n; ++i) marks[i] = race.runners[i].mark;
    unsigned long long check = 0;
    auto finish = [&](bool higher) {
        rank(has, v, marks, higher, ranks);
        if (g_loop_ranks) g_loop_ranks->push_back(ranks);
        for (std::size_t i = 0; i < n; ++i) check = check * 31 + static_cast<unsigned>(ranks[i]);
        std::fill(has.begin(), has.end(), false);
    };
    const int from = KUtil::beforemonth(race.date, months);
    // A rate of the first two over the rows of the period.
    auto rate = [&](const std::vector<Row>& rows, std::size_t i, bool period) {
        int runs = 0, hits = 0;
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (it->date >= race.date) continue;
            if (period && it->date < from) break;
            ++runs;
            hits += it->chaku <= 2;
        }
        if (runs) has[i] = true, v[i] = static_cast<double>(hits) / runs;
    };
    if (ran[own]) {
        for (std::size_t i = 0; i < n; ++i) {
            int runs = 0, wins = 0, sum = 0;
            for (const Row& r : race.runners[i].own)
                if (r.date < race.date) ++runs, wins += r.chaku == 1, sum += r.chaku;
            if (runs) has[i] = true, v[i] = static_cast<double>(wins) / runs;
        }
        finish(true);
        for (std::size_t i = 0; i < n; ++i) {
            int runs = 0, sum = 0;
            for (const Row& r : race.runners[i].own)
                if (r.date < race.date && r.chaku > 0) ++runs, sum += r.chaku;
            if (runs) has[i] = true, v[i] = static_cast<double>(sum) / runs;
        }
        finish(false);
        for (std::size_t i = 0; i < n; ++i) {
            int counted = 0, points = 0;
            const auto& rows = race.runners[i].own;
            for (auto it = rows.rbegin(); it != rows.rend() && counted < 3; ++it) {
                if (it->date >= race.date || it->tuka4 < 1 || it->tuka4 > it->tosu) continue;
                points += it->tuka4 == 1 ? 100 : it->tuka4 == 2 ? 66 : it->tuka4 == 3 ? 33 : 0;
                ++counted;
            }
            if (counted) has[i] = true, v[i] = static_cast<double>(points) / counted;
        }
        finish(true);
        // The direct index, with the same table and the same look-ups.
        char racekey[32];
        std::snprintf(racekey, sizeof racekey, "%03d%1d%02d%1d", race.place, race.surface, race.distance / 100,
                      race.inner);
        auto find = [&](const char* key) {
            int lo = 0, hi = entries - 1;
            while (lo <= hi) {
                int mid = (lo + hi) / 2;
                char t[32];
                std::snprintf(t, sizeof t, "%07d%07d", table[mid].first, table[mid].second);
                int c = std::memcmp(t, key, 14);
                if (c == 0) return &table[mid];
                if (c < 0) lo = mid + 1;
                else hi = mid - 1;
            }
            return static_cast<const DirIdxRow*>(nullptr);
        };
        for (std::size_t i = 0; i < n && race.surface != 2 && table; ++i) {
            const auto& rows = race.runners[i].own;
            if (rows.empty() || rows.front().date >= race.date) continue;
            int sum[2] = {}, count[2] = {};
            for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
                const Row& r = *it;
                if (r.date >= race.date || r.nyucyak < 1 || r.place > 9 || r.jump || r.surface == 2) continue;
                bool good = r.nyucyak == 1 || (r.nyucyak == 2 && r.ninki >= 4) || (r.nyucyak == 3 && r.ninki >= 6);
                bool bad = (r.ninki == 1 && r.nyucyak >= 3) || (r.ninki == 2 && r.nyucyak >= 4) ||
                           (r.ninki == 3 && r.nyucyak >= 6);
                if (!good && !bad) continue;
                char key[80];
                std::snprintf(key, sizeof key, "%s%03d%1d%02d%1d", racekey, r.place, r.surface, r.distance / 100, r.inner);
                const DirIdxRow* e = find(key);
                if (!e && r.inner) {
                    std::snprintf(key, sizeof key, "%s%03d%1d%02d0", racekey, r.place, r.surface, r.distance / 100);
                    e = find(key);
                }
                if (!e) continue;
                sum[!good] += std::clamp(e->value, 100, 400);
                ++count[!good];
            }
            int avg[2];
            for (int g = 0; g < 2; ++g) {
                for (; count[g] < 3; ++count[g]) sum[g] += 200;
                avg[g] = static_cast<int>(static_cast<double>(sum[g]) / count[g] + 0.5);
            }
            has[i] = true;
            v[i] = ((avg[0] - std::min(avg[1], 250)) * 10 + 10000) / 100.0;
        }
        finish(true);
    }
    if (ran[jockey]) {
        for (std::size_t i = 0; i < n; ++i) rate(race.runners[i].rides, i, true);
        finish(true);
    }
    if (ran[trainer]) {
        for (std::size_t i = 0; i < n; ++i) rate(race.trainers[static_cast<std::size_t>(race.runners[i].trainer)], i, true);
        finish(true);
    }
    if (ran[sire]) {
        // The offspring's win rate on the race's surface within 200 m.
        for (std::size_t i = 0; i < n; ++i) {
            const auto& rows = race.sires[static_cast<std::size_t>(race.runners[i].sire)];
            int placed[4] = {}, runs = 0;
            for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
                if (it->date >= race.date) continue;
                if (it->date < from) break;
                if (it->surface != race.surface || std::abs(it->distance - race.distance) > 200) continue;
                ++placed[it->chaku >= 1 && it->chaku <= 3 ? it->chaku - 1 : 3];
                ++runs;
            }
            if (runs) has[i] = true, v[i] = static_cast<double>(placed[0]) / runs;
        }
        finish(true);
    }
    for (std::size_t i = 0; i < n; ++i) has[i] = true, v[i] = marks[i] == 0 ? 9 : marks[i];
    finish(false);
    for (std::size_t i = 0; i < n; ++i) has[i] = true, v[i] = race.runners[i].spindex;
    finish(true);
    return check;
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    int seasons = 2, rounds = 3;
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--long") == 0) seasons = 10;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
    }
    if (tfbench::smoke()) rounds = 1;
    const fs::path dir = tfbench::smoke() ? tfbench::smoke_world() : tfbench::registered_world(cache, seasons);
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);

    // The last season's final two weekends: its last four race days.
    std::vector<std::string> codes;
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "select RACECD from ZQSEI1 where substr(RACECD,3,8) in (select distinct substr(RACECD,3,8) "
                           "from ZQSEI1 where substr(RACECD,3,4) = (select max(substr(RACECD,3,4)) from ZQSEI1) "
                           "order by 1 desc limit 4) order by RACECD",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) codes.push_back(text(st, 0));
        sqlite3_finalize(st);
    }
    if (codes.empty()) {
        std::fprintf(stderr, "no races in %s\n", dir.c_str());
        return 1;
    }
    if (tfbench::smoke() && codes.size() > 12) codes.erase(codes.begin(), codes.end() - 12);
    ZOrivuDI di;
    if (!di.init(win::from_fs_path(dir / "data"))) {
        std::fprintf(stderr, "cannot open %s\n", dir.c_str());
        return 1;
    }
    KTheory theory;
    char name[] = "bench";
    theory.settitle(name);
    for (const Item& it : theory_items) theory.additem(it.no, 10, it.a, it.b);

    // The engine: every race, every round; which families gave ranks.
    TimedCalc calc(&di);
    bool ran[family_count] = {};
    double engine_us = 0;
    int evaluated = 0;
    // Smoke mode: each race's ranks by item number, runner by runner.
    std::vector<std::map<int, std::vector<int>>> engine_ranks;
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& code : codes) {
            auto t = Clock::now();
            int rc = calc.exec(&theory, code, false, false, 0, 0, nullptr, false);
            engine_us += us_since(t);
            if (tfbench::smoke()) {
                tfbench::smoke_check(rc == 0, "the engine did not evaluate %s (%d)", code.c_str(), rc);
                std::map<int, std::vector<int>>& r = engine_ranks.emplace_back();
                for (int p = 0; p < theory.held(); ++p)
                    r[theory.getitemno(p)].assign(calc.getresult()->itemrank[p],
                                                  calc.getresult()->itemrank[p] + calc.tosu);
            }
            if (rc != 0) continue;
            ++evaluated;
            KTheoryResult& res = *calc.getresult();
            for (int f = 0; f < family_count; ++f)
                for (int p = 0; p < theory.held(); ++p)
                    if (theory.getitemno(p) == family_item[f])
                        for (int i = 0; i < calc.tosu; ++i) ran[f] = ran[f] || res.itemrank[p][i] > 0;
        }
    }

    // The loop: the same races and rounds.
    // The page cache the engine's connection has.
    sqlite3_exec(db, ("PRAGMA cache_size=-" + std::to_string(odbc::cache_kib)).c_str(), nullptr, nullptr, nullptr);
    void* dirtable = get_diridx();
    int entries = dirtable ? get_rec_size(dirtable) : 0;
    const auto* table = entries > 0 ? static_cast<const DirIdxRow*>(get_recat(dirtable, 0)) : nullptr;
    double fetch_us = 0, compute_us = 0;
    unsigned long long check = 0;
    {
        Statements s(db);
        Race race;
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < codes.size(); ++k) {
                const std::string& code = codes[k];
                auto t = Clock::now();
                fetch(s, code, ran, race);
                fetch_us += us_since(t);
                std::vector<std::vector<int>> loop_ranks;
                if (tfbench::smoke()) g_loop_ranks = &loop_ranks;
                t = Clock::now();
                check += compute(race, ran, table, entries);
                compute_us += us_since(t);
                g_loop_ranks = nullptr;
                if (!tfbench::smoke()) continue;
                // The items the loop ranked, in its order.
                std::vector<int> items;
                if (ran[own]) items.insert(items.end(), {13, 114, 133, 102});
                if (ran[jockey]) items.push_back(23);
                if (ran[trainer]) items.push_back(28);
                if (ran[sire]) items.push_back(19);
                items.insert(items.end(), {31, 134});
                tfbench::smoke_check(loop_ranks.size() == items.size(), "%s: the loop ranked %zu items, %zu expected",
                                     code.c_str(), loop_ranks.size(), items.size());
                for (std::size_t i = 0; i < items.size(); ++i) {
                    const std::vector<int>& engine = engine_ranks[k][items[i]];
                    std::string a, b;
                    for (int x : engine) a += " " + std::to_string(x);
                    for (int x : loop_ranks[i]) b += " " + std::to_string(x);
                    tfbench::smoke_check(engine == loop_ranks[i], "%s item %d: the engine ranks%s, the loop%s",
                                         code.c_str(), items[i], a.c_str(), b.c_str());
                }
            }
        }
    }
    release_data(dirtable);
    di.term();
    sqlite3_close(db);

    std::printf("world: %d seasons, %zu races of the last four race days, %d rounds\n", seasons, codes.size(), rounds);
    std::printf("families that ran:");
    for (int f = 0; f < family_count; ++f)
        if (ran[f]) std::printf(" %s", family_names[f]);
    if (!std::all_of(ran, ran + family_count, [](bool r) { return r; })) {
        std::printf("\nfamilies without ranks (factor not in the tree):");
        for (int f = 0; f < family_count; ++f)
            if (!ran[f]) std::printf(" %s", family_names[f]);
    }
    const double races = static_cast<double>(codes.size()) * rounds;
    const double loop_us = fetch_us + compute_us;
    std::printf("\nengine: %.2f races/s (fetch %.1f%%, compute %.1f%%), %d evaluated\n", races / (engine_us / 1e6),
                100 * calc.fetch_us / engine_us, 100 * (engine_us - calc.fetch_us) / engine_us, evaluated);
    std::printf("loop:   %.2f races/s (fetch %.1f%%, compute %.1f%%), check %llu\n", races / (loop_us / 1e6),
                100 * fetch_us / loop_us, 100 * compute_us / loop_us, check);
    std::printf("ratio engine / loop: %.2f (target 2 at most)\n", engine_us / loop_us);
    if (tfbench::smoke())
        tfbench::smoke_check(ran[own] && ran[jockey], "the runners' own runs and jockeys gave no ranks: the world "
                             "has too little history");
    return tfbench::smoke_end(0);
}
