// Tab from a tab row goes into the page on show, then on to the dialog's
// controls after the row, whenever and however the pages were made: child
// dialogs made as their tab is chosen, TabPages made at once, plain windows;
// a row made before, between or after the dialog's other controls, or one
// that takes no Tab stop. Shift+Tab goes back the same road; a page without
// a control that takes Tab is passed over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/frame.h"
#include "ui_env.h"

// Named: a unity build puts other tests' helpers beside these.
namespace tab_road {

using namespace ui;
using Road = std::vector<std::string>;

enum : int { IDC_TAB = 1100, IDC_NAME = 1101, IDC_CLOSE = 1102, IDC_KIND = 1103, IDC_WINDOW_A = 5000 };
// The pages' controls: A an edit and a check box, B a text only, C an
// editable combo box, a date and an edit.
enum : int { IDC_A_EDIT = 2331, IDC_A_CHECK = 1020, IDC_C_COMBO = 1514, IDC_C_DATE = 1040, IDC_C_EDIT = 2332 };

const auto v = ws::child_visible;
const auto stop = ws::child_visible | ws::tab_stop;
const ControlTemplate row = control(IDC_TAB, ControlKind::tab, "", stop, 3, 3, 200, 120);
const ControlTemplate row_without_stop = control(IDC_TAB, ControlKind::tab, "", v, 3, 3, 200, 120);
const ControlTemplate name = control(IDC_NAME, ControlKind::edit, "", stop, 3, 126, 60, 12);
const ControlTemplate close_box = control(IDC_CLOSE, ControlKind::check_box, "閉じる", stop | bs::auto_check_box, 3, 140, 60, 10);
const ControlTemplate kind = control(IDC_KIND, ControlKind::combo_box, "", stop | cbs::drop_down_list, 66, 140, 40, 60);
const ControlTemplate ok = control(id::ok, ControlKind::push_button, "検索", stop | bs::def_push_button, 110, 140, 45, 14);
const ControlTemplate cancel = control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", stop, 158, 140, 45, 14);

DialogTemplate page_template(int page) {
    DialogTemplate t;
    t.id = 3000 + page;
    t.style = ws::child;
    t.cx = 190;
    t.cy = 90;
    if (page == 0)
        t.controls = {control(-1, ControlKind::static_text, "馬名", v, 6, 8, 30, 10),
                      control(IDC_A_EDIT, ControlKind::edit, "", stop, 40, 6, 80, 12),
                      control(IDC_A_CHECK, ControlKind::check_box, "現役馬のみ", stop | bs::auto_check_box, 40, 24, 80, 10)};
    else if (page == 1)
        t.controls = {control(-1, ControlKind::static_text, "条件はありません", v, 6, 8, 120, 10)};
    else
        t.controls = {control(IDC_C_COMBO, ControlKind::combo_box, "", stop | cbs::drop_down, 6, 6, 80, 60),
                      control(IDC_C_DATE, ControlKind::date_time, "", stop, 6, 26, 80, 12),
                      control(IDC_C_EDIT, ControlKind::edit, "", stop, 6, 44, 80, 12)};
    return t;
}

enum class Pages { made_on_show, tab_pages, windows };

struct Case {
    const char* what;
    std::vector<ControlTemplate> controls;
    Pages pages;
    bool row_takes_tab;  // else the walks start at the name edit
    // For each page, A to C: where Tab goes from the start, round to it.
    std::array<Road, 3> rounds;
};

const char* const titles[] = {"競走馬", "日付", "重賞"};

// A dialog whose tab control shows three pages in one of the three ways.
class Host : public Dialog {
public:
    explicit Host(const Case& c) : Dialog(host_template(c)), pages_kind_(c.pages) {
        for (int i = 0; i < 3; ++i) dialogs_[static_cast<std::size_t>(i)] = std::make_unique<Dialog>(page_template(i));
    }
    ~Host() override { destroy(); }

protected:
    bool on_init_dialog() override {
        TabControl* t = tab(IDC_TAB);
        switch (pages_kind_) {
            case Pages::made_on_show:
                for (int i = 0; i < 3; ++i) t->insert_item(i, titles[i]);
                t->set_cur_sel(0);
                show_made(0);
                break;
            case Pages::tab_pages:
                tab_pages_.attach(t);
                for (int i = 0; i < 3; ++i) tab_pages_.add_page(*dialogs_[static_cast<std::size_t>(i)], titles[i]);
                break;
            case Pages::windows:
                for (int i = 0; i < 3; ++i) {
                    t->insert_item(i, titles[i]);
                    // The middle one takes no Tab stop, as a page without a control that does.
                    std::uint32_t style = ws::child | (i == 0 ? ws::visible : 0u) | (i == 1 ? 0u : ws::tab_stop);
                    Window& w = windows_[static_cast<std::size_t>(i)];
                    w.create(this, style, t->display_rect(), "", IDC_WINDOW_A + i);
                    // Hidden for good: a child made before its dialog shows would show with it.
                    if (i > 0) w.show(sw::hide);
                }
                t->set_cur_sel(0);
                break;
        }
        return Dialog::on_init_dialog();
    }
    LResult on_notify(const NotifyHeader& h) override {
        if (h.id != IDC_TAB || h.code != tcn::sel_change) return Dialog::on_notify(h);
        const int sel = tab(IDC_TAB)->cur_sel();
        if (pages_kind_ == Pages::made_on_show) show_made(sel);
        else if (pages_kind_ == Pages::tab_pages) tab_pages_.show_selected();
        else
            for (int i = 0; i < 3; ++i) windows_[static_cast<std::size_t>(i)].show(i == sel ? sw::show : sw::hide);
        return 0;
    }

private:
    static DialogTemplate host_template(const Case& c) {
        DialogTemplate t;
        t.id = 2900;
        t.caption = c.what;
        t.style = ws::popup | ws::caption | ws::sys_menu;
        t.cx = 210;
        t.cy = 160;
        t.controls = c.controls;
        return t;
    }
    // One page window at a time, made when its tab is chosen (as 検索 does).
    void show_made(int page) {
        Dialog& next = *dialogs_[static_cast<std::size_t>(page)];
        if (shown_ && shown_ != &next) shown_->destroy();
        next.create_modeless(this);
        next.move(tab(IDC_TAB)->display_rect());
        next.show();
        shown_ = &next;
    }

