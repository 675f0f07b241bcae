/*
 * Totals a runner's past races, by place, course, distance, going, class and connections, with a
 * recovery rate beside each total. The order of calls matters: set_codes stores the card's codes,
 * search_shdrec uses them to fetch one history array per kind, and the calctotal methods for
 * horse, sire, jockey and stable cut one runner's rows out of that array. Those four meet in
 * calctotalkind, which passes the rows to calctotal, where one past race can count in many slots
 * at once. The results sit in shared members, so read them before totalling the next runner or
 * kind.
 */
#include "tfcore/Kaisyu.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tfbase/records.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/raceinfo.h"
#include "tflogic/uma.h"

namespace {

// The casts only fit the signature of getnum; n is the width of the field in characters, since
// record fields are not read as terminated strings.
int num(const char* field, int n) { return KUtil::getnum(reinterpret_cast<unsigned char*>(const_cast<char*>(field)), n); }

// The code text in a zero-padded field of `width` characters, as the
// history cutters compare exactly that many.
void code_field(char (&out)[13], const std::string& code, size_t width) {
    // Clearing first gives a short code its zero padding, and a code longer than width is cut.
    // Callers use widths of 5 and 7, so the 13-byte buffer stays terminated.
    std::memset(out, 0, sizeof out);
    std::memcpy(out, code.data(), std::min(code.size(), width));
}

}  // namespace

Kaisyu::Kaisyu() { clear(); }

void Kaisyu::clear() {
    std::memset(count, 0, sizeof count);
    std::memset(amount, 0, sizeof amount);
}

// Every valid run counts towards the divisor, but only a win adds its odds. A popularity outside 1
// to 18 or a negative value drops the run from both, so the two arrays always describe the same
// runs.
void Kaisyu::add(int pos, int ninki, int value) {
    if (ninki < 1 || ninki > 18 || value < 0) return;
    ++count[ninki - 1];
    if (pos == 1) amount[ninki - 1] += value;
}

// Recovery over popularities from to to, both included: the winning odds summed, times 100,
// divided by the runs, with the fraction cut off. Four runs with one win at a stored value of 35
// give 35 * 100 / 4 = 875. An empty range or no runs gives 0.
int Kaisyu::calc(int from, int to) const {
    if (from > to) return 0;
    if (from < 1) from = 1;
    if (to > 18) to = 18;
    // Wide sums: eighteen popularity slots of summed odds overflow an int.
    std::int64_t runs = 0, sum = 0;
    for (int i = from - 1; i < to; ++i) {
        runs += count[i];
        sum += amount[i];
    }
    if (runs <= 0) return 0;
    std::int64_t rate = sum * 100 / runs;
    return rate > INT_MAX ? INT_MAX : static_cast<int>(rate);
}

KDenmaTotal::KDenmaTotal() {
    std::memset(codes, 0, sizeof codes);
    clear();
    for (auto& s : shdrec) s = nullptr;
}

KDenmaTotal::~KDenmaTotal() {
    for (auto& s : shdrec) release_data(s);
}

// The history pointers must be null before the assignment, because operator= releases whatever
// they hold.
KDenmaTotal::KDenmaTotal(const KDenmaTotal& other) {
    for (auto& s : shdrec) s = nullptr;
    *this = other;
}

KDenmaTotal& KDenmaTotal::operator=(const KDenmaTotal& other) {
    if (this == &other) return *this;
    std::memcpy(codes, other.codes, sizeof codes);
    total = other.total;
    std::copy(std::begin(other.placetotal), std::end(other.placetotal), placetotal);
    std::copy(std::begin(other.coursetotal), std::end(other.coursetotal), coursetotal);
    std::copy(std::begin(other.kyoritotal), std::end(other.kyoritotal), kyoritotal);
    std::copy(std::begin(other.babatotal), std::end(other.babatotal), babatotal);
    std::copy(std::begin(other.classtotal), std::end(other.classtotal), classtotal);
    horsetotal = other.horsetotal;
    jockeytotal = other.jockeytotal;
    stabletotal = other.stabletotal;
    kinryototal = other.kinryototal;
    bataijumin = other.bataijumin;
    bataijumax = other.bataijumax;
    kaisyu = other.kaisyu;
    std::copy(std::begin(other.placekaisyu), std::end(other.placekaisyu), placekaisyu);
    std::copy(std::begin(other.coursekaisyu), std::end(other.coursekaisyu), coursekaisyu);
    std::copy(std::begin(other.kyorikaisyu), std::end(other.kyorikaisyu), kyorikaisyu);
    std::copy(std::begin(other.babakaisyu), std::end(other.babakaisyu), babakaisyu);
    std::copy(std::begin(other.classkaisyu), std::end(other.classkaisyu), classkaisyu);
    horsekaisyu = other.horsekaisyu;
    jockeykaisyu = other.jockeykaisyu;
    stablekaisyu = other.stablekaisyu;
    kinryokaisyu = other.kinryokaisyu;
    // Each object owns its history arrays.
    for (int k = 0; k < 4; ++k) {
        // The copy is made before the old array is released, and a kind without history in the
        // source becomes null here too.
        void* copy = other.shdrec[k] ? dup_data(other.shdrec[k]) : nullptr;
        release_data(shdrec[k]);
        shdrec[k] = static_cast<_tagRACERHYREC*>(copy);
    }
    return *this;
}

