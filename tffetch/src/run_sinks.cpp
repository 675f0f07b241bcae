// The sinks of the registration run in progress, the callbacks handed to the
// database library, and the stop and clear commands.
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "registration.h"
#include "ui/app.h"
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
// window's thread to pass on; a pass is posted to the window's loop when
// the first is asked.
std::mutex g_asked_mutex;
std::deque<std::function<void()>> g_asked;

// Whether the sinks may be reached from here; otherwise what is asked of
// them waits for the window's thread.
bool on_window_thread() { return !g.sinks || std::this_thread::get_id() == g.window_thread; }

void pass_asked();

void ask_window(std::function<void()> what) {
    std::lock_guard hold(g_asked_mutex);
    g_asked.push_back(std::move(what));
    if (g_asked.size() == 1) ui::post_job(pass_asked);
}

// Passes on what a step asked for meanwhile, one at a time: a box among
// them runs a loop of its own, in which a later pass keeps the order.
void pass_asked() {
    for (;;) {
        std::function<void()> what;
        {
            std::lock_guard hold(g_asked_mutex);
            if (g_asked.empty()) return;
            what = std::move(g_asked.front());
            g_asked.pop_front();
        }
        what();
    }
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
// the lines and the bar less often still. A step off the window's thread
// has the window's loop running beside it already.
void pump() {
    if (!on_window_thread()) return;
    auto now = std::chrono::steady_clock::now();
    if (now - g.pumped < std::chrono::milliseconds(10)) return;
    g.pumped = now;
    if (g.sinks && g.sinks->pump) {
        g.sinks->pump();
    } else if (ui::Application* app = ui::Application::instance()) {
        app->pump_waiting();
    }
}

void run_off_thread(const std::function<void()>& step) {
    // The window layer's worker: the window's loop runs meanwhile, after a
    // stop as well, and passes on what the step asks of the sinks; a box
    // the libraries show from the step is shown by the window's thread.
    const bool was_waiting = std::exchange(g.waiting, true);
    try {
        ui::run_on_worker(step);
    } catch (...) {
        g.waiting = was_waiting;
        pass_asked();
        throw;
    }
    g.waiting = was_waiting;
    pass_asked();
}

void wait_pumping(const std::function<bool()>& done) {
    run_off_thread([&] {
        while (!done()) {
        }
    });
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
