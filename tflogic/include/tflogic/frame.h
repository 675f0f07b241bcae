#pragma once
// The fetch frame every query of the library runs through, and the small
// builders that turn value lists into query-command terms and conditions
// into SQL text. Texts are CP932; the builders never split a double-byte
// character.
#include <cstddef>
#include <string>

// One column of a catalogue table's select list: where its value goes in a
// fixed-width record. width 0 reads the column without storing it.
struct ColumnLayout {
    int offset;
    int width;
    int pad;    // ' ' for text, '0' for zero-padded numbers
    int right;  // non-zero: the value ends at the field's end
};
static_assert(sizeof(ColumnLayout) == 16);

// The fields of a record struct as layout entries; SKIP_COLUMN for a column
// that is read and not stored.
#define TEXT_COLUMN(rec, field) \
    ColumnLayout { static_cast<int>(offsetof(rec, field)), static_cast<int>(sizeof(rec::field)), ' ', 0 }
#define NUM_COLUMN(rec, field) \
    ColumnLayout { static_cast<int>(offsetof(rec, field)), static_cast<int>(sizeof(rec::field)), '0', 1 }
#define RTEXT_COLUMN(rec, field) \
    ColumnLayout { static_cast<int>(offsetof(rec, field)), static_cast<int>(sizeof(rec::field)), ' ', 1 }
#define SKIP_COLUMN ColumnLayout { 0, 0, ' ', 0 }

// What one fetching function gives the frame.
struct FetchSpec {
    int query;                    // catalogue number
    int width;                    // record width
    const ColumnLayout* layout;   // one entry per select-list column
    int columns;                  // entries in layout
    const char* sort;             // appended to the command, or null
    const char* label;            // progress label, or null
    char fill;                    // records are filled with it first (0: zero bytes)
    void (*after_row)(char* record);  // the fetcher's own step after each row, or null
};

// Builds the SQL (the sort term appended) and copies every row through the
// layout. A RecordArray of exactly the rows (0: nothing matched); null on a
// refused command, a failed statement, allocation or column read.
void* fetch_records(const char* command, const FetchSpec& spec);
// The same for a whole SQL text (empty: a failure). The rows are read into
// one buffer and handed out in one array of their number, so no count
// statement runs first.
void* select_records(const std::string& sql, int width, char fill, const ColumnLayout* layout, int columns,
                     void (*after_row)(char*), const char* label);

// The SQL of a catalogue number and command, at the size ZQB_makesql asks
// for; empty when it refuses.
std::string make_query_sql(int query, const char* command);

// Copies every column of the statement's rows (positioned on its first row)
// into n records of width bytes through the layout, calling after_row after
// each. The rows read, or -1 on a column read error.
int copy_rows(void* stmt, char* records, int n, int width, const ColumnLayout* layout, int columns,
              void (*after_row)(char*));

// The index of text in a table ended by a null entry; -1 when absent.
int find_keyword(const char* text, const char* const* table);
// A copy of a condition text with "&" as " AND " and "|" as " OR " outside
// single-quoted literals; a byte RecordArray the caller frees, or null.
void* conv_andor(const char* text);
// The fixed join over every race table.
const char* get_alljoin_from();
// The same rows as get_alljoin_from, written as left joins from the runner
// rows: the form the joined selects run, which SQLite drives from an index.
const char* get_alljoin_left_from();
// Append the terms of a ":"-separated list (values, lo-hi, lo+) to out; the
// list (at most 255 bytes) is consumed.
void make_list_cmd(char* list, const char* field, int integer, char* out);
void make_course_cmd(char* list, char* out);
// kind 0: field is an 8-digit date, bounds by birth year; 1: a 4-digit year;
// 2: an 8-digit date, bounds by day.
void make_age_cmd(char* list, const char* field, int kind, char* out);
// "*" to "%" and "?" to "_" in place.
void conv_wildcard(char* text);

// A race code of 12 characters without a NUL among them.
bool is_full_code(const char* code, int length = 12);
