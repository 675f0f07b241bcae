// The refund dialog.
#include "tfvote/CRefundDlg.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <span>

#include "tfbase/records.h"
#include "tfbets/bet_races.h"
#include "tflogic/server_wait.h"
#include "tfprefs/account.h"
#include "tfvote/vote_dialogs.h"
#include "tflogic/ticket.h"
#include "tfpagehost/pagehost.h"
#include "tfprefs/COptionProperty.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "win/clock.h"
#include "win/msgbox.h"

namespace tfvote {

using namespace ui;

namespace {

using D = CRefundDlg;
// Shows race refunds and the user's tickets of the race day in one window, as two views that share
// the same place. Both draw on the race table in own_, which races_ points at and count_ measures.
// It comes from load_races(), which has to run before the window is made, or as a copy through the
// second constructor. on_init_dialog() reads the day's tickets, then fill_ticket_list() settles
// them against the races and build_refund_page() draws the refunds. fetch_refunds() asks the
// service and reruns those two; show_view() only swaps which view is visible.
constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;

DialogTemplate refund_template(int id) {
    DialogTemplate t;
    t.id = id;
    t.caption = CRefundDlg::title;
    t.style = ws::popup | ws::caption | ws::sys_menu | ws::thick_frame;
    t.cx = 420;
    t.cy = 300;
    // The list view is made without ws::visible, because show_view() decides when it appears. It
    // also has to stay the last control: the client edge below is set through controls.back().
    t.controls = {
        control(D::IDC_VIEW_PAGE, ControlKind::radio_button, "払戻一覧",
                visible_tab | ws::group | bs::auto_radio_button | bs::push_like, 7, 7, 60, 14),
        control(D::IDC_VIEW_LIST, ControlKind::radio_button, "当日収支", visible_tab | bs::auto_radio_button | bs::push_like,
                69, 7, 60, 14),
        control(D::IDC_FETCH, ControlKind::push_button, "最新の払戻情報を取得", visible_tab | ws::group, 160, 7, 110, 14),
        control(id::ok, ControlKind::push_button, "閉じる", visible_tab | bs::def_push_button, 363, 7, 50, 14),
        control(D::IDC_LIST, ControlKind::list_view, "", ws::child | ws::tab_stop | lvs::report | lvs::show_sel_always,
                7, 26, 406, 267),
    };
    t.controls.back().ex_style = ws::ex_client_edge;
    return t;
}

// The templates are local statics, built on the first call, so the registrations below can use
// them during static initialisation and the reference handed to Dialog stays valid. An id other
// than IDD_TODAY gets the desk template.
const DialogTemplate& tpl(int id) {
    static const DialogTemplate desk = refund_template(D::IDD);
    static const DialogTemplate today = refund_template(D::IDD_TODAY);
    return id == D::IDD_TODAY ? today : desk;
}
const TemplateRegistration desk_reg(tpl(D::IDD));
const TemplateRegistration today_reg(tpl(D::IDD_TODAY));

const Color black = rgb(0, 0, 0), white = rgb(255, 255, 255), grey = rgb(127, 127, 127);

// The format must take exactly one long long, as "%lld円" does. Text beyond 63 bytes is cut by
// snprintf.
std::string format(const char* f, long long v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// Packs the local date into one number so that it compares directly with WagerBetRace::date: month
// 3 and day 9 make the last four digits 0309.
int today_date() {
    win::LocalTime t = win::local_time();
    return t.year * 10000 + t.month * 100 + t.day;
}

}  // namespace

CRefundDlg::CRefundDlg(const Font* list_font) : Dialog(tpl(IDD)), list_font_(list_font) {}

CRefundDlg::CRefundDlg(const WagerBetRace* races, int count, const Bitmap* icon, const Font* list_font)
    : Dialog(tpl(IDD_TODAY)), list_font_(list_font), icon_(icon) {
    // A copy: the program's next load fills its table again while the
    // dialog (and its fetch's wait) is open.
    if (races && count > 0) own_.assign(races, races + count);
    // Taken after the assign, since filling own_ may move its storage. Code that refills or clears
    // own_ has to set races_ again; with no races it is null and count_ is 0.
    races_ = own_.empty() ? nullptr : own_.data();
    count_ = static_cast<int>(own_.size());
}

CRefundDlg::~CRefundDlg() {
    // The window is taken down here, while the members its handlers use still exist; the page
    // object is freed only after that.
    destroy();
    page_.reset();
}

// Places count from 1, so 5 gives names[4], 東京. A place outside 1 to 10 gives an empty string, and
// the caller's label then shows only the race number.
const char* CRefundDlg::course_name(int place) {
    static const char* const names[10] = {"札幌", "函館", "福島", "新潟", "東京", "中山", "中京", "京都", "阪神", "小倉"};
    return place >= 1 && place <= 10 ? names[place - 1] : "";
}

std::string CRefundDlg::combination_text(tfbets::RefundKind kind, std::int32_t code) {
    return tfbets::refund_combination_text(kind, code);
}

int CRefundDlg::message(const std::string& text, const char* caption, unsigned flags) {
    // A null or empty caption becomes the application's name. Until the window is created the box
    // has no owner, which is the case for messages from load_races().
    std::string t = caption ? caption : "";
    if (t.empty()) t = Application::instance() ? Application::instance()->name() : "";
    void* owner = is_created() ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle())) : nullptr;
    return win::message_box(owner, text, t, flags);
}

