#pragma once
// The rows/s of a layer's run beside the plain SQLite run of the same rows,
// measured in one process: each run sets the counter "rows_per_s", and the
// layer's run has `layer` in its name.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace benchratio {

inline benchmark::Counter rows_per_s(benchmark::State& state, long long rows_per_iteration) {
    return benchmark::Counter(static_cast<double>(state.iterations() * rows_per_iteration), benchmark::Counter::kIsRate);
}

// Runs every registered benchmark, then prints `format` with the layer's
// rate, the plain rate and their ratio (plain / layer).
inline int run(int argc, char** argv, const char* layer, const char* format) {
    class Reporter : public benchmark::ConsoleReporter {
    public:
        explicit Reporter(const char* layer) : layer_(layer) {}
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& r : runs) {
                double rate = r.counters.count("rows_per_s") ? double(r.counters.at("rows_per_s")) : 0;
                if (r.benchmark_name().find(layer_) != std::string::npos) layer_rate = rate;
                else plain_rate = rate;
            }
            ConsoleReporter::ReportRuns(runs);
        }
        double layer_rate = 0, plain_rate = 0;

    private:
        const char* layer_;
    };
    benchmark::Initialize(&argc, argv);
    Reporter reporter(layer);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.layer_rate > 0 && reporter.plain_rate > 0)
        std::printf(format, reporter.layer_rate, reporter.plain_rate, reporter.plain_rate / reporter.layer_rate);
    return 0;
}

}  // namespace benchratio
