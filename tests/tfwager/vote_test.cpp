// Races open for voting, bet codes, votes, the purchase limit and the account
// values, against the loopback betting service.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "betting_service.h"
#include "win/clock.h"

using wagertest::kId;
using wagertest::kPars;
using wagertest::kPin;
using wagertest::kSub;
using wagertest::Service;

namespace {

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

// Every field of a race key is read whole and must be digits: a one-byte
// text is not read past, a place index of letters is not 京都, and nothing
// that could make a path reaches the key.
TEST(WagerBetCode, RaceKeyFieldsAreCheckedBeforeUse) {
    struct Case {
        const char* racecode;
        const char* kai;
        const char* nichi;
        const char* runners;
        int code;
    } cases[] = {
        {"042008011411", "1", "08", "16", 1140},
        {"042008011411", "01", "8", "16", 1140},
        {"042008011411", "01", "08", "6", 1140},
        {"042008011411", "/.", "08", "16", 1140},
        {"04200801141", "01", "08", "16", 1140},
        {"04../../..11", "01", "08", "16", 1140},
        {"ab2008011411", "01", "08", "16", 1030},
        {" 42008011411", "01", "08", "16", 1030},
    };
    for (const auto& c : cases) {
        char key[19] = "untouched";
        EXPECT_EQ(TFWAGER_NordaCode2TFWAGERCode(key, c.racecode, c.kai, c.nichi, c.runners), 0) << c.racecode;
        EXPECT_EQ(TFWAGER_GetLastError(nullptr), c.code) << c.racecode << " " << c.kai << c.nichi << c.runners;
        EXPECT_STREQ(key, "untouched");
    }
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
    // What happened, in the words every wait of the suite uses.
    EXPECT_NE(wagertest::last_error_text().find("\n【操作がタイムアウトしました。 [CODE=12002]】\n"), std::string::npos)
        << wagertest::last_error_text();
    EXPECT_STREQ(receipt, "");
    EXPECT_EQ(e[0].result, 0) << "neither accepted nor refused is known";
    EXPECT_EQ(s.cmd("WAIT /pw_070_i.cgi 1"), "OK");
    EXPECT_EQ(s.requests_to("/pw_070_i.cgi").size(), 1u);
}

// A vote that got no answer may have been taken only once a byte of it
// left: a vote server that takes the connection and never finishes the TLS
// handshake had nothing of it, and the call says it sent nothing; one that
// finished the handshake and holds its answer may have taken it (1190).
TEST(WagerVote, AVoteIsUnknownOnlyOnceItsRequestMayHaveLeft) {
    struct Row {
        const char* hold;
        int code;
        bool unsent;
        std::size_t arrived;
    } rows[] = {
        {"HOLDTLS 1", 112002, true, 0},
        {"STALL /pw_070_i.cgi", 1190, false, 1},
    };
    for (const Row& r : rows) {
        Service s;
        Service::setting("TimeoutLadder", "600");
        char terms[128];
        ASSERT_EQ(TFWAGER_GetExParam(terms), 1) << wagertest::last_error_text();
        s.cmd(r.hold);
        VoteEntry e[1] = {entry(4, 11, 0, 5, 0, 0, 10)};
        char receipt[64] = "x";
        EXPECT_EQ(TFWAGER_Bet(receipt, kId, kSub, kPin, kPars, 1, e), 0) << r.hold;
        EXPECT_EQ(TFWAGER_GetLastError(nullptr), r.code) << r.hold << ": " << wagertest::last_error_text();
        EXPECT_EQ(tfwager::last_vote_unsent(), r.unsent) << r.hold;
        EXPECT_EQ(e[0].result, 0) << r.hold;
        EXPECT_EQ(s.requests_to("/pw_070_i.cgi").size(), r.arrived) << r.hold;
    }
    // A vote answered is no vote unsent.
    Service s;
    VoteEntry e[1] = {entry(4, 11, 0, 5, 0, 0, 1)};
    char receipt[64];
    ASSERT_EQ(TFWAGER_Bet(receipt, kId, kSub, kPin, kPars, 1, e), 1) << wagertest::last_error_text();
    EXPECT_FALSE(tfwager::last_vote_unsent());
}

// What the call answers for each kind of vote reply. A receipt number means
// the vote was taken: texts beside it speak of single bets, whose own result
// lines decide them. Without a receipt the texts decide the whole call.
TEST(WagerVote, TheVoteReplyTable) {
    Service s;
    struct Row {
        const char* receipt;  // receipt number in the reply
        const char* text;     // VOTE_TEXTS of the service
        const char* lines;    // first character of each bet's result line
        int rc, code;
        const char* number;
        std::uint8_t result[3];  // 9: left as it was
    } rows[] = {
        {"on", "none", "132", 1, 0, "0042", {9, 2, 1}},
        {"on", "partial", "121", 1, 0, "0042", {9, 1, 9}},
        {"on", "closed", "211", 1, 0, "0042", {1, 9, 9}},
        {"on", "limit", "122", 1, 0, "0042", {9, 1, 1}},
        {"on", "all", "226", 1, 0, "0042", {1, 1, 1}},
        {"off", "partial", "121", 0, 1100, "", {9, 9, 9}},
        {"off", "closed", "211", 0, 1080, "", {9, 9, 9}},
        {"off", "limit", "122", 0, 1150, "", {1, 1, 1}},
        {"off", "all", "222", 0, 1100, "", {1, 1, 1}},
        {"off", "refused", "222", 0, 1100, "", {9, 9, 9}},
        {"off", "wait", "111", 0, 1190, "", {9, 9, 9}},
    };
    std::size_t sent = 0;
    for (const auto& r : rows) {
        std::string name = std::string("receipt ") + r.receipt + ", " + r.text;
        s.cmd(std::string("SET receipt ") + r.receipt);
        s.cmd(std::string("SET votetext ") + r.text);
        s.cmd(std::string("SET results ") + r.lines);
        VoteEntry e[3] = {entry(4, 11, 0, 5, 0, 0, 1), entry(4, 11, 3, 1, 18, 0, 2), entry(4, 11, 4, 2, 9, 0, 3)};
        for (auto& x : e) x.result = 9;
        char receipt[64] = "stale";
        EXPECT_EQ(TFWAGER_Bet(receipt, kId, kSub, kPin, kPars, 3, e), r.rc) << name;
        EXPECT_EQ(TFWAGER_GetLastError(nullptr), r.code) << name;
        EXPECT_STREQ(receipt, r.number) << name;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(e[k].result, r.result[k]) << name << ", entry " << k;
        EXPECT_EQ(s.requests_to("/pw_070_i.cgi").size(), ++sent) << name << ": sent once";
    }
}

// A vote and the vote login are sent once and wait the longest rung of the
// ladder: the default 180 s, or what the setting makes of it.
TEST(WagerVote, ALateAnswerIsWaitedForOnce) {
    Service s;
    s.cmd("DELAY /pw_070_i.cgi 4000");
    VoteEntry e[1] = {entry(4, 11, 0, 5, 0, 0, 1)};
    char receipt[64];
    ASSERT_EQ(TFWAGER_Bet(receipt, kId, kSub, kPin, kPars, 1, e), 1) << wagertest::last_error_text();
    EXPECT_STREQ(receipt, "0042");
    EXPECT_EQ(s.requests_to("/pw_070_i.cgi").size(), 1u);

    Service::setting("TimeoutLadder", "300,10000");
    s.cmd("DELAY /pw_090_i.cgi 1000");
    char session[128];
    ASSERT_EQ(TFWAGER_PATLogin(kId, kSub, kPin, kPars, session), 1) << wagertest::last_error_text();
    EXPECT_EQ(s.requests_to("/pw_090_i.cgi").size(), 1u);
}

// A bet the service would read as another bet, or cannot read, is refused
// with 1140 before anything is sent, and no entry is marked.
TEST(WagerVote, MalformedBetsAreNeverSent) {
    Service s;
    auto dated = [](VoteEntry e, int date) {
        e.date = date;
        return e;
    };
    struct Case {
        const char* name;
        VoteEntry e;
    } cases[] = {
        {"quinella on one horse", entry(4, 11, 3, 5, 0, 0, 1)},
        {"quinella 5-5", entry(4, 11, 3, 5, 5, 0, 1)},
        {"win with a second horse", entry(4, 11, 0, 5, 6, 0, 1)},
        {"place with a third horse", entry(4, 11, 1, 5, 0, 6, 1)},
        {"bracket 9-12", entry(4, 11, 2, 9, 12, 0, 1)},
        {"wide 3-19", entry(4, 11, 4, 3, 19, 0, 1)},
        {"exacta 7>7", entry(4, 11, 5, 7, 7, 0, 1)},
        {"trifecta 1>1>2", entry(4, 11, 7, 1, 1, 2, 1)},
        {"trifecta 1>2>1", entry(4, 11, 7, 1, 2, 1, 1)},
        {"trio with two horses", entry(4, 11, 6, 1, 2, 0, 1)},
        {"trio 2-3-2", entry(4, 11, 6, 2, 3, 2, 1)},
        {"date 20081399", dated(entry(4, 11, 0, 5, 0, 0, 1), 20081399)},
        {"date 20070229", dated(entry(4, 11, 0, 5, 0, 0, 1), 20070229)},
        {"date 20080100", dated(entry(4, 11, 0, 5, 0, 0, 1), 20080100)},
    };
    char receipt[64];
    for (const auto& c : cases) {
        VoteEntry e[2] = {entry(4, 11, 0, 3, 0, 0, 1), c.e};
        e[0].result = e[1].result = 9;
        EXPECT_EQ(TFWAGER_Bet(receipt, kId, kSub, kPin, kPars, 2, e), 0) << c.name;
        EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1140) << c.name;
        EXPECT_EQ(e[0].result, 9) << c.name;
        EXPECT_EQ(e[1].result, 9) << c.name;
    }
    // Position 1000 has no three-digit form: it would be sent as 000.
    std::vector<VoteEntry> list(1001, entry(4, 11, 0, 5, 0, 0, 0));
    list[1000].units = 1;
    EXPECT_EQ(TFWAGER_Bet(receipt, kId, kSub, kPin, kPars, 1001, list.data()), 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1140);
    char code[28] = "x";
    EXPECT_STREQ(TFWAGER_MakeBetCode2(code, 1000, &list[1000]), "");
    EXPECT_TRUE(s.requests_to("/pw_070_i.cgi").empty());

    // The edges that are bets: a bracket pair of one bracket, 29 February of
    // a leap year, position 999.
    list[999] = entry(4, 11, 2, 8, 8, 0, 1);
    list[998] = dated(entry(4, 11, 6, 16, 17, 18, 1), 20080229);
    ASSERT_EQ(TFWAGER_Bet(receipt, kId, kSub, kPin, kPars, 1000, list.data()), 1) << wagertest::last_error_text();
    auto votes = s.requests_to("/pw_070_i.cgi");
    ASSERT_EQ(votes.size(), 1u);
    EXPECT_EQ(votes[0].term("01"), TFWAGER_MakeBetCode2(code, 998, &list[998]));
    EXPECT_EQ(votes[0].term("02").substr(0, 4), "1999");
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
