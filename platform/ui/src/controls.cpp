#include "ui/controls.h"

#include <type_traits>

#include <QAbstractListModel>
#include <QApplication>
#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QDateTime>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cstring>
#include <memory>

#include "internal.h"
#include "ui/dialog.h"
#include "ui/menu.h"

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

// Hands a widget's key presses to a callback before the widget sees them.
class KeyTap : public QObject {
public:
    KeyTap(QObject* parent, std::function<void(QKeyEvent*)> fn) : QObject(parent), fn_(std::move(fn)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) fn_(static_cast<QKeyEvent*>(e));
        return false;
    }

private:
    std::function<void(QKeyEvent*)> fn_;
};

// Calls back when a widget gains the keyboard focus.
class FocusTap : public QObject {
public:
    FocusTap(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) fn_();
        return false;
    }

private:
    std::function<void()> fn_;
};

// Hands a widget's mouse presses, releases and double clicks to a
// callback first; its true swallows the event.
class MouseTap : public QObject {
public:
    MouseTap(QObject* parent, std::function<bool(QMouseEvent*)> fn) : QObject(parent), fn_(std::move(fn)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: return fn_(static_cast<QMouseEvent*>(e));
            default: return false;
        }
    }

private:
    std::function<bool(QMouseEvent*)> fn_;
};

// A date picker is one Tab stop, as the system's is: Tab and Shift+Tab go
// on to the next or previous control; Left and Right move between its
// year, month and day.
class DatePicker : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// A list with the keyboard focus frames its current row with a dotted
// line, as the system's lists do, whether the row is selected or not and
// however the list got the focus; the style's own mark of the current row
// is too faint to find on a selected row.
void draw_focus_frame(QAbstractItemView* view, QRect row) {
    const QModelIndex current = view->currentIndex();
    if (!view->hasFocus() || !current.isValid() || row.isEmpty()) return;
    const bool selected = view->selectionModel() && view->selectionModel()->isSelected(current);
    QPainter p(view->viewport());
    QPen pen(view->palette().color(selected ? QPalette::HighlightedText : QPalette::Text), 1, Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(row.adjusted(0, 0, -1, -1));
}

// A list view (QTreeView, its rows across every column as they are
// selected), a list box with texts of its own (QListWidget) or one whose
// lines a model holds (QListView).
template <class List>
class FramedList : public List {
public:
    using List::List;

protected:
    void paintEvent(QPaintEvent* e) override {
        List::paintEvent(e);
        QRect row = this->visualRect(this->currentIndex());
        if constexpr (std::is_base_of_v<QTreeView, List>) {
            row.setLeft(-this->header()->offset());
            row.setWidth(this->header()->length());
        } else {
            row.setLeft(0);
            row.setRight(this->viewport()->width() - 1);
        }
        draw_focus_frame(this, row);
    }
    // Without the keyboard the selection shows in the inactive colours (the
    // button face and its text), as the system's lists show theirs: of
    // several lists, only the one with the keyboard has the selection's
    // blue.
    void initViewItemOption(QStyleOptionViewItem* option) const override {
        List::initViewItemOption(option);
        if (this->hasFocus()) return;
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            option->palette.setColor(g, QPalette::Highlight, qc(sys_color(syscolor::btn_face)));
            option->palette.setColor(g, QPalette::HighlightedText, qc(sys_color(syscolor::btn_text)));
        }
    }
    void focusInEvent(QFocusEvent* e) override {
        List::focusInEvent(e);
        this->viewport()->update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        List::focusOutEvent(e);
        this->viewport()->update();
    }
};

// The keys a list view's mouse notification carries.
unsigned list_keys(Qt::KeyboardModifiers mods) {
    unsigned k = 0;
    if (mods & Qt::AltModifier) k |= lvkf::alt;
    if (mods & Qt::ControlModifier) k |= lvkf::control;
    if (mods & Qt::ShiftModifier) k |= lvkf::shift;
    return k;
}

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

// The rows of a list box without texts of its own: its owner's lines,
// asked for as they are drawn.
class LineModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !source || !index.isValid() || index.row() >= rows) return {};
        return qs(source(index.row()));
    }
    void change(int count, int dropped) {
        dropped = std::clamp(dropped, 0, rows);
        if (dropped > 0) {
            beginRemoveRows({}, 0, dropped - 1);
            rows -= dropped;
            endRemoveRows();
        }
        count = std::max(count, 0);
        if (count > rows) {
            beginInsertRows({}, rows, count - 1);
            rows = count;
            endInsertRows();
        } else if (count < rows) {
            beginRemoveRows({}, count, rows - 1);
            rows = count;
            endRemoveRows();
        }
    }
    int rows = 0;
    ListBox::TextSource source;
    bool quiet = false;  // the owner changes the selection: no notice
};

LineModel* line_model(QWidget* w) {
    auto* v = qobject_cast<QListView*>(w);
    return v ? dynamic_cast<LineModel*>(v->model()) : nullptr;
}

bool non_auto(ControlKind kind, std::uint32_t style) {
    std::uint32_t type = style & 0xF;
    return (kind == ControlKind::radio_button || kind == ControlKind::check_box || kind == ControlKind::push_button) &&
           (type == bs::radio_button || type == bs::check_box);
}

