#include "ui/app.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#ifdef TURFORA_UI_THREAD_FATAL
#include <sanitizer/common_interface_defs.h>
#endif

#include "internal.h"
#include "key_queue.h"
#include "ui/window.h"
#include "ui/frame.h"
#include "win/msgbox.h"
#include "win/system.h"
#include "win/text.h"

namespace ui {
namespace detail {
namespace {

const QEvent::Type posted_type = static_cast<QEvent::Type>(QEvent::registerEventType());

struct PostedEvent : QEvent {
    PostedEvent(Handle h, Message m, WParam w, LParam l, bool chosen = false)
        : QEvent(posted_type), h(h), m(m), w(w), l(l), chosen(chosen) {}
    Handle h;
    Message m;
    WParam w;
    LParam l;
    bool chosen;  // a menu's choice: the keys typed after it wait until it is carried out
};

MessagePump* current_pump = nullptr;
std::function<void()> action_done_hook;
std::vector<PostedEvent*> deferred;  // posted messages held back by a pump
std::deque<std::function<void()>> rest_jobs;  // run_at_rest's, in their order
bool rest_wake_posted = false;
// The loops of run_on_worker running: their job's action is not done, and
// a box another thread asks for meanwhile is shown by this thread.
std::atomic<int> worker_loops{0};

// Receives posted messages and window timers.
class Router : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == posted_type) {
            auto* p = static_cast<PostedEvent*>(e);
            if (p->m == msg::quit && p->h == 0) {
                QCoreApplication::exit(static_cast<int>(p->w));
                return true;
            }
            if (Window* w = Window::from_handle(p->h)) w->dispatch(p->m, p->w, p->l);
            if (p->chosen)
                if (KeyQueue* keys = KeyQueue::instance()) keys->chosen_command_done();
            return true;
        }
        return QObject::event(e);
    }
    void timerEvent(QTimerEvent* e) override {
        auto it = timers.find(e->timerId());
        if (it == timers.end()) return;
        auto [h, id] = it->second;
        if (Window* w = Window::from_handle(h)) w->dispatch(msg::timer, id, 0);
    }
    // Qt timer id -> (window, the window's own id).
    std::unordered_map<int, std::pair<Handle, std::uintptr_t>> timers;
};

Router* router = nullptr;

// Qt's application with one hook: every event passes notify once, where the
// layer runs the pre-translation of key and mouse messages and the pump's
// filter.
// The modifiers held once a key event is done: a modifier key's own press
// or release counts, whatever the platform reports with it.
Qt::KeyboardModifiers held_after(const QKeyEvent* k) {
    Qt::KeyboardModifiers m = k->modifiers();
    Qt::KeyboardModifier own = Qt::NoModifier;
    switch (k->key()) {
        case Qt::Key_Shift: own = Qt::ShiftModifier; break;
        case Qt::Key_Control: own = Qt::ControlModifier; break;
        case Qt::Key_Alt: own = Qt::AltModifier; break;
        default: return m;
    }
    if (k->type() == QEvent::KeyPress) m |= own;
    else m &= ~Qt::KeyboardModifiers(own);
    return m;
}

