// The plain products of a run: summary, bet lines, batch-result records,
// rank list, and the result dialog's text.
#include "tfbatch/products.h"

#include <cstdio>
#include <cstring>

#include "tfbatch/kinds.h"
#include "tfcore/KUtil.h"

namespace tfbatch {

// The table holds 128 marks of two bytes each, with no terminators between them: index 3 is bytes
// 6 and 7. Without a table, or outside it, two spaces keep the column width.
std::string Marks::mark(int index) const {
    if (!table_ || index < 0 || index >= 128) return "  ";
    return std::string(table_ + 2 * index, 2);
}

// Only as many numbers as the kind's encoding has are joined: 1203 as a pair gives 12 and 3 in
// full-width digits with sep between them.
std::string zen_numbers(int kind, int value, const char* sep) {
    const BatchKind& k = kind_row(kind);
    std::array<int, 3> n = bet_numbers(kind, value);
    std::string s = KUtil::getzennum(n[0]);
    for (int i = 1; i < numbers_of(k.encoding); ++i) s += sep + KUtil::getzennum(n[static_cast<std::size_t>(i)]);
    return s;
}

namespace {

// Bounds the stored count to 0..128 before it is used to index the bets, so a negative count gives
// no bets.
int bet_count(const PredictionResult& r) { return r.count < 0 ? 0 : r.count > 128 ? 128 : r.count; }

// Plain digits with a trailing space that parts one bet from the next. Pairs are joined by a fixed
// hyphen; triples use the kind's separator, so 10203 gives "1-2-3 " or "1>2>3 ".
std::string half_numbers(const PredictionResult& r, int value) {
    const BatchKind& k = kind_row(r.kind);
    std::array<int, 3> n = bet_numbers(r.kind, value);
    char buf[64];
    switch (numbers_of(k.encoding)) {
    case 1: std::snprintf(buf, sizeof buf, "%d ", n[0]); break;
    case 2: std::snprintf(buf, sizeof buf, "%d-%d ", n[0], n[1]); break;
    default: std::snprintf(buf, sizeof buf, "%d%c%d%c%d ", n[0], k.sep, n[1], k.sep, n[2]); break;
    }
    return buf;
}

// Gives six digits for each kind, with 00 in unused places: a single 7 becomes "070000", a pair
// 1203 "120300", a triple 10203 "010203".
std::string bet_code_numbers(const PredictionResult& r, int value) {
    std::array<int, 3> n = bet_numbers(r.kind, value);
    char buf[16];
    switch (numbers_of(kind_row(r.kind).encoding)) {
    case 1: std::snprintf(buf, sizeof buf, "%02d0000", n[0] % 100); break;
    case 2: std::snprintf(buf, sizeof buf, "%02d%02d00", n[0] % 100, n[1] % 100); break;
    default: std::snprintf(buf, sizeof buf, "%02d%02d%02d", n[0] % 100, n[1] % 100, n[2] % 100); break;
    }
    return buf;
}

}  // namespace

std::string make_summary(std::span<const PredictionResult> sorted) {
    std::string s;
    for (const PredictionResult& r : sorted) {
        s += field_text(r.race_label, sizeof r.race_label) + "\r\n";
        s += cut_chars(field_text(r.theory_name, sizeof r.theory_name), 30) + "\r\n";
        s += std::string("買目=") + kind_row(r.kind).name + "\r\n";
        for (int i = 0; i < bet_count(r); ++i) s += half_numbers(r, r.bets[i]);
        s += "\r\n---\r\n";
    }
    return s;
}

// Each line is 23 characters: the 12 of the race code, the bet code digit, six digits of numbers
// and four zeros. A umaren bet of 1203 ends in "3" "120300" "0000". Lines follow the order of the
// sorted results.
std::vector<std::string> make_bet_lines(std::span<const PredictionResult> sorted) {
    std::vector<std::string> lines;
    for (const PredictionResult& r : sorted) {
        const std::string race(r.racecode, 12);
        const char digit = static_cast<char>('0' + kind_row(r.kind).betcode);
        for (int i = 0; i < bet_count(r); ++i) lines.push_back(race + digit + bet_code_numbers(r, r.bets[i]) + "0000");
    }
    return lines;
}

std::string record_bet_text(const PredictionResult& r) {
    const std::string sep(1, kind_row(r.kind).sep);
    std::string s;
    // Two limits apply, 36 bets and 254 bytes, and whichever is reached first ends the text.
    const int n = std::min(bet_count(r), 36);
    for (int i = 0; i < n; ++i) {
        std::string bet = zen_numbers(r.kind, r.bets[i], sep.c_str()) + " ";
        // Only whole bets: the text ends after the last one that fits.
        if (s.size() + bet.size() > 254) break;
        s += bet;
    }
    return s;
}

// Turns one block, a race with up to five theories, into one print record. Clearing the record
// first leaves the slots of absent theories empty and also ends the bet texts, which are copied
// without a terminator.
void fill_print_record(BatchResultRecord& out, const Block& block, const Marks& marks) {
    std::memset(&out, 0, sizeof out);
    if (block.empty()) return;
    std::memcpy(out.RACECD, block.front()->racecode, 12);
    out.THEORIES = static_cast<signed char>(block.size());
    for (std::size_t t = 0; t < block.size() && t < 5; ++t) {
        const PredictionResult& r = *block[t];
        put_field(out.THNAME[t], sizeof out.THNAME[t], field_text(r.theory_name, sizeof r.theory_name));
        bool used[128] = {};
        for (int row = 0; row < 18; ++row) {
            const int rank = r.ranks[row];
            // A runner without a rank (withdrawn, or a row past the field)
            // gets no mark; the runners after it still get theirs.
            if (rank < 1 || rank > 19) continue;
            // Each mark is given once per theory, so runners with equal ranks move on to the next
            // free one. Ranks 1, 1, 2 in row order take indexes 0, 1 and 2, the third because 1 is
            // already used.
            int index = rank - 1;
            while (index < 128 && used[index]) ++index;
            if (index >= 128) continue;
            used[index] = true;
            std::string m = marks.mark(index);
            std::memcpy(out.MARKS[row][t], m.data(), 2);
            out.MARKS[row][t][2] = '\0';
        }
        put_field(out.KINDNAME[t], sizeof out.KINDNAME[t], kind_row(r.kind).name);
        std::string bets = record_bet_text(r);
        // The text can be 254 bytes long, so the field must stay larger than that if either limit
        // is changed.
        std::memcpy(out.BETS[t], bets.data(), bets.size());
    }
}

RecordBlock<BatchResultRecord> make_print_records(std::span<const PredictionResult> sorted, const Marks& marks,
                                                  bool* failed) {
    std::vector<Block> blocks = make_blocks(sorted);
    RecordBlock<BatchResultRecord> out(static_cast<int>(blocks.size()));
    // Blocks without records mean that the record memory could not be had. An empty run leaves
    // failed false, so the caller can tell the two apart. The loop runs over the records, so it
    // does nothing in either case.
    if (failed) *failed = !blocks.empty() && out.empty();
    for (int i = 0; i < out.size(); ++i) fill_print_record(out.data()[i], blocks[static_cast<std::size_t>(i)], marks);
    return out;
}

std::string make_rank_list(std::span<const PredictionResult> sorted, int today) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d%02d%02d\r\n", today / 10000, today / 100 % 100, today % 100);
    std::string s = buf;
    const char* previous = nullptr;
    for (const PredictionResult& r : sorted) {
        // Only the first result of a race is listed, the one with the lowest position in sorted
        // order. The test looks at the previous race alone, so unsorted input would list a race
        // twice.
        if (previous && std::memcmp(previous, r.racecode, 12) == 0) continue;
        previous = r.racecode;
        s.append(r.racecode, 12);
        for (int i = 0; i < 18; ++i) {
            const int rank = r.ranks[i];
            // Ranks outside 1..18 are written as 00, so that each line keeps 12 characters of race
            // code and 18 two-digit fields.
            std::snprintf(buf, sizeof buf, "%02d", rank >= 1 && rank <= 18 ? rank : 0);
            s += buf;
        }
        s += "\r\n";
    }
    return s;
}

// The tipster choice counts only together with detailed; without it the summary is shown. The rank
// list, when asked for, stands before either.
std::string result_text(const Products& p, const ResultChoice& choice) {
    std::string text;
    if (choice.rank_list_first) text = p.rank_list + "\r\n---\r\n\r\n";
    if (choice.detailed) text += choice.tipster ? p.tipster : p.report;
    else text += p.summary;
    return text;
}

}  // namespace tfbatch
