#pragma once
// Prediction filters: the dark-horse check's settings (ydhcd.dat) and the
// check itself on a race card, and the theory engine's filter values
// (yfilter.dat) and jockey list (yfjcode.dat). The settings are 128 int32
// each, kept per process and read from and written to the user's folder.
#include <cstdint>

inline constexpr int filter_values = 128;

// The block, read from the file when there is one; a value outside what the
// settings dialog offers reads as its default.
std::int32_t* get_ydhcd();
int write_ydhcd();
std::int32_t* get_yfilter();
int write_yfilter();
// 1 when the jockey is listed; null frees the cached list (0).
int check_yfilter_jockey(const char* code);
// marks: one byte per horse number (at least 18), bits ORed in. The number
// of marks set, or -1.
int check_dhcd_denma2code(const char* racecode, unsigned char* marks);
int check_dhcd_spdenma2code(const char* racecode, unsigned char* marks);
