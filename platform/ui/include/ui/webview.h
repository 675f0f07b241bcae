#pragma once
// A simple web page in a window: text, tables and images (no scripts),
// fetched by the suite's own HTTP client over http or https; its links and
// its "ブラウザで開く" button open the address in the user's browser.
#include <memory>
#include <string>
#include <string_view>

#include "ui/window.h"

namespace ui {

class WebView : public Window {
public:
    WebView();
    ~WebView() override;
    // Loads and shows the page at an http or https address (CP932); false,
    // with the page left as it was, for another scheme or a failed fetch.
    bool navigate(std::string_view url_cp932);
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
    // Fetches a body over http(s) (CP932 address); empty on failure.
    static std::string fetch(std::string_view url_cp932, std::string* content_type = nullptr);

protected:
    QWidget* make_widget(QWidget* parent) override;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::string url_;
};

}  // namespace ui
