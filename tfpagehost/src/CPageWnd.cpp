// A child window holding one page, with its own scroll bars; links go to
// the target window its owner names.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "busy.h"
#include "tfpagehost/pagehost.h"
#include "ui/app.h"
#include "ui/dc.h"
#include "ui/menu.h"

using namespace ui;

namespace {
// A null font gives handle 0, so callers may leave the font out of any of the table and text calls
// below.
Handle font_handle(const Font* f) { return f ? f->handle() : 0; }
// What the window answers to the dialog-code question when it wants arrows.
constexpr LResult want_arrows = 0x1;
// Pixels of one line step, and of one while Ctrl is held.
constexpr int line_px = 16, ctrl_line_px = 32;
}  // namespace

CPageWnd::CPageWnd() = default;

// The window goes first, while virtual calls still reach this class. The second delete_page covers
// a page given to an object whose window was never created; after an earlier delete it finds page_
// null and does nothing.
CPageWnd::~CPageWnd() {
    destroy();
    delete_page();
}

// The window starts with an empty rectangle, so the owner has to size it. That sizing reaches
// on_size, which works out the scroll bars.
bool CPageWnd::Create(Window* parent, std::uint32_t style, std::uint32_t ex_style, int id) {
    return create(parent, style, {0, 0, 0, 0}, "", id, ex_style);
}

// Both ranges start as 0 to 0, leaving nothing to scroll until update_scroll_bars finds a page
// larger than the client area.
bool CPageWnd::on_create() {
    set_scroll_range(sb::horz, 0, 0);
    set_scroll_range(sb::vert, 0, 0);
    return true;
}

// The page goes with the window, so an owner that creates the window again must also build or set
// a page again.
void CPageWnd::on_destroy() {
    delete_page();
    Window::on_destroy();
}

// The old page is deleted before the new one is made, so a failed creation leaves the window with
// no page and answers 0. Just the positions are reset here; the ranges follow the page's size at
// the next update_scroll_bars, once content has been added.
int CPageWnd::new_page(Color background, Color light, Color dark, const char* bitmap) {
    delete_page();
    page_ = NewPageObject(bitmap ? bitmap : "", background, light, dark);
    if (is_created()) {
        set_scroll_pos(sb::horz, 0);
        set_scroll_pos(sb::vert, 0);
    }
    return page_ ? 1 : 0;
}

// table_ refers to a table made on page_, so both are cleared together. The item setters then
// answer 0 instead of handing on a table of a deleted page.
void CPageWnd::delete_page() {
    if (page_) DeletePageObject(page_);
    page_ = nullptr;
    table_ = nullptr;
}

// Takes ownership: the page is later freed by delete_page. It must not be the page already held,
// since that one is deleted first. Null leaves the window empty. No table is current afterwards,
// so item setters answer 0 until a make call succeeds.
void CPageWnd::set_page(PageObject* page) {
    delete_page();
    page_ = page;
    if (is_created()) {
        set_scroll_pos(sb::horz, 0);
        set_scroll_pos(sb::vert, 0);
    }
}

int CPageWnd::get_page_width() const { return page_ ? GetPageWidth(page_) : 0; }
int CPageWnd::get_page_height() const { return page_ ? GetPageHeight(page_) : 0; }
int CPageWnd::new_line() { return page_ ? NewLine(page_) : 0; }

// The new table becomes the current one, and later item calls write to it; a table made earlier
// can no longer be reached through this window. If the making fails, table_ is null and those
// calls answer 0.
int CPageWnd::make_table(const Font* font, int rows, int columns, const int* widths) {
    if (!page_) return 0;
    table_ = MakeTable(page_, font_handle(font), rows, columns, widths);
    return table_ ? 1 : 0;
}

int CPageWnd::set_table_item_ex(const Font* font, Color text_color, Color back_color, int first_column,
                                int last_column, int row, int align, int frame, const char* text, int link_kind,
                                const char* link_data) {
    if (!page_ || !table_) return 0;
    return SetTableItemEx(page_, table_, font_handle(font), text_color, back_color, first_column, last_column, row,
                          align, frame, text, link_kind, link_data);
}

int CPageWnd::set_table_item(const Font* font, Color text_color, Color back_color, int column, int row, int align,
                             int frame, const char* text, int link_kind, const char* link_data) {
    if (!page_ || !table_) return 0;
    return SetTableItem(page_, table_, font_handle(font), text_color, back_color, column, row, align, frame, text,
                        link_kind, link_data);
}

