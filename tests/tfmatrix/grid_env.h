// A grid inside an owner window, driven through Qt input events the way a
// user drives it, with the owner recording what the grid tells it.
#pragma once
#include "gui_support.h"
#include <QWidget>
#include <Qt>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tfmatrix.h"
#include "ui/app.h"

namespace grid_test {
using guitest::app;
using guitest::run;
inline std::filesystem::path artefact_dir() { return guitest::artefact_dir("tfmatrix"); }

struct Notice {
    ui::Message message = 0;
    ui::Handle grid = 0;
    int col = 0;
    int row = 0;
    std::string caption, data;
};

class Owner : public ui::Window {
public:
    ~Owner() override { destroy(); }
    std::vector<Notice> notices;
    int requests = 0;
    // Answers cell requests in virtual mode (col, row id) -> the request.
    std::function<void(GridCellRequest&)> answer;
    std::vector<Notice> clicks(ui::Message m) const;

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;
};

// A grid that counts itself in and out, to see when it is deleted.
class CountedGrid : public CTfmatrix {
public:
    explicit CountedGrid(int& alive) : alive_(alive) { ++alive_; }
    ~CountedGrid() override { --alive_; }

private:
    int& alive_;
};

// Owner (top level, shown) and its grid child of w x h pixels.
struct GridFixture {
    Owner owner;
    CTfmatrix grid;
    void create(int w, int h);
    // Paints what is pending so that hit tests know the column positions.
    void paint();
};

// Centre of a cell in the grid's client coordinates.
ui::Point cell_center(CTfmatrix& grid, int view_row, int col);

void mouse_move(ui::Window& w, ui::Point p, bool left_down = false);
void mouse_press(ui::Window& w, ui::Point p, bool right = false);
void mouse_release(ui::Window& w, ui::Point p);
void mouse_dblclick(ui::Window& w, ui::Point p);
// Moves onto a cell and clicks it, as a user's hand does.
void click(ui::Window& w, ui::Point p, bool right = false);
void key(ui::Window& w, int qt_key, Qt::KeyboardModifiers mods = Qt::NoModifier);
void wheel(ui::Window& w, ui::Point p, int delta, bool shift = false);

}  // namespace grid_test
