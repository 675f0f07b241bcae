// Windows of the keyboard tests: a drawn view that keeps the keys it hears,
// and a child frame holding one.
#pragma once
#include <vector>

#include "ui/frame.h"

namespace ui_test {

class KeyView : public ui::View {
public:
    ~KeyView() override { destroy(); }
    std::vector<unsigned> keys;

protected:
    void on_key_down(unsigned vk, unsigned, unsigned) override { keys.push_back(vk); }
};

class KeyChild : public ui::MdiChild {
public:
    KeyView view;
    ~KeyChild() override { destroy(); }

protected:
    bool on_create_client() override {
        if (!view.create_view(this, ui::cmd::pane_first, {0, 0, 50, 50})) return false;
        set_client(&view);
        set_active_view(&view, false);
        return true;
    }
};

}  // namespace ui_test
