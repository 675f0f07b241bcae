#pragma once
// What every page of the two layouts stands on: the device units, the grid
// of the main card for the race's runner count, the text primitives with
// their font cache, the page title and product lines, the main card's
// captions and rules. The plain layout prints portrait with one band per
// runner; the Tate layout is the same grid turned a quarter clockwise on a
// landscape sheet. Each layout keeps its own state.
//
// Lengths are tenths of a point, written as expressions in the module s;
// px(e) is e in device pixels (u x e / 10, the multiplication first). Max
// widths and heights of the primitives are pixels x 10 (u x e), 0 for no
// limit; w = 0 asks for a square cell of h.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "ui/gdi.h"

namespace ui {
class DC;
}
struct _tagRACEDREC;
struct BatchResultRecord;

namespace tfsheet {

// Faces by index: 0 "ＭＳ 明朝", 1 "ＭＳ ゴシック", 2 "ＭＳ Ｐ明朝",
// 3 "ＭＳ Ｐゴシック"; the Tate layout's vertical faces 4 "@ＭＳ 明朝",
// 5 "@ＭＳ ゴシック", 6 "@ＭＳ Ｐ明朝".
enum Face : int { mincho = 0, gothic = 1, pmincho = 2, pgothic = 3, vmincho = 4, vgothic = 5, vpmincho = 6 };
const char* face_name(int face);

inline constexpr ui::Color black = 0;

// The product line's text after the series name.
extern const char* const kSeriesName;
extern const char* const kProductName;

struct CellSize {
    int w = 0, h = 0;
};

class Layout {
public:
    explicit Layout(bool tate) : tate_(tate) {}
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    bool tate() const { return tate_; }

    // --- units ---------------------------------------------------------
    // Reads the device's LOGPIXELSY: u = dpi / 72; s 48 and k 0.96 when the
    // dpi is a multiple of 72, else 50 and 1.0. Answers u.
    int page_unit(ui::DC& dc);
    int u = 8;
    int s = 50;
    double k = 1.0;
    int f = 75;  // (int)(1.5 s)
    int px(int e) const { return u * e / 10; }
    // Max width or height of e tenths of a point: pixels x 10.
    int mw(int e) const { return u * e; }
    // A literal size of n tenths of a point at this resolution.
    int lit(int n) const { return static_cast<int>(n * k + 0.5); }

    // The printable area less the bottom margin (get_bmargin, mm): off the
    // height in the plain layout, off the width in the Tate layout.
    void page_area(ui::DC& dc);
    int page_width = 0, page_height = 0;

    // Units, page area and the main card's geometry for the loaded race.
    void prepare_page_frame(ui::DC& dc);

    // --- geometry of the main card ----------------------------------------
    int n = 0;  // runners
    // The frame: plain L, T, R, B; Tate L', T', R', B'.
    int L = 0, T = 0, R = 0, B = 0;
    int H1 = 0, H2 = 0;  // plain: header band T..H1, caption band H1..H2
    int X1 = 0, X2 = 0;  // Tate: header band X1..R, caption band X2..X1
    int a[7] = {};       // plain header columns, from L
    int b[7] = {};       // Tate header cells, from T
    int c[11] = {};      // runner columns, from L (plain) or T (Tate)
    int row = 0;         // px(6s + 20): one runner's band
    // Plain: the top of runner i's row (0 the first).
    int row_top(int i) const { return H2 + i * row; }
    // Tate: runner i's column.
    int column_left(int i) const { return X2 - (i + 1) * row; }
    int column_right(int i) const { return X2 - i * row; }

    // --- page counter --------------------------------------------------
    void set_page_counter(int count) { pages_ = count; }
    int get_page_counter() const { return pages_; }
    int next_page() { return ++pages_; }

