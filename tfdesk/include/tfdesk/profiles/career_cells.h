#pragma once
// The cells of one run of a horse (a start: its race, its place, its time,
// its weights), as every list of past runs shows them: the career list of a
// search result, the career tabs of the profiles, the runs of the result
// totals and the race card's past-run tabs. The values are read once from
// the runner object (CareerRun); each column's caption, sort key, colours
// and alignment come from one function (career_cell), so the lists cannot
// disagree. docs/desk.md has the rules and how a list uses them.
#include <cstdint>
#include <string>

class KRaceHorse;

namespace tfdesk {

// The values of a run the cells show.
struct CareerRun {
    int date = 0;             // yyyymmdd
    std::string racecode;     // 12 characters
    std::string meeting;      // meeting text
    int kai = 0, nichi = 0;   // meeting number, day of the meeting
    int race_no = 0;          // 30 or more: none
    std::string race_name;
    std::string race_class;   // grade or class text ("G1", "JG1", "OPEN", ...)
    int class_order = 0;
    std::string horse_code, horse_name;
    std::string going;        // 良, 稍, 重, 不 or other
    int runners = 0;
    int bracket = 0, horse_no = 0;  // 0: none
    int popularity = 0;       // 0: none
    int finish = 0;           // finishing order, 0: none
    std::string finish_text;
    std::string jockey_code, jockey_name;
    int blinkers = 0;         // 1: worn
    int weight = 0;           // weight carried in tenths of a kilogram
    std::string course;
    int distance = 0;
    int time = 0;             // minutes * 1000 + seconds * 10 + tenths; 0 none
    int corner[4] = {};       // 40 added as a mark; 0 none
    std::string margin;       // margin text
    int time_diff = 0;        // signed tenths
    int index = 0;            // 0 none
    std::string position_text;
    int position = 0;
    std::string pace;
    int first3f = 0, last3f = 0;  // tenths; 0 none
    int body_weight = 0;      // 0 none
    int weight_change = 999;  // 999 none
    int trend = 0;            // 1..5, anything else none
    std::string trainer_code, trainer_name, trainer_prefix;
    std::string remarks;
};

// The run a runner object holds.
CareerRun career_run(const KRaceHorse& h);

// The columns of a run, numbered as the career list of a search result
// numbers them (0 to 33).
enum CareerField : int {
    cf_date,
    cf_meeting,
    cf_race_no,
    cf_race_name,
    cf_class,
    cf_horse,
    cf_going,
    cf_runners,
    cf_bracket,
    cf_horse_no,
    cf_popularity,
    cf_finish,
    cf_jockey,
    cf_weight,
    cf_blinkers,
    cf_course,
    cf_distance,
    cf_time,
    cf_time_diff,
    cf_margin,
    cf_index,
    cf_corner1,
    cf_corner2,
    cf_corner3,
    cf_corner4,
    cf_position,
    cf_pace,
    cf_first3f,
    cf_last3f,
    cf_body_weight,
    cf_weight_change,
    cf_trend,
    cf_trainer,
    cf_remarks,
    cf_count
};

// Alignment of a cell (the grid's format bits).
constexpr std::uint16_t align_left = 0, align_centre = 1, align_right = 2;

// One cell: what the grid shows and sorts by; black on no background of
// its own unless a rule colours it.
struct CareerCell {
    std::string caption;
    std::string data;
    std::uint32_t text = 0;
    std::uint32_t back = 0xFFFFFF;
    std::uint16_t format = align_centre;
};

// Where the lists differ: the career lists write "-" for a missing race
// number and popularity and the distance as "%d"; the race card's past
// runs write two blanks and "%04d".
struct CareerCellRules {
    const char* no_race_no = "-";
    const char* no_popularity = "-";
    bool distance_four_digits = false;
    std::uint16_t distance_align = align_centre;
};
CareerCellRules career_rules();
CareerCellRules past_run_rules();

// The trend pictures: the window-layer handles of bitmaps 143 to 147, in
// that order (null: no pictures, the sort keys stay).
using TrendBitmaps = const std::uint32_t*;

CareerCell career_cell(CareerField field, const CareerRun& run, const CareerCellRules& rules = career_rules(),
                       TrendBitmaps trend_bitmaps = nullptr);

// The single rules, for the lists that show them in other columns.
// RGB(255,0,0), RGB(0,0,255), RGB(0,128,0) for 1, 2, 3; black otherwise.
std::uint32_t place_color(int place);
// "%4d/%02d/%02d" of yyyymmdd.
std::string date_text(int yyyymmdd);
// A passing position v: "%2d" of v (less 40 from 40 on, then red), "-" for
// 0; key "%02d" of the shown value, "99" for 0.
CareerCell corner_cell(int v);
// A sectional time in tenths: "%d.%d", "-" for 0; key "%03d", "999" for 0.
CareerCell furlong_cell(int tenths);
// The class text's colour: "G1"/"JG1" red, "G2"/"JG2" blue, "G3"/"JG3"
// green, else black.
std::uint32_t class_color(const std::string& text);
// The going's sort key: "0" 良, "1" 稍, "2" 重, "3" 不, "4" otherwise.
std::string going_key(const std::string& going);
// Weight carried in tenths: "55.5", or "55  " when whole.
std::string carried_weight_text(int tenths);
// The race video key of the race card's past runs: the RaceCode, then
// "%02d%02d" of the meeting number and day.
std::string race_video_key(const CareerRun& run);

}  // namespace tfdesk
