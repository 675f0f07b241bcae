#pragma once
// The windows that show pages of the page-layout library (tfcanvas) and turn
// clicks on their links into the main frame's open messages:
//  - CPageView, the summary pane above the lists of the race-card, result,
//    search-result and statistics frames: up to three pages side by side,
//    links followed on the first only, sent to the program's main window;
//  - CPageWnd, a child window holding one page with its own scroll bars,
//    links sent to a target window its owner names;
//  - CPaintTabCtrl, the tab control of the form views, which erases only
//    what lies outside its display area.
// The main program and the race-day program derive their page windows from
// these. Fonts are window-layer fonts (null: the device's own); texts CP932.
#include <cstdint>
#include <string>

#include "tfcanvas.h"
#include "ui/controls.h"
#include "ui/frame.h"
#include "ui/window.h"

// The links the two windows follow and the message each sends (wParam the
// link's data text, lParam 0).
enum PageLinkKind : int {
    PLK_HORSE = 1,         // WM_OPEN_HORSE
    PLK_JOCKEY = 2,        // WM_OPEN_JOCKEY
    PLK_SIRE = 3,          // WM_OPEN_SIRE
    PLK_RESULT = 4,        // WM_OPEN_RESULT
    PLK_STABLE = 10,       // WM_OPEN_STABLE
    PLK_DENMA = 11,        // WM_OPEN_DENMA
    PLK_DAM = 12,          // WM_FIND_HORSENAME: the offspring of a dam, by her name
    PLK_VOTE_CODE = 13,    // WM_ADD_VOTE: a bet code for the vote list
    PLK_VOTE = 100,        // WM_OPEN_VOTE: the vote dialog (CPageView only)
};

// The message of a link kind in a CPageView (page_view true) or a CPageWnd;
// 0 for a kind the window does not follow.
ui::Message page_link_message(int kind, bool page_view);
// Whether the busy window closes before the message is sent (the vote
// messages open windows of their own).
bool page_link_busy_first(int kind);

// What a click sends: a copy of the link's data text; for a bet code
// (PLK_VOTE_CODE) the code in a zeroed 30-byte slot, since the receiver
// reads codes 30 bytes apart.
class LinkText {
public:
    static constexpr std::size_t slot_size = 30;
    explicit LinkText(const PageLinkInfo& info);
    const char* text() const { return bytes_.data(); }

private:
    std::string bytes_;
};

// The program's cursor over a link (resource 142): a pointing hand with its
// hot spot at (12, 1), made once.
const ui::Cursor& page_link_cursor();

// The table width units (tfcanvas) a text needs in the font: its width /
// (the width of "漢字漢字漢字" / 12 + 1), plus 1.
int text_cell_width(const ui::Font* font, const char* text);

class CPageView : public ui::ScrollView {
public:
    CPageView();
    ~CPageView() override;

    static constexpr int slot_count = 3;
    // The lines of text a wheel's notch moves the page.
    int m_wheelStep = 3;

    // Building, on the current slot.
    void select_page(int slot);
    int current_slot() const { return slot_; }
    int new_page(ui::Color background, ui::Color light, ui::Color dark, const char* bitmap = "");
    void delete_page();
    int get_page_height(int slot) const;
    int get_page_width(int slot) const;
    void update_scroll_sizes();
    int new_line();
    int make_table(const ui::Font* font, int rows, int columns, const int* widths);
    int set_table_item_ex(const ui::Font* font, ui::Color text_color, ui::Color back_color, int first_column,
                          int last_column, int row, int align, int frame, const char* text, int link_kind = 0,
                          const char* link_data = "");
    int set_table_item(const ui::Font* font, ui::Color text_color, ui::Color back_color, int column, int row,
                       int align, int frame, const char* text, int link_kind = 0, const char* link_data = "");
    int set_string(const ui::Font* font, const char* text, ui::Color text_color, int link_kind = 0,
                   const char* link_data = "");