class Core : public QApplication {
public:
    Core(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* e) override {
        HandlerRunning running;
        // Space for a progress window's focused button goes to it at once,
        // as Esc goes to the window: neither the pump nor keys waiting
        // before it hold it.
        const bool to_button = current_pump && for_focused_button(receiver, e);
        if (current_pump && !to_button && pump_blocks(receiver, e)) return true;
        if (KeyQueue* keys = KeyQueue::instance(); keys && !to_button && keys->waits_in_line(receiver, e)) return true;
        // A key for a menu bar that only has the focus left over from a
        // menu goes to the control the focus goes back to.
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
            auto* bar = qobject_cast<QMenuBar*>(receiver);
            auto* k = static_cast<QKeyEvent*>(e);
            if (bar && !is_modifier(k->key()) && !menu_open(bar))
                if (QWidget* back = menu_bar_gives_back(bar); back && back != bar) return notify(back, e);
        }
        Message m = message_of(e);
        if (m || e->type() == posted_type) {
            if (auto* a = Application::instance()) a->want_idle();
        }
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            key_modifiers = static_cast<QKeyEvent*>(e)->modifiers();
            held_modifiers = held_after(static_cast<QKeyEvent*>(e));
        } else if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
                   e->type() == QEvent::MouseButtonDblClick) {
            held_modifiers = static_cast<QMouseEvent*>(e)->modifiers();
        }
        if (m && receiver->isWidgetType()) {
            if (pre_translate(static_cast<QWidget*>(receiver), m, e)) return true;
        }
        QEvent::Type type = e->type();
        bool after = receiver->isWidgetType() &&
                     (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize ||
                      type == QEvent::WindowActivate || type == QEvent::WindowDeactivate ||
                      type == QEvent::WindowTitleChange || type == QEvent::WinIdChange);
        if (!after) return QApplication::notify(receiver, e);
        QPointer<QObject> alive(receiver);
        const bool was_active = type == QEvent::Hide && QApplication::activeWindow() == receiver;
        bool r = QApplication::notify(receiver, e);
        if (alive) {
            after_event(static_cast<QWidget*>(receiver), e);
            keep_modal_active(static_cast<QWidget*>(receiver), type, was_active);
            name_untitled_window(static_cast<QWidget*>(receiver), type);
        }
        if (type == QEvent::WindowActivate)
            if (KeyQueue* keys = KeyQueue::instance()) keys->window_activated();
        return r;
    }

private:
    // A modal dialog keeps the keyboard while it is open: a window it blocks
    // that is made active (the window manager hands the activation back to
    // the owner of a busy window that goes) gives the activation back to
    // it, and so does a window that had it and goes, as on the system,
    // where a disabled owner never takes the activation. A window that goes
    // over an owner the dialog does not block (a box over the theory
    // builder, a window of the program's main dialog) leaves the keyboard
    // to that owner, which the window system hands it back to.
    static void keep_modal_active(QWidget* w, QEvent::Type type, bool was_active) {
        if (!w->isWindow() || (type != QEvent::WindowActivate && type != QEvent::Hide)) return;
        if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == w || !modal->isVisible()) return;
        if (type == QEvent::WindowActivate ? !blocked_by_modal(w)
                                           : !(was_active || QApplication::activeWindow() == nullptr))
            return;
        if (type == QEvent::Hide)
            if (QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
                owner && owner != modal && owner->isVisible() && owner->isEnabled() && !owner->isMinimized() &&
                !blocked_by_modal(owner))
                return;
        QPointer<QWidget> keep(modal);
        QTimer::singleShot(0, modal, [keep] {
            if (!keep || !keep->isVisible() || keep != QApplication::activeModalWidget()) return;
            if (QApplication::activeWindow() == keep) return;
            QWidget* now = QApplication::activeWindow();
            // Another window the dialog does not block (its own, or one
            // beside it) keeps the activation it has.
            if (now && now->isVisible() && !blocked_by_modal(now)) return;
            keep->activateWindow();
            QApplication::setActiveWindow(keep);
        });
    }
    static bool pre_translate(QWidget* target, Message m, QEvent* e) {
        Msg msg{0, m, 0, 0};
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            msg.wparam = vk_of(k);
            msg.lparam = 1;
        } else if (auto* me = dynamic_cast<QMouseEvent*>(e)) {
            msg.wparam = key_flags(me->modifiers(), me->buttons());
            msg.lparam = make_long(static_cast<int>(me->position().x()), static_cast<int>(me->position().y()));
        }
        if (msg.message == msg::key_down && is_text_entry(target) &&
            is_clipboard_key(static_cast<unsigned>(msg.wparam)))
            return false;
        Window* first = nullptr;
        for (QWidget* w = target; w; w = w->parentWidget()) {
            // An open menu runs its own loop, as on the system: no window
            // translates its keys. A menu bar with nothing open (its focus
            // left over from a menu) is no menu: the window's keys work.
            if (qobject_cast<QMenu*>(w)) return false;
            if (auto* bar = qobject_cast<QMenuBar*>(w); bar && menu_open(bar)) return false;
            // Only a window within the key's own top-level window: a
            // toolkit dialog over a window (a message box, a file dialog)
            // is a child of its widget, yet none of its keys is the
            // window's (F5 in a box over the race-day page reloaded the
            // page under it).
            Window* win = Window::from_widget(w);
            if (win && win->widget() && win->widget()->window() != w->window()) win = nullptr;
            if (win) {
                if (!first) {
                    first = win;
                    msg.window = win->handle();
                }
                if (win->pre_translate_message(msg)) return true;
            }
            // A top-level window (a dialog, modal or not) ends the walk: the
            // accelerators of the window that owns it never see its keys.
            if (w->isWindow()) break;
        }
        return false;
    }
    static bool is_modifier(int key) {
        return key == Qt::Key_Alt || key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Meta ||
               key == Qt::Key_AltGr;
    }
    // A popup is open, or the bar is in its keyboard mode (a title lit
    // after Alt or after Esc from a popup).
    static bool menu_open(const QMenuBar* bar) {
        return QApplication::activePopupWidget() != nullptr || bar->activeAction() != nullptr;
    }
    // Cut, copy, paste and undo, as an edit control takes them.
    static bool is_clipboard_key(unsigned vk) {
        unsigned mods = current_key_modifiers();
        if (mods == fvirt::control) return vk == 'C' || vk == 'X' || vk == 'V' || vk == 'Z' || vk == vk::insert;
        if (mods == fvirt::shift) return vk == vk::insert || vk == vk::del;
        return false;
    }
    static bool is_text_entry(const QWidget* w) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w))
            return true;
        auto* combo = qobject_cast<const QComboBox*>(w);
        return combo && combo->isEditable();
    }
};

