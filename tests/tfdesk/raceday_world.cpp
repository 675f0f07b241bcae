// desk_raceday_world: the race-day suite's world, made once per build: a
// copy of the desk world with what the sample does not make registered from
// record-writer files (raceday_world.h names it): a day of two racecourses
// with one jockey riding at both, jockeys and stables with wins of the year
// beside one of each with last year's, and special registrations after
// every card.
//
//   desk_raceday_world <desk world> <out>
//
// A world newer than the desk world and this program is kept.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "raceday_world.h"
#include "recwriter.h"
#include "world_writer.h"
#include "tfbase/bracket.h"
#include "win/path.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace fs = std::filesystem;
using recwriter::Record;
using namespace racedayworld;
using namespace deskworld;

namespace {

// Japanese literals are held as CP932 and pass through here on their way into a record, so what
// set receives is UTF-8.
std::string u8(const char* cp932) { return win::cp932_to_utf8(cp932); }

// Horse codes of the world, so the runners have masters.
std::vector<std::string> world_horses(const fs::path& db, int n) {
    // Ordering by UMACD makes the limited pick repeatable from one build to the next. The callers
    // index the result modulo its size, so it must hold at least one horse.
    return horse_codes(db, "select UMACD from ZQHORSE order by UMACD limit ?1", n);
}

// Pads to at least two digits, so 7 gives "07"; a value of 100 or more would come out wider than
// the fields cut from a race code.
std::string two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Joins the four counts without separators, each zero-padded: {20, 10, 5, 15} at width 3 gives
// "020010005015". A count with more digits than the width is not cut and would shift those after
// it.
std::string counts(const int (&c)[4], int width) {
    std::string out;
    for (int v : c) {
        char b[8];
        std::snprintf(b, sizeof b, "%0*d", width, v);
        out += b;
    }
    return out;
}

// The day of two racecourses: cards and runners.
void two_places(const std::vector<std::string>& horses) {
    long long serial = 20071227;
    // Runs on across races and both courses, so neighbouring runners get different horses until
    // the list is used up and wraps to its start.
    std::size_t next = 0;
    for (const Course& c : {nakayama, hanshin}) {
        for (int race = 1; race <= c.races; ++race) {
            // Characters 2 to 5 of the code are the year, which the card and its runners both take
            // from here so that they agree.
            const std::string code = two_places_code(c, race);
            Record card("racecard1");
            card.set("BASYOCD", c.code).set("year", code.substr(2, 4)).set("KAI", two(two_places_kai));
            card.set("KAISAI", two(two_places_nichi)).set("RACE", two(race)).set("date", two_places_day);
            card.set("NSEIGEN", "3").set("JYONS", "5").set("JYOKEN1", "00004").set("SHIBADA", "1").set("USA", "0");
            // The start time is built from the race number: race 3 gives "13:00". The form holds
            // for one-digit race numbers.
            card.set("KYORI", 1600).set("TOSU", two_places_runners).set("HASOU", "1" + std::to_string(race) + ":00");
            card.set("TOKU15", u8("二場テスト")).set("MKDATE", serial);
            // Each card is registered as a batch of one, ahead of the batch with its runners.
            reg(5, {card});
            std::vector<Record> runners;
            for (int n = 1; n <= two_places_runners; ++n) {
                Record r("racecard2");
                r.set("place", c.code).set("year", code.substr(2, 4)).set("kai", two(two_places_kai));
                r.set("nichi", two(two_places_nichi)).set("race", two(race)).set("date", two_places_day);
                r.set("WAKBAN", frame_of(two_places_runners, n)).set("UMABAN", n);
                r.set("UMACD", horses[next++ % horses.size()]).set("KBAMEI", u8("ニジョウ"));
                r.set("SEIBET", "0").set("NENREI", 4).set("KINRYO", 560);
                // Horse 1 everywhere: the travelling jockey; the others each
                // race's own.
                if (n == 1) {
                    r.set("BKISYCD", travelling_jockey).set("KISYU", u8(travelling_name)).set("BKISYU", u8("フタバ"));
                } else {
                    char jc[8];
                    // The code depends on the course and the runner number, not on the race:
                    // runner 2 is "09602" in each race of a course whose second code digit is 5,
                    // and "09702" at the other.
                    std::snprintf(jc, sizeof jc, "09%c%02d", c.code[1] == '5' ? '6' : '7', n);
                    r.set("BKISYCD", jc).set("KISYU", u8("地元騎手")).set("BKISYU", u8("地元"));
                }
                r.set("BKYUSCD", "01001").set("BKYUSYA", u8("厩舎")).set("KYSYOZOK", "00").set("MKDATE", serial);
                runners.push_back(r);
            }
            reg(12, runners);
        }
    }
}

// Masters with this year's figures dated mkdate.
void masters(const Ranked& r, bool jockey, long long mkdate) {
    // The flag selects the record type, the key and name fields and, at the end, the kind number
    // given to reg; these must stay in step.
    Record m(jockey ? "jockey" : "stable");
    if (jockey) {
        m.set("BKISYCD", r.code).set("KISYU", u8(r.name)).set("BKISYU", u8("ランク")).set("SHIKAKU", "2");
        m.set("MINARAI", "0");
    } else {
        m.set("BKYUSCD", r.code).set("KYUSYA", u8(r.name)).set("BKYUSYA", u8("ランク")).set("RTMKMM", "2");
    }
    m.set("KANA", u8(r.name)).set("SENEGAHI", 19700101).set("TOUZAI", jockey ? "1" : "2").set("DELFLG", "0");
    // The same counts go in twice, at three and at five digits: 20 becomes "020" here and "00020"
    // in the RTOTAL pair.
    m.set("TOTAL", counts(r.flat, 3)).set("HTOTAL", counts(r.jumps, 3));
    m.set("RTOTAL", counts(r.flat, 5)).set("HRTOTAL", counts(r.jumps, 5));
    // Derived from the first count of flat and jumps together: 20 and 0 give 20000.
    m.set("HONSHOU", 1000 * (r.flat[0] + r.jumps[0])).set("FUKASHO", 0).set("HHONSHOU", 0).set("HFUKASHO", 0);
    m.set("MKDATE", mkdate);
    reg(jockey ? 2 : 3, {m});
}

// The two last-year masters take the same path as the ranked ones and have real counts; their
// MKDATE in 2007 instead of 2008 is what sets them apart.
void rankings() {
    for (const Ranked& r : ranked_jockeys) masters(r, true, 20080106);
    for (const Ranked& r : ranked_stables) masters(r, false, 20080106);
    const Ranked old_jockey{"09924", last_year_jockey, {20, 10, 5, 15}, {0, 0, 0, 0}};
    const Ranked old_stable{"09934", last_year_stable, {20, 10, 5, 15}, {0, 0, 0, 0}};
    masters(old_jockey, true, 20071228);
    masters(old_stable, false, 20071228);
}

void specials(const std::vector<std::string>& horses) {
    const std::string& code = special_race;
    Record r("special1");
    // The race code is cut by position: two characters of place, eight of date, two of race. It
    // needs all twelve, and digits in the date, since stoll throws on anything else.
    r.set("place", code.substr(0, 2)).set("date", code.substr(2, 8)).set("race", code.substr(10, 2));
    r.set("kai", "01").set("nichi", "07").set("NE", std::stoll(code.substr(2, 4))).set("GA", std::stoll(code.substr(6, 2)));
    r.set("HI", std::stoll(code.substr(8, 2))).set("TOKU15", u8("特別登録テスト")).set("GRADE", "2");
    r.set("JYOKEN1", "00004").set("SHIBADA", "1").set("KYORI", 2000).set("TOSU", special_horses).set("MKDATE", 20080114);
    std::vector<Record> entries;
    for (int i = 0; i < special_horses; ++i) {
        Record e("special2");
        e.set("place", code.substr(0, 2)).set("date", code.substr(2, 8)).set("race", code.substr(10, 2));
        e.set("kai", "01").set("nichi", "07");
        char wakuma[16];
        // A zero followed by the two-digit entry number counted from 1: the first entry gives
        // "001", the twelfth "012".
        std::snprintf(wakuma, sizeof wakuma, "0%02d", i + 1);
        e.bytes(22, wakuma);
        // Indexing starts again at the front of the list, so these entries share horses with the
        // first runners of the two-course day.
        e.set("UMACD", horses[static_cast<std::size_t>(i) % horses.size()]).set("KBAMEI", u8("トクベツ"));
        e.set("SEIBET", "0").set("NENREI", 4).set("KINRYO", 560).set("BKISYCD", "01001").set("KISYU", u8("登録騎手"));
        e.set("BKISYU", u8("登録")).set("BKYUSCD", "01001").set("KYUSYA", u8("登録厩舎")).set("MKDATE", 20080114);
        entries.push_back(e);
    }
    reg(14, {r});
    reg(15, entries);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: desk_raceday_world <desk world> <out>\n");
        return 2;
    }
    program = "desk_raceday_world";
    fs::path in = argv[1];
    out_dir = argv[2];
    // Resolves to the running binary, whose write time lets a rebuilt program force a new world.
    fs::path self = fs::canonical("/proc/self/exe");
    if (!fs::exists(in / "done")) fail("the desk world is missing: " + in.string());
    // Both comparisons are strict: a marker with the same time as either input counts as stale and
    // the world is rebuilt.
    if (fs::exists(out_dir / "done") && fs::last_write_time(out_dir / "done") > fs::last_write_time(in / "done") &&
        fs::last_write_time(out_dir / "done") > fs::last_write_time(self))
        return 0;
    // Removes the old marker along with the data, so a build that stops halfway leaves no "done"
    // and the next run starts over.
    fs::remove_all(out_dir);
    fs::create_directories(out_dir / "data");
    // The registrations go into this copy, leaving the desk world as it was for its other users.
    fs::copy(in / "dbf", out_dir / "dbf", fs::copy_options::recursive);
    std::vector<std::string> horses = world_horses(out_dir / "dbf" / "zq3db.mdb", 40);
    std::string db = win::from_fs_path(out_dir / "dbf" / "zq3db.mdb");
    // The registrations below run between this start and ZQB_end; a return other than 1 ends the
    // build before any record is written.
    if (ZQB_start(db.c_str()) != 1) fail("cannot open " + db);
    two_places(horses);
    rankings();
    specials(horses);
    ZQB_end();
    // Written last, after the database is closed, because its presence and time are what the next
    // run trusts. The fclose result is checked too, as a write error may only show there.
    std::FILE* f = std::fopen((out_dir / "done").c_str(), "w");
    if (!f || std::fclose(f) != 0) fail("cannot mark the world done");
    return 0;
}
