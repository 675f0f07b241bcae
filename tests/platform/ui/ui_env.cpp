/*
 * Gives the window tests one shared application, a folder for their artefacts and the output of
 * shell commands. The first call of app() builds the application and later calls answer the same
 * object. The environment registered during static initialisation deletes it once the tests are
 * over, before static objects go.
 */
#include "ui_env.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ui_test {
namespace {
int argc = 1;
char arg0[] = "pf_ui_tests";
char* argv[] = {arg0, nullptr};
ui::Application* the_app = nullptr;

class Env : public testing::Environment {
public:
    void TearDown() override {
        delete the_app;
        the_app = nullptr;
    }
};
[[maybe_unused]] testing::Environment* const env = testing::AddGlobalTestEnvironment(new Env);
}  // namespace

ui::Application& app() {
    // The test's environment should say so already; a run by hand needs no
    // display either.
    if (!the_app) {
        // The final 0 keeps a platform the environment already names.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        the_app = new ui::Application(argc, argv);
    }
    return *the_app;
}

std::filesystem::path artefact_dir() {
    auto dir = std::filesystem::path(TURFORA_BINARY_DIR) / "artefacts" / "ui";
    std::filesystem::create_directories(dir);
    return dir;
}

// A pipe that cannot be opened gives the same empty string as a command that prints nothing.
std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 4096> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
    return out;
}

}  // namespace ui_test
