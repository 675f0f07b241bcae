#pragma once
// Saved batches (ours): the selection list as a file, to load again in the
// dialog or to run unattended (docs/batch.md). A line keeps the race, its
// racecourse's place on its day (1-3) and its race number, the theory's
// code and creation time (CDATE), and the kind as chosen:
//
//   TFBATCH 1
//   052004010311 1 11 12 20040101120000 0
//
// CP932 text, CR LF. A theory is found again only by both its code and its
// CDATE: a code now given to another theory is a theory gone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tfbatch/run.h"

class KTheories;

namespace tfbatch {

inline constexpr const char* batch_file_head = "TFBATCH 1";
inline constexpr const char* batch_filter = "一括予想ファイル(*.tfb)|*.tfb|すべてのファイル|*.*||";
// Ours: the texts of loading.
inline constexpr const char* batch_damaged = "一括予想ファイル[%s]を読み込めませんでした。";
inline constexpr const char* batch_skipped = "%d行は予想理論またはレースが見つからないため読み込みませんでした。";

struct SavedLine {
    std::string racecode;  // 12 digits
    int slot = 1;          // 1-3
    int race = 1;          // 1-12
    int theory_code = 0;
    std::string cdate;     // the theory's CDATE, "-" when it has none
    int chosen_kind = 0;   // 0-7
};

std::string batch_file_bytes(const std::vector<SavedLine>& lines);
// The lines of a file's bytes; nothing for a damaged file (no head, or a
// line that is not six well-formed fields).
std::optional<std::vector<SavedLine>> parse_batch_file(std::string_view bytes);
// Replaces the file whole; false when it could not be written.
bool write_batch_file(const std::string& path_cp932, const std::vector<SavedLine>& lines);
// Reads at most 1 MiB; nothing for a file that cannot be read or is damaged.
std::optional<std::vector<SavedLine>> read_batch_file(const std::string& path_cp932);

// The saved form of a line (the theory's CDATE read from the store).
SavedLine saved_line(const BatchEntry& entry);

// Lines made again from saved ones: each theory found by code and CDATE,
// each race by its code, or, with a target date (yyyymmdd, 0 for none),
// the race of the same place and race number on that day, the field-size
// rule applied again. Lines that cannot be made are counted, not made.
struct ResolveCount {
    int theory_gone = 0;
    int race_missing = 0;
    int skipped() const { return theory_gone + race_missing; }
};
std::vector<RunLine> resolve_lines(KTheories& theories, const std::vector<SavedLine>& lines, int target_date,
                                   ResolveCount& count);

}  // namespace tfbatch
