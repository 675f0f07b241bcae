// The page host windows, offscreen: the links each window follows and where
// it sends them, the busy window around the send, the slots of the summary
// view, scrolling, keys and the wheel, and the tab control's erase.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <QString>
#include <QWheelEvent>

#include <cstdio>
#include <string>
#include <vector>

#include "gui_support.h"
#include "tfbase/frame_messages.h"
#include "tflogic/CBusyWnd.h"
#include "tfpagehost/pagehost.h"
#include "ui/app.h"
#include "ui/dc.h"
#include "ui/dialog.h"

namespace {

using namespace ui;

// Records the open messages it receives, with the busy windows alive then.
class Receiver : public Window {
public:
    struct Got {
        Message message;
        std::string data;
        LParam l;
        int busy;
    };
    std::vector<Got> got;
    ~Receiver() override { destroy(); }

protected:
    LResult window_proc(Message m, WParam w, LParam l) override {
        if (m >= WM_OPEN_HORSE && m <= WM_OPEN_BYKIND) {
            got.push_back({m, w ? reinterpret_cast<const char*>(w) : "", l, CBusyWnd::depth()});
            return 1;
        }
        return Window::window_proc(m, w, l);
    }
};

const Color white = rgb(255, 255, 255), grey = rgb(128, 128, 128), black = 0;

// The centre of the page's first link.
Point first_link_centre(PageObject* page) {
    const PageLink* l = GetFirstLink(page);
    if (!l) return {-1, -1};
    return {(l->rect.left + l->rect.right) / 2, (l->rect.top + l->rect.bottom) / 2};
}

void click(Window& w, Point p) { w.send(msg::lbutton_down, mk::lbutton, make_long(p.x, p.y)); }

struct LinkCase {
    int kind;
    Message view;  // what CPageView sends (0: nothing)
    Message wnd;   // what CPageWnd sends
    bool busy;     // the busy window is up during the send
};
const LinkCase link_cases[] = {
    {PLK_HORSE, WM_OPEN_HORSE, WM_OPEN_HORSE, true},
    {PLK_JOCKEY, WM_OPEN_JOCKEY, WM_OPEN_JOCKEY, true},
    {PLK_SIRE, WM_OPEN_SIRE, WM_OPEN_SIRE, true},
    {PLK_RESULT, WM_OPEN_RESULT, WM_OPEN_RESULT, true},
    {PLK_STABLE, WM_OPEN_STABLE, WM_OPEN_STABLE, true},
    {PLK_DENMA, WM_OPEN_DENMA, WM_OPEN_DENMA, true},
    {PLK_DAM, WM_FIND_HORSENAME, WM_FIND_HORSENAME, true},
    {PLK_VOTE_CODE, WM_ADD_VOTE, WM_ADD_VOTE, false},
    {PLK_VOTE, WM_OPEN_VOTE, 0, false},
    {7, 0, 0, false},
};

class DeskPages : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        ASSERT_TRUE(main.create(nullptr, ws::overlapped | ws::caption, {0, 0, 400, 300}, "main"));
        guitest::app().set_main_window(&main);
        ASSERT_TRUE(host.create(nullptr, ws::overlapped | ws::caption | ws::visible, {0, 0, 400, 300}, "host"));
    }
    void TearDown() override {
        guitest::app().set_main_window(nullptr);
        host.destroy();
        main.destroy();
    }
    // A summary view 300 by 100 on the host whose page holds n lines of
    // one short text, its scroll sizes set.
    void summary_of_lines(CPageView& view, int n) {
        int line = 0, column = 0;
        summary_of_text(view, n, 2, line, column);
    }
    // A summary view 300 by 100 whose page holds `lines` lines of one short
    // text, the last one `chars` double-byte characters long. Every line
    // holds one text in the same font, so a line of text is the page's
    // height over its lines; the last line's double-byte characters make
    // the page's width: both measured so, into line and column.
    void summary_of_text(CPageView& view, int lines, int chars, int& line, int& column) {
        ASSERT_TRUE(view.create_view(&host, 0xE900, {0, 0, 300, 100}));
        view.new_page(white, white, grey);
        for (int i = 0; i < lines; ++i) {
            view.new_line();
            std::string text = "要約";
            if (i == lines - 1)
                for (int c = 2; c < chars; ++c) text += "漢";
            view.set_string(nullptr, text.c_str(), black, 0, "");
        }
        view.new_line();
        view.update_scroll_sizes();
        line = view.get_page_height(0) / lines;
        column = view.get_page_width(0) / chars;
        ASSERT_EQ(view.get_page_height(0), line * lines);
        ASSERT_EQ(view.get_page_width(0), column * chars);
        // A 9-point font on a screen of 96 dots per inch is 12 pixels high.
        EXPECT_GE(line, 12);
        EXPECT_GE(column, 12);
    }
    Receiver main;
    Window host;
};

