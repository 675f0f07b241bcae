// Data exchange and range checks, spin buttons, non-auto buttons and the
// list view's display-info requests.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeView>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/dialog.h"
#include "ui_env.h"
#include "win/text.h"

namespace {

using namespace ui;

// A betting-account style page: texts, numbers, checks, radios, lists.
DialogTemplate exchange_template() {
    // The order of the controls carries meaning. The three radio buttons run from the one with
    // ws::group to the next control with ws::group, and ddx_radio counts by place, not by id: 1003
    // is the third button, so its value is 2.
    DialogTemplate t;
    t.id = 10029;
    t.caption = "TFWAGER";
    t.cx = 260;
    t.cy = 160;
    // Visible from creation, so the tests can tell a dialog that OK hid from one it kept open
    // without calling show first.
    t.style |= ws::visible;
    auto v = ws::child_visible | ws::tab_stop;
    t.controls = {
        control(1050, ControlKind::edit, "", v, 10, 10, 60, 12),
        control(1054, ControlKind::edit, "", v | es::right, 10, 26, 60, 12),
        control(1020, ControlKind::check_box, "中央競馬開催以外のレースは予想で使用しない", v | bs::auto_check_box, 10, 42, 200, 10),
        control(1000, ControlKind::radio_button, "馬連", v | ws::group | bs::auto_radio_button, 10, 56, 40, 10),
        control(1001, ControlKind::radio_button, "枠連", v | bs::auto_radio_button, 60, 56, 40, 10),
        control(1003, ControlKind::radio_button, "ワイド", v | bs::auto_radio_button, 110, 56, 40, 10),
        control(1010, ControlKind::combo_box, "", v | cbs::drop_down_list, 10, 70, 60, 80),
        control(1011, ControlKind::combo_box, "", v | cbs::drop_down, 80, 70, 60, 80),
        control(2000, ControlKind::list_box, "", v | ws::group, 150, 70, 60, 40),
        control(1830, ControlKind::date_time, "", v, 10, 90, 80, 12),
        control(1055, ControlKind::edit, "", v | es::number, 10, 110, 60, 12),
    };
    return t;
}

// What the page exchanges. The tests fill it as one braced list, so the order of the members
// matters. kind, account and year are zero-based places in their controls, with -1 for none in
// kind and year; date is a number such as 20040229.
struct Values {
    std::string inet_id;
    int cache_days = 0;
    int ticked = 0;
    int kind = 0;
    int account = 0;
    std::string side;
    int year = 0;
    int date = 0;
    int wait = 0;
};

class ExchangeDialog : public Dialog {
public:
    ExchangeDialog() : Dialog(exchange_template()) {}
    // Set it before create_modeless: the exchange that fills the controls runs while the dialog is
    // being initialised.
    Values v;

protected:
    // The lists get their items before the base call, since that call runs the outward exchange,
    // which selects by place or by text and would find nothing to select in an empty list.
    bool on_init_dialog() override {
        for (const char* s : {"１", "２"}) combo(1010)->add_string(s);
        for (const char* s : {"上位", "下位"}) combo(1011)->add_string(s);
        for (const char* s : {"2003", "2004", "2005"}) list_box(2000)->add_string(s);
        return Dialog::on_init_dialog();
    }
    // Runs for both directions, with dx knowing which. Each ddv check stands right after the ddx
    // call of its value: it is given no control id, yet a failure has to focus the control just
    // exchanged. The order also decides what has been read when a check fails, and the failure
    // test relies on 1055 coming last.
    void do_data_exchange(DataExchange& dx) override {
        ddx_text(dx, 1050, v.inet_id);
        // The length counts CP932 bytes, not characters: three ASCII letters and three kanji make
        // 3 + 6 = 9 and fail.
        ddv_max_chars(dx, v.inet_id, 8);
        ddx_text(dx, 1054, v.cache_days);
        ddv_min_max_int(dx, v.cache_days, 0, 2147483647);
        ddx_check(dx, 1020, v.ticked);
        ddx_radio(dx, 1000, v.kind);
        ddx_cb_index(dx, 1010, v.account);
        ddx_cb_string(dx, 1011, v.side);
        ddx_lb_index(dx, 2000, v.year);
        ddx_date(dx, 1830, v.date);
        ddx_text(dx, 1055, v.wait);
        ddv_min_max_int(dx, v.wait, 0, 99999);
    }
};

class ExchangeTest : public testing::Test {
protected:
    // Qt needs its application object before the first widget is made, so it is asked for ahead of
    // each test body.
    void SetUp() override { ui_test::app(); }
};

// The Qt edit behind a control, for looking at its Unicode text and its selection directly. The id
// must exist in the dialog; the result is null if the widget is no QLineEdit.
QLineEdit* line(Dialog& d, int id) { return qobject_cast<QLineEdit*>(d.item(id)->widget()); }

TEST_F(ExchangeTest, ValuesGoToTheControlsAndComeBack) {
    ExchangeDialog d;
    // Places differ from control to control so that a mix-up shows: kind 2 is the third radio
    // button (1003), account 1 the second item, side the text of the second item, year 0 the first
    // line.
    d.v = {"AB12", 2, 1, 2, 1, "下位", 0, 20040229, 500};
    ASSERT_TRUE(d.create_modeless(nullptr));
    // Filled by the base on_init_dialog.
    EXPECT_EQ(d.item_text(1050), "AB12");
    EXPECT_EQ(d.item_text(1054), "2");
    EXPECT_EQ(d.button(1020)->check(), 1);
    EXPECT_EQ(d.checked_radio_button(1000, 1003), 1003);
    EXPECT_EQ(d.combo(1010)->cur_sel(), 1);
    EXPECT_EQ(d.combo(1011)->cur_sel(), 1);
    EXPECT_EQ(d.list_box(2000)->cur_sel(), 0);
    EXPECT_EQ(d.date_time(1830)->date(), 20040229);
    EXPECT_EQ(d.edit(1050)->limit(), 8) << "the length check limits the edit when filling";

    // The user changes every control; reading takes all of it.
    d.set_item_text(1050, "ZQ9");
    // Spaces around the number and a minus before zero are accepted; the value is 0, the lowest
    // the range check lets through.
    d.set_item_text(1054, " -0 ");
    d.button(1020)->click();
    d.button(1001)->click();
    d.combo(1010)->set_cur_sel(0);
    d.combo(1011)->set_cur_sel(-1);
    // With no item selected the value can only come from the typed text. It is spelled in UTF-8
    // bytes because plain literals here are CP932, which fromUtf8 would misread.
    qobject_cast<QComboBox*>(d.item(1011)->widget())->setEditText(QString::fromUtf8("\xE4\xB8\xAD"));  // "中"
    d.list_box(2000)->set_cur_sel(2);
    d.date_time(1830)->set_date(20030105);
    d.set_item_text(1055, "99999");
    ASSERT_TRUE(d.update_data(true));
    EXPECT_EQ(d.v.inet_id, "ZQ9");
    EXPECT_EQ(d.v.cache_days, 0);
    EXPECT_EQ(d.v.ticked, 0);
    EXPECT_EQ(d.v.kind, 1);
    EXPECT_EQ(d.v.account, 0);
    EXPECT_EQ(d.v.side, "中");
    EXPECT_EQ(d.v.year, 2);
    EXPECT_EQ(d.v.date, 20030105);
    EXPECT_EQ(d.v.wait, 99999);

    // None checked and none selected come back as -1 and go out as such.
    d.v.kind = -1;
    d.v.year = -1;
    d.v.side = "上";
    ASSERT_TRUE(d.update_data(false));
    EXPECT_EQ(d.checked_radio_button(1000, 1003), 0);
    EXPECT_EQ(d.list_box(2000)->cur_sel(), -1);
    EXPECT_EQ(d.combo(1011)->cur_sel(), 0) << "the first item that begins with the text";
    ASSERT_TRUE(d.update_data(true));
    EXPECT_EQ(d.v.kind, -1);
    EXPECT_EQ(d.v.year, -1);
    // A prefix does not survive the round trip: "上" selects item 0 on the way out, and the whole
    // text of that item is what comes back.
    EXPECT_EQ(d.v.side, "上位");
    d.destroy();
}

// A path the program put into an edit comes back byte for byte while the
// user leaves it alone, whatever CP932 cannot hold in it (carried: é, 〜, a
// byte that is no UTF-8, a backslash inside a name); what the user types
// keeps é and takes 〜 as CP932 does, never '?'.
TEST_F(ExchangeTest, AShownPathComesBackAsItWasAndTypedTextKeepsWhatCp932Lacks) {
    class PathDialog : public Dialog {
    public:
        PathDialog() : Dialog(make()) {}
        // Static, because it runs to make the argument of the base constructor, before there is a
        // dialog to call it on.
        static DialogTemplate make() {
            DialogTemplate t;
            t.id = 10030;
            t.caption = "PATH";
            t.cx = 260;
            t.cy = 40;
            t.style |= ws::visible;
            t.controls = {control(1060, ControlKind::edit, "", ws::child_visible | ws::tab_stop, 10, 10, 240, 12)};
            return t;
        }
    } d;
    ASSERT_TRUE(d.create_modeless(nullptr));
    // In the carried form each byte of é and 〜 follows an F9, so é (C3 A9) takes four bytes. The
    // last literal is split because a hex escape takes in every hex digit after it, and the b of
    // "b.kmi" would become part of \x80.
    const std::string path = "/home/jos\xF9\xC3\xF9\xA9/\xF9\xE3\xF9\x80\xF9\x9C/b\xF8\x83/a\xF8\x80" "b.kmi";
    d.set_item_text(1060, path);
    // Shown as the names are, U+FFFD for the byte.
    EXPECT_EQ(line(d, 1060)->text().toStdString(), "/home/jos\xC3\xA9/\xE3\x80\x9C/b\xEF\xBF\xBD/a\\b.kmi");
    EXPECT_EQ(d.item_text(1060), path);
    // Set on the Qt edit itself, past set_item_text, so it counts as typed by the user. The 〜 that
    // came back as carried bytes above now comes back as the CP932 character 81 60, while é and
    // the four bytes of the last character are carried behind F9.
    line(d, 1060)->setText(QString::fromUtf8("/home/jos\xC3\xA9/\xE3\x80\x9C\xF0\x9F\x90\x8E.kmi"));
    EXPECT_EQ(d.item_text(1060), "/home/jos\xF9\xC3\xF9\xA9/\x81\x60\xF9\xF0\xF9\x9F\xF9\x90\xF9\x8E.kmi");
    d.destroy();
}

TEST_F(ExchangeTest, AFailedCheckShowsTheSystemsMessageAndFocusesTheControl) {
    Application::instance()->set_name("TFDESK");
    struct Case {
        int id;
        const char* text;
        const char* message;
    };
    // The first three are no int at all: empty, a letter after the digits, and a number beyond
    // 2147483647. The next two are read as numbers and then miss their range, -1 below 0 and
    // 100000 one above 99999. The last fails on length.
    const Case cases[] = {
        {1054, "", "整数を入力してください。"},
        {1054, "12a", "整数を入力してください。"},
        {1054, "99999999999", "整数を入力してください。"},
        {1054, "-1", "0 から 2147483647 までの整数を入力してください。"},
        {1055, "100000", "0 から 99999 までの整数を入力してください。"},
        {1050, "abc出馬表", "8 文字以内で入力してください。"},  // 9 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ExchangeDialog d;
        d.v.wait = 5;
        ASSERT_TRUE(d.create_modeless(nullptr));
        d.set_item_text(c.id, c.text);
        // Ticked after the controls were filled from v.ticked = 0, so v.ticked turns 1 if the
        // reading gets as far as 1020.
        d.button(1020)->set_check(1);
        // Has to be in place before OK is sent, as it is what records the message box.
        ui_test::BoxCapture boxes;
        // OK keeps the dialog open.
        d.send(msg::command, make_wparam(id::ok, bn::clicked));
        EXPECT_TRUE(d.widget()->isVisible());
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, c.message);
        EXPECT_EQ(boxes.boxes[0].caption, "TFDESK");
        EXPECT_EQ(boxes.boxes[0].flags, win::mb_ok | win::mb_iconwarning);
        EXPECT_EQ(boxes.boxes[0].owner, reinterpret_cast<void*>(static_cast<std::uintptr_t>(d.handle())));
        EXPECT_EQ(Window::focus(), d.item(c.id));
        // The whole text is selected, ready to be typed over. For the empty text both sides are
        // empty.
        EXPECT_EQ(line(d, c.id)->selectedText(), line(d, c.id)->text());
        // 1055 is exchanged last: by the time its range check fails, the tick at 1020 has been
        // read and ddx_text has already dealt with v.wait, so neither keeps its old value.
        if (c.id != 1055) {
            EXPECT_EQ(d.v.wait, 5) << "the exchange stops at the failure";
            EXPECT_EQ(d.v.ticked, 0) << "later controls are not read";
        }
        d.destroy();
    }
    // A good value ends a modeless dialog's OK by hiding it.
    ExchangeDialog d;
    // The default values pass every check: the empty text is within 8 bytes, and both zeros sit on
    // the lower end of their ranges.
    ASSERT_TRUE(d.create_modeless(nullptr));
    ui_test::BoxCapture boxes;
    d.send(msg::command, make_wparam(id::ok, bn::clicked));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(d.widget()->isVisible());
    d.destroy();
}

