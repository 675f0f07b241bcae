// Entity result joins, the distinct entities of a join list, the day list
// and the previous jockey.
#include "tflogic/join.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "query/bound.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/people.h"
#include "tflogic/uma.h"
#include "tflogic/year.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_query.h"

using namespace tflogic_detail;

// Reads the bytes low end first, the reverse of put32: 2C 01 00 00 (hex) is 300. The top byte is
// widened to unsigned before the shift so that it cannot run into a sign bit.
int32_t join_index(const RACEJOINREC& r) {
    return static_cast<int32_t>(r.INDEX[0] | r.INDEX[1] << 8 | r.INDEX[2] << 16 | static_cast<uint32_t>(r.INDEX[3]) << 24);
}
int32_t datelist_count(const _tagRACEDATELISTREC& r) {
    return static_cast<int32_t>(r.COUNT[0] | r.COUNT[1] << 8 | r.COUNT[2] << 16 | static_cast<uint32_t>(r.COUNT[3]) << 24);
}
// Bit 0 stands for race 1 and bit 15 for race 16, as get_racedatelist sets them.
uint16_t datelist_mask(const _tagRACEDATELISTREC::Entry& e) { return static_cast<uint16_t>(e.MASK[0] | e.MASK[1] << 8); }

namespace {

// Writes byte by byte, so the stored order is the same on any processor and p needs no alignment.
void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Appends one join record per runner result; the array grows by the
// vector's doubling and is copied out once.
void append_joins(std::vector<RACEJOINREC>& out, const _tagRACERHREC* runs, int n, int index) {
    for (int i = 0; i < n; ++i) {
        RACEJOINREC j;
        std::memset(&j, 0, sizeof j);
        // The index is the position of the entity in the caller's input, the way back from a
        // result row to its entity.
        put32(j.INDEX, static_cast<uint32_t>(index));
        const _tagRACERHREC& r = runs[i];
        // The codes are repeated at the top of the record, where get_otherdata finds them by
        // offset.
        std::memcpy(j.UMACD, r.UMACD, 7);
        std::memcpy(j.SYUBOCD, r.SYUBOCD, 7);
        std::memcpy(j.BKISYCD, r.BKISYCD, 5);
        std::memcpy(j.BKYUSCD, r.BKYUSCD, 5);
        std::memcpy(j.RACECD, r.RACECD, 12);
        j.REC = r;
        out.push_back(j);
    }
}

void* to_array(const std::vector<RACEJOINREC>& joins) {
    // No joins give an empty array, not null; null here means that the allocation failed.
    auto* a = static_cast<RACEJOINREC*>(alloc_data(sizeof(RACEJOINREC), static_cast<int>(joins.size())));
    if (a && !joins.empty()) std::memcpy(a, joins.data(), joins.size() * sizeof(RACEJOINREC));
    return a;
}

using EntityFetch = void* (*)(const char*, const char*, const char*);

// Fetches the results of one entity after another and flattens them into a single array. The code
// must be the first field of the input record, since it is read from the record's start.
void* entity_joins(const void* set, int kind, int width, int code_width, EntityFetch fetch) {
    int n = get_rec_size(set);
    if (n <= 0) return nullptr;
    char from[16];
    // The span starts on 1 January of the first search year for this kind, for example "19900101"
    // if that year is 1990.
    std::snprintf(from, sizeof from, "%4d0101", get_search_min_year(kind));
    std::vector<RACEJOINREC> joins;
    for (int j = 0; j < n; ++j) {
        const char* rec = static_cast<const char*>(set) + static_cast<size_t>(j) * static_cast<size_t>(width);
        std::string code(rec, static_cast<size_t>(code_width));
        auto* runs = static_cast<_tagRACERHREC*>(fetch(code.c_str(), from, "00000000"));
        // One failed fetch gives up the whole join; an entity with an empty result merely adds no
        // rows.
        if (!runs) return nullptr;
        append_joins(joins, runs, get_rec_size(runs), j);
        release_data(runs);
    }
    return to_array(joins);
}

// These wrappers give the fetches the one-argument signature that the Kind table needs.
void* race_one(const char* code) { return get_race2code_1_ex(code, 1); }
void* sire_one(const char* code) { return get_sire2code(code); }
void* jockey_one(const char* code) { return get_jockey2code(code); }
void* stable_one(const char* code) { return get_stable2code(code); }

}  // namespace

