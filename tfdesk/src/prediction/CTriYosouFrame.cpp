// The trifecta prediction window (kind 25): what the wizard chose, the
// summary page, the grids of the three places, printing and the bets.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfbets/bet_races.h"
#include "tfbets/betcode.h"
#include "tfbets/kmi.h"
#include "tfcore/KDenma.h"
#include "tfcore/KRaceHorse.h"
#include "tfdesk/income/CKaimeOutDlg.h"
#include "tfdesk/shell/tab_pages.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/card/card_watch.h"
#include "tfdesk/card/denma_grid.h"
#include "tfdesk/prediction/triyosou.h"
#include "tfdesk/prediction/yosou.h"
#include "tflogic/denma.h"
#include "tflogic/spdenma.h"
#include "tflogic/tok.h"
#include "tfprefs/COptionProperty.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/shell.h"
#include "win/msgbox.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr std::uint32_t black = 0x000000, white = 0xFFFFFF, header_back = 0x7E2F14, title_back = 0xFBF0E0,
                        candidate_back = 0x0000FF;
constexpr std::uint16_t L = 0, C = 1;
constexpr int ID_BET_OUTPUT = 33054;

// The buffer holds 64 bytes and snprintf cuts longer output, so this suits only short formats with
// one int.
std::string fmt(const char* f, int v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The marks are one string with two bytes per rank: rank 1 is bytes 0-1, rank 3 starts at (3 - 1)
// * 2 = 4. Rank 0, a negative rank or one past the end gives an empty mark instead of letting
// substr throw.
std::string mark_of(const std::string& marks, int rank) {
    if (rank < 1 || static_cast<std::size_t>(rank) * 2 > marks.size()) return "";
    return marks.substr(static_cast<std::size_t>(rank - 1) * 2, 2);
}

// The length is given outright, so a zero byte inside the marks does not shorten the string and
// shift the offsets mark_of computes. 256 bytes are 128 ranks, the same limit as rows_of.
std::string user_marks() {
    COptionProperty o;
    return std::string(o.m_exMark, 256);
}

TriCell cell(std::string caption, std::string data, std::uint32_t text, std::uint32_t back, std::int16_t link,
             std::int32_t bold, std::uint16_t format) {
    TriCell c;
    c.caption = std::move(caption);
    c.data = std::move(data);
    c.text_color = text;
    c.back_color = back;
    c.link = link;
    c.bold = bold;
    c.format = format;
    return c;
}

// The cells of the grids' columns, of runner a.runner.
TriCell frame_cell(const TriCellArgs& a) {
    // A frame number outside 1-8 gives a blank cell in the colours of frame 1.
    const int f = a.horse->waku;
    return f <= 0 || f > 8 ? cell("", "", frame_text_color(1), frame_back_color(1), 0, 0, C)
                           : cell(fmt("%d", f), "", frame_text_color(f), frame_back_color(f), 0, 0, C);
}
// A runner without a number shows its row: "%02d" in the 総合 grid.
TriCell horse_no_cell(const TriCellArgs& a) {
    const KRaceHorse& h = *a.horse;
    const std::string number = h.umaban ? fmt("%2d", h.umaban) : fmt(a.total ? "%02d" : "%2d", a.runner + 1);
    return cell(number, "", black, white, 0, 0, C);
}
TriCell card_mark_cell(const TriCellArgs& a) {
    const KRaceHorse& h = *a.horse;
    // The caption is what shows and the data is the key beside it. No mark becomes "99", after the
    // two-digit codes below it.
    return cell(mark_text(h.yosoumark), h.yosoumark ? fmt("%02d", h.yosoumark) : "99", black, white, 0, 0, C);
}
TriCell horse_name_cell(const TriCellArgs& a) {
    const KRaceHorse& h = *a.horse;
    // The card's watch check counts runners from 1, so row index 0 asks for runner 1. The second
    // argument picks the horse (1) or the jockey (2).
    const Colors c = watch_colors(a.card->getcheck(a.runner + 1, 1));
    // The data holds the horse's code, not a sort key: grid_click sends it to the main window when
    // the cell is clicked.
    return cell(h.shtype + h.name, h.code, c.text, c.back, 1, 0, L);
}
TriCell jockey_cell(const TriCellArgs& a) {
    const KRaceHorse& h = *a.horse;
    const Colors c = watch_colors(a.card->getcheck(a.runner + 1, 2));
    // The blank in place of "*" keeps the names of unchanged and changed jockeys starting one
    // character in.
    return cell(std::string(h.kawari == 1 ? "*" : " ") + h.jockeyname, h.jockeycode, c.text, c.back, 1, 0, L);
}
TriCell weight_cell(const TriCellArgs& a) {
    return cell(weight_text(a.horse->kinryo), fmt("%03d", a.horse->kinryo), black, white, 0, 0, C);
}
// The 総合 grid: the mark of the runner's rank in place P's theory,
// white on blue when it is a candidate of that place.
template <int P>
TriCell place_cell(const TriCellArgs& a) {
    const TriCandidateTable& t = *a.tables[P];
    // Rank 0 means the theory gave this runner no rank: mark_of returns nothing for it, and the
    // key "999" places it behind the ranked runners.
    const int r = t.rank[a.runner];
    const bool ticked = t.candidate[a.runner] != 0;
    return cell(mark_of(*a.marks, r), r ? fmt("%03d", r) : "999", ticked ? white : black,
                ticked ? candidate_back : white, 0, 0, C);
}
// A theory grid: the rank's mark, the rank, the score and its bar; the
// score sorts by rank first.
int rank_of(const TriCellArgs& a) { return a.tables[0]->rank[a.runner]; }
std::string rank_key(const TriCellArgs& a) { return rank_of(a) ? fmt("%03d", rank_of(a)) : "999"; }
// The rank is turned round so that a better rank gives a larger key: rank 1 with score 85 is
// "12885", rank 2 with score 90 is "12790". The score therefore decides only between equal ranks,
// and rank 128 still gives a positive 001.
std::string score_key(const TriCellArgs& a) {
    char k[16];
    std::snprintf(k, sizeof k, "%03d%02d", 129 - rank_of(a), a.tables[0]->score[a.runner]);
    return k;
}
TriCell theory_mark_cell(const TriCellArgs& a) {
    return cell(mark_of(*a.marks, rank_of(a)), rank_key(a), black, white, 0, 0, C);
}
TriCell rank_cell(const TriCellArgs& a) {
    const int r = rank_of(a);
    return cell(r ? fmt("%2d", r) : "", rank_key(a), black, white, 0, 0, C);
}
TriCell score_cell(const TriCellArgs& a) {
    return cell(fmt("%3d", a.tables[0]->score[a.runner]), score_key(a), black, white, 0, 0, C);
}
TriCell bar_cell(const TriCellArgs& a) {
    // The caption is "#" and the score, "#85" for 85, and the bar's colour travels as the text
    // colour. Sharing score_key with the score column makes both headers sort alike.
    return cell(fmt("#%d", a.tables[0]->score[a.runner]), score_key(a), yosou_bar_color(rank_of(a)), white, 0, 0, L);
}

// A runner's own cells stay empty for an entry the card does not give.
template <TriCell (*F)(const TriCellArgs&)>
TriCell runner(const TriCellArgs& a) {
    // The wrapped cell functions use a.horse without testing it, so a new column that reads the
    // horse has to go through this wrapper too.
    return a.horse ? F(a) : TriCell{};
}

// The runner's own columns, first in both grids.
constexpr TriColumn runner_columns[] = {
    {"枠", false, 20, true, 1, true, 0, runner<frame_cell>},
    {"馬", false, 20, true, 1, false, 0, runner<horse_no_cell>},
    {"予想", false, 30, true, 2, false, 0, runner<card_mark_cell>},
    {"馬名", true, 150, true, 0, false, WM_OPEN_HORSE, runner<horse_name_cell>},
    {"騎手", true, 70, true, 0, false, WM_OPEN_JOCKEY, runner<jockey_cell>},
    {"斤量", false, 30, true, 0, false, 0, runner<weight_cell>},
};
// The columns the watch list colours.
constexpr std::size_t horse_name_col = 3, jockey_name_col = 4;

// A grid's table: the runner's columns, then its own.
template <std::size_t n>
constexpr std::array<TriColumn, std::size(runner_columns) + n> after_runner(const TriColumn (&own)[n]) {
    // The runner's columns are copied first, which is what keeps horse_name_col and
    // jockey_name_col right for both grids. Own columns may be added or moved without touching
    // those two indexes.
    std::array<TriColumn, std::size(runner_columns) + n> out{};
    std::size_t i = 0;
    for (const TriColumn& c : runner_columns) out[i++] = c;
    for (const TriColumn& c : own) out[i++] = c;
    return out;
}
constexpr TriColumn total_own[] = {
    {"理論1", false, 40, false, 2, false, 0, place_cell<0>},
    {"理論2", false, 40, false, 2, false, 0, place_cell<1>},
    {"理論3", false, 40, false, 2, false, 0, place_cell<2>},
};
constexpr TriColumn theory_own[] = {
    {"理論", false, 30, false, 2, false, 0, theory_mark_cell},
    {"評価", false, 48, false, 2, false, 0, rank_cell},
    {"得点", false, 48, false, 2, false, 0, score_cell},
    {"グラフ", false, 150, false, 2, false, 0, bar_cell},
};
// Six runner columns plus three make nine here, and plus four make ten in the theory grid. Both
// arrays have static storage, so the spans handed out over them stay valid.
constexpr auto total_columns = after_runner(total_own);
constexpr auto theory_columns = after_runner(theory_own);

// The count comes from the card, so it is held to 0-128 before it sizes rows or indexes the rank
// tables.
int rows_of(KDenma& card) { return std::clamp(card.gethorsecount(), 0, 128); }

// Row 0 is the header and runner i becomes row i + 1. The arguments come by value because runner
// and horse are rewritten for each row, leaving the caller's copy alone.
std::vector<std::vector<TriCell>> grid_cells(std::span<const TriColumn> columns, TriCellArgs a) {
    const int n = rows_of(*a.card);
    std::vector<std::vector<TriCell>> rows(1);
    for (const TriColumn& c : columns) rows[0].push_back(cell(c.header, "", black, white, 0, c.bold ? 1 : 0, C));
    for (int i = 0; i < n; ++i) {
        std::vector<TriCell> row(columns.size());
        a.runner = i;
        // A null horse still gets its row: the runner's columns stay blank while the theory
        // columns are filled from the tables by index. Skipping it would break the fixed link
        // between row and runner.
        a.horse = a.card->horse(i);
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c].cell) row[c] = columns[c].cell(a);
        rows.push_back(std::move(row));
    }
    return rows;
}

