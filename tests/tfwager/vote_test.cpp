// Races open for voting, bet codes, votes, the purchase limit and the account
// values, against the loopback betting service.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "service.h"
#include "win/clock.h"

using wagertest::Service;

namespace {

const char* kId = "AB12CD34";
const char* kSub = "12345678";
const char* kPin = "7319";
const char* kPars = "9876";

VoteEntry entry(int place, int race, int kind, int a, int b, int c, int units) {
    VoteEntry e{};
    e.date = 20080114;
    e.race = static_cast<std::uint8_t>(race);
    e.place = static_cast<std::uint8_t>(place);
    e.kind = static_cast<std::uint8_t>(kind);
    e.first = static_cast<std::uint8_t>(a);
    e.second = static_cast<std::uint8_t>(b);
    e.third = static_cast<std::uint8_t>(c);
    e.units = units;
    return e;
}

}  // namespace

TEST(WagerBetCode, Examples) {
    char code[28];
    VoteEntry q118 = entry(4, 11, 3, 1, 18, 0, 5);
    EXPECT_STREQ(TFWAGER_MakeBetCode2(code, 0, &q118), "10005B204800000001000000005");
    VoteEntry win5 = entry(4, 11, 0, 5, 0, 0, 1);
    EXPECT_STREQ(TFWAGER_MakeBetCode2(code, 7, &win5), "1" "007" "5B2" "01" "08000000000000" "0001");
    VoteEntry q37 = entry(4, 11, 3, 3, 7, 0, 1);
    EXPECT_STREQ(TFWAGER_MakeBetCode2(code, 0, &q37) + 9, "20000080000000" "0001");
    VoteEntry kyoto = entry(0, 12, 7, 1, 2, 3, 16);
    kyoto.date = 20080119;  // a Saturday
    EXPECT_STREQ(TFWAGER_MakeBetCode2(code, 49, &kyoto), "1049" "8C7" "08" "80001000020000" "0010");
    WagerBet old{20080114, 1, 8, 11, 4, 3, 1, 18, 0, 5};
    EXPECT_STREQ(TFWAGER_MakeBetCode(code, &old), "10005B20400010012" "0005");

    char key[19] = {};
    ASSERT_EQ(TFWAGER_NordaCode2TFWAGERCode(key, "042008011411", "01", "08", "16"), 1);
    EXPECT_STREQ(key, "200801140501081116");
    EXPECT_EQ(TFWAGER_NordaCode2TFWAGERCode(key, "102008011411", "01", "08", "16"), 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1030);
    EXPECT_EQ(wagertest::last_error_text().rfind("不正な開催地を指定しています。\n【開催地:10】\nBet(", 0), 0u);
}

TEST(WagerRaces, OnlineThroughTheNoticeFormThenFromTheCache) {
    Service s;
    s.cmd("SET notice on");
    WagerBetRace races[8] = {};
    ASSERT_EQ(TFWAGER_GetBetRaces(1, 2008, kId, kSub, kPin, kPars, races, 8), 4) << wagertest::last_error_text();
    auto menu = s.requests_to("/pw_020_i.cgi");
    ASSERT_EQ(menu.size(), 2u) << "exactly one extra request for the notice";
    EXPECT_EQ(menu[1].body, "nt=N1&ack=x%26y%3Dz");
    EXPECT_EQ(menu[0].term("inetid"), kId);

    const WagerBetRace& a = races[0];
    EXPECT_EQ(a.place, 5);
    EXPECT_EQ(a.kai, 1);
    EXPECT_EQ(a.nichi, 8);
    EXPECT_EQ(a.weather, 1);
    EXPECT_EQ(a.dirt, 2);
    EXPECT_EQ(a.race, 1);
    EXPECT_EQ(a.hour, 9);
    EXPECT_EQ(a.minute, 50);
    EXPECT_EQ(a.runners, 12);
    const WagerBetRace& b = races[1];  // 1525160f0... with 555555550
    EXPECT_EQ(b.race, 11);
    EXPECT_EQ(b.runners, 16);
    EXPECT_EQ(b.kinds, 0xf0);
    for (int h = 0; h < 18; ++h) EXPECT_EQ(b.horses[h], h < 16 ? 1 : 0) << h;
    const WagerBetRace& c = races[2];  // horse digits f 6 4 1 0
    EXPECT_EQ(c.place, 8);
    EXPECT_EQ(c.kinds, 0xf8);
    const std::uint8_t want[10] = {0, 0, 1, 1, 1, 0, 0, 1, 0, 0};
    for (int h = 0; h < 10; ++h) EXPECT_EQ(c.horses[h], want[h]) << h;
    EXPECT_EQ(races[3].state, 2);
    EXPECT_STREQ(TFWAGER_GetParameter("zj"), "ZJ1");

    // The kept page has no session values in it.
    std::string page = wagertest::slurp(s.cache() / "tfwager2008.html");
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.back(), '\0');
    EXPECT_EQ(page.find("ZJ1"), std::string::npos);

    WagerBetRace again[8] = {};
    s.cmd("CLEAR");
    ASSERT_EQ(TFWAGER_GetBetRaces(0, 2008, nullptr, nullptr, nullptr, nullptr, again, 8), 4);
    EXPECT_EQ(std::memcmp(races, again, sizeof races), 0);
    EXPECT_TRUE(s.requests().empty());

    // Never more than the caller's room.
    WagerBetRace two[3] = {};
    two[2].place = 0xEE;
    EXPECT_EQ(TFWAGER_GetBetRaces(0, 2008, nullptr, nullptr, nullptr, nullptr, two, 2), 2);
    EXPECT_EQ(two[2].place, 0xEE);
    EXPECT_EQ(TFWAGER_GetBetRaces(0, 2009, nullptr, nullptr, nullptr, nullptr, two, 2), 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1040);
    EXPECT_NE(wagertest::last_error_text().find("【\\tfwager2009.html】"), std::string::npos);
}

