// tffetch: registers the data service's archives into the race databases.
#include "tffetch/app.h"
#include "ui/program.h"

int main(int argc, char** argv) { return ui::run_program<ui::FrameProgramApp<tffetch::FetchProgram>>(argc, argv); }
