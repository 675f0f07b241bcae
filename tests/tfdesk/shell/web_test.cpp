// The web window, offscreen: one window that the command focuses again,
// its place, the home page from a loopback server and its links going to
// the user's browser.
#include <gtest/gtest.h>

#include "desk_fixture.h"
#include "held_server.h"
#include "server_wait_window.h"
#include "tfdesk/shell/dialogs.h"
#include "tfdesk/shell/ids.h"
#include "ui/shell.h"
#include "web_peer.h"

namespace {

using namespace desktest;
using tfdesk::CPhotoPaddockDlg;

class DeskWeb : public DeskTest {
protected:
    CPhotoPaddockDlg* open_web() {
        frame().run_command(tfdesk::ID_WEB_WINDOW);
        return frame().web_dialog();
    }
};

// The page in Shift_JIS, as the maker's server sends it.
std::string home_page() {
    return "<html><body><p>ようこそターフォラへ</p><a href=\"/cd-rom/support.html\">サポート</a></body></html>";
}

TEST_F(DeskWeb, TheCommandOpensOneWindowWithTheHomePageAndItsLinksGoToTheBrowser) {
    guitest::Opener opener("desk-web");
    WebPeer web;
    web.set("/", 200, home_page());
    start("web-home", [&](const fs::path&) { DeskFolder::set_option("HELPSERVER", web.url()); });
    CPhotoPaddockDlg* d = open_web();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->text(), "Webウィンドウ");
    EXPECT_EQ(d->parent(), nullptr) << "owned by the desktop";
    ASSERT_TRUE(loop_until([&] { return d->browser().page_text().find("ようこそターフォラへ") != std::string::npos; }))
        << win::cp932_to_utf8(d->browser().page_text());
    EXPECT_EQ(d->browser().url(), web.url() + "/");
    d->move({60, 60, 60 + 520, 60 + 360});
    guitest::app().process_events();
    EXPECT_EQ(d->browser().client_rect(), d->client_rect()) << "the page fills the window";
    EXPECT_TRUE(save_shot(*d, "web.png"));
    // Again: the same window, brought forward.
    ui::Handle h = d->handle();
    EXPECT_EQ(open_web(), d);
    EXPECT_EQ(d->handle(), h);
    EXPECT_TRUE(d->visible());
    // A link and the browser button open the page's addresses outside.
    EXPECT_TRUE(d->browser().follow("/cd-rom/support.html"));
    EXPECT_TRUE(d->browser().open_in_browser());
    EXPECT_EQ(opener.lines(2), (std::vector<std::string>{"1|" + web.url() + "/", "1|" + web.url() + "/cd-rom/support.html"}));
    EXPECT_TRUE(folder->boxes.empty());
}

TEST_F(DeskWeb, TheWindowKeepsItsPlaceAndGoesWithTheFrame) {
    start("web-place");
    CPhotoPaddockDlg* d = open_web();
    ASSERT_NE(d, nullptr);
    d->move({120, 130, 120 + 500, 130 + 360});
    ui::WindowPlacement before = ui::get_window_placement(*d);
    d->send(ui::msg::close);
    EXPECT_EQ(frame().web_dialog(), nullptr);
    auto stored = ui::parse_placement(DeskFolder::setting("Settings", "WndPosWeb"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->normal, before.normal);
    d = open_web();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ui::get_window_placement(*d).normal, before.normal);
    ui::Handle h = d->handle();
    frame().send(ui::msg::close);
    EXPECT_EQ(ui::Window::from_handle(h), nullptr);
}

TEST_F(DeskWeb, AHomePageThatCannotBeFetchedLeavesAnEmptyWindow) {
    WebPeer web;
    start("web-missing", [&](const fs::path&) { DeskFolder::set_option("HELPSERVER", web.url()); });
    CPhotoPaddockDlg* d = open_web();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(loop_until([&] { return !web.requests().empty(); }));
    guitest::app().process_events();
    EXPECT_EQ(d->browser().page_text(), "");
    EXPECT_TRUE(folder->boxes.empty());
}

// The home page waits for its server off the window's thread, under the
// wait's window over the web window: 中止 stops it, the window left empty
// and nothing said.
TEST_F(DeskWeb, TheHomePagesFetchWaitsAndStops) {
    testsupport::HeldServer held;
    start("web-wait", [&](const fs::path&) { DeskFolder::set_option("HELPSERVER", held.url("http", "")); });
    bool stopped = false;
    testsupport::when_waiting([&] { return held.accepted() >= 1; }, [&](ui::Dialog& w) {
        QPushButton* stop = testsupport::stop_button(w);
        ASSERT_NE(stop, nullptr);
        ASSERT_NE(frame().web_dialog(), nullptr);
        EXPECT_EQ(w.widget()->parentWidget()->window(), frame().web_dialog()->widget()) << "over the web window";
        EXPECT_TRUE(save_shot(w, "web_wait.png"));
        stop->click();
        stopped = true;
    });
    CPhotoPaddockDlg* d = open_web();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(loop_until([&] { return stopped && testsupport::server_wait_dialog() == nullptr; }));
    EXPECT_EQ(frame().web_dialog(), d);
    EXPECT_EQ(d->browser().page_text(), "");
    EXPECT_TRUE(folder->boxes.empty());
}

// Left alone, the wait ends at the web client's time-out (15 seconds): the
// window stays empty and nothing is said, as for any page that cannot be
// fetched.
TEST_F(DeskWeb, AHomePageThatNeverComesEndsAtTheTimeOut) {
    testsupport::HeldServer held;
    start("web-timeout", [&](const fs::path&) { DeskFolder::set_option("HELPSERVER", held.url("http", "")); });
    bool waited = false;
    testsupport::when_waiting([&] { return held.accepted() >= 1; }, [&](ui::Dialog&) { waited = true; });
    CPhotoPaddockDlg* d = open_web();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(loop_until([&] { return waited && testsupport::server_wait_dialog() == nullptr; }, 60000));
    EXPECT_EQ(held.accepted(), 1);
    EXPECT_EQ(d->browser().page_text(), "");
    EXPECT_TRUE(folder->boxes.empty());
}

}  // namespace
