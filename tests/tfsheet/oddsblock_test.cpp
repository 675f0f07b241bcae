// The predicted-odds matrices and the buy information: which matrices a
// race has, their cells, titles, colours and faces, the plain deferral to
// the training page, the Tate quinella in two parts, and the buy
// information of batch-result records in both layouts.
#include "sheet_pages.h"

namespace {

using namespace sheettest;

class SheetOddsBlocks : public SheetPagesWorld {
protected:
    // A field of n runners of their own on the race day of `code`.
    void runners(const std::string& code, int n) {
        std::vector<CardRunner> list;
        for (int i = 0; i < n; ++i) {
            char umacd[16];
            std::snprintf(umacd, sizeof umacd, "96%05d", i + 1);
            horse(umacd);
            list.push_back({umacd, {}});
        }
        card(code, list);
    }
    static std::string q(int v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%07d", v);
        return buf;
    }
    static std::string w5(int v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%05d", v);
        return buf;
    }
    std::vector<Word> found(int page, const char* cp932) const {
        std::vector<Word> out;
        for (const Word& w : words(pdf_, page))
            if (contains(w.text, u8(cp932))) out.push_back(w);
        return out;
    }
    int count(int page, const std::string& exact) const {
        int n = 0;
        for (const Word& w : words(pdf_, page)) n += w.text == exact;
        return n;
    }
};

TEST_F(SheetOddsBlocks, CellsAndTitles) {
    EXPECT_TRUE(tfsheet::quinella_exists(2005, 8));
    EXPECT_FALSE(tfsheet::quinella_exists(2004, 8));
    EXPECT_TRUE(tfsheet::quinella_exists(2004, 9));
    EXPECT_FALSE(tfsheet::bracket_exists(2005, 8));
    EXPECT_TRUE(tfsheet::bracket_exists(2005, 9));
    EXPECT_TRUE(tfsheet::bracket_exists(2004, 8));
    struct Case {
        const char* field;
        bool tate;
        const char* want;
        int value;
    };
    const Case quinella[] = {
        {"0000099", false, "    9.9", 99},  {"0000100", true, "  10.0", 100},  {"0001000", false, "  100.0", 1000},
        {"*      ", false, "   ※  ", -1},   {"*      ", true, "  ※  ", -1},    {"-      ", false, "   －  ", -1},
        {"/      ", true, "  取消", -1},    {"/      ", false, "   取消", -1}, {"0100000", true, "  ※  ", -1},
        {"0099999", true, "9999.9", 99999}, {"12a4567", false, "   －  ", -1}, {"       ", true, "  －  ", -1},
    };
    for (const Case& c : quinella) {
        int v = 7;
        EXPECT_EQ(tfsheet::quinella_cell(c.field, c.tate, &v), c.want) << c.field << (c.tate ? " Tate" : "");
        EXPECT_EQ(v, c.value) << c.field;
    }
    const Case bracket[] = {{"00099", false, "  9.9", 99}, {"01000", false, "100.0", 1000},
                            {"*    ", false, "  ※ ", -1},  {"-----", false, "  － ", -1},
                            {"/    ", false, " 取消", -1}, {"9 9 9", false, "  － ", -1}};
    for (const Case& c : bracket) {
        int v = 7;
        EXPECT_EQ(tfsheet::bracket_cell(c.field, &v), c.want) << c.field;
        EXPECT_EQ(v, c.value) << c.field;
    }
    _tagODDSREC odds;
    std::memset(&odds, '-', sizeof odds);
    std::memcpy(odds.YMFLG, "1", 1);
    std::memcpy(odds.MTIME, "0905", 4);
    EXPECT_EQ(tfsheet::odds_title(&odds, "馬連"), "■馬連前売りオッズ( 9:05発表)");
    EXPECT_EQ(tfsheet::odds_title(&odds, "枠連"), "■枠連前売りオッズ( 9:05発表)");
    std::memcpy(odds.YMFLG, "0", 1);
    EXPECT_EQ(tfsheet::odds_title(&odds, "馬連"), "■馬連予想オッズ");
}

// Which matrices each race prints: 2004 with 8 runners the bracket
// quinella alone, 2006 with 8 the quinella alone, 2006 with 12 both.
TEST_F(SheetOddsBlocks, WhichMatricesARaceHas) {
    struct Case {
        const char* code;
        int runners;
        bool quinella, bracket;
    };
    int kinds[4] = {1, 1, 0, 0};
    set_printpage(kinds);
    for (const Case& c : {Case{"052000011211", 8, false, true}, Case{"052004011211", 8, false, true},
                          Case{"052006011211", 8, true, false}, Case{"052006011411", 12, true, true}}) {
        SCOPED_TRACE(c.code);
        runners(c.code, c.runners);
        fs::remove(pdf_);
        ASSERT_EQ(PrintHorseNews(nullptr, c.code), 0);
        ASSERT_EQ(pdf_pages(), 1);
        EXPECT_EQ(!found(1, "■馬連予想オッズ").empty(), c.quinella);
        EXPECT_EQ(!found(1, "■枠連予想オッズ").empty(), c.bracket);
    }
    // Without the odds page asked for, no matrix.
    int main_only[4] = {1, 0, 0, 0};
    set_printpage(main_only);
    fs::remove(pdf_);
    ASSERT_EQ(PrintHorseNews(nullptr, "052006011411"), 0);
    EXPECT_TRUE(found(1, "オッズ").empty());
}

// Twelve runners: eight bracket rows and columns, twelve quinella rows,
// each pair's value once on each side of the diagonal; pre-sale odds
// announced at 9:05.
TEST_F(SheetOddsBlocks, EightBracketsForTwelveRunners) {
    const std::string code = "052006011411";
    runners(code, 12);
    forecast_odds(
        code, 12, '1', "0905", [](int a, int b) { return q(10000 + 100 * a + b); },
        [](int a, int b) { return w5(1000 + 10 * a + b); });
    int kinds[4] = {1, 1, 0, 0};
    set_printpage(kinds);
    ASSERT_EQ(PrintHorseNews(nullptr, code.c_str()), 0);
    keep(1, "oddsblocks_plain_12");
    EXPECT_EQ(count(1, "101.8"), 2) << "brackets 1 and 8, both sides";
    EXPECT_EQ(count(1, "108.8"), 1) << "the diagonal holds the same-bracket odds";
    EXPECT_EQ(count(1, "101.9"), 0) << "no ninth bracket";
    EXPECT_EQ(count(1, "1011.2"), 2) << "horses 1 and 12";
    EXPECT_EQ(count(1, "1011.3"), 0) << "no thirteenth horse";
    // The matrix from the left margin: row label, then cells of eight
    // half-width characters, " 1011.2" in column 12 of row 1.
    ASSERT_EQ(tfsheet::load_race_data(code.c_str()), 0);
    Probe p(root_, false);
    const int half = p.l->lit(60) * p.l->u / 20;
    double x = 0;
    for (const Word& w : words(pdf_, 1))
        if (w.text == "1011.2" && (x == 0 || w.x0 > x)) x = w.x0;
    EXPECT_NEAR(x, Probe::pt(p.l->L + (3 + 8 * 11 + 1) * half), 1.0);
    const std::string text = pdf_text(1);
    EXPECT_NE(text.find(u8("■馬連前売りオッズ( 9:05発表)")), std::string::npos);
    EXPECT_NE(text.find(u8("■枠連前売りオッズ( 9:05発表)")), std::string::npos);
}

// 9.9 in red gothic, 10.0 in blue, 100.0 in black; with the colour mode off
// all black, 9.9 still gothic.
TEST_F(SheetOddsBlocks, ColoursAndFaces) {
    const std::string code = "052006011211";
    runners(code, 8);
    forecast_odds(
        code, 8, '0', "0000",
        [](int a, int b) {
            if (a == 1 && b == 2) return q(99);
            if (a == 1 && b == 3) return q(100);
            if (a == 1 && b == 4) return q(1000);
            return std::string("-      ");
        },
        [](int, int) { return std::string("-    "); });
    int kinds[4] = {1, 1, 0, 0};
    set_printpage(kinds);
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour);
        set_color_mode(colour ? 1 : 0);
        fs::remove(pdf_);
        ASSERT_EQ(PrintHorseNews(nullptr, code.c_str()), 0);
        int seen[3] = {};
        for (const TextRun& r : text_runs(pdf_, 1)) {
            std::istringstream tokens(r.text);
            std::string t;
            while (tokens >> t) {
                if (t == "9.9") {
                    ++seen[0];
                    EXPECT_EQ(r.family, "IPAGothic");
                    EXPECT_EQ(r.colour, colour ? "#ff0000" : "#000000");
                } else if (t == "10.0") {
                    ++seen[1];
                    EXPECT_EQ(r.family, "IPAMincho");
                    EXPECT_EQ(r.colour, colour ? "#0000ff" : "#000000");
                } else if (t == "100.0") {
                    ++seen[2];
                    EXPECT_EQ(r.family, "IPAMincho");
                    EXPECT_EQ(r.colour, "#000000");
                }
            }
        }
        for (int i = 0; i < 3; ++i) EXPECT_EQ(seen[i], 2) << i << ": both sides of the diagonal";
    }
}

