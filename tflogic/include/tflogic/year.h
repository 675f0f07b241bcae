#pragma once
// The years the result data covers, the search minimum year of each entity
// kind, the year term of a condition block, and quoting for SQL texts.

// MINYEARSEI / MAXYEARSEI of ZQYEAR; -1 on failure or without a row.
int get_1st_year();
int get_last_year();
// Kinds 0 horse, 1 sire, 2 jockey, 3 stable; the year is clamped to the
// result years first. Another kind stores nothing.
int set_search_min_year(int kind, int year);
// The stored year (the last result year while none is stored); the first
// result year for any other kind.
int get_search_min_year(int kind);
// " ((ZQSEI2.NEGAHI)>=Y0101 AND (ZQSEI2.NEGAHI)<=L1231)" for a condition
// block's flag word, or an empty text (out holds at least 100 bytes).
char* make_year_term(char* out, int mask, int flags);
// Column 0 to 3 of ZQYEAR's one row (MINYEARSEI, MAXYEARSEI, MINYEARDEN,
// MAXYEARDEN); -1 on failure or without a row.
int zqyear_column(int column, const char* label);
// A copy with every single quote doubled (out holds twice the text).
char* escape_quote(char* out, const char* text);
