// Page building: lines, texts, tables, bitmaps, pedigrees, nested pages,
// links and the limits callers can run into.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "canvas_env.h"

namespace {

using canvas_test::cell;
using canvas_test::gothic;

// Pages start from a line spacing of 0. SetLineSpace takes no page, so its value outlives a page;
// it is reset on both sides of a test to keep a changed spacing out of the next one.
class PageTest : public testing::Test {
protected:
    void SetUp() override {
        font = gothic().handle();
        SetLineSpace(0);
        page = NewPageObject(nullptr, 0xFFFFFF, 0xFFFFFF, 0x808080);
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override {
        DeletePageObject(page);
        SetLineSpace(0);
    }
    // Measures with the fixture's font and no device. GetStringSize packs both results into 64
    // bits, the width in the low half and the height in the high half.
    ui::Size size_of(const char* text) {
        std::int64_t s = GetStringSize(nullptr, font, text);
        return {static_cast<int>(s & 0xFFFFFFFF), static_cast<int>(s >> 32)};
    }
    ui::Handle font = 0;
    PageObject* page = nullptr;
};

// Uses a page of its own for each spacing. The spacing is added once per NewLine, including the
// first, so with spacing 4 the three lines come to 4 + text height + 4 + 2 + 4.
TEST_F(PageTest, LinesStackTheirHeightsAndTheLineSpacing) {
    for (int spacing : {0, 4}) {
        SCOPED_TRACE(spacing);
        PageObject* p = NewPageObject(nullptr, 0xFFFFFF, 0xFFFFFF, 0x808080);
        EXPECT_EQ(SetLineSpace(spacing), spacing);
        ASSERT_EQ(NewLine(p), 1);
        EXPECT_EQ(GetPageHeight(p), spacing);
        EXPECT_EQ(GetPageWidth(p), 0);
        ui::Size a = size_of("出馬表"), b = size_of("京都11R");
        ASSERT_EQ(SetString(p, "出馬表", 0, font, 0, nullptr), 1);
        ASSERT_EQ(SetString(p, "京都11R", 0, font, 0, nullptr), 1);
        ASSERT_EQ(NewLine(p), 1);
        SetLineHorzLine(p);
        ASSERT_EQ(NewLine(p), 1);
        // Text line, then a rule line of height 2, each after the spacing.
        EXPECT_EQ(GetPageWidth(p), a.cx + b.cx);
        EXPECT_EQ(GetPageHeight(p), spacing + a.cy + spacing + 2 + spacing);
        DeletePageObject(p);
    }
}

// Every call in the first group needs a current line to work in, or links to return, and this page
// has neither. The second group passes null where a handle is expected.
TEST_F(PageTest, NullHandlesAndItemsBeforeTheFirstLineAreRefused) {
    const int widths[] = {4};
    // Nothing to put an item in before the first line.
    EXPECT_EQ(SetString(page, "a", 0, font, 1, "x"), 0);
    EXPECT_EQ(SetLineHorzLine(page), 0);
    EXPECT_EQ(MakeTable(page, font, 1, 1, widths), nullptr);
    EXPECT_EQ(MakePedigreeTable(page, font), nullptr);
    EXPECT_EQ(BeginDTable(page), nullptr);
    EXPECT_EQ(MakeQuinellaOddsTable(page, font, 8), nullptr);
    EXPECT_EQ(GetFirstLink(page), nullptr);
    // A refused item must not start a line on its own account.
    EXPECT_TRUE(page->lines.empty());

    EXPECT_EQ(NewLine(nullptr), 0);
    EXPECT_EQ(SetString(nullptr, "a", 0, font, 0, nullptr), 0);
    EXPECT_EQ(MakeTable(nullptr, font, 1, 1, widths), nullptr);
    EXPECT_EQ(GetPageWidth(nullptr), 0);
    EXPECT_EQ(GetPageHeight(nullptr), 0);
    EXPECT_EQ(IsLinkPoint(nullptr, 0, 0), 0);
    EXPECT_EQ(GetPageObjectUserArea(nullptr, 0), 0);
    // These two calls give no result to check; the test needs them to return without touching the
    // null first argument.
    DrawPage(nullptr, 0, 0, 10, 10, 0, 0, page);
    PrintPage(nullptr, 0, 0, 1, page);
}

// An empty string and a null pointer both become an item with one blank, which keeps a measurable
// width. A link depends on the kind: the null text has data "H002" but kind 0, so three strings
// give two links.
TEST_F(PageTest, EmptyTextShowsOneBlankAndLinksOnlyWithAKind) {
    ASSERT_EQ(NewLine(page), 1);
    ASSERT_EQ(SetString(page, "", 0, font, 1, "H001"), 1);
    ASSERT_EQ(SetString(page, nullptr, 0, font, 0, "H002"), 1);
    ASSERT_EQ(SetStringEx(page, "ゴールド", 0xFF, font, 3, "S123", "extra"), 1);
    NewLine(page);
    ASSERT_EQ(page->links.size(), 2u);
    auto& items = page->lines[0].items;
    auto& blank = static_cast<TextItem&>(*items[0]);
    EXPECT_EQ(blank.text, " ");
    EXPECT_EQ(blank.rect.width(), size_of(" ").cx);
    const PageLink* l = GetFirstLink(page);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->text, " ");
    EXPECT_STREQ(l->data, "H001");
    EXPECT_EQ(l->rect, blank.rect);
    // GetNextLink takes no page and continues the walk begun by the last GetFirstLink, so the
    // order of these calls matters.
    l = GetNextLink();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->kind, 3);
    EXPECT_EQ(l->text, "ゴールド");
    EXPECT_STREQ(l->extra, "extra");
    // The linkless blank still occupies items[1], so the second link belongs to items[2].
    EXPECT_EQ(l->rect, static_cast<TextItem&>(*items[2]).rect);
    EXPECT_EQ(GetNextLink(), nullptr);
}

