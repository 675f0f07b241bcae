// Row buffers, statements and key lookups of the importers. A row's buffers
// are allocated once and bound once per statement; each record only refills
// them, so no SQL text is built per record and no file value reaches SQL
// except as a bound parameter.
#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "schema.h"
#include "tfbase.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace tfstore {
namespace {

// Bytes a text column can need: CP932 takes up to two per character. A memo
// holds the longest text field of any record (the trifecta list, 48,960
// bytes) whole.
constexpr int kMemoBytes = 65536;

int text_capacity(const SchemaColumn* c) {
    if (!c) return 256;
    if (c->type == ColType::kMemo) return kMemoBytes;
    return c->width * 2 + 1;
}

// The length without trailing ASCII spaces. Names and places are padded
// to their width and often wholly blank, so eight bytes go at a time.
size_t trimmed_length(const char* text, size_t n) {
    constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
    while (n >= 8) {
        std::uint64_t tail;
        std::memcpy(&tail, text + n - 8, 8);
        if (tail != kBlanks) break;
        n -= 8;
    }
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}

}  // namespace

Row::Row(std::string_view table) : table_(table) {
    // Handlers make their rows for every file: the schema's columns are
    // taken as they are listed, not looked up by name one by one.
    if (const SchemaTable* t = schema_find(table)) {
        slots_.reserve(t->columns.size());
        for (const SchemaColumn& c : t->columns)
            if (c.origin == Origin::kCreated || c.origin == Origin::kStartup) add(c.name, &c);
    }
    place_buffers();
}

Row::Row(std::string_view table, std::initializer_list<std::string_view> columns) : table_(table) {
    const SchemaTable* t = schema_find(table_);
    slots_.reserve(columns.size());
    for (std::string_view c : columns) add(c, t ? schema_find_column(*t, c) : nullptr);
    place_buffers();
}

Row::~Row() = default;

void Row::place_buffers() {
    size_t total = 0;
    for (const Slot& s : slots_) total += static_cast<size_t>(s.capacity);
    arena_.reset(new char[total + 1]);  // each slot is cleared below; the rest is never read
    char* p = arena_.get();
    for (Slot& s : slots_) {
        s.text = p;
        p += s.capacity;
    }
    clear();
}

void Row::add(std::string_view column, const SchemaColumn* c) {
    Slot s;
    s.name = std::string(column);
    s.is_int = c && c->type == ColType::kInt;
    s.capacity = s.is_int ? 1 : text_capacity(c);
    slots_.push_back(std::move(s));
}

int Row::find(std::string_view column) const {
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].name == column) return static_cast<int>(i);
    return -1;
}

void Row::clear() {
    for (Slot& s : slots_) {
        s.text[0] = '\0';
        s.number = 0;
        s.ind = s.is_int ? 0 : SQL_NTS;
    }
}

void Row::set_text(int slot, std::string_view text) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    size_t n = std::min(text.size(), static_cast<size_t>(s.capacity - 1));
    std::memcpy(s.text, text.data(), n);
    s.text[n] = '\0';
    s.ind = SQL_NTS;
}

void Row::set_null(int slot) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    s.text[0] = '\0';
    s.number = 0;
    s.ind = SQL_NULL_DATA;
}

void Row::set_int(int slot, int value) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    s.number = value;
    s.ind = 0;
}

// Per slot: the indicator, then the integer or the text's bytes with
// their count (a NULL keeps no text).
void Row::save(std::string& out) const {
    // A filled text carries its length; only a text set whole is counted.
    auto length = [](const Slot& s) {
        return static_cast<std::uint32_t>(s.ind >= 0 ? static_cast<size_t>(s.ind) : std::strlen(s.text));
    };
    // Sized first: one allocation, then plain copies.
    size_t size = 0;
    for (const Slot& s : slots_) {
        size += sizeof s.ind;
        if (s.is_int) size += sizeof s.number;
        else if (s.ind != SQL_NULL_DATA) size += sizeof(std::uint32_t) + length(s);
    }
    const size_t at = out.size();
    out.resize(at + size);
    char* p = out.data() + at;
    for (const Slot& s : slots_) {
        std::memcpy(p, &s.ind, sizeof s.ind);
        p += sizeof s.ind;
        if (s.is_int) {
            std::memcpy(p, &s.number, sizeof s.number);
            p += sizeof s.number;
        } else if (s.ind != SQL_NULL_DATA) {
            const std::uint32_t n = length(s);
            std::memcpy(p, &n, sizeof n);
            p += sizeof n;
            std::memcpy(p, s.text, n);
            p += n;
        }
    }
}

