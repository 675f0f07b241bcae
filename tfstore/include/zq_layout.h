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