// The same text goes into data and extra, which share the limit. In the third case 18 digits and a
// two-byte character make 20 bytes, so the character is dropped and 18 bytes remain; in the fourth
// 17 + 2 = 19 just fits.
TEST_F(PageTest, LinkTextsLongerThanTheirFieldAreCutOnACharacterBoundary) {
    ASSERT_EQ(NewLine(page), 1);
    struct Case {
        const char* data;
        const char* kept;
    };
    // 19 bytes fit; a double-byte character that would straddle byte 19 goes
    // whole.
    const Case cases[] = {
        {"1234567890123456789", "1234567890123456789"},
        {"12345678901234567890123", "1234567890123456789"},
        {"123456789012345678表", "123456789012345678"},
        {"12345678901234567表", "12345678901234567表"},
    };
    for (const auto& c : cases) ASSERT_EQ(SetStringEx(page, "x", 0, font, 1, c.data, c.data), 1);
    // Must hold before the loop below, which indexes links by case number.
    ASSERT_EQ(page->links.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(page->links[i]->data, cases[i].kept);
        EXPECT_STREQ(page->links[i]->extra, cases[i].kept);
    }
}

// Column widths are given in units, where a unit is the average half-width character of the sample
// plus one pixel. The text before the table shifts it right by the width of that text.
TEST_F(PageTest, TableCellsFollowTheUnitOfTheFont) {
    ASSERT_EQ(NewLine(page), 1);
    ASSERT_EQ(SetString(page, "左", 0, font, 0, nullptr), 1);
    const int lead = size_of("左").cx;
    const int widths[] = {2, 4, 3};
    PageTable* t = MakeTable(page, font, 2, 3, widths);
    ASSERT_NE(t, nullptr);
    ui::Size sample = size_of("漢字漢字漢字");
    // Six full-width characters count as twelve halves, hence the division by 12.
    const int unit = sample.cx / 12 + 1, h = sample.cy;
    // Each column adds 6 pixels and each row 6, with 2 more at the end. With a unit of 9 and a
    // height of 16 the table would be 9 * 9 + 20 = 101 wide and 2 * 22 + 2 = 46 high.
    EXPECT_EQ(t->rect, (ui::Rect{lead, 0, lead + 9 * unit + 18 + 2, 2 * (h + 6) + 2}));
    EXPECT_EQ(cell(t, 0, 0).rect, (ui::Rect{lead + 4, 4, lead + 4 + 2 * unit, 4 + h}));
    EXPECT_EQ(cell(t, 1, 0).rect.left, lead + 4 + 2 * unit + 6);
    // The third column starts after 2 + 4 = 6 units and two gaps of 6 pixels; the second row
    // starts one text height and one gap below the first.
    EXPECT_EQ(cell(t, 2, 1).rect, (ui::Rect{lead + 4 + 6 * unit + 12, 4 + h + 6, lead + 4 + 9 * unit + 12, 4 + 2 * h + 6}));
    EXPECT_FALSE(cell(t, 0, 0).used);
    NewLine(page);
    EXPECT_EQ(GetPageWidth(page), t->rect.right);
    EXPECT_EQ(GetPageHeight(page), t->rect.bottom);
}

