// Tickets settled against refund records the client read from the loopback
// betting service: the day's list from its vote menu (with scratches), the
// refunds from its refund page.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "betting_service.h"
#include "tfbets/bet_races.h"
#include "tfbets/settle.h"
#include "win/clock.h"

using wagertest::Service;

namespace {

// 東京 (course 04, the service's 5) 1回8日, 2008-01-14.
constexpr const char* kId = "AB12CD34";
// Decimal yyyymmdd, so it prints as the eight date digits of a ticket line and compares directly
// with the record's date(). The fixed clock and the prefix given to complete_bet_races must name
// the same day.
constexpr int kDay = 20080114;

// Lays the text over the record from byte 4 on, leaving the first four bytes as they were. The 31
// characters are copied without a terminator; a shorter line leaves zeros behind it.
_tagBUYTICKETREC ticket(const std::string& line) {
    _tagBUYTICKETREC t{};
    t.NO = 77;
    std::memcpy(reinterpret_cast<char*>(&t) + 4, line.data(), std::min<std::size_t>(line.size(), 31));
    return t;
}

// Number, RaceCode of the meeting's race, kind, horses, units.
std::string line(int race, int kind, int a, int b, int c, int units) {
    // The fields add up to 8+2+8+2+1+2+2+2+4 = 31 characters. line(4, 4, 5, 9, 0, 2) gives
    // 00000001 04 20080114 04 4 05 09 00 0002 without the spaces. Units must stay at 9999 or
    // below: 10000 would take five digits, and ticket() would cut the last one and leave 1000.
    char buf[40];
    std::snprintf(buf, sizeof buf, "00000001%02d%08d%02d%d%02d%02d%02d%04d", 4, kDay, race, kind, a, b, c, units);
    return buf;
}

// Brings a whole race day through the client: the service gets a menu, the client reads it into
// races_, complete_bet_races ties the entries to racecourse codes, and the refunds are then
// fetched for that list. races_[i] is race i+1, which the record test relies on when it indexes
// the list.
class RaceDaySettle : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_unique<win::FixedClock>(2008, 1, 14, 18);
        service_ = std::make_unique<Service>();
        // The menu: races with scratches as each case needs.
        service_->cmd("MEETING 5 1 8");
        // With 16 runners each frame holds two horses, so 7 is in frame 4 and 16 in frame 8. With
        // 17 the extra horse goes to frame 8, which then holds 15, 16 and 17.
        struct Menu {
            int race, runners;
            const char* scratched;
        } menu[] = {
            {1, 16, "7"},   // frame 4 left with one horse
            {2, 16, "16"},  // frame 8 left with one
            {3, 17, "17"},  // frame 8 keeps two of three
            {4, 18, "-"},   {5, 18, "-"}, {6, 12, "-"}, {7, 10, "-"},
        };
        for (const Menu& m : menu)
            ASSERT_EQ(service_->cmd("MENURACE 0 " + std::to_string(m.race) + " 1530 " + std::to_string(m.runners) +
                                    " 0 ff " + m.scratched),
                      "OK");
        // Room for 16 entries is offered, then the list is cut to the seven filled in, so that
        // races 8 and 9 are really absent from it and not blank entries.
        races_.resize(16);
        int n = TFWAGER_GetBetRaces(1, 2008, kId, "12345678", "7319", "9876", races_.data(), 16);
        ASSERT_EQ(n, 7) << wagertest::last_error_text();
        races_.resize(7);
        // The prefix is the racecourse code 04 and the day, the same ten characters that line()
        // puts before the race number. It links the service's place 5 to the tickets' course 4.
        tfbets::complete_bet_races(races_, 2008, [](char* prefix, int, int, int, int) {
            std::strcpy(prefix, "0420080114");
            return 1;
        });
        // Refunds: races 1-5, 7 cancelled, 8 (not listed); race 6 has none.
        auto file = service_->dir() / "refunds.txt";
        std::ofstream out(file, std::ios::binary);
        const char* meeting = "50818";
        // The kinds here are numbered differently from those of the tickets: ワイド is 3 here and 4
        // on a ticket, 馬連 5 and 3, 馬単 6 and 5, ３連単 8 and 7. 単勝 (0) and 枠連 (2) agree. Yen are per
        // 100 yen, which is one unit.
        auto pay = [&](int race, int kind, const char* combination, const char* yen) {
            out << meeting << ' ' << race << ' ' << kind << ' ' << combination << ' ' << yen << '\n';
        };
        pay(1, 0, "3", "450");
        pay(1, 2, "4-5", "1,230");
        pay(2, 0, "1", "200");
        pay(2, 2, "8-8", "3,310");
        pay(3, 0, "2", "260");
        pay(3, 2, "8-8", "2,870");
        // A dead heat for third: seven ワイド pairs; 馬単 and 馬連 apart.
        pay(4, 0, "5", "300");
        const char* wide[7] = {"05-09", "02-05", "02-09", "05-11", "09-11", "02-11", "11-14"};
        // Every pair pays a different sum, 500 to 560, so a value read from the wrong slot shows
        // up.
        for (int i = 0; i < 7; ++i) pay(4, 3, wide[i], std::to_string(500 + 10 * i).c_str());
        pay(4, 5, "05-09", "1,110");
        pay(4, 6, "09-05", "2,640");
        pay(4, 6, "05-09", "2,220");
        pay(5, 0, "1", "9,990");
        pay(5, 8, "01-02-03", "2,147,400");
        out << meeting << " 7 C\n";
        pay(8, 0, "6", "330");
        // Closing flushes the buffered lines; the service is told to read the file right after.
        out.close();
        ASSERT_EQ(service_->cmd("REFUNDS " + file.string()), "OK");
        ASSERT_EQ(TFWAGER_GetRefund(kId, races_.data(), static_cast<int>(races_.size())), 1)
            << wagertest::last_error_text();
    }
    void TearDown() override {
        // The service goes first, while the clock is still fixed.
        service_.reset();
        clock_.reset();
    }
    std::unique_ptr<win::FixedClock> clock_;
    std::unique_ptr<Service> service_;
    std::vector<WagerBetRace> races_;
};

}  // namespace

