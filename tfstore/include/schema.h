#pragma once
// The main database's schema: every table and column that any part of the
// suite reads or writes, kept in one table of tables. The creation texts, the
// complete new database and the start-up upgrades are all made from it.
#include <span>
#include <string>
#include <string_view>

// Makes an empty database file (CP932 path). 1, or 0 with last error 1004.
int ZQB_mk_DBfile(const char* path);
// Creates the 65 tables of the creation catalogue on the current connection,
// passing over those that exist; commits, then gives the empty code-file
// tables their shipped rows (tfstore::zqb_fill_code_tables). 1.
int ZQB_mk_table();
// Compacts the database file in place (through "data.mdb" beside it). The
// installer's result: non-zero when the compaction succeeded.
int ZQB_compact(const char* path);
// Makes a complete new main database at path in one call: every table with
// every column, the built-in code rows, the graded-race master rows and the
// third-generation marker, so the start-up upgrades find nothing due; then
// the seven code-file tables from the code files the suite ships (a file
// that is missing leaves its table empty, for a later start to fill). Needs
// no open connection and leaves the current one alone. 1; 0 with last error
// 1004 (the file exists or cannot be made), 1002 (cannot be opened) or 1005
// (a table or row cannot be written; the half-made file is removed).
int ZQB_mk_newDB(const char* path);

namespace tfstore {

enum class ColType : char { kText, kInt, kMemo };

// Where a table or column comes from. kCreated: in the creation catalogue.
// kStartup: added by the start-up upgrade. kConvert: added by the steps of the
// third-generation conversion. kLater: present in the main database the suite
// opens, made by no upgrade. kInferred: named by no table list, inferred from
// the statements that read it (see docs/database.md).
enum class Origin : unsigned char { kCreated, kStartup, kConvert, kLater, kInferred };

struct SchemaColumn {
    const char* name;
    ColType type;
    int width;  // characters of a text column; 0 for integer and memo columns
    Origin origin;
};

struct SchemaTable {
    const char* name;
    int catalogue_no;  // place in ZQB_mk_table's catalogue; -1 when not there
    Origin origin;
    const char* key;   // key columns joined by ","; nullptr for no key
    std::span<const SchemaColumn> columns;
};

// Every table of the main database: the 65 of the creation catalogue in its
// order, then the others.
std::span<const SchemaTable> schema_tables();
const SchemaTable* schema_find(std::string_view table);
const SchemaColumn* schema_find_column(const SchemaTable& t, std::string_view column);

// The declared type of a column: "TEXT(n)", "INTEGER", or for a memo a long
// text type that keeps text affinity (a digit-only memo stays a text).
std::string schema_type_text(const SchemaColumn& c);

// "create table ..." with the KEYDATA primary key. complete = false gives the
// creation catalogue's text (columns of origin kCreated only); true gives
// every column.
std::string schema_create_text(const SchemaTable& t, bool complete);

// Indexes of the complete database for the lookups the suite runs per record
// (none of them is a key; they change no result).
std::span<const char* const> schema_index_texts();

}  // namespace tfstore
