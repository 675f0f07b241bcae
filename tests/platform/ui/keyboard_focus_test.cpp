// Where the keyboard goes, as a person using the keys alone finds it: the
// frame's keys after a menu was dropped and closed, the control a child
// window gives the keyboard to when it opens, is activated or turns its
// tabs, a modal dialog that keeps the keyboard while a window opens behind
// it, and a wizard finished by Tab and Enter. Keys go through the frame's
// or dialog's window, as the window system delivers them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/frame.h"
#include "ui/propsheet.h"
#include "key_windows.h"
#include "ui_env.h"
#include "when_open.h"

// Named: the unity build puts the suite's files in one unit.
namespace keyboard_focus {

using namespace ui;

enum : int { CMD_SEARCH = 301, CMD_INCOME = 302, IDC_TABS = 2000, IDC_PAGE = 5000 };

// A window that takes the keyboard and keeps the keys it hears, as a grid does.
class KeyPage : public Window {
public:
    ~KeyPage() override { destroy(); }
    std::vector<unsigned> keys;

protected:
    void on_key_down(unsigned vk, unsigned, unsigned) override { keys.push_back(vk); }
};

// A form whose tab control shows one of two page windows, as the race
// card's tabs show their grids.
class PagesForm : public FormView {
public:
    PagesForm() : FormView(pages_template()) {}
    ~PagesForm() override { destroy(); }
    KeyPage pages[2];

protected:
    bool on_init_dialog() override {
        TabControl* tabs = tab(IDC_TABS);
        tabs->insert_item(0, "基本");
        tabs->insert_item(1, "血統");
        for (int i = 0; i < 2; ++i)
            pages[i].create(this, ws::child | ws::tab_stop | (i == 0 ? ws::visible : 0u), tabs->display_rect(), "",
                            IDC_PAGE + i);
        return FormView::on_init_dialog();
    }
    LResult on_notify(const NotifyHeader& h) override {
        if (h.id == IDC_TABS && h.code == tcn::sel_change)
            for (int i = 0; i < 2; ++i) pages[i].show(i == tab(IDC_TABS)->cur_sel() ? sw::show : sw::hide);
        return FormView::on_notify(h);
    }

private:
    static DialogTemplate pages_template() {
        DialogTemplate t;
        t.cx = 200;
        t.cy = 100;
        t.controls = {control(IDC_TABS, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 200, 100)};
        return t;
    }
};

class PagesChild : public MdiChild {
public:
    PagesForm form;
    ~PagesChild() override { destroy(); }

protected:
    bool on_create_client() override {
        if (!form.create_view(this, cmd::pane_first, {0, 0, 300, 160})) return false;
        set_client(&form);
        set_active_view(&form, false);
        return true;
    }
};

// A drawn view that takes the keyboard itself, and keeps its keys.
using ViewChild = ui_test::KeyChild;

class Frame : public MdiFrame {
public:
    std::vector<int> taken;
    Frame() {
        for (int id : {CMD_SEARCH, CMD_INCOME}) map_command(id, [this, id] { taken.push_back(id); });
    }
    ~Frame() override { destroy(); }
};

const unsigned ctrl = fvirt::virtkey | fvirt::control;

struct Shell {
    Frame frame;
    AcceleratorTable keys{{{ctrl, 'D', CMD_SEARCH},
                           {ctrl, 'I', CMD_INCOME},
                           {fvirt::virtkey, vk::f1 + 5, cmd::next_pane},
                           {fvirt::virtkey | fvirt::shift, vk::f1 + 5, cmd::prev_pane}}};
    std::vector<std::unique_ptr<MdiChild>> kids;
    Shell() {
        EXPECT_TRUE(frame.create(nullptr, ws::overlapped_window, {0, 0, 800, 600}, "ターフォラ"));
        frame.set_accelerators(&keys);
        frame.set_menu(Menu::from_table({{"ファイル(&F)", {{"検索(&S)\tCtrl+D", CMD_SEARCH}}},
                                         {"ツール(&O)", {{"収支入力(&I)\tCtrl+I", CMD_INCOME}}},
                                         {"ウィンドウ(&W)", {{"重ねて表示(&C)", cmd::window_cascade}}}}));
        frame.show();
        QApplication::setActiveWindow(frame.widget());
        ui_test::app().process_events();
    }
    template <class C>
    C& open(std::string_view title, const Rect& r) {
        kids.push_back(std::make_unique<C>());
        auto& c = static_cast<C&>(*kids.back());
        EXPECT_TRUE(c.create_child(frame, ws::child | ws::visible | ws::overlapped_window, r, title));
        ui_test::app().process_events();
        return c;
    }
    // A key as the window system delivers it to the active window.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* to = QApplication::activeWindow() ? QApplication::activeWindow() : frame.widget();
        QTest::keyClick(to->windowHandle(), k, mods);
        ui_test::app().process_events();
    }
};

