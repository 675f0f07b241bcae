// The trifecta wizard: the combinations of the ticks, the stored record of
// the choice (RKRK) and the three pages.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfcore/KCalcInfo.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KDenma.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryResult.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/prediction/triyosou.h"
#include "tflogic/theory.h"
#include "tfprefs/COptionProperty.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/menu.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/registry.h"
#include "win/text.h"

namespace tfdesk {

using namespace ui;

// --- the pure parts -------------------------------------------------------------------

std::array<int, 3> tri_places(std::int32_t c) { return {c / 10000, c / 100 % 100, c % 100}; }

// Builds codes of the form 10000 * first + 100 * second + third from the tick tables, where index
// 0 stands for runner 1. With runner 1 ticked for first, 1 and 2 for second and 3 for third,
// runner 1 is skipped as its own second and the result is the single code 10203. With incomplete
// set, a place that nobody can fill stays 0 in the code.
std::vector<std::int32_t> tri_combinations(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                                           std::span<const std::uint8_t> third, bool incomplete) {
    // A growing list: with the open places a race of one or two runners has
    // more entries than n(n-1)(n-2).
    std::vector<std::int32_t> work;
    const int n1 = static_cast<int>(first.size()), n2 = static_cast<int>(second.size()),
              n3 = static_cast<int>(third.size());
    for (int i = 0; i < n1; ++i) {
        if (!first[static_cast<std::size_t>(i)]) continue;
        bool any_second = false;
        for (int j = 0; j < n2; ++j) {
            if (!second[static_cast<std::size_t>(j)] || j == i) continue;
            any_second = true;
            bool any_third = false;
            for (int k = 0; k < n3; ++k) {
                if (!third[static_cast<std::size_t>(k)] || k == i || k == j) continue;
                any_third = true;
                work.push_back(10000 * (i + 1) + 100 * (j + 1) + (k + 1));
            }
            // Reached when the ticks for third are empty or name just the two runners already
            // placed. First 1, second 2 and third ticks on 1 and 2 give 10200, which tri_places()
            // splits into 1, 2 and 0.
            if (incomplete && !any_third) work.push_back(10000 * (i + 1) + 100 * (j + 1));
        }
        // No runner was left for second, so the third loop did not run for this winner and the
        // code keeps two open places, as in 10000.
        if (incomplete && !any_second) work.push_back(10000 * (i + 1));
    }
    std::sort(work.begin(), work.end());
    // std::unique drops equal neighbours and nothing else, so the sort has to come first.
    work.erase(std::unique(work.begin(), work.end()), work.end());
    return work;
}

// Counts the codes that make a real bet. A 0 in one of the places marks an open entry, so a list
// of 10204 and 10400 counts as 1.
int tri_complete_count(std::span<const std::int32_t> list) {
    int n = 0;
    for (std::int32_t c : list) {
        const auto p = tri_places(c);
        if (p[0] && p[1] && p[2]) ++n;
    }
    return n;
}

// Clears the whole field first, so the bytes behind the copied text are zero and the name stays
// terminated even when it is cut. A name that is too long ends at the last whole character that
// still leaves room for the terminator.
void tri_set_name(TriCandidateTable& t, const std::string& s) {
    std::memset(t.name, 0, sizeof t.name);
    // Whole characters only: a lead byte at 63 would leave half a character.
    std::size_t n = 0;
    while (n < s.size()) {
        const std::size_t len = static_cast<std::size_t>(win::char_len(s.data() + n, s.data() + s.size()));
        if (n + len > sizeof t.name - 1) break;
        n += len;
    }
    std::memcpy(t.name, s.data(), n);
}

// Turns the tables from runner order into rank order: the option block has one byte per rank,
// holding the tick of the runner with that rank. If runner 5 has rank 1 and is ticked, block[0]
// becomes 1. A null theory or table leaves its part of the record zero.
KKaishuRakuRakuInfo tri_rkrk_record(const std::array<const _tagTHEORYREC*, 3>& theories,
                                    const std::array<const TriCandidateTable*, 3>& tables, int runners) {
    KKaishuRakuRakuInfo info;
    // The record is later written to the registry as raw bytes, so everything in it, padding
    // included, needs a defined value.
    std::memset(&info, 0, sizeof info);
    // The tables are filled for 128 runners in CTriWizPages::predict(), and the limit keeps the
    // loop below inside them.
    const int n = std::clamp(runners, 0, 128);
    for (int p = 0; p < 3; ++p) {
        if (theories[static_cast<std::size_t>(p)]) info.theory[p] = *theories[static_cast<std::size_t>(p)];
        const TriCandidateTable* t = tables[static_cast<std::size_t>(p)];
        if (!t) continue;
        auto* block = reinterpret_cast<std::uint8_t*>(&info.option[p]);
        for (int i = 0; i < n; ++i) {
            const int r = t->rank[i];
            // A rank past the block's 28 bytes has no byte of its own.
            if (r >= 1 && r <= static_cast<int>(sizeof info.option[p])) block[r - 1] = t->candidate[i];
        }
    }
    return info;
}

// Writes size, flag and data in one batch and returns its status, which save_settings() compares
// with reg_ok. The data goes in as a view with an explicit length, because the record contains
// zero bytes that would end a C string.
long tri_store_rkrk(const KKaishuRakuRakuInfo& info) {
    const std::string path = win::profile_section_path("RKRK");
    return win::reg_write_batch({win::reg_set_dword(path, "SIZE", sizeof info), win::reg_set_dword(path, "WRITE", 1),
                                 win::reg_set_binary(path, "DATA",
                                                     std::string_view(reinterpret_cast<const char*>(&info),
                                                                      sizeof info))});
}

// Formats a complete code, so 10203 becomes " 1> 2> 3". If a place is 0 the caller's text for open
// entries is returned instead, or an empty string when that pointer is null.
std::string tri_bet_text(std::int32_t c, const char* open) {
    const auto p = tri_places(c);
    if (!p[0] || !p[1] || !p[2]) return open ? open : "";
    char b[32];
    // First, second and third in order: ">" as every other trifecta text of
    // the suite writes it ("-" reads as a trio).
    std::snprintf(b, sizeof b, "%2d>%2d>%2d", p[0], p[1], p[2]);
    return b;
}

// --- the templates --------------------------------------------------------------------

namespace {

constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;

// One template serves the three pages. What differs between them, such as the picture, the text
// and the visibility of the "same" box, is set in CTriWizPages::on_init_dialog() from the page
// number.
DialogTemplate page_template() {
    using P = CTriWizPages;
    DialogTemplate t;
    t.id = P::IDD;
    t.caption = "３連単らくらくウィザード";
    t.style = ws::child;
    t.cx = 336;
    t.cy = 214;
    t.controls = {
        control(P::IDC_PICTURE, ControlKind::static_text, "", ws::child_visible | ss::icon, 6, 6, 52, 200),
        control(P::IDC_TEXT, ControlKind::static_text, "", ws::child_visible, 66, 6, 264, 22),
        control(-1, ControlKind::static_text, "予想理論", ws::child_visible, 66, 33, 34, 10),
        control(P::IDC_THEORY, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list | ws::vscroll, 102, 31,
                164, 120),
        control(P::IDC_PREDICT, ControlKind::push_button, "予想", visible_tab, 274, 30, 56, 14),
        control(-1, ControlKind::static_text, "候補馬一覧", ws::child_visible, 66, 48, 60, 10),
        control(P::IDC_CANDIDATES, ControlKind::list_view, "",
                visible_tab | lvs::report | lvs::single_sel | lvs::show_sel_always | lvs::no_sort_header, 66, 58, 150,
                118),
        control(P::IDC_RESET, ControlKind::push_button, "チェック・リセット", visible_tab, 66, 180, 74, 14),
        control(P::IDC_SAME, ControlKind::check_box, "３着馬候補は２着馬候補と同一", visible_tab | bs::auto_check_box,
                66, 198, 150, 10),
        control(P::IDC_SHOW_BETS, ControlKind::push_button, "現在の買い目参照", visible_tab, 222, 180, 108, 14),
        control(P::IDC_STATUS, ControlKind::static_text, "", ws::child_visible, 130, 48, 200, 10),
        control(P::IDC_COMBINATIONS, ControlKind::list_view, "",
                visible_tab | lvs::report | lvs::single_sel | lvs::no_sort_header, 222, 70, 108, 106),
        control(P::IDC_COUNT, ControlKind::static_text, "", ws::child_visible, 222, 60, 108, 10),
    };
    return t;
}
const DialogTemplate page_tpl = page_template();
// Must stay below page_tpl: objects at namespace scope in one source file are constructed in the
// order of their definitions, and the registration takes the finished template.
const TemplateRegistration page_reg(page_tpl);

DialogTemplate bet_list_template() {
    DialogTemplate t;
    t.id = CTriBetListDlg::IDD;
    t.caption = "現在の買い目一覧";
    t.cx = 150;
    t.cy = 210;
    t.controls = {
        control(CTriBetListDlg::IDC_LIST, ControlKind::list_view, "",
                visible_tab | lvs::report | lvs::single_sel | lvs::no_sort_header, 6, 6, 138, 164),
        control(CTriBetListDlg::IDC_COUNT, ControlKind::static_text, "", ws::child_visible, 6, 174, 138, 10),
        control(id::ok, ControlKind::push_button, "OK", visible_tab | bs::def_push_button, 36, 190, 50, 14),
        control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 94, 190, 50, 14),
    };
    return t;
}
const DialogTemplate bet_list_tpl = bet_list_template();
const TemplateRegistration bet_list_reg(bet_list_tpl);

// The format must contain exactly one int conversion. Output longer than the 64-byte buffer is cut
// by snprintf.
std::string fmt(const char* f, int v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// Shows an open place, stored as 0, as "X".
std::string place_text(int v) { return v ? fmt("%d", v) : "X"; }

// The user's mark of a rank (EXMARK), empty for none.
std::string mark_of(const std::string& marks, int rank) {
    // A mark takes two bytes, so rank 3 reads bytes 4 and 5. Rank 0, meaning no rank yet, and
    // ranks beyond the end of the string give no mark.
    if (rank < 1 || static_cast<std::size_t>(rank) * 2 > marks.size()) return "";
    return marks.substr(static_cast<std::size_t>(rank - 1) * 2, 2);
}

std::string user_marks() {
    COptionProperty o;
    // The length is given explicitly, so the string keeps its full 256 bytes, two for each of 128
    // ranks, even if there are zero bytes among them. mark_of() depends on these fixed positions.
    return std::string(o.m_exMark, 256);
}

}  // namespace

// --- the bet list ---------------------------------------------------------------------

CTriBetListDlg::CTriBetListDlg(const std::vector<std::int32_t>& list) : Dialog(bet_list_tpl), list_(list) {}

bool CTriBetListDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    ListView* l = list_view(IDC_LIST);
    if (!l) return true;
    l->set_full_row_select(true);
    const Font& f = dialog_font();
    // Column 0 has neither width nor text, and the visible places start at column 1. The list of
    // combinations on the wizard pages is laid out the same way.
    l->insert_column(0, "", 0, 0);
    l->insert_column(1, "１着", 2, scale_width(32, f));
    l->insert_column(2, "", 1, scale_width(24, f));
    l->insert_column(3, "２着", 2, scale_width(32, f));
    l->insert_column(4, "", 1, scale_width(24, f));
    l->insert_column(5, "３着", 2, scale_width(32, f));
    for (std::size_t i = 0; i < list_.size(); ++i) {
        const auto p = tri_places(list_[i]);
        const int item = l->insert_item(static_cast<int>(i), "");
        // The places are printed as plain numbers here, without the "X" of place_text(), because
        // show_combinations() builds its list without open entries.
        l->set_item_text(item, 1, fmt("%d", p[0]));
        l->set_item_text(item, 2, "→");
        l->set_item_text(item, 3, fmt("%d", p[1]));
        l->set_item_text(item, 4, "→");
        l->set_item_text(item, 5, fmt("%d", p[2]));
    }
    set_item_text(IDC_COUNT, fmt("合計%5d件", static_cast<int>(list_.size())));
    return true;
}

