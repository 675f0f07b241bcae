/*
 * Keeps the list of views on one document and passes changes on to them.
 */
#include "ui/view.h"

#include <algorithm>

namespace ui {

Document::~Document() {
    for (ViewBase* v : views_) v->set_document(nullptr);
}

void Document::add_view(ViewBase* v) {
    if (v && std::find(views_.begin(), views_.end(), v) == views_.end()) views_.push_back(v);
}
void Document::remove_view(ViewBase* v) { views_.erase(std::remove(views_.begin(), views_.end(), v), views_.end()); }

void Document::update_all_views(ViewBase* sender, LParam hint, void* object) {
    expect_ui_thread();
    // on_update may add or remove views, so a copy is walked and each view looked up again.
    auto copy = views_;
    for (ViewBase* v : copy)
        if (v != sender && std::find(views_.begin(), views_.end(), v) != views_.end()) v->on_update(sender, hint, object);
}

}  // namespace ui
