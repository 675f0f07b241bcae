// The start-up picture offscreen: which picture each variant shows, its
// band and text colours, the topmost window centred on the screen with the
// picture's size, the progress texts drawn while the modules start, and an
// open through init_db. Screenshots go to <build>/artefacts/tflogic/.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gui_support.h"
#include "peer_process.h"
#include "pict_writer.h"
#include "sample_data.h"
#include "tflogic/db.h"
#include "tflogic/logo.h"
#include "ui/gdi.h"
#include "ui/window.h"
#include "win/path.h"

namespace fs = std::filesystem;
using namespace picttest;

namespace {

// Starts modules under the logo window with a program folder that holds just the picture files a
// case names, then judges the result from the window's pixels. make_file turns a Variant's file
// list into real files; the parameterized test points the program directory at them and calls
// run_under_logo. The window is inspected inside that callback, because it no longer exists once
// the call returns. Colour and size together tell which file was decoded. The last test reaches
// the same window through init_db, with a module table it has emptied first.
struct Variant {
    const char* name;
    LogoOccasion occasion;
    std::vector<std::string> files;  // "<file>:<kind>": bmp, kvp, bad
    QRgb picture;                    // 0: no window
    QRgb text, band;
};

// Whole QRgb values are compared later, so the alpha byte has to be FF. Each picture colour has a
// channel of 0x1E, 225 away from white, and one of 0xC8, 200 away from black, so flat picture
// never passes for text under the tolerance of 64 used below.
constexpr QRgb red = 0xFFC81E1E, green = 0xFF1EC81E, blue = 0xFF1E1EC8, yellow = 0xFFC8C81E;
constexpr QRgb white = 0xFFFFFFFF, black = 0xFF000000;

// The kind is the three characters after the colon, while the colour is searched for in the whole
// spec, so a file name must not contain a colour's name. "logo9.bmp:bmp-red" writes a red bitmap
// to logo9.bmp; a spec naming none of the first three colours gives yellow.
void make_file(const fs::path& dir, const std::string& spec) {
    std::string file = spec.substr(0, spec.find(':')), kind = spec.substr(spec.find(':') + 1, 3);
    QRgb c = spec.find("red") != std::string::npos     ? red
             : spec.find("green") != std::string::npos ? green
             : spec.find("blue") != std::string::npos  ? blue
                                                        : yellow;
    // The two formats get different sizes, 240 x 80 and 220 x 70, so the window's size shows which
    // one was loaded.
    if (kind == "bmp") save_bmp((dir / file).string(), 240, 80, qRed(c), qGreen(c), qBlue(c));
    else if (kind == "kvp") save((dir / file).string(), solid8(220, 70, qRed(c), qGreen(c), qBlue(c)));
    else save((dir / file).string(), Bytes(700, 0x11));
}

class LogicPictureVariants : public ::testing::TestWithParam<Variant> {};

TEST_P(LogicPictureVariants, ShowsItsPictureAndBand) {
    guitest::app();
    const Variant& v = GetParam();
    fs::path dir = testsupport::scratch_dir(std::string("logo-") + v.name);
    for (const auto& f : v.files) make_file(dir, f);
    win::set_program_dir(dir);

    bool ran = false;
    QImage shot;
    ui::Window* seen = nullptr;
    int result = run_under_logo(v.occasion, [&] {
        ran = true;
        notify_init_progress("Loading ... CODE TABLE.");
        seen = ui::Window::from_handle(logo_window());
        // A deep copy, since the surface goes with the window; after the run the pointer itself is
        // only compared with null.
        if (seen) shot = seen->surface()->copy();
        if (seen) {
            EXPECT_TRUE(seen->topmost());
            EXPECT_TRUE(seen->visible());
            EXPECT_EQ(seen->text(), "Loading ... CODE TABLE.");
            ui::Rect r = seen->window_rect();
            EXPECT_EQ(r.left, (ui::system_metric(ui::sm::cx_screen) - r.width()) / 2);
            EXPECT_EQ(r.top, (ui::system_metric(ui::sm::cy_screen) - r.height()) / 2);
        }
        return 42;
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(logo_window(), 0u);
    EXPECT_EQ(notify_init_progress("after"), 0);  // the callback is gone
    if (!v.picture) {
        EXPECT_EQ(seen, nullptr);
        return;
    }
    ASSERT_NE(seen, nullptr);
    shot.save(QString::fromStdString((guitest::artefact_dir("tflogic") / (std::string("logo-") + v.name + ".png")).string()));
    // This works because the table expects red and yellow only from bitmaps, and green and blue
    // only from kvp files; a new row has to keep to that.
    bool bmp = v.picture == red || v.picture == yellow;
    EXPECT_EQ(shot.width(), bmp ? 240 : 220);
    EXPECT_EQ(shot.height(), bmp ? 80 : 70);
    EXPECT_EQ(shot.pixel(3, 3), v.picture);
    // The band: its colour at the edge, the text's colour in the middle.
    EXPECT_EQ(shot.pixel(1, shot.height() - 2), v.band);
    // The band is the bottom 18 rows: in an 80-row picture rows 62 to 79, so row 61, read here,
    // still shows the picture.
    EXPECT_EQ(shot.pixel(1, shot.height() - 19), v.picture);
    // Text pixels: near the text colour, and only inside the band.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) < 64 && std::abs(qGreen(a) - qGreen(b)) < 64 && std::abs(qBlue(a) - qBlue(b)) < 64;
    };
    int text_pixels = 0, outside = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            // Antialiased edges blend into the band, hence a tolerance; the second condition keeps
            // band pixels from counting as text.
            bool t = near(shot.pixel(x, y), v.text) && !near(shot.pixel(x, y), v.band);
            (y >= shot.height() - 18 ? text_pixels : outside) += t;
        }
    EXPECT_GT(text_pixels, 40);
    EXPECT_EQ(outside, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LogicPictureVariants,
    ::testing::Values(
        Variant{"bmp_beats_pict", LogoOccasion::first_open, {"logo9.bmp:bmp-red", "logo9.kvp:kvp-green"}, red, white, black},
        Variant{"pict_alone", LogoOccasion::first_open, {"logo9.kvp:kvp-green"}, green, white, black},
        Variant{"fallback", LogoOccasion::first_open, {"logo9.kvp:bad", "logo.kvp:kvp-blue"}, blue, white, black},
        Variant{"nothing_decodes", LogoOccasion::first_open, {"logo9.kvp:bad", "logo.kvp:bad"}, 0, 0, 0},
        Variant{"no_files", LogoOccasion::first_open, {}, 0, 0, 0},
        Variant{"reopen_bmp", LogoOccasion::reopen, {"reini9.bmp:bmp-yellow", "logo9.bmp:bmp-red"}, yellow, black, white},
        Variant{"reopen_pict", LogoOccasion::reopen, {"reini9.kvp:kvp-green"}, green, black, white},
        Variant{"reopen_fallback", LogoOccasion::reopen, {"logo9.bmp:bmp-red", "logo.kvp:kvp-blue"}, blue, black, white}),
    [](const auto& info) { return std::string(info.param.name); });

// An open through init_db runs its modules under the picture, which draws
// their texts; afterwards the window and the callback are gone.
std::vector<bool> window_during;
TEST(LogicPicture, InitDbRunsTheModulesUnderThePicture) {
    guitest::app();
    logictest::RuntimeDir runtime;
    fs::path dir = testsupport::scratch_dir("logo-open-program");
    save_bmp((dir / "logo9.bmp").string(), 200, 60, 30, 30, 200);
    win::set_program_dir(dir);
    fs::path data = logictest::sample_data_copy("logo-open");
    for (int i = 0; i < db_module_count; ++i) db_module_table[i].init = nullptr, db_module_table[i].term = nullptr;
    // The lambda captures nothing, which is why window_during lives at namespace scope.
    db_module_table[1].init = [](const char*) {
        notify_init_progress("Loading ... CODE TABLE.");
        window_during.push_back(logo_window() != 0);
        return 0;
    };
    db_module_table[1].term = [] { window_during.push_back(false); };
    EXPECT_EQ(init_db(win::from_fs_path(data).c_str(), 1), 0);
    // Exactly one entry: init ran once with the window up, and term has not run yet.
    EXPECT_EQ(window_during, std::vector<bool>{true});
    EXPECT_EQ(logo_window(), 0u);
    term_db();
    EXPECT_EQ(window_during.size(), 2u);
}

}  // namespace
