// The bet kind table and the rules that read it.
#include "tfbatch/kinds.h"

namespace tfbatch {

const std::array<BatchKind, kind_count> batch_kinds = {{
    {"馬連", "馬", 0, 3, "馬連  ：", "----", 5, 8, Encoding::pair100, '-', "－"},
    {"枠連", "枠", 1, 2, "枠連  ：", "----", 5, 8, Encoding::pair10, '-', "－"},
    {"ワイド", "ワ", 2, 4, "ワイド：", "---------", 3, 8, Encoding::pair100, '-', "－"},
    {"単勝", "単", 3, 0, "単勝  ：", "----", 6, 12, Encoding::single, '-', "－"},
    {"複勝", "複", 4, 1, "複勝  ：", "---------", 6, 12, Encoding::single, '-', "－"},
    {"馬単", "Ｔ", 5, 5, "馬単  ：", "----", 5, 8, Encoding::pair100, '-', "→"},
    {"３連複", "３", 6, 6, "３連複：", "----", 4, 5, Encoding::triple, '-', "－"},
    {"３連単", "TF", 8, 7, "３連単：", "----", 4, 5, Encoding::triple, '>', "→"},
}};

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

std::array<int, 3> bet_numbers(int kind, int value) {
    switch (kind_row(kind).encoding) {
    case Encoding::pair100: return {value / 100, value % 100, 0};
    case Encoding::pair10: return {value / 10, value % 10, 0};
    case Encoding::triple: return {value / 10000, value / 100 % 100, value % 100};
    case Encoding::single: return {value % 100, 0, 0};
    }
    return {0, 0, 0};
}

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
