// The race calendar (ZQCALENDER) and the year range (ZQYEAR): results and
// race cards each count the races they newly register, each in its own
// columns, so neither overwrites what the other counted.
#include <algorithm>
#include <cstring>

#include "tfbase.h"
#include "zq_race.h"

namespace tfstore {

// The state of one importer. The statements take their values from the Row objects they were bound
// to in prepare, so a value is set in the row first and execute then sends it. Both importers work
// on the same table rows, and who decides which columns belong to this one.
struct RaceCounters::Impl {
    Counter who;
    bool ready = false;
    SQLHDBC hdbc = SQL_NULL_HDBC;

    // The date's row as it stands, and the key of the lookup.
    Row cal{"ZQCALENDER",
            {"RDATE", "KCNT", "RACEKCODE1", "KAIHI1", "SEIRCNT1", "DENRCNT1", "RACEKCODE2", "KAIHI2",
             "SEIRCNT2", "DENRCNT2", "RACEKCODE3", "KAIHI3", "SEIRCNT3", "DENRCNT3"}};
    // Looks up by the RDATE set in cal and puts the row it finds back into cal.
    RowReader cal_read;
    // The slots with this importer's counter only.
    std::unique_ptr<Row> cal_upd;
    Stmt cal_update;
    Row cal_new{"ZQCALENDER",
                {"RDATE", "KCNT", "RACEKCODE1", "KAIHI1", "SEIRCNT1", "DENRCNT1", "YOBI11", "YOBI12",
                 "YOBI13", "RACEKCODE2", "KAIHI2", "SEIRCNT2", "DENRCNT2", "YOBI21", "YOBI22",
                 "YOBI23", "RACEKCODE3", "KAIHI3", "SEIRCNT3", "DENRCNT3", "YOBI31", "YOBI32",
                 "YOBI33"}};
    Stmt cal_insert;

    Row year{"ZQYEAR"};
    RowReader year_read;
    Stmt year_update;  // this importer's pair only
    Stmt year_insert;