class UiFocus : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

// The window of the control with the focus (null for none).
Window* focused() { return Window::focus(); }

// The keys heard, less the modifier keys' own presses.
std::vector<unsigned> unmodified(const std::vector<unsigned>& keys) {
    std::vector<unsigned> out;
    for (unsigned k : keys)
        if (k != vk::control && k != vk::shift && k != vk::menu) out.push_back(k);
    return out;
}

// --- a menu dropped and closed ------------------------------------------------------------

TEST_F(UiFocus, TheFramesKeysWorkAfterAMenuIsDroppedAndClosedTwiceAndTheFocusGoesBack) {
    using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    const auto alt = Qt::AltModifier;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const std::pair<const char*, Keys> cases[] = {
        {"Alt+F, Esc, Alt+F, Esc, Esc", {{Qt::Key_F, alt}, {Qt::Key_Escape, none}, {Qt::Key_F, alt},
                                         {Qt::Key_Escape, none}, {Qt::Key_Escape, none}}},
        {"Alt+O, Esc, Alt+W, Esc, Esc", {{Qt::Key_O, alt}, {Qt::Key_Escape, none}, {Qt::Key_W, alt},
                                         {Qt::Key_Escape, none}, {Qt::Key_Escape, none}}},
        {"Alt+F, Esc, Esc", {{Qt::Key_F, alt}, {Qt::Key_Escape, none}, {Qt::Key_Escape, none}}},
    };
    for (const auto& [name, keys] : cases) {
        Shell s;
        auto& c = s.open<PagesChild>("<出馬表>甲", {0, 0, 400, 250});
        c.form.pages[0].set_focus();
        bool opened = false;
        for (auto [k, mods] : keys) {
            s.key(k, mods);
            opened = opened || QApplication::activePopupWidget() != nullptr;
        }
        EXPECT_TRUE(opened) << name << ": a menu dropped";
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << name;
        EXPECT_EQ(focused(), &c.form.pages[0]) << name << ": the focus is back on the page";
        s.key(Qt::Key_D, Qt::ControlModifier);
        s.key(Qt::Key_I, Qt::ControlModifier);
        EXPECT_EQ(s.frame.taken, (std::vector<int>{CMD_SEARCH, CMD_INCOME})) << name;
        s.key(Qt::Key_Down);
        EXPECT_EQ(unmodified(c.form.pages[0].keys), std::vector<unsigned>{vk::down}) << name;
    }
}

TEST_F(UiFocus, AnOpenMenuStillKeepsTheFramesKeys) {
    Shell s;
    s.open<PagesChild>("<出馬表>甲", {0, 0, 400, 250});
    s.key(Qt::Key_F, Qt::AltModifier);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    s.key(Qt::Key_Escape);
    // The bar's title is lit: its keys are the menu's.
    ASSERT_NE(s.frame.menu_bar()->activeAction(), nullptr);
    s.key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(s.frame.taken.empty());
    s.key(Qt::Key_Escape);
    if (QWidget* p = QApplication::activePopupWidget()) p->close();
}

// --- the keyboard of a child window --------------------------------------------------------

