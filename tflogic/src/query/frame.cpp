// The fetch frame and the query-command builders.
#include "tflogic/frame.h"

#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bound.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tflogic/scp.h"
#include "win/clock.h"
#include "win/text.h"
#include "zq_catalog.h"
#include "zq_odbc.h"
#include "zq_query.h"

// Searches the first length bytes for a NUL, so a shorter text is refused at its own terminator:
// "051" asked for 4 gives false, asked for 3 gives true. A null pointer gives false, and a length
// of 0 gives true for any other pointer.
bool is_full_code(const char* code, int length) {
    if (!code) return false;
    return std::memchr(code, 0, static_cast<size_t>(length)) == nullptr;
}

// Runs ZQB_makesql twice with the same arguments: first without a buffer to learn the size, then
// into a string of that size. Either call returning 0 or less gives an empty string, so callers
// test for emptiness.
std::string make_query_sql(int query, const char* command) {
    int size = ZQB_makesql(query, command, nullptr, 0);
    if (size <= 0) return {};
    std::string sql(static_cast<size_t>(size), '\0');
    if (ZQB_makesql(query, command, sql.data(), size) <= 0) return {};
    // Cuts the string at the first NUL, so neither the terminator nor unused room counts towards
    // its length.
    sql.resize(std::strlen(sql.c_str()));
    return sql;
}

namespace {

// The stored columns bound to one row buffer (a field's width and its NUL);
// the others stay unbound and are never read.
struct BoundRow {
    std::vector<char> bytes;
    // One item per result column plus a closing entry; ind runs parallel to it, and each bound
    // item's offset points into bytes.
    std::vector<zqb_bind_item> items;
    std::vector<SQLLEN> ind;
    // Lays the fields end to end, each with one byte for its NUL. Widths 4 and 2 give offsets 0
    // and 5 and an end at 8. Result columns past the layout, or with a width of 0, get kind -1 and
    // take no room, but keep their place so that item j remains result column j.
    BoundRow(int c, const ColumnLayout* layout, int columns) {
        int at = 0;
        for (int j = 0; j < c; ++j) {
            if (j < columns && layout[j].width > 0) {
                items.push_back({1, at, layout[j].width + 1});
                at += layout[j].width + 1;
            } else {
                items.push_back({-1, 0, 0});
            }
        }
        // The closing entry has kind 0, and write stops one short of it. The extra byte below
        // keeps the buffer non-empty even when no column is bound.
        items.push_back({0, 0, 0});
        bytes.assign(static_cast<size_t>(at) + 1, 0);
        ind.assign(items.size(), 0);
    }
    // A NULL leaves the value empty: blank text, zero number fields.
    void write(char* rec, const ColumnLayout* layout) const {
        for (size_t j = 0; j + 1 < items.size(); ++j) {
            if (items[j].kind != 1) continue;
            // The indicator decides whether the column is NULL; the buffer's contents are not
            // consulted in that case.
            const char* v = ind[j] == SQL_NULL_DATA ? "" : bytes.data() + items[j].offset;
            str2buf_ex(rec + layout[j].offset, v, static_cast<char>(layout[j].pad), layout[j].right, layout[j].width);
        }
    }
};

// Copies the columns of the current row into a record: 0 more rows follow,
// 1 it was the last row, -1 a read failed.
int copy_row(SQLHSTMT st, int c, char* rec, const ColumnLayout* layout, int columns) {
    // Wide enough for every column the library stores (lap texts hold 113).
    char value[1024];
    // Starts at 0 for the loop, then carries the result of the latest column read, which is also
    // what the caller gets.
    int r = 0;
    for (int j = 0; j < c; ++j) {
        value[0] = 0;
        // Every column as text: an integer arrives as its digits, and a NULL
        // leaves the value empty (blank text, zero number fields).
        r = ZQB_sqlgetdata3(st, 0, c, j + 1, value, sizeof value);
        // Columns already written stay in the record, so after a -1 it may be partly filled.
        if (r == -1) return -1;
        if (j < columns && layout[j].width > 0)
            str2buf_ex(rec + layout[j].offset, value, static_cast<char>(layout[j].pad), layout[j].right,
                       layout[j].width);
        // Checked only after the value has been stored, so the column that came with the 1 is not
        // lost.
        if (r == 1) break;
    }
    return r;
}

}  // namespace

// Fills at most n records of width bytes from an open statement, which stays the caller's to free.
// Returns the number of rows written, or -1 when there are no columns or a read fails; rows copied
// before the failure remain in the array. Slots beyond the returned count are not touched here.
int copy_rows(void* stmt, char* records, int n, int width, const ColumnLayout* layout, int columns,
              void (*after_row)(char*)) {
    auto st = static_cast<SQLHSTMT>(stmt);
    int c = ZQB_rowcount(st);
    if (c <= 0) return -1;
    int rows = 0;
    for (int i = 0; i < n; ++i) {
        // Multiplied as size_t, so a large array does not overflow int: with width 100, row 3
        // starts at byte 300.
        char* rec = records + static_cast<size_t>(i) * static_cast<size_t>(width);
        int r = copy_row(st, c, rec, layout, columns);
        if (r == -1) return -1;
        ++rows;
        // Runs before the last-row test, so the final row gets the same treatment as the others.
        if (after_row) after_row(rec);
        if (r == 1) break;
    }
    return rows;
}

