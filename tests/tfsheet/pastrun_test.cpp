// The past-run blocks: every cell text of a run in both layouts, the class
// lists and their ends, the racecourse and other-horse texts cut between
// characters, and the blocks of a runner's five runs in print: their
// places, the demoted, disqualified and withdrawn runs, a run at a local
// track, the rest bars and the fills of the first three places.
#include "sheet_pages.h"
#include "tflogic/race.h"

namespace {

using namespace sheettest;
using tfsheet::PassingCell;
using tfsheet::RunTexts;

// Adds two made-up racecourse names to the world the base fixture sets up. The literals are CP932,
// where H takes one byte and each kana or kanji two, so the cut points in the expected texts are
// counted in those bytes.
class SheetPastRuns : public SheetWorld {
protected:
    // Local tracks of the racecourse table: one whose fourth byte falls
    // inside a character, and one longer than ten bytes.
    void local_tracks() {
        // Five bytes: H, then two for each kanji. A four-byte cell would end in the middle of the
        // last kanji, so the expected short text is the three bytes of "H帯".
        exec("insert into ZQBASYO(BASYOCD, NAIYO) values('30', 'H帯広')");
        // Sixteen bytes. Ten of them are exactly five characters, which gives the "ホッカイド" expected
        // in the Tate place cell.
        exec("insert into ZQBASYO(BASYOCD, NAIYO) values('31', 'ホッカイドウ競馬')");
        // The table is closed and read again after the inserts, so that the new rows are in it
        // when a run's place is looked up. The ASSERT leaves only this helper when it fails, not
        // the calling test.
        term_code_table();
        ASSERT_EQ(init_code_table(), 0);
    }
};

// One table of cell texts: what a run's fields print in either layout.
TEST_F(SheetPastRuns, CellTexts) {
    // Must come before the cases run, because the place cells for codes 30 and 31 expect the two
    // added names.
    local_tracks();
    const std::string blank8(8, ' ');
    // One case: a function that fills in the run's fields, a pointer to the RunTexts member to
    // compare, the layout, and the expected CP932 text. The member pointer lets one loop check
    // cells of different names.
    struct Case {
        std::function<void(RunBytes&)> set;
        std::string RunTexts::*cell;
        bool tate;
        std::string want;
    };
    // Takes a function that finds the field, not an address, because each case gets its own
    // RunBytes later, when the loop runs. The finder and the value are captured by copy, as the
    // returned lambda outlives this call.
    auto field = [](char* (*at)(_tagRACERHREC&), std::string v) { return [at, v](RunBytes& b) { b.put(at(b.r), v); }; };
// The unary plus turns the captureless lambda into a plain function pointer, and the char* return
// type lets the array member decay to its first byte.
#define AT(f) +[](_tagRACERHREC& r) -> char* { return r.f; }
    // Sets the class code alone and leaves TOKU7 as a new RunBytes has it, so the class text
    // stands where a race name would.
    auto unnamed = [&](const char* code) { return field(AT(JYOKEN1), code); };
    // Sets a race name, a class code and a grade together. With a name, the plain layout appends a
    // short suffix ("OP", "G1", " 500"), while the Tate class cell shows the longer class text
    // without the name.
    auto named = [&](const char* code, char grade) {
        return [code, grade](RunBytes& b) {
            b.put(b.r.TOKU7, "テスト特別").put(b.r.JYOKEN1, code).put(b.r.GRADE, std::string(1, grade));
        };
    };
    // Codes "00000" and "-0000" are the same number, yet the first expects a class and the second
    // blanks, so the sign has to be taken from the characters. The two lists are tested on both
    // sides of their gaps: 9 and 10, 44 and 45, -58 and -61. Larger codes are divided by ten:
    // "00150" gives 15.0 and "05000" gives 500, padded to four places.
    const Case cases[] = {
        // Class lists A and B, the sign read from the text.
        {unnamed("00000"), &RunTexts::name_class, false, "未    受"},
        {unnamed("00009"), &RunTexts::name_class, false, "OP,牝,A混"},
        {unnamed("00010"), &RunTexts::name_class, false, blank8},
        {unnamed("00044"), &RunTexts::name_class, false, "Ｄ    ４"},
        {unnamed("00045"), &RunTexts::name_class, false, blank8},
        {unnamed("-0000"), &RunTexts::name_class, false, blank8},
        {unnamed("-0013"), &RunTexts::name_class, false, "未    出"},
        {unnamed("-0058"), &RunTexts::name_class, true, "Ｃ    ６"},
        {unnamed("-0061"), &RunTexts::name_class, false, blank8},
        {unnamed("00093"), &RunTexts::name_class, false, "調教試験"},
        {unnamed("00094"), &RunTexts::name_class, false, "能力試験"},
        {unnamed("00150"), &RunTexts::name_class, false, "15.0万下"},
        {unnamed("05000"), &RunTexts::name_class, false, " 500万下"},
        {unnamed("     "), &RunTexts::name_class, false, "　　　"},
        {unnamed("     "), &RunTexts::race_name, true, "　　　"},
        {unnamed("00016"), &RunTexts::race_name, true, ""},
        // A named race: its name and suffix (Tate: the suffix alone).
        {named("05000", ' '), &RunTexts::name_class, false, "テスト特別 500"},
        {named("05000", ' '), &RunTexts::name_class, true, " 500万下"},
        {named("00004", ' '), &RunTexts::name_class, false, "テスト特別OP"},
        {named("00004", ' '), &RunTexts::name_class, true, "オープン"},
        {named("00004", '0'), &RunTexts::name_class, false, "テスト特別G1"},
        {named("00004", '5'), &RunTexts::name_class, true, "ＪＧ３"},
        {named("00004", '7'), &RunTexts::name_class, false, "テスト特別"},
        {named("00016", '2'), &RunTexts::race_name, true, "テスト特別"},
        // Distance, time, jockey, weight.
        {field(AT(KYORI), "1200"), &RunTexts::distance, false, "12"},
        {field(AT(KYORI), "1150"), &RunTexts::distance, true, "115"},
        {field(AT(KTIME), "1345"), &RunTexts::time, false, "1345"},
        {field(AT(KTIME), "0000"), &RunTexts::time, false, "中止"},
        {[](RunBytes& b) { b.put(b.r.KTIME, "0000").put(b.r.CYAKFUK, "31"); }, &RunTexts::time, true, "落馬"},
        {[](RunBytes& b) { b.put(b.r.KTIME, "0000").put(b.r.CYAKFUK, "32"); }, &RunTexts::time, true, "失格"},
        {[](RunBytes& b) { b.put(b.r.KTIME, "0000").put(b.r.CYAKFUK, "33"); }, &RunTexts::time, true, "中止"},
        {[](RunBytes& b) { b.put(b.r.KTIME, "    ").put(b.r.CYAKFUK, "36"); }, &RunTexts::time, true, "中止"},
        {field(AT(BKISYU), "森"), &RunTexts::jockey, false, "  森  "},
        {field(AT(BKISYU), "森"), &RunTexts::jockey, true, "　森　"},
        {field(AT(BKISYU), "森田"), &RunTexts::jockey, false, "森  田"},
        {field(AT(BKISYU), "森田"), &RunTexts::jockey, true, "森　田"},
        {field(AT(BKISYU), "ミナミ"), &RunTexts::jockey, false, "ミナミ"},
        {field(AT(KINRYO), "550"), &RunTexts::weight, false, "55"},
        {field(AT(KINRYO), "545"), &RunTexts::weight, true, "545"},
        // Pace, three furlongs, the last corner.
        {field(AT(PACE), " "), &RunTexts::pace, false, "* "},
        {field(AT(PACE), "1"), &RunTexts::pace, false, "M "},
        {field(AT(PACE), "7"), &RunTexts::pace, false, "* "},
        {field(AT(UZENH3), "352"), &RunTexts::front, false, "35.2"},
        {field(AT(UKOUH3), "000"), &RunTexts::rear, false, "──"},
        {field(AT(ITID4), "0"), &RunTexts::corner, false, "最内"},
        {field(AT(ITID4), "4"), &RunTexts::corner, true, "大外"},
        {field(AT(ITID4), " "), &RunTexts::corner, false, "　"},
        {field(AT(ITID4), "9"), &RunTexts::corner, false, "　"},
        // Where: racecourses, a local track cut between characters.
        {field(AT(RACECD), "05"), &RunTexts::place, false, "中"},
        {field(AT(RACECD), "75"), &RunTexts::place, false, "シン"},
        {field(AT(RACECD), "77"), &RunTexts::place, true, "スペ"},
        {field(AT(RACECD), "30"), &RunTexts::place, false, "H帯"},
        {field(AT(RACECD), "30"), &RunTexts::place, true, "H帯広"},
        {field(AT(RACECD), "31"), &RunTexts::place, true, "ホッカイド"},
        {field(AT(RACECD), "30"), &RunTexts::meeting, false, "  "},
        {field(AT(RACECD), "30"), &RunTexts::day, false, "  "},
        {[](RunBytes& b) { b.put(b.r.KAI, "04").put(b.r.KAISAI, "12"); }, &RunTexts::meeting, false, "４"},
        {[](RunBytes& b) { b.put(b.r.KAI, "04").put(b.r.KAISAI, "12"); }, &RunTexts::day, false, "12"},
        {field(AT(BABA), "2"), &RunTexts::going, false, "●"},
        {field(AT(BABA), " "), &RunTexts::going, false, "○"},
        {field(AT(RACECD), "052007120902"), &RunTexts::date, false, "12.９"},
        // Course: surface, letter, inner or outer.
        {[](RunBytes& b) { b.put(b.r.SHIBADA, "1").put(b.r.COURSE, "2").put(b.r.UTISOTO, "1"); }, &RunTexts::course,
         false, "芝Ｃ外"},
        {[](RunBytes& b) { b.put(b.r.SHIBADA, "0").put(b.r.COURSE, " ").put(b.r.UTISOTO, "9"); }, &RunTexts::course,
         false, "ダ  "},
        // The finish by qualifier.
        {[](RunBytes& b) { b.put(b.r.CYAKJUN, "05").put(b.r.NYUCYAK, "03").put(b.r.CYAKFUK, "36"); },
         &RunTexts::position, false, "③"},
        {[](RunBytes& b) { b.put(b.r.CYAKJUN, "05").put(b.r.NYUCYAK, "03").put(b.r.CYAKFUK, "36"); },
         &RunTexts::position, true, "⑤"},
        {[](RunBytes& b) { b.put(b.r.CYAKJUN, "00").put(b.r.NYUCYAK, "02").put(b.r.CYAKFUK, "32"); },
         &RunTexts::position, true, "②"},
        {[](RunBytes& b) { b.put(b.r.CYAKJUN, "12").put(b.r.CYAKFUK, "00"); }, &RunTexts::position, false, "12"},
        {[](RunBytes& b) { b.put(b.r.CYAKJUN, "00").put(b.r.CYAKFUK, "34"); }, &RunTexts::position, false, ""},
        // Why a horse did not run (plain: its reason; Tate: by qualifier).
        {[](RunBytes& b) { b.put(b.r.CYAKFUK, "34").put(b.r.TKESIF, "2"); }, &RunTexts::reason, false, "出走除外"},
        {[](RunBytes& b) { b.put(b.r.CYAKFUK, "34").put(b.r.TKESIF, "6"); }, &RunTexts::reason, false, "発走除外"},
        {[](RunBytes& b) { b.put(b.r.CYAKFUK, "34").put(b.r.TKESIF, "9"); }, &RunTexts::reason, false, ""},
        {[](RunBytes& b) { b.put(b.r.CYAKJUN, "00").put(b.r.CYAKFUK, "35"); }, &RunTexts::reason, true, "発走除外"},
        {[](RunBytes& b) { b.put(b.r.CYAKJUN, "00").put(b.r.CYAKFUK, "34"); }, &RunTexts::reason, true, "出走取消"},
        // Margin, the other horse, the winner's order.
        {field(AT(TIMESA), "998"), &RunTexts::margin, false, "0.0"},
        {field(AT(TIMESA), "012"), &RunTexts::margin, false, "1.2"},
        {field(AT(BM1OR2), "Aアイウエオカキ"), &RunTexts::other, true, "Aアイウエオカ"},
        {field(AT(BM1OR2), "Aアイウエオカキ"), &RunTexts::other, false, "Aアイウエオカキ"},
        // Body weight, gate and popularity, or their blanks.
        {field(AT(BATAI), "000"), &RunTexts::body, false, "   "},
        {field(AT(BATAI), "000"), &RunTexts::body, true, "---"},
        {field(AT(BATAI), "482"), &RunTexts::body, true, "482"},
        {field(AT(GATE), "00"), &RunTexts::gate_label, false, "　　　"},
        {field(AT(GATE), "07"), &RunTexts::gate, true, "７ゲート"},
        {field(AT(NINKI), "00"), &RunTexts::popularity_label, false, "　　"},
        {field(AT(NINKI), "00"), &RunTexts::popularity, true, ""},
        {field(AT(NINKI), "11"), &RunTexts::popularity, true, "11人気"},
        {field(AT(ODDS), "00234"), &RunTexts::odds, true, "23.4"},
        {field(AT(BYOSO), "2"), &RunTexts::mark, false, "▲"},
        {field(AT(BYOSO), "9"), &RunTexts::mark, false, ""},
        // The training line: the longest split run in full, or the remark.
        {[](RunBytes& b) {
             // The expected line shows 北 for this place, not its first character 美. The other two
             // training cases do show the first character of theirs.
             b.put(b.r.TKBASYO, "美北坂").put(b.r.TKCOURSE, "Ｗ").put(b.r.TKBABA, "良");
             // Three split runs are filled in and one is printed. The expected line takes TK5F
             // whole, passing over TK6F, which begins with a blank, and TK4F, which is the shorter
             // run.
             b.put(b.r.TK6F, " 81.2 ").put(b.r.TK5F, "0066.0").put(b.r.TK4F, "052.50");
             // These two splits follow the chosen one, each with its six bytes including the
             // trailing blanks. That fixed width also explains the last training case: two bytes
             // of course, two of going and two empty splits of six make its 16 blanks.
             b.put(b.r.TK3F, "38.1  ").put(b.r.TK1F, "12.4  ");
         },
         &RunTexts::training, false, "北Ｗ良0066.038.1  12.4  "},
        {[](RunBytes& b) {
             b.put(b.r.TKBASYO, "栗東").put(b.r.TKCOURSE, "CW").put(b.r.TKBABA, "稍");
             // With no splits the remark fills their room, three times six or 18 bytes. The A and
             // eight characters take 17, so the full stop would be cut after its first byte; a
             // blank is expected there instead of half a character.
             b.put(b.r.TKZF, "A一杯に追って先着。動き");
         },
         &RunTexts::training, false, "栗CW稍A一杯に追って先着 "},
        {[](RunBytes& b) { b.put(b.r.TKBASYO, "A栗東").put(b.r.TK1F, "12.0  "); }, &RunTexts::training, false,
         "A" + std::string(16, ' ') + "12.0  "},
    };
#undef AT
    // Each case starts from a fresh RunBytes, so no field set by one case reaches the next. EXPECT
    // is used so that one wrong cell does not hide the others.
    for (const Case& c : cases) {
        RunBytes b;
        c.set(b);
        RunTexts t = tfsheet::run_texts(b.r, c.tate);
        EXPECT_EQ(t.*c.cell, c.want) << (c.tate ? "Tate " : "plain ") << u8(c.want.c_str());
    }
    // Passing orders: 31 and 32 before the boxed 1 to 40, above 40 circled.
    struct Pass {
        int v;
        PassingCell::Kind kind;
        const char* text;
    };
    // 31 and 32 lie inside the range 1 to 40, so they must be recognised before the range is
    // tested, or they would come out as boxed numbers. Above 40 the circled digit is the value
    // less 40: 45 gives ⑤ and 41 gives ①.
    for (const Pass& p :
         {Pass{0, PassingCell::blank, "　"}, Pass{5, PassingCell::boxed, "５"}, Pass{31, PassingCell::wide, "落馬"},
          Pass{32, PassingCell::wide, "中止"}, Pass{40, PassingCell::boxed, "40"}, Pass{45, PassingCell::circled, "⑤"},
          Pass{41, PassingCell::circled, "①"}}) {
        PassingCell c = tfsheet::passing_cell(p.v);
        EXPECT_EQ(c.kind, p.kind) << p.v;
        EXPECT_EQ(c.text, p.text) << p.v;
    }
    RunBytes b;
    // The same rules reached through run_texts, one kind in each of the four corner slots:
    // circled, wide, boxed and blank.
    b.put(b.r.TUKA[0], "45").put(b.r.TUKA[1], "31").put(b.r.TUKA[2], "05").put(b.r.TUKA[3], "00");
    RunTexts t = tfsheet::run_texts(b.r, false);
    EXPECT_EQ(t.passing[0].text, "⑤");
    EXPECT_EQ(t.passing[1].kind, PassingCell::wide);
    EXPECT_EQ(t.passing[2].kind, PassingCell::boxed);
    EXPECT_EQ(t.passing[3].kind, PassingCell::blank);
    // The winner's line begins with the margin.
    b.put(b.r.CYAKJUN, "01").put(b.r.NYUCYAK, "01");
    // The record is reused from the passing check. The arrival order and the confirmed finish are
    // changed together, so the flag is tested for a clear winner and a clear second.
    EXPECT_TRUE(tfsheet::run_texts(b.r, false).margin_first);
    b.put(b.r.CYAKJUN, "02").put(b.r.NYUCYAK, "02");
    EXPECT_FALSE(tfsheet::run_texts(b.r, false).margin_first);
    // The compact class table of the comment page's label.
    EXPECT_EQ(tfsheet::compact_class_text(0, false), "未受");
    // The flag selects the second class list. The gaps match those of the table above, 10 in the
    // first list and 61 in the second, but here a gap gives an empty string and not eight blanks.
    EXPECT_EQ(tfsheet::compact_class_text(19, true), "Ａ");
    EXPECT_EQ(tfsheet::compact_class_text(26, true), "Ａ２下");
    EXPECT_EQ(tfsheet::compact_class_text(10, false), "");
    EXPECT_EQ(tfsheet::compact_class_text(61, true), "");
    EXPECT_EQ(tfsheet::compact_class_text(-1, false), "");
}

// A runner with five runs, newest first: a winner at 中山 on heavy going,
// a demoted run after a rest, a disqualification, a withdrawal after a rest
// and a third place at a local track.
class SheetPastRunBlocks : public SheetPastRuns {
protected:
    // A race key is two characters of racecourse, eight of date and two of race number: course 05,
    // 12 January 2008, race 11.
    static constexpr const char* kRace = "052008011211";
    void SetUp() override {
        SheetPastRuns::SetUp();
        // The base SetUp must have run first, since this inserts into its database. The fifth run
        // needs track 30 to have a name.
        local_tracks();
        std::vector<PastRun> runs(5);
        // Newest first, as the drawers number them. The gaps from each run to the next start are
        // 34, 63, 29, 70 and 28 days, so only runs 1 and 3 are followed by a long rest; RestBars
        // depends on these dates.
        const char* const races[5] = {"052007120911", "052007100705", "042007090810", "082007063003", "302007060204"};
        for (int k = 0; k < 5; ++k) runs[static_cast<size_t>(k)].race = races[k];
        horse("9900001", runs, [](recwriter::Record& r) {
            // Values shared by the five runs. Class 16 has no text, so a class is printed only
            // where a run sets its own code.
            const Fields common = {{"KAI", "04"},      {"KAISAI", "03"},  {"KYORI", 1600},      {"KTIME", "1345"},
                                   {"BKISYU", "森"},   {"KINRYO", 560},   {"BATAI", 480},       {"GATE", 3},
                                   {"NINKI", 2},       {"UZENH3", "352"}, {"UKOUH3", "341"},    {"ITID4", "1"},
                                   {"PACE", "1"},      {"BYOSO", "0"},    {"JYOKEN1", "00016"}, {"TIMESA", "002"},
                                   {"SHIBADA", "1"},   {"COURSE", "0"},   {"UTISOTO", "1"},     {"TKBASYO", "美北"},
                                   {"TKCOURSE", "Ｗ"}, {"TKBABA", "良"},  {"TK4F", "52.3  "},   {"TK3F", "38.0  "},
                                   {"TK1F", "12.1  "}, {"TKYAJIR", "2"},  {"BABA", "2"},        {"ODDS", "00123"}};
            // The common fields go in first, because the calls below overwrite some of them: class
            // code, time and training code. In the other order those special values would be lost.
            for (int k = 0; k < 5; ++k) set_run(r, k, common);
            // Both finishes are 1, which puts the margin first on this run's line. The other horse
            // has a different name in each run, so finding a name tells which run was drawn.
            set_run(r, 0,
                    {{"CYAKJUN", "01"},
                     {"NYUCYAK", "01"},
                     {"CYAKFUK", "00"},
                     {"BM1OR2", "ウマゼロ"},
                     {"TOKU7", "ゼロ特別"},
                     {"IPNTOK", "1"},
                     {"CYUTI", "0"}});
            // Fifth in the confirmed result but third past the post. The two numbers differ so
            // that the tests can tell which one a layout prints: ③ in the plain one, ⑤ in Tate.
            set_run(r, 1,
                    {{"CYAKJUN", "05"},
                     {"NYUCYAK", "03"},
                     {"CYAKFUK", "36"},
                     {"BM1OR2", "ウマイチ"},
                     {"BEBAHNCD", "02"},
                     {"TKYAJIR", "7"}});
            // There is no confirmed finish, so the arrival order 2 is the only number to print.
            // The negative code takes the class from the second list.
            set_run(
                r, 2,
                {{"CYAKJUN", "00"}, {"NYUCYAK", "02"}, {"CYAKFUK", "32"}, {"BM1OR2", "ウマニ"}, {"JYOKEN1", "-0013"}});
            // The other horse's name is filled in on purpose: when it is absent from the page,
            // that shows the line was left out and not that the data was empty.
            set_run(r, 3,
                    {{"CYAKJUN", "00"},
                     {"NYUCYAK", "00"},
                     {"CYAKFUK", "34"},
                     {"TKESIF", "1"},
                     {"BM1OR2", "ウマサン"},
                     {"KTIME", "0000"}});
            set_run(r, 4,
                    {{"CYAKJUN", "03"},
                     {"NYUCYAK", "03"},
                     {"CYAKFUK", "00"},
                     {"BM1OR2", "ウマヨン"},
                     {"JYOKEN1", "00003"}});
        });
        // A horse excluded at the start of its one run.
        std::vector<PastRun> excluded(1);
        excluded[0].race = "052007122205";
        horse("9900002", excluded, [](recwriter::Record& r) {
            // Both CYAKFUK and TKESIF are set, because the plain layout takes the reason text from
            // TKESIF and Tate takes it from the qualifier. Both lead to 発走除外.
            set_run(r, 0,
                    {{"CYAKJUN", "00"}, {"NYUCYAK", "00"}, {"CYAKFUK", "35"}, {"TKESIF", "6"}, {"KTIME", "0000"}});
        });
        // The order of the card fixes the rows: the horse with five runs comes first and the
        // excluded one second, and the position checks below rely on that.
        card(kRace, {{"9900001", {}}, {"9900002", {}}});
        int kinds[4] = {1, 0, 0, 0};
        set_printpage(kinds);
    }
    // The words of a page that contain a text.
    std::vector<Word> found(int page, const std::string& cp932) const {
        // Matches parts of words, after turning the CP932 text into the UTF-8 of the PDF's words.
        // A short text therefore also matches inside a longer one, and callers narrow the result
        // by position. No match gives an empty list.
        std::vector<Word> out;
        for (const Word& w : words(pdf_, page))
            if (contains(w.text, u8(cp932.c_str()))) out.push_back(w);
        return out;
    }
};

TEST_F(SheetPastRunBlocks, TheRunsAreStoredWithEveryField) {
    ASSERT_EQ(tfsheet::load_race_data(kRace), 0);
    // Runners are counted from 1 here. The count is asserted before runs up to index 4 are read.
    ASSERT_EQ(tfsheet::get_past_run_count(1), 5);
    const _tagRACERHREC* runs = tfsheet::get_past_runs(1);
    // The record's fields have a fixed width, so they are read with an explicit length and not as
    // C strings.
    EXPECT_EQ(std::string(runs[1].CYAKFUK, 2), "36");
    EXPECT_EQ(std::string(runs[3].TKESIF, 1), "1");
    EXPECT_EQ(tfsheet::field_text(runs[0].BM1OR2, 30), "ウマゼロ");
    EXPECT_EQ(std::string(runs[0].TIMESA, 3), "002");
    EXPECT_EQ(std::string(runs[4].RACECD, 2), "30");
    EXPECT_EQ(std::string(runs[0].TKYAJIR, 1), "2");
}

TEST_F(SheetPastRunBlocks, PlainBlocksInTheirColumns) {
    set_color_mode(1);
    ASSERT_EQ(PrintHorseNews(nullptr, kRace), 0);
    fs::copy_file(pdf_, guitest::artefact_dir("sheet") / "pastruns_plain.pdf", fs::copy_options::overwrite_existing);
    QImage page = page_image(1, 150, "pastruns_plain");
    ASSERT_EQ(tfsheet::load_race_data(kRace), 0);
    Probe p(root_, false);
    const tfsheet::Layout& l = *p.l;
    // Gives the run whose block holds the word's left edge, or -1 outside the five blocks. Run k
    // stands in column 10 - k, so run 0 is in c[10] and run 4 in c[6]. The range is half open, so
    // a word on a shared edge belongs to one block only.
    auto column_of = [&](const Word& w) {
        for (int k = 0; k < 5; ++k) {
            double left = Probe::pt(l.L + l.c[10 - k]), right = Probe::pt(l.L + l.c[10 - k] + l.px(13 * l.s + 20));
            if (w.x0 >= left && w.x0 < right) return k;
        }
        return -1;
    };
    // True if at least one match lies in run k's column and wholly within the first runner's row.
    // Matches elsewhere on the page do no harm.
    auto in_run = [&](const std::string& text, int k) {
        auto ws = found(1, text);
        bool any = false;
        for (const Word& w : ws)
            any = any || (column_of(w) == k && w.y0 > Probe::pt(l.H2) && w.y1 < Probe::pt(l.H2 + l.row));
        return any;
    };
    // The newest run in c10, the fifth-last in c6.
    EXPECT_TRUE(in_run("ウマゼロ", 0)) << "the winner's runner-up";
    EXPECT_TRUE(in_run("ゼロ特別", 0));
    EXPECT_TRUE(in_run("ウマイチ", 1));
    EXPECT_TRUE(in_run("降着", 1));
    EXPECT_TRUE(in_run("③", 1)) << "the demoted run's arrival order";
    EXPECT_TRUE(in_run("失格", 2));
    EXPECT_TRUE(in_run("②", 2));
    EXPECT_TRUE(in_run("出走取消", 3));
    // Searched over the whole page, not just in block 3, so the name cannot have slipped into
    // another block either.
    EXPECT_TRUE(found(1, "ウマサン").empty()) << "a withdrawal has no margin line";
    EXPECT_TRUE(in_run("ウマヨン", 4));
    EXPECT_TRUE(in_run("H帯", 4));
    // The class is printed with its characters spaced apart, so a single character is searched
    // for.
    EXPECT_TRUE(in_run("利", 4)) << "list A's class 3, 未 勝 利";
    EXPECT_TRUE(in_run("出", 2)) << "list B's class 13, 未    出";
    // The second runner's one run: excluded at the start.
    bool excluded = false;
    // The second runner's row lies between row_top(1) and row_top(2), and its only run is the
    // newest, so it belongs in column 0.
    for (const Word& w : found(1, "発走除外"))
        excluded = excluded || (column_of(w) == 0 && w.y0 > Probe::pt(l.row_top(1)) && w.y1 < Probe::pt(l.row_top(2)));
    EXPECT_TRUE(excluded);
    // Needed beside the "H帯" check above, which would also match the uncut name.
    EXPECT_TRUE(found(1, "H帯広").empty()) << "four bytes of the local track";
    // The winner's line starts with the margin, the others with the horse.
    auto line_of = [&](const std::string& name) {
        // Rebuilds the printed line around a name from the words of the same block whose tops are
        // within one point of it. They are sorted by left edge, since the order of the extracted
        // words need not be the order on paper.
        std::vector<Word> line;
        for (const Word& n : found(1, name))
            for (const Word& w : words(pdf_, 1))
                if (std::abs(w.y0 - n.y0) < 1 && column_of(w) == column_of(n)) line.push_back(w);
        std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
        std::string text;
        for (const Word& w : line) text += w.text;
        return text;
    };
    const std::string winner = line_of("ウマゼロ"), third = line_of("ウマヨン");
    // Both runs have the margin "002", printed as 0.2, so only the order of margin and name
    // differs: before the name for the winner, after it for the third.
    EXPECT_LT(winner.find("0.2"), winner.find(u8("ウマゼロ"))) << winner;
    EXPECT_GT(third.find("0.2"), third.find(u8("ウマヨン"))) << third;
    // Texts with their fonts and colours: the gothic race name, the day
    // white on the heavy-going mark, the demoted run's confirmed position.
    bool gothic_name = false, white_day = false;
    for (const TextRun& r : text_runs(pdf_, 1)) {
        if (contains(r.text, u8("ゼロ特別"))) gothic_name = r.family == "IPAGothic";
        // The ３ is the day, from KAISAI "03". The shared BABA "2" prints the dark mark ●, on which
        // the figure has to be white.
        if (r.text == u8("３") && r.colour == "#ffffff") white_day = true;
    }
    EXPECT_TRUE(gothic_name);
    EXPECT_TRUE(white_day);
    // An arrow for the winner's training, none for the code '7'.
    int arrows = 0;
    // Counts occurrences and not words, as one word may hold several arrows. The search goes on
    // one byte after each hit, which cannot match again inside the same UTF-8 character.
    for (const Word& w : words(pdf_, 1))
        for (size_t at = 0; (at = w.text.find(u8("→"), at)) != std::string::npos; ++at) ++arrows;
    // Run 1 has the code '7' and gets no arrow. The withdrawn run 3 still has its training line,
    // and the second runner's run sets no training code.
    EXPECT_EQ(arrows, 4) << "runs 0, 2, 3 and 4";

    // Pixels at 150 dpi: the winner's block pale red, the third's pale green.
    const double scale = 150.0 / 600, margin = 5 / 25.4 * 150;
    // The share of a block's pixels that have exactly this colour. Two pixels are trimmed from
    // each side to keep the rules out. Text and its smoothed edges do not count as fill, which is
    // why a filled block is only required to exceed one half.
    auto share = [&](int k, QRgb colour) {
        const int x0 = static_cast<int>(margin + (l.L + l.c[10 - k]) * scale) + 2;
        const int y0 = static_cast<int>(margin + l.H2 * scale) + 2;
        const int w = static_cast<int>(l.px(13 * l.s + 20) * scale) - 4, h = static_cast<int>(l.row * scale) - 4;
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) n += page.pixel(x, y) == colour;
        return static_cast<double>(n) / (w * h);
    };
    EXPECT_GT(share(0, qRgb(255, 238, 238)), 0.5);
    EXPECT_GT(share(4, qRgb(238, 255, 238)), 0.5);
    // The demoted run arrived third but was placed fifth. The absence of the third's green shows
    // that the fill follows the confirmed finish.
    EXPECT_EQ(share(1, qRgb(255, 238, 238)) + share(1, qRgb(238, 238, 255)) + share(1, qRgb(238, 255, 238)), 0)
        << "fifth: no fill";
}