    Pages pages_kind_;
    std::array<std::unique_ptr<Dialog>, 3> dialogs_;
    std::array<Window, 3> windows_;
    TabPages tab_pages_;
    Dialog* shown_ = nullptr;
};

// What has the keyboard, by what a person sees: the dialog's controls by
// name, a page's by its id, a plain window page by its letter.
std::string focus_name(Host& d) {
    QWidget* f = QApplication::focusWidget();
    if (!f || f->window() != d.widget()) return "(outside)";
    Window* w = Window::from_widget(f);
    if (!w) return "?";
    if (w->parent() == &d) {
        switch (w->id()) {
            case IDC_TAB: return "tabs";
            case IDC_NAME: return "name";
            case IDC_CLOSE: return "close";
            case IDC_KIND: return "kind";
            case id::ok: return "OK";
            case id::cancel: return "Cancel";
            case IDC_WINDOW_A: return "window A";
            case IDC_WINDOW_A + 1: return "window B";
            case IDC_WINDOW_A + 2: return "window C";
            default: return "control " + std::to_string(w->id());
        }
    }
    return std::to_string(w->id());
}

Road walk(Host& d, Qt::KeyboardModifiers mods, std::size_t n) {
    Road seen;
    for (std::size_t i = 0; i < n; ++i) {
        QTest::keyClick(d.widget()->windowHandle(), Qt::Key_Tab, mods);
        ui_test::app().process_events();
        seen.push_back(focus_name(d));
    }
    return seen;
}

const std::string a_edit = std::to_string(IDC_A_EDIT), a_check = std::to_string(IDC_A_CHECK);
const std::string c_combo = std::to_string(IDC_C_COMBO), c_date = std::to_string(IDC_C_DATE),
                  c_edit = std::to_string(IDC_C_EDIT);

const Case cases[] = {
    {"pages made as their tab is chosen, the row first",
     {row, close_box, kind, ok, cancel},
     Pages::made_on_show,
     true,
     {Road{a_edit, a_check, "close", "kind", "OK", "Cancel", "tabs"},
      Road{"close", "kind", "OK", "Cancel", "tabs"},
      Road{c_combo, c_date, c_edit, "close", "kind", "OK", "Cancel", "tabs"}}},
    {"pages made at once, the row first",
     {row, close_box, kind, ok, cancel},
     Pages::tab_pages,
     true,
     {Road{a_edit, a_check, "close", "kind", "OK", "Cancel", "tabs"},
      Road{"close", "kind", "OK", "Cancel", "tabs"},
      Road{c_combo, c_date, c_edit, "close", "kind", "OK", "Cancel", "tabs"}}},
    {"pages made at once, the row last",
     {close_box, kind, ok, cancel, row},
     Pages::tab_pages,
     true,
     {Road{a_edit, a_check, "close", "kind", "OK", "Cancel", "tabs"},
      Road{"close", "kind", "OK", "Cancel", "tabs"},
      Road{c_combo, c_date, c_edit, "close", "kind", "OK", "Cancel", "tabs"}}},
    {"pages made as their tab is chosen, the row between",
     {name, row, ok, cancel},
     Pages::made_on_show,
     true,
     {Road{a_edit, a_check, "OK", "Cancel", "name", "tabs"}, Road{"OK", "Cancel", "name", "tabs"},
      Road{c_combo, c_date, c_edit, "OK", "Cancel", "name", "tabs"}}},
    {"a row that takes no Tab stop",
     {name, row_without_stop, ok, cancel},
     Pages::tab_pages,
     false,
     {Road{a_edit, a_check, "OK", "Cancel", "name"}, Road{"OK", "Cancel", "name"},
      Road{c_combo, c_date, c_edit, "OK", "Cancel", "name"}}},
    {"windows as pages",
     {row, ok},
     Pages::windows,
     true,
     {Road{"window A", "OK", "tabs"}, Road{"OK", "tabs"}, Road{"window C", "OK", "tabs"}}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class TabPagesRoad : public testing::TestWithParam<Case> {};

TEST_P(TabPagesRoad, TabGoesFromTheRowIntoThePageOnShowAndShiftTabBack) {
    ui_test::app();
    const Case& c = GetParam();
    Host d(c);
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    QApplication::setActiveWindow(d.widget());
    ui_test::app().process_events();
    auto* bar = qobject_cast<QTabBar*>(d.tab(IDC_TAB)->widget());
    ASSERT_NE(bar, nullptr);
    // A row made without ws::tab_stop takes no Tab stop: Tab passes it and
    // its tabs are turned by clicks.
    EXPECT_EQ((bar->focusPolicy() & Qt::TabFocus) != 0, c.row_takes_tab) << c.what;
    const std::string start = c.row_takes_tab ? "tabs" : "name";
    Window* from = c.row_takes_tab ? static_cast<Window*>(d.tab(IDC_TAB)) : d.item(IDC_NAME);
    for (int page = 0; page < 3; ++page) {
        if (page > 0) {
            // As a person turns it: Right on the focused row, else a click.
            if (c.row_takes_tab) {
                d.tab(IDC_TAB)->set_focus();
                QTest::keyClick(d.widget()->windowHandle(), Qt::Key_Right);
            } else {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
            }
            ui_test::app().process_events();
            ASSERT_EQ(d.tab(IDC_TAB)->cur_sel(), page) << c.what;
        }
        const Road& round = c.rounds[static_cast<std::size_t>(page)];
        from->set_focus();
        ui_test::app().process_events();
        ASSERT_EQ(focus_name(d), start) << c.what;
        const Road forward = walk(d, Qt::NoModifier, round.size());
        EXPECT_EQ(forward, round) << c.what << ", page " << page;
        if (page == 0 && forward.size() > 1) {
            // The first control of the page with the keyboard, as it shows.
            from->set_focus();
            walk(d, Qt::NoModifier, 1);
            std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
            std::string file = "tab_road_" + test.substr(test.find('/') + 1) + ".png";
            d.widget()->grab().save(QString::fromStdString((ui_test::artefact_dir() / file).string()));
        }
        // Back the same road: the round reversed, then the start again.
        Road back(round.rbegin() + 1, round.rend());
        back.push_back(start);
        from->set_focus();
        ui_test::app().process_events();
        EXPECT_EQ(walk(d, Qt::ShiftModifier, back.size()), back) << c.what << ", page " << page;
    }
    d.destroy();
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
    const char* names[] = {"MadeOnShowRowFirst",   "TabPagesRowFirst",  "TabPagesRowLast",
                           "MadeOnShowRowBetween", "RowWithoutTabStop", "WindowsAsPages"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Hosts, TabPagesRoad, testing::ValuesIn(cases), case_name);

}  // namespace tab_road