namespace {

// The dot admits qualified names such as ZQSEI1.RACECD. Characters like "(", "*" or a quote fail
// here, which makes composed_select turn the select down.
bool ident_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// Changes ASCII capitals only and keeps the length, so a position found in the lowered copy is
// valid in the original text as well.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The select with its list of plain column names composed into one column,
// or empty when the select is of another shape (expressions, DISTINCT, a
// compound select, an order by position) or stores nothing.
std::string composed_select(const std::string& sql, const ColumnLayout* layout, int columns,
                            std::vector<tflogic_detail::ComposedColumn>& composed) {
    // Keywords are sought in the lowered copy, while names and the tail are cut from the original.
    const std::string l = lower(sql);
    if (l.compare(0, 7, "select ") != 0) return {};
    const size_t from = l.find(" from ");
    if (from == std::string::npos || l.find(" union ") != std::string::npos ||
        l.find(" intersect ") != std::string::npos || l.find(" except ") != std::string::npos)
        return {};
    // Both phrases are 9 characters long, so at + 9 is the first character of the key. A digit
    // there, as in "order by 2", names a result column by position, and that position would be
    // gone once the columns are merged into one.
    for (const char* by : {"order by ", "group by "})
        for (size_t at = l.find(by); at != std::string::npos; at = l.find(by, at + 1))
            if (at + 9 < l.size() && l[at + 9] >= '0' && l[at + 9] <= '9') return {};
    std::vector<std::string> names;
    std::string name;
    // Starts behind "select " (7 characters) and treats the position of " from " as one more
    // comma, so the last name is closed by the same branch as the others.
    for (size_t i = 7; i <= from; ++i) {
        const char c = i == from ? ',' : sql[i];
        if (c == ',') {
            // An item without a name, as in "a,,b", is not a plain list.
            if (name.empty()) return {};
            names.push_back(name);
            name.clear();
        } else if (ident_char(c)) {
            // No two words in one item (DISTINCT, AS).
            if (!name.empty() && sql[i - 1] == ' ') return {};
            name += c;
        } else if (c != ' ') {
            return {};
        }
    }
    composed.clear();
    // Name j belongs to layout entry j, so the pairing is made before zero-width entries are
    // dropped. Names past the layout are left out of the new select altogether.
    for (size_t j = 0; j < names.size() && j < static_cast<size_t>(columns); ++j)
        if (layout[j].width > 0) composed.push_back({names[j], layout[j], false});
    if (composed.empty()) return {};
    // Everything from " from " onwards is carried over unchanged, including the conditions, the
    // order and any parameter markers, so the same bound texts still fit.
    return "select " + tflogic_detail::composed_expr(composed) + sql.substr(from);
}

struct Composition {
    std::string sql;  // empty: read column by column
    std::string plain;  // the same select of the composed columns as they stand
    // In the order of the select lists above; the readers match values to fields by this order
    // alone.
    std::vector<tflogic_detail::ComposedColumn> columns;
};

// The composition of a select for a layout, made once: the same few selects
// run race after race. Per thread, and dropped whole when it grows large.
std::shared_ptr<const Composition> composition_of(const std::string& sql, const ColumnLayout* layout, int columns) {
    thread_local std::unordered_map<std::string, std::shared_ptr<const Composition>> made;
    // Keyed by the layout's entries, not its address: a caller's layout may
    // be built anew for each call.
    std::string key = sql;
    // The raw bytes of the entries join the key, so one SQL text used with two layouts gets two
    // compositions.
    if (layout && columns > 0)
        key.append(reinterpret_cast<const char*>(layout), static_cast<size_t>(columns) * sizeof *layout);
    auto it = made.find(key);
    // Refused selects are kept too, with an empty sql, so their text is not examined again on the
    // next call.
    if (it != made.end()) return it->second;
    auto c = std::make_shared<Composition>();
    c->sql = composed_select(sql, layout, columns, c->columns);
    if (!c->sql.empty())
        c->plain = "select " + tflogic_detail::plain_list(c->columns) + sql.substr(lower(sql).find(" from "));
    // Callers hold their own shared_ptr, so clearing the table does not destroy a composition
    // still in use.
    if (made.size() >= 256) made.clear();
    made.emplace(std::move(key), c);
    return c;
}

// One array of exactly the rows gathered, after the label's count; null
// after a failure.
void* records_of(const tflogic_detail::Gathered& g, int width, const char* label) {
    // A failed gather yields null even if some rows had arrived; a partial result is not handed
    // out.
    if (!g.ok) return nullptr;
    if (label) cb_SCP_wnd(label, g.n, 0);
    // The block holds n records of width bytes and passes to the caller. With no rows the copy is
    // skipped, and the caller gets whatever alloc_data returns for a count of 0.
    auto* recs = static_cast<char*>(alloc_data(width, g.n));
    if (recs && g.n) std::memcpy(recs, g.rows.data(), g.rows.size());
    return recs;
}

// texts null: the SQL runs as it stands; otherwise they are bound to its
// markers and the compiled select is kept for the next call.
void* read_records(const std::string& sql, const std::vector<std::string>* texts, int width, char fill,
                   const ColumnLayout* layout, int columns, void (*after_row)(char*), const char* label) {
    if (label) cb_SCP_wnd(label, 0, 0);
    // This pointer must live to the end of the function, because one and composed below are
    // references into it.
    const std::shared_ptr<const Composition> how = composition_of(sql, layout, columns);
    const std::string& one = how->sql;
    const std::vector<tflogic_detail::ComposedColumn>& composed = how->columns;
    if (!one.empty()) {
        // First choice for a composable select: the plain columns are read straight from SQLite.
        // If the statement cannot be opened or bound, control falls through to the ODBC route
        // below. Once it is open, its outcome is final, and a failed read is not retried there.
        tflogic_detail::DirectRead direct(how->plain, texts);
        if (direct) {
            return records_of(
                tflogic_detail::gather(width, fill, after_row, [&](char* rec) { return direct.next_into(rec, composed); }),
                width, label);
        }
    }
    // A composed select delivers the whole row as one text; any other select runs as given, with
    // one buffer per column.
    const std::string& run = one.empty() ? sql : one;
    SQLHSTMT st = nullptr;
    // An empty SQL, such as a query that could not be built, leaves st null and ends in the null
    // return below. run_bound is called without no_row here, so it fetches nothing and the gather
    // loop sees the first row.
    if (!run.empty())
        st = texts ? static_cast<SQLHSTMT>(tflogic_detail::run_bound(run.c_str(), *texts))
                   : ZQB_sqldirect_nofetch(run.c_str());
    if (!st) return nullptr;
    int c = ZQB_rowcount(st);
    // A composed select must come back with exactly one column, since the single buffer below is
    // laid out for that.
    if (c <= 0 || (!one.empty() && c != 1)) {
        ZQB_freehstmt(st);
        return nullptr;
    }
    // Each column goes to a bound buffer as text (an integer as its digits),
    // so a row costs one fetch, not a call per column; a composed select
    // has the one column.
    const ColumnLayout whole{0, one.empty() ? 0 : tflogic_detail::composed_size(composed) - 1, ' ', 0};
    BoundRow row(c, one.empty() ? layout : &whole, one.empty() ? columns : 1);
    // The driver keeps these addresses and writes to them on each fetch, so row must not be
    // resized or destroyed until the statement is freed.
    ZQB_bind(st, row.items.data(), row.bytes.data(), row.ind.data());
    const tflogic_detail::Gathered got = tflogic_detail::gather(width, fill, after_row, [&](char* rec) {
        // Cleared before each fetch, so nothing of a longer value from the previous row can remain
        // behind a shorter one.
        std::fill(row.bytes.begin(), row.bytes.end(), 0);
        const int f = zqb_fetch_checked(st);
        // Anything but 1 is passed on as it is: 0 for the end of the rows, a negative number for a
        // failure.
        if (f != 1) return f;
        if (one.empty()) {
            row.write(rec, layout);
            return 1;
        }
        const char* text = row.ind[0] == SQL_NULL_DATA ? "" : row.bytes.data();
        // A text that does not split exactly into the expected fields counts as a failed read, not
        // as a row.
        return tflogic_detail::write_composed(text, std::strlen(text), rec, composed) ? 1 : -1;
    });
    ZQB_freehstmt(st);
    return records_of(got, width, label);
}

}  // namespace