// A spanning cell lives in its leftmost column. The cells it covers are emptied and lose their
// links, while the spanning cell's own link stays as wide as that first column.
TEST_F(PageTest, SpanningCellsAndRefusedAddresses) {
    ASSERT_EQ(NewLine(page), 1);
    const int widths[] = {2, 4, 4, 4};
    PageTable* t = MakeTable(page, font, 2, 4, widths);
    ASSERT_NE(t, nullptr);
    // Fills a cell that the span below will cover, so that the removal of its text and link can be
    // seen.
    ASSERT_EQ(SetTableItem(page, t, 0, 0, 0xFFFFFF, 2, 0, 0, 0, "covered", 1, "C"), 1);
    // Columns 3 down to 1: one cell over columns 1 to 3 in the table's font.
    ASSERT_EQ(SetTableItemEx(page, t, 0, 0, 0xFFFFFF, 3, 1, 0, 1, 2, "見出し", 4, "R1"), 1);
    const auto& head = cell(t, 1, 0);
    EXPECT_TRUE(head.used);
    EXPECT_EQ(head.font, font);
    // Row 1 has no spans, so its cells give the plain column edges to compare with.
    EXPECT_EQ(head.rect.left, cell(t, 1, 1).rect.left);
    EXPECT_EQ(head.rect.right, cell(t, 3, 1).rect.right);
    EXPECT_FALSE(cell(t, 2, 0).used);
    EXPECT_FALSE(cell(t, 3, 0).used);
    // The link keeps the first column's own rectangle; the covered cell's
    // link is gone with its text.
    ASSERT_EQ(page->links.size(), 1u);
    EXPECT_EQ(page->links[0]->rect, head.own);
    EXPECT_LT(head.own.right, head.rect.right);
    EXPECT_EQ(IsLinkPoint(page, cell(t, 2, 0).rect.left + 1, head.rect.top + 1), 0);

    struct Refused {
        const char* what;
        int first, last, row;
    };
    // Columns and rows count from 0, so an index equal to the count is already outside. The span
    // from 2 to 4 begins inside and is refused as a whole.
    const Refused refused[] = {{"row equal to the row count", 0, 0, 2},
                               {"negative row", 0, 0, -1},
                               {"negative column", -1, 0, 0},
                               {"column equal to the column count", 4, 4, 0},
                               {"span past the last column", 2, 4, 0}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(SetTableItemEx(page, t, 0, 0, 0, r.first, r.last, r.row, 0, 0, "x", 0, nullptr), 0);
    }
    EXPECT_EQ(SetTableItem(page, nullptr, 0, 0, 0, 0, 0, 0, 0, "x", 0, nullptr), 0);
    EXPECT_EQ(SetTableItem(nullptr, t, 0, 0, 0, 0, 0, 0, 0, "x", 0, nullptr), 0);
    PageTable* ped = MakePedigreeTable(page, font);
    // A pedigree table has its own kind of cells, and the grid setter refuses it.
    EXPECT_EQ(SetTableItem(page, ped, 0, 0, 0, 0, 0, 0, 0, "x", 0, nullptr), 0);
}

