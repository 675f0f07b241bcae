// Dialogs from templates, controls by id, message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "ui/controls.h"
#include "ui/dc.h"
#include "ui/dialog.h"
#include "ui/msgbox.h"
#include "ui_env.h"
#include "win/msgbox.h"
#include "win/text.h"

namespace {

using namespace ui;

// Template shared by the modal, icon and resize tests. In each control() call the first argument
// is the id the tests look it up by, and the last four are x, y, width and height in dialog units.
// The list box at 4, 20 with size 42 by 149 therefore spans 4, 20 to 46, 169, which is the
// rectangle the units test maps by hand.
DialogTemplate race_dialog() {
    DialogTemplate t;
    t.id = 180;
    t.caption = "出馬表検索";
    t.cx = 371;
    t.cy = 191;
    auto v = ws::child_visible;
    // The check box is given ws::child where the other controls start from v, so it is created
    // hidden. The modal test expects it hidden and still clicks it by code.
    t.controls = {
        control(1514, ControlKind::combo_box, "", v | cbs::drop_down_list, 4, 4, 42, 134),
        control(2950, ControlKind::list_box, "", v | lbs::notify | lbs::multiple_sel, 4, 20, 42, 149),
        control(2331, ControlKind::edit, "", v | ws::tab_stop, 50, 4, 104, 12),
        control(1314, ControlKind::check_box, "チェックデータの有無を表示", ws::child | bs::auto_check_box, 4, 175, 103, 10),
        control(1, ControlKind::push_button, "表　示", v | bs::def_push_button, 262, 173, 50, 14),
        control(2, ControlKind::push_button, "閉じる", v, 317, 173, 50, 14),
    };
    return t;
}

// Qt aborts when a widget is made before the application object exists, so SetUp asks for it ahead
// of each test body.
class DialogTest : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

// The height must match the text metrics of the same font selected into a screen DC. The width is
// only held between 3 and 9, as it depends on the font the machine really provides.
TEST_F(DialogTest, DialogUnitsFollowTheDialogFont) {
    auto f = Font::point("ＭＳ Ｐゴシック", 90);
    DialogUnits u = dialog_units(*f);
    ScreenDC dc;
    dc.select_font(f.get());
    EXPECT_EQ(u.base_y, dc.text_metrics().height);
    EXPECT_GT(u.base_x, 3);
    EXPECT_LT(u.base_x, 9);
    // Rounded as the system rounds: x * base_x / 4 and y * base_y / 8.
    DialogUnits fixed{6, 12};
    // With a base of 6 by 12: 4*6/4 = 6, 20*12/8 = 30, 46*6/4 = 69, and 169*12/8 = 253.5, which
    // goes up to 254.
    EXPECT_EQ(map_dialog_rect({4, 20, 46, 169}, fixed), (Rect{6, 30, 69, 254}));
    // With a base of 7 by 13 nothing divides evenly: 1.75 and 1.625 become 2, 5.25 and 4.875
    // become 5. Cutting the fractions off would give 1, 1, 5, 4.
    EXPECT_EQ(map_dialog_rect({1, 1, 3, 3}, DialogUnits{7, 13}), (Rect{2, 2, 5, 5}));
}

// Runs a test's checks inside the modal loop. on_init_dialog fills the controls and posts
// msg::user + 1; window_proc receives it, calls check, and ends the dialog with 77, which do_modal
// then returns to the test.
class RaceDialog : public Dialog {
public:
    RaceDialog() : Dialog(race_dialog()) {}
    // Control id and notification code of each command, in order of arrival. The test searches for
    // one pair, so notifications from other controls do not disturb it.
    std::vector<std::pair<int, int>> commands;
    std::function<void(RaceDialog&)> check;

protected:
    bool on_init_dialog() override {
        combo(1514)->add_string("2003年");
        combo(1514)->add_string("2004年");
        combo(1514)->set_item_data(1, 2004);
        combo(1514)->set_cur_sel(1);
        // The limit is in bytes: the test fills these 6 with two ASCII letters and two kanji.
        edit(2331)->set_limit(6);
        // Posted rather than called, so the checks run from the message queue after on_init_dialog
        // has returned and the dialog is set up.
        post(msg::user + 1);
        return true;
    }
    bool on_command(int id, int code, Handle) override {
        commands.emplace_back(id, code);
        return true;
    }
    LResult window_proc(Message m, WParam w, LParam l) override {
        if (m == msg::user + 1) {
            // An empty std::function throws when called, hence the test first. The dialog ends
            // either way, so a RaceDialog without a check still returns from do_modal.
            if (check) check(*this);
            end_dialog(77);
            return 0;
        }
        return Dialog::window_proc(m, w, l);
    }
};

// The expectations sit in a lambda that runs while do_modal is blocking. A failed ASSERT in there
// leaves just the lambda; window_proc goes on to end_dialog, so the test finishes instead of
// hanging in the loop.
TEST_F(DialogTest, ModalDialogFromATemplatePlacesAndRunsItsControls) {
    RaceDialog dlg;
    // Shows that the lambda really ran. Without it, a check that is never called would let the
    // test pass with nothing compared.
    bool checked = false;
    dlg.check = [&](RaceDialog& d) {
        checked = true;
        DialogUnits u = d.units();
        // Each control sits where its dialog units say for the dialog font.
        for (const auto& t : d.dialog_template().controls) {
            SCOPED_TRACE(t.id);
            Window* c = d.item(t.id);
            ASSERT_NE(c, nullptr);
            Rect px = map_dialog_rect(t.rect, u);
            QRect g = c->widget()->geometry();
            EXPECT_EQ(g.x(), px.left);
            EXPECT_EQ(g.y(), px.top);
            EXPECT_EQ(g.width(), px.width());
            // The height a template gives a drop-down combo box includes its opened list, so the
            // closed widget is not expected to be 134 units high.
            if (t.kind != ControlKind::combo_box) {
                EXPECT_EQ(g.height(), px.height());
            }
        }
        // The template's 371 by 191 measures the client area, so it is compared with client_rect
        // and not with the window's outer rectangle.
        EXPECT_EQ(d.client_rect(), map_dialog_rect({0, 0, 371, 191}, u));
        // isVisibleTo tells whether the control would show once the dialog does, so the answer
        // does not depend on the dialog being on the screen already.
        EXPECT_FALSE(d.item(1314)->widget()->isVisibleTo(d.widget())) << "hidden in the template";
        EXPECT_EQ(d.item_text(1), "表　示");
        EXPECT_EQ(d.text(), "出馬表検索");

        // Combo box item data.
        EXPECT_EQ(d.combo(1514)->cur_sel(), 1);
        EXPECT_EQ(d.combo(1514)->item_data(1), 2004);
        EXPECT_EQ(d.combo(1514)->text_at(0), "2003年");
        EXPECT_EQ(d.combo(1514)->find_exact("2004年"), 1);

        // The edit limit counts CP932 bytes and never splits a character.
        auto* le = qobject_cast<QLineEdit*>(d.item(2331)->widget());
        ASSERT_NE(le, nullptr);
        // Emptied first so that the whole limit is free for the text inserted next.
        le->setText(QString());
        le->insert(QString::fromUtf8("ab\xE5\x87\xBA\xE9\xA6\xAC\xE8\xA1\xA8"));  // "ab出馬表": 8 bytes
        // The letters take 1 byte each and the kanji 2 each: 1 + 1 + 2 + 2 = 6 fills the limit,
        // and the third kanji is dropped whole.
        EXPECT_EQ(d.item_text(2331), "ab出馬");
        // Starts false so that the later EXPECT_TRUE proves item_int set it. The flag tells a
        // number that was read from text that is none.
        bool ok = false;
        d.set_item_int(2331, 1234);
        EXPECT_EQ(d.item_int(2331, &ok), 1234);
        EXPECT_TRUE(ok);

        // Multiple selection in the list box.
        ListBox* lb = d.list_box(2950);
        for (const char* s : {"1/5", "1/6", "1/12"}) lb->add_string(s);
        lb->set_sel(0, true);
        // Row 1 is left out on purpose: the result {0, 2} shows that a second set_sel adds to the
        // selection, neither replacing it nor filling the range between.
        lb->set_sel(2, true);
        EXPECT_EQ(lb->selected_items(), (std::vector<int>{0, 2}));
        lb->set_sel(0, false);
        EXPECT_EQ(lb->selected_items(), (std::vector<int>{2}));

        // A click reaches the dialog as a command with the control's id.
        d.button(1314)->click();
        // bs::auto_check_box turns its own mark over on a click; RaceDialog has no code that sets
        // it.
        EXPECT_EQ(d.button(1314)->check(), 1);
    };
    // 77 is none of the template's control ids, so this result can be told from a dialog closed by
    // one of its buttons.
    EXPECT_EQ(dlg.do_modal(), 77);
    EXPECT_TRUE(checked);
    EXPECT_NE(std::find(dlg.commands.begin(), dlg.commands.end(), std::make_pair(1314, bn::clicked)),
              dlg.commands.end());
    // The window is gone once do_modal returns, though the object lives on. That is why the
    // controls are checked from within the loop and the commands are kept in a member.
    EXPECT_FALSE(dlg.is_created());
}

// The list view gets a row count and a function that makes each text from its row and column; no
// item is ever inserted. Row 42 in column 0 must read as the horse character followed by 42.
TEST_F(DialogTest, OwnerDataListViewAsksForItsTextsAndReportsHeaderClicks) {
    DialogTemplate t;
    t.cx = 166;
    t.cy = 213;
    t.controls = {control(2950, ControlKind::list_view, "",
                          ws::child_visible | lvs::report | lvs::single_sel | lvs::owner_data, 3, 5, 160, 171)};
    struct Picker : Dialog {
        using Dialog::Dialog;
        std::vector<int> clicked_columns;
        LResult on_notify(const NotifyHeader& h) override {
            // The header is the front part of a ListNotify for a column click, so the code is
            // tested before the cast. Reading column from another kind of notification could run
            // past its structure.
            if (h.code == lvn::column_click) clicked_columns.push_back(reinterpret_cast<const ListNotify&>(h).column);
            return 0;
        }
    } dlg(t);
    ASSERT_TRUE(dlg.create_modeless(nullptr));
    ListView* lv = dlg.list_view(2950);
    ASSERT_NE(lv, nullptr);
    lv->insert_column(0, "馬名", 0, 100);
    lv->insert_column(1, "年齢", 1, 40);
    int asked = 0;
    lv->set_text_source([&](int item, int column) {
        ++asked;
        return column == 0 ? std::string("馬") + std::to_string(item) : std::to_string(item % 20);
    });
    lv->set_item_count(500);
    EXPECT_EQ(lv->item_count(), 500);
    EXPECT_EQ(lv->item_text(42, 0), "馬42");
    lv->select_item(3);
    // lvs::single_sel makes this replace row 3, where a multiple selection would hold both rows.
    lv->select_item(7);
    EXPECT_EQ(lv->selected_items(), (std::vector<int>{7})) << "single selection";
    auto* view = dlg.widget()->findChild<QHeaderView*>();
    ASSERT_NE(view, nullptr);
    // Emitting the header's signal directly stands for a click on the second column, with no need
    // to work out where that column lies in pixels.
    emit view->sectionClicked(1);
    EXPECT_EQ(dlg.clicked_columns, (std::vector<int>{1}));
    // The dialog was declared before the counter its text source refers to, so it would outlive
    // it. Destroying the window here ends it while the counter still exists.
    dlg.destroy();
}

// A list box without texts of its own (lbs::no_data) over 10,000 lines its
// owner keeps: it asks only for the rows it draws, shows the selected row,
// keeps its rows as lines leave the front and come at the end, and copies
// the current row as the system's box does (Ctrl+C).
TEST_F(DialogTest, ANoDataListBoxDrawsOnlyTheRowsInViewAndCopiesTheCurrentOne) {
    DialogTemplate t;
    t.cx = 200;
    t.cy = 120;
    t.controls = {control(20, ControlKind::list_box, "",
                          ws::child_visible | ws::vscroll | ws::tab_stop | lbs::no_integral_height | lbs::no_data, 4,
                          4, 190, 110)};
    Dialog dlg(t);
    ASSERT_TRUE(dlg.create_modeless(nullptr));
    // Qt does not paint a hidden widget, so the dialog must be shown before the repaint calls
    // below can ask for any rows.
    dlg.show(sw::show);
    ListBox* lb = dlg.list_box(20);
    ASSERT_NE(lb, nullptr);
    auto* view = qobject_cast<QListView*>(lb->widget());
    ASSERT_NE(view, nullptr);
    // The owner's lines: "行<n>" with n from first on.
    int first = 0;
    // The source reads first by reference, so changing that one variable renumbers all the lines,
    // as if the owner had dropped some from the front.
    const int lines = 10000;
    std::vector<int> asked;
    lb->set_text_source([&](int row) {
        // Logs every request, text_at included, which is why the drawing check empties the log
        // just before it repaints.
        asked.push_back(row);
        return "行" + std::to_string(first + row);
    });
    EXPECT_EQ(lb->add_string("x"), -1) << "no texts of its own";
    lb->set_rows(lines);
    EXPECT_EQ(lb->count(), lines);
    EXPECT_EQ(lb->text_at(1234), "行1234");
    // One row past the end. The source itself would answer with the number 10000 here, so the
    // empty text shows that the box checks the range before asking.
    EXPECT_EQ(lb->text_at(lines), "");

    // Drawn (once the box has laid its rows out): only rows in view are
    // asked for. The rows in view, first and last.
    auto in_view = [&](int row) {
        return view->viewport()->rect().intersects(view->visualRect(view->model()->index(row, 0)));
    };
    // Lets pending layout and scrolling finish, empties the log, then repaints at once, so that
    // the log holds the requests of that one paint. Returns the first and last row in view.
    auto drawn = [&] {
        QCoreApplication::processEvents();
        asked.clear();
        view->viewport()->repaint();
        EXPECT_FALSE(asked.empty());
        for (int row : asked) EXPECT_TRUE(in_view(row)) << row;
        // The first row found in view goes to the first member and each later one overwrites the
        // second. With a single row in view the second would stay -1.
        std::pair<int, int> shown{-1, -1};
        for (int row = 0; row < lb->count(); ++row)
            if (in_view(row)) (shown.first < 0 ? shown.first : shown.second) = row;
        return shown;
    };
    std::pair<int, int> shown = drawn();
    EXPECT_EQ(shown.first, 0);
    EXPECT_GT(shown.second, 3);
    // The exact number of rows depends on the font, so a range is accepted: a last row between 4
    // and 39, far below the 10,000 lines.
    EXPECT_LT(shown.second, 40);
    lb->set_cur_sel(lines - 1);
    EXPECT_EQ(lb->cur_sel(), lines - 1);
    EXPECT_EQ(drawn().second, lines - 1) << "the selected last row is in view";

    // 100 lines leave the front and 100 come: the selected line keeps its
    // selection, 100 rows further up.
    first = 100;
    // The second argument is the number of rows gone from the front. The selection moves from 9999
    // to 9999 - 100 = 9899, which is lines - 101, and its text is still number 100 + 9899 = 9999.
    // first is changed before the call so that a text asked for during it already follows the new
    // numbering.
    lb->set_rows(lines, 100);
    EXPECT_EQ(lb->count(), lines);
    EXPECT_EQ(lb->cur_sel(), lines - 101);
    EXPECT_EQ(lb->text_at(lines - 101), "行9999");
    EXPECT_EQ(lb->text_at(lines - 1), "行10099");

    // Ctrl+C copies the current row, in the system's code page turned to
    // the clipboard's text.
    lb->set_cur_sel(5);
    view->setFocus();
    // Cleared so that text left from before cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(reinterpret_cast<const char*>(u8"行105")));

    lb->reset_content();
    EXPECT_EQ(lb->count(), 0);
    EXPECT_EQ(lb->cur_sel(), -1);
    // Ends the window while first and asked, which the text source refers to, still exist; the
    // dialog was declared before them and would outlive them.
    dlg.destroy();
}

TEST_F(DialogTest, SortedBoxesInsertInOrderIgnoringCaseAndUnsortedOnesAppend) {
    DialogTemplate t;
    t.cx = 200;
    t.cy = 120;
    auto v = ws::child_visible;
    // Two pairs that differ in the sort style: 10 and 11 keep order, 12 and 13 append. A combo box
    // and a list box in each pair must give the same indexes.
    t.controls = {
        control(10, ControlKind::combo_box, "", v | cbs::drop_down_list | cbs::sort, 4, 4, 80, 80),
        control(11, ControlKind::list_box, "", v | lbs::sort, 4, 20, 80, 60),
        control(12, ControlKind::combo_box, "", v | cbs::drop_down_list, 100, 4, 80, 80),
        control(13, ControlKind::list_box, "", v, 100, 20, 80, 60),
    };
    Dialog dlg(t);
    ASSERT_TRUE(dlg.create_modeless(nullptr));
    // Each added text with the index it lands on; an equal text goes after
    // the ones already there.
    struct Step {
        const char* text;
        int sorted_at, unsorted_at;
    };
    // In the sorted boxes b lands at 0, A before it at 0, and c at the end at 2. Then a goes after
    // its equal A at 1, and B after A, a and b at 3. The last column simply counts up, as
    // appending does.
    const Step steps[] = {{"b", 0, 0}, {"A", 0, 1}, {"c", 2, 2}, {"a", 1, 3}, {"B", 3, 4}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(dlg.combo(10)->add_string(s.text), s.sorted_at);
        EXPECT_EQ(dlg.list_box(11)->add_string(s.text), s.sorted_at);
        EXPECT_EQ(dlg.combo(12)->add_string(s.text), s.unsorted_at);
        EXPECT_EQ(dlg.list_box(13)->add_string(s.text), s.unsorted_at);
    }
    const std::vector<std::string> sorted{"A", "a", "b", "B", "c"}, unsorted{"b", "A", "c", "a", "B"};
    for (int i = 0; i < 5; ++i) {
        auto k = static_cast<std::size_t>(i);
        EXPECT_EQ(dlg.combo(10)->text_at(i), sorted[k]);
        EXPECT_EQ(dlg.list_box(11)->text_at(i), sorted[k]);
        EXPECT_EQ(dlg.combo(12)->text_at(i), unsorted[k]);
        EXPECT_EQ(dlg.list_box(13)->text_at(i), unsorted[k]);
    }
    dlg.destroy();
}

TEST_F(DialogTest, AModelessDialogShowsTheIconItIsGiven) {
    Dialog d(race_dialog());
    ASSERT_TRUE(d.create_modeless(nullptr));
    Bitmap red(16, 16, rgb(200, 0, 0));
    d.set_icon(&red);
    QImage shown = d.widget()->windowIcon().pixmap(16, 16).toImage();
    ASSERT_FALSE(shown.isNull());
    // The mask drops the alpha byte. 200 is 0xC8 and QImage keeps red in the high colour byte, so
    // red and blue exchanged on the way would read 0x0000C8.
    EXPECT_EQ(shown.pixel(8, 8) & 0xFFFFFF, 0xC80000u);
    // Null takes the icon away again; the window must not keep showing the old one.
    d.set_icon(nullptr);
    EXPECT_TRUE(d.widget()->windowIcon().isNull());
    d.destroy();
}

class SizedDialog : public Dialog {
public:
    using Dialog::Dialog;
    // Destroys the window while this class's override and its sizes still exist. By the time the
    // base destructor runs, both are gone and a virtual call would reach Dialog's own version.
    ~SizedDialog() override { destroy(); }
    std::vector<std::pair<int, int>> sizes;

protected:
    void on_size(int type, int cx, int cy) override {
        Dialog::on_size(type, cx, cy);
        sizes.emplace_back(cx, cy);
    }
};

TEST_F(DialogTest, ATopLevelDialogHearsItsNewSize) {
    SizedDialog d(race_dialog());
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    QApplication::processEvents();
    // Showing the dialog may report sizes too; they are dropped so that what is left comes from
    // the move.
    d.sizes.clear();
    // The rectangle holds edges, not a size: 40 to 540 across gives the width of 500 expected
    // below.
    d.move({40, 40, 40 + 500, 40 + 320});
    QApplication::processEvents();
    ASSERT_FALSE(d.sizes.empty());
    EXPECT_EQ(d.sizes.back(), std::make_pair(d.client_rect().width(), d.client_rect().height()));
    EXPECT_EQ(d.sizes.back().first, 500);
    d.destroy();
}

TEST_F(DialogTest, MessageBoxHookShowsQtBoxWithTheDefaultButton) {
    install_message_box_hook();
    int seen_icon = -1;
    QString seen_text, default_label;
    // message_box blocks in a loop of its own, so the timer is set first. It fires from inside
    // that loop, when the box is the active modal widget, reads what the test needs and clicks the
    // default button to let the call return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen_icon = box->icon();
        seen_text = box->text();
        default_label = box->defaultButton()->text();
        box->defaultButton()->click();
    });
    // win::mb_defbutton2 makes the second of Yes and No the default, so the click on the default
    // button has to come back as win::id_no.
    int answer = win::message_box(nullptr, "投票可能なレースはありません。", "TFWAGER",
                                  win::mb_yesno | win::mb_iconquestion | win::mb_defbutton2);
    EXPECT_EQ(answer, win::id_no);
    EXPECT_EQ(seen_icon, QMessageBox::Question);
    EXPECT_EQ(seen_text.toStdString(), win::cp932_to_utf8("投票可能なレースはありません。"));
    EXPECT_EQ(default_label.toStdString(), win::cp932_to_utf8("いいえ(&N)"));
    // The hook is shared by the whole program; an empty one is set so that later tests do not get
    // the Qt box.
    win::set_message_box_hook({});
}

}  // namespace

