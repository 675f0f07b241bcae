// Runner results by entity and race histories.
#include "tflogic/uma.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "query/bound.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/code_table.h"
#include "tflogic/race.h"
#include "tflogic/scp.h"
#include "user/userdata.h"
#include "zq_odbc.h"
#include "zq_query.h"
#include "zq_yosou.h"

namespace {

// Nonzero limits fetch_race_history to place codes 00 to 09. It is shared by all callers and set
// through set_racey2_param.
int restriction = 0;
// Rows between commits in trance_racey2hsdb. It must stay above zero, as it is the divisor of a
// remainder there.
int commit_interval = 10000;

// The entity command with its date bounds.
std::string entity_command(const char* field, const char* code, int width, const char* from, const char* to) {
    // Code 1234567 with the dates 20200101 and 20201231 gives
    // "umacd=1234567&negahi+>>I=20200101&negahi+<<I=20201231". A date that is null or reads as 0
    // adds no term, leaving that side open.
    std::string cmd = std::string(field) + "=" + std::string(code, static_cast<size_t>(width));
    char b[32];
    if (from && mui(from, 8) > 0) {
        std::snprintf(b, sizeof b, "&negahi+>>I=%d", mui(from, 8));
        cmd += b;
    }
    if (to && mui(to, 8) > 0) {
        std::snprintf(b, sizeof b, "&negahi+<<I=%d", mui(to, 8));
        cmd += b;
    }
    return cmd;
}

void* entity_results(const char* field, const char* code, int width, const char* from, const char* to, int query) {
    // The code goes into the command text as it stands, so it is checked for its full width first.
    if (!is_full_code(code, width)) return nullptr;
    return runner_results_by_cmd(entity_command(field, code, width, from, to).c_str(), query, 2);
}

// The forty columns of a history record, in order.
constexpr const char* kHistoryColumns =
    "RACECD,NE,KAI,KAISAI,HIRSYO,GRADE,JYOKEN1,SHIBADA,USA,UTISOTO,COURSE,KYORI,TOSU,BABA,WAKBAN,UMABAN,GATE,UMACD,"
    "KINRYO,BATAI,SPSISU,BKISYCD,BKYUSCD,YOSO,NINKI,ODDS,CYAKJUN,CYAKFUK,NYUCYAK,KTIME,TIMESA,UZENH3,UKOUH3,"
    "TKYAJIR,SYUBOCD,TUKA1,TUKA2,TUKA3,TUKA4,ITID4";

struct HistoryColumn {
    ColumnLayout field;
    bool integer;
};
#define T(f) HistoryColumn{TEXT_COLUMN(_tagRACERHYREC, f), false}
#define TN(f) HistoryColumn{NUM_COLUMN(_tagRACERHYREC, f), false}
#define I(f) HistoryColumn{NUM_COLUMN(_tagRACERHYREC, f), true}
// Entries pair with kHistoryColumns by position alone, so a column must be added, moved or removed
// in both. A field's index here is also its bit in HistoryFields. Keep the table above
// kOrderFields, whose initialiser reads it through history_field.
const HistoryColumn kHistory[40] = {
    T(RACECD), I(NE),      I(KAI),     I(KAISAI),  T(HIRSYO),  T(GRADE),   T(JYOKEN1), T(SHIBADA),
    T(USA),    T(UTISOTO), T(COURSE),  TN(KYORI),  I(TOSU),    T(BABA),    I(WAKBAN),  I(UMABAN),
    I(GATE),   T(UMACD),   I(KINRYO),  I(BATAI),   I(SPSISU),  T(BKISYCD), T(BKYUSCD), T(YOSO),
    I(NINKI),  T(ODDS),    T(CYAKJUN), T(CYAKFUK), T(NYUCYAK), T(KTIME),   T(TIMESA),  T(UZENH3),
    T(UKOUH3), T(TKYAJIR), T(SYUBOCD), I(TUKA[0]), I(TUKA[1]), I(TUKA[2]), I(TUKA[3]), T(ITID4),
};
#undef T
#undef TN
#undef I

// The forty columns composed into one (tflogic_detail::composed_expr), so
// the driver hands over one text a row instead of forty.
const std::vector<tflogic_detail::ComposedColumn>& history_columns() {
    static const std::vector<tflogic_detail::ComposedColumn> columns = [] {
        std::vector<tflogic_detail::ComposedColumn> out;
        const char* p = kHistoryColumns;
        for (const HistoryColumn& c : kHistory) {
            // The last name has no comma after it, so q falls on the end of the text and p stays
            // there.
            const char* q = std::strchr(p, ',');
            if (!q) q = p + std::strlen(p);
            out.push_back({std::string(p, q), c.field, c.integer});
            p = *q ? q + 1 : q;
        }
        return out;
    }();
    return columns;
}

// The fields every history read takes: the order of the runs and the
// filter of unused runs read them, and a read of several horses parts its
// rows by the horse.
const HistoryFields kOrderFields = history_field("RACECD") | history_field("UMACD") | history_field("CYAKJUN") |
                                   history_field("CYAKFUK");

// The composed columns of some fields and their select list.
struct HistorySelect {
    std::vector<tflogic_detail::ComposedColumn> columns;
    std::string list;   // composed
    std::string plain;  // the columns as they stand, read past the driver
};

const HistorySelect& history_select(HistoryFields fields) {
    // The order fields are added before the lookup, so a caller may leave them out, and masks that
    // differ only in those bits share one entry.
    fields = (fields | kOrderFields) & kAllHistoryFields;
    static std::mutex lock;
    static std::map<HistoryFields, HistorySelect> made;
    std::lock_guard<std::mutex> hold(lock);
    auto it = made.find(fields);
    // The reference outlives the lock: map entries do not move when others are added, and none is
    // ever erased here.
    if (it != made.end()) return it->second;
    HistorySelect s;
    const auto& all = history_columns();
    for (size_t i = 0; i < all.size(); ++i)
        if (fields & (HistoryFields{1} << i)) s.columns.push_back(all[i]);
    // Both lists come from the same s.columns that later unpacks the rows, so the order selected
    // and the order read cannot drift apart.
    s.list = tflogic_detail::composed_expr(s.columns);
    s.plain = tflogic_detail::plain_list(s.columns);
    return made.emplace(fields, std::move(s)).first->second;
}

const std::string& history_select_list() { return history_select(kAllHistoryFields).list; }

// The row buffer a history select is bound to: one text column, the
// composed columns or the prediction database's whole record (DATA).
struct HistoryRow {
    bool whole;
    // Held by reference, so the select must outlive the row; those from history_select() do.
    const HistorySelect& select;
    std::vector<char> bytes;
    zqb_bind_item items[2] = {{1, 0, 0}, {0, 0, 0}};
    SQLLEN ind[2] = {};
    HistoryRow(bool whole_record, const HistorySelect& s) : whole(whole_record), select(s) {
        // DATA holds up to 128 bytes.
        items[0].size = whole ? 129 : tflogic_detail::composed_size(select.columns);
        // ZQB_bind gets pointers to bytes and ind, so after binding neither may move and bytes
        // must not be resized.
        bytes.assign(static_cast<size_t>(items[0].size), 0);
    }
    // A NULL reads as the empty record, never the row before.
    void clear() {
        bytes[0] = 0;
        ind[0] = 0;
    }
    // False means the composed text could not be unpacked into the record. A whole DATA record is
    // padded with blanks to the record's size and gives true.
    bool write(_tagRACERHYREC* rec) const {
        const char* text = ind[0] == SQL_NULL_DATA ? "" : bytes.data();
        if (whole) {
            str2buf_ex(reinterpret_cast<char*>(rec), text, ' ', 0, sizeof(_tagRACERHYREC));
            return true;
        }
        return tflogic_detail::write_composed(text, strnlen(text, bytes.size()), reinterpret_cast<char*>(rec),
                                              select.columns);
    }
};

// As the progress window shows them: no blanks inside the brackets.
const char* kind_name(int kind) {
    // Indexed by the kind passed to fetch_race_history: 0 horse, 1 sire, 2 jockey, 3 stable, 4
    // race. Other values give an empty name.
    static const char* const names[] = {"競走馬", "種牡馬", "騎手", "厩舎", "レース"};
    return kind >= 0 && kind < 5 ? names[kind] : "";
}

// By date, racecourse, race number, then finishing order. The pieces have
// fixed widths, so comparing them in turn orders as their joined text.
void sort_history(_tagRACERHYREC* r, int n) {
    // Race code 052023010111 is compared as 20230101, then 05, then 11. Rows equal in all keys
    // keep the order they were read in.
    std::stable_sort(r, r + n, [](const _tagRACERHYREC& a, const _tagRACERHYREC& b) {
        if (int c = std::memcmp(a.RACECD + 2, b.RACECD + 2, 8)) return c < 0;
        if (int c = std::memcmp(a.RACECD, b.RACECD, 2)) return c < 0;
        if (int c = std::memcmp(a.RACECD + 10, b.RACECD + 10, 2)) return c < 0;
        return std::memcmp(a.CYAKJUN, b.CYAKJUN, 2) < 0;
    });
}

// Makes the prediction database current until it goes out of scope.
struct PredictionConnection {
    PredictionConnection() { ZQB_ChangeDB(1); }
    // This selects database 0, not whichever was current before, so two of these must not be
    // nested.
    ~PredictionConnection() { ZQB_ChangeDB(0); }
    PredictionConnection(const PredictionConnection&) = delete;
    PredictionConnection& operator=(const PredictionConnection&) = delete;
};

// cond has a marker for each text of params; numbers are written into it.
// With the prediction database open its copy is read instead.
void* fetch_race_history(int kind, const std::string& cond, const std::vector<std::string>& params,
                         const char* extra, HistoryFields fields = kAllHistoryFields) {
    bool hs = ZQB_IsHSDB() != 0;
    // Declared ahead of the reads so that it is destroyed after them: each return below switches
    // the database back, and only once the reading is over.
    std::optional<PredictionConnection> on;
    if (hs) on.emplace();
    // The restriction is appended with AND, so cond must not hold an OR outside brackets, or the
    // limit would bind to its last part only.
    std::string where = cond;
    if (restriction)
        where += hs ? " AND Mid(RACECD, 1, 2)>='00' and Mid(RACECD, 1, 2)<='09'" : " AND BASYOCD>='00' AND BASYOCD<='09'";
    const char* source = hs ? "予想用戦歴" : "戦歴";
    char label[128];
    std::snprintf(label, sizeof label, "%s(%s)検索中", source, kind_name(kind));
    cb_SCP_wnd(label, 0, 0);
    // One select read into a growing buffer: no count first, so the rows
    // are those of one statement even while another writer adds runs.
    const HistorySelect& select = history_select(fields);
    const std::string tail = " from ZQSEI2 where " + where + (extra ? extra : "");
    constexpr int width = sizeof(_tagRACERHYREC);
    tflogic_detail::Gathered got;
    std::optional<tflogic_detail::DirectRead> direct;
    // The direct read is tried first for the ordinary history. If it does not open, the same
    // condition and texts go through the driver below.
    if (!hs) direct.emplace("select " + select.plain + tail, &params);
    if (direct && *direct) {
        got = tflogic_detail::gather(width, ' ', nullptr,
                                     [&](char* rec) { return direct->next_into(rec, select.columns); });
    } else {
        direct.reset();
        // The prediction copy keeps each run as one DATA text, so `fields` has no effect there and
        // whole records come back.
        std::string sql = hs ? "select DATA from ZQSEIY where " + where + (extra ? extra : "")
                             : "select " + select.list + tail;
        auto st = static_cast<SQLHSTMT>(tflogic_detail::run_bound(sql.c_str(), params));
        if (!st) return nullptr;
        HistoryRow row(hs, select);
        ZQB_bind(st, row.items, row.bytes.data(), row.ind);
        got = tflogic_detail::gather(width, ' ', nullptr, [&](char* rec) {
            row.clear();
            // Anything but a fetched row is handed on to gather as it is; a row that does not
            // unpack counts as -1.
            const int f = zqb_fetch_checked(st);
            if (f != 1) return f;
            return row.write(reinterpret_cast<_tagRACERHYREC*>(rec)) ? 1 : -1;
        });
        ZQB_freehstmt(st);
    }
    // A read that fails part-way is a failure, not a shorter history.
    if (!got.ok) return nullptr;
    const int n = got.n;
    // No runs is an empty block, which callers can tell from the null of a failed read.
    if (n == 0) return alloc_data(width, 0);
    // The progress texts come as they did when the rows were counted first:
    // the count, then one counted text per row.
    cb_SCP_wnd(label, n, 0);
    auto* recs = static_cast<_tagRACERHYREC*>(alloc_data(width, n));
    if (!recs) return nullptr;
    std::memcpy(recs, got.rows.data(), got.rows.size());
    std::snprintf(label, sizeof label, "%s(%s)取得", source, kind_name(kind));
    for (int i = 0; i < n; ++i) cb_SCP_wnd(label, i + 1, n);
    // A null extra asks for the sort here. Any other text, even an empty one, leaves the rows as
    // the statement gave them, so "" means unsorted and an ORDER BY is kept.
    if (!extra) sort_history(recs, n);
    return recs;
}

// From and to dates of the entity histories: 0 and 99991232 when not given.
std::string date_range(const char* from, const char* to) {
    // With no from date and 20201231 as to date the text is " AND NEGAHI >= 0 AND NEGAHI <=
    // 20201231". Both ends are included.
    int a = from ? mui(from, 8) : 0, b = to ? mui(to, 8) : 0;
    if (a <= 0) a = 0;
    if (b <= 0) b = 99991232;
    char t[96];
    std::snprintf(t, sizeof t, " AND NEGAHI >= %d AND NEGAHI <= %d", a, b);
    return t;
}

void* entity_history(int kind, const char* column, const char* code, int width, const char* from, const char* to) {
    // The code is bound to the marker, but column becomes part of the statement, so it must be a
    // fixed column name and never outside input.
    if (!is_full_code(code, width)) return nullptr;
    return fetch_race_history(kind, std::string(column) + "=?" + date_range(from, to),
                              {std::string(code, static_cast<size_t>(width))}, nullptr);
}

}  // namespace