// --- the sheet ------------------------------------------------------------------------

const char* const CTriWizard::caption_text = "３連単予想ウィザード";
const char* const CTriWizPages::select_text = "競走馬を選択してください。";
const char* const CTriWizPages::zero_text = "現在の設定では買い目が０点です。";

// The sheet owns the pages through pages_ and hands add_page() plain pointers. Page numbers run
// from 1 to 3, while the array index runs from 0 to 2.
CTriWizard::CTriWizard(std::string_view caption, Window* parent) : PropertySheet(caption, parent) {
    for (int p = 0; p < 3; ++p) {
        pages_[static_cast<std::size_t>(p)] = std::make_unique<CTriWizPages>(p + 1);
        add_page(pages_[static_cast<std::size_t>(p)].get());
    }
}

// Runs destroy() in the destructor body, before the members are released, so the page objects in
// pages_ still exist while it works.
CTriWizard::~CTriWizard() { destroy(); }

// Gives 0 without a card, which makes the combination lists empty. The upper limit matches the 128
// runners the page tables are filled for.
int CTriWizard::runners() const {
    return m_card ? std::clamp(m_card->gethorsecount(), 0, 128) : 0;
}

// Rebuilds the shared m_combinations from the tables of the pages, not from their list views, so
// the current page must have called read_checks() first. A nonzero flag keeps the open entries for
// the preview; 0 leaves just complete bets. The new list replaces the one before it.
int CTriWizard::build_combinations(int flag) {
    const std::size_t n = static_cast<std::size_t>(runners());
    const CTriWizPages& p2 = page_of(2);
    // With the "same" box ticked, page 2 supplies the third place too, and the table of page 3 is
    // ignored even if it has ticks.
    const TriCandidateTable& third = p2.m_same ? p2.m_table : page_of(3).m_table;
    m_combinations = tri_combinations({page_of(1).m_table.candidate, n}, {p2.m_table.candidate, n},
                                      {third.candidate, n}, flag != 0);
    return static_cast<int>(m_combinations.size());
}

