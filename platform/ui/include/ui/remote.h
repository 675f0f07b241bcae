#pragma once
// Windows of the user's other programs: each program that serves its
// windows has one endpoint in the per-user runtime folder (win/ipc.h:
// 0700, same user only, time-outs). Top-level windows are found by title or
// by a window property, and messages are posted, or sent with a time-out,
// by a window number valid for all the user's programs (a command line can
// carry it). A peer that is stopped, dead or answers garbage is passed over.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/handle.h"
#include "ui/message.h"

namespace ui {
class Window;
}

namespace ui::remote {

// The process in the high half, the window's handle in the low half.
using WindowNumber = std::uint64_t;
WindowNumber window_number(const Window& w);
// Decimal text for a command line, and back (0 for anything else).
std::string format_number(WindowNumber n);
WindowNumber parse_number(std::string_view text);

// Opens this process's endpoint (once; the event loop answers it). False
// when the runtime folder cannot be used.
bool serve();
void stop_serving();

// The top-level windows of the user's programs, this one included, whose
// title is the text (CP932) or that carry the property (non-zero).
std::vector<WindowNumber> find_by_title(std::string_view cp932_title);
std::vector<WindowNumber> find_by_prop(std::string_view name);

// post answers whether the peer queued the message; send answers the
// result, or nullopt when the window is unknown, the message is refused or
// the peer does not answer in time (timeout_ms <= 0: the transport's own).
// A message to this process's own window number is checked as if it came
// from another.
bool post(WindowNumber to, Message m, WParam w = 0, LParam l = 0);
std::optional<LResult> send(WindowNumber to, Message m, WParam w = 0, LParam l = 0, int timeout_ms = -1);

// Only messages whose parameters are numbers cross processes (a pointer from
// another process means nothing here, or worse). What a parameter may hold:
enum class Param { zero, number };
// The table of messages that may cross. Every window takes
//   close       (zero, zero)
//   command     (number, zero)    a menu or accelerator command
//   sys_command (number, number)
// and a program lists its own messages (user, application or registered
// numbers) for each window that takes them from other processes. Everything
// else that comes from another process is dropped: post answers false,
// send nullopt.
void accept(const Window& to, Message m, Param w, Param l);
// Whether the message with these parameters may reach the window from
// another process.
bool accepts(Handle to, Message m, WParam w, LParam l);
// Whether a sender tries the message at all: the system messages of the
// table, and every number from user up (the receiving window decides).
bool may_cross(Message m);

}  // namespace ui::remote
