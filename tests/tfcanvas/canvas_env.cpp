#include "canvas_env.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace canvas_test {
namespace {
int argc = 1;
char arg0[] = "tfcanvas_tests";
char* argv[] = {arg0, nullptr};
ui::Application* the_app = nullptr;
ui::Font* the_gothic = nullptr;

class Env : public testing::Environment {
public:
    void TearDown() override {
        delete the_gothic;
        the_gothic = nullptr;
        delete the_app;
        the_app = nullptr;
    }
};
[[maybe_unused]] testing::Environment* const env = testing::AddGlobalTestEnvironment(new Env);
}  // namespace

ui::Application& app() {
    if (!the_app) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        the_app = new ui::Application(argc, argv);
    }
    return *the_app;
}

const ui::Font& gothic() {
    app();
    if (!the_gothic) the_gothic = ui::Font::point("ＭＳ ゴシック", 90).release();
    return *the_gothic;
}

std::filesystem::path artefact_dir() {
    auto dir = std::filesystem::path(TURFORA_BINARY_DIR) / "artefacts" / "tfcanvas";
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

ui::Rect ink_box(const QImage& img, QRgb colour, ui::Rect area) {
    ui::Rect box{area.right, area.bottom, area.left, area.top};
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, img.height()); ++y)
        for (int x = std::max(area.left, 0); x < std::min(area.right, img.width()); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

}  // namespace canvas_test

