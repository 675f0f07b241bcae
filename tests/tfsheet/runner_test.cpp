// The runner rows: origin marks, prediction and theory marks, horse marks,
// bracket colours in print, the dam's sire in Latin letters, the rest flag
// of the past runs, prize money beyond 32 bits, the changed jockey.
#include <QFont>
#include <QFontMetricsF>

#include <cstring>

#include "record_array.h"
#include "sheet_world.h"
#include "tflogic/denma.h"
#include "tflogic/master.h"
#include "tflogic/race.h"
#include "tfsheet/pages.h"
#include "tfsheet/texts.h"

namespace {

using namespace sheettest;

class SheetRunners : public SheetWorld {};

_tagRACEDHREC runner(const char* place, char rtmkmm, const char* kysyozok) {
    _tagRACEDHREC r;
    std::memset(&r, ' ', sizeof r);
    std::memcpy(r.RACECD, place, 2);
    r.RTMKMM[0] = rtmkmm;
    std::memcpy(r.KYSYOZOK, kysyozok, 2);
    return r;
}

TEST_F(SheetRunners, WhereARunnerComesFrom) {
    struct Case {
        const char* affiliation;
        const char* in_west;  // race at 00 (京都)
        const char* in_east;  // race at 05 (中山)
    };
    // By the affiliation alone (no training centre).
    const Case cases[] = {
        {"03", "", "関西"},     {"04", "関東", ""},     {"10", "地方", "地方"}, {"49", "地方", "地方"},
        {"50", "", "関西"},     {"53", "関東", ""},     {"54", "地方", "地方"}, {"60", "外国", "外国"},
        {"74", "外国", "外国"}, {"75", "", ""},         {"  ", "", ""},         {"5X", "", ""},
    };
    for (const Case& c : cases) {
        _tagRACEDHREC w = runner("00", ' ', c.affiliation), e = runner("05", ' ', c.affiliation);
        EXPECT_EQ(tfsheet::origin_text(&w), c.in_west) << c.affiliation;
        EXPECT_EQ(tfsheet::origin_text(&e), c.in_east) << c.affiliation;
    }
    // The training centre comes first: 栗東 is west, 美浦 east, whatever
    // the affiliation says.
    for (const char* aff : {"03", "04", "10", "60", "75"}) {
        _tagRACEDHREC r1w = runner("00", '1', aff), r1e = runner("05", '1', aff);
        _tagRACEDHREC r2w = runner("03", '2', aff), r3e = runner("09", '3', aff);
        EXPECT_EQ(tfsheet::origin_text(&r1w), "") << aff;
        EXPECT_EQ(tfsheet::origin_text(&r1e), "関西") << aff;
        EXPECT_EQ(tfsheet::origin_text(&r2w), "関東") << aff;
        EXPECT_EQ(tfsheet::origin_text(&r3e), "") << aff;
    }
}

TEST_F(SheetRunners, MarksByCode) {
    struct Case {
        char code;
        const char *kind1, *kind2, *kind3;
    };
    for (const Case& c : {Case{'0', "◎", "◎", "◎"}, Case{'1', "○", "○", "○"}, Case{'2', "▲", "▲", "▲"},
                          Case{'3', "△", "△", "△"}, Case{'4', "×", "×", "×"}, Case{'9', "消", "取消", ""},
                          Case{'5', "", "", ""}, Case{' ', "", "", ""}}) {
        EXPECT_EQ(tfsheet::mark_text(c.code, 1), c.kind1) << c.code;
        EXPECT_EQ(tfsheet::mark_text(c.code, 2), c.kind2) << c.code;
        EXPECT_EQ(tfsheet::mark_text(c.code, 3), c.kind3) << c.code;
    }
    // Horse marks: the sire line's circled 父, and the name line's.
    struct Mark {
        int code;
        const char* sire;
        const char* name;
        bool boxed;
    };
    for (const Mark& m : {Mark{0, "", "", false},     Mark{1, "", "抽", false},    Mark{2, "", "抽", true},
                          Mark{3, "父", "", false},   Mark{4, "", "市", false},    Mark{5, "", "地", false},
                          Mark{6, "", "外", false},   Mark{7, "父", "抽", false},  Mark{8, "父", "市", false},
                          Mark{9, "父", "地", false}, Mark{12, "父", "地", false}, Mark{13, "", "", false},
                          Mark{16, "", "外", false},  Mark{17, "父", "", false},   Mark{18, "", "市", false},
                          Mark{19, "父", "市", false}, Mark{20, "父", "外", false}, Mark{21, "", "地", true},
                          Mark{23, "父", "地", true}, Mark{25, "父", "地", true},  Mark{26, "", "外", true},
                          Mark{27, "父", "外", true}, Mark{40, "父", "地", false}, Mark{41, "父", "地", true},
                          Mark{42, "", "", false},    Mark{-1, "", "", false}}) {
        bool boxed = !m.boxed;
        EXPECT_EQ(tfsheet::sire_line_mark(m.code), m.sire) << m.code;
        EXPECT_EQ(tfsheet::name_line_mark(m.code, &boxed), m.name) << m.code;
        EXPECT_EQ(boxed, m.boxed) << m.code;
    }
}

TEST_F(SheetRunners, TheoryMarksOfABatchRecord) {
    BatchResultRecord r;
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(tfsheet::theory_marks(nullptr, 0, false), "－－－－－");
    EXPECT_EQ(tfsheet::theory_marks(nullptr, 0, true), "・・・・・");
    r.THEORIES = 0;
    EXPECT_EQ(tfsheet::theory_marks(&r, 3, false), "－－－－－");
    r.THEORIES = 2;
    std::memcpy(r.MARKS[3][0], "◎", 2);
    std::memcpy(r.MARKS[3][1], "  ", 2);
    std::memcpy(r.MARKS[4][0], "▲", 2);
    std::memcpy(r.MARKS[4][1], "　", 2);
    EXPECT_EQ(tfsheet::theory_marks(&r, 3, false), "◎－－－－");
    EXPECT_EQ(tfsheet::theory_marks(&r, 4, false), "▲－－－－");
    EXPECT_EQ(tfsheet::theory_marks(&r, 5, false), "－－－－－") << "empty marks";
    EXPECT_EQ(tfsheet::theory_marks(&r, 4, true), "▲・・・・");
    std::memcpy(r.MARKS[5][1], "○", 2);
    EXPECT_EQ(tfsheet::theory_marks(&r, 5, false), "－○－－－");
    // A slot without its NUL is read within its three bytes, two of them.
    std::memcpy(r.MARKS[6][0], "XYZ", 3);
    std::memcpy(r.MARKS[6][1], "\x81\x9B\x81", 3);  // "○" and a lone lead byte
    EXPECT_EQ(tfsheet::theory_marks(&r, 6, false), "XY○－－－");
    r.THEORIES = 5;
    EXPECT_EQ(tfsheet::theory_marks(&r, 3, false), "◎－－－－");
    // A count the record cannot hold: no marks at all.
    for (int bad : {7, 6, -1, 127, -128}) {
        r.THEORIES = static_cast<signed char>(bad);
        EXPECT_EQ(tfsheet::theory_marks(&r, 3, false), "") << bad;
    }
    EXPECT_EQ(tfsheet::theory_marks(&r, 18, false), "") << "no such row";
}

TEST_F(SheetRunners, OddsAndPrizeTexts) {
    EXPECT_EQ(tfsheet::forecast_odds_text("*    "), "☆");
    EXPECT_EQ(tfsheet::forecast_odds_text("-----"), "");
    EXPECT_EQ(tfsheet::forecast_odds_text("/    "), "");
    EXPECT_EQ(tfsheet::forecast_odds_text("00123"), "12.3");
    EXPECT_EQ(tfsheet::forecast_odds_text("00009"), " 0.9");
    EXPECT_EQ(tfsheet::forecast_odds_text("12 4x"), "");
    _tagZQBUMAREC h;
    std::memset(&h, ' ', sizeof h);
    std::memcpy(h.SYOKIN, "2200000000", 10);
    EXPECT_EQ(tfsheet::horse_prize(&h), 2200000000LL);
    std::memcpy(h.SYOKIN, "9999999999", 10);
    EXPECT_EQ(tfsheet::horse_prize(&h), 9999999999LL);
    EXPECT_EQ(tfsheet::horse_prize(nullptr), 0);
    EXPECT_EQ(tfsheet::sex_text('0'), "牡");
    EXPECT_EQ(tfsheet::sex_text('2'), "セン");
    EXPECT_EQ(tfsheet::sex_text('x'), "　");
}

// Every run of every runner reaches the past-run drawer, newest first,
// flagged when a rest of the race interval or more follows it.
TEST_F(SheetRunners, PastRunsAndTheirRests) {
    // Race day 12 January 2008; 59 days before it, then 60 days before that.
    std::vector<PastRun> runs(3);
    runs[0].race = "052007111401";
    runs[1].race = "052007091501";
    runs[2].race = "052007090801";
    horse("9600001", runs);
    horse("9600002");
    card("052008011211", {{"9600001", {}}, {"9600002", {}}});
    struct Call {
        int k, runner;
        std::string race;
        int rest;
    };
    static std::vector<Call> calls;
    tfsheet::PageDrawers& d = tfsheet::page_drawers(false);
    tfsheet::PageDrawers saved = d;
    d.past_run_block = [](tfsheet::Layout&, ui::DC&, int k, int runner, const _tagRACERHREC* run, int rest) {
        calls.push_back({k, runner, std::string(run->RACECD, 12), rest});
    };
    int kinds[4] = {1, 0, 0, 0};
    set_printpage(kinds);
    for (int interval : {60, 59, 8}) {
        SCOPED_TRACE(interval);
        calls.clear();
        set_race_interval(interval);
        ASSERT_EQ(PrintHorseNews(nullptr, "052008011211"), 0);
        ASSERT_EQ(calls.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(calls[static_cast<size_t>(k)].k, k);
            EXPECT_EQ(calls[static_cast<size_t>(k)].runner, 0);
            EXPECT_EQ(calls[static_cast<size_t>(k)].race, runs[static_cast<size_t>(k)].race);
        }
        EXPECT_EQ(calls[0].rest, interval <= 59 ? 1 : 0) << "59 days";
        EXPECT_EQ(calls[1].rest, interval <= 60 ? 1 : 0) << "60 days";
        EXPECT_EQ(calls[2].rest, interval <= 7 ? 1 : 0) << "7 days";
    }
    d = saved;
}

// Colour mode: each bracket's cells in its colour; off, nothing filled.
TEST_F(SheetRunners, BracketColoursInPrint) {
    const ui::Color want[9] = {0, ui::rgb(255, 255, 255), ui::rgb(210, 210, 210), ui::rgb(255, 128, 128),
                               ui::rgb(175, 213, 255), ui::rgb(255, 248, 159), ui::rgb(191, 228, 195),
                               ui::rgb(255, 189, 76), ui::rgb(255, 211, 211)};
    for (int b = 1; b <= 8; ++b) EXPECT_EQ(tfsheet::bracket_colour(b), want[b]) << b;
    field("052008011211", 12);
    int kinds[4] = {1, 0, 0, 0};
    set_printpage(kinds);
    set_color_mode(1);
    ASSERT_EQ(PrintHorseNews(nullptr, "052008011211"), 0);
    QImage page = page_image(1, 150, "brackets_12_colour");
    ASSERT_EQ(tfsheet::load_race_data("052008011211"), 0);
    ui::PrintSettings s;
    s.pdf_path = (root_ / "probe.pdf").string();
    ui::PrinterDC dc(s);
    tfsheet::Layout& l = tfsheet::plain_layout();
    l.prepare_page_frame(dc);
    const double margin = 5 / 25.4 * 150, scale = 150.0 / 600;
    auto at = [&](int x, int y) { return page.pixel(static_cast<int>(margin + x * scale), static_cast<int>(margin + y * scale)); };
    for (int h = 1; h <= 12; ++h) {
        int b = frame_of(12, h);
        int y = l.row_top(h - 1) + l.row / 2;
        // In the rating cell beside the number, left of any text.
        QRgb p = at(l.L + l.c[1] + l.u, l.row_top(h - 1) + l.row - 2 * l.u);
        ui::Color c = want[b];
        EXPECT_NEAR(qRed(p), ui::red_of(c), 3) << "horse " << h;
        EXPECT_NEAR(qGreen(p), ui::green_of(c), 3) << "horse " << h;
        EXPECT_NEAR(qBlue(p), ui::blue_of(c), 3) << "horse " << h;
        (void)y;
    }
    // Without colour the same places are white.
    set_color_mode(0);
    fs::remove(pdf_);
    ASSERT_EQ(PrintHorseNews(nullptr, "052008011211"), 0);
    page = page_image(1, 150, "brackets_12_mono");
    for (int h = 1; h <= 12; ++h) {
        QRgb p = at(l.L + l.c[1] + l.u, l.row_top(h - 1) + l.row - 2 * l.u);
        EXPECT_EQ(qRed(p) + qGreen(p) + qBlue(p), 3 * 255) << "horse " << h;
    }
}

// A dam's sire in Latin letters is set proportionally (ＭＳ Ｐ明朝), one
// in kana in fixed cells.
TEST_F(SheetRunners, ALatinDamsSireIsProportional) {
    field("052008011211", 4);
    int kinds[4] = {1, 0, 0, 0};
    set_printpage(kinds);
    ASSERT_EQ(PrintHorseNews(nullptr, "052008011211"), 0);
    ASSERT_EQ(tfsheet::load_race_data("052008011211"), 0);
    double latin = 0, kana = 0;
    for (const Word& w : words(pdf_, 1)) {
        if (w.text == "Silver") latin = w.x1 - w.x0;
        if (w.text == u8("ミナミカゼ")) kana = w.x1 - w.x0;
    }
    ASSERT_GT(latin, 0);
    ASSERT_GT(kana, 0);
    // At 600 dpi a module is u x s / 10 = 40 pixels: 4.8 points.
    const double module = 40 * 72.0 / 600;
    EXPECT_NEAR(kana, 5 * module, 0.3) << "five cells of a module";
    // The proportional face's own advances, not six half cells.
    QFont pm("IPAPMincho");
    pm.setPixelSize(40);
    const double proportional = QFontMetricsF(pm).horizontalAdvance("Silver") * 72.0 / 600;
    EXPECT_NEAR(latin, proportional, 0.3);
    EXPECT_GT(6 * module / 2 - latin, 1.0) << "narrower than six half cells";
    std::string fonts = guitest::run("pdffonts '" + pdf_.string() + "'");
    EXPECT_NE(fonts.find("IPAPMincho"), std::string::npos);
}

// Prize money past 32 bits and the changed jockey in gothic.
TEST_F(SheetRunners, ABigPrizeAndAChangedJockey) {
    horse("9700001", {}, [](recwriter::Record& r) { r.set("SYOKIN", 2200000).set("SYOKIN3", 0); });
    horse("9700002", {}, [](recwriter::Record& r) { r.set("SYOKIN", 12).set("SYOKIN3", 345); });
    for (char changed : {' ', '1'}) {
        card("052008011211",
             {{"9700001", [&](recwriter::Record& r) { r.set("KAWARIF", std::string(1, changed)).set("BKISYU", u8("ヤマカワ")); }},
              {"9700002", [](recwriter::Record& r) { r.set("BKISYU", u8("ヤマカワ")); }}});
        int kinds[4] = {1, 0, 0, 0};
        set_printpage(kinds);
        fs::remove(pdf_);
        ASSERT_EQ(PrintHorseNews(nullptr, "052008011211"), 0);
        std::string text = pdf_text(1);
        EXPECT_NE(text.find(u8("220000万")), std::string::npos) << "2,200,000,000 yen";
        EXPECT_NE(text.find(u8("1万")), std::string::npos) << "12,345 yen";
        ASSERT_EQ(tfsheet::load_race_data("052008011211"), 0);
        ui::PrintSettings s;
        s.pdf_path = (root_ / "probe.pdf").string();
        ui::PrinterDC dc(s);
        tfsheet::Layout& l = tfsheet::plain_layout();
        l.prepare_page_frame(dc);
        tfsheet::release_race_data();
        // The two jockeys' cells as pixels: the same name, in mincho for
        // the horse that keeps its jockey and gothic for the changed one.
        QImage page = page_image(1, 300, changed == '1' ? "jockey_changed" : "jockey_kept");
        const double margin = 5 / 25.4 * 300, scale = 300.0 / 600;
        auto crop = [&](int row) {
            int x = static_cast<int>(margin + (l.L + l.c[3]) * scale), y = static_cast<int>(margin + l.row_top(row) * scale);
            return page.copy(x, y, static_cast<int>((l.c[4] - l.c[3]) * scale), static_cast<int>(l.lit(80) * l.u / 10 * scale + 4));
        };
        QImage first = crop(0), second = crop(1);
        if (changed == '1') EXPECT_NE(first, second) << "a changed jockey stands out";
        else EXPECT_EQ(first, second);
    }
}

}  // namespace