// Gives the next page the prediction and ticks of this one as a starting point. Once that page has
// been shown or has its own prediction it is left alone, so going back and forward again does not
// overwrite the user's choices.
void CTriWizard::carry_forward(int page) {
    if (page < 1 || page > 2) return;
    CTriWizPages& from = page_of(page);
    CTriWizPages& to = page_of(page + 1);
    if (to.m_predicted || to.m_shown) return;
    to.m_table = from.m_table;
    // The copied prediction counts as the next page's own, so save_settings() accepts that page
    // without a second run of predict().
    to.m_predicted = from.m_predicted;
}

// Resets the result first, so that on an early return m_stored is false and m_rkrk is zero. Pages
// 1 and 2 need a prediction; page 3 needs one if it has been shown, since with the "same" box the
// wizard can finish on page 2.
void CTriWizard::save_settings() {
    m_stored = false;
    std::memset(&m_rkrk, 0, sizeof m_rkrk);
    CTriWizPages &p1 = page_of(1), &p2 = page_of(2), &p3 = page_of(3);
    if (!p1.m_predicted || !p2.m_predicted || (p3.m_shown && !p3.m_predicted)) return;
    if (!m_theories) return;
    const std::array<const TriCandidateTable*, 3> tables = {&p1.m_table, &p2.m_table,
                                                            p2.m_same ? &p2.m_table : &p3.m_table};
    std::array<_tagTHEORYREC, 3> records{};
    std::array<const _tagTHEORYREC*, 3> theories{};
    for (std::size_t p = 0; p < 3; ++p) {
        // The table holds the theory's position in m_theories. The record itself is fetched again
        // by the theory's code, so it reflects the stored theory at the moment of saving.
        KTheory* t = m_theories->gettheory(tables[p]->theory);
        void* rec = t ? get_theory(t->getcode()) : nullptr;
        // A theory gone since the prediction: nothing is written.
        if (!rec || get_rec_size(rec) < 1) {
            release_data(rec);
            return;
        }
        // Copied into the local array before the data is released, so the pointers in theories
        // remain valid for tri_rkrk_record().
        std::memcpy(&records[p], get_recat(rec, 0), sizeof records[p]);
        release_data(rec);
        theories[p] = &records[p];
    }
    m_rkrk = tri_rkrk_record(theories, tables, runners());
    m_stored = tri_store_rkrk(m_rkrk) == win::reg_ok;
}

