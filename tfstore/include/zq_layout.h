#pragma once
// Record layouts of the data service's files, kept as data: one table of
// fields per record kind (and per repeated block inside a record). The
// importers fill their rows from these tables; the record writer of the
// tests and the sample-data generator write records from the same tables, so
// the three can never disagree about where a field is.
#include <span>
#include <string_view>

namespace tfstore {

// How a field's bytes become a column value.
enum class Form : unsigned char {
    kNumber,    // decimal digits read with mui into an integer column
    kAsIs,      // the field's bytes as a text of its width (padding kept)
    kTrim,      // trailing ASCII spaces cut (del_tspace)
    kTrimNull,  // trimmed; NULL when nothing is left
    kSqueeze,   // every ASCII and full-width space removed (del_space)
    kInfo,      // read by the importer for keys or progress texts, or not at
                // all; no column takes it (its name is lower case)
};

struct Field {
    int offset;  // from the start of the record or block
    int width;   // bytes
    Form form;
    const char* name;  // the target column; a lower-case name for kInfo
};

struct RecordLayout;

// A block repeated inside a record: count copies of a layout, stride apart.
struct Block {
    const char* name;
    int offset;
    int stride;
    int count;
    const RecordLayout* layout;
};

struct RecordLayout {
    const char* name;   // "jockey", "horse", "pastrun", ...
    int length;         // bytes, CR LF included for records
    int mkdate_offset;  // of the 8-digit make date; -1 for blocks without one
    bool crlf;          // a record that ends in CR LF (false for blocks)
    std::span<const Field> fields;
    std::span<const Block> blocks = {};
};

// The first field of that name; nullptr when there is none.
const Field* find_field(const RecordLayout& layout, std::string_view name);
const Block* find_block(const RecordLayout& layout, std::string_view name);

// Every layout that the linked importer families define, looked up by name.
// Families add theirs at load with ZQB_LAYOUT.
const RecordLayout* find_layout(std::string_view name);
std::span<const RecordLayout* const> all_layouts();
// The record layout that a data kind's files have (kinds 0 and 9 share the
// horse record); nullptr when the kind has none yet.
const RecordLayout* kind_layout(int kind);

bool add_layout(const RecordLayout* layout);

}  // namespace tfstore

#define ZQB_CAT_(a, b) a##b
#define ZQB_CAT(a, b) ZQB_CAT_(a, b)
// At namespace scope of an importer family's source: makes the layout known
// by its name from the moment the library is loaded.
#define ZQB_LAYOUT(layout) \
    [[maybe_unused]] static const bool ZQB_CAT(zqb_layout_, __LINE__) = ::tfstore::add_layout(&(layout))

// The race key a race record begins with, first in a field table inside
// namespace tfstore; RACECD is place + date + race.
#define ZQB_RACE_HEAD                                                          \
    {0, 2, Form::kInfo, "place"}, {12, 8, Form::kInfo, "date"},               \
        {10, 2, Form::kInfo, "race"}, {6, 2, Form::kInfo, "kai"},             \
        {8, 2, Form::kInfo, "nichi"}
// The runner's entry that race cards and special registrations share, from
// the horse's code at 25 to the flag at 254.
#define ZQB_RUNNER_ENTRY                                                                     \
    {25, 7, Form::kAsIs, "UMACD"}, {32, 30, Form::kTrim, "KBAMEI"},                          \
        {62, 2, Form::kAsIs, "UMAKICD"}, {64, 1, Form::kAsIs, "SEIBET"},                     \
        {65, 2, Form::kNumber, "NENREI"}, {67, 40, Form::kTrim, "BANUSI"},                   \
        {107, 20, Form::kTrim, "BBANUSI"}, {147, 1, Form::kAsIs, "BLINK"},                   \
        {148, 3, Form::kNumber, "KINRYO"}, {151, 5, Form::kAsIs, "BKISYCD"},                 \
        {156, 32, Form::kTrim, "KISYU"}, {188, 8, Form::kTrim, "BKISYU"},                    \
        {196, 1, Form::kAsIs, "TOUZAI"}, {197, 2, Form::kAsIs, "KISYOZOK"},                  \
        {199, 5, Form::kAsIs, "BKKYUSCD"}, {204, 1, Form::kAsIs, "MINARAI"},                 \
        {205, 1, Form::kAsIs, "KAWARIF"}, {206, 5, Form::kAsIs, "BKYUSCD"},                  \
        {211, 32, Form::kTrim, "KYUSYA"}, {243, 8, Form::kTrim, "BKYUSYA"},                  \
        {251, 2, Form::kAsIs, "KYSYOZOK"}, {253, 1, Form::kAsIs, "RTMKMM"},                  \
        {254, 1, Form::kAsIs, "BYOSO"}
// One 117-byte training run at `at`, its columns ending in n ("" for a
// block layout of its own, "1" to "3" for a record's copies).
#define ZQB_TRAINING(at, n)                                                                  \
    {(at) + 0, 1, Form::kAsIs, "TKKFLG" n}, {(at) + 1, 8, Form::kAsIs, "TKKSKYCD" n},        \
        {(at) + 9, 8, Form::kNumber, "TKNEGAHI" n}, {(at) + 17, 6, Form::kAsIs, "TKBASYO" n}, \
        {(at) + 23, 2, Form::kAsIs, "TKCOURSE" n}, {(at) + 25, 2, Form::kAsIs, "TKBABA" n},  \
        {(at) + 27, 6, Form::kAsIs, "TK8F" n}, {(at) + 33, 6, Form::kAsIs, "TK7F" n},        \
        {(at) + 39, 6, Form::kAsIs, "TK6F" n}, {(at) + 45, 6, Form::kAsIs, "TK5F" n},        \
        {(at) + 51, 6, Form::kAsIs, "TK4F" n}, {(at) + 57, 6, Form::kAsIs, "TK3F" n},        \
        {(at) + 63, 6, Form::kAsIs, "TK1F" n}, {(at) + 69, 1, Form::kAsIs, "TKNANBU" n},     \
        {(at) + 70, 6, Form::kAsIs, "TKASIRO" n}, {(at) + 76, 1, Form::kAsIs, "TKYAJIR" n},  \
        {(at) + 77, 40, Form::kTrimNull, "TKZF" n}
