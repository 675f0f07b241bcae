// The item catalogue and its getters, the record check, theories in memory,
// and the theory store as KTheories sees it, on a user database of each
// test's own. The catalogue holds the auxiliary indexes of the user database
// it was first read from; each case forgets it when its database closes, as
// the data context does, so each reads its own.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "peer_process.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheory.h"
#include "tflogic/aix.h"
#include "tflogic/theory.h"
#include "../../tflogic/userdb_env.h"
#include "zq_odbc.h"
#include "zq_query.h"
#include "zq_userdb.h"

namespace {

// A user database of the test's own, open for the length of the test.
class UserDb : public logictest::UserDbTest {
protected:
    // The catalogue outlives a test, so a case that skipped unload_names would leave its auxiliary
    // indexes to the next one, and totals such as 134 or 136 would depend on the order the tests
    // run in.
    void TearDown() override {
        KTheories::unload_names();
        logictest::UserDbTest::TearDown();
    }
    // Registers a user index of that name (one value line).
    void add_index(const std::string& name) {
        // files_ gives each index a file of its own, so a test can register several without
        // writing over an earlier one.
        auto path = dir_ / ("aix" + std::to_string(files_++) + ".txt");
        // The stream is a temporary that closes at the end of this statement, so the two lines are
        // on disk before register_aixfile opens the file.
        std::ofstream(path, std::ios::binary) << name << "\r\n05,2026,010111,3,H,1\r\n";
        // A failed ASSERT leaves only this helper, not the test that called it; the test runs on
        // without the index.
        ASSERT_EQ(register_aixfile(path.string().c_str()), 1) << get_aixregerr();
    }
    // Runs a count query against the user database. The count is held in n so that the switch can
    // be set back to 0 before returning; otherwise later queries would run with it still at 1.
    static int user_count(const std::string& sql) {
        ZQB_ChangeUserDB(1);
        int n = ZQB_reccnt_direct(sql.c_str());
        ZQB_ChangeUserDB(0);
        return n;
    }
    int files_ = 0;
};

using TheoryCatalogue = UserDb;

// The number of values of each parameter kind.
int kind_values(int kind) {
    // An item's number of parameter choices is the product of its two kinds: kinds 1 and 2 give 11
    // * 11 = 121, kinds 0 and 3 give 1 * 5 = 5. Kind 0 counts as 1 so that an unused parameter
    // leaves the product alone. A kind out of range gives -1000, which throws the total far off
    // the expected sum.
    static const int n[] = {1, 11, 11, 5, 12};
    return kind >= 0 && kind < 5 ? n[kind] : -1000;
}

TEST_F(TheoryCatalogue, EveryItemOnceWithTheCategoryCountsAndCandidates) {
    // The counts come before the loop because getlabel_no and getcategory_no do not load the table
    // themselves. This one is asserted, since the loop's bound of 134 rests on it.
    ASSERT_EQ(KTheories::getitemcount(), 134);
    EXPECT_EQ(KTheories::getitemcountex(), 0);
    EXPECT_EQ(KTheories::getitemcountall(), 134);
    std::set<int> numbers;
    int categories[6] = {}, candidates = 0;
    for (int pos = 1; pos <= 134; ++pos) {
        int no = KTheories::getlabel_no(pos);
        numbers.insert(no);
        // Two ways of addressing are in use: getitemno, getcategory and getitemname take an index
        // from 0, while getlabel_no and the other position getters count from 1. getitemofst is
        // the inverse of getlabel_no and also answers from 1.
        EXPECT_EQ(KTheories::getitemno(pos - 1), no);
        EXPECT_EQ(KTheories::getitemofst(no), pos);
        int c = KTheories::getcategory_no(pos);
        // Asserted rather than expected, because c indexes the six counters on the next line.
        ASSERT_TRUE(c >= 0 && c <= 5) << pos;
        ++categories[c];
        EXPECT_EQ(KTheories::getcategory(pos - 1), c);
        int k0, k1;
        KTheories::getparams(pos, k0, k1);
        candidates += kind_values(k0) * kind_values(k1);
        int g = KTheories::getcategory2_no(pos);
        EXPECT_TRUE(g >= 0 && g <= 6) << pos;
        // The name is the first line of the description.
        std::string d = KTheories::getdesc(no);
        EXPECT_EQ(d.substr(0, d.find('\r')), KTheories::getitemname(pos - 1)) << no;
        EXPECT_EQ(KTheories::getitemname_no(no), KTheories::getitemname(pos - 1));
        // Name and description each end in a line break, which makes two; item 38 has none after
        // its description, so it has one and does not end in "\r\n".
        EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), no == 38 ? 1 : 2) << no;
        EXPECT_EQ(d.substr(d.size() - 2) == "\r\n", no != 38) << no;
    }
    // 134 different numbers with a lowest of 1 and a highest of 134 can only be 1 to 134 without a
    // gap or a duplicate.
    EXPECT_EQ(numbers.size(), 134u);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 134);
    // The six counts add up to 134, so adding an item to the catalogue means changing one of them
    // as well as the totals above.
    EXPECT_EQ((std::vector<int>(categories, categories + 6)), (std::vector<int>{50, 38, 24, 17, 1, 4}));
    EXPECT_EQ(candidates, 3045);
}

