#pragma once
// The application object, its event loop, and messages by handle.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/command.h"
#include "ui/handle.h"
#include "ui/message.h"
#include "ui/thread_check.h"

namespace ui {

class Window;

class Application : public CmdTarget {
public:
    // One per process, made on the thread that will run the windows.
    Application(int& argc, char** argv);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* instance();

    // The program's start and end: run() calls init_instance (false ends at
    // once, with the code of stop_at_start or 0), runs the loop, then answers
    // exit_instance(loop's code).
    virtual bool init_instance();
    virtual int exit_instance(int code);
    // Idle work after the waiting messages are handled: count is 0 for the
    // first call after a message and counts up; answer true for more. The
    // base brings the main window's command states up to date.
    virtual bool on_idle(long count);

    // The command line as the program was given it (CP932), without the
    // program's name, and the show command it starts with.
    const std::vector<std::string>& command_line() const { return args_; }
    int show_command() const { return show_cmd_; }
    void set_show_command(int cmd) { show_cmd_ = cmd; }

    // Runs the event loop until quit (or post_quit_message) and answers the
    // exit code.
    int run();
    // For long jobs on the user-interface thread: handles the waiting
    // messages, then one round of idle work; the loop runs another once it
    // is back (the job may end meanwhile). False once quit was asked.
    bool pump_waiting();
    void quit(int code = 0);
    // Handles whatever is pending, without waiting.
    void process_events();
    // Runs the loop until pred holds or timeout_ms passes; answers pred().
    bool run_until(const std::function<bool()>& pred, int timeout_ms);

    // The program's name (CP932), the caption of the layer's own messages;
    // the executable's name until set.
    void set_name(std::string_view cp932);
    std::string name() const;

    // A start that cannot go on ends the program with this code (not 0).
    void stop_at_start(int code) { start_code_ = code; }
    int start_code() const { return start_code_; }

    Window* main_window() const { return main_window_; }
    void set_main_window(Window* w) { main_window_ = w; }

    // Set by the layer when messages arrived since the last idle round.
    void want_idle();

private:
    void run_idle();
    void run_action_done();
    Window* main_window_ = nullptr;
    std::vector<std::string> args_;
    int show_cmd_ = 1;
    long idle_count_ = 0;
    bool idle_wanted_ = true;
    bool idle_queued_ = false;
    bool quitting_ = false;
    int start_code_ = 0;
};

// Messages by handle. send_message runs the target's handler and answers its
// result (0 for an unknown handle); from another thread it waits for the
// user-interface thread to run it. post_message queues the message (from any
// thread) and answers false for an unknown handle; a message posted to a
// window destroyed before it arrives is dropped.
LResult send_message(Handle window, Message m, WParam w = 0, LParam l = 0);
bool post_message(Handle window, Message m, WParam w = 0, LParam l = 0);
// Ends the running event loop with this code once the queue reaches it.
void post_quit_message(int code);

// The process-wide number of a message name (CP932): the same name always
// answers the same number, from msg::registered_first on; 0 when the range
// is used up or the name is empty.
Message register_message(std::string_view name);

bool is_ui_thread();

// Runs job on a thread of its own and the event loop on this one until job
// has returned: a job that would hold the user-interface thread for more
// than a moment (a file packed, a table scanned) leaves the windows
// answering meanwhile: input, timers, painting, other threads' and
// programs' messages, the window manager's pings, as in the program's own
// loop. The job touches no window; the program keeps its commands off what
// the job uses while it runs (a busy flag its commands read). The job's
// action is not done until it has returned: the action-done hook does not
// run meanwhile, nor does work for the loop at rest. What the job throws
// comes out here. Off the user-interface thread, or without an
// application, job runs at once on the calling thread.
void run_on_worker(const std::function<void()>& job);

// From any thread: job runs on the user-interface thread at a turn of
// whatever loop runs there (the program's, run_on_worker's, a box's), in the
// order jobs were posted: how a job on a worker hands the windows what it
// has to show. False, job dropped, without an application.
bool post_job(std::function<void()> job);

// Runs each time an event loop has handled what was waiting and is about to
// wait for more: the user's action is done. Never inside a progress pump
// or a job's pump_waiting, whose job is not. The data layer ends its reads
// here (the window layer knows nothing of them); one hook, null for none.
void set_action_done_hook(std::function<void()> hook);

// Runs the job on the user-interface thread once its event loop is at rest:
// back at its own level with no handler under way, no modal window or box
// open, no menu dropped and no pump running. Jobs run in their order, one
// at each rest, so a job that asks the user something (a modal box has a
// loop of its own, which is no rest) holds the next until it has returned.
// Called on the user-interface thread.
void run_at_rest(std::function<void()> job);

// A long job on the user-interface thread keeps the program answering
// between its own steps: while a JobTurn lives, turn_if_due() runs its
// turn (a pump of the job's progress window) once 50 ms have passed since
// the last one. The places that may run long inside one step call it (a
// printer's drawing operations, a grid laying out its rows for print);
// without a JobTurn, or on another thread, it does nothing. The innermost
// JobTurn is the one that turns; a turn never starts inside another.
class JobTurn {
public:
    explicit JobTurn(std::function<void()> turn);
    ~JobTurn();
    JobTurn(const JobTurn&) = delete;
    JobTurn& operator=(const JobTurn&) = delete;
    // The job turned by itself: the next turn is due 50 ms from now.
    void turned();

private:
    friend void turn_if_due();
    std::function<void()> turn_;
    JobTurn* outer_;
    long long last_us_ = 0;
    bool turning_ = false;
};
void turn_if_due();

// Lets only painting and chosen messages through while a long operation runs
// on the user-interface thread (progress windows): pump() handles what is
// pending; clicks and other input that is not chosen are dropped, posted
// messages that are not chosen wait until the pump is destroyed. Keys that
// are not chosen wait too: once the outermost pump is gone and the loop is
// back they reach the window that has the keyboard then (an open menu, the
// modal dialog, else the active window), in their order, one a turn of the
// loop, as the window system hands a key over; a key typed while some still
// wait comes after them.
class MessagePump {
public:
    explicit MessagePump(std::initializer_list<Message> allowed);
    ~MessagePump();
    MessagePump(const MessagePump&) = delete;
    MessagePump& operator=(const MessagePump&) = delete;
    void pump();
    bool allows(Message m) const;
    // The key vk goes to this window (its key-down and key-up messages)
    // while the pump runs, rather than waiting: Esc to the progress window
    // of a job that stops on it (and Enter to a print's). A key given again
    // goes to the window named last.
    void give_key(unsigned vk, Window* to);
    Window* key_taker(unsigned vk) const;
    // The chosen mouse input and the window manager's close (msg::close
    // among the chosen) reach only this top-level window and its controls
    // while the pump runs: a progress window's button and close box work,
    // the same input for any other window is dropped and its close
    // refused. Space pressed while a button of this window has the
    // keyboard presses it (the user clicked the progress window, whose
    // 中止 then has the focus); Space typed elsewhere waits.
    void set_input_window(Window* w);
    // The window set (null once it is gone), and whether one was set.
    Window* input_window() const;
    bool has_input_window() const { return input_to_ != 0; }

private:
    std::vector<Message> allowed_;
    MessagePump* outer_;
    std::vector<std::pair<unsigned, Handle>> given_;  // key, window
    Handle input_to_ = 0;
};

}  // namespace ui
