#pragma once
// The page-layout library: pages of lines of items (texts, rules, tables,
// bitmaps, pedigrees, tables of nested pages, odds tables) built in memory,
// drawn into windows and printed.
//
// Handles (PageObject*, PageTable*, DTTable*, DTLine*, DTColumn*) are the
// library's own records; callers only pass them back. Fonts and bitmaps are
// handles of the window layer (ui::Font::handle(), ui::Bitmap::handle()):
// fonts as numbers (0 = the device's current font), bitmaps as decimal text.
// Coordinates are screen pixels in page coordinates; texts are CP932;
// colours are colour values (red in the low byte).
#include <cstdint>
#include <string>

#include "ui/handle.h"
#include "ui/types.h"

namespace ui {
class DC;
}

struct PageObject;
struct PageTable;  // a table, an odds table or a pedigree table
struct DTTable;
struct DTLine;
struct DTColumn;

enum PageItemKind : int {
    PAGE_ITEM_TEXT = 0,
    PAGE_ITEM_RULE = 1,
    PAGE_ITEM_TABLE = 2,
    PAGE_ITEM_BITMAP = 3,
    PAGE_ITEM_PEDIGREE = 4,
    PAGE_ITEM_DTABLE = 5,
    PAGE_ITEM_PEDIGREE5 = 6,
};

// A link of a page, as GetFirstLink and GetNextLink show it.
struct PageLink {
    ui::Rect rect;       // page coordinates
    std::int32_t kind;   // nonzero
    char data[20];       // NUL-terminated, at most 19 bytes
    char extra[20];      // NUL-terminated, at most 19 bytes
    std::string text;    // the item's displayed text
};

// What GetLinkData reports; text stays valid while the page lives.
struct PageLinkInfo {
    std::int32_t kind;
    const char* text;
    char data[20];
    char extra[20];
};

// --- pages and items -------------------------------------------------------

PageObject* NewPageObject(const char* bitmap, ui::Color background, ui::Color light, ui::Color dark);
void DeletePageObject(PageObject* page);
void ResetPageBkColor(PageObject* page, ui::Color color);
int NewLine(PageObject* page);
int SetString(PageObject* page, const char* text, ui::Color color, ui::Handle font, std::int32_t link_kind,
              const char* link_data);
int SetStringEx(PageObject* page, const char* text, ui::Color color, ui::Handle font, std::int32_t link_kind,
                const char* link_data, const char* link_extra);
int SetLineHorzLine(PageObject* page);

PageTable* MakeTable(PageObject* page, ui::Handle font, int rows, int columns, const int* widths);
int SetTableItemEx(PageObject* page, PageTable* table, ui::Handle font, ui::Color text_color, ui::Color back_color,
                   int first_column, int last_column, int row, int align, int frame, const char* text,
                   std::int32_t link_kind, const char* link_data);
int SetTableItem(PageObject* page, PageTable* table, ui::Handle font, ui::Color text_color, ui::Color back_color,
                 int column, int row, int align, int frame, const char* text, std::int32_t link_kind,
                 const char* link_data);

int SetImage(PageObject* page, const char* bitmap, const char* link_text, int reserved, std::int32_t link_kind,
             const char* link_data);

PageTable* MakePedigreeTable(PageObject* page, ui::Handle font);
int SetPedigreeTableItemEx(PageObject* page, PageTable* table, ui::Handle font, ui::Color text_color,
                           ui::Color back_color, int index, const char* text, std::int32_t link_kind,
                           const char* link_data);
int SetPedigreeTableItem(PageObject* page, PageTable* table, ui::Handle font, ui::Color text_color, int index,
                         const char* text, std::int32_t link_kind, const char* link_data);
PageTable* MakePedigree5Table(PageObject* page, ui::Handle font);
int SetPedigree5TableItem(PageObject* page, PageTable* table, ui::Handle font, ui::Color text_color,
                          ui::Color back_color, int index, const char* text, std::int32_t link_kind,
                          const char* link_data);

DTTable* BeginDTable(PageObject* page);
DTLine* BeginNewDTLine(DTTable* table);
DTColumn* BeginDTColumn(DTLine* line, const char* bitmap, ui::Color background, ui::Color light, ui::Color dark);
PageObject* GetDTColumnPageHandle(DTColumn* column);
void EndDTColumn(DTColumn* column);
void EndDTLine(DTLine* line);
void EndDTable(DTTable* table);

