#include "ui/msgbox.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "internal.h"
#include "win/msgbox.h"

namespace ui {

using namespace detail;

namespace {

// A test's view of the boxes from outside the program: each box, as it
// opens, appends a line to the file TURFORA_BOX_TRACE names, in UTF-8: its
// caption, a tab, its text with its line breaks as "\n".
void trace_box(std::string_view text, std::string_view caption) {
    const char* path = std::getenv("TURFORA_BOX_TRACE");
    if (!path || !*path) return;
    std::string line = win::cp932_to_utf8(caption) + "\t";
    for (char c : win::cp932_to_utf8(text)) {
        if (c == '\n') line += "\\n";
        else line += c;
    }
    line += '\n';
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fputs(line.c_str(), f);
        std::fclose(f);
    }
}

}  // namespace

int message_box(Window* owner, std::string_view text, std::string_view caption, unsigned flags) {
    trace_box(text, caption);
    QMessageBox box(owner && owner->widget() ? owner->widget()->window() : nullptr);
    box.setText(qs(text));
    box.setWindowTitle(qs(caption));
    switch (flags & win::mb_iconmask) {
        case win::mb_iconerror: box.setIcon(QMessageBox::Critical); break;
        case win::mb_iconquestion: box.setIcon(QMessageBox::Question); break;
        case win::mb_iconwarning: box.setIcon(QMessageBox::Warning); break;
        case win::mb_iconinformation: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    struct B {
        const char* label;
        int answer;
        QMessageBox::ButtonRole role;
    };
    std::vector<B> buttons;
    switch (flags & win::mb_typemask) {
        case win::mb_okcancel: buttons = {{"OK", win::id_ok, QMessageBox::AcceptRole}, {"キャンセル", win::id_cancel, QMessageBox::RejectRole}}; break;
        case win::mb_abortretryignore:
            buttons = {{"中止(&A)", win::id_abort, QMessageBox::RejectRole},
                       {"再試行(&R)", win::id_retry, QMessageBox::AcceptRole},
                       {"無視(&I)", win::id_ignore, QMessageBox::AcceptRole}};
            break;
        case win::mb_yesnocancel:
            buttons = {{"はい(&Y)", win::id_yes, QMessageBox::YesRole},
                       {"いいえ(&N)", win::id_no, QMessageBox::NoRole},
                       {"キャンセル", win::id_cancel, QMessageBox::RejectRole}};
            break;
        case win::mb_yesno: buttons = {{"はい(&Y)", win::id_yes, QMessageBox::YesRole}, {"いいえ(&N)", win::id_no, QMessageBox::NoRole}}; break;
        case win::mb_retrycancel: buttons = {{"再試行(&R)", win::id_retry, QMessageBox::AcceptRole}, {"キャンセル", win::id_cancel, QMessageBox::RejectRole}}; break;
        default: buttons = {{"OK", win::id_ok, QMessageBox::AcceptRole}}; break;
    }
    std::vector<std::pair<QPushButton*, int>> made;
    for (const auto& b : buttons) made.emplace_back(box.addButton(qs(b.label), b.role), b.answer);
    std::size_t def = (flags & win::mb_defmask) >> 8;
    if (def >= made.size()) def = 0;
    box.setDefaultButton(made[def].first);
    // Esc answers cancel where there is one, else the only button.
    for (auto& [btn, answer] : made)
        if (answer == win::id_cancel || made.size() == 1) box.setEscapeButton(btn);
    box.exec();
    for (auto& [btn, answer] : made)
        if (box.clickedButton() == btn) return answer;
    return win::default_answer(flags);
}

void install_message_box_hook() {
    win::set_message_box_hook([](void* owner, std::string_view text, std::string_view caption, unsigned flags) {
        auto* w = Window::from_handle(static_cast<Handle>(reinterpret_cast<std::uintptr_t>(owner)));
        return message_box(w, text, caption, flags);
    });
}

}  // namespace ui
