#pragma once
// The demonstration shell: a multiple-document frame with a menu, a
// toolbar, a status bar with a progress pane, a dialog bar and
// accelerators, and two kinds of child: a splitter over a scroll view and a
// form with an owner-data list and tabs.
#include <memory>
#include <string>
#include <vector>

#include "ui/bars.h"
#include "ui/controls.h"
#include "ui/frame.h"

namespace uidemo {

// Commands and resources of the demonstration.
enum : int {
    IDR_MAINFRAME = 128,
    IDR_SHEET = 130,
    IDR_FORM = 131,
    ID_NEW_SHEET = 32771,
    ID_NEW_FORM = 32772,
    ID_ZOOM = 32773,
    ID_REFRESH = 32774,
    ID_YEAR_FIRST = 33000,
    ID_PANE_COUNT = 700,
    ID_PANE_PROGRESS = 701,
};

void register_resources();

class DemoFrame;

class SheetChild : public ui::MdiChild {
public:
    SheetChild();
    ~SheetChild() override;
    bool open(DemoFrame& frame, bool maximized);
    ui::Splitter split;
    class Sheet;
    class Summary;
    std::unique_ptr<Summary> summary;
    std::unique_ptr<Sheet> sheet;
    bool zoom = false;
    ui::ScrollView& sheet_view();
    ui::View& summary_view();

protected:
    bool on_create_client() override;
};

class FormChild : public ui::MdiChild {
public:
    FormChild();
    ~FormChild() override;
    bool open(DemoFrame& frame, bool maximized);
    class Form;
    std::unique_ptr<Form> form;
    ui::ListView* list() const;
    // Chooses a tab of the form as the user does.
    void choose_tab(int index);

protected:
    bool on_create_client() override;
};

class DemoFrame : public ui::MdiFrame {
public:
    DemoFrame();
    ~DemoFrame() override;
    bool open();
    ui::ToolBar tools;
    ui::StatusBar status;
    ui::DialogBar ext;
    std::unique_ptr<ui::ProgressBar> progress;
    std::vector<std::unique_ptr<ui::MdiChild>> children;
    int refreshed = 0;

protected:
    bool on_create_client() override;
    void on_init_menu_popup(ui::Menu& popup) override;
};

}  // namespace uidemo
