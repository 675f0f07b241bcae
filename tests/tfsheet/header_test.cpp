// The header band: the race's class and condition line by era and codes,
// the track, grade, pace, times, weights and dates, the record and base
// time blocks, and the race name's share of its field, in print.
#include <cstring>

#include "record_array.h"
#include "sheet_world.h"
#include "tflogic/denma.h"
#include "tfsheet/texts.h"

namespace {

using namespace sheettest;

// Each test works on a copy of one real race record, read from the database once per test, so
// fields a test doesn't set keep the values of the sample race.
class SheetHeader : public SheetWorld {
protected:
    // The base world comes up first because the query reads the race from it. If the query doesn't
    // give exactly one record, the fatal assertion ends SetUp before r[0] is read, and the test
    // body doesn't run.
    void SetUp() override {
        SheetWorld::SetUp();
        testsupport::Records<_tagRACEDREC> r(get_denma2code(graded_race().c_str()));
        ASSERT_EQ(r.size(), 1);
        // Copied by value, because r ends with this function and base_ has to last through the
        // test.
        base_ = r[0];
    }
    // The sample race with fields put in.
    _tagRACEDREC with(std::initializer_list<std::pair<const char*, std::string>> fields) const {
        _tagRACEDREC r = base_;
        for (const auto& [name, value] : fields) {
            // The bytes go in without a terminator or padding. A value shorter than its field
            // leaves the tail of the sample race's text behind it, and a longer one runs into the
            // next field, so callers fill text fields up with blank().
            char* at = field(r, name);
            std::memcpy(at, value.data(), value.size());
        }
        return r;
    }
    // The pointer leads into the record passed in, so writing through it changes that record. An
    // unknown name fails the test but doesn't stop it: RACECD is returned only so that the caller
    // has somewhere valid to write.
    static char* field(_tagRACEDREC& r, const std::string& name) {
        if (name == "NE") return r.NE;
        if (name == "TOKU15") return r.TOKU15;
        if (name == "NSEIGEN") return r.NSEIGEN;
        if (name == "JYONS") return r.JYONS;
        if (name == "JYOKEN1") return r.JYOKEN1;
        if (name == "JYOHUK1") return r.JYOHUK1;
        if (name == "JYOHUK2") return r.JYOHUK2;
        if (name == "BEBAHN") return r.BEBAHN;
        if (name == "GRADE") return r.GRADE;
        if (name == "PACE") return r.PACE;
        if (name == "SHIBADA") return r.SHIBADA;
        if (name == "USA") return r.USA;
        if (name == "UTISOTO") return r.UTISOTO;
        if (name == "COURSE") return r.COURSE;
        if (name == "KYORI") return r.KYORI;
        ADD_FAILURE() << name;
        return r.RACECD;
    }
    static std::string blank(int n) { return std::string(static_cast<size_t>(n), ' '); }
    _tagRACEDREC base_{};
};

TEST_F(SheetHeader, TheClassByEra) {
    struct Case {
        const char* year;
        char nseigen;
        const char* jyoken1;
        const char* want;
    };
    // The era turns between 2000 and 2001: NSEIGEN '1' is ３歳 in the first and ２歳 in the second.
    // JYOKEN1 "00001" and "00002" add 新馬 and 未出走, while "00016" adds nothing. An NSEIGEN of 'D',
    // 'Z' or blank gives 不明.
    const Case cases[] = {
        {"2000", '1', "00016", "サラ３歳"},          {"2001", '1', "00016", "サラ２歳"},
        {"2000", '0', "00016", "サラ障害"},          {"2008", '3', "00016", "サラ３歳以上"},
        {"1999", 'A', "00016", "アラブ５歳以上"},    {"2005", 'C', "00016", "アラブ４歳"},
        {"2005", 'D', "00016", "不明"},              {"2005", 'Z', "00016", "不明"},
        {"2005", ' ', "00016", "不明"},              {"2008", '1', "00001", "サラ２歳新馬"},
        {"2008", '2', "00002", "サラ３歳未出走"},
    };
    for (const Case& c : cases) {
        // TOKU15 is blanked because a race name replaces the class text, as the named race below
        // shows.
        _tagRACEDREC r = with({{"NE", c.year}, {"NSEIGEN", std::string(1, c.nseigen)}, {"JYOKEN1", c.jyoken1},
                               {"TOKU15", blank(30)}});
        EXPECT_EQ(tfsheet::race_class_text(&r), c.want) << c.year << " " << c.nseigen;
    }
    // A named race is its name.
    _tagRACEDREC named = with({{"TOKU15", "ＡＢＣ記念" + blank(20)}});
    // The name takes 10 bytes and the 20 blanks fill the field's 30; the blanks must not come out
    // in the text.
    EXPECT_EQ(tfsheet::race_class_text(&named), "ＡＢＣ記念");
}

TEST_F(SheetHeader, TheConditionLine) {
    struct Case {
        const char* year;
        char nseigen, jyons;
        const char* jyoken1;
        const char* jyohuk2;
        const char* want;  // the line's start, or exactly "" for an empty line
    };
    // With an amount, the kind in JYONS sets the ages and multiples: "05000" under '3' gives 500万,
    // then twice and three times that for the older ages, and "16000" under '7' gives 1600万 and
    // 3200万. With "00004" the age comes from NSEIGEN instead. The year 2000 shows each age one
    // higher than 2008. As an index 'A' is 10, so 'C' is 12, 'D' is 13 and 'L' is 21.
    const Case cases[] = {
        {"2008", '3', '3', "05000", "  ", "３歳500万・４歳1000万・５歳以上1500万以下 "},
        {"2000", '3', '3', "05000", "  ", "４歳500万・５歳1000万・６歳以上1500万以下 "},
        {"2008", '3', '0', "10000", "  ", "２歳1000万以下 "},
        {"2008", '3', '7', "16000", "  ", "３歳1600万・４歳以上3200万以下 "},
        {"2008", '4', '5', "00004", "  ", "４歳以上オープン "},
        {"2000", '4', '5', "00004", "  ", "５歳以上オープン "},
        // A blank kind takes its default by NSEIGEN: '2' gives '1'.
        {"2008", '2', ' ', "05000", "  ", "３歳500万以下 "},
        {"2008", '2', ' ', "00004", "  ", "３歳オープン "},
        // NSEIGEN past the 21 defaults: the kind stays blank, no line.
        {"2008", 'Z', ' ', "05000", "  ", ""},
        {"2008", 'L', ' ', "00004", "  ", ""},
        // A kind above '8' or not a digit: no line.
        {"2008", '3', '9', "05000", "  ", ""},
        {"2008", '3', 'X', "00004", "  ", ""},
        // Age prefixes end at index 12: past it the prefix is empty.
        {"2008", 'D', '5', "00004", "  ", "オープン "},
        // Condition symbols 0 to 4; any other is empty.
        {"2008", '3', '5', "00004", " 3", "３歳以上オープン [指定] "},
        {"2008", '3', '5', "00004", "07", "３歳以上オープン  "},
        {"2008", '3', '5', "00004", "-1", "３歳以上オープン  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.year) + " " + c.nseigen + c.jyons + " " + c.jyoken1 + " [" + c.jyohuk2 + "]");
        // JYOHUK1 is blank so that only the second symbol shows. 定量 takes 4 bytes, which with 14
        // blanks fills BEBAHN's 18.
        _tagRACEDREC r = with({{"NE", c.year},
                               {"NSEIGEN", std::string(1, c.nseigen)},
                               {"JYONS", std::string(1, c.jyons)},
                               {"JYOKEN1", c.jyoken1},
                               {"JYOHUK2", c.jyohuk2},
                               {"JYOHUK1", "  "},
                               {"BEBAHN", "定量" + blank(14)}});
        // Kept to show that a default kind is worked out for the text alone and not written back
        // into a blank JYONS.
        const _tagRACEDREC before = r;
        std::string line = tfsheet::condition_text(&r);
        // An empty line needs its own check, since comparing a prefix of length zero would accept
        // any line.
        if (!*c.want) {
            EXPECT_EQ(line, "");
        } else {
            EXPECT_EQ(line.substr(0, std::strlen(c.want)), c.want) << line;
            // The last four bytes are the two characters of 定量, so BEBAHN's trailing blanks must
            // be gone.
            EXPECT_EQ(line.substr(line.size() - 4), "定量");
        }
        EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0) << "the record stays as loaded";
    }
    // The first symbol from its code table.
    _tagRACEDREC r = with({{"NE", "2008"}, {"NSEIGEN", "3"}, {"JYONS", "5"}, {"JYOKEN1", "00004"}, {"JYOHUK1", "03"},
                           {"JYOHUK2", " 1"}, {"BEBAHN", "別定" + blank(14)}});
    EXPECT_EQ(tfsheet::condition_text(&r), "３歳以上オープン (指定) (国際) 別定");
}

TEST_F(SheetHeader, TrackGradePaceTimesWeightsDates) {
    struct Track {
        const char *shibada, *course, *utisoto, *usa, *want;
    };
    // The text is put together as surface, course, inner or outer, then direction, though the
    // struct lists the codes in another order than the fields are named in with(). A code without
    // a text adds nothing, so four unknown codes give an empty string.
    for (const Track& t : {Track{"1", "0", "1", "1", "芝A外左"}, Track{"0", " ", "0", "0", "ダ内右"},
                           Track{"1", "4", "2", "2", "芝A1外→内直線"}, Track{"1", "6", "6", "0", "芝E内→外右"},
                           Track{" ", " ", " ", " ", ""}, Track{"7", "9", "8", "5", ""}}) {
        _tagRACEDREC r = with({{"SHIBADA", t.shibada}, {"COURSE", t.course}, {"UTISOTO", t.utisoto}, {"USA", t.usa}});
        EXPECT_EQ(tfsheet::track_text(&r), t.want);
    }
    struct Grade {
        char code;
        const char *plain, *tate;
    };
    // '6' lies just past the last graded code tested and '/' is the character just before '0', so
    // both ends of the range are checked. The flag drops the leading space.
    for (const Grade& g : {Grade{'0', " (ＧⅠ)", "(ＧⅠ)"}, Grade{'2', " (ＧⅢ)", "(ＧⅢ)"}, Grade{'5', " (ＪＧⅢ)", "(ＪＧⅢ)"},
                           Grade{'6', "", ""}, Grade{' ', "", ""}, Grade{'A', "", ""}, Grade{'/', "", ""}}) {
        _tagRACEDREC r = with({{"GRADE", std::string(1, g.code)}});
        EXPECT_EQ(tfsheet::grade_text(&r, false), g.plain) << g.code;
        EXPECT_EQ(tfsheet::grade_text(&r, true), g.tate) << g.code;
    }
    EXPECT_EQ(tfsheet::pace_text('0'), "Ｈ");
    EXPECT_EQ(tfsheet::pace_text('2'), "Ｓ");
    EXPECT_EQ(tfsheet::pace_text(' '), "");
    EXPECT_EQ(tfsheet::pace_text('7'), "");
    // The digits are one for minutes, two for seconds and one for tenths: "1322" is 1.32.2, with a
    // space in front.
    EXPECT_EQ(tfsheet::time_text("1322"), " 1.32.2");
    EXPECT_EQ(tfsheet::time_text("2051"), " 2.05.1");
    EXPECT_EQ(tfsheet::time_text("    "), "");
    // Weights are in tenths, and a zero tenth is dropped together with its point: 550 gives 55,
    // 575 gives 57.5.
    EXPECT_EQ(tfsheet::weight_text("550"), "55");
    EXPECT_EQ(tfsheet::weight_text("575"), "57.5");
    EXPECT_EQ(tfsheet::weight_text("   "), "");
    // A month or day below ten loses its zero and is set as one full-width digit; from ten on it
    // is two half-width digits.
    EXPECT_EQ(tfsheet::date_text("20050506"), "2005.５.６");
    EXPECT_EQ(tfsheet::date_text("20071215"), "2007.12.15");
    _tagRACEDREC r = with({{"KYORI", "1600"}});
    EXPECT_EQ(tfsheet::distance_text(&r), "1600㍍");
}

// The header band in print: the record block's choice, the base time's
// caption by CRECFLG, the pace only when there is one.
class SheetHeaderPrint : public SheetWorld {
protected:
    // Prints a card with one runner and returns the text of page 1. Every block has its own
    // holder, time and weight, so the text tells which block was drawn.
    std::string print(const std::function<void(recwriter::Record&)>& fields) {
        horse("9500001");
        card("052008011211", {{"9500001", {}}}, [&](recwriter::Record& r) {
            r.set("CRECFLG", "0").set("CR", 0, "NEGAHI", 20061015).set("CR", 0, "TIME", "1337");
            r.set("CR", 0, "KBAMEI", u8("ハヤブサ")).set("CR", 0, "KINRYO", 570).set("CR", 0, "KISYU", u8("ミナミ"));
            r.set("KR", 0, "NEGAHI", 20050506).set("KR", 0, "TIME", "1322").set("KR", 0, "KBAMEI", u8("イカズチ"));
            r.set("KR", 0, "KINRYO", 575).set("KR", 0, "KISYU", u8("キタ")).set("KR", 0, "BASYOCD", "04");
            r.set("RR", 0, "NEGAHI", 20070610).set("RR", 0, "TIME", "1330").set("RR", 0, "KBAMEI", u8("ツムジカゼ"));
            r.set("RR", 0, "KINRYO", 545).set("RR", 0, "KISYU", u8("ヤマ")).set("RR", 0, "BASYOCD", "05");
            r.set("PACE", "1").set("STIMER", "1335").set("STIMEO", "1352");
            // Runs after the defaults, so a test's values replace them.
            fields(r);
        });
        int kinds[4] = {1, 0, 0, 0};
        set_printpage(kinds);
        // A test may print several times; without this a failed print could be read as the sheet
        // of the one before.
        fs::remove(pdf_);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(PrintHorseNews(nullptr, "052008011211"), 0);
        return pdf_text(1);
    }
};

TEST_F(SheetHeaderPrint, RecordBaseTimeAndPace) {
    struct Case {
        const char* grade;
        // Only zero or not matters: zero overwrites the date in RR, any other value leaves the
        // date that print() set.
        long long race_record_date;
        const char* crecflg;
        const char* pace;
        const char* record_caption;
        const char* record_holder;
        const char* base_caption;
        bool pace_shown;
        const char* weight;  // the record holder's
    };
    // Grade "0" takes the race record from RR, but falls back to KR when RR's date is zeros.
    // Grades "1" and blank take KR although RR is dated.
    const Case cases[] = {
        {"0", 20070610, "0", "1", "レースレコード", "ツムジカゼ", "基準タイム", true, "54.5"},
        {"0", 0, "2", "0", "ＪＲＡレコード", "イカズチ", "参考タイム", true, "57.5"},
        {"1", 20070610, "1", " ", "ＪＲＡレコード", "イカズチ", "レコード", false, "57.5"},
        {" ", 20070610, " ", "7", "ＪＲＡレコード", "イカズチ", "レコード", false, "57.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.grade) + " " + c.crecflg + " " + c.pace);
        std::string text = print([&](recwriter::Record& r) {
            r.set("GRADE", c.grade).set("CRECFLG", c.crecflg).set("PACE", c.pace);
            if (!c.race_record_date) r.bytes(222, "00000000");
        });
        EXPECT_NE(text.find(u8(c.record_caption)), std::string::npos) << text;
        EXPECT_NE(text.find(u8(c.record_holder)), std::string::npos);
        EXPECT_NE(text.find(u8(c.base_caption)), std::string::npos);
        EXPECT_NE(text.find(u8("ハヤブサ")), std::string::npos) << "the base time's holder";
        EXPECT_EQ(text.find(u8("予想ペース")) != std::string::npos, c.pace_shown);
        // The bracket is expected only with the pace, so a blank or unknown code must leave no
        // empty frame behind.
        EXPECT_EQ(text.find("[") != std::string::npos, c.pace_shown);
        EXPECT_NE(text.find(c.weight), std::string::npos) << "the record holder's weight";
        // From STIMER "1335"; the three blocks' times all differ from it.
        EXPECT_NE(text.find("1.33.5"), std::string::npos) << "the estimated time";
    }
    // A record of blanks, or dated "00000000", is not drawn at all.
    std::string text = print([](recwriter::Record& r) {
        r.set("GRADE", "3");
        // The 55 blanks end just before byte 222, where the cases above put the zero date, so RR
        // keeps its contents.
        r.bytes(167, std::string(55, ' '));
    });
    // CRECFLG is still "0" here, which captions the base time 基準タイム, so that caption can't supply
    // the word.
    EXPECT_EQ(text.find(u8("レコード　")), std::string::npos);
    EXPECT_EQ(text.find(u8("ＪＲＡレコード")), std::string::npos);
}

// Edition, name and grade share the field between a1 and a2: a name of 30
// bytes is condensed so that the grade still ends inside it.
TEST_F(SheetHeaderPrint, ALongRaceNameSharesItsField) {
    print([](recwriter::Record& r) {
        // Fifteen characters of two bytes fill TOKU15 to its last byte.
        r.set("TOKU15", u8("トオクハルカナヤマナミノムコウ")).set("JUKAIS", 12).set("GRADE", "2");
    });
    ASSERT_EQ(tfsheet::load_race_data("052008011211"), 0);
    ui::PrintSettings s;
    // A file of its own, so that preparing the layout here leaves the printed sheet in pdf_ to be
    // measured.
    s.pdf_path = (root_ / "probe.pdf").string();
    ui::PrinterDC dc(s);
    tfsheet::Layout& l = tfsheet::plain_layout();
    l.prepare_page_frame(dc);
    // Both turn into points, the unit of the word positions: the margin is 5 mm, about 14.2
    // points, and layout units run 600 to the inch, so 100 of them are 12 points.
    const double margin = 5 / 25.4 * 72, scale = 72.0 / 600;
    double grade_end = 0, name_start = 1e9;
    for (const Word& w : words(pdf_, 1)) {
        // The height limit keeps out any Ｇ printed below the header band; the rightmost match is
        // the grade's end.
        if (w.text.find(u8("Ｇ")) != std::string::npos && w.y0 < margin + l.H1 * scale) grade_end = std::max(grade_end, w.x1);
        if (w.text.find(u8("トオクハルカ")) != std::string::npos) name_start = std::min(name_start, w.x0);
    }
    // Without a match grade_end stays 0 and would pass the next check unnoticed.
    ASSERT_GT(grade_end, 0);
    EXPECT_LT(grade_end, margin + (l.L + l.a[2]) * scale) << "the grade ends before the distance's column";
    EXPECT_GT(name_start, margin + (l.L + l.a[1]) * scale);
}

}  // namespace