TEST_F(UiFocus, AChildThatOpensOrIsActivatedGivesTheKeyboardToItsViewsMainControl) {
    Shell s;
    auto& a = s.open<PagesChild>("<出馬表>甲", {0, 0, 400, 250});
    EXPECT_EQ(focused(), &a.form.pages[0]) << "opened: the page on show";
    s.key(Qt::Key_Down);
    EXPECT_EQ(unmodified(a.form.pages[0].keys), std::vector<unsigned>{vk::down});

    // Wider than 甲: its title bar stands clear of 甲 on the right.
    auto& b = s.open<ViewChild>("<競走馬>乙", {60, 60, 700, 310});
    EXPECT_EQ(focused(), &b.view) << "opened: a drawn view takes it itself";

    s.key(Qt::Key_F6, Qt::ControlModifier);
    ASSERT_EQ(s.frame.active_child(), &a);
    EXPECT_EQ(focused(), &a.form.pages[0]) << "Ctrl+F6";

    s.key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(a.form.tab(IDC_TABS)->cur_sel(), 1);
    EXPECT_EQ(focused(), &a.form.pages[1]) << "Ctrl+Tab: the new tab's page";
    s.key(Qt::Key_Up);
    EXPECT_EQ(unmodified(a.form.pages[1].keys), std::vector<unsigned>{vk::up});

    s.key(Qt::Key_F6, Qt::ControlModifier);
    ASSERT_EQ(s.frame.active_child(), &b);
    EXPECT_EQ(focused(), &b.view) << "Ctrl+F6 back";

    // The window popup's item for 甲 (listed first).
    s.frame.run_command(cmd::first_mdi_child);
    ui_test::app().process_events();
    ASSERT_EQ(s.frame.active_child(), &a);
    EXPECT_EQ(focused(), &a.form.pages[1]) << "the window popup: the page it had";

    // A click on 乙's title bar, right of 甲 and left of its buttons.
    QMdiSubWindow* sub = b.sub_window();
    const QPoint title =
        sub->mapTo(s.frame.widget(), QPoint(sub->width() - 150, b.view.widget()->mapTo(sub, QPoint(0, 0)).y() / 2));
    QTest::mouseClick(s.frame.widget()->windowHandle(), Qt::LeftButton, {}, title);
    ui_test::app().process_events();
    ASSERT_EQ(s.frame.active_child(), &b);
    EXPECT_EQ(focused(), &b.view) << "a click on the child's frame";

    // A click on 甲's first tab: the child and its page.
    auto* bar = static_cast<QTabBar*>(a.form.tab(IDC_TABS)->widget());
    QTest::mouseClick(s.frame.widget()->windowHandle(), Qt::LeftButton, {},
                      bar->mapTo(s.frame.widget(), bar->tabRect(0).center()));
    ui_test::app().process_events();
    ASSERT_EQ(s.frame.active_child(), &a);
    EXPECT_EQ(a.form.tab(IDC_TABS)->cur_sel(), 0);
    EXPECT_EQ(focused(), &a.form.pages[0]) << "a click on a tab: its page";
    // Arrows on the focused tabs stay there.
    bar->setFocus(Qt::TabFocusReason);
    s.key(Qt::Key_Right);
    EXPECT_EQ(a.form.tab(IDC_TABS)->cur_sel(), 1);
    EXPECT_EQ(QApplication::focusWidget(), bar) << "Right on the tabs";
    EXPECT_TRUE(s.frame.taken.empty());
}

// Maximised children: each switch gives the keyboard back to the control
// that had it last, never to the tab row that Qt's putting the maximised
// child back passes it through.
TEST_F(UiFocus, MaximisedChildrenSwitchedByCtrlF6AndTheWindowPopupGetTheControlThatHadTheKeyboard) {
    Shell s;
    auto& a = s.open<PagesChild>("<出馬表>甲", {0, 0, 400, 250});
    a.send(msg::sys_command, sc::maximize, 0);
    ui_test::app().process_events();
    auto& b = s.open<PagesChild>("<三連単>乙", {40, 40, 440, 290});
    b.send(msg::sys_command, sc::maximize, 0);
    ui_test::app().process_events();
    ASSERT_TRUE(b.maximized());
    ASSERT_EQ(focused(), &b.form.pages[0]);
    // 乙 has its second tab's page when it is left.
    s.key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(focused(), &b.form.pages[1]);

    const struct Step {
        const char* how;
        Qt::KeyboardModifiers mods;  // Ctrl+F6 with these, or the window popup's item
        int item;
        PagesChild* active;
        KeyPage* control;
    } steps[] = {
        {"Ctrl+F6 1", Qt::ControlModifier, -1, &a, &a.form.pages[0]},
        {"Ctrl+F6 2", Qt::ControlModifier, -1, &b, &b.form.pages[1]},
        {"Ctrl+F6 3", Qt::ControlModifier, -1, &a, &a.form.pages[0]},
        {"Ctrl+F6 4", Qt::ControlModifier, -1, &b, &b.form.pages[1]},
        {"Ctrl+Shift+F6", Qt::ControlModifier | Qt::ShiftModifier, -1, &a, &a.form.pages[0]},
        {"Ctrl+Shift+F6 back", Qt::ControlModifier | Qt::ShiftModifier, -1, &b, &b.form.pages[1]},
        {"the window popup's 甲", {}, 0, &a, &a.form.pages[0]},
        {"the window popup's 乙", {}, 1, &b, &b.form.pages[1]},
        {"the window popup's 甲 again", {}, 0, &a, &a.form.pages[0]},
        {"the window popup's 乙 again", {}, 1, &b, &b.form.pages[1]},
    };
    for (const Step& st : steps) {
        if (st.item < 0) {
            s.key(Qt::Key_F6, st.mods);
        } else {
            s.frame.run_command(cmd::first_mdi_child + st.item);
            ui_test::app().process_events();
        }
        ASSERT_EQ(s.frame.active_child(), st.active) << st.how;
        EXPECT_TRUE(st.active->maximized()) << st.how;
        Window* f = focused();
        EXPECT_EQ(f, st.control) << st.how << ": the keyboard is on "
                                 << (f ? f->class_name() + " " + std::to_string(f->id()) : std::string("nothing"));
        // The arrows reach the grid and leave the tabs as they are.
        const std::size_t heard = st.control->keys.size();
        s.key(Qt::Key_Right);
        EXPECT_EQ(st.control->keys.size(), heard + 1) << st.how;
        EXPECT_EQ(st.active->form.tab(IDC_TABS)->cur_sel(), st.control == &st.active->form.pages[1] ? 1 : 0)
            << st.how;
    }
}

