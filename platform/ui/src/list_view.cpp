/*
 * Implements the list view control as a QTreeView over a flat table model. The model either stores
 * rows itself or, in owner data mode, holds just a count and fetches each text from a callback or,
 * failing that, from the parent through a notification. ListView's methods change the model's
 * arrays inside Qt's begin and end calls, or signal the change afterwards, so the view stays in
 * step. Keys, focus, clicks, selection changes and check changes travel the other way, turned into
 * notifications through event filters and signal connections set up in the constructor. The mode
 * is fixed at construction by the style.
 */
#include "ui/controls.h"

#include <QAbstractTableModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeView>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "control_kinds.h"
#include "framed_list.h"
#include "internal.h"
#include "ui/dialog.h"

namespace ui {

using namespace detail;

namespace {

// Hands a widget's key presses to a callback before the widget sees them.
class KeyTap : public QObject {
public:
    // The tap is a child of the object passed as parent and is freed with it, so whatever the
    // callback captures must live as long as that widget.
    KeyTap(QObject* parent, std::function<void(QKeyEvent*)> fn) : QObject(parent), fn_(std::move(fn)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) fn_(static_cast<QKeyEvent*>(e));
        // False lets the key go on to the widget, so the callback can watch keys but not stop
        // them.
        return false;
    }

private:
    std::function<void(QKeyEvent*)> fn_;
};

// Calls back when a widget gains the keyboard focus.
class FocusTap : public QObject {
public:
    FocusTap(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) fn_();
        // The widget must still get the event to handle its own focus change.
        return false;
    }

private:
    std::function<void()> fn_;
};

// Hands a widget's mouse presses, releases and double clicks to a
// callback first; its true swallows the event.
class MouseTap : public QObject {
public:
    MouseTap(QObject* parent, std::function<bool(QMouseEvent*)> fn) : QObject(parent), fn_(std::move(fn)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            // The cast holds because these three types are delivered as QMouseEvent.
            case QEvent::MouseButtonDblClick: return fn_(static_cast<QMouseEvent*>(e));
            default: return false;
        }
    }

private:
    std::function<bool(QMouseEvent*)> fn_;
};

// The keys a list view's mouse notification carries.
unsigned list_keys(Qt::KeyboardModifiers mods) {
    // Modifiers add up: Ctrl with Shift gives lvkf::control | lvkf::shift, and no modifier gives
    // 0.
    unsigned k = 0;
    if (mods & Qt::AltModifier) k |= lvkf::alt;
    if (mods & Qt::ControlModifier) k |= lvkf::control;
    if (mods & Qt::ShiftModifier) k |= lvkf::shift;
    return k;
}

}  // namespace

QWidget* detail::list_view_widget(QWidget* parent) { return new FramedList<QTreeView>(parent); }

// Holds the data behind the view. rows, data_ and images are indexed by row and grow together in
// insert_item; in owner data mode they stay empty and virtual_count alone gives the number of
// rows. A row may have fewer cells than there are columns, and readers treat the missing ones as
// empty text.
struct ListView::Model : QAbstractTableModel {
    struct Column {
        QString header;
        // 1 is centred, 2 is right; other values are left.
        int alignment;
    };
    std::vector<Column> columns;
    std::vector<std::vector<QString>> rows;
    std::vector<std::intptr_t> data_;
    // Plain pointers that are never freed here: a bitmap must outlive its use by the row. Null
    // means no image.
    std::vector<const Bitmap*> images;
    // Filled on demand by set_check, so it may be shorter than the row count; a missing entry
    // reads as unchecked.
    std::vector<char> checks;
    unsigned ex_style = 0;
    int virtual_count = -1;  // owner data when >= 0
    // Read in owner data mode only; when empty, ask_parent is used instead.
    TextSource source;
    ListView* owner = nullptr;

