// The options object and its sheet: every group read with its defaults and
// its bad values, the pages each mode shows (with screenshots), Cancel, and
// saves that write only what changed, in one replace of the store.
#include <sqlite3.h>

#include <cstring>
#include <memory>

#include "lock_holder.h"
#include "prefs_env.h"
#include "tflogic/db.h"
#include "tflogic/year.h"
#include "tfprefs/bet_options.h"
#include "zq_odbc.h"

using namespace prefstest;

namespace {

// A copy of the sample world with its main database open for the year
// queries; its result years can be set.
class OpenWorld {
public:
    explicit OpenWorld(const std::string& name, int first = 0, int last = 0) {
        data_ = world_copy(name, &root_);
        if (first) set_years(first, last);
        EXPECT_EQ(ZQB_start_c(win::from_fs_path(root_ / "dbf" / "zq3db.mdb").c_str()), 1);
        EXPECT_EQ(init_db_ex(data_.c_str(), 0), 0);
    }
    ~OpenWorld() { ZQB_end(); }
    void set_years(int first, int last) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((root_ / "dbf" / "zq3db.mdb").c_str(), &db), SQLITE_OK);
        std::string sql = "update ZQYEAR set MINYEARSEI=" + std::to_string(first) +
                          ", MAXYEARSEI=" + std::to_string(last);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

private:
    fs::path root_;
    std::string data_;
};

std::string exmark(const COptionProperty& o) { return std::string(o.m_exMark, 257); }

}  // namespace

class PrefsSheet : public Prefs {};

