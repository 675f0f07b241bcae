// The web view: a page from a loopback server, its image, no scripts, and
// links and the button through the user's opener.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "gui_support.h"
#include "held_server.h"
#include "net/stop.h"
#include "ui/app.h"
#include "ui/webview.h"
#include "win/msgbox.h"
#include "win/text.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;

// A loopback HTTP server of fixed pages, counting the requests per path.
class PageServer {
public:
    // Filled before start() and left alone afterwards: the server's thread reads it without the
    // lock.
    std::map<std::string, std::pair<std::string, std::string>> pages;  // path -> (type, body)
    // Port 0 in the zeroed address lets the system pick a free port, which getsockname then reads
    // back. The socket listens from here on, so port() is valid and connections queue even before
    // start() runs the accepting thread.
    PageServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        listen(fd_, 16);
    }
    void start() {
        thread_ = std::thread([this] { run(); });
    }
    // The order matters: the flag is set first, then the shutdown wakes a thread blocked in
    // accept, whose error ends run(). The join comes before the members the thread uses are
    // destroyed; without start() there is no thread to join.
    ~PageServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    int hits(const std::string& path) {
        std::lock_guard l(m_);
        // A path nobody asked for is entered here with a count of 0.
        return counts_[path];
    }

private:
    // Serves one connection at a time, with one answer each, until the flag is set or accept
    // fails.
    void run() {
        while (!stop_) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string req;
            char buf[4096];
            // A request may arrive in pieces, so reading goes on up to the blank line that ends
            // the headers; the end of the connection or an error stops it too.
            while (req.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            // Position 4 is just past "GET ". For "GET /mark.png HTTP/1.1" the next space is at
            // 13, so 9 characters are taken: "/mark.png". A query string would stay part of the
            // path.
            std::string path = req.substr(4, req.find(' ', 4) - 4);
            {
                std::lock_guard l(m_);
                // Counted before the answer is written, so a client holding its answer finds its
                // request in hits(). Paths that get a 404 count as well.
                ++counts_[path];
            }
            std::string out;
            auto it = pages.find(path);
            if (it == pages.end()) {
                out = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            } else {
                out = "HTTP/1.1 200 OK\r\nContent-Type: " + it->second.first + "\r\nContent-Length: " +
                      std::to_string(it->second.second.size()) + "\r\nConnection: close\r\n\r\n" + it->second.second;
            }
            // write may take only part of the data; the rest follows from where it stopped.
            for (std::size_t at = 0; at < out.size();) {
                ssize_t n = write(c, out.data() + at, out.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            close(c);
        }
    }
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex m_;
    std::map<std::string, int> counts_;
};

// The application must exist before a test creates its first widget.
class UiViews : public testing::Test {
protected:
    void SetUp() override { guitest::app(); }
};

TEST_F(UiViews, ALoopbackPageInTheWebViewAndItsLinkToTheOpener) {
    PageServer server;
    QImage mark(20, 10, QImage::Format_RGB32);
    mark.fill(QColor(0, 0, 255));
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    mark.save(&b, "PNG");
    // The script would add SCRIPT_RAN to the text if it ran, which makes its absence below the
    // proof. The link's &amp; is HTML's way to write the plain & expected at the opener.
    server.pages["/race.html"] = {"text/html; charset=Shift_JIS",
                                  "<html><body><h1>北星記念</h1><table><tr><td>1</td><td>キングロハツ</td></tr></table>"
                                  "<img src=\"mark.png\"><a href=\"odds.html?r=1&amp;x=2\">オッズ</a>"
                                  "<script>document.write('SCRIPT_RAN')</script></body></html>"};
    server.pages["/mark.png"] = {"image/png", png.toStdString()};
    server.start();

    guitest::Opener opener("ui");
    WebView web;
    ASSERT_TRUE(web.create(nullptr, ws::overlapped | ws::caption | ws::visible, {0, 0, 500, 400}, "web"));
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    // load() fetches into a Page and show() puts it in the view, answering false for a page that
    // failed.
    ASSERT_TRUE(web.show(WebView::load(base + "/race.html")));
    std::string text = web.page_text();
    EXPECT_NE(text.find("北星記念"), std::string::npos) << text;
    EXPECT_NE(text.find("キングロハツ"), std::string::npos);
    EXPECT_EQ(text.find("SCRIPT_RAN"), std::string::npos) << "no scripts";
    web.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("ui") / "webview.png").string()));
    // Exactly 1: the image was fetched, and not a second time for drawing or for the screenshot.
    EXPECT_EQ(server.hits("/mark.png"), 1) << "the image came through our client";
    // Refused and failed addresses leave the page.
    EXPECT_FALSE(web.show(WebView::load("ftp://127.0.0.1/x")));
    EXPECT_FALSE(web.show(WebView::load("javascript:alert(1)")));
    // The server knows no such path and answers 404, so this one fails after a complete exchange,
    // unlike the two addresses above.
    EXPECT_FALSE(web.show(WebView::load(base + "/missing.html")));
    EXPECT_NE(web.page_text().find("北星記念"), std::string::npos);
    // The link, as the user clicks it, and the button.
    auto* browser = web.widget()->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    // The signal is emitted directly, which spares the test from finding the link's place on the
    // screen. The address is relative, and the opener must get it resolved against the shown page.
    emit browser->anchorClicked(QUrl(QStringLiteral("odds.html?r=1&x=2")));
    // The button hands over the address of the page itself, the second line expected below.
    web.widget()->findChild<QPushButton*>()->click();
    auto lines = opener.lines(2);
    std::vector<std::string> want = {"1|" + base + "/odds.html?r=1&x=2", "1|" + base + "/race.html"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lines, want);
}

