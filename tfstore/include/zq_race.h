#pragma once
// Registration of the race files: results (kinds 4, 8 and the record-holder
// refresh 99), race cards (5, 12), comments (13) and odds (7, 10), with the
// side tables that results and race cards keep: graded-race codes, the race
// calendar and the year range.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zq_odbc.h"
#include "zq_register.h"

namespace tfstore {

// The importers: 1 registered and committed, 0 failed (last error set; the
// file is rolled back whole).
int import_results1(SQLHDBC hdbc, const char* path);
int import_results2(SQLHDBC hdbc, const char* path);
int import_results1_refresh(SQLHDBC hdbc, const char* path);
int import_racecard1(SQLHDBC hdbc, const char* path);
int import_racecard2(SQLHDBC hdbc, const char* path);
int import_comments(SQLHDBC hdbc, const char* path);
// kind 7 predicted odds (ZQYODDS), 10 final odds (ZQKODDS).
int import_odds(SQLHDBC hdbc, const char* path, int kind);

// --- shared by the race importers ----------------------------------------------

// The RaceCode of a race head: place (0-1), date (12-19), race (10-11).
std::string race_code(const char* head);
// A RaceCode is twelve ASCII digits. The results files refuse a record
// whose code is anything else (1007): the codes stored by them are read back
// into the race searches.
bool is_race_code(std::string_view code);
// The per-record callback with the five fields of a race head.
void report_race_head(const char* head);
// A label followed by " - " and n bytes of a name, trailing spaces of the
// whole cut (race cards and comments).
char* race_label_named(const char* head, const char* name, int n, char* buf);

// Adds to a plan the fields of a block layout found at base in the record;
// each fills the column prefix + field name + suffix (CR + TIME, TKZF + 1).
void plan_block(const Row& row, const RecordLayout& block, int base, const char* prefix,
                const char* suffix, Row::Plan& plan);

// A prepared SELECT whose result columns are read into the slots of a row
// of the same column names (slots the row lacks are passed over; NULL
// leaves the slot cleared). Parameters are outside NUL-terminated texts.
class RowReader {
public:
    // Names the columns that read() takes into the slots of into, resolved
    // here once; answers "select <columns>", the head of the statement.
    std::string select(Row& into, std::initializer_list<const char*> columns);
    bool prepare(SQLHDBC hdbc, const std::string& sql, std::initializer_list<char*> keys);
    // The markers take the named slots of params, in order.
    bool prepare(SQLHDBC hdbc, const std::string& sql, Row& params,
                 std::initializer_list<std::string_view> keys);
    // The first row into the selected slots: 1 a row read, 0 none, -1 failure.
    int read();
    // The first column of the first row as text (empty for NULL): 1 / 0 / -1.
    int first_text(char* buf, int size);
    // read() for a statement whose keys are key; when key is the one of the
    // last answered read, that read's values are put into the slots again
    // without a select. Only for rows the caller's file does not write (a
    // race's conditions for each of its runners), and the caller clears the
    // slots before each call, as for read().
    int read_same(std::string_view key);

private:
    struct Take {
        SQLUSMALLINT column;
        int slot;
    };
    // The taken columns bound to buffers of their own (texts of up to 4 KB,
    // as a read of a column was cut), once the statement is prepared.
    bool bind_takes();
    struct Value {
        int number = 0;
        SQLLEN ind = 0;
        std::unique_ptr<char[]> text;
    };
    std::vector<Value> values_;
    bool first_bound_ = false;  // first_text's column
    struct Kept {
        int slot;
        bool is_int;
        int number;
        std::string text;
    };
    std::string last_key_;
    int last_answer_ = -1;  // of the last read: 1 / 0, -1 none kept
    std::vector<Kept> kept_;
    SQLHDBC hdbc_ = SQL_NULL_HDBC;
    Stmt st_;
    std::vector<SQLLEN> ind_;
    Row* into_ = nullptr;
    std::vector<Take> takes_;
};

// Who counts a race in the calendar and the year range: the results
// importer keeps SEIRCNT and MINYEARSEI/MAXYEARSEI, the race-card importer
// DENRCNT and MINYEARDEN/MAXYEARDEN; neither writes the other's columns.
enum class Counter { kResults, kRaceCards };

// Counts newly registered races of one file in ZQCALENDER and ZQYEAR. A
// failure is written to the debug print and never fails the file: the
// counters then miss that race.
class RaceCounters {
public:
    explicit RaceCounters(Counter who);
    ~RaceCounters();
    // Prepares the statements once per file; false when they cannot be (the
    // file goes on uncounted).
    bool prepare(SQLHDBC hdbc);
    // The race head of a newly inserted race: year range, then calendar.
    void count(const char* head);
    // Each step on its own: 1 done, 0 failed.
    int update_year_range(int year);
    int update_race_calendar(const char* head);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The graded-race code of a results-1 record's race (ZQSEI1GCODE), kept for
// inserted and updated races alike. Names and codes from the file are only
// ever bound values.
class GradedCodes {
public:
    bool prepare(SQLHDBC hdbc);
    // 1 done (also when nothing had to be done), 0 failed (code recorded).
    int keep(const char* rec);

private:
    Row row_{"ZQSEI1GCODE"};
    Stmt insert_;
    Lookup by_race_;
    RowReader by_name_, top_;
    char race_[16] = {};
    char name_[64] = {};
    char grade_[4] = {};
};

// The name a graded race is grouped under: the current name of a former
// one (by grade code and TOUZAI), else the name itself. Names are CP932.
const char* graded_lookup_name(const char* name, const char* grade, const char* touzai);

}  // namespace tfstore
