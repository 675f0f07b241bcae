// Searches as a person runs them: Ctrl+H with a name pasted into the name
// field (Japanese without an input method), Enter, the result list sorted by
// a click on its header and a row opened by a double click; Ctrl+N with the
// date page's conditions, Enter, then レース集計 (Ctrl+A) from the result
// window, its 人気別成績 tab clicked and its rates read against the runners
// counted in the database by plain SQL.
#include <QTabBar>

#include <algorithm>
#include <cstdlib>

#include "journey.h"
#include "sqlite_rows.h"
#include "tfdesk/find/find_result.h"
#include "tfdesk/search/search.h"
#include "tfdesk/totals/totals.h"
#include "ui/controls.h"

namespace {

using namespace journey;

class JourneySearch : public Journey {
protected:
    std::vector<std::string> sql(const std::string& q) {
        return testsupport::file_rows(folder->root / "dbf" / "zq3db.mdb", q);
    }
    // The column whose header reads head (-1 for none).
    static int column(CTfmatrix& g, const std::string& head) {
        for (int c = 0; c < g.GetColCount(); ++c)
            if (g.GetViewCaption(0, c) == head) return c;
        return -1;
    }
    static std::vector<std::string> column_texts(CTfmatrix& g, int col) {
        std::vector<std::string> out;
        for (int r = 1; r < g.GetRowCount(); ++r) out.push_back(g.GetViewCaption(r, col));
        return out;
    }
    Walk horse_search(const std::string& prefix);
    Walk race_totals();

    // What the walks saw.
    std::string search_title;
    std::vector<std::string> names_before, names_sorted;
    int sorted_col = -2, sort_dir = -1;
    std::string opened_name, profile_title;
    std::vector<std::vector<std::string>> popularity;  // 人気 rows: caption of columns 0..6
    std::string totals_title;
};

Walk JourneySearch::horse_search(const std::string& prefix) {
    press(Qt::Key_H, Qt::ControlModifier);
    JOURNEY_WAIT(shown<tfdesk::CSearchDlg>(), "検索 after Ctrl+H");
    tfdesk::CSearchDlg* d = shown<tfdesk::CSearchDlg>();
    search_title = d->text();
    // The name field clicked, the name pasted, Enter: 検索 is the default.
    ui::Window* name = d->shown_page().item(2331);
    JOURNEY_ASSERT(name);
    click(name->widget(), name->widget()->rect().center());
    paste(prefix);
    co_await taken();
    shot(d->widget(), "horse_search.png");
    // The list opens behind the dialog, which stays (表示後ﾀﾞｲｱﾛｸﾞﾎﾞｯｸｽを閉じる
    // is off) until Esc.
    press(Qt::Key_Return);
    JOURNEY_WAIT(frame().active_zq() && frame().active_zq()->m_kind == 13, "the horse list");
    press(Qt::Key_Escape);
    JOURNEY_WAIT(!shown<tfdesk::CSearchDlg>(), "検索 closed by Esc");
    co_await settled();
    auto* list = dynamic_cast<tfdesk::CFindFrame*>(frame().active_zq());
    JOURNEY_ASSERT(list && list->grid());
    CTfmatrix& g = *list->grid();
    const int col = column(g, "馬名");
    JOURNEY_ASSERT(col >= 0);
    names_before = column_texts(g, col);
    // The header of 馬名 clicked: the list in the order of the names.
    click(g.widget(), cell_point(g, 0, col));
    JOURNEY_WAIT(g.GetSortCol() == col, "the list sorted by 馬名");
    co_await settled();
    sorted_col = col;
    sort_dir = g.GetSortDir();
    names_sorted = column_texts(g, col);
    shot(top(), "horse_list.png");
    // The third row double-clicked: its horse's profile.
    JOURNEY_ASSERT(g.GetRowCount() > 3);
    opened_name = g.GetViewCaption(3, col);
    click(g.widget(), cell_point(g, 3, col), Qt::LeftButton, true);
    JOURNEY_WAIT(frame().active_zq() && frame().active_zq()->m_kind == 1, "the horse's profile");
    profile_title = frame().active_zq()->m_title;
    shot(top(), "horse_from_list.png");
}

Walk JourneySearch::race_totals() {
    press(Qt::Key_N, Qt::ControlModifier);
    JOURNEY_WAIT(shown<tfdesk::CSearchDlg>(), "検索 after Ctrl+N");
    co_await taken();
    shot(shown<tfdesk::CSearchDlg>()->widget(), "date_search.png");
    press(Qt::Key_Return);
    JOURNEY_WAIT(frame().active_zq() && frame().active_zq()->m_kind == 17, "the race list");
    press(Qt::Key_Escape);
    JOURNEY_WAIT(!shown<tfdesk::CSearchDlg>(), "検索 closed by Esc");
    co_await settled();
    shot(top(), "race_list.png");
    press(Qt::Key_A, Qt::ControlModifier);
    JOURNEY_WAIT(dynamic_cast<tfdesk::CRaceTotalFrame*>(frame().active_zq()), "レース集計");
    co_await settled();
    auto* t = dynamic_cast<tfdesk::CRaceTotalFrame*>(frame().active_zq());
    totals_title = t->m_title;
    auto* bar = qobject_cast<QTabBar*>(t->view()->item(tfdesk::CRaceTotalView::IDC_TAB)->widget());
    JOURNEY_ASSERT(bar);
    int tab = -1;
    for (int i = 0; i < bar->count(); ++i)
        if (cp(bar->tabText(i)) == "人気別成績") tab = i;
    JOURNEY_ASSERT(tab >= 0);
    click(bar, bar->tabRect(tab).center());
    JOURNEY_WAIT(bar->currentIndex() == tab, "the 人気別成績 tab");
    co_await settled();
    shot(top(), "race_totals_popularity.png");
    CTfmatrix* g = t->view()->grid(tab);
    JOURNEY_ASSERT(g);
    for (int r = 0; r < g->GetRowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c <= 6; ++c) row.push_back(g->GetViewCaption(r, c));
        popularity.push_back(row);
    }
}

