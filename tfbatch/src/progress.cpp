// The progress window (template 133) and its process-wide state.
#include "tfbatch/progress.h"

#include <memory>

#include "templates.h"
#include "tfbatch/ids.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/menu.h"

namespace tfbatch {

namespace {

class ProgressWnd;

// The window (none when closed) and the cancel flag, for the whole process.
struct ProgressState {
    // After a cancel the object may still be held although its window is destroyed, so is_open
    // asks for both.
    std::unique_ptr<ProgressWnd> window;
    ui::Handle owner = 0;
    // Stays set after the window closes, so that a run can still ask about it; the next
    // progress_open clears it.
    bool cancel = false;
};
ProgressState& state() {
    static ProgressState s;
    return s;
}

void enable_owner() {
    // The owner is looked up by its handle each time, so one that no longer exists is passed over.
    if (ui::Window* w = ui::Window::from_handle(state().owner)) w->enable(true);
}

class ProgressWnd : public ui::Dialog {
public:
    ProgressWnd() : Dialog(progress_template()) {}
    // The window must be destroyed here, while the object is still a ProgressWnd; from the base
    // destructor the on_destroy below would no longer be called and the owner would stay disabled.
    ~ProgressWnd() override { destroy(); }

protected:
    bool on_init_dialog() override {
        Dialog::on_init_dialog();
        if (auto image = ui::res::image(IDR_MAINFRAME))
            if (auto* icon = dynamic_cast<ui::Static*>(item(IDC_ABOUT_ICON_PROGRESS))) icon->set_icon(image.get());
        set_opacity(229);
        if (ui::ProgressBar* bar = progress(IDC_PROGRESS_BAR)) {
            bar->set_range(0, 100);
            bar->set_pos(0);
        }
        set_item_text(IDC_PROGRESS_TEXT, "");
        // Centred over the owner.
        if (ui::Window* owner = ui::Window::from_handle(state().owner)) {
            ui::Rect o = owner->window_rect(), me = window_rect();
            const int left = o.left + o.width() / 2 - me.width() / 2;
            const int top = o.top + o.height() / 2 - me.height() / 2;
            move({left, top, left + me.width(), top + me.height()});
        }
        return true;
    }
    bool on_command(int id, int code, ui::Handle control) override {
        if (id == IDC_PROGRESS_CANCEL && code == ui::bn::clicked) {
            // The flag is set before the window goes, so the running work sees it at its next
            // step. The object is not deleted here, because this handler is still running in it;
            // progress_close or the next progress_open does that.
            state().cancel = true;
            enable_owner();
            destroy();
            return true;
        }
        // Enter and Esc do not end the window; only "中断" does.
        if (id == ui::id::ok || id == ui::id::cancel) return true;
        return Dialog::on_command(id, code, control);
    }
    // A request to close the window is swallowed, so it cannot vanish while the work goes on
    // without a cancel.
    void on_close() override {}
    void on_destroy() override {
        enable_owner();
        Dialog::on_destroy();
    }
};

bool is_open() {
    ProgressState& s = state();
    return s.window && s.window->is_created();
}

}  // namespace

bool progress_open(ui::Window* owner) {
    ProgressState& s = state();
    // Cleared even when the window is already open, so a new run does not start out cancelled.
    s.cancel = false;
    if (is_open()) return true;
    s.window = std::make_unique<ProgressWnd>();
    // Set before the window is created, because on_init_dialog centres the window over this owner.
    s.owner = owner ? owner->handle() : 0;
    if (!s.window->create_modeless(owner)) {
        s.window.reset();
        return false;
    }
    s.window->show();
    // The owner is disabled only after the window exists; a failed creation must not leave it
    // locked with nothing to cancel.
    if (owner) owner->enable(false);
    return true;
}

int progress_step(int position, int total, const std::string& text) {
    ProgressState& s = state();
    if (is_open() && !s.cancel) {
        // The product is formed in floating point, so large counts cannot overflow an int: 3 of 8
        // gives 37. A total of 0 counts as 0 percent instead of dividing by it.
        int percent = total == 0 ? 0 : static_cast<int>(static_cast<double>(position) * 100 / total);
        if (ui::ProgressBar* bar = s.window->progress(IDC_PROGRESS_BAR)) bar->set_pos(percent);
        s.window->set_item_text(IDC_PROGRESS_TEXT, text);
        // A click on cancel is handled inside this call and may destroy the window, so the window
        // must not be used afterwards. The return value below already includes that click.
        pump_messages();
    }
    return s.cancel ? 1 : 0;
}

void progress_enable_cancel(bool on) {
    if (!is_open()) return;
    if (ui::Button* b = state().window->button(IDC_PROGRESS_CANCEL)) b->enable(on);
}

void progress_close() {
    ProgressState& s = state();
    if (s.window && s.window->is_created()) s.window->destroy();
    s.window.reset();
    // Needs the handle, so the owner is cleared only after this call. It also covers the case
    // where no window was left to do it.
    enable_owner();
    s.owner = 0;
}

// Events are processed only until a cancel. The flag is read again afterwards, since the cancel
// may come from the events just handled; false tells the caller to stop.
bool pump_messages() {
    if (!state().cancel)
        if (ui::Application* app = ui::Application::instance()) app->process_events();
    return !state().cancel;
}

ui::Dialog* progress_window() { return is_open() ? state().window.get() : nullptr; }
bool progress_cancelled() { return state().cancel; }

}  // namespace tfbatch
