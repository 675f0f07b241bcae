// Cross searches: one sorted side and binary searches (n log m), through
// the entity joins where the link is a runner result.
#include "tflogic/cross.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tfbase/records.h"
#include "tflogic/join.h"
#include "tflogic/people.h"
#include "tflogic/scmd.h"

namespace {

// The enumerators index kWidth, so both lists must keep the same order and each width must equal
// the record size of its kind. A race here is a bare twelve-byte race code.
enum Kind { uma, sire, jockey, stable, race, raceh };
const int kWidth[] = {593, 196, 257, 208, 12, 659};

// A key: its offset and width in a record, and a second part for the
// runner's race and horse number.
struct Key {
    int offset, width, offset2 = 0, width2 = 0;
};

int key_cmp(const char* rec, Key k, const char* other, Key ok) {
    int c = std::memcmp(rec + k.offset, other + ok.offset, static_cast<size_t>(k.width));
    // The widths are taken from k for both sides, so the two keys may differ in offset but must
    // agree in widths. A width2 of 0 leaves out the second part.
    if (c == 0 && k.width2) c = std::memcmp(rec + k.offset2, other + ok.offset2, static_cast<size_t>(k.width2));
    return c;
}

using Join = void* (*)(const void*);
Join join_of(Kind k) {
    switch (k) {
    case uma: return get_uma2dt;
    case sire: return get_sire2dt;
    case jockey: return get_jockey2dt;
    case stable: return get_stable2dt;
    default: return get_race2dt;
    }
}
// The slot of a kind's code in a join record.
Key join_slot(Kind k) {
    switch (k) {
    case uma: return {static_cast<int>(offsetof(RACEJOINREC, UMACD)), 7};
    case sire: return {static_cast<int>(offsetof(RACEJOINREC, SYUBOCD)), 7};
    case jockey: return {static_cast<int>(offsetof(RACEJOINREC, BKISYCD)), 5};
    case stable: return {static_cast<int>(offsetof(RACEJOINREC, BKYUSCD)), 5};
    default: return {static_cast<int>(offsetof(RACEJOINREC, RACECD)), 12};
    }
}

const char* at(const void* set, int width, int i) {
    return static_cast<const char*>(set) + static_cast<size_t>(i) * static_cast<size_t>(width);
}

// Sorts a record array by a key, in place.
void sort_set(void* set, int width, Key key) {
    // The records are sorted as copies and written back, so pointers into the set show other
    // records afterwards. Equal keys keep their order.
    int n = get_rec_size(set);
    std::vector<std::string> recs;
    for (int i = 0; i < n; ++i) recs.emplace_back(at(set, width, i), static_cast<size_t>(width));
    std::stable_sort(recs.begin(), recs.end(),
                     [&](const std::string& a, const std::string& b) { return key_cmp(a.data(), key, b.data(), key) < 0; });
    for (int i = 0; i < n; ++i)
        std::memcpy(static_cast<char*>(set) + static_cast<size_t>(i) * static_cast<size_t>(width), recs[static_cast<size_t>(i)].data(),
                    static_cast<size_t>(width));
}

// Binary search of a record's key (rk in rec) in a set sorted by key.
bool find_in(const void* set, int width, Key key, const char* rec, Key rk) {
    // The set must already be sorted by this same key, or matches are missed. Duplicates do no
    // harm, since the answer is only whether one exists.
    int lo = 0, hi = get_rec_size(set);
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = key_cmp(at(set, width, mid), key, rec, rk);
        if (c == 0) return true;
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    return false;
}

// The kept records as a new array of the width.
void* result(const std::vector<std::string>& kept, int width) {
    // No kept records give an empty array, not null; null means that the allocation failed.
    auto* out = static_cast<char*>(alloc_data(width, static_cast<int>(kept.size())));
    for (size_t i = 0; out && i < kept.size(); ++i)
        std::memcpy(out + i * static_cast<size_t>(width), kept[i].data(), static_cast<size_t>(width));
    return out;
}

void* method_a(void* first, int fw, Key fk, void* second, int sw, Key sk) {
    // Sorting one side replaces a scan of second for each record of first. The result keeps the
    // order and duplicates of first, but the caller's second set is left reordered.
    sort_set(second, sw, sk);
    std::vector<std::string> kept;
    for (int i = 0; i < get_rec_size(first); ++i) {
        const char* r = at(first, fw, i);
        if (find_in(second, sw, sk, r, fk)) kept.emplace_back(r, static_cast<size_t>(fw));
    }
    return result(kept, fw);
}

// Each sire once, where the horse set first names it; neither set changes.
void* method_b(void* sires, void* horses) {
    const int sw = kWidth[sire], hw = kWidth[uma];
    Key sk{0, 7};
    std::vector<std::string> copy;
    for (int i = 0; i < get_rec_size(sires); ++i) copy.emplace_back(at(sires, sw, i), static_cast<size_t>(sw));
    // The copies are sorted by their leading seven-byte code for the binary search; the result
    // order comes from the horses loop instead.
    std::sort(copy.begin(), copy.end(),
              [](const std::string& a, const std::string& b) { return std::memcmp(a.data(), b.data(), 7) < 0; });
    std::vector<bool> taken(copy.size(), false);
    std::vector<std::string> kept;
    for (int i = 0; i < get_rec_size(horses); ++i) {
        const char* code = at(horses, hw, i) + offsetof(_tagZQBUMAREC, SYUBOCD);
        auto it = std::lower_bound(copy.begin(), copy.end(), code, [](const std::string& r, const char* c) {
            return std::memcmp(r.data(), c, 7) < 0;
        });
        // Equal codes stand side by side from it onwards. With two sire records of one code, the
        // first horse naming it takes one, the second horse the other, and a third adds nothing.
        for (; it != copy.end() && std::memcmp(it->data(), code, 7) == 0; ++it) {
            size_t k = static_cast<size_t>(it - copy.begin());
            if (taken[k]) continue;
            taken[k] = true;
            kept.push_back(*it);
            break;
        }
    }
    (void)sk;
    return result(kept, sw);
}

void* method_c(void* first, Kind fkind, void* second, Kind skind) {
    int fw = kWidth[fkind], sw = kWidth[skind];
    auto* joins = static_cast<RACEJOINREC*>(join_of(fkind)(first));
    if (!joins) return nullptr;
    int n = get_rec_size(joins);
    Key sk{skind == raceh ? 1 : 0, join_slot(skind).width};
    // Only second is sorted. The joins carry row numbers of first, so first has to keep its order
    // until its records are copied below.
    sort_set(second, sw, sk);
    Key own = join_slot(fkind), link = join_slot(skind);
    std::string last = "+++++++";
    std::vector<std::string> kept;
    for (int i = 0; i < n; ++i) {
        const char* j = reinterpret_cast<const char*>(&joins[i]);
        // After a hit the following join rows of the same code are skipped, so a record with
        // several matches is taken once as long as its rows adjoin. last changes on a hit alone,
        // so a miss goes on to the next row. Seven bytes suit both kinds sent here, uma and sire.
        if (std::memcmp(j + own.offset, last.data(), 7) == 0) continue;
        if (!find_in(second, sw, sk, j, link)) continue;
        last.assign(j + own.offset, 7);
        kept.emplace_back(at(first, fw, join_index(joins[i])), static_cast<size_t>(fw));
    }
    release_data(joins);
    return result(kept, fw);
}

void* method_d(void* first, Kind fkind, void* second, Kind skind) {
    int fw = kWidth[fkind];
    // The join starts from second and is sorted by the code of the first kind. Each record of
    // first is then looked up once, so it keeps its order and is not repeated for several matches.
    auto* joins = static_cast<RACEJOINREC*>(join_of(skind)(second));
    if (!joins) return nullptr;
    Key slot = join_slot(fkind);
    sort_set(joins, sizeof(RACEJOINREC), slot);
    std::vector<std::string> kept;
    for (int i = 0; i < get_rec_size(first); ++i) {
        const char* r = at(first, fw, i);
        if (find_in(joins, sizeof(RACEJOINREC), slot, r, Key{0, slot.width})) kept.emplace_back(r, static_cast<size_t>(fw));
    }
    release_data(joins);
    return result(kept, fw);
}

void* method_e(void* races, void* second, Kind skind) {
    int sw = kWidth[skind];
    Key sk{0, join_slot(skind).width};
    // second is reordered before the join is read, so it stays sorted even when the join fails and
    // null is returned.
    sort_set(second, sw, sk);
    auto* joins = static_cast<RACEJOINREC*>(get_race2dt(races));
    if (!joins) return nullptr;
    Key slot = join_slot(skind);
    sort_set(joins, sizeof(RACEJOINREC), slot);
    std::vector<std::string> codes;
    int n = get_rec_size(joins);
    for (int i = 0; i < n; ++i) {
        const char* j = reinterpret_cast<const char*>(&joins[i]);
        if (find_in(second, sw, sk, j, slot)) codes.emplace_back(at(races, 12, join_index(joins[i])), 12);
    }
    release_data(joins);
    // A race with three matching runners has been added three times. unique removes neighbours
    // only, so the codes are sorted first, and the result is in code order, not in that of races.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return result(codes, 12);
}

// The keys of the direct pairs.
Key own_key(Kind k) {
    switch (k) {
    case raceh: return {1, 12};
    case race: return {0, 12};
    case jockey: case stable: return {0, 5};
    default: return {0, 7};
    }
}
Key raceh_key(Kind k) {
    switch (k) {
    case uma: return {static_cast<int>(offsetof(_tagRACERHREC, UMACD)), 7};
    case sire: return {static_cast<int>(offsetof(_tagRACERHREC, SYUBOCD)), 7};
    case jockey: return {static_cast<int>(offsetof(_tagRACERHREC, BKISYCD)), 5};
    case stable: return {static_cast<int>(offsetof(_tagRACERHREC, BKYUSCD)), 5};
    case race: return {static_cast<int>(offsetof(_tagRACERHREC, RACECD)), 12};
    default:  // race and horse number
        // The horse number alone repeats from race to race, so two runner sets are matched on both
        // parts.
        return {static_cast<int>(offsetof(_tagRACERHREC, RACECD)), 12, static_cast<int>(offsetof(_tagRACERHREC, UMABAN)), 2};
    }
}

void* cross(void* first, Kind fkind, void* second, Kind skind, bool check_empty = true) {
    int fw = kWidth[fkind];
    // This returns before any sorting, so second keeps its order when either side is empty.
    if (check_empty && (get_rec_size(first) == 0 || get_rec_size(second) == 0)) return alloc_data(fw, 0);
    // These pairs share a code in the records themselves and need no join. For raceh with jockey,
    // fk is BKISYCD in the runner and sk the first five bytes of the jockey record.
    if (fkind == skind || fkind == raceh || skind == raceh || (fkind == uma && skind == sire)) {
        Key fk = fkind == raceh ? raceh_key(skind) : fkind == uma && skind == sire
                                                       ? Key{static_cast<int>(offsetof(_tagZQBUMAREC, SYUBOCD)), 7}
                                                       : own_key(fkind);
        Key sk = skind == raceh ? raceh_key(fkind == race ? race : fkind) : own_key(skind);
        if (fkind == raceh && skind == raceh) fk = sk = raceh_key(raceh);
        return method_a(first, fw, fk, second, kWidth[skind], sk);
    }
    // The remaining pairs go by the first kind: sire with uma reads the code in the horse record,
    // other uma and sire pairs join from first, jockey and stable join from second, and race is
    // what is left for method_e.
    if (fkind == sire && skind == uma) return method_b(first, second);
    if (fkind == uma || fkind == sire) return method_c(first, fkind, second, skind);
    if (fkind == jockey || fkind == stable) return method_d(first, fkind, second, skind);
    return method_e(first, second, skind);
}

}  // namespace

