// The tabbed view of the profile windows: one table of the tabs the window
// has (the horse's optional comment and memo tabs included), their windows
// in the tab control's display area, the reload after a period change and
// printing through the text-then-grid job.
#include <cstdio>

#include "tfcore/KEntity.h"
#include "tfcore/KHorse.h"
#include "tfcore/KRaceHorse.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/tab_pages.h"
#include "tfdesk/profiles/career_grid.h"
#include "tfdesk/profiles/profiles.h"
#include "tfdesk/results/result.h"
#include "tfdesk/profiles/seiseki_page.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/shell.h"

namespace tfdesk {

using namespace ui;

namespace {

// Template 101: the tab control alone; the view sizes it to its client.
DialogTemplate view_template() {
    DialogTemplate t;
    t.id = IDD_PROFILE_VIEW;
    t.style = ws::child;
    t.cx = 300;
    t.cy = 200;
    // The control has the template's full size; on_initial_update fits it to the real client area
    // later.
    t.controls = {control(IDC_PROFILE_TAB, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 300, 200)};
    return t;
}
const DialogTemplate profile_view_tpl = view_template();

const char* const stats_captions[4] = {"戦績１", "戦績２", "戦績３", "戦績４"};

// The name of a tab in its print label ("  [戦歴]"); null for the tabs
// that print their own lines.
const char* print_label(ProfileTab t) {
    switch (t) {
        case ProfileTab::career: return "戦歴";
        case ProfileTab::stats1: return "戦績１";
        case ProfileTab::stats2: return "戦績２";
        case ProfileTab::stats3: return "戦績３";
        case ProfileTab::stats4: return "戦績４";
        case ProfileTab::pedigree: return "血統図";
        case ProfileTab::horse_stats: return "戦績５";
        default: return nullptr;
    }
}

Window* main_window() {
    Application* app = Application::instance();
    return app ? app->main_window() : nullptr;
}

}  // namespace

CProfileView::CProfileView() : PrintJobView(profile_view_tpl) {
    use_control<CPaintTabCtrl>(IDC_PROFILE_TAB);
    map_command(cmd::file_print, [this] {
        // The frame is looked up when the command runs, as the view may have no profile frame
        // above it; the title is then empty.
        CProfileFrame* f = frame();
        print_view(*this, f ? f->m_title : std::string());
    });
}

CProfileView::~CProfileView() {
    // The tabs' windows are children: they go before the form.
    tabs_.clear();
    // tabs_ was cleared first because it holds plain pointers to these windows, which would dangle
    // once they are reset.
    career_.reset();
    for (auto& s : stats_) s.reset();
    pedigree_.reset();
    comments_.reset();
    memos_.reset();
    training_.reset();
    horse_stats_.reset();
    destroy();
}

CProfileFrame* CProfileView::frame() const {
    // Climbs the whole chain of parents, so it does not matter how many windows lie between the
    // view and its frame. Null when no profile frame is among them.
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<CProfileFrame*>(w)) return f;
    return nullptr;
}

Rect CProfileView::display_rect() const { return tab_page_rect(*this, IDC_PROFILE_TAB); }

bool CProfileView::create_pane(Window& w, int id, bool visible) {
    return create_tab_page(*this, IDC_PROFILE_TAB, w, id, visible);
}

void CProfileView::add_tab(ProfileTab kind, const char* caption, Window* w) {
    // The position is the size of tabs_ before the push, so the control's index and the index in
    // tabs_ stay equal. tab_kind and tab_window rely on that.
    if (auto* tc = tab(IDC_PROFILE_TAB)) tc->insert_item(static_cast<int>(tabs_.size()), caption);
    tabs_.push_back({kind, caption, w});
}

