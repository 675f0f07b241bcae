// The vote suites: the main program on a copy of the desk world on its
// second race day (京都 1回2日, 2008-01-06) under a fixed clock, tfwager's
// loopback betting service selling that day's races, and an account whose
// PIN and P-ARS number live in the test's own keyring, valued to occur
// nowhere else. Message boxes are answered by the test (Yes to questions
// unless it says otherwise) and recorded; the result dialogs of a vote are
// recorded and closed as the test plans.
#pragma once
// The object model before Qt's headers, whose "slots" would clash with it.
#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceHorse.h"
// clang-format off
#include "desk_fixture.h"
// clang-format on

#include <QTimer>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "betting_service.h"
#include "sql_rows.h"
#include "tfbase/frame_messages.h"
#include "tfbets/betcode.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/card/CDenmaView.h"
#include "tfdesk/shell/ids.h"
#include "tflogic/userfile.h"
#include "tfprefs/COptionProperty.h"
#include "tfvote/COddsPageWnd.h"
#include "tfvote/CTfwagerVoteDlg.h"
#include "tfvote/vote_dialogs.h"
#include "ui/controls.h"
#include "win/clock.h"
#include "win/path.h"
#include "world_refunds.h"
#include "zq_odbc.h"

namespace votetest {

namespace fs = std::filesystem;
using tfvote::CTfwagerVoteDlg;

// The account: texts no page, file or odds table of the world holds.
inline constexpr const char* inet_id = "QXWZ3141";
inline constexpr const char* subscriber = "40718253";
inline constexpr const char* pin = "q7Zx";
inline constexpr const char* pars = "Jw4k";

// The day's races: race number and runners, as the world's cards have them.
struct DayRace {
    int race;
    int runners;
};
inline std::string racecode(int race) {
    char b[16];
    std::snprintf(b, sizeof b, "0020080106%02d", race);
    return b;
}

// One result dialog as the vote showed it.
struct ResultSeen {
    std::string receipt;
    std::vector<std::vector<std::string>> rows;
    bool cancel_enabled = false;
};

class VoteWorld : public desktest::DeskTest {
protected:
    void TearDown() override {
        watcher_.reset();
        if (folder) win::set_message_box_hook(previous_);
        if (asker_set_) COptionProperty::SetSecretAsker(previous_asker_);
        service.reset();
        DeskTest::TearDown();
        clock_.reset();
    }

