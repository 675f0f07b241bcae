#pragma once
// Base times (the average time of the first five per year, racecourse,
// meeting, surface and distance, in two classes of races), the daily course
// correction and the cached speed index of a runner; the built-in pace
// index table.

// Stores the base times of one meeting of one class (0 or 1): the count
// stored, -1 when the query or an insert failed.
int make_base_time(const char* year, const char* place, const char* kai, int cls);
// Every year of the results, racecourse and meeting: 0, or -1 at the first
// failure.
int make_base_time_all();
// One base time as a 4-character time (m ss t) into out: 0, or -1 when
// nothing matched or the query failed.
int calc_base_time(char* out, const char* year, const char* place, const char* kai, const char* surface,
                   const char* distance, int cls);

using MkIdxCallback = int (*)(const char* text, int position, int total);
MkIdxCallback set_mkidxcallback(MkIdxCallback callback);

// The correction of the race's day, racecourse and surface, plus 10000,
// into out: the rows found when it was stored already, 1 when it has just
// been stored, 0 when storing failed.
int get_cvtime(const char* racecode, int surface, int* out);
// The speed index of a runner into out (computed once, then read back);
// time in tenths of a second, weight w in tenths of a kilogram. Always 1.
int get_newzqidx(const char* racecode, int horse, int surface, int ignored, int distance, int time, int w,
                 int* out);
// The built-in table's value of a 7-digit code; -1 when absent.
int get_tbindex_value(const char* code);
