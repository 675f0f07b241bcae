#pragma once
// Only the window's thread touches a window. The layer checks it where its
// calls pass: the widget's accessor (Window::widget), through which every
// setter and getter of a window or control reaches its Qt widget, and the
// few doors that do not go through it (create, destroy, dispatch, dialogs,
// boxes, timers, painting). The check is a compare against the window's
// thread, kept here so that it inlines; the report is out of line.
#include <atomic>
#include <source_location>
#include <thread>

namespace ui {

// Whether expect_ui_thread ends the process in this build.
bool ui_thread_faults_end_process();

namespace detail {
// The window's thread while an application lives, else no thread: an id is
// cheaper to compare than Qt's thread, and a worker's check makes Qt adopt
// no thread.
extern std::atomic<std::thread::id> ui_thread_id;
// Names the function, file and line of `where` on stderr; then a build with
// the sanitizers (TURFORA_SANITIZE) or without NDEBUG ends the process, and
// a user's build goes on, having said it once for that function.
[[gnu::cold, gnu::noinline]] void thread_fault(const std::source_location& where);
}  // namespace detail

// Off the window's thread, while an application lives, reports the caller
// (see detail::thread_fault). Free of it: post_message, send_message (it
// waits for the window's thread), post_job, run_on_worker, the box route,
// drawing on an image of one's own.
inline void expect_ui_thread(std::source_location where = std::source_location::current()) {
    const std::thread::id ui = detail::ui_thread_id.load(std::memory_order_relaxed);
    if (ui != std::thread::id() && ui != std::this_thread::get_id()) [[unlikely]]
        detail::thread_fault(where);
}

}  // namespace ui
