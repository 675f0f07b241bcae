/*
 * Implements the list box control over two kinds of Qt widget, chosen from the style when the
 * widget is made: one stores its own texts, the other draws lines its owner supplies through a
 * callback. The methods tell them apart with line_model or a cast to QListWidget. For the second
 * kind the owner sets a text source and reports line counts with set_rows, so the model holds a
 * number of rows and no texts. The user's selections and double clicks go out as commands if the
 * style asks for them; set_cur_sel and set_sel send none.
 */
#include "ui/controls.h"

#include <QAbstractListModel>
#include <QListView>
#include <QListWidget>

#include <algorithm>

#include "control_kinds.h"
#include "framed_list.h"
#include "internal.h"

namespace ui {

using namespace detail;

namespace {

// The rows of a list box without texts of its own: its owner's lines,
// asked for as they are drawn.
class LineModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows; }
    QVariant data(const QModelIndex& index, int role) const override {
        // The source may be unset while rows are already counted, so such rows draw without text.
        if (role != Qt::DisplayRole || !source || !index.isValid() || index.row() >= rows) return {};
        return qs(source(index.row()));
    }
    // Drops lines from the top first, then grows or shrinks at the bottom to reach count. With 100
    // rows, change(100, 5) removes rows 0 to 4, leaving 95, then inserts rows 95 to 99. Reporting
    // the top removal as such lets Qt move the selection and current row up with their lines.
    void change(int count, int dropped) {
        dropped = std::clamp(dropped, 0, rows);
        if (dropped > 0) {
            // Qt wants the rows announced before the number changes and confirmed after; the last
            // row is inclusive, hence the minus one.
            beginRemoveRows({}, 0, dropped - 1);
            rows -= dropped;
            endRemoveRows();
        }
        count = std::max(count, 0);
        if (count > rows) {
            beginInsertRows({}, rows, count - 1);
            rows = count;
            endInsertRows();
        } else if (count < rows) {
            beginRemoveRows({}, count, rows - 1);
            rows = count;
            endRemoveRows();
        }
    }
    int rows = 0;
    ListBox::TextSource source;
    bool quiet = false;  // the owner changes the selection: no notice
};

// Gives null for a box with texts of its own: QListWidget is a QListView too, but its built-in
// model is not a LineModel.
LineModel* line_model(QWidget* w) {
    auto* v = qobject_cast<QListView*>(w);
    return v ? dynamic_cast<LineModel*>(v->model()) : nullptr;
}

}  // namespace

QWidget* detail::list_box_widget(std::uint32_t low, QWidget* parent) {
    if (!(low & lbs::no_data)) return new FramedList<QListWidget>(parent);
    auto* v = new FramedList<QListView>(parent);
    // The view is the model's parent, so the model is freed with it.
    v->setModel(new LineModel(v));
    // A row is one line of text: the view lays out no row by row.
    v->setUniformItemSizes(true);
    return v;
}

// A box with texts of its own is a list widget; one without (lbs::no_data)
// is a list view over its owner's lines.

ListBox::ListBox(Window* parent, const ControlTemplate& t, const Rect& px) : Control(ControlKind::list_box, parent, t, px) {
    // Holds for both kinds, since QListWidget derives from QListView.
    auto* v = static_cast<QListView*>(widget());
    std::uint32_t low = t.style & 0xFFFF;
    // multiple_sel is tested first, so it wins when both selection bits are set.
    if (low & lbs::multiple_sel) v->setSelectionMode(QAbstractItemView::MultiSelection);
    else if (low & lbs::extended_sel) v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    else v->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without the notify bit nothing is connected and the parent hears of no selection or double
    // click.
    if (!(low & lbs::notify)) return;
    if (auto* l = qobject_cast<QListWidget*>(v)) {
        QObject::connect(l, &QListWidget::itemSelectionChanged, l, [this] { notify_command(lbn::sel_change); });
        QObject::connect(l, &QListWidget::itemDoubleClicked, l, [this] { notify_command(lbn::dbl_clk); });
    } else if (LineModel* m = line_model(v)) {
        QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, v, [this, m] {
            if (!m->quiet) notify_command(lbn::sel_change);
        });
        QObject::connect(v, &QListView::doubleClicked, v, [this] { notify_command(lbn::dbl_clk); });
    }
}

// Returns the row the text landed on, which in a sorted box need not be the last, or -1 for a box
// over its owner's lines.
int ListBox::add_string(std::string_view text) {
    auto* l = qobject_cast<QListWidget*>(widget());
    if (!l) return -1;
    int at = insertion_slot((style() & lbs::sort) != 0, l->count(), text, [l](int i) { return l->item(i)->text(); });
    // Silences the widget's own signals only; its model still tells the view about the new row.
    QSignalBlocker block(l);
    l->insertItem(at, qs(text));
    return at;
}

