// Shared pieces of the layer's sources.
#pragma once
#include <functional>
#include <QString>
#include <vector>
#include <QRect>
#include <QColor>
#include <QEvent>
#include <QWidget>
#include <QMenuBar>
#include <QImage>
#include <QLabel>
#include <QRawFont>
#include <QRegion>
#include <QPainter>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/app.h"
#include "ui/no_activate.h"
#include "ui/types.h"
#include "ui/window.h"
#include "win/text.h"

namespace ui::detail {

// A top-level window without a title of its own carries the program's
// name in both of the window manager's names (window_names.cpp): called
// after its Show, WindowTitleChange and WinIdChange events.
void name_untitled_window(QWidget* w, QEvent::Type type);

inline QString qs(std::string_view cp932) { return QString::fromStdString(win::cp932_to_utf8(cp932)); }
// What the user typed (or a control shows): what CP932 lacks (é, an emoji)
// is carried, never turned into '?' (docs/platform-win.md).
inline std::string cp(const QString& s) { return win::keep_as_cp932(s.toStdString(), win::Keep::typed); }
inline QRect qr(const Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }
inline Rect rr(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
inline QColor qc(Color c) { return QColor(red_of(c), green_of(c), blue_of(c)); }
inline Color cc(const QColor& c) { return rgb(c.red(), c.green(), c.blue()); }

// The window kind of a top-level window with ws::ex_no_activate: a tip's,
// which the window system never activates and shows above the others (no
// window manager places it), taking no input, so that the pointer and the
// keys stay with the window below.
inline constexpr Qt::WindowFlags no_activate_flags =
    Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput;

// The widget of a window the layer draws itself: it turns Qt's events into
// the system's messages and keeps the window's pixels in a surface image, so
// that drawing outside painting (client DCs) and scrolling work as they do
// on the system.
class WindowWidget : public QWidget {
public:
    WindowWidget(Window* owner, QWidget* parent, Qt::WindowFlags flags);
    ~WindowWidget() override;
    QImage& surface() { return surface_; }
    Window* owner() const { return owner_; }
    void detach() { owner_ = nullptr; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    Window* owner_;
    QImage surface_;
};

// The painter of a device, shared by every DC drawing on it at the time.
std::shared_ptr<QPainter> shared_painter(QPaintDevice* device);
// Draws the text a DC left waiting on the device's painter (before a page ends).
void flush_pending_text(QPaintDevice* device);
// Draws a plain text on one line at the top left of r, as
// drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text) does
// when it fits, from glyphs shaped a character at a time and kept; false,
// drawing nothing, for a text it cannot draw so.
// With `only`, glyphs wholly outside it (the part being painted) are left out.
bool draw_line_text(QPainter& p, const QRect& r, const QString& text, const QRect* only = nullptr);
// The glyphs of a plain one-line text as the painter's layout shapes and
// places them (from the baseline's left end) and its advance, from the same
// kept characters; false when the text needs the painter's own layout.
struct LineTextGlyph {
    QRawFont font;
    quint32 index = 0;
    QPointF pos;
};
bool line_text_glyphs(const QFont& font, QPaintDevice* device, const QString& text, std::vector<LineTextGlyph>& out,
                      qreal* advance);
// The part of r that changes when a one-line text drawn as above becomes
// another on a widget: from the first glyph that differs to r's right end,
// or only to the last changed glyph when the change keeps the text's width.
// False when either text is not drawn so (all of r changes).
bool changed_line_span(const QFont& font, QPaintDevice* device, const QRect& r, const QString& before,
                       const QString& after, QRect* span);
// Sets a static's text, marking only what changes for repainting; false
// for any other label (the caller sets it).
bool set_static_text(QLabel* label, const QString& text);

// Translation of Qt input to message numbers and parameters.
unsigned key_flags(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);
unsigned vk_of(const QKeyEvent* k);
// The message an input event stands for (0 when none).
Message message_of(const QEvent* e);

// How many window handlers and Qt events are running now, one inside
// another (0 at a program's top level).
int& handlers_running();
// Counts one for as long as it lives.
struct HandlerRunning {
    HandlerRunning() { ++handlers_running(); }
    ~HandlerRunning() { --handlers_running(); }
    HandlerRunning(const HandlerRunning&) = delete;
    HandlerRunning& operator=(const HandlerRunning&) = delete;
};

// The window of exactly this widget (not of its parents), or null.
Window* window_of(const QWidget* w);
// Turns the window system's show, move and activation events of a window's
// widget into the system's messages, after Qt has handled them.
void after_event(QWidget* w, QEvent* e);

// The modifiers of the key event being handled.
extern Qt::KeyboardModifiers key_modifiers;
// The modifiers of the latest key or mouse event.
extern Qt::KeyboardModifiers held_modifiers;

// Runs the messages other threads are waiting on (their send_message).
void answer_sends();
// From another thread: runs fn on the user-interface thread and waits for
// it, as a send does (answer_sends answers it too). False, fn not run,
// without an application.
bool run_on_ui_and_wait(const std::function<void()>& fn);

// Posts a message through the application's queue.
void post_to_queue(Handle h, Message m, WParam w, LParam l);
// A menu item's command posted to the window: the keys typed after the
// choice wait until the command has been carried out (but for a modal
// dialog's or menu of it), as the system takes a posted message before the
// input.
void post_chosen_command(Handle h, int id);

// Timers of windows, kept by the application's router.
bool start_timer(Handle h, std::uintptr_t id, unsigned ms);
bool stop_timer(Handle h, std::uintptr_t id);
void stop_timers(Handle h);

// Gives a widget the keyboard focus, and its top-level window the
// activation unless a modal dialog blocks that window: the dialog keeps the
// keyboard while it is open, and the window has the widget's focus when it
// is active again.
void give_focus(QWidget* w);
// Whether an open modal dialog blocks input to a top-level window.
bool blocked_by_modal(const QWidget* top);
// A menu bar with no menu open that has the focus (left over from a menu)
// gives it back to the control that had it before; the widget that has the
// focus then, or null when the bar is no frame's.
QWidget* menu_bar_gives_back(QMenuBar* bar);
// Makes one push button of a dialog its own default (the one Enter
// presses from other controls) and shows it so, unless a push button of the
// dialog has the focus.
void set_default_button(QWidget* dialog, QWidget* button);

// The filter of the innermost message pump, for an event on its way.
bool pump_blocks(QObject* receiver, QEvent* e);
// A key the innermost pump hands at once to a button of its input window
// that has the keyboard (Space on a progress window's 中止).
bool for_focused_button(QObject* receiver, QEvent* e);
// Whether a message pump runs (a job's, or the key queue's own).
bool pump_running();
// Runs work as the pump would run its events: what the pump holds back
// waits, the keys among it in the key queue.
void inside_pump(MessagePump& pump, const std::function<void()>& work);

}  // namespace ui::detail