void* get_uma2dt(const void* horses) {
    return entity_joins(horses, 0, sizeof(_tagZQBUMAREC), 7, uma_results_between);
}
void* get_sire2dt(const void* sires) { return entity_joins(sires, 1, sizeof(_tagSIREREC), 7, get_sire_race2code); }
void* get_jockey2dt(const void* jockeys) {
    return entity_joins(jockeys, 2, sizeof(_tagJOCKEYREC), 5, get_jockey_race2code);
}
void* get_stable2dt(const void* stables) {
    return entity_joins(stables, 3, sizeof(_tagSTABLEREC), 5, get_stable_race2code);
}

// The input is an array of 12-character codes without terminators, so each is copied into a string
// before the fetch. Unlike entity_joins there is no date span.
void* get_race2dt(const void* racecodes) {
    int n = get_rec_size(racecodes);
    if (n <= 0) return nullptr;
    std::vector<RACEJOINREC> joins;
    for (int i = 0; i < n; ++i) {
        std::string code(static_cast<const char*>(racecodes) + static_cast<size_t>(i) * 12, 12);
        auto* runs = static_cast<_tagRACERHREC*>(get_race2code_2(code.c_str(), 0));
        if (!runs) return nullptr;
        append_joins(joins, runs, get_rec_size(runs), i);
        release_data(runs);
    }
    return to_array(joins);
}

// Kinds 0 to 4 return one master record per distinct code. Kind 5 returns the runner result of
// each join, with duplicates kept and in join order.
void* get_otherdata(const void* joins, int kind) {
    struct Kind {
        int slot, width, rec;
        void* (*fetch)(const char*);
    };
    // The position in this table is the kind number, so entries must not be reordered.
    static const Kind kinds[] = {
        {offsetof(RACEJOINREC, UMACD), 7, sizeof(_tagZQBUMAREC), get_uma2code},
        {offsetof(RACEJOINREC, SYUBOCD), 7, sizeof(_tagSIREREC), sire_one},
        {offsetof(RACEJOINREC, BKISYCD), 5, sizeof(_tagJOCKEYREC), jockey_one},
        {offsetof(RACEJOINREC, BKYUSCD), 5, sizeof(_tagSTABLEREC), stable_one},
        {offsetof(RACEJOINREC, RACECD), 12, sizeof(_tagRACERMREC), race_one},
    };
    auto* j = static_cast<const RACEJOINREC*>(joins);
    int n = get_rec_size(joins);
    if (kind == 5) {
        auto* out = static_cast<_tagRACERHREC*>(alloc_data(sizeof(_tagRACERHREC), n));
        for (int i = 0; out && i < n; ++i) out[i] = j[i].REC;
        return out;
    }
    if (kind < 0 || kind > 4) return nullptr;
    const Kind& k = kinds[kind];
    std::vector<std::string> codes;
    for (int i = 0; i < n; ++i)
        codes.emplace_back(reinterpret_cast<const char*>(&j[i]) + k.slot, static_cast<size_t>(k.width));
    // Sorting is needed for unique to catch all duplicates. It also means the output follows code
    // order and does not line up with the joins.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    auto* out = static_cast<char*>(alloc_data(k.rec, static_cast<int>(codes.size())));
    if (!out) return nullptr;
    int filled = 0;
    for (const std::string& code : codes) {
        void* one = k.fetch(code.c_str());
        // Codes without a master record leave no gap: filled advances only on a hit, and only the
        // first record of a fetch is copied.
        if (one && get_rec_size(one) > 0)
            std::memcpy(out + static_cast<size_t>(filled++) * static_cast<size_t>(k.rec), one,
                        static_cast<size_t>(k.rec));
        release_data(one);
    }
    if (filled == static_cast<int>(codes.size())) return out;
    // The array was sized for the number of codes and is cut to the records actually found.
    void* cut = realloc_data(out, k.rec, filled);
    if (!cut) release_data(out);
    return cut;
}