// --- the panes of a split child -----------------------------------------------------------

enum : int { IDC_YEAR = 1514, IDC_SPAN = 1515, IDC_UNIT = 1516, IDC_PREV = 1200, IDC_NEXT = 1201 };

// The upper pane of a book, as the income book's form: the year, then the
// graph's scroll buttons, span and unit. It keeps the choices it hears.
class BookForm : public FormView {
public:
    BookForm() : FormView(book_template()) {}
    ~BookForm() override { destroy(); }
    std::vector<std::pair<int, int>> picked;  // (combo, its selection)

protected:
    bool on_init_dialog() override {
        for (const char* y : {"2008年", "2007年", "2006年"}) combo(IDC_YEAR)->add_string(y);
        for (const char* t : {"日別", "月別"}) combo(IDC_SPAN)->add_string(t);
        for (const char* t : {"全体", "1千円", "2千円"}) combo(IDC_UNIT)->add_string(t);
        for (int id : {IDC_YEAR, IDC_SPAN, IDC_UNIT}) combo(id)->set_cur_sel(0);
        return FormView::on_init_dialog();
    }
    bool on_command(int id, int code, Handle control) override {
        if (code == cbn::sel_change) picked.emplace_back(id, combo(id)->cur_sel());
        return FormView::on_command(id, code, control);
    }

private:
    static DialogTemplate book_template() {
        DialogTemplate t;
        t.cx = 300;
        t.cy = 60;
        auto v = ws::child_visible | ws::tab_stop;
        t.controls = {control(IDC_YEAR, ControlKind::combo_box, "", v | cbs::drop_down_list, 2, 2, 42, 80),
                      control(5102, ControlKind::static_text, " 総購入額", ws::child_visible, 46, 2, 44, 12),
                      control(IDC_PREV, ControlKind::push_button, "<", v, 236, 40, 9, 10),
                      control(IDC_NEXT, ControlKind::push_button, ">", v, 252, 40, 9, 10),
                      control(IDC_SPAN, ControlKind::combo_box, "", v | cbs::drop_down_list, 57, 42, 35, 60),
                      control(IDC_UNIT, ControlKind::combo_box, "", v | cbs::drop_down_list, 94, 42, 47, 80)};
        return t;
    }
};

// The book's two panes: the form above, the tabbed grids below, which have
// the keyboard when it opens.
class BookChild : public MdiChild {
public:
    Splitter split;
    BookForm form;
    PagesForm grids;
    ~BookChild() override { destroy(); }

protected:
    bool on_create_client() override {
        if (!split.create_static(this, 2, 1)) return false;
        if (!split.create_pane(0, 0, form, {400, 120}) || !split.create_pane(1, 0, grids, {400, 160})) return false;
        split.set_row_info(0, 120, 0);
        split.recalc_layout();
        set_active_view(&grids, false);
        return true;
    }
};

int focused_control() {
    Window* w = Window::focus();
    return w ? w->id() : 0;
}

TEST_F(UiFocus, F6GivesAPanesMainControlWhoseCombosChangeByKeysAndShowTheirFocus) {
    Shell s;
    auto& book = s.open<BookChild>("収支", {0, 0, 700, 450});
    ASSERT_EQ(focused(), &book.grids.pages[0]) << "opened: the grid of the tab on show";
    // F6: the form's first control, the year, not the form itself.
    s.key(Qt::Key_F6);
    EXPECT_EQ(book.active_view(), &book.form);
    ASSERT_EQ(focused_control(), IDC_YEAR)
        << "F6 gave the keyboard to " << (focused() ? focused()->class_name() : "none");
    QWidget* year = book.form.item(IDC_YEAR)->widget();
    EXPECT_TRUE(year->hasFocus());
    EXPECT_TRUE(year->window()->testAttribute(Qt::WA_KeyboardFocusChange)) << "its focus is drawn";
    s.key(Qt::Key_Down);
    EXPECT_EQ(book.form.combo(IDC_YEAR)->cur_sel(), 1);
    // Tab on through the form: the scroll buttons, the span, the unit.
    std::vector<int> reached;
    for (int i = 0; i < 6 && focused_control() != IDC_UNIT; ++i) {
        s.key(Qt::Key_Tab);
        reached.push_back(focused_control());
    }
    EXPECT_EQ(reached, (std::vector<int>{IDC_PREV, IDC_NEXT, IDC_SPAN, IDC_UNIT}));
    s.key(Qt::Key_Down);
    s.key(Qt::Key_Down);
    EXPECT_EQ(book.form.picked, (std::vector<std::pair<int, int>>{{IDC_YEAR, 1}, {IDC_UNIT, 1}, {IDC_UNIT, 2}}));
    // F6 and Shift+F6 back: the grid of the tab on show, which hears the keys.
    s.key(Qt::Key_F6);
    EXPECT_EQ(book.active_view(), &book.grids);
    EXPECT_EQ(focused(), &book.grids.pages[0]) << "F6 back: the grid, not its form";
    s.key(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focused_control(), IDC_YEAR) << "Shift+F6";
    s.key(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focused(), &book.grids.pages[0]);
    s.key(Qt::Key_Up);
    EXPECT_EQ(unmodified(book.grids.pages[0].keys), std::vector<unsigned>{vk::up});
}

