// A grid as a page of a form, as the profile windows show their lists: Tab
// and Shift+Tab go to the form's next and previous control (the grid asks
// for neither), the arrows stay the grid's, Ctrl+Page Down and Up turn the
// form's tabs, and in a form without tabs they page the grid. Keys go to
// the widget with the focus through the application, as the window system
// delivers them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <string>
#include <vector>

#include "grid_env.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/frame.h"

namespace {

using namespace ui;

enum : int { IDC_TABS = 4992, IDC_GRID = 3357, IDC_BUTTON = 1200 };

void fill(CTfmatrix& g, int rows) {
    g.Init(nullptr, rows + 1, 3, 1, 0, 1, 4);
    g.SetItem(0, 0, "日付", "", 0, 0xFFFFFF, 0, 1, 1);
    g.SetItem(0, 1, "レース名", "", 0, 0xFFFFFF, 0, 0, 1);
    g.SetItem(0, 2, "着", "", 0, 0xFFFFFF, 0, 0, 1);
    for (int r = 1; r <= rows; ++r) {
        g.SetItem(r, 0, ("2009/01/" + std::to_string(r % 28 + 1)).c_str(), "", 0, 0xFFFFFF, 0, 0, 1);
        g.SetItem(r, 1, "未勝利", "", 0, 0xFFFFFF, 0, 0, 0);
        g.SetItem(r, 2, std::to_string(r % 18 + 1).c_str(), "", 0, 0xFFFFFF, 0, 0, 1);
    }
}

// A form: optionally a tab row whose two tabs show a grid each, and a
// button after it.
class Form : public FormView {
public:
    explicit Form(bool tabs) : FormView(make_template(tabs)), tabs_(tabs) {}
    ~Form() override { destroy(); }
    CTfmatrix grids[2];

protected:
    bool on_init_dialog() override {
        Rect area{4, 4, 396, 196};
        if (tabs_) {
            TabControl* t = tab(IDC_TABS);
            t->insert_item(0, "戦歴");
            t->insert_item(1, "調教履歴");
            area = t->display_rect();
        }
        for (int i = 0; i < (tabs_ ? 2 : 1); ++i) {
            grids[i].create(this, ws::child | ws::tab_stop | ws::vscroll | ws::hscroll | (i == 0 ? ws::visible : 0u),
                            area, {}, IDC_GRID + i);
            fill(grids[i], 60);
        }
        // Hidden for good: a child made before its form shows would show with it.
        if (tabs_) grids[1].show(sw::hide);
        return FormView::on_init_dialog();
    }
    LResult on_notify(const NotifyHeader& h) override {
        if (h.id == IDC_TABS && h.code == tcn::sel_change)
            for (int i = 0; i < 2; ++i) grids[i].show(i == tab(IDC_TABS)->cur_sel() ? sw::show : sw::hide);
        return FormView::on_notify(h);
    }

private:
    static DialogTemplate make_template(bool tabs) {
        DialogTemplate t;
        t.cx = 270;
        t.cy = 160;
        const auto v = ws::child_visible | ws::tab_stop;
        if (tabs) t.controls.push_back(control(IDC_TABS, ControlKind::tab, "", v, 0, 0, 270, 130));
        t.controls.push_back(control(IDC_BUTTON, ControlKind::push_button, "戦歴表示項目", v, 4, 140, 70, 14));
        return t;
    }
    bool tabs_;
};

struct Host {
    // The application before any window or font.
    struct App {
        App() { grid_test::app(); }
    } app;
    grid_test::Owner top;
    Form form;
    explicit Host(bool tabs) : form(tabs) {
        top.create(nullptr, ws::overlapped | ws::visible, {60, 60, 500, 360}, "<競走馬>");
        form.create_view(&top, 0xE900, {0, 0, 420, 280});
        top.show();
        QApplication::setActiveWindow(top.widget());
        grid_test::app().process_events();
        form.grids[0].set_focus();
        grid_test::app().process_events();
    }
    ~Host() {
        form.destroy();
        top.destroy();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Shift+Tab comes as Backtab, as the window system gives it.
        const int code = k == Qt::Key_Tab && (mods & Qt::ShiftModifier) ? Qt::Key_Backtab : k;
        for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(t, code, mods);
            QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : top.widget();
            QApplication::sendEvent(to, &e);
        }
        grid_test::app().process_events();
    }
    std::string focus() {
        Window* w = Window::focus();
        if (w == &form.grids[0]) return "grid";
        if (w == &form.grids[1]) return "grid 2";
        if (w && w->id() == IDC_TABS) return "tabs";
        if (w && w->id() == IDC_BUTTON) return "button";
        return w ? "other" : "nothing";
    }
    std::vector<std::string> walk(Qt::KeyboardModifiers mods, int n) {
        std::vector<std::string> seen;
        for (int i = 0; i < n; ++i) {
            key(Qt::Key_Tab, mods);
            seen.push_back(focus());
        }
        return seen;
    }
};

TEST(GridFormKeys, TabLeavesTheGridForTheFormsControlsAndCtrlPageDownTurnsItsTabs) {
    Host h(true);
    ASSERT_EQ(h.focus(), "grid");
    CTfmatrix& g = h.form.grids[0];
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Right);
    EXPECT_EQ(g.GetRow(), 2);
    EXPECT_EQ(g.GetCol(), 1);
    // The tab row, then its page, then the controls after the row.
    EXPECT_EQ(h.walk(Qt::NoModifier, 3), (std::vector<std::string>{"button", "tabs", "grid"}));
    EXPECT_EQ(h.walk(Qt::ShiftModifier, 3), (std::vector<std::string>{"tabs", "button", "grid"}));
    EXPECT_EQ(g.GetRow(), 2) << "Tab moved nothing in the grid";
    EXPECT_EQ(g.GetCol(), 1);
    h.key(Qt::Key_Down);
    EXPECT_EQ(g.GetRow(), 3) << "the arrows stay the grid's";

    // Ctrl+Page Down: the next tab, its grid with the keyboard; the first
    // grid did not page.
    const int top_row = g.scroll_pos(sb::vert);
    h.key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(h.form.tab(IDC_TABS)->cur_sel(), 1);
    EXPECT_EQ(h.focus(), "grid 2");
    h.key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(h.form.tab(IDC_TABS)->cur_sel(), 0);
    EXPECT_EQ(h.focus(), "grid");
    EXPECT_EQ(g.GetRow(), 3);
    EXPECT_EQ(g.scroll_pos(sb::vert), top_row);
    // Page Down alone is the grid's.
    h.key(Qt::Key_PageDown);
    EXPECT_GT(g.GetRow(), 3);
}

TEST(GridFormKeys, InAFormWithoutTabsCtrlPageDownPagesTheGridAndTabGoesOn) {
    Host h(false);
    ASSERT_EQ(h.focus(), "grid");
    CTfmatrix& g = h.form.grids[0];
    h.key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_GT(g.GetRow(), 1) << "no tabs to turn: the grid pages";
    EXPECT_GT(g.scroll_pos(sb::vert), 1);
    EXPECT_EQ(h.walk(Qt::NoModifier, 2), (std::vector<std::string>{"button", "grid"}));
}

}  // namespace