template <class Rows>
void store_cells(CTfmatrix& g, const Rows& rows, std::span<const TriColumn> columns) {
    const int cols = static_cast<int>(columns.size());
    // Counting stops at the first column that is not fixed, so a fixed column placed after a
    // scrolling one would scroll too. With the present tables the result is six.
    int fixed = 0;
    while (fixed < cols && columns[static_cast<std::size_t>(fixed)].fixed) ++fixed;
    g.Init(&g, static_cast<int>(rows.size()), cols, fixed, 0, 1, 4);
    // Without the desk program or its font the table's widths are used unscaled, so a grid can
    // still be filled.
    const Font* f = desk() ? desk()->m_fontGothic9.get() : nullptr;
    for (int c = 0; c < cols; ++c) {
        const int w = columns[static_cast<std::size_t>(c)].width;
        g.SetColWidth(c, f ? scale_width(w, *f) : w, 0);
    }
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const TriCell& x = rows[r][c];
            g.SetItem(static_cast<int>(r), static_cast<int>(c), x.caption.c_str(), x.data.c_str(), x.text_color,
                      x.back_color, x.link, x.bold, x.format);
        }
    g.Refresh();
}

// Null when there is no application object or it has no main window; both callers test for it.
Window* main_window() {
    Application* app = Application::instance();
    return app ? app->main_window() : nullptr;
}

