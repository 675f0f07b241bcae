/*
 * Finds races by what their runners did: two horses meeting, a sire's offspring, a horse name with
 * a jockey, trouble in running, or a weight change. Each exec method drops the old rows, checks
 * the context and its arguments, fetches records into Held guards and collects the matching race
 * codes in a set, so a race met twice counts once. setrace then turns the codes into sorted
 * KRaceList rows, which this object owns and result hands out. The exec methods answer the number
 * of rows, or -1 with an error code on the context.
 */
#include "tfcore/KSearchKeywordRace.h"

#include <algorithm>
#include <new>

#include "condition_text.h"
#include "search_rows.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/horse_search.h"
#include "tflogic/race.h"
#include "tflogic/race_search.h"
#include "tflogic/uma.h"

namespace {

// A number field: decimal text up to the first non-digit, blank 0.
template <std::size_t N>
int num(const char (&field)[N]) {
    return mui(field, static_cast<int>(N));
}

// Sets the code on the context and answers -1.
int failed(ZOrivuDI* db, int code) {
    db->seterror(code, "", 0);
    return -1;
}

// False (the answer is -1) for a null or unopened context.
bool usable(ZOrivuDI* db) {
    if (!searchrows::opened(db)) return false;
    db->clearerror();
    return true;
}

// A value bound by a direction: 0 at most, 1 at least. A blank or 0 value
// is no value and never meets one.
bool meets(int value, int bound, int dir) {
    if (value == 0) return false;
    // With bound 5, a value of 3 meets direction 0 and fails direction 1. The zero check above
    // matters for direction 0, where a blank field would otherwise pass as 0 <= 5.
    return dir == 1 ? value >= bound : value <= bound;
}

bool direction(int dir) { return dir == 0 || dir == 1; }

std::string code_of(const _tagRACERHREC& r) { return std::string(r.RACECD, sizeof r.RACECD); }

// The race time in tenths of a second: a minutes digit, then seconds and
// tenths.
int tenths(const _tagRACERHREC& r) { return mui(r.KTIME, 1) * 600 + mui(r.KTIME + 1, 3); }

// Owns one record array for the length of a search.
struct Held {
    void* p;
    explicit Held(void* data) : p(data) {}
    ~Held() { release_data(p); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    int size() const { return get_rec_size(p); }
    template <class Rec>
    Rec& at(int i) const {
        return static_cast<Rec*>(p)[i];
    }
};

// For 2020 this gives "TF=20200101&TT=20201231", the first and last day of the year as yyyymmdd
// numbers.
std::string year_condition(int year) {
    return "TF=" + std::to_string(year * 10000 + 101) + "&TT=" + std::to_string(year * 10000 + 1231);
}

// The margin test of trouble kinds 0 to 2.
bool margin_ok(const Held& runners, const _tagRACERHREC& r, int threshold, int margin) {
    int fin = num(r.CYAKJUN);
    if (fin == 0) return false;
    // For margin 1 the runner must have lost, and its own TIMESA is compared. Margin 0 asks for
    // the winner, and other values let through whoever has a finish; both of these go on to the
    // comparison with the second runner.
    if (margin == 1) return fin != 1 && num(r.TIMESA) >= threshold;
    if (margin == 0 && fin != 1) return false;
    // Ahead of the runner finishing second (0 when there is none).
    int ahead = 0;
    for (int i = 0; i < runners.size(); ++i) {
        const auto& s = runners.at<_tagRACERHREC>(i);
        if (num(s.CYAKJUN) == 2) {
            // Times are compared in tenths: a second placed runner at 1345 is 600 + 345 = 945, a
            // winner at 1342 is 942, so ahead is 3. A runner slower than the second gets a
            // negative value. Without a second runner ahead stays 0, which passes just for a
            // threshold of 0 or less.
            ahead = tenths(s) - tenths(r);
            break;
        }
    }
    return ahead >= threshold;
}

bool trouble(const Held& runners, const _tagRACERHREC& r, int kind, int threshold, int margin) {
    // A corner position above 40 marks trouble at that corner, for example 43 for position 3. Kind
    // 0 accepts the mark at any of the four corners, kind 1 just at the first corner that has a
    // position. Kinds 3 to 5 look at CYAKFUK alone and ignore threshold and margin.
    const int corners[4] = {num(r.TUKA[0]), num(r.TUKA[1]), num(r.TUKA[2]), num(r.TUKA[3])};
    switch (kind) {
    case 0:
        return std::any_of(corners, corners + 4, [](int c) { return c > 40; }) &&
               margin_ok(runners, r, threshold, margin);
    case 1: {
        const int* first = std::find_if(corners, corners + 4, [](int c) { return c != 0; });
        return first != corners + 4 && *first > 40 && margin_ok(runners, r, threshold, margin);
    }
    case 2: {
        // A blank gate is no gate: it says nothing of where the runner started.
        int gate = num(r.GATE);
        return gate != 0 && gate != num(r.UMABAN) && margin_ok(runners, r, threshold, margin);
    }
    case 3: return num(r.CYAKFUK) == 32;
    case 4: return num(r.CYAKFUK) == 36;
    // This is kind 5, since exec_furi lets through 0 to 5 and the others have their own cases.
    default: {
        int f = num(r.CYAKFUK);
        return f == 31 || f == 33;
    }
    }
}

}  // namespace

KSearchKeywordRace::KSearchKeywordRace(ZOrivuDI* context) : db(context) {}

KSearchKeywordRace::~KSearchKeywordRace() { deletevector(); }


// Intersects the race codes of both horses: the second horse's codes go into a set, and the first
// horse's codes are kept when found there. Both fetches must succeed before an empty history is
// answered with 0, so a failed read is not mistaken for horses that never met.
int KSearchKeywordRace::exec_2horse(std::string horse1, std::string horse2) {
    deletevector();
    if (!usable(db)) return -1;
    Held a(get_uma_race2code(horse1.c_str()));
    if (!a.p) return failed(db, 1002);
    Held b(get_uma_race2code(horse2.c_str()));
    if (!b.p) return failed(db, 1002);
    if (a.size() == 0 || b.size() == 0) return 0;
    std::set<std::string> theirs, codes;
    for (int i = 0; i < b.size(); ++i) theirs.insert(code_of(b.at<_tagRACERHREC>(i)));
    for (int i = 0; i < a.size(); ++i) {
        std::string c = code_of(a.at<_tagRACERHREC>(i));
        if (theirs.count(c)) codes.insert(c);
    }
    return setrace(codes);
}

// Reads the year's runs of the sire's offspring and keeps the races where a single run meets both
// the popularity and the finish bound. Two offspring that qualify in the same race give one row.
int KSearchKeywordRace::exec_sire(int year, std::string sire, int pop, int popdir, int fin, int findir) {
    deletevector();
    if (!usable(db)) return -1;
    // An unknown direction is answered with 0 rows and no error code, because usable has just
    // cleared the context's error.
    if (!direction(popdir) || !direction(findir)) return 0;
    std::string from = std::to_string(year * 10000 + 101), to = std::to_string(year * 10000 + 1231);
    Held runs(get_sire_race2code(sire.c_str(), from.c_str(), to.c_str()));
    if (!runs.p) return failed(db, 1002);
    std::set<std::string> codes;
    for (int i = 0; i < runs.size(); ++i) {
        const auto& r = runs.at<_tagRACERHREC>(i);
        if (meets(num(r.NINKI), pop, popdir) && meets(num(r.CYAKJUN), fin, findir)) codes.insert(code_of(r));
    }
    return setrace(codes);
}

// Works in three nested steps: horses matching the name, the runs of each horse, and for corner 1
// to 3 the race of each run that is left, read for its field size. The cheap tests on the run come
// first so that fewer races have to be fetched.
int KSearchKeywordRace::exec_horsejockey(std::string name, int mode, std::string jockey, int pop, int popdir,
                                         int corner, int fin, int findir) {
    // A name that would add or change terms is refused before anything
    // changes: the rows found before stay.
    if (db && db->isinit() && !searchrows::safe_name(name)) return failed(db, 1004);
    deletevector();
    if (!usable(db)) return -1;
    if (!direction(popdir) || !direction(findir) || corner < 0 || corner > 3 || mode < 1 || mode > 4) return 0;
    bool kanji = false;
    std::string cond = "N=" + KUtil::convstr(name, kanji, true) + "&T=" + std::to_string(mode);
    Held horses(get_uma2cmd(cond.c_str()));
    if (!horses.p) return failed(db, 1002);
    std::set<std::string> codes;
    for (int h = 0; h < horses.size(); ++h) {
        const auto& horse = horses.at<_tagZQBUMAREC>(h);
        // The code fields are fixed in width, so the string is built from the field's size instead
        // of relying on a terminator.
        std::string umacd(horse.UMACD, sizeof horse.UMACD);
        Held runs(get_uma_race2code(umacd.c_str()));
        if (!runs.p) return failed(db, 1002);
        for (int i = 0; i < runs.size(); ++i) {
            const auto& r = runs.at<_tagRACERHREC>(i);
            // An empty jockey accepts any rider. Otherwise the whole field has to match, so a code
            // shorter than BKISYCD finds nothing.
            if (!jockey.empty() && jockey.compare(0, std::string::npos, r.BKISYCD, sizeof r.BKISYCD) != 0) continue;
            if (!meets(num(r.NINKI), pop, popdir) || !meets(num(r.CYAKJUN), fin, findir)) continue;
            // 40 is added to a position where the runner met trouble.
            int pos = num(r.TUKA[3]);
            // 43 becomes 3 again, so a troubled run is still judged by its real position. A bare
            // 40 becomes 0, which counts as no position.
            if (pos >= 40) pos -= 40;
            if (corner == 0) {
                // Corner 0 asks for the runner in front at the last of the four corners, which
                // needs no field size and so no further fetch.
                if (pos != 1) continue;
            } else {
                // A run without a position is in no third of the field.
                if (pos < 1) continue;
                std::string code = code_of(r);
                Held race(get_race2code_1_ex(code.c_str(), 1));
                if (!race.p) return failed(db, 1002);
                if (race.size() != 1) continue;
                int n = num(race.at<_tagRACERMREC>(0).TOSU);
                // The divisions are whole numbers: with 16 runners the front third is positions 1
                // to 5, the middle 6 to 9 and the rear 10 and up. Changing one comparison would
                // leave a gap or an overlap between the thirds.
                bool in = corner == 1 ? pos <= n / 3 : corner == 2 ? n / 3 < pos && pos < 2 * n / 3 : pos >= 2 * n / 3;
                if (!in) continue;
            }
            codes.insert(code_of(r));
        }
    }
    return setrace(codes);
}

namespace {

// Each race of the year with its runners by finish; test(runners) decides
// whether the race goes into codes. False with 1002 when a fetch fails.
template <class Test>
bool year_races(ZOrivuDI* db, int year, std::set<std::string>& codes, Test test) {
    std::string cond = year_condition(year);
    Held races(get_race2cmd(cond.c_str()));
    if (!races.p) {
        failed(db, 1002);
        return false;
    }
    for (int i = 0; i < races.size(); ++i) {
        const auto& race = races.at<_tagRACERMREC>(i);
        std::string code(race.RACECD, sizeof race.RACECD);
        Held runners(get_race2code_2(code.c_str(), 1));
        // codes may already hold races from earlier in the year at this point. The callers answer
        // -1 without passing it to setrace, so a partial year is not shown.
        if (!runners.p) {
            failed(db, 1002);
            return false;
        }
        if (test(runners)) codes.insert(code);
    }
    return true;
}

}  // namespace

// Looks in each race of the year for the runner of the given popularity and lets trouble decide
// for the race. A popularity below 1 is refused because blank popularity fields read as 0.
int KSearchKeywordRace::exec_furi(int year, int pop, int kind, int threshold, int margin) {
    deletevector();
    if (!usable(db)) return -1;
    if (pop < 1 || kind < 0 || kind > 5) return 0;
    std::set<std::string> codes;
    bool ok = year_races(db, year, codes, [&](const Held& runners) {
        for (int i = 0; i < runners.size(); ++i) {
            const auto& r = runners.at<_tagRACERHREC>(i);
            // The first runner with this popularity settles the race, even when trouble answers
            // false; a later one of equal popularity is not looked at.
            if (num(r.NINKI) == pop) return trouble(runners, r, kind, threshold, margin);
        }
        return false;
    });
    if (!ok) return -1;
    return setrace(codes);
}

// A race matches when one and the same runner meets the weight change, popularity and finish
// conditions; the loop stops at the first such runner.
int KSearchKeywordRace::exec_weight(int year, int wc, int wcdir, int pop, int popdir, int fin, int finmode) {
    deletevector();
    if (!usable(db)) return -1;
    if (pop < 1 || !direction(popdir) || fin < 1 || finmode < 0 || finmode > 2) return 0;
    std::set<std::string> codes;
    bool ok = year_races(db, year, codes, [&](const Held& runners) {
        for (int i = 0; i < runners.size(); ++i) {
            const auto& r = runners.at<_tagRACERHREC>(i);
            int change = num(r.ZOUGEN);
            // A change of 999 is left out before comparing, or it would pass nearly any "at least"
            // search. wcdir has no range check: 1 means at least, other values at most.
            if (change == 999 || !(wcdir == 1 ? change >= wc : change <= wc)) continue;
            if (!meets(num(r.NINKI), pop, popdir)) continue;
            int f = num(r.CYAKJUN);
            // finmode 0 wants a finish of at most fin, 1 at least fin, 2 exactly fin. Runners
            // without a finish are dropped first, since 0 would pass mode 0.
            if (f == 0 || !(finmode == 0 ? f <= fin : finmode == 1 ? f >= fin : f == fin)) continue;
            return true;
        }
        return false;
    });
    if (!ok) return -1;
    return setrace(codes);
}

// The row stays owned by this object and is deleted when a later search drops the rows, so callers
// must not keep or delete it.
KRaceList* KSearchKeywordRace::result(int i) {
    if (i < 0 || i >= static_cast<int>(races.size())) return nullptr;
    return races[static_cast<std::size_t>(i)];
}

int KSearchKeywordRace::getracecount() { return static_cast<int>(races.size()); }

void KSearchKeywordRace::deletevector() {
    for (KRaceList* r : races) delete r;
    races.clear();
}

int KSearchKeywordRace::setrace(std::set<std::string>& codes) {
    deletevector();
    if (codes.empty()) return 0;
    try {
        for (const std::string& c : codes) {
            // Only the codes of the system's own races.
            if (c.empty() || c[0] != '0') continue;
            std::string code = c;
            races.push_back(new KRaceList(db, code, false));
        }
    } catch (const std::bad_alloc&) {
        deletevector();
        codes.clear();
        db->seterror(1003, "", 0);
        return -1;
    }
    // Rows are made in code order because the set is sorted. A stable sort keeps that order among
    // rows that KRaceList's comparison treats as equal, so repeated searches list them alike.
    std::stable_sort(races.begin(), races.end(), [](const KRaceList* a, const KRaceList* b) { return *a < *b; });
    return static_cast<int>(races.size());
}
