#pragma once
// What a run makes of its results: the detailed and the tipster report,
// the summary, the bet lines, the batch-result records for the newspaper
// sheets and the rank list, and the text the result dialog shows. Texts are
// CP932 with CR LF line ends.
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tfbase/records.h"
#include "tfbatch/records.h"
#include "tfsheet/batch_record.h"

class KOdds;
class ZOrivuDI;
struct _tagRACEDREC;
struct _tagRACEDHREC;

namespace tfbatch {

// An array of fixed-width records from the base library (alloc_data,
// zero-filled), freed with it.
template <class T>
class RecordBlock {
public:
    RecordBlock() = default;
    explicit RecordBlock(int count) {
        if (count > 0) {
            p_ = static_cast<T*>(alloc_data(static_cast<int>(sizeof(T)), count));
            n_ = p_ ? count : 0;
        }
    }
    ~RecordBlock() { release_data(p_); }
    RecordBlock(RecordBlock&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
    RecordBlock& operator=(RecordBlock&& o) noexcept {
        if (this != &o) {
            release_data(p_);
            p_ = std::exchange(o.p_, nullptr);
            n_ = std::exchange(o.n_, 0);
        }
        return *this;
    }
    RecordBlock(const RecordBlock&) = delete;
    RecordBlock& operator=(const RecordBlock&) = delete;

    T* data() const { return p_; }
    int size() const { return n_; }
    bool empty() const { return n_ == 0; }
    std::span<T> span() const { return {p_, static_cast<std::size_t>(n_)}; }

private:
    T* p_ = nullptr;
    int n_ = 0;
};

// The user's mark table (the option EXMARK): 128 marks of two bytes, mark 0
// for rank 1.
class Marks {
public:
    explicit Marks(const char* table256) : table_(table256) {}
    // Mark i; two blanks outside the table.
    std::string mark(int index) const;
    // The mark of a rank: mark rank - 1; two blanks for rank 0 (a runner the
    // theory did not rank) and past the table.
    std::string of_rank(int rank) const { return mark(rank - 1); }

private:
    const char* table_;
};

// The products of one run.
struct Products {
    RecordBlock<PredictionResult> results;  // in key order once made
    std::string report;                     // detailed report
    std::string tipster;                    // tipster report (USEMLMODE)
    std::string summary;
    std::vector<std::string> bet_lines;     // BetCodes with "0000", no line end
    RecordBlock<BatchResultRecord> records; // one per block
    std::string rank_list;
    bool records_failed = false;            // no memory for the records
};

// ---- the plain products ----

// The numbers of a bet as the reports and the record write them:
// full-width below 10, else two half-width digits.
std::string zen_numbers(int kind, int value, const char* sep);
std::string make_summary(std::span<const PredictionResult> sorted);
std::vector<std::string> make_bet_lines(std::span<const PredictionResult> sorted);
// The bet text of the record: the first 36 bets, each followed by a space,
// ending after the last whole bet within 254 bytes.
std::string record_bet_text(const PredictionResult& r);
// Fills one record from a block (count, names, marks, kinds, bets). Ties
// take the next mark this theory has not used; a runner without a rank in
// 1-19 gets none.
void fill_print_record(BatchResultRecord& out, const Block& block, const Marks& marks);
RecordBlock<BatchResultRecord> make_print_records(std::span<const PredictionResult> sorted, const Marks& marks,
                                                  bool* failed = nullptr);
// today is yyyymmdd.
std::string make_rank_list(std::span<const PredictionResult> sorted, int today);

// ---- the reports ----

// The text of a horse-mark code (two characters); four spaces for others.
std::string horse_mark_text(const char* code);
// The odds of one bet from the odds object's text and values (x10; low and
// high for 複勝 and ワイド): empty when the text is empty.
std::string odds_text_of(int kind, const std::string& text, int value, int low, int high);
// Asks the odds object; 1 with the text in out, 0 without odds (or object).
int odds_text(std::string& out, int kind, int a, int b, int c, KOdds* odds);

// The race header of a block (separators of 70 or 75 "-").
std::string race_header(const _tagRACEDREC& race, bool tipster);
// The runner columns before the theories' marks (items 1-10, and 11 in the
// detailed report).
std::string runner_columns(const _tagRACEDHREC& runner, bool detailed);

// One runner's tipster entry.
struct TipsterEntry {
    int row = 0;
    int points = 0;
    int count = 0;     // results that gave points
    int position = 0;  // combined position, 0 for the best
};
int tipster_points(int rank);
// Entries of rows 0..runners-1, in row order, with their combined positions.
std::vector<TipsterEntry> tipster_scores(const Block& block, int runners);

// A block whose race does not give exactly one race-card record, or no
// runner record, is left out of the reports.
std::string make_report(std::span<const PredictionResult> sorted, const Marks& marks, ZOrivuDI* db);
std::string make_tipster_report(std::span<const PredictionResult> sorted, const Marks& marks);

// ---- the result dialog's text ----

struct ResultChoice {
    bool rank_list_first = false;  // profile "option"/"tipster"
    bool detailed = false;         // USERESDETAIL
    bool tipster = false;          // USEMLMODE and MLMODE of "OPTION2"
};
std::string result_text(const Products& p, const ResultChoice& choice);

}  // namespace tfbatch
