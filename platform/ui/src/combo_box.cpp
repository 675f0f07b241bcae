/*
 * Builds a combo box control on a QComboBox and keeps its strings, selection and item data in that
 * widget. The user's picks go out through notify_command, while insertions, removals and selection
 * changes made by the program run under a QSignalBlocker, so the widget announces none of them.
 */
#include "ui/controls.h"

#include <QComboBox>

#include "control_kinds.h"
#include "internal.h"

namespace ui {

using namespace detail;

QWidget* detail::combo_box_widget(std::uint32_t low, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setEditable((low & 3) != cbs::drop_down_list);
    return c;
}

ComboBox::ComboBox(Window* parent, const ControlTemplate& t, const Rect& px)
    : Control(ControlKind::combo_box, parent, t, px) {
    auto* c = static_cast<QComboBox*>(widget());
    // activated comes from the user's choice, even of the item already selected, and not from
    // setCurrentIndex.
    QObject::connect(c, &QComboBox::activated, c, [this] { notify_command(cbn::sel_change); });
}

int ComboBox::add_string(std::string_view text) {
    auto* c = static_cast<QComboBox*>(widget());
    // The scan relies on the items being in order already: "b" put into "a", "B", "c" passes the
    // first two and gets slot 2.
    int at = insertion_slot((style() & cbs::sort) != 0, c->count(), text, [c](int i) { return c->itemText(i); });
    QSignalBlocker block(c);
    c->insertItem(at, qs(text));
    return at;
}

int ComboBox::insert_string(int index, std::string_view text) {
    auto* c = static_cast<QComboBox*>(widget());
    if (index < 0 || index > c->count()) index = c->count();
    QSignalBlocker block(c);
    c->insertItem(index, qs(text));
    return index;
}

void ComboBox::delete_string(int index) {
    QSignalBlocker block(widget());
    static_cast<QComboBox*>(widget())->removeItem(index);
}

void ComboBox::reset_content() {
    QSignalBlocker block(widget());
    static_cast<QComboBox*>(widget())->clear();
}

int ComboBox::count() const { return static_cast<QComboBox*>(widget())->count(); }
int ComboBox::cur_sel() const { return static_cast<QComboBox*>(widget())->currentIndex(); }

void ComboBox::set_cur_sel(int index) {
    QSignalBlocker block(widget());
    // With 3 items, 5 becomes -1 and clears the selection, as a negative index does.
    static_cast<QComboBox*>(widget())->setCurrentIndex(index < count() ? index : -1);
}

std::string ComboBox::text_at(int index) const { return cp(static_cast<QComboBox*>(widget())->itemText(index)); }

void ComboBox::set_item_data(int index, std::intptr_t data) {
    static_cast<QComboBox*>(widget())->setItemData(index, QVariant::fromValue<qlonglong>(data));
}

std::intptr_t ComboBox::item_data(int index) const {
    return data_of(static_cast<QComboBox*>(widget())->itemData(index));
}

int ComboBox::find_exact(std::string_view text) const {
    // Matches the whole text with case ignored, and gives -1 when no item matches.
    return static_cast<QComboBox*>(widget())->findText(qs(text), Qt::MatchFixedString);
}

}  // namespace ui
