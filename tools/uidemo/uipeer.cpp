// uipeer: another program of the user for the cross-process tests. It shows
// a window titled by its first argument, serves its windows, posts
// user + 5 (wParam 42, lParam its window's number) to the window number of
// its second argument, answers user + 6 with wParam + lParam, and ends when
// its window is closed.
#include <cstdio>
#include <string>

#include "ui/app.h"
#include "ui/remote.h"
#include "ui/window.h"

namespace {
class PeerWindow : public ui::Window {
public:
    ~PeerWindow() override { destroy(); }

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override {
        if (m == ui::msg::user + 6) return static_cast<ui::LResult>(w) + l;
        return Window::window_proc(m, w, l);
    }
    void on_destroy() override { ui::post_quit_message(0); }
};
}  // namespace

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    const auto& args = app.command_line();
    if (args.empty()) return 2;
    PeerWindow w;
    if (!w.create(nullptr, ui::ws::overlapped | ui::ws::caption, {0, 0, 200, 100}, args[0])) return 3;
    w.set_prop("TurforaPeer", 1);
    ui::remote::accept(w, ui::msg::user + 6, ui::remote::Param::number, ui::remote::Param::number);
    if (!ui::remote::serve()) return 4;
    w.show();
    if (args.size() > 1) {
        ui::remote::WindowNumber to = ui::remote::parse_number(args[1]);
        if (!ui::remote::post(to, ui::msg::user + 5, 42, static_cast<ui::LParam>(ui::remote::window_number(w)))) return 5;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.run();
}