// Header clicks sort; a link column's data click opens its window.
bool grid_click(CTfmatrix& g, Message m, WParam w, LParam l, std::span<const TriColumn> columns) {
    // True means the message was this grid's own click and is dealt with, even if nothing came of
    // it. False sends any other message on to the base class, so a null pointer in l is never
    // read.
    if (m != CTfmatrix::WM_GRIDCLICKED || static_cast<Handle>(w) != g.handle() || !l) return false;
    const auto& info = *reinterpret_cast<const GridClickInfo*>(l);
    if (info.row < 0 || info.col < 0 || info.col >= static_cast<int>(columns.size())) return true;
    const TriColumn& c = columns[static_cast<std::size_t>(info.col)];
    if (info.row == 0) {
        // A column marked sorts_next hands its click to its right-hand neighbour, using that
        // column's sort kind as well. A click on the frame header thus orders by horse number, and
        // the bound check keeps a last column sorting by itself.
        const int col = c.sorts_next && info.col + 1 < static_cast<int>(columns.size()) ? info.col + 1 : info.col;
        g.Sort(col, columns[static_cast<std::size_t>(col)].sort);
        return true;
    }
    Window* main = main_window();
    // The text is copied before the link message goes out, since opening another window may run
    // code that changes the grid.
    const std::string data = info.data ? info.data : "";
    if (!main || !c.link) return true;
    WaitCursor wait;
    // The message carries the address of the local string, so it has to be sent and not posted: a
    // posted one would arrive after the string is gone.
    send_message(main->handle(), c.link, reinterpret_cast<WParam>(data.c_str()), 0);
    return true;
}

