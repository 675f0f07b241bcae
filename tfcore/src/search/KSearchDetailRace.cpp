/*
 * Turns a set of race conditions into a text of "&KEY=value" terms, runs it and keeps the found
 * races as a list of owned KRaceList objects. There are two routes: setparam builds the full text
 * and stores it as a command block that search runs later, while execrace sends a reduced text at
 * once and filters by runner rows itself. Both go through start and build, and both load races
 * through fill. keep stores the conditions so that getsearchstring can describe them. The code
 * lists and joined records handed out are made from the races held at that moment.
 */
#include "tfcore/KSearchDetailRace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "grade_names.h"
#include "search_rows.h"
#include "tfbase/bet_kinds.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/cross.h"
#include "tflogic/join.h"
#include "tflogic/race.h"
#include "tflogic/race_scmd.h"
#include "tflogic/race_search.h"
#include "tflogic/scmd.h"

namespace {

// Output beyond 127 bytes is cut, so only short pieces are formatted here; race names are appended
// to the text directly.
std::string fmt(const char* pattern, ...) {
    char buf[128];
    va_list ap;
    va_start(ap, pattern);
    std::vsnprintf(buf, sizeof buf, pattern, ap);
    va_end(ap);
    return buf;
}

std::string num(int v) { return KUtil::getnumstr(v); }

struct Bit {
    int bit;
    int value;
};

// "&KEY=value" for each set bit, in the order given.
void bitterms(std::string& s, int v, const char* key, std::initializer_list<Bit> bits) {
    for (const Bit& b : bits)
        if ((v >> b.bit) & 1) s += std::string("&") + key + "=" + num(b.value);
}

// Bits 0 .. count-1 as the values first .. first+count-1.
void seqterms(std::string& s, int v, const char* key, int count, int first) {
    for (int i = 0; i < count; ++i)
        if ((v >> i) & 1) s += std::string("&") + key + "=" + num(first + i);
}

// A condition value may hold no "&" (it would start another term) and may
// not begin with a blank (the reader skips it); a race name is at most 30
// bytes.
bool safe_value(const char* text, std::size_t max) {
    if (!text) return false;
    std::size_t n = std::strlen(text);
    if (n > max) return false;
    if (n > 0 && (text[0] == ' ' || text[0] == '\t')) return false;
    return std::memchr(text, '&', n) == nullptr;
}

// A bound of 0 means "not given", and one missing bound drops the pair: from 0 to 500 writes
// nothing.
void range(std::string& s, int from, int to, const char* fromkey, const char* tokey) {
    if (from != 0 && to != 0) s += std::string("&") + fromkey + "=" + num(from) + "&" + tokey + "=" + num(to);
}

// The labels of the set bits, each followed by a blank; "すべて " when none.
std::string labels(int v, std::initializer_list<const char*> names) {
    std::string s;
    int i = 0;
    for (const char* n : names) {
        if ((v >> i) & 1) s += std::string(n) + " ";
        ++i;
    }
    return s.empty() ? "すべて" : s;
}

// Only the low count bits matter: with count 4 the mask is 15, so 15, 31 and -1 all pass as
// "everything chosen".
bool allset(int v, int count) { return (v & ((1 << count) - 1)) == (1 << count) - 1; }

const char* const kPlaceNames[10] = {"札幌", "函館", "福島", "新潟", "東京", "中山", "中京", "京都", "阪神", "小倉"};

// A race's code as the 12 bytes of a code record, blank-padded.
void put_code(char* out, const std::string& code) {
    std::memset(out, ' ', 12);
    std::memcpy(out, code.data(), std::min<std::size_t>(12, code.size()));
}

// v & (v - 1) clears the lowest set bit: 16 & 15 is 0, so 16 passes, while 24 & 23 leaves 16 and
// fails. The limit of 1024 keeps the bit's index within the ten place names.
bool single_bit(int v) { return v > 0 && v < 1024 && (v & (v - 1)) == 0; }

// Gives 10 when none of the ten bits is set, which is past the end of kPlaceNames, so test with
// single_bit before using the result as an index.
int bit_index(int v) {
    int i = 0;
    while (i < 10 && !((v >> i) & 1)) ++i;
    return i;
}

}  // namespace

