// The tab control of the form views.
#include <algorithm>

#include "tfpagehost/pagehost.h"
#include "ui/dc.h"

using namespace ui;

Rect CPaintTabCtrl::control_rect() const {
    Window* p = parent();
    Rect screen = window_rect();
    Point tl = p ? p->screen_to_client({screen.left, screen.top}) : Point{screen.left, screen.top};
    Rect bar{tl.x, tl.y, tl.x + screen.width(), tl.y + screen.height()};
    Rect area = display_rect();
    // The tabs above and the pages' area below them make the control.
    return {std::min(bar.left, area.left), std::min(bar.top, area.top), std::max(bar.right, area.right),
            std::max(bar.bottom, area.bottom)};
}

bool CPaintTabCtrl::erase(DC& dc) {
    Rect all = control_rect();
    Color face = sys_color(syscolor::btn_face);
    if (count() == 0) {
        dc.fill_rect(all, face);
        return true;
    }
    Rect area = display_rect();
    // The four bands around the display area; the area itself is the pages'.
    dc.fill_rect({all.left, all.top, all.right, area.top}, face);
    dc.fill_rect({all.left, area.bottom, all.right, all.bottom}, face);
    dc.fill_rect({all.left, area.top, area.left, area.bottom}, face);
    dc.fill_rect({area.right, area.top, all.right, area.bottom}, face);
    return true;
}
