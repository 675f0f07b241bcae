#pragma once
// The code tables of the main database: the seven filled from the data
// service's code files (data kinds 16 to 22) and the 34 built into the system.
#include <sql.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

// Writes the built-in code rows on the current connection in one
// transaction; the connection's commit mode is the same afterwards. 1.
int ZQB_set_DBcode();

namespace tfstore {

struct CodeRow {
    const char* code;
    const char* text;
};

struct CodeTable {
    const char* table;
    const char* key;  // the code column
    int key_width;
    std::span<const CodeRow> rows;  // empty for the tables filled from code files
};

// The 34 built-in tables with their rows, in the order they are written.
std::span<const CodeTable> builtin_code_tables();
// The table filled by a code file of data kind 16 to 22; nullptr otherwise.
const CodeTable* code_file_table(int kind);

// Writes every built-in row on the connection (no commit). The first row of a
// table that cannot be written ends that table. Returns the rows written.
int zqb_write_builtin_codes(SQLHDBC hdbc);

// Inserts the code row, or updates its text when the code is there. The code
// and text are bound, never put into the SQL. 1 written, 0 not.
int zqb_put_code_row(SQLHDBC hdbc, const char* code, const char* text, const CodeTable& t);

// Reads one line of a code file: the first key_width bytes are the code, the
// rest up to CR or LF the text with trailing spaces removed (at most 99 bytes
// of a line are taken; the rest of a longer line is dropped). 1 a line, 0 end
// of file, -1 read error. A line shorter than its code gives an empty code.
int zqb_read_code_line(std::FILE* f, char* code, char* text, int key_width);

// Registers a code file (kinds 16 to 22) in its own transaction: committed
// when the file was read to its end, rolled back otherwise. The file is read
// by bounded lines (code_file.h). 1 read to the end; -1 the file cannot be
// opened or is empty, or it was refused (no regular file, past the size
// bound, a line past 99 bytes, a row that does not parse, a failed read):
// a refusal is said, naming the file and the line, in the log and as a line
// of the registration (its progress text).
int import_code_file(SQLHDBC hdbc, const char* path, int kind);

// The code files the suite ships beside its programs, one for each data kind
// 16 to 22, in the program folder's "codes" (an installed suite's program
// folder too): the file's name ("basyo.txt"), nullptr outside 16 to 22.
const char* shipped_code_file_name(int kind);
// Where the shipped code file of a kind lies; empty outside 16 to 22.
std::filesystem::path shipped_code_file(int kind);

// What giving the empty code tables their shipped rows did.
struct CodeFill {
    int filled = 0;  // tables that got their rows
    // The shipped files an empty table needed and that could not be read,
    // or were refused (check_shipped_code_file says why).
    std::vector<std::filesystem::path> missing;
};
// Gives each of the seven code-file tables (kinds 16 to 22) that holds no
// row the rows of its shipped code file, read as import_code_file reads a
// code file, each table in a writing transaction of its own in which it is
// looked at again. A table that holds a row, or is not there, is left alone;
// so is one whose file is missing or refused: others than its owner may
// write it, or it cannot be read whole (logged, and answered in missing).
// Looked at without the write lock first: a database whose tables are
// filled waits for no other program. The last error is left as it was.
CodeFill zqb_fill_code_tables(SQLHDBC hdbc);

}  // namespace tfstore
