#pragma once
// The table catalogue and the translation of query commands.
//
// A query command names conditions, ordering and grouping for a table
// number as items FIELD[+OPS]=VALUE joined by "&" (kbamei+F=サクラ&kbamei+bo=a).
// Items whose field is not searchable for the table number are dropped.
// A command that cannot be written as sound SQL is refused with -1: an
// unquoted (I) value that is no number, a condition after an ordering or
// grouping term, GROUP BY after ORDER BY, items past their working limits.
#include <string>
#include <vector>

// The SQL of table number no with the command's clauses. buf null: the size
// needed (length + 1). Otherwise the length + 1 when it fits; -1 (and an
// empty buf) when it does not fit, for a table number without a text, or
// for a refused command.
int ZQB_makesql(int no, const char* command, char* buf, int size);
// The same SQL with every quoted value of the command a marker ("?"):
// values gets their texts in the order of the markers, so no value of the
// command stands in the statement's text. False (both empty) when
// ZQB_makesql would refuse.
bool zqb_makesql_bound(int no, const char* command, std::string& sql, std::vector<std::string>& values);
// The number of rows of the same query; -1 when there is no count text, the
// command is refused or the count fails.
int ZQB_reccnt(const char* command, int no);

// Library-internal steps of the translation.
const char* zqb_select_text(int no);
const char* zqb_count_text(int no);
// Splits the next item: 2 no item left, 1 last item, 0 more follow (cursor
// moved past the "&"), -1 an item past the working limits. field must hold
// 100 bytes, ops 10, value 1000.
int zqb_split_command(const char** cursor, char* field, char* ops, char* value);
// 0 searchable (field may be rewritten qualified), non-zero drop the item.
int zqb_is_search_field(char* field, int size, int no);
// Writes the clause of one item (clause holds 2000 bytes); count is the
// number of items accepted before it. 0, or -1 when refused.
int zqb_make_clause(char* clause, const char* field, const char* ops, const char* value, int count);
