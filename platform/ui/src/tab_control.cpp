#include "ui/controls.h"

#include <QTabBar>
#include <QToolButton>

#include <algorithm>

#include "control_kinds.h"
#include "internal.h"
#include "ui/dialog.h"
#include "ui/menu.h"

namespace ui {

using namespace detail;

QWidget* detail::tab_widget(QWidget* parent) { return new QTabBar(parent); }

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

}  // namespace ui