// Runs finished SQL with no texts to bind; failure gives null, as in read_records.
void* select_records(const std::string& sql, int width, char fill, const ColumnLayout* layout, int columns,
                     void (*after_row)(char*), const char* label) {
    return read_records(sql, nullptr, width, fill, layout, columns, after_row, label);
}

// Builds the bound SQL from the command and the spec, then reads it like any other select. A null
// command counts as empty. If the query cannot be built, q is empty and read_records returns null.
void* fetch_records(const char* command, const FetchSpec& s) {
    std::string cmd = command ? command : "";
    // The sort is appended to the command text, not to the SQL, so it goes through the same
    // builder as the conditions.
    if (s.sort) cmd += s.sort;
    // Every value of the command is bound, so one compiled select serves
    // each shape of command.
    const tflogic_detail::QuerySql q = tflogic_detail::make_query_bound(s.query, cmd.c_str());
    return read_records(q.sql, &q.values, s.width, s.fill, s.layout, s.columns, s.after_row, s.label);
}

// ---------------------------------------------------------------------------
// Statements with bound texts.

namespace tflogic_detail {

// Prepares, binds and executes in that order. Success returns a statement the caller must free;
// failure returns null with the last error set. With no_row given, the first row is already
// fetched on return, so the caller reads it before fetching again. Without it, the caller makes
// the first fetch.
void* run_bound(const char* sql, const std::vector<std::string>& texts, bool* no_row) {
    // Reset before anything can fail, so a true flag means only that the select ran and found no
    // row.
    if (no_row) *no_row = false;
    SQLHDBC hdbc = get_current_hdbc();
    if (!hdbc) {
        zqb_set_last_error(ZQB_ERR_NOT_CONNECTED);
        return nullptr;
    }
    SQLHSTMT st = nullptr;
    if (zqb_prepare(&st, hdbc, sql) != 0) {
        zqb_set_last_error(ZQB_ERR_SQL);
        return nullptr;
    }
    // A writable copy, as texts is const. Neither vector changes size after this, so the addresses
    // given to the bind calls hold through the execute.
    std::vector<std::string> values(texts);
    std::vector<SQLLEN> ind(values.size(), SQL_NTS);
    for (size_t i = 0; i < values.size(); ++i) {
        // Markers count from 1 and the vector from 0. SQL_NTS in the indicator makes each value
        // end at its NUL.
        if (zqb_bind_param_text(st, static_cast<int>(i) + 1, values[i].data(), &ind[i]) != 0) {
            zqb_free_stmt(&st);
            zqb_set_last_error(ZQB_ERR_SQL);
            return nullptr;
        }
    }
    if (zqb_execute(st) != 0) {
        zqb_free_stmt(&st);
        zqb_set_last_error(ZQB_ERR_SQL);
        return nullptr;
    }
    zqb_set_last_error(0);
    if (no_row) {
        int f = zqb_fetch_checked(st);
        // No row and a failed fetch both free the statement and return null. Only the failure sets
        // an error; the empty result sets the flag and leaves the error at 0.
        if (f != 1) {
            zqb_free_stmt(&st);
            if (f < 0) zqb_set_last_error(ZQB_ERR_SQL);
            else *no_row = true;
            return nullptr;
        }
    }
    return st;
}

void* select_records_bound(const std::string& sql, const std::vector<std::string>& texts, int width, char fill,
                           const ColumnLayout* layout, int columns, void (*after_row)(char*), const char* label) {
    // The address is non-null even for an empty list, so the ODBC route still goes through
    // run_bound.
    return read_records(sql, &texts, width, fill, layout, columns, after_row, label);
}

QuerySql make_query_bound(int query, const char* command) {
    QuerySql q;
    // Clears both members after a failure, so half-built SQL or leftover values cannot reach a
    // caller.
    if (!zqb_makesql_bound(query, command, q.sql, q.values)) q = {};
    return q;
}


// Builds one SQLite printf call holding all the columns; write_composed takes its text apart and
// composed_size gives its greatest length, so the three must change together. A right-aligned
// blank-padded field of width 4 becomes %4.4s, a left-aligned one %-4.4s. Both give exactly 4
// bytes and need no separator.
std::string composed_expr(const std::vector<ComposedColumn>& columns) {
    std::string format, args;
    for (const ComposedColumn& c : columns) {
        const std::string w = std::to_string(c.field.width);
        if (c.integer) {
            // Digits vary in number, so a comma marks the end of an integer.
            format += "%d,";
            args += "," + c.name;
        } else if (c.field.pad == ' ') {
            format += (c.field.right ? "%" : "%-") + w + "." + w + "s";
            args += "," + c.name;
        } else {
            // Another pad: the cut text behind its length in three digits.
            format += "%03d%." + w + "s";
            // The cast to blob makes length count bytes, the unit in which printf cuts and
            // write_composed reads. With width 4 the value "95" becomes "00295": length 002, then
            // the text. A NULL becomes "000".
            args += ",min(length(cast(" + c.name + " as blob))," + w + ")," + c.name;
        }
    }
    return "printf('" + format + "'" + args + ")";
}

// Keeps the order of columns, so result column i of the plain select is entry i when
// DirectRead::write runs.
std::string plain_list(const std::vector<ComposedColumn>& columns) {
    std::string list;
    for (const ComposedColumn& c : columns) list += (list.empty() ? "" : ", ") + c.name;
    return list;
}

// Opens the select and binds the texts in marker order, starting from 1. If either step fails, st_
// is null and the object tests false, which read_records and read_direct_pairs check before
// reading.
DirectRead::DirectRead(const std::string& sql, const std::vector<std::string>* texts)
    : st_(zqb_direct_select(sql.c_str())) {
    if (!st_ || !texts) return;
    for (size_t i = 0; i < texts->size(); ++i) {
        const std::string& t = (*texts)[i];
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the texts need not outlive the
        // constructor.
        if (sqlite3_bind_text(st_, static_cast<int>(i) + 1, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK) {
            zqb_direct_release(st_);
            st_ = nullptr;
            return;
        }
    }
}

DirectRead::~DirectRead() { zqb_direct_release(st_); }

// Looks up a column's declared type once and remembers it, as it is the same for each row. The
// loop also fills in lower columns not yet asked for, so that the index stays the column number.
// Only the first four letters count, in either case; an expression has no declared type and gives
// 0.
int DirectRead::declared(int column) const {
    if (column < static_cast<int>(declared_.size())) return declared_[static_cast<size_t>(column)];
    for (int c = static_cast<int>(declared_.size()); c <= column; ++c) {
        const char* t = sqlite3_column_decltype(st_, c);
        declared_.push_back(t && strncasecmp(t, "TEXT", 4) == 0 ? SQLITE_TEXT : 0);
    }
    return declared_[static_cast<size_t>(column)];
}

// Steps once: 1 for a row, 0 at the end with the last error cleared, -1 after a failure with the
// error logged and set.
int DirectRead::next() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return 1;
    if (rc == SQLITE_DONE) {
        zqb_set_last_error(0);
        return 0;
    }
    dbgprintf("%s:%d【%d】%s", "frame", __LINE__, rc, sqlite3_errmsg(sqlite3_db_handle(st_)));
    zqb_set_last_error(ZQB_ERR_SQL);
    return -1;
}

namespace {

// A 64-bit number's decimal digits, as SQLite's text of it.
const char* decimal(long long v, char (&buf)[24]) {
    // Filled from the back, so the result points into buf and lasts only as long as buf does. The
    // longest text is a sign, 19 digits and the NUL, 21 of the 24 bytes.
    char* p = buf + sizeof buf;
    *--p = 0;
    // Negated as unsigned because the lowest value has no positive counterpart in long long:
    // -9223372036854775808 becomes 9223372036854775808 without overflow.
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // The body runs at least once, so zero gives "0" and not an empty text.
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) *--p = '-';
    return p;
}

}  // namespace