// A plain quinella matrix that would run into the foot waits for the
// training page, where it stands at the top margin; the bracket matrix
// then starts on the main card without the one-line gap.
TEST_F(SheetOddsBlocks, APlainMatrixThatDoesNotFitWaits) {
    const std::string code = "052006011411";
    runners(code, 12);
    ASSERT_EQ(tfsheet::load_race_data(code.c_str()), 0);
    Probe p(root_, false);
    tfsheet::Layout& l = *p.l;
    const int s = l.s, g80 = l.lit(80), g60 = l.lit(60), g70 = l.lit(70);
    const int B = l.B;
    // A foot that holds eleven rows' worth: the bracket's eight, not the
    // quinella's twelve.
    const int foot = B + l.px(g80 + 2 * g60 + 11 * s + 10) + l.px(g70);
    const int vert = p.dc->device_caps(ui::caps::vert_res);
    const int mm = static_cast<int>((vert - foot) / (0.0393 * 600) + 0.5);
    set_bmargin(mm);
    l.page_area(*p.dc);
    ASSERT_GT(B + l.px(g80 + 2 * g60 + 13 * s + 10), l.page_height - l.px(g70)) << "the quinella does not fit";
    ASSERT_LE(B + l.px(g80 + 2 * g60 + 9 * s + 10), l.page_height - l.px(g70)) << "the bracket fits";
    tfsheet::release_race_data();
    int kinds[4] = {1, 1, 1, 0};
    set_printpage(kinds);
    ASSERT_EQ(PrintHorseNews(nullptr, code.c_str()), 0);
    ASSERT_EQ(pdf_pages(), 2);
    keep(2, "oddsblocks_deferred_training");
    EXPECT_TRUE(found(1, "■馬連").empty()) << "not on the main card";
    auto bracket = found(1, "■枠連予想オッズ");
    ASSERT_EQ(bracket.size(), 1u);
    EXPECT_NEAR(bracket[0].y0, Probe::pt(B), 1.0) << "no gap: the quinella was not handled";
    auto quinella = found(2, "■馬連予想オッズ");
    ASSERT_EQ(quinella.size(), 1u);
    EXPECT_NEAR(quinella[0].y0, Probe::pt(l.T), 1.0) << "at the top margin";
    EXPECT_TRUE(found(2, "■枠連").empty()) << "printed once";
    EXPECT_TRUE(tfsheet::odds_block_state(false).bracket_printed);
    EXPECT_FALSE(tfsheet::odds_block_state(false).quinella_printed);

    // A 2004 race of eight: no quinella matrix, handled; the bracket block
    // follows one line lower.
    const std::string old = "052004011211";
    runners(old, 8);
    ASSERT_EQ(tfsheet::load_race_data(old.c_str()), 0);
    Probe p8(root_, false);
    const int B8 = p8.l->B;
    tfsheet::release_race_data();
    set_bmargin(0);
    fs::remove(pdf_);
    ASSERT_EQ(PrintHorseNews(nullptr, old.c_str()), 0);
    auto gap = found(1, "■枠連予想オッズ");
    ASSERT_EQ(gap.size(), 1u);
    EXPECT_NEAR(gap[0].y0, Probe::pt(B8 + l.px(g70)), 1.0);
    EXPECT_TRUE(found(2, "■馬連").empty());
}

