// The all-odds record from the odds files of the betting-service client and
// of an outside betting program.
#include "tflogic/patodds.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "odds_text.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/denma.h"
#include "tfwager.h"
#include "win/file.h"
#include "win/path.h"

using namespace tflogic_detail;

int calc_wakupos(int a, int b) { return b - a + 36 - (9 - a) * (10 - a) / 2; }
int calc_umapos(int a, int b) { return b - a + 152 - (18 - a) * (19 - a) / 2; }
int calc_3rtpos(int a, int b, int c) { return (a - 1) * 324 + (b - 1) * 18 + (c - 1); }

int calc_3rfpos(int a, int b, int c) {
    // Combinations before those starting with a, then those of a starting
    // with a second horse below b, then the third horses below c.
    auto choose2 = [](int n) { return n * (n - 1) / 2; };
    int pos = 0;
    for (int x = 1; x < a; ++x) pos += choose2(18 - x);
    for (int y = a + 1; y < b; ++y) pos += 18 - y;
    return pos + (c - b - 1);
}

namespace {

// Room for a Windows path and its terminator.
constexpr std::size_t patpath_size = 260;
char g_patpath[patpath_size] = "";

// The racing authority's course number of place codes 00-09, as one
// character of the file names.
constexpr char course_char[] = "897a563412";

constexpr int file_header = 142;

char hex_digit(int n) { return "0123456789abcdef"[n & 15]; }

bool blank(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ') return false;
    return true;
}

// Puts a marker in a field, blank after it.
void mark(char* field, int width, char c) {
    std::memset(field, ' ', static_cast<std::size_t>(width));
    field[0] = c;
}

struct Entry {
    char status;  // ' ' empty, '9' cancelled, otherwise given
    int n[3];
};

// What one kind's file holds and where its values go.
struct Kind {
    char pat;          // ".pat" prefix letter
    const char* jra;   // ".JRA" prefix, or null
    int size;
    int first;         // offset of the first entry
    int count, width;  // entries
    int numbers;       // horse (or bracket) numbers per entry
    int status_width;
    int flags[3];      // flag indexes set by an accepted file (-1 none)
};

constexpr Kind kinds[] = {
    {'a', "ZO-", 828, 142, 18, 18, 1, 1, {0, 1, 2}},
    {'b', "UO-", 3971, 144, 153, 25, 2, 2, {3, 4, -1}},
    {'d', "SO-", 3827, 142, 306, 12, 2, 1, {5, -1, -1}},
    {'e', "YO-", 12395, 142, 816, 15, 3, 1, {6, -1, -1}},
    {'f', nullptr, 104807, 142, 5508, 19, 3, 1, {7, -1, -1}},
};

// Where the numbers of an entry stand, by count of numbers (the win file's
// one, and two or three horses at 1, 4, 7; the quinella file's at 2, 5).
int number_at(const Kind& k, int i) { return k.status_width + 3 * i; }

// The slot of an entry, or -1 when its numbers lie outside their range or
// break the kind's order.
int slot_of(char kind, const int* n) {
    auto horse = [](int h) { return h >= 1 && h <= 18; };
    switch (kind) {
    case 'a': return horse(n[0]) ? n[0] - 1 : -1;
    case 'b': return horse(n[0]) && horse(n[1]) && n[0] < n[1] ? calc_umapos(n[0], n[1]) : -1;
    case 'd': return horse(n[0]) && horse(n[1]) && n[0] != n[1] ? (n[0] - 1) * 18 + (n[1] - 1) : -1;
    case 'e':
        return horse(n[0]) && horse(n[1]) && horse(n[2]) && n[0] < n[1] && n[1] < n[2] ? calc_3rfpos(n[0], n[1], n[2])
                                                                                       : -1;
    case 'f':
        return horse(n[0]) && horse(n[1]) && horse(n[2]) && n[0] != n[1] && n[1] != n[2] && n[0] != n[2]
                   ? calc_3rtpos(n[0], n[1], n[2])
                   : -1;
    }
    return -1;
}

// The fields of one slot of a kind: (offset in the record, width), and the
// odds text of each in the entry: (offset in the entry, width).
struct Field {
    int at, width, text, text_width;
};
int fields_of(char kind, int slot, Field* out) {
    switch (kind) {
    case 'a': {
        int at = static_cast<int>(offsetof(_tagPATODDS, TANFUKU)) + 15 * slot;
        out[0] = {at, 5, 3, 5}, out[1] = {at + 5, 5, 8, 5}, out[2] = {at + 10, 5, 13, 5};
        return 3;
    }
    case 'b': {
        int at = static_cast<int>(offsetof(_tagPATODDS, UMAWIDE)) + 21 * slot;
        out[0] = {at, 7, 7, 6}, out[1] = {at + 7, 7, 13, 6}, out[2] = {at + 14, 7, 19, 6};
        return 3;
    }
    case 'd': out[0] = {static_cast<int>(offsetof(_tagPATODDS, UMATAN)) + 7 * slot, 7, 6, 6}; return 1;
    case 'e': out[0] = {static_cast<int>(offsetof(_tagPATODDS, SANFUKU)) + 7 * slot, 7, 9, 6}; return 1;
    case 'f': out[0] = {static_cast<int>(offsetof(_tagPATODDS, SANTAN)) + 9 * slot, 9, 9, 10}; return 1;
    }
    return 0;
}

// Every field of a block to '-': the slots a kind's entries can name.
void reset_block(char* rec, char kind) {
    Field f[3];
    int slots = kind == 'a' ? 18 : kind == 'b' ? 153 : kind == 'd' ? 324 : kind == 'e' ? 816 : 5832;
    for (int s = 0; s < slots; ++s) {
        int n = fields_of(kind, s, f);
        for (int i = 0; i < n; ++i) mark(rec + f[i].at, f[i].width, '-');
    }
}

// Writes one odds text as tenths: '-' when it is not a number of the
// file's forms, '*' when it does not fit the field.
void put_odds(char* field, int width, const char* text, int text_width) {
    long long v = odds_text_tenths(text, text_width);
    if (v < 0) return mark(field, width, '-');
    long long limit = 1;
    for (int i = 0; i < width; ++i) limit *= 10;
    if (v >= limit) return mark(field, width, '*');
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*lld", width, v);
    std::memcpy(field, buf, static_cast<std::size_t>(width));
}

void put_entries(char* rec, const Kind& k, const char* img) {
    Field f[3];
    for (int i = 0; i < k.count; ++i) {
        const char* e = img + k.first + k.width * i;
        if (blank(e, k.status_width)) continue;
        int n[3] = {0, 0, 0};
        for (int j = 0; j < k.numbers; ++j) n[j] = entry_number(e + number_at(k, j), 2);
        int slot = slot_of(k.pat, n);
        if (slot < 0) continue;
        bool cancelled = e[0] == '9';
        int fields = fields_of(k.pat, slot, f);
        for (int j = 0; j < fields; ++j) {
            if (cancelled) mark(rec + f[j].at, f[j].width, '/');
            else put_odds(rec + f[j].at, f[j].width, e + f[j].text, f[j].text_width);
        }
    }
}

// The bracket entries of the win file: 36 of 10 bytes from 466, a bracket
// number of one digit at 2 and at 4.
void put_brackets(char* rec, const char* img) {
    char* block = rec + offsetof(_tagPATODDS, WAKU);
    for (int s = 0; s < 36; ++s) mark(block + 5 * s, 5, '-');
    for (int i = 0; i < 36; ++i) {
        const char* e = img + 466 + 10 * i;
        if (e[0] == ' ') continue;
        int a = entry_number(e + 2, 1), b = entry_number(e + 4, 1);
        if (a < 1 || b > 8 || a > b) continue;
        char* field = block + 5 * calc_wakupos(a, b);
        if (e[0] == '9') mark(field, 5, '/');
        else put_odds(field, 5, e + 5, 5);
    }
}

// Reads one file into the record: 1 when accepted, 0 otherwise.
int read_file(char* rec, const Kind& k, const std::string& path) {
    // The betting client's folder or one the options name: a link may lead
    // there; a FIFO or a device is never read.
    win::ReadRules rules;
    rules.max_bytes = static_cast<std::size_t>(k.size);
    rules.prefix = true;
    rules.link_allowed = true;
    std::string img;
    if (!win::read_guarded(win::to_fs_path(path), img, rules) || img.size() < rules.max_bytes) return 0;
    const char* h = img.data();
    _tagPATODDS* r = reinterpret_cast<_tagPATODDS*>(rec);
    if (std::memcmp(h, r->RACECD + 2, 4) != 0 || std::memcmp(h + 36, r->KAI, 2) != 0 ||
        std::memcmp(h + 38, r->KAISAI, 2) != 0)
        return 0;
    std::memcpy(r->DATE, h, 8);
    r->STATE[0] = h[42];
    if (mui(h + 44, 4) > mui(r->TIME, 4)) std::memcpy(r->TIME, h + 44, 4);
    std::memcpy(r->TOSU, h + 140, 2);
    std::memcpy(r->EXTRA, h + 104, 2);
    reset_block(rec, k.pat);
    put_entries(rec, k, h);
    if (k.pat == 'a') put_brackets(rec, h);
    for (int flag : k.flags)
        if (flag >= 0) r->FLAGS[flag] = '1';
    return 1;
}

// A race's numbers as the file names write them.
struct FileKey {
    char course;
    int year2, kai, nichi, race;
};

// The key of a race whose place is 00-09 and whose numbers fit one
// hexadecimal digit; false otherwise.
bool make_key(FileKey& key, const char* racecode, int year2, int kai, int nichi) {
    int place = entry_number(racecode, 2), race = entry_number(racecode + 10, 2);
    if (place < 0 || place > 9 || race < 0 || race > 15 || kai < 0 || kai > 15 || nichi < 0 || nichi > 15 ||
        year2 < 0)
        return false;
    key = {course_char[place], year2 % 100, kai, nichi, race};
    return true;
}

int read_jra_files(char* rec, const FileKey& key) {
    int accepted = 0;
    for (const Kind& k : kinds) {
        if (!k.jra) continue;
        char name[32];
        std::snprintf(name, sizeof name, "%s%c%d%c.JRA", k.jra, key.course, key.nichi, hex_digit(key.race));
        accepted += read_file(rec, k, std::string(g_patpath) + name);
    }
    return accepted;
}

int read_pat_files(char* rec, const std::string& folder, const FileKey& key) {
    int accepted = 0;
    for (const Kind& k : kinds) {
        char name[32];
        std::snprintf(name, sizeof name, "%c%c%02d%c%c%c.pat", k.pat, key.course, key.year2, hex_digit(key.kai),
                      hex_digit(key.nichi), hex_digit(key.race));
        accepted += read_file(rec, k, folder + "\\" + name);
    }
    return accepted;
}

std::string wager_folder() {
    char folder[1024] = "";
    TFWAGER_GetDataSavePath(folder);
    return folder;
}

// The work record: spaces, no kind present, the race code.
std::string fresh_record(const char* racecode) {
    std::string rec(sizeof(_tagPATODDS), ' ');
    std::memcpy(rec.data() + offsetof(_tagPATODDS, FLAGS), "0000000000", 10);
    std::memcpy(rec.data(), racecode, 12);
    return rec;
}

void* one_record(const std::string& rec) {
    void* out = alloc_data(static_cast<int>(rec.size()), 1);
    if (out) std::memcpy(out, rec.data(), rec.size());
    return out;
}

}  // namespace