#define TFLOGIC_CROSS(first, second, fk, sk) \
    void* sc_##first##_##second(void* a, void* b) { return cross(a, fk, b, sk); }
// The name and the kind are separate arguments because they can differ: the racem functions work
// with kind race.
#define TFLOGIC_CROSS_ROW(first, fk)                                                                     \
    TFLOGIC_CROSS(first, uma, fk, uma) TFLOGIC_CROSS(first, sire, fk, sire)                              \
    TFLOGIC_CROSS(first, jockey, fk, jockey) TFLOGIC_CROSS(first, stable, fk, stable)                    \
    TFLOGIC_CROSS(first, race, fk, race) TFLOGIC_CROSS(first, raceh, fk, raceh)
TFLOGIC_CROSS_ROW(sire, sire)
TFLOGIC_CROSS_ROW(jockey, jockey)
TFLOGIC_CROSS_ROW(stable, stable)
TFLOGIC_CROSS_ROW(racem, race)
TFLOGIC_CROSS_ROW(raceh, raceh)
TFLOGIC_CROSS(uma, sire, uma, sire)
TFLOGIC_CROSS(uma, jockey, uma, jockey)
TFLOGIC_CROSS(uma, stable, uma, stable)
TFLOGIC_CROSS(uma, race, uma, race)
TFLOGIC_CROSS(uma, raceh, uma, raceh)
#undef TFLOGIC_CROSS_ROW
#undef TFLOGIC_CROSS