// Twelve Tate runners: the quinella matrix in two parts, columns 1 to 9
// and then 10 to 12, each with all twelve rows.
TEST_F(SheetOddsBlocks, TheTateQuinellaInTwoParts) {
    const std::string code = "052006011411";
    runners(code, 12);
    int kinds[4] = {1, 1, 0, 0};
    set_printpage(kinds);
    ASSERT_EQ(PrintHorseNewsTate(nullptr, code.c_str()), 0);
    keep(1, "oddsblocks_tate_12");
    ASSERT_EQ(tfsheet::load_race_data(code.c_str()), 0);
    Probe p(root_, true);
    auto title = found(1, "■馬連予想オッズ");
    ASSERT_EQ(title.size(), 1u);
    auto bracket = found(1, "■枠連予想オッズ");
    ASSERT_EQ(bracket.size(), 1u);
    EXPECT_LT(bracket[0].y0, title[0].y0) << "the Tate bracket matrix comes first";
    EXPECT_NEAR(bracket[0].y0, Probe::pt(10 * p.l->u), 1.0) << "10 points down";
    EXPECT_LT(title[0].x0, Probe::pt(p.l->u)) << "at the page's left edge";
    // Numbers below the title and left of the frame: row labels and heads.
    auto numbers = [&](const std::string& n) {
        std::vector<double> ys;
        for (const Word& w : words(pdf_, 1))
            if (w.text == n && w.y0 > title[0].y1 && w.x1 < Probe::pt(p.l->L)) ys.push_back(w.y0);
        std::sort(ys.begin(), ys.end());
        return ys;
    };
    for (const char* n : {"1", "9", "10", "12"}) EXPECT_EQ(numbers(n).size(), 3u) << n;
    auto ten = numbers("10"), twelve = numbers("12"), nine = numbers("9");
    // Part one: heads 1 to 9, rows 1 to 12; part two: heads 10 to 12.
    EXPECT_LT(nine[0], ten[0]) << "head 9 above row 10";
    EXPECT_LT(twelve[0], ten[1]) << "part two's head below part one's last row";
    EXPECT_NEAR(ten[1], twelve[1], 0.5) << "heads 10 and 12 on one line";
}