// Writes the record only when a row arrived; at the end or after a failure it is left as it was.
int DirectRead::next_into(char* record, const std::vector<ComposedColumn>& columns) {
    const int f = next();
    if (f == 1) write(record, columns);
    return f;
}

// printf's %d of the column (its 64-bit value, a NULL 0) or its text cut
// at the field's width (a NULL empty): what the composed text carries. A
// stored number is written from its value: asking SQLite for its text would
// make and keep a copy of it.
void DirectRead::write(char* record, const std::vector<ComposedColumn>& columns) const {
    char buf[24];
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnLayout& f = columns[i].field;
        const int col = static_cast<int>(i);
        // A TEXT column's value comes as its text, or null for a NULL.
        const int type = columns[i].integer     ? SQLITE_INTEGER
                         : declared(col) != 0 ? SQLITE_TEXT
                                              : sqlite3_column_type(st_, col);
        const char* text = "";
        if (type == SQLITE_INTEGER)
            text = decimal(static_cast<long long>(sqlite3_column_int64(st_, col)), buf);
        else if (type != SQLITE_NULL)
            text = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        str2buf_ex(record + f.offset, text ? text : "", static_cast<char>(f.pad), f.right, f.width);
    }
}

// Copies the value as a terminated text of at most room - 1 bytes: with room 8, "12345678" becomes
// "1234567". A NULL gives an empty text, and a room of 0 leaves buf untouched.
void DirectRead::text(int column, char* buf, size_t room) const {
    if (!room) return;
    char digits[24];
    const char* t = "";
    const int type = declared(column) != 0 ? SQLITE_TEXT : sqlite3_column_type(st_, column);
    if (type == SQLITE_INTEGER) t = decimal(static_cast<long long>(sqlite3_column_int64(st_, column)), digits);
    else if (type != SQLITE_NULL) t = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
    const size_t n = t ? strnlen(t, room - 1) : 0;
    if (n) std::memcpy(buf, t, n);
    buf[n] = 0;
}

