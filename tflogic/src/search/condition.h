#pragma once
// Reading a SearchCondition: its entries, the items of a value and numbers
// that must fit in 32 bits.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tflogic_detail {

struct ConditionEntry {
    std::string key, value;
};

// The entries in order (keys upper-cased, repeated keys joined by ":");
// empty for a condition without a term.
std::vector<ConditionEntry> parse_condition(const char* condition);
// The value of a key, or null.
const std::string* condition_value(const std::vector<ConditionEntry>& entries, const char* key);
// The ":"-items of a value, empty ones left out (never splitting a
// double-byte character).
std::vector<std::string> value_items(const std::string& value);
// The first ":"-item (may be empty).
std::string first_item(const std::string& value);
// A whole decimal integer of 32 bits (blanks around it allowed); nothing
// for another text or one that does not fit.
std::optional<int> int32_value(const std::string& text);
// A list item read as a number (its leading digits, with a '-'); nothing
// without one.
std::optional<int> leading_number(const std::string& item);
// A run of decimal digits (with a sign) too long for 32 bits: a number
// that is refused, where any other text is no item.
bool too_big(const std::string& text);
// A decimal number with an optional fraction whose whole part fits 32 bits.
std::optional<double> decimal_value(const std::string& text);

// A figure against its bound by the operator of a comparison key: 0 ">>"
// (at least), 1 "<<" (at most), 2 ">" and 3 "<".
bool compare(double value, int op, double bound);

// The match mode T (1 to 4; 1 when absent or invalid).
int match_mode(const std::vector<ConditionEntry>& entries);
// Query-command terms of a value list (make_list_cmd), an age list
// (make_age_cmd) and the course list (make_course_cmd).
std::string list_terms(const std::string& value, const char* field, int integer);
std::string age_terms(const std::string& value, const char* field, int kind);
std::string course_terms(const std::string& value);
// The name term of a plain search: "field+F=", "+R=" (T=2), "=" (T=3) or
// "+W=" (T=4, * and ? turned into % and _ when wildcards is set).
std::string name_term(const std::string& name, int mode, const char* field, bool wildcards = true);

// Whether the 12 bytes at code are a RaceCode: twelve ASCII digits. Codes
// read back from the database are checked before they reach a search.
bool is_race_code(const char* code);

// Keeps the records of an array that pass, sorted by the key bytes (as
// unsigned bytes), and cuts the array to them; null (the array freed) when
// the cut fails.
void* keep_records(void* records, int width, int key_offset, int key_length,
                   const std::function<bool(const char*)>& keep);
// The same with the records' order given by a comparison.
void* keep_records(void* records, int width, const std::function<bool(const char*)>& keep,
                   const std::function<bool(const char*, const char*)>& less);

}  // namespace tflogic_detail