// Buy information: the title alone for 0 entries and for a count the
// record cannot hold, every entry's name, kind and bets, names read within
// their slots; the plain block beside the bracket matrix.
TEST_F(SheetOddsBlocks, BuyInformation) {
    const std::string code = "052006011411";
    runners(code, 12);
    int kinds[4] = {1, 1, 0, 0};
    set_printpage(kinds);
    // The fifth name fills its slot without a NUL and the first kind
    // follows it; so does the fifth kind, with the first bets after it.
    const std::string long_name(64, 'N');
    std::vector<BatchResultRecord> records = {
        batch_record(code, {}),
        batch_record(code, {{"理論Ａ", "馬連", "01-02,03-04"},
                            {"理論Ｂ", "３連複", "01-02-03,04-05-06"},
                            {"理論Ｃ", "ワイド", "05-06"},
                            {"理論Ｄ", "単勝", "07"},
                            {long_name, "３連複３連", "08-09"}}),
        batch_record(code, {{"理論Ｂ", "馬連", "01-02"}}, 7),
        batch_record(code, {{"理論Ｅ", "ワイド", "01-02"}, {"理論Ｆ", "馬単", "02-01"}}),
    };
    ASSERT_EQ(records[1].THNAME[4][63], 'N');
    ASSERT_EQ(records[1].KINDNAME[4][9], "連"[1]);
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        fs::remove(pdf_);
        ASSERT_EQ(PrintMulutiPageHorseNewsWY(nullptr, 1, &records[i]), 0);
        EXPECT_EQ(found(1, "■買い目情報").size(), 1u);
        const std::string text = pdf_text(1);
        EXPECT_EQ(contains(text, u8("R1理論")), i == 1 || i == 3) << "entries";
        if (i == 3) {
            EXPECT_TRUE(contains(text, u8("R2理論Ｆ")));
            EXPECT_TRUE(contains(text, u8("馬単：02-01")));
            EXPECT_FALSE(contains(text, u8("R3理論")));
        }
        if (i == 1) {
            EXPECT_TRUE(contains(text, u8("R1理論Ａ")));
            EXPECT_TRUE(contains(text, u8("馬連：01-02,03-04")));
            EXPECT_TRUE(contains(text, u8("R2理論Ｂ")));
            EXPECT_TRUE(contains(text, u8("３連複：01-02-03,04-05-06")));
            EXPECT_TRUE(contains(text, u8("R4理論Ｄ")));
            EXPECT_TRUE(contains(text, "R5" + long_name)) << "64 bytes of name";
            EXPECT_FALSE(contains(text, long_name + u8("馬連"))) << "not the next slot's bytes";
            EXPECT_TRUE(contains(text, u8("３連複３連：08-09"))) << "ten bytes of kind, then the bets";
            keep(1, "buyinfo_plain");
        }
        // Beside the bracket matrix, on its top line.
        const tfsheet::OddsBlockState& st = tfsheet::odds_block_state(false);
        ASSERT_TRUE(st.bracket_printed);
        auto title = found(1, "■買い目情報");
        ASSERT_EQ(title.size(), 1u);
        EXPECT_NEAR(title[0].y0, Probe::pt(st.bracket_top), 1.0);
        ASSERT_EQ(tfsheet::load_race_data(code.c_str()), 0);
        Probe p(root_, false);
        EXPECT_NEAR(title[0].x0, Probe::pt(st.bracket_rule_end + p.l->px(5 * p.l->s)), 1.0);
        tfsheet::release_race_data();
    }
}

