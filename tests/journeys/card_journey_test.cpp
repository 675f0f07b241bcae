// The race card as a person reaches it: Ctrl+D, a day and races clicked in
// 出馬表検索, Enter; every tab of a card clicked; a horse name clicked for
// its profile; Esc and the close box; the window menu's list, more than nine
// windows included.
#include <QAbstractItemView>
#include <QMdiArea>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTabBar>
#include <QToolButton>

#include "journey.h"
#include "page_impl.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/card/CDenmaView.h"
#include "ui/controls.h"

namespace {

using namespace journey;
using tfdesk::CDenmaFrame;
using tfdesk::CDenmaSearchDlg;

class JourneyCard : public Journey {
protected:
    // The centre of a row of a list control, in its viewport.
    static QPoint row_point(QAbstractItemView* v, int row) {
        return v->visualRect(v->model()->index(row, 0)).center();
    }
    static QAbstractItemView* list_of(ui::Dialog& d, int id) {
        return qobject_cast<QAbstractItemView*>(d.item(id)->widget());
    }
    std::vector<CDenmaFrame*> cards() { return children_of<CDenmaFrame>(); }
    // The close box of a child's title bar, in the child's coordinates.
    static QPoint close_box(QMdiSubWindow* w) {
        QStyleOptionTitleBar o;
        o.initFrom(w);
        o.subControls = QStyle::SC_All;
        o.titleBarFlags = w->windowFlags();
        o.titleBarState = w->windowState();
        o.rect = QRect(0, 0, w->width(), w->style()->pixelMetric(QStyle::PM_TitleBarHeight, &o, w));
        return w->style()->subControlRect(QStyle::CC_TitleBar, &o, QStyle::SC_TitleBarCloseButton, w).center();
    }

    Walk open_cards_and_tabs();
    Walk window_menu();

