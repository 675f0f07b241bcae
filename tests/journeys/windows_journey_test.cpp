// Many windows as a person opens them: eleven race cards from 出馬表検索
// (each race clicked, Enter), the window menu listing and activating every
// one of them (the tenth and eleventh through その他のウィンドウ), then
// 重ねて表示 and 並べて表示 from the window menu's letters: every child keeps
// a size a person can use.
#include <QAbstractItemView>
#include <QListWidget>
#include <QMdiArea>

#include "journey.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "ui/frame.h"

namespace {

using namespace journey;
using tfdesk::CDenmaSearchDlg;

constexpr int windows = 11;

class JourneyWindows : public Journey {
protected:
    Walk open_many();
    Walk menu_activates_each();
    Walk arrange(Qt::Key letter, std::vector<QRect>& out, const std::string& picture);
    // The children's frames as they stand in the area.
    std::vector<QRect> child_rects() {
        std::vector<QRect> out;
        for (tfdesk::CZqFrame* z : frame().zq_children()) out.push_back(z->sub_window()->geometry());
        return out;
    }
    QMenu* window_menu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

    std::vector<std::string> titles;       // the children's titles in opening order
    std::vector<std::string> listed;       // the window menu's child items
    std::vector<std::string> activated;    // the active child after each choice
    std::vector<std::string> more_rows;    // その他のウィンドウ's list
    std::vector<QRect> cascaded, tiled;
    QSize area;
    int title_height = 0;
};

Walk JourneyWindows::open_many() {
    DeskFolder::set_option("CLOSEDLG", 0);
    press(Qt::Key_D, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CDenmaSearchDlg>(), "出馬表検索");
    CDenmaSearchDlg* d = shown<CDenmaSearchDlg>();
    auto* days = qobject_cast<QListWidget*>(d->item(CDenmaSearchDlg::IDC_DAYS)->widget());
    JOURNEY_ASSERT(days);
    // Races of the listed days, day after day, until there are enough.
    for (int day = 0; day < days->count() && static_cast<int>(frame().zq_children().size()) < windows; ++day) {
        click_row(days, day);
        co_await settled();
        for (int list = 0; list < 3; ++list) {
            auto* races = qobject_cast<QAbstractItemView*>(d->item(CDenmaSearchDlg::IDC_LIST1 + list)->widget());
            if (!races || !races->isEnabled()) continue;
            for (int r = 0; r < races->model()->rowCount(); ++r) {
                const std::size_t had = frame().zq_children().size();
                if (static_cast<int>(had) == windows) break;
                click_row(races, r);
                press(Qt::Key_Return);
                JOURNEY_WAIT(frame().zq_children().size() == had + 1, "another card");
            }
        }
    }
    JOURNEY_ASSERT(static_cast<int>(frame().zq_children().size()) == windows);
    press(Qt::Key_Escape);
    JOURNEY_WAIT(!shown<CDenmaSearchDlg>(), "出馬表検索 closed");
    for (tfdesk::CZqFrame* z : frame().zq_children()) titles.push_back(z->m_title);
}

Walk JourneyWindows::menu_activates_each() {
    // The first nine by their items (the menu numbers them 1 to 9).
    for (int i = 0; i < 9; ++i) {
        press(Qt::Key_W, Qt::AltModifier);
        JOURNEY_WAIT(window_menu(), "ｳｨﾝﾄﾞｳ");
        QMenu* m = window_menu();
        std::vector<QAction*> kids;
        for (QAction* a : m->actions()) {
            int id = a->data().toInt();
            if (id >= ui::cmd::first_mdi_child && id < ui::cmd::mdi_more_windows) kids.push_back(a);
        }
        if (i == 0)
            for (QAction* a : kids) listed.push_back(cp(a->text()));
        JOURNEY_ASSERT(static_cast<int>(kids.size()) > i);
        // The item reads "&<n> <title>": that window becomes the active one.
        const std::string chosen = cp(kids[static_cast<std::size_t>(i)]->text()).substr(3);
        click(m, m->actionGeometry(kids[static_cast<std::size_t>(i)]).center());
        JOURNEY_WAIT(!popup_open(), "the menu closed");
        co_await until([&] { return active_child_title() == chosen; }, "the chosen window active");
        activated.push_back(active_child_title());
    }
    // The others through その他のウィンドウ: a row chosen by keys, Enter.
    for (int i = 9; i < windows; ++i) {
        press(Qt::Key_W, Qt::AltModifier);
        JOURNEY_WAIT(window_menu(), "ｳｨﾝﾄﾞｳ");
        QMenu* m = window_menu();
        QAction* more = nullptr;
        for (QAction* a : m->actions())
            if (a->data().toInt() == ui::cmd::mdi_more_windows) more = a;
        JOURNEY_ASSERT(more);
        click(m, m->actionGeometry(more).center());
        JOURNEY_WAIT(QApplication::activeModalWidget(), "ウィンドウの選択");
        ui::Dialog* d = open_dialogs().front();
        auto* list = qobject_cast<QListWidget*>(d->item(100)->widget());
        JOURNEY_ASSERT(list);
        if (i == 9) {
            for (int r = 0; r < list->count(); ++r) more_rows.push_back(cp(list->item(r)->text()));
            more_rows.insert(more_rows.begin(), d->text());
        }
        const std::string chosen = cp(list->item(i)->text());
        click_row(list, i);
        press(Qt::Key_Return);
        JOURNEY_WAIT(!QApplication::activeModalWidget(), "ウィンドウの選択 closed");
        co_await until([&] { return active_child_title() == chosen; }, "the chosen window active");
        activated.push_back(active_child_title());
    }
}

Walk JourneyWindows::arrange(Qt::Key letter, std::vector<QRect>& out, const std::string& picture) {
    press(Qt::Key_W, Qt::AltModifier);
    JOURNEY_WAIT(window_menu(), "ｳｨﾝﾄﾞｳ");
    press(letter);
    JOURNEY_WAIT(!popup_open(), "the menu closed");
    co_await settled();
    out = child_rects();
    area = frame().mdi_client().area()->viewport()->size();
    if (QMdiSubWindow* s = frame().mdi_client().area()->subWindowList().value(0); s && s->widget())
        title_height = s->widget()->mapTo(s, QPoint(0, 0)).y();
    shot(top(), picture);
}

TEST_F(JourneyWindows, TheWindowMenuReachesElevenCardsAndCascadeAndTileKeepThemUsable) {
    start_program("journey-windows");
    // Each part is a walk of its own, run in turn.
    run(open_many());
    ASSERT_EQ(static_cast<int>(titles.size()), windows);
    run(menu_activates_each());
    run(arrange(Qt::Key_C, cascaded, "cascade.png"));
    run(arrange(Qt::Key_T, tiled, "tile.png"));

    // The menu lists nine children: the first eight and, while the active
    // child is none of the first nine, the active one (the last opened).
    ASSERT_EQ(listed.size(), 9u);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const std::string& want = titles[i < 8 ? i : titles.size() - 1];
        EXPECT_EQ(listed[i], "&" + std::to_string(i + 1) + " " + want) << i;
    }
    EXPECT_EQ(activated, titles);
    ASSERT_EQ(more_rows.size(), static_cast<std::size_t>(windows) + 1);
    EXPECT_EQ(more_rows[0], "ウィンドウの選択");
    EXPECT_EQ(std::vector<std::string>(more_rows.begin() + 1, more_rows.end()), titles);

    // Usable: inside the area, at least a quarter of its width and a fifth
    // of its height cascaded; tiled, the area shared with nothing too small
    // to read a line (a tenth of it in either direction at least).
    ASSERT_EQ(static_cast<int>(cascaded.size()), windows);
    for (const QRect& r : cascaded) {
        EXPECT_GE(r.width(), area.width() / 4) << r.width();
        EXPECT_GE(r.height(), area.height() / 5) << r.height();
        // The whole title bar in the area, its close box included.
        EXPECT_GE(r.left(), 0);
        EXPECT_GE(r.top(), 0);
        EXPECT_LE(r.left() + r.width(), area.width()) << "the close box out of reach at " << r.left();
        EXPECT_LE(r.top() + title_height, area.height()) << r.top();
    }
    ASSERT_EQ(static_cast<int>(tiled.size()), windows);
    for (const QRect& r : tiled) {
        EXPECT_GE(r.width(), area.width() / 10) << r.width();
        EXPECT_GE(r.height(), area.height() / 10) << r.height();
        EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

}  // namespace
