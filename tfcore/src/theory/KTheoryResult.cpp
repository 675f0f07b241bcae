// The result table of a theory on one race: heading, runners, categories
// and payouts from the race rows, and the scoring and ranking of the runners.
#include "tfcore/KTheoryResult.h"

#include <climits>
#include <cstring>
#include <utility>

#include "tfbase/records.h"
#include "tfcore/KCalcInfo.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheory.h"
#include "tfcore/KUtil.h"
#include "tflogic/denma.h"
#include "tflogic/odds.h"
#include "tflogic/race.h"
#include "tflogic/tok.h"

namespace {

using uchar = unsigned char;

uchar* u(char* p) { return reinterpret_cast<uchar*>(p); }

// Anything that isn't a digit, such as a blank field, counts as 0.
int digit(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// "m.ss.t" from a four-digit time field.
std::string timetext(const char* f) {
    // "1345" becomes "1.34.5", and four blanks give an empty text.
    std::string s(f, 4);
    if (s == "    ") return {};
    return s.substr(0, 1) + "." + s.substr(1, 2) + "." + s.substr(3, 1);
}

// Racecourse codes in the order of the table's racecourse index.
int placeindex_of(const char* racecode) {
    // The position in this table is the index: "08" gives 0 and "05" gives 5. A code not listed
    // gives 10.
    static const char* const order[] = {"08", "09", "06", "07", "04", "05", "02", "00", "01", "03"};
    for (int i = 0; i < 10; ++i)
        if (racecode[0] == order[i][0] && racecode[1] == order[i][1]) return i;
    return 10;
}

int agecat_of(char c) {
    switch (c) {
    case '1': case '5': return 0;
    case '2': case '6': return 1;
    case '3': case '7': case '8': return 2;
    case '4': case '9': case 'A': case 'B': case 'C': return 3;
    case '0': return 4;
    default: return 5;
    }
}

// -1 for a class code the categories do not know.
int classcat_of(char* jyoken1, char grade) {
    // Most codes map straight to a category. Code 4 is divided further by the grade character, and
    // falls to 5 when the grade isn't one of '0' to '5'.
    switch (KUtil::getnum(u(jyoken1), 5)) {
    case 1: case 2: return 0;
    case 3: return 1;
    case 4000: case 5000: return 2;
    case 9000: case 10000: return 3;
    case 15000: case 16000: return 4;
    case 4:
        if (grade == '0' || grade == '3') return 8;
        if (grade == '1' || grade == '4') return 7;
        if (grade == '2' || grade == '5') return 6;
        return 5;
    default: return -1;
    }
}

// The heading fields common to the result and the card rows.
struct Heading {
    // These point into the row itself and copy nothing, so the row must stay alive while the
    // heading is in use.
    char *racecd, *kai, *kaisai, *jukais, *toku15, *grade, *jpnflg, *bebahn, *jyohuk1, *jyohuk2, *nseigen,
        *jyoken1, *shibada, *usa, *kyori, *crtime, *stimer, *stimeo, *pace;
};

template <class Row>
Heading heading_of(Row* r) {
    // The values are matched to Heading's members by position. All are char pointers, so a swapped
    // pair would still compile; keep both lists in the same order.
    return {r->RACECD, r->KAI, r->KAISAI, r->JUKAIS, r->TOKU15, r->GRADE, r->JPNFLG, r->BEBAHN, r->JYOHUK1,
            r->JYOHUK2, r->NSEIGEN, r->JYOKEN1, r->SHIBADA, r->USA, r->KYORI, r->CRTIME, r->STIMER, r->STIMEO,
            r->PACE};
}

}  // namespace

KTheoryResult::KTheoryResult(ZOrivuDI* d) : di(d) {}

KTheoryResult::~KTheoryResult() {}

namespace {

// Needs t.year to be set already, because the condition text depends on it. date8 is eight
// characters with no terminator.
void fill_heading(KTheoryResult& t, const Heading& h, const char* date8) {
    std::string name = KUtil::delendspc(u(h.toku15), 30);
    int jukai = KUtil::getnum(u(h.jukais), 3);
    // The running number is put in front only when there is both a name and a number other than 0.
    t.racename = !name.empty() && jukai != 0 ? "第" + KUtil::getnumstr(jukai) + "回 " + name : name;
    t.datetext = KUtil::getdate(reinterpret_cast<uchar*>(const_cast<char*>(date8)));
    // The meeting key: racecourse, year, meeting and day.
    char key[10];
    // The first six characters of the race code, two of kai and two of kaisai fill the ten bytes
    // exactly.
    std::memcpy(key, h.racecd, 6);
    std::memcpy(key + 6, h.kai, 2);
    std::memcpy(key + 8, h.kaisai, 2);
    int raceno = KUtil::getnum(u(h.racecd + 10), 2);
    t.kaisaitext = KUtil::getkaisai(u(key), true) + KUtil::getzennum(raceno) + "R";
    t.racelabel = std::string(h.racecd + 2, 4) + " " + KUtil::getnumstr(KUtil::getnum(u(h.kai), 2)) +
                  KUtil::getplace(u(h.racecd), false) + KUtil::getnumstr(KUtil::getnum(u(h.kaisai), 2)) + " " +
                  KUtil::getnumstr(raceno) + "R";
    std::string cond = KUtil::getjouken(static_cast<uchar>(*h.nseigen), t.year) +
                       KUtil::getclass(u(h.jyoken1), 5, true, nullptr);
    std::string grade = KUtil::getgrade(static_cast<uchar>(*h.grade), static_cast<uchar>(*h.jpnflg));
    if (!grade.empty()) cond += "(" + grade + ")";
    std::string extra = KUtil::getjkfuka1(u(h.jyohuk1)) + KUtil::getjkfuka2(u(h.jyohuk2));
    if (!extra.empty()) cond += " " + extra;
    std::string bebahn = KUtil::delendspc(u(h.bebahn), 18);
    if (!bebahn.empty()) cond += " " + bebahn;
    t.joukentext = cond;
    t.sibadatext = KUtil::getsibada(static_cast<uchar>(*h.shibada), static_cast<uchar>(*h.nseigen));
    t.lrtext = KUtil::getlr(static_cast<uchar>(*h.usa));
    t.kyori = KUtil::getnum(u(h.kyori), 4);
    t.pacetext = KUtil::getpace(static_cast<uchar>(*h.pace));
    t.recordtime = timetext(h.crtime);
    t.stdtime[0] = timetext(h.stimer);
    t.stdtime[1] = timetext(h.stimeo);
}

// Overrides the heading with the given conditions, so it has to run after fill_heading. Pace and
// going always replace the row's values, while a surface or distance of -1 leaves them.
void apply_cond(KTheoryResult& t, const tagKCalcInfo* c) {
    if (!c) return;
    t.pacetext = KUtil::getpace(static_cast<uchar>(c->pace + '0'));
    if (c->surface != -1)
        t.sibadatext = KUtil::getsibada(static_cast<uchar>(c->surface + '0'), c->surface == 2 ? '0' : '1');
    if (c->distance != -1) t.kyori = c->distance;
    t.babatext = KUtil::getbaba(static_cast<uchar>(c->going + '0'));
}

template <class Rec>
void fill_runner(KTheoryResult& t, int j, Rec* r) {
    t.wakuban[j] = digit(r->WAKBAN[0]);
    t.umaban[j] = KUtil::getnum(u(r->UMABAN), 2);
    // A blank gives 0 and a digit gives itself plus 1, so '0' becomes 1 and '9' becomes 10. The
    // '9' also sets torikeshi below.
    t.mark[j] = r->BYOSO[0] == ' ' || r->BYOSO[0] == 0 ? 0 : digit(r->BYOSO[0]) + 1;
    t.bamei[j] = KUtil::delendspc(u(r->KBAMEI), 30);
    t.umacd[j] = std::string(r->UMACD, 7);
    t.kisyu[j] = KUtil::delendspc(u(r->BKISYU), 8);
    t.kisyucd[j] = std::string(r->BKISYCD, 5);
    t.kinryo[j] = KUtil::getnum(u(r->KINRYO), 3);
    t.torikeshi[j] = r->BYOSO[0] == '9' ? 1 : 0;
}

}  // namespace

// Fills the table from a race row and the runner rows looked up by its code. No payouts or result
// categories are set here.
void KTheoryResult::set(_tagRACEDREC* race, tagKCalcInfo* cond, int sp) {
    if (!race) return;
    special = sp != 0;
    // Set before the heading is built, since fill_heading reads it.
    year = KUtil::getnum(u(race->RACECD + 2), 4);
    std::memcpy(racecode, race->RACECD, 12);
    char date8[8];
    std::memcpy(date8, race->NE, 4);
    std::memcpy(date8 + 4, race->RACECD + 6, 4);
    fill_heading(*this, heading_of(race), date8);

    std::string code(race->RACECD, 12);
    void* rows = special ? get_tokh2code(code.c_str()) : get_denmah2code(code.c_str(), nullptr);
    int n = rows ? get_rec_size(rows) : 0;
    // The runner arrays have maxhorse places, so further rows are ignored.
    if (n > maxhorse) n = maxhorse;
    tosu = n;
    for (int j = 0; j < n; ++j) {
        auto* r = static_cast<_tagRACEDHREC*>(get_recat(rows, j));
        fill_runner(*this, j, r);
        rating[j] = KUtil::getnum(u(r->RATING), 3);
    }
    // The names and codes have been copied into strings by now, so nothing in the table points
    // into the released rows.
    release_data(rows);
    apply_cond(*this, cond);
}

// Fetches the runner rows itself and releases them afterwards; setwithrunners leaves them to its
// caller.
void KTheoryResult::set(_tagRACERMREC* race, tagKCalcInfo* cond) {
    if (!race) return;
    void* rows = get_race2code_2(std::string(race->RACECD, 12).c_str(), 0);
    setwithrunners(race, cond, rows);
    release_data(rows);
}

void KTheoryResult::setwithrunners(_tagRACERMREC* race, tagKCalcInfo* cond, void* rows) {
    if (!race) return;
    year = KUtil::getnum(u(race->RACECD + 2), 4);
    std::memcpy(racecode, race->RACECD, 12);
    int n = rows ? get_rec_size(rows) : 0;
    // Without runners only the year and race code have changed; heading, categories and payouts
    // keep their earlier contents.
    if (n <= 0) return;
    char date8[8];
    std::memcpy(date8, race->NE, 4);
    std::memcpy(date8 + 4, race->GA, 2);
    std::memcpy(date8 + 6, race->HI, 2);
    fill_heading(*this, heading_of(race), date8);
    babatext = KUtil::getbaba(static_cast<uchar>(race->BABA[0]));
    if (n > maxhorse) n = maxhorse;
    for (int j = 0; j < n; ++j) fill_runner(*this, j, static_cast<_tagRACERHREC*>(get_recat(rows, j)));
    apply_cond(*this, cond);
    // Reads the distance from the row again and then applies the conditions itself, so the
    // override made just before isn't lost.
    setresult(race, cond);
    // The table holds the runners read, whatever the row's count says.
    tosu = n;
}

// Derives the category indexes and the payouts from the race row, then lets the conditions replace
// the going, distance and surface.
void KTheoryResult::setresult(_tagRACERMREC* race, tagKCalcInfo* cond) {
    if (!race) return;
    placeindex = placeindex_of(race->RACECD);
    agecat = agecat_of(race->NSEIGEN[0]);
    classcat = classcat_of(race->JYOKEN1, race->GRADE[0]);
    babacat = digit(race->BABA[0]);
    kyori = KUtil::getnum(u(race->KYORI), 4);
    sibacat = race->NSEIGEN[0] == '0' ? 2 : digit(race->SHIBADA[0]);
    int n = KUtil::getnum(u(race->TOSU), 2);
    // This is the row's own count; setwithrunners replaces it with the number of rows it read.
    tosu = n > maxhorse ? maxhorse : n;

    KHaitoInfo& h = haito;
    for (int i = 0; i < 3; ++i) {
        // Each slot is a combination followed directly by its payout: two digits and then six
        // here, four and then seven for umaren.
        h.wakuren[i] = static_cast<std::int16_t>(KUtil::getnum(u(race->WHAI[i]), 2));
        h.wakuren_pay[i] = KUtil::getnum(u(race->WHAI[i] + 2), 6);
        h.umaren[i] = static_cast<std::int16_t>(KUtil::getnum(u(race->UHAI[i]), 4));
        h.umaren_pay[i] = KUtil::getnum(u(race->UHAI[i] + 4), 7);
        h.tansho[i] = static_cast<std::int16_t>(KUtil::getnum(u(race->THAI[i]), 2));
        h.tansho_pay[i] = KUtil::getnum(u(race->THAI[i] + 2), 6);
        h.sanrenpuku[i] = KUtil::getnum(u(race->TRENHAI[i]), 6);
        h.sanrenpuku_pay[i] = KUtil::getnum(u(race->TRENHAI[i] + 6), 7);
    }
    for (int i = 0; i < 7; ++i) {
        h.wide[i] = static_cast<std::int16_t>(KUtil::getnum(u(race->WDUHAI[i]), 4));
        h.wide_pay[i] = KUtil::getnum(u(race->WDUHAI[i] + 4), 7);
    }
    for (int i = 0; i < 5; ++i) {
        h.fukusho[i] = static_cast<std::int16_t>(KUtil::getnum(u(race->HHAI[i]), 2));
        h.fukusho_pay[i] = KUtil::getnum(u(race->HHAI[i] + 2), 6);
    }
    for (int i = 0; i < 6; ++i) {
        h.umatan[i] = static_cast<std::int16_t>(KUtil::getnum(u(race->UTANHAI[i]), 4));
        h.umatan_pay[i] = KUtil::getnum(u(race->UTANHAI[i] + 4), 7);
        h.sanrentan[i] = KUtil::getnum(u(race->TTR[i]), 6);
        h.sanrentan_pay[i] = KUtil::getnum(u(race->TTR[i] + 6), 9);
    }
    // Called once all the payout lists have been filled.
    h.derivewide23();

    if (cond) {
        // The going is replaced whenever conditions are given; distance and surface have -1 for
        // "keep the row's".
        babacat = cond->going;
        if (cond->distance != -1) kyori = cond->distance;
        // The condition's surface counts like the row's digit.
        if (cond->surface != -1) sibacat = cond->surface;
    }
}

// Counts how many runners hold each rank and tells whether any rank is shared. Ranks 1, 2, 2, 4
// give counts[2] = 2 and true. The counts are indexed from 1, so the array needs n + 1 entries;
// ranks outside 1 to n are skipped.
bool KTheoryResult::scorecheck(int* const ranks, int n, int* const counts) {
    for (int t = 1; t <= n; ++t) counts[t] = 0;
    bool tie = false;
    for (int j = 0; j < n; ++j) {
        int r = ranks[j];
        if (r < 1 || r > n) continue;
        if (++counts[r] > 1) tie = true;
    }
    return tie;
}

void KTheoryResult::rankscores() {
    for (int s = 0; s < tosu; ++s) {
        // A rank is 1 plus the number of higher scores, so 90, 80, 80, 70 gives 1, 2, 2, 4. The
        // gap after a tie is the room split_ties moves runners into.
        int r = 1;
        for (int j = 0; j < tosu; ++j)
            if (score[j] > score[s]) ++r;
        rank[s] = r;
    }
}

namespace {

// Within every group of runners tied at a rank counted twice or more, a
// runner with the smaller key pushes each runner of the group with a larger
// key one rank down.
template <class Key>
void split_ties(int* rank, int n, const int* counts, Key key) {
    int group[KTheoryResult::maxhorse];
    for (int t = 1; t <= n; ++t) {
        if (counts[t] <= 1) continue;
        int g = 0;
        // The group is collected before any rank moves, so every pair is compared within the
        // original tie. Keys 5, 3, 5 at rank 2 become ranks 3, 2, 3: equal keys stay tied, and the
        // callers follow up with another key.
        for (int j = 0; j < n; ++j)
            if (rank[j] == t) group[g++] = j;
        for (int a = 0; a < g; ++a)
            for (int b = 0; b < g; ++b)
                if (a != b && key(group[a]) < key(group[b])) ++rank[group[b]];
    }
}

// Keeps scores within 0 to 100 and turns anything under 0.01, negative sums included, into a plain
// 0.
double clampscore(double v) {
    if (v > 100.0) return 100.0;
    if (v < 0.01) return 0;
    return v;
}

}  // namespace

// The last resort for ties: the smaller tie value goes first, then the smaller mark. Without
// values from the caller, the odds are looked up by racecode, which must therefore be set.
void KTheoryResult::break_ties_late(int* tievalues, int* counts) {
    int* values = tievalues;
    void* odds = nullptr;
    if (!values) {
        odds = get_yodds_tan2code(std::string(racecode, 12).c_str());
        // The first record's address is read as an array of 18 numbers, so a shorter set isn't
        // used. An array passed in by the caller must also cover the first 18 runners.
        if (odds && get_rec_size(odds) >= 18) values = static_cast<int*>(get_recat(odds, 0));
    }
    if (values) {
        // Only the first 18 horses have a value; the rest count as worst.
        split_ties(rank, tosu, counts, [&](int j) { return j < 18 ? values[j] : INT_MAX; });
    }
    // Released only after the split, because values may point into this data.
    release_data(odds);
    // An unmarked runner counts as 9: behind marks 1 to 8 and ahead of 10.
    split_ties(rank, tosu, counts, [&](int j) { return mark[j] == 0 ? 9 : mark[j]; });
}

// Turns the ranks in itemrank into scores and the scores into final ranks. setth and setth_ex both
// end here; itemrank and tosu must be filled beforehand, and bonus as well when it is to be added.
void KTheoryResult::score_items(const std::string& name, int k, const int* itemno, const int* itemvalue,
                                int* tievalues, bool addbonus) {
    if (k < 0) k = 0;
    if (k > maxitem) k = maxitem;
    if (tosu < 0) tosu = 0;
    if (tosu > maxhorse) tosu = maxhorse;
    theoryname = name;
    itemcount = k;
    for (int i = 0; i < k; ++i)
        if (titleno_[i] != itemno[i]) {
            itemtitle[i] = KTheories::getitemname_no(itemno[i]);
            titleno_[i] = itemno[i];
        }

    // Item values come from theory files as written: 64 bits hold any
    // twenty of them and their hundredfold.
    long long sum = 0;
    for (int i = 0; i < k; ++i) sum += itemvalue[i];
    // Without a positive total there are no weights, and every score is 0.
    bool weighted = sum > 0;
    long long w[maxitem] = {};
    if (weighted) {
        long long given = 0;
        // Whole percentages are rounded down and the missing points are handed out one each from
        // the first item on. Values 1, 1, 1 give 33 each, 99 in all, so the weights become 34, 33,
        // 33.
        for (int i = 0; i < k; ++i) given += (w[i] = itemvalue[i] * 100LL / sum);
        for (int i = 0; i < k && given < 100; ++i, ++given) ++w[i];
    }
    // The number of ranks that earn full points. With 8, rank 1 earns 8 points, rank 8 earns 1,
    // and any lower rank earns 0.5.
    const int top = k <= 8 ? 8 : 10;
    for (int j = 0; j < tosu; ++j) {
        int m = 0;
        double total = 0.0;
        for (int i = 0; i < k; ++i) {
            int r = itemrank[i][j];
            // Rank 0 means the item has no rank for this runner. It is left out of both the points
            // and the count m.
            if (r == 0) continue;
            ++m;
            double points = r <= top ? top + 1 - r : 0.5;
            total += points * (w[i] + 100) * 0.01;
        }
        // A runner without a single ranked item gets 0 here, and no bonus is added.
        if (m == 0 || !weighted) {
            score[j] = basescore[j] = 0;
            continue;
        }
        // The weights sum to 100, so first place in every item reaches (m + 1) * top, which makes
        // 100. With weights 60 and 40 and ranks 1 and 3, the points are 8 * 1.6 + 6 * 1.4 = 21.2,
        // and 21.2 / 24 gives about 88.3. The base is stored without the bonus so that applyfilter
        // can start from it again.
        basescore[j] = total / ((m + 1) * top) * 100;
        score[j] = clampscore(basescore[j] + (addbonus ? bonus[j] : 0));
    }
    rankscores();

    int counts[maxhorse + 1];
    if (!scorecheck(rank, tosu, counts)) return;
    // Items by value, the heaviest first; equal values keep their order.
    int order[maxitem];
    for (int i = 0; i < k; ++i) order[i] = i;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < k; ++i)
            if (itemvalue[order[i]] < itemvalue[order[i + 1]]) {
                std::swap(order[i], order[i + 1]);
                swapped = true;
            }
    }
    for (int o = 0; o < k; ++o) {
        const int* row = itemrank[order[o]];
        // A runner with no rank in the item (0) goes first.
        split_ties(rank, tosu, counts, [&](int j) { return row[j]; });
        // Counts again because the split has moved ranks, and stops as soon as none is shared, so
        // lighter items only settle what heavier ones couldn't.
        if (!scorecheck(rank, tosu, counts)) return;
    }
    break_ties_late(tievalues, counts);
}