// Text goes straight onto the page, so this needs a page but no current table.
int CPageWnd::set_string(const Font* font, const char* text, Color text_color, int link_kind, const char* link_data) {
    if (!page_) return 0;
    return SetString(page_, text, text_color, font_handle(font), link_kind, link_data);
}

int CPageWnd::make_pedigree5_table(const Font* font) {
    if (!page_) return 0;
    table_ = MakePedigree5Table(page_, font_handle(font));
    return table_ ? 1 : 0;
}

int CPageWnd::set_pedigree5_table_item(const Font* font, Color text_color, Color back_color, int index,
                                       const char* text, int link_kind, const char* link_data) {
    if (!page_ || !table_) return 0;
    return SetPedigree5TableItem(page_, table_, font_handle(font), text_color, back_color, index, text, link_kind,
                                 link_data);
}

// The number of runners is not kept here, which is why the item setter takes it again; the caller
// should pass the same number to both.
int CPageWnd::make_quinella_odds_table(const Font* font, int runners) {
    if (!page_) return 0;
    table_ = MakeQuinellaOddsTable(page_, font_handle(font), runners);
    return table_ ? 1 : 0;
}

int CPageWnd::make_wide_odds_table(const Font* font, int runners) {
    if (!page_) return 0;
    table_ = MakeWideOddsTable(page_, font_handle(font), runners);
    return table_ ? 1 : 0;
}

int CPageWnd::make_bquinella_odds_table(const Font* font, int runners) {
    if (!page_) return 0;
    table_ = MakeBQuinellaOddsTable(page_, font_handle(font), runners);
    return table_ ? 1 : 0;
}

int CPageWnd::make_uniquinella_odds_table(const Font* font, int runners) {
    if (!page_) return 0;
    table_ = MakeUniQuinellaOddsTable(page_, font_handle(font), runners);
    return table_ ? 1 : 0;
}

int CPageWnd::make_odds_table2(const Font* font, int count, int list_kind) {
    if (!page_) return 0;
    table_ = MakeOddsTable2(page_, font_handle(font), count, list_kind);
    return table_ ? 1 : 0;
}

// The guard checks that some table is current, not which kind it is. The caller must have made the
// matching kind last, and the same holds for the other odds setters.
int CPageWnd::set_quinella_odds_item_ex(const Font* font, int runners, int first, int second, const char* odds,
                                        Color text_color, Color back_color, int link_kind, const char* link_data) {
    if (!page_ || !table_) return 0;
    return SetQuinellaOddsItemEx(page_, table_, font_handle(font), runners, first, second, odds, text_color,
                                 back_color, link_kind, link_data);
}

int CPageWnd::set_bquinella_odds_item_ex(const Font* font, int runners, int first, int second, const char* odds,
                                         Color text_color, Color back_color, int link_kind, const char* link_data) {
    if (!page_ || !table_) return 0;
    return SetBQuinellaOddsItemEx(page_, table_, font_handle(font), runners, first, second, odds, text_color,
                                  back_color, link_kind, link_data);
}

int CPageWnd::set_uniquinella_odds_item_ex(const Font* font, int runners, int first, int second, const char* odds,
                                           Color text_color, Color back_color, int link_kind,
                                           const char* link_data) {
    if (!page_ || !table_) return 0;
    return SetUniQuinellaOddsItemEx(page_, table_, font_handle(font), runners, first, second, odds, text_color,
                                    back_color, link_kind, link_data);
}

int CPageWnd::set_odds_item2_ex(const Font* font, int reserved, int position, int first, int second, int third,
                                char separator, const char* odds, Color text_color, Color back_color, int link_kind,
                                const char* link_data) {
    if (!page_ || !table_) return 0;
    return SetOddsItem2Ex(page_, table_, font_handle(font), reserved, position, first, second, third, separator,
                          odds, text_color, back_color, link_kind, link_data);
}

// A fixed size of -1 means the page's own size counts. Any other value wins, so a fixed width of
// 800 answers 800 even while no page is held.
int CPageWnd::content_size(int bar) const {
    int fixed = bar == sb::horz ? m_fixedWidth : m_fixedHeight;
    if (fixed != -1) return fixed;
    return bar == sb::horz ? get_page_width() : get_page_height();
}

// The comparison is strict: content of 400 pixels in a client area of 400 does not scroll, content
// of 401 does.
bool CPageWnd::is_scrollable(int bar) const {
    Rect c = client_rect();
    return (bar == sb::horz ? c.width() : c.height()) < content_size(bar);
}

