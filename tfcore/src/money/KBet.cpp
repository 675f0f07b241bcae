/*
 * Holds the race days of one year and the bet tickets of one race, and passes ticket changes to
 * the ticket table. searchrace_year fills the days that the day getters index, and search_record
 * fills the tickets. Adding and deleting both build a fixed-width record through setstruct, while
 * commit and rollback act on the table as a whole. The object owns its day lists, the day object
 * last made and the odds of the race last priced, so a pointer it handed out ends when that part
 * is rebuilt.
 */
#include "tfcore/KBet.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "tfbase/records.h"
#include "tfcore/KDayDenma.h"
#include "tfcore/KDaySeiseki.h"
#include "tfcore/KMainraceList.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/calendar.h"
#include "tflogic/denma.h"
#include "tflogic/ticket.h"

namespace {

using uchar = unsigned char;
using Rec = _tagBUYTICKETREC;

// The bytes of a ticket that the file keeps (date to amount).
constexpr size_t kLineLen = sizeof(Rec::NEGAHI) + sizeof(Rec::RACECD) + sizeof(Rec::KIND) + sizeof(Rec::UMA1) +
                            sizeof(Rec::UMA2) + sizeof(Rec::UMA3) + sizeof(Rec::KINGAKU);

int num(const char* field, int n) { return KUtil::getnum(reinterpret_cast<uchar*>(const_cast<char*>(field)), n); }

// A payout product in 10-yen units; INT_MAX stays "no odds", so a product
// beyond the int range stops just below it.
int product(int odds, int amount) {
    if (odds == INT_MAX) return INT_MAX;
    // Widened before multiplying: odds of 300000 at amount 9999 give 2,999,700,000, past the int
    // range, and come out as INT_MAX - 1.
    long long v = static_cast<long long>(odds) * amount;
    return v >= INT_MAX ? INT_MAX - 1 : static_cast<int>(v);
}

void put(char* field, int width, int value) {
    char buf[16];
    // Zero padded, and copied without the terminator: 7 in width 2 becomes "07". The value has to
    // fit, as 123 would leave "12".
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    std::memcpy(field, buf, static_cast<size_t>(width));
}

}  // namespace

bool KBetRec::operator<(const KBetRec& o) const {
    // The ticket number leads, so search_record lists tickets in number order and the other
    // members decide between equal numbers.
    if (no != o.no) return no < o.no;
    if (type != o.type) return type < o.type;
    if (first != o.first) return first < o.first;
    if (type >= 3 && type <= 6 && second != o.second) return second < o.second;
    if (type == 7 && third != o.third) return third < o.third;
    return amount < o.amount;
}

bool KBetRec::operator==(const KBetRec& o) const {
    return no == o.no && type == o.type && first == o.first && second == o.second && third == o.third &&
           amount == o.amount;
}

bool KBetDate::operator<(const KBetDate& o) const {
    if (kind != o.kind) return kind < o.kind;
    int a = list ? list->getdate() : 0, b = o.list ? o.list->getdate() : 0;
    return a < b;
}

KBet::KBet(ZOrivuDI* context) : db(context), dayrace(nullptr), odds(nullptr) {}

KBet::~KBet() {
    deletevector();
    // The odds belong to a race code and not to the year, so deletevector leaves them and they
    // outlast a new search.
    delete odds;
}

void KBet::deletevector() {
    // The day object goes first, since it was built from one of the lists freed below.
    delete dayrace;
    dayrace = nullptr;
    for (KBetDate& d : dates) delete d.list;
    dates.clear();
    records.clear();
}

int KBet::searchrace_year(int year) {
    std::string text = KUtil::getnumstr(year);
    // Days are gathered on the side and replace the members after both queries succeed, so a
    // failure keeps the former year intact.
    std::map<int, KBetDate> days;
    auto drop = [&] {
        for (auto& [date, d] : days) delete d.list;
    };
    // Results first, so that a day with both keeps its result list.
    for (char kind : {char(0), char(1)}) {
        void* recs = kind == 0 ? get_racelist2date_ex(text.c_str()) : get_denmalist2date_ex(text.c_str());
        if (!recs) {
            drop();
            if (db) db->seterror(1002, "", 0);
            return -1;
        }
        auto* r = static_cast<_tagRACELISTREC*>(recs);
        for (int i = 0, n = get_rec_size(recs); i < n; ++i) {
            auto* list = new (std::nothrow) KMainraceList(db, &r[i], true);
            if (!list) {
                drop();
                release_data(recs);
                if (db) db->seterror(1003, "", 0);
                return -1;
            }
            KBetDate& d = days[list->getdate()];
            if (d.list && kind == 1) {
                delete list;
                continue;
            }
            // A second list of the same kind for a date replaces the first. On a fresh entry this
            // deletes null, which does nothing.
            delete d.list;
            d.kind = kind;
            d.list = list;
        }
        release_data(recs);
    }
    // This also empties the tickets read by search_record and frees the current day object.
    deletevector();
    // The map runs upward by date, so walking it backwards puts the latest day at index 0.
    for (auto it = days.rbegin(); it != days.rend(); ++it) dates.push_back(it->second);
    return static_cast<int>(dates.size());
}

