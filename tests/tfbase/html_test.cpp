/*
 * Checks the scanners that cut tags, rows and tables out of a page, and the helpers that read a
 * tag's values or turn markup into plain text. The scanners share one remembered position: a call
 * with a page starts at its beginning and leaves the position after the block found, and a call
 * with a null page goes on from there. So the order of calls within a test matters, and a scan of
 * another text in between needs the position saved and put back. The conversion helpers work in
 * place on a writable copy.
 */
#include "tfbase.h"
#include "win/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every test starts with no remembered position.
class Html : public ::testing::Test {
protected:
    // The position outlives a test, so it is cleared on both sides: a null page must not go on in
    // another test's text.
    void SetUp() override { set_nextpos(nullptr); }
    void TearDown() override { set_nextpos(nullptr); }
    char out[1024];
};

TEST_F(Html, RowThenEndOfTextThenNoPosition) {
    const char* page = "<TR class=x><TD>1</TD></TR>rest";
    EXPECT_EQ(get_html_tags(out, page, "tr", "/tr"), 27);
    EXPECT_STREQ(out, "<tr class=x><td>1</td></tr>");
    EXPECT_STREQ(get_nextpos(), "rest");

    // "rest" holds no row: the result is 0 and the position is cleared. Only the call after that,
    // with nowhere to start, gives -1.
    EXPECT_EQ(get_html_tags(out, nullptr, "tr", "/tr"), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(get_nextpos(), nullptr);
    EXPECT_EQ(get_html_tags(out, nullptr, "tr", "/tr"), -1);
}

TEST_F(Html, InputTagsOneAfterAnother) {
    const char* page = "a<input type=hidden name=x value=1>b<INPUT name=\"y\" value=\"2 3\">c<input>";
    EXPECT_EQ(get_html_tag_input(out, page), 34);
    EXPECT_STREQ(out, "<input type=hidden name=x value=1>");
    get_html_tag_input(out, nullptr);
    EXPECT_STREQ(out, "<input name=\"y\" value=\"2 3\">");
    get_html_tag_input(out, nullptr);
    EXPECT_STREQ(out, "<input>");
    // The last tag ended at the end of the page, so this call finds an empty rest, gives 0 and
    // clears the position.
    EXPECT_EQ(get_html_tag_input(out, nullptr), 0);
    EXPECT_EQ(get_nextpos(), nullptr);
}

TEST_F(Html, OtherTagsBeforeTheWantedOneAreSkipped) {
    const char* page = "<td class=x>v</td><!-- c --><input name=k>";
    get_html_tag_input(out, page);
    EXPECT_STREQ(out, "<input name=k>");
}

TEST_F(Html, NestedTableIsReturnedWhole) {
    const char* page = "x<table border=1><tr><td><table><tr><td>in</td></tr></table></td></tr></table>y";
    // The first "</table>" closes the inner table; the block ends when the outer one is closed.
    get_html_tags(out, page, "table", "/table");
    EXPECT_STREQ(out,
                 "<table border=1><tr><td><table><tr><td>in</td></tr></table></td></tr></table>");
    EXPECT_STREQ(get_nextpos(), "y");
}

TEST_F(Html, TableTagAlone) {
    // Without an end tag the opening tag is the whole block.
    get_html_tags(out, "a<TABLE width=9><tr>", "table", nullptr);
    EXPECT_STREQ(out, "<table width=9>");
}

TEST_F(Html, ShortBlocksAreJoinedUntilLongerThanTheMinimum) {
    // No tag: copying starts at once; each "<tr" closes a block.
    std::string text = std::string(20, 'a') + "<tr>" + std::string(30, 'b') + "<tr>" + "rest";
    // The first block has 24 bytes, not over 50, so the next 34 are added; at 58 the scan stops.
    get_html_tagsex(out, text.c_str(), nullptr, "tr", 50);
    EXPECT_EQ(std::string(out), std::string(20, 'a') + "<tr>" + std::string(30, 'b') + "<tr>");
    EXPECT_STREQ(get_nextpos(), "rest");
}

TEST_F(Html, PassThroughTagCopiesAtOnceAndStopsAtAnEarlyEndTag) {
    // The "<tr" form starts copying at once: the rest of the row we are in.
    get_html_tagsex(out, "<td>9</td></tr><tr><td>1</td></tr>", "<tr", "/tr", 0);
    EXPECT_STREQ(out, "<td>9</td></tr>");
    // A short row is joined with the next until it is long enough.
    const char* page = "<tr><td>1</td></tr><tr><td>22222</td></tr>";
    // The first row has 19 bytes, not over 20, so the second is joined to it and the whole page of
    // 42 bytes comes back.
    EXPECT_EQ(get_html_tagsex(out, page, "<tr", "/tr", 20), static_cast<int>(std::strlen(page)));
    EXPECT_STREQ(out, page);
}

TEST_F(Html, AJoinedShortRowLeavesTheFollowingRowsSeparate) {
    // The weight page's scan: a short row is joined with the next one only,
    // and every later row still comes on its own.
    const std::string shortrow = "<tr><td>-</td></tr>";
    const std::vector<std::string> rows = {
        "<tr><td>1</td><td>480</td><td>+2</td></tr>",
        "<tr><td>2</td><td>502</td><td>-4</td></tr>",
        "<tr><td>3</td><td>466</td><td>0</td></tr>",
    };
    std::string page = "<table>" + shortrow + "\n";
    for (const auto& r : rows) page += r + "\n";
    page += "</table>";

    // The short row has 19 bytes, under the minimum of 30, so the line break and the 42 bytes of
    // the first full row follow it: 62.
    EXPECT_EQ(get_html_tagsex(out, page.c_str(), "tr", "/tr", 30),
              static_cast<int>(shortrow.size() + 1 + rows[0].size()));
    EXPECT_EQ(std::string(out), shortrow + "\n" + rows[0]);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // The "<tr" form copies from the position on, so the line break between the rows leads the
        // block.
        get_html_tagsex(out, nullptr, "<tr", "/tr", 30);
        EXPECT_EQ(std::string(out), "\n" + rows[i]) << i;
    }
    // Two short rows in a row are both joined to the next one.
    const std::string two = "<tr><td>a</td></tr><tr><td>b</td></tr>" + rows[0] + rows[1];
    // Two short rows make 38 bytes, still not over 40, so a third row is needed.
    get_html_tagsex(out, two.c_str(), "tr", "/tr", 40);
    EXPECT_EQ(std::string(out), "<tr><td>a</td></tr><tr><td>b</td></tr>" + rows[0]);
    get_html_tagsex(out, nullptr, "tr", "/tr", 40);
    EXPECT_EQ(std::string(out), rows[1]);
}

