#pragma once
// What the benchmarks share: a scratch folder, and the rows/s of a layer's
// run beside the plain SQLite run of the same rows, measured in one process
// (each run sets the counter "rows_per_s"; the layer's run has `layer` in its
// name).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "smoke.h"

namespace tfbench {

// A fresh folder under the temporary folder, removed with everything in it.
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string t = (std::filesystem::temp_directory_path() / "tfbench.XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

inline benchmark::Counter rows_per_s(benchmark::State& state, long long rows_per_iteration) {
    return benchmark::Counter(static_cast<double>(state.iterations() * rows_per_iteration), benchmark::Counter::kIsRate);
}

// A benchmark registered in main: run once in smoke mode, else for at
// least `seconds`.
inline benchmark::internal::Benchmark* timed(benchmark::internal::Benchmark* b, double seconds) {
    return smoke() ? b->Iterations(1) : b->MinTime(seconds);
}

// Runs every registered benchmark, then prints `format` with the layer's
// rate, the plain rate and their ratio (plain / layer). 1 when a benchmark
// stopped with an error (or, in smoke mode, none ran), else 0.
inline int run(int argc, char** argv, const char* layer, const char* format) {
    class Reporter : public benchmark::ConsoleReporter {
    public:
        explicit Reporter(const char* layer) : layer_(layer) {}
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& r : runs) {
                ++count;
                if (r.error_occurred) ++errors;
                double rate = r.counters.count("rows_per_s") ? double(r.counters.at("rows_per_s")) : 0;
                if (r.benchmark_name().find(layer_) != std::string::npos) layer_rate = rate;
                else plain_rate = rate;
            }
            ConsoleReporter::ReportRuns(runs);
        }
        double layer_rate = 0, plain_rate = 0;
        int count = 0, errors = 0;

    private:
        const char* layer_;
    };
    benchmark::Initialize(&argc, argv);
    Reporter reporter(layer);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.layer_rate > 0 && reporter.plain_rate > 0)
        std::printf(format, reporter.layer_rate, reporter.plain_rate, reporter.plain_rate / reporter.layer_rate);
    if (reporter.errors > 0) {
        std::fprintf(stderr, "%d benchmark run(s) stopped with an error\n", reporter.errors);
        return 1;
    }
    if (smoke()) {
        smoke_check(reporter.count >= 2, "%d benchmark run(s), the layer's and the plain one expected", reporter.count);
        smoke_check(reporter.layer_rate > 0 && reporter.plain_rate > 0, "a side reported no rows");
    }
    return 0;
}

}  // namespace tfbench