void* get_uma_race2code(const char* umacd) { return entity_results("umacd", umacd, 7, nullptr, nullptr, 8); }
void* uma_results_between(const char* umacd, const char* from, const char* to) {
    return entity_results("umacd", umacd, 7, from, to, 8);
}
void* get_sire_race2code(const char* code, const char* from, const char* to) {
    return entity_results("syubocd", code, 7, from, to, 8);
}
void* get_jockey_race2code(const char* code, const char* from, const char* to) {
    return entity_results("bkisycd", code, 5, from, to, 8);
}
void* get_stable_race2code(const char* code, const char* from, const char* to) {
    return entity_results("bkyuscd", code, 5, from, to, 8);
}
void* get_dimsire_race2code(const char* code, const char* from, const char* to) {
    return entity_results("mfcode", code, 7, from, to, 237);
}

namespace {

// The term of runs before the day, when the date reads above 19930101.
std::string before_day_term(const char* date) {
    // The limit itself adds no term: 19930101 gives an empty text, 20200105 gives
    // "&negahi+<I=20200105".
    if (date && *date && mui(date, 8) > 19930101) return "&negahi+<I=" + std::to_string(mui(date, 8));
    return {};
}

}  // namespace

void* get_uma_race5(const char* umacd, const char* date, int n) {
    // Checked because exactly seven characters are copied from umacd into the command.
    if (!is_full_code(umacd, 7)) return nullptr;
    std::string cmd = "umacd=" + std::string(umacd, 7) + before_day_term(date);
    return latest_runner_results(cmd.c_str(), n);
}