void CPageWnd::update_scroll_bars() {
    if (!page_ || !is_created()) return;
    for (int bar : {sb::horz, sb::vert}) {
        // Read again for each bar, because a change to the horizontal bar may alter the client
        // height that the vertical one is measured against.
        Rect c = client_rect();
        int client = bar == sb::horz ? c.width() : c.height();
        int size = bar == sb::horz ? get_page_width() : get_page_height();
        if (client < size) {
            // The position is read before the range and page change, then put back. With a client
            // height of 300 and a page of 1000, the range is 0 to 1000 and the scroll page 300, so
            // scroll_axis can go as far as 700.
            int pos = std::min(scroll_pos(bar), size);
            set_scroll_page(bar, static_cast<unsigned>(client));
            set_scroll_range(bar, 0, size);
            set_scroll_pos(bar, pos);
        } else {
            set_scroll_range(bar, 0, 0);
            set_scroll_page(bar, 0);
            set_scroll_pos(bar, 0);
        }
    }
}

// Turns a client point into a page point for the link lookups. An axis on which the page fits adds
// no offset; otherwise y 50 at scroll position 320 becomes 370.
Point CPageWnd::to_page_point(Point p) const {
    Rect c = client_rect();
    if (c.width() < get_page_width()) p.x += scroll_pos(sb::horz);
    if (c.height() < get_page_height()) p.y += scroll_pos(sb::vert);
    return p;
}

void CPageWnd::on_size(int type, int cx, int cy) {
    Window::on_size(type, cx, cy);
    update_scroll_bars();
}

void CPageWnd::on_paint() {
    // Constructed before the page check, so that the paint request is also answered when there is
    // no page to draw.
    PaintDC dc(*this);
    if (!page_) return;
    Rect r = dc.paint_rect();
    DrawPage(&dc, r.left, r.top, r.width(), r.height(), scroll_pos(sb::horz), scroll_pos(sb::vert), page_);
}

// Common step for both bars. For line codes pos is a number of lines, for thumb codes it is the
// target position, and page, top and bottom codes ignore it.
void CPageWnd::scroll_axis(int bar, int code, int pos) {
    if (!is_scrollable(bar)) return;
    int lo = 0, hi = 0;
    scroll_range(bar, lo, hi);
    Rect c = client_rect();
    int page = bar == sb::horz ? c.width() : c.height();
    // The last position that still fills the client area: a range end of 1000 with 300 visible
    // gives 700. It is held at 0 or above, which the clamp below needs for valid bounds.
    int top = std::max(hi - page, 0);
    int now = scroll_pos(bar), next = now;
    // A pos of 0, as the keyboard sends, counts as one line. A pos of 3 gives 48 pixels, or 96
    // with Ctrl.
    int step = (ctrl_ ? ctrl_line_px : line_px) * std::max(pos, 1);
    switch (code) {
        case sb::line_up: next = now - step; break;
        case sb::line_down: next = now + step; break;
        // A tiny client area still moves by at least 16 pixels sideways or 1 pixel vertically.
        case sb::page_up: next = now - std::max(page, bar == sb::horz ? line_px : 1); break;
        case sb::page_down: next = now + std::max(page, bar == sb::horz ? line_px : 1); break;
        case sb::thumb_track:
        case sb::thumb_position: next = pos; break;
        case sb::top:
            if (bar == sb::horz) return;
            next = 0;
            break;
        case sb::bottom:
            if (bar == sb::horz) return;
            next = top;
            break;
        default: return;
    }
    // Stops at the ends: from 690 with a top of 700, a 16 pixel step down gives 706 and is cut to
    // 700. A request that changes nothing then returns without scrolling.
    next = std::clamp(next, 0, top);
    if (next == now) return;
    // Content moves against the position: going from 100 to 116 shifts it by -16. The new position
    // is stored before update, since on_paint draws from scroll_pos.
    scroll(bar == sb::horz ? now - next : 0, bar == sb::vert ? now - next : 0);
    set_scroll_pos(bar, next);
    update();
}

void CPageWnd::on_hscroll(int code, int pos, Window*) {
    // Ctrl counts if on_mouse_wheel has set it for this message or if it is held now. It is
    // cleared after the step so that it cannot carry over to the next one.
    ctrl_ = ctrl_ || (current_key_modifiers() & fvirt::control);
    scroll_axis(sb::horz, code, pos);
    ctrl_ = false;
}

void CPageWnd::on_vscroll(int code, int pos, Window*) {
    ctrl_ = ctrl_ || (current_key_modifiers() & fvirt::control);
    scroll_axis(sb::vert, code, pos);
    ctrl_ = false;
}