// --- maximised children closed and arranged --------------------------------------------------

// A window of two panes as the profiles and the search results are: a
// drawn summary above (no Tab stop: F6 and a click give it the keyboard),
// the tabbed pages below, whose page has the keyboard when it opens.
class SummaryChild : public MdiChild {
public:
    Splitter split;
    ui_test::KeyView summary;
    PagesForm pages;
    ~SummaryChild() override { destroy(); }

protected:
    bool on_create_client() override {
        if (!split.create_static(this, 2, 1)) return false;
        if (!split.create_pane(0, 0, summary, {400, 60}) || !split.create_pane(1, 0, pages, {400, 160})) return false;
        split.set_row_info(0, 60, 0);
        split.recalc_layout();
        set_active_view(&pages, false);
        return true;
    }
};

std::string name_of(Window* w) { return w ? w->class_name() + " " + std::to_string(w->id()) : "nothing"; }

template <class C>
C& maximised(Shell& s, std::string_view title, const Rect& r) {
    auto& c = s.open<C>(title, r);
    c.send(msg::sys_command, sc::maximize, 0);
    ui_test::app().process_events();
    EXPECT_TRUE(c.maximized()) << title;
    return c;
}

// Whether the keys reach the control: Right is heard there, and the tabs of
// the window (when it has a tab row) stay on the tab they showed.
void right_reaches(Shell& s, Window* control, TabControl* tabs, const std::string& step) {
    auto* page = dynamic_cast<KeyPage*>(control);
    auto* view = dynamic_cast<ui_test::KeyView*>(control);
    ASSERT_TRUE(page || view) << step;
    std::vector<unsigned>& keys = page ? page->keys : view->keys;
    const std::size_t heard = keys.size();
    const int tab = tabs ? tabs->cur_sel() : -1;
    s.key(Qt::Key_Right);
    ASSERT_GT(keys.size(), heard) << step << ": Right went elsewhere";
    EXPECT_EQ(keys.back(), vk::right) << step;
    if (tabs) {
        EXPECT_EQ(tabs->cur_sel(), tab) << step << ": Right turned the tabs";
    }
}

// Ctrl+F4 over maximised children of several kinds: the child active next
// (the one active before, as the system's history goes) is maximised and
// has the control it had, not the tab row or the first control by Tab
// that Qt's activation passes the keyboard to.
TEST_F(UiFocus, MaximisedChildrenClosedByCtrlF4LeaveTheNextOneOnTheControlItHad) {
    Shell s;
    auto& card = maximised<PagesChild>(s, "<出馬表>甲", {0, 0, 400, 250});
    s.key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(focused(), &card.form.pages[1]);
    auto& book = maximised<BookChild>(s, "収支", {20, 20, 700, 450});
    ASSERT_EQ(focused(), &book.grids.pages[0]) << name_of(focused());
    auto& horse = maximised<SummaryChild>(s, "<競走馬>丙", {40, 40, 500, 350});
    s.key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(focused(), &horse.pages.pages[1]);
    auto& found = maximised<ViewChild>(s, "成績検索結果", {60, 60, 500, 350});
    ASSERT_EQ(focused(), &found.view);
    auto& result = maximised<PagesChild>(s, "<成績>戊", {80, 80, 500, 350});
    ASSERT_EQ(focused(), &result.form.pages[0]);

    const struct Step {
        const char* after;
        MdiChild* active;
        Window* control;
        TabControl* tabs;
    } steps[] = {
        {"<成績>戊 closed", &found, &found.view, nullptr},
        {"成績検索結果 closed", &horse, &horse.pages.pages[1], horse.pages.tab(IDC_TABS)},
        {"<競走馬>丙 closed", &book, &book.grids.pages[0], book.grids.tab(IDC_TABS)},
        {"収支 closed", &card, &card.form.pages[1], card.form.tab(IDC_TABS)},
    };
    for (const Step& st : steps) {
        s.key(Qt::Key_F4, Qt::ControlModifier);
        ASSERT_EQ(s.frame.active_child(), st.active) << st.after;
        EXPECT_TRUE(st.active->maximized()) << st.after;
        EXPECT_EQ(focused(), st.control) << st.after << ": the keyboard is on " << name_of(focused());
        right_reaches(s, st.control, st.tabs, st.after);
    }
    EXPECT_EQ(s.frame.child_frames().size(), 1u);
    EXPECT_TRUE(s.frame.taken.empty());
}

