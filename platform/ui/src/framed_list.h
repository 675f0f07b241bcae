// The lists of the list box and list view controls, which frame their
// current row.
#pragma once
#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <type_traits>

#include "internal.h"
#include "ui/gdi.h"

namespace ui::detail {

// A list with the keyboard focus frames its current row with a dotted
// line, as the system's lists do, whether the row is selected or not and
// however the list got the focus; the style's own mark of the current row
// is too faint to find on a selected row.
inline void draw_focus_frame(QAbstractItemView* view, QRect row) {
    const QModelIndex current = view->currentIndex();
    if (!view->hasFocus() || !current.isValid() || row.isEmpty()) return;
    const bool selected = view->selectionModel() && view->selectionModel()->isSelected(current);
    QPainter p(view->viewport());
    QPen pen(view->palette().color(selected ? QPalette::HighlightedText : QPalette::Text), 1, Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(row.adjusted(0, 0, -1, -1));
}

// A list view (QTreeView, its rows across every column as they are
// selected), a list box with texts of its own (QListWidget) or one whose
// lines a model holds (QListView).
template <class List>
class FramedList : public List {
public:
    using List::List;

protected:
    void paintEvent(QPaintEvent* e) override {
        List::paintEvent(e);
        QRect row = this->visualRect(this->currentIndex());
        if constexpr (std::is_base_of_v<QTreeView, List>) {
            row.setLeft(-this->header()->offset());
            row.setWidth(this->header()->length());
        } else {
            row.setLeft(0);
            row.setRight(this->viewport()->width() - 1);
        }
        draw_focus_frame(this, row);
    }
    // Without the keyboard the selection shows in the inactive colours (the
    // button face and its text), as the system's lists show theirs: of
    // several lists, only the one with the keyboard has the selection's
    // blue.
    void initViewItemOption(QStyleOptionViewItem* option) const override {
        List::initViewItemOption(option);
        if (this->hasFocus()) return;
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            option->palette.setColor(g, QPalette::Highlight, qc(sys_color(syscolor::btn_face)));
            option->palette.setColor(g, QPalette::HighlightedText, qc(sys_color(syscolor::btn_text)));
        }
    }
    void focusInEvent(QFocusEvent* e) override {
        List::focusInEvent(e);
        this->viewport()->update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        List::focusOutEvent(e);
        this->viewport()->update();
    }
};

}  // namespace ui::detail
