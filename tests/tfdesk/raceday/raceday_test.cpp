// The race-day window through the main program, offscreen, on the desk
// world's race day (京都 1回2日, 2008-01-06) with the loopback betting
// service: loading from the service, its cache and the local cards, the
// timer driven by hand, the race list, the tickets and the refund page.
#include "vote_world.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <set>

#include "page_impl.h"
#include "grid_shift.h"
#include "raceday_world.h"
#include "tfdesk/search/CDenmaSearchDlg.h"

#include <QTest>
#include "tfdesk/raceday/today.h"
#include "tfdesk/raceday/wager_data.h"
#include "tfmatrix.h"
#include "ui/menu.h"
#include "tflogic/checklist.h"
#include "tflogic/ticket.h"
#include "tfvote/CRefundDlg.h"
#include "tfvote/CTfwagerDataSelDlg.h"
#include "server_wait_window.h"
#include "tfdesk/profiles/profiles.h"
#include "tfprefs/COptionProperty.h"
#include "when_open.h"
#include "win/registry.h"

#include <QTimer>
#include <chrono>
#include <functional>

namespace {

using namespace votetest;
using tfdesk::CTodayFrame;
using tfdesk::CTodayView;
using desktest::DeskFolder;

constexpr const char* kNoAccount = "加入者情報が設定されていません。";

// The window's timers, fired by the test.
class ManualTimers : public tfdesk::TodayTimers {
public:
    struct Armed {
        CTodayFrame* frame;
        unsigned ms;
        bool repeating;
    };
    void start(CTodayFrame& f, std::uintptr_t id, unsigned ms, bool repeating) override {
        armed[id] = {&f, ms, repeating};
        ++starts[id];
    }
    void stop(CTodayFrame&, std::uintptr_t id) override { armed.erase(id); }
    bool is_armed(std::uintptr_t id) const { return armed.count(id) != 0; }
    // One expiry: a one-shot timer is gone after it. What it asks of the
    // service on a thread of its own is answered and taken before it
    // returns, as the window's loop takes it at rest.
    void fire(std::uintptr_t id) {
        auto it = armed.find(id);
        if (it == armed.end()) return;
        CTodayFrame* f = it->second.frame;
        if (!it->second.repeating) armed.erase(it);
        f->timer_fired(id);
        EXPECT_TRUE(guitest::app().run_until([f] { return !f->asking(); }, 30000));
    }
    std::map<std::uintptr_t, Armed> armed;
    std::map<std::uintptr_t, int> starts;
};

std::string ticket_line(int race, int kind, int a, int b, int c, int units) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08d0020080106%02d%d%02d%02d%02d%04d", race, race, kind, a, b, c, units);
    return buf;
}

class RaceDay : public VoteWorld {
protected:
    void SetUp() override { tfdesk::set_today_timers(&timers); }
    void TearDown() override {
        VoteWorld::TearDown();
        tfdesk::set_today_timers(nullptr);
    }
    CTodayFrame* today() { return dynamic_cast<CTodayFrame*>(frame().child_of(26, "000000000000")); }
    CTodayFrame* open_today() {
        frame().run_command(tfdesk::ID_TODAY);
        guitest::app().process_events();
        return today();
    }
    void set_interval(int minutes, int odds = 0) {
        COptionProperty o;
        o.m_todayUpdateInterval = minutes;
        o.m_todayUpdateOdds = odds;
        ASSERT_TRUE(o.RegOptionValue());
    }
    void buy(const std::string& line) {
        _tagBUYTICKETREC t{};
        std::memcpy(reinterpret_cast<char*>(&t) + 4, line.data(), 31);
        ASSERT_GE(add_buy_ticket(&t), 0);
    }
    // Refund lines of the day's meeting (京都 1回2日: "80812").
    void refunds(const std::vector<std::string>& lines) { meeting_refunds({{"80812", lines}}); }
    // Refund lines by the service's meeting code: place, year, meeting, day.
    void meeting_refunds(const std::vector<std::pair<std::string, std::vector<std::string>>>& meetings) {
        auto file = service->dir() / "refunds.txt";
        std::ofstream out(file, std::ios::binary);
        for (const auto& [meeting, lines] : meetings)
            for (const std::string& l : lines) out << meeting << ' ' << l << '\n';
        out.close();
        ASSERT_EQ(service->cmd("REFUNDS " + file.string()), "OK");
    }
    static std::vector<std::string> column(CTfmatrix& g, int col) {
        std::vector<std::string> out;
        for (int r = 1; r < g.GetRowCount(); ++r) out.push_back(g.GetViewCaption(r, col));
        return out;
    }
    bool shot(ui::Window& w, const std::string& name) {
        guitest::app().process_events();
        return w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("raceday") / name).string()));
    }
    // The day's window with the jockey of the first race's first runner
    // watched: his code and that runner's horse's.
    CTodayFrame* open_watching_a_jockey(const std::string& name, std::string& jockey, std::string& horse) {
        start_vote(name);
        sell_day();
        CTodayFrame* f = open_today();
        if (!f) return nullptr;
        f->load_runners();
        int n = 0;
        const char* runs = f->runners(0, n);
        if (!runs || n <= 0) return nullptr;
        jockey.assign(runs + 131, 5);
        horse.assign(runs + 25, 7);
        return set_checkhj(jockey.c_str(), 2) == 0 ? f : nullptr;
    }
    ManualTimers timers;
};

// A refund table's title on the day of two racecourses.
std::string refund_title(const char* course, int race) {
    char b[64];
    std::snprintf(b, sizeof b, "%d回%s%d日%2dR", racedayworld::two_places_kai, course, racedayworld::two_places_nichi,
                  race);
    return b;
}

class RaceDayLoad : public RaceDay {};
class RaceDayTimer : public RaceDay {};
class RaceDayPages : public RaceDay {};

// ---- loading ------------------------------------------------------------------------------

// Ctrl+O without the account's settings: one box, which says where they
// are set, and no login is tried; then the local cards of the day.
TEST_F(RaceDayLoad, WithoutAnAccountOneBoxSaysWhereAndTheLocalCardsFollow) {
    start_vote("raceday-noaccount", false);
    sell_day();
    frame().show();
    QTest::keyClick(frame().widget(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(desktest::loop_until([&] { return today() != nullptr; }, 10000));
    CTodayFrame* f = today();
    ASSERT_EQ(folder->boxes.size(), 1u) << win::cp932_to_utf8(folder->boxes.back().text);
    EXPECT_EQ(folder->boxes[0].text,
              std::string(kNoAccount) + "\nオプション設定の「TFWAGER」ページで設定してください。");
    EXPECT_EQ(folder->boxes[0].caption, "エラー");
    EXPECT_TRUE(service->requests().empty()) << "no login, no menu asked";
    EXPECT_EQ(f->mode(), 1);
    EXPECT_EQ(f->race_count(), static_cast<int>(day.size()));
    EXPECT_EQ(f->card_count(), f->race_count());
    for (int i = 0; i < f->race_count(); ++i) ASSERT_NE(f->card(i), nullptr) << i;
    EXPECT_TRUE(service->requests_to("/pw_020_i.cgi").empty());
    // The list shows no times, votes or odds cells.
    CTfmatrix* g = f->view()->grid(CTodayView::races);
    ASSERT_TRUE(g);
    for (const std::string& c : column(*g, 7)) EXPECT_EQ(c, "");
    for (const std::string& c : column(*g, 8)) EXPECT_EQ(c, "");
    for (const std::string& c : column(*g, 9)) EXPECT_EQ(c, "表示");
    // Results and people come only from the service's refunds.
    for (int t : {CTodayView::placed, CTodayView::jockeys, CTodayView::stables}) {
        f->view()->show_tab(t);
        EXPECT_EQ(f->view()->grid(t)->GetRowCount(), 1) << t;
    }
    f->view()->show_tab(CTodayView::races);
    EXPECT_TRUE(shot(*f, "raceday_local_cards.png"));
}

TEST_F(RaceDayLoad, TheServicesDayWithEveryTabBuiltWhenShown) {
    start_vote("raceday-service");
    sell_day();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f) << (folder->boxes.empty() ? "" : folder->boxes.back().text);
    EXPECT_EQ(f->mode(), 0);
    EXPECT_EQ(f->race_count(), static_cast<int>(day.size()));
    EXPECT_EQ(f->card_count(), static_cast<int>(day.size()));
    EXPECT_EQ(f->meeting_count(), 1);
    EXPECT_EQ(f->earliest_date(), 20080106);
    EXPECT_EQ(f->m_title, "当日レース");
    auto icon = ui::res::image(tfdesk::IDI_TODAY);
    ASSERT_TRUE(icon) << "the window's own icon";
    EXPECT_TRUE(icon->image().save(QString::fromStdString((guitest::artefact_dir("raceday") / "raceday_icon.png").string())));
    CTodayView* v = f->view();
    ASSERT_TRUE(v);
    for (int t = 0; t < CTodayView::tab_count; ++t)
        EXPECT_EQ(v->built(t), t == CTodayView::races || t == CTodayView::refunds) << t;
    CTfmatrix* g = v->grid(CTodayView::races);
    ASSERT_EQ(g->GetRowCount(), static_cast<int>(day.size()) + 1);
    EXPECT_EQ(g->GetViewCaption(1, 1), "1京都2");
    EXPECT_EQ(g->GetViewCaption(1, 7), "発売中");
    EXPECT_EQ(g->GetViewCaption(1, 8), "取得");
    EXPECT_TRUE(shot(*f, "raceday_service.png"));
    // No ticket book yet: no tickets, nothing settled.
    EXPECT_TRUE(f->tickets().empty());
    EXPECT_EQ(f->ticket_totals().tickets, 0);
    v->show_tab(CTodayView::tickets);
    EXPECT_EQ(v->grid(CTodayView::tickets)->GetRowCount(), 1);
    v->show_tab(CTodayView::races);
    // Opening again activates the same window.
    EXPECT_EQ(open_today(), f);
    EXPECT_EQ(frame().zq_children().size(), 1u);
}

// The day's races closed: the 着順 tab lists the first three of every race
// from the service's refunds, each with the jockey who rode it on the card.
// The service publishes the world's refunds of the day, so every horse
// they name runs in its race.
TEST_F(RaceDayLoad, EveryPlacedHorseOfTheRefundsHasItsJockey) {
    start_vote("raceday-placed");
    std::vector<MenuRace> races = menu_races();
    for (MenuRace& r : races) r.state = "1";
    sell(races);
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f) << (folder->boxes.empty() ? "" : folder->boxes.back().text);
    ASSERT_EQ(f->mode(), 0);
    f->view()->show_tab(CTodayView::placed);
    CTfmatrix* g = f->view()->grid(CTodayView::placed);
    ASSERT_TRUE(g);
    std::set<std::string> raced;
    int horses = 0;
    for (int row = 1; row < g->GetRowCount(); ++row) {
        raced.insert(g->GetViewCaption(row, 1));
        for (int p = 0; p < 3; ++p) {
            const std::string horse = g->GetViewCaption(row, 2 + 2 * p);
            if (horse.empty()) continue;
            ++horses;
            EXPECT_NE(g->GetViewCaption(row, 3 + 2 * p), "")
                << "race " << g->GetViewCaption(row, 1) << ", place " << p + 1 << ", horse " << horse;
        }
    }
    EXPECT_EQ(raced.size(), day.size());
    EXPECT_GE(horses, 2 * static_cast<int>(day.size()));
    EXPECT_TRUE(shot(*f, "raceday_placed.png"));
}

// The login's answer: out of hours passes silently and the list is
// fetched; the service's 500 (10500) ends the attempt silently; another
// failure of 10000 and more is shown and ends it. Without a cached menu
// the window then lists the local cards.
TEST_F(RaceDayLoad, LoginAnswers) {
    struct Case {
        const char* name;
        const char* answer;
        bool box;
        int mode;
        const char* text = nullptr;  // the box's, when it matters
    } cases[] = {
        {"out of hours (1080)", "phrase closed", false, 0},
        {"server error 500", "status 500", false, 1},
        {"not found 404", "status 404", true, 1},
        // Below 10000 the list is fetched after the box.
        {"a wrong INET-ID (1070)", "phrase badid", true, 0, "不正なINET-IDです。"},
    };
    start_vote("raceday-login");
    sell_day();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A login of the day is kept per INET-ID: each case logs in afresh.
        set_account(("QXWZ32" + std::to_string(10 + n++)).c_str(), subscriber, pin, pars);
        char folder_path[1024] = "";
        TFWAGER_GetDataSavePath(folder_path);
        fs::remove(fs::path(folder_path) / "tfwager2008.html");
        folder->boxes.clear();
        service->cmd("CLEAR");
        ASSERT_EQ(service->cmd(std::string("ANSWER /p/s ") + c.answer), "OK");
        CTodayFrame* f = open_today();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->mode(), c.mode);
        EXPECT_EQ(f->race_count(), static_cast<int>(day.size()));
        ASSERT_EQ(folder->boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(folder->boxes[0].caption, "TFWAGER");
            // The client's text first, then where it failed.
            if (c.text) {
                EXPECT_EQ(folder->boxes[0].text.rfind(c.text, 0), 0u) << folder->boxes[0].text;
            }
        }
        f->destroy();
        guitest::app().process_events();
    }
}

