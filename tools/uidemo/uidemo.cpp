// uidemo: the window layer's shell to look at. With "--screenshot file.png"
// it opens its two kinds of child, saves the frame's picture and ends.
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>

#include "ui/app.h"
#include "uidemo_shell.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    app.set_name("uidemo");
    uidemo::DemoFrame frame;
    if (!frame.open()) return 1;
    app.set_main_window(&frame);
    frame.show();
    frame.run_command(uidemo::ID_NEW_SHEET);
    frame.run_command(uidemo::ID_NEW_FORM);
    frame.tile();
    const auto& args = app.command_line();
    if (args.size() == 2 && args[0] == "--screenshot") {
        std::string out = args[1];
        QTimer::singleShot(0, [&frame, out] {
            ui::Application::instance()->pump_waiting();
            bool ok = frame.widget()->grab().save(QString::fromLocal8Bit(out.c_str()));
            std::printf("%s\n", ok ? "saved" : "not saved");
            ui::Application::instance()->quit(ok ? 0 : 2);
        });
    }
    return app.run();
}
