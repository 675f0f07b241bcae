#include "ui/controls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <vector>

#include "control_kinds.h"
#include "internal.h"
#include "ui/dialog.h"

namespace ui {

using namespace detail;

namespace {

// Non-auto buttons report the click and leave the state to their owner.
class FixedRadio : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override {}
};
class FixedCheck : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {}
};

// A check box or radio button with the look of a push button.
class PushLike : public QPushButton {
public:
    PushLike(QWidget* parent, bool fixed) : QPushButton(parent), fixed_(fixed) { setCheckable(true); }

protected:
    void nextCheckState() override {
        if (!fixed_) QPushButton::nextCheckState();
    }

private:
    bool fixed_;
};

// The dialog whose keys a push button follows: the outermost dialog around
// it up to its top-level window, stopping at a window that is no dialog and
// no control (a form view's own, not its frame's); a property page's
// buttons follow its sheet. Null outside dialogs.
QWidget* dialog_scope(const QWidget* button) {
    QWidget* scope = nullptr;
    for (QWidget* w = button->parentWidget(); w; w = w->parentWidget()) {
        if (Window* win = Window::from_widget(w); win && win->widget() == w) {
            if (dynamic_cast<Dialog*>(win)) scope = w;
            else if (!dynamic_cast<Control*>(win)) break;
        }
        if (w->isWindow()) break;
    }
    return scope;
}

// Shows one push button of a dialog as its default: the one given, or with
// null the dialog's own (made with bs::def_push_button).
void show_as_default(QWidget* scope, QPushButton* chosen) {
    std::vector<QPushButton*> buttons;
    for (QPushButton* b : scope->findChildren<QPushButton*>())
        if (b->property("turfora_push").toBool() && dialog_scope(b) == scope) buttons.push_back(b);
    if (!chosen)
        for (QPushButton* b : buttons)
            if (b->property("turfora_default").toBool()) {
                chosen = b;
                break;
            }
    for (QPushButton* b : buttons)
        if (b != chosen && b->isDefault()) b->setDefault(false);
    if (chosen && !chosen->isDefault()) chosen->setDefault(true);
}

// A push button, as a dialog's are on the system: while it has the focus
// it takes Enter and shows itself as the default; when the focus goes on
// to a control that is no push button, the dialog's own default shows
// again (and takes Enter, from the dialog).
class PushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && dialog_scope(this)) {
            if (isEnabled()) click();
            return;
        }
        QPushButton::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        if (e->reason() != Qt::PopupFocusReason)
            if (QWidget* scope = dialog_scope(this)) show_as_default(scope, this);
        QPushButton::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        // Another window made active leaves the look as it is, as on the
        // system; the focus comes back here with it.
        if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
            if (QWidget* scope = dialog_scope(this)) show_as_default(scope, nullptr);
        QPushButton::focusOutEvent(e);
    }
};

bool non_auto(ControlKind kind, std::uint32_t style) {
    std::uint32_t type = style & 0xF;
    return (kind == ControlKind::radio_button || kind == ControlKind::check_box || kind == ControlKind::push_button) &&
           (type == bs::radio_button || type == bs::check_box);
}

}  // namespace

QWidget* detail::button_widget(ControlKind kind, std::uint32_t low, QWidget* parent) {
    std::uint32_t type = low & 0xF;
    if (kind == ControlKind::group_box || type == bs::group_box) return new QGroupBox(parent);
    bool fixed = non_auto(kind, low);
    bool radio_type = kind == ControlKind::radio_button || type == bs::radio_button || type == bs::auto_radio_button;
    bool check_type = kind == ControlKind::check_box || type == bs::check_box || type == bs::auto_check_box;
    if ((low & bs::push_like) && (radio_type || check_type)) {
        // Drawn as a button that stays down while checked.
        auto* b = new PushLike(parent, fixed);
        b->setProperty("turfora_radio", radio_type);
        return b;
    }
    if (kind == ControlKind::check_box || type == bs::check_box || type == bs::auto_check_box)
        return fixed ? new FixedCheck(parent) : new QCheckBox(parent);
    if (kind == ControlKind::radio_button || type == bs::radio_button || type == bs::auto_radio_button)
        return fixed ? new FixedRadio(parent) : new QRadioButton(parent);
    if (type != bs::push_button && type != bs::def_push_button) {
        auto* b = new QPushButton(parent);
        b->setAutoDefault(false);
        return b;
    }
    auto* b = new PushButton(parent);
    b->setAutoDefault(false);
    b->setProperty("turfora_push", true);
    b->setProperty("turfora_default", type == bs::def_push_button);
    b->setDefault(type == bs::def_push_button);
    return b;
}

