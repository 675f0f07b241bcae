// The application object, fonts and helpers of the page-layout tests.
#pragma once
#include "gui_support.h"
#include <QImage>
#include <QString>

#include <filesystem>
#include <memory>
#include <string>

#include "page_impl.h"
#include "ui/app.h"

namespace canvas_test {
using guitest::app;
using guitest::run;
inline std::filesystem::path artefact_dir() { return guitest::artefact_dir("tfcanvas"); }
// The 9-point fixed-pitch gothic of the main program, on the screen.
const ui::Font& gothic();
// The cells of a table as a page keeps them.
inline const tfcanvas::TableCell& cell(PageTable* t, int column, int row) { return t->cell(column, row); }
// Bounding box of the pixels of img inside area that differ from colour.
ui::Rect ink_box(const QImage& img, QRgb colour, ui::Rect area);
inline ui::Rect ink_box(const QImage& img, QRgb colour) { return ink_box(img, colour, {0, 0, img.width(), img.height()}); }
}  // namespace canvas_test
