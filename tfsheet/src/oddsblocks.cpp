// The predicted-odds matrices of a race without betting-service odds (the
// quinella "馬連" and the bracket quinella "枠連") and the buy information
// of a batch-result record.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tfbase/bet_kinds.h"
#include "tfbase/fields.h"
#include "tflogic/odds.h"
#include "tflogic/patodds.h"
#include "tfsheet/batch_record.h"
#include "tfsheet/blocks.h"
#include "tfsheet/layout.h"
#include "tfsheet/racedata.h"
#include "tfsheet/tfsheet.h"
#include "ui/dc.h"
#include "win/text.h"

namespace tfsheet {

namespace {

// Prints the two predicted-odds matrices below the runners and then the bets of a batch record.
// The blocks are stacked through the layout's pen, so their order matters: each starts from where
// the one before left it. What was printed, and where the bracket matrix stands, is kept in one
// state for each form of the sheet; draw_buy_info reads it to place itself, and it must be reset
// for each card.
OddsBlockState plain_state, tate_state;

// Stops at the first other byte, a NUL included, so a short terminated field is not read past its
// end.
bool all_digits(const char* field, int width) {
    for (int i = 0; i < width; ++i)
        if (field[i] < '0' || field[i] > '9') return false;
    return true;
}

std::string padded(const std::string& text, int width) {
    std::string out = text;
    if (static_cast<int>(out.size()) < width) out.resize(static_cast<size_t>(width), ' ');
    return out;
}

// Red gothic below 10.0, blue from 10.0, black from 100.0 (texts black);
// with the colour mode off every cell is black, the face rule kept.
void cell_style(int value, int* face, ui::Color* colour) {
    *face = value >= 0 && value < 100 ? gothic : mincho;
    *colour = black;
    // Comes after the face is chosen, so low odds keep the gothic face without colour. A negative
    // value marks a cell that holds a text and not odds.
    if (!get_color_mode() || value < 0) return;
    if (value < 100) *colour = ui::rgb(255, 0, 0);
    else if (value < 1000) *colour = ui::rgb(0, 0, 255);
}

// One matrix: its title, header, rule, rows and vertical rules.
struct Matrix {
    Layout& l;
    ui::DC& dc;
    int gw, gh;  // glyph of the header and the rows
    int left;

    // Pixels taken by one byte, the same step draw_cells uses, so rules computed from byte counts
    // meet the drawn text.
    int half() const { return static_cast<int>(gw * l.u / 20); }
    // Moves back a quarter cell, into the middle of the blank that ends each cell. With gw 60 and
    // u 8 a byte takes 24 pixels, and after 3 bytes the rule lies at 72 - 12 = 60, halfway through
    // the third.
    int boundary_x(int chars) const { return left + chars * half() - gw * l.u / 40; }

    // Header, its rule, the rows and the vertical rules; answers the right
    // end of the header rule.
    template <class Row>
    int draw(const std::string& lead, const std::vector<std::string>& heads, int rows, Row row) {
        std::string head = lead;
        // Byte counts at which columns end. A lead of 3 and headings of 8 give 3, 11, 19, so row
        // labels and cells must be exactly as long as the lead and the headings.
        std::vector<int> bounds{static_cast<int>(lead.size())};
        for (const std::string& h : heads) {
            head += h;
            bounds.push_back(static_cast<int>(head.size()));
        }
        const int header_top = l.pen_y;
        l.pen_x = left;
        l.draw_cells(dc, 0, 0, gw, gh, mincho, black, head);
        l.pen_y += l.px(l.s + 10);
        const int rule_end = boundary_x(static_cast<int>(head.size()));
        ui::Pen old = dc.select_pen({ui::ps::solid, 1, black});
        dc.move_to(left, l.pen_y);
        dc.line_to(rule_end, l.pen_y);
        l.pen_y += l.u;
        for (int r = 1; r <= rows; ++r) {
            l.pen_x = left;
            // The callback draws one line from the left edge and may move only pen_x; the row step
            // is added here.
            row(r);
            l.pen_y += l.px(l.s);
        }
        // The vertical rules come last, because only now is the foot of the matrix known.
        for (int b : bounds) {
            const int x = boundary_x(b);
            dc.move_to(x, header_top);
            dc.line_to(x, l.pen_y);
        }
        dc.select_pen(old);
        l.pen_x = left;
        return rule_end;
    }