void CRefundDlg::show_service_error() { message(service_error_text(), "TFWAGER", win::mb_ok | win::mb_iconwarning); }

// ---- loading ------------------------------------------------------------------------

int CRefundDlg::load_races() {
    WaitCursor wait;
    try {
        // Sized to full capacity up front, because ask_bet_menu() writes into own_ in both the
        // cached and the online attempt.
        own_.assign(tfbets::bet_race_capacity, WagerBetRace{});
    } catch (const std::bad_alloc&) {
        message("メモリ不足のため処理を続行できません。", "", win::mb_ok | win::mb_iconwarning);
        return -1;
    }
    races_ = own_.data();
    count_ = 0;
    year_ = win::local_time().year;
    int n = load(false);
    // Nonzero ends the loading here: a positive count of races from the cache, or -1 for a failure
    // already reported or declined. Only 0, meaning no usable cached race, leads to the question
    // about going online. Answering No returns 0 as well.
    if (n != 0) return n;
    if (message("投票要項を取得しますか？", "確認", win::mb_yesno | win::mb_iconquestion) != win::id_yes) return 0;
    return load(true);
}

// One attempt: the cached menu, or the service's after logging in.
int CRefundDlg::load(bool online) {
    int got = 0;
    // Declared outside the block because its code and text are still read after the account has
    // been wiped.
    tfbets::BetMenu menu;
    {
        // The secrets live as long as this object and are wiped with it.
        tfprefs::BettingAccount account;
        // Shared way out for a failed or declined attempt. races_ is cleared together with own_,
        // so on_init_dialog() and the other readers see no races whatever count_ holds.
        auto forget = [&] {
            own_.clear();
            races_ = nullptr;
            return -1;
        };
        // The account before any request: a login without one could only
        // be refused, and the user would hear of it twice.
        switch (tfprefs::account_for_login(this, online ? tfprefs::AccountNeeds::secrets : tfprefs::AccountNeeds::ids,
                                           account)) {
        case tfprefs::AccountFor::ready: break;
        case tfprefs::AccountFor::not_set:
            message(tfprefs::account_not_set_text(), tfprefs::account_not_set_caption, win::mb_ok | win::mb_iconerror);
            return forget();
        case tfprefs::AccountFor::declined: return forget();
        }
        // ask borrows the account's strings through c_str(), so the request has to finish inside
        // this block, before account is destroyed.
        tfbets::BetMenuAsk ask;
        ask.year = year_;
        ask.inet_id = account.inet_id.c_str();
        ask.subscriber = account.subscriber.c_str();
        if (online) {
            ask.online = ask.log_in = true;
            ask.pin = account.pin.c_str();
            ask.pars = account.pars.c_str();
            const bool whole = wait_for_server(
                this, "投票要項取得中", [&] { menu = tfbets::ask_bet_menu(ask, own_); }, ServerStop::allowed);
            // The user stopped the wait: the attempt ends without a message.
            if (!whole) return forget();
            if (menu.login_failed) {
                message(menu.login_text, "TFWAGER", win::mb_ok | win::mb_iconwarning);
                return forget();
            }
        } else {
            // The cached menu needs no secret.
            menu = tfbets::ask_bet_menu(ask, own_);
        }
        got = menu.count;
    }
    if (got > 0) {
        // Clamped so that the span below stays inside own_, which has bet_race_capacity entries.
        // The value returned is what complete_bet_races() makes of them, not the menu's own count.
        count_ = std::min(got, tfbets::bet_race_capacity);
        return tfbets::complete_bet_races(std::span<WagerBetRace>(own_.data(), static_cast<std::size_t>(count_)),
                                          year_);
    }
    const int error = menu.code;
    // Nothing cached yet is no error of the cached attempt: the question
    // follows.
    if (error != 0 && !(error == WAGER_READFILE && !online)) {
        message(menu.text, "TFWAGER", win::mb_ok | win::mb_iconwarning);
        own_.clear();
        races_ = nullptr;
        return -1;
    }
    // After an empty cached attempt own_ keeps its size, as load(true) may fill the same table
    // next. After an empty online attempt nothing follows, so the table is dropped.
    if (online) {
        own_.clear();
        races_ = nullptr;
    }
    return 0;
}