// Uses flag 0, so the dialog lists complete bets and none of the "X" entries of the preview. The
// active page is the parent if there is one, otherwise the sheet.
void CTriWizard::show_combinations() {
    if (build_combinations(0) < 0) return;
    CTriBetListDlg dlg(m_combinations);
    dlg.do_modal(active_page() ? static_cast<Window*>(active_page()) : this);
}

// --- the pages ------------------------------------------------------------------------

CTriWizPages::CTriWizPages(int page) : PropertyPage(page_tpl), m_page(page) {
    std::memset(&m_table, 0, sizeof m_table);
}

CTriWizPages::~CTriWizPages() { destroy(); }

// Null when the page is not in a sheet of this type, which is why the callers test the result
// before using it.
CTriWizard* CTriWizPages::wizard() const { return dynamic_cast<CTriWizard*>(sheet()); }

bool CTriWizPages::on_init_dialog() {
    PropertyPage::on_init_dialog();
    if (auto* pic = dynamic_cast<Static*>(item(IDC_PICTURE))) {
        // Page 1 takes image 273, page 2 takes 274 and page 3 takes 275.
        auto image = res::image(272 + m_page);
        if (image) pic->set_icon(image.get());
    }
    char text[256];
    std::snprintf(text, sizeof text, "%d着馬候補を選択します。\n予想理論を選んで予想を行い、結果を元に%d着馬候補を選択してください。",
                  m_page, m_page);
    set_item_text(IDC_TEXT, text);
    if (m_page == 1) {
        m_same = false;
        if (Button* b = button(IDC_SAME)) b->set_check(0);
    }
    // The "same" box matters on page 2 alone, as build_combinations() reads m_same from there, so
    // the other pages hide it.
    if (m_page != 2)
        if (Window* w = item(IDC_SAME)) w->show(sw::hide);
    set_item_text(IDC_STATUS, "");
    const Font& f = dialog_font();
    if (ListView* l = list_view(IDC_CANDIDATES)) {
        l->set_extended_style(lvs_ex::full_row_select | lvs_ex::check_boxes);
        l->insert_column(0, "", 0, scale_width(36, f));
        l->insert_column(1, "印", 1, scale_width(24, f));
        l->insert_column(2, "値", 2, scale_width(30, f));
        // The name column gets what remains of the width after the scroll bar and the three
        // columns before it: 36 + 24 + 30 = 90 units, plus 3 to spare. The lower bound of 1 keeps
        // the width positive in a very narrow list.
        l->insert_column(3, "馬名", 0,
                         std::max(l->client_rect().width() - system_metric(sm::cx_vscroll) - scale_width(93, f), 1));
    }
    if (ListView* l = list_view(IDC_COMBINATIONS)) {
        l->set_full_row_select(true);
        l->insert_column(0, "", 0, 0);
        const char* heads[5] = {"１着", "→", "２着", "→", "３着"};
        for (int c = 0; c < 5; ++c) l->insert_column(c + 1, heads[c], c % 2 ? 1 : 2, scale_width(24, f));
    }
    fill_theories();
    return true;
}

