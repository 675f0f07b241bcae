/*
 * Places the pages of a tabbed dialog, which are children of the dialog itself and take their
 * rectangle from the tab control's display area.
 */
#include "tfdesk/shell/tab_pages.h"

#include "ui/controls.h"

namespace tfdesk {

using namespace ui;

// Without such a tab control the page fills the whole client area.
Rect tab_page_rect(const Dialog& view, int tab_id) {
    TabControl* tabs = view.tab(tab_id);
    return tabs ? tabs->display_rect() : view.client_rect();
}

bool create_tab_page(Dialog& view, int tab_id, Window& page, int page_id, bool visible) {
    std::uint32_t style = ws::child | ws::hscroll | ws::vscroll | ws::tab_stop | (visible ? ws::visible : 0);
    if (!page.create(&view, style, tab_page_rect(view, tab_id), "", page_id, ws::ex_client_edge)) return false;
    if (!visible) page.show(sw::hide);
    return true;
}

// The control is moved first, since its display area follows from its new size.
std::optional<Rect> place_tab(const Dialog& view, int tab_id, int cx, int cy) {
    TabControl* tc = view.tab(tab_id);
    if (!tc) return std::nullopt;
    tc->place({0, 0, cx, cy});
    return tc->display_rect();
}

}  // namespace tfdesk
