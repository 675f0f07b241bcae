// The trio-odds pages: ten axis blocks a plain page and nine a Tate page,
// the answer that drives the next page, the folded columns of the second
// horses from 11, the blanks of the axis horse's own combinations, and no
// page without betting-service odds.
#include "sheet_pages.h"

namespace {

using namespace sheettest;

class SheetTrioPages : public SheetServiceWorld {
protected:
    // Draws trio pages straight onto a document of the test, from position
    // 0 on; answers what each page answered.
    std::vector<int> pages(const std::string& code, bool tate) {
        std::vector<int> out;
        EXPECT_EQ(tfsheet::load_race_data(code.c_str()), 0);
        Probe p(root_, tate);
        EXPECT_GT(p.dc->start_doc("trio"), 0);
        int position = 0;
        do {
            EXPECT_GT(p.dc->start_page(), 0);
            position = tfsheet::draw_trio_page(*p.l, *p.dc, position);
            p.dc->end_page();
            out.push_back(position);
        } while (position > 0 && out.size() < 5);
        p.dc->end_doc();
        tfsheet::release_race_data();
        return out;
    }
};

TEST_F(SheetTrioPages, TheFoldingTable) {
    struct Case {
        int h, pair, row;
    };
    for (const Case& c : {Case{1, 0, 0}, Case{10, 9, 0}, Case{11, 9, 10}, Case{12, 8, 11}, Case{17, 3, 16},
                          Case{0, -1, -1}, Case{18, -1, -1}}) {
        tfsheet::TrioSlot s = tfsheet::trio_slot(c.h);
        EXPECT_EQ(s.pair, c.pair) << c.h;
        EXPECT_EQ(s.row, c.row) << c.h;
    }
    // Every (second, third) horse of eighteen has a cell of its own.
    std::set<std::pair<int, int>> cells;
    for (int h = 1; h <= 17; ++h) {
        tfsheet::TrioSlot s = tfsheet::trio_slot(h);
        for (int t = h; t <= 18; ++t) {
            EXPECT_TRUE(cells.insert({s.pair, s.row + t - h}).second) << h << " " << t;
            EXPECT_LT(s.row + t - h, 19);
        }
    }
}

TEST_F(SheetTrioPages, PagesByRunnersAndLayout) {
    field("052008011210", 10);
    service_->odds("052008011210", 10);
    field("052008011211", 18);
    service_->odds("052008011211", 18);
    EXPECT_EQ(pages("052008011210", false), (std::vector<int>{0})) << "ten axes on one page";
    EXPECT_EQ(pages("052008011211", false), (std::vector<int>{8, 0}));
    EXPECT_EQ(pages("052008011211", true), (std::vector<int>{9, 0}));
    EXPECT_EQ(pages("052008011210", true), (std::vector<int>{1, 0}));
    // Through the driver: the pages and the axes each shows.
    int kinds[4] = {0, 0, 0, 1};
    set_printpage(kinds);
    set_color_mode(1);
    for (bool tate : {false, true}) {
        SCOPED_TRACE(tate ? "Tate" : "plain");
        fs::remove(pdf_);
        ASSERT_EQ(tate ? PrintHorseNewsTate(nullptr, "052008011211") : PrintHorseNews(nullptr, "052008011211"), 0);
        ASSERT_EQ(pdf_pages(), 2);
        keep(1, tate ? "trio_page_tate_1" : "trio_page_plain_1");
        keep(2, tate ? "trio_page_tate_2" : "trio_page_plain_2");
        const int split = tate ? 9 : 10;
        const std::string first = pdf_text(1), second = pdf_text(2);
        for (int axis = 1; axis <= 18; ++axis) {
            const std::string head = u8("軸馬番：") + u8(tfsheet::number_text(axis).c_str());
            EXPECT_EQ(contains(first, head), axis <= split) << axis;
            EXPECT_EQ(contains(second, head), axis > split) << axis;
        }
    }
}

TEST_F(SheetTrioPages, NoBettingOddsNoPage) {
    field("052008011211", 10);
    ASSERT_EQ(tfsheet::load_race_data("052008011211"), 0);
    Probe p(root_, false);
    ASSERT_GT(p.dc->start_doc("trio"), 0);
    ASSERT_GT(p.dc->start_page(), 0);
    const int pages = p.l->get_page_counter();
    EXPECT_EQ(tfsheet::draw_trio_page(*p.l, *p.dc, 0), -1);
    EXPECT_EQ(p.l->get_page_counter(), pages) << "nothing drawn, not counted";
    p.dc->end_page();
    p.dc->end_doc();
    tfsheet::release_race_data();
    int kinds[4] = {0, 0, 0, 1};
    set_printpage(kinds);
    ASSERT_EQ(PrintHorseNews(nullptr, "052008011211"), 0);
    EXPECT_FALSE(fs::exists(pdf_)) << "no page at all";
}

// The blocks' cells: in the block of axis 3 every combination with 3 as
// second or third horse is blank; the second horse 11 stands folded under
// column pair 9 from row 10.
TEST_F(SheetTrioPages, BlanksAndTheFoldedColumns) {
    const std::string code = "052008011211";
    field(code, 18);
    service_->odds(code, 18);
    int kinds[4] = {0, 0, 0, 1};
    set_printpage(kinds);
    ASSERT_EQ(PrintHorseNews(nullptr, code.c_str()), 0);
    ASSERT_EQ(tfsheet::load_race_data(code.c_str()), 0);
    Probe p(root_, false);
    const tfsheet::Layout& l = *p.l;
    const int g60 = l.lit(60), row = l.px(g60 + 20);
    const int number_w = l.px(g60 + 20), pair_w = number_w + l.px(static_cast<int>(2.5 * g60) + 20);
    const int origin = l.T + l.px(g60 + 10);
    const int step_x = 10 * pair_w + l.px(4 * g60), step_y = 19 * row + l.px(2 * g60 + 10);
    auto block = [&](int axis) {
        const int j = axis - 1;
        return ui::Point{l.L + (j % 2) * step_x, origin + (j / 2) * step_y + l.px(g60 + 10)};
    };
    const auto page = words(pdf_, 1);
    auto at = [&](int x, int y) {
        std::string out;
        for (const Word& w : page)
            // Odds texts may begin with a blank (" 34.3").
            if (w.x0 > Probe::pt(x) - 1.5 && w.x0 < Probe::pt(x) + 4 && std::abs(w.y0 - Probe::pt(y)) < 1.5)
                out += w.text;
        return out;
    };
    // Axis 3: the odds of (h, t) in the odds column of h's pair, row t - h.
    const ui::Point b3 = block(3);
    int blanks = 0, odds = 0;
    for (int h = 1; h <= 17; ++h) {
        tfsheet::TrioSlot s = tfsheet::trio_slot(h);
        for (int t = h + 1; t <= 18; ++t) {
            const std::string text = at(b3.x + s.pair * pair_w + number_w + l.u, b3.y + (s.row + t - h) * row + l.u);
            if (h == 3 || t == 3) {
                EXPECT_EQ(text, "") << h << " " << t;
                ++blanks;
            } else {
                int v[3] = {3, h, t};
                std::sort(v, v + 3);
                const int tenths = model_trio(v[0], v[1], v[2]);
                char want[16];
                std::snprintf(want, sizeof want, "%d.%d", tenths / 10, tenths % 10);
                EXPECT_EQ(text, want) << h << " " << t;
                ++odds;
            }
        }
    }
    EXPECT_EQ(blanks, 17);
    EXPECT_EQ(odds, 136);
    // Axis 1: the box of 11 at pair 9, row 10, and 12 below it.
    const ui::Point b1 = block(1);
    EXPECT_EQ(at(b1.x + 9 * pair_w + static_cast<int>(1.25 * g60 * l.u / 10), b1.y + 10 * row + l.u), "11");
    EXPECT_EQ(at(b1.x + 9 * pair_w + l.u, b1.y + 11 * row + l.u), "12");
    EXPECT_EQ(at(b1.x + 9 * pair_w + number_w + l.u, b1.y + 11 * row + l.u), "53.2") << "1-11-12";
    // The box of 10 heads pair 9 from row 0.
    EXPECT_EQ(at(b1.x + 9 * pair_w + static_cast<int>(1.25 * g60 * l.u / 10), b1.y + l.u), "10");
}

}  // namespace
