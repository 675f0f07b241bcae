// Another program of the suite for the main program's tests, driven through
// stdin: "first" makes it the first copy of the main program (its window
// marked as the main program's), "title <text>" shows a top-level window of
// that title, "alive" tells whether that window still exists, "state" how
// the marked window is shown, "init_db <folder>" opens a data folder's
// paths (the peer is then the first instance on it), "init_reg_db <folder>"
// and "term_reg_db" hold a registration on it. Each command answers a line
// "= <result>".
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "ui/app.h"
#include "ui/remote.h"
#include "ui/watch.h"
#include "ui/window.h"

namespace {

class PeerWnd : public ui::Window {
public:
    ~PeerWnd() override { destroy(); }
};

PeerWnd* marked = nullptr;
PeerWnd* titled = nullptr;

void answer(const std::string& s) {
    std::printf("= %s\n", s.c_str());
    std::fflush(stdout);
}

void run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "first") {
        int first = find_prev_wnd(0);
        marked = new PeerWnd;
        marked->create(nullptr, ui::ws::overlapped | ui::ws::caption, {10, 10, 210, 110}, "peer");
        marked->show(ui::sw::show_minimized);
        set_prop(marked->handle(), 0);
        answer(std::to_string(first));
    } else if (cmd == "mark") {
        // A window carrying another program's marker (5 race day, 6 updater).
        int n = 0;
        in >> n;
        auto* w = new PeerWnd;
        w->create(nullptr, ui::ws::overlapped | ui::ws::caption, {30, 30, 230, 130}, "marked");
        answer(std::to_string(set_prop(w->handle(), n)));
    } else if (cmd == "state") {
        answer(!marked || !marked->is_created() ? "none" : marked->minimized() ? "minimized" : "normal");
    } else if (cmd == "title") {
        std::string text;
        std::getline(in >> std::ws, text);
        titled = new PeerWnd;
        titled->create(nullptr, ui::ws::overlapped | ui::ws::caption | ui::ws::visible, {20, 20, 220, 120}, text);
        answer("1");
    } else if (cmd == "init_db") {
        std::string folder;
        std::getline(in >> std::ws, folder);
        answer(std::to_string(init_db(folder.c_str(), 0)));
    } else if (cmd == "init_reg_db") {
        // A registration the main program started (starter "1"): the
        // other programs release the folder.
        std::string folder;
        std::getline(in >> std::ws, folder);
        answer(std::to_string(init_reg_db(folder.c_str(), "1")));
    } else if (cmd == "term_reg_db") {
        term_reg_db();
        answer("0");
    } else if (cmd == "alive") {
        answer(titled && titled->is_created() ? "yes" : "no");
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
    std::printf("READY pid=%d\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    int rc = app.run();
    delete titled;
    delete marked;
    return rc;
}
