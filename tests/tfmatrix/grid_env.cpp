/*
 * Feeds made-up mouse, key and wheel events to a window's widget and records the messages a grid
 * sends back to its owner. QApplication::sendEvent delivers at once, so the handlers have run when
 * a helper returns and a test can check the result on the next line. GridFixture::create comes
 * first, then paint, because hit tests rely on the column positions of a painted grid. After that,
 * cell_center supplies the points for the mouse helpers, and Owner::window_proc collects the
 * answers that clicks filters.
 */
#include "grid_env.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace grid_test {
namespace {
QWidget* target(ui::Window& w) { return w.widget(); }

QPointF global(ui::Window& w, ui::Point p) {
    ui::Point g = w.client_to_screen(p);
    return QPointF(g.x, g.y);
}

// Qt separates the button that changed from the buttons held afterwards: a drag passes NoButton
// with LeftButton held, a release passes LeftButton with none held.
void send_mouse(ui::Window& w, QEvent::Type type, ui::Point p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p.x, p.y), global(w, p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target(w), &e);
}
}  // namespace

std::vector<Notice> Owner::clicks(ui::Message m) const {
    std::vector<Notice> out;
    for (const auto& n : notices)
        if (n.message == m) out.push_back(n);
    return out;
}

ui::LResult Owner::window_proc(ui::Message m, ui::WParam w, ui::LParam l) {
    if (m == CTfmatrix::WM_GRIDCLICKED || m == CTfmatrix::WM_GRIDRCLICKED) {
        auto* info = reinterpret_cast<const GridClickInfo*>(l);
        // The message carries the grid's handle in w and a pointer to the click details in l. The
        // notice keeps its own strings, so tests can read them later.
        notices.push_back({m, static_cast<ui::Handle>(w), info->col, info->row, info->caption, info->data});
        return 0;
    }
    if (m == CTfmatrix::WM_GETCELLDATA) {
        // Counted even when no answer function is set; a set one fills in the request in place.
        ++requests;
        if (answer) answer(*reinterpret_cast<GridCellRequest*>(l));
        return 0;
    }
    return ui::Window::window_proc(m, w, l);
}

void GridFixture::create(int w, int h) {
    app();
    owner.create(nullptr, ui::ws::overlapped | ui::ws::visible, {100, 100, 100 + w + 20, 100 + h + 20}, "owner");
    grid.create(&owner, ui::ws::child | ui::ws::visible, {0, 0, w, h}, {}, 1000);
}

void GridFixture::paint() {
    grid.update();
    app().process_events();
}

ui::Point cell_center(CTfmatrix& grid, int view_row, int col) {
    ui::Rect r;
    // A cell without a rectangle gives a point outside the client area.
    if (!grid.GetCellRect(view_row, col, r)) return {-1, -1};
    ui::Point tl = grid.screen_to_client({r.left, r.top});
    return {tl.x + r.width() / 2, tl.y + r.height() / 2};
}

void mouse_move(ui::Window& w, ui::Point p, bool left_down) {
    send_mouse(w, QEvent::MouseMove, p, Qt::NoButton, left_down ? Qt::LeftButton : Qt::NoButton);
}

void mouse_press(ui::Window& w, ui::Point p, bool right) {
    Qt::MouseButton b = right ? Qt::RightButton : Qt::LeftButton;
    send_mouse(w, QEvent::MouseButtonPress, p, b, b);
}

void mouse_release(ui::Window& w, ui::Point p) {
    send_mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

void mouse_dblclick(ui::Window& w, ui::Point p) {
    send_mouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
}

void click(ui::Window& w, ui::Point p, bool right) {
    mouse_move(w, p);
    mouse_press(w, p, right);
    // A right click ends with the press; mouse_release handles the left button only.
    if (!right) mouse_release(w, p);
}

void key(ui::Window& w, int qt_key, Qt::KeyboardModifiers mods) {
    // Sent straight to the widget, whichever has the focus, and without a matching release.
    QKeyEvent e(QEvent::KeyPress, qt_key, mods);
    QApplication::sendEvent(target(w), &e);
}

void wheel(ui::Window& w, ui::Point p, int delta, bool shift) {
    // The delta is a vertical angle in eighths of a degree, 120 for one notch of a common wheel;
    // the pixel delta stays null.
    QWheelEvent e(QPointF(p.x, p.y), global(w, p), QPoint(), QPoint(0, delta), Qt::NoButton,
                  shift ? Qt::ShiftModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target(w), &e);
}

}  // namespace grid_test
