// The main program's keys and window arrangement as a user meets them,
// offscreen on copies of the sample world: keys pressed where the focus is
// while the dialogs the frame's commands open run their loops (出馬表検索,
// 競走馬検索, the option sheet), a dropped menu, 重ねて表示, the window
// menu's tenth window and the icons of the windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QWindow>

#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "desk_fixture.h"
#include "sql_rows.h"
#include "tfbase/frame_messages.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/search/search.h"
#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/propsheet.h"
#include "win/text.h"
#include "zq_odbc.h"

namespace {

using namespace desktest;

QString qstr(const char* cp932) { return QString::fromStdString(win::cp932_to_utf8(cp932)); }

class DeskKeys : public DeskTest {
protected:
    void start_keys(const std::string& name) {
        start(name);
        frame().show();
        QApplication::setActiveWindow(frame().widget());
        guitest::app().process_events();
    }
    // Where a key pressed now goes: the focus, when it is in the window w.
    static QWidget* key_target(ui::Window& w, QWidget* fallback) {
        QWidget* f = QApplication::focusWidget();
        return f && f->window() == w.widget()->window() ? f : fallback;
    }
    void press_on_frame(Qt::Key key, Qt::KeyboardModifiers mods) {
        QTest::keyClick(key_target(frame(), frame().widget()), key, mods);
    }
    // A popup of the menu bar, opened by a click on its title.
    QMenu* open_menu(const char* title) {
        QMenuBar* bar = frame().menu_bar();
        QWidget* top = frame().widget();
        for (QAction* a : bar->actions()) {
            if (a->text() != qstr(title)) continue;
            QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                              bar->mapTo(top, bar->actionGeometry(a).center()));
            if (!loop_until([&] { return QApplication::activePopupWidget() == a->menu(); }, 5000)) return nullptr;
            return a->menu();
        }
        return nullptr;
    }
    // Horse windows of the world's runners, n of them.
    std::vector<std::string> horses(int n) {
        auto rows = sqltest::rows(get_current_hdbc(), "select distinct UMACD from ZQDEN2 order by UMACD");
        std::vector<std::string> out;
        for (const auto& r : rows)
            if (r[0] && static_cast<int>(out.size()) < n) out.push_back(*r[0]);
        return out;
    }
    tfdesk::CZqFrame* open_horse(const std::string& code) {
        frame().send(WM_OPEN_HORSE, reinterpret_cast<ui::WParam>(code.c_str()), 0);
        guitest::app().process_events();
        return frame().child_of(1, code);
    }
};

// --- keys inside the dialogs ---------------------------------------------------------------

TEST_F(DeskKeys, InTheCardSearchDialogCtrlWOpensNoSecondDialogAndEscClosesIt) {
    start_keys("keys-card-search");
    ui::Handle first = 0;
    int seconds = 0;
    bool open_after_esc = false;
    // Another dialog of the kind would run its own loop inside the first's
    // and hold the test: it is closed here and counted.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = dynamic_cast<tfdesk::CDenmaSearchDlg*>(ui::Window::from_widget(w));
            if (d && first && d->handle() != first && w->isVisible()) {
                ++seconds;
                d->end_dialog(ui::id::cancel);
            }
        }
    });
    watch.start();
    when_open<tfdesk::CDenmaSearchDlg>([&](tfdesk::CDenmaSearchDlg& d) {
        first = d.handle();
        QTest::keyClick(key_target(d, d.widget()), Qt::Key_W, Qt::ControlModifier);
        QTest::keyClick(key_target(d, d.widget()), Qt::Key_Escape);
        open_after_esc = d.widget()->isVisible();
        if (open_after_esc) d.end_dialog(ui::id::cancel);
    });
    press_on_frame(Qt::Key_D, Qt::ControlModifier);
    ASSERT_NE(first, 0u) << "Ctrl+D opens 出馬表検索";
    EXPECT_EQ(seconds, 0) << "Ctrl+W inside the dialog opened 開催日 over it";
    EXPECT_FALSE(open_after_esc) << "Esc is the dialog's 閉じる";
    EXPECT_TRUE(folder->boxes.empty());
}