// A test's view of the keyboard focus from outside the program: each
// change appends a line to the file TURFORA_FOCUS_TRACE names, in UTF-8:
// the top-level window's title, the child window's title ("-" outside
// one), the class of the window that has the focus (Qt's class for a
// control of a template) and its id; "-" fields when no window has it.
void trace_focus(const std::string& path) {
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [path](QWidget*, QWidget* now) {
        std::string line = "-\t-\t-\t0";
        if (now) {
            QString child = QStringLiteral("-");
            for (QWidget* w = now; w; w = w->parentWidget())
                if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
                    child = sub->windowTitle();
                    break;
                }
            Window* win = nullptr;
            for (QWidget* w = now; w && !win; w = w->parentWidget()) win = Window::from_widget(w);
            std::string name = win ? win->class_name() : std::string();
            if (name.empty()) name = now->metaObject()->className();
            line = now->window()->windowTitle().toStdString() + "\t" + child.toStdString() + "\t" + name + "\t" +
                   std::to_string(win ? win->id() : 0);
        }
        if (std::FILE* f = std::fopen(path.c_str(), "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    });
}

std::mutex reg_mutex;
std::map<std::string, Message, std::less<>>& registered() {
    static auto* m = new std::map<std::string, Message, std::less<>>;
    return *m;
}

std::atomic<QThread*> ui_thread{nullptr};
// The loop at rest, seen from inside `handlers` handlers (0 where the loop
// waits, 1 in the event that runs a job): nothing on the way that asks or
// waits for the user.
bool at_rest(int handlers) {
    return handlers_running() <= handlers && !current_pump && worker_loops == 0 && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget() && QThread::currentThread()->loopLevel() <= 1;
}

void run_rest_job();

// One event that runs the next job if the loop is still at rest by then.
void wake_for_rest() {
    if (rest_wake_posted || !router) return;
    rest_wake_posted = true;
    QTimer::singleShot(0, router, [] {
        rest_wake_posted = false;
        run_rest_job();
    });
}

void run_rest_job() {
    // Not at rest (the event came inside a modal loop): the job waits for
    // the loop to come back to its own level.
    if (rest_jobs.empty() || !at_rest(1)) return;
    std::function<void()> job = std::move(rest_jobs.front());
    rest_jobs.pop_front();
    job();
    if (!rest_jobs.empty()) wake_for_rest();
}

// Where a loop is about to wait: at its own level, the next job gets its
// turn.
void offer_rest() {
    if (!rest_jobs.empty() && is_ui_thread() && at_rest(0)) wake_for_rest();
}

}  // namespace

Qt::KeyboardModifiers key_modifiers;
Qt::KeyboardModifiers held_modifiers;

void answer_sends() {
    if (router) QCoreApplication::sendPostedEvents(router, QEvent::MetaCall);
}

bool run_on_ui_and_wait(const std::function<void()>& fn) {
    if (!router) return false;
    QMetaObject::invokeMethod(router, fn, Qt::BlockingQueuedConnection);
    return true;
}

void post_to_queue(Handle h, Message m, WParam w, LParam l) {
    if (!router) return;
    QCoreApplication::postEvent(router, new PostedEvent(h, m, w, l));
}

void post_chosen_command(Handle h, int id) {
    if (!router || !handles::find(HandleKind::window, h)) return;
    if (KeyQueue* keys = KeyQueue::instance()) keys->command_chosen();
    QCoreApplication::postEvent(router, new PostedEvent(h, msg::command, make_wparam(id, 0), 0, true));
}

bool start_timer(Handle h, std::uintptr_t id, unsigned ms) {
    if (!router) return false;
    stop_timer(h, id);
    int qid = router->startTimer(static_cast<int>(ms));
    if (qid == 0) return false;
    router->timers[qid] = {h, id};
    return true;
}

bool stop_timer(Handle h, std::uintptr_t id) {
    if (!router) return false;
    for (auto it = router->timers.begin(); it != router->timers.end(); ++it) {
        if (it->second.first == h && it->second.second == id) {
            router->killTimer(it->first);
            router->timers.erase(it);
            return true;
        }
    }
    return false;
}

void stop_timers(Handle h) {
    if (!router) return;
    for (auto it = router->timers.begin(); it != router->timers.end();) {
        if (it->second.first == h) {
            router->killTimer(it->first);
            it = router->timers.erase(it);
        } else {
            ++it;
        }
    }
}

// Whether input for the receiver may reach it under the pump's input
// window: always without one, else only inside that window.
bool reaches_input_window(QObject* receiver) {
    if (!current_pump->has_input_window()) return true;
    Window* only = current_pump->input_window();
    QWidget* top = only && only->is_created() ? only->widget()->window() : nullptr;
    if (!top) return false;
    if (auto* w = qobject_cast<QWidget*>(receiver)) return w->window() == top;
    if (auto* w = qobject_cast<QWindow*>(receiver)) return w == top->windowHandle();
    return false;
}

// Space for the input window's button with the keyboard (a progress
// window the user gave the keyboard, its 中止 focused): it presses the
// button as in any window. Space elsewhere waits with the other keys.
bool for_focused_button(QObject* receiver, QEvent* e) {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (vk_of(k) != vk::space || !current_pump->has_input_window() || !reaches_input_window(receiver)) return false;
    if (k->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) return false;
    Window* only = current_pump->input_window();
    QWidget* top = only->widget()->window();
    return qobject_cast<QAbstractButton*>(top->focusWidget()) != nullptr;
}

bool pump_blocks(QObject* receiver, QEvent* e) {
    // Painting and the window system's own bookkeeping always pass.
    if (e->type() == posted_type) {
        auto* p = static_cast<PostedEvent*>(e);
        if (current_pump->allows(p->m) || (p->m == msg::quit && p->h == 0)) return false;
        deferred.push_back(new PostedEvent(p->h, p->m, p->w, p->l, p->chosen));
        return true;
    }
    if (e->type() == QEvent::Timer && receiver == router) return !current_pump->allows(msg::timer);
    Message m = message_of(e);
    if (m == 0) {
        switch (e->type()) {
            case QEvent::Close:
                return !current_pump->allows(msg::close) || !reaches_input_window(receiver);
            case QEvent::ShortcutOverride:
                // Taken, so that no shortcut swallows the key: it comes as a
                // key, which waits.
                e->accept();
                return true;
            case QEvent::ContextMenu:
            case QEvent::Shortcut:
            case QEvent::InputMethod:
                return true;
            default:
                return false;
        }
    }
    if ((m == msg::key_down || m == msg::key_up) && !current_pump->allows(m)) {
        auto* k = static_cast<QKeyEvent*>(e);
        const unsigned vk = vk_of(k);
        if (Window* to = current_pump->key_taker(vk)) {
            to->dispatch(m, vk, m == msg::key_down ? 1 : static_cast<LParam>(1 | (3u << 30)));
        } else if (KeyQueue* keys = KeyQueue::instance()) {
            keys->hold(k);
        }
        return true;
    }
    return !current_pump->allows(m) || !reaches_input_window(receiver);
}

}  // namespace detail

