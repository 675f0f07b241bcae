// The layer's window messages, enumeration, modality, dialogs' own control
// classes, statics, ellipses, printer paper and the template check.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QDateTimeEdit>
#include "win/text.h"

#include <algorithm>
#include <filesystem>

#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "ui/dialog.h"
#include "ui_env.h"

namespace {

using namespace ui;

// Drives the ui layer's windows, dialogs, controls and drawing through real Qt widgets and
// compares what comes out: recorded messages, counted clicks, pixels and page sizes. The fixture
// asks for the shared application before a test runs, since Qt widgets need one. Small subclasses
// hook the layer's virtual methods, note what passes through and mostly hand it on to their base.
// Results that hang on the window system, such as moves and activation, are waited for with a time
// limit, while others are compared at once. Code that must act during do_modal is set up
// beforehand, because that call returns only when the dialog ends.
class LayerTest : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};

// Records the messages of the second stage.
class Watcher : public Window {
public:
    // Destroys the window while this part of the object still exists, so messages sent on the way
    // out still find the overrides and the vector they write to.
    ~Watcher() override { destroy(); }
    // The second value depends on the message: show_window keeps its WParam, activate the low word
    // of its WParam, and the others their LParam.
    std::vector<std::pair<Message, LParam>> seen;
    Size min_track{};
    int count(Message m) const {
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](auto& p) { return p.first == m; }));
    }
    // Searches from the newest entry backwards. It gives -1 when the message never came, which
    // matches none of the values waited for, so a wait goes on until the first one arrives.
    LParam last(Message m) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->first == m) return it->second;
        return -1;
    }

protected:
    LResult window_proc(Message m, WParam w, LParam l) override {
        if (m == msg::show_window) seen.emplace_back(m, static_cast<LParam>(w));
        else if (m == msg::activate) seen.emplace_back(m, lo_word(w));
        else if (m == msg::move || m >= msg::user) seen.emplace_back(m, l);
        // Recording only listens: the message goes on to the base, so the window behaves as it
        // would without the watcher.
        return Window::window_proc(m, w, l);
    }
    void on_get_min_max_info(MinMaxInfo& info) override {
        // Only the minimum is written, and the other limits keep what the caller put in. With the
        // default min_track the minimum is 0 by 0.
        info.min_track_size.x = min_track.cx;
        info.min_track_size.y = min_track.cy;
    }
};

TEST_F(LayerTest, ShowMoveActivateAndTheSizeLimitArriveAsMessages) {
    Watcher a, b;
    // Set before create, so the limit is in place the first time the window asks for it.
    a.min_track = {300, 200};
    ASSERT_TRUE(a.create(nullptr, ws::overlapped | ws::caption, {10, 10, 410, 310}, "a"));
    ASSERT_TRUE(b.create(nullptr, ws::overlapped | ws::caption, {500, 10, 700, 210}, "b"));
    a.show();
    EXPECT_EQ(a.count(msg::show_window), 1);
    EXPECT_EQ(a.last(msg::show_window), 1);
    // The rectangle holds edges, so this asks for 60 by 50 at (40, 50), below the minimum of 300
    // by 200. The position must be taken over while the size is held back.
    a.move({40, 50, 100, 100});
    ASSERT_TRUE(ui_test::app().run_until([&] { return a.last(msg::move) == make_long(40, 50); }, 5000));
    // The limit holds against a smaller size.
    EXPECT_EQ(a.client_rect(), (Rect{0, 0, 300, 200}));
    b.show();
    b.set_focus();
    ASSERT_TRUE(ui_test::app().run_until([&] { return b.last(msg::activate) == wa::active; }, 5000));
    a.set_focus();
    // Both halves stand in one condition because the two windows get their messages separately,
    // and one may arrive before the other.
    ASSERT_TRUE(ui_test::app().run_until(
        [&] { return a.last(msg::activate) == wa::active && b.last(msg::activate) == wa::inactive; }, 5000));
    a.show(sw::hide);
    EXPECT_EQ(a.last(msg::show_window), 0);
}

