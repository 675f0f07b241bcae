#pragma once
// The race-result window (kind 6): the frame over one result sheet with its
// summary pages, the text of the summary, the navigation to other races and
// the four settings of its odds tab; the view below, a tab control over one
// table of the tabs the race has (成績 grid, 展開・制裁等, オッズ, 調教情報,
// 騎手コメント, 次走へのメモ); the pages of those tabs; and the rules behind
// them as plain functions (the summary text, the grid's cells, the penalty
// items, the training block of a run, the wrapping of comments). The race
// card's date dialog, day menu ids and print job serve it (denma_ids.h,
// print_job.h); docs/desk.md has the choices.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/profiles/career_cells.h"
#include "tfdesk/card/denma_pages.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/shell/print_job.h"
#include "tfpagehost/pagehost.h"
#include "tfprefs/column_options.h"
#include "ui/frame.h"

class KSeiseki;
class KRaceList;
class KRaceHorse;
class KHorse;
class CTfmatrix;
struct GridClickInfo;

namespace tfdesk {

class CRaceView;

// The window's commands (the odds settings and the races of the day share
// the race card's ids, denma_ids.h), its icon and its view's controls.
enum : int {
    ID_RESULT_YOSOU = 32811,  // 予想...
    ID_RESULT_DENMA = 32813,  // 出馬表
    ID_RESULT_RACES = 32814,  // レース... (the date dialog at this race's date)
    ID_RESULT_PREV = 32849,   // 前のレース
    ID_RESULT_NEXT = 32850,   // 次のレース
    IDI_RESULT = 154,
    IDD_RESULT_VIEW = 101,
    IDC_RESULT_TAB = 4992,
    IDC_RESULT_GRID = 3357,
    IDC_RESULT_SEISAI = 3358,
    IDC_RESULT_ODDS = 3359,
    IDC_RESULT_TRAINING = 3360,
    IDC_RESULT_COMMENTS = 3361,
    IDC_RESULT_MEMOS = 3362,
    IDC_HORSE_COMMENTS = 3363,
    IDC_HORSE_MEMOS = 3364,
};

// --- the summary -------------------------------------------------------------------

// The summary as print lines (appended); answers the array's new count.
// The payout block grows to the lines its payouts need.
int result_text(KSeiseki& sheet, std::vector<std::string>& lines);
// (pace << 16) | going: pace Ｈ 0, Ｍ 1, Ｓ 2, else 3; going 稍 1, 重 2,
// 不 3, else 0.
std::uint32_t pace_going_codes(const KSeiseki& sheet);
// Pages 0 and 1 of the summary view; 0 when a page or table could not be
// made (what was built stays).
int fill_result_summary(CPageView& view, KSeiseki& sheet);
// The payout table's rows: kind name ("" after a kind's first row),
// combination, payout and popularity texts.
struct PayoutRow {
    std::string kind, combination, payout, popularity;
};
std::vector<PayoutRow> payout_rows(const KSeiseki& sheet);

// --- the frame ---------------------------------------------------------------------

class CRaceFrame : public CZqFrame {
public:
    CRaceFrame();
    ~CRaceFrame() override;

    // The sheet of a list entry or of a code: 1 with a key, 0 when there is
    // no result (or the sheet could not be made).
    int open_list(const KRaceList* race);
    int open_code(const char* racecode);

    int build_summary_pages(CPageView& view);
    int get_result_text(std::vector<std::string>& lines) const;
    std::uint32_t pace_going_codes() const;

    // The view tells of its tab; the options of the result columns changed.
    void tab_changed(int index);
    void apply_column_options(unsigned which) override;
    // The extension box's result panel sets the odds settings through this
    // (as the menu's commands do): each change rebuilds the odds tab.
    void set_odds_settings(int kind, int order, int axis, int axis_finish);

    CRaceView* view() const { return m_raceView; }
    void on_data_registered() override;

