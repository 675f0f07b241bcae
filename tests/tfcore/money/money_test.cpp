// The income book over a year of tickets on the sample world's races: every
// hit against the world's payouts to the yen, the year's totals as the sum
// of their rows, the series; and races of the copy changed by SQL for the
// edge cases (payouts, classes, names, meeting texts).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "entity_env.h"
#include "tfcore/KBet.h"
#include "tfcore/KMoney.h"
#include "tfcore/KUtil.h"
#include "zq_odbc.h"

namespace {

// A ticket line of the book: date, race code, kind, numbers (6), amount.
std::string ticket(const std::string& code, char kind, std::string numbers, int amount) {
    numbers.resize(6, '0');
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%s%c%s%04d\r\n", code.substr(2, 8).c_str(), code.c_str(), kind,
                  numbers.c_str(), amount);
    return buf;
}

class KMoneyWorld : public entitytest::WorldTest {
protected:
    // Lays the book and loads it into the process's ticket table.
    void load(const std::string& book) {
        put(user() / "kbet.dat", book);
        KBet b(&di_);
        ASSERT_EQ(b.rollback(), 0);
    }
    void sql(const std::string& text) { ASSERT_EQ(zqb_exec_once(get_current_hdbc(), text.c_str()), 0) << text; }
    static std::vector<KMoneyRecord> rows(KMoney& m, int list, int type) {
        std::vector<KMoneyRecord> out;
        for (int i = 0; i < m.getrecordcount(list, type); ++i) out.push_back(*m.getrecord(list, type, i));
        return out;
    }
};

}  // namespace