    PageObject* page(int slot) const;
    PageTable* current_table() const { return table_; }

    // The scroll view's sizes; the line step is kept for the arrow keys.
    void set_scroll_sizes(ui::Size total, ui::Size page = {}, ui::Size line = {});
    // What an arrow key scrolls (a wheel's notch: m_wheelStep of them): a
    // line of text in the view's font (its height down, the width of a
    // double-byte character across), or the bar's own line step where that
    // is longer.
    ui::Size key_step() const;

    // The mark of the keyboard: a frame of this width just inside the
    // client's edge, in the system's highlight colour, while the view has
    // the keyboard.
    static constexpr int focus_mark_width = 2;

    void on_initial_update() override;

protected:
    void on_paint() override;
    // What a view draws over its pages on the screen (before the keyboard's
    // frame), in client coordinates; nothing here.
    virtual void paint_over(ui::DC& dc);
    bool on_erase_background(ui::DC& dc) override;
    void on_mouse_move(unsigned flags, ui::Point p) override;
    bool on_set_cursor(ui::Window* w, int hit, ui::Message m) override;
    void on_lbutton_down(unsigned flags, ui::Point p) override;
    void on_key_down(unsigned vk, unsigned repeat, unsigned flags) override;
    bool on_mouse_wheel(unsigned flags, int delta, ui::Point screen) override;
    void on_vscroll(int code, int pos, ui::Window* bar) override;
    void on_hscroll(int code, int pos, ui::Window* bar) override;
    void on_size(int type, int cx, int cy) override;
    void on_set_focus(ui::Window* old) override;
    void on_kill_focus(ui::Window* next) override;
    void on_destroy() override;

private:
    void delete_all();
    bool marked() const;
    void invalidate_mark(ui::Point shift = {});
    void scroll_text_lines(int bar, int direction, int lines);
    PageObject* pages_[slot_count] = {};
    PageTable* table_ = nullptr;
    int slot_ = 0;
    bool over_link_ = false;
    ui::Size line_{};
};

class CPageWnd : public ui::Window {
public:
    CPageWnd();
    ~CPageWnd() override;

    // Makes the window with an empty rectangle; the owner moves it.
    virtual bool Create(ui::Window* parent, std::uint32_t style, std::uint32_t ex_style, int id);

    // The window that receives the link messages (none: links do nothing).
    void set_target(ui::Window* target) { target_ = target ? target->handle() : 0; }
    ui::Window* target() const { return ui::Window::from_handle(target_); }
    // A subclass may decide scrolling by another size than the page's (-1:
    // the page's).
    int m_fixedWidth = -1;
    int m_fixedHeight = -1;
    int m_wheelStep = 3;

