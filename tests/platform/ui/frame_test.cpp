// Frames, multiple-document windows, views and command routing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QDateTimeEdit>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include "ui/app.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "ui/frame.h"
#include "ui_env.h"
#include "win/text.h"

namespace {

using namespace ui;

// Qt allows no widget before its application object exists, so the application is asked for before
// each test's body.
class ShellTest : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

// Who took a command, by name.
std::string taker;

// A CP932 literal as Qt shows it.
QString qstr(const char* cp932) { return QString::fromStdString(win::cp932_to_utf8(cp932)); }

// Has 101 to itself and shares 105 with the view. Both handlers of 105 write their name, so the
// name left in taker tells which of the two was asked first.
class Doc : public Document {
public:
    Doc() {
        map_command(101, [] { taker = "document"; });
        map_command(105, [] { taker = "document"; });
    }
};

class LogView : public View {
public:
    LogView() {
        map_command(100, [] { taker = "view"; });
        map_command(105, [] { taker = "view"; });
    }
    // Destroyed at this level, so that a call arriving while the window goes still finds the
    // overrides and the members they write to.
    ~LogView() override { destroy(); }
    std::vector<LParam> hints;
    int activations = 0;
    void on_update(ViewBase*, LParam hint, void*) override { hints.push_back(hint); }
    // Adds 1 when activated and 0 when deactivated, so only the gains are counted.
    void on_activate_view(bool activate, ViewBase*, ViewBase*) override { activations += activate; }
    void on_draw(DC& dc) override { dc.fill_rect({0, 0, 10, 10}, rgb(200, 0, 0)); }
};

// A child window with a document and a view of its own, which gives a command its full way: view,
// document, child, frame, application. It also notes each activation for the tests of MDI
// switching.
class Child : public MdiChild {
public:
    Doc doc;
    LogView view;
    std::vector<std::pair<bool, Handle>> mdi;  // (activated, the other child)
    Child() {
        map_command(102, [] { taker = "child"; });
        // Both ends belong to the range: 203 is taken here, while 210 is one past it and finds
        // nobody.
        map_command_range(200, 209, [](int id) { taker = "child range " + std::to_string(id); });
    }
    // The body of a destructor runs before the members go, so the window is taken down while doc
    // and view are still whole.
    ~Child() override { destroy(); }

protected:
    // The view has to be made before it can be given a document, become the client and be set
    // active. If it can't be made, false is returned and none of that is done.
    bool on_create_client() override {
        if (!view.create_view(this, cmd::pane_first, {0, 0, 50, 50})) return false;
        view.set_document(&doc);
        set_client(&view);
        set_active_view(&view, false);
        return true;
    }
    void on_mdi_activate(bool activate, Window* activated, Window* deactivated) override {
        // The window that is not this one: the deactivated one when this child gains the
        // activation, the activated one when it loses it. Where there is no other window, 0 is
        // noted.
        Window* other = activate ? deactivated : activated;
        mdi.emplace_back(activate, other ? other->handle() : 0);
    }
};

// The main frame of these tests. Command 103 is its own, and its update handler also sets a check
// mark and a new text, so a test can see that the handler ran.
class Main : public MdiFrame {
public:
    bool refuse_close = false;
    Main() {
        map_command(103, [] { taker = "frame"; });
        map_update(103, [](CmdUI& ui) {
            ui.set_check(1);
            ui.set_text("枠の命令(&F)");
        });
    }
    ~Main() override { destroy(); }

protected:
    void on_close() override {
        // Leaving out the base's handler is what refuses the close: the window stays until
        // refuse_close is false again.
        if (!refuse_close) MdiFrame::on_close();
    }
};

// The first popup has one command for the frame (103), one for the application (104) and one that
// no handler here takes (999), which has to come up disabled.
std::shared_ptr<Menu> frame_menu() {
    return Menu::from_table({{"ファイル(&F)", {{"枠(&F)", 103}, menu_separator(), {"アプリ(&A)\tCtrl+D", 104}, {"なし", 999}}},
                             {"ウィンドウ(&W)", {{"重ねて表示(&C)", cmd::window_cascade}, {"並べて表示(&T)", cmd::window_tile_horz}}}});
}

// A shown frame with its menu and the children opened in it. The frame is declared before the
// children, so they are destroyed first, while it still exists.
struct Shell {
    Main frame;
    std::vector<std::unique_ptr<Child>> kids;
    Shell() {
        // The application outlives the Shell, and so does this handler. It captures nothing and
        // writes only the global, so it stays valid after the Shell is gone.
        ui_test::app().map_command(104, [] { taker = "application"; });
        frame.set_title("ターフォラ");
        frame.create(nullptr, ws::overlapped_window, {0, 0, 800, 600}, "ターフォラ");
        frame.set_menu(frame_menu());
        frame.show();
    }
    // Each child is held by a pointer of its own, so the reference returned stays valid when the
    // vector grows with the next one. The style bits in extra are added to the usual ones, as
    // ws::maximize for a child opened maximised.
    Child& open(std::string_view title, std::uint32_t extra = 0) {
        kids.push_back(std::make_unique<Child>());
        Child& c = *kids.back();
        EXPECT_TRUE(c.create_child(frame, ws::child | ws::visible | ws::overlapped_window | extra, {0, 0, 300, 200}, title));
        return c;
    }
};

struct RouteCase {
    int id;
    bool with_child;
    const char* taker;  // "" for nobody: the command is disabled
};

// Serves both TEST_P and TEST_F. A TEST_F on it has no parameter, so it must not call GetParam().
class UiCommand : public ShellTest, public testing::WithParamInterface<RouteCase> {};
class UiFrame : public ShellTest {};
class UiViews : public ShellTest {};

TEST_P(UiCommand, TheFirstOnTheRouteTakesTheCommandAndNobodyMeansDisabled) {
    const RouteCase& c = GetParam();
    Shell s;
    if (c.with_child) s.open("<競走馬>テスト");
    // Emptied first, so that a command nobody takes leaves "" and matches the case's empty name,
    // not the name left by an earlier test.
    taker.clear();
    s.frame.run_command(c.id);
    EXPECT_EQ(taker, c.taker);
    CmdUI ui(c.id);
    // Asks the same route for the command's state without running it. A command that has a taker
    // must come out enabled, one without must come out disabled.
    route_update(s.frame, ui);
    ASSERT_TRUE(ui.enabled().has_value());
    EXPECT_EQ(*ui.enabled(), *c.taker != '\0');
}

// Without a child the route has only the frame and the application: 100 and 102 find nobody there,
// while 103 and 104 are taken as before.
INSTANTIATE_TEST_SUITE_P(Routes, UiCommand,
                         testing::Values(RouteCase{100, true, "view"}, RouteCase{101, true, "document"},
                                         RouteCase{102, true, "child"}, RouteCase{103, true, "frame"},
                                         RouteCase{104, true, "application"}, RouteCase{105, true, "view"},
                                         RouteCase{203, true, "child range 203"}, RouteCase{210, true, ""},
                                         RouteCase{100, false, ""}, RouteCase{102, false, ""},
                                         RouteCase{103, false, "frame"}, RouteCase{104, false, "application"},
                                         RouteCase{999, true, ""}),
                         [](const testing::TestParamInfo<RouteCase>& i) {
                             // gtest needs a different name for each case. The id alone would not
                             // do, since 100, 102, 103 and 104 come both with and without a child.
                             return "Id" + std::to_string(i.param.id) + (i.param.with_child ? "WithChild" : "NoChild");
                         });

// The index counts from 0 and must not be negative. Null comes back past the last title, and also
// for a title that has no popup.
QMenu* popup_of(QMenuBar* bar, int index) {
    auto actions = bar->actions();
    return index < actions.size() ? actions[index]->menu() : nullptr;
}

// Looks only at the menu's own entries, not into its submenus. The command id is kept in the
// action's data; null means the id is not there.
QAction* action_of(QMenu* m, int id) {
    for (QAction* a : m->actions())
        if (a->data().toInt() == id) return a;
    return nullptr;
}

TEST_F(UiCommand, APopupBringsItsItemsUpToDateAsItOpens) {
    Shell s;
    QMenu* file = popup_of(s.frame.menu_bar(), 0);
    ASSERT_NE(file, nullptr);
    // Qt sends this signal just before a menu shows. Sending it by hand runs the update without
    // putting a popup on the screen.
    emit file->aboutToShow();
    QAction* own = action_of(file, 103);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->isChecked());
    EXPECT_EQ(own->text(), qstr("枠の命令(&F)"));
    EXPECT_TRUE(action_of(file, 104)->isEnabled());
    EXPECT_EQ(action_of(file, 104)->text(), qstr("アプリ(&A)\tCtrl+D"));
    EXPECT_FALSE(action_of(file, 999)->isEnabled()) << "no handler: disabled";
    // The window popup lists the children.
    s.open("<騎手>甲");
    s.open("<騎手>乙");
    QMenu* window = popup_of(s.frame.menu_bar(), 1);
    emit window->aboutToShow();
    // The children's entries have consecutive ids from cmd::first_mdi_child, so + 1 is the second
    // child, whose text starts with its number as mnemonic.
    QAction* second = action_of(window, cmd::first_mdi_child + 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), qstr("&2 <騎手>乙"));
    EXPECT_TRUE(second->isChecked()) << "the active child";
    // Choosing the child that is active already must leave it active.
    second->trigger();
    ui_test::app().process_events();
    EXPECT_EQ(s.frame.active_child(), s.kids[1].get());
    action_of(window, cmd::first_mdi_child)->trigger();
    // The switch is waited for while events run, for 5 seconds at most, so the test does not rely
    // on it being done when trigger() returns.
    ASSERT_TRUE(ui_test::app().run_until([&] { return s.frame.active_child() == s.kids[0].get(); }, 5000));
}

