#pragma once
// The window a print shows while its pages are drawn (print_view): the
// document's name, the page being drawn of the pages, and 中止. The pages
// are drawn on the window's thread, one at a time, and the event loop turns
// between them, so the program keeps answering the window manager and the
// window paints; the button, Enter and Esc (wherever the keyboard is) and
// the window's close box stop the print before the next page.
#include <string>
#include <string_view>

#include "ui/dialog.h"

namespace ui {

class PrintProgressDialog : public Dialog {
public:
    enum : int { IDD = 0x7F20, IDC_DOCUMENT = 1000, IDC_PAGE = 1001 };
    explicit PrintProgressDialog(std::string_view doc_name);
    ~PrintProgressDialog() override;

    // Made over owner (centred on it) and shown without taking the
    // keyboard from the window that has it.
    bool open(Window* owner);
    // "印刷の準備中です。" before the pages are known, then the page being
    // drawn: "%d/%d頁印刷中です。" (or "%d頁印刷中です。" while the pages in
    // all are not known, 0).
    void show_preparing();
    void show_page(int page, int pages);
    // The user asked to stop: the window then says "中止しています。".
    bool cancelled() const { return cancelled_; }
    // What the page line says now (CP932).
    std::string page_text() const;

    static const char* const caption_text;  // "印刷"
    static const char* const cancel_text;   // "中止"

protected:
    bool on_init_dialog() override;
    void on_ok() override;
    void on_cancel() override;
    LResult window_proc(Message m, WParam w, LParam l) override;

private:
    void cancel();
    std::string doc_name_;
    bool cancelled_ = false;
};

}  // namespace ui
