// The one application object of the GUI tests.
#pragma once
#include <filesystem>
#include <string>

#include "ui/app.h"

namespace ui_test {
ui::Application& app();
// A folder in the build tree for this test's artefacts (PNG, PDF).
std::filesystem::path artefact_dir();
// Runs a command and answers its standard output.
std::string run(const std::string& command);
}  // namespace ui_test
