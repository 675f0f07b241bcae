#pragma once
// Message boxes of the builder's windows: over their window, captioned with
// the given text or, without one, the program's name.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/app.h"
#include "ui/window.h"
#include "win/msgbox.h"

namespace tfbuild {

inline int box(ui::Window* owner, std::string_view text, std::string_view caption, unsigned flags) {
    std::string title(caption);
    if (title.empty() && ui::Application::instance()) title = ui::Application::instance()->name();
    void* h = owner && owner->handle() ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(owner->handle())) : nullptr;
    return win::message_box(h, text, title, flags);
}

}  // namespace tfbuild