void* get_uma_race5_each(const std::vector<std::string>& umacds, const char* date, int n) {
    // A sorted copy without repeats, so a horse named twice is asked for once and the results do
    // not follow the caller's order. One bad code refuses the whole list.
    std::vector<std::string> codes = umacds;
    for (const std::string& c : codes)
        if (c.size() != 7 || !tflogic_detail::is_digit_code(c.c_str(), 7))
            return nullptr;
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    // A card's runners are one statement; blocks keep a long list of
    // nominations within the command's limits.
    constexpr size_t kBlock = 64;
    // Starting from an empty block makes an empty list give no records rather than null. The loop
    // ends as soon as all is null.
    void* all = alloc_data(sizeof(_tagRACERHREC), 0);
    for (size_t first = 0; all && first < codes.size(); first += kBlock) {
        size_t k = std::min(kBlock, codes.size() - first);
        std::string cmd;
        for (size_t i = 0; i < k; ++i) {
            // The first code opens the bracket and the last closes it. Codes A, B, C give
            // "umacd+(=A&umacd+O=B&umacd+O)=C", two give "umacd+(=A&umacd+O)=B", and a single one
            // is plain "umacd=A". The date term then follows outside the bracket and holds for
            // every horse.
            const char* form = k == 1 ? "=" : i == 0 ? "+(=" : i + 1 == k ? "+O)=" : "+O=";
            cmd += (i ? "&umacd" : "umacd") + std::string(form) + codes[first + i];
        }
        cmd += before_day_term(date);
        void* part = latest_runner_results_each(cmd.c_str(), n);
        int got = part ? get_rec_size(part) : -1;
        // A failed block or a failed append drops what was gathered, so callers never get part of
        // the list.
        if (got < 0 || (got > 0 && set_recat(&all, part, got) < 0)) {
            release_data(all);
            all = nullptr;
        }
        release_data(part);
    }
    return all;
}

