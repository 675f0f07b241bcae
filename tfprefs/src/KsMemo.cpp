// The memo handle, the memo input dialog and the memo search dialog.
#include "tfprefs/KsMemo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "page_ids.h"
#include "templates.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tflogic/userfile.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "win/msgbox.h"
#include "win/text.h"
#include "zq_storage.h"

namespace tfprefs {

using namespace ui;

namespace {

// Keeps short notes on racing items, each found by a kind character and a code. KsMemo checks that
// key and opens a modal dialog. The input dialog loads one record into rec_, converts its line
// ends for the edit and writes it back on OK, where an empty text deletes the memo. The search
// dialog holds a block of record heads in result_, which the list view reads through cell(); a
// chosen row is sent to the target window to be opened, or goes into a new KsMemo for editing.
constexpr int body_limit = 1000, search_limit = 30;
// Byte sizes of the record's fields. In a head the kind takes byte 0 and the code bytes 1 to 20,
// so the title starts at byte 21, the offset the search dialog uses.
constexpr std::size_t code_room = 20, title_room = 128, body_room = 1024;

// want_return lets Enter start a new line in the text; without it Enter would press the default OK
// button.
const DialogTemplate& input_tpl = prefs_template(
    IDD_MEMO_INPUT, "メモ入力", 260, 182,
    {tpl::text("", 8, 6, 244, 10, IDC_MEMO_TITLE), tpl::text("ここにメモを入力してください。", 8, 20, 244),
     control(IDC_MEMO_TEXT, ControlKind::edit, "",
             ws::child_visible | ws::tab_stop | ws::vscroll | es::multiline | es::want_return | es::auto_vscroll, 8,
             32, 244, 122),
     tpl::button(id::ok, "&OK", 144, 160, 50, 14, true), tpl::button(id::cancel, "ｷｬﾝｾﾙ", 202, 160, 50, 14)});

// With owner_data the list stores no texts and asks for a cell when it needs one. The search
// button is the default, so Enter arrives in find().
const DialogTemplate& search_tpl = prefs_template(
    IDD_MEMO_SEARCH, "メモ検索", 300, 232,
    {tpl::text("検索文字列を入力してください。(&T)", 8, 8, 210), tpl::edit(IDC_MEMO_TEXT, 8, 20, 210),
     tpl::button(IDC_MEMO_FIND, "検索(&S)", 230, 8, 62, 14, true),
     tpl::button(IDC_MEMO_FIND_ALL, "全検索(&A)", 230, 26, 62, 14),
     tpl::button(IDC_MEMO_EDIT, "編集(&E)", 230, 44, 62, 14),
     tpl::text("表示したい項目を選択して、[表示]をクリックしてください。(&C)", 8, 62, 284),
     control(IDC_MEMO_LIST, ControlKind::list_view, "",
             ws::child_visible | ws::tab_stop | ws::border | lvs::report | lvs::owner_data | lvs::show_sel_always, 8,
             74, 284, 126),
     tpl::button(IDC_MEMO_SHOW, "表示", 176, 210, 56, 14), tpl::button(IDC_MEMO_CLOSE, "閉じる", 236, 210, 56, 14)});

const char* kind_name(char kind) {
    switch (kind) {
        case '0': return "競走馬";
        case '1': return "種牡馬";
        case '2': return "騎手";
        case '3': return "厩舎";
        case '4': return "成績";
        case '5': return "出馬表";
        default: return "";
    }
}

// Kinds are the characters '0' to '5', that is 48 to 53, not the numbers 0 to 5. Taking an int
// lets callers test before they narrow to char.
bool valid_kind(int kind) { return kind >= '0' && kind <= '5'; }

// All n bytes must be readable. Without a NUL, find() gives npos and min keeps the full length;
// trailing spaces go afterwards, so a field of "AB" padded with blanks gives "AB".
std::string trimmed(const char* p, std::size_t n) {
    std::string s(p, n);
    s.resize(std::min(s.size(), s.find('\0')));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void* owner_of(Window* w) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(w ? w->handle() : 0)); }

std::string app_caption() { return Application::instance() ? Application::instance()->name() : std::string(); }

// The edit's line ends are LF; a memo keeps the system's CR LF.
std::string to_stored(const std::string& shown) {
    std::string out;
    for (char c : shown) {
        // The text grows here: a, LF, b goes from three bytes to four. So on_ok cuts to the field
        // size after this conversion, not before.
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// Drops a CR only when an LF follows directly; a lone CR, even as the last byte, is kept.
std::string to_shown(const std::string& stored) {
    std::string out;
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (!(stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n')) out.push_back(stored[i]);
    return out;
}

// ---- input ----

class CMemoInputDlg : public Dialog {
public:
    CMemoInputDlg(char kind, std::string code, std::string title)
        : Dialog(input_tpl), kind_(kind), code_(std::move(code)), title_(std::move(title)) {}
    // Called here while the object is still whole, so virtual calls made during destroy() still
    // reach this class.
    ~CMemoInputDlg() override { destroy(); }

protected:
    bool on_init_dialog() override {
        std::memset(&rec_, 0, sizeof rec_);
        std::string body;
        void* got = get_memo2code(code_.c_str(), kind_);
        if (got && get_rec_size(got) > 0) {
            // Copies a whole record, head and body, so the block can be released below and rec_
            // serves alone until saving.
            std::memcpy(&rec_, got, sizeof rec_);
            body = to_shown(trimmed(rec_.BODY, body_room));
        } else {
            // Nothing stored (or the data are locked): a new memo.
            std::memset(&rec_, ' ', memo_head_size);
            rec_.KIND = kind_;
            // The head was filled with blanks, so a shorter code stays blank-padded and gets no
            // NUL.
            std::memcpy(rec_.CODE, code_.data(), std::min(code_.size(), code_room));
            std::memcpy(rec_.TITLE, title_.data(), win::whole_chars(title_, title_room));
        }
        release_data(got);
        // Shows the caller's title. For a stored memo rec_.TITLE is left as loaded, and that is
        // what a save writes back.
        set_item_text(IDC_MEMO_TITLE, title_.substr(0, win::whole_chars(title_, title_room)));
        edit(IDC_MEMO_TEXT)->set_limit(body_limit);
        set_item_text(IDC_MEMO_TEXT, body);
        // Must follow the filling of the edit: a change notice raised by that would enable OK
        // again through on_command.
        button(id::ok)->enable(false);
        return true;
    }
    bool on_command(int id, int code, Handle control) override {
        if (id == IDC_MEMO_TEXT && code == en::change) {
            if (Window* ok = item(id::ok); ok && !ok->enabled()) ok->enable(true);
            return true;
        }
        return Dialog::on_command(id, code, control);
    }
    void on_ok() override {
        std::string body = to_stored(item_text(IDC_MEMO_TEXT));
        // The edit limit does not bound the stored size: 1000 characters with 100 line ends
        // already need 1100 bytes. The cut at 1023 leaves the last byte of BODY as its NUL.
        body.resize(win::whole_chars(body, body_room - 1));
        // Clears the old body first, or the tail of a longer earlier text would remain behind a
        // shorter new one.
        std::memset(rec_.BODY, 0, body_room);
        std::memcpy(rec_.BODY, body.data(), body.size());
        // Taken before set_memo, so that the query below reports only storage errors raised by
        // this save.
        const unsigned long long mark = zqb_storage_mark();
        bool done = set_memo(&rec_) == 0;
        // An empty body deletes; with no memo there is nothing to delete.
        if (!done && body.empty() && is_memo(code_.c_str(), kind_) == 0) done = true;
        if (!done) {
            // The text stays for another try. A file that cannot be written
            // is told in the user's words.
            if (StorageError e = zqb_storage_error_since(mark); e.failed()) {
                show_storage_error(owner_of(this), e);
                return;
            }
            win::message_box(owner_of(this),
                             "メモを保存できませんでした。\n"
                             "データが他のプログラムで使用中か、ファイルに書き込めません。",
                             app_caption(), win::mb_ok | win::mb_iconwarning);
            return;
        }
        end_dialog(id::ok);
    }

private:
    char kind_;
    std::string code_, title_;
    _tagMEMOREC rec_{};
};

// ---- search ----

class CMemoSearchDlg : public Dialog {
public:
    explicit CMemoSearchDlg(Window* target) : Dialog(search_tpl), target_(target) {}
    // The dialog owns result_, so the last search result is released here, however the dialog was
    // closed.
    ~CMemoSearchDlg() override {
        release_data(result_);
        destroy();
    }

protected:
    bool on_init_dialog() override {
        ListView* l = list_view(IDC_MEMO_LIST);
        l->insert_column(0, "分類", 0, 44);
        l->insert_column(1, "タイトル", 0, 360);
        l->set_full_row_select(true);
        l->set_text_source([this](int item, int column) { return cell(item, column); });
        edit(IDC_MEMO_TEXT)->set_limit(search_limit);
        // Both buttons need a row to work on, so they stay off until list() has one.
        enable_ids({IDC_MEMO_SHOW, IDC_MEMO_EDIT}, false);
        return Dialog::on_init_dialog();
    }

    bool on_command(int id, int code, Handle control) override {
        if (code == bn::clicked) {
            switch (id) {
                case IDC_MEMO_FIND: find(); return true;
                case IDC_MEMO_FIND_ALL: find_all(); return true;
                case IDC_MEMO_EDIT: edit_selected(); return true;
                default: break;
            }
        }
        if (id == IDC_MEMO_TEXT && code == en::change) {
            // A changed search text turns "表示" off, so that Enter with the focus in the list
            // searches again instead of showing a row; see find().
            enable_ids({IDC_MEMO_SHOW}, false);
            return true;
        }
        return Dialog::on_command(id, code, control);
    }

    LResult on_notify(const NotifyHeader& h) override {
        if (h.id == IDC_MEMO_LIST && h.code == nm::dbl_clk) {
            show_selected();
            return 0;
        }
        return Dialog::on_notify(h);
    }

    // "表示" keeps the dialog open.
    void on_ok() override { show_selected(); }
    void on_cancel() override { end_dialog(IDC_MEMO_CLOSE); }

private:
    void enable_ids(std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            if (Window* w = item(id)) w->enable(on);
    }

    int rows() const { return result_ ? get_rec_size(result_) : 0; }
    // Heads lie one after another without gaps. There is no range check, so callers compare the
    // index with rows() first.
    const char* head(int i) const { return static_cast<const char*>(result_) + i * memo_head_size; }

    std::string cell(int item, int column) const {
        if (item < 0 || item >= rows()) return {};
        const char* h = head(item);
        return column == 0 ? kind_name(h[0]) : trimmed(h + 21, title_room);
    }

    void clear_list() {
        // The count goes to zero before the block is released, so the list has no rows left to ask
        // for. The null then makes rows() give 0 and keeps the destructor from releasing the block
        // twice.
        list_view(IDC_MEMO_LIST)->set_item_count(0);
        release_data(result_);
        result_ = nullptr;
    }

    void find() {
        ListView* l = list_view(IDC_MEMO_LIST);
        Window* show = item(IDC_MEMO_SHOW);
        // Enter in the list is "表示".
        if (Window::focus() == l && show && show->enabled()) {
            show_selected();
            return;
        }
        std::string text = item_text(IDC_MEMO_TEXT);
        clear_list();
        if (text.empty()) {
            enable_ids({IDC_MEMO_SHOW}, false);
            return;
        }
        list(get_memo(text.c_str(), 4));
    }

    void find_all() {
        set_item_text(IDC_MEMO_TEXT, "");
        clear_list();
        list(get_memo("", 4));
    }

    // Takes over heads: an empty block is released at once, any other becomes result_. Callers run
    // clear_list() first, since the old pointer is overwritten here.
    void list(void* heads) {
        ListView* l = list_view(IDC_MEMO_LIST);
        if (!heads) {
            enable_ids({IDC_MEMO_SHOW, IDC_MEMO_EDIT}, false);
            return;
        }
        if (get_rec_size(heads) == 0) {
            release_data(heads);
            enable_ids({IDC_MEMO_SHOW, IDC_MEMO_EDIT}, false);
            return;
        }
        // Set before the count, because rows() and cell() read from result_.
        result_ = heads;
        l->set_item_count(rows());
        l->select_item(0);
        // With the focus in the list and "表示" enabled, the next Enter opens the first row.
        l->set_focus();
        enable_ids({IDC_MEMO_SHOW, IDC_MEMO_EDIT}, true);
    }

    // With several rows selected only the first in the returned order is shown. Without a target
    // window nothing happens.
    void show_selected() {
        std::vector<int> sel = list_view(IDC_MEMO_LIST)->selected_items();
        if (sel.empty() || sel.front() >= rows() || !target_) return;
        const char* h = head(sel.front());
        std::string code = trimmed(h + 1, 12);
        WaitCursor wait;
        // The message carries a pointer into the local string, valid only until this method
        // returns. The kind goes through unsigned char so that it cannot be sign-extended.
        send_message(target_->handle(), WM_OPEN_BYKIND, static_cast<WParam>(static_cast<unsigned char>(h[0])),
                     reinterpret_cast<LParam>(code.c_str()));
    }

    void edit_selected() {
        std::vector<int> sel = list_view(IDC_MEMO_LIST)->selected_items();
        if (sel.size() != 1 || sel.front() >= rows()) {
            win::message_box(owner_of(this), "メモの内容を編集する時は、選択項目は１つにしてください。",
                             app_caption(), win::mb_ok | win::mb_iconinformation);
            return;
        }
        const char* h = head(sel.front());
        // The key and title are copied out of the row. The heads are not fetched again after
        // editing, so the list still shows the earlier search result.
        KsMemo memo(h[0], trimmed(h + 1, 12), trimmed(h + 21, title_room));
        memo.ViewInput(this);
    }

    Window* target_;
    void* result_ = nullptr;
};

}  // namespace

}  // namespace tfprefs

using namespace tfprefs;

KsMemo::KsMemo() = default;

KsMemo::KsMemo(int kind, const std::string& code, const std::string& title)
    : m_code(code), m_title(title), m_kind(kind) {}

KsMemo::KsMemo(const KsMemo&) = default;
KsMemo& KsMemo::operator=(const KsMemo&) = default;
KsMemo::~KsMemo() = default;

// The parent is also the target that receives WM_OPEN_BYKIND for a chosen row.
int KsMemo::Search(ui::Window* parent) {
    CMemoSearchDlg dlg(parent);
    return dlg.do_modal(parent);
}

// An empty code or title or an unknown kind gives id::cancel without opening a dialog, so the
// caller cannot tell it from the user's cancel.
int KsMemo::ViewInput(ui::Window* parent) {
    if (m_code.empty() || m_title.empty() || !valid_kind(m_kind)) return ui::id::cancel;
    CMemoInputDlg dlg(static_cast<char>(m_kind), m_code, m_title);
    return dlg.do_modal(parent);
}

// Needs no title, unlike ViewInput. A negative answer from is_memo counts as no memo here, while
// on_ok accepts only an exact 0 as proof that none exists.
int KsMemo::IsMemoExist() {
    if (m_code.empty() || !valid_kind(m_kind)) return 0;
    return is_memo(m_code.c_str(), static_cast<char>(m_kind)) > 0 ? 1 : 0;
}
