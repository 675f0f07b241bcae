// The one request of the races open for voting, against the loopback
// betting service: the cached menu, the service's menu with and without a
// login first, and a failed login that ends the request or goes on to the
// menu by the caller's rule; the service's own record of the requests says
// what was asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "betting_service.h"
#include "tfbets/bet_races.h"
#include "win/clock.h"

using wagertest::Service;

namespace {

class BetMenuRequest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_unique<win::FixedClock>(2008, 1, 14, 9);
        service_ = std::make_unique<Service>();
        service_->cmd(std::string("ACCOUNT ") + wagertest::kSub + " " + wagertest::kPin + " " + wagertest::kPars);
        service_->cmd("MEETING 5 1 8");
        for (int race = 1; race <= 3; ++race)
            ASSERT_EQ(service_->cmd("MENURACE 0 " + std::to_string(race) + " 1530 16 0 ff -"), "OK");
    }
    void TearDown() override {
        service_.reset();
        clock_.reset();
    }
    // Each case its own INET-ID: a login of an ID is reused for the day.
    tfbets::BetMenuAsk ask(const char* inet_id, bool online, bool log_in, int ends_from = 0) const {
        tfbets::BetMenuAsk a;
        a.online = online;
        a.log_in = log_in;
        a.login_ends_from = ends_from;
        a.year = 2008;
        a.inet_id = inet_id;
        a.subscriber = wagertest::kSub;
        a.pin = wagertest::kPin;
        a.pars = wagertest::kPars;
        return a;
    }
    // The login's and the menu's requests, in order (the top page the
    // client reads once a run is left out).
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : service_->requests())
            if (std::string p = r.path.substr(0, r.path.find('?')); p != "/") out.push_back(p);
        return out;
    }
    std::unique_ptr<win::FixedClock> clock_;
    std::unique_ptr<Service> service_;
    std::vector<WagerBetRace> races_ = std::vector<WagerBetRace>(16);
};

TEST_F(BetMenuRequest, TheCachedMenuTheServicesAndALoginFirst) {
    // Nothing cached yet: none, with the client's read error, no request.
    tfbets::BetMenu m = tfbets::ask_bet_menu(ask("ID000001", false, false), races_);
    EXPECT_TRUE(m.asked);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.code, WAGER_READFILE);
    EXPECT_FALSE(m.text.empty());
    EXPECT_TRUE(paths().empty());
    // A login, then the menu.
    m = tfbets::ask_bet_menu(ask("ID000002", true, true), races_);
    EXPECT_FALSE(m.login_failed);
    EXPECT_EQ(m.count, 3) << m.text;
    EXPECT_EQ(m.code, 0);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/p/s", "/pw_020_i.cgi"}));
    EXPECT_EQ(races_[2].race, 3);
    EXPECT_EQ(races_[2].place, 5);
    // The menu cached by it, read without a request.
    service_->cmd("CLEAR");
    std::vector<WagerBetRace> again(16);
    m = tfbets::ask_bet_menu(ask("", false, false), again);
    EXPECT_EQ(m.count, 3);
    EXPECT_TRUE(paths().empty());
    // Online without a login (the race-day program's).
    service_->cmd("CLEAR");
    m = tfbets::ask_bet_menu(ask("ID000003", true, false), races_);
    EXPECT_EQ(m.count, 3);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/pw_020_i.cgi"}));
}

// A refused login (the service's "INET-IDに誤りがあります", code 1070) ends
// the request by the main program's rule, and goes on to the menu by the
// race-day window's (only codes of 10000 and more end it there); a server
// status ends both.
TEST_F(BetMenuRequest, AFailedLoginEndsTheRequestByTheCallersRule) {
    struct Case {
        const char* id;
        const char* answer;  // the service's answer to the login
        int ends_from;
        int login_code;
        bool menu_asked;
    };
    const Case cases[] = {
        {"ID000011", "phrase badid", 0, 1070, false},
        {"ID000012", "phrase badid", 10000, 1070, true},
        {"ID000013", "status 500", 0, 10500, false},
        {"ID000014", "status 500", 10000, 10500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " " + std::to_string(c.ends_from));
        service_->cmd("CLEAR");
        service_->cmd(std::string("ANSWER /p/s ") + c.answer);
        const tfbets::BetMenu m = tfbets::ask_bet_menu(ask(c.id, true, true, c.ends_from), races_);
        EXPECT_TRUE(m.login_failed);
        EXPECT_EQ(m.login_code, c.login_code);
        EXPECT_FALSE(m.login_text.empty());
        EXPECT_EQ(m.asked, c.menu_asked);
        EXPECT_EQ(m.count, c.menu_asked ? 3 : 0);
        const auto p = paths();
        EXPECT_EQ(std::count(p.begin(), p.end(), "/pw_020_i.cgi"), c.menu_asked ? 1 : 0);
    }
}

}  // namespace
