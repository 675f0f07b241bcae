// The odds dialog and its board.
#include "today/odds.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "tfbase/bet_kinds.h"
#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
#include "tflogic/CBusyWnd.h"
#include "tfprefs/COptionProperty.h"
#include "tfvote/CTfwagerDataSelDlg.h"
#include "tfvote/race_data.h"
#include "today/CTodayDoc.h"
#include "today/CTodayView.h"
#include "today/ids.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "win/msgbox.h"

namespace today {

using namespace ui;

namespace {

using D = CTodayOddsDlg;
constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;

// The board's place is a static without the visible style: it marks where on_init_dialog() puts
// the real board and is not seen itself.
DialogTemplate odds_template() {
    DialogTemplate t;
    t.id = D::IDD;
    t.caption = "ｵｯｽﾞ";
    t.style = ws::popup | ws::caption | ws::sys_menu | ws::thick_frame | ws::minimize_box;
    t.cx = 437;
    t.cy = 317;
    const std::uint32_t combo = visible_tab | cbs::drop_down_list | ws::vscroll;
    t.controls = {
        control(D::IDC_KIND, ControlKind::combo_box, "", combo, 7, 7, 60, 120),
        control(D::IDC_ORDER, ControlKind::combo_box, "", combo, 71, 7, 50, 60),
        control(D::IDC_AXIS, ControlKind::combo_box, "", combo, 125, 7, 40, 160),
        control(D::IDC_FINISH, ControlKind::combo_box, "", combo, 169, 7, 44, 60),
        control(D::IDC_UPDATE, ControlKind::push_button, "更新", visible_tab, 219, 7, 50, 14),
        control(D::IDC_BOARD_PLACE, ControlKind::static_text, "", ws::child, 7, 26, 423, 284),
        control(id::cancel, ControlKind::push_button, "閉じる", visible_tab, 380, 7, 50, 14),
    };
    return t;
}
// A function static, so that the registration below and the dialog's constructor share one
// template, built at the first call.
const DialogTemplate& tpl() {
    static const DialogTemplate t = odds_template();
    return t;
}
const TemplateRegistration reg(tpl());

}  // namespace

// Zero means that the link has no message, and on_lbutton_down() then sends nothing.
Message CTodayOddsWnd::link_message(int kind) const { return kind == PLK_VOTE_CODE ? WM_TODAY_ADDBETS : 0; }

// Turns a click into a message to the target window. The point is converted to page coordinates
// before the link is looked up, as the board may be scrolled. A click that hits no link returns
// early, without the base handler.
void CTodayOddsWnd::on_lbutton_down(unsigned flags, Point p) {
    if (!page()) return;
    if (can_scroll()) set_focus();
    Window* to = target();
    if (!to) return;
    const Point at = to_page_point(p);
    PageLinkInfo info{};
    if (!GetLinkData(page(), at.x, at.y, &info)) return;
    {
        WaitCursor wait;
        // The code in a zeroed slot of its own: the page may be rebuilt by
        // what the message does.
        if (Message m = link_message(info.kind)) {
            LinkText data(info);
            send_message(to->handle(), m, reinterpret_cast<WParam>(data.text()), 0);
        }
    }
    // The message may have led to this window being destroyed, so the base handler runs only if it
    // still exists.
    if (is_created()) Window::on_lbutton_down(flags, p);
}

// Makes the odds clickable as bets unless their description contains 確定. Without a card or odds
// there is no link kind either.
int CTodayOddsWnd::bet_link_kind() const {
    KOdds* odds = m_card ? m_card->odds() : nullptr;
    if (!odds) return 0;
    return odds->desc().find("確定") == std::string::npos ? PLK_VOTE_CODE : 0;
}

// Clears the kinds that a race of this size does not have, by the year's rule. With 0x07 ticked, a
// 2010 race of 3 runners keeps 0x03, as only 0x04 goes; a 2004 race of 8 runners keeps 0x01. Bits
// outside 0x06 pass unchanged.
int update_odds_kinds(int ticked, int year, int runners) {
    int kinds = ticked;
    if (year >= 2005) {
        if (runners < 3) kinds &= ~0x02;
        if (runners < 4) kinds &= ~0x04;
    } else if (runners <= 8) {
        kinds &= ~0x06;
    }
    return kinds;
}

CTodayOddsDlg::CTodayOddsDlg() : Dialog(tpl()) {}

// The board is a child of this dialog, so it is freed before the dialog's own window is destroyed.
CTodayOddsDlg::~CTodayOddsDlg() {
    board_.reset();
    destroy();
}

bool CTodayOddsDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    set_icon(program_icon());
    board_ = std::make_unique<CTodayOddsWnd>();
    board_->m_fontP = today::font(true, 9);
    board_->m_fontG = today::font(false, 9);
    board_->m_weightColumns = true;
    if (!board_->Create(this, ws::child_visible | ws::hscroll | ws::vscroll, ws::ex_client_edge, IDC_BOARD)) {
        // The dialog still opens without a board; show_race() and rebuild() test board_ and do
        // nothing then.
        board_.reset();
        return true;
    }
    if (Window* place = item(IDC_BOARD_PLACE)) {
        Rect r = place->window_rect();
        // window_rect() is in screen coordinates while move() wants the dialog's client
        // coordinates, so the corner is converted and the size added to it.
        Point tl = screen_to_client({r.left, r.top});
        board_->move({tl.x, tl.y, tl.x + r.width(), tl.y + r.height()});
    }
    return true;
}

