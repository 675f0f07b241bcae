// The search-result window: adopting the search objects, the two panes,
// the grid's cells and clicks, the career display items and the commands.
#include <cstring>
#include <new>

#include "shell/options.h"
#include "tfbase/frame_messages.h"
#include "tfcore/KHorse.h"
#include "tfcore/KJockey.h"
#include "tfcore/KKaishu.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KSearchHorse.h"
#include "tfcore/KSearchJockey.h"
#include "tfcore/KSearchRaceHorse.h"
#include "tfcore/KSearchSire.h"
#include "tfcore/KSearchStable.h"
#include "tfcore/KSire.h"
#include "tfcore/KStable.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/find/find_result.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/backtest/kaishu.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/totals/totals.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/theory.h"
#include "tflogic/theoryitems.h"
#include "tfmatrix.h"
#include "ui/app.h"
#include "ui/command.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace tfdesk {

using namespace ui;

// The bottom pane: a view holding the list's grid, which fills it.
class CFindGridPane : public View {
public:
    ~CFindGridPane() override {
        grid.destroy();
        destroy();
    }
    CTfmatrix grid;

protected:
    bool on_create() override {
        if (!View::on_create()) return false;
        return grid.create(this, ws::child | ws::visible | ws::vscroll | ws::hscroll | ws::tab_stop, client_rect(), "",
                           grid_id);
    }
    void on_size(int type, int cx, int cy) override {
        View::on_size(type, cx, cy);
        if (grid.is_created()) grid.move({0, 0, cx, cy});
    }

private:
    static constexpr int grid_id = 3357;
};

namespace {

const char* const result_titles[rk_count] = {"競走馬検索結果", "種牡馬検索結果", "騎手検索結果",
                                             "厩舎検索結果",   "成績検索結果",   "戦歴検索結果"};

// The windows these commands open (race totals, result totals and the two
// back-tests) are built apart; each puts its function here and its
// command lights in the window kind find_command_kind names.
struct LaterCommand {
    int id;
    void (*run)(CFindFrame&);
};
const LaterCommand later_commands[] = {
    {ID_RACE_TOTAL, run_race_total},      // the race totals window
    {ID_RESULT_TOTAL, run_result_total},  // the result totals window
    {ID_KAISHU, run_kaishu},              // the back-test with a chosen theory
    {ID_KAISHU2, run_kaishu_rkrk},        // the back-test of the stored trifecta condition
};

// A column's width at 96 dpi in the grid's font (9-point ＭＳ ゴシック).
int scaled(int px) {
    DeskProgram* p = desk();
    if (px <= 0 || !p || !p->m_fontGothic9) return px;
    return scale_width(px, *p->m_fontGothic9);
}

// Moves an object out of a slot of a search set into the frame's slot.
template <class T>
void adopt(std::unique_ptr<T>& into, std::unique_ptr<T>& from) {
    into = std::move(from);
}

}  // namespace

bool find_command_kind(int command, int kind) {
    switch (command) {
        case ID_RACE_TOTAL:
        case ID_KAISHU:
        case ID_KAISHU2: return kind == 17;
        case ID_RESULT_TOTAL: return kind == 18;
        default: return false;
    }
}

bool read_stored_trifecta(KKaishuRakuRakuInfo& out) {
    constexpr const char* section = "RKRK";
    int size = win::get_profile_int(section, "SIZE", 0), written = win::get_profile_int(section, "WRITE", 0);
    if (size <= 0 || written <= 0) return false;
    std::string data;
    if (!win::get_profile_binary(section, "DATA", data)) return false;
    // Only the record as the wizard writes it.
    if (static_cast<int>(data.size()) != size || data.size() != sizeof(KKaishuRakuRakuInfo)) return false;
    KKaishuRakuRakuInfo info;
    std::memcpy(&info, data.data(), sizeof info);
    // The settings are the user's to edit: a theory without items (or with
    // more than a theory holds) is no condition.
    for (_tagTHEORYREC& t : info.theory) {
        if (t.COUNT < 1 || t.COUNT > theory_max_items) return false;
        // Each item's weight and parameters within its range, as a theory
        // file's are: the back-test evaluates them race after race.
        for (int i = 0; i < t.COUNT; ++i)
            if (!theory_item_read(t.ITEMS[i])) return false;
    }
    out = info;
    return true;
}

// --- the frame ---------------------------------------------------------------------