TEST_F(TheoryCatalogue, RowsAndTextsAsTheEditorShowsThem) {
    // pos counts from 1; k0 and k1 are the parameter kinds, d0 and d1 the default values, and
    // group is what getcategory2_no returns.
    struct Row {
        int pos, no, cat, k0, k1, d0, d1, group;
        const char* desc;
    };
    // The sample takes in the first and the last position, each category from 0 to 5 and each
    // parameter kind from 0 to 4. The second row, for example, is item 11 at position 8: kinds 1
    // and 2, defaults 0 and 3.
    const Row rows[] = {
        {1, 45, 0, 0, 0, 0, 0, 0, "競走馬実績\r\n実績評価\r\n"},
        {8, 11, 0, 1, 2, 0, 3, 0, "距離適性\r\n出走馬の指定距離での着順評価\r\n"},
        {36, 21, 3, 0, 3, 0, 24, 0, "血統\r\n指定期間の産駒の着順評価\r\n"},
        {93, 67, 1, 0, 3, 0, 12, 1, "騎手トレーナー実績\r\n騎手の当該レースのトレーナーの実績評価\r\n"},
        {112, 99, 2, 0, 3, 0, 12, 2, "トレーナーｸﾗｽ３着内率\r\n指定期間・同クラスレースの３着内率評価\r\n"},
        {119, 1, 0, 0, 2, 0, 3, 4, "平均タイム\r\n出走馬の同距離でのタイム評価\r\n"},
        {123, 5, 0, 1, 2, 200, 3, 4, "着差タイム\r\n出走馬の指定距離での着差タイム評価\r\n"},
        {126, 30, 4, 0, 3, 0, 24, 6, "ｺｰｽ出目\r\n指定期間の該当競馬場およびコースでの馬番別１，２，３着評価\r\n"},
        {131, 38, 0, 0, 0, 0, 0, 5, "調教印\r\n当該レースの各出走馬の調教印"},
        {132, 79, 0, 0, 4, 0, 0, 5, "レイティング\r\n指定期間（今走含）でのレイティングの平均評価\r\n"},
        {134, 134, 5, 0, 0, 0, 0, 5, "ﾉﾙﾀﾞｽﾋﾟｰﾄﾞ指数\r\n出馬表発表時点での前５走スピード指数の平均値\r\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pos);
        EXPECT_EQ(KTheories::getitemofst(r.no), r.pos);
        EXPECT_EQ(KTheories::getlabel_no(r.pos), r.no);
        EXPECT_EQ(KTheories::getcategory_no(r.pos), r.cat);
        EXPECT_EQ(KTheories::getcategory2_no(r.pos), r.group);
        int a, b;
        KTheories::getparams(r.pos, a, b);
        EXPECT_EQ(a, r.k0);
        EXPECT_EQ(b, r.k1);
        KTheories::getdefault(r.pos, a, b);
        EXPECT_EQ(a, r.d0);
        EXPECT_EQ(b, r.d1);
        EXPECT_STREQ(KTheories::getdesc(r.no), r.desc);
        EXPECT_STREQ(KTheories::getdescex(r.no), r.desc);
    }
    EXPECT_STREQ(KTheories::getdesc(0), "");
    EXPECT_STREQ(KTheories::getdescex(0), "");
}

// A theory's items run by category (the catalogue's first column), then by
// parameter 1, highest first; an auxiliary index is category 0.
TEST_F(TheoryCatalogue, ItemsRunByCategoryThenParameterOne) {
    // Registered before the catalogue is first read. Later it would be absent from the table, and
    // item 135 would take the sentinel's category -1 instead of 0.
    add_index("mine");
    struct Item {
        int no, param1;
    };
    // Categories from the catalogue: 131 is 5, 30 is 4, 29 is 2, 22 is 1,
    // 45 and 114 are 0, the index 135 is 0.
    const std::vector<Item> items{{131, 0}, {45, 1}, {22, 0}, {114, 3}, {30, 0}, {29, 0}, {135, 2}};
    std::vector<_tagTHITEM> theory;
    for (const Item& i : items) theory.push_back({i.no, 10, {0, i.param1, 0}});
    // The result holds indexes into the theory, not item numbers. Category 0 comes first as 114,
    // 135 and 45 with parameters 3, 2 and 1, at indexes 3, 6 and 1; then 22 (index 2), 29 (5), 30
    // (4) and 131 (0).
    EXPECT_EQ(KCalcTheory::order_items(theory.data(), static_cast<int>(theory.size())),
              (std::vector<int>{3, 6, 1, 2, 5, 4, 0}));
    EXPECT_TRUE(KCalcTheory::order_items(theory.data(), 0).empty());
}

TEST_F(TheoryCatalogue, PositionsPastTheTableAndTheSentinel) {
    // The position getters do not load: before the first load every
    // position is past the table.
    int a = 7, b = 7;
    // This needs a catalogue not yet loaded, so no call that loads it may be placed above.
    EXPECT_EQ(KTheories::getcategory_no(1), 0);
    EXPECT_EQ(KTheories::getlabel_no(1), 1);
    // Both variables start at 7, so a sum of 0 shows that getparams wrote to them even for a
    // position past the table.
    KTheories::getparams(8, a, b);
    EXPECT_EQ(a + b, 0);
    ASSERT_EQ(KTheories::getitemofst(45), 1);  // loads
    EXPECT_EQ(KTheories::getlabel_no(1), 45);
    EXPECT_EQ(KTheories::getitemofst(134), 134);
    // An unknown number gives 0, which is also the sentinel's position. Chaining
    // getcategory_no(getitemofst(no)) therefore yields -1 for an unknown item, not the 0 of a
    // position past the table.
    EXPECT_EQ(KTheories::getitemofst(0), 0);
    EXPECT_EQ(KTheories::getitemofst(135), 0);
    // Past the table the label is the position itself, so a returned number is no proof that the
    // item exists.
    EXPECT_EQ(KTheories::getlabel_no(140), 140);
    EXPECT_EQ(KTheories::getcategory_no(135), 0);
    KTheories::getparams(135, a, b);
    EXPECT_EQ(a + b, 0);
    KTheories::getdefault(135, a, b);
    EXPECT_EQ(a + b, 0);
    // Position 0 reads the sentinel row.
    EXPECT_EQ(KTheories::getcategory_no(0), -1);
    EXPECT_EQ(KTheories::getcategory2_no(0), -1);
    EXPECT_EQ(KTheories::getlabel_no(0), 0);
    // getitemname counts from 0, so 134 is one past the last item; getitemname_no takes the item
    // number, so there 135 is the first one absent.
    EXPECT_EQ(KTheories::getitemname(134), "");
    EXPECT_EQ(KTheories::getitemname(-1), "");
    EXPECT_EQ(KTheories::getitemname_no(135), "");
}

TEST_F(TheoryCatalogue, AuxiliaryIndexesFollowTheBuiltInItems) {
    // The apostrophe has to come back unchanged, both in the table's name and inside the
    // description.
    add_index("it's mine");
    // 64 bytes of double-byte characters: the table keeps whole characters
    // within its 62 bytes.
    std::string wide;
    for (int i = 0; i < 32; ++i) wide += "あ";
    add_index(wide);
    ASSERT_EQ(KTheories::getitemcountall(), 136);
    EXPECT_EQ(KTheories::getitemcount(), 134);
    EXPECT_EQ(KTheories::getitemcountex(), 2);
    EXPECT_EQ(KTheories::getitemofst(135), 135);
    EXPECT_EQ(KTheories::getitemofst(136), 136);
    EXPECT_EQ(KTheories::getitemofst(137), 0);
    EXPECT_EQ(KTheories::getitemno(134), 135);
    EXPECT_EQ(KTheories::getitemname(134), "it's mine");
    // 62 bytes hold 31 of the 32 characters. The description checked below still carries the full
    // 64-byte name, so it does not come from the table's shortened one.
    EXPECT_EQ(KTheories::getitemname_no(136), wide.substr(0, 62));
    // For an auxiliary index the default of parameter 0 is its ordinal among the indexes: the
    // first gives 1, the second 2. The argument counts from 0, so 134 is item 135.
    EXPECT_EQ(KTheories::get_defparamval(134, 0), 1);
    EXPECT_EQ(KTheories::get_defparamval(135, 0), 2);
    EXPECT_EQ(KTheories::get_defparamval(0, 0), 0);
    // A registered index reads category 0, an unknown number the sentinel's.
    EXPECT_EQ(KTheories::getcategory(134), 0);
    EXPECT_EQ(KTheories::getcategory(136), -1);
    EXPECT_EQ(KTheories::getcategory_no(KTheories::getitemofst(136)), 0);
    EXPECT_EQ(KTheories::getcategory_no(KTheories::getitemofst(137)), -1);
    EXPECT_STREQ(KTheories::getdescex(135), "it's mine\r\n出走馬の当該レースにおけるit's mine評価\r\n");
    EXPECT_EQ(std::string(KTheories::getdescex(136)), wide + "\r\n出走馬の当該レースにおける" + wide + "評価\r\n");
    EXPECT_STREQ(KTheories::getdescex(137), "");
    // Registered later in the process: not in the table, but described.
    add_index("late");
    EXPECT_EQ(KTheories::getitemcountall(), 136);
    EXPECT_STREQ(KTheories::getdescex(137), "late\r\n出走馬の当該レースにおけるlate評価\r\n");
}

struct CheckCase {
    const char* what;
    int count;
    _tagTHITEM item;  // copied into every position
    bool ok;
    int param0, param1, param2;  // after the check, when ok
};

// googletest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as CheckCase; without it a failure would print the case as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.what; }

// WithParamInterface adds GetParam to the existing fixture, so each case below gets a fresh user
// database as well as its parameters.
class TheoryCheck : public UserDb, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(TheoryCheck, ValidatesAndNormalises) {
    // Has to precede the check: an index registered after the catalogue is loaded is not in its
    // table.
    add_index("aux");  // item 135
    const CheckCase& c = GetParam();
    _tagTHEORYREC rec{};
    rec.COUNT = c.count;
    // All 20 positions are filled even when the count is 1, so the last loop can tell whether the
    // check touched items beyond the count.
    for (auto& item : rec.ITEMS) item = c.item;
    _tagTHEORYREC before = rec;
    EXPECT_EQ(KTheories::check(&rec), c.ok);
    // A refused record is not looked at further; nothing here fixes what its items hold after a
    // refusal.
    if (!c.ok) return;
    for (int i = 0; i < c.count; ++i) {
        EXPECT_EQ(rec.ITEMS[i].ITEM, c.item.ITEM);
        EXPECT_EQ(rec.ITEMS[i].VALUE, c.item.VALUE);
        EXPECT_EQ(rec.ITEMS[i].PARAM[0], c.param0);
        EXPECT_EQ(rec.ITEMS[i].PARAM[1], c.param1);
        EXPECT_EQ(rec.ITEMS[i].PARAM[2], c.param2);
    }
    // 20 bytes is one whole item: number, weight and three parameters of four bytes each.
    for (int i = c.count; i < 20; ++i) EXPECT_EQ(std::memcmp(&rec.ITEMS[i], &before.ITEMS[i], 20), 0);
}

// Weights run from 1 to 100 each, with no rule on their total: 20 items of weight 10 pass. A
// parameter the item does not use is cleared to 0, as with the 9 given to item 21, while PARAM[2]
// is passed through untouched. A second parameter of 0 depends on the item: 53 and 68 turn it into
// 999, 79 keeps it, and 11 is refused.
INSTANTIATE_TEST_SUITE_P(
    TheoryCatalogue, TheoryCheck,
    ::testing::Values(
        CheckCase{"no items", 0, {45, 10, {0, 0, 0}}, false, 0, 0, 0},
        CheckCase{"21 items", 21, {45, 10, {0, 0, 0}}, false, 0, 0, 0},
        CheckCase{"negative count", -1, {45, 10, {0, 0, 0}}, false, 0, 0, 0},
        CheckCase{"20 items", 20, {45, 10, {0, 0, 7}}, true, 0, 0, 7},
        CheckCase{"weight 0", 1, {45, 0, {0, 0, 0}}, false, 0, 0, 0},
        CheckCase{"weight 101", 1, {45, 101, {0, 0, 0}}, false, 0, 0, 0},
        CheckCase{"weight 1 and 100", 2, {45, 100, {0, 0, 0}}, true, 0, 0, 0},
        CheckCase{"item 0", 1, {0, 10, {0, 0, 0}}, false, 0, 0, 0},
        CheckCase{"unregistered 136", 1, {136, 10, {0, 0, 0}}, false, 0, 0, 0},
        CheckCase{"auxiliary 135 params cleared", 1, {135, 10, {3, 24, 5}}, true, 0, 0, 5},
        CheckCase{"item 134 params cleared", 1, {134, 10, {300, 77, 5}}, true, 0, 0, 5},
        CheckCase{"no-parameter kind cleared", 1, {45, 10, {5, 7, 0}}, true, 0, 0, 0},
        CheckCase{"item 53 count 0 is every race", 1, {53, 10, {0, 0, 0}}, true, 0, 999, 0},
        CheckCase{"item 68 count 0 is every race", 1, {68, 10, {200, 0, 0}}, true, 200, 999, 0},
        CheckCase{"item 11 count 0", 1, {11, 10, {0, 0, 0}}, false, 0, 0, 0},
        CheckCase{"distance 300", 1, {3, 10, {300, 3, 0}}, false, 0, 0, 0},
        CheckCase{"distance -200 and all runs", 1, {3, 10, {2, 999, 0}}, true, 2, 999, 0},
        CheckCase{"distance all and 10 runs", 1, {3, 10, {999, 10, 0}}, true, 999, 10, 0},
        CheckCase{"11 runs", 1, {3, 10, {0, 11, 0}}, false, 0, 0, 0},
        CheckCase{"period 24", 1, {21, 10, {9, 24, 0}}, true, 0, 24, 0},
        CheckCase{"period 2", 1, {21, 10, {0, 2, 0}}, false, 0, 0, 0},
        CheckCase{"this race", 1, {79, 10, {0, 0, 0}}, true, 0, 0, 0},
        CheckCase{"11 with this race", 1, {79, 10, {0, 11, 0}}, false, 0, 0, 0}),
    [](const ::testing::TestParamInfo<CheckCase>& info) {
        // googletest allows only letters, digits and underscores in a test name, and names must
        // differ within the suite, so two descriptions may not differ in punctuation alone.
        std::string n = info.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(TheoryCatalogue, ItemsTitleAndRange) {
    KTheory t;
    // A new theory has code -1, while clear() sets the code to 0, as the end of this test shows.
    EXPECT_EQ(t.getcode(), -1);
    EXPECT_EQ(t.getitemcount(), 0);
    // The array takes 20 items and the 21st call is dropped without an error. The last one kept is
    // i = 19: item 20, value 29, parameters 19 and 38.
    for (int i = 0; i < 21; ++i) t.additem(i + 1, i + 10, i, i * 2);
    ASSERT_EQ(t.getitemcount(), 20);
    EXPECT_EQ(t.getitemno(19), 20);
    EXPECT_EQ(t.getitemvalue(19), 29);
    EXPECT_EQ(t.getitemparam(19, 0), 19);
    EXPECT_EQ(t.getitemparam(19, 1), 38);
    EXPECT_EQ(t.getitemparam(19, 2), 0);
    EXPECT_EQ(t.getitemno(20), -1);
    EXPECT_EQ(t.getitemno(-1), -1);
    EXPECT_EQ(t.getitemvalue(20), -1);
    EXPECT_EQ(t.getitemparam(0, 3), -1);
    EXPECT_EQ(t.getitemparam(0, -1), -1);

    char title[] = "0123456789";
    t.settitle(title);
    EXPECT_EQ(t.getname(), "0123456789");
    // The name field is padded with blanks to 60 bytes, and getname strips them again.
    EXPECT_EQ(std::string(t.theory.NAME + 10, 50), std::string(50, ' '));
    // Cut at 60 bytes, and never inside a double-byte character.
    std::string longer = "a";
    for (int i = 0; i < 35; ++i) longer += "競";
    t.settitle(longer.data());
    // The "a" and 29 two-byte characters make 59 bytes. A 30th character would need bytes 60 and
    // 61, so it is left out whole and the spare byte becomes a blank.
    EXPECT_EQ(t.getname(), longer.substr(0, 59));
    EXPECT_EQ(t.theory.NAME[59], ' ');
    EXPECT_EQ(t.theory.NAME[60], 0);

    KTheory copy = t;
    copy.setcode(9);
    copy.clear();
    EXPECT_EQ(t.getitemcount(), 20);
    EXPECT_EQ(copy.getcode(), 0);
    EXPECT_EQ(copy.getitemcount(), 0);
    EXPECT_EQ(copy.getname(), "");
}

TEST_F(TheoryCatalogue, ACountOutsideTheArrayIsNeverReadPast) {
    _tagTHEORYREC rec{};
    rec.COUNT = 25;
    for (int i = 0; i < 20; ++i) rec.ITEMS[i] = {i + 1, 1, {0, 0, 0}};
    // The constructor takes the count of 25 as it stands; the getters limit it to 20 when read,
    // and additem treats the array as full and leaves the count alone.
    KTheory big(&rec);
    EXPECT_EQ(big.getitemcount(), 20);
    EXPECT_EQ(big.getitemno(19), 20);
    EXPECT_EQ(big.getitemno(20), -1);
    big.additem(1, 1, 0, 0);
    EXPECT_EQ(big.theory.COUNT, 25);
    rec.COUNT = -3;
    KTheory negative(&rec);
    EXPECT_EQ(negative.getitemcount(), 0);
    EXPECT_EQ(negative.getitemno(0), -1);
    // The check looks at the raw count, not at the limited one of getitemcount, and so refuses the
    // record.
    EXPECT_FALSE(KTheories::check(&big.theory));
}

// The store.
using TheoryStore = UserDb;

// A theory with code -1, so that store() files it as new. Its parameters all lie within their
// items' values, which loadtheory demands.
KTheory sample(const char* title) {
    KTheory t;
    std::string s = title;
    t.settitle(s.data());
    t.additem(1, 40, 0, 3);
    t.additem(5, 30, 200, 999);
    t.additem(21, 30, 0, 24);
    return t;
}

// The record but its code.
void expect_same_theory(const KTheory& a, const KTheory& b) {
    // Skips the four bytes of the code at the front. The rest is compared byte for byte, so blanks
    // in the name and unused item positions must survive the store as well.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&a.theory) + 4, reinterpret_cast<const char*>(&b.theory) + 4,
                          sizeof(_tagTHEORYREC) - 4),
              0);
}

TEST_F(TheoryStore, StoreAndSearchKeepTheRecordButItsCode) {
    KTheories store(nullptr);
    KTheory t = sample("it's 100% \"mine\"");
    int code = store.store(&t);
    ASSERT_GT(code, 0);
    EXPECT_EQ(t.getcode(), -1);  // the caller's copy keeps its code
    ASSERT_EQ(store.gettheorycount(), 1);
    KTheory* held = store.gettheorybycode(code);
    ASSERT_NE(held, nullptr);
    // The pointer leads into the store's own list and is not a copy, which is why the test copies
    // *held before changing it and asks for gettheory(0) again after storing.
    EXPECT_EQ(held, store.gettheory(0));
    EXPECT_EQ(held->getname(), "it's 100% \"mine\"");
    expect_same_theory(*held, t);
    EXPECT_EQ(store.gettheory(1), nullptr);
    EXPECT_EQ(store.gettheory(-1), nullptr);
    EXPECT_EQ(store.gettheorybycode(code + 1), nullptr);

    // Storing a held theory replaces its items under the same code.
    KTheory changed = *held;
    changed.additem(45, 10, 0, 0);
    EXPECT_EQ(store.store(&changed), code);
    ASSERT_EQ(store.gettheorycount(), 1);
    expect_same_theory(*store.gettheory(0), changed);

    // A second KTheories over the same store sees the same.
    KTheories other(nullptr);
    EXPECT_EQ(other.search(), 1);
    expect_same_theory(*other.gettheory(0), changed);
    // Clearing the original's list must leave the copy with its own theory.
    KTheories copy = other;
    other.theories.clear();
    EXPECT_EQ(copy.gettheorycount(), 1);
}

TEST_F(TheoryStore, SaveAndLoadKeepTheRecordButItsCode) {
    KTheories store(nullptr);
    KTheory t = sample("ファイル 'q' 50%");
    int code = store.store(&t);
    ASSERT_GT(code, 0);
    std::string path = (dir_ / "one.utv").string();
    EXPECT_EQ(store.savetheory(path.c_str(), code + 5), -1);
    ASSERT_EQ(store.savetheory(path.c_str(), code), 0);
    // Loading always files the theory as a new one: although the original is still held, the
    // import gets a different code and the list grows to two.
    int loaded = store.loadtheory(path.c_str());
    ASSERT_GT(loaded, 0);
    EXPECT_NE(loaded, code);
    ASSERT_EQ(store.gettheorycount(), 2);
    expect_same_theory(*store.gettheorybycode(loaded), t);
    EXPECT_EQ(store.loadtheory((dir_ / "none.utv").string().c_str()), -1);
    EXPECT_EQ(store.gettheorycount(), 2);
}

// A file with a parameter outside its item's values is refused as it is
// read: nothing of it is stored, not even as a deleted theory.
TEST_F(TheoryStore, AnImportOutsideItsItemsValuesStoresNothing) {
    KTheories store(nullptr);
    KTheory bad = sample("bad");
    bad.theory.ITEMS[1].PARAM[0] = 300;  // no distance range
    // store() and savetheory() do not check parameter values, so the bad record can be stored and
    // written out; only loading turns it away.
    int code = store.store(&bad);
    ASSERT_GT(code, 0);
    std::string path = (dir_ / "bad.utv").string();
    ASSERT_EQ(store.savetheory(path.c_str(), code), 0);
    EXPECT_EQ(store.loadtheory(path.c_str()), -1);
    EXPECT_EQ(user_count("select count(*) from ZQTHEORY where DELFLG='1'"), 0);
    EXPECT_EQ(user_count("select count(*) from ZQTHEORY"), 1);
    EXPECT_EQ(store.search(), 1);
    EXPECT_EQ(store.gettheory(0)->getcode(), code);
}

TEST_F(TheoryStore, DeletingOneOrManyReloads) {
    KTheories store(nullptr);
    KTheory a = sample("a"), b = sample("b"), c = sample("c");
    int ca = store.store(&a), cb = store.store(&b), cc = store.store(&c);
    ASSERT_TRUE(ca > 0 && cb > 0 && cc > 0);
    ASSERT_EQ(store.gettheorycount(), 3);
    // An unknown code gives -1 and leaves all three theories in place.
    EXPECT_EQ(store.deletetheory(cc + 100), -1);
    EXPECT_EQ(store.deletetheory(ca), 0);
    ASSERT_EQ(store.gettheorycount(), 2);
    EXPECT_EQ(store.gettheorybycode(ca), nullptr);

    // Deleted behind the list's back: a negative count changes nothing,
    // not even the list held.
    ASSERT_EQ(delete_theory(cb), 1);
    int codes[] = {cb, cc};
    EXPECT_EQ(store.deletetheory(codes, -1), 0);
    EXPECT_EQ(store.gettheorycount(), 2);
    // cb is already deleted, yet the call succeeds, and the reload after it takes the list from
    // two to none.
    EXPECT_EQ(store.deletetheory(codes, 2), 0);
    EXPECT_EQ(store.gettheorycount(), 0);
    // Deleting only marks the row, so all three remain in the table with DELFLG set to '1'.
    EXPECT_EQ(user_count("select count(*) from ZQTHEORY where DELFLG='1'"), 3);
}

TEST_F(TheoryStore, NoStoreGivesNoList) {
    KTheories store(nullptr);
    KTheory t = sample("t");
    ASSERT_GT(store.store(&t), 0);
    ASSERT_EQ(store.gettheorycount(), 1);
    ZQB_CloseUserDB();
    // A failed search empties the list instead of keeping the theories read earlier.
    EXPECT_EQ(store.search(), -1);
    EXPECT_EQ(store.gettheorycount(), 0);
    EXPECT_EQ(store.store(&t), -1);
}

}  // namespace