// Remembers the race, the window that receives clicked bets and the kinds on sale, then fills the
// dialog. An index outside the bets gives 0 kinds; a null card gives an empty race code and a
// result of -1.
int CTodayOddsDlg::open_race(CTodayDoc& doc, int index, Window* target) {
    card_ = doc.card(index);
    racecode_ = card_ ? card_->racecode : std::string();
    target_ = target;
    sale_ = index >= 0 && index < doc.bet_count() ? doc.bets()[index].kinds : 0;
    return show_race();
}

// Called when the document's cards are about to go. Both pointers are dropped, but racecode_ is
// kept so that cards_back() can find the race again.
void CTodayOddsDlg::cards_gone() {
    card_ = nullptr;
    if (board_) board_->m_card = nullptr;
}

// Looks the race up by its code, since its index may have changed with the new cards. Does nothing
// when a card is still held or no race was open.
void CTodayOddsDlg::cards_back(CTodayDoc& doc) {
    if (card_ || racecode_.empty()) return;
    for (int i = 0; i < doc.card_count(); ++i)
        if (KDenma* c = doc.card(i); c && c->racecode == racecode_) {
            if (open_race(doc, i, target_) == 0) return;
            break;
        }
    // The race is gone from the day (or has no odds now): nothing to show.
    racecode_.clear();
    show(sw::hide);
}

// Fills the choosers from the card and draws the board. Returns 0 when shown, or -1 when the card,
// board or odds are missing, leaving the choosers untouched.
int CTodayOddsDlg::show_race() {
    if (!card_ || !board_) return -1;
    KOdds* odds = card_->odds();
    if (!odds) return -1;
    board_->set_target(target_);
    board_->m_card = card_;
    ComboBox* kind = combo(IDC_KIND);
    kind->reset_content();
    // The item data carries the board's kind number, because the position in the list depends on
    // which odds exist. With bracket and quinella both there, quinella is at position 1 but its
    // kind is 0.
    auto add = [&](RefundKind k, int data) { kind->set_item_data(kind->add_string(bet_kind_name(k)), data); };
    if (odds->is_wakuren()) add(RefundKind::bracket, 1);
    int quinella = -1;
    if (odds->is_umaren()) {
        quinella = kind->count();
        add(RefundKind::quinella, 0);
    }
    if (odds->is_wide() && odds->ispatexist() && odds->ispattype(4)) add(RefundKind::wide, 2);
    if (odds->ispatexist() && odds->ispattype(5)) add(RefundKind::exacta, 3);
    if (odds->ispatexist() && odds->ispattype(6)) add(RefundKind::trio, 4);
    if (odds->ispatexist() && odds->ispattype(7)) add(RefundKind::trifecta, 5);
    // Quinella is the first choice when present, otherwise the top line.
    kind->set_cur_sel(quinella >= 0 ? quinella : 0);
    ComboBox* order = combo(IDC_ORDER);
    order->reset_content();
    order->add_string("番号");
    order->add_string("人気");
    order->set_cur_sel(0);
    ComboBox* axis = combo(IDC_AXIS);
    axis->reset_content();
    // Runners count from 1 but positions from 0, so m_axis 0 stands for runner 1.
    for (int h = 1; h <= card_->gethorsecount(); ++h) axis->add_string(std::to_string(h));
    axis->set_cur_sel(0);
    ComboBox* finish = combo(IDC_FINISH);
    finish->reset_content();
    for (const char* t : {"１着", "２着", "３着"}) finish->add_string(t);
    finish->set_cur_sel(0);
    set_text(card_->racename);
    // Setting the selections above does not go through on_command() here, so the board is built
    // and the axis choosers enabled by this call.
    chooser_changed(IDC_KIND);
    return 0;
}

// Copies the choosers into the board, then builds the page, fits the scroll bars to it and
// repaints, in that order. A chooser with no selection reads as -1 and is taken as 0.
void CTodayOddsDlg::rebuild() {
    if (!board_ || !card_) return;
    ComboBox* kind = combo(IDC_KIND);
    board_->m_kind = kind->cur_sel() >= 0 ? static_cast<int>(kind->item_data(kind->cur_sel())) : 0;
    board_->m_order = std::max(combo(IDC_ORDER)->cur_sel(), 0);
    board_->m_axis = std::max(combo(IDC_AXIS)->cur_sel(), 0);
    board_->m_axisFinish = std::max(combo(IDC_FINISH)->cur_sel(), 0);
    board_->build();
    board_->update_scroll_bars();
    board_->invalidate();
}

