// The queue of keys typed ahead (key_queue.cpp says why it exists).
#pragma once
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>

class QAbstractNativeEventFilter;
class QDialog;
class QKeyEvent;
class QWidget;
class QWindow;

namespace ui::detail {

// Keys the user typed before the program could take them: while a job's
// pumps run, and around a modal dialog's opening. They wait here and reach
// the window with the keyboard once the loop is back, one a turn, in their
// order. One per application, made and ended with it.
class KeyQueue : public QObject {
public:
    KeyQueue();
    ~KeyQueue() override;
    KeyQueue(const KeyQueue&) = delete;
    KeyQueue& operator=(const KeyQueue&) = delete;
    // The application's queue, or null without an application.
    static KeyQueue* instance();

    // A key event on its way to its receiver: true when it waits behind
    // the keys already waiting (the event is then taken).
    bool waits_in_line(QObject* receiver, QEvent* e);
    // A key a pump holds back: it waits for the end of the pumps.
    void hold(const QKeyEvent* k);
    // A window took the activation: a waiting key may have a window now.
    void window_activated();
    // The outermost pump has ended: the waiting keys get their turns.
    void pumps_ended();

    // Around a modal dialog's opening: before it shows, the keys the window
    // system has already handed over for the window it is about to block
    // are taken; once shown, the input waits until the dialog has the
    // keyboard (on X it takes it itself once on the screen, when the
    // server has it in a window the dialog blocks); then the waiting keys
    // go on.
    void take_typed_ahead(QWidget* dialog);
    void await_keyboard(QDialog* dialog);
    void dialog_shown();
    // Around a modal dialog's closing, which hides it (its loop ends) and
    // leaves its window until the dialog is destroyed: the keys already
    // handed over for it are taken, and so are those the window system
    // still has for it once hidden (Qt drops the keys that come for a
    // window that is gone). When it has the keyboard its owner takes it
    // as it goes, as on the system, where no key falls between the two: on
    // X at once, before the dialog's window goes (a window manager hands the
    // keyboard over only later, and the keys typed meanwhile would reach no
    // window), elsewhere once its loop has ended.
    void close_dialog(QWidget* dialog);
    void dialog_closed();

    // A menu's item chosen, its command posted: the keys that come until
    // the command has been carried out wait (the system takes a posted
    // message before the input), but for those a modal dialog or menu it
    // shows meanwhile takes; so the dialog the command opens has them.
    // Each choice is done once.
    void command_chosen();
    void chosen_command_done();

protected:
    bool event(QEvent* e) override;

private:
    struct HeldKey {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        bool repeat;
        int count;
    };
    void post_delivery();
    void deliver();
    bool awaiting_command() const;
    QWindow* key_window() const;

    std::deque<HeldKey> held_;
    bool delivery_posted_ = false;
    // Set while a waiting key is handed over, until it reaches its widget.
    bool delivering_ = false;
    // Menu choices whose command is posted or being carried out.
    int chosen_ = 0;
    // A modal dialog shown but not yet given the keyboard.
    QPointer<QWidget> dialog_showing_;
    // The window of the modal dialog closing, until its loop has ended.
    QPointer<QWindow> closing_;
    // The window that takes the keyboard from it (when it had it).
    QPointer<QWidget> closing_owner_;
    // On X: the activations Qt would give hidden windows are passed over.
    std::unique_ptr<QAbstractNativeEventFilter> activation_filter_;
    // On X: the keys the server sent to a window that is gone.
    std::unique_ptr<QAbstractNativeEventFilter> gone_filter_;
};

}  // namespace ui::detail
