// Odds tables: the folded quinella triangle, the bracket triangle, the exacta
// square and the ranked lists, in the racing authority's bracket colours.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "page_impl.h"
#include "tfbase/bracket.h"

using namespace tfcanvas;

namespace {

// Text and fill colour of one cell, kept as a pair so that a lookup by bracket gives both and they
// reach the table calls together.
struct BracketColour {
    ui::Color text, back;
};
constexpr ui::Color white = 0xFFFFFF, black = 0x000000;
// Indexed by bracket number, so the order of the entries matters. Red sits in the low byte, which
// is why 0xFF0000 is blue here.
constexpr BracketColour bracket_colours[9] = {
    {white, white},     // none
    {black, white},     // 1
    {white, black},     // 2
    {white, 0x0000FF},  // 3 red
    {white, 0xFF0000},  // 4 blue
    {black, 0x00FFFF},  // 5 yellow
    {white, 0x008000},  // 6 green
    {white, 0x0080FF},  // 7 orange
    {black, 0xF9D6FF},  // 8 pink
};
constexpr ui::Color grey = 0x7B7D7B;

// Values for the align and frame arguments of the table calls. align_right and frame_flat are both
// 2 but go to different parameters, align first.
constexpr int align_centre = 1, align_right = 2, frame_flat = 2;
constexpr int max_runners = 18;
constexpr int max_exacta_runners = 36;

// A bracket outside 0 to 8 falls back to entry 0, so the lookup stays inside the array; the text
// is then white on white and cannot be read.
const BracketColour& colours(int bracket) {
    return bracket_colours[bracket >= 0 && bracket <= 8 ? bracket : 0];
}

// Callers use c_str() on the returned temporary, so that pointer holds only until the end of the
// full call expression it is written in.
std::string number(const char* format, int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A heading over a column pair, in a bracket's colours.
void heading(PageObject* page, PageTable* t, ui::Handle font, int bracket, int label, int column, int row) {
    const BracketColour& c = colours(bracket);
    SetTableItemEx(page, t, font, c.text, c.back, column, column + 1, row, align_centre, frame_flat,
                   number("%2d", label).c_str(), 0, nullptr);
}

// Fills the left column of a pair; the odds go later into the column to its right on the same row.
// bracket picks the colours and label is the number shown: they differ in the runner tables and
// are equal in the bracket table.
void number_cell(PageObject* page, PageTable* t, ui::Handle font, int bracket, int label, int column, int row) {
    const BracketColour& c = colours(bracket);
    SetTableItem(page, t, font, c.text, c.back, column, row, align_right, frame_flat, number("%2d", label).c_str(), 0,
                 nullptr);
}

int grey_cell(PageObject* page, PageTable* t, ui::Handle font, int column, int row, const char* text) {
    return SetTableItem(page, t, font, white, grey, column, row, align_centre, frame_flat, text, 0, nullptr);
}

int odds_cell(PageObject* page, PageTable* t, ui::Handle font, int column, int row, const char* odds,
              ui::Color text_color, ui::Color back_color, std::int32_t link_kind, const char* link_data) {
    return SetTableItem(page, t, font, text_color, back_color, column, row, align_right, frame_flat, odds, link_kind,
                        link_data);
}

// The column count comes from the size of widths. NewLine is called only once a table exists, so a
// failed MakeTable adds no line, and the caller has to test for null before filling cells.
PageTable* make(PageObject* page, ui::Handle font, int rows, const std::vector<int>& widths) {
    PageTable* t = MakeTable(page, font, rows, static_cast<int>(widths.size()), widths.data());
    if (t) NewLine(page);
    return t;
}

// Builds the widths of a table made of equal column groups, for example {2, 4} three times gives
// 2, 4, 2, 4, 2, 4. Zero times gives an empty list.
std::vector<int> repeated(std::initializer_list<int> group, int times) {
    std::vector<int> w;
    for (int i = 0; i < times; ++i) w.insert(w.end(), group);
    return w;
}

// Rows of a list of count entries in groups of 20 with at most max groups:
// when the groups run out, every group grows to hold its share. The share is
// the exact ceiling, so the last entry always has a row.
void list_shape(int count, int max_groups, int& groups, int& rows) {
    // 45 entries give 3 groups of 20 plus the heading row. 816 entries with max_groups 20 would
    // need 41 groups, so rows becomes 835 / 20 + 1 = 42 and 20 groups of 41 hold 820.
    groups = count > 0 ? (count + 19) / 20 : 0;
    rows = 21;
    if (groups > max_groups) {
        rows = (count + max_groups - 1) / max_groups + 1;
        groups = max_groups;
    }
}

// Group and row of entry position of a list; false for a position the list
// has no row for (a negative one would land on the heading row).
bool list_slot(const PageTable* t, int position, int& group, int& row) {
    // The test on rows also keeps per_group from being zero in the division below. On false, group
    // and row are left unset and must not be read.
    if (position < 0 || !t || t->rows < 2) return false;
    // The group size is read back from the table, so the setters follow whatever list_shape chose
    // without knowing the count. Entries run down a group, then on to the next: with 21 rows,
    // position 45 is group 2, row 6.
    const int per_group = t->rows - 1;
    group = position / per_group;
    row = position % per_group + 1;
    return true;
}

// Lower block of the folded triangle: heading row and column of runner h.
int quinella_row(int h) { return 11 + (h - 9); }
// Runner h shares its column pair with runner 17 - h of the upper block: 9 lies under 8 at column
// 14, 16 under 1 at column 0. With 18 runners the upper list ends at row h + 1 and this heading
// sits at h + 2, so the two just miss each other.
int quinella_col(int h) { return 14 - 2 * (h - 9); }
// The same fold for brackets: k lies under 9 - k. Bracket 5 starts at row 6 below bracket 4, whose
// list ends at row 5 when there are 8 brackets.
int bracket_row(int k) { return 6 + (k - 5); }
int bracket_col(int k) { return 6 - 2 * (k - 5); }

}  // namespace

namespace tfcanvas {

// The field size n comes first and the runner h second; swapping them still compiles.
int bracket_of(int n, int h) { return frame_of(n, h); }

}  // namespace tfcanvas

// --- quinella and quinella place -----------------------------------------------

PageTable* MakeQuinellaOddsTableEx(PageObject* page, ui::Handle font, int n, int kind) {
    if (!page || (kind != 0 && kind != 1)) return nullptr;
    // The folded triangle has room for 18 runners; more would overwrite cells.
    if (n > max_runners) return nullptr;
    // Eight column pairs, the odds column wider for kind 1. Rows 0 to 20 hold the two folded
    // blocks, and rows 21 and 22 hold the pair 17-18.
    PageTable* t = make(page, font, 23, repeated({2, kind == 0 ? 4 : 9}, 8));
    if (!t) return nullptr;
    // Stops at n - 1 because the last runner has no higher partner and so gets no heading. With n
    // below 2 the table stays empty.
    for (int h = 1; h <= std::min(8, n - 1); ++h) {
        heading(page, t, font, bracket_of(n, h), h, 2 * (h - 1), 0);
        for (int j = h + 1; j <= n; ++j) number_cell(page, t, font, bracket_of(n, j), j, 2 * (h - 1), j - h);
    }
    if (n > 8) {
        // Ends at runner 16 at the latest: quinella_col(17) would be -2, so 17 is placed by hand
        // below.
        for (int h = 9; h < std::min(n, 17); ++h) {
            heading(page, t, font, bracket_of(n, h), h, quinella_col(h), quinella_row(h));
            for (int j = h + 1; j <= n; ++j)
                number_cell(page, t, font, bracket_of(n, j), j, quinella_col(h), quinella_row(h) + (j - h));
        }
    }
    if (n > 17) {
        // Goes under runner 16, whose list ends at row 20 in the same column pair.
        heading(page, t, font, bracket_of(n, 17), 17, 0, 21);
        number_cell(page, t, font, bracket_of(n, 18), 18, 0, 22);
    }
    return t;
}

PageTable* MakeQuinellaOddsTable(PageObject* page, ui::Handle font, int n) {
    return MakeQuinellaOddsTableEx(page, font, n, 0);
}

PageTable* MakeWideOddsTable(PageObject* page, ui::Handle font, int n) {
    return MakeQuinellaOddsTableEx(page, font, n, 1);
}

int SetQuinellaOddsItemEx(PageObject* page, PageTable* table, ui::Handle font, int n, int first, int second,
                          const char* odds, ui::Color text_color, ui::Color back_color, std::int32_t link_kind,
                          const char* link_data) {
    // Only ascending pairs are accepted: 5-3 returns 0, so the caller has to put the lower number
    // first.
    if (!(0 < first && first < second && second <= n)) return 0;
    const int h = first, j = second;
    int column, row;
    if (h <= 8) {
        // Must mirror the layout of MakeQuinellaOddsTableEx, one column right of the number cell:
        // 3-7 goes to column 5, row 4, beside the 7 at column 4.
        column = 2 * h - 1;
        row = j - h;
    } else if (h <= 16) {
        // Lower block: 10-12 goes to column 13, row 14, two rows below the heading of 10 at row
        // 12.
        column = quinella_col(h) + 1;
        row = quinella_row(h) + (j - h);
    } else {
        column = 1;
        row = 22;
    }
    return odds_cell(page, table, font, column, row, odds, text_color, back_color, link_kind, link_data);
}

int SetQuinellaOddsItem(PageObject* page, PageTable* table, ui::Handle font, int n, int first, int second,
                        const char* odds, ui::Color text_color, ui::Color back_color) {
    return SetQuinellaOddsItemEx(page, table, font, n, first, second, odds, text_color, back_color, 0, nullptr);
}

// --- bracket quinella ------------------------------------------------------------

PageTable* MakeBQuinellaOddsTable(PageObject* page, ui::Handle font, int n) {
    PageTable* t = make(page, font, 11, repeated({2, 4}, 4));
    if (!t) return nullptr;
    // The bracket of the last runner is taken as the number of brackets in use, here and in the
    // setter, so both need the same n.
    const int brackets = bracket_of(n, n);
    for (int k = 1; k <= std::min(4, brackets); ++k) {
        heading(page, t, font, k, k, 2 * (k - 1), 0);
        // Starts at k itself, unlike the runner triangle, because a pair within one bracket is a
        // valid entry; 1-1 is at row 1.
        for (int m = k; m <= brackets; ++m) number_cell(page, t, font, m, m, 2 * (k - 1), m - k + 1);
    }
    for (int k = 5; k <= brackets; ++k) {
        heading(page, t, font, k, k, bracket_col(k), bracket_row(k));
        for (int m = k; m <= brackets; ++m)
            number_cell(page, t, font, m, m, bracket_col(k), bracket_row(k) + 1 + (m - k));
    }
    return t;
}

int SetBQuinellaOddsItemEx(PageObject* page, PageTable* table, ui::Handle font, int n, int first, int second,
                           const char* odds, ui::Color text_color, ui::Color back_color, std::int32_t link_kind,
                           const char* link_data) {
    const int brackets = bracket_of(n, n);
    // Equal brackets pass, but a descending pair returns 0. The limit is the number of brackets,
    // not of runners.
    if (!(0 < first && first <= second && second <= brackets)) return 0;
    const int k = first, m = second;
    // From bracket 5 on, the cell lies in the lower block: 6-8 goes to column 4 + 1 = 5, row 7 + 1
    // + 2 = 10.
    const int column = k <= 4 ? 2 * k - 1 : bracket_col(k) + 1;
    const int row = k <= 4 ? m - k + 1 : bracket_row(k) + 1 + (m - k);
    return odds_cell(page, table, font, column, row, odds, text_color, back_color, link_kind, link_data);
}

int SetBQuinellaOddsItem(PageObject* page, PageTable* table, ui::Handle font, int n, int first, int second,
                         const char* odds, ui::Color text_color, ui::Color back_color) {
    return SetBQuinellaOddsItemEx(page, table, font, n, first, second, odds, text_color, back_color, 0, nullptr);
}

// --- exacta ------------------------------------------------------------------------

PageTable* MakeUniQuinellaOddsTable(PageObject* page, ui::Handle font, int n) {
    if (!page || n < 0 || n > max_exacta_runners) return nullptr;
    // One column pair for each first runner and one row for each second runner, plus the heading
    // row. Order matters in this bet, so the full square is needed instead of a triangle.
    PageTable* t = make(page, font, n + 1, repeated({2, 6}, n));
    if (!t) return nullptr;
    for (int a = 1; a <= n; ++a) {
        heading(page, t, font, bracket_of(n, a), a, 2 * (a - 1), 0);
        for (int j = 1; j <= n; ++j) number_cell(page, t, font, bracket_of(n, j), j, 2 * (a - 1), j);
    }
    return t;
}

int SetUniQuinellaOddsItemEx(PageObject* page, PageTable* table, ui::Handle font, int n, int first, int second,
                             const char* odds, ui::Color text_color, ui::Color back_color, std::int32_t link_kind,
                             const char* link_data) {
    // Either order is accepted. Equal numbers pass as well, as the table has a row for them.
    if (first < 1 || first > n || second < 1 || second > n) return 0;
    // 3-5 goes to column 5, row 5, while 5-3 goes to column 9, row 3.
    return odds_cell(page, table, font, 2 * first - 1, second, odds, text_color, back_color, link_kind, link_data);
}

int SetUniQuinellaOddsItem(PageObject* page, PageTable* table, ui::Handle font, int n, int first, int second,
                           const char* odds, ui::Color text_color, ui::Color back_color) {
    return SetUniQuinellaOddsItemEx(page, table, font, n, first, second, odds, text_color, back_color, 0, nullptr);
}

// --- ranked lists --------------------------------------------------------------------

PageTable* MakeOddsTable2(PageObject* page, ui::Handle font, int count, int kind) {
    if (!page || (kind != 0 && kind != 1)) return nullptr;
    int groups, rows;
    // Kind 1 has the wider odds column and is allowed fewer groups, 9 instead of 15, before the
    // rows start to grow. 306 entries of kind 0 would need 16 groups, so they become 15 groups
    // with 22 rows.
    list_shape(count, kind == 0 ? 15 : 9, groups, rows);
    PageTable* t = make(page, font, rows, repeated({8, kind == 0 ? 6 : 9}, groups));
    if (!t) return nullptr;
    for (int g = 0; g < groups; ++g) {
        grey_cell(page, t, font, 2 * g, 0, "No");
        grey_cell(page, t, font, 2 * g + 1, 0, "ｵｯｽﾞ");
    }
    return t;
}

int SetOddsItem2Ex(PageObject* page, PageTable* table, ui::Handle font, int /*reserved*/, int position, int first,
                   int second, int third, char separator, const char* odds, ui::Color text_color,
                   ui::Color back_color, std::int32_t link_kind, const char* link_data) {
    int group, row;
    // position counts from 0. list_slot comes last and also rejects a null table; group and row
    // are set only if it returns true.
    if (first <= 0 || second <= 0 || !list_slot(table, position, group, row)) return 0;
    char label[48];
    // A third of 0 marks a pair and leaves out the second separator, so 3 and 12 with '-' read "
    // 3-12".
    if (third != 0)
        std::snprintf(label, sizeof label, "%2d%c%2d%c%2d", first, separator, second, separator, third);
    else
        std::snprintf(label, sizeof label, "%2d%c%2d", first, separator, second);
    // The label is written before the odds. If it fails, the odds are not tried; if the odds fail,
    // the label is already in place although the result is 0.
    if (!grey_cell(page, table, font, 2 * group, row, label)) return 0;
    if (!odds_cell(page, table, font, 2 * group + 1, row, odds, text_color, back_color, link_kind, link_data))
        return 0;
    return 1;
}

int SetOddsItem2(PageObject* page, PageTable* table, ui::Handle font, int reserved, int position, int first,
                 int second, int third, char separator, const char* odds, ui::Color text_color,
                 ui::Color back_color) {
    return SetOddsItem2Ex(page, table, font, reserved, position, first, second, third, separator, odds, text_color,
                          back_color, 0, nullptr);
}

PageTable* MakeThreeOddsTable(PageObject* page, ui::Handle font, int n) {
    if (!page) return nullptr;
    // A field has at most 18 runners; the count of a larger n would not fit
    // an int.
    n = std::min(n, max_runners);
    // The number of unordered triples of n runners: 16 * 17 * 18 / 6 = 816 for 18. Fewer than 3
    // runners give a count of 0 and so no groups.
    const int count = n >= 3 ? (n - 2) * (n - 1) * n / 6 : 0;
    int groups, rows;
    list_shape(count, 20, groups, rows);
    PageTable* t = make(page, font, rows, repeated({2, 2, 2, 4}, groups));
    if (!t) return nullptr;
    for (int g = 0; g < groups; ++g) {
        grey_cell(page, t, font, 4 * g, 0, "No");
        grey_cell(page, t, font, 4 * g + 1, 0, "No");
        grey_cell(page, t, font, 4 * g + 2, 0, "No");
        grey_cell(page, t, font, 4 * g + 3, 0, "ｵｯｽﾞ");
    }
    return t;
}

int SetThreeOddsItemEx(PageObject* page, PageTable* table, ui::Handle font, int n, int position, int first,
                       int second, int third, const char* odds, ui::Color text_color, ui::Color back_color,
                       std::int32_t link_kind, const char* link_data) {
    int group, row;
    if (first <= 0 || second <= 0 || !list_slot(table, position, group, row)) return 0;
    const int col = 4 * group;
    if (!grey_cell(page, table, font, col, row, number("%d", first).c_str())) return 0;
    // The second and third runners take their bracket colours, which depend on the field size n;
    // the first stays grey like the headings.
    const BracketColour& b2 = colours(bracket_of(n, second));
    const BracketColour& b3 = colours(bracket_of(n, third));
    int ok = SetTableItem(page, table, font, b2.text, b2.back, col + 1, row, align_centre, frame_flat,
                          number("%d", second).c_str(), 0, nullptr);
    // Combined with &= so that the remaining cells are still written when an earlier one fails;
    // only a failure of the first cell above returns at once.
    ok &= SetTableItem(page, table, font, b3.text, b3.back, col + 2, row, align_centre, frame_flat,
                       number("%d", third).c_str(), 0, nullptr);
    ok &= odds_cell(page, table, font, col + 3, row, odds, text_color, back_color, link_kind, link_data);
    // Success only when the entry was written.
    return ok;
}

// Passes link kind 0 and no link data, so the odds cell is written without a link.
int SetThreeOddsItem(PageObject* page, PageTable* table, ui::Handle font, int n, int position, int first,
                     int second, int third, const char* odds, ui::Color text_color, ui::Color back_color) {
    return SetThreeOddsItemEx(page, table, font, n, position, first, second, third, odds, text_color, back_color, 0,
                              nullptr);
}
