#pragma once
// A frame's client split into panes of views.
#include <utility>
#include <vector>

#include "ui/frame_window.h"
#include "ui/window.h"

namespace ui {

class ViewBase;

// A static splitter of rows (or columns): panes made by the program, the
// rows sized by it; F6 and Shift+F6 move between panes.
class Splitter : public Window {
public:
    ~Splitter() override;
    bool create_static(Window* parent, int rows, int cols, int id = cmd::pane_first);
    static int pane_id(int row, int col) { return cmd::pane_first + row * 16 + col; }
    bool create_pane(int row, int col, ViewBase& view, Size initial);
    Window* pane(int row, int col) const;
    // The size of a row (a column for a splitter of columns) and its minimum.
    void set_row_info(int row, int ideal, int min);
    void set_column_info(int col, int ideal, int min) { set_row_info(col, ideal, min); }
    void recalc_layout();
    // The next (or previous) pane's view becomes active.
    void activate_next(bool previous = false);
    int rows() const { return rows_; }
    int cols() const { return cols_; }

protected:
    QWidget* make_widget(QWidget* parent) override;

private:
    int rows_ = 1, cols_ = 1;
    std::vector<std::pair<int, int>> sizes_;  // ideal, min per row
};

}  // namespace ui
