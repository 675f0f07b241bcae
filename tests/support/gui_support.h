// What every GUI test program shares: its one application object, a folder
// for its artefacts, and running a command-line tool on them.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// A recording stand-in for the desktop's opener: an xdg-open put first on
// PATH while the object lives; each run appends "<argument count>|<first
// argument>" to its log.
class Opener {
public:
    explicit Opener(std::string_view area);
    ~Opener();
    // The log's lines once there are n of them (sorted), or what there is
    // after timeout_ms.
    std::vector<std::string> lines(std::size_t n, int timeout_ms = 10000) const;

private:
    std::filesystem::path log_;
    std::string old_path_;
};

}  // namespace guitest
