// tfdesk: the main program of the suite.
#include "tfdesk/shell/app.h"
#include "ui/program.h"

int main(int argc, char** argv) { return ui::run_program<ui::FrameProgramApp<tfdesk::DeskProgram>>(argc, argv); }