void* get_uma_racey2code(const char* umacd) {
    if (!is_full_code(umacd, 7)) return nullptr;
    return fetch_race_history(0, "UMACD=?", {std::string(umacd, 7)}, nullptr);
}

// The name must match kHistoryColumns exactly, capitals included. An unknown or null name gives 0,
// which adds nothing to a mask.
HistoryFields history_field(const char* column) {
    if (!column) return 0;
    const auto& all = history_columns();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].name == column) return HistoryFields{1} << i;
    return 0;
}

namespace {

// "column IN (?, ...)" with k markers.
std::string in_markers(const char* column, size_t k) {
    // Three markers on UMACD give "UMACD IN (?,?,?)". k must be at least 1; the callers' loops run
    // only while codes are left.
    std::string cond = std::string(column) + " IN (";
    for (size_t i = 0; i < k; ++i) cond += i ? ",?" : "?";
    return cond + ")";
}

}  // namespace

bool get_race_umacds(const char* racecodes, int count, std::vector<std::string>& out) {
    // Cleared first, so out is empty on every failure. A count of 0 succeeds with an empty list.
    out.clear();
    if (!racecodes || count < 0) return false;
    constexpr int kBlock = 64;
    // Runners of different blocks can be the same horse; the set keeps each once and hands them
    // out in ascending order.
    std::set<std::string> horses;
    for (int first = 0; first < count; first += kBlock) {
        const int k = std::min(kBlock, count - first);
        std::vector<std::string> block;
        // The race codes lie end to end, 12 bytes each with no separator: race 2 starts at byte
        // 24.
        for (int i = 0; i < k; ++i) block.emplace_back(racecodes + static_cast<size_t>(first + i) * 12, 12);
        static const ColumnLayout layout[] = {{0, 7, ' ', 0}};
        void* h = tflogic_detail::select_records_bound(
            "select UMACD from ZQSEI2 where " + in_markers("RACECD", static_cast<size_t>(k)), block, 7, ' ', layout, 1);
        if (!h) return false;
        const auto* r = static_cast<const char*>(h);
        for (int i = 0, n = get_rec_size(h); i < n; ++i) horses.emplace(r + static_cast<size_t>(i) * 7, 7);
        release_data(h);
    }
    out.assign(horses.begin(), horses.end());
    return true;
}

