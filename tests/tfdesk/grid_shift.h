#pragma once
// A grid's cells and widths before a column is put in its table, and the
// check that every one of them is found again after, one column on past
// the new column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tfmatrix.h"

namespace desktest {

struct GridCopy {
    std::vector<std::vector<CTfmCellData>> cells;  // by row, then column
    std::vector<int> widths;
};

inline GridCopy copy_grid(CTfmatrix& g) {
    GridCopy copy;
    for (int c = 0; c < g.GetColCount(); ++c) copy.widths.push_back(g.GetColWidth(c));
    for (int r = 0; r < g.GetRowCount(); ++r) {
        copy.cells.emplace_back();
        for (int c = 0; c < g.GetColCount(); ++c) copy.cells.back().push_back(g.GetViewCell(r, c));
    }
    return copy;
}

// The grid has one more column, at `at`; every other cell (caption, key,
// colours, link, format, bold) and width is the one it had one column
// before past `at`.
inline void expect_shifted(CTfmatrix& g, const GridCopy& was, int at) {
    ASSERT_EQ(g.GetRowCount(), static_cast<int>(was.cells.size()));
    ASSERT_EQ(g.GetColCount(), static_cast<int>(was.widths.size()) + 1);
    for (int r = 0; r < g.GetRowCount(); ++r)
        for (int c = 0; c < g.GetColCount(); ++c) {
            if (c == at) continue;
            SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
            const std::size_t old = static_cast<std::size_t>(c < at ? c : c - 1);
            const CTfmCellData now = g.GetViewCell(r, c);
            const CTfmCellData& then = was.cells[static_cast<std::size_t>(r)][old];
            EXPECT_EQ(now.caption, then.caption);
            EXPECT_EQ(now.data, then.data);
            EXPECT_EQ(now.text_color, then.text_color);
            EXPECT_EQ(now.back_color, then.back_color);
            EXPECT_EQ(now.link, then.link);
            EXPECT_EQ(now.format, then.format);
            EXPECT_EQ(now.bold, then.bold);
            if (r == 0) {
                EXPECT_EQ(g.GetColWidth(c), was.widths[old]);
            }
        }
}

}  // namespace desktest