// --- spin button -------------------------------------------------------------------

DialogTemplate number_template(std::uint32_t spin_style) {
    DialogTemplate t;
    t.id = 288;
    t.style |= ws::visible;
    t.cx = 120;
    t.cy = 40;
    // The edit comes right before the spin button because uds::auto_buddy takes the preceding
    // control as the buddy.
    t.controls = {control(2331, ControlKind::edit, "", ws::child_visible | ws::tab_stop | es::number | es::right, 4, 4, 60, 12),
                  control(4576, ControlKind::spin, "", ws::child_visible | spin_style, 64, 4, 10, 12)};
    return t;
}

// Records what the spin button tells its parent: the question before a step, and the scroll
// messages after one that was allowed.
class NumberDialog : public Dialog {
public:
    explicit NumberDialog(std::uint32_t spin_style) : Dialog(number_template(spin_style)) {}
    std::vector<std::pair<int, int>> asked;  // position, delta
    std::vector<std::pair<int, int>> scrolled;  // code, position
    bool refuse = false;

protected:
    LResult on_notify(const NotifyHeader& h) override {
        if (h.code != udn::delta_pos) return 0;
        // The header is the first part of the larger structure, so the cast holds only after the
        // code has been checked. pos is the position before the step.
        const auto& n = reinterpret_cast<const UpDownNotify&>(h);
        asked.emplace_back(n.pos, n.delta);
        // A result other than zero refuses the step.
        return refuse ? 1 : 0;
    }
    void on_vscroll(int code, int pos, Window* bar) override {
        if (bar == spin(4576)) scrolled.emplace_back(code, pos);
    }
};