// The null pointers let the destructor run on an object that never searched, and mode -1 makes
// getsearchstring return without writing until keep has stored a search.
KSearchDetailRace::KSearchDetailRace(ZOrivuDI* context)
    : db(context),
      namerecs(nullptr),
      namekind(-1),
      joinrecs(nullptr),
      coderecs(nullptr),
      mode(-1),
      info{},
      dist{},
      hasdist(false),
      age{},
      hasage(false),
      bet{},
      hasbet(false),
      pace{},
      haspace(false),
      scmd(nullptr),
      orgrecs(nullptr) {}

KSearchDetailRace::~KSearchDetailRace() {
    deletevector();
    release_data(namerecs);
    release_data(joinrecs);
    release_data(coderecs);
    release_data(scmd);
    release_data(orgrecs);
}

// Takes exactly one place bit, in the bit order of kPlaceNames: bit 0 gives "08". Zero or a
// combination of bits gives an empty text, which build uses to refuse a meeting search.
std::string KSearchDetailRace::getplacenum(int place) {
    switch (place) {
    case 1: return "08";
    case 2: return "09";
    case 4: return "06";
    case 8: return "07";
    case 16: return "04";
    case 32: return "05";
    case 64: return "02";
    case 128: return "00";
    case 256: return "01";
    case 512: return "03";
    default: return "";
    }
}

// Writes the terms in ascending place code, not in bit order. With bits 0 and 7 set (129), bit 7
// comes first and the result is "P=00&P=08" once the last "&" is cut. All ten places and no place
// both give an empty text, so neither restricts the search.
std::string KSearchDetailRace::setplace(int places) {
    if (places == 1023) return "";
    static const int order[10] = {7, 8, 6, 9, 4, 5, 2, 3, 0, 1};  // place codes 00 to 09
    std::string s;
    for (int bit : order)
        if ((places >> bit) & 1) s += "P=" + getplacenum(1 << bit) + "&";
    if (!s.empty()) s.pop_back();
    return s;
}

