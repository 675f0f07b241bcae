// The ticket book over kbet.dat in the user's folder of a sample world copy:
// the race days of the world's year, validation, the table record, changes
// with commit and rollback, expected payouts from the world's odds and the
// betting service's files, a broken book, and a writer killed mid-commit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "entity_env.h"
#include "peer_process.h"
#include "tfcore/KBet.h"
#include "tfcore/KDayRace.h"
#include "tfcore/KDaySeiseki.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KUtil.h"
#include "tflogic/ticket.h"
#include "tfwager.h"

namespace fs = std::filesystem;

namespace {

// The races of the world's first race day.
std::vector<const tfworld::Race*> first_day() {
    std::vector<const tfworld::Race*> out;
    for (const auto& r : coretest::world_model().races)
        if (r.date == coretest::world_model().races.front().date) out.push_back(&r);
    return out;
}

// A ticket line of the book: date, race code, kind digit, numbers, amount.
std::string line(const std::string& code, char kind, const char* numbers, int amount) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%s%c%s%04d", code.substr(2, 8).c_str(), code.c_str(), kind, numbers, amount);
    return buf;
}

KBetRec rec(int type, int a, int b, int c, int amount, int no = 0) {
    KBetRec t;
    t.no = no;
    t.type = type;
    t.first = a;
    t.second = b;
    t.third = c;
    t.amount = amount;
    return t;
}

// The book with its table record writer open to the test.
class Book : public KBet {
public:
    using KBet::KBet;
    using KBet::setstruct;
};

class KBetWorld : public entitytest::WorldTest {
protected:
    KRaceList row(const tfworld::Race& r) {
        std::string code = r.race_code();
        return KRaceList(&di_, code, false);
    }
    // The book file, laid before the table is loaded again.
    void lay(const std::string& text) { put(user() / "kbet.dat", text); }
    // The tickets of a race as (kind digit, numbers, amount) lines.
    std::vector<std::string> tickets(KBet& book, KRaceList& race) {
        std::vector<std::string> out;
        if (book.search_record(&race) < 0) return out;
        for (int i = 0; i < book.getrecordcount(); ++i) {
            const KBetRec* t = book.getrecord(i);
            char buf[40];
            std::snprintf(buf, sizeof buf, "%d %d-%d-%d x%d", t->type, t->first, t->second, t->third, t->amount);
            out.push_back(buf);
        }
        return out;
    }
};

}  // namespace

TEST(KBetRules, CheckRecordFollowsEachTypesRuleOnTenRunners) {
    KRaceList race;
    race.horsecount = 10;
    race.code = "052008010511";
    race.date = 20080105;
    struct Case {
        KBetRec t;
        int want;
    };
    const Case cases[] = {
        {rec(1, 1, 0, 0, 1), 0},     {rec(1, 10, 0, 0, 9999), 0}, {rec(1, 11, 0, 0, 1), -1},
        {rec(2, 0, 0, 0, 1), -1},    {rec(2, 10, 0, 0, 5), 0},
        // Brackets: one bracket needs two runners in it.
        {rec(3, 3, 3, 0, 1), -1},    {rec(3, 7, 7, 0, 1), 0},     {rec(3, 8, 8, 0, 1), 0},
        {rec(3, 6, 6, 0, 1), -1},    {rec(3, 2, 8, 0, 1), 0},     {rec(3, 8, 2, 0, 1), -1},
        {rec(3, 1, 9, 0, 1), -1},
        {rec(4, 5, 3, 0, 1), -1},    {rec(4, 3, 5, 0, 1), 0},     {rec(4, 3, 3, 0, 1), -1},
        {rec(5, 9, 10, 0, 1), 0},    {rec(5, 9, 11, 0, 1), -1},
        {rec(6, 5, 5, 0, 1), -1},    {rec(6, 5, 3, 0, 1), 0},     {rec(6, 0, 3, 0, 1), -1},
        {rec(7, 1, 2, 2, 1), -1},    {rec(7, 1, 2, 3, 1), 0},     {rec(7, 3, 2, 1, 1), -1},
        {rec(7, 8, 9, 11, 1), -1},
        // A trifecta names three different horses.
        {rec(8, 1, 1, 1, 1), -1},    {rec(8, 1, 2, 1, 1), -1},    {rec(8, 2, 2, 1, 1), -1},
        {rec(8, 10, 1, 5, 1), 0},    {rec(8, 3, 2, 11, 1), -1},
        // Amounts and types.
        {rec(1, 1, 0, 0, 0), -1},    {rec(1, 1, 0, 0, 10000), -1}, {rec(4, 3, 5, 0, -1), -1},
        {rec(0, 1, 0, 0, 1), -1},    {rec(9, 1, 2, 3, 1), -1},
    };
    KBet book(nullptr);
    for (const Case& c : cases) {
        KBetRec t = c.t;
        EXPECT_EQ(book.check_record(&race, &t), c.want)
            << t.type << " " << t.first << "-" << t.second << "-" << t.third << " x" << t.amount;
    }
    KBetRec t = rec(1, 1, 0, 0, 1);
    EXPECT_EQ(book.check_record(nullptr, &t), -1);
    EXPECT_EQ(book.check_record(&race, nullptr), -1);
    EXPECT_EQ(book.add_record(nullptr, &t), -1);
    EXPECT_EQ(book.delete_record(&race, nullptr), -1);
    EXPECT_EQ(book.calc_yosou(nullptr, &t, nullptr, nullptr), -1);
    EXPECT_EQ(book.search_record(nullptr), -1);
}

