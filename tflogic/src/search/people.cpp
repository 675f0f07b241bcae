// The jockey, stable and sire masters. Jockeys and stables are one master
// with two sets of values; the sire shares the frame, the filter's form,
// the conversion and the joined select.
#include "tflogic/people.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "condition.h"
#include "scmd_build.h"
#include "this_year.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/coord.h"
#include "tflogic/horse_search.h"
#include "tflogic/scmd.h"
#include "win/clock.h"
#include "zq_catalog.h"

using namespace tflogic_detail;

namespace {

// Pairs a column name with its target field, so that a layout can be built without counting
// columns.
struct NamedColumn {
    const char* column;
    ColumnLayout layout;
};

// A layout with one entry per column of the catalogue's select list; the
// columns not named are read and not kept.
std::vector<ColumnLayout> layout_by_name(int query, const std::vector<NamedColumn>& named) {
    std::vector<ColumnLayout> out;
    std::string text = zqb_select_text(query);
    // Relies on the catalogue text having upper-case "SELECT " and " FROM " around the list; 7 is
    // the length of "SELECT ".
    size_t from = text.find("SELECT ") + 7, to = text.find(" FROM ");
    std::string cur;
    // The added comma closes the last column, which has none of its own.
    for (char c : text.substr(from, to - from) + ",") {
        if (c == ',') {
            // Starting from a skip keeps the position of unnamed columns: for "A, B, C" with only
            // B named, the result is skip, B, skip.
            ColumnLayout l = SKIP_COLUMN;
            for (const NamedColumn& n : named)
                if (cur == n.column) l = n.layout;
            out.push_back(l);
            cur.clear();
        } else if (c != ' ') {
            cur += c;
        }
    }
    return out;
}

const std::vector<ColumnLayout>& stable_layout() {
#define T(f) NamedColumn{#f, TEXT_COLUMN(_tagSTABLEREC, f)}
#define N(f) NamedColumn{#f, NUM_COLUMN(_tagSTABLEREC, f)}
    // The macros use the field name as the column name too, so the two must be spelled alike. The
    // vector is built once and lives on, which lets stable() keep a pointer into it.
    static const std::vector<ColumnLayout> l = layout_by_name(
        3, {T(BKYUSCD), T(KYUSYA), T(BKYUSYA), T(KANA), N(SENEGAHI), N(HATUMEN), T(TOUZAI), T(KYSYOZOK), T(RTMKMM),
            T(DELFLG), T(RTOTAL), T(HRTOTAL), N(HONSHOU), N(FUKASHO), N(HHONSHOU), N(HFUKASHO), T(TOTAL), T(HTOTAL),
            N(MKDATE)});
#undef T
#undef N
    return l;
}

const std::vector<ColumnLayout>& sire_layout() {
#define T(f) NamedColumn{#f, TEXT_COLUMN(_tagSIREREC, f)}
#define N(f) NamedColumn{#f, NUM_COLUMN(_tagSIREREC, f)}
    // Query 1 supplies the column order; the order of the names listed here has no effect.
    static const std::vector<ColumnLayout> l = layout_by_name(
        1, {T(SYUBOCD), T(TBAMEI), N(SEINEN), T(KEIROCD), T(SANTICD), T(YUNYUF), T(TTUMACD), T(TTBAMEI), T(THUMACD),
            T(THBAMEI), T(TKYO), T(TOMO), T(TDAT), N(TDEATHY), T(SNEN2), T(SNEN3), T(SNEN4), N(MKDATE)});
#undef T
#undef N
    return l;
}

void clear_old_sire(char* rec) {
    auto* r = reinterpret_cast<_tagSIREREC*>(rec);
    if (this_year(r->MKDATE)) return;
    // Clears SNEN2, SNEN3 and SNEN4 in one call, which requires them to be adjacent and of equal
    // size. The fill is the digit "0", not a zero byte, so the counts still parse as numbers.
    std::memset(r->SNEN2, '0', sizeof r->SNEN2 * 3);
}

// A comparison key: a figure name and ">>", "<<", ">" or "<".
bool split_compare(const std::string& key, std::string& figure, int& op) {
    // Splits at the first "<" or ">", so "1H>>" gives the figure "1H" and operator 0. A key that
    // starts with the operator is refused because it names no figure.
    size_t at = key.find_first_of("<>");
    if (at == std::string::npos || at == 0) return false;
    static const char* const ops[] = {">>", "<<", ">", "<"};
    for (int o = 0; o < 4; ++o) {
        // The complete rest is compared, so ">" cannot match the beginning of ">>".
        if (key.substr(at) == ops[o]) {
            figure = key.substr(0, at);
            op = o;
            return true;
        }
    }
    return false;
}

// The name of a plain search or a condition: the first item, spaces
// removed where the master searches its space-free columns.
std::string search_name(const std::string& value, bool remove_spaces) {
    std::string n = first_item(value);
    if (remove_spaces) {
        // del_space edits a terminated buffer in place, hence the copy with an added zero.
        std::vector<char> b(n.begin(), n.end());
        b.push_back(0);
        del_space(b.data());
        n = b.data();
    }
    return n;
}

// A plain fetch: the command without its last "&", then the sort term.
void* fetch_master(std::string cmd, int query, int width, const std::vector<ColumnLayout>& layout,
                   const char* label, const char* sort, void (*after_row)(char*)) {
    // With terms, "a=1&" becomes "a=1" followed by "&kana+bo=a"; without terms the sort stands
    // alone and must not start with "&".
    if (!cmd.empty() && cmd.back() == '&') cmd.pop_back();
    std::string s = (cmd.empty() ? "" : "&") + std::string(sort);
    FetchSpec spec{query, width, layout.data(), static_cast<int>(layout.size()), s.c_str(), label, 0, after_row};
    return fetch_records(cmd.c_str(), spec);
}

// A marked number's operator and value; nothing for a value without a
// number (no term); false when the number does not fit.
bool marked_number(const std::string& value, const char** op, std::optional<int>* n) {
    Marked m = marked_value(value);
    *op = m.op;
    *n = int32_value(m.rest);
    // Three outcomes: a number gives true with n set, text without a number gives true with n
    // empty, and a number out of range gives false.
    return *n || !too_big(m.rest);
}

// ---------------------------------------------------------------------------
// Jockeys and stables.

struct Person {
    // One instance describes the jockey master and one the stable master, so the functions below
    // contain little code specific to either. Both are initialised by position: a new member has
    // to be added at the same place in each.
    const char* table;       // ZQJOCKEY
    const char* name_col;    // SKISYU
    const char* plain_name;  // skisyu
    const char* plain_p;     // touzai
    bool jockey;             // the keys M, SK, STN and the TOUZAI form of P
    int32_t flag;
    int query, width;
    const ColumnLayout* layout;
    int columns;
    // label belongs to the plain fetch and sp_label to the joined select.
    const char* label, *sp_label, *code_col, *blank_key, *order;
    void (*after_row)(char*);
    // Offsets of the figures' fields.
    int total, htotal, rtotal, hrtotal, honshou, hhonshou, senegahi, kana;
};

const Person& jockey() {
    static const Person p{"ZQJOCKEY", "SKISYU", "skisyu", "touzai", true, scmd_jockey, 2, sizeof(_tagJOCKEYREC),
                          jockey_layout, jockey_layout_columns, "騎手検索中", "騎手検索中", "ZQJOCKEY.BKISYCD",
                          "ZQJOCKEY.BKISYCD<>'     '", "ZQJOCKEY.KANA", clear_old_year<_tagJOCKEYREC>,
                          offsetof(_tagJOCKEYREC, TOTAL), offsetof(_tagJOCKEYREC, HTOTAL),
                          offsetof(_tagJOCKEYREC, RTOTAL), offsetof(_tagJOCKEYREC, HRTOTAL),
                          offsetof(_tagJOCKEYREC, HONSHOU), offsetof(_tagJOCKEYREC, HHONSHOU),
                          offsetof(_tagJOCKEYREC, SENEGAHI), offsetof(_tagJOCKEYREC, KANA)};
    return p;
}

// Built on the first call, after stable_layout has made its vector; the layout pointer taken from
// it stays valid because that vector is static and never changed.
const Person& stable() {
    static const Person p{"ZQSTABLE", "SKYUSYA", "skyusya", "rtmkmm", false, scmd_stable, 3, sizeof(_tagSTABLEREC),
                          stable_layout().data(), static_cast<int>(stable_layout().size()), "厩舎", "厩舎検索中",
                          "ZQSTABLE.BKYUSCD", "ZQSTABLE.BKYUSCD<>'     '", "ZQSTABLE.KANA",
                          clear_old_year<_tagSTABLEREC>, offsetof(_tagSTABLEREC, TOTAL),
                          offsetof(_tagSTABLEREC, HTOTAL), offsetof(_tagSTABLEREC, RTOTAL),
                          offsetof(_tagSTABLEREC, HRTOTAL), offsetof(_tagSTABLEREC, HONSHOU),
                          offsetof(_tagSTABLEREC, HHONSHOU), offsetof(_tagSTABLEREC, SENEGAHI),
                          offsetof(_tagSTABLEREC, KANA)};
    return p;
}

// Copies the table into a vector because fetch_master takes one. The temporary lives until the
// fetch has returned.
std::vector<ColumnLayout> layout_of(const Person& p) { return {p.layout, p.layout + p.columns}; }

void* person_fetch(const Person& p, const std::string& cmd) {
    return fetch_master(cmd, p.query, p.width, layout_of(p), p.label, "kana+bo=a", p.after_row);
}

struct PersonFigures {
    // Slots 0 to 2 are the places counted by the rate keys, and slot 3 holds the remaining rides,
    // so the sum of four is the number of rides.
    int year[4], career[4];
    int year_rides() const { return year[0] + year[1] + year[2] + year[3]; }
    int career_rides() const { return career[0] + career[1] + career[2] + career[3]; }
};

// Adds two text fields per period. This year's counts are three digits wide and the career's five,
// so for k = 1 they start at bytes 3 and 5.
PersonFigures person_figures(const Person& p, const char* rec) {
    PersonFigures f{};
    for (int k = 0; k < 4; ++k) {
        f.year[k] = mui(rec + p.total + 3 * k, 3) + mui(rec + p.htotal + 3 * k, 3);
        f.career[k] = mui(rec + p.rtotal + 5 * k, 5) + mui(rec + p.hrtotal + 5 * k, 5);
    }
    return f;
}

struct PersonTest {
    std::string figure;  // "" for the birth-date key A
    int op;
    double v;
};

bool person_passes(const Person& p, const char* rec, const PersonTest& t) {
    // The birth-date test drops records whose date is zero; op and v are not looked at.
    if (t.figure.empty()) return mui(rec + p.senegahi, 8) != 0;
    PersonFigures f = person_figures(p, rec);
    double value, bound = t.v;
    const std::string& k = t.figure;
    // "HH", "SH" and "H" compare amounts, "WNH" and "WNR" the first place count of the year and
    // the career.
    if (k == "HH") value = mui(rec + p.honshou, 7);
    else if (k == "SH") value = mui(rec + p.hhonshou, 7);
    else if (k == "H") value = static_cast<double>(mui(rec + p.honshou, 7)) + mui(rec + p.hhonshou, 7);
    else if (k == "WNH") value = f.year[0];
    else if (k == "WNR") value = f.career[0];
    else {
        // Only "1H" to "3R" get here, because person_search admits no other figure names. The
        // digit says how many places to add: "2H" takes slots 0 and 1 of this year.
        int n = k[0] - '0';
        const int* c = k[1] == 'H' ? f.year : f.career;
        int x = c[0] + (n >= 2 ? c[1] : 0) + (n >= 3 ? c[2] : 0);
        value = rate_tenths(x, k[1] == 'H' ? f.year_rides() : f.career_rides());
        // rate_tenths returns tenths of a percent, so a condition value of 25 has to become 250.
        bound = t.v * 10;
    }
    return compare(value, t.op, bound);
}

// Runs in two stages like get_uma2cmd: the terms narrow the database fetch, then the figures are
// tested on the records. An empty condition gives null, while one with only unknown keys fetches
// the complete master.
void* person_search(const Person& p, const char* condition) {
    std::vector<ConditionEntry> entries = parse_condition(condition);
    if (entries.empty()) return nullptr;
    int mode = match_mode(entries);
    std::string cmd;
    std::vector<PersonTest> tests;
    // Guards person_passes, which reads the first two characters of any remaining name as digit
    // and period.
    static const std::set<std::string> figures = {"HH", "SH", "H", "1H", "2H", "3H", "1R", "2R", "3R", "WNH", "WNR"};
    for (const ConditionEntry& e : entries) {
        const std::string& k = e.key;
        std::string figure;
        int op;
        if (k == "NK") cmd += name_term(search_name(e.value, true), mode, p.plain_name);
        else if (k == "NY") cmd += name_term(search_name(e.value, true), mode, "skana");
        else if (k == "A") {
            // The age needs both halves: a term for the database and a test that removes records
            // without a birth date.
            cmd += age_terms(e.value, "senegahi", 2);
            tests.push_back({"", 0, 0});
        } else if (k == "P") cmd += list_terms(e.value, p.plain_p, 0);
        else if (k == "S") cmd += list_terms(e.value, "stotal", 1);
        else if (k == "AN") cmd += list_terms(e.value, "senegahi", 1);
        else if (p.jockey && k == "M") cmd += list_terms(e.value, "minarai", 0);
        else if (p.jockey && k == "SK") cmd += list_terms(e.value, "shikaku", 0);
        // The stable's name as a name (its first item, as the block reads
        // it): a list would read "A-B" as the range from A to B.
        else if (p.jockey && k == "STN") cmd += "kyusya=" + first_item(e.value) + "&";
        else if (split_compare(k, figure, op) && figures.count(figure)) {
            auto v = decimal_value(e.value);
            // An unreadable figure value fails the search instead of widening its result.
            if (!v) return nullptr;
            tests.push_back({figure, op, *v});
        }
    }
    void* recs = person_fetch(p, cmd);
    if (!recs || tests.empty()) return recs;
    return keep_records(recs, p.width, p.kana, 48, [&](const char* rec) {
        for (const PersonTest& t : tests)
            if (!person_passes(p, rec, t)) return false;
        return true;
    });
}

// The place sums and rides of this year (TOTAL, HTOTAL) or the career
// (RTOTAL, HRTOTAL), spaced as the texts have always been written.
std::string place_sum(const char* table, bool career, int k) {
    // Mid counts from 1, so the second career place (k = 1, width 5) starts at 6 and the second
    // place of the year at 4.
    int w = career ? 5 : 3, pos = 1 + w * k;
    char b[160];
    std::snprintf(b, sizeof b, "(CLng(Mid(%s.%s, %2d, %d))+CLng(Mid(%s.%s,%2d, %d)))", table,
                  career ? "RTOTAL" : "TOTAL", pos, w, table, career ? "HRTOTAL" : "HTOTAL", pos, w);
    return b;
}

std::string rides(const char* table, bool career) {
    int w = career ? 5 : 3;
    std::string t;
    char b[96];
    for (const char* f : {career ? "RTOTAL" : "TOTAL", career ? "HRTOTAL" : "HTOTAL"}) {
        bool second = f[0] == 'H';
        for (int k = 0; k < 4; ++k) {
            std::snprintf(b, sizeof b, second ? "CLng(Mid(%s.%s,%2d, %d))" : "CLng(Mid(%s.%s, %2d, %d))", table, f,
                          1 + w * k, w);
            t += (t.empty() ? "" : "+") + std::string(b);
        }
    }
    // The tiny addend avoids a division by zero for someone without rides; the numerator is then 0
    // and so is the rate.
    return "(" + t + "+0.0000001)";
}

// The closing 0 takes up the last "+": two places A and B give "((A+B+0)*100)". k must not exceed
// the number of places given; sire_clause uses this as well.
std::string numerator(const std::vector<std::string>& places, int k) {
    std::string t = "((";
    for (int i = 0; i < k; ++i) t += places[static_cast<size_t>(i)] + "+";
    return t + "0)*100)";
}

// The list ends with null, and person_clause receives a key by its position here. Only this list
// has M, SK and STN.
const char* const kJockeyKeys[] = {"NK", "NY", "P",  "A",  "AN", "M",  "SK", "STN", "WNH", "WNR",
                                   "HH", "SH", "H",  "1H", "2H", "3H", "1R", "2R",  "3R",  nullptr};
const char* const kStableKeys[] = {"NK", "NY", "P",  "A",  "AN", "WNH", "WNR", "HH",
                                   "SH", "H",  "1H", "2H", "3H", "1R",  "2R",  "3R", nullptr};

// Turns one key of the condition into an SQL clause in c, with text values added to values. False
// means a number out of range; true with c left empty means that the key adds no clause.
bool person_clause(const Person& p, const std::string& key, const std::string& value, int uds, int mode,
                   std::string& c, std::vector<std::string>& values) {
    const char* T = p.table;
    // With uds set, the keys P and M are read from the ZQSEI2 row instead of the master; the other
    // keys stay on the master.
    const char* moved = uds ? "ZQSEI2" : T;
    int y = win::local_time().year;
    char b[512];
    if (key == "NK" || key == "NY") {
        c = name_clause(std::string(T) + "." + (key == "NK" ? p.name_col : "SKANA"), search_name(value, true), mode,
                        values);
        return true;
    }
    if (key == "P") {
        std::vector<std::string> parts;
        for (int v : int_items(value)) {
            if (p.jockey) {
                if (v == 1 || v == 2) {
                    std::snprintf(b, sizeof b, "((%s.TOUZAI) = '%01d')", moved, v);
                    parts.push_back(b);
                } else if (v == 3) {
                    // For jockeys the value 3 covers both the blank field and "3"; other numbers
                    // outside 1 to 3 add nothing.
                    std::snprintf(b, sizeof b, "((%s.TOUZAI) = ' ')", moved);
                    parts.push_back(b);
                    std::snprintf(b, sizeof b, "((%s.TOUZAI) = '3')", moved);
                    parts.push_back(b);
                }
            } else if (v >= 0 && v <= 3) {
                // For stables the value 0 stands for the blank field.
                std::snprintf(b, sizeof b, "((%s.RTMKMM) = '%c')", moved, v == 0 ? ' ' : static_cast<char>('0' + v));
                parts.push_back(b);
            }
        }
        c = or_group(parts);
        return true;
    }
    if (key == "A") {
        win::LocalTime now = win::local_time();
        int md = now.month * 100 + now.day;
        std::vector<std::string> parts;
        for (const std::string& item : value_items(value)) {
            size_t dash = item.find('-');
            bool open = item.back() == '+';
            // Takes the first age from the three forms "30", "30+" and "30-35". An item outside 0
            // to 200 is skipped and the others still count.
            auto a = int32_value(item.substr(0, dash != std::string::npos ? dash : open ? item.size() - 1 : item.size()));
            if (!a || *a < 0 || *a > 200) continue;
            // Birth dates are yyyymmdd numbers. With a clock at 15 June 2024, age 30 means born on
            // or before 19940615, and 19940615 - 9999 = 19930616 is the earliest date for exactly
            // 30.
            long long upper = static_cast<long long>(y - *a) * 10000 + md, lower;
            if (dash != std::string::npos) {
                auto bb = int32_value(item.substr(dash + 1));
                if (!bb || *bb < 0 || *bb > 200) continue;
                // The range "30-35" on that day starts at (2024 - 35 - 1) * 10000 + 615 + 1 =
                // 19880616, the day after the 36th birthday's date. An end of 0 gives 616, below
                // any real date yet above an empty one.
                lower = *bb == 0 ? md + 1 : static_cast<long long>(y - *bb - 1) * 10000 + md + 1;
            } else {
                lower = open ? 0 : upper - 9999;
            }
            std::snprintf(b, sizeof b, "(((%s.SENEGAHI)<=%lld) AND ((%s.SENEGAHI)>=%lld))", T, upper, T, lower);
            parts.push_back(b);
        }
        c = or_group(parts);
        return true;
    }
    if (key == "AN") {
        auto v = int32_value(first_item(value));
        if (v) {
            std::snprintf(b, sizeof b, "((%s.SENEGAHI)=%d)", T, *v);
            c = b;
        }
        // A first item without a number is accepted and adds no clause; only a number out of range
        // is an error.
        return !too_big(first_item(value));
    }
    if (key == "M" || key == "SK") {
        std::vector<std::string> parts;
        for (int v : int_items(value)) {
            if (v < 1 || v > 3) continue;
            // MINARAI follows the moved table, SHIKAKU always comes from the master.
            std::snprintf(b, sizeof b, key == "M" ? "((%s.MINARAI)='%01d')" : "((%s.SHIKAKU)='%01d')",
                          key == "M" ? moved : T, v);
            parts.push_back(b);
        }
        c = or_group(parts);
        return true;
    }
    if (key == "STN") {
        c = std::string("((") + T + ".KYUSYA)=" + bound_text(first_item(value), values) + ")";
        return true;
    }
    const char* op;
    std::optional<int> n;
    // The keys left from here on all compare a figure with a number, so the value is parsed once
    // for them.
    if (!marked_number(value, &op, &n)) return false;
    if (!n) return true;
    if (key == "WNH" || key == "WNR") {
        bool career = key == "WNR";
        // Compares the first place slot of both fields. For the year form MKDATE must be from 1
        // January of this year on, so that counts stored in an earlier year do not pass as this
        // year's; the career form only sets an upper limit at the year's end.
        std::snprintf(b, sizeof b, "(((%s.MKDATE)%s%d%s)AND(((CLng(Mid(%s.%s, 1, %d))+CLng(Mid(%s.%s, 1, %d))))%s%d))",
                      T, career ? "<=" : ">=", y, career ? "1231" : "0101", T, career ? "RTOTAL" : "TOTAL",
                      career ? 5 : 3, T, career ? "HRTOTAL" : "HTOTAL", career ? 5 : 3, op, *n);
        c = b;
    } else if (key == "HH" || key == "SH") {
        std::snprintf(b, sizeof b, "((%s.%s) %s %d)", T, key == "HH" ? "HONSHOU" : "HHONSHOU", op, *n);
        c = b;
    } else if (key == "H") {
        std::snprintf(b, sizeof b, "(((%s.HONSHOU)+(%s.HHONSHOU)) %s %d)", T, T, op, *n);
        c = b;
    } else {
        bool career = key[1] == 'R';
        std::vector<std::string> places;
        for (int k = 0; k < 3; ++k) places.push_back(place_sum(T, career, k));
        // For "2H" this reads: first plus second places, times 100, divided by this year's rides,
        // compared with the whole percent n.
        std::string rate = "(" + numerator(places, key[0] - '0') + "/(" + rides(T, career) + "))" + op + std::to_string(*n);
        if (career) c = "(" + rate + ")";
        else {
            std::snprintf(b, sizeof b, "(((%s.MKDATE)>=%d0101)AND(", T, y);
            c = b + rate + "))";
        }
    }
    return true;
}

// Supplies two callbacks to convert_condition. The first stores the match mode that the second
// needs for name keys, so it must run first. uds is captured by reference, because it is filled in
// only during the call.
void* person_conv(const Person& p, const char* condition) {
    int uds = 0, mode = 1;
    const char* const* keys = p.jockey ? kJockeyKeys : kStableKeys;
    return convert_condition(
        condition, p.flag, keys, &uds,
        [&](const std::vector<ConditionEntry>& entries) {
            mode = match_mode(entries);
            return true;
        },
        [&](int index, const std::string& value, std::string& c, std::vector<std::string>& values) {
            // index counts within the same list that was handed to convert_condition; mixing the
            // jockey and stable lists would select the wrong keys.
            return person_clause(p, keys[index], value, uds, mode, c, values);
        });
}

// Passes the master's description to the joined select. The blank_key condition excludes records
// whose code is five spaces.
void* person_sp(const Person& p, const void* block) {
    JoinedSelect s{p.code_col, p.table,     p.query, p.width, p.layout, p.columns, p.blank_key,
                   p.order,    p.sp_label,  p.flag,  0,       nullptr};
    return run_joined_select(block, s);
}

}  // namespace

