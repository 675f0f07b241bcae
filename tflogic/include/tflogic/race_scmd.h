#pragma once
// The race condition block and the race and runner fetches of a block.
#include <cstdint>

// Flag 0x10, and 0x20 with a runner-incident term; null for a condition
// without a term or a period (TF with TT, KF with KT, N with G), or a
// number that does not fit.
void* conv_racecmd(const char* condition);
// The races of a block with their winners (a race without a winner row
// keeps a blank winner block); null on failure.
void* get_race2cmd_sp1(const void* block);
// mode non-zero: the runner results of a block, each runner once; mode 0:
// their number (-1 on failure) in place of the array.
void* get_race2cmd_sp2(const void* block, int mode);
// The count mode as a number.
int get_race2cmd_count(const void* block);
// The RaceCode of a 12-character MeetingCode into out (13 bytes): 1 found,
// 0 not found or failed (the first 12 bytes zero).
int convert_racecode(char* out, const char* code);