// Keys become scroll messages and so pass through the same handlers and limits as the bars. Home
// and End act on the vertical bar.
void CPageWnd::on_key_down(unsigned vk, unsigned repeat, unsigned flags) {
    switch (vk) {
        case vk::prior: send(msg::vscroll, sb::page_up); return;
        case vk::next: send(msg::vscroll, sb::page_down); return;
        case vk::end: send(msg::vscroll, sb::bottom); return;
        case vk::home: send(msg::vscroll, sb::top); return;
        case vk::up: send(msg::vscroll, sb::line_up); return;
        case vk::down: send(msg::vscroll, sb::line_down); return;
        case vk::left: send(msg::hscroll, sb::line_left); return;
        case vk::right: send(msg::hscroll, sb::line_right); return;
        default: Window::on_key_down(vk, repeat, flags);
    }
}

bool CPageWnd::on_mouse_wheel(unsigned flags, int delta, Point) {
    Message m = (flags & mk::shift) ? msg::hscroll : msg::vscroll;
    int code = delta > 0 ? sb::line_up : sb::line_down;
    // One message per full 120 of delta and at least one, so 30 still scrolls. A delta of -240
    // with m_wheelStep 3 sends two messages of three lines each, 96 pixels in all without Ctrl.
    int notches = std::max(std::abs(delta) / 120, 1);
    for (int i = 0; i < notches; ++i) {
        // The scroll message cannot carry the key state; the step reads it.
        ctrl_ = (flags & mk::control) != 0;
        send(m, make_wparam(code, m_wheelStep));
    }
    ctrl_ = false;
    return true;
}

void CPageWnd::track_cursor(Point p) {
    if (!page_) return;
    Point at = to_page_point(p);
    // Remembered because on_set_cursor is given no point and has to choose the cursor from the
    // last tracked one.
    over_link_ = IsLinkPoint(page_, at.x, at.y) != 0;
    set_cursor(over_link_ ? page_link_cursor() : Cursor());
}

void CPageWnd::on_mouse_move(unsigned flags, Point p) {
    if (!page_) return;
    track_cursor(p);
    Window::on_mouse_move(flags, p);
}

void CPageWnd::on_rbutton_up(unsigned flags, Point p) {
    if (!page_) return;
    track_cursor(p);
    Window::on_rbutton_up(flags, p);
}

bool CPageWnd::on_set_cursor(Window* w, int hit, Message m) {
    if (w == this && hit == hit_client) {
        // page_ is checked as well, since over_link_ can still be set from a page that has been
        // deleted since the last mouse move.
        set_cursor(over_link_ && page_ ? page_link_cursor() : Cursor());
        return true;
    }
    return Window::on_set_cursor(w, hit, m);
}

// Focus is taken before the link lookup, so a click beside a link also lets the keys scroll. A
// click that hits no link, or has no target window, ends here without reaching the base handler.
void CPageWnd::on_lbutton_down(unsigned flags, Point p) {
    if (!page_) return;
    if (can_scroll()) set_focus();
    Window* to = target();
    if (!to) return;
    Point at = to_page_point(p);
    PageLinkInfo info{};
    if (!GetLinkData(page_, at.x, at.y, &info)) return;
    Handle target = to->handle();
    // The data is copied: the page may be rebuilt by what the message opens.
    // A bet code goes in a zeroed slot of its own, as the receiver reads
    // codes 30 bytes apart.
    LinkText data(info);
    tfpagehost::LinkBusy busy(*this);
    // A kind with no message gives 0 and sends nothing. Otherwise the busy window stays up during
    // the send, except for kinds that need it closed first.
    if (Message m = link_message(info.kind)) {
        if (page_link_busy_first(info.kind)) busy.close();
        // The text belongs to this call and is gone when it returns, so a receiver that wants to
        // keep it must copy it.
        send_message(target, m, reinterpret_cast<WParam>(data.text()), 0);
    }
    // The receiver may have destroyed this window during the send, so the base handler runs just
    // for a window that still exists. The object itself must outlive the call.
    if (is_created()) Window::on_lbutton_down(flags, p);
}

bool CPageWnd::pre_translate_message(const Msg& m) {
    // Tab moves the dialog's focus: the parent decides.
    if (m.message == msg::key_down && m.wparam == vk::tab) {
        Window* p = parent();
        return p ? p->pre_translate_message(m) : false;
    }
    return Window::pre_translate_message(m);
}

LResult CPageWnd::window_proc(Message m, WParam w, LParam l) {
    // Arrow keys are claimed while the window can scroll; otherwise the answer 0 leaves them to
    // the dialog for moving the focus.
    if (m == msg::get_dlg_code) return can_scroll() ? want_arrows : 0;
    return Window::window_proc(m, w, l);
}