namespace {

// Notes where it stands when it opens, then ends.
class PlacedDialog : public Dialog {
public:
    explicit PlacedDialog(std::uint32_t style, std::uint32_t ex_style = 0)
        : Dialog(placed_template(style, ex_style)) {}
    ~PlacedDialog() override { destroy(); }
    // Read in on_init_dialog and kept here, because the window no longer exists when do_modal
    // returns.
    Rect at;
    Qt::WindowType type = Qt::Widget;

protected:
    bool on_init_dialog() override {
        // Relies on the window being placed before on_init_dialog runs. Ending the dialog right
        // here lets do_modal return id::ok without any input.
        at = window_rect();
        type = widget()->windowType();
        end_dialog(id::ok);
        return true;
    }

private:
    // Static because it is called in the initialiser of the base class, before any member of this
    // object exists.
    static DialogTemplate placed_template(std::uint32_t style, std::uint32_t ex_style) {
        DialogTemplate t;
        t.caption = "";
        t.style = style;
        t.ex_style = ex_style;
        t.cx = 80;
        t.cy = 40;
        t.controls = {control(id::ok, ControlKind::push_button, "OK", ws::child_visible, 4, 4, 40, 14)};
        return t;
    }
};

}  // namespace

TEST_F(DialogTest, CentreOnTheMouseOpensOnThePointerAndStaysOnTheScreen) {
    const std::uint32_t style = ws::popup | ws::caption | ws::sys_menu | ds::center_mouse;
    const int sx = system_metric(sm::cx_screen), sy = system_metric(sm::cy_screen);
    struct Case {
        Point pointer;
        const char* where;
    };
    // The two corners make the centred position fall off the screen, so they test the clamping;
    // the first case tests the plain centring.
    const Case cases[] = {{{300, 200}, "inside"}, {{2, 3}, "top left corner"}, {{sx - 1, sy - 1}, "bottom right corner"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        set_cursor_pos(c.pointer);
        // If the pointer could not be moved, the positions below would be judged against the wrong
        // point, so the test stops here.
        ASSERT_EQ(cursor_pos(), c.pointer);
        PlacedDialog d(style);
        ASSERT_EQ(d.do_modal(), id::ok);
        Rect size = map_dialog_rect({0, 0, 80, 40}, d.units());
        EXPECT_EQ(d.at.width(), size.width());
        EXPECT_EQ(d.at.height(), size.height());
        // For a window 120 wide, a pointer at 300 gives 300 - 60 = 240. A pointer at 2 gives -58,
        // held at 0, and one at sx - 1 gives sx - 61, held at sx - 120 so that the right edge ends
        // at the screen's.
        int x = std::clamp(c.pointer.x - size.width() / 2, 0, sx - size.width());
        int y = std::clamp(c.pointer.y - size.height() / 2, 0, sy - size.height());
        EXPECT_EQ(d.at.left, x);
        EXPECT_EQ(d.at.top, y);
    }
    // Without the style it is centred on the screen (no parent), wherever the
    // pointer is.
    set_cursor_pos({2, 3});
    PlacedDialog plain(style & ~ds::center_mouse);
    ASSERT_EQ(plain.do_modal(), id::ok);
    EXPECT_EQ(plain.at.left, (sx - plain.at.width()) / 2);
    EXPECT_EQ(plain.at.top, (sy - plain.at.height()) / 2);
}

TEST_F(DialogTest, ATemplatesToolWindowStyleMakesAToolWindow) {
    const std::uint32_t style = ws::popup | ws::caption | ws::sys_menu;
    // Same style as the plain dialog below; the extended style alone must make the difference in
    // window type.
    PlacedDialog tool(style, ws::ex_tool_window);
    ASSERT_EQ(tool.do_modal(), id::ok);
    EXPECT_EQ(tool.type, Qt::Tool);
    PlacedDialog plain(style);
    ASSERT_EQ(plain.do_modal(), id::ok);
    EXPECT_EQ(plain.type, Qt::Dialog);
}

namespace {

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    std::map<QObject*, int> paints;
    void watch(QWidget* w) {
        // Starts the count at zero, also for a widget that is watched again.
        paints[w] = 0;
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints[o];
        // False passes the event on, so the watched widget still paints itself.
        return false;
    }
};

}  // namespace

