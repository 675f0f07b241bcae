// What every GUI test program shares: its one application object, a folder
// for its artefacts, and running a command-line tool on them.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "ui/app.h"

namespace guitest {

// The process's application object, made on first use. It lives to the end
// of the process, as a program's does.
ui::Application& app();

// <build>/artefacts/<area>/, made when missing: screenshots and PDFs a person
// can look at after the run.
std::filesystem::path artefact_dir(std::string_view area);

// Runs a command (pdftoppm, pdftotext) and answers its standard output.
std::string run(const std::string& command);

}  // namespace guitest
