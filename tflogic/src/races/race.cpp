// Race result records and their fetches.
#include "tflogic/race.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "query/bound.h"
#include "tfbase/records.h"
#include "tflogic/scp.h"
#include "zq_catalog.h"
#include "zq_odbc.h"
#include "zq_query.h"

// Fetches races and their runners into fixed-width text records. A command string of field
// conditions becomes a select with bound values, whose columns are stored by place through the
// layout tables here, and a finishing step fills the fields no column supplies. Runner fetches add
// their own order and limit to the select; race fetches share race_spec and can have lap texts
// added by a second query for each race. The returned blocks belong to the caller, and a few
// functions sort or condense the result in memory first.
#define T(f) TEXT_COLUMN(_tagRACERMREC, f)
#define N(f) NUM_COLUMN(_tagRACERMREC, f)
// Entries pair with the select's columns by position, so a column that is selected but not kept
// still needs its SKIP_COLUMN; dropping one would shift every later value into the wrong field.
const ColumnLayout race_layout[] = {
    T(RACECD), N(NE), N(GA), N(HI), T(KAI), SKIP_COLUMN /* BASYOCD */, T(KAISAI), SKIP_COLUMN /* RACE */, T(YOUBI),
    T(KOURYU), T(CYUTI), T(IPNTOK), T(HIRSYO), T(BEBAHNCD), T(BEBAHN), T(JYOHUK1), T(JYOHUK2), T(NSEIGEN), T(JYONS),
    T(JYOKEN1), T(KUMI1), T(IJYOIKA), T(JYOKEN2), T(KUMI2), T(MAEURIF), T(HASOU), T(STIMER), T(STIMEO), T(TENKI),
    T(BABA), T(SEED), N(JUKAIS), T(TOKU15), T(TOKU7), T(CRECFLG), N(CRNEGAHI), T(CRTIME), T(CRKBAMEI), N(CRKINRYO),
    T(CRKISYU), N(KRNEGAHI), T(KRTIME), T(KRKBAMEI), N(KRKINRYO), T(KRKISYU), T(KRBASYOCD), N(RRNEGAHI), T(RRTIME),
    T(RRKBAMEI), N(RRKINRYO), T(RRKISYU), T(RRBASYOCD), T(GRADE), T(SHIBADA), T(USA), T(UTISOTO), T(COURSE),
    T(KYORI), N(TOSU), N(TRITOS), T(PACE), N(SHOKIN[0]), N(SHOKIN[1]), N(SHOKIN[2]), N(SHOKIN[3]), N(SHOKIN[4]),
    N(SHOKIN[5]), N(SHOKIN[6]), N(HUKASYO), T(THAI[0]), T(THAI[1]), T(THAI[2]), T(HHAI[0]), T(HHAI[1]), T(HHAI[2]),
    T(HHAI[3]), T(HHAI[4]), T(WHAI[0]), T(WHAI[1]), T(WHAI[2]), T(UHAI[0]), T(UHAI[1]), T(UHAI[2]), T(WDUHAI[0]),
    T(WDUHAI[1]), T(WDUHAI[2]), T(WDUHAI[3]), T(WDUHAI[4]), T(WDUHAI[5]), T(WDUHAI[6]), T(UTANHAI[0]),
    T(UTANHAI[1]), T(UTANHAI[2]), T(UTANHAI[3]), T(UTANHAI[4]), T(UTANHAI[5]), T(TRENHAI[0]), T(TRENHAI[1]),
    T(TRENHAI[2]), T(TTR[0]), T(TTR[1]), T(TTR[2]), T(TTR[3]), T(TTR[4]), T(TTR[5]), T(JPNFLG),
};
const int race_layout_columns = static_cast<int>(std::size(race_layout));

const ColumnLayout race_laps_layout[] = {
    SKIP_COLUMN /* RACECD */, T(AGA8), T(RTIME), T(KEIKA[0]), T(KEIKA[1]), T(KEIKA[2]), T(KEIKA[3]), T(KEIKA[4]),
    T(KEIKA[5]), T(KEIKA[6]), T(KEIKA[7]), T(KEIKA[8]), T(HSOU[0]), T(HSOU[1]), T(HSOU[2]), T(HSOU[3]), T(HSOU[4]),
    T(HSOU[5]),
};
const int race_laps_layout_columns = static_cast<int>(std::size(race_laps_layout));
#undef T
#undef N

