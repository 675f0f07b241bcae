// The race-result dialog and the check of a result page.
#include "today/result.h"

#include <cstring>

#include "today/CTodayDoc.h"
#include "today/CTodayView.h"
#include "tflogic/server_wait.h"
#include "tfwire/http.h"
#include "tfwire/zwerror.h"

namespace today {

using namespace ui;

namespace {

DialogTemplate result_template() {
    DialogTemplate t;
    t.id = CRaceResultDlg::IDD;
    t.caption = CRaceResultDlg::title;
    t.style = ws::popup | ws::caption | ws::sys_menu | ws::thick_frame | ws::minimize_box | ws::maximize_box;
    t.cx = 358;
    t.cy = 371;
    return t;
}
const DialogTemplate& tpl() {
    static const DialogTemplate t = result_template();
    return t;
}
const TemplateRegistration reg(tpl());

}  // namespace

// Checks the page name by parsing it as a flash line, with twelve zeros as the second field. Gives
// an empty string for a name that does not parse or a server that is not https.
std::string result_address(const std::string& page) {
    FlashEntry e;
    if (!parse_flash_line(page + ",000000000000", e)) return {};
    std::string server = flash_server();
    if (server.compare(0, 8, "https://") != 0) return {};
    while (!server.empty() && server.back() == '/') server.pop_back();
    return server + "/sokuhou/" + page;
}

// Asks for the page's headers and compares its last change with the race day. The why text is set
// only when the request itself fails.
ResultCheck check_result_page(const std::string& page, int race_date, std::string* why) {
    std::string address = result_address(page);
    if (address.empty()) return ResultCheck::no_answer;
    void* body = ZWHTTP_Head(address.data(), nullptr, 0, nullptr, nullptr);
    if (!body) {
        char text[1024] = "";
        ZW_GetLastError(text);
        if (why) *why = text;
        return ResultCheck::no_answer;
    }
    ZWHTTP_DataFree(body);
    // Zeroed first, so a date that is not filled in counts as 0 and reads as not yet published.
    SYSTEMTIME t{};
    ZWHTTP_GetLastModified(&t);
    // Packed as a number that sorts by day: 27 May 2012 becomes 20120527, the form race_date must
    // have.
    const int date = t.wYear * 10000 + t.wMonth * 100 + t.wDay;
    return date >= race_date ? ResultCheck::published : ResultCheck::not_yet;
}

CRaceResultDlg::CRaceResultDlg() : Dialog(tpl()) {}

CRaceResultDlg::~CRaceResultDlg() {
    web_.reset();
    destroy();
}

bool CRaceResultDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    set_icon(program_icon());
    web_ = std::make_unique<WebView>();
    web_->create(this, ws::child_visible, client_rect(), "", IDC_BROWSER);
    return true;
}

// Loads the page during a wait and then shows it. Addresses that are not https are refused before
// anything is fetched.
ResultPage CRaceResultDlg::navigate(const std::string& address, Window* owner, std::string* why) {
    if (!web_ || address.compare(0, 8, "https://") != 0) return ResultPage::failed;
    WebView::Page page;
    const Handle self = handle();
    // The page and its images come off the window's thread, under the
    // wait's window over the one the user asked from.
    if (!wait_for_server(owner, page_waiting, [&] { page = WebView::load(address); }, ServerStop::allowed))
        return ResultPage::stopped;
    // The dialog may have gone during the wait. The handle was saved beforehand, so this test
    // touches no member until the window is known to be this one.
    if (Window::from_handle(self) != this || !web_) return ResultPage::failed;
    if (!web_->show(page)) {
        if (why) *why = page.error;
        return ResultPage::failed;
    }
    return ResultPage::shown;
}

void CRaceResultDlg::on_size(int type, int cx, int cy) {
    Dialog::on_size(type, cx, cy);
    // Sizes can arrive before on_init_dialog() has made the browser.
    if (web_ && web_->is_created()) {
        Rect r = web_->window_rect();
        Point tl = screen_to_client({r.left, r.top});
        web_->move({tl.x, tl.y, tl.x + cx, tl.y + cy});
    }
}

// Hides instead of destroying, so the browser stays ready for the next navigate().
void CRaceResultDlg::on_close() { show(sw::hide); }
void CRaceResultDlg::on_cancel() { show(sw::hide); }
void CRaceResultDlg::on_ok() {}

}  // namespace today
