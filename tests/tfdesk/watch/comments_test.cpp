// The comment wrap (CommentWrap), and the comment search dialog and window
// (CommentSearch) offscreen on copies of the world: the blocks against the
// matching rows by SQL, the last block, rows another connection registers
// while the window is open, the summary and the print.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <set>

// clang-format off
#include "user_world.h"
// clang-format on
#include "page_impl.h"
#include "sql_rows.h"
#include "tfbase/frame_messages.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/watch/comment_search.h"
#include "tfdesk/shell/ids.h"
#include "tflogic/comment.h"
#include "ui/controls.h"
#include "zq_odbc.h"

namespace {

using namespace desktest;
using tfdesk::CCommentFrame;
using tfdesk::CCommentSearchDlg;
using tfdesk::wrap_comment;

// --- the wrap -------------------------------------------------------------------------

std::string rep(const std::string& s, int n) {
    // The count is in copies, not bytes: a full-width character takes two bytes in CP932, so fifty
    // of them fill one 100-byte line.
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Widths are bytes of CP932 text, and without a second argument a line takes 100. Two rules bend
// that: an opening mark may not end a line and moves down with what follows it, and closing marks
// may not start one, so they run on past the width.
TEST(CommentWrap, LinesAreCutAtCharactersAndMarks) {
    const std::string a100(100, 'a');
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    // With 99 letters the first kanji would fill bytes 100 and 101, so it moves down whole. With
    // 98 letters the opening mark would end exactly at byte 100, yet it moves because it would be
    // last on its line. Sixty opening marks are 120 bytes; moving them all would leave an empty
    // line, so fifty stay. The bytes A1 and A2 are the half-width closing and opening marks.
    const std::vector<Case> cases = {
        {"exactly 100 bytes", a100, {a100}},
        {"a lead byte at byte 100", std::string(99, 'a') + "漢字", {std::string(99, 'a'), "漢字"}},
        {"「 at the wrap moves", std::string(98, 'a') + "「かぎ」", {std::string(98, 'a'), "「かぎ」"}},
        {"。 after the wrap stays", a100 + "。次", {a100 + "。", "次"}},
        {"closing marks run on", a100 + "」。）x", {a100 + "」。）", "x"}},
        {"only opening marks are kept", rep("「", 60), {rep("「", 50), rep("「", 10)}},
        {"single-byte closing marks", a100 + ")\xA1" + "b", {a100 + ")\xA1", "b"}},
        {"single-byte opening marks", std::string(97, 'a') + "(\xA2[" + "bc", {std::string(97, 'a'), "(\xA2[bc"}},
        {"an ASCII quote is both", std::string(99, 'a') + "\"b", {std::string(99, 'a'), "\"b"}},
        {"several lines", rep("あ", 120), {rep("あ", 50), rep("あ", 50), rep("あ", 20)}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wrap_comment(c.text), c.lines);
    }
    // A width below a double-byte character still moves on, a character a line.
    EXPECT_EQ(wrap_comment("漢字", 1), (std::vector<std::string>{"漢", "字"}));
}

// The summary takes at most 32 bytes of the search text and drops a character that would be split:
// 31 letters and a kanji would need 33 bytes, so 31 are kept, while twenty kanji, 40 bytes, come
// down to sixteen.
TEST(CommentWrap, TheSummaryTextEndsOnACharacter) {
    EXPECT_EQ(tfdesk::summary_search_text(std::string(40, 'x')), std::string(32, 'x'));
    EXPECT_EQ(tfdesk::summary_search_text(std::string(31, 'x') + "漢字"), std::string(31, 'x'));
    EXPECT_EQ(tfdesk::summary_search_text(rep("漢", 20)), rep("漢", 16));
    EXPECT_EQ(tfdesk::summary_search_text("short"), "short");
    EXPECT_EQ(tfdesk::full_width_blanks_to_ascii("直線　末脚　"), "直線 末脚 ");
    // A trail byte 0x81 followed by 0x40 is no full-width blank.
    EXPECT_EQ(tfdesk::full_width_blanks_to_ascii("\x81\x81\x40"), "\x81\x81\x40");
    // Only ASCII blanks are tried here; full-width ones are turned into these by the conversion
    // tested above.
    EXPECT_TRUE(tfdesk::blank_search_text("   "));
    EXPECT_FALSE(tfdesk::blank_search_text(" x "));
    // The argument is the position in the dialog's list of block sizes, not a number of rows.
    // Position 9 lies outside that list of four and falls back to 10.
    EXPECT_EQ(tfdesk::comment_block_size(0), 10);
    EXPECT_EQ(tfdesk::comment_block_size(3), 100);
    EXPECT_EQ(tfdesk::comment_block_size(9), 10);
}

// --- the window -------------------------------------------------------------------------

// Whole CP932 characters: does text hold the word starting at a character?
bool holds(const std::string& text, const std::string& word) {
    const char* end = text.data() + text.size();
    // Stepping by whole characters keeps a match from starting on a trail byte: in the bytes 81 81
    // 40 a plain byte search for 81 40 would hit at offset 1, inside the first character. The
    // length test comes before the compare so that it never reads past the end of the text.
    for (const char* p = text.data(); p < end; p += win::char_len(p, end))
        if (static_cast<size_t>(end - p) >= word.size() && std::memcmp(p, word.data(), word.size()) == 0) return true;
    return false;
}

// Equality serves the comparisons of whole lists, where order counts, and the less-than serves the
// std::set that shows up duplicates. A horse can run in several races, so both codes are needed to
// tell rows apart.
struct Row {
    std::string race, horse;
    friend bool operator==(const Row&, const Row&) = default;
    friend bool operator<(const Row& a, const Row& b) { return std::tie(a.race, a.horse) < std::tie(b.race, b.horse); }
};

// Each test works out the wanted rows by its own SQL and matching, then drives the real dialog and
// reads the rows, the summary and the page back from the window it opened.
class CommentSearch : public UserWorldTest {
protected:
    // The rows a search must give, in order, by SQL.
    static std::vector<Row> expected(const char* table, const char* column, int from, int to,
                                     const std::vector<std::string>& words) {
        // Both dates are inclusive, and the inner join leaves out runners without a row in the
        // comment table. The order must stay the one the window uses, because the tests compare
        // the lists position by position.
        auto rows = sqltest::rows(get_current_hdbc(),
                                  std::string("select S.RACECD,S.UMACD,C.") + column + " from ZQSEI2 S inner join " +
                                      table + " C on S.RACECD=C.RACECD and S.UMACD=C.UMACD where S.NEGAHI>=" +
                                      std::to_string(from) + " and S.NEGAHI<=" + std::to_string(to) +
                                      " order by S.NEGAHI,S.RACECD,S.UMABAN,S.UMACD");
        std::vector<Row> out;
        for (const auto& r : rows) {
            // A NULL comment counts as empty text and so matches no word. Only the first 960 bytes
            // are searched, so a word further on is not expected to be found.
            std::string text = r[2] ? r[2]->substr(0, 960) : "";
            // One word is enough for a match, and the break keeps a comment holding several of
            // them from being listed more than once.
            for (const std::string& w : words)
                if (holds(text, w)) {
                    out.push_back({*r[0], *r[1]});
                    break;
                }
        }
        return out;
    }
    static std::vector<Row> shown(const CCommentFrame& f) {
        std::vector<Row> out;
        // Only the block now on screen is read. The codes are taken with fixed lengths, 12 and 7
        // bytes, and do not rely on a closing NUL.
        for (int i = 0; i < f.row_count(); ++i)
            out.push_back({std::string(f.rows()[i].RACECD, 12), std::string(f.rows()[i].UMACD, 7)});
        return out;
    }
    // Runs the dialog with the text, block item, dates and type; the window
    // it opened (null when none).
    CCommentFrame* search(const std::string& text, int count, int from, int to, int type = 0) {
        // The handler has to be registered before the command runs, since the command is what
        // opens the dialog.
        when_open<CCommentSearchDlg>([=](CCommentSearchDlg& d) {
            d.set_item_text(CCommentSearchDlg::IDC_TEXT, text);
            // Both the block size and the type are passed as list positions: 1 here means blocks
            // of 30, not one row.
            d.combo(CCommentSearchDlg::IDC_COUNT)->set_cur_sel(count);
            d.combo(CCommentSearchDlg::IDC_TYPE)->set_cur_sel(type);
            d.date_time(CCommentSearchDlg::IDC_FROM)->set_date(from);
            d.date_time(CCommentSearchDlg::IDC_TO)->set_date(to);
            d.button(ui::id::ok)->click();
        });
        frame().run_command(tfdesk::ID_COMMENT_SEARCH);
        guitest::app().process_events();
        // The cast gives null when no window is active and also when the active one is of another
        // kind, so callers check it before use.
        return dynamic_cast<CCommentFrame*>(frame().active_zq());
    }
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    void sql(const std::string& s) { ASSERT_EQ(zqb_exec_once(get_current_hdbc(), s.c_str()), 0) << s; }
    // The texts of a page, line by line, and its links.
    static std::vector<std::string> texts(const PageObject* page) {
        std::vector<std::string> out;
        // A missing page gives an empty list, so a search for a summary line then fails in the
        // test instead of crashing.
        if (!page) return out;
        for (const PageLine& line : page->lines) {
            std::string t;
            // Plain text is added as it is, while each used table cell gets a bar after it. A
            // summary row of two labels and two values therefore reads as four parts with a bar
            // after the last one too, and the expected strings below must be written that way.
            for (const auto& item : line.items) {
                if (auto* text = dynamic_cast<const TextItem*>(item.get())) t += text->text;
                else if (auto* table = dynamic_cast<const PageTable*>(item.get()))
                    for (const tfcanvas::TableCell& c : table->cells)
                        if (c.used) t += c.text + "|";
            }
            out.push_back(t);
        }
        return out;
    }
    // Dates are whole numbers in the order year, month, day, so they can be compared and put into
    // SQL directly.
    int first_ = 20080105, last_ = 20080106;
};

TEST_F(CommentSearch, AllBlocksTogetherAreTheMatchingRowsOnceEachInOrder) {
    start_user("comments-blocks");
    const std::vector<Row> want = expected("ZQKKCOM", "KKCOM", first_, last_, {"直線", "後手"});
    // With 30 matches or fewer there would be no second block, and the walk below would test
    // nothing.
    ASSERT_GT(want.size(), 30u) << "several blocks of 30";
    CCommentFrame* f = search("直線　後手", 1, first_, last_);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_text, "直線 後手") << "full-width blanks as ASCII";
    EXPECT_EQ(f->m_count, 30);
    std::vector<Row> all = shown(*f);
    EXPECT_EQ(all.size(), 30u);
    EXPECT_TRUE(shot(*f, "comment_window.png"));
    int blocks = 1;
    // The walk ends when the next-block command shows a message instead of new rows. The boxes are
    // emptied before each command so that a box found afterwards belongs to it, and the limit of
    // 100 blocks stops a window that never reports its end.
    for (;;) {
        folder->boxes.clear();
        frame().run_command(tfdesk::ID_COMMENT_NEXT);
        if (!folder->boxes.empty()) break;
        std::vector<Row> b = shown(*f);
        ASSERT_FALSE(b.empty());
        all.insert(all.end(), b.begin(), b.end());
        ASSERT_LT(++blocks, 100);
    }
    // The last block's message; the last rows stay on screen.
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, "既に最後まで検索されています。");
    EXPECT_EQ(all, want);
    EXPECT_EQ(std::set<Row>(all.begin(), all.end()).size(), all.size()) << "each row once";
    // The first block is counted too, so with 70 matches there are three blocks and the last holds
    // 70 - 2 * 30 = 10 rows.
    EXPECT_EQ(f->row_count(), static_cast<int>(want.size() - (blocks - 1) * 30));
    // The summary tells the rows of the block on screen.
    std::vector<std::string> top = texts(f->summary_view()->page(0));
    EXPECT_NE(std::find(top.begin(), top.end(),
                        "検索データ|コメント|検索数|" + std::to_string(f->row_count()) + "件|"),
              top.end());
    // The page: each row's heading links its race result, its name the horse.
    const PageObject* page = f->view()->page().page();
    ASSERT_NE(page, nullptr);
    int races = 0, horses = 0;
    // Links are counted by kind, because every row must bring one of each.
    for (const auto& l : page->links) {
        if (l->kind == PLK_RESULT) ++races;
        if (l->kind == PLK_HORSE) ++horses;
    }
    EXPECT_EQ(races, f->row_count());
    EXPECT_EQ(horses, f->row_count());
    EXPECT_EQ(std::string(page->links[0]->data), std::string(f->rows()[0].RACECD, 12));
}

