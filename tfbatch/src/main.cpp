// tfbatch: the batch predictor. With --run it runs a saved batch unattended.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tfbatch/app.h"
#include "tfbatch/unattended.h"
#include "ui/app.h"
#include "ui/msgbox.h"

namespace {

class CBatchApp : public ui::Application {
public:
    using ui::Application::Application;
    // The dialog runs modally; the program then ends.
    bool init_instance() override {
        if (program_.start(*this)) program_.run();
        program_.stop();
        return false;
    }

private:
    tfbatch::BatchProgram program_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (tfbatch::wants_unattended(args)) {
        // No window may show, and there may be no display at all.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ui::Application app(argc, argv);
        return tfbatch::run_unattended(args, std::cerr);
    }
    CBatchApp app(argc, argv);
    ui::install_message_box_hook();
    return app.run();
}