bool get_uma_racey2codes(const std::vector<std::string>& umacds, HistoryFields fields, std::vector<void*>& out) {
    // The blocks already in out are released even when the codes are then refused, so out must
    // hold only blocks the caller owns, and no copies of those pointers may be used afterwards.
    for (void* a : out) release_data(a);
    out.clear();
    for (const std::string& c : umacds)
        if (c.size() != 7 || !is_full_code(c.c_str(), 7)) return false;
    // Each distinct horse once, in code order; its runs go to every place it
    // is asked at.
    std::vector<std::string> codes(umacds);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    // runs[i] belongs to codes[i], so codes must not change from here on.
    std::vector<std::vector<_tagRACERHYREC>> runs(codes.size());
    // The place of a code among codes[from, to), -1 for none.
    auto place_of = [&](const char* umacd, size_t from, size_t to) -> std::ptrdiff_t {
        const auto end = codes.begin() + static_cast<std::ptrdiff_t>(to);
        auto it = std::lower_bound(codes.begin() + static_cast<std::ptrdiff_t>(from), end, umacd,
                                   [](const std::string& c, const char* u) { return std::memcmp(c.data(), u, 7) < 0; });
        return it != end && std::memcmp(it->data(), umacd, 7) == 0 ? it - codes.begin() : -1;
    };
    constexpr size_t kBlock = 64;
    for (size_t first = 0; first < codes.size(); first += kBlock) {
        const size_t k = std::min(kBlock, codes.size() - first);
        const std::string cond = in_markers("UMACD", k);
        const std::vector<std::string> block(codes.begin() + static_cast<std::ptrdiff_t>(first),
                                             codes.begin() + static_cast<std::ptrdiff_t>(first + k));
        // Unsorted: each horse's runs are put in history order below.
        void* h = fetch_race_history(0, cond, block, "", fields);
        // Nothing has been put into out yet, so it is still empty when a block fails.
        if (!h) return false;
        const auto* r = static_cast<const _tagRACERHYREC*>(h);
        for (int i = 0, n = get_rec_size(h); i < n; ++i) {
            const auto at = place_of(r[i].UMACD, first, first + k);
            if (at >= 0) runs[static_cast<size_t>(at)].push_back(r[i]);
        }
        release_data(h);
    }
    // Sorting after all blocks are in gives each horse the order that get_uma_racey2code gives it.
    for (auto& mine : runs) sort_history(mine.data(), static_cast<int>(mine.size()));
    for (const std::string& c : umacds) {
        // Each asked code is in codes, so place_of cannot return -1 here.
        const std::vector<_tagRACERHYREC>& mine = runs[static_cast<size_t>(place_of(c.c_str(), 0, codes.size()))];
        // Every place gets a block of its own, even for a repeated horse, so each can be released
        // separately. A horse without runs gets an empty block.
        void* a = alloc_data(sizeof(_tagRACERHYREC), static_cast<int>(mine.size()));
        if (!a) {
            for (void* x : out) release_data(x);
            out.clear();
            return false;
        }
        // An empty vector may have a null data(), which memcpy must not be given.
        if (!mine.empty()) std::memcpy(a, mine.data(), mine.size() * sizeof(_tagRACERHYREC));
        out.push_back(a);
    }
    return true;
}
void* get_sire_racey2code(const char* code, const char* from, const char* to) {
    return entity_history(1, "SYUBOCD", code, 7, from, to);
}
void* get_jockey_racey2code(const char* code, const char* from, const char* to) {
    return entity_history(2, "BKISYCD", code, 5, from, to);
}
void* get_stable_racey2code(const char* code, const char* from, const char* to) {
    return entity_history(3, "BKYUSCD", code, 5, from, to);
}