TEST_F(KMoneyWorld, EveryHitReturnsItsPayoutTimesTheAmountToTheYen) {
    const auto& w = coretest::world_model();
    // Every paid combination of every race, bought at amounts 1 to 97, and a
    // losing win ticket on the last finisher; the year's last race only loses.
    std::string book;
    struct Want {
        long long stake = 0, ret = 0;
    };
    std::map<std::pair<std::string, int>, Want> want;  // (race, type)
    std::set<int> days, months, places;
    std::set<std::string> races, lost;
    long long stake = 0, ret = 0;
    int i = 0;
    for (const auto& r : w.races) {
        const std::string code = r.race_code();
        const bool last = &r == &w.races.back();
        races.insert(code);
        days.insert(r.date);
        months.insert(r.date / 100);
        places.insert(r.place);
        if (!last)
            for (int k = 0; k < tfworld::kBetKinds; ++k)
                for (const auto& p : r.payouts[k]) {
                    const int amount = 1 + i++ % 97;
                    // The world writes a bracket pair one digit each; a
                    // ticket two digits each.
                    std::string numbers = k == tfworld::kBracket ? "0" + p.combo.substr(0, 1) + "0" + p.combo.substr(1)
                                                                 : p.combo;
                    book += ticket(code, static_cast<char>('0' + k), numbers, amount);
                    Want& x = want[{code, k + 1}];
                    x.stake += amount * 100;
                    x.ret += p.yen * amount;
                }
        else
            lost.insert(code);
        const auto& loser = w.runners[static_cast<size_t>(r.runners[static_cast<size_t>(r.order.back())])];
        char horse[3];
        std::snprintf(horse, sizeof horse, "%02d", loser.number);
        book += ticket(code, '0', horse, 3);
        want[{code, 1}].stake += 300;
    }
    for (auto& [key, x] : want) stake += x.stake, ret += x.ret;
    load(book);

    KMoney m(&di_);
    ASSERT_EQ(m.exec(w.races.front().year), 0);
    // By race and type: each row against the world.
    int typed = 0;
    for (int t = 1; t <= 8; ++t)
        for (const KMoneyRecord& r : rows(m, 0, t)) {
            SCOPED_TRACE(r.racecode + " type " + std::to_string(t));
            ++typed;
            auto it = want.find({r.racecode, t});
            ASSERT_NE(it, want.end());
            EXPECT_EQ(r.stakeyen, it->second.stake);
            EXPECT_EQ(r.returnyen, it->second.ret);
            EXPECT_EQ(r.stake * 10LL, it->second.stake);
            EXPECT_EQ(r.ret * 10, static_cast<double>(it->second.ret));
            EXPECT_EQ(r.profit * 10, static_cast<double>(it->second.ret - it->second.stake));
            EXPECT_EQ(r.count, 1);
            EXPECT_EQ(r.hits, it->second.ret > 0 ? 1 : 0);
            EXPECT_EQ(r.type, t);
        }
    EXPECT_EQ(typed, static_cast<int>(want.size()));
    EXPECT_EQ(m.getrecordcount(0, 0), typed);
    // The totals are the sums of their rows, to the yen.
    const int n = static_cast<int>(races.size());
    EXPECT_EQ(m.totalstake, KUtil::getyen(static_cast<unsigned>(stake / 10), 10));
    EXPECT_EQ(m.totalreturn, KUtil::getyen(static_cast<unsigned>(ret), 1));
    EXPECT_EQ(m.hitcount, n - 1);
    EXPECT_EQ(m.losscount, 1);
    EXPECT_EQ(m.hitrate, (n - 1) * 1000 / n);
    EXPECT_EQ(m.returnrate, static_cast<int>((ret * 2000 + stake) / (2 * stake)));
    for (int list : {0, 1, 2, 3, 4, 6, 7, 8}) {
        long long s = 0, rr = 0;
        for (const KMoneyRecord& r : rows(m, list, 0)) s += r.stakeyen, rr += r.returnyen;
        EXPECT_EQ(s, stake) << list;
        EXPECT_EQ(rr, ret) << list;
    }
    EXPECT_EQ(m.getrecordcount(1, 0), static_cast<int>(days.size()));
    EXPECT_EQ(m.getrecordcount(2, 0), static_cast<int>(months.size()));
    EXPECT_EQ(m.getrecordcount(8, 0), static_cast<int>(places.size()));
    EXPECT_EQ(m.getrecordcount(4, 0), 8);
    for (int t = 1; t <= 8; ++t) EXPECT_EQ(m.getrecord(4, 0, t - 1)->type, t);
    EXPECT_EQ(m.getrecord(4, 1, 0)->count, n);  // every race had a win ticket
    EXPECT_EQ(m.getrecord(4, 1, 0)->racecode, "");
    // Races hit: every row of list 0 but the lost race's.
    EXPECT_EQ(m.getrecordcount(5, 0), typed - 1);
    for (const KMoneyRecord& r : rows(m, 5, 0)) EXPECT_EQ(lost.count(r.racecode), 0u);
    // Rows come by date, then race code.
    auto all = rows(m, 0, 0);
    for (size_t k = 1; k < all.size(); ++k)
        EXPECT_LE(std::make_pair(all[k - 1].date, all[k - 1].racecode), std::make_pair(all[k].date, all[k].racecode));

    // The series: a point per race day, twelve months, running totals that
    // end at the year's profit.
    const double profit = static_cast<double>(ret - stake) / 10.0;
    ASSERT_EQ(m.getgraphcount(0, 0), static_cast<int>(days.size()));
    ASSERT_EQ(m.getgraphcount(1, 0), 12);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(m.getgraphdata(1, 0, k)->x, 100 * (k + 1));
    EXPECT_EQ(m.getgraphdata(0, 0, m.getgraphcount(0, 0) - 1)->cumulative, profit);
    EXPECT_EQ(m.getgraphdata(1, 0, 11)->cumulative, profit);
    double lo = 0, hi = 0, sum = 0;
    auto first = days.begin();
    for (int k = 0; k < m.getgraphcount(0, 0); ++k, ++first) {
        const KMoneyGraph* g = m.getgraphdata(0, 0, k);
        EXPECT_EQ(g->x, *first);
        sum += g->value;
        EXPECT_DOUBLE_EQ(g->cumulative, sum);
        lo = std::min({k == 0 ? g->value : lo, g->value, g->cumulative});
        hi = std::max({k == 0 ? g->value : hi, g->value, g->cumulative});
    }
    EXPECT_EQ(m.getgraphmin(0, 0), lo);
    EXPECT_EQ(m.getgraphmax(0, 0), hi);
    double types = 0;
    for (int t = 1; t <= 8; ++t) types += m.getgraphdata(1, t, 11)->cumulative;
    EXPECT_DOUBLE_EQ(types, profit);
}

