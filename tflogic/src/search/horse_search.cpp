// The horse master's fetches besides the one by code and the detail horse
// search with its prize and rate filter.
#include "tflogic/horse_search.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "query/bound.h"
#include "condition.h"
#include "scmd_build.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/code_table.h"
#include "tflogic/scp.h"
#include "win/text.h"
#include "win/clock.h"
#include "zq_catalog.h"
#include "zq_query.h"

using namespace tflogic_detail;

// The year comes from the local clock, so NENREI shows the age at the time of the fetch. From 2001
// on it is the plain year difference, up to 2000 one more: a horse born in 1998 gets "03" in both
// 2000 and 2001. The two digits are copied without a terminator.
void set_horse_age(char* rec) {
    auto* h = reinterpret_cast<_tagZQBUMAREC*>(rec);
    int y = win::local_time().year;
    int born = mui(h->SEINEN, 4);
    char age[16];
    std::snprintf(age, sizeof age, "%02d", y > 2000 ? y - born : y - born + 1);
    std::memcpy(h->NENREI, age, 2);
}

// Terms in the command must end with "&", because the sort term given here does not start with
// one.
void* fetch_horses(const char* command) {
    FetchSpec spec{0, sizeof(_tagZQBUMAREC), horse_layout, horse_layout_columns, "kbamei+bo=a&", "競走馬", 0,
                   set_horse_age};
    return fetch_records(command, spec);
}

// Adds up six text fields, each holding four two-digit counts: "01020304" adds 1 to w, 2 to s, 3
// to t and 4 to o.
HorseRuns horse_runs(const _tagZQBUMAREC& h) {
    HorseRuns r{0, 0, 0, 0};
    for (const char* f : {h.SRTOTAL, h.SLTOTAL, h.DRTOTAL, h.DLTOTAL, h.TTOTAL, h.HTOTAL}) {
        r.w += mui(f, 2);
        r.s += mui(f + 2, 2);
        r.t += mui(f + 4, 2);
        r.o += mui(f + 6, 2);
    }
    return r;
}

// Gives a percentage in tenths, rounded half up: 2 of 3 is 20000 / 3 = 6666, plus 5 is 6671,
// divided by 10 is 667, meaning 66.7%. Without runs the rate is 0. The product is taken in 64 bits
// so that a large n cannot overflow.
int rate_tenths(int n, int runs) {
    if (runs <= 0) return 0;
    return static_cast<int>((static_cast<long long>(n) * 10000 / runs + 5) / 10);
}

// Null means a malformed code or a failed fetch; the all-zero code gives an empty array without a
// query.
void* get_uma2mcode(const char* mcode) {
    if (!is_full_code(mcode, 7)) return nullptr;
    if (mui(mcode, 7) == 0) return alloc_data(sizeof(_tagZQBUMAREC), 0);
    return fetch_horses(("mcode=" + std::string(mcode, 7) + "&").c_str());
}

void* get_umahm() {
    static const ColumnLayout layout[] = {TEXT_COLUMN(_tagUMAHMREC, UMACD), TEXT_COLUMN(_tagUMAHMREC, BAMEI)};
    FetchSpec spec{239, sizeof(_tagUMAHMREC), layout, 2, "bamei+bo=a&", "競走馬・母", 0, nullptr};
    return fetch_records("", spec);
}

// The flag switches query and sort column together; both queries fill the same NAME field.
void* get_umabase(int flag) {
    static const ColumnLayout layout[] = {TEXT_COLUMN(_tagUMABASEREC, NAME)};
    FetchSpec spec{flag ? 241 : 240, sizeof(_tagUMABASEREC), layout, 1, flag ? "seisan+bo=a&" : "banusi+bo=a&",
                   "馬主・生産者", 0, nullptr};
    return fetch_records("", spec);
}

// ---------------------------------------------------------------------------
// The detail horse search.

