// One search body for horses, jockeys, sires and stables, with the query
// functions and differences of each kind in its Query, and the four
// classes' faces over it.
#include "tfcore/KSearchEntity.h"

#include <string>
#include <utility>

#include "search_rows.h"
#include "tfbase/records.h"
#include "tfcore/KHorse.h"
#include "tfcore/KJockey.h"
#include "tfcore/KSearchHorse.h"
#include "tfcore/KSearchJockey.h"
#include "tfcore/KSearchSire.h"
#include "tfcore/KSearchStable.h"
#include "tfcore/KSire.h"
#include "tfcore/KStable.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/horse_search.h"
#include "tflogic/join.h"
#include "tflogic/people.h"
#include "tflogic/scmd.h"

using namespace entitysearch;

namespace {

// What tells the kinds apart besides the query functions.
struct Differences {
    // Passed by execcd to pick this kind's records out of join rows: 0 for horses, 1 for sires, 2
    // for jockeys, 3 for stables.
    int other;                  // the kind of get_otherdata
    bool remakes;               // remake_param re-expresses the block over runner results
    // Set for jockeys alone. The context check in start still comes first; after it, even a
    // condition that is then refused costs the old rows, while the other kinds keep theirs.
    bool drops_rows_first;      // exec and setparam drop the rows before anything else
    // False for horses alone, where null is a no-op answered with 0.
    bool null_array_fails;      // setzoldata(null): -1 with 1002, not 0 with nothing changed
    // Set for jockeys alone, so their rows are gone even when the array then turns out to be null.
    bool array_checks_context;  // setzoldata checks the context and drops the rows first
};

template <auto Text, auto Fetch, auto Convert, auto Run, auto Joins, Differences D>
struct QueryOf {
    static constexpr auto text = Text;
    static constexpr auto fetch = Fetch;
    static constexpr auto convert = Convert;
    static constexpr auto run = Run;
    static constexpr auto joins = Joins;
    static constexpr Differences is = D;
};

// The one kind whose builder has a further parameter.
int sire_text_here(const SireArgs& a, Form f, std::string& out) { return sire_text(a, f, out); }

// Has no general definition, so a kind without its own specialization below stops at compile time.
template <class Kind>
struct Query;
template <>
struct Query<HorseKind> : QueryOf<horse_text, get_uma2cmd, conv_umacmd, get_uma2cmd_sp, get_uma2dt,
                                  Differences{0, true, false, false, false}> {};
template <>
struct Query<JockeyKind> : QueryOf<jockey_text, get_jockey2cmd, conv_jockeycmd, get_jockey2cmd_sp, get_jockey2dt,
                                   Differences{2, true, true, true, true}> {};
// A sire condition stays over the sire table.
template <>
struct Query<SireKind> : QueryOf<sire_text_here, get_sire2cmd, conv_sirecmd, get_sire2cmd_sp, get_sire2dt,
                                 Differences{1, false, false, true, false}> {};
template <>
struct Query<StableKind> : QueryOf<stable_text, get_stable2cmd, conv_stablecmd, get_stable2cmd_sp, get_stable2dt,
                                   Differences{3, true, false, true, true}> {};

// The text joined to a block that asks the converter for runner-result rows.
constexpr const char* kOverRuns = "&UDS=1";

}  // namespace

template <class Kind>
KEntitySearch<Kind>::KEntitySearch(ZOrivuDI* context)
    : db(context), records(nullptr), joins(nullptr), hasjoins(false), scmd(nullptr) {}

// The object owns its rows, the record array, the join rows and the condition block. Rows were
// built from entries of records and go before it.
template <class Kind>
KEntitySearch<Kind>::~KEntitySearch() {
    deletevector();
    release_data(records);
    release_data(joins);
    release_data(scmd);
}

template <class Kind>
int KEntitySearch<Kind>::ready() {
    return searchrows::opened(db) ? 0 : -1;
}

// Common opening of exec and setparam: context, then the optional dropping of rows, then the text.
// A builder's error code goes to the context here, so the callers just pass on the -1.
template <class Kind>
int KEntitySearch<Kind>::start(const Args& a, Form form, std::string& text) {
    if (ready() != 0) return -1;
    if (Query<Kind>::is.drops_rows_first) deletevector();
    if (int err = Query<Kind>::text(a, form, text)) {
        db->seterror(err, "", 0);
        return -1;
    }
    return 0;
}

// Takes ownership of block and releases the one held before. Block, text and fromtext change
// together, because raceparam rebuilds from the text only while it still describes the block.
template <class Kind>
void KEntitySearch<Kind>::hold(void* block, std::string text) {
    release_data(scmd);
    scmd = static_cast<_tagSCMD*>(block);
    condition = std::move(text);
    fromtext = true;
}