    // The added blank is part of the column width and carries the vertical rule.
    void cell(const std::string& text, int value) {
        int face;
        ui::Color colour;
        cell_style(value, &face, &colour);
        l.draw_cells(dc, 0, 0, gw, gh, face, colour, text + " ");
    }
    void label(const std::string& text) { l.draw_cells(dc, 0, 0, gw, gh, mincho, black, text); }
};

int odds_year(const _tagODDSREC* odds) { return mui(odds->RACECD + 2, 4); }

// A matrix of `rows` rows fits above the page's foot less one line.
bool fits(const Layout& l, int rows) {
    const int g80 = l.lit(80), g60 = l.lit(60), g70 = l.lit(70);
    // Counts the gap above, the title, the header and the rows. The line kept free at the foot is
    // where draw_page_header puts the product line in plain.
    return l.pen_y + l.px(g80 + 2 * g60 + (rows + 1) * l.s + 10) <= l.page_height - l.px(g70);
}

std::string format(const char* f, int v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

}  // namespace

OddsBlockState& odds_block_state(bool tate) { return tate ? tate_state : plain_state; }

// Has to run before a card's blocks; flags left from the card before would make the buy
// information stand beside a matrix that is not there.
void reset_odds_blocks(Layout& l) { odds_block_state(l.tate()) = OddsBlockState{}; }

// At least one matrix exists for each race: eight runners give only the bracket matrix in 2004 and
// only the quinella in 2005, while nine give both.
bool quinella_exists(int year, int runners) { return year >= 2005 || runners > 8; }
bool bracket_exists(int year, int runners) { return !(year >= 2005 && runners < 9); }

// The value stays -1 for a text, which cell_style prints in black. "0001234" becomes 123.4 with
// the value 1234, padded on the left to 7 bytes, or to 6 in Tate.
std::string quinella_cell(const char* field, bool tate, int* value) {
    *value = -1;
    const int width = tate ? 6 : 7;
    std::string text;
    if (field[0] == '*') text = tate ? "  ※  " : "   ※  ";
    else if (field[0] == '/') text = tate ? "  取消" : "   取消";
    else if (field[0] == '-' || !all_digits(field, 7)) text = tate ? "  －  " : "   －  ";
    else {
        const int v = mui(field, 7);
        // 99999 prints as 9999.9 and just fills the six bytes; 100000 would need seven and push
        // the columns after it to the right.
        if (tate && v > 99999) {
            text = "  ※  ";
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, tate ? "%#6.1f" : "%#7.1f", v / 10.0);
            text = buf;
            *value = v;
        }
    }
    return padded(text, width);
}

// Five digits in tenths: "00123" becomes " 12.3" with the value 123. The marks are tested before
// the digits, as in quinella_cell.
std::string bracket_cell(const char* field, int* value) {
    *value = -1;
    std::string text;
    if (field[0] == '*') text = "  ※ ";
    else if (field[0] == '/') text = " 取消";
    else if (field[0] == '-' || !all_digits(field, 5)) text = "  － ";
    else {
        const int v = mui(field, 5);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%#5.1f", v / 10.0);
        text = buf;
        *value = v;
    }
    return padded(text, 5);
}

// Without a record, or with the flag at '0', the odds are called predicted. Otherwise the time is
// added, so "0935" reads 9:35.
std::string odds_title(const _tagODDSREC* odds, const char* kind) {
    char buf[128];
    if (!odds || odds->YMFLG[0] == '0') std::snprintf(buf, sizeof buf, "■%s予想オッズ", kind);
    else
        std::snprintf(buf, sizeof buf, "■%s前売りオッズ(%2d:%02d発表)", kind, mui(odds->MTIME, 2),
                      mui(odds->MTIME + 2, 2));
    return buf;
}

void draw_quinella_block(Layout& l, ui::DC& dc, const _tagODDSREC* odds, bool training_page) {
    OddsBlockState& st = odds_block_state(l.tate());
    const int n = std::min(l.n, kMaxRunners);
    if (!odds || !quinella_exists(odds_year(odds), n)) {
        // A race without this matrix counts as handled. The early return for lack of room further
        // down leaves the flag unset, which keeps the matrix due for the training page.
        st.quinella_handled = true;
        return;
    }
    const int g70 = l.lit(70), g60 = l.lit(60), s = l.s;
    const bool tate = l.tate();
    if (tate) {
        l.pen_x = 0;
        l.pen_y += l.px(2 * g60);
    } else if (training_page) {
        l.pen_x = l.L;
        l.pen_y = l.T;
    } else {
        // A matrix that would run into the foot waits for the training page.
        if (!fits(l, n)) return;
        l.pen_x = l.L;
        l.pen_y += l.px(2 * g60);
    }
    const int left = l.pen_x;
    l.draw_cells(dc, 0, 0, tate ? g60 : g70, g60, gothic, black, odds_title(odds, "馬連"));
    l.pen_y += l.px(g60 + 20);
    Matrix m{l, dc, tate ? s : g60, s, left};
    auto part = [&](int first, int last) {
        std::vector<std::string> heads;
        for (int d = first; d <= last; ++d) heads.push_back(format(tate ? "   %2d  " : "   %2d   ", d));
        m.draw("   ", heads, n, [&](int h) {
            m.label(format("%2d ", h));
            for (int d = first; d <= last; ++d) {
                // A horse is not paired with itself, so the diagonal is blank, as wide as a cell
                // with its closing blank.
                if (d == h) {
                    m.label(tate ? "       " : "        ");
                    continue;
                }
                // The table holds each pair once, lower number first, seven bytes apiece, so 3
                // with 5 and 5 with 3 show the same odds.
                const int a = std::min(h, d), b = std::max(h, d);
                int value = -1;
                std::string text = quinella_cell(odds->UMA + 7 * calc_umapos(a, b), tate, &value);
                m.cell(text, value);
            }
        });
    };
    if (tate) {
        // Columns 1 to 9 always, then the rest below.
        part(1, 9);
        if (n > 9) {
            l.pen_y += l.px(s + 20);
            part(10, n);
        }
    } else {
        part(1, n);
    }
    st.quinella_handled = true;
    if (!training_page) st.quinella_printed = true;
}

void draw_bracket_block(Layout& l, ui::DC& dc, const _tagODDSREC* odds, bool training_page) {
    OddsBlockState& st = odds_block_state(l.tate());
    const bool tate = l.tate();
    const int g70 = l.lit(70), g60 = l.lit(60), s = l.s;
    // The Tate matrices stand at the page's left edge from 10 points down,
    // also when there is no bracket matrix before the quinella.
    if (tate) {
        l.pen_x = 0;
        l.pen_y = 10 * l.u;
    }
    const int n = std::min(l.n, kMaxRunners);
    if (!odds || !bracket_exists(odds_year(odds), n)) return;
    // There are no more than eight brackets; with fewer runners there is one for each.
    const int m = std::min(n, 8);
    if (!tate) {
        // The gap is needed only below a quinella that was dealt with; one still waiting has not
        // moved the pen.
        if (st.quinella_handled) l.pen_y += l.px(g70);
        if (!fits(l, m)) return;
        l.pen_x = l.L;
    }
    const int top = l.pen_y, left = l.pen_x;
    l.draw_cells(dc, 0, 0, tate ? g60 : g70, g60, gothic, black, odds_title(odds, "枠連"));
    l.pen_y += l.px(g60 + 20);
    Matrix mx{l, dc, tate ? s : g60, s, left};
    std::vector<std::string> heads;
    for (int b = 1; b <= m; ++b) heads.push_back(format("   %d  ", b));
    const int rule_end = mx.draw("  ", heads, m, [&](int i) {
        mx.label(format("%d ", i));
        for (int j = 1; j <= m; ++j) {
            int value = -1;
            // Unlike the quinella the diagonal is filled, since two horses of one bracket can form
            // a bet.
            std::string text = bracket_cell(odds->WAKU + 5 * calc_wakupos(std::min(i, j), std::max(i, j)), &value);
            mx.cell(text, value);
        }
    });
    // Kept only for a matrix on the card itself, because draw_buy_info lines up with its top and
    // its right end.
    if (!training_page) {
        st.bracket_printed = true;
        st.bracket_top = top;
        st.bracket_rule_end = rule_end;
    }
}

// In Tate the bracket matrix goes first because it sets the pen to the top of the page, and the
// quinella continues below. The answer is true even when neither block had anything to draw.
bool draw_predicted_odds_blocks(Layout& l, ui::DC& dc) {
    const _tagODDSREC* odds = get_odds_record();
    if (l.tate()) {
        draw_bracket_block(l, dc, odds, false);
        draw_quinella_block(l, dc, odds, false);
    } else {
        draw_quinella_block(l, dc, odds, false);
        draw_bracket_block(l, dc, odds, false);
    }
    return true;
}

std::vector<std::string> tate_bet_pieces(std::string_view bets, bool trio) {
    const size_t size = trio ? 9 : 6;
    std::vector<std::string> out;
    while (!bets.empty()) {
        size_t n = win::whole_chars(bets, size);
        // When no whole character fits, at least one is taken anyway; a piece of zero bytes would
        // keep the loop from ending.
        if (n == 0) n = static_cast<size_t>(win::char_len(bets.data(), bets.data() + bets.size()));
        out.emplace_back(bets.substr(0, n));
        bets.remove_prefix(n);
    }
    return out;
}

void draw_buy_info(Layout& l, ui::DC& dc, const BatchResultRecord* record, bool odds_asked) {
    if (!record) return;
    const OddsBlockState& st = odds_block_state(l.tate());
    const bool tate = l.tate();
    const int g70 = l.lit(70), g60 = l.lit(60), s = l.s;
    if (tate) {
        l.pen_x = 0;
        // After the odds blocks the text goes on below the pen; without them it starts at the
        // frame's top.
        l.pen_y = odds_asked ? l.pen_y + l.px(2 * s) : l.T;
    } else if (st.bracket_printed) {
        l.pen_x = st.bracket_rule_end + l.px(5 * s);
        l.pen_y = st.bracket_top;
    } else {
        l.pen_x = l.L;
        l.pen_y += l.px(2 * g60);
    }
    const int left = l.pen_x;
    l.draw_cells(dc, 0, 0, tate ? g60 : g70, g60, gothic, black, "■買い目情報");
    l.pen_y += l.px(g60 + 20);
    const int gw = tate ? s : g60, gh = s;
    auto next_line = [&](int indent) {
        l.pen_x = left + indent;
        l.pen_y += l.px(gh);
    };
    // A count the record cannot hold prints the title alone.
    const int count = record->THEORIES >= 0 && record->THEORIES <= 5 ? record->THEORIES : 0;
    // Each theory takes a line for its name and then one for its bets, which in Tate may run over
    // several.
    for (int i = 0; i < count; ++i) {
        l.pen_x = left;
        char head[16];
        std::snprintf(head, sizeof head, "R%d", i + 1);
        l.draw_cells(dc, 0, 0, gw, gh, gothic, black, head + field_text(record->THNAME[i], 64));
        next_line(0);
        const std::string kind = field_text(record->KINDNAME[i], 10);
        const std::string label = "　" + kind + "：";
        l.draw_cells(dc, 0, 0, gw, gh, gothic, black, label);
        const std::string bets = field_text(record->BETS[i], 256);
        if (!tate) {
            l.draw_cells(dc, 0, 0, gw, gh, mincho, black, bets);
            next_line(0);
            continue;
        }
        // The record keeps the kind as its name.
        const bool trio = kind == bet_kind_name(RefundKind::trio);
        // Five pieces of 9 bytes or eight of 6 make lines of 45 or 48 bytes, about the same
        // length.
        const int per_line = trio ? 5 : 8;
        // Counts the full-width characters of the label, so that further lines start under the
        // first bet. A kind of two such characters gives 4 with the blank and the colon.
        int wide = 0;
        for (const char* p = label.data(); p < label.data() + label.size();) {
            int len = win::char_len(p, label.data() + label.size());
            wide += len == 2;
            p += len;
        }
        const std::vector<std::string> pieces = tate_bet_pieces(bets, trio);
        for (size_t j = 0; j < pieces.size(); ++j) {
            // Breaks before a piece, not after one, so a list that exactly fills a line leaves no
            // empty line behind it.
            if (j > 0 && j % static_cast<size_t>(per_line) == 0) next_line(wide * l.px(s));
            l.draw_cells(dc, 0, 0, gw, gh, mincho, black, pieces[j]);
        }
        next_line(0);
    }
}

}  // namespace tfsheet