TEST_F(LayerTest, DescendantsAreReachedWithoutTheirIds) {
    Watcher top, mid, leaf, other;
    ASSERT_TRUE(top.create(nullptr, ws::overlapped, {0, 0, 200, 200}));
    // This window and its own child share id 7, so a lookup by id could not tell them apart. The
    // checks below go by pointer and by each watcher's record.
    ASSERT_TRUE(mid.create(&top, ws::child, {0, 0, 100, 100}, "", 7));
    ASSERT_TRUE(leaf.create(&mid, ws::child, {0, 0, 50, 50}, "", 7));
    ASSERT_TRUE(other.create(&top, ws::child, {100, 0, 200, 100}, "", 9));
    auto kids = top.children();
    // Only direct children are listed, in the order they were created; the leaf belongs to mid and
    // is not among them.
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0], &mid);
    EXPECT_EQ(kids[1], &other);
    top.send_message_to_descendants(msg::user + 3, 0, 11);
    EXPECT_EQ(mid.count(msg::user + 3), 1);
    EXPECT_EQ(leaf.count(msg::user + 3), 1);
    EXPECT_EQ(other.count(msg::user + 3), 1);
    // The sender is not its own descendant, so it gets nothing.
    EXPECT_EQ(top.count(msg::user + 3), 0);
    top.send_message_to_descendants(msg::user + 4, 0, 0, false);
    EXPECT_EQ(leaf.count(msg::user + 4), 0) << "not deep";
    EXPECT_EQ(mid.count(msg::user + 4), 1);
}

#ifndef NDEBUG
// Unlike the other helpers it has no destructor that calls destroy(), so deleting it reaches the
// base destructor with the window still in existence.
class Forgetful : public Window {
protected:
    void on_destroy() override {}
};
TEST_F(LayerTest, ADerivedWindowDeletedWithoutDestroyStopsDebugBuilds) {
    // This style runs the death statement in a freshly started process instead of a plain fork of
    // this one, which matters once the toolkit has threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ui_test::app();
            auto* w = new Forgetful;
            w->create(nullptr, ws::overlapped, {0, 0, 10, 10});
            delete w;
        },
        "deleted without destroy");
}
#endif

// The common base of the dialog tests: 120 by 60 units, with both buttons between x 10 and 50.
// Tests add their own controls from x 60 on, clear of the buttons. Button 300 is the one whose
// clicks are counted.
DialogTemplate small_dialog(int id, std::string_view caption) {
    DialogTemplate t;
    t.id = id;
    t.caption = std::string(caption);
    t.cx = 120;
    t.cy = 60;
    t.controls = {control(1, ControlKind::push_button, "OK", ws::child_visible, 10, 40, 40, 14),
                  control(300, ControlKind::push_button, "押す", ws::child_visible, 10, 10, 40, 14)};
    return t;
}

class Clicks : public Dialog {
public:
    using Dialog::Dialog;
    ~Clicks() override { destroy(); }
    int clicks = 0;
    std::function<void()> on_shown;

protected:
    bool on_init_dialog() override {
        // At this point the dialog is not yet on screen. The zero timer puts the call off until
        // the event loop runs, which for a modal dialog is the loop inside do_modal. With the
        // widget as context, the call is dropped if the widget goes first.
        if (on_shown) QTimer::singleShot(0, widget(), on_shown);
        return Dialog::on_init_dialog();
    }
    bool on_command(int id, int code, Handle h) override {
        // A click on 300 is counted and ends here; other commands, such as those of the OK button,
        // keep the base's handling.
        if (id == 300 && code == bn::clicked) {
            ++clicks;
            return true;
        }
        return Dialog::on_command(id, code, h);
    }
};

