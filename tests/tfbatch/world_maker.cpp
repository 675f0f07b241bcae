// Makes the batch predictor's test world from the sample world of 2004 to
// 2006: the world's databases, an empty prediction database, and race cards
// the sample's weekends lack, written with the record writer and
// registered:
//   - 3 January 2004 at 京都 alone (a one-course day): races 1 (8 runners),
//     2 (9) and 3 (12);
//   - 23 December 2006 at 中山 alone: races 1 (8 runners) and 2 (9).
// The runners are horses of the world, so the theories find their runs.
//   tfbatch_world_maker <sample world> <out>
// keeps <out> while it is newer than the world and this program.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "recwriter.h"
#include "schema.h"
#include "tfbase/bracket.h"
#include "tflogic/code_table.h"
#include "tflogic/db.h"
#include "win/path.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace fs = std::filesystem;

namespace {

// False when either file is missing, so a first run always builds. The comparison is strict: two
// files with the same time count as not newer, which leads to a rebuild rather than to keeping a
// stale world.
bool newer(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::last_write_time(a, ec) > fs::last_write_time(b, ec);
}

// The callback handed to ZQB_register; it ignores its arguments and returns 0 on every call.
int quiet(int, int, const char*) { return 0; }

std::string u8(const char* cp932) { return win::cp932_to_utf8(cp932); }

// What one card leaves for the next: the file counter, the serial and the list of horses. The work
// directory must exist and horses must be filled before card is called.
struct Maker {
    fs::path work;
    int files = 0;
    // Grows by one a card and is added to the card's date as a number for MKDATE: the first card
    // gets 20040103 + 1 = 20040104, the fourth 20061223 + 4 = 20061227. The header and the runners
    // of one card share the value.
    long long serial = 0;
    // Codes in ascending order. Card takes them modulo the size, so an empty list would divide by
    // zero; main stops below 20.
    std::vector<std::string> horses;

    // Records reach the databases only through a file: they are joined, written, registered and
    // the file is removed. The counter runs over all kinds, so the first card uses kind5-1.zq3 and
    // kind12-2.zq3. After a failure the file stays until main removes the work directory.
    bool reg(int kind, const std::vector<recwriter::Record>& records) {
        auto path = work / ("kind" + std::to_string(kind) + "-" + std::to_string(++files) + ".zq3");
        recwriter::write_file(path, recwriter::join(records));
        if (ZQB_register(kind, win::from_fs_path(path).c_str(), &quiet, nullptr) != 0) {
            std::fprintf(stderr, "registering kind %d failed\n", kind);
            return false;
        }
        fs::remove(path);
        return true;
    }

