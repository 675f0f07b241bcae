// The keyboard around a frame's accelerators, as the user presses keys: a
// modal dialog and an open menu keep their keys, an edit keeps its
// clipboard keys, a disabled command's key goes on to its window, Ctrl+Break
// and Break; Ctrl+Tab in a property sheet; automatic radio buttons grouped
// from one group control to the next; the window popup's tenth window and
// the cascade of a multiple-document frame.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/frame.h"
#include "ui/msgbox.h"
#include "ui/propsheet.h"
#include "key_windows.h"
#include "ui_env.h"
#include "when_open.h"
#include "win/msgbox.h"
#include "win/text.h"

namespace {

using namespace ui;

QString cp932_qstring(const char* cp932) { return QString::fromStdString(win::cp932_to_utf8(cp932)); }

enum : int {
    CMD_SEARCH = 301,
    CMD_INCOME = 302,
    CMD_SKIP = 303,
    CMD_NOBODY = 304,
    CMD_STOP = 305,
    CMD_PAUSE = 306,
    CMD_DAYS = 307
};

using ui_test::KeyChild;

// A child whose view is a form with an edit.
class FormChild : public MdiChild {
public:
    FormChild() : form(form_template()) {}
    ~FormChild() override { destroy(); }
    FormView form;

protected:
    bool on_create_client() override {
        if (!form.create_view(this, cmd::pane_first, {0, 0, 200, 60})) return false;
        set_client(&form);
        set_active_view(&form, false);
        return true;
    }

private:
    static DialogTemplate form_template() {
        DialogTemplate t;
        t.cx = 150;
        t.cy = 40;
        t.controls = {
            control(1000, ControlKind::edit, "", ws::child_visible | ws::tab_stop | ws::border, 4, 4, 120, 12)};
        return t;
    }
};

// A frame with the keys of the main program's kind: Ctrl+D a search,
// Ctrl+V the income book, Ctrl+W the race days, Esc the race-day window's
// skip, Ctrl+Break and Break; who took a command is kept by name.
class KeyFrame : public MdiFrame {
public:
    std::vector<int> taken;
    KeyFrame() {
        for (int id : {CMD_SEARCH, CMD_INCOME, CMD_SKIP, CMD_STOP, CMD_PAUSE, CMD_DAYS})
            map_command(id, [this, id] { taken.push_back(id); });
    }
    ~KeyFrame() override { destroy(); }
};

const unsigned ctrl = fvirt::virtkey | fvirt::control;

struct KeyShell {
    KeyFrame frame;
    AcceleratorTable keys{{{ctrl, 'D', CMD_SEARCH},
                           {ctrl, 'V', CMD_INCOME},
                           {ctrl, 'W', CMD_DAYS},
                           {fvirt::virtkey, vk::escape, CMD_SKIP},
                           {fvirt::virtkey, vk::f1 + 1, CMD_NOBODY},
                           {ctrl, vk::cancel, CMD_STOP},
                           {fvirt::virtkey, vk::pause, CMD_PAUSE}}};
    std::vector<std::unique_ptr<MdiChild>> kids;
    KeyShell() {
        frame.set_title("ターフォラ");
        EXPECT_TRUE(frame.create(nullptr, ws::overlapped_window, {0, 0, 800, 600}, "ターフォラ"));
        frame.set_accelerators(&keys);
        frame.set_menu(Menu::from_table({{"ファイル(&F)", {{"検索(&S)\tCtrl+D", CMD_SEARCH}}},
                                         {"ウィンドウ(&W)", {{"重ねて表示(&C)", cmd::window_cascade}}}}));
        frame.show();
        QApplication::setActiveWindow(frame.widget());
    }
    template <class C>
    C& open(std::string_view title, const Rect& r = {0, 0, 300, 200}) {
        kids.push_back(std::make_unique<C>());
        auto& c = static_cast<C&>(*kids.back());
        EXPECT_TRUE(c.create_child(frame, ws::child | ws::visible | ws::overlapped_window, r, title));
        return c;
    }
};

class UiKeys : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

// A modal dialog with a name edit, as the search dialogs have.
class NameDlg : public Dialog {
public:
    NameDlg() : Dialog(name_template()) {}
    ~NameDlg() override { destroy(); }

private:
    static DialogTemplate name_template() {
        DialogTemplate t;
        t.caption = "競走馬検索";
        t.cx = 200;
        t.cy = 60;
        auto v = ws::child_visible | ws::tab_stop;
        t.controls = {control(1000, ControlKind::edit, "", v | ws::border, 4, 4, 120, 12),
                      control(id::ok, ControlKind::push_button, "検索", v | bs::def_push_button, 40, 40, 50, 14),
                      control(id::cancel, ControlKind::push_button, "閉じる", v, 100, 40, 50, 14)};
        return t;
    }
};

TEST_F(UiKeys, AModalDialogKeepsItsKeysFromTheFrameAndEscIsItsCancel) {
    KeyShell s;
    s.open<KeyChild>("<出馬表>甲");
    QApplication::clipboard()->setText(cp932_qstring("ディープインパクト"));
    struct Seen {
        std::vector<int> taken;
        std::string pasted;
        bool open_after_esc = false;
    } seen;
    guitest::when_open<NameDlg>([&](NameDlg& d) {
        QWidget* edit = d.edit(1000)->widget();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_D, Qt::ControlModifier);  // the frame's search
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);  // the frame's income book
        seen.taken = s.frame.taken;
        seen.pasted = d.item_text(1000);
        QTest::keyClick(edit, Qt::Key_Escape);
        seen.open_after_esc = d.widget()->isVisible();
        if (seen.open_after_esc) d.end_dialog(id::ok);
    });
    NameDlg dlg;
    int answer = dlg.do_modal(&s.frame);
    EXPECT_TRUE(seen.taken.empty()) << "the frame took " << seen.taken.front();
    EXPECT_EQ(seen.pasted, "ディープインパクト");
    EXPECT_FALSE(seen.open_after_esc);
    EXPECT_EQ(answer, id::cancel);
    EXPECT_TRUE(s.frame.taken.empty());
}