TEST_F(DeskPages, EachLinkKindGoesWhereItsWindowSendsIt) {
    for (const LinkCase& c : link_cases) {
        SCOPED_TRACE(c.kind);
        CPageView view;
        ASSERT_TRUE(view.create_view(&host, 0xE900, {0, 0, 300, 200}));
        ASSERT_EQ(view.new_page(white, white, grey), 1);
        view.new_line();
        view.set_string(nullptr, "リンクの文字", black, c.kind, "2001001");
        view.new_line();
        view.update_scroll_sizes();
        main.got.clear();
        click(view, first_link_centre(view.page(0)));
        if (c.view) {
            ASSERT_EQ(main.got.size(), 1u);
            EXPECT_EQ(main.got[0].message, c.view);
            EXPECT_EQ(main.got[0].data, "2001001");
            EXPECT_EQ(main.got[0].l, 0);
            EXPECT_EQ(main.got[0].busy, c.busy ? 1 : 0);
        } else {
            EXPECT_TRUE(main.got.empty());
        }
        EXPECT_EQ(CBusyWnd::depth(), 0);

        Receiver target;
        ASSERT_TRUE(target.create(nullptr, ws::overlapped, {0, 0, 10, 10}, "target"));
        CPageWnd wnd;
        ASSERT_TRUE(wnd.Create(&host, ws::child | ws::visible, 0, 3357));
        wnd.move({0, 0, 300, 200});
        ASSERT_EQ(wnd.new_page(white, white, grey), 1);
        wnd.new_line();
        wnd.set_string(nullptr, "リンクの文字", black, c.kind, "2001001");
        wnd.new_line();
        wnd.update_scroll_bars();
        click(wnd, first_link_centre(wnd.page()));
        EXPECT_TRUE(main.got.size() <= 1u) << "the window's links go to its target only";
        EXPECT_TRUE(target.got.empty()) << "no target named yet";
        wnd.set_target(&target);
        click(wnd, first_link_centre(wnd.page()));
        if (c.wnd) {
            ASSERT_EQ(target.got.size(), 1u);
            EXPECT_EQ(target.got[0].message, c.wnd);
            EXPECT_EQ(target.got[0].data, "2001001");
            EXPECT_EQ(target.got[0].busy, c.busy ? 1 : 0);
        } else {
            EXPECT_TRUE(target.got.empty());
        }
        EXPECT_EQ(CBusyWnd::depth(), 0);
    }
}

// Fills a slot: a table of label and value rows, laid out right of the
// slots before it (an empty leading column of their width).
void fill_slot(CPageView& view, int slot, int left, const char* title, const char* link) {
    view.select_page(slot);
    view.new_page(white, white, grey);
    view.new_line();
    // Table widths are in units of a twelfth of "漢字漢字漢字" (plus 1).
    ScreenDC measure;
    int unit = measure.text_extent("漢字漢字漢字").cx / 12 + 1;
    int spacer = (left + unit - 1) / unit;
    int widths[] = {spacer, 10};
    view.make_table(nullptr, 4, 2, widths);
    view.set_table_item(nullptr, rgb(255, 255, 255), rgb(2, 117, 250), 1, 0, 1, 1, title);
    view.set_table_item(nullptr, black, white, 1, 1, 0, 1, "中山１１Ｒ", PLK_DENMA, link);
    view.set_table_item(nullptr, black, white, 1, 2, 0, 1, "芝２０００ｍ");
    view.set_table_item(nullptr, rgb(255, 0, 0), white, 1, 3, 2, 1, "１６頭");
    view.new_line();
}

