// The two reports and the batch-result record, byte for byte.
#include "batch_env.h"
#include "tfcore/KOdds.h"

namespace batchtest {
namespace {

// A runner record of blanks with the fields a row reads.
_tagRACEDHREC runner(int waku, int uma, const char* name, char sex, int age, int weight, const char* mark = "00") {
    _tagRACEDHREC h;
    // Blanks, not zeros, stand for an unset field in this record, so a column whose field a test
    // leaves alone prints as spaces. The fields carry no terminators.
    std::memset(&h, ' ', sizeof h);
    // One digit is written, so the bracket number must lie between 0 and 9.
    h.WAKBAN[0] = static_cast<char>('0' + waku);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", uma);
    std::memcpy(h.UMABAN, buf, 2);
    // The copy stops at the field's size and brings no terminator along; a shorter name keeps the
    // blanks behind it.
    std::memcpy(h.KBAMEI, name, std::min(std::strlen(name), sizeof h.KBAMEI));
    h.SEIBET[0] = sex;
    std::snprintf(buf, sizeof buf, "%02d", age);
    std::memcpy(h.NENREI, buf, 2);
    // The weight is in tenths of a kilogram: 550 is 55.0 kg and 545 is 54.5 kg.
    std::snprintf(buf, sizeof buf, "%03d", weight);
    std::memcpy(h.KINRYO, buf, 3);
    std::memcpy(h.UMAKICD, mark, 2);
    std::memcpy(h.BKISYU, "ミナミ", 6);
    std::memcpy(h.BKYUSYA, "ハヤシ", 6);
    h.RTMKMM[0] = '1';
    // With '0' here the mark column shows ◎ when it is asked for; RunnerColumns sets the field
    // back to a blank to get an empty column.
    h.BYOSO[0] = '0';
    return h;
}

PredictionResult result(const std::string& code, int position, int kind, const char* name,
                        const std::vector<int>& bets, const std::vector<int>& ranks) {
    // Zeroing the record matters: a rank of 0 means that the runner has no rank, so runners past
    // the end of the given list count as unranked.
    PredictionResult r{};
    // Twelve bytes are copied without a terminator, so the code must be at least that long and
    // readers must pass the length themselves.
    std::memcpy(r.racecode, code.data(), 12);
    r.position = position;
    r.kind = kind;
    put_field(r.theory_name, sizeof r.theory_name, name);
    put_field(r.race_label, sizeof r.race_label, "06/12/23 5中7  1R テスト");
    r.count = static_cast<int>(bets.size());
    // The lists go straight into the record's fixed arrays of 128 numbers, so a caller must not
    // pass more than that; the longest list here has 40 bets.
    for (std::size_t i = 0; i < bets.size(); ++i) r.bets[i] = bets[i];
    for (std::size_t i = 0; i < ranks.size(); ++i) r.ranks[i] = ranks[i];
    return r;
}

const char* const default_marks = "◎○▲△×";
std::string mark_table() {
    // The table holds two bytes for each of 128 ranks. The five marks fill the first ten bytes,
    // and the blanks after them give ranks 6 to 128 an empty mark.
    std::string t(256, ' ');
    std::memcpy(t.data(), default_marks, std::strlen(default_marks));
    return t;
}

// Values are in tenths. Below 100 the decimal is shown, from 100 up it is dropped without
// rounding: 999 gives 99.9 and 12345 gives 1234. A single odd takes four bytes and a range nine,
// two fours around the hyphen, and the placeholders ※ and 取消 are padded to the same widths. An
// empty text stays empty.
TEST(BatchReports, OddsTexts) {
    struct Row {
        int kind;
        const char* text;
        int value, low, high;
        const char* want;
    } rows[] = {
        {fukusho, "1.5-2.3", 0, 15, 23, " 1.5- 2.3"},
        {wide, "12.0-45.5", 0, 120, 455, "12.0-45.5"},
        {tansho, "99.9", 999, 0, 0, "99.9"},
        {tansho, "100.0", 1000, 0, 0, " 100"},
        {umaren, "1234.5", 12345, 0, 0, "1234"},
        {fukusho, "103.0-250.5", 0, 1030, 2505, " 103- 250"},
        {umatan, "☆", 0, 0, 0, " ※ "},
        {fukusho, "☆", 0, 0, 0, "    ※   "},
        {sanren, "ﾄﾘｹｼ", 0, 0, 0, "取消"},
        {wide, "ﾄﾘｹｼ", 0, 0, 0, "   取消  "},
        {tansho, "", 0, 0, 0, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(odds_text_of(r.kind, r.text, r.value, r.low, r.high), r.want) << u8(r.want);
    // The string starts filled, so the check shows that a call without an odds object empties it
    // as well as returning 0.
    std::string out = "x";
    EXPECT_EQ(odds_text(out, tansho, 1, 0, 0, nullptr), 0);
    EXPECT_EQ(out, "");
}

TEST(BatchReports, RunnerColumns) {
    // 55.0 kg, a gelding, "[地]", the mark field ◎.
    _tagRACEDHREC a = runner(3, 5, "テストホース", '2', 4, 550, "21");
    // The columns by byte: bracket 0-2, number 3-4, horse mark 5-8, blinker 9, name 10-27, sex and
    // age 28-31, a blank and the weight 32-35, jockey 36-41, stable 42-45, trainer 46-51. The flag
    // adds a blank and a two-byte mark.
    EXPECT_EQ(runner_columns(a, true), "[3] 5[地] テストホース      セ４ 55 ミナミ(栗)ハヤシ ◎");
    EXPECT_EQ(runner_columns(a, false), "[3] 5[地] テストホース      セ４ 55 ミナミ(栗)ハヤシ");
    // 54.5 kg as its three digits; blinkers; no mark code; a horse of 10.
    _tagRACEDHREC b = runner(8, 16, "ハヤテ", '0', 10, 545);
    b.BLINK[0] = '1';
    b.BYOSO[0] = ' ';
    b.RTMKMM[0] = '3';
    // Fields that have nothing to show keep their width: the horse mark is four blanks and the
    // last column three. An age of 10 uses two narrow digits where a lower age uses one wide
    // digit, so both take two bytes.
    EXPECT_EQ(runner_columns(b, true), "[8]16    Bハヤテ            牡10 545ミナミ(北)ハヤシ   ");
    // A name whose 18th byte would split a character is cut before it.
    _tagRACEDHREC c = runner(1, 1, "Aアイウエオカキクケコ", '1', 3, 540);
    c.RTMKMM[0] = ' ';
    // The name is 21 bytes long. The letter and eight kana make 17, and the ninth kana would need
    // bytes 18 and 19, so a blank fills the last place.
    EXPECT_EQ(runner_columns(c, false).substr(10, 18), "Aアイウエオカキク ");
    EXPECT_EQ(runner_columns(c, false).substr(28), "牝３ 54 ミナミ(招)ハヤシ");
    // Jockey and trainer cut at 6 bytes between characters, padded.
    std::memcpy(c.BKISYU, "Aアイウエ", 9);
    // The letter and two kana make five bytes; a third kana would make seven, so one blank
    // completes the six.
    EXPECT_EQ(runner_columns(c, false).substr(36, 6), "Aアイ ");
}

// Known codes give a bracketed text of four bytes, and a code without a text gives four blanks,
// which keeps the columns after it in line.
TEST(BatchReports, HorseMarks) {
    EXPECT_EQ(horse_mark_text("05"), "(地)");
    EXPECT_EQ(horse_mark_text("27"), "[外]");
    EXPECT_EQ(horse_mark_text("21"), "[地]");
    EXPECT_EQ(horse_mark_text("01"), "    ");
}

TEST(BatchReports, TipsterPointsAndOrder) {
    // Runner 0: 1st twice (40); runner 1: 1st and 2nd (35); runners 2 and 3
    // equal points and counts keep their rows; runner 4 unranked.
    PredictionResult a = result("052006122301", 0, umaren, "A", {}, {1, 2, 3, 3, 0});
    PredictionResult b = result("052006122301", 1, umaren, "B", {}, {1, 1, 3, 3, 0});
    // A block holds pointers to the results, so both must outlive it.
    Block block{&a, &b};
    // The second argument is the number of runners. The rank array is longer than the field, so
    // its length cannot tell how many rows to score.
    std::vector<TipsterEntry> e = tipster_scores(block, 5);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].points, 40);
    EXPECT_EQ(e[1].points, 35);
    EXPECT_EQ(e[2].points, 24);
    EXPECT_EQ(e[3].points, 24);
    // The entry's position is the runner's row before sorting, which is how a caller finds the
    // runner again. Rows 2 and 3 both have 12 + 12 = 24 points, so these checks also pin the order
    // of equals.
    EXPECT_EQ(e[0].position, 0);
    EXPECT_EQ(e[1].position, 1);
    EXPECT_EQ(e[2].position, 2);
    EXPECT_EQ(e[3].position, 3);
    EXPECT_EQ(e[4].position, 4);
    EXPECT_EQ(e[4].count, 0);
    // Points end at rank 6. Ranks 7 and 8 bring nothing, the same as having no rank.
    const int points[] = {0, 20, 15, 12, 10, 8, 6, 0, 0};
    for (int rank = 0; rank <= 8; ++rank) EXPECT_EQ(tipster_points(rank), points[rank]);
}

TEST(BatchReports, MarksOfRanks) {
    std::string t = mark_table();
    Marks m(t.data());
    EXPECT_EQ(m.of_rank(1), "◎");
    EXPECT_EQ(m.of_rank(5), "×");
    EXPECT_EQ(m.of_rank(0), "  ") << "a runner without a rank";
    // Rank r stands at byte 2 * (r - 1), so rank 129 would begin at byte 256, just behind the
    // table. Ranks outside 1 to 128 must give blanks instead of reading there.
    EXPECT_EQ(m.of_rank(129), "  ") << "past the table";
    EXPECT_EQ(m.of_rank(-3), "  ");
}

_tagRACEDREC race_record_of(char grade, char jpn) {
    _tagRACEDREC r;
    std::memset(&r, ' ', sizeof r);
    // The code is the place in two digits, the date in eight and the race in two: place 05,
    // 2006-12-23, race 11.
    std::memcpy(r.RACECD, "052006122311", 12);
    std::memcpy(r.NE, "2006", 4);
    std::memcpy(r.KAI, "05", 2);
    std::memcpy(r.KAISAI, "08", 2);
    std::memcpy(r.TOKU15, "有馬記念", 8);
    r.GRADE[0] = grade;
    r.JPNFLG[0] = jpn;
    r.NSEIGEN[0] = '3';
    std::memcpy(r.JYOKEN1, "00004", 5);
    // This code and the three after it together appear as 芝右内A in the header.
    r.SHIBADA[0] = '1';
    r.USA[0] = '0';
    r.UTISOTO[0] = '0';
    r.COURSE[0] = '0';
    std::memcpy(r.KYORI, "2500", 4);
    std::memcpy(r.HASOU, "15:25", 5);
    std::memcpy(r.TOSU, "16", 2);
    return r;
}

// The grade code and the second flag choose the text together: '0' is grade 1 and '2' is grade 3,
// while the flag '1' changes G to Jpn. Code '4' gives the JG2 form. Blanks must leave no bracketed
// text at all.
TEST(BatchReports, GradeTextsOfTwoThreeAndFourCharacters) {
    struct Row {
        char grade, jpn;
        const char* text;
    } rows[] = {{'0', '0', "(G1)"}, {'4', '0', "(JG2)"}, {'2', '1', "(Jpn3)"}, {' ', ' ', nullptr}};
    for (const Row& r : rows) {
        std::string h = race_header(race_record_of(r.grade, r.jpn), false);
        // The search includes the two line ends, so a text with a stray byte behind its bracket
        // fails, whether it has two, three or four characters inside.
        if (r.text) EXPECT_NE(h.find(std::string(r.text) + "\r\n\r\n"), std::string::npos) << u8(h);
        else EXPECT_EQ(h.find("(G"), std::string::npos) << u8(h);
    }
    const std::string h = race_header(race_record_of('0', '0'), false);
    // The detailed report's rule is 70 hyphens, which with CR LF makes 72 bytes. The tipster form,
    // chosen by the second argument, is five wider to go with its extra points column.
    EXPECT_EQ(h.substr(0, 72), std::string(70, '-') + "\r\n");
    EXPECT_NE(h.find("2006年12月23日 15:25発走 芝右内A 2500ｍ\r\n"), std::string::npos) << u8(h);
    EXPECT_NE(h.find("R 有馬記念\r\n"), std::string::npos) << u8(h);
    EXPECT_EQ(race_header(race_record_of('0', '0'), true).substr(0, 77), std::string(75, '-') + "\r\n");
}

TEST(BatchRecord, BytesThroughTheSheetsRecord) {
    std::string t = mark_table();
    Marks marks(t.data());
    // Two theories; the second ties its two best runners.
    PredictionResult a = result("052006122301", 0, umaren, "時計理論Ａ", {102, 103}, {1, 2, 3, 4, 5, 6, 7, 8});
    PredictionResult b = result("052006122301", 1, sanrentan, "時計理論Ｂ", {10203}, {2, 1, 1, 3, 0, 0, 0, 0});
    BatchResultRecord r;
    // The filler is neither zero nor blank, so the zero checks below prove that filling the record
    // clears the parts it does not use.
    std::memset(&r, 0x55, sizeof r);
    fill_print_record(r, Block{&a, &b}, marks);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 12), "052006122301");
    EXPECT_EQ(bytes[12], 0);
    EXPECT_EQ(bytes[13], 2);
    // The marks start at byte 14: 18 rows of five theories, three bytes each, two for the mark and
    // one for its terminator. That is 270 bytes, so the names start at 284.
    auto mark_at = [&](int row, int theory) { return std::string(reinterpret_cast<const char*>(bytes) + 14 + 15 * row + 3 * theory, 2); };
    EXPECT_EQ(mark_at(0, 0), "◎");
    EXPECT_EQ(mark_at(1, 0), "○");
    // Row by row: rank 2 takes ○, rank 1 ◎, the tied rank 1 the next mark
    // not yet used (▲), rank 3 then △.
    EXPECT_EQ(mark_at(0, 1), "○");
    // Theory B's ranks are 2, 1, 1, 3. The first two rows take ○ and ◎, the third finds both gone
    // and takes ▲, and rank 3, whose own mark is now used, moves on to △.
    EXPECT_EQ(mark_at(1, 1), "◎");
    EXPECT_EQ(mark_at(2, 1), "▲") << "a tie takes the next free mark";
    EXPECT_EQ(mark_at(3, 1), "△");
    EXPECT_EQ(bytes[14 + 2], 0);
    // No rank: three zero bytes; the unused theory slots stay zero.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(bytes[14 + 15 * 4 + 3 + k], 0);
        EXPECT_EQ(bytes[14 + 15 * 9 + k], 0);
    }
    for (int row = 0; row < 18; ++row)
        for (int theory = 2; theory < 5; ++theory)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(bytes[14 + 15 * row + 3 * theory + k], 0);
    // Five names of 64 bytes lead from 284 to 604, five bet kinds of 10 to 654, and five bet texts
    // of 256 to the end at 1934. The offsets below follow from these sizes.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes) + 284, "時計理論Ａ");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes) + 284 + 64, "時計理論Ｂ");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes) + 604, "馬連");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes) + 614, "３連単");
    // Bets are packed in base 100: 102 is 1 and 2, 10203 is 1, 2 and 3. A one-digit number is
    // printed as a wide digit.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes) + 654, "１-２ １-３ ");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes) + 654 + 256, "１>２>３ ");
    for (int i = 284 + 128; i < 604; ++i) EXPECT_EQ(bytes[i], 0) << i;
    for (int i = 624; i < 654; ++i) EXPECT_EQ(bytes[i], 0) << i;
    for (int i = 654 + 512; i < 1934; ++i) EXPECT_EQ(bytes[i], 0) << i;
    // The same through tfsheet's own view of the record.
    EXPECT_EQ(r.THEORIES, 2);
    EXPECT_EQ(std::string(r.MARKS[2][1], 2), "▲");
}

