// The page frame of both layouts: units, geometry, the text primitives and
// their font cache, the title and product lines, captions and rules.
#include "tfsheet/layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sections.h"
#include "tfbase/bracket.h"
#include "tfbase/fields.h"
#include "tflogic/code_table.h"
#include "tflogic/denma.h"
#include "tfsheet/pages.h"
#include "tfsheet/racedata.h"
#include "tfsheet/tfsheet.h"
#include "tfsheet/texts.h"
#include "ui/dc.h"
#include "win/text.h"

namespace tfsheet {

// Draws a race sheet in two forms: plain, with a row for each horse, and Tate, with a column for
// each horse. The scale comes from the device, the printable size from the device and the margin,
// and prepare_page_frame turns both into the edges that the captions, rules and card rely on, so
// it has to run before them. The text primitives start at the shared pen_x and pen_y, which the
// caller sets and the cell versions move on. Sizes are tenths of u, and text is measured in bytes,
// two to a full-width cell.
const char* const kSeriesName = "ターフォラシリーズ";
const char* const kProductName = "ターフォラＺＢ５<<新データ対応版>>";

// The index is the face number the drawing calls pass, so the order of the names is fixed. Faces 4
// to 6 carry the '@' by which get_cached_font knows a vertical face; a number outside 0 to 6 falls
// back to face 0.
const char* face_name(int face) {
    static const char* const names[] = {"ＭＳ 明朝",  "ＭＳ ゴシック",  "ＭＳ Ｐ明朝", "ＭＳ Ｐゴシック",
                                        "@ＭＳ 明朝", "@ＭＳ ゴシック", "@ＭＳ Ｐ明朝"};
    return names[face >= 0 && face <= 6 ? face : 0];
}

// Both forms take two bytes for 0 to 99, one full-width digit or two half-width ones, so 7 and 17
// fill the same cell and a line does not shift with the number.
std::string number_text(int n) {
    static const char* const digits[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    if (n >= 0 && n <= 9) return digits[n];
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2d", n);
    return buf;
}

// Zero gives an empty circle; above 20 or below 0 there is no circled character here, and the
// plain number padded to two places stands in.
std::string circled_number_text(int n) {
    static const char* const circled[] = {"○", "①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨", "⑩",
                                          "⑪", "⑫", "⑬", "⑭", "⑮", "⑯", "⑰", "⑱", "⑲", "⑳"};
    if (n >= 0 && n <= 20) return circled[n];
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2d", n);
    return buf;
}

// A record field may fill its whole width with no terminator, so the search for the NUL stops at
// width and the full width is taken when none is found. A null field or a width of zero or less
// gives an empty text.
std::string field_bytes(const char* field, int width) {
    if (!field || width <= 0) return {};
    const void* nul = std::memchr(field, 0, static_cast<size_t>(width));
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : static_cast<size_t>(width);
    return std::string(field, n);
}

// Only half-width blanks are trimmed. The first trim has to come before the character check,
// because blanks after a stray lead byte would otherwise keep it away from the end.
std::string field_text(const char* field, int width) {
    std::string s = field_bytes(field, width);
    auto trim = [&s] {
        while (!s.empty() && s.back() == ' ') s.pop_back();
    };
    trim();
    // Whole characters only: a lead byte left alone at the end is dropped.
    s.resize(win::whole_chars(s, s.size()));
    // Dropping a lone lead byte can uncover more blanks in front of it.
    trim();
    return s;
}

// Entry 0 serves any bracket outside 1 to 8 and is white, the same as bracket 1.
ui::Color bracket_colour(int bracket) {
    static const ui::Color colours[9] = {ui::rgb(255, 255, 255), ui::rgb(255, 255, 255), ui::rgb(210, 210, 210),
                                         ui::rgb(255, 128, 128), ui::rgb(175, 213, 255), ui::rgb(255, 248, 159),
                                         ui::rgb(191, 228, 195), ui::rgb(255, 189, 76),  ui::rgb(255, 211, 211)};
    return colours[bracket >= 1 && bracket <= 8 ? bracket : 0];
}

// Built on first use and not deleted, so references to it stay valid until the process ends. Each
// form has its own object, so pen, geometry and fonts of one do not disturb the other.
Layout& plain_layout() {
    static Layout* l = new Layout(false);
    return *l;
}
Layout& tate_layout() {
    static Layout* l = new Layout(true);
    return *l;
}
Layout& layout_of(bool tate) { return tate ? tate_layout() : plain_layout(); }

// --- units and geometry ------------------------------------------------------------

int Layout::page_unit(ui::DC& dc) {
    int dpi = dc.device_caps(ui::caps::logpixels_y);
    // u is the whole number of pixels in a point, rounded down and at least 1. At 600 dpi it is
    // 600 / 72 = 8.
    u = std::max(1, dpi / 72);
    // Where 72 divides the resolution nothing is lost in u, and the line size s is 48 instead of
    // 50. At 720 dpi u is 10, s 48 and f 72; at 600 dpi s is 50 and f 75.
    bool exact = dpi > 0 && dpi % 72 == 0;
    s = exact ? 48 : 50;
    k = exact ? 0.96 : 1.0;
    f = static_cast<int>(1.5 * s);
    return u;
}

void Layout::page_area(ui::DC& dc) {
    int m = std::max(0, get_bmargin());
    page_width = dc.device_caps(ui::caps::horz_res);
    page_height = dc.device_caps(ui::caps::vert_res);
    // The margin comes off the side the frame is held against, the right edge in Tate and the foot
    // in plain. A margin of 10 at 600 dpi takes 10 * 0.0393 * 600 = 235 pixels.
    if (tate_) page_width -= static_cast<int>(m * 0.0393 * dc.device_caps(ui::caps::logpixels_x));
    else page_height -= static_cast<int>(m * 0.0393 * dc.device_caps(ui::caps::logpixels_y));
}

void Layout::prepare_page_frame(ui::DC& dc) {
    // The unit comes first, since s, f and u enter every size below; the page area must also be
    // known before the geometry tests the frame against it.
    page_unit(dc);
    page_area(dc);
    n = get_runner_count();
    row = px(6 * s + 20);
    // Column edges measured from the frame's start: from the left in plain, from the top in Tate.
    // With s 50 and f 75 they begin 95, 190, 460, 1430. The last five columns are each 13 * s + 20
    // wide, the fifth ending at the frame's far edge, 2 * f + 107 * s + 240.
    const int columns[11] = {f + 20,          2 * f + 40,       2 * f + 5 * s + 60,  2 * f + 24 * s + 80,
                             2 * f + 28 * s + 100, 2 * f + 35 * s + 120, 2 * f + 42 * s + 140, 2 * f + 55 * s + 160,
                             2 * f + 68 * s + 180, 2 * f + 81 * s + 200, 2 * f + 94 * s + 220};
    for (int i = 0; i < 11; ++i) c[i] = px(columns[i]);
    if (tate_) tate_geometry();
    else plain_geometry();
}

// From the top the frame holds a header of 5 * s + 20, a caption band of 6 * s + 20 and n rows of
// 6 * s + 20, which together give the height in B. With s 50 and 18 horses that is 550 + 40 + 320
// * 18 = 6350 tenths of u.
void Layout::plain_geometry() {
    L = 15 * u;
    T = 10 * u;
    R = L + px(2 * f + 107 * s + 240);
    B = T + px(11 * s + (6 * s + 20) * n + 40);
    // A frame larger than the page moves up or left until its far edge
    // meets the page's.
    if (R > page_width) {
        L += page_width - R;
        R = page_width;
    }
    if (B > page_height) {
        T += page_height - B;
        B = page_height;
    }
    // H1 and H2 follow the test against the page because they hang from T, which that test may
    // have moved.
    H1 = T + px(5 * s + 20);
    H2 = H1 + px(6 * s + 20);
    const int header[7] = {4 * s + 20,   8 * s + 40,   58 * s + 80, 65 * s + 100,
                           72 * s + 120, 87 * s + 140, 102 * s + 160};
    for (int i = 0; i < 7; ++i) a[i] = px(header[i]);
}

// The plain frame turned: the header stands at the right edge, the caption band to its left and
// the horses run on leftwards. The lengths that make the plain width make the height here, so c
// serves both forms.
void Layout::tate_geometry() {
    R = page_width;
    T = 10 * u;
    B = T + px(2 * f + 107 * s + 240);
    L = R - px(11 * s + (6 * s + 20) * n + 40);
    if (B > page_height) {
        T += page_height - B;
        B = page_height;
    }
    X1 = R - px(5 * s + 20);
    X2 = X1 - px(6 * s + 20);
    const int header[7] = {3 * s + 40,   8 * s + 60,   48 * s + 80, 52 * s + 100,
                           58 * s + 120, 76 * s + 140, 94 * s + 160};
    for (int i = 0; i < 7; ++i) b[i] = px(header[i]);
}

// --- fonts ---------------------------------------------------------------------

const ui::Font* Layout::get_cached_font(int face, int w, int h, bool bold) {
    // Looks up by face number first, which spares building the name for each text. The entry is a
    // reference into by_face_; the call that fills it changes only fonts_, so the reference stays
    // good.
    const ui::Font*& known = by_face_[std::make_tuple(face, w, h, bold)];
    if (!known) known = get_cached_font(std::string(face_name(face)), w, h, bold);
    return known;
}

const ui::Font* Layout::get_cached_font(const std::string& face, int w, int h, bool bold) {
    // The key holds w and h before scaling, while the font is built with u. Fonts made for one
    // unit must therefore be released before the same layout draws with another.
    auto key = std::make_tuple(face, w, h, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.get();
    ui::FontSpec spec;
    spec.face = face;
    // The size is kept at one pixel or more, because a height of 0 would ask for a default size.
    // With h 50 and u 8 the height is -40.
    spec.height = -std::max(1, h * u / 10);
    // The width is that of a half-width character, half a cell: w 50 with u 8 gives 20 pixels.
    // Zero leaves the width to the font.
    spec.width = w > 0 ? std::max(1, w * u / 20) : 0;
    spec.weight = bold ? ui::fw::bold : ui::fw::normal;
    // A vertical face is always turned a quarter clockwise.
    if (!face.empty() && face.front() == '@') spec.escapement = -900;
    auto font = std::make_unique<ui::Font>(spec);
    const ui::Font* out = font.get();
    fonts_.emplace(key, std::move(font));
    return out;
}

// Rebuilds the five turned fonts, which frees the earlier ones, so a pointer from rotated_font
// must not be kept from one card to the next.
void Layout::create_rotated_fonts(ui::DC& dc) {
    static const int escapements[5] = {900, 0, -450, 450, -900};
    // Scales by the resolution itself and not by u, so the size can differ from a cell of s: at
    // 600 dpi it is 41 pixels where s * u / 10 is 40.
    int cell = s * dc.device_caps(ui::caps::logpixels_y) / 72 / 10;
    for (int i = 0; i < 5; ++i) {
        ui::FontSpec spec;
        spec.face = face_name(mincho);
        spec.height = std::max(1, cell);
        spec.escapement = escapements[i];
        rotated_[i] = std::make_unique<ui::Font>(spec);
    }
}

// Null for an index outside 0 to 4, and also before create_rotated_fonts or after a release;
// select then leaves the current font in place.
const ui::Font* Layout::rotated_font(int index) const {
    return index >= 0 && index < 5 ? rotated_[index].get() : nullptr;
}

// by_face_ only borrows from fonts_, so the two are emptied together. Pointers given out earlier
// end here, and none may still be selected into a DC.
void Layout::release_layout_fonts() {
    by_face_.clear();
    fonts_.clear();
    for (auto& f : rotated_) f.reset();
}

// --- text primitives ---------------------------------------------------------------

CellSize Layout::fit_cell_size(int max_w, int max_h, int w, int h, int length) const {
    // A width of 0 means square cells, as wide as they are high.
    CellSize out{w ? w : h, h};
    // Limits and the needed width are both in tenths of a pixel, and a limit of 0 is no limit.
    // Twenty bytes at w 50 and u 8 need 10 * 50 * 8 = 4000; a limit of 3200 narrows the cell to 50
    // * 3200 / 4000 = 40. An empty text needs 0, so it never reaches the division.
    long long needed = static_cast<long long>(length / 2.0 * out.w * u);
    // Text that does not fit is condensed, never cut.
    if (max_w > 0 && needed > max_w) out.w = static_cast<int>(static_cast<long long>(out.w) * max_w / needed);
    // The height is cut down by itself, without narrowing the width. With u 8, a cell 50 high
    // needs 400, and a limit of 320 brings it to 40.
    if (max_h > 0 && static_cast<long long>(h) * u > max_h)
        out.h = static_cast<int>(static_cast<long long>(h) * max_h / (static_cast<long long>(h) * u));
    return out;
}

void Layout::select(ui::DC& dc, const ui::Font* font, ui::Color colour) {
    if (font) dc.select_font(font);
    dc.set_text_color(colour);
}

namespace {

// Calls each(character, bytes) for every character of the text: a lead
// byte with a valid trail byte is one character, anything else one byte.
template <class F>
void for_each_char(std::string_view text, F each) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        int n = win::char_len(p, end);
        each(std::string_view(p, static_cast<size_t>(n)), n);
        p += n;
    }
}

// A lone lead byte is never drawn (it would show as a replacement mark);
// a blank, half- or full-width, has nothing to draw on the transparent
// page and is only stepped over (a sheet's cells are mostly padding).
bool drawable(std::string_view ch) {
    if (ch == " " || ch == "　") return false;
    return !(ch.size() == 1 && win::is_lead_byte(static_cast<unsigned char>(ch[0])));
}

// Draws the characters of a text each at the start of its cell, from (x, y)
// along the line (down: along the column); step(bytes) is a character's
// cell. Each run of drawable characters goes to the DC as one text with its
// cells (a page holds thousands of cells, and a call apiece costs the
// printer as much again); the DC draws every character where a call of its
// own would, which needs left alignment and a transparent background, so
// anything else is drawn a character at a time. Answers the cells' length.
template <class Step>
int draw_in_cells(ui::DC& dc, int x, int y, bool down, std::string_view text, Step step) {
    // The mask 6 covers the right and centre alignment bits, so zero means left alignment.
    const bool runs = (dc.text_align() & 6) == 0 && dc.bk_mode() == ui::bk::transparent;
    std::vector<int> dx;
    size_t from = 0;
    int run_at = 0, at = 0;
    // Sends the pending characters from `from` up to `to`, starting at run_at, and does nothing
    // when none are pending.
    auto flush = [&](size_t to) {
        if (to > from) dc.ext_text_out(down ? x : x + run_at, down ? y + run_at : y, 0, nullptr,
                                       text.substr(from, to - from), dx.data() + from);
    };
    // One entry for each byte: a character's whole cell stands at its first byte, and the second
    // byte of a wide character keeps 0.
    dx.assign(text.size(), 0);
    size_t i = 0;
    for_each_char(text, [&](std::string_view ch, int bytes) {
        const int cell = step(bytes);
        // A blank ends the run but still takes its cell. For "AB C" with cells of 20, "AB" goes
        // out at 0, the blank moves on to 60, and "C" goes out at 60 by the last flush.
        if (!drawable(ch)) {
            flush(i);
            from = i + static_cast<size_t>(bytes);
        } else if (!runs) {
            dc.text_out(down ? x : x + at, down ? y + at : y, ch);
            from = i + static_cast<size_t>(bytes);
        } else {
            if (from == i) run_at = at;
            dx[i] = cell;
        }
        i += static_cast<size_t>(bytes);
        at += cell;
        // Nothing is pending after a blank or a character drawn alone, so the next run starts at
        // the place just reached.
        if (from == i) run_at = at;
    });
    // Sends the run that reaches the end of the text; with characters drawn singly, nothing is
    // left to send.
    flush(i);
    return at;
}

}  // namespace

// Draws on a fixed grid of cells, so that padding in the text lines up whatever widths the font
// has. The DC's font and colour are put back afterwards.
void Layout::draw_cells(ui::DC& dc, int max_w, int max_h, int w, int h, int face, ui::Color colour,
                        std::string_view text) {
    CellSize cs = fit_cell_size(max_w, max_h, w, h, static_cast<int>(text.size()));
    const ui::Font* old = dc.font();
    ui::Color old_colour = dc.text_color();
    select(dc, get_cached_font(face, cs.w, cs.h), colour);
    const int x0 = pen_x;
    pen_x += draw_in_cells(dc, pen_x, pen_y, false, text, [&](int bytes) { return (bytes * (u * cs.w / 10)) / 2; });
    dc.select_font(old);
    dc.set_text_color(old_colour);
    // With a limit the pen goes to the end of the field, not of the text, so the next field starts
    // at the same place for short and long texts. Without one it stays after the last cell.
    if (max_w > 0) pen_x = x0 + max_w / 10;
}

// Like draw_cells, but the pen ends behind the last cell drawn even when a limit is given, so
// texts can follow one another directly.
void Layout::draw_cells_flow(ui::DC& dc, int max_w, int max_h, int w, int h, int face, ui::Color colour,
                             std::string_view text) {
    CellSize cs = fit_cell_size(max_w, max_h, w, h, static_cast<int>(text.size()));
    const ui::Font* old = dc.font();
    ui::Color old_colour = dc.text_color();
    select(dc, get_cached_font(face, cs.w, cs.h), colour);
    pen_x += draw_in_cells(dc, pen_x, pen_y, false, text, [&](int bytes) { return bytes * u * cs.w / 20; });
    dc.select_font(old);
    dc.set_text_color(old_colour);
}

void Layout::draw_cells_right(ui::DC& dc, int max_w, int max_h, int w, int h, int face, ui::Color colour,
                              std::string_view text) {
    CellSize cs = fit_cell_size(max_w, max_h, w, h, static_cast<int>(text.size()));
    long long width = static_cast<long long>(text.size() / 2.0 * cs.w * u);
    // Moves the pen over the free space. With a limit of 4000, four bytes at w 50 and u 8 take
    // 800, so the pen moves 320 pixels and the 80 pixels of text end at 400, the field's end. A
    // text that had to be condensed starts at the pen.
    if (max_w > 0 && width < max_w) pen_x += static_cast<int>((max_w - width) / 10);
    draw_cells_flow(dc, 0, 0, cs.w, cs.h, face, colour, text);
}

// One call for the whole text, spaced by the font's own widths and not by cells. The pen does not
// move, so the caller places each text itself.
void Layout::draw_text(ui::DC& dc, int max_w, int max_h, int w, int h, int face, ui::Color colour,
                       std::string_view text) {
    CellSize cs = fit_cell_size(max_w, max_h, w, h, static_cast<int>(text.size()));
    const ui::Font* old = dc.font();
    ui::Color old_colour = dc.text_color();
    select(dc, get_cached_font(face, cs.w, cs.h), colour);
    if (!text.empty()) dc.text_out(pen_x, pen_y, text);
    dc.select_font(old);
    dc.set_text_color(old_colour);
}

void Layout::draw_text_vertical(ui::DC& dc, int max_w, int max_h, int w, int h, int face, ui::Color colour,
                                std::string_view text) {
    CellSize cs = fit_cell_size(max_w, max_h, w, h, static_cast<int>(text.size()));
    const ui::Font* old = dc.font();
    ui::Color old_colour = dc.text_color();
    select(dc, get_cached_font(face, cs.w, cs.h), colour);
    // Text turned a quarter clockwise lies to the left of its starting point, so that point is one
    // glyph height to the right of pen_x. The pen itself stays.
    if (!text.empty()) dc.text_out(pen_x + (cs.h ? cs.h : cs.w) * u / 10, pen_y, text);
    dc.select_font(old);
    dc.set_text_color(old_colour);
}

// Here the first limit runs down the column and narrows the cell along it. Only pen_y moves: to
// the field's end when to_field_end is set and there is a limit, else behind the last cell.
void Layout::draw_cells_vertical(ui::DC& dc, int max_len, int max_h, int w, int h, int face, ui::Color colour,
                                 std::string_view text, bool to_field_end) {
    CellSize cs = fit_cell_size(max_len, max_h, w, h, static_cast<int>(text.size()));
    const ui::Font* old = dc.font();
    ui::Color old_colour = dc.text_color();
    select(dc, get_cached_font(face, cs.w, cs.h), colour);
    const int x = pen_x + cs.h * u / 10;
    const int y0 = pen_y;
    const int y = pen_y + draw_in_cells(dc, x, pen_y, true, text, [&](int bytes) { return (bytes * (u * cs.w / 10)) / 2; });
    dc.select_font(old);
    dc.set_text_color(old_colour);
    pen_y = to_field_end && max_len > 0 ? y0 + max_len / 10 : y;
}

// --- title and product lines ----------------------------------------------------------

void Layout::draw_page_header(ui::DC& dc, const _tagRACEDREC* race) {
    // Stands before the test for a race, so the page is counted even when no title can be drawn.
    next_page();
    if (!race) return;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%d年%s月%s日", mui(race->NE, 4), number_text(mui(race->RACECD + 6, 2)).c_str(),
                  number_text(mui(race->RACECD + 8, 2)).c_str());
    std::string date = buf;
    char place[6] = "";
    // A place code that cannot be looked up leaves the name empty and the rest of the title still
    // prints.
    if (get_ccode2val(code_place, race->RACECD, place, sizeof place) != 0) place[0] = 0;
    std::snprintf(buf, sizeof buf, "%s回%s第%s日%sレース", number_text(mui(race->KAI, 2)).c_str(), place,
                  number_text(mui(race->KAISAI, 2)).c_str(), number_text(mui(race->RACECD + 10, 2)).c_str());
    std::string meeting = buf;
    std::snprintf(buf, sizeof buf, "%s %s %s  %s頁", date.c_str(), meeting.c_str(), race_class_text(race).c_str(),
                  number_text(pages_).c_str());
    std::string title = buf;
    const int cell = lit(70);
    // Sets the title against the frame's right edge with half a cell to spare, each byte taking
    // half a cell. Sixty bytes with cells of 56 pixels start 61 * 56 / 2 = 1708 pixels left of R.
    pen_x = R - ((static_cast<int>(title.size()) + 1) * (cell * u / 10)) / 2;
    pen_y = 0;
    draw_text(dc, 0, 0, cell, cell, gothic, black, title);
    std::string product = std::string(kSeriesName) + " " + kProductName;
    // The product line takes the top left corner in Tate; in plain it stands on the page's foot,
    // one line high, under the frame's left edge.
    if (tate_) {
        pen_x = 0;
        pen_y = 0;
    } else {
        pen_x = L;
        pen_y = page_height - cell * u / 10;
    }
    draw_text(dc, 0, 0, cell, cell, pmincho, black, product);
}

