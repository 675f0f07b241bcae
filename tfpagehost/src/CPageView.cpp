// The summary pane: up to three pages side by side in a scroll view. Only
// the first page's links are followed; they go to the program's main window.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "busy.h"
#include "tfpagehost/pagehost.h"
#include "ui/app.h"
#include "ui/dc.h"

using namespace ui;

namespace {
Handle font_handle(const Font* f) { return f ? f->handle() : 0; }
}  // namespace

CPageView::CPageView() = default;

CPageView::~CPageView() {
    destroy();
    delete_all();
}

void CPageView::delete_all() {
    for (PageObject*& p : pages_) {
        if (p) DeletePageObject(p);
        p = nullptr;
    }
    table_ = nullptr;
    slot_ = 0;
}

void CPageView::on_initial_update() { ScrollView::on_initial_update(); }

void CPageView::select_page(int slot) {
    if (slot < 0 || slot >= slot_count) return;
    slot_ = slot;
}

PageObject* CPageView::page(int slot) const { return slot >= 0 && slot < slot_count ? pages_[slot] : nullptr; }

int CPageView::new_page(Color background, Color light, Color dark, const char* bitmap) {
    if (pages_[slot_]) DeletePageObject(pages_[slot_]);
    table_ = nullptr;
    pages_[slot_] = NewPageObject(bitmap ? bitmap : "", background, light, dark);
    return pages_[slot_] ? 1 : 0;
}

void CPageView::delete_page() {
    if (pages_[slot_]) DeletePageObject(pages_[slot_]);
    pages_[slot_] = nullptr;
    table_ = nullptr;
}

int CPageView::get_page_height(int slot) const {
    PageObject* p = page(slot);
    return p ? GetPageHeight(p) : 0;
}

int CPageView::get_page_width(int slot) const {
    PageObject* p = page(slot);
    return p ? GetPageWidth(p) : 0;
}

void CPageView::update_scroll_sizes() {
    Size total{get_page_width(0), get_page_height(0)};
    for (int s = 1; s < slot_count; ++s) {
        if (!pages_[s]) continue;
        total.cx = std::max(total.cx, get_page_width(s));
        total.cy = std::max(total.cy, get_page_height(s));
    }
    // A line is one pixel; the page step is the view's default.
    set_scroll_sizes(total, {}, {1, 1});
}

void CPageView::set_scroll_sizes(Size total, Size page, Size line) {
    line_ = line;
    ScrollView::set_scroll_sizes(total, page, line);
}

Size CPageView::key_step() const {
    // Measured as the pages measure their texts, so a key moves a page of
    // plain lines in the view's font by one of them.
    const std::int64_t text = GetStringSize(nullptr, font_handle(font()), "漢");
    Size step{static_cast<int>(text & 0xFFFFFFFF), static_cast<int>(text >> 32)};
    // The race-day page's line is longer than a line of text: it keeps it.
    if (line_.cx > step.cx) step.cx = line_.cx;
    if (line_.cy > step.cy) step.cy = line_.cy;
    return {std::max(step.cx, 1), std::max(step.cy, 1)};
}

int CPageView::new_line() { return pages_[slot_] ? NewLine(pages_[slot_]) : 0; }

int CPageView::make_table(const Font* font, int rows, int columns, const int* widths) {
    if (!pages_[slot_]) return 0;
    table_ = MakeTable(pages_[slot_], font_handle(font), rows, columns, widths);
    return table_ ? 1 : 0;
}

int CPageView::set_table_item_ex(const Font* font, Color text_color, Color back_color, int first_column,
                                 int last_column, int row, int align, int frame, const char* text, int link_kind,
                                 const char* link_data) {
    if (!pages_[slot_] || !table_) return 0;
    return SetTableItemEx(pages_[slot_], table_, font_handle(font), text_color, back_color, first_column,
                          last_column, row, align, frame, text, link_kind, link_data);
}

int CPageView::set_table_item(const Font* font, Color text_color, Color back_color, int column, int row, int align,
                              int frame, const char* text, int link_kind, const char* link_data) {
    if (!pages_[slot_] || !table_) return 0;
    return SetTableItem(pages_[slot_], table_, font_handle(font), text_color, back_color, column, row, align, frame,
                        text, link_kind, link_data);
}

int CPageView::set_string(const Font* font, const char* text, Color text_color, int link_kind,
                          const char* link_data) {
    if (!pages_[slot_]) return 0;
    return SetString(pages_[slot_], text, text_color, font_handle(font), link_kind, link_data);
}

void CPageView::on_paint() {
    PaintDC dc(*this);
    if (!pages_[0]) return;
    Rect r = dc.paint_rect();
    Point s = scroll_position();
    DrawPage(&dc, r.left, r.top, r.width(), r.height(), s.x, s.y, pages_[0]);
    // Each further page shows from the previous page's width on; its builder
    // lays its items out right of that width.
    for (int slot = 1; slot < slot_count && pages_[slot]; ++slot) {
        int from = GetPageWidth(pages_[slot - 1]) - s.x;
        Rect part{std::max(r.left, from), r.top, r.right, r.bottom};
        if (!part.empty()) DrawPage(&dc, part.left, part.top, part.width(), part.height(), s.x, s.y, pages_[slot]);
    }
    // Over the page, on the screen only: printing draws the pages alone.
    paint_over(dc);
    if (marked()) {
        const Rect c = client_rect();
        const Color mark = sys_color(syscolor::highlight);
        for (int i = 0; i < focus_mark_width; ++i) dc.frame_rect(c.inflated(-i, -i), mark);
    }
}

void CPageView::paint_over(DC&) {}

bool CPageView::marked() const { return pages_[0] && Window::focus() == this; }