TEST_F(KMoneyWorld, EdgeCasesOfSettlingAndGrouping) {
    const auto& w = coretest::world_model();
    std::vector<std::string> code;
    for (int k = 0; k < 8; ++k) code.push_back(w.races[static_cast<size_t>(k)].race_code());
    auto set = [&](int race, const std::string& assignments) {
        sql("update ZQSEI1 set " + assignments + " where RACECD='" + code[static_cast<size_t>(race)] + "'");
    };
    // Race 0: win 5 pays 530, place 1-3; a name whose 16th byte splits a
    // character; a racecourse name that does the same to the meeting text.
    set(0, "THAI1='05000530', THAI2='        ', THAI3='        ', HHAI1='01000150', HHAI2='02000200', "
           "HHAI3='03000300', HHAI4='        ', HHAI5='        ', TOKU15='Aアイウエオカキク', GRADE=' '");
    // Races 1 and 2: quinella place 3-6 in the third slot, behind an empty
    // second slot in race 2.
    set(1, "WDUHAI1='01020000150001', WDUHAI2='01030000250002', WDUHAI3='03060000990003', WDUHAI4='              '");
    set(2, "WDUHAI1='01020000150001', WDUHAI2='              ', WDUHAI3='03060000990003', WDUHAI4='              '");
    // Race 3: quinella 1-2 pays 1234; race 4: win and trio tickets.
    set(3, "UHAI1='01020012340001'");
    // Classes: 5000, 5001 and grade '3'.
    set(5, "JYOKEN1='05000', GRADE=' '");
    set(6, "JYOKEN1='05001', GRADE=' '");
    set(7, "JYOKEN1='05000', GRADE='3'");
    const auto& r4 = w.races[4];
    std::string trio = r4.payouts[tfworld::kTrio].front().combo;
    sql("delete from ZQBASYO");
    for (int p = 0; p < 10; ++p) sql("insert into ZQBASYO values ('0" + std::to_string(p) + "', 'X京都')");
    di_.term();
    ASSERT_TRUE(di_.init(data()));  // the code tables are read at the open
    std::string winner4;
    {
        char h[3];
        std::snprintf(h, sizeof h, "%02d",
                      w.runners[static_cast<size_t>(r4.runners[static_cast<size_t>(r4.order.front())])].number);
        winner4 = h;
    }
    load(ticket(code[0], '0', "05", 2) + ticket(code[0], '1', "04", 5) + ticket(code[0], '8', "05", 7) +
         ticket(code[0], ' ', "05", 9) + ticket(code[1], '4', "0306", 1) + ticket(code[2], '4', "0306", 1) +
         ticket(code[3], '3', "0102", 1) + ticket(code[3], '3', "0304", 2) + ticket(code[4], '0', winner4, 1) +
         ticket(code[4], '6', trio, 1) + ticket(code[5], '0', "01", 1) + ticket(code[6], '0', "01", 1) +
         ticket(code[7], '0', "01", 1));
    KMoney m(&di_);
    ASSERT_EQ(m.exec(w.races.front().year), 0);
    auto row = [&](int race, int type) -> const KMoneyRecord* {
        for (int i = 0; i < m.getrecordcount(0, type); ++i)
            if (m.getrecord(0, type, i)->racecode == code[static_cast<size_t>(race)]) return m.getrecord(0, type, i);
        return nullptr;
    };
    struct Case {
        const char* what;
        int race, type;
        int stake;
        double ret, profit;
        int count, hits, returnrate, hitrate;
    };
    const Case cases[] = {
        {"win 2 x 530", 0, 1, 20, 106, 86, 1, 1, 5300, 1000},
        {"place off the slots", 0, 2, 50, 0, -50, 1, 0, 0, 0},
        {"wide in slot 3", 1, 5, 10, 99, 89, 1, 1, 9900, 1000},
        {"wide behind an empty slot", 2, 5, 10, 0, -10, 1, 0, 0, 0},
        {"two quinella tickets", 3, 4, 30, 1234, 1204, 1, 1, 41133, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KMoneyRecord* r = row(c.race, c.type);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->stake, c.stake);
        EXPECT_DOUBLE_EQ(r->ret, c.ret);
        EXPECT_DOUBLE_EQ(r->profit, c.profit);
        EXPECT_EQ(r->count, c.count);
        EXPECT_EQ(r->hits, c.hits);
        EXPECT_EQ(r->returnrate, c.returnrate);
        EXPECT_EQ(r->hitrate, c.hitrate);
    }
    // Kind digits '8' and ' ' count nowhere: race 0 has its two rows only,
    // and the totals know eight races.
    EXPECT_EQ(m.getrecordcount(0, 0), 10);
    EXPECT_EQ(m.hitcount + m.losscount, 8);
    long long stake = 0;
    for (int t = 0; t < m.getrecordcount(4, 0); ++t) stake += m.getrecord(4, 0, t)->stakeyen;
    EXPECT_EQ(stake, (2 + 5 + 1 + 1 + 1 + 2 + 1 + 1 + 1 + 1 + 1) * 100);
    EXPECT_EQ(m.totalstake, "1700円");
    // A race with a win and a trio ticket: two rows, one race.
    EXPECT_NE(row(4, 1), nullptr);
    EXPECT_NE(row(4, 7), nullptr);
    // Classes.
    struct Class {
        int race, index;
        const char* text;
    };
    for (const Class& c : {Class{5, 1, "500万下"}, Class{6, 2, "1000万下"}, Class{7, 7, "Ｇ１"}}) {
        const KMoneyRecord* r = row(c.race, 1);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->classindex, c.index) << c.race;
        EXPECT_EQ(r->classname, c.text) << c.race;
    }
    // The name cut at 16 bytes stops before the split character.
    const KMoneyRecord* r0 = row(0, 1);
    EXPECT_EQ(r0->racename.substr(0, 16), std::string("Aアイウエオカキ") + " ");
    // The meeting text of list 3 cut at 6 bytes the same way.
    const auto& race0 = w.races[0];
    char kai[3];
    std::snprintf(kai, sizeof kai, "%2d", race0.kai);
    bool found = false;
    for (const KMoneyRecord& r : rows(m, 3, 0))
        if (r.racecode == code[0].substr(0, 8)) {
            found = true;
            EXPECT_EQ(r.kaisai, std::string(kai) + "X京  ");
            EXPECT_EQ(r.date, 0);
        }
    EXPECT_TRUE(found);
}