#define T(f) TEXT_COLUMN(_tagRACERHREC, f)
#define N(f) NUM_COLUMN(_tagRACERHREC, f)
const ColumnLayout runner_layout[] = {
    T(DATAFLG), T(RACECD), T(UMACD), N(NE), SKIP_COLUMN /* GA */, SKIP_COLUMN /* HI */, N(KAI),
    SKIP_COLUMN /* BASYOCD */, N(KAISAI), SKIP_COLUMN /* RACE */, T(YOUBI), SKIP_COLUMN /* KOURYU */, T(CYUTI),
    T(IPNTOK), T(HIRSYO), T(BEBAHNCD), T(BEBAHN), T(JYOHUK1), T(JYOHUK2), T(NSEIGEN), T(JYONS), T(JYOKEN1),
    T(KUMI1), T(IJYOIKA), T(JYOKEN2), T(KUMI2), T(TENKI), T(BABA), T(SEED), N(JUKAIS), T(TOKU15), T(TOKU7),
    T(GRADE), T(SHIBADA), T(USA), T(UTISOTO), T(COURSE), N(KYORI), N(TOSU), N(TRITOS), T(PACE), N(WAKBAN),
    N(UMABAN), N(GATE), T(KBAMEI), T(UMAKICD), T(SEIBET), N(NENREI), T(BANUSI), T(BBANUSI), T(BLINK), N(KINRYO),
    N(BATAI), T(ZOUGEN), T(BKISYCD), T(KISYU), T(BKISYU), T(TOUZAI), T(KISYOZOK), T(BKKYUSCD), T(MINARAI),
    T(KAWARIF), T(BKYUSCD), T(KYUSYA), T(BKYUSYA), T(KYSYOZOK), T(RTMKMM), T(BYOSO), T(YOSO), T(TKKFLG),
    T(TKKSKYCD), N(TKNEGAHI), T(TKBASYO), T(TKCOURSE), T(TKBABA), T(TK8F), T(TK7F), T(TK6F), T(TK5F), T(TK4F),
    T(TK3F), T(TK1F), T(TKNANBU), T(TKASIRO), T(TKYAJIR), T(TKZF), N(NINKI), T(ODDS), T(CYAKJUN), T(CYAKFUK),
    T(NYUCYAK), T(TKESIF), N(SPSISU), T(RECNIN), T(KTIME), T(CYAKUS1), T(CYAKUS2), T(TIMESA), T(UZENH3), T(UKOUH3),
    N(TUKA[0]), N(TUKA[1]), N(TUKA[2]), N(TUKA[3]), T(ITID4), T(KBASYO), T(BM1OR2), T(BM1OR2TIME), T(SYUBOCD),
};
const int runner_layout_columns = static_cast<int>(std::size(runner_layout));
#undef T
#undef N

namespace {

// The dam-sire join (catalogue 237) selects MAEURIF, HASOU, STIMER and
// STIMEO of ZQSEI2 after KUMI2, which the runner record does not keep.
struct JoinedLayout {
    std::vector<ColumnLayout> columns;
    JoinedLayout() {
        // KUMI2 is the 26th entry of runner_layout, so entries 0 to 25 come before the gap and
        // TENKI, entry 26, follows it. An entry added or removed before KUMI2 changes this number.
        constexpr int after_kumi2 = 26;
        columns.reserve(runner_layout_columns + 4);
        columns.assign(runner_layout, runner_layout + after_kumi2);
        columns.insert(columns.end(), 4, SKIP_COLUMN);
        columns.insert(columns.end(), runner_layout + after_kumi2, runner_layout + runner_layout_columns);
    }
};
const JoinedLayout joined_layout;

}  // namespace

// Hands out tables that live as long as the program, so callers must not free them. For 237 the
// count is four higher than runner_layout_columns, so pointer and count have to be used together.
const ColumnLayout* runner_layout_of(int query, int* columns) {
    if (query == 237) {
        *columns = static_cast<int>(joined_layout.columns.size());
        return joined_layout.columns.data();
    }
    *columns = runner_layout_columns;
    return runner_layout;
}