// Hands the first two columns of each row to the callback. Returns 1 when all rows were read, 0
// when reading broke off, possibly after some callbacks, and -1 when the select could not be
// opened.
int read_direct_pairs(const std::string& sql, const std::vector<std::string>& texts, size_t room,
                      const std::function<void(const char*, const char*)>& row) {
    DirectRead direct(sql, &texts);
    if (!direct) return -1;
    // Both buffers are reused for each row, so the callback must copy what it wants to keep. The
    // extra byte keeps them non-empty and terminated even when room is 0.
    std::vector<char> a(room + 1), b(room + 1);
    int f = 0;
    while ((f = direct.next()) == 1) {
        direct.text(0, a.data(), room);
        direct.text(1, b.data(), room);
        row(a.data(), b.data());
    }
    return f == 0 ? 1 : 0;
}

// The greatest length of a composed text with its NUL. An integer takes up to 20 characters and a
// comma, a blank-padded field its width, another pad 3 more for the length. An integer, a
// blank-padded 4 and a zero-padded 6 give 1 + 21 + 4 + 9 = 35.
int composed_size(const std::vector<ComposedColumn>& columns) {
    int n = 1;
    for (const ComposedColumn& c : columns)
        n += c.integer ? 21 : c.field.width + (c.field.pad == ' ' ? 0 : 3);
    return n;
}

