// The race-day program's waits on its servers and its page by keys,
// offscreen: the flash list and a result's check asked off the window's
// thread under the progress window, a flash server that never answers
// ending in the time-out's words (the status bar at a load, a box at
// 結果), Esc stopping a wait; the page with the keyboard from the start,
// Tab and Shift+Tab over its links with their mark, Enter following one.
// On a real X server with openbox: every ping answered within a second
// while a load waits on a flash server that never answers.
#include "today_world.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "held_server.h"
#include "server_wait_window.h"

#include <functional>
#include <memory>
#include "tfbets/betcode.h"
#include "tflogic/userfile.h"
#include "tfvote/CRefundDlg.h"
#include "tfvote/CTfwagerDataSelDlg.h"
#include "tfvote/CTfwagerVoteDlg.h"
#include "tfvote/kept_lines.h"
#include "tfvote/vote_dialogs.h"
#include "tfwire/http.h"
#include "today/ids.h"
#include "today/odds.h"
#include "today/result.h"
#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/msgbox.h"
#include "ui/shell.h"
#include "when_open.h"
#include "wm_close.h"
#include "x_pinger.h"

namespace {

using namespace todaytest;
using testsupport::EscWhen;
using testsupport::WaitWatch;

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Counts the server waits' windows as they show (none is missed, however
// short the wait).
class WaitShows : public QObject {
public:
    WaitShows() { qApp->installEventFilter(this); }
    ~WaitShows() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
                if (ui::Window* u = ui::Window::from_widget(w); u && u->handle() && u->handle() == server_wait_window())
                    ++count;
        return false;
    }
};

// A loopback port nobody listens on: bound, then let go.
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

class TodayWaits : public TodayWorld {
protected:
    void TearDown() override {
        TodayWorld::TearDown();
        ZWHTTP_SetTimeOutValue(180000);
    }
    // The flash service on a server that takes every connection and never
    // answers.
    void flash_on(const testsupport::HeldServer& held) {
        win::write_profile_string("OPTION", "FLASHSERVER", held.url("https", "").c_str());
    }
    std::string status() const { return program->frame()->status_bar().pane_text(0); }
    // The betting service's place taken by a server that accepts and never
    // answers, with the client's ladder of time-outs.
    static void betting_on(const testsupport::HeldServer& held, const char* ladder) {
        const std::string at = "https://127.0.0.1:" + std::to_string(held.port());
        wagertest::Service::setting("InfoServer", at);
        wagertest::Service::setting("VoteServer", at);
        wagertest::Service::setting("TimeoutLadder", ladder);
    }
    // The day on sale from the service, its page made by F5.
    void day_on_sale() {
        set_account();
        ASSERT_TRUE(start());
        sell({{8, 1, 2, day()}});
        view()->refresh();
        ASSERT_NE(doc().card(odds_race), nullptr);
    }
    // The data selection answered with its choices as they are (odds of
    // 単・複・枠, 馬連・ワイド and 馬単).
    static void data_selection_ok() {
        guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& d) { d.end_dialog(ui::id::ok); });
    }
    // The odds board of the race with its cached odds (the selection
    // cancelled).
    today::CTodayOddsDlg* cached_board() {
        guitest::when_open<tfvote::CTfwagerDataSelDlg>(
            [](tfvote::CTfwagerDataSelDlg& d) { d.end_dialog(ui::id::cancel); });
        view()->follow_link(today::LINK_ODDS, std::to_string(odds_race));
        return view()->odds_dialog();
    }
    static constexpr int odds_race = 10;
};



// A flash server that never answers: the first load waits for it under the
// progress window, the window's thread turning meanwhile; the page of the
// day stands from the cached menu and the status bar says the time-out's
// words. 結果 asks for the list again and says them in a box.
TEST_F(TodayWaits, ANeverAnsweringFlashServerEndsInTheTimeOutsWords) {
    testsupport::HeldServer held;
    flash_on(held);
    ZWHTTP_SetTimeOutValue(400);
    WaitWatch watch;
    ASSERT_TRUE(start());
    EXPECT_GE(watch.waits, 1) << "the load waited under the progress window";
    EXPECT_GE(watch.turns, 10) << "the window's thread turned while it waited";
    EXPECT_GE(held.accepted(), 1);
    EXPECT_GT(doc().bet_count(), 0) << "the cached day stands";
    EXPECT_TRUE(doc().flash().empty());
    EXPECT_NE(status().find("操作がタイムアウトしました。"), std::string::npos) << status();
    EXPECT_TRUE(boxes.empty()) << "a load asks nothing of the flash server's failure";
    shot(*program->frame(), "today_flash_timeout.png");

    const int waits = watch.waits;
    const int before = held.accepted();
    view()->follow_link(today::LINK_RESULT, "0");
    EXPECT_GT(held.accepted(), before) << "結果 asked for the list again";
    EXPECT_GT(watch.waits, waits);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("操作がタイムアウトしました。"), std::string::npos) << boxes[0].text;
    EXPECT_FALSE(view()->result_dialog()->visible());
}

