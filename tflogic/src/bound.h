#pragma once
// Statements whose outside texts go in as bound parameters.
#include <string>
#include <vector>

struct ColumnLayout;
struct FetchSpec;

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

}  // namespace tflogic_detail