// Walks the text from left to right with p at the start of the next field, in the order
// composed_expr wrote them. Each branch checks the remaining length before it reads. On false,
// earlier fields may already be in the record, so the caller must discard it.
bool write_composed(const char* p, size_t length, char* record, const std::vector<ComposedColumn>& columns) {
    const char* end = p + length;
    for (const ComposedColumn& c : columns) {
        const ColumnLayout& f = c.field;
        const auto w = static_cast<size_t>(f.width);
        char text[1024];
        size_t n = 0;
        if (c.integer) {
            const auto* q = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
            // A sign and 19 digits make 20 characters at most; more, or no comma at all, means the
            // text is out of step with the columns.
            if (!q || q - p > 20) return false;
            n = static_cast<size_t>(q - p);
            std::memcpy(text, p, n);
            p = q + 1;
        } else if (f.pad == ' ') {
            if (static_cast<size_t>(end - p) < w) return false;
            // printf has already cut, padded and aligned this one, so its bytes go into the record
            // directly.
            std::memcpy(record + f.offset, p, w);
            p += w;
            continue;
        } else {
            if (end - p < 3 || !std::all_of(p, p + 3, [](char d) { return d >= '0' && d <= '9'; })) return false;
            // Three digits to a number: "012" gives 12.
            n = static_cast<size_t>((p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0'));
            p += 3;
            // The length must fit the field, the local buffer with its NUL, and what is left of
            // the text.
            if (n > w || n >= sizeof text || static_cast<size_t>(end - p) < n) return false;
            std::memcpy(text, p, n);
            p += n;
        }
        text[n] = 0;
        str2buf_ex(record + f.offset, text, static_cast<char>(f.pad), f.right, f.width);
    }
    // Text left over after the last field also means a mismatch.
    return p == end;
}

// Returns the first column of the first row, 0 when there is no row, and -1 when the select fails
// or the value cannot be read.
int count_bound(const char* sql, const std::vector<std::string>& texts) {
    bool none = false;
    auto st = static_cast<SQLHSTMT>(run_bound(sql, texts, &none));
    if (!st) return none ? 0 : -1;
    int n = -1;
    if (zqb_get_int(st, 1, &n) != 0) n = -1;
    zqb_free_stmt(&st);
    return n;
}

}  // namespace tflogic_detail

// ---------------------------------------------------------------------------
// Builders.

int find_keyword(const char* text, const char* const* table) {
    // The table ends with a null pointer. The match is exact and case-sensitive, the first of
    // equal entries wins, and -1 means not found or a null argument.
    if (!text || !table) return -1;
    for (int i = 0; table[i]; ++i)
        if (std::strcmp(text, table[i]) == 0) return i;
    return -1;
}

// Turns & and | outside single quotes into AND and OR: "a&b" becomes "a AND b", while 'a&b' in
// quotes stays as it is. A null text counts as empty. The caller releases the returned block; null
// means memory ran out.
void* conv_andor(const char* text) {
    if (!text) text = "";
    size_t len = std::strlen(text);
    // The longest replacement, " AND ", puts 5 bytes in place of 1, so five times the length plus
    // the NUL covers a text made only of operators.
    auto* out = static_cast<char*>(alloc_data_m(static_cast<int>(len * 5 + 1)));
    if (!out) return nullptr;
    const char* end = text + len;
    size_t o = 0;
    bool quoted = false;
    for (const char* p = text; p < end;) {
        int n = win::char_len(p, end);
        // A doubled quote inside a literal switches the state twice and so leaves it unchanged.
        if (n == 1 && *p == '\'') quoted = !quoted;
        // Only one-byte characters are compared; a trailing byte of a wider character that equals
        // '|' is copied along with its character.
        if (n == 1 && !quoted && (*p == '&' || *p == '|')) {
            const char* word = *p == '&' ? " AND " : " OR ";
            size_t w = std::strlen(word);
            std::memcpy(out + o, word, w);
            o += w;
        } else {
            std::memcpy(out + o, p, static_cast<size_t>(n));
            o += static_cast<size_t>(n);
        }
        p += n;
    }
    out[o] = 0;
    // Gives back the unused room. If that fails the larger block is released here, so nothing is
    // left for the caller to free.
    void* cut = realloc_data_m(out, static_cast<int>(o + 1));
    if (!cut) {
        release_data(out);
        return nullptr;
    }
    return cut;
}

// The joins keep each ZQSEI2 row, with NULLs for tables that have no match. The text starts with a
// blank so it can follow "from" directly.
const char* get_alljoin_from() {
    return " ((ZQSIRE RIGHT JOIN (ZQHORSE RIGHT JOIN ((ZQJOCKEY RIGHT JOIN (ZQSEI1 RIGHT JOIN ZQSEI2 ON "
           "ZQSEI1.RACECD = ZQSEI2.RACECD) ON ZQJOCKEY.BKISYCD = ZQSEI2.BKISYCD) LEFT JOIN ZQSTABLE ON "
           "ZQSEI2.BKYUSCD = ZQSTABLE.BKYUSCD) ON ZQHORSE.UMACD = ZQSEI2.UMACD) ON ZQSIRE.SYUBOCD = "
           "ZQSEI2.SYUBOCD) LEFT JOIN ZQSEI1GCODE ON ZQSEI1.RACECD = ZQSEI1GCODE.RACECD) LEFT JOIN "
           "ZQSEI1KEIKA ON ZQSEI1.RACECD = ZQSEI1KEIKA.RACECD";
}

// Uses the same tables and conditions as get_alljoin_from, so a table added to one belongs in the
// other. A select of * would list the columns in a different order here, because the chain starts
// from ZQSEI2.
const char* get_alljoin_left_from() {
    // A RIGHT JOIN B ON c is B LEFT JOIN A ON c, and every ON names only
    // ZQSEI2, ZQSEI1 and the table it adds, so the chain keeps every row.
    // SQLite materialises each parenthesised right join without an index
    // and scans it once per row of the other side (horses times runners);
    // the chain lets it start from an indexed condition and drop the unused
    // tables.
    return " ((((((ZQSEI2 LEFT JOIN ZQSEI1 ON ZQSEI1.RACECD = ZQSEI2.RACECD) LEFT JOIN ZQJOCKEY ON "
           "ZQJOCKEY.BKISYCD = ZQSEI2.BKISYCD) LEFT JOIN ZQSTABLE ON ZQSEI2.BKYUSCD = ZQSTABLE.BKYUSCD) LEFT JOIN "
           "ZQHORSE ON ZQHORSE.UMACD = ZQSEI2.UMACD) LEFT JOIN ZQSIRE ON ZQSIRE.SYUBOCD = ZQSEI2.SYUBOCD) LEFT JOIN "
           "ZQSEI1GCODE ON ZQSEI1.RACECD = ZQSEI1GCODE.RACECD) LEFT JOIN ZQSEI1KEIKA ON ZQSEI1.RACECD = "
           "ZQSEI1KEIKA.RACECD";
}

// Works in place, since each replacement is one byte for one byte: "ab*c?" becomes "ab%c_". Wider
// characters are stepped over whole.
void conv_wildcard(char* text) {
    if (!text) return;
    char* end = text + std::strlen(text);
    for (char* p = text; p < end;) {
        int n = win::char_len(p, end);
        if (n == 1 && *p == '*') *p = '%';
        else if (n == 1 && *p == '?') *p = '_';
        p += n;
    }
}

namespace {

// The three spellings of a list item: "3", "5-7" and "9+".
enum class ItemKind { single, range, open };

struct Item {
    ItemKind kind;
    // lo is set for all kinds; hi has a meaning only for a range.
    std::string lo, hi;
};

// Takes the ":"-separated items out of a list (at most 255 bytes) and
// empties it.
std::vector<Item> take_items(char* list) {
    std::vector<Item> items;
    if (!list) return items;
    std::string text(list, win::whole_chars(list, 255));
    // Parsing goes on from the copy, so the caller's buffer can be emptied at this point.
    list[0] = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* s = p;
        while (p < end && *p != ':') p += win::char_len(p, end);
        std::string item(s, p);
        if (p < end) ++p;
        // Doubled or trailing colons produce no item: "3::5:" gives 3 and 5.
        if (item.empty()) continue;
        // The first dash splits the item, so "3-5-7" gives "3" and "5-7". A dash is tested before
        // a final plus, which makes "3-5+" a range ending in "5+".
        size_t dash = std::string::npos;
        for (size_t i = 0; i < item.size();) {
            if (item[i] == '-') {
                dash = i;
                break;
            }
            i += static_cast<size_t>(win::char_len(item.data() + i, item.data() + item.size()));
        }
        if (dash != std::string::npos) items.push_back({ItemKind::range, item.substr(0, dash), item.substr(dash + 1)});
        else if (item.back() == '+') items.push_back({ItemKind::open, item.substr(0, item.size() - 1), {}});
        else items.push_back({ItemKind::single, item, {}});
    }
    return items;
}

// The group words: g1 "(" first, "O" later; g2 "(" first, "O)" last, "O"
// middle; nothing when alone.
const char* group1(size_t j, size_t n) { return n < 2 ? "" : j == 0 ? "(" : "O"; }
const char* group2(size_t j, size_t n) { return n < 2 ? "" : j == 0 ? "(" : j + 1 == n ? "O)" : "O"; }
// Closes the outer group for items worded by group1, which, unlike group2, puts no ")" on the last
// one.
const char* close_last(size_t j, size_t n) { return n > 1 && j + 1 == n ? ")" : ""; }

}  // namespace