// Returns a single record listing the day's racecourses with a bit mask of their races. No races
// give an empty array; bad arguments or a read failure give null.
void* get_racedatelist(const char* date, int table) {
    if (!date || (table != 0 && table != 1) || !is_full_code(date, 8)) return nullptr;
    const char* t = table == 0 ? "ZQSEI1" : "ZQDEN1";
    int y = mui(date, 4), m = mui(date + 4, 2), d = mui(date + 6, 2);
    // One pass over the day's races (no count first): the rows end the list.
    char sql[256];
    // The date parts are compared as numbers, so "05" is sent as 5. The order by RACECD keeps the
    // races of one course together, which the grouping below relies on.
    std::snprintf(sql, sizeof sql, "select RACECD from %s where ne=%d and ga=%d and hi=%d order by RACECD", t, y, m,
                  d);
    SQLHSTMT st = ZQB_sqldirect(sql);
    // Without a statement, a last error of 0 means that the day has no rows.
    if (!st) return ZQB_GetLastError() == 0 ? alloc_data(sizeof(_tagRACEDATELISTREC), 0) : nullptr;
    auto* rec = static_cast<_tagRACEDATELISTREC*>(alloc_data(sizeof(_tagRACEDATELISTREC), 1));
    if (!rec) {
        ZQB_freehstmt(st);
        return nullptr;
    }
    int entries = 0;
    char last[2] = {0, 0};
    for (;;) {
        char code[128] = "";
        int r = ZQB_sqlgetdata2(st, 1, 1, code, sizeof code);
        if (r < 0) {
            ZQB_freehstmt(st);
            release_data(rec);
            return nullptr;
        }
        if (std::strlen(code) >= 12) {
            // A change in the first two characters starts a new entry.
            if (entries == 0 || std::memcmp(last, code, 2) != 0) {
                // Room for ten racecourses; any further one is left out.
                if (entries < 10) std::memcpy(rec->ENTRY[entries].RACECD, code, 10);
                std::memcpy(last, code, 2);
                ++entries;
            }
            int race = mui(code + 10, 2);
            // Courses after the tenth still advance entries and last, but must not write beyond
            // the ENTRY array.
            if (entries <= 10 && race >= 1 && race <= 16) {
                auto& e = rec->ENTRY[entries - 1];
                // Races 1, 3 and 12 set bits 0, 2 and 11, giving the mask 0x0805.
                uint16_t mask = static_cast<uint16_t>(datelist_mask(e) | 1u << (race - 1));
                e.MASK[0] = static_cast<unsigned char>(mask);
                e.MASK[1] = static_cast<unsigned char>(mask >> 8);
            }
        }
        // The value 1 marks the last row, so the loop ends only after that row has been handled.
        if (r == 1) break;
    }
    ZQB_freehstmt(st);
    // entries may have passed ten, while the stored count covers only the entries present.
    put32(rec->COUNT, static_cast<uint32_t>(std::min(entries, 10)));
    return rec;
}

// Finds the latest run of the horse before the race's date with a jockey other than the given one.
// Returns 1 on success; on 0 both outputs are left untouched. The caller must provide 6 bytes for
// the code and 9 for the name, terminators included.
int get_jockeynkcode(const char* race, const char* umacd, const char* bkisycd, char* out_code, char* out_name) {
    if (!is_full_code(race, 12) || !is_full_code(umacd, 7) || !is_full_code(bkisycd, 5) || !out_code || !out_name)
        return 0;
    char date[16];
    // Characters 3 to 10 of the race code are the date. It goes into the SQL as a number, whereas
    // the two codes are bound.
    std::snprintf(date, sizeof date, "%d", mui(race + 2, 8));
    bool none = false;
    auto st = static_cast<SQLHSTMT>(run_bound(
        (std::string("select BKISYCD,BKISYU from ZQSEI2 where NEGAHI<") + date +
         " and BKISYCD<>? and UMACD=? order by NEGAHI desc")
            .c_str(),
        {std::string(bkisycd, 5), std::string(umacd, 7)}, &none));
    if (!st) return 0;
    char code[1024] = "", name[1024] = "";
    int a = ZQB_sqlgetdata2(st, 2, 1, code, sizeof code);
    int b = a == 0 ? ZQB_sqlgetdata2(st, 2, 2, name, sizeof name) : -1;
    ZQB_freehstmt(st);
    if (a != 0 || b < 0) return 0;
    std::string c(code, win::whole_chars(code, 5));
    std::memcpy(out_code, c.c_str(), c.size() + 1);
    // BKISYU holds 8 bytes: the out name never takes more than that.
    std::string n(name, win::whole_chars(name, 8));
    std::memcpy(out_name, n.c_str(), n.size() + 1);
    return 1;
}