QWidget* make_qwidget(ControlKind kind, const ControlTemplate& t, QWidget* parent) {
    std::uint32_t low = t.style & 0xFFFF;
    switch (kind) {
        case ControlKind::push_button:
        case ControlKind::check_box:
        case ControlKind::radio_button:
        case ControlKind::group_box: {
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
        case ControlKind::static_text: {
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
        case ControlKind::edit:
            if (low & es::multiline) return new QPlainTextEdit(parent);
            return new EditLine(parent);
        case ControlKind::combo_box: {
            auto* c = new QComboBox(parent);
            c->setEditable((low & 3) != cbs::drop_down_list);
            return c;
        }
        case ControlKind::list_box: {
            if (!(low & lbs::no_data)) return new FramedList<QListWidget>(parent);
            auto* v = new FramedList<QListView>(parent);
            v->setModel(new LineModel(v));
            // A row is one line of text: the view lays out no row by row.
            v->setUniformItemSizes(true);
            return v;
        }
        case ControlKind::list_view: return new FramedList<QTreeView>(parent);
        case ControlKind::tab: return new QTabBar(parent);
        case ControlKind::date_time: {
            auto* d = new DatePicker(parent);
            d->setCalendarPopup(true);
            d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
            return d;
        }
        case ControlKind::progress: return new ProgressWidget(parent);
        case ControlKind::spin: return new SpinWidget(parent, (low & uds::horz) != 0);
        case ControlKind::track_bar: return new QSlider((low & tbs::vert) ? Qt::Vertical : Qt::Horizontal, parent);
    }
    return new QWidget(parent);
}

std::intptr_t data_of(const QVariant& v) { return static_cast<std::intptr_t>(v.toLongLong()); }

// Where a sorted box puts a new item: after every item that does not sort
// after it, case ignored; an unsorted box adds at the end.
template <class TextAt>
int insertion_slot(bool sorted, int count, std::string_view text, TextAt text_at) {
    if (!sorted) return count;
    QString s = qs(text);
    int at = 0;
    while (at < count && QString::compare(text_at(at), s, Qt::CaseInsensitive) <= 0) ++at;
    return at;
}

}  // namespace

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

Control::Control(ControlKind kind, Window* parent, const ControlTemplate& t, const Rect& px) : kind_(kind) {
    QWidget* w = make_qwidget(kind, t, parent->widget());
    attach(w, t.style | ws::child, t.id);
    if (const Font* f = parent->font()) w->setFont(f->qfont());
    else if (auto* d = dynamic_cast<Dialog*>(parent)) w->setFont(d->dialog_font().qfont());
    Rect r = px;
    // A combo box's template height includes its drop-down list.
    if (kind == ControlKind::combo_box) r.bottom = r.top + w->sizeHint().height();
    w->setGeometry(qr(r));
    if (!t.text.empty()) set_text(t.text);
    w->setVisible((t.style & ws::visible) != 0);
    if (t.style & ws::tab_stop) w->setFocusPolicy(Qt::StrongFocus);
}

void Control::notify_command(int code) {
    Handle self = handle();
    if (reflect_command(code) || from_handle(self) != this) return;
    if (Window* p = parent()) p->dispatch(msg::command, make_wparam(id(), code), static_cast<LParam>(handle()));
}

LResult Control::notify(NotifyHeader& hdr) {
    hdr.from = handle();
    hdr.id = id();
    LResult result = 0;
    Handle self = handle();
    if (reflect_notify(hdr, result) || from_handle(self) != this) return result;
    Window* p = parent();
    return p ? p->dispatch(msg::notify, static_cast<WParam>(id()), reinterpret_cast<LParam>(&hdr)) : 0;
}

bool Control::reflect_command(int) { return false; }
bool Control::reflect_notify(NotifyHeader&, LResult&) { return false; }

// --- static ----------------------------------------------------------------------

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

// --- edit ----------------------------------------------------------------------

Edit::Edit(Window* parent, const ControlTemplate& t, const Rect& px) : Control(ControlKind::edit, parent, t, px) {
    std::uint32_t low = t.style & 0xFFFF;
    if (auto* line = dynamic_cast<EditLine*>(widget())) line->owner = this;
    if (auto* e = qobject_cast<QLineEdit*>(widget())) {
        if (low & es::password) e->setEchoMode(QLineEdit::Password);
        e->setReadOnly(low & es::read_only);
        if ((low & 3) == es::right) e->setAlignment(Qt::AlignRight);
        else if ((low & 3) == es::center) e->setAlignment(Qt::AlignHCenter);
        if (low & es::number)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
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

void Edit::set_limit(int bytes) {
    expect_ui_thread();
    limit_ = std::max(bytes, 0);
}

void Edit::enforce_limit() {
    if (limit_ <= 0 || adjusting_) return;
    std::string t = text();
    if (static_cast<int>(t.size()) <= limit_) return;
    adjusting_ = true;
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

// --- buttons ---------------------------------------------------------------------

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

// --- combo box -------------------------------------------------------------------

ComboBox::ComboBox(Window* parent, const ControlTemplate& t, const Rect& px)
    : Control(ControlKind::combo_box, parent, t, px) {
    auto* c = static_cast<QComboBox*>(widget());
    QObject::connect(c, &QComboBox::activated, c, [this] { notify_command(cbn::sel_change); });
}

int ComboBox::add_string(std::string_view text) {
    auto* c = static_cast<QComboBox*>(widget());
    int at = insertion_slot((style() & cbs::sort) != 0, c->count(), text, [c](int i) { return c->itemText(i); });
    QSignalBlocker block(c);
    c->insertItem(at, qs(text));
    return at;
}

int ComboBox::insert_string(int index, std::string_view text) {
    auto* c = static_cast<QComboBox*>(widget());
    if (index < 0 || index > c->count()) index = c->count();
    QSignalBlocker block(c);
    c->insertItem(index, qs(text));
    return index;
}

void ComboBox::delete_string(int index) {
    QSignalBlocker block(widget());
    static_cast<QComboBox*>(widget())->removeItem(index);
}

void ComboBox::reset_content() {
    QSignalBlocker block(widget());
    static_cast<QComboBox*>(widget())->clear();
}

int ComboBox::count() const { return static_cast<QComboBox*>(widget())->count(); }
int ComboBox::cur_sel() const { return static_cast<QComboBox*>(widget())->currentIndex(); }

void ComboBox::set_cur_sel(int index) {
    QSignalBlocker block(widget());
    static_cast<QComboBox*>(widget())->setCurrentIndex(index < count() ? index : -1);
}

std::string ComboBox::text_at(int index) const { return cp(static_cast<QComboBox*>(widget())->itemText(index)); }

void ComboBox::set_item_data(int index, std::intptr_t data) {
    static_cast<QComboBox*>(widget())->setItemData(index, QVariant::fromValue<qlonglong>(data));
}

std::intptr_t ComboBox::item_data(int index) const {
    return data_of(static_cast<QComboBox*>(widget())->itemData(index));
}

int ComboBox::find_exact(std::string_view text) const {
    return static_cast<QComboBox*>(widget())->findText(qs(text), Qt::MatchFixedString);
}

// --- list box --------------------------------------------------------------------

// A box with texts of its own is a list widget; one without (lbs::no_data)
// is a list view over its owner's lines.

ListBox::ListBox(Window* parent, const ControlTemplate& t, const Rect& px) : Control(ControlKind::list_box, parent, t, px) {
    auto* v = static_cast<QListView*>(widget());
    std::uint32_t low = t.style & 0xFFFF;
    if (low & lbs::multiple_sel) v->setSelectionMode(QAbstractItemView::MultiSelection);
    else if (low & lbs::extended_sel) v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    else v->setSelectionMode(QAbstractItemView::SingleSelection);
    if (!(low & lbs::notify)) return;
    if (auto* l = qobject_cast<QListWidget*>(v)) {
        QObject::connect(l, &QListWidget::itemSelectionChanged, l, [this] { notify_command(lbn::sel_change); });
        QObject::connect(l, &QListWidget::itemDoubleClicked, l, [this] { notify_command(lbn::dbl_clk); });
    } else if (LineModel* m = line_model(v)) {
        QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, v, [this, m] {
            if (!m->quiet) notify_command(lbn::sel_change);
        });
        QObject::connect(v, &QListView::doubleClicked, v, [this] { notify_command(lbn::dbl_clk); });
    }
}

int ListBox::add_string(std::string_view text) {
    auto* l = qobject_cast<QListWidget*>(widget());
    if (!l) return -1;
    int at = insertion_slot((style() & lbs::sort) != 0, l->count(), text, [l](int i) { return l->item(i)->text(); });
    QSignalBlocker block(l);
    l->insertItem(at, qs(text));
    return at;
}

void ListBox::reset_content() {
    if (LineModel* m = line_model(widget())) {
        m->change(0, 0);
        return;
    }
    QSignalBlocker block(widget());
    static_cast<QListWidget*>(widget())->clear();
}

int ListBox::count() const {
    if (LineModel* m = line_model(widget())) return m->rows;
    return static_cast<QListWidget*>(widget())->count();
}

int ListBox::cur_sel() const {
    if (line_model(widget())) {
        auto* v = static_cast<QListView*>(widget());
        if (v->selectionMode() != QAbstractItemView::SingleSelection) return v->currentIndex().row();
        const QModelIndexList sel = v->selectionModel()->selectedIndexes();
        return sel.isEmpty() ? -1 : sel.first().row();
    }
    auto* l = static_cast<QListWidget*>(widget());
    if (l->selectionMode() == QAbstractItemView::SingleSelection) {
        auto sel = l->selectedItems();
        return sel.isEmpty() ? -1 : l->row(sel.first());
    }
    return l->currentRow();
}

void ListBox::set_cur_sel(int index) {
    if (LineModel* m = line_model(widget())) {
        auto* v = static_cast<QListView*>(widget());
        m->quiet = true;
        if (index < 0 || index >= m->rows) {
            v->clearSelection();
            v->setCurrentIndex({});
        } else {
            // As the system's box does, the row comes into view.
            v->selectionModel()->setCurrentIndex(m->index(index), QItemSelectionModel::ClearAndSelect);
        }
        m->quiet = false;
        return;
    }
    auto* l = static_cast<QListWidget*>(widget());
    QSignalBlocker block(l);
    if (index < 0 || index >= l->count()) {
        l->clearSelection();
        l->setCurrentRow(-1);
        return;
    }
    l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void ListBox::set_sel(int index, bool on) {
    if (LineModel* m = line_model(widget())) {
        auto* v = static_cast<QListView*>(widget());
        const auto how = on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
        m->quiet = true;
        if (index == -1 && m->rows > 0)
            v->selectionModel()->select(QItemSelection(m->index(0), m->index(m->rows - 1)), how);
        else if (index >= 0 && index < m->rows)
            v->selectionModel()->select(m->index(index), how);
        m->quiet = false;
        return;
    }
    auto* l = static_cast<QListWidget*>(widget());
    QSignalBlocker block(l);
    if (index == -1) {
        for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(on);
    } else if (auto* it = l->item(index)) {
        it->setSelected(on);
    }
}

bool ListBox::selected(int index) const {
    if (LineModel* m = line_model(widget()))
        return index >= 0 && index < m->rows &&
               static_cast<QListView*>(widget())->selectionModel()->isSelected(m->index(index));
    auto* it = static_cast<QListWidget*>(widget())->item(index);
    return it && it->isSelected();
}

std::vector<int> ListBox::selected_items() const {
    std::vector<int> out;
    for (int i = 0; i < count(); ++i)
        if (selected(i)) out.push_back(i);
    return out;
}

std::string ListBox::text_at(int index) const {
    // As the row shows it, as a box with texts of its own gives it back
    // (bytes of no character shown as U+FFFD).
    if (LineModel* m = line_model(widget()))
        return index >= 0 && index < m->rows && m->source ? cp(qs(m->source(index))) : std::string();
    auto* it = static_cast<QListWidget*>(widget())->item(index);
    return it ? cp(it->text()) : std::string();
}

void ListBox::set_item_data(int index, std::intptr_t data) {
    auto* l = qobject_cast<QListWidget*>(widget());
    if (auto* it = l ? l->item(index) : nullptr) it->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(data));
}

std::intptr_t ListBox::item_data(int index) const {
    auto* l = qobject_cast<QListWidget*>(widget());
    auto* it = l ? l->item(index) : nullptr;
    return it ? data_of(it->data(Qt::UserRole)) : 0;
}

void ListBox::set_text_source(TextSource source) {
    if (LineModel* m = line_model(widget())) {
        m->source = std::move(source);
        static_cast<QListView*>(widget())->viewport()->update();
    }
}

void ListBox::set_rows(int count, int dropped) {
    if (LineModel* m = line_model(widget())) m->change(count, dropped);
}

// --- list view -------------------------------------------------------------------

struct ListView::Model : QAbstractTableModel {
    struct Column {
        QString header;
        int alignment;
    };
    std::vector<Column> columns;
    std::vector<std::vector<QString>> rows;
    std::vector<std::intptr_t> data_;
    std::vector<const Bitmap*> images;
    std::vector<char> checks;
    unsigned ex_style = 0;
    int virtual_count = -1;  // owner data when >= 0
    TextSource source;
    ListView* owner = nullptr;

    // Owner data without a text source: ask the parent, as the system does.
    std::string ask_parent(int item, int column) const {
        char buf[264] = {};
        ListDispInfo info;
        info.hdr.code = lvn::get_disp_info;
        info.mask = lvif::text;
        info.item = item;
        info.sub_item = column;
        info.text = buf;
        info.text_max = static_cast<int>(sizeof buf);
        owner->notify(info.hdr);
        if (!info.text) return {};
        // The parent may have written no terminator into our buffer.
        if (info.text == buf) return std::string(buf, strnlen(buf, sizeof buf));
        return std::string(info.text);
    }
    std::string owner_text(int item, int column) const {
        if (item < 0 || item >= virtual_count || column < 0) return {};
        return source ? source(item, column) : ask_parent(item, column);
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid()) return 0;
        return virtual_count >= 0 ? virtual_count : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns.size());
    }
    QVariant data(const QModelIndex& i, int role) const override {
        if (!i.isValid()) return {};
        auto r = static_cast<std::size_t>(i.row());
        auto c = static_cast<std::size_t>(i.column());
        if (role == Qt::DisplayRole) {
            if (virtual_count >= 0) return qs(owner_text(i.row(), i.column()));
            return r < rows.size() && c < rows[r].size() ? rows[r][c] : QString();
        }
        if (role == Qt::TextAlignmentRole && c < columns.size()) {
            int a = columns[c].alignment;
            return static_cast<int>((a == 1 ? Qt::AlignHCenter : a == 2 ? Qt::AlignRight : Qt::AlignLeft) |
                                    Qt::AlignVCenter);
        }
        if (role == Qt::DecorationRole && c == 0 && r < images.size() && images[r]) return images[r]->image();
        if (role == Qt::CheckStateRole && c == 0 && (ex_style & lvs_ex::check_boxes))
            return (r < checks.size() && checks[r]) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(i);
        if (i.column() == 0 && (ex_style & lvs_ex::check_boxes)) f |= Qt::ItemIsUserCheckable;
        return f;
    }
    bool setData(const QModelIndex& i, const QVariant& v, int role) override {
        if (role != Qt::CheckStateRole || !i.isValid() || i.column() != 0) return false;
        owner->set_check(i.row(), v.toInt() == Qt::Checked);
        return true;
    }
    using QAbstractTableModel::dataChanged;
    using QAbstractTableModel::layoutAboutToBeChanged;
    using QAbstractTableModel::layoutChanged;
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && static_cast<std::size_t>(section) < columns.size())
            return columns[static_cast<std::size_t>(section)].header;
        return {};
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endResetModel;
};

