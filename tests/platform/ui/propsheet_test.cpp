// Property sheets of template pages: notifications, Apply, OK, Cancel, wizards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/propsheet.h"
#include "ui_env.h"
#include "win/text.h"

namespace {

using namespace ui;
using Log = std::vector<std::string>;

// Drives property sheets and wizards made of logging pages and checks the exact order of what the
// pages are told. Each page comes from the template built here, with edit 2331 and check box 1020.
// The pages of a test write to one shared log, which take() empties, so that a comparison covers
// just the steps since the last one. run_sheet plays a test's script inside the sheet's modal
// loop. The keyboard test at the end reads the focus instead of the log.
DialogTemplate sheet_page_template(int id, const char* caption, int cx, int cy) {
    DialogTemplate t;
    t.id = id;
    t.caption = caption;
    t.cx = cx;
    t.cy = cy;
    auto v = ws::child_visible | ws::tab_stop;
    t.controls = {control(2331, ControlKind::edit, "", v | es::number | es::right, 10, 10, 40, 12),
                  control(1020, ControlKind::check_box, "馬柱を印刷する。", v | bs::auto_check_box, 10, 30, 100, 10)};
    return t;
}

// A page that logs what the sheet tells it and exchanges one number (0-99)
// and one check box.
class LogPage : public PropertyPage {
public:
    // The log is kept by reference and must outlive the page. The id becomes the template's, which
    // is also how a wizard answer names the page to go to.
    LogPage(Log& log, int id, const char* caption, int cx, int cy, char name)
        : PropertyPage(sheet_page_template(id, caption, cx, cy)), log_(log), name_(name) {}
    // Loaded into the edit when the page is made and read back when it lets go, so a test sets it
    // before the page is first shown.
    int number = 7;
    int ticked = 0;
    bool refuse_apply = false;
    bool refuse_cancel = false;
    // The tests use -1 to stay on the page and a template id to jump to that page.
    LResult wizard_answer = 0;

protected:
    // An entry is the event, a colon and the page's letter, such as "init:A".
    void note(const char* what) { log_.push_back(std::string(what) + ":" + name_); }
    // The flag is raised after the base class has filled the controls. Raised earlier, the change
    // notice from the filling would mark a fresh page as modified and light Apply.
    bool on_init_dialog() override {
        note("init");
        bool r = PropertyPage::on_init_dialog();
        loaded_ = true;
        return r;
    }
    // The range check follows the transfer of the edit it belongs to: a refused value puts the
    // focus back on that edit. 0 and 99 themselves pass.
    void do_data_exchange(DataExchange& dx) override {
        ddx_text(dx, 2331, number);
        ddv_min_max_int(dx, number, 0, 99);
        ddx_check(dx, 1020, ticked);
    }
    bool on_set_active() override {
        note("set");
        return PropertyPage::on_set_active();
    }
    // The base class goes first here because the entry depends on its answer: it reads the
    // controls, and a number such as 100 makes it refuse, logged as "kill-refused".
    bool on_kill_active() override {
        bool ok = PropertyPage::on_kill_active();
        note(ok ? "kill" : "kill-refused");
        return ok;
    }
    // A refusal is logged and returned without calling the base class.
    bool on_apply() override {
        note(refuse_apply ? "apply-refused" : "apply");
        return !refuse_apply && PropertyPage::on_apply();
    }
    void on_reset() override { note("reset"); }
    bool on_query_cancel() override {
        note("query-cancel");
        return !refuse_cancel;
    }
    LResult on_wizard_next() override {
        note("next");
        return wizard_answer;
    }
    LResult on_wizard_back() override {
        note("back");
        return 0;
    }
    // The base class must be called: it takes the values from the controls as the wizard ends.
    bool on_wizard_finish() override {
        note("finish");
        return PropertyPage::on_wizard_finish();
    }
    bool on_command(int id, int code, Handle) override {
        // Filling the edit is no change by the user.
        if (id == 2331 && code == en::change && loaded_) set_modified();
        return true;
    }

private:
    Log& log_;
    char name_;
    bool loaded_ = false;
};

// Members are built in the order declared, so the application and the log exist before the pages
// that need them, and the pages are destroyed before the log they refer to.
class PropertySheetTest : public testing::Test {
protected:
    // The application comes before the pages (their fonts need it).
    ui::Application& app_ = ui_test::app();
    Log log;
    LogPage a{log, 10018, "検索期間", 217, 150, 'A'};
    // The widest and highest of the three pages, so its size decides the page area even while it
    // has not been made.
    LogPage b{log, 10003, "戦歴表示", 230, 180, 'B'};
    LogPage c{log, 10023, "新聞印刷", 200, 120, 'C'};
    // Hands over the entries so far and leaves the log empty.
    Log take() { return std::exchange(log, {}); }
};

// Runs the sheet modally and the script inside its loop.
int run_sheet(PropertySheet& sheet, std::function<void()> script) {
    bool ran = false;
    // do_modal blocks until the sheet ends, so the script is scheduled first and starts once the
    // modal loop runs.
    QTimer::singleShot(0, [&] {
        ran = true;
        // A failed ASSERT in a script leaves just the script's lambda; the closing step below
        // still runs.
        script();
        // Whatever the script left open ends here, so that a failure cannot hang.
        if (sheet.is_created() && sheet.widget()->isVisible()) sheet.end_dialog(-5);
    });
    // The result is the button that ended the sheet, or -5 when the script left it open.
    int r = sheet.do_modal();
    EXPECT_TRUE(ran);
    return r;
}

// For sheets with tabs: a wizard has no such item, and its null pointer would be followed here.
QTabBar* tabs_of(PropertySheet& s) { return qobject_cast<QTabBar*>(s.item(id::sheet_tab)->widget()); }

TEST_F(PropertySheetTest, PagesAreMadeWhenFirstShownAndToldOfActivationInOrder) {
    PropertySheet sheet("オプション設定");
    for (auto* p : {&a, &b, &c}) sheet.add_page(p);
    int r = run_sheet(sheet, [&] {
        // The first page is made and activated before the script gets its turn.
        EXPECT_EQ(take(), (Log{"init:A", "set:A"}));
        EXPECT_EQ(sheet.text(), "オプション設定");
        QTabBar* tabs = tabs_of(sheet);
        ASSERT_EQ(tabs->count(), 3);
        EXPECT_EQ(tabs->tabText(1).toStdString(), win::cp932_to_utf8("戦歴表示"));

        tabs->setCurrentIndex(2);  // as a click on the third tab
        EXPECT_EQ(take(), (Log{"kill:A", "init:C", "set:C"}));
        EXPECT_FALSE(b.is_created()) << "a page never shown is never made";
        EXPECT_EQ(sheet.active_page(), &c);
        EXPECT_TRUE(c.widget()->isVisible());
        EXPECT_FALSE(a.widget()->isVisible());

        // Going back to A logs no second "init:A": the page was hidden, not destroyed.
        EXPECT_TRUE(sheet.set_active_page(0));
        EXPECT_EQ(take(), (Log{"kill:C", "set:A"})) << "a page is made once";

        // Every page gets the same area, below the tabs and above the buttons,
        // as large as the largest page.
        QRect pa = a.widget()->geometry(), pc = c.widget()->geometry();
        EXPECT_EQ(pa, pc);
        // B's 230 by 180 dialog units exceed A's 217 by 150 and C's 200 by 120, both ways. Its
        // units can be asked for although the page has no window yet.
        Rect biggest = map_dialog_rect({0, 0, 230, 180}, b.units());
        EXPECT_EQ(pa.width(), biggest.width());
        EXPECT_EQ(pa.height(), biggest.height());
        EXPECT_GE(pa.top(), tabs->geometry().bottom());
        EXPECT_LT(pa.bottom(), sheet.item(id::ok)->widget()->geometry().top());
        EXPECT_LE(sheet.item(id::apply_now)->widget()->geometry().right(), sheet.client_rect().right);
    });
    // No button was pressed, so the sheet was ended by run_sheet.
    EXPECT_EQ(r, -5);
}

TEST_F(PropertySheetTest, ApplyLightsAfterAChangeAndOkAppliesEveryMadePage) {
    PropertySheet sheet("オプション設定");
    for (auto* p : {&a, &b, &c}) sheet.add_page(p);
    // Set before the sheet runs; the page loads it into the edit when first shown.
    c.number = 12;
    int r = run_sheet(sheet, [&] {
        Window* apply = sheet.item(id::apply_now);
        ASSERT_NE(apply, nullptr);
        EXPECT_FALSE(apply->enabled());
        EXPECT_EQ(sheet.item(id::ok)->text(), "OK");
        EXPECT_EQ(sheet.item(id::cancel)->text(), "キャンセル");
        EXPECT_EQ(apply->text(), "適用(&A)");

        sheet.set_active_page(2);
        EXPECT_EQ(c.item_text(2331), "12") << "the page filled its controls when made";
        take();
        // Inserting through the Qt widget raises the change notice as typing does, which marks the
        // page and lights Apply.
        qobject_cast<QLineEdit*>(c.item(2331)->widget())->insert(QStringLiteral("3"));  // typed: "123"
        EXPECT_TRUE(c.modified());
        EXPECT_TRUE(apply->enabled());

        // Out of range: Apply keeps everything as it was.
        {
            // Catches the message box, which would otherwise wait for an answer.
            ui_test::BoxCapture boxes;
            static_cast<Button*>(apply)->click();
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, "0 から 99 までの整数を入力してください。");
        }
        // The page on show is asked to let go before any page is applied. Its refusal ends the
        // attempt, so no "apply" entry follows and Apply stays lit.
        EXPECT_EQ(take(), (Log{"kill-refused:C"}));
        EXPECT_TRUE(apply->enabled());

        c.set_item_text(2331, "45");
        static_cast<Button*>(apply)->click();
        // A is applied although nothing on it changed, since it was made; B was not shown and gets
        // no call. The order is that of the pages, not of their showing.
        EXPECT_EQ(take(), (Log{"kill:C", "apply:A", "apply:C"})) << "only made pages are applied";
        EXPECT_FALSE(apply->enabled()) << "applied: nothing changed any more";
        EXPECT_EQ(c.number, 45);

        c.button(1020)->click();
        c.set_item_text(2331, "46");
        sheet.button(id::ok)->click();
    });
    EXPECT_EQ(r, id::ok);
    // OK takes the same path as Apply, then closes the sheet. The entries are those since the
    // take() after Apply.
    EXPECT_EQ(take(), (Log{"kill:C", "apply:A", "apply:C"}));
    EXPECT_EQ(c.number, 46);
    EXPECT_EQ(c.ticked, 1);
    EXPECT_EQ(b.number, 7) << "a page never shown keeps what it was loaded with";
    EXPECT_FALSE(sheet.is_created());
}

