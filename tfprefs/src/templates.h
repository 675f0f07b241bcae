#pragma once
// The library's dialog templates, made once and registered for the checks
// over all templates, and the few control lines they are written with.
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/dialog.h"

namespace tfprefs {

const ui::DialogTemplate& prefs_template(int id, std::string_view caption, int cx, int cy,
                                         std::vector<ui::ControlTemplate> controls,
                                         std::uint32_t style = ui::ws::popup | ui::ws::caption | ui::ws::sys_menu);

namespace tpl {
using ui::ControlTemplate;
ControlTemplate text(std::string_view t, int x, int y, int cx, int cy = 8, int id = -1);
ControlTemplate group(std::string_view t, int x, int y, int cx, int cy);
ControlTemplate check(int id, std::string_view t, int x, int y, int cx, int cy = 10);
// first: the first button of its group.
ControlTemplate radio(int id, std::string_view t, int x, int y, int cx, bool first = false, int cy = 10);
// A drop-down list; group ends a radio group before it.
ControlTemplate combo(int id, int x, int y, int cx, bool group = false, int cy = 120);
ControlTemplate edit(int id, int x, int y, int cx, std::uint32_t style = 0, int cy = 12);
ControlTemplate button(int id, std::string_view t, int x, int y, int cx, int cy = 14, bool def = false);
// A spin button on the right edge of the edit before it.
ControlTemplate spin(int id, int x, int y, int cy = 12);
}  // namespace tpl

}  // namespace tfprefs