TEST_F(LayerTest, AModalDialogBlocksItsOwnerOnlyAndAModelessDesktopDialogStaysUsable) {
    Clicks owner(small_dialog(500, "owner")), desktop(small_dialog(501, "desktop")),
        modal(small_dialog(502, "modal"));
    ASSERT_TRUE(owner.create_modeless(nullptr));
    ASSERT_TRUE(desktop.create_modeless(nullptr));
    owner.show();
    desktop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desktop.widget()));
    // Must be assigned before do_modal, which starts the loop that runs it and does not return
    // until end_dialog is called in here.
    modal.on_shown = [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(modal.widget()));
        // Through the window system, where modality is decided.
        for (Dialog* d : {static_cast<Dialog*>(&desktop), static_cast<Dialog*>(&owner), static_cast<Dialog*>(&modal)}) {
            QWidget* b = d->item(300)->widget();
            // The click is sent to the top-level window, not to the button, so the button's centre
            // has to be mapped into that window's coordinates.
            QTest::mouseClick(b->window()->windowHandle(), Qt::LeftButton, {}, b->mapTo(b->window(), b->rect().center()));
        }
        modal.end_dialog(id::ok);
    };
    EXPECT_EQ(modal.do_modal(&owner), id::ok);
    EXPECT_EQ(desktop.clicks, 1) << "the desktop's modeless dialog takes input";
    EXPECT_EQ(owner.clicks, 0) << "the owner is blocked";
    EXPECT_EQ(modal.clicks, 1);
}

TEST_F(LayerTest, APopupWithoutCaptionOrBorderHasNoFrame) {
    struct Case {
        std::uint32_t style;
        bool frameless;
    };
    // A caption or a thick frame is each enough to keep the frame; only the bare popup loses it.
    const Case cases[] = {{ws::popup, true},
                          {ws::popup | ws::caption | ws::sys_menu, false},
                          {ws::popup | ws::thick_frame, false}};
    for (const Case& c : cases) {
        DialogTemplate t = small_dialog(503, "");
        t.style = c.style;
        Clicks d(t);
        ASSERT_TRUE(d.create_modeless(nullptr));
        EXPECT_EQ((d.widget()->windowFlags() & Qt::FramelessWindowHint) != 0, c.frameless) << std::hex << c.style;
    }
}

TEST_F(LayerTest, ADialogModalToTheProgramBlocksTheDesktopsModelessDialogToo) {
    Clicks owner(small_dialog(500, "owner")), desktop(small_dialog(501, "desktop")),
        modal(small_dialog(502, "modal"));
    ASSERT_TRUE(owner.create_modeless(nullptr));
    ASSERT_TRUE(desktop.create_modeless(nullptr));
    owner.show();
    desktop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desktop.widget()));
    modal.on_shown = [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(modal.widget()));
        for (Dialog* d : {static_cast<Dialog*>(&desktop), static_cast<Dialog*>(&owner), static_cast<Dialog*>(&modal)}) {
            QWidget* b = d->item(300)->widget();
            QTest::mouseClick(b->window()->windowHandle(), Qt::LeftButton, {}, b->mapTo(b->window(), b->rect().center()));
        }
        modal.end_dialog(id::ok);
    };
    // Set before do_modal, so it holds from the moment the dialog opens. The clicks are the same
    // as in the owner-only test, and only the desktop dialog's count differs: 0 instead of 1.
    modal.set_modal_to_program(true);
    EXPECT_EQ(modal.do_modal(&owner), id::ok);
    EXPECT_EQ(desktop.clicks, 0) << "the desktop's modeless dialog is blocked";
    EXPECT_EQ(owner.clicks, 0);
    EXPECT_EQ(modal.clicks, 1);
    // Once it is closed, the desktop's dialog takes input again.
    QWidget* b = desktop.item(300)->widget();
    QTest::mouseClick(b->window()->windowHandle(), Qt::LeftButton, {}, b->mapTo(b->window(), b->rect().center()));
    EXPECT_EQ(desktop.clicks, 1);
}

