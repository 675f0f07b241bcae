// The genetic theory builder and its data file.
#include "tfcore/KTheoryMaker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <set>
#include <system_error>

#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KKaishu.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryResult.h"
#include "tfcore/KUtil.h"
#include "tflogic/odds.h"
#include "tflogic/race.h"
#include "tflogic/scp.h"
#include "tflogic/uma.h"
#include "win/file.h"
#include "win/path.h"

// An index of -1 marks an item that holds no place in the list made by full_candidates(). Items
// from that list carry their position in it, which eval uses to find their row in the rank block.
KThItem::KThItem() : item{}, index(-1) {}
KThItem::KThItem(const _tagTHITEM& i) : item(i), index(-1) {}
KThItem::KThItem(const _tagTHITEM& i, int idx) : item(i), index(idx) {}
KThItem::~KThItem() = default;

// Only the item is replaced. The index stays as it was, so the object keeps its old place in the
// candidate list.
KThItem& KThItem::operator=(const _tagTHITEM& i) {
    item = i;
    return *this;
}

// The back-test's tally of one race, shared by deriving from it.
struct KTheoryMaker::Totals : KKaishu {
    Totals() : KKaishu(nullptr) {}
    void add(KKaishuTotal* t, int index, KTheoryResult* r) { KKaishu::addtototal(t, index, r); }
};

namespace {

// Number of runner slots per race. It is the stride of marks, frames and odds, and the width of
// each candidate's row in ranks, so the data file's size depends on it too.
constexpr int row = 18;
// Fills the rank block before any ranks are written. eval takes the first such byte in a row as
// the end of the field.
constexpr unsigned char nobody = 255;

// The values of each parameter kind, in list order.
const std::vector<int>& kind_values(int kind) {
    // The order of the values is part of the data file's layout: a candidate's position decides
    // its row in the rank block, and load compares only the number of candidates. Reordering a
    // list would pass that check and pair ranks with the wrong parameters.
    static const std::vector<int> lists[] = {
        {0},
        {0, 200, 400, 600, 20, 40, 60, 2, 4, 6, 999},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 999},
        {1, 3, 6, 12, 24},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 999},
    };
    // A kind outside 0 to 4 is treated like kind 0, whose single value gives the parameter just
    // one choice.
    return kind >= 0 && kind < 5 ? lists[kind] : lists[0];
}

// The query layer's sink takes a callback of its own form; it reaches the
// builder's through this one. The sink is process-wide, and so is this.
MakerCallback relayed = nullptr;

int relay(int position, int total, const char* text, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
          std::intptr_t) {
    MakerCallback cb = relayed;
    // Without a callback the answer is 1, because the builder's own loops take 0 as the order to
    // stop.
    return cb ? cb(position, total, text, 0, 0.0, 0.0) : 1;
}

void relay_to(MakerCallback cb) {
    relayed = cb;
    // A null callback takes the relay out of the query layer altogether, so no later query reports
    // through it.
    set_SCP_callback(cb ? relay : nullptr);
}