// A child maximised and put back by its title bar's buttons (what they
// call) keeps its control: not the tab row or the first control by Tab.
TEST_F(UiFocus, AChildMaximisedAndRestoredByItsTitleBarKeepsItsControl) {
    Shell s;
    auto& card = s.open<PagesChild>("<出馬表>甲", {0, 0, 400, 250});
    s.key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(focused(), &card.form.pages[1]);
    auto& book = s.open<BookChild>("収支", {20, 20, 700, 450});
    ASSERT_EQ(focused(), &book.grids.pages[0]);
    const struct Step {
        const char* how;
        MdiChild* child;
        bool maximise;
        Window* control;
        TabControl* tabs;
    } steps[] = {
        {"収支 maximised", &book, true, &book.grids.pages[0], book.grids.tab(IDC_TABS)},
        {"収支 put back", &book, false, &book.grids.pages[0], book.grids.tab(IDC_TABS)},
        {"<出馬表>甲 by Ctrl+F6", nullptr, false, &card.form.pages[1], card.form.tab(IDC_TABS)},
        {"<出馬表>甲 maximised", &card, true, &card.form.pages[1], card.form.tab(IDC_TABS)},
        {"<出馬表>甲 put back", &card, false, &card.form.pages[1], card.form.tab(IDC_TABS)},
    };
    for (const Step& st : steps) {
        if (!st.child) s.key(Qt::Key_F6, Qt::ControlModifier);
        else if (st.maximise) st.child->sub_window()->showMaximized();
        else st.child->sub_window()->showNormal();
        ui_test::app().process_events();
        if (st.child) {
            EXPECT_EQ(st.child->maximized(), st.maximise) << st.how;
        }
        EXPECT_EQ(focused(), st.control) << st.how << ": the keyboard is on " << name_of(focused());
        right_reaches(s, st.control, st.tabs, st.how);
    }
}

// 並べて表示 and 重ねて表示 from maximised children: the active child stays
// on the control it had.
TEST_F(UiFocus, TileAndCascadeFromMaximisedChildrenKeepTheActiveOnesControl) {
    Shell s;
    auto& card = maximised<PagesChild>(s, "<出馬表>甲", {0, 0, 400, 250});
    auto& horse = maximised<PagesChild>(s, "<競走馬>乙", {40, 40, 440, 290});
    s.key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(focused(), &horse.form.pages[1]);
    for (int id : {cmd::window_tile_horz, cmd::window_cascade}) {
        const std::string how = id == cmd::window_cascade ? "重ねて表示" : "並べて表示";
        if (!horse.maximized()) {
            horse.send(msg::sys_command, sc::maximize, 0);
            ui_test::app().process_events();
        }
        ASSERT_TRUE(horse.maximized()) << how;
        ASSERT_EQ(focused(), &horse.form.pages[1]) << how;
        s.frame.run_command(id);
        ui_test::app().process_events();
        ASSERT_EQ(s.frame.active_child(), &horse) << how;
        EXPECT_FALSE(horse.maximized()) << how;
        EXPECT_FALSE(card.maximized()) << how;
        EXPECT_EQ(focused(), &horse.form.pages[1]) << how << ": the keyboard is on " << name_of(focused());
        right_reaches(s, &horse.form.pages[1], horse.form.tab(IDC_TABS), how);
    }
}

