// The demonstration shell driven as a user would, with screenshots in
// artefacts/ui-shell/.
#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <filesystem>

#include "gui_support.h"
#include "ui/app.h"
#include "uidemo_shell.h"
#include "win/text.h"

namespace {

using namespace ui;
using namespace uidemo;

// Fetches the application before each test body, since Qt widgets can't be made without one.
class UiDemo : public testing::Test {
protected:
    void SetUp() override { guitest::app(); }
};

// Pixels of a colour in a picture, for checking that something is drawn.
int count_near(const QImage& img, QRgb c, int tolerance = 8) {
    // Counts a pixel when all three channels lie within the tolerance, ends included: for a green
    // of 90 and a tolerance of 2, 88 to 92 match.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            QRgb p = img.pixel(x, y);
            n += std::abs(qRed(p) - qRed(c)) <= tolerance && std::abs(qGreen(p) - qGreen(c)) <= tolerance &&
                 std::abs(qBlue(p) - qBlue(c)) <= tolerance;
        }
    return n;
}

TEST_F(UiDemo, TheShellOpensBothChildKindsAndIsPhotographed) {
    auto dir = guitest::artefact_dir("ui-shell");
    DemoFrame f;
    ASSERT_TRUE(f.open());
    // The frame lives on this test's stack, so the pointer is taken back at the end, before f is
    // destroyed.
    guitest::app().set_main_window(&f);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
    // Both kinds through their accelerators, as a user opens them.
    QTest::keyClick(f.widget(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(f.widget(), Qt::Key_L, Qt::ControlModifier);
    // Children are listed in the order they were opened: Ctrl+S gave the sheet at index 0, Ctrl+L
    // the form, which is active as the last one opened.
    ASSERT_EQ(f.child_frames().size(), 2u);
    auto* form = dynamic_cast<FormChild*>(f.active_child());
    ASSERT_NE(form, nullptr);
    auto* sheet = dynamic_cast<SheetChild*>(f.child_frames()[0]);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(f.text(), "uidemo - <一覧>出走馬");
    f.tile();
    // The mouse rests over the client area, off the toolbar's fly-by texts.
    QTest::mouseMove(f.mdi_client().widget(), QPoint(300, 300));
    // Button states and pane texts are refreshed in idle time, so an idle turn is asked for and
    // pumped before they are read.
    guitest::app().want_idle();
    guitest::app().pump_waiting();

    // Menu of the form's kind, update-UI on the toolbar and the panes.
    EXPECT_EQ(win::utf8_to_cp932(f.menu_bar()->actions()[1]->text().toStdString()), "一覧(&L)");
    EXPECT_TRUE(f.tools.button_enabled(ID_REFRESH));
    EXPECT_FALSE(f.tools.button_enabled(ID_ZOOM)) << "the form has no zoom";
    EXPECT_EQ(f.status.pane_text(2), "2窓");
    EXPECT_EQ(f.status.pane_text(0), "ﾚﾃﾞｨ");
    // F5 in the list of the tab page refreshes through the child's table.
    ListView* list = form->list();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->item_count(), 5000);
    QTest::keyClick(list->widget(), Qt::Key_F5);
    // The refresh shows as one more row, which proves that the key reached the child's command and
    // not just the list.
    EXPECT_EQ(list->item_count(), 5001);
    EXPECT_EQ(list->item_text(3, 1), "メイショウガルテン");

    QImage frame_shot = f.widget()->grab().toImage();
    ASSERT_TRUE(frame_shot.save(QString::fromStdString((dir / "frame_tiled.png").string())));
    // A colour tolerance of 2 and low pixel counts prove that the parts were drawn without fixing
    // their exact size or place.
    EXPECT_GT(count_near(frame_shot, qRgb(0, 90, 180), 2), 20) << "toolbar images";
    EXPECT_GT(count_near(frame_shot, qRgb(235, 242, 255), 2), 200) << "the scroll view's rows";
    EXPECT_GT(count_near(frame_shot, qRgb(255, 250, 230), 2), 200) << "the summary pane of the splitter";

    // The sheet maximised, zoomed with its own accelerator, then the form alone.
    f.mdi_activate(sheet);
    sheet->dispatch(msg::sys_command, sc::maximize, 0);
    // Activating the sheet must have swapped the second menu from the form's to the sheet's.
    EXPECT_EQ(win::utf8_to_cp932(f.menu_bar()->actions()[1]->text().toStdString()), "表示(&V)");
    QTest::keyClick(sheet->sheet_view().widget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(sheet->zoom);
    ViewBase* summary = &sheet->summary_view();
    ViewBase* rows = &sheet->sheet_view();
    ViewBase* before = sheet->active_view();
    // Either view may start out active; F6 must move to the other one and Shift+F6 back again.
    ASSERT_TRUE(before == summary || before == rows);
    QTest::keyClick(before->view_window().widget(), Qt::Key_F6);
    EXPECT_EQ(sheet->active_view(), before == summary ? rows : summary);
    // The key goes to the view that is active now, not to the one F6 was pressed in.
    QTest::keyClick(sheet->active_view()->view_window().widget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(sheet->active_view(), before);
    // Pending layout and paint events are handled first, so that the picture shows the maximised
    // state.
    guitest::app().process_events();
    ASSERT_TRUE(f.widget()->grab().save(QString::fromStdString((dir / "sheet_maximised.png").string())));

    f.mdi_activate(form);
    form->dispatch(msg::sys_command, sc::maximize, 0);
    guitest::app().process_events();
    ASSERT_TRUE(f.widget()->grab().save(QString::fromStdString((dir / "form_list.png").string())));
    form->choose_tab(1);
    guitest::app().process_events();
    ASSERT_TRUE(f.widget()->grab().save(QString::fromStdString((dir / "form_options.png").string())));
    // Taken back while f still exists; the application must not keep a pointer to a frame that is
    // gone.
    guitest::app().set_main_window(nullptr);
}

TEST_F(UiDemo, TheYearsPopupIsMadeAsItOpens) {
    DemoFrame f;
    ASSERT_TRUE(f.open());
    QMenu* years = f.menu_bar()->actions()[1]->menu();
    ASSERT_NE(years, nullptr);
    // Emitted by hand, because the entries are made in answer to this signal and the menu is never
    // really opened here.
    emit years->aboutToShow();
    ASSERT_EQ(years->actions().size(), 20);
    years->actions()[19]->trigger();
    // The last of the 20 entries stands for 2026. Its text may reach the pane at a later turn of
    // the loop, hence the wait.
    ASSERT_TRUE(guitest::app().run_until([&] { return f.status.pane_text(0) == "2026年を選びました"; }, 5000));
}

TEST_F(UiDemo, EveryTemplateOfTheProjectHasUniqueIdsAndControlsInside) {
    auto all = registered_templates();
    // Without this, an empty registry would pass the loop below unnoticed.
    EXPECT_GE(all.size(), 4u);
    for (const DialogTemplate* t : all) {
        auto faults = template_faults(*t);
        // The streamed part is evaluated only when the check fails, so front() isn't called on an
        // empty list.
        EXPECT_TRUE(faults.empty()) << faults.front();
    }
}

TEST_F(UiDemo, TheProgramRunsAndSavesItsPicture) {
    auto png = guitest::artefact_dir("ui-shell") / "uidemo_program.png";
    // A picture left by an earlier run would otherwise satisfy the checks below.
    std::filesystem::remove(png);
    std::string out = guitest::run("QT_QPA_PLATFORM=offscreen '" + std::string(TURFORA_BINARY_DIR) +
                                   "/bin/uidemo' --screenshot '" + png.string() + "'");
    EXPECT_EQ(out, "saved\n");
    QImage img(QString::fromStdString(png.string()));
    // A file that is missing or can't be read gives a null image of width 0, which fails here.
    EXPECT_GE(img.width(), 480);
    EXPECT_GT(count_near(img, qRgb(0, 90, 180), 2), 20);
}

}  // namespace
