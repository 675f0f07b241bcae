#pragma once
// What the main program reaches outside itself: the suite's other programs
// (started from the program folder only, never through a shell or PATH),
// and the web pages it opens in the user's browser.
#include <string>
#include <vector>

namespace ui {
class Window;
}

namespace tfdesk {

// Profile OPTION values: the maker's web server (scheme and host, optionally
// a path) and the betting service's web site. Both defaults are
// placeholders a user sets.
inline constexpr const char* default_help_server = "https://www.turfora.invalid";
inline constexpr const char* default_wager_site = "https://www.tfwager.invalid/";
std::string help_server();
std::string wager_site();
// The server's address with a path after it ("/cd-rom/support.html").
std::string server_page(const char* path);

// Starts a program of the program folder ("tffetch") with its arguments, in
// this program's working folder (the user's, never the program folder). A program that is not there, or cannot
// start, shows "%sを起動できませんでした。" over the owner; false then.
bool start_suite_program(ui::Window* owner, const std::string& name, const std::vector<std::string>& args = {});

// Opens an address in the user's browser.
bool open_page(const std::string& url);

// A message box over the owner (null: no owner); an empty caption is the
// program's name. Answers the button pressed.
int desk_message(ui::Window* owner, const std::string& text, const std::string& caption, unsigned flags);

}  // namespace tfdesk
