// The jockey comment and next-race memo page: the texts of one race's
// runners (race mode) or of one horse's runs, newest first (horse mode),
// wrapped into blocks that the window draws and scrolls itself.
#include <algorithm>
#include <cstdio>

#include "tfcore/KHorse.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KSeiseki.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/results/result.h"
#include "ui/dc.h"
#include "ui/gdi.h"
#include "win/text.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr Color page_back = rgb(128, 186, 252);
constexpr int max_wrap = 1024;

// The font stays the program's own; callers only borrow it, and get null while there is no
// DeskProgram.
const Font* page_font() {
    DeskProgram* p = desk();
    return p ? p->m_fontGothic9.get() : nullptr;
}

}  // namespace

// Width is counted in bytes, so a double-byte character takes two. With wrap 5, four double-byte
// characters (8 bytes) become two lines of 4 bytes, as a third character would reach 6. The prefix
// is dropped only where the text begins with it, and a text left empty gives no lines.
std::vector<std::string> wrap_text(std::string_view text, int wrap, std::string_view prefix) {
    if (!prefix.empty() && text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
    const std::size_t width = static_cast<std::size_t>(std::max(wrap, 1));
    // A lead byte with nothing after it is no character: it goes.
    text = text.substr(0, win::whole_chars(text, text.size()));
    const char* b = text.data();
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    if (text.size() < width) {
        lines.emplace_back(text);
        return lines;
    }
    std::size_t i = 0;
    // Each pass takes at least one character, even one wider than the width. Without that a
    // double-byte character at width 1 would never move i on and the loop would not end.
    while (i < text.size()) {
        std::size_t start = i, used = 0;
        while (i < text.size() && used < width) {
            std::size_t len = static_cast<std::size_t>(win::char_len(b + i, b + text.size()));
            // A double-byte character that would pass the width waits for
            // the next line (unless the line has nothing yet).
            if (used + len > width && used > 0) break;
            i += len;
            used += len;
        }
        lines.emplace_back(text.substr(start, i - start));
    }
    return lines;
}

std::string comment_title(const KRaceHorse& r) {
    char race[16] = "";
    // A race number above 29 is left out of the title.
    if (r.raceno <= 29) std::snprintf(race, sizeof race, " %dR", r.raceno);
    char b[512];
    // The date is one decimal number: 20071103 is split into 2007, 11 and 3 and printed as
    // "2007/11/03".
    std::snprintf(b, sizeof b, "%4d/%02d/%02d %s%s %s", r.date / 10000, r.date / 100 % 100, r.date % 100,
                  r.kaisai.c_str(), race, r.racename.c_str());
    return b;
}

CRaceCommentPageWnd::CRaceCommentPageWnd() = default;
// The window goes while the object is still of this class; in the base destructor virtual calls
// would no longer reach the overrides here.
CRaceCommentPageWnd::~CRaceCommentPageWnd() { destroy(); }

bool CRaceCommentPageWnd::on_create() {
    if (!CPageWnd::on_create()) return false;
    ScreenDC dc;
    dc.select_font(page_font());
    // Never below 1, so that a block grows with its lines even if the font reports no height.
    line_height_ = std::max(dc.text_metrics().height, 1);
    set_line_width(120);
    return true;
}

// The pixel width is measured from as many '0' as the line has bytes. The extra 14 are 4 left of
// the white box, 6 of padding inside it and 4 right of it, matching draw_block. Only widths change
// here: the height for the new wrapping comes with the next layout().
void CRaceCommentPageWnd::set_line_width(int bytes) {
    wrap_width_ = std::clamp(bytes, 1, max_wrap);
    ScreenDC dc;
    dc.select_font(page_font());
    text_width_ = dc.text_extent(std::string(static_cast<std::size_t>(wrap_width_), '0')).cx;
    content_width_ = text_width_ + 14;
    m_fixedWidth = content_width_;
}

// The sheet is kept as a pointer and read again at each paint, so it must stay alive while the
// page shows it. Mode 0 shows the memos, any other value the comments.
void CRaceCommentPageWnd::set_race(KSeiseki* sheet, int mode) {
    race_ = sheet;
    mode_ = mode;
    layout();
}

// Horse mode takes effect only while race_ is null, since entries() looks at the race first.
void CRaceCommentPageWnd::set_horse(KHorse* horse, int mode) {
    horse_ = horse;
    mode_ = mode;
    layout();
}

// Built anew from the race or horse on each call, so layout, painting and the text export all work
// from the current texts. Runners and runs without a text get no entry.
std::vector<CRaceCommentPageWnd::Entry> CRaceCommentPageWnd::entries() const {
    std::vector<Entry> out;
    if (race_) {
        for (int i = 0; i < race_->gethorsecount(); ++i) {
            KRaceHorse* h = race_->horse(i);
            if (!h) continue;
            std::string text = mode_ ? h->get_rcomment() : h->get_rmemo();
            if (text.empty()) continue;
            out.push_back({{}, wrap_text(text, wrap_width_)});
        }
    } else if (horse_) {
        // The memo form of the prefix ends in "……", the comment form does not; wrap_text removes
        // it from the front of each text.
        std::string prefix = horse_->text[1] + (mode_ ? "" : "……");
        for (int i = horse_->getracecount() - 1; i >= 0; --i) {
            KRaceHorse* h = horse_->race(i);
            // The list ends at a run that is not there.
            if (!h) break;
            std::string text = mode_ ? h->get_rcomment() : h->get_rmemo();
            if (text.empty()) continue;
            out.push_back({comment_title(*h), wrap_text(text, wrap_width_, prefix)});
        }
    }
    return out;
}

std::vector<CRaceCommentPageWnd::Block> CRaceCommentPageWnd::blocks() const { return blocks_of(entries()); }

// With a line height of 12 and one line per entry, race mode puts boxes of height 17 at y 4 and
// 22. Horse mode puts the first title at 4 and its box at 17, then the next title at 36. In race
// mode title_y keeps its default, and on_paint draws a title only when it is 0 or more.
std::vector<CRaceCommentPageWnd::Block> CRaceCommentPageWnd::blocks_of(const std::vector<Entry>& list) const {
    std::vector<Block> out;
    const bool horse = !race_ && horse_;
    int y = 4;
    bool first = true;
    for (const Entry& e : list) {
        Block b;
        if (horse) {
            if (!first) y += 2;
            b.title_y = y;
            y += line_height_ + 1;
        } else if (!first) {
            y += 1;
        }
        b.y = y;
        b.height = static_cast<int>(e.lines.size()) * line_height_ + 5;
        y += b.height;
        out.push_back(b);
        first = false;
    }
    return out;
}

// Computes sizes only; the scroll bars follow in update_scroll_bars, which reads the content sizes
// set here.
void CRaceCommentPageWnd::layout() {
    std::vector<Block> b = blocks();
    // From the top margin of 4 to the last block, then 4 below it.
    content_height_ = b.empty() ? 8 : b.back().y + b.back().height + 4;
    m_fixedHeight = content_height_;
    m_fixedWidth = content_width_;
}

void CRaceCommentPageWnd::update_scroll_bars() {
    if (!is_created()) return;
    for (int bar : {sb::horz, sb::vert}) {
        // Read again for each bar, because showing or hiding the horizontal bar changes the height
        // left for the vertical one.
        Rect c = client_rect();
        int client = bar == sb::horz ? c.width() : c.height();
        int size = bar == sb::horz ? content_width_ : content_height_;
        if (client < size) {
            // The old position is fetched before the range changes and is cut to the new size, in
            // case the content has shrunk.
            int pos = std::min(scroll_pos(bar), size);
            set_scroll_page(bar, static_cast<unsigned>(client));
            set_scroll_range(bar, 0, size);
            set_scroll_pos(bar, pos);
        } else {
            // Content that fits gets an empty range and position 0, so no old offset is left
            // behind.
            set_scroll_range(bar, 0, 0);
            set_scroll_page(bar, 0);
            set_scroll_pos(bar, 0);
        }
    }
}

void CRaceCommentPageWnd::on_size(int type, int cx, int cy) {
    Window::on_size(type, cx, cy);
    update_scroll_bars();
}

void CRaceCommentPageWnd::on_lbutton_down(unsigned flags, Point p) {
    // Only a page that scrolls wants the keys.
    if (can_scroll()) set_focus();
    Window::on_lbutton_down(flags, p);
}

int CRaceCommentPageWnd::draw_block(DC& dc, int y, const std::vector<std::string>& lines, int dx, int dy) {
    // Must stay equal to the height in blocks_of, or boxes would overlap or leave gaps: 3 above
    // the first line and 2 below the last.
    const int h = static_cast<int>(lines.size()) * line_height_ + 5;
    dc.fill_rect({4 - dx, y - dy, text_width_ + 10 - dx, y + h - dy}, sys_color(syscolor::window));
    dc.set_text_color(sys_color(syscolor::window_text));
    int ly = y + 3;
    for (const std::string& l : lines) {
        dc.text_out(8 - dx, ly - dy, l);
        ly += line_height_;
    }
    return h;
}

void CRaceCommentPageWnd::on_paint() {
    PaintDC dc(*this);
    Rect area = dc.paint_rect();
    dc.fill_rect(area, page_back);
    dc.set_text_color(rgb(0, 0, 0));
    dc.set_bk_mode(bk::transparent);
    dc.select_font(page_font());
    const int dx = is_scrollable(sb::horz) ? scroll_pos(sb::horz) : 0;
    const int dy = is_scrollable(sb::vert) ? scroll_pos(sb::vert) : 0;
    // Titles and lines come from the same list the positions are computed from, so index i means
    // the same entry in both.
    std::vector<Entry> list = entries();
    std::vector<Block> at = blocks_of(list);
    for (std::size_t i = 0; i < list.size() && i < at.size(); ++i) {
        if (at[i].title_y >= 0) {
            // Set for each title, because draw_block leaves the window text colour behind.
            dc.set_text_color(rgb(0, 0, 0));
            dc.text_out(5 - dx, at[i].title_y - dy, list[i].title);
        }
        draw_block(dc, at[i].y, list[i].lines, dx, dy);
    }
}

// Appends to lines and returns the size of the whole list, which includes what the caller had in
// it before.
int CRaceCommentPageWnd::get_text(std::vector<std::string>& lines) {
    lines.push_back(mode_ ? "  [騎手コメント]" : "  [次走へのメモ]");
    lines.push_back("");
    bool first = true;
    for (const Entry& e : entries()) {
        if (!first) lines.push_back("");
        first = false;
        // The same test as in blocks_of: titles belong to horse mode only.
        if (!race_ && horse_) lines.push_back("   " + e.title);
        for (const std::string& l : e.lines) lines.push_back("   " + l);
    }
    return static_cast<int>(lines.size());
}

}  // namespace tfdesk