// Kinds run horse, sire, jockey, stable, in the same order as in search_shdrec and calctotalkind.
// Codes are cut to 7, 7, 5 and 5 characters. Slots from tosu upwards are left untouched, so the
// later search must use the same runner count.
void KDenmaTotal::set_codes(const std::vector<KRaceHorse*>& horses, int tosu) {
    static const size_t width[4] = {7, 7, 5, 5};
    int n = std::min(tosu, 128);
    for (int i = 0; i < n; ++i) {
        // A slot without a runner keeps zero codes, which the history
        // fetch skips.
        const KRaceHorse* h = i < static_cast<int>(horses.size()) ? horses[i] : nullptr;
        const std::string* text[4] = {nullptr, nullptr, nullptr, nullptr};
        if (h) {
            text[0] = &h->code;
            text[1] = &h->sirecode;
            text[2] = &h->jockeycode;
            text[3] = &h->stablecode;
        }
        for (int k = 0; k < 4; ++k) {
            std::memset(codes[k][i], 0, sizeof codes[k][i]);
            if (text[k]) std::memcpy(codes[k][i], text[k]->data(), std::min(text[k]->size(), width[k]));
        }
    }
}

// Fetches the history of one kind for all the card's runners, replacing the previous array.
// Returns 0, or -1 for a bad kind or a failed fetch; after a failed fetch the slot stays null, as
// the old array is already gone.
int KDenmaTotal::search_shdrec(ZOrivuDI* db, int kind, int periodmode, int n, const Card& card) {
    if (kind < 0 || kind > 3) return -1;
    release_data(shdrec[kind]);
    shdrec[kind] = nullptr;
    int from, to;
    if (kind == 0) {
        // Horse history ignores periodmode and n and always starts at this fixed date.
        from = 19930101;
        to = card.ymd;
    } else if (periodmode == 2) {
        // The upper end is excluded by the query: the next 1 January keeps
        // 31 December in the year.
        from = n * 10000 + 101;
        to = (n + 1) * 10000 + 101;
    } else {
        from = KUtil::beforemonth(card.ymd, n);
        to = card.ymd;
    }
    // The same limit of 128 as in set_codes, so the query reads only slots that method can fill; a
    // negative count becomes 0.
    int count = std::max(0, std::min(card.tosu, 128));
    void* rows = get_racey2codes(kind, count, from, to, &codes[kind][0][0]);
    if (!rows) {
        if (db) db->seterror(1002, "", 0);
        return -1;
    }
    shdrec[kind] = static_cast<_tagRACERHYREC*>(rows);
    return 0;
}

// The array still belongs to this object: the next search of that kind, an assignment or the
// destructor releases it, so callers must not free or keep it.
_tagRACERHYREC* KDenmaTotal::get_shdrec(int kind) { return kind >= 0 && kind <= 3 ? shdrec[kind] : nullptr; }

void KDenmaTotal::calctotalhorse(const std::vector<KRaceHorse*>& horses, int i, const Card& card) {
    calctotalkind(0, horses, i, card);
}
void KDenmaTotal::calctotalsire(const std::vector<KRaceHorse*>& horses, int i, const Card& card) {
    calctotalkind(1, horses, i, card);
}
void KDenmaTotal::calctotaljockey(const std::vector<KRaceHorse*>& horses, int i, const Card& card) {
    calctotalkind(2, horses, i, card);
}
void KDenmaTotal::calctotalstable(const std::vector<KRaceHorse*>& horses, int i, const Card& card) {
    calctotalkind(3, horses, i, card);
}

