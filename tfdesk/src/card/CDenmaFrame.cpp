// The race-card window: opening, the summary page, the header text, the
// commands with their enabling and check marks, and the odds and weight
// fetch.
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/raceday/today.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "shell/options.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfbets/bet_races.h"
#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KTheories.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/card/CDenmaView.h"
#include "tfdesk/card/card_watch.h"
#include "tfdesk/income/CKaimeCheckDlg.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/card_dialogs/card_dialogs.h"
#include "tfdesk/card_dialogs/card_recommend.h"
#include "tfdesk/card_dialogs/card_scratch.h"
#include "tfdesk/card_dialogs/spdenma_dlg.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/shell/requests.h"
#include "tfdesk/prediction/triyosou.h"
#include "tfdesk/card/vote.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/denma.h"
#include "tflogic/join.h"
#include "tflogic/spdenma.h"
#include "tfsheet/tfsheet.h"
#include "tfvote/race_data.h"
#include "tfwager.h"
#include "ui/app.h"
#include "ui/command.h"
#include "ui/gdi.h"
#include "ui/menu.h"
#include "win/msgbox.h"

namespace tfdesk {

using namespace ui;

namespace {

// Not const, because card_dialogs hands the table out as a writable span and a row's handler can
// be replaced there. Rows are found by their which value, so their order carries no meaning.
CardDialogRow card_dialog_rows[] = {
    {CardDialog::scratch, run_torikeshi},
    {CardDialog::recommend, run_kaime_rec},
    {CardDialog::bet_check, run_kaime_check},
    {CardDialog::data_select, run_wager_data_select},
    {CardDialog::sp_editor, run_sp_editor},
    {CardDialog::tri_wizard, run_tri_wizard},
};

// Runs a dialog of the card: its result (cancel for a row without one).
int run_card_dialog(CDenmaFrame& f, CardDialog which, void* request) {
    // A row with a null handler is passed over and ends as cancel. Callers that test for id::ok
    // therefore do nothing further.
    for (CardDialogRow& r : card_dialog_rows)
        if (r.which == which && r.run) return r.run(f, request);
    return id::cancel;
}

Window* main_window() {
    Application* app = Application::instance();
    return app ? app->main_window() : nullptr;
}

// The text travels as a bare pointer that is good only until the send returns, so the receiver has
// to copy what it wants to keep. Without a main window nothing is sent and the result is 0.
LResult send_main(Message m, const std::string& text, LParam l = 0) {
    Window* main = main_window();
    if (!main) return 0;
    return send_message(main->handle(), m, reinterpret_cast<WParam>(text.c_str()), l);
}

const Font* summary_font() {
    DeskProgram* p = desk();
    return p ? p->m_fontPGothic9.get() : nullptr;
}

constexpr Color page_back = rgb(128, 186, 252), page_light = rgb(255, 255, 255), page_dark = rgb(20, 47, 126),
                label_text = rgb(255, 255, 255), label_back = rgb(20, 47, 126), value_back = rgb(224, 240, 251),
                black = rgb(0, 0, 0), white = rgb(255, 255, 255);

// Cells of the summary page: labels white on dark blue, values black on
// light blue, some black on white.
struct Summary {
    CPageView& v;
    const Font* f = summary_font();
    void label(int col, int row, const std::string& t, int last = -1) {
        item(col, last, row, t, label_text, label_back);
    }
    void value(int col, int row, const std::string& t, int last = -1, int align = 0) {
        item(col, last, row, t, black, value_back, align);
    }
    void plain(int col, int row, const std::string& t, int last = -1, int align = 0) {
        item(col, last, row, t, black, white, align);
    }
    // A last column beyond col makes one cell spanning both; the default of -1 means a single
    // cell. Empty text is passed on as one blank.
    void item(int col, int last, int row, const std::string& t, Color text, Color back, int align = 0) {
        const char* s = t.empty() ? " " : t.c_str();
        if (last > col) v.set_table_item_ex(f, text, back, col, last, row, align, 2, s);
        else v.set_table_item(f, text, back, col, row, align, 2, s);
    }
};

}  // namespace

std::span<CardDialogRow> card_dialogs() { return card_dialog_rows; }

// Combines the ticked boxes into odds flags and then hands them to odds_kinds_on_sale with the
// race's sale flags. One box can stand for several bet types, as win does for win, place and
// bracket.
int wager_odds_kinds(const WagerChoice& c, int sale) {
    using namespace tfbets;
    const int ticked = (c.win ? odds_win_place_bracket : 0) | (c.quinella ? odds_quinella_wide : 0) |
                       (c.exacta ? odds_exacta : 0) | (c.trio ? odds_trio : 0) | (c.trifecta ? odds_trifecta : 0);
    return odds_kinds_on_sale(ticked, static_cast<unsigned>(sale));
}

// --- construction and opening ------------------------------------------------------

CDenmaFrame::CDenmaFrame() {
    // The stored versus options are read before install, so the check marks have their values when
    // the menu is first updated. The card itself arrives later through one of the open functions.
    CardOptions o = read_card_options();
    m_vsCourse = o.ts_course;
    m_vsHideAlone = o.ts_ex_vs;
    install();
}

CDenmaFrame::~CDenmaFrame() {
    // The window is taken down while the card still exists, because its views draw from m_denma.
    // Reversing these two steps would leave them with a deleted card.
    destroy();
    release_object();
}

// Deletes the card before the sp record it may have been built from. The raw pointers are cleared
// afterwards so that a second call does not free them again.
void CDenmaFrame::release_object() {
    delete m_denma;
    m_denma = nullptr;
    m_spDenma.reset();
    record_.reset();
    release_data(m_raceDays);
    m_raceDays = nullptr;
}

// Without a card the result is -1, so the command tests that compare with 0, 1 or 2 all fail.
int CDenmaFrame::card_type() const { return m_denma ? m_denma->mode : -1; }

bool CDenmaFrame::has_odds() const { return m_denma && m_denma->odds() != nullptr; }

// Takes ownership in either case: an accepted card belongs to the frame until release_object, and
// a rejected one is deleted here. The caller must not delete it after this call.
bool CDenmaFrame::take(KDenma* card) {
    // A card whose race was not found has no key: the window is not made.
    if (!card || card->racecode.empty()) {
        delete card;
        return false;
    }
    m_denma = card;
    m_key = card->racecode;
    return true;
}

// The title (caption and race text) and, for a card of the database, the
// odds flags and the day's races.
void CDenmaFrame::set_title_and_state(const char* caption, bool with_state) {
    // Needs m_denma, so it may run only after take has succeeded. With with_state false just the
    // title is set, and neither the odds flags nor the list of days is read.
    std::string text = m_denma->skaisai;
    if (!m_denma->racename.empty()) text += " " + m_denma->racename;
    m_title = std::string(caption) + text;
    if (!with_state) return;
    if (KOdds* o = m_denma->odds()) {
        m_hasUmaren = o->is_umaren();
        m_hasWakuren = o->is_wakuren();
        m_hasWide = o->is_wide();
        // The starting odds page is kind 0 when is_umaren reports odds and kind 1 when it does
        // not. A card without an odds object keeps the flags it had.
        m_oddsKind = m_hasUmaren ? 0 : 1;
    }
    m_raceDays = read_race_days(m_key);
}

// Returns 1 when the frame holds a card and 0 otherwise. An exception from the card's constructor
// stops here and becomes 0, which make_frame turns into a null frame.
int CDenmaFrame::open_list(const KRaceList* race) {
    DeskProgram* p = desk();
    if (!p || !race) return 0;
    m_kind = 5;
    KDenma* card = nullptr;
    try {
        card = new KDenma(&p->m_db, *race, true);
    } catch (...) {
        return 0;
    }
    if (!take(card)) return 0;
    set_title_and_state(card->mode == 2 ? "<(特)出馬表>" : "<出馬表>", true);
    return 1;
}

int CDenmaFrame::open_code(const char* racecode) {
    DeskProgram* p = desk();
    // The null test has to precede the std::string construction below, which is undefined for a
    // null pointer.
    if (!p || !racecode) return 0;
    m_kind = 5;
    KDenma* card = nullptr;
    try {
        card = new KDenma(&p->m_db, std::string(racecode), true);
    } catch (...) {
        return 0;
    }
    if (!take(card)) return 0;
    set_title_and_state(card->mode == 2 ? "<(特)出馬表>" : "<出馬表>", true);
    return 1;
}

int CDenmaFrame::open_sp(const _tagSPDENMA* sp) {
    DeskProgram* p = desk();
    if (!p || !sp) return 0;
    m_kind = 5;
    // The frame keeps its own copy and builds the card from that, so the caller's record need not
    // outlive the call. The copy also marks the window as hypothetical for the menu, icon and day
    // list, so both failure paths reset it.
    m_spDenma = std::make_unique<_tagSPDENMA>(*sp);
    KDenma* card = nullptr;
    try {
        card = new KDenma(&p->m_db, m_spDenma.get(), true);
    } catch (...) {
        m_spDenma.reset();
        return 0;
    }
    if (!take(card)) {
        m_spDenma.reset();
        return 0;
    }
    // Title made here rather than through set_title_and_state, so odds flags and the day list are
    // not read for such a card.
    m_title = std::string("<(想)出馬表>") + card->racename;
    m_bNoMemo = 1;
    return 1;
}

// A mode above 0 opens a card from a record: window kind 22, no memo and no day list. Mode 0 is
// treated like an ordinary card with full state.
int CDenmaFrame::open_rec(const _tagRACEDREC* record, int mode) {
    DeskProgram* p = desk();
    if (!p || !record) return 0;
    m_kind = mode > 0 ? 22 : 5;
    KDenma* card = nullptr;
    try {
        // The constructor takes a non-const pointer, hence the cast. It works on the caller's
        // record; the frame's own copy is made below once the card is accepted, and is later used
        // to recheck the watch list.
        card = new KDenma(&p->m_db, const_cast<_tagRACEDREC*>(record), mode, true);
    } catch (...) {
        return 0;
    }
    if (!take(card)) return 0;
    record_ = std::make_unique<_tagRACEDREC>(*record);
    if (mode > 0) {
        m_fromRecord = 1;
        m_bNoMemo = 1;
        set_title_and_state("<(特)出馬表>", false);
    } else {
        set_title_and_state("<出馬表>", true);
    }
    return 1;
}

namespace {

// Makes a frame and runs one open function on it. If that returns 0, the unique_ptr destroys the
// half-opened frame on the way out and the caller gets null.
template <class Fn>
FramePtr make_frame(Fn&& open) {
    auto f = std::make_unique<CDenmaFrame>();
    if (!open(*f)) return nullptr;
    return f;
}

}  // namespace

FramePtr open_denma_by_code(const OpenRequest& r) {
    return make_frame([&](CDenmaFrame& f) { return f.open_code(r.code.c_str()); });
}
// The request carries its entry and record untyped. The casts in these functions hold only if the
// sender filled in the type that belongs to the command.
FramePtr open_denma_by_list(const OpenRequest& r) {
    return make_frame([&](CDenmaFrame& f) { return f.open_list(static_cast<const KRaceList*>(r.entry)); });
}
FramePtr open_denma_sp(const OpenRequest& r) {
    return make_frame([&](CDenmaFrame& f) { return f.open_sp(static_cast<const _tagSPDENMA*>(r.record)); });
}
FramePtr open_denma_rec(const OpenRequest& r) {
    // The fixed mode 2 leads open_rec down its from-record path.
    return make_frame([&](CDenmaFrame& f) { return f.open_rec(static_cast<const _tagRACEDREC*>(r.record), 2); });
}

// --- the window ------------------------------------------------------------------

std::shared_ptr<Menu> CDenmaFrame::child_menu(const WindowKindRow* row) {
    DeskProgram* p = desk();
    // Hypothetical cards and cards from a record share the program's menu.
    if (m_spDenma || m_fromRecord) return p ? p->menu(IDM_DENMA) : nullptr;
    // An ordinary card loads a menu of its own, because its day list is added to it. Adding that
    // to the program's shared menu would show one race's days in other windows.
    m_menu = res::load_menu(row ? row->menu : IDM_DENMA);
    if (!m_menu) return nullptr;
    // The day list goes into the eighth pop-up, index 7. The count is tested first so that a
    // shorter menu is left as it is.
    Menu* extension = m_menu->count() > 7 ? m_menu->sub_menu(7) : nullptr;
    if (extension) append_day_menu(*extension, racedays_of(m_raceDays));
    return m_menu;
}

void CDenmaFrame::on_data_registered() {
    // Hypothetical cards and cards from a record list no day.
    if (!m_denma || m_spDenma || m_fromRecord) return;
    // The old list is released before its pointer is overwritten. List and menu are renewed
    // together because race_day uses a menu command's place as an index into this list.
    release_data(m_raceDays);
    m_raceDays = read_race_days(m_key);
    Menu* extension = m_menu && m_menu->count() > 7 ? m_menu->sub_menu(7) : nullptr;
    if (extension) replace_day_menu(*extension, racedays_of(m_raceDays));
}

void CDenmaFrame::on_watch_list_changed() {
    if (!m_denma) return;
    // The card's watch state is refreshed before the view recolours, since the view would
    // otherwise paint the old state. The two record pointers are null for a card opened by code or
    // list.
    recheck_card_watch(*m_denma, m_spDenma.get(), record_.get());
    if (m_denmaView) m_denmaView->recolour_watch();
}

int CDenmaFrame::child_icon(const WindowKindRow*) {
    if (m_spDenma) return IDI_DENMA_SP;
    if (m_fromRecord) return IDI_DENMA_REC;
    return IDI_DENMA;
}

std::unique_ptr<ViewBase> CDenmaFrame::make_form_view() {
    auto v = std::make_unique<CDenmaView>();
    // A borrowed pointer: the returned unique_ptr is what owns the view. The commands test it for
    // null because they can run before a view has been made.
    m_denmaView = v.get();
    return v;
}

// Filling the page also refreshes the sale state, for mode 0 only. The wager command is enabled
// from that state, so it stays disabled until this has run.
void CDenmaFrame::fill_summary(CPageView& view) {
    if (!m_denma) return;
    fill_summary_page(view, *m_denma);
    if (m_denma->mode == 0) sale_check();
}

void CDenmaFrame::fill_summary_page(CPageView& view, KDenma& c) { fill_summary_page(view, c, SummaryStyle{}); }

// Draws from the card passed in, not from m_denma, which lets the totals window use the same page
// with style.totals set. Page 0 holds the race and its records, page 1 the prize money.
void CDenmaFrame::fill_summary_page(CPageView& view, KDenma& c, const SummaryStyle& style) {
    const int type = c.mode;
    const Font* f = summary_font();
    Summary s{view, f};
    // The totals window's title has no note cell.
    const int title_cols = style.totals ? 4 : 5;
    view.select_page(0);
    view.new_page(page_back, page_light, page_dark);
    view.new_line();
    // Five widths are kept even when title_cols is 4; the last one is then left out.
    static const int title_widths[5] = {16, 36, 10, 10, 10};
    view.make_table(f, 2, title_cols, title_widths);
    if (type == 1) {
        s.value(0, 0, c.racename, 2);
        s.value(3, 0, " ");
        if (title_cols > 4) s.value(4, 0, " ");
    } else {
        s.label(0, 0, c.kaisai);
        if (type == 2) {
            s.value(1, 0, c.racename, 2);
            s.value(3, 0, " ");
            if (title_cols > 4) s.value(4, 0, " ");
        } else {
            s.value(1, 0, c.racename);
            s.value(2, 0, "発走 " + c.hasou);
            s.value(3, 0, c.maeuri ? "前売りあり" : " ");
            if (title_cols > 4) s.value(4, 0, c.tanpyo, -1, 1);
        }
    }
    // A type 1 card shows course and field size alone, without date or conditions. The row spans
    // the whole width, so its last column follows title_cols.
    char line[512];
    if (type == 1) std::snprintf(line, sizeof line, "%s %d頭", c.course.c_str(), c.gethorsecount());
    else
        std::snprintf(line, sizeof line, "%s %s %s %d頭", c.date.c_str(), c.jouken.c_str(), c.course.c_str(),
                      c.gethorsecount());
    s.value(0, 1, line, title_cols - 1);
    if (type == 0) {
        view.new_line();
        static const int going_widths[5] = {11, 8, 11, 8, 8};
        view.make_table(f, 1, 5, going_widths);
        s.label(0, 0, "ペース");
        s.plain(1, 0, c.pace);
        s.label(2, 0, "推定タイム");
        s.plain(3, 0, "良 " + c.stime[0]);
        s.plain(4, 0, "重 " + c.stime[1]);
    }
    if (type == 0 && !style.totals) {
        view.new_line();
        // Twenty-one columns: one label, then four groups of five, each a wide name cell and four
        // narrow ones. The groups start at 1, 6, 11 and 16.
        int widths[21];
        for (int i = 0; i < 21; ++i) widths[i] = 2;
        widths[0] = 11;
        for (int g : {1, 6, 11, 16}) widths[g] = 4;
        view.make_table(f, 1, 21, widths);
        s.label(0, 0, "展開予想");
        for (int k = 0; k < 4; ++k) {
            int g = 1 + 5 * k;
            s.value(g, 0, c.tenkainame[k]);
            for (int j = 0; j < 4; ++j) {
                // The whole field together: 一団 over the group's list.
                if (c.tenkai[k][j] == "30") {
                    // The merged cell runs from the current column to the end of the group, so the
                    // loop stops rather than write into columns it now covers. In the group
                    // starting at 6, a hit at j = 0 covers 7 to 10.
                    s.plain(g + 1 + j, 0, "一団", g + 4, 1);
                    break;
                }
                s.plain(g + 1 + j, 0, c.tenkai[k][j], -1, 1);
            }
        }
    }
    // This count fixes the table's height and must match the number of record calls below, which
    // test the same three flags.
    int records = (c.crexist ? 1 : 0) + (c.krexist ? 1 : 0) + (c.rrexist ? 1 : 0);
    if (records > 0) {
        view.new_line();
        // The date column holds the card's "2008年 1月 5日" whole.
        static const int record_widths[7] = {11, 8, 30, 4, 8, 15, 4};
        view.make_table(f, records, 7, record_widths);
        int row = 0;
        // Writes one table row and advances row, which is captured by reference. A record that is
        // missing therefore leaves no gap.
        auto record = [&](const std::string& label, const std::string& time, const std::string& name,
                          const std::string& weight, const std::string& jockey, const std::string& date,
                          const std::string& place) {
            s.label(0, row, label);
            s.plain(1, row, time);
            s.plain(2, row, name);
            s.plain(3, row, weight);
            s.plain(4, row, jockey);
            s.plain(5, row, date);
            s.plain(6, row, place);
            ++row;
        };
        if (c.crexist) record(c.crkind, c.crtime, c.crname, c.crkinryo, c.crkisyu, c.crdate, " ");
        if (c.krexist) record("ＪＲＡレコード", c.krtime, c.krname, c.krkinryo, c.krkisyu, c.krdate, c.krplace);
        if (c.rrexist) record("レースレコード", c.rrtime, c.rrname, c.rrkinryo, c.rrkisyu, c.rrdate, c.rrplace);
        // Reached only when a record table was drawn. Counting the filled prizes first gives the
        // height of the prize table.
        int prizes = 0;
        for (const std::string& p : c.shokin) prizes += !p.empty();
        if (prizes > 0) {
            view.select_page(1);
            view.new_page(page_back, page_light, page_dark);
            view.new_line();
            // None of this table's cells are filled; it only takes up space above the prizes. Its
            // first widths repeat those of the record table, and the totals window uses a narrower
            // tail.
            static const int spacer_widths[7] = {11, 8, 30, 4, 8, 15, 8};
            static const int totals_spacer_widths[7] = {11, 8, 30, 4, 8, 12, 5};
            view.make_table(f, 1, 7, style.totals ? totals_spacer_widths : spacer_widths);
            view.new_line();
            static const int prize_widths[2] = {10, 12};
            view.make_table(f, prizes, 2, prize_widths);
            static const char* const labels[5] = {"賞金　１着 ", "２着 ", "３着 ", "４着 ", "５着 "};
            int r = 0;
            // r advances for filled prizes only, while the label follows k. With just the first
            // and third prizes present, rows 0 and 1 carry the labels of first and third.
            for (int k = 0; k < 5; ++k) {
                if (c.shokin[k].empty()) continue;
                s.label(0, r, labels[k]);
                s.plain(1, r, c.shokin[k]);
                ++r;
            }
            // A page's height counts its finished lines.
            view.new_line();
            // Back to page 0, so that the closing new_line below finishes the main page and not
            // the prize page.
            view.select_page(0);
        }
    }
    view.new_line();
}

// Both values are reset first, so a race that is not in the cache counts as not on sale rather
// than keeping an earlier answer. Only the cached list is consulted here.
void CDenmaFrame::sale_check() {
    m_onSale = 0;
    m_saleFlags = 0;
    if (!m_denma) return;
    if (auto race = cached_bet_race(m_denma->racecode, m_denma->kai, m_denma->nichi)) {
        m_onSale = 1;
        m_saleFlags = race->kinds;
    }
}

// False for a missing card or one of another mode than 0. The three outputs are then left
// untouched.
bool CDenmaFrame::bet_race_key(std::string& racecode, int& kai, int& nichi) const {
    if (!m_denma || m_denma->mode != 0) return false;
    racecode = m_denma->racecode;
    kai = m_denma->kai;
    nichi = m_denma->nichi;
    return true;
}

// --- header text and going -------------------------------------------------------

int CDenmaFrame::get_header_text(std::vector<std::string>& lines) const {
    // Lines are appended to what the caller already has, and the result is the total size of the
    // vector, not the number added.
    if (!m_denma) return static_cast<int>(lines.size());
    return header_lines(*m_denma, m_going, HeaderStyle{}, lines);
}

// Builds the printed header for any card and style. The parameter m_going hides the frame's member
// of the same name, so the going shown is the caller's. Lines are put together in a fixed buffer,
// and snprintf cuts what does not fit.
int CDenmaFrame::header_lines(const KDenma& c, int m_going, const HeaderStyle& style, std::vector<std::string>& lines) {
    const int type = c.mode;
    char b[1024];
    lines.push_back(style.title);
    lines.push_back(" ");
    const int runners = const_cast<KDenma&>(c).gethorsecount();
    if (type == 0) {
        // The nameless race has a format of its own, because an empty name in the first format
        // would leave two blanks in a row.
        if (!c.racename.empty())
            std::snprintf(b, sizeof b, "  %s %s 発走 %s %s", c.kaisai.c_str(), c.racename.c_str(), c.hasou.c_str(),
                          c.maeuri ? "前売りあり" : "");
        else
            std::snprintf(b, sizeof b, "  %s 発走 %s %s", c.kaisai.c_str(), c.hasou.c_str(),
                          c.maeuri ? "前売りあり" : "");
        lines.push_back(b);
        std::snprintf(b, sizeof b, "  %s %s %s %d頭", c.date.c_str(), c.jouken.c_str(), c.course.c_str(), runners);
        lines.push_back(b);
    } else if (type == 1) {
        std::snprintf(b, sizeof b, "  %s %s", c.kaisai.c_str(), c.racename.c_str());
        lines.push_back(b);
        std::snprintf(b, sizeof b, "  %s %d頭", c.course.c_str(), runners);
        lines.push_back(b);
    } else {
        if (!c.racename.empty()) std::snprintf(b, sizeof b, "  %s %s", c.kaisai.c_str(), c.racename.c_str());
        else std::snprintf(b, sizeof b, "  %s", c.kaisai.c_str());
        lines.push_back(b);
        std::snprintf(b, sizeof b, "  %s %s %s %d頭", c.date.c_str(), c.jouken.c_str(), c.course.c_str(), runners);
        lines.push_back(b);
    }
    lines.push_back("");
    static const char* const goings[4] = {"  馬場　: 良   ", "  馬場　: 稍重 ", "  馬場　: 重   ", "  馬場　: 不良 "};
    // A going outside 0 to 3 falls back to the first text, which keeps the index inside the table.
    // With style.going_line off the string starts empty and holds at most the pace.
    std::string going = style.going_line ? goings[m_going >= 0 && m_going <= 3 ? m_going : 0] : "";
    if (type == 0) {
        std::snprintf(b, sizeof b, "ペース:%s  推定タイム: 良 %s 重 %s", c.pace.c_str(), c.stime[0].c_str(),
                      c.stime[1].c_str());
        going += b;
    }
    // The totals window has no going of its own: the pace line of a
    // registered race only.
    if (style.going_line || type == 0) {
        lines.push_back(going);
        lines.push_back("");
    }
    if (type == 0) {
        if (c.crexist) {
            // These field widths count bytes, not characters, so text with multi-byte characters
            // takes fewer visible places than the number suggests.
            std::snprintf(b, sizeof b, "  %-14s: %-6s %-30s %-4s %-8s %s", c.crkind.c_str(), c.crtime.c_str(),
                          c.crname.c_str(), c.crkinryo.c_str(), c.crkisyu.c_str(), c.crdate.c_str());
            lines.push_back(b);
        }
        if (c.krexist) {
            std::snprintf(b, sizeof b, "  ＪＲＡレコード: %-6s %-30s %-4s %-8s %-14s %s", c.krtime.c_str(),
                          c.krname.c_str(), c.krkinryo.c_str(), c.krkisyu.c_str(), c.krdate.c_str(), c.krplace.c_str());
            lines.push_back(b);
        }
        if (c.rrexist) {
            std::snprintf(b, sizeof b, "  レースレコード: %-6s %-30s %-4s %-8s %-14s %s", c.rrtime.c_str(),
                          c.rrname.c_str(), c.rrkinryo.c_str(), c.rrkisyu.c_str(), c.rrdate.c_str(), c.rrplace.c_str());
            lines.push_back(b);
        }
        lines.push_back("");
        // The column is as wide as the longest prize text and at least 12, so the amounts line up
        // on the right.
        std::size_t w = 12;
        for (const std::string& p : c.shokin) w = std::max(w, p.size());
        static const char* const labels[5] = {"賞金  １着:", "２着:", "３着:", "４着:", "５着:"};
        // Stops at the first empty prize, so a later one after a gap is not listed. The summary
        // page differs: it skips the gap and goes on.
        for (int k = 0; k < 5 && !c.shokin[k].empty(); ++k) {
            char format[64];
            // The format is made in two steps. With w = 12 the first call leaves "%12s" after the
            // label, and the second fills in the amount. A label must not contain a percent sign,
            // since it becomes part of that format.
            std::snprintf(format, sizeof format, "  %11s %%%ds", labels[k], static_cast<int>(w));
            std::snprintf(b, sizeof b, format, c.shokin[k].c_str());
            lines.push_back(b);
        }
        lines.push_back("");
    }
    return static_cast<int>(lines.size());
}

// Packs two values into one number for the prediction windows: going in the low 16 bits, pace in
// the high 16. Going 2 with pace Ｍ is 2 + 1 * 65536 = 65538. An unknown pace, or no card, gives
// pace 3.
std::uint32_t CDenmaFrame::get_going_pace() const {
    std::uint32_t pace = 3;
    if (m_denma) {
        if (m_denma->pace == "Ｓ") pace = 2;
        else if (m_denma->pace == "Ｍ") pace = 1;
        else if (m_denma->pace == "Ｈ") pace = 0;
    }
    return (static_cast<std::uint32_t>(m_going) & 0xFFFF) | pace << 16;
}

// --- commands --------------------------------------------------------------------

namespace {

// A command's row: what runs it, when it is enabled, when it is checked.
struct CardCommand {
    // The range includes both ends, and the id is passed on so that one row can serve a whole
    // group of menu items.
    int first, last;
    void (*run)(CDenmaFrame& f, int id);
    bool (*can)(const CDenmaFrame& f, int id);
    bool (*checked)(const CDenmaFrame& f, int id);  // null: no check mark
};

}  // namespace

// Static functions, so that they fit the plain function pointers of CardCommand. The enabling and
// check tests take a const frame and change nothing; the run functions get a mutable one.
struct CardCommands {
    static int type(const CDenmaFrame& f) { return f.card_type(); }
    static bool odds(const CDenmaFrame& f) { return f.has_odds(); }
    static int runners(const CDenmaFrame& f) { return f.m_denma ? f.m_denma->gethorsecount() : 0; }
    static bool type0(const CDenmaFrame& f, int) { return type(f) == 0; }
    static bool type01(const CDenmaFrame& f, int) { return type(f) == 0 || type(f) == 1; }
    static bool type2(const CDenmaFrame& f, int) { return type(f) == 2; }
    static bool always(const CDenmaFrame&, int) { return true; }
    // Needs an ordinary card with odds and at least 13 runners.
    static bool recommend(const CDenmaFrame& f, int) { return type(f) == 0 && runners(f) > 12 && odds(f); }
    static bool wager(const CDenmaFrame& f, int) {
        // The cast gives null when the frame is not inside the main window, which disables the
        // command. m_onSale comes from sale_check, so the last summary fill decides it.
        auto* main = dynamic_cast<CMainFrame*>(f.mdi_frame());
        return type(f) == 0 && main && main->inet_id_set() && f.m_onSale;
    }
    static bool odds_kind(const CDenmaFrame& f, int id) {
        // Kinds 0 and 1 use the flags stored when the card was opened. The later ones ask the odds
        // object, with an index shifted by 2: menu index 2 asks for type 4 and index 5 for type 7.
        if (type(f) != 0 || !odds(f)) return false;
        KOdds* o = f.m_denma->odds();
        switch (id - ID_DENMA_ODDSKIND_FIRST) {
        case 0: return f.m_hasUmaren != 0;
        case 1: return f.m_hasWakuren != 0;
        // 単複＋ワイド .. 単複＋３連単: the betting service's kinds 4 to 7.
        default: return o->ispatexist() && o->ispattype(id - ID_DENMA_ODDSKIND_FIRST + 2);
        }
    }
    static bool odds_order(const CDenmaFrame& f, int) { return type(f) == 0 && odds(f); }
    static bool axis(const CDenmaFrame& f, int id) {
        // An axis horse applies to kinds 4 and 5 in order 0 only. With ten runners the indexes 0
        // to 9 are enabled and the rest of the range is not.
        return (f.m_oddsKind == 4 || f.m_oddsKind == 5) && f.m_oddsOrder == 0 && id - ID_DENMA_AXIS_FIRST < runners(f);
    }
    static bool axis_finish(const CDenmaFrame& f, int) { return f.m_oddsKind == 5 && f.m_oddsOrder == 0; }