// The tab's 300 x 200 is only a starting size; on_initial_update and on_size fit it to the client
// area.
DialogTemplate view_template() {
    DialogTemplate t;
    t.id = CTriYosouView::IDD;
    t.style = ws::child;
    t.cx = 300;
    t.cy = 200;
    t.controls = {
        control(CTriYosouView::IDC_TAB, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 300, 200)};
    return t;
}
const DialogTemplate tri_view_tpl = view_template();

}  // namespace

// --- the cells ------------------------------------------------------------------------

std::span<const TriColumn> tri_total_columns() { return total_columns; }
std::span<const TriColumn> tri_theory_columns() { return theory_columns; }

std::vector<std::vector<TriCell>> tri_total_cells(std::span<const TriColumn> columns, KDenma& card,
                                                  const std::array<TriCandidateTable, 3>& tables,
                                                  const std::string& marks) {
    // The arguments only point at the card, tables and marks. That is enough because grid_cells
    // builds finished cells with their own strings before this returns, so a caller may pass a
    // temporary for the marks.
    TriCellArgs a;
    a.card = &card;
    a.total = true;
    a.tables = {&tables[0], &tables[1], &tables[2]};
    a.marks = &marks;
    return grid_cells(columns, a);
}

std::vector<std::vector<TriCell>> tri_total_cells(KDenma& card, const std::array<TriCandidateTable, 3>& tables,
                                                  const std::string& marks) {
    return tri_total_cells(total_columns, card, tables, marks);
}

std::vector<std::vector<TriCell>> tri_theory_cells(std::span<const TriColumn> columns, KDenma& card,
                                                   const TriCandidateTable& table, const std::string& marks) {
    TriCellArgs a;
    a.card = &card;
    // All three entries point at the one table. The theory columns read entry 0, and a place
    // column passed in the span would find a valid table as well.
    a.tables = {&table, &table, &table};
    a.marks = &marks;
    return grid_cells(columns, a);
}

std::vector<std::vector<TriCell>> tri_theory_cells(KDenma& card, const TriCandidateTable& t, const std::string& marks) {
    return tri_theory_cells(theory_columns, card, t, marks);
}

// Rewrites just the horse and jockey names after the watch list changed, which keeps the grid's
// sort order, widths and scroll setup; a fresh fill would run Init again.
void tri_recolour_watch(CTfmatrix& grid, KDenma& card) {
    if (!grid.is_created()) return;
    TriCellArgs a;
    // The tables and marks are left unset here. That holds only while the two columns redrawn
    // below read nothing but the horse and the card.
    a.card = &card;
    // Row r is runner r - 1 however the grid is sorted.
    for (int i = 0; i < rows_of(card) && i + 1 < grid.GetRowCount(); ++i) {
        a.runner = i;
        a.horse = card.horse(i);
        for (std::size_t c : {horse_name_col, jockey_name_col}) {
            // The runner's columns come first in both grids.
            const TriCell x = tri_total_columns()[c].cell(a);
            // SetItem takes a whole cell, so caption, data and link are given again along with the
            // new colours. Leaving out the data would lose the code a click sends.
            grid.SetItem(i + 1, static_cast<int>(c), x.caption.c_str(), x.data.c_str(), x.text_color, x.back_color,
                         x.link, x.bold, x.format);
        }
    }
    grid.Refresh();
}

void CTriTotalGrid::fill(KDenma& card, const std::array<TriCandidateTable, 3>& tables) {
    store_cells(*this, tri_total_cells(card, tables, user_marks()), std::span<const TriColumn>(total_columns));
}

LResult CTriTotalGrid::window_proc(Message m, WParam w, LParam l) {
    // The grid gets its own click message here and ends it with 0 once handled; the rest goes to
    // the matrix class.
    if (grid_click(*this, m, w, l, total_columns)) return 0;
    return CTfmatrix::window_proc(m, w, l);
}

void CTriTheoryGrid::fill(KDenma& card, const TriCandidateTable& table) {
    store_cells(*this, tri_theory_cells(card, table, user_marks()), std::span<const TriColumn>(theory_columns));
}

LResult CTriTheoryGrid::window_proc(Message m, WParam w, LParam l) {
    if (grid_click(*this, m, w, l, theory_columns)) return 0;
    return CTfmatrix::window_proc(m, w, l);
}

