// The comment search window's reads: the first block of 100 and five
// 次を検索 of a common word over every season (tflogic's block search, one
// statement per block, none kept open between blocks), against one plain
// SQLite loop giving the same rows in the same order with the same word
// match, in the same run. The world is generated and registered outside
// the clock and cached:
//
//   comment_search_bench [--seasons N] [--cache FOLDER] [--rounds N]
//
// Ten seasons by default. Prints the times and the ratio (layer / SQLite;
// the target is 2 at most). --smoke --world FOLDER: one round on a copy of
// a sample world, the rows checked against a plain count of the comments
// holding the word.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tflogic/comment.h"
#include "tflogic/db.h"
#include "smoke.h"
#include "win/path.h"
#include "world_cache.h"
#include "zq_odbc.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

constexpr int block = 100, blocks = 6;
// "直線", in a quarter of the world's comments.
const char* const word = "\x92\xbc\x90\xfc";

// The same rows by one select stepped to the end of what the blocks show:
// race code and horse code of each, in order.
std::vector<std::string> sqlite_rows(sqlite3* db, int from, int to) {
    char sql[640];
    std::snprintf(sql, sizeof sql,
                  "select S.RACECD,S.KAI,S.KAISAI,ifnull(S.UMABAN,0),S.UMACD,S.KBAMEI,C.KKCOM,S.NEGAHI from ZQSEI2 S "
                  "inner join ZQKKCOM C on S.UMACD=C.UMACD and S.RACECD=C.RACECD where S.NEGAHI>=%d and "
                  "S.NEGAHI<=%d order by S.NEGAHI,S.RACECD,ifnull(S.UMABAN,0),S.UMACD",
                  from, to);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    std::string copy = word;
    std::vector<char*> words(copy.size() / 2 + 1);
    int n = split_comment_words(copy.data(), words.data());
    std::vector<std::string> out;
    char comment[961];
    while (out.size() < static_cast<size_t>(block * blocks) && sqlite3_step(st) == SQLITE_ROW) {
        const char* c = reinterpret_cast<const char*>(sqlite3_column_text(st, 6));
        // The words are looked for in what the record holds.
        std::snprintf(comment, sizeof comment, "%s", c ? c : "");
        if (!match_comment_words(comment, n, words.data())) continue;
        out.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) +
                      reinterpret_cast<const char*>(sqlite3_column_text(st, 4)));
    }
    sqlite3_finalize(st);
    return out;
}

std::vector<std::string> layer_rows(int from, int to) {
    CommentSearch s;
    std::vector<std::string> out;
    if (open_comment_search(s, std::to_string(from).c_str(), std::to_string(to).c_str(), 0, word) != 0) return out;
    std::vector<_tagCOMMENTFINDREC> recs(block);
    for (int b = 0; b < blocks; ++b) {
        int n = find_comment_block(s, recs.data(), block);
        for (int i = 0; i < n; ++i)
            out.push_back(std::string(recs[static_cast<size_t>(i)].RACECD, 12) +
                          std::string(recs[static_cast<size_t>(i)].UMACD, 7));
        if (n <= 0) break;
    }
    return out;
}

// The comments of the period holding the word's bytes, by a plain count.
long long counted_matches(sqlite3* db, int from, int to) {
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db,
                           "select count(*) from ZQSEI2 S inner join ZQKKCOM C on S.UMACD=C.UMACD and "
                           "S.RACECD=C.RACECD where S.NEGAHI between ? and ? and instr(cast(C.KKCOM as blob), ?) > 0",
                           -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_int(st, 1, from);
        sqlite3_bind_int(st, 2, to);
        sqlite3_bind_blob(st, 3, word, static_cast<int>(std::strlen(word)), SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    int seasons = 10, rounds = 5;
    fs::path cache = fs::temp_directory_path() / "turfora-race-card-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seasons") == 0 && i + 1 < argc) seasons = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) cache = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::atoi(argv[++i]);
    }
    if (tfbench::smoke()) rounds = 1;
    const fs::path dir = tfbench::smoke() ? tfbench::smoke_world() : [&] {
        fs::create_directories(cache);
        return tfbench::registered_world(cache, seasons);
    }();
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    int from = 0, to = 0;
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "select min(NEGAHI),max(NEGAHI) from ZQSEI2", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) from = sqlite3_column_int(st, 0), to = sqlite3_column_int(st, 1);
        sqlite3_finalize(st);
    }
    std::string db_path = win::from_fs_path(dir / "dbf" / "zq3db.mdb");
    if (ZQB_start_c(db_path.c_str()) != 1 || init_db_ex(win::from_fs_path(dir / "data").c_str(), 0) != 0) {
        std::fprintf(stderr, "cannot open %s\n", db_path.c_str());
        return 1;
    }
    double layer_ms = 0, sqlite_ms = 0;
    size_t rows = 0;
    // Round by round, the layer and then SQLite, so a change of the
    // machine's load weighs on both alike; the first round warms the caches
    // and checks that both give the same rows.
    for (int round = 0; round <= rounds; ++round) {
        auto start = Clock::now();
        std::vector<std::string> mine = layer_rows(from, to);
        double l = ms_since(start);
        start = Clock::now();
        std::vector<std::string> plain = sqlite_rows(db, from, to);
        double s = ms_since(start);
        if (mine != plain) {
            std::fprintf(stderr, "the rows differ: %zu against %zu\n", mine.size(), plain.size());
            if (tfbench::smoke()) tfbench::smoke_fail("the block search and the plain loop give other rows");
            return 1;
        }
        rows = mine.size();
        if (round == 0) continue;
        layer_ms += l;
        sqlite_ms += s;
    }
    ZQB_end();
    if (tfbench::smoke()) {
        const long long counted = counted_matches(db, from, to);
        tfbench::smoke_check(counted > 0 && static_cast<long long>(rows) == std::min<long long>(counted, block * blocks),
                             "the search gave %zu rows, a plain count %lld comments with the word (at most %d shown)",
                             rows, counted, block * blocks);
    }
    sqlite3_close(db);
    std::printf("%d season(s), %d to %d: %zu rows in %d blocks of %d, %d rounds\n", seasons, from, to, rows, blocks,
                block, rounds);
    std::printf("  tflogic %.2f ms, SQLite %.2f ms, ratio %.2f (target <= 2)\n", layer_ms / rounds, sqlite_ms / rounds,
                layer_ms / sqlite_ms);
    return tfbench::smoke_end(0);
}