// Esc stops a wait: F5 on a flash server that would hold the list a
// minute ends at once, the day of the service shown without result pages,
// and a stopped 結果 says nothing.
TEST_F(TodayWaits, EscStopsTheWaitAndTheDayStands) {
    set_account();
    testsupport::HeldServer held;
    flash_on(held);
    ZWHTTP_SetTimeOutValue(400);
    ASSERT_TRUE(start());
    sell({{8, 1, 2, day()}});
    ZWHTTP_SetTimeOutValue(60000);
    int connections = held.accepted() + 1;
    auto esc = std::make_unique<EscWhen>([&] { return held.accepted() >= connections; });
    boxes.clear();
    long long at = now_ms();
    view()->refresh();
    EXPECT_TRUE(esc->pressed);
    EXPECT_LT(now_ms() - at, 30000);
    EXPECT_GT(doc().bet_count(), 0);
    EXPECT_GT(doc().load_time(), 0) << "the service's day, with its time";
    EXPECT_TRUE(doc().flash().empty());
    EXPECT_TRUE(boxes.empty());

    connections = held.accepted() + 1;
    esc = std::make_unique<EscWhen>([&] { return held.accepted() >= connections; });
    at = now_ms();
    view()->follow_link(today::LINK_RESULT, "0");
    EXPECT_TRUE(esc->pressed);
    EXPECT_LT(now_ms() - at, 30000);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front().text);
    EXPECT_FALSE(view()->result_dialog()->visible());
}

// A result's page on a server that went quiet after the list: its check
// waits under the progress window and ends in the time-out's words.
TEST_F(TodayWaits, AResultsCheckOnAQuietServerSaysSo) {
    flash->set("/sokuhou/top.txt", "-", "r01.html," + racecode(1) + "\n");
    ASSERT_TRUE(start());
    ASSERT_EQ(doc().flash_page(racecode(1)), "r01.html");
    testsupport::HeldServer held;
    flash_on(held);
    ZWHTTP_SetTimeOutValue(400);
    WaitWatch watch;
    view()->follow_link(today::LINK_RESULT, "0");
    EXPECT_EQ(watch.waits, 1);
    EXPECT_EQ(held.accepted(), 1);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_NE(texts()[0].find("操作がタイムアウトしました。"), std::string::npos) << texts()[0];
    EXPECT_FALSE(view()->result_dialog()->visible());
}

class TodayKeys : public TodayWorld {
protected:
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_TRUE(to);
        QTest::keyClick(to, static_cast<Qt::Key>(k), mods);
        guitest::app().process_events();
    }
    std::vector<PageLink> links() const {
        std::vector<PageLink> out;
        for (const PageLink* l = GetFirstLink(view()->page(0)); l; l = GetNextLink()) out.push_back(*l);
        return out;
    }
};

// The page has the keyboard as the window opens; Tab and Shift+Tab go
// round its links in the page's order, the link in sight with its mark;
// Enter follows the link (配当情報 opens the refund dialog).
TEST_F(TodayKeys, TabShiftTabAndEnterOverThePagesLinks) {
    ASSERT_TRUE(start());
    program->frame()->widget()->activateWindow();
    guitest::app().process_events();
    ASSERT_EQ(QApplication::focusWidget(), view()->widget()) << "the page has the keyboard";
    // The day on sale, from the service.
    set_account();
    auto races = day();
    for (MenuRace& r : races) r.state = "0";
    sell({{8, 1, 2, races}});
    view()->refresh();
    ASSERT_TRUE(guitest::app().run_until([&] { return QApplication::focusWidget() == view()->widget(); }, 5000))
        << "the page keeps the keyboard";
    const std::vector<PageLink> all = links();
    ASSERT_GE(all.size(), 10u);
    ASSERT_EQ(view()->link_count(), static_cast<int>(all.size()));
    EXPECT_EQ(view()->current_link(), -1);
    key(Qt::Key_Tab);
    EXPECT_EQ(view()->current_link(), 0);
    key(Qt::Key_Tab);
    EXPECT_EQ(view()->current_link(), 1);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(view()->current_link(), 0);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(view()->current_link(), static_cast<int>(all.size()) - 1) << "round to the last";
    // The last link is in sight.
    const ui::Point s = view()->scroll_position();
    const ui::Rect c = view()->client_rect();
    const ui::Rect last = all.back().rect;
    EXPECT_GE(last.top, s.y);
    EXPECT_LE(last.bottom, s.y + c.height());
    EXPECT_GE(last.left, s.x);
    EXPECT_LE(last.right, s.x + c.width());
    shot(*program->frame(), "today_keys_last_link.png");
    key(Qt::Key_Tab);
    EXPECT_EQ(view()->current_link(), 0);

    // Round to the first 配当情報 cell (a link of kind 4) and Enter.
    int refund = -1;
    for (std::size_t i = 0; i < all.size() && refund < 0; ++i)
        if (all[i].kind == today::LINK_REFUND && all[i].text == "配当情報") refund = static_cast<int>(i);
    ASSERT_GE(refund, 0);
    while (view()->current_link() != refund) key(Qt::Key_Tab);
    shot(*program->frame(), "today_keys_refund_link.png");
    bool opened = false;
    guitest::when_open<tfvote::CRefundDlg>([&](tfvote::CRefundDlg& d) {
        opened = true;
        d.end_dialog(ui::id::cancel);
    });
    key(Qt::Key_Return);
    EXPECT_TRUE(opened) << "Enter followed 配当情報";
    EXPECT_EQ(QApplication::focusWidget(), view()->widget()) << "the keyboard back on the page";
    EXPECT_EQ(view()->current_link(), refund);

    // A 購入 link by Enter raises the vote dialog with its race.
    int vote = -1;
    for (std::size_t i = 0; i < all.size() && vote < 0; ++i)
        if (all[i].kind == today::LINK_VOTE) vote = static_cast<int>(i);
    ASSERT_GE(vote, 0);
    while (view()->current_link() != vote) key(Qt::Key_Backtab, Qt::ShiftModifier);
    key(Qt::Key_Return);
    EXPECT_TRUE(view()->vote_dialog()->visible());
}

