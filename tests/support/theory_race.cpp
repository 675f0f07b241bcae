/*
 * Builds a scratch race database for tests by way of the program's own registration. The Fixture
 * constructor makes the folders and an empty database, then horse, sire, jockey, stable, result,
 * card and special only queue records in memory. Nothing queued reaches the database until commit,
 * which writes each queue to a file and registers it under its kind number. hand_made queues a
 * fixed set of runners and races and does not call commit itself. Races are identified by a
 * 12-character code: place (2), date as YYYYMMDD (8) and race number (2).
 */
#include "theory_race.h"

#include <algorithm>
#include <stdexcept>

#include "peer_process.h"
#include "schema.h"
#include "win/path.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace theoryrace {

namespace {

std::string cp(const std::filesystem::path& p) { return win::from_fs_path(p); }

// Zero-padded decimal for fixed-width fields: digits(7, 3) is "007". A number too long for its
// field throws instead of being cut, so a wrong test value cannot pass as another one.
std::string digits(int v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) > width) throw std::length_error("no room for " + s);
    return std::string(static_cast<size_t>(width) - s.size(), '0') + s;
}

// The race head of every race record, from the race code.
void head(recwriter::Record& r, const Race& race, bool upper) {
    // Race records take most of these fields under upper-case names and runner records under
    // lower-case ones, with the same values. Code 052003030103 gives place 05, year 2003, date
    // 20030301 and race 03.
    const std::string& c = race.code;
    r.set(upper ? "BASYOCD" : "place", c.substr(0, 2)).set("year", c.substr(2, 4));
    r.set(upper ? "KAI" : "kai", digits(race.kai, 2)).set(upper ? "KAISAI" : "nichi", digits(race.nichi, 2));
    r.set(upper ? "RACE" : "race", c.substr(10, 2)).set("date", c.substr(2, 8));
}

// The runner count is the number of runs passed in unless race.tosu is zero or more, which lets a
// test state a count that disagrees with the runner records. A blank hirsyo leaves its field
// unset.
void race_fields(recwriter::Record& r, const Race& race, int runners) {
    head(r, race, true);
    r.set("GRADE", std::string(1, race.grade)).set("JYOKEN1", race.jyoken1);
    r.set("NSEIGEN", std::string(1, race.nseigen)).set("SHIBADA", std::string(1, race.surface));
    if (race.hirsyo != ' ') r.set("HIRSYO", std::string(1, race.hirsyo));
    r.set("KYORI", race.distance).set("TOSU", race.tosu >= 0 ? race.tosu : runners).set("MKDATE", std::stoll(race.code.substr(2, 8)));
}

// The runner's entry of results, cards and special registrations.
void entry_fields(recwriter::Record& r, const Run& run) {
    // The names are made from the codes, so they differ from those queued by horse, jockey and
    // stable for the same codes.
    r.set("UMACD", run.umacd).set("KBAMEI", "H" + run.umacd).set("UMAKICD", "01");
    r.set("KINRYO", run.kinryo).set("BKISYCD", run.jockey).set("BKISYU", "J" + run.jockey);
    r.set("BKYUSCD", run.stable).set("KYUSYA", "S" + run.stable).set("BKYUSYA", "S" + run.stable);
    r.set("BYOSO", std::string(1, run.byoso));
}

