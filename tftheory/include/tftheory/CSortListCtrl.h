#pragma once
// The sortable list of every list of the theory editor: a report list view
// that reads and writes rows column by column and sorts them by a column
// with a text or integer compare. A dialog makes it its own control class
// (use_control<CSortListCtrl>(id)). Every inserted row carries its
// insertion index as item data, so a list never sorted keeps its order.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tftheory/rules.h"
#include "ui/controls.h"

namespace tftheory {

class CSortListCtrl : public ui::ListView {
public:
    CSortListCtrl(ui::Window* parent, const ui::ControlTemplate& t, const ui::Rect& pixels);
    ~CSortListCtrl() override;

    struct ColumnSpec {
        const char* header;
        int alignment;  // 0 left, 1 right
        int width;
    };
    void SetColumns(std::initializer_list<ColumnSpec> columns);
    int ColumnCount() const { return column_count(); }
    int ColumnWidth(int column) const { return column_width(column); }

    // A row at index (negative: appended) with the texts from column 0 on;
    // answers where it went.
    int InsertRow(int index, std::initializer_list<std::string_view> texts);
    template <class Range>
    int InsertRowOf(int index, const Range& texts) {
        int at = InsertRow(index, {});
        SetRowOf(at, texts);
        return at;
    }
    void SetRow(int index, std::initializer_list<std::string_view> texts);
    template <class Range>
    void SetRowOf(int index, const Range& texts) {
        int c = 0;
        for (const auto& t : texts) set_item_text(index, c++, t);
    }
    // Reads every column of the row into RowTexts(); answers index.
    int ReadRow(int index);
    // The next selected row after `after` (-1: from the start) read as
    // ReadRow; -1 when none.
    int ReadSelected(int after);
    int NextSelected(int after) const;
    const std::vector<std::string>& RowTexts() const { return row_; }
    std::string Text(int index, int column) const { return item_text(index, column); }
    // The first row whose column 0 is the text as a whole, case aside.
    int FindText(std::string_view text) const { return find_item(text, -1, false); }
    // Selects and focuses the row (a negative index or one past the end: the
    // last row), keeping other selected rows, and scrolls it into view.
    void SelectRow(int index);
    void ClearSelection();

    // Sorts by the column (-1: insertion order) and remembers how.
    void Sort(int column, bool descending, Compare kind);
    // A header click on the column: reversed when it is the sort column in
    // ascending order, else ascending.
    void HeaderClick(int column, Compare kind);
    // Sorts again as last sorted.
    void Resort() { Sort(sort_column_, descending_, kind_); }
    int SortColumn() const { return sort_column_; }
    bool Descending() const { return descending_; }

private:
    std::vector<std::string> row_;
    int sort_column_ = -1;
    bool descending_ = false;
    Compare kind_ = Compare::text;
};

}  // namespace tftheory