// --- the frame ------------------------------------------------------------------------

CTriYosouFrame::CTriYosouFrame() {
    // 印刷 is the view's, whichever pane is active.
    map_command(cmd::file_print, [this] {
        // The command stays enabled at all times, so the test for a created view has to be made
        // here.
        if (view_ && view_->is_created()) print_view(*view_, "３連単予想");
    });
    map_update(cmd::file_print, [](CmdUI& ui) { ui.enable(true); });
    map_command(ID_BET_OUTPUT, [this] { output_bets(); });
    // The state is asked for at each update, so it follows check_on_sale, which runs after this
    // constructor.
    map_update(ID_BET_OUTPUT, [this](CmdUI& ui) { ui.enable(m_onSale != 0); });
}

// The window is taken down while this class's members still exist. Left to the base destructor, it
// would happen after the card and tables were gone.
CTriYosouFrame::~CTriYosouFrame() { destroy(); }

// Takes over all the window needs, so that the wizard can go away afterwards: a card of its own,
// the three tables and the combinations. Returns 1 on success and 0 when the program, the card or
// its records are not there.
int CTriYosouFrame::init_from_wizard(CTriWizard& w) {
    DeskProgram* program = desk();
    if (!program || !w.m_card) return 0;
    const int mode = w.m_card->mode;
    const std::string code = w.m_card->racecode;
    void* records = nullptr;
    try {
        if (mode == 1) {
            // The lookup uses the code without its first two characters; a code of two or fewer is
            // looked up as an empty text instead of reading past its end.
            records = get_spdenma(code.size() > 2 ? code.c_str() + 2 : "");
            if (!records || get_rec_size(records) < 1) {
                release_data(records);
                return 0;
            }
            // The record is copied because the fetched block is released below, while the card is
            // built on a pointer to the copy. The copy also serves on_watch_list_changed later, so
            // it must live as long as the card.
            sp_ = std::make_unique<_tagSPDENMA>(*static_cast<_tagSPDENMA*>(get_recat(records, 0)));
            card_ = std::make_unique<KDenma>(&program->m_db, sp_.get(), true);
        } else if (mode == 2) {
            records = get_tok2code(code.c_str());
            if (!records || get_rec_size(records) < 1) {
                release_data(records);
                return 0;
            }
            record_ = std::make_unique<_tagRACEDREC>(*static_cast<_tagRACEDREC*>(get_recat(records, 0)));
            card_ = std::make_unique<KDenma>(&program->m_db, record_.get(), 2, true);
        } else {
            card_ = std::make_unique<KDenma>(&program->m_db, code, true);
        }
    } catch (...) {
        // Copying a record or building a card may throw. The fetched block is released first, then
        // the card goes before the records it was built from, leaving the frame as empty as before
        // the call.
        release_data(records);
        card_.reset();
        sp_.reset();
        record_.reset();
        return 0;
    }
    // Modes 1 and 2 release their block here; in mode 0 nothing was fetched and the pointer is
    // still null.
    release_data(records);
    const CTriWizPages& p2 = w.page_of(2);
    // When page 2 says the third place uses the same theory, its table is taken twice and page 3
    // is not consulted, whatever it may hold.
    tables_ = {w.page_of(1).m_table, p2.m_table, p2.m_same ? p2.m_table : w.page_of(3).m_table};
    combinations_ = w.m_combinations;
    m_kind = 25;
    // The suffix gives a mode 2 window another key than a race-card window of the same race. Modes
    // 0 and 1 both end in "0".
    m_key = card_->racecode + (mode == 2 ? "2" : "0");
    static const char* const sources[3] = {"(出)", "(想)", "(特)"};
    m_title = std::string("<３連単予想>") + sources[std::clamp(mode, 0, 2)] + card_->skaisai;
    if (!card_->racename.empty()) m_title += " " + card_->racename;
    // Needs card_, so it comes after the card is built.
    check_on_sale();
    return 1;
}

void CTriYosouFrame::on_watch_list_changed() {
    if (!card_) return;
    // The card's checks are renewed before the grids are recoloured, because the cells take their
    // colours from the card. init_from_wizard sets sp_ in mode 1 and record_ in mode 2, so the
    // other pointer is null.
    recheck_card_watch(*card_, sp_.get(), record_.get());
    if (view_) view_->recolour_watch();
}