// Adds the names in the order of the store, because predict() uses the selected position as the
// index for gettheory() and keeps it in m_table.theory.
void CTriWizPages::fill_theories() {
    ComboBox* cb = combo(IDC_THEORY);
    CTriWizard* w = wizard();
    if (!cb) return;
    cb->reset_content();
    KTheories* store = w ? w->m_theories : nullptr;
    for (int i = 0; store && i < store->gettheorycount(); ++i)
        if (KTheory* t = store->gettheory(i)) cb->add_string(t->getname());
    cb->set_cur_sel(0);
}

void CTriWizPages::set_buttons() {
    CTriWizard* w = wizard();
    if (!w) return;
    // Page 1 has nothing to go back to. Finish replaces Next on page 3, and also on page 2 when
    // the "same" box makes page 3 unnecessary.
    unsigned flags = psw::back | psw::next;
    if (m_page == 1) flags = psw::next;
    else if (m_page == 3 || m_same) flags = psw::back | psw::finish;
    // Posted rather than sent, so the sheet handles it after the current call, which may be a page
    // change, has returned.
    post_message(w->handle(), psm::set_wiz_buttons, 0, static_cast<LParam>(flags));
}

bool CTriWizPages::on_set_active() {
    if (m_page == 1) {
        m_same = false;
        if (Button* b = button(IDC_SAME)) b->set_check(0);
    }
    set_buttons();
    // Has to run before fill_combinations(), which reads the ticks from the list view back into
    // the table. With the list still unfilled, the ticks brought over by carry_forward() would not
    // be in the view to be read.
    fill_candidates();
    if (ComboBox* cb = combo(IDC_THEORY))
        if (m_table.theory >= 0 && m_table.theory < cb->count()) cb->set_cur_sel(m_table.theory);
    fill_combinations();
    // From now on carry_forward() no longer replaces this page's table.
    m_shown = true;
    return PropertyPage::on_set_active();
}