void set_patpath(const char* folder) {
    if (!folder) folder = "";
    std::size_t n = std::strlen(folder);
    if (n >= patpath_size) return;
    std::memcpy(g_patpath, folder, n + 1);
}

const char* get_patpath() { return g_patpath; }

void* get_patodds2code(const char* racecode) {
    if (!racecode || strnlen(racecode, 12) < 12) return alloc_data(sizeof(_tagPATODDS), 0);
    std::string folder = wager_folder();
    if (folder.empty() && !g_patpath[0]) return alloc_data(sizeof(_tagPATODDS), 0);
    std::string rec = fresh_record(racecode);

    void* card = get_denma2code(std::string(racecode, 12).c_str());
    if (!card) return nullptr;
    if (get_rec_size(card) != 1) {
        release_data(card);
        return alloc_data(sizeof(_tagPATODDS), 0);
    }
    const auto* race = static_cast<const _tagRACEDREC*>(card);
    _tagPATODDS* r = reinterpret_cast<_tagPATODDS*>(rec.data());
    std::memcpy(r->KAI, race->KAI, 2);
    std::memcpy(r->KAISAI, race->KAISAI, 2);
    int kai = entry_number(race->KAI, 2), nichi = entry_number(race->KAISAI, 2),
        year2 = entry_number(race->NE + 2, 2);
    release_data(card);

    FileKey key;
    if (!make_key(key, racecode, year2, kai, nichi)) return alloc_data(sizeof(_tagPATODDS), 0);
    int accepted = 0;
    if (g_patpath[0]) accepted += read_jra_files(rec.data(), key);
    if (!folder.empty()) accepted += read_pat_files(rec.data(), folder, key);
    if (!accepted) return alloc_data(sizeof(_tagPATODDS), 0);
    return one_record(rec);
}

void* get_tfwagerodds2code(const char* racecode, const char* kai, const char* nichi) {
    if (!racecode || !kai || !nichi || strnlen(racecode, 12) < 12 || strnlen(kai, 2) < 2 || strnlen(nichi, 2) < 2)
        return alloc_data(sizeof(_tagPATODDS), 0);
    std::string folder = wager_folder();
    if (folder.empty()) return alloc_data(sizeof(_tagPATODDS), 0);
    std::string rec = fresh_record(racecode);
    _tagPATODDS* r = reinterpret_cast<_tagPATODDS*>(rec.data());
    std::memcpy(r->KAI, kai, 2);
    std::memcpy(r->KAISAI, nichi, 2);
    FileKey key;
    if (!make_key(key, racecode, entry_number(racecode + 4, 2), entry_number(kai, 2), entry_number(nichi, 2)))
        return alloc_data(sizeof(_tagPATODDS), 0);
    if (!read_pat_files(rec.data(), folder, key)) return alloc_data(sizeof(_tagPATODDS), 0);
    return one_record(rec);
}
