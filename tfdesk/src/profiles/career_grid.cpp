// The career grid and the per-horse grid of the profile windows.
#include "tfdesk/profiles/career_grid.h"

#include <cstdio>
#include <cstring>

#include "shell/options.h"
#include "tfbase/records.h"
#include "tfcore/KEntity.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KRaceTotal.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/grid_cells.h"
#include "tflogic/CBusyWnd.h"
#include "ui/app.h"
#include "ui/gdi.h"
#include "ui/shell.h"

namespace tfdesk {

using namespace ui;

namespace {

// Drives two grids of the profile windows: the past runs of a horse, sire, jockey or stable, and
// the totals per horse. The career grid holds no cell texts itself: init picks columns, reset_rows
// sets the row count, and WM_GETCELLDATA requests are answered by fill_cell through
// career_grid_cell. The totals grid is written in full by fill. Messages carry display column
// numbers, which column_index turns into entries of CareerColumns. Header clicks sort, and clicks
// on linked cells send their data to the main window.
constexpr std::uint32_t black = rgb(0, 0, 0), white = rgb(255, 255, 255);

// A width of a table at the grids' font size (the grids draw in the 9-point
// gothic; 0 stays 0).
int scaled(int px) {
    DeskProgram* p = desk();
    // Without the desk program or its font there is nothing to scale by, so the table width is
    // used as it is.
    if (px <= 0 || !p || !p->m_fontGothic9) return px;
    return scale_width(px, *p->m_fontGothic9);
}

// The career list's rules, but the distance right-aligned.
const CareerCellRules& grid_rules() {
    // Built on first use and kept for the life of the program, so the returned reference stays
    // valid.
    static const CareerCellRules rules = [] {
        CareerCellRules r = career_rules();
        r.distance_align = align_right;
        return r;
    }();
    return rules;
}

bool option_off(const std::string& o, tfprefs::CareerSlot slot) { return !tfprefs::option_shows(o, slot); }

// Does nothing when there is no main window. The link number is added to msg::user and so selects
// the message the main window receives.
void send_to_main(int link, const char* data) {
    Application* app = Application::instance();
    Window* main = app ? app->main_window() : nullptr;
    if (!main) return;
    // The key lives on the grid's stack: copied before the send.
    std::string key = data ? data : "";
    // The pointer in WParam refers to the local string and is valid only until the send returns. A
    // posted message would arrive after the string is gone.
    send_message(main->handle(), msg::user + static_cast<Message>(link), reinterpret_cast<WParam>(key.c_str()), 0);
}

}  // namespace

// --- the plain rules ----------------------------------------------------------------

int career_grid_width(const CareerColumn& c, const std::string& hvoption, int table_width) {
    return option_off(hvoption, c.option) ? 0 : table_width;
}

// Keeps a width the user has dragged: with table width 60, a current 85 stays 85, while a hidden
// column (0) comes back at 60. Columns without an option are left alone.
int career_grid_rewidth(const CareerColumn& c, const std::string& hvoption, int table_width, int current) {
    if (c.option == tfprefs::CareerSlot::none) return current;
    if (option_off(hvoption, c.option)) return 0;
    return current == 0 ? table_width : current;
}

void career_grid_header(int entry, GridCellRequest& rq) {
    // The limit is the column count, not the end mark as in career_grid_cell: the end mark has a
    // header but no cells.
    if (entry < 0 || entry >= career_column_count) return;
    const CareerColumn& c = CareerColumns[entry];
    set_celldata(rq, c.caption, c.key, c.text_color, c.back_color, 0, c.bold, static_cast<std::uint16_t>(c.align));
}

// The values in run must have been taken from the same h, because a row mixes cells from both. Out
// of range entries leave the request untouched.
void career_grid_cell(int entry, KRaceHorse& h, const CareerRun& run, TrendBitmaps trend_bitmaps, GridCellRequest& rq) {
    if (entry < 0 || entry >= career_end_mark) return;
    const CareerColumn& c = CareerColumns[entry];
    // The cell gets just a yes or no; the link number itself is looked up again in on_click.
    const std::int16_t link = c.link ? 1 : 0;
    auto other = [&](const std::string& name, const std::string& code) {
        set_celldata(rq, name, code, black, white, link, 0, align_left);
    };
    switch (c.other) {
    // The other placed runner: asked of the run only here, once per run.
    case CareerOther::horse: other(h.geth1name(), h.geth1code()); return;
    case CareerOther::jockey: other(h.getj1name(), h.getj1code()); return;
    case CareerOther::stable: other(h.gets1name(), h.gets1code()); return;
    case CareerOther::none: break;
    }
    CareerCell k = career_cell(c.field, run, grid_rules(), trend_bitmaps);
    set_celldata(rq, k.caption, k.data, k.text, k.back, link, 0, k.format);
}

// --- the career grid ----------------------------------------------------------------

CCareerGrid::CCareerGrid() = default;

// Destroys the window while this class is still whole, so messages sent during the teardown find
// its members alive.
CCareerGrid::~CCareerGrid() { destroy(); }

void CCareerGrid::init(int kind, KEntity* profile) { init(kind, profile, read_career_columns()); }

// The shown columns are settled first, because Init needs their count and the widths go by display
// number. The grid starts with the header row alone; reset_rows adds the runs. The profile pointer
// is stored, not owned, and must stay valid while the grid is in use. kind is tested as a bit
// against each column's mask.
void CCareerGrid::init(int kind, KEntity* profile, const std::string& hvoption) {
    kind_ = kind;
    shown_count_ = 0;
    for (int i = 0; i < career_column_count; ++i) {
        // The end mark closes every kind's columns (width 0, no answer).
        shown_[i] = i == career_end_mark || (CareerColumns[i].mask & kind) != 0;
        if (shown_[i]) ++shown_count_;
    }
    Init(this, 1, shown_count_, career_fixed_columns, 1, 1, 4);
    int col = 0;
    for (int i = 0; i < career_column_count; ++i) {
        if (!shown_[i]) continue;
        SetColWidth(col++, career_grid_width(CareerColumns[i], hvoption, width_of(i)), 0);
    }
    // All four are cleared so that a second init with another kind leaves no old profile behind.
    horse_ = sire_ = jockey_ = stable_ = nullptr;
    switch (kind) {
    case career_horse: horse_ = profile; break;
    case career_sire: sire_ = profile; break;
    case career_jockey: jockey_ = profile; break;
    case career_stable: stable_ = profile; break;
    default: break;
    }
    if (DeskProgram* p = desk())
        for (std::size_t i = 0; i < 5 && i < p->m_bmpTrend.size(); ++i)
            trend_[i] = p->m_bmpTrend[i] ? p->m_bmpTrend[i]->handle() : 0;
    cached_run_ = nullptr;
    Refresh();
}

int CCareerGrid::width_of(int entry) const { return scaled(CareerColumns[entry].width); }

KEntity* CCareerGrid::profile() const {
    switch (kind_) {
    case career_horse: return horse_;
    case career_sire: return sire_;
    case career_jockey: return jockey_;
    case career_stable: return stable_;
    default: return nullptr;
    }
}

void CCareerGrid::apply_column_options() { apply_column_options(read_career_columns()); }

// col has to advance for skipped columns too, or later widths would land on the wrong ones. The
// end mark and columns without an option keep their width.
void CCareerGrid::apply_column_options(const std::string& hvoption) {
    int col = 0;
    for (int i = 0; i < career_column_count; ++i) {
        if (!shown_[i]) continue;
        const CareerColumn& c = CareerColumns[i];
        if (c.option != tfprefs::CareerSlot::none && i != career_end_mark)
            SetColWidth(col, career_grid_rewidth(c, hvoption, width_of(i), GetColWidth(col)), 0);
        ++col;
    }
    Refresh();
}

// Call after the profile's runs change. Row 0 is the header, so 10 runs give 11 rows, and no
// profile or no runs leave 1. The cached run is dropped because it is recognised by address alone.
void CCareerGrid::reset_rows(bool home) {
    cached_run_ = nullptr;
    KEntity* p = profile();
    int n = p ? p->getracecount() : 0;
    SetRowCount(n > 0 ? n + 1 : 1);
    UnSort();
    // The Home key is sent to the grid's own window, hence the test for a handle.
    if (home && handle()) send_message(handle(), msg::key_down, vk::home, 0);
    Refresh();
}

// Inverse of display_column. With entries 0, 2 and 5 shown, column 1 gives entry 2. A column that
// does not exist gives career_column_count, which callers must test before indexing.
int CCareerGrid::column_index(int col) const {
    if (col < 0) return career_column_count;
    for (int i = 0; i < career_column_count; ++i)
        if (shown_[i] && col-- == 0) return i;
    return career_column_count;
}

// Counts the shown entries ahead of this one, including those of width 0; an entry not shown gives
// -1.
int CCareerGrid::display_column(int entry) const {
    if (entry < 0 || entry >= career_column_count || !shown_[entry]) return -1;
    int col = 0;
    for (int i = 0; i < entry; ++i)
        if (shown_[i]) ++col;
    return col;
}

KRaceHorse* CCareerGrid::run_of_row(int row_id) const {
    KEntity* p = profile();
    if (!p || row_id <= 0) return nullptr;
    // Rows run through the list from its end: with 10 runs, row 1 is race(9) and row 10 is
    // race(0).
    return p->race(p->getracecount() - row_id);
}

void CCareerGrid::fill_cell(WParam grid, GridCellRequest& rq) {
    if (grid != static_cast<WParam>(handle())) return;
    int entry = column_index(rq.col);
    if (entry >= career_column_count || rq.row < 0) return;
    if (rq.row == 0) {
        career_grid_header(entry, rq);
        return;
    }
    if (entry == career_end_mark) return;
    KRaceHorse* h = run_of_row(rq.row);
    if (!h) return;
    // Requests come cell by cell, so the copied values are reused while the same run is asked for.
    // A run altered in place would still show its old values until the cache is cleared.
    if (h != cached_run_) {
        cached_values_ = career_run(*h);
        cached_run_ = h;
    }
    career_grid_cell(entry, *h, cached_values_, trend_, rq);
}

void CCareerGrid::on_click(const GridClickInfo& info) {
    if (info.row < 0) return;
    int entry = column_index(info.col);
    if (entry >= career_column_count) return;
    const CareerColumn& c = CareerColumns[entry];
    if (info.row == 0) {
        // The table stores the sort mode plus one, leaving 0 for columns that do not sort. Sort
        // takes the display number, not the entry.
        if (c.sort != 0) Sort(info.col, c.sort - 1);
        return;
    }
    if (c.link == 0) return;
    WaitCursor wait;
    send_to_main(c.link, info.data);
}

// Both grid messages end here with 0, even when the pointer is null or the handle is another
// grid's; all else goes to CTfmatrix.
LResult CCareerGrid::window_proc(Message m, WParam w, LParam l) {
    if (m == CTfmatrix::WM_GETCELLDATA) {
        if (l) fill_cell(w, *reinterpret_cast<GridCellRequest*>(l));
        return 0;
    }
    if (m == CTfmatrix::WM_GRIDCLICKED) {
        if (l && w == static_cast<WParam>(handle())) on_click(*reinterpret_cast<const GridClickInfo*>(l));
        return 0;
    }
    return CTfmatrix::window_proc(m, w, l);
}

// --- the per-horse grid -------------------------------------------------------------

void horse_stats_texts(const _tagKRaceTotalHorse& rec, int c, std::string& caption, std::string& key) {
    caption.clear();
    key.clear();
    if (c < 0 || c >= 10) return;
    const HorseStatsColumn& col = HorseStatsColumns[c];
    char b[32];
    // A negative row_index marks the name column. The record's char arrays may be full without a
    // terminator, so their length is bounded by their size.
    if (col.row_index < 0) {
        caption.assign(rec.name, strnlen(rec.name, sizeof rec.name));
        key.assign(rec.code, strnlen(rec.code, sizeof rec.code));
        return;
    }
    int v = rec.row[col.row_index];
    // Rows 0 to 3 are plain counts and get no key. Later rows are in tenths: 325 shows "32.5" with
    // key "325".
    if (col.row_index < 4) {
        std::snprintf(b, sizeof b, "%d", v);
        caption = b;
        return;
    }
    std::snprintf(b, sizeof b, "%d.%d", v / 10, v % 10);
    caption = b;
    std::snprintf(b, sizeof b, "%d", v);
    key = b;
}

CHorseStatsGrid::CHorseStatsGrid() = default;

CHorseStatsGrid::~CHorseStatsGrid() { destroy(); }

// A null total or missing records leave a grid of just the header row. Data row i + 1 holds record
// i.
void CHorseStatsGrid::fill(const KRaceTotal* total) {
    const _tagKRaceTotalHorse* recs = total ? total->horses : nullptr;
    const int n = recs ? get_rec_size(recs) : 0;
    Init(this, n + 1, 10, 1, 0, 1, 4);
    for (int c = 0; c < 10; ++c) {
        const HorseStatsColumn& col = HorseStatsColumns[c];
        SetItem(0, c, col.caption, "", black, white, 0, col.bold, 1);
        SetColWidth(c, scaled(col.width), 0);
    }
    std::string caption, key;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 10; ++c) {
            const HorseStatsColumn& col = HorseStatsColumns[c];
            horse_stats_texts(recs[i], c, caption, key);
            SetItem(i + 1, c, caption.c_str(), key.c_str(), black, white, col.link ? 1 : 0, 0,
                    static_cast<std::uint16_t>(col.align));
        }
    }
    Refresh();
}

void CHorseStatsGrid::on_click(const GridClickInfo& info) {
    if (info.row < 0 || info.col < 0 || info.col >= 10) return;
    if (info.row == 0) {
        // The name header sorts by first places.
        int col = info.col == 0 ? 1 : info.col;
        Sort(col, HorseStatsColumns[col].sort - 1);
        return;
    }
    const int link = HorseStatsColumns[info.col].link;
    if (link < 1 || link > 6) return;
    // Copied before the busy window opens, so the send does not depend on info.data. The busy
    // window lasts until the send has returned.
    std::string key = info.data ? info.data : "";
    CBusyWnd busy(this);
    send_to_main(link, key.c_str());
}

// No WM_GETCELLDATA branch is needed here, as fill has stored the items beforehand.
LResult CHorseStatsGrid::window_proc(Message m, WParam w, LParam l) {
    if (m == CTfmatrix::WM_GRIDCLICKED) {
        if (l && w == static_cast<WParam>(handle())) on_click(*reinterpret_cast<const GridClickInfo*>(l));
        return 0;
    }
    return CTfmatrix::window_proc(m, w, l);
}

}  // namespace tfdesk
