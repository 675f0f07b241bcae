// Bets as a person makes them: a race card by Ctrl+D; its ３連単ｳｨｻﾞｰﾄﾞ
// from the 拡張コマンド menu walked by keys (Space ticks a runner in the
// candidate list, Down goes to the next, Enter goes on and finishes) to the
// trifecta window; its 買い目の出力 to a .kmi file named in the output
// dialog, the file's lines checked against the combinations ticked; the
// card's odds simulator.
#include <QAbstractItemView>

#include <fstream>
#include <set>

#include "journey.h"
#include "page_impl.h"
#include "sqlite_rows.h"
#include "tfdesk/CDenmaFrame.h"
#include "tfdesk/CDenmaSearchDlg.h"
#include "tfdesk/CKaimeOutDlg.h"
#include "tfdesk/oddssim.h"
#include "tfdesk/triyosou.h"
#include "ui/controls.h"
#include "ui/propsheet.h"

namespace {

using namespace journey;
using tfdesk::CDenmaFrame;
using tfdesk::CDenmaSearchDlg;
using tfdesk::CTriWizard;
using tfdesk::CTriWizPages;
using tfdesk::CTriYosouFrame;

class JourneyBets : public Journey {
protected:
    template <class F>
    std::vector<F*> windows() {
        std::vector<F*> out;
        for (tfdesk::CZqFrame* z : frame().zq_children())
            if (auto* c = dynamic_cast<F*>(z)) out.push_back(c);
        return out;
    }
    static QAbstractItemView* view_of(ui::Window* w) { return w ? qobject_cast<QAbstractItemView*>(w->widget()) : nullptr; }
    // The texts of a page's tables, cell by cell.
    static std::vector<std::string> page_cells(const PageObject* page) {
        std::vector<std::string> out;
        if (!page) return out;
        for (const PageLine& line : page->lines)
            for (const auto& item : line.items)
                if (auto* table = dynamic_cast<const PageTable*>(item.get()))
                    for (const tfcanvas::TableCell& c : table->cells)
                        if (c.used) out.push_back(c.text);
        return out;
    }
    static CPageView* summary_of(ui::Window& w) {
        for (QWidget* c : w.widget()->findChildren<QWidget*>())
            if (auto* p = dynamic_cast<CPageView*>(ui::Window::from_widget(c))) return p;
        return nullptr;
    }

    Walk trifecta();