// update() paints what is marked once: a second update paints nothing more,
// and a mark over one control repaints that control and not its neighbour.
TEST_F(DialogTest, UpdatePaintsTheMarkedAreaOnce) {
    DialogTemplate t;
    t.id = 209;
    t.caption = "progress";
    t.cx = 240;
    t.cy = 60;
    t.controls = {control(4076, ControlKind::static_text, "race", ws::child_visible, 8, 7, 224, 9),
                  control(3572, ControlKind::progress, "", ws::child_visible | ws::border, 8, 30, 224, 10)};
    Dialog d(t);
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    QApplication::processEvents();
    Window* label = d.child(4076);
    Window* bar = d.child(3572);
    ASSERT_TRUE(label && bar);
    // window_rect is in screen coordinates and invalidate takes the dialog's client coordinates,
    // so both corners are converted.
    auto area_of = [&](Window* c) {
        Rect s = c->window_rect();
        Point a = d.screen_to_client({s.left, s.top}), b = d.screen_to_client({s.right, s.bottom});
        return Rect{a.x, a.y, b.x, b.y};
    };
    struct Case {
        const char* what;
        bool whole;
        int label_paints, bar_paints;
    };
    const Case cases[] = {{"the whole dialog", true, 1, 1}, {"the label's area", false, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaintCounter counter;
        counter.watch(label->widget());
        counter.watch(bar->widget());
        if (c.whole) d.invalidate(false);
        else d.invalidate(area_of(label), false);
        // Paints before it returns: the counts are read straight after it, with no events
        // processed in between.
        d.update();
        EXPECT_EQ(counter.paints[label->widget()], c.label_paints);
        EXPECT_EQ(counter.paints[bar->widget()], c.bar_paints);
        // Painted: nothing is left to paint.
        d.update();
        d.update();
        EXPECT_EQ(counter.paints[label->widget()], c.label_paints);
        EXPECT_EQ(counter.paints[bar->widget()], c.bar_paints);
        label->widget()->removeEventFilter(&counter);
        bar->widget()->removeEventFilter(&counter);
    }
    d.destroy();
}

// A dialog of one progress bar (3572), as a long job shows it.
DialogTemplate progress_template() {
    DialogTemplate t;
    t.id = 209;
    t.caption = "progress";
    t.cx = 240;
    t.cy = 40;
    t.controls = {control(3572, ControlKind::progress, "", ws::child_visible | ws::border, 8, 10, 224, 10)};
    return t;
}

// A position set unpainted paints nothing at once; the dialog's next paint
// over the bar paints it once, as set_pos would have shown it.
TEST_F(DialogTest, AProgressPositionSetUnpaintedShowsWithTheDialogsNextPaint) {
    Dialog d(progress_template());
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    QApplication::processEvents();
    ProgressBar* bar = d.progress(3572);
    ASSERT_NE(bar, nullptr);
    bar->set_range(0, 100);
    for (int pos : {30, 31, 75, 100, 0}) {
        SCOPED_TRACE(pos);
        PaintCounter counter;
        counter.watch(bar->widget());
        bar->set_pos_unpainted(pos);
        EXPECT_EQ(bar->pos(), pos);
        EXPECT_EQ(counter.paints[bar->widget()], 0) << "not at once";
        d.invalidate(false);
        d.update();
        EXPECT_EQ(counter.paints[bar->widget()], 1);
        // A paint that was merely queued would run here and raise the count to 2.
        QApplication::processEvents();
        EXPECT_EQ(counter.paints[bar->widget()], 1) << "nothing left to paint";
        bar->widget()->removeEventFilter(&counter);
        // What set_pos shows.
        const QImage shown = bar->widget()->grab().toImage();
        // Moves to another position first, so that the set_pos that follows is a real change even
        // though the bar already stands at pos.
        bar->set_pos(pos == 0 ? 1 : 0);
        bar->set_pos(pos);
        EXPECT_TRUE(shown == bar->widget()->grab().toImage());
    }
    d.destroy();
}

// A progress bar shows the part done as a flat fill of the highlight colour
// in its sunken well, in proportion to its position.
TEST_F(DialogTest, AProgressBarFillsThePartDone) {
    Dialog d(progress_template());
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    QApplication::processEvents();
    ProgressBar* bar = d.progress(3572);
    ASSERT_NE(bar, nullptr);
    // Taken from the widget's own palette, so the test does not depend on the colours of the
    // desktop.
    const QColor fill = bar->widget()->palette().color(QPalette::Highlight);
    struct Case {
        int min, max, pos;
    };
    // 10 to 20 at 15 shows that the fill is measured from the minimum, and 0 to 0 that an empty
    // range fills nothing instead of dividing by zero.
    const Case cases[] = {{0, 100, 0}, {0, 100, 25}, {0, 100, 50}, {0, 100, 100}, {10, 20, 15}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + "-" + std::to_string(c.max) + " at " + std::to_string(c.pos));
        bar->set_range(c.min, c.max);
        bar->set_pos(c.pos);
        const QImage img = bar->widget()->grab().toImage();
        const int y = img.height() / 2;
        int filled = 0;
        for (int x = 0; x < img.width(); ++x) filled += QColor(img.pixel(x, y)) == fill;
        const int well = img.width() - 4;
        // Four pixels of the width belong to the edge and cannot fill. For an image 404 wide the
        // well is 400: position 25 of 100 fills 100 pixels, and 15 in 10 to 20 fills 400*5/10 =
        // 200. Multiplying before the integer division keeps the fraction.
        const int want = c.max > c.min ? well * (c.pos - c.min) / (c.max - c.min) : 0;
        EXPECT_EQ(filled, want);
    }
    d.destroy();
}