// A list that sorts itself on a header click and keeps that notification
// from its dialog.
class SortingList : public ListView {
public:
    using ListView::ListView;
    int sorted = 0;

protected:
    bool reflect_notify(NotifyHeader& hdr, LResult& result) override {
        // Returning false lets the notification travel on to the dialog, while true ends it at the
        // control.
        if (hdr.code != lvn::column_click) return false;
        ++sorted;
        result = 0;
        return true;
    }
};

class ListOwner : public Dialog {
public:
    using Dialog::Dialog;
    ~ListOwner() override { destroy(); }
    std::vector<int> codes;

protected:
    LResult on_notify(const NotifyHeader& hdr) override {
        codes.push_back(hdr.code);
        return 0;
    }
};

TEST_F(LayerTest, ADialogMakesItsOwnControlClassWhichSeesItsNotificationsFirst) {
    DialogTemplate t = small_dialog(510, "list");
    // Both lists lie on the same spot. That does no harm here, because the header's signal is
    // emitted directly and no mouse position is involved.
    t.controls.push_back(control(400, ControlKind::list_view, "", ws::child_visible | lvs::report, 60, 4, 56, 50));
    t.controls.push_back(control(401, ControlKind::list_view, "", ws::child_visible | lvs::report, 60, 4, 56, 50));
    ListOwner d(t);
    // Has to come before create_modeless, which makes the controls. Id 401 is not named here and
    // so gets the plain class.
    d.use_control<SortingList>(400);
    ASSERT_TRUE(d.create_modeless(nullptr));
    auto* own = dynamic_cast<SortingList*>(d.item(400));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(d.list_view(400), own) << "still reached as a list view";
    EXPECT_EQ(dynamic_cast<SortingList*>(d.item(401)), nullptr);
    for (int id : {400, 401}) {
        d.list_view(id)->insert_column(0, "馬名", 0, 60);
        emit static_cast<QTreeView*>(d.item(id)->widget())->header()->sectionClicked(0);
    }
    EXPECT_EQ(own->sorted, 1);
    // The whole vector is compared, so a further notification, for instance from inserting the
    // column, would fail the test as well.
    EXPECT_EQ(d.codes, std::vector<int>{lvn::column_click}) << "only the plain list's click reached the dialog";
}

class Painted : public Dialog {
public:
    using Dialog::Dialog;
    ~Painted() override { destroy(); }
    int asked = 0;

protected:
    LResult window_proc(Message m, WParam w, LParam l) override {
        // WParam carries a pointer to the colours to fill in and LParam the handle of the asking
        // control. The message is tested first, so LParam is read as a handle only when it is one.
        if (m == msg::ctl_color_static && Window::from_handle(static_cast<Handle>(l))->id() == 600) {
            ++asked;
            reinterpret_cast<CtlColor*>(w)->text = rgb(255, 0, 0);
            reinterpret_cast<CtlColor*>(w)->background = rgb(0, 255, 0);
            return 1;
        }
        return Dialog::window_proc(m, w, l);
    }
};

// Compares red, green and blue only; the mask drops the alpha byte on both sides.
int count_pixels(const QImage& img, QRgb c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
    return n;
}

