// The odds reference's rows over a source of odds that says which bets it
// has, without a database: the rows of each line kind in their order, and
// only bets with odds.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tfvote/COddsRefDlg.h"

namespace {

using namespace tfvote;

// Odds of every bet (10 x the kind + 1 tenths), but none where `none` says.
class Model : public OddsSource {
public:
    std::function<bool(int kind, int a, int b, int c)> none = [](int, int, int, int) { return false; };
    std::vector<std::string> asked;
    int odds(int kind, int a, int b, int c, int& upper) override {
        upper = kind == 1 || kind == 4 ? 99 : 0;
        if (none(kind, a, b, c)) return INT_MAX;
        return 10 * kind + 11;
    }
};

VoteEntry entry(int kind, int a, int b = 0, int c = 0) {
    VoteEntry e{};
    e.kind = static_cast<std::uint8_t>(kind);
    e.first = static_cast<std::uint8_t>(a);
    e.second = static_cast<std::uint8_t>(b);
    e.third = static_cast<std::uint8_t>(c);
    return e;
}

std::vector<std::string> of_kind(const std::vector<OddsRefRow>& rows, int kind) {
    std::vector<std::string> out;
    for (const OddsRefRow& r : rows)
        if (r.kind == kind) out.push_back(r.combination);
    return out;
}

TEST(OddsRefDlg, Sort3FillsAThirdPlaceWith99) {
    struct Case {
        int a, b, c, x, y, z;
    };
    const Case cases[] = {{3, 1, 2, 1, 2, 3}, {9, 4, 99, 4, 9, 99}, {2, 2, 1, 1, 2, 2}, {18, 17, 16, 16, 17, 18}};
    for (const Case& k : cases) {
        int a = k.a, b = k.b, c = k.c;
        COddsRefDlg::sort3(a, b, c);
        EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{k.x, k.y, k.z}));
    }
}

TEST(OddsRefDlg, AWinLineListsItsFramesPartnersAndTriples) {
    Model m;
    // No 枠連 1-3 and 3-6: left out, the others in frame order.
    m.none = [](int kind, int a, int b, int) { return kind == 2 && ((a == 1 && b == 3) || (a == 3 && b == 6)); };
    auto rows = odds_ref_rows(entry(0, 5), 16, m);
    EXPECT_EQ(of_kind(rows, 0), std::vector<std::string>{}) << "the line's own kind";
    EXPECT_EQ(of_kind(rows, 1), std::vector<std::string>{" 5"});
    // Horse 5 of 16 runners is in frame 3.
    EXPECT_EQ(of_kind(rows, 2), (std::vector<std::string>{" 2- 3", " 3- 3", " 3- 4", " 3- 5", " 3- 7", " 3- 8"}));
    auto q = of_kind(rows, 3);
    ASSERT_EQ(q.size(), 15u);
    EXPECT_EQ(q.front(), " 1- 5");
    EXPECT_EQ(q[4], " 5- 6") << "each pair smaller first";
    EXPECT_EQ(of_kind(rows, 4), q);
    auto ex = of_kind(rows, 5);
    ASSERT_EQ(ex.size(), 15u);
    EXPECT_EQ(ex.front(), " 5> 1");
    EXPECT_EQ(of_kind(rows, 6).size(), 105u);
    // Every trifecta with horse 5 first, once each: h>x>y then h>y>x.
    auto tri = of_kind(rows, 7);
    EXPECT_EQ(tri.size(), 210u);
    EXPECT_EQ(std::set<std::string>(tri.begin(), tri.end()).size(), tri.size());
    for (const auto& t : tri) EXPECT_EQ(t.substr(0, 3), " 5>");
    EXPECT_EQ(tri[0], " 5> 1> 2");
    EXPECT_EQ(tri[1], " 5> 2> 1");
    // The odds texts.
    EXPECT_EQ(rows.front().kind_name, "複勝");
    EXPECT_EQ(rows.front().odds, "2.1-9.9");
    EXPECT_EQ(rows[1].odds, "3.1");
}

