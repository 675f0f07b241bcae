#pragma once
// Start-up upgrades of the main database, the third-generation conversion
// steps and the repair of runner results.
#include <sql.h>

#include <span>
#include <string>
#include <string_view>

// Progress callback of the repair: (position, total, text); the answer is not
// used.
using ZqMaintProgress = int (*)(int position, int total, const char* text);

// One step (0 to 10) of the conversion to the third record generation on the
// current connection; 1 or 0 as the step says, 0 for any other number.
int ZQB_Zq2ToZq3(int step);

// Repairs the runner results of January 1993 to January 2004 on the current
// connection: texts longer than their columns are cut (never inside a
// double-byte character) and blank sire codes filled from the horse master.
// -1 failed (the failing month is rolled back; the last error says where:
// 1003 the write lock not had, 1010 a month not read, 1009 a row not
// mended, 1011 a statement or a month's commit); otherwise the number of
// rows of the last month examined.
int ZQ_MentnanceSEI2(ZqMaintProgress progress);

namespace tfstore {

// A graded race of the 2008 code change: grade, code before and after, name.
struct GradedCodeChange {
    const char* grade;
    const char* old_code;
    const char* new_code;
    const char* name;
};
std::span<const GradedCodeChange> gcode2008_changes();

// "alter table %s add %s %s", committed when it succeeds, rolled back when
// not. 1 / 0.
int zqb_add_column(SQLHDBC hdbc, const char* table, const char* column, const char* type);
// Executes a text once; commits on success, rolls back on failure. 1 / 0.
int zqb_exec_commit(SQLHDBC hdbc, const char* sql);

// The three start-up steps, each done only while it is due.
// The download-file register exists afterwards (or could not be created).
void zqb_ensure_dlfile(SQLHDBC hdbc);
// Every existing table that should carry JPNFLG has it afterwards; 0 when
// it cannot be added to one of them.
int zqb_ensure_jpnflg(SQLHDBC hdbc);
// The index of the race-card table by day (NE, GA, HI), made in one
// transaction when missing; 1 it exists afterwards, 0 it could not be made.
int zqb_ensure_day_index(SQLHDBC hdbc);
// The 2008 graded-race code change, in one transaction. Returns its state:
// negative rolled back, positive committed, 0 nothing to end.
int zqb_gcode2008(SQLHDBC hdbc);

// The master rows of every graded race with its current code, for a new
// database (its registrations number new races from them). Rows inserted, or
// -1 at the first failure. No commit.
int zqb_seed_graded_masters(SQLHDBC hdbc);

// The first bytes of a CP932 text, at most max_bytes, never ending inside a
// double-byte character, trailing spaces removed.
std::string cut_cp932(std::string_view text, size_t max_bytes);

}  // namespace tfstore