// Writing a cell a second time replaces its link as well as its text and shrinks a former span
// back to the cell's own rectangle. A link left from "12.5" would still answer at the same point.
TEST_F(PageTest, ACellSetAgainFollowsOnlyItsNewLink) {
    ASSERT_EQ(NewLine(page), 1);
    const int widths[] = {6, 6};
    PageTable* t = MakeTable(page, font, 1, 2, widths);
    ASSERT_EQ(SetTableItemEx(page, t, 0, 0, 0xFFFFFF, 0, 1, 0, 0, 0, "12.5", 13, "old"), 1);
    ASSERT_EQ(SetTableItem(page, t, 0, 0, 0xFFFFFF, 0, 0, 2, 0, "8.1", 13, "new"), 1);
    ASSERT_EQ(SetTableItem(page, t, 0, 0, 0xFFFFFF, 1, 0, 2, 0, "", 13, "none"), 1);
    const auto& c = cell(t, 0, 0);
    EXPECT_EQ(c.text, "8.1");
    EXPECT_EQ(c.align, 2);
    EXPECT_EQ(c.rect, c.own) << "no longer spanning";
    PageLinkInfo info{};
    ASSERT_EQ(GetLinkData(page, c.rect.left + 1, c.rect.top + 1, &info), 1);
    EXPECT_STREQ(info.data, "new");
    EXPECT_STREQ(info.text, "8.1");
    // An empty cell text gives no link, whatever its kind.
    EXPECT_EQ(IsLinkPoint(page, cell(t, 1, 0).rect.left + 1, c.rect.top + 1), 0);
    // Three writes with a kind and data leave one link: "old" was replaced and the empty text made
    // none.
    EXPECT_EQ(page->links.size(), 1u);
}

// The bitmap is named by its handle written out as decimal text. A nonzero reserved argument, an
// unknown number and text that is no number are refused, and the line stays without items.
TEST_F(PageTest, BitmapsNeedAKnownHandleAndAZeroReservedArgument) {
    ASSERT_EQ(NewLine(page), 1);
    ui::Bitmap bmp(40, 25);
    const std::string handle = std::to_string(bmp.handle());
    EXPECT_EQ(SetImage(page, handle.c_str(), "写真", 1, 5, "P1"), 0);
    EXPECT_EQ(SetImage(page, "123456789", "写真", 0, 5, "P1"), 0);
    EXPECT_EQ(SetImage(page, "abc", "写真", 0, 5, "P1"), 0);
    EXPECT_TRUE(page->lines[0].items.empty());
    ASSERT_EQ(SetString(page, "前", 0, font, 0, nullptr), 1);
    ASSERT_EQ(SetImage(page, handle.c_str(), "写真", 0, 5, "P1"), 1);
    auto& item = static_cast<ImageItem&>(*page->lines[0].items[1]);
    const int x = size_of("前").cx;
    EXPECT_EQ(item.rect, (ui::Rect{x, 0, x + 40, 25}));
    EXPECT_EQ(page->lines[0].width, x + 40);
    // The line is as high as its tallest item, whether that is the picture or the text.
    EXPECT_EQ(page->lines[0].height, std::max(25, size_of("前").cy));
    PageLinkInfo info{};
    // The picture is 40 by 25, so its last pixel is at offset 39, 24; the right and bottom edges
    // belong to the outside.
    ASSERT_EQ(GetLinkData(page, x + 39, 24, &info), 1);
    EXPECT_EQ(info.kind, 5);
    EXPECT_STREQ(info.text, "写真");
    EXPECT_EQ(IsLinkPoint(page, x + 40, 24), 0) << "the right edge lies outside";
}

