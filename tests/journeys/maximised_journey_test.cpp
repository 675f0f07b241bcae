// Maximised race cards as a person keeps them: a card maximised by its
// title bar's button, then 更新 clicked in the extension box; cards opened
// while the maximised style is stored from the last session, 更新 again
// and another card from 出馬表検索. Each card fills the frame's area as the
// real frame shows it, not only in the router's state.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include "journey.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/shell/CMainFrame.h"
#include "ui/controls.h"

namespace {

using namespace journey;
using tfdesk::CDenmaFrame;
using tfdesk::CDenmaSearchDlg;

class JourneyMaximised : public Journey {
protected:
    // scripts/run's start, with the child style the last session stored.
    void start_stored(const std::string& name, std::uint32_t child_style) {
        start(name, [child_style](const fs::path& root) {
            for (const char* d : {"data", "patdata"})
                fs::copy(fs::path(TFDESK_WORLD) / d, root / d,
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            DeskFolder::set_option("CHILDSTYLE", static_cast<int>(child_style));
        });
        if (HasFatalFailure()) return;
        frame().show();
        main_window = frame().widget();
        QApplication::setActiveWindow(frame().widget());
        frame().widget()->activateWindow();
        guitest::app().process_events();
    }
    std::vector<CDenmaFrame*> cards() { return children_of<CDenmaFrame>(); }
    // How a card stands in the area, as the area shows it.
    struct Seen {
        std::string what;
        bool maximised = false, fills = false, active = false;
        std::string geometry;  // the card's frame in the area's viewport
    };
    Seen look(const std::string& what, CDenmaFrame* card) {
        Seen s;
        s.what = what;
        QMdiSubWindow* sub = card ? card->sub_window() : nullptr;
        if (!sub) return s;
        QMdiArea* area = frame().mdi_client().area();
        s.maximised = sub->isMaximized() && sub->isVisible();
        s.fills = sub->geometry() == area->viewport()->rect();
        s.active = area->activeSubWindow() == sub && frame().active_zq() == card;
        const QRect g = sub->geometry(), v = area->viewport()->rect();
        s.geometry = std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
                     std::to_string(g.height()) + " in " + std::to_string(v.width()) + "x" + std::to_string(v.height());
        return s;
    }
    static QPoint title_button(QMdiSubWindow* w, QStyle::SubControl which) {
        QStyleOptionTitleBar o;
        o.initFrom(w);
        o.subControls = QStyle::SC_All;
        o.titleBarFlags = w->windowFlags();
        o.titleBarState = w->windowState();
        o.rect = QRect(0, 0, w->width(), w->style()->pixelMetric(QStyle::PM_TitleBarHeight, &o, w));
        return w->style()->subControlRect(QStyle::CC_TitleBar, &o, which, w).center();
    }

    // A race of 出馬表検索's first list by Ctrl+D, a click and Enter.
    Walk open_race(int row);
    // 更新 clicked in the extension box: the card made again in its place.
    Walk refresh();
    Walk maximise_by_title_bar();

    std::vector<Seen> seen;
};

Walk JourneyMaximised::open_race(int row) {
    DeskFolder::set_option("CLOSEDLG", 1);
    const std::size_t had = cards().size();
    press(Qt::Key_D, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CDenmaSearchDlg>(), "出馬表検索 after Ctrl+D");
    auto* races = qobject_cast<QAbstractItemView*>(shown<CDenmaSearchDlg>()->item(CDenmaSearchDlg::IDC_LIST1)->widget());
    JOURNEY_ASSERT(races && races->model()->rowCount() > row);
    click_row(races, row);
    press(Qt::Key_Return);
    JOURNEY_WAIT(cards().size() == had + 1 && !shown<CDenmaSearchDlg>(), "the card");
    co_await settled();
    seen.push_back(look("opened", dynamic_cast<CDenmaFrame*>(frame().active_zq())));
    shot(top(), "maximised_opened" + std::to_string(had + 1) + ".png");
}

Walk JourneyMaximised::refresh() {
    auto* card = dynamic_cast<CDenmaFrame*>(frame().active_zq());
    JOURNEY_ASSERT(card);
    const ui::Handle old = card->handle();
    const std::string key = card->m_key;
    auto* box = dynamic_cast<tfdesk::CExtBox*>(frame().get_extbox());
    JOURNEY_ASSERT(box && box->visible_panel() && box->visible_panel()->panel_id() == 186);
    QWidget* button = box->visible_panel()->item(1211)->widget();
    click(button, button->rect().center());
    JOURNEY_WAIT(!ui::Window::from_handle(old) && frame().child_of(5, key), "the card made again");
    co_await settled();
    seen.push_back(look("after 更新", dynamic_cast<CDenmaFrame*>(frame().child_of(5, key))));
    shot(top(), "maximised_refreshed.png");
}

Walk JourneyMaximised::maximise_by_title_bar() {
    auto* card = dynamic_cast<CDenmaFrame*>(frame().active_zq());
    JOURNEY_ASSERT(card && card->sub_window());
    QMdiSubWindow* sub = card->sub_window();
    hover_click(sub, title_button(sub, QStyle::SC_TitleBarMaxButton));
    JOURNEY_WAIT(sub->isMaximized(), "the card maximised by its title bar");
    co_await settled();
    seen.push_back(look("maximised", card));
}

TEST_F(JourneyMaximised, ACardMaximisedByItsTitleBarStaysMaximisedAfterRefresh) {
    start_stored("journey-maximised-button", tfdesk::child_style_normal);
    run(open_race(0));
    run(maximise_by_title_bar());
    run(refresh());
    run(refresh());
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen[0].maximised) << "the stored style is the plain one";
    for (std::size_t i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE(std::to_string(i) + " " + win::cp932_to_utf8(seen[i].what) + ": " + seen[i].geometry);
        EXPECT_TRUE(seen[i].maximised);
        EXPECT_TRUE(seen[i].fills);
        EXPECT_TRUE(seen[i].active);
    }
    EXPECT_EQ(frame().child_style(), tfdesk::child_style_maximized);
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

TEST_F(JourneyMaximised, TheStoredMaximisedStyleOpensCardsMaximisedAndRefreshKeepsIt) {
    start_stored("journey-maximised-stored", tfdesk::child_style_maximized);
    ASSERT_EQ(frame().child_style(), tfdesk::child_style_maximized);
    run(open_race(0));
    run(refresh());
    run(open_race(1));
    run(refresh());
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(std::to_string(i) + " " + win::cp932_to_utf8(seen[i].what) + ": " + seen[i].geometry);
        EXPECT_TRUE(seen[i].maximised);
        EXPECT_TRUE(seen[i].fills);
        EXPECT_TRUE(seen[i].active);
    }
    // Closing the program stores the style again.
    frame().send(ui::msg::close);
    EXPECT_EQ(DeskFolder::option("CHILDSTYLE", 0), static_cast<int>(tfdesk::child_style_maximized));
}

}  // namespace
