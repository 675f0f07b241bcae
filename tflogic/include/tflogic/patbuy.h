#pragma once
// An outside betting program's bet files: the list "lg-file.jra" and one
// ".jra" file per batch, read into single-bet lines (wheels and boxes
// expanded) and turned into bought tickets.

inline constexpr int patbuy_max_lines = 6000;
inline constexpr int patbuy_line_size = 21;
inline constexpr int patbuy_record_size = 24 + patbuy_max_lines * patbuy_line_size + 38;  // 126062

// 26-byte list entries; empty without a list file; null for a file whose
// header is not there whole.
void* get_pat_betinfo(const char* folder);
// One record of patbuy_record_size bytes; empty when the batch file is
// missing; null for a name that is not letters and digits, a file of a
// foreign size or a count above 50.
void* get_pat_buy(const char* folder, const char* name);
// The index-th line as one _tagBUYTICKETREC (a zero record when it does not
// convert); empty for an index outside the lines.
void* conv_buy_pat2kv(const void* patbuy, int index);