std::atomic<std::thread::id> detail::ui_thread_id{};

void detail::thread_fault(const std::source_location& where) {
    if (ui_thread_faults_end_process()) {
        std::fprintf(stderr,
                     "ui: %s called off the window's thread (%s:%u): only the window's thread may touch a window "
                     "(hand the work to it with ui::post_job)\n",
                     where.function_name(), where.file_name(), static_cast<unsigned>(where.line()));
#ifdef TURFORA_UI_THREAD_FATAL
        __sanitizer_print_stack_trace();
#endif
        std::abort();
    }
    // Once for each function: a setter that reaches its widget twice says it once.
    static std::mutex said_mutex;
    static std::set<std::string, std::less<>> said;
    std::string key = std::string(where.file_name()) + ':' + where.function_name();
    std::lock_guard hold(said_mutex);
    if (said.insert(std::move(key)).second)
        std::fprintf(stderr,
                     "ui: %s called off the window's thread (%s:%u): only the window's thread may touch a window "
                     "(said once)\n",
                     where.function_name(), where.file_name(), static_cast<unsigned>(where.line()));
}

using namespace detail;

namespace {
Application* the_app = nullptr;
Core* core = nullptr;
KeyQueue* key_queue = nullptr;
}  // namespace

Application::Application(int& argc, char** argv) {
    core = new Core(argc, argv);
    // The painters' pooled threads stay once made. One left to expire on its
    // own may end while the process ends, under the leak check's stop of
    // every thread, which then fails the run.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    // Qt's own dialogs (files, printing, colours) speak the suite's
    // Japanese whatever the desktop's locale.
    auto* qt_ja = new QTranslator(core);
    if (qt_ja->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt_ja);
    else
        delete qt_ja;
    // Arguments are mostly files: their bytes are kept whole.
    for (int i = 1; i < argc; ++i) args_.push_back(win::keep_as_cp932(argv[i]));
    // Idle work runs when the loop has nothing left to do.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, core, [this] {
        run_action_done();
        run_idle();
        offer_rest();
    });
    // The control with the keyboard is always marked (a combo box's or a
    // tab's outline, a button's frame), as a keyboard's user needs it: the
    // style draws the marks only in a window whose focus last moved by Tab,
    // and a dialog's first focus or a program's focus move would clear it.
    QObject::connect(core, &QApplication::focusChanged, core, [](QWidget*, QWidget* now) {
        if (now) now->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    });
    router = new Router;
    key_queue = new KeyQueue;
    ui_thread = QThread::currentThread();
    ui_thread_id = std::this_thread::get_id();
    the_app = this;
    // A box asked for on another thread while a worker's job runs (a
    // library reporting a failure inside run_on_worker's job) is shown by
    // this thread, whatever hook shows it, as a send from that thread is
    // run here; the thread waits for the answer. At other moments a thread
    // shows its box where it asks, as ever.
    win::set_message_box_route([](const std::function<void()>& show) {
        if (is_ui_thread() || worker_loops == 0) return false;
        return run_on_ui_and_wait(show);
    });
    if (const char* trace = std::getenv("TURFORA_FOCUS_TRACE"); trace && *trace) trace_focus(trace);
}