// A message box over the frame is a toolkit dialog whose window is a child
// of the frame's: the keys typed into it are its own, none reaches the
// frame's accelerators (F5 in a box over the race-day page reloaded the
// page under it); Esc answers it. Once it is gone the frame takes its keys.
TEST_F(UiKeys, AMessageBoxOverTheFrameKeepsItsKeysFromTheFrame) {
    KeyShell s;
    struct Seen {
        bool shown = false;
        std::vector<int> taken;
        bool open_after_esc = false;
    } seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.shown = true;
        QWidget* to = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(to, Qt::Key_D, Qt::ControlModifier);  // the frame's search
        QTest::keyClick(to, Qt::Key_W, Qt::ControlModifier);  // the frame's race days
        seen.taken = s.frame.taken;
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        seen.open_after_esc = box->isVisible();
        if (seen.open_after_esc) box->defaultButton()->click();
    });
    message_box(&s.frame, "成績情報はまだ発表されていません。", "", win::mb_ok | win::mb_iconinformation);
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.taken.empty()) << "the frame took " << seen.taken.front();
    EXPECT_FALSE(seen.open_after_esc) << "Esc is the box's answer, not the frame's key";
    EXPECT_TRUE(s.frame.taken.empty());
    QTest::keyClick(s.frame.widget(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(s.frame.taken, std::vector<int>{CMD_SEARCH});
}

// Keys typed ahead of a modal dialog that the window system handed over
// before the program made it (a burst typed while it was busy): they are
// addressed to the frame, which the dialog then blocks. They reach the
// dialog in their order: the name, then Enter for its default button.
TEST_F(UiKeys, KeysTheWindowSystemGaveTheFrameBeforeAModalDialogShowsReachTheDialog) {
    KeyShell s;
    struct TypedDlg : NameDlg {
        std::string typed;
        void on_ok() override {
            typed = item_text(1000);
            NameDlg::on_ok();
        }
    } dlg;
    QWindow* frame = s.frame.widget()->windowHandle();
    ASSERT_NE(frame, nullptr);
    const std::pair<Qt::Key, const char*> typed[] = {{Qt::Key_D, "d"}, {Qt::Key_E, "e"}, {Qt::Key_Return, "\r"}};
    for (const auto& [k, text] : typed)
        for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                frame, t, k, Qt::NoModifier, QString::fromLatin1(text));
    bool still_open = false;
    guitest::when_open<TypedDlg>([&](TypedDlg& d) {
        QPointer<QWidget> w(d.widget());
        still_open = !ui_test::app().run_until([&] { return !w || !w->isVisible(); }, 20000);
        if (still_open) d.end_dialog(id::cancel);
    });
    EXPECT_EQ(dlg.do_modal(&s.frame), id::ok);
    EXPECT_FALSE(still_open) << "the keys typed ahead never reached the dialog";
    EXPECT_EQ(dlg.typed, "de");
    EXPECT_TRUE(s.frame.taken.empty()) << "the frame took " << s.frame.taken.front();
}

// Keys the window system hands a window one after another, as a burst
// typed while the program was busy reaches it: each press with its release.
void hand_over(QWindow* to, const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>& keys) {
    for (const auto& [k, mods] : keys) {
        const QString text = k == Qt::Key_Escape || k == Qt::Key_Return ? QString()
                             : mods & Qt::ControlModifier      ? QString()
                                                               : QString(QChar(k).toLower());
        for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(to, t, k, mods, text);
    }
}

