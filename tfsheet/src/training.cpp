// Page kind 3: the latest workouts of every runner and, beside them, the
// comments and memos of each runner's previous run, set in a column by a
// writer that breaks lines by the rules for Japanese punctuation and
// brackets and spreads every full line to the column's edge.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "blocks_internal.h"
#include "tfbase/fields.h"
#include "tflogic/comment.h"
#include "tflogic/denma.h"
#include "tflogic/race.h"
#include "tfsheet/blocks.h"
#include "tfsheet/layout.h"
#include "tfsheet/racedata.h"
#include "tfsheet/tfsheet.h"
#include "ui/dc.h"
#include "win/text.h"

namespace tfsheet {

namespace {

// Exactly `width` bytes are checked, so the field needs no terminator, and one blank or NUL among
// them is enough to fail it. A partly filled date therefore counts as no date.
bool digits(const char* field, int width) {
    for (int i = 0; i < width; ++i)
        if (field[i] < '0' || field[i] > '9') return false;
    return true;
}

// A field's bytes as they stand, a NUL read as a blank.
std::string raw(const char* field, int width) {
    // The copy takes the full width and does not stop at a NUL, so columns built from these fields
    // keep their places even when a field is empty.
    std::string s(field, static_cast<size_t>(width));
    std::replace(s.begin(), s.end(), '\0', ' ');
    return s;
}

// Characters that may not begin a line, and those that may not end one.
bool may_not_begin(std::string_view ch) {
    if (ch.size() == 1) {
        // The byte is compared as unsigned because a plain char may be signed, and 0xA3 would then
        // never match. The straight quote stands in both this set and the one in may_not_end,
        // since it can open or close.
        const unsigned char c = static_cast<unsigned char>(ch[0]);
        return c == 0xA3 || c == ']' || c == '"' || c == ')' || c == '}' || c == 0xA4 || c == 0xA1 || c == ',' ||
               c == '.';
    }
    static const char* const closing[] = {"】", "』", "」", "］", "”", "）", "｝", "、", "。", "，", "．"};
    for (const char* c : closing)
        if (ch == c) return true;
    return false;
}
bool may_not_end(std::string_view ch) {
    if (ch.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(ch[0]);
        return c == 0xA2 || c == '[' || c == '"' || c == '(' || c == '{';
    }
    static const char* const opening[] = {"【", "『", "「", "［", "“", "（", "｛"};
    for (const char* c : opening)
        if (ch == c) return true;
    return false;
}

// Where a character (a whole two-byte one, not a byte pair across two)
// first stands in a text; npos when it does not.
size_t find_char(std::string_view text, std::string_view ch) {
    // The walk goes by whole characters because a plain byte search could match the second byte of
    // one character together with the first byte of the next, and a cut there would spoil both.
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const int len = win::char_len(p, end);
        if (std::string_view(p, static_cast<size_t>(len)) == ch) return static_cast<size_t>(p - text.data());
        p += len;
    }
    return std::string_view::npos;
}

}  // namespace

// The line opens with the rider's eight bytes, blanks included. training() relies on this: a first
// character that is blank marks a workout to leave out. An unknown kind becomes four blanks, as
// wide as the two double-byte characters it replaces.
std::string build_training_line(const DenmaTraining& t) {
    std::string kind = t.TKKFLG[0] == '0' ? "前回" : t.TKKFLG[0] == '1' ? "追切" : "    ";
    std::string date;
    // Eight digits that are all zero also mean no date, and the date is then left out altogether.
    // The year keeps two digits with its leading zero, so 2005 gives "05.".
    if (digits(t.TKNEGAHI, 8) && std::memcmp(t.TKNEGAHI, "00000000", 8) != 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d.", mui(t.TKNEGAHI, 4) % 100);
        date = buf + number_text(mui(t.TKNEGAHI + 4, 2)) + "." + number_text(mui(t.TKNEGAHI + 6, 2));
    }
    const std::string place = training_place(t.TKBASYO);
    std::string rider = raw(t.TKKSKYCD, 8);
    const std::string head = rider + kind + date + place + raw(t.TKCOURSE, 2) + raw(t.TKBABA, 2);
    const std::string remark = field_text(t.TKZF, 40);
    // A remark takes the place of the times, the lane and the closing field; the two are never
    // printed together.
    if (!remark.empty()) return head + remark;
    // Three blanks are as wide as a one-digit lane in brackets, "(2)", so the field after it stays
    // in its column.
    std::string lane = "   ";
    if (t.TKNANBU[0] != ' ' && t.TKNANBU[0] != 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "(%d)", mui(t.TKNANBU, 1));
        lane = buf;
    }
    return head + raw(t.TK8F, 6) + raw(t.TK7F, 6) + raw(t.TK6F, 6) + raw(t.TK5F, 6) + raw(t.TK4F, 6) + raw(t.TK3F, 6) +
           raw(t.TK1F, 6) + lane + raw(t.TKASIRO, 6);
}

