/*
 * Answers the odds of one race, by horse or bracket numbers or by rank in sorted lists. Loading
 * tries the database record first; the betting service's record, where asked for, can then replace
 * it, taking over kinds it lacks, and the sorted lists are built along the way. The object owns
 * the record and the lists and frees them on reload and destruction. Number getters give tenths,
 * or INT_MAX for no odds; text getters give a formatted string, empty for none. Rank getters share
 * one lookup, which checks the index and fills in the numbers.
 */
#include "tfcore/KOdds.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/odds.h"
#include "tflogic/patodds.h"
#include "tflogic/zq3.h"

namespace {

// Record kinds (flag index) and list kinds (ninkilist index).
enum { kWin, kPlace, kBracket, kQuinella, kWide, kExacta, kTrio, kTrifecta };
// Place and wide have no list of their own, so these indexes differ from the flag indexes above:
// quinella is flag 3 but list 2. Don't mix the two.
enum { lWin, lBracket, lQuinella, lExacta, lTrio, lTrifecta };

// What '*' reads as in number form, in tenths like other odds: 99999 stands for 9999.9.
constexpr int kCeil5 = 99999;
constexpr int kCeil7 = 9999999;
constexpr int kCeil9 = 999999999;

bool digit(char c) { return c >= '0' && c <= '9'; }

// The leading digits of a field of width w.
int digits(const char* p, int w) {
    int v = 0;
    // Stops at the first character that is no digit, so a field without leading digits gives 0.
    // Nine digits, the widest field read here, still fit an int.
    for (int i = 0; i < w && digit(p[i]); ++i) v = v * 10 + (p[i] - '0');
    return v;
}

// An entry as a number: tenths, the ceiling for '*', INT_MAX for anything
// that holds no odds.
int value(const char* p, int w, int ceiling) {
    if (!p) return INT_MAX;
    if (p[0] == '*') return ceiling;
    // The first character is tested here because digits() alone would turn a blank field into odds
    // of 0.
    return digit(p[0]) ? digits(p, w) : INT_MAX;
}

// The text an entry's marker gives, or false for a digit (formatted by the
// caller). Anything that is no entry at all reads as no odds.
bool marker_text(const char* p, std::string& text) {
    if (p && digit(p[0])) return false;
    if (p && p[0] == '*') text = "☆";
    else if (p && p[0] == '/') text = "ﾄﾘｹｼ";
    else text.clear();
    return true;
}

std::string fmt(const char* f, int a, int b = 0) {
    char buf[32];
    // A format with one conversion ignores b, which lets tenths() use this for both of its forms.
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

// "%d.%d" below the limit, else the whole odds with format whole.
std::string tenths(int v, int limit, const char* part, const char* whole) {
    // With limit 1000, 125 gives "12.5" and 1234 gives "123": the last tenth is dropped, not
    // rounded.
    return v < limit ? fmt(part, v / 10, v % 10) : fmt(whole, v / 10);
}

std::string single_text(const char* p, int w, int ceiling) {
    std::string text;
    if (marker_text(p, text)) return text;
    return tenths(value(p, w, ceiling), 1000, "%d.%d", "%d");
}

// Place (limit 100) and wide (limit 1000): the first bound with a marker
// decides the whole text.
std::string range_text(const char* lo, const char* hi, int w, bool wide) {
    std::string text;
    if (marker_text(lo, text)) return text;
    if (marker_text(hi, text)) return text;
    int a = value(lo, w, kCeil5), b = value(hi, w, kCeil5);
    // The upper bound is padded to a steady width of four: 45 becomes " 4.5" and 1234 becomes "
    // 123". Place, below, pads its upper bound to three.
    if (wide) return tenths(a, 1000, "%d.%d", "%d") + "-" + tenths(b, 1000, "%2d.%d", "%4d");
    return tenths(a, 100, "%d.%d", "%d") + "-" + tenths(b, 100, "%d.%d", "%3d");
}

int two(const char* p) { return digits(p, 2); }

}  // namespace

KOdds::KOdds(ZOrivuDI* context, const std::string& racecode, int runners, bool final, bool usepat)
    : KSubObject(context), oddsrec(nullptr), ninkilist{}, tosu(runners), year(get_year()), frompat(false) {
    // Without a database nothing is loaded, and the getters report no odds.
    if (db) db->clearerror();
    if (db) setmember(racecode, final, usepat);
}

// The runner count isn't known here. 28 lies above the 18 horses a record holds, so the limit in
// the getters becomes 18 and the number of runners rules no horse out.
KOdds::KOdds(ZOrivuDI* context, const char* racecode, const char* kai, const char* day)
    : KSubObject(context), oddsrec(nullptr), ninkilist{}, tosu(28), year(get_year()), frompat(false) {
    if (db) db->clearerror();
    if (db && racecode) setmember2(racecode, kai ? kai : "", day ? day : "");
}

KOdds::~KOdds() { clear_all(); }

void KOdds::clear_all() {
    release_data(oddsrec);
    oddsrec = nullptr;
    for (auto*& l : ninkilist) {
        release_data(l);
        // The pointers are cleared because the getters and setmember_pat() test them to learn
        // whether data is held.
        l = nullptr;
    }
    frompat = false;
}

ZOrivuDI* KOdds::getdb() { return db; }

int KOdds::gettosu() { return tosu; }

void KOdds::setmember(const std::string& racecode, bool final, bool usepat) {
    clear_all();
    // The database record has to be in place before take_pat(), which fills missing kinds from it.
    bool fromdb = take_db(static_cast<_tagPATODDS*>(get_zq3odds(racecode.c_str(), final ? 1 : 0)));
    // Final odds come from the database alone.
    if (!final && usepat) take_pat(static_cast<_tagPATODDS*>(get_patodds2code(racecode.c_str())));
    // take_db() has set 1002 by now if it found nothing; the error is withdrawn only when the
    // service's record was really taken.
    if (!fromdb && frompat) db->clearerror();
}

void KOdds::setmember2(const char* racecode, const char* kai, const char* day) {
    clear_all();
    // One byte more than is copied, so the code stays terminated even when racecode has 12
    // characters or more.
    char code[13] = {};
    std::strncpy(code, racecode, 12);
    bool fromdb = take_db(static_cast<_tagPATODDS*>(get_zq3odds(code, 0)));
    take_pat(static_cast<_tagPATODDS*>(get_tfwagerodds2code(code, kai, day)));
    if (!fromdb && frompat) db->clearerror();
}

// The database's record is kept when it holds any kind. Without one the
// race has no database odds: 1002, cleared again by the callers when the
// betting service's odds are taken instead.
bool KOdds::take_db(_tagPATODDS* r) {
    if (r && get_rec_size(r) == 1 && std::memchr(r->FLAGS, '1', 8)) {
        // oddsrec is still null here, as both callers clear first, so this builds the lists
        // without merging. The result is not checked: a record with only place odds makes no list
        // but is still kept.
        setmember_pat(r);
        oddsrec = r;
        return true;
    }
    release_data(r);
    db->seterror(1002, "", 0);
    return false;
}

// The betting service's record replaces the database's when it gives at
// least one list.
void KOdds::take_pat(_tagPATODDS* p) {
    // setmember_pat() sets the year before it knows whether a list can be made. If the record is
    // then refused, the year of the race as loaded is put back.
    int before = year;
    if (p && get_rec_size(p) == 1 && setmember_pat(p) > 0) {
        // The old record may go only now: setmember_pat() has just copied the missing kinds out of
        // it.
        release_data(oddsrec);
        oddsrec = p;
        frompat = true;
        return;
    }
    release_data(p);
    year = before;
}

// Builds the sorted lists for the kinds rec holds and fills the others from the record already
// held, changing rec in place. Returns how many lists were made, which take_pat() uses to accept
// or refuse the record. Ownership of rec stays with the caller.
int KOdds::setmember_pat(_tagPATODDS* rec) {
    if (!rec) return 0;
    // The year is four digits from the third character of the race code.
    year = digits(rec->RACECD + 2, 4);
    int made = 0;
    struct Kind {
        int flag;
        int list;  // -1: place and wide read the win and quinella lists
    };
    static constexpr Kind kinds[] = {{kWin, lWin},         {kPlace, -1},       {kBracket, lBracket},
                                     {kQuinella, lQuinella}, {kWide, -1},        {kExacta, lExacta},
                                     {kTrio, lTrio},         {kTrifecta, lTrifecta}};
    // Null on a first load, when there is nothing to merge from.
    _tagPATODDS* held = oddsrec != rec ? oddsrec : nullptr;
    for (const Kind& k : kinds) {
        char& flag = rec->FLAGS[k.flag];
        if (k.list >= 0 && flag == '1') {
            auto* l = static_cast<_tagSORTODDSREC*>(make_sorted_patodds(rec, k.list));
            if (l && get_rec_size(l) > 0) {
                // The earlier list is given up only once a non-empty one can take its place.
                release_data(ninkilist[k.list]);
                ninkilist[k.list] = l;
                ++made;
            } else {
                release_data(l);
            }
            continue;
        }
        // A kind with a list is taken over for any flag but '1', place and wide only for '0'. A
        // win flag of '2' is therefore replaced, while a place flag of '2' stays with its own
        // data.
        bool take = k.list >= 0 ? flag != '1' : flag == '0';
        if (!take || !held) continue;
        // flag refers into rec, so this changes the record itself. It must go along with the bytes
        // copied below, because has() decides by the flag whether they may be read.
        flag = held->FLAGS[k.flag];
        switch (k.flag) {
        case kWin:
        case kPlace:
            for (int h = 0; h < 18; ++h) {
                // A horse's entry is 15 bytes: win at 0, then the place bounds at 5 and 10.
                // Copying just one part keeps the other, which may come from the newer record.
                int off = k.flag == kWin ? 0 : 5;
                std::memcpy(rec->TANFUKU[h] + off, held->TANFUKU[h] + off, k.flag == kWin ? 5 : 10);
            }
            break;
        case kBracket: std::memcpy(rec->WAKU, held->WAKU, sizeof rec->WAKU); break;
        case kQuinella:
        case kWide:
            // 153 is the number of pairs among 18 horses, 18 * 17 / 2. Each entry holds quinella
            // odds in 7 bytes, then the two wide bounds in 14, copied separately for the same
            // reason as above.
            for (int s = 0; s < 153; ++s) {
                int off = k.flag == kQuinella ? 0 : 7;
                std::memcpy(rec->UMAWIDE[s] + off, held->UMAWIDE[s] + off, k.flag == kQuinella ? 7 : 14);
            }
            break;
        case kExacta: std::memcpy(rec->UMATAN, held->UMATAN, sizeof rec->UMATAN); break;
        case kTrio: std::memcpy(rec->SANFUKU, held->SANFUKU, sizeof rec->SANFUKU); break;
        case kTrifecta: std::memcpy(rec->SANTAN, held->SANTAN, sizeof rec->SANTAN); break;
        }
    }
    return made;
}

// --- numbers and texts -------------------------------------------------

namespace {

// Horses the record can hold for this race.
int horses(int tosu) { return tosu < 18 ? tosu : 18; }

}  // namespace

// k is not range-checked; the getters pass the enum constants. ispattype() is the checked form for
// callers.
bool KOdds::has(int k) { return oddsrec && oddsrec->FLAGS[k] == '1'; }

void KOdds::tansho(int n, std::string& text) {
    text.clear();
    // Horse numbers start at 1 and entries at 0. The upper limit is the smaller of the runner
    // count and 18, so a larger field never reads past the array.
    if (has(kWin) && n >= 1 && n <= horses(tosu)) text = single_text(oddsrec->TANFUKU[n - 1], 5, kCeil5);
}

void KOdds::tansho(int n, int& odds) {
    odds = has(kWin) && n >= 1 && n <= horses(tosu) ? value(oddsrec->TANFUKU[n - 1], 5, kCeil5) : INT_MAX;
}

void KOdds::fukusho(int n, std::string& text) {
    text.clear();
    if (has(kPlace) && n >= 1 && n <= horses(tosu))
        text = range_text(oddsrec->TANFUKU[n - 1] + 5, oddsrec->TANFUKU[n - 1] + 10, 5, false);
}

void KOdds::fukusho(int n, int& lower, int& upper) {
    lower = upper = INT_MAX;
    if (!has(kPlace) || n < 1 || n > horses(tosu)) return;
    lower = value(oddsrec->TANFUKU[n - 1] + 5, 5, kCeil5);
    upper = value(oddsrec->TANFUKU[n - 1] + 10, 5, kCeil5);
}

void KOdds::wakuren(int a, int b, std::string& text) {
    text.clear();
    // a may equal b, since two horses can share a bracket. The lower number must come first: (5,
    // 3) gives no text rather than being swapped.
    if (has(kBracket) && a >= 1 && a <= b && b <= 8)
        text = single_text(oddsrec->WAKU[calc_wakupos(a, b)], 5, kCeil5);
}

void KOdds::wakuren(int a, int b, int& odds) {
    odds = has(kBracket) && a >= 1 && a <= b && b <= 8 ? value(oddsrec->WAKU[calc_wakupos(a, b)], 5, kCeil5)
                                                              : INT_MAX;
}

void KOdds::umaren(int a, int b, std::string& text) {
    text.clear();
    // Unlike brackets, a horse can't pair with itself, so a must be strictly below b.
    if (has(kQuinella) && a >= 1 && a < b && b <= horses(tosu))
        text = single_text(oddsrec->UMAWIDE[calc_umapos(a, b)], 7, kCeil7);
}

void KOdds::umaren(int a, int b, int& odds) {
    odds = has(kQuinella) && a >= 1 && a < b && b <= horses(tosu)
               ? value(oddsrec->UMAWIDE[calc_umapos(a, b)], 7, kCeil7)
               : INT_MAX;
}

void KOdds::wide(int a, int b, std::string& text) {
    text.clear();
    if (has(kWide) && a >= 1 && a < b && b <= horses(tosu)) {
        const char* e = oddsrec->UMAWIDE[calc_umapos(a, b)];
        text = range_text(e + 7, e + 14, 7, true);
    }
}

void KOdds::wide(int a, int b, int& lower, int& upper) {
    lower = upper = INT_MAX;
    if (!has(kWide) || a < 1 || a >= b || b > horses(tosu)) return;
    // Wide shares its entry with the quinella; its bounds follow the quinella's 7 bytes, at 7 and
    // 14.
    const char* e = oddsrec->UMAWIDE[calc_umapos(a, b)];
    lower = value(e + 7, 7, kCeil5);
    upper = value(e + 14, 7, kCeil5);
}

void KOdds::umatan(int a, int b, std::string& text) {
    text.clear();
    int n = horses(tosu);
    if (has(kExacta) && a >= 1 && b >= 1 && a <= n && b <= n && a != b)
        text = single_text(oddsrec->UMATAN[(a - 1) * 18 + (b - 1)], 7, kCeil7);
}

void KOdds::umatan(int a, int b, int& odds) {
    int n = horses(tosu);
    odds = has(kExacta) && a >= 1 && b >= 1 && a <= n && b <= n && a != b
               ? value(oddsrec->UMATAN[(a - 1) * 18 + (b - 1)], 7, kCeil7)
               : INT_MAX;
}

void KOdds::sanren(int a, int b, int c, std::string& text) {
    text.clear();
    // The numbers must rise strictly; the same three horses in another order give no text.
    if (has(kTrio) && a >= 1 && a < b && b < c && c <= horses(tosu))
        text = single_text(oddsrec->SANFUKU[calc_3rfpos(a, b, c)], 7, kCeil7);
}

void KOdds::sanren(int a, int b, int c, int& odds) {
    odds = has(kTrio) && a >= 1 && a < b && b < c && c <= horses(tosu)
               ? value(oddsrec->SANFUKU[calc_3rfpos(a, b, c)], 7, kCeil7)
               : INT_MAX;
}

namespace {

// A trifecta of three different horses within the race.
bool trifecta_ok(int a, int b, int c, int n) {
    return a >= 1 && b >= 1 && c >= 1 && a <= n && b <= n && c <= n && a != b && b != c && a != c;
}

}  // namespace

void KOdds::sanrentan(int a, int b, int c, std::string& text) {
    text.clear();
    // Any order of three different horses is valid, each being a bet of its own.
    if (has(kTrifecta) && trifecta_ok(a, b, c, horses(tosu)))
        text = single_text(oddsrec->SANTAN[calc_3rtpos(a, b, c)], 9, kCeil9);
}

void KOdds::sanrentan(int a, int b, int c, int& odds) {
    odds = has(kTrifecta) && trifecta_ok(a, b, c, horses(tosu))
               ? value(oddsrec->SANTAN[calc_3rtpos(a, b, c)], 9, kCeil9)
               : INT_MAX;
}

// These three depend only on year and runner count, not on the odds held. With 8 runners, 2004
// gives brackets but neither quinella nor wide; 2005 gives the reverse. Until a record is loaded
// the year is the one from get_year().
bool KOdds::is_umaren() { return year <= 2004 ? tosu >= 9 : tosu >= 3; }
bool KOdds::is_wide() { return year <= 2004 ? tosu >= 9 : tosu >= 4; }
bool KOdds::is_wakuren() { return year <= 2004 ? tosu >= 1 : tosu >= 9; }

// Each count is the exclusive upper limit for the index i of the matching ranked getters.
int KOdds::ninki_tancnt() { return get_rec_size(ninkilist[lWin]); }
int KOdds::ninki_wakcnt() { return get_rec_size(ninkilist[lBracket]); }
int KOdds::ninki_umacnt() { return get_rec_size(ninkilist[lQuinella]); }
int KOdds::ninki_utncnt() { return get_rec_size(ninkilist[lExacta]); }
int KOdds::ninki_srfcnt() { return get_rec_size(ninkilist[lTrio]); }
int KOdds::ninki_trtcnt() { return get_rec_size(ninkilist[lTrifecta]); }

// Line i of a list, its numbers put in a, b, c (the win list's horse as
// four digits); kindflag >= 0 also needs a record whose flag of that kind
// is not '0'. Null, numbers untouched, otherwise.
const char* KOdds::line(int list, int i, int kindflag, int* a, int* b, int* c) {
    _tagSORTODDSREC* l = ninkilist[list];
    if (!l || i < 0 || i >= get_rec_size(l)) return nullptr;
    // A list can exist without odds of the kind asked for: the win list also serves place, whose
    // flag may be '0'.
    if (kindflag >= 0 && (!oddsrec || oddsrec->FLAGS[kindflag] == '0')) return nullptr;
    const char* p = reinterpret_cast<const char*>(&l[i]);
    if (list == lWin) {
        *a = digits(p, 4);
        return p;
    }
    // The numbers stand two digits each at 0, 2 and 4, just before the odds at 6. The loop ends at
    // the first null pointer, so a pair fills only a and b.
    int* n[3] = {a, b, c};
    for (int k = 0; k < 3 && n[k]; ++k) *n[k] = two(p + 2 * k);
    return p;
}

namespace {

// A line's odds at 6, and the place or wide bounds at 15 and 24.
constexpr int kOdds = 6, kLow = 15, kHigh = 24;

// A null line, from a bad rank or a missing kind, becomes INT_MAX here and an empty text in the
// two helpers below, so the ranked getters need no check of their own.
int line_value(const char* p, int at, int ceiling) { return p ? value(p + at, 9, ceiling) : INT_MAX; }
std::string line_text(const char* p, int ceiling) { return p ? single_text(p + kOdds, 9, ceiling) : ""; }
std::string line_range(const char* p, bool wide) { return p ? range_text(p + kLow, p + kHigh, 9, wide) : ""; }

}  // namespace

void KOdds::ninki_tansho(int i, int& n, std::string& text) { text = line_text(line(lWin, i, -1, &n), kCeil5); }

void KOdds::ninki_tansho(int i, int& n, int& odds) { odds = line_value(line(lWin, i, -1, &n), kOdds, kCeil5); }

void KOdds::ninki_wakuren(int i, int& a, int& b, std::string& text) {
    text = line_text(line(lBracket, i, -1, &a, &b), kCeil5);
}

void KOdds::ninki_wakuren(int i, int& a, int& b, int& odds) {
    odds = line_value(line(lBracket, i, -1, &a, &b), kOdds, kCeil5);
}

void KOdds::ninki_umaren(int i, int& a, int& b, std::string& text) {
    text = line_text(line(lQuinella, i, -1, &a, &b), kCeil7);
}

void KOdds::ninki_umaren(int i, int& a, int& b, int& odds) {
    odds = line_value(line(lQuinella, i, -1, &a, &b), kOdds, kCeil7);
}

// Place follows the win list's ranks, wide the quinella list's.
void KOdds::ninki_fukusho(int i, int& n, std::string& text) { text = line_range(line(lWin, i, kPlace, &n), false); }

void KOdds::ninki_fukusho(int i, int& n, int& lower, int& upper) {
    // Rank i is a win rank: i = 0 gives the place bounds of the horse heading the win list, which
    // needn't have the lowest place odds.
    const char* p = line(lWin, i, kPlace, &n);
    lower = line_value(p, kLow, kCeil5);
    upper = line_value(p, kHigh, kCeil5);
}

void KOdds::ninki_wide(int i, int& a, int& b, std::string& text) {
    text = line_range(line(lQuinella, i, kWide, &a, &b), true);
}

void KOdds::ninki_wide(int i, int& a, int& b, int& lower, int& upper) {
    // Likewise, i counts along the quinella list, and the pair found there supplies the wide
    // bounds.
    const char* p = line(lQuinella, i, kWide, &a, &b);
    lower = line_value(p, kLow, kCeil5);
    upper = line_value(p, kHigh, kCeil5);
}

void KOdds::ninki_umatan(int i, int& a, int& b, std::string& text) {
    text = line_text(line(lExacta, i, kExacta, &a, &b), kCeil7);
}

void KOdds::ninki_umatan(int i, int& a, int& b, int& odds) {
    odds = line_value(line(lExacta, i, kExacta, &a, &b), kOdds, kCeil7);
}

void KOdds::ninki_sanren(int i, int& a, int& b, int& c, std::string& text) {
    text = line_text(line(lTrio, i, kTrio, &a, &b, &c), kCeil7);
}

void KOdds::ninki_sanren(int i, int& a, int& b, int& c, int& odds) {
    odds = line_value(line(lTrio, i, kTrio, &a, &b, &c), kOdds, kCeil7);
}

void KOdds::ninki_sanrentan(int i, int& a, int& b, int& c, std::string& text) {
    text = line_text(line(lTrifecta, i, kTrifecta, &a, &b, &c), kCeil9);
}

void KOdds::ninki_sanrentan(int i, int& a, int& b, int& c, int& odds) {
    odds = line_value(line(lTrifecta, i, kTrifecta, &a, &b, &c), kOdds, kCeil9);
}

bool KOdds::isexist() { return oddsrec != nullptr; }
bool KOdds::ispatexist() { return oddsrec != nullptr; }

// k uses the flag order, 0 for win to 7 for trifecta; other values give false instead of reading
// outside the flags.
bool KOdds::ispattype(int k) { return oddsrec && k >= 0 && k <= 7 && oddsrec->FLAGS[k] == '1'; }

std::string KOdds::desc() {
    if (!oddsrec) return "";
    char c = oddsrec->STATE[0];
    // TIME is read by length, two characters on each side of the colon: "1530" becomes "15:30".
    std::string hhmm = std::string(oddsrec->TIME, 2) + ":" + std::string(oddsrec->TIME + 2, 2);
    // The service's states are matched one by one, and an unknown one leaves just the heading. For
    // a database record, any state but '0' and '1' reads as final.
    if (frompat) {
        std::string d = "JRA PATオッズ ";
        if (c == '0') d += hhmm + "現在";
        else if (c == '9') d += "確定";
        else if (c == '1') d += hhmm + "発走";
        return d;
    }
    if (c == '0') return "予想オッズ";
    if (c == '1') return "前売りオッズ " + hhmm + "発表";
    return "確定オッズ";
}

void KOdds::print(std::ostream&) {}
