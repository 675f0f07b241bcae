#pragma once
// The race card's subject tabs over the grid base (denma_grid.h): pedigree,
// running style, dark-horse checks, indexes, finishing history, the five
// past-run tabs, head-to-head, comments, user memos and the past results of
// the same special race. Each grid adds its own columns to the runner
// columns and fills them from the card.
#include <memory>
#include <string>
#include <vector>

#include "tfdesk/card_dialogs/card_dialogs.h"
#include "tfdesk/card/denma_grid.h"

struct _tagRACERHREC;

namespace tfdesk {

// The running style of one run: 1 逃, 2 先, 3 差, 4 追. n runners, corner
// positions c1..c4 (c1 0: no first corner).
int classify_running_style(int n, int c1, int c2, int c3, int c4);
// The style of a runner's past runs (most recent first): the latest run
// placed 1-18 with a corner sum above 0; 0 when none counts.
int running_style_of(const _tagRACERHREC* runs, int count);
// The beginning of a CP932 text in at most n bytes, whole characters; a
// double-byte character starting at byte n - 1 is kept whole (n + 1 bytes).
// A lone lead byte at the text's end is dropped.
std::string cut_mb_text(const std::string& text, int n);
// Data text of a user-index value: "-32767" for a blank (or unreadable)
// value, else value × 10 toward zero.
std::string index_value_key(const char* value);
// The SI column (0 = SI(1) .. 4 = SI(5)) that is red for v[0..4].
int si_red_column(const int v[5]);
// Whether a race video address may be opened (http and https only).
bool video_address_ok(const std::string& address);
// The profile's hidden switch for race videos (OPTION jraview, default 0).
int jraview_setting();

class CDenmaPedigreeGrid : public CDenmaGrid {
public:
    ~CDenmaPedigreeGrid() override;
    std::span<const ColumnSpec> columns() const override;
    void fill(KDenma* card) override;

protected:
    void put_own_watch_cells(int row, KDenma& card, KRaceHorse& h) override;
};

class CDenmaStyleGrid : public CDenmaGrid {
public:
    ~CDenmaStyleGrid() override;
    std::span<const ColumnSpec> columns() const override;
    void fill(KDenma* card) override;
};

class CDenmaDarkHorseGrid : public CDenmaGrid {
public:
    ~CDenmaDarkHorseGrid() override;
    std::span<const ColumnSpec> columns() const override;
    void fill(KDenma* card) override;
};

class CDenmaIndexGrid : public CDenmaGrid {
public:
    ~CDenmaIndexGrid() override;
    std::span<const ColumnSpec> columns() const override;
    void fill(KDenma* card) override;

private:
    std::vector<ColumnSpec> table_;
    std::vector<std::string> names_;
};

class CDenmaFinishGrid : public CDenmaGrid {
public:
    ~CDenmaFinishGrid() override;
    std::span<const ColumnSpec> columns() const override;
    void fill(KDenma* card) override;
};

// 前走 .. ５走前: run n (1-5) of every runner.
class CDenmaPastRunGrid : public CDenmaGrid {
public:
    explicit CDenmaPastRunGrid(int run = 1) : run_(run) {}
    ~CDenmaPastRunGrid() override;
    std::span<const ColumnSpec> columns() const override;
    void fill(KDenma* card) override { fill(card, run_); }
    void fill(KDenma* card, int n);
    int run() const { return run_; }

protected:
    void on_other_click(const GridClickInfo& info) override;

private:
    int run_;
};

// 対戦表.
struct VsEntry {
    int shown = 0, met = 0, row = -1, finish = -1, kind = 0, place = -1, race = 0;
    std::string place_name;
};
struct VsRace {
    int date = 0;
    std::string date_text;
    int shown = 0;
    std::vector<VsEntry> entries;
};

class CDenmaVsGrid : public CDenmaGrid {
public:
    static constexpr int max_dates = 40;
    ~CDenmaVsGrid() override;
    std::span<const ColumnSpec> columns() const override;
    void fill(KDenma* card) override;

    int m_course = 0;
    int m_hideAlone = 0;
    std::vector<VsRace> m_races;