TEST(KBetRules, SetstructWritesTheTableRecord) {
    KRaceList race;
    race.horsecount = 16;
    race.code = "052008010511";
    race.date = 20080105;
    Book book(nullptr);
    struct Case {
        KBetRec t;
        const char* bytes;  // after the sequence number
    };
    const Case cases[] = {
        {rec(1, 7, 3, 4, 2, 0x01020304), "20080105052008010511" "0" "070000" "0002" "0"},
        {rec(2, 12, 9, 9, 9999, 5), "20080105052008010511" "1" "120000" "9999" "0"},
        {rec(3, 2, 8, 5, 10, 6), "20080105052008010511" "2" "020800" "0010" "0"},
        {rec(6, 16, 1, 3, 300, 7), "20080105052008010511" "5" "160100" "0300" "0"},
        {rec(7, 1, 2, 3, 1, 8), "20080105052008010511" "6" "010203" "0001" "0"},
        {rec(8, 14, 1, 9, 45, 9), "20080105052008010511" "7" "140109" "0045" "0"},
    };
    for (const Case& c : cases) {
        _tagBUYTICKETREC r;
        std::memset(&r, 'x', sizeof r);
        KBetRec t = c.t;
        book.setstruct(&r, &race, &t);
        const auto* b = reinterpret_cast<const unsigned char*>(&r);
        std::int32_t no = b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24;
        EXPECT_EQ(no, t.no);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r) + 4, 32), c.bytes) << t.type;
    }
}

TEST_F(KBetWorld, RaceDaysComeNewestFirstEachOnce) {
    std::map<int, std::set<int>> places;  // date -> racecourses
    for (const auto& r : coretest::world_model().races) places[r.date].insert(r.place);
    const int year = coretest::world_model().races.front().year;
    KBet book(&di_);
    ASSERT_EQ(book.searchrace_year(year), static_cast<int>(places.size()));
    ASSERT_EQ(book.getdatecount(), static_cast<int>(places.size()));
    // The world's days have cards and results: each once, as a result day.
    auto want = places.rbegin();
    for (int i = 0; i < book.getdatecount(); ++i, ++want) {
        SCOPED_TRACE(i);
        EXPECT_EQ(book.getdaten(i), want->first);
        EXPECT_EQ(book.dates[i].kind, 0);
        EXPECT_EQ(book.getdate(i), KUtil::getdate(want->first));
        ASSERT_EQ(book.getplacecnt(i), static_cast<int>(want->second.size()));
        EXPECT_FALSE(book.getplace(i, 0).empty());
        EXPECT_EQ(book.getplace(i, book.getplacecnt(i)), "");
        if (i > 0) {
            EXPECT_LT(book.getdaten(i), book.getdaten(i - 1));
        }
    }
    for (int bad : {-1, book.getdatecount()}) {
        EXPECT_EQ(book.getdate(bad), "");
        EXPECT_EQ(book.getdaten(bad), 0);
        EXPECT_EQ(book.getplacecnt(bad), 0);
        EXPECT_EQ(book.getplace(bad, 0), "");
    }
    // The day object of the oldest day lists the world's races of that day.
    const int last = book.getdatecount() - 1;
    KDayRace* day = book.getdayrace_min(last);
    ASSERT_NE(day, nullptr);
    EXPECT_NE(dynamic_cast<KDaySeiseki*>(day), nullptr);
    int races = 0;
    for (int m = 0; m < day->getplacecount(); ++m) races += day->getracecount(m);
    EXPECT_EQ(races, static_cast<int>(first_day().size()));
    EXPECT_EQ(book.getdayrace(last + 1), nullptr);
    EXPECT_EQ(book.dayrace, day);  // kept
    // A year without race days.
    EXPECT_EQ(book.searchrace_year(1990), 0);
    EXPECT_EQ(book.getdatecount(), 0);
    EXPECT_EQ(book.dayrace, nullptr);
}

