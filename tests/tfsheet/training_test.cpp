// The training and comment page: the workout lines, where the training
// remark goes, the line breaking of the comment column by the rules for
// punctuation and brackets, full lines spread to the column's edge, the
// comment and memo headings with the previous race's label, and the page
// without any comment.
#include "sheet_pages.h"
#include "tflogic/denma.h"

namespace {

using namespace sheettest;

DenmaTraining workout(std::initializer_list<std::pair<char* (*)(DenmaTraining&), std::string>> fields) {
    DenmaTraining t;
    std::memset(&t, ' ', sizeof t);
    for (const auto& [at, v] : fields) std::memcpy(at(t), v.data(), v.size());
    return t;
}
#define W(f) +[](DenmaTraining& t) -> char* { return t.f; }

TEST(SheetTrainingLines, BuildTrainingLine) {
    const std::string splits = " 82.1  66.3  52.0  38.4  25.1  12.6  12.0 ";
    auto full = [&](std::string rider, std::string date, char lane) {
        return workout({{W(TKKFLG), "1"},
                        {W(TKKSKYCD), rider},
                        {W(TKNEGAHI), date},
                        {W(TKBASYO), "美南坂路"},
                        {W(TKCOURSE), "坂"},
                        {W(TKBABA), "良"},
                        {W(TK8F), splits.substr(0, 6)},
                        {W(TK7F), splits.substr(6, 6)},
                        {W(TK6F), splits.substr(12, 6)},
                        {W(TK5F), splits.substr(18, 6)},
                        {W(TK4F), splits.substr(24, 6)},
                        {W(TK3F), splits.substr(30, 6)},
                        {W(TK1F), splits.substr(36, 6)},
                        {W(TKNANBU), std::string(1, lane)},
                        {W(TKASIRO), "馬なり"}});
    };
    struct Case {
        DenmaTraining t;
        std::string want;
    };
    const std::string seven = splits.substr(0, 42);
    const Case cases[] = {
        {full("助手", "20071226", '3'), "助手    追切07.12.26南坂良" + seven + "(3)馬なり"},
        // A blank rider: the line begins with a blank (the page leaves it out).
        {full("", "20071226", '3'), "        追切07.12.26南坂良" + seven + "(3)馬なり"},
        {full("森", "20071226", ' '), "森      追切07.12.26南坂良" + seven + "   馬なり"},
        {full("助手", "00000000", '3'), "助手    追切南坂良" + seven + "(3)馬なり"},
        {full("助手", "        ", '3'), "助手    追切南坂良" + seven + "(3)馬なり"},
        {full("助手", "20080105", '3'), "助手    追切08.１.５南坂良" + seven + "(3)馬なり"},
        {workout({{W(TKKFLG), "0"},
                  {W(TKKSKYCD), "ミナミ"},
                  {W(TKNEGAHI), "20071219"},
                  {W(TKBASYO), "美北"},
                  {W(TKCOURSE), "Ｗ"},
                  {W(TKBABA), "稍"},
                  {W(TK1F), "12.0  "},
                  {W(TKZF), "併せ馬で先着"}}),
         "ミナミ  前回07.12.19北Ｗ稍併せ馬で先着"},
        {workout({{W(TKKSKYCD), "助手"}, {W(TKBASYO), "栗東"}, {W(TKZF), "単走"}}), "助手        栗    単走"},
    };
    for (const Case& c : cases) EXPECT_EQ(tfsheet::build_training_line(c.t), c.want) << u8(c.want.c_str());
}
#undef W

TEST(SheetTrainingLines, SplitLine) {
    struct Case {
        std::string text;
        int room;
        std::string piece;
        bool last;
    };
    const Case cases[] = {
        {"あいうえ", 8, "あいうえ", true},     // an exact fit is the last piece
        {"あいうえお", 8, "あいうえ", false},  // whole characters
        {"あいうえお", 7, "あいう", false},    // never half of one
        {"あいう。えお", 6, "あい", false},    // "。" after the cut takes "う" along
        {"あいう」。えお", 6, "あい", false},
        {"あ。いう", 2, "あ", false},      // and keeps the cut when nothing would be left
        {"あい（うえ", 6, "あい", false},  // "（" at the end goes to the next line
        {"あ「（うえ", 6, "あ", false},    // every opening bracket at the end
        {"（（（（あ", 4, "（", false},    // a room of opening brackets still places one
        {"abc)def", 3, "ab", false},       // half-width closing
        {"ab\xA1"
         "cd",
         2, "a", false},             // half-width full stop
        {"ab(cd", 3, "ab", false},   // half-width opening
        {"ab\"cd", 3, "ab", false},  // the double quote in both sets
        {"あ", 1, "", false},        // not even the first character fits
        {"", 0, "", true},
        {"\x83\x5C\x83\x7C\x83\x5C", 5, "\x83\x5C\x83\x7C", false},  // trail bytes 5C and 7C
    };
    for (const Case& c : cases) {
        std::string piece = "junk";
        EXPECT_EQ(tfsheet::split_line(piece, c.text, c.room), c.last) << u8(c.text.c_str()) << " " << c.room;
        EXPECT_EQ(piece, c.piece) << u8(c.text.c_str()) << " " << c.room;
    }
}

class SheetTrainingPage : public SheetPagesWorld {
protected:
    static constexpr const char* kRace = "052008011211";
    static constexpr const char* kLastRun = "052007120901";
    // Runners 1 to n, each with one run (the race of its comments).
    void field(int n, const std::vector<std::function<void(recwriter::Record&)>>& cards) {
        std::vector<CardRunner> list;
        for (int i = 0; i < n; ++i) {
            char umacd[16];
            std::snprintf(umacd, sizeof umacd, "95%05d", i + 1);
            PastRun run;
            run.race = kLastRun;
            run.umaban = i + 1;
            horse(umacd, {run});
            list.push_back({umacd, i < static_cast<int>(cards.size()) ? cards[static_cast<size_t>(i)] : nullptr});
        }
        card(kRace, list);
    }
    std::vector<std::string> lines(int page) const {
        std::vector<std::string> out;
        std::istringstream in(pdf_text(page));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The index of the first line (from `from`) that holds the text.
    int line_of(const std::vector<std::string>& ls, const char* cp932, int from = 0) const {
        for (int i = from; i < static_cast<int>(ls.size()); ++i)
            if (contains(ls[static_cast<size_t>(i)], u8(cp932))) return i;
        return -1;
    }
};

void workout_fields(recwriter::Record& r, int i, const std::string& rider, const std::string& remark,
                    char arrow = ' ') {
    r.set("training", i, "TKKFLG", "1").set("training", i, "TKKSKYCD", win::cp932_to_utf8(rider));
    r.set("training", i, "TKNEGAHI", 20071226 - 7 * i).set("training", i, "TKBASYO", win::cp932_to_utf8("美南"));
    r.set("training", i, "TKCOURSE", win::cp932_to_utf8("坂")).set("training", i, "TKBABA", win::cp932_to_utf8("良"));
    r.set("training", i, "TK4F", "52.0  ").set("training", i, "TK3F", "38.4  ").set("training", i, "TK1F", "12.6  ");
    r.set("training", i, "TKYAJIR", std::string(1, arrow));
    if (!remark.empty()) r.set("training", i, "TKZF", win::cp932_to_utf8(remark));
}

// The remark after workout 2 only when that workout was written, after
// workout 3 for '3'; a workout without a rider is left out.
TEST_F(SheetTrainingPage, TheTrainingBlock) {
    field(3, {[](recwriter::Record& r) {
                  workout_fields(r, 0, "助手", "ワークアイチ", '4');
                  workout_fields(r, 1, "", "ワークアイニ");
                  workout_fields(r, 2, "森", "ワークアイサン");
                  r.set("TKAF", "2").set("TKA", win::cp932_to_utf8("コメントエー"));
              },
              [](recwriter::Record& r) {
                  workout_fields(r, 0, "助手", "ワークビーイチ");
                  workout_fields(r, 1, "助手", "ワークビーニ");
                  workout_fields(r, 2, "助手", "ワークビーサン");
                  r.set("TKAF", "2").set("TKA", win::cp932_to_utf8("コメントビー"));
              },
              [](recwriter::Record& r) {
                  workout_fields(r, 0, "助手", "ワークシーイチ");
                  workout_fields(r, 1, "助手", "");
                  r.set("TKAF", "3").set("TKA", win::cp932_to_utf8("コメントシー"));
              }});
    int kinds[4] = {0, 0, 1, 0};
    set_printpage(kinds);
    set_color_mode(1);
    for (bool tate : {false, true}) {
        SCOPED_TRACE(tate ? "Tate" : "plain");
        fs::remove(pdf_);
        ASSERT_EQ(tate ? PrintHorseNewsTate(nullptr, kRace) : PrintHorseNews(nullptr, kRace), 0);
        ASSERT_EQ(pdf_pages(), 1);
        QImage img = keep(1, tate ? "training_tate" : "training_plain");
        auto ls = lines(1);
        ASSERT_GE(line_of(ls, "■調教情報"), 0);
        EXPECT_LT(line_of(ls, "ワークアイチ"), line_of(ls, "ワークアイサン"));
        EXPECT_EQ(line_of(ls, "ワークアイニ"), -1) << "a blank rider";
        EXPECT_EQ(line_of(ls, "コメントエー"), -1) << "after workout 2, which was not written";
        const int b2 = line_of(ls, "ワークビーニ"), rb = line_of(ls, "コメントビー"),
                  b3 = line_of(ls, "ワークビーサン");
        EXPECT_EQ(rb, b2 + 1);
        EXPECT_EQ(b3, rb + 1);
        const int c1 = line_of(ls, "ワークシーイチ"), c2 = line_of(ls, "52.0   38.4   12.6", c1),
                  rc = line_of(ls, "コメントシー");
        EXPECT_GT(c2, c1) << "workout 2 with its splits";
        EXPECT_EQ(rc, c2 + 1) << "after the three workouts";
        // The trend arrow right of its workout (a turned glyph: a word of
        // its own).
        bool arrow = false;
        for (const Word& w : words(pdf_, 1))
            if (contains(w.text, u8("ワークアイチ")))
                for (const Word& a : words(pdf_, 1))
                    arrow = arrow ||
                            (a.text == u8("→") && a.x0 > w.x1 - 2 && a.x0 < w.x1 + 10 && std::abs(a.y0 - w.y0) < 6);
        EXPECT_TRUE(arrow);
        EXPECT_EQ(line_of(ls, "■出走各馬"), -1) << "no comments, no block";
        // The runner's band behind its name under the colour mode.
        int band = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) band += img.pixel(x, y) == qRgb(240, 230, 140);
        EXPECT_GT(band, 3 * 400);
    }
}

// Comments and memos beside the workouts: headings with the previous
// race's label, colours, a memo alone, full lines spread to the column's
// right edge and the last one not.
TEST_F(SheetTrainingPage, CommentsAndMemos) {
    field(4, {});
    std::string body;
    for (int i = 0; i < 18; ++i) body += "あいうえおかきくけこ。";
    comments(kLastRun, "9500001", "前走は（中団から）　" + body, "次走注意…メモの本文です。");
    comments(kLastRun, "9500002", "", "次は狙い…メモだけの馬です。");
    comments(kLastRun, "9500004", std::string("末脚は確か") + "\x82", "");
    set_color_mode(1);
    int kinds[4] = {0, 0, 1, 0};
    set_printpage(kinds);
    ASSERT_EQ(PrintHorseNews(nullptr, kRace), 0);
    keep(1, "comments_plain");
    const std::string text = pdf_text(1);
    EXPECT_TRUE(contains(text, u8("■出走各馬の前走時コメント＆メモ")));
    EXPECT_TRUE(contains(text, u8("［１枠１番］前走は（１中山① 中団から）"))) << "the label after the bracket";
    EXPECT_TRUE(contains(text, u8("［２枠２番］次は狙い（１中山①）…メモだけの馬です。")));
    EXPECT_FALSE(contains(text, u8("［３枠３番］"))) << "neither comment nor memo";
    EXPECT_TRUE(contains(text, u8("［４枠４番］末脚は確か")));
    EXPECT_FALSE(contains(text, "\xEF\xBF\xBD")) << "the lone lead byte is dropped";
    bool heading = false, memo = false;
    for (const TextRun& r : text_runs(pdf_, 1)) {
        if (contains(r.text, u8("中団から）"))) {
            heading = true;
            EXPECT_EQ(r.family, "IPAGothic");
            EXPECT_EQ(r.colour, "#483d8b");
        }
        if (r.text == u8("メモ")) {
            memo = true;
            EXPECT_EQ(r.family, "IPAGothic");
            EXPECT_EQ(r.colour, "#fc6853");
        }
    }
    EXPECT_TRUE(heading);
    EXPECT_TRUE(memo);
    // The column: 53 glyphs from 42 glyphs right of the left margin.
    ASSERT_EQ(tfsheet::load_race_data(kRace), 0);
    Probe p(root_, false);
    const tfsheet::Layout& l = *p.l;
    const int glyph = l.lit(60) * l.u / 10;
    const int column = l.L + l.px(42 * l.lit(60));
    const int right = column + l.px(53 * l.lit(60)) / glyph * glyph;
    // The lines of the column, top down: leftmost and rightmost ends.
    std::vector<Word> column_words;
    for (const Word& w : words(pdf_, 1))
        if (w.x0 >= Probe::pt(column) - 0.5 && w.y0 > Probe::pt(l.T)) column_words.push_back(w);
    std::sort(column_words.begin(), column_words.end(), [](const Word& a, const Word& b) { return a.y0 < b.y0; });
    std::vector<std::pair<double, double>> rows;
    double last_y = -100;
    for (const Word& w : column_words) {
        if (w.y0 - last_y > 1.0) rows.emplace_back(w.x0, w.x1);
        rows.back().first = std::min(rows.back().first, w.x0);
        rows.back().second = std::max(rows.back().second, w.x1);
        last_y = w.y0;
    }
    ASSERT_GE(rows.size(), 6u) << "the title and the first comment's lines";
    // Row 1 begins with the first heading; the lines that follow it at the
    // column's left are the same comment's.
    size_t i = 1;
    int full = 0;
    for (; i + 1 < rows.size() && rows[i + 1].first < Probe::pt(column) + 1; ++i) {
        EXPECT_NEAR(rows[i].second, Probe::pt(right), 0.6) << "line " << i << " ends at the column's edge";
        ++full;
    }
    EXPECT_GE(full, 3);
    EXPECT_LT(rows[i].second, Probe::pt(right) - 5) << "the last line is not spread";
    EXPECT_LT(text.find(u8("メモ")), text.find(u8("［２枠２番］")));
}

// A heading of nearly the comment's 960 bytes takes a label of a named
// race after its "（": more than the comment's own room.
TEST_F(SheetTrainingPage, ALongHeadingTakesTheLabel) {
    PastRun run;
    run.race = kLastRun;
    horse("9500001", {run}, [](recwriter::Record& r) { r.set("pastrun", 0, "TOKU7", u8("テスト特別ステ")); });
    card(kRace, {{"9500001", {}}});
    const std::string head = "（" + std::string(940, 'x') + "）";
    comments(kLastRun, "9500001", head + "　本文", "");
    ASSERT_EQ(tfsheet::load_race_data(kRace), 0);
    const std::string label = tfsheet::make_previous_race_label(tfsheet::get_past_runs(1));
    EXPECT_EQ(label, "１中山①テスト特別ステ");
    ASSERT_GT(head.size() + label.size() + 1, 961u);
    tfsheet::release_race_data();
    int kinds[4] = {0, 0, 1, 0};
    set_printpage(kinds);
    ASSERT_EQ(PrintHorseNews(nullptr, kRace), 0);
    std::string text;
    for (const Word& w : words(pdf_, 1)) text += w.text;
    EXPECT_TRUE(contains(text, u8("（１中山①テスト特別ステ")));
    EXPECT_EQ(std::count(text.begin(), text.end(), 'x'), 940) << "the whole heading";
    EXPECT_TRUE(contains(text, u8("本文")));
}

// The column writer always moves on: a column of two glyphs filled with
// opening brackets writes one on each line.
TEST_F(SheetTrainingPage, OpeningBracketsOnly) {
    ui::PrintSettings s;
    s.pdf_path = (root_ / "brackets.pdf").string();
    ui::PrinterDC dc(s);
    tfsheet::Layout& l = tfsheet::plain_layout();
    l.page_unit(dc);
    ASSERT_GT(dc.start_doc("brackets"), 0);
    ASSERT_GT(dc.start_page(), 0);
    l.pen_x = 100;
    l.pen_y = 100;
    const int glyph = l.lit(60) * l.u / 10;
    tfsheet::put_wrapped(l, dc, l.lit(60), l.s, tfsheet::mincho, tfsheet::black, "（（（（（（あ", false, 2 * glyph,
                         100);
    dc.end_page();
    dc.end_doc();
    std::string text = guitest::run("pdftotext -layout '" + s.pdf_path + "' - 2>/dev/null");
    int lines = 0;
    for (size_t at = 0; (at = text.find(u8("（"), at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 6);
    EXPECT_TRUE(contains(text, u8("（あ"))) << "the last bracket with its character";
}

}  // namespace