TEST_F(RaceDayLoad, TheCacheFirstOnOpeningTheServiceFirstOnRefresh) {
    start_vote("raceday-cache");
    sell_day();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    // Nothing cached at first: the online attempt fetched the menu once.
    EXPECT_EQ(service->requests_to("/pw_020_i.cgi").size(), 1u);
    f->destroy();
    guitest::app().process_events();
    ASSERT_EQ(today(), nullptr);
    service->cmd("CLEAR");
    f = open_today();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->mode(), 0);
    EXPECT_TRUE(service->requests().empty()) << "the cached menu answers an opening";
    f->run_command(tfdesk::ID_REFRESH);
    EXPECT_EQ(service->requests_to("/pw_020_i.cgi").size(), 1u) << "F5 asks the service first";
    // Ctrl+F5 deletes the cached menu page of the year and refreshes.
    char folder_path[1024] = "";
    TFWAGER_GetDataSavePath(folder_path);
    const fs::path page = fs::path(folder_path) / "tfwager2008.html";
    ASSERT_TRUE(fs::exists(page));
    // Only the year's menu page goes: another year's and other files stay.
    const std::vector<fs::path> others = {fs::path(folder_path) / "tfwager2007.html",
                                          fs::path(folder_path) / "tfwagerrf.pat"};
    { std::ofstream(others[0]) << "x"; }
    ASSERT_TRUE(fs::exists(others[1]));
    service->cmd("CLEAR");
    const int before = f->refresh_count();
    frame().run_command(tfdesk::ID_TODAY_CLEAR);
    EXPECT_EQ(f->refresh_count(), before + 1);
    EXPECT_EQ(service->requests_to("/pw_020_i.cgi").size(), 1u);
    for (const fs::path& p : others) EXPECT_TRUE(fs::exists(p)) << p;
}

TEST_F(RaceDayLoad, AMeetingWithoutCardsIsListedWithoutRows) {
    start_vote("raceday-nocards");
    // 東京 1回1日 has no card in the world; 京都 1回2日 follows it, its
    // race 12 listed with 20 runners (no race of the window).
    sell({{1, 12}, {2, 12}, {3, 12}}, 5, 1, 1);
    std::vector<MenuRace> kyoto = menu_races();
    kyoto.back().runners = 20;
    sell(kyoto, 8, 1, 2, false);
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->race_count(), 3 + static_cast<int>(day.size()));
    EXPECT_EQ(f->card_count(), static_cast<int>(day.size()) - 1);
    EXPECT_EQ(f->meeting_count(), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f->races()[static_cast<std::size_t>(i)].date, -1) << i;
        // Ten blanks and the race number stand for its RaceCode.
        char want[32];
        std::snprintf(want, sizeof want, "          %02d", i + 1);
        EXPECT_STREQ(f->races()[static_cast<std::size_t>(i)].racecode, want) << i;
        EXPECT_EQ(f->card(i), nullptr) << i;
    }
    CTfmatrix* g = f->view()->grid(CTodayView::races);
    ASSERT_EQ(g->GetRowCount(), static_cast<int>(day.size()));
    for (int r = 1; r < g->GetRowCount(); ++r) EXPECT_NE(g->GetViewCaption(r, 0), "12") << r;
}

TEST_F(RaceDayLoad, NothingAnywhereOpensNoWindow) {
    // A day after every card and registration of the world, no account.
    start_vote("raceday-nothing", false);
    win::FixedClock later(2031, 5, 1, 10);
    EXPECT_EQ(open_today(), nullptr);
    EXPECT_TRUE(frame().zq_children().empty());
}

// No account and no card from today on: the special registrations of the
// coming days (mode 2), listed with their nominations as runners.
TEST_F(RaceDayLoad, WithoutServiceOrCardsTheSpecialRegistrations) {
    using namespace racedayworld;
    start_vote("raceday-specials", false);
    win::FixedClock monday(2008, 1, 14, 10);
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->mode(), 2);
    ASSERT_EQ(f->race_count(), 1);
    EXPECT_EQ(f->card_count(), 1);
    EXPECT_EQ(f->meeting_count(), 1);
    EXPECT_EQ(f->earliest_date(), 20080120);
    ASSERT_NE(f->card(0), nullptr);
    EXPECT_EQ(std::string(f->card(0), 12), special_race);
    EXPECT_EQ(f->races()[0].runners, special_horses);
    CTodayView* v = f->view();
    CTfmatrix* g = v->grid(CTodayView::races);
    ASSERT_EQ(g->GetRowCount(), 2);
    EXPECT_EQ(g->GetViewCaption(1, 0), "11");
    EXPECT_EQ(g->GetViewCaption(1, 1), "1京都7");
    EXPECT_EQ(g->GetViewCaption(1, 4), std::to_string(special_horses));
    // No times, votes, odds or simulator without the service; the card opens.
    for (int col : {5, 6, 7, 8, 10}) EXPECT_EQ(g->GetViewCaption(1, col), "") << col;
    EXPECT_EQ(g->GetViewCaption(1, 9), "表示");
    // The watch checks read the nominations as the card's runners, past a
    // card's 28: the last one's horse is watched.
    f->load_runners();
    int runners = 0;
    const char* runs = f->runners(0, runners);
    ASSERT_EQ(runners, special_horses);
    const std::string last(runs + static_cast<std::size_t>(runners - 1) * 835 + 25, 7);
    ASSERT_EQ(set_checkhj(last.c_str(), 1), 0);
    v->show_tab(CTodayView::checks);
    EXPECT_EQ(f->check_hits(), 1);
    EXPECT_NE(f->check_bits(0, special_horses - 1, 1), 0);
    CTfmatrix* checks = v->grid(CTodayView::checks);
    ASSERT_EQ(checks->GetRowCount(), 2);
    EXPECT_EQ(checks->GetViewCaption(1, 3), std::to_string(special_horses)) << "the horse number";
    EXPECT_TRUE(shot(*v, "raceday_specials_checks.png"));
    for (int t : {CTodayView::placed, CTodayView::jockeys, CTodayView::tickets}) {
        v->show_tab(t);
        EXPECT_EQ(v->grid(t)->GetRowCount(), 1) << t;
    }
    // The summary: no totals without the service; the week's meetings.
    PageObject* p = f->summary_view()->page(0);
    ASSERT_TRUE(p);
    std::vector<PageTable*> tables;
    for (auto& line : p->lines)
        for (auto& item : line.items)
            if (item->kind == PAGE_ITEM_TABLE) tables.push_back(static_cast<PageTable*>(item.get()));
    ASSERT_EQ(tables.size(), 2u);
    for (int col : {1, 2, 4, 6, 8, 10}) EXPECT_EQ(tables[0]->cell(col, 1).text, " ") << col;
    EXPECT_EQ(tables[1]->cell(0, 0).text, "今週の開催");
    EXPECT_EQ(tables[1]->cell(0, 1).text, "2008年 1月20日 1回京都7日");
    v->show_tab(CTodayView::races);
    EXPECT_TRUE(shot(*f, "raceday_specials.png"));
}

// A list changed behind its first race: the cards follow the list.
TEST_F(RaceDayLoad, CardsKeptOnlyWhileEveryRaceMatches) {
    start_vote("raceday-cards");
    sell_day();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    std::vector<const char*> first;
    for (int i = 0; i < f->race_count(); ++i) first.push_back(f->card(i));
    f->run_command(tfdesk::ID_REFRESH);
    for (int i = 0; i < f->race_count(); ++i) EXPECT_EQ(f->card(i), first[static_cast<std::size_t>(i)]) << "kept " << i;
    // Race 5 leaves the menu: the races after it move up one place.
    std::vector<MenuRace> without5;
    for (const MenuRace& r : menu_races())
        if (r.race != 5) without5.push_back(r);
    sell(without5);
    f->run_command(tfdesk::ID_REFRESH);
    ASSERT_EQ(f->race_count(), static_cast<int>(day.size()) - 1);
    for (int i = 0; i < f->race_count(); ++i) {
        const char* c = f->card(i);
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(std::string(c, 12), std::string(f->races()[static_cast<std::size_t>(i)].racecode, 12)) << i;
    }
}

// ---- the timer ----------------------------------------------------------------------------

TEST_F(RaceDayTimer, IntervalThreeReloadsEveryThirdTickAndEscSkipsOne) {
    start_vote("raceday-timer");
    set_interval(3);
    sell_day();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    ASSERT_TRUE(timers.is_armed(tfdesk::today_tick_timer));
    EXPECT_EQ(timers.armed[tfdesk::today_tick_timer].ms, 60000u);
    const int base = f->refresh_count();
    std::vector<int> after;
    for (int tick = 0; tick < 6; ++tick) {
        timers.fire(tfdesk::today_tick_timer);
        after.push_back(f->refresh_count() - base);
    }
    EXPECT_EQ(after, (std::vector<int>{0, 0, 1, 1, 1, 2}));
    // Esc on the main frame: the next tick does nothing.
    frame().run_command(tfdesk::ID_TODAY_SKIP);
    for (int tick = 0; tick < 3; ++tick) timers.fire(tfdesk::today_tick_timer);
    EXPECT_EQ(f->refresh_count() - base, 2) << "the skipped tick did not count";
    timers.fire(tfdesk::today_tick_timer);
    EXPECT_EQ(f->refresh_count() - base, 3);
    EXPECT_TRUE(folder->boxes.empty()) << (folder->boxes.empty() ? "" : folder->boxes[0].text);
}