// `room` counts bytes, one for each half-width cell. True means the piece is all the remaining
// text; false means more follows, and an empty piece with false means not even the first character
// fits. The piece is always an unchanged prefix of the text, which lets the caller drop
// piece.size() bytes.
bool split_line(std::string& piece, std::string_view text, int room) {
    piece.clear();
    if (static_cast<int>(text.size()) <= room) {
        piece.assign(text);
        return true;
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto char_at = [&](size_t at) {
        return std::string_view(begin + at, static_cast<size_t>(win::char_len(begin + at, end)));
    };
    // The characters that fit, never half of a double-byte one.
    std::vector<size_t> starts;
    size_t cut = 0;
    // With a room of 5 and double-byte characters, the starts are 0 and 2 and the cut is 4; a
    // third character would end at 6.
    while (cut < text.size()) {
        const size_t len = static_cast<size_t>(win::char_len(begin + cut, end));
        if (static_cast<int>(cut + len) > room) break;
        starts.push_back(cut);
        cut += len;
    }
    if (starts.empty()) return false;  // the text moves to the next line
    // A character that may not begin a line takes the one before it along.
    if (cut < text.size() && may_not_begin(char_at(cut)) && starts.size() > 1) {
        // With a room of 6 and three double-byte characters before "、", the cut goes back from 6
        // to 4, so the third character opens the next line and "、" follows it. The test for more
        // than one start keeps at least one character on this line.
        cut = starts.back();
        starts.pop_back();
    }
    // Opening brackets begin the next line.
    size_t keep = starts.size();
    while (keep > 0 && may_not_end(char_at(starts[keep - 1]))) --keep;
    // A room of opening brackets only still places one of them, so that the
    // writer always moves on.
    cut = keep > 0 ? (keep < starts.size() ? starts[keep] : cut) : char_at(0).size();
    // The cut is at least one whole character here, so the text gets shorter with each such call.
    piece.assign(text.substr(0, cut));
    return false;
}

// Writing starts at the current pen, which may stand right of line_start after a heading; only the
// following lines begin at line_start. The pen is left just after the last character and not moved
// down, so successive calls run on as one paragraph in different faces and colours.
void put_wrapped(Layout& l, ui::DC& dc, int w, int h, int face, ui::Color colour, std::string_view text,
                 bool no_justify, int column_width, int line_start) {
    // This is the advance of a double-byte character in pixels; a single-byte one takes half. The
    // minimum of 1 guards the divisions by it below.
    const int glyph = std::max(1, w * l.u / 10);
    int width = column_width > 0 ? column_width : l.R - l.L;
    // The width is cut down to whole glyphs: 1010 pixels with a glyph of 20 become 1000.
    width = std::max(glyph, width / glyph * glyph);
    const int line_end = line_start + width;
    const ui::Font* old = dc.font();
    ui::Color old_colour = dc.set_text_color(colour);
    if (const ui::Font* f = l.get_cached_font(face, w, h)) dc.select_font(f);
    while (true) {
        // Each byte takes half a glyph, so 50 pixels with a glyph of 20 hold 5 bytes. A pen at or
        // past the edge gives 0, and split_line then sends the text to the next line.
        const int room = l.pen_x < line_end ? 2 * (line_end - l.pen_x) / glyph : 0;
        std::string piece;
        const bool last = split_line(piece, text, room);
        if (piece.empty() && !last && l.pen_x <= line_start) {
            // Nothing fits a whole line (it cannot happen with a column of a
            // glyph or more); place one character so that the text moves on.
            piece.assign(text.substr(0, static_cast<size_t>(win::char_len(text.data(), text.data() + text.size()))));
        }
        // The characters and their advances, the spare pixels of a full line
        // one by one after each but the last, from the first.
        std::vector<std::string_view> chars;
        int used = 0;
        for (const char* p = piece.data(); p < piece.data() + piece.size();) {
            const int len = win::char_len(p, piece.data() + piece.size());
            chars.emplace_back(p, static_cast<size_t>(len));
            used += len == 2 ? glyph : glyph / 2;
            p += len;
        }
        // The last line, unjustified text and a lone character are not spread. This also keeps
        // `gaps` from being used as a divisor when it is 0 or, for an empty piece, -1.
        int spare = !last && !no_justify && chars.size() > 1 ? std::max(0, line_end - l.pen_x - used) : 0;
        const int gaps = static_cast<int>(chars.size()) - 1;
        for (size_t i = 0; i < chars.size(); ++i) {
            std::string_view ch = chars[i];
            // A lead byte without its second half is not drawn, but like a blank it still moves
            // the pen.
            const bool lone_lead = ch.size() == 1 && win::is_lead_byte(static_cast<unsigned char>(ch[0]));
            if (!lone_lead && ch != " " && ch != "　") dc.text_out(l.pen_x, l.pen_y, ch);
            int extra = 0;
            // Ten spare pixels over four gaps are given out as 3, 3, 2 and 2, so the last
            // character ends at the edge.
            if (spare > 0 && static_cast<int>(i) < gaps)
                extra = spare / gaps + (static_cast<int>(i) < spare % gaps ? 1 : 0);
            l.pen_x += (ch.size() == 2 ? glyph : glyph / 2) + extra;
        }
        text.remove_prefix(piece.size());
        if (last) break;
        l.pen_x = line_start;
        l.pen_y += h * l.u / 10 + l.u;
    }
    dc.select_font(old);
    dc.set_text_color(old_colour);
}

namespace {

// Both methods move the one pen in the layout, so their order matters: comments() needs the title
// line that training() returns.
struct TrainingPage {
    Layout& l;
    ui::DC& dc;
    bool colour;

    // The training block; answers its title's line.
    int training() {
        const int g70 = l.lit(70), g60 = l.lit(60), s = l.s;
        const int left = l.tate() ? 0 : l.L;
        // A vertical page starts at a fixed height, while the other layout goes on below the pen
        // it finds.
        if (l.tate()) l.pen_y = 10 * l.u;
        else l.pen_y += l.px(g70);
        l.pen_x = left;
        // The title's height is kept because the pen moves down with every runner, and the
        // comments' title has to stand level with this one.
        const int title_y = l.pen_y;
        l.draw_cells(dc, 0, 0, g70, g60, gothic, black, "■調教情報");
        l.pen_y += l.u;
        auto new_line = [&] {
            l.pen_x = left;
            l.pen_y += l.px(g60);
        };
        auto line = [&](int face, const std::string& text) {
            new_line();
            l.draw_cells(dc, 0, 0, g60, s, face, black, text);
        };
        for (int n = 1; n <= l.n; ++n) {
            const _tagRACEDHREC* runner = get_runner_record(n);
            if (!runner) continue;
            new_line();
            // The band is filled before the name is written, as filling it later would cover the
            // name.
            if (colour)
                dc.fill_rect({l.pen_x, l.pen_y, l.pen_x + l.px(48 * s), l.pen_y + l.px(s)}, ui::rgb(240, 230, 140));
            l.draw_cells(dc, 0, 0, g60, s, gothic, black, field_text(runner->KBAMEI, 30));
            const std::string remark = field_text(runner->TKA, 86);
            for (int w = 0; w < 3; ++w) {
                const std::string text = build_training_line(runner->TK[w]);
                // A workout without a rider is left out.
                const bool written = !text.empty() && text[0] != ' ';
                if (written) {
                    line(mincho, text);
                    const char arrow = runner->TK[w].TKYAJIR[0];
                    if (arrow != ' ' && arrow != 0) {
                        l.pen_x += g60 * l.u / 40;
                        draw_trend_arrow(l, dc, arrow, black);
                    }
                }
                // The flag chooses where the remark goes: '2' puts it under the second workout,
                // and only if that one was written; '3' puts it after all three, written or not.
                // Other values print none.
                if (w == 1 && written && runner->TKAF[0] == '2' && !remark.empty()) line(mincho, remark);
            }
            if (runner->TKAF[0] == '3' && !remark.empty()) line(mincho, remark);
        }
        return title_y;
    }

    void comments(int title_y) {
        // Without comments not even the title is drawn.
        if (count_runner_comments() <= 0) return;
        const int g70 = l.lit(70), g60 = l.lit(60), s = l.s;
        const bool tate = l.tate();
        const int column = (tate ? 0 : l.L) + l.px((tate ? 44 : 42) * g60);
        const int width = l.px((tate ? 90 : 53) * g60);
        l.pen_x = column;
        l.pen_y = tate ? 10 * l.u : title_y;
        l.draw_cells(dc, 0, 0, g70, g60, gothic, black, "■出走各馬の前走時コメント＆メモ");
        l.pen_x = column;
        l.pen_y += l.u + l.px(g60);
        const ui::Color heading_colour = colour ? ui::rgb(72, 61, 139) : black;
        const ui::Color memo_colour = colour ? ui::rgb(252, 104, 83) : black;
        auto wrap = [&](int face, ui::Color c, std::string_view text, bool no_justify) {
            // Passing the column as line_start brings wrapped lines back to its left edge,
            // although the first line begins after the heading.
            put_wrapped(l, dc, g60, s, face, c, text, no_justify, width, column);
        };
        for (int n = 1; n <= l.n; ++n) {
            const _tagRACEDHREC* runner = get_runner_record(n);
            if (!runner) continue;
            const _tagCOMMENTREC* c = get_runner_comments(n, 0);
            const _tagCOMMENTREC* m = get_runner_comments(n, 1);
            // Whole characters only: a lead byte left at the end is dropped.
            const std::string comment = c ? field_text(c->COMMENT, 960) : "";
            const std::string memo = m ? field_text(m->COMMENT, 960) : "";
            if (comment.empty() && memo.empty()) continue;
            const std::string label = make_previous_race_label(get_past_runs(n));
            const std::string heading =
                " ［" + number_text(mui(runner->WAKBAN, 1)) + "枠" + number_text(mui(runner->UMABAN, 2)) + "番］";
            auto write_heading = [&] { l.draw_cells(dc, 0, 0, g60, s, mincho, black, heading); };
            if (!comment.empty()) {
                write_heading();
                std::string body = comment;
                const size_t blank_at = find_char(comment, "　");
                // The text before the first full-width blank becomes the coloured head. The blank
                // stays with the body and separates the two; a comment without one is all body.
                if (blank_at != std::string::npos) {
                    std::string head = comment.substr(0, blank_at);
                    const size_t bracket = find_char(head, "（");
                    // The offset of 2 is the byte length of the double-byte bracket, so the label
                    // lands just inside it.
                    if (bracket != std::string::npos) head.insert(bracket + 2, label + " ");
                    wrap(gothic, heading_colour, head, true);
                    body = comment.substr(blank_at);
                }
                wrap(mincho, black, body, false);
            }
            if (!memo.empty()) {
                std::string body = memo;
                const size_t dots = find_char(memo, "…");
                // After a comment the memo runs on in the same paragraph, and "メモ" replaces
                // whatever stood before the dots. A memo alone gets the runner's heading and keeps
                // that part, with the label added in brackets. Without dots the whole memo is body
                // text.
                if (!comment.empty()) {
                    if (dots != std::string::npos) {
                        wrap(gothic, memo_colour, "メモ", true);
                        body = memo.substr(dots);
                    }
                } else {
                    write_heading();
                    if (dots != std::string::npos) {
                        std::string head = memo.substr(0, dots);
                        if (!label.empty()) head += "（" + label + "）";
                        wrap(gothic, memo_colour, head, true);
                        body = memo.substr(dots);
                    }
                }
                wrap(mincho, black, body, false);
            }
            l.pen_x = column;
            // The pen still stands on the paragraph's last line, so this step opens the line for
            // the next runner.
            l.pen_y += l.px(g60) * (tate ? 2 : 1);
        }
    }
};

}  // namespace

void draw_training_page(Layout& l, ui::DC& dc, bool odds_page_selected) {
    // With an opaque background, each character's box would paint over the coloured bands.
    dc.set_bk_mode(ui::bk::transparent);
    l.create_rotated_fonts(dc);
    l.draw_page_header(dc, get_race_record());
    l.pen_y = l.T;
    if (!l.tate() && !get_pat_odds() && odds_page_selected) {
        // The matrices the main card had no room for.
        const OddsBlockState& st = odds_block_state(false);
        const _tagODDSREC* odds = get_odds_record();
        // Each matrix has its own flag, so only those not yet printed are drawn. This comes before
        // the training block, whose title is placed from the pen.
        if (!st.quinella_printed) draw_quinella_block(l, dc, odds, true);
        if (!st.bracket_printed) draw_bracket_block(l, dc, odds, true);
    }
    TrainingPage page{l, dc, get_color_mode() != 0};
    const int title_y = page.training();
    page.comments(title_y);
}

}  // namespace tfsheet
