// Read-only edits ask their parent for colours as statics do
// (ctl_color_static), so a dialog can show them as ordinary edits; an
// editable edit is never asked.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <vector>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui_env.h"

namespace {

using namespace ui;

class Colouring : public Dialog {
public:
    using Dialog::Dialog;
    ~Colouring() override { destroy(); }
    std::vector<Handle> asked;
    bool answer = true;

protected:
    LResult window_proc(Message m, WParam w, LParam l) override {
        if (m == msg::ctl_color_static) {
            asked.push_back(static_cast<Handle>(l));
            if (!answer) return 0;
            auto* c = reinterpret_cast<CtlColor*>(w);
            c->text = rgb(200, 0, 0);
            c->background = rgb(255, 255, 0);
            return 1;
        }
        return Dialog::window_proc(m, w, l);
    }
};

QColor middle_of(Window& w) {
    QImage img = w.widget()->grab().toImage();
    return img.pixelColor(img.width() - 4, img.height() / 2);
}

TEST(UiEditColour, AReadOnlyEditTakesTheColoursItsParentGives) {
    ui_test::app();
    DialogTemplate t;
    t.id = 533;
    t.cx = 200;
    t.cy = 60;
    auto v = ws::child_visible;
    t.controls = {
        control(2335, ControlKind::edit, "父馬", v | es::read_only, 4, 4, 180, 12),
        control(2336, ControlKind::edit, "母馬", v, 4, 20, 180, 12),
    };
    Colouring d(t);
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    QColor shown = middle_of(*d.item(2335));
    EXPECT_EQ(shown, QColor(255, 255, 0)) << "the background the parent chose";
    ASSERT_FALSE(d.asked.empty());
    for (Handle h : d.asked) EXPECT_EQ(h, d.item(2335)->handle()) << "only the read-only edit asks";
    EXPECT_NE(middle_of(*d.item(2336)), QColor(255, 255, 0));

    // Made editable, it stops asking and takes its own colours again.
    d.edit(2335)->set_read_only(false);
    d.asked.clear();
    EXPECT_NE(middle_of(*d.item(2335)), QColor(255, 255, 0));
    EXPECT_TRUE(d.asked.empty());
    // Read-only again with a parent that does not answer: its own colours.
    d.answer = false;
    d.edit(2335)->set_read_only(true);
    EXPECT_NE(middle_of(*d.item(2335)), QColor(255, 255, 0));
    EXPECT_FALSE(d.asked.empty());
    d.destroy();
}

}  // namespace
