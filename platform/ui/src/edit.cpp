/*
 * Wraps a Qt line edit or plain text edit, chosen by the multiline style, as one edit control with
 * the system's styles and notifications. The constructor turns style bits into widget settings and
 * connects the text signals, which lead to enforce_limit and to en::change for the parent.
 * adjusting_ is set while enforce_limit rewrites the text, so that its own change neither starts
 * another cut nor sends a second notification.
 */
#include "ui/controls.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

#include <algorithm>

#include "control_kinds.h"
#include "internal.h"
#include "ui/dialog.h"
#include "ui/menu.h"
#include "win/text.h"

namespace ui {

using namespace detail;

namespace {

// A one-line edit. Read-only, it asks its owner's parent for colours with
// ctl_color_static before each paint, as the system asks for a read-only
// edit; a parent that answers decides its text and background.
class EditLine : public QLineEdit {
public:
    EditLine(QWidget* parent) : QLineEdit(parent) {}
    Edit* owner = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override {
        if (owner) apply_colors();
        QLineEdit::paintEvent(e);
    }

private:
    void apply_colors() {
        Window* p = owner->parent();
        bool got = false;
        CtlColor c;
        if (isReadOnly() && p) {
            c.text = cc(base_.color(QPalette::Text));
            c.background = cc(base_.color(QPalette::Base));
            got = p->dispatch(msg::ctl_color_static, reinterpret_cast<WParam>(&c),
                              static_cast<LParam>(owner->handle())) != 0;
        }
        // Runs at each paint, and setPalette can ask for another one, so nothing is set while the
        // answer is unchanged. base_ is taken afresh only when no parent colours are in force;
        // otherwise they would be kept as the widget's own.
        if (got == have_ && (!got || (c.text == colors_.text && c.background == colors_.background))) return;
        if (!have_) base_ = palette();
        have_ = got;
        colors_ = c;
        QPalette pal = base_;
        if (got) {
            pal.setColor(QPalette::Text, qc(c.text));
            pal.setColor(QPalette::Base, qc(c.background));
        }
        setPalette(pal);
    }
    QPalette base_ = palette();
    bool have_ = false;
    CtlColor colors_;
};

}  // namespace

QWidget* detail::edit_widget(std::uint32_t low, QWidget* parent) {
    if (low & es::multiline) return new QPlainTextEdit(parent);
    return new EditLine(parent);
}

Edit::Edit(Window* parent, const ControlTemplate& t, const Rect& px) : Control(ControlKind::edit, parent, t, px) {
    std::uint32_t low = t.style & 0xFFFF;
    if (auto* line = dynamic_cast<EditLine*>(widget())) line->owner = this;
    if (auto* e = qobject_cast<QLineEdit*>(widget())) {
        if (low & es::password) e->setEchoMode(QLineEdit::Password);
        e->setReadOnly(low & es::read_only);
        // The two lowest bits are one field for alignment, so they are compared as a number and
        // not tested singly.
        if ((low & 3) == es::right) e->setAlignment(Qt::AlignRight);
        else if ((low & 3) == es::center) e->setAlignment(Qt::AlignHCenter);
        if (low & es::number)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        // textEdited comes only from the user's editing, so a one-line text set by the program is
        // not cut. The multi-line edit has only textChanged and is cut after either.
        QObject::connect(e, &QLineEdit::textEdited, e, [this] { enforce_limit(); });
        QObject::connect(e, &QLineEdit::textChanged, e, [this] {
            if (!adjusting_) notify_command(en::change);
        });
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(widget())) {
        pe->setReadOnly(low & es::read_only);
        // In a dialog Tab goes on to the next control; Ctrl+Tab types the tab.
        pe->setTabChangesFocus(dynamic_cast<Dialog*>(parent) != nullptr);
        // A Tab stop only by its template (a theory's description is none).
        if (!(t.style & ws::tab_stop)) pe->setFocusPolicy(Qt::ClickFocus);
        QObject::connect(pe, &QPlainTextEdit::textChanged, pe, [this] {
            if (adjusting_) return;
            enforce_limit();
            notify_command(en::change);
        });
    }
}

// Returning true ends the key here. A read-only edit, or one where Tab already types a tab, leaves
// it to Control.
bool Edit::pre_translate_message(const Msg& m) {
    auto* pe = qobject_cast<QPlainTextEdit*>(widget());
    // Before a sheet or a form above turns its pages on it.
    if (pe && pe->tabChangesFocus() && !pe->isReadOnly() && m.message == msg::key_down && m.wparam == vk::tab &&
        current_key_modifiers() == fvirt::control) {
        pe->insertPlainText(QStringLiteral("\t"));
        return true;
    }
    return Control::pre_translate_message(m);
}

// The limit counts bytes of text(), not characters; 0 or less means none. Text already present is
// not cut until the next change.
void Edit::set_limit(int bytes) {
    expect_ui_thread();
    limit_ = std::max(bytes, 0);
}

void Edit::enforce_limit() {
    if (limit_ <= 0 || adjusting_) return;
    std::string t = text();
    if (static_cast<int>(t.size()) <= limit_) return;
    adjusting_ = true;
    // With a limit of 5 and characters of two bytes each, 4 bytes stay.
    set_text(t.substr(0, win::whole_chars(t, static_cast<std::size_t>(limit_))));  // never splits a character
    if (auto* e = qobject_cast<QLineEdit*>(widget())) e->end(false);
    adjusting_ = false;
}

void Edit::set_read_only(bool on) {
    if (auto* e = qobject_cast<QLineEdit*>(widget())) e->setReadOnly(on);
    if (auto* e = qobject_cast<QPlainTextEdit*>(widget())) e->setReadOnly(on);
}

bool Edit::read_only() const {
    if (auto* e = qobject_cast<QLineEdit*>(widget())) return e->isReadOnly();
    if (auto* e = qobject_cast<QPlainTextEdit*>(widget())) return e->isReadOnly();
    return false;
}

// Positions count QString units, unlike the bytes of set_limit. A negative start clears the
// selection, and an end that is negative or too large means the end of the text: for "abc", (0,
// -1) selects from 0 with length 3.
void Edit::set_sel(int start, int end) {
    if (auto* e = qobject_cast<QLineEdit*>(widget())) {
        int len = static_cast<int>(e->text().size());
        if (start < 0) {
            e->deselect();
            return;
        }
        if (end < 0 || end > len) end = len;
        e->setSelection(start, end - start);
    }
}

}  // namespace ui
