// The progress window and its sink.
#include "tflogic/scp.h"

#include <time.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>

#include "internal.h"
#include "tflogic/pixlib.h"
#include "ui/app.h"
#include "ui/dc.h"
#include "ui/gdi.h"
#include "ui/window.h"
#include "win/clock.h"
#include "win/path.h"

using namespace tflogic_detail;

namespace {

constexpr ui::Message WM_SCP_DRAW = ui::msg::user + 101;
constexpr int band_height = 18;
constexpr ui::Color text_color = 0x0EC8F4;  // a Windows colour value: red 244, green 200, blue 14
constexpr int alpha = 178;
// Without its picture the window is a plain one of the shipped picture's
// size: black, "処理実行中" above the band. A missing file must not cost the
// user the window and with it the Esc that stops the work.
constexpr ui::Size plain_size{320, 80};
constexpr const char* caption = "処理実行中";

class ScpWnd;

}  // namespace

namespace tflogic_detail {

std::unique_ptr<ui::Bitmap> load_progress_picture(int picture) {
    char name[32];
    std::snprintf(name, sizeof name, "scp%02d.bmp", picture);
    HDIB dib = LoadDibToFile(win::from_fs_path(win::program_dir() / name).c_str());
    auto bitmap = dib_to_bitmap(dib);
    DestroyDib(dib);
    return bitmap;
}

std::unique_ptr<ui::Font> make_progress_font() {
    // 9 points on the screen's 96 dots per inch.
    ui::FontSpec spec;
    spec.height = -(9 * 96 / 72);
    spec.face = "ＭＳ Ｐゴシック";
    return std::make_unique<ui::Font>(spec);
}

ui::Size progress_size(const ui::Bitmap* picture) { return picture ? picture->size() : plain_size; }

void paint_progress(ui::DC& dc, const ui::Rect& c, const ui::Bitmap* picture, const ui::Font* font,
                    const std::string& text) {
    if (picture) {
        dc.bit_blt(0, 0, picture->size().cx, picture->size().cy, *picture, 0, 0);
    } else {
        dc.fill_rect(c, ui::rgb(0, 0, 0));
        dc.select_font(font);
        dc.set_text_color(text_color);
        dc.set_bk_mode(ui::bk::transparent);
        ui::Rect above{0, 0, c.right, c.bottom - band_height};
        dc.draw_text(caption, above, ui::dt::center | ui::dt::vcenter | ui::dt::single_line | ui::dt::no_prefix);
    }
    if (!text.empty()) paint_progress_band(dc, c, picture, font, text);
}

void paint_progress_band(ui::DC& dc, const ui::Rect& c, const ui::Bitmap* picture, const ui::Font* font,
                         const std::string& text) {
    ui::Rect band{0, c.bottom - band_height, c.right, c.bottom};
    // The band is the picture's own bottom: the previous text is erased.
    if (picture) dc.bit_blt(band.left, band.top, band.width(), band.height(), *picture, band.left, band.top);
    else dc.fill_rect(band, ui::rgb(0, 0, 0));
    dc.select_font(font);
    dc.set_text_color(text_color);
    dc.set_bk_mode(ui::bk::transparent);
    dc.draw_text(text, band, ui::dt::center | ui::dt::vcenter | ui::dt::single_line | ui::dt::no_prefix);
}

ui::Rect progress_band(const ui::Rect& c) { return {0, c.bottom - band_height, c.right, c.bottom}; }

bool progress_draw_gate(bool counted, std::uint32_t& last_label, std::uint32_t& last_draw) {
    std::uint32_t now = win::tick_count();
    if (counted) {
        // A stage label stays 2.5 s before counts replace it; counts are
        // drawn about seven times a second at most.
        if (now - last_label < 2500 || now - last_draw < 150) return false;
    } else {
        last_label = now;
    }
    last_draw = now;
    return true;
}

const char* progress_caption() { return caption; }

}  // namespace tflogic_detail

namespace {

struct State {
    std::unique_ptr<ScpWnd> window;
    std::unique_ptr<ui::Bitmap> picture;
    std::unique_ptr<ui::Font> font;
    int cancel = 0;
    std::uint32_t last_label = 0;
    std::uint32_t last_draw = 0;
    ScpTextCallback callback = nullptr;
    long long last_pump_us = 0;
    // Jobs running now that stop when the sink answers 1.
    int escape_stops = 0;
    // The window that had the keyboard when the window opened.
    QPointer<QWidget> had_keyboard;
};

// Kept for the life of the process: its window must not outlive the
// window layer at exit.
State& st() {
    static State* s = new State;
    return *s;
}

long long monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

class ScpWnd : public ui::Window {
public:
    ~ScpWnd() override { destroy(); }

protected:
    bool on_create() override {
        st().cancel = 0;
        return true;
    }
    void on_destroy() override { st().last_label = 0; }
    void on_paint() override {
        ui::PaintDC dc(*this);
        paint_progress(dc, client_rect(), st().picture.get(), st().font.get(), text_);
    }
    void on_key_down(unsigned vk, unsigned, unsigned) override {
        if (vk == ui::vk::escape) st().cancel = 1;
    }
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override {
        if (m == WM_SCP_DRAW) {
            draw(w != 0, reinterpret_cast<const char*>(l));
            return 0;
        }
        return Window::window_proc(m, w, l);
    }

private:
    void draw(bool counted, const char* text) {
        State& s = st();
        if (!progress_draw_gate(counted, s.last_label, s.last_draw)) return;
        text_ = text ? text : "";
        invalidate(progress_band(client_rect()), false);
        update();
    }
    std::string text_;
};

// Esc goes to the window while a job that stops on it runs; otherwise it
// waits with the other keys.
ui::Window* escape_window() { return st().escape_stops > 0 ? st().window.get() : nullptr; }

}  // namespace

