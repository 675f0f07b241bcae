#pragma once
// Search condition blocks: a SearchCondition turned into SQL condition text
// that blocks of other entities can be joined with, and the joined select
// that runs a block.
#include <cstdint>
#include <string>
#include <vector>

// A byte RecordArray: a little-endian int32 of entity flags, the
// NUL-terminated condition (Access dialect, qualified columns) with a "?"
// marker wherever a typed name or pattern stands, then a little-endian
// int32 count and that many NUL-terminated values, the markers' values in
// the order the markers come. Names never stand in the text, so whatever a
// user types is bound and never read as SQL.
struct _tagSCMD {
    unsigned char FLAGS[4];
    char COND[1];
};

enum ScmdFlag : int32_t {
    scmd_horse = 1,
    scmd_sire = 2,
    scmd_jockey = 4,
    scmd_stable = 8,
    scmd_race = 16,
};

// The flag word and the text of a block; 0 and "" for null.
int32_t scmd_flags(const void* block);
const char* scmd_text(const void* block);
// The values bound to the text's markers, in order (none for null).
std::vector<std::string> scmd_values(const void* block);
// A new block; null when memory runs out.
void* make_scmd(int32_t flags, const char* text);
void* make_scmd(int32_t flags, const char* text, const std::vector<std::string>& values);

// The horse condition as a block (flags 1); null for a condition without a
// term or a number that does not fit in 32 bits.
void* conv_umacmd(const char* condition);
// Every distinct horse the block selects, by name; null on failure.
void* get_uma2cmd_sp(const void* block);
