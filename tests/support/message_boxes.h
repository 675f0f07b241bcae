#pragma once
// The message boxes shown while the object lives: each recorded and answered
// with the next queued answer, else with the default button's.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "win/msgbox.h"

namespace testsupport {

struct Box {
    std::string text, caption;
    unsigned flags;
};

class Boxes {
public:
    using Box = testsupport::Box;
    Boxes() {
        previous_ = win::set_message_box_hook([this](void*, std::string_view text, std::string_view caption, unsigned flags) {
            seen.push_back({std::string(text), std::string(caption), flags});
            if (!answers.empty()) {
                int a = answers.front();
                answers.pop_front();
                return a;
            }
            return win::default_answer(flags);
        });
    }
    ~Boxes() { win::set_message_box_hook(previous_); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const Box& b : seen) t.push_back(b.text);
        return t;
    }
    std::vector<Box> seen;
    std::deque<int> answers;

private:
    win::MessageBoxHook previous_;
};

}  // namespace testsupport
