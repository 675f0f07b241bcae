// Weight and refund pages into the cache files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "betting_service.h"
#include "win/clock.h"

using wagertest::Service;
namespace fs = std::filesystem;

TEST(WagerWeights, TheWeightFile) {
    Service s;
    s.cmd("RACE 50818a 10 7 0 1520");
    ASSERT_EQ(TFWAGER_GetWeightInfo("AB12CD34", "200801140501081010"), 1) << wagertest::last_error_text();
    std::string w = wagertest::slurp(s.cache() / "w50818a.pat");
    ASSERT_EQ(w.size(), 270u);
    EXPECT_EQ(w.substr(0, 22), "20080114東京2008010810");
    EXPECT_EQ(w.substr(88, 10), "01 443041 ");
    EXPECT_EQ(w.substr(98, 10), "02 446122 ");
    EXPECT_EQ(w.substr(108, 10), "03 449003 ");
    EXPECT_EQ(w.substr(148, 10), "07        ");
    EXPECT_EQ(w.substr(268), " \n");
    s.cmd("RACE 50818c 10 - W 1520");
    EXPECT_EQ(TFWAGER_GetWeightInfo("AB12CD34", "200801140501081210"), 1);
    EXPECT_FALSE(std::filesystem::exists(s.cache() / "w50818c.pat"));
}

TEST(WagerRefund, FinishingPlacesAndTwoMeetings) {
    Service s;
    win::FixedClock clock(2008, 1, 14, 18);
    WagerBetRace r[4] = {};
    auto set = [](WagerBetRace& x, int place, int race, int date) {
        x.place = static_cast<std::uint8_t>(place), x.kai = 1, x.nichi = 8, x.race = static_cast<std::uint8_t>(race), x.date = date;
    };
    set(r[0], 5, 1, 20080114);
    set(r[1], 5, 2, 20080114);
    set(r[2], 8, 1, 20080114);
    set(r[3], 6, 1, 20080115);  // tomorrow: not fetched
    ASSERT_EQ(TFWAGER_GetRefund("AB12CD34", r, 4), 2) << wagertest::last_error_text();
    EXPECT_EQ(s.requests_to("/p/s").size(), 3u);  // login and two meetings
    auto rec = [&](int place, int race) {
        WagerBetRace q{};
        q.place = static_cast<std::uint8_t>(place), q.race = static_cast<std::uint8_t>(race), q.date = 20080114;
        return reinterpret_cast<const unsigned char*>(TFWAGER_GetRefundData(&q));
    };
    const unsigned char* r1 = rec(5, 1);
    ASSERT_NE(r1, nullptr);
    std::int32_t v;
    std::memcpy(&v, r1 + 8, 4);
    EXPECT_EQ(v, 7);
    std::memcpy(&v, r1 + 12, 4);
    EXPECT_EQ(v, 1230);
    EXPECT_EQ(r1[578], 7);
    EXPECT_EQ(r1[585], 3);
    EXPECT_EQ(r1[592], 12);
    const unsigned char* r2 = rec(5, 2);  // dead heat for first
    EXPECT_EQ(r2[578], 5);
    EXPECT_EQ(r2[579], 9);
    EXPECT_EQ(r2[585], 0);
    EXPECT_EQ(r2[592], 2);
    const unsigned char* r3 = rec(5, 3);  // two place entries
    EXPECT_EQ(r3[578], 4);
    EXPECT_EQ(r3[585], 1);
    EXPECT_EQ(r3[592], 6);
    EXPECT_EQ(r3[568 + 2], 0) << "発売なし";
    const unsigned char* r4 = rec(5, 4);
    EXPECT_EQ(r4[6], 1);
    EXPECT_NE(rec(8, 1), nullptr);
    WagerBetRace other{};
    other.place = 5, other.race = 1, other.date = 20080113;
    EXPECT_EQ(TFWAGER_GetRefundData(&other), nullptr);
    other.place = 11;
    EXPECT_EQ(TFWAGER_GetRefundData(&other), nullptr);
    EXPECT_EQ(std::filesystem::file_size(s.cache() / "tfwagerrf.pat"), 72000u);
}

