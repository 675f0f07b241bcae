// The close box of a top-level dialog (the window manager's close, which
// reaches the window as the window system's close event) is the dialog's
// close: a dialog that gives its close a meaning of its own (destroys
// itself, refuses) gets it, and any other dialog cancels, as on the system.
// Offscreen through the window's own close (the platform's close event, as
// the window manager's arrives), and under a real X server where openbox's
// Alt+F4 sends the window WM_DELETE_WINDOW.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui_env.h"
#include "when_open.h"
#include "wm_close.h"

namespace {

using namespace ui;

DialogTemplate close_template(const char* caption) {
    DialogTemplate t;
    t.caption = caption;
    t.cx = 160;
    t.cy = 60;
    constexpr std::uint32_t v = ws::child_visible | ws::tab_stop;
    t.controls = {control(id::ok, ControlKind::push_button, "OK", v, 6, 40, 50, 14),
                  control(id::cancel, ControlKind::push_button, "キャンセル", v, 60, 40, 50, 14)};
    return t;
}

// Counts its cancels; its close is the layer's.
class CancelCounting : public Dialog {
public:
    CancelCounting() : Dialog(close_template("close")) {}
    ~CancelCounting() override { destroy(); }
    int closes = 0, cancels = 0;

protected:
    void on_cancel() override {
        ++cancels;
        Dialog::on_cancel();
    }
};

// A close of its own: it destroys the dialog, or it is refused.
class OwnClose : public CancelCounting {
public:
    explicit OwnClose(bool destroys) : destroys_(destroys) {}
    ~OwnClose() override { destroy(); }

protected:
    void on_close() override {
        ++closes;
        if (destroys_) destroy();
    }

private:
    bool destroys_;
};

enum class Kind { layers, destroys, refuses };
std::unique_ptr<CancelCounting> make_dialog(Kind k) {
    if (k == Kind::layers) return std::make_unique<CancelCounting>();
    return std::make_unique<OwnClose>(k == Kind::destroys);
}

// The window system's close of the dialog's window, as the window manager
// asks it.
void window_close(Dialog& d) {
    ASSERT_TRUE(d.widget() && d.widget()->windowHandle());
    d.widget()->windowHandle()->close();
    ui_test::app().process_events();
}

struct CloseCase {
    const char* what;
    Kind kind;
    int closes, cancels;
    bool created, visible;
};
const CloseCase close_cases[] = {
    {"a dialog whose close destroys it", Kind::destroys, 1, 0, false, false},
    {"a dialog that refuses its close", Kind::refuses, 1, 0, true, true},
    {"a dialog that leaves its close to the layer: cancelled", Kind::layers, 0, 1, true, false},
};

class UiCloseBox : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

TEST_F(UiCloseBox, TheWindowSystemsCloseIsTheDialogsCloseAndOnlyItsDefaultCancels) {
    for (const CloseCase& c : close_cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CancelCounting> d = make_dialog(c.kind);
        ASSERT_TRUE(d->create_modeless(nullptr));
        d->show(sw::show);
        ui_test::app().process_events();
        window_close(*d);
        EXPECT_EQ(d->closes, c.closes);
        EXPECT_EQ(d->cancels, c.cancels);
        EXPECT_EQ(d->is_created(), c.created);
        EXPECT_EQ(d->is_created() && d->visible(), c.visible);
    }
}

// A modal dialog's close box ends it with ｷｬﾝｾﾙ's code unless its close
// says otherwise; one that refuses stays until its own button.
TEST_F(UiCloseBox, AModalDialogsCloseBoxEndsItAsItsCloseSays) {
    {
        CancelCounting d;
        guitest::when_open<CancelCounting>([](CancelCounting& o) { window_close(o); });
        EXPECT_EQ(d.do_modal(nullptr), id::cancel);
        EXPECT_EQ(d.cancels, 1);
    }
    {
        OwnClose d(false);
        bool still_open = false;
        guitest::when_open<OwnClose>([&](OwnClose& o) {
            window_close(o);
            still_open = o.visible();
            o.button(id::ok)->click();
        });
        EXPECT_EQ(d.do_modal(nullptr), id::ok);
        EXPECT_TRUE(still_open) << "the refused close left it open";
        EXPECT_EQ(d.closes, 1);
        EXPECT_EQ(d.cancels, 0);
    }
}

// ---- under a real X server with openbox --------------------------------------------------

TEST(UiCloseBoxX11, OpenboxsCloseIsTheDialogsClose) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    ui_test::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    for (const CloseCase& c : close_cases) {
        if (c.kind == Kind::refuses) continue;
        SCOPED_TRACE(c.what);
        std::unique_ptr<CancelCounting> d = make_dialog(c.kind);
        ASSERT_TRUE(d->create_modeless(nullptr));
        d->show(sw::show);
        EXPECT_TRUE(
            testsupport::close_as_the_window_manager(*d->widget(), [&] { return d->closes > 0 || d->cancels > 0; }));
        EXPECT_EQ(d->closes, c.closes);
        EXPECT_EQ(d->cancels, c.cancels);
        EXPECT_EQ(d->is_created(), c.created);
        EXPECT_EQ(d->is_created() && d->visible(), c.visible);
    }
}

}  // namespace
