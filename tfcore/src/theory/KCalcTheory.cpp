/*
 * Ranks the runners of one race by each item of a theory and hands ranks and race data to a
 * KTheoryResult. exec and allrank check the code, load race and runners through searchrace and
 * send the items to calc, which picks the factor from the Dispatch table. Items run grouped by
 * category, so what one category loads is shared, and deletevector drops it before the next. Past
 * runs can also come from a shared store, histories, that serves many races. centralonly and
 * historyfields must be set before past runs are read, since they are part of that store's key.
 */
#include "tfcore/KCalcTheory.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryFactorTable.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/KUtil.h"
#include "tflogic/denma.h"
#include "tflogic/people.h"
#include "tflogic/race.h"
#include "tflogic/raceinfo.h"
#include "tflogic/tok.h"
#include "tflogic/uma.h"
#include "tflogic/yfilter.h"
#include "tflogic/zq3.h"

namespace {

int digit(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

bool blank(char c) { return c == ' ' || c == 0; }

// A code is two digits of racecourse, four of year, four of month and day, and two of race number:
// "052020053111" is course 05, 31 May 2020, race 11.
bool is_race_code(const std::string& code) {
    auto digits = [&](std::size_t from, std::size_t to) {
        return std::all_of(code.begin() + static_cast<std::ptrdiff_t>(from), code.begin() + static_cast<std::ptrdiff_t>(to),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    // The length test has to come first, because the digit ranges below index up to position 12
    // without checking.
    if (code.size() != 12 || !digits(0, 10)) return false;
    if (digits(10, 12)) return true;
    // A user-made card (year part below 1000) has two blanks for its race
    // number.
    return std::atoi(code.substr(2, 4).c_str()) < 1000 && code.compare(10, 2, "  ") == 0;
}

// The history fetches keep to the central racecourses while an evaluation
// asks for it, and to every racecourse again afterwards, however it ends.
class HistorySwitch {
public:
    explicit HistorySwitch(bool centralonly) { set_racey2_param(centralonly ? 1 : 0); }
    // Sets 0 and not the earlier value, so a second switch inside the life of a first one would
    // end the first one's restriction too early.
    ~HistorySwitch() { set_racey2_param(0); }
    HistorySwitch(const HistorySwitch&) = delete;
    HistorySwitch& operator=(const HistorySwitch&) = delete;
};

std::string trimmed(const char* field, int n) {
    return KUtil::delendspc(reinterpret_cast<unsigned char*>(const_cast<char*>(field)), n);
}

// The shift by one keeps a blank apart from the character '0': blank gives 0, '0' gives 1 and '3'
// gives 4.
std::uint8_t mark_code(char byoso) { return blank(byoso) ? 0 : static_cast<std::uint8_t>(digit(byoso) + 1); }

int rating_of(const char* racecode, const char* umacd) {
    void* r = get_racerating(std::string(racecode, 12).c_str(), std::string(umacd, 7).c_str());
    int v = get_rec_size(r) > 0 ? mui(static_cast<const char*>(get_recat(r, 0)), 3) : 0;
    release_data(r);
    return v;
}

int spindex_of(const char* racecode, const char* umaban) {
    char work[32] = {};
    return get_zq3spindex(std::string(racecode, 12).c_str(), std::string(umaban, 2).c_str(), work);
}

// A race's ratings and speed indexes, read for all its runners at once;
// where that read failed, each runner's is read on its own.
struct RaceValues {
    std::string code;
    std::map<std::string, std::string> ratings;
    std::map<std::string, int> speeds;
    bool hasratings = false, hasspeeds = false;
    // A card brings its own ratings.
    RaceValues(const char* racecode, bool withratings) : code(racecode, 12) {
        if (withratings) hasratings = get_raceratings(code.c_str(), ratings);
        hasspeeds = get_zq3spindexes(code.c_str(), speeds);
    }
    int rating(const char* umacd) const {
        // The single read is used just when the bulk read failed. After a successful bulk read, a
        // horse absent from the map has no rating and gets 0 without another query.
        if (!hasratings) return rating_of(code.c_str(), umacd);
        auto it = ratings.find(std::string(umacd, 7));
        return it == ratings.end() ? 0 : mui(it->second.data(), 3);
    }
    int speed(const char* umaban) const {
        if (!hasspeeds) return spindex_of(code.c_str(), umaban);
        auto it = speeds.find(std::string(umaban, 2));
        return it == speeds.end() ? 0 : it->second;
    }
};

}  // namespace

// Item number -> factor. Items whose factor is not in this table rank
// nobody (their rows are cleared, so no earlier race's ranks count).
struct KCalcTheory::Dispatch {
    using Factor = int (*)(KCalcTheory&, KTheory*, int pos, int a, int b, int* ranks, bool rankonly);
    // Built once on first use and indexed by item number; entries left null make calc clear the
    // ranks. Lambdas without captures are used because they convert to plain function pointers.
    static const std::array<Factor, KTheories::theorynomax + 1>& table() {
        static const auto t = [] {
            std::array<Factor, KTheories::theorynomax + 1> t{};
            t[1] = [](KCalcTheory& c, KTheory* th, int pos, int, int b, int* r, bool ro) {
                return c.calc_horseaveragetime(th, pos, b, r, ro);
            };
            t[2] = [](KCalcTheory& c, KTheory* th, int pos, int, int, int* r, bool ro) {
                return c.calc_horsebesttime(th, pos, r, ro);
            };
            t[3] = [](KCalcTheory& c, KTheory* th, int pos, int a, int b, int* r, bool ro) {
                return c.calc_horsebefore3f(th, pos, a, b, r, ro);
            };
            t[4] = [](KCalcTheory& c, KTheory* th, int pos, int a, int b, int* r, bool ro) {
                return c.calc_horselast3f(th, pos, a, b, r, ro);
            };
            t[5] = [](KCalcTheory& c, KTheory* th, int pos, int a, int b, int* r, bool ro) {
                return c.calc_horsechakusa(th, pos, a, b, r, ro);
            };
            t[6] = [](KCalcTheory& c, KTheory* th, int pos, int, int b, int* r, bool ro) {
                return c.calc_horsekinryo(th, pos, b, r, ro);
            };
            // The items of the tally table, and the horse factors written apart.
            for (int no = 1; no <= KTheories::theorynomax; ++no) {
                // The order of assignment matters: entries set after this loop replace the general
                // one, while those set before it are replaced if row_of knows their number. The
                // row is looked up again at call time because the lambda cannot capture it.
                if (theoryfactor::row_of(no))
                    t[static_cast<std::size_t>(no)] = [](KCalcTheory& c, KTheory* th, int pos, int a, int b, int* r,
                                                         bool ro) {
                        return theoryfactor::run_row(c, *theoryfactor::row_of(th->getitemno(pos)), pos, a, b, r, ro);
                    };
            }
            t[7] = [](KCalcTheory& c, KTheory*, int pos, int, int b, int* r, bool ro) {
                return theoryfactor::calc_horseninki(c, pos, b, r, ro);
            };
            t[8] = [](KCalcTheory& c, KTheory*, int pos, int, int b, int* r, bool ro) {
                return theoryfactor::calc_horsechaku(c, pos, b, r, ro);
            };
            t[9] = [](KCalcTheory& c, KTheory*, int pos, int a, int b, int* r, bool ro) {
                return theoryfactor::calc_horseodds(c, pos, a, b, r, ro);
            };
            t[16] = [](KCalcTheory& c, KTheory*, int pos, int, int b, int* r, bool ro) {
                return theoryfactor::calc_horsespindex(c, pos, b, r, ro);
            };
            t[78] = [](KCalcTheory& c, KTheory*, int pos, int, int, int* r, bool ro) {
                return theoryfactor::calc_horseana(c, pos, r, ro);
            };
            // Jockey factors written apart.
            t[66] = [](KCalcTheory& c, KTheory*, int pos, int, int b, int* r, bool ro) {
                return theoryfactor::calc_jockeychaku(c, pos, b, r, ro);
            };
            // Trainer and sire factors written apart.
            t[21] = [](KCalcTheory& c, KTheory*, int pos, int, int b, int* r, bool ro) {
                return theoryfactor::calc_sirekettou(c, pos, b, r, ro);
            };
            // Mark, odds, rating and index factors.
            t[30] = [](KCalcTheory& c, KTheory* th, int pos, int, int b, int* r, bool ro) {
                return c.calc_deme(th, pos, b, r, ro);
            };
            t[31] = [](KCalcTheory& c, KTheory* th, int pos, int, int, int* r, bool ro) {
                return c.calc_yosoumark(th, pos, r, ro);
            };
            t[37] = [](KCalcTheory& c, KTheory* th, int pos, int, int, int* r, bool ro) {
                return c.calc_raceyosouodds(th, pos, r, ro);
            };
            t[38] = [](KCalcTheory& c, KTheory* th, int pos, int, int, int* r, bool ro) {
                return c.calc_choukyou(th, pos, r, ro);
            };
            t[79] = [](KCalcTheory& c, KTheory* th, int pos, int, int b, int* r, bool ro) {
                return c.calc_rating(th, pos, b, r, ro);
            };
            t[131] = [](KCalcTheory& c, KTheory* th, int pos, int, int, int* r, bool ro) {
                return c.calc_usermark(th, pos, r, ro);
            };
            t[102] = [](KCalcTheory& c, KTheory* th, int pos, int, int b, int* r, bool ro) {
                return c.calc_horsedirindex(th, pos, b, r, ro);
            };
            t[130] = [](KCalcTheory& c, KTheory* th, int pos, int, int b, int* r, bool ro) {
                return c.calc_horsetbindex(th, pos, b, r, ro);
            };
            t[132] = [](KCalcTheory& c, KTheory* th, int pos, int, int b, int* r, bool ro) {
                return c.calc_horsezqidx(th, pos, b, r, ro);
            };
            t[133] = [](KCalcTheory& c, KTheory* th, int pos, int, int b, int* r, bool ro) {
                return c.calc_horsetsuukajun(th, pos, b, r, ro);
            };
            t[134] = [](KCalcTheory& c, KTheory* th, int pos, int, int, int* r, bool ro) {
                return c.calc_nordaspindex(th, pos, r, ro);
            };
            return t;
        }();
        return t;
    }
};

KCalcTheory::KCalcTheory(ZOrivuDI* db)
    : db(db), fromcard(false), racecode{}, place(0), baba(0), date(0), kai(0), surface('0'), distance(0), tosu(0),
      runners{}, racepace(0), utisoto('0'), classlevel(0), sourcekind(0), horseloaded(false), sireloaded(false),
      jockeyloaded(false), stableloaded(false), ratingloaded(false), result(new KTheoryResult(db)),
      cardrec(nullptr), raceinrec(nullptr), exmarks(nullptr), centralonly(false), addbonus(false), nseigen(' '),
      dirindex(nullptr), dirindexloaded(false) {}

KCalcTheory::~KCalcTheory() {
    deletevector();
    clear_records();
    release_data(exmarks);
    release_data(dirindex);
    delete result;
}

void KCalcTheory::clear_records() {
    release_data(cardrec);
    release_data(raceinrec);
    release_data(runnerrec);
    // Nulled after release so that a second call, or the destructor after a failed load, does not
    // release the same array twice.
    cardrec = raceinrec = runnerrec = nullptr;
}

// Grades '0', '1' and '2' give 1 to 3, and any other grade that is not blank gives 4. Without a
// grade the condition number decides, so 10000 gives 6, and a number not listed gives the caller's
// own value for none.
int KCalcTheory::class_level(char grade, const char* jyoken1, int none) {
    if (grade == '0' || grade == '1' || grade == '2') return grade - '0' + 1;
    if (!blank(grade)) return 4;
    switch (mui(jyoken1, 5)) {
    case 4: return 4;
    case 15000: case 16000: return 5;
    case 9000: case 10000: return 6;
    case 4000: case 5000: return 7;
    default: return none;
    }
}

int KCalcTheory::item_category(int no) { return KTheories::getcategory_no(KTheories::getitemofst(no)); }

// Answers positions into items and leaves the items where they are, since ranks are stored under
// an item's own position.
std::vector<int> KCalcTheory::order_items(const _tagTHITEM* items, int count) {
    std::vector<int> order;
    // Each item's category once, not at every comparison.
    std::vector<int> category;
    for (int i = 0; i < count; ++i) {
        order.push_back(i);
        category.push_back(item_category(items[i].ITEM));
    }
    // An exchange sort, as stored theories were always run: items of equal
    // category and parameter keep the order the swaps leave them in.
    for (int i = 0; i + 1 < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const std::size_t oi = static_cast<std::size_t>(order[static_cast<std::size_t>(i)]);
            const std::size_t oj = static_cast<std::size_t>(order[static_cast<std::size_t>(j)]);
            int ca = category[oi], cb = category[oj];
            // Lower categories come first, and within a category the larger PARAM[1]. Categories
            // 2, 1, 1 with PARAM[1] of 5, 0, 3 end as positions 2, 1, 0.
            if (cb < ca || (cb == ca && items[oj].PARAM[1] > items[oi].PARAM[1]))
                std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
        }
    }
    return order;
}

// Evaluates one race and fills result. Answers -1 for a null theory, a malformed code or a race
// that cannot be loaded, and for a rank-only run that ends up on a card.
int KCalcTheory::exec(KTheory* theory, std::string code, bool central, bool bonus, int prefercard, int kind,
                      tagKCalcInfo* info, bool rankonly) {
    if (!theory || !is_race_code(code)) return -1;
    centralonly = central;
    addbonus = bonus;
    HistorySwitch history(central);
    deletevector();
    sourcekind = kind;
    fromcard = prefercard != 0;
    // fromcard goes in as the caller's wish and comes back as what was found: it turns true when
    // the results hold no such race and a card was read in its place.
    if (searchrace(code, fromcard, sourcekind, info) == -1) return -1;
    // A race found only as a card has no finishing data to record.
    if (rankonly && fromcard) return -1;
    // horsesearch also resets these, but a theory whose items need no past runs may never call it,
    // and the last race's bonuses would then remain.
    for (int i = 0; i < max_runners; ++i) runners[i].bonus = result->bonus[i] = 0;

    int k = theory->held();
    // Has to precede the first calc: horsesearch finds and stores past runs under these fields.
    historyfields = history_fields(theory->theory.ITEMS, k);
    std::vector<int> order = order_items(theory->theory.ITEMS, k);
    for (int n = 0; n < k; ++n) {
        int pos = order[static_cast<std::size_t>(n)];
        calc(theory, pos, result->itemrank[pos], rankonly);
        // For items of categories 1, 1, 2 the loaded data is dropped once, after the second item.
        // Nothing is dropped after the last item; the next exec or allrank does that.
        if (n + 1 < k && item_category(theory->theory.ITEMS[order[static_cast<std::size_t>(n + 1)]].ITEM) !=
                             item_category(theory->theory.ITEMS[pos].ITEM))
            deletevector();
    }
    if (rankonly)
        result->setresult(static_cast<_tagRACERMREC*>(raceinrec), info);
    else if (fromcard)
        result->set(static_cast<_tagRACEDREC*>(cardrec), info, sourcekind);
    else
        result->setwithrunners(static_cast<_tagRACERMREC*>(raceinrec), info, runnerrec);
    result->setth(theory, nullptr, addbonus);
    return 0;
}

// The same object on each call: the next exec refills it, and it is deleted together with this
// evaluator.
KTheoryResult* KCalcTheory::getresult() { return result; }

void KCalcTheory::setkaime(int kind, KTheoryOption* const options) { result->setkaime(kind, options); }

void KCalcTheory::setkaimeall(KTheoryOption* const options) { result->setkaimeall(options); }

// Ranks the runners for each item on its own, writing item i to ranks[i] whatever order the items
// run in. A count of 0 or less still loads the race and then answers 0.
int KCalcTheory::allrank(_tagTHITEM* const items, int count, std::string& code, unsigned char (*const ranks)[18],
                         bool central, bool bonus) {
    if (!is_race_code(code) || (count > 0 && (!items || !ranks))) return -1;
    centralonly = central;
    addbonus = bonus;
    HistorySwitch history(central);
    deletevector();
    bool fc = false;
    if (searchrace(code, fc, sourcekind, nullptr) == -1) return -1;
    // The builder's rows hold 18 runners.
    if (tosu > 18) return -1;
    count = std::max(count, 0);
    historyfields = history_fields(items, count);
    std::vector<int> order = order_items(items, count);
    for (int n = 0; n < count; ++n) {
        int i = order[static_cast<std::size_t>(n)];
        // Each item is wrapped in a theory of its own and evaluated at position 0, so the factors
        // can be used unchanged.
        KTheory one;
        one.additem(items[i].ITEM, 100, items[i].PARAM[0], items[i].PARAM[1]);
        int row[max_runners] = {};
        calc(&one, 0, row, true);
        // Just the first tosu entries of a row are written; those beyond keep what the caller had
        // put there.
        for (int j = 0; j < tosu; ++j) ranks[i][j] = static_cast<unsigned char>(row[j]);
        if (n + 1 < count && item_category(items[order[static_cast<std::size_t>(n + 1)]].ITEM) !=
                                 item_category(items[i].ITEM))
            deletevector();
    }
    return 0;
}

// Looks for the race among the results unless card asks for a card, and falls back to a card when
// no result exists. More than one match is refused, as the evaluation works on a single race. On
// success the record array is kept in raceinrec or cardrec, and card tells which.
int KCalcTheory::searchrace(std::string code, bool& card, int kind, tagKCalcInfo* info) {
    clear_records();
    if (!is_race_code(code)) return -1;
    if (!card) {
        // A back-test keeps its evaluators to itself: the race row needs
        // only what the evaluation and its result read.
#define T(f) TEXT_COLUMN(_tagRACERMREC, f)
        // A race field newly read by the evaluation or its result must be added here as well,
        // because with shared histories just these columns are asked for.
        static const ColumnLayout kEvaluated[] = {
            T(RACECD),     T(NE),         T(GA),         T(HI),         T(KAI),        T(KAISAI),     T(JUKAIS),
            T(TOKU15),     T(GRADE),      T(JPNFLG),     T(BEBAHN),     T(JYOHUK1),    T(JYOHUK2),    T(NSEIGEN),
            T(JYOKEN1),    T(SHIBADA),    T(USA),        T(UTISOTO),    T(KYORI),      T(CRTIME),     T(TOSU),
            T(STIMER),     T(STIMEO),     T(PACE),       T(BABA),       T(THAI[0]),    T(THAI[1]),    T(THAI[2]),
            T(HHAI[0]),    T(HHAI[1]),    T(HHAI[2]),    T(HHAI[3]),    T(HHAI[4]),    T(WHAI[0]),    T(WHAI[1]),
            T(WHAI[2]),    T(UHAI[0]),    T(UHAI[1]),    T(UHAI[2]),    T(WDUHAI[0]),  T(WDUHAI[1]),  T(WDUHAI[2]),
            T(WDUHAI[3]),  T(WDUHAI[4]),  T(WDUHAI[5]),  T(WDUHAI[6]),  T(UTANHAI[0]), T(UTANHAI[1]), T(UTANHAI[2]),
            T(UTANHAI[3]), T(UTANHAI[4]), T(UTANHAI[5]), T(TRENHAI[0]), T(TRENHAI[1]), T(TRENHAI[2]), T(TTR[0]),
            T(TTR[1]),     T(TTR[2]),     T(TTR[3]),     T(TTR[4]),     T(TTR[5]),
        };
#undef T
        void* races = histories ? get_race2code_1_fields(code.c_str(), kEvaluated, std::size(kEvaluated))
                                : get_race2code_1_ex(code.c_str(), 1);
        if (!races) return -1;
        int n = get_rec_size(races);
        if (n == 1) {
            // The runners are loaded before the race array is stored, so on failure the array is
            // still local and is released here.
            if (setrace_seiseki(static_cast<_tagRACERMREC*>(get_recat(races, 0)), info) == -1) {
                release_data(races);
                return -1;
            }
            raceinrec = races;
            card = false;
            return 0;
        }
        release_data(races);
        if (n > 1) return -1;
    }
    // Kind 0 reads the race card tables and other kinds the tok ones; setrace_denma makes the same
    // choice for the runners.
    void* cards = kind == 0 ? get_denma2code(code.c_str()) : get_tok2code(code.c_str());
    if (!cards) return -1;
    if (get_rec_size(cards) != 1) {
        release_data(cards);
        return -1;
    }
    setrace_denma(static_cast<_tagRACEDREC*>(get_recat(cards, 0)), info, kind);
    cardrec = cards;
    card = true;
    return 0;
}

namespace {

// Lets the caller evaluate the race under other conditions. It runs after the race's own values
// are set, so that these win. Going and pace are replaced whenever info is given, while distance
// and surface keep the race's value when they are -1.
void apply_condition(KCalcTheory& c, const tagKCalcInfo* info) {
    if (!info) return;
    c.baba = static_cast<char>(info->going & 0xff);
    if (info->distance != -1) c.distance = info->distance;
    // Surface is kept as a character code here, so the number 1 becomes '1', the form in which
    // past runs store it.
    if (info->surface != -1) c.surface = info->surface + '0';
    c.racepace = static_cast<char>(info->pace & 0xff);
}

void clear_runner(CalcRunner& r) {
    // The runners array is reused from race to race, so whatever a factor fills in later has to be
    // emptied for the new runner.
    r.runs.clear();
    std::memset(r.syubocd, ' ', sizeof r.syubocd);
    r.sirename.clear();
}

}  // namespace

namespace {

// The race values a result row and a card row share.
template <class Row>
void race_values(KCalcTheory& c, const Row* race) {
    std::memcpy(c.racecode, race->RACECD, sizeof c.racecode);
    c.place = static_cast<std::int16_t>(mui(race->RACECD, 2));
    c.kai = mui(race->KAI, 2);
    c.nseigen = race->NSEIGEN[0];
    // Races with NSEIGEN '0' get surface '2' whatever SHIBADA says.
    c.surface = c.nseigen == '0' ? '2' : race->SHIBADA[0];
    c.distance = mui(race->KYORI, 4);
    c.utisoto = race->UTISOTO[0] > '1' ? '0' : race->UTISOTO[0];
    // An unknown class is stored as 0, which _calc_subrank later reads as class 8.
    c.classlevel = KCalcTheory::class_level(race->GRADE[0], race->JYOKEN1, 0);
}

// The runner values a result record and a card record share.
template <class Rec>
void runner_values(CalcRunner& r, const Rec* h, const RaceValues& race) {
    clear_runner(r);
    std::memcpy(r.umacd, h->UMACD, sizeof r.umacd);
    r.kinryo = static_cast<std::int16_t>(mui(h->KINRYO, 3));
    std::memcpy(r.kisyucd, h->BKISYCD, sizeof r.kisyucd);
    std::memcpy(r.kyusyacd, h->BKYUSCD, sizeof r.kyusyacd);
    r.mark = mark_code(h->BYOSO[0]);
    r.spindex = race.speed(h->UMABAN);
    r.umakicd = mui(h->UMAKICD, 2);
    r.umaban = mui(h->UMABAN, 2);
}

}  // namespace

// Takes race and runners from a stored result. Nothing is kept in runnerrec until the runner rows
// have passed their check.
int KCalcTheory::setrace_seiseki(_tagRACERMREC* race, tagKCalcInfo* info) {
    if (!race) return -1;
    race_values(*this, race);
    // Eight digits after the racecourse: "052020053111" gives 20200531, which can be compared with
    // the dates of past runs as a number.
    date = mui(race->RACECD + 2, 8);
    baba = static_cast<char>(digit(race->BABA[0]));
    // A back-test keeps its evaluators to itself: the runners' rows need
    // only what the evaluation and its result read.
    static const ColumnLayout kEvaluated[] = {
        TEXT_COLUMN(_tagRACERHREC, RACECD),  TEXT_COLUMN(_tagRACERHREC, UMACD),   NUM_COLUMN(_tagRACERHREC, TOSU),
        NUM_COLUMN(_tagRACERHREC, WAKBAN),   NUM_COLUMN(_tagRACERHREC, UMABAN),   TEXT_COLUMN(_tagRACERHREC, KBAMEI),
        TEXT_COLUMN(_tagRACERHREC, UMAKICD),  NUM_COLUMN(_tagRACERHREC, KINRYO),   TEXT_COLUMN(_tagRACERHREC, BKISYCD),
        TEXT_COLUMN(_tagRACERHREC, BKISYU),  TEXT_COLUMN(_tagRACERHREC, BKYUSCD), TEXT_COLUMN(_tagRACERHREC, BKYUSYA),
        TEXT_COLUMN(_tagRACERHREC, BYOSO),   TEXT_COLUMN(_tagRACERHREC, TKYAJIR),
    };
    const std::string code(race->RACECD, 12);
    void* rows = histories ? get_race2code_2_fields(code.c_str(), kEvaluated, std::size(kEvaluated))
                           : get_race2code_2(code.c_str(), 0);
    int n = get_rec_size(rows);
    // The rows read must match the race's own count exactly, so an incomplete result is refused
    // instead of being ranked with runners left out.
    if (!rows || n != mui(race->TOSU, 2)) {
        release_data(rows);
        return -1;
    }
    // The cap protects the fixed runners array; the loops over runners elsewhere rely on tosu
    // staying within it.
    tosu = std::min(n, static_cast<int>(max_runners));
    const RaceValues values(race->RACECD, true);
    for (int i = 0; i < tosu; ++i) {
        auto* h = static_cast<_tagRACERHREC*>(get_recat(rows, i));
        CalcRunner& r = runners[i];
        runner_values(r, h, values);
        r.stablename = trimmed(h->BKYUSYA, sizeof h->BKYUSYA);
        r.trend = static_cast<std::uint8_t>(digit(h->TKYAJIR[0]));
        r.rating = static_cast<std::int16_t>(values.rating(h->UMACD));
    }
    // Kept for the result, which shows the same rows.
    release_data(runnerrec);
    runnerrec = rows;
    apply_condition(*this, info);
    return 0;
}

int KCalcTheory::setrace_denma(_tagRACEDREC* race, tagKCalcInfo* info, int kind) {
    if (!race) return -1;
    race_values(*this, race);
    // The year comes from NE because a user-made card has a year part below 1000 in its code. With
    // NE 2020 and month and day 0531 the date is 20200531.
    date = mui(race->NE, 4) * 10000 + mui(race->RACECD + 6, 4);
    baba = 0;
    std::string code(race->RACECD, 12);
    void* rows = kind == 0 ? get_denmah2code(code.c_str(), std::string(race->NE, 4).c_str())
                           : get_tokh2code(code.c_str());
    // The runners are the records read: a card may hold fewer than its
    // count, a special registration's count has three digits.
    tosu = std::min(get_rec_size(rows), static_cast<int>(max_runners));
    const RaceValues values(race->RACECD, false);
    for (int i = 0; i < tosu; ++i) {
        auto* h = static_cast<_tagRACEDHREC*>(get_recat(rows, i));
        CalcRunner& r = runners[i];
        runner_values(r, h, values);
        r.stablename = trimmed(h->KYUSYA, sizeof h->KYUSYA);
        r.trend = 0;
        // Takes the trend of the first training entry that has one; a runner without any keeps 0.
        for (const DenmaTraining& t : h->TK) {
            if (!blank(t.TKYAJIR[0])) {
                r.trend = static_cast<std::uint8_t>(digit(t.TKYAJIR[0]));
                break;
            }
        }
        r.rating = static_cast<std::int16_t>(mui(h->RATING, 3));
    }
    release_data(rows);
    apply_condition(*this, info);
    return 0;
}

// Runs one item and writes its ranks. Numbers up to theorynomax go through the table and higher
// ones are registered indexes. An empty slot returns before anything is written, so its ranks stay
// as they were.
int KCalcTheory::calc(KTheory* theory, int item, int* const ranks, bool rankonly) {
    if (!theory || !ranks) return 0;
    int no = theory->getitemno(item);
    if (no <= 0) return 0;
    int a = theory->getitemparam(item, 0), b = theory->getitemparam(item, 1);
    if (no <= KTheories::theorynomax) {
        if (Dispatch::Factor f = Dispatch::table()[static_cast<std::size_t>(no)])
            return f(*this, theory, item, a, b, ranks, rankonly);
    } else {
        return calc_horseauxindex(theory, item, ranks, rankonly);
    }
    std::fill(ranks, ranks + max_runners, 0);
    // The result has room for maxitem items, so the position is checked before the texts are
    // cleared. A rank-only run leaves the texts alone.
    if (!rankonly && item >= 0 && item < KTheoryResult::maxitem) {
        result->colcount[item] = 1;
        for (auto& lines : result->itemtext[item])
            for (auto& line : lines) line.clear();
        for (auto& line : result->itemhead[item]) line.clear();
    }
    return 0;
}

namespace {

// Builds the key from the horse code, the racecourse restriction and the raw bytes of the field
// set. A horse read with fewer columns or from fewer racecourses is thus a separate entry and is
// not served to an evaluation that needs more.
std::string history_key(const char* umacd, bool centralonly, HistoryFields fields) {
    std::string key(umacd, 7);
    key += centralonly ? '1' : '0';
    key.append(reinterpret_cast<const char*>(&fields), sizeof fields);
    return key;
}

}  // namespace

const KHorseHistories::Horse* KHorseHistories::find(const char* umacd, bool centralonly, HistoryFields fields) const {
    auto it = horses.find(history_key(umacd, centralonly, fields));
    return it == horses.end() ? nullptr : &it->second;
}

const KHorseHistories::Horse& KHorseHistories::add(const char* umacd, bool centralonly, Horse horse,
                                                   HistoryFields fields) {
    // An entry with the same key is overwritten, so reading a horse again replaces its runs.
    return horses.insert_or_assign(history_key(umacd, centralonly, fields), std::move(horse)).first->second;
}

namespace {

// One horse's history array as the factors use it, the unused runs
// dropped; takes the array. False when that failed: nothing is kept.
bool take_horse(void* h, KHorseHistories::Horse& out) {
    if (!h) return false;
    // A horse without past runs counts as a successful read. It is stored with empty lists, which
    // keeps it from being fetched again for its next race.
    if (get_rec_size(h) == 0) {
        release_data(h);
        return true;
    }
    h = delete_nouse_racey(h);
    if (!h) return false;
    int n = get_rec_size(h);
    auto* rows = static_cast<_tagRACERHYREC*>(get_recat(h, 0));
    out.records.assign(rows, rows + n);
    out.runs.reserve(static_cast<std::size_t>(n));
    // The rows are released just below, so a run has to copy what it keeps from its row.
    for (int j = 0; j < n; ++j) out.runs.emplace_back(&rows[j]);
    release_data(h);
    return true;
}

// A horse's past runs, read alone. False when the read failed.
bool read_horse(const char* umacd, KHorseHistories::Horse& out) {
    return take_horse(get_uma_racey2code(std::string(umacd, 7).c_str()), out);
}

}  // namespace

namespace {

// Combines the bits of the named columns into one set.
HistoryFields fields_of(std::initializer_list<const char*> columns) {
    HistoryFields f = 0;
    for (const char* c : columns) f |= history_field(c);
    return f;
}

// The fields of a past run an item reads beyond the walk's, by the run
// values its factor takes (KTheoryHorseRaceHorse: time KTIME, halves
// UZENH3 and UKOUH3, margin TIMESA and NYUCYAK, tuka TUKA1-4, and so on);
// false for an item that does not say, which reads every field. The index
// items over tables of their own (102, 130, 132) still read every field.
bool item_fields(int no, HistoryFields& f) {
    f = 0;
    switch (no) {
    case 1: case 2: f = fields_of({"KTIME"}); return true;
    case 3: f = fields_of({"UZENH3"}); return true;
    case 4: f = fields_of({"UKOUH3"}); return true;
    case 5: f = fields_of({"TIMESA", "NYUCYAK"}); return true;
    case 6: f = fields_of({"KTIME", "KINRYO"}); return true;
    case 7: f = fields_of({"NINKI", "TOSU"}); return true;
    case 8: f = fields_of({"TOSU"}); return true;
    case 9: f = fields_of({"ODDS"}); return true;
    case 16: f = fields_of({"SPSISU"}); return true;
    case 78: f = fields_of({"NINKI", "TOSU"}); return true;
    // The ratings of past runs are found by their race codes.
    case 79: return true;
    case 133: f = fields_of({"TUKA4", "TOSU"}); return true;
    // Rides, a sire's offspring and the race's own marks, odds and indexes.
    case 21: case 30: case 31: case 37: case 38: case 66: case 131: case 134: return true;
    default: break;
    }
    // Table items state their needs through filter bits: a row filtered by gate and jockey reads
    // GATE, TOSU and BKISYCD. A filter that comes to read another column must be added here, or
    // shared histories would be read without it.
    if (const theoryfactor::Row* row = theoryfactor::row_of(no)) {
        // The other sources read rows of their own.
        if (row->source != theoryfactor::Source::own) return true;
        using namespace theoryfactor;
        const unsigned k = row->filters;
        if (k & meeting) f |= fields_of({"KAI"});
        if (k & going) f |= fields_of({"BABA"});
        if (k & gate) f |= fields_of({"GATE", "TOSU"});
        if (k & fieldsize) f |= fields_of({"TOSU"});
        if (k & jockey) f |= fields_of({"BKISYCD"});
        return true;
    }
    return false;
}

}  // namespace

// Works out which columns of a past run the items need together, starting from those the walk
// reads. Items 1 and 7 add KTIME, NINKI and TOSU to them.
HistoryFields KCalcTheory::history_fields(const _tagTHITEM* items, int count) {
    // The run walk (day, racecourse, surface, distance, finish, class) and
    // the filter bonus.
    static const HistoryFields walk =
        fields_of({"RACECD", "HIRSYO", "SHIBADA", "KYORI", "GRADE", "JYOKEN1", "CYAKJUN", "SYUBOCD"});
    // Each built-in item's own fields, worked out once; every field for an
    // item that does not name them.
    static const auto own = [] {
        std::array<HistoryFields, KTheories::theorynomax + 1> t{};
        for (int no = 1; no <= KTheories::theorynomax; ++no)
            if (!item_fields(no, t[static_cast<std::size_t>(no)])) t[static_cast<std::size_t>(no)] = kAllHistoryFields;
        return t;
    }();
    HistoryFields f = walk;
    for (int i = 0; items && i < count; ++i) {
        const int no = items[i].ITEM;
        // An empty slot reads nothing; the registered indexes are the race's
        // own values.
        if (no <= 0 || no > KTheories::theorynomax) continue;
        const HistoryFields g = own[static_cast<std::size_t>(no)];
        // One item that needs every field settles the matter, as no later item could add to it.
        if (g == kAllHistoryFields) return kAllHistoryFields;
        f |= g;
    }
    return f;
}

// The horses the shared histories lack, read together; a horse whose read
// fails stays out, to be read alone.
void KCalcTheory::read_missing(const std::vector<std::string>& umacds) {
    std::vector<std::string> missing;
    for (const std::string& c : umacds)
        if (!histories->find(c.c_str(), centralonly, historyfields)) missing.push_back(c);
    std::vector<void*> read;
    // When the bulk read fails nothing is stored, and horsesearch then reads each horse on its
    // own.
    if (missing.empty() || !get_uma_racey2codes(missing, historyfields, read)) return;
    for (std::size_t k = 0; k < missing.size(); ++k) {
        KHorseHistories::Horse horse;
        // read[k] belongs to missing[k]. take_horse releases each array whether or not it can be
        // used.
        if (take_horse(read[k], horse)) histories->add(missing[k].c_str(), centralonly, std::move(horse), historyfields);
    }
}

// Fills the shared histories for the runners of many races ahead of their evaluation. It helps
// just when exec is later called with the same central setting and a theory needing the same
// fields, since both are part of the key. Without shared histories it does nothing.
void KCalcTheory::prefetch(KTheory* theory, const char* racecodes, int count, bool central) {
    if (!histories || !theory || count <= 0) return;
    std::vector<std::string> horses;
    if (!get_race_umacds(racecodes, count, horses)) return;
    centralonly = central;
    HistorySwitch history(central);
    historyfields = history_fields(theory->theory.ITEMS, theory->held());
    read_missing(horses);
}

// Gives each runner its past runs and, when the user's filter is loaded, its bonus. Runs come from
// the shared histories where possible, then from one bulk read, and last from a read per horse.
void KCalcTheory::horsesearch() {
    std::int32_t* f = get_yfilter();
    for (int i = 0; i < tosu; ++i) runners[i].bonus = result->bonus[i] = 0;
    // A back-test reads the runners it has not met before in one go. The
    // shared runs stay where they are while others are added.
    const KHorseHistories::Horse* shared[max_runners] = {};
    if (histories) {
        std::vector<std::string> missing;
        for (int i = 0; i < tosu; ++i)
            if (!(shared[i] = histories->find(runners[i].umacd, centralonly, historyfields)))
                missing.emplace_back(runners[i].umacd, 7);
        if (!missing.empty()) {
            read_missing(missing);
            for (int i = 0; i < tosu; ++i)
                if (!shared[i]) shared[i] = histories->find(runners[i].umacd, centralonly, historyfields);
        }
    }
    for (int i = 0; i < tosu; ++i) {
        CalcRunner& r = runners[i];
        r.runs.clear();
        const KHorseHistories::Horse* horse = shared[i];
        KHorseHistories::Horse fresh;
        if (!horse) {
            // A runner whose read fails is left with no runs and a bonus of 0, and the others are
            // still evaluated.
            if (!read_horse(r.umacd, fresh)) continue;
            horse = histories ? &histories->add(r.umacd, centralonly, std::move(fresh), historyfields) : &fresh;
        }
        if (horse->records.empty()) continue;
        // Copied and not referenced: without shared histories horse points at fresh, which ends
        // with this turn of the loop.
        r.runs = horse->runs;
        if (f)
            r.bonus = result->bonus[i] =
                _calc_subrank(i, horse->records.data(), static_cast<int>(horse->records.size()), f);
    }
    check_yfilter_jockey(nullptr);
    horseloaded = true;
}

// Adds up the user's filter bonuses for one runner from its runs before the race day. f holds the
// filter values, mixing limits such as f[0] with the amounts added when a limit is met.
double KCalcTheory::_calc_subrank(int runner, const _tagRACERHYREC* h, int n, std::int32_t* f) {
    int k = 0;
    while (k < n && mui(h[k].RACECD + 2, 8) < date) ++k;
    // k counts the leading runs dated before this race. This relies on the records being ordered
    // oldest first, and it keeps later runs out of a back-test. A horse with no earlier run gets
    // no bonus at all.
    if (k == 0) return 0.0;
    const _tagRACERHYREC& last = h[k - 1];
    double bonus = 0;
    // The dates go through ut2jd because yyyymmdd numbers cannot be subtracted as days: 20200301
    // minus 20200229 would be 72.
    if (ut2jd(date) - ut2jd(mui(last.RACECD + 2, 8)) >= f[0]) bonus = f[1];
    int s = runners[runner].umakicd;
    bool foreign = (s >= 21 && s <= 25) || s == 41;
    bool local = s == 5 || (s >= 9 && s <= 12) || s == 40;
    if (foreign) bonus += f[2];
    if (local) {
        int central = 0;
        for (int j = 0; j < k; ++j) central += mui(h[j].RACECD, 2) <= 9;
        // A runner of local origin gets f[4] when at most f[3] of its earlier runs were at
        // racecourses numbered 9 or lower.
        if (central <= f[3]) bonus += f[4];
    }
    if (foreign || local) {
        // Walks back from the latest run over at most f[5] runs. The break makes one graded win
        // enough, so f[6] is added once.
        for (int j = k - 1, seen = 0; j >= 0 && seen < f[5]; --j, ++seen) {
            if (!blank(h[j].GRADE[0]) && mui(h[j].CYAKJUN, 2) == 1) {
                bonus += f[6];
                break;
            }
        }
    }
    char sc = static_cast<char>(surface);
    if (k >= f[7] && std::none_of(h, h + k, [&](const _tagRACERHYREC& x) { return x.SHIBADA[0] == sc; })) {
        bool dirtsire = false;
        // The sire is looked up just when the answer could change the amount, that is for surface
        // '0' with f[24] set and a sire code present.
        if (sc == '0' && f[24] != 0 && std::any_of(h[0].SYUBOCD, h[0].SYUBOCD + 7, [](char c) { return !blank(c); })) {
            void* sire = get_sire2code(std::string(h[0].SYUBOCD, 7).c_str());
            if (get_rec_size(sire) > 0) dirtsire = static_cast<_tagSIREREC*>(get_recat(sire, 0))->TDAT[0] == '1';
            release_data(sire);
        }
        // f[24] takes the place of f[8] here and is not added to it.
        bonus += dirtsire ? f[24] : f[8];
    }
    if (check_yfilter_jockey(std::string(runners[runner].kisyucd, 5).c_str())) bonus += f[9];
    // The window is the user's file as read, any int32: 64-bit bounds.
    if (k >= f[15] && std::none_of(h, h + k, [&](const _tagRACERHYREC& x) {
            // With this race at 1600 and f[16] at 200, an earlier run from 1400 to 1800 on the
            // same surface counts as experience and prevents the bonus.
            const long long d = mui(x.KYORI, 4);
            return x.SHIBADA[0] == sc && d - f[16] <= distance && distance <= d + f[16];
        }))
        bonus += f[17];
    int l = blank(last.GRADE[0]) ? class_level(' ', last.JYOKEN1, 8) : 4;
    // Brings this race's class to the scale used for the last run: grades 1 to 3 join 4, and
    // unknown becomes 8. A last run at condition 10000 (6) followed by a race at 15000 (5) differs
    // by 1 and earns f[19]; one at 4000 (7) before a graded race (4) differs by 3 and earns f[20].
    int c = classlevel == 0 ? 8 : classlevel <= 3 ? 4 : classlevel;
    bool young = nseigen == '1' || nseigen == '2';
    // Returns at once, so f[18] is the only class bonus such a runner gets.
    if (young && c == 4 && l == 8) return bonus + f[18];
    if (!young) {
        if (l - c >= 2) bonus += f[20];
        else if (l - c == 1) bonus += f[19];
    }
    if (c > l) bonus += f[22];
    return bonus;
}

// The jockey, trainer and sire loaders, and those of the user's marks and
// the ratings, live beside their factors (KCalcTheoryJockey.cpp,
// KCalcTheoryStable.cpp, KCalcTheorySire.cpp, KCalcTheoryMark.cpp).

int KCalcTheory::sectotime(int t) { return t / 600 * 1000 + t % 600; }

// Ranks by counting the better runners, so equal values share a rank and the next one is skipped:
// 945, 950, 945 with lower better gives 1, 3, 1. Runners without a value or withdrawn get 0 and do
// not push others down.
void KCalcTheory::setrank(int n, bool higherbetter, bool* const has, double* const value, int* const rank) {
    // Keeps both loops inside the runners array whatever count a factor passes.
    n = std::clamp(n, 0, static_cast<int>(max_runners));
    auto counts = [&](int i) { return has[i] && runners[i].mark != withdrawn_mark; };
    for (int i = 0; i < n; ++i) {
        if (!counts(i)) {
            rank[i] = 0;
            continue;
        }
        int better = 0;
        for (int j = 0; j < n; ++j)
            if (j != i && counts(j) && (higherbetter ? value[j] > value[i] : value[j] < value[i])) ++better;
        rank[i] = better + 1;
    }
}

// Empties what the loaders filled, going by their flags, and then resets the flags so that the
// next factor in need loads afresh. Clearing the rows without the flags would leave factors
// working on empty lists.
void KCalcTheory::deletevector() {
    if (horseloaded)
        for (CalcRunner& r : runners) r.runs.clear();
    if (jockeyloaded)
        for (CalcRunner& r : runners) r.rides.clear();
    if (stableloaded)
        for (auto& rows : stablerows) rows.clear();
    if (sireloaded)
        for (auto& rows : sirerows) rows.clear();
    horseloaded = sireloaded = jockeyloaded = stableloaded = ratingloaded = false;
}