// A value that does not fit its field is a page the client does not
// understand (1020), never another number in the file.
TEST(WagerUnfit, OddsBeyondTheirFieldFailTheKind) {
    Service s;
    const char* key = "200801140501081003";  // 3 runners of 2008: no bracket odds
    struct Row {
        long long shift;  // tenths added to every odds value; horse 3's win odds are 4.6 before it
        int rc;
    } rows[] = {
        {9953, 1},          // 999.9, the largest that fits five bytes
        {9954, 0},          // 1000.0
        {12299, 0},         // 1234.5
        {999999999953, 0},  // 99999999999.9
    };
    std::string written;
    for (const auto& r : rows) {
        ASSERT_EQ(s.cmd("RACE 50818a 3 - 0 1520 " + std::to_string(r.shift)), "OK");
        EXPECT_EQ(TFWAGER_GetOdds("AB12CD34", key, 1), r.rc) << r.shift;
        std::string file = wagertest::slurp(s.cache() / "a50818a.pat");
        if (r.rc) {
            EXPECT_EQ(file.substr(142 + 18 * 2, 8), "003999.9") << r.shift;
            written = file;
        } else {
            EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1020) << r.shift;
            EXPECT_EQ(file, written) << r.shift << ": the older file stays";
        }
    }
}

TEST(WagerUnfit, WeightsBeyondTheirFieldFailThePage) {
    Service s;
    s.cmd("RACE 50818a 10 - 0 1520");
    struct Row {
        const char* weight;
        const char* change;
        int rc;
        const char* slot;
    } rows[] = {
        {"999", "+99", 1, "01 999991 "},
        {"1234", "+4", 0, nullptr},
        {"99999999999", "+4", 0, nullptr},
        {"480", "-999", 0, nullptr},
        {"480", "+100", 0, nullptr},
    };
    for (const auto& r : rows) {
        std::filesystem::remove(s.cache() / "w50818a.pat");
        s.cmd(std::string("SET weight1 ") + r.weight);
        s.cmd(std::string("SET change1 ") + r.change);
        std::string name = std::string(r.weight) + " " + r.change;
        EXPECT_EQ(TFWAGER_GetWeightInfo("AB12CD34", "200801140501081010"), r.rc) << name;
        std::string w = wagertest::slurp(s.cache() / "w50818a.pat");
        if (r.rc) {
            EXPECT_EQ(w.substr(88, 10), r.slot) << name;
        } else {
            EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1020) << name;
            EXPECT_TRUE(w.empty()) << name;
        }
    }
}

TEST(WagerUnfit, RefundsBeyondTheirFieldFailTheTable) {
    Service s;
    win::FixedClock clock(2008, 1, 14, 18);
    WagerBetRace r{};
    r.place = 5, r.kai = 1, r.nichi = 8, r.race = 1, r.date = 20080114;
    // A payout of 99,999,999,999 yen; winners numbered 300 to 302.
    for (const char* set : {"big", "horses300"}) {
        s.cmd(std::string("SET refund ") + set);
        EXPECT_EQ(TFWAGER_GetRefund("AB12CD34", &r, 1), 0) << set;
        EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1020) << set;
    }
    s.cmd("SET refund normal");
    EXPECT_EQ(TFWAGER_GetRefund("AB12CD34", &r, 1), 1) << wagertest::last_error_text();
}

TEST(WagerUnfit, ALimitCellThatIsNoAmountFails) {
    Service s;
    struct Row {
        const char* balance;
        int amount;
    } rows[] = {{"normal", 12300}, {"huge", -1}, {"date", -1}};
    for (const auto& r : rows) {
        s.cmd(std::string("SET balance ") + r.balance);
        EXPECT_EQ(TFWAGER_GetBalanceAtBank("AB12CD34"), r.amount) << r.balance;
        EXPECT_EQ(TFWAGER_GetLastError(nullptr), r.amount < 0 ? 1020 : 0) << r.balance;
    }
}

// The race card in UTF-8: refused, not read as Shift-JIS with its cells run
// together.
TEST(WagerWeights, AUtf8RaceCardIsRefused) {
    Service s;
    s.cmd("RACE 50818a 10 - 0 1520");
    s.cmd("SET utf8 on");
    EXPECT_EQ(TFWAGER_GetWeightInfo("AB12CD34", "200801140501081010"), 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1020);
    EXPECT_FALSE(std::filesystem::exists(s.cache() / "w50818a.pat"));
}

