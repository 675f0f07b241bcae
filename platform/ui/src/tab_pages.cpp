/*
 * Lays dialogs over a tab control's display area and shows the one at the selected index. Pages
 * are siblings of the control, made under its parent, so attach has to come before add_page. Only
 * a page's address is kept.
 */
#include "ui/tab_pages.h"

#include "ui/controls.h"

namespace ui {

TabPages::~TabPages() = default;

void TabPages::attach(TabControl* tab) { tab_ = tab; }

bool TabPages::add_page(Dialog& page, std::string_view title) {
    expect_ui_thread();
    if (!tab_ || !tab_->parent()) return false;
    auto& t = const_cast<DialogTemplate&>(page.dialog_template());
    t.style = ws::child;
    if (!page.create_modeless(tab_->parent())) return false;
    page.move(tab_->display_rect());
    tab_->insert_item(tab_->count(), title);
    pages_.push_back(&page);
    if (tab_->cur_sel() < 0) tab_->set_cur_sel(0);
    show_selected();
    return true;
}

void TabPages::show_selected() {
    expect_ui_thread();
    if (!tab_) return;
    int sel = tab_->cur_sel();
    for (int i = 0; i < count(); ++i) {
        Dialog* p = pages_[static_cast<std::size_t>(i)];
        // A page without a window keeps its index, so later ones still match their tabs.
        if (!p->is_created()) continue;
        p->move(tab_->display_rect());
        p->show(i == sel ? sw::show : sw::hide);
    }
}

Dialog* TabPages::page(int index) const {
    return index >= 0 && index < count() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

}  // namespace ui
