#pragma once
// What every block conversion and joined select shares.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "condition.h"
#include "tflogic/frame.h"

namespace tflogic_detail {

// The clause of one known key (its index in the table) or nothing for a key
// without a valid item; false refuses the whole condition. A clause that
// names a typed text writes a marker and adds the text to values, in the
// order of its markers.
using ClauseWriter =
    std::function<bool(int index, const std::string& value, std::string& clause, std::vector<std::string>& values)>;

// Parses the condition, reads UDS into *uds, writes "(" + the clauses of the
// known keys joined by "&" + ")" with "&"/"|" turned into AND/OR outside
// literals, and stores it with the flags; "()" becomes the empty text. Null
// for a condition without a term or a refused one.
void* convert_condition(const char* condition, int32_t flags, const char* const* keywords, int* uds,
                        const std::function<bool(const std::vector<ConditionEntry>&)>& prepare,
                        const ClauseWriter& clause);

// A marker for a text, the text added to values.
std::string bound_text(const std::string& text, std::vector<std::string>& values);
// "((col) Like ?)" and the like for a name in match mode 1 to 4, the
// pattern bound: "%" and "_" of the name stay literal (ESCAPE only when it
// holds one); mode 4 makes * and ? wildcards; mode 3 compares whole.
std::string name_clause(const std::string& column, const std::string& name, int mode,
                        std::vector<std::string>& values);
// " Like ?" of a name, the pattern bound: "%" before it (lead) and after it
// (trail); the name's own % and _ literal (ESCAPE only when it holds one);
// with wildcards * and ? become % and _.
std::string like_text(const std::string& name, bool lead, bool trail, bool wildcards,
                      std::vector<std::string>& values);
// The columns of a catalogue number's select list, each as table.column,
// joined by ","; the last `drop` columns left out.
std::string qualified_columns(int query, const char* table, int drop = 0);
// The operator of a marked value's last character and the value without it.
struct Marked {
    const char* op;
    std::string rest;
};
Marked marked_value(const std::string& value);
// The distinct integer items of a value in ascending order (items that are
// no number left out).
std::vector<int> int_items(const std::string& value);
// "(a|b|...)" of the parts, or the empty text without parts.
std::string or_group(const std::vector<std::string>& parts);
// Reads every column of the statement's current row into the record
// through the layout: 0 more rows, 1 the last row, -1 a read error.
int read_columns(void* stmt, int columns, char* record, const ColumnLayout* layout, int layout_columns);
// Up to n rows of a statement standing on its first row into records of
// width bytes; the rows read, or -1 on a read error.
int read_rows(void* stmt, char* records, int n, int width, const ColumnLayout* layout, int layout_columns);

// The joined select's two passes: counts the distinct keys, then fills the
// records from the select columns (qualified) through the layout. Null on
// failure; empty when nothing matched.
struct JoinedSelect {
    const char* key;        // "ZQHORSE.UMACD"
    const char* table;      // "ZQHORSE"
    int query;              // catalogue number of the master's select list
    int width;              // record width
    const ColumnLayout* layout;
    int columns;
    const char* blank_key;  // "ZQHORSE.UMACD<>'       '"
    const char* order;      // "ZQHORSE.KBAMEI"
    const char* label;      // progress label
    int32_t own_flag;
    int min_year_kind;      // search minimum year kind of the entity
    void (*after_row)(char*);
};
void* run_joined_select(const void* block, const JoinedSelect& s);

}  // namespace tflogic_detail
