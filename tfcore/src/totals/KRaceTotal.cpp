/*
 * Sorts a list of past runs into result tables by running style, course, month, jockey, stable,
 * weight, distance, odds and more, then has the rows derive their figures. KTotalRow::column turns
 * a finish into a column number, and the small functions below turn a run's value into a row
 * number. calctotal clears the tables, adds the runs, calculates the rows and then rebuilds the
 * per-horse table. calctotalrote fills its own table and clears nothing first, so it belongs after
 * calctotal, whose clear would otherwise wipe its result. The horse table is a separately
 * allocated block owned by the object.
 */
#include "tfcore/KRaceTotal.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KUtil.h"
#include "tflogic/join.h"
#include "win/text.h"

namespace {

// The jockey and stable tables have 21 entries and prevjockey 41, one more than these limits,
// because add_named uses the entry after the last named one for the overflow.
constexpr int kNamed = 20;
constexpr int kPrevNamed = 40;

// Racecourse code 00..09 to the table's order 札幌 函館 福島 新潟 東京 中山
// 中京 京都 阪神 小倉; anything else is the last row.
int place_row(const std::string& racecode) {
    // The index is the code and the value is the table row: "08" gives order[8] = 0, the 札幌 row.
    static const int order[10] = {7, 8, 6, 9, 4, 5, 2, 3, 0, 1};
    if (racecode.size() < 2) return 10;
    int code = (racecode[0] - '0') * 10 + (racecode[1] - '0');
    return code >= 0 && code <= 9 ? order[code] : 10;
}

// Bands are 200 wide and closed at the top: 1200 gives 0, 1201 gives 1, 1600 gives 599 / 200 = 2.
// 2401 already works out to 7, the same row as everything longer. Below 1000 the result could go
// negative, so callers must check the distance first.
int distance_band(int d) {
    if (d == 1000) return 0;
    if (d <= 2401) return (d - 1001) / 200;
    return 7;
}

// Steps of 10 between two open ends: 401 to 410 is row 1, 591 to 600 is row 20, above that is row
// 21. The value 999 has to be refused before the ranges, or it would land in row 21. -1 tells the
// caller to leave the run out of this table.
int bataiju_row(int w) {
    if (w <= 0 || w == 999) return -1;
    if (w <= 400) return 0;
    if (w <= 600) return 1 + (w - 401) / 10;
    return 21;
}

// 500 to 509 is row 1, 550 is row 6 and 590 to 599 is row 10, with open rows 0 and 11 at the ends.
// Every value gets a row, so the caller needs no check.
int kinryo_row(int k) {
    if (k < 500) return 0;
    if (k >= 600) return 11;
    return 1 + (k - 500) / 10;
}

// 999 has a row of its own and must be tested first, since z >= 10 would also accept it. The other
// tests run from high to low, each relying on the ones before it: -4 to -1 is row 4, -9 to -5 is
// row 5.
int zougen_row(int z) {
    if (z == 999) return 7;
    if (z >= 10) return 0;
    if (z >= 5) return 1;
    if (z >= 1) return 2;
    if (z == 0) return 3;
    if (z >= -4) return 4;
    if (z >= -9) return 5;
    return 6;
}

// Searches from the highest lower bound down, so the first match is the right band: 45 passes over
// 50 and stops at 30, row 3. Below 10 the answer is -1 and the run is not counted by odds.
int odds_row(int o) {
    static const int lower[11] = {10, 15, 20, 30, 50, 70, 100, 200, 400, 600, 1000};
    for (int i = 10; i >= 0; --i)
        if (o >= lower[i]) return i;
    return -1;
}

int pace_row(const std::string& p) {
    if (p == "Ｈ") return 0;
    if (p == "Ｍ") return 1;
    if (p == "Ｓ") return 2;
    return 3;
}

int surface_of(const std::string& s) {
    if (s == "芝") return 0;
    if (s == "ダ") return 1;
    if (s == "障") return 2;
    return -1;
}

// Adds a run to the row named by key, naming a new row while there is room
// and sending the rest to the overflow row at index named.
void add_named(KJSTotal* table, int& count, int named, const std::string& key, const std::string& name,
               int column) {
    // After an overflow count is named + 1, so the search is capped to keep the overflow row from
    // being compared as if it were a named one.
    int n = std::min(count, named);
    for (int i = 0; i < n; ++i) {
        if (table[i].code == key) {
            table[i].row.add(column);
            return;
        }
    }
    if (count < named) {
        table[count].name = name;
        table[count].code = key;
        table[count].row.add(column);
        ++count;
        return;
    }
    // Keys already in the table are still found above, so only new keys end up here. Setting count
    // to named + 1 makes loops over count include this row.
    table[named].name = "その他";
    table[named].row.add(column);
    count = named + 1;
}

// The cut falls on a whole character and leaves one byte for the terminator, so size must be at
// least 1.
void copy_text(char* dest, size_t size, const std::string& text) {
    size_t n = win::whole_chars(text, size - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = 0;
}

template <size_t N>
void calc_rows(KTotalRow (&rows)[N]) {
    for (auto& r : rows) r.calc();
}

}  // namespace

// horses is set to null separately because clear resets only the tables and counts and leaves that
// pointer alone.
KRaceTotal::KRaceTotal() : horses(nullptr) { clear(); }

// horses must be null before the assignment, which releases whatever the pointer holds.
KRaceTotal::KRaceTotal(const KRaceTotal& other) : horses(nullptr) { *this = other; }

KRaceTotal& KRaceTotal::operator=(const KRaceTotal& other) {
    if (this == &other) return *this;
    std::copy(std::begin(other.kyaku), std::end(other.kyaku), kyaku);
    std::copy(std::begin(other.place), std::end(other.place), place);
    std::copy(std::begin(other.month), std::end(other.month), month);
    jockeycnt = other.jockeycnt;
    std::copy(std::begin(other.jockey), std::end(other.jockey), jockey);
    stablecnt = other.stablecnt;
    std::copy(std::begin(other.stable), std::end(other.stable), stable);
    std::copy(std::begin(other.ninki), std::end(other.ninki), ninki);
    std::copy(std::begin(other.bataiju), std::end(other.bataiju), bataiju);
    // The two-dimensional tables are copied as one flat run of rows: 4 x 9 = 36 here and for dirt,
    // 3 x 4 = 12 for baba.
    std::copy(&other.turf[0][0], &other.turf[0][0] + 36, &turf[0][0]);
    prevjockeycnt = other.prevjockeycnt;
    std::copy(std::begin(other.prevjockey), std::end(other.prevjockey), prevjockey);
    std::copy(&other.dirt[0][0], &other.dirt[0][0] + 36, &dirt[0][0]);
    jump[0] = other.jump[0];
    std::copy(std::begin(other.kinryo), std::end(other.kinryo), kinryo);
    std::copy(std::begin(other.raceclass), std::end(other.raceclass), raceclass);
    std::copy(&other.baba[0][0], &other.baba[0][0] + 12, &baba[0][0]);
    std::copy(std::begin(other.zougen), std::end(other.zougen), zougen);
    std::copy(std::begin(other.wakuban), std::end(other.wakuban), wakuban);
    std::copy(std::begin(other.umaban), std::end(other.umaban), umaban);
    std::copy(std::begin(other.odds), std::end(other.odds), odds);
    std::copy(std::begin(other.pace), std::end(other.pace), pace);
    std::copy(std::begin(other.rote), std::end(other.rote), rote);
    // Each object owns its horse table, so each releases its own.
    void* copy = other.horses ? dup_data(other.horses) : nullptr;
    // The duplicate is made before the old table is released. A source without a table leaves this
    // object without one too.
    release_data(horses);
    horses = static_cast<_tagKRaceTotalHorse*>(copy);
    return *this;
}

KRaceTotal::~KRaceTotal() { release_data(horses); }

void KRaceTotal::print(std::ostream&) {}

// The row counts here must match the array sizes in the class, so a table that grows needs its
// number changed here as well as in the assignment operator.
void KRaceTotal::clear() {
    auto zero = [](KTotalRow* rows, int n) {
        for (int i = 0; i < n; ++i) rows[i].clear();
    };
    auto zero_named = [](KJSTotal* rows, int n) {
        for (int i = 0; i < n; ++i) {
            rows[i].name.clear();
            rows[i].code.clear();
            rows[i].row.clear();
        }
    };
    zero(kyaku, 4);
    zero(place, 11);
    zero(month, 12);
    jockeycnt = 0;
    zero_named(jockey, 21);
    stablecnt = 0;
    zero_named(stable, 21);
    zero(ninki, 11);
    zero(bataiju, 22);
    zero(&turf[0][0], 36);
    prevjockeycnt = 0;
    zero_named(prevjockey, 41);
    zero(&dirt[0][0], 36);
    zero(jump, 1);
    zero(kinryo, 12);
    zero(raceclass, 8);
    zero(&baba[0][0], 12);
    zero(zougen, 8);
    zero(wakuban, 8);
    zero(umaban, 28);
    zero(odds, 11);
    zero(pace, 4);
    zero(rote, 5);
}

int KRaceTotal::calc_ren(int* row) { return KTotalRow::calc_ren(row); }
int KRaceTotal::calc_2chakt(int* row) { return KTotalRow::calc_2chakt(row); }
int KRaceTotal::calc_3chakt(int* row) { return KTotalRow::calc_3chakt(row); }
int KRaceTotal::calc_win(int* row) { return KTotalRow::calc_win(row); }
int KRaceTotal::calc_3chak(int* row) { return KTotalRow::calc_3chak(row); }

// Walks the list from its end to its start, which decides both the order in which jockeys and
// stables get their named rows and which run supplies the name shown. The list itself is not
// changed.
void KRaceTotal::calctotal(std::vector<KRaceHorse*>& runs, bool withprev) {
    clear();
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        const KRaceHorse* r = *it;
        if (!r) continue;
        int c = KTotalRow::column(r->chakujun, r->chakutext);
        // A run without a result column is left out of every table here.
        if (c < 0) continue;

        int style = KUtil::getkyakushitsu(r->tosu, const_cast<unsigned char*>(r->corner));
        if (style >= 1 && style <= 4) kyaku[style - 1].add(c);
        place[place_row(r->racecode)].add(c);
        // The date is a yyyymmdd number: 20100315 / 100 % 100 is 3, which goes to month[2].
        int m = r->date / 100 % 100;
        if (m >= 1 && m <= 12) month[m - 1].add(c);
        if (!r->jockeycode.empty()) add_named(jockey, jockeycnt, kNamed, r->jockeycode, r->jockeyname, c);
        if (!r->stablecode.empty()) add_named(stable, stablecnt, kNamed, r->stablecode, r->stablename, c);
        // Row 10 collects rank 11 and everything after it.
        if (r->ninki >= 1) ninki[std::min<int>(r->ninki, 11) - 1].add(c);
        int bw = bataiju_row(r->batai);
        if (bw >= 0) bataiju[bw].add(c);

        int surface = surface_of(r->sibada);
        if ((surface == 0 || surface == 1) && r->distance >= 1000) {
            // The first index is the turn, with 3 for all turns together; the second is the
            // distance band, with 8 for all bands together. A right-handed turf run over 1600 is
            // therefore added to turf[0][2], turf[0][8], turf[3][2] and turf[3][8]. A run with an
            // unknown turn still counts in group 3.
            KTotalRow(&groups)[4][9] = surface == 0 ? turf : dirt;
            int b = distance_band(r->distance);
            int turn = r->lr == "右" ? 0 : r->lr == "左" ? 1 : r->lr == "直" ? 2 : -1;
            if (turn >= 0) {
                groups[turn][b].add(c);
                groups[turn][8].add(c);
            }
            groups[3][b].add(c);
            groups[3][8].add(c);
        }
        if (surface == 2) jump[0].add(c);
        kinryo[kinryo_row(r->kinryo)].add(c);
        if (r->classrank <= 7) raceclass[r->classrank].add(c);
        if (surface >= 0 && r->babacode <= 3) baba[surface][r->babacode].add(c);
        zougen[zougen_row(r->zougen)].add(c);
        if (r->waku >= 1 && r->waku <= 8) wakuban[r->waku - 1].add(c);
        if (r->umaban >= 1 && r->umaban <= 28) umaban[r->umaban - 1].add(c);
        int o = odds_row(r->odds);
        if (o >= 0) odds[o].add(c);
        pace[pace_row(r->pace)].add(c);

        // This run's result is credited to the jockey that the lookup returns, not to the one who
        // rode. Only a return of 1 is taken as an answer; otherwise the run is missing from this
        // table.
        if (withprev && r->kawari != 0 && !r->jockeycode.empty()) {
            char code[32] = {}, name[32] = {};
            if (get_jockeynkcode(r->racecode.c_str(), r->code.c_str(), r->jockeycode.c_str(), code, name) == 1)
                add_named(prevjockey, prevjockeycnt, kPrevNamed, code, del_tspace(name), c);
        }
    }

