// The vote list without its window: line texts, the totals line, the
// confirmation, the book's ticket lines and which lines a vote sends.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "tfvote/vote_lines.h"

namespace {

using namespace tfvote;

VoteLine line(int kind, int a, int b, int c, int units, int odds = INT_MAX, int upper = 0) {
    VoteLine l;
    VoteEntry& e = l.entry;
    e.date = 20080106;
    e.kai = 1;
    e.nichi = 2;
    e.race = 11;
    e.place = 0;
    e.kind = static_cast<std::uint8_t>(kind);
    e.first = static_cast<std::uint8_t>(a);
    e.second = static_cast<std::uint8_t>(b);
    e.third = static_cast<std::uint8_t>(c);
    e.units = units;
    e.set_odds(odds, upper);
    std::memcpy(l.racecode, "002008010611", 12);
    return l;
}

TEST(VoteLineTexts, EveryColumnAsTheListShowsIt) {
    struct Case {
        VoteLine l;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {line(0, 3, 0, 0, 1, 35), {"   1", "1京都2 11Ｒ", "単勝", " 3", "3.5", "100円", "350円", "", ""}},
        {line(1, 12, 0, 0, 2, 12, 18), {"   1", "1京都2 11Ｒ", "複勝", "12", "1.2-1.8", "200円", "240円", "", ""}},
        {line(2, 3, 3, 0, 1, 1234), {"   1", "1京都2 11Ｒ", "枠連", " 3- 3", "123.4", "100円", "12340円", "", ""}},
        {line(5, 7, 2, 0, 1), {"   1", "1京都2 11Ｒ", "馬単", " 7> 2", "-------", "100円", "------", "", ""}},
        {line(6, 1, 2, 4, 1, 0), {"   1", "1京都2 11Ｒ", "３連複", " 1- 2- 4", "-------", "100円", "------", "", ""}},
        {line(7, 3, 5, 7, 3, 7021), {"   1", "1京都2 11Ｒ", "３連単", " 3> 5> 7", "702.1", "300円", "210630円", "", ""}},
        // 3000.0 at 10000 units is three billion yen: no int holds it.
        {line(3, 1, 2, 0, 10000, 30000), {"   1", "1京都2 11Ｒ", "馬連", " 1- 2", "3000.0", "1000000円", "※", "", ""}},
    };
    for (const Case& c : cases)
        for (int col = 0; col < line_columns; ++col)
            EXPECT_EQ(line_text(c.l, 0, col), c.texts[static_cast<std::size_t>(col)]) << c.texts[2] << " column " << col;
    EXPECT_EQ(line_text(line(0, 1, 0, 0, 1), 41, 0), "  42");
}

// A column put in the middle of a copy of a list's table: the columns
// after it move one place and each still shows its own text.
std::string inserted_text(const VoteLine& l, int index) {
    return "新" + std::to_string(l.entry.kind) + "/" + std::to_string(index);
}

TEST(VoteLineTexts, AColumnInsertedInTheMiddleLeavesEveryLaterColumnItsOwnText) {
    VoteLine l = line(7, 3, 5, 7, 3, 7021);
    l.state = LineState::cancelled;
    l.entry.result = 2;
    struct Case {
        const char* name;
        std::span<const LineColumn> table;
        std::size_t at;
        std::vector<std::string> heads, texts;  // by hand, of the fifth line
    };
    const Case cases[] = {
        {"vote list, before オッズ", vote_list_columns, 4,
         {"No.", "開催", "種別", "買い目", "新", "オッズ", "金額", "予想配当", "状態", "INET-ID"},
         {"   5", "1京都2 11Ｒ", "３連単", " 3> 5> 7", "新7/4", "702.1", "300円", "210630円", "取消", ""}},
        {"result list, before 種別", result_list_columns, 2,
         {"No.", "開催", "新", "種別", "買い目", "成否"},
         {" 5", "1京都2 11Ｒ", "新7/4", "３連単", " 3> 5> 7", "取消"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LineColumn> cols(c.table.begin(), c.table.end());
        cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(c.at), LineColumn{"新", 1, 30, inserted_text});
        ASSERT_EQ(cols.size(), c.heads.size());
        for (std::size_t col = 0; col < cols.size(); ++col) {
            EXPECT_EQ(cols[col].head, c.heads[col]) << col;
            EXPECT_EQ(line_text(cols, l, 4, static_cast<int>(col)), c.texts[col]) << col;
        }
        EXPECT_EQ(line_text(cols, l, 4, static_cast<int>(cols.size())), "");
    }
}

TEST(VoteLineTexts, TheStateColumn) {
    EXPECT_EQ(state_text(LineState::ready), "");
    EXPECT_EQ(state_text(LineState::refused), "×");
    EXPECT_EQ(state_text(LineState::no_stake), "×");
    EXPECT_EQ(state_text(LineState::cancelled), "取消");
    EXPECT_EQ(state_text(LineState::unknown), "結果不明");
    // An unknown line names the account it was voted with; another
    // account's reads 他口座 (the dialog marks it), a line of an older
    // file 不明; a line not unknown names none.
    const struct {
        LineState state;
        const char* account;
        bool others;
        const char* state_cell;
        const char* account_cell;
    } cells[] = {
        {LineState::unknown, "QXWZ3141", false, "結果不明", "QXWZ3141"},
        {LineState::unknown, "RYVB2718", true, "他口座", "RYVB2718"},
        {LineState::unknown, "", false, "結果不明", "不明"},
        {LineState::refused, "QXWZ3141", true, "×", ""},
        {LineState::ready, "", false, "", ""},
    };
    for (const auto& c : cells) {
        VoteLine l = line(0, 1, 0, 0, 1);
        l.state = c.state;
        l.account = c.account;
        l.others = c.others;
        EXPECT_EQ(line_text(l, 0, 7), c.state_cell) << c.account_cell;
        EXPECT_EQ(line_text(l, 0, 8), c.account_cell) << c.state_cell;
    }
    EXPECT_EQ(result_text(0), "○");
    EXPECT_EQ(result_text(1), "×");
    EXPECT_EQ(result_text(2), "取消");
}

TEST(VoteTotals, TheLineOfCountsRequestsTotalAndLimit) {
    EXPECT_EQ(totals_text(3, 300, 0), "3点[送信1回]      300円");
    EXPECT_EQ(totals_text(51, 5100, 12300), "51点[送信2回]     5100円 ： 購入限度額 12300円");
    EXPECT_EQ(totals_text(0, 0, 12300), "購入限度額 12300円");
    EXPECT_EQ(totals_text(0, 0, 0), "");
    // Past the int range the total is still the sum.
    EXPECT_EQ(totals_text(4896, 4896LL * 10000 * 100, 0), "4896点[送信98回] 4896000000円");
    EXPECT_EQ(request_count(0), 0);
    EXPECT_EQ(request_count(50), 1);
    EXPECT_EQ(request_count(51), 2);
    EXPECT_EQ(request_count(100), 2);
    EXPECT_EQ(request_count(101), 3);
}

TEST(VoteConfirm, NoCharacterOfASecretIsShown) {
    const std::string t = confirm_text(3, 300, "ABCD1234", "11112222");
    EXPECT_EQ(t,
              "以下の条件で投票を行います。よろしいですか？\n投票件数：3件　投票金額：300円\n"
              "INET-ID：ABCD1234　加入者番号：11112222\n暗証番号：****　P-ARS番号：****");
    EXPECT_EQ(split_text(2), "総投票数が50件を越えています。投票は2回に分けて行われます。ご注意ください。\n投票を行いますか？");
}

TEST(VoteTickets, TheBookLineOfAnAcceptedBet) {
    struct Case {
        const char* receipt;
        VoteLine l;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // A short receipt is filled with '0' on the right.
        {"0042", line(3, 1, 12, 0, 5), {"004200000020080106113011200" "0005"}},
        {"123", line(7, 3, 5, 7, 12), {"123000000020080106117030507" "0012"}},
        // Over eight characters: the first eight in the book.
        {"123456789012", line(0, 9, 0, 0, 1), {"123456780020080106110090000" "0001"}},
        // Four digits hold 9999 units: more is written as lines adding up.
        {"0042", line(0, 9, 0, 0, 10000), {"004200000020080106110090000" "9999", "004200000020080106110090000" "0001"}},
        {"0042", line(0, 9, 0, 0, 0), {}},
    };
    for (const Case& c : cases) {
        auto got = ticket_lines(c.receipt, c.l);
        EXPECT_EQ(got, c.lines) << c.receipt;
        for (const std::string& s : got) EXPECT_EQ(s.size(), 31u);
    }
}

TEST(VoteSending, LinesFixedForAVoteLeaveOutUnknownAndUnstaked) {
    std::vector<VoteLine> lines = {line(0, 1, 0, 0, 1), line(0, 2, 0, 0, 0), line(0, 3, 0, 0, 2),
                                   line(0, 4, 0, 0, 1), line(0, 5, 0, 0, 1)};
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].serial = static_cast<std::uint32_t>(i + 1);
    lines[2].state = LineState::refused;
    lines[3].state = LineState::unknown;
    lines[4].state = LineState::cancelled;
    const auto send = lines_to_send(lines);
    EXPECT_EQ(send, (std::vector<std::uint32_t>{1, 3, 5}));
    EXPECT_EQ(lines[1].state, LineState::no_stake) << "kept, never sent, marked";
    EXPECT_EQ(lines[3].state, LineState::unknown);
    EXPECT_EQ(total_yen(lines, send), 400);
}

// A line whose race a later load no longer sells waits, whatever its
// state, and says so in its state column (an unknown line stays
// 結果不明); the totals line counts only what 投票 would send.
TEST(VoteSending, LinesOfARaceOffSaleWaitAndSaySo) {
    std::vector<VoteLine> lines = {line(0, 1, 0, 0, 1), line(0, 2, 0, 0, 2), line(0, 3, 0, 0, 4), line(0, 4, 0, 0, 8)};
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].serial = static_cast<std::uint32_t>(i + 1);
    lines[1].state = LineState::refused;
    lines[2].state = LineState::unknown;
    for (std::size_t i : {1u, 2u, 3u}) lines[i].off_sale = true;
    const std::vector<std::string> states = {state_text(lines[0]), state_text(lines[1]), state_text(lines[2]),
                                             state_text(lines[3])};
    EXPECT_EQ(states, (std::vector<std::string>{"", "発売終了", "結果不明", "発売終了"}));
    EXPECT_EQ(line_text(lines[3], 3, 7), "発売終了") << "the list's 状態 column";
    const Sendable now = sendable(lines);
    EXPECT_EQ(now.count, 1);
    EXPECT_EQ(now.yen, 100);
    EXPECT_EQ(lines_to_send(lines), std::vector<std::uint32_t>{1});
    EXPECT_EQ(lines[3].state, LineState::ready) << "marked off sale, not as without stake";
    // On sale again: sent again.
    lines[1].off_sale = lines[3].off_sale = false;
    EXPECT_EQ(lines_to_send(lines), (std::vector<std::uint32_t>{1, 2, 4}));
}

}  // namespace
