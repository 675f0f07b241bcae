#pragma once
// A simple web page in a window: text, tables and images (no scripts),
// fetched by the suite's own HTTP client over http or https; its links and
// its "ブラウザで開く" button open the address in the user's browser.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ui/window.h"

namespace ui {

class WebView : public Window {
public:
    WebView();
    ~WebView() override;
    // A page and its images as fetched, ready to show.
    struct Page {
        bool ok = false;
        std::string url;  // CP932
        std::string content_type, body;
        std::map<std::string, std::string> images;  // resolved address (UTF-8) -> bytes
        // Why a fetch of the page failed (CP932): the network's words with
        // their code ("... [CODE=12002]"), or the server's status ("HTTP
        // 404"); "" when it did not fail or nothing was asked.
        std::string error;
    };
    // Fetches the page at an http or https address (CP932) and the images
    // it shows, on any thread (no window is touched): a window waits for it
    // off its thread under its server wait (tflogic's wait_for_server),
    // which may stop it. Not ok for another scheme or a failed fetch of the
    // page.
    static Page load(std::string_view url_cp932);
    // Shows a loaded page; false, with the page left as it was, when it is
    // not ok. Images not in it show as missing: nothing is fetched here.
    bool show(const Page& page);
    const std::string& url() const { return url_; }
    // The page's text as shown (CP932).
    std::string page_text() const;
    // The address a link points to, resolved against the page (CP932).
    std::string resolve(std::string_view href_cp932) const;
    // What the user's click on a link does: open it in the browser. Only an
    // http or https address opens; any other is refused with a warning.
    bool follow(std::string_view href_cp932);
    // The button: the page itself in the browser.
    bool open_in_browser();
    // Most bytes a page or image may have.
    static constexpr std::size_t max_bytes = 8 * 1024 * 1024;
    // Fetches a body over http(s) (CP932 address); empty on failure, with
    // its words in error when given (as Page::error).
    static std::string fetch(std::string_view url_cp932, std::string* content_type = nullptr,
                             std::string* error = nullptr);

protected:
    QWidget* make_widget(QWidget* parent) override;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::string url_;
};

}  // namespace ui
