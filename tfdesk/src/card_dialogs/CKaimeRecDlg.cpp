// The race card's recommended bets from the win odds of the favourites.
#include "tfdesk/card_dialogs/card_recommend.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "tfbase/frame_messages.h"
#include "tfbets/betcode.h"
#include "tfbets/kmi.h"
#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceHorse.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/income/CKaimeOutDlg.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/outside.h"
#include "tflogic/raceinfo.h"
#include "tfpagehost/pagehost.h"
#include "ui/app.h"
#include "ui/gdi.h"

namespace tfdesk {

using namespace ui;

namespace {

DialogTemplate rec_template() {
    DialogTemplate t;
    t.id = CKaimeRecDlg::IDD;
    t.caption = "オッズによる推奨買い目";
    t.cx = 300;
    t.cy = 260;
    constexpr std::uint32_t tab = ws::child_visible | ws::tab_stop;
    // IDC_PLACE is created without the visible style: it only marks the rectangle that
    // on_init_dialog gives to the page.
    t.controls = {control(CKaimeRecDlg::IDC_PLACE, ControlKind::static_text, "", ws::child, 6, 6, 288, 226),
                  control(CKaimeRecDlg::IDC_VOTE, ControlKind::push_button, "投票", tab, 186, 240, 50, 14),
                  control(id::ok, ControlKind::push_button, "閉じる", tab | bs::def_push_button, 244, 240, 50, 14)};
    return t;
}
// The registration below takes this object, so the template must be defined first; objects in one
// source file are initialised in the order of their definitions.
const DialogTemplate rec_tpl = rec_template();
const TemplateRegistration rec_reg(rec_tpl);

// The rank counts from 0. A result of INT_MAX means that ninki_tansho gave no odds, and horse is
// then judged by the caller as well.
int favourite(KOdds* odds, int rank, int& horse) {
    int value = INT_MAX;
    horse = 0;  // a missing rank leaves it 0
    odds->ninki_tansho(rank, horse, value);
    return value;
}

// A trio counts only with three different numbers from 1 to runners; a rank without a horse
// arrives here as 0 and fails.
bool usable(const Trio& t, int runners) {
    for (int h : t)
        if (h < 1 || h > runners) return false;
    return t[0] != t[1] && t[1] != t[2] && t[0] != t[2];
}

}  // namespace

// Turns the odds of the two leading favourites into rows of popularity ranks, and the ranks into
// horse numbers. Without odds for both favourites the lists stay empty, which on_init_dialog takes
// as nothing to show.
Recommendation recommend_bets(int runners, KOdds* odds) {
    Recommendation r;
    if (!odds) return r;
    int first = 0, second = 0;
    int o1 = favourite(odds, 0, first);
    int o2 = favourite(odds, 1, second);
    // The second odds may not be below the first, so the difference passed on below is not
    // negative.
    if (!first || !second || o1 == INT_MAX || o2 == INT_MAX || o1 < 0 || o2 < o1) return r;
    int row[12] = {};
    std::vector<Trio> orders;
    // The difference is taken before the division: odds of 29 and 41 pass 2 and 12 / 10 = 1, while
    // dividing first would give 4 - 2 = 2.
    for (int more = get_recommendedbet_first(runners, o1 / 10, (o2 - o1) / 10, row); more;
         more = get_recommendedbet_next(row)) {
        // A row holds ranks counted from 1: the first two lead each bet, and the third places
        // follow up to a 0 or the end of the row. favourite() counts from 0, hence the - 1.
        int a = 0, b = 0;
        favourite(odds, row[0] - 1, a);
        favourite(odds, row[1] - 1, b);
        for (int i = 2; i < 12 && row[i] != 0; ++i) {
            int c = 0;
            favourite(odds, row[i] - 1, c);
            Trio t{a, b, c};
            if (!usable(t, runners)) continue;
            orders.push_back(t);
            // A trio ignores the finishing order, so its copy is sorted: {5, 2, 7} is listed as
            // {2, 5, 7}, while orders keeps 5, 2, 7 for the trifectas.
            Trio s = t;
            std::sort(s.begin(), s.end());
            r.trio.push_back(s);
        }
    }
    // Each order yields three trifectas, added group by group: 5-2-7 is joined by 2-5-7 and 5-7-2.
    // The loops read orders, not r.trifecta, because appending to a vector while walking it would
    // break the walk.
    r.trifecta = orders;
    for (const Trio& t : orders) r.trifecta.push_back({t[1], t[0], t[2]});
    for (const Trio& t : orders) r.trifecta.push_back({t[0], t[2], t[1]});
    return r;
}

// A code is the race code, one kind digit and three two-digit horse numbers: kind 7 with {5, 2, 7}
// appends "7050207". The order within the trio is kept, so trios must come in sorted.
std::vector<std::string> recommendation_codes(const std::string& racecode, int kind, const std::vector<Trio>& list) {
    std::vector<std::string> out;
    for (const Trio& t : list) {
        char code[64];
        std::snprintf(code, sizeof code, "%s%d%02d%02d%02d", racecode.c_str(), kind, t[0], t[1], t[2]);
        out.emplace_back(code);
    }
    return out;
}

Color recommend_bracket_color(int bracket) {
    static const Color colors[8] = {rgb(255, 255, 255), rgb(175, 175, 175), rgb(255, 128, 128), rgb(175, 213, 255),
                                    rgb(255, 248, 159), rgb(191, 228, 195), rgb(255, 189, 76),  rgb(255, 211, 211)};
    // Brackets run from 1 to 8; anything else is white, such as the 0 that table() passes for a
    // horse it did not find.
    return bracket >= 1 && bracket <= 8 ? colors[bracket - 1] : rgb(255, 255, 255);
}

// The card is borrowed, not owned, and must outlive the dialog.
CKaimeRecDlg::CKaimeRecDlg(Window*, KDenma* card, int sale_flags) : Dialog(rec_tpl), card_(card), sale_(sale_flags) {}

CKaimeRecDlg::~CKaimeRecDlg() {
    // The page is a child window of this dialog, so it goes first, while its parent still exists.
    page_.reset();
    destroy();
}

bool CKaimeRecDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    if (!card_) return true;
    lists_ = recommend_bets(card_->gethorsecount(), card_->odds());
    // Without bets no page is made, and page_ stays null; the dialog still opens with its buttons.
    if (lists_.trio.empty()) return true;
    page_ = std::make_unique<CPageWnd>();
    Window* place = item(IDC_PLACE);
    if (!page_->Create(this, ws::child_visible | ws::hscroll | ws::vscroll, ws::ex_client_edge, IDC_PLACE + 1)) {
        page_.reset();
        return true;
    }
    if (place) {
        Rect r = place->window_rect();
        // The placeholder's rectangle is in screen coordinates, while a child window is moved in
        // those of its parent.
        Point tl = screen_to_client({r.left, r.top});
        page_->move({tl.x, tl.y, tl.x + r.width(), tl.y + r.height()});
    }
    build_page();
    return true;
}