namespace {

void finish_race(char* rec) { std::memcpy(reinterpret_cast<_tagRACERMREC*>(rec)->FIXED, "00000000", 8); }

void finish_runner(char* rec) {
    auto* r = reinterpret_cast<_tagRACERHREC*>(rec);
    std::memcpy(r->TOSU2, r->TOSU, 2);
    std::memcpy(r->FIXED, "00000000", 8);
}

// The latest runs: the race day of the code first, then the order of the
// order-2 fetch sorted by that day. The engine's own substr (the code is
// digits), so the order does not hang on the Access extension being loaded.
constexpr const char* kLatestOrder = "substr(racecd, 3, 8) desc, negahi, basyocd desc, race desc, umaban desc";

// The command's values are bound (make_query_bound), so one compiled
// select serves every race. layout: the catalogue's runner layout, or one
// with columns left out.
void* select_runners(const tflogic_detail::QuerySql& q, int query, const ColumnLayout* layout = nullptr) {
    int columns = 0;
    const ColumnLayout* whole = runner_layout_of(query, &columns);
    // columns comes from the catalogue's layout even when another is passed, so a narrowed layout
    // must keep the same number of entries and disable the unwanted ones instead of removing them.
    return tflogic_detail::select_records_bound(q.sql, q.values, sizeof(_tagRACERHREC), ' ', layout ? layout : whole,
                                                columns, finish_runner, "成績出走馬");
}

// The runners of the command's select followed by `tail` (order, limit).
void* runner_results_with(const char* command, int query, const std::string& tail,
                          const ColumnLayout* layout = nullptr) {
    tflogic_detail::QuerySql q = tflogic_detail::make_query_bound(query, command ? command : "");
    if (!q.sql.empty()) q.sql += tail;
    return select_runners(q, query, layout);
}

// Any order other than 0 and 1 falls to umaban descending, which get_race2code_uno_2 and
// get_1h_race2code ask for with 2. The leading blank keeps the tail apart from the select it is
// appended to.
std::string runner_order_tail(int order) {
    std::string tail = " order by negahi, basyocd desc, race desc, ";
    tail += order == 0 ? "umaban" : order == 1 ? "cyakfuk, cyakjun" : "umaban desc";
    return tail;
}

}  // namespace

// The last two characters are the race number, and "00" there stands for every race of that day
// and course: "052024010600" becomes the range from "052024010600" to "052024010699". Other codes
// ask for one race by equality. The first 12 characters of racecode must be readable.
std::string race_code_command(const char* racecode) {
    std::string code(racecode, 12);
    if (code.compare(10, 2, "00") == 0) {
        // A key range keeps the select on the index, which a LIKE prefix
        // would not.
        std::string day = code.substr(0, 10);
        return "racecd+>>=" + day + "00&racecd+<<=" + day + "99";
    }
    return "racecd=" + code;
}

namespace {

const FetchSpec race_spec{4, sizeof(_tagRACERMREC), race_layout, race_layout_columns,
                          "&negahi+bo=a&basyocd+bb=a&race+bb=a", "成績", ' ', finish_race};

}  // namespace

void* race_results_by_cmd(const char* command) { return fetch_records(command, race_spec); }

// Takes over the block: it comes back with the laps filled in, or is released and null returned.
// Null passes straight through, so a fetch can be wrapped in this call without a check. Each race
// costs one more query.
void* add_race_laps(void* races) {
    if (!races) return nullptr;
    int n = get_rec_size(races);
    if (n == 0) return races;
    cb_SCP_wnd("成績", n, 0);
    auto* recs = static_cast<_tagRACERMREC*>(races);
    // All bytes from AGA8 up to FIXED are replaced from the lap row, so a field placed in that
    // span must also be filled by race_laps_layout or its value is lost. FIXED itself stays as
    // finish_race wrote it.
    constexpr size_t from = offsetof(_tagRACERMREC, AGA8), to = offsetof(_tagRACERMREC, FIXED);
    for (int i = 0; i < n; ++i) {
        const std::string code(recs[i].RACECD, 12);
        const tflogic_detail::QuerySql q = tflogic_detail::make_query_bound(200, ("racecd=" + code).c_str());
        auto* laps = static_cast<_tagRACERMREC*>(tflogic_detail::select_records_bound(
            q.sql, q.values, sizeof(_tagRACERMREC), ' ', race_laps_layout, race_laps_layout_columns));
        if (!laps) {
            release_data(races);
            return nullptr;
        }
        // No lap row: the race keeps its blank lap texts.
        if (get_rec_size(laps) > 0)
            std::memcpy(reinterpret_cast<char*>(&recs[i]) + from, reinterpret_cast<char*>(laps) + from, to - from);
        release_data(laps);
    }
    return races;
}

