// A date picker is one Tab stop: Tab goes on to the next control rather
// than through the date's year, month and day, which the arrow keys reach.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QTest>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui_env.h"

namespace {

using namespace ui;

class UiDatePicker : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

TEST_F(UiDatePicker, TabLeavesTheDateAndShiftTabComesBack) {
    constexpr std::uint32_t v = ws::child_visible | ws::tab_stop;
    DialogTemplate t;
    t.caption = "dates";
    t.cx = 220;
    t.cy = 80;
    t.controls = {control(1, ControlKind::edit, "", v, 10, 10, 60, 12),
                  control(2, ControlKind::date_time, "", v, 10, 28, 80, 12),
                  control(3, ControlKind::date_time, "", v, 100, 28, 80, 12),
                  control(4, ControlKind::check_box, "check", v | bs::auto_check_box, 10, 46, 60, 10)};
    Dialog d(t);
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show(sw::show);
    d.date_time(2)->set_date(20080105);
    d.date_time(3)->set_date(20081228);
    QWidget* edit = d.item(1)->widget();
    edit->activateWindow();
    edit->setFocus(Qt::TabFocusReason);
    ui_test::app().process_events();
    ASSERT_EQ(QApplication::focusWidget(), edit);

    // What Tab reaches, press by press: each date once, then the check box.
    auto owner_of = [&](QWidget* w) {
        for (int id : {1, 2, 3, 4})
            for (QWidget* at = w; at; at = at->parentWidget())
                if (at == d.item(id)->widget()) return id;
        return 0;
    };
    std::vector<int> forward;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.push_back(owner_of(QApplication::focusWidget()));
    }
    EXPECT_EQ(forward, (std::vector<int>{2, 3, 4}));
    std::vector<int> back;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        back.push_back(owner_of(QApplication::focusWidget()));
    }
    EXPECT_EQ(back, (std::vector<int>{3, 2, 1}));

    // Inside the date Up still steps the part it is on: the year, then the
    // month.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(owner_of(QApplication::focusWidget()), 2);
    auto* date = static_cast<QDateEdit*>(d.item(2)->widget());
    date->setCurrentSection(QDateTimeEdit::YearSection);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(d.date_time(2)->date(), 20090105);
    date->setCurrentSection(QDateTimeEdit::MonthSection);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(d.date_time(2)->date(), 20090205);
    d.destroy();
}

}  // namespace