    // Rows are calculated once, after the last add. rote is not among them, since calctotalrote
    // does that itself.
    calc_rows(kyaku);
    calc_rows(place);
    calc_rows(month);
    // The counts include the overflow row when it is in use, so it is calculated too.
    for (int i = 0; i < jockeycnt; ++i) jockey[i].row.calc();
    for (int i = 0; i < stablecnt; ++i) stable[i].row.calc();
    for (int i = 0; i < prevjockeycnt; ++i) prevjockey[i].row.calc();
    calc_rows(ninki);
    calc_rows(bataiju);
    for (auto& g : turf) calc_rows(g);
    for (auto& g : dirt) calc_rows(g);
    calc_rows(jump);
    calc_rows(kinryo);
    calc_rows(raceclass);
    for (auto& s : baba) calc_rows(s);
    calc_rows(zougen);
    calc_rows(wakuban);
    calc_rows(umaban);
    calc_rows(odds);
    calc_rows(pace);

    calctotalhorse(runs);
}

// Counts results by position after a break of at least `days` days: rote[0] is the first run back,
// rote[4] the fifth. Runs before a horse's first such break are not counted, as no break is known
// for them. With days = 90 and runs on days 0, 100, 120 and 150, the last three go to rote[0],
// rote[1] and rote[2].
void KRaceTotal::calctotalrote(std::vector<KRaceHorse*>& runs, int days) {
    struct Entry {
        char code[8];
        int day;
        int finish;
    };
    std::vector<Entry> work;
    work.reserve(runs.size());
    for (const KRaceHorse* r : runs) {
        if (!r) continue;
        // Zero filling plus at most 7 copied bytes lets memcmp compare the full 8 bytes without
        // stray data.
        Entry e{};
        std::memcpy(e.code, r->code.data(), std::min<size_t>(r->code.size(), 7));
        e.day = ut2jd(r->date);
        int c = KTotalRow::column(r->chakujun, r->chakutext);
        // A run without a result column gets 4 instead of being dropped, so it still counts as a
        // start when gaps and positions are worked out.
        e.finish = c < 0 ? 4 : c;
        work.push_back(e);
    }
    // Brings each horse's runs together in date order, which the comparison with the previous
    // entry below depends on.
    std::stable_sort(work.begin(), work.end(), [](const Entry& a, const Entry& b) {
        int d = std::memcmp(a.code, b.code, sizeof a.code);
        return d != 0 ? d < 0 : a.day < b.day;
    });
    const Entry* prev = nullptr;
    int r = 0;
    bool after = false;
    for (const Entry& e : work) {
        if (!prev || std::memcmp(prev->code, e.code, sizeof e.code) != 0) {
            r = 0;
            after = false;
        } else {
            if (e.day - prev->day >= days) {
                r = 0;
                after = true;
            }
            if (after) {
                // The position moves on even when nothing is added, so an uncounted second run
                // back leaves the third in rote[2].
                if (e.finish < 4 && r < 5) rote[r].add(e.finish);
                ++r;
            }
        }
        prev = &e;
    }
    calc_rows(rote);
}