    // The program on the world's day with the service; account: the
    // account's settings and keyring entries; prepare: the folder before the
    // program starts.
    void start_vote(const std::string& name, bool account = true,
                    const std::function<void(const fs::path& root)>& prepare = {}) {
        clock_ = std::make_unique<win::FixedClock>(2008, 1, 6, 10, 0, 0);
        start(name, prepare);
        service = std::make_unique<wagertest::Service>(wagertest::Service::Settings::as_they_are);
        previous_ = win::set_message_box_hook([this](void*, std::string_view t, std::string_view c, unsigned f) {
            folder->boxes.push_back({std::string(t), std::string(c), f});
            if (answer)
                if (int a = answer(std::string(t), f)) return a;
            if (t == "投票要項を取得しますか？") return fetch ? win::id_yes : win::id_no;
            if ((f & win::mb_typemask) == win::mb_yesno) return win::id_yes;
            return win::default_answer(f);
        });
        // A secret asked for is declined unless the case answers it: the
        // password dialog would wait for a user.
        previous_asker_ = COptionProperty::SetSecretAsker([](ui::Window*, unsigned, std::string&) { return false; });
        asker_set_ = true;
        if (account) set_account(inet_id, subscriber, pin, pars);
        service->cmd(std::string("ACCOUNT ") + subscriber + " " + pin + " " + pars);
        // The terms are shown in a test of their own.
        tfvote::write_hide_terms(1);
        auto rows = sqltest::rows(get_current_hdbc(),
                                  "select RACECD, TOSU from ZQDEN1 where RACECD like '0020080106%' order by RACECD");
        for (const auto& r : rows)
            if (r[0] && r[1]) day.push_back({std::stoi(r[0]->substr(10, 2)), std::stoi(*r[1])});
        // The day is over: the service's refunds of 京都 1回2日 are the
        // world's, so every horse they name runs in its race.
        ASSERT_EQ(wagertest::publish_refunds(*service, service->dir() / "world_refunds.txt",
                                             wagertest::world_refund_lines(get_current_hdbc(), "0020080106", "80812")),
                  "OK");
        watcher_ = std::make_unique<QTimer>();
        watcher_->setInterval(5);
        QObject::connect(watcher_.get(), &QTimer::timeout, [this] { watch_results(); });
        watcher_->start();
    }
    void set_account(const char* i, const char* u, const char* p, const char* r) {
        store_account(i, u, p, r);
        frame().read_inet_id();
    }
    // The account's settings and keyring entries alone (also before the
    // program starts).
    static void store_account(const char* i, const char* u, const char* p, const char* r) {
        COptionProperty o;
        o.m_inetIdList[0] = i;
        o.m_patUserList[0] = u;
        o.m_patPassList[0] = p;
        o.m_parsList[0] = r;
        o.m_usePatInfoNo = 0;
        ASSERT_TRUE(o.RegOptionValue());
    }
    // The service sells the world's day: 京都 (the service's 8) 1回2日,
    // every race on sale with every kind, no scratch; change lets a test
    // alter a race's line (kinds, state, scratches).
    struct MenuRace {
        int race, runners;
        std::string state = "0";
        std::string kinds = "ff";
        std::string scratched = "-";
    };
    std::vector<MenuRace> menu_races() const {
        std::vector<MenuRace> out;
        for (const DayRace& d : day) out.push_back({d.race, d.runners});
        return out;
    }
    void sell(const std::vector<MenuRace>& races, int place = 8, int kai = 1, int nichi = 2, bool clear = true) {
        if (clear) {
            service->cmd("MENUCLEAR");
            meetings_ = 0;
        }
        const int meeting = meetings_++;
        service->cmd("MEETING " + std::to_string(place) + " " + std::to_string(kai) + " " + std::to_string(nichi));
        for (const MenuRace& r : races)
            service->cmd("MENURACE " + std::to_string(meeting) + " " + std::to_string(r.race) + " 1530 " +
                         std::to_string(r.runners) + " " + r.state + " " + r.kinds + " " + r.scratched);
    }
    void sell_day() { sell(menu_races()); }

    // 32956 with the answer to "投票要項を取得しますか？"; the dialog or null.
    CTfwagerVoteDlg* open_dialog(bool online = true) {
        fetch = online;
        frame().run_command(tfdesk::ID_VOTE);
        guitest::app().process_events();
        return dialog();
    }
    CTfwagerVoteDlg* dialog() { return dynamic_cast<CTfwagerVoteDlg*>(frame().vote_dialog()); }

    // The card's odds tab with the frame's settings as given.
    tfvote::COddsPageWnd* card_page(int race, int kind, int order, int axis = 0, int finish = 0) {
        const std::string code = racecode(race);
        frame().send(WM_OPEN_DENMA, reinterpret_cast<ui::WParam>(code.c_str()), 0);
        guitest::app().process_events();
        auto* f = dynamic_cast<tfdesk::CDenmaFrame*>(frame().child_of(5, code));
        if (!f || !f->view()) return nullptr;
        f->m_oddsKind = kind;
        f->m_oddsOrder = order;
        f->m_axis = axis;
        f->m_axisFinish = finish;
        tfdesk::CDenmaView& v = *f->view();
        const int tab = v.tab_index(tfdesk::DenmaTab::odds);
        if (tab < 0) return nullptr;
        v.select_tab(tab);
        v.refresh_odds_page();
        guitest::app().process_events();
        return dynamic_cast<tfvote::COddsPageWnd*>(v.tab_window(tab));
    }
    // Bet codes handed over as another window does (WM_ADD_VOTE).
    void add_codes(const std::vector<std::string>& codes) {
        tfbets::BetSlots block(static_cast<int>(codes.size()));
        for (const auto& c : codes) block.push(c);
        frame().send(WM_ADD_VOTE, reinterpret_cast<ui::WParam>(block.data()), block.size());
    }
    // The runners of a race of the day (0 when it has no card).
    int runners_of(int race) const {
        for (const DayRace& d : day)
            if (d.race == race) return d.runners;
        return 0;
    }
    // n distinct ３連単 codes of a race (no stake).
    static std::vector<std::string> trifectas(int race, int n, int runners = 16) {
        std::vector<std::string> out;
        for (int a = 1; a <= runners && static_cast<int>(out.size()) < n; ++a)
            for (int b = 1; b <= runners && static_cast<int>(out.size()) < n; ++b)
                for (int c = 1; c <= runners && static_cast<int>(out.size()) < n; ++c)
                    if (a != b && b != c && a != c) out.push_back(tfbets::make_betcode(racecode(race), 7, a, b, c));
        return out;
    }

