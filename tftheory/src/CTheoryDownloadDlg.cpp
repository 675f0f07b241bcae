// The download dialog "理論のダウンロード" (133): the maker's theory list
// and the theory files the user ticks, fetched over HTTPS into the user's
// folder and imported. What comes from the server is data: a listed file
// name is used only when it is one plain name of a .utv file, each body has
// a size limit and is written whole under that name, and a file is read by
// read_theory alone.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "net/error.h"
#include "templates.h"
#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/server_wait.h"
#include "tflogic/theoryfile.h"
#include "tflogic/userfile.h"
#include "tftheory/dialogs.h"
#include "tftheory/util.h"
#include "tfwire/http.h"
#include "tfwire/zwerror.h"
#include "ui/controls.h"

namespace tftheory {

using namespace ui;

namespace {

constexpr unsigned info_icon = win::mb_ok | win::mb_iconinformation;

// The transfer in progress: its limit, the bytes received so far and
// whether it was stopped for the limit.
struct Transfer {
    std::size_t limit = 0;
    std::size_t received = 0;
    bool too_big = false;
};
Transfer transfer;

int limit_callback(int received, int, const char*) {
    transfer.received = static_cast<std::size_t>(received > 0 ? received : 0);
    if (transfer.received > transfer.limit) {
        transfer.too_big = true;
        return 1;
    }
    return 0;
}

struct Fetched {
    bool ok = false;
    int status = 0;  // the server's status after an answer other than 200, else 0
    bool too_big = false;
    std::string timed_out;  // the client's words when the server never answered in time
    std::string body;
};

// The client's code of a request the server did not answer in time.
constexpr int timeout_code = 100000 + net::kTimeout;

// One GET of at most limit bytes.
Fetched fetch(const std::string& url, std::size_t limit) {
    transfer = Transfer{limit, 0, false};
    std::vector<char> address(url.begin(), url.end());
    address.push_back('\0');
    Fetched f;
    auto* body = static_cast<char*>(ZWHTTP_Get(address.data(), limit_callback, 0, nullptr, nullptr));
    if (!body) {
        int code = ZW_GetLastError(nullptr);
        f.status = code >= 10000 && code < 11000 ? code - 10000 : 0;
        if (code == timeout_code) f.timed_out = net::error_text(net::kTimeout);
        f.too_big = transfer.too_big;
        return f;
    }
    // The callback saw every piece: what it counted last is the body.
    f.body.assign(body, std::min(transfer.received, static_cast<std::size_t>(get_rec_size(body))));
    ZWHTTP_DataFree(body);
    f.ok = true;
    return f;
}

}  // namespace

std::string CTheoryDownloadDlg::local_folder() {
    std::string user = get_user_folder();
    if (user.empty()) return {};
    make_directory(user.c_str());
    std::string folder = user + "DownloadTheory\\";
    make_directory(folder.c_str());
    return is_direxist(folder.c_str()) ? folder : std::string();
}

CTheoryDownloadDlg::CTheoryDownloadDlg(Window* parent) : Dialog(download_template()) {
    (void)parent;
    use_control<CSortListCtrl>(IDC_DL_LIST);
}

CTheoryDownloadDlg::~CTheoryDownloadDlg() { destroy(); }

CSortListCtrl& CTheoryDownloadDlg::list() const { return *static_cast<CSortListCtrl*>(list_view(IDC_DL_LIST)); }

bool CTheoryDownloadDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    CSortListCtrl& l = list();
    l.SetColumns({{"理論名", 0, scale_width(245, dialog_font())}, {"更新日", 0, scale_width(90, dialog_font())},
                  {"ファイル名", 0, 0}});
    l.set_extended_style(lvs_ex::check_boxes | lvs_ex::full_row_select);
    folder_ = local_folder();
    server_ = web_server();
    fetch_list();
    return true;
}