// Writes the condition text for mode m, or returns false when a required value is missing or
// unfit. The mode's own part assigns s, dropping earlier content, and the later blocks only
// append. A null block adds no terms, and neither does a mask holding its "all" value, such as 7
// for surface. The full writer adds what the reduced one leaves out: the number range, the weight
// terms, the trifecta range, the split runner count and the runner events.
bool KSearchDetailRace::build(Writer w, int m, const tagKDetailRaceInfo* in, const tagKDetailRaceDistEtc* d,
                              const tagKDetailRaceAgeEtc* a, const tagKDetailRaceBetEtc* b,
                              const tagKDetailRacePaceEtc* p, int runners, int runnerconds, std::string& s) {
    if (!in) return false;
    const bool full = w == Writer::full;
    // 100 and 101 are special choices, shown by getsearchstring as the main and the last race, and
    // are sent as 13 and 14. Other positive numbers get two digits, 5 becoming "&R=05"; 0 means
    // all races and adds nothing.
    auto raceno = [&s](int no) {
        if (no == 100)
            s += "&R=13";
        else if (no == 101)
            s += "&R=14";
        else if (no > 0)
            s += fmt("&R=%02d", no);
    };
    auto numbers = [&s](int from, int to) {
        if (from > 0 && to <= 18) s += fmt("&NBF=%d&NBT=%d", from, to);
    };
    if (m == 0) {
        const auto& x = in->dates;
        // A null race name is allowed here and means no name term, but a name that is given must
        // pass the check, as it is appended unescaped.
        if (x.racename && !safe_value(x.racename, 30)) return false;
        s = "TF=" + num(x.datefrom) + "&TT=" + num(x.dateto);
        std::string p = setplace(x.places);
        if (!p.empty()) s += "&" + p;
        raceno(x.raceno);
        if (full) numbers(x.racenofrom, x.racenoto);
        // Both readers take the race name: without it a search for one race
        // would list every race of the period.
        if (x.racename) s += std::string("&RNM=") + x.racename;
        if (x.monthonly == 1) s += "&MO=1";
    } else if (m == 1) {
        const auto& x = in->meetings;
        if (x.racename && !safe_value(x.racename, 30)) return false;
        // KF/KT start with the place code: without exactly one place the
        // reader would take year digits for it.
        std::string pc = getplacenum(x.place);
        if (pc.empty()) return false;
        s = "KF=" + pc + num(x.year) + fmt("%02d%02d", x.kaifrom, x.dayfrom) + "&KT=" + pc + num(x.year) +
            fmt("%02d%02d", x.kaito, x.dayto);
        raceno(x.raceno);
        if (full) numbers(x.racenofrom, x.racenoto);
        if (x.racename) s += std::string("&RNM=") + x.racename;
    } else {
        const auto& x = in->graded;
        // Unlike the race name of the other modes, this name is required: safe_value refuses null.
        if (!safe_value(x.name, 127)) return false;
        s = std::string("N=") + x.name;
        // The grade is compared as a whole value, not bit by bit, so a combination of grades adds
        // no term.
        if (x.grade == 64)
            s += "&G=2";
        else if (x.grade == 128)
            s += "&G=1";
        else if (x.grade == 256)
            s += "&G=0";
    }
    if (d) {
        if (d->distfrom != 0 && d->distto != 0 && d->distto >= d->distfrom)
            s += "&DF=" + num(d->distfrom) + "&DT=" + num(d->distto);
        // The bits do not follow the values: bit 1 writes 0 and bit 0 writes 1. A surface of 3
        // therefore gives "&B=0&B=1".
        if (d->surface != 7) bitterms(s, d->surface, "B", {{1, 0}, {0, 1}, {2, 2}});
        if (d->course != 127) seqterms(s, d->course, "C", 7, 0);
        if (d->inout != -1) seqterms(s, d->inout, "US", 2, 0);
        if (d->turn != -1) seqterms(s, d->turn, "MW", 3, 0);
    }
    if (a) {
        if (a->age != 15) seqterms(s, a->age, "A", 4, 1);
        if (a->classes != 511) seqterms(s, a->classes, "L", 9, 1);
        if (full && a->weight != 255) {
            seqterms(s, a->weight, "BBH", 4, 0);
            if ((a->weight >> 4) & 1) s += "&MLG=1";
        }
    }
    if (b) {
        range(s, b->winfrom, b->winto, "WF", "WT");
        range(s, b->placefrom, b->placeto, "PF", "PT");
        range(s, b->bracketfrom, b->bracketto, "BF", "BT");
        range(s, b->quinellafrom, b->quinellato, "QF", "QT");
        range(s, b->widefrom, b->wideto, "IF", "IT");
        range(s, b->exactafrom, b->exactato, "UF", "UT");
        range(s, b->triofrom, b->trioto, "SF", "ST");
        if (full) range(s, b->trifectafrom, b->trifectato, "TFF", "TFT");
    }
    if (p) {
        if (p->pace != 7) seqterms(s, p->pace, "H", 3, 0);
        if (p->weather != 127) seqterms(s, p->weather, "Z", 7, 0);
        if (p->going != 15) seqterms(s, p->going, "J", 4, 0);
    }
    if (runners > 0) {
        // From 100 up the number packs two bounds, lower times 100 plus upper: 1216 gives
        // "&TSF=12&TST=16". A smaller number is a single count, so 8 gives "&ts=08".
        if (full && runners >= 100)
            s += fmt("&TSF=%d&TST=%d", runners / 100, runners % 100);
        else
            s += fmt("&ts=%02d", runners);
    }
    // 0 and -1 both mean no event filter. Bits 6 and 7 have no value, so bits 8 and 9 continue the
    // sequence as 7 and 8.
    if (full && runnerconds != 0 && runnerconds != -1)
        bitterms(s, runnerconds, "TK", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {8, 7}, {9, 8}});
    if (!s.empty() && s[0] == '&') s.erase(0, 1);
    return true;
}

// Stores the conditions for getsearchstring. The name pointers inside info are aimed at the member
// strings name and racename, so whoever changes those strings must set the pointers again. The
// has... flags record whether a block was given, since an empty block alone would not show it.
void KSearchDetailRace::keep(int m, const tagKDetailRaceInfo* in, const tagKDetailRaceDistEtc* d,
                             const tagKDetailRaceAgeEtc* a, const tagKDetailRaceBetEtc* b,
                             const tagKDetailRacePaceEtc* p) {
    mode = m;
    info = tagKDetailRaceInfo{};
    // Names are copied: the caller's texts need not outlive the search.
    if (m == 2) {
        name = in->graded.name;
        info.graded.name = name.c_str();
        info.graded.grade = in->graded.grade;
    } else if (m == 0) {
        info.dates = in->dates;
        racename = in->dates.racename ? in->dates.racename : "";
        if (in->dates.racename) info.dates.racename = racename.c_str();
    } else {
        info.meetings = in->meetings;
        racename = in->meetings.racename ? in->meetings.racename : "";
        if (in->meetings.racename) info.meetings.racename = racename.c_str();
    }
    hasdist = d != nullptr;
    dist = d ? *d : tagKDetailRaceDistEtc{};
    hasage = a != nullptr;
    age = a ? *a : tagKDetailRaceAgeEtc{};
    hasbet = b != nullptr;
    bet = b ? *b : tagKDetailRaceBetEtc{};
    haspace = p != nullptr;
    pace = p ? *p : tagKDetailRacePaceEtc{};
}

