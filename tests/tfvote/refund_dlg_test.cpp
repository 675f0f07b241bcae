// The refund dialog on a copy of the desk world on its race day (京都 1回2日,
// 2008-01-06) under a fixed clock, against tfwager's loopback betting
// service selling the day and publishing its refunds (a dead heat, seven
// ワイド pairs, a race without ワイド, a cancelled race), with tickets in the
// user's real ticket book and the account's secrets in the case's keyring.
#include "tfcore/ZOrivuDI.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "betting_service.h"
#include "file_bytes.h"
#include "gui_support.h"
#include "page_impl.h"
#include "schema.h"
#include "server_wait_window.h"
#include "sql_rows.h"
#include "tflogic/ticket.h"
#include "tfpagehost/pagehost.h"
#include "tfprefs/COptionProperty.h"
#include "tfvote/CRefundDlg.h"
#include "ui/controls.h"
#include "when_open.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "world_copy.h"
#include "zq_odbc.h"

namespace {

namespace fs = std::filesystem;
using tfvote::CRefundDlg;

constexpr const char* inet_id = "QXWZ3141";
constexpr const char* subscriber = "40718253";
constexpr const char* pin = "q7Zx";
constexpr const char* pars = "Jw4k";
// The service's code of the day's meeting: place 8 (京都), 2008, 1回2日.
constexpr const char* meeting = "80812";

std::string racecode(int race) {
    char b[16];
    std::snprintf(b, sizeof b, "0020080106%02d", race);
    return b;
}

struct Box {
    std::string text, caption;
    unsigned flags;
};

// A race of the menu: number, runners, scratched horses ("-" none).
struct MenuRace {
    int race, runners;
    std::string scratched = "-";
};

class RefundDialog : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        clock_ = std::make_unique<win::FixedClock>(2008, 1, 6, 10, 0, 0);
        fs::path world = TFVOTE_WORLD;
        ASSERT_TRUE(fs::exists(world / "done")) << "the sample world is missing: " << world;
        root_ = testsupport::world_copy(world, ::testing::UnitTest::GetInstance()->current_test_info()->name());
        service_ = std::make_unique<wagertest::Service>();
        win::set_registry_key("turfora\\Q19a");
        win::set_profile_name("Tfdesk");
        ASSERT_EQ(ZQB_mk_DBfile(win::from_fs_path(root_ / "dbf" / "khsdb3.mdb").c_str()), 1);
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data")));
        previous_ = win::set_message_box_hook([this](void*, std::string_view t, std::string_view c, unsigned f) {
            boxes.push_back({std::string(t), std::string(c), f});
            if ((f & win::mb_typemask) == win::mb_yesno) return yes ? win::id_yes : win::id_no;
            return win::default_answer(f);
        });
        service_->cmd(std::string("ACCOUNT ") + subscriber + " " + pin + " " + pars);
        for (const auto& r : sqltest::rows(get_current_hdbc(),
                                           "select RACECD, TOSU from ZQDEN1 where RACECD like '0020080106%' "
                                           "order by RACECD"))
            if (r[0] && r[1]) day_.push_back({std::stoi(r[0]->substr(10, 2)), std::stoi(*r[1])});
        ASSERT_GE(day_.size(), 6u) << "the world's race day";
    }
    void TearDown() override {
        win::set_message_box_hook(previous_);
        di_.term();
        service_.reset();
        clock_.reset();
    }

    void set_account() {
        COptionProperty o;
        o.m_inetIdList[0] = inet_id;
        o.m_patUserList[0] = subscriber;
        o.m_patPassList[0] = pin;
        o.m_parsList[0] = pars;
        o.m_usePatInfoNo = 0;
        ASSERT_TRUE(o.RegOptionValue());
    }
    // The day on sale; change: the races that differ from the world's.
    void sell(const std::vector<MenuRace>& change = {}, const std::vector<int>& unlisted = {}) {
        service_->cmd("MENUCLEAR");
        service_->cmd("MEETING 8 1 2");
        for (const MenuRace& d : day_) {
            if (std::find(unlisted.begin(), unlisted.end(), d.race) != unlisted.end()) continue;
            MenuRace r = d;
            for (const MenuRace& c : change)
                if (c.race == d.race) r = c;
            service_->cmd("MENURACE 0 " + std::to_string(r.race) + " 1530 " + std::to_string(r.runners) + " 1 ff " +
                          r.scratched);
        }
    }
    // The refund pages: lines "[<meeting code>] <race> <kind> <combination>
    // <yen>" or "<race> C"; without a code the day's meeting.
    void publish(const std::vector<std::string>& lines, const std::string& code = meeting) {
        std::string text;
        for (const std::string& l : lines) text += (l.find(' ') == 5 ? "" : code + " ") + l + "\n";
        fs::path p = root_ / "refunds.txt";
        testsupport::put_file(p, text);
        ASSERT_EQ(service_->cmd("REFUNDS " + p.string()), "OK");
    }
    void buy(int race, int kind, int a, int b, int c, int units, const char* date = "20080106") {
        char line[40];
        std::string code = std::string("00") + date + racecode(race).substr(10, 2);
        std::snprintf(line, sizeof line, "%s%s%d%02d%02d%02d%04d", date, code.c_str(), kind, a, b, c, units);
        _tagBUYTICKETREC r{};
        std::memcpy(r.NEGAHI, line, 31);
        ASSERT_EQ(add_buy_ticket(&r), 0);
    }
    void commit_tickets() { ASSERT_EQ(wf_buy_ticket(), 0); }

    // The list's rows as texts joined by tabs.
    static std::vector<std::string> rows(CRefundDlg& d) {
        std::vector<std::string> out;
        ui::ListView* l = d.list_view(CRefundDlg::IDC_LIST);
        for (int i = 0; i < l->item_count(); ++i) {
            std::string row;
            // Tabs between: "－" ends in the byte of "|".
            for (int c = 0; c < 6; ++c) row += (c ? "\t" : "") + l->item_text(i, c);
            out.push_back(row);
        }
        return out;
    }
    // Every table of the page in order, each as its non-empty cell texts.
    static std::vector<std::vector<std::string>> tables(CRefundDlg& d) {
        std::vector<std::vector<std::string>> out;
        PageObject* p = d.page_window() ? d.page_window()->page() : nullptr;
        if (!p) return out;
        for (const PageLine& line : p->lines)
            for (const auto& item : line.items)
                if (auto* t = dynamic_cast<const PageTable*>(item.get())) {
                    std::vector<std::string> cells;
                    for (const auto& c : t->cells)
                        if (c.used && !c.text.empty()) cells.push_back(c.text);
                    out.push_back(cells);
                }
        return out;
    }
    // The first cell of every table, line by line of the page.
    static std::vector<std::vector<std::string>> headers(CRefundDlg& d) {
        std::vector<std::vector<std::string>> out;
        PageObject* p = d.page_window() ? d.page_window()->page() : nullptr;
        if (!p) return out;
        for (const PageLine& line : p->lines) {
            std::vector<std::string> h;
            for (const auto& item : line.items)
                if (auto* t = dynamic_cast<const PageTable*>(item.get())) h.push_back(t->cells.empty() ? "" : t->cells[0].text);
            if (!h.empty()) out.push_back(h);
        }
        return out;
    }
    static void shot(ui::Window& w, const std::string& name) {
        guitest::app().process_events();
        EXPECT_TRUE(w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("refund") / name).string())));
    }
    // Runs the dialog modally; fn works it while it shows, then it closes.
    int run(CRefundDlg& d, const std::function<void(CRefundDlg&)>& fn) {
        guitest::when_open<CRefundDlg>([fn](CRefundDlg& shown) {
            fn(shown);
            shown.end_dialog(ui::id::ok);
        });
        return d.do_modal();
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Box& b : boxes) out.push_back(b.text);
        return out;
    }

    std::vector<Box> boxes;
    bool yes = true;
    std::vector<MenuRace> day_;
    std::unique_ptr<wagertest::Service> service_;
    fs::path root_;
    ZOrivuDI di_;