// --- captions ------------------------------------------------------------------------

namespace {

// The blanks set the right-hand words at the far side of a column 19 * s + 20 wide, so a changed
// caption has to keep its length. They are drawn in cells for the same reason.
const char* const horse_captions[6] = {"父  距離適性                    性年齢",
                                       "　馬　　　　　　　　　　　　　　名",
                                       "  ",
                                       "母                              　毛色",
                                       "母の父",
                                       "馬主　　　　　　　　　　　　　　生産者"};
const char* const jockey_captions[6] = {"騎　　手", "", "斤　　量", "", "厩　　舎", "賞　　金"};
const char* const surface_captions[6] = {"中央芝右　成績", "中央芝左　成績", "中央芝直線成績",
                                         "中央ダ右　成績", "中央ダ左　成績", "中央同距離成績"};
const char* const course_captions[10] = {"京　都　成　績", "阪　神　成　績", "中　京　成　績", "小　倉　成　績",
                                         "東　京　成　績", "中　山　成　績", "福　島　成　績", "新　潟　成　績",
                                         "札　幌　成　績", "函　館　成　績"};
const char* const legend_lines[5] = {
    "１行目＝開催回次 場所 日次(○良□稍重●重■不良) 月日 レース名 条件 頭数 着順(○は降着前の入線順位)",
    "２行目＝距離 コース タイム 騎手 斤量(○はハンデ戦) B=ブリンカ着用 本紙予想 (降着時は確定着順)",
    "３行目＝ペース 前３Ｆ 後３Ｆ 通過順(○は不利) ４角回った位置",
    "４行目＝勝馬(または２着馬) タイム差 馬体重 発走ゲート 人気",
    "５行目＝追切時計 調教印"};
// Oldest first: entry j heads column 6 + j in both forms, so the latest run stands last.
const char* const past_captions[5] = {"五走前", "四走前", "三走前", "前々走", "前走"};

const char* const tate_prize_captions[6] = {"賞金(万円)", " ①", " ②", " ③", " ④", " ⑤"};
// The empty entries hold the place of lines without a caption, since a line's position comes from
// its index.
const char* const tate_time_captions[10] = {"推定タイム", "良", "", "", "重不", "", "", "", "", "予想ペース"};
const char* const tate_mark_captions[3] = {"", "予", "想"};
// Listed from the last line to the first, because vertical columns are drawn from left to right
// but read from right to left. The legend lines for Tate follow the same order.
const char* const tate_horse_captions[6] = {"馬主　生産者", "母の父", "母", "　",
                                            "馬　　　　　　　　　　　　　　名　毛色",
                                            "父　距離適性　　　　　　　　　　性年齢"};
const char* const tate_jockey_captions[4] = {"騎　手", "斤　量", "", "厩　舎"};
const char* const tate_surface_captions[6] = {"中央　芝右", "中央　芝左", "中央芝直線",
                                              "中央　ダ右", "中央　ダ左", "中央同距離"};
const char* const tate_course_captions[10] = {"　京都成績", "　阪神成績", "　中京成績", "　小倉成績", "　東京成績",
                                              "　中山成績", "　福島成績", "　新潟成績", "　札幌成績", "　函館成績"};
const char* const tate_legend_lines[5] = {
    "",
    "９行目＝出走ゲート　前３Ｆタイム／１０行目＝人気　後３Ｆタイム／１１行目＝１（２）着馬名　着差",
    "７行目＝通過順(○は不利)　４角回った位置　ペース／８行目＝オッズ　馬体重",
    "５行目＝騎手　斤量　予想印／６行目＝距離　コース　タイム",
    "１行目＝開催回次 場所 日次(○良□稍重●重■不良) 月日／２行目＝レース名／３行目＝クラス　着順／４行目＝頭数 "};

}  // namespace

