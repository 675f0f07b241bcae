#pragma once
// The scoped busy indicator: while one lives, the common progress window
// (scp.h) shows over its owner; long operations report through progress and
// learn from it that the user pressed Esc. Busy windows nest: an inner one
// shares the window of the outer, and only the outermost closes it, so the
// operation around an inner one keeps its window and still hears Esc.
namespace ui {
class Window;
}

class CBusyWnd {
public:
    // Whether the operation stops when progress answers 1: only then does
    // Esc typed meanwhile go to the window. Otherwise it waits with the
    // other keys and reaches the window with the keyboard afterwards.
    enum class Esc { waits, stops };
    // Over the owner, or over the program's main window without one.
    explicit CBusyWnd(ui::Window* owner = nullptr, Esc esc = Esc::waits);
    ~CBusyWnd();
    CBusyWnd(const CBusyWnd&) = delete;
    CBusyWnd& operator=(const CBusyWnd&) = delete;

    // Shows the text with the count; 1 once the user has pressed Esc (the
    // operation then stops), else 0. It has the progress callback's form.
    static int progress(const char* text, int position, int total);
    // Busy windows alive now, outermost included.
    static int depth();

private:
    bool esc_stops_;
};