constexpr std::uint32_t number_spin =
    uds::auto_buddy | uds::set_buddy_int | uds::arrow_keys | uds::align_right | uds::no_thousands;

TEST_F(ExchangeTest, SpinButtonStepsWithinItsRangeAndShowsThePositionInItsBuddy) {
    NumberDialog d(number_spin);
    ASSERT_TRUE(d.create_modeless(nullptr));
    SpinButton* s = d.spin(4576);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->buddy(), d.item(2331));
    // Aligned right: the spin takes the edit's right end.
    Rect edit_px = map_dialog_rect({4, 4, 64, 16}, d.units());
    QRect eg = d.item(2331)->widget()->geometry(), sg = s->widget()->geometry();
    // The right edge of a Rect is one past its last pixel, while QRect::right() is the last pixel
    // itself, hence the - 1 here and the + 1 below.
    EXPECT_EQ(sg.right(), edit_px.right - 1);
    EXPECT_EQ(eg.right() + 1, sg.left());
    EXPECT_EQ(sg.height(), eg.height());

    s->set_range(0, 9999);
    // set_pos returns the position held before, 0 here, not the new one.
    EXPECT_EQ(s->set_pos(12345), 0);
    EXPECT_EQ(s->pos(), 9999) << "clamped";
    EXPECT_EQ(d.item_text(2331), "9999");
    // At the end of the range the step fails before the parent is asked, so asked stays empty.
    EXPECT_FALSE(s->step(1)) << "no step beyond the end";
    EXPECT_TRUE(d.asked.empty());

    EXPECT_TRUE(s->step(-1));
    EXPECT_EQ(d.item_text(2331), "9998");
    // The parent is asked with the old position and the signed step, then gets two scroll
    // messages: the new position, and an end_scroll with 0.
    EXPECT_EQ(d.asked, (std::vector<std::pair<int, int>>{{9999, -1}}));
    EXPECT_EQ(d.scrolled, (std::vector<std::pair<int, int>>{{sb::thumb_position, 9998}, {sb::end_scroll, 0}}));

    // The arrow keys in the buddy step; the buddy's text is where a step starts.
    d.set_item_text(2331, "12");
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(d.item(2331)->widget(), &up);
    // The position was 9998, so 13 can only have come from the 12 in the buddy's text.
    EXPECT_EQ(d.item_text(2331), "13");
    bool error = true;
    EXPECT_EQ(s->pos(&error), 13);
    EXPECT_FALSE(error);
    d.set_item_text(2331, "abc");
    // Text that is no number sets the error flag and leaves the last good position, 13.
    EXPECT_EQ(s->pos(&error), 13);
    EXPECT_TRUE(error);

    // The parent may refuse a step.
    d.set_item_text(2331, "40");
    d.refuse = true;
    EXPECT_FALSE(s->step(1));
    EXPECT_EQ(d.item_text(2331), "40");
    d.destroy();
}