    // --- pen and primitives --------------------------------------------
    int pen_x = 0, pen_y = 0;
    CellSize fit_cell_size(int max_w, int max_h, int w, int h, int length) const;
    // Character by character on a fixed grid; the pen moves right, to the
    // field's end when a max width is given.
    void draw_cells(ui::DC& dc, int max_w, int max_h, int w, int h, int face, ui::Color colour, std::string_view text);
    // The same with the advance bytes x u x w' / 20 and the pen left after
    // the last character (the race name's own rule).
    void draw_cells_flow(ui::DC& dc, int max_w, int max_h, int w, int h, int face, ui::Color colour,
                         std::string_view text);
    // Cells flushed to the right end of the max width when the text is
    // narrower, advancing bytes x u x w' / 20; the pen stays after the text.
    void draw_cells_right(ui::DC& dc, int max_w, int max_h, int w, int h, int face, ui::Color colour,
                          std::string_view text);
    // The whole string at the pen; the pen does not move.
    void draw_text(ui::DC& dc, int max_w, int max_h, int w, int h, int face, ui::Color colour, std::string_view text);
    // Tate: the whole string in a vertical face, its column between pen x
    // and pen x + the cell height.
    void draw_text_vertical(ui::DC& dc, int max_w, int max_h, int w, int h, int face, ui::Color colour,
                            std::string_view text);
    // Tate: character by character downwards in a vertical face; pen y
    // moves to the field's end (or after the last character).
    void draw_cells_vertical(ui::DC& dc, int max_len, int max_h, int w, int h, int face, ui::Color colour,
                             std::string_view text, bool to_field_end = true);

    // --- fonts ---------------------------------------------------------
    // The font of (face, w, h, bold) in tenths of a point; a vertical face
    // is turned (escapement -900). Made once per job and kept; null when
    // it cannot be made.
    const ui::Font* get_cached_font(int face, int w, int h, bool bold = false);
    const ui::Font* get_cached_font(const std::string& face, int w, int h, bool bold = false);
    std::size_t cached_fonts() const { return fonts_.size(); }
    // The five rotated "ＭＳ 明朝" fonts at escapements 900, 0, -450, 450,
    // -900, made by each main card.
    void create_rotated_fonts(ui::DC& dc);
    const ui::Font* rotated_font(int index) const;
    // Deletes every cached font and the rotated fonts.
    void release_layout_fonts();

    // --- page parts ----------------------------------------------------
    // Counts the page and draws the title line and the product line.
    void draw_page_header(ui::DC& dc, const _tagRACEDREC* race);
    void draw_frame_labels(ui::DC& dc);
    void draw_grid_lines(ui::DC& dc);
    void draw_main_card(ui::DC& dc, bool odds_page, const BatchResultRecord* record);

private:
    void plain_geometry();
    void tate_geometry();
    void select(ui::DC& dc, const ui::Font* font, ui::Color colour);
    bool tate_;
    int pages_ = 0;
    std::map<std::tuple<std::string, int, int, bool>, std::unique_ptr<ui::Font>> fonts_;
    // The same fonts by face number, asked for at every cell.
    std::map<std::tuple<int, int, int, bool>, const ui::Font*> by_face_;
    std::unique_ptr<ui::Font> rotated_[5];
};

Layout& plain_layout();
Layout& tate_layout();
Layout& layout_of(bool tate);

// 0 to 9 as the full-width digit, larger (and negative) values as "%2d".
std::string number_text(int n);
// 0 as "○", 1 to 20 as "①" to "⑳", other values as "%2d".
std::string circled_number_text(int n);
// A field's text: its trailing blanks (and a lone lead byte left at its
// end) removed, cut at a NUL.
std::string field_text(const char* field, int width);
// The bytes of a field as they stand (cut at a NUL).
std::string field_bytes(const char* field, int width);
// The bracket colour (1 to 8) and the statistics highlight.
ui::Color bracket_colour(int bracket);
inline constexpr ui::Color highlight_colour = ui::rgb(178, 34, 34);

}  // namespace tfsheet