TEST(WagerVote, ResultsFollowTheVotedEntries) {
    Service s;
    WagerBetRace races[8] = {};
    ASSERT_EQ(TFWAGER_GetBetRaces(1, 2008, kId, kSub, kPin, kPars, races, 8), 4);
    s.cmd("SET results 132");
    VoteEntry e[5] = {entry(4, 11, 0, 5, 0, 0, 0), entry(4, 11, 0, 5, 0, 0, 10), entry(4, 11, 3, 1, 18, 0, 0),
                      entry(4, 11, 3, 1, 18, 0, 5), entry(4, 11, 1, 2, 0, 0, 22)};
    for (auto& x : e) x.result = 9;
    char receipt[64];
    ASSERT_EQ(TFWAGER_Bet(receipt, kId, kSub, kPin, kPars, 5, e), 1) << wagertest::last_error_text();
    EXPECT_STREQ(receipt, "0042");
    auto votes = s.requests_to("/pw_070_i.cgi");
    ASSERT_EQ(votes.size(), 1u);
    const auto& v = votes[0];
    char code[28];
    EXPECT_EQ(v.term("01"), TFWAGER_MakeBetCode2(code, 1, &e[1]));
    EXPECT_EQ(v.term("02"), TFWAGER_MakeBetCode2(code, 3, &e[3]));
    EXPECT_EQ(v.term("03"), TFWAGER_MakeBetCode2(code, 4, &e[4]));
    EXPECT_EQ(v.term("02").substr(1, 3), "003");
    for (int m = 4; m <= 50; ++m) {
        char k[4];
        std::snprintf(k, sizeof k, "%02d", m);
        EXPECT_EQ(v.term(k), "0") << m;
    }
    EXPECT_EQ(v.term("s"), "3700");
    EXPECT_EQ(v.term("l"), "3700");
    EXPECT_EQ(v.term("zj"), "ZJ1");
    EXPECT_EQ(v.term("g"), "060");
    EXPECT_EQ(v.term("zz"), "<absent>");
    // Unvoted entries: 1 before sending. Lines: '1' accepted (left as it
    // was), '3' cancelled, '2' refused -- for the 1st, 2nd, 3rd voted entry.
    EXPECT_EQ(e[0].result, 1);
    EXPECT_EQ(e[1].result, 9);
    EXPECT_EQ(e[2].result, 1);
    EXPECT_EQ(e[3].result, 2);
    EXPECT_EQ(e[4].result, 1);
}

