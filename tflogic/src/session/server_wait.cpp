// A window's wait on a server: the job on a worker, the progress window
// modal over the owner with 中止 where stopping is allowed, the sink's texts
// relayed from the worker, one conversation at a time.
#include "tflogic/server_wait.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QThread>
#include <QTimer>
#include <QWidget>

#include "internal.h"
#include "net/stop.h"
#include "tflogic/scp.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "ui/dialog.h"
#include "ui/gdi.h"
#include "ui/window.h"

using namespace tflogic_detail;

namespace {

constexpr int stop_button = ui::id::cancel;
constexpr int pane_id = 1000;
// The button in pixels, right of the picture's area above the band.
constexpr int button_cx = 72, button_cy = 24, button_margin = 12;
constexpr int alpha = 178;

// Dialog styles of the resource: no frame, as the busy window has none.
ui::DialogTemplate wait_template(bool stoppable) {
    ui::DialogTemplate d;
    d.id = 0;
    d.caption = progress_caption();
    d.style = ui::ws::popup;
    d.cx = 213;
    d.cy = 65;
    if (stoppable)
        d.controls = {ui::control(stop_button, ui::ControlKind::push_button, "中止",
                                  ui::ws::child_visible | ui::ws::tab_stop | ui::bs::push_button, 160, 14, 46, 15)};
    return d;
}
const ui::DialogTemplate& stoppable_template() {
    static const ui::DialogTemplate t = wait_template(true);
    return t;
}
const ui::DialogTemplate& fixed_template() {
    static const ui::DialogTemplate t = wait_template(false);
    return t;
}
const ui::TemplateRegistration stoppable_registration(stoppable_template());
const ui::TemplateRegistration fixed_registration(fixed_template());

// What a wait's worker and its window share: the stop, and the text the
// worker last reported, handed to the window's thread one post at a time.
struct Shared {
    net::Stop stop;
    std::mutex m;
    std::string text;
    bool counted = false;
    bool posted = false;
    ui::Handle window = 0;  // read and written on the window's thread only
    std::weak_ptr<Shared> self;
};

// The worker's wait, while its job runs.
thread_local Shared* t_wait = nullptr;

// One conversation with a server at a time in the program.
std::timed_mutex g_conversation;

// The waits open now, innermost last (the window's thread's).
std::vector<ui::Handle> g_open;

// The picture with its band, drawn by the layer under 中止.
class ProgressPane : public ui::Window {
public:
    ~ProgressPane() override { destroy(); }
    const ui::Bitmap* picture = nullptr;
    const ui::Font* font = nullptr;
    std::string text;

protected:
    void on_paint() override {
        ui::PaintDC dc(*this);
        paint_progress(dc, client_rect(), picture, font, text);
    }
    bool on_erase_background(ui::DC&) override { return true; }
};

class ServerWaitWnd : public ui::Dialog {
public:
    ServerWaitWnd(std::shared_ptr<Shared> shared, std::string text, bool stoppable,
                  std::function<void()> work)
        : Dialog(stoppable ? stoppable_template() : fixed_template()), shared_(std::move(shared)),
          text_(std::move(text)), stoppable_(stoppable), work_(std::move(work)) {}
    ~ServerWaitWnd() override { destroy(); }

    // A text the worker reported, on the window's thread.
    void show_text(const std::string& text, bool counted) {
        if (!progress_draw_gate(counted, last_label_, last_draw_)) return;
        pane_.text = text;
        pane_.invalidate(progress_band(pane_.client_rect()), false);
        pane_.update();
    }

protected:
    bool on_init_dialog() override {
        Dialog::on_init_dialog();
        picture_ = load_progress_picture(0);
        font_ = make_progress_font();
        last_label_ = last_draw_ = 0;
        // The busy window's size and place: centred over the owner.
        ui::Size size = progress_size(picture_.get());
        ui::Window* owner = parent();
        ui::Rect area = owner && owner->is_created()
                            ? owner->window_rect()
                            : ui::Rect{0, 0, ui::system_metric(ui::sm::cx_screen),
                                       ui::system_metric(ui::sm::cy_screen)};
        int left = area.left + (area.width() - size.cx) / 2;
        int top = area.top + (area.height() - size.cy) / 2;
        move({left, top, left + size.cx, top + size.cy});
        pane_.picture = picture_.get();
        pane_.font = font_.get();
        pane_.text = text_;
        pane_.create(this, ui::ws::child | ui::ws::visible, {0, 0, size.cx, size.cy}, "", pane_id);
        if (ui::Window* b = item(stop_button)) {
            int above_band = size.cy - progress_band({0, 0, size.cx, size.cy}).height();
            int y = std::max(0, (above_band - button_cy) / 2);
            int x = size.cx - button_cx - button_margin;
            b->move({x, y, x + button_cx, y + button_cy});
            // Over the picture, with the keyboard.
            b->widget()->raise();
            b->set_focus();
        }
        set_layered_attr(handle(), alpha);
        shared_->window = handle();
        g_open.push_back(handle());
        progress_draw_gate(false, last_label_, last_draw_);
        opened_at_level_ = QThread::currentThread()->loopLevel();
        start_when_up();
        // 中止 has the keyboard (set above); without it the dialog itself.
        return item(stop_button) == nullptr;
    }
    void on_destroy() override {
        shared_->window = 0;
        std::erase(g_open, handle());
        Dialog::on_destroy();
    }
    // The work starts at a turn of the dialog's own loop, once the dialog
    // shows with the keyboard: a loop deeper than the one that opened it.
    // Before that (the dialog still waiting for the keyboard) it looks again.
    void start_when_up() {
        QTimer::singleShot(5, widget(), [this, self = handle()] {
            if (ui::Window::from_handle(self) != this) return;
            if (QThread::currentThread()->loopLevel() <= opened_at_level_) {
                start_when_up();
                return;
            }
            work_();
            end_dialog(ui::id::ok);
        });
    }
    // Esc, 中止 and the window manager's close stop a wait that may be
    // stopped; nothing else ends the window but the job's end.
    void on_cancel() override { stop(); }
    void on_close() override { stop(); }
    void on_ok() override {}

private:
    void stop() {
        if (!stoppable_ || shared_->stop.requested()) return;
        shared_->stop.request();
        if (ui::Window* b = item(stop_button)) b->enable(false);
    }