TEST_F(DeskPages, OnlyTheFirstSlotsLinksAreFollowedAndTheSlotsShowSideBySide) {
    CPageView view;
    ASSERT_TRUE(view.create_view(&host, 0xE900, {0, 0, 380, 120}));
    fill_slot(view, 0, 0, "左の頁", "1111111");
    fill_slot(view, 1, view.get_page_width(0), "中の頁", "2222222");
    fill_slot(view, 2, view.get_page_width(1), "右の頁", "3333333");
    view.select_page(5);  // ignored
    EXPECT_EQ(view.current_slot(), 2);
    view.update_scroll_sizes();
    EXPECT_GT(view.get_page_width(1), view.get_page_width(0));
    EXPECT_GT(view.get_page_width(2), view.get_page_width(1));
    for (int slot : {1, 2}) {
        const PageLink* l = GetFirstLink(view.page(slot));
        ASSERT_NE(l, nullptr);
        Point p{(l->rect.left + l->rect.right) / 2, (l->rect.top + l->rect.bottom) / 2};
        PageLinkInfo info{};
        ASSERT_FALSE(GetLinkData(view.page(0), p.x, p.y, &info));
        main.got.clear();
        click(view, p);
        EXPECT_TRUE(main.got.empty()) << "a link of slot " << slot << " is not followed";
    }
    click(view, first_link_centre(view.page(0)));
    ASSERT_EQ(main.got.size(), 1u);
    EXPECT_EQ(main.got[0].data, "1111111");
    // Each page is drawn from the previous page's width on.
    view.invalidate();
    view.update();
    const QImage* img = view.surface();
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(img->save(QString::fromStdString((guitest::artefact_dir("desk") / "page-view-slots.png").string())));
    // Deleting the current page forgets the current table.
    view.select_page(1);
    view.delete_page();
    EXPECT_EQ(view.current_table(), nullptr);
    EXPECT_EQ(view.set_table_item(nullptr, black, white, 0, 0, 0, 0, "x"), 0);
}

TEST_F(DeskPages, APageThatFitsHasNoBarsTakesNoFocusAndWantsNoArrows) {
    CPageWnd wnd;
    ASSERT_TRUE(wnd.Create(&host, ws::child | ws::visible, 0, 3357));
    wnd.move({0, 0, 300, 200});
    wnd.new_page(white, white, grey);
    wnd.new_line();
    wnd.set_string(nullptr, "短い頁", black, 0, "");
    wnd.new_line();
    wnd.update_scroll_bars();
    EXPECT_FALSE(wnd.scroll_bar_visible(sb::horz));
    EXPECT_FALSE(wnd.scroll_bar_visible(sb::vert));
    EXPECT_FALSE(wnd.can_scroll());
    EXPECT_EQ(wnd.send(msg::get_dlg_code), 0);
    Window* before = Window::focus();
    click(wnd, {10, 10});
    EXPECT_EQ(Window::focus(), before);
    // A tall page scrolls: bars, focus on a click, arrows wanted.
    wnd.new_page(white, white, grey);
    for (int i = 0; i < 60; ++i) {
        wnd.new_line();
        wnd.set_string(nullptr, ("行 " + std::to_string(i)).c_str(), black, 0, "");
    }
    wnd.new_line();
    wnd.update_scroll_bars();
    EXPECT_TRUE(wnd.scroll_bar_visible(sb::vert));
    EXPECT_TRUE(wnd.can_scroll());
    EXPECT_EQ(wnd.send(msg::get_dlg_code), 1);
}

