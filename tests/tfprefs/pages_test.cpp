// The option pages in the real sheet: marks, search years on the sample
// world, the mail page's splitting, the account page's cache button and
// password edits, the update, end-of-run, race-day and newspaper pages.
#include <sqlite3.h>

#include <cstring>

#include "page_ids.h"
#include "prefs_env.h"
#include "tflogic/db.h"
#include "tflogic/year.h"
#include "tfprefs/column_options.h"
#include "tfwager.h"
#include "zq_odbc.h"

using namespace prefstest;
using namespace tfprefs;

namespace {

// The stored form of a mark string: the marks given, then blanks up to 256 bytes. Comparing with
// it checks the blank tail too, so a mark left over at a later rank fails the test.
std::string marks_of(const char* lead) {
    std::string s(lead);
    s.resize(256, ' ');
    return s;
}

}  // namespace

// Adds nothing to Prefs; it gives the cases here a suite name of their own.
class PrefsPages : public Prefs {};

// Ranks 1 to 5 come from one of three fixed sets and the ranks after them repeat one extra mark.
// The stored string is taken apart into these choices when the page loads and put together again
// on OK.
TEST_F(PrefsPages, MarksLoadTheirSetAndExtraMarkAndSaveWhenShown) {
    // ◎○▲△△ is the middle set, and three ☆ follow it, so the page must show radio 1, the extra
    // mark ☆ and 5 + 3 = 8 as the last rank. The string is stored here without its blank tail.
    put_string(desk_key, "EXMARK", "◎○▲△△☆☆☆");
    COptionProperty o;
    // The first function opens the sheet and blocks until it closes; the second works the sheet
    // meanwhile, so it has to end with a button that closes it.
    run_sheet([&] { return o.DoModal(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = show(s, "予想印");
        EXPECT_EQ(p.checked_radio_button(IDC_MARK_SET, IDC_MARK_SET + 2), IDC_MARK_SET + 1);
        EXPECT_EQ(p.button(IDC_MARK_OTHER)->check(), 1);
        EXPECT_EQ(p.combo(IDC_MARK_EXTRA)->text_at(p.combo(IDC_MARK_EXTRA)->cur_sel()), "☆");
        EXPECT_EQ(p.combo(IDC_MARK_UPTO)->text_at(p.combo(IDC_MARK_UPTO)->cur_sel()), "8");
        EXPECT_TRUE(p.combo(IDC_MARK_UPTO)->enabled());
        // Marks to rank 9 of ★, then the other set of ranks 1 to 5.
        select(p, IDC_MARK_UPTO, 3);
        select(p, IDC_MARK_EXTRA, 5);
        click(p, IDC_MARK_SET + 2);
        s.press_button(ui::psbtn::ok);
    });
    // Five marks of the last set and four ★ for ranks 6 to 9. The member is read by length, all
    // 256 bytes, and must agree with what was stored.
    EXPECT_EQ(std::string(o.m_exMark, 256), marks_of("◎○×△△★★★★"));
    EXPECT_EQ(stored(desk_key, "EXMARK")->data, marks_of("◎○×△△★★★★"));

    // その他 off: ranks 6 on are blank and the extra mark is none again.
    COptionProperty off;
    // This object was made after the first sheet had saved, so it starts from the nine marks
    // stored above, with その他 on.
    run_sheet([&] { return off.DoModal(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = show(s, "予想印");
        click(p, IDC_MARK_OTHER);
        EXPECT_FALSE(p.combo(IDC_MARK_EXTRA)->enabled());
        EXPECT_EQ(p.combo(IDC_MARK_EXTRA)->cur_sel(), 0);
        s.press_button(ui::psbtn::ok);
    });
    // The four ★ must be overwritten with blanks, not left behind the five marks of the set.
    EXPECT_EQ(stored(desk_key, "EXMARK")->data, marks_of("◎○×△△"));
}

// OK rewrites the marks from the page's controls, and the controls can't express every stored
// string. A user who never opened the page must therefore keep the string byte for byte.
TEST_F(PrefsPages, MarksOfNoKnownSetAreRewrittenOnlyWhenThePageWasShown) {
    // Five × match none of the three sets, while 注 at rank 6 is a valid extra mark.
    const std::string odd = marks_of("×××××注");
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        put_string(desk_key, "EXMARK", odd);
        COptionProperty o;
        run_sheet([&] { return o.DoModal(); }, [&](ui::PropertySheet& s) {
            if (shown) {
                ui::Dialog& p = show(s, "予想印");
                // With no set recognised the page falls back to the first one, ◎○▲△×.
                EXPECT_EQ(p.checked_radio_button(IDC_MARK_SET, IDC_MARK_SET + 2), IDC_MARK_SET);
                EXPECT_EQ(p.button(IDC_MARK_OTHER)->check(), 1);
            }
            s.press_button(ui::psbtn::ok);
        });
        // Shown, ranks 1 to 5 become the first set and 注 at rank 6 survives; not shown, the odd
        // string is unchanged.
        EXPECT_EQ(stored(desk_key, "EXMARK")->data, shown ? marks_of("◎○▲△×注") : odd);
    }
}

// The years the result data hold, newest first; a stored year outside them
// has no selection and stays as stored unless the user picks one.
TEST_F(PrefsPages, SearchYearsOfferTheResultYearsAndKeepAYearOutsideThem) {
    // The root of the copied world is needed as well as its data folder, because the result
    // database lies under root/dbf.
    fs::path root;
    std::string data = world_copy("years", &root);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root / "dbf" / "zq3db.mdb").c_str(), &db), SQLITE_OK);
    // Fixes the range of result years at 2004 to 2008, so the lists below don't depend on the
    // sample's own years. It is done through a connection of its own, closed before the library
    // opens the same file.
    ASSERT_EQ(sqlite3_exec(db, "update ZQYEAR set MINYEARSEI=2004, MAXYEARSEI=2008", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(ZQB_start_c(win::from_fs_path(root / "dbf" / "zq3db.mdb").c_str()), 1);
    ASSERT_EQ(init_db_ex(data.c_str(), 0), 0);
    // Must be stored before the options object is made, as its constructor reads the years.
    put_dword(profile_key, "SSYHORSE", 1990);
    COptionProperty o;
    EXPECT_EQ(o.m_ssYear[0], 1990);
    // Nothing was stored for this kind, so it takes the newest result year.
    EXPECT_EQ(o.m_ssYear[1], 2008);
    run_sheet([&] { return o.DoModal(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = show(s, "検索期間");
        ui::ComboBox* horse = p.combo(IDC_YEAR_HORSE);
        // 2004 to 2008 inclusive is five years.
        ASSERT_EQ(horse->count(), 5);
        EXPECT_EQ(horse->text_at(0), "2008");
        EXPECT_EQ(horse->text_at(4), "2004");
        // 1990 is not in the list, so no entry is selected, rather than the nearest one.
        EXPECT_EQ(horse->cur_sel(), -1);
        EXPECT_EQ(p.combo(IDC_YEAR_SIRE)->cur_sel(), 0);
        // Newest first, entry 2 is 2008 - 2 = 2006.
        select(p, IDC_YEAR_SIRE, 2);
        s.press_button(ui::psbtn::ok);
    });
    // OK with no selection must not write a year: the stored 1990 stays.
    EXPECT_EQ(stored_dword(profile_key, "SSYHORSE"), 1990u);
    EXPECT_EQ(stored_dword(profile_key, "SSYSIRE"), 2006u);
    // The search itself sees the new year too: index 1 is the same kind as m_ssYear[1].
    EXPECT_EQ(get_search_min_year(1), 2006);
    ZQB_end();
}

// There is no separate on/off value for splitting: a size of 0 means off, and a size such as 5000
// checks the box on loading.
TEST_F(PrefsPages, MailSplittingOffStoresZeroBytes) {
    put_dword(profile_key, "SPLITBYTE", 5000);
    COptionProperty o;
    // In batch mode the sheet opens on the mail page, so the active page is used without choosing
    // one by its title.
    o.m_batchMode = 1;
    int r = run_sheet([&] { return o.DoModal(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = *s.active_page();
        EXPECT_EQ(p.dialog_template().id, IDD_MAIL);
        EXPECT_EQ(p.button(IDC_SPLIT)->check(), 1);
        EXPECT_EQ(p.item_text(IDC_SPLIT_BYTES), "5000");
        // POP before SMTP off: its wait, user and password are switched off.
        EXPECT_FALSE(p.item(IDC_PBS_WAIT)->enabled());
        EXPECT_FALSE(p.item(IDC_POP3_PASSWORD)->enabled());
        EXPECT_TRUE(password_style(p, IDC_POP3_PASSWORD));
        click(p, IDC_SPLIT);
        EXPECT_FALSE(p.item(IDC_SPLIT_BYTES)->enabled());
        p.set_item_text(IDC_MAIL_TO, "to@example.jp");
        s.press_button(ui::psbtn::ok);
    });
    ASSERT_EQ(r, ui::id::ok);
    // The edit was switched off with 5000 in it; the unchecked box decides, and 0 is stored.
    EXPECT_EQ(o.m_splitByte, 0);
    EXPECT_EQ(stored_dword(profile_key, "SPLITBYTE"), 0u);
    EXPECT_EQ(stored(profile_key, "MAILADDRTO")->data, "to@example.jp");
}

// Ours: a POP3 server without TLS gets the password only when this box is
// checked; it goes with POP before SMTP and is off by default.
TEST_F(PrefsPages, MailPlainPasswordIsOffAndGoesWithPopBeforeSmtp) {
    COptionProperty o;
    EXPECT_EQ(o.m_pop3Plain, 0);
    o.m_batchMode = 1;
    int r = run_sheet([&] { return o.DoModal(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = *s.active_page();
        EXPECT_EQ(p.button(IDC_POP3_PLAIN)->check(), 0);
        EXPECT_FALSE(p.item(IDC_POP3_PLAIN)->enabled());
        click(p, IDC_PB_SMTP);
        EXPECT_TRUE(p.item(IDC_POP3_PLAIN)->enabled());
        click(p, IDC_POP3_PLAIN);
        s.press_button(ui::psbtn::ok);
    });
    ASSERT_EQ(r, ui::id::ok);
    EXPECT_EQ(stored_dword(profile_key, "POP3PLAIN"), 1u);
    // A fresh object reads the store again, so this checks the saved value and not the member left
    // by the sheet.
    EXPECT_EQ(COptionProperty().m_pop3Plain, 1);
    put_dword(profile_key, "POP3PLAIN", 7);
    EXPECT_EQ(COptionProperty().m_pop3Plain, 1) << "any other value reads as on";
}

// "ファイルの削除" empties the betting client's cache at once, also when the
// sheet is cancelled; PINs and P-ARS numbers are password edits.
TEST_F(PrefsPages, AccountPageClearsTheCacheAtOnceAndHidesItsSecrets) {
    // The button deletes files for real, so the client's save path has to point at this scratch
    // folder before the sheet opens.
    fs::path cache = testsupport::scratch_dir("cache");
    testsupport::put_file(cache / "odds.dat", "x");
    testsupport::put_file(cache / "menu.htm", "y");
    TFWAGER_SetDataSavePath(win::from_fs_path(cache).c_str());
    put_dword(account_key, "CACHEDAY", 7);
    COptionProperty o;
    int r = run_sheet([&] { return o.DoModalToday(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = *s.active_page();
        for (int id : {IDC_PATPASS1, IDC_PATPASS2, IDC_PARS1, IDC_PARS2}) EXPECT_TRUE(password_style(p, id)) << id;
        for (int id : {IDC_INETID1, IDC_PATUSER1, IDC_INETID2, IDC_PATUSER2})
            EXPECT_FALSE(password_style(p, id)) << id;
        EXPECT_EQ(p.item_text(IDC_CACHE_DAYS), "7");
        int lo = 0, hi = 0;
        p.spin(IDC_CACHE_SPIN)->range(lo, hi);
        // The largest int: the spin control sets no practical upper limit on the days.
        EXPECT_EQ(hi, 2147483647);
        click(p, IDC_CLEAR_CACHE);
        // Checked while the sheet is still open, before any button closes it, which shows that the
        // deletion doesn't wait for OK.
        EXPECT_FALSE(fs::exists(cache / "odds.dat"));
        EXPECT_FALSE(fs::exists(cache / "menu.htm"));
        s.press_button(ui::psbtn::cancel);
    });
    EXPECT_EQ(r, ui::id::cancel);
    // The folder itself must remain: is_empty throws for a path that doesn't exist.
    EXPECT_TRUE(fs::is_empty(cache));
}

// Nothing runs a downloaded updater: the choice is off and a stored 1 reads
// as "check and tell".
TEST_F(PrefsPages, UpdateAtStartUpIsNeverOffered) {
    put_dword(profile_key, "UPDATE", 1);
    COptionProperty o;
    EXPECT_EQ(o.m_update, 0);
    run_sheet([&] { return o.DoModal(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = show(s, "ｱｯﾌﾟﾃﾞｰﾄ");
        EXPECT_FALSE(p.item(IDC_UPDATE_RUN)->enabled());
        EXPECT_EQ(p.checked_radio_button(IDC_UPDATE_FIRST, IDC_UPDATE_FIRST + 2), IDC_UPDATE_FIRST);
        // The offset from the first radio button is the value stored, so this one gives 2.
        click(p, IDC_UPDATE_FIRST + 2);
        s.press_button(ui::psbtn::ok);
    });
    EXPECT_EQ(stored_dword(profile_key, "UPDATE"), 2u);
}

// Three objects, one for each mode, since the mode flags decide which pages and controls a sheet
// offers: builder, batch, and neither flag set.
TEST_F(PrefsPages, EndOfRunOffersShutDownAndRaceDayPageSwitchesItsRefresh) {
    put_dword(profile_key, "WINEND", 3);
    put_dword(profile_key, "APPEND", 1);
    COptionProperty o;
    o.m_builderMode = 1;
    run_sheet([&] { return o.DoModal(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = show(s, "終了");
        ui::ComboBox* c = p.combo(IDC_WIN_END);
        ASSERT_EQ(c->count(), 4);
        EXPECT_EQ(c->text_at(3), "終了");
        // The stored value is the index in the list, so 3 selects the fourth entry.
        EXPECT_EQ(c->cur_sel(), 3);
        EXPECT_EQ(p.button(IDC_APPEND)->check(), 1);
        // The builder bets by the theory: its bet kinds are on; the batch
        // predictor's are off.
        ui::Dialog& pred = show(s, "予想");
        EXPECT_TRUE(pred.item(1000)->enabled());
        s.press_button(ui::psbtn::cancel);
    });
    COptionProperty batch;
    batch.m_batchMode = 1;
    run_sheet([&] { return batch.DoModal(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& pred = show(s, "予想");
        // The nine bet kinds are off in batch mode, but the page as a whole is not, as the next
        // check shows.
        for (int id : {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008}) EXPECT_FALSE(pred.item(id)->enabled());
        EXPECT_TRUE(pred.item(IDC_NO_CHIHO)->enabled());
        s.press_button(ui::psbtn::cancel);
    });
    COptionProperty desk;
    run_sheet([&] { return desk.DoModal(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = show(s, "当日レース");
        EXPECT_EQ(p.button(IDC_EXEC_TODAY)->text(), "当日レースを別プロセス（ターフォラ当日版）で起動。");
        EXPECT_EQ(p.button(IDC_TODAY_ODDS)->text(), "当日レースで取得したオッズも自動更新。");
        EXPECT_TRUE(p.item(IDC_TODAY_INTERVAL)->enabled());
        // Checking the box hands the race-day page to another process, so the refresh settings of
        // this one are switched off with it.
        click(p, IDC_EXEC_TODAY);
        EXPECT_FALSE(p.item(IDC_TODAY_INTERVAL)->enabled());
        EXPECT_FALSE(p.item(IDC_TODAY_ODDS)->enabled());
        s.press_button(ui::psbtn::ok);
    });
    EXPECT_EQ(stored_dword(profile_key, "EXECTODAY"), 1u);
}

// Each text lies just one outside its range: 0 below 1, 1001 above 1000, 100000 above 99999, 1441
// above 1440. OK must be refused with one message, the same page must stay active, and nothing may
// be written.
TEST_F(PrefsPages, ANumberOutsideItsRangeGetsTheRangeMessageOnItsPage) {
    struct Case {
        const char* page;
        int id;
        const char* text;
        const char* message;
    } cases[] = {
        {"新聞印刷", IDC_SHEET_INTERVAL, "0", "1 から 32767 までの整数を入力してください。"},
        {"新聞印刷", IDC_SHEET_MARGIN, "1001", "0 から 1000 までの整数を入力してください。"},
        {"TFWAGER", IDC_WAIT, "100000", "0 から 99999 までの整数を入力してください。"},
        {"当日レース", IDC_TODAY_INTERVAL, "1441", "0 から 1440 までの整数を入力してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The recorder lasts for the whole test; without clearing it the count of one below would
        // include earlier cases.
        boxes.boxes.clear();
        COptionProperty o;
        // Taken after the options object is made, so the comparison covers only what the sheet
        // does.
        const std::string before = store_bytes();
        int r = run_sheet([&] { return o.DoModal(); }, [&](ui::PropertySheet& s) {
            ui::Dialog& p = show(s, c.page);
            int index = s.active_index();
            p.set_item_text(c.id, c.text);
            s.press_button(ui::psbtn::ok);
            EXPECT_TRUE(s.is_created());
            EXPECT_EQ(s.active_index(), index);
            // The refused OK left the sheet open; this ends its modal loop so that run_sheet can
            // return.
            s.press_button(ui::psbtn::cancel);
        });
        EXPECT_EQ(r, ui::id::cancel);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, c.message);
        EXPECT_EQ(store_bytes(), before);
    }
}

// The column pages' check boxes are the choice tables' rows: each box's
// text at its stored position, no box past the last choice; the defaults
// stay the strings the options have always written.
TEST_F(PrefsPages, ColumnPagesShowEachChoiceAtItsStoredPosition) {
    // Position 22 of the career string is '0' by default. The string has 30 positions for 25
    // choices, so the last five have no box.
    EXPECT_EQ(default_result_option(), "11111111111111111111");
    EXPECT_EQ(default_career_option(), "111111111111111111111101111111");
    const std::vector<std::pair<int, std::string>> result_boxes = {
        {0, "性別・年齢"}, {4, "ﾀｲﾑ"}, {10, "４角位置取り"}, {14, "単勝オッズ"}, {19, "備考"}};
    const std::vector<std::pair<int, std::string>> career_boxes = {
        {0, "馬場状態"}, {13, "着差"}, {14, "ｺｰﾅｰ順位"}, {22, "１（２）着馬（騎手）名"}, {23, "備考"}, {24, "厩舎名"}};
    COptionProperty o;
    // Builds the function that works one sheet. count is captured by value because the parameter
    // is gone when the sheet opens; the list is captured by reference and has to outlive the run,
    // as the two above do. Inside, boxes is this parameter, not the fixture's message boxes.
    auto check = [&](int count, const std::vector<std::pair<int, std::string>>& boxes) {
        return [&, count](ui::PropertySheet& s) {
            ui::Dialog& p = *s.active_page();
            for (const auto& [position, text] : boxes) {
                ASSERT_NE(p.item(IDC_COLUMN_FIRST + position), nullptr) << position;
                EXPECT_EQ(p.item(IDC_COLUMN_FIRST + position)->text(), text) << position;
            }
            EXPECT_NE(p.item(IDC_COLUMN_FIRST + count - 1), nullptr);
            EXPECT_EQ(p.item(IDC_COLUMN_FIRST + count), nullptr) << "no box past the last choice";
            s.press_button(ui::psbtn::cancel);
        };
    };
    // The counts are one more than the last positions listed above, 19 and 24.
    run_sheet([&] { return o.DoModalSeisekiView(); }, check(20, result_boxes));
    run_sheet([&] { return o.DoModalSenrekiView(); }, check(25, career_boxes));
}

// One options object goes through three sheets in turn, each saving its own values on OK. The
// column strings hold one character per choice, '1' for shown.
TEST_F(PrefsPages, RaceCardAndColumnPagesWriteTheirValues) {
    // Nineteen '1' and an 'x' at position 19, a character that is neither on nor off.
    put_string(profile_key, "RVOPTION", "1111111111111111111x");
    COptionProperty o;
    run_sheet([&] { return o.DoModalSeisekiView(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = *s.active_page();
        EXPECT_EQ(p.button(IDC_COLUMN_FIRST + 19)->check(), 0);
        click(p, IDC_COLUMN_FIRST);
        s.press_button(ui::psbtn::ok);
    });
    // The odd character was read as off and is written '0'.
    EXPECT_EQ(stored(profile_key, "RVOPTION")->data, "01111111111111111110" + std::string(10, '1'));
    run_sheet([&] { return o.DoModalSenrekiView(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = *s.active_page();
        // The box at position 22 exists but is hidden, so the user can't change it and its default
        // '0' is saved again.
        EXPECT_FALSE(p.item(IDC_COLUMN_FIRST + 22)->visible());
        click(p, IDC_COLUMN_FIRST + 24);
        s.press_button(ui::psbtn::ok);
    });
    // Only position 24 differs from the default career string.
    EXPECT_EQ(stored(profile_key, "HVOPTION")->data, "111111111111111111111101011111");
    run_sheet([&] { return o.DoModalDenmaView(); }, [&](ui::PropertySheet& s) {
        ui::Dialog& p = *s.active_page();
        EXPECT_EQ(p.combo(IDC_DENMA5)->count(), 8);
        EXPECT_EQ(p.combo(IDC_TS_COURSE)->text_at(3), "障害レースのみ表示");
        // The last of the eight entries; these lists store the index of the entry, not its text.
        select(p, IDC_DENMA5, 7);
        select(p, IDC_TS_COURSE, 2);
        click(p, IDC_TS_EXVS);
        s.press_button(ui::psbtn::ok);
    });
    EXPECT_EQ(stored_dword(profile_key, "DENMA5"), 7u);
    EXPECT_EQ(stored_dword(profile_key, "TSCOURSE"), 2u);
    EXPECT_EQ(stored_dword(profile_key, "TSEXVS"), 1u);
}
