// The widget each kind of control is made of (controls.cpp picks one by
// kind, each kind's source makes its own), and what the kinds share.
#pragma once
#include <QString>
#include <QVariant>

#include <cstdint>
#include <string_view>

#include "internal.h"
#include "ui/dialog.h"

class QWidget;

namespace ui::detail {

QWidget* button_widget(ControlKind kind, std::uint32_t low, QWidget* parent);
QWidget* static_widget(std::uint32_t low, QWidget* parent);
QWidget* edit_widget(std::uint32_t low, QWidget* parent);
QWidget* combo_box_widget(std::uint32_t low, QWidget* parent);
QWidget* list_box_widget(std::uint32_t low, QWidget* parent);
QWidget* list_view_widget(QWidget* parent);
QWidget* tab_widget(QWidget* parent);
QWidget* date_time_widget(QWidget* parent);
QWidget* progress_widget(QWidget* parent);
QWidget* spin_widget(std::uint32_t low, QWidget* parent);
QWidget* track_bar_widget(std::uint32_t low, QWidget* parent);

// An item's data, as combo boxes and list boxes keep it.
inline std::intptr_t data_of(const QVariant& v) { return static_cast<std::intptr_t>(v.toLongLong()); }

// Where a sorted box puts a new item: after every item that does not sort
// after it, case ignored; an unsorted box adds at the end.
template <class TextAt>
int insertion_slot(bool sorted, int count, std::string_view text, TextAt text_at) {
    if (!sorted) return count;
    QString s = qs(text);
    int at = 0;
    while (at < count && QString::compare(text_at(at), s, Qt::CaseInsensitive) <= 0) ++at;
    return at;
}

}  // namespace ui::detail