// The keys behind the Esc that closes a dialog, handed over for the dialog
// before it went (typed while the program was busy), are the window's
// behind it: Ctrl+V there opens the income dialog again and the key after
// it is that dialog's, whether the first was modal to its owner or to the
// whole program.
TEST_F(UiKeys, KeysTheWindowSystemGaveADialogBehindTheEscThatClosesItReachTheWindowBehindIt) {
    for (bool whole_program : {false, true}) {
        SCOPED_TRACE(whole_program ? "modal to the program" : "modal to its owner");
        KeyShell s;
        s.open<KeyChild>("<出馬表>甲");
        int opened = 0;
        std::string typed_in_first, typed_in_second;
        // What a dialog's edit holds as it ends.
        struct EndingDlg : NameDlg {
            std::string* typed = nullptr;
            void on_ok() override {
                *typed = item_text(1000);
                NameDlg::on_ok();
            }
            void on_cancel() override {
                *typed = item_text(1000);
                NameDlg::on_cancel();
            }
        };
        s.frame.map_command(CMD_INCOME, [&] {
            EndingDlg d;
            d.set_modal_to_program(whole_program);
            const int n = ++opened;
            d.typed = n == 1 ? &typed_in_first : &typed_in_second;
            guitest::when_open<NameDlg>([&, n](NameDlg& open) {
                if (n == 1) {
                    hand_over(open.widget()->windowHandle(), {{Qt::Key_Escape, Qt::NoModifier},
                                                              {Qt::Key_V, Qt::ControlModifier},
                                                              {Qt::Key_X, Qt::NoModifier}});
                    return;
                }
                QPointer<QWidget> w(open.widget());
                ui_test::app().run_until([&] { return !w || open.item_text(1000) == "x"; }, 20000);
                if (w) open.button(id::ok)->click();
            });
            d.do_modal(&s.frame);
        });
        s.frame.run_command(CMD_INCOME);
        EXPECT_TRUE(ui_test::app().run_until([&] { return opened == 2 && !typed_in_second.empty(); }, 20000))
            << "Ctrl+V behind the Esc never reached the frame";
        EXPECT_EQ(typed_in_first, "") << "the keys behind the Esc went into the dialog that closed";
        EXPECT_EQ(typed_in_second, "x");
        EXPECT_TRUE(s.frame.taken.empty()) << "the frame took " << s.frame.taken.front();
    }
}

// A message box is a modal dialog for the keys too: Enter handed over for
// the window before the box shows answers it, and the key after Enter
// reaches the window behind it.
TEST_F(UiKeys, KeysTypedAheadOfAMessageBoxAnswerItAndTheNextReachesTheWindowBehindIt) {
    KeyShell s;
    auto& card = s.open<KeyChild>("<出馬表>甲");
    ui_test::app().process_events();
    card.view.set_focus();
    hand_over(s.frame.widget()->windowHandle(), {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_X, Qt::NoModifier}});
    // A box the keys never answer is answered here, so that the case ends.
    bool unanswered = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            unanswered = true;
            box->defaultButton()->click();
        }
    });
    guard.start(20000);
    const int answer = message_box(&card, "データがありません。", "ターフォラ", win::mb_okcancel | win::mb_defbutton2);
    guard.stop();
    EXPECT_FALSE(unanswered) << "Enter typed ahead of the box never reached it";
    EXPECT_EQ(answer, win::id_cancel) << "Enter pressed the default button, キャンセル";
    EXPECT_TRUE(ui_test::app().run_until([&] { return !card.view.keys.empty(); }, 20000));
    EXPECT_EQ(card.view.keys, std::vector<unsigned>{'X'});
}