// 買い目の読み込み opens where the suite writes the lists: the user's folder.
TEST_F(TodayKeys, TheBetListDialogStartsInTheUsersFolder) {
    ASSERT_TRUE(start());
    set_account();
    sell({{8, 1, 2, day()}});
    view()->refresh();
    ASSERT_GT(doc().bet_count(), 0);
    const std::string user = get_user_folder();
    ASSERT_FALSE(user.empty());
    std::string shown;
    ui::FileDialog::set_driver([&](QWidget* w) {
        auto* fd = static_cast<QFileDialog*>(w);
        shown = fd->directory().absolutePath().toStdString();
        QMetaObject::invokeMethod(fd, "reject");
    });
    program->frame()->run_command(today::ID_TODAY_LOAD_BETS);
    ui::FileDialog::set_driver(nullptr);
    EXPECT_EQ(fs::path(shown), fs::weakly_canonical(win::to_fs_path(user)));
}

// On a real X server with openbox: while a load waits on a flash server
// that never answers, the frame answers every ping of the window manager
// within a second; the wait ends in its time-out and the day stands.
TEST_F(TodayWaits, OnX11EveryPingIsAnsweredWhileTheFlashServerHoldsTheList) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    if (!std::filesystem::exists(testsupport::xping_program())) GTEST_SKIP() << "xping was not built";
    ui::Application& app = guitest::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    testsupport::HeldServer held;
    flash_on(held);
    ZWHTTP_SetTimeOutValue(400);
    ASSERT_TRUE(start());
    QWidget* top = program->frame()->widget();
    ASSERT_TRUE(app.run_until([&] { return top->windowHandle() && top->windowHandle()->isExposed(); }, 30000));
    testsupport::Pinger pinger({"--threshold", "1000", "--each", std::to_string(top->winId())});
    ASSERT_TRUE(app.run_until([&] { return pinger.answers() >= 5; }, 30000));
    ZWHTTP_SetTimeOutValue(3000);
    const int before = pinger.answers();
    const int asked = held.accepted();
    view()->first_load();
    EXPECT_GT(held.accepted(), asked);
    EXPECT_GE(pinger.answers() - before, 10) << "the pings of three seconds were answered meanwhile";
    EXPECT_NE(status().find("操作がタイムアウトしました。"), std::string::npos) << status();
    EXPECT_GT(doc().bet_count(), 0);
    const int after = pinger.answers();
    ASSERT_TRUE(app.run_until([&] { return pinger.answers() >= after + 3; }, 30000));
    pinger.expect_answered_within_a_second();
}


