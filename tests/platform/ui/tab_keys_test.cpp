// Where Tab goes from the windows that used to keep it: a drawn window in a
// child window's panes or in a form gives Tab and Shift+Tab to the next and
// previous control (the tab row, the page on show; a drawn summary pane is
// F6's and no Tab stop) unless it asks for them; a multi-line edit of a dialog or a sheet's page lets Tab
// go on and types a tab on Ctrl+Tab; Ctrl+Page Down and Up turn a form's and
// a sheet's tabs. Keys go through the window the window system gives them
// to, as a person's do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/frame.h"
#include "ui/propsheet.h"
#include "key_windows.h"
#include "ui_env.h"

// Named: the unity build puts the suite's files in one unit.
namespace tab_keys {

using namespace ui;
using Road = std::vector<std::string>;

enum : int { IDC_TABS = 2000, IDC_PAGE = 5000, IDC_TITLE = 2332, IDC_BODY = 2331, IDC_DESC = 2333 };

// A page that takes the keyboard and keeps the keys it hears, as a grid
// does; one that asks for Tab keeps that too.
class KeyPage : public Window {
public:
    ~KeyPage() override { destroy(); }
    std::vector<unsigned> keys;
    bool wants_tab = false;

protected:
    void on_key_down(unsigned vk, unsigned, unsigned) override {
        if (vk != vk::control && vk != vk::shift) keys.push_back(vk);
    }
    LResult window_proc(Message m, WParam w, LParam l) override {
        if (m == msg::get_dlg_code) return wants_tab ? 0x2 : 0;
        return Window::window_proc(m, w, l);
    }
};

// A form whose tab row shows one of two page windows.
class PagesForm : public FormView {
public:
    PagesForm() : FormView(make_template()) {}
    ~PagesForm() override { destroy(); }
    KeyPage pages[2];

protected:
    bool on_init_dialog() override {
        TabControl* tabs = tab(IDC_TABS);
        tabs->insert_item(0, "戦歴");
        tabs->insert_item(1, "戦績１");
        for (int i = 0; i < 2; ++i)
            pages[i].create(this, ws::child | ws::tab_stop | (i == 0 ? ws::visible : 0u), tabs->display_rect(), "",
                            IDC_PAGE + i);
        // Hidden for good: a child made before its form shows would show with it.
        pages[1].show(sw::hide);
        return FormView::on_init_dialog();
    }
    LResult on_notify(const NotifyHeader& h) override {
        if (h.id == IDC_TABS && h.code == tcn::sel_change)
            for (int i = 0; i < 2; ++i) pages[i].show(i == tab(IDC_TABS)->cur_sel() ? sw::show : sw::hide);
        return FormView::on_notify(h);
    }

private:
    static DialogTemplate make_template() {
        DialogTemplate t;
        t.cx = 200;
        t.cy = 100;
        t.controls = {control(IDC_TABS, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 200, 100)};
        return t;
    }
};

// A profile window's shape: a drawn summary pane above, the tabbed form
// below, which has the keyboard when it opens.
class SplitChild : public MdiChild {
public:
    Splitter split;
    ui_test::KeyView summary;
    PagesForm form;
    ~SplitChild() override { destroy(); }

protected:
    bool on_create_client() override {
        if (!split.create_static(this, 2, 1)) return false;
        if (!split.create_pane(0, 0, summary, {400, 80}) || !split.create_pane(1, 0, form, {400, 160})) return false;
        split.set_row_info(0, 80, 0);
        split.recalc_layout();
        set_active_view(&form, false);
        return true;
    }
};

class Frame : public MdiFrame {
public:
    ~Frame() override { destroy(); }
};

void key_to(QWidget* top, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(top->windowHandle(), k, mods);
    ui_test::app().process_events();
}

TEST(UiTabKeys, TabGoesRoundAFormsTabRowAndPageAndFromTheSummaryIntoTheFormAndCtrlPageDownTurnsTheTabs) {
    ui_test::app();
    Frame frame;
    ASSERT_TRUE(frame.create(nullptr, ws::overlapped_window, {0, 0, 640, 480}, "ターフォラ"));
    frame.show();
    QApplication::setActiveWindow(frame.widget());
    SplitChild c;
    ASSERT_TRUE(c.create_child(frame, ws::child | ws::visible | ws::overlapped_window, {0, 0, 500, 320}, "<競走馬>甲"));
    ui_test::app().process_events();
    KeyPage& page = c.form.pages[0];
    Window* tabs = c.form.tab(IDC_TABS);
    auto name = [&]() -> std::string {
        Window* w = Window::focus();
        if (w == &page) return "page";
        if (w == &c.form.pages[1]) return "page 2";
        if (w == tabs) return "tabs";
        if (w == &c.summary) return "summary";
        return w ? "other " + w->class_name() : "nothing";
    };
    auto walk = [&](Qt::KeyboardModifiers mods, int n) {
        Road seen;
        for (int i = 0; i < n; ++i) {
            key_to(frame.widget(), Qt::Key_Tab, mods);
            seen.push_back(name());
        }
        return seen;
    };
    ASSERT_EQ(name(), "page") << "the child opens on its page";
    // Round the form's tab row and page; the summary pane is F6's.
    EXPECT_EQ(walk(Qt::NoModifier, 2), (Road{"tabs", "page"}));
    EXPECT_EQ(walk(Qt::ShiftModifier, 2), (Road{"tabs", "page"}));
    EXPECT_TRUE(page.keys.empty()) << "the page heard a Tab";
    // From the summary (given the keyboard as F6 or a click gives it), Tab
    // goes on into the form, Shift+Tab back to its last control.
    c.summary.set_focus();
    ASSERT_EQ(name(), "summary");
    EXPECT_EQ(walk(Qt::NoModifier, 1), Road{"tabs"});
    c.summary.set_focus();
    EXPECT_EQ(walk(Qt::ShiftModifier, 1), Road{"page"});
    for (unsigned k : c.summary.keys) EXPECT_NE(k, vk::tab) << "the summary heard a Tab";
    // The summary is the pane's main control all the same.
    EXPECT_EQ(c.summary.main_control(), &c.summary);
    // The page's own keys stay its own.
    key_to(frame.widget(), Qt::Key_Down);
    EXPECT_EQ(page.keys, std::vector<unsigned>{vk::down});

    // Ctrl+Page Down and Up turn the tabs, as Ctrl+Tab does; the page does
    // not hear them.
    key_to(frame.widget(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(c.form.tab(IDC_TABS)->cur_sel(), 1);
    EXPECT_EQ(name(), "page 2");
    key_to(frame.widget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(c.form.tab(IDC_TABS)->cur_sel(), 0);
    EXPECT_EQ(name(), "page");
    EXPECT_EQ(page.keys, std::vector<unsigned>{vk::down});
    EXPECT_TRUE(c.form.pages[1].keys.empty());

    // A page hidden with the keyboard in it (a tab the program turns) leaves
    // the keyboard in the form, whose commands go on reaching it.
    page.set_focus();
    page.show(sw::hide);
    ui_test::app().process_events();
    EXPECT_EQ(name(), "tabs");
    EXPECT_EQ(c.active_view(), &c.form);
    page.show(sw::show);
    page.set_focus();
    ui_test::app().process_events();

    // A window that asks for Tab keeps it.
    page.wants_tab = true;
    EXPECT_EQ(walk(Qt::NoModifier, 1), Road{"page"});
    EXPECT_EQ(page.keys, (std::vector<unsigned>{vk::down, vk::tab}));
    c.destroy();
    frame.destroy();
}

// --- multi-line edits ---------------------------------------------------------------

DialogTemplate memo_template(bool page) {
    DialogTemplate t;
    t.id = page ? 236 : 3100;
    t.caption = "メモ";
    t.style = page ? ws::child : ws::popup | ws::caption | ws::sys_menu;
    t.cx = 220;
    t.cy = 150;
    const auto v = ws::child_visible | ws::tab_stop;
    t.controls = {control(IDC_TITLE, ControlKind::edit, "", v | es::auto_hscroll, 7, 7, 200, 12),
                  control(IDC_BODY, ControlKind::edit, "",
                          v | ws::vscroll | es::multiline | es::want_return | es::auto_vscroll, 7, 24, 200, 90)};
    if (!page) {
        // A description without a Tab stop, as a theory's: Tab passes it.
        t.controls.push_back(control(IDC_DESC, ControlKind::edit, "",
                                     ws::child_visible | ws::vscroll | es::multiline | es::read_only, 7, 116, 90, 30));
        t.controls.push_back(control(id::ok, ControlKind::push_button, "OK", v | bs::def_push_button, 110, 125, 50, 14));
    }
    return t;
}

std::string body_of(Dialog& d) { return d.item_text(IDC_BODY); }

TEST(UiTabKeys, TabLeavesADialogsMultiLineEditAndCtrlTabTypesTheTab) {
    ui_test::app();
    Dialog d(memo_template(false));
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    QApplication::setActiveWindow(d.widget());
    ui_test::app().process_events();
    d.set_item_text(IDC_BODY, "追込");
    d.item(IDC_BODY)->set_focus();
    ui_test::app().process_events();
    key_to(d.widget(), Qt::Key_Tab);
    EXPECT_EQ(Window::focus(), d.item(id::ok)) << "Tab from the body, past the description";
    key_to(d.widget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(Window::focus(), d.item(IDC_BODY)) << "Shift+Tab back";
    EXPECT_EQ(body_of(d), "追込") << "no tab typed";
    // Ctrl+Tab types the tab where the caret is, the focus stays.
    static_cast<QPlainTextEdit*>(d.item(IDC_BODY)->widget())->moveCursor(QTextCursor::End);
    key_to(d.widget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(body_of(d), "追込\t");
    EXPECT_EQ(Window::focus(), d.item(IDC_BODY));
    d.destroy();

    // A multi-line edit outside any dialog: no dialog manager moves the
    // focus, Tab is typed.
    Window plain;
    ASSERT_TRUE(plain.create(nullptr, ws::overlapped | ws::visible, {0, 0, 300, 200}, "plain"));
    Edit loose(&plain, memo_template(false).controls[1], {4, 4, 280, 150});
    QApplication::setActiveWindow(plain.widget());
    loose.set_focus();
    ui_test::app().process_events();
    key_to(plain.widget(), Qt::Key_Tab);
    EXPECT_EQ(loose.text(), "\t");
    EXPECT_EQ(Window::focus(), &loose);
}

// チェック's shape: a sheet whose last page is the memo. Ctrl+Tab in the
// body types the tab; Ctrl+Page Up and Down turn the pages from there; Tab
// goes on to OK.
TEST(UiTabKeys, InASheetsMemoCtrlTabTypesTheTabAndCtrlPageKeysTurnThePages) {
    ui_test::app();
    DialogTemplate first = memo_template(true);
    first.id = 230;
    first.caption = "基本";
    PropertyPage basic(first), memo(memo_template(true));
    PropertySheet sheet("チェック");
    sheet.add_page(&basic);
    sheet.add_page(&memo);
    sheet.set_flags(psh::no_apply_now);
    std::string typed;
    Road seen;
    QTimer::singleShot(0, [&] {
        QApplication::setActiveWindow(sheet.widget());
        Window* body = sheet.set_active_page(1) ? memo.item(IDC_BODY) : nullptr;
        if (!body) {
            sheet.press_button(psbtn::cancel);
            return;
        }
        body->set_focus();
        ui_test::app().process_events();
        key_to(sheet.widget(), Qt::Key_Tab, Qt::ControlModifier);
        typed = memo.item_text(IDC_BODY);
        seen.push_back(std::to_string(sheet.active_index()));
        key_to(sheet.widget(), Qt::Key_Tab);
        seen.push_back(Window::focus() == sheet.item(id::ok) ? "OK" : "elsewhere");
        body->set_focus();
        key_to(sheet.widget(), Qt::Key_PageUp, Qt::ControlModifier);
        seen.push_back(std::to_string(sheet.active_index()));
        key_to(sheet.widget(), Qt::Key_PageDown, Qt::ControlModifier);
        seen.push_back(std::to_string(sheet.active_index()));
        sheet.press_button(psbtn::cancel);
    });
    sheet.do_modal();
    EXPECT_EQ(typed, "\t");
    EXPECT_EQ(seen, (Road{"1", "OK", "0", "1"}));
}

// A group of radio buttons is one Tab stop, entered on its checked button
// (on the template's stop while none is checked) by Tab and Shift+Tab;
// the arrows move within the group, checking as they go, and Space on the
// checked button keeps it. The shape of 予想's 回収率計算の買い方 (a
// group of automatic buttons after an edit, a check box after them) and of
// the UID dialog's owner-checked pair with an edit between.
enum : int {
    IDC_EDIT = 3000,
    IDC_BUY = 3001,  // 3001..3004, automatic
    IDC_AFTER = 3010,
    IDC_SERIAL = 3020,
    IDC_PREFIX = 3021,
    IDC_REPLACE = 3022
};

class RadioDlg : public Dialog {
public:
    RadioDlg() : Dialog(make_template()) {}
    ~RadioDlg() override { destroy(); }
    std::vector<int> owner_heard;

protected:
    bool on_command(int id, int code, Handle control) override {
        // The owner checks its own pair, as the UID dialog does.
        if ((id == IDC_SERIAL || id == IDC_REPLACE) && code == bn::clicked) {
            owner_heard.push_back(id);
            check_radio_button(IDC_SERIAL, IDC_REPLACE, id);
            return true;
        }
        return Dialog::on_command(id, code, control);
    }

private:
    static DialogTemplate make_template() {
        const std::uint32_t v = ws::child_visible;
        DialogTemplate t;
        t.caption = "買い方";
        t.cx = 240;
        t.cy = 170;
        t.controls = {
            control(IDC_EDIT, ControlKind::edit, "", v | ws::tab_stop | ws::group | ws::border, 8, 4, 80, 12),
            control(-1, ControlKind::group_box, "回収率計算の買い方", v, 4, 20, 232, 50),
            control(IDC_BUY, ControlKind::radio_button, "馬連", v | bs::auto_radio_button | ws::group | ws::tab_stop,
                    10, 30, 100, 10),
            control(IDC_BUY + 1, ControlKind::radio_button, "枠連", v | bs::auto_radio_button, 10, 42, 100, 10),
            control(IDC_BUY + 2, ControlKind::radio_button, "ワイド", v | bs::auto_radio_button, 120, 30, 100, 10),
            control(IDC_BUY + 3, ControlKind::radio_button, "単勝", v | bs::auto_radio_button, 120, 42, 100, 10),
            control(IDC_AFTER, ControlKind::check_box, "フィルター", v | bs::auto_check_box | ws::group | ws::tab_stop,
                    10, 76, 100, 10),
            control(IDC_SERIAL, ControlKind::radio_button, "連番", v | bs::radio_button | ws::group | ws::tab_stop, 10,
                    92, 80, 10),
            control(IDC_PREFIX, ControlKind::edit, "", v | ws::tab_stop | ws::border, 20, 104, 60, 12),
            control(IDC_REPLACE, ControlKind::radio_button, "置換", v | bs::radio_button, 10, 120, 80, 10),
            control(id::ok, ControlKind::push_button, "OK", v | bs::def_push_button | ws::group | ws::tab_stop, 180,
                    150, 50, 14),
        };
        return t;
    }
};

TEST(UiTabKeys, TabEntersARadioGroupOnItsCheckedButtonAndTheArrowsMoveWithinIt) {
    ui_test::app();
    auto name = [](Dialog& d) {
        Window* f = Window::focus();
        for (int id : {int(IDC_EDIT), IDC_BUY + 0, IDC_BUY + 1, IDC_BUY + 2, IDC_BUY + 3, int(IDC_AFTER),
                       int(IDC_SERIAL), int(IDC_PREFIX), int(IDC_REPLACE), int(id::ok)})
            if (f && f == d.item(id)) return d.item_text(id).empty() ? std::to_string(id) : d.item_text(id);
        return std::string(f ? "elsewhere" : "none");
    };
    struct Case {
        int checked;  // 0: none
        const char* stop;
    };
    for (Case c : {Case{0, "馬連"}, Case{IDC_BUY, "馬連"}, Case{IDC_BUY + 1, "枠連"}, Case{IDC_BUY + 3, "単勝"}}) {
        SCOPED_TRACE(c.stop + std::string(c.checked ? " checked" : " (none checked)"));
        RadioDlg d;
        ASSERT_TRUE(d.create_modeless(nullptr));
        if (c.checked) d.check_radio_button(IDC_BUY, IDC_BUY + 3, c.checked);
        d.check_radio_button(IDC_SERIAL, IDC_REPLACE, IDC_REPLACE);
        d.show();
        QApplication::setActiveWindow(d.widget());
        d.item(IDC_EDIT)->set_focus();
        ui_test::app().process_events();
        Road road;
        // Round the dialog by Tab, then back by Shift+Tab: each group once.
        for (int i = 0; i < 6; ++i) {
            key_to(d.widget(), Qt::Key_Tab);
            road.push_back(name(d));
        }
        for (int i = 0; i < 6; ++i) {
            key_to(d.widget(), Qt::Key_Tab, Qt::ShiftModifier);
            road.push_back(name(d));
        }
        const std::string edit = std::to_string(IDC_EDIT), prefix = std::to_string(IDC_PREFIX);
        EXPECT_EQ(road, (Road{c.stop, "フィルター", prefix, "置換", "OK", edit, "OK", "置換", prefix, "フィルター", c.stop,
                              edit}));
        EXPECT_EQ(d.checked_radio_button(IDC_BUY, IDC_BUY + 3), c.checked) << "Tab changed no choice";
        // Space on the stop keeps a checked button (checks the stop when
        // none was).
        key_to(d.widget(), Qt::Key_Tab);
        key_to(d.widget(), Qt::Key_Space);
        const int stop = c.checked ? c.checked : int(IDC_BUY);
        EXPECT_EQ(d.checked_radio_button(IDC_BUY, IDC_BUY + 3), stop);
        d.destroy();
    }
}

TEST(UiTabKeys, ArrowsMoveTheCheckWithinARadioGroupAndTabFollowsIt) {
    ui_test::app();
    RadioDlg d;
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.check_radio_button(IDC_BUY, IDC_BUY + 3, IDC_BUY);
    d.check_radio_button(IDC_SERIAL, IDC_REPLACE, IDC_REPLACE);
    d.show();
    QApplication::setActiveWindow(d.widget());
    d.item(IDC_EDIT)->set_focus();
    ui_test::app().process_events();
    // Down from 馬連: 枠連 below it, checked; Tab leaves the group, Shift+Tab
    // comes back on 枠連.
    key_to(d.widget(), Qt::Key_Tab);
    key_to(d.widget(), Qt::Key_Down);
    EXPECT_EQ(Window::focus(), d.item(IDC_BUY + 1));
    EXPECT_EQ(d.checked_radio_button(IDC_BUY, IDC_BUY + 3), IDC_BUY + 1);
    key_to(d.widget(), Qt::Key_Tab);
    EXPECT_EQ(Window::focus(), d.item(IDC_AFTER));
    key_to(d.widget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(Window::focus(), d.item(IDC_BUY + 1));
    // The program's own check moves the stop too.
    d.check_radio_button(IDC_BUY, IDC_BUY + 3, IDC_BUY + 2);
    d.item(IDC_EDIT)->set_focus();
    key_to(d.widget(), Qt::Key_Tab);
    EXPECT_EQ(Window::focus(), d.item(IDC_BUY + 2));

    // The owner-checked pair: entered on 置換; Up goes to 連番 round the
    // group, past the edit between, and the owner hears it clicked and
    // checks it; Down goes back.
    d.item(id::ok)->set_focus();
    key_to(d.widget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(Window::focus(), d.item(IDC_REPLACE));
    key_to(d.widget(), Qt::Key_Up);
    EXPECT_EQ(Window::focus(), d.item(IDC_SERIAL));
    EXPECT_EQ(d.checked_radio_button(IDC_SERIAL, IDC_REPLACE), IDC_SERIAL);
    key_to(d.widget(), Qt::Key_Down);
    EXPECT_EQ(Window::focus(), d.item(IDC_REPLACE));
    EXPECT_EQ(d.owner_heard, (std::vector<int>{IDC_SERIAL, IDC_REPLACE}));
    // Entered on 連番 once it is checked, by Tab from the check box before.
    d.check_radio_button(IDC_SERIAL, IDC_REPLACE, IDC_SERIAL);
    d.item(IDC_AFTER)->set_focus();
    key_to(d.widget(), Qt::Key_Tab);
    EXPECT_EQ(Window::focus(), d.item(IDC_SERIAL));
    d.destroy();
}

}  // namespace tab_keys