    const char* counter() const { return who == Counter::kResults ? "SEIRCNT" : "DENRCNT"; }
    const char* min_col() const { return who == Counter::kResults ? "MINYEARSEI" : "MINYEARDEN"; }
    const char* max_col() const { return who == Counter::kResults ? "MAXYEARSEI" : "MAXYEARDEN"; }
    // Joins column name and slot number: RACEKCODE and 2 give RACEKCODE2.
    std::string slot(const char* base, int n) const { return base + std::to_string(n); }
};

RaceCounters::RaceCounters(Counter who) : d_(std::make_unique<Impl>()) { d_->who = who; }
// Defined here because Impl is complete only in this file, and unique_ptr needs the complete type
// to delete it.
RaceCounters::~RaceCounters() = default;

// Has to succeed before count can register anything; until then both updates return 0. The chain
// stops at the first statement that cannot be prepared or bound.
bool RaceCounters::prepare(SQLHDBC hdbc) {
    Impl& d = *d_;
    d.hdbc = hdbc;
    // cal_upd must exist before the chain below, which builds its SQL from it and binds to it. The
    // other importer's counter is left out of the column list, so an update cannot write back an
    // outdated value of it.
    if (d.who == Counter::kResults)
        d.cal_upd = std::make_unique<Row>(
            "ZQCALENDER", std::initializer_list<std::string_view>{
                              "RDATE", "KCNT", "RACEKCODE1", "KAIHI1", "SEIRCNT1", "RACEKCODE2",
                              "KAIHI2", "SEIRCNT2", "RACEKCODE3", "KAIHI3", "SEIRCNT3"});
    else
        d.cal_upd = std::make_unique<Row>(
            "ZQCALENDER", std::initializer_list<std::string_view>{
                              "RDATE", "KCNT", "RACEKCODE1", "KAIHI1", "DENRCNT1", "RACEKCODE2",
                              "KAIHI2", "DENRCNT2", "RACEKCODE3", "KAIHI3", "DENRCNT3"});
    // The order minimum, maximum must match the bind_some call below. There is no where clause,
    // since ZQYEAR is kept as a single row.
    std::string year_set = std::string("update ZQYEAR set ") + d.min_col() + "=?, " + d.max_col() + "=?";
    d.ready =
        d.cal_read.prepare(hdbc,
                           d.cal_read.select(d.cal, {"RDATE", "KCNT", "RACEKCODE1", "KAIHI1", "SEIRCNT1",
                                                     "DENRCNT1", "RACEKCODE2", "KAIHI2", "SEIRCNT2",
                                                     "DENRCNT2", "RACEKCODE3", "KAIHI3", "SEIRCNT3",
                                                     "DENRCNT3"}) +
                               " from ZQCALENDER where RDATE=?",
                           d.cal, {"RDATE"}) &&
        d.cal_update.prepare(hdbc, d.cal_upd->update_sql({"RDATE"})) &&
        d.cal_upd->bind_update(d.cal_update, {"RDATE"}) &&
        d.cal_insert.prepare(hdbc, d.cal_new.insert_sql()) && d.cal_new.bind_all(d.cal_insert) &&
        d.year_read.prepare(
            hdbc,
            d.year_read.select(d.year, {"MINYEARSEI", "MAXYEARSEI", "MINYEARDEN", "MAXYEARDEN"}) +
                " from ZQYEAR",
            {}) &&
        d.year_update.prepare(hdbc, year_set) &&
        d.year.bind_some(d.year_update, {d.min_col(), d.max_col()}) &&
        d.year_insert.prepare(hdbc, d.year.insert_sql()) && d.year.bind_all(d.year_insert);
    if (!d.ready) dbgprintf("%s:%d【calendar】statements not prepared\n", "zq_calendar", __LINE__);
    return d.ready;
}

// Expects at least 20 characters. In "05200803041120080420" the year is 2008 (from offset 2),
// KAIHI is 0304 (from 6) and the date 20080420 (from 12). A failure is only logged, and the
// calendar is tried even if the year range failed. Call it once per newly registered race, as each
// call adds one.
void RaceCounters::count(const char* head) {
    if (!update_year_range(mui(head + 2, 4)))
        dbgprintf("%s:%d【calendar】year range missed %.12s\n", "zq_calendar", __LINE__, head);
    if (!update_race_calendar(head))
        dbgprintf("%s:%d【calendar】calendar missed %.12s\n", "zq_calendar", __LINE__, head);
}

// Widens this importer's pair of years to include y. Returns 1 also when there is nothing to
// write, 0 on a failed statement. With 1998 to 2003 stored, 2005 gives 1998 to 2005, while 2000
// changes nothing.
int RaceCounters::update_year_range(int y) {
    Impl& d = *d_;
    if (!d.ready) return 0;
    if (y <= 0) return 1;  // no year to count
    Row& r = d.year;
    r.clear();
    int got = d.year_read.read();
    if (got < 0) return 0;
    const int mn = r.find(d.min_col()), mx = r.find(d.max_col());
    // No row yet: the first race makes it, with the same year at both ends and the other
    // importer's pair left cleared.
    if (got == 0) {
        r.clear();
        r.set_int(mn, y);
        r.set_int(mx, y);
        return d.year_insert.execute() ? 1 : 0;
    }
    // 0 is what the other importer's first race leaves here: no year yet.
    int lo = r.integer(mn) <= 0 ? y : std::min(r.integer(mn), y);
    // The maximum needs no special case for 0, as a real year is larger anyway.
    int hi = std::max(r.integer(mx), y);
    if (lo == r.integer(mn) && hi == r.integer(mx)) return 1;
    r.set_int(mn, lo);
    r.set_int(mx, hi);
    return d.year_update.execute() ? 1 : 0;
}

// Adds one race to its meeting's slot in the row of the date. Returns 0 only when a statement
// fails or was never prepared.
int RaceCounters::update_race_calendar(const char* head) {
    Impl& d = *d_;
    if (!d.ready) return 0;
    // The first two characters plus the date identify the meeting. Offsets 10 and 11 are left out,
    // so heads that differ only there count in the same slot.
    const std::string meeting = std::string(head, 2) + std::string(head + 12, 8);
    const std::string kaihi(head + 6, 4);
    const int rdate = mui(head + 12, 8);

    Row& c = d.cal;
    c.clear();
    // The lookup reads its key from this row, so the date must be set after the clear and before
    // the read.
    c.set_int(c.find("RDATE"), rdate);
    int got = d.cal_read.read();
    if (got < 0) return 0;
    if (got == 0) {
        Row& n = d.cal_new;
        n.clear();  // empty slots 2 and 3, every counter 0
        n.set_int(n.find("RDATE"), rdate);
        n.set_int(n.find("KCNT"), 1);
        n.set_text(n.find("RACEKCODE1"), meeting);
        n.set_text(n.find("KAIHI1"), kaihi);
        n.set_int(n.find(d.slot(d.counter(), 1)), 1);
        return d.cal_insert.execute() ? 1 : 0;
    }

    // An existing date row is always updated, whatever its KCNT says.
    int kcnt = std::clamp(c.integer(c.find("KCNT")), 0, 3);
    int hit = 0;
    // Looks only at the slots in use; text left in a slot beyond KCNT is not compared.
    for (int n = 1; n <= kcnt && !hit; ++n)
        if (meeting == c.text(c.find(d.slot("RACEKCODE", n)))) hit = n;
    if (hit) {
        int s = c.find(d.slot(d.counter(), hit));
        c.set_int(s, c.integer(s) + 1);
    } else if (kcnt < 3) {
        // Takes the next free slot: a KCNT of 1 becomes 2 and the meeting goes into slot 2, with
        // this importer's counter starting at 1.
        hit = ++kcnt;
        c.set_text(c.find(d.slot("RACEKCODE", hit)), meeting);
        c.set_text(c.find(d.slot("KAIHI", hit)), kaihi);
        c.set_int(c.find(d.slot(d.counter(), hit)), 1);
    } else {
        return 1;  // a fourth meeting of the day is not counted
    }
    // The three slots are copied over whole, because the update writes them all; a slot left out
    // here would be emptied by the clear.
    Row& u = *d.cal_upd;
    u.clear();
    u.set_int(u.find("RDATE"), rdate);
    u.set_int(u.find("KCNT"), kcnt);
    for (int n = 1; n <= 3; ++n) {
        for (const char* base : {"RACEKCODE", "KAIHI"})
            u.set_text(u.find(d.slot(base, n)), c.text(c.find(d.slot(base, n))));
        u.set_int(u.find(d.slot(d.counter(), n)), c.integer(c.find(d.slot(d.counter(), n))));
    }
    return d.cal_update.execute() ? 1 : 0;
}

}  // namespace tfstore