// The odds of a race wait for the service off the window's thread under the
// progress window, from the page's odds link and from the odds dialog's
// 更新 alike (the one fetch of the race card): 中止 clicked or Esc typed
// while the server holds the request ends it at once with nothing said, no
// board opened and no request after the stop; a server that never answers
// ends with the client's time-out words, in a box over the window asked
// from (the keyboard goes back there after it).
TEST_F(TodayWaits, TheOddsWaitOffTheWindowsThreadStopAndSayTheTimeOut) {
    day_on_sale();
    today::CTodayOddsDlg* board = cached_board();
    ASSERT_TRUE(board && board->visible());
    enum class From { link, update };
    enum class Stop { button, esc };
    struct Case {
        const char* name;
        From from;
        Stop how;
    };
    const Case cases[] = {{"link 中止", From::link, Stop::button},
                          {"link Esc", From::link, Stop::esc},
                          {"更新 中止", From::update, Stop::button},
                          {"更新 Esc", From::update, Stop::esc}};
    auto fetch = [&](From from) {
        data_selection_ok();
        if (from == From::link) {
            board->show(ui::sw::hide);
            view()->follow_link(today::LINK_ODDS, std::to_string(odds_race));
            return board->visible();
        }
        return board->update();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::HeldServer held;
        betting_on(held, "60000");
        boxes.clear();
        bool looked = false;
        testsupport::when_waiting([&] { return held.accepted() >= 1; }, [&](ui::Dialog& w) {
            looked = true;
            QPushButton* stop = testsupport::stop_button(w);
            ASSERT_NE(stop, nullptr);
            EXPECT_EQ(w.item(ui::id::cancel)->text(), "中止");
            if (c.how == Stop::button) {
                if (c.from == From::update) shot(w, "today_odds_wait.png");
                stop->click();
            } else {
                testsupport::press_key(w, Qt::Key_Escape);
            }
        });
        const long long at = now_ms();
        EXPECT_FALSE(fetch(c.from)) << "no board shown anew, nothing fetched";
        EXPECT_LT(now_ms() - at, 30000);
        EXPECT_TRUE(looked);
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
        EXPECT_EQ(held.accepted(), 1) << "no request after the stop";
    }
    // Never answered: the client's two rungs, then its words.
    for (From from : {From::link, From::update}) {
        testsupport::HeldServer held;
        betting_on(held, "200,400");
        boxes.clear();
        WaitWatch watch;
        EXPECT_FALSE(fetch(from));
        EXPECT_EQ(watch.waits, 1);
        EXPECT_EQ(held.accepted(), 2);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text.rfind("TFWAGERオッズの取得に失敗しました。\nTFWAGERサーバとの通信に失敗しました [CODE=12002]", 0),
                  0u)
            << boxes[0].text;
        // What happened, in the words the other waits use: it waited too long.
        EXPECT_NE(boxes[0].text.find("\n【操作がタイムアウトしました。】\n"), std::string::npos) << boxes[0].text;
        const ui::Window& asked = from == From::link ? static_cast<ui::Window&>(*view()) : *board;
        EXPECT_EQ(boxes[0].owner, reinterpret_cast<void*>(static_cast<std::uintptr_t>(asked.handle())));
    }
}

// On a real X server with openbox: the odds dialog answers every ping of
// the window manager within a second while its 更新 waits for a betting
// service that never answers, to the client's time-out.
TEST_F(TodayWaits, OnX11EveryPingIsAnsweredWhileTheOddsDialogsUpdateWaits) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    if (!std::filesystem::exists(testsupport::xping_program())) GTEST_SKIP() << "xping was not built";
    ui::Application& app = guitest::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    day_on_sale();
    today::CTodayOddsDlg* board = cached_board();
    ASSERT_TRUE(board && board->visible());
    QWidget* top = board->widget();
    ASSERT_TRUE(app.run_until([&] { return top->windowHandle() && top->windowHandle()->isExposed(); }, 30000));
    testsupport::Pinger pinger({"--threshold", "1000", "--each", std::to_string(top->winId())});
    ASSERT_TRUE(app.run_until([&] { return pinger.answers() >= 5; }, 30000));
    testsupport::HeldServer held;
    betting_on(held, "3000");
    boxes.clear();
    const int before = pinger.answers();
    data_selection_ok();
    EXPECT_FALSE(board->update());
    EXPECT_EQ(held.accepted(), 1);
    EXPECT_GE(pinger.answers() - before, 10) << "the pings of three seconds were answered meanwhile";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("[CODE=12002]"), std::string::npos) << boxes[0].text;
    const int after = pinger.answers();
    ASSERT_TRUE(app.run_until([&] { return pinger.answers() >= after + 3; }, 30000));
    pinger.expect_answered_within_a_second();
}

// The result page comes under the wait too: Esc while its server holds the
// page stops it with nothing said and the dialog not shown; a page the
// server refuses says so, with the server's status.
TEST_F(TodayWaits, TheResultPageWaitsStopsAndSaysWhyItFailed) {
    flash->set("/sokuhou/top.txt", "-", "r01.html," + racecode(1) + "\n");
    flash->set("/sokuhou/r01.html", "20080106", "<html><body>1R 結果</body></html>");
    ASSERT_TRUE(start());
    flash->get("/sokuhou/r01.html", "hold");
    boxes.clear();
    WaitShows shows;
    EscWhen esc([&] {
        auto reqs = flash->requests();
        return std::find(reqs.begin(), reqs.end(), "GET /sokuhou/r01.html") != reqs.end();
    });
    view()->follow_link(today::LINK_RESULT, "0");
    EXPECT_TRUE(esc.pressed);
    EXPECT_EQ(shows.count, 2) << "the page's check, then the page";
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
    EXPECT_FALSE(view()->result_dialog()->visible());

    flash->get("/sokuhou/r01.html", "503");
    view()->follow_link(today::LINK_RESULT, "0");
    EXPECT_EQ(texts(), std::vector<std::string>{"成績ページを取得できませんでした。\nHTTP 503"});
    EXPECT_FALSE(view()->result_dialog()->visible());
}

