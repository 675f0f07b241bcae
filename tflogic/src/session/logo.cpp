// The start-up picture: a topmost window with the logo and a band in which
// the modules' progress texts appear while an open runs.
#include "tflogic/logo.h"

#include <memory>
#include <string>

#include "internal.h"
#include "tflogic/db.h"
#include "tflogic/pict.h"
#include "tflogic/pixlib.h"
#include "ui/app.h"
#include "ui/dc.h"
#include "ui/gdi.h"
#include "ui/window.h"
#include "win/path.h"

using namespace tflogic_detail;

namespace {

// Runs a supplied open function while a centred picture window shows its progress texts in a band
// at the bottom edge. run_under_logo loads the picture for the occasion, publishes the window
// through the shared pointer `current` and registers draw_progress as the init callback. Each text
// then passes through show_text, which repaints the band, and drain_queue, which lets waiting
// messages through. `current` has to be set before the callback is registered and cleared before
// the window goes.
constexpr int band_height = 18;

struct Variant {
    const char* bitmap;
    const char* pict;
    ui::Color text;
    ui::Color band;
};

const Variant variants[] = {
    {"logo9.bmp", "logo9.kvp", ui::rgb(255, 255, 255), ui::rgb(0, 0, 0)},
    {"reini9.bmp", "reini9.kvp", ui::rgb(0, 0, 0), ui::rgb(255, 255, 255)},
};

std::string program_file(const char* name) { return win::from_fs_path(win::program_dir() / name); }

// The variant's bitmap, else its PICT picture, else "logo.kvp".
HDIB load_picture(const Variant& v) {
    // Both files are loaded before one is chosen, so the unused picture is freed here; DestroyDib
    // accepts null. The caller owns the result.
    HDIB bmp = LoadDibToFile(program_file(v.bitmap).c_str());
    HDIB pict = load_pict_file(program_file(v.pict).c_str());
    if (bmp) {
        DestroyDib(pict);
        return bmp;
    }
    if (pict) return pict;
    return load_pict_file(program_file("logo.kvp").c_str());
}

class LogoWnd : public ui::Window {
public:
    // The picture must not be null, since painting and picture_size dereference it. The variant is
    // kept by reference and must outlive the window, as the static table does.
    LogoWnd(std::unique_ptr<ui::Bitmap> picture, const Variant& v) : picture_(std::move(picture)), variant_(v) {}
    ~LogoWnd() override { destroy(); }

    void show_text(const char* text) {
        text_ = text ? text : "";
        ui::Rect c = client_rect();
        // Just the band is marked: with a client height of 300 that is rows 282 to 300.
        invalidate({0, c.bottom - band_height, c.right, c.bottom}, false);
        update();
        set_text(text_);
    }
    ui::Size picture_size() const { return picture_->size(); }

protected:
    void on_paint() override {
        ui::PaintDC dc(*this);
        SetPalette(dc);
        ui::Size sz = picture_->size();
        dc.bit_blt(0, 0, sz.cx, sz.cy, *picture_, 0, 0);
        // Until a first text arrives the band stays undrawn and the picture shows in full.
        if (text_.empty()) return;
        ui::Rect c = client_rect();
        ui::Rect band{0, c.bottom - band_height, c.right, c.bottom};
        dc.fill_rect(band, variant_.band);
        ui::FontSpec spec;
        // 9 points at 96 dots per inch make 9 * 96 / 72 = 12 pixels.
        spec.height = -(9 * 96 / 72);
        spec.face = "ＭＳ Ｐゴシック";
        ui::Font font(spec);
        dc.select_font(&font);
        dc.set_text_color(variant_.text);
        dc.set_bk_color(variant_.band);
        dc.draw_text(text_, band, ui::dt::center | ui::dt::vcenter | ui::dt::single_line | ui::dt::no_prefix);
        // The font is declared after the context and dies before it, so it is deselected first.
        dc.select_font(nullptr);
    }
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override {
        if (OnPaletteChanged(handle(), m, w, l)) return 1;
        return Window::window_proc(m, w, l);
    }

private:
    std::unique_ptr<ui::Bitmap> picture_;
    const Variant& variant_;
    std::string text_;
};

// Not an owner; it also marks that a logo is up, so a nested run_under_logo opens no second
// window.
LogoWnd* current = nullptr;

int draw_progress(const char* text) {
    if (!current) return 0;
    current->show_text(text);
    drain_queue(current);
    return 0;
}

}  // namespace

int run_under_logo(LogoOccasion occasion, const std::function<int()>& open) {
    // Without a window layer, on another thread, or without a picture, the
    // open runs without a window.
    if (!ui::Application::instance() || !ui::is_ui_thread() || current) return open();
    const Variant& v = variants[occasion == LogoOccasion::reopen ? 1 : 0];
    HDIB dib = load_picture(v);
    // The bitmap holds its own pixels, so the DIB can be freed at once; a null DIB gives a null
    // picture.
    std::unique_ptr<ui::Bitmap> picture = dib_to_bitmap(dib);
    DestroyDib(dib);
    if (!picture) return open();

    ui::WaitCursor wait;
    ui::Size sz = picture->size();
    int sx = ui::system_metric(ui::sm::cx_screen), sy = ui::system_metric(ui::sm::cy_screen);
    int left = (sx - sz.cx) / 2, top = (sy - sz.cy) / 2;
    auto w = std::make_unique<LogoWnd>(std::move(picture), v);
    // A window that cannot be made only costs the picture.
    if (!w->create(nullptr, ui::ws::popup, {left, top, left + sz.cx, top + sz.cy}, "", 100, ui::ws::ex_topmost))
        return open();
    current = w.get();
    register_init_callback(draw_progress);
    w->show();
    w->update();
    drain_queue(current);
    int result = open();
    // Cleared before the window is destroyed, so a late progress text or logo_window call finds
    // null and not a dead window.
    current = nullptr;
    w.reset();
    register_init_callback(nullptr);
    return result;
}

ui::Handle logo_window() { return current ? current->handle() : 0; }