// A page that cannot be fetched says why and is not shown: the server's
// status, the network's words with their code for a server that refuses
// the connection, and the stop's for a fetch stopped while a server holds
// it (a window's server wait stops it so, off the window's thread).
TEST_F(UiViews, AFailedFetchSaysWhyAndLeavesThePage) {
    PageServer server;
    server.pages["/race.html"] = {"text/html; charset=Shift_JIS", "<html><body><p>北星記念</p></body></html>"};
    server.start();
    WebView web;
    ASSERT_TRUE(web.create(nullptr, ws::overlapped | ws::caption | ws::visible, {0, 0, 300, 200}, "web"));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    WebView::Page shown = WebView::load(base + "/race.html");
    EXPECT_TRUE(shown.ok);
    EXPECT_EQ(shown.error, "");
    ASSERT_TRUE(web.show(shown));

    WebView::Page missing = WebView::load(base + "/missing.html");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "HTTP 404");
    EXPECT_FALSE(web.show(missing));

    // A port nobody listens on: the socket bound, then closed.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    // The system picked this port as free; with the socket closed nothing listens there, so a
    // connection is refused at once instead of timing out.
    close(fd);
    WebView::Page refused = WebView::load("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/race.html");
    EXPECT_FALSE(refused.ok);
    // ERROR_INTERNET_CANNOT_CONNECT
    EXPECT_NE(refused.error.find(" [CODE=12029]"), std::string::npos) << win::cp932_to_utf8(refused.error);
    // Longer than the code alone, so some words must stand beside it.
    EXPECT_GT(refused.error.size(), std::string(" [CODE=12029]").size()) << "with the network's words";

    testsupport::HeldServer held;
    net::Stop stop;
    WebView::Page stopped;
    std::thread fetch([&] {
        // The scope is made on the fetching thread and lasts for the load, while the stop itself
        // belongs to the test, which requests it from outside.
        net::StopScope scope(stop);
        stopped = WebView::load(held.url("http", "/race.html"));
    });
    // Waits until the server holds the request, so that the stop meets a fetch under way and not
    // one yet to begin.
    held.await(1);
    stop.request();
    // Only after the join may the page be read: the other thread writes it without a lock.
    fetch.join();
    EXPECT_FALSE(stopped.ok);
    // ERROR_INTERNET_OPERATION_CANCELLED
    EXPECT_NE(stopped.error.find(" [CODE=12017]"), std::string::npos) << win::cp932_to_utf8(stopped.error);
    EXPECT_FALSE(web.show(stopped));
    EXPECT_NE(web.page_text().find("北星記念"), std::string::npos) << web.page_text();
    // After three failed fetches the view still has the address of the first page, not just its
    // text.
    EXPECT_EQ(web.url(), base + "/race.html");
}

