// Views whose panes are the pages of one tab control laid over the whole
// view: where the pages go, how one is made, and the control's place.
#pragma once

#include <optional>

#include "ui/dialog.h"
#include "ui/window.h"

namespace tfdesk {

// The rectangle a page fills: the tab control's display area, else the
// view's client area.
ui::Rect tab_page_rect(const ui::Dialog& view, int tab_id);
// A page window in that rectangle, bordered and scrollable. One not visible
// is hidden for good: a child made while the view is not shown yet would
// otherwise show with it.
bool create_tab_page(ui::Dialog& view, int tab_id, ui::Window& page, int page_id, bool visible);
// The tab control laid over the whole view (cx by cy); the rectangle its
// pages then fill, or nothing when the view has no such control.
std::optional<ui::Rect> place_tab(const ui::Dialog& view, int tab_id, int cx, int cy);

}  // namespace tfdesk
