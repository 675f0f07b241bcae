/*
 * Runs the ZWRAS_ dial-up calls against a scripted service, so that phone book, dialing and
 * hang-up paths run with chosen results. The fixture installs the script through net::set_dialup
 * before each of its tests. A test then sets return codes on the script, makes ZWRAS_ calls, and
 * checks the return value, the last error and the log of what reached the service. The last test
 * works without the fixture and sees the behaviour with no script installed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/dialup.h"
#include "tfwire.h"

namespace {

// A scripted dial-up service: a phone book and connection states.
class ScriptedDialup : public net::Dialup {
public:
    std::vector<std::string> book{"Provider A", "Provider B", "Provider C"};
    std::vector<net::DialHandle> active;
    int entries_rc = net::kRasOk;
    int connections_rc = net::kRasOk;
    int dial_rc = net::kRasOk;
    // Number of coming hang-ups to refuse; each refusal is logged, counts this down and leaves the
    // connection in active.
    int hang_up_failures = 0;
    std::vector<std::string> log;

    int entries(std::vector<std::string>& names) override {
        names = book;
        return entries_rc;
    }
    int connections(std::vector<net::DialHandle>& a) override {
        a = active;
        return connections_rc;
    }
    int dial_params(net::DialParams& p) override {
        p.user = "user";
        p.password = "pw";
        log.push_back("params " + p.entry);
        return net::kRasOk;
    }
    int dial(const net::DialParams& p, net::DialHandle& h) override {
        log.push_back("dial " + p.entry + " as " + p.user);
        // The handle is set even when dial_rc is a failure, which lets FailuresAndStops see "hang
        // up 42" after a failed dial. Only a successful dial enters active.
        h = 42;
        if (dial_rc == net::kRasOk) active.push_back(h);
        return dial_rc;
    }
    int hang_up(net::DialHandle h) override {
        log.push_back("hang up " + std::to_string(h));
        if (hang_up_failures > 0) {
            --hang_up_failures;
            return net::kRasPortNotAvailable;
        }
        std::erase(active, h);
        return net::kRasOk;
    }
    void settle_after_hang_up() override { log.push_back("settle"); }
};

class Ras : public ::testing::Test {
protected:
    void SetUp() override {
        net::set_dialup(&ras_);
        ZW_ResetLastError();
    }
    void TearDown() override {
        // Must run while the script is still installed: mode 1 ends what the test left connected,
        // so no connection mark reaches the next test.
        ZWRAS_DisconnectNetwork(1);
        net::set_dialup(nullptr);
    }
    ScriptedDialup ras_;
};

// Global because the callback is a plain function with no context argument; a test using it resets
// it first.
int g_messages = 0;
int count_messages(int code, int, int, const char*) {
    EXPECT_EQ(code, 3001);
    ++g_messages;
    return 0;
}
int stop_dialing_at_once(int, int, int, const char*) { return 1; }

TEST_F(Ras, PhoneBookEntries) {
    EXPECT_EQ(ZWRAS_GetDialupName(nullptr, 0), 3);
    // Room for three slots but a count of 2, so the 'x' filling shows whether the third slot was
    // written.
    std::vector<char> slots(3 * kDialupNameSlot, 'x');
    EXPECT_EQ(ZWRAS_GetDialupName(slots.data(), 2), 2);
    EXPECT_STREQ(slots.data(), "Provider A");
    EXPECT_STREQ(slots.data() + kDialupNameSlot, "Provider B");
    EXPECT_EQ(slots[2 * kDialupNameSlot], 'x');  // count respected
    ras_.entries_rc = net::kRasNotEnoughMemory;
    EXPECT_EQ(ZWRAS_GetDialupName(nullptr, 0), -1);
    EXPECT_EQ(ZW_GetLastError(nullptr), 1010);
    ras_.entries_rc = 600;
    EXPECT_EQ(ZWRAS_GetDialupName(nullptr, 0), -1);
    EXPECT_EQ(ZW_GetLastError(nullptr), 2006);
}

TEST_F(Ras, DialAndHangUp) {
    g_messages = 0;
    EXPECT_EQ(ZWRAS_ConnectNetwork("Provider A", count_messages), 1);
    EXPECT_EQ(g_messages, 2);
    EXPECT_EQ(ras_.active.size(), 1u);
    EXPECT_EQ(ZWRAS_DisconnectNetwork(0), 1);
    EXPECT_TRUE(ras_.active.empty());
    EXPECT_EQ(ras_.log, (std::vector<std::string>{"params Provider A", "dial Provider A as user", "hang up 42"}));
    EXPECT_EQ(ZWRAS_DisconnectNetwork(0), 1);  // nothing left: nothing touched
    EXPECT_EQ(ras_.log.size(), 3u);
}

// With handle 7 already up, connecting reports success with error 2023 and dials nothing, so a
// mode 0 disconnect has nothing of its own to end.
TEST_F(Ras, AnotherConnectionIsLeftAlone) {
    ras_.active = {7};
    EXPECT_EQ(ZWRAS_ConnectNetwork("Provider A", nullptr), 1);
    EXPECT_EQ(ZW_GetLastError(nullptr), 2023);
    EXPECT_EQ(ZWRAS_DisconnectNetwork(0), 1);
    EXPECT_EQ(ras_.active, std::vector<net::DialHandle>{7});
    EXPECT_TRUE(ras_.log.empty());
}

TEST_F(Ras, FailuresAndStops) {
    EXPECT_EQ(ZWRAS_ConnectNetwork("", nullptr), 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 2005);
    EXPECT_EQ(ZWRAS_ConnectNetwork("Provider A", stop_dialing_at_once), 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 10);
    EXPECT_TRUE(ras_.active.empty());

    ras_.dial_rc = 680;
    EXPECT_EQ(ZWRAS_ConnectNetwork("Provider A", nullptr), 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 2008);
    EXPECT_EQ(ras_.log.back(), "hang up 42");
    ras_.dial_rc = net::kRasNotEnoughMemory;
    EXPECT_EQ(ZWRAS_ConnectNetwork("Provider A", nullptr), 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 1010);

    // dial_rc still holds the memory error here, so getting 2003 rather than 1010 shows that
    // connections are queried before dialing.
    ras_.connections_rc = 600;
    EXPECT_EQ(ZWRAS_ConnectNetwork("Provider A", nullptr), 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 2003);
}

TEST_F(Ras, HangUpRetriesOnceThenModeOneCleansUp) {
    ASSERT_EQ(ZWRAS_ConnectNetwork("Provider A", nullptr), 1);
    // Two refusals use up the first try and its retry, so the mode 1 call below succeeds at its
    // first hang-up.
    ras_.hang_up_failures = 2;
    EXPECT_EQ(ZWRAS_DisconnectNetwork(0), 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 2009);
    ras_.log.clear();
    // The mark is kept: mode 1 hangs up every connection.
    EXPECT_EQ(ZWRAS_DisconnectNetwork(1), 1);
    EXPECT_EQ(ras_.log, (std::vector<std::string>{"hang up 42", "settle"}));
    EXPECT_TRUE(ras_.active.empty());
}

TEST(RasStandIn, NoEntriesNoConnection) {
    EXPECT_EQ(ZWRAS_GetDialupName(nullptr, 0), 0);
    EXPECT_EQ(ZWRAS_ConnectNetwork("anything", nullptr), 0);
    EXPECT_EQ(ZW_GetLastError(nullptr), 2008);
    EXPECT_EQ(ZWRAS_DisconnectNetwork(1), 1);
}

}  // namespace