void runner_fields(recwriter::Record& r, const Run& run, bool finished) {
    // Two runner numbers share a bracket and the last bracket takes the overflow: 1 and 2 give 1,
    // 15 and 16 give 8, and 17 would give 9 but is held at 8.
    r.set("WAKBAN", std::min((run.umaban + 1) / 2, 8)).set("UMABAN", run.umaban);
    entry_fields(r, run);
    // Cards stop here, so times and placings set on a Run have no effect on them.
    if (!finished) return;
    r.set("GATE", run.gate >= 0 ? run.gate : run.umaban).set("NINKI", run.ninki).set("ODDS", digits(run.odds, 5));
    // The two placings agree unless cyakjun is given, which replaces the first alone.
    r.set("CYAKJUN", run.cyakjun.empty() ? digits(run.chaku, 2) : run.cyakjun).set("NYUCYAK", digits(run.chaku, 2));
    if (!run.cyakfuk.empty()) r.set("CYAKFUK", run.cyakfuk);
    if (run.spindex) r.set("SPSISU", run.spindex);
    // Times are in tenths of a second and stored as minute, seconds and tenth: 705 becomes 1, 10
    // and 5, so "1105". Zero means no time and leaves the field unset; 6000 or more needs a second
    // minute digit and throws.
    if (run.time) r.set("KTIME", digits(run.time / 600, 1) + digits(run.time / 10 % 60, 2) + digits(run.time % 10, 1));
    r.set("TIMESA", digits(run.timesa, 3));
    if (run.first3f) r.set("UZENH3", digits(run.first3f, 3));
    if (run.last3f) r.set("UKOUH3", digits(run.last3f, 3));
}

// The callback reg hands to ZQB_register; it drops its arguments and returns 0.
int quiet(int, int, const char*) { return 0; }

}  // namespace

Fixture::Fixture(const std::string& name) : root(testsupport::scratch_dir(name)) {
    namespace fs = std::filesystem;
    // The database is created inside dbf, so the folders come first.
    fs::create_directories(root / "dbf");
    fs::create_directories(root / "data");
    fs::create_directories(root / "bin");
    if (ZQB_mk_newDB(cp(root / "dbf" / "zq3db.mdb").c_str()) != 1) throw std::runtime_error("no new database");
}

std::string Fixture::data() const { return cp(root / "data"); }

void Fixture::horse(const std::string& umacd, const std::string& name, const std::string& sire,
                    const std::string& sirename) {
    recwriter::Record r("horse");
    r.set("UMACD", umacd).set("KBAMEI", name).set("SYUBOCD", sire).set("UMAKICD", "01").set("MKDATE", 20030101);
    if (!sirename.empty()) r.set("FNAME", sirename);
    horses_.push_back(r);
}

void Fixture::sire(const std::string& code, const std::string& name, char tdat) {
    recwriter::Record r("sire");
    r.set("SYUBOCD", code).set("TBAMEI", name).set("TDAT", std::string(1, tdat)).set("MKDATE", 20030101);
    sires_.push_back(r);
}

void Fixture::jockey(const std::string& code, const std::string& name) {
    recwriter::Record r("jockey");
    r.set("BKISYCD", code).set("KISYU", name).set("BKISYU", name).set("DELFLG", "0").set("MKDATE", 20030101);
    jockeys_.push_back(r);
}

void Fixture::stable(const std::string& code, const std::string& name) {
    recwriter::Record r("stable");
    r.set("BKYUSCD", code).set("KYUSYA", name).set("BKYUSYA", name).set("DELFLG", "0").set("MKDATE", 20030101);
    stables_.push_back(r);
}

// Queues one race record and one record for each run. Both carry the race head, which is what ties
// a runner to its race.
void Fixture::result(const Race& race, const std::vector<Run>& runs) {
    recwriter::Record r("results1");
    race_fields(r, race, static_cast<int>(runs.size()));
    r.set("BABA", std::string(1, race.baba));
    races_.push_back(r);
    for (const Run& run : runs) {
        recwriter::Record c("results2");
        head(c, race, false);
        runner_fields(c, run, true);
        c.set("MKDATE", std::stoll(race.code.substr(2, 8)));
        runners_.push_back(c);
    }
}

void Fixture::card(const Race& race, const std::vector<Run>& runs) {
    recwriter::Record r("racecard1");
    race_fields(r, race, static_cast<int>(runs.size()));
    cards_.push_back(r);
    for (const Run& run : runs) {
        recwriter::Record c("racecard2");
        head(c, race, false);
        runner_fields(c, run, false);
        c.set("RATING", "080").set("MKDATE", std::stoll(race.code.substr(2, 8)));
        cardrunners_.push_back(c);
    }
}