TEST_F(PrefsSheet, AFreshStoreGivesEveryDefaultAndTheLastResultYear) {
    OpenWorld world("fresh", 2004, 2008);
    COptionProperty o;
    std::int32_t kaime[3][7];
    tfprefs::default_kaime(kaime);
    EXPECT_EQ(std::memcmp(o.m_kaime, kaime, sizeof kaime), 0);
    const std::int32_t want_kaime[3][7] = {{0, 3, 0, 20, 5, 0, 30}, {0, 3, 0, 20, 3, 0, 20}, {4, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(std::memcmp(kaime, want_kaime, sizeof kaime), 0);
    for (int s = 0; s < 6; ++s) {
        KTheoryOption d = tfprefs::default_bet_option(s);
        EXPECT_EQ(std::memcmp(&o.m_kaimeNewt[s], &d, sizeof d), 0) << s;
        EXPECT_EQ(o.m_kaimeNewt[s].size, 176);
    }
    EXPECT_EQ(exmark(o), std::string("◎○▲△×") + std::string(246, ' ') + "\n");
    EXPECT_EQ(std::string(o.m_hvOption, 30), "111111111111111111111101111111");
    EXPECT_EQ(std::string(o.m_rvOption, 20), "11111111111111111111");
    for (int v : {o.m_buyB, o.m_noUseChiho, o.m_applyFilter, o.m_denma5, o.m_usePatInfoNo, o.m_goWaitTime,
                  o.m_goWaitTimeRace, o.m_tsCourse, o.m_tsExVs, o.m_execToday, o.m_todayUpdateInterval,
                  o.m_todayUpdateOdds, o.m_append, o.m_winEnd, o.m_batchMode, o.m_builderMode, o.m_todayMode,
                  o.m_addSubject, o.m_splitByte, o.m_endOfSend, o.m_pbSmtp, o.m_pbsWaitTime, o.m_useResDetail,
                  o.m_useDenYosou, o.m_update})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(o.m_cacheDay, 2);
    for (const std::string* s : {&o.m_patUser, &o.m_patPass, &o.m_inetId, &o.m_pars, &o.m_patUserList[0],
                                 &o.m_patUserList[1], &o.m_inetIdList[0], &o.m_inetIdList[1]})
        EXPECT_EQ(*s, "");
    for (int y : o.m_ssYear) EXPECT_EQ(y, 2008);
    const int sheet[8] = {o.m_sheetDirection, o.m_sheetColorMode, o.m_sheetInterval, o.m_sheetMargin,
                          o.m_sheetPrintBC,   o.m_sheetPrintOdds, o.m_sheetPrintCmt,  o.m_sheetPrintOdds3rf};
    const int want[8] = {0, 0, 60, 0, 1, 1, 1, 1};
    EXPECT_EQ(std::memcmp(sheet, want, sizeof want), 0);
    EXPECT_STREQ(o.m_mailAddrFrom, "");
    EXPECT_STREQ(o.m_pop3User, "");
    EXPECT_EQ(o.StoredSecrets(), 0u);
}

// Without result data the last year is unknown (-1): the year stays 0 ("the
// last year", asked again next time) and -1 is neither written nor handed on.
TEST_F(PrefsSheet, AnUnknownLastYearLeavesTheSearchYearsZero) {
    ASSERT_EQ(get_last_year(), -1);
    COptionProperty o;
    for (int y : o.m_ssYear) EXPECT_EQ(y, 0);
    ASSERT_TRUE(o.RegOptionValue());
    for (const char* n : {"SSYHORSE", "SSYSIRE", "SSYJOCKEY", "SSYSTABLE"}) {
        auto v = stored_dword(profile_key, n);
        EXPECT_TRUE(!v || *v == 0) << n;
    }
    // Nothing was handed on: with result data the years are the last one.
    OpenWorld world("unknown-year", 2004, 2008);
    for (int kind = 0; kind < 4; ++kind) EXPECT_EQ(get_search_min_year(kind), 2008);
}

TEST_F(PrefsSheet, MarksArePaddedToTwoHundredFiftySixAndEndInALineFeed) {
    struct Case {
        std::string stored;
        std::string marks;  // the 256 mark bytes read
    } cases[] = {
        {"◎○▲", std::string("◎○▲") + std::string(250, ' ')},
        // Too long: cut at 256 bytes between characters, so a double-byte
        // character across the end is dropped whole.
        {std::string(255, 'a') + "◎◎", std::string(255, 'a') + " "},
        {std::string(300, 'b'), std::string(256, 'b')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.size());
        put_string(desk_key, "EXMARK", c.stored);
        COptionProperty o;
        EXPECT_EQ(exmark(o), c.marks + "\n");
        EXPECT_EQ(c.marks.size(), 256u);
    }
}

TEST_F(PrefsSheet, CareerColumnTwentyTwoIsAlwaysOffAndOddCharactersReadOff) {
    put_string(profile_key, "HVOPTION", "111y111111111111111111111x1111");
    COptionProperty o;
    // '1' at 22 reads '0', and so does a character other than '1' in a
    // column; what lies past the columns (25-29) is carried.
    EXPECT_EQ(std::string(o.m_hvOption, 30), "1110111111111111111111011x1111");
    // Normalising counts as a change: a save writes it back so, with nothing
    // else changed.
    ASSERT_TRUE(o.RegOptionValue());
    auto v = stored(profile_key, "HVOPTION");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->data, "1110111111111111111111011x1111");

    // A short text takes the default's characters beyond its end.
    put_string(profile_key, "HVOPTION", "00000");
    put_string(profile_key, "RVOPTION", "0000000000");
    COptionProperty s;
    EXPECT_EQ(std::string(s.m_hvOption, 30), "000001111111111111111101111111");
    EXPECT_EQ(std::string(s.m_rvOption, 20), "00000000001111111111");
}

TEST_F(PrefsSheet, TheAccountInUseIsOneOfTwo) {
    put_string(account_key, "PATUSER1", "11111111");
    put_string(account_key, "INETID1", "AAAA1111");
    put_string(account_key, "PATUSER2", "22222222");
    put_string(account_key, "INETID2", "BBBB2222");
    struct Case {
        std::uint32_t stored;
        int in_use;
        const char* user;
    } cases[] = {{0, 0, "11111111"}, {1, 1, "22222222"}, {7, 0, "11111111"}, {0xFFFFFFFF, 0, "11111111"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        put_dword(account_key, "USEPATINFONO", c.stored);
        COptionProperty o;
        EXPECT_EQ(o.m_usePatInfoNo, c.in_use);
        EXPECT_EQ(o.m_patUser, c.user);
        EXPECT_EQ(o.m_inetId, c.in_use ? "BBBB2222" : "AAAA1111");
    }
}

// An account key that can be neither opened nor made gives every default,
// the integers included.
TEST_F(PrefsSheet, AnAccountKeyThatCannotBeMadeGivesEveryDefault) {
    put_dword(account_key, "CACHEDAY", 9);
    put_dword(account_key, "GOWAITTIME", 500);
    // The store refuses every write: its file is a folder no rename can
    // replace, and nothing can be read from it either.
    fs::path file = win::config_dir() / "registry.conf";
    fs::remove(file);
    fs::create_directories(file / "blocked");
    // On the heap, where the sanitizer fills what nothing set.
    auto o = std::make_unique<COptionProperty>();
    EXPECT_EQ(o->m_cacheDay, 2);
    EXPECT_EQ(o->m_goWaitTime, 0);
    EXPECT_EQ(o->m_goWaitTimeRace, 0);
    EXPECT_EQ(o->m_usePatInfoNo, 0);
    EXPECT_EQ(o->m_patUser, "");
    // Nor the sheet values: their key cannot be made either.
    EXPECT_EQ(o->m_sheetInterval, 60);
    // Saving says so, and nothing lands.
    o->m_buyB = 3;
    EXPECT_FALSE(o->RegOptionValue());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "オプションの設定を保存できませんでした。");
    fs::remove_all(file);
}

// Another program holding the store past the wait: the save returns and
// says which file another program uses, and that the settings are kept;
// this program has them, the file not yet. Once the hold ends, a later save
// writes them with its own.
TEST_F(PrefsSheet, ASaveBehindAnotherProgramsHoldSaysWhichFileAndKeepsTheValues) {
    COptionProperty o;
    o.m_buyB = 3;
    const std::string before = store_bytes();
    const testsupport::ShortLockWaits short_waits;
    testsupport::LockHolder other(win::config_dir() / "registry.lock");
    ASSERT_TRUE(other.held());
    const std::optional<bool> saved = testsupport::while_held<bool>([&] { return o.RegOptionValue(); }, {&other});
    ASSERT_TRUE(saved.has_value()) << "the save waited for the holder";
    EXPECT_TRUE(*saved) << "the program goes on with the settings";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              win::from_fs_path(win::config_dir() / "registry.conf") +
                  " は他のプログラムが使用中のため、書き込めません。\n"
                  "設定はこのプログラムが覚えていて、次に設定を書き込むときと、このプログラムを終えるときに書き込みます。");
    EXPECT_EQ(boxes.boxes[0].caption, "オプション設定");
    EXPECT_EQ(boxes.boxes[0].flags & win::mb_iconmask, win::mb_iconwarning);
    EXPECT_EQ(stored_dword(profile_key, "BUYB"), std::optional<std::uint32_t>(3));
    EXPECT_EQ(store_bytes(), before);
    other.release();
    o.m_append = 1;
    EXPECT_TRUE(o.RegOptionValue());
    EXPECT_EQ(boxes.boxes.size(), 1u);
    const std::string text = store_bytes();
    EXPECT_NE(text.find("BUYB=dword:3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("APPEND=dword:1\n"), std::string::npos) << text;
}

TEST_F(PrefsSheet, BetOptionsOfAnotherLayoutOrSizeOrRangeTakeTheirDefaults) {
    KTheoryOption mine[6];
    tfprefs::default_bet_options(mine);
    mine[0].boxsize = 6;  // a choice of the user's, in range
    mine[2].winflags[4] = 1;
    auto store = [](const KTheoryOption (&o)[6], std::size_t n) { put_binary(profile_key, "KAIMENEWT", o, n); };
    struct Case {
        const char* what;
        std::function<void()> lay;
        bool slot0_kept;
        bool slot3_default;
    };
    Case cases[] = {
        {"layout 175", [&] {
             KTheoryOption o[6];
             std::memcpy(o, mine, sizeof o);
             o[0].size = 175;
             store(o, sizeof o);
         }, false, true},
        {"1055 bytes", [&] { store(mine, sizeof mine - 1); }, false, true},
        {"rank 40 in slot 3", [&] {
             KTheoryOption o[6];
             std::memcpy(o, mine, sizeof o);
             o[3].axisrank = 40;
             store(o, sizeof o);
         }, true, true},
        {"as stored", [&] { store(mine, sizeof mine); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.lay();
        COptionProperty o;
        KTheoryOption d3 = tfprefs::default_bet_option(3);
        KTheoryOption d0 = tfprefs::default_bet_option(0);
        EXPECT_EQ(std::memcmp(&o.m_kaimeNewt[0], c.slot0_kept ? &mine[0] : &d0, sizeof d0), 0);
        EXPECT_EQ(std::memcmp(&o.m_kaimeNewt[3], c.slot3_default ? &d3 : &mine[3], sizeof d3), 0);
        for (const KTheoryOption& s : o.m_kaimeNewt) {
            EXPECT_EQ(s.size, 176);
            EXPECT_LE(s.axisrank, 9);
        }
    }
    // An older record of another size gives the default records.
    std::int32_t short_kaime[3][7] = {{1, 2, 3}};
    put_binary(profile_key, "KAIME", short_kaime, 80);
    COptionProperty o;
    std::int32_t dk[3][7];
    tfprefs::default_kaime(dk);
    EXPECT_EQ(std::memcmp(o.m_kaime, dk, sizeof dk), 0);
}

TEST_F(PrefsSheet, LongTextsAreCutBetweenCharactersToTheirFields) {
    put_string(profile_key, "MAILADDRTO", std::string(1022, 'a') + "◎");
    put_string(profile_key, "SMTPSERVER", "smtp.example.jp");
    put_string(profile_key, "POP3USER", std::string(126, 'u') + "○x");
    COptionProperty o;
    EXPECT_EQ(std::string(o.m_mailAddrTo), std::string(1022, 'a'));
    EXPECT_STREQ(o.m_smtpServer, "smtp.example.jp");
    EXPECT_EQ(std::string(o.m_pop3User), std::string(126, 'u'));
}

// Every dialog of the sheet, cancelled after a change on its page, leaves
// the store as it was, byte for byte.
TEST_F(PrefsSheet, CancelOfEveryVariantLeavesTheStoreByteForByte) {
    put_string(desk_key, "EXMARK", "◎○▲");
    put_dword(profile_key, "BUYB", 2);
    put_dword(account_key, "CACHEDAY", 5);
    struct Variant {
        const char* name;
        std::function<int(COptionProperty&)> run;
        const char* page;
        int control;
    } variants[] = {
        {"DoModal", [](COptionProperty& o) { return o.DoModal(); }, "予想", 1004},
        {"batch", [](COptionProperty& o) { o.m_batchMode = 1; return o.DoModal(); }, "ﾒｰﾙ送信", 1021},
        {"builder", [](COptionProperty& o) { o.m_builderMode = 1; return o.DoModal(); }, "終了", 1023},
        {"today mode", [](COptionProperty& o) { o.m_todayMode = 1; return o.DoModal(); }, "予想印", 1020},
        {"Senreki", [](COptionProperty& o) { return o.DoModalSenrekiView(); }, "戦歴表示", 1020},
        {"Seiseki", [](COptionProperty& o) { return o.DoModalSeisekiView(); }, "成績表示", 1021},
        {"Denma", [](COptionProperty& o) { return o.DoModalDenmaView(); }, "出馬表", 1020},
        {"Today", [](COptionProperty& o) { return o.DoModalToday(); }, "TFWAGER", 1050},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        COptionProperty o;
        const std::string before = store_bytes();
        int r = run_sheet([&] { return v.run(o); }, [&](ui::PropertySheet& s) {
            ui::PropertyPage& p = show(s, v.page);
            if (ui::Button* b = p.button(v.control)) b->click();
            else p.set_item_text(v.control, "CHANGED1");
            s.press_button(ui::psbtn::cancel);
        });
        EXPECT_EQ(r, ui::id::cancel);
        EXPECT_EQ(store_bytes(), before);
    }
}

// The pages each program sees, in order, without Apply; a screenshot of
// every page of every mode.
TEST_F(PrefsSheet, EachModeShowsItsPagesAndTheBatchSheetOpensOnMail) {
    const std::vector<std::string> bets = {"馬/ﾜｲﾄﾞ", "枠", "単/複", "馬単", "3連複", "3連単"};
    auto join = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Mode {
        const char* name;
        std::function<int(COptionProperty&)> run;
        std::vector<std::string> pages;
    } modes[] = {
        {"desk", [](COptionProperty& o) { return o.DoModal(); },
         join(bets, {"予想", "予想印", "検索期間", "戦歴表示", "成績表示", "新聞印刷", "TFWAGER", "当日レース",
                     "ｱｯﾌﾟﾃﾞｰﾄ"})},
        {"desk_today", [](COptionProperty& o) { o.m_todayMode = 1; return o.DoModal(); },
         join(bets, {"予想", "予想印", "検索期間", "戦歴表示", "成績表示", "新聞印刷", "TFWAGER"})},
        {"batch", [](COptionProperty& o) { o.m_batchMode = 1; return o.DoModal(); },
         join(join({"ﾒｰﾙ送信"}, bets), {"予想", "新聞印刷", "終了"})},
        {"builder", [](COptionProperty& o) { o.m_builderMode = 1; return o.DoModal(); }, join(bets, {"予想", "終了"})},
        {"today", [](COptionProperty& o) { return o.DoModalToday(); }, {"TFWAGER"}},
        {"senreki", [](COptionProperty& o) { return o.DoModalSenrekiView(); }, {"戦歴表示"}},
        {"seiseki", [](COptionProperty& o) { return o.DoModalSeisekiView(); }, {"成績表示"}},
        {"denma", [](COptionProperty& o) { return o.DoModalDenmaView(); }, {"出馬表"}},
    };
    // Result years for the search-years page to offer.
    OpenWorld world("modes", 2004, 2008);
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        COptionProperty o;
        run_sheet([&] { return m.run(o); }, [&](ui::PropertySheet& s) {
            EXPECT_EQ(s.dialog_template().caption, "オプション設定");
            EXPECT_EQ(titles(s), m.pages);
            EXPECT_EQ(s.active_index(), 0);
            EXPECT_EQ(s.item(ui::id::apply_now), nullptr);
            for (int i = 0; i < s.page_count(); ++i) {
                ASSERT_TRUE(s.set_active_page(i));
                screenshot(s, std::string(m.name) + "_" + std::to_string(i + 1));
            }
            s.press_button(ui::psbtn::cancel);
        });
    }
}

// Pages never shown give back what they were loaded with: the win and place
// and the trifecta slots survive a save as they were.
TEST_F(PrefsSheet, UnshownBetSlotsSurviveAnOK) {
    KTheoryOption mine[6];
    tfprefs::default_bet_options(mine);
    std::memset(mine[2].winflags, 0, 8);
    mine[2].winflags[3] = mine[2].winflags[7] = 1;
    mine[5].method = 1;
    mine[5].firstflags[6] = 1;
    put_binary(profile_key, "KAIMENEWT", mine, sizeof mine);
    COptionProperty o;
    int r = run_sheet([&] { return o.DoModal(); }, [&](ui::PropertySheet& s) {
        show(s, "予想").button(1005)->click();  // exacta
        s.press_button(ui::psbtn::ok);
    });
    ASSERT_EQ(r, ui::id::ok);
    EXPECT_EQ(stored_dword(profile_key, "BUYB"), 5u);
    auto v = stored(profile_key, "KAIMENEWT");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->data.size(), sizeof mine);
    EXPECT_EQ(std::memcmp(v->data.data() + 2 * 176, &mine[2], 176), 0);
    EXPECT_EQ(std::memcmp(v->data.data() + 5 * 176, &mine[5], 176), 0);
}

TEST_F(PrefsSheet, TwoProfileNamesKeepTheirOwnOptions) {
    put_dword(profile_key, "BUYB", 3);
    win::set_profile_name("tfbatch");
    put_dword("Software\\turfora\\Q19a\\tfbatch\\OPTION", "BUYB", 6);
    {
        COptionProperty batch;
        EXPECT_EQ(batch.m_buyB, 6);
        batch.m_buyB = 8;
        ASSERT_TRUE(batch.RegOptionValue());
    }
    win::set_profile_name("Tfdesk");
    COptionProperty desk;
    EXPECT_EQ(desk.m_buyB, 3);
    EXPECT_EQ(stored_dword("Software\\turfora\\Q19a\\tfbatch\\OPTION", "BUYB"), 8u);
    // The marks are the main program's, whichever program reads them.
    put_string(desk_key, "EXMARK", "☆");
    win::set_profile_name("tfbatch");
    COptionProperty again;
    EXPECT_EQ(std::string(again.m_exMark, 2), "☆");
}

// Another program saves its marks between this sheet's load and its OK: the
// OK writes only what it changed, so the other program's marks stay.
TEST_F(PrefsSheet, MarksWrittenByAnotherProgramMeanwhileSurvive) {
    // As a save writes them: 256 bytes.
    std::string marks("◎○▲△×");
    marks.resize(256, ' ');
    put_string(desk_key, "EXMARK", marks);
    COptionProperty o;
    {
        testsupport::PeerProcess peer({TFPREFS_PEER});
        peer.write_line("profile tfbatch");
        ASSERT_EQ(peer.read_line(), "= ok");
        std::string marks = "◎○▲△△★★", hex;
        static const char* d = "0123456789abcdef";
        for (unsigned char c : marks) hex += {d[c >> 4], d[c & 15]};
        peer.write_line("save_exmark " + hex);
        ASSERT_EQ(peer.read_line(), "= 1");
    }
    ASSERT_EQ(stored(desk_key, "EXMARK")->data.substr(0, 14), "◎○▲△△★★");
    int r = run_sheet([&] { return o.DoModal(); }, [&](ui::PropertySheet& s) {
        show(s, "予想").button(1001)->click();
        s.press_button(ui::psbtn::ok);
    });
    ASSERT_EQ(r, ui::id::ok);
    EXPECT_EQ(stored_dword(profile_key, "BUYB"), 1u);
    EXPECT_EQ(stored(desk_key, "EXMARK")->data.substr(0, 14), "◎○▲△△★★");
}

// A save that finds nothing changed writes nothing; one change rewrites the
// store once.
TEST_F(PrefsSheet, ASaveWritesOnlyWhatChanged) {
    put_dword(profile_key, "BUYB", 2);
    COptionProperty o;
    ASSERT_TRUE(o.RegOptionValue());
    const std::string before = store_bytes();
    COptionProperty same;
    ASSERT_TRUE(same.RegOptionValue());
    EXPECT_EQ(store_bytes(), before);
    same.SetUseDenYosouValue(1);
    EXPECT_EQ(stored_dword(profile_key, "UDYOSOU"), 1u);
}