// Copies the table into the list view; read_checks() goes the other way. Ticks that are in the
// view but not yet in the table are lost here, so callers that need them must read them first.
void CTriWizPages::fill_candidates() {
    ListView* l = list_view(IDC_CANDIDATES);
    CTriWizard* w = wizard();
    if (!l || !w || !w->m_card) return;
    l->delete_all_items();
    const std::string marks = user_marks();
    const int n = w->runners();
    for (int i = 0; i < n; ++i) {
        const int item = l->insert_item(i, fmt("%d", i + 1));
        l->set_item_text(item, 1, mark_of(marks, m_table.rank[i]));
        // A score of 0 is shown as an empty cell.
        l->set_item_text(item, 2, m_table.score[i] ? fmt("%d", m_table.score[i]) : "");
        KRaceHorse* h = w->m_card->horse(i);
        l->set_item_text(item, 3, h ? h->name : "");
        l->set_check(item, m_table.candidate[i] != 0);
    }
}

// Copies the ticks of the view into the table and returns their number. Entries beyond the rows of
// the list keep their value. Without a list the result is 0, which refuse_without_ticks() treats
// as nothing ticked.
int CTriWizPages::read_checks() {
    ListView* l = list_view(IDC_CANDIDATES);
    if (!l) return 0;
    int ticked = 0;
    const int n = std::min(l->item_count(), 128);
    for (int i = 0; i < n; ++i) {
        const bool on = l->check(i);
        m_table.candidate[i] = on ? 1 : 0;
        ticked += on;
    }
    return ticked;
}

// Takes in this page's ticks and shows the combinations of the three pages together. Before page 2
// has ticks, runners 1 and 2 ticked on page 1 appear as 1→X→X and 2→X→X.
void CTriWizPages::fill_combinations() {
    read_checks();
    set_item_text(IDC_COUNT, "");
    ListView* l = list_view(IDC_COMBINATIONS);
    if (l) l->delete_all_items();
    CTriWizard* w = wizard();
    if (!w || w->build_combinations(1) <= 0 || !l) return;
    const auto& list = w->m_combinations;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto p = tri_places(list[i]);
        const int item = l->insert_item(static_cast<int>(i), "");
        l->set_item_text(item, 1, place_text(p[0]));
        l->set_item_text(item, 2, "→");
        l->set_item_text(item, 3, place_text(p[1]));
        l->set_item_text(item, 4, "→");
        l->set_item_text(item, 5, place_text(p[2]));
    }
    char b[64];
    // Shows the number of entries, then the complete ones in brackets. With first 1, second 2 and
    // 4, and third 4, the list is 10204 and 10400, so the figures are 2 and 1.
    std::snprintf(b, sizeof b, "合計%5d(%d)点", static_cast<int>(list.size()), tri_complete_count(list));
    set_item_text(IDC_COUNT, b);
}

