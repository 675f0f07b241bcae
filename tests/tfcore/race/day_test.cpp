// Race rows and day objects in one process on one registered sample world:
// hand-built records for the row's texts and payouts, every race day of the
// world against SQL and against the world model's payouts, and the database
// changed for a case and put back (its results table dropped, races
// registered from record files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core_world.h"
#include "recwriter.h"
#include "sql_rows.h"
#include "tfcore/KDayDenma.h"
#include "tfcore/KDaySeiseki.h"
#include "tfcore/KMainraceList.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KUtil.h"
#include "tfbase/records.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/denma.h"
#include "tflogic/race.h"
#include "win/path.h"
#include "win/system.h"
#include "world_model.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace fs = std::filesystem;

// Checks that race rows and day objects turn database records into the exact texts and numbers
// expected of them. Both suites are aliases of one fixture, Context, so they share a single static
// data context that SetUp opens when needed and whose error it clears before each case. A day test
// builds a meeting list first, from the database or from day_record, and passes it to KDaySeiseki
// or KDayDenma, which then gives out KRaceList rows by meeting and race index. Row tests skip that
// path and build rows from result_rec, a card record or a race code. Cases that alter the database
// must hold a Scratch object, because later cases read the same file.
static_assert(!std::is_copy_constructible_v<KDayRace> && !std::is_copy_assignable_v<KDayRace>);
// Only copy construction is checked for these two types. Single rows behave differently: the tests
// below copy them and keep them in a vector that is sorted.
static_assert(!std::is_copy_constructible_v<KDaySeiseki> && !std::is_copy_constructible_v<KDayDenma>);

namespace {

using uchar = unsigned char;

// Copies at most N bytes and writes no terminator, so longer text is cut and the bytes after
// shorter text keep what they held. On a field blanked beforehand this gives left-aligned,
// space-padded text; on a field already filled, old bytes can remain behind a shorter value.
template <size_t N>
void put(char (&field)[N], std::string_view text) {
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

// The pattern must take exactly one long long, as in "%6lld", which turns 1230 into two spaces and
// 1230. Output beyond 31 characters would be cut by snprintf.
std::string fmt(const char* pattern, long long value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, pattern, value);
    return buf;
}

// A result record of blanks with the race columns a row reads.
_tagRACERMREC result_rec(const std::string& code, const char* kai = "01", const char* nichi = "01") {
    _tagRACERMREC r;
    std::memset(&r, ' ', sizeof r);
    put(r.RACECD, code);
    // The date columns are sliced from the race code: 052008010511 gives year 2008, month 01 and
    // day 05, with racecourse 05 in front and race 11 behind. The code needs at least eight
    // characters, since substr throws when its start lies past the end.
    put(r.NE, code.substr(2, 4));
    put(r.GA, code.substr(6, 2));
    put(r.HI, code.substr(8, 2));
    put(r.KAI, kai);
    put(r.KAISAI, nichi);
    put(r.JYOKEN1, "01000");
    put(r.SHIBADA, "1");
    put(r.KYORI, "1600");
    put(r.TOSU, "16");
    return r;
}

// The process's data context on one copy of the world. The query layer
// keeps the database paths of the first data folder for the whole process,
// so a case that changes the database works on the same file and puts the
// original back afterwards (Scratch).
class Context : public ::testing::Test {
protected:
    static void open(const fs::path& root) {
        // An open context is left as it is, which lets every SetUp call this cheaply. Anyone who
        // needs the data read afresh must call term() first.
        if (di_.isinit()) return;
        win::set_program_dir(root / "bin");
        // A failed assertion here returns from this function only, not from its caller, but it
        // still marks the running test as failed.
        ASSERT_TRUE(di_.init(win::from_fs_path(root / "data")));
    }
    // The copy, whose code files name the racecourses and the open class.
    static const fs::path& shared() {
        // The function-local static runs this block once per process, on the first call, so all
        // cases share one copy of the world and the code-table checks are not repeated.
        static const fs::path root = [] {
            fs::path r = coretest::world_copy("core-context");
            open(r);
            static const char* const places[] = {"京都", "阪神", "中京", "小倉", "東京",
                                                 "中山", "福島", "新潟", "札幌", "函館"};
            // The index is the racecourse code itself: entry 0 is code 00 and entry 9 is code 09.
            // The expected texts further down rely on this, for example code 05 reading as 中山.
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(sqltest::rows(get_current_hdbc(),
                                        "select NAIYO from ZQBASYO where BASYOCD='0" + std::to_string(i) + "'"),
                          (sqltest::Rows{{std::string(places[i])}}));
            EXPECT_EQ(sqltest::rows(get_current_hdbc(), "select NAIYO from ZQJYOKEN where JYOKEN='00004'"),
                      (sqltest::Rows{{std::string("オープン")}}));
            // The code tables are read when the context opens.
            di_.term();
            return r;
        }();
        return root;
    }
    // While it lives, the main database may be changed: it keeps a copy of
    // the file and puts it back (and reopens the context) when destroyed.
    class Scratch {
    public:
        // Both paths are set before the body runs, and calling shared() here also makes sure that
        // the world copy exists.
        Scratch() : db_(shared() / "dbf" / "zq3db.mdb"), keep_(shared() / "dbf" / "zq3db.keep") {
            // The context is closed before the file is copied and reopened afterwards, so the copy
            // is taken while this context does not hold the database.
            di_.term();
            fs::copy_file(db_, keep_, fs::copy_options::overwrite_existing);
            open(shared());
        }
        ~Scratch() {
            // Same order as in the constructor: close, restore, reopen. Without the term() call,
            // open() would return early and the context would carry on from the state before the
            // restore. This also runs when an ASSERT leaves the test early, so a failing case does
            // not pass its changes on.
            di_.term();
            fs::copy_file(keep_, db_, fs::copy_options::overwrite_existing);
            fs::remove(keep_);
            open(shared());
        }
        // Two owners of one backup would restore twice, and the second would find the kept file
        // already removed.
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;

