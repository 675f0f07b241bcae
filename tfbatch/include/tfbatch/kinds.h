#pragma once
// The batch predictor's bet kinds, one row each: the three numberings (the
// predictor's own 0-7 in the order of its "馬券" list, the engine's kind
// for setkaime, the BetCode digit), the texts of the list, the reports and
// the record, the odds placeholder, the bets per report line, and how a
// bet value of the engine holds its numbers.
#include <array>
#include <string>

namespace tfbatch {

inline constexpr int kind_count = 8;
enum Kind : int { umaren = 0, wakuren = 1, wide = 2, tansho = 3, fukusho = 4, umatan = 5, sanren = 6, sanrentan = 7 };

// How the engine's bet value holds its numbers.
enum class Encoding {
    pair100,  // first x 100 + second horse
    pair10,   // first x 10 + second bracket
    triple,   // first x 10000 + second x 100 + third
    single,   // the horse number (value modulo 100)
};

struct BatchKind {
    const char* name;         // "馬連": the summary's and the record's kind name
    const char* abbr;         // "馬": column "券" of the selection list
    int engine;               // KCalcTheory::setkaime's kind
    int betcode;              // the BetCode kind digit
    const char* label;        // "馬連  ：": the reports' 8-byte label
    const char* placeholder;  // the detailed report's text for missing odds
    int per_line_detail;      // bets per line of the detailed report
    int per_line_tipster;     // bets per line of the tipster report
    Encoding encoding;
    char sep;                 // '-' or '>' between numbers (summary, report, record)
    const char* tipster_sep;  // "－" or "→" (tipster report)
};

extern const std::array<BatchKind, kind_count> batch_kinds;

// The kind's row; row 0 (馬連) for a kind outside 0-7.
const BatchKind& kind_row(int kind);
// How many numbers a kind's bet has: 1, 2 or 3.
int numbers_of(Encoding e);
// The numbers of a bet value (0 where the kind has none).
std::array<int, 3> bet_numbers(int kind, int value);

// The kind after the field-size rule: from 2005 on, 枠連 on a race of 8
// runners or fewer becomes 馬連; before 2005, 馬連 and ワイド on such a race
// become 枠連.
int adjust_kind(int kind, int year, int runners);

// The one-character racecourse names by the system's place code 0-9; a code
// of 10 or more (or below 0) gives two spaces.
std::string place_char(int place);

}  // namespace tfbatch
