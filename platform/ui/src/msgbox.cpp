#include "ui/msgbox.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcutEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "internal.h"
#include "key_queue.h"
#include "ui/app.h"
#include "ui/window.h"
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

// The window a box stands over: its owner's, else the program's main
// window once the window system has it (a window still to be shown is
// there too).
QWidget* box_parent(Window* owner) {
    if (owner && owner->widget()) return owner->widget()->window();
    Application* app = Application::instance();
    Window* main = app ? app->main_window() : nullptr;
    if (!main || !main->widget()) return nullptr;
    QWidget* w = main->widget()->window();
    return w->windowHandle() ? w : nullptr;
}

// A box is a modal dialog of the layer for the keys typed around it: those
// typed ahead of it reach it, and those typed right after the key that
// answers it reach the window behind it.
class Box : public QMessageBox {
public:
    explicit Box(QWidget* parent) : QMessageBox(parent) {
        // An answer hides it first, and the keys typed meanwhile wait,
        // before Qt closes it and its window goes.
        QObject::connect(this, &QMessageBox::buttonClicked, this, [this] {
            if (KeyQueue* keys = KeyQueue::instance()) keys->close_dialog(this);
        });
    }

    void run() {
        // Modal from its showing, as its loop would make it.
        setAttribute(Qt::WA_ShowModal, true);
        KeyQueue* keys = KeyQueue::instance();
        if (keys) keys->take_typed_ahead(this);
        show();
        if (keys) keys->await_keyboard(this);
        if (keys) keys->dialog_shown();
        // Answered meanwhile (the keys typed ahead): its loop would show it
        // again.
        if (isVisible()) exec();
        if (keys) keys->dialog_closed();
    }

    // A button's letter answers at once, with Alt or without, as the
    // system's boxes do: Qt would first show the button pressed for a tenth
    // of a second, a wait between the user's answer and what it starts.
    void answer_letters_at_once() {
        for (QAbstractButton* b : buttons()) b->installEventFilter(this);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!(e->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)))
            if (QAbstractButton* b = button_of(e->key())) {
                b->click();
                return;
            }
        QMessageBox::keyPressEvent(e);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(e)->isAmbiguous())
            if (auto* b = qobject_cast<QAbstractButton*>(watched); b && buttons().contains(b)) {
                b->click();
                return true;
            }
        return QMessageBox::eventFilter(watched, e);
    }

private:
    QAbstractButton* button_of(int key) const {
        for (QAbstractButton* b : buttons()) {
            const QKeySequence letter = b->shortcut();
            if (!letter.isEmpty() && letter[0].key() == key) return b;
        }
        return nullptr;
    }
};

}  // namespace

int message_box(Window* owner, std::string_view text, std::string_view caption, unsigned flags) {
    expect_ui_thread();
    trace_box(text, caption);
    QWidget* parent = box_parent(owner);
    Box box(parent);
    // A box of a program with no window to stand over (a copy that only
    // hands its files on, a start before its window) stays above the
    // windows that come after it: the main window the user waits for would
    // otherwise cover it, and it would seem that nothing happened.
    if (!parent) box.setWindowFlag(Qt::WindowStaysOnTopHint);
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
    box.answer_letters_at_once();
    box.setDefaultButton(made[def].first);
    // Esc answers cancel where there is one, else the only button.
    for (auto& [btn, answer] : made)
        if (answer == win::id_cancel || made.size() == 1) box.setEscapeButton(btn);
    // Once shown, raised and active with the keyboard in it, whatever window
    // the user was in.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.run();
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