// Runs a search at once and leaves scmd and condition alone, so a block prepared with setparam is
// still there afterwards. Arguments for which held_only is true are converted and run as a
// temporary block; the others go to fetch as immediate text.
template <class Kind>
int KEntitySearch<Kind>::exec(const Args& a) {
    using Q = Query<Kind>;
    std::string text;
    // The immediate text is built even when it is not used afterwards. The builders refuse the
    // same arguments in either form, so passing here means the later held build cannot be refused
    // and its answer needs no test.
    if (start(a, Form::immediate, text) != 0) return -1;
    void* fresh;
    if (held_only(a)) {
        // Run the held form once and keep nothing of it.
        Q::text(a, Form::held, text);
        void* block = Q::convert(text.c_str());
        fresh = block ? Q::run(block) : nullptr;
        release_data(block);
    } else {
        fresh = Q::fetch(text.c_str());
    }
    if (!fresh) {
        db->seterror(1002, "", 0);
        return -1;
    }
    return adopt(fresh);
}

// Prepares a search without running it: the held text is converted and kept for search, getparam
// or raceparam. When the conversion fails, the earlier block and its text stay in place.
template <class Kind>
int KEntitySearch<Kind>::setparam(const Args& a) {
    std::string text;
    if (start(a, Form::held, text) != 0) return -1;
    void* block = Query<Kind>::convert(text.c_str());
    if (!block) {
        db->seterror(1002, "", 0);
        return -1;
    }
    hold(block, std::move(text));
    return 0;
}

// Rebuilds the block from the text and not from scmd, so blocks joined through addparam are not
// carried over. Flag 0 is a successful no-op; without a text there is nothing to rebuild and the
// answer is -1.
template <class Kind>
int KEntitySearch<Kind>::remake_param(int flag) {
    using Q = Query<Kind>;
    if (!Q::is.remakes || flag == 0) return 0;
    if (condition.empty()) return -1;
    std::string text = condition + kOverRuns;
    void* block = Q::convert(text.c_str());
    if (!block) return -1;
    hold(block, std::move(text));
    return 0;
}

// Gives the runner-result form without touching what this object holds: a text "T=1" is converted
// as "T=1&UDS=1". The caller owns the returned block and must release it. On null, KSearchDown
// falls back on getparam.
template <class Kind>
_tagSCMD* KEntitySearch<Kind>::raceparam() const {
    using Q = Query<Kind>;
    if (!scmd) return nullptr;
    // A block joined or handed in is not the text's: it goes on as held.
    if (!Q::is.remakes || condition.empty() || !fromtext) return static_cast<_tagSCMD*>(dup_data(scmd));
    std::string text = condition + kOverRuns;
    return static_cast<_tagSCMD*>(Q::convert(text.c_str()));
}

// The joining helper may put another block in place of the held one, so the pointer is stored
// back. Clearing fromtext stops raceparam from rebuilding out of a text that no longer describes
// the block.
template <class Kind>
void KEntitySearch<Kind>::addparam(_tagSCMD* block, int replace) {
    void* held = scmd;
    searchrows::join_block(held, block, replace);
    scmd = static_cast<_tagSCMD*>(held);
    fromtext = false;
}

// Lends the block: it stays owned here and is released by the next successful setparam, so a
// caller must not release it.
template <class Kind>
_tagSCMD* KEntitySearch<Kind>::getparam() {
    return scmd;
}

// Runs the held block, which stays for further runs. Without a context or a block it returns -1
// and sets no error; a failed query sets 1002 and leaves the current result alone.
template <class Kind>
int KEntitySearch<Kind>::search() {
    if (!db || !scmd) return -1;
    void* fresh = Query<Kind>::run(scmd);
    if (!fresh) {
        db->seterror(1002, "", 0);
        return -1;
    }
    return adopt(fresh);
}

// Loads this kind's records from join rows, which are not released here. Only a null context is
// turned away; whether it is open is not asked.
template <class Kind>
int KEntitySearch<Kind>::execcd(void* joinrows) {
    if (!db) return -1;
    void* fresh = get_otherdata(joinrows, Query<Kind>::is.other);
    if (!fresh) {
        db->seterror(1002, "", 0);
        return -1;
    }
    return adopt(fresh);
}

// An index below 0 or past the last row gives null. The row stays owned by this object, which
// deletes it in deletevector.
template <class Kind>
typename KEntitySearch<Kind>::Row* KEntitySearch<Kind>::result(int i) const {
    return i >= 0 && static_cast<size_t>(i) < rows.size() ? rows[static_cast<size_t>(i)] : nullptr;
}