    // Members as the system names them, in its order.
    void* m_raceDays = nullptr;    // the day's race list (get_racedatelist), owned
    KSeiseki* m_seiseki = nullptr;  // owned
    int m_tabIndex = 0;
    int m_oddsKind = 0;    // 0 馬連 .. 5 ３連単, with 単複
    int m_oddsOrder = 0;   // 0 番号順, 1 人気順
    int m_axis = 0;        // horse number - 1
    int m_axisFinish = 0;  // 0 1着 .. 2 3着
    std::shared_ptr<ui::Menu> m_menu;
    CRaceView* m_raceView = nullptr;

protected:
    std::unique_ptr<ui::ViewBase> make_form_view() override;
    void fill_summary(CPageView& view) override;
    int summary_height(CPageView& view) override;
    std::shared_ptr<ui::Menu> child_menu(const WindowKindRow* row) override;
    int child_icon(const WindowKindRow* row) override;
    void release_object() override;

private:
    friend struct ResultCommands;
    bool take(KSeiseki* sheet);
    void install();
    void odds_changed();
    int race_number() const;
    void send_main(unsigned message, const std::string& text, long lparam = 0);
};

// The open functions of the kinds table.
FramePtr open_result_by_code(const OpenRequest& r);
FramePtr open_result_by_list(const OpenRequest& r);

// --- the result grid ---------------------------------------------------------------

// What a runner's cells show.
struct ResultRun {
    CareerRun run;
    int mark1 = 0, mark2 = 0, user_mark = 0;  // prediction marks 1 and 2, the user's
    int jockey_change = 0;
    int odds = 0;  // win odds in tenths
    std::string sexage;
};
ResultRun result_run(KRaceHorse& h);

// One column of the grid: the header's entry, the RVOPTION choice that
// hides it and the cell it makes of a runner. Adding a column is one row
// of the table; a column's place in the table is its place in the grid.
struct ResultColumn {
    const char* caption;
    const char* key;
    std::uint32_t text;
    std::uint32_t back;
    int bold;
    std::uint16_t align;  // of the header
    int width;            // default, pixels at 96 dpi
    int sort;             // 0 none, else CTfmatrix::Sort's kind + 1
    int link;             // 0 none, else message 1024 + link
    tfprefs::ResultSlot option;
    // The cell (caption, key, colours, alignment; link columns are links).
    // The trend bitmaps: handles of 143 to 147, or null.
    CareerCell (*cell)(const ResultRun& r, TrendBitmaps trend_bitmaps);
};
// The first seven columns stay in place when the grid scrolls.
constexpr int ResultFixedColumns = 7;
std::span<const ResultColumn> result_columns();

// The marks' texts and keys are the race card's (mark_text, mark_key of
// denma_grid.h).

// The cell of a column of a table (the window's when none is given); a
// column outside the table answers an empty left-aligned cell.
CareerCell result_cell(std::span<const ResultColumn> columns, int column, const ResultRun& r,
                       TrendBitmaps trend_bitmaps);
CareerCell result_cell(int column, const ResultRun& r, TrendBitmaps trend_bitmaps);
// A column's width from a stored RVOPTION string: 0 when its choice is
// off, else the table width (pixels at 96 dpi).
int result_column_width(const ResultColumn& c, const std::string& rvoption);

// Fills a grid (its clicks go to the owner) with a table's columns over a
// sheet's runners: a header row and a row a runner, widths by the RVOPTION string (scaled by `scale`
// when given). A runner that is not there ends the rows.
void fill_result_grid(CTfmatrix& grid, ui::Window* owner, std::span<const ResultColumn> columns, KSeiseki* sheet,
                      const std::string& rvoption, TrendBitmaps trend_bitmaps, int (*scale)(int) = nullptr);

// --- the pages ---------------------------------------------------------------------

// The penalty text cut into items: each begins at the text's start or at a
// "【" (searched character by character), the last ends at the text's end.
std::vector<std::string> penalty_items(const std::string& text);

class CSeisaiPageWnd : public CPageWnd, public PrintsAsText {
public:
    CSeisaiPageWnd();
    ~CSeisaiPageWnd() override;
    KSeiseki* m_seiseki = nullptr;
    std::vector<std::string> m_items;  // the penalty items of the last build
    int build();
    int get_text(std::vector<std::string>& lines) override;
};

// A run's training block (KRaceHorse::training, 117 bytes): kind (byte 0),
// rider 1-8, date 9-16, place 17-22, course 23-24, going 25-26, the splits
// 8F 7F 6F 5F 4F 3F 1F from 27 (6 each), position 69, leg action 70-75,
// trend 76, comment 77-116.
struct RunTraining {
    char kind = ' ';
    std::string rider;
    int year = 0, month = 0, day = 0;
    std::string place, course, going;
    std::string splits[7];
    char position = ' ';
    std::string leg;
    char trend = ' ';
    std::string comment;  // trailing blanks cut
};
constexpr int training_block_size = 117;
RunTraining read_run_training(const char* block);
// "%4d/%2d/%2d", or ten blanks for a date of 0.
std::string training_date_text(const RunTraining& t);
// 前回 / 追切 and 一変 平行 下降 良化 下気; two full-width blanks otherwise.
const char* training_kind_word(char kind);
const char* training_trend_word(char trend);

class CResChoukyouPageWnd : public CPageWnd, public PrintsAsText {
public:
    CResChoukyouPageWnd();
    ~CResChoukyouPageWnd() override;
    KSeiseki* m_seiseki = nullptr;
    int build();
    int get_text(std::vector<std::string>& lines) override;
};

// The lines of a text cut at the wrap width in bytes (a double-byte
// character never split; a lone lead byte at the end dropped); in horse
// mode the prefix (the horse's name, "……" after it for memos) comes off
// first. Empty text: no line.
std::vector<std::string> wrap_text(std::string_view text, int wrap_width, std::string_view prefix = {});
// A run's title in horse mode: "%4d/%02d/%02d %s%s %s", the race number
// " %dR" only below 30.
std::string comment_title(const KRaceHorse& run);

class CRaceCommentPageWnd : public CPageWnd, public PrintsAsText {
public:
    CRaceCommentPageWnd();
    ~CRaceCommentPageWnd() override;