    // One race card: place, date, meeting, day, race and the number of
    // runners; runner i gets horse `first + i` of the world.
    bool card(const std::string& place, const std::string& date, int kai, int nichi, int race, int runners,
              int first, const char* name) {
        char code[16];
        std::snprintf(code, sizeof code, "%s%s%02d", place.c_str(), date.c_str(), race);
        char k[4], d[4], r[4];
        std::snprintf(k, sizeof k, "%02d", kai);
        std::snprintf(d, sizeof d, "%02d", nichi);
        std::snprintf(r, sizeof r, "%02d", race);
        const long long made = std::stoll(date) + ++serial;
        recwriter::Record head("racecard1");
        head.set("BASYOCD", place).set("year", date.substr(0, 4)).set("KAI", k).set("KAISAI", d).set("RACE", r);
        head.set("date", date).set("NSEIGEN", "3").set("JYONS", "5").set("JYOKEN1", race == 3 ? "00500" : "00003");
        head.set("SHIBADA", race % 2 ? "1" : "0").set("USA", "0").set("KYORI", 1200 + 200 * race);
        head.set("TOSU", runners).set("HASOU", "10:05").set("MKDATE", made);
        if (name) head.set("TOKU15", u8(name));
        // The header goes in first, and a card whose header fails registers no runners.
        if (!reg(5, {head})) return false;
        std::vector<recwriter::Record> recs;
        for (int i = 0; i < runners; ++i) {
            recwriter::Record h("racecard2");
            h.set("place", place).set("year", date.substr(0, 4)).set("kai", k).set("nichi", d).set("race", r);
            h.set("date", date);
            // Wraps round a short list: runner index 11 from first 17 is 28, which among 20 horses
            // is horse 8. No card has more than 12 runners, so with at least 20 horses none runs
            // twice in one race.
            const std::string& umacd = horses[static_cast<std::size_t>(first + i) % horses.size()];
            h.set("WAKBAN", frame_of(runners, i + 1)).set("UMABAN", i + 1).set("UMACD", umacd);
            h.set("KBAMEI", u8("バッチホース") + std::to_string(first + i)).set("SEIBET", std::string(1, "012"[i % 3]));
            // Weights vary by position: i = 0, 1 and 5 give 550, 560 and 570, while i = 2 and 7
            // give 545.
            h.set("NENREI", 3 + i % 4).set("KINRYO", i % 5 == 2 ? 545 : 550 + 10 * (i % 3));
            h.set("BKISYCD", "01001").set("BKISYU", u8("騎手")).set("BKYUSCD", "01001").set("BKYUSYA", u8("厩舎"));
            h.set("KYSYOZOK", "00").set("RTMKMM", std::string(1, "123 "[i % 4])).set("BYOSO", std::string(1, "01234 "[i % 6]));
            h.set("BLINK", i % 4 == 1 ? "1" : " ").set("UMAKICD", i == 2 ? "21" : "00").set("MKDATE", made);
            recs.push_back(h);
        }
        return reg(12, recs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tfbatch_world_maker <sample world> <out>\n");
        return 2;
    }
    fs::path world = argv[1], out = argv[2];
    fs::path self = fs::read_symlink("/proc/self/exe");
    // The stamp must be newer than the sample world's stamp and than this executable, so a rebuilt
    // program makes its world again.
    if (newer(out / "done", world / "done") && newer(out / "done", self)) return 0;
    // A stale world goes entirely, its old stamp included, so a run that fails later can't be
    // taken for a finished one.
    fs::remove_all(out);
    fs::create_directories(out / "data");
    fs::copy(world / "dbf", out / "dbf", fs::copy_options::recursive);
    // Has to follow the copy, which creates the dbf directory. This call and ZQB_start_c report
    // success as 1, unlike ZQB_register and the init functions, which return 0.
    if (ZQB_mk_DBfile(win::from_fs_path(out / "dbf" / "khsdb3.mdb").c_str()) != 1) return 1;

    // The world's horses, in code order.
    Maker m;
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2((out / "dbf" / "zq3db.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        // Characters 3 to 6 of a race code are the year, after the two of the place. The ordering
        // makes the same world give the same runners.
        sqlite3_prepare_v2(db, "select distinct UMACD from ZQDEN2 where substr(RACECD,3,4) = '2006' order by UMACD limit 40", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) m.horses.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    if (m.horses.size() < 20) {
        std::fprintf(stderr, "the world has %zu horses\n", m.horses.size());
        return 1;
    }
    m.work = out / "work";
    fs::create_directories(m.work);
    if (ZQB_start_c(win::from_fs_path(out / "dbf" / "zq3db.mdb").c_str()) != 1) return 1;
    // Joining an empty name leaves a separator at the end of the data path.
    if (init_db_ex(win::from_fs_path(out / "data" / "").c_str(), 0) != 0 || init_code_table() != 0) return 1;
    // The first failing card skips the rest, but the shutdown below still runs, in the reverse
    // order of the start.
    bool ok = m.card("00", "20040103", 1, 1, 1, 8, 0, nullptr) && m.card("00", "20040103", 1, 1, 2, 9, 8, nullptr) &&
              m.card("00", "20040103", 1, 1, 3, 12, 17, "新春ステークス") &&
              m.card("05", "20061223", 5, 7, 1, 8, 3, nullptr) && m.card("05", "20061223", 5, 7, 2, 9, 11, nullptr);
    term_code_table();
    term_db_ex();
    ZQB_end();
    fs::remove_all(m.work);
    if (!ok) return 1;
    // Written last, once every card is registered and the databases are closed, because its
    // presence lets the next run skip the work.
    std::FILE* f = std::fopen((out / "done").c_str(), "w");
    if (!f || std::fclose(f) != 0) return 1;
    return 0;
}
