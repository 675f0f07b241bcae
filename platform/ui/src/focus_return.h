// The keyboard given back after a window was disabled (focus_return.cpp
// says why).
#pragma once

class QWidget;

namespace ui::detail {

// Before a window is disabled: the control of its top-level window that
// has the keyboard there, when it lies inside the window, is kept.
void keep_focus_of(QWidget* disabled);
// After the window is enabled again: the kept control is its top-level
// window's focus again, unless another control took it meanwhile.
void give_focus_back(QWidget* enabled);

}  // namespace ui::detail
