// Message boxes and the message pump of the theory editor (util.h).
#include "tftheory/util.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tftheory/rules.h"
#include "ui/app.h"
#include "win/file.h"
#include "win/path.h"

namespace tftheory {

int show_message(ui::Window* window, unsigned flags, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> buf(static_cast<std::size_t>(n > 0 ? n : 0) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, again);
    va_end(again);
    // 1024 bytes with the terminator, never a half character at the end.
    std::string text = cut_text(std::string_view(buf.data(), buf.size() - 1), message_room - 1);
    std::string caption = window ? window->text() : std::string();
    if (caption.empty() && ui::Application::instance()) caption = ui::Application::instance()->name();
    void* owner = window ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(window->handle())) : nullptr;
    return win::message_box(owner, text, caption, flags);
}

bool replace_file_whole(const std::string& path, std::string_view bytes) {
    // The platform's save: whole under its name once it and its folder are
    // on the disk, or the file before as it was.
    std::error_code ec;
    return win::write_file_atomic(win::to_fs_path(path), bytes, ec);
}

void pump_messages() {
    if (auto* app = ui::Application::instance()) app->pump_waiting();
}

}  // namespace tftheory
