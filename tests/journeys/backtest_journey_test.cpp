// A back-test as a person runs it: Ctrl+N, Enter for the race list, Ctrl+C
// (回収率計算) from it; the slow theory chosen, Tab to 実行 and Enter, and
// Esc pressed while its progress dialog runs: the run stops, the progress
// dialog goes and the theory dialog stays alone, 実行 with the keyboard; then the quick theory run to its end: the
// result window's summary, its daily and monthly lists and graphs, checked
// against the races and days counted in the database by plain SQL.
// The object model before Qt's headers, whose "slots" would clash with it.
#include "tfcore/KKaishu.h"
// clang-format off
#include <QTabBar>
// clang-format on

#include <algorithm>

#include "journey.h"
#include "journey_pages.h"
#include "sqlite_rows.h"
#include "tfdesk/find/find_result.h"
#include "tfdesk/backtest/kaishu.h"
#include "tfdesk/backtest/kaishu_frame.h"
#include "tfdesk/search/search.h"
#include "ui/controls.h"

namespace {

using namespace journey;
using tfdesk::CKaishuDlg;
using tfdesk::CKaishuFrame;
using tfdesk::CKaishuProgressDlg;

class JourneyBacktest : public Journey {
protected:
    std::vector<std::string> sql(const std::string& q) {
        return testsupport::file_rows(folder->root / "dbf" / "zq3db.mdb", q);
    }
    std::vector<CKaishuFrame*> results() {
        std::vector<CKaishuFrame*> out;
        for (tfdesk::CZqFrame* z : frame().zq_children())
            if (auto* k = dynamic_cast<CKaishuFrame*>(z)) out.push_back(k);
        return out;
    }
    static QAbstractItemView* theory_list(CKaishuDlg& d) {
        return qobject_cast<QAbstractItemView*>(d.item(tfdesk::CTheorySelDlg::IDC_LIST)->widget());
    }
    int theory_row(CKaishuDlg& d, const std::string& name) {
        QAbstractItemView* v = theory_list(d);
        for (int r = 0; v && r < v->model()->rowCount(); ++r)
            if (cp(v->model()->index(r, 0).data().toString()) == name) return r;
        return -1;
    }

    Walk stop_then_run();