int create_SCP_wnd(ui::Handle owner_handle, int picture) {
    // The window and its state belong to the user-interface thread.
    if (!ui::Application::instance() || !ui::is_ui_thread()) return 0;
    State& s = st();
    std::uint32_t now = win::tick_count();
    s.last_label = s.last_draw = now;
    if (s.window && s.window->is_created()) {
        s.window->bring_to_top();
        s.window->invalidate();
        s.window->update();
        return 1;
    }
    drain_queue(nullptr);
    ui::WaitCursor wait;
    s.had_keyboard = QApplication::activeWindow();
    ui::Window* owner = ui::Window::from_handle(owner_handle);
    ui::Rect area = owner ? owner->window_rect()
                          : ui::Rect{0, 0, ui::system_metric(ui::sm::cx_screen), ui::system_metric(ui::sm::cy_screen)};
    s.picture.reset();
    s.picture = load_progress_picture(picture);
    ui::Size size = progress_size(s.picture.get());
    int left = area.left + (area.width() - size.cx) / 2;
    int top = area.top + (area.height() - size.cy) / 2;
    auto w = std::make_unique<ScpWnd>();
    if (!w->create(owner, ui::ws::popup | ui::ws::disabled, {left, top, left + size.cx, top + size.cy}, caption, 0,
                   ui::ws::ex_layered)) {
        s.picture.reset();
        return 0;
    }
    s.window = std::move(w);
    set_layered_attr(s.window->handle(), alpha);
    s.font = make_progress_font();
    s.window->enable(true);
    // Shown without taking the keyboard: keys typed meanwhile are for the
    // window that has it, and wait for the job's end (drain_queue).
    s.window->show(ui::sw::show_na);
    s.window->update();
    drain_queue(s.window.get(), escape_window());
    return 1;
}

void destroy_SCP_wnd() {
    if (!ui::Application::instance() || !ui::is_ui_thread()) return;
    State& s = st();
    if (!s.window) return;
    QPointer<QWidget> shown = s.window->widget();
    s.window.reset();
    s.picture.reset();
    s.font.reset();
    drain_queue(nullptr);
    // A platform that gave the window the activation all the same (one
    // that reads no window manager's hint) leaves none when it goes: the
    // window that had it takes it back, and the keys typed meanwhile go there.
    QWidget* active = QApplication::activeWindow();
    if (QWidget* had = s.had_keyboard;
        had && had->isVisible() && (!active || active == shown || !active->isVisible())) {
        had->activateWindow();
        QApplication::setActiveWindow(had);
    }
    s.had_keyboard = nullptr;
}

extern "C" int cb_SCP_wnd(const char* text, int position, int total) {
    State& s = st();
    // The window belongs to the user-interface thread; the callback does not
    // (a tool without a window layer relays the texts through it). On the
    // worker of a server wait the text goes to that wait's window.
    bool window = ui::Application::instance() && ui::is_ui_thread() && s.window;
    const bool relay = server_wait_worker();
    if (s.callback && total != 0) return relay ? server_wait_relay(nullptr, false) : 0;
    if (!window && !s.callback && !relay) return 0;
    std::string shown = text ? text : "";
    bool counted = position > 0 && total > 0;
    char tail[48] = "";
    if (counted) std::snprintf(tail, sizeof tail, " (%d/%d)", position, total);
    else if (position > 0) std::snprintf(tail, sizeof tail, " (%d)", position);
    shown += tail;
    if (s.callback && position > 0 && total == 0) s.callback(0, 0, shown.c_str(), 0, 0, 0, 0, 0);
    if (relay) return server_wait_relay(shown.c_str(), counted);
    if (!window) return 0;
    s.window->send(WM_SCP_DRAW, counted ? 1 : 0, reinterpret_cast<ui::LParam>(shown.c_str()));
    // Counted texts come with every row: the queue is looked at every 20 ms
    // at most, which keeps the window painted and Esc heard.
    long long now = monotonic_us();
    if (!counted || now - s.last_pump_us >= 20000) {
        s.last_pump_us = now;
        drain_queue(s.window.get(), escape_window());
    }
    return s.cancel;
}

void scp_escape_stops(bool on) { st().escape_stops += on ? 1 : -1; }

ScpTextCallback set_SCP_callback(ScpTextCallback callback) {
    st().callback = callback;
    return callback;
}

int set_layered_attr(ui::Handle window, int a) {
    if (!ui::Application::instance()) return 0;
    ui::Window* w = ui::Window::from_handle(window);
    if (!w) return 0;
    w->set_opacity(a);
    return 1;
}

ui::Handle scp_window() { return st().window ? st().window->handle() : 0; }