    // The list's column texts.
    static std::vector<std::string> column(CTfwagerVoteDlg& d, int col) {
        std::vector<std::string> out;
        ui::ListView* l = d.list_view(CTfwagerVoteDlg::IDC_LIST);
        for (int i = 0; i < l->item_count(); ++i) out.push_back(l->item_text(i, col));
        return out;
    }
    // The requests that carried votes, and the lines each carried.
    std::vector<wagertest::Request> votes() { return service->requests_to("/pw_070_i.cgi"); }
    static int voted_lines(const wagertest::Request& r) {
        int n = 0;
        for (int m = 1; m <= 50; ++m) {
            char k[4];
            std::snprintf(k, sizeof k, "%02d", m);
            std::string v = r.term(k);
            n += v != "0" && v != "<absent>";
        }
        return n;
    }
    // The book's lines.
    static std::vector<std::string> book() {
        std::vector<std::string> out;
        std::ifstream in(win::to_fs_path(get_user_folder() + "kbet.dat"));
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (!l.empty()) out.push_back(l);
        }
        return out;
    }
    std::vector<std::string> texts_with(const std::string& part) const {
        std::vector<std::string> out;
        for (const auto& b : folder->boxes)
            if (b.text.find(part) != std::string::npos) out.push_back(b.text);
        return out;
    }

    std::unique_ptr<wagertest::Service> service;
    std::vector<DayRace> day;
    bool fetch = true;
    // A test's answers to message boxes (0: the fixture's).
    std::function<int(const std::string& text, unsigned flags)> answer;
    // The result dialogs seen, and the one whose ｷｬﾝｾﾙ is pressed (-1: none).
    std::vector<ResultSeen> results;
    int cancel_result = -1;
    // Called with each result dialog before it is closed (pictures).
    std::function<void(tfvote::CTfwagerVoteResultDlg&)> on_result;

private:
    void watch_results() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = dynamic_cast<tfvote::CTfwagerVoteResultDlg*>(ui::Window::from_widget(w));
            if (!d || !w->isVisible() || seen_.count(d->handle())) continue;
            seen_.insert(d->handle());
            ResultSeen r;
            r.receipt = d->item_text(tfvote::CTfwagerVoteResultDlg::IDC_RECEIPT);
            ui::ListView* l = d->list_view(tfvote::CTfwagerVoteResultDlg::IDC_LIST);
            for (int i = 0; i < l->item_count(); ++i) {
                std::vector<std::string> row;
                for (int c = 0; c < 5; ++c) row.push_back(l->item_text(i, c));
                r.rows.push_back(row);
            }
            r.cancel_enabled = d->item(ui::id::cancel)->enabled();
            results.push_back(r);
            if (on_result) on_result(*d);
            const bool cancel = static_cast<int>(results.size()) - 1 == cancel_result;
            d->button(cancel ? ui::id::cancel : ui::id::ok)->click();
        }
    }
    std::unique_ptr<win::FixedClock> clock_;
    std::unique_ptr<QTimer> watcher_;
    std::set<ui::Handle> seen_;
    win::MessageBoxHook previous_;
    COptionProperty::SecretAsker previous_asker_;
    bool asker_set_ = false;
    int meetings_ = 0;
};

// A picture of a window in artefacts/vote/.
inline bool vote_shot(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    return w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("vote") / name).string()));
}

}  // namespace votetest
