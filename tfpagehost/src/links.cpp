// The link kinds of the page windows, the link cursor and the width of a
// text in table units.
#include <cstring>
#include <memory>

#include "tfbase/frame_messages.h"
#include "tfpagehost/pagehost.h"
#include "ui/dc.h"
#include "ui/menu.h"

namespace {

struct LinkRow {
    int kind;
    ui::Message message;
    bool in_page_wnd;  // a CPageWnd follows it too
};

// One row per followed kind; any other kind is not followed.
constexpr LinkRow link_rows[] = {
    {PLK_HORSE, WM_OPEN_HORSE, true},
    {PLK_JOCKEY, WM_OPEN_JOCKEY, true},
    {PLK_SIRE, WM_OPEN_SIRE, true},
    {PLK_RESULT, WM_OPEN_RESULT, true},
    {PLK_STABLE, WM_OPEN_STABLE, true},
    {PLK_DENMA, WM_OPEN_DENMA, true},
    {PLK_DAM, WM_FIND_HORSENAME, true},
    {PLK_VOTE_CODE, WM_ADD_VOTE, true},
    {PLK_VOTE, WM_OPEN_VOTE, false},
};

constexpr int cursor_resource = 142;

// A pointing hand, 32x32, drawn on a colour that the cursor leaves clear.
std::shared_ptr<ui::Bitmap> hand_image(ui::Color clear) {
    auto b = std::make_shared<ui::Bitmap>(32, 32, clear);
    ui::ImageDC dc(*b);
    const ui::Color black = ui::rgb(0, 0, 0), white = ui::rgb(255, 255, 255);
    dc.select_pen(ui::Pen{ui::ps::solid, 1, black});
    dc.select_brush(ui::Brush{false, white});
    // The index finger, its tip at (12, 1).
    dc.rectangle({10, 0, 15, 14});
    // The other fingers, folded.
    dc.rectangle({14, 8, 18, 16});
    dc.rectangle({17, 9, 21, 17});
    dc.rectangle({20, 10, 24, 18});
    // The palm and the thumb.
    dc.rectangle({6, 13, 24, 26});
    dc.rectangle({3, 12, 8, 20});
    dc.fill_rect({11, 1, 14, 13}, white);
    dc.fill_rect({7, 14, 23, 25}, white);
    dc.set_pixel(12, 1, black);
    return b;
}

}  // namespace

ui::Message page_link_message(int kind, bool page_view) {
    for (const LinkRow& r : link_rows)
        if (r.kind == kind) return page_view || r.in_page_wnd ? r.message : 0;
    return 0;
}

LinkText::LinkText(const PageLinkInfo& info) : bytes_(info.data, strnlen(info.data, sizeof info.data)) {
    if (info.kind == PLK_VOTE_CODE) bytes_.resize(slot_size - 1, '\0');
}

bool page_link_busy_first(int kind) { return kind == PLK_VOTE_CODE || kind == PLK_VOTE; }

const ui::Cursor& page_link_cursor() {
    static const ui::Cursor cursor = [] {
        constexpr ui::Color clear = ui::rgb(255, 0, 255);
        auto image = ui::res::image(cursor_resource);
        if (!image) {
            image = hand_image(clear);
            ui::res::add_image(cursor_resource, image);
        }
        return ui::Cursor::from_bitmap(*image, {12, 1}, clear);
    }();
    return cursor;
}

int text_cell_width(const ui::Font* font, const char* text) {
    ui::ScreenDC dc;
    if (font) dc.select_font(font);
    int unit = dc.text_extent("漢字漢字漢字").cx / 12 + 1;
    return dc.text_extent(text ? text : "").cx / unit + 1;
}