// F5 while a box of the program is open does nothing: the box keeps its
// keys (the 結果 box, and the box of a load that failed: no load starts
// inside another's box). Once the box is closed nothing comes of it
// either, and F5 loads again.
TEST_F(TodayWaits, F5DuringABoxDoesNothing) {
    // A list without pages: 結果 says at once that none is published.
    flash->set("/sokuhou/top.txt", "-", "");
    set_account();
    ASSERT_TRUE(start());
    sell({{8, 1, 2, day()}});
    view()->refresh();
    ASSERT_TRUE(doc().flash_known());
    // Real boxes, answered by keys.
    const win::MessageBoxHook recording = win::set_message_box_hook(nullptr);
    ui::install_message_box_hook();
    struct Restore {
        win::MessageBoxHook hook;
        ~Restore() { win::set_message_box_hook(hook); }
    } restore{recording};
    const std::string nobody = "https://127.0.0.1:" + std::to_string(free_port());
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"結果", [&] { view()->follow_link(today::LINK_RESULT, "0"); }},
        // The service gone: the load's box says why.
        {"F5", [&] {
             wagertest::Service::setting("InfoServer", nobody);
             wagertest::Service::setting("VoteServer", nobody);
             QTest::keyClick(view()->widget(), Qt::Key_F5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaitShows waits;
        struct Seen {
            std::string text;
            int waits_before = -1, waits_after = -1;
        } seen;
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            seen.text = box->text().toStdString();
            seen.waits_before = waits.count;
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_F5);
            guitest::app().process_events();
            seen.waits_after = waits.count;
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
        });
        timer->start();
        c.open();
        ASSERT_FALSE(seen.text.empty()) << "the box showed";
        EXPECT_EQ(seen.waits_after, seen.waits_before) << "no load started in the box: " << seen.text;
        guitest::app().process_events();
        EXPECT_EQ(waits.count, seen.waits_before) << "nor once it closed";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // Outside a box F5 loads (the betting service back in its place).
    wagertest::Service::setting("InfoServer", service->base());
    wagertest::Service::setting("VoteServer", service->base());
    const std::size_t asked = service->requests().size();
    WaitShows waits;
    QTest::keyClick(view()->widget(), Qt::Key_F5);
    EXPECT_GE(waits.count, 1);
    EXPECT_GT(service->requests().size(), asked);
}

