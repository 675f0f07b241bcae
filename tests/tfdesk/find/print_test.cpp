// A long print of the main program: two seasons of race results (a
// search-result window of kind 17, some 3400 races) printed by Ctrl+P to a
// PDF on the totals' world. Offscreen: the progress window names each page
// as it is drawn and the PDF reads back whole, every race once on each
// column page (against plain SQL); 中止 midway leaves no file under the name
// and none beside it, and the window goes on. On a real X server with
// openbox: the window answers every ping of the window manager within a
// second throughout the print. Pictures and PDFs in artefacts/search-results/.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <set>

// The object model before Qt's headers, whose "slots" would clash with it.
#include "tfcore/KSearchDetailRace.h"
// clang-format off
#include "desk_fixture.h"
// clang-format on
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include "tfdesk/find/find_result.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfmatrix.h"
#include "ui/controls.h"
#include "ui/print_progress.h"
#include "ui/shell.h"
#include "wm_close.h"
#include "x_pinger.h"
#include "x_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace desktest;
using namespace tfdesk;

fs::path artefacts() { return guitest::artefact_dir("search-results"); }
std::string u8(const std::string& cp932) { return win::cp932_to_utf8(cp932); }

// Rows of a query on the test's copy of the database, as texts.
std::vector<std::vector<std::string>> sql(const fs::path& db, const std::string& q) {
    std::vector<std::vector<std::string>> out;
    sqlite3* h = nullptr;
    if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) return out;
    sqlite3_busy_timeout(h, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, q.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
            out.push_back(std::move(row));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

// The progress window shown now, or null.
ui::PrintProgressDialog* progress_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<ui::PrintProgressDialog*>(ui::Window::from_widget(w)); d && w->isVisible()) return d;
    return nullptr;
}

// What a person sees of the progress window while the print runs: its page
// line each time it changes, read at every turn of the loop; act runs once
// when the line first names page `at`.
class Watcher {
public:
    Watcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            ui::PrintProgressDialog* p = progress_window();
            if (!p) return;
            const std::string line = u8(p->page_text());
            if (seen.empty() || seen.back() != line) seen.push_back(line);
            if (act && !acted && line.rfind(std::to_string(at) + "/", 0) == 0) {
                acted = true;
                act(*p);
            }
        });
        timer_.start(0);
    }
    std::vector<std::string> seen;
    int at = 0;
    bool acted = false;
    std::function<void(ui::PrintProgressDialog&)> act;

private:
    QTimer timer_;
};

// The pages in all the progress window named ("k/N頁…"), or 0.
int announced_pages(const std::vector<std::string>& seen) {
    for (const std::string& s : seen)
        if (std::size_t slash = s.find('/'); slash != std::string::npos) return std::atoi(s.c_str() + slash + 1);
    return 0;
}

