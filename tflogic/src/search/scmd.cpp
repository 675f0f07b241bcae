// Condition blocks: the conversion every entity shares, the joined select's
// two passes, and the horse conversion.
#include "tflogic/scmd.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "query/bound.h"
#include "scmd_build.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/code_table.h"
#include "tflogic/horse_search.h"
#include "tflogic/scp.h"
#include "tflogic/year.h"
#include "win/clock.h"
#include "win/text.h"
#include "zq_catalog.h"
#include "zq_odbc.h"
#include "zq_query.h"

// The flags are stored low byte first and put together byte by byte, so the result depends on
// neither the machine's byte order nor the block's alignment. The casts to unsigned keep a high
// byte from being shifted into a sign bit.
int32_t scmd_flags(const void* block) {
    if (!block) return 0;
    auto* b = static_cast<const unsigned char*>(block);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// Points into the block and is valid only as long as the block is. The text ends at its own zero
// byte, so the values stored after it are not seen.
const char* scmd_text(const void* block) {
    if (!block) return "";
    return static_cast<const char*>(block) + 4;
}

void* make_scmd(int32_t flags, const char* text) { return make_scmd(flags, text, {}); }

// Lays out four bytes of flags, the text with its zero byte, a four-byte count, then each value
// with its zero byte. Text "a=?" with the value "x" takes 4 + 4 + 4 + 2 = 14 bytes. scmd_values
// reads this form back, so both must change together. The caller owns the block.
void* make_scmd(int32_t flags, const char* text, const std::vector<std::string>& values) {
    if (!text) text = "";
    size_t len = std::strlen(text);
    size_t size = 4 + len + 1 + 4;
    // Measured with strlen and not size(), because the copy below also stops at the first zero
    // byte; the two loops must agree or the block would overflow.
    for (const std::string& v : values) size += std::strlen(v.c_str()) + 1;
    // The allocator takes an int, so a larger size has to be refused before the cast.
    if (size > static_cast<size_t>(INT_MAX)) return nullptr;
    auto* b = static_cast<unsigned char*>(alloc_data_m(static_cast<int>(size)));
    if (!b) return nullptr;
    // The count lands right after the text, at an address that need not be a multiple of four, so
    // it is written byte by byte.
    auto put32 = [](unsigned char* at, uint32_t v) {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(b, static_cast<uint32_t>(flags));
    std::memcpy(b + 4, text, len + 1);
    unsigned char* p = b + 4 + len + 1;
    put32(p, static_cast<uint32_t>(values.size()));
    p += 4;
    for (const std::string& v : values) {
        size_t n = std::strlen(v.c_str());
        std::memcpy(p, v.c_str(), n + 1);
        p += n + 1;
    }
    return b;
}

std::vector<std::string> scmd_values(const void* block) {
    std::vector<std::string> out;
    if (!block) return out;
    // Read within the array's bytes only: a block cut short holds no values.
    int size = get_rec_size(block);
    auto* b = static_cast<const unsigned char*>(block);
    auto* end = b + (size > 0 ? size : 0);
    const unsigned char* p = b + 4;
    if (p >= end) return out;
    p = static_cast<const unsigned char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
    // Steps over the text's zero byte, then makes sure that four bytes are left for the count
    // before reading it.
    if (!p || end - ++p < 4) return out;
    uint32_t n = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
    p += 4;
    // The stored count is only an upper limit; the end of the block stops the loop too. If a value
    // has no zero byte before the end, it is left out and the values already read are kept.
    for (uint32_t i = 0; i < n && p < end; ++i) {
        auto* z = static_cast<const unsigned char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
        if (!z) break;
        out.emplace_back(reinterpret_cast<const char*>(p), static_cast<size_t>(z - p));
        p = z + 1;
    }
    return out;
}

namespace tflogic_detail {

// Returns the number of rows stored, or -1 on a failure, and then the records already filled are
// not to be used. The statement stays open; freeing it is the caller's task.
int read_rows(void* stmt, char* records, int n, int width, const ColumnLayout* layout, int layout_columns) {
    int c = ZQB_rowcount(static_cast<SQLHSTMT>(stmt));
    if (c <= 0) return -1;
    int rows = 0;
    while (rows < n) {
        int r = read_columns(stmt, c, records + static_cast<size_t>(rows) * static_cast<size_t>(width), layout,
                             layout_columns);
        if (r < 0) return -1;
        ++rows;
        // A result of 1 marks the last row, which has already been read, so it is counted before
        // the loop ends.
        if (r == 1) break;
    }
    return rows;
}

// Each known key gives one clause, the clauses are joined with "&" inside one bracket, and
// conv_andor turns the whole into SQL. Null comes back for an empty condition, when prepare or a
// clause refuses, or when the conversion fails.
void* convert_condition(const char* condition, int32_t flags, const char* const* keywords, int* uds,
                        const std::function<bool(const std::vector<ConditionEntry>&)>& prepare,
                        const ClauseWriter& clause) {
    std::vector<ConditionEntry> entries = parse_condition(condition);
    if (entries.empty()) return nullptr;
    // uds and prepare come before the first clause because the clause writer may read what they
    // set, as conv_umacmd does, whatever the order of the keys in the condition.
    if (uds) {
        const std::string* u = condition_value(entries, "UDS");
        *uds = u ? std::atoi(u->c_str()) : 0;
    }
    if (prepare && !prepare(entries)) return nullptr;
    std::string text = "(";
    std::vector<std::string> values;
    for (const ConditionEntry& e : entries) {
        int index = find_keyword(e.key.c_str(), keywords);
        if (index < 0) continue;
        std::string c;
        // Each "?" in the text needs its value at the same position in the list. If a clause stays
        // empty, any values it pushed are taken back, or all later ones would shift.
        size_t before = values.size();
        if (!clause(index, e.value, c, values)) return nullptr;
        if (!c.empty()) text += c + "&";
        else values.resize(before);
    }
    if (text.back() == '&') text.pop_back();
    text += ")";
    // With no clause at all the block is still made, with empty text: that is a condition without
    // limits, not an error.
    if (text == "()") return make_scmd(flags, "");
    // Owns the converted text until make_scmd has copied it, on the failure path as well.
    std::unique_ptr<char, void (*)(void*)> sql(static_cast<char*>(conv_andor(text.c_str())), release_data);
    if (!sql) return nullptr;
    return make_scmd(flags, sql.get(), values);
}

// Values are matched to the "?" marks by order alone, so the pieces must be added to the SQL in
// the order in which they were bound.
std::string bound_text(const std::string& text, std::vector<std::string>& values) {
    values.push_back(text);
    return "?";
}

// Builds the pattern in two passes, because "!" may be doubled only if the ESCAPE clause is
// written, and that depends on the whole name. "a_b!" with trail set becomes a!_b!!% with ESCAPE
// '!', while "ab!" stays ab!% without it.
std::string like_text(const std::string& name, bool lead, bool trail, bool wildcards,
                      std::vector<std::string>& values) {
    std::string body;
    bool escaped = false;
    const char* p = name.data();
    const char* end = p + name.size();
    // Steps by whole characters, so a byte inside a multi-byte character that equals a wildcard is
    // neither escaped nor replaced.
    for (const char* q = p; q < end; q += win::char_len(q, end))
        if (win::char_len(q, end) == 1 && (*q == '%' || *q == '_')) escaped = true;
    while (p < end) {
        int n = win::char_len(p, end);
        char c = *p;
        if (n == 1 && escaped && (c == '%' || c == '_' || c == '!')) {
            body += '!';
            body += c;
        } else if (n == 1 && wildcards && c == '*') {
            body += '%';
        } else if (n == 1 && wildcards && c == '?') {
            body += '_';
        } else {
            body.append(p, static_cast<size_t>(n));
        }
        p += n;
    }
    std::string pattern = (lead ? "%" : "") + body + (trail ? "%" : "");
    return " Like " + bound_text(pattern, values) + (escaped ? " ESCAPE '!'" : "");
}

// Mode 3 asks for the exact name, 1 for names that start with it, 2 for names that end with it,
// and 4 takes the user's own wildcards. Any other mode gives a Like without wildcards.
std::string name_clause(const std::string& column, const std::string& name, int mode,
                        std::vector<std::string>& values) {
    if (mode == 3) return "((" + column + ") = " + bound_text(name, values) + ")";
    // The name's own % and _ stay literal; only mode 4 turns * and ? into
    // wildcards.
    return "((" + column + ")" + like_text(name, mode == 2, mode == 1, mode == 4, values) + ")";
}

// The last character is cut off whatever it is, so a value must carry its mark: "500+" gives >=
// and 500. A mark not in the list means "=".
Marked marked_value(const std::string& value) {
    if (value.empty()) return {"=", ""};
    char last = value.back();
    const char* op = last == '!' ? "<>" : last == '>' ? ">" : last == '+' ? ">=" : last == '<' ? "<" : last == '-' ? "<=" : "=";
    return {op, value.substr(0, value.size() - 1)};
}

// The set removes duplicates and sorts: the items 5, 3+ and 3 give 3 and 5. A trailing "+" is
// ignored, and items that are no number are left out.
std::vector<int> int_items(const std::string& value) {
    std::set<int> s;
    for (const std::string& item : value_items(value)) {
        std::string t = item;
        if (!t.empty() && t.back() == '+') t.pop_back();
        if (auto n = int32_value(t)) s.insert(*n);
    }
    return {s.begin(), s.end()};
}

// An empty list gives an empty string and not "()", and convert_condition takes that as no clause.
// The "|" becomes SQL only in conv_andor.
std::string or_group(const std::vector<std::string>& parts) {
    if (parts.empty()) return "";
    std::string t;
    for (const std::string& p : parts) t += (t.empty() ? "" : "|") + p;
    return "(" + t + ")";
}

// Returns the result of the last column read, in which callers look for 1, the last row. Columns
// beyond the layout, or with width 0, are still fetched but not stored. Column j goes to layout
// entry j, so the layout must follow the order of the select.
int read_columns(void* stmt, int columns, char* record, const ColumnLayout* layout, int layout_columns) {
    auto st = static_cast<SQLHSTMT>(stmt);
    char value[1024];
    int r = 0;
    for (int j = 0; j < columns; ++j) {
        value[0] = 0;
        r = ZQB_sqlgetdata2(st, columns, j + 1, value, sizeof value);
        if (r < 0) return -1;
        if (j < layout_columns && layout[j].width > 0)
            str2buf_ex(record + layout[j].offset, value, static_cast<char>(layout[j].pad), layout[j].right,
                       layout[j].width);
    }
    return r;
}

std::string qualified_columns(int query, const char* table, int drop) {
    std::string text = zqb_select_text(query);
    size_t from = text.find("SELECT ") + 7, to = text.find(" FROM ");
    std::vector<std::string> cols;
    std::string cur;
    // The added comma closes the last column, which would otherwise be lost. "SELECT A, B FROM T"
    // with table X gives X.A,X.B. Every comma splits, so the select may hold plain column names
    // only.
    for (char c : text.substr(from, to - from) + ",") {
        if (c == ',') {
            cols.push_back(cur);
            cur.clear();
        } else if (c != ' ') {
            cur += c;
        }
    }
    std::string out;
    // Leaves out the last drop columns. Adding drop to i, instead of taking it from the size,
    // avoids an unsigned wrap when drop is larger than the number of columns.
    for (size_t i = 0; i + static_cast<size_t>(drop) < cols.size(); ++i)
        out += (out.empty() ? "" : ",") + std::string(table) + "." + cols[i];
    return out;
}

// Runs the condition twice: the first pass counts the distinct keys to size the array, the second
// reads the records. Null means failure; no match gives an empty array.
void* run_joined_select(const void* block, const JoinedSelect& s) {
    int32_t flags = scmd_flags(block);
    std::string text = scmd_text(block);
    const std::vector<std::string> values = scmd_values(block);
    // Flags other than the table's own mean that the condition names columns of other tables, so
    // the join is needed; otherwise the table alone is enough. With such flags but no text the
    // result is empty, not the whole table.
    bool others = (flags & ~s.own_flag) != 0;
    if (others && text.empty()) return alloc_data(s.width, 0);
    std::string from = others ? get_alljoin_left_from() : std::string(" ") + s.table;
    char year[128];
    make_year_term(year, s.own_flag, flags);
    std::string cond = text;
    // The year term is added straight after AND, so it has to bring its own leading blank. With no
    // text it is the whole condition.
    if (!cond.empty() && year[0]) cond += " AND";
    cond += year;
    cb_SCP_wnd(s.label, 0, 0);
    std::string sql = std::string("SELECT DISTINCT ") + s.key + " FROM" + from;
    if (!cond.empty()) sql += " WHERE " + cond;
    bool none = false;
    auto st = static_cast<SQLHSTMT>(run_bound(sql.c_str(), values, &none));
    if (!st) return none ? alloc_data(s.width, 0) : nullptr;
    int n = 0;
    for (;;) {
        char v[64];
        int r = ZQB_sqlgetdata2(st, 1, 1, v, sizeof v);
        if (r < 0) {
            // A failed read is no empty result.
            ZQB_freehstmt(st);
            return nullptr;
        }
        ++n;
        if (r == 1) break;
    }
    ZQB_freehstmt(st);
    cb_SCP_wnd(s.label, n, 0);
    auto* recs = static_cast<char*>(alloc_data(s.width, n));
    if (!recs) return nullptr;
    // Uses the same FROM and condition as the count, so the same values can be bound again in the
    // same order.
    sql = "SELECT DISTINCT " + qualified_columns(s.query, s.table) + " FROM" + from;
    if (!cond.empty()) sql += " WHERE " + cond + " AND " + s.blank_key;
    sql += std::string(" ORDER BY ") + s.order;
    st = static_cast<SQLHSTMT>(run_bound(sql.c_str(), values, &none));
    if (!st) {
        release_data(recs);
        return none ? alloc_data(s.width, 0) : nullptr;
    }
    int c = ZQB_rowcount(st);
    int rows = 0;
    // Never goes beyond n, the size of the array, even if the second select has more rows than
    // were counted.
    for (int i = 0; i < n; ++i) {
        cb_SCP_wnd("データ取得中", i + 1, n);
        char* rec = recs + static_cast<size_t>(i) * static_cast<size_t>(s.width);
        int r = read_columns(st, c, rec, s.layout, s.columns);
        if (r < 0) {
            ZQB_freehstmt(st);
            release_data(recs);
            return nullptr;
        }
        ++rows;
        if (s.after_row) s.after_row(rec);
        if (r == 1) break;
    }
    ZQB_freehstmt(st);
    // The second pass can find fewer rows, for one because blank_key is added only here. The array
    // is then cut to the rows read, so that its record count is true. If that fails the original
    // is released.
    if (rows < n) {
        void* cut = realloc_data(recs, s.width, rows);
        if (!cut) release_data(recs);
        return cut;
    }
    return recs;
}

}  // namespace tflogic_detail

using namespace tflogic_detail;

// ---------------------------------------------------------------------------
// The horse conversion.

namespace {

// The position in this list is the case number in horse_clause: S is 1, K is 4, SNT is 20. A new
// key must go before the closing nullptr and must not move the others. N, at 0, is handled in
// conv_umacmd.
const char* const kHorseKeys[] = {"N",  "S",  "A", "C", "K", "P", "HH", "HR", "SH", "SR",  "H",
                                  "R",  "1",  "2", "3", "FN", "MN", "STN", "BNS", "SSN", "SNT", nullptr};

// The sum of one 2-digit count (position 1, 3, 5 or 7) over the six fields.
std::string count_terms(int pos) {
    static const char* const fields[] = {"SRTOTAL", "SLTOTAL", "DRTOTAL", "DLTOTAL", "TTOTAL", "HTOTAL"};
    std::string t;
    for (int f = 0; f < 6; ++f) {
        char b[64];
        std::snprintf(b, sizeof b, "CLng(Mid(ZQHORSE.%s, %s%d, 2))", fields[f], f >= 4 ? " " : "", pos);
        t += (t.empty() ? "" : "+") + std::string(b);
    }
    return t;
}

// Adds up all 24 counts, four positions in each of six fields. The tiny addend keeps the divisor
// above zero: a horse without runs gives 0 / 0.0000001 = 0 instead of a division error.
std::string runs_total() {
    static const char* const fields[] = {"SRTOTAL", "SLTOTAL", "DRTOTAL", "DLTOTAL", "TTOTAL", "HTOTAL"};
    std::string t;
    for (int f = 0; f < 6; ++f) {
        for (int pos : {1, 3, 5, 7}) {
            char b[64];
            std::snprintf(b, sizeof b, "CLng(Mid(ZQHORSE.%s, %s%d, 2))", fields[f], f >= 4 ? " " : "", pos);
            t += (t.empty() ? "" : "+") + std::string(b);
        }
    }
    return "(" + t + "+0.0000001)";
}

// The codes a horse mark also stands for.
std::vector<int> implied_marks(int code) {
    // The relation goes one way and one step: 26 brings in 27, but 27 does not bring in 26, and
    // the added codes are not looked up again.
    switch (code) {
    case 1: return {7};
    case 3: return {7, 8, 9, 12, 20, 23, 25, 27, 40, 41};
    case 4: return {8, 10, 12, 24, 25};
    case 5: return {9, 10, 11, 12, 40};
    case 6: return {11, 20, 22, 40, 41};
    case 21: return {22, 23, 24, 25, 41};
    case 26: return {27};
    default: return {};
    }
}

// Returns false only to refuse the whole condition; true with c left empty means that the key sets
// no limit. With uds set, some of the columns are taken from ZQSEI2 instead of ZQHORSE.
bool horse_clause(int index, const std::string& value, std::string& c, std::vector<std::string>& values, int uds) {
    const char* who = uds ? "ZQSEI2" : "ZQHORSE";
    char b[256];
    switch (index) {
    case 1: {
        std::set<int> codes;
        for (int v : int_items(value))
            if (v >= 0) codes.insert(std::min(v, 2));
        std::vector<std::string> parts;
        for (int v : codes) {
            std::snprintf(b, sizeof b, "((%s.SEIBET) = '%d')", who, v);
            parts.push_back(b);
        }
        c = or_group(parts);
        return true;
    }
    case 2: {
        std::vector<std::string> parts;
        if (uds) {
            std::set<int> ages;
            bool older = false;
            // NENREI is compared with the asked age less one, so 3 looks for 2. All ages from 10
            // up share the single clause >= 9.
            for (int a : int_items(value)) {
                if (a >= 10) older = true;
                else if (a >= 1) ages.insert(a);
            }
            for (int a : ages) {
                std::snprintf(b, sizeof b, "((ZQSEI2.NENREI)=%d)", a - 1);
                parts.push_back(b);
            }
            if (older) parts.push_back("((ZQSEI2.NENREI)>=9)");
        } else {
            // ZQHORSE gives a birth date and no age, so the age is turned into a birth year, the
            // year of birth counting as age 1. In 2024 an age of 3 means 2022, and 3+ means 2022
            // or earlier, hence the <=.
            int y = win::local_time().year;
            std::set<std::pair<int, bool>> seen;
            for (const std::string& item : value_items(value)) {
                bool plus = item.back() == '+';
                auto a = int32_value(plus ? item.substr(0, item.size() - 1) : item);
                if (!a || *a < 0 || *a > 200) continue;
                // The mark is part of the key, so 3 and 3+ both get a clause while a repeated 3
                // gets only one.
                if (!seen.insert({*a, plus}).second) continue;
                std::snprintf(b, sizeof b, "(CLng((ZQHORSE.SEINEN) / 10000) %s %d)", plus ? "<=" : "=", y - *a + 1);
                parts.push_back(b);
            }
        }
        c = or_group(parts);
        return true;
    }
    case 3: {
        std::vector<std::string> parts;
        bool high = false;
        for (int v : int_items(value)) {
            // Codes from 8 up share one clause. Comparing as text works because the codes are
            // written with two digits.
            if (v >= 8) high = true;
            else if (v >= 0) {
                std::snprintf(b, sizeof b, "((ZQHORSE.KEIROCD) = '%02d')", v);
                parts.push_back(b);
            }
        }
        if (high) parts.push_back("((ZQHORSE.KEIROCD) >= '08')");
        c = or_group(parts);
        return true;
    }
    case 4: {
        std::set<int> marks;
        for (int v : int_items(value)) {
            if (v < 0 || v > 49) continue;
            marks.insert(v);
            for (int m : implied_marks(v)) marks.insert(m);
        }
        // With no usable mark the clause must stay empty, as IN () is not valid SQL. For mark 1
        // the list becomes '01','07'.
        if (marks.empty()) return true;
        std::string list;
        for (int m : marks) {
            std::snprintf(b, sizeof b, ",'%02d'", m);
            list += b;
        }
        c = std::string("((") + who + ".UMAKICD) IN (" + list.substr(1) + "))";
        return true;
    }
    case 5: {
        std::vector<std::string> parts;
        for (int v : int_items(value)) {
            if (v >= 1 && v <= 3) std::snprintf(b, sizeof b, "((%s.RTMKMM) = '%01d')", who, v);
            else if (v == 4) std::snprintf(b, sizeof b, "((%s.RTMKMM) = ' ')", who);
            else continue;
            parts.push_back(b);
        }
        c = or_group(parts);
        return true;
    }
    case 6: case 7: case 8: case 9: case 10: case 11: {
        // Indexed by case number less 6, so H and R at the end of the table use the same columns
        // as HH and HR at its start.
        static const char* const cols[] = {"SYOKIN", "SSYOKIN", "HSYOKIN", "HSSYOKIN", "SYOKIN", "SSYOKIN"};
        Marked m = marked_value(value);
        auto v = int32_value(m.rest);
        // A text for which too_big holds refuses the condition; any other text that is no number
        // only drops this clause.
        if (!v) return !too_big(m.rest);
        long long x = static_cast<long long>(*v) * 10;
        // The product is formed in 64 bits and must fit into 32: 214748364 still passes as
        // 2147483640, and 214748365 is refused.
        if (x > INT32_MAX || x < INT32_MIN) return false;
        std::snprintf(b, sizeof b, "((ZQHORSE.%s) %s %lld)", cols[index - 6], m.op, x);
        c = b;
        return true;
    }
    case 12: case 13: case 14: {
        Marked m = marked_value(value);
        auto v = int32_value(m.rest);
        if (!v) return !too_big(m.rest);
        std::string sum = "((";
        // The counts are cumulative: key 1 adds up position 1, key 2 positions 1 and 3, key 3
        // positions 1, 3 and 5. The sum times 100 over all runs is the percentage that is
        // compared. The closing 0 takes up the last "+".
        for (int k = 0; k <= index - 12; ++k) sum += "(" + count_terms(1 + 2 * k) + ")+";
        sum += "0)*100)";
        c = "(CLng((" + sum + "/(" + runs_total() + ")+0.5))" + m.op + std::to_string(*v) + ")";
        return true;
    }
    case 15: case 16: case 17: case 18: case 19: {
        static const char* const cols[] = {"FNAME", "MNAME", "KYUSYA", "BANUSI", "SEISAN"};
        // Only KYUSYA and BANUSI move to ZQSEI2 when uds is set; the other three names are always
        // looked up in ZQHORSE.
        const char* table = uds && (index == 17 || index == 18) ? "ZQSEI2" : "ZQHORSE";
        c = std::string("((") + table + "." + cols[index - 15] + ")=" + bound_text(first_item(value), values) + ")";
        return true;
    }
    case 20: {
        int code = find_breed_code(first_item(value).c_str());
        // A name without a code does not drop the clause but looks for horses whose SANTICD is
        // blank.
        if (code < 0) c = "((ZQHORSE.SANTICD)='   ')";
        else {
            std::snprintf(b, sizeof b, "((ZQHORSE.SANTICD)='%03d')", code);
            c = b;
        }
        return true;
    }
    default:
        return true;
    }
}

}  // namespace

// uds and mode are captured by reference and filled by convert_condition before the first clause
// is written. The name is handled here because it alone needs the match mode.
void* conv_umacmd(const char* condition) {
    int uds = 0, mode = 1;
    return convert_condition(
        condition, scmd_horse, kHorseKeys, &uds,
        [&](const std::vector<ConditionEntry>& entries) {
            mode = match_mode(entries);
            return true;
        },
        [&](int index, const std::string& value, std::string& c, std::vector<std::string>& values) {
            if (index == 0) {
                c = name_clause(uds ? "ZQSEI2.KBAMEI" : "ZQHORSE.KBAMEI", first_item(value), mode, values);
                return true;
            }
            return horse_clause(index, value, c, values, uds);
        });
}

// The braces fill JoinedSelect by position, so they must follow the order of its members.
// set_horse_age runs on each record once its columns are stored.
void* get_uma2cmd_sp(const void* block) {
    JoinedSelect s{"ZQHORSE.UMACD",   "ZQHORSE",        0,       sizeof(_tagZQBUMAREC), horse_layout,
                   horse_layout_columns, "ZQHORSE.UMACD<>'       '", "ZQHORSE.KBAMEI", "競走馬検索中", scmd_horse,
                   0,                 set_horse_age};
    return run_joined_select(block, s);
}
