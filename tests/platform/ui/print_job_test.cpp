// A long print of a view (print_view): its progress window with each page
// in turn, the whole PDF read back, and 中止 by the button, Esc, Enter, Space
// on the focused button and the window's close box, which leaves no file
// under the name and none beside it; meanwhile clicks on other windows are
// dropped and their close refused, and Space typed elsewhere waits. On a real
// X server with openbox: the progress window given the keyboard, Space,
// Enter and Esc typed there stop the print.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ui/app.h"
#include "ui/controls.h"
#include "ui/print_progress.h"
#include "ui/shell.h"
#include "ui_env.h"
#include "win/text.h"
#include "wm_close.h"
#include "x_server.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;

std::string u8(const std::string& cp932) { return win::cp932_to_utf8(cp932); }

// The progress window shown now, or null.
PrintProgressDialog* progress_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<PrintProgressDialog*>(Window::from_widget(w)); d && w->isVisible()) return d;
    return nullptr;
}

// A window that counts the clicks and closes it is given, and keeps the
// keys it hears.
class PrintHost : public Window {
public:
    ~PrintHost() override { destroy(); }
    int clicks = 0, closes = 0;
    std::vector<unsigned> keys;

protected:
    void on_lbutton_down(unsigned, Point) override { ++clicks; }
    void on_close() override { ++closes; }
    void on_key_down(unsigned vk, unsigned, unsigned) override { keys.push_back(vk); }
};

// Seventy pages, "頁 k" on page k; what the progress window says as each
// page is drawn, and an act at one page (the user's, posted as the window
// system posts input: it arrives at the loop's next turn).
class LongPages : public View {
public:
    ~LongPages() override { destroy(); }
    int begun = 0, ended = 0;
    std::vector<int> printed;
    std::vector<std::string> said;  // the progress window's page line
    int act_at = 0;
    std::function<void(PrintProgressDialog&)> act;
    std::function<void(PrintProgressDialog&)> look;

    bool on_prepare_printing(PrintInfo& info) override {
        info.max_page = 70;
        return prepare_printing(info, this);
    }
    void on_begin_printing(DC&, PrintInfo&) override { ++begun; }
    void on_print(DC& dc, PrintInfo& info) override {
        printed.push_back(info.current_page);
        PrintProgressDialog* p = progress_window();
        said.push_back(p ? p->page_text() : "-");
        if (p && look) look(*p);
        if (p && act && info.current_page == act_at) act(*p);
        auto f = Font::point("ＭＳ ゴシック", 120, &dc);
        dc.select_font(f.get());
        dc.text_out(100, 100, "頁 " + std::to_string(info.current_page));
    }
    void on_end_printing(DC&, PrintInfo&) override { ++ended; }
};