// The 14 cells are three generations of 2, 4 and 8, numbered column by column from the top. Cell i
// has its parents at 2 * i + 2 and 2 * i + 3, so cell 0 spans cells 2 and 3, and cell 2 spans
// cells 6 and 7.
TEST_F(PageTest, PedigreeCellsSpanTheirParents) {
    ASSERT_EQ(NewLine(page), 1);
    ASSERT_EQ(SetString(page, "前", 0, font, 0, nullptr), 1);
    PageTable* t = MakePedigreeTable(page, font);
    ASSERT_NE(t, nullptr);
    ui::Size s = size_of("漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢漢");
    // The width is three texts, two gaps of 6 and a margin of 4 at both sides, giving 20. The
    // height is eight rows, seven gaps of 6 and the same margins, giving 50.
    EXPECT_EQ(t->rect, (ui::Rect{0, 0, 3 * s.cx + 20, 8 * s.cy + 50})) << "from x 0, not after the text";
    EXPECT_EQ(page->lines[0].width, 3 * s.cx + 20);
    ASSERT_EQ(t->pedigree.size(), 14u);
    auto r = [&](int i) { return t->pedigree[static_cast<std::size_t>(i)].rect; };
    // A first-generation cell covers four of the eight rows and the three gaps between them, hence
    // the 18.
    EXPECT_EQ(r(0), (ui::Rect{4, 4, 4 + s.cx, 4 + 4 * s.cy + 18}));
    EXPECT_EQ(r(2).left, 4 + s.cx + 6);
    EXPECT_EQ(r(6).left, 4 + 2 * (s.cx + 6));
    // Each cell covers the two cells to its right.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r(i).top, r(2 * i + 2).top);
        EXPECT_EQ(r(i).bottom, r(2 * i + 3).bottom);
    }
    EXPECT_EQ(r(13).bottom, t->rect.bottom - 4);

    EXPECT_EQ(SetPedigreeTableItem(page, t, 0, 0, 14, "x", 0, nullptr), 0);
    EXPECT_EQ(SetPedigreeTableItem(page, t, 0, 0, -1, "x", 0, nullptr), 0);
    // The plain setter takes no background, so the cell gets the page's current one. The colour
    // has to be changed before the cell is set for the check below to see it.
    ResetPageBkColor(page, 0xEEEEEE);
    ASSERT_EQ(SetPedigreeTableItem(page, t, 0, 0xFF, 0, "エイシンバラギモン\n1991 青鹿毛", 3, "S0001"), 1);
    EXPECT_EQ(t->pedigree[0].back_color, 0xEEEEEEu);
    EXPECT_EQ(t->pedigree[0].font, font);
    EXPECT_EQ(IsLinkPoint(page, r(0).left, r(0).top), 1);

    // Texts keep at most 95 bytes, never half a character.
    std::string long_text(94, 'a');
    long_text += "表";
    // 94 letters and a two-byte character make 96 bytes, one too many, so the whole character goes
    // and 94 bytes remain.
    ASSERT_EQ(SetPedigreeTableItemEx(page, t, 0, 0, 0, 1, long_text.c_str(), 0, nullptr), 1);
    EXPECT_EQ(t->pedigree[1].text, std::string(94, 'a'));

    ASSERT_EQ(NewLine(page), 1);
    PageTable* t5 = MakePedigree5Table(page, font);
    ASSERT_NE(t5, nullptr);
    EXPECT_EQ(t5->rect.height(), 32 * s.cy + 190);
    EXPECT_EQ(t5->rect.width(), 5 * s.cx + 36);
    // Half of the 32 rows with the 15 gaps of 6 between them, which makes the 90.
    EXPECT_EQ(t5->pedigree[0].rect.height(), 16 * s.cy + 90);
    // The four generations before the last have 2 + 4 + 8 + 16 = 30 cells, so index 30 is the
    // first cell that is a single row high. The last generation adds 32 and ends at index 61.
    EXPECT_EQ(t5->pedigree[30].rect.height(), s.cy);
    EXPECT_EQ(SetPedigree5TableItem(page, t5, 0, 0, 0, 61, "x", 0, nullptr), 1);
    EXPECT_EQ(SetPedigree5TableItem(page, t5, 0, 0, 0, 62, "x", 0, nullptr), 0);
    EXPECT_EQ(SetPedigree5TableItem(page, t, 0, 0, 0, 3, "x", 0, nullptr), 0) << "a three-generation table";
}

