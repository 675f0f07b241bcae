// tftheory: the user-theory editor. Its main dialog runs modally; the
// program then ends.
#include "tftheory/app.h"
#include "ui/program.h"

int main(int argc, char** argv) { return ui::run_program<ui::DialogProgramApp<tftheory::TheoryProgram>>(argc, argv); }