namespace {

// A prize or rate key with its comparison: "HH>>" and the like.
struct FigureTest {
    int figure;  // 0..3 the four amounts, 4..6 the three rates
    int op;      // 0 ">>", 1 "<<", 2 ">", 3 "<"
    // In units of 10000 for the amounts and in percent for the rates; passes scales it before
    // comparing.
    double v;
};

// Splits a key into figure and comparison, writing the outputs only on success. The rest after the
// name must equal an operator completely, so the table's order does not matter: "HR>>" starts with
// "H", but "R>>" is no operator and the loop goes on to "HR".
bool figure_key(const std::string& key, int* figure, int* op) {
    static const char* const ops[] = {">>", "<<", ">", "<"};
    static const struct {
        const char* name;
        int figure;
    } names[] = {{"HH", 0}, {"H", 0}, {"HR", 1}, {"R", 1}, {"SH", 2}, {"SR", 3}, {"1", 4}, {"2", 5}, {"3", 6}};
    for (const auto& n : names) {
        size_t len = std::strlen(n.name);
        if (key.compare(0, len, n.name) != 0) continue;
        for (int o = 0; o < 4; ++o) {
            if (key.substr(len) == ops[o]) {
                *figure = n.figure;
                *op = o;
                return true;
            }
        }
    }
    return false;
}

// Joins the leading seven digits with the last three: "0001234" and "567" make 1234567. Ten digits
// do not fit 32 bits, hence the 64-bit product.
long long amount(const char* first, const char* second) {
    return static_cast<long long>(mui(first, 7)) * 1000 + mui(second, 3);
}

bool passes(const _tagZQBUMAREC& h, const FigureTest& t) {
    double value, bound;
    if (t.figure < 4) {
        const char* f[4][2] = {{h.SYOKIN, h.SYOKIN3}, {h.SSYOKIN, h.SSYOKIN3}, {h.HSYOKIN, h.HSYOKIN3},
                               {h.HSSYOKIN, h.HSSYOKIN3}};
        value = static_cast<double>(amount(f[t.figure][0], f[t.figure][1]));
        // A condition value of 500 becomes 5000000, which equals a stored "0005000" with "000".
        bound = t.v * 10000;
    } else {
        HorseRuns r = horse_runs(h);
        // The rates are cumulative: figure 5 includes the w runs, figure 6 both w and s.
        int n = t.figure == 4 ? r.w : t.figure == 5 ? r.w + r.s : r.w + r.s + r.t;
        value = rate_tenths(n, r.runs());
        bound = t.v * 10;
    }
    return compare(value, t.op, bound);
}

// The list of a key's items, "08" standing for every colour from 08 on.
std::string colour_list(const std::string& value) {
    std::string out;
    for (const std::string& item : value_items(value)) {
        auto n = int32_value(item);
        // The list "01:09" becomes "01:08+"; an item that is no number passes unchanged.
        out += (out.empty() ? "" : ":") + (n && *n >= 8 ? std::string("08+") : item);
    }
    return out;
}


}  // namespace