// Fills its popup only as it opens: the menu is set with a single placeholder, which the twenty
// years replace.
class YearFrame : public Main {
protected:
    void on_init_menu_popup(Menu& popup) override {
        if (!popup.find(40000) && popup.count() == 0) return;
        // Emptied before the filling, so opening the popup again gives twenty entries and not
        // forty.
        popup.clear();
        // Id and year rise together: i = 0 gives 40000 and 2007, i = 19 gives 40019 and 2026, the
        // last id of the range the test maps.
        for (int i = 0; i < 20; ++i) popup.append(0, 40000 + i, std::to_string(2007 + i) + "年");
    }
};

TEST_F(UiCommand, APopupFilledAtRunTimeWithTwentyYears) {
    YearFrame f;
    ASSERT_TRUE(f.create(nullptr, ws::overlapped_window, {0, 0, 400, 300}, "年"));
    int chosen = 0;
    f.map_command_range(40000, 40019, [&](int id) { chosen = id; });
    f.set_menu(Menu::from_table({{"年度(&Y)", {{"(仮)", 40000}}}}));
    QMenu* years = popup_of(f.menu_bar(), 0);
    emit years->aboutToShow();
    ASSERT_EQ(years->actions().size(), 20);
    EXPECT_EQ(years->actions()[19]->text(), qstr("2026年"));
    EXPECT_TRUE(years->actions()[5]->isEnabled());
    // Entry 5 has the id 40000 + 5, and the range handler is given just that id.
    years->actions()[5]->trigger();
    ASSERT_TRUE(ui_test::app().run_until([&] { return chosen == 40005; }, 5000));
}

