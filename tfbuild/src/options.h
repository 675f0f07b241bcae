#pragma once
// What the builder takes from the options library, in one place: the bet
// options a run judges theories by, the end-of-processing options, and the
// option sheet in the builder's mode.
#include "tfcore/KTheoryOption.h"

namespace ui {
class Window;
}

namespace tfbuild {

struct RunOptions {
    KTheoryOption bets[6] = {};  // the six slots, passed on unchanged
    int buy_kind = 0;            // BUYB: the engine's bet kind of the rates
    int no_local = 0;            // NOUSECHIHO
    int apply_filter = 0;        // APPLYFILTER
    int end_program = 0;         // APPEND: close after processing
    int end_windows = 0;         // WINEND: the power action after processing
};

// Reads the options as the option sheet has them (constructing it reads
// every group from the host's profile).
RunOptions read_run_options(ui::Window* parent);
// Shows the option sheet with the builder's pages, modal over parent.
void show_option_sheet(ui::Window* parent);

}  // namespace tfbuild