std::size_t Row::load(std::string_view saved) {
    const char* p = saved.data();
    for (Slot& s : slots_) {
        std::memcpy(&s.ind, p, sizeof s.ind);
        p += sizeof s.ind;
        if (s.is_int) {
            std::memcpy(&s.number, p, sizeof s.number);
            p += sizeof s.number;
        } else if (s.ind != SQL_NULL_DATA) {
            std::uint32_t n;
            std::memcpy(&n, p, sizeof n);
            p += sizeof n;
            std::memcpy(s.text, p, n);
            s.text[n] = '\0';
            p += n;
        } else {
            s.text[0] = '\0';
        }
    }
    return static_cast<std::size_t>(p - saved.data());
}

const char* Row::text(int slot) const { return slots_[static_cast<size_t>(slot)].text; }
int Row::integer(int slot) const { return slots_[static_cast<size_t>(slot)].number; }

Row::Plan Row::plan(const RecordLayout& layout, bool never_null) const {
    Plan p;
    for (const Field& f : layout.fields) {
        if (f.form == Form::kInfo) continue;
        int slot = find(f.name);
        if (slot < 0) continue;
        Field g = f;
        if (never_null && g.form == Form::kTrimNull) g.form = Form::kTrim;
        p.steps.push_back({g, slot});
    }
    return p;
}

void Row::fill(const Plan& plan, const char* base) {
    for (const Plan::Step& st : plan.steps) {
        Slot& s = slots_[static_cast<size_t>(st.slot)];
        const char* src = base + st.field.offset;
        if (s.is_int) {
            s.number = mui(src, st.field.width);
            s.ind = 0;
            continue;
        }
        // The text's length goes with it, so the binding need not count it.
        size_t n = strnlen(src, std::min(static_cast<size_t>(st.field.width), static_cast<size_t>(s.capacity - 1)));
        std::memcpy(s.text, src, n);
        switch (st.field.form) {
        case Form::kTrim:
        case Form::kTrimNull:
            n = trimmed_length(s.text, n);
            s.text[n] = '\0';
            break;
        case Form::kSqueeze:
            s.text[n] = '\0';
            n = std::strlen(del_space(s.text));
            break;
        default:
            s.text[n] = '\0';
            break;
        }
        s.ind = st.field.form == Form::kTrimNull && n == 0 ? SQL_NULL_DATA : static_cast<SQLLEN>(n);
    }
}

std::string Row::insert_sql() const {
    std::string cols, marks;
    for (const Slot& s : slots_) {
        if (!cols.empty()) {
            cols += ", ";
            marks += ", ";
        }
        cols += s.name;
        marks += "?";
    }
    return "Insert into " + table_ + " (" + cols + ") Values (" + marks + ");";
}

namespace {

bool named(std::initializer_list<std::string_view> names, std::string_view name) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

// Runs a prepared write and answers 1 when it changed a row, 0 when not
// (and, without a count of changed rows, runs nothing), -1 on failure
// (code recorded).
int run_counted(Stmt& st, const odbc::ChangeCount& changes, int code) {
    if (!changes.valid()) return 0;
    if (!st.execute()) {
        fail(code);
        return -1;
    }
    return changes.last() > 0 ? 1 : 0;
}

}  // namespace

std::string Row::update_sql(std::initializer_list<std::string_view> keys) const { return update_sql(keys, {}); }

