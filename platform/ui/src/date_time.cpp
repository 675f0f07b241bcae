#include "ui/controls.h"

#include <QDateEdit>
#include <QDateTime>

#include "control_kinds.h"
#include "internal.h"
#include "ui/dialog.h"

namespace ui {

using namespace detail;

namespace {

// A date picker is one Tab stop, as the system's is: Tab and Shift+Tab go
// on to the next or previous control; Left and Right move between its
// year, month and day.
class DatePicker : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

}  // namespace

QWidget* detail::date_time_widget(QWidget* parent) {
    auto* d = new DatePicker(parent);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    return d;
}

DateTimePicker::DateTimePicker(Window* parent, const ControlTemplate& t, const Rect& px)
    : Control(ControlKind::date_time, parent, t, px) {
    auto* d = static_cast<QDateEdit*>(widget());
    QObject::connect(d, &QDateEdit::dateChanged, d, [this] {
        NotifyHeader h;
        h.code = dtn::date_time_change;
        notify(h);
    });
}

namespace {
QDate date_of(int v) { return QDate(v / 10000, v / 100 % 100, v % 100); }
}  // namespace

int DateTimePicker::date() const {
    QDate d = static_cast<QDateEdit*>(widget())->date();
    return d.year() * 10000 + d.month() * 100 + d.day();
}

void DateTimePicker::set_date(int v) {
    QSignalBlocker block(widget());
    static_cast<QDateEdit*>(widget())->setDate(date_of(v));
}

void DateTimePicker::set_range(int lo, int hi) { static_cast<QDateEdit*>(widget())->setDateRange(date_of(lo), date_of(hi)); }

void DateTimePicker::set_format(std::string_view f) {
    auto* d = static_cast<QDateEdit*>(widget());
    // The system's pictures (yyyy, MM, dd, HH, mm, ss, quoted literals) read
    // as Qt's.
    d->setDisplayFormat(f.empty() ? QStringLiteral("yyyy/MM/dd") : qs(f));
}

std::time_t DateTimePicker::time() const {
    QDateTime t = static_cast<QDateEdit*>(widget())->dateTime();
    return static_cast<std::time_t>(t.toSecsSinceEpoch());
}

void DateTimePicker::set_time(std::time_t t) {
    QSignalBlocker block(widget());
    static_cast<QDateEdit*>(widget())->setDateTime(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t)));
}

void DateTimePicker::set_range_time(std::time_t lo, std::time_t hi) {
    static_cast<QDateEdit*>(widget())->setDateTimeRange(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(lo)),
                                                       QDateTime::fromSecsSinceEpoch(static_cast<qint64>(hi)));
}


}  // namespace ui