TEST_F(SheetOddsBlocks, TateBetPieces) {
    using V = std::vector<std::string>;
    EXPECT_EQ(tfsheet::tate_bet_pieces("01-02-03,04-05-06,07", true), (V{"01-02-03,", "04-05-06,", "07"}));
    EXPECT_EQ(tfsheet::tate_bet_pieces("01-02,03-04,", false), (V{"01-02,", "03-04,"}));
    // A double-byte character across a piece's end goes whole to the next.
    EXPECT_EQ(tfsheet::tate_bet_pieces("01-02\x83\x5C"
                                       "03",
                                       false),
              (V{"01-02",
                 "\x83\x5C"
                 "03"}));
    EXPECT_EQ(tfsheet::tate_bet_pieces("", true), V{});
}

// A Tate bet text of 254 bytes: pieces of nine bytes, five to a line, the
// lines after the first indented by the label's five full-width characters.
TEST_F(SheetOddsBlocks, ALongTateBetText) {
    const std::string code = "052006011411";
    runners(code, 12);
    int kinds[4] = {1, 0, 0, 0};
    set_printpage(kinds);
    std::string bets;
    for (int i = 0; bets.size() < 254; ++i) {
        char piece[16];
        std::snprintf(piece, sizeof piece, "%02d-%02d-%02d,", 1 + i % 9, 10 + i % 8, 18);
        bets += piece;
    }
    bets.resize(254);
    BatchResultRecord r = batch_record(code, {{"理論Ｃ", "３連複", bets}});
    ASSERT_EQ(PrintMulutiPageHorseNewsWYTate(nullptr, 1, &r), 0);
    keep(1, "buyinfo_tate");
    ASSERT_EQ(tfsheet::load_race_data(code.c_str()), 0);
    Probe p(root_, true);
    const double indent = Probe::pt(5 * p.l->px(p.l->s));
    // Every line of pieces: the first after the label, the rest indented.
    std::vector<Word> lines;
    for (const Word& w : words(pdf_, 1))
        if (contains(w.text, "-18,")) lines.push_back(w);
    std::sort(lines.begin(), lines.end(), [](const Word& a, const Word& b) { return a.y0 < b.y0; });
    ASSERT_EQ(lines.size(), 6u) << "29 pieces, five to a line";
    EXPECT_TRUE(contains(lines[0].text, u8("３連複：")) || lines[0].x0 > indent) << lines[0].text;
    std::string joined;
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i].x0, indent, 0.5) << i;
        joined += lines[i].text;
        EXPECT_LE(lines[i].text.size(), 45u);
    }
    EXPECT_EQ(lines[5].text, bets.substr(225)) << "the last piece shorter";
    EXPECT_EQ(lines[1].text, bets.substr(45, 45));
}

}  // namespace

namespace {

using namespace sheettest;

// The training page draws the matrices the main card of this race did not
// print, whatever an earlier job's card printed.
TEST_F(SheetOddsBlocks, AJobWithoutAMainCard) {
    const std::string code = "052006011411";
    runners(code, 12);
    int all[4] = {1, 1, 1, 0};
    set_printpage(all);
    ASSERT_EQ(PrintHorseNews(nullptr, code.c_str()), 0);
    ASSERT_EQ(pdf_pages(), 2);
    EXPECT_FALSE(found(1, "■馬連予想オッズ").empty()) << "on the main card";
    EXPECT_TRUE(found(2, "■馬連予想オッズ").empty()) << "not again";
    int no_card[4] = {0, 1, 1, 0};
    set_printpage(no_card);
    fs::remove(pdf_);
    ASSERT_EQ(PrintHorseNews(nullptr, code.c_str()), 0);
    ASSERT_EQ(pdf_pages(), 1);
    EXPECT_FALSE(found(1, "■馬連予想オッズ").empty()) << "the training page's";
    EXPECT_FALSE(found(1, "■枠連予想オッズ").empty());
}

}  // namespace