// Links are numbered from 1 in the order they were added, and where two overlap the lower number
// answers. A point outside both answers 0.
TEST_F(PageTest, OverlappingLinksAnswerTheEarlierOne) {
    ASSERT_EQ(NewLine(page), 1);
    ui::Bitmap big(100, 40), small(30, 30);
    ASSERT_EQ(SetImage(page, std::to_string(big.handle()).c_str(), "big", 0, 1, "B"), 1);
    NewLine(page);
    // A nested page's links land in the owner, over the same area as ours.
    ASSERT_EQ(SetString(page, "x", 0, font, 2, "T"), 1);
    // Moves the text's link by hand over the lower right part of the 100 by 40 picture, so that
    // the two share the area from 50, 20 up to 100, 40.
    page->links.back()->rect = {50, 20, 150, 60};
    struct Case {
        int x, y, number;
        const char* data;
    };
    // Points 99, 39 and 60, 30 are in both links and answer the first. At x 100 or y 40 the
    // picture has ended and the second answers; x 150 is the excluded right edge of the second.
    const Case cases[] = {{60, 30, 1, "B"}, {99, 39, 1, "B"}, {100, 30, 2, "T"}, {60, 40, 2, "T"},
                          {49, 19, 1, "B"}, {150, 30, 0, ""},  {0, 0, 1, "B"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        PageLinkInfo info{};
        EXPECT_EQ(IsLinkPoint(page, c.x, c.y), c.number);
        EXPECT_EQ(GetLinkData(page, c.x, c.y, &info), c.number);
        if (c.number) {
            EXPECT_STREQ(info.data, c.data);
        }
    }
}

// The walk through the links is state shared by all pages, as GetNextLink has no page argument.
// Deleting the page being walked has to end the walk, since the next link would otherwise be read
// from freed memory.
TEST_F(PageTest, LinkIterationEndsWithItsPage) {
    ASSERT_EQ(NewLine(page), 1);
    SetString(page, "a", 0, font, 1, "1");
    SetString(page, "b", 0, font, 1, "2");
    PageObject* other = NewPageObject(nullptr, 0, 0, 0);
    NewLine(other);
    SetString(other, "c", 0, font, 1, "3");
    SetString(other, "d", 0, font, 1, "4");
    ASSERT_NE(GetFirstLink(other), nullptr);
    DeletePageObject(other);
    EXPECT_EQ(GetNextLink(), nullptr) << "the deleted page is not read";
    // A new GetFirstLink starts over on another page, unaffected by the walk that was cut off.
    const PageLink* l = GetFirstLink(page);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->data, "1");
    l = GetNextLink();
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->data, "2");
    EXPECT_EQ(GetNextLink(), nullptr);
}

// Slots are numbered 0 to 7. Writes to 8 and -1 are dropped, and the values are read back
// afterwards to show that they did not spill into a neighbouring slot.
TEST_F(PageTest, UserSlotsHoldEightValues) {
    for (int i = 0; i < 8; ++i) SetPageObjectUserArea(page, i, 1000 + i);
    SetPageObjectUserArea(page, 8, 5);
    SetPageObjectUserArea(page, -1, 5);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(GetPageObjectUserArea(page, i), 1000 + i);
    EXPECT_EQ(GetPageObjectUserArea(page, 8), 0);
    EXPECT_EQ(GetPageObjectUserArea(page, -1), 0);
    // A font handle fits a slot and comes back as a font.
    SetPageObjectUserArea(page, 0, static_cast<std::int32_t>(font));
    EXPECT_EQ(ui::Font::from_handle(static_cast<ui::Handle>(GetPageObjectUserArea(page, 0))), &gothic());
}