TEST_F(DeskPages, TheWheelMovesThreeLinesAndTwiceThatWithCtrl) {
    CPageWnd wnd;
    ASSERT_TRUE(wnd.Create(&host, ws::child | ws::visible, 0, 3357));
    wnd.move({0, 0, 300, 150});
    wnd.new_page(white, white, grey);
    for (int i = 0; i < 100; ++i) {
        wnd.new_line();
        wnd.set_string(nullptr, ("行 " + std::to_string(i)).c_str(), black, 0, "");
    }
    wnd.new_line();
    wnd.update_scroll_bars();
    ASSERT_TRUE(wnd.is_scrollable(sb::vert));
    wnd.send(msg::vscroll, make_wparam(sb::thumb_position, 400));
    ASSERT_EQ(wnd.scroll_pos(sb::vert), 400);
    auto wheel = [&](int delta, unsigned keys) {
        wnd.send(msg::mouse_wheel, make_wparam(static_cast<int>(keys), delta), make_long(10, 10));
    };
    wheel(120, mk::control);
    EXPECT_EQ(wnd.scroll_pos(sb::vert), 400 - 96);
    wheel(120, 0);
    EXPECT_EQ(wnd.scroll_pos(sb::vert), 400 - 96 - 48);
    wheel(-120, 0);
    EXPECT_EQ(wnd.scroll_pos(sb::vert), 400 - 96);
    // Keys: Home and End go to the ends.
    wnd.send(msg::key_down, vk::home);
    EXPECT_EQ(wnd.scroll_pos(sb::vert), 0);
    wnd.send(msg::key_down, vk::end);
    int lo = 0, hi = 0;
    wnd.scroll_range(sb::vert, lo, hi);
    EXPECT_EQ(wnd.scroll_pos(sb::vert), hi - wnd.client_rect().height());
    // A point of the client in page coordinates.
    EXPECT_EQ(wnd.to_page_point({5, 5}).y, 5 + wnd.scroll_pos(sb::vert));
}

// A wheel's notch over the summary, as the window system gives it, moves
// the page three lines of its text (across with Shift, three double-byte
// characters), about what the page windows' 48 pixels are; the bar's own
// arrows keep their pixel.
TEST_F(DeskPages, AWheelNotchMovesTheSummaryThreeLinesOfItsText) {
    CPageView view;
    int line = 0, column = 0;
    ASSERT_NO_FATAL_FAILURE(summary_of_text(view, 60, 60, line, column));
    const int bottom = view.get_page_height(0) - view.client_rect().height();
    const int right_end = view.get_page_width(0) - view.client_rect().width();

    QWidget* const qw = view.widget();
    auto wheel = [&](int delta, Qt::KeyboardModifiers keys) {
        QWheelEvent e(QPointF(20, 20), qw->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta), Qt::NoButton, keys,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(qw, &e);
    };
    struct Case {
        const char* what;
        Point from;
        int delta;
        Qt::KeyboardModifiers keys;
        Point to;
    };
    const Case cases[] = {
        {"a notch down", {0, 0}, -120, Qt::NoModifier, {0, 3 * line}},
        {"two notches in one turn", {0, 0}, -240, Qt::NoModifier, {0, 6 * line}},
        {"a notch up", {0, 10 * line}, 120, Qt::NoModifier, {0, 7 * line}},
        {"up, no further than the top", {0, line}, 120, Qt::NoModifier, {0, 0}},
        {"down, no further than the bottom", {0, bottom - line}, -120, Qt::NoModifier, {0, bottom}},
        {"across with Shift", {0, 0}, -120, Qt::ShiftModifier, {3 * column, 0}},
        {"back with Shift", {right_end, 0}, 120, Qt::ShiftModifier, {right_end - 3 * column, 0}},
    };
    for (const Case& c : cases) {
        view.send(msg::vscroll, make_wparam(sb::thumb_position, c.from.y));
        view.send(msg::hscroll, make_wparam(sb::thumb_position, c.from.x));
        ASSERT_EQ(view.scroll_position(), c.from) << c.what;
        wheel(c.delta, c.keys);
        EXPECT_EQ(view.scroll_position(), c.to) << c.what;
    }

    // The bar's arrows: a pixel each.
    view.send(msg::hscroll, make_wparam(sb::thumb_position, 0));
    view.send(msg::vscroll, make_wparam(sb::thumb_position, 5 * line));
    view.send(msg::vscroll, sb::line_down);
    EXPECT_EQ(view.scroll_position().y, 5 * line + 1);
    view.send(msg::vscroll, sb::line_up);
    view.send(msg::vscroll, sb::line_up);
    EXPECT_EQ(view.scroll_position().y, 5 * line - 1);
    view.update();
    EXPECT_TRUE(qw->grab().toImage().save(
        QString::fromStdString((guitest::artefact_dir("desk") / "summary-after-wheel.png").string())));
}

