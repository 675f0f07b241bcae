#pragma once
// Message boxes in Qt with the system's flags (buttons, icon, default
// button) and answers (ui/message.h id::). Texts are CP932.
#include <string_view>

namespace ui {

class Window;

int message_box(Window* owner, std::string_view text, std::string_view caption, unsigned flags);

// Routes win::message_box (used by every library) to the Qt message box.
// A program calls it once after making its Application.
void install_message_box_hook();

}  // namespace ui
