// Message boxes and the message pump of the theory editor (util.h).
#include "tftheory/util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tftheory/rules.h"
#include "ui/app.h"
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
    namespace fs = std::filesystem;
    static unsigned counter = 0;
    const fs::path target = win::to_fs_path(path);
    const fs::path tmp = target.parent_path() /
                         (".tftheory-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        ssize_t k = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (k <= 0) ok = false;
        else done += static_cast<std::size_t>(k);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

void pump_messages() {
    if (auto* app = ui::Application::instance()) app->pump_waiting();
}

}  // namespace tftheory
