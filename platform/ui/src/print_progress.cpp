// The window of a print that runs: its texts, and 中止 by the button, Enter,
// Esc and the close box.
#include "ui/print_progress.h"

#include <cstdio>

#include "ui/controls.h"
#include "ui/message.h"

namespace ui {

namespace {

const DialogTemplate& progress_template() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = PrintProgressDialog::IDD;
        d.caption = PrintProgressDialog::caption_text;
        d.style = ws::popup | ws::caption | ws::sys_menu;
        d.cx = 186;
        d.cy = 58;
        d.controls = {
            control(PrintProgressDialog::IDC_DOCUMENT, ControlKind::static_text, "",
                    ws::child_visible | ss::left | ss::no_prefix, 7, 7, 172, 9),
            control(PrintProgressDialog::IDC_PAGE, ControlKind::static_text, "",
                    ws::child_visible | ss::left | ss::no_prefix, 7, 19, 172, 9),
            control(id::cancel, ControlKind::push_button, PrintProgressDialog::cancel_text,
                    ws::child_visible | ws::tab_stop | bs::def_push_button, 68, 37, 50, 14),
        };
        return d;
    }();
    return t;
}
const TemplateRegistration progress_registration(progress_template());

}  // namespace

const char* const PrintProgressDialog::caption_text = "印刷";
const char* const PrintProgressDialog::cancel_text = "中止";

PrintProgressDialog::PrintProgressDialog(std::string_view doc_name)
    : Dialog(progress_template()), doc_name_(doc_name) {}

PrintProgressDialog::~PrintProgressDialog() { destroy(); }

bool PrintProgressDialog::open(Window* owner) {
    if (!create_modeless(owner)) return false;
    show(sw::show_na);
    return true;
}

bool PrintProgressDialog::on_init_dialog() {
    set_item_text(IDC_DOCUMENT, doc_name_);
    show_preparing();
    return true;
}

void PrintProgressDialog::show_preparing() { set_item_text(IDC_PAGE, "印刷の準備中です。"); }

void PrintProgressDialog::show_page(int page, int pages) {
    if (cancelled_) return;
    char text[64];
    if (pages > 0) std::snprintf(text, sizeof text, "%d/%d頁印刷中です。", page, pages);
    else std::snprintf(text, sizeof text, "%d頁印刷中です。", page);
    set_item_text(IDC_PAGE, text);
}

std::string PrintProgressDialog::page_text() const { return item_text(IDC_PAGE); }

void PrintProgressDialog::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    set_item_text(IDC_PAGE, "中止しています。");
    if (Button* b = button(id::cancel)) b->enable(false);
}

// Enter on the button and Esc, the close box: each stops the print; the
// window stays until the print has ended.
void PrintProgressDialog::on_ok() { cancel(); }
void PrintProgressDialog::on_cancel() { cancel(); }

LResult PrintProgressDialog::window_proc(Message m, WParam w, LParam l) {
    // Esc and Enter (on 中止, its default button) come straight to the
    // window while the print's pump runs, wherever the keyboard is; their
    // release goes nowhere either.
    if ((m == msg::key_down || m == msg::key_up) && (w == vk::escape || w == vk::return_)) {
        if (m == msg::key_down) cancel();
        return 0;
    }
    return Dialog::window_proc(m, w, l);
}

}  // namespace ui
