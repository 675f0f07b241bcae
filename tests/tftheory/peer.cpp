// Another program of the suite for the theory editor's tests, driven through
// stdin: "first N" makes it the first copy of program N (a minimised window
// marked as that program's), "mark N" shows a window marked as program N,
// "state" tells how the first copy's window is shown. Each command answers
// a line "= <result>"; end of input ends it.
#include <sstream>
#include <string>

#include "peer_commands.h"
#include "tflogic/coord.h"
#include "ui/app.h"
#include "ui/remote.h"
#include "ui/window.h"

namespace {

class PeerWnd : public ui::Window {
public:
    ~PeerWnd() override { destroy(); }
};

PeerWnd* first = nullptr;

using testsupport::answer;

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
    testsupport::PeerCommands commands(app, run);
    testsupport::PeerCommands::ready();
    return app.run();
}