    void set_race(KSeiseki* sheet, int mode);
    void set_horse(KHorse* horse, int mode);
    void set_line_width(int bytes);
    // Heights of the entries; the content height (8 without entries).
    void layout();
    int get_text(std::vector<std::string>& lines) override;
    void update_scroll_bars();

    int mode() const { return mode_; }
    int content_width() const { return content_width_; }
    int content_height() const { return content_height_; }
    int line_height() const { return line_height_; }
    int wrap_width() const { return wrap_width_; }
    // The entries' tops and block heights as painting places them.
    struct Block {
        int title_y = -1;  // horse mode
        int y = 0, height = 0;
    };
    std::vector<Block> blocks() const;

protected:
    bool on_create() override;
    void on_size(int type, int cx, int cy) override;
    void on_paint() override;
    void on_lbutton_down(unsigned flags, ui::Point p) override;

private:
    struct Entry {
        std::string title;  // horse mode
        std::vector<std::string> lines;
    };
    std::vector<Entry> entries() const;
    std::vector<Block> blocks_of(const std::vector<Entry>& list) const;
    int draw_block(ui::DC& dc, int y, const std::vector<std::string>& lines, int dx, int dy);

    KHorse* horse_ = nullptr;
    KSeiseki* race_ = nullptr;
    int mode_ = 1;
    int content_width_ = 0, content_height_ = 8;
    int wrap_width_ = 120;
    int text_width_ = 0;
    int line_height_ = 12;
};

// --- the view ----------------------------------------------------------------------

enum class ResultTab { grid, seisai, odds, training, comments, memos };

class CRaceView : public PrintJobView<ui::FormView> {
public:
    CRaceView();
    ~CRaceView() override;

    CRaceFrame* frame() const;
    KSeiseki* sheet() const { return sheet_; }

    void on_initial_update() override;
    void apply_column_options();
    void refresh_odds_page();
    void on_tab_change();
    void on_grid_click(const GridClickInfo& info);

    // The tabs the race has, in order.
    int tab_count() const { return static_cast<int>(tabs_.size()); }
    ResultTab tab_kind(int index) const { return tabs_[static_cast<std::size_t>(index)].kind; }
    const char* tab_caption(int index) const { return tabs_[static_cast<std::size_t>(index)].caption; }
    int tab_index(ResultTab kind) const;  // -1 when the race has none
    ui::Window* tab_window(int index) const;
    int selected_tab() const;
    void select_tab(int index);
    CTfmatrix* grid() const { return grid_.get(); }
    bool has_comments() const { return has_comment_; }
    bool has_memos() const { return has_memo_; }

    // The print lines: the frame's summary, then the tab's label or text.
    std::vector<std::string> print_lines();
    bool on_prepare_printing(ui::PrintInfo& info) override;
    // The keyboard's control: the grid (or page) of the tab on show.
    ui::Window* main_control() override;

protected:
    void on_size(int type, int cx, int cy) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    struct Tab {
        ResultTab kind;
        const char* caption;
        ui::Window* window;
        // The text it prints after the summary: a label, or the page's text.
        const char* label;
        PrintsAsText* text;
    };
    ui::Rect display_rect() const;
    bool create_pane(ui::Window& w, int id, bool visible);
    void fill_result_grid();
    void add_tab(ResultTab kind, const char* caption, ui::Window* w, const char* label, PrintsAsText* text);

    KSeiseki* sheet_ = nullptr;
    bool has_comment_ = false, has_memo_ = false;
    std::vector<Tab> tabs_;
    std::unique_ptr<CTfmatrix> grid_;
    std::unique_ptr<CSeisaiPageWnd> seisai_;
    std::unique_ptr<CPageWnd> odds_;
    std::unique_ptr<CResChoukyouPageWnd> training_;
    std::unique_ptr<CRaceCommentPageWnd> comments_, memos_;
    std::uint32_t trend_[5] = {};
};

// The odds tab's page over a result sheet (the voting windows' odds page),
// made and built with the frame's settings; null when that page is not
// there (the tab is then left out).
std::unique_ptr<CPageWnd> make_result_odds_page();
void build_result_odds_page(CPageWnd& page, CRaceFrame& frame);

}  // namespace tfdesk