int KBet::getdatecount() { return static_cast<int>(dates.size()); }

// Tests the list pointer as well as the index, so callers may dereference the list once this
// holds.
bool KBet::inrange(int day) const { return day >= 0 && day < static_cast<int>(dates.size()) && dates[day].list; }

KDayRace* KBet::makeday(int day, bool min) {
    if (!inrange(day)) return nullptr;
    // One day object exists at a time: making a new one ends the pointer given out before. A bad
    // index returns earlier and leaves the old object alive.
    delete dayrace;
    KMainraceList* list = dates[day].list;
    if (dates[day].kind == 1)
        dayrace = new (std::nothrow) KDayDenma(db, list);
    else
        dayrace = new (std::nothrow) KDaySeiseki(db, list, min);
    return dayrace;
}

KDayRace* KBet::getdayrace(int day) { return makeday(day, false); }

KDayRace* KBet::getdayrace_min(int day) { return makeday(day, true); }

std::string KBet::getdate(int day) { return inrange(day) ? KUtil::getdate(dates[day].list->getdate()) : std::string(); }

int KBet::getdaten(int day) { return inrange(day) ? dates[day].list->getdate() : 0; }

int KBet::getplacecnt(int day) { return inrange(day) ? dates[day].list->getplacecount() : 0; }

std::string KBet::getplace(int day, int meeting) {
    // getplacecnt gives 0 for a bad day, so this one test covers the day index too.
    if (meeting < 0 || meeting >= getplacecnt(day)) return {};
    return dates[day].list->getplace(meeting);
}

int KBet::search_record(KRaceList* race) {
    if (!race) return -1;
    std::string code = race->getcode();
    // Without a full 12-character code there is nothing to look up: the list is emptied and 0
    // returned. A failed query further down gives -1 and keeps the former tickets.
    if (code.size() != 12) {
        records.clear();
        return 0;
    }
    void* recs = get_buy_ticket2code(code.c_str());
    if (!recs) {
        if (db) db->seterror(1002, "", 0);
        return -1;
    }
    records.clear();
    auto* r = static_cast<Rec*>(recs);
    for (int i = 0, n = get_rec_size(recs); i < n; ++i) {
        KBetRec t;
        t.no = r[i].NO;
        // The record counts ticket kinds from '0' and the program from 1, so '0' becomes 1 and '7'
        // becomes 8. setstruct does the reverse.
        t.type = r[i].KIND[0] - '0' + 1;
        t.first = num(r[i].UMA1, 2);
        // Types 1 and 2 name one horse, 3 to 6 two, 7 and 8 three. Places not used are set to 0,
        // so that equal tickets compare equal.
        t.second = t.type <= 2 ? 0 : num(r[i].UMA2, 2);
        t.third = t.type == 7 || t.type == 8 ? num(r[i].UMA3, 2) : 0;
        t.amount = num(r[i].KINGAKU, 4);
        records.push_back(t);
    }
    release_data(recs);
    std::sort(records.begin(), records.end());
    return static_cast<int>(records.size());
}

int KBet::getrecordcount() { return static_cast<int>(records.size()); }

// The pointer goes into the vector itself and ends with the next search_record or searchrace_year.
KBetRec* KBet::getrecord(int index) {
    if (index < 0 || index >= static_cast<int>(records.size())) return nullptr;
    return &records[index];
}

int KBet::check_record(KRaceList* race, KBetRec* t) {
    if (!race || !t) return -1;
    // The record has four digits for the amount, hence the limit of 9999.
    if (t->amount < 1 || t->amount > 9999) return -1;
    const int h = race->gethorsecount();
    const int a = t->first, b = t->second, c = t->third;
    auto in = [](int v, int hi) { return v >= 1 && v <= hi; };
    bool ok = false;
    switch (t->type) {
    case 1:
    case 2:
        ok = in(a, h);
        break;
    case 3: {
        // Brackets go up to 8, or to the horse count in a smaller field. For a pair within one
        // bracket the test asks for 17 - a runners: bracket 8 needs 9 of them, bracket 1 needs 16.
        const int w = std::min(h, 8);
        // A pair of one bracket needs two runners in it.
        ok = in(a, w) && a <= b && b <= w && (a != b || h >= 17 - a);
        break;
    }
    case 4:
    case 5:
        // Order does not count in these pairs, so one spelling is accepted: 3-5 passes and 5-3 is
        // refused.
        ok = a >= 1 && a < b && b <= h;
        break;
    case 6:
        ok = in(a, h) && in(b, h) && a != b;
        break;
    case 7:
        ok = a >= 1 && a < b && b < c && c <= h;
        break;
    case 8:
        // A trifecta names three different horses.
        ok = in(a, h) && in(b, h) && in(c, h) && a != b && b != c && a != c;
        break;
    default:
        break;
    }
    return ok ? 0 : -1;
}