// An empty command means no filter: the complete master, sorted by kana.
void* get_jockey() { return person_fetch(jockey(), ""); }
void* get_jockey2cmd(const char* condition) { return person_search(jockey(), condition); }
void* conv_jockeycmd(const char* condition) { return person_conv(jockey(), condition); }
void* get_jockey2cmd_sp(const void* block) { return person_sp(jockey(), block); }

// A malformed code gives null, the code "00000" an empty array. The term needs no "&" at its end,
// since fetch_master adds the separator.
void* get_stable2code(const char* bkyuscd) {
    if (!is_full_code(bkyuscd, 5)) return nullptr;
    int n = mui(bkyuscd, 5);
    if (n <= 0 || n > 99999) return alloc_data(sizeof(_tagSTABLEREC), 0);
    return person_fetch(stable(), "bkyuscd=" + std::string(bkyuscd, 5));
}
void* get_stable() { return person_fetch(stable(), ""); }
void* get_stable2cmd(const char* condition) { return person_search(stable(), condition); }
void* conv_stablecmd(const char* condition) { return person_conv(stable(), condition); }
void* get_stable2cmd_sp(const void* block) { return person_sp(stable(), block); }

// ---------------------------------------------------------------------------
// Sires.

namespace {

void* sire_fetch(const std::string& cmd) {
    return fetch_master(cmd, 1, sizeof(_tagSIREREC), sire_layout(), "種牡馬", "tbamei+bo=a", clear_old_sire);
}

// The length is passed because record fields have no terminator. Only blanks at the end are
// removed; leading ones remain.
std::string trimmed(const char* field, size_t n) {
    std::string s(field, n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Serves two kinds of test: FN and MN use only name, the rate keys only op and v.
struct SireTest {
    std::string key;  // "1".."3", "FN", "MN"
    int op;
    double v;
    std::string name;
};

bool sire_passes(const _tagSIREREC& r, const SireTest& t) {
    // The names must match exactly once the padding is gone; there is no partial match here.
    if (t.key == "FN") return trimmed(r.TTBAMEI, sizeof r.TTBAMEI) == t.name;
    if (t.key == "MN") return trimmed(r.THBAMEI, sizeof r.THBAMEI) == t.name;
    int c[4] = {};
    // Sums the three fields slot by slot, each with four counts of four digits.
    for (const char* g : {r.SNEN2, r.SNEN3, r.SNEN4})
        for (int k = 0; k < 4; ++k) c[k] += mui(g + 4 * k, 4);
    int n = t.key[0] - '0';
    int x = c[0] + (n >= 2 ? c[1] : 0) + (n >= 3 ? c[2] : 0);
    // With sums of 5, 3, 2 and 10, key "2" gives 8 of 20, or 400 tenths, and a condition value of
    // 40 is scaled to the same 400.
    return compare(rate_tenths(x, c[0] + c[1] + c[2] + c[3]), t.op, t.v * 10);
}

// sire_clause gets a position in this list and looks the key up again, so both conversions of the
// index must use this one list.
const char* const kSireKeys[] = {"N", "A", "K", "D", "O", "C", "AN", "1", "2", "3", "FN", "MN", "S", nullptr};

// Follows the contract of person_clause: false only for a number out of range, true with an empty
// c for a key that adds nothing. Branches that set c return at once, because the end of the
// function overwrites it.
bool sire_clause(int index, const std::string& value, int mode, std::string& c, std::vector<std::string>& values) {
    const std::string key = kSireKeys[index];
    int y = win::local_time().year;
    char b[256];
    std::vector<std::string> parts;
    if (key == "N") {
        c = name_clause("ZQSIRE.TBAMEI", first_item(value), mode, values);
        return true;
    }
    if (key == "A") {
        for (const std::string& item : value_items(value)) {
            auto a = leading_number(item);
            if (!a || *a < 0 || *a > 200) continue;
            // The age is turned into a birth year: in 2024, "10" asks for 2024 - 10 + 1 = 2015 and
            // "10+" for 2015 or earlier.
            std::snprintf(b, sizeof b, item.find('+') != std::string::npos ? "((ZQSIRE.SEINEN)<=%d)"
                                                                            : "((ZQSIRE.SEINEN)=%d)", y - *a + 1);
            parts.push_back(b);
        }
    } else if (key == "K" || key == "D" || key == "O" || key == "C") {
        int top = key == "C" ? 8 : 3;
        std::set<int> codes;
        for (const std::string& item : value_items(value)) {
            auto v = leading_number(item);
            // Codes above the top value are folded into it and the set removes repeats: for C,
            // "9:8:1" leaves 1 and 8. The top then becomes ">=" for K and C, so it covers the
            // higher codes as well.
            if (v && *v >= 0) codes.insert(std::min(*v, top));
        }
        for (int v : codes) {
            if (key == "K") std::snprintf(b, sizeof b, v == 3 ? "((ZQSIRE.TKYO) >= '%d')" : "((ZQSIRE.TKYO) = '%d')", v);
            else if (key == "C")
                std::snprintf(b, sizeof b, v == 8 ? "((ZQSIRE.KEIROCD) >= '%02d')" : "((ZQSIRE.KEIROCD) = '%02d')", v);
            else std::snprintf(b, sizeof b, "((%s)='%d')", key == "D" ? "ZQSIRE.TDAT" : "ZQSIRE.TOMO", v);
            parts.push_back(b);
        }
    } else if (key == "AN") {
        auto v = leading_number(first_item(value));
        if (v) {
            std::snprintf(b, sizeof b, "((ZQSIRE.SEINEN)=%4d)", *v);
            c = b;
        }
        return true;
    } else if (key == "1" || key == "2" || key == "3") {
        const char* op;
        std::optional<int> n;
        if (!marked_number(value, &op, &n)) return false;
        if (!n) return true;
        std::vector<std::string> places;
        // A place is the sum of the same slot in three fields of four-digit counts; slot k starts
        // at 1, 5 or 9.
        for (int k = 0; k < 3; ++k) {
            int pos = 1 + 4 * k;
            std::snprintf(b, sizeof b,
                          "(CLng(Mid(ZQSIRE.SSIBA, %d, 4))+CLng(Mid(ZQSIRE.SDEAT, %d, 4))+CLng(Mid(ZQSIRE.SSYOU, %d, 4)))",
                          pos, pos, pos);
            places.push_back(b);
        }
        std::string runs;
        for (const char* f : {"SSIBA", "SDEAT", "SSYOU"}) {
            for (int k = 0; k < 4; ++k) {
                std::snprintf(b, sizeof b, "CLng(Mid(ZQSIRE.%s,%2d, 4))", f, 1 + 4 * k);
                runs += (runs.empty() ? "" : "+") + std::string(b);
            }
        }
        // The runs are all twelve slots, the fourth of each field included, and the tiny addend
        // again prevents a division by zero.
        c = "(CLng((" + numerator(places, key[0] - '0') + "/((" + runs + "+0.0000001))+0.5))" + op + std::to_string(*n) + ")";
        return true;
    } else if (key == "FN" || key == "MN") {
        c = std::string("((ZQSIRE.") + (key == "FN" ? "TTBAMEI" : "THBAMEI") + ")=" +
            bound_text(first_item(value), values) + ")";
        return true;
    } else if (key == "S") {
        // Only the first three characters hold the code, so text after them is ignored. A negative
        // number selects the blank field.
        auto v = leading_number(first_item(value).substr(0, 3));
        if (!v) return true;
        if (*v < 0) c = "((ZQSIRE.SANTICD)='   ')";
        else {
            std::snprintf(b, sizeof b, "((ZQSIRE.SANTICD)='%03d')", *v);
            c = b;
        }
        return true;
    }
    // Reached by the list keys A, K, D, O and C only; their items are alternatives.
    c = or_group(parts);
    return true;
}

}  // namespace

// The range check turns the all-zero code into an empty array, while a malformed code gives null.
void* get_sire2code(const char* syubocd) {
    if (!is_full_code(syubocd, 7)) return nullptr;
    int n = mui(syubocd, 7);
    if (n <= 0 || n > 9999999) return alloc_data(sizeof(_tagSIREREC), 0);
    return sire_fetch("syubocd=" + std::string(syubocd, 7));
}

void* get_sire2cmd(const char* condition) {
    // Tested before the condition is parsed; while locked, the search returns null.
    if (is_locked()) return nullptr;
    std::vector<ConditionEntry> entries = parse_condition(condition);
    if (entries.empty()) return nullptr;
    int mode = match_mode(entries);
    std::string cmd;
    std::vector<SireTest> tests;
    for (const ConditionEntry& e : entries) {
        const std::string& k = e.key;
        std::string figure;
        int op;
        if (k == "N") cmd += name_term(search_name(e.value, true), mode, "tbamei");
        else if (k == "A") cmd += age_terms(e.value, "seinen", 1);
        else if (k == "K") cmd += list_terms(e.value, "tkyo", 0);
        else if (k == "O") cmd += list_terms(e.value, "tomo", 0);
        else if (k == "D") cmd += list_terms(e.value, "tdat", 0);
        else if (k == "S") cmd += list_terms(e.value, "santicd", 0);
        else if (k == "C") cmd += list_terms(e.value, "keirocd", 0);
        else if (k == "AN") cmd += list_terms(e.value, "seinen", 1);
        else if (k == "FN" || k == "MN") {
            // The complete value is the name, with blanks cut at its end to match the trimmed
            // field in sire_passes; it is not split into items.
            tests.push_back({k, 0, 0, trimmed(e.value.data(), e.value.size())});
        } else if (split_compare(k, figure, op) && (figure == "1" || figure == "2" || figure == "3")) {
            // Only the rates "1" to "3" are accepted as figures; another name with an operator is
            // ignored, but an unreadable value fails the search.
            auto v = decimal_value(e.value);
            if (!v) return nullptr;
            tests.push_back({figure, op, *v, {}});
        }
    }
    void* recs = sire_fetch(cmd);
    if (!recs || tests.empty()) return recs;
    return keep_records(recs, sizeof(_tagSIREREC), offsetof(_tagSIREREC, TBAMEI), 34, [&](const char* rec) {
        for (const SireTest& t : tests)
            if (!sire_passes(*reinterpret_cast<const _tagSIREREC*>(rec), t)) return false;
        return true;
    });
}

// Both queries deliver a code and a name and share the dam sire's record for them; the flag
// switches query and label together.
void* get_sirefm(int flag) {
    static const std::vector<ColumnLayout> layout = {TEXT_COLUMN(_tagUMADIMSIRE, MFCODE),
                                                     TEXT_COLUMN(_tagUMADIMSIRE, MFNAME)};
    FetchSpec spec{flag ? 243 : 242, sizeof(_tagUMADIMSIRE), layout.data(), 2, "bamei+bo=a",
                   flag ? "種牡馬・母" : "種牡馬・父", 0, nullptr};
    return fetch_records("", spec);
}

void* conv_sirecmd(const char* condition) {
    int mode = 1;
    // Needs no uds, as no sire clause depends on another table; mode is set by the first callback
    // before sire_clause uses it.
    return convert_condition(
        condition, scmd_sire, kSireKeys, nullptr,
        [&](const std::vector<ConditionEntry>& entries) {
            mode = match_mode(entries);
            return true;
        },
        [&](int index, const std::string& value, std::string& c, std::vector<std::string>& values) {
            return sire_clause(index, value, mode, c, values);
        });
}

// Uses the same layout as the plain fetch, so both return identical records. The blank code
// excluded here is seven spaces wide.
void* get_sire2cmd_sp(const void* block) {
    const std::vector<ColumnLayout>& l = sire_layout();
    JoinedSelect s{"ZQSIRE.SYUBOCD", "ZQSIRE", 1, sizeof(_tagSIREREC), l.data(), static_cast<int>(l.size()),
                   "ZQSIRE.SYUBOCD<>'       '", "ZQSIRE.TBAMEI", "種牡馬検索中", scmd_sire, 0, nullptr};
    return run_joined_select(block, s);
}
