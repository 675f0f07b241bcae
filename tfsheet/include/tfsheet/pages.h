#pragma once
// The page kinds of a job and the blocks the main card hands to other
// drawers, one table per layout. The driver and the main card call through
// it; its entries are the past-run blocks, the predicted-odds and
// buy-information blocks, the odds page, the training and comment page and
// the trio-odds pages (blocks.h). Tests may replace an entry.
struct _tagRACERHREC;
struct BatchResultRecord;

namespace ui {
class DC;
}

namespace tfsheet {

class Layout;

struct PageDrawers {
    // Before a main card's sections: clears what the odds and buy
    // information blocks share on one card.
    void (*reset_card)(Layout& layout);
    // One past run: index k (0 the newest), runner row (0-based), the run,
    // and whether a rest of the race interval or more follows it.
    void (*past_run_block)(Layout& layout, ui::DC& dc, int k, int runner, const _tagRACERHREC* run, int rest);
    // The quinella and bracket-quinella predicted-odds blocks of a card
    // whose race has no betting-service odds; answers whether it drew.
    bool (*predicted_odds_blocks)(Layout& layout, ui::DC& dc);
    // The buy information of a batch-result record (or none); the Tate
    // layout is told whether the predicted-odds blocks were drawn.
    void (*buy_information)(Layout& layout, ui::DC& dc, const BatchResultRecord* record, bool odds_blocks);
    // Page kind 2.
    void (*odds_page)(Layout& layout, ui::DC& dc, const BatchResultRecord* record);
    // Page kind 3; the plain layout is told whether kind 2 is selected.
    void (*training_page)(Layout& layout, ui::DC& dc, bool odds_page_selected);
    // Page kind 4, from axis position `remaining` (0 the first page):
    // answers the axis horses still to print (0 done), -1 without
    // betting-service odds.
    int (*trio_page)(Layout& layout, ui::DC& dc, int remaining, const BatchResultRecord* record);
    // A list job's page for a race whose data did not load.
    void (*failure_page)(Layout& layout, ui::DC& dc, const char* racecode);
};

PageDrawers& page_drawers(bool tate);

// The page of a race that failed to load: counts the page and writes
// "出馬表コード<code>の検索に失敗しました。(n頁)" at the page's corner.
void draw_failure_page(Layout& layout, ui::DC& dc, const char* racecode);

}  // namespace tfsheet