TEST_F(DeskKeys, CtrlVInTheHorseSearchsNamePastesOpensNoIncomeBookAndEscCloses) {
    start_keys("keys-paste");
    QApplication::clipboard()->setText(qstr("ディープインパクト"));
    bool shown = false;
    std::string pasted;
    bool income = false, open_after_esc = true;
    when_open<tfdesk::CSearchDlg>([&](tfdesk::CSearchDlg& d) {
        shown = true;
        ui::Window* name = d.shown_page().item(2331);
        name->set_focus();
        QTest::keyClick(key_target(d, name->widget()), Qt::Key_V, Qt::ControlModifier);
        pasted = name->text();
        income = frame().child_of(9, "") != nullptr;
        QTest::keyClick(key_target(d, name->widget()), Qt::Key_Escape);
        open_after_esc = d.widget()->isVisible();
        if (open_after_esc) d.end_dialog(ui::id::cancel);
    });
    press_on_frame(Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(shown) << "Ctrl+H opens 競走馬検索";
    EXPECT_FALSE(open_after_esc) << "Esc is the dialog's ｷｬﾝｾﾙ";
    EXPECT_EQ(pasted, "ディープインパクト");
    EXPECT_FALSE(income) << "the frame's Ctrl+V (収支表示) ran behind the dialog";
    EXPECT_EQ(frame().child_of(9, ""), nullptr);
}

TEST_F(DeskKeys, CtrlTabTurnsTheOptionSheetsPagesAndCtrlShiftTabTurnsBack) {
    start_keys("keys-options");
    std::vector<std::string> titles;
    when_open<ui::PropertySheet>([&](ui::PropertySheet& sheet) {
        auto press = [&](Qt::KeyboardModifiers mods) {
            QWidget* at = key_target(sheet, sheet.item(ui::id::sheet_tab)->widget());
            QTest::keyClick(at, Qt::Key_Tab, mods);
            titles.push_back(sheet.active_page()->title());
        };
        titles.push_back(sheet.active_page()->title());
        press(Qt::ControlModifier);
        press(Qt::ControlModifier);
        press(Qt::ControlModifier | Qt::ShiftModifier);
        // From the first page back to the last.
        press(Qt::ControlModifier | Qt::ShiftModifier);
        press(Qt::ControlModifier | Qt::ShiftModifier);
        titles.push_back(sheet.page(sheet.page_count() - 1)->title());
        sheet.send(ui::psm::press_button, ui::psbtn::cancel);
    });
    frame().run_command(tfdesk::ID_OPTIONS);
    ASSERT_EQ(titles.size(), 7u);
    EXPECT_NE(titles[1], titles[0]);
    EXPECT_NE(titles[2], titles[1]);
    EXPECT_EQ(titles[3], titles[1]);
    EXPECT_EQ(titles[4], titles[0]);
    EXPECT_EQ(titles[5], titles[6]) << "round to the last page";
}

// 検索's tabs turn by the keys that turn the option sheet's pages, wherever
// the focus is: Ctrl+Tab and Ctrl+Page Down to the next tab, Ctrl+Shift+Tab
// and Ctrl+Page Up to the one before, round the row; each shows its page.
TEST_F(DeskKeys, CtrlTabAndCtrlPageDownTurnTheSearchDialogsTabs) {
    start_keys("keys-search-tabs");
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool in_page;  // pressed in the page's first control, else where the turn left the keyboard
        int tab;       // the tab on show after it
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, back = Qt::ControlModifier | Qt::ShiftModifier;
    // 競走馬 0, 種牡馬 1, 騎手 2, ... 重賞 6.
    const Press presses[] = {
        {Qt::Key_Tab, ctrl, true, 1},         {Qt::Key_PageDown, ctrl, false, 2}, {Qt::Key_PageDown, ctrl, true, 3},
        {Qt::Key_Backtab, back, false, 2},    {Qt::Key_PageUp, ctrl, true, 1},    {Qt::Key_Tab, back, false, 0},
        {Qt::Key_PageUp, ctrl, false, 6},     {Qt::Key_Tab, ctrl, true, 0},
    };
    std::vector<std::string> went;
    bool shown = false;
    when_open<tfdesk::CSearchDlg>([&](tfdesk::CSearchDlg& d) {
        shown = true;
        ui::TabControl* tabs = d.tab(tfdesk::CSearchDlg::IDC_TAB);
        int n = 0;
        for (const Press& p : presses) {
            if (p.in_page) {
                for (QWidget* c : d.shown_page().widget()->findChildren<QWidget*>())
                    if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus)) {
                        c->setFocus();
                        break;
                    }
                guitest::app().process_events();
                EXPECT_TRUE(d.shown_page().widget()->isAncestorOf(QApplication::focusWidget())) << n;
            }
            QTest::keyClick(key_target(d, d.widget()), p.key, p.mods);
            guitest::app().process_events();
            // The tab, the page shown under it and its result kind's follow.
            went.push_back(std::to_string(tabs->cur_sel()) + " " + std::to_string(d.m_nConditionKind) + " " +
                           (d.shown_page().widget()->isVisible() ? "shown" : "hidden"));
            EXPECT_EQ(went.back(), std::to_string(p.tab) + " " + std::to_string(p.tab) + " shown") << "press " << n;
            if (n == 3) {
                EXPECT_TRUE(save_shot(d, "search-ctrl-tab.png"));
            }
            ++n;
        }
        d.end_dialog(ui::id::cancel);
    });
    press_on_frame(Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(shown) << "Ctrl+H opens 検索";
    EXPECT_EQ(went.size(), std::size(presses));
}

