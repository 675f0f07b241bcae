// The terms dialog and the vote result dialog.
#include "tfvote/vote_dialogs.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "tfbase/CRegistryKey.h"
#include "tfbets/kinds.h"
#include "tfvote/vote_lines.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/menu.h"
#include "ui/shell.h"

namespace tfvote {

using namespace ui;

namespace {

// Builds the terms dialog and the vote result dialog from templates made once at start-up, and
// keeps the user's choice to hide the terms in the registry. The terms dialog only exchanges its
// check box with m_hide; loading and storing that choice is left to its callers, through
// read_hide_terms and write_hide_terms. The result dialog lists the entries it was given with
// their receipt number, or ends at once when there are none.
constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;
constexpr const char* register_key = "Software\\turfora\\q19a\\TFWAGER\\register";

// Our terms, after the outline of the service's own.
constexpr const char* terms =
    "TFWAGER対応機能の利用規約\r\n"
    "\r\n"
    "1. 本機能は、このソフトウェアで入力した投票内容を、競馬主催者のインターネット投票サービス"
    "（以下「投票サービス」）へ送信します。また、投票サービスからオッズ、馬体重および払戻金の情報を取得します。\r\n"
    "\r\n"
    "2. 本機能を利用するには、投票サービスの会員であることが必要です。\r\n"
    "\r\n"
    "3. ご利用の環境（パソコン、通信回線など）は、投票サービスが定める利用条件を満たしている必要があります。\r\n"
    "\r\n"
    "4. 発売締切後の投票や出走取消となった馬を含む投票など、投票サービスが投票を受け付けない場合があります。"
    "投票の結果は、必ず投票サービスの画面（投票内容照会）でご確認ください。\r\n"
    "\r\n"
    "5. 本機能が収支データに登録する内容は、投票サービスにおける投票の記録ではありません。\r\n"
    "\r\n"
    "6. 本機能は、予告なく停止または変更することがあります。\r\n"
    "\r\n"
    "7. 投票が行われなかったこと、または意図しない内容で行われたことによる損害について、"
    "本ソフトウェアの製作者および競馬主催者は一切の責任を負いません。\r\n";

DialogTemplate terms_template() {
    DialogTemplate t;
    t.id = CTfwagerTermsDlg::IDD;
    t.caption = "TFWAGER対応機能の利用規約";
    t.cx = 300;
    t.cy = 214;
    t.controls = {
        control(CTfwagerTermsDlg::IDC_TEXT, ControlKind::edit, "",
                visible_tab | ws::vscroll | es::multiline | es::read_only | es::auto_vscroll, 7, 7, 286, 160),
        control(CTfwagerTermsDlg::IDC_HIDE, ControlKind::check_box, "以後このﾀﾞｲｱﾛｸﾞﾎﾞｯｸｽを表示しない",
                visible_tab | bs::auto_check_box, 7, 173, 180, 10),
        control(id::ok, ControlKind::push_button, "承諾して投票します", visible_tab | bs::def_push_button, 123, 192, 80,
                14),
        control(id::cancel, ControlKind::push_button, "承諾しません", visible_tab, 213, 192, 80, 14),
    };
    return t;
}
// Objects in one source file are initialized in the order they are declared, so the template must
// stay above the registration that takes it.
const DialogTemplate terms_tpl = terms_template();
const TemplateRegistration terms_reg(terms_tpl);

DialogTemplate result_template() {
    DialogTemplate t;
    t.id = CTfwagerVoteResultDlg::IDD;
    t.caption = "TFWAGER投票　確認";
    t.cx = 236;
    t.cy = 222;
    // The list is owner-data: it stores no text of its own and gets each cell from the text source
    // set in on_init_dialog.
    t.controls = {
        control(-1, ControlKind::static_text, "投票は終了しました。", ws::child_visible, 7, 7, 120, 8),
        control(CTfwagerVoteResultDlg::IDC_RECEIPT, ControlKind::static_text, "", ws::child_visible, 7, 19, 222, 8),
        control(CTfwagerVoteResultDlg::IDC_LIST, ControlKind::list_view, "",
                visible_tab | lvs::report | lvs::show_sel_always | lvs::no_sort_header | lvs::owner_data, 7, 31, 222,
                164),
        control(id::ok, ControlKind::push_button, "OK", visible_tab | bs::def_push_button, 124, 201, 50, 14),
        control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 179, 201, 50, 14),
    };
    return t;
}
const DialogTemplate result_tpl = result_template();
const TemplateRegistration result_reg(result_tpl);

}  // namespace