// The rest bar: max(2, (int)(0.8u)) pixels inside the block's right edge
// (Tate: bottom edge, finished runs only), from 600-dpi pixels.
TEST_F(SheetPastRunBlocks, RestBars) {
    for (bool tate : {false, true}) {
        SCOPED_TRACE(tate ? "Tate" : "plain");
        // Removes the page of the previous pass, so that a print that writes nothing cannot be
        // measured on the old file.
        fs::remove(pdf_);
        ASSERT_EQ(tate ? PrintHorseNewsTate(nullptr, kRace) : PrintHorseNews(nullptr, kRace), 0);
        ASSERT_EQ(tfsheet::load_race_data(kRace), 0);
        Probe p(root_, tate);
        const tfsheet::Layout& l = *p.l;
        const int w = tfsheet::rest_bar_width(l);
        // The cast cuts the fraction off and the floor keeps thin bars visible: u = 6 gives 4.8
        // and so 4, while u = 2 gives 1.6, cut to 1 and raised to 2.
        EXPECT_EQ(w, std::max(2, static_cast<int>(0.8 * l.u)));
        // 5 mm at 600 dpi is 118.1, rounded to 118 device pixels.
        const int margin = static_cast<int>(5 / 25.4 * 600 + 0.5);
        // The dark pixels across the edge of run k's block, in device pixels.
        auto dark_run = [&](int k) {
            int x0, y0, dx, dy;
            // The block's edge is sampled halfway along: the bottom edge at the middle of the
            // first runner's column in Tate, the right edge at half the row's height in the plain
            // layout. Of dx and dy, only which one is non-zero matters; it selects the axis.
            if (tate) {
                x0 = (l.column_left(0) + l.column_right(0)) / 2;
                y0 = l.T + l.c[10 - k] + l.px(13 * l.s + 20);
                dx = 0, dy = -1;
            } else {
                x0 = l.L + l.c[10 - k] + l.px(13 * l.s + 20);
                y0 = l.H2 + l.row / 2;
                dx = -1, dy = 0;
            }
            // The window begins eight pixels inside the edge and is twelve long, so it covers the
            // bar, the rule and a little beyond. A bar wider than eight pixels would no longer fit
            // and would need a larger window.
            const int cx = margin + x0 - 8 * (dx != 0), cy = margin + y0 - 8 * (dy != 0);
            std::string out = (root_ / ("bar" + std::to_string(k))).string();
            // Smoothing is switched off for text and lines so that dark pixels can be counted
            // exactly. With -singlefile no page number is added to the name, so the image is found
            // at out + ".png".
            guitest::run("pdftoppm -r 600 -gray -aa no -aaVector no -x " + std::to_string(dx ? cx : cx - 2) + " -y " +
                         std::to_string(dy ? cy : cy - 2) + " -W " + std::to_string(dx ? 12 : 4) + " -H " +
                         std::to_string(dy ? 12 : 4) + " -png -singlefile '" + pdf_.string() + "' '" + out + "'");
            QImage img(QString::fromStdString(out + ".png"));
            int n = 0;
            for (int i = 0; i < 12; ++i) {
                // The crop is four pixels wide across the sampled line and starts two before it,
                // so index 2 is the line itself.
                QRgb c = dx ? img.pixel(i, 2) : img.pixel(2, i);
                n += qGray(c) < 128;
            }
            return n;
        };
        // Rests follow runs 1 and 3; run 3 did not run.
        EXPECT_NEAR(dark_run(0), 1, 1) << "the rule alone";
        // The bar's width plus one pixel for the rule, with one pixel of tolerance for rounding.
        EXPECT_NEAR(dark_run(1), w + 1, 1) << "a bar inside the rule";
        EXPECT_NEAR(dark_run(2), 1, 1);
        // The 70 days after run 3 earn a bar in the plain layout, but the horse was withdrawn, and
        // Tate draws bars only for runs with a finish.
        EXPECT_NEAR(dark_run(3), tate ? 1 : w + 1, 1) << "Tate: only for a run with a finish";
    }
}