void CTriYosouFrame::check_on_sale() {
    // Cards of modes 1 and 2 are never looked up, which leaves their bet output command disabled.
    if (!card_ || card_->mode != 0) return;
    // Any sale state: the window only hands the bets on.
    if (tfbets::cached_bet_race({card_->racecode, card_->kai, card_->nichi, tfbets::SaleRule::any_state}))
        m_onSale = 1;
}

// Lays out three tables from top to bottom: the theories, the race, the bets. A page or table that
// cannot be made ends the work with 0, and what was placed before it stays.
int CTriYosouFrame::build_summary(CPageView& view) {
    if (!card_) return 0;
    DeskProgram* p = desk();
    const Font* f = p ? p->m_fontPGothic9.get() : nullptr;
    const Font* fixed = p ? p->m_fontGothic9.get() : nullptr;
    if (!view.new_page(0xFCBA80, 0xFFFFFF, header_back)) return 0;
    view.new_line();
    const int w2[2] = {7, 48};
    if (!view.make_table(f, 3, 2, w2)) return 0;
    for (int i = 0; i < 3; ++i) {
        // The column comes before the row in these calls: column 0 holds the heading and column 1
        // the theory's name.
        view.set_table_item(f, white, header_back, 0, i, L, 2, fmt("%d着理論", i + 1).c_str());
        view.set_table_item(f, black, title_back, 1, i, L, 2, tables_[static_cast<std::size_t>(i)].name);
    }
    view.new_line();
    char line[512];
    const int runners = card_->gethorsecount();
    if (card_->mode == 1)
        std::snprintf(line, sizeof line, "%s %d頭", card_->course.c_str(), runners);
    else
        std::snprintf(line, sizeof line, "%s %s %s %d頭", card_->date.c_str(), card_->jouken.c_str(),
                      card_->course.c_str(), runners);
    // Widths 16 and 36 unless a text needs more ("… 1000m 16頭" was cut):
    // then the texts' own, as in the race result's race table.
    int w3[2] = {16, 36};
    if (card_->mode != 1) {
        w3[0] = std::max(w3[0], text_cell_width(f, card_->kaisai.c_str()));
        w3[1] = std::max(w3[1], text_cell_width(f, card_->racename.c_str()));
    }
    const int across = std::max(text_cell_width(f, line),
                                card_->mode == 1 ? text_cell_width(f, card_->racename.c_str()) : 0);
    // The line spans both columns, so only the second is widened by what is lacking: with 16 and
    // 36 and a line of 60, it becomes 60 - 16 = 44. In mode 1 the race name spans both as well and
    // is measured with it.
    if (across > w3[0] + w3[1]) w3[1] = across - w3[0];
    if (!view.make_table(f, 2, 2, w3)) return 0;
    if (card_->mode == 1) {
        view.set_table_item_ex(f, black, title_back, 0, 1, 0, L, 2, card_->racename.c_str());
        view.set_table_item_ex(f, black, title_back, 0, 1, 1, L, 2, line);
    } else {
        view.set_table_item(f, black, title_back, 0, 0, L, 2, card_->kaisai.c_str());
        view.set_table_item(f, black, title_back, 1, 0, L, 2, card_->racename.empty() ? " " : card_->racename.c_str());
        view.set_table_item_ex(f, black, title_back, 0, 1, 1, L, 2, line);
    }
    view.new_line();
    const int n = static_cast<int>(combinations_.size());
    const std::vector<int> w10(10, 8);
    // Rounded up to full tens plus the heading row: 23 bets need 3 + 1 = 4 rows, and no bets leave
    // the heading alone. The last of the 23, i = 22, lands in column 2 of row 3.
    if (!view.make_table(f, (n + 9) / 10 + 1, 10, w10.data())) return 0;
    view.set_table_item_ex(f, white, header_back, 0, 9, 0, L, 2, "買い目");
    for (int i = 0; i < n; ++i)
        view.set_table_item(fixed, black, white, i % 10, 1 + i / 10, L, 2,
                            tri_bet_text(combinations_[static_cast<std::size_t>(i)]).c_str());
    view.new_line();
    return 1;
}

void CTriYosouFrame::fill_summary(CPageView& view) { build_summary(view); }

int CTriYosouFrame::summary_height(CPageView& view) {
    return std::max(view.get_page_height(0), view.get_page_height(1));
}

