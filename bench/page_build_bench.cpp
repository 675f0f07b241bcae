// Building a page of 40,000 lines (a linked text each, as the statistics
// pages are made) against a page of 10,000 lines built the same way, in one
// process. Building grows linearly when the larger page takes about four
// times as long; the last line prints the ratio of the two times. --smoke:
// pages of 100 and 400 lines, once each, their links read back and checked.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "smoke.h"
#include "support.h"
#include "tfcanvas.h"
#include "ui/app.h"
#include "ui/gdi.h"

namespace {

int g_base_lines = 10000;
int g_large_lines = 40000;

ui::Handle g_font = 0;
const char* const kName = "サクラホミレダキン";

// Smoke mode: the page holds one link a line, each with its text and data,
// one under the other.
void check_page(PageObject* page, int lines) {
    int links = 0, wrong = 0, last_top = -1, out_of_order = 0;
    for (const PageLink* l = GetFirstLink(page); l; l = GetNextLink()) {
        ++links;
        if (l->text != kName || std::string(l->data) != "2002100816" || l->kind != 1) ++wrong;
        if (l->rect.top <= last_top) ++out_of_order;
        last_top = l->rect.top;
    }
    tfbench::smoke_check(links == lines, "a page of %d lines has %d links", lines, links);
    tfbench::smoke_check(wrong == 0 && out_of_order == 0, "a page of %d lines: %d links of another text or data, %d "
                         "not below the one before",
                         lines, wrong, out_of_order);
    tfbench::smoke_check(GetPageHeight(page) > last_top, "the page is %d high, its last link at %d",
                         GetPageHeight(page), last_top);
}

void BM_PageBuild(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PageObject* page = NewPageObject(nullptr, 0xFFFFFF, 0xFFFFFF, 0x808080);
        for (int i = 0; i < lines; ++i) {
            if (!NewLine(page) || !SetString(page, kName, 0, g_font, 1, "2002100816"))
                state.SkipWithError("an item was refused");
        }
        NewLine(page);
        benchmark::DoNotOptimize(GetPageHeight(page));
        state.PauseTiming();
        if (tfbench::smoke()) check_page(page, lines);
        DeletePageObject(page);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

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
    tfbench::take_smoke(argc, argv);
    if (tfbench::smoke()) g_base_lines = 100, g_large_lines = 400;
    tfbench::timed(benchmark::RegisterBenchmark("BM_PageBuild", BM_PageBuild)
                       ->Arg(g_base_lines)
                       ->Arg(g_large_lines)
                       ->Unit(benchmark::kMillisecond),
                   1.0);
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
    const double base = reporter.ms[std::to_string(g_base_lines)];
    const double large = reporter.ms[std::to_string(g_large_lines)];
    if (base > 0 && large > 0)
        std::printf("page of %d lines: %.1f ms, of %d lines: %.1f ms, ratio %.2f (linear: 4)\n", g_large_lines, large,
                    g_base_lines, base, large / base);
    if (tfbench::smoke()) {
        tfbench::smoke_check(reporter.ms.size() == 2, "%zu page sizes measured of 2", reporter.ms.size());
        return tfbench::smoke_passed();
    }
    return 0;
}
