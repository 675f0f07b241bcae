// Whole jobs with every page kind: batch-result records through both list
// exports with their marks and bets, a race that fails to load as the
// seventh page, and a list of two races around a missing one, every kind
// of page in both layouts kept as pictures.
#include "pdf_reference.h"
#include "sheet_pages.h"

namespace {

using namespace sheettest;

class SheetJobs : public SheetServiceWorld {};

// The batch predictor's records: each runner's theory marks on the main
// card and the theories' bets in the buy information, in both layouts.
TEST_F(SheetJobs, BatchRecordsThroughBothExports) {
    const std::string code = "052008011211";
    field(code, 8);
    BatchResultRecord r = batch_record(code, {{"理論ワン", "馬連", "01-02,01-03"}, {"理論ツー", "３連複", "01-02-03"}});
    std::memcpy(r.MARKS[0][0], "◎", 2);
    std::memcpy(r.MARKS[0][1], "▲", 2);
    std::memcpy(r.MARKS[1][1], "◎", 2);
    int kinds[4] = {1, 1, 0, 0};
    set_printpage(kinds);
    for (bool tate : {false, true}) {
        SCOPED_TRACE(tate ? "Tate" : "plain");
        fs::remove(pdf_);
        ASSERT_EQ(tate ? PrintMulutiPageHorseNewsWYTate(nullptr, 1, &r) : PrintMulutiPageHorseNewsWY(nullptr, 1, &r),
                  0);
        ASSERT_EQ(pdf_pages(), 1) << "no betting-service odds: the main card alone";
        keep(1, tate ? "batch_tate" : "batch_plain");
        std::string text;
        for (const Word& w : words(pdf_, 1)) text += w.text;
        EXPECT_TRUE(contains(text, u8("■買い目情報")));
        EXPECT_TRUE(contains(text, u8("R1理論ワン")));
        EXPECT_TRUE(contains(text, u8("R2理論ツー")));
        EXPECT_TRUE(contains(text, u8("馬連：01-02,01-03")));
        EXPECT_TRUE(contains(text, u8("３連複：01-02-03")));
        if (tate) {
            // The marks stand one above the other: each its own word.
            int marks = 0;
            for (const Word& w : words(pdf_, 1)) marks += w.text == u8("◎") || w.text == u8("▲");
            EXPECT_GE(marks, 3);
        } else {
            EXPECT_TRUE(contains(text, u8("◎▲－－－")));
            EXPECT_TRUE(contains(text, u8("－◎－－－")));
        }
        EXPECT_TRUE(contains(text, u8("■馬連予想オッズ"))) << "2008 with eight runners: the quinella";
    }
}

// Three races of two pages each, then a race that does not load: the
// failure page is the seventh.
TEST_F(SheetJobs, AFailureAsPageSeven) {
    const std::string a = "052008011211";
    field(a, 4);
    int kinds[4] = {1, 0, 1, 0};
    set_printpage(kinds);
    const std::string list = a + a + a + "052008011299";
    for (bool tate : {false, true}) {
        SCOPED_TRACE(tate ? "Tate" : "plain");
        fs::remove(pdf_);
        ASSERT_EQ(tate ? PrintMulutiPageHorseNewsTate(nullptr, 4, list.c_str())
                       : PrintMulutiPageHorseNews(nullptr, 4, list.c_str()),
                  0);
        ASSERT_EQ(pdf_pages(), 7);
        keep(7, tate ? "failure_tate" : "failure_plain");
        EXPECT_TRUE(contains(pdf_text(7), u8("出馬表コード<052008011299>の検索に失敗しました。(７頁)")));
        for (const TextRun& r : text_runs(pdf_, 7)) {
            if (!contains(r.text, u8("出馬表コード"))) continue;
            EXPECT_EQ(r.family, "IPAPMincho");
            EXPECT_LT(r.x, Probe::margin + 1);
            EXPECT_LT(r.y, Probe::margin + 1) << "at the page's corner";
        }
    }
}

// [A, missing, B] with every page kind: A's four kinds, the failure page,
// B's four kinds, numbered on across the job; each kind as a picture.
TEST_F(SheetJobs, EveryKindAroundAMissingRace) {
    const std::string a = "052008011210", b = "052008011211", missing = "052008011212";
    field(a, 10);
    field(b, 10);
    // A comment and a memo of horse 1's newest run for the training page.
    comments("002007120101", "9700001", "好位から（直線で）　伸びを欠いた。次走に期待。", "注意…距離短縮で変わる。");
    service_->odds(a, 10);
    service_->odds(b, 10, 0x1B);
    set_color_mode(1);
    const std::string list = a + missing + b;
    for (bool tate : {false, true}) {
        SCOPED_TRACE(tate ? "Tate" : "plain");
        fs::remove(pdf_);
        ASSERT_EQ(tate ? PrintMulutiPageHorseNewsTate(nullptr, 3, list.c_str())
                       : PrintMulutiPageHorseNews(nullptr, 3, list.c_str()),
                  0);
        // Ten runners: one plain trio page, two Tate ones (nine and one).
        const int per_race = tate ? 5 : 4;
        ASSERT_EQ(pdf_pages(), 2 * per_race + 1);
        const std::string layout = tate ? "tate" : "plain";
        std::vector<std::string> kinds;
        for (int page = 1; page <= 2 * per_race + 1; ++page) {
            const std::string text = pdf_text(page);
            EXPECT_TRUE(contains(text, u8(tfsheet::number_text(page).c_str()) + u8("頁"))) << page;
            std::string kind = contains(text, u8("検索に失敗"))     ? "failure"
                               : contains(text, u8("■JRA発表"))     ? "odds"
                               : contains(text, u8("３連複オッズ")) ? "trio"
                               : contains(text, u8("■調教情報"))    ? "training"
                               : contains(text, u8("推定タイム"))   ? "main"
                                                                    : "?";
            kinds.push_back(kind);
        }
        std::vector<std::string> want = {"main", "odds", "trio", "training", "failure",
                                         "main", "odds", "trio", "training"};
        if (tate) {
            want.insert(want.begin() + 3, "trio");
            want.insert(want.begin() + 8, "trio");
        }
        EXPECT_EQ(kinds, want);
        keep(1, "job_" + layout + "_main");
        keep(2, "job_" + layout + "_odds");
        keep(3, "job_" + layout + "_trio");
        keep(per_race, "job_" + layout + "_training");
        keep(per_race + 1, "job_" + layout + "_failure");
        // The whole job as the window layer's earlier PDF writer printed it.
        const fs::path job = guitest::artefact_dir("sheet") / ("job_" + layout + ".pdf");
        fs::copy_file(pdf_, job, fs::copy_options::overwrite_existing);
        pdfref::expect_like(job, fs::path(TURFORA_TEST_DIR) / "reference" / ("job_" + layout + ".pdf"));
        // B without trifectas: its list of the least popular trio.
        EXPECT_TRUE(contains(pdf_text(per_race + 3), u8("３連複下位人気30組")));
        EXPECT_TRUE(contains(pdf_text(2), u8("３連単上位人気30組")));
    }
}

}  // namespace