TEST_F(PropertySheetTest, APageRefusingToLetGoKeepsTheSheetOpenOnIt) {
    PropertySheet sheet("チェック");
    for (auto* p : {&a, &b, &c}) sheet.add_page(p);
    ui_test::BoxCapture boxes;
    int r = run_sheet(sheet, [&] {
        QTabBar* tabs = tabs_of(sheet);
        tabs->setCurrentIndex(1);
        take();
        // One above the limit of 99.
        b.set_item_text(2331, "100");

        // Neither a tab click nor OK leaves the page.
        tabs->setCurrentIndex(0);
        // The tab row had moved with the call; the sheet sets it back so that it agrees with the
        // page still shown.
        EXPECT_EQ(tabs->currentIndex(), 1);
        sheet.button(id::ok)->click();
        // One refusal for the tab change and one for OK, each with its own message box.
        EXPECT_EQ(take(), (Log{"kill-refused:B", "kill-refused:B"}));
        EXPECT_TRUE(sheet.widget()->isVisible());
        EXPECT_EQ(sheet.active_page(), &b);
        ASSERT_EQ(boxes.boxes.size(), 2u);
        for (const auto& box : boxes.boxes) {
            EXPECT_EQ(box.text, "0 から 99 までの整数を入力してください。");
            EXPECT_EQ(box.flags, win::mb_ok | win::mb_iconwarning);
        }
        EXPECT_EQ(Window::focus(), b.item(2331)) << "the focus is on the offending edit";
        // The whole text is selected, so typing replaces the bad number.
        EXPECT_EQ(qobject_cast<QLineEdit*>(b.item(2331)->widget())->selectedText(), QStringLiteral("100"));

        // A page that refuses apply is brought forward and the sheet stays.
        b.set_item_text(2331, "99");
        // The refusing page is not the one on show: B lets go first, then the applying starts at
        // A.
        a.refuse_apply = true;
        sheet.button(id::ok)->click();
        // A's refusal stops the round before B is applied. B has already let go, so A is activated
        // without a second "kill:B".
        EXPECT_EQ(take(), (Log{"kill:B", "apply-refused:A", "set:A"}));
        EXPECT_EQ(sheet.active_page(), &a);
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_TRUE(sheet.widget()->isVisible());

        // Cancel asks the current page, then resets every made page.
        a.refuse_cancel = true;
        sheet.button(id::cancel)->click();
        EXPECT_TRUE(sheet.widget()->isVisible());
        a.refuse_cancel = false;
        sheet.button(id::cancel)->click();
    });
    EXPECT_EQ(r, id::cancel);
    // The question goes to A alone, as the page on show, once for each press of Cancel. The reset
    // goes to A and B, which were made; C was not.
    EXPECT_EQ(take(), (Log{"query-cancel:A", "query-cancel:A", "reset:A", "reset:B"}));
    // 99 was read when B let go for OK. Cancel does not put the old 7 back, since on_reset here
    // just logs.
    EXPECT_EQ(b.number, 99) << "the page kept what it read when it let go";
}