// Common opening of setparam and execrace: 1 means go on, and any other result is returned by them
// as it is. An unknown mode empties the race list and gives 0. For a valid mode the joined records
// are dropped even if build then fails with error 1004, while the race list stays.
int KSearchDetailRace::start(Writer w, int m, const tagKDetailRaceInfo* in, const tagKDetailRaceDistEtc* d,
                             const tagKDetailRaceAgeEtc* a, const tagKDetailRaceBetEtc* b,
                             const tagKDetailRacePaceEtc* p, int runners, int runnerconds, std::string& text) {
    if (m < 0 || m > 2) {
        deleteracevector();
        return 0;
    }
    release_data(joinrecs);
    joinrecs = nullptr;
    if (!build(w, m, in, d, a, b, p, runners, runnerconds, text)) {
        if (db) db->seterror(1004, "", 0);
        return -1;
    }
    return 1;
}

// Prepares a search without running it. The old block is released only after the new one exists,
// so a failed conversion leaves the former block, condition text and stored conditions in place
// for search.
int KSearchDetailRace::setparam(int m, tagKDetailRaceInfo* in, tagKDetailRaceDistEtc* d, tagKDetailRaceAgeEtc* a,
                                tagKDetailRaceBetEtc* b, tagKDetailRacePaceEtc* p, int runners, int runnerconds) {
    std::string text;
    if (int go = start(Writer::full, m, in, d, a, b, p, runners, runnerconds, text); go <= 0) return go;
    auto* block = static_cast<_tagSCMD*>(conv_racecmd(text.c_str()));
    if (!block) return -1;
    release_data(scmd);
    scmd = block;
    condition = text;
    keep(m, in, d, a, b, p);
    return 0;
}

