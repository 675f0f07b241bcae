// today: the race-day program.
#include "today/app.h"
#include "ui/program.h"

int main(int argc, char** argv) { return ui::run_program<ui::FrameProgramApp<today::TodayProgram>>(argc, argv); }
