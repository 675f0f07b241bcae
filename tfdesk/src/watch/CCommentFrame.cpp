// The comment search window (kind 21): the summary page, the page of the
// block's rows with their links and wrapped comments, 次を検索 and printing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/watch/comment_search.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/outside.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/code_table.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "ui/menu.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/text.h"

namespace tfdesk {

using namespace ui;

// --- wrapping and texts -------------------------------------------------------------

namespace {

// Marks that stay at a line's end (closing) or go to the next line's start
// (opening); the ASCII double quote is both.
const char* const closing_wide[] = {"】", "』", "」", "］", "”", "）", "｝", "、", "。", "，", "．"};
const char* const opening_wide[] = {"【", "『", "「", "［", "“", "（", "｛"};
constexpr const char closing_narrow[] = "\xA3])}\xA4\xA1,.\"";
constexpr const char opening_narrow[] = "\xA2[({\"";

// n is the character's length in bytes. A two-byte character is compared with the first two bytes
// of each wide literal, so those literals must be two bytes long in the narrow encoding. The NUL
// test is needed because strchr also finds the terminating NUL and would report it as a mark.
bool is_mark(const char* p, int n, const char* const* wide, std::size_t wide_count, const char* narrow) {
    if (n == 2) {
        for (std::size_t i = 0; i < wide_count; ++i)
            if (std::memcmp(p, wide[i], 2) == 0) return true;
        return false;
    }
    return n == 1 && *p != '\0' && std::strchr(narrow, *p) != nullptr;
}
bool is_closing(const char* p, int n) {
    return is_mark(p, n, closing_wide, std::size(closing_wide), closing_narrow);
}
bool is_opening(const char* p, int n) {
    return is_mark(p, n, opening_wide, std::size(opening_wide), opening_narrow);
}

// Reads a fixed-width field that may lack its NUL: the copy ends at the NUL or at the width. Only
// ASCII blanks are cut from the end, and a Shift_JIS trail byte is never 0x20, so no character is
// split.
std::string trimmed(const char* p, std::size_t width) {
    std::string s(p, strnlen(p, width));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

const Color black = rgb(0, 0, 0), white = rgb(255, 255, 255), blue = rgb(0, 0, 255), navy = rgb(20, 47, 126),
            page_blue = rgb(128, 186, 252), grey = rgb(128, 128, 128);

const Font* p_gothic9() {
    DeskProgram* p = desk();
    return p ? p->m_fontPGothic9.get() : nullptr;
}
const Font* gothic9() {
    DeskProgram* p = desk();
    return p ? p->m_fontGothic9.get() : nullptr;
}

const char* type_name(int type) { return type == 1 ? "メモ" : "コメント"; }

}  // namespace

// Splits the text by bytes without cutting a character. With a width of 4, "abc(def" gives "abc"
// and "(def": "abc(" would fit, but the opening mark moves on. "abcd)ef" gives "abcd)" and "ef",
// so a line can be longer than the width. An empty text gives no lines.
std::vector<std::string> wrap_comment(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* pos = begin;
    while (pos < end) {
        if (static_cast<std::size_t>(end - pos) <= width) {
            lines.emplace_back(pos, end);
            break;
        }
        // Whole characters while they fit; the starts of those kept.
        std::vector<const char*> starts;
        const char* p = pos;
        while (p < end) {
            int n = win::char_len(p, end);
            if (static_cast<std::size_t>(p + n - pos) > width) break;
            starts.push_back(p);
            p += n;
        }
        // Closing marks stay on the line, past the width too.
        while (p < end) {
            int n = win::char_len(p, end);
            // The ASCII double quote passes this test and the opening test below as well, so one
            // taken here as the last character goes to the next line after all.
            if (!is_closing(p, n)) break;
            starts.push_back(p);
            p += n;
        }
        const char* line_end = p;
        // Opening marks at its end go to the next line.
        std::size_t k = starts.size();
        // Double-byte text cannot be read backwards reliably, so the saved starts are used: the
        // next start, or line_end, gives each character's length. Several opening marks in a row
        // all move.
        while (k > 0) {
            const char* s = starts[k - 1];
            const char* e = k < starts.size() ? starts[k] : line_end;
            if (!is_opening(s, static_cast<int>(e - s))) break;
            --k;
        }
        // k is 0 when the line holds nothing but opening marks, or nothing at all. Moving every
        // mark on would leave an empty line and no progress, so they stay.
        const char* cut = k == 0 ? line_end : (k < starts.size() ? starts[k] : line_end);
        // A width below one character still takes one a line.
        if (cut == pos) cut = pos + win::char_len(pos, end);
        lines.emplace_back(pos, cut);
        pos = cut;
    }
    return lines;
}

// The race code is read by position: 2 digits of place, 4 of year, 2 each of month, day and race
// number. "052024052611" gives 2024年 5月26日 and 11Ｒ, with the place name looked up for 5.
// comment_lines() cuts off the leading blank.
std::string comment_heading(const _tagCOMMENTFINDREC& r) {
    const char* code = r.RACECD;
    char place[64] = "";
    bool known = code[0] >= '0' && code[0] <= '9' && code[1] >= '0' && code[1] <= '9' &&
                 get_ncode2val(5, mui(code, 2), place, sizeof place) == 0 && place[0];
    char text[160];
    std::snprintf(text, sizeof text, " %d年%2d月%2d日 %d回%s%d日%2dＲ　", mui(code + 2, 4), mui(code + 6, 2),
                  mui(code + 8, 2), mui(r.KAI, 2), known ? place : "？？", mui(r.KAISAI, 2), mui(code + 10, 2));
    return text;
}

// Cuts on a character boundary at 32 bytes or before, for the value column of the summary table;
// the printed summary has the text in full.
std::string summary_search_text(const std::string& text) { return text.substr(0, win::whole_chars(text, 32)); }

// The dates are yyyymmdd numbers: 20240526 / 10000 is 2024, 20240526 / 100 % 100 is 5 and 20240526
// % 100 is 26.
std::string comment_period_text(int from, int to) {
    char text[96];
    std::snprintf(text, sizeof text, "%d年%2d月%2d日～%d年%2d月%2d日", from / 10000, from / 100 % 100, from % 100,
                  to / 10000, to / 100 % 100, to % 100);
    return text;
}

// --- the page of the rows ---------------------------------------------------------

CCommentPageWnd::CCommentPageWnd() = default;
CCommentPageWnd::~CCommentPageWnd() { destroy(); }

// Draws the rows and keeps only the pointer to them, not a copy. They must live until the next
// fill(), because comment_lines() reads them again for printing. A null pointer counts as no rows.
// Both members are set before new_page(), so they hold even when that fails and 0 is returned.
int CCommentPageWnd::fill(const _tagCOMMENTFINDREC* rows, int count) {
    rows_ = rows;
    count_ = rows ? count : 0;
    if (!new_page(white, white, grey)) return 0;
    const Font* font = gothic9();
    new_line();
    set_string(font, " ", black);
    new_line();
    for (int i = 0; i < count_; ++i) {
        const _tagCOMMENTFINDREC& r = rows_[i];
        std::string race(r.RACECD, 12), horse(r.UMACD, 7);
        set_string(font, comment_heading(r).c_str(), blue, PLK_RESULT, race.c_str());
        set_string(font, " ", black);
        set_string(font, trimmed(r.KBAMEI, sizeof r.KBAMEI).c_str(), blue, PLK_HORSE, horse.c_str());
        for (const std::string& line : wrap_comment(trimmed(r.COMMENT, sizeof r.COMMENT))) {
            new_line();
            set_string(font, " ", black);
            set_string(font, line.c_str(), black);
        }
        new_line();
        set_string(font, " ", black);
        new_line();
    }
    return 1;
}

// The plain-text counterpart of fill() for printing, with the same wrapping but no links. It
// appends, so the summary has to be in lines already.
void CCommentPageWnd::comment_lines(std::vector<std::string>& lines) const {
    lines.push_back("  [コメント]");
    for (int i = 0; i < count_; ++i) {
        const _tagCOMMENTFINDREC& r = rows_[i];
        std::string heading = comment_heading(r).substr(1);
        lines.push_back("  " + heading + "  " + trimmed(r.KBAMEI, sizeof r.KBAMEI));
        for (const std::string& line : wrap_comment(trimmed(r.COMMENT, sizeof r.COMMENT))) lines.push_back("  " + line);
        lines.push_back(" ");
    }
}

// --- the frame ---------------------------------------------------------------------

CCommentFrame::CCommentFrame() {
    map_command(ID_COMMENT_NEXT, [this] { next_block(); });
    // 印刷 is the view's, whichever pane is active.
    map_command(cmd::file_print, [this] {
        if (view_ && view_->is_created()) print_view(*view_, "コメント検索");
    });
}

CCommentFrame::~CCommentFrame() { destroy(); }

const _tagCOMMENTFINDREC* CCommentFrame::rows() const {
    return rows_ ? reinterpret_cast<const _tagCOMMENTFINDREC*>(block_.data()) : nullptr;
}

// Stores the conditions, starts the search and reads the first block. m_count must be set before
// fetch(), which sizes its buffer by it. The result is false when the search cannot start, fails
// or finds nothing.
bool CCommentFrame::open(const CommentFindConditions& c) {
    m_kind = 21;
    m_key.clear();
    m_type = c.type;
    m_count = c.count;
    m_from = c.from;
    m_to = c.to;
    m_text = c.text;
    char from[16], to[16];
    std::snprintf(from, sizeof from, "%d", c.from);
    std::snprintf(to, sizeof to, "%d", c.to);
    if (open_comment_search(search_, from, to, c.type, c.text.c_str()) < 0) return false;
    if (fetch() <= 0) return false;
    m_title = "コメント検索";
    return true;
}

// Reads the next rows, m_count at most, from where search_ stands. The result is the number of
// rows, 0 when there are no more or the buffer cannot be allocated, or negative on failure. A
// local buffer replaces block_ only on success, so after a 0 or a failure the page still points at
// valid rows. With m_count 30 and 12 rows left, the block shrinks to 12 records.
int CCommentFrame::fetch() {
    std::vector<char> block;
    try {
        block.resize(static_cast<std::size_t>(std::max(m_count, 1)) * sizeof(_tagCOMMENTFINDREC));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    int n = find_comment_block(search_, block.data(), std::max(m_count, 1));
    if (n <= 0) return n;
    block.resize(static_cast<std::size_t>(n) * sizeof(_tagCOMMENTFINDREC));
    block_ = std::move(block);
    rows_ = n;
    return n;
}

void CCommentFrame::next_block() {
    int n = 0;
    {
        CBusyWnd busy(this);
        n = fetch();
    }
    if (n < 0) {
        desk_message(this, "コメントの検索に失敗しました。", "", win::mb_ok | win::mb_iconwarning);
        return;
    }
    if (n == 0) {
        desk_message(this, "既に最後まで検索されています。", "", win::mb_ok);
        return;
    }
    if (CPageView* top = summary_view()) {
        fill_summary(*top);
        top->update_scroll_sizes();
        top->invalidate();
    }
    // The page still points into the block that fetch() has just replaced, so it must be given the
    // new rows here.
    if (view_) view_->show_block(rows(), rows_);
}

void CCommentFrame::summary_lines(std::vector<std::string>& lines) const {
    lines.push_back("コメント検索");
    lines.push_back(" ");
    lines.push_back("  検索文字列：" + m_text);
    lines.push_back("　検索期間　：" + comment_period_text(m_from, m_to));
    char text[128];
    // The rows of the block, as the screen says.
    std::snprintf(text, sizeof text, "  検索データ：%s  検索数：%d件", type_name(m_type), rows_);
    lines.push_back(text);
    lines.push_back("");
}

std::unique_ptr<ViewBase> CCommentFrame::make_form_view() {
    auto v = std::make_unique<CCommentView>();
    view_ = v.get();
    return v;
}

// Runs again after each further block, as the count shown is the current block's, and so begins
// page 0 anew each time.
void CCommentFrame::fill_summary(CPageView& view) {
    const Font* font = p_gothic9();
    view.select_page(0);
    if (!view.new_page(page_blue, white, navy)) return;
    view.new_line();
    static const int two[] = {11, 32}, four[] = {11, 10, 11, 9};
    if (view.make_table(font, 1, 2, two)) {
        view.set_table_item(font, white, navy, 0, 0, 0, 2, "検索文字列");
        view.set_table_item(font, black, white, 1, 0, 0, 2, summary_search_text(m_text).c_str());
    }
    view.new_line();
    if (view.make_table(font, 1, 2, two)) {
        view.set_table_item(font, white, navy, 0, 0, 0, 2, "検索期間");
        view.set_table_item(font, black, white, 1, 0, 0, 2, comment_period_text(m_from, m_to).c_str());
    }
    view.new_line();
    if (view.make_table(font, 1, 4, four)) {
        char count[32];
        std::snprintf(count, sizeof count, "%d件", rows_);
        view.set_table_item(font, white, navy, 0, 0, 0, 2, "検索データ");
        view.set_table_item(font, black, white, 1, 0, 0, 2, type_name(m_type));
        view.set_table_item(font, white, navy, 2, 0, 0, 2, "検索数");
        view.set_table_item(font, black, white, 3, 0, 2, 2, count);
    }
    view.new_line();
}

void CCommentFrame::release_object() {
    block_.clear();
    rows_ = 0;
    view_ = nullptr;
}

// The block is an untyped pointer, so block_type is checked before the cast. Null is returned for
// a wrong or missing block and for a search that failed or found no rows.
FramePtr open_comment_find(const OpenRequest& request) {
    if (request.block_type != BlockType::comment_search || !request.block) return nullptr;
    register_comment_images();
    auto frame = std::make_unique<CCommentFrame>();
    if (!frame->open(*static_cast<const CommentFindConditions*>(request.block))) return nullptr;
    return frame;
}

// --- the view ----------------------------------------------------------------------

namespace {

DialogTemplate view_template() {
    DialogTemplate t;
    t.id = CCommentView::IDD;
    t.style = ws::child;
    t.cx = 300;
    t.cy = 200;
    t.controls = {control(CCommentView::IDC_TAB, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 300, 200)};
    return t;
}
const DialogTemplate comment_view_tpl = view_template();
// Objects in one file are initialised from top to bottom, so the template must stay above its
// registration.
const TemplateRegistration comment_view_reg(comment_view_tpl);

}  // namespace

CCommentView::CCommentView() : PrintJobView(comment_view_tpl) { use_control<CPaintTabCtrl>(IDC_TAB); }

CCommentView::~CCommentView() {
    // The page is a child of this form and is destroyed first, while its parent still exists.
    page_.destroy();
    destroy();
}

CCommentFrame* CCommentView::frame() const {
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<CCommentFrame*>(w)) return f;
    return nullptr;
}

// Builds the page once; a later call returns at the is_created() test. The tab gets its size and
// its item before display_rect() is asked, since that area depends on both, and the page is filled
// before it is shown.
void CCommentView::on_initial_update() {
    TabControl* tc = tab(IDC_TAB);
    if (!tc || page_.is_created()) return;
    // The form does not scroll: the tab fills it.
    tc->place(client_rect());
    tc->insert_item(0, "コメント");
    if (!page_.Create(this, ws::child | ws::vscroll | ws::hscroll | ws::tab_stop, ws::ex_client_edge, IDC_PAGE)) return;
    page_.move(tc->display_rect());
    Application* app = Application::instance();
    page_.set_target(app ? app->main_window() : nullptr);
    CCommentFrame* f = frame();
    page_.fill(f ? f->rows() : nullptr, f ? f->row_count() : 0);
    page_.update_scroll_bars();
    page_.show(sw::show);
}

void CCommentView::show_block(const _tagCOMMENTFINDREC* rows, int count) {
    // Nothing is lost before the page exists: on_initial_update() takes the rows from the frame
    // itself.
    if (!page_.is_created()) return;
    page_.fill(rows, count);
    page_.update_scroll_bars();
    page_.invalidate();
}

void CCommentView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    TabControl* tc = tab(IDC_TAB);
    if (!tc) return;
    tc->place({0, 0, cx, cy});
    if (page_.is_created()) {
        page_.move(tc->display_rect());
        page_.update_scroll_bars();
    }
}

LResult CCommentView::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_TAB && hdr.code == tcn::sel_change) {
        TabControl* tc = tab(IDC_TAB);
        if (page_.is_created()) page_.show(tc && tc->cur_sel() == 0 ? sw::show : sw::hide);
        return 0;
    }
    return FormView::on_notify(hdr);
}