TEST_F(UiCommand, TheMenuAndAcceleratorsFollowTheChildKind) {
    Shell s;
    // Ctrl+H is in both tables with different commands, 102 for the child and 103 for the frame,
    // so the taker shows which table was asked first.
    AcceleratorTable horse({{fvirt::virtkey | fvirt::control, 'H', 102}});
    AcceleratorTable frame_keys({{fvirt::virtkey | fvirt::control, 'D', 104}, {fvirt::virtkey | fvirt::control, 'H', 103}});
    s.frame.set_accelerators(&frame_keys);
    Child& a = s.open("<競走馬>甲");
    a.set_shared_menu(Menu::from_table({{"競走馬(&H)", {{"子", 102}}}}), &horse);
    Child& b = s.open("<騎手>乙");
    // This child has a menu but no accelerator table, so its keys are left to the frame's.
    b.set_shared_menu(Menu::from_table({{"騎手(&J)", {{"子", 102}}}, {"表示(&V)", {{"枠", 103}}}}), nullptr);
    auto titles = [&] {
        std::vector<std::string> out;
        // Qt holds the text in Unicode; it is turned back into CP932 to be compared with the plain
        // literals.
        for (QAction* act : s.frame.menu_bar()->actions()) out.push_back(win::utf8_to_cp932(act->text().toStdString()));
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"騎手(&J)", "表示(&V)"}));
    auto press_ctrl_h = [&] {
        taker.clear();
        // The key goes to the widget of the active child's view, so it has to find its way up from
        // there to the accelerator tables.
        QTest::keyClick(s.frame.active_child()->active_view()->view_window().widget(), Qt::Key_H, Qt::ControlModifier);
        return taker;
    };
    EXPECT_EQ(press_ctrl_h(), "frame") << "b has no table of its own";
    s.frame.mdi_activate(&a);
    EXPECT_EQ(titles(), (std::vector<std::string>{"競走馬(&H)"}));
    EXPECT_EQ(press_ctrl_h(), "child") << "the child's table comes first";
    // destroy() ends the window only. The objects stay in kids until the Shell goes, so the
    // references are still good. With no child left the frame's own menu must come back.
    a.destroy();
    b.destroy();
    EXPECT_EQ(s.frame.active_child(), nullptr);
    EXPECT_EQ(titles(), (std::vector<std::string>{"ファイル(&F)", "ウィンドウ(&W)"}));
}

// The bar as shown: each entry's title with its popup's item texts.
std::vector<std::string> bar_lines(QMenuBar* bar) {
    std::vector<std::string> out;
    for (QAction* entry : bar->actions()) {
        std::string line = win::utf8_to_cp932(entry->text().toStdString()) + ":";
        // A submenu is listed by its title only. A separator has an empty text and leaves two
        // spaces in a row, as the expected line of the frame's file menu has.
        if (QMenu* m = entry->menu())
            for (QAction* a : m->actions()) line += " " + win::utf8_to_cp932(a->text().toStdString());
        out.push_back(line);
    }
    return out;
}

// Goes back and forth between two children with different menus and counts the popups under the
// bar each time, so a popup that a switch forgot to delete is found even though the bar looks
// right.
TEST_F(UiCommand, SwitchingChildrenShowsEachMenuAndLeavesNoPopupBehind) {
    Shell s;
    Child& a = s.open("<競走馬>甲");
    a.set_shared_menu(Menu::from_table({{"ファイル(&F)", {{"子", 102}, {"年度(&Y)", {{"2025年", 201}}}}},
                                        {"競走馬(&H)", {{"枠(&F)", 103}}},
                                        {"ウィンドウ(&W)", {{"重ねて表示(&C)", cmd::window_cascade}}}}),
                      nullptr);
    Child& b = s.open("<騎手>乙");
    b.set_shared_menu(Menu::from_table({{"騎手(&J)", {{"子", 102}}}, {"ウィンドウ(&W)", {{"並べて表示(&T)", cmd::window_tile_horz}}}}),
                      nullptr);
    const std::vector<std::string> of_a{"ファイル(&F): 子 年度(&Y)", "競走馬(&H): 枠(&F)", "ウィンドウ(&W): 重ねて表示(&C)"},
        of_b{"騎手(&J): 子", "ウィンドウ(&W): 並べて表示(&T)"};
    QMenuBar* bar = s.frame.menu_bar();
    auto popups_left = [&] {
        // Objects given to deleteLater() exist until their deferred delete event is handled.
        // Sending those events first makes the count one of popups really left.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return bar->findChildren<QMenu*>().size();
    };
    EXPECT_EQ(bar_lines(bar), of_b);
    // Qt's own (the bar's overflow button has one).
    const auto own = popups_left() - 2;
    // Ten rounds, since the counts are compared with a fixed number: even one popup left behind by
    // a switch would make the next count too high.
    for (int round = 0; round < 10; ++round) {
        s.frame.mdi_activate(&a);
        ASSERT_EQ(bar_lines(bar), of_a) << round;
        // Opening the file popup twice refills it: its year popup is made anew.
        emit popup_of(bar, 0)->aboutToShow();
        emit popup_of(bar, 0)->aboutToShow();
        // The first child's menu has three titles, and its file popup holds a submenu: 3 + 1 = 4.
        // The second opening must replace the submenu, not add another.
        EXPECT_EQ(popups_left(), own + 4) << "three popups and the year popup, round " << round;
        s.frame.mdi_activate(&b);
        ASSERT_EQ(bar_lines(bar), of_b) << round;
        // The other child's menu has two titles and no submenu, so the count must fall back from 4
        // to 2.
        EXPECT_EQ(popups_left(), own + 2) << round;
    }
    // The window popup kept from b's menu is bound to the frame's now.
    a.destroy();
    b.destroy();
    EXPECT_EQ(bar_lines(bar), (std::vector<std::string>{"ファイル(&F): 枠(&F)  アプリ(&A)\tCtrl+D なし",
                                                        "ウィンドウ(&W): 重ねて表示(&C) 並べて表示(&T)"}));
    EXPECT_EQ(popups_left(), own + 2);
    emit popup_of(bar, 1)->aboutToShow();
    ASSERT_NE(action_of(popup_of(bar, 1), cmd::window_tile_horz), nullptr);
    taker.clear();
    // Triggered from the menu that came back, to show that its entries still send their commands
    // to the frame.
    action_of(popup_of(bar, 0), 103)->trigger();
    ASSERT_TRUE(ui_test::app().run_until([&] { return taker == "frame"; }, 5000));
}