TEST_F(KBetWorld, TicketsAreAddedFoundDeletedCommittedAndRolledBack) {
    auto day = first_day();
    ASSERT_GE(day.size(), 2u);
    KRaceList a = row(*day[0]), b = row(*day[1]);
    ASSERT_EQ(a.gethorsecount(), static_cast<int>(day[0]->runners.size()));
    const std::string ca = a.getcode(), cb = b.getcode();
    // The file with a comment line, a 29-character line (no third number) and CR LF.
    const std::string first = line(ca, '0', "030000", 2);
    lay("# my tickets\r\n" + first + "\r\n" + line(ca, '3', "0105", 1) + "\r\n" +
        line(cb, '7', "030102", 4) + "\r\n");
    KBet book(&di_);
    ASSERT_EQ(book.rollback(), 0);
    EXPECT_EQ(tickets(book, a), (std::vector<std::string>{"1 3-0-0 x2", "4 1-5-0 x1"}));
    EXPECT_EQ(tickets(book, b), (std::vector<std::string>{"8 3-1-2 x4"}));
    EXPECT_EQ(book.getrecord(0)->type, 8);
    EXPECT_EQ(book.getrecord(-1), nullptr);
    EXPECT_EQ(book.getrecord(1), nullptr);

    // Invalid tickets change nothing.
    KBetRec bad = rec(4, 5, 3, 0, 1);
    EXPECT_EQ(book.add_record(&a, &bad), 1);
    KBetRec three = rec(8, 1, 1, 1, 1);
    EXPECT_EQ(book.add_record(&a, &three), 1);
    EXPECT_EQ(book.search_record(&a), 2);

    KBetRec t1 = rec(6, 2, 1, 0, 10), t2 = rec(2, 4, 0, 0, 20);
    ASSERT_EQ(book.add_record(&a, &t1), 0);
    ASSERT_EQ(book.add_record(&a, &t2), 0);
    ASSERT_EQ(tickets(book, a),
              (std::vector<std::string>{"1 3-0-0 x2", "4 1-5-0 x1", "6 2-1-0 x10", "2 4-0-0 x20"}));
    ASSERT_EQ(book.commit(), 0);
    EXPECT_EQ(di_.geterrstatus(), 0);
    std::string file = slurp(user() / "kbet.dat");
    EXPECT_NE(file.find(line(ca, '5', "020100", 10) + "\r\n"), std::string::npos);
    EXPECT_EQ(file.find('#'), std::string::npos);

    // Delete the newest ticket, add another, then delete with the rows read
    // before: the deleted one stays deleted, the new one stays.
    ASSERT_EQ(book.search_record(&a), 4);
    std::vector<KBetRec> before(book.records);
    KBetRec newest = before[3], second = before[1];
    ASSERT_EQ(newest.amount, 20);
    ASSERT_EQ(book.delete_record(&a, &newest), 0);
    KBetRec t3 = rec(1, 9, 0, 0, 30);
    ASSERT_EQ(book.add_record(&a, &t3), 0);
    EXPECT_EQ(book.delete_record(&a, &newest), 0);
    EXPECT_EQ(book.delete_record(&a, &second), 0);
    EXPECT_EQ(tickets(book, a), (std::vector<std::string>{"1 3-0-0 x2", "6 2-1-0 x10", "1 9-0-0 x30"}));

    // Rollback: back to the committed book, numbered as the file holds it
    // (by race and kind).
    ASSERT_EQ(book.rollback(), 0);
    EXPECT_EQ(tickets(book, a),
              (std::vector<std::string>{"1 3-0-0 x2", "2 4-0-0 x20", "4 1-5-0 x1", "6 2-1-0 x10"}));
    // Another program's ticket ahead of them renumbers the book: a ticket
    // read before the reload still deletes itself only.
    std::vector<KBetRec> rows(book.records);
    ASSERT_EQ(rows[3].amount, 10);
    lay(line(cb, '0', "050000", 9) + "\r\n" + slurp(user() / "kbet.dat"));
    ASSERT_EQ(book.rollback(), 0);
    ASSERT_EQ(book.search_record(&a), 4);
    ASSERT_NE(book.records[3].no, rows[3].no);
    ASSERT_EQ(book.delete_record(&a, &rows[3]), 0);
    ASSERT_EQ(book.commit(), 0);
    ASSERT_EQ(book.rollback(), 0);
    EXPECT_EQ(tickets(book, a), (std::vector<std::string>{"1 3-0-0 x2", "2 4-0-0 x20", "4 1-5-0 x1"}));
    EXPECT_EQ(tickets(book, b), (std::vector<std::string>{"1 5-0-0 x9", "8 3-1-2 x4"}));

    // A race code of another length finds nothing.
    KRaceList shortcode = a;
    shortcode.code = ca.substr(0, 10);
    EXPECT_EQ(book.search_record(&shortcode), 0);
    EXPECT_EQ(book.getrecordcount(), 0);
}