// A menu's item chosen by its keys with more keys behind it, handed over
// at once (typed ahead of a busy program): the command the item posts is
// taken before them, as the system takes a posted message before the input,
// so the dialog it opens has them all, in their order; the window behind
// hears none.
TEST_F(UiKeys, KeysTypedAfterAMenuItemChosenByItsKeysReachTheDialogItOpens) {
    KeyShell s;
    auto& card = s.open<KeyChild>("<出馬表>甲");
    ui_test::app().process_events();
    card.view.set_focus();
    struct TypedDlg : NameDlg {
        std::string typed;
        void on_ok() override {
            typed = item_text(1000);
            NameDlg::on_ok();
        }
    };
    int answer = 0, opened = 0;
    std::string typed;
    bool still_open = false;
    s.frame.map_command(CMD_SEARCH, [&] {
        ++opened;
        TypedDlg d;
        guitest::when_open<TypedDlg>([&](TypedDlg& open) {
            QPointer<QWidget> w(open.widget());
            still_open = !ui_test::app().run_until([&] { return !w || !w->isVisible(); }, 10000);
            if (still_open) open.end_dialog(id::cancel);
        });
        answer = d.do_modal(&s.frame);
        typed = d.typed;
    });
    // Alt+F drops ファイル, S chooses 検索, then the name and Enter.
    hand_over(s.frame.widget()->windowHandle(), {{Qt::Key_F, Qt::AltModifier},
                                                 {Qt::Key_S, Qt::NoModifier},
                                                 {Qt::Key_D, Qt::NoModifier},
                                                 {Qt::Key_E, Qt::NoModifier},
                                                 {Qt::Key_Return, Qt::NoModifier}});
    ASSERT_TRUE(ui_test::app().run_until([&] { return opened == 1 && answer != 0; }, 20000))
        << "the menu's item never opened the dialog";
    EXPECT_FALSE(still_open) << "the keys typed after the menu never reached the dialog";
    EXPECT_EQ(answer, id::ok);
    EXPECT_EQ(typed, "de");
    std::vector<unsigned> heard;  // less the modifier keys' own presses
    for (unsigned k : card.view.keys)
        if (k != vk::control && k != vk::shift && k != vk::menu) heard.push_back(k);
    EXPECT_EQ(heard, std::vector<unsigned>{}) << "the card heard keys typed for the dialog";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(UiKeys, AnOpenMenuKeepsItsKeysAndEscClosesIt) {
    KeyShell s;
    s.open<KeyChild>("<出馬表>甲");
    QMenuBar* bar = s.frame.menu_bar();
    QAction* file = bar->actions().at(0);
    QWidget* top = s.frame.widget();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, bar->mapTo(top, bar->actionGeometry(file).center()));
    ASSERT_TRUE(ui_test::app().run_until([&] { return QApplication::activePopupWidget() == file->menu(); }, 5000));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_TRUE(ui_test::app().run_until([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    if (QWidget* open = QApplication::activePopupWidget()) open->close();
    EXPECT_TRUE(s.frame.taken.empty()) << "the frame took " << s.frame.taken.front();
}

TEST_F(UiKeys, AKeyWhoseCommandNobodyTakesGoesOnToItsWindow) {
    KeyShell s;
    auto& c = s.open<KeyChild>("<出馬表>甲");
    QWidget* view = c.view.widget();
    // Nobody takes F2's command: the view hears F2.
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_EQ(c.view.keys, std::vector<unsigned>{vk::f1 + 1});
    // Esc is taken by the frame and stays there.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(s.frame.taken, std::vector<int>{CMD_SKIP});
    EXPECT_EQ(c.view.keys.size(), 1u);
    // Disabled, it goes on too.
    s.frame.map_update(CMD_SKIP, [](CmdUI& ui) { ui.enable(false); });
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(s.frame.taken.size(), 1u);
    EXPECT_EQ(c.view.keys, (std::vector<unsigned>{vk::f1 + 1, vk::escape}));
}

TEST_F(UiKeys, AnEditInAFrameKeepsItsClipboardKeysAndLeavesTheOthers) {
    KeyShell s;
    auto& c = s.open<FormChild>("<検索>甲");
    Edit* edit = c.form.edit(1000);
    edit->widget()->setFocus();
    QApplication::clipboard()->setText(cp932_qstring("キタサンブラック"));
    QTest::keyClick(edit->widget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "キタサンブラック");
    EXPECT_TRUE(s.frame.taken.empty());
    // Copy and cut too: the clipboard holds what was selected.
    edit->set_sel(0, -1);
    QApplication::clipboard()->clear();
    QTest::keyClick(edit->widget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), cp932_qstring("キタサンブラック"));
    QTest::keyClick(edit->widget(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "");
    EXPECT_TRUE(s.frame.taken.empty());
    // Any other key of the table still reaches the frame.
    QTest::keyClick(edit->widget(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(s.frame.taken, std::vector<int>{CMD_SEARCH});
}

TEST_F(UiKeys, CtrlBreakIsTheCancelKeyHoweverTheKeyboardMapDeliversIt) {
    KeyShell s;
    auto& c = s.open<KeyChild>("<登録>甲");
    QWidget* view = c.view.widget();
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        quint32 keysym;  // the X key symbol a real keyboard sends
        int taken;
    };
    // Ctrl with Pause arrives as X's Break (0xFF6B), for which Qt has no
    // key; Pause alone is Qt's Pause (0xFF13).
    const Case cases[] = {{"X Break", 0, Qt::ControlModifier, 0xFF6B, CMD_STOP},
                          {"Ctrl+Pause", Qt::Key_Pause, Qt::ControlModifier, 0xFF13, CMD_STOP},
                          {"Pause", Qt::Key_Pause, Qt::NoModifier, 0xFF13, CMD_PAUSE}};
    for (const Case& k : cases) {
        s.frame.taken.clear();
        QKeyEvent press(QEvent::KeyPress, k.key, k.mods, 127, k.keysym, 0);
        QApplication::sendEvent(view, &press);
        EXPECT_EQ(s.frame.taken, std::vector<int>{k.taken}) << k.name;
    }
}

// --- property sheets -----------------------------------------------------------------

class Page : public PropertyPage {
public:
    explicit Page(const char* title) : PropertyPage(page_template(title)) {}
    bool hold = false;  // refuses to let go

protected:
    bool on_kill_active() override { return !hold; }

private:
    static DialogTemplate page_template(const char* title) {
        DialogTemplate t;
        t.caption = title;
        t.cx = 200;
        t.cy = 80;
        t.controls = {
            control(1000, ControlKind::edit, "", ws::child_visible | ws::tab_stop | ws::border, 4, 4, 100, 12)};
        return t;
    }
};

TEST_F(UiKeys, CtrlTabTurnsTheSheetsPagesRoundAndARefusingPageStays) {
    Page a("マーク"), b("買い目"), c("表示");
    PropertySheet sheet("オプション設定");
    for (Page* p : {&a, &b, &c}) sheet.add_page(p);
    std::vector<int> shown;
    guitest::when_open<PropertySheet>([&](PropertySheet& d) {
        auto press = [&](Qt::KeyboardModifiers mods) {
            QWidget* at = QApplication::focusWidget();
            if (!at || at->window() != d.widget()) at = d.active_page()->item(1000)->widget();
            QTest::keyClick(at, Qt::Key_Tab, mods);
            shown.push_back(d.active_index());
        };
        d.active_page()->item(1000)->widget()->setFocus();
        press(Qt::ControlModifier);
        press(Qt::ControlModifier);
        press(Qt::ControlModifier);
        press(Qt::ControlModifier | Qt::ShiftModifier);
        c.hold = true;
        press(Qt::ControlModifier);
        c.hold = false;
        d.end_dialog(id::cancel);
    });
    sheet.do_modal(nullptr);
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 2, 2}));
}

// A form with three tabs over an edit, as the program's tabbed views are;
// it keeps the tab selection notices it hears.
class TabForm : public FormView {
public:
    TabForm() : FormView(tab_template()) {}
    ~TabForm() override { destroy(); }
    std::vector<int> changes;

protected:
    bool on_init_dialog() override {
        for (int i = 0; i < 3; ++i) tab_control(2000)->insert_item(i, i == 0 ? "基本" : i == 1 ? "血統" : "脚質");
        return FormView::on_init_dialog();
    }
    LResult on_notify(const NotifyHeader& h) override {
        if (h.id == 2000 && h.code == tcn::sel_change) changes.push_back(tab_control(2000)->cur_sel());
        return FormView::on_notify(h);
    }

private:
    TabControl* tab_control(int id) const { return dynamic_cast<TabControl*>(item(id)); }
    static DialogTemplate tab_template() {
        DialogTemplate t;
        t.cx = 200;
        t.cy = 100;
        t.controls = {control(2000, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 200, 100),
                      control(1000, ControlKind::edit, "", ws::child_visible | ws::tab_stop | ws::border, 10, 30, 120, 12)};
        return t;
    }
};

class TabChild : public MdiChild {
public:
    TabForm form;
    ~TabChild() override { destroy(); }

protected:
    bool on_create_client() override {
        if (!form.create_view(this, cmd::pane_first, {0, 0, 300, 160})) return false;
        set_client(&form);
        set_active_view(&form, false);
        return true;
    }
};

TEST_F(UiKeys, CtrlTabTurnsAFormsTabsFromAnyOfItsControlsAsAClickDoes) {
    KeyShell shell;
    auto& c = shell.open<TabChild>("出馬表", {0, 0, 400, 250});
    ui_test::app().process_events();
    QWidget* edit = c.form.item(1000)->widget();
    auto* bar = static_cast<QTabBar*>(c.form.item(2000)->widget());
    const std::vector<std::pair<Qt::KeyboardModifiers, int>> steps = {
        {Qt::ControlModifier, 1}, {Qt::ControlModifier, 2}, {Qt::ControlModifier, 0},
        {Qt::ControlModifier | Qt::ShiftModifier, 2}, {Qt::ControlModifier | Qt::ShiftModifier, 1}};
    std::vector<int> shown, expected;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The first key from the edit, the later ones from where the focus went.
        QWidget* at = i == 0 ? edit : QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        if (i == 0) edit->setFocus();
        QTest::keyClick(at, Qt::Key_Tab, steps[i].first);
        shown.push_back(bar->currentIndex());
        expected.push_back(steps[i].second);
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(c.form.changes, expected) << "each turn tells the form as a click does";
    EXPECT_TRUE(shell.frame.taken.empty());
}

// --- radio groups -----------------------------------------------------------------------

TEST_F(UiKeys, AutomaticRadioButtonsGroupFromOneGroupControlToTheNext) {
    DialogTemplate t;
    t.cx = 240;
    t.cy = 120;
    auto v = ws::child_visible | ws::tab_stop;
    auto radio = [&](int id, const char* text, int y, std::uint32_t more = 0) {
        return control(id, ControlKind::radio_button, text, v | bs::auto_radio_button | more, 4, y, 80, 10);
    };
    t.controls = {// One group with an edit between its buttons.
                  radio(10, "指定なし", 4, ws::group), radio(11, "１着", 16),
                  control(12, ControlKind::edit, "", v | ws::border, 90, 28, 40, 12), radio(13, "着順", 28),
                  // A static starts the next group; its buttons have no group mark.
                  control(14, ControlKind::static_text, "馬場", ws::child_visible | ws::group, 4, 44, 40, 10),
                  radio(15, "芝", 56), radio(16, "ダート", 68),
                  // A check box with the mark ends that group; the buttons after
                  // it stand alone in theirs.
                  control(17, ControlKind::check_box, "障害", v | ws::group | bs::auto_check_box, 4, 84, 60, 10),
                  radio(18, "右", 96), radio(19, "左", 108)};
    Dialog d(t);
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    struct Click {
        int id;
        std::map<int, int> states;  // after the click
    };
    const Click clicks[] = {
        {10, {{10, 1}, {11, 0}, {13, 0}}},
        {13, {{10, 0}, {11, 0}, {13, 1}}},
        {15, {{13, 1}, {15, 1}, {16, 0}}},
        {16, {{13, 1}, {15, 0}, {16, 1}}},
        {18, {{13, 1}, {16, 1}, {17, 0}, {18, 1}, {19, 0}}},
        {19, {{18, 0}, {19, 1}}},
        {11, {{10, 0}, {11, 1}, {13, 0}, {16, 1}, {19, 1}}},
    };
    for (const Click& c : clicks) {
        // On the button's circle: the text is shorter than the button.
        QWidget* w = d.button(c.id)->widget();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
        for (auto [id, state] : c.states) EXPECT_EQ(d.button(id)->check(), state) << "after " << c.id << ": " << id;
    }
    d.destroy();
}

// --- Enter in dialogs ----------------------------------------------------------------------

// The push button of a dialog drawn as its default, 0 for none.
int shown_default(const Dialog& d, std::initializer_list<int> ids) {
    for (int id : ids)
        if (auto* b = qobject_cast<QPushButton*>(d.item(id)->widget()); b && b->isDefault()) return id;
    return 0;
}
int focused_id() {
    Window* w = Window::focus();
    return w ? w->id() : 0;
}

// A dialog as the income input is: an amount, a check box, 追加, OK (the
// default) and キャンセル. It keeps the buttons' commands and never ends.
class EnterDlg : public Dialog {
public:
    enum : int { IDC_AMOUNT = 1000, IDC_MULTI = 1001, IDC_ADD = 1002 };
    EnterDlg() : Dialog(enter_template()) {}
    ~EnterDlg() override { destroy(); }
    std::vector<int> commands;

protected:
    bool on_command(int id, int code, Handle control) override {
        if (code == bn::clicked) commands.push_back(id);
        return Dialog::on_command(id, code, control);
    }
    void on_ok() override { commands.push_back(id::ok); }
    void on_cancel() override { commands.push_back(id::cancel); }

private:
    static DialogTemplate enter_template() {
        DialogTemplate t;
        t.caption = "収支入力";
        t.cx = 200;
        t.cy = 60;
        auto v = ws::child_visible | ws::tab_stop;
        t.controls = {control(IDC_AMOUNT, ControlKind::edit, "", v | ws::border | es::number, 4, 4, 40, 12),
                      control(IDC_MULTI, ControlKind::check_box, "マルチ", v | bs::auto_check_box, 50, 4, 40, 10),
                      control(IDC_ADD, ControlKind::push_button, "追加", v, 100, 4, 40, 14),
                      control(id::ok, ControlKind::push_button, "OK", v | bs::def_push_button, 40, 40, 50, 14),
                      control(id::cancel, ControlKind::push_button, "キャンセル", v, 100, 40, 50, 14)};
        return t;
    }
};

TEST_F(UiKeys, EnterPressesTheFocusedPushButtonAndTheDefaultOnlyFromOtherControls) {
    EnterDlg d;
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    QApplication::setActiveWindow(d.widget());
    d.edit(EnterDlg::IDC_AMOUNT)->set_focus();
    const auto buttons = {int(EnterDlg::IDC_ADD), int(id::ok), int(id::cancel)};
    struct Step {
        Qt::KeyboardModifiers tab;  // the Tab that brings the focus
        int focus, shown_default, pressed;
    };
    // The focus goes round by Tab and back by Shift+Tab; at each stop Enter
    // presses the focused push button, or OK from any other control, and
    // the button drawn as the default is the one Enter presses.
    const Step steps[] = {
        {Qt::NoModifier, EnterDlg::IDC_MULTI, id::ok, id::ok},
        {Qt::NoModifier, EnterDlg::IDC_ADD, EnterDlg::IDC_ADD, EnterDlg::IDC_ADD},
        {Qt::NoModifier, id::ok, id::ok, id::ok},
        {Qt::NoModifier, id::cancel, id::cancel, id::cancel},
        {Qt::NoModifier, EnterDlg::IDC_AMOUNT, id::ok, id::ok},
        {Qt::ShiftModifier, id::cancel, id::cancel, id::cancel},
        {Qt::ShiftModifier, id::ok, id::ok, id::ok},
        {Qt::ShiftModifier, EnterDlg::IDC_ADD, EnterDlg::IDC_ADD, EnterDlg::IDC_ADD},
        {Qt::ShiftModifier, EnterDlg::IDC_MULTI, id::ok, id::ok},
    };
    EXPECT_EQ(shown_default(d, buttons), id::ok) << "from the edit";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(d.commands, std::vector<int>{id::ok}) << "from the edit";
    for (const Step& s : steps) {
        d.commands.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, s.tab);
        const int at = focused_id();
        EXPECT_EQ(at, s.focus);
        EXPECT_EQ(shown_default(d, buttons), s.shown_default) << "focus on " << at;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(d.commands, std::vector<int>{s.pressed}) << "Enter with the focus on " << at;
    }
    EXPECT_EQ(d.button(EnterDlg::IDC_MULTI)->check(), 0) << "Enter ticks no check box";
    d.destroy();
}

