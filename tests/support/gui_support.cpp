#include "gui_support.h"

#include <array>
#include <cstdio>
#include <memory>

namespace guitest {

ui::Application& app() {
    static int argc = 1;
    static char arg0[] = "turfora_tests";
    static char* argv[] = {arg0, nullptr};
    static ui::Application* the_app = new ui::Application(argc, argv);
    return *the_app;
}

std::filesystem::path artefact_dir(std::string_view area) {
    auto dir = std::filesystem::path(TURFORA_BINARY_DIR) / "artefacts" / std::string(area);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 4096> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
    return out;
}

}  // namespace guitest