// Fills the head itself, since these records take the lower-case and upper-case names together and
// split the date into NE, GA and HI as numbers. No runner count is written.
void Fixture::special(const Race& race, const std::vector<Run>& runs) {
    const std::string& c = race.code;
    recwriter::Record r("special1");
    r.set("place", c.substr(0, 2)).set("date", c.substr(2, 8)).set("race", c.substr(10, 2));
    r.set("kai", digits(race.kai, 2)).set("nichi", digits(race.nichi, 2));
    r.set("BASYOCD", c.substr(0, 2)).set("KAI", digits(race.kai, 2)).set("KAISAI", digits(race.nichi, 2));
    r.set("RACE", c.substr(10, 2)).set("NE", std::stoll(c.substr(2, 4))).set("GA", std::stoll(c.substr(6, 2)));
    r.set("HI", std::stoll(c.substr(8, 2))).set("GRADE", std::string(1, race.grade)).set("JYOKEN1", race.jyoken1);
    r.set("NSEIGEN", std::string(1, race.nseigen)).set("SHIBADA", std::string(1, race.surface));
    r.set("KYORI", race.distance).set("MKDATE", std::stoll(c.substr(2, 8)));
    specials_.push_back(r);
    int n = 0;
    for (const Run& run : runs) {
        recwriter::Record h("special2");
        h.set("place", c.substr(0, 2)).set("date", c.substr(2, 8)).set("race", c.substr(10, 2));
        // Nominated runners are numbered by their position in runs, from 001, and not by umaban.
        // Three digits allow 999; one more throws.
        h.set("kai", digits(race.kai, 2)).set("nichi", digits(race.nichi, 2)).set("wakuma", digits(++n, 3));
        entry_fields(h, run);
        h.set("MKDATE", std::stoll(c.substr(2, 8)));
        nominated_.push_back(h);
    }
}

// Writes the records to a file of their own and registers it in one open and close of the
// database. The counter in the name keeps a later commit from overwriting an earlier file, as in
// kind1-0.dat. An empty queue leaves no file and does not open the database.
void Fixture::reg(int kind, const std::vector<recwriter::Record>& records) {
    if (records.empty()) return;
    std::string path = cp(root / ("kind" + std::to_string(kind) + "-" + std::to_string(files_++) + ".dat"));
    recwriter::write_file(win::to_fs_path(path), recwriter::join(records));
    if (ZQB_start_c(cp(root / "dbf" / "zq3db.mdb").c_str()) != 1) throw std::runtime_error("cannot open the database");
    int rc = ZQB_register(kind, path.c_str(), &quiet, nullptr);
    // Closed before the result is looked at, so a failed registration does not leave the database
    // open when the exception goes out.
    ZQB_end();
    if (rc != 0) throw std::runtime_error("kind " + std::to_string(kind) + " failed: " + std::to_string(rc));
}

// Sires, jockeys and stables are registered ahead of horses, and each race kind ahead of its
// runners. The queues are emptied only after every kind has succeeded: a second commit then adds
// just what was queued since, while a throw leaves all of them filled.
void Fixture::commit() {
    reg(1, sires_);
    reg(2, jockeys_);
    reg(3, stables_);
    reg(0, horses_);
    reg(4, races_);
    reg(8, runners_);
    reg(5, cards_);
    reg(12, cardrunners_);
    reg(14, specials_);
    reg(15, nominated_);
    for (auto* v : {&horses_, &sires_, &jockeys_, &stables_, &races_, &runners_, &cards_, &cardrunners_, &specials_,
                    &nominated_})
        v->clear();
}

