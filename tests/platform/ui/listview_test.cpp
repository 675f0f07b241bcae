// List views: the right button's click and double click with the keys held,
// kept apart from the left's; removing one row.
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeView>

#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui_env.h"

namespace {

using namespace ui;

// Sends synthetic mouse input to a real list view inside a modeless dialog and checks the
// notifications that come back. The fixture builds the dialog with one column and four rows; a
// click on the viewport ends in the dialog's notify handler, which appends a code, row and key
// record and stores the point in a file-wide variable. Records compare by value, so a test can
// match the whole sequence, and it clears them before each new gesture. The last test leaves the
// mouse aside and checks that row state follows its row when another is deleted.
struct Note {
    int code;
    int item;
    unsigned keys;
    bool operator==(const Note&) const = default;
};
ui::Point last_point;

class MouseOwner : public Dialog {
public:
    using Dialog::Dialog;
    // Destroys the window while this class is still whole: once the base destructor runs, virtual
    // calls no longer reach this on_notify and notes is already gone.
    ~MouseOwner() override { destroy(); }
    std::vector<Note> notes;
    int count(int code) const {
        int n = 0;
        for (const Note& x : notes) n += x.code == code;
        return n;
    }

protected:
    LResult on_notify(const NotifyHeader& h) override {
        if (h.code == nm::click || h.code == nm::dbl_clk || h.code == nm::rclick || h.code == nm::rdbl_clk) {
            // The cast holds only for codes whose header is the start of a ListNotify, so it stays
            // behind the test of the four mouse codes.
            const auto& n = reinterpret_cast<const ListNotify&>(h);
            notes.push_back({h.code, n.item, n.keys});
            last_point = n.point;
        }
        return 0;
    }
};

DialogTemplate list_dialog() {
    DialogTemplate t;
    t.id = 531;
    t.cx = 200;
    t.cy = 140;
    t.controls = {control(1006, ControlKind::list_view, "",
                          ws::child_visible | lvs::report | lvs::single_sel | ws::tab_stop, 4, 4, 190, 130)};
    return t;
}

// A double click as the window system delivers it: two presses that the
// application pairs into a double click.
void double_click(QWidget* w, Qt::MouseButton b, Qt::KeyboardModifiers mods, QPoint at) {
    // The event goes to the top-level window's handle, not to the widget, so the point is first
    // mapped from the widget's coordinates to that window's.
    QWidget* top = w->window();
    QTest::mouseDClick(top->windowHandle(), b, mods, w->mapTo(top, at));
}

// The centre of row i's first cell in the view's viewport.
QPoint row_point(ListView* list, int i) {
    // visualRect answers in viewport coordinates, which is why the result can be passed to a click
    // on the viewport and compared with last_point as it is.
    auto* view = static_cast<QTreeView*>(list->widget());
    return view->visualRect(view->model()->index(i, 0)).center();
}

class UiListMouse : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(d.create_modeless(nullptr));
        d.show();
        list = d.list_view(1006);
        ASSERT_NE(list, nullptr);
        list->insert_column(0, "理論項目", 0, 160);
        for (const char* name : {"タイム", "上がり", "騎手", "調教師"}) list->insert_item(list->item_count(), name);
        viewport = static_cast<QTreeView*>(list->widget())->viewport();
    }
    // The application comes before the dialog's font.
    bool app_ = (ui_test::app(), true);
    MouseOwner d{list_dialog()};
    ListView* list = nullptr;
    QWidget* viewport = nullptr;
};

TEST_F(UiListMouse, RightClickAndDoubleClickCarryRowAndKeysAndAreNoLeftClicks) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers mods;
        unsigned keys;
    };
    const Case cases[] = {
        {"plain", Qt::NoModifier, 0},
        {"ctrl", Qt::ControlModifier, lvkf::control},
        {"shift", Qt::ShiftModifier, lvkf::shift},
        {"ctrl+shift", Qt::ControlModifier | Qt::ShiftModifier, lvkf::control | lvkf::shift},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.notes.clear();
        QTest::mouseClick(viewport, Qt::RightButton, c.mods, row_point(list, 2));
        // Comparing the whole vector also proves that one right click gives exactly one note, with
        // no left click beside it.
        ASSERT_EQ(d.notes, (std::vector<Note>{{nm::rclick, 2, c.keys}}));
        EXPECT_EQ(last_point, (ui::Point{row_point(list, 2).x(), row_point(list, 2).y()}));

        d.notes.clear();
        double_click(viewport, Qt::RightButton, c.mods, row_point(list, 1));
        EXPECT_EQ(d.count(nm::rdbl_clk), 1);
        EXPECT_EQ(d.count(nm::dbl_clk), 0) << "a right double click is no double click of the left button";
        EXPECT_EQ(d.count(nm::click), 0);
        // Other notes, such as a single right click, may accompany the double click; whichever
        // arrive must name row 1 and the same keys.
        for (const Note& n : d.notes) {
            EXPECT_EQ(n.item, 1);
            EXPECT_EQ(n.keys, c.keys);
        }
    }
    // The left button still reports its own, with the keys.
    d.notes.clear();
    double_click(viewport, Qt::LeftButton, Qt::ControlModifier, row_point(list, 3));
    EXPECT_EQ(d.count(nm::dbl_clk), 1);
    EXPECT_EQ(d.count(nm::rdbl_clk), 0);
    EXPECT_EQ(d.count(nm::rclick), 0);
    ASSERT_FALSE(d.notes.empty());
    EXPECT_EQ(d.notes.back(), (Note{nm::dbl_clk, 3, lvkf::control}));
    EXPECT_EQ(last_point, (ui::Point{row_point(list, 3).x(), row_point(list, 3).y()}));
}

TEST_F(UiListMouse, RightClickBesideTheRowsHasNoItem) {
    // A point 80 pixels under the last row's centre is past the rows; the assertion below makes
    // sure it still lies inside the viewport.
    QPoint below = row_point(list, 3) + QPoint(0, 80);
    ASSERT_LT(below.y(), viewport->height());
    QTest::mouseClick(viewport, Qt::RightButton, Qt::AltModifier, below);
    ASSERT_EQ(d.notes, (std::vector<Note>{{nm::rclick, -1, lvkf::alt}}));
}

TEST_F(UiListMouse, DeleteItemTakesItsDataAndCheckAlong) {
    list->set_extended_style(lvs_ex::check_boxes);
    for (int i = 0; i < 4; ++i) list->set_item_data(i, 100 + i);
    list->set_check(2, true);
    // Rows 2 and 3 move up to 1 and 2, so data 102 and the check mark are now found at row 1, and
    // data 103 at row 2.
    ASSERT_TRUE(list->delete_item(1));
    EXPECT_EQ(list->item_count(), 3);
    EXPECT_EQ(list->item_text(1, 0), "騎手");
    EXPECT_EQ(list->item_data(1), 102);
    EXPECT_TRUE(list->check(1));
    EXPECT_FALSE(list->check(2));
    EXPECT_EQ(list->item_data(2), 103);
    // With three rows left the valid indexes are 0 to 2; both 3 and -1 are refused and the count
    // stays.
    EXPECT_FALSE(list->delete_item(3));
    EXPECT_FALSE(list->delete_item(-1));
    EXPECT_EQ(list->item_count(), 3);
}

}  // namespace