void post_click(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {}));
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {}));
}
void post_key(QWidget* w, int key) {
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class UiLongPrint : public testing::Test {
protected:
    void SetUp() override {
        ui_test::app();
        // A folder of the case's own: the cases may run at once.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& ch : name)
            if (ch == '/') ch = '-';
        folder = ui_test::artefact_dir() / "long-print" / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_TRUE(host.create(nullptr, ws::overlapped | ws::visible, {0, 0, 400, 300}, "元の窓"));
        ASSERT_TRUE(view.create_view(&host, cmd::pane_first, {0, 0, 400, 300}));
    }
    void TearDown() override { unsetenv("TURFORA_PRINT_PDF"); }
    bool print_to(const fs::path& pdf) {
        setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
        return print_view(view, "成績検索結果");
    }
    fs::path folder;
    PrintHost host;
    LongPages view;
};

TEST_F(UiLongPrint, EachPageIsShownAsItIsDrawnAndThePdfReadsBackWhole) {
    const fs::path pdf = folder / "season.pdf";
    bool shot = false;
    std::string caption, document;
    view.look = [&](PrintProgressDialog& p) {
        if (view.printed.size() != 35) return;
        caption = p.text();
        document = p.item_text(PrintProgressDialog::IDC_DOCUMENT);
        ui_test::app().process_events();
        shot = p.widget()->grab().save(QString::fromStdString((ui_test::artefact_dir() / "print_progress.png").string()));
    };
    ASSERT_TRUE(print_to(pdf));
    EXPECT_EQ(view.begun, 1);
    EXPECT_EQ(view.ended, 1);
    ASSERT_EQ(view.printed.size(), 70u);
    for (int k = 1; k <= 70; ++k) {
        EXPECT_EQ(view.printed[static_cast<std::size_t>(k - 1)], k);
        EXPECT_EQ(view.said[static_cast<std::size_t>(k - 1)], std::to_string(k) + "/70頁印刷中です。") << k;
    }
    EXPECT_EQ(caption, "印刷");
    EXPECT_EQ(document, "成績検索結果");
    EXPECT_TRUE(shot);
    EXPECT_EQ(progress_window(), nullptr) << "the window goes with the print";
    const std::string info = ui_test::run("pdfinfo '" + pdf.string() + "'");
    EXPECT_NE(info.find("Pages:           70\n"), std::string::npos) << info;
    // pdftotext ends each page with a form feed.
    const std::string text = ui_test::run("pdftotext -layout '" + pdf.string() + "' -");
    std::vector<std::string> pages;
    for (std::size_t at = 0, ff; (ff = text.find('\f', at)) != std::string::npos; at = ff + 1)
        pages.push_back(text.substr(at, ff - at));
    ASSERT_EQ(pages.size(), 70u);
    for (int k = 1; k <= 70; ++k)
        EXPECT_NE(pages[static_cast<std::size_t>(k - 1)].find(u8("頁 " + std::to_string(k)) + "\n"), std::string::npos)
            << k << ": " << pages[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(names_in(folder), std::set<std::string>{"season.pdf"}) << "no temporary file left beside it";
}

// 中止 at page 35 four ways (Esc and Enter typed into the window printed,
// which has the keyboard), onto a new name and onto a file of the user's
// from before: the print ends before page 36, the view hears its end, the
// folder holds what it held before, that file as it was, and the key that
// stopped it reaches no other window (a key typed after the print comes
// alone).
struct StopCase {
    const char* how;
    bool file_before;
};
class UiLongPrintStop : public UiLongPrint, public testing::WithParamInterface<StopCase> {};

TEST_P(UiLongPrintStop, StopsBeforeTheNextPageAndLeavesTheFolderAsItWas) {
    const StopCase& c = GetParam();
    const std::string how = c.how;
    const fs::path pdf = folder / "season.pdf";
    if (c.file_before) std::ofstream(pdf, std::ios::binary) << "%PDF- the user's own file\n";
    const std::set<std::string> before = names_in(folder);
    const std::string old_bytes = c.file_before ? bytes_of(pdf) : "";
    QApplication::setActiveWindow(host.widget());
    host.set_focus();
    view.act_at = 35;
    view.act = [&](PrintProgressDialog& p) {
        if (how == "button") post_click(p.button(id::cancel)->widget());
        else if (how == "Space") {
            // The progress window given the keyboard (a click on it): its
            // one button, 中止, has the focus.
            QApplication::setActiveWindow(p.widget());
            p.button(id::cancel)->set_focus();
            post_key(p.button(id::cancel)->widget(), Qt::Key_Space);
        } else if (how == "Esc") post_key(host.widget(), Qt::Key_Escape);
        else if (how == "Enter") post_key(host.widget(), Qt::Key_Return);
        else QCoreApplication::postEvent(p.widget()->window(), new QCloseEvent);
    };
    EXPECT_FALSE(print_to(pdf));
    ASSERT_EQ(view.printed.size(), 35u) << "no page after the one 中止 came in";
    EXPECT_EQ(view.ended, 1);
    EXPECT_EQ(progress_window(), nullptr);
    EXPECT_EQ(names_in(folder), before) << "no file under the name and none beside it";
    if (c.file_before) EXPECT_EQ(bytes_of(pdf), old_bytes);
    else EXPECT_FALSE(fs::exists(pdf));
    // Keys wait in their order: one typed now comes after any left waiting.
    post_key(host.widget(), Qt::Key_F2);
    ASSERT_TRUE(ui_test::app().run_until([&] { return !host.keys.empty() && host.keys.back() == vk::f1 + 1; }, 10000))
        << "the window printed has the keyboard again";
    EXPECT_EQ(host.keys, std::vector<unsigned>{vk::f1 + 1}) << "only the key typed after the print";
}

INSTANTIATE_TEST_SUITE_P(UiLongPrint, UiLongPrintStop,
                         testing::Values(StopCase{"button", false}, StopCase{"Esc", false}, StopCase{"Enter", false},
                                         StopCase{"Space", false}, StopCase{"close", false}, StopCase{"button", true},
                                         StopCase{"Esc", true}),
                         [](const testing::TestParamInfo<StopCase>& i) {
                             const std::string how = i.param.how;
                             return (how == "Esc" ? "Escape" : how == "Space" ? "SpaceOnTheButton" : how) +
                                    (i.param.file_before ? "OverAFileBefore" : "OntoANewName");
                         });

// Space is the focused button's: typed into the window printed it waits
// with the other keys, the print goes on to its end, and the window hears
// it afterwards.
TEST_F(UiLongPrint, SpaceTypedIntoTheWindowPrintedWaitsForTheEnd) {
    const fs::path pdf = folder / "season.pdf";
    QApplication::setActiveWindow(host.widget());
    host.set_focus();
    view.act_at = 10;
    view.act = [&](PrintProgressDialog&) { post_key(host.widget(), Qt::Key_Space); };
    ASSERT_TRUE(print_to(pdf));
    EXPECT_EQ(view.printed.size(), 70u);
    EXPECT_TRUE(fs::exists(pdf));
    // Offscreen no window manager makes the window active again once the
    // progress window has gone.
    QApplication::setActiveWindow(host.widget());
    ASSERT_TRUE(ui_test::app().run_until([&] { return !host.keys.empty(); }, 10000));
    EXPECT_EQ(host.keys, std::vector<unsigned>{vk::space});
}

// What comes for the other windows while the pages are drawn: their clicks
// are dropped and their close refused (the view being printed stays), and
// the progress window's button is pressed by the pointer alone.
TEST_F(UiLongPrint, OtherWindowsTakeNoClickAndNoCloseWhileItPrints) {
    const fs::path pdf = folder / "season.pdf";
    view.act_at = 10;
    view.act = [&](PrintProgressDialog&) {
        post_click(host.widget());
        QCoreApplication::postEvent(host.widget(), new QCloseEvent);
    };
    ASSERT_TRUE(print_to(pdf));
    ui_test::app().process_events();
    EXPECT_EQ(view.printed.size(), 70u);
    EXPECT_EQ(host.clicks, 0);
    EXPECT_EQ(host.closes, 0);
    EXPECT_TRUE(host.is_created());
    EXPECT_TRUE(fs::exists(pdf));
    // The same input after the print reaches the window again.
    post_click(host.widget());
    QCoreApplication::postEvent(host.widget(), new QCloseEvent);
    ui_test::app().process_events();
    EXPECT_EQ(host.clicks, 1);
    EXPECT_EQ(host.closes, 1);
}

// A page that takes long to draw: the loop turns within it (a timer of the
// loop fires while the page's text is drawn), and 中止 pressed meanwhile
// stops the print after that page.
class SlowPage : public View {
public:
    ~SlowPage() override { destroy(); }
    std::vector<int> printed;
    bool turned_within = false, stop_seen_within = false;
    bool on_prepare_printing(PrintInfo& info) override {
        info.max_page = 5;
        return prepare_printing(info, this);
    }
    void on_print(DC& dc, PrintInfo& info) override {
        printed.push_back(info.current_page);
        auto f = Font::point("ＭＳ ゴシック", 90, &dc);
        dc.select_font(f.get());
        if (info.current_page != 2) return;
        int fired = 0;
        QTimer t;
        QObject::connect(&t, &QTimer::timeout, [&] { ++fired; });
        t.start(0);
        PrintProgressDialog* p = progress_window();
        bool posted = false;
        // Drawn until the loop has turned and the click has come in (at
        // most this much: a page of a long list is a few thousand texts).
        for (int i = 0; i < 400000 && !(p && p->cancelled()); ++i) {
            dc.text_out(10 + i % 50, 10 + (i / 50) % 400, "第2頁");
            if (fired && !posted && p) {
                post_click(p->button(id::cancel)->widget());
                posted = true;
            }
        }
        turned_within = fired > 0;
        stop_seen_within = p && p->cancelled();
    }
};

TEST_F(UiLongPrint, TheLoopTurnsWithinALongPageAndAStopThenComesAfterIt) {
    SlowPage slow;
    ASSERT_TRUE(slow.create_view(&host, cmd::pane_first + 1, {0, 0, 400, 300}));
    const fs::path pdf = folder / "slow.pdf";
    setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
    EXPECT_FALSE(print_view(slow, "遅い頁"));
    EXPECT_TRUE(slow.turned_within) << "the loop never turned while page 2 was drawn";
    EXPECT_TRUE(slow.stop_seen_within) << "中止 pressed during the page";
    EXPECT_EQ(slow.printed, (std::vector<int>{1, 2})) << "the page ends, then the print";
    EXPECT_TRUE(names_in(folder).empty());
}

// --- on a real X server ----------------------------------------------------------

// Five pages, of which the second goes on (the loop turning, as a long
// page's drawing turns it) while a person acts on the progress window: the
// window manager gives it the keyboard, as a click on it does, then the key
// is typed there by xdotool; the page ends once the print was told to stop
// (or after 20 seconds).
class KeyedPage : public View {
public:
    ~KeyedPage() override { destroy(); }
    std::string key;  // xdotool's name of the key
    std::vector<int> printed;
    std::string failed;
    bool button_had_keyboard = false, stopped_within = false;

    bool on_prepare_printing(PrintInfo& info) override {
        info.max_page = 5;
        return prepare_printing(info, this);
    }
    void on_print(DC& dc, PrintInfo& info) override {
        printed.push_back(info.current_page);
        auto f = Font::point("ＭＳ ゴシック", 120, &dc);
        dc.select_font(f.get());
        dc.text_out(100, 100, "頁 " + std::to_string(info.current_page));
        if (info.current_page != 2) return;
        PrintProgressDialog* p = progress_window();
        if (!p) {
            failed = "no progress window";
            return;
        }
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        const std::string xdotool = testsupport::on_path("xdotool");
        auto turning_until = [](const std::function<bool()>& done, int ms) {
            QElapsedTimer t;
            t.start();
            while (!done() && t.elapsed() < ms) {
                turn_if_due();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return done();
        };
        QWidget* button = p->button(id::cancel)->widget();
        testsupport::ChildProcess activate(
            {xdotool, "windowactivate", "--sync", std::to_string(p->widget()->winId())}, env);
        if (!turning_until([&] { return !activate.running() && QApplication::focusWidget() == button; }, 30000)) {
            failed = "the progress window's button never had the keyboard";
            return;
        }
        button_had_keyboard = true;
        testsupport::ChildProcess typed({xdotool, "key", key}, env);
        stopped_within = turning_until([&] { return p->cancelled(); }, 20000);
        turning_until([&] { return !typed.running(); }, 10000);
    }
};

TEST_F(UiLongPrint, OnXAKeyTypedIntoTheProgressWindowStopsThePrint) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(ui_test::app().run_until(
        [&] { return host.widget()->windowHandle() && host.widget()->windowHandle()->isExposed(); }, 30000));
    // Space presses the focused 中止 as the back-test's progress window
    // takes it; Enter and Esc stop it as they do from anywhere.
    for (const char* key : {"space", "Return", "Escape"}) {
        SCOPED_TRACE(key);
        KeyedPage page;
        ASSERT_TRUE(page.create_view(&host, cmd::pane_first + 2, {0, 0, 400, 300}));
        page.key = key;
        const fs::path pdf = folder / (std::string(key) + ".pdf");
        setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
        EXPECT_FALSE(print_view(page, "成績検索結果"));
        EXPECT_EQ(page.failed, "");
        EXPECT_TRUE(page.button_had_keyboard);
        EXPECT_TRUE(page.stopped_within) << "the key did not stop the print";
        EXPECT_EQ(page.printed, (std::vector<int>{1, 2})) << "no page after the one the key came in";
        EXPECT_EQ(progress_window(), nullptr);
        EXPECT_TRUE(names_in(folder).empty()) << "no file under the name and none beside it";
        page.destroy();
    }
}

}  // namespace
