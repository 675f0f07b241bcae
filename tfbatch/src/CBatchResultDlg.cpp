// The result dialog "結果" (132) with its save, and the about box (100).
#include "templates.h"
#include "tfbatch/dialogs.h"
#include "tfbatch/ids.h"
#include "tfbatch/output.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/menu.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/system.h"

namespace tfbatch {

using namespace ui;

// Shows a finished text in a dialog and lets the user save it, and also fills in the about box.
// The text is taken once by the constructor and kept in text_; the edit control receives a copy
// when the dialog opens. A save writes text_ and not the control's contents, going from on_command
// through OnSave to save_to.
CBatchResultDlg::CBatchResultDlg(std::string text) : Dialog(result_template()), text_(std::move(text)) {
    register_resources();
}

// The window goes first, while font_, which its edit control uses, still exists; members are
// destroyed only after this body.
CBatchResultDlg::~CBatchResultDlg() { destroy(); }

bool CBatchResultDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    font_ = Font::point("ＭＳ ゴシック", 90);
    Edit* e = edit(IDC_RESULT_TEXT);
    e->set_font(font_.get());
    if (text_.empty()) button(IDC_RESULT_SAVE)->enable(false);
    e->set_text(text_);
    e->set_sel(0, 0);
    return true;
}

bool CBatchResultDlg::on_command(int id, int code, Handle control) {
    if (id == IDC_RESULT_SAVE && code == bn::clicked) {
        OnSave();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

void CBatchResultDlg::OnSave() {
    FileDialog dlg(false, "", "", ofn::hide_read_only | ofn::overwrite_prompt | ofn::explorer,
                   "テキストファイル|*.txt|すべてのファイル|*.*||", this);
    if (dlg.do_modal() != id::ok || dlg.path().empty()) return;
    save_to(dlg.path());
}

bool CBatchResultDlg::save_to(const std::string& path) {
    WaitCursor wait;
    const std::string name = with_txt_extension(path);
    // The name with its extension settled is used for both the write and the message, so an error
    // names the file really tried.
    SaveEnd end = save_text_file(name, text_);
    if (end == SaveEnd::saved) return true;
    win::message_box(this, save_failure_text(end, name), "エラー", win::mb_ok | win::mb_iconwarning);
    return false;
}

CAboutDlg::CAboutDlg() : Dialog(about_template()) { register_resources(); }

CAboutDlg::~CAboutDlg() { destroy(); }

bool CAboutDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    if (auto image = res::image(IDR_MAINFRAME))
        if (auto* icon = dynamic_cast<Static*>(item(IDC_ABOUT_ICON))) icon->set_icon(image.get());
    set_item_text(IDC_ABOUT_VERSION, "Version " + win::product_version_text());
    return true;
}

}  // namespace tfbatch
