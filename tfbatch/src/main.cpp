// tfbatch: the batch predictor. With --run it runs a saved batch unattended.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tfbatch/app.h"
#include "tfbatch/unattended.h"
#include "ui/app.h"
#include "ui/program.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (tfbatch::wants_unattended(args)) {
        // No window may show, and there may be no display at all.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ui::Application app(argc, argv);
        return tfbatch::run_unattended(args, std::cout, std::cerr);
    }
    // The dialog runs modally; the program then ends.
    return ui::run_program<ui::DialogProgramApp<tfbatch::BatchProgram>>(argc, argv);
}