TEST_F(LayerTest, StaticsTakeTheirParentsColoursAndShowIcons) {
    DialogTemplate t = small_dialog(520, "static");
    t.controls.push_back(control(600, ControlKind::static_text, "■■■", ws::child_visible, 60, 4, 50, 12));
    t.controls.push_back(control(601, ControlKind::static_text, "", ws::child_visible | ss::icon, 60, 20, 20, 20));
    t.controls.push_back(control(602, ControlKind::static_text, "http://localhost/", ws::child_visible, 60, 44, 50, 10));
    Painted d(t);
    ASSERT_TRUE(d.create_modeless(nullptr));
    d.show();
    auto* text = dynamic_cast<Static*>(d.item(600));
    ASSERT_NE(text, nullptr);
    // Grabbing renders the widget, and that painting is what makes the static ask its parent for
    // colours. The count of requests is therefore checked only afterwards.
    QImage shot = text->widget()->grab().toImage();
    EXPECT_GT(d.asked, 0);
    // A loose bound, as glyph edges may be blended with the ground. The solid squares in the text
    // leave plenty of unmixed red.
    EXPECT_GT(count_pixels(shot, qRgb(255, 0, 0)), 10) << "red text";
    EXPECT_GT(count_pixels(shot, qRgb(0, 255, 0)), 10) << "green ground";

    Bitmap blue(16, 16, rgb(0, 0, 255));
    auto* icon = dynamic_cast<Static*>(d.item(601));
    icon->set_icon(&blue);
    // 16 by 16 is 256, so the icon must appear whole and unscaled.
    EXPECT_EQ(count_pixels(icon->widget()->grab().toImage(), qRgb(0, 0, 255)), 256);

    auto* link = dynamic_cast<Static*>(d.item(602));
    link->set_link(true);
    EXPECT_EQ(link->widget()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(link->widget()->font().underline());
}

TEST_F(LayerTest, EllipseAndPolylineDrawInsideTheirBounds) {
    Bitmap bmp(60, 40, rgb(255, 255, 255));
    ImageDC dc(bmp);
    dc.select_pen(Pen{ps::solid, 1, rgb(0, 0, 0)});
    dc.select_brush(Brush{false, rgb(0, 0, 255)});
    // Right and bottom are exclusive: the shape covers x 10 to 49 and y 10 to 29. Row 30 must
    // therefore stay white, as must row 9 above it.
    dc.ellipse({10, 10, 50, 30});
    const QImage& img = bmp.image();
    EXPECT_EQ(img.pixel(30, 20) & 0xFFFFFF, 0x0000FFu) << "filled inside";
    EXPECT_EQ(img.pixel(11, 11) & 0xFFFFFF, 0xFFFFFFu) << "the corner stays";
    EXPECT_NE(img.pixel(30, 10) & 0xFFFFFF, 0xFFFFFFu) << "the outline touches the top";
    for (int x = 0; x < 60; ++x) {
        EXPECT_EQ(img.pixel(x, 30) & 0xFFFFFF, 0xFFFFFFu) << "bottom lies outside";
        EXPECT_EQ(img.pixel(x, 9) & 0xFFFFFF, 0xFFFFFFu);
    }
    Bitmap b2(20, 20, rgb(255, 255, 255));
    ImageDC d2(b2);
    d2.select_pen(Pen{ps::solid, 1, rgb(255, 0, 0)});
    Point pts[] = {{2, 2}, {12, 2}, {12, 12}};
    // Puts the current position on the bottom row, away from the polyline. The later line_to(19,
    // 19) then runs along row 19 through (5, 19); had polyline moved the position to its end at
    // (12, 12), that pixel would stay white.
    d2.move_to(0, 19);
    d2.polyline(pts, 3);
    const QImage& i2 = b2.image();
    EXPECT_EQ(i2.pixel(2, 2) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFFu);
    EXPECT_EQ(i2.pixel(12, 6) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFFu);
    EXPECT_EQ(i2.pixel(12, 12) & 0xFFFFFF, 0xFFFFFFu) << "the last point is left out, as line_to does";
    d2.line_to(19, 19);
    EXPECT_EQ(i2.pixel(5, 19) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFFu) << "the current position did not move";
}

// Width and height are in millimetres and given upright, also for landscape; the margin applies to
// all four sides.
struct PaperCase {
    double w, h;
    bool landscape;
    double margin;
    const char* pdfinfo_size;  // as pdfinfo prints it
};

class PaperTest : public LayerTest, public testing::WithParamInterface<PaperCase> {};

TEST_P(PaperTest, ThePrinterKeepsTheChosenPaperMarginsAndOrientation) {
    const PaperCase& c = GetParam();
    // The name uses the whole millimetres of the width and the orientation, as in paper_215_l.pdf.
    // Cases that agree in both would write to the same file.
    auto pdf = ui_test::artefact_dir() / ("paper_" + std::to_string(static_cast<int>(c.w)) +
                                          (c.landscape ? "_l" : "_p") + ".pdf");
    PrintSettings s;
    s.pdf_path = pdf.string();
    s.paper_width_mm = c.w;
    s.paper_height_mm = c.h;
    s.landscape = c.landscape;
    s.margin_left_mm = s.margin_top_mm = s.margin_right_mm = s.margin_bottom_mm = c.margin;
    {
        // The device context lives in its own block, so it is gone before pdfinfo reads the file.
        PrinterDC dc(s);
        ASSERT_GT(dc.start_doc("paper"), 0);
        dc.start_page();
        dc.text_out(0, 0, "用紙");
        dc.end_page();
        // The caps report the printable area, not the sheet. For 182 by 257 landscape with margin
        // 10 that is 257 - 20 = 237 across and 182 - 20 = 162 down, within 1 mm.
        double long_side = std::max(c.w, c.h) - 2 * c.margin, short_side = std::min(c.w, c.h) - 2 * c.margin;
        EXPECT_NEAR(dc.device_caps(caps::horz_size), c.landscape ? long_side : short_side, 1.0);
        EXPECT_NEAR(dc.device_caps(caps::vert_size), c.landscape ? short_side : long_side, 1.0);
        dc.end_doc();
    }
    std::string info = ui_test::run("pdfinfo '" + pdf.string() + "'");
    EXPECT_NE(info.find(c.pdfinfo_size), std::string::npos) << info;
}

// The expected sizes are points, 72 to the inch: 257 / 25.4 * 72 is about 728.5 and 182 / 25.4 *
// 72 about 515.9, hence 729 x 516 with the long side first for landscape.
INSTANTIATE_TEST_SUITE_P(Papers, PaperTest,
                         testing::Values(PaperCase{182, 257, true, 10, "729 x 516 pts"},
                                         PaperCase{210, 297, false, 5, "595 x 842 pts (A4)"},
                                         PaperCase{215.9, 279.4, true, 0, "792 x 612 pts (letter)"}),
                         [](const testing::TestParamInfo<PaperCase>& i) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ, so the width is cut to a whole number: 215.9 gives
                             // 215Landscape.
                             return std::to_string(static_cast<int>(i.param.w)) + (i.param.landscape ? "Landscape" : "Portrait");
                         });

