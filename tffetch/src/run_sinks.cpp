// The sinks of the registration run in progress, the callbacks handed to the
// database library, and the stop and clear commands.
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "registration.h"
#include "ui/app.h"
#include "win/msgbox.h"
#include "win/text.h"

namespace tffetch {

namespace {

// The sinks of the run in progress; the stop flags are the program's.
struct RunState {
    const RegisterSinks* sinks = nullptr;
    bool stop = false;     // end after the archive in progress
    bool no_pump = false;  // progress callbacks stop letting the interface work
    int percent = -2;      // what the bar shows; -1 hidden
    std::chrono::steady_clock::time_point pumped{};  // the last pass of the pump
    std::string line;      // a record's text, one string for all of them
    std::thread::id window_thread{};  // the thread the sinks belong to
    bool waiting = false;  // a step runs off the window's thread
};
RunState g;

// What a step off the window's thread asked of the sinks, in order, for the
// window's thread to pass on; whether the window's thread is passing them
// on (it waits for a step).
std::mutex g_asked_mutex;
std::vector<std::function<void()>> g_asked;
bool g_passing = false;

// Whether the sinks may be reached from here; otherwise what is asked of
// them waits for the window's thread.
bool on_window_thread() { return !g.sinks || std::this_thread::get_id() == g.window_thread; }

void ask_window(std::function<void()> what) {
    std::lock_guard hold(g_asked_mutex);
    g_asked.push_back(std::move(what));
}

// The same while the window's thread passes them on; false otherwise.
bool ask_window_while_passing(std::function<void()> what) {
    std::lock_guard hold(g_asked_mutex);
    if (!g_passing) return false;
    g_asked.push_back(std::move(what));
    return true;
}

// Passes on what a step asked for meanwhile.
void pass_asked() {
    std::vector<std::function<void()>> asked;
    {
        std::lock_guard hold(g_asked_mutex);
        asked.swap(g_asked);
    }
    for (auto& what : asked) what();
}

}  // namespace

const RegisterSinks* begin_run(const RegisterSinks& sinks) {
    const RegisterSinks* before = g.sinks;
    g.sinks = &sinks;
    g.stop = g.no_pump = false;
    g.percent = -2;
    g.pumped = {};
    g.window_thread = std::this_thread::get_id();
    return before;
}

void end_run(const RegisterSinks* before) { g.sinks = before; }

bool same_nocase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::string file_part(std::string_view path) {
    size_t start = 0;
    const char* p = path.data();
    const char* end = p + path.size();
    for (size_t i = 0; i < path.size();) {
        if (path[i] == '\\' || path[i] == '/') start = i + 1;
        i += static_cast<size_t>(win::char_len(p + i, end));
    }
    return std::string(path.substr(start));
}

void say(const std::string& text) {
    if (!on_window_thread()) return ask_window([text] { say(text); });
    if (g.sinks && g.sinks->message) g.sinks->message(text);
}

// The bar is only told of a change: the control repaints at each position
// it is given, and most records leave the percentage where it was.
void bar(int percent) {
    if (!on_window_thread()) return ask_window([percent] { bar(percent); });
    if (g.sinks && g.sinks->progress && percent != g.percent) g.sinks->progress(percent);
    g.percent = percent;
}

void box(const std::string& text, const std::string& caption, unsigned icon) {
    if (!on_window_thread()) return ask_window([=] { box(text, caption, icon); });
    if (g.sinks && g.sinks->message_box) g.sinks->message_box(text, caption, icon);
}

void refresh(int kind) {
    if (!on_window_thread()) return ask_window([kind] { refresh(kind); });
    if (g.sinks && g.sinks->refresh) g.sinks->refresh(kind);
}

// The interface is let work at most every 10 ms (input, the stop command):
// a line per record arrives far more often than that, and the view shows
// the lines and the bar less often still.
void pump() {
    auto now = std::chrono::steady_clock::now();
    if (now - g.pumped < std::chrono::milliseconds(10)) return;
    g.pumped = now;
    if (g.sinks && g.sinks->pump) {
        g.sinks->pump();
    } else if (ui::Application* app = ui::Application::instance()) {
        app->pump_waiting();
    }
}

namespace {

// While a step runs off the window's thread, a box the libraries show from
// it (a database that cannot be opened) is shown on the window's thread as
// the boxes were before, and the step waits for its answer.
class BoxesOnTheWindowsThread {
public:
    BoxesOnTheWindowsThread() : outer_(std::make_shared<win::MessageBoxHook>()) {
        *outer_ = win::set_message_box_hook(
            [outer = outer_](void* owner, std::string_view text, std::string_view caption, unsigned flags) {
                std::promise<int> answer;
                std::future<int> answered = answer.get_future();
                // Another thread's box once the wait is over shows where it
                // is asked for, as before.
                if (on_window_thread() ||
                    !ask_window_while_passing([&] { answer.set_value(show(*outer, owner, text, caption, flags)); }))
                    return show(*outer, owner, text, caption, flags);
                return answered.get();
            });
    }
    ~BoxesOnTheWindowsThread() { win::set_message_box_hook(*outer_); }
    BoxesOnTheWindowsThread(const BoxesOnTheWindowsThread&) = delete;
    BoxesOnTheWindowsThread& operator=(const BoxesOnTheWindowsThread&) = delete;

private:
    static int show(const win::MessageBoxHook& outer, void* owner, std::string_view text, std::string_view caption,
                    unsigned flags) {
        if (outer) return outer(owner, text, caption, flags);
        // As a box without a window layer: a line on the error stream.
        std::fputs(("[" + win::cp932_to_utf8(caption) + "] " + win::cp932_to_utf8(text) + "\n").c_str(), stderr);
        return win::default_answer(flags);
    }
    std::shared_ptr<win::MessageBoxHook> outer_;  // the hook before, which shows the boxes
};

}  // namespace

void run_off_thread(const std::function<void()>& step) {
    // The step's own thread: what it asks of the sinks is passed on here,
    // between passes of the pump, which goes on after a stop as well (the
    // stop only ends the progress callbacks' pumping).
    BoxesOnTheWindowsThread boxes;
    std::future<void> done = std::async(std::launch::async, step);
    wait_pumping([&] { return done.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready; });
    done.get();
}

void wait_pumping(const std::function<bool()>& done) {
    const bool was_waiting = g.waiting;
    g.waiting = true;
    bool was_passing;
    {
        std::lock_guard hold(g_asked_mutex);
        was_passing = std::exchange(g_passing, true);
    }
    while (!done()) {
        pass_asked();
        pump();
    }
    {
        std::lock_guard hold(g_asked_mutex);
        g_passing = was_passing;
    }
    g.waiting = was_waiting;
    pass_asked();
}

bool run_waiting() { return g.waiting; }

namespace {

// A line of the database library: said without a string made for it.
void say_text(const char* text) {
    g.line.assign(text ? text : "");
    say(g.line);
}

}  // namespace

void registration_message(const char* text) {
    say_text(text);
    bar(-1);
}

int registration_progress(int position, int total, const char* text) {
    if (total == 0) {
        bar(-1);
        say_text(text);
    } else if (position >= 0) {
        bar(static_cast<int>(static_cast<long long>(position) * 100 / total));
        say_text(text);
    } else {
        bar(static_cast<int>(-static_cast<long long>(position) * 100 / total));
    }
    if (g.no_pump) return 0;
    pump();
    return 1;
}

const RegisterSinks* lend_sinks(const RegisterSinks* sinks) {
    const RegisterSinks* before = g.sinks;
    g.sinks = sinks;
    g.no_pump = false;
    g.percent = -2;
    g.window_thread = std::this_thread::get_id();
    return before;
}

int ask_overwrite(int /*current*/) {
    // Nobody to ask: keep, as the library does without a question.
    if (!g.sinks || !g.sinks->ask_overwrite) return 3;
    int answer = g.sinks->ask_overwrite();
    if (answer >= 0 && answer <= 3) return answer;
    // Cancelled: stop after this archive and keep the records meanwhile.
    request_stop();
    return 3;
}

void request_stop() {
    if (!g.stop) {
        say("中断が指示されました。");
        say("現在処理中のファイルが終了次第、中断します。");
    }
    g.stop = true;
    g.no_pump = true;
}

bool stop_requested() { return g.stop; }

void clear_archives(ArchiveListRef doc) {
    doc.paths.clear();
    doc.states.clear();
    doc.moves.clear();
    doc.added = 0;
    doc.count = 0;
    doc.index = 0;
    doc.busy = 0;
    doc.marker = 0;
    refresh(0);
}

}  // namespace tffetch