TEST_F(Html, Tag2TagComparesWholeTagTexts) {
    const char* page = "<div class=a>no</div><div class=b>yes<p>x</p></div>z";
    // The whole text between the angle brackets must match, so the class=a block is passed over;
    // the _ex form below matches on the tag's name alone.
    get_html_tag2tag(out, page, "div class=b", "/div");
    EXPECT_STREQ(out, "<div class=b>yes<p>x</p></div>");
    EXPECT_STREQ(get_nextpos(), "z");
    get_html_tag2tag_ex(out, "<DIV class=a>q</Div>", "div", "/div");
    EXPECT_STREQ(out, "<div class=a>q</div>");
}

TEST_F(Html, TableLinesOneByOne) {
    const char* page =
        "<table><TR align=c><td>1</td></TR>"
        "<tr><td>2</td>"                 // a row without its end tag
        "<tr><td>3</td></table>after"
        "<tr><td>4</td></tr>";
    // Unlike get_html_tags, this scanner leaves the case of the tags as it is.
    EXPECT_EQ(get_html_tableline(out, page), 27);
    EXPECT_STREQ(out, "<TR align=c><td>1</td></TR>");
    get_html_tableline(out, nullptr);
    // A row without its end tag ends before the next "<tr", which stays unread for the next call.
    EXPECT_STREQ(out, "<tr><td>2</td>");
    EXPECT_EQ(std::strncmp(get_nextpos(), "<tr><td>3", 9), 0);
    get_html_tableline(out, nullptr);
    // "</table>" also ends an open row; it is left out of the line but passed over, so the
    // position is after it.
    EXPECT_STREQ(out, "<tr><td>3</td>");
    EXPECT_STREQ(get_nextpos(), "after<tr><td>4</td></tr>");
    get_html_tableline(out, nullptr);
    EXPECT_STREQ(out, "<tr><td>4</td></tr>");
    EXPECT_EQ(get_html_tableline(out, nullptr), 0);
    EXPECT_EQ(get_nextpos(), nullptr);
}