int pdf_pages(const fs::path& p) {
    const std::string info = guitest::run("pdfinfo '" + p.string() + "' 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

class SeasonPrint : public DeskTest {
protected:
    void start_print(const std::string& name) {
        start(name);
        if (HasFatalFailure()) return;
        frame().show();
        out = folder->root / "out";
        fs::create_directories(out);
    }
    void TearDown() override {
        unsetenv("TURFORA_PRINT_PDF");
        DeskTest::TearDown();
    }
    fs::path db() const { return folder->root / "dbf" / "zq3db.mdb"; }
    // The races of 2008 and 2009, as the race search lists them (kind 17).
    CFindFrame* two_seasons() {
        auto s = std::make_unique<KSearchDetailRace>(&program->m_db);
        tagKDetailRaceInfo info{};
        info.dates.datefrom = 20080101;
        info.dates.dateto = 20091231;
        if (s->setparam(0, &info, nullptr, nullptr, nullptr, nullptr, 0, 0) < 0 || s->search() < 0) return nullptr;
        auto f = std::make_unique<CFindFrame>();
        f->m_kind = 17;
        f->m_title = "成績検索結果";
        f->condition_kind = 4;
        f->hit_count = s->getracecount();
        f->race_result = std::move(s);
        if (!f->create_child(frame(), frame().child_style(), frame().default_child_rect())) return nullptr;
        guitest::app().process_events();
        CFindFrame* w = f.release();
        frame().mdi_activate(w);
        guitest::app().process_events();
        return w;
    }
    // Ctrl+P: the print to the PDF of that name (no printer dialog).
    void print(const fs::path& pdf) {
        setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
        frame().run_command(ui::cmd::file_print);
        unsetenv("TURFORA_PRINT_PDF");
    }
    fs::path out;
};

// Every page named in turn as it is drawn, and the whole list on paper:
// each of the 3436 races of the two seasons once on the pages of the first
// columns and once on those of the last (the list is two pages across), on
// the days SQL finds.
TEST_F(SeasonPrint, EachPageIsNamedAsItIsDrawnAndEveryRaceIsOnPaper) {
    start_print("print-whole");
    ASSERT_FALSE(HasFatalFailure());
    const auto count = sql(db(), "select count(*) from ZQSEI1 where substr(RACECD,3,8) between '20080101' and "
                                 "'20091231'");
    ASSERT_EQ(count.size(), 1u);
    const int races = std::atoi(count[0][0].c_str());
    ASSERT_GT(races, 3000);
    std::set<std::string> days;
    for (const auto& r : sql(db(), "select distinct substr(RACECD,3,8) from ZQSEI1 where substr(RACECD,3,8) between "
                                   "'20080101' and '20091231'"))
        days.insert(r[0].substr(0, 4) + "/" + r[0].substr(4, 2) + "/" + r[0].substr(6, 2));
    CFindFrame* w = two_seasons();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->hit_count, races);

    Watcher watch;
    bool shot = false;
    watch.at = 30;
    watch.act = [&](ui::PrintProgressDialog& p) {
        shot = p.widget()->grab().save(QString::fromStdString((artefacts() / "season_print_progress.png").string()));
    };
    const fs::path pdf = out / "seasons.pdf";
    print(pdf);
    EXPECT_TRUE(shot);
    EXPECT_EQ(progress_window(), nullptr) << "the window goes with the print";

    const int pages = pdf_pages(pdf);
    ASSERT_GT(pages, 60);
    ASSERT_EQ(announced_pages(watch.seen), pages);
    std::vector<std::string> want = {u8("印刷の準備中です。")};
    for (int k = 1; k <= pages; ++k) want.push_back(std::to_string(k) + "/" + std::to_string(pages) + u8("頁印刷中です。"));
    EXPECT_EQ(watch.seen, want);

    const std::string text = guitest::run("pdftotext -layout '" + pdf.string() + "' -");
    std::vector<std::string> sheets;
    for (std::size_t at = 0, ff; (ff = text.find('\f', at)) != std::string::npos; at = ff + 1)
        sheets.push_back(text.substr(at, ff - at));
    ASSERT_EQ(static_cast<int>(sheets.size()), pages);
    EXPECT_NE(sheets[0].find(u8("成績検索結果")), std::string::npos);
    EXPECT_NE(sheets[0].find(u8("検索件数: ") + std::to_string(races) + u8("件")), std::string::npos);
    const std::regex row("^ *(20[0-9]{2}/[0-9]{2}/[0-9]{2}) ");
    int first_columns = 0, last_columns = 0, headers = 0;
    std::set<std::string> printed_days;
    for (const std::string& sheet : sheets) {
        // The list's header line says which of the two column pages this is.
        int columns = 0;
        std::istringstream lines(sheet);
        for (std::string l; std::getline(lines, l);) {
            if (l.find(u8("日付")) != std::string::npos && l.find(u8("開催")) != std::string::npos) {
                ++headers;
                const bool first = l.find(u8("１着馬")) != std::string::npos;
                const bool last = l.find(u8("３連単")) != std::string::npos;
                EXPECT_NE(first, last) << "a header of one of the two column pages: " << l;
                columns = first ? 1 : 2;
                continue;
            }
            std::smatch m;
            if (!std::regex_search(l, m, row)) continue;
            EXPECT_NE(columns, 0) << "a race before the header";
            printed_days.insert(m[1]);
            (columns == 1 ? first_columns : last_columns) += 1;
        }
    }
    EXPECT_EQ(headers, pages) << "the list's header on every page";
    EXPECT_EQ(first_columns, races);
    EXPECT_EQ(last_columns, races);
    EXPECT_EQ(printed_days, days);
    guitest::run("pdftoppm -r 50 -f 1 -l 2 -png '" + pdf.string() + "' '" + (artefacts() / "season_print").string() +
                 "'");
}

// 中止 as page 20 comes, by the button and by Enter typed into the list
// (which has the keyboard; Enter there would open its row's race): no page
// from it on, no file under the name and none beside it; the window keeps
// its list, which has the keyboard and its row, and no window opened.
TEST_F(SeasonPrint, StoppedMidwayLeavesNoFileAndTheWindowGoesOn) {
    start_print("print-stop");
    ASSERT_FALSE(HasFatalFailure());
    CFindFrame* w = two_seasons();
    ASSERT_NE(w, nullptr);
    CTfmatrix* g = w->grid();
    ASSERT_NE(g, nullptr);
    QApplication::setActiveWindow(frame().widget());
    g->set_focus();
    guitest::app().process_events();
    ASSERT_EQ(QApplication::focusWidget(), g->widget());
    const std::set<std::string> before = names_in(out);
    const std::size_t windows = frame().child_frames().size();
    for (const std::string how : {"Enter", "button"}) {
        SCOPED_TRACE(how);
        const int row = g->GetRow();
        Watcher watch;
        watch.at = 20;
        std::string said;
        watch.act = [&](ui::PrintProgressDialog& p) {
            if (how == "button") {
                p.button(ui::id::cancel)->click();
                said = u8(p.page_text());
                return;
            }
            QCoreApplication::postEvent(g->widget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            QCoreApplication::postEvent(g->widget(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
        };
        print(out / "seasons.pdf");
        ASSERT_TRUE(watch.acted);
        if (how == "button") {
            EXPECT_EQ(said, u8("中止しています。"));
        }
        const int pages = announced_pages(watch.seen);
        EXPECT_GT(pages, 20);
        for (const std::string& s : watch.seen) {
            if (s.find('/') != std::string::npos) {
                // The button stops at once; a key comes at the loop's next turn.
                EXPECT_LE(std::atoi(s.c_str()), how == "button" ? 20 : 21) << s;
            }
        }
        EXPECT_EQ(progress_window(), nullptr);
        EXPECT_FALSE(fs::exists(out / "seasons.pdf"));
        EXPECT_EQ(names_in(out), before) << "nothing left beside it either";

        EXPECT_EQ(g->GetRowCount(), w->hit_count + 1) << "the list stays";
        EXPECT_TRUE(frame().is_created());
        // A key typed now comes after any left waiting: Down moves the row.
        QCoreApplication::postEvent(g->widget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        QCoreApplication::postEvent(g->widget(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier));
        ASSERT_TRUE(guitest::app().run_until([&] { return g->GetRow() != row; }, 30000)) << "the list has the keys";
        EXPECT_EQ(g->GetRow(), row + 1);
        EXPECT_EQ(frame().child_frames().size(), windows) << "the Enter opened a window";
        EXPECT_EQ(frame().active_zq(), w);
        // The main window's control (offscreen no window manager makes it
        // active again once the progress window has gone).
        EXPECT_EQ(frame().widget()->focusWidget(), g->widget());
    }
}

// --- on a real X server ----------------------------------------------------------

TEST_F(SeasonPrint, OnXTheWindowAnswersEveryPingWithinASecondThroughout) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    ASSERT_TRUE(fs::exists(testsupport::xping_program())) << "xping is built beside the tests";
    start_print("print-x11");
    ASSERT_FALSE(HasFatalFailure());
    QWidget* main = frame().widget();
    ASSERT_TRUE(guitest::app().run_until([&] { return main->windowHandle() && main->windowHandle()->isExposed(); },
                                         30000));
    CFindFrame* w = two_seasons();
    ASSERT_NE(w, nullptr);
    testsupport::Pinger ping({"--every", "20", "--threshold", "1000", "--each", std::to_string(main->winId())});
    ASSERT_TRUE(guitest::app().run_until([&] { return ping.answers() >= 5; }, 30000)) << "xping never answered";
    Watcher watch;
    const fs::path pdf = out / "seasons.pdf";
    const auto t0 = std::chrono::steady_clock::now();
    print(pdf);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ping.interrupt();
    EXPECT_EQ(ping.end_status(), 0);
    const int pages = pdf_pages(pdf);
    EXPECT_GT(pages, 60);
    EXPECT_EQ(announced_pages(watch.seen), pages);
    long sent = -1, answered = -1, unanswered = -1;
    ASSERT_EQ(std::sscanf(ping.summary("pings ").c_str(), "%ld answered %ld unanswered %ld", &sent, &answered,
                          &unanswered),
              3)
        << ping.summary("pings ");
    // The print took seconds (its time is said, not judged): the pings
    // came all through it, and each was answered within one.
    std::printf("the print of %d pages took %.1f s; pings %ld, longest wait %s\n", pages, seconds, sent,
                ping.summary("longest wait ").c_str());
    EXPECT_GT(sent, 20);
    EXPECT_EQ(answered, sent);
    EXPECT_EQ(ping.summary("stalls of 1000 ms or more: "), "0");
    double longest = 1e9;
    EXPECT_EQ(std::sscanf(ping.summary("longest wait ").c_str(), "%lf", &longest), 1);
    EXPECT_LT(longest, 1000.0);
}

}  // namespace