TEST(OddsRefDlg, ABracketPairOfOneFrameListsItsTwoHorses) {
    Model m;
    m.none = [](int kind, int, int, int) { return kind >= 6; };
    auto rows = odds_ref_rows(entry(2, 1, 1), 16, m);
    std::vector<std::string> all;
    for (const auto& r : rows) all.push_back(r.kind_name + " " + r.combination);
    EXPECT_EQ(all, (std::vector<std::string>{"単勝  1", "単勝  2", "複勝  1", "複勝  2", "馬連  1- 2", "ワイド  1- 2",
                                             "馬単  1> 2", "馬単  2> 1"}));
}

TEST(OddsRefDlg, ABracketPairListsTriosOfEveryHorseWithTwoOfItsHorses) {
    Model m;
    // Frames 7 and 8 of 16 runners: horses 13, 14, 15, 16.
    auto rows = odds_ref_rows(entry(2, 7, 8), 16, m);
    EXPECT_EQ(of_kind(rows, 0), (std::vector<std::string>{"13", "14", "15", "16"}));
    EXPECT_EQ(of_kind(rows, 3).size(), 6u);
    EXPECT_EQ(of_kind(rows, 5).size(), 12u);
    // Every horse i with every pair of L not holding it: sets of L's horses
    // come more than once.
    auto trio = of_kind(rows, 6);
    EXPECT_EQ(trio.size(), 12u * 6 + 4 * 3);
    EXPECT_EQ(trio.front(), " 1-13-14");
    EXPECT_EQ(of_kind(rows, 7).size(), 6u * 2 * 14);
}

TEST(OddsRefDlg, EachKindListsItsTable) {
    Model m;
    struct Case {
        VoteEntry e;
        int kind;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {entry(3, 2, 9), 4, {" 2- 9"}},
        {entry(3, 2, 9), 5, {" 2> 9", " 9> 2"}},
        {entry(3, 2, 9), 2, {" 1- 5"}},
        {entry(4, 2, 9), 3, {" 2- 9"}},
        {entry(5, 9, 2), 1, {" 9", " 2"}},
        {entry(5, 9, 2), 5, {" 2> 9"}},
        {entry(5, 9, 2), 0, {" 9"}},
        {entry(6, 1, 5, 9), 5, {" 1> 5", " 5> 1", " 1> 9", " 9> 1", " 5> 9", " 9> 5"}},
        {entry(6, 1, 5, 9), 7, {" 1> 5> 9", " 1> 9> 5", " 5> 1> 9", " 5> 9> 1", " 9> 1> 5", " 9> 5> 1"}},
        {entry(7, 9, 1, 5), 4, {" 1- 5", " 1- 9", " 5- 9"}},
        {entry(7, 9, 1, 5), 6, {" 1- 5- 9"}},
        {entry(7, 9, 1, 5), 1, {" 9", " 1", " 5"}},
        {entry(7, 9, 1, 5), 5, {" 9> 1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(of_kind(odds_ref_rows(c.e, 16, m), c.kind), c.want) << int(c.e.kind) << " lists kind " << c.kind;
    // A ワイド line's ３連単: the six orders for each other horse.
    auto tri = of_kind(odds_ref_rows(entry(4, 2, 9), 16, m), 7);
    ASSERT_EQ(tri.size(), 14u * 6);
    EXPECT_EQ((std::vector<std::string>(tri.begin(), tri.begin() + 6)),
              (std::vector<std::string>{" 2> 9> 1", " 2> 1> 9", " 9> 2> 1", " 9> 1> 2", " 1> 2> 9", " 1> 9> 2"}));
    EXPECT_EQ(of_kind(odds_ref_rows(entry(3, 2, 9), 16, m), 7).size(), 14u * 2);
}

TEST(OddsRefDlg, ARaceWithoutOddsListsNothing) {
    Model m;
    m.none = [](int, int, int, int) { return true; };
    for (int kind = 0; kind < 8; ++kind)
        EXPECT_TRUE(odds_ref_rows(entry(kind, 1, kind == 2 ? 2 : 2, 3), 16, m).empty()) << kind;
}

}  // namespace