// Appends a race for each record, or only for those marked in kept, and returns the size of the
// whole list. Callers empty the list first. When memory runs out it releases recs itself, so after
// -1 the caller must not release them again; on success they remain the caller's.
int KSearchDetailRace::fill(_tagRACERMREC* recs, bool sorted, const std::vector<char>* kept) {
    int n = get_rec_size(recs);
    try {
        races.reserve(races.size() + static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            if (!kept || (*kept)[static_cast<std::size_t>(i)]) races.push_back(new KRaceList(db, &recs[i], false));
    } catch (const std::bad_alloc&) {
        deletevector();
        release_data(recs);
        if (db) db->seterror(1003, "", 0);
        return -1;
    }
    // The list holds pointers, so the comparison goes through to the races; races that compare
    // equal keep the order of the records.
    if (sorted) std::stable_sort(races.begin(), races.end(), [](KRaceList* x, KRaceList* y) { return *x < *y; });
    return static_cast<int>(races.size());
}

// Runs the block left by setparam and returns the number of races, 0 for none and -1 on failure.
// The former race list is emptied only once the query has answered, but the former original
// records are already gone by then.
int KSearchDetailRace::search() {
    if (!scmd) return -1;
    release_data(orgrecs);
    orgrecs = nullptr;
    auto* recs = static_cast<_tagRACERMREC*>(get_race2cmd_sp1(scmd));
    if (!recs) {
        if (db) db->seterror(1002, "", 0);
        return -1;
    }
    deleteracevector();
    if (get_rec_size(recs) == 0) {
        release_data(recs);
        return 0;
    }
    // Left unsorted, so right after the search race i belongs to record i of orgrecs. The records
    // are kept for getorgdata(int) instead of being released.
    int n = fill(recs, false);
    if (n >= 0) orgrecs = recs;
    return n;
}

// Searches at once and leaves the block of setparam untouched. The reduced text does not carry the
// runner events, so they are checked here against the runner rows of each race found. The result
// is sorted, and the conditions are stored only after the list has been filled.
int KSearchDetailRace::execrace(int m, tagKDetailRaceInfo* in, tagKDetailRaceDistEtc* d, tagKDetailRaceAgeEtc* a,
                                tagKDetailRaceBetEtc* b, tagKDetailRacePaceEtc* p, int runners, int runnerconds) {
    std::string text;
    if (int go = start(Writer::reduced, m, in, d, a, b, p, runners, runnerconds, text); go <= 0) return go;
    auto* recs = static_cast<_tagRACERMREC*>(get_race2cmd(text.c_str()));
    if (!recs) {
        if (db) db->seterror(1002, "", 0);
        return -1;
    }
    deleteracevector();
    int n = get_rec_size(recs);
    if (n == 0) {
        release_data(recs);
        return 0;
    }
    // Bits 6 and 7 stand for nothing: without a real event there is no filter.
    const int events = runnerconds > 0 ? runnerconds & 0x33F : 0;
    // Every race starts as kept, so without events the loop is skipped and all pass. With events,
    // a race stays if at least one runner meets at least one chosen event; a race without runner
    // rows is dropped.
    std::vector<char> kept(static_cast<std::size_t>(n), 1);
    if (events > 0) {
        static const struct {
            int bit, code;
        } finishes[] = {{2, 32}, {3, 36}, {4, 33}, {5, 31}, {8, 34}, {9, 35}};
        for (int i = 0; i < n; ++i) {
            // The code is copied with its field size because a fixed-width field need not end in a
            // null byte, which c_str() supplies.
            std::string code(recs[i].RACECD, sizeof recs[i].RACECD);
            auto* rows = static_cast<_tagRACERHREC*>(get_race2code_2(code.c_str(), 0));
            if (!rows) {
                // One failed lookup ends the whole search, since the race could be neither kept
                // nor dropped on evidence. The race list was already emptied above and stays
                // empty.
                release_data(recs);
                if (db) db->seterror(1002, "", 0);
                return -1;
            }
            // The race is judged on the runner rows there are: a scratched
            // runner may leave fewer rows than the race's count.
            bool hit = false;
            for (int r = 0, rn = get_rec_size(rows); r < rn && !hit; ++r) {
                const _tagRACERHREC& h = rows[r];
                if (events & 1)
                    for (int c = 0; c < 4 && !hit; ++c) hit = mui(h.TUKA[c], 2) >= 40;
                if (!hit && (events & 2)) {
                    // A GATE of 0 never counts. With GATE 5, a UMABAN of 3 is a hit and 5 is not.
                    int gate = mui(h.GATE, 2);
                    hit = gate > 0 && mui(h.UMABAN, 2) < gate;
                }
                // Each finish event stands for one code in CYAKFUK: events of 4 has bit 2 set and
                // so looks for 32.
                int fin = mui(h.CYAKFUK, 2);
                for (const auto& f : finishes)
                    if (!hit && ((events >> f.bit) & 1) && fin == f.code) hit = true;
            }
            // Released on each pass, before the next race's rows are fetched; the result is
            // already in hit.
            release_data(rows);
            kept[static_cast<std::size_t>(i)] = hit;
        }
    }
    // fill has released recs itself when it fails, so this return must come before the release
    // below.
    if (fill(recs, true, &kept) < 0) return -1;
    release_data(recs);
    keep(m, in, d, a, b, p);
    return static_cast<int>(races.size());
}

// Replaces the list with the races belonging to the given rows, sorted. The rows are not released
// here, and a failed lookup leaves the former list as it was.
int KSearchDetailRace::execracecds(void* rows) {
    auto* recs = static_cast<_tagRACERMREC*>(get_otherdata(rows, 4));
    if (!recs) {
        if (db) db->seterror(1002, "", 0);
        return -1;
    }
    deleteracevector();
    int n = fill(recs, true);
    if (n >= 0) release_data(recs);
    return n;
}

// Takes over codes: the block is released on every path, also when the database is not open, so
// the caller must not use it afterwards. The former list is replaced only when the lookup
// succeeds.
int KSearchDetailRace::setzoldata(_tagRACECODEREC* codes) {
    if (!searchrows::opened(db)) {
        release_data(codes);
        return -1;
    }
    auto* recs = static_cast<_tagRACERMREC*>(get_racecode2race(codes));
    release_data(codes);
    if (!recs) {
        db->seterror(1002, "", 0);
        return -1;
    }
    deleteracevector();
    int n = fill(recs, true);
    if (n >= 0) release_data(recs);
    return n;
}

// Call this before getnamecount and getname, which read the same names and namekind. deletevector
// empties the names again, as does a fill that runs out of memory.
int KSearchDetailRace::execname(int kind) {
    return searchrows::file_grade_names(db, kind, namerecs, names, namekind);
}

int KSearchDetailRace::getnamecount() { return searchrows::grade_name_count(names, namekind); }

std::string KSearchDetailRace::getname(int i) {
    return searchrows::grade_name(searchrows::grade_name_at(names, namekind, i));
}

int KSearchDetailRace::getracecount() { return static_cast<int>(races.size()); }

int KSearchDetailRace::get_list_cnt() { return getracecount(); }

// The race still belongs to this object: the pointer ends with delete_result for that race or with
// the next search that replaces the list.
KRaceList* KSearchDetailRace::result(int i) {
    if (i < 0 || i >= static_cast<int>(races.size())) return nullptr;
    return races[static_cast<std::size_t>(i)];
}

// Later races move down by one, so after deleting index 2 the former race 3 is race 2. Delete
// several from the highest index down. An index out of range is ignored.
void KSearchDetailRace::delete_result(int i) {
    if (i < 0 || i >= static_cast<int>(races.size())) return;
    delete races[static_cast<std::size_t>(i)];
    races.erase(races.begin() + i);
}

_tagSCMD* KSearchDetailRace::getparam() { return scmd; }

// scmd takes whatever block held points to after the join, so fetch getparam again afterwards. The
// stored conditions do not change, and getsearchstring keeps describing them without the extra
// block.
void KSearchDetailRace::addparam(_tagSCMD* extra, int replace) {
    void* held = scmd;
    searchrows::join_block(held, extra, replace);
    scmd = static_cast<_tagSCMD*>(held);
}

// Builds a new block of 12-byte race codes in list order, which the caller must release; null when
// there are no races or a code cannot be added. set_recat gets the address of codes, so later
// steps must use the updated pointer.
void* KSearchDetailRace::codearray() {
    int n = static_cast<int>(races.size());
    if (n == 0) return nullptr;
    void* codes = alloc_data(12, 0);
    for (KRaceList* r : races) {
        char code[12];
        put_code(code, r->code);
        if (set_recat(&codes, code, 1) < 0) {
            release_data(codes);
            return nullptr;
        }
    }
    return codes;
}

// Builds the block anew on each call and keeps it, so the pointer from an earlier call is no
// longer valid and the caller must not release it.
void* KSearchDetailRace::getorgdata() {
    release_data(coderecs);
    coderecs = codearray();
    return coderecs;
}

_tagRACERMREC* KSearchDetailRace::getorgdata(int) { return orgrecs; }

// The code block serves only for this query and is released at once. The joined records stay with
// this object until the next call, the next start with a valid mode or the destructor.
void* KSearchDetailRace::getothercode() {
    release_data(joinrecs);
    joinrecs = nullptr;
    void* codes = codearray();
    if (!codes) return nullptr;
    joinrecs = get_race2dt(codes);
    release_data(codes);
    return joinrecs;
}

// Gives plain vector storage, not a block for release_data: the codes lie end to end without
// terminators, race 3 at byte 36, and getracecount tells how many there are. The next call may
// move or clear them.
void* KSearchDetailRace::getcodelistptr() {
    codelist.clear();
    if (races.empty()) return nullptr;
    codelist.resize(races.size() * 12);
    for (std::size_t i = 0; i < races.size(); ++i) put_code(&codelist[i * 12], races[i]->code);
    return codelist.data();
}

// Writes the stored conditions as twelve display texts, so t must point to at least 12 strings. A
// filter block that was not given, or a mask with all its bits set, reads as "すべて".
void KSearchDetailRace::getsearchstring(std::string* t) {
    if (!t || mode < 0 || mode > 2) return;
    const bool named = mode == 2;
    if (mode == 0) {
        const auto& x = info.dates;
        // Dates are numbers of the form yyyymmdd: 20050105 / 10000 is 2005, 20050105 / 100 % 100
        // is 1 and 20050105 % 100 is 5.
        t[0] = fmt("%4d年%2d月%2d日～%4d年%2d月%2d日", x.datefrom / 10000, x.datefrom / 100 % 100, x.datefrom % 100,
                   x.dateto / 10000, x.dateto / 100 % 100, x.dateto % 100);
    } else if (mode == 1) {
        const auto& x = info.meetings;
        t[0] = fmt("%d回%d日～%d回%d日", x.kaifrom, x.dayfrom, x.kaito, x.dayto);
    } else {
        t[0] = name;
    }
    if (named) {
        t[1] = " - ";
    } else {
        int no = mode == 0 ? info.dates.raceno : info.meetings.raceno;
        if (no == 0)
            t[1] = "全レース";
        else if (no == 100)
            t[1] = "メインレース";
        else if (no == 101)
            t[1] = "最終レース";
        else if (no >= 1 && no <= 12)
            t[1] = fmt("%dR", no);
    }
    t[2] = hasage && !allset(age.age, 4) ? labels(age.age, {"2歳", "3歳", "3歳以上", "4歳以上"}) : "すべて";
    t[3] = haspace && !allset(pace.pace, 3) ? labels(pace.pace, {"Ｈ", "Ｍ", "Ｓ"}) : "すべて";
    if (mode == 0) {
        int pl = info.dates.places;
        t[4] = allset(pl, 10) ? "すべて"
                              : labels(pl, {kPlaceNames[0], kPlaceNames[1], kPlaceNames[2], kPlaceNames[3], kPlaceNames[4],
                                            kPlaceNames[5], kPlaceNames[6], kPlaceNames[7], kPlaceNames[8], kPlaceNames[9]});
    } else if (mode == 1) {
        int pl = info.meetings.place;
        t[4] = single_bit(pl) ? kPlaceNames[bit_index(pl)] : "";
    } else {
        t[4] = " - ";
    }
    if (named) {
        int g = info.graded.grade;
        t[5] = g == 64 ? "Ｇ３" : g == 128 ? "Ｇ２" : g == 256 ? "Ｇ１" : "";
    } else {
        t[5] = hasage && !allset(age.classes, 9)
                   ? labels(age.classes, {"新馬・未出走", "未勝利", "500万下", "1000万下", "1600万下", "オープン", "Ｇ３",
                                          "Ｇ２", "Ｇ１"})
                   : "すべて";
    }
    if (hasbet) {
        std::string s;
        const struct {
            const char* label;
            int from, to;
        } pays[] = {{bet_kind_name(RefundKind::win), bet.winfrom, bet.winto},
                    {bet_kind_name(RefundKind::place), bet.placefrom, bet.placeto},
                    {bet_kind_name(RefundKind::bracket), bet.bracketfrom, bet.bracketto},
                    {bet_kind_name(RefundKind::quinella), bet.quinellafrom, bet.quinellato},
                    {bet_kind_name(RefundKind::wide), bet.widefrom, bet.wideto}};
        for (const auto& pay : pays)
            if (pay.from != 0 && pay.to != 0) s += fmt("%s %d円～%d円 ", pay.label, pay.from, pay.to);
        t[6] = s;
    } else {
        t[6] = "すべて";
    }
    t[7] = haspace && !allset(pace.weather, 7) ? labels(pace.weather, {"晴", "曇", "雨", "小雨", "雪", "風", "小雪"})
                                               : "すべて";
    t[8] = haspace && !allset(pace.going, 4) ? labels(pace.going, {"良", "稍重", "重", "不良"}) : "すべて";
    // Equal bounds are shown once: 1600 and 1600 give "1600ｍ", while 1600 and 2000 give
    // "1600ｍ～2000ｍ".
    if (hasdist && dist.distfrom != 0 && dist.distto != 0)
        t[9] = dist.distfrom == dist.distto ? fmt("%dｍ", dist.distfrom) : fmt("%dｍ～%dｍ", dist.distfrom, dist.distto);
    else
        t[9] = "すべて";
    t[10] = hasdist && !allset(dist.surface, 3) ? labels(dist.surface, {"芝", "ダ", "障"}) : "すべて";
    t[11] = hasdist && !allset(dist.course, 7) ? labels(dist.course, {"A", "B", "C", "D", "A1", "A2", "E"}) : "すべて";
    // labels and the payout texts put a blank after each item, so the last one is cut here for all
    // twelve texts together.
    for (int i = 0; i < 12; ++i)
        if (!t[i].empty() && t[i].back() == ' ') t[i].pop_back();
}

void KSearchDetailRace::deletevector() {
    deleteracevector();
    for (auto& v : names) v.clear();
}

// The list owns its races, so they are deleted before the pointers are cleared; the names stay,
// unlike in deletevector.
void KSearchDetailRace::deleteracevector() {
    for (KRaceList* r : races) delete r;
    races.clear();
}