// Appends to out, which must already hold a terminated text and have room for more. With field
// kyori and integer 0, the list "3:5-7" adds "kyori+(=3&kyori+>>O(=5&kyori+<<))=7&". The list is
// emptied even when out or field is null, because it is taken before that check.
void make_list_cmd(char* list, const char* field, int integer, char* out) {
    std::vector<Item> items = take_items(list);
    if (!out || !field) return;
    std::string t;
    size_t n = items.size();
    for (size_t j = 0; j < n; ++j) {
        const Item& it = items[j];
        switch (it.kind) {
        case ItemKind::range:
            // A range writes two terms in brackets of their own, so the pair stays together when
            // other items are joined to it.
            t += std::string(field) + (integer == 1 ? "+>>I" : "+>>") + group1(j, n) + "(=" + it.lo + "&" + field +
                 (integer == 1 ? "+<<I)" : "+<<)") + close_last(j, n) + "=" + it.hi + "&";
            break;
        case ItemKind::open:
            t += std::string(field) + (integer == 1 ? "+>>I" : "+>>") + group2(j, n) + "=" + it.lo + "&";
            break;
        case ItemKind::single:
            // The operator word depends on position: none or "+I" alone, then an opening, a middle
            // and a closing form. The last item carries the bracket that the first one opened.
            if (integer == 1)
                t += std::string(field) + (n < 2 ? "+I" : j == 0 ? "+I(" : j + 1 == n ? "+OI)" : "+OI") + "=" + it.lo + "&";
            else
                t += std::string(field) + (n < 2 ? "" : j == 0 ? "+(" : j + 1 == n ? "+O)" : "+O") + "=" + it.lo + "&";
            break;
        }
    }
    std::strcat(out, t.c_str());
}

