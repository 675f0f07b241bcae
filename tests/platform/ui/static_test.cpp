// Static texts: a "&" names the next control of the template, as the
// system's statics do, unless the static says no_prefix.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>

#include <string>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui_env.h"
#include "win/text.h"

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

// A static's text looks as a plain label of the same font, place and
// alignment shows it, whatever the text: one that fits its line, one that
// wraps, kerned Latin, spaces, a tab, Greek and Cyrillic. Each text is set
// over the one before, as a progress line changes.
TEST(UiStaticText, EachTextShowsAsThePlainLabelShowsIt) {
    ui_test::app();
    DialogTemplate t;
    t.id = 533;
    t.cx = 240;
    t.cy = 92;
    auto v = ws::child_visible;
    t.controls = {
        control(4076, ControlKind::static_text, "", v | ss::no_prefix, 8, 35, 224, 9),
        control(1630, ControlKind::static_text, "", v | ss::no_prefix, 8, 48, 224, 9),
        control(1631, ControlKind::static_text, "", v, 8, 60, 120, 20),
    };
    Named d(t);
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    ASSERT_TRUE(ui_test::app().run_until(
        [&] { return d.widget()->windowHandle() && d.widget()->windowHandle()->isExposed(); }, 10000));
    const char* texts[] = {
        " 0:00:03経過　残り 0:01:10　 123 / 576",
        " 0:00:03経過　残り 0:01:10　 124 / 576",
        "2008年 1月 5日京都 1レースを計算中です．",
        "2008年 1月 5日京都 2レースを計算中です．",
        "AVAWAY To. Wa Yo fi ffi office",
        "  two  spaces  ",
        "tab\there",
        "mixed ﾊﾝｶｸ ＺＥＮ かな 漢字 123",
        "ΑΒΓ αβγ АБВ абв",
        "long enough to wrap onto a second line of the label, and more: 長い文章は次の行へ折り返します",
        "",
        "X",
    };
    for (int id : {4076, 1630, 1631}) {
        QWidget* w = d.item(id)->widget();
        // The plain label beside it: the same font, palette, size and
        // alignment, drawn by the label alone.
        auto* plain = qobject_cast<QLabel*>(w);
        ASSERT_NE(plain, nullptr);
        QLabel reference(d.widget());
        reference.setFont(w->font());
        reference.setTextFormat(Qt::PlainText);
        reference.setAlignment(plain->alignment());
        reference.setWordWrap(plain->wordWrap());
        reference.setGeometry(w->geometry());
        reference.lower();
        for (const char* text : texts) {
            SCOPED_TRACE(std::to_string(id) + " " + win::cp932_to_utf8(text));
            d.item(id)->set_text(text);
            reference.setText(QString::fromStdString(win::cp932_to_utf8(text)));
            ui_test::app().process_events();
            const QImage shown = w->grab().toImage();
            const QImage expected = reference.grab().toImage();
            ASSERT_EQ(shown.size(), expected.size());
            EXPECT_TRUE(shown == expected);
            if (shown != expected) {
                shown.save(QString::fromStdString((ui_test::artefact_dir() / "static_text_shown.png").string()));
                expected.save(QString::fromStdString((ui_test::artefact_dir() / "static_text_expected.png").string()));
            }
        }
        d.item(id)->set_text(texts[id == 1631 ? 9 : 0]);
    }
    d.item(4076)->set_text(texts[2]);
    ui_test::app().process_events();
    d.widget()->grab().save(QString::fromStdString((ui_test::artefact_dir() / "static_text.png").string()));
    d.destroy();
}

}  // namespace