void CTheoryDownloadDlg::fetch_list() {
    CSortListCtrl& l = list();
    l.delete_all_items();
    if (folder_.empty()) {
        show_message(this, info_icon, "ダウンロード先のフォルダを作成できませんでした。");
        return;
    }
    // Plain HTTP could hand anyone's list and files in; nothing is asked of
    // a server that is not HTTPS.
    if (!is_https(server_)) {
        show_message(this, info_icon, "理論のダウンロードは https:// で始まるサーバーからだけ行います。\n%s",
                     server_.c_str());
        return;
    }
    // Off the window's thread, over the window that opened this one (this
    // one shows once its list is in).
    Fetched f;
    if (!wait_for_server(
            parent(), "理論リストを取得しています",
            [&] { f = fetch(server_ + list_path + list_file_name, list_limit); }, ServerStop::allowed))
        return;
    if (f.too_big) {
        show_message(this, info_icon, "理論リストが大きすぎるため取得を中止しました。");
        return;
    }
    if (!f.ok) {
        show_message(this, info_icon, "理論リストの取得に失敗しました。[%d]%s%s", f.status,
                     f.timed_out.empty() ? "" : "\n", f.timed_out.c_str());
        return;
    }
    replace_file_whole(folder_ + list_file_name, f.body);
    ParsedList parsed = parse_theory_list(f.body);
    for (const ListRow& r : parsed.rows) l.InsertRow(-1, {r.name, r.date, r.file});
    l.Sort(1, true, Compare::text);
    if (parsed.unsafe > 0)
        show_message(this, info_icon, "%d件の理論はファイル名が正しくないため一覧に表示しません。", parsed.unsafe);
}

LResult CTheoryDownloadDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id != IDC_DL_LIST) return Dialog::on_notify(hdr);
    CSortListCtrl& l = list();
    if (hdr.code == lvn::column_click) {
        l.HeaderClick(reinterpret_cast<const ListNotify&>(hdr).column, Compare::text);
        return 0;
    }
    if (hdr.code == lvn::key_down && current_key_modifiers() == fvirt::control) {
        unsigned vk = reinterpret_cast<const ListKeyDown&>(hdr).vk;
        if (vk == 'A' || vk == 'S')
            for (int i = 0; i < l.item_count(); ++i) l.set_check(i, vk == 'A');
        return 0;
    }
    return Dialog::on_notify(hdr);
}

void CTheoryDownloadDlg::on_ok() {
    CSortListCtrl& l = list();
    struct Ticked {
        int row;
        std::string name, file, reason;
        bool fetched = false;
    };
    std::vector<Ticked> ticked;
    for (int i = 0; i < l.item_count(); ++i)
        if (l.check(i)) ticked.push_back({i, l.Text(i, 0), l.Text(i, 2), {}, false});
    // Only what is fetched now, whole and with status 200, is imported; an
    // older copy of a name that failed is left alone. The transfers run off
    // the window's thread; a stop leaves the rest unasked and unsaid.
    std::size_t asked = 0;
    auto job = [&] {
        for (Ticked& t : ticked) {
            if (CBusyWnd::progress(t.name.c_str(), 0, 0) != 0) return;
            char reason[400] = {};
            if (!safe_theory_file_name(t.file)) {
                std::snprintf(reason, sizeof reason, "ファイル名が正しくありません");
            } else if (Fetched f = fetch(server_ + list_path + t.file, theory_file_limit); f.too_big) {
                std::snprintf(reason, sizeof reason, "ファイルが大きすぎます（%dKBまで）",
                              static_cast<int>(theory_file_limit / 1024));
            } else if (!f.ok) {
                std::snprintf(reason, sizeof reason, "ダウンロードに失敗しました[%d]%s%s", f.status,
                              f.timed_out.empty() ? "" : " ", f.timed_out.c_str());
            } else if (!replace_file_whole(folder_ + t.file, f.body)) {
                std::snprintf(reason, sizeof reason, "保存できませんでした");
            } else {
                t.fetched = true;
            }
            t.reason = reason;
            ++asked;
        }
    };
    const bool whole = wait_for_server(this, "理論をダウンロードしています", job, ServerStop::allowed);
    std::string failures;
    {
        WaitCursor wait;
        for (std::size_t k = 0; k < ticked.size(); ++k) {
            const Ticked& t = ticked[k];
            if (!t.fetched) {
                // The one the stop cut short is not a failure of its own.
                if (k < asked && (whole || k + 1 < asked)) failures += t.name + "（" + t.file + "）: " + t.reason + "\n";
                continue;
            }
            l.ClearSelection();
            l.SelectRow(t.row);
            if (read_theory((folder_ + t.file).c_str()) < 0)
                failures += t.name + "（" + t.file + "）: 読み込みでエラーが発生しました\n";
        }
    }
    if (!failures.empty()) {
        failures.pop_back();
        show_message(this, win::mb_ok | win::mb_iconwarning, "次の理論は取り込めませんでした。\n%s", failures.c_str());
    }
    end_dialog(id::ok);
}

}  // namespace tftheory