    // Owner data without a text source: ask the parent, as the system does.
    std::string ask_parent(int item, int column) const {
        // The parent answers in one of two ways: it writes into this buffer, or it points
        // info.text at a string of its own. Starting zeroed, the buffer gives an empty text if the
        // parent does nothing.
        char buf[264] = {};
        ListDispInfo info;
        info.hdr.code = lvn::get_disp_info;
        info.mask = lvif::text;
        info.item = item;
        info.sub_item = column;
        info.text = buf;
        info.text_max = static_cast<int>(sizeof buf);
        // Runs the parent's handler synchronously; info must be filled in before and is read back
        // right after.
        owner->notify(info.hdr);
        if (!info.text) return {};
        // The parent may have written no terminator into our buffer.
        if (info.text == buf) return std::string(buf, strnlen(buf, sizeof buf));
        // The parent's own string is copied at once and must be zero-terminated, as no length
        // comes with it.
        return std::string(info.text);
    }
    // Keeps item numbers outside the current count from reaching the owner. Columns are checked
    // only for being negative, so a source may be asked for a column the view does not have.
    std::string owner_text(int item, int column) const {
        if (item < 0 || item >= virtual_count || column < 0) return {};
        return source ? source(item, column) : ask_parent(item, column);
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A tree view asks each row for children; answering 0 keeps the table flat.
        if (parent.isValid()) return 0;
        return virtual_count >= 0 ? virtual_count : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns.size());
    }
    QVariant data(const QModelIndex& i, int role) const override {
        if (!i.isValid()) return {};
        auto r = static_cast<std::size_t>(i.row());
        auto c = static_cast<std::size_t>(i.column());
        if (role == Qt::DisplayRole) {
            // Nothing is cached: each repaint of a cell asks the owner again, so sources should be
            // quick.
            if (virtual_count >= 0) return qs(owner_text(i.row(), i.column()));
            return r < rows.size() && c < rows[r].size() ? rows[r][c] : QString();
        }
        if (role == Qt::TextAlignmentRole && c < columns.size()) {
            int a = columns[c].alignment;
            return static_cast<int>((a == 1 ? Qt::AlignHCenter : a == 2 ? Qt::AlignRight : Qt::AlignLeft) |
                                    Qt::AlignVCenter);
        }
        // Images and check boxes belong to column 0 only.
        if (role == Qt::DecorationRole && c == 0 && r < images.size() && images[r]) return images[r]->image();
        if (role == Qt::CheckStateRole && c == 0 && (ex_style & lvs_ex::check_boxes))
            return (r < checks.size() && checks[r]) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(i);
        // Without this flag Qt's delegate would draw the box but not let the user toggle it.
        if (i.column() == 0 && (ex_style & lvs_ex::check_boxes)) f |= Qt::ItemIsUserCheckable;
        return f;
    }
    // Reached when the user toggles a check box. It goes through set_check, so the user's change
    // takes the same path as the program's and the parent gets the same notice.
    bool setData(const QModelIndex& i, const QVariant& v, int role) override {
        if (role != Qt::CheckStateRole || !i.isValid() || i.column() != 0) return false;
        owner->set_check(i.row(), v.toInt() == Qt::Checked);
        return true;
    }
    using QAbstractTableModel::dataChanged;
    using QAbstractTableModel::layoutAboutToBeChanged;
    using QAbstractTableModel::layoutChanged;
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        // The cast turns a negative section into a huge number, so one comparison rejects both
        // ends.
        if (o == Qt::Horizontal && role == Qt::DisplayRole && static_cast<std::size_t>(section) < columns.size())
            return columns[static_cast<std::size_t>(section)].header;
        return {};
    }
    // Makes the view read everything again. A reset also drops the selection and current item, and
    // Qt does that without a selectionChanged signal, so no lvn::item_changed follows.
    void reset() {
        beginResetModel();
        endResetModel();
    }
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endResetModel;
};