void* get_raceh_racey2code(int from_year, int to_year, int place, char surface, int distance) {
    char lo[32], hi[32], cond[96];
    // Place 5 and the years 2018 to 2020 give 052018000000 to 052020999999. The place leads the
    // fixed-width code, so the range stays within one racecourse and takes in both years whole.
    std::snprintf(lo, sizeof lo, "%02d%04d000000", place, from_year);
    std::snprintf(hi, sizeof hi, "%02d%04d999999", place, to_year);
    std::snprintf(cond, sizeof cond, "RACECD >= ? AND RACECD <= ? AND SHIBADA = ? AND KYORI = %d", distance);
    return fetch_race_history(4, cond, {lo, hi, std::string(1, surface)}, nullptr);
}

void* get_raceh_racey2codec(const char* racecode) {
    if (!is_full_code(racecode)) return nullptr;
    // The ORDER BY makes extra non-null, so the rows stay in UMABAN order instead of being sorted
    // by finish.
    return fetch_race_history(4, "RACECD=?", {std::string(racecode, 12)}, " ORDER BY UMABAN");
}

int set_racey2_param(int value) {
    restriction = value;
    return value;
}

// Zero or less falls back to 10000, which keeps the remainder in trance_racey2hsdb defined.
void set_racey2hsdb_commit_interval(int rows) { commit_interval = rows > 0 ? rows : 10000; }