std::string Row::update_sql(std::initializer_list<std::string_view> keys,
                            std::initializer_list<std::string_view> except) const {
    std::string set, where;
    for (const Slot& s : slots_) {
        if (named(keys, s.name) || named(except, s.name)) continue;
        if (!set.empty()) set += ", ";
        set += s.name + "=?";
    }
    for (std::string_view k : keys) {
        if (!where.empty()) where += " AND ";
        where += std::string(k) + "=?";
    }
    return "Update " + table_ + " set " + set + " where " + where + ";";
}

bool Row::bind_slot(Stmt& st, int marker, int slot) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    SQLLEN keep = s.ind;  // the bind calls reset the indicator
    bool ok = s.is_int ? st.bind_int(marker, &s.number, &s.ind) : st.bind_text(marker, s.text, &s.ind);
    s.ind = keep;
    return ok;
}

bool Row::bind_all(Stmt& st) {
    for (int i = 0; i < size(); ++i)
        if (!bind_slot(st, i + 1, i)) return false;
    return true;
}

bool Row::bind_update(Stmt& st, std::initializer_list<std::string_view> keys) { return bind_update(st, keys, {}); }

bool Row::bind_update(Stmt& st, std::initializer_list<std::string_view> keys,
                      std::initializer_list<std::string_view> except) {
    int marker = 1;
    for (int i = 0; i < size(); ++i) {
        const std::string& name = slots_[static_cast<size_t>(i)].name;
        if (!named(keys, name) && !named(except, name) && !bind_slot(st, marker++, i)) return false;
    }
    for (std::string_view k : keys) {
        int slot = find(k);
        if (slot < 0 || !bind_slot(st, marker++, slot)) return false;
    }
    return true;
}

bool Row::bind_at(Stmt& st, int marker, std::string_view column) {
    int slot = find(column);
    return slot >= 0 && bind_slot(st, marker, slot);
}

bool Row::bind_some(Stmt& st, std::initializer_list<std::string_view> columns) {
    int marker = 1;
    for (std::string_view c : columns) {
        int slot = find(c);
        if (slot < 0 || !bind_slot(st, marker++, slot)) return false;
    }
    return true;
}

namespace {

bool is_select(const std::string& sql) {
    size_t i = sql.find_first_not_of(" \t\r\n");
    return i != std::string::npos && sql.size() - i >= 6 && strncasecmp(sql.c_str() + i, "select", 6) == 0;
}

// SQLite plans a LIKE or GLOB for the pattern bound when it prepares, and
// prepares again only when a binding is made anew.
bool value_planned(const std::string& sql) {
    for (const char* word : {"like", "glob"})
        if (strcasestr(sql.c_str(), word)) return true;
    return false;
}

// A failed statement of the SQLite road, to the debug print as the
// driver's failures go (its message in place of the driver's state).
bool report_direct(sqlite3_stmt* st) {
    sqlite3* db = sqlite3_db_handle(st);
    dbgprintf("%s:%d【%d】%s\n%s", "zq_row", __LINE__, sqlite3_extended_errcode(db), sqlite3_errmsg(db),
              sqlite3_sql(st));
    return false;
}

// Holds the connection's mutex over a statement's binds, step and reads.
// SQLite takes it in each of those calls; held already, it is taken
// again without an atomic operation (it is recursive), and a statement
// binds a hundred values. Without a mutex (a connection opened without
// one) this does nothing.
class ConnectionLock {
public:
    explicit ConnectionLock(sqlite3_stmt* st) : m_(sqlite3_db_mutex(sqlite3_db_handle(st))) { sqlite3_mutex_enter(m_); }
    ~ConnectionLock() { sqlite3_mutex_leave(m_); }
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    sqlite3_mutex* m_;
};

}  // namespace

bool Stmt::prepare(SQLHDBC hdbc, const std::string& sql) {
    zqb_free();
    hdbc_ = hdbc;
    if ((d_ = zqb_direct_statement(hdbc, sql.c_str()))) {
        if (is_select(sql)) sql_ = sql;  // kept for a read through the driver
        rebind_always_ = value_planned(sql);
        return true;
    }
    return zqb_prepare(&h_, hdbc, sql.c_str()) == 0;
}

