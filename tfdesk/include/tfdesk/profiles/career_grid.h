#pragma once
// The two grids of the profile windows (horse, sire, jockey, stable):
//  - CCareerGrid, the "戦歴" tab: one row per run of the profile object,
//    newest first, 35 of the 37 columns of one constant table chosen by the
//    owner kind, in virtual mode (every cell asked when drawn, sorted or
//    printed); each cell comes from the shared past-run formatter
//    (career_cells.h); link cells open the race result or another profile;
//  - CHorseStatsGrid, the "戦績５" tab of the sire, jockey and stable: the
//    per-horse records of the statistics object (KRaceTotal::horses).
// Both are their own owner: they answer their own TFMATRIX_GETCELLDATA and
// TFMATRIX_CLICKED. The cells are plain functions too, so a test needs no
// window.
//
// How a frame uses them:
//
//     auto grid = std::make_unique<CCareerGrid>();
//     grid->create(view, style, rect, "", 3357, ws::ex_client_edge);
//     grid->init(career_jockey, jockey);   // the frame's KEntity
//     grid->reset_rows(true);              // races + 1 rows, unsorted, first row
//     ...after a period change: grid->reset_rows(true);
//     ...after the career-column option page: grid->apply_column_options();
//
//     auto stats = std::make_unique<CHorseStatsGrid>();
//     stats->create(view, style, rect, "", id, ws::ex_client_edge);
//     stats->fill(jockey->total());        // again after a period change
//
// Printing: the grid itself is handed to the print job (TextGridPrintJob::grid).
#include <cstdint>
#include <iterator>
#include <span>
#include <string>

#include "tfdesk/profiles/career_cells.h"
#include "tfprefs/column_options.h"
#include "tfmatrix.h"

class KEntity;
class KRaceHorse;
class KRaceTotal;
struct _tagKRaceTotalHorse;

