/*
 * Lays out a single row or a single column of panes on a QSplitter. create_static() fixes the
 * number of panes, create_pane() fills them in any order, and recalc_layout() turns the recorded
 * sizes into pixels. Those sizes, an ideal and a minimum for each pane, are shared state:
 * set_row_info() and the user's drags write them, and each resize applies them again.
 */
#include "ui/splitter.h"

#include <QSplitter>

#include <algorithm>

#include "ui/view.h"

namespace ui {

Splitter::~Splitter() { destroy(); }

namespace {
// Keeps the rows the program sized when the splitter changes size; the last
// row takes the rest, as on the system.
class SplitterWidget : public QSplitter {
public:
    SplitterWidget(Splitter* owner, Qt::Orientation o, QWidget* parent) : QSplitter(o, parent), owner_(owner) {}

protected:
    void resizeEvent(QResizeEvent* e) override {
        QSplitter::resizeEvent(e);
        // Resizes that arrive while the widget is not registered to its owner are ignored.
        if (Window::from_widget(this) == owner_) owner_->recalc_layout();
    }

private:
    Splitter* owner_;
};
}  // namespace

QWidget* Splitter::make_widget(QWidget* parent) {
    auto* s = new SplitterWidget(this, rows_ > 1 ? Qt::Vertical : Qt::Horizontal, parent);
    s->setChildrenCollapsible(false);
    // A row the user drags keeps its new size.
    QObject::connect(s, &QSplitter::splitterMoved, s, [this, s] {
        // A drag replaces only the ideal size and keeps the minimum.
        QList<int> now = s->sizes();
        for (int i = 0; i < now.size() && static_cast<std::size_t>(i) < sizes_.size(); ++i)
            sizes_[static_cast<std::size_t>(i)].first = now[i];
    });
    return s;
}

bool Splitter::create_static(Window* parent, int rows, int cols, int id) {
    expect_ui_thread();
    if (rows < 1 || cols < 1 || (rows > 1 && cols > 1)) return false;
    // Set before create(), because make_widget() picks the orientation from rows_.
    rows_ = rows;
    cols_ = cols;
    sizes_.assign(static_cast<std::size_t>(std::max(rows, cols)), {0, 0});
    Rect r = parent ? parent->client_rect() : Rect{0, 0, 100, 100};
    if (!create(parent, ws::child | ws::visible, r, "", id)) return false;
    if (auto* f = dynamic_cast<FrameWnd*>(parent)) f->set_client(this);
    return true;
}

bool Splitter::create_pane(int row, int col, ViewBase& view, Size initial) {
    expect_ui_thread();
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return false;
    if (!view.create_view(this, pane_id(row, col), {0, 0, initial.cx, initial.cy})) return false;
    auto* s = static_cast<QSplitter*>(widget());
    // In pane order whatever order they were made in.
    auto ordinal = [&](const Window* w) {
        int n = w->id() - cmd::pane_first;
        // In a column an offset of 32 from pane_first is row 2; in a row an offset of 2 is column
        // 2.
        return rows_ > 1 ? n / 16 : n % 16;
    };
    QWidget* w = view.view_window().widget();
    int index = 0;
    for (int i = 0; i < s->count(); ++i) {
        Window* other = Window::from_widget(s->widget(i));
        // The splitter may already hold the new view as its child, so the view is left out of the
        // count.
        if (other && other != &view.view_window() && ordinal(other) < ordinal(&view.view_window())) ++index;
    }
    s->insertWidget(index, w);
    w->show();
    return true;
}

Window* Splitter::pane(int row, int col) const { return child(pane_id(row, col)); }

void Splitter::set_row_info(int row, int ideal, int min) {
    expect_ui_thread();
    if (row < 0 || static_cast<std::size_t>(row) >= sizes_.size()) return;
    // Only recorded; the panes move at the next recalc_layout(). With several columns, row is the
    // column's index.
    sizes_[static_cast<std::size_t>(row)] = {ideal, min};
}

void Splitter::recalc_layout() {
    auto* s = static_cast<QSplitter*>(widget());
    if (!s) return;
    int n = static_cast<int>(sizes_.size());
    // The handles take their share first: a height of 300 with three rows and 5 pixel handles
    // leaves 290.
    int total = (rows_ > 1 ? s->height() : s->width()) - s->handleWidth() * std::max(n - 1, 0);
    QList<int> sizes;
    int used = 0;
    for (std::size_t i = 0; i < sizes_.size(); ++i) {
        int want = std::max(sizes_[i].first, sizes_[i].second);
        // With 290 to share and 100 and 80 used, the last pane gets 110, or its minimum if that is
        // larger.
        if (i + 1 == sizes_.size()) want = std::max(total - used, sizes_[i].second);
        sizes.push_back(want);
        used += want;
        if (QWidget* w = s->widget(static_cast<int>(i))) {
            if (rows_ > 1) w->setMinimumHeight(sizes_[i].second);
            else w->setMinimumWidth(sizes_[i].second);
        }
    }
    s->setSizes(sizes);
}

void Splitter::activate_next(bool previous) {
    int n = std::max(rows_, cols_);
    FrameWnd* frame = nullptr;
    for (Window* w = parent(); w && !frame; w = w->parent()) frame = dynamic_cast<FrameWnd*>(w);
    if (!frame) return;
    int now = 0;
    // Without an active view the search starts from pane 0.
    if (ViewBase* v = frame->active_view()) now = (v->view_window().id() - cmd::pane_first) / (rows_ > 1 ? 16 : 1);
    for (int step = 1; step <= n; ++step) {
        // The added n keeps the index from going negative: going back from 0 of 3 gives -1, then
        // 2. Panes that hold no view are passed over.
        int next = ((now + (previous ? -step : step)) % n + n) % n;
        Window* p = rows_ > 1 ? pane(next, 0) : pane(0, next);
        if (auto* v = dynamic_cast<ViewBase*>(p)) {
            frame->set_active_view(v, true);
            return;
        }
    }
}

}  // namespace ui