// The status bar says the outcome of the last load: the network's words of
// a flash list that could not be read, nothing once a later F5 read it, and
// nothing for a read the user stopped (a stop is no failure); 結果 then
// asks for the list again, and says the time-out's words of a server that
// never answers in its box and in the bar.
TEST_F(TodayWaits, TheStatusBarSaysTheLastOutcome) {
    set_account();
    ASSERT_TRUE(start());
    sell({{8, 1, 2, day()}});
    const std::string idle = "ﾚﾃﾞｨ";
    // A flash server that refuses the connection: the network's words.
    const std::string nobody = "https://127.0.0.1:" + std::to_string(free_port());
    win::write_profile_string("OPTION", "FLASHSERVER", nobody.c_str());
    view()->refresh();
    EXPECT_NE(status().find("[CODE=12029]"), std::string::npos) << status();
    EXPECT_FALSE(doc().flash_known());
    flash->set("/sokuhou/top.txt", "-", "r01.html," + racecode(1) + "\n");
    win::write_profile_string("OPTION", "FLASHSERVER", flash->url().c_str());
    view()->refresh();
    EXPECT_EQ(status(), idle) << "the failure before is not the outcome of this load";
    EXPECT_TRUE(doc().flash_known());
    EXPECT_EQ(doc().flash_page(racecode(1)), "r01.html");
    shot(*program->frame(), "today_status_after_success.png");

    testsupport::HeldServer held;
    flash_on(held);
    ZWHTTP_SetTimeOutValue(60000);
    bool stopped = false;
    testsupport::when_waiting([&] { return held.accepted() >= 1; }, [&](ui::Dialog& w) {
        QPushButton* stop = testsupport::stop_button(w);
        ASSERT_NE(stop, nullptr);
        stop->click();
        stopped = true;
    });
    view()->refresh();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(status(), idle) << "a stop says nothing";
    EXPECT_EQ(status().find("12017"), std::string::npos);
    EXPECT_FALSE(doc().flash_known());
    EXPECT_GT(doc().load_time(), 0) << "the day of the service stands";
    // The list is not known: 結果 asks for it again, and says the words of
    // a read that fails in its box and in the bar.
    ZWHTTP_SetTimeOutValue(400);
    boxes.clear();
    const int asked = held.accepted();
    view()->follow_link(today::LINK_RESULT, "0");
    EXPECT_GT(held.accepted(), asked);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("操作がタイムアウトしました。"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(status(), boxes[0].text);
}

// On a real X server with openbox, the keys typed as a person types them:
// F5 while the 結果 box is up does nothing, nor once Enter has closed the
// box; F5 on the page loads.
TEST_F(TodayWaits, OnX11F5DuringABoxDoesNothingUntilItIsClosed) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    ui::Application& app = guitest::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    flash->set("/sokuhou/top.txt", "-", "");
    set_account();
    ASSERT_TRUE(start());
    sell({{8, 1, 2, day()}});
    view()->refresh();
    QWidget* top = program->frame()->widget();
    ASSERT_TRUE(app.run_until([&] { return top->windowHandle() && top->windowHandle()->isExposed(); }, 30000));
    win::set_message_box_hook(nullptr);
    ui::install_message_box_hook();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    const std::string xdotool = testsupport::on_path("xdotool");
    std::unique_ptr<testsupport::ChildProcess> typing;
    auto type = [&](std::vector<std::string> args) {
        args.insert(args.begin(), xdotool);
        typing = std::make_unique<testsupport::ChildProcess>(args, env);
    };
    auto typed = [&] { return !typing || !typing->running(); };
    type({"windowactivate", "--sync", std::to_string(top->winId())});
    ASSERT_TRUE(app.run_until(typed, 30000));
    const std::size_t asked = service->requests().size();
    WaitShows waits;
    bool box_seen = false;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (box_seen || !typed()) return;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->isActiveWindow()) return;
        box_seen = true;
        // F5, then Enter: the box closes once both were handled, in order.
        type({"key", "F5", "Return"});
    });
    timer.start();
    view()->follow_link(today::LINK_RESULT, "0");
    timer.stop();
    ASSERT_TRUE(app.run_until(typed, 30000));
    EXPECT_TRUE(box_seen);
    EXPECT_EQ(waits.count, 0) << "no load in the box";
    // A Tab on the page, handled after anything F5 might have left behind.
    const int link = view()->current_link();
    type({"key", "Tab"});
    ASSERT_TRUE(app.run_until([&] { return typed() && view()->current_link() != link; }, 30000));
    EXPECT_EQ(waits.count, 0) << "nor once the box was closed";
    EXPECT_EQ(service->requests().size(), asked);
    shot(*program->frame(), "today_f5_after_box.png");
    type({"key", "F5"});
    EXPECT_TRUE(app.run_until([&] { return waits.count >= 1 && typed() && server_wait_window() == 0; }, 30000))
        << "F5 on the page loads";
    EXPECT_GT(service->requests().size(), asked);
}

// A vote in flight holds the program's close. The service holds the vote's
// answer until the case has asked the frame to close; each time it says it
// cannot and stays. Then the vote ends: the bet is booked and nothing is
// kept; and the close goes through.
class TodayVoteClose : public TodayWorld {
protected:
    // Votes one 単勝 of the day's first race with the service holding the
    // answer; while_held runs as the vote waits for it (its request in),
    // and then the answer is let go (unless the case lets it go itself).
    void vote_held(const std::function<void()>& while_held, bool release = true) {
        set_account();
        tfvote::write_hide_terms(1);
        ASSERT_TRUE(start());
        auto races = day();
        ASSERT_FALSE(races.empty());
        sell({{8, 1, 2, races}});
        view()->refresh();
        view()->follow_link(today::LINK_VOTE, "0");
        tfvote::CTfwagerVoteDlg* v = view()->vote_dialog();
        ASSERT_TRUE(v && v->visible());
        tfbets::BetSlots slot(1);
        slot.push(tfbets::make_betcode(racecode(races[0].race), 0, 1, 0, 0, 1));
        v->add_betcodes(slot.data(), 1);
        ASSERT_EQ(v->lines().size(), 1u);
        program->frame()->closed = [this] { ++closes; };
        service->cmd("HOLD /pw_070_i.cgi");
        // The result dialog as it shows, closed with OK.
        const auto look = close_vote_results(&results);
        bool held = false;
        testsupport::when_waiting([&] { return !service->requests_to("/pw_070_i.cgi").empty(); },
                                  [&](ui::Dialog&) {
                                      held = true;
                                      EXPECT_TRUE(v->voting());
                                      while_held();
                                      if (release) {
                                          EXPECT_EQ(service->cmd("RELEASE /pw_070_i.cgi"), "OK");
                                      }
                                  });
        v->vote();
        look->stop();
        EXPECT_TRUE(held);
        EXPECT_FALSE(v->voting());
    }
    int refusals() const {
        int n = 0;
        for (const Box& b : boxes) n += b.text == "TFWAGER投票の実行中は終了できません。";
        return n;
    }
    // The vote ended and nothing was lost; the close goes through now.
    void after_the_vote(int refused) {
        EXPECT_EQ(refusals(), refused);
        EXPECT_EQ(closes, 0) << "the program stayed through the vote";
        ASSERT_TRUE(program->frame());
        EXPECT_TRUE(program->frame()->visible());
        EXPECT_EQ(results, 1) << "the vote ended with its result";
        EXPECT_EQ(service->requests_to("/pw_070_i.cgi").size(), 1u);
        EXPECT_TRUE(view()->vote_dialog()->lines().empty()) << "the line was taken";
        EXPECT_TRUE(tfvote::read_kept_lines(get_user_folder() + "kvoteunk.dat").empty());
        const std::string book = testsupport::read_file(win::to_fs_path(get_user_folder() + "kbet.dat"));
        EXPECT_NE(book.find(racecode(day()[0].race) + "00100000001"), std::string::npos) << book;
        program->frame()->send(ui::msg::close);
        EXPECT_EQ(closes, 1) << "once the vote is done the close goes through";
    }
    int closes = 0, results = 0;
};