// [e] for expressions with a fraction of s.
static int pxd(const Layout& l, double e) { return static_cast<int>(l.u * e / 10); }

void Layout::draw_frame_labels(ui::DC& dc) {
    auto whole = [&](int x, int y, int w, int h, std::string_view t, int max_w = 0, int face = mincho) {
        pen_x = x;
        pen_y = y;
        draw_text(dc, max_w, 0, w, h, face, black, t);
    };
    auto cells = [&](int x, int y, int w, int h, std::string_view t) {
        pen_x = x;
        pen_y = y;
        draw_cells(dc, 0, 0, w, h, mincho, black, t);
    };
    auto vertical = [&](int x, int y, int w, int h, std::string_view t) {
        pen_x = x;
        pen_y = y;
        draw_text_vertical(dc, 0, 0, w, h, vmincho, black, t);
    };
    if (!tate_) {
        whole(L + pxd(*this, 0.5 * s + 10), T + px(s + 10), s, s, "発　走");
        static const char* const prize[5] = {"　①", "賞②", "　③", "金④", "　⑤"};
        for (int j = 0; j < 5; ++j) whole(L + a[3] + u, T + u + j * px(s), s, s, prize[j]);
        whole(L + a[6] + u, T + u, s, s, "推定タイム");
        whole(L + pxd(*this, 0.25 * s + 10), H1 + px(2 * s + 10), s, s, "枠");
        whole(L + c[0] + pxd(*this, 0.25 * s + 10), H1 + px(2 * s + 10), s, s, "馬");
        // Six characters in a limit meant for five cells, so fit_cell_size condenses them.
        whole(L + c[1] + u, H1 + u, s, s, "レイティング", mw(5 * s));
        whole(L + c[1] + u, H1 + px(2 * s + 10), s, s, "予        想", mw(5 * s));
        whole(L + c[1] + u, H1 + px(3 * s + 10), s, s, "ＤR1R2R3R4R5", mw(5 * s));
        whole(L + c[1] + u, H1 + px(5 * s + 10), s, s, "オ   ッ   ズ", mw(5 * s));
        for (int j = 0; j < 6; ++j) cells(L + c[2] + u, H1 + u + j * px(s), s, s, horse_captions[j]);
        for (int j = 0; j < 6; ++j) whole(L + c[3] + u, H1 + u + j * px(s), s, s, jockey_captions[j]);
        for (int j = 0; j < 6; ++j) cells(L + c[4] + u, H1 + u + j * px(s - 15), s, s - 15, surface_captions[j]);
        int y = H1 + u + px(5 * s) - 2 * u;
        cells(L + c[4] + u, y, s, lit(40), "中央連対時脚質");
        y += lit(40) * u / 10;
        cells(L + c[4] + u, y, s, lit(30), "逃　先　差　追");
        for (int j = 0; j < 10; ++j) whole(L + c[5] + u, H1 + u + j * px(lit(30)), s, lit(30), course_captions[j]);
        for (int j = 0; j < 5; ++j) whole(L + c[6] + u, H1 + u + j * px(s), s, s, legend_lines[j]);
        for (int j = 0; j < 5; ++j) whole(L + c[6 + j] + u, H1 + u + px(5 * s) + u / 2, s, s, past_captions[j]);
        return;
    }
    whole(X1 + u, T + pxd(*this, 0.5 * s + 10), s, s, "   発走");
    for (int j = 0; j < 6; ++j) whole(X1 + u, T + b[3] + u + j * px(s), s, s, tate_prize_captions[j]);
    for (int j = 0; j < 10; ++j) whole(X1 + u, T + b[6] + u + j * px(s), s, s, tate_time_captions[j]);
    whole(X2 + pxd(*this, 2.5 * s + 10), T + pxd(*this, 0.25 * s + 10), s, s, "枠");
    whole(X2 + pxd(*this, 2.5 * s + 10), T + c[0] + pxd(*this, 0.25 * s + 10), s, s, "馬");
    for (int j = 0; j < 3; ++j) whole(X2 + pxd(*this, 2.5 * s + 10), T + c[1] + u + j * px(s), s, s, tate_mark_captions[j]);
    whole(X2 + u, T + c[1] + u + px(4 * s), s, s, "オッズ　　　レイティング", mw(6 * s));
    for (int j = 0; j < 6; ++j) vertical(X2 + u + j * px(s), T + c[2] + u, s, s, tate_horse_captions[j]);
    whole(X2 + u, T + c[2] + px(18 * s + 10), s, s, "賞金");
    for (int j = 0; j < 4; ++j) whole(X2 + pxd(*this, 1.5 * s + 10), T + c[3] + u + j * px(s), s, s, tate_jockey_captions[j]);
    for (int j = 0; j < 6; ++j) cells(X2 + pxd(*this, 0.5 * s + 10), T + c[4] + u + j * px(s), s, s, tate_surface_captions[j]);
    cells(X2 + pxd(*this, 0.5 * s + 10), T + c[4] + u + px(6 * s) + px(5), s, s, "連対時脚質");
    // Ten lines have to fit into 7 * s + 20. With s 50 each is 35 high, 350 of 370; with s 48 it
    // is 34, 340 of 356.
    const int small = static_cast<int>(0.7 * s + 0.5);
    for (int j = 0; j < 10; ++j) whole(X2 + u, T + c[5] + u + j * px(small), s, small, tate_course_captions[j]);
    // The five legend columns stand against X1; the strip of s + 10 left beside X2 holds the
    // past-run captions, and draw_grid_lines puts a rule between them.
    for (int j = 0; j < 5; ++j) vertical(X1 - px(5 * s + 5) + j * px(s), T + c[6] + u, s, s, tate_legend_lines[j]);
    for (int j = 0; j < 5; ++j) vertical(X2 + px(5), T + c[6 + j] + u, s, s, past_captions[j]);
}