// A page with a push button of its own over the sheet's OK.
class ButtonPage : public PropertyPage {
public:
    enum : int { IDC_NAME = 1000, IDC_BROWSE = 1100 };
    ButtonPage() : PropertyPage(page_template()) {}
    ~ButtonPage() override { destroy(); }
    std::vector<int> commands;

protected:
    bool on_command(int id, int code, Handle control) override {
        if (code == bn::clicked) commands.push_back(id);
        return PropertyPage::on_command(id, code, control);
    }

private:
    static DialogTemplate page_template() {
        DialogTemplate t;
        t.caption = "出力";
        t.cx = 200;
        t.cy = 60;
        auto v = ws::child_visible | ws::tab_stop;
        t.controls = {control(IDC_NAME, ControlKind::edit, "", v | ws::border, 4, 4, 120, 12),
                      control(IDC_BROWSE, ControlKind::push_button, "参照...", v, 130, 4, 50, 14)};
        return t;
    }
};

TEST_F(UiKeys, APropertyPagesFocusedButtonTakesEnterFromTheSheetsDefault) {
    ButtonPage page;
    PropertySheet sheet("オプション設定");
    sheet.add_page(&page);
    struct Seen {
        std::vector<int> page_commands;
        int default_on_button = -1, default_on_edit = -1;
        bool open_after_button = false;
    } seen;
    guitest::when_open<PropertySheet>([&](PropertySheet& d) {
        auto sheet_ok = [&] { return qobject_cast<QPushButton*>(d.item(id::ok)->widget())->isDefault(); };
        auto browse = qobject_cast<QPushButton*>(page.item(ButtonPage::IDC_BROWSE)->widget());
        QApplication::setActiveWindow(d.widget());
        browse->setFocus(Qt::TabFocusReason);
        seen.default_on_button = (browse->isDefault() ? 1 : 0) + (sheet_ok() ? 2 : 0);
        QTest::keyClick(browse, Qt::Key_Return);
        seen.page_commands = page.commands;
        seen.open_after_button = d.widget()->isVisible();
        QWidget* name = page.item(ButtonPage::IDC_NAME)->widget();
        name->setFocus(Qt::TabFocusReason);
        seen.default_on_edit = (browse->isDefault() ? 1 : 0) + (sheet_ok() ? 2 : 0);
        QTest::keyClick(name, Qt::Key_Return);
        if (d.widget()->isVisible()) d.end_dialog(id::cancel);
    });
    int answer = sheet.do_modal(nullptr);
    EXPECT_EQ(seen.page_commands, std::vector<int>{ButtonPage::IDC_BROWSE});
    EXPECT_TRUE(seen.open_after_button) << "Enter on the page's button left the sheet open";
    EXPECT_EQ(seen.default_on_button, 1) << "the page's button alone is drawn as the default (1 it, 2 OK)";
    EXPECT_EQ(seen.default_on_edit, 2) << "the sheet's OK is the default again (1 the page's button, 2 OK)";
    EXPECT_EQ(answer, id::ok) << "Enter in the edit is the sheet's OK";
}

