#pragma once
// A window's wait on a server, off the window's thread: the job (its
// requests to the betting service, the web and mail servers) runs on a
// worker while the window's thread keeps answering (input, painting, the
// window manager's pings), under the progress window (scp.h).
#include <functional>
#include <memory>

#include "ui/handle.h"

namespace ui {
class Window;
}

// Whether the user may stop the wait (Esc or 中止). A vote's send never may.
enum class ServerStop { never, allowed };

// Runs job on a worker (ui::run_on_worker) while the window's thread keeps
// answering (input, paint, the window manager's pings) and the progress
// window shows `text` over owner (the application's main window without
// one), which takes no input meanwhile: the progress window is modal to the
// owner's chain of windows and has the keyboard. The progress texts the job
// reports through the progress sink (cb_SCP_wnd, CBusyWnd::progress, the
// betting client's own reports) show in that window. With
// ServerStop::allowed the window shows 中止 and Esc stops too: every network
// wait of the job's thread (HTTP/HTTPS/FTP transfers, SMTP/POP3 sockets,
// their TLS) ends at once with net::kOperationCancelled and the clients'
// cancelled error, the sink answers 1, and the job returns soon after.
// One server conversation at a time in a program: a second wait started
// meanwhile (from another window) waits for the first while the windows
// answer; stopped while it waits, its job does not run.
// Answers true when the job ran to its end unstopped (false once the user
// stopped the wait, even when the job got its answers first).
// Off the window's thread, or without an application, the job runs at once
// on the caller's thread and the answer is true.
bool wait_for_server(ui::Window* owner, const char* text, const std::function<void()>& job, ServerStop stop);

// The window of the server wait running now (the innermost), or 0.
ui::Handle server_wait_window();

// A conversation the window does not wait for (a timed refresh): the job
// runs on a thread of its own in the program's turn of conversations (after
// a wait's job, before the next), with no progress window; the windows take
// input meanwhile. The job asks nothing (no box: its thread has no road to
// the windows) and touches no window or database. done runs on the window's
// thread after the job once its loop is at rest (ui::run_at_rest: no box,
// modal dialog or handler under way), with true when it ran to its end
// unstopped. The object's end stops the job (its network waits end at
// once), waits for its thread, and done does not run: a window that goes
// ends its job first. Made on the window's thread, with an application.
class QuietServerJob {
public:
    QuietServerJob(std::function<void()> job, std::function<void(bool ran)> done);
    ~QuietServerJob();
    QuietServerJob(const QuietServerJob&) = delete;
    QuietServerJob& operator=(const QuietServerJob&) = delete;
    // Whether done has not run yet.
    bool running() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