private:
    std::unique_ptr<win::FixedClock> clock_;
    win::MessageBoxHook previous_;
};

int runners_of(const std::vector<MenuRace>& day, int race) {
    for (const MenuRace& r : day)
        if (r.race == race) return r.runners;
    return 0;
}

TEST_F(RefundDialog, TheCachedMenuFirstThenTheQuestionAndTheServiceOnlyOnYes) {
    set_account();
    sell();
    struct Case {
        bool answer;
        int loaded;
        bool asked;
    };
    // Nothing cached yet: asked; No stays empty, Yes loads the day; then the
    // cached menu serves without a question.
    const Case cases[] = {{false, 0, true}, {true, static_cast<int>(day_.size()), true},
                          {false, static_cast<int>(day_.size()), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        boxes.clear();
        yes = c.answer;
        CRefundDlg d;
        EXPECT_EQ(d.load_races(), c.loaded);
        ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(boxes[0].text, "投票要項を取得しますか？");
            EXPECT_EQ(boxes[0].caption, "確認");
        }
    }
    // The service was asked for its menu once, by the Yes.
    EXPECT_EQ(service_->requests_to("/pw_020_i.cgi").size(), 1u);
}

TEST_F(RefundDialog, WithoutAccountValuesItSaysSoAndDoesNotOpen) {
    sell();
    CRefundDlg d;
    EXPECT_EQ(d.load_races(), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "加入者情報が設定されていません。\nオプション設定の「TFWAGER」ページで設定してください。");
    EXPECT_EQ(boxes[0].caption, "エラー");
    EXPECT_TRUE(service_->requests().empty());
}