// The frame's Esc is the race-day window's: pressed on the window it skips
// the next tick; pressed in 出馬表検索 opened over it (Ctrl+D) or in a
// dropped menu it closes that and skips nothing.
TEST_F(RaceDayTimer, EscSkipsATickOnlyWhenNoDialogOrMenuHasIt) {
    start_vote("raceday-keys");
    set_interval(1);
    sell_day();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    frame().show();
    QApplication::setActiveWindow(frame().widget());
    if (ui::ViewBase* v = f->active_view()) v->view_window().set_focus();
    guitest::app().process_events();
    // Where the window system sends a key: the focus, in the window w.
    auto at = [](ui::Window& w) {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == w.widget()->window() ? focus : w.widget();
    };
    const int base = f->refresh_count();
    auto tick = [&] {
        timers.fire(tfdesk::today_tick_timer);
        return f->refresh_count() - base;
    };
    ASSERT_EQ(tick(), 1) << "every tick refreshes at interval 1";
    bool dialog_open_after_esc = true;
    guitest::when_open<tfdesk::CDenmaSearchDlg>([&](tfdesk::CDenmaSearchDlg& d) {
        QTest::keyClick(at(d), Qt::Key_Escape);
        dialog_open_after_esc = d.widget()->isVisible();
        if (dialog_open_after_esc) d.end_dialog(ui::id::cancel);
    });
    QTest::keyClick(at(frame()), Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(dialog_open_after_esc);
    EXPECT_EQ(tick(), 2) << "the dialog's Esc skipped a tick";
    // A dropped menu.
    QMenuBar* bar = frame().menu_bar();
    QAction* first = bar->actions().at(0);
    QWidget* top = frame().widget();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, bar->mapTo(top, bar->actionGeometry(first).center()));
    ASSERT_TRUE(guitest::app().run_until([&] { return QApplication::activePopupWidget() == first->menu(); }, 5000));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_TRUE(guitest::app().run_until([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    if (QWidget* open = QApplication::activePopupWidget()) open->close();
    EXPECT_EQ(tick(), 3) << "the menu's Esc skipped a tick";
    // On the window itself (the menu bar, which the menu's Esc left with
    // the keyboard, gives it back): the next tick is skipped.
    if (ui::ViewBase* v = f->active_view()) v->view_window().set_focus();
    guitest::app().process_events();
    QTest::keyClick(at(frame()), Qt::Key_Escape);
    EXPECT_EQ(tick(), 3);
    EXPECT_EQ(tick(), 4);
}

// A tick while a refresh's box is open is dropped: no refresh inside it.
TEST_F(RaceDayTimer, ATickInsideARefreshsBoxIsDropped) {
    start_vote("raceday-tick-in-box");
    set_interval(1);
    sell_day();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    int inside = -1, during = -1;
    answer = [&](const std::string& text, unsigned) {
        if (text.rfind(kNoAccount, 0) == 0 && inside < 0) {
            inside = f->refresh_count();
            timers.fire(tfdesk::today_tick_timer);
            during = f->refresh_count();
        }
        return 0;
    };
    // The account goes: the user's refresh reports it in a box.
    set_account("", "", "", "");
    f->run_command(tfdesk::ID_REFRESH);
    ASSERT_GE(inside, 0) << "the refresh showed its box";
    EXPECT_EQ(during, inside) << "no second refresh ran inside the first";
}

TEST_F(RaceDayTimer, ATimedRefreshOpensNoBoxAndAsksForNoSecret) {
    start_vote("raceday-quiet");
    set_interval(1);
    sell_day();
    // The menu fetched once: later openings read the cache.
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    f->destroy();
    guitest::app().process_events();
    f = open_today();
    ASSERT_TRUE(f);
    const std::size_t boxes = folder->boxes.size();
    int asked = 0;
    auto old = COptionProperty::SetSecretAsker([&](ui::Window*, unsigned, std::string&) {
        ++asked;
        return false;
    });
    service->cmd("CLEAR");
    // No secret read since the window opened: the timer reads the cache.
    timers.fire(tfdesk::today_tick_timer);
    EXPECT_EQ(f->refresh_count(), 1);
    EXPECT_EQ(f->mode(), 0);
    EXPECT_TRUE(service->requests_to("/pw_020_i.cgi").empty());
    // A failing service: told in the status bar, never in a box.
    set_account("", "", "", "");
    timers.fire(tfdesk::today_tick_timer);
    EXPECT_EQ(folder->boxes.size(), boxes);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(frame().m_wndStatusBar.pane_text(0), kNoAccount);
    COptionProperty::SetSecretAsker(old);
}

// ---- the pages ----------------------------------------------------------------------------

TEST_F(RaceDayPages, ClosingStatesByTheClock) {
    struct Case {
        const char* name;
        int month, day, hour, minute;
        const char* status;
        bool votable;
        std::uint32_t colour;
        const char* fetch;
    } cases[] = {
        {"3 minutes left", 1, 6, 15, 27, "発売中", true, ui::rgb(255, 0, 0), "取得"},
        {"an hour left", 1, 6, 14, 30, "発売中", true, ui::rgb(0, 0, 255), "取得"},
        {"1 minute after", 1, 6, 15, 31, "締切", false, ui::rgb(170, 170, 170), "取得"},
        {"a past day", 1, 7, 9, 0, "締切", false, ui::rgb(170, 170, 170), ""},
    };
    start_vote("raceday-closing");
    sell_day();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win::FixedClock clock(2008, c.month, c.day, c.hour, c.minute);
        CTodayFrame* f = open_today();
        ASSERT_TRUE(f);
        f->run_command(tfdesk::ID_REFRESH);
        CTfmatrix* g = f->view()->grid(CTodayView::races);
        ASSERT_GT(g->GetRowCount(), 1);
        // The first race as the list sorts it (by closing).
        CTfmCellData status = g->GetViewCell(1, 7);
        EXPECT_EQ(status.caption, c.status);
        EXPECT_EQ(status.data != "0", c.votable) << status.data;
        EXPECT_EQ(status.text_color, c.colour);
        EXPECT_EQ(g->GetViewCaption(1, 8), c.fetch);
        if (std::string(c.name) == "3 minutes left") {
            EXPECT_TRUE(shot(*f, "raceday_closing.png"));
        }
        f->destroy();
        guitest::app().process_events();
    }
}

// A column put in the middle of a copy of the race list's table (before
// 距離): every later cell is its own one place on, and the clicks follow
// their columns: 投票's header sorts 締切, 出馬表 opens the race's card.
std::vector<int> g_new_column_keys;
tfdesk::TodayCell new_race_cell(const tfdesk::TodayRaceRow& x) {
    return {"新" + std::to_string(x.race->race), std::to_string(x.index), 0, 0xFFFFFF, 1, 1};
}
void new_race_click(CTodayFrame&, int key) { g_new_column_keys.push_back(key); }

TEST_F(RaceDayPages, AColumnInsertedInTheMiddleOfTheRaceListLeavesEveryLaterCellItsOwnAndClicksFollow) {
    using tfdesk::TodayRaceColumn;
    start_vote("raceday-insert");
    sell_day();
    win::FixedClock clock(2008, 1, 6, 14, 30);  // an hour before the first closing
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    CTfmatrix& g = *f->view()->grid(CTodayView::races);
    tfdesk::build_race_grid(g, *f);
    const int n = g.GetColCount(), rows = g.GetRowCount();
    ASSERT_EQ(n, 12);
    ASSERT_EQ(rows, static_cast<int>(day.size()) + 1);
    std::vector<std::vector<CTfmCellData>> before(static_cast<std::size_t>(rows));
    std::vector<int> widths;
    for (int c = 0; c < n; ++c) widths.push_back(g.GetColWidth(c));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < n; ++c) before[static_cast<std::size_t>(r)].push_back(g.GetViewCell(r, c));

    constexpr int at = 3;
    std::vector<TodayRaceColumn> cols(tfdesk::today_race_columns().begin(), tfdesk::today_race_columns().end());
    cols.insert(cols.begin() + at, TodayRaceColumn{"新", 30, 1, false, 0, false, false, new_race_cell, new_race_click});
    tfdesk::build_race_grid(g, *f, cols);
    ASSERT_EQ(g.GetColCount(), n + 1);
    ASSERT_EQ(g.GetRowCount(), rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c <= n; ++c) {
            SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
            const CTfmCellData now = g.GetViewCell(r, c);
            if (c == at) {
                EXPECT_EQ(now.caption, r == 0 ? "新" : "新" + before[static_cast<std::size_t>(r)][0].caption);
                continue;
            }
            const CTfmCellData& was = before[static_cast<std::size_t>(r)][static_cast<std::size_t>(c < at ? c : c - 1)];
            EXPECT_EQ(now.caption, was.caption);
            EXPECT_EQ(now.data, was.data);
            EXPECT_EQ(now.text_color, was.text_color);
            EXPECT_EQ(now.back_color, was.back_color);
            EXPECT_EQ(now.link, was.link);
            EXPECT_EQ(now.format, was.format);
            if (r == 0) {
                EXPECT_EQ(g.GetColWidth(c), widths[static_cast<std::size_t>(c < at ? c : c - 1)]);
            }
        }
    // By the service's day: the first race is 京都 1回2日's, on sale.
    EXPECT_EQ(g.GetCaption(1, 1), "1京都2");
    EXPECT_EQ(g.GetCaption(0, 8), "投票");
    EXPECT_EQ(g.GetCaption(1, 8), "発売中");
    EXPECT_EQ(g.GetCaption(1, 9), "取得");
    EXPECT_EQ(g.GetCaption(1, 10), "表示");

    // 投票's header, now column 8, sorts 締切 (now 7) by its key.
    tfdesk::today_race_click(g, *f, cols, 8, 0, "");
    EXPECT_EQ(g.GetSortCol(), 7);
    // A click on 距離 (now 4) does nothing; the new column's click gets its key.
    g_new_column_keys.clear();
    tfdesk::today_race_click(g, *f, cols, 4, 1, g.GetViewDate(1, 4));
    tfdesk::today_race_click(g, *f, cols, at, 1, g.GetViewDate(1, at));
    ASSERT_EQ(g_new_column_keys.size(), 1u);
    // 出馬表, now column 10, opens the race's card.
    const int race = std::atoi(g.GetViewDate(1, 10).c_str());
    EXPECT_EQ(g_new_column_keys[0], race);
    ASSERT_GE(race, 0);
    ASSERT_LT(race, f->race_count());
    const std::string code(f->races()[static_cast<std::size_t>(race)].racecode, 12);
    EXPECT_EQ(frame().child_of(5, code), nullptr);
    tfdesk::today_race_click(g, *f, cols, 10, 1, g.GetViewDate(1, 10));
    guitest::app().process_events();
    EXPECT_NE(frame().child_of(5, code), nullptr);
    EXPECT_TRUE(shot(*f, "raceday_inserted.png"));
}

// The same for the tickets page, its new column before 金額.
tfdesk::TodayCell new_ticket_cell(const tfdesk::TodayTicketRow& x) {
    return {"新" + std::to_string(x.kind), "", 0, 0xFFFFFF, 0, 1};
}

TEST_F(RaceDayPages, AColumnInsertedInTheMiddleOfTheTicketsLeavesEveryLaterCellItsOwn) {
    using tfdesk::TodayTicketColumn;
    start_vote("raceday-tickets-insert");
    sell(menu_races());
    refunds({"1 0 5 480", "1 1 5 160", "1 3 05-09 300"});
    buy(ticket_line(1, 0, 5, 0, 0, 3));  // 単勝 5: pays 480 x 3
    buy(ticket_line(1, 4, 5, 9, 0, 1));  // ワイド 5-9: 300
    buy(ticket_line(1, 0, 6, 0, 0, 2));  // lost
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    CTodayView* v = f->view();
    v->show_tab(CTodayView::tickets);
    CTfmatrix& g = *v->grid(CTodayView::tickets);
    tfdesk::build_ticket_grid(g, *f);
    const int n = g.GetColCount(), rows = g.GetRowCount();
    ASSERT_EQ(n, 7);
    ASSERT_EQ(rows, 4);
    std::vector<std::vector<CTfmCellData>> before(static_cast<std::size_t>(rows));
    std::vector<int> widths;
    for (int c = 0; c < n; ++c) widths.push_back(g.GetColWidth(c));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < n; ++c) before[static_cast<std::size_t>(r)].push_back(g.GetViewCell(r, c));

    constexpr int at = 3;
    std::vector<TodayTicketColumn> cols(tfdesk::today_ticket_columns().begin(), tfdesk::today_ticket_columns().end());
    cols.insert(cols.begin() + at, TodayTicketColumn{"新", 30, 1, false, 0, new_ticket_cell});
    tfdesk::build_ticket_grid(g, *f, cols);
    ASSERT_EQ(g.GetColCount(), n + 1);
    ASSERT_EQ(g.GetRowCount(), rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c <= n; ++c) {
            SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
            const CTfmCellData now = g.GetViewCell(r, c);
            if (c == at) {
                EXPECT_EQ(now.caption, r == 0 ? "新" : "新" + before[static_cast<std::size_t>(r)][1].data);
                continue;
            }
            const CTfmCellData& was = before[static_cast<std::size_t>(r)][static_cast<std::size_t>(c < at ? c : c - 1)];
            EXPECT_EQ(now.caption, was.caption);
            EXPECT_EQ(now.data, was.data);
            EXPECT_EQ(now.back_color, was.back_color);
            EXPECT_EQ(now.format, was.format);
            if (r == 0) {
                EXPECT_EQ(g.GetColWidth(c), widths[static_cast<std::size_t>(c < at ? c : c - 1)]);
            }
        }
    // By the refunds: each ticket's row, its paid amount and mark one place on.
    const std::map<std::string, std::pair<std::string, std::string>> want = {
        {"京都 1R|単勝| 5|新0", {"的中", "1440円"}},
        {"京都 1R|ワイド| 5－ 9|新4", {"的中", "300円"}},
        {"京都 1R|単勝| 6|新0", {" × ", "0円"}},
    };
    std::map<std::string, std::pair<std::string, std::string>> got;
    for (int r = 1; r < rows; ++r)
        got[g.GetCaption(r, 0) + "|" + g.GetCaption(r, 1) + "|" + g.GetCaption(r, 2) + "|" + g.GetCaption(r, 3)] = {
            g.GetCaption(r, 7), g.GetCaption(r, 6)};
    EXPECT_EQ(got, want);
    EXPECT_EQ(g.GetCaption(0, 4), "金額");
    EXPECT_TRUE(shot(*v, "raceday_tickets_inserted.png"));
}