// The frame's strips, where they are and where a scroll moved their pixels.
void CPageView::invalidate_mark(Point shift) {
    const Rect c = client_rect();
    if (c.empty()) return;
    const int w = focus_mark_width;
    for (Point at : {Point{}, shift}) {
        const Rect o = c.offset(at.x, at.y);
        for (const Rect& strip : {Rect{o.left, o.top, o.right, o.top + w}, Rect{o.left, o.bottom - w, o.right, o.bottom},
                                  Rect{o.left, o.top, o.left + w, o.bottom}, Rect{o.right - w, o.top, o.right, o.bottom}})
            invalidate(strip, false);
    }
}

void CPageView::on_set_focus(Window* old) {
    ScrollView::on_set_focus(old);
    invalidate_mark();
}

void CPageView::on_kill_focus(Window* next) {
    ScrollView::on_kill_focus(next);
    invalidate_mark();
}

void CPageView::on_size(int type, int cx, int cy) {
    ScrollView::on_size(type, cx, cy);
    // A bar that came or went moved the client's edge, and the frame with it.
    if (marked()) invalidate(false);
}

// The view scrolls by moving its pixels, the frame's with the page's.
void CPageView::on_vscroll(int code, int pos, Window* bar) {
    const int before = scroll_pos(sb::vert);
    ScrollView::on_vscroll(code, pos, bar);
    if (const int moved = scroll_pos(sb::vert) - before; moved && marked()) invalidate_mark({0, -moved});
}

void CPageView::on_hscroll(int code, int pos, Window* bar) {
    const int before = scroll_pos(sb::horz);
    ScrollView::on_hscroll(code, pos, bar);
    if (const int moved = scroll_pos(sb::horz) - before; moved && marked()) invalidate_mark({-moved, 0});
}

bool CPageView::on_erase_background(DC&) { return true; }

void CPageView::on_mouse_move(unsigned flags, Point p) {
    if (pages_[0]) {
        Point s = scroll_position();
        over_link_ = IsLinkPoint(pages_[0], p.x + s.x, p.y + s.y) != 0;
        set_cursor(over_link_ ? page_link_cursor() : Cursor());
    }
    ScrollView::on_mouse_move(flags, p);
}

bool CPageView::on_set_cursor(Window* w, int hit, Message m) {
    if (w == this && hit == hit_client) {
        set_cursor(over_link_ && pages_[0] ? page_link_cursor() : Cursor());
        return true;
    }
    return ScrollView::on_set_cursor(w, hit, m);
}

void CPageView::on_lbutton_down(unsigned flags, Point p) {
    ScrollView::on_lbutton_down(flags, p);
    if (!pages_[0]) return;
    Point s = scroll_position();
    PageLinkInfo info{};
    if (!GetLinkData(pages_[0], p.x + s.x, p.y + s.y, &info)) return;
    Message m = page_link_message(info.kind, true);
    Application* app = Application::instance();
    Window* main = app ? app->main_window() : nullptr;
    if (!m || !main) return;
    // The data is copied: the page may be rebuilt by what the message opens.
    LinkText data(info);
    Handle target = main->handle();
    tfpagehost::LinkBusy busy(*this);
    if (page_link_busy_first(info.kind)) busy.close();
    send_message(target, m, reinterpret_cast<WParam>(data.text()), 0);
}

void CPageView::on_key_down(unsigned vk, unsigned repeat, unsigned flags) {
    switch (vk) {
        case vk::prior: send(msg::vscroll, sb::page_up); return;
        case vk::next: send(msg::vscroll, sb::page_down); return;
        case vk::end: send(msg::vscroll, sb::bottom); return;
        case vk::home: send(msg::vscroll, sb::top); return;
        case vk::up: scroll_text_lines(sb::vert, -1, 1); return;
        case vk::down: scroll_text_lines(sb::vert, 1, 1); return;
        case vk::left: scroll_text_lines(sb::horz, -1, 1); return;
        case vk::right: scroll_text_lines(sb::horz, 1, 1); return;
        default: ScrollView::on_key_down(vk, repeat, flags);
    }
}

// An arrow moves the page by a line of text, a wheel's notch by its lines;
// the bar's own line stays one pixel, for its arrows.
void CPageView::scroll_text_lines(int bar, int direction, int lines) {
    const Message m = bar == sb::vert ? msg::vscroll : msg::hscroll;
    const WParam code = direction < 0 ? sb::line_up : sb::line_down;
    const Size step = key_step();
    const int by = bar == sb::vert ? step.cy : step.cx;
    const int line = bar == sb::vert ? line_.cy : line_.cx;
    if (line >= by) {
        for (int i = 0; i < lines; ++i) send(m, code);
        return;
    }
    int lo = 0, hi = 0;
    scroll_range(bar, lo, hi);
    const int next = std::clamp(scroll_pos(bar) + direction * by * lines, lo, std::max(hi, lo));
    if (next <= 0xFFFF) {
        send(m, make_wparam(sb::thumb_position, next));
        return;
    }
    // Past what the message's position holds: the bar's lines, one by one.
    for (int i = 0; i < by * lines; ++i) send(m, code);
}

bool CPageView::on_mouse_wheel(unsigned flags, int delta, Point) {
    // A notch (120 units, at least one) moves m_wheelStep lines of text, as
    // the desktop's other pages move; with Shift, across.
    const int notches = std::max(std::abs(delta) / 120, 1);
    scroll_text_lines((flags & mk::shift) ? sb::horz : sb::vert, delta > 0 ? -1 : 1, notches * m_wheelStep);
    return true;
}

void CPageView::on_destroy() {
    delete_all();
    ScrollView::on_destroy();
}
