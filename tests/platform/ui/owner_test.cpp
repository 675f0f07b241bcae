// Owned windows: disabling a window leaves the windows it owns usable, as a
// job's progress dialog must stay clickable while its owner waits.
#include <gtest/gtest.h>

#include <QWidget>

#include "ui/dialog.h"
#include "ui/window.h"
#include "ui_env.h"

namespace {

using namespace ui;

// Builds one owner with a child control and two owned dialogs, then disables and enables the owner
// and reads back the enabled state of each. The child follows its parent both ways, while the
// dialogs keep the state they had. The subclass destroys its window in its own destructor, before
// the base part goes.
class Plain : public Window {
public:
    ~Plain() override { destroy(); }
};

class UiOwnedWindows : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

TEST_F(UiOwnedWindows, ADisabledOwnerLeavesItsOwnedWindowsUsable) {
    Plain owner;
    ASSERT_TRUE(owner.create(nullptr, ws::overlapped | ws::visible, {0, 0, 300, 200}, "owner"));
    Plain child;
    // The ws::child style makes this a control inside the owner; the dialogs below get the same
    // window as parent but are owned, not contained.
    ASSERT_TRUE(child.create(&owner, ws::child | ws::visible, {0, 0, 50, 50}, "", 7));
    DialogTemplate t;
    t.caption = "progress";
    t.cx = 100;
    t.cy = 40;
    t.controls = {control(1, ControlKind::push_button, "stop", ws::child_visible, 10, 10, 40, 14)};
    Dialog owned(t);
    ASSERT_TRUE(owned.create_modeless(&owner));
    Dialog kept_off(t);
    ASSERT_TRUE(kept_off.create_modeless(&owner));
    // Disabled on its own before the owner is, so that enabling the owner later can be shown not
    // to switch it back on.
    kept_off.enable(false);

    owner.enable(false);
    EXPECT_FALSE(owner.enabled());
    EXPECT_FALSE(child.enabled()) << "a child control goes with its parent";
    EXPECT_TRUE(owned.enabled()) << "an owned window stays usable";
    EXPECT_TRUE(owned.item(1)->enabled());
    EXPECT_FALSE(kept_off.enabled()) << "a window disabled by itself stays so";
    owner.enable(true);
    EXPECT_TRUE(child.enabled());
    EXPECT_TRUE(owned.enabled());
    EXPECT_FALSE(kept_off.enabled());
}

}  // namespace