// One 100-yen trifecta paying 999,999,999 yen, and a year whose returns
// pass 2^53 yen (1001 tickets of 999,900 yen on a trifecta paying
// 999,999,998): the return rates hold the int range, the total every yen.
TEST_F(KMoneyWorld, LongShotRatesAndTotalsPastTwoToTheFiftyThirdYen) {
    const auto& w = coretest::world_model();
    const std::string a = w.races[0].race_code(), b = w.races[1].race_code();
    ASSERT_EQ(w.races[1].year, w.races[0].year);
    sql("update ZQSEI1 set TTR1='0102039999999990001', TTR2='                   ' where RACECD='" + a + "'");
    sql("update ZQSEI1 set TTR1='0102039999999980001', TTR2='                   ' where RACECD='" + b + "'");
    std::string book = ticket(a, '7', "010203", 1);
    for (int i = 0; i < 1001; ++i) book += ticket(b, '7', "010203", 9999);
    load(book);
    KMoney m(&di_);
    ASSERT_EQ(m.exec(w.races[0].year), 0);
    ASSERT_EQ(m.getrecordcount(0, 8), 2);
    for (int i = 0; i < 2; ++i) {
        const KMoneyRecord* r = m.getrecord(0, 8, i);
        SCOPED_TRACE(r->racecode);
        EXPECT_EQ(r->returnyen, r->racecode == a ? 999999999LL : 10008998979982002LL);
        EXPECT_EQ(r->returnrate, INT_MAX);
    }
    EXPECT_EQ(m.getrecord(4, 8, 0)->returnrate, INT_MAX);
    EXPECT_EQ(m.returnrate, INT_MAX);
    EXPECT_EQ(m.hitcount, 2);
    EXPECT_EQ(m.totalstake, KUtil::getyen(100090000u, 10));  // 1,000,900,000 yen
    // 10,008,999,979,982,001 yen: no double holds it.
    EXPECT_EQ(m.totalreturn, "1京0008兆9999億7998万2001円");
}