// ---- the window ---------------------------------------------------------------------

bool CRefundDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    if (icon_) set_icon(icon_);
    std::span<const WagerBetRace> races(races_, static_cast<std::size_t>(races_ ? count_ : 0));
    int day = 0;
    // The first race with a positive date sets the day for the tickets. When no race has one, no
    // tickets are read and the ticket view's button is disabled below.
    for (const WagerBetRace& r : races)
        if (r.date > 0) {
            day = r.date;
            break;
        }
    if (day > 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", day);
        if (void* got = get_buy_ticket2date(text)) {
            auto* recs = static_cast<_tagBUYTICKETREC*>(got);
            // The records are copied before release_data() gives the block back. They are read
            // only here, so a later fetch settles the same tickets again and does not pick up
            // newly bought ones.
            tickets_.assign(recs, recs + get_rec_size(got));
            release_data(got);
        }
    }
    if (tickets_.empty())
        if (Window* w = item(IDC_VIEW_LIST)) w->enable(false);
    if (ListView* l = list_view(IDC_LIST)) {
        if (list_font_) l->set_font(list_font_);
        l->set_full_row_select(true);
        l->insert_column(0, "", 1, 20);
        l->insert_column(1, "開催", 0, 66);
        l->insert_column(2, "式別", 0, 54);
        l->insert_column(3, "買い目", 0, 84);
        l->insert_column(4, "金額", 2, 54);
        l->insert_column(5, "払戻", 2, 84);
    }
    fill_ticket_list();
    Rect w = window_rect();
    // The size the window opens with becomes its smallest size. Until this is set, min_size_.cx is
    // 0 and on_get_min_max_info() leaves the limits alone.
    min_size_ = {w.width(), w.height()};
    update_size_limits();
    page_ = std::make_unique<CPageWnd>();
    if (!page_->Create(this, ws::child_visible | ws::clip_siblings | ws::clip_children | ws::hscroll | ws::vscroll,
                       ws::ex_client_edge, IDC_PAGE)) {
        // The dialog goes on without a page: layout(), show_view() and build_refund_page() test
        // page_ before using it.
        page_.reset();
    }
    // Runs after the page is created, so that the page gets the list's place before anything is
    // drawn on it.
    layout();
    build_refund_page();
    check_radio_button(IDC_VIEW_PAGE, IDC_VIEW_LIST, IDC_VIEW_PAGE);
    show_view(0);
    return true;
}

void CRefundDlg::show_view(int v) {
    view_ = v;
    if (Window* l = item(IDC_LIST)) l->show(v == 1 ? sw::show : sw::hide);
    if (page_) page_->show(v == 0 ? sw::show : sw::hide);
}

