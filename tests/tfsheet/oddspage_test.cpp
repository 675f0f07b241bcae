// The odds page from the loopback betting service's odds: the title with
// the announcement time, the win and place table, the bracket matrix with
// its diagonal, the pair matrix without one, the trio and trifecta lists
// (or the least popular trio), the plain page's fixed places, and the page
// without colour.
#include "sheet_pages.h"

namespace {

using namespace sheettest;

class SheetOddsPage : public SheetServiceWorld {
protected:
    // The odds page of a race of n runners alone, in the layout.
    void print(const std::string& code, bool tate) {
        int kinds[4] = {0, 1, 0, 0};
        set_printpage(kinds);
        fs::remove(pdf_);
        ASSERT_EQ(tate ? PrintHorseNewsTate(nullptr, code.c_str()) : PrintHorseNews(nullptr, code.c_str()), 0);
        ASSERT_EQ(pdf_pages(), 1);
    }
    std::vector<Word> found(const char* cp932) const {
        std::vector<Word> out;
        for (const Word& w : words(pdf_, 1))
            if (contains(w.text, u8(cp932))) out.push_back(w);
        return out;
    }
};

// Where the odds page puts its parts, from the layout's units.
struct OddsGeometry {
    int table_top, bracket_left, row, bracket_col, pair_top, pair_col, pair_row, left;
    OddsGeometry(const tfsheet::Layout& l) {
        const int g60 = l.lit(60);
        left = l.tate() ? 0 : l.L;
        row = l.px(g60 + 20);
        table_top = l.tate() ? 10 * l.u + row : l.T + l.px(2 * g60) + row;
        int right = left;
        for (int w : {10, 10, 90, 20, 45}) right += l.px(g60 * w / 10 + 20);
        bracket_left = right + row;
        bracket_col = l.px(5 * g60 + 20);
        pair_top = (l.tate() ? table_top + (l.n + 1) * row + row : table_top + 20 * row) + row;
        pair_col = l.px(9 * l.lit(30) + 20);
        pair_row = l.px(3 * (l.tate() ? l.lit(55) : g60) + 40);
    }
};

TEST_F(SheetOddsPage, EighteenRunners) {
    const std::string code = "052008011211";
    field(code, 18);
    service_->odds(code, 18, 0x3B, "0905");
    set_color_mode(1);
    for (bool tate : {false, true}) {
        SCOPED_TRACE(tate ? "Tate" : "plain");
        print(code, tate);
        keep(1, tate ? "odds_page_tate_18" : "odds_page_plain_18");
        const std::string text = pdf_text(1);
        EXPECT_TRUE(contains(text, u8("■JRA発表 9: 5現在のオッズ"))) << "the minutes as %2d";
        EXPECT_TRUE(contains(text, u8("３連複上位人気30組")));
        EXPECT_TRUE(contains(text, u8("３連単上位人気30組")));
        EXPECT_FALSE(contains(text, u8("下位"))) << "with trifectas, no least popular trio";
        EXPECT_TRUE(contains(text, u8("１－２－３"))) << "the most popular trio";
        ASSERT_EQ(tfsheet::load_race_data(code.c_str()), 0);
        Probe p(root_, tate);
        const tfsheet::Layout& l = *p.l;
        OddsGeometry g(l);
        const int g90 = l.lit(90);
        // The bracket matrix's diagonal holds the same-bracket odds: 33.0
        // for brackets 1 and 1 in the model.
        for (int b = 1; b <= 8; ++b) {
            const double x = Probe::pt(g.bracket_left + b * g.bracket_col + l.px(g90 + 10));
            const double y = Probe::pt(g.table_top + b * g.row + l.u);
            bool filled = false;
            for (const Word& w : words(pdf_, 1))
                filled = filled || (std::abs(w.y0 - y) < 1.5 && w.x0 > x - 1 && w.x0 < x + 10);
            EXPECT_TRUE(filled) << "bracket " << b;
        }
        // The pair matrix's diagonal is empty, its neighbours are not.
        auto cell_words = [&](int a, int b) {
            const double x0 = Probe::pt(g.left + a * g.pair_col), x1 = Probe::pt(g.left + (a + 1) * g.pair_col);
            const double y0 = Probe::pt(g.pair_top + b * g.pair_row), y1 = Probe::pt(g.pair_top + (b + 1) * g.pair_row);
            int n = 0;
            for (const Word& w : words(pdf_, 1)) n += w.x0 >= x0 && w.x0 < x1 - 1 && w.y0 >= y0 && w.y0 < y1 - 1;
            return n;
        };
        for (int h = 1; h <= 18; ++h) EXPECT_EQ(cell_words(h, h), 0) << "horse " << h;
        EXPECT_GE(cell_words(2, 1), 3) << "quinella, exacta and wide";
        EXPECT_GE(cell_words(18, 17), 3);
        // The corner cell names the kinds of a cell's three lines, top down.
        std::vector<double> kind_tops;
        for (const char* kind : {"馬連", "馬単", "ワイド"}) {
            double top = -1;
            for (const Word& w : found(kind))
                if (w.x0 >= Probe::pt(g.left) && w.x0 < Probe::pt(g.left + g.pair_col) &&
                    w.y0 >= Probe::pt(g.pair_top) && w.y0 < Probe::pt(g.pair_top + g.pair_row))
                    top = w.y0;
            EXPECT_GE(top, 0) << u8(kind);
            kind_tops.push_back(top);
        }
        EXPECT_LT(kind_tops[0], kind_tops[1]);
        EXPECT_LT(kind_tops[1], kind_tops[2]);
        // "１　着　馬　番" over the matrix.
        bool box = false;
        for (const Word& w : words(pdf_, 1))
            box = box || (contains(w.text, u8("着")) && std::abs(w.y0 - Probe::pt(g.pair_top - g.row + l.u)) < 1.5);
        EXPECT_TRUE(box);
        tfsheet::release_race_data();
    }
}

// The plain page's lower sections stand where they stand for eighteen
// runners whatever the runner count.
TEST_F(SheetOddsPage, TenRunnersKeepThePlaces) {
    std::map<std::string, double> places[2];
    int i = 0;
    for (const auto& [code, n] : {std::pair<std::string, int>{"052008011211", 18}, {"052008011210", 10}}) {
        field(code, n);
        service_->odds(code, n);
        print(code, false);
        if (n == 10) keep(1, "odds_page_plain_10");
        for (const Word& w : words(pdf_, 1))
            for (const char* key : {"着", "３連複上位人気30組", "３連単上位人気30組"})
                if (contains(w.text, u8(key)) && !places[i].count(key)) places[i][key] = w.y0;
        ++i;
    }
    ASSERT_EQ(places[0].size(), 3u);
    for (const auto& [key, y] : places[0]) EXPECT_NEAR(places[1][key], y, 0.01) << u8(key.c_str());
}

// Without trifectas: twenty trio lines make one list of twenty; thirty-
// five make the top thirty and the thirty least popular, least first.
TEST_F(SheetOddsPage, TrioListsWithoutTrifectas) {
    struct Case {
        const char* code;
        int runners, lines;
    };
    for (const Case& c : {Case{"052008011209", 6, 20}, Case{"052008011210", 7, 35}}) {
        SCOPED_TRACE(c.runners);
        field(c.code, c.runners);
        service_->odds(c.code, c.runners, 0x1B);
        ASSERT_EQ(tfsheet::load_race_data(c.code), 0);
        ASSERT_EQ(tfsheet::get_sorted_trio_count(), c.lines);
        EXPECT_EQ(tfsheet::get_sorted_trifecta_odds(), nullptr);
        std::vector<tfsheet::OddsList> lists = tfsheet::odds_page_lists();
        if (c.lines == 20) {
            ASSERT_EQ(lists.size(), 1u);
            EXPECT_EQ(lists[0].title, "３連複上位人気20組");
            EXPECT_EQ(lists[0].lines.size(), 20u);
        } else {
            ASSERT_EQ(lists.size(), 2u);
            EXPECT_EQ(lists[0].title, "３連複上位人気30組");
            EXPECT_EQ(lists[1].title, "３連複下位人気30組");
            ASSERT_EQ(lists[1].lines.size(), 30u);
            EXPECT_EQ(lists[1].lines.front(), 34) << "the least popular first";
            EXPECT_EQ(lists[1].lines.back(), 5);
            EXPECT_FALSE(lists[1].trifecta);
        }
        tfsheet::release_race_data();
        for (bool tate : {false, true}) {
            print(c.code, tate);
            const std::string text = pdf_text(1);
            EXPECT_EQ(contains(text, u8("３連複下位人気30組")), c.lines == 35);
            EXPECT_EQ(contains(text, u8("３連複上位人気20組")), c.lines == 20);
            if (c.lines == 35) {
                // The least popular trio, 5-6-7 at 162.7, heads the second list.
                EXPECT_TRUE(contains(text, u8("５－６－７"))) << text;
                EXPECT_TRUE(contains(text, "162.7"));
                if (tate) keep(1, "odds_page_tate_35_trio");
            }
        }
    }
}

TEST_F(SheetOddsPage, WithoutColour) {
    const std::string code = "052008011211";
    field(code, 12);
    service_->odds(code, 12);
    set_color_mode(0);
    print(code, false);
    QImage page = keep(1, "odds_page_plain_mono");
    int coloured = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            QRgb p = page.pixel(x, y);
            coloured += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 40;
        }
    EXPECT_EQ(coloured, 0);
    for (const TextRun& r : text_runs(pdf_, 1)) EXPECT_EQ(r.colour, "#000000") << r.text;
    // With colour: odds in red and blue, brackets filled.
    set_color_mode(1);
    print(code, false);
    std::set<std::string> colours;
    for (const TextRun& r : text_runs(pdf_, 1)) colours.insert(r.colour);
    EXPECT_TRUE(colours.count("#ff0000"));
    EXPECT_TRUE(colours.count("#0000ff"));
}

}  // namespace
