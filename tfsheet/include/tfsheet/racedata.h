#pragma once
// The race a sheet prints: fetched through the query library, held in one
// library-wide set of tables from load_race_data to release_race_data, and
// read by the drawers of both layouts. Runner n counts from 1 in the order
// of the race card's runner records; n = min(the race's runner count, the
// runner records, 18), a blank or zero runner count taking the records'.
#include <string>

struct _tagRACEDREC;
struct _tagRACEDHREC;
struct _tagRACERHREC;
struct _tagZQBUMAREC;
struct _tagCOMMENTREC;
struct _tagODDSREC;
struct _tagPATODDS;
struct _tagSORTODDSREC;

namespace tfsheet {

inline constexpr int kMaxRunners = 18;

// 0 when the race is loaded, -1 otherwise (a race code that is not twelve
// digits, a missing race or runner list, a failed fetch); a failure
// releases everything fetched so far.
int load_race_data(const char* racecode);
// Releases every array held; harmless when nothing is loaded.
void release_race_data();

int get_runner_count();
const _tagRACEDREC* get_race_record();
// Runner n (1 to the runner count); null beyond it.
const _tagRACEDHREC* get_runner_record(int n);
// Runner n's last five runs, newest first (an array the loader owns), and
// how many there are.
const _tagRACERHREC* get_past_runs(int n);
int get_past_run_count(int n);
const _tagZQBUMAREC* get_horse_record(int n);
// Runner n's comment of kind 0 or 1; null for another kind or none.
const _tagCOMMENTREC* get_runner_comments(int n, int kind);
int count_runner_comments();
const _tagODDSREC* get_odds_record();
const _tagPATODDS* get_pat_odds();
const _tagSORTODDSREC* get_sorted_trio_odds();
const _tagSORTODDSREC* get_sorted_trifecta_odds();
int get_sorted_trio_count();
int get_sorted_trifecta_count();
// Runs of runner n at racecourse course (0 to 9) finishing in class
// (0 first, 1 second, 2 third, 3 fourth or worse).
int get_course_results(int n, int course, int cls);
// Runs of group (0 turf right, 1 turf left, 2 turf straight, 3 dirt right,
// 4 dirt left, 5 this race's surface and distance) in class.
int get_surface_results(int n, int group, int cls);
// Top-two finishes run in style (0 leading, 1 forward, 2 closing, 3 from
// behind).
int get_style_counts(int n, int style);

// 1 leading, 2 forward, 3 closing, 4 from behind, 0 none: from the field
// size and the four two-digit corner positions (8 characters).
int classify_running_style(int runners, const char* corners);
// The odds record of a race without forecast odds: a new 1462-byte record
// (released with release_data) with the race's header, every odds field
// "-" and the trailer "00000000"; null when memory runs out.
_tagODDSREC* make_empty_odds_record(const _tagRACEDREC* race);

}  // namespace tfsheet
