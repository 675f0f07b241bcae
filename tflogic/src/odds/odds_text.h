#pragma once
// Numbers and odds as the odds files and odds columns write them.

namespace tflogic_detail {

// A number written in n bytes: blanks, then digits to the end. -1 for
// anything else (a sign, a stray character, all blanks).
int entry_number(const char* p, int n);
// An odds text of n bytes in tenths: blanks, then digits, optionally a
// point and one digit of tenths to the end (whole odds without it). -1 when
// the text is none of these.
long long odds_text_tenths(const char* p, int n);

}  // namespace tflogic_detail