ListView::ListView(Window* parent, const ControlTemplate& t, const Rect& px)
    : Control(ControlKind::list_view, parent, t, px), model_(std::make_unique<Model>()) {
    // The model reports check changes and text requests through its owner, so this is set before
    // the view can ask it anything.
    model_->owner = this;
    auto* v = static_cast<QTreeView*>(widget());
    // Must precede the selectionModel connection below, since setModel gives the view a new
    // selection model.
    v->setModel(model_.get());
    v->setRootIsDecorated(false);
    // Lets the view measure one row instead of all, which matters with large owner data counts.
    v->setUniformRowHeights(true);
    v->setItemsExpandable(false);
    v->setAllColumnsShowFocus(true);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    std::uint32_t low = t.style & 0xFFFF;
    v->setSelectionMode((low & lvs::single_sel) ? QAbstractItemView::SingleSelection
                                                : QAbstractItemView::ExtendedSelection);
    v->header()->setStretchLastSection(false);
    v->header()->setSectionsMovable(false);
    v->header()->setSectionsClickable(!(low & lvs::no_sort_header));
    v->header()->setVisible(!(low & lvs::no_column_header));
    // Zero, not -1, switches on owner data mode; the list is empty until set_item_count.
    if (low & lvs::owner_data) model_->virtual_count = 0;
    // Keys reach the owner as lvn::key_down, as the system reports them.
    v->installEventFilter(new KeyTap(v, [this](QKeyEvent* k) {
        ListKeyDown n;
        n.hdr.code = lvn::key_down;
        n.vk = vk_of(k);
        // notify is given only the header; the fields after it belong to the enclosing structure,
        // which lives on this stack until the call returns.
        notify(n.hdr);
    }));
    v->installEventFilter(new FocusTap(v, [this] {
        ListNotify n;
        n.hdr.code = nm::set_focus;
        notify(n.hdr);
    }));
    // Sections are clickable only without lvs::no_sort_header, so that style also silences this
    // notice.
    QObject::connect(v->header(), &QHeaderView::sectionClicked, v, [this](int column) {
        ListNotify n;
        n.hdr.code = lvn::column_click;
        n.column = column;
        notify(n.hdr);
    });
    // Sends one lvn::item_changed for each row whose selection changed, either way. Moving a
    // single selection from row 2 to row 5 gives on = {5} and off = {2}, so the parent hears of 2
    // and then 5.
    QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, v,
                     [this](const QItemSelection& on, const QItemSelection& off) {
                         std::vector<int> items;
                         for (const auto& r : on)
                             for (int i = r.top(); i <= r.bottom(); ++i) items.push_back(i);
                         for (const auto& r : off)
                             for (int i = r.top(); i <= r.bottom(); ++i) items.push_back(i);
                         // Ranges may cover the same row in different columns; sorting and unique
                         // leave each row once.
                         std::sort(items.begin(), items.end());
                         items.erase(std::unique(items.begin(), items.end()), items.end());
                         for (int i : items) {
                             ListNotify n;
                             n.hdr.code = lvn::item_changed;
                             n.item = i;
                             notify(n.hdr);
                         }
                     });
    // The right button reaches the owner as nm::rclick (on the press, as the
    // system reports it) and nm::rdbl_clk; the view itself would report a
    // right double click as a left one, so it never sees that.
    auto last_point = std::make_shared<QPoint>();
    v->viewport()->installEventFilter(new MouseTap(v->viewport(), [this, v, last_point](QMouseEvent* e) {
        *last_point = e->position().toPoint();
        // The position above is stored for every button, because the click handlers below depend
        // on it.
        if (e->button() != Qt::RightButton) return false;
        bool dbl = e->type() == QEvent::MouseButtonDblClick;
        // Only presses and double clicks are reported; the release passes on to the view.
        if (!dbl && e->type() != QEvent::MouseButtonPress) return false;
        QPoint at = e->position().toPoint();
        QModelIndex i = v->indexAt(at);
        ListNotify n;
        n.hdr.code = dbl ? nm::rdbl_clk : nm::rclick;
        // A click on empty space still reaches the parent, with item and column -1.
        n.item = i.isValid() ? i.row() : -1;
        n.column = i.isValid() ? i.column() : -1;
        n.keys = list_keys(e->modifiers());
        n.point = {at.x(), at.y()};
        notify(n.hdr);
        // A single press goes on, so the view can still select the row under it; only the double
        // click is swallowed.
        return dbl;
    }));
    // Qt's signal carries an index but no position or keys, so the point comes from the mouse
    // filter, which ran just before the view handled the event, and the keys from the
    // application's current state.
    QObject::connect(v, &QAbstractItemView::doubleClicked, v, [this, last_point](const QModelIndex& i) {
        ListNotify n;
        n.hdr.code = nm::dbl_clk;
        n.item = i.row();
        n.column = i.column();
        n.keys = list_keys(QGuiApplication::keyboardModifiers());
        n.point = {last_point->x(), last_point->y()};
        notify(n.hdr);
    });
    // Qt emits this on release, so the point sent is where the button came up.
    QObject::connect(v, &QAbstractItemView::clicked, v, [this, last_point](const QModelIndex& i) {
        ListNotify n;
        n.hdr.code = nm::click;
        n.item = i.row();
        n.column = i.column();
        n.keys = list_keys(QGuiApplication::keyboardModifiers());
        n.point = {last_point->x(), last_point->y()};
        notify(n.hdr);
    });
}