// The summary with the keyboard is framed, two pixels wide just inside its
// edge, in the system's highlight blue; without it, the page shows to its
// edge. An arrow moves it by a line of text in the view's font (Left and
// Right by a double-byte character), where the bar's own line is a pixel;
// the frame stays at the edge however the page scrolls under it.
TEST_F(DeskPages, TheSummaryWithTheKeyboardIsFramedAndItsArrowsMoveALineOfText) {
    CPageView view;
    int line = 0, column = 0;
    ASSERT_NO_FATAL_FAILURE(summary_of_text(view, 40, 60, line, column));

    const Rect c = view.client_rect();
    ASSERT_LT(c.width(), view.get_page_width(0));
    ASSERT_LT(c.height(), view.get_page_height(0));
    const QRgb blue = qRgb(0, 120, 215), page = qRgb(255, 255, 255);
    struct Probe {
        int x, y;
        bool frame;  // on the frame, else on the page just inside it
        bool ink;    // where the short lines' characters are
    };
    // The texts of the lines in view are short: the right side is page.
    const int right = c.right - 60, middle = c.height() / 2;
    const Probe probes[] = {
        {c.right - 1, middle, true, false}, {c.right - 2, middle, true, false}, {c.right - 3, middle, false, false},
        {right, 0, true, false},            {right, 1, true, false},            {right, 2, false, false},
        {right, c.bottom - 1, true, false}, {right, c.bottom - 2, true, false}, {right, c.bottom - 3, false, false},
        {0, middle, true, true},            {1, middle, true, true},
    };
    auto look = [&](const char* shot, bool framed) {
        SCOPED_TRACE(shot);
        view.update();
        const QImage img = view.widget()->grab().toImage();
        EXPECT_TRUE(img.save(QString::fromStdString((guitest::artefact_dir("desk") / shot).string())));
        for (const Probe& p : probes) {
            if (p.ink && !framed) continue;
            const QRgb want = p.frame && framed ? blue : page;
            EXPECT_EQ(img.pixel(p.x, p.y) & 0xFFFFFF, want & 0xFFFFFF) << p.x << "," << p.y;
        }
    };

    QApplication::setActiveWindow(host.widget());
    guitest::app().process_events();
    look("page-view-without-keyboard.png", false);
    view.set_focus();
    guitest::app().process_events();
    ASSERT_EQ(Window::focus(), &view);
    look("page-view-with-keyboard.png", true);

    view.send(msg::key_down, vk::down);
    EXPECT_EQ(view.scroll_position(), (Point{0, line})) << "Down: a line of text";
    // The frame's bottom rows, moved up with the page, are page again.
    {
        view.update();
        const QImage img = view.widget()->grab().toImage();
        for (int y : {c.bottom - 2 - line, c.bottom - 1 - line})
            EXPECT_EQ(img.pixel(right, y) & 0xFFFFFF, page & 0xFFFFFF) << y;
    }
    look("page-view-with-keyboard-down.png", true);
    view.send(msg::key_down, vk::right);
    EXPECT_EQ(view.scroll_position(), (Point{column, line})) << "Right: a double-byte character";
    look("page-view-with-keyboard-right.png", true);
    view.send(msg::key_down, vk::down);
    EXPECT_EQ(view.scroll_position().y, 2 * line);
    view.send(msg::key_down, vk::up);
    view.send(msg::key_down, vk::left);
    EXPECT_EQ(view.scroll_position(), (Point{0, line}));
    view.send(msg::key_down, vk::up);
    view.send(msg::key_down, vk::up);
    EXPECT_EQ(view.scroll_position(), (Point{0, 0})) << "no further than the top";
    // The bar's own line is still a pixel.
    view.send(msg::vscroll, sb::line_down);
    EXPECT_EQ(view.scroll_position().y, 1);
    view.send(msg::key_down, vk::end);
    const int bottom = view.scroll_position().y;
    EXPECT_EQ(bottom, view.get_page_height(0) - c.height());
    view.send(msg::key_down, vk::down);
    EXPECT_EQ(view.scroll_position().y, bottom) << "no further than the bottom";
    view.send(msg::key_down, vk::up);
    EXPECT_EQ(view.scroll_position().y, bottom - line);

    // The keyboard elsewhere: the frame goes.
    Window other;
    ASSERT_TRUE(other.create(&host, ws::child | ws::visible, {0, 200, 50, 250}));
    other.widget()->setFocusPolicy(Qt::StrongFocus);
    view.send(msg::key_down, vk::home);
    other.set_focus();
    guitest::app().process_events();
    ASSERT_EQ(Window::focus(), &other);
    look("page-view-keyboard-gone.png", false);
}