// Works in two stages: most keys become terms of the database command, while prize and rate keys
// are collected as tests and applied to the fetched records. A key that matches neither kind is
// ignored.
void* get_uma2cmd(const char* condition) {
    std::vector<ConditionEntry> entries = parse_condition(condition);
    if (entries.empty()) return nullptr;
    // Taken from the whole list before the loop, so the name term does not depend on where the
    // mode stands in the condition.
    int mode = match_mode(entries);
    std::string cmd;
    std::vector<FigureTest> tests;
    for (const ConditionEntry& e : entries) {
        const std::string& k = e.key;
        int figure, op;
        if (k == "N") {
            cmd += name_term(first_item(e.value), mode, "kbamei");
        } else if (k == "S") {
            cmd += list_terms(e.value, "seibet", 0);
        } else if (k == "A") {
            cmd += age_terms(e.value, "seinen", 0);
        } else if (k == "C") {
            cmd += list_terms(colour_list(e.value), "keirocd", 0);
        } else if (k == "K") {
            cmd += list_terms(e.value, "umakicd", 0);
        } else if (k == "P") {
            // Region 4 is the blank field.
            std::string t = list_terms(e.value, "rtmkmm", 0);
            // Replacing across the finished term works only because the column name "rtmkmm"
            // contains no "4".
            std::replace(t.begin(), t.end(), '4', ' ');
            cmd += t;
        } else if (k == "SNT") {
            int code = find_breed_code(first_item(e.value).c_str());
            // An unknown breed ends the search with an empty result, whatever the other keys ask
            // for.
            if (code < 0) return alloc_data(sizeof(_tagZQBUMAREC), 0);
            char b[32];
            std::snprintf(b, sizeof b, "santicd=%03d&", code);
            cmd += b;
        } else if (k == "FN" || k == "MN" || k == "STN" || k == "BNS" || k == "SSN") {
            const char* field = k == "FN"    ? "fname"
                                : k == "MN"  ? "mname"
                                : k == "STN" ? "kyusya"
                                : k == "BNS" ? "banusi"
                                             : "seisan";
            cmd += list_terms(e.value, field, 0);
        } else if (figure_key(k, &figure, &op)) {
            std::optional<double> v = decimal_value(e.value);
            // Rates go through the integer parser instead of the decimal one. A value that does
            // not parse fails the whole search rather than dropping its test.
            if (figure >= 4) {
                auto i = int32_value(e.value);
                v = i ? std::optional<double>(*i) : std::nullopt;
            }
            if (!v) return nullptr;
            tests.push_back(FigureTest{figure, op, *v});
        }
    }
    void* recs = fetch_horses(cmd.c_str());
    if (!recs || tests.empty()) return recs;
    return keep_records(recs, sizeof(_tagZQBUMAREC), offsetof(_tagZQBUMAREC, KBAMEI), 30, [&](const char* rec) {
        // The tests are joined by AND: the first one that fails drops the horse.
        for (const FigureTest& t : tests)
            if (!passes(*reinterpret_cast<const _tagZQBUMAREC*>(rec), t)) return false;
        return true;
    });
}

// ---------------------------------------------------------------------------
// Dam sires.

namespace {

// Entries match the columns of query 235 by position, so the skips before MFCODE are needed. The
// count of 10 is repeated at both places that use this table.
const ColumnLayout kDamSireLayout[] = {
    SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN, NUM_COLUMN(_tagUMADIMSIRE, MFCODE),
    TEXT_COLUMN(_tagUMADIMSIRE, MFNAME), SKIP_COLUMN, SKIP_COLUMN, SKIP_COLUMN,
};

// One record per dam sire of rows sorted by its code.
void* distinct_dam_sires(void* rows) {
    auto* r = static_cast<_tagUMADIMSIRE*>(rows);
    if (!r) return nullptr;
    int n = get_rec_size(r), kept = 0;
    for (int i = 0; i < n; ++i) {
        // Compares with the last kept row only, which is why the rows must arrive sorted by
        // MFCODE: A, A, B keeps two rows, but A, B, A would keep three.
        if (kept > 0 && std::memcmp(r[kept - 1].MFCODE, r[i].MFCODE, sizeof r[i].MFCODE) == 0) continue;
        r[kept++] = r[i];
    }
    if (kept == n) return r;
    // When shrinking fails the old array is still owned here and has to be released.
    void* cut = realloc_data(r, sizeof(_tagUMADIMSIRE), kept);
    if (!cut) release_data(r);
    return cut;
}

// The sort by mfcode is what distinct_dam_sires depends on; another order would leave duplicates.
void* fetch_dam_sires(const std::string& command) {
    FetchSpec spec{235, sizeof(_tagUMADIMSIRE), kDamSireLayout, 10, "mfcode+bo=a&", "競走馬・母父", 0, nullptr};
    return distinct_dam_sires(fetch_records(command.c_str(), spec));
}

}  // namespace