TEST_F(RefundDialog, TicketsSettleAgainstTheLatestRefunds) {
    set_account();
    // Race 2: horse 5 scratched; race 3 of 16 runners with horse 5 (frame 3's
    // first) scratched; race 6 sold no more (not in the menu).
    sell({{2, runners_of(day_, 2), "5"}, {3, 16, "5"}}, {6});
    publish({
        // A dead heat for first: 7 and 9 win.
        "1 0 7 480", "1 0 9 620", "1 1 7 150", "1 1 9 210", "1 1 2 390",
        // Seven ワイド pairs.
        "1 3 07-09 300", "1 3 02-07 800", "1 3 02-09 950", "1 3 01-02 410", "1 3 01-07 420", "1 3 01-09 430",
        "1 3 03-09 440", "1 5 07-09 910",
        // Race 2: 馬連 and no ワイド sold.
        "2 0 1 250", "2 1 1 110", "2 5 01-02 560",
        "3 0 4 250", "3 2 3-4 740", "3 5 06-07 700",
        "4 C",
        "6 0 3 330",
    });
    // Tickets; the book lists them by race code and line.
    buy(1, 1, 7, 0, 0, 3);   // 複勝 7, 300円 on 150 → ○ 450
    buy(1, 0, 9, 0, 0, 2);   // 単勝 9 in the dead heat → ○ 1240
    buy(1, 4, 3, 9, 0, 1);   // ワイド 3-9, the seventh pair → ○ 440
    buy(1, 5, 9, 7, 0, 1);   // 馬単 9→7, not paid → ×
    buy(2, 3, 2, 5, 0, 4);   // 馬連 2-5 with 5 scratched → 戻 400
    buy(3, 2, 3, 3, 0, 1);   // 枠連 3-3, frame 3 one horse left → 戻 100
    buy(3, 2, 3, 4, 0, 2);   // 枠連 3-4 paid 740 → ○ 1480
    buy(4, 0, 1, 0, 0, 5);   // cancelled → 戻 500
    buy(5, 0, 1, 0, 0, 1);   // no refund yet → －
    buy(6, 0, 3, 0, 0, 1);   // outside the list, pays → ○ 330
    commit_tickets();

    yes = true;
    CRefundDlg d;
    ASSERT_GT(d.load_races(), 0);
    boxes.clear();
    std::vector<std::string> before, after;
    std::vector<std::vector<std::string>> page;
    std::vector<std::string> failed_rows;
    std::vector<std::vector<std::string>> failed_page;
    ui::Rect smallest;
    EXPECT_EQ(run(d,
                  [&](CRefundDlg& s) {
                      EXPECT_EQ(s.view(), 0);
                      EXPECT_FALSE(s.list_view(CRefundDlg::IDC_LIST)->visible());
                      before = rows(s);
                      s.button(CRefundDlg::IDC_FETCH)->click();
                      after = rows(s);
                      page = tables(s);
                      // A fetch that fails shows the service's error; list
                      // and page stay.
                      publish({"1 0 7 99,999,999,999"});
                      s.button(CRefundDlg::IDC_FETCH)->click();
                      failed_rows = rows(s);
                      failed_page = tables(s);
                      s.button(CRefundDlg::IDC_VIEW_LIST)->click();
                      EXPECT_EQ(s.view(), 1);
                      EXPECT_TRUE(s.list_view(CRefundDlg::IDC_LIST)->visible());
                      EXPECT_FALSE(s.page_window()->visible());
                      shot(s, "refund_tickets.png");
                      s.button(CRefundDlg::IDC_VIEW_PAGE)->click();
                      shot(s, "refund_page.png");
                      // It cannot be made smaller than it opened.
                      ui::Rect w = s.window_rect();
                      s.move({w.left, w.top, w.left + 100, w.top + 80});
                      guitest::app().process_events();
                      smallest = s.window_rect();
                  }),
              ui::id::ok);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "最新の払戻情報を取得します。よろしいですか？");
    EXPECT_EQ(boxes[0].flags & win::mb_defmask, win::mb_defbutton2) << "No is the default";
    EXPECT_EQ(boxes[2].caption, "TFWAGER");
    EXPECT_EQ(boxes[2].flags & win::mb_iconmask, win::mb_iconwarning);
    EXPECT_EQ(failed_rows, after);
    EXPECT_EQ(failed_page, page);
    // Before the fetch nothing is published: every ticket "－".
    ASSERT_EQ(before.size(), 11u);
    for (std::size_t i = 0; i + 1 < before.size(); ++i) EXPECT_EQ(before[i].substr(0, before[i].find('\t')), "－");
    const std::vector<std::string> want = {
        "○\t京都 1R\t単勝\t 9\t200円\t1240円",
        "○\t京都 1R\t複勝\t 7\t300円\t450円",
        "○\t京都 1R\tワイド\t 3－ 9\t100円\t440円",
        "×\t京都 1R\t馬単\t 9→ 7\t100円\t0円",
        "戻\t京都 2R\t馬連\t 2－ 5\t400円\t400円",
        "戻\t京都 3R\t枠連\t 3－ 3\t100円\t100円",
        "○\t京都 3R\t枠連\t 3－ 4\t200円\t1480円",
        "戻\t京都 4R\t単勝\t 1\t500円\t500円",
        "－\t京都 5R\t単勝\t 1\t100円\t",
        "○\t京都 6R\t単勝\t 3\t100円\t330円",
        "\t合計\t\t\t2100円\t4940円",
    };
    EXPECT_EQ(after, want);
    EXPECT_GE(smallest.width(), d.minimum_size().cx);
    EXPECT_GE(smallest.height(), d.minimum_size().cy);

    // The page: the races with refunds downwards (race 5 has none yet, race
    // 6 is not sold); the cancelled race its header and 中止; race 2 without
    // ワイド says 発売なし there, and in the kinds that always show.
    ASSERT_EQ(page.size(), 4u);
    EXPECT_EQ(page[0][0], "京都 1R");
    EXPECT_EQ(page[2][0], "京都 3R");
    const std::vector<std::string> race2 = {"京都 2R", "単勝",   " 1",     "250円", "複勝",     "ワイド",
                                            " 1",      "110円",  "発売なし", "枠連", "発売なし", "馬連",
                                            " 1－ 2",  "560円",  "３連単", "発売なし"};
    EXPECT_EQ(page[1], race2);
    EXPECT_EQ(page[3], (std::vector<std::string>{"京都 4R", "中止"}));
}