TEST_F(UiFrame, ChildrenTitleActivationMaximisedAndArrangement) {
    Shell s;
    Child& a = s.open("<競走馬>甲");
    EXPECT_EQ(s.frame.text(), "ターフォラ - <競走馬>甲");
    // Opened maximised over the first child, so the new one must be active and maximised, and its
    // title must replace the other's in the frame's caption.
    Child& b = s.open("<出馬表>乙", ws::maximize);
    bool maximized = false;
    EXPECT_EQ(s.frame.active_child(&maximized), &b);
    EXPECT_TRUE(maximized);
    EXPECT_EQ(s.frame.text(), "ターフォラ - <出馬表>乙");
    // Both hear an activation, each with the other.
    a.mdi.clear();
    b.mdi.clear();
    s.frame.mdi_activate(&a);
    ASSERT_EQ(a.mdi.size(), 1u);
    ASSERT_EQ(b.mdi.size(), 1u);
    // The child that gains the activation is told of the one that lost it, and the other way
    // round. Each hears it once only.
    EXPECT_EQ(a.mdi[0], std::make_pair(true, b.handle()));
    EXPECT_EQ(b.mdi[0], std::make_pair(false, a.handle()));
    // Passes when the maximise button is there: the conditional gives false if the flag is set.
    EXPECT_FALSE(a.sub_window()->windowFlags() & Qt::WindowMaximizeButtonHint ? false : true);
    // Back to normal size first, so that cascade and tile have two windows they can move.
    b.sub_window()->showNormal();
    s.frame.cascade();
    EXPECT_NE(a.sub_window()->pos(), b.sub_window()->pos());
    s.frame.tile();
    EXPECT_FALSE(a.sub_window()->geometry().intersects(b.sub_window()->geometry()));
    EXPECT_EQ(s.frame.child_frames(), (std::vector<MdiChild*>{&a, &b}));
    // The kind's icon in the child's title bar.
    res::add_image(130, std::make_shared<Bitmap>(16, 16, rgb(200, 0, 0)));
    a.set_icon(res::image(130).get());
    QImage icon = a.sub_window()->windowIcon().pixmap(16, 16).toImage();
    ASSERT_FALSE(icon.isNull());
    // The mask drops the alpha byte. The red of 200 is 0xC8, so the pixel must be 0xC80000; red
    // and blue exchanged on the way would give 0x0000C8.
    EXPECT_EQ(icon.pixel(8, 8) & 0xFFFFFF, 0xC80000u);
}

// A child made while a maximised child is active: the area maximises it as
// it shows its contents. It still ends in the state asked for, maximised
// over the whole area, minimised or at its place, and goes back to its
// place when restored.
TEST_F(UiFrame, ANewChildOverAMaximisedOneTakesTheStateAskedForAndKeepsItsPlace) {
    Shell s;
    Child& a = s.open("<出馬表>甲", ws::maximize);
    QMdiArea* area = s.frame.mdi_client().area();
    // 300 by 200, away from the corner, so it can't be taken for the area's whole rectangle or for
    // the place Shell::open gives.
    const Rect place{40, 30, 340, 230};
    struct Case {
        const char* name;
        std::uint32_t style;
        bool maximised, minimised;
    };
    const Case cases[] = {
        {"maximised", ws::maximize, true, false},
        {"at its place", 0, false, false},
        {"minimised", ws::minimize, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same state, the first child active and maximised, since the
        // case before ended with a child restored to normal size.
        s.frame.mdi_activate(&a);
        a.sub_window()->showMaximized();
        ui_test::app().process_events();
        ASSERT_TRUE(a.maximized());
        // Not made by Shell::open, which has a fixed rectangle: the place asked for has to be
        // known here to be compared.
        s.kids.push_back(std::make_unique<Child>());
        Child& b = *s.kids.back();
        ASSERT_TRUE(b.create_child(s.frame, ws::child | ws::visible | ws::overlapped_window | c.style, place, "<出馬表>乙"));
        ui_test::app().process_events();
        QMdiSubWindow* sub = b.sub_window();
        EXPECT_EQ(b.maximized(), c.maximised);
        EXPECT_EQ(b.minimized_child(), c.minimised);
        // A minimised child hands the activation on.
        EXPECT_EQ(s.frame.active_child(), c.minimised ? static_cast<MdiChild*>(&a) : &b);
        if (c.maximised) {
            // Maximised means the whole viewport of the MDI area, borders and title bar included.
            EXPECT_EQ(sub->geometry(), area->viewport()->rect());
        } else if (!c.minimised) {
            EXPECT_EQ(b.frame_rect(), place);
        }
        // Holds in all three cases: even while maximised or minimised the child remembers the
        // place it was made with.
        EXPECT_EQ(b.normal_rect(), place);
        sub->showNormal();
        ui_test::app().process_events();
        EXPECT_EQ(b.frame_rect(), place) << "restored to its place";
        // Gone before the next round, so that the first child is the only one left to be covered
        // again.
        b.destroy();
        s.kids.pop_back();
    }
}

TEST_F(UiFrame, AChildsFrameRectangleReadsBackAndMovesAnotherThere) {
    Shell s;
    Child& a = s.open("<出馬表>甲");
    Child& b = s.open("<出馬表>乙");
    a.set_frame_rect({30, 40, 330, 240});
    EXPECT_EQ(a.frame_rect(), (Rect{30, 40, 330, 240}));
    b.set_frame_rect(a.frame_rect());
    EXPECT_EQ(b.sub_window()->geometry(), a.sub_window()->geometry());
    // A maximised child is not moved.
    a.sub_window()->showMaximized();
    // Read after maximising. The request that follows must change neither this rectangle nor the
    // one the child returns to, which is the one set before.
    Rect whole = a.frame_rect();
    a.set_frame_rect({0, 0, 100, 100});
    EXPECT_TRUE(a.maximized());
    EXPECT_EQ(a.frame_rect(), whole);
    a.sub_window()->showNormal();
    EXPECT_EQ(a.frame_rect(), (Rect{30, 40, 330, 240}));
}

// A child that notes each size its frame is given.
class SizedChild : public Child {
public:
    std::vector<Size> sizes;

protected:
    void on_size(int type, int cx, int cy) override {
        // Noted before the base lays out the contents, so one entry stands for one layout.
        sizes.push_back({cx, cy});
        Child::on_size(type, cx, cy);
    }
};

TEST_F(UiFrame, ANewChildIsLaidOutOnceAtTheSizeInsideItsFrame) {
    Shell s;
    SizedChild c;
    ASSERT_TRUE(c.create_child(s.frame, ws::child | ws::visible | ws::overlapped_window, {10, 20, 330, 260}, "<成績>甲"));
    ui_test::app().process_events();
    EXPECT_EQ(c.frame_rect(), (Rect{10, 20, 330, 260}));
    // The frame is 330 - 10 = 320 wide and 260 - 20 = 240 high. The inside must be smaller both
    // ways, or the comparison below could not tell it from the frame's rectangle.
    Rect client = c.client_rect();
    ASSERT_LT(client.height(), 240) << "the title bar takes its part";
    ASSERT_LT(client.width(), 320) << "and the borders theirs";
    // Its contents were made and laid out once, at that size, not first at
    // the frame's whole rectangle.
    EXPECT_EQ(c.sizes, (std::vector<Size>{{client.width(), client.height()}}));
    // The view set as client has followed the child and fills its inner width, no longer the 50 it
    // was made with.
    EXPECT_EQ(c.view.view_window().client_rect().width(), client.width());
}

// Notes the parameter of each system command before the base handles it. The message is still
// passed on, so sc::close keeps its effect.
class SysFrame : public Main {
public:
    std::vector<WParam> sys;

protected:
    LResult window_proc(Message m, WParam w, LParam l) override {
        if (m == msg::sys_command) sys.push_back(w);
        return Main::window_proc(m, w, l);
    }
};

TEST_F(UiFrame, SystemMenuItemsArriveAsSysCommands) {
    SysFrame f;
    ASSERT_TRUE(f.create(nullptr, ws::overlapped_window, {0, 0, 300, 200}, "枠"));
    f.show();
    f.system_menu().append(0, 0x0010, "常に手前に表示(&T)");
    f.system_menu().append(mf::separator, 0, "");
    f.system_menu().append(0, sc::close, "閉じる(&C)");
    f.set_focus();
    QTest::keyClick(f.widget(), Qt::Key_Space, Qt::AltModifier);
    QMenu* menu = f.widget()->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr) << "Alt+Space shows it";
    // The separator counts as an entry, so the closing one has index 2.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), qstr("常に手前に表示(&T)"));
    menu->actions()[0]->trigger();
    // Waited for with events running, as the command need not have reached window_proc when
    // trigger() returns.
    ASSERT_TRUE(ui_test::app().run_until([&] { return !f.sys.empty(); }, 5000));
    EXPECT_EQ(f.sys[0], 0x0010u);
    menu->actions()[2]->trigger();
    ASSERT_TRUE(ui_test::app().run_until([&] { return !f.is_created(); }, 5000)) << "sc::close closes";
}

