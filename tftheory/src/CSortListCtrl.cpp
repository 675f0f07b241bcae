// The sortable list (CSortListCtrl.h).
#include "tftheory/CSortListCtrl.h"

#include <algorithm>

namespace tftheory {

// Fills, reads, selects and sorts rows of a report list. Reads go through one shared buffer, row_,
// so each ReadRow replaces the texts of the one before. Sort stores its column, direction and
// compare kind, which later header clicks and Resort start from.
CSortListCtrl::CSortListCtrl(ui::Window* parent, const ui::ControlTemplate& t, const ui::Rect& pixels)
    : ui::ListView(parent, t, pixels) {}

CSortListCtrl::~CSortListCtrl() { destroy(); }

void CSortListCtrl::SetColumns(std::initializer_list<ColumnSpec> columns) {
    for (const ColumnSpec& c : columns) insert_column(column_count(), c.header, c.alignment == 1 ? 2 : 0, c.width);
}

int CSortListCtrl::InsertRow(int index, std::initializer_list<std::string_view> texts) {
    auto it = texts.begin();
    int at = insert_item(index, it == texts.end() ? std::string_view() : *it);
    // A failed insert returns its negative index before any item data or cell is written.
    if (at < 0) return at;
    set_item_data(at, at);
    int c = 0;
    for (std::string_view t : texts) {
        if (c) set_item_text(at, c, t);
        ++c;
    }
    return at;
}

void CSortListCtrl::SetRow(int index, std::initializer_list<std::string_view> texts) {
    int c = 0;
    for (std::string_view t : texts) set_item_text(index, c++, t);
}

int CSortListCtrl::ReadRow(int index) {
    row_.clear();
    for (int c = 0, n = column_count(); c < n; ++c) row_.push_back(item_text(index, c));
    return index;
}

int CSortListCtrl::NextSelected(int after) const {
    for (int i : selected_items())
        if (i > after) return i;
    return -1;
}

int CSortListCtrl::ReadSelected(int after) {
    int i = NextSelected(after);
    // With no further selection row_ keeps the row read last, so test the answer before using
    // RowTexts().
    if (i >= 0) ReadRow(i);
    return i;
}

void CSortListCtrl::SelectRow(int index) {
    int n = item_count();
    if (n == 0) return;
    // With 5 rows, -1 and 9 both become row 4.
    if (index < 0 || index >= n) index = n - 1;
    select_item(index, true);
    set_focused_item(index);
    ensure_visible(index);
}

void CSortListCtrl::ClearSelection() {
    for (int i : selected_items()) select_item(i, false);
}

void CSortListCtrl::Sort(int column, bool descending, Compare kind) {
    sort_column_ = column;
    descending_ = descending;
    kind_ = kind;
    const int n = item_count();
    // The compare reaches rows by their item data: each row's data is its
    // place for the sort, and the insertion index comes back after it.
    std::vector<std::intptr_t> data(static_cast<std::size_t>(n));
    // Cell texts are copied once up front; for column -1 they stay empty and the saved item data
    // is compared instead.
    std::vector<std::string> keys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        data[static_cast<std::size_t>(i)] = item_data(i);
        if (column >= 0) keys[static_cast<std::size_t>(i)] = item_text(i, column);
        set_item_data(i, i);
    }
    sort_items([&](std::intptr_t a, std::intptr_t b) {
        auto x = static_cast<std::size_t>(a), y = static_cast<std::size_t>(b);
        int r = column < 0 ? (data[x] < data[y] ? -1 : data[x] > data[y] ? 1 : 0) : compare_cells(keys[x], keys[y], kind);
        return descending ? -r : r;
    });
    // Each row now carries its place before the sort, which looks up its own data: data 2, 0, 1
    // sorted ascending by column -1 leaves places 1, 2, 0, restored as 0, 1, 2.
    for (int i = 0; i < n; ++i) set_item_data(i, data[static_cast<std::size_t>(item_data(i))]);
}

void CSortListCtrl::HeaderClick(int column, Compare kind) {
    // The direction is worked out from the old sort column before Sort overwrites it.
    Sort(column, descending_after_click(sort_column_, descending_, column), kind);
}

}  // namespace tftheory