ListView::ListView(Window* parent, const ControlTemplate& t, const Rect& px)
    : Control(ControlKind::list_view, parent, t, px), model_(std::make_unique<Model>()) {
    model_->owner = this;
    auto* v = static_cast<QTreeView*>(widget());
    v->setModel(model_.get());
    v->setRootIsDecorated(false);
    v->setUniformRowHeights(true);
    v->setItemsExpandable(false);
    v->setAllColumnsShowFocus(true);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    std::uint32_t low = t.style & 0xFFFF;
    v->setSelectionMode((low & lvs::single_sel) ? QAbstractItemView::SingleSelection
                                                : QAbstractItemView::ExtendedSelection);
    v->header()->setStretchLastSection(false);
    v->header()->setSectionsMovable(false);
    v->header()->setSectionsClickable(!(low & lvs::no_sort_header));
    v->header()->setVisible(!(low & lvs::no_column_header));
    if (low & lvs::owner_data) model_->virtual_count = 0;
    // Keys reach the owner as lvn::key_down, as the system reports them.
    v->installEventFilter(new KeyTap(v, [this](QKeyEvent* k) {
        ListKeyDown n;
        n.hdr.code = lvn::key_down;
        n.vk = vk_of(k);
        notify(n.hdr);
    }));
    v->installEventFilter(new FocusTap(v, [this] {
        ListNotify n;
        n.hdr.code = nm::set_focus;
        notify(n.hdr);
    }));
    QObject::connect(v->header(), &QHeaderView::sectionClicked, v, [this](int column) {
        ListNotify n;
        n.hdr.code = lvn::column_click;
        n.column = column;
        notify(n.hdr);
    });
    QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, v,
                     [this](const QItemSelection& on, const QItemSelection& off) {
                         std::vector<int> items;
                         for (const auto& r : on)
                             for (int i = r.top(); i <= r.bottom(); ++i) items.push_back(i);
                         for (const auto& r : off)
                             for (int i = r.top(); i <= r.bottom(); ++i) items.push_back(i);
                         std::sort(items.begin(), items.end());
                         items.erase(std::unique(items.begin(), items.end()), items.end());
                         for (int i : items) {
                             ListNotify n;
                             n.hdr.code = lvn::item_changed;
                             n.item = i;
                             notify(n.hdr);
                         }
                     });
    // The right button reaches the owner as nm::rclick (on the press, as the
    // system reports it) and nm::rdbl_clk; the view itself would report a
    // right double click as a left one, so it never sees that.
    auto last_point = std::make_shared<QPoint>();
    v->viewport()->installEventFilter(new MouseTap(v->viewport(), [this, v, last_point](QMouseEvent* e) {
        *last_point = e->position().toPoint();
        if (e->button() != Qt::RightButton) return false;
        bool dbl = e->type() == QEvent::MouseButtonDblClick;
        if (!dbl && e->type() != QEvent::MouseButtonPress) return false;
        QPoint at = e->position().toPoint();
        QModelIndex i = v->indexAt(at);
        ListNotify n;
        n.hdr.code = dbl ? nm::rdbl_clk : nm::rclick;
        n.item = i.isValid() ? i.row() : -1;
        n.column = i.isValid() ? i.column() : -1;
        n.keys = list_keys(e->modifiers());
        n.point = {at.x(), at.y()};
        notify(n.hdr);
        return dbl;
    }));
    QObject::connect(v, &QAbstractItemView::doubleClicked, v, [this, last_point](const QModelIndex& i) {
        ListNotify n;
        n.hdr.code = nm::dbl_clk;
        n.item = i.row();
        n.column = i.column();
        n.keys = list_keys(QGuiApplication::keyboardModifiers());
        n.point = {last_point->x(), last_point->y()};
        notify(n.hdr);
    });
    QObject::connect(v, &QAbstractItemView::clicked, v, [this, last_point](const QModelIndex& i) {
        ListNotify n;
        n.hdr.code = nm::click;
        n.item = i.row();
        n.column = i.column();
        n.keys = list_keys(QGuiApplication::keyboardModifiers());
        n.point = {last_point->x(), last_point->y()};
        notify(n.hdr);
    });
}

