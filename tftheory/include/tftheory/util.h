#pragma once
// What every dialog of the theory editor uses: message boxes over a window
// with its title as caption, and letting waiting messages run during long
// loops. split_text is in rules.h.
#include <string>
#include <string_view>

#include "ui/window.h"
#include "win/msgbox.h"

namespace tftheory {

inline constexpr int message_room = 1024;

// Formats into 1024 bytes (cut on a character boundary) and shows the text
// in a message box owned by the window, captioned with its title; answers
// the box's answer. Names and other outside texts go in as arguments, never
// as the format.
int show_message(ui::Window* window, unsigned flags, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Lets the waiting messages run, then the idle work.
void pump_messages();

// Writes bytes as the file at a Windows-style path, whole or not at all
// (win::write_file_atomic: a fresh file beside it, never opened through a
// link, renamed over the name, so a link of that name is replaced, never
// followed; true once it and its folder are on the disk). False when it
// cannot.
bool replace_file_whole(const std::string& path, std::string_view bytes);

}  // namespace tftheory
