// The built-in pace index table: key (the 7-digit code + 10,000,000) and
// value, ascending by key. Only the rows known for certain are here; every
// other code answers -1 until the table's remaining rows are supplied.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "tflogic/basetime.h"

namespace {

struct IndexRow {
    std::int32_t key, value;
};

constexpr IndexRow index_table[] = {
    {10012000, 1045}, {10012001, 1046}, {10012002, 336}, {10012003, 1558}, {19120323, 0}, {19120333, 74},
};
static_assert(std::is_sorted(std::begin(index_table), std::end(index_table),
                             [](const IndexRow& a, const IndexRow& b) { return a.key < b.key; }));

}  // namespace

int get_tbindex_value(const char* code) {
    if (!code) return -1;
    int c = 0;
    for (int i = 0; i < 7; ++i) {
        if (code[i] < '0' || code[i] > '9') return -1;
        c = c * 10 + (code[i] - '0');
    }
    std::int32_t key = c + 10000000;
    auto it = std::lower_bound(std::begin(index_table), std::end(index_table), key,
                               [](const IndexRow& r, std::int32_t k) { return r.key < k; });
    return it != std::end(index_table) && it->key == key ? it->value : -1;
}