CFindFrame::CFindFrame() {
    // 印刷 is the summary pane's, whichever pane is active.
    map_command(cmd::file_print, [this] {
        if (view_ && view_->is_created()) print_view(*view_, m_title);
    });
    map_update(cmd::file_print, [](CmdUI& ui) { ui.enable(true); });
    for (const LaterCommand& c : later_commands) {
        int id = c.id;
        auto run = c.run;
        map_command(id, [this, id, run] {
            if (find_command_kind(id, m_kind)) run(*this);
        });
        map_update(id, [this, id](CmdUI& ui) {
            bool on = find_command_kind(id, m_kind);
            KKaishuRakuRakuInfo stored;
            if (on && id == ID_KAISHU2) on = read_stored_trifecta(stored);
            // One back-test at a time, whichever window started it.
            if (on && (id == ID_KAISHU || id == ID_KAISHU2)) on = !kaishu_running();
            ui.enable(on);
        });
    }
}

CFindFrame::~CFindFrame() { destroy(); }

int CFindFrame::open(CSearchDlg& b) {
    int rk = b.m_nResultKind;
    m_kind = 13 + rk;
    m_key.clear();
    m_title = rk >= 0 && rk < rk_count ? result_titles[rk] : "";
    condition_kind = b.m_nConditionKind;
    if (condition_kind < 0 || condition_kind >= ck_count || rk < 0 || rk >= rk_count) return 1;
    CSearchPage& page = b.page(condition_kind);
    const int e = page.own_result_kind();
    // The frame's own objects, to be replaced.
    auto slot_reset = [&](int kind) {
        switch (kind) {
            case rk_horse: horse_result.reset(); break;
            case rk_sire: sire_result.reset(); break;
            case rk_jockey: jockey_result.reset(); break;
            case rk_stable: stable_result.reset(); break;
            case rk_race: race_result.reset(); break;
            default: career_result.reset(); break;
        }
    };
    auto take = [&](int kind, SearchSet& from) {
        switch (kind) {
            case rk_horse: adopt(horse_result, from.horse); break;
            case rk_sire: adopt(sire_result, from.sire); break;
            case rk_jockey: adopt(jockey_result, from.jockey); break;
            case rk_stable: adopt(stable_result, from.stable); break;
            case rk_race: adopt(race_result, from.race); break;
            default: adopt(career_result, from.runners); break;
        }
    };
    slot_reset(e);
    conditions.clear();
    page.condition_lines(conditions);
    if (b.m_nNarrow && rk == e) {
        take(e, b.m_cross);
        hit_count = b.m_nCrossCount;
        return 1;
    }
    take(e, page.searches());
    if (rk == e) {
        hit_count = page.hit_count();
        return 1;
    }
    slot_reset(rk);
    take(rk, b.m_cross);
    hit_count = b.m_nCrossCount;
    // Every row is built before the grid asks for one.
    for (int i = 0; i < hit_count; ++i) {
        switch (rk) {
            case rk_horse: if (horse_result) horse_result->result(i); break;
            case rk_sire: if (sire_result) sire_result->result(i); break;
            case rk_jockey: if (jockey_result) jockey_result->result(i); break;
            case rk_stable: if (stable_result) stable_result->result(i); break;
            case rk_race: if (race_result) race_result->result(i); break;
            default: if (career_result) career_result->result(i); break;
        }
    }
    return 1;
}

int CFindFrame::open_horse_search(KSearchHorse* search, int hits, const std::vector<std::string>& lines) {
    m_kind = 13;
    m_key.clear();
    m_title = result_titles[rk_horse];
    condition_kind = ck_horse;
    horse_result.reset(search);
    conditions = lines;
    hit_count = hits;
    return 1;
}

SearchInputs CFindFrame::narrowing_inputs() const {
    SearchInputs in;
    in.horse = horse_result.get();
    in.sire = sire_result.get();
    in.jockey = jockey_result.get();
    in.stable = stable_result.get();
    in.race = race_result.get();
    in.runners = career_result.get();
    return in;
}

CTfmatrix* CFindFrame::grid() const { return pane_ && pane_->grid.is_created() ? &pane_->grid : nullptr; }

FindRows CFindFrame::rows() const {
    FindRows r;
    r.horse = horse_result.get();
    r.sire = sire_result.get();
    r.jockey = jockey_result.get();
    r.stable = stable_result.get();
    r.race = race_result.get();
    r.career = career_result.get();
    r.hit_count = hit_count;
    r.trend_bitmaps = trend_.data();
    return r;
}

