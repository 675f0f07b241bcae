/*
 * Wraps a QSlider as a control that reports to its parent with scroll messages. What the user does
 * reaches the parent through the connected signals, while range and position set by the program
 * stay silent. The slider alone holds both values.
 */
#include "ui/controls.h"

#include <QSlider>

#include "control_kinds.h"
#include "internal.h"

namespace ui {

using namespace detail;

QWidget* detail::track_bar_widget(std::uint32_t low, QWidget* parent) {
    return new QSlider((low & tbs::vert) ? Qt::Vertical : Qt::Horizontal, parent);
}

TrackBar::TrackBar(Window* parent, const ControlTemplate& t, const Rect& px) : Control(ControlKind::track_bar, parent, t, px) {
    auto* s = static_cast<QSlider*>(widget());
    bool vert = (t.style & tbs::vert) != 0;
    s->setTickPosition((t.style & tbs::no_ticks) ? QSlider::NoTicks : QSlider::TicksBelow);
    auto tell = [this, vert](int code, int pos) {
        if (Window* p = this->parent())
            p->dispatch(vert ? msg::vscroll : msg::hscroll, make_wparam(code, pos), static_cast<LParam>(handle()));
    };
    // Qt emits this before the value changes, so pos() still gives the old value here. A step
    // sends 0 as its position, and end_track follows once the value is new; a step at the end of
    // the range changes nothing and brings no end_track.
    QObject::connect(s, &QAbstractSlider::actionTriggered, s, [s, tell](int action) {
        switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: tell(tb::line_down, 0); break;
            case QAbstractSlider::SliderSingleStepSub: tell(tb::line_up, 0); break;
            case QAbstractSlider::SliderPageStepAdd: tell(tb::page_down, 0); break;
            case QAbstractSlider::SliderPageStepSub: tell(tb::page_up, 0); break;
            case QAbstractSlider::SliderMove:
                // The wheel also arrives as SliderMove, but without a drag; it is reported by
                // end_track alone.
                if (s->isSliderDown()) tell(tb::thumb_track, s->sliderPosition());
                break;
            default: break;
        }
    });
    QObject::connect(s, &QAbstractSlider::sliderReleased, s, [s, tell] { tell(tb::thumb_position, s->sliderPosition()); });
    QObject::connect(s, &QAbstractSlider::valueChanged, s, [s, tell](int) {
        if (!s->isSliderDown()) tell(tb::end_track, 0);
    });
}

void TrackBar::set_range(int min, int max) {
    // A narrower range can move the value: 80 becomes 50 when the range turns to 0..50. Unblocked,
    // that would reach the parent as end_track.
    QSignalBlocker b(widget());
    static_cast<QSlider*>(widget())->setRange(min, max);
}
int TrackBar::range_min() const { return static_cast<QSlider*>(widget())->minimum(); }
int TrackBar::range_max() const { return static_cast<QSlider*>(widget())->maximum(); }
void TrackBar::set_pos(int pos) {
    QSignalBlocker b(widget());
    static_cast<QSlider*>(widget())->setValue(pos);
}
int TrackBar::pos() const { return static_cast<QSlider*>(widget())->value(); }
void TrackBar::set_tic_freq(int freq) { static_cast<QSlider*>(widget())->setTickInterval(freq); }
void TrackBar::set_page_size(int size) { static_cast<QSlider*>(widget())->setPageStep(size); }

}  // namespace ui