// The refunds' fetch waits off the window's thread under a progress window
// with 中止; a server that never answers ends with the time-out's words, and
// 中止 ends the wait at once with nothing said.
TEST_F(RefundDialog, AFetchFromAServerThatNeverAnswersEndsWithTheTimeOutsWords) {
    set_account();
    sell();
    publish({"1 0 7 480"});
    CRefundDlg d;
    ASSERT_GT(d.load_races(), 0);
    wagertest::Service::setting("TimeoutLadder", "200,400");
    bool stoppable = false;
    std::vector<std::string> timed_out, stopped;
    run(d, [&](CRefundDlg& s) {
        for (int i = 0; i < 4; ++i) service_->cmd("ANSWER /p/s stall");
        testsupport::when_waiting({}, [&](ui::Dialog& w) { stoppable = testsupport::stop_button(w) != nullptr; });
        boxes.clear();
        s.button(CRefundDlg::IDC_FETCH)->click();
        timed_out = texts();
        wagertest::Service::setting("TimeoutLadder", "60000");
        service_->cmd("CLEAR");
        for (int i = 0; i < 4; ++i) service_->cmd("ANSWER /p/s stall");
        testsupport::when_waiting([&] { return !service_->requests_to("/p/s").empty(); },
                                  [](ui::Dialog& w) { testsupport::press_key(w, Qt::Key_Escape); });
        boxes.clear();
        s.button(CRefundDlg::IDC_FETCH)->click();
        stopped = texts();
    });
    EXPECT_TRUE(stoppable);
    ASSERT_EQ(timed_out.size(), 2u) << "the question, then the failure";
    EXPECT_NE(timed_out[1].find("操作がタイムアウトしました。"), std::string::npos) << timed_out[1];
    EXPECT_EQ(stopped, std::vector<std::string>{"最新の払戻情報を取得します。よろしいですか？"}) << "stopped: nothing said";
}