ListView::~ListView() {
    // The view goes before its model.
    if (is_created()) static_cast<QTreeView*>(widget())->setModel(nullptr);
    // Members are freed only after this body, so the widget is taken down while model_ still
    // exists.
    destroy();
}

// Clamps index into the valid range and returns the place used: with 3 columns, 99 gives 3 and -1
// gives 0.
int ListView::insert_column(int index, std::string_view header, int alignment, int width) {
    expect_ui_thread();
    auto& cols = model_->columns;
    auto at = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(cols.size())));
    model_->beginResetModel();
    cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(at), {qs(header), alignment});
    // Rows that reach past the new column get an empty cell there, so later texts move along with
    // their headers. Shorter rows need nothing.
    for (auto& r : model_->rows)
        if (r.size() > at) r.insert(r.begin() + static_cast<std::ptrdiff_t>(at), QString());
    model_->endResetModel();
    // Has to follow the end of the reset, since the header does not know the new section before
    // it.
    static_cast<QTreeView*>(widget())->header()->resizeSection(static_cast<int>(at), width);
    return static_cast<int>(at);
}

int ListView::column_count() const { return static_cast<int>(model_->columns.size()); }

int ListView::column_width(int column) const {
    if (column < 0 || column >= column_count()) return 0;
    return static_cast<QTreeView*>(widget())->header()->sectionSize(column);
}

// An index out of range appends. Returns the row used, or -1 in owner data mode, where rows are
// not stored.
int ListView::insert_item(int index, std::string_view text) {
    expect_ui_thread();
    if (model_->virtual_count >= 0) return -1;
    int n = static_cast<int>(model_->rows.size());
    int at = (index < 0 || index > n) ? n : index;
    model_->beginInsertRows({}, at, at);
    // At least one cell, so that row[0] exists even before any column is inserted.
    std::vector<QString> row(std::max<std::size_t>(model_->columns.size(), 1));
    row[0] = qs(text);
    model_->rows.insert(model_->rows.begin() + at, std::move(row));
    model_->data_.insert(model_->data_.begin() + at, 0);
    model_->images.insert(model_->images.begin() + at, nullptr);
    model_->endInsertRows();
    return at;
}

// Also returns false in owner data mode, because no rows are stored there.
bool ListView::set_item_text(int item, int column, std::string_view text) {
    expect_ui_thread();
    if (item < 0 || item >= static_cast<int>(model_->rows.size()) || column < 0) return false;
    auto& row = model_->rows[static_cast<std::size_t>(item)];
    // A short row is padded with empty cells: setting column 3 of a one-cell row leaves columns 1
    // and 2 empty.
    if (static_cast<std::size_t>(column) >= row.size()) row.resize(static_cast<std::size_t>(column) + 1);
    row[static_cast<std::size_t>(column)] = qs(text);
    auto i = model_->index(item, column);
    emit model_->dataChanged(i, i);
    return true;
}

std::string ListView::item_text(int item, int column) const {
    // The owner's text is returned as it came, without passing through QString as stored texts do.
    if (model_->virtual_count >= 0) return model_->owner_text(item, column);
    if (item < 0 || item >= static_cast<int>(model_->rows.size()) || column < 0) return {};
    const auto& row = model_->rows[static_cast<std::size_t>(item)];
    return static_cast<std::size_t>(column) < row.size() ? cp(row[static_cast<std::size_t>(column)]) : std::string();
}

// Out of range items are ignored, which covers every item in owner data mode.
void ListView::set_item_data(int item, std::intptr_t data) {
    expect_ui_thread();
    if (item >= 0 && item < static_cast<int>(model_->data_.size())) model_->data_[static_cast<std::size_t>(item)] = data;
}

std::intptr_t ListView::item_data(int item) const {
    expect_ui_thread();
    return item >= 0 && item < static_cast<int>(model_->data_.size()) ? model_->data_[static_cast<std::size_t>(item)] : 0;
}