void* race_results_laps_by_cmd(const char* command) { return add_race_laps(race_results_by_cmd(command)); }

void* runner_results_by_cmd(const char* command, int query, int order) {
    return runner_results_with(command, query, runner_order_tail(order));
}

void* latest_runner_results(const char* command, int n) {
    // The database hands over only the rows kept.
    std::string tail = std::string(" order by ") + kLatestOrder;
    if (n >= 0) tail += " limit " + std::to_string(n);
    return runner_results_with(command, 8, tail);
}

// Gives the latest n runs of each horse in one query. For n = 3, a horse with five matching runs
// gets zenno 1 to 5 in the inner select and keeps 1 to 3; a horse with two keeps both. A negative
// n keeps them all.
void* latest_runner_results_each(const char* command, int n) {
    const tflogic_detail::QuerySql q = tflogic_detail::make_query_bound(8, command ? command : "");
    const std::string& select = q.sql;
    // The catalogue's text is cut at this exact string: the part before it supplies the column
    // list, and the part from it on, with the command's conditions, goes into the inner select. A
    // missing match, an empty select included, ends in null.
    const size_t from = select.find(" FROM ZQSEI2 ");
    if (from == std::string::npos) return nullptr;
    // One statement for all: each horse's rows numbered in the order above
    // over the row ids only, then the rows kept read whole by row id.
    std::string sql = select.substr(0, from) +
                      " FROM ZQSEI2 INNER JOIN (SELECT rowid AS zrow, row_number() over (partition by umacd order by " +
                      kLatestOrder + ") AS zenno" + select.substr(from) + ") AS z ON ZQSEI2.rowid = z.zrow";
    // The filter sits outside because a window function's number cannot be tested in the where
    // clause of the select that computes it.
    if (n >= 0) sql += " WHERE z.zenno <= " + std::to_string(n);
    sql += " ORDER BY ZQSEI2.umacd, z.zenno";
    // The markers all stand in the inner select, in the command's order.
    return select_runners({sql, q.values}, 8);
}

void* get_race2code_1_ex(const char* racecode, int flag) {
    if (!is_full_code(racecode)) return nullptr;
    const std::string code(racecode, 12);
    void* races = fetch_records(race_code_command(code.c_str()).c_str(), race_spec);
    return flag == 0 ? add_race_laps(races) : races;
}

namespace {

// Blank, "36" and "37" come first.
std::string status_key(const char* s) {
    // Two blanks sort before digits, and sharing them puts these statuses level with blank ones,
    // so the place then decides.
    if ((s[0] == '3' && (s[1] == '6' || s[1] == '7'))) return "  ";
    return std::string(s, 2);
}

}  // namespace

namespace {

// A layout reading only the fields named (matched by their place in the
// record); the other columns are left out of the select.
std::vector<ColumnLayout> only(const ColumnLayout* whole, int columns, const ColumnLayout* fields, int count) {
    // Unwanted entries get width 0 but keep their position, so the remaining ones still match the
    // columns by place. Fields are compared by offset alone, so the width given in the caller's
    // list has no effect.
    std::vector<ColumnLayout> layout(whole, whole + columns);
    for (ColumnLayout& c : layout)
        if (std::none_of(fields, fields + count, [&](const ColumnLayout& f) { return f.offset == c.offset; }))
            c.width = 0;
    return layout;
}

}  // namespace

void* get_race2code_1_fields(const char* racecode, const ColumnLayout* fields, int count) {
    if (!is_full_code(racecode) || !fields || count < 0) return nullptr;
    const std::vector<ColumnLayout> layout = only(race_layout, race_layout_columns, fields, count);
    FetchSpec spec = race_spec;
    spec.layout = layout.data();
    const std::string code(racecode, 12);
    return fetch_records(race_code_command(code.c_str()).c_str(), spec);
}

void* get_race2code_2_fields(const char* racecode, const ColumnLayout* fields, int count) {
    if (!is_full_code(racecode) || !fields || count < 0) return nullptr;
    int columns = 0;
    const ColumnLayout* whole = runner_layout_of(8, &columns);
    const std::vector<ColumnLayout> layout = only(whole, columns, fields, count);
    const std::string code(racecode, 12);
    return runner_results_with(("racecd=" + code).c_str(), 8, runner_order_tail(0), layout.data());
}