bool Stmt::prepare_driver(SQLHDBC hdbc, const std::string& sql) {
    zqb_free();
    hdbc_ = hdbc;
    return zqb_prepare(&h_, hdbc, sql.c_str()) == 0;
}

bool Stmt::bind_col_text(int col, char* buf, int size, SQLLEN* ind) {
    if (d_) {
        cols_.push_back({col, false, buf, size, ind});
        return col >= 1 && col <= sqlite3_column_count(d_) && size > 0;
    }
    return h_ && zqb_bind_col_text(h_, col, buf, size, ind) == 0;
}

bool Stmt::bind_col_int(int col, int* value, SQLLEN* ind) {
    if (d_) {
        cols_.push_back({col, true, value, 0, ind});
        return col >= 1 && col <= sqlite3_column_count(d_);
    }
    return h_ && zqb_bind_col_int(h_, col, value, ind) == 0;
}

int Stmt::take_row() {
    // First whether every value reads without the driver's conversions,
    // then the values: nothing is written when the driver must read.
    for (const Col& c : cols_) {
        const int i = c.col - 1;
        const int type = sqlite3_column_type(d_, i);
        if (type == SQLITE_NULL) continue;
        if (c.is_int) {
            if (type != SQLITE_INTEGER) return 0;
            const sqlite3_int64 v = sqlite3_column_int64(d_, i);
            if (v < INT32_MIN || v > INT32_MAX) return 0;
        } else {
            if (type != SQLITE_TEXT) return 0;
            const auto* t = sqlite3_column_text(d_, i);
            const int n = sqlite3_column_bytes(d_, i);
            if (n >= c.size || std::memchr(t, '\0', static_cast<size_t>(n))) return 0;
        }
    }
    for (const Col& c : cols_) {
        const int i = c.col - 1;
        if (sqlite3_column_type(d_, i) == SQLITE_NULL) {
            *c.ind = SQL_NULL_DATA;
        } else if (c.is_int) {
            *static_cast<int*>(c.buf) = sqlite3_column_int(d_, i);
            *c.ind = sizeof(int);
        } else {
            const int n = sqlite3_column_bytes(d_, i);
            std::memcpy(c.buf, sqlite3_column_text(d_, i), static_cast<size_t>(n));
            static_cast<char*>(c.buf)[n] = '\0';
            *c.ind = n;
        }
    }
    return 1;
}

int Stmt::fetch_through_driver() {
    if (!driver_) {
        auto st = std::make_unique<Stmt>();
        if (!st->prepare_driver(hdbc_, sql_)) return -1;
        for (const Param& p : params_) {
            SQLLEN keep = *p.ind;  // the bind calls reset the indicator
            bool ok = p.is_int ? st->bind_int(p.marker, static_cast<int*>(p.value), p.ind)
                               : st->bind_text(p.marker, static_cast<char*>(p.value), p.ind);
            *p.ind = keep;
            if (!ok) return -1;
        }
        for (const Col& c : cols_) {
            bool ok = c.is_int ? st->bind_col_int(c.col, static_cast<int*>(c.buf), c.ind)
                               : st->bind_col_text(c.col, static_cast<char*>(c.buf), c.size, c.ind);
            if (!ok) return -1;
        }
        driver_ = std::move(st);
    }
    return driver_->fetch_first();
}

int Stmt::fetch_first() {
    if (!d_) return h_ ? zqb_execute_fetch(h_, hdbc_) : -1;
    int rc, r;
    {
        ConnectionLock lock(d_);
        if (!bind_params()) return -1;
        rc = sqlite3_step(d_);
        r = rc == SQLITE_ROW ? take_row() : rc == SQLITE_DONE ? 0 : -1;
        if (r < 0) report_direct(d_);
        sqlite3_reset(d_);
    }
    // A value that only the driver reads as it reads it.
    if (rc == SQLITE_ROW && r == 0) return fetch_through_driver();
    return r;
}

bool Stmt::bind_text(int marker, char* buf, SQLLEN* ind) {
    if (d_) {
        *ind = SQL_NTS;
        params_.push_back({marker, false, buf, ind});
        return marker >= 1 && marker <= sqlite3_bind_parameter_count(d_);
    }
    return h_ && zqb_bind_param_text(h_, marker, buf, ind) == 0;
}

