/*
 * Shows a pair of arrow buttons and keeps an integer position for them, which a second window, the
 * buddy, can show as text. A click on an arrow and an arrow key pressed in the buddy both end in
 * step(), which reads the position, asks through a notification, stores the result, rewrites the
 * buddy and then sends scroll messages to the parent. With set_buddy_int the buddy's text is input
 * as well: pos() parses it, so a typed number is where the next step starts.
 */
#include "ui/controls.h"

#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <string>

#include "control_kinds.h"
#include "internal.h"
#include "ui/dialog.h"

namespace ui {

using namespace detail;

namespace {

// The two arrows of a spin button.
class SpinWidget : public QWidget {
public:
    SpinWidget(QWidget* parent, bool horizontal) : QWidget(parent), horizontal_(horizontal) {
        for (auto*& b : arrows_) {
            b = new QToolButton(this);
            b->setAutoRepeat(true);
            b->setFocusPolicy(Qt::NoFocus);
        }
        arrows_[0]->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
        arrows_[1]->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
    }
    QToolButton* up() const { return arrows_[0]; }
    QToolButton* down() const { return arrows_[1]; }

protected:
    void resizeEvent(QResizeEvent*) override {
        int w = width(), h = height();
        if (horizontal_) {
            arrows_[1]->setGeometry(0, 0, w / 2, h);
            // The second half takes the odd pixel: a width of 17 gives 8 and 9, leaving no gap.
            arrows_[0]->setGeometry(w / 2, 0, w - w / 2, h);
        } else {
            arrows_[0]->setGeometry(0, 0, w, h / 2);
            arrows_[1]->setGeometry(0, h / 2, w, h - h / 2);
        }
    }

private:
    bool horizontal_;
    QToolButton* arrows_[2] = {};
};

}  // namespace

QWidget* detail::spin_widget(std::uint32_t low, QWidget* parent) { return new SpinWidget(parent, (low & uds::horz) != 0); }

namespace {

std::string spin_text(int v, bool thousands) {
    // Widened before the negation, because the lowest int has no positive counterpart in int.
    std::string digits = std::to_string(v < 0 ? -static_cast<long long>(v) : static_cast<long long>(v));
    // Working from the right keeps the remaining positions valid: 1234567 gets a comma at 4, then
    // at 1, giving 1,234,567. The sign is added afterwards and is not counted as a digit.
    if (thousands)
        for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), 1, ',');
    return v < 0 ? "-" + digits : digits;
}

// The number a buddy shows: blanks around it, a sign, digits with optional
// thousands separators.
bool parse_spin_text(const std::string& t, long long& out) {
    std::size_t i = 0, n = t.size();
    while (i < n && t[i] == ' ') ++i;
    while (n > i && t[n - 1] == ' ') --n;
    bool neg = false;
    if (i < n && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    if (i >= n) return false;
    long long v = 0;
    for (; i < n; ++i) {
        if (t[i] == ',') continue;
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        // Tested after each digit, so v cannot overflow however long the text is.
        if (v > 0xFFFFFFFFLL) return false;
    }
    out = neg ? -v : v;
    return true;
}

}  // namespace

struct SpinButton::Impl {
    // The system's default range: the up arrow counts down.
    int lower = 100, upper = 0;
    // Mutable because the const pos() stores the number it reads from the buddy.
    mutable int pos = 0;
    // Kept as a handle and looked up at each use; 0 means no buddy.
    Handle buddy = 0;
    QObject* filter = nullptr;
    int lo() const { return std::min(lower, upper); }
    int hi() const { return std::max(lower, upper); }
};

