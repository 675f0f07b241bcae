// A dialog object whose window is made again (a tab's page shown a second
// time): the second window has its template's controls, once, and the radio
// groups, data exchange and lookups reach only them.
#include <gtest/gtest.h>

#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/dialog.h"
#include "ui_env.h"

namespace {

using namespace ui;

// Opens, fills, reads back and destroys one dialog object three times, checking in each round that
// the children, the radio group and the data exchange belong to the window now open. The members
// choice and name carry the data: creation shows them in the controls, and update_data(true) reads
// the controls back into them. Both must be back at their first values before the next round,
// because that round expects to find them on the screen.
class RemadePage : public Dialog {
public:
    explicit RemadePage(DialogTemplate t) : Dialog(std::move(t)) {}
    ~RemadePage() override { destroy(); }
    int choice = 1;
    std::string name = "馬";

protected:
    void do_data_exchange(DataExchange& dx) override {
        ddx_radio(dx, 3972, choice);
        ddx_text(dx, 2331, name);
    }
};

DialogTemplate remade_template() {
    DialogTemplate t;
    t.id = 197;
    t.style = ws::child;
    t.cx = 200;
    t.cy = 60;
    auto v = ws::child_visible;
    // The group style on 3972 opens the radio group and the one on 2331 ends it, so the group is
    // two buttons long.
    t.controls = {
        control(3972, ControlKind::radio_button, "年齢別", v | bs::auto_radio_button | ws::group, 4, 4, 50, 10),
        control(3973, ControlKind::radio_button, "生年月日", v | bs::auto_radio_button, 60, 4, 50, 10),
        control(2331, ControlKind::edit, "", v | ws::tab_stop | ws::group, 4, 20, 100, 12),
    };
    return t;
}

TEST(UiDialogRemade, ASecondWindowHasItsOwnControlsOnly) {
    ui_test::app();
    Dialog host([] {
        DialogTemplate t;
        t.id = 193;
        t.cx = 220;
        t.cy = 100;
        return t;
    }());
    ASSERT_TRUE(host.create_modeless(nullptr));
    RemadePage page(remade_template());
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(page.create_modeless(&host)) << round;
        EXPECT_EQ(page.children().size(), 3u) << round;
        std::vector<Button*> group = page.radio_group(3972);
        ASSERT_EQ(group.size(), 2u) << round;
        EXPECT_EQ(group[0], page.button(3972)) << "the live button, not the first window's";
        // choice is a position in the group, not a control number: 1 means the second button,
        // 3973, and the click on 3972 below turns it to 0.
        EXPECT_EQ(page.button(3973)->check(), 1) << "filled from the member";
        EXPECT_EQ(page.item_text(2331), "馬");
        page.button(3972)->click();
        page.set_item_text(2331, "牝馬");
        ASSERT_TRUE(page.update_data(true)) << round;
        EXPECT_EQ(page.choice, 0);
        EXPECT_EQ(page.name, "牝馬");
        page.choice = 1;
        page.name = "馬";
        page.destroy();
        EXPECT_FALSE(page.is_created());
    }
    host.destroy();
}

}  // namespace
