// Another program of the suite for the theory editor's tests, driven through
// stdin: "first N" makes it the first copy of program N (a minimised window
// marked as that program's), "mark N" shows a window marked as program N,
// "state" tells how the first copy's window is shown. Each command answers
// a line "= <result>"; end of input ends it.
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tflogic/coord.h"
#include "ui/app.h"
#include "ui/remote.h"
#include "ui/watch.h"
#include "ui/window.h"

namespace {

class PeerWnd : public ui::Window {
public:
    ~PeerWnd() override { destroy(); }
};

PeerWnd* first = nullptr;

void answer(const std::string& s) {
    std::printf("= %s\n", s.c_str());
    std::fflush(stdout);
}

void run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    int n = 0;
    in >> cmd >> n;
    if (cmd == "first") {
        int other = find_prev_wnd(n);
        first = new PeerWnd;
        first->create(nullptr, ui::ws::overlapped | ui::ws::caption, {10, 10, 210, 110}, "peer");
        first->show(ui::sw::show_minimized);
        set_prop(first->handle(), n);
        answer(std::to_string(other));
    } else if (cmd == "mark") {
        auto* w = new PeerWnd;
        w->create(nullptr, ui::ws::overlapped | ui::ws::caption, {30, 30, 230, 130}, "marked");
        answer(std::to_string(set_prop(w->handle(), n)));
    } else if (cmd == "state") {
        answer(!first || !first->is_created() ? "none" : first->minimized() ? "minimized" : "normal");
    } else {
        answer("?");
    }
}

}  // namespace

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    ui::remote::serve();
    std::string pending;
    ui::FdWatch input(0, [&] {
        char buf[4096];
        ssize_t k = read(0, buf, sizeof buf);
        if (k <= 0) {
            app.quit(0);
            return;
        }
        pending.append(buf, static_cast<size_t>(k));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            run(line);
        }
    });
    std::printf("READY\n");
    std::fflush(stdout);
    return app.run();
}