void ListView::delete_all_items() {
    expect_ui_thread();
    model_->beginResetModel();
    model_->rows.clear();
    model_->data_.clear();
    model_->images.clear();
    // Stays at zero rather than -1, so the list remains in owner data mode. Columns and text
    // source are kept.
    if (model_->virtual_count >= 0) model_->virtual_count = 0;
    model_->endResetModel();
}

bool ListView::delete_item(int item) {
    expect_ui_thread();
    Model& m = *model_;
    if (m.virtual_count >= 0 || item < 0 || item >= static_cast<int>(m.rows.size())) return false;
    auto at = static_cast<std::ptrdiff_t>(item);
    m.beginRemoveRows({}, item, item);
    m.rows.erase(m.rows.begin() + at);
    // Each array is checked by its own length, since checks may be shorter than rows.
    if (item < static_cast<int>(m.data_.size())) m.data_.erase(m.data_.begin() + at);
    if (item < static_cast<int>(m.images.size())) m.images.erase(m.images.begin() + at);
    if (item < static_cast<int>(m.checks.size())) m.checks.erase(m.checks.begin() + at);
    m.endRemoveRows();
    return true;
}

int ListView::item_count() const { return model_->rowCount(); }

// Works in owner data mode only; a negative count becomes 0. The reset drops the selection, even
// when the count is unchanged.
void ListView::set_item_count(int count) {
    expect_ui_thread();
    if (model_->virtual_count < 0) return;
    model_->beginResetModel();
    model_->virtual_count = std::max(count, 0);
    model_->endResetModel();
}

// An empty source sends owner data requests back to the parent. The reset makes visible rows ask
// for their text again, and drops the selection.
void ListView::set_text_source(TextSource source) {
    expect_ui_thread();
    model_->source = std::move(source);
    model_->reset();
}

// The lowest row when several are selected, -1 when none is.
int ListView::selected_item() const {
    auto items = selected_items();
    return items.empty() ? -1 : items.front();
}