void CTodayOddsDlg::chooser_changed(int id) {
    // Comes first, because the enabling below reads the m_order and m_kind that it sets.
    rebuild();
    if (id == IDC_KIND || id == IDC_ORDER) {
        const bool by_number = board_ && board_->m_order == 0;
        const int k = board_ ? board_->m_kind : 0;
        // An axis runner matters only for trio (4) and trifecta (5) in number order, and its
        // finishing place only for trifecta.
        item(IDC_AXIS)->enable(by_number && (k == 4 || k == 5));
        item(IDC_FINISH)->enable(by_number && k == 5);
    }
}

int CTodayOddsDlg::reload() {
    if (!card_) return -1;
    {
        // The inner block closes the busy window before the dialog is filled again.
        CBusyWnd busy(this);
        card_->reloadrh();
    }
    return show_race();
}

// Asks the server for one card's odds and weights. True means the data arrived; the caller must
// still reload the card to show it. A missing INET-ID or a failed request is reported in a box, a
// stop by the user is not.
bool fetch_card_data(KDenma& card, int kinds, bool weights, Window* owner) {
    // The boxes stand over the window asked from, which has the keyboard
    // again after them.
    void* box_owner = owner ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(owner->handle())) : nullptr;
    COptionProperty opt;
    if (opt.m_inetId.empty()) {
        win::message_box(box_owner, "INET-IDが設定されていません。処理を中断します。", "", win::mb_ok | win::mb_iconwarning);
        return false;
    }
    tfvote::RaceDataAsk ask;
    ask.inet_id = opt.m_inetId;
    ask.racecode = card.racecode;
    ask.label = card.kaisai;
    ask.kai = card.kai;
    ask.nichi = card.nichi;
    ask.runners = card.gethorsecount();
    ask.kinds = kinds;
    ask.weights = weights;
    tfvote::RaceDataAnswer got;
    // Stopped by the user: nothing more to say.
    if (!tfvote::wait_for_race_data(owner, ask, got)) return false;
    if (got.failed != tfvote::RaceDataAnswer::none) {
        win::message_box(box_owner, tfvote::race_data_failure(got, ask.racecode, false), "",
                         win::mb_ok | win::mb_iconwarning);
        return false;
    }
    return true;
}

// Asks what to fetch, fetches it, reloads the card and tells the main window. Returns false when
// there is no card, the choice is cancelled or the fetch fails.
bool CTodayOddsDlg::update() {
    if (!card_) return false;
    tfvote::CTfwagerDataSelDlg sel(tfvote::CTfwagerDataSelDlg::IDD_TODAY);
    // The frame's F5 may have made the cards again meanwhile: the card is
    // the one shown now, or none.
    if (sel.do_modal(this) != id::ok || !card_) return false;
    int kinds = tfvote::ticked_odds_kinds(sel.m_choice);
    if (kinds) {
        // The year is read from the four characters after the first two of the race code. A code
        // shorter than 6 gives 0, which falls under the rule for years before 2005.
        const int year = card_->racecode.size() >= 6 ? std::atoi(card_->racecode.substr(2, 4).c_str()) : 0;
        kinds = update_odds_kinds(kinds, year, card_->gethorsecount());
    }
    if (!fetch_card_data(*card_, kinds, sel.m_choice.weight != 0, this)) return false;
    // The card's runners and odds object again: the fresh odds show.
    if (reload() == 0)
        if (Application* app = Application::instance(); app && app->main_window())
            app->main_window()->send(WM_TODAY_VOTEODDS, 0, 0);
    return true;
}

bool CTodayOddsDlg::on_command(int id, int code, Handle control) {
    if ((id == IDC_KIND || id == IDC_ORDER || id == IDC_AXIS || id == IDC_FINISH) && code == cbn::sel_change) {
        chooser_changed(id);
        return true;
    }
    if (id == IDC_UPDATE && code == bn::clicked) {
        update();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

void CTodayOddsDlg::on_size(int type, int cx, int cy) {
    Dialog::on_size(type, cx, cy);
    if (Window* close = item(id::cancel)) {
        Rect r = close->window_rect();
        Point tl = screen_to_client({r.left, r.top});
        // Keeps the button's size and height on the dialog and moves its right edge to the new
        // client width.
        close->move({cx - r.width(), tl.y, cx, tl.y + r.height()});
    }
    if (board_ && board_->is_created()) {
        Rect r = board_->window_rect();
        Point tl = screen_to_client({r.left, r.top});
        // The top left corner stays and the board stretches to the client's edges. The max keeps
        // the height from going negative: with the top at 40 and cy 25, the bottom is 40.
        board_->move({tl.x, tl.y, cx, std::max(tl.y, cy)});
    }
}

// Hiding keeps the board and the chosen race, so the dialog can be reloaded and shown again.
void CTodayOddsDlg::on_close() { show(sw::hide); }
void CTodayOddsDlg::on_cancel() { show(sw::hide); }
// Empty, so that Enter does not close the dialog.
void CTodayOddsDlg::on_ok() {}

}  // namespace today