// Offscreen: the menu's ｱﾌﾟﾘｹｰｼｮﾝの終了 and the window's close message.
TEST_F(TodayVoteClose, TheMenusExitAndTheCloseWaitForTheVote) {
    vote_held([&] {
        program->frame()->run_command(ui::cmd::app_exit);
        guitest::app().process_events();
        program->frame()->send(ui::msg::close);
        EXPECT_EQ(refusals(), 2);
        EXPECT_EQ(closes, 0);
    });
    after_the_vote(2);
}

// The close refused while the service holds the vote's answer, and its
// box left standing (a real box, with its own loop): the answer, let go
// only once the box stands, is settled at once beneath it (the bet in the
// book, the kept file without it, the list empty), before the box is
// answered; the result shows after the box, once.
TEST_F(TodayVoteClose, TheAnswerIsSettledWhileTheRefusalBoxStands) {
    wagertest::Service::setting("TimeoutLadder", "60000");
    const std::string refusal = "TFWAGER投票の実行中は終了できません。";
    answer = [&](const std::string& t, unsigned f) {
        if (t != refusal) return 0;
        return ui::message_box(program->frame(), t, "", f);
    };
    bool released = false, settled = false;
    int results_then = -1;
    std::string book_then;
    std::size_t kept_then = 99, lines_then = 99;
    std::chrono::steady_clock::time_point since;
    QTimer box;
    box.setInterval(5);
    QObject::connect(&box, &QTimer::timeout, [&] {
        auto* standing = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!standing || !standing->isVisible() || settled) return;
        if (!released) {
            released = service->cmd("RELEASE /pw_070_i.cgi") == "OK";
            since = std::chrono::steady_clock::now();
            return;
        }
        book_then = testsupport::read_file(win::to_fs_path(get_user_folder() + "kbet.dat"));
        kept_then = tfvote::read_kept_lines(get_user_folder() + "kvoteunk.dat").size();
        lines_then = view()->vote_dialog()->lines().size();
        results_then = results;
        // Settled beneath the box; a bound only so that a fault fails
        // rather than hangs.
        if (book_then.empty() && std::chrono::steady_clock::now() - since < std::chrono::seconds(30)) return;
        settled = !book_then.empty();
        standing->buttons().front()->click();
    });
    box.start();
    vote_held([&] { program->frame()->post(ui::msg::close); }, false);
    box.stop();
    EXPECT_TRUE(released) << "the refusal's box stood while the answer was held";
    EXPECT_TRUE(settled) << "the answer waited for the box";
    EXPECT_NE(book_then.find(racecode(day()[0].race) + "00100000001"), std::string::npos) << book_then;
    EXPECT_EQ(kept_then, 0u) << "the kept file let the bet go before the box was answered";
    EXPECT_EQ(lines_then, 0u);
    EXPECT_EQ(results_then, 0) << "the result shows once the box goes";
    after_the_vote(1);
}