void ListView::select_item(int item, bool on) {
    auto* v = static_cast<QTreeView*>(widget());
    auto flags = (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
    // The selection model does not enforce the view's single selection mode by itself, so the old
    // selection is cleared here. In extended mode the row is added to those already selected.
    if (on && v->selectionMode() == QAbstractItemView::SingleSelection) flags |= QItemSelectionModel::Clear;
    v->selectionModel()->select(model_->index(item, 0), flags);
}

std::vector<int> ListView::selected_items() const {
    std::vector<int> out;
    for (const auto& i : static_cast<QTreeView*>(widget())->selectionModel()->selectedRows()) out.push_back(i.row());
    // Sorted because the selection model does not promise row order, and selected_item relies on
    // the first being the lowest.
    std::sort(out.begin(), out.end());
    return out;
}

// NoUpdate moves the current row and leaves the selection alone. An item out of range changes
// nothing, so -1 does not clear the focus.
void ListView::set_focused_item(int item) {
    auto* v = static_cast<QTreeView*>(widget());
    if (item < 0 || item >= item_count()) return;
    v->selectionModel()->setCurrentIndex(model_->index(item, 0), QItemSelectionModel::NoUpdate);
}

int ListView::focused_item() const {
    QModelIndex i = static_cast<QTreeView*>(widget())->selectionModel()->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void ListView::ensure_visible(int item) {
    expect_ui_thread();
    if (item < 0 || item >= item_count()) return;
    static_cast<QTreeView*>(widget())->scrollTo(model_->index(item, 0));
}

// Keeps the pointer, not a copy; null takes the image away. In owner data mode images is empty, so
// the call does nothing.
void ListView::set_item_image(int item, const Bitmap* image) {
    expect_ui_thread();
    if (item < 0 || item >= static_cast<int>(model_->images.size())) return;
    model_->images[static_cast<std::size_t>(item)] = image;
    auto i = model_->index(item, 0);
    emit model_->dataChanged(i, i);
}

void ListView::set_full_row_select(bool on) {
    static_cast<QTreeView*>(widget())->setSelectionBehavior(on ? QAbstractItemView::SelectRows
                                                               : QAbstractItemView::SelectItems);
}

// Replaces the whole set of bits: a caller adding one must pass extended_style() with it. The
// reset redraws rows with or without check boxes and drops the selection.
void ListView::set_extended_style(unsigned ex) {
    expect_ui_thread();
    model_->ex_style = ex;
    set_full_row_select((ex & lvs_ex::full_row_select) != 0);
    model_->reset();
}

unsigned ListView::extended_style() const { return model_->ex_style; }

bool ListView::check(int item) const {
    auto i = static_cast<std::size_t>(item);
    return item >= 0 && i < model_->checks.size() && model_->checks[i];
}

// Works in both modes, as the limit is item_count. The program's calls notify the parent just as
// the user's clicks do.
void ListView::set_check(int item, bool on) {
    expect_ui_thread();
    if (item < 0 || item >= item_count()) return;
    auto i = static_cast<std::size_t>(item);
    // Grows just far enough: with 2 entries, item 4 makes it 5, the new ones unchecked.
    if (model_->checks.size() <= i) model_->checks.resize(i + 1, 0);
    // No notice when nothing changes, which also ends the recursion if the parent sets the same
    // state from its handler.
    if ((model_->checks[i] != 0) == on) return;
    model_->checks[i] = on;
    QModelIndex at = model_->index(item, 0);
    emit model_->dataChanged(at, at, {Qt::CheckStateRole});
    // The system reports a check change as a change of the item's state.
    ListNotify n;
    n.hdr.code = lvn::item_changed;
    n.item = item;
    notify(n.hdr);
}

// Orders rows by the values given to set_item_data, not by their texts. A negative result from
// compare puts its first argument earlier. Does nothing in owner data mode or without a compare
// function.
void ListView::sort_items(const std::function<int(std::intptr_t, std::intptr_t)>& compare) {
    expect_ui_thread();
    Model& m = *model_;
    if (m.virtual_count >= 0 || !compare) return;
    std::size_t n = m.rows.size();
    // Brings the arrays to the same length, as permute reads entry i of each for every row.
    m.data_.resize(n, 0);
    m.images.resize(n, nullptr);
    m.checks.resize(n, 0);
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    // Sorts row numbers, not rows, so one order serves all four arrays. Data 30, 10, 20 gives
    // order 1, 2, 0: the new row 0 is the old row 1. Equal rows keep their order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return compare(m.data_[a], m.data_[b]) < 0; });
    // Read before the rows move, while the numbers still mean the old order.
    std::vector<int> selected = selected_items();
    emit m.layoutAboutToBeChanged();
    auto permute = [&](auto& v) {
        std::remove_reference_t<decltype(v)> out;
        out.reserve(n);
        // Moving out is fine because each old row number occurs exactly once in order.
        for (std::size_t i : order) out.push_back(std::move(v[i]));
        v = std::move(out);
    };
    permute(m.rows);
    permute(m.data_);
    permute(m.images);
    permute(m.checks);
    emit m.layoutChanged();
    // The selection stays on the same rows.
    std::vector<int> where(n);
    // Turns order around, from old row to new. Order 1, 2, 0 gives where = 2, 0, 1, so a selected
    // old row 0 is selected again as row 2.
    for (std::size_t i = 0; i < n; ++i) where[order[i]] = static_cast<int>(i);
    auto* v = static_cast<QTreeView*>(widget());
    // Keeps the clearing and reselecting from reaching the parent as lvn::item_changed.
    QSignalBlocker block(v->selectionModel());
    v->selectionModel()->clearSelection();
    for (int s : selected)
        if (s >= 0 && static_cast<std::size_t>(s) < n) select_item(where[static_cast<std::size_t>(s)], true);
}

// Compares column 0 without regard to case, either as a whole or, with partial, as a prefix. The
// search begins after start, so -1 covers all rows and passing the last hit finds the next; it
// does not wrap round.
int ListView::find_item(std::string_view text, int start, bool partial) const {
    QString want = qs(text);
    for (int i = std::max(start + 1, 0); i < item_count(); ++i) {
        // In owner data mode each step asks the owner, so a miss costs one request for every row
        // searched.
        QString have = qs(item_text(i, 0));
        bool hit = partial ? have.startsWith(want, Qt::CaseInsensitive) : have.compare(want, Qt::CaseInsensitive) == 0;
        if (hit) return i;
    }
    return -1;
}

}  // namespace ui
