// The order of Tab around a tab control whose pages are windows of their
// own. Qt keeps one chain of focus per top-level window, in the order the
// widgets were made; a dialog makes its pages after its template's controls,
// so Tab from the tab row would reach the page last. The pages are moved
// right after their tab control, as the user expects: the tab row, the page
// on show, then the dialog's controls after the tab row. Hidden pages keep
// their place in the chain and Tab passes them, as it passes a page with no
// control that takes the focus.
#include "tab_order.h"

#include <QTabBar>
#include <QWidget>

#include <vector>

#include "ui/controls.h"

namespace ui::detail {

namespace {

// A widget that has a place of its own in the order (Qt moves only those).
bool has_place(const QWidget* w) { return w->focusPolicy() != Qt::NoFocus; }

// Inside a widget that stands for its children (a combo box or date picker
// whose inner edit is its focus proxy): it moves with that widget.
bool inside_compound(const QWidget* w, const QWidget* scope) {
    for (const QWidget* p = w->parentWidget(); p && p != scope; p = p->parentWidget())
        if (const QWidget* proxy = p->focusProxy(); proxy && p->isAncestorOf(proxy)) return true;
    return false;
}

// The tab control a tab bar of scope is, else null.
TabControl* tab_control(QWidget* w) {
    auto* bar = qobject_cast<QTabBar*>(w);
    if (!bar) return nullptr;
    auto* t = dynamic_cast<TabControl*>(Window::from_widget(bar));
    return t && t->widget() == bar ? t : nullptr;
}

// The child windows of scope that are pages of the bar: windows of their
// own (no controls) whose middle lies in the control's area.
std::vector<QWidget*> pages_of(QWidget* scope, QTabBar* bar) {
    QRect area = bar->property("turfora_area").toRect();
    if (!area.isValid()) area = bar->geometry();
    std::vector<QWidget*> out;
    for (QObject* o : scope->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == bar || w->isWindow()) continue;
        Window* win = Window::from_widget(w);
        if (!win || win->widget() != w || dynamic_cast<Control*>(win)) continue;
        if (area.contains(w->geometry().center())) out.push_back(w);
    }
    return out;
}

void settle_one(QWidget* scope, QTabBar* bar) {
    const std::vector<QWidget*> pages = pages_of(scope, bar);
    if (pages.empty()) return;
    QWidget* top = scope->window();
    auto in_page = [&](const QWidget* w) {
        for (const QWidget* p : pages)
            if (p == w || p->isAncestorOf(w)) return true;
        return false;
    };
    // The widgets of scope with a place of their own, in the chain's order:
    // those of the pages, and the others before and after the bar.
    std::vector<QWidget*> page_units, after;
    QWidget* before = nullptr;
    bool past_bar = false;
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (w == bar) {
            past_bar = true;
            continue;
        }
        if (!scope->isAncestorOf(w) || bar->isAncestorOf(w) || !has_place(w) || inside_compound(w, scope)) continue;
        if (in_page(w)) page_units.push_back(w);
        else if (past_bar) after.push_back(w);
        else before = w;
    }
    if (page_units.empty()) return;
    std::vector<QWidget*> road = page_units;
    road.insert(road.end(), after.begin(), after.end());
    // After the bar when Tab stops there, else where the bar stands.
    QWidget* prev = has_place(bar) ? bar : before;
    std::size_t from = 0;
    if (!prev) prev = road[from++];
    for (; from < road.size(); ++from) {
        QWidget::setTabOrder(prev, road[from]);
        prev = road[from];
    }
}

}  // namespace

void settle_tab_order(QWidget* scope) {
    if (!scope) return;
    std::vector<QTabBar*> bars;
    for (QObject* o : scope->children())
        if (TabControl* t = tab_control(qobject_cast<QWidget*>(o))) bars.push_back(static_cast<QTabBar*>(t->widget()));
    for (QTabBar* bar : bars) settle_one(scope, bar);
}

void settle_tab_order_above(QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->isWindow() ? nullptr : p->parentWidget())
        settle_tab_order(p);
}

}  // namespace ui::detail