void hand_made(Fixture& f) {
    for (int i = 0; i < 4; ++i) {
        std::string n = std::to_string(i + 1);
        f.sire("200000" + n, "Sire" + n, i == 0 ? '1' : ' ');
        f.horse(horses[i], "Horse" + n, "200000" + n);
        f.jockey("0100" + n, "Jockey" + n);
        f.stable("0100" + n, "Stable" + n);
    }
    // The horse index settles the runner number, jockey and stable together: index 0 is number 1
    // with code 01001 for both. A time of 0 is stored as no time.
    auto run = [](int horse, int time) {
        Run r;
        r.umacd = horses[horse];
        r.umaban = horse + 1;
        r.jockey = r.stable = "0100" + std::to_string(horse + 1);
        r.time = time;
        return r;
    };
    auto race = [](const std::string& code, char surface = '1', int distance = 1200) {
        Race r;
        r.code = code;
        r.surface = surface;
        r.distance = distance;
        return r;
    };

    // Runner 1: two runs at the distance; the best carried 57.0 kg.
    Run r = run(0, 700);
    r.kinryo = 570, r.first3f = 345, r.last3f = 355;
    f.past(race("052003030103"), r);
    r = run(0, 704);
    r.kinryo = 560, r.first3f = 350, r.last3f = 352, r.chaku = 3, r.timesa = 4;
    f.past(race("052003040103"), r);

    // Runner 2: 25 runs at the distance averaging 834.56 tenths (the
    // latest three 835), a faster one on dirt and one on the race day.
    for (int k = 0; k < 25; ++k) {
        // Eleven runs at 834 and fourteen at 835 sum to 20864, and 20864 / 25 is 834.56. The dates
        // go month by month from 2001-01-10 to 2003-01-10, so the slower time falls on the later
        // runs.
        r = run(1, k < 11 ? 834 : 835);
        r.chaku = 2, r.timesa = 5;
        f.past(race("06" + std::to_string(2001 + k / 12) + digits(k % 12 + 1, 2) + "1001"), r);
    }
    r = run(1, 600);
    f.past(race("062003030102", '0'), r);
    f.past(race("052003060101"), r);

    // Runner 3: 1000 m runs around the day the central racecourses' short
    // races lost their first-half 3F, and one at a local racecourse.
    r = run(2, 580);
    // The three runs share the time 580 and differ in their 3F times, so those tell which run was
    // used.
    r.first3f = 340, r.last3f = 350;
    f.past(race("052003052304", '1', 1000), r);
    r.first3f = 300, r.last3f = 330;
    f.past(race("052003052404", '1', 1000), r);
    r.first3f = 320, r.last3f = 340;
    f.past(race("102003052504", '1', 1000), r);

    // Runner 4 is withdrawn; its one run would rank it first.
    r = run(3, 650);
    r.first3f = 300, r.last3f = 300;
    f.past(race("052003030105"), r);

    std::vector<Run> runners;
    for (int i = 0; i < 4; ++i) {
        Run t = run(i, 0);
        t.byoso = i == 3 ? '9' : ' ';
        t.chaku = i + 1;
        runners.push_back(t);
    }
    runners[0].time = 705;
    runners[1].time = 710;
    runners[2].time = 712;
    // Replaces the placing 4 from the loop; with no time set, the withdrawn runner's result has
    // placing 00 and no KTIME.
    runners[3].chaku = 0;
    f.result(race(target), runners);
    f.card(race(target), runners);
    // A card whose runner count says more than its runner records.
    Race other = race(cardonly, '0', 1400);
    other.tosu = 6;
    f.card(other, runners);

    // More nominations than two digits can count.
    std::vector<Run> nominated = runners;
    // With the four runners this makes 100 nominations, the last numbered 100. The added ones
    // differ only in horse code, 1800001 to 1800096, and share the first runner's jockey and
    // stable.
    for (int i = 0; i < 96; ++i) {
        Run n = run(0, 0);
        n.umacd = "18" + digits(i + 1, 5);
        nominated.push_back(n);
    }
    f.special(race(special, '1', 2400), nominated);
}

}  // namespace theoryrace