// Builds the pages in tab order. A tab is added only after its window was created, so a pane that
// fails leaves no gap in the numbering. The profile must already be loaded, as the pages are
// filled here.
void CProfileView::on_initial_update() {
    FormView::on_initial_update();
    CProfileFrame* f = frame();
    profile_ = f ? f->profile() : nullptr;
    tabs_.clear();
    auto* tc = tab(IDC_PROFILE_TAB);
    if (!f || !profile_ || !tc) return;
    // The tab control gets its size before the panes are created, because they are placed in its
    // display area.
    tc->place(client_rect());
    KHorse* horse = f->is_horse() ? static_cast<KHorse*>(profile_) : nullptr;

    // The horse's comments and memos, read once for all its runs.
    bool has_comment = false, has_memo = false;
    if (horse) {
        // Must come before the loop, which asks the runs for the texts it loads. The flags then
        // decide whether the two optional tabs appear at all.
        horse->loadcomments();
        for (int i = horse->getracecount() - 1; i >= 0; --i) {
            KRaceHorse* h = horse->race(i);
            if (!h) break;
            if (!h->get_rcomment().empty()) has_comment = true;
            if (!h->get_rmemo().empty()) has_memo = true;
        }
    }

    career_ = std::make_unique<CCareerGrid>();
    // Created visible while the other panes start hidden, to match the selection of tab 0 at the
    // end.
    if (create_pane(*career_, IDC_PROFILE_CAREER, true)) {
        add_tab(ProfileTab::career, "戦歴", career_.get());
        career_->init(f->career_kind(), profile_);
        reset_career_rows();
    }
    for (int i = 0; i < 4; ++i) {
        stats_[i] = std::make_unique<CSeisekiPageWnd>();
        if (!create_pane(*stats_[i], IDC_PROFILE_STATS_FIRST + i, false)) continue;
        // Relies on stats1 to stats4 being consecutive in the enum, and on the four window ids
        // being consecutive too: i = 2 gives stats3 and the first id plus 2.
        add_tab(static_cast<ProfileTab>(static_cast<int>(ProfileTab::stats1) + i), stats_captions[i], stats_[i].get());
        stats_[i]->set_target(main_window());
    }
    fill_stats();
    if (horse) {
        pedigree_ = std::make_unique<CSeisekiPageWnd>();
        if (create_pane(*pedigree_, IDC_PROFILE_PEDIGREE, false)) {
            add_tab(ProfileTab::pedigree, "血統図", pedigree_.get());
            pedigree_->set_target(main_window());
            // The pedigree data is handed over before build_pedigree lays it out, and the scroll
            // bars follow once the content is known.
            pedigree_->set_blood(horse->pedigree());
            pedigree_->build_pedigree(horse->text[0]);
            pedigree_->update_scroll_bars();
        }
        if (has_comment) {
            comments_ = std::make_unique<CRaceCommentPageWnd>();
            if (create_pane(*comments_, IDC_PROFILE_COMMENTS, false)) {
                add_tab(ProfileTab::comments, "騎手コメント", comments_.get());
                // The same window class serves both optional tabs: 1 is passed for the comments, 0
                // for the memos.
                comments_->set_horse(horse, 1);
            }
        }
        if (has_memo) {
            memos_ = std::make_unique<CRaceCommentPageWnd>();
            if (create_pane(*memos_, IDC_PROFILE_MEMOS, false)) {
                add_tab(ProfileTab::memos, "次走へのメモ", memos_.get());
                memos_->set_horse(horse, 0);
            }
        }
        training_ = std::make_unique<CTrainingGrid>();
        if (create_pane(*training_, IDC_PROFILE_TRAINING, false)) {
            add_tab(ProfileTab::training, "調教履歴", training_.get());
            training_->fill(horse);
        }
    } else {
        // The grid of horses belongs to the period windows only; the horse has the pedigree and
        // training tabs instead.
        horse_stats_ = std::make_unique<CHorseStatsGrid>();
        if (create_pane(*horse_stats_, IDC_PROFILE_HORSE_STATS, false)) {
            add_tab(ProfileTab::horse_stats, "戦績５", horse_stats_.get());
            horse_stats_->fill(profile_->total());
        }
    }
    tc->set_cur_sel(0);
}

// Used for the first fill and again after each reload. The totals are fetched anew each time, and
// a page that could not be created is skipped.
void CProfileView::fill_stats() {
    CProfileFrame* f = frame();
    if (!f || !profile_) return;
    const KRaceTotal* total = profile_->total();
    for (int i = 0; i < 4; ++i) {
        CSeisekiPageWnd* p = stats_[i].get();
        if (!p || !p->is_created()) continue;
        switch (i) {
            case 0: p->build_general(total); break;
            case 1: p->build_course(total); break;
            case 2: p->build_body(total, f->body_flag()); break;
            default: p->build_draw(total, f->draw_type()); break;
        }
        // Each rebuild can change the size of the content, so the scroll bars are set after it.
        p->update_scroll_bars();
    }
}

void CProfileView::reset_career_rows() {
    CProfileFrame* f = frame();
    // The period windows go back to the first row; the horse's is filled once.
    if (career_) career_->reset_rows(f && !f->is_horse());
}

// Expects the frame to have loaded the new period already. Hidden pages are rebuilt as well, so a
// later change of tab needs no refill; the repaint at the end concerns just the page in front.
void CProfileView::reload() {
    if (!profile_) return;
    reset_career_rows();
    fill_stats();
    if (horse_stats_ && horse_stats_->is_created()) horse_stats_->fill(profile_->total());
    int sel = selected_tab();
    if (sel < 0 || sel >= tab_count()) return;
    ProfileTab k = tab_kind(sel);
    if (k == ProfileTab::horse_stats && horse_stats_) horse_stats_->Refresh();
    else if (k != ProfileTab::career) {
        if (Window* w = tab_window(sel)) w->invalidate();
    }
}

void CProfileView::apply_column_options() {
    if (career_ && career_->is_created()) career_->apply_column_options();
}