TEST_F(CommentSearch, TheHeadingNamesTheRaceAndAnUnknownRacecourseIsQuestionMarks) {
    start_user("comments-heading");
    _tagCOMMENTFINDREC r;
    // The record's fields are filled with blanks and have fixed widths, with no NUL between them.
    std::memset(&r, ' ', sizeof r);
    // The code is made of the racecourse 05, the date 20080105 and the race 11. The heading drops
    // leading zeros, so the fields 01 and 02 set below come out as 1 and 2.
    std::memcpy(r.RACECD, "052008010511", 12);
    std::memcpy(r.KAI, "01", 2);
    std::memcpy(r.KAISAI, "02", 2);
    EXPECT_EQ(tfdesk::comment_heading(r), " 2008年 1月 5日 1回中山2日11Ｒ　");
    // No racecourse has the code 99, so its name becomes two full-width question marks. Race 01
    // also shows that a one-digit race number is padded with a blank.
    std::memcpy(r.RACECD, "992008010501", 12);
    EXPECT_EQ(tfdesk::comment_heading(r), " 2008年 1月 5日 1回？？2日 1Ｒ　");
}

TEST_F(CommentSearch, RowsAnotherConnectionRegistersMeanwhileAreSeenByTheNextBlock) {
    start_user("comments-fresh");
    // Another program's connection to the database.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((folder->root / "dbf" / "zq3db.mdb").c_str(), &other), SQLITE_OK);
    // A write waits up to five seconds for a lock held by the program's own connection before it
    // fails.
    sqlite3_busy_timeout(other, 5000);
    auto write = [&](const std::string& update) {
        char* err = nullptr;
        int rc = sqlite3_exec(other, update.c_str(), nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "") << " " << win::cp932_to_utf8(update);
        // The message stays null when the statement succeeds, and sqlite3_free accepts null.
        sqlite3_free(err);
    };
    // The order is that of the search, so a runner's index here also tells its place among the
    // results.
    auto runners = sqltest::rows(get_current_hdbc(),
                                 "select RACECD,UMACD from ZQSEI2 order by NEGAHI,RACECD,UMABAN,UMACD");
    ASSERT_GT(runners.size(), 40u);
    // The text goes into the statement as it is and must hold no single quote. A runner without a
    // comment row would be left unchanged with no error.
    auto comment = [&](size_t i, const std::string& text) {
        write("update ZQKKCOM set KKCOM='" + text + "' where RACECD='" + *runners[i][0] + "' and UMACD='" +
              *runners[i][1] + "'");
    };
    // Eleven comments with the word: a block of ten, one left.
    for (size_t i = 0; i < 11; ++i) comment(i * 2, "目印ＱＺ" + std::to_string(i));
    CCommentFrame* f = search("目印ＱＺ", 0, first_, last_);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->row_count(), 10);

    // Another program registers a later comment with the word while the
    // window is open.
    comment(40, "後から目印ＱＺ");
    // Nothing of the window holds a read snapshot: the log can be emptied.
    sqlite3_busy_timeout(other, 0);
    int log = -1, done = -1;
    EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done), SQLITE_OK)
        << sqlite3_errmsg(other);
    sqlite3_close(other);

    frame().run_command(tfdesk::ID_COMMENT_NEXT);
    EXPECT_TRUE(folder->boxes.empty());
    // Runner 20 is the one left over from the eleven, and runner 40 got its word only after the
    // window had opened. Rows fixed at the time of the search would give the first alone.
    EXPECT_EQ(shown(*f), (std::vector<Row>{{*runners[20][0], *runners[20][1]}, {*runners[40][0], *runners[40][1]}}));
}