// The refund table read from one cache folder is that folder's: once
// another folder is set, a race is looked up in the new folder's table (here
// none: no refund yet), and setting the first folder again reads it again.
TEST(WagerRefund, TheTableFollowsTheCacheFolder) {
    auto first = testsupport::scratch_dir("wagerfolder1"), second = testsupport::scratch_dir("wagerfolder2");
    std::string table(72000, '\0');
    // Race 1 of place 5 (record 48) on 2008-01-14: a 単勝 of horse 7 paying 1230.
    const std::size_t at = 600 * 48;
    auto put32 = [&](std::size_t where, std::int32_t v) {
        for (int i = 0; i < 4; ++i) table[where + static_cast<std::size_t>(i)] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
    };
    put32(at, 20080114);
    table[at + 4] = 5;
    table[at + 5] = 1;
    table[at + 568] = 1;
    put32(at + 8, 7);
    put32(at + 12, 1230);
    std::ofstream(first / "tfwagerrf.pat", std::ios::binary).write(table.data(), static_cast<std::streamsize>(table.size()));
    WagerBetRace q{};
    q.place = 5, q.race = 1, q.date = 20080114;
    TFWAGER_SetDataSavePath(first.c_str());
    ASSERT_NE(TFWAGER_GetRefundData(&q), nullptr);
    TFWAGER_SetDataSavePath(second.c_str());
    EXPECT_EQ(TFWAGER_GetRefundData(&q), nullptr);
    TFWAGER_SetDataSavePath(first.c_str());
    const char* rec = TFWAGER_GetRefundData(&q);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(std::memcmp(rec, table.data() + at, 600), 0);
    fs::remove_all(first);
    fs::remove_all(second);
}

// The refund table read back from the cache: a record holding what no
// refund page can give (a negative payout or combination, more than seven
// entries of a kind, another race's place, a flag that is neither 0 nor 1)
// is damaged, and its race has no refund yet: never a negative payout.
TEST(WagerRefund, ACacheRecordOutsideItsRangeIsNoRefund) {
    auto dir = testsupport::scratch_dir("wagerdamaged");
    TFWAGER_SetDataSavePath(dir.c_str());
    std::string table(72000, '\0');
    auto put32 = [&](std::size_t at, std::int32_t v) {
        for (int i = 0; i < 4; ++i) table[at + static_cast<std::size_t>(i)] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
    };
    // Race r of place 5: a 単勝 of horse 7 paying 1230, then the damage.
    auto race = [&](int r) -> std::size_t {
        const std::size_t at = static_cast<std::size_t>(600 * (4 * 12 + r - 1));
        put32(at, 20080114);
        table[at + 4] = 5;
        table[at + 5] = static_cast<char>(r);
        table[at + 568] = 1;
        put32(at + 8, 7);
        put32(at + 12, 1230);
        table[at + 578] = 7;
        return at;
    };
    const struct {
        int race;
        const char* what;
        std::function<void(std::size_t)> damage;
        bool sound;
    } cases[] = {
        {1, "sound", [](std::size_t) {}, true},
        {2, "a negative payout", [&](std::size_t at) { put32(at + 12, -1230); }, false},
        {3, "a negative combination", [&](std::size_t at) { put32(at + 8, -7); }, false},
        {4, "a negative payout past the count", [&](std::size_t at) { put32(at + 8 + 56 * 5 + 8 * 6 + 4, -1); }, false},
        {5, "eight entries of a kind", [&](std::size_t at) { table[at + 568 + 3] = 8; }, false},
        {6, "another race's place", [&](std::size_t at) { table[at + 4] = 6; }, false},
        {7, "a flag of 2", [&](std::size_t at) { table[at + 6] = 2; }, false},
        {8, "cancelled", [&](std::size_t at) {
             std::memset(&table[at + 8], 0, 592);
             table[at + 6] = 1;
         }, true},
        {9, "the largest payout", [&](std::size_t at) { put32(at + 12, 2147483647); }, true},
    };
    for (const auto& c : cases) c.damage(race(c.race));
    {
        std::ofstream out(dir / "tfwagerrf.pat", std::ios::binary);
        out.write(table.data(), static_cast<std::streamsize>(table.size()));
    }
    for (const auto& c : cases) {
        WagerBetRace q{};
        q.place = 5, q.race = static_cast<std::uint8_t>(c.race), q.date = 20080114;
        const char* rec = TFWAGER_GetRefundData(&q);
        if (!c.sound) {
            EXPECT_EQ(rec, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(rec, nullptr) << c.what;
        EXPECT_EQ(std::memcmp(rec, table.data() + 600 * (4 * 12 + c.race - 1), 600), 0) << c.what;
    }
    fs::remove_all(dir);
}