ListView::~ListView() {
    // The view goes before its model.
    if (is_created()) static_cast<QTreeView*>(widget())->setModel(nullptr);
    destroy();
}

int ListView::insert_column(int index, std::string_view header, int alignment, int width) {
    expect_ui_thread();
    auto& cols = model_->columns;
    auto at = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(cols.size())));
    model_->beginResetModel();
    cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(at), {qs(header), alignment});
    for (auto& r : model_->rows)
        if (r.size() > at) r.insert(r.begin() + static_cast<std::ptrdiff_t>(at), QString());
    model_->endResetModel();
    static_cast<QTreeView*>(widget())->header()->resizeSection(static_cast<int>(at), width);
    return static_cast<int>(at);
}

int ListView::column_count() const { return static_cast<int>(model_->columns.size()); }

int ListView::column_width(int column) const {
    if (column < 0 || column >= column_count()) return 0;
    return static_cast<QTreeView*>(widget())->header()->sectionSize(column);
}

int ListView::insert_item(int index, std::string_view text) {
    expect_ui_thread();
    if (model_->virtual_count >= 0) return -1;
    int n = static_cast<int>(model_->rows.size());
    int at = (index < 0 || index > n) ? n : index;
    model_->beginInsertRows({}, at, at);
    std::vector<QString> row(std::max<std::size_t>(model_->columns.size(), 1));
    row[0] = qs(text);
    model_->rows.insert(model_->rows.begin() + at, std::move(row));
    model_->data_.insert(model_->data_.begin() + at, 0);
    model_->images.insert(model_->images.begin() + at, nullptr);
    model_->endInsertRows();
    return at;
}

