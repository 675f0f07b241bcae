// The bet kinds' one table: names by BetCode digit and by refund block,
// the ticket's block, and the block as a type of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "tfbets/kinds.h"
#include "tfbets/settle.h"

namespace {

using tfbets::RefundKind;

// A refund kind is never an int, nor an int a refund kind: a bet's digit
// handed where a block is meant does not compile.
static_assert(!std::is_convertible_v<int, RefundKind>);
// Both directions matter because the two numberings differ: 4 is ワイド as a bet digit but 馬単 as a
// block, and 5 is the reverse. A silent conversion would pick the other kind's refunds.
static_assert(!std::is_convertible_v<RefundKind, int>);
static_assert(!std::is_invocable_v<decltype(&tfbets::RefundRecord::count), const tfbets::RefundRecord&, int>);
static_assert(!std::is_invocable_v<decltype(&tfbets::RefundRecord::yen_of), const tfbets::RefundRecord&, int,
                                   std::int32_t>);
static_assert(!std::is_invocable_v<decltype(&tfbets::refund_combination_text), int, std::int32_t>);

// Fills the record from byte 4 with 31 digits: 8 + 2 + 8 + 2 + 1 + 2 + 2 + 2 + 4. The kind is the
// single digit at position 20 of that text, so it must stay within 0 to 9; a second digit would
// push the later fields along. The text's closing zero is not copied.
_tagBUYTICKETREC ticket_of_kind(int kind) {
    char line[40];
    std::snprintf(line, sizeof line, "00000001%02d%08d%02d%d%02d%02d%02d%04d", 4, 20080114, 1, kind, 1, 2, 3, 1);
    _tagBUYTICKETREC t{};
    std::memcpy(reinterpret_cast<char*>(&t) + 4, line, 31);
    return t;
}

TEST(BetKinds, NamesByDigitAndByRefundBlockAndTheTicketsBlock) {
    struct Case {
        int digit;
        RefundKind block;
        int block_index;  // the record's order: 馬単 before ワイド
        const char* name;
        const char* short_name;
    };
    const Case cases[] = {
        {0, RefundKind::win, 0, "単勝", "単"},      {1, RefundKind::place, 1, "複勝", "複"},
        {2, RefundKind::bracket, 2, "枠連", "枠"},  {3, RefundKind::quinella, 3, "馬連", "馬"},
        {4, RefundKind::wide, 5, "ワイド", "ワ"},   {5, RefundKind::exacta, 4, "馬単", "Ｔ"},
        {6, RefundKind::trio, 6, "３連複", "３"},   {7, RefundKind::trifecta, 7, "３連単", "TF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digit);
        EXPECT_STREQ(tfbets::bet_kind_name(c.digit), c.name);
        EXPECT_STREQ(tfbets::bet_kind_short_name(c.digit), c.short_name);
        EXPECT_STREQ(tfbets::bet_kind_name(c.block), c.name);
        // The cast has to be written out, as the type does not convert by itself. The value is the
        // block's place in the record, which equals the digit except for 4 and 5.
        EXPECT_EQ(static_cast<int>(c.block), c.block_index);
        EXPECT_STREQ(tfbets::vote_kinds[c.digit].name, c.name);
        const auto block = tfbets::ticket_refund_kind(ticket_of_kind(c.digit));
        ASSERT_TRUE(block.has_value());
        EXPECT_EQ(*block, c.block);
        EXPECT_STREQ(tfbets::bet_kind_name(*block), c.name) << "a ticket is named by its own kind";
    }
    // A digit outside the table gives an empty text, not a null pointer, while the entry lookup
    // below does give null.
    EXPECT_STREQ(tfbets::bet_kind_name(8), "");
    EXPECT_STREQ(tfbets::bet_kind_name(-1), "");
    EXPECT_EQ(tfbets::bet_kind(8), nullptr);
    // 8 and 9 fit the ticket's one-digit field but stand for no kind, so the result is empty and
    // must be tested before use.
    EXPECT_FALSE(tfbets::ticket_refund_kind(ticket_of_kind(8)).has_value());
    EXPECT_FALSE(tfbets::ticket_refund_kind(ticket_of_kind(9)).has_value());
}

// The code packs the numbers in decimal, two digits each, so 10311 is 1, 3 and 11. A bracket code
// has one digit per frame: 37 is 3 and 7, where the other pairs would read it as 0 and 37. Kinds
// where the finishing order counts are joined by arrows, the others by dashes.
TEST(BetKinds, RefundCombinationTexts) {
    struct Case {
        RefundKind kind;
        std::int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {RefundKind::win, 5, " 5"},
        {RefundKind::place, 12, "12"},
        {RefundKind::bracket, 37, " 3－ 7"},
        {RefundKind::quinella, 311, " 3－11"},
        {RefundKind::wide, 1114, "11－14"},
        {RefundKind::exacta, 1103, "11→ 3"},
        {RefundKind::trio, 10311, " 1－ 3－11"},
        {RefundKind::trifecta, 110301, "11→ 3→ 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(tfbets::refund_combination_text(c.kind, c.code), c.text) << c.code;
}

}  // namespace