TEST_F(LayerTest, EveryTemplateOfTheProjectHasUniqueIdsAndControlsInside) {
    for (const DialogTemplate* t : registered_templates()) {
        auto faults = template_faults(*t);
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(faults.empty()) << faults.front();
    }
    // The check itself catches the faults it is for.
    DialogTemplate bad = small_dialog(900, "bad");
    // Repeats the id of the second button from small_dialog.
    bad.controls.push_back(control(300, ControlKind::edit, "", ws::child_visible, 0, 0, 10, 10));
    // Sticks out on the right only: 100 + 30 = 130 exceeds 120, while 50 + 10 = 60 just reaches
    // the bottom edge, which is allowed.
    bad.controls.push_back(control(301, ControlKind::edit, "", ws::child_visible, 100, 50, 30, 10));
    // Two statics share -1 and must not be reported, since that id marks controls nobody looks up.
    bad.controls.push_back(control(-1, ControlKind::static_text, "a", ws::child_visible, 0, 0, 10, 10));
    bad.controls.push_back(control(-1, ControlKind::static_text, "b", ws::child_visible, 0, 0, 10, 10));
    // 40 + 100 = 140 goes past the height of 60, yet no fault is expected: a combo box's template
    // height includes its dropped list.
    bad.controls.push_back(control(302, ControlKind::combo_box, "", ws::child_visible, 0, 40, 50, 100));
    auto faults = template_faults(bad);
    // Stops the test on another count, as the next lines index both entries. They also fix the
    // order: the repeated id comes first, as its control does.
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0], "dialog 900 control 300: id used twice");
    EXPECT_EQ(faults[1], "dialog 900 control 301: outside the dialog");
}

}  // namespace