bool ListView::set_item_text(int item, int column, std::string_view text) {
    expect_ui_thread();
    if (item < 0 || item >= static_cast<int>(model_->rows.size()) || column < 0) return false;
    auto& row = model_->rows[static_cast<std::size_t>(item)];
    if (static_cast<std::size_t>(column) >= row.size()) row.resize(static_cast<std::size_t>(column) + 1);
    row[static_cast<std::size_t>(column)] = qs(text);
    auto i = model_->index(item, column);
    emit model_->dataChanged(i, i);
    return true;
}

std::string ListView::item_text(int item, int column) const {
    if (model_->virtual_count >= 0) return model_->owner_text(item, column);
    if (item < 0 || item >= static_cast<int>(model_->rows.size()) || column < 0) return {};
    const auto& row = model_->rows[static_cast<std::size_t>(item)];
    return static_cast<std::size_t>(column) < row.size() ? cp(row[static_cast<std::size_t>(column)]) : std::string();
}

void ListView::set_item_data(int item, std::intptr_t data) {
    expect_ui_thread();
    if (item >= 0 && item < static_cast<int>(model_->data_.size())) model_->data_[static_cast<std::size_t>(item)] = data;
}

std::intptr_t ListView::item_data(int item) const {
    expect_ui_thread();
    return item >= 0 && item < static_cast<int>(model_->data_.size()) ? model_->data_[static_cast<std::size_t>(item)] : 0;
}