TEST_F(Html, EndOfRowOutsideARowGivesAnEmptyLine) {
    // A result of 0 alone does not mean the end: here the position still points to a row, while at
    // the end of the page it is null.
    EXPECT_EQ(get_html_tableline(out, "x</tr><tr>y</tr>"), 0);
    EXPECT_STREQ(get_nextpos(), "<tr>y</tr>");
}

TEST_F(Html, SavedPositionScansInsideABlock) {
    const char* page = "<tr><td><input name=a></td></tr><tr><td>2</td></tr>";
    get_html_tags(out, page, "tr", "/tr");
    // The scan of the row below moves the shared position, so the page's own is saved first and
    // set again before the page goes on.
    const char* after = get_nextpos();
    // A copy, because the next scan writes to out while it reads the row.
    std::string row = out;
    get_html_tag_input(out, row.c_str());
    EXPECT_STREQ(out, "<input name=a>");
    set_nextpos(after);
    get_html_tags(out, nullptr, "tr", "/tr");
    EXPECT_STREQ(out, "<tr><td>2</td></tr>");
}

TEST_F(Html, StrayAngleBracketsInScriptAreText) {
    get_html_tags(out, "<tr><td>a<b<c</td></tr>", "tr", "/tr");
    EXPECT_STREQ(out, "<tr><td>a<b<c</td></tr>");
    // A text that ends inside a tag name ends the scan.
    EXPECT_EQ(get_html_tags(out, "<tr>x<td", "tr", "/tr"), 5);
    EXPECT_EQ(get_nextpos(), nullptr);
}

TEST_F(Html, SizedScannersCutBetweenCharactersAndKeepThePosition) {
    const char* page = "<tr><td>表示の馬名</td></tr>next";
    char full[128];
    int n = get_html_tags(full, page, "tr", "/tr");
    // Runs from room for the terminator alone up to the size that holds the full row.
    for (std::size_t size = 1; size <= static_cast<std::size_t>(n) + 1; ++size) {
        std::vector<char> buf(size + 1, '#');
        int got = get_html_tags(buf.data(), page, "tr", "/tr", size);
        EXPECT_EQ(buf[size], '#');
        ASSERT_LT(static_cast<std::size_t>(got), size);
        EXPECT_EQ(std::strncmp(buf.data(), full, got), 0);
        // Never half a character: the cut falls where the full text has a
        // character boundary.
        int chars = 0;
        // Walks the full text by whole characters up to the cut; a cut inside a character would
        // leave chars one past got. The first such case is size 10: nine bytes would fit, but 表
        // takes bytes 8 and 9, so got is 8.
        for (int i = 0; i < got; i += win::char_len(full + i)) chars = i + win::char_len(full + i);
        EXPECT_EQ(chars, got) << size;
        // However short the buffer, the position is after the whole row, so a cut block does not
        // disturb the next scan.
        EXPECT_STREQ(get_nextpos(), "next");
    }
    char small[6];
    get_html_tableline(small, page, sizeof small);
    EXPECT_STREQ(small, "<tr><");
    get_html_tag_input(small, "<input name=abcdef>", sizeof small);
    EXPECT_STREQ(small, "<inpu");
}