// The checks, the placed list, the people and the rankings, each with a
// column put in the middle of a copy of its table: every later cell is its
// own one column on, and the headers and links follow their columns.
template <class Row>
std::vector<tfdesk::TodayGridColumn<Row>> with_new_column(std::span<const tfdesk::TodayGridColumn<Row>> table, int at,
                                                          tfdesk::TodayCell (*cell)(const Row&)) {
    std::vector<tfdesk::TodayGridColumn<Row>> cols(table.begin(), table.end());
    cols.insert(cols.begin() + at, tfdesk::TodayGridColumn<Row>{{"新", 30, 1, false, 0, 0, 0, false}, cell});
    return cols;
}
template <class Row>
void click_by(CTfmatrix& g, const std::vector<tfdesk::TodayGridColumn<Row>>& cols, int col, int row) {
    tfdesk::today_grid_click(g, std::span<const tfdesk::TodayGridColumn<Row>>(cols), col, row,
                             row ? g.GetViewDate(row, col) : std::string());
    guitest::app().process_events();
}
tfdesk::TodayCell new_check_cell(const tfdesk::TodayCheckRow& x) {
    return {"新" + std::to_string(x.horse), "", 0, 0xFFFFFF, 0, 1};
}
tfdesk::TodayCell new_placed_cell(const tfdesk::TodayPlacedRow& x) {
    return {"新" + std::to_string(x.line), "", 0, 0xFFFFFF, 0, 1};
}
tfdesk::TodayCell new_person_cell(const tfdesk::TodayPersonRow& x) {
    return {"新" + std::string(x.person->code), "", 0, 0xFFFFFF, 0, 1};
}
tfdesk::TodayCell new_rank_cell(const tfdesk::TodayRankRow& x) {
    return {"新" + std::to_string(x.rank), "", 0, 0xFFFFFF, 0, 1};
}

TEST_F(RaceDayPages, AColumnInsertedInTheMiddleOfTheChecksLeavesEveryLaterCellItsOwnAndClicksFollow) {
    // The first runner's jockey watched: his rides are the rows, the first
    // one that runner's.
    std::string jockey, horse;
    CTodayFrame* f = open_watching_a_jockey("raceday-check-insert", jockey, horse);
    ASSERT_TRUE(f);
    CTodayView* v = f->view();
    v->show_tab(CTodayView::checks);
    CTfmatrix& g = *v->grid(CTodayView::checks);
    ASSERT_EQ(g.GetColCount(), 9);
    ASSERT_GT(g.GetRowCount(), 1);
    const desktest::GridCopy was = desktest::copy_grid(g);
    constexpr int at = 4;  // before 馬名
    const auto cols = with_new_column(tfdesk::today_check_columns(), at, new_check_cell);
    tfdesk::build_check_grid(g, *f, cols);
    desktest::expect_shifted(g, was, at);
    EXPECT_EQ(g.GetCaption(0, 5), "馬名");
    EXPECT_EQ(g.GetCaption(0, 6), "騎手");
    EXPECT_EQ(g.GetCaption(0, 9), "着順");
    for (int r = 1; r < g.GetRowCount(); ++r) {
        EXPECT_EQ(g.GetViewDate(r, 6), jockey) << r;
        EXPECT_EQ(g.GetViewCaption(r, at), "新" + g.GetViewCaption(r, 3)) << r;
    }
    EXPECT_EQ(g.GetViewDate(1, 5), horse);
    EXPECT_TRUE(shot(*v, "raceday_check_inserted.png"));
    // 馬名, now column 5, opens the horse; 騎手's header, now 6, sorts it.
    EXPECT_EQ(frame().child_of(1, horse), nullptr);
    click_by(g, cols, 5, 1);
    EXPECT_NE(frame().child_of(1, horse), nullptr);
    click_by(g, cols, 6, 0);
    EXPECT_EQ(g.GetSortCol(), 6);
}