// Adds to the lines already there and returns the total, not the number added. Without a card it
// adds nothing.
int CTriYosouFrame::get_text(std::vector<std::string>& lines) {
    if (!card_) return static_cast<int>(lines.size());
    char b[512];
    lines.push_back("３連単予想");
    lines.push_back(" ");
    for (int p = 0; p < 3; ++p) {
        std::snprintf(b, sizeof b, "%d着理論：%s", p + 1, tables_[static_cast<std::size_t>(p)].name);
        lines.push_back(b);
    }
    lines.push_back("");
    const int runners = card_->gethorsecount();
    if (card_->mode == 1) {
        lines.push_back("  " + card_->racename);
        std::snprintf(b, sizeof b, "%s %d頭", card_->course.c_str(), runners);
    } else {
        lines.push_back("  " + card_->kaisai + " " + card_->racename);
        std::snprintf(b, sizeof b, "%s %s %s %d頭", card_->date.c_str(), card_->jouken.c_str(), card_->course.c_str(),
                      runners);
    }
    lines.push_back(b);
    lines.push_back("");
    lines.push_back("[買い目]");
    std::string line;
    for (std::size_t i = 0; i < combinations_.size(); ++i) {
        line += "  " + tri_bet_text(combinations_[i], "        ");
        // A line is closed after its tenth bet and the rest is pushed after the loop: 23 bets give
        // lines of 10, 10 and 3. With exactly 20 the last push adds an empty line.
        if (i % 10 == 9) {
            lines.push_back(line);
            line.clear();
        }
    }
    lines.push_back(line);
    lines.push_back("");
    return static_cast<int>(lines.size());
}

// Turns the combinations into bet codes once, then writes the file and sends the votes as the
// dialog asks. Cancelling the dialog does neither.
void CTriYosouFrame::output_bets() {
    if (!card_) return;
    CKaimeOutDlg out;
    out.set_caller(KaimeOutCaller::trifecta, m_onSale != 0, 0);
    if (out.do_modal(this) != id::ok) return;
    // Codes of the horse numbers a ３連単 takes (1-18); others have none.
    std::vector<std::string> codes;
    for (std::int32_t c : combinations_) {
        const auto p = tri_places(c);
        std::string code = tfbets::make_betcode(card_->racecode, 7, p[0], p[1], p[2]);
        if (!code.empty()) codes.push_back(code);
    }
    if (out.m_writeFile) {
        tfbets::KmiBox box{reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle())), "", win::mb_ok};
        // A failed write ends the command before any vote is handed on, even if both were chosen.
        if (!tfbets::write_kmi(out.m_fileName, codes, box, out.kind_mask())) return;
    }
    if (!out.m_sendVote || codes.empty()) return;
    Window* main = main_window();
    if (!main) return;
    tfbets::BetSlots slots(static_cast<int>(codes.size()));
    if (!slots.ok()) return;
    // The slots were made for exactly this many codes, so the empty ones have to be dropped
    // beforehand.
    for (const std::string& c : codes) slots.push(c);
    // The main window gets a pointer into the local slots, valid only until this call returns.
    send_message(main->handle(), WM_ADD_VOTE, reinterpret_cast<WParam>(slots.data()), slots.size());
}

std::unique_ptr<ViewBase> CTriYosouFrame::make_form_view() {
    auto v = std::make_unique<CTriYosouView>();
    // The caller owns the view; view_ is a plain pointer kept for printing and recolouring.
    view_ = v.get();
    return v;
}

// Once the card is gone, the summary, text, bets and recolouring stop at their test of card_. The
// records stay until the frame itself goes.
void CTriYosouFrame::release_object() { card_.reset(); }

// --- the view -------------------------------------------------------------------------

CTriYosouView::CTriYosouView() : PrintJobView(tri_view_tpl) { use_control<CPaintTabCtrl>(IDC_TAB); }

CTriYosouView::~CTriYosouView() {
    // The grids are child windows of the view, so they go before the view's own window is
    // destroyed.
    total_.reset();
    for (auto& g : theories_) g.reset();
    destroy();
}

// The view need not be a direct child of the frame, so the whole parent chain is searched. Null
// when no such frame is above it, which callers have to test.
CTriYosouFrame* CTriYosouView::frame() const {
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<CTriYosouFrame*>(w)) return f;
    return nullptr;
}

// Places count from 1 and the array from 0. The result is also null for a place whose grid has not
// been created.
CTriTheoryGrid* CTriYosouView::theory_grid(int place) const {
    return place >= 1 && place <= 3 ? theories_[static_cast<std::size_t>(place - 1)].get() : nullptr;
}