// A view whose bar steps further than a line of text (the race-day page's
// 36 pixels) keeps its bar's step for the arrows.
TEST_F(DeskPages, ALongerLineOfTheBarIsTheArrowsStep) {
    CPageView view;
    ASSERT_NO_FATAL_FAILURE(summary_of_lines(view, 40));
    view.set_scroll_sizes(view.total_size(), {360, 360}, {36, 36});
    view.send(msg::key_down, vk::down);
    EXPECT_EQ(view.scroll_position().y, 36);
    view.send(msg::key_down, vk::up);
    EXPECT_EQ(view.scroll_position().y, 0);
}

// A parent that sees the keys its children pass up.
class KeyParent : public Window {
public:
    std::vector<WParam> keys;
    ~KeyParent() override { destroy(); }
    bool pre_translate_message(const Msg& m) override {
        if (m.message == msg::key_down) keys.push_back(m.wparam);
        return m.wparam == vk::tab;
    }
};

TEST_F(DeskPages, TabGoesToTheParentSoTheDialogFocusMoves) {
    KeyParent parent;
    ASSERT_TRUE(parent.create(&host, ws::child | ws::visible, {0, 0, 300, 200}));
    CPageWnd wnd;
    ASSERT_TRUE(wnd.Create(&parent, ws::child | ws::visible, 0, 3357));
    Msg tab{wnd.handle(), msg::key_down, vk::tab, 0};
    EXPECT_TRUE(wnd.pre_translate_message(tab)) << "the parent's answer";
    EXPECT_EQ(parent.keys, std::vector<WParam>{vk::tab});
    Msg down{wnd.handle(), msg::key_down, vk::down, 0};
    EXPECT_FALSE(wnd.pre_translate_message(down));
    EXPECT_EQ(parent.keys.size(), 1u) << "other keys take the window's own route";
}

TEST_F(DeskPages, TextCellWidthsGrowWithTheText) {
    int empty = text_cell_width(nullptr, "");
    EXPECT_EQ(empty, 1);
    EXPECT_GT(text_cell_width(nullptr, "漢字漢字漢字漢字"), text_cell_width(nullptr, "漢字"));
    EXPECT_EQ(page_link_message(PLK_VOTE, true), WM_OPEN_VOTE);
    EXPECT_EQ(page_link_message(PLK_VOTE, false), 0u);
    EXPECT_EQ(page_link_message(5, true), 0u);
}

