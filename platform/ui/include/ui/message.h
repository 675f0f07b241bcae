#pragma once
// Message numbers, parameter codes and style bits. The numbers are the
// system's own, so that the suite's user messages (user + n), registered
// messages and stored values keep their meaning.
#include <cstdint>

namespace ui {

using Message = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

namespace msg {
constexpr Message null = 0x0000, create = 0x0001, destroy = 0x0002, move = 0x0003, size = 0x0005,
                  activate = 0x0006, set_focus = 0x0007, kill_focus = 0x0008, enable = 0x000A,
                  set_text = 0x000C, get_text = 0x000D, get_text_length = 0x000E, paint = 0x000F,
                  close = 0x0010, quit = 0x0012, erase_background = 0x0014, show_window = 0x0018,
                  set_cursor = 0x0020, get_min_max_info = 0x0024, set_font = 0x0030, get_font = 0x0031,
                  query_drag_icon = 0x0037, notify = 0x004E, nc_create = 0x0081, nc_destroy = 0x0082,
                  get_dlg_code = 0x0087, nc_mouse_move = 0x00A0, key_down = 0x0100, key_up = 0x0101,
                  char_ = 0x0102, sys_key_down = 0x0104, sys_key_up = 0x0105, init_dialog = 0x0110,
                  command = 0x0111, sys_command = 0x0112, timer = 0x0113, hscroll = 0x0114,
                  vscroll = 0x0115, ctl_color_dlg = 0x0136, ctl_color_static = 0x0138,
                  mouse_move = 0x0200, lbutton_down = 0x0201, lbutton_up = 0x0202,
                  lbutton_dblclk = 0x0203, rbutton_down = 0x0204, rbutton_up = 0x0205,
                  rbutton_dblclk = 0x0206, mbutton_down = 0x0207, mbutton_up = 0x0208,
                  mouse_wheel = 0x020A, mdi_activate = 0x0222, drop_files = 0x0233, user = 0x0400,
                  app = 0x8000;
// Registered messages are numbered from here to 0xFFFF.
constexpr Message registered_first = 0xC000, registered_last = 0xFFFF;
}  // namespace msg

// Key and button state in mouse messages.
namespace mk {
constexpr std::uint32_t lbutton = 0x0001, rbutton = 0x0002, shift = 0x0004, control = 0x0008, mbutton = 0x0010;
}

// Virtual key codes.
namespace vk {
constexpr std::uint32_t cancel = 0x03, back = 0x08, tab = 0x09, return_ = 0x0D, shift = 0x10, control = 0x11,
                        menu = 0x12, pause = 0x13, escape = 0x1B, space = 0x20, prior = 0x21, next = 0x22,
                        end = 0x23, home = 0x24, left = 0x25, up = 0x26, right = 0x27, down = 0x28,
                        insert = 0x2D, del = 0x2E, f1 = 0x70, f10 = 0x79, f12 = 0x7B;
// Digits and letters use their ASCII codes ('0'..'9', 'A'..'Z'). Ctrl+Break is
// cancel, Break alone pause.
}  // namespace vk

// Scroll bar requests (low word of wParam in hscroll/vscroll) and bar names.
namespace sb {
constexpr int line_up = 0, line_down = 1, page_up = 2, page_down = 3, thumb_position = 4, thumb_track = 5,
              top = 6, bottom = 7, end_scroll = 8;
constexpr int line_left = line_up, line_right = line_down, page_left = page_up, page_right = page_down,
              left = top, right = bottom;
constexpr int horz = 0, vert = 1, both = 3;
}  // namespace sb

// Window styles (the high word) and the control styles the suite's
// templates use (the low word; their meaning depends on the control kind).
namespace ws {
constexpr std::uint32_t overlapped = 0x00000000, popup = 0x80000000, child = 0x40000000,
                        minimize = 0x20000000, visible = 0x10000000, disabled = 0x08000000,
                        clip_siblings = 0x04000000, clip_children = 0x02000000, maximize = 0x01000000,
                        caption = 0x00C00000, border = 0x00800000, dlg_frame = 0x00400000,
                        vscroll = 0x00200000, hscroll = 0x00100000, sys_menu = 0x00080000,
                        thick_frame = 0x00040000, group = 0x00020000, tab_stop = 0x00010000;
// Extended styles.
constexpr std::uint32_t ex_client_edge = 0x00000200, ex_static_edge = 0x00020000,
                        ex_tool_window = 0x00000080;
// A window above every window without the flag; a window whose opacity is
// set (Window::set_opacity).
constexpr std::uint32_t ex_topmost = 0x00000008, ex_layered = 0x00080000;
}  // namespace ws

// Show commands.
namespace sw {
constexpr int hide = 0, show_normal = 1, show_minimized = 2, show_maximized = 3, show_na = 8, show = 5,
              minimize = 6, restore = 9;
}

// Size types in msg::size.
namespace size_type {
constexpr int restored = 0, minimized = 1, maximized = 2;
}

// Hit-test value the layer reports in msg::set_cursor (client area).
constexpr int hit_client = 1;

// Command ids of the standard buttons and message-box answers.
namespace id {
constexpr int ok = 1, cancel = 2, abort = 3, retry = 4, ignore = 5, yes = 6, no = 7;
}

// States in msg::activate (low word of wParam).
namespace wa {
constexpr int inactive = 0, active = 1, click_active = 2;
}

// Sizes a window asks for in msg::get_min_max_info (lParam points at it);
// zero members keep the layer's default.
struct MinMaxInfo {
    struct { int x = 0, y = 0; } reserved, max_size, max_position, min_track_size, max_track_size;
};

// Pack/unpack of command messages: wParam = (code << 16) | id.
constexpr WParam make_wparam(int lo, int hi) {
    return static_cast<WParam>((static_cast<std::uint32_t>(lo) & 0xFFFF) |
                               ((static_cast<std::uint32_t>(hi) & 0xFFFF) << 16));
}

}  // namespace ui