bool Stmt::bind_int(int marker, int* value, SQLLEN* ind) {
    if (d_) {
        *ind = 0;
        params_.push_back({marker, true, value, ind});
        return marker >= 1 && marker <= sqlite3_bind_parameter_count(d_);
    }
    return h_ && zqb_bind_param_int(h_, marker, value, ind) == 0;
}

int Stmt::step_row() {
    if (!d_) return -1;
    ConnectionLock lock(d_);
    if (!stepping_) {
        if (!bind_params()) return -1;
        stepping_ = true;
    }
    const int rc = sqlite3_step(d_);
    if (rc == SQLITE_ROW) return 1;
    if (rc != SQLITE_DONE) report_direct(d_);
    finish();
    return rc == SQLITE_DONE ? 0 : -1;
}

void Stmt::finish() {
    if (d_) sqlite3_reset(d_);
    stepping_ = false;
}

bool Stmt::bind_params() {
    // The values as the driver hands them over: a text up to its NUL (or of
    // its given length), an integer, or NULL. A text keeps its buffer, so
    // one of the same length as last time is bound already.
    for (Param& p : params_) {
        const SQLLEN ind = *p.ind;
        int rc = SQLITE_OK;
        if (ind == SQL_NULL_DATA) {
            if (p.bound == Bound::kNull && !rebind_always_) continue;
            rc = sqlite3_bind_null(d_, p.marker);
            p.bound = Bound::kNull;
        } else if (p.is_int) {
            const int v = *static_cast<int*>(p.value);
            if (p.bound == Bound::kInt && p.last == v && !rebind_always_) continue;
            rc = sqlite3_bind_int(d_, p.marker, v);
            p.bound = Bound::kInt;
            p.last = v;
        } else {
            const char* text = static_cast<const char*>(p.value);
            const int n = ind >= 0 ? static_cast<int>(ind) : static_cast<int>(std::strlen(text));
            if (p.bound == Bound::kText && p.last == n && !rebind_always_) continue;
            rc = sqlite3_bind_text(d_, p.marker, text, n, SQLITE_STATIC);
            p.bound = Bound::kText;
            p.last = n;
        }
        if (rc != SQLITE_OK) {
            p.bound = Bound::kNone;
            return report_direct(d_);
        }
    }
    return true;
}

bool Stmt::execute() {
    if (!d_) return h_ && zqb_execute(h_) == 0;
    ConnectionLock lock(d_);
    if (!bind_params()) return false;
    const int rc = sqlite3_step(d_);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        report_direct(d_);
        sqlite3_reset(d_);
        return false;
    }
    sqlite3_reset(d_);
    return true;
}

void Stmt::zqb_free() {
    if (h_) zqb_free_stmt(&h_);
    if (d_) zqb_direct_keep(d_);
    d_ = nullptr;
    params_.clear();
    cols_.clear();
    sql_.clear();
    driver_.reset();
    stepping_ = false;
    rebind_always_ = false;
}

bool Lookup::bind_results(bool text_first) {
    text_first_ = text_first;
    if (text_first)
        return st_.bind_col_text(1, text, sizeof text, &text_ind_) && st_.bind_col_int(2, &number, &number_ind_);
    return st_.bind_col_int(1, &number, &number_ind_);
}

bool Lookup::prepare(SQLHDBC hdbc, const std::string& sql, Row& row,
                     std::initializer_list<std::string_view> keys, bool text_first) {
    hdbc_ = hdbc;
    return st_.prepare(hdbc, sql) && row.bind_some(st_, keys) && bind_results(text_first);
}

bool Lookup::prepare(SQLHDBC hdbc, const std::string& sql, std::initializer_list<char*> keys,
                     bool text_first) {
    hdbc_ = hdbc;
    return st_.prepare(hdbc, sql) && bind_text_keys(st_, keys, key_ind_) && bind_results(text_first);
}

