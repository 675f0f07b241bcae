// Reading a SearchCondition.
#include "condition.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>

#include <algorithm>

#include "tfbase/command.h"
#include "tfbase/records.h"
#include "tflogic/frame.h"
#include "win/text.h"

namespace tflogic_detail {

std::vector<ConditionEntry> parse_condition(const char* condition) {
    std::vector<ConditionEntry> out;
    if (!condition || !*condition) return out;
    std::vector<CommandEntry> list(kCommandListEntries);
    int n = perse_command(list.data(), kCommandListEntries, condition);
    for (int i = 0; i < n; ++i) out.push_back(ConditionEntry{list[i].key, list[i].value});
    return out;
}

// The pointer leads into entries, so it holds as long as that vector is neither changed nor
// destroyed.
const std::string* condition_value(const std::vector<ConditionEntry>& entries, const char* key) {
    for (const auto& e : entries)
        if (e.key == key) return &e.value;
    return nullptr;
}

std::vector<std::string> value_items(const std::string& value) {
    std::vector<std::string> items;
    const char* p = value.data();
    const char* end = p + value.size();
    // Separators in a row or at either end give no item: "1::3:" yields "1" and "3".
    while (p < end) {
        const char* s = p;
        while (p < end && *p != ':') p += win::char_len(p, end);
        if (p > s) items.emplace_back(s, p);
        if (p < end) ++p;
    }
    return items;
}

std::string first_item(const std::string& value) {
    // Unlike in value_items an empty first item counts: ":5" gives an empty string and not "5".
    const char* p = value.data();
    const char* end = p + value.size();
    while (p < end && *p != ':') p += win::char_len(p, end);
    return std::string(value.data(), p);
}

bool compare(double value, int op, double bound) {
    switch (op) {
    case 0: return value >= bound;
    case 1: return value <= bound;
    case 2: return value > bound;
    default: return value < bound;
    }
}

int match_mode(const std::vector<ConditionEntry>& entries) {
    const std::string* t = condition_value(entries, "T");
    // Only the first item decides: "2:3" gives mode 2, while "7" or a word falls back to 1.
    auto m = t ? int32_value(first_item(*t)) : std::nullopt;
    return m && *m >= 1 && *m <= 4 ? *m : 1;
}

std::optional<int> int32_value(const std::string& text) {
    const char* s = text.c_str();
    while (*s == ' ') ++s;
    if (!*s) return std::nullopt;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
    // number. The range test below catches values that fit a long long but not an int, such as
    // 2147483648.
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return std::nullopt;
    while (*end == ' ') ++end;
    if (*end) return std::nullopt;
    return static_cast<int>(v);
}

std::optional<int> leading_number(const std::string& item) {
    size_t end = 0;
    if (end < item.size() && item[end] == '-') ++end;
    size_t digits = end;
    while (end < item.size() && item[end] >= '0' && item[end] <= '9') ++end;
    if (end == digits) return std::nullopt;
    // Only the prefix is parsed: "12abc" gives 12 and "-3x" gives -3, while "-" and "+5" have
    // already returned nothing.
    return int32_value(item.substr(0, end));
}

bool too_big(const std::string& t) {
    size_t i = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    // A lone sign or a text such as "12a" is not a run of digits and gives false; "99999999999" is
    // one and does not fit, so it gives true.
    bool digits = i < t.size() && t.find_first_not_of("0123456789", i) == std::string::npos;
    return digits && !int32_value(t);
}

std::optional<double> decimal_value(const std::string& text) {
    const char* s = text.c_str();
    while (*s == ' ') ++s;
    const char* p = s;
    if (*p == '-' || *p == '+') ++p;
    if (!(*p >= '0' && *p <= '9') && *p != '.') return std::nullopt;
    // strtod would also accept exponents, hexadecimal, inf and nan, so "1e5" has to stop here.
    // "1.2.3" passes this test but is refused below, because ".3" is left after the number.
    for (const char* q = p; *q; ++q)
        if (!((*q >= '0' && *q <= '9') || *q == '.' || *q == ' ')) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end == s || !std::isfinite(v) || std::fabs(v) > INT_MAX) return std::nullopt;
    while (*end == ' ') ++end;
    if (*end) return std::nullopt;
    return v;
}

namespace {

// The builders take a writable list of at most 255 bytes.
std::string build(const std::string& value, const std::function<void(char*, char*)>& builder) {
    char list[256];
    std::snprintf(list, sizeof list, "%s", value.c_str());
    // The builders are given no size, so the terms they make from the list must fit this buffer
    // with their terminator.
    std::vector<char> out(4096, 0);
    builder(list, out.data());
    return out.data();
}

}  // namespace

std::string list_terms(const std::string& value, const char* field, int integer) {
    return build(value, [&](char* list, char* out) { make_list_cmd(list, field, integer, out); });
}

std::string age_terms(const std::string& value, const char* field, int kind) {
    return build(value, [&](char* list, char* out) { make_age_cmd(list, field, kind, out); });
}

std::string course_terms(const std::string& value) {
    return build(value, [](char* list, char* out) { make_course_cmd(list, out); });
}

std::string name_term(const std::string& name, int mode, const char* field, bool wildcards) {
    std::string n = name;
    if (mode == 4 && wildcards) conv_wildcard(n.data());
    const char* form = mode == 2 ? "+R=" : mode == 3 ? "=" : mode == 4 ? "+W=" : "+F=";
    // With field "NAME", name "ABC" and mode 2 the term is "NAME+R=ABC&"; the closing "&" lets
    // terms be appended one after another.
    return std::string(field) + form + n + "&";
}

bool is_race_code(const char* code) {
    // The test stops at the first byte that is not a digit, a terminator included, so a shorter
    // string is not read past its end.
    for (int i = 0; i < 12; ++i)
        if (code[i] < '0' || code[i] > '9') return false;
    return true;
}

void* keep_records(void* records, int width, int key_offset, int key_length,
                   const std::function<bool(const char*)>& keep) {
    auto k = static_cast<size_t>(key_offset), len = static_cast<size_t>(key_length);
    return keep_records(records, width, keep, [&](const char* a, const char* b) {
        return std::memcmp(a + k, b + k, len) < 0;
    });
}

void* keep_records(void* records, int width, const std::function<bool(const char*)>& keep,
                   const std::function<bool(const char*, const char*)>& less) {
    auto* r = static_cast<char*>(records);
    if (!r) return nullptr;
    int n = get_rec_size(r);
    auto w = static_cast<size_t>(width);
    // The passing records are copied out because the sorted result is written back over the same
    // array.
    std::vector<std::string> kept;
    for (int i = 0; i < n; ++i) {
        const char* rec = r + w * static_cast<size_t>(i);
        if (keep(rec)) kept.emplace_back(rec, w);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const std::string& a, const std::string& b) { return less(a.data(), b.data()); });
    for (size_t i = 0; i < kept.size(); ++i) std::memcpy(r + w * i, kept[i].data(), w);
    if (static_cast<int>(kept.size()) == n) return r;
    // The caller must go on with the returned pointer, as the array may have moved or been
    // released. If all records passed, this step is skipped.
    void* cut = realloc_data(r, width, static_cast<int>(kept.size()));
    if (!cut) release_data(r);
    return cut;
}

}  // namespace tflogic_detail