// Reads exactly 12 bytes and needs no terminator, so the caller must have that many behind the
// pointer.
bool twelve_digits(const char* p) {
    for (int i = 0; i < 12; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

int num(const char* field, int width) {
    return KUtil::getnum(reinterpret_cast<unsigned char*>(const_cast<char*>(field)), width);
}

// Entries of a list of fixed-size slots: combination, then payout.
template <class T, int N>
void read_list(const char* base, int stride, int cwidth, int pwidth, int entries, T (&combi)[N],
               std::int32_t (&pay)[N]) {
    // Stops at the smaller of the entry count and the array's size, and leaves the remaining
    // elements as they were. With stride 8 and widths 2 and 6, entry 1 has its combination at
    // bytes 8-9 and its payout at bytes 10-15.
    for (int k = 0; k < entries && k < N; ++k) {
        combi[k] = static_cast<T>(num(base + stride * k, cwidth));
        pay[k] = num(base + stride * k + cwidth, pwidth);
    }
}

// Fitness, compared as the search compares it: NaN is never better.
bool better(const EVALVALUE& a, const EVALVALUE& b) { return a.value > b.value; }

void put_le(std::string& out, std::uint32_t v, int width) {
    // The lowest byte goes first and anything above the width is dropped: 300 in two bytes is
    // written as 44, then 1.
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

std::uint32_t get_le(const unsigned char* p, int width) {
    std::uint32_t v = 0;
    // The cast comes before the shift so that a high byte moved up by 24 bits stays in unsigned
    // arithmetic.
    for (int i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

// Builds the list in a fixed order: item number, then first parameter, then second. An item whose
// parameters are of kinds 3 and 1 gives 5 x 11 = 55 neighbouring candidates. calc, save and load
// all rely on getting the same list from each call.
std::vector<KThItem> KTheoryMaker::full_candidates() {
    std::vector<KThItem> list;
    for (int no = 1; no <= KTheories::theorynomax; ++no) {
        int k0 = 0, k1 = 0;
        KTheories::getparams(KTheories::getitemofst(no), k0, k1);
        for (int p0 : kind_values(k0))
            for (int p1 : kind_values(k1)) {
                _tagTHITEM t{};
                t.ITEM = no;
                t.PARAM[0] = p0;
                t.PARAM[1] = p1;
                // The size before the append is the new candidate's position, so the indexes run
                // from 0 without gaps.
                list.emplace_back(t, static_cast<int>(list.size()));
            }
    }
    return list;
}

KTheoryMaker::KTheoryMaker(ZOrivuDI* d) : db(d), totals_(std::make_unique<Totals>()) {
    calculator = std::make_unique<KCalcTheory>(d);
    // The sink is shared by the whole process, so making or destroying a builder also cuts off the
    // callback another one has installed. Call setcallback after construction.
    relay_to(nullptr);
    items = full_candidates();
}

KTheoryMaker::~KTheoryMaker() {
    relay_to(nullptr);
}

// Excludes whole item numbers, with all their parameter variants; flag no - 1 belongs to item no.
// A null pointer lifts the exclusions, otherwise sizeof noitem bytes are read. The result is the
// number of candidates left.
int KTheoryMaker::setnoitem(const char* flags) {
    if (flags) std::memcpy(noitem, flags, sizeof noitem);
    else std::memset(noitem, 0, sizeof noitem);
    items.clear();
    for (const KThItem& c : full_candidates()) {
        int no = c.item.ITEM;
        if (no >= 1 && no <= 256 && noitem[no - 1]) continue;
        // The copy keeps its index in the full list. Without that, eval would read another
        // candidate's ranks as soon as one item is excluded.
        items.push_back(c);
    }
    return static_cast<int>(items.size());
}

void KTheoryMaker::setrace(int count, char* racecodes) {
    racelist.clear();
    // The codes lie end to end, 12 characters each with no separator. A null pointer leaves an
    // empty race list.
    for (int i = 0; racecodes && i < count; ++i) racelist.emplace_back(racecodes + 12 * i, 12);
    // The rank block and payouts belong to the old sample until calc runs.
    calculated = false;
    setyosoumark();
}

// Rebuilds three flat tables in which runner j of race r is at r * 18 + j. They start at zero, so
// a race whose rows or odds can't be had keeps zeros and the positions of the other races don't
// shift.
void KTheoryMaker::setyosoumark() {
    std::size_t n = racelist.size() * row;
    marks.assign(n, 0);
    frames.assign(n, 0);
    odds.assign(n, 0);
    for (std::size_t r = 0; r < racelist.size(); ++r) {
        const std::string& code = racelist[r];
        void* recs = get_raceh_racey2codec(code.c_str());
        if (!recs) continue;
        int count = std::min(get_rec_size(recs), row);
        for (int j = 0; j < count; ++j) {
            auto* h = static_cast<_tagRACERHYREC*>(get_recat(recs, j));
            char mark = h->YOSO[0], frame = h->WAKBAN[0];
            // Subtracting '/' gives the digit plus 1: '0' becomes 1 and '9' becomes 10, which
            // leaves 0 free for "no mark". setth_ex relies on 10 to recognise a '9' mark.
            marks[r * row + static_cast<std::size_t>(j)] = mark == ' ' || mark == 0 ? 0 : mark - '/';
            frames[r * row + static_cast<std::size_t>(j)] = frame == ' ' || frame == 0 ? 0 : frame - '0';
        }
        release_data(recs);
        // The odds are fetched only for a race that has runners. The rows have already been
        // released, so leaving here leaks nothing.
        if (count <= 0) continue;
        void* tan = get_yodds_tan2code(code.c_str());
        int given = tan ? get_rec_size(tan) : 0;
        if (given >= 1) {
            for (int j = 0; j < count && j < given; ++j)
                odds[r * row + static_cast<std::size_t>(j)] = *static_cast<std::int32_t*>(get_recat(tan, j));
        }
        release_data(tan);
    }
}

void KTheoryMaker::setparam(int kind, KTheoryOption* const opts, double hw, double rw) {
    betkind = kind;
    // A null pointer keeps the options set earlier. Otherwise the caller must supply the full
    // array, since its whole size is copied.
    if (opts) std::memcpy(options, opts, sizeof options);
    hitweight = hw;
    returnweight = rw;
}

// The callback is stored for the builder's own progress calls and also handed to the query layer's
// sink. calc can run without one, but exec can't.
void KTheoryMaker::setcallback(MakerCallback cb) {
    callback = cb;
    relay_to(cb);
}

void KTheoryMaker::setyosouparam(int central, int bonus) {
    // calc passes both switches to the ranking. The bonus switch is read again by each eval, so
    // set it before calc and leave it alone until the search is over.
    centralonly = central != 0;
    addbonus = bonus != 0;
}

void KTheoryMaker::setmakeparam(int one) { oneperitem = one != 0; }

// Ranks every candidate in every race once, so that the search only has to look ranks up. The flag
// calculated is set at the very end; a run stopped by the callback therefore leaves data that exec
// and save refuse.
void KTheoryMaker::calc() {
    // This brings back excluded candidates, so setnoitem has to be called after calc to have an
    // effect on exec.
    items = full_candidates();
    const int m = static_cast<int>(items.size());
    fullcount = m;
    calculated = false;
    const std::size_t per_race = static_cast<std::size_t>(m) * row;
    ranks.assign(racelist.size() * per_race, nobody);
    haitolist.clear();
    std::vector<_tagTHITEM> all;
    all.reserve(items.size());
    for (const KThItem& c : items) all.push_back(c.item);
    for (std::size_t r = 0; r < racelist.size(); ++r) {
        std::string code = racelist[r];
        if (callback) {
            char text[128] = {};
            KKaishu::racestr(code.data(), text);
            // The position is reported from 1. An answer of 0 abandons the calculation.
            if (callback(static_cast<int>(r + 1), static_cast<int>(racelist.size()), text, 0, 0.0, 0.0) == 0)
                return;
        }
        // Views the race's stretch of the flat block as one row of 18 bytes per candidate, in the
        // same order as the list passed along.
        auto* block = reinterpret_cast<unsigned char(*)[row]>(ranks.data() + r * per_race);
        calculator->allrank(all.data(), m, code, block, centralonly, addbonus);
        KHaitoInfo h;
        gethaito(code, &h);
        haitolist.push_back(h);
    }
    calculated = true;
}

// The lists lie back to back, each starting where the one before ends: three 8-byte slots from 20
// reach 44, and five more reach 84. Some slots are longer than the two fields read; the 10-byte
// wakuren slot uses 8, for example. Changing a stride or an entry count therefore means checking
// the offsets after it.
void KTheoryMaker::haito_from_prize(const _tagRACEPRIZEREC& rec, KHaitoInfo* h) {
    const char* p = reinterpret_cast<const char*>(&rec);
    read_list(p + 20, 8, 2, 6, 3, h->tansho, h->tansho_pay);
    read_list(p + 44, 8, 2, 6, 5, h->fukusho, h->fukusho_pay);
    read_list(p + 84, 10, 2, 6, 3, h->wakuren, h->wakuren_pay);
    read_list(p + 114, 14, 4, 7, 3, h->umaren, h->umaren_pay);
    read_list(p + 156, 14, 4, 7, 7, h->wide, h->wide_pay);
    read_list(p + 254, 14, 4, 7, 6, h->umatan, h->umatan_pay);
    read_list(p + 338, 16, 6, 7, 3, h->sanrenpuku, h->sanrenpuku_pay);
    read_list(p + 386, 19, 6, 9, 6, h->sanrentan, h->sanrentan_pay);
    h->derivewide23();
}

void KTheoryMaker::haito_from_race(const _tagRACERMREC& rec, KHaitoInfo* h) {
    const char* p = reinterpret_cast<const char*>(&rec);
    // Only four kinds of payout are read from this row, so the others must be cleared first or
    // they would keep earlier values.
    h->clear();
    read_list(p + 386, 8, 2, 6, 2, h->tansho, h->tansho_pay);
    read_list(p + 450, 10, 2, 6, 2, h->wakuren, h->wakuren_pay);
    read_list(p + 480, 14, 4, 7, 2, h->umaren, h->umaren_pay);
    read_list(p + 410, 8, 2, 6, 5, h->fukusho, h->fukusho_pay);
}

// Uses the first payout record if there is one and otherwise falls back to the race row. When
// neither is found, h stays as the caller passed it.
void KTheoryMaker::gethaito(std::string& code, KHaitoInfo* h) {
    void* prize = get_exprize2code(code.c_str());
    if (prize && get_rec_size(prize) >= 1) {
        haito_from_prize(*static_cast<_tagRACEPRIZEREC*>(get_recat(prize, 0)), h);
        release_data(prize);
        return;
    }
    release_data(prize);
    void* race = get_race2code_1_ex(code.c_str(), 1);
    if (race && get_rec_size(race) >= 1) haito_from_race(*static_cast<_tagRACERMREC*>(get_recat(race, 0)), h);
    release_data(race);
}

_tagTHITEM KTheoryMaker::gatoth(PARAMS gene) {
    _tagTHITEM t{};
    // Here the gene's number is a direct position in items, unlike in gatoth_ex. A number out of
    // range gives a zeroed item that still receives the weight.
    if (gene.num < items.size()) t = items[gene.num].item;
    t.VALUE = gene.weight;
    return t;
}

void KTheoryMaker::gatoth(GAPARAMS* individual, int* indexes, _tagTHITEM* out) {
    gatoth_ex(individual, indexes, out);
}

// Turns genes into items by drawing from a working list that changes after each draw, so a gene's
// meaning depends on the genes before it. With oneperitem off, the numbers 0, 0, 0 pick the first,
// second and third candidates.
void KTheoryMaker::gatoth_ex(GAPARAMS* individual, int* indexes, _tagTHITEM* out) {
    struct Entry {
        int no, k;
    };
    std::vector<Entry> work;
    work.reserve(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) work.push_back({items[k].item.ITEM, static_cast<int>(k)});
    for (int g = 0; g < genes; ++g) {
        const PARAMS& gene = individual->gene[g];
        std::size_t n = gene.num;
        // Only reached with too few candidates, which exec refuses.
        if (work.empty()) {
            out[g] = _tagTHITEM{};
            indexes[g] = 0;
            continue;
        }
        if (n >= work.size()) n = 0;
        const KThItem& c = items[static_cast<std::size_t>(work[n].k)];
        out[g] = c.item;
        out[g].VALUE = gene.weight;
        // This is the place in the full list, not in items, because the rank block has rows for
        // excluded candidates as well.
        indexes[g] = c.index;
        if (!oneperitem) {
            work.erase(work.begin() + static_cast<std::ptrdiff_t>(n));
            continue;
        }
        int chosen = c.item.ITEM;
        // With oneperitem the list keeps its length, and every entry of the chosen item is
        // overwritten by the last entry of a different item. From items 1, 1, 2, 3, choosing 1
        // leaves 3, 3, 2, 3, so no later gene can pick item 1 again.
        const Entry* last = nullptr;
        for (auto it = work.rbegin(); it != work.rend(); ++it)
            if (it->no != chosen) {
                last = &*it;
                break;
            }
        if (!last) continue;
        Entry fill = *last;
        for (Entry& e : work)
            if (e.no == chosen) e = fill;
    }
}

void KTheoryMaker::gamake(GAPARAMS* individual) {
    const int n = static_cast<int>(items.size());
    for (int g = 0; g < genes; ++g) {
        // The range shrinks by one per gene to match the list gatoth_ex draws from: with 100
        // candidates gene 0 has 100 choices and gene 1 has 99. The list must not be empty, because
        // n is also used as a divisor.
        int bound = g < n ? n - g : g % n == 0 ? n - 1 : n - g % n;
        int number = random.below(bound);
        if (number < 0 || number > n - 1) {
            dprintf("!! num = %d(i = %d, p = %d)\n", number, g, bound);
            number = 0;
        }
        // A candidate's number has to fit in 16 bits, the same width save uses for the candidate
        // count.
        individual->gene[g].num = static_cast<std::uint16_t>(number);
        individual->gene[g].weight = static_cast<std::uint8_t>(1 + random.below(100));
    }
}

// Two swaps of leading genes cancel out where they overlap, so only the genes between the two cuts
// change sides. With cuts 2 and 5, genes 0 and 1 are swapped back and genes 2 to 4 are exchanged.
// Each gene keeps its position, and so its number stays within that position's range.
void KTheoryMaker::cross(GAPARAMS* x, GAPARAMS* y) {
    int a = random.below(genes), b = random.below(genes);
    for (int g = 0; g < a; ++g) std::swap(x->gene[g], y->gene[g]);
    for (int g = 0; g < b; ++g) std::swap(x->gene[g], y->gene[g]);
}

void KTheoryMaker::mutate(GAPARAMS* individual) {
    const int n = static_cast<int>(items.size());
    // One draw chooses both the gene and which half of it changes: 6 gives a new weight to gene 3,
    // and 7 gives it a new number.
    int s = random.below(2 * genes);
    int g = s / 2;
    if (s % 2 == 0) {
        individual->gene[g].weight = static_cast<std::uint8_t>(1 + random.below(100));
        return;
    }
    int gg = g < n ? g : g % n;
    // The same shrinking range as in gamake, so the new number fits the list as it stands when
    // this gene is decoded.
    int number = random.below(n - gg);
    if (number < 0 || number > n - 1) {
        dprintf("!! num = %d (n = %d, p=)\n", number, n);
        number = 0;
    }
    individual->gene[g].num = static_cast<std::uint16_t>(number);
}

void KTheoryMaker::addtototal(KKaishuTotal* t, int index, KTheoryResult* result) {
    totals_->add(t, index, result);
}

// Back-tests one individual: decodes it, scores every race from the stored ranks, settles the bets
// and turns the totals into a fitness.
void KTheoryMaker::eval(GAPARAMS* individual, EVALVALUE* value) {
    int indexes[genes];
    _tagTHITEM chosen[genes];
    gatoth(individual, indexes, chosen);
    KKaishuTotal total{};
    KTheoryResult* result = calculator->getresult();
    // The rank block was laid out for the full list, so its stride is fullcount even when items is
    // shorter.
    const std::size_t m = static_cast<std::size_t>(fullcount);
    for (std::size_t r = 0; r < racelist.size(); ++r) {
        unsigned char* rows[genes];
        // With 500 candidates, candidate 7 of race 2 starts at (2 * 500 + 7) * 18 = 18126.
        for (int g = 0; g < genes; ++g)
            rows[g] = ranks.data() + (r * m + static_cast<std::size_t>(indexes[g])) * row;
        // The field size is read from the first chosen item's row and then used for all the chosen
        // items.
        int runners = 0;
        while (runners < row && rows[0][runners] != nobody) ++runners;
        // No filter bonus is kept per race: another race's must not count.
        if (addbonus) std::fill(result->bonus, result->bonus + row, 0.0);
        result->setth_ex(racelist[r], chosen, genes, runners, rows, marks.data() + r * row,
                         frames.data() + r * row, odds.data() + r * row, haitolist[r], addbonus);
        result->setkaime(betkind, options);
        if (result->settekichu(betkind)) addtototal(&total, 0, result);
    }
    // A theory without any counted race or stake has no rate. NaN survives the weighting, even by
    // 0, and better() never prefers it, so such a theory can't become the best.
    const double nan = std::nan("");
    value->hitrate = total.races ? 100.0 * total.hitraces / total.races : nan;
    value->returnrate = total.stake ? 100.0 * static_cast<double>(total.payout) / static_cast<double>(total.stake) : nan;
    value->value = value->hitrate * hitweight + value->returnrate * returnweight;
}

bool KTheoryMaker::can_breed() const {
    if (!oneperitem) return items.size() >= static_cast<std::size_t>(genes);
    // Under oneperitem every gene uses up a whole item number, so the distinct numbers must be
    // enough for all genes, not just the parameter variants.
    std::set<int> distinct;
    for (const KThItem& c : items) distinct.insert(c.item.ITEM);
    return distinct.size() >= static_cast<std::size_t>(genes);
}

void KTheoryMaker::exec() {
    // The callback is required because its answer of 0 is the only way out of the generation loop.
    if (!callback || !calculated) return;
    // A fixed seed makes the run repeatable; otherwise the clock decides.
    random.seed(fixedseed ? *fixedseed : static_cast<std::uint32_t>(std::time(nullptr)));
    // Reset before the candidate check, so that a search refused there doesn't leave an earlier
    // result for gettheory.
    hasbest = false;
    bestvalue = {};
    best = {};
    if (!can_breed()) return;

    std::vector<GAPARAMS> pop(population), next(population);
    std::vector<EVALVALUE> value(population);
    for (GAPARAMS& p : pop) {
        // Emptied before it is filled because duplicates are found by comparing the raw bytes of
        // the whole struct.
        p = {};
        gamake(&p);
    }
    for (int generation = 1;; ++generation) {
        int genbest = 0;
        for (int i = 0; i < population; ++i) {
            // An individual identical to an earlier one takes over its fitness, which saves a
            // back-test over all races.
            int same = -1;
            for (int j = 0; j < i && same < 0; ++j)
                if (std::memcmp(&pop[static_cast<std::size_t>(i)], &pop[static_cast<std::size_t>(j)],
                                sizeof(GAPARAMS)) == 0)
                    same = j;
            EVALVALUE& v = value[static_cast<std::size_t>(i)];
            if (same >= 0) v = value[static_cast<std::size_t>(same)];
            else eval(&pop[static_cast<std::size_t>(i)], &v);
            if (i > 0 && better(v, value[static_cast<std::size_t>(genbest)])) genbest = i;
            // Kept across generations. The comparison is strict, so the earliest of several equal
            // individuals stays.
            if (better(v, bestvalue)) {
                bestvalue = v;
                best = pop[static_cast<std::size_t>(i)];
                hasbest = true;
            }
        }
        // Reports after the whole generation is valued, so a stop here still leaves the best
        // individual for gettheory.
        if (callback(0, 0, nullptr, generation, bestvalue.hitrate, bestvalue.returnrate) == 0) return;

        // Slot 0 carries the generation's best on unchanged: crossing starts at slot 2 and
        // mutation at slot 1.
        next[0] = pop[static_cast<std::size_t>(genbest)];
        for (int k = 1; k <= 252; ++k) {
            // Each of these slots goes to the fitter of two individuals drawn at random; on a tie
            // or a NaN the second is taken.
            int a = random.below(population), b = random.below(population);
            next[static_cast<std::size_t>(k)] =
                better(value[static_cast<std::size_t>(a)], value[static_cast<std::size_t>(b)])
                    ? pop[static_cast<std::size_t>(a)]
                    : pop[static_cast<std::size_t>(b)];
        }
        // The remaining slots get new random individuals, which bring in genes the current
        // generation may have lost.
        for (int k = 253; k < population; ++k) {
            next[static_cast<std::size_t>(k)] = {};
            gamake(&next[static_cast<std::size_t>(k)]);
        }
        // Pairs are 2 and 3, 4 and 5, and so on. The population must be even, or the last pair
        // would reach past the end.
        for (int k = 2; k < population; k += 2)
            if (random.next() / 32768.0 < 0.6) cross(&next[static_cast<std::size_t>(k)], &next[static_cast<std::size_t>(k + 1)]);
        for (int k = 1; k < population; ++k)
            if (random.next() / 32768.0 < 0.1) mutate(&next[static_cast<std::size_t>(k)]);
        // The old generation becomes the buffer for the following one, where every slot is written
        // again before use.
        pop.swap(next);
    }
}

bool KTheoryMaker::gettheory(KTheory* theory) {
    if (!hasbest || !theory) return false;
    theory->clear();
    int indexes[genes];
    _tagTHITEM chosen[genes];
    // The genes are decoded against the current items and oneperitem, so neither may change
    // between exec and this call.
    gatoth(&best, indexes, chosen);
    for (const _tagTHITEM& t : chosen) theory->additem(t.ITEM, t.VALUE, t.PARAM[0], t.PARAM[1]);
    return true;
}

bool KTheoryMaker::save(char* path) {
    const auto m = static_cast<std::uint32_t>(full_candidates().size());
    if (!calculated || !path) return false;
    const std::size_t n = racelist.size();
    // The file's length and layout follow from these sizes, so they must agree before anything is
    // written; load works out the same sum.
    if (fullcount != static_cast<std::int32_t>(m) || ranks.size() != n * m * row || haitolist.size() != n)
        return false;
    // The payout records go through their own writer, into memory; the
    // whole file then replaces any earlier one at once.
    char* records = nullptr;
    std::size_t recsize = 0;
    FILE* mem = open_memstream(&records, &recsize);
    if (!mem) return false;
    bool ok = true;
    for (KHaitoInfo& h : haitolist) ok = ok && h.write(mem) == KHaitoInfo::recsize;
    // The stream is closed first, even after a failed write, because the buffer and its size are
    // only valid for reading after that.
    ok = std::fclose(mem) == 0 && ok;
    std::string bytes;
    if (ok) {
        try {
            // The layout is a 2-byte candidate count, a 4-byte race count, 12 characters per race,
            // the rank block and finally the payout records.
            bytes.reserve(6 + n * 12 + ranks.size() + recsize);
            put_le(bytes, m, 2);
            put_le(bytes, static_cast<std::uint32_t>(n), 4);
            for (const std::string& code : racelist) bytes.append(code, 0, 12);
            bytes.append(reinterpret_cast<const char*>(ranks.data()), ranks.size());
            bytes.append(records, recsize);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    // The buffer belongs to the caller of open_memstream and is freed on every path, including a
    // failed allocation above.
    std::free(records);
    std::error_code ec;
    return ok && win::write_file_atomic(win::to_fs_path(path), bytes, ec);
}

bool KTheoryMaker::load(char* path) {
    const auto m = static_cast<std::uint64_t>(full_candidates().size());
    if (!path) return false;
    // A file the user names, so a link may lead to it; a FIFO or a device is
    // never read. Its size is what the races it holds make (checked below).
    win::ReadRules rules;
    rules.link_allowed = true;
    rules.prefix = true;
    win::FileRead opened;
    const int fd = win::open_guarded(win::to_fs_path(path), rules, opened);
    if (fd < 0) return false;
    File f(::fdopen(fd, "rb"));
    // Once fdopen succeeds, the stream owns the descriptor. If it fails, the descriptor must be
    // closed by hand.
    if (!f) {
        ::close(fd);
        return false;
    }
    struct stat st {};
    if (fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto length = static_cast<std::uint64_t>(st.st_size);
    unsigned char head[6];
    if (std::fread(head, 1, sizeof head, f.get()) != sizeof head) return false;
    // A different candidate count means the file's rank rows belong to another list and can't be
    // matched to this one.
    if (get_le(head, 2) != m) return false;
    const std::uint64_t n = get_le(head + 2, 4);
    // The length must be what n races of new- or old-form payouts make,
    // before anything is allocated from n.
    const std::uint64_t perrace = 12 + row * m;
    bool old = false;
    if (length == 6 + n * (perrace + KHaitoInfo::recsize)) old = false;
    else if (length == 6 + n * (perrace + KHaitoInfo::oldrecsize)) old = true;
    else return false;

    std::vector<std::string> codes;
    std::vector<unsigned char> block;
    std::vector<KHaitoInfo> payouts;
    try {
        // Everything is read into locals, so a failure up to this stage leaves the builder's
        // earlier data as it was.
        std::string all(static_cast<std::size_t>(n * 12), '\0');
        if (std::fread(all.data(), 1, all.size(), f.get()) != all.size()) return false;
        codes.reserve(static_cast<std::size_t>(n));
        for (std::size_t r = 0; r < n; ++r) {
            if (!twelve_digits(all.data() + 12 * r)) return false;
            codes.emplace_back(all, 12 * r, 12);
        }
        block.resize(static_cast<std::size_t>(n * m * row));
        payouts.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    bool ok = std::fread(block.data(), 1, block.size(), f.get()) == block.size();
    for (std::size_t r = 0; ok && r < n; ++r)
        ok = (old ? payouts[r].readold(f.get()) : payouts[r].read(f.get())) == KHaitoInfo::recsize;
    if (!ok) {
        // A read error past the checks: the builder holds nothing complete.
        calculated = false;
        racelist.clear();
        ranks.clear();
        haitolist.clear();
        return false;
    }
    f.reset();
    racelist = std::move(codes);
    ranks = std::move(block);
    haitolist = std::move(payouts);
    // Marks, brackets and odds aren't in the file and are looked up again. This must follow the
    // move of the race list, which it reads. items isn't touched, so exclusions outlast a load.
    setyosoumark();
    fullcount = static_cast<std::int32_t>(m);
    calculated = true;
    return true;
}