// Measuring needs the font selected on the device, so the device's former font must be put back
// before the function returns.
TEST_F(PageTest, StringSizeMeasuresOnTheGivenDevice) {
    ui::Bitmap bmp(10, 10);
    ui::ImageDC dc(bmp);
    const ui::Font* before = dc.font();
    std::int64_t s = GetStringSize(&dc, font, "馬番ABC");
    EXPECT_EQ(dc.font(), before) << "the device keeps its font";
    dc.select_font(&gothic());
    ui::Size want = dc.text_extent("馬番ABC");
    EXPECT_EQ(s & 0xFFFFFFFF, want.cx);
    EXPECT_EQ(s >> 32, want.cy);
    // Two full-width characters count four halves and ABC three, which makes the 7.
    EXPECT_EQ(want.cx, 7 * dc.text_extent("A").cx) << "fixed pitch: a full-width character is two halves";
}

// Column pages of fixed widths: a bitmap of that size in one line.
PageObject* fill_column(DTLine* line, const ui::Bitmap& bmp, const char* link) {
    // Runs one column through its whole life: begin it on an open line, fill the page it hands
    // out, then end it. The line accepts another column after that end.
    DTColumn* col = BeginDTColumn(line, nullptr, 0xFFFFFF, 0xFFFFFF, 0x808080);
    if (!col) return nullptr;
    PageObject* p = GetDTColumnPageHandle(col);
    NewLine(p);
    // Without a link text the kind is 0, so the picture takes up room but makes no link.
    SetImage(p, std::to_string(bmp.handle()).c_str(), link, 0, link ? 1 : 0, link);
    NewLine(p);
    EndDTColumn(col);
    return p;
}

// Two lines of two columns share column widths: the first is max(100, 80) = 100 wide and the
// second max(60, 90) = 90. Line heights are set per line by the tallest column, 30 and 15.
TEST_F(PageTest, NestedPagesLayOutByTheirWidestColumns) {
    ui::Bitmap b100(100, 20), b60(60, 30), b80(80, 10), b90(90, 15);
    ASSERT_EQ(NewLine(page), 1);
    ASSERT_EQ(NewLine(page), 1);
    const int top = page->current_y;
    DTTable* dt = BeginDTable(page);
    ASSERT_NE(dt, nullptr);
    DTLine* l1 = BeginNewDTLine(dt);
    ASSERT_NE(fill_column(l1, b100, nullptr), nullptr);
    ASSERT_NE(fill_column(l1, b60, "L60"), nullptr);
    EndDTLine(l1);
    DTLine* l2 = BeginNewDTLine(dt);
    ASSERT_NE(fill_column(l2, b80, nullptr), nullptr);
    ASSERT_NE(fill_column(l2, b90, "L90"), nullptr);
    EndDTLine(l2);
    EndDTable(dt);
    EXPECT_EQ(dt->widths[0], 100);
    EXPECT_EQ(dt->widths[1], 90);
    // The right edge is 10 + 100 + 2 + 90 + 2 = 204. The line reports 212, another 8 pixels to the
    // right, matching the 8 on the left.
    EXPECT_EQ(dt->rect, (ui::Rect{8, top, 204, top + 30 + 15 + 2 * 2 + 2}));
    EXPECT_EQ(page->lines.back().width, 212);
    EXPECT_EQ(page->lines.back().height, dt->rect.height());
    NewLine(page);
    EXPECT_EQ(GetPageWidth(page), 212);

    // Columns sit 2 pixels apart from x 10, lines 2 apart from top + 2.
    const DTColumn& c12 = *dt->lines[0]->cols[1];
    const DTColumn& c22 = *dt->lines[1]->cols[1];
    // The second column starts at 10 + 100 + 2 = 112 and takes the full 90 pixels, although its
    // picture is just 60 wide.
    EXPECT_EQ(c12.rect, (ui::Rect{112, top + 2, 202, top + 32}));
    EXPECT_EQ(c22.rect, (ui::Rect{112, top + 34, 202, top + 49}));
    // Their links are the owner's too, moved to where the columns are.
    PageLinkInfo info{};
    ASSERT_NE(GetLinkData(page, 112, top + 2, &info), 0);
    EXPECT_STREQ(info.data, "L60");
    // The last pixel of the 90 by 15 picture, which checks that its link was moved by both the
    // column and the line offset.
    ASSERT_NE(GetLinkData(page, 112 + 89, top + 34 + 14, &info), 0);
    EXPECT_STREQ(info.data, "L90");
    // The link follows the picture and not the widened column, so it ends after 60 pixels.
    EXPECT_EQ(IsLinkPoint(page, 112 + 60, top + 3), 0);
    // Laying out again changes nothing.
    const auto links = page->links.size();
    // A second end must not add the nested links to the owner again or shift the columns a second
    // time.
    EndDTable(dt);
    EXPECT_EQ(page->links.size(), links);
    EXPECT_EQ(c12.rect.left, 112);
}

