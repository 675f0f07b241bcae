#include "ui/controls.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <functional>

#include "control_kinds.h"
#include "internal.h"

namespace ui {

using namespace detail;

namespace {

// A label whose colours its owner's parent decides before each paint, as
// the system asks with ctl_color_static.
class StaticLabel : public QLabel {
public:
    StaticLabel(QWidget* parent) : QLabel(parent) {}
    Static* owner = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override {
        if (owner) apply_colors();
        const bool fill = autoFillBackground() == false && have_ && !colors_.transparent;
        const bool line = plain_line();
        if (fill || line) {
            QPainter p(this);
            if (fill) p.fillRect(rect(), qc(colors_.background));
            // A plain text that fits on its line: from the layer's glyphs
            // kept a character at a time, where the style would lay it out
            // anew at every paint (the same pen, place and glyphs).
            if (line) {
                QStyleOption opt;
                opt.initFrom(this);
                p.setPen(QPen(opt.palette.brush(foregroundRole()), p.pen().widthF()));
                const QRect painted = e->rect();
                if (draw_line_text(p, contentsRect(), text(), &painted)) return;
            }
        }
        QLabel::paintEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QLabel::mouseReleaseEvent(e);
        if (owner && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) &&
            (owner->is_link() || (owner->style() & ss::notify)))
            clicked();
    }

    // What the label would draw is its text alone, left and top aligned,
    // as the fusion style draws it.
    bool plain_line() const {
        return isEnabled() && textFormat() == Qt::PlainText && frameShape() == QFrame::NoFrame && frameWidth() == 0 &&
               margin() == 0 && indent() <= 0 && !buddy() && layoutDirection() == Qt::LeftToRight &&
               !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) &&
               (alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignLeft &&
               (alignment() & Qt::AlignVertical_Mask) == Qt::AlignTop && !text().isEmpty() &&
               style()->name() == QLatin1String("fusion");
    }

public:
    void apply_colors() {
        Window* p = owner->parent();
        CtlColor c;
        c.text = cc(palette().color(QPalette::WindowText));
        c.background = p ? p->background() : cc(palette().color(QPalette::Window));
        bool got = p && p->dispatch(msg::ctl_color_static, reinterpret_cast<WParam>(&c),
                                    static_cast<LParam>(owner->handle())) != 0;
        if (got == have_ && (!got || (c.text == colors_.text && c.background == colors_.background &&
                                      c.transparent == colors_.transparent)))
            return;
        have_ = got;
        colors_ = c;
        QPalette pal = parentWidget() ? parentWidget()->palette() : palette();
        if (got) pal.setColor(QPalette::WindowText, qc(c.text));
        if (owner->is_link() && !got) pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
        setPalette(pal);
    }
    std::function<void()> clicked = [] {};

    // A progress line changes a few characters at a time: only the glyphs
    // from the first that differs are drawn again.
    void set_line(const QString& s) {
        if (s == text()) return;
        QRect span;
        const bool narrow = isVisible() && updatesEnabled() && plain_line() &&
                            changed_line_span(font(), this, contentsRect(), text(), s, &span);
        if (!narrow) {
            setText(s);
            return;
        }
        // The label marks its whole box itself; this one mark stands instead.
        setAttribute(Qt::WA_UpdatesDisabled, true);
        setText(s);
        setAttribute(Qt::WA_UpdatesDisabled, false);
        update(span);
    }

private:
    bool have_ = false;
    CtlColor colors_;
};

}  // namespace

QWidget* detail::static_widget(std::uint32_t low, QWidget* parent) {
    auto* l = new StaticLabel(parent);
    Qt::Alignment a = Qt::AlignTop;
    if ((low & 3) == ss::center) a |= Qt::AlignHCenter;
    else if ((low & 3) == ss::right) a |= Qt::AlignRight;
    else a |= Qt::AlignLeft;
    if (low & ss::center_image) a = (a & ~Qt::AlignTop) | Qt::AlignVCenter;
    l->setAlignment(a);
    l->setWordWrap((low & 3) != ss::right && !(low & ss::center_image));
    if (low & ss::sunken) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setTextFormat(Qt::PlainText);
    return l;
}

bool detail::set_static_text(QLabel* label, const QString& text) {
    auto* l = dynamic_cast<StaticLabel*>(label);
    if (!l) return false;
    l->set_line(text);
    return true;
}


Static::Static(Window* parent, const ControlTemplate& t, const Rect& px) : Control(ControlKind::static_text, parent, t, px) {
    if (auto* l = dynamic_cast<StaticLabel*>(widget())) {
        l->owner = this;
        l->clicked = [this] { notify_command(stn::clicked); };
    }
    if ((t.style & 0x1F) == ss::icon) static_cast<QLabel*>(widget())->setAlignment(Qt::AlignCenter);
}

void Static::set_icon(const Bitmap* image) {
    icon_ = image;
    auto* l = static_cast<QLabel*>(widget());
    if (image) l->setPixmap(QPixmap::fromImage(image->image()));
    else l->clear();
}

void Static::set_link(bool on) {
    link_ = on;
    auto* l = static_cast<QLabel*>(widget());
    QFont f = l->font();
    f.setUnderline(on);
    l->setFont(f);
    if (on) l->setCursor(Qt::PointingHandCursor);
    else l->unsetCursor();
    refresh_colors();
}

void Static::refresh_colors() {
    if (auto* l = dynamic_cast<StaticLabel*>(widget())) {
        l->apply_colors();
        l->update();
    }
}

}  // namespace ui