void ListView::delete_all_items() {
    expect_ui_thread();
    model_->beginResetModel();
    model_->rows.clear();
    model_->data_.clear();
    model_->images.clear();
    if (model_->virtual_count >= 0) model_->virtual_count = 0;
    model_->endResetModel();
}

bool ListView::delete_item(int item) {
    expect_ui_thread();
    Model& m = *model_;
    if (m.virtual_count >= 0 || item < 0 || item >= static_cast<int>(m.rows.size())) return false;
    auto at = static_cast<std::ptrdiff_t>(item);
    m.beginRemoveRows({}, item, item);
    m.rows.erase(m.rows.begin() + at);
    if (item < static_cast<int>(m.data_.size())) m.data_.erase(m.data_.begin() + at);
    if (item < static_cast<int>(m.images.size())) m.images.erase(m.images.begin() + at);
    if (item < static_cast<int>(m.checks.size())) m.checks.erase(m.checks.begin() + at);
    m.endRemoveRows();
    return true;
}

int ListView::item_count() const { return model_->rowCount(); }

void ListView::set_item_count(int count) {
    expect_ui_thread();
    if (model_->virtual_count < 0) return;
    model_->beginResetModel();
    model_->virtual_count = std::max(count, 0);
    model_->endResetModel();
}

void ListView::set_text_source(TextSource source) {
    expect_ui_thread();
    model_->source = std::move(source);
    model_->reset();
}

int ListView::selected_item() const {
    auto items = selected_items();
    return items.empty() ? -1 : items.front();
}

