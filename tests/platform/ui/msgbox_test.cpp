// Where a message box stands: over its owner's window, else over the
// program's main window (the window manager keeps a window's box above it,
// even when the window is shown after the box), else, with no window of
// the program to stand over, above every other window. The stacking itself
// under a window manager is the X journey's (JourneyX11).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/app.h"
#include "ui/msgbox.h"
#include "ui/window.h"
#include "ui_env.h"
#include "win/msgbox.h"

namespace {

using namespace ui;

struct Seen {
    QWidget* parent = nullptr;
    bool on_top = false;
    bool shown = false;
};

// Shows a box with the owner and answers it once open: its parent and
// whether it stays on top.
Seen box_of(Window* owner) {
    Seen seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.shown = true;
        seen.parent = box->parentWidget();
        seen.on_top = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        box->defaultButton()->click();
    });
    message_box(owner, "ファイルのオープンに失敗しました。", "bets.kmi", win::mb_ok | win::mb_iconwarning);
    return seen;
}

TEST(UiMessageBox, ABoxStandsOverItsOwnerElseTheMainWindowElseAboveAll) {
    Application& app = ui_test::app();
    Window* kept_main = app.main_window();
    app.set_main_window(nullptr);

    // No window to stand over: above every window that comes after it.
    Seen alone = box_of(nullptr);
    ASSERT_TRUE(alone.shown);
    EXPECT_EQ(alone.parent, nullptr);
    EXPECT_TRUE(alone.on_top);

    // The program's main window, shown: a box without owner stands over it.
    Window main;
    ASSERT_TRUE(main.create(nullptr, ws::overlapped | ws::visible, {0, 0, 300, 200}, "main"));
    app.set_main_window(&main);
    ui_test::app().process_events();
    Seen over_main = box_of(nullptr);
    ASSERT_TRUE(over_main.shown);
    EXPECT_EQ(over_main.parent, main.widget()->window());
    EXPECT_FALSE(over_main.on_top);

    // An owner of its own: its window.
    Window other;
    ASSERT_TRUE(other.create(nullptr, ws::overlapped | ws::visible, {50, 50, 350, 250}, "other"));
    ui_test::app().process_events();
    Seen over_owner = box_of(&other);
    ASSERT_TRUE(over_owner.shown);
    EXPECT_EQ(over_owner.parent, other.widget()->window());
    EXPECT_FALSE(over_owner.on_top);

    app.set_main_window(kept_main);
    other.destroy();
    main.destroy();
}

// A button's letter answers the box at once, with Alt or without, as the
// system's boxes do: the box is answered and gone within the key's own
// handling (Qt would first show the button pressed for a tenth of a second,
// and answer from a timer after it).
TEST(UiMessageBox, AButtonsLetterAnswersAtOnce) {
    ui_test::app();
    struct Row {
        unsigned flags;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int answer;
    } rows[] = {
        {win::mb_yesno | win::mb_defbutton2, Qt::Key_Y, Qt::NoModifier, win::id_yes},
        {win::mb_yesno, Qt::Key_N, Qt::NoModifier, win::id_no},
        {win::mb_yesno | win::mb_defbutton2, Qt::Key_Y, Qt::AltModifier, win::id_yes},
        {win::mb_abortretryignore, Qt::Key_R, Qt::NoModifier, win::id_retry},
    };
    for (const Row& r : rows) {
        bool open = false, gone_with_the_key = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->windowHandle()) return;
            open = true;
            QTest::keyClick(box->windowHandle(), r.key, r.mods);
            gone_with_the_key = !box->isVisible();
            // Answered later or not at all: the box still has to go.
            if (!gone_with_the_key && box->isVisible()) box->defaultButton()->click();
        });
        const int answer = message_box(nullptr, "実行しますか？", "確認", r.flags | win::mb_iconquestion);
        ASSERT_TRUE(open) << r.key;
        EXPECT_TRUE(gone_with_the_key) << r.key << " " << r.mods;
        EXPECT_EQ(answer, r.answer) << r.key << " " << r.mods;
    }
}

}  // namespace
