// The race-day list: from hand-built race-day records (empty blocks, titles
// that are cut or padded) and by date over a copy of the world, against what
// SQL finds in the results.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core_world.h"
#include "sql_rows.h"
#include "tfcore/KMainraceList.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/denma.h"
#include "win/path.h"
#include "win/system.h"
#include "zq_odbc.h"

namespace {

// One meeting of the day, its members in the order of the record's bytes: 2 + 8 + 2 + 2 + 30 + 1 +
// 1 + 5 = 51. The title may be shorter, as record() pads it, but the other texts must have their
// exact width.
struct Block {
    std::string course, date, kai, nichi, title;
    char grade = ' ', jpn = ' ';
    std::string cond = "     ";
};

// A 161-byte race-day record; an absent block stays zero bytes.
_tagRACELISTREC record(const std::string& date, const std::vector<std::pair<int, Block>>& blocks) {
    _tagRACELISTREC r;
    // Zero bytes mark a block as absent, so the record is cleared first and only the listed blocks
    // are written.
    std::memset(&r, 0, sizeof r);
    auto* p = reinterpret_cast<char*>(&r);
    std::memcpy(p, date.data(), 8);
    for (auto& [i, b] : blocks) {
        // The date takes 8 bytes and each block 51, so block 2 starts at byte 110 and ends with
        // the record: 8 + 3 * 51 = 161.
        char* q = p + 8 + 51 * i;
        std::string t = b.title;
        t.resize(30, ' ');
        std::string all = b.course + b.date + b.kai + b.nichi + t + b.grade + b.jpn + b.cond;
        // A text of the wrong width would shift all fields after it; the size check reports that
        // as a broken test record.
        EXPECT_EQ(all.size(), 51u);
        std::memcpy(q, all.data(), 51);
    }
    return r;
}

TEST(KMainraceList, BlocksAreStoredWithoutGaps) {
    ZOrivuDI di;
    // An old error is planted first: building a list from a record in memory must leave the
    // database object's status as it was.
    di.seterror(1002, "", 0);
    // Block 1 is absent, so the meeting in block 2 must move up to index 1. Its code is racecourse
    // and date, "0520080105"; its old code is racecourse, year, kai and nichi, "0520080203".
    auto r = record("20080105", {{0, {"00", "20080105", "01", "01", ""}}, {2, {"05", "20080105", "02", "03", ""}}});
    KMainraceList list(&di, &r, true);
    EXPECT_EQ(di.geterrstatus(), 1002);
    EXPECT_EQ(list.getdate(), 20080105);
    ASSERT_EQ(list.getplacecount(), 2);
    EXPECT_EQ(list.getplace(0), "京都");
    EXPECT_EQ(list.getplace(1), "中山");
    EXPECT_EQ(list.getcode(1), "0520080105");
    EXPECT_EQ(list.getoldcode(1), "0520080203");
    EXPECT_EQ(list.getname(0), "");
    for (int i : {-1, 2, 3}) {
        EXPECT_EQ(list.getplace(i), "");
        EXPECT_EQ(list.getcode(i), "");
        EXPECT_EQ(list.getoldcode(i), "");
        EXPECT_EQ(list.getname(i), "");
    }

    auto none = record("20080106", {});
    KMainraceList empty(&di, &none, false);
    EXPECT_EQ(empty.getplacecount(), 0);
    EXPECT_EQ(empty.getplace(0), "");
}

TEST(KMainraceList, TitlesAreTenBytesOfWholeCharactersAndTheClass) {
    struct Case {
        const char* title;
        char grade, jpn;
        const char* want;
    };
    // The class is the digit plus one, after "G" or, with jpn '1', after "Jpn". In the second
    // title "A" and four kana take nine bytes, so one blank fills the tenth. "カップ" shrinks to "Ｃ"
    // before the cut, which makes exactly ten bytes. An empty title gets no class either.
    const Case cases[] = {
        // "中山金杯記念" is 12 bytes: cut after the fifth character.
        {"中山金杯記念", '2', '0', "中山金杯記G3"},
        // Byte 10 falls inside "杯": cut before it and pad.
        {"Aカヤノル記念", '2', '0', "Aカヤノル G3"},
        {"京都金杯", '2', '1', "京都金杯  Jpn3"},
        {"ジャパンカップ", '0', '0', "ジャパンＣG1"},
        {"", '0', '0', ""},
    };
    for (const Case& c : cases) {
        Block b{"00", "20080105", "01", "01", c.title, c.grade, c.jpn};
        auto r = record("20080105", {{0, b}});
        // No database object is needed when the meetings come from a record. The last argument set
        // to true leaves the names out, as the second list shows.
        KMainraceList list(nullptr, &r, false);
        ASSERT_EQ(list.getplacecount(), 1);
        EXPECT_EQ(list.getname(0), c.want) << c.title;
        KMainraceList bare(nullptr, &r, true);
        EXPECT_EQ(bare.getname(0), "") << c.title;
    }
}

class KMainraceListWorld : public ::testing::Test {
protected:
    // Works on a copy, so the shared world stays unchanged. A failed init is fatal here, and the
    // test body is then not run.
    void SetUp() override {
        root_ = coretest::world_copy("core-mainrace");
        win::set_program_dir(root_ / "bin");
        ASSERT_TRUE(di_.init(win::from_fs_path(root_ / "data")));
    }
    std::filesystem::path root_;
    ZOrivuDI di_;
};

TEST_F(KMainraceListWorld, EveryRaceDayByDateMatchesTheResults) {
    // Day -> meetings as SQL finds them: day code and meeting code.
    std::map<int, std::vector<std::pair<std::string, std::string>>> days;
    // The results hold a row per race, so distinct reduces them to one per meeting. Sorting by
    // racecourse within the day gives the order in which the list must return them.
    for (auto& row : sqltest::rows(get_current_hdbc(),
                                   "select distinct NEGAHI, BASYOCD, KAI, KAISAI from ZQSEI1 order by NEGAHI, BASYOCD")) {
        int d = std::stoi(*row[0]);
        days[d].push_back({*row[1] + *row[0], *row[1] + row[0]->substr(0, 4) + *row[2] + *row[3]});
    }
    ASSERT_EQ(days.size(), 6u);
    for (auto& [d, meetings] : days) {
        // The last argument picks the source: 1 reads the days of the results, 0 below those of
        // the race cards.
        KMainraceList list(&di_, d, 1);
        EXPECT_EQ(list.getdate(), d);
        ASSERT_EQ(list.getplacecount(), static_cast<int>(meetings.size())) << d;
        for (int i = 0; i < list.getplacecount(); ++i) {
            EXPECT_EQ(list.getcode(i), meetings[i].first) << d;
            EXPECT_EQ(list.getoldcode(i), meetings[i].second) << d;
            EXPECT_FALSE(list.getplace(i).empty());
            EXPECT_EQ(list.getname(i), "");
        }
    }
    // The race-card days, through the race cards' own list.
    std::map<int, std::vector<std::string>> cards;
    // The first ten characters of a race code are racecourse and date, the same form as getcode().
    // Within one day, sorting by them is sorting by racecourse.
    for (auto& row : sqltest::rows(get_current_hdbc(),
                                   "select distinct substr(RACECD, 3, 8), substr(RACECD, 1, 10) from ZQDEN1 order by 2"))
        cards[std::stoi(*row[0])].push_back(*row[1]);
    ASSERT_FALSE(cards.empty());
    for (auto& [d, codes] : cards) {
        KMainraceList list(&di_, d, 0);
        ASSERT_EQ(list.getplacecount(), static_cast<int>(codes.size())) << d;
        for (int i = 0; i < list.getplacecount(); ++i) EXPECT_EQ(list.getcode(i), codes[i]) << d;
    }
    // A day without races: no meeting, and the date asked for.
    KMainraceList none(&di_, 20080107, 1);
    // An empty day is a normal answer: the count is 0, the requested date is kept and the status
    // stays 0.
    EXPECT_EQ(none.getplacecount(), 0);
    EXPECT_EQ(none.getdate(), 20080107);
    EXPECT_EQ(di_.geterrstatus(), 0);
}

}  // namespace