// A fetched page's links open only web addresses: a file, script, mail or
// other address is refused with a warning and never reaches the opener.
TEST_F(UiViews, LinksToOtherSchemesAreRefusedWithAWarning) {
    PageServer server;
    server.pages["/links.html"] = {"text/html; charset=Shift_JIS",
                                   "<html><body><a href=\"file:///etc/passwd\">設定</a></body></html>"};
    server.start();
    struct Shown {
        std::string text;
        unsigned flags;
    };
    std::vector<Shown> shown;
    // Puts the former hook back however the test ends, a failed ASSERT included. Declared after
    // the list its lambda writes to, it is destroyed first, so the hook never outlives the list.
    struct Hook {
        win::MessageBoxHook old;
        ~Hook() { win::set_message_box_hook(old); }
    } hook{win::set_message_box_hook([&shown](void*, std::string_view text, std::string_view, unsigned flags) {
        shown.push_back({std::string(text), flags});
        return win::id_ok;
    })};
    guitest::Opener opener("ui-links");
    WebView web;
    ASSERT_TRUE(web.create(nullptr, ws::overlapped | ws::caption | ws::visible, {0, 0, 300, 200}, "web"));
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    ASSERT_TRUE(web.show(WebView::load(base + "/links.html")));
    auto* browser = web.widget()->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    // Besides foreign schemes these hold spellings a plain prefix check could miss: capitals,
    // file: with a single slash, and http or https addresses that name no host.
    const char* const refused[] = {"file:///etc/passwd",  "FILE:///etc/passwd",   "file:/etc/passwd",
                                   "file://localhost/etc", "javascript:alert(1)",  "mailto:a@example.com",
                                   "ftp://127.0.0.1/x",    "data:text/html,x",     "smb://host/share",
                                   "http:odds.html",       "https:///no-host"};
    for (const char* href : refused) {
        SCOPED_TRACE(href);
        // Each address is tried twice, through follow() and through a click, and each try must add
        // one warning: two more than before.
        std::size_t before = shown.size();
        EXPECT_FALSE(web.follow(href));
        // And as the user clicks it on the page.
        emit browser->anchorClicked(QUrl(QString::fromUtf8(href)));
        ASSERT_EQ(shown.size(), before + 2);
        for (std::size_t i = before; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].text, "このリンクは開けません。\nブラウザで開けるのは http と https のアドレスだけです。");
            EXPECT_EQ(shown[i].flags, win::mb_ok | win::mb_iconwarning);
        }
    }
    // Web addresses still open, a relative one resolved against the page.
    EXPECT_TRUE(web.follow("odds.html?r=1"));
    // QUrl writes the scheme in lower case, hence https in the expected line.
    emit browser->anchorClicked(QUrl(QStringLiteral("HTTPS://example.invalid/x")));
    // Still two for each of the 11 refused addresses, 22 in all: the two web addresses raised no
    // warning.
    EXPECT_EQ(shown.size(), 2 * std::size(refused));
    std::vector<std::string> want = {"1|" + base + "/odds.html?r=1", "1|https://example.invalid/x"};
    std::sort(want.begin(), want.end());
    // Just these two lines, so none of the refused addresses reached the opener. The expected ones
    // are sorted to make the comparison independent of the order written above.
    EXPECT_EQ(opener.lines(2), want);
}

}  // namespace