void ListView::select_item(int item, bool on) {
    auto* v = static_cast<QTreeView*>(widget());
    auto flags = (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
    if (on && v->selectionMode() == QAbstractItemView::SingleSelection) flags |= QItemSelectionModel::Clear;
    v->selectionModel()->select(model_->index(item, 0), flags);
}

std::vector<int> ListView::selected_items() const {
    std::vector<int> out;
    for (const auto& i : static_cast<QTreeView*>(widget())->selectionModel()->selectedRows()) out.push_back(i.row());
    std::sort(out.begin(), out.end());
    return out;
}

void ListView::set_focused_item(int item) {
    auto* v = static_cast<QTreeView*>(widget());
    if (item < 0 || item >= item_count()) return;
    v->selectionModel()->setCurrentIndex(model_->index(item, 0), QItemSelectionModel::NoUpdate);
}

int ListView::focused_item() const {
    QModelIndex i = static_cast<QTreeView*>(widget())->selectionModel()->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void ListView::ensure_visible(int item) {
    expect_ui_thread();
    if (item < 0 || item >= item_count()) return;
    static_cast<QTreeView*>(widget())->scrollTo(model_->index(item, 0));
}

void ListView::set_item_image(int item, const Bitmap* image) {
    expect_ui_thread();
    if (item < 0 || item >= static_cast<int>(model_->images.size())) return;
    model_->images[static_cast<std::size_t>(item)] = image;
    auto i = model_->index(item, 0);
    emit model_->dataChanged(i, i);
}

void ListView::set_full_row_select(bool on) {
    static_cast<QTreeView*>(widget())->setSelectionBehavior(on ? QAbstractItemView::SelectRows
                                                               : QAbstractItemView::SelectItems);
}

void ListView::set_extended_style(unsigned ex) {
    expect_ui_thread();
    model_->ex_style = ex;
    set_full_row_select((ex & lvs_ex::full_row_select) != 0);
    model_->reset();
}

unsigned ListView::extended_style() const { return model_->ex_style; }

bool ListView::check(int item) const {
    auto i = static_cast<std::size_t>(item);
    return item >= 0 && i < model_->checks.size() && model_->checks[i];
}

void ListView::set_check(int item, bool on) {
    expect_ui_thread();
    if (item < 0 || item >= item_count()) return;
    auto i = static_cast<std::size_t>(item);
    if (model_->checks.size() <= i) model_->checks.resize(i + 1, 0);
    if ((model_->checks[i] != 0) == on) return;
    model_->checks[i] = on;
    QModelIndex at = model_->index(item, 0);
    emit model_->dataChanged(at, at, {Qt::CheckStateRole});
    // The system reports a check change as a change of the item's state.
    ListNotify n;
    n.hdr.code = lvn::item_changed;
    n.item = item;
    notify(n.hdr);
}

void ListView::sort_items(const std::function<int(std::intptr_t, std::intptr_t)>& compare) {
    expect_ui_thread();
    Model& m = *model_;
    if (m.virtual_count >= 0 || !compare) return;
    std::size_t n = m.rows.size();
    m.data_.resize(n, 0);
    m.images.resize(n, nullptr);
    m.checks.resize(n, 0);
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return compare(m.data_[a], m.data_[b]) < 0; });
    std::vector<int> selected = selected_items();
    emit m.layoutAboutToBeChanged();
    auto permute = [&](auto& v) {
        std::remove_reference_t<decltype(v)> out;
        out.reserve(n);
        for (std::size_t i : order) out.push_back(std::move(v[i]));
        v = std::move(out);
    };
    permute(m.rows);
    permute(m.data_);
    permute(m.images);
    permute(m.checks);
    emit m.layoutChanged();
    // The selection stays on the same rows.
    std::vector<int> where(n);
    for (std::size_t i = 0; i < n; ++i) where[order[i]] = static_cast<int>(i);
    auto* v = static_cast<QTreeView*>(widget());
    QSignalBlocker block(v->selectionModel());
    v->selectionModel()->clearSelection();
    for (int s : selected)
        if (s >= 0 && static_cast<std::size_t>(s) < n) select_item(where[static_cast<std::size_t>(s)], true);
}

int ListView::find_item(std::string_view text, int start, bool partial) const {
    QString want = qs(text);
    for (int i = std::max(start + 1, 0); i < item_count(); ++i) {
        QString have = qs(item_text(i, 0));
        bool hit = partial ? have.startsWith(want, Qt::CaseInsensitive) : have.compare(want, Qt::CaseInsensitive) == 0;
        if (hit) return i;
    }
    return -1;
}

// --- track bar -------------------------------------------------------------------

