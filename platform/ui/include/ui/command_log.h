#pragma once
// A listener told of every command a frame's route is about to run (a menu
// item, an accelerator, a toolbar button, run_command), before it runs: what
// a program did at the user's request, for a log or a test. One listener for
// the process; null for none.
#include <functional>

namespace ui {

class FrameWnd;
void set_command_listener(std::function<void(FrameWnd& frame, int id)> listener);

}  // namespace ui