Application::~Application() {
    win::set_message_box_route(nullptr);
    delete router;
    router = nullptr;
    for (auto* p : deferred) delete p;
    deferred.clear();
    rest_jobs.clear();
    rest_wake_posted = false;
    delete key_queue;
    key_queue = nullptr;
    delete core;
    core = nullptr;
    the_app = nullptr;
    ui_thread = nullptr;
    ui_thread_id = std::thread::id();
}

Application* Application::instance() { return the_app; }

bool Application::init_instance() { return true; }
int Application::exit_instance(int code) { return code; }

bool Application::on_idle(long count) {
    if (count == 0 && main_window_ && main_window_->handle()) {
        Handle h = main_window_->handle();
        main_window_->dispatch(msg::idle_update_cmd_ui, 1, 0);
        if (Window* w = Window::from_handle(h)) w->send_message_to_descendants(msg::idle_update_cmd_ui, 1, 0);
    }
    return false;
}

void Application::want_idle() {
    idle_wanted_ = true;
    idle_count_ = 0;
}

void Application::run_action_done() {
    if (action_done_hook && !current_pump && worker_loops == 0 && is_ui_thread()) action_done_hook();
}

void Application::run_idle() {
    if (!idle_wanted_ || quitting_ || !is_ui_thread()) return;
    if (current_pump) return;
    idle_wanted_ = false;
    if (on_idle(idle_count_++)) {
        // More idle work: after whatever arrives meanwhile.
        idle_wanted_ = true;
        if (!idle_queued_) {
            idle_queued_ = true;
            QTimer::singleShot(0, core, [this] {
                idle_queued_ = false;
                run_idle();
            });
        }
    }
}