void* get_race2code_2(const char* racecode, int order) {
    if (!is_full_code(racecode)) return nullptr;
    const std::string code(racecode, 12);
    void* a = runner_results_with(("racecd=" + code).c_str(), 8, runner_order_tail(order));
    // The database sorts status codes as they stand, which would put "36" and "37" after blank
    // ones. The records are sorted again by day, status_key, place and UMABAN, all fixed width, so
    // comparing the joined strings compares field by field: a "36" with place 05 falls between
    // blank-status places 04 and 06.
    if (a && order == 1) {
        auto* r = static_cast<_tagRACERHREC*>(a);
        std::stable_sort(r, r + get_rec_size(a), [](const _tagRACERHREC& x, const _tagRACERHREC& y) {
            auto key = [](const _tagRACERHREC& h) {
                return std::string(h.RACECD + 2, 8) + status_key(h.CYAKFUK) + std::string(h.CYAKJUN, 2) +
                       std::string(h.UMABAN, 2);
            };
            return key(x) < key(y);
        });
    }
    return a;
}

void* get_race2code_uno_2(const char* racecode, const char* umaban) {
    if (!is_full_code(racecode) || !is_full_code(umaban, 2)) return nullptr;
    std::string cmd = "racecd=" + std::string(racecode, 12) + "&umaban+I=" + std::string(umaban, 2);
    return runner_results_by_cmd(cmd.c_str(), 8, 2);
}

// There is no limit on the rows, so two horses sharing first place both come back.
void* get_1h_race2code(const char* racecode) {
    if (!is_full_code(racecode)) return nullptr;
    std::string cmd = "racecd=" + std::string(racecode, 12) + "&cyakjun=01";
    return runner_results_by_cmd(cmd.c_str(), 8, 2);
}

void* get_exprize2code(const char* racecode) {
    if (!is_full_code(racecode)) return nullptr;
    std::string cmd = "racecd=" + std::string(racecode, 12);
    auto* races = static_cast<_tagRACERMREC*>(race_results_by_cmd(cmd.c_str()));
    if (!races) return nullptr;
    void* out = nullptr;
    if (get_rec_size(races) > 0) {
        auto* p = static_cast<_tagRACEPRIZEREC*>(alloc_data(sizeof(_tagRACEPRIZEREC), 1));
        if (p) {
            std::memcpy(p->RACECD, races->RACECD, 12);
            std::memcpy(p->NE, races->NE, 4);
            std::memcpy(p->KAI, races->KAI, 2);
            std::memcpy(p->KAISAI, races->KAISAI, 2);
            // One copy starting at THAI fills all of PAYOUTS, so the payout fields of
            // _tagRACERMREC must lie together in the order PAYOUTS expects.
            std::memcpy(p->PAYOUTS, races->THAI, sizeof p->PAYOUTS);
            std::memcpy(p->FIXED, "00000000", 8);
            out = p;
        }
    }
    release_data(races);
    return out;
}

// Sorts in place by day, course, race and place. The code begins with the course, so sorting on
// the raw code would put "05" on a later day before "06" on an earlier one; the stable sort keeps
// ties in their order.
void sort_racehorse(void* runners) {
    int n = get_rec_size(runners);
    if (n < 2) return;
    auto* r = static_cast<_tagRACERHREC*>(runners);
    auto key = [](const _tagRACERHREC& h) {
        return std::string(h.RACECD + 2, 8) + std::string(h.RACECD, 2) + std::string(h.RACECD + 10, 2) +
               std::string(h.CYAKJUN, 2);
    };
    std::stable_sort(r, r + n, [&](const _tagRACERHREC& x, const _tagRACERHREC& y) { return key(x) < key(y); });
}

// Copies the race, laps included, into out, which needs room for one _tagRACERMREC. Only a result
// of exactly one record counts: a day code that matches several races returns 0 and leaves out
// untouched.
int get_race2code_ph(const char* racecode, void* out) {
    if (!out) return 0;
    void* races = get_race2code_1_ex(racecode, 0);
    if (!races) return 0;
    int found = get_rec_size(races) == 1 ? 1 : 0;
    if (found) std::memcpy(out, races, sizeof(_tagRACERMREC));
    release_data(races);
    return found;
}
