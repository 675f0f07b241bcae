#pragma once
// Older-generation record files (.zq2) turned into the newer generation
// (.zq3) that the importers read. Paths are CP932 Windows-style paths.

namespace tffetch {

// Copies fixed byte runs of one older record (a line) into a newer record.
using Zq2Converter = void (*)(char* record, const char* line);

struct Zq2Kind {
    const char* older;      // zol_kis.zq2
    const char* newer;      // zol_kis.zq3
    int older_length;       // record bytes with CR LF; 0 where no older form exists
    int newer_length;
    Zq2Converter convert;   // null: not convertible
};

inline constexpr int zq2_kind_count = 15;
extern const Zq2Kind zq2_kind_table[zq2_kind_count];

// The index of the first kind whose older file name ends the path (letter
// case ignored), or -1.
int find_zq2_kind(const char* path);

// Converts the older file at input into the newer file at output. kind is
// an index of zq2_kind_table, or -1 to find it from the input's name.
// 1 when the whole input was converted; 0 when nothing was (no kind, a kind
// without converter, input or output not opened, or a line that is not one
// whole older record: then the output is removed).
int convert_zq2_file(int kind, const char* input, const char* output);

}  // namespace tffetch