int Application::run() {
    quitting_ = false;
    if (!init_instance()) return exit_instance(start_code_);
    int code = QApplication::exec();
    quitting_ = true;
    return exit_instance(code);
}

bool Application::pump_waiting() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    idle_wanted_ = true;
    run_idle();
    // The job that pumps goes on and may end (and change what every command
    // may do) with no event after it: the loop's next idle brings the bars
    // up to date again.
    want_idle();
    return !quitting_;
}

void Application::quit(int code) {
    quitting_ = true;
    QCoreApplication::exit(code);
}

void Application::set_name(std::string_view cp932) {
    QCoreApplication::setApplicationName(detail::qs(cp932));
    // The libraries below the window layer caption their messages with it.
    win::set_program_name(cp932);
}
std::string Application::name() const { return detail::cp(QCoreApplication::applicationName()); }

void Application::process_events() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // With no handler and no event loop below (a program's own loop, a tool,
    // a test), nothing of a destroyed window's widgets is in use: they go
    // now. Qt keeps them for a loop to return to, and with none to the end.
    if (handlers_running() == 0 && QThread::currentThread()->loopLevel() == 0)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    offer_rest();
}

int& detail::handlers_running() {
    // Events of objects of other threads are handled in those threads.
    static thread_local int n = 0;
    return n;
}

bool Application::run_until(const std::function<bool()>& pred, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() >= timeout_ms) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        // Waiting here is the loop's waiting (a timed pass does not block).
        run_action_done();
        offer_rest();
    }
    return true;
}

bool is_ui_thread() {
    QThread* ui = ui_thread;
    return ui && QThread::currentThread() == ui;
}

bool ui_thread_faults_end_process() {
#if defined(TURFORA_UI_THREAD_FATAL) || !defined(NDEBUG)
    return true;
#else
    return false;
#endif
}

