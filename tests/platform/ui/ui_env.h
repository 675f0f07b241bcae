// Helpers of the window-layer tests.
#pragma once
#include "gui_support.h"
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ui/app.h"
#include "win/msgbox.h"

namespace ui_test {
using guitest::app;
using guitest::run;
inline std::filesystem::path artefact_dir() { return guitest::artefact_dir("ui"); }

// Takes the place of the message box while it lives: records each box and
// answers OK.
struct BoxCapture {
    struct Box {
        void* owner;
        std::string text, caption;
        unsigned flags;
    };
    std::vector<Box> boxes;
    win::MessageBoxHook previous;
    BoxCapture() {
        previous = win::set_message_box_hook([this](void* owner, std::string_view text, std::string_view caption, unsigned flags) {
            boxes.push_back({owner, std::string(text), std::string(caption), flags});
            return win::id_ok;
        });
    }
    ~BoxCapture() { win::set_message_box_hook(previous); }
    BoxCapture(const BoxCapture&) = delete;
    BoxCapture& operator=(const BoxCapture&) = delete;
};
}  // namespace ui_test
