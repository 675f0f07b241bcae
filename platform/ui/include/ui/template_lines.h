#pragma once
// Dialog templates written line by line as the programs write them: the
// common controls with their usual styles (a visible child; a tab stop on
// what the user works), sizes in dialog units, a style given added to the
// usual one. Controls of other styles are written with control().
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/dialog.h"

namespace ui::tpl {

inline ControlTemplate text(int id, std::string_view s, int x, int y, int cx, int cy = 9, std::uint32_t style = 0) {
    return control(id, ControlKind::static_text, s, ws::child_visible | style, x, y, cx, cy);
}
inline ControlTemplate button(int id, std::string_view s, int x, int y, int cx, int cy = 14, std::uint32_t style = 0) {
    return control(id, ControlKind::push_button, s, ws::child_visible | ws::tab_stop | style, x, y, cx, cy);
}
inline ControlTemplate check(int id, std::string_view s, int x, int y, int cx, int cy = 10, std::uint32_t style = 0) {
    return control(id, ControlKind::check_box, s, ws::child_visible | ws::tab_stop | bs::auto_check_box | style, x, y,
                   cx, cy);
}
inline ControlTemplate radio(int id, std::string_view s, int x, int y, int cx, std::uint32_t style = 0) {
    return control(id, ControlKind::radio_button, s, ws::child_visible | ws::tab_stop | bs::auto_radio_button | style,
                   x, y, cx, 10);
}
inline ControlTemplate frame(std::string_view s, int x, int y, int cx, int cy) {
    return control(-1, ControlKind::group_box, s, ws::child_visible | bs::group_box, x, y, cx, cy);
}
// A list view of rows and columns that keeps its selection shown.
inline ControlTemplate report(int id, int x, int y, int cx, int cy, std::uint32_t style = 0) {
    return control(id, ControlKind::list_view, "",
                   ws::child_visible | ws::tab_stop | ws::border | lvs::report | lvs::show_sel_always | style, x, y,
                   cx, cy);
}

// The dialog's own line.
inline DialogTemplate make(int id, std::string_view caption, int cx, int cy, std::vector<ControlTemplate> controls,
                           std::uint32_t style = ws::popup | ws::caption | ws::sys_menu) {
    DialogTemplate t;
    t.id = id;
    t.caption = std::string(caption);
    t.style = style;
    t.cx = cx;
    t.cy = cy;
    t.controls = std::move(controls);
    return t;
}

}  // namespace ui::tpl
