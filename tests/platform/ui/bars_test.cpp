// Toolbars, status bars, dialog bars and their saved layout.
#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QMenuBar>
#include <QToolBar>

#include "ui/app.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "ui_env.h"
#include "win/registry.h"

namespace {

using namespace ui;

// Drives a frame window with a toolbar, a status bar and a dialog bar through idle updates,
// hovering, resizing and a save and reload of the bar layout. The frame's command and update
// handlers read and write its plain members, so a test sets a flag, lets an update run and reads
// the result off the bars. The toolbar and string resources must be registered before a frame is
// created, because creation fails if the toolbar cannot be loaded. Layout state passes from one
// frame to the next only through a profile section.
class UiBars : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

// Each button gets a 16 by 15 cell holding a filled rectangle inset by two pixels. Button 2, for
// example, covers x 34 up to 46 in rgb(80, 0, 200), so neighbouring images differ in colour.
std::shared_ptr<Bitmap> strip(int buttons) {
    auto b = std::make_shared<Bitmap>(16 * buttons, 15);
    ImageDC dc(*b);
    for (int i = 0; i < buttons; ++i) dc.fill_rect({i * 16 + 2, 2, i * 16 + 14, 13}, rgb(40 * i, 0, 200));
    return b;
}

class BarFrame : public FrameWnd {
public:
    ToolBar tools;
    StatusBar status;
    DialogBar ext{ext_template()};
    ProgressBar* progress = nullptr;
    int ran = 0;
    bool busy = false;
    BarFrame() {
        // Command 32999 is on the toolbar but gets no handler here; the first test relies on that
        // to see its button disabled. 32772 and 32773 have empty command handlers because only
        // their update state is of interest.
        map_command(32771, [this] { ++ran; });
        map_update(32772, [this](CmdUI& ui) { ui.enable(busy); });
        map_command(32772, [] {});
        map_update(32773, [this](CmdUI& ui) { ui.set_check(busy); });
        map_command(32773, [] {});
        map_update(700, [this](CmdUI& ui) { ui.set_text(busy ? "12件" : "0件"); });
    }
    // Destroying here takes the windows down while the bar members and this class's overrides
    // still exist; both are gone by the time the base destructor runs.
    ~BarFrame() override { destroy(); }
    static DialogTemplate ext_template() {
        DialogTemplate t;
        t.id = 128;
        t.cx = 80;
        t.cy = 200;
        t.controls = {control(1200, ControlKind::static_text, "拡張", ws::child_visible, 4, 4, 60, 10),
                      control(32771, ControlKind::push_button, "開く", ws::child_visible, 4, 20, 60, 14)};
        return t;
    }

protected:
    // A false return from any bar makes the frame's creation fail. The indicator order fixes the
    // pane numbers used by the tests: 0 is the message pane, 1 is command 700, and 2 to 5 are the
    // lock indicators.
    bool on_create_client() override {
        if (!tools.create_bar(*this) || !tools.load(128)) return false;
        tools.set_text("ﾂｰﾙ");
        if (!status.create_bar(*this)) return false;
        status.set_indicators({cmd::separator, 700, cmd::indicator_kana, cmd::indicator_caps, cmd::indicator_num,
                               cmd::indicator_scrl});
        status.set_pane_info(1, 700, sbps::normal, 60);
        return ext.create_bar(*this);
    }
};

void add_resources() {
    // The 0 entry is a separator and takes no image, so five entries need a strip of only four.
    res::add_toolbar(128, {16, 15, {32771, 0, 32772, 32773, 32999}, strip(4)});
    // The part before the line break is the status bar's fly-by text, the part after it the
    // button's tip.
    res::add_string(32771, "開く画面を選びます\n開く");
    res::add_string(32772, "処理します\n処理");
}

TEST_F(UiBars, ButtonsFollowTheirUpdateHandlersAtIdleAndRunCommands) {
    add_resources();
    BarFrame f;
    ASSERT_TRUE(f.create(nullptr, ws::overlapped_window, {0, 0, 640, 480}, "枠"));
    f.show();
    ui_test::app().set_main_window(&f);
    ASSERT_EQ(f.tools.button_count(), 5);
    EXPECT_EQ(f.tools.command_at(1), 0);
    EXPECT_EQ(f.tools.tip(32771), "開く");
    EXPECT_EQ(f.tools.text(), "ﾂｰﾙ");
    struct Step {
        bool busy;
        bool enabled_32772, checked_32773;
        const char* pane;
    };
    // Going from idle to busy and back shows that the handlers are asked again each time and that
    // no earlier state sticks.
    for (Step s : {Step{false, false, false, "0件"}, Step{true, true, true, "12件"}, Step{false, false, false, "0件"}}) {
        f.busy = s.busy;
        // Changing the flag alone alters nothing on the bars; the update handlers run in the idle
        // turn requested here and taken by the pump.
        ui_test::app().want_idle();
        ui_test::app().pump_waiting();
        EXPECT_EQ(f.tools.button_enabled(32772), s.enabled_32772);
        EXPECT_EQ(f.tools.button_checked(32773), s.checked_32773);
        EXPECT_FALSE(f.tools.button_enabled(32999)) << "no handler";
        EXPECT_EQ(f.status.pane_text(1), s.pane);
    }
    f.tools.press(32771);
    EXPECT_EQ(f.ran, 1);
    f.ext.button(32771)->click();
    EXPECT_EQ(f.ran, 2) << "the dialog bar's button reaches the frame";
    // The application was given the address of a local frame, so it is cleared before that frame
    // goes out of scope.
    ui_test::app().set_main_window(nullptr);
}

TEST_F(UiBars, StatusPanesIdleTextFlyByAndAControlKeptOverAPane) {
    add_resources();
    BarFrame f;
    ASSERT_TRUE(f.create(nullptr, ws::overlapped_window, {0, 0, 640, 480}, "枠"));
    f.show();
    EXPECT_EQ(f.status.pane_text(0), "ﾚﾃﾞｨ");
    f.status.update_cmd_ui(f);
    for (int id : {cmd::indicator_kana, cmd::indicator_caps, cmd::indicator_num, cmd::indicator_scrl})
        EXPECT_EQ(f.status.pane_text(f.status.command_to_index(id)), "") << "the lock states cannot be told here";
    // Fly-by text while over a button, then the idle text.
    QAction* open = static_cast<QToolBar*>(f.tools.widget())->actions()[0];
    // Emitting the signal stands in for a real hover, so the text does not depend on where the
    // mouse is.
    emit open->hovered();
    EXPECT_EQ(f.status.pane_text(0), "開く画面を選びます");
    f.status.set_idle();
    EXPECT_EQ(f.status.pane_text(0), "ﾚﾃﾞｨ");
    // The fly-by text lasts through idle turns while the mouse is over the
    // bar and ends on the first one with it away; with none shown an idle
    // turn leaves the program's own text.
    QWidget* bar_widget = f.tools.widget();
    QCursor::setPos(bar_widget->mapToGlobal(QPoint(2, 2)));
    ASSERT_TRUE(bar_widget->rect().contains(bar_widget->mapFromGlobal(QCursor::pos())));
    emit open->hovered();
    // The idle message is sent straight to the toolbar, so exactly one turn is tested for each
    // cursor position.
    f.tools.send(msg::idle_update_cmd_ui);
    EXPECT_EQ(f.status.pane_text(0), "開く画面を選びます");
    QCursor::setPos(bar_widget->mapToGlobal(QPoint(2, bar_widget->height() + 100)));
    f.tools.send(msg::idle_update_cmd_ui);
    EXPECT_EQ(f.status.pane_text(0), "ﾚﾃﾞｨ");
    f.status.set_pane_text(0, "登録中");
    QCursor::setPos(bar_widget->mapToGlobal(QPoint(2, 2)));
    f.tools.send(msg::idle_update_cmd_ui);
    QCursor::setPos(bar_widget->mapToGlobal(QPoint(2, bar_widget->height() + 100)));
    f.tools.send(msg::idle_update_cmd_ui);
    EXPECT_EQ(f.status.pane_text(0), "登録中");
    // Panes sit from the right; the message pane takes the rest.
    Rect c = f.status.client_rect();
    EXPECT_LE(f.status.pane_rect(5).right, c.right);
    // A pane set to a width of 60 occupies 68 in the layout.
    EXPECT_EQ(f.status.pane_rect(1).right - f.status.pane_rect(1).left, 60 + 8);
    EXPECT_LT(f.status.pane_rect(0).right, f.status.pane_rect(1).left);
    // A progress bar over pane 1 follows it when the frame changes size.
    DialogTemplate none;
    ControlTemplate pt = control(900, ControlKind::progress, "", ws::child_visible, 0, 0, 10, 10);
    ProgressBar bar(&f.status, pt, {0, 0, 10, 10});
    f.status.keep_over_pane(1, &bar);
    for (int width : {800, 500}) {
        f.move({0, 0, width, 400});
        ui_test::app().process_events();
        // The control sits one pixel inside the pane on every side, so a pane 68 wide holds a bar
        // 66 wide.
        EXPECT_EQ(bar.widget()->geometry(), QRect(f.status.pane_rect(1).left + 1, f.status.pane_rect(1).top + 1,
                                                   f.status.pane_rect(1).width() - 2, f.status.pane_rect(1).height() - 2));
        // The pane has to move with the right edge: its left must exceed 400 at width 800 and 100
        // at width 500.
        EXPECT_GT(f.status.pane_rect(1).left, width - 400);
    }
    // The dialog bar is docked left under the toolbar, the client beside it.
    EXPECT_EQ(f.ext.widget()->x(), 0);
    EXPECT_GT(f.ext.widget()->y(), f.tools.widget()->y());
    bar.destroy();
}

TEST_F(UiBars, BarLayoutRoundTripAndDamagedStateKeepsTheDefaults) {
    add_resources();
    const char* section = "ControlBars\\State";
    {
        BarFrame f;
        ASSERT_TRUE(f.create(nullptr, ws::overlapped_window, {0, 0, 640, 480}, "枠"));
        // Hiding the toolbar makes the saved state differ from the default, so the reload below
        // has something to prove.
        f.show_bar(&f.tools, false);
        save_bar_state({&f.tools, &f.status, &f.ext}, section);
    }
    {
        BarFrame f;
        ASSERT_TRUE(f.create(nullptr, ws::overlapped_window, {0, 0, 640, 480}, "枠"));
        f.show();
        // This is a new frame whose toolbar starts out shown; only the loaded state can have
        // hidden it.
        load_bar_state(f, {&f.tools, &f.status, &f.ext}, section);
        EXPECT_TRUE(f.tools.widget()->isHidden());
        EXPECT_FALSE(f.status.widget()->isHidden());
        // With the toolbar hidden the dialog bar moves up to the top, or to just below the menu
        // bar if one is visible.
        EXPECT_EQ(f.ext.widget()->y(), f.menu_bar()->isVisible() ? f.menu_bar()->height() : 0) << "the room is given back";
    }
    // Values such as "Visible=0;junk" begin like a valid request to hide, so a reader that stopped
    // at the 0 would hide the bar and fail the check. The whole value has to be well formed to
    // count.
    for (const char* garbage : {"Visible=", "Visible=2", "\x82\xA0", "Visible=0;junk", ""}) {
        win::write_profile_string(section, "Bar59392", garbage);
        win::write_profile_string(section, "Bar59393", "Visible=0x");
        BarFrame f;
        ASSERT_TRUE(f.create(nullptr, ws::overlapped_window, {0, 0, 640, 480}, "枠"));
        f.show();
        load_bar_state(f, {&f.tools, &f.status, &f.ext}, section);
        EXPECT_FALSE(f.tools.widget()->isHidden()) << garbage;
        EXPECT_FALSE(f.status.widget()->isHidden());
    }
}

}  // namespace
