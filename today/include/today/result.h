#pragma once
// The race-result dialog (139 "競走成績"): a race's page of the race-flash
// service in a web view over the client area; a second result replaces the
// page in the same window. Pages load only over verified https and show no
// scripts; the host is the FLASHSERVER setting's alone.
#include <memory>
#include <string>

#include "ui/dialog.h"
#include "ui/webview.h"

namespace today {

// The address of a page of the flash list ("" when the name or the setting
// is not fit: a page name of the list's rules on an https server).
std::string result_address(const std::string& page);

enum class ResultCheck { published, not_yet, no_answer };
// HEAD of the page: published when its Last-Modified date is on or after
// the race date (yyyymmdd); no_answer with the network's words in why when
// the server gave none (nothing asked of a page or setting unfit). Touches
// no window: it runs off the window's thread.
ResultCheck check_result_page(const std::string& page, int race_date, std::string* why = nullptr);

enum class ResultPage { shown, stopped, failed };
// The first text of the page's wait, and the words of a page that could
// not be fetched (the network's or the server's follow on a line of their
// own).
inline constexpr const char* page_waiting = "ページを取得しています";
inline constexpr const char* result_page_failed = "成績ページを取得できませんでした。";

class CRaceResultDlg : public ui::Dialog {
public:
    enum : int { IDD = 139, IDC_BROWSER = 1004 };
    static constexpr const char* title = "競走成績";
    CRaceResultDlg();
    ~CRaceResultDlg() override;

    // Loads the address into the view, waiting for it over owner (the
    // progress window with 中止 and Esc): shown; stopped by the user; or
    // failed, the page left as it was and why in why (the network's words
    // or the server's status, "" for an address not fit).
    ResultPage navigate(const std::string& address, ui::Window* owner, std::string* why = nullptr);
    ui::WebView* browser() const { return web_.get(); }

protected:
    bool on_init_dialog() override;
    void on_size(int type, int cx, int cy) override;
    void on_close() override;
    void on_cancel() override;
    void on_ok() override;

private:
    std::unique_ptr<ui::WebView> web_;
};

}  // namespace today
