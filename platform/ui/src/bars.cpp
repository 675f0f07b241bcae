/*
 * Implements the bars attached to a frame: a toolbar over a Qt QToolBar, a status bar that paints
 * its own panes, and a bar built from a dialog template. Each create_bar keeps the frame in
 * frame_, creates the bar as its child and registers it with add_bar. Clicks go to the frame as
 * commands, and the answering state comes back on idle_update_cmd_ui, when the toolbar and status
 * bar query the frame about their command ids. The toolbar also writes hover text into the first
 * pane of the frame's status bar. Two free functions save and restore which bars are visible.
 */
#include "ui/bars.h"

#include <QAction>
#include <QCursor>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>

#include "internal.h"
#include "ui/dc.h"
#include "win/registry.h"

namespace ui {

using namespace detail;

namespace {
// The text of a command's string before or after its "\n".
std::string string_part(int id, bool tip) {
    std::string s = res::load_string(id);
    auto nl = s.find('\n');
    // Without a newline the whole string counts as the part before it, so "Open a file\nOpen" has
    // the tip "Open" and "Open a file" alone has an empty one.
    if (nl == std::string::npos) return tip ? std::string() : s;
    return tip ? s.substr(nl + 1) : s.substr(0, nl);
}

// The status bar of a frame, for fly-by texts.
StatusBar* status_bar_of(FrameWnd* f) {
    if (!f) return nullptr;
    for (Window* w : f->children())
        if (auto* s = dynamic_cast<StatusBar*>(w)) return s;
    return nullptr;
}

// Matches on the command id stored in the action's data; the first match wins, and null means no
// such button. Separators are skipped because their unset data would read as id 0.
QAction* action_for(QWidget* bar, int id) {
    for (QAction* a : bar->actions())
        if (!a->isSeparator() && a->data().toInt() == id) return a;
    return nullptr;
}
}  // namespace

// --- toolbar ---------------------------------------------------------------------

ToolBar::~ToolBar() { destroy(); }

QWidget* ToolBar::make_widget(QWidget* parent) {
    auto* t = new QToolBar(parent);
    t->setMovable(false);
    t->setFloatable(false);
    // A starting size only; set_buttons replaces it with the resource's button size.
    t->setIconSize(QSize(16, 15));
    t->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return t;
}

bool ToolBar::create_bar(FrameWnd& frame, int id) {
    frame_ = &frame;
    if (!create(&frame, ws::child | ws::visible, {0, 0, frame.client_rect().width(), 24}, "", id)) return false;
    frame.add_bar(this, FrameWnd::Side::top);
    return true;
}

// Returns false for an unknown resource before touching the bar, so the buttons already there
// stay.
bool ToolBar::load(int resource_id) {
    const ToolbarResource* t = res::toolbar(resource_id);
    if (!t) return false;
    set_buttons(*t);
    return true;
}

// Replaces the whole content of the bar. The widget must exist by now, so create_bar has to come
// first.
void ToolBar::set_buttons(const ToolbarResource& t) {
    auto* bar = static_cast<QToolBar*>(widget());
    bar->clear();
    bar->setIconSize(QSize(t.button_cx, t.button_cy));
    int image = 0;
    // The handlers below capture the handle and look the window up on each signal, so one that no
    // longer names a ToolBar yields null and the signal is ignored.
    Handle self = handle();
    for (int id : t.commands) {
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        QAction* a = bar->addAction(QString());
        a->setData(id);
        if (t.images) {
            const QImage& strip = t.images->image();
            // image counts buttons and not separators, as the strip holds no tile for a separator.
            // With 16 pixel buttons, commands {10, 0, 11} take the tiles at x = 0 and x = 16.
            QRect tile(image * t.button_cx, 0, t.button_cx, t.button_cy);
            // A strip too short for this tile leaves the button without an icon.
            if (strip.rect().contains(tile)) a->setIcon(QIcon(QPixmap::fromImage(strip.copy(tile))));
        }
        ++image;
        a->setToolTip(qs(string_part(id, true)));
        QObject::connect(a, &QAction::triggered, a, [self, id] {
            auto* tb = dynamic_cast<ToolBar*>(Window::from_handle(self));
            if (tb && tb->frame_) tb->frame_->dispatch(msg::command, make_wparam(id, bn::clicked), static_cast<LParam>(self));
        });
        // The fly-by text in the message pane while the mouse is over it.
        QObject::connect(a, &QAction::hovered, a, [self, id] {
            auto* tb = dynamic_cast<ToolBar*>(Window::from_handle(self));
            if (!tb) return;
            if (StatusBar* s = status_bar_of(tb->frame_)) {
                s->set_message(tb->frame_->message_string(id));
                tb->flyby_ = true;
            }
        });
    }
    // The bar takes its size from the new buttons, at least one pixel wide, and recalc_layout then
    // lets the frame arrange itself around the changed height.
    if (auto* bar_widget = static_cast<QToolBar*>(widget()))
        move({0, 0, std::max(bar_widget->sizeHint().width(), 1), bar_widget->sizeHint().height()});
    if (frame_) frame_->recalc_layout();
}

// Separators are counted too, so the result is the upper limit for the index of command_at.
int ToolBar::button_count() const { return static_cast<int>(widget()->actions().size()); }

// Returns 0 for a separator as well as for an index out of range.
int ToolBar::command_at(int index) const {
    auto acts = widget()->actions();
    if (index < 0 || index >= acts.size() || acts[index]->isSeparator()) return 0;
    return acts[index]->data().toInt();
}

bool ToolBar::button_enabled(int id) const {
    QAction* a = action_for(widget(), id);
    return a && a->isEnabled();
}

bool ToolBar::button_checked(int id) const {
    QAction* a = action_for(widget(), id);
    return a && a->isChecked();
}

std::string ToolBar::tip(int id) const {
    QAction* a = action_for(widget(), id);
    return a ? cp(a->toolTip()) : std::string();
}

// Triggers the action itself, so the command takes the same path as a mouse click. A missing or
// disabled button does nothing.
void ToolBar::press(int id) {
    if (QAction* a = action_for(widget(), id); a && a->isEnabled()) a->trigger();
}

void ToolBar::update_cmd_ui(FrameWnd& target) {
    for (QAction* a : widget()->actions()) {
        if (a->isSeparator()) continue;
        CmdUI ui(a->data().toInt());
        route_update(target, ui);
        // A command for which no enabled state was given leaves its button enabled.
        a->setEnabled(ui.enabled().value_or(true));
        if (ui.check()) {
            // Qt ignores setChecked on an action that is not checkable, so this has to come first.
            // Buttons whose command never reports a check state stay plain push buttons.
            a->setCheckable(true);
            a->setChecked(*ui.check() != 0);
        }
    }
}

LResult ToolBar::window_proc(Message m, WParam w, LParam l) {
    if (m == msg::idle_update_cmd_ui) {
        if (frame_) update_cmd_ui(*frame_);
        // The fly-by text lasts while the mouse is over the bar. The mouse
        // is asked for only while there is one: on a real display that is
        // a round trip to the server, and a job that pumps comes here often.
        if (!flyby_) return 0;
        bool over = widget() && widget()->rect().contains(widget()->mapFromGlobal(QCursor::pos()));
        if (StatusBar* s = status_bar_of(frame_); s && !over) {
            // Clearing the flag makes this happen once per hover; otherwise later idle passes
            // would overwrite messages set by others.
            flyby_ = false;
            s->set_idle();
        }
        return 0;
    }
    return Window::window_proc(m, w, l);
}

// --- status bar ------------------------------------------------------------------

namespace {
// The system's idle text and the indicator texts.
constexpr const char* idle_text = "ﾚﾃﾞｨ";
// The program's idle message, or the system's.
std::string idle_message() {
    std::string s = res::load_string(cmd::idle_message);
    return s.empty() ? idle_text : s;
}
// A resource string takes precedence over the built-in text. An id with neither gives an empty
// string, which set_indicators measures as "NUM".
std::string indicator_text(int id) {
    std::string s = res::load_string(id);
    if (!s.empty()) return s;
    switch (id) {
        case cmd::indicator_kana: return "ｶﾅ";
        case cmd::indicator_caps: return "CAP";
        case cmd::indicator_num: return "NUM";
        case cmd::indicator_scrl: return "SCRL";
        default: return {};
    }
}
constexpr int border = 2, gap = 2;
}  // namespace

StatusBar::~StatusBar() { destroy(); }

bool StatusBar::create_bar(FrameWnd& frame, int id) {
    expect_ui_thread();
    frame_ = &frame;
    ScreenDC dc;
    dc.select_font(&Font::gui());
    // Room for one text line, the border above and below, and 4 pixels of padding: a text height
    // of 14 gives 14 + 4 + 4 = 22.
    int h = dc.text_metrics().height + 2 * border + 4;
    set_background(sys_color(syscolor::btn_face));
    if (!create(&frame, ws::child | ws::visible, {0, 0, frame.client_rect().width(), h}, "", id)) return false;
    set_font(&Font::gui(), false);
    frame.add_bar(this, FrameWnd::Side::bottom);
    return true;
}

bool StatusBar::set_indicators(const std::vector<int>& ids) {
    expect_ui_thread();
    // This also drops the controls kept over the old panes, so keep_over_pane must be called after
    // the indicators are set.
    panes_.clear();
    ScreenDC dc;
    dc.select_font(&Font::gui());
    for (int id : ids) {
        Pane p;
        p.id = id;
        if (id == cmd::separator) {
            p.style = sbps::stretch | sbps::no_borders;
        } else {
            std::string t = indicator_text(id);
            // The text is only measured here, not stored; the pane stays blank until update_cmd_ui
            // or set_pane_text fills it.
            p.width = dc.text_extent(t.empty() ? "NUM" : t).cx;
        }
        panes_.push_back(p);
    }
    // Pane 0 is the message pane that set_message and set_idle write to, so it alone starts with
    // the idle text.
    if (!panes_.empty() && panes_[0].id == cmd::separator) panes_[0].text = idle_message();
    place_kept();
    invalidate();
    return true;
}

// Changes id, style and width but keeps the pane's text and its kept control. The width is that of
// the text area; pane_rect adds border and padding.
void StatusBar::set_pane_info(int index, int id, unsigned style, int width) {
    expect_ui_thread();
    if (index < 0 || index >= pane_count()) return;
    auto& p = panes_[static_cast<std::size_t>(index)];
    p.id = id;
    p.style = style;
    p.width = width;
    place_kept();
    invalidate();
}

int StatusBar::pane_id(int index) const { return index >= 0 && index < pane_count() ? panes_[static_cast<std::size_t>(index)].id : 0; }

int StatusBar::command_to_index(int id) const {
    for (int i = 0; i < pane_count(); ++i)
        if (panes_[static_cast<std::size_t>(i)].id == id) return i;
    return -1;
}

void StatusBar::set_pane_text(int index, std::string_view t) {
    expect_ui_thread();
    if (index < 0 || index >= pane_count()) return;
    auto& p = panes_[static_cast<std::size_t>(index)];
    // update_cmd_ui comes here on each idle pass, so unchanged text must not cause a repaint.
    if (p.text == t) return;
    p.text = std::string(t);
    invalidate(pane_rect(index));
}

std::string StatusBar::pane_text(int index) const {
    return index >= 0 && index < pane_count() ? panes_[static_cast<std::size_t>(index)].text : std::string();
}

// Lays out all panes and returns the one asked for, or an empty rectangle for a bad index. In a
// 200 by 22 client area with a stretching pane and fixed widths 20 and 30, the last pane spans x
// 160 to 198, the middle one 130 to 158 and the stretching one 2 to 128.
Rect StatusBar::pane_rect(int index) const {
    Rect c = client_rect();
    if (index < 0 || index >= pane_count()) return {};
    // Fixed panes from the right; the stretching pane takes what is left.
    int right = c.right - border;
    std::vector<Rect> rects(panes_.size());
    int stretch = -1;
    for (int i = pane_count() - 1; i >= 0; --i) {
        const Pane& p = panes_[static_cast<std::size_t>(i)];
        // Only one pane stretches, the rightmost with that style; a further one is laid out by its
        // width like a fixed pane.
        if ((p.style & sbps::stretch) && stretch < 0) {
            stretch = i;
            continue;
        }
        int w = p.width + 2 * border + 4;
        rects[static_cast<std::size_t>(i)] = {right - w, c.top + border, right, c.bottom - border};
        right -= w + gap;
    }
    if (stretch >= 0) {
        int left = c.left + border;
        for (int i = 0; i < stretch; ++i) left = std::max(left, rects[static_cast<std::size_t>(i)].right + gap);
        // When the fixed panes leave no room, the stretching pane gets width zero rather than a
        // negative one.
        rects[static_cast<std::size_t>(stretch)] = {left, c.top + border, std::max(left, right), c.bottom - border};
    }
    return rects[static_cast<std::size_t>(index)];
}

// Stores the control's handle, not a pointer, so no ownership is taken; a null control releases
// the pane.
void StatusBar::keep_over_pane(int index, Window* control) {
    expect_ui_thread();
    if (index < 0 || index >= pane_count()) return;
    panes_[static_cast<std::size_t>(index)].kept = control ? control->handle() : 0;
    place_kept();
}

// Has to run after any change to the panes' geometry. The control is inset by one pixel so that
// the pane's sunken edge stays visible.
void StatusBar::place_kept() {
    for (int i = 0; i < pane_count(); ++i)
        if (Window* w = from_handle(panes_[static_cast<std::size_t>(i)].kept)) w->move(pane_rect(i).inflated(-1, -1));
}

// An empty message shows the built-in idle text, whereas set_idle prefers the program's own.
void StatusBar::set_message(std::string_view t) { set_pane_text(0, t.empty() ? std::string_view(idle_text) : t); }

void StatusBar::set_idle() { set_pane_text(0, idle_message()); }

void StatusBar::on_paint() {
    PaintDC dc(*this);
    dc.select_font(&Font::gui());
    dc.set_bk_mode(bk::transparent);
    dc.set_text_color(sys_color(syscolor::btn_text));
    for (int i = 0; i < pane_count(); ++i) {
        Rect r = pane_rect(i);
        const Pane& p = panes_[static_cast<std::size_t>(i)];
        if (!(p.style & sbps::no_borders)) {
            Rect e = r;
            dc.draw_edge(e, edge::sunken_outer, edge::rect);
        }
        Rect t = r.inflated(-3, 0);
        // no_prefix draws an ampersand as it is instead of underlining the next letter.
        dc.draw_text(p.text, t, dt::left | dt::vcenter | dt::single_line | dt::no_prefix);
    }
}

void StatusBar::on_size(int, int, int) {
    place_kept();
    invalidate();
}

void StatusBar::update_cmd_ui(FrameWnd& target) {
    for (int i = 0; i < pane_count(); ++i) {
        Pane& p = panes_[static_cast<std::size_t>(i)];
        // The message pane has no command behind it, so its text is left to set_message and
        // set_idle.
        if (p.id == cmd::separator) continue;
        CmdUI ui(p.id);
        bool handled = target.on_cmd_msg(p.id, cn::update, &ui);
        bool indicator = p.id == cmd::indicator_kana || p.id == cmd::indicator_caps || p.id == cmd::indicator_num ||
                         p.id == cmd::indicator_scrl;
        // The handler's text comes first. An indicator's own text is looked up afresh because its
        // pane may have been blanked on an earlier pass; other panes keep what they show.
        std::string text = ui.text() ? *ui.text() : indicator ? indicator_text(p.id) : p.text;
        // The lock states are the window system's; where it cannot tell
        // them the indicators stay blank.
        bool shown = handled ? ui.enabled().value_or(true) : !indicator;
        set_pane_text(i, shown ? text : std::string());
        if (handled && ui.text()) p.text = *ui.text();
    }
}

LResult StatusBar::window_proc(Message m, WParam w, LParam l) {
    if (m == msg::idle_update_cmd_ui) {
        if (frame_) update_cmd_ui(*frame_);
        return 0;
    }
    return Window::window_proc(m, w, l);
}

// --- dialog bar ------------------------------------------------------------------

DialogBar::DialogBar(DialogTemplate tpl) : Dialog(std::move(tpl)) {}
DialogBar::~DialogBar() { destroy_in_destructor(typeid(DialogBar)); }

bool DialogBar::create_bar(FrameWnd& frame, FrameWnd::Side side, int id) {
    expect_ui_thread();
    auto& t = const_cast<DialogTemplate&>(dialog_template());
    // Style and id must be in the template before create_modeless builds the window from it.
    t.style = ws::child | ws::visible;
    t.id = id;
    frame_ = &frame;
    if (!create_modeless(&frame)) return false;
    frame.add_bar(this, side);
    return true;
}

// The frame gets clicks first, and one it handles does not reach the dialog. Other notifications
// and unhandled clicks take the dialog's normal route.
bool DialogBar::on_command(int id, int code, Handle control) {
    if (code == bn::clicked && frame_ && frame_->on_cmd_msg(id, cn::command, nullptr)) return true;
    return Dialog::on_command(id, code, control);
}

// --- bar state -------------------------------------------------------------------

void save_bar_state(const std::vector<Window*>& bars, std::string_view section) {
    for (Window* b : bars) {
        if (!b || !b->is_created()) continue;
        std::string entry = "Bar" + std::to_string(b->id());
        // isHidden tells whether the bar itself was hidden, so a shown bar still saves as 1 while
        // its frame is not on screen. A bar with id 5 is written as Bar5 with the value
        // "Visible=1".
        std::string value = std::string("Visible=") + (b->widget()->isHidden() ? "0" : "1");
        win::write_profile_string(section, entry.c_str(), value.c_str());
    }
}

void load_bar_state(FrameWnd& frame, const std::vector<Window*>& bars, std::string_view section) {
    expect_ui_thread();
    for (Window* b : bars) {
        // Bars not yet created are skipped, so this has to run after their create_bar. The entry
        // names must match those save_bar_state writes, which ties a saved state to the bar's id.
        if (!b || !b->is_created()) continue;
        std::string v = win::get_profile_string(section, "Bar" + std::to_string(b->id()));
        // Only a whole, known value counts; anything else leaves the default.
        if (v == "Visible=0") frame.show_bar(b, false);
        else if (v == "Visible=1") frame.show_bar(b, true);
    }
}

}  // namespace ui
