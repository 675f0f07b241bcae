// The table of page kinds, one per layout: the main card's blocks and the
// drawers of page kinds 2, 3 and 4, and the failure page of a list job.
#include "tfsheet/pages.h"

#include <cstdio>

#include "tfsheet/blocks.h"
#include "tfsheet/layout.h"
#include "tfsheet/racedata.h"
#include "ui/dc.h"

namespace tfsheet {

namespace {

void reset_card(Layout& layout) { reset_odds_blocks(layout); }
void buy_information(Layout& layout, ui::DC& dc, const BatchResultRecord* record, bool odds_blocks) {
    draw_buy_info(layout, dc, record, odds_blocks);
}
void odds_page(Layout& layout, ui::DC& dc, const BatchResultRecord*) { draw_odds_page(layout, dc); }
int trio_page(Layout& layout, ui::DC& dc, int remaining, const BatchResultRecord*) {
    return draw_trio_page(layout, dc, remaining);
}

PageDrawers defaults() {
    return {reset_card, draw_past_run_block, draw_predicted_odds_blocks, buy_information,
            odds_page,  draw_training_page,  trio_page,                  draw_failure_page};
}

}  // namespace

PageDrawers& page_drawers(bool tate) {
    static PageDrawers plain = defaults();
    static PageDrawers vertical = defaults();
    return tate ? vertical : plain;
}

void draw_failure_page(Layout& layout, ui::DC& dc, const char* racecode) {
    dc.set_bk_mode(ui::bk::transparent);
    int page = layout.next_page();
    char buf[256];
    std::snprintf(buf, sizeof buf, "出馬表コード<%.12s>の検索に失敗しました。(%s頁)", racecode ? racecode : "",
                  number_text(page).c_str());
    // Seventy tenths of a point whatever the resolution.
    layout.pen_x = 0;
    layout.pen_y = 0;
    const ui::Font* font = layout.get_cached_font(pmincho, 0, 70);
    const ui::Font* old = dc.select_font(font);
    ui::Color old_colour = dc.set_text_color(black);
    dc.text_out(0, 0, buf);
    dc.select_font(old);
    dc.set_text_color(old_colour);
}

}  // namespace tfsheet
