// The horse window's frame (kind 1) and what it shares with the period
// windows (the view, the watch mark and its conditions), and the horse's
// training history grid.
#include <cstdio>
#include <cstring>

#include "tfcore/KHorse.h"
#include "tfcore/KRaceHorse.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/profiles/career_grid.h"
#include "tfdesk/profiles/profiles.h"
#include "tfdesk/results/result.h"
#include "tfdesk/watch/watch.h"
#include "ui/command.h"
#include "ui/shell.h"

namespace tfdesk {

using namespace ui;

// --- the base of the profile frames ------------------------------------------------

CProfileFrame::CProfileFrame() = default;
CProfileFrame::~CProfileFrame() = default;

std::unique_ptr<ViewBase> CProfileFrame::make_form_view() {
    auto v = std::make_unique<CProfileView>();
    // The caller owns the view; view_ is a plain pointer kept beside it for apply_column_options
    // and is good only as long as that view lives.
    view_ = v.get();
    return v;
}

void CProfileFrame::apply_column_options(unsigned which) {
    // which is a set of bits, so the career bit is tested by mask and other bits set with it do no
    // harm. Before the view is made there is nothing to update.
    if ((which & broadcast::career) && view_) view_->apply_column_options();
}

void CProfileFrame::refresh_panel() {
    // The box looks again at the child it shows, whichever the frame's
    // route counts active at this moment.
    auto* main = dynamic_cast<CMainFrame*>(mdi_frame());
    // A frame that does not sit in a CMainFrame, or a main frame without the box, makes this a
    // no-op.
    if (ExtBoxLink* box = main ? main->get_extbox() : nullptr) box->refresh_panel();
}

void CProfileFrame::on_watch_list_changed() {
    // The profile keeps its own idea of the watch mark, so it has to look again when the list was
    // changed from elsewhere.
    if (KEntity* p = profile()) p->recheck();
}

void CProfileFrame::tell_watch_list_changed() {
    // The other windows (a race card's colours, another window of the same
    // entity) follow at once, not at their next F5.
    if (auto* main = dynamic_cast<CMainFrame*>(mdi_frame())) main->watch_list_changed();
}

// The mark is changed first, then the other windows are told, then the box is refreshed, so that
// both read the new state.
void CProfileFrame::toggle_check() {
    KEntity* p = profile();
    if (!p) return;
    if (p->is_check()) p->reset_check();
    else p->set_check();
    tell_watch_list_changed();
    refresh_panel();
}

void CProfileFrame::edit_check() {
    // Conditions belong to an entry of the watch list, so an entity that is not marked has none to
    // edit.
    if (!profile() || !profile()->is_check()) return;
    // The conditions met change a card's colours as the list does.
    if (edit_watch_entry(this, m_key, watch_kind(), profile_name()) == id::ok) tell_watch_list_changed();
    // Runs after a cancelled dialog as well; only the message to the other windows depends on the
    // ok.
    refresh_panel();
}

bool CProfileFrame::panel_checked() { return profile() && profile()->is_check(); }

void CProfileFrame::panel_check(bool on) {
    KEntity* p = profile();
    // Setting the state it already has returns here, so no message goes round the windows for
    // nothing. Unlike toggle_check, this path leaves the box alone.
    if (!p || on == p->is_check()) return;
    if (on) p->set_check();
    else p->reset_check();
    tell_watch_list_changed();
}

// Shared by the horse and the period frames, which pass their own command ids. The handlers ask
// profile() each time they run, so they can be installed in a constructor, before a profile is
// loaded.
void CProfileFrame::install_watch_commands(int check_command, int edit_command) {
    map_command(check_command, [this] { toggle_check(); });
    map_update(check_command, [this](CmdUI& ui) {
        ui.enable(profile() != nullptr);
        ui.set_check(profile() && profile()->is_check() ? 1 : 0);
    });
    map_command(edit_command, [this] { edit_check(); });
    // Enabled under the same condition that edit_check tests, so the item is grey when the command
    // would do nothing.
    map_update(edit_command, [this](CmdUI& ui) { ui.enable(profile() && profile()->is_check()); });
}

// --- the horse -------------------------------------------------------------------------

CHorseFrame::CHorseFrame() { install_watch_commands(ID_HORSE_CHECK, ID_HORSE_CHECK_EDIT); }

CHorseFrame::~CHorseFrame() {
    // The view and its pages point into the horse, so the windows are destroyed before it is
    // deleted.
    destroy();
    release_object();
}

void CHorseFrame::release_object() {
    delete m_horse;
    m_horse = nullptr;
}

KEntity* CHorseFrame::profile() const { return m_horse; }
int CHorseFrame::career_kind() const { return career_horse; }
std::string CHorseFrame::profile_name() const { return m_horse ? m_horse->text[1] : std::string(); }

// Owns the horse from the call on and deletes it when it is refused. On success the key and title
// are copied out of it and its runs are loaded, so the pages find them ready.
bool CHorseFrame::take(KHorse* horse) {
    // A code that names no horse leaves the profile without its code.
    if (!horse || horse->text[0].empty()) {
        delete horse;
        return false;
    }
    m_horse = horse;
    m_kind = 1;
    m_key = horse->text[0];
    m_title = "<競走馬>" + horse->text[1];
    horse->searchrace();
    return true;
}

int CHorseFrame::open_list(const void* row) {
    DeskProgram* p = desk();
    // Without a program object there is no database to read from, so the open fails quietly with
    // 0.
    if (!p || !row) return 0;
    KHorse* h = nullptr;
    try {
        // The untyped row is cast without a check and must point to a KHorseList.
        h = new KHorse(&p->m_db, *const_cast<KHorseList*>(static_cast<const KHorseList*>(row)));
    } catch (...) {
        return 0;
    }
    return take(h) ? 1 : 0;
}

int CHorseFrame::open_code(const char* code) {
    DeskProgram* p = desk();
    // A horse's code has exactly 7 characters; other lengths are turned away before the database
    // is asked.
    if (!p || !code || std::strlen(code) != 7) return 0;
    std::string c = code;
    KHorse* h = nullptr;
    try {
        h = new KHorse(&p->m_db, c);
    } catch (...) {
        // h is still null here, since a throwing constructor leaves no object behind.
        return 0;
    }
    return take(h) ? 1 : 0;
}

FramePtr open_horse_by_code(const OpenRequest& r) {
    auto f = std::make_unique<CHorseFrame>();
    // Returning null lets the unique_ptr destroy the frame that could not load its horse.
    if (!f->open_code(r.code.c_str())) return nullptr;
    return f;
}

FramePtr open_horse_by_list(const OpenRequest& r) {
    auto f = std::make_unique<CHorseFrame>();
    if (!f->open_list(r.entry)) return nullptr;
    return f;
}

int CHorseFrame::get_summary_lines(std::vector<std::string>& lines) {
    if (!m_horse) return static_cast<int>(lines.size());
    return horse_summary_lines(*m_horse, lines);
}

int CHorseFrame::make_summary_page(CPageView& view) { return m_horse ? fill_horse_summary(view, *m_horse) : 0; }

void CHorseFrame::fill_summary(CPageView& view) { make_summary_page(view); }

// --- the training grid ---------------------------------------------------------------

namespace {

// The order is fixed: training_cells fills its cells by the same indexes, and on_click looks up
// the third value here as the sort kind. A column moved here must be moved there too.
const TrainingColumn training_table[training_column_count] = {
    {"日付", 70, 0}, {"騎手", 54, 0}, {"場所", 66, 0}, {"8F", 72, 0},   {"7F", 72, 0},
    {"6F", 72, 0},   {"5F", 72, 0},   {"4F", 72, 0},   {"3F", 72, 0},   {"1F", 72, 0},
    {"位置", 36, 0}, {"脚色", 42, 0}, {"状態", 36, 3}, {"調教例外", 110, 0},
};

// Takes exactly n bytes, as the fields of the block have a fixed width and no terminator, then
// drops the spaces that pad them at the end.
std::string trimmed(const char* p, int n) {
    std::string s(p, static_cast<std::size_t>(n));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

int scaled(int px) {
    DeskProgram* p = desk();
    // Widths of zero or less, and calls made before the program or its font exists, get the width
    // back unscaled.
    if (px <= 0 || !p || !p->m_fontGothic9) return px;
    return scale_width(px, *p->m_fontGothic9);
}

}  // namespace

std::span<const TrainingColumn> training_columns() { return training_table; }

// Reads up to block[116], so the block must hold at least 117 bytes.
bool has_training(const char* block) {
    // The database gives a run without a workout a date of zeros: a workout
    // is a date, or a rider, place, time or remark.
    for (int i = 9; i < 17; ++i)
        if (block[i] != ' ' && block[i] != '0') return true;
    // Each pair is a start and an end that is not included: {17, 27} covers bytes 17 to 26, the
    // ten that training_cells shows as the place. Here a '0' counts as content, unlike in the date
    // above.
    const int fields[4][2] = {{1, 9}, {17, 27}, {27, 69}, {77, 117}};
    for (const auto& f : fields)
        for (int i = f[0]; i < f[1]; ++i)
            if (block[i] != ' ' && block[i] != 0) return true;
    return false;
}

std::vector<CareerCell> training_cells(const char* block, TrendBitmaps trend_bitmaps) {
    std::vector<CareerCell> cells(training_column_count);
    for (CareerCell& c : cells) c.format = align_left;
    RunTraining t = read_run_training(block);
    // Packs the date into one number that sorts by time: 2024, 3 and 5 give 20240000 + 300 + 5 =
    // 20240305.
    const int date = t.year * 10000 + t.month * 100 + t.day;
    char b[64];
    if (date == 0) {
        // A run without a date shows an empty cell, but its sort value is larger than any real
        // date's, which keeps such rows together at one end.
        cells[0].data = "99999999";
    } else {
        // The caption pads month and day with a space, as in 2024/ 3/ 5; the packed number goes
        // into data.
        std::snprintf(b, sizeof b, "%d/%2d/%2d", t.year, t.month, t.day);
        cells[0].caption = b;
        std::snprintf(b, sizeof b, "%d", date);
        cells[0].data = b;
    }
    cells[1].caption = t.rider;
    cells[2].caption = trimmed(block + 17, 10);
    // The seven splits fill cells 3 to 9, the columns from 8F down to 1F.
    for (int k = 0; k < 7; ++k) cells[3 + k].caption = t.splits[k];
    cells[10].caption = std::string(1, t.position);
    cells[10].format = align_centre;
    cells[11].caption = t.leg;
    // The grade is the career list's trend: the same pictures and order.
    CareerRun run;
    // The grade is a character: '3' becomes 3, and anything outside '1' to '5' becomes 0.
    run.trend = t.trend >= '1' && t.trend <= '5' ? t.trend - '0' : 0;
    CareerCell grade = career_cell(cf_trend, run, career_rules(), trend_bitmaps);
    cells[12].caption = grade.caption;
    cells[12].data = grade.data;
    cells[13].caption = t.comment;
    return cells;
}

CTrainingGrid::CTrainingGrid() = default;
CTrainingGrid::~CTrainingGrid() { destroy(); }

// Gathers the rows first, because the grid must be told its size before a cell can be set. The
// strings in the cells are built anew from each run's training block.
void CTrainingGrid::fill(KHorse* horse) {
    if (DeskProgram* p = desk())
        for (std::size_t i = 0; i < 5 && i < p->m_bmpTrend.size(); ++i)
            trend_[i] = p->m_bmpTrend[i] ? p->m_bmpTrend[i]->handle() : 0;
    std::vector<KRaceHorse*> rows;
    if (horse)
        for (int i = horse->getracecount() - 1; i >= 0; --i) {
            KRaceHorse* h = horse->race(i);
            if (!h) break;
            if (has_training(h->training)) rows.push_back(h);
        }
    // One row more than there are workouts, for the captions in row 0: three workouts make four
    // rows, and workout r sits in row r + 1.
    Init(this, static_cast<int>(rows.size()) + 1, training_column_count, 0, 0, 1, 4);
    for (int c = 0; c < training_column_count; ++c) {
        SetItem(0, c, training_table[c].caption, "", 0, 0xFFFFFF, 0, 0, align_centre);
        SetColWidth(c, scaled(training_table[c].width), 0);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<CareerCell> cells = training_cells(rows[r]->training, trend_);
        for (int c = 0; c < training_column_count; ++c) {
            const CareerCell& cell = cells[static_cast<std::size_t>(c)];
            SetItem(static_cast<int>(r) + 1, c, cell.caption.c_str(), cell.data.c_str(), 0, 0xFFFFFF, 0, 0,
                    cell.format);
        }
    }
    Refresh();
}

void CTrainingGrid::on_click(const GridClickInfo& info) {
    // Only a click on the caption row sorts. The column is checked before it is used as an index
    // into the table.
    if (info.row != 0 || info.col < 0 || info.col >= training_column_count) return;
    Sort(info.col, training_table[info.col].sort);
}

LResult CTrainingGrid::window_proc(Message m, WParam w, LParam l) {
    if (m == WM_GRIDCLICKED) {
        // l carries a pointer to the click's data and may be zero, in which case the message is
        // still taken as handled.
        if (l) on_click(*reinterpret_cast<const GridClickInfo*>(l));
        return 0;
    }
    return CTfmatrix::window_proc(m, w, l);
}

}  // namespace tfdesk
