#pragma once
// Property sheets: a dialog of tabbed pages with OK, Cancel and Apply (or,
// as a wizard, Back, Next, Finish and Cancel). Pages are dialogs made from
// templates; each is created the first time it is shown. The sheet talks
// to its pages with the system's notifications (psn::, notify messages
// whose header names the sheet), which reach the page's on_* handlers:
//
//   switching pages   kill_active on the old page (false keeps it), then
//                     set_active on the new one (false refuses it);
//   OK                kill_active on the current page, then apply on every
//                     page created so far, in order (false keeps the sheet
//                     open on that page); ends with id::ok;
//   Apply             as OK without ending; the Apply button goes grey;
//   Cancel            query_cancel on the current page (false keeps the
//                     sheet), reset on every created page; ends with id::cancel.
//
// The base handlers exchange data: set_active fills nothing (the page
// filled its controls when it was made), kill_active reads and checks them
// (update_data), apply calls on_ok (which does nothing for a page).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialog.h"

namespace ui {

class PropertySheet;
class TabControl;
class Button;

// Sheet messages (sent or posted to the sheet).
namespace psm {
constexpr Message set_cur_sel = msg::user + 101,  // wParam page index
    changed = msg::user + 104,                     // wParam the page's handle
    unchanged = msg::user + 109,                   // wParam the page's handle
    set_wiz_buttons = msg::user + 112,             // lParam psw:: flags
    press_button = msg::user + 113;                // wParam psbtn::
}
// Wizard buttons shown enabled.
namespace psw { constexpr unsigned back = 0x1, next = 0x2, finish = 0x4, disabled_finish = 0x8; }
// Buttons for press_button.
namespace psbtn { constexpr int back = 0, next = 1, finish = 2, ok = 3, apply_now = 4, cancel = 5; }
// Sheet flags.
namespace psh { constexpr std::uint32_t wizard = 0x20, no_apply_now = 0x80; }
// Control ids of the sheet's own controls and its wizard answer.
namespace id {
constexpr int apply_now = 0x3021, wiz_back = 0x3023, wiz_next = 0x3024, wiz_finish = 0x3025, sheet_tab = 0x3020;
}

class PropertyPage : public Dialog {
public:
    // The template's caption is the tab's title.
    explicit PropertyPage(DialogTemplate tpl);
    ~PropertyPage() override;

    PropertySheet* sheet() const { return sheet_; }
    // Marks the page changed (the sheet's Apply button lights) or not.
    void set_modified(bool changed = true);
    bool modified() const { return modified_; }
    // The tab's title; before or after the page joins a sheet.
    void set_title(std::string_view cp932);
    const std::string& title() const { return title_; }

protected:
    // Answers of the notifications (see above).
    virtual bool on_set_active();
    virtual bool on_kill_active();
    virtual bool on_apply();
    virtual void on_reset();
    virtual bool on_query_cancel();
    // Wizard steps: 0 goes to the next (previous) page, -1 stays, another
    // value is the template id of the page to go to.
    virtual LResult on_wizard_back();
    virtual LResult on_wizard_next();
    // false keeps the wizard open.
    virtual bool on_wizard_finish();
    // A page's OK and Cancel do not end anything: the sheet ends.
    void on_ok() override;
    void on_cancel() override;
    LResult window_proc(Message m, WParam w, LParam l) override;

private:
    friend class PropertySheet;
    PropertySheet* sheet_ = nullptr;
    std::string title_;
    bool modified_ = false;
};

class PropertySheet : public Dialog {
public:
    explicit PropertySheet(std::string_view caption, Window* parent = nullptr, int start_page = 0);
    ~PropertySheet() override;

    // Pages are the caller's; they must outlive the sheet's run. Pages join
    // before the sheet runs (or while it runs: shown as the last tab).
    void add_page(PropertyPage* page);
    int page_count() const { return static_cast<int>(pages_.size()); }
    PropertyPage* page(int index) const;
    int page_index(const PropertyPage* page) const;
    PropertyPage* active_page() const { return page(active_); }
    int active_index() const { return active_; }
    // Switches as a tab click does (kill_active, set_active); answers
    // whether the page is now shown.
    bool set_active_page(int index);

    std::uint32_t flags() const { return flags_; }
    void set_flags(std::uint32_t psh_flags) { flags_ = psh_flags; }
    void set_wizard_mode() { flags_ |= psh::wizard; }
    void set_wizard_buttons(unsigned psw_flags);
    // As the user pressing the button.
    void press_button(int psbtn_button);
    // Answers id::ok, id::cancel or (wizard) id::wiz_finish; -1 when it
    // could not be made.
    int do_modal(Window* parent = nullptr);

protected:
    bool on_init_dialog() override;
    void on_ok() override;
    void on_cancel() override;
    LResult window_proc(Message m, WParam w, LParam l) override;
    // Ctrl+Tab and Ctrl+Shift+Tab: the next and previous page, round.
    bool pre_translate_message(const Msg& m) override;

private:
    friend class PropertyPage;
    LResult tell(PropertyPage* p, int code);
    bool make_page(int index);
    bool leave_active();
    bool show_page(int index);
    bool apply_all();
    void wizard_step(int code);
    void update_apply();
    void build_frame();
    void layout_tabs();

    Window* owner_;
    int start_;
    int active_ = -1;
    std::uint32_t flags_ = 0;
    std::vector<PropertyPage*> pages_;
    std::unique_ptr<TabControl> tab_;
    std::vector<std::unique_ptr<Button>> buttons_;
    bool built_ = false;
    Rect page_area_{};
};

}  // namespace ui