TEST_F(PropertySheetTest, SheetWithoutApplyAndAWizard) {
    {
        PropertySheet sheet("チェック");
        // The flag is set before the sheet is made, so the button is left out altogether rather
        // than disabled.
        sheet.set_flags(psh::no_apply_now);
        sheet.add_page(&a);
        run_sheet(sheet, [&] {
            EXPECT_EQ(sheet.item(id::apply_now), nullptr);
            EXPECT_NE(sheet.item(id::cancel), nullptr);
        });
    }
    // Drops the entries of the first sheet. The same page object then serves the wizard, where it
    // is made afresh and logs "init:A" again.
    take();
    PropertySheet wiz("３連単予想ウィザード");
    wiz.set_wizard_mode();
    for (auto* p : {&a, &b, &c}) wiz.add_page(p);
    int r = run_sheet(wiz, [&] {
        EXPECT_EQ(wiz.item(id::sheet_tab), nullptr) << "a wizard has no tabs";
        EXPECT_EQ(take(), (Log{"init:A", "set:A"}));
        // The suite posts the system's message number with its flags.
        EXPECT_EQ(psm::set_wiz_buttons, 1136u);
        // The flags name the buttons on offer: with next alone, Back is there but disabled.
        ui::send_message(wiz.handle(), psm::set_wiz_buttons, 0, psw::next);
        EXPECT_FALSE(wiz.item(id::wiz_back)->enabled());
        EXPECT_TRUE(wiz.item(id::wiz_next)->enabled());

        // The answer comes before the page is asked to let go, so staying logs no "kill:A".
        a.wizard_answer = -1;  // stays
        wiz.press_button(psbtn::next);
        EXPECT_EQ(take(), (Log{"next:A"}));
        // The template id of C, which skips B.
        a.wizard_answer = 10023;  // straight to the page of that template
        wiz.press_button(psbtn::next);
        EXPECT_EQ(take(), (Log{"next:A", "kill:A", "init:C", "set:C"}));
        // Finish takes the place of Next, which is hidden rather than disabled.
        ui::send_message(wiz.handle(), psm::set_wiz_buttons, 0, psw::back | psw::finish);
        EXPECT_FALSE(wiz.item(id::wiz_next)->widget()->isVisibleTo(wiz.widget()));
        EXPECT_TRUE(wiz.item(id::wiz_finish)->widget()->isVisibleTo(wiz.widget()));
        EXPECT_EQ(wiz.item(id::wiz_finish)->text(), "完了");
        // Back goes to the page before C in the order added, which is B, not to A from where the
        // wizard jumped.
        wiz.press_button(psbtn::back);
        EXPECT_EQ(take(), (Log{"back:C", "kill:C", "init:B", "set:B"}));
        b.set_item_text(2331, "64");
        // Enter (the dialog's OK) takes the step on offer: Finish here.
        wiz.send(msg::command, make_wparam(id::ok, bn::clicked));
    });
    EXPECT_EQ(r, id::wiz_finish);
    // Pins the number behind the name, so that a changed constant is noticed.
    EXPECT_EQ(r, 12325);
    // Finish asks the page on show and nothing else: no "kill" and no "apply" entry comes with it.
    EXPECT_EQ(take(), (Log{"finish:B"}));
    EXPECT_EQ(b.number, 64) << "finish takes the last page's values";
}