void ListBox::reset_content() {
    if (LineModel* m = line_model(widget())) {
        // A count of 0 removes the remaining rows; the text source stays set for later lines.
        m->change(0, 0);
        return;
    }
    QSignalBlocker block(widget());
    static_cast<QListWidget*>(widget())->clear();
}

int ListBox::count() const {
    if (LineModel* m = line_model(widget())) return m->rows;
    return static_cast<QListWidget*>(widget())->count();
}

// With single selection this is the selected row, since a row can be current without being
// selected. In the other modes it is the current row, whether selected or not. Both give -1 when
// there is none.
int ListBox::cur_sel() const {
    if (line_model(widget())) {
        auto* v = static_cast<QListView*>(widget());
        if (v->selectionMode() != QAbstractItemView::SingleSelection) return v->currentIndex().row();
        const QModelIndexList sel = v->selectionModel()->selectedIndexes();
        return sel.isEmpty() ? -1 : sel.first().row();
    }
    auto* l = static_cast<QListWidget*>(widget());
    if (l->selectionMode() == QAbstractItemView::SingleSelection) {
        auto sel = l->selectedItems();
        return sel.isEmpty() ? -1 : l->row(sel.first());
    }
    return l->currentRow();
}

void ListBox::set_cur_sel(int index) {
    if (LineModel* m = line_model(widget())) {
        auto* v = static_cast<QListView*>(widget());
        // A flag is used rather than blocked signals, because the view itself listens to the
        // selection model to repaint.
        m->quiet = true;
        if (index < 0 || index >= m->rows) {
            v->clearSelection();
            v->setCurrentIndex({});
        } else {
            // As the system's box does, the row comes into view.
            v->selectionModel()->setCurrentIndex(m->index(index), QItemSelectionModel::ClearAndSelect);
        }
        m->quiet = false;
        return;
    }
    auto* l = static_cast<QListWidget*>(widget());
    QSignalBlocker block(l);
    if (index < 0 || index >= l->count()) {
        l->clearSelection();
        l->setCurrentRow(-1);
        return;
    }
    l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

// An index of -1 means every row; other indexes out of range are ignored.
void ListBox::set_sel(int index, bool on) {
    if (LineModel* m = line_model(widget())) {
        auto* v = static_cast<QListView*>(widget());
        const auto how = on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
        m->quiet = true;
        if (index == -1 && m->rows > 0)
            v->selectionModel()->select(QItemSelection(m->index(0), m->index(m->rows - 1)), how);
        else if (index >= 0 && index < m->rows)
            v->selectionModel()->select(m->index(index), how);
        m->quiet = false;
        return;
    }
    auto* l = static_cast<QListWidget*>(widget());
    QSignalBlocker block(l);
    if (index == -1) {
        for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(on);
    } else if (auto* it = l->item(index)) {
        it->setSelected(on);
    }
}

bool ListBox::selected(int index) const {
    if (LineModel* m = line_model(widget()))
        return index >= 0 && index < m->rows &&
               static_cast<QListView*>(widget())->selectionModel()->isSelected(m->index(index));
    auto* it = static_cast<QListWidget*>(widget())->item(index);
    return it && it->isSelected();
}

// Asks row by row, so the result is in ascending order for both kinds.
std::vector<int> ListBox::selected_items() const {
    std::vector<int> out;
    for (int i = 0; i < count(); ++i)
        if (selected(i)) out.push_back(i);
    return out;
}

std::string ListBox::text_at(int index) const {
    // As the row shows it, as a box with texts of its own gives it back
    // (bytes of no character shown as U+FFFD).
    if (LineModel* m = line_model(widget()))
        return index >= 0 && index < m->rows && m->source ? cp(qs(m->source(index))) : std::string();
    auto* it = static_cast<QListWidget*>(widget())->item(index);
    return it ? cp(it->text()) : std::string();
}

// Does nothing for a box over its owner's lines, where item_data then gives 0.
void ListBox::set_item_data(int index, std::intptr_t data) {
    auto* l = qobject_cast<QListWidget*>(widget());
    if (auto* it = l ? l->item(index) : nullptr) it->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(data));
}

std::intptr_t ListBox::item_data(int index) const {
    auto* l = qobject_cast<QListWidget*>(widget());
    auto* it = l ? l->item(index) : nullptr;
    return it ? data_of(it->data(Qt::UserRole)) : 0;
}

void ListBox::set_text_source(TextSource source) {
    if (LineModel* m = line_model(widget())) {
        m->source = std::move(source);
        // Visible rows are asked for again at the next paint; the row count is not touched and
        // comes from set_rows.
        static_cast<QListView*>(widget())->viewport()->update();
    }
}

// For a log capped at 1000 lines that gains 3, the owner calls set_rows(1000, 3).
void ListBox::set_rows(int count, int dropped) {
    if (LineModel* m = line_model(widget())) m->change(count, dropped);
}

}  // namespace ui
