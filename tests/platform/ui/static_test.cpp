// Static texts: a "&" names the next control of the template, as the
// system's statics do, unless the static says no_prefix.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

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

// Records where a widget is asked to paint.
class PaintLog : public QObject {
public:
    std::vector<QRect> rects;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->rect());
        return false;
    }
};

// A line whose text changes a few characters at a time repaints only
// those, and what the screen then holds is what a whole paint of the new
// text shows: a counter's digits (same width), a wider and a narrower
// middle, a change at the start, kerned Latin, an emptied and a refilled
// line, a text too wide for the line.
TEST(UiStaticText, AChangedLineRepaintsWhatChangedAndShowsAsAWholePaint) {
    ui_test::app();
    DialogTemplate t;
    t.id = 534;
    t.cx = 240;
    t.cy = 40;
    t.controls = {control(1630, ControlKind::static_text, "", ws::child_visible | ss::no_prefix, 8, 10, 224, 9)};
    Named d(t);
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    QWindow* window = d.widget()->windowHandle();
    ASSERT_TRUE(ui_test::app().run_until([&] { return window && window->isExposed(); }, 10000));
    QWidget* w = d.item(1630)->widget();
    PaintLog log;
    w->installEventFilter(&log);
    // What is painted: the changed glyphs only, all from the first change
    // to the line's right end (the middle changed width), or the whole line.
    enum Painted { glyphs, rest, all };
    struct Step {
        const char* text;
        Painted painted;
    };
    const Step steps[] = {
        {" 0:00:03経過　残り 0:01:10　 123 / 576", all},
        {" 0:00:03経過　残り 0:01:10　 124 / 576", glyphs},
        {" 0:00:03経過　残り 0:01:10　 125 / 576", glyphs},
        {" 0:00:04経過　残り 0:01:10　 125 / 576", glyphs},
        {" 0:00:04経過　残り 0:01:10　 1000 / 5760", rest},
        {" 0:00:04経過　残り 0:01:10　 9 / 5760", rest},
        {"1:00:04経過　残り 0:01:10　 9 / 5760", all},
        {"2008年 1月 5日京都 1レースを計算中です．", all},
        {"2008年 1月 5日京都 2レースを計算中です．", glyphs},
        {"2008年 1月 5日京都12レースを計算中です．", rest},
        {"AVAWAY To. Wa", all},
        {"AVAWAY To. Wo", all},  // kerned: the label lays it out itself
        {"", all},
        {"2008年 1月 5日京都12レースを計算中です．", all},
        {"a line far too long for its box, so that it wraps onto the next line of the label: 長い", all},
        {"a line far too long for its box, so that it wraps onto the next line of the label: 長く", all},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(win::cp932_to_utf8(step.text));
        log.rects.clear();
        d.item(1630)->set_text(step.text);
        ui_test::app().process_events();
        // The screen's pixels under the line against a whole paint of it.
        const QPoint at = w->mapTo(d.widget(), QPoint(0, 0));
        const QImage shown = window->screen()
                                 ->grabWindow(window->winId(), at.x(), at.y(), w->width(), w->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage whole = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), whole.size());
        EXPECT_TRUE(shown == whole);
        if (shown != whole) {
            shown.save(QString::fromStdString((ui_test::artefact_dir() / "static_line_shown.png").string()));
            whole.save(QString::fromStdString((ui_test::artefact_dir() / "static_line_whole.png").string()));
        }
        // The grab above painted the whole line once more.
        ASSERT_GE(log.rects.size(), 2u);
        const QRect painted = log.rects.front();
        switch (step.painted) {
            case glyphs: EXPECT_LT(painted.width(), w->width() / 8) << "painted " << painted.width(); break;
            case rest:
                EXPECT_GT(painted.left(), w->width() / 4);
                EXPECT_EQ(painted.right(), w->width() - 1);
                break;
            case all: EXPECT_EQ(painted, w->rect()); break;
        }
    }
    w->removeEventFilter(&log);
    d.destroy();
}

}  // namespace