TrackBar::TrackBar(Window* parent, const ControlTemplate& t, const Rect& px) : Control(ControlKind::track_bar, parent, t, px) {
    auto* s = static_cast<QSlider*>(widget());
    bool vert = (t.style & tbs::vert) != 0;
    s->setTickPosition((t.style & tbs::no_ticks) ? QSlider::NoTicks : QSlider::TicksBelow);
    auto tell = [this, vert](int code, int pos) {
        if (Window* p = this->parent())
            p->dispatch(vert ? msg::vscroll : msg::hscroll, make_wparam(code, pos), static_cast<LParam>(handle()));
    };
    QObject::connect(s, &QAbstractSlider::actionTriggered, s, [s, tell](int action) {
        switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: tell(tb::line_down, 0); break;
            case QAbstractSlider::SliderSingleStepSub: tell(tb::line_up, 0); break;
            case QAbstractSlider::SliderPageStepAdd: tell(tb::page_down, 0); break;
            case QAbstractSlider::SliderPageStepSub: tell(tb::page_up, 0); break;
            case QAbstractSlider::SliderMove:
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

// --- tab -------------------------------------------------------------------------

TabControl::TabControl(Window* parent, const ControlTemplate& t, const Rect& px) : Control(ControlKind::tab, parent, t, px) {
    auto* b = static_cast<QTabBar*>(widget());
    b->setExpanding(false);
    // The control covers its pages' area on the system; the bar takes the top.
    b->setProperty("turfora_area", QRect(qr(px)));
    b->setGeometry(px.left, px.top, px.width(), b->sizeHint().height());
    // The arrows that scroll a row of many tabs are the mouse's: Tab passes
    // them, as it passes the system's (the arrow keys scroll the row).
    for (QToolButton* arrow : b->findChildren<QToolButton*>()) arrow->setFocusPolicy(Qt::NoFocus);
    // A row is a Tab stop only when its template makes it one (チェックデータ's
    // one tab is none); a click still gives it the keyboard.
    if (!(t.style & ws::tab_stop)) b->setFocusPolicy(Qt::ClickFocus);
    QObject::connect(b, &QTabBar::currentChanged, b, [this] {
        NotifyHeader h;
        h.code = tcn::sel_change;
        notify(h);
    });
}

int TabControl::insert_item(int index, std::string_view text) {
    auto* b = static_cast<QTabBar*>(widget());
    QSignalBlocker block(b);
    int at = b->insertTab(index, qs(text));
    QRect area = b->property("turfora_area").toRect();
    b->setGeometry(area.x(), area.y(), area.width(), b->sizeHint().height());
    return at;
}

std::string TabControl::item_text(int index) const {
    auto* b = static_cast<QTabBar*>(widget());
    return index >= 0 && index < b->count() ? cp(b->tabText(index)) : std::string();
}

void TabControl::set_item_text(int index, std::string_view text) {
    auto* b = static_cast<QTabBar*>(widget());
    if (index < 0 || index >= b->count()) return;
    b->setTabText(index, qs(text));
    // The bar's height follows its tabs, as after an insertion.
    QRect area = b->property("turfora_area").toRect();
    b->setGeometry(area.x(), area.y(), area.width(), b->sizeHint().height());
}

void TabControl::delete_all_items() {
    auto* b = static_cast<QTabBar*>(widget());
    QSignalBlocker block(b);
    while (b->count() > 0) b->removeTab(b->count() - 1);
}

int TabControl::count() const { return static_cast<QTabBar*>(widget())->count(); }
int TabControl::cur_sel() const { return static_cast<QTabBar*>(widget())->currentIndex(); }
void TabControl::set_cur_sel(int index) {
    QSignalBlocker block(widget());
    static_cast<QTabBar*>(widget())->setCurrentIndex(index);
}

void TabControl::place(const Rect& r) {
    auto* b = static_cast<QTabBar*>(widget());
    b->setProperty("turfora_area", QRect(qr(r)));
    b->setGeometry(r.left, r.top, r.width(), b->sizeHint().height());
}

void TabControl::turn(int step) {
    auto* b = static_cast<QTabBar*>(widget());
    const int n = b->count();
    if (n < 2) return;
    b->setCurrentIndex(((std::max(b->currentIndex(), 0) + step) % n + n) % n);
}

int tab_turn_of(const Msg& m) {
    const auto key = static_cast<unsigned>(m.wparam);
    if (m.message != msg::key_down || (key != vk::tab && key != vk::next && key != vk::prior)) return 0;
    const unsigned mods = current_key_modifiers();
    if (key == vk::tab) {
        if (mods == fvirt::control) return 1;
        return mods == (fvirt::control | fvirt::shift) ? -1 : 0;
    }
    if (mods != fvirt::control) return 0;
    return key == vk::next ? 1 : -1;
}

Rect TabControl::display_rect() const {
    auto* b = static_cast<QTabBar*>(widget());
    QRect area = b->property("turfora_area").toRect();
    return {area.x() + 2, area.y() + b->height() + 2, area.x() + area.width() - 2, area.y() + area.height() - 2};
}

// --- date and time, progress -----------------------------------------------------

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

// --- spin button -----------------------------------------------------------------

namespace {

std::string spin_text(int v, bool thousands) {
    std::string digits = std::to_string(v < 0 ? -static_cast<long long>(v) : static_cast<long long>(v));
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
        if (v > 0xFFFFFFFFLL) return false;
    }
    out = neg ? -v : v;
    return true;
}

}  // namespace

struct SpinButton::Impl {
    // The system's default range: the up arrow counts down.
    int lower = 100, upper = 0;
    mutable int pos = 0;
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

SpinButton::~SpinButton() {
    // One with no buddy has nothing to undo (and may go on any thread).
    if (impl_->buddy || impl_->filter) set_buddy(nullptr);
    destroy();
}

void SpinButton::set_range(int lower, int upper) {
    expect_ui_thread();
    impl_->lower = lower;
    impl_->upper = upper;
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
    Handle self = handle();
    UpDownNotify n;
    n.hdr.code = udn::delta_pos;
    n.pos = static_cast<int>(cur);
    n.delta = static_cast<int>(target - cur);
    if (notify(n.hdr) != 0 || !Window::from_handle(self)) return false;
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
