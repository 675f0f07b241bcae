// A list with the keyboard focus shows its current row in a focus frame,
// however it got the focus (a dialog giving it the first focus, a program
// moving it there), selected or not; without the focus the frame goes.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui_env.h"

namespace {

using namespace ui;

class UiFocusFrame : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

// How many pixels of the row's top line, away from its ends, stand out
// from the row's own fill (taken inside the row, right of its short texts):
// a difference of grey level a person sees at a glance. A dotted line has
// every third pixel on.
int framed_pixels(QAbstractItemView* view, const QRect& row) {
    const QImage img = view->viewport()->grab().toImage();
    const int fill = qGray(img.pixel(row.right() - 8, row.center().y()));
    int n = 0;
    for (int x = row.left() + 8; x < row.right() - 8; ++x)
        if (std::abs(qGray(img.pixel(x, row.top())) - fill) >= 96) ++n;
    return n;
}

TEST_F(UiFocusFrame, AFocusedListFramesItsCurrentRowSelectedOrNot) {
    constexpr std::uint32_t v = ws::child_visible | ws::tab_stop;
    DialogTemplate t;
    t.caption = "lists";
    t.cx = 260;
    t.cy = 110;
    t.controls = {control(1, ControlKind::list_view, "", v | ws::border | lvs::report | lvs::single_sel, 6, 6, 120, 70),
                  control(2, ControlKind::list_box, "", v | ws::border | ws::vscroll, 134, 6, 120, 70),
                  control(3, ControlKind::edit, "", v, 6, 84, 60, 12)};
    Dialog d(t);
    ASSERT_TRUE(d.create_modeless(nullptr));
    ListView* list = d.list_view(1);
    ListBox* box = d.list_box(2);
    list->insert_column(0, "名前", 0, 400);  // wider than the list: rows filled across
    for (int i = 0; i < 3; ++i) {
        list->insert_item(i, std::to_string(i + 1));
        box->add_string(std::to_string(i + 1));
    }
    d.show(sw::show);
    d.widget()->activateWindow();
    auto* lv = static_cast<QAbstractItemView*>(list->widget());
    auto* lb = static_cast<QAbstractItemView*>(box->widget());
    auto row_of = [](QAbstractItemView* view, int r) {
        QRect rect = view->visualRect(view->model()->index(r, 0));
        rect.setLeft(0);
        rect.setRight(view->viewport()->width() - 1);
        return rect;
    };
    struct Case {
        const char* what;
        QAbstractItemView* view;
        bool select;
    } cases[] = {{"list view, row not selected", lv, false},
                 {"list view, row selected", lv, true},
                 {"list box, row not selected", lb, false},
                 {"list box, row selected", lb, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.view == lv) {
            list->select_item(1, c.select);
            list->set_focused_item(1);
        } else {
            box->set_cur_sel(c.select ? 1 : -1);
            lb->selectionModel()->setCurrentIndex(lb->model()->index(1, 0), QItemSelectionModel::NoUpdate);
        }
        // The focus given by the program, as a dialog gives its first one.
        c.view->setFocus(Qt::OtherFocusReason);
        ui_test::app().process_events();
        ASSERT_EQ(QApplication::focusWidget(), c.view);
        const QRect row = row_of(c.view, 1);
        EXPECT_GT(framed_pixels(c.view, row), (row.width() - 16) / 4) << "the frame along the current row's top";
        EXPECT_EQ(framed_pixels(c.view, row_of(c.view, 2)), 0) << "no frame on another row";
        if (c.view == lv && c.select)
            c.view->grab().save(QString::fromStdString((ui_test::artefact_dir() / "focus_frame_list.png").string()));
        d.item(3)->widget()->setFocus(Qt::OtherFocusReason);
        ui_test::app().process_events();
        EXPECT_EQ(framed_pixels(c.view, row), 0) << "the frame goes with the focus";
    }
    d.destroy();
}

// The colour a row is filled with: a pixel near its first cell's right
// end, past its short text, on its middle line (off a focus frame's dots).
QRgb selection_fill(QAbstractItemView* view, int r) {
    const QRect row = view->visualRect(view->model()->index(r, 0));
    const QImage img = view->viewport()->grab().toImage();
    return img.pixel(std::min(row.right(), view->viewport()->width() - 1) - 4, row.center().y());
}

// Of several lists only the one with the keyboard shows its selection in
// the selection's colour; the others show theirs in the inactive colour,
// the button face (240, 240, 240, the system's), with the button text, as
// the system's lists do. Every kind of list: a list view, a list box with
// texts of its own, a list box whose owner keeps its lines.
TEST_F(UiFocusFrame, OnlyTheListWithTheKeyboardShowsTheSelectionsColour) {
    constexpr std::uint32_t v = ws::child_visible | ws::tab_stop;
    DialogTemplate t;
    t.caption = "three lists";
    t.cx = 390;
    t.cy = 100;
    t.controls = {
        control(1, ControlKind::list_view, "",
                v | ws::border | lvs::report | lvs::single_sel | lvs::show_sel_always | lvs::no_sort_header, 6, 6, 120,
                70),
        control(2, ControlKind::list_box, "", v | ws::border | ws::vscroll, 134, 6, 120, 70),
        control(3, ControlKind::list_box, "", v | ws::border | ws::vscroll | lbs::no_data, 262, 6, 120, 70),
        control(4, ControlKind::edit, "", v, 6, 82, 60, 12)};
    Dialog d(t);
    ASSERT_TRUE(d.create_modeless(nullptr));
    ListView* list = d.list_view(1);
    ListBox* box = d.list_box(2);
    ListBox* kept = d.list_box(3);
    list->insert_column(0, "レース", 0, 100);
    for (int i = 0; i < 3; ++i) {
        list->insert_item(i, std::to_string(i + 1) + "R");
        box->add_string(std::to_string(i + 1) + "R");
    }
    kept->set_text_source([](int i) { return std::to_string(i + 1) + "R"; });
    kept->set_rows(3);
    list->select_item(0);
    box->set_cur_sel(0);
    kept->set_cur_sel(0);
    d.show(sw::show);
    d.widget()->activateWindow();
    QAbstractItemView* views[] = {static_cast<QAbstractItemView*>(list->widget()),
                                  static_cast<QAbstractItemView*>(box->widget()),
                                  static_cast<QAbstractItemView*>(kept->widget())};
    const char* names[] = {"list view", "list box", "list box of the owner's lines"};
    const QRgb face = qRgb(240, 240, 240), white = qRgb(255, 255, 255);
    const QRgb blue = QApplication::palette().color(QPalette::Active, QPalette::Highlight).rgb();
    // The style shades a selection a step or two off its colour.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
               std::abs(qBlue(a) - qBlue(b)) <= 8;
    };
    ASSERT_FALSE(near(blue, face));
    for (int with = 0; with < 3; ++with) {
        SCOPED_TRACE(std::string("the keyboard in the ") + names[with]);
        views[with]->setFocus(Qt::TabFocusReason);
        ui_test::app().process_events();
        ASSERT_EQ(QApplication::focusWidget(), views[with]);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            const QRgb fill = selection_fill(views[i], 0);
            EXPECT_TRUE(near(fill, i == with ? blue : face)) << std::hex << fill;
            EXPECT_EQ(selection_fill(views[i], 1), white) << "a row not selected stays white";
        }
        if (with == 0)
            d.widget()->grab().save(QString::fromStdString((ui_test::artefact_dir() / "inactive_lists.png").string()));
    }
    // The keyboard elsewhere (an edit): every selection inactive.
    d.item(4)->widget()->setFocus(Qt::TabFocusReason);
    ui_test::app().process_events();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(near(selection_fill(views[i], 0), face)) << names[i];
    d.destroy();
}

