// The keyboard around the builder window that the main dialog hosts: a
// theory the builder saves fills the list again (its row selected, the list
// its dialog's focus for when the user comes back), but the keyboard stays
// in the builder, the window the user is in. Offscreen by the builder's
// message; on a real X server with openbox by the keys alone, as a person
// saves a built theory (実行, 理論の保存, the name, the box) and runs
// 自動運転, then closes the builder with Esc.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QWindow>

#include <chrono>

#include "templates.h"
#include "tfbuild/ids.h"
#include "tfcore/KTheoryMaker.h"
#include "theory_env.h"
#include "ui/msgbox.h"
#include "wm_close.h"
#include "x_steps.h"

using namespace theorytest;

namespace {

using TheoryBuilderKeys = TheoryTest;

// The live theory of a name, or -1.
int code_named(const std::string& name) {
    for (const auto& m : live_masters())
        if (name == m.NAME) return m.CODE;
    return -1;
}

// The builder data file of the first eight races of the world's last
// season, ranked: what 予想情報読込 loads.
fs::path make_ranks(ZOrivuDI& db, const fs::path& root) {
    const auto rows = testsupport::file_rows(
        root / "dbf" / "zq3db.mdb",
        "select RACECD from ZQSEI1 where substr(RACECD,3,4) = (select max(substr(RACECD,3,4)) from ZQSEI1) "
        "order by substr(RACECD,3,8), RACECD limit 8");
    std::string codes;
    for (const std::string& r : rows) codes += r.substr(0, 12);
    if (codes.size() != 8 * 12) return {};
    KTheoryMaker m(&db);
    m.setrace(8, codes.data());
    m.setcallback([](int, int, const char*, int, double, double) { return 1; });
    m.calc();
    const fs::path file = root / "ranks.dat";
    std::string path = win::from_fs_path(file);
    if (!m.calculated || !m.save(path.data())) return {};
    return file;
}

// The builder loads the ranks by its 予想情報読込, the file dialog answered.
void load_ranks(CMthDlg& b, const fs::path& file) {
    ui::FileDialog::set_driver([file](QWidget* w) {
        auto* fd = static_cast<QFileDialog*>(w);
        fd->selectFile(QString::fromStdString(file.string()));
        if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(QString::fromStdString(file.string()));
        QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
    });
    b.button(tfbuild::IDC_LOADINFO)->click();
    ui::FileDialog::set_driver(nullptr);
}

// The top-level window of a window object, as Qt has it.
QWidget* top(ui::Window* w) { return w && w->widget() ? w->widget()->window() : nullptr; }

TEST_F(TheoryBuilderKeys, ATheorySavedInTheBuilderFillsTheListWithoutTakingTheKeyboard) {
    ASSERT_TRUE(start());
    make_theory("既存の理論", 12, "A");
    with_main([&](CTheoryListDlg& d) {
        d.button(IDC_OPTIMUM)->click();
        CMthDlg* b = d.builder();
        ASSERT_NE(b, nullptr);
        // The user is in the builder, on its 閉じる.
        QApplication::setActiveWindow(b->widget());
        b->button(ui::id::cancel)->set_focus();
        settle();
        ASSERT_EQ(QApplication::activeWindow(), b->widget());
        // A save (by hand, or one of 自動運転's) tells the list.
        for (const char* name : {"保存した理論", "自動作成1(20-80)"}) {
            SCOPED_TRACE(name);
            const int code = make_theory(name, 12, "autocrat");
            ui::send_message(d.handle(), CMthDlg::WM_THEORY_SAVED, static_cast<ui::WParam>(code), 0);
            settle();
            const int row = row_of(d.list(), code);
            ASSERT_GE(row, 0) << "the list is filled again";
            EXPECT_EQ(d.list().selected_items(), std::vector<int>{row});
            EXPECT_EQ(QApplication::activeWindow(), b->widget()) << "the builder stays the active window";
            EXPECT_EQ(QApplication::focusWidget(), b->button(ui::id::cancel)->widget()) << "its control keeps the keys";
            EXPECT_EQ(d.widget()->focusWidget(), d.list().widget()) << "the list is its dialog's focus";
        }
        // Back in the list, the list has the keyboard.
        QApplication::setActiveWindow(d.widget());
        settle();
        EXPECT_EQ(QApplication::focusWidget(), d.list().widget());
        b->button(ui::id::cancel)->click();
        EXPECT_TRUE(until([&] { return d.builder() == nullptr; }));
    });
}

// ---- on a real X server, by the keys alone ------------------------------------------------

TEST_F(TheoryBuilderKeys, OnXSavesByTheKeysLeaveTheKeyboardInTheBuilderAndEscClosesIt) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // The boxes are the layer's own, shown and answered by the keys.
    ui::install_message_box_hook();
    ASSERT_TRUE(start());
    make_theory("既存の理論", 12, "A");
    // Short runs: ten generations; 自動運転 saves each of two runs.
    win::write_profile_int("mth", "loopcnt", 10);
    win::write_profile_int("mth", "kaimax", 0);
    win::write_profile_int("mth", "tekimax", 0);
    for (auto [key, value] : {std::pair{"loop", 2}, std::pair{"selend", 0}, std::pair{"save", 0},
                              std::pair{"selparam", 2}, std::pair{"sleep", 0}})
        win::write_profile_int("mthauto", key, value);
    const fs::path ranks = make_ranks(program_.db(), root_);
    ASSERT_FALSE(ranks.empty()) << "no ranked races";

