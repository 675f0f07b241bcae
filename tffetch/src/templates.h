#pragma once
// The program's dialog templates: each made once, kept for the life of the
// program and registered for the checks over all templates.
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/dialog.h"

namespace tffetch {

const ui::DialogTemplate& program_template(int id, std::string_view caption, std::uint32_t style, int cx, int cy,
                                           std::vector<ui::ControlTemplate> controls);

}  // namespace tffetch
