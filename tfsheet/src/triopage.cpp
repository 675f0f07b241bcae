// Page kind 4: every trio odds of the race, one block per axis horse; ten
// blocks a plain page, nine a Tate page.
#include <algorithm>
#include <cstdio>
#include <string>

#include "blocks_internal.h"
#include "tfbase/bracket.h"
#include "tflogic/odds.h"
#include "tfsheet/blocks.h"
#include "tfsheet/layout.h"
#include "tfsheet/racedata.h"
#include "tfsheet/tfsheet.h"
#include "ui/dc.h"

namespace tfsheet {

TrioSlot trio_slot(int h) {
    // Second horses 11 to 17 fold under the short columns of the pairs of
    // high first numbers, so eighteen horses fit ten pairs and 19 rows.
    if (h >= 1 && h <= 10) return {h - 1, 0};
    if (h >= 11 && h <= 17) return {20 - h, h - 1};
    return {-1, -1};
}

int draw_trio_page(Layout& l, ui::DC& dc, int remaining) {
    const _tagPATODDS* pat = get_pat_odds();
    if (!pat) return -1;
    dc.set_bk_mode(ui::bk::transparent);
    l.draw_page_header(dc, get_race_record());
    const bool tate = l.tate();
    const int left = tate ? 0 : l.L;
    const int n = std::min(l.n, kMaxRunners);
    const int capacity = tate ? 9 : 10, across = tate ? 3 : 2;
    const int first = remaining > 0 ? std::max(1, n - remaining + 1) : 1;
    const int last = std::min(n, first + capacity - 1);
    const int u = l.u, g60 = l.lit(60);
    const bool colour = get_color_mode() != 0;
    l.pen_x = left;
    l.pen_y = l.T;
    l.draw_cells(dc, 0, 0, g60, g60, gothic, black, "３連複オッズ");
    l.pen_y += l.px(g60 + 10);
    const int origin = l.pen_y;
    const int number_w = l.px(g60 + 20), odds_w = l.px(static_cast<int>(2.5 * g60) + 20);
    const int pair_w = number_w + odds_w, row = l.px(g60 + 20);
    const int block_w = 10 * pair_w;
    const int step_x = block_w + l.px(4 * g60), step_y = 19 * row + l.px(2 * g60 + 10);
    auto text = [&](int x, int y, ui::Color c, int face, const std::string& t) {
        l.pen_x = x;
        l.pen_y = y;
        l.draw_cells(dc, 0, 0, g60, g60, face, c, t);
    };
    auto fill = [&](const ui::Rect& r, int horse) {
        if (colour) dc.fill_rect(r, bracket_colour(frame_of(n, horse)));
    };
    for (int axis = first; axis <= last; ++axis) {
        const int j = axis - first;
        const int bx = left + (j % across) * step_x, by = origin + (j / across) * step_y;
        const int cells = by + l.px(g60 + 10);
        auto box_of = [&](int h) {
            TrioSlot s = trio_slot(h);
            return ui::Point{bx + s.pair * pair_w, cells + s.row * row};
        };
        // Fills first, then the borders over them.
        for (int h = 1; h < n; ++h) {
            ui::Point p = box_of(h);
            fill({p.x, p.y, p.x + pair_w, p.y + row}, h);
            for (int t = h + 1; t <= n; ++t)
                fill({p.x, p.y + (t - h) * row, p.x + number_w, p.y + (t - h + 1) * row}, t);
        }
        char head[32];
        std::snprintf(head, sizeof head, "軸馬番：%s", number_text(axis).c_str());
        text(bx, by, black, gothic, head);
        for (int h = 1; h < n; ++h) {
            ui::Point p = box_of(h);
            // The boxes of h's column pair, the edges they share drawn once:
            // its head box across the pair, then a number and an odds box on
            // each row below.
            const int bottom = p.y + (n - h + 1) * row;
            ui::Pen old = dc.select_pen({ui::ps::solid, 1, black});
            for (int y = p.y; y <= bottom; y += row) {
                dc.move_to(p.x, y);
                dc.line_to(p.x + pair_w + 1, y);
            }
            for (int x : {p.x, p.x + pair_w}) {
                dc.move_to(x, p.y);
                dc.line_to(x, bottom + 1);
            }
            if (h < n) {
                dc.move_to(p.x + number_w, p.y + row);
                dc.line_to(p.x + number_w, bottom + 1);
            }
            dc.select_pen(old);
            text(p.x + static_cast<int>(1.25 * g60 * u / 10), p.y + u, black, gothic, number_text(h));
            for (int t = h + 1; t <= n; ++t) {
                const int y = p.y + (t - h) * row;
                text(p.x + u, y + u, black, gothic, number_text(t));
                int trio[3] = {axis, h, t};
                std::sort(trio, trio + 3);
                char buf[64] = "";
                // A combination that repeats the axis comes out blank.
                const int v = get_odds_3renfuku(buf, trio[0], trio[1], trio[2], nullptr, pat);
                text(p.x + number_w + u, y + u, v > 0 ? odds_colour(v) : black, mincho, buf);
            }
        }
    }
    return n - last;
}

}  // namespace tfsheet
