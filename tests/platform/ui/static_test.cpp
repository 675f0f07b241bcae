// Static texts: a "&" names the next control of the template, as the
// system's statics do, unless the static says no_prefix.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui_env.h"

namespace {

using namespace ui;

class Named : public Dialog {
public:
    using Dialog::Dialog;
    ~Named() override { destroy(); }
};

TEST(UiStaticMnemonic, AltWithTheMarkedLetterFocusesTheControlAfterTheStatic) {
    ui_test::app();
    DialogTemplate t;
    t.id = 532;
    t.cx = 200;
    t.cy = 80;
    auto v = ws::child_visible;
    t.controls = {
        control(-1, ControlKind::static_text, "理論名を入力してください。(&N)", v, 4, 4, 180, 9),
        control(-1, ControlKind::group_box, "", v | bs::group_box, 2, 14, 190, 2),
        control(1188, ControlKind::edit, "", v | ws::tab_stop, 4, 18, 180, 12),
        control(1189, ControlKind::static_text, "A&B", v | ss::no_prefix, 4, 34, 60, 9),
        control(1190, ControlKind::edit, "", v | ws::tab_stop, 4, 46, 180, 12),
        control(1191, ControlKind::push_button, "OK", v | ws::tab_stop, 140, 62, 40, 14),
    };
    Named d(t);
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    const QList<QLabel*> labels = d.widget()->findChildren<QLabel*>();
    QLabel* named = nullptr;
    QLabel* plain = nullptr;
    for (QLabel* l : labels) {
        if (l->text().contains(QStringLiteral("(&N)"))) named = l;
        if (l->text() == QStringLiteral("A&B")) plain = l;
    }
    ASSERT_NE(named, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(named->buddy(), d.item(1188)->widget()) << "the group box between does not count";
    EXPECT_EQ(plain->buddy(), nullptr);
    EXPECT_EQ(d.item_text(-1), "理論名を入力してください。(&N)") << "the text keeps its mark";
    d.item(1190)->set_focus();
    QTest::keyClick(d.widget(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(Window::focus(), d.item(1188));
    d.destroy();
}

}  // namespace
