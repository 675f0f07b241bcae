// Colour requests a panel needs: a dialog asks itself for its background
// (ctl_color_dlg), and check boxes and radio buttons ask their parent as
// statics do (ctl_color_static); a dialog that does not answer keeps the
// defaults.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui_env.h"

namespace {

using namespace ui;

// Checks who is asked for colours when a child dialog paints, and what the answer changes on
// screen. The panel catches the dialog and static colour messages in its window procedure, records
// them and either fills in the colours or declines. The test runs a fresh panel inside one host
// for each combination of answer and transparency, grabs it as an image, then compares pixels,
// palettes and the recorded handles.
constexpr Color panel_blue = rgb(2, 117, 250);

class Panel : public Dialog {
public:
    using Dialog::Dialog;
    // Destroyed here so that messages sent during teardown still find this class's window
    // procedure and its list of handles.
    ~Panel() override { destroy(); }
    bool answer = true;
    bool transparent = true;
    std::vector<Handle> asked_static;
    int asked_dlg = 0;

protected:
    // The first parameter carries a pointer to the colours to fill in, and for statics the second
    // carries the handle of the asking control. Returning 1 says the colours were set; returning 0
    // leaves the defaults.
    LResult window_proc(Message m, WParam w, LParam l) override {
        if (m == msg::ctl_color_dlg) {
            // Counted before the early return, so a panel that declines still shows that it was
            // asked.
            ++asked_dlg;
            if (!answer) return 0;
            reinterpret_cast<CtlColor*>(w)->background = panel_blue;
            return 1;
        }
        if (m == msg::ctl_color_static) {
            asked_static.push_back(static_cast<Handle>(l));
            if (!answer) return 0;
            auto* c = reinterpret_cast<CtlColor*>(w);
            c->text = rgb(255, 255, 255);
            // Yellow differs from the panel's blue, so a control that fills its own background can
            // be told from one that lets the panel show through.
            c->background = transparent ? panel_blue : rgb(255, 255, 0);
            c->transparent = transparent;
            return 1;
        }
        return Dialog::window_proc(m, w, l);
    }
};

// The controls end at 104 of 120 across and 46 of 50 down, which leaves the bottom right corner
// bare for the background check.
DialogTemplate panel_template() {
    DialogTemplate t;
    t.id = 534;
    t.style = ws::child;
    t.cx = 120;
    t.cy = 50;
    auto v = ws::child_visible | ws::tab_stop;
    t.controls = {
        control(1314, ControlKind::check_box, "チェック騎手", v | bs::auto_check_box, 4, 4, 100, 10),
        control(1315, ControlKind::radio_button, "右回り", v | bs::auto_radio_button, 4, 18, 100, 10),
        control(1316, ControlKind::push_button, "適用", v, 4, 32, 40, 14),
    };
    return t;
}

class Host : public Dialog {
public:
    using Dialog::Dialog;
    ~Host() override { destroy(); }
};

DialogTemplate host_template() {
    DialogTemplate t;
    t.id = 535;
    t.cx = 160;
    t.cy = 80;
    return t;
}

// Grabbing renders the widget at once, so the panel's background can be read without waiting for a
// paint event.
QImage shot(Window& w) { return w.widget()->grab().toImage(); }

TEST(UiCtlColor, AChildDialogPaintsTheBackgroundItAnswersAndButtonsAskTheirParent) {
    ui_test::app();
    Host host(host_template());
    ASSERT_TRUE(host.create_modeless(nullptr));
    host.show();
    struct Case {
        const char* name;
        bool answer, transparent;
    };
    const Case cases[] = {{"answered, transparent", true, true},
                          {"answered, own background", true, false},
                          {"not answered", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p(panel_template());
        // Both flags are set before creation, since colour requests may come from then on.
        p.answer = c.answer;
        p.transparent = c.transparent;
        ASSERT_TRUE(p.create_modeless(&host));
        p.show();
        QImage img = shot(p);
        // A corner no control covers.
        QColor corner = img.pixelColor(img.width() - 2, img.height() - 2);
        EXPECT_GT(p.asked_dlg, 0);
        if (c.answer) EXPECT_EQ(corner, QColor(2, 117, 250));
        else EXPECT_NE(corner, QColor(2, 117, 250));

        auto* check = qobject_cast<QAbstractButton*>(p.item(1314)->widget());
        auto* radio = qobject_cast<QAbstractButton*>(p.item(1315)->widget());
        ASSERT_TRUE(check && radio);
        QImage ci = check->grab().toImage();
        EXPECT_NE(std::find(p.asked_static.begin(), p.asked_static.end(), p.item(1314)->handle()),
                  p.asked_static.end());
        EXPECT_NE(std::find(p.asked_static.begin(), p.asked_static.end(), p.item(1315)->handle()),
                  p.asked_static.end());
        EXPECT_EQ(std::find(p.asked_static.begin(), p.asked_static.end(), p.item(1316)->handle()),
                  p.asked_static.end())
            << "a push button is not asked";
        if (c.answer) {
            EXPECT_EQ(check->palette().color(QPalette::WindowText), QColor(255, 255, 255));
            EXPECT_EQ(radio->palette().color(QPalette::WindowText), QColor(255, 255, 255));
            // The control fills its own background only when the answer was not transparent.
            EXPECT_EQ(check->autoFillBackground(), !c.transparent);
            if (!c.transparent) {
                // Sampled at the right edge, half way down, where the background is expected
                // rather than the box or its label.
                EXPECT_EQ(ci.pixelColor(ci.width() - 1, ci.height() / 2), QColor(255, 255, 0));
            }
        } else {
            EXPECT_NE(check->palette().color(QPalette::WindowText), QColor(255, 255, 255));
            EXPECT_FALSE(check->autoFillBackground());
        }
        // The child goes before the next pass creates another in the same host, and the host
        // itself is destroyed last.
        p.destroy();
    }
    host.destroy();
}

}  // namespace