    // Building: the page, the current table.
    int new_page(ui::Color background, ui::Color light, ui::Color dark, const char* bitmap = "");
    void delete_page();
    // Takes a page made elsewhere (the window deletes it), in place of its
    // own; null leaves it without a page.
    void set_page(PageObject* page);
    int get_page_width() const;
    int get_page_height() const;
    int new_line();
    int make_table(const ui::Font* font, int rows, int columns, const int* widths);
    int set_table_item_ex(const ui::Font* font, ui::Color text_color, ui::Color back_color, int first_column,
                          int last_column, int row, int align, int frame, const char* text, int link_kind = 0,
                          const char* link_data = "");
    int set_table_item(const ui::Font* font, ui::Color text_color, ui::Color back_color, int column, int row,
                       int align, int frame, const char* text, int link_kind = 0, const char* link_data = "");
    int set_string(const ui::Font* font, const char* text, ui::Color text_color, int link_kind = 0,
                   const char* link_data = "");
    int make_pedigree5_table(const ui::Font* font);
    int set_pedigree5_table_item(const ui::Font* font, ui::Color text_color, ui::Color back_color, int index,
                                 const char* text, int link_kind = 0, const char* link_data = "");
    int make_quinella_odds_table(const ui::Font* font, int runners);
    int make_wide_odds_table(const ui::Font* font, int runners);
    int make_bquinella_odds_table(const ui::Font* font, int runners);
    int make_uniquinella_odds_table(const ui::Font* font, int runners);
    int make_odds_table2(const ui::Font* font, int count, int list_kind);
    int set_quinella_odds_item_ex(const ui::Font* font, int runners, int first, int second, const char* odds,
                                  ui::Color text_color, ui::Color back_color, int link_kind = 0,
                                  const char* link_data = "");
    int set_bquinella_odds_item_ex(const ui::Font* font, int runners, int first, int second, const char* odds,
                                   ui::Color text_color, ui::Color back_color, int link_kind = 0,
                                   const char* link_data = "");
    int set_uniquinella_odds_item_ex(const ui::Font* font, int runners, int first, int second, const char* odds,
                                     ui::Color text_color, ui::Color back_color, int link_kind = 0,
                                     const char* link_data = "");
    int set_odds_item2_ex(const ui::Font* font, int reserved, int position, int first, int second, int third,
                          char separator, const char* odds, ui::Color text_color, ui::Color back_color,
                          int link_kind = 0, const char* link_data = "");
    // Sets the scroll bars from the page; the owner calls it after building.
    void update_scroll_bars();

    // Whether the client is smaller than the content on an axis (sb::horz,
    // sb::vert), and on either.
    bool is_scrollable(int bar) const;
    bool can_scroll() const { return is_scrollable(ui::sb::horz) || is_scrollable(ui::sb::vert); }
    // A client point in page coordinates: the scroll position is added on
    // the axes where the client is smaller than the page.
    ui::Point to_page_point(ui::Point p) const;

    PageObject* page() const { return page_; }
    PageTable* current_table() const { return table_; }

    // A Tab key goes to the parent's pre-translation, so it moves the
    // dialog's focus.
    bool pre_translate_message(const ui::Msg& m) override;

protected:
    bool on_create() override;
    void on_destroy() override;
    void post_nc_destroy() override {}
    void on_size(int type, int cx, int cy) override;
    void on_paint() override;
    void on_hscroll(int code, int pos, ui::Window* bar) override;
    void on_vscroll(int code, int pos, ui::Window* bar) override;
    void on_key_down(unsigned vk, unsigned repeat, unsigned flags) override;
    bool on_mouse_wheel(unsigned flags, int delta, ui::Point screen) override;
    void on_mouse_move(unsigned flags, ui::Point p) override;
    void on_rbutton_up(unsigned flags, ui::Point p) override;
    bool on_set_cursor(ui::Window* w, int hit, ui::Message m) override;
    void on_lbutton_down(unsigned flags, ui::Point p) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;
    // The message a click on a link of the kind sends to the target (0:
    // none); a program with messages of its own answers them here.
    virtual ui::Message link_message(int kind) const { return page_link_message(kind, false); }

private:
    void scroll_axis(int bar, int code, int pos);
    void track_cursor(ui::Point p);
    int content_size(int bar) const;
    PageObject* page_ = nullptr;
    PageTable* table_ = nullptr;
    ui::Handle target_ = 0;
    bool over_link_ = false;
    bool ctrl_ = false;  // Ctrl held for the scroll step in progress
};

// The tab control of the form views: with tabs, only what lies outside the
// display area is erased (button face), so the page under it never flickers.
// The layer's tab control is the bar of tabs over the area it keeps for the
// pages; its form erases on its own DC through erase.
class CPaintTabCtrl : public ui::TabControl {
public:
    using ui::TabControl::TabControl;
    // The tabs and the pages' area, in the parent's client coordinates.
    ui::Rect control_rect() const;
    // Erases the control on a DC of its parent; answers true.
    bool erase(ui::DC& parent_dc);
};