    // What the walks saw, checked after them.
    std::vector<std::string> race_rows;  // the race list's rows as shown
    std::vector<std::string> tab_texts, tabs_selected;
    std::string horse_cell, horse_title, dialog_title;
    bool dialog_gone_on_esc = false, card_gone_on_close = false;
    std::vector<std::string> menu_titles, activated, more_rows;
    int listed_in_menu = 0;
};

Walk JourneyCard::open_cards_and_tabs() {
    DeskFolder::set_option("CLOSEDLG", 0);
    press(Qt::Key_D, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CDenmaSearchDlg>(), "出馬表検索 after Ctrl+D");
    CDenmaSearchDlg* d = shown<CDenmaSearchDlg>();
    dialog_title = modal_title();
    // The newest day is chosen; its first race list holds the day's races.
    QAbstractItemView* races = list_of(*d, CDenmaSearchDlg::IDC_LIST1);
    JOURNEY_ASSERT(races && races->model()->rowCount() >= 1);
    for (int r = 0; r < races->model()->rowCount(); ++r)
        race_rows.push_back(cp(races->model()->index(r, 1).data().toString()));
    shot(d->widget(), "card_search.png");
    // Three races, each clicked and shown by Enter (表示); the dialog stays.
    const int n = std::min(3, races->model()->rowCount());
    for (int r = 0; r < n; ++r) {
        click_row(races, r);
        press(Qt::Key_Return);
        JOURNEY_WAIT(static_cast<int>(cards().size()) == r + 1, "card " + std::to_string(r + 1));
    }
    JOURNEY_ASSERT(shown<CDenmaSearchDlg>() == d);
    press(Qt::Key_Escape);
    JOURNEY_WAIT(!shown<CDenmaSearchDlg>(), "出馬表検索 gone after Esc");
    dialog_gone_on_esc = true;

    CDenmaFrame* card = dynamic_cast<CDenmaFrame*>(frame().active_zq());
    JOURNEY_ASSERT(card && card->view());
    shot(top(), "card.png");
    // Every tab by a click on it; a tab out of sight is brought in by the
    // bar's arrow button, as a person scrolls it.
    auto* bar = qobject_cast<QTabBar*>(card->view()->item(tfdesk::CDenmaView::IDC_TAB)->widget());
    JOURNEY_ASSERT(bar);
    for (int i = 0; i < bar->count(); ++i) {
        tab_texts.push_back(cp(bar->tabText(i)));
        for (int tries = 0; tries < 40 && !bar->rect().contains(bar->tabRect(i).center()); ++tries) {
            QToolButton* right = nullptr;
            for (QToolButton* b : bar->findChildren<QToolButton*>())
                if (b->isVisible() && b->arrowType() == Qt::RightArrow) right = b;
            JOURNEY_ASSERT(right);
            click(right, right->rect().center());
            co_await settled();
        }
        click(bar, bar->tabRect(i).center());
        JOURNEY_WAIT(bar->currentIndex() == i, "tab " + std::to_string(i));
        co_await settled();
        tabs_selected.push_back(cp(bar->tabText(bar->currentIndex())));
        if (i == 1 || i == bar->count() - 1) shot(top(), "card_tab" + std::to_string(i) + ".png");
    }
    // Back to the first tab; a horse's name clicked opens its profile.
    click(bar, bar->tabRect(0).center());
    JOURNEY_WAIT(bar->currentIndex() == 0, "the first tab again");
    CTfmatrix* grid = card->view()->get_tab_grid(0);
    JOURNEY_ASSERT(grid && grid->GetRowCount() > 1);
    horse_cell = grid->GetViewCaption(1, 5);
    click(grid->widget(), cell_point(*grid, 1, 5));
    JOURNEY_WAIT(frame().active_zq() && frame().active_zq()->m_kind == 1, "the horse's profile");
    horse_title = cp(frame().active_zq()->sub_window()->windowTitle());
    shot(top(), "horse.png");
    // The close box closes the profile; the card is active again.
    QMdiSubWindow* sub = frame().active_zq()->sub_window();
    if (sub->isMaximized()) {
        // A maximised child has its close box in the menu bar's corner.
        press(Qt::Key_F4, Qt::ControlModifier);
    } else {
        hover_click(sub, close_box(sub));
    }
    JOURNEY_WAIT(frame().active_zq() == card, "the card active after the profile closed");
    sub = card->sub_window();
    const std::size_t before = cards().size();
    hover_click(sub, close_box(sub));
    JOURNEY_WAIT(cards().size() == before - 1, "the card closed by its close box");
    card_gone_on_close = true;
}

TEST_F(JourneyCard, CtrlDOpensCardsEveryTabAnswersAHorseNameOpensItsProfileAndCloseBoxesClose) {
    start_program("journey-card");
    run(open_cards_and_tabs());
    EXPECT_EQ(dialog_title, "出馬表検索");
    EXPECT_TRUE(dialog_gone_on_esc);
    EXPECT_GE(tab_texts.size(), 15u);
    EXPECT_EQ(tabs_selected, tab_texts) << "each click selects its own tab";
    EXPECT_FALSE(horse_cell.empty());
    // The profile's title names the horse clicked.
    EXPECT_NE(horse_title.find(horse_cell), std::string::npos) << win::cp932_to_utf8(horse_title);
    EXPECT_TRUE(card_gone_on_close);
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

// The card's tabs by keys alone: Ctrl+Tab from the first to the last, each
// tab's content read as it shows, then Ctrl+Shift+Tab back to the first.
class JourneyCardTabs : public JourneyCard {
protected:
    Walk tabs_by_keys();
    // What a tab shows: a grid's header row, or a page's first lines.
    static std::string content_of(ui::Window* w) {
        if (!w || !w->widget()->isVisible()) return {};
        if (auto* g = dynamic_cast<CTfmatrix*>(w)) {
            std::string t;
            for (int c = 0; c < g->GetColCount() && c < 6; ++c) t += g->GetViewCaption(0, c) + "|";
            return g->GetRowCount() > 1 ? t : std::string();
        }
        if (auto* p = dynamic_cast<CPageWnd*>(w)) {
            std::string t;
            page_text(p->page(), t);
            return t;
        }
        return {};
    }
    // A page's texts and table cells, the pages of a column table within.
    static void page_text(const PageObject* page, std::string& t) {
        if (!page) return;
        for (const PageLine& line : page->lines)
            for (const auto& item : line.items) {
                if (t.size() > 60) return;
                if (auto* text = dynamic_cast<const TextItem*>(item.get())) {
                    t += text->text;
                } else if (auto* table = dynamic_cast<const PageTable*>(item.get())) {
                    for (const tfcanvas::TableCell& c : table->cells)
                        if (c.used) t += c.text + "|";
                } else if (auto* dt = dynamic_cast<const DTTable*>(item.get())) {
                    for (int l = 0; l < dt->lines_used; ++l) {
                        const DTLine& dl = *dt->lines[static_cast<std::size_t>(l)];
                        for (int c = 0; c < dl.columns; ++c) page_text(dl.cols[static_cast<std::size_t>(c)]->page.get(), t);
                    }
                }
            }
    }
    std::vector<std::string> tab_texts;
    std::vector<int> forward, backward;         // the tab selected after each key
    std::vector<std::string> contents;           // what each tab showed, forward
    bool card_kept = true;
};

Walk JourneyCardTabs::tabs_by_keys() {
    DeskFolder::set_option("CLOSEDLG", 1);
    press(Qt::Key_D, Qt::ControlModifier);
    JOURNEY_WAIT(shown<CDenmaSearchDlg>(), "出馬表検索 after Ctrl+D");
    click_row(list_of(*shown<CDenmaSearchDlg>(), CDenmaSearchDlg::IDC_LIST1), 0);
    press(Qt::Key_Return);
    JOURNEY_WAIT(cards().size() == 1 && !shown<CDenmaSearchDlg>(), "the card");
    co_await settled();
    CDenmaFrame* card = cards().front();
    JOURNEY_ASSERT(card->view());
    tfdesk::CDenmaView& view = *card->view();
    auto* bar = qobject_cast<QTabBar*>(view.item(tfdesk::CDenmaView::IDC_TAB)->widget());
    JOURNEY_ASSERT(bar && bar->count() >= 15);
    for (int i = 0; i < bar->count(); ++i) tab_texts.push_back(cp(bar->tabText(i)));
    // The first tab's grid clicked: the focus is in the card.
    CTfmatrix* grid = view.get_tab_grid(0);
    JOURNEY_ASSERT(grid);
    click(grid->widget(), cell_point(*grid, 1, 2));
    co_await settled();
    contents.push_back(content_of(view.tab_window(0)));
    for (int i = 1; i < bar->count(); ++i) {
        press(Qt::Key_Tab, Qt::ControlModifier);
        co_await settled();
        forward.push_back(bar->currentIndex());
        contents.push_back(content_of(view.tab_window(bar->currentIndex())));
        if (i == 1 || i == bar->count() - 1) shot(top(), "card_ctrltab" + std::to_string(i) + ".png");
    }
    for (int i = bar->count() - 2; i >= 0; --i) {
        press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        co_await settled();
        backward.push_back(bar->currentIndex());
    }
    card_kept = frame().active_zq() == card && cards().size() == 1;
}

TEST_F(JourneyCardTabs, CtrlTabTurnsEveryTabOfTheCardAndCtrlShiftTabTurnsBack) {
    start_program("journey-card-tabs");
    run(tabs_by_keys());
    ASSERT_GE(tab_texts.size(), 15u);
    const int n = static_cast<int>(tab_texts.size());
    std::vector<int> up, down;
    for (int i = 1; i < n; ++i) up.push_back(i);
    for (int i = n - 2; i >= 0; --i) down.push_back(i);
    EXPECT_EQ(forward, up);
    EXPECT_EQ(backward, down);
    ASSERT_EQ(contents.size(), tab_texts.size());
    for (int i = 0; i < n; ++i)
        EXPECT_FALSE(contents[i].empty()) << i << " " << win::cp932_to_utf8(tab_texts[i]) << ": nothing shown";
    EXPECT_TRUE(card_kept) << "the keys stay in the card";
    EXPECT_TRUE(folder->boxes.empty()) << win::cp932_to_utf8(folder->boxes.front().text);
}

}  // namespace