// Finds one runner's rows in the history of the given kind and totals them. The matching
// search_shdrec must have run before.
void KDenmaTotal::calctotalkind(int kind, const std::vector<KRaceHorse*>& horses, int i, const Card& card) {
    clear();
    const KRaceHorse* h = i >= 0 && i < static_cast<int>(horses.size()) ? horses[i] : nullptr;
    if (!h) {
        // Nothing to total: no figures of an earlier runner stay behind.
        calctotal(nullptr, nullptr, card);
        return;
    }
    char key[13];
    void* rows = nullptr;
    switch (kind) {
    case 0:
        code_field(key, h->code, 7);
        rows = get_uma_racey2codes(shdrec[0], key);
        break;
    case 1:
        code_field(key, h->sirecode, 7);
        rows = get_sire_racey2codes(shdrec[1], key);
        break;
    case 2:
        code_field(key, h->jockeycode, 5);
        rows = get_jockey_racey2codes(shdrec[2], key);
        break;
    default:
        code_field(key, h->stablecode, 5);
        rows = get_stable_racey2codes(shdrec[3], key);
        break;
    }
    if (!rows) return;
    calctotal(h, static_cast<_tagRACERHYREC*>(rows), card);
    // The cut rows are a separate array owned by this method; the full history in shdrec stays for
    // the next runner.
    release_data(rows);
}

void KDenmaTotal::clear() {
    total.clear();
    for (auto& r : placetotal) r.clear();
    for (auto& r : coursetotal) r.clear();
    for (auto& r : kyoritotal) r.clear();
    for (auto& r : babatotal) r.clear();
    for (auto& r : classtotal) r.clear();
    horsetotal.clear();
    jockeytotal.clear();
    stabletotal.clear();
    kinryototal.clear();
    bataijumin = 0;
    bataijumax = 0;
}

// Class code from 0 to 7, or -1 for none. The condition number gives 0 to 4: 1600 falls in the
// band up to 5000 and gives 1, 10000 gives 2, and 5 to 999 gives -1. A listed grade then overrides
// it, so grade '1' gives 6 whatever the condition says.
int KDenmaTotal::make_classcode(char grade, const char* jyoken1) {
    int n = jyoken1 ? num(jyoken1, 5) : 0;
    int code;
    if (n < 1000)
        code = n >= 1 && n <= 3 ? 0 : n == 4 ? 4 : -1;
    else
        code = n <= 5000 ? 1 : n <= 10000 ? 2 : n <= 16000 ? 3 : -1;
    switch (grade) {
    case '0': case '3': return 7;
    case '1': case '4': return 6;
    case '2': case '5': return 5;
    default: return code;
    }
}

int KDenmaTotal::make_classcode(const _tagRACERHYREC* row) {
    return row ? make_classcode(row->GRADE[0], row->JYOKEN1) : -1;
}