// A frame as a program opens it: a toolbar and a status bar made with the
// window, shown last.
class ToolFrame : public FrameWnd {
public:
    ToolBar tools;
    StatusBar status;
    // The bars are members, so the frame's window is taken down before they are.
    ~ToolFrame() override { destroy(); }

protected:
    bool on_create_client() override {
        // The order matters: the toolbar has to exist before its buttons can be loaded. The first
        // step that fails ends the chain and makes the creation fail.
        return tools.create_bar(*this) && tools.load(130) && status.create_bar(*this);
    }
};

TEST_F(UiFrame, EveryMenuTitleOfAFreshFrameOpensItsMenuWhenClicked) {
    // The picture is 32 wide and a button 16, which gives pictures for the two commands; the 0
    // between them is a gap without one.
    res::add_toolbar(130, {16, 15, {40001, 0, 40002}, std::make_shared<Bitmap>(32, 15)});
    struct Case {
        const char* what;
        bool menu_before_window;
    };
    // Setting the menu before or after the window is made are two ways to the same bar, and the
    // toolbar must end up below it in both.
    for (Case c : {Case{"menu set before the window is made", true}, Case{"menu set before it is shown", false}}) {
        SCOPED_TRACE(c.what);
        ToolFrame f;
        auto menu = Menu::from_table({{"ﾌｧｲﾙ(&F)", {{"開く", 40001}}},
                                      {"登録(&T)", {{"実行", 40002}}},
                                      {"ﾍﾙﾌﾟ(&H)", {{"情報", 40003}}}});
        if (c.menu_before_window) f.set_menu(menu);
        ASSERT_TRUE(f.create(nullptr, ws::overlapped_window, {40, 40, 720, 560}, "枠"));
        if (!c.menu_before_window) f.set_menu(menu);
        f.show();
        ui_test::app().process_events();
        QWidget* top = f.widget();
        QMenuBar* bar = f.menu_bar();
        ASSERT_EQ(bar->actions().size(), 3);
        // The bottom() of a QRect is its last row, top + height - 1, so the first free row under
        // the menu is one more.
        EXPECT_GE(f.tools.widget()->geometry().top(), bar->geometry().bottom() + 1) << "the toolbar under the menu";
        for (QAction* title : bar->actions()) {
            SCOPED_TRACE(title->text().toStdString());
            // Where the title shows in the window, clicked as the user does:
            // the window system gives the click to whatever lies there.
            QPoint at = bar->mapTo(top, bar->actionGeometry(title).center());
            // What lies over it would take the click (a toolbar button runs
            // its command): covered is failed without clicking.
            QWidget* hit = top->childAt(at);
            if (hit != bar) {
                ADD_FAILURE() << "covered by " << (hit ? hit->metaObject()->className() : "nothing");
                continue;
            }
            // Sent to the top window and not to the bar, so that Qt itself finds the widget under
            // the point, as for a real click.
            QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
            EXPECT_TRUE(ui_test::app().run_until([&] { return QApplication::activePopupWidget() == title->menu(); }, 5000));
            // A popup left open would take the next click, so it is closed before the next title
            // is tried.
            if (QWidget* open = QApplication::activePopupWidget()) open->close();
            ui_test::app().process_events();
        }
    }
}