// Fetches the join rows on first demand. The flag, not the pointer, marks them as fetched, so a
// failed query is not repeated on each call; adopt clears the flag for the next result. The array
// stays owned here.
template <class Kind>
void* KEntitySearch<Kind>::getothercode() {
    if (!records) return nullptr;
    if (!hasjoins) {
        // Made once per result, even when the query layer fails.
        joins = Query<Kind>::joins(records);
        hasjoins = true;
    }
    return joins;
}

template <class Kind>
typename KEntitySearch<Kind>::Rec* KEntitySearch<Kind>::getorgdata() {
    return records;
}

template <class Kind>
typename KEntitySearch<Kind>::Rec* KEntitySearch<Kind>::getzoldata() {
    return records;
}

// Counts row objects, not records: after deletevector it is 0 even though records may still be
// held.
template <class Kind>
int KEntitySearch<Kind>::get_list_cnt() const {
    return static_cast<int>(rows.size());
}

// Takes over an array made elsewhere, as KSearchDown::cross does with its result. Null is answered
// by kind: horses return 0 and keep their result, the others return -1, and jockeys have by then
// lost their rows.
template <class Kind>
int KEntitySearch<Kind>::setzoldata(Rec* fresh) {
    using Q = Query<Kind>;
    if (Q::is.array_checks_context) {
        if (ready() != 0) return -1;
        deletevector();
    }
    if (!fresh) {
        if (!Q::is.null_array_fails) return 0;
        if (db) db->seterror(1002, "", 0);
        return -1;
    }
    // A refused array stays the caller's, as with the jockey's checks.
    if (!db) return -1;
    return adopt(fresh);
}

// Deletes the rows only; the records, the join rows and the condition block stay.
template <class Kind>
void KEntitySearch<Kind>::deletevector() {
    for (Row* r : rows) delete r;
    rows.clear();
}

// The way in for each new result, whether from exec, search, execcd, setzoldata or the horse's
// exec2mothercode; the array is handed over with the call.
template <class Kind>
int KEntitySearch<Kind>::adopt(void* fresh) {
    // Whatever the array holds, the previous result's joins go; records is
    // held only while there is a result.
    hasjoins = false;
    release_data(joins);
    joins = nullptr;
    return searchrows::load(db, rows, records, static_cast<Rec*>(fresh),
                            [this](const Rec* r) { return new Row(db, r); });
}

// The member bodies are defined in this source file, so other units can link against just these
// four kinds.
template class KEntitySearch<HorseKind>;
template class KEntitySearch<JockeyKind>;
template class KEntitySearch<SireKind>;
template class KEntitySearch<StableKind>;

// ---------------------------------------------------------------------------
// The faces: what the four share forwards as it stands.

#define ENTITY_SEARCH_FORWARDS(Class, Rec)                                              \
    Class::Class(ZOrivuDI* db) : core(db) {}                                            \
    Class::~Class() = default;                                                          \
    int Class::remake_param(int flag) { return core.remake_param(flag); }               \
    void Class::addparam(_tagSCMD* block, int replace) { core.addparam(block, replace); } \
    _tagSCMD* Class::getparam() { return core.getparam(); }                             \
    int Class::search() { return core.search(); }                                       \
    int Class::execcd(void* joins) { return core.execcd(joins); }                       \
    void* Class::getothercode() { return core.getothercode(); }                         \
    Rec* Class::getorgdata() { return core.getorgdata(); }                              \
    Rec* Class::getzoldata() { return core.getzoldata(); }                              \
    int Class::get_list_cnt() { return core.get_list_cnt(); }                           \
    int Class::setzoldata(Rec* records) { return core.setzoldata(records); }            \
    void Class::deletevector() { core.deletevector(); }

// exec, setparam and result are not among the shared forwards: the first two differ in their
// parameters, and result is const for horses only.
ENTITY_SEARCH_FORWARDS(KSearchHorse, _tagZQBUMAREC)
ENTITY_SEARCH_FORWARDS(KSearchJockey, _tagJOCKEYREC)
ENTITY_SEARCH_FORWARDS(KSearchSire, _tagSIREREC)
ENTITY_SEARCH_FORWARDS(KSearchStable, _tagSTABLEREC)

#define HORSE_PARAMS                                                                                                \
    std::string name, int T, int S, int A, int C, int P, int K, int HH, int HHcode, int HR, int HRcode, int SH,     \
        int SHcode, int SR, int SRcode, int H, int Hcode, int R, int Rcode, int rate1, int rate1code, int rate2,   \
        int rate2code, int rate3, int rate3code, std::string FN, std::string MN, std::string STN, std::string BNS, \
        std::string SNT, std::string SSN