TEST_F(Html, TagValues) {
    const char* tag = "<input type=\"hidden\" name=\"KEY\" value=\"abc\">";
    struct {
        const char* name;
        int found;
        const char* value;
    } cases[] = {
        {"NAME", 1, "KEY"}, {"VALUE", 1, "abc"}, {"Type", 1, "hidden"},
        {"id", 0, ""},      {"input", 1, ""},
    };
    for (const auto& c : cases) {
        // Names match in any case, and double quotes are taken off. The tag's own name counts as
        // found, with an empty value, so the result and not the text tells whether a name is
        // there.
        EXPECT_EQ(get_tag_value(tag, c.name, out), c.found) << c.name;
        EXPECT_STREQ(out, c.value) << c.name;
    }
    get_tag_value("<input value=\"a b\" v2='x'>", "value", out);
    EXPECT_STREQ(out, "a");  // cut at the first space
    get_tag_value("<input value=\"a b\" v2='x'>", "v2", out);
    EXPECT_STREQ(out, "'x'");
    char small[4];
    // Three bytes are left beside the terminator: 馬 takes two and 名 does not fit whole. A cut
    // value still counts as found.
    EXPECT_EQ(get_tag_value("<input value=\"馬名です\">", "value", small, sizeof small), 1);
    EXPECT_STREQ(small, "馬");
}

TEST_F(Html, InPlaceConversions) {
    struct {
        void (*fn)(char*);
        const char* in;
        const char* out;
    } cases[] = {
        {html_convert_spchar, "a&nbsp;b&gt;c&copy;d", "a b>cd"},
        {html_convert_spchar, "&lt;&gt;", "<>"},
        {html_convert_spchar, "&nbsp;&nbsp;", "  "},
        {html_convert_spchar, "&#34;q&quot;&#38;&amp;&#160;", "\"q\"&& "},
        {html_convert_spchar, "AT&T x?a=1&b=2", "AT&T x?a=1&b=2"},  // bare "&" stays
        {html_convert_spchar, "a&averyveryverylongname;b", "a&averyveryverylongname;b"},
        {html_delete_tag, "x<b>y</b><br>z<Br>w", "xy\nzw"},
        {html_delete_tag, "a<BR>b<unclosed", "a\nb"},
    };
    // An unknown short entity such as "&copy;" is removed, while one with a very long name stays
    // as text. "<br>" becomes a line break, and a tag that is not closed takes the rest of the
    // text with it.
    for (const auto& c : cases) {
        std::string buf = c.in;
        c.fn(buf.data());
        // Compared through c_str(): the result ends at a NUL written inside the string, whose
        // size() stays the old one.
        EXPECT_STREQ(buf.c_str(), c.out) << c.in;
    }
}

TEST_F(Html, TableRowToCells) {
    struct {
        const char* in;
        char sep;
        const char* out;
    } cases[] = {
        {"<tr><td>1 2</td><th>x</th></tr>", '\t', "12\tx"},
        {"<TR>\r\n<TD>a</TD>\n<TD></TD><td>b</td></TR>", ',', "a,,b"},
        {"", '\t', ""},
        // "表" ends in 0x5C: not a separator of ours, so it stays whole.
        {"<td>x</td><td>表</td>", '\\', "x\\表"},
        {"<td>表</td>", '\\', "表"},
    };
    // Blanks and line breaks go, inside a cell too, so "1 2" gives "12". An empty cell keeps its
    // place between two separators, and none follows the last cell.
    for (const auto& c : cases) {
        std::string buf = c.in;
        html_tbllncnv(buf.data(), c.sep);
        EXPECT_STREQ(buf.c_str(), c.out) << c.in;
    }
}

}  // namespace