TEST(WagerVote, ATimeOutAfterTheRequestArrivedIsNeverRetried) {
    Service s;
    Service::setting("TimeoutLadder", "400,800,1600");
    char terms[128];
    ASSERT_EQ(TFWAGER_GetExParam(terms), 1);
    s.cmd("STALL /pw_070_i.cgi");
    VoteEntry e[1] = {entry(4, 11, 0, 5, 0, 0, 10)};
    char receipt[64] = "x";
    EXPECT_EQ(TFWAGER_Bet(receipt, kId, kSub, kPin, kPars, 1, e), 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), WAGER_OUTCOME_UNKNOWN);
    EXPECT_NE(wagertest::last_error_text().find("CODE=112002"), std::string::npos);
    EXPECT_STREQ(receipt, "");
    EXPECT_EQ(e[0].result, 0) << "neither accepted nor refused is known";
    EXPECT_EQ(s.cmd("WAIT /pw_070_i.cgi 1"), "OK");
    EXPECT_EQ(s.requests_to("/pw_070_i.cgi").size(), 1u);
}

TEST(WagerVote, RefusalsAndUnclearAnswers) {
    Service s;
    char receipt[64];
    struct Case {
        const char* mode;
        int code;
        int result;
    } cases[] = {{"allrefused", 1100, 1}, {"overlimit", 1150, 1}, {"refused", 1100, 0}, {"noreceipt", 1190, 0}};
    for (const auto& c : cases) {
        s.cmd(std::string("SET vote ") + c.mode);
        VoteEntry e[2] = {entry(4, 11, 0, 5, 0, 0, 1), entry(4, 11, 0, 6, 0, 0, 1)};
        EXPECT_EQ(TFWAGER_Bet(receipt, kId, kSub, kPin, kPars, 2, e), 0) << c.mode;
        EXPECT_EQ(TFWAGER_GetLastError(nullptr), c.code) << c.mode;
        EXPECT_EQ(e[1].result, c.result) << c.mode;
    }
    EXPECT_EQ(s.requests_to("/pw_070_i.cgi").size(), 4u);
    // More than 50 voted entries, or an entry that cannot be written as
    // meant, are refused before anything is sent.
    std::vector<VoteEntry> many(51, entry(4, 11, 0, 5, 0, 0, 1));
    EXPECT_EQ(TFWAGER_Bet(receipt, kId, kSub, kPin, kPars, 51, many.data()), 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1140);
    VoteEntry bad[1] = {entry(12, 11, 0, 5, 0, 0, 1)};
    EXPECT_EQ(TFWAGER_Bet(receipt, kId, kSub, kPin, kPars, 1, bad), 0);
    EXPECT_EQ(s.requests_to("/pw_070_i.cgi").size(), 4u);
}

TEST(WagerAccount, BalanceAndNoSecretOutsideTlsBodies) {
    Service s;
    WagerBetRace races[8] = {};
    ASSERT_EQ(TFWAGER_GetBetRaces(1, 2008, kId, kSub, kPin, kPars, races, 8), 4);
    char session[128], receipt[64];
    ASSERT_EQ(TFWAGER_PATLogin(kId, kSub, kPin, kPars, session), 1);
    VoteEntry e[1] = {entry(4, 11, 0, 5, 0, 0, 1)};
    ASSERT_EQ(TFWAGER_Bet(receipt, kId, kSub, kPin, kPars, 1, e), 1);
    EXPECT_EQ(TFWAGER_GetBalanceAtBank(kId), 12300);
    EXPECT_STREQ(TFWAGER_GetParameter("zj"), "ZJ2");
    EXPECT_EQ(TFWAGER_PATLogin(kId, kSub, "0000", kPars, session), 0);
    EXPECT_EQ(wagertest::last_error_text().find("0000"), std::string::npos);

    int with_pin = 0;
    for (const auto& r : s.requests()) {
        EXPECT_EQ(r.scheme, "https");
        EXPECT_EQ(r.path.find(kPin), std::string::npos) << r.path;
        EXPECT_EQ(r.headers.find(kPin), std::string::npos);
        EXPECT_EQ(r.path.find('?') == std::string::npos ? std::string() : r.path.substr(r.path.find('?') + 1), "");
        if (r.body.find(kPin) != std::string::npos) ++with_pin;
    }
    EXPECT_EQ(with_pin, 3) << "menu, login and vote carry the PIN in their bodies";
    for (const auto& f : std::filesystem::directory_iterator(s.cache())) {
        std::string data = wagertest::slurp(f.path());
        EXPECT_EQ(data.find(kPin), std::string::npos) << f.path();
        EXPECT_EQ(data.find(kSub), std::string::npos) << f.path();
    }
}