// Returns the matching index with found set, or the first unused record with found false, or -1
// when the table is full without a match. Stopping at the first empty code is right only while
// records are filled from the front without gaps.
int KRaceTotal::search_horsecode(const char* code, bool& found) {
    found = false;
    int n = get_rec_size(horses);
    for (int i = 0; i < n; ++i) {
        if (horses[i].code[0] == 0) return i;
        if (std::strcmp(horses[i].code, code) == 0) {
            found = true;
            return i;
        }
    }
    return -1;
}

void KRaceTotal::calctotalhorse(std::vector<KRaceHorse*>& runs) {
    release_data(horses);
    // Each run can bring in at most one new horse, so one record per run is enough. The unused
    // tail is cut off after the loop.
    horses = static_cast<_tagKRaceTotalHorse*>(alloc_data(sizeof(_tagKRaceTotalHorse), static_cast<int>(runs.size())));
    if (!horses) return;
    // The records fill from the front in first-appearance order, so the
    // index gives what search_horsecode's scan would, without the scan.
    std::unordered_map<std::string_view, int> index;
    index.reserve(runs.size());
    int used = 0;
    for (const KRaceHorse* r : runs) {
        if (!r) continue;
        int c = KTotalRow::column(r->chakujun, r->chakutext);
        if (c < 0) continue;
        char code[8];
        copy_text(code, sizeof code, r->code);
        // A record with an empty code would read as unused.
        if (code[0] == 0) continue;
        auto it = index.find(std::string_view(code));
        int at;
        if (it != index.end()) {
            at = it->second;
        } else {
            at = used++;
            std::memcpy(horses[at].code, code, sizeof code);
            copy_text(horses[at].name, sizeof horses[at].name, r->name);
            // The key is a view into the table, not into the local buffer, which is gone after
            // this pass. The table must therefore stay where it is while the index is in use,
            // which is why it is resized only after the loop.
            index.emplace(std::string_view(horses[at].code), at);
        }
        horses[at].row.add(c);
    }
    // A null return leaves the pointer on the existing table, so the totals are kept.
    if (void* shrunk = realloc_data(horses, sizeof(_tagKRaceTotalHorse), used))
        horses = static_cast<_tagKRaceTotalHorse*>(shrunk);
    int n = get_rec_size(horses);
    for (int i = 0; i < n; ++i) horses[i].row.calc();
}
