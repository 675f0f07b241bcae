#pragma once
// A batch run without windows: every line evaluated by the theory engine
// into its prediction result, then the products made. The dialog and the
// unattended run both drive it; progress and cancel go through a callback.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tfbatch/products.h"
#include "tfbatch/records.h"
#include "tfcore/KTheoryOption.h"

class COptionProperty;
class KTheories;
class ZOrivuDI;

namespace tfbatch {

// One line of a run: its entry and the texts of its columns "レース" and
// "理論名".
struct RunLine {
    BatchEntry entry{};
    std::string race_text;
    std::string theory_name;
};

// What the run needs of the options, read once per run (not per line).
struct RunOptions {
    bool no_local = false;      // NOUSECHIHO
    bool apply_filter = false;  // APPLYFILTER
    std::array<KTheoryOption, 6> kaime{};  // KAIMENEWT
    std::string marks;          // EXMARK, 256 bytes
    bool tipster = false;       // USEMLMODE of the program's "OPTION2"
    int today = 0;              // yyyymmdd of the rank list
};
RunOptions run_options(const COptionProperty& options);

// predict's answers.
enum : int { predict_ok = 0, predict_no_theory = -1, predict_no_memory = -2, predict_failed = -3 };

// Evaluates one line into its result: the theory found by its code (its
// current position becomes the result's), the engine's bets of the line's
// kind and the final ranks; the theory's use is counted.
int predict(ZOrivuDI& db, KTheories& theories, const BatchEntry& entry, const RunOptions& options,
            PredictionResult& out);

// How a run ended.
enum class RunEnd { done, cancelled, no_memory, line_failed, no_lines };

struct RunOutcome {
    RunEnd end = RunEnd::no_lines;
    int failed_line = -1;  // the line that could not be predicted
    int failed_code = 0;   // predict's answer for it
};

// Progress of a run: (line from 1, lines, text); false cancels the run
// before the next line. Called once per line before it is evaluated, and
// once with (0, 0, "結果を作成しています。") before the products.
using RunProgress = std::function<bool(int position, int total, const std::string& text)>;

// Runs the lines into products (replaced only when the run is done; a
// cancelled or failed run leaves out empty).
RunOutcome run_lines(ZOrivuDI& db, KTheories& theories, const std::vector<RunLine>& lines,
                     const RunOptions& options, Products& out, const RunProgress& progress = {});

// The products of finished results (sorted in place first).
void make_products(Products& p, const RunOptions& options, ZOrivuDI* db);

}  // namespace tfbatch