bool CRefundDlg::on_command(int id, int code, Handle control) {
    // Only the two view buttons and the fetch button are handled here. 閉じる carries id::ok and goes
    // to the base class.
    if (code == bn::clicked) {
        switch (id) {
        case IDC_VIEW_PAGE: show_view(0); return true;
        case IDC_VIEW_LIST: show_view(1); return true;
        case IDC_FETCH: fetch_refunds(); return true;
        default: break;
        }
    }
    return Dialog::on_command(id, code, control);
}

// The list and the page take the client's width and the height below the
// list's top.
void CRefundDlg::layout() {
    Window* list = item(IDC_LIST);
    if (!list) return;
    Rect r = list->window_rect();
    Point tl = screen_to_client({r.left, r.top});
    Rect c = client_rect();
    // The left inset tl.x serves as the right and bottom margin too. With the list at (10, 40) in
    // a client area of 600 by 400, the place runs to 590 and 390. The max keeps right and bottom
    // from falling below left and top in a tiny window.
    Rect place{tl.x, tl.y, std::max(tl.x, c.right - tl.x), std::max(tl.y, c.bottom - tl.x)};
    list->move(place);
    if (page_) {
        page_->move(place);
        page_->update_scroll_bars();
        page_->invalidate();
    }
}

void CRefundDlg::on_size(int type, int cx, int cy) {
    Dialog::on_size(type, cx, cy);
    if (is_created()) layout();
}

void CRefundDlg::on_get_min_max_info(MinMaxInfo& info) {
    if (min_size_.cx > 0) {
        info.min_track_size.x = min_size_.cx;
        info.min_track_size.y = min_size_.cy;
    }
}

// Returns true only when new refunds arrived and both views were rebuilt. A No, a stopped wait and
// a service error return false and leave the views as they were.
bool CRefundDlg::fetch_refunds() {
    if (message("最新の払戻情報を取得します。よろしいですか？", "確認",
                win::mb_yesno | win::mb_iconquestion | win::mb_defbutton2) != win::id_yes)
        return false;
    int ok = 0;
    std::string inet_id;
    {
        // Only the id is copied out, so the option object is gone before the wait starts; the
        // string outlives the request that borrows it.
        COptionProperty opt;
        inet_id = opt.m_inetId;
    }
    if (!wait_for_server(
            this, "情報取得中", [&] { ok = TFWAGER_GetRefund(inet_id.c_str(), races_, races_ ? count_ : 0); },
            ServerStop::allowed))
        return false;
    if (!ok) {
        show_service_error();
        return false;
    }
    build_refund_page();
    fill_ticket_list();
    return true;
}

// ---- the ticket list ----------------------------------------------------------------

void CRefundDlg::fill_ticket_list() {
    std::span<const WagerBetRace> races(races_, static_cast<std::size_t>(races_ ? count_ : 0));
    // settled_ runs parallel to tickets_, index for index, and is rebuilt from the races even when
    // the list control is missing.
    settled_.clear();
    for (const _tagBUYTICKETREC& t : tickets_) settled_.push_back(tfbets::settle_ticket(races, t));
    ListView* l = list_view(IDC_LIST);
    if (!l) return;
    l->delete_all_items();
    long long stake = 0, paid = 0;
    for (std::size_t i = 0; i < tickets_.size(); ++i) {
        const _tagBUYTICKETREC& t = tickets_[i];
        const tfbets::Settlement& s = settled_[i];
        tfbets::TicketFields f = tfbets::ticket_fields(t);
        // A ticket matched to a race is labelled from that race; otherwise the place and race
        // number are decoded from the ticket itself.
        int place = s.race ? s.race->place : tfbets::bet_place_of_racecourse(f.course);
        int race = s.race ? s.race->race : f.race;
        const std::optional<tfbets::RefundKind> kind = tfbets::ticket_refund_kind(t);
        char meeting[32];
        std::snprintf(meeting, sizeof meeting, "%s%2dR", course_name(place), race);
        int row = l->insert_item(l->item_count(), s.mark());
        l->set_item_text(row, 1, meeting);
        l->set_item_text(row, 2, kind ? tfbets::bet_kind_name(*kind) : "");
        l->set_item_text(row, 3, kind ? combination_text(*kind, tfbets::ticket_code(t)) : std::string());
        l->set_item_text(row, 4, format("%lld円", s.stake));
        if (s.settled()) l->set_item_text(row, 5, format("%lld円", s.value));
        // The stake total takes in unsettled tickets, the payout total does not. Stakes of 100,
        // 200 and 300 with the first two settled at 0 and 540 give 600円 and 540円, and the third
        // row's payout stays blank.
        stake += s.stake;
        if (s.settled()) paid += s.value;
    }
    if (tickets_.empty()) return;
    int row = l->insert_item(l->item_count(), "");
    l->set_item_text(row, 1, "合計");
    l->set_item_text(row, 4, format("%lld円", stake));
    l->set_item_text(row, 5, format("%lld円", paid));
}