// The horse set against itself sorts the second set even when the first is
// empty.
void* sc_uma_uma(void* a, void* b) { return cross(a, uma, b, uma, false); }

void* get_racecode2race(const void* racecodes) {
    std::vector<std::string> kept;
    for (int i = 0; i < get_rec_size(racecodes); ++i) {
        // The codes lie packed without terminators, so each is copied to a string before the
        // lookup.
        std::string code(at(racecodes, 12, i), 12);
        void* r = get_race2code_1_ex(code.c_str(), 0);
        // One record is taken per code, and a code without a race is left out, so the result can
        // be shorter than the input and positions need not match.
        if (r && get_rec_size(r) > 0) kept.emplace_back(static_cast<const char*>(r), sizeof(_tagRACERMREC));
        release_data(r);
    }
    return result(kept, sizeof(_tagRACERMREC));
}

void* add_cmd(const void* first, const void* second) {
    std::string a = scmd_text(first), b = scmd_text(second);
    // Two texts "A" and "B" become "(A AND B)", bracketed so that the pair stays together inside a
    // larger condition. With one empty the other is used unchanged.
    std::string text = !a.empty() && !b.empty() ? "(" + a + " AND " + b + ")" : !a.empty() ? a : b;
    // The first block's markers come first in the text, so its values do.
    std::vector<std::string> values;
    if (!a.empty()) values = scmd_values(first);
    // Values are taken only from a block whose text is used, so that values and markers stay in
    // step.
    if (!b.empty()) {
        std::vector<std::string> more = scmd_values(second);
        values.insert(values.end(), more.begin(), more.end());
    }
    return make_scmd(scmd_flags(first) | scmd_flags(second), text.c_str(), values);
}