    std::string failed;
    int list_took_keyboard = 0;
    bool watching = false;
    with_main([&](CTheoryListDlg& d) {
        QWidget* list_top = d.widget();
        CMthDlg* b = nullptr;
        QWidget* builder_top = nullptr;
        // Whenever the keyboard went into the list's window while the
        // builder was open.
        QMetaObject::Connection watch =
            QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
                if (watching && now && now->window() == list_top) ++list_took_keyboard;
            });
        auto x_focus = [] {
            const std::string out = guitest::run(testsupport::on_path("xdotool") + " getwindowfocus 2>/dev/null");
            return std::strtoull(out.c_str(), nullptr, 10);
        };
        auto builder_has_keyboard = [&] {
            return b && builder_top && QApplication::activeWindow() == builder_top &&
                   QGuiApplication::focusWindow() == builder_top->windowHandle() && x_focus() == builder_top->winId();
        };
        auto active_named = [](int template_id) -> ui::Dialog* {
            auto* dlg = dynamic_cast<ui::Dialog*>(ui::Window::from_widget(QApplication::activeWindow()));
            return dlg && dlg->dialog_template().id == template_id ? dlg : nullptr;
        };
        auto active_box = [] { return qobject_cast<QMessageBox*>(QApplication::activeWindow()); };
        auto where = [&] {
            QWidget* a = QApplication::activeWindow();
            QWindow* fw = QGuiApplication::focusWindow();
            return std::string("active: ") + (a ? a->windowTitle().toStdString() : "none") +
                   (a == list_top      ? " (the list)"
                    : a == builder_top ? " (the builder)"
                                       : "") +
                   ", focus window " + (fw ? fw->title().toStdString() : "none") + ", X focus " +
                   std::to_string(x_focus()) + " (builder " +
                   (builder_top ? std::to_string(builder_top->winId()) : "-") + ", list " +
                   std::to_string(list_top->winId()) + ")" +
                   (b ? std::string(", the save button ") +
                            (b->button(tfbuild::IDC_SAVETHEORY)->enabled() ? "on" : "off") + ", the abort button " +
                            (b->item(tfbuild::IDC_ABORT)->visible() ? "shown" : "hidden")
                      : "");
        };
        int saved_code = -1;
        testsupport::Steps steps;
        steps.give_up = [&] {
            if (QMessageBox* box = active_box()) box->reject();
            for (int id : {tfbuild::IDD_THEORY_NAME, tfbuild::IDD_AUTORUN})
                if (ui::Dialog* dlg = active_named(id)) dlg->end_dialog(ui::id::cancel);
        };
        // The list has the keyboard; 最適理論 (Alt+Q) opens the builder.
        steps.add(
            [&] {
                steps.xdotool({"windowactivate", "--sync", std::to_string(list_top->winId())});
            },
            [&] { return steps.typed() && QApplication::activeWindow() == list_top; }, where);
        steps.add([&] { steps.type({"alt+q"}); },
                  [&] {
                      b = d.builder();
                      builder_top = top(b);
                      return steps.typed() && builder_has_keyboard();
                  },
                  [&] { return "no builder with the keyboard after Alt+Q; " + where(); });
        // The ranks loaded (the file is the test's), then 実行 (Alt+X).
        steps.add([&] { load_ranks(*b, ranks); },
                  [&] { return b->item(tfbuild::IDC_EXEC)->enabled() && builder_has_keyboard(); },
                  [&] {
                      return "the ranks were not loaded: " + win::cp932_to_utf8(b->item_text(tfbuild::IDC_LINE1)) +
                             "; " + where();
                  });
        steps.add([&] { steps.type({"alt+x"}); },
                  [&] {
                      return steps.typed() && b->button(tfbuild::IDC_SAVETHEORY)->enabled() &&
                             !b->item(tfbuild::IDC_ABORT)->visible() && builder_has_keyboard();
                  },
                  [&] {
                      return "the run did not end with a theory: " +
                             win::cp932_to_utf8(b->item_text(tfbuild::IDC_LINE1)) + "; " + where();
                  },
                  120000);
        // 理論の保存 (Alt+P): the name typed, Enter; the box answered by Enter.
        steps.add([&] { steps.type({"alt+p"}); },
                  [&] { return steps.typed() && active_named(tfbuild::IDD_THEORY_NAME); },
                  [&] { return "no name dialog after Alt+P; " + where(); });
        steps.add(
            [&] {
                steps.xdotool({"type", "--delay", "20", "keys1"});
            },
            [&] {
                ui::Dialog* n = active_named(tfbuild::IDD_THEORY_NAME);
                return steps.typed() && n && n->item_text(tfbuild::IDC_THEORY_NAME) == "keys1";
            },
            [&] { return "the name was not typed; " + where(); });
        steps.add(
            [&] {
                watching = true;
                steps.type({"Return"});
            },
            [&] {
                QMessageBox* box = active_box();
                return steps.typed() && box && box->text().toStdString() == win::cp932_to_utf8("保存されました。");
            },
            [&] { return "no box 保存されました。; " + where(); });
        steps.add([&] { steps.type({"Return"}); },
                  [&] {
                      saved_code = code_named("keys1");
                      return steps.typed() && !active_box() && saved_code > 0 && row_of(d.list(), saved_code) >= 0 &&
                             builder_has_keyboard();
                  },
                  [&] { return "after the box: " + where() + ", the theory " + std::to_string(saved_code); });
        // The keyboard stays there a while (a person reads the screen).
        QElapsedTimer held;
        steps.add([&] { held.start(); }, [&] { return held.elapsed() > 1500 && builder_has_keyboard(); }, where);
        // 自動運転: Tab to it, Space, Enter on 実行; two runs, each saved.
        QWidget* before_tab = nullptr;
        auto on_autorun = [&] { return QApplication::focusWidget() == b->item(tfbuild::IDC_AUTORUN)->widget(); };
        for (int i = 0; i < 20; ++i)
            steps.add(
                [&] {
                    before_tab = QApplication::focusWidget();
                    if (!on_autorun()) steps.type({"Tab"});
                },
                [&] { return steps.typed() && (on_autorun() || QApplication::focusWidget() != before_tab); },
                [&] { return "Tab: " + where(); });
        steps.add([&] { steps.type({"space"}); }, [&] { return steps.typed() && active_named(tfbuild::IDD_AUTORUN); },
                  [&] { return "自動運転 did not open; " + where(); });
        steps.add([&] { steps.type({"Return"}); },
                  [&] {
                      return steps.typed() && b->m_savedCount == 2 && b->item(tfbuild::IDC_EXEC)->enabled() &&
                             !b->item(tfbuild::IDC_ABORT)->visible() && builder_has_keyboard();
                  },
                  [&] {
                      return "the series: saved " + std::to_string(b->m_savedCount) + ", " +
                             win::cp932_to_utf8(b->item_text(tfbuild::IDC_LINE1)) + "; " + where();
                  },
                  180000);
        // Esc is the builder's 閉じる: it closes, the list stays and has the
        // keyboard again.
        steps.add(
            [&] {
                watching = false;
                steps.type({"Escape"});
            },
            [&] {
                return steps.typed() && d.builder() == nullptr && d.visible() &&
                       QApplication::activeWindow() == list_top && QApplication::focusWidget() == d.list().widget();
            },
            [&] { return std::string(d.builder() ? "the builder is open; " : "") + where(); });
        failed = steps.run();
        QObject::disconnect(watch);
    });
    EXPECT_EQ(failed, "");
    EXPECT_EQ(list_took_keyboard, 0) << "times the list took the keyboard from the builder";
    EXPECT_EQ(live_masters().size(), 4u) << "the theory saved by hand and the two of 自動運転";
}

}  // namespace