// The first control of a dialog, a drop-down combo box given the keyboard
// as the dialog shows, is marked as having it: its picture with the focus
// differs plainly from its picture without.
TEST_F(UiFocusFrame, ADialogsFirstControlShowsItHasTheKeyboard) {
    constexpr std::uint32_t v = ws::child_visible | ws::tab_stop;
    DialogTemplate t;
    t.caption = "first";
    t.cx = 160;
    t.cy = 60;
    t.controls = {control(1, ControlKind::combo_box, "", v | cbs::drop_down_list, 6, 6, 60, 80),
                  control(2, ControlKind::edit, "", v, 6, 30, 60, 12)};
    Dialog d(t);
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.combo(1)->add_string("2025年");
    d.combo(1)->set_cur_sel(0);
    QWidget* combo = d.item(1)->widget();
    combo->setFocus(Qt::OtherFocusReason);
    d.show(sw::show);
    d.widget()->activateWindow();
    for (int i = 0; i < 50 && QApplication::focusWidget() != combo; ++i) ui_test::app().process_events();
    ASSERT_EQ(QApplication::focusWidget(), combo);
    const QImage with = combo->grab().toImage();
    with.save(QString::fromStdString((ui_test::artefact_dir() / "focus_first_combo.png").string()));
    d.item(2)->widget()->setFocus(Qt::OtherFocusReason);
    ui_test::app().process_events();
    const QImage without = combo->grab().toImage();
    ASSERT_EQ(with.size(), without.size());
    int marked = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (std::abs(qGray(with.pixel(x, y)) - qGray(without.pixel(x, y))) >= 40) ++marked;
    // At least a line's worth around the box.
    EXPECT_GT(marked, with.width()) << "the focus is drawn";
    d.destroy();
}

}  // namespace