namespace tfdesk {

// The owner kind of a career grid, and the mask bits of the column table.
enum CareerKind : int { career_horse = 1, career_sire = 2, career_jockey = 4, career_stable = 8 };

// The other placed runner's names (the winner's, or the second's of a
// winner), asked of the run itself.
enum class CareerOther : int { none, horse, jockey, stable };

// One entry of the career column table.
struct CareerColumn {
    int mask;             // CareerKind bits that show the column; 0: the end mark
    const char* caption;  // header caption
    const char* key;      // header key text (empty)
    std::uint32_t text_color;
    std::uint32_t back_color;
    int bold;            // header caption bold
    int align;           // header alignment (1 centred)
    std::int16_t width;  // pixels at 96 dpi
    std::int16_t sort;   // CTfmatrix::Sort kind + 1; 0 no sorting
    int link;            // message less WM_USER (1025 -> 1); 0 no link
    tfprefs::CareerSlot option;  // the HVOPTION choice that hides it
    CareerField field;           // the past-run formatter's field of its cells
    CareerOther other;           // or the other placed runner's name
};

// 37 columns and the end mark (mask 0, last). A grid shows the 34 columns
// of its kind and, last, the end mark as a column of width 0 that answers
// nothing: 35 columns.
constexpr int career_fixed_columns = 4;

namespace career_detail {
constexpr int H = 1, S = 2, J = 4, T = 8, A = H | S | J | T;
using O = tfprefs::CareerSlot;
constexpr CareerColumn col(int mask, const char* caption, std::int16_t width, int bold, O option, std::int16_t sort,
                           CareerField field, int link = 0) {
    return {mask, caption, "", 0x000000, 0xFFFFFF, bold, 1, width, sort, link, option, field, CareerOther::none};
}
constexpr CareerColumn other(int mask, const char* caption, std::int16_t width, CareerOther who, int link) {
    return {mask, caption, "", 0x000000, 0xFFFFFF, 1, 1, width, 1, link, O::other_placed, cf_count, who};
}
}  // namespace career_detail

// The table: sort = kind + 1; link 6 WM_OPEN_RESULT, 1 WM_OPEN_HORSE,
// 3 WM_OPEN_JOCKEY, 4 WM_OPEN_STABLE. A new column is one row before the
// end mark (and its choice, when it has one, a row of tfprefs'
// career_choices).
inline constexpr CareerColumn CareerColumns[] = {
    career_detail::col(career_detail::A, "日付", 70, 1, career_detail::O::none, 1, cf_date, 6),
    career_detail::col(career_detail::A, "開催", 52, 1, career_detail::O::none, 1, cf_meeting, 6),
    career_detail::col(career_detail::A, "Ｒ", 20, 1, career_detail::O::none, 2, cf_race_no, 6),
    career_detail::col(career_detail::A, "レース名", 180, 1, career_detail::O::none, 1, cf_race_name, 6),
    career_detail::col(career_detail::A, "条件", 40, 0, career_detail::O::none, 3, cf_class),
    career_detail::col(career_detail::S | career_detail::J | career_detail::T, "馬名", 150, 1, career_detail::O::none,
                       1, cf_horse, 1),
    career_detail::col(career_detail::A, "場", 20, 0, career_detail::O::going, 3, cf_going),
    career_detail::col(career_detail::A, "頭", 20, 0, career_detail::O::runners, 2, cf_runners),
    career_detail::col(career_detail::A, "枠", 20, 0, career_detail::O::bracket, 2, cf_bracket),
    career_detail::col(career_detail::A, "馬", 20, 0, career_detail::O::horse_no, 2, cf_horse_no),
    career_detail::col(career_detail::A, "人", 20, 0, career_detail::O::popularity, 3, cf_popularity),
    career_detail::col(career_detail::A, "順", 20, 0, career_detail::O::finish, 3, cf_finish),
    career_detail::col(career_detail::H | career_detail::S | career_detail::T, "騎手", 52, 1,
                       career_detail::O::jockey, 1, cf_jockey, 3),
    career_detail::col(career_detail::A, "斤", 33, 0, career_detail::O::weight, 3, cf_weight),
    career_detail::col(career_detail::A, "Ｂ", 20, 0, career_detail::O::blinkers, 1, cf_blinkers),
    career_detail::col(career_detail::A, "コ", 20, 0, career_detail::O::surface, 1, cf_course),
    career_detail::col(career_detail::A, "距離", 36, 0, career_detail::O::distance, 2, cf_distance),
    career_detail::col(career_detail::A, "タイム", 48, 0, career_detail::O::time, 3, cf_time),
    career_detail::col(career_detail::A, "差", 33, 0, career_detail::O::margin, 3, cf_time_diff),
    career_detail::col(career_detail::A, "着差", 40, 0, career_detail::O::margin, 3, cf_margin),
    career_detail::col(career_detail::A, "指数", 33, 0, career_detail::O::index, 2, cf_index),
    career_detail::col(career_detail::A, "２", 20, 0, career_detail::O::corners, 3, cf_corner1),
    career_detail::col(career_detail::A, "向", 20, 0, career_detail::O::corners, 3, cf_corner2),
    career_detail::col(career_detail::A, "３", 20, 0, career_detail::O::corners, 3, cf_corner3),
    career_detail::col(career_detail::A, "４", 20, 0, career_detail::O::corners, 3, cf_corner4),
    career_detail::col(career_detail::A, "位置", 36, 0, career_detail::O::corner4, 3, cf_position),
    career_detail::col(career_detail::A, "ペ", 20, 0, career_detail::O::pace, 1, cf_pace),
    career_detail::col(career_detail::A, "前", 33, 0, career_detail::O::first3f, 3, cf_first3f),
    career_detail::col(career_detail::A, "上", 33, 0, career_detail::O::last3f, 3, cf_last3f),
    career_detail::col(career_detail::A, "重", 28, 0, career_detail::O::body_weight, 2, cf_body_weight),
    career_detail::col(career_detail::A, "差", 30, 0, career_detail::O::weight_change, 3, cf_weight_change),
    career_detail::col(career_detail::A, "調", 30, 0, career_detail::O::trend, 3, cf_trend),
    career_detail::other(career_detail::H, "1(2)着馬", 150, CareerOther::horse, 1),
    career_detail::other(career_detail::J, "1(2)着騎手", 80, CareerOther::jockey, 3),
    career_detail::other(career_detail::T, "1(2)着厩舎", 80, CareerOther::stable, 4),
    career_detail::col(career_detail::H | career_detail::S | career_detail::J, "厩舎", 80, 1,
                       career_detail::O::trainer, 1, cf_trainer, 4),
    career_detail::col(career_detail::A, "備考", 80, 0, career_detail::O::remarks, 1, cf_remarks),
    {0, "", "", 0x000000, 0xFFFFFF, 0, 1, 0, 0, 0, career_detail::O::none, cf_count, CareerOther::none},
};
constexpr int career_column_count = static_cast<int>(std::size(CareerColumns));
constexpr int career_end_mark = career_column_count - 1;

// The width of a shown column at set-up: 0 when its option position holds
// '0' in the HVOPTION string, else the given (table) width.
int career_grid_width(const CareerColumn& c, const std::string& hvoption, int table_width);
// After the option page: '0' gives 0; any other character restores the
// table width only when the current width is 0 (a dragged width stays);
// columns without an option position keep the current width.
int career_grid_rewidth(const CareerColumn& c, const std::string& hvoption, int table_width, int current);

// The data cell of column-table entry `entry` for a run (the header and the
// end mark answer nothing): caption, key, colours, alignment, link 1 for
// link columns, never bold. `run` is the run's values (career_run of `h`);
// the columns 32-34 ask `h` for the other placed runner (geth1name ...),
// which queries once per run, and only then. The trend pictures: the
// handles of bitmaps 143 to 147, or null.
void career_grid_cell(int entry, KRaceHorse& h, const CareerRun& run, TrendBitmaps trend_bitmaps, GridCellRequest& rq);
// The header cell of an entry.
void career_grid_header(int entry, GridCellRequest& rq);

class CCareerGrid : public CTfmatrix {
public:
    CCareerGrid();
    ~CCareerGrid() override;