// The summary above, left with F6 and switched away from and back to while
// maximised, has the keyboard again: a kept control needs no Tab stop.
TEST_F(UiFocus, ASummaryLeftWithItsChildMaximisedHasTheKeyboardWhenTheChildComesBack) {
    Shell s;
    auto& card = maximised<PagesChild>(s, "<出馬表>甲", {0, 0, 400, 250});
    auto& horse = maximised<SummaryChild>(s, "<競走馬>乙", {40, 40, 500, 350});
    ASSERT_EQ(focused(), &horse.pages.pages[0]);
    s.key(Qt::Key_F6);
    ASSERT_EQ(focused(), &horse.summary) << "F6: the summary";
    const struct Step {
        const char* how;
        Qt::KeyboardModifiers mods;
        int item;  // the window popup's item, or -1 for Ctrl+F6
        MdiChild* active;
        Window* control;
    } steps[] = {
        {"Ctrl+F6 away", Qt::ControlModifier, -1, &card, &card.form.pages[0]},
        {"Ctrl+F6 back", Qt::ControlModifier, -1, &horse, &horse.summary},
        {"Ctrl+Shift+F6 away", Qt::ControlModifier | Qt::ShiftModifier, -1, &card, &card.form.pages[0]},
        {"Ctrl+Shift+F6 back", Qt::ControlModifier | Qt::ShiftModifier, -1, &horse, &horse.summary},
        {"the window popup's 甲", {}, 0, &card, &card.form.pages[0]},
        {"the window popup's 乙", {}, 1, &horse, &horse.summary},
    };
    for (const Step& st : steps) {
        if (st.item < 0) {
            s.key(Qt::Key_F6, st.mods);
        } else {
            s.frame.run_command(cmd::first_mdi_child + st.item);
            ui_test::app().process_events();
        }
        ASSERT_EQ(s.frame.active_child(), st.active) << st.how;
        EXPECT_TRUE(st.active->maximized()) << st.how;
        EXPECT_EQ(focused(), st.control) << st.how << ": the keyboard is on " << name_of(focused());
    }
    right_reaches(s, &horse.summary, nullptr, "the summary back");
    // F6 from it: the page below, as before the switches.
    s.key(Qt::Key_F6);
    EXPECT_EQ(focused(), &horse.pages.pages[0]) << "F6 from the summary: the page";
}

// --- a modal dialog that opens a window ----------------------------------------------------

class ShowDlg : public Dialog {
public:
    ShowDlg() : Dialog(show_template()) {}
    ~ShowDlg() override { destroy(); }

private:
    static DialogTemplate show_template() {
        DialogTemplate t;
        t.caption = "出馬表検索";
        t.cx = 200;
        t.cy = 60;
        auto v = ws::child_visible | ws::tab_stop;
        t.controls = {control(1000, ControlKind::list_box, "", v | ws::border, 4, 4, 120, 30),
                      control(id::ok, ControlKind::push_button, "表示", v | bs::def_push_button, 40, 40, 50, 14),
                      control(id::cancel, ControlKind::push_button, "閉じる", v, 100, 40, 50, 14)};
        return t;
    }
};

TEST_F(UiFocus, AModalDialogThatOpensAWindowKeepsTheKeyboardAndTheWindowHasItAfter) {
    Shell s;
    s.open<ViewChild>("<競走馬>乙", {60, 60, 460, 310});
    PagesChild* card = nullptr;
    struct Seen {
        bool dialog_active = false, focus_in_dialog = false, open_after_esc = true;
    } seen;
    guitest::when_open<ShowDlg>([&](ShowDlg& d) {
        QApplication::setActiveWindow(d.widget());
        d.list_box(1000)->set_focus();
        // 表示: a window opens behind the dialog, and its view gives its
        // control the keyboard.
        card = &s.open<PagesChild>("<出馬表>甲", {0, 0, 400, 250});
        card->form.pages[0].set_focus();
        ui_test::app().process_events();
        seen.dialog_active = QApplication::activeWindow() == d.widget();
        seen.focus_in_dialog = QApplication::focusWidget() && QApplication::focusWidget()->window() == d.widget();
        s.key(Qt::Key_Escape);
        seen.open_after_esc = d.widget() && d.widget()->isVisible();
        if (seen.open_after_esc) d.end_dialog(id::cancel);
    });
    ShowDlg dlg;
    EXPECT_EQ(dlg.do_modal(&s.frame), id::cancel);
    EXPECT_TRUE(seen.dialog_active) << "the dialog stays the active window";
    EXPECT_TRUE(seen.focus_in_dialog) << "the keyboard stays in the dialog";
    EXPECT_FALSE(seen.open_after_esc) << "Esc reached the dialog";
    ASSERT_NE(card, nullptr);
    // The frame active again (a window manager's doing): the card's page has the keyboard.
    QApplication::setActiveWindow(s.frame.widget());
    ui_test::app().process_events();
    EXPECT_EQ(s.frame.active_child(), card);
    EXPECT_EQ(focused(), &card->form.pages[0]);
    s.key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(s.frame.taken, std::vector<int>{CMD_INCOME});
}

// --- a wizard by Tab and Enter ----------------------------------------------------------------

// A wizard page with an edit and a check box; when shown it offers Next,
// or Back and Finish on the last page (posted, as the program's pages do).
class WizPage : public PropertyPage {
public:
    WizPage(const char* title, bool last) : PropertyPage(page_template(title)), last_(last) {}
    ~WizPage() override { destroy(); }

protected:
    bool on_set_active() override {
        if (PropertySheet* s = sheet())
            post_message(s->handle(), psm::set_wiz_buttons, 0,
                         static_cast<LParam>(last_ ? psw::back | psw::finish : psw::back | psw::next));
        return PropertyPage::on_set_active();
    }

private:
    bool last_;
    static DialogTemplate page_template(const char* title) {
        DialogTemplate t;
        t.caption = title;
        t.cx = 200;
        t.cy = 80;
        auto v = ws::child_visible | ws::tab_stop;
        t.controls = {control(1000, ControlKind::edit, "", v | ws::border, 4, 4, 100, 12),
                      control(1001, ControlKind::check_box, "同着", v | bs::auto_check_box, 4, 24, 60, 10)};
        return t;
    }
};