TEST_F(RefundDialog, TheRaceDayTableShowsThreeMeetingsAndItsIconWithoutTickets) {
    set_account();
    // The race-day program's table: four meetings of today (札幌, 函館,
    // 福島, 京都), two races each; the page has room for three.
    std::vector<WagerBetRace> table;
    const int places[] = {1, 2, 3, 8};
    std::vector<std::string> lines;
    for (int place : places)
        for (int race = 1; race <= 2; ++race) {
            WagerBetRace r{};
            r.place = static_cast<std::uint8_t>(place);
            r.kai = 1;
            r.nichi = 2;
            r.race = static_cast<std::uint8_t>(race);
            r.runners = 10;
            r.state = 1;
            r.date = 20080106;
            for (int h = 0; h < 10; ++h) r.horses[h] = 1;
            table.push_back(r);
            char l[64];
            std::snprintf(l, sizeof l, "%x0812 %d 0 %d %d", place, race, race + 2, 100 * place + race);
            lines.push_back(l);
        }
    publish(lines);
    auto icon = std::make_shared<ui::Bitmap>(32, 32, ui::rgb(30, 70, 140));
    CRefundDlg d(table.data(), static_cast<int>(table.size()), icon.get());
    EXPECT_EQ(d.dialog_template().id, CRefundDlg::IDD_TODAY);
    std::vector<std::vector<std::string>> page;
    bool list_enabled = true;
    run(d, [&](CRefundDlg& s) {
        list_enabled = s.item(CRefundDlg::IDC_VIEW_LIST)->enabled();
        s.button(CRefundDlg::IDC_FETCH)->click();
        page = headers(s);
        shot(s, "refund_race_day.png");
    });
    EXPECT_FALSE(list_enabled) << "a day without tickets";
    const std::vector<std::vector<std::string>> want = {{"札幌 1R", "函館 1R", "福島 1R"},
                                                        {"札幌 2R", "函館 2R", "福島 2R"}};
    EXPECT_EQ(page, want);
    // The table was only borrowed.
    EXPECT_EQ(table.size(), 8u);
    EXPECT_EQ(table[7].race, 2);
}

}  // namespace