TEST(BatchRecord, ARunnerWithoutARankDoesNotTakeTheMarksOfThoseAfterIt) {
    std::string t = mark_table();
    Marks marks(t.data());
    // Row 1 is withdrawn (no rank); rows 2 and 3 still get their marks.
    PredictionResult a = result("052006122301", 0, umaren, "A", {}, {2, 0, 1, 3});
    BatchResultRecord r;
    fill_print_record(r, Block{&a}, marks);
    EXPECT_EQ(std::string(r.MARKS[0][0], 2), "○");
    EXPECT_EQ(r.MARKS[1][0][0], 0);
    EXPECT_EQ(std::string(r.MARKS[2][0], 2), "◎");
    // Ranks 2 and 1 have used two marks and the withdrawn runner none, so rank 3 still gets its
    // own.
    EXPECT_EQ(std::string(r.MARKS[3][0], 2), "▲");
}

TEST(BatchRecord, BetTextsEndOnWholeBets) {
    // 40 bets of one digit: the first 36.
    std::vector<int> singles(40, 7);
    PredictionResult s = result("052006122301", 0, tansho, "A", singles, {});
    // A wide digit and a blank make three bytes, so 36 bets need 108. The number of bets is the
    // limit here, not the room in the field.
    EXPECT_EQ(record_bet_text(s).size(), 36u * 3);
    // Two-digit trifectas of 9 bytes: 28 fit in 254 bytes, never a part.
    std::vector<int> triples(36, 101112);
    PredictionResult q = result("052006122301", 0, sanrentan, "A", triples, {});
    const std::string text = record_bet_text(q);
    // 28 bets take 252 bytes; a 29th would need 261 and is left out whole.
    EXPECT_EQ(text.size(), 28u * 9);
    EXPECT_EQ(text.substr(0, 9), "10>11>12 ");
    // Names cut between characters in their slots.
    std::string long_name(60, ' ');
    for (int i = 0; i < 30; ++i) std::memcpy(long_name.data() + 2 * i, "名", 2);
    PredictionResult n = result("052006122301", 0, umaren, "", {}, {});
    // The name is written byte by byte past put_field. One narrow letter before thirty wide
    // characters puts each of them at an odd offset, where a cut at an even byte would split one.
    std::memcpy(n.theory_name, "A", 1);
    std::memcpy(n.theory_name + 1, long_name.data(), 60);
    BatchResultRecord r;
    // The mark table and the Marks object are temporaries that live until the end of this full
    // expression, which covers the call.
    fill_print_record(r, Block{&n}, Marks(mark_table().data()));
    // 61 bytes and a terminator fit the 64-byte slot, so the name arrives whole.
    EXPECT_EQ(std::strlen(r.THNAME[0]), 61u);
    EXPECT_EQ(static_cast<unsigned char>(r.THNAME[0][59]), static_cast<unsigned char>(long_name[58]));
}

