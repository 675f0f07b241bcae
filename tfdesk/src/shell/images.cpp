// The main program's own images, drawn in code: the toolbar's buttons, the
// program and race-card icons, the trend arrows, the comment marks and the
// PHOTO button.
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "tfdesk/shell/commands.h"
#include "tfdesk/watch/comment_search.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/income/syuushi.h"
#include "tfdesk/raceday/today.h"
#include "tfpagehost/pagehost.h"
#include "ui/dc.h"
#include "ui/frame.h"
#include "ui/menu.h"

namespace tfdesk {

using namespace ui;

namespace {

const Color white = rgb(255, 255, 255), black = rgb(0, 0, 0), red = rgb(220, 0, 0);

// A character a button shows, and the colour of its tile.
struct Glyph {
    int id;
    const char* text;
    Color tile;
};

const Color c_file = rgb(60, 130, 60), c_search = rgb(30, 90, 190), c_denma = rgb(150, 70, 160),
            c_total = rgb(200, 110, 20), c_yosou = rgb(200, 40, 60), c_wager = rgb(180, 30, 30),
            c_tools = rgb(90, 90, 90), c_help = rgb(0, 120, 150);

const Glyph glyphs[] = {
    {ID_DATA_REGISTER, "登", c_file},   {cmd::file_print, "印", c_tools},  {ID_VOTE, "投", c_wager},
    {ID_TFWAGER_DATA, "オ", c_wager},   {ID_TFWAGER_SITE, "W", c_wager},   {ID_TODAY, "当", c_denma},
    {ID_DENMA_SEARCH, "出", c_denma},   {ID_YOSOU, "予", c_yosou},         {ID_THEORY_EDITOR, "理", c_yosou},
    {ID_BATCH, "括", c_yosou},          {ID_DENMA_JSEARCH, "人", c_denma}, {ID_SPDENMA_LIST, "想", c_denma},
    {23880, "特", c_denma},             {ID_SEARCH_HORSE, "馬", c_search}, {ID_SEARCH_SIRE, "種", c_search},
    {ID_SEARCH_JOCKEY, "騎", c_search}, {ID_SEARCH_STABLE, "厩", c_search}, {ID_RESULT_DAYS, "開", c_search},
    {ID_SEARCH_DATE, "日", c_search},   {ID_SEARCH_MEETING, "催", c_search}, {ID_SEARCH_GRADE, "重", c_search},
    {ID_COMMENT_SEARCH, "コ", c_search}, {ID_DENMA_TOTAL, "表", c_total},  {ID_RACE_TOTAL, "レ", c_total},
    {ID_RESULT_TOTAL, "戦", c_total},   {ID_KAISHU, "回", c_total},        {ID_MONEY_INPUT, "入", c_total},
    {ID_MONEY_VIEW, "収", c_total},     {ID_CHECK_DATA, "チ", c_search},   {ID_MEMO_SEARCH, "メ", c_search},
    {ID_MEMO_EDIT, "編", c_search},     {ID_OPTIONS, "設", c_tools},       {ID_HOMEPAGE, "H", c_help},
    {ID_ONLINE_HELP, "?", c_help},
};

const Glyph* glyph_of(int id) {
    for (const Glyph& g : glyphs)
        if (g.id == id) return &g;
    return nullptr;
}

std::unique_ptr<Font> pixel_font(int px, int weight = fw::bold, const char* face = "ＭＳ ゴシック") {
    FontSpec s;
    s.height = -px;
    s.weight = weight;
    s.face = face;
    return std::make_unique<Font>(s);
}

void centred_text(DC& dc, const Rect& r, const char* text, Color colour) {
    dc.set_bk_mode(bk::transparent);
    dc.set_text_color(colour);
    Rect box = r;
    dc.draw_text(text, box, dt::center | dt::vcenter | dt::single_line | dt::no_prefix);
}

std::shared_ptr<Bitmap> toolbar_strip() {
    std::span<const int> buttons = toolbar_buttons();
    int n = 0;
    for (int id : buttons) n += id != 0;
    auto strip = std::make_shared<Bitmap>(16 * n, 15, sys_color(syscolor::btn_face));
    ImageDC dc(*strip);
    auto font = pixel_font(12);
    dc.select_font(font.get());
    int x = 0;
    for (int id : buttons) {
        if (!id) continue;
        const Glyph* g = glyph_of(id);
        Color tile = g ? g->tile : c_tools;
        dc.select_pen(Pen{ps::solid, 1, tile});
        dc.select_brush(Brush{false, tile});
        dc.rectangle({x + 1, 1, x + 15, 15});
        centred_text(dc, {x, 1, x + 16, 15}, g ? g->text : "", white);
        x += 16;
    }
    return strip;
}

// 32x32: the application colour with a white 馬.
std::shared_ptr<Bitmap> program_icon() {
    auto b = std::make_shared<Bitmap>(32, 32, white);
    ImageDC dc(*b);
    dc.select_pen(Pen{ps::solid, 1, rgb(2, 117, 250)});
    dc.select_brush(Brush{false, rgb(2, 117, 250)});
    dc.rectangle({0, 0, 32, 32});
    auto font = pixel_font(24);
    dc.select_font(font.get());
    centred_text(dc, {0, 0, 32, 32}, "馬", white);
    return b;
}

// 32x32: a ruled sheet with a band of the card's colour.
std::shared_ptr<Bitmap> card_icon(Color band) {
    auto b = std::make_shared<Bitmap>(32, 32, sys_color(syscolor::btn_face));
    ImageDC dc(*b);
    dc.select_pen(Pen{ps::solid, 1, black});
    dc.select_brush(Brush{false, white});
    dc.rectangle({4, 2, 28, 30});
    dc.fill_rect({5, 3, 27, 9}, band);
    for (int y = 12; y < 28; y += 4) {
        dc.move_to(7, y);
        dc.line_to(25, y);
    }
    return b;
}

// The race result: the sheet with a navy band and a red 着 on it.
std::shared_ptr<Bitmap> result_icon() {
    auto b = card_icon(rgb(20, 47, 126));
    ImageDC dc(*b);
    dc.fill_rect({8, 12, 24, 28}, white);
    auto font = pixel_font(15, fw::bold);
    dc.select_font(font.get());
    centred_text(dc, {4, 11, 28, 29}, "着", red);
    return b;
}

// The five trend arrows: up, up-right, right, down-right, down.
std::shared_ptr<Bitmap> trend_arrow(int which) {
    int h = which == 4 ? 16 : 14;
    auto b = std::make_shared<Bitmap>(14, h, white);
    ImageDC dc(*b);
    Color c = which < 2 ? red : which == 2 ? rgb(0, 128, 0) : rgb(0, 0, 255);
    dc.select_pen(Pen{ps::solid, 2, c});
    struct Line {
        Point from, to, head1, head2;
    };
    const Line lines[] = {
        {{7, 12}, {7, 2}, {3, 6}, {11, 6}},      // up
        {{2, 11}, {11, 2}, {5, 2}, {11, 8}},     // up-right
        {{1, 7}, {12, 7}, {8, 3}, {8, 11}},      // right
        {{2, 2}, {11, 11}, {5, 11}, {11, 5}},    // down-right
        {{7, 2}, {7, 13}, {3, 9}, {11, 9}},      // down
    };
    const Line& l = lines[which];
    dc.move_to(l.from.x, l.from.y);
    dc.line_to(l.to.x, l.to.y);
    dc.move_to(l.head1.x, l.head1.y);
    dc.line_to(l.to.x, l.to.y);
    dc.move_to(l.head2.x, l.head2.y);
    dc.line_to(l.to.x, l.to.y);
    return b;
}

// The comment marks (25x14): 推, 狙, 注, P in red, a note, the note with each.
std::shared_ptr<Bitmap> comment_mark(int which) {
    static const char* const marks[] = {"推", "狙", "注", "P"};
    auto b = std::make_shared<Bitmap>(25, 14, white);
    ImageDC dc(*b);
    auto font = pixel_font(12);
    dc.select_font(font.get());
    auto note = [&](int x) {
        dc.select_pen(Pen{ps::solid, 1, rgb(0, 0, 160)});
        dc.select_brush(Brush{false, rgb(255, 250, 200)});
        dc.rectangle({x, 1, x + 10, 13});
        for (int y = 4; y < 12; y += 3) {
            dc.move_to(x + 2, y);
            dc.line_to(x + 8, y);
        }
    };
    if (which < 4) {
        centred_text(dc, {0, 0, 25, 14}, marks[which], red);
    } else if (which == 4) {
        note(7);
    } else {
        note(1);
        centred_text(dc, {11, 0, 25, 14}, marks[which - 5], red);
    }
    return b;
}

std::shared_ptr<Bitmap> photo_button() {
    auto b = std::make_shared<Bitmap>(44, 16, white);
    ImageDC dc(*b);
    dc.select_pen(Pen{ps::solid, 1, rgb(120, 0, 0)});
    dc.select_brush(Brush{false, red});
    dc.rectangle({0, 0, 44, 16});
    auto font = pixel_font(11, fw::bold, "ＭＳ Ｐゴシック");
    dc.select_font(font.get());
    centred_text(dc, {0, 0, 44, 16}, "PHOTO", white);
    return b;
}

// The trifecta wizard's page pictures (place 1-3): a podium with the
// page's step raised and its place written large above it.
std::shared_ptr<Bitmap> wizard_picture(int place) {
    const Color sky = rgb(20, 47, 126), steps[3] = {rgb(230, 180, 30), rgb(180, 180, 190), rgb(190, 120, 60)};
    auto b = std::make_shared<Bitmap>(76, 300, sky);
    ImageDC dc(*b);
    auto big = pixel_font(30);
    dc.select_font(big.get());
    char text[16];
    std::snprintf(text, sizeof text, "%d", place);
    centred_text(dc, {0, 40, 76, 100}, text, white);
    auto small = pixel_font(16);
    dc.select_font(small.get());
    centred_text(dc, {0, 100, 76, 124}, "着", white);
    // Podium: 2nd left, 1st centre, 3rd right; the page's own in colour.
    const int tops[3] = {200, 180, 215}, order[3] = {1, 0, 2};
    for (int k = 0; k < 3; ++k) {
        const int x = 4 + 23 * k, p = order[k];
        Color c = p + 1 == place ? steps[p] : rgb(90, 110, 160);
        dc.select_pen(Pen{ps::solid, 1, white});
        dc.select_brush(Brush{false, c});
        dc.rectangle({x, tops[k], x + 22, 260});
    }
    auto label = pixel_font(11);
    dc.select_font(label.get());
    centred_text(dc, {0, 268, 76, 292}, "３連単", white);
    return b;
}

// A window kind's character on a tile of its colour, 16 x 16 (the check
// list shows the entities' ones in its rows).
std::shared_ptr<Bitmap> kind_tile(const char* text, Color colour) {
    auto b = std::make_shared<Bitmap>(16, 16, white);
    ImageDC dc(*b);
    dc.select_pen(Pen{ps::solid, 1, colour});
    dc.select_brush(Brush{false, colour});
    dc.rectangle({0, 0, 16, 16});
    auto font = pixel_font(12);
    dc.select_font(font.get());
    centred_text(dc, {0, 0, 16, 16}, text, white);
    return b;
}

// The icons of the window kinds that have no drawing of their own: the
// entities' (their search results share them), the prediction's and the
// totals', in the toolbar's letters and colours.
struct KindTile {
    int id;
    const char* text;
    Color colour;
};
const KindTile kind_tiles[] = {
    {150, "馬", rgb(150, 90, 30)},  {151, "種", rgb(30, 120, 60)}, {152, "騎", rgb(30, 80, 180)},
    {153, "厩", rgb(140, 60, 150)}, {162, "予", c_yosou},          {165, "レ", c_total},
    {166, "戦", c_total},           {167, "回", c_total},          {175, "表", c_total},
};

}  // namespace

void register_images() {
    res::add_image(IDI_PROGRAM, program_icon());
    res::add_image(IDI_DENMA, card_icon(rgb(60, 140, 60)));
    res::add_image(IDI_DENMA_SP, card_icon(rgb(230, 140, 30)));
    res::add_image(IDI_DENMA_REC, card_icon(rgb(150, 70, 160)));
    res::add_image(154, result_icon());  // the race result's window
    for (int i = 0; i < 5; ++i) res::add_image(IDB_TREND_FIRST + i, trend_arrow(i));
    for (int i = 0; i < 9; ++i) res::add_image(IDB_MARK_FIRST + i, comment_mark(i));
    res::add_image(IDB_PHOTO, photo_button());
    for (int place = 1; place <= 3; ++place) res::add_image(272 + place, wizard_picture(place));
    res::add_image(IDI_SYUUSHI, syuushi_icon());
    res::add_image(IDI_TODAY, today_icon());
    for (const KindTile& t : kind_tiles) res::add_image(t.id, kind_tile(t.text, t.colour));
    register_comment_images();
    // The link cursor (142) is the page host's.
    page_link_cursor();
    std::vector<int> commands(toolbar_buttons().begin(), toolbar_buttons().end());
    res::add_toolbar(IDB_TOOLBAR, {16, 15, commands, toolbar_strip()});
}

}  // namespace tfdesk