// Row 0 is the title and each bet takes one row below it: the combination, its odds, then a number
// and a name for each of the three horses. title_format must hold one %d, for the number of bets.
void CKaimeRecDlg::table(const char* title_format, Color title_back, const std::vector<Trio>& list, const char* sep,
                         int kind) {
    DeskProgram* p = desk();
    const Font* f = p ? p->m_fontGothic9Second.get() : nullptr;
    static const int widths[8] = {10, 7, 2, 18, 2, 18, 2, 18};
    int n = static_cast<int>(list.size());
    page_->make_table(f, n + 1, 8, widths);
    char title[64];
    std::snprintf(title, sizeof title, title_format, n);
    const Color black = rgb(0, 0, 0), white = rgb(255, 255, 255);
    page_->set_table_item_ex(f, black, title_back, 0, 7, 0, 0, 2, title);
    KOdds* odds = card_->odds();
    bool has_odds = odds && odds->ispattype(kind);
    for (int i = 0; i < n; ++i) {
        const Trio& t = list[static_cast<std::size_t>(i)];
        int row = i + 1;
        char text[64];
        std::snprintf(text, sizeof text, "%2d%s%2d%s%2d", t[0], sep, t[1], sep, t[2]);
        page_->set_table_item(f, black, white, 0, row, 0, 2, text);
        std::string value = " ";
        if (has_odds) {
            // INT_MAX marks odds that the lookup did not set. Kind 6 asks for the trio odds, any
            // other kind for the trifecta odds.
            int v = INT_MAX;
            if (kind == 6) odds->sanren(t[0], t[1], t[2], v);
            else odds->sanrentan(t[0], t[1], t[2], v);
            // No odds for the combination: an empty cell.
            if (v != INT_MAX && v >= 0) {
                // The odds are kept in tenths: 1234 is shown as 123.4.
                std::snprintf(text, sizeof text, "%.1f", v / 10.0);
                value = text;
            }
        }
        page_->set_table_item(f, black, white, 1, row, 2, 2, value.c_str());
        for (int k = 0; k < 3; ++k) {
            // The horse is searched by its number, since its index in the card need not match it.
            // If none is found the cells are white and the name is blank.
            KRaceHorse* h = nullptr;
            for (int j = 0; j < card_->gethorsecount(); ++j)
                if (KRaceHorse* x = card_->horse(j); x && x->umaban == t[static_cast<std::size_t>(k)]) h = x;
            Color back = recommend_bracket_color(h ? h->waku : 0);
            std::snprintf(text, sizeof text, "%d", t[static_cast<std::size_t>(k)]);
            // Horse k takes columns 2 + 2k and 3 + 2k, so the second horse (k = 1) fills columns 4
            // and 5.
            page_->set_table_item(f, black, back, 2 + 2 * k, row, 1, 2, text);
            std::string name = h && !h->name.empty() ? h->name : " ";
            page_->set_table_item(f, black, back, 3 + 2 * k, row, 0, 2, name.c_str());
        }
    }
}