TEST_F(KMoneyWorld, BadArgumentsAndAYearWithoutTickets) {
    const auto& r = coretest::world_model().races.front();
    load(ticket(r.race_code(), '0', "01", 1));
    KMoney m(&di_);
    ASSERT_EQ(m.exec(r.year), 0);
    ASSERT_EQ(m.getgraphcount(1, 0), 12);
    for (auto [s, t] : {std::pair{2, 0}, {-1, 0}, {0, 9}, {1, -1}}) {
        EXPECT_EQ(m.getgraphcount(s, t), -1) << s << " " << t;
        EXPECT_EQ(m.getgraphmax(s, t), -1.0) << s << " " << t;
        EXPECT_EQ(m.getgraphmin(s, t), -1.0) << s << " " << t;
        EXPECT_EQ(m.getgraphdata(s, t, 0), nullptr) << s << " " << t;
    }
    for (auto [l, t] : {std::pair{9, 0}, {-1, 0}, {0, 9}, {0, -1}}) {
        EXPECT_EQ(m.getrecordcount(l, t), -1) << l << " " << t;
        EXPECT_EQ(m.getrecord(l, t, 0), nullptr) << l << " " << t;
    }
    EXPECT_EQ(m.getgraphdata(1, 0, 12), nullptr);
    EXPECT_EQ(m.getgraphdata(1, 0, -1), nullptr);
    EXPECT_EQ(m.getrecord(0, 0, m.getrecordcount(0, 0)), nullptr);
    // The types without tickets: twelve zero months, range 0 to 0.
    EXPECT_EQ(m.getgraphcount(0, 3), 0);
    EXPECT_EQ(m.getgraphcount(1, 3), 12);
    EXPECT_EQ(m.getgraphmin(1, 3), 0.0);
    EXPECT_EQ(m.getgraphmax(1, 3), 0.0);
    EXPECT_EQ(m.getgraphmin(0, 3), 0.0);
    // A copy is a value of its own.
    KMoney copy(m);
    // A year without tickets: the book reset, nothing in it.
    ASSERT_EQ(m.exec(r.year + 5), 0);
    EXPECT_EQ(m.getgraphcount(1, 0), 0);
    EXPECT_EQ(m.getgraphcount(0, 0), 0);
    EXPECT_EQ(m.getrecordcount(0, 0), 0);
    EXPECT_EQ(m.totalstake, "0円");
    EXPECT_EQ(m.totalreturn, "0円");
    EXPECT_EQ(m.hitcount + m.losscount, 0);
    EXPECT_EQ(copy.getgraphcount(1, 0), 12);
    EXPECT_EQ(copy.getrecordcount(0, 0), 1);
    EXPECT_EQ(copy.totalstake, "100円");
}
