#pragma once
// What the trainer and sire loaders share: the distinct codes of the
// runners, and one entity's history made into rows.
#include <cstring>
#include <string>
#include <vector>

#include "tfbase/records.h"
#include "tfcore/KUtil.h"
#include "tflogic/raceinfo.h"
#include "tflogic/uma.h"

namespace familyrows {

// A code whose first byte is 0 or blank names nobody.
inline bool named(const char* code) { return code[0] != 0 && code[0] != ' '; }

// Appends `code` to the first `count` entries of `list` unless it is there.
template <std::size_t N>
void add_distinct(char (*list)[N], int& count, const char* code) {
    if (!named(code)) return;
    for (int k = 0; k < count; ++k)
        if (std::memcmp(list[k], code, N) == 0) return;
    std::memcpy(list[count++], code, N);
}

// The index of `code` in the list, -1 when it is not there.
template <std::size_t N>
int index_of(const char (*list)[N], int count, const char* code) {
    if (!named(code)) return -1;
    for (int k = 0; k < count; ++k)
        if (std::memcmp(list[k], code, N) == 0) return k;
    return -1;
}

// Rows of a history answer without its scratched and excluded runs; a
// failed or empty answer leaves none. Consumes the answer.
template <class Row>
void take_rows(std::vector<Row>& rows, void* answer) {
    rows.clear();
    answer = delete_nouse_racey(answer);
    int n = answer ? get_rec_size(answer) : 0;
    if (n > 0) {
        const auto* recs = static_cast<const _tagRACERHYREC*>(get_recat(answer, 0));
        rows.reserve(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j) rows.emplace_back(&recs[j]);
    }
    release_data(answer);
}

// One history per listed code, from `months` before the race date to it:
// rows[k] for codes[k].
template <std::size_t N, class Row>
void load_each(const char (*codes)[N], int count, std::vector<Row>* rows, int date, int months,
               void* (*fetch)(const char* code, const char* from, const char* to)) {
    std::string to = std::to_string(date), from = std::to_string(KUtil::beforemonth(date, months));
    for (int k = 0; k < count; ++k)
        take_rows(rows[k], fetch(std::string(codes[k], N).c_str(), from.c_str(), to.c_str()));
}

}  // namespace familyrows
