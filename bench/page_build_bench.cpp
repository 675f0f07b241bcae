// Building a page of 40,000 lines (a linked text each, as the statistics
// pages are made) against a page of 10,000 lines built the same way, in one
// process. Building grows linearly when the larger page takes about four
// times as long; the last line prints the ratio of the two times.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tfcanvas.h"
#include "ui/app.h"
#include "ui/gdi.h"

namespace {

constexpr int kBaseLines = 10000;
constexpr int kLargeLines = 40000;

ui::Handle g_font = 0;

void BM_PageBuild(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PageObject* page = NewPageObject(nullptr, 0xFFFFFF, 0xFFFFFF, 0x808080);
        for (int i = 0; i < lines; ++i) {
            if (!NewLine(page) || !SetString(page, "サクラホミレダキン", 0, g_font, 1, "2002100816"))
                state.SkipWithError("an item was refused");
        }
        NewLine(page);
        benchmark::DoNotOptimize(GetPageHeight(page));
        state.PauseTiming();
        DeletePageObject(page);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

BENCHMARK(BM_PageBuild)->Arg(kBaseLines)->Arg(kLargeLines)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps the time per iteration of each page size.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                ms[r.run_name.args] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;  // by line count
};

}  // namespace

int main(int argc, char** argv) {
    // Text is measured on the screen device, which needs the application.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qt_argc = 1;
    ui::Application app(qt_argc, argv);
    auto font = ui::Font::point("ＭＳ ゴシック", 90);
    g_font = font->handle();

    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double base = reporter.ms[std::to_string(kBaseLines)];
    const double large = reporter.ms[std::to_string(kLargeLines)];
    if (base > 0 && large > 0)
        std::printf("page of %d lines: %.1f ms, of %d lines: %.1f ms, ratio %.2f (linear: 4)\n", kLargeLines, large,
                    kBaseLines, base, large / base);
    return 0;
}
