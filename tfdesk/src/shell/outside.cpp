// The suite's programs and the web pages the main program opens.
#include "tfdesk/shell/outside.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "ui/app.h"
#include "ui/shell.h"
#include "ui/window.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/process.h"
#include "win/registry.h"

namespace tfdesk {

namespace {

std::string profile_or(const char* entry, const char* def) {
    std::string v = win::get_profile_string("OPTION", entry, "");
    return v.empty() ? def : v;
}

std::string without_trailing_slash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

std::string help_server() { return profile_or("HELPSERVER", default_help_server); }
std::string wager_site() { return profile_or("WAGERSITE", default_wager_site); }

std::string server_page(const char* path) { return without_trailing_slash(help_server()) + path; }

bool start_suite_program(ui::Window* owner, const std::string& name, const std::vector<std::string>& args) {
    // Only the program folder's own file: a bare name would be looked for on
    // PATH, and nothing goes through a shell.
    const std::filesystem::path& folder = win::program_dir();
    std::filesystem::path file = folder / win::to_fs_path(name).filename();
    std::error_code ec;
    bool started = false;
    if (std::filesystem::is_regular_file(file, ec) && access(file.c_str(), X_OK) == 0) {
        // In this program's own working folder (the user's, as the desktop
        // gives it), so the started program's file dialogs open there.
        if (auto p = win::start_program(win::from_fs_path(file), args)) {
            p->detach();
            started = true;
        }
    }
    if (!started) {
        char text[512];
        std::snprintf(text, sizeof text, "%sを起動できませんでした。", name.c_str());
        desk_message(owner, text, "", win::mb_ok | win::mb_iconwarning);
    }
    return started;
}

bool open_page(const std::string& url) { return ui::open_url(url); }

int desk_message(ui::Window* owner, const std::string& text, const std::string& caption, unsigned flags) {
    std::string title = caption;
    if (title.empty()) title = ui::Application::instance() ? ui::Application::instance()->name() : "tfdesk";
    void* h = owner ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(owner->handle())) : nullptr;
    return win::message_box(h, text, title, flags);
}

}  // namespace tfdesk