// Race 1 (8 runners) of the day: 7 won, 4 and 6 dead-heated for second.
class RaceDayDeadHeat : public RaceDay {
protected:
    CTodayFrame* open_dead_heat() {
        start_vote("raceday-dead-heat");
        sell_day();
        refunds({"1 0 7 480", "1 1 7 160", "1 1 4 210", "1 1 6 230"});
        after_ = std::make_unique<win::FixedClock>(2008, 1, 6, 16, 0);
        return open_today();
    }
    // The card's column of runner `horse` of race 1, by SQL.
    std::string runner_field(const char* column, int horse) {
        auto rows = sqltest::rows(get_current_hdbc(), std::string("select ") + column + " from ZQDEN2 where RACECD='" +
                                                          racecode(1) + "' and cast(UMABAN as integer)=" +
                                                          std::to_string(horse));
        if (rows.size() != 1 || !rows[0][0]) return "";
        std::string s = *rows[0][0];
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    std::unique_ptr<win::FixedClock> after_;
};

TEST_F(RaceDayDeadHeat, AColumnInsertedInTheMiddleOfThePlacedListLeavesEveryLaterCellItsOwnAndClicksFollow) {
    CTodayFrame* f = open_dead_heat();
    ASSERT_TRUE(f);
    const std::string winner = runner_field("KISYU", 7);
    ASSERT_FALSE(winner.empty());
    CTodayView* v = f->view();
    v->show_tab(CTodayView::placed);
    CTfmatrix& g = *v->grid(CTodayView::placed);
    ASSERT_EQ(g.GetColCount(), 8);
    ASSERT_EQ(g.GetRowCount(), 3);
    const desktest::GridCopy was = desktest::copy_grid(g);
    constexpr int at = 1;  // between 場所 and Ｒ
    const auto cols = with_new_column(tfdesk::today_placed_columns(), at, new_placed_cell);
    tfdesk::build_placed_grid(g, *f, cols);
    desktest::expect_shifted(g, was, at);
    EXPECT_EQ(column(g, at), (std::vector<std::string>{"新0", "新1"}));
    EXPECT_EQ(column(g, 2), (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(column(g, 3), (std::vector<std::string>{"7", "7"}));
    EXPECT_EQ(column(g, 4), (std::vector<std::string>{winner, winner}));
    std::vector<std::string> second = column(g, 5);
    std::sort(second.begin(), second.end());
    EXPECT_EQ(second, (std::vector<std::string>{"4", "6"}));
    EXPECT_EQ(column(g, 7), (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(shot(*v, "raceday_placed_inserted.png"));
    // Ｒ, now column 2, opens the race's card by the RaceCode past its key's
    // place and race; １着騎手's header, now 4, sorts it.
    EXPECT_EQ(frame().child_of(5, racecode(1)), nullptr);
    click_by(g, cols, 2, 1);
    EXPECT_NE(frame().child_of(5, racecode(1)), nullptr);
    click_by(g, cols, 4, 0);
    EXPECT_EQ(g.GetSortCol(), 4);
}

TEST_F(RaceDayDeadHeat, AColumnInsertedInTheMiddleOfTheJockeysAndStablesLeavesEveryLaterCellItsOwn) {
    CTodayFrame* f = open_dead_heat();
    ASSERT_TRUE(f);
    CTodayView* v = f->view();
    struct Case {
        int tab, kind;
        const char* code_column;  // the card's
        int opens;                // the window kind a name opens
    } cases[] = {{CTodayView::jockeys, 0, "BKISYCD", 3}, {CTodayView::stables, 1, "BKYUSCD", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        const std::string first = runner_field(c.code_column, 7), second4 = runner_field(c.code_column, 4),
                          second6 = runner_field(c.code_column, 6);
        ASSERT_EQ(first.size(), 5u);
        v->show_tab(c.tab);
        CTfmatrix& g = *v->grid(c.tab);
        ASSERT_EQ(g.GetColCount(), 5);
        const desktest::GridCopy was = desktest::copy_grid(g);
        constexpr int at = 2;  // before １着
        const auto cols = with_new_column(tfdesk::today_person_columns(c.kind), at, new_person_cell);
        tfdesk::build_person_grid(g, *f, c.kind, cols);
        desktest::expect_shifted(g, was, at);
        // By the card: the winner's rider (trainer) has a first, the dead
        // heat's a second each (one person may have both).
        std::map<std::string, std::vector<int>> placed;
        for (int r = 1; r < g.GetRowCount(); ++r) {
            EXPECT_EQ(g.GetViewCaption(r, at), "新" + g.GetViewDate(r, 0));
            placed[g.GetViewDate(r, 0)] = {std::stoi(g.GetViewCaption(r, 3)), std::stoi(g.GetViewCaption(r, 4)),
                                           std::stoi(g.GetViewCaption(r, 5))};
        }
        std::map<std::string, std::vector<int>> want;
        for (const auto& [code, values] : placed) want[code] = {0, 0, 0};
        want[first][0] += 1;
        want[second4][1] += 1;
        want[second6][1] += 1;
        EXPECT_EQ(placed, want);
        // The name, unmoved, opens its window; ２着's header, now 4, sorts it.
        int row = 1;
        while (row < g.GetRowCount() && g.GetViewDate(row, 0) != first) ++row;
        ASSERT_LT(row, g.GetRowCount());
        EXPECT_EQ(frame().child_of(c.opens, first), nullptr);
        click_by(g, cols, 0, row);
        EXPECT_NE(frame().child_of(c.opens, first), nullptr);
        click_by(g, cols, 4, 0);
        EXPECT_EQ(g.GetSortCol(), 4);
    }
    EXPECT_TRUE(shot(*v, "raceday_stables_inserted.png"));
}

TEST_F(RaceDayPages, AColumnInsertedInTheMiddleOfTheRankingsLeavesEveryLaterCellItsOwn) {
    using namespace racedayworld;
    struct Case {
        int tab, kind;
        const Ranked* ranked;
        const char* where_header;
        const char* where;
    } cases[] = {
        {CTodayView::jockey_rank, 0, ranked_jockeys, "東西区分", "栗東"},
        {CTodayView::stable_rank, 1, ranked_stables, "所属", "美浦南"},
    };
    start_vote("raceday-rankings-insert");
    sell_day();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    CTodayView* v = f->view();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        v->show_tab(c.tab);
        CTfmatrix& g = *v->grid(c.tab);
        ASSERT_EQ(g.GetColCount(), 13);
        ASSERT_EQ(g.GetRowCount(), 4);
        const desktest::GridCopy was = desktest::copy_grid(g);
        constexpr int at = 3;  // before 本賞金
        const auto cols = with_new_column(tfdesk::today_rank_columns(c.kind), at, new_rank_cell);
        tfdesk::build_rank_grid(g, c.kind, cols);
        desktest::expect_shifted(g, was, at);
        EXPECT_EQ(g.GetCaption(0, 2), c.where_header);
        EXPECT_EQ(g.GetCaption(0, 9), "勝率");
        // Wins 8, 8, 3 of 20, 40 and 3 starts: 勝率 40.0, 20.0, 100.0;
        // 連対率 (8 + 2) of 20, (8 + 5) of 40, 3 of 3.
        const char* const win_rates[3] = {"40.0", "20.0", "100.0"};
        const char* const top_two[3] = {"50.0", "32.5", "100.0"};
        for (int r = 1; r <= 3; ++r) {
            const Ranked& k = c.ranked[r - 1];
            EXPECT_EQ(g.GetCaption(r, 1), k.name);
            EXPECT_EQ(g.GetCaption(r, 2), c.where);
            EXPECT_EQ(g.GetCaption(r, at), "新" + std::to_string(r));
            EXPECT_EQ(g.GetCaption(r, 5), std::to_string(k.flat[0] + k.jumps[0]));
            EXPECT_EQ(g.GetCaption(r, 8), std::to_string(k.flat[3] + k.jumps[3]));
            EXPECT_EQ(g.GetCaption(r, 9), win_rates[r - 1]);
            EXPECT_EQ(g.GetCaption(r, 12), top_two[r - 1]);
        }
        // 勝率's header, now column 9, sorts it.
        click_by(g, cols, 9, 0);
        EXPECT_EQ(g.GetSortCol(), 9);
    }
    EXPECT_TRUE(shot(*v, "raceday_stable_ranking_inserted.png"));
}

TEST_F(RaceDayPages, TicketsSettledOnTheirPageAndTheSummary) {
    start_vote("raceday-tickets");
    std::vector<MenuRace> races = menu_races();
    races[1].scratched = "3";  // race 2: horse 3 scratched
    sell(races);
    refunds({"1 0 5 480", "1 1 5 160", "1 1 9 210", "1 3 05-09 300", "1 3 02-05 800", "1 3 02-09 950",
             "2 0 4 300", "3 8 01-02-03 2,000,000", "4 C"});
    buy(ticket_line(1, 0, 5, 0, 0, 3));     // 単勝 5: pays 480 x 3
    buy(ticket_line(1, 4, 5, 9, 0, 1));     // ワイド 5-9: 300
    buy(ticket_line(1, 0, 6, 0, 0, 2));     // lost
    buy(ticket_line(2, 3, 3, 4, 0, 5));     // 馬連 with the scratched horse: returned
    buy(ticket_line(3, 7, 1, 2, 3, 9999));  // the big ３連単
    buy(ticket_line(4, 1, 1, 0, 0, 1));     // cancelled race
    buy(ticket_line(5, 0, 1, 0, 0, 1));     // no refund yet
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    ASSERT_EQ(f->tickets().size(), 7u);
    CTodayView* v = f->view();
    v->show_tab(CTodayView::tickets);
    CTfmatrix* g = v->grid(CTodayView::tickets);
    ASSERT_EQ(g->GetRowCount(), 8);
    // Each ticket's row (the book keeps its own order): mark and paid.
    const std::map<std::string, std::pair<std::string, std::string>> want = {
        {"京都 1R|単勝| 5", {"的中", "1440円"}},
        {"京都 1R|ワイド| 5－ 9", {"的中", "300円"}},
        {"京都 1R|単勝| 6", {" × ", "0円"}},
        {"京都 2R|馬連| 3－ 4", {"返還", "500円"}},
        {"京都 3R|３連単| 1→ 2→ 3", {"的中", "※"}},
        {"京都 4R|複勝| 1", {"返還", "100円"}},
        {"京都 5R|単勝| 1", {"----", "0円"}},
    };
    std::map<std::string, std::pair<std::string, std::string>> got;
    for (int r = 1; r <= 7; ++r)
        got[g->GetCaption(r, 0) + "|" + g->GetCaption(r, 1) + "|" + g->GetCaption(r, 2)] = {g->GetCaption(r, 6),
                                                                                           g->GetCaption(r, 5)};
    EXPECT_EQ(got, want);
    const tfbets::TicketTotals t = f->ticket_totals();
    EXPECT_EQ(t.tickets, 7);
    EXPECT_EQ(t.settled, 6);
    EXPECT_EQ(t.returned, 1440 + 300 + 500 + 9999LL * 2000000 + 100);
    EXPECT_TRUE(shot(*v, "raceday_tickets.png"));
    // The summary's 払戻 cell: past the int range.
    PageObject* p = f->summary_view()->page(0);
    ASSERT_TRUE(p);
    auto* table = static_cast<PageTable*>(p->lines.at(0).items.at(0).get());
    EXPECT_EQ(table->cell(1, 1).text, "7点");
    EXPECT_EQ(table->cell(4, 1).text, "6点");
    EXPECT_EQ(table->cell(6, 1).text, "※");
    EXPECT_TRUE(shot(*f, "raceday_summary.png"));
}

TEST_F(RaceDayPages, TheRefundPageMeetingsSideBySide) {
    start_vote("raceday-refunds");
    sell_day();
    refunds({"1 0 5 480", "1 1 5 160", "1 1 9 210", "1 3 05-09 300", "1 3 02-05 800", "1 3 02-09 950",
             "2 0 3 250", "2 1 3 110", "3 C"});
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    CPageWnd* page = f->view()->refund_page();
    ASSERT_TRUE(page);
    PageObject* p = page->page();
    ASSERT_TRUE(p);
    // The page's rows of tables: race 1, race 2, the cancelled race 3.
    std::vector<std::vector<PageTable*>> rows;
    for (auto& line : p->lines) {
        std::vector<PageTable*> t;
        for (auto& item : line.items)
            if (item->kind == PAGE_ITEM_TABLE) t.push_back(static_cast<PageTable*>(item.get()));
        if (!t.empty()) rows.push_back(t);
    }
    ASSERT_EQ(rows.size(), 3u) << "races 4 to 12 have no refund yet";
    std::vector<PageTable*> r1 = rows[0], r2 = rows[1], r3 = rows[2];
    ASSERT_EQ(r1.size(), 1u);
    // 単勝 1 + 枠連 1 + 馬連 1 + 馬単 0 + ３連複 0 + ３連単 1 + max(3, 2, 3) + 2.
    EXPECT_EQ(r1[0]->rows, 1 + 1 + 1 + 1 + 3 + 2);
    EXPECT_EQ(r1[0]->cell(0, 0).text, "1回京都2日 1R");
    EXPECT_EQ(r1[0]->cell(0, 2).text, "複勝");
    EXPECT_EQ(r1[0]->cell(7, 5).text, " 2－ 9");
    EXPECT_EQ(r1[0]->cell(0, 5).text, " ") << "複勝 has two entries beside ワイド's three";
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_EQ(r2[0]->cell(7, 3).text, "発売なし");
    ASSERT_EQ(r3.size(), 1u);
    EXPECT_EQ(r3[0]->cell(0, 1).text, "中止");
    f->view()->show_tab(CTodayView::refunds);
    EXPECT_TRUE(shot(*f, "raceday_refunds.png"));
}

TEST_F(RaceDayPages, TabsAreBuiltOncePerLoadWhenShown) {
    start_vote("raceday-tabs");
    sell_day();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    CTodayView* v = f->view();
    v->show_tab(CTodayView::jockey_rank);
    v->show_tab(CTodayView::races);
    v->show_tab(CTodayView::jockey_rank);
    EXPECT_EQ(v->builds(CTodayView::jockey_rank), 1) << "the ranking query runs once";
    EXPECT_EQ(v->grid(CTodayView::jockey_rank)->GetCaption(0, 8), "勝率");
    v->show_tab(CTodayView::stable_rank);
    EXPECT_EQ(v->grid(CTodayView::stable_rank)->GetCaption(0, 2), "所属");
    v->show_tab(CTodayView::jockeys);
    const int races_built = v->builds(CTodayView::races);
    f->run_command(tfdesk::ID_REFRESH);
    EXPECT_EQ(v->builds(CTodayView::jockeys), 2) << "the current tab at once";
    EXPECT_EQ(v->builds(CTodayView::races), races_built) << "the race list when shown next";
    EXPECT_FALSE(v->built(CTodayView::races));
    v->show_tab(CTodayView::races);
    EXPECT_EQ(v->builds(CTodayView::races), races_built + 1);
    // A year on no master holds a win of that year: an empty ranking is its
    // header row.
    win::FixedClock next_year(2009, 1, 6, 10, 0);
    f->run_command(tfdesk::ID_REFRESH);
    for (int t : {CTodayView::jockey_rank, CTodayView::stable_rank}) {
        v->show_tab(t);
        EXPECT_EQ(v->grid(t)->GetRowCount(), 1) << t;
    }
    // The tabs name the year their rankings are of.
    ui::TabControl* tabs = v->tab(CTodayView::IDC_TAB);
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->item_text(CTodayView::jockey_rank), "騎手ﾗﾝｷﾝｸﾞ(2009年)");
    EXPECT_EQ(tabs->item_text(CTodayView::stable_rank), "厩舎ﾗﾝｷﾝｸﾞ(2009年)");
    EXPECT_EQ(v->grid(CTodayView::stable_rank)->GetCaption(0, 8), "勝率");
    EXPECT_TRUE(shot(*v, "raceday_stable_ranking_empty.png"));
}

// The masters of 2008 with wins of the year: wins first, then the win rate;
// jumps count beside the flat; last year's figures are not ranked.
TEST_F(RaceDayPages, RankingsOfTheYearWinsFirstThenTheRate) {
    using namespace racedayworld;
    struct Case {
        int tab;
        const Ranked* ranked;
        const char* last_year;
        const char* where;
    } cases[] = {
        {CTodayView::jockey_rank, ranked_jockeys, last_year_jockey, "栗東"},
        {CTodayView::stable_rank, ranked_stables, last_year_stable, "美浦南"},
    };
    start_vote("raceday-rankings");
    sell_day();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    CTodayView* v = f->view();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        v->show_tab(c.tab);
        CTfmatrix* g = v->grid(c.tab);
        ASSERT_EQ(g->GetRowCount(), 4);
        // Rates in tenths of a percent: 8 of 20, 8 of 40, 3 of 3.
        const char* const rates[3] = {"40.0", "20.0", "100.0"};
        for (int r = 1; r <= 3; ++r) {
            const Ranked& k = c.ranked[r - 1];
            EXPECT_EQ(g->GetCaption(r, 0), std::to_string(r));
            EXPECT_EQ(g->GetCaption(r, 1), k.name);
            EXPECT_EQ(g->GetCaption(r, 2), c.where);
            EXPECT_EQ(g->GetCaption(r, 4), std::to_string(k.flat[0] + k.jumps[0]));
            EXPECT_EQ(g->GetCaption(r, 5), std::to_string(k.flat[1] + k.jumps[1]));
            EXPECT_EQ(g->GetCaption(r, 8), rates[r - 1]);
        }
        for (int r = 1; r < g->GetRowCount(); ++r) EXPECT_NE(g->GetCaption(r, 1), c.last_year);
    }
    v->show_tab(CTodayView::jockey_rank);
    EXPECT_TRUE(shot(*v, "raceday_jockey_ranking.png"));
}

// A day of two racecourses: 中山 with five refunded races, 阪神 with three;
// one jockey rides horse 1 in every race of both and wins each.
class RaceDayTwoPlaces : public RaceDay {
protected:
    void open_two_places() {
        using namespace racedayworld;
        start_vote("raceday-two-places");
        later_ = std::make_unique<win::FixedClock>(2007, 12, 28, 17, 0);
        std::vector<std::pair<std::string, std::vector<std::string>>> lines;
        bool first = true;
        for (const Course& c : {nakayama, hanshin}) {
            std::vector<MenuRace> races;
            for (int r = 1; r <= c.races; ++r) races.push_back({r, two_places_runners});
            sell(races, c.place, two_places_kai, two_places_nichi, first);
            first = false;
            char meeting[8];
            std::snprintf(meeting, sizeof meeting, "%x07%x%x", c.place, two_places_kai, two_places_nichi);
            std::vector<std::string> refund;
            for (int r = 1; r <= c.races; ++r)
                for (const char* l : {" 0 1 250", " 1 1 120", " 1 2 150", " 1 3 180", " 5 01-02 700", " 6 01-02 900",
                                      " 7 01-02-03 1,200", " 8 01-02-03 5,000"})
                    refund.push_back(std::to_string(r) + l);
            lines.push_back({meeting, refund});
        }
        meeting_refunds(lines);
        f = open_today();
    }
    CTodayFrame* f = nullptr;
    std::unique_ptr<win::FixedClock> later_;
};

TEST_F(RaceDayTwoPlaces, AJockeyAtTwoMeetingsHasARowForEach) {
    using namespace racedayworld;
    open_two_places();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->meeting_count(), 2);
    EXPECT_EQ(f->card_count(), nakayama.races + hanshin.races);
    CTodayView* v = f->view();
    v->show_tab(CTodayView::jockeys);
    CTfmatrix* j = v->grid(CTodayView::jockeys);
    std::map<std::string, std::string> wins;  // racecourse -> wins
    for (int r = 1; r < j->GetRowCount(); ++r)
        if (j->GetCaption(r, 0) == travelling_name) wins[j->GetCaption(r, 1)] = j->GetCaption(r, 2);
    ASSERT_EQ(wins.size(), 2u) << "one row per meeting";
    // Every other jockey of the day placed at most once per race: the
    // seconds and thirds of the five and the three races.
    int seconds = 0, thirds = 0;
    for (int r = 1; r < j->GetRowCount(); ++r) {
        seconds += std::stoi(j->GetCaption(r, 3));
        thirds += std::stoi(j->GetCaption(r, 4));
    }
    EXPECT_EQ(seconds, nakayama.races + hanshin.races);
    EXPECT_EQ(thirds, nakayama.races + hanshin.races);
    EXPECT_EQ(wins["中山"], std::to_string(nakayama.races));
    EXPECT_EQ(wins["阪神"], std::to_string(hanshin.races));
    EXPECT_TRUE(shot(*v, "raceday_two_meetings_jockeys.png"));
}

TEST_F(RaceDayTwoPlaces, FiveRacesBesideThreeOnTheRefundPage) {
    using namespace racedayworld;
    open_two_places();
    ASSERT_TRUE(f);
    CPageWnd* page = f->view()->refund_page();
    ASSERT_TRUE(page);
    PageObject* p = page->page();
    ASSERT_TRUE(p);
    std::vector<std::vector<PageTable*>> rows;
    for (auto& line : p->lines) {
        std::vector<PageTable*> t;
        for (auto& item : line.items)
            if (item->kind == PAGE_ITEM_TABLE) t.push_back(static_cast<PageTable*>(item.get()));
        if (!t.empty()) rows.push_back(t);
    }
    // Rows of the five 中山 races; 阪神's three beside the first three.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(nakayama.races));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        const std::size_t want = r < static_cast<std::size_t>(hanshin.races) ? 2 : 1;
        ASSERT_EQ(rows[r].size(), want);
        EXPECT_EQ(rows[r][0]->cell(0, 0).text, refund_title("中山", static_cast<int>(r) + 1));
        if (want == 2) {
            EXPECT_EQ(rows[r][1]->cell(0, 0).text, refund_title("阪神", static_cast<int>(r) + 1));
        }
    }
    f->view()->show_tab(CTodayView::refunds);
    EXPECT_TRUE(shot(*f, "raceday_refunds_two_places.png"));
}

// The day of two racecourses in the morning, both meetings on sale; the
// service lists them in the order given (中山 first, or 阪神 first).
class RaceDayMoves : public RaceDay {
protected:
    void sell_two_places(bool hanshin_first) {
        using namespace racedayworld;
        bool first = true;
        for (const Course* c : hanshin_first ? std::vector<const Course*>{&hanshin, &nakayama}
                                             : std::vector<const Course*>{&nakayama, &hanshin}) {
            std::vector<MenuRace> races;
            for (int r = 1; r <= c->races; ++r) races.push_back({r, two_places_runners});
            sell(races, c->place, two_places_kai, two_places_nichi, first);
            first = false;
        }
    }
    CTodayFrame* open_two_places(const std::string& name, int interval, int auto_odds) {
        start_vote(name);
        set_interval(interval, auto_odds);
        morning_ = std::make_unique<win::FixedClock>(2007, 12, 28, 10, 0);
        sell_two_places(false);
        return open_today();
    }
    // The row of the race list's grid of a race as the grid shows it: its
    // racecourse text ("5阪神8") and number.
    static int grid_row(CTfmatrix& g, const std::string& meeting, int race) {
        for (int r = 1; r < g.GetRowCount(); ++r)
            if (g.GetViewCaption(r, 1) == meeting && g.GetViewCaption(r, 0) == std::to_string(race)) return r;
        return -1;
    }
    // The position of a race in the day's list now.
    static int row_of(CTodayFrame& f, int place, int race) {
        for (int i = 0; i < f.race_count(); ++i)
            if (f.races()[static_cast<std::size_t>(i)].place == place &&
                f.races()[static_cast<std::size_t>(i)].race == race)
                return i;
        return -1;
    }
    std::unique_ptr<win::FixedClock> morning_;
};

// The race list made before a timed reload that moved every race (the
// service lists 阪神 first now): while the reload still waits for the
// refunds and the list on the screen is the one made before it, 投票 of
// that list's 阪神 2R opens the vote dialog on 阪神 2R, not on the race now
// at that place of the day's table (中山 4R).
TEST_F(RaceDayMoves, AClickOnTheListMadeBeforeAReloadOpensItsOwnRace) {
    CTodayFrame* f = open_two_places("raceday-moves-click", 1, 0);
    ASSERT_TRUE(f);
    CTodayView* v = f->view();
    CTfmatrix& g = *v->grid(CTodayView::races);
    const int row = grid_row(g, "5阪神8", 2);
    ASSERT_GT(row, 0);
    ASSERT_EQ(row_of(*f, 9, 2), 6) << "阪神 2R after 中山's five";
    const std::string vote_key = g.GetViewDate(row, 7);
    ASSERT_EQ(vote_key, "7") << "the place in the table, plus one";
    // The timed reload: the menu with 阪神 first, its refunds held.
    sell_two_places(true);
    service->cmd("HOLD /p/s");
    const std::size_t menus = service->requests_to("/pw_020_i.cgi").size();
    f->timer_fired(tfdesk::today_tick_timer);
    ASSERT_TRUE(guitest::app().run_until(
        [&] {
            return service->requests_to("/pw_020_i.cgi").size() > menus && f->race_count() == 8 &&
                   row_of(*f, 9, 2) == 1;
        },
        30000));
    ASSERT_TRUE(f->asking()) << "the refunds are still awaited";
    EXPECT_EQ(f->races()[6].place, 6) << "the table's place 6 is 中山's now";
    EXPECT_EQ(f->races()[6].race, 4);
    EXPECT_EQ(g.GetViewCaption(row, 1), "5阪神8") << "the list on the screen is the one made before";
    v->clicked(CTodayView::races, 7, row, vote_key);
    guitest::app().process_events();
    CTfwagerVoteDlg* d = dialog();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->selected_race(), nullptr);
    EXPECT_EQ(d->selected_race()->place, 9);
    EXPECT_EQ(d->selected_race()->race, 2);
    EXPECT_EQ(service->cmd("RELEASE /p/s"), "OK");
    ASSERT_TRUE(guitest::app().run_until([&] { return !f->asking(); }, 30000));
    // The list made again: 阪神 2R's 投票 names its new place.
    const int now = grid_row(g, "5阪神8", 2);
    ASSERT_GT(now, 0);
    EXPECT_EQ(g.GetViewDate(now, 7), "2");
}