TEST_F(CommentSearch, ALongTextIsCutInTheSummaryAndPrintedWhole) {
    start_user("comments-print");
    // 40 bytes: the word and blanks after it never match more than the word.
    const std::string text = "直線" + std::string(36, 'x');
    // Every runner of the lowest race code gets the same comment, so the search finds that one
    // race.
    sql("update ZQKKCOM set KKCOM='" + text + "を目指す' where RACECD=(select min(RACECD) from ZQKKCOM)");
    // Blocks of 30: the one race's runners are fewer.
    CCommentFrame* f = search(text, 1, first_, last_);
    ASSERT_NE(f, nullptr);
    // Fewer rows than the block size are needed here, or the printed number could not be told from
    // the size.
    ASSERT_LT(f->row_count(), 30);
    std::vector<std::string> top = texts(f->summary_view()->page(0));
    ASSERT_FALSE(top.empty());
    EXPECT_NE(std::find(top.begin(), top.end(), "検索文字列|" + text.substr(0, 32) + "|"), top.end());
    fs::path pdf = guitest::artefact_dir("watch-comments") / "comment_print.pdf";
    // An old PDF is removed first, so that the file found later must come from this print.
    fs::remove(pdf);
    // The variable sends the print to a file, and it is unset straight afterwards so that later
    // prints are not affected.
    setenv("TURFORA_PRINT_PDF", pdf.c_str(), 1);
    frame().run_command(ui::cmd::file_print);
    unsetenv("TURFORA_PRINT_PDF");
    ASSERT_TRUE(fs::exists(pdf));
    const auto& lines = f->view()->print_job().lines;
    // Index 7 is read below, so eight lines must exist.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "コメント検索");
    EXPECT_EQ(lines[2], "  検索文字列：" + text);
    // The rows of the block, as the screen says, not the block's size.
    EXPECT_EQ(lines[4], "  検索データ：コメント  検索数：" + std::to_string(f->row_count()) + "件");
    EXPECT_EQ(lines[6], "  [コメント]");
    EXPECT_EQ(lines[7].substr(0, 3), "  2") << "the heading without its first blank";
    // pdftotext writes UTF-8, while the literals compared with it are CP932.
    std::string printed = win::utf8_to_cp932(guitest::run("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null"));
    EXPECT_NE(printed.find("検索文字列：" + text), std::string::npos);
    EXPECT_NE(printed.find("[コメント]"), std::string::npos);
    guitest::run("pdftoppm -png -r 60 -f 1 -l 1 '" + pdf.string() + "' '" +
                 (guitest::artefact_dir("watch-comments") / "comment_print").string() + "'");
}