// code may be null when only the text is wanted. The buffer starts as an empty string, so a client
// that writes nothing gives an empty result.
std::string service_error_text(int* code) {
    char text[1024] = "";
    const int c = TFWAGER_GetLastError(text);
    if (code) *code = c;
    // The client's text of a connection failure holds the network's words.
    return text;
}

std::string terms_text() {
    // The program's resource; put in on first use.
    std::string t = res::load_string(IDS_TFWAGER_TERMS);
    // A text already present under this id wins over the built-in one, which is added only when
    // the lookup comes back empty.
    if (t.empty()) {
        res::add_string(IDS_TFWAGER_TERMS, terms);
        t = terms;
    }
    return t;
}

int read_hide_terms() {
    CRegistryKey key;
    int v = 0;
    if (key.create(RegRoot::current_user, register_key) != 0) return 0;
    // A failed read counts as 0, whatever it left in v, so the terms are shown when no choice is
    // stored.
    if (key.read_dword("HIDEDIALOG", v) != 0) v = 0;
    return v;
}

// Best effort: neither a key that cannot be opened nor a failed write is reported, so a caller
// cannot tell whether the choice was kept.
void write_hide_terms(int value) {
    CRegistryKey key;
    if (key.create(RegRoot::current_user, register_key) != 0) return;
    key.write_dword("HIDEDIALOG", static_cast<std::uint32_t>(value));
}

CTfwagerTermsDlg::CTfwagerTermsDlg() : Dialog(terms_tpl) {}

// Destroys the window while this class's part of the object still exists; in the base destructor,
// virtual calls would no longer reach it.
CTfwagerTermsDlg::~CTfwagerTermsDlg() { destroy(); }

bool CTfwagerTermsDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    set_item_text(IDC_TEXT, terms_text());
    return true;
}

void CTfwagerTermsDlg::do_data_exchange(DataExchange& dx) { ddx_check(dx, IDC_HIDE, m_hide); }

// lines is a view, not a copy: the entries belong to the caller and must outlive the dialog,
// because the list reads them whenever it needs text.
CTfwagerVoteResultDlg::CTfwagerVoteResultDlg(std::span<const VoteEntry> lines, std::string receipt,
                                             bool cancel_enabled)
    : Dialog(result_tpl), lines_(lines), receipt_(std::move(receipt)), cancel_enabled_(cancel_enabled) {}

CTfwagerVoteResultDlg::~CTfwagerVoteResultDlg() { destroy(); }

bool CTfwagerVoteResultDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    // Nothing to show: the vote goes on with its next request.
    if (lines_.empty()) {
        end_dialog(0);
        return false;
    }
    if (ListView* list = list_view(IDC_LIST)) {
        if (list_font) list->set_font(list_font);
        list->set_full_row_select(true);
        // Column widths are scaled by the font the list draws with, so they follow list_font when
        // one is set and the dialog's font otherwise.
        const Font& font = list_font ? *list_font : dialog_font();
        int i = 0;
        for (const LineColumn& c : result_list_columns)
            list->insert_column(i++, c.head, c.align, scale_width(c.width, font));
        // Copies the span into the callback, which therefore needs no pointer to the dialog but
        // still reads the caller's entries.
        auto lines = lines_;
        list->set_text_source([lines](int item, int column) -> std::string {
            if (item < 0 || item >= static_cast<int>(lines.size())) return {};
            // line_text takes a whole VoteLine, so the entry is wrapped in a temporary one whose
            // other fields keep their defaults.
            VoteLine line;
            line.entry = lines[static_cast<std::size_t>(item)];
            return line_text(result_list_columns, line, item, column);
        });
        // Set after the text source, so that the list has somewhere to ask as soon as it has
        // items.
        list->set_item_count(static_cast<int>(lines_.size()));
    }
    set_item_text(IDC_RECEIPT, "受付番号：" + receipt_);
    if (Window* c = item(id::cancel)) c->enable(cancel_enabled_);
    return true;
}

}  // namespace tfvote