// What the timer fetches again is the race's: a reload that moves the race
// keeps its flags with it (the race now at its old place has none), and
// the timer fetches the odds of that race (the service's record of the
// requests names 阪神 1回... 5回8日 2R by its short code "907582").
TEST_F(RaceDayMoves, WhatTheTimerFetchesFollowsItsRaceWhenAReloadMovesIt) {
    CTodayFrame* f = open_two_places("raceday-moves-auto", 1, 1);
    ASSERT_TRUE(f);
    for (const char* race : {"907582", "607584"}) service->cmd(std::string("RACE ") + race + " 6 - 0 1000");
    guitest::when_open<tfvote::CTfwagerDataSelDlg>(
        [](tfvote::CTfwagerDataSelDlg& s) { s.button(ui::id::ok)->click(); });
    f->race_action(6, true, false);
    const int flags = f->auto_flags(6);
    ASSERT_NE(flags, 0) << "the odds asked are asked again by the timer";
    sell_two_places(true);
    service->cmd("CLEAR");
    timers.fire(tfdesk::today_tick_timer);
    ASSERT_EQ(row_of(*f, 9, 2), 1);
    EXPECT_EQ(f->auto_flags(1), flags) << "阪神 2R keeps its flags";
    EXPECT_EQ(f->auto_flags(6), 0) << "中山 4R, now at 阪神 2R's old place, has none";
    std::set<std::string> asked;
    for (const auto& r : service->requests_to("/p/s"))
        if (r.term("g").rfind("O", 0) == 0) asked.insert(r.term("s").substr(0, 6));
    EXPECT_EQ(asked, std::set<std::string>{"907582"});
}

// A race the list no longer holds: its old list's 取得 says so in words and
// asks nothing of the service.
TEST_F(RaceDayMoves, ARaceTheListNoLongerHoldsIsRefusedInWords) {
    CTodayFrame* f = open_two_places("raceday-moves-gone", 1, 0);
    ASSERT_TRUE(f);
    CTodayView* v = f->view();
    CTfmatrix& g = *v->grid(CTodayView::races);
    const int row = grid_row(g, "5中山8", 4);
    ASSERT_GT(row, 0);
    const std::string key = g.GetViewDate(row, 8);
    // The menu has lost 中山; the refunds held, the old list stands.
    {
        using namespace racedayworld;
        std::vector<MenuRace> races;
        for (int r = 1; r <= hanshin.races; ++r) races.push_back({r, two_places_runners});
        sell(races, hanshin.place, two_places_kai, two_places_nichi, true);
    }
    service->cmd("HOLD /p/s");
    f->timer_fired(tfdesk::today_tick_timer);
    ASSERT_TRUE(guitest::app().run_until([&] { return f->race_count() == 3 && f->asking(); }, 30000));
    folder->boxes.clear();
    service->cmd("CLEAR");
    // Should it ask what to fetch (another race taken for it), the question
    // is cancelled and the case fails.
    auto asked = std::make_shared<bool>(false);
    QPointer<QTimer> watch = guitest::when_open<tfvote::CTfwagerDataSelDlg>([asked](tfvote::CTfwagerDataSelDlg& s) {
        *asked = true;
        s.end_dialog(ui::id::cancel);
    });
    v->clicked(CTodayView::races, 8, row, key);
    guitest::app().process_events();
    // The watch never fired: it must not answer the next case's dialog.
    delete watch.data();
    EXPECT_FALSE(*asked) << "no race is fetched for";
    EXPECT_EQ(texts_with("このレースは現在の一覧にありません。").size(), 1u);
    EXPECT_TRUE(service->requests_to("/p/s").empty()) << "nothing asked";
    EXPECT_EQ(service->cmd("RELEASE /p/s"), "OK");
    ASSERT_TRUE(guitest::app().run_until([&] { return !f->asking(); }, 30000));
}