// --- the window popup and the cascade ------------------------------------------------------

QMenu* window_popup(KeyShell& s) {
    QMenuBar* bar = s.frame.menu_bar();
    for (QAction* a : bar->actions())
        if (a->text() == cp932_qstring("ウィンドウ(&W)")) return a->menu();
    return nullptr;
}

TEST_F(UiKeys, TheWindowPopupListsNineAndTheListOfAllReachesTheTenth) {
    KeyShell s;
    for (int i = 1; i <= 11; ++i) s.open<KeyChild>("<競走馬>馬" + std::to_string(i));
    s.frame.mdi_activate(s.kids[0].get());
    QMenu* popup = window_popup(s);
    ASSERT_NE(popup, nullptr);
    emit popup->aboutToShow();
    std::vector<QString> items;
    for (QAction* a : popup->actions())
        if (!a->isSeparator()) items.push_back(a->text());
    ASSERT_EQ(items.size(), 11u) << "cascade, nine windows, the list";
    EXPECT_EQ(items[9], cp932_qstring("&9 <競走馬>馬9"));
    EXPECT_EQ(items.back(), cp932_qstring("その他のウィンドウ(&M)..."));
    QAction* more = popup->actions().back();
    ASSERT_TRUE(more->isEnabled());
    std::vector<std::string> listed;
    std::string caption;
    guitest::when_open<Dialog>([&](Dialog& d) {
        caption = d.text();
        auto* list = static_cast<QListWidget*>(d.list_box(100)->widget());
        for (int i = 0; i < list->count(); ++i) listed.push_back(d.list_box(100)->text_at(i));
        // The eleventh, scrolled to and double-clicked.
        QListWidgetItem* last = list->item(10);
        list->scrollToItem(last);
        // As the window system delivers it: two presses paired by the application.
        QWidget* top = list->window();
        QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {},
                           list->viewport()->mapTo(top, list->visualItemRect(last).center()));
        if (d.widget()->isVisible()) {
            ADD_FAILURE() << "the double click left the list open";
            d.end_dialog(id::cancel);
        }
    });
    more->trigger();
    ASSERT_TRUE(ui_test::app().run_until([&] { return s.frame.active_child() == s.kids[10].get(); }, 10000));
    EXPECT_EQ(caption, "ウィンドウの選択");
    ASSERT_EQ(listed.size(), 11u);
    EXPECT_EQ(listed.front(), "<競走馬>馬1");
    EXPECT_EQ(listed.back(), "<競走馬>馬11");
    // The active eleventh now stands ninth, checked.
    emit popup->aboutToShow();
    QAction* ninth = nullptr;
    for (QAction* a : popup->actions())
        if (a->data().toInt() == cmd::first_mdi_child + 8) ninth = a;
    ASSERT_NE(ninth, nullptr);
    EXPECT_EQ(ninth->text(), cp932_qstring("&9 <競走馬>馬11"));
    EXPECT_TRUE(ninth->isChecked());
}