void run_on_worker(const std::function<void()>& job) {
    if (!job) return;
    if (!the_app || !is_ui_thread()) {
        job();
        return;
    }
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::exception_ptr failed;
    ++worker_loops;
    std::thread worker([&] {
        try {
            job();
        } catch (...) {
            failed = std::current_exception();
        }
        done = true;
        // The loop may be inside another by then (a box opened meanwhile):
        // it ends once that one has.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // A quit of the whole program ends the loop early; the job still has
    // to end before its data goes.
    while (!done) loop.exec();
    worker.join();
    --worker_loops;
    // The job's end may change what every command may do, with no event
    // after it.
    the_app->want_idle();
    offer_rest();
    if (failed) std::rethrow_exception(failed);
}

bool post_job(std::function<void()> job) {
    if (!router || !job) return false;
    return QMetaObject::invokeMethod(router, std::move(job), Qt::QueuedConnection);
}

void set_action_done_hook(std::function<void()> hook) { action_done_hook = std::move(hook); }

void run_at_rest(std::function<void()> job) {
    expect_ui_thread();
    if (!job) return;
    rest_jobs.push_back(std::move(job));
    wake_for_rest();
}

LResult send_message(Handle h, Message m, WParam w, LParam l) {
    if (is_ui_thread()) {
        Window* win = Window::from_handle(h);
        return win ? win->dispatch(m, w, l) : 0;
    }
    if (!router) return 0;
    // Another thread waits while the user-interface thread runs the handler,
    // as a cross-thread send does on the system.
    LResult result = 0;
    QMetaObject::invokeMethod(
        router,
        [&] {
            if (Window* win = Window::from_handle(h)) result = win->dispatch(m, w, l);
        },
        Qt::BlockingQueuedConnection);
    return result;
}

bool post_message(Handle h, Message m, WParam w, LParam l) {
    if (!handles::find(HandleKind::window, h)) return false;
    post_to_queue(h, m, w, l);
    return true;
}

void post_quit_message(int code) { post_to_queue(0, msg::quit, static_cast<WParam>(code), 0); }

Message register_message(std::string_view name) {
    if (name.empty()) return 0;
    std::lock_guard lock(reg_mutex);
    auto& reg = registered();
    if (auto it = reg.find(name); it != reg.end()) return it->second;
    Message next = msg::registered_first + static_cast<Message>(reg.size());
    if (next > msg::registered_last) return 0;
    reg.emplace(std::string(name), next);
    return next;
}

namespace {
JobTurn* current_turn = nullptr;
long long steady_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

JobTurn::JobTurn(std::function<void()> turn) : turn_(std::move(turn)), outer_(current_turn), last_us_(steady_us()) {
    expect_ui_thread();
    current_turn = this;
}

JobTurn::~JobTurn() {
    if (current_turn == this) current_turn = outer_;
}

void JobTurn::turned() { last_us_ = steady_us(); }

void turn_if_due() {
    JobTurn* t = current_turn;
    if (!t || t->turning_ || !is_ui_thread()) return;
    const long long now = steady_us();
    if (now - t->last_us_ < 50000) return;
    t->turning_ = true;
    t->turn_();
    t->turning_ = false;
    t->last_us_ = steady_us();
}

MessagePump::MessagePump(std::initializer_list<Message> allowed) : allowed_(allowed), outer_(current_pump) {}

MessagePump::~MessagePump() {
    if (current_pump == this) current_pump = outer_;
    if (current_pump == nullptr && router) {
        // What the pump held back goes back into the queue in its order,
        // then the keys typed meanwhile.
        for (auto* p : deferred) QCoreApplication::postEvent(router, p);
        deferred.clear();
        if (key_queue) key_queue->pumps_ended();
    }
}

void MessagePump::give_key(unsigned vk, Window* to) {
    std::erase_if(given_, [vk](const auto& g) { return g.first == vk; });
    if (to) given_.emplace_back(vk, to->handle());
}

Window* MessagePump::key_taker(unsigned vk) const {
    for (const auto& [key, h] : given_)
        if (key == vk) return Window::from_handle(h);
    return nullptr;
}

void MessagePump::set_input_window(Window* w) { input_to_ = w ? w->handle() : 0; }

Window* MessagePump::input_window() const { return input_to_ ? Window::from_handle(input_to_) : nullptr; }

bool MessagePump::allows(Message m) const {
    if (m == msg::paint || m == msg::erase_background) return true;
    for (Message a : allowed_)
        if (a == m) return true;
    return false;
}

bool detail::pump_running() { return current_pump != nullptr; }

void detail::inside_pump(MessagePump& pump, const std::function<void()>& work) {
    MessagePump* saved = current_pump;
    current_pump = &pump;
    work();
    current_pump = saved;
}

void MessagePump::pump() {
    MessagePump* saved = current_pump;
    current_pump = this;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    current_pump = saved;
}

}  // namespace ui