// --- rules -------------------------------------------------------------------------

void Layout::draw_grid_lines(ui::DC& dc) {
    ui::Pen old_pen = dc.select_pen({ui::ps::solid, 1, black});
    // The hollow brush keeps the outer rectangle from painting over what is already on the page.
    ui::Brush old_brush = dc.select_brush(ui::Brush::hollow());
    auto hline = [&](int x0, int x1, int y) {
        dc.move_to(x0, y);
        dc.line_to(x1, y);
    };
    auto vline = [&](int x, int y0, int y1) {
        dc.move_to(x, y0);
        dc.line_to(x, y1);
    };
    dc.rectangle({L, T, R, B});
    if (!tate_) {
        for (int i : {0, 3, 4, 5, 6}) vline(L + a[i], T, H1);
        for (int i = 0; i <= 6; ++i) vline(L + c[i], H1, B);
        // These edges start only at the strip with the past-run captions, because the legend above
        // runs across all five columns.
        for (int i = 7; i <= 10; ++i) vline(L + c[i], H2 - px(s + 10), B);
        hline(L, R, H1);
        hline(L, R, H2);
        // Rules lie only between two horses, hence one fewer than n; the outer rectangle closes
        // the last row. With one horse or none the loop does nothing.
        for (int i = 0; i + 1 < n; ++i) {
            // Horses of one bracket share its cell.
            bool same = frame_of(n, i + 1) == frame_of(n, i + 2);
            hline(same ? L + c[0] : L, R, row_top(i + 1));
        }
        hline(L + c[6], R, H1 + u + px(5 * s));
        hline(L + c[4], L + c[5], H1 + u + static_cast<int>(4.5 * s * u / 10));
        // Repeats in each horse's row the line that parts its running style from the results
        // above.
        for (int i = 0; i < n; ++i) hline(L + c[4], L + c[5], H2 + u + px(5 * s) + i * row);
    } else {
        for (int i : {0, 3, 4, 5, 6}) hline(X1, R, T + b[i]);
        for (int i = 0; i <= 6; ++i) hline(L, X1, T + c[i]);
        for (int i = 7; i <= 10; ++i) hline(L, X2 + px(s + 10), T + c[i]);
        vline(X1, T, B);
        vline(X2, T, B);
        for (int i = 0; i + 1 < n; ++i) {
            // Two neighbours in one bracket get a rule that starts below the bracket cell, at the
            // same f + 20 as c[0], and the cell stays open.
            bool same = frame_of(n, i + 1) == frame_of(n, i + 2);
            vline(column_left(i), same ? T + px(f + 20) : T, B);
        }
        vline(X2 + px(s + 10), T + c[6], B);
        const int y = T + c[5] - u - px(s);
        hline(X2, X1, y);
        for (int i = 0; i < n; ++i) hline(column_left(i), column_right(i), y);
    }
    dc.select_pen(old_pen);
    dc.select_brush(old_brush);
}

// --- the main card -------------------------------------------------------------------

void Layout::draw_main_card(ui::DC& dc, bool odds_page, const BatchResultRecord* record) {
    // The transparent background lets texts lie over rules and fills, and draw_in_cells needs it
    // to send whole runs.
    dc.set_bk_mode(ui::bk::transparent);
    create_rotated_fonts(dc);
    PageDrawers& drawers = page_drawers(tate_);
    // Clears what the previous card left before anything is placed. The page frame must already be
    // prepared, as nothing here computes it.
    drawers.reset_card(*this);
    const _tagRACEDREC* race = get_race_record();
    draw_page_header(dc, race);
    if (!race) return;
    draw_race_header(*this, dc, race);
    draw_runner_rows(*this, dc, race, record);
    // Tells the buy information whether the odds blocks ran, so it comes after them; it stays
    // false when service odds are in use or the page was not asked to show odds.
    bool odds_blocks = false;
    if (!get_pat_odds() && odds_page) odds_blocks = drawers.predicted_odds_blocks(*this, dc);
    drawers.buy_information(*this, dc, record, odds_blocks);
}

}  // namespace tfsheet
