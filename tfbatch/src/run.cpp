// The run of a batch: lines through the theory engine, then the products.
#include "tfbatch/run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "tfbase/system.h"
#include "tfbatch/kinds.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryResult.h"
#include "tflogic/theory.h"
#include "tfprefs/COptionProperty.h"
#include "win/registry.h"

namespace tfbatch {

// Runs a batch from its lines to its products. run_options takes the settings into a plain
// RunOptions; run_lines then calls predict for each line in turn, filling one block of results
// allocated up front, and hands that block to make_products, which sorts it and builds the report,
// summary, bet lines, print records and rank list from the one order. The caller's Products is
// emptied at the start and filled only after every line has succeeded, so a cancelled or failed
// run leaves nothing half made.
RunOptions run_options(const COptionProperty& o) {
    RunOptions r;
    r.no_local = o.m_noUseChiho != 0;
    r.apply_filter = o.m_applyFilter != 0;
    std::copy(o.m_kaimeNewt, o.m_kaimeNewt + 6, r.kaime.begin());
    // Takes 256 bytes whatever they hold, zero bytes included; make_products passes the marks on
    // only when at least 256 are there.
    r.marks.assign(o.m_exMark, 256);
    r.tipster = win::get_profile_int("OPTION2", "USEMLMODE", 0) != 0;
    // The date as one number: 7 March 2024 gives 2024 * 10000 + 3 * 100 + 7 = 20240307, so later
    // dates compare greater.
    r.today = get_year() * 10000 + get_month() * 100 + get_day();
    return r;
}

int predict(ZOrivuDI& db, KTheories& theories, const BatchEntry& entry, const RunOptions& options,
            PredictionResult& out) {
    // The line names its theory by code; where it stands now is its
    // position in this run's order.
    int position = -1;
    for (int i = 0; i < theories.gettheorycount(); ++i)
        if (KTheory* t = theories.gettheory(i); t && t->getcode() == entry.theory_code) {
            position = i;
            break;
        }
    if (position < 0) return predict_no_theory;
    KTheory* theory = theories.gettheory(position);
    std::unique_ptr<KCalcTheory> calc(new (std::nothrow) KCalcTheory(&db));
    if (!calc) return predict_no_memory;
    // The race code is read as exactly 12 bytes and needs no terminator.
    if (calc->exec(theory, std::string(entry.racecode, 12), options.no_local, options.apply_filter, 1, 0, nullptr,
                   false) != 0)
        return predict_failed;
    update_theory_master_used(theory->getcode());
    // A copy, because options is const and shared by every line while setkaime is handed a pointer
    // it could write through.
    std::array<KTheoryOption, 6> kaime = options.kaime;
    calc->setkaime(kind_row(entry.kind).engine, kaime.data());
    KTheoryResult* r = calc->getresult();
    if (!r) return predict_failed;
    out.position = position;
    out.kind = entry.kind;
    // The record holds 128 bets; the count never says more than it holds.
    out.count = std::clamp(r->kaime.count, 0, 128);
    // The clamped count sets the length: 200 bets are cut to 128, and a count of -1 copies
    // nothing.
    std::memcpy(out.bets, r->kaime.code, sizeof(std::int32_t) * static_cast<std::size_t>(out.count));
    std::memcpy(out.ranks, r->rank, sizeof out.ranks);
    return predict_ok;
}

void make_products(Products& p, const RunOptions& options, ZOrivuDI* db) {
    sort_results(p.results.span());
    std::span<const PredictionResult> sorted(p.results.data(), static_cast<std::size_t>(p.results.size()));
    Marks marks(options.marks.size() >= 256 ? options.marks.data() : nullptr);
    p.report = make_report(sorted, marks, db);
    p.tipster = options.tipster ? make_tipster_report(sorted, marks) : std::string();
    p.summary = make_summary(sorted);
    p.bet_lines = make_bet_lines(sorted);
    p.records = make_print_records(sorted, marks, &p.records_failed);
    p.rank_list = make_rank_list(sorted, options.today);
}

RunOutcome run_lines(ZOrivuDI& db, KTheories& theories, const std::vector<RunLine>& lines,
                     const RunOptions& options, Products& out, const RunProgress& progress) {
    RunOutcome outcome;
    out = Products{};
    if (lines.empty()) return outcome;
    const int n = static_cast<int>(lines.size());
    RecordBlock<PredictionResult> results(n);
    // The list is not empty here, so an empty block can only mean that the memory was not to be
    // had.
    if (results.empty()) {
        outcome.end = RunEnd::no_memory;
        return outcome;
    }
    for (int c = 0; c < n; ++c) {
        const RunLine& line = lines[static_cast<std::size_t>(c)];
        std::string text = line.race_text + "を" + line.theory_name + "で予想しています。";
        if (progress && !progress(c + 1, n, text)) {
            outcome.end = RunEnd::cancelled;
            return outcome;
        }
        PredictionResult& r = results.data()[c];
        put_field(r.race_label, sizeof r.race_label, line.race_text);
        put_field(r.theory_name, sizeof r.theory_name, line.theory_name);
        std::memcpy(r.racecode, line.entry.racecode, 12);
        // The saved position stands only until predict replaces it with the theory's place in this
        // run's order.
        r.position = line.entry.position;
        if (int a = predict(db, theories, line.entry, options, r); a < 0) {
            outcome.end = RunEnd::line_failed;
            outcome.failed_line = c;
            outcome.failed_code = a;
            return outcome;
        }
    }
    // The closing step is told as 0 of 0, and the answer is ignored: from here on the run can no
    // longer be cancelled.
    if (progress) progress(0, 0, "結果を作成しています。");
    Products p;
    p.results = std::move(results);
    make_products(p, options, &db);
    out = std::move(p);
    outcome.end = RunEnd::done;
    return outcome;
}

}  // namespace tfbatch