void* get_umadimsire2code(const char* mfcode) {
    if (!is_full_code(mfcode, 7)) return nullptr;
    if (mui(mfcode, 7) == 0) return alloc_data(sizeof(_tagUMADIMSIRE), 0);
    return fetch_dam_sires("mfcode=" + std::string(mfcode, 7) + "&");
}

void* get_umadimsire2name(const char* mfname) {
    if (!mfname) return nullptr;
    std::string name(mfname, win::whole_chars(mfname, 34));
    // The name is bound: an "&" or a quote in it is the name's own.
    std::string sql = std::string(zqb_select_text(235)) + "WHERE MFNAME=? ORDER BY MFCODE";
    cb_SCP_wnd("競走馬・母父", 0, 0);
    // Counting comes first because the result array is allocated before the rows are read.
    int n = count_bound("select count(*) from ZQHORSEFM where MFNAME=?", {name});
    if (n < 0) return nullptr;
    if (n == 0) return alloc_data(sizeof(_tagUMADIMSIRE), 0);
    bool none = false;
    void* st = run_bound(sql.c_str(), {name}, &none);
    // The flag tells an empty result from a failed statement; rows can also vanish between the
    // count and this select.
    if (!st) return none ? alloc_data(sizeof(_tagUMADIMSIRE), 0) : nullptr;
    auto* recs = static_cast<char*>(alloc_data(sizeof(_tagUMADIMSIRE), n));
    // A failed allocation is turned into -1 so that it still passes the statement release below.
    int rows = recs ? read_rows(st, recs, n, sizeof(_tagUMADIMSIRE), kDamSireLayout, 10) : -1;
    ZQB_freehstmt(static_cast<SQLHSTMT>(st));
    if (rows < 0) {
        release_data(recs);
        return nullptr;
    }
    return distinct_dam_sires(recs);
}

// Only the key N is used. A condition that has other keys but no N fetches the complete list.
void* get_umadimsire2cmd(const char* condition) {
    std::vector<ConditionEntry> entries = parse_condition(condition);
    if (entries.empty()) return nullptr;
    std::string cmd;
    if (const std::string* n = condition_value(entries, "N")) {
        std::string name = first_item(*n);
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        cmd += name_term(name, match_mode(entries), "mfname", false);
    }
    return fetch_dam_sires(cmd);
}

// Returns one horse record in which only UMACD, SYUBOCD and FNAME are filled, taken from the first
// row.
void* get_sirecode_uma2code(const char* umacd) {
    if (!is_full_code(umacd, 7)) return nullptr;
    std::string code(umacd, 7);
    bool none = false;
    auto st = static_cast<SQLHSTMT>(run_bound("select SYUBOCD,FNAME from ZQHORSE where UMACD=?", {code}, &none));
    if (!st) return none ? alloc_data(sizeof(_tagZQBUMAREC), 0) : nullptr;
    char sire[64] = "", name[128] = "";
    int a = ZQB_sqlgetdata2(st, 2, 1, sire, sizeof sire);
    int b = a == 0 ? ZQB_sqlgetdata2(st, 2, 2, name, sizeof name) : -1;
    // Released before the results are checked, so success and failure share one release.
    ZQB_freehstmt(st);
    if (a != 0 || b < 0) return nullptr;
    auto* h = static_cast<_tagZQBUMAREC*>(alloc_data(sizeof(_tagZQBUMAREC), 1));
    if (!h) return nullptr;
    // Fields that are not filled read as blank text rather than as zero bytes.
    std::memset(h, ' ', sizeof *h);
    std::memcpy(h->UMACD, code.data(), 7);
    str2buf_ex(h->SYUBOCD, sire, ' ', 0, sizeof h->SYUBOCD);
    str2buf_ex(h->FNAME, name, ' ', 0, sizeof h->FNAME);
    return h;
}