// Runs the selected theory on the card's race and stores ranks, scores, theory index and name in
// the page's table. The ticks are not touched, so they survive a new prediction. On an early
// return the table and m_predicted stay as they were.
void CTriWizPages::predict() {
    WaitCursor wait;
    fill_candidates();
    CTriWizard* w = wizard();
    ComboBox* cb = combo(IDC_THEORY);
    DeskProgram* program = desk();
    if (!w || !cb || !w->m_card || !w->m_theories || !program) return;
    const int index = cb->cur_sel();
    if (index < 0) return;
    KTheory* theory = w->m_theories->gettheory(index);
    if (!theory) return;
    // Where the engine looks: a card of the database from the card, a user's
    // card neither way (the result, then the card), a special registration both.
    const int mode = w->m_card->mode;
    // Mode 1 gives from_card 0 and special 0, mode 2 gives 1 and 1, and other modes give 1 and 0.
    const int from_card = mode == 1 ? 0 : 1, special = mode == 2 ? 1 : 0;
    const std::uint32_t gp = w->m_goingPace;
    // The low 16 bits hold the going and the high 16 bits the pace, both signed. 0xFFFFFFFF gives
    // -1 and -1, and the engine then receives no conditions. 0xFFFF0002 gives going 2 and pace -1,
    // which is passed on, as one set value is enough.
    const auto going = static_cast<std::int16_t>(gp & 0xFFFF), pace = static_cast<std::int16_t>(gp >> 16);
    tagKCalcInfo info{-1, -1, going, pace};
    tagKCalcInfo* conditions = going == -1 && pace == -1 ? nullptr : &info;
    auto calc = std::unique_ptr<KCalcTheory>(new (std::nothrow) KCalcTheory(&program->m_db));
    if (!calc) return;
    set_item_text(IDC_STATUS, "予想しています。しばらくお待ちください....");
    COptionProperty options;
    // A nonzero result is a failure: the status text is cleared and the function leaves before the
    // table is changed.
    if (calc->exec(theory, w->m_card->racecode, options.m_noUseChiho != 0, options.m_applyFilter != 0, from_card,
                   special, conditions, false) != 0) {
        set_item_text(IDC_STATUS, "");
        return;
    }
    update_theory_master_used(theory->getcode());
    const KTheoryResult* r = calc->getresult();
    for (int i = 0; r && i < 128; ++i) {
        m_table.rank[i] = static_cast<std::uint8_t>(r->rank[i] & 0xFF);
        // The conversion to int drops a fraction, so 87.6 would be kept as 87.
        m_table.score[i] = static_cast<std::uint8_t>(static_cast<int>(r->score[i]));
    }
    m_table.theory = index;
    tri_set_name(m_table, cb->text_at(index));
    calc.reset();
    // Fills the list a second time, now with the new marks and scores from the table.
    fill_candidates();
    set_item_text(IDC_STATUS, "");
    m_predicted = true;
}

void CTriWizPages::reset_checks() {
    if (ListView* l = list_view(IDC_CANDIDATES))
        for (int i = 0; i < l->item_count(); ++i) l->set_check(i, false);
    // The cleared ticks must reach the table before fill_candidates() redraws from it, or the old
    // ticks would come back.
    read_checks();
    fill_candidates();
    fill_combinations();
    if (Window* l = item(IDC_CANDIDATES)) l->set_focus();
}

// Sets the box as well as the flag, so it also works when the call does not come from a click. The
// buttons switch between Next and Finish, and the combinations are rebuilt because the source of
// the third place has changed.
void CTriWizPages::set_same(bool on) {
    if (m_page != 2) return;
    if (Button* b = button(IDC_SAME)) b->set_check(on ? 1 : 0);
    m_same = on;
    set_buttons();
    fill_combinations();
}

