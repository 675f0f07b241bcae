#pragma once
// The race card's grids: the column table every grid is made from
// (ColumnSpec), the nine runner columns that open most of them, the cell
// rules they share (marks, brackets, watch colours, weights, odds), the
// header row and the click dispatch, in one base class the tabs' grids
// derive from; and the two grids built on nothing else, the basic grid of
// 基本 and the entry grid of a special-registration card. A later grid
// writes its table (runner_columns() followed by its own rows) and its fill;
// docs/desk.md has the recipe.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tfmatrix.h"
#include "ui/types.h"

class KDenma;
class KOdds;
class KRaceHorse;

namespace tfdesk {

// One column of a grid's table.
struct ColumnSpec {
    const char* caption;       // header caption
    const char* data;          // the header cell's data text ("" in every table)
    std::uint32_t text_color;  // header text colour
    std::uint32_t back_color;  // header background (white: none)
    std::int32_t bold;         // 1: the header caption in bold
    std::uint16_t format;      // header alignment: 0 left, 1 centre, 2 right
    std::int16_t width;        // pixels
    std::int16_t sort;         // 0 no sort; k = 1..4 sorts with CTfmatrix::Sort kind k - 1
    std::int32_t link;         // 0 none; 1..6 WM_USER + link with the data text; 100 a race video
};

// Colours.
constexpr std::uint32_t color_black = ui::rgb(0, 0, 0), color_white = ui::rgb(255, 255, 255);
constexpr std::uint32_t color_red = ui::rgb(255, 0, 0), color_blue = ui::rgb(0, 0, 255),
                        color_green = ui::rgb(0, 128, 0);

// The runner columns 0 to 8 (枠 馬 予想 予想２ Ｂ 馬名 性齢 斤量 騎手), the
// same in every table that begins with them.
inline constexpr int runner_column_count = 9;
std::span<const ColumnSpec> runner_columns();
// A table: the runner columns followed by a grid's own.
std::vector<ColumnSpec> with_runner_columns(std::initializer_list<ColumnSpec> own);

// One cell as a grid sets it.
struct GridCell {
    std::string caption;
    std::string data;
    std::uint32_t text = color_black;
    std::uint32_t back = color_white;
    std::int16_t link = 0;
    std::int32_t bold = 0;
    std::uint16_t format = 1;
};

// Sets a cell of any grid.
void put_cell(CTfmatrix& grid, int row, int col, const GridCell& c);

// A plain text cell, black on no background.
GridCell text_cell(std::string caption, std::uint16_t format = 1);

// The texts and colours of the cells, as plain functions.
// A prediction mark: 1 ◎ 2 ○ 3 ▲ 4 △ 5 × 10 消, anything else "".
std::string mark_text(int value);
// The sort key of a mark: "%02d", "99" for 0.
std::string mark_key(int value);
// Text and background of a bracket number's cell (black on none outside 1-8).
struct Colors {
    std::uint32_t text, back;
};
Colors bracket_colors(int bracket);
// Text and background of a name by its watch value (bit 3, the memo flag,
// counts for nothing).
Colors watch_colors(int value);
// Weight carried in tenths of a kilogram: "55  " for 550, "55.5" for 555.
std::string weight_text(int tenths);
// The odds cell of a horse (empty, "7fffffff", without odds).
GridCell odds_cell(KOdds* odds, int horse);
// The body-weight change cell (column 13 of the basic grid).
GridCell weight_change_cell(int body_weight, int change);
// The user's mark cell of a mark character ('0' ◎ .. '4' ×).
GridCell user_mark_cell(char mark);
// The header of the 予想２ column for the card's second-prediction name:
// the name and "の印", width 36; hidden (empty, width 0) without a name.
struct Header {
    std::string caption;
    int width;
};
Header yosou2_header(const std::string& name);
// Runner columns 0 to 8 of a runner (row = the runner's position + 1).
std::vector<GridCell> runner_cells(KDenma& card, int row, KRaceHorse& h);
// The runner columns whose names take the watch colours: 馬名 (a horse's
// value) and 騎手 (a jockey's).
inline constexpr int horse_name_column = 5, jockey_name_column = 8;
// The stable's cell of 基本 and the sire's of 血統, in their watch colours.
GridCell stable_cell(KDenma& card, int row, KRaceHorse& h);
GridCell sire_cell(KDenma& card, int row, KRaceHorse& h);

// The base of the race card's grids: a grid that is its own owner, so its
// clicks come back to it.
class CDenmaGrid : public CTfmatrix {
public:
    ~CDenmaGrid() override;
    // The grid's table.
    virtual std::span<const ColumnSpec> columns() const = 0;
    // Rebuilds every cell from the card (the window must exist).
    virtual void fill(KDenma* card) = 0;
    KDenma* card() const { return card_; }
    // The names' watch colours from the card's values again (after the
    // watch list changed): only those cells are set, so the order, the
    // current cell and the scroll position stay.
    void recolour_watch();
    // Enter on a row whose current cell does nothing of its own opens the
    // row's horse, as a click on its name does; on a cell that acts it is
    // that cell's click (the grid's own rule).
    bool pre_translate_message(const ui::Msg& m) override;

protected:
    // Init for the card's runners (rows = runners + 1), the table's columns
    // plus `extra` described by the table's last row, `fixed` fixed
    // columns; then the header row (with the 予想２ rule).
    void begin(KDenma* card, int fixed, int extra = 0, bool yosou2_rule = true);
    // Sets a header caption and its column's width: the given one, or the
    // caption's own when the caption would not fit ("日刊の印" in 予想２'s
    // 36, a user index's name); 0 keeps a column hidden.
    void set_header(int col, const std::string& caption, const ColumnSpec& s, int width);
    void put(int row, int col, const GridCell& c);
    // Runner columns 0 to 8 of row r from runner r - 1.
    void put_runner_columns(int row);
    // The grid's own cells in watch colours beyond the runner columns', of
    // row r (the stable of 基本, the sire of 血統).
    virtual void put_own_watch_cells(int row, KDenma& card, KRaceHorse& h);
    // Whether a data click on a column of this link kind opens a window
    // (1 to 6; the basic grid any kind from 1).
    virtual bool opens(int link) const { return link >= 1 && link <= 6; }
    // The column a header click sorts (the 枠 header sorts by 馬).
    virtual int sort_column(int col) const { return col == 0 ? 1 : col; }
    // A data click the dispatch does not open (race videos, text popups).
    virtual void on_other_click(const GridClickInfo& info);
    // Whether a data click on a column does something of its own: opens a
    // window or a race video (a link column), or shows a text.
    virtual bool click_acts(int col) const;
    // The column of the row's horse name (a link to the horse), -1 for none.
    int horse_column() const;
    // The table row that describes a column (the last row for added ones).
    const ColumnSpec* spec(int col) const;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    void dispatch(const GridClickInfo& info);
    KDenma* card_ = nullptr;
    bool runner_columns_ = false;  // the rows hold the runner columns
};

// 基本: the runner columns and odds, rating, stable, body weight, change,
// the user's mark and the remark.
class CDenmaBasicGrid : public CDenmaGrid {
public:
    ~CDenmaBasicGrid() override;
    std::span<const ColumnSpec> columns() const override;
    void fill(KDenma* card) override;

protected:
    bool opens(int link) const override { return link >= 1; }
    void put_own_watch_cells(int row, KDenma& card, KRaceHorse& h) override;
};

// 出走馬: the only tab of a special-registration card.
class CDenmaEntryGrid : public CDenmaGrid {
public:
    ~CDenmaEntryGrid() override;
    std::span<const ColumnSpec> columns() const override;
    void fill(KDenma* card) override;

protected:
    int sort_column(int col) const override { return col; }
};

}  // namespace tfdesk
