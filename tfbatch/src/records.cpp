// The run's records, their order and blocks, and field texts.
#include "tfbatch/records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "win/text.h"

namespace tfbatch {

// Moves the date to the front so that keys sort by day, place, race, position and kind. Code
// 052024010511 with position 12 and kind 0 gives 20240105, 05, 11, 00012, 0. The padding makes
// text order equal number order up to position 99999.
std::string result_key(const PredictionResult& r) {
    std::string key;
    key.append(r.racecode + 2, 8);
    key.append(r.racecode, 2);
    key.append(r.racecode + 10, 2);
    char tail[16];
    std::snprintf(tail, sizeof tail, "%05d%d", static_cast<int>(r.position), static_cast<int>(r.kind));
    key += tail;
    return key;
}

int compare_results(const void* a, const void* b) {
    std::string ka = result_key(*static_cast<const PredictionResult*>(a));
    std::string kb = result_key(*static_cast<const PredictionResult*>(b));
    // Unsigned bytes, as the key's characters compare.
    int c = std::memcmp(ka.data(), kb.data(), std::min(ka.size(), kb.size()));
    if (c != 0) return c < 0 ? -1 : 1;
    // Equal up to the shorter length: the shorter key comes first.
    return ka.size() < kb.size() ? -1 : ka.size() > kb.size() ? 1 : 0;
}

void sort_results(std::span<PredictionResult> results) {
    // Stable, so results with equal keys keep the order in which they were given.
    std::stable_sort(results.begin(), results.end(), [](const PredictionResult& a, const PredictionResult& b) {
        return compare_results(&a, &b) < 0;
    });
}

// Starts a new block at a change of race or after five results, so seven theories on one race give
// blocks of five and two. No block is empty. Blocks hold pointers into the span, whose storage
// must outlive them and not move.
std::vector<Block> make_blocks(std::span<const PredictionResult> sorted) {
    std::vector<Block> blocks;
    for (const PredictionResult& r : sorted) {
        if (blocks.empty() || blocks.back().size() >= 5 ||
            std::memcmp(blocks.back().front()->racecode, r.racecode, 12) != 0)
            blocks.emplace_back();
        blocks.back().push_back(&r);
    }
    return blocks;
}

void put_field(char* field, std::size_t size, std::string_view text) {
    if (size == 0) return;
    std::memset(field, 0, size);
    // One byte is kept for the terminator and a character that would be split is left out; the
    // clearing above supplies the zeros behind the text.
    std::size_t n = win::whole_chars(text, size - 1);
    std::memcpy(field, text.data(), n);
}

// The field may fill its whole size without a terminator, so the length is bounded by size.
std::string field_text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

std::string cut_chars(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, win::whole_chars(text, n)));
}

std::string pad_chars(std::string_view text, std::size_t n) {
    std::string s = cut_chars(text, n);
    // The cut text has at most n bytes, so the difference cannot wrap around. The width counts
    // bytes, not characters.
    s.append(n - s.size(), ' ');
    return s;
}

}  // namespace tfbatch