// A tab's position depends on which optional tabs exist: training is at 6 without comments and
// memos, at 7 with one of them and at 8 with both. Look it up by kind and expect -1 for a tab the
// window lacks.
int CProfileView::tab_index(ProfileTab kind) const {
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].kind == kind) return static_cast<int>(i);
    return -1;
}

Window* CProfileView::main_control() {
    // Falls back to the form's own control when no tab is selected or its window is not created.
    if (Window* w = tab_window(selected_tab()); w && w->is_created()) return w;
    return FormView::main_control();
}

Window* CProfileView::tab_window(int index) const {
    // Takes any index, including the -1 that selected_tab gives without a tab control, and answers
    // null for those out of range.
    return index >= 0 && index < tab_count() ? tabs_[static_cast<std::size_t>(index)].window : nullptr;
}

int CProfileView::selected_tab() const {
    // The cast is there to call tab() from a const method; the control is only asked for its
    // selection.
    auto* tc = const_cast<CProfileView*>(this)->tab(IDC_PROFILE_TAB);
    return tc ? tc->cur_sel() : -1;
}

void CProfileView::select_tab(int index) {
    auto* tc = tab(IDC_PROFILE_TAB);
    if (!tc || index < 0 || index >= tab_count()) return;
    tc->set_cur_sel(index);
    // Called directly, so the page is switched whether or not the control sends a notification for
    // a selection made by code.
    on_tab_change();
}

void CProfileView::on_tab_change() {
    int sel = selected_tab();
    for (int i = 0; i < tab_count(); ++i) {
        Window* w = tabs_[static_cast<std::size_t>(i)].window;
        // The others are hidden before the selected page is shown, as they all share the same
        // display area.
        if (w && i != sel) w->show(sw::hide);
    }
    if (Window* w = tab_window(sel)) {
        // Placed before it is shown, so the page does not appear at an old position.
        w->move(display_rect());
        w->show(sw::show);
    }
}

void CProfileView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    if (const auto r = place_tab(*this, IDC_PROFILE_TAB, cx, cy))
        for (const Tab& t : tabs_)
            if (t.window) t.window->move(*r);
}

LResult CProfileView::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_PROFILE_TAB && hdr.code == tcn::sel_change) {
        on_tab_change();
        return 0;
    }
    return FormView::on_notify(hdr);
}

// --- printing ------------------------------------------------------------------------

std::vector<std::string> CProfileView::print_lines() {
    std::vector<std::string> lines;
    CProfileFrame* f = frame();
    if (!f || !profile_) return lines;
    // The summary heads the output for each tab. The label of the selected tab and its text, if it
    // has any, are appended below.
    f->get_summary_lines(lines);
    int sel = selected_tab();
    if (sel < 0 || sel >= tab_count()) return lines;
    ProfileTab k = tab_kind(sel);
    if (const char* label = print_label(k)) {
        std::string l = std::string("  [") + label + "]";
        // Only the period windows name the period. For a jockey the second statistics tab gives "
        // [戦績２]", a space and the period's text.
        if (!f->is_horse()) l += " " + f->period_text();
        lines.push_back(l);
    }
    const KRaceTotal* total = profile_->total();
    switch (k) {
        case ProfileTab::stats1: CSeisekiPageWnd::get_general_text(total, lines); break;
        case ProfileTab::stats2: CSeisekiPageWnd::get_course_text(total, lines); break;
        case ProfileTab::stats3: CSeisekiPageWnd::get_body_text(total, f->body_flag(), lines); break;
        case ProfileTab::stats4: CSeisekiPageWnd::get_draw_text(total, f->draw_type(), lines); break;
        case ProfileTab::pedigree:
            // The cast holds because on_initial_update adds the pedigree tab for a horse alone.
            CSeisekiPageWnd::get_pedigree_text(static_cast<KHorse*>(profile_)->pedigree(), lines);
            break;
        case ProfileTab::comments:
            if (comments_) comments_->get_text(lines);
            break;
        case ProfileTab::memos:
            if (memos_) memos_->get_text(lines);
            break;
        default: break;
    }
    return lines;
}

bool CProfileView::on_prepare_printing(PrintInfo& info) {
    // Only a profile's frame prints.
    if (!frame() || !profile_) return false;
    // The lines are taken when printing is prepared, so they show the tab and period selected at
    // that moment.
    job_.lines = print_lines();
    int sel = selected_tab();
    // job_ outlives a single print, so the grid of an earlier one is cleared before the selected
    // tab is looked at.
    job_.grid = nullptr;
    if (sel >= 0 && sel < tab_count()) {
        // The two grid tabs add no lines of their own beyond the label; their rows reach the job
        // through this pointer, which stays owned by the view.
        if (tab_kind(sel) == ProfileTab::career) job_.grid = career_.get();
        else if (tab_kind(sel) == ProfileTab::horse_stats) job_.grid = horse_stats_.get();
    }
    return prepare_printing(info, this);
}

}  // namespace tfdesk
