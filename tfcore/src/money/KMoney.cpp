/*
 * Works out the profit and loss of a year's bet tickets. exec reads the tickets once and sends
 * them twice through getshushi, which settles a ticket against the payouts of its race: setgraph
 * makes the daily and monthly curves, setrec the lists of rows and the year's figures. Both passes
 * share a cache of payouts by race code, so a race once found is not read again. In the results,
 * type 0 stands for all ticket types together and 1 to 8 for a single one. Sums are kept in whole
 * yen, and 10-yen amounts and rates are derived from them.
 */
#include "tfcore/KMoney.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>

#include "tfbase/records.h"
#include "tfcore/KUtil.h"
#include "tfcore/Kaisyu.h"
#include "tflogic/code_table.h"
#include "tflogic/race.h"
#include "tflogic/ticket.h"
#include "race/title.h"
#include "context/yen_text.h"

namespace {

using uchar = unsigned char;

int num(const char* p, int n) { return KUtil::getnum(reinterpret_cast<uchar*>(const_cast<char*>(p)), n); }

// Per mille, rounded half up; 0 without a base. One ticket on a long shot
// returns millions of per mille, and a year's sums pass 2^53 yen: worked
// out in 128 bits and held at the int range.
int permille_round(long long part, long long whole) {
    if (whole <= 0) return 0;
    // Adding whole to the doubled product rounds to the nearest: 2 of 3 gives (4000 + 3) / 6 =
    // 667, 1 of 3 gives 2003 / 6 = 333.
    const __int128 v = (static_cast<__int128>(part) * 2000 + whole) / (static_cast<__int128>(whole) * 2);
    return static_cast<int>(std::clamp<__int128>(v, INT_MIN, INT_MAX));
}

int clamp_int(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// Sets the 10-yen members and the return rate from the exact yen sums.
void set_money(KMoneyRecord& r) {
    // Stakes are multiples of 100 yen, so this division loses nothing. The returned amount and the
    // profit are doubles and keep single yen as a fraction.
    r.stake = clamp_int(r.stakeyen / 10);
    r.ret = static_cast<double>(r.returnyen) / 10.0;
    r.profit = static_cast<double>(r.returnyen - r.stakeyen) / 10.0;
    r.returnrate = permille_round(r.returnyen, r.stakeyen);
}

// A further ticket of a race row's race and type.
void add_ticket(KMoneyRecord& row, const KMoneyRecord& t) {
    row.stakeyen += t.stakeyen;
    row.returnyen += t.returnyen;
    // However many tickets it joins, the row stays one race: count is 1 and hits is 0 or 1. Three
    // tickets with one winner give a hit rate of 1000.
    if (t.hits > 0) row.hits = 1;
    row.count = 1;
    set_money(row);
    row.hitrate = row.hits * 1000;
}

// The summing rule of group rows.
void add_group(KMoneyRecord& row, const KMoneyRecord& r) {
    row.stakeyen += r.stakeyen;
    row.returnyen += r.returnyen;
    // Here races add up, in contrast to add_ticket. The rate is cut, so 2 hits in 3 races give
    // 666.
    row.count += r.count;
    row.hits += r.hits;
    set_money(row);
    row.hitrate = row.count > 0 ? row.hits * 1000 / row.count : 0;
}

// The order of every list.
bool row_less(const KMoneyRecord& a, const KMoneyRecord& b) {
    // Members that a grouped list has set to the same value in its rows fall through to the next
    // test, so one order serves all lists. Equal rows keep their order, as the sort is stable.
    if (a.date != b.date) return a.date < b.date;
    if (a.racecode != b.racecode) return a.racecode < b.racecode;
    if (a.type != b.type) return a.type < b.type;
    if (a.classindex != b.classindex) return a.classindex < b.classindex;
    if (a.coursekey != b.coursekey) return a.coursekey < b.coursekey;
    return a.placecode < b.placecode;
}

void sort_rows(std::vector<KMoneyRecord>& v) { std::stable_sort(v.begin(), v.end(), row_less); }

// The text of an amount of yen (10-yen units below the unsigned range);
// larger sums in the larger units, to the yen.
std::string yen_text(long long yen, bool tens) {
    // Counting in tens reaches ten times as far but drops the last yen digit. It suits stakes,
    // which are multiples of 100 yen.
    if (yen >= 0 && tens && yen / 10 <= UINT_MAX) return KUtil::getyen(static_cast<unsigned>(yen / 10), 10);
    if (yen >= 0 && !tens && yen <= UINT_MAX) return KUtil::getyen(static_cast<unsigned>(yen), 1);
    return tfcore_detail::yen_exact(yen);
}

// Reads slot i of a kind into the two arrays of the payout record.
void read_slots(const char* rec, int offset, int width, int count, int combo_digits, int pay_digits, bool bracket,
                int scale, int* combo, int* pay) {
    for (int i = 0; i < count; ++i) {
        const char* s = rec + offset + width * i;
        // Combinations of all kinds are brought to one six-digit form, the one getshushi builds
        // from a ticket. A bracket pair has one digit per bracket here, so 35 becomes 30500; a win
        // on horse 7 becomes 70000 and the pair 0312 becomes 31200.
        if (bracket)
            combo[i] = num(s, 1) * 10000 + num(s + 1, 1) * 100;
        else
            combo[i] = num(s, combo_digits) * scale;
        pay[i] = num(s + combo_digits, pay_digits);
    }
}

bool fill(KHaito& h, const _tagRACERMREC& r) {
    const char* rec = reinterpret_cast<const char*>(&r);
    std::memcpy(h.racecode, r.RACECD, 12);
    // Puts the meeting code together from place and year, KAI, KAISAI and race number, 12 bytes
    // without a terminator.
    std::memcpy(h.kaisaicode, rec, 6);
    std::memcpy(h.kaisaicode + 6, r.KAI, 2);
    std::memcpy(h.kaisaicode + 8, r.KAISAI, 2);
    std::memcpy(h.kaisaicode + 10, rec + 10, 2);
    h.date = num(rec + 2, 8);
    h.raceno = num(rec + 10, 2);
    h.kaisai = KUtil::getkaisai(reinterpret_cast<uchar*>(h.kaisaicode), false);

    bool exists = false;
    auto* u = reinterpret_cast<uchar*>(const_cast<char*>(rec));
    std::string name = KUtil::getracename(u + 2, r.NSEIGEN[0], u + 33, 30, false, &exists);
    // Cut at a character boundary: half a double-byte character would
    // run into the class text.
    if (exists) name = tfcore_detail::fit(name, 16);
    std::string grade;
    KUtil::setclass(name, grade, static_cast<uchar>(r.GRADE[0]), static_cast<uchar>(r.JPNFLG[0]), u + 105, 5, false);
    h.racename = name + grade;

    // The race card statistics' class code, named.
    static const char* const classnames[] = {"新馬・未勝利", "500万下", "1000万下", "1600万下",
                                             "オープン",     "Ｇ３",    "Ｇ２",     "Ｇ１"};
    h.classindex = KDenmaTotal::make_classcode(r.GRADE[0], r.JYOKEN1);
    // The names cover codes 0 to 7; a negative code means no class and gets an empty name.
    h.classname = h.classindex >= 0 ? classnames[h.classindex] : "";

    int surface = 0;
    const char* surfacetext = "ダ";
    // The jump flag is tested first, so a jump race stays one even if it is also marked as turf.
    if (r.HIRSYO[0] == '1') surface = 2, surfacetext = "障";
    else if (r.SHIBADA[0] == '1') surface = 1, surfacetext = "芝";
    const int distance = num(r.KYORI, 4);
    h.placecode = num(rec, 2);
    char place[64] = "";
    // A failed lookup gives an empty place name instead of whatever the buffer holds.
    if (get_ncode2val(5, h.placecode, place, sizeof place) != 0) place[0] = 0;
    h.placename = place;
    // Place, surface and distance in one number: place 5, turf, 1600 gives 500000 + 10000 + 1600 =
    // 511600. The four-digit distance cannot reach into the surface digit, and sorting by the key
    // goes by place, then surface, then distance.
    h.coursekey = distance + surface * 10000 + h.placecode * 100000;
    char course[128];
    std::snprintf(course, sizeof course, "%s %s%dｍ", h.placename.c_str(), surfacetext, distance);
    h.coursename = course;

    // A block starts where the one before ends: 386 + 3 * 8 = 410, then 410 + 5 * 8 = 450. A slot
    // can be wider than what is read from it, as with 14 bytes for 4 + 7 digits; the rest is
    // skipped. A changed count or width moves the blocks after it.
    read_slots(rec, 386, 8, 3, 2, 6, false, 10000, h.tan, h.tanhai);
    read_slots(rec, 410, 8, 5, 2, 6, false, 10000, h.fuku, h.fukuhai);
    read_slots(rec, 450, 10, 3, 2, 6, true, 0, h.waku, h.wakuhai);
    read_slots(rec, 480, 14, 3, 4, 7, false, 100, h.uma, h.umahai);
    read_slots(rec, 522, 14, 7, 4, 7, false, 100, h.wide, h.widehai);
    read_slots(rec, 620, 14, 6, 4, 7, false, 100, h.umatan, h.umatanhai);
    read_slots(rec, 704, 16, 3, 6, 7, false, 1, h.sanren, h.sanrenhai);
    read_slots(rec, 752, 19, 6, 6, 9, false, 1, h.sanrentan, h.sanrentanhai);
    return true;
}

}  // namespace

KHaito::KHaito() : date(0), raceno(0), classindex(-1), coursekey(0), placecode(0) {
    std::memset(racecode, ' ', sizeof racecode);
    std::memset(kaisaicode, ' ', sizeof kaisaicode);
    // Zero marks an unused slot and ends the search in getshushi, so the arrays must not start
    // with leftover values.
    for (int* a : {tan, tanhai, waku, wakuhai, uma, umahai, sanren, sanrenhai}) std::fill(a, a + 3, 0);
    std::fill(fuku, fuku + 5, 0);
    std::fill(fukuhai, fukuhai + 5, 0);
    std::fill(wide, wide + 7, 0);
    std::fill(widehai, widehai + 7, 0);
    for (int* a : {umatan, umatanhai, sanrentan, sanrentanhai}) std::fill(a, a + 6, 0);
}

// Order and equality go by the race code alone; two entries of one race are equal whatever their
// payouts.
bool KHaito::operator<(const KHaito& o) const { return std::memcmp(racecode, o.racecode, 12) < 0; }

bool KHaito::operator==(const KHaito& o) const { return std::memcmp(racecode, o.racecode, 12) == 0; }

bool KMoneyRecord::operator<(const KMoneyRecord& o) const {
    // The lists built here are sorted by row_less, which uses other members than this operator.
    if (date != o.date) return date < o.date;
    if (kaisai != o.kaisai) return kaisai < o.kaisai;
    if (type != o.type) return type < o.type;
    return stake < o.stake;
}

bool KMoneyRecord::operator==(const KMoneyRecord& o) const {
    return date == o.date && kaisai == o.kaisai && type == o.type && stake == o.stake;
}

bool KMoneyGraph::operator<(const KMoneyGraph& o) const {
    if (x != o.x) return x < o.x;
    if (value != o.value) return value < o.value;
    return cumulative < o.cumulative;
}

bool KMoneyGraph::operator==(const KMoneyGraph& o) const {
    return x == o.x && value == o.value && cumulative == o.cumulative;
}

KMoney::KMoney(ZOrivuDI*) { reset(); }

KMoney::~KMoney() = default;

void KMoney::reset() {
    // Gives the totals a proper zero text, so a year without tickets still has something to show.
    totalstake = KUtil::getyen(0u, 10);
    totalreturn = KUtil::getyen(0u, 10);
    returnrate = hitcount = losscount = hitrate = 0;
    for (int t = 0; t < 9; ++t) {
        daily[t].clear();
        monthly[t].clear();
        dailymin[t] = dailymax[t] = monthlymin[t] = monthlymax[t] = 0;
    }
    for (auto& l : lists) l.clear();
}

int KMoney::exec(int year) {
    std::string text = KUtil::getnumstr(year);
    void* tickets = get_buy_ticket2year(text.c_str());
    // Leaves before reset, so a failed query keeps the results of the year shown before.
    if (!tickets) return -1;
    reset();
    const int n = get_rec_size(tickets);
    if (n > 0) {
        // Lives for one call: setgraph fills it, setrec finds the races in it, and the next exec
        // reads the payouts afresh.
        HaitoCache cache;
        auto* t = static_cast<_tagBUYTICKETREC*>(tickets);
        setgraph(t, n, cache);
        setrec(t, n, cache);
    }
    release_data(tickets);
    return 0;
}

// Settles one ticket. On false nothing is written to the outputs, and both callers leave the
// ticket out.
bool KMoney::getshushi(_tagBUYTICKETREC* ticket, int& stake, double& ret, double& profit, KMoneyRecord* row,
                       HaitoCache& cache) {
    const char* rec = reinterpret_cast<const char*>(ticket);
    // A kind digit outside '0'-'7' names no ticket type: the ticket is left
    // out rather than counted under some other index.
    const char kind = ticket->KIND[0];
    if (kind < '0' || kind > '7') return false;
    // The race code takes bytes 12 to 23 of the ticket record; the date that setgraph reads at 14
    // lies inside it.
    std::string code(rec + 12, 12);
    auto it = cache.find(code);
    if (it == cache.end()) {
        void* races = get_race2code_1_ex(code.c_str(), 1);
        if (!races) return false;
        // The code must name exactly one race. fill copies what is needed, so the records can be
        // released before the result is tested.
        bool one = get_rec_size(races) == 1;
        KHaito h;
        if (one) fill(h, *static_cast<_tagRACERMREC*>(races));
        release_data(races);
        // A miss is not cached, so the next ticket of that race asks again.
        if (!one) return false;
        it = cache.emplace(code, h).first;
    }
    const KHaito& h = it->second;

    const long long amount = num(ticket->KINGAKU, 4);
    // The amount counts units of 100 yen.
    const long long stakeyen = amount * 100;
    int combo = 0;
    switch (kind) {
    // Builds the six-digit form of read_slots: horse 7 gives 70000, the pair 03 12 gives 31200.
    // Reading 4 or 6 digits from UMA1 runs on into UMA2 and UMA3, so the three fields must lie
    // side by side.
    case '0': case '1': combo = num(ticket->UMA1, 2) * 10000; break;
    case '6': case '7': combo = num(ticket->UMA1, 6); break;
    default: combo = num(ticket->UMA1, 4) * 100; break;
    }
    const int* combos = nullptr;
    const int* pays = nullptr;
    int slots = 0;
    switch (kind) {
    // The slot counts match the array sizes and the read_slots calls in fill. More than one slot
    // leaves room for several winning combinations of a kind.
    case '0': combos = h.tan, pays = h.tanhai, slots = 3; break;
    case '1': combos = h.fuku, pays = h.fukuhai, slots = 5; break;
    case '2': combos = h.waku, pays = h.wakuhai, slots = 3; break;
    case '3': combos = h.uma, pays = h.umahai, slots = 3; break;
    case '4': combos = h.wide, pays = h.widehai, slots = 7; break;
    case '5': combos = h.umatan, pays = h.umatanhai, slots = 6; break;
    case '6': combos = h.sanren, pays = h.sanrenhai, slots = 3; break;
    default: combos = h.sanrentan, pays = h.sanrentanhai, slots = 6; break;
    }
    // A payout is yen per 100 yen: the ticket returns it amount times.
    long long returnyen = 0;
    // The first zero ends the list, so filled slots have to come first, and an empty slot cannot
    // match a ticket.
    for (int i = 0; i < slots && combos[i] != 0; ++i)
        if (combos[i] == combo) {
            // A payout of 450 on amount 3 returns 1350 yen against a stake of 300.
            returnyen = static_cast<long long>(pays[i]) * amount;
            break;
        }

    KMoneyRecord r;
    r.racecode = code;
    r.kaisaicode.assign(h.kaisaicode, 12);
    r.date = h.date;
    r.kaisai = h.kaisai;
    r.raceno = h.raceno;
    r.classindex = h.classindex;
    r.coursekey = h.coursekey;
    r.placecode = h.placecode;
    r.classname = h.classname;
    r.coursename = h.coursename;
    r.placename = h.placename;
    r.racename = h.racename;
    // Types run from 1 to 8 as in KBet, which leaves 0 free for the sum of all types.
    r.type = kind - '0' + 1;
    r.stakeyen = stakeyen;
    r.returnyen = returnyen;
    r.count = 1;
    r.hits = returnyen > 0 ? 1 : 0;
    set_money(r);
    r.hitrate = r.hits * 1000;
    stake = r.stake;
    ret = r.ret;
    profit = r.profit;
    if (row) *row = r;
    return true;
}

void KMoney::setgraph(_tagBUYTICKETREC* tickets, int count, HaitoCache& cache) {
    std::map<int, long long> days[9];  // profit in yen by date
    long long months[9][12] = {};
    for (int i = 0; i < count; ++i) {
        int stake = 0;
        double ret = 0, profit = 0;
        KMoneyRecord r;
        if (!getshushi(&tickets[i], stake, ret, profit, &r, cache)) continue;
        const int date = num(reinterpret_cast<const char*>(&tickets[i]) + 14, 8);
        const long long p = r.returnyen - r.stakeyen;
        const int month = date / 100 % 100;
        // Adds the ticket to the curve of all types and to that of its own type.
        for (int t : {0, r.type}) {
            days[t][date] += p;
            // A date without a proper month still counts in the daily curve but has no place among
            // the twelve months.
            if (month >= 1 && month <= 12) months[t][month - 1] += p;
        }
    }
    for (int t = 0; t < 9; ++t) {
        long long sum = 0;
        // Start values beyond any real sum, so the first point replaces both. point compares the
        // single and the running value, which lets both curves fit between one minimum and one
        // maximum.
        double lo = 1e35, hi = -1e35;
        auto point = [&](int x, long long p, std::vector<KMoneyGraph>& out) {
            sum += p;
            KMoneyGraph g;
            g.x = x;
            g.value = static_cast<double>(p) / 10.0;
            g.cumulative = static_cast<double>(sum) / 10.0;
            lo = std::min({lo, g.value, g.cumulative});
            hi = std::max({hi, g.value, g.cumulative});
            out.push_back(g);
        };
        daily[t].clear();
        for (auto& [date, p] : days[t]) point(date, p, daily[t]);
        // Without a day, lo and hi would still be the start values, so 0 is given instead. The
        // months need no such test, having twelve points in any case.
        dailymin[t] = daily[t].empty() ? 0 : lo;
        dailymax[t] = daily[t].empty() ? 0 : hi;
        // point works on these variables by reference, so the running sum has to start again
        // before the months.
        sum = 0, lo = 1e35, hi = -1e35;
        monthly[t].clear();
        // Months without tickets get a point too. x is the month times 100, so March is 300.
        for (int m = 0; m < 12; ++m) point(100 * (m + 1), months[t][m], monthly[t]);
        monthlymin[t] = lo;
        monthlymax[t] = hi;
    }
}

void KMoney::setrec(_tagBUYTICKETREC* tickets, int count, HaitoCache& cache) {
    std::map<std::string, KMoneyRecord> races[9];  // by race code
    for (int i = 0; i < count; ++i) {
        int stake = 0;
        double ret = 0, profit = 0;
        KMoneyRecord r;
        if (!getshushi(&tickets[i], stake, ret, profit, &r, cache)) continue;
        // emplace leaves an existing row alone; a further ticket of the same race and type is then
        // added to it.
        auto [it, fresh] = races[r.type].emplace(r.racecode, r);
        if (!fresh) add_ticket(it->second, r);
    }
    for (int t = 1; t <= 8; ++t)
        for (auto& [code, r] : races[t]) {
            auto [it, fresh] = races[0].emplace(code, r);
            // The merged row starts from the lowest type that has the race. A race bet on in four
            // types becomes one row with count 1 and type 0.
            if (fresh) it->second.type = 0;
            else add_ticket(it->second, r);
        }
    // Nine types per list in one flat array: list 4, type 0 is entry 36.
    auto list = [&](int l, int t) -> std::vector<KMoneyRecord>& { return lists[l * 9 + t]; };
    // By race and races hit.
    for (int t = 1; t <= 8; ++t)
        for (auto& [code, r] : races[t]) {
            list(0, t).push_back(r);
            // Type 0 gets the rows of the single types here, not the merged ones, so a race bet on
            // in two types appears twice.
            list(0, 0).push_back(r);
            // List 5 is the part of list 0 that returned money.
            if (r.returnyen != 0) {
                list(5, t).push_back(r);
                list(5, 0).push_back(r);
            }
        }
    for (int t = 0; t <= 8; ++t) {
        // Rows reach type 0 one type after another, so they have to be sorted to run by date.
        sort_rows(list(0, t));
        sort_rows(list(5, t));
    }
    // By ticket kind.
    for (int t = 1; t <= 8; ++t) {
        if (races[t].empty()) continue;
        KMoneyRecord row;
        bool first = true;
        for (auto& [code, r] : races[t]) {
            if (first) {
                // The first race becomes the base of the sum, so its money is already in. Class,
                // course and place members are still those of that race and say nothing about the
                // whole type.
                row = r;
                row.racecode.clear();
                row.date = 0;
                row.kaisai.clear();
                row.raceno = 0;
                row.racename.clear();
                row.hitrate = row.count > 0 ? row.hits * 1000 / row.count : 0;
                first = false;
            } else {
                add_group(row, r);
            }
        }
        list(4, t).push_back(row);
        list(4, 0).push_back(row);
    }
    // The grouped lists: a key of the race row and how its group row reads.
    struct Group {
        int list;
        // Races with the same key share a row.
        std::function<long long(const KMoneyRecord&)> key;
        // Runs once, on the copy of the group's first race, and removes what holds for that race
        // alone; the key is passed for the member that stands for the group.
        std::function<void(KMoneyRecord&, long long)> shape;
    };
    auto plain = [](KMoneyRecord& g) {
        g.racecode.clear();
        g.kaisai.clear();
        g.racename.clear();
        g.raceno = 0;
    };
    // Lists 1, 2 and 3 group by day, month and meeting, lists 6, 7 and 8 by class, course and
    // place. The others are filled above, so these numbers must not collide with 0, 4 and 5.
    const Group groups[] = {
        {1, [](const KMoneyRecord& r) { return static_cast<long long>(r.date); },
         [&](KMoneyRecord& g, long long) { plain(g); }},
        {2, [](const KMoneyRecord& r) { return static_cast<long long>(r.date / 100 * 100); },
         [&](KMoneyRecord& g, long long k) {
             plain(g);
             // The key is the date with its day set to 00, so the rows still sort by month.
             g.date = static_cast<int>(k);
         }},
        {3, [](const KMoneyRecord& r) { return static_cast<long long>(num(r.kaisaicode.c_str(), 8)); },
         [&](KMoneyRecord& g, long long) {
             // Keeps place, year and month and drops day and race number. The grouping itself uses
             // the first 8 digits of kaisaicode: place, year and KAI.
             g.racecode = g.racecode.substr(0, 8);
             g.date = 0;
             g.kaisai = tfcore_detail::fit(g.kaisai, 6) + " ";
             g.raceno = 0;
             g.racename.clear();
         }},
        {6, [](const KMoneyRecord& r) { return static_cast<long long>(r.classindex); },
         [&](KMoneyRecord& g, long long k) {
             plain(g);
             g.date = 0;
             g.classindex = static_cast<int>(k);
         }},
        {7, [](const KMoneyRecord& r) { return static_cast<long long>(r.coursekey); },
         [&](KMoneyRecord& g, long long k) {
             plain(g);
             g.date = 0;
             g.coursekey = static_cast<int>(k);
             // A course sees races of several classes, so the class of the first one must not stay
             // in the row.
             g.classindex = 0;
             g.classname.clear();
         }},
        {8, [](const KMoneyRecord& r) { return static_cast<long long>(r.placecode); },
         [&](KMoneyRecord& g, long long k) {
             plain(g);
             g.date = 0;
             g.placecode = static_cast<int>(k);
             g.classindex = 0;
             g.classname.clear();
             g.coursename.clear();
             g.coursekey = 0;
         }},
    };
    for (int t = 0; t <= 8; ++t) {
        if (races[t].empty()) continue;
        for (const Group& grp : groups) {
            std::map<long long, KMoneyRecord> rows;
            // For type 0 these are the merged rows, so a race counts once in the grouped lists
            // even when it was bet on in several types.
            for (auto& [code, r] : races[t]) {
                const long long k = grp.key(r);
                auto [it, fresh] = rows.emplace(k, r);
                if (fresh) {
                    // Shapes the copy held in rows; the race row itself stays whole for the next
                    // grouping.
                    grp.shape(it->second, k);
                    it->second.hitrate = it->second.count > 0 ? it->second.hits * 1000 / it->second.count : 0;
                } else {
                    add_group(it->second, r);
                }
            }
            auto& out = list(grp.list, t);
            for (auto& [k, r] : rows) out.push_back(r);
            // The map is in key order already, but the final order is that of row_less. Among
            // places, for instance, the earlier members are equal and placecode decides.
            sort_rows(out);
        }
    }
    // The year: one row per race.
    long long stakeyen = 0, returnyen = 0;
    int races_n = 0, hit = 0;
    for (auto& [code, r] : races[0]) {
        ++races_n;
        // hits is 0 or 1 in a merged row, so the sum is a number of races and the rest are losses:
        // 9 hits in 40 races give 31 losses and a hit rate of 225.
        hit += r.hits;
        stakeyen += r.stakeyen;
        returnyen += r.returnyen;
    }
    hitcount = hit;
    losscount = races_n - hit;
    totalstake = yen_text(stakeyen, true);
    // Shown to the single yen, since a payout need not be a multiple of 100 yen as a stake is.
    totalreturn = yen_text(returnyen, false);
    returnrate = permille_round(returnyen, stakeyen);
    hitrate = races_n > 0 ? hit * 1000 / races_n : 0;
}

// Range check for the four graph getters: s is 0 for days and 1 for months, and null means a wrong
// s or type.
std::vector<KMoneyGraph>* KMoney::series(int s, int type) {
    if (type < 0 || type > 8) return nullptr;
    if (s == 0) return &daily[type];
    if (s == 1) return &monthly[type];
    return nullptr;
}

int KMoney::getgraphcount(int s, int type) {
    auto* v = series(s, type);
    // -1 means a wrong argument, 0 a type without tickets.
    return v ? static_cast<int>(v->size()) : -1;
}

KMoneyGraph* KMoney::getgraphdata(int s, int type, int index) {
    auto* v = series(s, type);
    if (!v || index < 0 || index >= static_cast<int>(v->size())) return nullptr;
    // The pointer goes into the vector and ends with the next successful exec.
    return &(*v)[static_cast<size_t>(index)];
}

double KMoney::getgraphmax(int s, int type) {
    // This test has to come first, as it also keeps type within the arrays indexed below.
    if (!series(s, type)) return -1.0;
    return s == 0 ? dailymax[type] : monthlymax[type];
}

double KMoney::getgraphmin(int s, int type) {
    if (!series(s, type)) return -1.0;
    return s == 0 ? dailymin[type] : monthlymin[type];
}

int KMoney::getrecordcount(int list, int type) {
    if (list < 0 || list > 8 || type < 0 || type > 8) return -1;
    return static_cast<int>(lists[list * 9 + type].size());
}

KMoneyRecord* KMoney::getrecord(int list, int type, int index) {
    // getrecordcount checks list and type, so the flat index below stays inside the array; an
    // empty list gives 0 and falls to the index test.
    if (getrecordcount(list, type) < 0) return nullptr;
    auto& v = lists[list * 9 + type];
    if (index < 0 || index >= static_cast<int>(v.size())) return nullptr;
    return &v[static_cast<size_t>(index)];
}
