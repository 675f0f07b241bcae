// Account and session values never reach a file: the loopback service's
// pages echo them in links and scripts, and every file the client writes is
// searched for them. Every file is its owner's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "betting_service.h"
#include "win/clock.h"
#include "win/msgbox.h"

using wagertest::kId;
using wagertest::kPars;
using wagertest::kPin;
using wagertest::kSub;
using wagertest::Service;
namespace fs = std::filesystem;

TEST(WagerSecrets, WrittenFilesHoldNoAccountOrSessionValue) {
    Service s;
    win::FixedClock clock(2008, 1, 14, 18);
    WagerBetRace races[8] = {};
    ASSERT_EQ(TFWAGER_GetBetRaces(1, 2008, kId, kSub, kPin, kPars, races, 8), 4) << wagertest::last_error_text();
    char vote[128], info[128];
    ASSERT_EQ(TFWAGER_PATLogin(kId, kSub, kPin, kPars, vote), 1) << wagertest::last_error_text();
    ASSERT_EQ(TFWAGER_Login(kId, info), 1) << wagertest::last_error_text();
    s.cmd("RACE 50818a 10 7 0 1520");
    ASSERT_EQ(TFWAGER_GetOdds(kId, "200801140501081010", 1), 1) << wagertest::last_error_text();
    ASSERT_EQ(TFWAGER_GetWeightInfo(kId, "200801140501081010"), 1) << wagertest::last_error_text();
    WagerBetRace meeting{};
    meeting.place = 5, meeting.kai = 1, meeting.nichi = 8, meeting.race = 1, meeting.date = 20080114;
    ASSERT_EQ(TFWAGER_GetRefund(kId, &meeting, 1), 1) << wagertest::last_error_text();

    // A reply in no code set, saved for support, that echoes the sessions.
    auto old = win::set_message_box_hook([](void*, std::string_view, std::string_view, unsigned) { return win::id_yes; });
    auto saved = s.dir() / "saved.dat";
    tfwager::set_save_name_hook([&] { return saved.string(); });
    void* reply = nullptr;
    EXPECT_EQ(TFWAGER_GetData(1, (s.base() + "/raw/binary").c_str(), &reply), 0);
    tfwager::set_save_name_hook({});
    win::set_message_box_hook(old);

    const std::vector<std::string> secrets = {kId,   kSub,  kPin,  kPars, TFWAGER_GetParameter("u"),
                                              "ZJ1", "NM1", vote,  info,  "SECRETU"};
    ASSERT_EQ(std::string(TFWAGER_GetParameter("u")), "U1");
    std::vector<fs::path> files = {saved};
    for (const auto& f : fs::directory_iterator(s.cache())) files.push_back(f.path());
    EXPECT_EQ(files.size(), 5u) << "menu, odds, weights, refunds and the saved reply, no temporary left";
    for (const auto& f : files) {
        struct stat st {};
        ASSERT_EQ(stat(f.c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << f;
        std::string data = wagertest::slurp(f);
        EXPECT_FALSE(data.empty()) << f;
        for (const auto& v : secrets) EXPECT_EQ(data.find(v), std::string::npos) << f << " holds " << v;
    }
    // The echoes were there to be masked.
    std::string menu = wagertest::slurp(s.cache() / "tfwager2008.html");
    EXPECT_NE(menu.find("var acct = \"********\""), std::string::npos);
    EXPECT_NE(menu.find("?u=**&zj=***&nm=***&i=********\""), std::string::npos);
    EXPECT_NE(wagertest::slurp(saved).find("v=\"**\";w=\"**\""), std::string::npos);
}

// Session values the client no longer holds (a purchase-limit call replaces
// zj; a failed vote login drops the vote session) are still masked in a reply
// saved afterwards, where the service echoes the old ones.
TEST(WagerSecrets, ReplacedSessionValuesStayMasked) {
    Service s;
    WagerBetRace races[8] = {};
    ASSERT_EQ(TFWAGER_GetBetRaces(1, 2008, kId, kSub, kPin, kPars, races, 8), 4) << wagertest::last_error_text();
    ASSERT_EQ(std::string(TFWAGER_GetParameter("zj")), "ZJ1");
    char vote[128];
    ASSERT_EQ(TFWAGER_PATLogin(kId, kSub, kPin, kPars, vote), 1) << wagertest::last_error_text();
    const std::string old_vote = vote;
    ASSERT_EQ(TFWAGER_GetBalanceAtBank(kId), 12300) << wagertest::last_error_text();
    ASSERT_EQ(std::string(TFWAGER_GetParameter("zj")), "ZJ2");
    EXPECT_EQ(TFWAGER_PATLogin(kId, kSub, "0000", kPars, vote), 0);

    auto old = win::set_message_box_hook([](void*, std::string_view, std::string_view, unsigned) { return win::id_yes; });
    auto saved = s.dir() / "saved.dat";
    tfwager::set_save_name_hook([&] { return saved.string(); });
    void* reply = nullptr;
    EXPECT_EQ(TFWAGER_GetData(1, (s.base() + "/raw/binary").c_str(), &reply), 0);
    tfwager::set_save_name_hook({});
    win::set_message_box_hook(old);

    std::string data = wagertest::slurp(saved);
    ASSERT_FALSE(data.empty());
    for (const std::string& v : {std::string("ZJ1"), std::string("ZJ2"), old_vote})
        EXPECT_EQ(data.find(v), std::string::npos) << "holds " << v;
    EXPECT_NE(data.find("&zj=***&"), std::string::npos) << data.substr(32);
    EXPECT_NE(data.find("v=\"" + std::string(old_vote.size(), '*') + "\""), std::string::npos) << data.substr(32);
}

// The kept menu page is read back to the same races even when a PIN equals
// digits of the race data: those lines are kept exact, the rest is masked.
TEST(WagerSecrets, TheKeptMenuReadsBackTheSameRaces) {
    Service s;
    ASSERT_EQ(s.cmd("ACCOUNT 12345678 5555 9876"), "OK");
    WagerBetRace online[8] = {}, offline[8] = {};
    ASSERT_EQ(TFWAGER_GetBetRaces(1, 2008, kId, kSub, "5555", kPars, online, 8), 4) << wagertest::last_error_text();
    ASSERT_EQ(TFWAGER_GetBetRaces(0, 2008, nullptr, nullptr, nullptr, nullptr, offline, 8), 4)
        << wagertest::last_error_text();
    EXPECT_EQ(std::memcmp(online, offline, sizeof online), 0);
    std::string menu = wagertest::slurp(s.cache() / "tfwager2008.html");
    EXPECT_NE(menu.find("var pin = \"****\""), std::string::npos);
    EXPECT_EQ(menu.find(kSub), std::string::npos);
}