void CTriWizPages::show_bets() {
    CTriWizard* w = wizard();
    if (!w) return;
    // Besides checking for a tick, this brings the table up to date for the list that
    // show_combinations() builds.
    if (read_checks() > 0) {
        w->show_combinations();
        return;
    }
    desk_message(this, "候補馬をチェックしてください。", "", win::mb_ok | win::mb_iconinformation);
}

// Returns true when the caller has to stop. As a side effect the ticks are stored in the table,
// which carry_forward() and build_combinations() rely on afterwards.
bool CTriWizPages::refuse_without_ticks() {
    if (read_checks() > 0) return false;
    desk_message(this, select_text, "", win::mb_ok | win::mb_iconinformation);
    if (Window* l = item(IDC_CANDIDATES)) l->set_focus();
    return true;
}

LResult CTriWizPages::on_wizard_next() {
    // -1 keeps the wizard on this page, while 0 lets it move on.
    if (refuse_without_ticks()) return -1;
    if (CTriWizard* w = wizard()) w->carry_forward(m_page);
    return 0;
}

// Ticks alone are not enough: if the same single runner is ticked for every place, no complete bet
// exists and the wizard stays open. Building with flag 0 also leaves m_combinations free of open
// entries for the caller of the wizard.
bool CTriWizPages::on_wizard_finish() {
    CTriWizard* w = wizard();
    if (refuse_without_ticks() || !w) return false;
    if (w->build_combinations(0) <= 0) {
        desk_message(this, zero_text, "", win::mb_ok | win::mb_iconinformation);
        if (Window* l = item(IDC_CANDIDATES)) l->set_focus();
        return false;
    }
    // A failed save does not hold up the finish; the outcome can be read from m_stored.
    w->save_settings();
    return true;
}

bool CTriWizPages::on_command(int id, int code, Handle control) {
    switch (id) {
        case IDC_PREDICT: predict(); return true;
        case IDC_RESET: reset_checks(); return true;
        case IDC_SHOW_BETS: show_bets(); return true;
        case IDC_SAME:
            if (code == bn::clicked) {
                Button* b = button(IDC_SAME);
                set_same(b && b->check() != 0);
            }
            return true;
        default: return PropertyPage::on_command(id, code, control);
    }
}

LResult CTriWizPages::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_CANDIDATES) {
        // The code is tested before the cast, since the larger key structure is present just for
        // key_down notifications.
        const bool space = hdr.code == lvn::key_down &&
                           reinterpret_cast<const ListKeyDown*>(&hdr)->vk == static_cast<unsigned>(vk::space);
        // Posted, so the list can finish handling the click or key and change its tick before
        // fill_combinations() reads it. Ticks set by the program itself do not pass through here,
        // so filling the list does not trigger a rebuild.
        if (hdr.code == nm::click || hdr.code == nm::dbl_clk || space) post_message(handle(), WM_TICKED, 0, 0);
    }
    return PropertyPage::on_notify(hdr);
}

LResult CTriWizPages::window_proc(Message m, WParam w, LParam l) {
    if (m == static_cast<Message>(WM_TICKED)) {
        fill_combinations();
        return 0;
    }
    return PropertyPage::window_proc(m, w, l);
}

// --- the race card's command --------------------------------------------------------

int run_tri_wizard(CDenmaFrame& frame, void* request) {
    auto* rq = static_cast<TriWizardRequest*>(request);
    if (!rq || !rq->card) return id::cancel;
    auto sheet = std::make_shared<CTriWizard>(CTriWizard::caption_text, &frame);
    // Card, theories and conditions must be set before do_modal(), because the pages read them
    // while they are being initialised and shown.
    sheet->m_card = rq->card;
    sheet->m_theories = rq->theories;
    sheet->m_goingPace = rq->going_pace;
    sheet->set_wizard_mode();
    const int answer = sheet->do_modal(&frame);
    // The request is changed on Finish alone. block is a plain pointer to the sheet, and keep
    // shares ownership, so the result outlives this function for as long as the request or another
    // owner holds it.
    if (answer == id::wiz_finish) {
        rq->finished = true;
        rq->block = sheet.get();
        rq->keep = sheet;
    }
    return answer;
}

}  // namespace tfdesk
