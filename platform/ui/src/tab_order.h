// The order of Tab around a tab control that hosts pages.
#pragma once

class QWidget;

namespace ui::detail {

// Puts the pages of each tab control made in scope (its child windows that
// stand over the control's area and are no controls of their own: child
// dialogs, grids) right after the control in the order of Tab, then the
// controls that came after it; nothing else moves. A page made after the
// dialog's other controls would otherwise come after them.
void settle_tab_order(QWidget* scope);
// The same for every window from w's parent up to its top-level window.
void settle_tab_order_above(QWidget* w);

}  // namespace ui::detail