void KBet::setstruct(_tagBUYTICKETREC* rec, KRaceList* race, KBetRec* t) {
    // Filling with the digit '0' gives unused horse fields the value "00". delete_record compares
    // raw bytes and relies on two equal tickets being filled alike. The number NO is no text and
    // is set right after.
    std::memset(rec, '0', sizeof *rec);
    rec->NO = t->no;
    std::string date = KUtil::getnumstr(race->getdate());
    std::memcpy(rec->NEGAHI, date.data(), std::min(date.size(), sizeof rec->NEGAHI));
    std::string code = race->getcode();
    std::memcpy(rec->RACECD, code.data(), std::min(code.size(), sizeof rec->RACECD));
    rec->KIND[0] = static_cast<char>('0' + t->type - 1);
    put(rec->UMA1, 2, t->first);
    if (t->type >= 3) put(rec->UMA2, 2, t->second);
    if (t->type >= 7) put(rec->UMA3, 2, t->third);
    put(rec->KINGAKU, 4, t->amount);
}

int KBet::add_record(KRaceList* race, KBetRec* t) {
    if (!race || !t) return -1;
    // The check comes before setstruct because it keeps the values within their field widths. A
    // refused ticket returns 1, a fault -1.
    if (check_record(race, t) != 0) return 1;
    Rec rec;
    setstruct(&rec, race, t);
    if (add_buy_ticket(&rec) != 0) {
        if (db) db->seterror(1002, "", 0);
        return -1;
    }
    return 0;
}

int KBet::delete_record(KRaceList* race, KBetRec* t) {
    if (!race || !t) return -1;
    Rec rec;
    setstruct(&rec, race, t);
    // The ticket is found by its number and what it says: a table reloaded
    // since the ticket was read numbers its tickets anew, and the number
    // alone could name another one.
    void* recs = get_buy_ticket2code(race->getcode().c_str());
    if (!recs) {
        if (db) db->seterror(1002, "", 0);
        return -1;
    }
    auto* r = static_cast<Rec*>(recs);
    const int n = get_rec_size(recs);
    // One comparison runs from NEGAHI over kLineLen bytes, so those fields must lie side by side
    // in the record. NO stays out of it.
    auto same = [&](const Rec& x) { return std::memcmp(x.NEGAHI, rec.NEGAHI, kLineLen) == 0; };
    const Rec* hit = nullptr;
    for (int i = 0; i < n && !hit; ++i)
        if (r[i].NO == rec.NO && same(r[i])) hit = &r[i];
    // Reached when number and content did not match together. Tickets with the same content are
    // interchangeable, so the first one will do; if none is found, the result is still 0.
    for (int i = 0; i < n && !hit; ++i)
        if (same(r[i])) hit = &r[i];
    int rc = 0;
    if (hit) {
        // Deletes by the number the table uses now, which may differ from the one in t. hit points
        // into recs, so this has to come before the release.
        rec.NO = hit->NO;
        rc = del_buy_ticket(&rec);
    }
    release_data(recs);
    if (rc != 0) {
        if (db) db->seterror(1002, "", 0);
        return -1;
    }
    return 0;
}

int KBet::calc_yosou(KRaceList* race, KBetRec* t, int* payout, int* upper) {
    if (!race || !t || check_record(race, t) != 0) return -1;
    std::string code = race->getcode();
    // The code is remembered even when no odds were found, so repeated calls for one race skip the
    // lookup. Odds stay as first read until another race is priced.
    if (code != oddscode) {
        delete odds;
        odds = new (std::nothrow) KOdds(db, code, race->gethorsecount(), false, true);
        if (odds && !odds->isexist()) {
            delete odds;
            odds = nullptr;
        }
        oddscode = code;
    }
    if (!odds) return INT_MAX;
    if (payout) *payout = INT_MAX;
    if (upper) *upper = INT_MAX;
    int value = INT_MAX, high = INT_MAX;
    switch (t->type) {
    case 1: odds->tansho(t->first, value); break;
    case 2: odds->fukusho(t->first, value, high); break;
    case 3: odds->wakuren(t->first, t->second, value); break;
    case 4: odds->umaren(t->first, t->second, value); break;
    case 5: odds->wide(t->first, t->second, value, high); break;
    case 6: odds->umatan(t->first, t->second, value); break;
    case 7: odds->sanren(t->first, t->second, t->third, value); break;
    case 8: odds->sanrentan(t->first, t->second, t->third, value); break;
    default: break;
    }
    // Types 2 and 5 have odds with a lower and an upper end; for the others upper stays INT_MAX.
    // Odds of 25 at amount 3 give 75, that is 750 yen.
    if ((t->type == 2 || t->type == 5) && upper) *upper = product(high, t->amount);
    if (value == INT_MAX) return INT_MAX;
    int result = product(value, t->amount);
    if (payout) *payout = result;
    return result;
}

int KBet::commit() {
    if (wf_buy_ticket() != 0) {
        if (db) db->seterror(1002, "", 0);
        return -1;
    }
    return 0;
}

int KBet::rollback() {
    if (reinit_buy_ticket() != 0) {
        if (db) db->seterror(1002, "", 0);
        return -1;
    }
    return 0;
}

void KBet::print(std::ostream&) {}
