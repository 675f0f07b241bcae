// What the desk suites' world programs share: stopping with what went
// wrong, registering records as the data service's files, and the horse
// codes the world already has.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "recwriter.h"
#include "win/path.h"
#include "zq_register.h"

namespace deskworld {

// The program's name for its messages, and the world it writes.
inline const char* program = "desk world";
inline std::filesystem::path out_dir;

// Stops the program; the world is left unmarked, so it is made again.
[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    std::exit(1);
}

inline int quiet(int, int, const char*) { return 0; }

// The records written as one file of the kind and registered.
inline void reg(int kind, const std::vector<recwriter::Record>& records) {
    static int files = 0;
    const std::filesystem::path p = out_dir / ("kind" + std::to_string(kind) + "-" + std::to_string(++files) + ".zq3");
    recwriter::write_file(p, recwriter::join(records));
    const int rc = ZQB_register(kind, win::from_fs_path(p).c_str(), &quiet, nullptr);
    std::filesystem::remove(p);
    if (rc != 0) fail("kind " + std::to_string(kind) + " not registered: " + std::to_string(rc));
}

// n horse codes the query (with ?1 for n) answers from the world's database.
inline std::vector<std::string> horse_codes(const std::filesystem::path& db, const char* sql, int n) {
    std::vector<std::string> out;
    sqlite3* s = nullptr;
    if (sqlite3_open_v2(db.c_str(), &s, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) fail("cannot read " + db.string());
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s, sql, -1, &st, nullptr);
    sqlite3_bind_int(st, 1, n);
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(s);
    if (static_cast<int>(out.size()) < n) fail("the world has too few horses");
    return out;
}

}  // namespace deskworld