TEST_F(RaceDayPages, ADeadHeatForSecondGivesTwoRowsAndAPastDayCountsNothing) {
    start_vote("raceday-placed");
    sell_day();
    // Race 1 (8 runners): 7 won, 4 and 6 dead-heated for second.
    refunds({"1 0 7 480", "1 1 7 160", "1 1 4 210", "1 1 6 230", "1 6 07-04 900", "1 6 07-06 950"});
    win::FixedClock after(2008, 1, 6, 16, 0);
    // Runner 5 of race 1 is gone from the card: the numbers skip.
    const std::string race1 = racecode(1);
    sqltest::rows(get_current_hdbc(), "delete from ZQDEN2 where RACECD='" + race1 + "' and cast(UMABAN as integer)=5");
    auto seven = sqltest::rows(get_current_hdbc(),
                               "select KISYU from ZQDEN2 where RACECD='" + race1 + "' and cast(UMABAN as integer)=7");
    ASSERT_EQ(seven.size(), 1u);
    ASSERT_TRUE(seven[0][0]);
    std::string jockey7 = *seven[0][0];
    while (!jockey7.empty() && jockey7.back() == ' ') jockey7.pop_back();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    CTodayView* v = f->view();
    v->show_tab(CTodayView::placed);
    CTfmatrix* g = v->grid(CTodayView::placed);
    ASSERT_EQ(g->GetRowCount(), 3);
    EXPECT_EQ(column(*g, 2), (std::vector<std::string>{"7", "7"})) << "the second row repeats the winner";
    std::vector<std::string> second = column(*g, 4);
    std::sort(second.begin(), second.end());
    EXPECT_EQ(second, (std::vector<std::string>{"4", "6"}));
    EXPECT_FALSE(g->GetCaption(2, 5).empty()) << "each second's jockey";
    EXPECT_EQ(column(*g, 6), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(g->GetCaption(1, 3), jockey7) << "the winner's jockey, found by its number";
    EXPECT_TRUE(shot(*v, "raceday_placed.png"));
    // The day's jockeys: the winner's has one win.
    v->show_tab(CTodayView::jockeys);
    CTfmatrix* j = v->grid(CTodayView::jockeys);
    const std::string winner = g->GetCaption(1, 3);
    int wins = -1;
    for (int r = 1; r < j->GetRowCount(); ++r)
        if (j->GetCaption(r, 0) == winner) wins = std::stoi(j->GetCaption(r, 2));
    EXPECT_EQ(wins, 1);
    EXPECT_TRUE(shot(*v, "raceday_jockeys.png"));
    // Refreshed on this tab: the list is built again before the race list,
    // with the sale states the frame set by the clock.
    f->run_command(tfdesk::ID_REFRESH);
    EXPECT_FALSE(v->built(CTodayView::races));
    wins = -1;
    for (int r = 1; r < j->GetRowCount(); ++r)
        if (j->GetCaption(r, 0) == winner) wins = std::stoi(j->GetCaption(r, 2));
    EXPECT_EQ(wins, 1) << "after a refresh";
    f->destroy();
    guitest::app().process_events();
    // The next day: the races are of a past day (state 3), shown but not counted.
    win::FixedClock next(2008, 1, 7, 10, 0);
    f = open_today();
    ASSERT_TRUE(f);
    ASSERT_EQ(f->races()[0].state, 3);
    f->view()->show_tab(CTodayView::placed);
    EXPECT_EQ(f->view()->grid(CTodayView::placed)->GetRowCount(), 3);
    f->view()->show_tab(CTodayView::jockeys);
    CTfmatrix* j2 = f->view()->grid(CTodayView::jockeys);
    for (int r = 1; r < j2->GetRowCount(); ++r) EXPECT_EQ(j2->GetCaption(r, 2), "0") << j2->GetCaption(r, 0);
}

TEST_F(RaceDayPages, AJockeyOnlyHitMarksTheJockeyAlone) {
    std::string jockey, horse;
    CTodayFrame* f = open_watching_a_jockey("raceday-check", jockey, horse);
    ASSERT_TRUE(f);
    f->view()->show_tab(CTodayView::checks);
    CTfmatrix* g = f->view()->grid(CTodayView::checks);
    ASSERT_GT(g->GetRowCount(), 1);
    EXPECT_EQ(f->check_hits(), g->GetRowCount() - 1);
    for (int r = 1; r < g->GetRowCount(); ++r) {
        EXPECT_EQ(g->GetViewDate(r, 5), jockey);
        CTfmCellData horse = g->GetViewCell(r, 4), rider = g->GetViewCell(r, 5);
        EXPECT_EQ(horse.caption.substr(0, 4), "    ") << "no mark on the horse";
        EXPECT_EQ(horse.back_color, ui::rgb(255, 255, 255));
        EXPECT_EQ(rider.back_color, ui::rgb(255, 211, 211)) << "the jockey's watch colours";
    }
    EXPECT_TRUE(shot(*f->view(), "raceday_check.png"));
}

TEST_F(RaceDayPages, RaceFlashOpensOnTheHostOfTheSetting) {
    guitest::Opener opener("raceday");
    start_vote("raceday-flash");
    sell_day();
    DeskFolder::set_option("RACEFLASHSERVER", std::string("http://flash.example:8080/"));
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    f->run_command(tfdesk::ID_RACE_FLASH);
    EXPECT_EQ(opener.lines(1), (std::vector<std::string>{"1|http://flash.example:8080/keibaguest/sokuhou/index.html"}));
}

TEST_F(RaceDayPages, TheRefundCommandOpensItsDialogOnTheDay) {
    start_vote("raceday-refund-dialog");
    sell_day();
    // The service's menu cached once.
    ASSERT_TRUE(open_today());
    bool seen = false;
    guitest::when_open<tfvote::CRefundDlg>([&](tfvote::CRefundDlg& d) {
        seen = true;
        EXPECT_EQ(d.race_count(), static_cast<int>(day.size()));
        d.button(ui::id::ok)->click();
    });
    frame().run_command(tfdesk::ID_TFWAGER_REFUND);
    EXPECT_TRUE(seen);
}

// ---- fetching a race ---------------------------------------------------------------------

TEST_F(RaceDayTimer, FinalOddsAreNotFetchedAgainWeightsAloneAreWithPausesBetween) {
    start_vote("raceday-autofetch");
    set_interval(1, 1);
    {
        COptionProperty o;
        o.m_goWaitTimeRace = 250;
        ASSERT_TRUE(o.RegOptionValue());
    }
    sell_day();
    // Race 1's odds are final; races 2 and 3 sell with weights announced.
    service->cmd("RACE 808121 " + std::to_string(runners_of(1)) + " - 9 1000");
    service->cmd("RACE 808122 " + std::to_string(runners_of(2)) + " - 0 1000");
    service->cmd("RACE 808123 " + std::to_string(runners_of(3)) + " - 0 1000");
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    auto ok = [] { guitest::when_open<tfvote::CTfwagerDataSelDlg>([](tfvote::CTfwagerDataSelDlg& s) { s.button(ui::id::ok)->click(); }); };
    ok();
    f->race_action(0, true, false);
    EXPECT_EQ(f->auto_flags(0), 0) << "final odds: not again";
    for (const char* k : {"TFWAGERGTFW", "TFWAGERGUMAREN", "TFWAGERGUMATAN"}) win::write_profile_int("OPTION", k, 0);
    win::write_profile_int("OPTION", "TFWAGERGWEIGHT", 1);
    for (int row : {1, 2}) {
        ok();
        f->race_action(row, true, false);
        EXPECT_EQ(f->auto_flags(row), tfdesk::auto_weights) << row;
    }
    service->cmd("CLEAR");
    auto pages = [&] {
        std::map<std::string, int> got;
        for (const auto& r : service->requests_to("/p/s")) ++got[r.term("g")];
        return got;
    };
    timers.fire(tfdesk::today_tick_timer);
    EXPECT_EQ(f->refresh_count(), 1);
    EXPECT_EQ(pages()["Den01"], 1) << "the first race; the second waits";
    ASSERT_TRUE(timers.is_armed(tfdesk::today_pause_timer));
    EXPECT_EQ(timers.armed[tfdesk::today_pause_timer].ms, 250u);
    EXPECT_FALSE(timers.armed[tfdesk::today_pause_timer].repeating);
    // A tick during the pause is dropped.
    timers.fire(tfdesk::today_tick_timer);
    EXPECT_EQ(f->refresh_count(), 1);
    guitest::app().process_events();
    timers.fire(tfdesk::today_pause_timer);
    auto got = pages();
    EXPECT_EQ(got["Den01"], 2);
    EXPECT_FALSE(timers.is_armed(tfdesk::today_pause_timer)) << "no pause after the last race";
    for (const char* odds : {"Ota01", "Oum01", "Owi01", "Out01", "Osa01", "Ost01"}) EXPECT_EQ(got[odds], 0) << odds;
}

// ---- the service data dialog --------------------------------------------------------------

class ServiceDataDialog : public RaceDay {
protected:
    void TearDown() override {
        tfdesk::CTfwagerDataDlg::set_pause_hook({});
        RaceDay::TearDown();
    }
    static void tick(tfdesk::CTfwagerDataDlg& d, std::initializer_list<int> on) {
        using D = tfdesk::CTfwagerDataDlg;
        for (int id : {D::IDC_WIN, D::IDC_QUINELLA, D::IDC_EXACTA, D::IDC_TRIO, D::IDC_TRIFECTA, D::IDC_WEIGHT})
            d.button(id)->set_check(std::find(on.begin(), on.end(), id) != on.end() ? 1 : 0);
    }
    static void select(tfdesk::CTfwagerDataDlg& d, int list, std::initializer_list<int> items) {
        ui::ListView* l = d.list_view(tfdesk::CTfwagerDataDlg::IDC_LIST_FIRST + list);
        for (int i : items) l->select_item(i);
    }
    // The race numbers of the odds and weight requests, in order.
    std::vector<std::string> fetched() {
        std::vector<std::string> out;
        for (const auto& r : service->requests_to("/p/s")) {
            std::string g = r.term("g");
            if (g == "<absent>" || g == "Har01") continue;
            out.push_back(g + ":" + r.term("s").substr(0, 6));
        }
        return out;
    }
    std::vector<std::function<void()>> pauses;
    std::vector<unsigned> pause_ms;
};

// Ends the modal dialog however the checks inside it went.
struct Closes {
    tfdesk::CTfwagerDataDlg& d;
    ~Closes() { d.end_dialog(ui::id::cancel); }
};

TEST_F(ServiceDataDialog, WhileTheRaceDayWindowIsActiveNothingIsAsked) {
    start_vote("wagerdata-today");
    sell_day();
    ASSERT_TRUE(open_today());
    folder->boxes.clear();
    bool seen = false;
    guitest::when_open<tfdesk::CTfwagerDataDlg>([&](tfdesk::CTfwagerDataDlg& d) {
        Closes closes{d};
        seen = true;
        EXPECT_EQ(d.list_view(tfdesk::CTfwagerDataDlg::IDC_LIST_FIRST)->item_count(), static_cast<int>(day.size()));
        EXPECT_EQ(d.item_text(tfdesk::CTfwagerDataDlg::IDC_LABEL_FIRST).rfind("1回京都2日", 0), 0u);
        EXPECT_TRUE(shot(d, "wagerdata_dialog.png"));
    });
    frame().run_command(tfdesk::ID_TFWAGER_DATA);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(folder->boxes.empty()) << folder->boxes.front().text;
}

TEST_F(ServiceDataDialog, ARaceSellingNoneOfTheKindsEndsTheRunAndTheProfileStaysUnwritten) {
    start_vote("wagerdata-unsold");
    std::vector<MenuRace> races = menu_races();
    races[1].kinds = "e7";  // race 2 sells no 馬連 (0x10)
    sell(races);
    service->cmd("RACE 808121 " + std::to_string(runners_of(1)) + " - 0 1000");
    service->cmd("RACE 808123 " + std::to_string(runners_of(3)) + " - 0 1000");
    ASSERT_TRUE(open_today());
    tfdesk::CTfwagerDataDlg::set_pause_hook([&](unsigned ms, std::function<void()> resume) {
        pause_ms.push_back(ms);
        pauses.push_back(std::move(resume));
    });
    service->cmd("CLEAR");
    bool seen = false;
    guitest::when_open<tfdesk::CTfwagerDataDlg>([&](tfdesk::CTfwagerDataDlg& d) {
        Closes closes{d};
        seen = true;
        tick(d, {tfdesk::CTfwagerDataDlg::IDC_QUINELLA});
        select(d, 0, {0, 1, 2});
        d.button(ui::id::ok)->click();
        EXPECT_EQ(fetched(), (std::vector<std::string>{"Oum01:808121", "Owi01:808121"})) << "race 1, then a pause";
        ASSERT_EQ(pauses.size(), 1u);
        EXPECT_FALSE(d.item(ui::id::ok)->enabled()) << "the buttons are off during the pause";
        guitest::app().process_events();
        auto resume = pauses.back();
        resume();
        EXPECT_EQ(fetched().size(), 2u) << "race 2 ends the run";
        EXPECT_EQ(pauses.size(), 1u);
        EXPECT_TRUE(d.item(ui::id::ok)->enabled());
    });
    frame().run_command(tfdesk::ID_TFWAGER_DATA);
    EXPECT_TRUE(seen);
    EXPECT_EQ(win::get_profile_int("OPTION", "TFWAGERGTFW", -5), -5) << "nothing written";
}

TEST_F(ServiceDataDialog, ACancelledRaceIsPassedOverAndAWholeRunWritesTheProfile) {
    start_vote("wagerdata-cancelled");
    sell_day();
    service->cmd("RACE 808121 " + std::to_string(runners_of(1)) + " - C 1000");
    service->cmd("RACE 808122 " + std::to_string(runners_of(2)) + " - 0 1000");
    ASSERT_TRUE(open_today());
    tfdesk::CTfwagerDataDlg::set_pause_hook([&](unsigned, std::function<void()> resume) { pauses.push_back(std::move(resume)); });
    service->cmd("CLEAR");
    folder->boxes.clear();
    guitest::when_open<tfdesk::CTfwagerDataDlg>([&](tfdesk::CTfwagerDataDlg& d) {
        Closes closes{d};
        tick(d, {tfdesk::CTfwagerDataDlg::IDC_WIN, tfdesk::CTfwagerDataDlg::IDC_WEIGHT});
        select(d, 0, {0, 1});
        d.button(ui::id::ok)->click();
        ASSERT_EQ(pauses.size(), 1u);
        pauses.back()();
    });
    frame().run_command(tfdesk::ID_TFWAGER_DATA);
    EXPECT_TRUE(folder->boxes.empty()) << folder->boxes.front().text;
    std::vector<std::string> got = fetched();
    EXPECT_EQ(std::count(got.begin(), got.end(), "Den01:808122"), 1) << "the weights of race 2";
    EXPECT_EQ(std::count(got.begin(), got.end(), "Den01:808121"), 0) << "race 1 was cancelled";
    EXPECT_EQ(win::get_profile_int("OPTION", "TFWAGERGTFW", -5), 1);
    EXPECT_EQ(win::get_profile_int("OPTION", "TFWAGERGUMAREN", -5), 0);
    EXPECT_EQ(win::get_profile_int("OPTION", "TFWAGERGWEIGHT", -5), 1);
}

TEST_F(ServiceDataDialog, TwoDaysAndARecordWithoutRunnersInsideAMeeting) {
    start_vote("wagerdata-days");
    win::FixedClock saturday(2008, 1, 5, 9, 0);
    // 京都 1回1日 (today) with race 3 a record the dialog does not list (20
    // runners), then 1回2日.
    std::vector<MenuRace> first;
    for (int r = 1; r <= 12; ++r) first.push_back({r, r == 3 ? 20 : 10});
    sell(first, 8, 1, 1);
    sell(menu_races(), 8, 1, 2, false);
    service->cmd("RACE 808114 10 - 0 1000");
    tfdesk::CTfwagerDataDlg::set_pause_hook([&](unsigned, std::function<void()> resume) { pauses.push_back(std::move(resume)); });
    bool seen = false;
    guitest::when_open<tfdesk::CTfwagerDataDlg>([&](tfdesk::CTfwagerDataDlg& d) {
        Closes closes{d};
        seen = true;
        using D = tfdesk::CTfwagerDataDlg;
        EXPECT_EQ(d.day_count(), 2);
        EXPECT_TRUE(d.combo(D::IDC_DAY)->enabled());
        ui::ListView* l = d.list_view(D::IDC_LIST_FIRST);
        ASSERT_EQ(l->item_count(), 11) << "the record of 20 runners is not listed";
        EXPECT_EQ(l->item_text(2, 1), "4");
        // The third item is race 4 itself.
        service->cmd("CLEAR");
        tick(d, {D::IDC_WIN});
        select(d, 0, {2});
        d.button(ui::id::ok)->click();
        EXPECT_EQ(fetched(), std::vector<std::string>{"Ota01:808114"});
        // 翌日: the second day's meeting, without weather.
        d.combo(D::IDC_DAY)->set_cur_sel(1);
        d.send(ui::msg::command, static_cast<ui::WParam>(D::IDC_DAY | (ui::cbn::sel_change << 16)), 0);
        EXPECT_EQ(d.item_text(D::IDC_LABEL_FIRST), "1回京都2日");
        EXPECT_EQ(l->item_count(), static_cast<int>(day.size()));
        EXPECT_TRUE(shot(d, "wagerdata_next_day.png"));
    });
    folder->boxes.clear();
    answer = [](const std::string& text, unsigned) { return text == "投票要項を取得しますか？" ? win::id_yes : 0; };
    frame().run_command(tfdesk::ID_TFWAGER_DATA);
    EXPECT_TRUE(seen);
    ASSERT_FALSE(folder->boxes.empty());
    EXPECT_EQ(folder->boxes.front().text, "投票要項を取得しますか？") << "asked: no race-day window is active";
}

}  // namespace