TEST_F(KBetWorld, ABrokenBookIsReportedAndKeptWhole) {
    auto day = first_day();
    KRaceList a = row(*day[0]);
    const std::string broken = line(a.getcode(), '0', "010000", 1) + "\r\n" + "0123456789\r\n" +
                               line(a.getcode(), '1', "020000", 3) + "\r\n";
    lay(broken);
    KBet book(&di_);
    EXPECT_EQ(book.rollback(), -1);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    EXPECT_EQ(book.search_record(&a), -1);
    // A new ticket and a commit write a new book; the broken one stays aside.
    KBetRec t = rec(1, 4, 0, 0, 5);
    di_.clearerror();
    ASSERT_EQ(book.add_record(&a, &t), 0);
    ASSERT_EQ(book.commit(), 0);
    EXPECT_EQ(slurp(user() / "kbet.dat"), line(a.getcode(), '0', "040000", 5) + "\r\n");
    EXPECT_EQ(slurp(user() / "kbet.bad"), broken);
}

namespace {

// The betting client's cache file of one race: a header and entries.
std::string pat_image(int size, const tfworld::Race& r) {
    const std::string code = r.race_code();
    char kai[3], nichi[3];
    std::snprintf(kai, sizeof kai, "%02d", r.kai);
    std::snprintf(nichi, sizeof nichi, "%02d", r.nichi);
    std::string img(static_cast<size_t>(size), ' ');
    img.replace(0, 8, code.substr(2, 8));
    img.replace(36, 2, kai);
    img.replace(38, 2, nichi);
    img[42] = '0';
    img.replace(44, 4, "1459");
    img.replace(140, 2, "18");
    return img;
}

fs::path pat_name(const fs::path& folder, char kind, const tfworld::Race& r) {
    static const char course[] = "897a563412";
    static const char hex[] = "0123456789abcdef";
    const std::string code = r.race_code();
    std::string n;
    n += kind;
    n += course[r.place];
    n += code.substr(4, 2);
    n += hex[r.kai];
    n += hex[r.nichi];
    n += hex[r.number];
    return folder / (n + ".pat");
}

// Odds as the world's pre-race columns keep them: too large is '*'.
int kept(long long v, int width, int ceiling) {
    long long limit = 1;
    for (int i = 0; i < width; ++i) limit *= 10;
    return v >= limit ? ceiling : static_cast<int>(v);
}

}  // namespace

