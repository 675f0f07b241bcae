#pragma once
// The records of a batch run: one BatchEntry per line of the selection
// list, one PredictionResult per line of a run, their order and their
// blocks of at most five results of one race.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tfbatch {

// One line of the selection list (its item data, made with alloc_data and
// freed with release_data). The theory is named by its code: the position
// is only where it stood when the line was made, and the run finds the
// code's current position, so a refilled (reordered) theory list never
// makes a line run another theory. The kind as chosen and the racecourse's
// place on its day are kept for saving and re-targeting a batch.
struct BatchEntry {
    char racecode[12];
    std::int32_t position;     // the theory's row when the line was made
    std::int32_t kind;         // 0-7, after the field-size rule
    std::int32_t theory_code;  // KTheory::getcode
    std::int32_t chosen_kind;  // 0-7, as chosen in the "馬券" list
    std::int32_t slot;         // the racecourse's place on its day, 1-3
};
static_assert(sizeof(BatchEntry) == 32);

// One result of a run, zero-filled when allocated (RecordArray of width
// 1164).
struct PredictionResult {
    char racecode[12];
    std::int32_t position;   // the theory's position in the list at the run
    char race_label[50];     // the line's race text, NUL-terminated
    char theory_name[66];    // the line's theory name, NUL-terminated
    std::int32_t kind;       // 0-7
    std::int32_t count;      // bets the engine made
    std::int32_t bets[128];  // encoded as the kind table says
    std::int32_t ranks[128]; // final rank per runner row, 0 where none
};
static_assert(sizeof(PredictionResult) == 1164);
static_assert(offsetof(PredictionResult, position) == 12 && offsetof(PredictionResult, race_label) == 16 &&
              offsetof(PredictionResult, theory_name) == 66 && offsetof(PredictionResult, kind) == 132 &&
              offsetof(PredictionResult, count) == 136 && offsetof(PredictionResult, bets) == 140 &&
              offsetof(PredictionResult, ranks) == 652);

// The 20-byte key: characters 3-10 of the race code (date), 1-2 (place),
// 11-12 (race), the position as "%05d", the kind as one digit.
std::string result_key(const PredictionResult& r);
// Compares the keys byte by byte as unsigned characters (qsort's form).
int compare_results(const void* a, const void* b);
// Sorts in key order (equal keys keep their order).
void sort_results(std::span<PredictionResult> results);

// Consecutive results of one race, at most five; a sixth of the same race
// starts a new block.
using Block = std::vector<const PredictionResult*>;
std::vector<Block> make_blocks(std::span<const PredictionResult> sorted);

// Copies text into a field of size bytes with its terminator: cut at a
// character boundary (never half a double-byte character), zero-filled.
void put_field(char* field, std::size_t size, std::string_view text);
// The text of a NUL-terminated field of at most size bytes.
std::string field_text(const char* field, std::size_t size);
// The first bytes of a text, at most n, cut at a character boundary.
std::string cut_chars(std::string_view text, std::size_t n);
// cut_chars padded with spaces to n bytes.
std::string pad_chars(std::string_view text, std::size_t n);

}  // namespace tfbatch