TEST_F(JourneySearch, APastedNameFindsHorsesTheHeaderSortsThemAndADoubleClickOpensOne) {
    start_program("journey-horse-search");
    // The commonest first two characters of the horses' names (two
    // double-byte characters: four bytes of the stored text).
    auto common = sql("select substr(cast(KBAMEI as blob),1,4) k, count(*) c from ZQHORSE group by k "
                      "order by c desc, k limit 1");
    ASSERT_EQ(common.size(), 1u);
    const std::string prefix = common[0].substr(0, common[0].find('|'));
    ASSERT_EQ(prefix.size(), 4u);
    ASSERT_EQ(win::char_len(prefix.data()), 2);
    ASSERT_EQ(win::char_len(prefix.data() + 2), 2);
    auto expected = sql("select KBAMEI from ZQHORSE where substr(cast(KBAMEI as blob),1,4)=cast('" + prefix +
                        "' as blob) order by cast(KBAMEI as blob)");
    ASSERT_GE(expected.size(), 4u);
    run(horse_search(prefix));
    EXPECT_EQ(search_title, "検索");
    std::vector<std::string> names = names_before;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected) << "the horses whose names begin with the text";
    EXPECT_EQ(sort_dir, 1) << "ascending after one click";
    EXPECT_TRUE(std::is_sorted(names_sorted.begin(), names_sorted.end()));
    EXPECT_FALSE(opened_name.empty());
    EXPECT_NE(profile_title.find(opened_name), std::string::npos) << win::cp932_to_utf8(profile_title);
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

TEST_F(JourneySearch, RaceTotalsOfADateSearchShowTheRatesOfTheRunnersInTheDatabase) {
    start_program("journey-race-totals");
    run(race_totals());
    ASSERT_GE(popularity.size(), 2u);
    EXPECT_EQ(popularity[0][5], "勝率");
    EXPECT_EQ(popularity[0][6], "連対率");
    // The date page's conditions as they stand cover every race of the
    // world: per popularity the wins and the first two over the runs, a
    // scratched or excluded runner (result code 34 or 35) no run.
    auto counts = sql("select cast(NINKI as int) k, sum(cast(CYAKJUN as int)=1), sum(cast(CYAKJUN as int)=2), "
                      "count(*) from ZQSEI2 where coalesce(CYAKFUK,'') not in ('34','35') group by k order by k");
    ASSERT_FALSE(counts.empty());
    // Tenths of a percent, rounded half up.
    auto rate = [](long long x, long long n) {
        const long long v = (2000 * x + n) / (2 * n);
        return std::to_string(v / 10) + "." + std::to_string(v % 10) + "%";
    };
    int checked = 0;
    for (const std::string& line : counts) {
        std::vector<long long> v;
        for (std::size_t at = 0; at <= line.size();) {
            std::size_t end = line.find('|', at);
            if (end == std::string::npos) end = line.size();
            v.push_back(std::atoll(line.substr(at, end - at).c_str()));
            at = end + 1;
        }
        const int k = static_cast<int>(v[0]);
        if (k < 1 || k >= static_cast<int>(popularity.size())) continue;
        SCOPED_TRACE(k);
        EXPECT_EQ(popularity[k][1], std::to_string(v[1]));
        EXPECT_EQ(popularity[k][2], std::to_string(v[2]));
        EXPECT_EQ(popularity[k][5], rate(v[1], v[3])) << "勝率";
        EXPECT_EQ(popularity[k][6], rate(v[1] + v[2], v[3])) << "連対率";
        ++checked;
    }
    EXPECT_GE(checked, 10);
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

}  // namespace