int Lookup::run() {
    number = 0;
    text[0] = '\0';
    number_ind_ = 0;
    text_ind_ = 0;
    int r = st_.fetch_first();
    text_null = text_first_ && text_ind_ == SQL_NULL_DATA;
    if (r != 1 || text_null) text[0] = '\0';
    if (r != 1 || number_ind_ == SQL_NULL_DATA) number = 0;
    return r;
}

bool bind_text_keys(Stmt& st, std::initializer_list<char*> keys, std::vector<SQLLEN>& ind) {
    ind.assign(keys.size(), SQL_NTS);
    int marker = 1;
    for (char* k : keys) {
        if (!st.bind_text(marker, k, &ind[static_cast<size_t>(marker - 1)])) return false;
        ++marker;
    }
    return true;
}

bool prepare_writes(SQLHDBC hdbc, Row& row, Stmt& insert, Stmt& update,
                    std::initializer_list<std::string_view> keys) {
    return insert.prepare(hdbc, row.insert_sql()) && row.bind_all(insert) &&
           update.prepare(hdbc, row.update_sql(keys)) && row.bind_update(update, keys);
}

bool UpdateIf::prepare(SQLHDBC hdbc, Row& row, std::initializer_list<std::string_view> keys,
                       std::initializer_list<std::string_view> except, std::string_view condition,
                       std::initializer_list<std::string_view> marked) {
    changes_ = odbc::ChangeCount(hdbc);
    if (!changes_.valid()) return true;
    std::string sql = row.update_sql(keys, except);
    sql.pop_back();  // its ";"
    int marker = static_cast<int>(std::count(sql.begin(), sql.end(), '?'));
    sql += " AND ";
    sql += condition;
    sql += ';';
    if (!st_.prepare(hdbc, sql) || !row.bind_update(st_, keys, except)) return false;
    for (std::string_view column : marked)
        if (!row.bind_at(st_, ++marker, column)) return false;
    return true;
}

int UpdateIf::run() { return run_counted(st_, changes_, ZQB_ERR_UPDATE); }

bool InsertIfAbsent::prepare(SQLHDBC hdbc, Row& row, std::initializer_list<std::string_view> keys) {
    // Without a unique index on exactly the keys a conflict would not stop
    // the insert, and a lookup must decide.
    std::string key_list, quoted;
    for (std::string_view k : keys) {
        key_list += (key_list.empty() ? "" : ", ") + std::string(k);
        quoted += (quoted.empty() ? "'" : ", '") + std::string(k) + "'";
    }
    const std::string n = std::to_string(keys.size());
    const std::string unique =
        "select count(*) from pragma_index_list('" + row.table() +
        "') as il where il.[unique]=1 and (select count(*) from pragma_index_info(il.name))=" + n +
        " and (select count(*) from pragma_index_info(il.name) where name in (" + quoted + "))=" + n;
    if (zqb_count_sql(hdbc, unique.c_str()) < 1) return true;
    changes_ = odbc::ChangeCount(hdbc);
    if (!changes_.valid()) return true;
    std::string sql = row.insert_sql();
    sql.pop_back();  // its ";"
    sql += " ON CONFLICT(" + key_list + ") DO NOTHING;";
    return st_.prepare(hdbc, sql) && row.bind_all(st_);
}

int InsertIfAbsent::run() { return run_counted(st_, changes_, ZQB_ERR_INSERT); }

bool decide_by_mkdate(Lookup& lookup, int record_mkdate, Action* action) {
    int found = lookup.run();
    if (found < 0) return fail(ZQB_ERR_LOOKUP);
    *action = found == 0                                          ? Action::kInsert
              : zqb_compare_mkdate(record_mkdate, lookup.number) ? Action::kReplace
                                                                  : Action::kSkip;
    return true;
}

bool write_action(Action action, Stmt& insert, Stmt& update) {
    if (action == Action::kInsert) return insert.execute() || fail(ZQB_ERR_INSERT);
    if (action == Action::kReplace) return update.execute() || fail(ZQB_ERR_UPDATE);
    return true;
}

}  // namespace tfstore