char* format_history_label(char* out, const char* racecode, const char* umacd) {
    char place[64] = "";
    get_ncode2val(code_place, mui(racecode, 2), place, sizeof place);
    // out must have room for 128 bytes. Code 052023010111 with horse 1234567 reads as 2023年01月01日,
    // the place name, then 11R-1234567.
    std::snprintf(out, 128, "%d年%02d月%02d日%s%02dR-%.7s", mui(racecode + 2, 4), mui(racecode + 6, 2),
                  mui(racecode + 8, 2), place, mui(racecode + 10, 2), umacd);
    return out;
}

namespace {

void end_prediction_work(int commit) {
    // The commit must reach the prediction database, which is current only while this object
    // lives.
    PredictionConnection on;
    ZQB_commit(commit);
}

}  // namespace

int trance_racey2hsdb(RaceyProgress progress) {
    if (!ZQB_IsHSDB()) return 0;
    // The count bounds the loop and is the total shown to progress. A failed count and an empty
    // table both return 0.
    int n = ZQB_reccnt_direct("select count(*)from ZQSEI2");
    if (n <= 0) return 0;
    std::string sql = "select " + history_select_list() + " from ZQSEI2";
    SQLHSTMT st = ZQB_sqldirect_nofetch(sql.c_str());
    if (!st) return 0;
    // Takes the same full field set as history_select_list() above; the bound text can be unpacked
    // only with the columns it was composed from.
    HistoryRow row(false, history_select(kAllHistoryFields));
    ZQB_bind(st, row.items, row.bytes.data(), row.ind);
    bool stopped = false;
    for (int i = 0; i < n; ++i) {
        row.clear();
        if (!ZQB_Fetch(st)) break;
        char data[128] = {};
        auto* rec = reinterpret_cast<_tagRACERHYREC*>(data);
        if (!row.write(rec)) {
            stopped = true;
            break;
        }
        // Each array is one byte longer than its field and zeroed, so the copied codes end in a
        // zero that the record's fields lack.
        char race[13] = {}, horse[8] = {}, sire[8] = {}, jockey[6] = {}, stable[6] = {}, surface[2] = {};
        std::memcpy(race, rec->RACECD, 12);
        std::memcpy(horse, rec->UMACD, 7);
        std::memcpy(sire, rec->SYUBOCD, 7);
        std::memcpy(jockey, rec->BKISYCD, 5);
        std::memcpy(stable, rec->BKYUSCD, 5);
        surface[0] = rec->SHIBADA[0];
        int r = ZQB_AddHSData(race, horse, sire, jockey, stable, surface, mui(rec->KYORI, 4), mui(rec->UMABAN, 2),
                              mui(race + 2, 8), data);
        // A negative result ends the transfer; 1 is shown as SKIP and any other as added.
        if (r < 0) {
            stopped = true;
            break;
        }
        char label[128], text[256];
        format_history_label(label, race, horse);
        std::snprintf(text, sizeof text, "戦歴移行..%s(%s)[%d/%d]", r == 1 ? "SKIP" : "追加", label, i + 1, n);
        // progress may be null. When given, it stops the transfer by returning 0.
        if (progress && progress(i + 1, n, text) == 0) {
            stopped = true;
            break;
        }
        // With the default interval this commits after the rows at i = 0, 10000, 20000 and so on,
        // so the very first row is committed at once.
        if (i % commit_interval == 0) end_prediction_work(1);
    }
    ZQB_freehstmt(st);
    // Rows since the last interval are still open here. A stop passes 0 to ZQB_commit, a full run
    // passes 1, and the return value follows suit.
    end_prediction_work(stopped ? 0 : 1);
    return stopped ? 0 : 1;
}