void CTriYosouView::on_initial_update() {
    TabControl* tc = tab(IDC_TAB);
    CTriYosouFrame* f = frame();
    // total_ doubles as the sign that the grids were already built, so a second call adds no tabs.
    if (!tc || total_ || !f || !f->card()) return;
    for (const char* t : {"総合", "予想１", "予想２", "予想３"}) tc->insert_item(tc->count(), t);
    tc->place(client_rect());
    // Read after the tabs are inserted and the control is placed, since the room left for the
    // grids depends on both.
    const Rect area = tc->display_rect();
    const std::uint32_t style = ws::child | ws::vscroll | ws::hscroll | ws::tab_stop;
    total_ = std::make_unique<CTriTotalGrid>();
    if (!total_->create(this, style | ws::visible, area, "", IDC_TOTAL, ws::ex_client_edge)) return;
    total_->fill(*f->card(), f->tables());
    for (int p = 0; p < 3; ++p) {
        auto g = std::make_unique<CTriTheoryGrid>();
        // A grid that cannot be created is dropped and the remaining places stay null, which is
        // why the loops over theories_ test each pointer.
        if (!g->create(this, style, area, "", IDC_THEORY_FIRST + p, ws::ex_client_edge)) return;
        g->fill(*f->card(), f->tables()[static_cast<std::size_t>(p)]);
        theories_[static_cast<std::size_t>(p)] = std::move(g);
    }
    tc->set_cur_sel(0);
    show_selected();
}

// Gives -1 when there is no tab control. The cast is needed because tab() is not const; nothing is
// changed through it.
int CTriYosouView::selected_tab() const {
    auto* tc = const_cast<CTriYosouView*>(this)->tab(IDC_TAB);
    return tc ? tc->cur_sel() : -1;
}

int CTriYosouView::tab_count() const {
    auto* tc = const_cast<CTriYosouView*>(this)->tab(IDC_TAB);
    return tc ? tc->count() : 0;
}

void CTriYosouView::select_tab(int index) {
    TabControl* tc = tab(IDC_TAB);
    if (!tc || index < 0 || index >= tc->count()) return;
    tc->set_cur_sel(index);
    // Setting the selection from code sends no change notice, so the grids have to be switched
    // here.
    show_selected();
}

void CTriYosouView::recolour_watch() {
    CTriYosouFrame* f = frame();
    if (!f || !f->card()) return;
    if (total_) tri_recolour_watch(*total_, *f->card());
    for (auto& g : theories_)
        if (g) tri_recolour_watch(*g, *f->card());
}

// Tab 0 is the total grid and tabs 1-3 are the places, so the tab index serves directly as the
// place. With no selection (-1) all grids are hidden.
void CTriYosouView::show_selected() {
    const int sel = selected_tab();
    if (total_) total_->show(sel == 0 ? sw::show : sw::hide);
    for (int p = 1; p <= 3; ++p)
        if (CTriTheoryGrid* g = theory_grid(p)) g->show(sel == p ? sw::show : sw::hide);
}

void CTriYosouView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    const auto r = place_tab(*this, IDC_TAB, cx, cy);
    if (!r) return;
    // Hidden grids are moved as well, so changing tabs needs no new layout.
    if (total_) total_->move(*r);
    for (auto& g : theories_)
        if (g) g->move(*r);
}

LResult CTriYosouView::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_TAB && hdr.code == tcn::sel_change) {
        show_selected();
        return 0;
    }
    return FormView::on_notify(hdr);
}

bool CTriYosouView::on_prepare_printing(PrintInfo& info) {
    // get_text appends, so lines left from an earlier print job have to be cleared first.
    job_.lines.clear();
    job_.grid = nullptr;
    CTriYosouFrame* f = frame();
    if (!f) return false;
    f->get_text(job_.lines);
    // No selection counts as tab 0, so the total grid is printed. The job only borrows the grid's
    // pointer; the view keeps owning it.
    const int sel = std::max(selected_tab(), 0);
    if (sel == 0) {
        job_.lines.push_back("  [総合]");
        job_.grid = total_.get();
    } else {
        job_.lines.push_back(fmt("  [予想%d]", sel));
        job_.grid = theory_grid(sel);
    }
    return prepare_printing(info, this);
}

// --- opening --------------------------------------------------------------------------

FramePtr open_triyosou(const OpenRequest& r) {
    // The block type is tested before the cast below, because the block pointer itself does not
    // tell what it points to.
    if (!r.block || r.block_type != BlockType::tri_wizard) return nullptr;
    auto f = std::make_unique<CTriYosouFrame>();
    if (!f->init_from_wizard(*static_cast<CTriWizard*>(r.block))) return nullptr;
    return f;
}

}  // namespace tfdesk