TEST_F(ExchangeTest, SpinButtonDirectionWrapAndThousands) {
    struct Case {
        std::uint32_t style;
        int lower, upper, start, arrows;
        const char* shown;
    };
    // An arrow of 1 moves towards the upper bound, whichever bound is the greater number: from 100
    // to 0 it takes 50 to 49. At the end a step stays put (18) unless uds::wrap carries it to the
    // other end (18 to 1, or 1 to 18). Without uds::no_thousands the buddy shows separators, as in
    // 1233 + 1 = "1,234".
    const Case cases[] = {
        {uds::set_buddy_int | uds::no_thousands, 1, 18, 5, 1, "6"},
        {uds::set_buddy_int | uds::no_thousands, 100, 0, 50, 1, "49"},  // the system's default range runs down
        {uds::set_buddy_int | uds::no_thousands | uds::wrap, 1, 18, 18, 1, "1"},
        {uds::set_buddy_int | uds::no_thousands | uds::wrap, 1, 18, 1, -1, "18"},
        {uds::set_buddy_int | uds::no_thousands, 1, 18, 18, 1, "18"},
        {uds::set_buddy_int, 0, 99999, 1233, 1, "1,234"},
        {uds::set_buddy_int, -5000, 0, -1000, -1, "-1,001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        NumberDialog d(c.style | uds::auto_buddy);
        ASSERT_TRUE(d.create_modeless(nullptr));
        SpinButton* s = d.spin(4576);
        // The range goes first because set_pos clamps to the range in force; a start of 1233 would
        // not survive a smaller one.
        s->set_range(c.lower, c.upper);
        s->set_pos(c.start);
        s->step(c.arrows);
        EXPECT_EQ(d.item_text(2331), c.shown);
        bool error = true;
        s->pos(&error);
        EXPECT_FALSE(error) << "what it shows reads back";
        d.destroy();
    }
    // Without a buddy, clicks on the arrows still step.
    NumberDialog d(0);
    ASSERT_TRUE(d.create_modeless(nullptr));
    SpinButton* s = d.spin(4576);
    EXPECT_EQ(s->buddy(), nullptr);
    s->set_range(0, 10);
    auto buttons = s->widget()->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // The first button found is the up arrow: two clicks from 0 give 2.
    buttons[0]->click();
    buttons[0]->click();
    EXPECT_EQ(s->pos(), 2);
    EXPECT_EQ(d.item_text(2331), "");
    d.destroy();
}

// --- buttons -----------------------------------------------------------------------

TEST_F(ExchangeTest, NonAutoButtonsOnlyReportTheClick) {
    DialogTemplate t;
    t.cx = 200;
    t.cy = 80;
    auto v = ws::child_visible | ws::tab_stop;
    // Each ws::group starts a new group, so 1000 and 1001 (not automatic) are one radio group and
    // 1002 and 1004 (automatic) another, closed off by the check box 1020.
    t.controls = {
        control(1000, ControlKind::radio_button, "フォーメーション", v | ws::group | bs::radio_button, 4, 4, 80, 10),
        control(1001, ControlKind::radio_button, "軸指定マルチ", v | bs::radio_button, 4, 16, 80, 10),
        control(1002, ControlKind::radio_button, "ボックス", v | ws::group | bs::auto_radio_button, 100, 4, 80, 10),
        control(1004, ControlKind::radio_button, "軸", v | bs::auto_radio_button, 100, 16, 80, 10),
        control(1020, ControlKind::check_box, "流し買い", v | ws::group | bs::check_box, 4, 40, 80, 10),
        control(1021, ControlKind::check_box, "１点勝負", v | bs::auto_check_box, 100, 40, 80, 10),
    };
    // Takes every command as handled and notes only the clicks, so a button's state after a click
    // is its own doing.
    struct Clicks : Dialog {
        using Dialog::Dialog;
        std::vector<int> clicked;
        bool on_command(int id, int code, Handle) override {
            if (code == bn::clicked) clicked.push_back(id);
            return true;
        }
    } d(t);
    ASSERT_TRUE(d.create_modeless(nullptr));
    struct Case {
        int id;
        int clicks;
        int state;  // after the clicks
    };
    // The cases share one dialog and run in order. Clicking 1004 turns 1002 off again, which is
    // checked after the loop, and the two entries for 1021 tick it and then clear it.
    const Case cases[] = {{1000, 1, 0}, {1001, 2, 0}, {1020, 1, 0}, {1002, 1, 1}, {1004, 1, 1}, {1021, 1, 1}, {1021, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        d.clicked.clear();
        for (int i = 0; i < c.clicks; ++i) d.button(c.id)->click();
        EXPECT_EQ(d.button(c.id)->check(), c.state);
        // One report for each click: two clicks on 1001 must give {1001, 1001}.
        EXPECT_EQ(d.clicked, std::vector<int>(static_cast<std::size_t>(c.clicks), c.id));
    }
    EXPECT_EQ(d.button(1002)->check(), 0) << "auto radio buttons stay exclusive";
    EXPECT_FALSE(d.button(1000)->is_auto());
    EXPECT_TRUE(d.button(1002)->is_auto());

    // The owner checks non-auto ones; any radio button can be turned off.
    d.check_radio_button(1000, 1001, 1001);
    EXPECT_EQ(d.checked_radio_button(1000, 1001), 1001);
    EXPECT_EQ(d.button(1000)->check(), 0);
    d.button(1004)->set_check(0);
    // 0 stands for no checked button in the range.
    EXPECT_EQ(d.checked_radio_button(1002, 1004), 0);
    EXPECT_EQ(d.radio_group(1000).size(), 2u);
    d.destroy();
}

// --- list view display info -----------------------------------------------------------

TEST_F(ExchangeTest, OwnerDataListAsksItsParentForTheRowsItShows) {
    DialogTemplate t;
    t.cx = 166;
    t.cy = 120;
    t.style |= ws::visible;
    t.controls = {control(2950, ControlKind::list_view, "",
                          ws::child_visible | lvs::report | lvs::single_sel | lvs::owner_data, 3, 5, 160, 110)};
    struct Names : Dialog {
        using Dialog::Dialog;
        std::set<std::pair<int, int>> asked;
        // Lives as long as the dialog. The list reads the text after on_notify has returned, so a
        // pointer into a local string would be left dangling.
        std::string stable = "栗東";
        LResult on_notify(const NotifyHeader& h) override {
            if (h.code != lvn::get_disp_info) return 0;
            // The answer is written into the request itself, which arrives as a const header,
            // hence the const_cast.
            auto& info = const_cast<ListDispInfo&>(reinterpret_cast<const ListDispInfo&>(h));
            EXPECT_EQ(h.id, 2950);
            EXPECT_TRUE(info.mask & lvif::text);
            asked.emplace(info.item, info.sub_item);
            // The two ways to answer: column 0 writes into the buffer the list supplies, at most
            // text_max bytes, and the other column points text at a string of its own.
            if (info.sub_item == 0) {
                std::snprintf(info.text, static_cast<std::size_t>(info.text_max), "馬%d", info.item);
            } else {
                info.text = stable.data();  // its own text
            }
            return 0;
        }
    } d(t);
    ASSERT_TRUE(d.create_modeless(nullptr));
    ListView* lv = d.list_view(2950);
    lv->insert_column(0, "馬名", 0, 100);
    lv->insert_column(1, "所属", 0, 60);
    // Only the count is given; no row is ever inserted, so each text has to come from on_notify.
    lv->set_item_count(500);
    auto* view = qobject_cast<QTreeView*>(lv->widget());
    ASSERT_NE(view, nullptr);

    // The rows with some part inside the viewport, a row cut off at the edge included, as painting
    // needs its text too.
    auto visible_rows = [&] {
        std::set<int> rows;
        QRect port = view->viewport()->rect();
        for (int r = 0; r < 500; ++r)
            if (view->visualRect(view->model()->index(r, 0)).intersects(port)) rows.insert(r);
        return rows;
    };
    auto asked_rows = [&] {
        std::set<int> rows;
        for (auto [item, col] : d.asked) rows.insert(item);
        return rows;
    };
    // Drops whatever was asked while the dialog was set up. The grab then paints at once, so asked
    // holds the requests of that painting alone.
    d.asked.clear();
    view->viewport()->grab();
    std::set<int> shown = visible_rows();
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(shown.size(), 50u);
    EXPECT_EQ(asked_rows(), shown);
    EXPECT_TRUE(d.asked.count({*shown.begin(), 1})) << "every column of a shown row";

    // Scrolled down, it asks for the rows now in view and no others.
    view->scrollTo(view->model()->index(300, 0), QAbstractItemView::PositionAtTop);
    // Cleared after the scroll, so that requests made by scrolling itself do not count.
    d.asked.clear();
    view->viewport()->grab();
    shown = visible_rows();
    EXPECT_TRUE(shown.count(300));
    EXPECT_EQ(asked_rows(), shown);

    // Row 42 is out of view now, with row 300 at the top, yet asking for its text directly still
    // reaches the parent.
    EXPECT_EQ(lv->item_text(42, 0), "馬42");
    EXPECT_EQ(lv->item_text(42, 1), "栗東");
    // Rows run from 0 to 499, so 500 is the first one past the end.
    EXPECT_EQ(lv->item_text(500, 0), "") << "beyond the count nothing is asked";
    // The parent answers in CP932 and the Qt model holds Unicode, so the expected text is
    // converted before comparing.
    EXPECT_EQ(view->model()->index(7, 0).data().toString().toStdString(), win::cp932_to_utf8("馬7"));
    d.destroy();
}

}  // namespace