// A table has at most one open line, and a line at most one open column. A begin that comes too
// early returns null and leaves the open one usable, so it can still be filled and ended.
TEST_F(PageTest, ALineOrColumnBegunAgainBeforeItsEndIsRefused) {
    ui::Bitmap b50(50, 20), b70(70, 10);
    ASSERT_EQ(NewLine(page), 1);
    DTTable* dt = BeginDTable(page);
    ASSERT_NE(dt, nullptr);
    DTLine* line = BeginNewDTLine(dt);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(BeginNewDTLine(dt), nullptr) << "the first line is still being filled";
    DTColumn* col = BeginDTColumn(line, nullptr, 0xFFFFFF, 0xFFFFFF, 0x808080);
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(BeginDTColumn(line, nullptr, 0xFFFFFF, 0xFFFFFF, 0x808080), nullptr)
        << "the first column's page is still being filled";
    // The first column is whole and ends as usual.
    PageObject* p = GetDTColumnPageHandle(col);
    ASSERT_NE(p, nullptr);
    NewLine(p);
    SetImage(p, std::to_string(b50.handle()).c_str(), "L50", 0, 1, "L50");
    NewLine(p);
    EndDTColumn(col);
    ASSERT_NE(fill_column(line, b70, nullptr), nullptr) << "after the end the next column begins";
    EndDTLine(line);
    EndDTable(dt);
    // The refused line and column left no trace in the counts or widths.
    EXPECT_EQ(dt->lines_used, 1);
    EXPECT_EQ(dt->columns, 2);
    EXPECT_EQ(dt->widths[0], 50);
    EXPECT_EQ(dt->widths[1], 70);
    PageLinkInfo info{};
    // The first column starts at x 10 and 2 pixels below the table's top, so this is the first
    // pixel of its picture.
    ASSERT_NE(GetLinkData(page, 10, dt->rect.top + 2, &info), 0);
    EXPECT_STREQ(info.data, "L50");
}

// A nested table has room for 30 lines of 20 columns. Reaching the limit gives null from the begin
// call and does not spoil the layout that follows.
TEST_F(PageTest, NestedTablesRefuseLinesAndColumnsBeyondTheirRoom) {
    ASSERT_EQ(NewLine(page), 1);
    DTTable* dt = BeginDTable(page);
    ASSERT_NE(dt, nullptr);
    DTLine* line = BeginNewDTLine(dt);
    for (int c = 0; c < 20; ++c) {
        DTColumn* col = BeginDTColumn(line, nullptr, 0, 0, 0);
        ASSERT_NE(col, nullptr) << c;
        NewLine(GetDTColumnPageHandle(col));
        EndDTColumn(col);
    }
    EXPECT_EQ(BeginDTColumn(line, nullptr, 0, 0, 0), nullptr);
    EndDTLine(line);
    // Starts at 1 because the line filled with columns above already counts as the first of the
    // 30.
    for (int l = 1; l < 30; ++l) {
        DTLine* more = BeginNewDTLine(dt);
        ASSERT_NE(more, nullptr) << l;
        EndDTLine(more);
    }
    EXPECT_EQ(BeginNewDTLine(dt), nullptr);
    EndDTable(dt);
    EXPECT_EQ(dt->lines_used, 30);
    // The count comes from the fullest line; the 29 lines after it have no columns.
    EXPECT_EQ(dt->columns, 20);
    EXPECT_EQ(BeginNewDTLine(nullptr), nullptr);
    EXPECT_EQ(BeginDTColumn(nullptr, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetDTColumnPageHandle(nullptr), nullptr);
}

}  // namespace
