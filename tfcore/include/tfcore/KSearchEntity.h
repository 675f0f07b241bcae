#pragma once
// What the horse, jockey, sire and stable searches share: the condition
// texts they write, and one search body over a kind's record, row and query
// functions. KSearchHorse, KSearchJockey, KSearchSire and KSearchStable are
// thin faces over KEntitySearch<Kind>.
#include <string>
#include <vector>

class ZOrivuDI;
class KHorseList;
class KJockeyList;
class KSireList;
class KStableList;
struct _tagZQBUMAREC;
struct _tagJOCKEYREC;
struct _tagSIREREC;
struct _tagSTABLEREC;
struct _tagSCMD;

namespace entitysearch {

// held: the comparison after the value ("HH=1000+"), read by the block
// converters; immediate: in the key ("HH>>=1000"), read by the one-shot
// fetches.
enum class Form { held, immediate };

// code: 0 none, 1 not equal, 2 greater, 3 at least, 4 less, 5 at most.
struct Compare {
    int value = 0;
    int code = 0;
};
// period 1 the current year, anything else the career.
struct PeriodCompare {
    int value = 0;
    int period = 0;
    int code = 0;
};

struct HorseArgs {
    std::string name;
    int T = 1, S = -1, A = -1, C = -1, P = -1, K = -1;
    Compare HH, HR, SH, SR, H, R, rate1, rate2, rate3;
    std::string FN, MN, STN, BNS, SNT, SSN;
};

struct JockeyArgs {
    std::string name;
    int T = 1, P = -1, A = -1;
    PeriodCompare wins;
    int AN = 0, SK = -1, M = -1;
    Compare HH, SH, H;
    PeriodCompare rate1, rate2, rate3;
    std::string STN;
};

struct SireArgs {
    std::string name;
    int T = 1, A = -1, K = -1, D = -1, O = -1, C = -1, AN = 0;
    Compare rate1, rate2, rate3;
    std::string FN, MN, S;
};

struct StableArgs {
    std::string name;
    int T = 1, P = -1, A = -1;
    PeriodCompare wins;
    int AN = 0;
    Compare HH, SH, H;
    PeriodCompare rate1, rate2, rate3;
};

// A birthplace name to its code (0 to 255), -1 when no code has that text.
using BirthplaceLookup = int (*)(const std::string& name);
// The birthplace code table (code class 6) walked from code 0 up.
int birthplace_code(const std::string& name);

// Each writes the kind's SearchCondition: 0 with the text, or 1004 for a
// match mode outside 1 to 4, a comparison code outside 0 to 5, a negative
// birth date, or a name that would add or change terms.
int horse_text(const HorseArgs& a, Form form, std::string& out);
int jockey_text(const JockeyArgs& a, Form form, std::string& out);
// A birthplace no code has writes a code no sire holds.
int sire_text(const SireArgs& a, Form form, std::string& out, BirthplaceLookup lookup = birthplace_code);
int stable_text(const StableArgs& a, Form form, std::string& out);

// Whether a condition needs the held form to mean what it says: "not
// equal" (which the one-shot fetches do not know) or the stable's blank
// region (whose one-shot value " " the fetch reads as no value).
bool held_only(const HorseArgs& a);
bool held_only(const JockeyArgs& a);
bool held_only(const SireArgs& a);
bool held_only(const StableArgs& a);

// The kinds: record, row and arguments; the query functions and the
// differences between the kinds are in the source.
struct HorseKind {
    using Rec = _tagZQBUMAREC;
    using Row = KHorseList;
    using Args = HorseArgs;
};
struct JockeyKind {
    using Rec = _tagJOCKEYREC;
    using Row = KJockeyList;
    using Args = JockeyArgs;
};
struct SireKind {
    using Rec = _tagSIREREC;
    using Row = KSireList;
    using Args = SireArgs;
};
struct StableKind {
    using Rec = _tagSTABLEREC;
    using Row = KStableList;
    using Args = StableArgs;
};

}  // namespace entitysearch

// The search body of one kind. Errors go to the data context: 1001 not
// initialised, 1002 the query layer answered null, 1003 no memory for a
// row, 1004 a refused argument. Everything handed out stays owned here.
template <class Kind>
class KEntitySearch {
public:
    using Rec = typename Kind::Rec;
    using Row = typename Kind::Row;
    using Args = typename Kind::Args;

    explicit KEntitySearch(ZOrivuDI* db);
    ~KEntitySearch();
    // It owns its rows, arrays and block: a copy would free them twice.
    KEntitySearch(const KEntitySearch&) = delete;
    KEntitySearch& operator=(const KEntitySearch&) = delete;

    int exec(const Args& a);
    int setparam(const Args& a);
    int remake_param(int flag);
    void addparam(_tagSCMD* block, int replace);
    _tagSCMD* getparam();
    int search();
    int execcd(void* joins);
    Row* result(int i) const;
    void* getothercode();
    Rec* getorgdata();
    Rec* getzoldata();
    int get_list_cnt() const;
    int setzoldata(Rec* records);
    void deletevector();
    // Takes over a fetched array as the result: the count, 0 or -1.
    int adopt(void* records);
    // The held block re-expressed over runner results, as a new block the
    // caller releases; the held block copied when there is nothing to
    // re-express. Null without a held block or when conversion fails.
    _tagSCMD* raceparam() const;

    ZOrivuDI* db;
    std::vector<Row*> rows;
    Rec* records;
    void* joins;
    bool hasjoins;
    _tagSCMD* scmd;
    std::string condition;

private:
    // 0, or -1 with the error set: the context checks.
    int ready();
    // The common start of exec and setparam: the context checks, the
    // jockey's row drop and the text of the form; 0, or -1 with the error set.
    int start(const Args& a, entitysearch::Form form, std::string& text);
    // Keeps a block converted from text as the held condition.
    void hold(void* block, std::string text);
    // The held block is the conversion of the condition text (not joined
    // with or replaced by a block handed in).
    bool fromtext = false;
};

extern template class KEntitySearch<entitysearch::HorseKind>;
extern template class KEntitySearch<entitysearch::JockeyKind>;
extern template class KEntitySearch<entitysearch::SireKind>;
extern template class KEntitySearch<entitysearch::StableKind>;