TEST_F(KBetWorld, ExpectedPayoutsComeFromTheRacesOdds) {
    auto day = first_day();
    const tfworld::Race& ra = *day[0];
    const tfworld::Race& rb = *day[1];
    // The betting client's files of race b: horse 1 at 5.3 (place 1.2 - 1.8),
    // trifecta 1-2-3 beyond the column.
    fs::path cache = root_ / "cache";
    fs::create_directories(cache);
    std::string win = pat_image(828, rb);
    win.replace(142, 18, "0 1  5.3  1.2  1.8");
    std::ofstream(pat_name(cache, 'a', rb), std::ios::binary) << win;
    std::string tri = pat_image(104807, rb);
    tri.replace(142, 19, "0 1- 2- 39999999999");
    std::ofstream(pat_name(cache, 'f', rb), std::ios::binary) << tri;
    TFWAGER_SetDataSavePath(win::from_fs_path(cache).c_str());

    KRaceList a = row(ra), b = row(rb);
    KBet book(&di_);
    struct Case {
        KBetRec t;
        int result, payout, upper;
    };
    const Case cases[] = {
        {rec(1, 1, 0, 0, 2), 106, 106, INT_MAX},
        {rec(2, 1, 0, 0, 3), 36, 36, 54},
        {rec(2, 2, 0, 0, 3), INT_MAX, INT_MAX, INT_MAX},  // no place odds for horse 2
        {rec(8, 1, 2, 3, 9999), 2147483646, 2147483646, INT_MAX},
        {rec(8, 1, 2, 3, 1), 999999999, 999999999, INT_MAX},
        {rec(8, 1, 1, 1, 1), -1, -5, -5},
    };
    for (const Case& c : cases) {
        KBetRec t = c.t;
        int payout = -5, upper = -5;
        EXPECT_EQ(book.calc_yosou(&b, &t, &payout, &upper), c.result) << t.type << " x" << t.amount;
        EXPECT_EQ(payout, c.payout) << t.type << " x" << t.amount;
        EXPECT_EQ(upper, c.upper) << t.type << " x" << t.amount;
    }
    // Race a: the database's pre-race win odds of every runner.
    const int n = static_cast<int>(ra.runners.size());
    for (int h = 1; h <= n; ++h) {
        const tfworld::Runner& ru =
            coretest::world_model().runners[static_cast<size_t>(ra.runners[static_cast<size_t>(h - 1)])];
        KBetRec t = rec(1, h, 0, 0, 7);
        int payout = 0;
        EXPECT_EQ(book.calc_yosou(&a, &t, &payout, nullptr), kept(ru.forecast10, 5, 99999) * 7) << h;
        EXPECT_EQ(payout, kept(ru.forecast10, 5, 99999) * 7) << h;
    }
    EXPECT_EQ(book.oddscode, a.getcode());
    // A race without odds: INT_MAX, the outputs untouched, and asked again
    // from the cache.
    KRaceList none = a;
    none.code = a.getcode().substr(0, 2) + "19900101" + "01";
    KBetRec t = rec(1, 1, 0, 0, 1);
    int payout = -5, upper = -5;
    EXPECT_EQ(book.calc_yosou(&none, &t, &payout, &upper), INT_MAX);
    EXPECT_EQ(book.odds, nullptr);
    EXPECT_EQ(book.calc_yosou(&none, &t, &payout, &upper), INT_MAX);
    EXPECT_EQ(payout, -5);
    EXPECT_EQ(upper, -5);
}

// A writer killed with SIGKILL at varied moments of its commit loop: each
// time the book loads whole and holds every ticket of its last finished
// commit (and perhaps those of commits finished after it reported).
TEST_F(KBetWorld, AKilledWriterLeavesTheLastCommittedBookWhole) {
    const std::string code = first_day()[0]->race_code();
    KRaceList race = row(*first_day()[0]);
    KBet book(&di_);
    int held = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        testsupport::PeerProcess peer({TFCORE_BET_PEER, data(), code, std::to_string(held + 1)});
        const int wait_for = held + 1 + round % 5;
        int last = 0;
        while (last < wait_for) {
            std::string s = peer.read_line();
            ASSERT_EQ(s.rfind("COMMITTED ", 0), 0u) << s;
            last = std::stoi(s.substr(10));
        }
        ASSERT_EQ(::kill(std::stoi(peer.value("pid")), SIGKILL), 0);
        peer.stop();
        // The file: whole lines, amounts 1..m in order of writing, m >= last.
        std::string file = slurp(user() / "kbet.dat");
        ASSERT_EQ(file.size() % 33, 0u);
        const int m = static_cast<int>(file.size() / 33);
        ASSERT_GE(m, last);
        std::multiset<int> amounts;
        for (int i = 0; i < m; ++i) {
            std::string l = file.substr(static_cast<size_t>(i) * 33, 33);
            ASSERT_EQ(l.substr(31), "\r\n");
            ASSERT_EQ(l.substr(0, 20), code.substr(2, 8) + code);
            amounts.insert(std::stoi(l.substr(27, 4)));
        }
        std::multiset<int> want;
        for (int i = 1; i <= m; ++i) want.insert(i);
        ASSERT_EQ(amounts, want);
        // And the book loads it.
        ASSERT_EQ(book.rollback(), 0);
        ASSERT_EQ(book.search_record(&race), m);
        held = m;
    }
}
