// tftheory: the user-theory editor.
#include "tftheory/app.h"
#include "ui/msgbox.h"

namespace {

class CTheoryEditorApp : public ui::Application {
public:
    using ui::Application::Application;
    // The main dialog runs modally; the program then ends without entering
    // the loop of its own.
    bool init_instance() override {
        if (program_.start(*this)) program_.run();
        program_.stop();
        return false;
    }

private:
    tftheory::TheoryProgram program_;
};

}  // namespace

int main(int argc, char** argv) {
    CTheoryEditorApp app(argc, argv);
    ui::install_message_box_hook();
    return app.run();
}