TEST_F(RaceDaySettle, TicketsAgainstTheDaysRefunds) {
    using S = tfbets::Settlement;
    // value is in yen: a returned ticket gives back its stake (3 units, 300), a winning one units
    // times the refund (2 units at 1,230, 2460), a lost one 0. -1 means no refund record, which is
    // not the same as lost.
    struct Case {
        const char* name;
        std::string line;
        S::State state;
        long long value;
        const char* mark;
    } cases[] = {
        {"枠連 4-4 of 16, one of frame 4 scratched: returned", line(1, 2, 4, 4, 0, 3), S::returned, 300, "戻"},
        {"枠連 4-5 of 16, one of frame 4 left: stands", line(1, 2, 4, 5, 0, 2), S::valid, 2460, "○"},
        {"枠連 8-8 of 16, one of frame 8 scratched: returned", line(2, 2, 8, 8, 0, 1), S::returned, 100, "戻"},
        {"枠連 8-8 of 17, two of frame 8 left: pays", line(3, 2, 8, 8, 0, 1), S::valid, 2870, "○"},
        {"馬連 with the scratched horse: returned", line(1, 3, 3, 7, 0, 5), S::returned, 500, "戻"},
        {"ワイド reads its own block", line(4, 4, 5, 9, 0, 2), S::valid, 1000, "○"},
        {"ワイド: a dead heat's seventh pair", line(4, 4, 11, 14, 0, 1), S::valid, 560, "○"},
        {"馬連 beside ワイド", line(4, 3, 5, 9, 0, 1), S::valid, 1110, "○"},
        {"馬単 reads block 4", line(4, 5, 9, 5, 0, 1), S::valid, 2640, "○"},
        {"馬単 the other way", line(4, 5, 5, 9, 0, 1), S::valid, 2220, "○"},
        {"単勝 lost", line(4, 0, 6, 0, 0, 1), S::valid, 0, "×"},
        {"9999 units of the big ３連単", line(5, 7, 1, 2, 3, 9999), S::valid, 9999LL * 2147400, "○"},
        {"no record: -1", line(6, 0, 1, 0, 0, 1), S::valid, -1, "－"},
        {"cancelled race: stake back", line(7, 1, 2, 0, 0, 4), S::returned, 400, "戻"},
        {"unlisted race that pays", line(8, 0, 6, 0, 0, 2), S::unlisted, 660, "○"},
        {"unlisted race lost", line(8, 0, 4, 0, 0, 2), S::unlisted, 0, "×"},
        {"unlisted without a record", line(9, 0, 4, 0, 0, 2), S::unlisted, -1, "－"},
    };
    std::vector<tfbets::Settlement> all;
    long long returned = 0, stake = 0;
    for (const Case& c : cases) {
        const _tagBUYTICKETREC t = ticket(c.line);
        const tfbets::Settlement s = tfbets::settle_ticket(races_, t);
        EXPECT_EQ(s.state, c.state) << c.name;
        EXPECT_EQ(s.value, c.value) << c.name;
        EXPECT_STREQ(s.mark(), c.mark) << c.name;
        EXPECT_EQ(t.NO, 77) << c.name << ": the sequence number stays";
        // ticket_return needs a listed race and a refund record, so unlisted and unsettled tickets
        // are left out of this second calculation.
        if (s.race && s.settled()) {
            EXPECT_EQ(tfbets::ticket_return(t, *s.race, s.refund), c.value) << c.name;
        }
        all.push_back(s);
        stake += s.stake;
        // The -1 of an unsettled ticket must not lower the sum.
        if (s.value > 0) returned += s.value;
    }
    const tfbets::TicketTotals totals = tfbets::total_tickets(all);
    EXPECT_EQ(totals.tickets, static_cast<int>(std::size(cases)));
    EXPECT_EQ(totals.stake, stake);
    // The two without a record are the tickets on races 6 and 9.
    EXPECT_EQ(totals.settled, static_cast<int>(std::size(cases)) - 2);
    EXPECT_EQ(totals.returned, returned);
    // The ３連単 ticket alone returns 9999 * 2147400 = 21471852600, about ten times INT_MAX.
    EXPECT_GT(totals.returned, static_cast<long long>(INT_MAX)) << "64-bit totals";
}