    // What the walk saw.
    std::string race_key, wizard_title, tri_title, out_title;
    std::vector<std::vector<std::string>> ticked;  // per page, the horse numbers ticked (as the list shows them)
    std::vector<int> pages_seen;
    std::vector<std::string> summary;
    fs::path kmi;
    std::string oddssim_title;
    std::vector<std::string> oddssim_names;
};

Walk JourneyBets::trifecta() {
    DeskFolder::set_option("CLOSEDLG", 1);
    press(Qt::Key_D, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CDenmaSearchDlg>(), "出馬表検索 after Ctrl+D");
    click_row(view_of(shown<CDenmaSearchDlg>()->item(CDenmaSearchDlg::IDC_LIST1)), 0);
    press(Qt::Key_Return);
    JOURNEY_WAIT(windows<CDenmaFrame>().size() == 1 && !shown<CDenmaSearchDlg>(), "the card");
    co_await settled();
    CDenmaFrame* card = windows<CDenmaFrame>().front();
    race_key = card->m_key;

    click_menu("拡張コマンド(&E)");
    JOURNEY_WAIT(popup_open(), "the 拡張コマンド menu");
    click_item("３連単ｳｨｻﾞｰﾄﾞ(&I)...");
    JOURNEY_WAIT(shown<CTriWizard>(), "the trifecta wizard");
    CTriWizard* w = shown<CTriWizard>();
    wizard_title = modal_title();
    // Page 1: runners 1 and 2 for first; page 2 adds 3 to what it carries;
    // page 3 goes on with what it carries. Space and Down in the list.
    const std::vector<std::vector<int>> ticks = {{0, 1}, {2}, {}};
    for (int page = 0; page < 3; ++page) {
        JOURNEY_WAIT(w->active_index() == page, "page " + std::to_string(page + 1));
        co_await settled();
        pages_seen.push_back(w->active_index());
        CTriWizPages& p = w->page_of(page + 1);
        QAbstractItemView* list = view_of(p.item(CTriWizPages::IDC_CANDIDATES));
        JOURNEY_ASSERT(list && list->model()->rowCount() >= 3);
        // Tab until the list has the focus.
        auto in_list = [list] {
            return QApplication::focusWidget() == list || QApplication::focusWidget() == list->viewport();
        };
        for (int tabs = 0; tabs < 12 && !in_list(); ++tabs) {
            press(Qt::Key_Tab);
            co_await settled();
        }
        JOURNEY_ASSERT(in_list());
        int at = list->currentIndex().isValid() ? list->currentIndex().row() : 0;
        if (!list->currentIndex().isValid()) press(Qt::Key_Home);
        for (int row : ticks[static_cast<std::size_t>(page)]) {
            for (; at < row; ++at) press(Qt::Key_Down);
            press(Qt::Key_Space);
        }
        co_await settled();
        std::vector<std::string> on;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
                on.push_back(cp(list->model()->index(r, 0).data().toString()));
        ticked.push_back(on);
        shot(w->widget(), "bets_wizard_page" + std::to_string(page + 1) + ".png");
        press(Qt::Key_Return);
    }
    JOURNEY_WAIT(!shown<CTriWizard>() && windows<CTriYosouFrame>().size() == 1, "the trifecta window");
    co_await settled();
    CTriYosouFrame* tri = windows<CTriYosouFrame>().front();
    tri_title = tri->m_title;
    if (CPageView* s = summary_of(*tri)) summary = page_cells(s->page(0));
    shot(top(), "bets_trifecta.png");

    // 買い目の出力: the file's name typed in place of the one offered, Enter.
    click_menu("拡張コマンド(&E)");
    JOURNEY_WAIT(popup_open(), "the trifecta window's 拡張コマンド menu");
    click_item("買い目の出力(&O)...");
    JOURNEY_WAIT(shown<tfdesk::CKaimeOutDlg>(), "the output dialog");
    auto* out = shown<tfdesk::CKaimeOutDlg>();
    out_title = modal_title();
    JOURNEY_ASSERT(out->button(tfdesk::CKaimeOutDlg::IDC_FILE)->check() == 1);
    QWidget* name = out->item(tfdesk::CKaimeOutDlg::IDC_NAME)->widget();
    click(name, name->rect().center());
    press(Qt::Key_A, Qt::ControlModifier);
    type(kmi.string());
    co_await taken();
    shot(out->widget(), "bets_output.png");
    press(Qt::Key_Return);
    JOURNEY_WAIT(!shown<tfdesk::CKaimeOutDlg>() && fs::exists(kmi), "the bet file written");
    co_await settled();

    // The card again by the window menu's list, its odds simulator.
    click(card->sub_window(), QPoint(card->sub_window()->width() / 2, 10));
    JOURNEY_WAIT(frame().active_zq() == card, "the card active again");
    click_menu("拡張コマンド(&E)");
    JOURNEY_WAIT(popup_open(), "the card's 拡張コマンド menu");
    click_item("ｵｯｽﾞｼﾐｭﾚｰﾀ(&0)");
    JOURNEY_WAIT(windows<tfdesk::COddssimFrame>().size() == 1, "the odds simulator");
    co_await settled();
    auto* sim = windows<tfdesk::COddssimFrame>().front();
    oddssim_title = sim->m_title;
    for (CTfmatrix* g : grids_in(*sim))
        for (int r = 1; r < g->GetRowCount(); ++r)
            for (int c = 0; c < g->GetColCount(); ++c) oddssim_names.push_back(g->GetViewCaption(r, c));
    shot(top(), "bets_oddssim.png");
}

TEST_F(JourneyBets, TheTrifectaWizardByKeysItsBetFileAndTheOddsSimulator) {
    start_program("journey-bets");
    kmi = folder->root / "journey.kmi";
    run(trifecta(), 120000);
    EXPECT_EQ(wizard_title, "３連単予想ウィザード");
    EXPECT_EQ(pages_seen, (std::vector<int>{0, 1, 2}));
    // Ticked: first 1, 2; second 1, 2, 3 (page 1's carried and 3); third the same.
    ASSERT_EQ(ticked.size(), 3u);
    for (const auto& t : ticked) ASSERT_FALSE(t.empty());
    EXPECT_EQ(ticked[0].size(), 2u);
    EXPECT_EQ(ticked[1].size(), 3u);
    EXPECT_EQ(ticked[2], ticked[1]);
    EXPECT_NE(tri_title.find("３連単予想"), std::string::npos) << win::cp932_to_utf8(tri_title);
    // The combinations by hand: first of {1,2}, second and third of {1,2,3},
    // all three different.
    const std::vector<std::array<int, 3>> bets = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}};
    for (const auto& b : bets) {
        char t[16];
        std::snprintf(t, sizeof t, "%2d-%2d-%2d", b[0], b[1], b[2]);
        EXPECT_NE(std::find(summary.begin(), summary.end(), std::string(t)), summary.end()) << t << " in the summary";
    }
    // The file: the race, kind 7 and the three numbers, a line each, CR LF.
    std::ifstream in(kmi, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string want;
    for (const auto& b : bets) {
        char t[16];
        std::snprintf(t, sizeof t, "7%02d%02d%02d\r\n", b[0], b[1], b[2]);
        want += race_key.substr(0, 12) + t;
    }
    EXPECT_EQ(bytes, want);
    // The simulator lists the race's runners as the database holds them.
    EXPECT_NE(oddssim_title.find("オッズ"), std::string::npos) << win::cp932_to_utf8(oddssim_title);
    auto horses = testsupport::file_rows(folder->root / "dbf" / "zq3db.mdb",
                                         "select KBAMEI from ZQDEN2 where RACECD = '" + race_key.substr(0, 12) + "'");
    ASSERT_GE(horses.size(), 3u);
    for (const std::string& h : horses)
        EXPECT_TRUE(std::any_of(oddssim_names.begin(), oddssim_names.end(),
                                [&](const std::string& c) { return c.find(h) != std::string::npos; }))
            << win::cp932_to_utf8(h) << " in the simulator";
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

}  // namespace