    // Sets the grid up for the owner kind (CareerKind) over the profile
    // object (the frame's; not owned): 1 row, the kind's 35 columns (the
    // last the end mark, width 0), 4 fixed,
    // virtual, widths from the table and HVOPTION. The window exists first.
    void init(int kind, KEntity* profile);
    // The same with the HVOPTION string given (tests; init reads the option
    // library's).
    void init(int kind, KEntity* profile, const std::string& hvoption);

    // Re-reads HVOPTION (or takes the one given) and applies it; redraws.
    void apply_column_options();
    void apply_column_options(const std::string& hvoption);

    // Rows = the profile's runs + 1 (1 without runs), the unsorted order;
    // home: a Home key sent to the grid (back to the first row). Redraws.
    void reset_rows(bool home = false);

    // Displayed column -> column-table index; career_column_count (38) for
    // none.
    int column_index(int col) const;
    // Displayed column of a table index; -1 when the kind does not show it.
    int display_column(int entry) const;

    int kind() const { return kind_; }
    KEntity* profile() const;
    // The run of a row id (1: the newest), or null.
    KRaceHorse* run_of_row(int row_id) const;

    // Handlers of the grid's own messages (public for tests).
    void fill_cell(ui::WParam grid, GridCellRequest& rq);
    void on_click(const GridClickInfo& info);

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    int width_of(int entry) const;
    int kind_ = 0;
    bool shown_[career_column_count] = {};
    int shown_count_ = 0;
    // One pointer per kind; only the owner kind's is set.
    KEntity* horse_ = nullptr;
    KEntity* sire_ = nullptr;
    KEntity* jockey_ = nullptr;
    KEntity* stable_ = nullptr;
    std::uint32_t trend_[5] = {};
    // The values of the row asked last (a painted row asks column after
    // column): no texts of the grid are kept.
    KRaceHorse* cached_run_ = nullptr;
    CareerRun cached_values_;
};

// --- the per-horse grid ("戦績５") --------------------------------------------------

struct HorseStatsColumn {
    const char* caption;
    std::int16_t width;
    int bold;           // header caption bold (the first)
    int align;          // of the data cells: 0 left, 2 right
    std::int16_t sort;  // CTfmatrix::Sort kind + 1
    int link;           // message less WM_USER; 0 none
    int row_index;      // KTotalRow index of the value (-1: the name)
};
inline constexpr HorseStatsColumn HorseStatsColumns[10] = {
    {"馬名", 180, 1, 0, 1, 1, -1},
    {"１着", 40, 0, 2, 2, 0, 0},
    {"２着", 40, 0, 2, 2, 0, 1},
    {"３着", 40, 0, 2, 2, 0, 2},
    {"着外", 40, 0, 2, 2, 0, 3},
    // The records keep top-two, win, top-three, second, third (KTotalRow
    // 4..8); the columns read 勝率 first.
    {"勝率", 54, 0, 2, 4, 0, 5},
    {"連対率", 54, 0, 2, 4, 0, 4},
    {"複勝率", 54, 0, 2, 4, 0, 6},
    {"２着率", 54, 0, 2, 4, 0, 7},
    {"３着率", 54, 0, 2, 4, 0, 8},
};

// Caption and key of a record's cell in column c: name and code; counts
// "%d"; rates "%d.%d" of per mille with the per mille "%d" as key.
void horse_stats_texts(const _tagKRaceTotalHorse& rec, int c, std::string& caption, std::string& key);

class CHorseStatsGrid : public CTfmatrix {
public:
    CHorseStatsGrid();
    ~CHorseStatsGrid() override;
    // Builds every cell from the statistics object's per-horse records
    // (null or no array: the header alone), unsorted.
    void fill(const KRaceTotal* total);
    void on_click(const GridClickInfo& info);

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;
};

}  // namespace tfdesk