// What has the keyboard in a sheet, by what a person sees there.
std::string focus_in(PropertySheet& s) {
    QWidget* f = QApplication::focusWidget();
    if (!f || f->window() != s.widget()) return "(outside)";
    // The tab row's scroll arrows are Qt's own buttons, so they are told apart before the lookup
    // of a ui::Window.
    if (qobject_cast<QToolButton*>(f)) return "arrow";
    Window* w = Window::from_widget(f);
    if (!w) return "?";
    // The two control ids count just on the page on show; anything else is looked up among the
    // sheet's own items.
    if (s.active_page() && w->parent() == s.active_page()) {
        if (w->id() == 2331) return "edit";
        if (w->id() == 1020) return "check";
    }
    switch (w->id()) {
        case id::sheet_tab: return "tabs";
        case id::ok: return "OK";
        case id::cancel: return "Cancel";
        case id::apply_now: return "Apply";
        case id::wiz_back: return "Back";
        case id::wiz_next: return "Next";
        case id::wiz_finish: return "Finish";
        default: return "control " + std::to_string(w->id());
    }
}

// Tab from the tab row goes into the page on show, then to the sheet's
// buttons, and round to the tabs; Shift+Tab the reverse. The row of many
// tabs shows its scroll arrows, which Tab passes. A page made after the
// first (the third tab) keeps that order; a wizard has its page, then its
// buttons.
TEST(PropertySheetKeys, TabGoesFromTheTabsIntoThePageThenToTheButtons) {
    // This test has no fixture, so it makes sure of the application itself before it builds pages.
    ui_test::app();
    Log log;
    const char* titles[] = {"馬/ﾜｲﾄﾞ", "枠",       "単/複",    "馬単",     "3連複",    "3連単",   "予想",
                            "予想印",  "検索期間", "戦歴表示", "成績表示", "新聞印刷", "TFWAGER", "当日レース"};
    // Owns the pages for both the sheet and the wizard, which are given plain pointers. They share
    // one id and letter because the log is not read here.
    std::vector<std::unique_ptr<LogPage>> pages;
    for (const char* t : titles) pages.push_back(std::make_unique<LogPage>(log, 10018, t, 212, 114, 'P'));
    // The focus after each key, starting from the tabs. Apply is missing because it is disabled
    // while nothing has changed.
    const std::vector<std::string> round = {"edit", "check", "OK", "Cancel", "tabs"};
    const std::vector<std::string> back = {"Cancel", "OK", "check", "edit", "tabs"};
    // Presses the key n times and notes the focus after each. With n the length of a full round,
    // the walk ends on the tabs again, ready for the next one.
    auto walk = [](PropertySheet& s, Qt::KeyboardModifiers mods, std::size_t n) {
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < n; ++i) {
            // Sent to the window, not to a control, so that the key goes to whatever has the
            // focus.
            QTest::keyClick(s.widget()->windowHandle(), Qt::Key_Tab, mods);
            ui_test::app().process_events();
            seen.push_back(focus_in(s));
        }
        return seen;
    };
    // Filled inside the modal loop and compared after the sheet has closed.
    std::vector<std::string> first, first_back, third, third_back;
    bool arrows = false;
    {
        PropertySheet sheet("オプション設定");
        for (auto& p : pages) sheet.add_page(p.get());
        run_sheet(sheet, [&] {
            // Qt reports a focus widget just for the active window; without this, focus_in would
            // answer "(outside)".
            QApplication::setActiveWindow(sheet.widget());
            ui_test::app().process_events();
            for (QToolButton* b : tabs_of(sheet)->findChildren<QToolButton*>()) arrows = arrows || b->isVisible();
            sheet.item(id::sheet_tab)->set_focus();
            first = walk(sheet, Qt::NoModifier, round.size());
            first_back = walk(sheet, Qt::ShiftModifier, back.size());
            // The third tab, made now: by the keys, as a person turns it.
            QTest::keyClick(sheet.widget()->windowHandle(), Qt::Key_Right);
            // The second press: the index goes from 0 to 1 to 2.
            QTest::keyClick(sheet.widget()->windowHandle(), Qt::Key_Right);
            ui_test::app().process_events();
            EXPECT_EQ(sheet.active_index(), 2);
            // Turning to a new page must leave the focus on the tab row, where the next walk has
            // to start.
            EXPECT_EQ(focus_in(sheet), "tabs");
            third = walk(sheet, Qt::NoModifier, round.size());
            third_back = walk(sheet, Qt::ShiftModifier, back.size());
            sheet.press_button(psbtn::cancel);
        });
    }
    EXPECT_TRUE(arrows) << "the row of fourteen tabs scrolls";
    EXPECT_EQ(first, round);
    EXPECT_EQ(first_back, back);
    EXPECT_EQ(third, round) << "a page made later";
    EXPECT_EQ(third_back, back);

    // A wizard: the page, then 次へ and ｷｬﾝｾﾙ (戻る is off on the first page).
    PropertySheet wiz("３連単予想ウィザード");
    wiz.set_wizard_mode();
    for (int i = 0; i < 2; ++i) wiz.add_page(pages[static_cast<std::size_t>(i)].get());
    std::vector<std::string> steps;
    run_sheet(wiz, [&] {
        QApplication::setActiveWindow(wiz.widget());
        ui_test::app().process_events();
        // There are no tabs to start from, so the walk begins at the page's edit.
        wiz.active_page()->item(2331)->set_focus();
        // Four keys make the full round: check box, Next, Cancel and back to the edit.
        steps = walk(wiz, Qt::NoModifier, 4);
        wiz.press_button(psbtn::cancel);
    });
    EXPECT_EQ(steps, (std::vector<std::string>{"check", "Next", "Cancel", "edit"}));
}

}  // namespace
