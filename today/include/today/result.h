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

class CRaceResultDlg : public ui::Dialog {
public:
    enum : int { IDD = 139, IDC_BROWSER = 1004 };
    static constexpr const char* title = "競走成績";
    CRaceResultDlg();
    ~CRaceResultDlg() override;

    // Loads the address into the view; false when it could not.
    bool navigate(const std::string& address);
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