void detail::set_default_button(QWidget* dialog, QWidget* button) {
    std::vector<QPushButton*> buttons;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->property("turfora_push").toBool() && dialog_scope(b) == dialog) buttons.push_back(b);
    for (QPushButton* b : buttons) b->setProperty("turfora_default", b == button);
    // A focused push button stays the one drawn as the default.
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    if (focused && std::find(buttons.begin(), buttons.end(), focused) == buttons.end()) focused = nullptr;
    show_as_default(dialog, focused);
}

// Check boxes and radio buttons ask their parent for colours before each
// paint with ctl_color_static, as the system asks: a parent that answers
// decides the text colour and, unless transparent, the background.
namespace {
class ButtonColors : public QObject {
public:
    ButtonColors(QAbstractButton* b, Button* owner) : QObject(b), button_(b), owner_(owner) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Before the first paint (the background is filled before the
        // paint event), and again before each paint.
        if (o == button_ && (e->type() == QEvent::Show || e->type() == QEvent::Paint)) {
            if (apply() && e->type() == QEvent::Paint) button_->update();
        }
        return false;
    }

private:
    // True when the colours changed.
    bool apply() {
        Window* p = owner_->parent();
        if (!have_) base_ = button_->palette();
        CtlColor c;
        c.text = cc(base_.color(QPalette::WindowText));
        c.background = p ? p->background() : cc(base_.color(QPalette::Window));
        bool got = p && p->dispatch(msg::ctl_color_static, reinterpret_cast<WParam>(&c),
                                    static_cast<LParam>(owner_->handle())) != 0;
        if (got == have_ && (!got || (c.text == colors_.text && c.background == colors_.background &&
                                      c.transparent == colors_.transparent)))
            return false;
        have_ = got;
        colors_ = c;
        QPalette pal = base_;
        if (got) {
            pal.setColor(QPalette::WindowText, qc(c.text));
            pal.setColor(QPalette::ButtonText, qc(c.text));
            if (!c.transparent) {
                pal.setColor(QPalette::Window, qc(c.background));
                pal.setColor(QPalette::Button, qc(c.background));
            }
        }
        button_->setAutoFillBackground(got && !c.transparent);
        button_->setPalette(pal);
        return true;
    }
    QAbstractButton* button_;
    Button* owner_;
    QPalette base_;
    bool have_ = false;
    CtlColor colors_;
};
}  // namespace

Button::Button(Window* parent, const ControlTemplate& t, const Rect& px) : Control(t.kind, parent, t, px) {
    if (auto* b = qobject_cast<QAbstractButton*>(widget())) {
        QObject::connect(b, &QAbstractButton::clicked, b, [this] { notify_command(bn::clicked); });
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) b->installEventFilter(new ButtonColors(b, this));
    }
}

int Button::check() const {
    auto* b = qobject_cast<QAbstractButton*>(widget());
    return b && b->isChecked() ? 1 : 0;
}

void Button::set_check(int state) {
    auto* b = qobject_cast<QAbstractButton*>(widget());
    if (!b) return;
    // An exclusive group never lets its checked button go by itself; the
    // system's radio buttons can all be off.
    QButtonGroup* g = b->group();
    if (!state && g && g->exclusive() && b->isChecked()) {
        g->setExclusive(false);
        b->setChecked(false);
        g->setExclusive(true);
        return;
    }
    b->setChecked(state != 0);
}

bool Button::is_radio() const {
    return qobject_cast<QRadioButton*>(widget()) != nullptr || widget()->property("turfora_radio").toBool();
}

bool Button::is_auto() const { return !non_auto(kind(), style() & 0xFFFF); }

void Button::click() {
    if (auto* b = qobject_cast<QAbstractButton*>(widget())) b->click();
}

}  // namespace ui
