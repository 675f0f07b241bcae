#pragma once
// What the race-day window's pages share: cell colours, the grids' column
// tables and the small text helpers.
#include <cstdio>
#include <span>
#include <string>

#include "ui/gdi.h"

class CTfmatrix;

namespace ui {
class Font;
class Window;
}  // namespace ui

namespace tfdesk::today_detail {

inline constexpr ui::Color black = ui::rgb(0, 0, 0), white = ui::rgb(255, 255, 255), blue = ui::rgb(0, 0, 255),
                           red = ui::rgb(255, 0, 0), grey = ui::rgb(170, 170, 170), dark = ui::rgb(20, 47, 126);

// Back colours by the service's place (1-10), by a RaceCode's racecourse
// code (0-9), and of the eight frames.
ui::Color place_colour(int place);
ui::Color course_colour(int course);
ui::Color frame_colour(int frame);

// Digits of a fixed field; -1 when one is not a digit.
int digits(const char* p, int n);
int today_date();
// A fixed field without its trailing blanks.
std::string trimmed(const char* p, int n);

template <typename... T>
std::string format(const char* f, T... v) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, v...);
    return buf;
}

const ui::Font* gothic9();

struct GridColumn {
    const char* caption;
    int width;
    int align;  // header
    bool bold;
    int sort;   // sort kind + 1
    int message = 0;  // main-window message offset of a link (1024 + n)
};
// Init with the header row.
void grid_headers(CTfmatrix& g, ui::Window* owner, int rows, int fixed, std::span<const GridColumn> cols);

}  // namespace tfdesk::today_detail