TEST_F(DeskKeys, EscInADroppedMenuClosesIt) {
    start_keys("keys-menu");
    QMenu* file = open_menu("ﾌｧｲﾙ(&F)");
    ASSERT_NE(file, nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_TRUE(loop_until([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    if (QWidget* open = QApplication::activePopupWidget()) open->close();
}

// --- the windows -----------------------------------------------------------------------------

TEST_F(DeskKeys, CascadeKeepsEveryWindowsSizeSteppedByTheCaption) {
    start_keys("keys-cascade");
    auto codes = horses(3);
    ASSERT_EQ(codes.size(), 3u);
    std::vector<tfdesk::CZqFrame*> kids;
    for (const auto& c : codes) {
        kids.push_back(open_horse(c));
        ASSERT_NE(kids.back(), nullptr) << c;
    }
    // Each at a size of its own; the last maximised.
    kids[0]->set_frame_rect({30, 20, 530, 420});
    kids[1]->set_frame_rect({60, 40, 460, 340});
    kids[2]->set_frame_rect({90, 60, 690, 500});
    kids[2]->sub_window()->showMaximized();
    guitest::app().process_events();
    ASSERT_TRUE(open_menu("ｳｨﾝﾄﾞｳ(&W)"));
    QMenu* popup = static_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* cascade = nullptr;
    for (QAction* a : popup->actions())
        if (a->text() == qstr("重ねて表示(&C)")) cascade = a;
    ASSERT_NE(cascade, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(cascade).center());
    ASSERT_TRUE(loop_until([&] { return !kids[2]->maximized(); }, 5000));
    guitest::app().process_events();
    const int step = kids[0]->sub_window()->widget()->mapTo(kids[0]->sub_window(), QPoint(0, 0)).y();
    EXPECT_GT(step, 10);
    const ui::Rect want[] = {
        {0, 0, 500, 400}, {step, step, step + 400, step + 300}, {2 * step, 2 * step, 2 * step + 600, 2 * step + 440}};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kids[i]->frame_rect(), want[i]) << i;
    EXPECT_EQ(frame().active_zq(), kids[2]);
    EXPECT_TRUE(save_shot(frame(), "cascade.png"));
}

TEST_F(DeskKeys, TheWindowMenuOffersTheOtherWindowsAndTheListReachesTheEleventh) {
    start_keys("keys-more-windows");
    auto codes = horses(11);
    ASSERT_EQ(codes.size(), 11u);
    std::vector<tfdesk::CZqFrame*> kids;
    for (const auto& c : codes) {
        kids.push_back(open_horse(c));
        ASSERT_NE(kids.back(), nullptr) << c;
    }
    frame().mdi_activate(kids[0]);
    QMenu* popup = open_menu("ｳｨﾝﾄﾞｳ(&W)");
    ASSERT_NE(popup, nullptr);
    QAction* more = nullptr;
    int listed = 0;
    for (QAction* a : popup->actions()) {
        if (a->text() == qstr("その他のウィンドウ(&M)...")) more = a;
        int id = a->data().toInt();
        listed += id >= ui::cmd::first_mdi_child && id < ui::cmd::mdi_more_windows;
    }
    EXPECT_EQ(listed, 9);
    ASSERT_NE(more, nullptr);
    std::string caption;
    std::vector<std::string> rows;
    when_open<ui::Dialog>([&](ui::Dialog& d) {
        caption = d.text();
        ui::ListBox* list = d.list_box(100);
        for (int i = 0; i < list->count(); ++i) rows.push_back(list->text_at(i));
        QTest::keyClick(key_target(d, list->widget()), Qt::Key_End);
        QTest::keyClick(key_target(d, list->widget()), Qt::Key_Return);
        if (d.widget()->isVisible()) d.end_dialog(ui::id::cancel);
    });
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(more).center());
    ASSERT_TRUE(loop_until([&] { return frame().active_zq() == kids[10]; }, 10000));
    EXPECT_EQ(caption, "ウィンドウの選択");
    ASSERT_EQ(rows.size(), 11u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(rows[i], kids[i]->m_title) << i;
}

// --- keys typed ahead ----------------------------------------------------------------------

// Keys typed one after another without waiting, as the window system queues
// them for the window that has the keyboard: all of them are in the queue
// before the first is handled, and each goes to the control with the focus
// when its turn comes.
void type_ahead(ui::Window& w, std::initializer_list<Qt::Key> keys) {
    QWindow* to = w.widget()->window()->windowHandle();
    for (Qt::Key k : keys)
        for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
            QApplication::postEvent(to, new QKeyEvent(t, k, Qt::NoModifier));
}

std::vector<tfdesk::CZqFrame*> children_of_kind(tfdesk::CMainFrame& f, int kind) {
    std::vector<tfdesk::CZqFrame*> out;
    for (tfdesk::CZqFrame* c : f.zq_children())
        if (c->m_kind == kind) out.push_back(c);
    return out;
}

// 検索 (Ctrl+N, 日付): Enter and Esc typed before the search is done. Enter
// searches under the busy window and opens the results; Esc, typed while
// the busy window showed, then closes the dialog.
TEST_F(DeskKeys, EnterAndEscTypedAheadOfTheSearchOpenTheResultsThenCloseTheDialog) {
    start_keys("keys-ahead-search");
    DeskFolder::set_option("CLOSEDLG", 0);
    bool shown = false, closed = false;
    when_open<tfdesk::CSearchDlg>([&](tfdesk::CSearchDlg& d) {
        shown = true;
        loop_until([&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == d.widget(); });
        QPointer<QWidget> dialog(d.widget());
        type_ahead(d, {Qt::Key_Return, Qt::Key_Escape});
        closed = loop_until([&] { return !dialog || !dialog->isVisible(); }, 60000);
        if (!closed) d.end_dialog(ui::id::cancel);
    });
    press_on_frame(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(shown) << "Ctrl+N opens 検索";
    EXPECT_EQ(children_of_kind(frame(), 17).size(), 1u) << "Enter searched: the race list";
    EXPECT_TRUE(closed) << "the Esc typed while the search ran closes 検索";
    EXPECT_TRUE(folder->boxes.empty());
}

// 出馬表検索 (Ctrl+D): Tab, Tab, Enter, Down, Enter, Esc typed without
// waiting. The two Tabs reach the first race list, Enter shows its first
// race's card under the busy window, and the keys typed meanwhile follow:
// Down and Enter the second race's card, Esc closes the dialog.
TEST_F(DeskKeys, KeysTypedAheadInTheCardSearchShowTwoCardsThenCloseIt) {
    start_keys("keys-ahead-cards");
    DeskFolder::set_option("CLOSEDLG", 0);
    bool shown = false, closed = false;
    int start_focus = 0;
    when_open<tfdesk::CDenmaSearchDlg>([&](tfdesk::CDenmaSearchDlg& d) {
        shown = true;
        // As a person sees the dialog come up with the keyboard.
        loop_until([&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == d.widget(); });
        ui::Window* f = ui::Window::focus();
        start_focus = f ? f->id() : 0;
        QPointer<QWidget> dialog(d.widget());
        type_ahead(d, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Down, Qt::Key_Return, Qt::Key_Escape});
        closed = loop_until([&] { return !dialog || !dialog->isVisible(); }, 60000);
        if (!closed) d.end_dialog(ui::id::cancel);
    });
    press_on_frame(Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(shown) << "Ctrl+D opens 出馬表検索";
    EXPECT_EQ(start_focus, tfdesk::CDenmaSearchDlg::IDC_YEAR) << "two Tabs from the year reach the first race list";
    auto cards = children_of_kind(frame(), 5);
    ASSERT_EQ(cards.size(), 2u) << "one card for each Enter";
    EXPECT_NE(cards[0]->m_key, cards[1]->m_key);
    EXPECT_TRUE(closed) << "the Esc typed while the first card was built closes 出馬表検索";
}

// オプション設定: the first Tab from the tab row goes into the page on show,
// on every page; from the page's last control Tab goes to OK, ｷｬﾝｾﾙ and
// back to the tabs.
TEST_F(DeskKeys, TheOptionSheetsFirstTabFromTheTabsGoesIntoThePage) {
    start_keys("keys-options-tab");
    struct Page {
        std::string title, first;
        int to_ok = -1;
        std::vector<std::string> after;
    };
    std::vector<Page> pages;
    when_open<ui::PropertySheet>([&](ui::PropertySheet& sheet) {
        QApplication::setActiveWindow(sheet.widget());
        ui::Window* tabs = sheet.item(ui::id::sheet_tab);
        auto tab = [&](Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QTest::keyClick(sheet.widget()->windowHandle(), Qt::Key_Tab, mods);
            guitest::app().process_events();
        };
        // Where the keyboard is, as a person sees it.
        auto where = [&]() -> std::string {
            QWidget* f = QApplication::focusWidget();
            ui::Window* w = ui::Window::from_widget(f);
            if (!f || !w) return "(none)";
            if (qobject_cast<QToolButton*>(f) && w == tabs) return "arrow";
            if (w == tabs) return "tabs";
            if (w->id() == ui::id::ok && w->parent() == &sheet) return "OK";
            if (w->id() == ui::id::cancel && w->parent() == &sheet) return "Cancel";
            for (ui::Window* up = w; up; up = up->parent())
                if (up == sheet.active_page()) return "page";
            return "elsewhere";
        };
        for (int i = 0; i < sheet.page_count(); ++i) {
            sheet.set_active_page(i);
            tabs->set_focus();
            guitest::app().process_events();
            Page p{sheet.active_page()->title(), {}, -1, {}};
            tab();
            p.first = where();
            for (int n = 1; n < 80 && where() == "page"; ++n) {
                tab();
                if (where() == "OK") p.to_ok = n;
            }
            tab();
            p.after.push_back(where());
            tab();
            p.after.push_back(where());
            pages.push_back(p);
        }
        sheet.send(ui::psm::press_button, ui::psbtn::cancel);
    });
    frame().run_command(tfdesk::ID_OPTIONS);
    ASSERT_FALSE(pages.empty());
    for (const Page& p : pages) {
        EXPECT_EQ(p.first, "page") << win::cp932_to_utf8(p.title) << ": the first Tab from the tabs";
        EXPECT_GT(p.to_ok, 0) << win::cp932_to_utf8(p.title) << ": Tab leaves the page for OK";
        EXPECT_EQ(p.after, (std::vector<std::string>{"Cancel", "tabs"})) << win::cp932_to_utf8(p.title);
    }
}

// The windows whose form is a row of tabs over their pages: Tab from the
// row goes into the page on show (its grid, the view's main control); after
// Ctrl+Tab turns the tabs, Tab from the row goes into the new page. (The
// way back is the grid's: a drawn window of a frame gets the Tab keys typed
// in it.)
TEST_F(DeskKeys, TabFromAFormsTabRowGoesIntoThePageOnShow) {
    start_keys("keys-form-tabs");
    auto first = [&](const char* sql) {
        auto r = sqltest::rows(get_current_hdbc(), sql);
        return r.empty() || !r[0][0] ? std::string() : *r[0][0];
    };
    struct Open {
        const char* what;
        unsigned message;
        std::string code;
    };
    const Open opens[] = {
        {"horse", WM_OPEN_HORSE, first("select min(UMACD) from ZQDEN2")},
        {"jockey", WM_OPEN_JOCKEY, first("select min(BKISYCD) from ZQDEN2")},
        {"card", WM_OPEN_DENMA, first("select min(RACECD) from ZQDEN2")},
        {"result", WM_OPEN_RESULT, first("select min(RACECD) from ZQSEI2")},
    };
    // A window as a person would name it: its kind and id.
    auto named = [](ui::Window* w) {
        return w ? std::string(typeid(*w).name()) + " " + std::to_string(w->id()) : std::string("nothing");
    };
    auto press = [&](Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, mods);
        guitest::app().process_events();
        return named(ui::Window::from_widget(QApplication::focusWidget()));
    };
    for (const Open& o : opens) {
        ASSERT_FALSE(o.code.empty()) << o.what;
        frame().send(o.message, reinterpret_cast<ui::WParam>(o.code.c_str()), 0);
        guitest::app().process_events();
        ui::MdiChild* child = frame().active_child();
        ASSERT_NE(child, nullptr) << o.what;
        auto* view = dynamic_cast<ui::FormView*>(child->active_view());
        ASSERT_NE(view, nullptr) << o.what;
        ui::TabControl* row = view->tab(4992);
        ASSERT_TRUE(row && row->count() > 1) << o.what;
        for (int turn = 0; turn < 2; ++turn) {
            if (turn > 0) {
                row->set_focus();
                press(Qt::ControlModifier);
                ASSERT_EQ(row->cur_sel(), 1) << o.what;
            }
            row->set_focus();
            guitest::app().process_events();
            ui::Window* page = view->main_control();
            ASSERT_TRUE(page && page != row) << o.what;
            EXPECT_EQ(press(), named(page)) << o.what << ", tab " << turn << ": the first Tab from the row";
        }
    }
}

TEST_F(DeskKeys, EveryIconTheKindsTableNamesIsThereAtStartAndAHorseWindowCarriesItsOwn) {
    start_keys("keys-icons");
    for (const tfdesk::WindowKindRow& r : tfdesk::window_kinds())
        EXPECT_NE(ui::res::image(r.icon), nullptr) << "kind " << r.kind << " icon " << r.icon;
    auto codes = horses(1);
    ASSERT_EQ(codes.size(), 1u);
    tfdesk::CZqFrame* horse = open_horse(codes[0]);
    ASSERT_NE(horse, nullptr);
    auto own = ui::res::image(150), program = ui::res::image(tfdesk::IDI_PROGRAM);
    ASSERT_TRUE(own && program);
    QImage shown =
        horse->sub_window()->windowIcon().pixmap(own->image().size()).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, own->image().convertToFormat(QImage::Format_RGB32));
    EXPECT_NE(shown, program->image().scaled(shown.size()).convertToFormat(QImage::Format_RGB32));
}

}  // namespace
