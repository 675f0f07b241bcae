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
#include <QWindow>

#include <chrono>

#include "held_server.h"
#include "server_wait_window.h"

#include <functional>
#include <memory>
#include "tfbets/betcode.h"
#include "tflogic/userfile.h"
#include "tfvote/CRefundDlg.h"
#include "tfvote/CTfwagerVoteDlg.h"
#include "tfvote/kept_lines.h"
#include "tfvote/vote_dialogs.h"
#include "tfwire/http.h"
#include "today/ids.h"
#include "today/result.h"
#include "ui/bars.h"
#include "ui/controls.h"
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

// A vote in flight holds the program's close. The service holds the vote's
// answer until the case has asked the frame to close; each time it says it
// cannot and stays. Then the vote ends: the bet is booked and nothing is
// kept; and the close goes through.
class TodayVoteClose : public TodayWorld {
protected:
    // Votes one 単勝 of the day's first race with the service holding the
    // answer; while_held runs as the vote waits for it (its request in).
    void vote_held(const std::function<void()>& while_held) {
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
        QTimer look;
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* r = dynamic_cast<tfvote::CTfwagerVoteResultDlg*>(ui::Window::from_widget(w));
                    r && w->isVisible()) {
                    ++results;
                    r->button(ui::id::ok)->click();
                }
        });
        look.start();
        bool held = false;
        testsupport::when_waiting([&] { return !service->requests_to("/pw_070_i.cgi").empty(); },
                                  [&](ui::Dialog&) {
                                      held = true;
                                      EXPECT_TRUE(v->voting());
                                      while_held();
                                      EXPECT_EQ(service->cmd("RELEASE /pw_070_i.cgi"), "OK");
                                  });
        v->vote();
        look.stop();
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