void CKaimeRecDlg::build_page() {
    page_->new_page(sys_color(syscolor::btn_face), rgb(255, 255, 255), rgb(127, 127, 127));
    page_->new_line();  // a page holds its tables on lines
    table("３連複 [%d点]", rgb(255, 203, 255), lists_.trio, "－", 6);
    // Flags of 0 still show the trifectas, though vote() sends nothing in that case; with other
    // flags bit 0 decides.
    if (sale_ == 0 || (sale_ & 0x01)) {
        page_->new_line();
        table("３連単 [%d点]", rgb(204, 255, 204), lists_.trifecta, "→", 7);
    }
    // The page counts a line's size once the line is closed: without this the
    // last table lay outside the scroll range.
    page_->new_line();
    page_->update_scroll_bars();
    page_->show(sw::show);
    page_->invalidate();
}

// Asks for the kinds and the target, then writes the file, sends the bets to the main window, or
// does both. The codes are built from the lists shown, in the same order.
void CKaimeRecDlg::vote() {
    CKaimeOutDlg out;
    out.set_caller(KaimeOutCaller::recommend, sale_ != 0);
    if (out.do_modal(this) != id::ok || !card_) return;
    unsigned kinds = out.kind_mask();
    // Bit n of the mask stands for bet kind n, the same 6 and 7 that go into the codes.
    bool trio = (kinds & (1u << 6)) != 0;
    bool trifecta = (kinds & (1u << 7)) != 0 && (sale_ == 0 || (sale_ & 0x01));
    std::vector<std::string> trios = recommendation_codes(card_->racecode, 6, lists_.trio);
    std::vector<std::string> orders;
    if (sale_ == 0 || (sale_ & 0x01)) orders = recommendation_codes(card_->racecode, 7, lists_.trifecta);
    if (out.m_writeFile) {
        std::vector<std::string> lines;
        if (trio) lines = trios;
        // Trifectas go to the file only where they are sold.
        if (trifecta && (sale_ & 0x01)) lines.insert(lines.end(), orders.begin(), orders.end());
        tfbets::KmiBox box{reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle())), "",
                           win::mb_ok | win::mb_iconwarning};
        // A file that could not be written ends the whole command, so the bets are not sent
        // either.
        if (!tfbets::write_kmi(out.m_fileName, lines, box, 0xFF, tfbets::KmiOrder::as_given)) return;
    }
    if (!out.m_sendVote || !sale_) return;
    Window* main = Application::instance() ? Application::instance()->main_window() : nullptr;
    if (!main) return;
    auto send = [&](const std::vector<std::string>& codes) {
        // The slots live only until this lambda returns, so the pointer in the message is good
        // just while the message is being handled.
        tfbets::BetSlots slots(static_cast<int>(codes.size()));
        if (!slots.ok()) return;
        for (const std::string& c : codes) slots.push(c);
        if (slots.size()) send_message(main->handle(), WM_ADD_VOTE, reinterpret_cast<WParam>(slots.data()), slots.size());
    };
    // Trios and trifectas go out as two separate messages.
    if (trio) send(trios);
    if (trifecta && (sale_ & 0x01)) send(orders);
}

bool CKaimeRecDlg::on_command(int id, int code, Handle control) {
    if (id == IDC_VOTE && code == bn::clicked) {
        vote();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

int run_kaime_rec(CDenmaFrame& frame, void*) {
    CKaimeRecDlg dlg(&frame, frame.m_denma, frame.m_saleFlags);
    return dlg.do_modal(&frame);
}

}  // namespace tfdesk
