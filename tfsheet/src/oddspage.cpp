// Page kind 2: the betting service's odds of every bet kind: win and
// place per horse, the bracket-quinella matrix, one matrix of quinella,
// exacta and wide odds for every pair, and the most (or least) popular
// trio and trifecta combinations.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "blocks_internal.h"
#include "tfbase/bet_kinds.h"
#include "tfbase/bracket.h"
#include "tfbase/fields.h"
#include "tflogic/denma.h"
#include "tflogic/odds.h"
#include "tflogic/patodds.h"
#include "tfsheet/blocks.h"
#include "tfsheet/layout.h"
#include "tfsheet/racedata.h"
#include "tfsheet/tfsheet.h"
#include "ui/dc.h"

namespace tfsheet {

// The edges lie on the rectangle's own coordinates, right and bottom included, so two boxes that
// share a coordinate, as the cells of group() do, share one line. The caller's pen is put back at
// the end.
void frame_box(ui::DC& dc, const ui::Rect& r) {
    ui::Pen old = dc.select_pen({ui::ps::solid, 1, black});
    dc.move_to(r.left, r.top);
    dc.line_to(r.right + 1, r.top);
    dc.move_to(r.left, r.bottom);
    dc.line_to(r.right + 1, r.bottom);
    dc.move_to(r.left, r.top);
    dc.line_to(r.left, r.bottom + 1);
    dc.move_to(r.right, r.top);
    dc.line_to(r.right, r.bottom + 1);
    dc.select_pen(old);
}

// The bands are half-open: 99 is red, 100 to 999 blue, 1000 and up black. Zero falls in the red
// band too. Without colour mode the result is black whatever the value.
ui::Color odds_colour(int value) {
    if (!get_color_mode()) return black;
    if (value < 100) return ui::rgb(255, 0, 0);
    if (value < 1000) return ui::rgb(0, 0, 255);
    return black;
}

namespace {

std::string format_int(const char* f, int v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// The number of the lines a list shows.
std::vector<int> line_range(int from, int count, int step) {
    std::vector<int> out;
    // Works in both directions: from 0 with step 1 gives 0, 1, 2, and from 815 with step -1 gives
    // 815, 814, 813. The results index the sorted odds directly, so the caller must keep from and
    // count inside that array.
    for (int i = 0; i < count; ++i) out.push_back(from + step * i);
    return out;
}

// State for drawing one page. The methods take absolute positions and set the layout's pen
// themselves, except title(), which in the plain layout moves on from where the pen stands.
// title() accepts null for odds and for pat.
struct OddsPage {
    Layout& l;
    ui::DC& dc;
    const _tagODDSREC* odds;
    const _tagPATODDS* pat;
    int n;
    bool colour;
    int g60, g70;

    void text(int x, int y, int w, int h, int face, ui::Color c, const std::string& t) {
        l.pen_x = x;
        l.pen_y = y;
        l.draw_cells(dc, 0, 0, w, h, face, c, t);
    }
    // A bracket below 1 leaves the paper as it is. Fills have to come before the grid lines and
    // the text, which they would otherwise cover.
    void fill(const ui::Rect& r, int bracket) {
        if (colour && bracket >= 1) dc.fill_rect(r, bracket_colour(bracket));
    }
    void hline(int x0, int x1, int y) {
        dc.move_to(x0, y);
        dc.line_to(x1 + 1, y);
    }
    void vline(int x, int y0, int y1) {
        dc.move_to(x, y0);
        dc.line_to(x, y1 + 1);
    }

    // Leaves pen_y at the top of the tables, where draw_odds_page reads it back. Tate starts from
    // a fixed place, but plain adds to the pen_y it is given, so that must be set first.
    void title() {
        if (l.tate()) {
            l.pen_x = 0;
            l.pen_y = 10 * l.u;
        } else {
            l.pen_x = l.L;
            l.pen_y += l.px(2 * g60);
        }
        char buf[128];
        // The heading follows the source of the odds: pat if there is one, then predicted odds
        // when there is no record or its flag is '0', else the time in the record. Times are read
        // as two digits of hour and two of minute.
        if (pat)
            std::snprintf(buf, sizeof buf, "■JRA発表%2d:%2d現在のオッズ", mui(pat->TIME, 2), mui(pat->TIME + 2, 2));
        else if (!odds || odds->YMFLG[0] == '0') std::snprintf(buf, sizeof buf, "■予想オッズ");
        else
            std::snprintf(buf, sizeof buf, "■前売りオッズ(%2d:%02d発表)", mui(odds->MTIME, 2), mui(odds->MTIME + 2, 2));
        l.draw_cells(dc, 0, 0, g70, g60, gothic, black, buf);
        l.pen_y += l.px(g60 + 20);
    }

    // Win and place; answers the table's right edge.
    int table(int left, int top) {
        const int u = l.u, row = l.px(g60 + 20);
        static const int units[5] = {10, 10, 90, 20, 45};
        int x[6] = {left};
        // Widths are in tenths of a character: with g60 at 60, the name column's 90 gives 60 * 90
        // / 10 + 20 = 560 units, nine characters and the padding of both sides.
        for (int c = 0; c < 5; ++c) x[c + 1] = x[c] + l.px(g60 * units[c] / 10 + 20);
        for (int i = 1; i <= n; ++i) {
            const int y = top + i * row;
            // Row 0 is the heading, so horse i sits in row i, and n horses need n + 1 rows and n +
            // 2 rules.
            fill({x[0], y, x[2], y + row}, frame_of(n, i));
        }
        ui::Pen old = dc.select_pen({ui::ps::solid, 1, black});
        for (int r = 0; r <= n + 1; ++r) hline(x[0], x[5], top + r * row);
        for (int c = 0; c <= 5; ++c) vline(x[c], top, top + (n + 1) * row);
        dc.select_pen(old);
        static const char* const heads[5] = {"枠", "馬", "馬名", "単勝", "  複 勝  "};
        for (int c = 0; c < 5; ++c) text(x[c] + u, top + u, g60, g60, gothic, black, heads[c]);
        for (int i = 1; i <= n; ++i) {
            const _tagRACEDHREC* runner = get_runner_record(i);
            const int y = top + i * row + u;
            if (runner) {
                text(x[0] + u, y, g60, g60, gothic, black, number_text(mui(runner->WAKBAN, 1)));
                text(x[1] + u, y, g60, g60, gothic, black, number_text(mui(runner->UMABAN, 2)));
                // The name goes to draw_cells directly because it needs a width limit, which
                // text() does not offer. pen_y comes from the text calls just above, so this
                // cannot move ahead of them.
                l.pen_x = x[2] + u;
                l.draw_cells(dc, l.mw(9 * g60), 0, g60, g60, mincho, black, field_text(runner->KBAMEI, 30));
            }
            char buf[64] = "";
            int v = get_odds_tansho(buf, i, odds, pat);
            text(x[3] + u, y, g60, g60, mincho, odds_colour(v), buf);
            v = get_odds_fukusho(buf, i, odds, pat);
            text(x[4] + u, y, g60, g60, mincho, odds_colour(v), buf);
        }
        return x[5];
    }

    void brackets(int left, int top) {
        const int u = l.u, row = l.px(g60 + 20), col = l.px(5 * g60 + 20);
        const int m = std::min(n, 8);
        const int g90 = l.lit(90);
        for (int b = 1; b <= m; ++b) {
            fill({left + b * col, top, left + (b + 1) * col, top + row}, b);
            fill({left, top + b * row, left + col, top + (b + 1) * row}, b);
        }
        ui::Pen old = dc.select_pen({ui::ps::solid, 1, black});
        for (int r = 0; r <= m + 1; ++r) hline(left, left + (m + 1) * col, top + r * row);
        for (int c = 0; c <= m + 1; ++c) vline(left + c * col, top, top + (m + 1) * row);
        dc.select_pen(old);
        text(left + l.px(g90 + 10), top + u, g60, g60, gothic, black, "枠連");
        for (int b = 1; b <= m; ++b) {
            text(left + b * col + l.px(2 * g60 + 10), top + u, g60, g60, gothic, black, number_text(b));
            text(left + l.px(2 * g60 + 10), top + b * row + u, g60, g60, gothic, black, number_text(b));
        }
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= m; ++j) {
                char buf[64] = "";
                // The pair has no order, so the lower bracket goes first: row 5, column 3 and row
                // 3, column 5 both ask for 3 and 5. The diagonal is looked up too, since two
                // horses of one bracket can form a pair.
                const int v = get_odds_wakuren(buf, std::min(i, j), std::max(i, j), odds, pat);
                text(left + j * col + l.px(g90 + 10), top + i * row + u, g60, g60, mincho, odds_colour(v), buf);
            }
    }

    // Quinella, exacta and wide of every pair; answers the heading row's top.
    int pairs(int left, int top) {
        const int u = l.u;
        const bool tate = l.tate();
        const int g30 = l.lit(30), g15 = l.lit(15), g75 = l.lit(75), g55 = l.lit(55);
        // Tate uses lower glyphs to save height. draw_odds_page repeats the col formula, and the
        // row formula with g60, to place the lists, so a change here must be made there too.
        const int gh = tate ? g55 : g60;
        const int col = l.px(9 * g30 + 20), row = l.px(3 * gh + 40), step = l.px(gh + 10);
        const int box = l.px(g60 + 20);
        const int width = (n + 1) * col;
        // The title box over the whole width: the columns are the first horse.
        frame_box(dc, {left, top, left + width, top + box});
        const std::string head = "１　着　馬　番";
        // Two bytes make one character in this text, so 14 bytes are 7 characters, and that count
        // times the glyph width is the printed width needed for centring.
        const int head_w = static_cast<int>(head.size()) / 2 * (g60 * u / 10);
        text(left + (width - head_w) / 2, top + u, g60, g60, gothic, black, head);
        const int grid = top + box;
        for (int h = 1; h <= n; ++h) {
            fill({left + h * col, grid, left + (h + 1) * col, grid + row}, frame_of(n, h));
            fill({left, grid + h * row, left + col, grid + (h + 1) * row}, frame_of(n, h));
        }
        ui::Pen old = dc.select_pen({ui::ps::solid, 1, black});
        for (int r = 0; r <= n + 1; ++r) hline(left, left + width, grid + r * row);
        for (int c = 0; c <= n + 1; ++c) vline(left + c * col, grid, grid + (n + 1) * row);
        dc.select_pen(old);
        static const RefundKind kinds[3] = {RefundKind::quinella, RefundKind::exacta, RefundKind::wide};
        for (int k = 0; k < 3; ++k)
            text(left + l.px(g60 + 10), grid + u + k * step, g60, gh, gothic, black, bet_kind_name(kinds[k]));
        for (int h = 1; h <= n; ++h) {
            text(left + h * col + l.px(7 * g15 + 10), grid + l.px(g60 + 20), g60, gh, gothic, black, number_text(h));
            text(left + l.px(7 * g15 + 10), grid + h * row + l.px(g60 + 20), g60, gh, gothic, black, number_text(h));
        }
        for (int b = 1; b <= n; ++b)
            for (int a = 1; a <= n; ++a) {
                if (a == b) continue;
                const int x = left + a * col, y = grid + b * row + u;
                char buf[64] = "";
                int v = get_odds_umaren(buf, std::min(a, b), std::max(a, b), odds, pat);
                text(x + l.px(g75 + 10), y, g60, gh, mincho, odds_colour(v), buf);
                // The exacta depends on the order, column a first and row b second, so the two
                // cells of a pair ask for different bets. Quinella and wide sort their numbers and
                // repeat the same odds in both cells.
                v = get_odds_umatan(buf, a, b, odds, pat);
                text(x + l.px(g75 + 10), y + step, g60, gh, mincho, odds_colour(v), buf);
                v = get_odds_wide(buf, std::min(a, b), std::max(a, b), odds, pat);
                text(x + u, y + 2 * step, g60, gh, mincho, odds_colour(v), buf);
            }
        return grid;
    }

    // One group of list lines: a heading row and the lines.
    void group(int left, int top, const OddsList& list, size_t from, size_t count) {
        const int u = l.u, row = l.px(g60 + 20);
        const int w[3] = {l.px(g60 + 20), l.px(5 * g60 + 20), l.px(3 * g60 + 20)};
        const int x[4] = {left, left + w[0], left + w[0] + w[1], left + w[0] + w[1] + w[2]};
        static const char* const heads[3] = {"No", "    組    ", "オッズ"};
        for (int c = 0; c < 3; ++c) {
            frame_box(dc, {x[c], top, x[c + 1], top + row});
            text(x[c] + u, top + u, g60, g60, gothic, black, heads[c]);
        }
        const _tagSORTODDSREC* lines = list.trifecta ? get_sorted_trifecta_odds() : get_sorted_trio_odds();
        for (size_t i = 0; i < count; ++i) {
            const int place = static_cast<int>(from + i);
            const _tagSORTODDSREC& line = lines[list.lines[from + i]];
            const int y = top + static_cast<int>(i + 1) * row;
            // COMBI holds three two-digit numbers side by side: "010512" prints as 1－5－12 and
            // takes the bracket colour of horse 1.
            const int a = mui(line.COMBI, 2), b = mui(line.COMBI + 2, 2), c = mui(line.COMBI + 4, 2);
            fill({x[1], y, x[2], y + row}, frame_of(n, a));
            for (int k = 0; k < 3; ++k) frame_box(dc, {x[k], y, x[k + 1], y + row});
            // The number is the place in this list, not the rank in the sorted odds: the least
            // popular trio is No 1 of its list. A group that starts from 15 begins with No 16.
            text(x[0] + u, y + u, g60, g60, gothic, black, number_text(place + 1));
            text(x[1] + u, y + u, g60, g60, gothic, black,
                 number_text(a) + "－" + number_text(b) + "－" + number_text(c));
            // The sorted line's odds text within its field.
            char value[16] = {};
            // The zeroed buffer, longer than the field, ends the text where the field ends.
            std::memcpy(value, line.ODDS[0], sizeof line.ODDS[0]);
            char buf[64] = "";
            const int v = conv_odds(5, buf, value, nullptr);
            text(x[2] + u, y + u, g60, g60, mincho, odds_colour(v), buf);
        }
    }

    void lists(int left, int top) {
        const std::vector<OddsList> all = odds_page_lists();
        const int row = l.px(g60 + 20);
        const int group_w = l.px(g60 + 20) + l.px(5 * g60 + 20) + l.px(3 * g60 + 20);
        const int gap = l.px(2 * g60);
        int x = left;
        for (const OddsList& list : all) {
            text(x, top, g60, g60, gothic, black, list.title);
            const int grid = top + row;
            const size_t count = list.lines.size();
            if (l.tate()) {
                group(x, grid, list, 0, count);
                x += group_w + gap;
            } else {
                // Lines 1 to 15 left, 16 to 30 right.
                group(x, grid, list, 0, std::min<size_t>(count, 15));
                if (count > 15) group(x + group_w, grid, list, 15, count - 15);
                // Moves on by two groups even if the second was not drawn, so the next list's
                // place does not depend on the count. With 22 lines, 15 stand left and 7 right.
                x += 2 * group_w + gap;
            }
        }
    }
};

}  // namespace

std::vector<OddsList> odds_page_lists() {
    const int trio = get_sorted_trio_odds() ? get_sorted_trio_count() : 0;
    const int trifecta = get_sorted_trifecta_odds() ? get_sorted_trifecta_count() : 0;
    std::vector<OddsList> out;
    if (trio > 0) {
        const int shown = std::min(trio, 30);
        out.push_back({format_int("３連複上位人気%d組", shown), false, line_range(0, shown, 1)});
    }
    if (trifecta > 0) {
        const int shown = std::min(trifecta, 30);
        out.push_back({format_int("３連単上位人気%d組", shown), true, line_range(0, shown, 1)});
    } else if (trio >= 30) {
        // The least popular thirty, the least popular first.
        out.push_back({format_int("３連複下位人気%d組", 30), false, line_range(trio - 1, 30, -1)});
    }
    return out;
}

void draw_odds_page(Layout& l, ui::DC& dc) {
    dc.set_bk_mode(ui::bk::transparent);
    l.draw_page_header(dc, get_race_record());
    // Set after the header and before title(), which counts down from it in the plain layout.
    l.pen_y = l.T;
    OddsPage p{
        l,         dc,       get_odds_record(), get_pat_odds(), std::min(l.n, kMaxRunners), get_color_mode() != 0,
        l.lit(60), l.lit(70)};
    const bool tate = l.tate();
    const int left = tate ? 0 : l.L;
    const int row = l.px(p.g60 + 20);
    p.title();
    const int top = l.pen_y;
    const int right = p.table(left, top);
    p.brackets(right + row, top);
    // Plain: a fixed place whatever the runners; Tate: below the table.
    l.pen_y = tate ? top + (p.n + 1) * row + row : top + 19 * row + row;
    const int grid = p.pairs(left, l.pen_y);
    const int col = l.px(9 * l.lit(30) + 20);
    if (tate) {
        // The lists stand to the right of 19 columns, a heading and 18 runners, even when fewer
        // run, so their place is fixed.
        p.lists(left + 19 * col + 3 * (p.g60 * l.u / 10), l.T);
    } else {
        const int rows = l.px(3 * p.g60 + 40);
        l.pen_x = l.L;
        // Here too the room of 19 rows is kept below the matrix's heading top, whatever the number
        // of runners.
        l.pen_y = grid + 19 * rows + l.px(2 * p.g60 + 20);
        p.lists(l.L, l.pen_y);
    }
}

}  // namespace tfsheet
