// The bet kind table and the rules that read it.
#include "tfbatch/kinds.h"

#include "tfbets/kinds.h"

namespace tfbatch {

namespace {
// The names come from the bet kinds' table by the BetCode digit.
constexpr BatchKind row(int betcode, int engine, const char* label, const char* placeholder, int per_line_detail,
                        int per_line_tipster, Encoding encoding, char sep, const char* tipster_sep) {
    const tfbets::BetKind& k = tfbets::bet_kinds[betcode];
    return {k.name,           k.short_name,     engine,   betcode, label, placeholder, per_line_detail,
            per_line_tipster, encoding,         sep,      tipster_sep};
}
}  // namespace

// The row index is the kind that every lookup here takes, so the order must stay in step with the
// kind constants. Bet code and engine number are separate: row 0 has bet code 3 and engine 0, and
// the last row, index 7, has engine 8.
const std::array<BatchKind, kind_count> batch_kinds = {{
    row(3, 0, "馬連  ：", "----", 5, 8, Encoding::pair100, '-', "－"),
    row(2, 1, "枠連  ：", "----", 5, 8, Encoding::pair10, '-', "－"),
    row(4, 2, "ワイド：", "---------", 3, 8, Encoding::pair100, '-', "－"),
    row(0, 3, "単勝  ：", "----", 6, 12, Encoding::single, '-', "－"),
    row(1, 4, "複勝  ：", "---------", 6, 12, Encoding::single, '-', "－"),
    row(5, 5, "馬単  ：", "----", 5, 8, Encoding::pair100, '-', "→"),
    row(6, 6, "３連複：", "----", 4, 5, Encoding::triple, '-', "－"),
    row(7, 8, "３連単：", "----", 4, 5, Encoding::triple, '>', "→"),
}};

// A kind outside the table falls back to row 0, so callers can use the reference without a check
// of their own.
const BatchKind& kind_row(int kind) {
    return kind >= 0 && kind < kind_count ? batch_kinds[static_cast<std::size_t>(kind)] : batch_kinds[0];
}

int numbers_of(Encoding e) {
    switch (e) {
    case Encoding::single: return 1;
    case Encoding::triple: return 3;
    default: return 2;
    }
}

// Takes the packed bet apart by its decimal digits and leaves unused places 0. As pair100, 1203
// gives 12 and 3; as pair10, 38 gives 3 and 8; as triple, 10203 gives 1, 2 and 3.
std::array<int, 3> bet_numbers(int kind, int value) {
    switch (kind_row(kind).encoding) {
    case Encoding::pair100: return {value / 100, value % 100, 0};
    case Encoding::pair10: return {value / 10, value % 10, 0};
    case Encoding::triple: return {value / 10000, value / 100 % 100, value % 100};
    case Encoding::single: return {value % 100, 0, 0};
    }
    return {0, 0, 0};
}

// Swaps kinds only for races of at most 8 runners. With 8 runners in 2004, umaren and wide become
// wakuren; in 2005 wakuren becomes umaren and wide stays. With 9 runners the kind is returned as
// it came.
int adjust_kind(int kind, int year, int runners) {
    if (runners > 8) return kind;
    if (year >= 2005) return kind == wakuren ? umaren : kind;
    return kind == umaren || kind == wide ? wakuren : kind;
}

std::string place_char(int place) {
    static const char* const names[] = {"京", "阪", "名", "小", "東", "中", "福", "新", "札", "函"};
    return place >= 0 && place < 10 ? names[place] : "  ";
}

}  // namespace tfbatch