// The race-day program's vote dialog is owned by no window: its frame
// takes F5 and bets handed over while a vote runs. A vote of 51 lines (two
// requests) with F5 (the day loaded again from the service) and a bet of
// another race handed over while its first request waits: the requests
// carry the 51 lines the confirmation named, each once and nothing else;
// the bet handed over stays listed, unsent.
TEST_F(TodayVoteClose, AVoteSendsOnlyWhatWasConfirmedWhateverTheFrameDoesMeanwhile) {
    set_account();
    tfvote::write_hide_terms(1);
    wagertest::Service::setting("TimeoutLadder", "60000");
    ASSERT_TRUE(start());
    auto races = day();
    ASSERT_GE(races.size(), 2u);
    sell({{8, 1, 2, races}});
    view()->refresh();
    // The race of the most runners (11 give 55 pairs), and another.
    const std::size_t big =
        static_cast<std::size_t>(std::max_element(races.begin(), races.end(),
                                                  [](const auto& x, const auto& y) { return x.runners < y.runners; }) -
                                 races.begin());
    const std::size_t small = big == 0 ? 1 : 0;
    view()->follow_link(today::LINK_VOTE, std::to_string(big));
    tfvote::CTfwagerVoteDlg* v = view()->vote_dialog();
    ASSERT_TRUE(v && v->visible());
    // 51 馬連 of that race: every pair a < b of its runners, in order.
    const int runners = races[big].runners;
    std::vector<std::string> confirmed;
    for (int a = 1; a <= runners && confirmed.size() < 51; ++a)
        for (int b = a + 1; b <= runners && confirmed.size() < 51; ++b)
            confirmed.push_back(std::to_string(a) + "-" + std::to_string(b));
    ASSERT_EQ(confirmed.size(), 51u);
    tfbets::BetSlots bets51(51);
    for (const std::string& p : confirmed)
        bets51.push(tfbets::make_betcode(racecode(races[big].race), 3, std::stoi(p),
                                         std::stoi(p.substr(p.find('-') + 1)), 0, 1));
    v->add_betcodes(bets51.data(), bets51.size());
    ASSERT_EQ(v->lines().size(), 51u);
    const auto look = close_vote_results(&results);
    service->cmd("HOLD /pw_070_i.cgi");
    bool held = false;
    testsupport::when_waiting([&] { return !service->requests_to("/pw_070_i.cgi").empty(); },
                              [&](ui::Dialog&) {
                                  held = true;
                                  program->frame()->post(ui::msg::command, today::ID_TODAY_REFRESH, 0);
                                  tfbets::BetSlots other(1);
                                  other.push(tfbets::make_betcode(racecode(races[small].race), 0, 1, 0, 0, 1));
                                  v->add_betcodes(other.data(), 1);
                                  EXPECT_EQ(service->cmd("RELEASE /pw_070_i.cgi"), "OK");
                              });
    v->vote();
    look->stop();
    EXPECT_TRUE(held);
    // What each request carried: 馬連 pairs, decoded from the service's bet
    // codes (kind + 1 at 7, the horses' bits from 9, units at 23).
    std::vector<std::string> sent;
    const auto requests = service->requests_to("/pw_070_i.cgi");
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& q : requests)
        for (int m = 1; m <= 50; ++m) {
            char k[4];
            std::snprintf(k, sizeof k, "%02d", m);
            const std::string c = q.term(k);
            if (c == "0" || c == "<absent>") continue;
            EXPECT_EQ(c.substr(7, 2), "04") << c;
            EXPECT_EQ(c.substr(23, 4), "0001") << c;
            std::vector<int> h;
            for (int bit = 0; bit < 36; ++bit)
                if (std::stoi(c.substr(9 + static_cast<std::size_t>(bit / 8) * 2, 2), nullptr, 16) &
                    (0x80 >> (bit % 8)))
                    h.push_back(bit % 18 + 1);
            ASSERT_EQ(h.size(), 2u) << c;
            sent.push_back(std::to_string(h[0]) + "-" + std::to_string(h[1]));
        }
    EXPECT_EQ(sent, confirmed);
    EXPECT_EQ(results, 2);
    // F5 loaded the day again from the service while the vote ran: the menu
    // asked for between the two vote requests.
    std::vector<std::string> paths;
    for (const auto& q : service->requests()) paths.push_back(q.path.substr(0, q.path.find('?')));
    const auto first_vote = std::find(paths.begin(), paths.end(), "/pw_070_i.cgi");
    const auto second_vote = std::find(first_vote + 1, paths.end(), "/pw_070_i.cgi");
    EXPECT_NE(std::find(first_vote, second_vote, "/pw_020_i.cgi"), second_vote) << testing::PrintToString(paths);
    ASSERT_EQ(v->lines().size(), 1u) << "the bet handed over meanwhile waits";
    EXPECT_EQ(std::string(v->lines()[0].racecode, 12), racecode(races[small].race));
    EXPECT_EQ(v->lines()[0].state, tfvote::LineState::ready);
}

// On a real X server with openbox: Alt+F4 on the race-day window, which
// openbox sends it as WM_DELETE_WINDOW.
TEST_F(TodayVoteClose, OnXOpenboxsCloseWaitsForTheVote) {
    std::string skipped;
    if (!testsupport::on_openbox_display(skipped)) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    vote_held([&] {
        EXPECT_TRUE(testsupport::close_as_the_window_manager(*program->frame()->widget(),
                                                             [&] { return refusals() == 1; }));
        shot(*program->frame(), "today_close_during_vote.png");
        EXPECT_EQ(closes, 0);
    });
    after_the_vote(1);
}

}  // namespace