TEST(BatchReports, RaceLabelAndNameCutBetweenCharacters) {
    PredictionResult r{};
    // 29 + 20 bytes fit the 50-byte field with its terminator; one byte
    // more leaves the last character out whole.
    put_field(r.race_label, sizeof r.race_label, "A" + std::string(28, ' ') + "北星大賞北星ダービー");
    EXPECT_EQ(std::strlen(r.race_label), 49u);
    put_field(r.race_label, sizeof r.race_label, "AB" + std::string(28, ' ') + "北星大賞北星ダービー");
    // Two letters, 28 blanks and 20 bytes of name make 50, which leaves no room for the
    // terminator, so the last two-byte character goes.
    EXPECT_EQ(std::strlen(r.race_label), 48u);
    EXPECT_EQ(std::string(r.race_label + 30), "北星大賞北星ダービ");
    EXPECT_EQ(cut_chars("A表示", 2), "A");
    EXPECT_EQ(cut_chars("A表示", 3), "A表");
    // Padding cuts first and then fills: the second wide character would end at byte 5, so one
    // blank makes up the four.
    EXPECT_EQ(pad_chars("A表示", 4), "A表 ");
}

class BatchReportsWorld : public BatchTest {};

// A detailed and a tipster block of two theories on one race, whole.
TEST_F(BatchReportsWorld, TwoTheoryBlocksInBothReports) {
    std::string t = mark_table();
    Marks marks(t.data());
    std::vector<PredictionResult> v{
        result(race_2006_8, 0, umaren, "時計理論Ａ", {102, 103, 104, 105, 106, 107, 108, 203, 204, 205}, {1, 2, 3, 4, 5, 6, 7, 8}),
        result(race_2006_8, 1, tansho, "時計理論Ｂ", {3, 5}, {8, 7, 1, 0, 2, 3, 4, 5}),
    };
    const std::string report = make_report(v, marks, &db_);
    const std::string tipster = make_tipster_report(v, marks);
    // Both texts are written out before they are compared, so they can be looked at when a
    // comparison fails. Binary mode keeps the CR LF as made.
    std::ofstream(guitest::artefact_dir("batch") / "report.txt", std::ios::binary) << report;
    std::ofstream(guitest::artefact_dir("batch") / "tipster.txt", std::ios::binary) << tipster;
    // Theory A ranks the runners in order with ten 馬連 bets (two lines of
    // five); theory B leaves runner 4 unranked (two blanks) and ranks 1st
    // the runner A ranks 3rd, so the tipster's best is runner 3 with 32
    // points. The race has no odds: every bet shows its placeholder.
    EXPECT_EQ(report,
        "----------------------------------------------------------------------\r\n"
        "■５回中山７日目１R ３歳上\r\n"
        "----------------------------------------------------------------------\r\n"
        "2006年12月23日 10:05発走 芝右 1400ｍ\r\n"
        "３歳上未勝利\r\n"
        "\r\n"
        "枠 馬     馬名　　　　　　　性齢 斤 騎手　厩舎　　　 DT R1 R2\r\n"
        "[1] 1     バッチホース3     牡３ 55 騎手  (栗)厩舎   ◎ ◎   \r\n"
        "[2] 2    Bバッチホース4     牝４ 56 騎手  (南)厩舎   ○ ○   \r\n"
        "[3] 3[地] バッチホース5     セ５ 545騎手  (北)厩舎   ▲ ▲ ◎\r\n"
        "[4] 4     バッチホース6     牡６ 55 騎手  (招)厩舎   △ △   \r\n"
        "[5] 5     バッチホース7     牝３ 56 騎手  (栗)厩舎   × × ○\r\n"
        "[6] 6    Bバッチホース8     セ４ 57 騎手  (南)厩舎         ▲\r\n"
        "[7] 7     バッチホース9     牡５ 55 騎手  (北)厩舎   ◎    △\r\n"
        "[8] 8     バッチホース10    牝６ 545騎手  (招)厩舎   ○    ×\r\n"
        "\r\n"
        "【R1 : 時計理論Ａの買目】\r\n"
        "  馬連  ：１-２(----) １-３(----) １-４(----) １-５(----) １-６(----) \r\n"
        "　　　　　１-７(----) １-８(----) ２-３(----) ２-４(----) ２-５(----) \r\n"
        "【R2 : 時計理論Ｂの買目】\r\n"
        "  単勝  ：３(----) ５(----) \r\n"
        "\r\n")
        << u8(report);
    // The total adds the points of both ranks: runner 3 has 12 + 20 = 32, runner 5 has 8 + 15 =
    // 23, and runner 1 has 20 + 0 because rank 8 earns nothing. The last mark column ranks these
    // totals. Bets stand without odds here, eight to a line instead of five.
    EXPECT_EQ(tipster,
        "---------------------------------------------------------------------------\r\n"
        "■５回中山７日目１R ３歳上\r\n"
        "---------------------------------------------------------------------------\r\n"
        "2006年12月23日 10:05発走 芝右 1400ｍ\r\n"
        "３歳上未勝利\r\n"
        "\r\n"
        "枠 馬     馬名　　　　　　　性齢 斤 騎手　厩舎　　　 Ａ Ｂ  総 合\r\n"
        "[1] 1     バッチホース3     牡３ 55 騎手  (栗)厩舎   ◎    ▲[ 20]\r\n"
        "[2] 2    Bバッチホース4     牝４ 56 騎手  (南)厩舎   ○    ×[ 15]\r\n"
        "[3] 3[地] バッチホース5     セ５ 545騎手  (北)厩舎   ▲ ◎ ◎[ 32]\r\n"
        "[4] 4     バッチホース6     牡６ 55 騎手  (招)厩舎   △      [ 10]\r\n"
        "[5] 5     バッチホース7     牝３ 56 騎手  (栗)厩舎   × ○ ○[ 23]\r\n"
        "[6] 6    Bバッチホース8     セ４ 57 騎手  (南)厩舎      ▲ △[ 18]\r\n"
        "[7] 7     バッチホース9     牡５ 55 騎手  (北)厩舎      △   [ 10]\r\n"
        "[8] 8     バッチホース10    牝６ 545騎手  (招)厩舎      ×   [  8]\r\n"
        "\r\n"
        "【Ａ : 時計理論Ａの買目】\r\n"
        "  馬連  ：１－２ １－３ １－４ １－５ １－６ １－７ １－８ ２－３ \r\n"
        "　　　　　２－４ ２－５ \r\n"
        "【Ｂ : 時計理論Ｂの買目】\r\n"
        "  単勝  ：３ ５ \r\n"
        "\r\n")
        << u8(tipster);
}