    std::shared_ptr<Shared> shared_;
    std::string text_;
    bool stoppable_;
    std::function<void()> work_;
    std::unique_ptr<ui::Bitmap> picture_;
    std::unique_ptr<ui::Font> font_;
    ProgressPane pane_;
    std::uint32_t last_label_ = 0, last_draw_ = 0;
    int opened_at_level_ = 0;
};

// The worker: the thread's stop for the network waits, the sink's relay,
// and the conversation's turn.
bool run_job(Shared& shared, const std::function<void()>& job) {
    net::StopScope scope(shared.stop);
    t_wait = &shared;
    bool ran = false;
    while (!shared.stop.requested()) {
        if (g_conversation.try_lock_for(std::chrono::milliseconds(net::kStopSliceMs))) {
            std::lock_guard turn(g_conversation, std::adopt_lock);
            job();
            ran = true;
            break;
        }
    }
    t_wait = nullptr;
    return ran;
}

}  // namespace

namespace tflogic_detail {

bool server_wait_worker() { return t_wait != nullptr && !ui::is_ui_thread(); }

int server_wait_relay(const char* text, bool counted) {
    Shared* shared = t_wait;
    if (!shared) return 0;
    if (text) {
        std::lock_guard lock(shared->m);
        // The latest text waits for the window's thread; a label is never
        // lost to a count that follows it before it was drawn.
        if (!(shared->posted && counted && !shared->counted)) {
            shared->text = text;
            shared->counted = counted;
        }
        if (!shared->posted) {
            shared->posted = true;
            // Only the window's handle is kept: the window may be gone by
            // the time the job runs. The job holds the state it reads.
            ui::post_job([shared = shared->self.lock()] {
                if (!shared) return;
                std::string shown;
                bool was_counted;
                {
                    std::lock_guard lock(shared->m);
                    shown = shared->text;
                    was_counted = shared->counted;
                    shared->posted = false;
                }
                if (auto* w = dynamic_cast<ServerWaitWnd*>(ui::Window::from_handle(shared->window)))
                    w->show_text(shown, was_counted);
            });
        }
    }
    return shared->stop.requested() ? 1 : 0;
}

}  // namespace tflogic_detail

bool wait_for_server(ui::Window* owner, const char* text, const std::function<void()>& job, ServerStop stop) {
    if (!job) return true;
    ui::Application* app = ui::Application::instance();
    if (!app || !ui::is_ui_thread()) {
        job();
        return true;
    }
    if (!owner) owner = app->main_window();
    auto shared = std::make_shared<Shared>();
    shared->self = shared;
    bool ran = false;
    // A busy window open around the wait steps aside while it shows.
    ui::Window* busy = ui::Window::from_handle(scp_window());
    const bool busy_shown = busy && busy->visible();
    if (busy_shown) busy->show(ui::sw::hide);
    ServerWaitWnd wnd(shared, text ? text : "", stop == ServerStop::allowed, [&] {
        ui::run_on_worker([&] { ran = run_job(*shared, job); });
    });
    if (wnd.do_modal(owner && owner->is_created() ? owner : nullptr) == -1) {
        // No window could be made: the wait still runs off the window's
        // thread, without a way to stop it.
        ui::run_on_worker([&] { ran = run_job(*shared, job); });
    }
    if (busy_shown)
        if (ui::Window* again = ui::Window::from_handle(scp_window())) again->show(ui::sw::show_na);
    return ran && !shared->stop.requested();
}

ui::Handle server_wait_window() { return g_open.empty() ? 0 : g_open.back(); }

// ---- a conversation nobody waits for ------------------------------------------------

struct QuietServerJob::State {
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::thread thread;
    // Read and written on the window's thread only.
    bool alive = true;
    bool running = true;
};

QuietServerJob::QuietServerJob(std::function<void()> job, std::function<void(bool ran)> done)
    : state_(std::make_shared<State>()) {
    state_->shared->self = state_->shared;
    std::weak_ptr<State> weak = state_;
    std::shared_ptr<Shared> shared = state_->shared;
    state_->thread = std::thread([shared, weak, job = std::move(job), done = std::move(done)] {
        const bool ran = run_job(*shared, job) && !shared->stop.requested();
        // Taken at rest: never inside a box or a modal dialog of the window
        // whose state it changes.
        ui::post_job([weak, done, ran] {
            ui::run_at_rest([weak, done, ran] {
                std::shared_ptr<State> state = weak.lock();
                if (!state || !state->alive) return;
                state->running = false;
                if (done) done(ran);
            });
        });
    });
}

QuietServerJob::~QuietServerJob() {
    state_->alive = false;
    state_->shared->stop.request();
    if (state_->thread.joinable()) state_->thread.join();
}

bool QuietServerJob::running() const { return state_->running; }
