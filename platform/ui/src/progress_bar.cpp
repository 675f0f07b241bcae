#include "ui/controls.h"

#include <QPainter>
#include <QProgressBar>

#include <algorithm>

#include "control_kinds.h"

namespace ui {

namespace {

// A progress bar drawn as the system draws one: a sunken well and the part
// done filled flat. The style's bar (gradients, rounded ends) costs a
// noticeable share of a long job that moves it often.
class ProgressWidget : public QProgressBar {
public:
    explicit ProgressWidget(QWidget* parent) : QProgressBar(parent) { setTextVisible(false); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPalette& pal = palette();
        const QRect all = rect();
        p.fillRect(all, pal.color(QPalette::Base));
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(all.topLeft(), all.topRight());
        p.drawLine(all.topLeft(), all.bottomLeft());
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(all.bottomLeft(), all.bottomRight());
        p.drawLine(all.topRight(), all.bottomRight());
        const QRect well = all.adjusted(2, 2, -2, -2);
        const long long span = static_cast<long long>(maximum()) - minimum();
        if (span <= 0 || well.width() <= 0) return;
        const long long done = std::clamp<long long>(static_cast<long long>(value()) - minimum(), 0, span);
        const int w = static_cast<int>(well.width() * done / span);
        if (w > 0) p.fillRect(QRect(well.left(), well.top(), w, well.height()), pal.color(QPalette::Highlight));
    }
};

}  // namespace

QWidget* detail::progress_widget(QWidget* parent) { return new ProgressWidget(parent); }

ProgressBar::ProgressBar(Window* parent, const ControlTemplate& t, const Rect& px)
    : Control(ControlKind::progress, parent, t, px) {}
void ProgressBar::set_range(int min, int max) { static_cast<QProgressBar*>(widget())->setRange(min, max); }
void ProgressBar::set_pos(int pos) { static_cast<QProgressBar*>(widget())->setValue(pos); }
void ProgressBar::set_pos_unpainted(int pos) {
    QWidget* w = widget();
    const bool paints = w->updatesEnabled();
    // The bar repaints itself at once when its value changes what it shows.
    if (paints) w->setUpdatesEnabled(false);
    static_cast<QProgressBar*>(w)->setValue(pos);
    if (paints) {
        w->setUpdatesEnabled(true);
        w->update();
    }
}
int ProgressBar::pos() const { return static_cast<QProgressBar*>(widget())->value(); }

}  // namespace ui