    static bool going_checked(const CDenmaFrame& f, int id) { return id - ID_DENMA_GOING_FIRST == f.m_going; }
    static bool vs_checked(const CDenmaFrame& f, int id) { return id - ID_DENMA_VSCOURSE_FIRST == f.m_vsCourse; }
    static bool alone_checked(const CDenmaFrame& f, int) { return f.m_vsHideAlone != 0; }
    static bool kind_checked(const CDenmaFrame& f, int id) {
        return odds(f) && id - ID_DENMA_ODDSKIND_FIRST == f.m_oddsKind;
    }
    static bool order_checked(const CDenmaFrame& f, int id) {
        return odds(f) && id - ID_DENMA_ODDSORDER_FIRST == f.m_oddsOrder;
    }
    static bool axis_checked(const CDenmaFrame& f, int id) {
        int i = id - ID_DENMA_AXIS_FIRST;
        return i == f.m_axis && odds(f) && i < runners(f);
    }
    static bool finish_checked(const CDenmaFrame& f, int id) {
        return odds(f) && id - ID_DENMA_AXISFINISH_FIRST == f.m_axisFinish;
    }

    static void going(CDenmaFrame& f, int id) {
        int g = id - ID_DENMA_GOING_FIRST;
        // Choosing the current value again does nothing. The other choice commands below make the
        // same test, which avoids a needless rebuild of the page and panel.
        if (g == f.m_going) return;
        f.m_going = g;
        f.panel_changed();
    }
    static void vs_course(CDenmaFrame& f, int id) {
        int v = id - ID_DENMA_VSCOURSE_FIRST;
        if (v == f.m_vsCourse) return;
        f.m_vsCourse = v;
        // The versus tab is built from this option, so it is reloaded after the member has
        // changed. A frame without a view just keeps the new value.
        if (f.m_denmaView) f.m_denmaView->reload(DenmaTab::versus);
        f.panel_changed();
    }
    static void vs_alone(CDenmaFrame& f, int) {
        f.m_vsHideAlone = f.m_vsHideAlone ? 0 : 1;
        if (f.m_denmaView) f.m_denmaView->reload(DenmaTab::versus);
        f.panel_changed();
    }
    static void odds_kind_run(CDenmaFrame& f, int id) {
        int k = id - ID_DENMA_ODDSKIND_FIRST;
        if (k != f.m_oddsKind) {
            f.m_oddsKind = k;
            if (f.m_denmaView) f.m_denmaView->refresh_odds_page();
            f.panel_changed();
        }
        // The trio and trifecta pages start from horse 1 each time they are
        // chosen.
        if (k == 4 || k == 5) f.m_axis = 0;
    }
    static void odds_order_run(CDenmaFrame& f, int id) {
        int o = id - ID_DENMA_ODDSORDER_FIRST;
        if (o == f.m_oddsOrder) return;
        f.m_oddsOrder = o;
        if (f.m_denmaView) f.m_denmaView->refresh_odds_page();
        f.panel_changed();
    }
    static void axis_run(CDenmaFrame& f, int id) {
        int a = id - ID_DENMA_AXIS_FIRST;
        if (a == f.m_axis) return;
        f.m_axis = a;
        if (f.m_denmaView) f.m_denmaView->refresh_odds_page();
        f.panel_changed();
    }
    static void axis_finish_run(CDenmaFrame& f, int id) {
        int a = id - ID_DENMA_AXISFINISH_FIRST;
        if (a == f.m_axisFinish) return;
        f.m_axisFinish = a;
        if (f.m_denmaView) f.m_denmaView->refresh_odds_page();
        f.panel_changed();
    }
    static void refresh(CDenmaFrame& f, int) { f.refresh(); }
    static void result(CDenmaFrame& f, int) { f.open_result(); }
    static void days(CDenmaFrame& f, int) { f.race_days_dialog(); }
    static void newspaper(CDenmaFrame& f, int) { f.newspaper(); }
    static void predict(CDenmaFrame& f, int) { f.predict(); }
    static void wizard(CDenmaFrame& f, int) { f.tri_wizard(); }
    static void scratch(CDenmaFrame& f, int) { f.scratch(); }
    static void prev(CDenmaFrame& f, int) { f.prev_next(-1); }
    static void next(CDenmaFrame& f, int) { f.prev_next(1); }
    static void make_sp(CDenmaFrame& f, int) { f.make_hypothetical(); }
    static void totals(CDenmaFrame& f, int) { f.open_totals(); }
    static void marks(CDenmaFrame& f, int) { f.user_marks(); }
    static void recommend_run(CDenmaFrame& f, int) { f.recommend(); }
    static void bet_check(CDenmaFrame& f, int) { f.bet_check(); }
    static void wager_run(CDenmaFrame& f, int) { f.wager_data(); }
    static void oddssim(CDenmaFrame& f, int) { f.odds_sim(); }
    static void race_day(CDenmaFrame& f, int id) { f.race_day(id); }
};

namespace {

using C = CardCommands;
// The conditions live in the can column, and the run functions mostly do not repeat them. A new
// row therefore needs a test that covers what its handler takes for granted, such as an ordinary
// card or odds being present.
const CardCommand card_command_rows[] = {
    {ID_REFRESH, ID_REFRESH, C::refresh, C::type0, nullptr},
    {ID_DENMA_RESULT, ID_DENMA_RESULT, C::result, C::type0, nullptr},
    {ID_DENMA_DAYS, ID_DENMA_DAYS, C::days, C::type0, nullptr},
    {ID_DENMA_NEWSPAPER, ID_DENMA_NEWSPAPER, C::newspaper, C::type0, nullptr},
    {ID_DENMA_YOSOU, ID_DENMA_YOSOU, C::predict, C::always, nullptr},
    {ID_DENMA_TRIWIZARD, ID_DENMA_TRIWIZARD, C::wizard, C::always, nullptr},
    {ID_DENMA_SCRATCH, ID_DENMA_SCRATCH, C::scratch, C::type0, nullptr},
    {ID_DENMA_PREV, ID_DENMA_PREV, C::prev, C::type0, nullptr},
    {ID_DENMA_NEXT, ID_DENMA_NEXT, C::next, C::type0, nullptr},
    {ID_DENMA_MAKE_SP, ID_DENMA_MAKE_SP, C::make_sp, C::type2, nullptr},
    {ID_DENMA_TOTAL, ID_DENMA_TOTAL, C::totals, C::type01, nullptr},
    {ID_DENMA_USERMARK, ID_DENMA_USERMARK, C::marks, C::type0, nullptr},
    {ID_DENMA_RECOMMEND, ID_DENMA_RECOMMEND, C::recommend_run, C::recommend, nullptr},
    {ID_DENMA_BETCHECK, ID_DENMA_BETCHECK, C::bet_check, C::type0, nullptr},
    {ID_TFWAGER_ODDS, ID_TFWAGER_ODDS, C::wager_run, C::wager, nullptr},
    {ID_DENMA_ODDSSIM, ID_DENMA_ODDSSIM, C::oddssim, C::always, nullptr},
    {ID_DENMA_GOING_FIRST, ID_DENMA_GOING_LAST, C::going, C::always, C::going_checked},
    {ID_DENMA_VSCOURSE_FIRST, ID_DENMA_VSCOURSE_LAST, C::vs_course, C::type01, C::vs_checked},
    {ID_DENMA_VSALONE, ID_DENMA_VSALONE, C::vs_alone, C::type01, C::alone_checked},
    {ID_DENMA_ODDSKIND_FIRST, ID_DENMA_ODDSKIND_LAST, C::odds_kind_run, C::odds_kind, C::kind_checked},
    {ID_DENMA_ODDSORDER_FIRST, ID_DENMA_ODDSORDER_LAST, C::odds_order_run, C::odds_order, C::order_checked},
    {ID_DENMA_AXIS_FIRST, ID_DENMA_AXIS_LAST, C::axis_run, C::axis, C::axis_checked},
    {ID_DENMA_AXISFINISH_FIRST, ID_DENMA_AXISFINISH_LAST, C::axis_finish_run, C::axis_finish, C::finish_checked},
    {ID_RACEDAY_FIRST, ID_RACEDAY_LAST, C::race_day, C::always, nullptr},
};

}  // namespace

// Connects each table row to the frame. The lambdas hold this, so the frame has to stay at its
// address while the maps are in use. A row without a check function leaves the item's check mark
// alone.
void CDenmaFrame::install() {
    for (const CardCommand& r : card_command_rows) {
        auto run = r.run;
        auto can = r.can;
        auto checked = r.checked;
        map_command_range(r.first, r.last, [this, run](int id) { run(*this, id); });
        map_update_range(r.first, r.last, [this, can, checked](CmdUI& ui) {
            ui.enable(can(*this, ui.id()));
            if (checked) ui.set_check(checked(*this, ui.id()) ? 1 : 0);
        });
    }
}

// Tells the side box that this window was activated, so that it takes up the changed settings.
// Nothing happens outside a main frame or without a box.
void CDenmaFrame::panel_changed() {
    auto* main = dynamic_cast<CMainFrame*>(mdi_frame());
    if (ExtBoxLink* box = main ? main->get_extbox() : nullptr) box->on_child_activate(this);
}

void CDenmaFrame::tab_changed(int index) {
    // The index is stored before the panel is refreshed, so a panel that asks for the current tab
    // gets the new one.
    m_tabIndex = index;
    auto* main = dynamic_cast<CMainFrame*>(mdi_frame());
    if (ExtBoxLink* box = main ? main->get_extbox() : nullptr) box->refresh_panel();
}

// The race number is characters 10 and 11 of the key, counted from 0: "07" there gives 7. A key
// shorter than 12 characters gives 0.
int CDenmaFrame::race_number() const { return m_key.size() >= 12 ? std::atoi(m_key.substr(10, 2).c_str()) : 0; }

// Keeps the first ten characters of the key and replaces the race with two digits, so race 3 ends
// in "03". Anything after the twelfth character of the old key is dropped.
std::string CDenmaFrame::key_with_race(int race) const {
    char code[16];
    std::snprintf(code, sizeof code, "%.10s%02d", m_key.c_str(), race);
    return code;
}

void CDenmaFrame::refresh() {
    CBusyWnd busy(this);
    // The router makes the new window and posts the close of this one, so
    // this handler still has its window when the send returns.
    send_main(WM_REOPEN_DENMA, m_key);
}

void CDenmaFrame::open_result() {
    CBusyWnd busy(this);
    send_main(WM_OPEN_RESULT, m_key);
}

void CDenmaFrame::race_days_dialog() {
    Window* main = main_window();
    CDenmaSearchDlg dlg(main, WM_OPEN_DENMA, m_denma ? m_denma->ymd : 0);
    dlg.do_modal(main);
}

void CDenmaFrame::newspaper() {
    // Options are read at each printing, so a changed setting takes effect without reopening the
    // card.
    CardOptions o = read_card_options();
    SheetOptions s;
    s.interval = o.sheet_interval;
    s.colour = o.sheet_colour;
    s.margin = o.sheet_margin;
    for (int i = 0; i < 4; ++i) s.kinds[i] = o.sheet_pages[i];
    s.direction = o.sheet_direction;
    print_race_card_sheet(main_window(), m_key.c_str(), s);
}

void CDenmaFrame::predict() {
    // Two thresholds: above yosou_limit the command refuses, and above yosou_ask it goes on only
    // after a yes. The larger limit is tested first, so a refused card is not also asked about.
    int n = m_denma ? m_denma->gethorsecount() : 0;
    if (n > yosou_limit) {
        desk_message(this, "出走99頭以上のレースは予想できません。", "", win::mb_ok | win::mb_iconwarning);
        return;
    }
    if (n > yosou_ask && desk_message(this, "多頭数の予想には実行に時間がかかる場合があります。\n続行しますか？",
                                      "確認", win::mb_yesno | win::mb_iconquestion) != win::id_yes)
        return;
    // One digit is added to the key to tell the receiver the kind of card: "2" for type 2, "0" for
    // others. The going and pace travel packed in the second parameter.
    send_main(WM_OPEN_YOSOU, m_key + (card_type() == 2 ? "2" : "0"), static_cast<LParam>(get_going_pace()));
}

void CDenmaFrame::tri_wizard() {
    if (m_denma && m_denma->gethorsecount() > wizard_limit) {
        desk_message(this, "出走28頭以上のレースは予想できません。", "", win::mb_ok | win::mb_iconwarning);
        return;
    }
    TriWizardRequest request;
    request.card = m_denma;
    request.going_pace = get_going_pace();
    DeskProgram* p = desk();
    if (!p) return;
    // The request only borrows the theories, so this owner has to stay in scope until the dialog
    // and the send below are done.
    auto theories = std::make_unique<KTheories>(&p->m_db);
    theories->search();
    request.theories = theories.get();
    run_card_dialog(*this, CardDialog::tri_wizard, &request);
    // The block is passed on only when the dialog reports that it finished. The send is
    // synchronous, so request still exists while the receiver reads it.
    if (request.finished) {
        Window* main = main_window();
        if (main) send_message(main->handle(), WM_OPEN_TRIYOSOU, reinterpret_cast<WParam>(request.block), 0);
    }
}

void CDenmaFrame::scratch() {
    // Anything but ok leaves the card as it is. After ok the card reloads its own data first and
    // then the basic tab is rebuilt from it; the window itself is kept, unlike in refresh.
    if (run_card_dialog(*this, CardDialog::scratch, nullptr) != id::ok || !m_denma) return;
    WaitCursor wait;
    m_denma->reloadrh();
    if (m_denmaView) m_denmaView->reload(DenmaTab::basic);
}

void CDenmaFrame::prev_next(int step) {
    int race = race_number() + step;
    // No wrapping: from race 1 the previous command does nothing, and neither does the next one
    // from race 12.
    if (race < 1 || race > 12) return;
    CBusyWnd busy(this);
    send_main(WM_OPEN_DENMA, key_with_race(race));
}

void CDenmaFrame::make_hypothetical() {
    auto card = std::make_unique<_tagSPDENMA>();
    char* bytes = reinterpret_cast<char*>(card.get());
    // The record is fixed-width text, so its fields start as blanks, not as zero bytes. Writing
    // over it this way is valid only while _tagSPDENMA stays a plain byte record; the defaults
    // below go to fixed offsets in it.
    std::memset(bytes, ' ', sizeof(_tagSPDENMA));
    std::memcpy(bytes + 4, "00", 2);
    std::memcpy(bytes + 10, "0", 1);
    std::memcpy(bytes + 41, "10 ", 3);
    std::memcpy(bytes + 45, "1000", 4);
    std::memcpy(bytes + 49, "01", 2);
    SpEditorRequest request;
    request.card = card.get();
    request.key = m_key;
    if (run_card_dialog(*this, CardDialog::sp_editor, &request) != id::ok) return;
    const char* failed = "想定出馬表の保存に失敗しました。";
    if (set_spdenma(card.get()) < 0) {
        desk_message(this, failed, "", win::mb_ok | win::mb_iconwarning);
        return;
    }
    // The saved card is read back, with the start of the new record as its key, so a save that
    // left nothing to read is reported like a failed one. The array must be released on every path
    // that does not hand it over.
    void* saved = get_spdenma(bytes);
    if (!saved || get_rec_size(saved) == 0) {
        release_data(saved);
        desk_message(this, failed, "", win::mb_ok | win::mb_iconwarning);
        return;
    }
    // Saved, but the user did not ask to open it.
    if (!request.open) {
        release_data(saved);
        return;
    }
    CBusyWnd busy(this);
    // The main frame copies the card and releases the array.
    if (Window* main = main_window()) send_message(main->handle(), WM_OPEN_SPDENMA, reinterpret_cast<WParam>(saved), 0);
    else release_data(saved);
}

void CDenmaFrame::open_totals() {
    CBusyWnd busy(this);
    // For a hypothetical card the second parameter points to the frame's own record; for others it
    // is null. The pointer is borrowed, and the frame remains its owner.
    send_main(WM_OPEN_DENMATOTAL, m_key, reinterpret_cast<LParam>(m_spDenma.get()));
}

void CDenmaFrame::user_marks() {
    if (!m_denma) return;
    // The dialog gets the frame's own card, so after ok the basic tab can be rebuilt without
    // reading the card again.
    CUserMarkDlg dlg(this, m_denma);
    if (dlg.do_modal(this) != id::ok) return;
    if (m_denmaView) m_denmaView->reload(DenmaTab::basic);
}

void CDenmaFrame::recommend() { run_card_dialog(*this, CardDialog::recommend, nullptr); }

// Only forwards to the view. The dialog is opened by run_bet_check, with a request that its caller
// fills and keeps alive for the length of the call.
void CDenmaFrame::bet_check() {
    if (m_denmaView) m_denmaView->check_bets();
}

void CDenmaFrame::run_bet_check(BetCheckRequest& request) { run_card_dialog(*this, CardDialog::bet_check, &request); }

void CDenmaFrame::wager_data() {
    WagerChoice choice;
    if (run_card_dialog(*this, CardDialog::data_select, &choice) != id::ok) return;
    fetch_wager_data(choice);
}

// Fetches odds and weights for this race and then reopens the card. True means the fetch did not
// fail and the reopening was requested; false covers a missing card, a missing id, a stopped or
// failed fetch, and a window closed meanwhile.
bool CDenmaFrame::fetch_wager_data(const WagerChoice& choice) {
    if (!m_denma) return false;
    CardOptions o = read_card_options();
    // Tested here as well as in the menu, since the options are read afresh and this function can
    // be called with a choice directly.
    if (o.inet_id.empty()) {
        desk_message(this, "INET-IDが設定されていません。処理を中断します。", "", win::mb_ok | win::mb_iconwarning);
        return false;
    }
    WagerFetch f;
    f.racecode = m_key;
    f.kai = m_denma->kai;
    f.nichi = m_denma->nichi;
    f.runners = m_denma->gethorsecount();
    // Kinds the race does not sell are not asked for; nothing left, no
    // request.
    f.kinds = wager_odds_kinds(choice, m_saleFlags);
    f.weights = choice.weights;
    f.label = m_denma->kaisai;
    // Taken before the wait, because handle() could not be called on a frame that has been
    // destroyed. After the wait the saved handle is looked up and compared with this, before a
    // member is touched.
    const Handle self = handle();
    if (fetch_race_wager_data(this, main_window(), o.inet_id, f) < 0) return false;
    // The window may have gone during the wait (its program's other windows
    // answered meanwhile).
    if (Window::from_handle(self) != this) return false;
    // The new odds and weights show in the card made again.
    refresh();
    return true;
}

// Returns -1 when the user stopped the wait or the fetch failed, and otherwise the answer's own
// code. A failure is shown to the owner here, so callers do not need a message of their own.
int fetch_race_wager_data(Window* owner, Window* busy_owner, const std::string& inet_id, const WagerFetch& f) {
    // The requests run off the window's thread under the wait's window;
    // what failed and the client's reason are taken there, shown here.
    RaceDataAsk ask;
    ask.inet_id = inet_id;
    // The race and options are copied field by field into the ask, including the label and the
    // steps. A field added to WagerFetch has no effect until it is copied here too.
    ask.racecode = f.racecode;
    ask.label = f.label;
    ask.kai = f.kai;
    ask.nichi = f.nichi;
    ask.runners = f.runners;
    ask.kinds = f.kinds;
    ask.weights = f.weights;
    ask.steps = f.steps;
    RaceDataAnswer got;
    // Stopped by the user: nothing more to say, and nothing is shown anew.
    if (!tfvote::wait_for_race_data(busy_owner ? busy_owner : owner, ask, got)) return -1;
    // Reached only if the wait ran to its end. The failure text is made from the answer and the
    // race code.
    if (got.failed != RaceDataAnswer::none) {
        desk_message(owner, race_data_failure(got, f.racecode, false), "", win::mb_ok | win::mb_iconinformation);
        return -1;
    }
    return got.rc;
}

void CDenmaFrame::odds_sim() {
    // The busy window belongs to the main window here, not to this card as in the other open
    // commands.
    CBusyWnd busy(main_window());
    send_main(WM_OPEN_ODDSSIM, m_key, 0);
}

void CDenmaFrame::race_day(int id) {
    int place = 0, race = 0;
    // The command id is split into a place and a race; an id that does not decode is ignored.
    if (!raceday_of_command(id, place, race)) return;
    // The places come from the same stored list as the menu, so the index means the same place in
    // both. The upper bound is still tested before the list is indexed.
    std::vector<RaceDayPlace> places = racedays_of(m_raceDays);
    if (place >= static_cast<int>(places.size())) return;
    CBusyWnd busy(this);
    // Characters 2 to 9 of this card's key are reused for the new code, so the card that opens
    // shares that part of the key and differs in place and race.
    send_main(WM_OPEN_DENMA, raceday_code(places[static_cast<std::size_t>(place)], m_key.substr(2, 8), race));
}

}  // namespace tfdesk
