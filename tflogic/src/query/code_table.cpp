// The code tables in memory.
#include "tflogic/code_table.h"

#include <algorithm>
#include <cstring>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/db.h"
#include "tflogic/frame.h"

namespace {

// Loads seven classes of code-to-text pairs through fetch_records into arrays held in memory, then
// answers lookups from those arrays without another query. init_code_table must have succeeded
// first: it fills the shared classes array and sorts each class by code, the order the binary
// search in get_ncode2val relies on. Lookups by field text turn the field into a number and go
// through that same search. term_code_table releases the arrays, after which lookups find nothing.
struct ClassDef {
    int query;
    const char* sort;
    // Bytes of a code field that get_ccode2val reads for this class.
    int width;
};

// By class number.
constexpr ClassDef kClasses[code_class_count] = {
    {21, "bkesycd+bo=a&", 2}, {18, "jyohuk+bo=a&", 2}, {20, "keirocd+bo=a&", 2}, {19, "umakicd+bo=a&", 2},
    {17, "jyoken+bo=a&", 5},  {16, "basyocd+bo=a&", 2}, {22, "santicd+bo=a&", 3},
};
// The order the classes are read in.
constexpr int kLoadOrder[code_class_count] = {code_place,     code_uma_mark, code_hcolor, code_blood,
                                              code_race_cond, code_common6,  code_breed};

struct Loaded {
    CodeEntry* entries = nullptr;
    int count = 0;
};
Loaded classes[code_class_count];

// The row as read: the code text and the text, NUL-padded.
struct CodeRow {
    char code[8];
    char text[31];
};
constexpr ColumnLayout kCodeLayout[] = {
    {static_cast<int>(offsetof(CodeRow, code)), 8, ' ', 0},
    {static_cast<int>(offsetof(CodeRow, text)), 31, 0, 0},
};

// Clearing each slot keeps a later release or lookup from using a freed pointer.
void release_all() {
    for (Loaded& c : classes) {
        release_data(c.entries);
        c = {};
    }
}

// Overwrites the class's slot without releasing what it held, so release_all has to run first. On
// failure the slot stays as it was.
bool load(int cls) {
    FetchSpec spec{kClasses[cls].query, sizeof(CodeRow), kCodeLayout, 2, kClasses[cls].sort, nullptr, 0, nullptr};
    auto* rows = static_cast<CodeRow*>(fetch_records("", spec));
    if (!rows) return false;
    int n = get_rec_size(rows);
    auto* entries = static_cast<CodeEntry*>(alloc_data(sizeof(CodeEntry), n));
    if (!entries) {
        release_data(rows);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        entries[i].code = mui(rows[i].code, sizeof rows[i].code);
        std::memcpy(entries[i].text, rows[i].text, sizeof rows[i].text);
        // The row's text fills bytes 0 to 30, so byte 31 ends the string even when all 31 are
        // used.
        entries[i].text[31] = 0;
    }
    release_data(rows);
    classes[cls] = {entries, n};
    return true;
}

}  // namespace

// Returns 0, or -1 when one class fails to load; the classes already read are then released too,
// so no partial table remains.
int init_code_table() {
    notify_init_progress("Loading ... CODE TABLE.");
    release_all();
    for (int cls : kLoadOrder) {
        if (!load(cls)) {
            release_all();
            return -1;
        }
    }
    notify_init_progress("Sorting ... CODE TABLE.");
    for (Loaded& c : classes)
        std::sort(c.entries, c.entries + c.count, [](const CodeEntry& a, const CodeEntry& b) { return a.code < b.code; });
    return 0;
}

// Returns the number of classes, not a zero status.
int term_code_table() {
    release_all();
    return code_class_count;
}

int code_width(int cls) { return cls >= 0 && cls < code_class_count ? kClasses[cls].width : 0; }

// The array still belongs to the table: the pointer is stale after the next init_code_table or
// term_code_table.
const CodeEntry* code_entries(int cls, int* count) {
    if (count) *count = 0;
    if (cls < 0 || cls >= code_class_count) return nullptr;
    if (count) *count = classes[cls].count;
    return classes[cls].entries;
}

int get_ncode2val(int cls, int code, char* out, int size) {
    if (cls < 0 || cls >= code_class_count || !out) return -1;
    // From here on, a failed lookup leaves an empty string if there is room for one.
    if (size > 0) out[0] = 0;
    const Loaded& c = classes[cls];
    const CodeEntry* begin = c.entries;
    const CodeEntry* end = c.entries + c.count;
    const CodeEntry* e = std::lower_bound(begin, end, code, [](const CodeEntry& a, int v) { return a.code < v; });
    // lower_bound gives the first code not below the one sought: with codes 1, 3 and 7, asking for
    // 5 stops at 7, which differs, so the answer is -1.
    if (!c.entries || e == end || e->code != code) return -1;
    char text[32];
    // del_tspace works on a copy, leaving the stored entry unchanged.
    std::memcpy(text, e->text, sizeof text);
    del_tspace(text);
    // The text must fit whole with its NUL: four bytes need a size of 5. It is never cut.
    if (static_cast<int>(std::strlen(text)) + 1 > size) return -1;
    std::strcpy(out, text);
    return 0;
}

// A null, empty or blank field counts as success with an empty text, while an unknown code gives
// -1.
int get_ccode2val(int cls, const char* field, char* out, int size) {
    int w = code_width(cls);
    if (!w || !out) return -1;
    bool blank = true;
    for (int i = 0; field && i < w && field[i]; ++i)
        if (field[i] != ' ') blank = false;
    if (!field || blank) {
        if (size > 0) out[0] = 0;
        return 0;
    }
    return get_ncode2val(cls, mui(field, w), out, size);
}

int get_bloodc(const char* f, char* o, int s) { return get_ccode2val(code_blood, f, o, s); }
int get_bloodn(int c, char* o, int s) { return get_ncode2val(code_blood, c, o, s); }
int get_common6c(const char* f, char* o, int s) { return get_ccode2val(code_common6, f, o, s); }
int get_common6n(int c, char* o, int s) { return get_ncode2val(code_common6, c, o, s); }
int get_hcolorc(const char* f, char* o, int s) { return get_ccode2val(code_hcolor, f, o, s); }
int get_hcolorn(int c, char* o, int s) { return get_ncode2val(code_hcolor, c, o, s); }
int get_uma_markc(const char* f, char* o, int s) { return get_ccode2val(code_uma_mark, f, o, s); }
int get_uma_markn(int c, char* o, int s) { return get_ncode2val(code_uma_mark, c, o, s); }
int get_race_condc(const char* f, char* o, int s) { return get_ccode2val(code_race_cond, f, o, s); }
int get_race_condn(int c, char* o, int s) { return get_ncode2val(code_race_cond, c, o, s); }
int get_placec(const char* f, char* o, int s) { return get_ccode2val(code_place, f, o, s); }
int get_placen(int c, char* o, int s) { return get_ncode2val(code_place, c, o, s); }
int get_breedc(const char* f, char* o, int s) { return get_ccode2val(code_breed, f, o, s); }
int get_breedn(int c, char* o, int s) { return get_ncode2val(code_breed, c, o, s); }

// Scans in turn because the entries are ordered by code, not name; if a name occurs twice, the
// lowest code wins. The stored text is compared untrimmed.
int find_breed_code(const char* name) {
    if (!name) return -1;
    const Loaded& c = classes[code_breed];
    for (int i = 0; i < c.count; ++i)
        if (std::strcmp(c.entries[i].text, name) == 0) return c.entries[i].code;
    return -1;
}

int vc_code_table() { return 0; }