void KDenmaTotal::calctotal(const KRaceHorse* runner, _tagRACERHYREC* rows, const Card& card) {
    Kaisyu* all[] = {&kaisyu, &horsekaisyu, &jockeykaisyu, &stablekaisyu, &kinryokaisyu};
    for (Kaisyu* k : all) k->clear();
    for (auto& k : placekaisyu) k.clear();
    for (auto& k : coursekaisyu) k.clear();
    for (auto& k : kyorikaisyu) k.clear();
    for (auto& k : babakaisyu) k.clear();
    for (auto& k : classkaisyu) k.clear();
    // Starts above any real minimum, so the first weight taken replaces it; the check after the
    // loop turns an untouched 999 into 0.
    bataijumin = 999;
    bataijumax = 0;

    // Filled only with a runner, and read only under the same test in the loop.
    char horse[13], jockeycd[13], stablecd[13];
    if (runner) {
        code_field(horse, runner->code, 7);
        code_field(jockeycd, runner->jockeycode, 5);
        code_field(stablecd, runner->stablecode, 5);
    }
    const char* place = card.racecode;
    int n = get_rec_size(rows);
    for (int i = 0; i < n; ++i) {
        const _tagRACERHYREC& r = rows[i];
        int pos = num(r.CYAKJUN, 2);
        int c = KTotalRow::column_code(pos, num(r.CYAKFUK, 2));
        // A negative column code means the row has no column to count in, so it is left out of
        // every total and every recovery figure.
        if (c < 0) continue;
        int ninki = num(r.NINKI, 2);
        int odds = KUtil::getodds(reinterpret_cast<unsigned char*>(const_cast<char*>(r.ODDS)), 5);
        // Each KTotalRow is paired with the Kaisyu of the same index. Adding to both here keeps
        // them in step, though Kaisyu itself skips runs without a usable popularity or odds.
        auto count = [&](KTotalRow& row, Kaisyu& k) {
            row.add(c);
            k.add(pos, ninki, odds);
        };

        count(total, kaisyu);
        const char usa = r.USA[0], shiba = r.SHIBADA[0], hirsyo = r.HIRSYO[0], baba = r.BABA[0];
        const int d = num(r.KYORI, 4);
        const bool samed = d == card.kyori;
        // The first two characters of a race code identify the place; a card code that is null or
        // shorter than that matches no row.
        const bool sameplace = place && place[0] && place[1] && r.RACECD[0] == place[0] && r.RACECD[1] == place[1];
        // The position in this list is the index into placetotal and placekaisyu, so reordering it
        // moves figures to other slots. The conditions overlap on purpose: one row may count in
        // several.
        bool pl[10] = {sameplace,
                       usa == '0',
                       usa == '1',
                       usa == '2',
                       sameplace && shiba == '1' && samed,
                       sameplace && shiba == '0' && samed,
                       usa == '0' && shiba == '1' && samed,
                       usa == '0' && shiba == '0' && samed,
                       usa == '1' && shiba == '1' && samed,
                       usa == '1' && shiba == '0' && samed};
        for (int k = 0; k < 10; ++k)
            if (pl[k]) count(placetotal[k], placekaisyu[k]);

        // HIRSYO '1' wins over SHIBADA, so such a row is surface 2 whatever its other flag; the
        // value must use the same coding as card.surface.
        int surface = hirsyo == '1' ? 2 : shiba == '0' ? 1 : 0;
        bool co[6] = {surface == card.surface,
                      hirsyo == '0' && shiba == '1',
                      hirsyo == '0' && shiba == '0',
                      hirsyo == '1',
                      hirsyo == '0' && shiba == '1' && samed,
                      hirsyo == '0' && shiba == '0' && samed};
        for (int k = 0; k < 6; ++k)
            if (co[k]) count(coursetotal[k], coursekaisyu[k]);

        // The ranges are nested: for a card of 1600, a row of 1800 misses slot 0 but counts in
        // slots 1 and 2.
        bool ky[3] = {samed, std::abs(d - card.kyori) <= 200, std::abs(d - card.kyori) <= 400};
        for (int k = 0; k < 3; ++k)
            if (ky[k]) count(kyoritotal[k], kyorikaisyu[k]);

        // Slot 0 sums slots 1 to 3; a row with another going character counts in none.
        if (baba >= '1' && baba <= '3') {
            count(babatotal[0], babakaisyu[0]);
            count(babatotal[baba - '0'], babakaisyu[baba - '0']);
        }

        // Slot 0 holds rows of the card's own class. Codes 0 to 4 go to slots 1 to 5, while codes
        // 5 to 7 go to the joint slot 6 and also to slots 7 to 9. A row of code 6 therefore counts
        // in slots 6 and 8.
        int cls = make_classcode(&r);
        if (cls == card.classcode) count(classtotal[0], classkaisyu[0]);
        if (cls >= 0 && cls <= 4) count(classtotal[1 + cls], classkaisyu[1 + cls]);
        if (cls >= 5 && cls <= 7) {
            count(classtotal[6], classkaisyu[6]);
            count(classtotal[cls + 2], classkaisyu[cls + 2]);
        }

        if (runner) {
            // Comparing the full width works because code_field padded the runner's codes with
            // zeros.
            if (std::memcmp(r.UMACD, horse, 7) == 0) count(horsetotal, horsekaisyu);
            if (std::memcmp(r.BKISYCD, jockeycd, 5) == 0) count(jockeytotal, jockeykaisyu);
            if (std::memcmp(r.BKYUSCD, stablecd, 5) == 0) count(stabletotal, stablekaisyu);
            if (num(r.KINRYO, 3) == runner->kinryo) count(kinryototal, kinryokaisyu);
        }

        // Only rows in columns 0 and 1 set the body weight range.
        if (c <= 1) {
            int w = num(r.BATAI, 3);
            bataijumin = std::min(bataijumin, w);
            bataijumax = std::max(bataijumax, w);
        }
    }
    if (bataijumin == 999 && bataijumax == 0) bataijumin = 0;

    // Runs once after the last row, when the counts no longer change.
    total.calc();
    for (auto& r : placetotal) r.calc();
    for (auto& r : coursetotal) r.calc();
    for (auto& r : kyoritotal) r.calc();
    for (auto& r : babatotal) r.calc();
    for (auto& r : classtotal) r.calc();
    horsetotal.calc();
    jockeytotal.calc();
    stabletotal.calc();
    kinryototal.calc();
}
