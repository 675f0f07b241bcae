// A program of the suite for the coordination tests. It runs the event loop
// and takes commands on stdin, one a line, answering each with a line
// "= <result>"; "READY pid=<pid>" when it starts and "BYE" when its loop
// ends. Its module 0 is a test module whose state "state" reports.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "ui/app.h"
#include "ui/message.h"
#include "ui/watch.h"
#include "ui/window.h"

namespace {

int module_up = 0;

class MainWnd : public ui::Window {
public:
    ~MainWnd() override { destroy(); }

protected:
    void on_close() override {
        destroy();
        ui::post_quit_message(0);
    }
};

MainWnd* main_wnd = nullptr;

void answer(const std::string& s) {
    std::printf("= %s\n", s.c_str());
    std::fflush(stdout);
}

std::string rest(std::istringstream& in) {
    std::string r;
    std::getline(in >> std::ws, r);
    return r;
}

void run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    int n = 0;
    if (cmd == "init_db") {
        in >> n;
        answer(std::to_string(init_db(rest(in).c_str(), n)));
    } else if (cmd == "init_reg_db") {
        std::string starter;
        in >> starter;
        if (starter == "-") starter.clear();
        answer(std::to_string(init_reg_db(rest(in).c_str(), starter.c_str())));
    } else if (cmd == "term_db") {
        term_db();
        answer("0");
    } else if (cmd == "term_reg_db") {
        term_reg_db();
        answer("0");
    } else if (cmd == "state") {
        answer("locked=" + std::to_string(is_locked()) + " first=" + std::to_string(is_1stinstance()) +
               " module=" + std::to_string(module_up));
    } else if (cmd == "begin_total") {
        answer(std::to_string(begin_result_total()));
    } else if (cmd == "end_total") {
        answer(std::to_string(end_result_total()));
    } else if (cmd == "sleep") {
        in >> n;
        wait_sleep(n);
        answer("slept");
    } else if (cmd == "find_prev_wnd") {
        in >> n;
        answer(std::to_string(find_prev_wnd(n)));
    } else if (cmd == "window") {
        // A main window, minimised and marked as program n's.
        in >> n;
        if (!main_wnd) {
            main_wnd = new MainWnd;
            main_wnd->create(nullptr, ui::ws::overlapped | ui::ws::caption, {10, 10, 210, 110}, "peer");
        }
        main_wnd->show(ui::sw::show_minimized);
        answer(std::to_string(set_prop(main_wnd->handle(), n)));
    } else if (cmd == "window_state") {
        ui::Window* w = main_wnd && main_wnd->is_created() ? main_wnd : nullptr;
        answer(!w ? "none" : w->minimized() ? "minimized" : "normal");
    } else if (cmd == "find_wnd") {
        in >> n;
        answer(std::to_string(find_wnd(n)));
    } else {
        answer("?");
    }
}

}  // namespace

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    db_module_table[0].init = [](const char*) {
        module_up = 1;
        return 0;
    };
    db_module_table[0].term = [] { module_up = 0; };
    // The library's own modules need the databases open: left out here.
    for (int i = 1; i < db_module_count; ++i) db_module_table[i].init = nullptr, db_module_table[i].term = nullptr;
    std::string pending;
    ui::FdWatch input(0, [&] {
        char buf[4096];
        ssize_t k = read(0, buf, sizeof buf);
        if (k <= 0) {
            app.quit(0);  // the test is gone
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
    delete main_wnd;
    std::printf("BYE\n");
    std::fflush(stdout);
    return rc;
}
