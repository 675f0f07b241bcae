#pragma once
// The item factors of the tally shape: one descriptor row per item says
// whose runs are tallied, which of them count and how they become a value,
// a direction and texts. One evaluation routine serves every row; the
// factors that do not fit the shape are written on their own
// (KCalcTheoryHorse.cpp).
#include <functional>
#include <string>
#include <vector>

#include "tfcore/KTheoryHorseRaceHorse.h"

class KCalcTheory;
class KTheory;

namespace theoryfactor {

// Whose runs an item tallies: the runner's own, its jockey's rides, the
// runs of its trainer's horses, the runs of its sire's offspring.
enum class Source { own, rides, trainer, offspring };

// Run filters; a run counts when it passes every one the row names.
enum Filter : unsigned {
    surface = 1u << 0,     // the race's surface
    range = 1u << 1,       // kyoricheck of parameter 0
    tolerance = 1u << 2,   // parameter 0 metres either side
    racecourse = 1u << 3,  // the race's racecourse
    meeting = 1u << 4,     // the race's meeting number, any year
    season = 1u << 5,      // the season of the race's month
    going = 1u << 6,       // the race's going code
    racesclass = 1u << 7,  // the race's class level
    gate = 1u << 8,        // inner, middle or outer gate as the runner's
    fieldsize = 1u << 9,   // small, medium or large field as the race's
    jockey = 1u << 10,     // the runner's jockey in this race
    trainer = 1u << 11,    // the runner's trainer in this race
};

enum class Form { rate, meanfinish, placing, wins, points };

// When a runner has a value: when a run was counted, or (the jockey win
// count) as soon as it has any row at all.
enum class HasRule { counted, anyrow };

// A name column in front of the figures (the trainer and sire items).
enum class Lead { none, trainer, sire };

struct Row {
    Source source;
    unsigned filters;
    Form form;
    unsigned hits;        // rate: bit f set when finish f is a hit
    bool finishersonly;   // rate: runs without a finish left out entirely
    int period;           // parameter holding the period in months, -1 none
    int limit;            // parameter holding the run limit, -1 none
    bool higher;          // a larger value ranks better
    HasRule has;
    bool showall;         // counters shown for runners without a value too
    const char* format;   // one text, or each counter's
    const char* heads[4]; // one heading, or the four counters'
    Lead lead;
    const char* leadhead;
};

// The row of an item number; null when the item is not of this shape.
const Row* row_of(int item);

// Evaluates one row: values, ranks and (unless rankonly) texts.
int run_row(KCalcTheory& c, const Row& row, int pos, int a, int b, int* ranks, bool rankonly);

// A number text of the item displays.
std::string text(const char* format, int a, int b = 0);
// Whether an evaluation writes the texts of the item at `pos`.
bool writes(int pos, bool rankonly);
// The texts of one column: `show` of the value of each runner that has
// one, an empty text for the others.
template <class Show>
std::vector<std::string> shown(int n, const bool* has, const double* value, Show show) {
    std::vector<std::string> texts(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i)
        if (has[i]) texts[static_cast<std::size_t>(i)] = show(value[i]);
    return texts;
}
// Empties the item's texts and headings and sets its column count.
void clear_columns(KCalcTheory& c, int pos, int cols);

// Each of the runner's own runs strictly before the race date, the latest
// first, until `use` answers false.
template <class Use>
void own_runs(const std::vector<KTheoryHorseRaceHorse>& runs, int racedate, Use use) {
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        if (it->date < racedate && !use(*it)) break;
}

// The items written on their own (popularity, finish ratio, odds, speed
// index, dark-horse expectation).
int calc_horseninki(KCalcTheory& c, int pos, int count, int* ranks, bool rankonly);
int calc_horsechaku(KCalcTheory& c, int pos, int count, int* ranks, bool rankonly);
int calc_horseodds(KCalcTheory& c, int pos, int range, int count, int* ranks, bool rankonly);
int calc_horsespindex(KCalcTheory& c, int pos, int count, int* ranks, bool rankonly);
int calc_horseana(KCalcTheory& c, int pos, int* ranks, bool rankonly);
// The trainer's mean finish over the period, which no item number reaches,
// and the sire's pedigree points.
int calc_stablejisseki2(KCalcTheory& c, int pos, int months, int* ranks, bool rankonly);
int calc_sirekettou(KCalcTheory& c, int pos, int months, int* ranks, bool rankonly);
// The jockey's finish over the field, with a column per recent ride.
int calc_jockeychaku(KCalcTheory& c, int pos, int count, int* ranks, bool rankonly);

// Items 7, 8 and 66: the mean of a placing over the field size across the
// first `count` runs taken, with a column per run when `count` is 1 to 5.
// `walk(runner, take)` hands take (placing, field size) of each candidate
// run, the latest first, until take answers false; a placing outside 1 to
// 27 or a field size of 0 is not taken.
using RatioTake = std::function<bool(int placing, int field)>;
using RatioWalk = std::function<void(int runner, const RatioTake& take)>;
int ratio_item(KCalcTheory& c, int pos, int count, int* ranks, bool rankonly, const char* heading,
               const RatioWalk& walk);

}  // namespace theoryfactor
