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

// The whole lines of a file another process writes, once there are n of
// them, or those there are after timeout_ms (a writer that never came). A
// last line without its line end is still being written and not counted.
std::vector<std::string> whole_lines(const std::filesystem::path& file, std::size_t n, int timeout_ms);

// A recording stand-in for the desktop's opener: an xdg-open put first on
// PATH while the object lives; each run appends "<argument count>|<first
// argument>" to its log.
class Opener {
public:
    explicit Opener(std::string_view area);
    ~Opener();
    // The log's whole lines once there are n of them (sorted), or what there
    // is after timeout_ms. Ask for every line the test reads: each run of
    // the opener is a process of its own, and they end in any order.
    std::vector<std::string> lines(std::size_t n, int timeout_ms = 60000) const;

private:
    std::filesystem::path log_;
    std::string old_path_;
};

}  // namespace guitest
