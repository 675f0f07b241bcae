#pragma once
// Statements whose outside texts go in as bound parameters.
#include <cstddef>
#include <string>
#include <vector>

#include "tflogic/frame.h"

namespace tflogic_detail {

// Prepares and runs sql on the current connection with texts bound to its
// markers in order. With no_row given, the statement stands on its first
// row and *no_row tells an empty result (null, last error 0) from a failure
// (null, last error 1011). Free the statement with ZQB_freehstmt.
void* run_bound(const char* sql, const std::vector<std::string>& texts, bool* no_row = nullptr);
// The first column of the first row as a number; 0 without a row; -1 on
// failure.
int count_bound(const char* sql, const std::vector<std::string>& texts);
// Turns the one quoted occurrence of a digit value in a built select into a
// marker and adds the value to texts, so the compiled select serves every
// value. False (sql untouched) when the value is not digits, is not quoted
// exactly once, or the SQL already holds a marker character.
bool bind_literal(std::string& sql, const std::string& value, std::vector<std::string>& texts);
// select_records with the key's literal bound where bind_literal can; the
// SQL as it stands otherwise. Same rows, texts and record bytes.
void* select_records_keyed(std::string sql, const std::string& key, int width, char fill, const ColumnLayout* layout,
                           int columns, void (*after_row)(char*), const char* label);
// fetch_records with the key bound the same way; an empty key binds nothing.
void* fetch_records_keyed(const char* command, const FetchSpec& s, const std::string& key);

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
// The composed text's room, its NUL included.
int composed_size(const std::vector<ComposedColumn>& columns);
// Writes the composed text's fields into the record; false when the text
// is not one the expression gives.
bool write_composed(const char* text, size_t length, char* record, const std::vector<ComposedColumn>& columns);

}  // namespace tflogic_detail