TEST_F(CommentSearch, DatesEnteredInReverseAreSearchedShownAndStoredInOrder) {
    start_user("comments-reverse");
    // The later day is passed as the start and the earlier one as the end.
    CCommentFrame* f = search("騎手", 0, last_, first_);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_from, first_);
    EXPECT_EQ(f->m_to, last_);
    win::RegKey k;
    // Both start at zero, so a value missing from the registry fails the comparisons below.
    std::uint32_t from = 0, to = 0;
    ASSERT_EQ(k.open("Software\\turfora\\Q19a\\Tfdesk\\Search\\Comment"), win::reg_ok);
    k.query_dword("datefrom", from);
    k.query_dword("dateto", to);
    EXPECT_EQ(static_cast<int>(from), first_);
    EXPECT_EQ(static_cast<int>(to), last_);
    std::vector<std::string> top = texts(f->summary_view()->page(0));
    EXPECT_NE(std::find(top.begin(), top.end(), "検索期間|2008年 1月 5日～2008年 1月 6日|"), top.end());
}

TEST_F(CommentSearch, TheDialogRefusesBlanksTellsNothingFoundAndRemembers) {
    start_user("comments-dialog");
    // A fresh profile offers the whole span of the result data.
    bool stayed = false;
    // One opening covers two tries: OK on blanks must leave the dialog up, and OK on words that
    // match nothing ends it with a message.
    when_open<CCommentSearchDlg>([&](CCommentSearchDlg& d) {
        EXPECT_EQ(d.date_time(CCommentSearchDlg::IDC_FROM)->date(), 20080101);
        EXPECT_EQ(d.date_time(CCommentSearchDlg::IDC_TO)->date(), 20081231);
        EXPECT_EQ(d.combo(CCommentSearchDlg::IDC_COUNT)->count(), 4);
        EXPECT_EQ(d.combo(CCommentSearchDlg::IDC_TYPE)->text_at(1), "メモ");
        // Blanks, full-width or not, are no text to search.
        d.set_item_text(CCommentSearchDlg::IDC_TEXT, "　 　");
        d.button(ui::id::ok)->click();
        // This is read directly after the first OK, before the second one can close the dialog.
        stayed = d.visible();
        EXPECT_TRUE(shot(d, "comment_search_dialog.png"));
        d.set_item_text(CCommentSearchDlg::IDC_TEXT, "見つからない言葉　ＺＺＺ");
        d.button(ui::id::ok)->click();
    });
    frame().run_command(tfdesk::ID_COMMENT_SEARCH);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(folder->boxes.size(), 2u);
    EXPECT_EQ(folder->boxes[0].text, "検索文字列を指定してください。");
    EXPECT_EQ(folder->boxes[1].text, "検索件数は 0件でした。");
    EXPECT_EQ(frame().active_zq(), nullptr) << "no window";
    // Stored with ASCII blanks, and offered so the next time.
    EXPECT_EQ(folder->setting("Search\\Comment", "str"), "見つからない言葉 ＺＺＺ");
    // The first search found nothing, yet its text must have been stored and be offered again.
    when_open<CCommentSearchDlg>([&](CCommentSearchDlg& d) {
        EXPECT_EQ(d.item_text(CCommentSearchDlg::IDC_TEXT), "見つからない言葉 ＺＺＺ");
        d.button(ui::id::cancel)->click();
    });
    frame().run_command(tfdesk::ID_COMMENT_SEARCH);
}

TEST_F(CommentSearch, MemosAreSearchedInTheirOwnTable) {
    start_user("comments-memos");
    const std::vector<Row> want = expected("ZQJCOM", "JCOM", first_, last_, {"叩いて"});
    ASSERT_FALSE(want.empty());
    // All matches must fit into one block of 100, since only the first block is compared with the
    // list.
    ASSERT_LE(want.size(), 100u);
    CCommentFrame* f = search("叩いて", 3, first_, last_, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(shown(*f), want);
    std::vector<std::string> top = texts(f->summary_view()->page(0));
    EXPECT_NE(std::find(top.begin(), top.end(), "検索データ|メモ|検索数|" + std::to_string(want.size()) + "件|"),
              top.end());
}

}  // namespace