bool CFindFrame::on_create_client() {
    if (DeskProgram* p = desk())
        for (std::size_t i = 0; i < trend_.size() && i < p->m_bmpTrend.size(); ++i)
            trend_[i] = p->m_bmpTrend[i] ? p->m_bmpTrend[i]->handle() : 0;
    splitter_ = std::make_unique<Splitter>();
    view_ = std::make_unique<CFindView>();
    pane_ = std::make_unique<CFindGridPane>();
    if (!splitter_->create_static(this, 2, 1)) return false;
    if (!splitter_->create_pane(0, 0, *view_, {100, 100}) || !splitter_->create_pane(1, 0, *pane_, {100, 100})) {
        splitter_->destroy();
        return false;
    }
    make_summary_page(*view_, 1);
    init_grid();
    view_->update_scroll_sizes();
    splitter_->set_row_info(0, std::max(view_->get_page_height(0), 0), 0);
    splitter_->recalc_layout();
    // The list takes the keyboard as the window opens; F6 gives it to the
    // summary above (its own page, scrolled by the keys) and back.
    set_active_view(pane_.get(), false);
    return true;
}

void CFindFrame::init_grid() {
    CTfmatrix* g = grid();
    if (!g) return;
    std::span<const FindColumn> cols = find_columns(m_kind);
    g->Init(this, hit_count + 1, static_cast<int>(cols.size()), find_fixed_columns(m_kind), 1, 1, 4);
    // Enter on a cell that opens nothing (a date, a number of runners, a
    // payout) opens what the row opens, as Enter on any cell of a race
    // card's row opens its horse; a cell that links keeps its own.
    g->set_row_link_column(find_row_column(m_kind));
    std::string options;
    if (m_kind == 18) options = read_career_columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        int width = scaled(cols[i].width);
        if (m_kind == 18) width = career_column_width(cols[i], options, width);
        g->SetColWidth(static_cast<int>(i), width, 1);
    }
}

void CFindFrame::apply_column_options(unsigned which) {
    CTfmatrix* g = grid();
    if (m_kind != 18 || !(which & broadcast::career) || !g) return;
    std::string options = read_career_columns();
    std::span<const FindColumn> cols = find_columns(m_kind);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (cols[i].option == tfprefs::CareerSlot::none) continue;
        int c = static_cast<int>(i);
        g->SetColWidth(c, career_column_rewidth(cols[i], options, scaled(cols[i].width), g->GetColWidth(c)), 0);
    }
    g->Refresh();
}

LResult CFindFrame::window_proc(Message m, WParam w, LParam l) {
    // A back-test runs over this window's races: it stops first, and the
    // window closes once the run has unwound.
    if (m == msg::close && defer_close_for_run(*this)) return 0;
    if (m == CTfmatrix::WM_GETCELLDATA || m == CTfmatrix::WM_GRIDCLICKED) {
        CTfmatrix* g = grid();
        // Only its own grid's requests.
        if (!g || static_cast<Handle>(w) != g->handle() || !l) return 0;
        if (m == CTfmatrix::WM_GETCELLDATA) answer_find_cell(m_kind, rows(), *reinterpret_cast<GridCellRequest*>(l));
        else on_grid_click(*reinterpret_cast<const GridClickInfo*>(l));
        return 0;
    }
    return CFindPageFrame::window_proc(m, w, l);
}

void CFindFrame::on_grid_click(const GridClickInfo& info) {
    std::span<const FindColumn> cols = find_columns(m_kind);
    if (info.row < 0 || info.col < 0 || info.col >= static_cast<int>(cols.size())) return;
    const FindColumn& c = cols[static_cast<std::size_t>(info.col)];
    if (info.row == 0) {
        if (c.sort > 0)
            if (CTfmatrix* g = grid()) g->Sort(info.col, c.sort - 1);
        return;
    }
    if (c.link < 1 || c.link > 6) return;
    Application* app = Application::instance();
    Window* main = app ? app->main_window() : nullptr;
    if (!main) return;
    // The grid's texts live only during the click.
    std::string data = info.data ? info.data : "";
    CBusyWnd busy(this);
    send_message(main->handle(), msg::user + static_cast<Message>(c.link), reinterpret_cast<WParam>(data.c_str()), 0);
}

void CFindFrame::release_object() {
    horse_result.reset();
    sire_result.reset();
    jockey_result.reset();
    stable_result.reset();
    race_result.reset();
    career_result.reset();
}

FramePtr open_find_result(const OpenRequest& request) {
    if (!request.block) return nullptr;
    auto frame = std::make_unique<CFindFrame>();
    switch (request.block_type) {
        case BlockType::search_dialog: frame->open(*static_cast<CSearchDlg*>(request.block)); break;
        case BlockType::dam_offspring: {
            auto* d = static_cast<DamOffspring*>(request.block);
            frame->open_horse_search(d->search, d->hits, d->lines);
            // The window owns the search from here.
            d->search = nullptr;
            break;
        }
        default: return nullptr;
    }
    return frame;
}

}  // namespace tfdesk
