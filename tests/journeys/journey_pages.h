#pragma once
// What a person reads on a window's pages: the summary pane above its tabs
// and the texts of a page.
#include <QWidget>
#include <string>
#include <vector>
#include "page_impl.h"
#include "tfpagehost/pagehost.h"
#include "ui/window.h"

namespace journey {

// The first page view inside a window (a result window's summary pane).
inline CPageView* summary_of(ui::Window& w) {
    for (QWidget* c : w.widget()->findChildren<QWidget*>())
        if (auto* p = dynamic_cast<CPageView*>(ui::Window::from_widget(c))) return p;
    return nullptr;
}

// The texts of a page in order, its tables cell by cell; with_lines adds
// the plain text items between them.
inline std::vector<std::string> page_cells(const PageObject* page, bool with_lines) {
    std::vector<std::string> out;
    if (!page) return out;
    for (const PageLine& line : page->lines)
        for (const auto& item : line.items) {
            if (auto* text = dynamic_cast<const TextItem*>(item.get())) {
                if (with_lines) out.push_back(text->text);
            } else if (auto* table = dynamic_cast<const PageTable*>(item.get())) {
                for (const tfcanvas::TableCell& c : table->cells)
                    if (c.used) out.push_back(c.text);
            }
        }
    return out;
}

}  // namespace journey
