// The vote dialog behind the frame's link, the card's data selection and
// the card's odds tab.
#include "tfdesk/card/vote.h"

#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/card/CDenmaView.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/card/denma_pages.h"
#include "tfdesk/shell/outside.h"
#include "tfvote/COddsPageWnd.h"
#include "tfvote/CTfwagerDataSelDlg.h"
#include "tfvote/CTfwagerVoteDlg.h"
#include "ui/app.h"
#include "win/msgbox.h"

namespace tfdesk {

namespace {

// The shared dialog as the frame drives it.
class CDeskVoteDlg : public tfvote::CTfwagerVoteDlg, public VoteDialogLink {
public:
    using CTfwagerVoteDlg::CTfwagerVoteDlg;
    ~CDeskVoteDlg() override { destroy(); }
    void select_race(const WagerBetRace& race) override { CTfwagerVoteDlg::select_race(&race); }
    void add_betcodes(const char* codes, int count) override { CTfwagerVoteDlg::add_betcodes(codes, count); }
    void show_normal() override {
        show(ui::sw::show_normal);
        bring_to_top();
    }
    void destroy_dialog() override { destroy(); }
    bool voting() const override { return CTfwagerVoteDlg::voting(); }
    bool may_close() override { return CTfwagerVoteDlg::may_close(CloseAsk::program); }
    bool may_drop_lines() override { return CTfwagerVoteDlg::may_drop_lines(CloseAsk::program); }
};

// The odds page of the card, printed as its text.
class CCardOddsPageWnd : public tfvote::COddsPageWnd, public PrintsAsText {
public:
    ~CCardOddsPageWnd() override { destroy(); }
    int get_text(std::vector<std::string>& lines) override { return COddsPageWnd::get_text(lines); }
};

}  // namespace

VoteDialogMade make_vote_dialog(CMainFrame& frame, const WagerBetRace* preselect, const VoteOpening& opening) {
    DeskProgram* p = desk();
    auto* d = new CDeskVoteDlg(p ? &p->m_db : nullptr, p ? p->m_fontGothic9.get() : nullptr);
    d->set_preselect(preselect);
    d->set_refusal_note(opening.about);
    int races = opening.menu == VoteMenu::cached  ? d->load_cached_races()
                : opening.menu == VoteMenu::fetch ? d->load_fetched_races()
                                                  : d->load_races();
    const std::optional<bool> fetch = d->answer();
    // The line is the opening's: the dialog's later boxes are its own.
    d->set_refusal_note(nullptr);
    // Kept lines whose outcome is unknown show without any race on sale.
    if (races < 0 || (races == 0 && d->lines().empty()) || !d->create_window()) {
        delete d;
        return {races, nullptr, fetch};
    }
    // The frame forgets the dialog when it is gone; the dialog deletes itself.
    d->gone = [&frame] { frame.set_vote_dialog(nullptr); };
    return {races, d, fetch};
}

int run_wager_data_select(CDenmaFrame& frame, void* request) {
    tfvote::CTfwagerDataSelDlg dlg;
    int r = dlg.do_modal(&frame);
    if (r != ui::id::ok || !request) return r;
    auto* c = static_cast<WagerChoice*>(request);
    const tfvote::DataChoice& d = dlg.m_choice;
    c->win = d.win != 0;
    c->quinella = d.quinella != 0;
    c->exacta = d.exacta != 0;
    c->trio = d.trio != 0;
    c->trifecta = d.trifecta != 0;
    c->weights = d.weight != 0;
    return r;
}

std::unique_ptr<ui::Window> make_card_odds_page(CDenmaView&) { return std::make_unique<CCardOddsPageWnd>(); }

bool fill_card_odds_page(CDenmaView& view, ui::Window& w) {
    auto* page = dynamic_cast<tfvote::COddsPageWnd*>(&w);
    CDenmaFrame* f = view.frame();
    if (!page || !f) return false;
    DeskProgram* p = desk();
    page->m_card = view.card();
    page->m_kind = f->m_oddsKind;
    page->m_order = f->m_oddsOrder;
    page->m_axis = f->m_axis;
    page->m_axisFinish = f->m_axisFinish;
    page->m_fontP = p ? p->m_fontPGothic9.get() : nullptr;
    page->m_fontG = p ? p->m_fontGothic9.get() : nullptr;
    if (ui::Application* app = ui::Application::instance()) page->set_target(app->main_window());
    // The hosts update and repaint whatever the build answers.
    int built = page->build();
    page->update_scroll_bars();
    page->invalidate();
    return built != 0;
}

bool save_vote_tickets(ui::Window* owner) {
    if (tfvote::save_pending_tickets()) return true;
    desk_message(owner, "TFWAGER投票の収支データを保存できませんでした。", "エラー", win::mb_ok | win::mb_iconerror);
    return false;
}

}  // namespace tfdesk