TEST_F(UiFrame, NoMaximiseBoxMinimumSizeAndARefusedClose) {
    Main f;
    // The style has a minimise box but no maximise box, and the window's hints must say the same.
    ASSERT_TRUE(f.create(nullptr, ws::caption | ws::sys_menu | ws::thick_frame | ws::minimize_box, {0, 0, 500, 400}, "枠"));
    f.show();
    EXPECT_FALSE(f.widget()->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f.widget()->windowFlags() & Qt::WindowMinimizeButtonHint);
    f.set_min_track_size({450, 350});
    // Asks for a width of 200, below the least of 450, so the window must stay at 450 or more.
    f.move({0, 0, 200, 200});
    EXPECT_GE(f.widget()->width(), 450);
    f.refuse_close = true;
    // Two ways to close, the widget's own and the system command. Both have to come to on_close,
    // or the refusal would not hold.
    f.widget()->close();
    f.dispatch(msg::sys_command, sc::close, 0);
    EXPECT_TRUE(f.is_created()) << "the handler refused";
    f.refuse_close = false;
    f.widget()->close();
    EXPECT_FALSE(f.is_created());
}

// --- views ---------------------------------------------------------------

class Sheet : public ScrollView {
public:
    ~Sheet() override { destroy(); }
    Point last_origin{};
    void on_draw(DC& dc) override {
        // Kept for the test: scrolled down by n, the origin is at -n, so the drawing code can go
        // on using document coordinates.
        last_origin = dc.viewport_org();
        // Twenty bands of 100 rows, each with its own blue: the band from 200 has 20, the band
        // from 300 has 30. A pixel's blue thus tells which document row is shown.
        for (int y = 0; y < 2000; y += 100) dc.fill_rect({0, y, 1000, y + 100}, rgb(0, 0, y / 10));
    }
};

DialogTemplate form_template() {
    DialogTemplate t;
    t.id = 300;
    t.cx = 200;
    t.cy = 120;
    t.controls = {control(1001, ControlKind::tab, "", ws::child_visible, 2, 2, 196, 116)};
    return t;
}

DialogTemplate page_template() {
    DialogTemplate t;
    t.id = 301;
    t.cx = 180;
    t.cy = 90;
    t.controls = {control(1100, ControlKind::list_box, "", ws::child_visible | ws::tab_stop, 4, 4, 170, 80)};
    return t;
}

// A form whose tab control shows one of two pages, each a dialog made from the same template. The
// pages change only in answer to tcn::sel_change.
class Form : public FormView {
public:
    Form() : FormView(form_template()) {}
    ~Form() override { destroy(); }
    Dialog page{page_template()};
    Dialog page2{page_template()};
    TabPages pages;

protected:
    bool on_init_dialog() override {
        // The tab control has to be attached before pages are added, as each page adds a tab to
        // it. This is done here because the form's controls exist only once the dialog is set up.
        pages.attach(tab(1001));
        pages.add_page(page, "一覧");
        pages.add_page(page2, "二");
        return FormView::on_init_dialog();
    }
    LResult on_notify(const NotifyHeader& h) override {
        if (h.code == tcn::sel_change) pages.show_selected();
        return 0;
    }
};

// A child split into two rows, a scroll view above and a form below, for the tests of pane order
// and of moving between panes.
class SplitChild : public MdiChild {
public:
    Splitter split;
    Sheet sheet;
    Form form;
    ~SplitChild() override { destroy(); }

protected:
    bool on_create_client() override {
        if (!split.create_static(this, 2, 1)) return false;
        // The lower pane is made first on purpose: the test can then tell a layout by row from one
        // by order of creation.
        if (!split.create_pane(1, 0, form, {100, 100}) || !split.create_pane(0, 0, sheet, {100, 100})) return false;
        // Gives the upper row a height of 80 and a least height of 10. The layout is then worked
        // out again so that the new height takes effect.
        split.set_row_info(0, 80, 10);
        split.recalc_layout();
        set_active_view(&form, false);
        return true;
    }
};

