#pragma once
// Statements whose outside texts go in as bound parameters.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tflogic/frame.h"

struct sqlite3_stmt;

namespace tflogic_detail {

// Prepares and runs sql on the current connection with texts bound to its
// markers in order. With no_row given, the statement stands on its first
// row and *no_row tells an empty result (null, last error 0) from a failure
// (null, last error 1011). Free the statement with ZQB_freehstmt.
void* run_bound(const char* sql, const std::vector<std::string>& texts, bool* no_row = nullptr);
// The first column of the first row as a number; 0 without a row; -1 on
// failure.
int count_bound(const char* sql, const std::vector<std::string>& texts);
// select_records with texts bound to the select's markers in order.
void* select_records_bound(const std::string& sql, const std::vector<std::string>& texts, int width, char fill,
                           const ColumnLayout* layout, int columns, void (*after_row)(char*) = nullptr,
                           const char* label = nullptr);

// The select of a catalogue number and a query command with every value of
// the command a marker, and the values in the order of their markers: no
// text of a command (a typed name included) stands in a statement. An
// empty select when ZQB_makesql would refuse the command.
struct QuerySql {
    std::string sql;
    std::vector<std::string> values;
};
QuerySql make_query_bound(int query, const char* command);

// A record's stored columns composed by the database into one text column,
// so the driver hands over one text a row instead of one per column. Each
// field comes out as the column read on its own and written with
// str2buf_ex gives it: a text cut to the field's width in bytes (CP932 is
// cut between bytes as a bounded column read cuts it), an integer column
// read as a 32-bit number as its digits, a NULL as the empty text (and a
// NULL integer as 0, which pads to the same zeros).
struct ComposedColumn {
    std::string name;  // a column of the select
    ColumnLayout field;
    bool integer;      // read as a number rather than as text
};
// The printf expression giving the composed text.
std::string composed_expr(const std::vector<ComposedColumn>& columns);
// The columns' names as a select list, for the same select read past the
// driver (DirectRead).
std::string plain_list(const std::vector<ComposedColumn>& columns);
// The composed text's room, its NUL included.
int composed_size(const std::vector<ComposedColumn>& columns);
// Writes the composed text's fields into the record; false when the text
// is not one the expression gives.
bool write_composed(const char* text, size_t length, char* record, const std::vector<ComposedColumn>& columns);

// A select of composed columns read on the driver's own SQLite connection
// (zqb_direct_select), column by column, with no composing and no copy by
// the driver. Each field comes out as write_composed writes it from the
// composed text. False when the road is not open; the caller then reads
// through the driver.
class DirectRead {
public:
    DirectRead(const std::string& sql, const std::vector<std::string>* texts);
    ~DirectRead();
    DirectRead(const DirectRead&) = delete;
    DirectRead& operator=(const DirectRead&) = delete;
    explicit operator bool() const { return st_ != nullptr; }
    // 1 a row, 0 the end, -1 a failure (reported, last error 1011).
    int next();
    // The row's columns, in the order of the select, into their fields.
    void write(char* record, const std::vector<ComposedColumn>& columns) const;
    // next, and a row's columns written into record.
    int next_into(char* record, const std::vector<ComposedColumn>& columns);
    // A column's text (a NULL empty, a stored number its digits) cut to
    // room - 1 bytes, into buf.
    void text(int column, char* buf, size_t room) const;

private:
    // The column's stored kind: SQLITE_TEXT for a column declared TEXT,
    // whose values are texts or NULL (and never need the kind asked row by
    // row), 0 for any other.
    int declared(int column) const;
    sqlite3_stmt* st_ = nullptr;
    mutable std::vector<int> declared_;  // filled as columns are asked for
};

// Rows of one width gathered one after another: `next` writes a row into
// the record it is given (filled with `fill` first) and answers 1, or
// answers 0 at the end and -1 on a failure; each row written goes to
// after_row. ok is false after a failure.
struct Gathered {
    std::vector<char> rows;
    int n = 0;
    bool ok = true;
};
template <class Next>
Gathered gather(int width, char fill, void (*after_row)(char*), Next&& next) {
    Gathered g;
    const size_t w = static_cast<size_t>(width);
    for (;;) {
        g.rows.resize((static_cast<size_t>(g.n) + 1) * w, fill);
        char* rec = g.rows.data() + static_cast<size_t>(g.n) * w;
        const int f = next(rec);
        if (f != 1) {
            g.rows.resize(static_cast<size_t>(g.n) * w);
            g.ok = f == 0;
            return g;
        }
        if (after_row) after_row(rec);
        ++g.n;
    }
}

// Runs a select of two columns with texts bound past the driver and gives
// each row's two texts (DirectRead::text, cut to room - 1 bytes) to row.
// 1 read whole (no rows too), 0 a failure, -1 the road is closed.
int read_direct_pairs(const std::string& sql, const std::vector<std::string>& texts, size_t room,
                      const std::function<void(const char*, const char*)>& row);

}  // namespace tflogic_detail