TEST_F(DeskPages, TheTabControlErasesOnlyAroundItsDisplayArea) {
    DialogTemplate t;
    t.cx = 200;
    t.cy = 120;
    t.style = ws::popup | ws::visible;
    t.controls = {control(4992, ControlKind::tab, "", ws::child_visible, 0, 0, 200, 120)};
    Dialog form(t);
    form.use_control<CPaintTabCtrl>(4992);
    ASSERT_TRUE(form.create_modeless(nullptr));
    auto* tabs = dynamic_cast<CPaintTabCtrl*>(form.item(4992));
    ASSERT_NE(tabs, nullptr);
    Rect all = tabs->control_rect();
    ASSERT_FALSE(all.empty());
    Rect whole = form.client_rect();
    const Color red = rgb(255, 0, 0), face = sys_color(syscolor::btn_face);
    {
        Bitmap img(whole.width(), whole.height(), red);
        ImageDC dc(img);
        tabs->erase(dc);
        EXPECT_EQ(dc.pixel((all.left + all.right) / 2, (all.top + all.bottom) / 2), face) << "no tabs: all of it";
    }
    tabs->insert_item(0, "出馬表");
    tabs->insert_item(1, "コメント");
    Rect area = tabs->display_rect();
    Bitmap img(whole.width(), whole.height(), red);
    ImageDC dc(img);
    tabs->erase(dc);
    EXPECT_EQ(dc.pixel((area.left + area.right) / 2, (area.top + area.bottom) / 2), red) << "the pages' area";
    EXPECT_EQ(dc.pixel(all.left + 1, all.top + 1), face) << "the tabs' strip";
    form.destroy();
}

}  // namespace

namespace {

// A page made elsewhere (the race card's horse table) becomes the window's:
// its links are followed, the scroll bars follow its size, the one before
// it is gone, and the window deletes it.
TEST_F(DeskPages, AWindowTakesAPageMadeElsewhere) {
    Receiver target;
    ASSERT_TRUE(target.create(nullptr, ws::overlapped, {0, 0, 10, 10}, "target"));
    CPageWnd wnd;
    ASSERT_TRUE(wnd.Create(&host, ws::child | ws::visible, 0, 3358));
    wnd.move({0, 0, 200, 100});
    wnd.set_target(&target);
    ASSERT_EQ(wnd.new_page(white, white, grey), 1);
    wnd.new_line();
    wnd.set_string(nullptr, "前のページ", black, PLK_HORSE, "2001001");
    wnd.new_line();
    PageObject* page = NewPageObject("", white, white, grey);
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 40; ++i) {
        NewLine(page);
        SetString(page, "新しいページの行", black, 0, PLK_JOCKEY, "01001");
    }
    NewLine(page);
    wnd.set_page(page);
    EXPECT_EQ(wnd.page(), page);
    EXPECT_EQ(wnd.current_table(), nullptr);
    wnd.update_scroll_bars();
    EXPECT_TRUE(wnd.is_scrollable(sb::vert)) << "forty lines in a window of 100 pixels";
    click(wnd, first_link_centre(wnd.page()));
    ASSERT_EQ(target.got.size(), 1u);
    EXPECT_EQ(target.got[0].message, WM_OPEN_JOCKEY);
    EXPECT_EQ(target.got[0].data, "01001");
    wnd.set_page(nullptr);
    EXPECT_EQ(wnd.page(), nullptr);
    EXPECT_FALSE(wnd.is_scrollable(sb::vert) && wnd.get_page_height() > 0);
    wnd.destroy();
    target.destroy();
}

TEST(PageLinkText, ABetCodeGoesInAZeroedSlotOfThirtyBytesOtherTextsAsTheyAre) {
    // The receiver of a bet code reads codes 30 bytes apart.
    PageLinkInfo vote{};
    vote.kind = PLK_VOTE_CODE;
    std::snprintf(vote.data, sizeof vote.data, "%s", "0020080106113010200");
    LinkText code(vote);
    EXPECT_EQ(std::string(code.text(), LinkText::slot_size),
              std::string("0020080106113010200") + std::string(11, '\0'));
    PageLinkInfo horse{};
    horse.kind = PLK_HORSE;
    std::snprintf(horse.data, sizeof horse.data, "%s", "2005100123");
    LinkText name(horse);
    EXPECT_STREQ(name.text(), "2005100123");
}

}  // namespace