// Takes only items and weights from the theory. The ranks must already be in itemrank, with tosu
// set.
void KTheoryResult::setth(KTheory* theory, int* tievalues, bool addbonus) {
    if (!theory) return;
    int k = theory->getitemcount();
    if (k < 0) k = 0;
    if (k > maxitem) k = maxitem;
    int no[maxitem], value[maxitem];
    for (int i = 0; i < k; ++i) {
        no[i] = theory->getitemno(i);
        value[i] = theory->getitemvalue(i);
    }
    score_items(theory->getname(), k, no, value, tievalues, addbonus);
}

// Entry for callers that hold ranks and runner data in plain arrays, as eval does. ranks[i] is the
// row of item i, and each array needs at least the given number of runners. The heading texts are
// left alone.
void KTheoryResult::setth_ex(std::string& code, _tagTHITEM* items, int count, int runners,
                             unsigned char** const ranks, int* marks, int* brackets, int* tievalues,
                             KHaitoInfo& payouts, bool addbonus) {
    if (count < 0) count = 0;
    if (count > maxitem) count = maxitem;
    if (runners < 0) runners = 0;
    if (runners > maxhorse) runners = maxhorse;
    // The items go to the scoring as they are: a theory built of them
    // would only be read back, and its name is blank.
    int no[maxitem], value[maxitem];
    for (int i = 0; i < count; ++i) {
        no[i] = items[i].ITEM;
        value[i] = items[i].VALUE;
    }
    // Blanks fill up a code shorter than 12 characters, so nothing of the previous race's code
    // remains.
    std::memset(racecode, ' ', sizeof racecode);
    std::memcpy(racecode, code.data(), code.size() < 12 ? code.size() : 12);
    // The bets' field-size rules go by the race's year.
    year = KUtil::getnum(u(racecode + 2), 4);
    tosu = runners;
    for (int j = 0; j < runners; ++j) {
        wakuban[j] = brackets[j];
        mark[j] = marks[j];
        // Mark codes are the digit plus 1: a '9' mark is 10.
        torikeshi[j] = marks[j] == 10 ? 1 : 0;
        for (int i = 0; i < count; ++i) itemrank[i][j] = ranks[i][j];
    }
    haito = payouts;
    static const std::string blank;
    score_items(blank, count, no, value, tievalues, addbonus);
}

// Scores again from basescore instead of score, so switching the bonus on and off repeatedly never
// adds it twice.
void KTheoryResult::applyfilter(bool addbonus) {
    if (tosu < 0 || tosu > maxhorse) return;
    for (int j = 0; j < tosu; ++j) score[j] = clampscore(basescore[j] + (addbonus ? bonus[j] : 0));
    rankscores();
    int counts[maxhorse + 1];
    // Ties go straight to the odds and marks here; the item ranks aren't consulted again as they
    // are in score_items.
    if (scorecheck(rank, tosu, counts)) break_ties_late(nullptr, counts);
}
