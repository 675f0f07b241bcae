#pragma once
// The progress window: a picture with a text band over the caller's window,
// written through the sink cb_SCP_wnd, which also reports Esc.
#include <cstdint>

#include "ui/handle.h"

// Text callback of the sink: (0, 0, text, 0...), on the caller's thread,
// with or without a window layer.
using ScpTextCallback = int (*)(int, int, const char* text, std::intptr_t, std::intptr_t, std::intptr_t,
                                std::intptr_t, std::intptr_t);

int create_SCP_wnd(ui::Handle owner, int picture);
void destroy_SCP_wnd();
// The sink: found by name with dlopen, so its name is C's.
extern "C" int cb_SCP_wnd(const char* text, int position, int total);
// A job that stops when the sink answers 1 says so while it runs (true at
// its start, false at its end; counted): Esc typed meanwhile then goes to
// the window. Every other key, and Esc while no such job runs, waits and
// reaches the window that has the keyboard once the job is done.
void scp_escape_stops(bool on);
ScpTextCallback set_SCP_callback(ScpTextCallback callback);
// A window drawn with a constant alpha (0 to 255): 1, or 0 without a
// window layer or for an unknown window.
int set_layered_attr(ui::Handle window, int alpha);
// The open progress window, or 0.
ui::Handle scp_window();