namespace {
// The arrow keys in the buddy step the spin.
class SpinKeys : public QObject {
public:
    SpinKeys(SpinButton* spin, bool horizontal) : spin_(spin), horizontal_(horizontal) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            int k = static_cast<QKeyEvent*>(e)->key();
            int up = horizontal_ ? Qt::Key_Right : Qt::Key_Up, down = horizontal_ ? Qt::Key_Left : Qt::Key_Down;
            if (k == up || k == down) {
                spin_->step(k == up ? 1 : -1);
                // The key is consumed, so the buddy does not act on it too.
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    SpinButton* spin_;
    bool horizontal_;
};
}  // namespace

SpinButton::SpinButton(Window* parent, const ControlTemplate& t, const Rect& px)
    : Control(ControlKind::spin, parent, t, px), impl_(std::make_unique<Impl>()) {
    auto* w = static_cast<SpinWidget*>(widget());
    QObject::connect(w->up(), &QToolButton::clicked, w, [this] { step(1); });
    QObject::connect(w->down(), &QToolButton::clicked, w, [this] { step(-1); });
}

// The key filter points at this object, so it must leave the buddy before the spin is gone.
SpinButton::~SpinButton() {
    // One with no buddy has nothing to undo (and may go on any thread).
    if (impl_->buddy || impl_->filter) set_buddy(nullptr);
    destroy();
}

void SpinButton::set_range(int lower, int upper) {
    expect_ui_thread();
    impl_->lower = lower;
    impl_->upper = upper;
    // A position outside the new range moves to the nearer end; the buddy's text is not rewritten
    // here.
    impl_->pos = std::clamp(impl_->pos, impl_->lo(), impl_->hi());
}

void SpinButton::range(int& lower, int& upper) const {
    lower = impl_->lower;
    upper = impl_->upper;
}

int SpinButton::set_pos(int pos) {
    expect_ui_thread();
    int old = impl_->pos;
    impl_->pos = std::clamp(pos, impl_->lo(), impl_->hi());
    show_in_buddy();
    return old;
}

// Text that does not parse or lies out of range sets the error and leaves the last good position:
// with a range of 0 to 100, "250" changes nothing.
int SpinButton::pos(bool* error) const {
    bool bad = false;
    if ((style() & uds::set_buddy_int) && buddy()) {
        long long v = 0;
        if (parse_spin_text(buddy()->text(), v) && v >= impl_->lo() && v <= impl_->hi()) impl_->pos = static_cast<int>(v);
        else bad = true;
    }
    if (error) *error = bad;
    return impl_->pos;
}

Window* SpinButton::buddy() const { return impl_->buddy ? Window::from_handle(impl_->buddy) : nullptr; }

// Returns the previous buddy. The old filter is taken off before it is deleted, and null only
// detaches. The arrow_keys and alignment styles are read here, so changing them later needs
// another call.
Window* SpinButton::set_buddy(Window* b) {
    expect_ui_thread();
    Window* old = buddy();
    if (old && impl_->filter && old->widget()) old->widget()->removeEventFilter(impl_->filter);
    delete impl_->filter;
    impl_->filter = nullptr;
    impl_->buddy = b ? b->handle() : 0;
    if (!b || !b->widget()) return old;
    std::uint32_t st = style();
    if (st & uds::arrow_keys) {
        impl_->filter = new SpinKeys(this, (st & uds::horz) != 0);
        b->widget()->installEventFilter(impl_->filter);
    }
    if (st & (uds::align_right | uds::align_left)) {
        QRect br = b->widget()->geometry();
        int w = widget()->width();
        if (st & uds::align_right) {
            // The spin is cut out of the buddy's own box: a buddy at x 10, 100 wide, with a 16
            // wide spin puts the spin at 94 and leaves the buddy 84.
            widget()->setGeometry(br.right() + 1 - w, br.y(), w, br.height());
            b->widget()->setGeometry(br.x(), br.y(), br.width() - w, br.height());
        } else {
            widget()->setGeometry(br.x(), br.y(), w, br.height());
            b->widget()->setGeometry(br.x() + w, br.y(), br.width() - w, br.height());
        }
    }
    show_in_buddy();
    return old;
}

void SpinButton::show_in_buddy() {
    expect_ui_thread();
    if (!(style() & uds::set_buddy_int)) return;
    if (Window* b = buddy()) b->set_text(spin_text(impl_->pos, !(style() & uds::no_thousands)));
}

// Returns true only when the position has changed; a disabled spin, a refusal or a clamped step at
// the end of the range gives false.
bool SpinButton::step(int arrows) {
    expect_ui_thread();
    if (arrows == 0 || !enabled()) return false;
    bool error = false;
    long long cur = pos(&error);
    // Toward upper for the up arrow, whichever way the range runs.
    long long dir = impl_->upper >= impl_->lower ? 1 : -1;
    long long target = cur + dir * arrows;
    if (target < impl_->lo() || target > impl_->hi()) {
        if (!(style() & uds::wrap)) target = std::clamp<long long>(target, impl_->lo(), impl_->hi());
        else target = target < impl_->lo() ? impl_->hi() : impl_->lo();
    }
    if (target == cur) return false;
    // Handlers called below may destroy this spin, so the handle is kept in a local and looked up
    // again before members are used.
    Handle self = handle();
    UpDownNotify n;
    n.hdr.code = udn::delta_pos;
    n.pos = static_cast<int>(cur);
    n.delta = static_cast<int>(target - cur);
    // A nonzero answer refuses the step, and nothing has been stored yet.
    if (notify(n.hdr) != 0 || !Window::from_handle(self)) return false;
    // Stored and shown before the scroll messages, so the parent's handler already finds the new
    // position.
    impl_->pos = static_cast<int>(target);
    show_in_buddy();
    if (Window* p = parent()) {
        Message m = (style() & uds::horz) ? msg::hscroll : msg::vscroll;
        p->dispatch(m, make_wparam(sb::thumb_position, impl_->pos), static_cast<LParam>(self));
        if (Window::from_handle(self)) p->dispatch(m, make_wparam(sb::end_scroll, 0), static_cast<LParam>(self));
    }
    return true;
}

}  // namespace ui