    // What the walk saw.
    std::string dialog_title, progress_title, race_at_esc, count_at_esc;
    bool progress_gone = false, theory_dialog_alone = false, no_result_after_esc = false;
    int dialogs_after_esc = -1, focus_after_esc = 0;
    std::vector<std::string> summary;
    std::vector<std::string> tab_texts;
    int day_rows = -1, month_rows = -1;
    std::size_t day_points = 0, month_points = 0;
    std::string result_title;
};

Walk JourneyBacktest::stop_then_run() {
    DeskFolder::set_option("CLOSEDLG", 1);
    press(Qt::Key_N, Qt::ControlModifier);
    JOURNEY_WAIT(shown<tfdesk::CSearchDlg>(), "検索 after Ctrl+N");
    press(Qt::Key_Return);
    JOURNEY_WAIT(frame().active_zq() && frame().active_zq()->m_kind == 17 && !shown<tfdesk::CSearchDlg>(),
                 "the race list, the dialog closed");
    co_await settled();

    // 回収率計算: the slow theory chosen by its row, Enter.
    press(Qt::Key_C, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CKaishuDlg>(), "回収率計算 after Ctrl+C");
    CKaishuDlg* d = shown<CKaishuDlg>();
    QPointer<QWidget> theories = d->widget();
    dialog_title = modal_title();
    const int slow = theory_row(*d, "単勝最適化（自動作成）"), quick = theory_row(*d, "手作り理論（人気と近走）");
    JOURNEY_ASSERT(slow >= 0 && quick >= 0);
    click_row(theory_list(*d), slow);
    shot(d->widget(), "backtest_theories.png");
    // Tab to 実行, Enter on it.
    press(Qt::Key_Tab);
    press(Qt::Key_Return);
    // Esc once the run shows its second race.
    JOURNEY_WAIT(shown<CKaishuProgressDlg>(), "the progress dialog");
    progress_title = shown<CKaishuProgressDlg>()->text();
    JOURNEY_WAIT(shown<CKaishuProgressDlg>() &&
                     shown<CKaishuProgressDlg>()->item_text(CKaishuProgressDlg::IDC_TIME).find(" 2 / ") !=
                         std::string::npos,
                 "the second race under way");
    shot(shown<CKaishuProgressDlg>()->widget(), "backtest_progress.png");
    interrupt(Qt::Key_Escape);
    JOURNEY_WAIT(!shown<CKaishuProgressDlg>(), "the progress dialog gone after Esc");
    progress_gone = true;
    co_await settled();
    JOURNEY_ASSERT(theories && theories->isVisible());
    dialogs_after_esc = static_cast<int>(open_dialogs().size());
    theory_dialog_alone = dialogs_after_esc == 1 && shown<CKaishuDlg>() == d;
    // The dialog, disabled during the run, gives the keyboard back to 実行.
    focus_after_esc = ui::Window::focus() ? ui::Window::focus()->id() : 0;
    no_result_after_esc = results().empty();
    count_at_esc = d->m_pKaishu ? d->m_pKaishu->total[0] : "(none)";
    shot(d->widget(), "backtest_after_esc.png");

    // The quick theory to its end: the result window.
    click_row(theory_list(*d), quick);
    press(Qt::Key_Return);
    JOURNEY_WAIT(results().size() == 1 && !shown<CKaishuDlg>() && !shown<CKaishuProgressDlg>(),
                 "the result window, the dialogs closed");
    co_await settled();
    CKaishuFrame* r = results().front();
    result_title = r->m_title;
    CPageView* s = summary_of(*r);
    JOURNEY_ASSERT(s);
    summary = page_cells(s->page(0), true);
    shot(top(), "backtest_result.png");
    tfdesk::CKaishuView* v = r->view();
    JOURNEY_ASSERT(v);
    auto* bar = qobject_cast<QTabBar*>(v->item(tfdesk::CKaishuView::IDC_TAB)->widget());
    JOURNEY_ASSERT(bar && bar->count() == 8);
    for (int i = 0; i < bar->count(); ++i) tab_texts.push_back(cp(bar->tabText(i)));
    // The lists and the graphs, each by a click on its tab.
    for (int tab : {4, 5, 6, 7}) {
        click(bar, bar->tabRect(tab).center());
        JOURNEY_WAIT(bar->currentIndex() == tab, "tab " + std::to_string(tab));
        co_await settled();
        shot(top(), "backtest_tab" + std::to_string(tab) + ".png");
        switch (tab) {
            case 4: day_rows = v->rate_grid(0)->GetRowCount() - 1; break;
            case 5: day_points = v->graph(0)->painted_points().size(); break;
            case 6: month_rows = v->rate_grid(1)->GetRowCount() - 1; break;
            default: month_points = v->graph(1)->painted_points().size(); break;
        }
    }
}

TEST_F(JourneyBacktest, EscStopsTheRunAndAFullRunShowsItsRacesDaysAndGraphs) {
    start_program("journey-backtest");
    run(stop_then_run(), 120000);
    EXPECT_EQ(dialog_title, "回収率計算");
    EXPECT_EQ(progress_title, "回収率計算実行中");
    EXPECT_TRUE(progress_gone);
    EXPECT_EQ(dialogs_after_esc, 1) << "the theory dialog alone, no second dialog";
    EXPECT_TRUE(theory_dialog_alone);
    EXPECT_EQ(focus_after_esc, ui::id::ok) << "実行 has the keyboard again after the stopped run";
    EXPECT_TRUE(no_result_after_esc) << "a stopped run opens no window";
    EXPECT_EQ(count_at_esc, "") << "the stopped run counted nothing";
    EXPECT_EQ(result_title, "回収率集計");
    // The date page as it stands covers every race of the world.
    auto races = sql("select count(*) from ZQSEI1");
    auto days = sql("select count(distinct NEGAHI) from ZQSEI1");
    auto months = sql("select count(distinct cast(NEGAHI as int) / 100) from ZQSEI1");
    ASSERT_EQ(races.size(), 1u);
    // 条件一致レース is followed by its count.
    auto at = std::find(summary.begin(), summary.end(), std::string("条件一致レース"));
    ASSERT_NE(at, summary.end());
    ASSERT_NE(at + 1, summary.end());
    EXPECT_EQ(*(at + 1), races[0]);
    EXPECT_EQ(tab_texts, (std::vector<std::string>{"内訳１", "内訳２", "内訳３", "的中レース一覧", "日付別", "日別グラフ",
                                                  "月別", "月別グラフ"}));
    EXPECT_EQ(std::to_string(day_rows), days[0]);
    EXPECT_EQ(std::to_string(day_points), days[0]);
    EXPECT_EQ(std::to_string(month_rows), months[0]);
    EXPECT_EQ(std::to_string(month_points), months[0]);
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

}  // namespace