TEST_F(UiViews, SplitterPanesF6AndAcceleratorsFromAListInATabPage) {
    Shell s;
    // vk::f1 + 5 is F6: alone it goes to the next pane, with Shift to the previous one.
    AcceleratorTable keys({{fvirt::virtkey | fvirt::control, 'D', 104},
                           {fvirt::virtkey, vk::f1 + 5, cmd::next_pane},
                           {fvirt::virtkey | fvirt::shift, vk::f1 + 5, cmd::prev_pane}});
    s.frame.set_accelerators(&keys);
    SplitChild c;
    ASSERT_TRUE(c.create_child(s.frame, ws::child | ws::visible | ws::overlapped_window | ws::maximize, {0, 0, 500, 400}, "分割"));
    ui_test::app().process_events();
    EXPECT_EQ(c.split.pane(0, 0), &c.sheet);
    EXPECT_EQ(c.split.pane(1, 0), &c.form);
    EXPECT_EQ(c.sheet.widget()->height(), 80) << "the row the program sized";
    EXPECT_EQ(c.sheet.widget()->y(), 0) << "pane order, not creation order";
    EXPECT_EQ(c.active_view(), &c.form);
    // A key in the list of the tab page reaches the frame's table.
    QWidget* list = c.form.page.item(1100)->widget();
    ASSERT_TRUE(list->isVisible());
    taker.clear();
    QTest::keyClick(list, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(taker, "application");
    // With two panes one step leads from the form to the sheet, and Shift+F6 leads back.
    QTest::keyClick(list, Qt::Key_F6);
    EXPECT_EQ(c.active_view(), &c.sheet);
    QTest::keyClick(c.sheet.widget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(c.active_view(), &c.form);
    // The second tab shows the other page.
    c.form.tab(1001)->set_cur_sel(1);
    // The form changes its page on the notification, so one is built and sent here. The header is
    // a local, which is enough because dispatch() is done with it before the test goes on.
    NotifyHeader h{c.form.tab(1001)->handle(), 1001, tcn::sel_change};
    c.form.dispatch(msg::notify, 1001, reinterpret_cast<LParam>(&h));
    EXPECT_FALSE(c.form.page.visible());
    EXPECT_TRUE(c.form.page2.visible());
    c.destroy();
}

TEST_F(UiViews, AScrollViewDrawsInDocumentCoordinates) {
    Main f;
    ASSERT_TRUE(f.create(nullptr, ws::overlapped_window, {0, 0, 400, 300}, "scroll"));
    f.show();
    Sheet v;
    ASSERT_TRUE(v.create_view(&f, cmd::pane_first, {0, 0, 200, 150}));
    v.set_scroll_sizes({1000, 2000}, {}, {10, 20});
    EXPECT_TRUE(v.scroll_bar_visible(sb::vert));
    v.dispatch(msg::vscroll, make_wparam(sb::line_down, 0), 0);
    v.dispatch(msg::vscroll, make_wparam(sb::page_down, 0), 0);
    // One line of 20 and one page of the client's height, counted from 0.
    EXPECT_EQ(v.scroll_position().y, 20 + v.client_rect().height());
    v.scroll_to_position({0, 250});
    v.update();
    EXPECT_EQ(v.last_origin, (Point{0, -250}));
    // Client row 0 shows document row 250, band 200..300.
    EXPECT_EQ(qBlue(v.surface()->pixel(5, 0)), 20);
    // Client row 60 is document row 250 + 60 = 310, in the band from 300, whose blue is 300 / 10 =
    // 30.
    EXPECT_EQ(qBlue(v.surface()->pixel(5, 60)), 30);
}

// Widths where the content fits the client without bars, and with either
// bar needs the other too: both states hold, and showing one bar must not
// start the view changing its mind for ever.
TEST_F(UiViews, AScrollViewSettlesItsBarsWhereTheContentFitsOnlyWithoutThem) {
    Main f;
    ASSERT_TRUE(f.create(nullptr, ws::overlapped_window, {0, 0, 900, 400}, "scroll"));
    f.show();
    Sheet v;
    ASSERT_TRUE(v.create_view(&f, cmd::pane_first, {0, 0, 100, 100}));
    // Content far larger than the view forces both bars, so that their thickness can be measured
    // from what they take off the 100 by 100.
    v.set_scroll_sizes({1000, 1000});
    ASSERT_TRUE(v.scroll_bar_visible(sb::vert) && v.scroll_bar_visible(sb::horz));
    const int vbar = 100 - v.client_rect().width(), hbar = 100 - v.client_rect().height();
    // The widths tried below need some room between the first and the last, so a bar too thin for
    // that ends the test here.
    ASSERT_GT(vbar, 4);
    ASSERT_GT(hbar, 0);
    // Fits exactly at 606 by 82 without bars. A horizontal bar takes height and so calls for the
    // vertical one, which takes width and calls for the horizontal one.
    v.set_scroll_sizes({606, 82});
    // With a bar of 16, for example, the widths are 606, 614 and 621. At 622 the content would fit
    // in width even beside the vertical bar.
    for (int w : {606, 606 + vbar / 2, 606 + vbar - 1}) {
        // Made small first, so each width is reached from a state where both bars show.
        v.move({0, 0, 100, 100});
        v.move({0, 0, w, 82});
        Rect c = v.client_rect();
        bool h = v.scroll_bar_visible(sb::horz), vert = v.scroll_bar_visible(sb::vert);
        // Either no bar and all of it shows, or both bars.
        EXPECT_TRUE((!h && !vert && c.width() == w && c.height() == 82) || (h && vert)) << w << " " << h << vert << " " << c.width() << "x" << c.height();
        // The client area must agree with the bars said to be visible: each takes its measured
        // thickness and nothing else.
        EXPECT_EQ(c.width(), w - (vert ? vbar : 0)) << w;
        EXPECT_EQ(c.height(), 82 - (h ? hbar : 0)) << w;
    }
}

TEST_F(UiViews, UpdateAllViewsTellsEveryViewButTheSender) {
    Main f;
    ASSERT_TRUE(f.create(nullptr, ws::overlapped_window, {0, 0, 400, 300}, "doc"));
    Doc d;
    LogView a, b, c;
    for (LogView* v : {&a, &b, &c}) {
        ASSERT_TRUE(v->create_view(&f, cmd::pane_first, {0, 0, 10, 10}));
        v->set_document(&d);
    }
    // The second view is named as the sender, so it gets no hint; it is taken to know of its own
    // change.
    d.update_all_views(&b, 7);
    EXPECT_EQ(a.hints, std::vector<LParam>{7});
    EXPECT_TRUE(b.hints.empty());
    EXPECT_EQ(c.hints, std::vector<LParam>{7});
    // A view taken off its document no longer hears of updates. With null as sender, all views
    // still attached are told.
    c.set_document(nullptr);
    d.update_all_views(nullptr, 8);
    EXPECT_EQ(c.hints.size(), 1u);
    EXPECT_EQ(a.hints.back(), 8);
    // The view that takes the focus becomes the frame's active view.
    f.show();
    // The first view is made the client, so the second one can become active only by taking the
    // focus.
    f.set_client(&a);
    b.set_focus();
    ASSERT_TRUE(ui_test::app().run_until([&] { return f.active_view() == &b; }, 5000));
    EXPECT_EQ(b.activations, 1);
}

}  // namespace

namespace {


// Notes the notifications and scroll codes its controls send, so the test can check what an owner
// hears and not only what state the controls are in.
class ControlOwner : public Dialog {
public:
    using Dialog::Dialog;
    ~ControlOwner() override { destroy(); }
    std::vector<std::pair<int, unsigned>> notes;  // code, vk or item
    std::vector<int> scrolls;

protected:
    LResult on_notify(const NotifyHeader& h) override {
        // The header is the first part of a larger structure, and which one depends on the code.
        // The cast is therefore made only after the code has been compared.
        if (h.code == lvn::key_down) notes.emplace_back(h.code, reinterpret_cast<const ListKeyDown&>(h).vk);
        else if (h.code == lvn::item_changed) notes.emplace_back(h.code, static_cast<unsigned>(reinterpret_cast<const ListNotify&>(h).item));
        return 0;
    }
    void on_hscroll(int code, int, Window* bar) override {
        // The sender may be null, and only the track bar's codes are wanted, so both are checked
        // before the code is noted.
        if (bar && bar->id() == 702) scrolls.push_back(code);
    }
};

TEST_F(UiViews, AddedControlsChecksSortFindKeysTrackDatesAndPushLikeRadios) {
    DialogTemplate t;
    t.id = 530;
    t.cx = 300;
    t.cy = 200;
    auto v = ws::child_visible;
    t.controls.push_back(control(701, ControlKind::list_view, "", v | lvs::report | ws::tab_stop, 4, 60, 200, 100));
    t.controls.push_back(control(702, ControlKind::track_bar, "", v, 4, 170, 120, 20));
    t.controls.push_back(control(703, ControlKind::date_time, "", v, 130, 170, 100, 14));
    // ws::group starts the radio group here. The next button does not have it and so belongs to
    // the same group.
    t.controls.push_back(control(704, ControlKind::radio_button, "芝", v | bs::auto_radio_button | bs::push_like | ws::group, 210, 60, 40, 14));
    t.controls.push_back(control(705, ControlKind::radio_button, "ダ", v | bs::auto_radio_button | bs::push_like, 210, 80, 40, 14));
    ControlOwner d(t);
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();

    ListView* list = d.list_view(701);
    list->insert_column(0, "馬名", 0, 80);
    const char* names[] = {"サクラミネ", "キングロハツ", "ブルーセキナ", "キサラボン"};
    for (int i = 0; i < 4; ++i) {
        list->insert_item(i, names[i]);
        list->set_item_data(i, 10 * (i % 2 ? 4 - i : i));  // 0, 30, 20, 10
    }
    list->set_extended_style(lvs_ex::check_boxes | lvs_ex::full_row_select);
    list->set_check(1, true);
    EXPECT_TRUE(list->check(1));
    // A check set by the program is reported to the owner like one made by the user, with the row
    // as item.
    EXPECT_EQ(d.notes.back(), std::make_pair(lvn::item_changed, 1u));
    // The user's click on a box.
    list->widget()->findChild<QAbstractItemModel*>();
    auto* view = static_cast<QTreeView*>(list->widget());
    // Goes through the model, where a click on the box ends up as well, so the list must see a
    // check it did not set itself.
    view->model()->setData(view->model()->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(list->check(2));
    list->select_item(1);
    // The function compares the items' data, not their rows or texts. The values lie between 0 and
    // 30, so the difference fits an int.
    list->sort_items([](std::intptr_t a, std::intptr_t b) { return static_cast<int>(a - b); });
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i) order.push_back(list->item_text(i, 0));
    // The data 0, 30, 20, 10 sorted gives the former rows 0, 3, 2, 1.
    EXPECT_EQ(order, (std::vector<std::string>{"サクラミネ", "キサラボン", "ブルーセキナ", "キングロハツ"}));
    EXPECT_TRUE(list->check(3)) << "the check moved with its row";
    EXPECT_TRUE(list->check(2));
    EXPECT_FALSE(list->check(1));
    // The selection follows its item too: row 1 was selected and is row 3 now.
    EXPECT_EQ(list->selected_items(), std::vector<int>{3});
    EXPECT_EQ(list->find_item("ブルーセキナ"), 2);
    // A search by beginning starts after the given row: from -1 it finds row 1, from 1 it goes
    // past that one to row 3. Without the flag the whole text must match, so the last search finds
    // nothing.
    EXPECT_EQ(list->find_item("キ", -1, true), 1);
    EXPECT_EQ(list->find_item("キ", 1, true), 3);
    EXPECT_EQ(list->find_item("キ"), -1);
    // Emptied so that the first note is the one for the key and not one left by the checks and the
    // sorting.
    d.notes.clear();
    QTest::keyClick(list->widget(), Qt::Key_Delete);
    ASSERT_FALSE(d.notes.empty());
    EXPECT_EQ(d.notes.front(), std::make_pair(lvn::key_down, vk::del));

    TrackBar* track = d.track_bar(702);
    track->set_range(0, 10);
    track->set_pos(3);
    track->widget()->setFocus();
    QTest::keyClick(track->widget(), Qt::Key_Right);
    EXPECT_EQ(track->pos(), 4);
    // One press of a key gives two codes, the step and then the end of the movement.
    EXPECT_EQ(d.scrolls, (std::vector<int>{tb::line_down, tb::end_track}));

    DateTimePicker* date = d.date_time(703);
    date->set_format("yyyy'年'MM'月'dd'日'");
    // The date is one number, year * 10000 + month * 100 + day, so this is 26 May 2024.
    date->set_date(20240526);
    EXPECT_EQ(win::utf8_to_cp932(static_cast<QDateTimeEdit*>(date->widget())->text().toStdString()), "2024年05月26日");
    std::time_t lo = 1700000000, hi = 1800000000;
    date->set_range_time(lo, hi);
    date->set_time(1750000000);
    // Divided by the 86400 seconds of a day, since the format shows only the date and the time of
    // day need not be kept.
    EXPECT_EQ(date->time() / 86400, 1750000000 / 86400) << "the day survives";
    // Later than the upper end of the range, so it must not be taken as it is.
    date->set_time(1900000000);
    EXPECT_LE(date->time(), hi) << "kept in range";

    Button* turf = d.button(704);
    Button* dirt = d.button(705);
    EXPECT_TRUE(turf->is_radio());
    // Clicked one after the other: the second click must also clear the first button, although
    // both look like push buttons.
    turf->click();
    dirt->click();
    EXPECT_FALSE(turf->check());
    EXPECT_TRUE(dirt->check());
}

}  // namespace