TEST_F(UiKeys, CascadeKeepsEachChildsSizeSteppedByTheCaptionTheActiveInFront) {
    KeyShell s;
    auto& a = s.open<KeyChild>("<競走馬>甲", {40, 30, 440, 330});
    auto& c = s.open<KeyChild>("<厩舎>丙", {10, 200, 360, 420});
    auto& b = s.open<KeyChild>("<騎手>乙", {200, 100, 500, 260});
    b.sub_window()->showMaximized();  // active, in front: a, c, b from the back
    ui_test::app().process_events();
    const QSize sa = a.sub_window()->size(), sc = c.sub_window()->size();
    s.frame.run_command(cmd::window_cascade);
    ui_test::app().process_events();
    EXPECT_FALSE(b.maximized());
    const int step = a.view.widget()->mapTo(a.sub_window(), QPoint(0, 0)).y();
    EXPECT_GT(step, 10) << "a title bar's height";
    EXPECT_EQ(a.sub_window()->geometry(), QRect(QPoint(0, 0), sa));
    EXPECT_EQ(c.sub_window()->geometry(), QRect(QPoint(step, step), sc));
    EXPECT_EQ(b.sub_window()->geometry(), QRect(QPoint(2 * step, 2 * step), QSize(300, 160)));
    EXPECT_EQ(s.frame.active_child(), &b);
    auto order = s.frame.mdi_client().area()->subWindowList(QMdiArea::StackingOrder);
    EXPECT_EQ(order.back(), b.sub_window()) << "in front";
    EXPECT_TRUE(
        s.frame.widget()->grab().save(QString::fromStdString((ui_test::artefact_dir() / "cascade.png").string())));
}