namespace {

// A field's text is taken whole characters only: a lead byte left alone at
// its end is dropped, never printed as a broken character; trail bytes
// 0x5C and 0x7C stay inside their characters.
TEST_F(SheetRunners, ALoneLeadByteAtAFieldsEndIsDropped) {
    struct Case {
        std::string field, want;
    };
    const Case cases[] = {
        {"ABC\x82  ", "ABC"},         {"\x94\x6E\x82", "\x94\x6E"},  {"\x83\x5C\x95\x5C   ", "\x83\x5C\x95\x5C"},
        {"\xB1\xB2  ", "\xB1\xB2"},   {"\x82", ""},                 {std::string("AB\0CD", 5), "AB"},
        {"      ", ""},               {"\x82\x20\x20", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tfsheet::field_text(c.field.data(), static_cast<int>(c.field.size())), c.want) << c.field;
    horse("9800001");
    // The name as delivered: a kana name cut inside its last character.
    card("052008011211", {{"9800001", [](recwriter::Record& r) {
                               r.bytes(32, std::string("\x83\x5C\x83\x8B\x83\x7D\x83") + std::string(23, ' '));
                           }}});
    auto stored = rows("select KBAMEI from ZQDEN2 where RACECD='052008011211'");
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0][0].value_or(""), "\x83\x5C\x83\x8B\x83\x7D\x83");
    int kinds[4] = {1, 0, 0, 0};
    set_printpage(kinds);
    ASSERT_EQ(PrintHorseNews(nullptr, "052008011211"), 0);
    std::string text = pdf_text(1);
    EXPECT_NE(text.find(u8("ソルマ")), std::string::npos) << text;
    EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "no replacement character";
}

}  // namespace
