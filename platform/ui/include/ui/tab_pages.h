#pragma once
#include <string_view>
#include <vector>

#include "ui/dialog.h"

namespace ui {

// Dialogs as the pages of a tab control: each page is a child dialog over
// the tab's display area, shown when its tab is chosen.
class TabPages {
public:
    TabPages() = default;
    ~TabPages();
    // The tab control and the window the pages are made in (its parent).
    void attach(TabControl* tab);
    bool add_page(Dialog& page, std::string_view title);
    // Shows the page of the selected tab (call on tcn::sel_change).
    void show_selected();
    Dialog* page(int index) const;
    int count() const { return static_cast<int>(pages_.size()); }

private:
    TabControl* tab_ = nullptr;
    std::vector<Dialog*> pages_;
};

}  // namespace ui