// Collects the text anew for each print: the list is cleared so that a second print does not
// repeat the first, then come the summary and the rows. The rows are left out only when a tab
// after the first is selected; no selection (-1) counts as the first. The lines must be complete
// before prepare_printing() is called.
bool CCommentView::on_prepare_printing(PrintInfo& info) {
    CCommentFrame* f = frame();
    if (!f) return false;
    job_.lines.clear();
    f->summary_lines(job_.lines);
    TabControl* tc = tab(IDC_TAB);
    if (!tc || tc->cur_sel() <= 0) page_.comment_lines(job_.lines);
    job_.grid = nullptr;
    return prepare_printing(info, this);
}

// --- the icon ------------------------------------------------------------------------

void register_comment_images() {
    // Both comment windows call this when they open; after the first call the image is found here
    // and not drawn again.
    if (res::image(174)) return;
    auto b = std::make_shared<Bitmap>(16, 16, white);
    ImageDC dc(*b);
    dc.select_pen(Pen{ps::solid, 1, rgb(0, 0, 160)});
    dc.select_brush(Brush{false, rgb(255, 250, 200)});
    dc.rectangle({2, 1, 14, 15});
    for (int y = 4; y < 14; y += 3) {
        dc.move_to(4, y);
        dc.line_to(12, y);
    }
    res::add_image(174, b);
}

}  // namespace tfdesk
