// The busy indicator over the progress window, counted so that nested ones
// share it.
#include "tflogic/CBusyWnd.h"

#include "tflogic/scp.h"
#include "ui/app.h"
#include "ui/window.h"

namespace {
// Busy windows live on the user-interface thread only.
int g_depth = 0;
// A busy window is made and ended on one thread: without a window layer,
// or on the window's thread.
bool on_busy_thread() { return !ui::Application::instance() || ui::is_ui_thread(); }
}  // namespace

CBusyWnd::CBusyWnd(ui::Window* owner, Esc esc) : esc_stops_(esc == Esc::stops) {
    // On a worker (a server wait's job) the wait's own window shows: the
    // busy window and its count are the window's thread's.
    if (!on_busy_thread()) return;
    if (!owner && ui::Application::instance()) owner = ui::Application::instance()->main_window();
    if (esc_stops_) scp_escape_stops(true);
    // An open window is only raised, and keeps the Esc it may have heard.
    create_SCP_wnd(owner ? owner->handle() : 0, 0);
    ++g_depth;
}

CBusyWnd::~CBusyWnd() {
    if (!on_busy_thread()) return;
    if (--g_depth == 0) destroy_SCP_wnd();
    if (esc_stops_) scp_escape_stops(false);
}

int CBusyWnd::progress(const char* text, int position, int total) { return cb_SCP_wnd(text, position, total); }

int CBusyWnd::depth() { return g_depth; }