int GetPageWidth(PageObject* page);
int GetPageHeight(PageObject* page);
int IsLinkPoint(PageObject* page, int x, int y);
int GetLinkData(PageObject* page, int x, int y, PageLinkInfo* info);
const PageLink* GetFirstLink(PageObject* page);
const PageLink* GetNextLink();
std::int32_t GetPageObjectUserArea(PageObject* page, int slot);
void SetPageObjectUserArea(PageObject* page, int slot, std::int32_t value);
int SetLineSpace(int spacing);
// Width in the low 32 bits, height in the high 32 bits.
std::int64_t GetStringSize(ui::DC* device, ui::Handle font, const char* text);

// --- odds tables -----------------------------------------------------------

PageTable* MakeQuinellaOddsTable(PageObject* page, ui::Handle font, int runners);
PageTable* MakeWideOddsTable(PageObject* page, ui::Handle font, int runners);
// kind 0 quinella, 1 quinella place
PageTable* MakeQuinellaOddsTableEx(PageObject* page, ui::Handle font, int runners, int kind);
int SetQuinellaOddsItemEx(PageObject* page, PageTable* table, ui::Handle font, int runners, int first, int second,
                          const char* odds, ui::Color text_color, ui::Color back_color, std::int32_t link_kind,
                          const char* link_data);
int SetQuinellaOddsItem(PageObject* page, PageTable* table, ui::Handle font, int runners, int first, int second,
                        const char* odds, ui::Color text_color, ui::Color back_color);
PageTable* MakeBQuinellaOddsTable(PageObject* page, ui::Handle font, int runners);
int SetBQuinellaOddsItemEx(PageObject* page, PageTable* table, ui::Handle font, int runners, int first, int second,
                           const char* odds, ui::Color text_color, ui::Color back_color, std::int32_t link_kind,
                           const char* link_data);
int SetBQuinellaOddsItem(PageObject* page, PageTable* table, ui::Handle font, int runners, int first, int second,
                         const char* odds, ui::Color text_color, ui::Color back_color);
PageTable* MakeUniQuinellaOddsTable(PageObject* page, ui::Handle font, int runners);
int SetUniQuinellaOddsItemEx(PageObject* page, PageTable* table, ui::Handle font, int runners, int first,
                             int second, const char* odds, ui::Color text_color, ui::Color back_color,
                             std::int32_t link_kind, const char* link_data);
int SetUniQuinellaOddsItem(PageObject* page, PageTable* table, ui::Handle font, int runners, int first, int second,
                           const char* odds, ui::Color text_color, ui::Color back_color);
// kind 0: pairs and triples; kind 1: the wider odds column
PageTable* MakeOddsTable2(PageObject* page, ui::Handle font, int count, int kind);
int SetOddsItem2Ex(PageObject* page, PageTable* table, ui::Handle font, int reserved, int position, int first,
                   int second, int third, char separator, const char* odds, ui::Color text_color,
                   ui::Color back_color, std::int32_t link_kind, const char* link_data);
int SetOddsItem2(PageObject* page, PageTable* table, ui::Handle font, int reserved, int position, int first,
                 int second, int third, char separator, const char* odds, ui::Color text_color,
                 ui::Color back_color);
PageTable* MakeThreeOddsTable(PageObject* page, ui::Handle font, int runners);
int SetThreeOddsItemEx(PageObject* page, PageTable* table, ui::Handle font, int runners, int position, int first,
                       int second, int third, const char* odds, ui::Color text_color, ui::Color back_color,
                       std::int32_t link_kind, const char* link_data);
int SetThreeOddsItem(PageObject* page, PageTable* table, ui::Handle font, int runners, int position, int first,
                     int second, int third, const char* odds, ui::Color text_color, ui::Color back_color);

// --- drawing and printing --------------------------------------------------

// Paints the device rectangle (x, y, cx, cy) with the page scrolled by
// (scroll_x, scroll_y): a page point p lands on device point p - scroll.
void DrawPage(ui::DC* device, int x, int y, int cx, int cy, int scroll_x, int scroll_y, PageObject* page);
// Prints the page with its top left at (x, y) of the device, magnified by
// set_mag; colour: fills and text colours, else black on white.
void PrintPage(ui::DC* device, int x, int y, int colour, PageObject* page);
// Slot 0-31: the print font that replaces a screen font.
void set_cvfont(int slot, ui::Handle screen_font, ui::Handle print_font);
// Measures how much larger the printer draws than the screen.
void set_mag(ui::DC* printer, ui::Handle screen_font, ui::Handle print_font);
// A screen length in printer pixels.
int d2p(ui::DC* device, int value);