// ---- the refund page ----------------------------------------------------------------

namespace {

// Borrows from races_ and lives only while the page is built. A race with a null refund has none
// yet.
struct Slot {
    const WagerBetRace* race = nullptr;
    const char* refund = nullptr;
};

}  // namespace

void CRefundDlg::build_refund_page() {
    if (!page_) return;
    const int today = today_date();
    // Meetings side by side, each race with a refund in the next slot; a race
    // without one holds the slot until the next race of its meeting.
    Slot slots[max_meetings][max_slots] = {};
    int used[max_meetings] = {};
    int meetings = 0, current = -1, max = -1;
    int place = 0;
    for (int i = 0; races_ && i < count_; ++i) {
        const WagerBetRace& r = races_[i];
        if (r.date != today) continue;
        // A change of place starts a new column, so the races must come grouped by place; a place
        // that returned later would get a second column.
        if (current < 0 || r.place != place) {
            if (meetings == max_meetings) break;  // the page holds no more
            current = meetings++;
            place = r.place;
        }
        int& n = used[current];
        if (n >= max_slots) continue;
        Slot& s = slots[current][n];
        s.race = &r;
        s.refund = TFWAGER_GetRefundData(&r);
        // n advances only past a race with a refund, so the next race overwrites a slot without
        // one. If races 1 and 2 have refunds and 3 and 4 do not, slots 0 and 1 are filled and slot
        // 2 ends up holding race 4. max follows only slots with refunds, and -1 leaves the page
        // without tables.
        if (s.refund) {
            max = std::max(max, n);
            ++n;
        }
    }
    page_->new_page(sys_color(syscolor::btn_face), white, grey);
    page_->new_line();
    const Font* f = list_font_ ? list_font_ : &dialog_font();
    static const int widths[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    auto header = [&](const WagerBetRace& r) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%2dR", course_name(r.place), r.race);
        page_->set_table_item_ex(f, white, grey, 0, 15, 0, 1, 2, text);
    };
    for (int k = 0; k <= max; ++k) {
        for (int m = 0; m < meetings; ++m) {
            const Slot& s = slots[m][k];
            if (!s.race || s.race->runners == 0) {
                // Keeps the meetings in their columns.
                bool later = false;
                // A blank table is needed only when a meeting further right has a race at this
                // level; without it that race would slide left under the wrong meeting.
                for (int o = m + 1; o < meetings; ++o) later = later || slots[o][k].race;
                if (later) {
                    page_->make_table(f, 10, 16, widths);
                    page_->set_string(f, " ", black);
                }
                continue;
            }
            tfbets::RefundRecord rec(s.refund);
            if (!rec.present()) {
                page_->make_table(f, 10, 16, widths);
                page_->set_string(f, " ", black);
                continue;
            }
            if (rec.cancelled()) {
                page_->make_table(f, 10, 16, widths);
                header(*s.race);
                page_->set_table_item_ex(f, black, white, 0, 15, 1, 1, 2, "中止");
                page_->set_string(f, " ", black);
                continue;
            }
            using namespace tfbets;
            auto n = [&](RefundKind kind) { return rec.count(kind); };
            // Place and wide share these rows side by side, so the longer one decides, with at
            // least three.
            const int pair_rows = std::max({n(RefundKind::place), n(RefundKind::wide), 3});
            // Has to match what is drawn below. Kinds counted with max(…, 1) are those whose
            // block() gets none_row true; the 2 covers the header and the place/wide heading. With
            // one row for each other kind and three pair rows this gives 11: header 0, win 1,
            // heading 2, pairs 3 to 5, bracket to trifecta 6 to 10.
            const int rows = n(RefundKind::win) + std::max(n(RefundKind::bracket), 1) + std::max(n(RefundKind::quinella), 1) +
                             n(RefundKind::exacta) + n(RefundKind::trio) + std::max(n(RefundKind::trifecta), 1) + pair_rows + 2;
            page_->make_table(f, rows, 16, widths);
            header(*s.race);
            int row = 1;
            auto yen = [](std::int32_t v) { return format("%lld円", v); };
            // A kind's rows: name in the first, "発売なし" when none and asked.
            auto block = [&](RefundKind kind, Color back, bool none_row) {
                // A kind with no refund and none_row false draws nothing and leaves row unmoved,
                // so the next block closes up.
                int count = n(kind);
                if (count == 0 && !none_row) return;
                for (int i = 0; i < std::max(count, 1); ++i, ++row) {
                    page_->set_table_item_ex(f, black, back, 0, 3, row, 0, 2, i == 0 ? bet_kind_name(kind) : "");
                    if (count == 0) {
                        page_->set_table_item_ex(f, black, back, 4, 15, row, 1, 2, "発売なし");
                        continue;
                    }
                    page_->set_table_item_ex(f, black, back, 4, 9, row, 0, 2,
                                             combination_text(kind, rec.code(kind, i)).c_str());
                    page_->set_table_item_ex(f, black, back, 10, 15, row, 2, 2, yen(rec.yen(kind, i)).c_str());
                }
            };
            block(RefundKind::win, rgb(222, 223, 255), false);
            const Color place_back = rgb(255, 235, 239), wide_back = rgb(222, 239, 255);
            page_->set_table_item_ex(f, black, place_back, 0, 6, row, 1, 2, bet_kind_name(RefundKind::place));
            page_->set_table_item_ex(f, black, wide_back, 7, 15, row, 1, 2, bet_kind_name(RefundKind::wide));
            ++row;
            for (int i = 0; i < pair_rows; ++i, ++row) {
                if (i < n(RefundKind::place)) {
                    page_->set_table_item_ex(f, black, place_back, 0, 1, row, 0, 2,
                                             combination_text(RefundKind::place, rec.code(RefundKind::place, i)).c_str());
                    page_->set_table_item_ex(f, black, place_back, 2, 6, row, 2, 2,
                                             yen(rec.yen(RefundKind::place, i)).c_str());
                } else {
                    page_->set_table_item_ex(f, black, place_back, 0, 6, row, 0, 2, "");
                }
                if (i < n(RefundKind::wide)) {
                    page_->set_table_item_ex(f, black, wide_back, 7, 10, row, 0, 2,
                                             combination_text(RefundKind::wide, rec.code(RefundKind::wide, i)).c_str());
                    page_->set_table_item_ex(f, black, wide_back, 11, 15, row, 2, 2,
                                             yen(rec.yen(RefundKind::wide, i)).c_str());
                } else {
                    // Only the first row says 発売なし, and only when wide has no refund at all; rows
                    // past a shorter list are just coloured in.
                    page_->set_table_item_ex(f, black, wide_back, 7, 15, row, 1, 2,
                                             i == 0 && n(RefundKind::wide) == 0 ? "発売なし" : "");
                }
            }
            block(RefundKind::bracket, rgb(222, 255, 239), true);
            block(RefundKind::quinella, rgb(255, 255, 231), true);
            block(RefundKind::exacta, rgb(222, 223, 255), false);
            block(RefundKind::trio, rgb(255, 203, 255), false);
            block(RefundKind::trifecta, rgb(204, 255, 204), true);
            page_->set_string(f, " ", black);
        }
        page_->new_line();
    }
    page_->new_line();
    page_->update_scroll_bars();
    page_->invalidate();
}

}  // namespace tfvote