    private:
        fs::path db_, keep_;
    };
    void SetUp() override {
        // The argument is evaluated first, so on the very first call shared() creates the copy,
        // checks it and closes the context again before open() initialises it for the tests.
        open(shared());
        // The context outlives each case, so an error left by the previous one would otherwise
        // break the checks for status 0.
        di_.clearerror();
    }
    // Queries go through the process's current connection, the one di_ opened, so expected values
    // come from the same database as the objects under test.
    static sqltest::Rows sql(const std::string& text) { return sqltest::rows(get_current_hdbc(), text); }

    // One instance serves both suites because they are the same fixture type under two names.
    // State set on it, such as an error, lasts until something clears it.
    static inline ZOrivuDI di_;
};

using KRaceListTest = Context;

TEST_F(KRaceListTest, RowsSortByDateThenCodeBytes) {
    struct Case {
        int date_a;
        const char* code_a;
        int date_b;
        const char* code_b;
        bool less, greater;
    };
    const Case cases[] = {
        // Same day: racecourse 05 race 11 before racecourse 06 race 1.
        {20080105, "052008010511", 20080105, "062008010501", true, false},
        {20080105, "002008010502", 20080105, "002008010510", true, false},
        // An earlier date first, whatever its code.
        {20080105, "092008010512", 20080106, "002008010601", true, false},
        {20080106, "002008010601", 20080105, "092008010512", false, true},
        {20080105, "002008010501", 20080105, "002008010501", false, false},
        // A code that is a prefix of the other comes first.
        {20080105, "0020080105", 20080105, "002008010501", true, false},
        // Bytes compare unsigned: a high byte sorts after digits.
        {20080105, "00200801051\x82", 20080105, "002008010519", false, true},
    };
    // Each pair is compared in both directions. This also proves that equal rows are not less than
    // each other, which std::sort requires of its ordering.
    for (const Case& c : cases) {
        KRaceList a, b;
        a.date = c.date_a;
        a.code = c.code_a;
        b.date = c.date_b;
        b.code = c.code_b;
        EXPECT_EQ(a < b, c.less) << c.code_a << " " << c.code_b;
        EXPECT_EQ(b < a, c.greater) << c.code_a << " " << c.code_b;
    }
    // Built rows sort the same way.
    std::vector<_tagRACERMREC> recs = {result_rec("062008010501"), result_rec("052008010511"),
                                      result_rec("002008010601"), result_rec("052008010502")};
    std::vector<KRaceList> rows;
    // Here the date is not set by hand but comes from the record, so 002008010601 must sort last
    // although its code is the lowest of the four.
    for (auto& r : recs) rows.emplace_back(&di_, &r, false);
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> codes;
    for (auto& r : rows) codes.push_back(r.getcode());
    EXPECT_EQ(codes, (std::vector<std::string>{"052008010502", "052008010511", "062008010501", "002008010601"}));
}

TEST_F(KRaceListTest, MeetingTextsPutTwoSpacesBeforeARaceNumberWithALeadingZero) {
    struct Case {
        const char* code;
        const char* kai;
        const char* nichi;
        const char* kaisai;
        const char* kaisail;
        const char* skaisai;
        const char* raceno;
    };
    // In the long form a one-digit number is written full width and a two-digit number half width,
    // so either takes two bytes in CP932. Race 9 of the last case therefore appears as ９Ｒ, while
    // race 10 stays 10Ｒ. The short form uses half-width digits throughout.
    const Case cases[] = {
        {"002008010501", "01", "01", "1京1  1R", "１京都１ １Ｒ", "1回京都1日", "1"},
        {"002008010511", "01", "01", "1京1 11R", "１京都１ 11Ｒ", "1回京都1日", "11"},
        {"052008031610", "02", "08", "2中8 10R", "２中山８ 10Ｒ", "2回中山8日", "10"},
        {"022008031609", "11", "12", "11名12  9R", "11中京12 ９Ｒ", "11回中京12日", "9"},
    };
    for (const Case& c : cases) {
        auto rec = result_rec(c.code, c.kai, c.nichi);
        KRaceList row(&di_, &rec, false);
        EXPECT_EQ(row.getkaisai(), c.kaisai) << c.code;
        EXPECT_EQ(row.getkaisail(), c.kaisail) << c.code;
        EXPECT_EQ(row.getskaisai(), c.skaisai) << c.code;
        EXPECT_EQ(row.getraceno(), c.raceno) << c.code;
        EXPECT_EQ(row.getno(), std::stoi(c.raceno)) << c.code;
        EXPECT_EQ(row.getkai(), std::stoi(c.kai)) << c.code;
        EXPECT_EQ(row.gethi(), std::stoi(c.nichi)) << c.code;
    }
}

TEST_F(KRaceListTest, TitlesAndLongTextsOfNamedAndUnnamedRaces) {
    struct Case {
        const char* name;
        const char* condition;
        char grade, nseigen;
        const char* title;
        const char* longname;
        const char* longclass;
    };
    // The class or grade always starts after ten bytes. 中山金杯 takes eight, so two spaces follow
    // before G3; ステークス is first shortened to Ｓ, which leaves 若竹Ｓ at six bytes and adds four
    // spaces. The condition code gives the class number without its last digit: 01000 becomes 100
    // and 00160 becomes 16.
    const Case cases[] = {
        // Named: 10 bytes of whole characters, then the class or the grade.
        {"中山金杯", "00999", '2', '3', "中山金杯  G3", "中山金杯", "G3"},
        {"Ａ新春ハンデ賞", "01000", ' ', '3', "Ａ新春ハン100", "Ａ新春ハンデ賞", "100"},
        // Byte 10 is the second byte of "デ": cut before it and pad.
        {"A新春ハンデ賞", "01000", ' ', '3', "A新春ハン 100", "A新春ハンデ賞", "100"},
        {"若竹ステークス", "01000", ' ', '3', "若竹Ｓ    100", "若竹ステークス", "100"},
        // Unnamed: the race-type text uncut; the long name takes the whole
        // class text with its unit and the long class loses the unit.
        {"", "01000", ' ', '3', "３歳上100万下", "３歳上100万下", "100"},
        {"", "00160", ' ', '7', "３歳上16万下", "３歳上16万下", "16"},
    };
    for (const Case& c : cases) {
        auto rec = result_rec("052008010511");
        std::memset(rec.TOKU15, ' ', sizeof rec.TOKU15);
        put(rec.TOKU15, c.name);
        put(rec.JYOKEN1, c.condition);
        rec.GRADE[0] = c.grade;
        rec.NSEIGEN[0] = c.nseigen;
        // With false as the last argument the row builds its short title but leaves the long name
        // and long meeting text empty. The same record is then read with true to show that the
        // title does not change.
        KRaceList shortrow(&di_, &rec, false);
        EXPECT_EQ(shortrow.getname(), c.title) << c.title;
        EXPECT_EQ(shortrow.getlongracename(), "") << c.title;
        EXPECT_EQ(shortrow.getlongkaisai(), "") << c.title;
        KRaceList longrow(&di_, &rec, true);
        EXPECT_EQ(longrow.getname(), c.title) << c.title;
        EXPECT_EQ(longrow.getlongracename(), c.longname) << c.title;
        EXPECT_EQ(longrow.getlongraceclass(), c.longclass) << c.title;
        // The key passed here is not the race code. After racecourse 05 and year 2008 it holds
        // meeting 01, meeting day 01 and race 11, where the race code has month 01 and day 05. The
        // temporary string lives until the full expression ends, which is long enough for the
        // pointer.
        EXPECT_EQ(longrow.getlongkaisai(), KUtil::getkaisai(reinterpret_cast<uchar*>(std::string("052008010111").data()), false));
        EXPECT_EQ(longrow.getdistance(), "芝1600");
    }
}

TEST_F(KRaceListTest, PayoutTextsOfFullAndSparseRecords) {
    auto full = result_rec("052008010511");
    // Each slot is a run of fixed-width digits: horse number, then payout, then popularity where
    // there is one. 07001230 is horse 07 with 001230; 07120004560012 is horses 07 and 12, payout
    // 0004560 and popularity 012. Leading zeros turn into spaces, so the widths stay 6 for win,
    // place and bracket amounts and 7 for pairs and the trio.
    put(full.THAI[0], "07001230");
    put(full.HHAI[0], "07000210");
    put(full.HHAI[1], "12000350");
    put(full.HHAI[2], "03001180");
    put(full.WHAI[0], "4600198003");
    put(full.UHAI[0], "07120004560012");
    put(full.WDUHAI[0], "07120000123004");
    put(full.WDUHAI[1], "03070000456011");
    put(full.WDUHAI[2], "03120000789015");
    put(full.UTANHAI[0], "07120012340025");
    put(full.TRENHAI[0], "0307120002345007");
    // The widest slot: horses 07, 12 and 03, a nine-digit payout 001234567 and a four-digit
    // popularity 0123. Its texts are therefore 9 and 4 characters wide, against 7 and 3 for the
    // other combination bets.
    put(full.TTR[0], "0712030012345670123");
    full.COURSE[0] = '5';
    full.PACE[0] = '1';
    KRaceList row(&di_, &full, false);
    EXPECT_EQ(row.gettan(), "  1230");
    EXPECT_EQ(row.getw1uno(), " 7");
    EXPECT_EQ(row.getw2uno(), "12");
    EXPECT_EQ(row.getw3uno(), " 3");
    EXPECT_EQ(row.getfuku1(), "   210");
    EXPECT_EQ(row.getfuku2(), "   350");
    EXPECT_EQ(row.getfuku3(), "  1180");
    EXPECT_EQ(row.getwakuren(), "  1980");
    EXPECT_EQ(row.getumaren(), "   4560");
    EXPECT_EQ(row.getumanin(), " 12");
    EXPECT_EQ(row.getwide1h(), "    123");
    EXPECT_EQ(row.getwide2h(), "    456");
    EXPECT_EQ(row.getwide3h(), "    789");
    EXPECT_EQ(row.getwide1n(), "  4");
    EXPECT_EQ(row.getwide2n(), " 11");
    EXPECT_EQ(row.getwide3n(), " 15");
    EXPECT_EQ(row.getumatan(), "  12340");
    EXPECT_EQ(row.getutnnin(), " 25");
    EXPECT_EQ(row.getsanren(), "   2345");
    EXPECT_EQ(row.getsrnnin(), "  7");
    EXPECT_EQ(row.getttrhai(), "  1234567");
    EXPECT_EQ(row.getttrnin(), " 123");
    EXPECT_EQ(row.getcourse(), "A2");
    EXPECT_EQ(row.getpace(), "Ｍ");
    EXPECT_EQ(row.getwinnername(), "");

    // Blank slots: win and bracket are written as 0, the rest stay empty;
    // a place payout of 0 keeps its horse number but has no amount; a
    // trifecta without a combination has no texts.
    auto sparse = result_rec("052008010511");
    put(sparse.HHAI[0], "07000000");
    put(sparse.WDUHAI[0], "07120000123004");
    // This splits into combination 000000, payout 000001230 and popularity 0001. Amount and
    // popularity are present, so the empty texts expected below show that the combination alone
    // decides.
    put(sparse.TTR[0], "0000000000012300001");
    // A course code without a known text must give an empty string, not the raw character.
    sparse.COURSE[0] = 'x';
    KRaceList bare(&di_, &sparse, false);
    EXPECT_EQ(bare.gettan(), "     0");
    EXPECT_EQ(bare.getwakuren(), "     0");
    EXPECT_EQ(bare.getw1uno(), " 7");
    EXPECT_EQ(bare.getfuku1(), "");
    for (auto s : {bare.getw2uno(), bare.getw3uno(), bare.getfuku2(), bare.getfuku3(), bare.getumaren(),
                   bare.getumanin(), bare.getwide2h(), bare.getwide3h(), bare.getwide2n(), bare.getwide3n(),
                   bare.getumatan(), bare.getutnnin(), bare.getsanren(), bare.getsrnnin(), bare.getttrhai(),
                   bare.getttrnin(), bare.getcourse(), bare.getpace()})
        EXPECT_EQ(s, "");
    EXPECT_EQ(bare.getwide1h(), "    123");
}

TEST_F(KRaceListTest, CardRowsHaveStartTimeAndAdvanceSaleResultRowsDoNot) {
    _tagRACEDREC card;
    std::memset(&card, ' ', sizeof card);
    put(card.RACECD, "052008010511");
    put(card.NE, "2008");
    put(card.KAI, "01");
    put(card.KAISAI, "02");
    put(card.TOKU15, "中山金杯");
    put(card.GRADE, "2");
    put(card.JYOKEN1, "00999");
    put(card.SHIBADA, "0");
    put(card.KYORI, "2000");
    put(card.MAEURIF, "1");
    put(card.HASOU, "15:40");
    put(card.TOSU, "16");
    KRaceList row(&di_, &card);
    // The start time is kept as minutes since midnight: 15:40 is 15 * 60 + 40 = 940, and 09:05
    // below is 545.
    EXPECT_EQ(row.gethtime(), 940);
    EXPECT_EQ(row.getmaeuri(), 1);
    // The card sets no month or day column, so 0105 must come from the race code.
    EXPECT_EQ(row.getdate(), 20080105);
    EXPECT_EQ(row.gethorsecount(), 16);
    EXPECT_EQ(row.getdistance(), "ダ2000");
    EXPECT_EQ(row.getname(), "中山金杯  G3");
    EXPECT_EQ(row.getkaisai(), "1中2 11R");
    EXPECT_EQ(row.gettan(), "");
    EXPECT_EQ(row.getwakuren(), "");
    EXPECT_EQ(row.getucode(), "");

    put(card.MAEURIF, "0");
    put(card.HASOU, "09:05");
    KRaceList later(&di_, &card);
    EXPECT_EQ(later.gethtime(), 545);
    EXPECT_EQ(later.getmaeuri(), 0);

    auto rec = result_rec("052008010511");
    KRaceList done(&di_, &rec, false);
    // 2000 is the value for a row without a start time. It cannot be mistaken for a real one,
    // since the last minute of a day is 23 * 60 + 59 = 1439.
    EXPECT_EQ(done.gethtime(), 2000);
    EXPECT_EQ(done.getmaeuri(), 0);
    // Without a record: an empty row.
    KRaceList nocard(&di_, static_cast<_tagRACEDREC*>(nullptr));
    KRaceList noresult(&di_, static_cast<_tagRACERMREC*>(nullptr), true);
    EXPECT_EQ(nocard.getcode(), "");
    EXPECT_EQ(noresult.getno(), 0);
    EXPECT_EQ(noresult.gettan(), "");
    KRaceList empty;
    EXPECT_EQ(empty.gethtime(), 2000);
    EXPECT_EQ(empty.getno(), 0);
    EXPECT_EQ(empty.getcode(), "");
    // Nothing of this reaches the data context's error.
    EXPECT_EQ(di_.geterrstatus(), 0);
}

TEST_F(KRaceListTest, WinnerBlockGivesTheWinnersFigures) {
    auto rec = result_rec("052008010511");
    put(rec.W_UMACD, "2005123");
    put(rec.W_KBAMEI, "ウイナーホース");
    put(rec.W_KINRYO, "575");
    put(rec.W_NINKI, "03");
    put(rec.W_KTIME, "1342");
    put(rec.W_UZENH3, "352");
    put(rec.W_UKOUH3, "341");
    put(rec.W_TUKA[0], "01");
    put(rec.W_TUKA[1], "02");
    put(rec.W_TUKA[2], "03");
    put(rec.W_TUKA[3], "14");
    KRaceList row(&di_, &rec, false);
    EXPECT_EQ(row.getucode(), "2005123");
    EXPECT_EQ(row.getuname(), "ウイナーホース");
    // The winner's name is available through getuname; getwinnername stays empty even when the
    // record has a name.
    EXPECT_EQ(row.getwinnername(), "");
    EXPECT_EQ(row.getweight(), 575);
    EXPECT_EQ(row.getninki(), 3);
    // The time is the plain number made of the field's digits, 1342, with no conversion into
    // seconds. The weight and the two 3-furlong figures are treated alike.
    EXPECT_EQ(row.gettime(), 1342);
    EXPECT_EQ(row.getbf3(), 352);
    EXPECT_EQ(row.getls3(), 341);
    const int corners[] = {1, 2, 3, 14};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(row.gettj(i), corners[i]);
    // Only indexes 0 to 3 hold a corner position; others return 0 and do not read outside the
    // array.
    for (int i : {-1, 4, 100}) EXPECT_EQ(row.gettj(i), 0);
    // A copy carries every text and figure.
    KRaceList copy(row);
    EXPECT_EQ(copy.getuname(), row.getuname());
    EXPECT_EQ(copy.gettj(3), 14);
    EXPECT_EQ(copy.getcode(), row.getcode());
}

TEST_F(KRaceListTest, RowOfARaceCodeHasTheRaceColumnsOnly) {
    auto races = sql("select RACECD, TOSU, KYORI from ZQSEI1 order by RACECD");
    ASSERT_FALSE(races.empty());
    for (auto& r : races) {
        std::string code = *r[0];
        void* found = get_race2code_1_ex(code.c_str(), 1);
        ASSERT_EQ(get_rec_size(found), 1);
        KRaceList full(&di_, static_cast<_tagRACERMREC*>(found), false);
        // The buffer from the query must be released by the caller. The comparison row is read
        // after this point, so it has to hold its own texts and not point into the record.
        release_data(found);
        // A planted error that must survive: building a row from a code neither clears nor
        // replaces the context's error. Day objects behave the other way and reset it when they
        // fill.
        di_.seterror(1004, "", 0);
        KRaceList row(&di_, code, false);
        EXPECT_EQ(di_.geterrstatus(), 1004);
        EXPECT_EQ(row.getcode(), code);
        EXPECT_EQ(row.getno(), std::stoi(code.substr(10)));
        EXPECT_EQ(row.gethorsecount(), std::stoi(*r[1]));
        EXPECT_EQ(row.getname(), full.getname());
        EXPECT_EQ(row.getdistance(), full.getdistance());
        EXPECT_EQ(row.gettan(), full.gettan());
        EXPECT_EQ(row.getttrhai(), full.getttrhai());
        // No pace and no winner from a code.
        EXPECT_EQ(row.getpace(), "");
        EXPECT_EQ(row.getucode(), "");
        EXPECT_EQ(row.getuname(), "");
        EXPECT_EQ(row.gettime(), 0);
        EXPECT_EQ(row.gettj(0), 0);
    }
    // No race, or every race of a day: an empty row.
    for (std::string code : {"002001010101", "002008010500", "05200801", ""}) {
        KRaceList row(&di_, code, true);
        EXPECT_EQ(row.getno(), 0) << code;
        EXPECT_EQ(row.getcode(), "") << code;
        EXPECT_EQ(row.getname(), "") << code;
        EXPECT_EQ(row.getdate(), 0) << code;
    }
}

using KDayTest = Context;

// The day codes and meeting codes of a race-day list.
struct Meeting {
    // Both codes start with racecourse and year. The first goes on with month and day, the second
    // with meeting number and meeting day: 0020080105 and 0020080101 name the same day at 京都.
    std::string code, oldcode;
};

TEST_F(KDayTest, EveryResultDayHoldsTheRacesSqlFinds) {
    auto days = sql("select distinct NEGAHI from ZQSEI1 order by NEGAHI");
    ASSERT_EQ(days.size(), 6u);
    int rows_seen = 0;
    for (auto& d : days) {
        int date = std::stoi(*d[0]);
        // The last argument selects the source of the meetings: 1 for days with results here, 0
        // for days with race cards in the next test.
        KMainraceList list(&di_, date, 1);
        ASSERT_GT(list.getplacecount(), 0) << date;
        for (bool min : {false, true}) {
            // The error is planted so that status 0 afterwards proves that the constructor cleared
            // it, not merely that nothing went wrong.
            di_.seterror(1004, "", 0);
            KDaySeiseki day(&di_, &list, min);
            EXPECT_EQ(di_.geterrstatus(), 0) << date;
            EXPECT_EQ(day.getdaten(), date);
            EXPECT_EQ(day.getdate(), KUtil::getdate(date));
            ASSERT_EQ(day.getplacecount(), list.getplacecount());
            for (int i = 0; i < day.getplacecount(); ++i) {
                std::string code = list.getcode(i);
                // The ten-character meeting code is a prefix of its race codes, so the pattern
                // selects one racecourse on one day. Ordering by RACECD makes the j-th SQL row
                // match the j-th row of the day object.
                auto races = sql("select RACECD, TOSU, KAI, KAISAI, KYORI from ZQSEI1 where RACECD like '" + code +
                                 "%' order by RACECD");
                ASSERT_EQ(day.getracecount(i), static_cast<int>(races.size())) << code;
                EXPECT_EQ(day.getplace(i), list.getplace(i));
                EXPECT_EQ(day.getkaisai(i), KUtil::getzennum(std::stoi(*races[0][2])) + "回" + list.getplace(i) +
                                                KUtil::getzennum(std::stoi(*races[0][3])) + "日目");
                for (int j = 0; j < day.getracecount(i); ++j) {
                    KRaceList* row = day.list(i, j);
                    ASSERT_NE(row, nullptr);
                    EXPECT_EQ(row->getcode(), *races[j][0]);
                    EXPECT_EQ(row->getdate(), date);
                    EXPECT_EQ(row->getno(), std::stoi(races[j][0]->substr(10)));
                    EXPECT_EQ(row->gethorsecount(), std::stoi(*races[j][1]));
                    EXPECT_EQ(row->getkai(), std::stoi(*races[j][2]));
                    EXPECT_EQ(row->gethi(), std::stoi(*races[j][3]));
                    // The text begins with the surface, so only its last four characters are
                    // compared. This relies on distances having four digits.
                    EXPECT_EQ(row->getdistance().substr(row->getdistance().size() - 4), *races[j][4]);
                    EXPECT_EQ(row->gethtime(), 2000);
                    EXPECT_EQ(row->getmaeuri(), 0);
                    ++rows_seen;
                }
                // The index just past the end and a negative one give nullptr, so callers can
                // probe a meeting without asking for its count first.
                EXPECT_EQ(day.list(i, day.getracecount(i)), nullptr);
                EXPECT_EQ(day.list(i, -1), nullptr);
            }
            int n = day.getplacecount();
            EXPECT_EQ(day.list(n, 0), nullptr);
            EXPECT_EQ(day.list(-1, 0), nullptr);
            EXPECT_EQ(day.getracecount(n), 0);
            EXPECT_EQ(day.getplace(n), "");
            EXPECT_EQ(day.getkaisai(n), "");
            EXPECT_EQ(day.getkaisai(-1), "");
        }
    }
    // Each race is met twice, once per mode. Equal totals also show that the meeting lists miss no
    // race, which the checks inside the loops cannot prove.
    EXPECT_EQ(rows_seen, 2 * std::stoi(*sql("select count(*) from ZQSEI1")[0][0]));
}

TEST_F(KDayTest, EveryCardDayHoldsTheCardsSqlFinds) {
    // SQL substr counts from 1, so position 3 skips the racecourse and 052008010511 gives
    // 20080105. The "order by 1" refers to the first selected column.
    auto days = sql("select distinct substr(RACECD, 3, 8) from ZQDEN1 order by 1");
    ASSERT_FALSE(days.empty());
    int rows_seen = 0;
    for (auto& d : days) {
        int date = std::stoi(*d[0]);
        KMainraceList list(&di_, date, 0);
        KDayDenma day(&di_, &list);
        EXPECT_EQ(di_.geterrstatus(), 0) << date;
        ASSERT_EQ(day.getplacecount(), list.getplacecount());
        for (int i = 0; i < day.getplacecount(); ++i) {
            auto races = sql("select RACECD, HASOU, MAEURIF, TOSU from ZQDEN1 where RACECD like '" + list.getcode(i) +
                             "%' order by RACECD");
            ASSERT_EQ(day.getracecount(i), static_cast<int>(races.size()));
            for (int j = 0; j < day.getracecount(i); ++j) {
                KRaceList* row = day.list(i, j);
                ASSERT_NE(row, nullptr);
                EXPECT_EQ(row->getcode(), *races[j][0]);
                // Hours, a colon, minutes; a blank field reads as 0.
                const std::string& h = *races[j][1];
                auto digits = [&](size_t at) { return std::atoi(h.substr(at, 2).c_str()); };
                // A card with a blank start time yields 0, unlike a result row or an empty row,
                // which yields 2000.
                EXPECT_EQ(row->gethtime(), h.size() == 5 ? digits(0) * 60 + digits(3) : 0) << h;
                // The column can be null, so it is tested before it is read, and null counts as no
                // advance sale.
                EXPECT_EQ(row->getmaeuri(), races[j][2] && *races[j][2] == "1" ? 1 : 0);
                EXPECT_EQ(row->gethorsecount(), std::stoi(*races[j][3]));
                EXPECT_EQ(row->gettan(), "");
                ++rows_seen;
            }
        }
    }
    EXPECT_EQ(rows_seen, std::stoi(*sql("select count(*) from ZQDEN1")[0][0]));
}

TEST_F(KDayTest, PayoutTextsEqualTheWorldsPayouts) {
    // The map stores pointers into the model's race list, so that list must stay alive and must
    // not be moved while the test runs.
    std::map<std::string, const tfworld::Race*> races;
    for (const auto& r : coretest::world_model().races) races[r.race_code()] = &r;
    using tfworld::BetKind;
    // The first payout of a kind, or none.
    auto first = [](const tfworld::Race& r, BetKind k) -> const tfworld::Payout* {
        return r.payouts[k].empty() ? nullptr : &r.payouts[k][0];
    };
    int compared = 0;
    for (auto& d : sql("select distinct NEGAHI from ZQSEI1 order by NEGAHI")) {
        KMainraceList list(&di_, std::stoi(*d[0]), 1);
        KDaySeiseki day(&di_, &list, false);
        for (int i = 0; i < day.getplacecount(); ++i) {
            for (int j = 0; j < day.getracecount(i); ++j) {
                KRaceList* row = day.list(i, j);
                auto it = races.find(row->getcode());
                ASSERT_NE(it, races.end()) << row->getcode();
                const tfworld::Race& r = *it->second;
                SCOPED_TRACE(row->getcode());
                auto* win = first(r, tfworld::kWin);
                // A missing win or bracket payout is expected as a padded 0, while the other kinds
                // below give an empty string. The two rules must not be merged.
                EXPECT_EQ(row->gettan(), fmt("%6lld", win ? win->yen : 0));
                auto* bracket = first(r, tfworld::kBracket);
                EXPECT_EQ(row->getwakuren(), fmt("%6lld", bracket ? bracket->yen : 0));
                const std::string numbers[] = {row->getw1uno(), row->getw2uno(), row->getw3uno()};
                const std::string places[] = {row->getfuku1(), row->getfuku2(), row->getfuku3()};
                const std::string wides[] = {row->getwide1h(), row->getwide2h(), row->getwide3h()};
                const std::string widepops[] = {row->getwide1n(), row->getwide2n(), row->getwide3n()};
                // Place and wide have three slots each. When the model has fewer payouts, the
                // remaining slots must be empty; a combination such as 07 is reduced to a number
                // and padded to two characters.
                for (size_t k = 0; k < 3; ++k) {
                    const auto& p = r.payouts[tfworld::kPlace];
                    EXPECT_EQ(numbers[k], k < p.size() ? fmt("%2lld", std::stoll(p[k].combo)) : "") << k;
                    EXPECT_EQ(places[k], k < p.size() ? fmt("%6lld", p[k].yen) : "") << k;
                    const auto& w = r.payouts[tfworld::kWide];
                    EXPECT_EQ(wides[k], k < w.size() ? fmt("%7lld", w[k].yen) : "") << k;
                    EXPECT_EQ(widepops[k], k < w.size() ? fmt("%3lld", w[k].popularity) : "") << k;
                }
                // Each entry pairs a row's two texts with the formats that rebuild them from the
                // model; only the trifecta needs the wider pair.
                struct Kind {
                    BetKind kind;
                    std::string payout, popularity;
                    const char *pp, *np;
                };
                const Kind kinds[] = {{tfworld::kQuinella, row->getumaren(), row->getumanin(), "%7lld", "%3lld"},
                                      {tfworld::kExacta, row->getumatan(), row->getutnnin(), "%7lld", "%3lld"},
                                      {tfworld::kTrio, row->getsanren(), row->getsrnnin(), "%7lld", "%3lld"},
                                      {tfworld::kTrifecta, row->getttrhai(), row->getttrnin(), "%9lld", "%4lld"}};
                for (const Kind& k : kinds) {
                    auto* p = first(r, k.kind);
                    EXPECT_EQ(k.payout, p ? fmt(k.pp, p->yen) : "") << k.kind;
                    EXPECT_EQ(k.popularity, p ? fmt(k.np, p->popularity) : "") << k.kind;
                }
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, std::stoi(*sql("select count(*) from ZQSEI1")[0][0]));
}

// A race-day record of blocks given by their day codes and meeting codes.
_tagRACELISTREC day_record(int date, const std::vector<Meeting>& meetings) {
    _tagRACELISTREC r;
    std::memset(&r, 0, sizeof r);
    auto* p = reinterpret_cast<char*>(&r);
    std::string d = std::to_string(date);
    std::memcpy(p, d.data(), 8);
    for (size_t i = 0; i < meetings.size(); ++i) {
        char* b = p + 8 + 51 * i;
        // memcpy takes ten bytes whatever they are, so a NUL inside a code reaches the record,
        // which the failing case below needs.
        std::memcpy(b, meetings[i].code.data(), 10);
        // Only the last four characters of the meeting code are stored: 0020080101 contributes
        // 0101, meeting 1 and day 1.
        std::memcpy(b + 10, meetings[i].oldcode.data() + 6, 4);
    }
    return r;
}

TEST_F(KDayTest, AMeetingWithoutRacesIsEmptyAndABadMeetingDropsEveryRow) {
    // 函館 did not race that day: no rows there, no error.
    auto rec = day_record(20080105, {{"0020080105", "0020080101"}, {"0920080105", "0920080101"}});
    KMainraceList list(&di_, &rec, true);
    ASSERT_EQ(list.getplacecount(), 2);
    {
        KDaySeiseki day(&di_, &list, false);
        EXPECT_EQ(di_.geterrstatus(), 0);
        EXPECT_EQ(day.getracecount(0), 12);
        EXPECT_EQ(day.getracecount(1), 0);
        EXPECT_EQ(day.list(1, 0), nullptr);
        EXPECT_EQ(day.getplace(1), "函館");
        EXPECT_EQ(day.getkaisai(0), "１回京都１日目");
        EXPECT_EQ(day.list(2, 0), nullptr);
        EXPECT_EQ(day.getracecount(2), 0);
        KDayDenma cards(&di_, &list);
        EXPECT_EQ(di_.geterrstatus(), 0);
        EXPECT_EQ(cards.getracecount(0), 12);
        EXPECT_EQ(cards.getracecount(1), 0);
    }
    // A day code the query layer refuses (a NUL inside): the query fails,
    // and the rows of the meeting fetched before go too.
    std::string broken("05200\0" "0105", 10);
    // The broken code is written as two literals because \0 followed directly by 01 would be read
    // as one octal escape. The explicit length of 10 keeps the bytes after the NUL, which a plain
    // C string would lose.
    auto bad = day_record(20080105, {{"0020080105", "0020080101"}, {broken, "0520080101"}});
    KMainraceList badlist(&di_, &bad, true);
    ASSERT_EQ(badlist.getplacecount(), 2);
    KDaySeiseki day(&di_, &badlist, false);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    EXPECT_EQ(di_.geterrmessage(), "データベースでエラーが発生しました");
    // The failure empties the rows but not the meetings, so a caller must look at the error status
    // or the race counts and not at the place count.
    EXPECT_EQ(day.getplacecount(), 2);
    EXPECT_EQ(day.getracecount(0), 0);
    EXPECT_EQ(day.getracecount(1), 0);
    EXPECT_EQ(day.list(0, 0), nullptr);
    KDayDenma cards(&di_, &badlist);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    EXPECT_EQ(cards.getracecount(0), 0);

    // Filling again on a good day clears the error and brings the rows.
    KDaySeiseki good(&di_, &list, true);
    EXPECT_EQ(di_.geterrstatus(), 0);
    // Filling an object that already has rows replaces them: the count stays at 12 and does not
    // become 24.
    good.setracelist();
    EXPECT_EQ(good.getracecount(0), 12);
    di_.seterror(1004, "", 0);
    good.setracelist_min();
    EXPECT_EQ(di_.geterrstatus(), 0);
    EXPECT_EQ(good.getracecount(0), 12);
}

TEST_F(KDayTest, WithoutTheResultsTableADayHasNoRowsAnd1002) {
    // The list is built while the results table still exists, since its meetings come from there.
    // It must keep its own data, because Scratch reopens the context and the table is then
    // dropped.
    KMainraceList list(&di_, 20080105, 1);
    ASSERT_EQ(list.getplacecount(), 2);
    Scratch scratch;
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(), "drop table ZQSEI1"), 0);
    KDaySeiseki day(&di_, &list, false);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    EXPECT_EQ(day.getplacecount(), 2);
    // Index 2 is beyond the two meetings and must give 0 just like the emptied ones.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(day.getracecount(i), 0);
    EXPECT_EQ(day.list(0, 0), nullptr);
    KDaySeiseki min(&di_, &list, true);
    EXPECT_EQ(di_.geterrstatus(), 1002);
    EXPECT_EQ(min.getracecount(0), 0);
    // The race cards are still there.
    KDayDenma cards(&di_, &list);
    EXPECT_EQ(di_.geterrstatus(), 0);
    EXPECT_EQ(cards.getracecount(0), 12);
    // A row by code finds nothing and records nothing.
    std::string code = "002008010511";
    KRaceList row(&di_, code, false);
    EXPECT_EQ(row.getno(), 0);
    // The card object above left the status at 0, so this shows that a failed lookup by code adds
    // no error of its own. An empty row is the only sign of it.
    EXPECT_EQ(di_.geterrstatus(), 0);
}

TEST_F(KDayTest, RegisteredRaceNamesAreCutAtACharacterBoundary) {
    // Declared before anything is registered, so the added races are removed again however the
    // test ends.
    Scratch scratch;
    struct Case {
        const char* race;
        std::u8string_view name;
        const char* grade;
        const char* condition;
        const char* title;     // CP932
        const char* longname;  // CP932
        const char* longclass;
    };
    // Names go in as UTF-8 and are expected back in CP932, so the ten-byte limit counts CP932
    // bytes. 新春ハンデ fills exactly ten and needs no padding before G2. An open race shows OPEN in
    // its title and class, but オープン in the long name of an unnamed race.
    const Case cases[] = {
        {"09", u8"", " ", "00004", "３歳上OPEN", "３歳上オープン", "OPEN"},
        // Byte 10 is the second byte of "デ": cut before it, pad one space.
        {"10", u8"A新春ハンデ賞", "2", "00999", "A新春ハン G3", "A新春ハンデ賞", "G3"},
        {"11", u8"新春ハンデ賞", "1", "00999", "新春ハンデG2", "新春ハンデ賞", "G2"},
        {"12", u8"AB冬至ステークス", " ", "00004", "AB冬至Ｓ  OPEN", "AB冬至ステークス", "OPEN"},
    };
    std::vector<recwriter::Record> records;
    for (const Case& c : cases) {
        recwriter::Record r("results1");
        r.set("BASYOCD", "08").set("year", "2008").set("KAI", "02").set("KAISAI", "03");
        r.set("RACE", c.race).set("date", "20081227").set("TOKU15", c.name).set("GRADE", c.grade);
        r.set("JYOKEN1", c.condition).set("NSEIGEN", "3").set("KYORI", 1800).set("TOSU", 14).set("MKDATE", 20081227);
        // Horse 05 with payout 000780, read back below as 780 padded to six characters.
        r.set("THAI1", "05000780");
        records.push_back(r);
    }
    fs::path file = shared() / "data" / "sei1.dat";
    recwriter::write_file(file, recwriter::join(records));
    // Registration must succeed before the list is built, since the day object reads the races
    // from the database and not from this file.
    ASSERT_EQ(ZQB_register(4, win::from_fs_path(file).c_str(), nullptr, nullptr), 0);

    // The day code carries the date 1227 and the meeting code carries 0203, meeting 2 and day 3,
    // matching the KAI and KAISAI values registered above.
    auto rec = day_record(20081227, {{"0820081227", "0820080203"}});
    KMainraceList list(&di_, &rec, true);
    KDaySeiseki day(&di_, &list, false);
    EXPECT_EQ(di_.geterrstatus(), 0);
    ASSERT_EQ(day.getracecount(0), 4);
    EXPECT_EQ(day.getkaisai(0), "２回札幌３日目");
    // Rows come back in race-number order, so the cases must stay sorted by race for cases[j] to
    // describe row j.
    for (int j = 0; j < 4; ++j) {
        const Case& c = cases[j];
        KRaceList* row = day.list(0, j);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->getname(), c.title) << c.race;
        EXPECT_EQ(row->gettan(), "   780");
        std::string code = row->getcode();
        // The same race is read again by its code with long texts on, which checks that both ways
        // of building a row cut the title alike.
        KRaceList full(&di_, code, true);
        EXPECT_EQ(full.getname(), c.title) << c.race;
        EXPECT_EQ(full.getlongracename(), c.longname) << c.race;
        EXPECT_EQ(full.getlongraceclass(), c.longclass) << c.race;
        // The extra space stands in for the missing tens digit: race 09 gives "2札3  9R" and race
        // 10 gives "2札3 10R".
        EXPECT_EQ(full.getkaisai(), std::string("2札3 ") + (c.race[0] == '0' ? " " : "") +
                                        std::to_string(std::stoi(c.race)) + "R");
    }
}

}  // namespace