// --- the children's keys ------------------------------------------------------------------

TEST_F(UiKeys, CtrlF6AndCtrlShiftF6GoRoundTheChildrenCtrlF4ClosesTheActiveOneCtrlWIsTheFrames) {
    KeyShell s;
    auto& a = s.open<KeyChild>("<競走馬>甲", {0, 0, 300, 200});
    auto& b = s.open<KeyChild>("<騎手>乙", {30, 30, 330, 230});
    auto& c = s.open<KeyChild>("<厩舎>丙", {60, 60, 360, 260});
    ui_test::app().process_events();
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods) {
        auto* active = dynamic_cast<KeyChild*>(s.frame.active_child());
        ASSERT_NE(active, nullptr);
        active->view.widget()->setFocus();
        QTest::keyClick(active->view.widget(), key, mods);
        ui_test::app().process_events();
    };
    auto name = [&](MdiChild* k) { return k == &a ? "甲" : k == &b ? "乙" : k == &c ? "丙" : "?"; };
    struct Step {
        Qt::KeyboardModifiers mods;
        MdiChild* active;
    };
    // Opened 甲, 乙, 丙: 丙 in front, 乙 behind it, 甲 at the back. Ctrl+F6
    // brings the child behind the active one forward and sends the active one
    // to the back; Ctrl+Shift+F6 brings the one at the back forward.
    const Step steps[] = {{Qt::ControlModifier, &b},
                          {Qt::ControlModifier, &a},
                          {Qt::ControlModifier, &c},
                          {Qt::ControlModifier | Qt::ShiftModifier, &a},
                          {Qt::ControlModifier | Qt::ShiftModifier, &b},
                          {Qt::ControlModifier | Qt::ShiftModifier, &c}};
    ASSERT_EQ(s.frame.active_child(), &c);
    for (const Step& st : steps) {
        const std::string before = name(s.frame.active_child());
        press(Qt::Key_F6, st.mods);
        EXPECT_EQ(win::cp932_to_utf8(name(s.frame.active_child())), win::cp932_to_utf8(name(st.active)))
            << (st.mods & Qt::ShiftModifier ? "Ctrl+Shift+F6" : "Ctrl+F6") << " from " << win::cp932_to_utf8(before);
    }
    // A minimised child is passed: from 丙, 乙 is minimised, Ctrl+F6 goes to 甲.
    b.sub_window()->showMinimized();
    ui_test::app().process_events();
    s.frame.mdi_activate(&c);
    press(Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(win::cp932_to_utf8(name(s.frame.active_child())), win::cp932_to_utf8("甲"));
    // The views heard the modifier keys, never F6.
    for (KeyChild* k : {&a, &b, &c})
        for (unsigned vk : k->view.keys)
            EXPECT_TRUE(vk == vk::control || vk == vk::shift) << win::cp932_to_utf8(name(k)) << " heard " << vk;
    EXPECT_TRUE(s.frame.taken.empty());
    // Ctrl+W is the frame's command, not a close of the child.
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(s.frame.taken, std::vector<int>{CMD_DAYS});
    EXPECT_TRUE(a.is_created());
    // Ctrl+F4 closes the active child alone.
    press(Qt::Key_F4, Qt::ControlModifier);
    EXPECT_FALSE(a.is_created());
    EXPECT_TRUE(b.is_created());
    EXPECT_TRUE(c.is_created());
    EXPECT_EQ(s.frame.child_frames().size(), 2u);
}

}  // namespace