TEST_F(RaceDaySettle, TheRecordReader) {
    // A reader over a null record answers zeros, so callers may ask for counts and yen before
    // checking present().
    const tfbets::RefundRecord none(nullptr);
    EXPECT_FALSE(none.present());
    EXPECT_EQ(none.count(tfbets::RefundKind::wide), 0);
    EXPECT_EQ(none.yen_of(tfbets::RefundKind::win, 5), 0);

    const tfbets::RefundRecord r4(TFWAGER_GetRefundData(&races_[3]));
    ASSERT_TRUE(r4.present());
    EXPECT_EQ(r4.date(), kDay);
    EXPECT_EQ(r4.place(), 5);
    EXPECT_EQ(r4.race(), 4);
    EXPECT_FALSE(r4.cancelled());
    EXPECT_EQ(r4.count(tfbets::RefundKind::wide), 7);
    EXPECT_EQ(r4.count(tfbets::RefundKind::exacta), 2);
    // A kind without refunds counts 0 although the record itself is present.
    EXPECT_EQ(r4.count(tfbets::RefundKind::bracket), 0) << "発売なし";
    // Indexes start at 0, so 6 is the seventh pair, and a pair is coded as 11*100 + 14.
    EXPECT_EQ(r4.code(tfbets::RefundKind::wide, 6), 1114);
    EXPECT_EQ(r4.yen(tfbets::RefundKind::wide, 6), 560);
    EXPECT_EQ(r4.placed(1, 0), 5);

    // A cancelled race does have a record, while race 6, which got no refund line, has none.
    const tfbets::RefundRecord r7(TFWAGER_GetRefundData(&races_[6]));
    ASSERT_TRUE(r7.present());
    EXPECT_TRUE(r7.cancelled());
    EXPECT_EQ(tfbets::RefundRecord(TFWAGER_GetRefundData(&races_[5])).present(), false);
}

TEST(RaceDaySettlePlaces, OneMapBothWays) {
    // Racecourse codes 0 京都 .. 9 函館 against the service's 1 札幌 .. 10 小倉.
    const int expected[10] = {8, 9, 7, 10, 5, 6, 3, 4, 1, 2};
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(tfbets::bet_place_of_racecourse(c), expected[c]) << c;
        EXPECT_EQ(std::stoi(tfbets::racecourse_of_bet_place(expected[c])), c) << c;
    }
    // Service places start at 1, so 0 can tell that a code has no place.
    EXPECT_EQ(tfbets::bet_place_of_racecourse(-1), 0);
    EXPECT_EQ(tfbets::bet_place_of_racecourse(10), 0);
}