int focused_id() {
    Window* w = Window::focus();
    return w ? w->id() : 0;
}

TEST_F(UiFocus, AWizardsFinishTakesTheFocusAndTheDefaultWhenShownAndEnterFinishes) {
    WizPage a("１着", false), b("２着", false), c("３着", true);
    PropertySheet sheet("３連単予想");
    for (WizPage* p : {&a, &b, &c}) sheet.add_page(p);
    sheet.set_wizard_mode();
    struct Seen {
        std::vector<int> pages;
        int focus_on_last = 0;
        bool finish_default = false, next_default_before = false;
    } seen;
    guitest::when_open<PropertySheet>([&](PropertySheet& d) {
        QApplication::setActiveWindow(d.widget());
        ui_test::app().process_events();
        auto key = [&](Qt::Key k) {
            QTest::keyClick(d.widget()->windowHandle(), k);
            ui_test::app().process_events();
        };
        // On each page: from its edit, Tab to 次へ and Enter.
        for (int page = 0; page < 2; ++page) {
            d.active_page()->item(1000)->set_focus();
            seen.next_default_before =
                qobject_cast<QPushButton*>(d.item(id::wiz_next)->widget())->isDefault();
            for (int i = 0; i < 8 && focused_id() != id::wiz_next; ++i) key(Qt::Key_Tab);
            if (focused_id() != id::wiz_next) break;
            key(Qt::Key_Return);
            seen.pages.push_back(d.active_index());
        }
        seen.focus_on_last = focused_id();
        seen.finish_default = qobject_cast<QPushButton*>(d.item(id::wiz_finish)->widget())->isDefault();
        key(Qt::Key_Return);
        if (d.widget() && d.widget()->isVisible()) d.end_dialog(id::cancel);
    });
    const int answer = sheet.do_modal(nullptr);
    EXPECT_TRUE(seen.next_default_before) << "次へ is the default before the last page";
    EXPECT_EQ(seen.pages, (std::vector<int>{1, 2}));
    EXPECT_EQ(seen.focus_on_last, id::wiz_finish) << "完了 takes the focus when shown";
    EXPECT_TRUE(seen.finish_default) << "完了 is drawn as the default";
    EXPECT_EQ(answer, id::wiz_finish) << "Enter finished the wizard";
}

TEST_F(UiFocus, EnterFromAControlOfTheLastWizardPageFinishesAndBackGivesNextTheDefault) {
    WizPage a("１着", false), c("３着", true);
    PropertySheet sheet("３連単予想");
    for (WizPage* p : {&a, &c}) sheet.add_page(p);
    sheet.set_wizard_mode();
    bool next_default_after_back = false;
    int focus_after_back = 0;
    guitest::when_open<PropertySheet>([&](PropertySheet& d) {
        QApplication::setActiveWindow(d.widget());
        ui_test::app().process_events();
        auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(d.widget()->windowHandle(), k, m);
            ui_test::app().process_events();
        };
        d.active_page()->item(1000)->set_focus();
        key(Qt::Key_Return);  // 次へ, the default, from the edit
        // 完了 has the focus: Back by its mnemonic (which clicks without
        // taking the focus), then Next is the default again and takes the
        // focus from the 完了 that goes.
        key(Qt::Key_B, Qt::AltModifier);
        // A mnemonic clicks as a person sees it: after the button shows down.
        ui_test::app().run_until([&] { return d.active_index() == 0; }, 10000);
        ui_test::app().process_events();
        if (d.active_index() == 0) {
            next_default_after_back = qobject_cast<QPushButton*>(d.item(id::wiz_next)->widget())->isDefault();
            focus_after_back = focused_id();
        }
        d.active_page()->item(1000)->set_focus();
        key(Qt::Key_Return);
        // From the last page's edit Enter is 完了, the default.
        d.active_page()->item(1000)->set_focus();
        key(Qt::Key_Return);
        if (d.widget() && d.widget()->isVisible()) d.end_dialog(id::cancel);
    });
    EXPECT_EQ(sheet.do_modal(nullptr), id::wiz_finish);
    EXPECT_TRUE(next_default_after_back);
    EXPECT_EQ(focus_after_back, id::wiz_next) << "次へ takes the focus from the 完了 that went";
}

}  // namespace keyboard_focus