TEST_F(SheetPastRunBlocks, TateBlocksInTheirBands) {
    // Both modes check the same positions; only the fill at the end depends on the colour.
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour);
        set_color_mode(colour ? 1 : 0);
        fs::remove(pdf_);
        ASSERT_EQ(PrintHorseNewsTate(nullptr, kRace), 0);
        std::string name = std::string("pastruns_tate_") + (colour ? "colour" : "mono");
        QImage page = page_image(1, 150, name);
        fs::copy_file(pdf_, guitest::artefact_dir("sheet") / (name + ".pdf"), fs::copy_options::overwrite_existing);
        ASSERT_EQ(tfsheet::load_race_data(kRace), 0);
        Probe p(root_, true);
        const tfsheet::Layout& l = *p.l;
        // The Tate counterpart of column_of: the word must start in the first runner's column, and
        // the run is found from its height. Run k begins at c[10 - k], measured downwards from T.
        auto band_of = [&](const Word& w) {
            if (w.x0 < Probe::pt(l.column_left(0)) || w.x0 >= Probe::pt(l.column_right(0))) return -1;
            for (int k = 0; k < 5; ++k) {
                double top = Probe::pt(l.T + l.c[10 - k]), bottom = Probe::pt(l.T + l.c[10 - k] + l.px(13 * l.s + 20));
                if (w.y0 >= top && w.y0 < bottom) return k;
            }
            return -1;
        };
        auto in_run = [&](const std::string& text, int k) {
            for (const Word& w : found(1, text))
                if (band_of(w) == k) return true;
            return false;
        };
        // The newest run at the bottom, the fifth-last at the top.
        EXPECT_TRUE(in_run("ウマゼロ", 0));
        EXPECT_TRUE(in_run("ゼロ特別", 0));
        EXPECT_TRUE(in_run("⑤", 1)) << "the demoted run's confirmed position";
        EXPECT_TRUE(in_run("②", 2)) << "the disqualified run's arrival order";
        // The name's five bytes fit whole here, where the plain cell cuts it to "H帯".
        EXPECT_TRUE(in_run("H帯広", 4)) << "the Tate cell keeps ten bytes";
        // The withdrawal: lines 1 to 3 and its text 12 modules down.
        bool non_run = false;
        // The checks inside the loop hold for each match, and non_run makes sure there was at
        // least one; without it a missing text would pass unnoticed.
        for (const Word& w : found(1, "出走取消")) {
            EXPECT_EQ(band_of(w), 3);
            // Run 3 is in band c[7], and its text begins one u and twelve modules below the band's
            // top, within one point.
            EXPECT_NEAR(w.y0, Probe::pt(l.T + l.c[7] + l.u + l.px(12 * l.s)), 1.0);
            non_run = true;
        }
        EXPECT_TRUE(non_run);
        EXPECT_TRUE(found(1, "ウマサン").empty());
        bool excluded = false;
        for (const Word& w : found(1, "発走除外"))
            excluded = excluded || (w.x0 >= Probe::pt(l.column_left(1)) && w.x0 < Probe::pt(l.column_right(1)));
        EXPECT_TRUE(excluded) << "the second runner's run, qualifier 35";
        // Fills under the colour mode only.
        const double scale = 150.0 / 600, margin = 5 / 25.4 * 150;
        const int x0 = static_cast<int>(margin + l.column_left(0) * scale) + 2;
        const int y0 = static_cast<int>(margin + (l.T + l.c[10]) * scale) + 2;
        // Width and height change places against the plain layout: the row size runs across the
        // page and the block's 13 modules run down it.
        const int w = static_cast<int>(l.row * scale) - 4, h = static_cast<int>(l.px(13 * l.s + 20) * scale) - 4;
        int pale = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) pale += page.pixel(x, y) == qRgb(255, 238, 238);
        // The same area is tested in both modes: more than half pale red for the winner in colour,
        // and not a single such pixel in mono.
        if (colour) EXPECT_GT(pale, w * h / 2);
        else EXPECT_EQ(pale, 0);
    }
}

}  // namespace