    void build_races();
    // Lays the grid out from m_races as they stand (filter applied).
    void show_races(KDenma* card);
    void sort_races();
    void apply_filter(int course, int hide_alone);
    int count_shown() const;
    int find_race(int date) const;

private:
    std::vector<ColumnSpec> table_;
};

// コメント and ﾕｰｻﾞﾒﾓ: cut texts, the whole one in the popup.
// The popup of a text cell shows under the cell, above the card, without
// taking the keyboard; it goes when the pointer leaves the cell, a key is
// pressed, the grid is clicked or loses the focus. Enter on a text cell (or
// a click) shows it for the current cell.
class CDenmaTextGrid : public CDenmaGrid {
public:
    ~CDenmaTextGrid() override;
    // The popup (null before the first text was shown).
    CTextPopupDlg* popup() const { return popup_created_ ? popup_.get() : nullptr; }
    // The full text behind a cell (column, runner position).
    std::string full_text(int col, int d) const;
    bool pre_translate_message(const ui::Msg& m) override;

protected:
    void reset_texts(int columns);
    void on_other_click(const GridClickInfo& info) override;
    // The text columns show their whole text.
    bool click_acts(int col) const override { return col >= first_text_ || CDenmaGrid::click_acts(col); }
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;
    void on_kill_focus(ui::Window* next) override;
    void on_mouse_move(unsigned flags, ui::Point p) override;
    void on_nc_mouse_move(int hit, ui::Point screen) override;
    // Hides the popup; false when it was not on show.
    bool hide_popup();
    bool popup_shown() const { return popup_created_ && popup_ && popup_->visible(); }
    int first_text_ = 9;
    std::vector<std::vector<std::string>> texts_;  // by text column, by runner position
    std::unique_ptr<CTextPopupDlg> popup_;
    bool popup_created_ = false;
    // The cell the popup shows (view row, column).
    int popup_row_ = -1, popup_col_ = -1;
};

class CDenmaCommentGrid : public CDenmaTextGrid {
public:
    ~CDenmaCommentGrid() override;
    std::span<const ColumnSpec> columns() const override;
    void fill(KDenma* card) override;
};

class CDenmaMemoGrid : public CDenmaTextGrid {
public:
    ~CDenmaMemoGrid() override;
    std::span<const ColumnSpec> columns() const override;
    void fill(KDenma* card) override;
};

// 過去成績.
class CDenmaPastResultGrid : public CDenmaGrid {
public:
    ~CDenmaPastResultGrid() override;
    std::span<const ColumnSpec> columns() const override;
    void fill(KDenma* card) override;
    void fill_row(const _tagRACERHREC* rec, int row, std::uint32_t color);

protected:
    void on_other_click(const GridClickInfo& info) override;
};

}  // namespace tfdesk

namespace tfdesk {

class CDenmaView;

// The tab table's makers and fills for these grids.
std::unique_ptr<ui::Window> make_pedigree_tab(CDenmaView& view);
std::unique_ptr<ui::Window> make_style_tab(CDenmaView& view);
std::unique_ptr<ui::Window> make_darkhorse_tab(CDenmaView& view);
std::unique_ptr<ui::Window> make_index_tab(CDenmaView& view);
std::unique_ptr<ui::Window> make_finish_tab(CDenmaView& view);
std::unique_ptr<ui::Window> make_past1_tab(CDenmaView& view);
std::unique_ptr<ui::Window> make_past2_tab(CDenmaView& view);
std::unique_ptr<ui::Window> make_past3_tab(CDenmaView& view);
std::unique_ptr<ui::Window> make_past4_tab(CDenmaView& view);
std::unique_ptr<ui::Window> make_past5_tab(CDenmaView& view);
std::unique_ptr<ui::Window> make_versus_tab(CDenmaView& view);
std::unique_ptr<ui::Window> make_comment_tab(CDenmaView& view);
std::unique_ptr<ui::Window> make_memo_tab(CDenmaView& view);
std::unique_ptr<ui::Window> make_past_results_tab(CDenmaView& view);
// Fills a grid of these tabs; the head-to-head grid with the frame's filter
// and switch first.
bool fill_subject_tab(CDenmaView& view, ui::Window& window);

}  // namespace tfdesk