#define HORSE_ARGS \
    HorseArgs{std::move(name), T, S, A, C, P, K, {HH, HHcode}, {HR, HRcode}, {SH, SHcode}, {SR, SRcode}, \
              {H, Hcode}, {R, Rcode}, {rate1, rate1code}, {rate2, rate2code}, {rate3, rate3code}, std::move(FN), \
              std::move(MN), std::move(STN), std::move(BNS), std::move(SNT), std::move(SSN)}

int KSearchHorse::exec(HORSE_PARAMS) { return core.exec(HORSE_ARGS); }
// The flat parameters are regrouped by position, so HORSE_ARGS must follow the field order of
// HorseArgs; two neighbouring ints swapped there would still compile.
int KSearchHorse::setparam(HORSE_PARAMS) { return core.setparam(HORSE_ARGS); }

// Searches by a code instead of a condition text, so the held block and condition stay as they
// are. An empty code returns -1 without setting an error, one of 1 to 6 characters sets 1004, and
// a longer one goes on uncut.
int KSearchHorse::exec2mothercode(std::string damcode) {
    ZOrivuDI* db = core.db;
    if (!searchrows::opened(db)) return -1;
    if (damcode.empty()) return -1;
    // The query layer reads seven characters.
    if (damcode.size() < 7) {
        db->seterror(1004, "", 0);
        return -1;
    }
    void* fresh = get_uma2mcode(damcode.c_str());
    if (!fresh) {
        db->seterror(1002, "", 0);
        return -1;
    }
    return core.adopt(fresh);
}

KHorseList* KSearchHorse::result(int i) const { return core.result(i); }

#define JOCKEY_PARAMS                                                                                                 \
    std::string name, int T, int P, int A, int wins, int winsperiod, int winscode, int AN, int SK, int M, int HH,    \
        int HHcode, int SH, int SHcode, int H, int Hcode, int rate1, int rate1period, int rate1code, int rate2,      \
        int rate2period, int rate2code, int rate3, int rate3period, int rate3code, std::string STN
// The wins and the three rates are grouped as value, period, code, while HH, SH and H have no
// period.
#define JOCKEY_ARGS \
    JockeyArgs{std::move(name), T, P, A, {wins, winsperiod, winscode}, AN, SK, M, {HH, HHcode}, {SH, SHcode}, \
               {H, Hcode}, {rate1, rate1period, rate1code}, {rate2, rate2period, rate2code},                \
               {rate3, rate3period, rate3code}, std::move(STN)}

int KSearchJockey::exec(JOCKEY_PARAMS) { return core.exec(JOCKEY_ARGS); }
int KSearchJockey::setparam(JOCKEY_PARAMS) { return core.setparam(JOCKEY_ARGS); }
KJockeyList* KSearchJockey::result(int i) { return core.result(i); }

#define SIRE_PARAMS                                                                                                 \
    std::string name, int T, int A, int K, int D, int O, int C, int AN, int rate1, int rate1code, int rate2,       \
        int rate2code, int rate3, int rate3code, std::string FN, std::string MN, std::string S
// S is a place name here, not the set of bits it is for horses; sire_text looks up its code.
#define SIRE_ARGS \
    SireArgs{std::move(name), T, A, K, D, O, C, AN, {rate1, rate1code}, {rate2, rate2code}, {rate3, rate3code}, \
             std::move(FN), std::move(MN), std::move(S)}

int KSearchSire::exec(SIRE_PARAMS) { return core.exec(SIRE_ARGS); }
int KSearchSire::setparam(SIRE_PARAMS) { return core.setparam(SIRE_ARGS); }
KSireList* KSearchSire::result(int i) { return core.result(i); }

#define STABLE_PARAMS                                                                                                \
    std::string name, int T, int P, int A, int wins, int winsperiod, int winscode, int AN, int HH, int HHcode,      \
        int SH, int SHcode, int H, int Hcode, int rate1, int rate1period, int rate1code, int rate2, int rate2period, \
        int rate2code, int rate3, int rate3period, int rate3code
#define STABLE_ARGS \
    StableArgs{std::move(name), T, P, A, {wins, winsperiod, winscode}, AN, {HH, HHcode}, {SH, SHcode}, {H, Hcode}, \
               {rate1, rate1period, rate1code}, {rate2, rate2period, rate2code}, {rate3, rate3period, rate3code}}

int KSearchStable::exec(STABLE_PARAMS) { return core.exec(STABLE_ARGS); }
int KSearchStable::setparam(STABLE_PARAMS) { return core.setparam(STABLE_ARGS); }
KStableList* KSearchStable::result(int i) { return core.result(i); }