TEST_F(BatchReportsWorld, ARaceWithoutItsCardIsLeftOutOfTheReportsButKeepsItsRecord) {
    std::string t = mark_table();
    Marks marks(t.data());
    std::vector<PredictionResult> v{result("092005010101", 0, umaren, "A", {102}, {1, 2}),
                                    result(race_2006_8, 0, umaren, "A", {102}, {1, 2})};
    // Sorting puts the 2005 race first, and the one-element span and the record check below rely
    // on that.
    sort_results(v);
    const std::string report = make_report(v, marks, &db_);
    EXPECT_EQ(report.find("092005010101"), std::string::npos);
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n') > 0, true);
    std::size_t blocks = 0;
    // The square opens a block's title, so counting it counts the blocks.
    for (std::size_t at = 0; (at = report.find("■", at)) != std::string::npos; ++at) ++blocks;
    EXPECT_EQ(blocks, 1u);
    EXPECT_TRUE(make_tipster_report(std::span<const PredictionResult>(v.data(), 1), marks).empty());
    // Records are made from the results alone, so the race without a card still gets one.
    RecordBlock<BatchResultRecord> records = make_print_records(v, marks);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(std::string(records.data()[0].RACECD, 12), "092005010101");
}

TEST_F(BatchReportsWorld, OddsFromTheRacesOddsObject) {
    // A sample race of the world with final odds: its win odds as text.
    auto rows = file_rows(root_ / "dbf" / "zq3db.mdb", "select RACECD from ZQDEN1 where RACECD like '__2006%' order by RACECD limit 1");
    ASSERT_EQ(rows.size(), 1u);
    KOdds odds(&db_, rows[0], 16, false, true);
    std::string text;
    int value = 0;
    // The type of the second argument selects the overload: one gives the odds as text, the other
    // as a number in tenths.
    odds.tansho(1, text);
    odds.tansho(1, value);
    std::string out;
    // The return value says whether there was a text. The check follows whatever the race holds,
    // so it also stands for a runner with empty odds.
    ASSERT_EQ(odds_text(out, tansho, 1, 0, 0, &odds), text.empty() ? 0 : 1);
    EXPECT_EQ(out, odds_text_of(tansho, text, value, 0, 0));
}

}  // namespace
}  // namespace batchtest
