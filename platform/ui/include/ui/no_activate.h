// Windows that only show: a text over the window it belongs to.
#pragma once
#include <cstdint>

namespace ui::ws {

// Extended style of a top-level window that never takes the keyboard or the
// pointer: no frame, left alone by the window manager, and above every
// window of the program, the one it belongs to too, each time it is shown
// (Window::show). The keys and clicks stay with the window below.
constexpr std::uint32_t ex_no_activate = 0x08000000;

}  // namespace ui::ws
