// The odds page's rules without a page: the colour rule, the frame colours,
// a cell's bet code, the text's column lengths and the text canvas.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tfvote/COddsPageWnd.h"

namespace {

using namespace tfvote;

constexpr ui::Color black = ui::rgb(0, 0, 0), red = ui::rgb(255, 0, 0), blue = ui::rgb(0, 0, 255),
                    green = ui::rgb(0, 128, 0);

// The values sit on both sides of each boundary, 99 against 100 and 999 against 1000, so a limit
// moved by one fails here.
TEST(OddsPageRules, TheColourRuleDecidesColourAndLink) {
    struct Case {
        int v;
        ui::Color color;
        bool link;
    };
    // INT_MAX has to be told apart before the top range is tried: by size alone it would come out
    // green with a link, like 1234.
    const Case cases[] = {{85, red, true},     {99, red, true},     {100, blue, true},   {152, blue, true},
                          {999, blue, true},   {1000, green, true}, {1234, green, true}, {0, black, false},
                          {INT_MAX, black, false}};
    for (const Case& c : cases) {
        OddsStyle s = odds_style(c.v);
        EXPECT_EQ(s.color, c.color) << c.v;
        EXPECT_EQ(s.link, c.link) << c.v;
    }
}

TEST(OddsPageRules, TwoValuedOddsTheLowDecidesTheHighColours) {
    struct Case {
        int low, high;
        ui::Color color;
        bool link;
    };
    // A low of 0 or INT_MAX makes the cell black without a link whatever the high is; otherwise
    // the high picks the colour, so 85-1234 is green though 85 alone is red.
    const Case cases[] = {{0, 1234, black, false}, {INT_MAX, 50, black, false}, {12, 85, red, true},
                          {12, 152, blue, true},   {85, 1234, green, true}};
    for (const Case& c : cases) {
        OddsStyle s = odds_style2(c.low, c.high);
        EXPECT_EQ(s.color, c.color) << c.low << "-" << c.high;
        EXPECT_EQ(s.link, c.link) << c.low << "-" << c.high;
    }
}

TEST(OddsPageRules, FrameColours) {
    // Entry 0 only fills the place before frame 1, so that a frame's number is its index; the loop
    // never compares it.
    const FrameColors want[9] = {{ui::rgb(255, 255, 255), black},    {ui::rgb(255, 255, 255), black},
                                 {black, ui::rgb(255, 255, 255)},    {ui::rgb(255, 0, 0), black},
                                 {ui::rgb(0, 0, 255), ui::rgb(255, 255, 255)}, {ui::rgb(255, 252, 49), black},
                                 {ui::rgb(0, 128, 0), ui::rgb(255, 255, 255)}, {ui::rgb(252, 121, 20), ui::rgb(255, 255, 255)},
                                 {ui::rgb(254, 214, 249), black}};
    for (int f = 1; f <= 8; ++f) {
        EXPECT_EQ(frame_colors(f).back, want[f].back) << f;
        EXPECT_EQ(frame_colors(f).text, want[f].text) << f;
    }
}

TEST(OddsPageRules, ACellsBetCode) {
    // The race code comes first, then one digit of kind and three numbers of two digits, 00 where
    // left out: 0, 07, 00, 00.
    EXPECT_EQ(cell_betcode("002008010611", 0, 7), "0020080106110070000");
    EXPECT_EQ(cell_betcode("002008010611", 2, 3, 3), "0020080106112030300");
    EXPECT_EQ(cell_betcode("002008010611", 6, 1, 2, 4), "0020080106116010204");
    EXPECT_EQ(cell_betcode("002008010611", 7, 3, 5, 7), "0020080106117030507");
}

TEST(OddsPageRules, TheTextsColumnLengths) {
    // ３連複 by number: 13 runners make 286 triples, 24 a column.
    EXPECT_EQ(trio_column_entries(13), 24);
    EXPECT_EQ(trio_column_entries(10), 20);
    EXPECT_EQ(trio_column_entries(18), 68);
    // Popularity lists: 306 exacta entries need 22 lines a column.
    EXPECT_EQ(popularity_column_lines(306, 15), 22);
    // The expected length is the quotient rounded up plus one: 300 / 15 gives 20 and so 21, while
    // 306 / 15 rounds up to 21 and so 22.
    EXPECT_EQ(popularity_column_lines(300, 15), 21);
    EXPECT_EQ(popularity_column_lines(816, 12), 69);
    EXPECT_EQ(popularity_column_lines(4896, 12), 409);
}

TEST(OddsPageRules, TheCanvasPutsTextsAndGrowsPastItsSize) {
    TextCanvas c;
    EXPECT_EQ(c.lines(), 100);
    c.put(0, 4, 2, "枠", TextCanvas::center);
    c.put(1, 7, 2, "5", TextCanvas::right);
    // Five characters in a field of four: right alignment keeps the end at column 35, so the text
    // starts at 30, one column before its field.
    c.put(1, 31, 4, "12.3|", TextCanvas::right);
    // Past the last line and column: the canvas grows, nothing is cut.
    c.put(150, 1020, 10, "0123456789", TextCanvas::left);
    std::vector<std::string> out;
    c.append(0, 150, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "    枠");
    EXPECT_EQ(out[1], "        5                     12.3|");
    EXPECT_EQ(out[2], std::string(1020, ' ') + "0123456789");
}

}  // namespace