void make_course_cmd(char* list, char* out) {
    std::vector<Item> items = take_items(list);
    if (!out) return;
    std::string t;
    size_t n = items.size();
    for (size_t j = 0; j < n; ++j) {
        // Ranges and open items have no meaning here, so the split item is put back together as it
        // was written.
        const std::string& v = items[j].kind == ItemKind::range ? items[j].lo + "-" + items[j].hi
                               : items[j].kind == ItemKind::open ? items[j].lo + "+"
                                                                 : items[j].lo;
        // Only the first character is tested: a leading 2 asks for hirsyo=1, any other value for
        // hirsyo=0 together with shibada.
        if (!v.empty() && v[0] == '2') {
            t += std::string("hirsyo") + (n < 2 ? "" : j == 0 ? "+(" : j + 1 == n ? "+O)" : "+O") + "=1&";
        } else {
            // The outer bracket belongs to the list and the inner one to the pair. "0:2" gives
            // "hirsyo+((=0&shibada+)=0&hirsyo+O)=1&".
            t += std::string("hirsyo") + (n < 2 ? "" : j == 0 ? "+((" : "+O(") + "=0&shibada" +
                 (n < 2 ? "" : j + 1 == n ? "+))" : "+)") + "=" + v + "&";
        }
    }
    std::strcat(out, t.c_str());
}

void make_age_cmd(char* list, const char* field, int kind, char* out) {
    std::vector<Item> items = take_items(list);
    if (!out || !field) return;
    // Read once, so all items of the list are measured from the same day.
    win::LocalTime now = win::local_time();
    // The year of birth counts as age 1: in 2024 an age of 3 means 2022.
    auto birth = [&](const std::string& a) { return now.year - std::atoi(a.c_str()) + 1; };
    auto date = [&](int y) {
        char b[16];
        std::snprintf(b, sizeof b, "%04d%02d%02d", y, now.month, now.day);
        return std::string(b);
    };
    auto year = [](int y, const char* tail) {
        char b[16];
        std::snprintf(b, sizeof b, "%04d%s", y, tail);
        return std::string(b);
    };
    std::string f(field), t;
    size_t n = items.size();
    for (size_t j = 0; j < n; ++j) {
        const Item& it = items[j];
        int lo = std::atoi(it.lo.c_str());
        switch (it.kind) {
        case ItemKind::single:
            // Kind 2 counts full years to today's date. On 10 May 2024 an age of 30 is bounded by
            // 19940510 and 19930510; the second bound is exclusive, as that person is already 31.
            if (kind == 2)
                t += f + "+<<I" + group1(j, n) + "(=" + date(now.year - lo) + "&" + f + "+>I)" + close_last(j, n) + "=" +
                     date(now.year - lo - 1) + "&";
            else
                t += f + (kind == 0 ? "+F" : "+I") + group2(j, n) + "=" + year(birth(it.lo), "") + "&";
            break;
        case ItemKind::range: {
            int hi = std::atoi(it.hi.c_str());
            // The lower age gives the later date, so it forms the upper bound. For "3-5" in 2024,
            // kind 0 gives 20229999 and 20200000, tails chosen to take in the whole of both years;
            // kind 1 compares bare years.
            std::string a = kind == 2 ? date(now.year - lo) : year(birth(it.lo), kind == 0 ? "9999" : "");
            std::string b = kind == 2 ? date(now.year - hi - 1) : year(birth(it.hi), kind == 0 ? "0000" : "");
            t += f + "+<<I" + group1(j, n) + "(=" + a + "&" + f + (kind == 2 ? "+>I)" : "+>>I)") + close_last(j, n) +
                 "=" + b + "&";
            break;
        }
        case ItemKind::open:
            // Only a latest birth is set, so all greater ages match: "3+" in 2024 with kind 0
            // stops at 20229999.
            t += f + "+<<I" + group2(j, n) + "=" +
                 (kind == 2 ? date(now.year - lo) : year(birth(it.lo), kind == 0 ? "9999" : "")) + "&";
            break;
        }
    }
    std::strcat(out, t.c_str());
}