// ---- the waits on the service ---------------------------------------------------------------

namespace {

using testsupport::EscWhen;
using testsupport::WaitWatch;



class RaceDayWaits : public RaceDay {
protected:
    void TearDown() override {
        wagertest::Service::setting("TimeoutLadder", "");
        RaceDay::TearDown();
    }
};

}  // namespace

// F5 without the account's settings: one box, which says where they are
// set, and nothing asked of the service (no login before the check).
TEST_F(RaceDayWaits, F5WithoutAnAccountShowsOneBoxAndAsksNothing) {
    start_vote("raceday-f5-noaccount");
    sell_day();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    set_account("", "", "", "");
    folder->boxes.clear();
    service->cmd("CLEAR");
    f->run_command(tfdesk::ID_REFRESH);
    ASSERT_EQ(folder->boxes.size(), 1u) << folder->boxes.back().text;
    EXPECT_EQ(folder->boxes[0].text,
              std::string(kNoAccount) + "\nオプション設定の「TFWAGER」ページで設定してください。");
    EXPECT_EQ(folder->boxes[0].caption, "エラー");
    EXPECT_TRUE(service->requests().empty()) << "no login";
    EXPECT_EQ(f->mode(), 1) << "the local cards";
}

// An account saved without a keyring: F5 asks for the PIN and the P-ARS
// number and fetches the menu with them.
TEST_F(RaceDayWaits, AnAccountWithoutStoredSecretsAsksForThemAtF5) {
    start_vote("raceday-f5-asks", false);
    set_account(inet_id, subscriber, "", "");
    sell_day();
    std::vector<unsigned> asked;
    auto old = COptionProperty::SetSecretAsker([&](ui::Window*, unsigned which, std::string& answer) {
        asked.push_back(which);
        answer = (which & COptionProperty::secret_pin1) ? pin : pars;
        return true;
    });
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    service->cmd("CLEAR");
    asked.clear();
    folder->boxes.clear();
    f->run_command(tfdesk::ID_REFRESH);
    COptionProperty::SetSecretAsker(old);
    EXPECT_FALSE(asked.empty()) << "the secrets were asked for";
    EXPECT_TRUE(folder->boxes.empty()) << folder->boxes.front().text;
    EXPECT_EQ(service->requests_to("/pw_020_i.cgi").size(), 1u);
    EXPECT_EQ(f->mode(), 0);
    EXPECT_EQ(f->race_count(), static_cast<int>(day.size()));
}

// F5 on a service that never answers the menu: the window waits under the
// progress window, its thread turning; the client's time-out (12002) ends
// it in a box with its words, and the cached menu follows. Esc stops such a wait
// at once without a box.
TEST_F(RaceDayWaits, F5OnAServiceThatNeverAnswersEndsInTheTimeOutOrEsc) {
    start_vote("raceday-f5-stall");
    sell_day();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    wagertest::Service::setting("TimeoutLadder", "300");
    ASSERT_EQ(service->cmd("STALL /pw_020_i.cgi"), "OK");
    folder->boxes.clear();
    {
        WaitWatch watch;
        f->run_command(tfdesk::ID_REFRESH);
        EXPECT_GE(watch.waits, 1);
        EXPECT_GE(watch.turns, 10) << "the window's thread turned while it waited";
    }
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].caption, "TFWAGER");
    EXPECT_NE(folder->boxes[0].text.find("[CODE=12002]"), std::string::npos) << folder->boxes[0].text;
    EXPECT_EQ(f->mode(), 0) << "the cached menu";
    EXPECT_EQ(f->race_count(), static_cast<int>(day.size()));

    wagertest::Service::setting("TimeoutLadder", "60000");
    ASSERT_EQ(service->cmd("STALL /pw_020_i.cgi"), "OK");
    service->cmd("CLEAR");
    folder->boxes.clear();
    EscWhen esc([&] { return !service->requests_to("/pw_020_i.cgi").empty(); });
    const auto at = std::chrono::steady_clock::now();
    f->run_command(tfdesk::ID_REFRESH);
    EXPECT_TRUE(esc.pressed);
    EXPECT_LT(std::chrono::steady_clock::now() - at, std::chrono::seconds(30));
    EXPECT_TRUE(folder->boxes.empty()) << folder->boxes.front().text;
    EXPECT_EQ(f->mode(), 0) << "the cached menu";
    EXPECT_TRUE(shot(*f, "raceday_after_stopped_refresh.png"));
}

// A timed refresh asks the service without a progress window: the window
// takes input meanwhile; a service that never answers ends it in the
// status bar, never in a box, and the cached menu follows.
TEST_F(RaceDayWaits, ATimedRefreshWaitsWithoutAWindowAndSaysItsTimeOutInTheStatusBar) {
    start_vote("raceday-timed-stall");
    set_interval(1);
    sell_day();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    f->run_command(tfdesk::ID_REFRESH);  // the user's refresh: the secrets held
    wagertest::Service::setting("TimeoutLadder", "300");
    ASSERT_EQ(service->cmd("STALL /pw_020_i.cgi"), "OK");
    service->cmd("CLEAR");
    folder->boxes.clear();
    const int before = f->refresh_count();
    WaitWatch watch;
    f->timer_fired(tfdesk::today_tick_timer);
    EXPECT_TRUE(f->asking()) << "the service is asked on a thread of its own";
    EXPECT_EQ(f->refresh_count(), before);
    ASSERT_TRUE(guitest::app().run_until([&] { return !f->asking(); }, 30000));
    EXPECT_EQ(watch.waits, 0) << "no progress window";
    EXPECT_GE(watch.free_turns, 20) << "the window's thread turned meanwhile";
    EXPECT_EQ(f->refresh_count(), before + 1);
    EXPECT_EQ(service->requests_to("/pw_020_i.cgi").size(), 1u);
    EXPECT_TRUE(folder->boxes.empty()) << folder->boxes.front().text;
    EXPECT_NE(frame().m_wndStatusBar.pane_text(0).find("[CODE=12002]"), std::string::npos)
        << frame().m_wndStatusBar.pane_text(0);
    EXPECT_EQ(f->mode(), 0);
    EXPECT_EQ(f->race_count(), static_cast<int>(day.size()));
    // Closed while it asks: the conversation ends with the window.
    ASSERT_EQ(service->cmd("STALL /pw_020_i.cgi"), "OK");
    wagertest::Service::setting("TimeoutLadder", "60000");
    f->timer_fired(tfdesk::today_tick_timer);
    ASSERT_TRUE(f->asking());
    const auto at = std::chrono::steady_clock::now();
    f->destroy();
    guitest::app().process_events();
    EXPECT_LT(std::chrono::steady_clock::now() - at, std::chrono::seconds(10));
    EXPECT_EQ(today(), nullptr);
}

// 取得 on a race whose odds the service never answers: the fetch waits
// under the progress window and ends in the time-out's words.
TEST_F(RaceDayWaits, AFetchWaitsUnderTheProgressWindowAndEndsInTheTimeOut) {
    start_vote("raceday-fetch-stall");
    sell_day();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    wagertest::Service::setting("TimeoutLadder", "300");
    ASSERT_EQ(service->cmd("STALL /p/s"), "OK");
    folder->boxes.clear();
    guitest::when_open<tfvote::CTfwagerDataSelDlg>(
        [](tfvote::CTfwagerDataSelDlg& s) { s.button(ui::id::ok)->click(); });
    WaitWatch watch;
    f->race_action(0, true, false);
    EXPECT_EQ(watch.waits, 1);
    EXPECT_GE(watch.turns, 10);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text.rfind("TFWAGERオッズの取得に失敗しました。\n", 0), 0u) << folder->boxes[0].text;
    EXPECT_NE(folder->boxes[0].text.find("[CODE=12002]"), std::string::npos) << folder->boxes[0].text;
    EXPECT_EQ(f->auto_flags(0), 0);
}

// The check page follows the watch list at once: a horse of the day put on
// the list by チェック in its window shows among the hits; taken off, it
// goes. The page not on show follows when it is shown.
TEST_F(RaceDayWaits, TheCheckPageFollowsTheWatchListAtOnce) {
    start_vote("raceday-watch");
    sell_day();
    CTodayFrame* f = open_today();
    ASSERT_TRUE(f);
    f->load_runners();
    int n = 0;
    const char* runs = f->runners(0, n);
    ASSERT_TRUE(runs && n > 0);
    const std::string horse(runs + 25, 7);
    CTodayView* v = f->view();
    v->show_tab(CTodayView::checks);
    CTfmatrix* g = v->grid(CTodayView::checks);
    ASSERT_EQ(g->GetRowCount(), 1) << "nothing watched";
    frame().send(WM_OPEN_HORSE, reinterpret_cast<ui::WParam>(horse.c_str()), 0);
    guitest::app().process_events();
    tfdesk::CZqFrame* window = frame().child_of(1, horse);
    ASSERT_NE(window, nullptr);
    auto horses = [&] {
        std::set<std::string> out;
        for (int r = 1; r < g->GetRowCount(); ++r) out.insert(g->GetViewDate(r, 4));
        return out;
    };
    frame().mdi_activate(window);
    frame().run_command(tfdesk::ID_HORSE_CHECK);
    guitest::app().process_events();
    EXPECT_EQ(horses(), std::set<std::string>{horse}) << "on at once";
    EXPECT_EQ(g->GetViewCell(1, 4).back_color, ui::rgb(255, 211, 211));
    frame().mdi_activate(f);
    EXPECT_TRUE(shot(*v, "raceday_check_follows.png"));
    // Off while the race list shows: the check page follows when shown.
    v->show_tab(CTodayView::races);
    frame().mdi_activate(window);
    frame().run_command(tfdesk::ID_HORSE_CHECK);
    guitest::app().process_events();
    v->show_tab(CTodayView::checks);
    EXPECT_TRUE(horses().empty()) << "off when shown";
}

// Ctrl+O on a day without a race ahead (no service, no card, no special
// registration from today on) and without an account: one box says there
// is no race day to show, and no window opens.
TEST_F(RaceDayWaits, NoRaceDayAheadSaysSoInOneBox) {
    start_vote("raceday-no-day", false);
    win::FixedClock later(2031, 5, 1, 10);
    folder->boxes.clear();
    EXPECT_EQ(open_today(), nullptr);
    ASSERT_EQ(folder->boxes.size(), 1u);
    EXPECT_EQ(folder->boxes[0].text, tfdesk::today_no_race_day_text);
    EXPECT_TRUE(frame().zq_children().empty());
}

// 実行 on a race whose odds the service never answers: the fetch waits under
// the progress window; Esc stops it and the run ends there without a box,
// the check states unwritten.
TEST_F(ServiceDataDialog, EscStopsAFetchTheServiceHoldsAndEndsTheRun) {
    start_vote("wagerdata-stall");
    sell_day();
    ASSERT_TRUE(open_today());
    tfdesk::CTfwagerDataDlg::set_pause_hook([&](unsigned, std::function<void()> resume) { pauses.push_back(std::move(resume)); });
    wagertest::Service::setting("TimeoutLadder", "60000");
    ASSERT_EQ(service->cmd("STALL /p/s"), "OK");
    service->cmd("CLEAR");
    folder->boxes.clear();
    bool seen = false, pressed = false;
    guitest::when_open<tfdesk::CTfwagerDataDlg>([&](tfdesk::CTfwagerDataDlg& d) {
        Closes closes{d};
        seen = true;
        tick(d, {tfdesk::CTfwagerDataDlg::IDC_WIN});
        select(d, 0, {0, 1});
        testsupport::when_waiting([&] { return !service->requests_to("/p/s").empty(); },
                                  [&](ui::Dialog& w) {
                                      pressed = true;
                                      testsupport::press_key(w, Qt::Key_Escape);
                                  });
        d.button(ui::id::ok)->click();
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(pauses.empty()) << "the run ended at the first race";
        EXPECT_TRUE(d.item(ui::id::ok)->enabled());
    });
    frame().run_command(tfdesk::ID_TFWAGER_DATA);
    wagertest::Service::setting("TimeoutLadder", "");
    EXPECT_TRUE(seen);
    EXPECT_TRUE(folder->boxes.empty()) << folder->boxes.front().text;
    EXPECT_EQ(fetched().size(), 1u);
    EXPECT_EQ(win::get_profile_int("OPTION", "TFWAGERGTFW", -5), -5) << "nothing written";
}
