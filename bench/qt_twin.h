#pragma once
// A window's plain-Qt twin for the window benchmarks: the same tabs, and in
// each the same grid cells and texts at the same places, in the same fonts
// and sizes, shown by stock Qt widgets (a QMdiSubWindow holding a QTabWidget
// of pages with QTableWidgets and QLabels). The twin is read from the real
// window once, outside the clock (`twin_of`), then built, shown, each tab
// selected and painted, and closed in the timed loop (`show_twin`), as the
// window itself is; the benchmarks make the window's calls before each twin,
// so the twin is a plain program that reads the same data and shows it.
// Texts a page paints itself (not in a grid nor a child window of its own)
// are not in the twin, which is the lighter for it.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTableWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tfmatrix.h"
#include "ui/app.h"
#include "ui/gdi.h"
#include "ui/window.h"
#include "win/text.h"

namespace tfbench {

struct TwinGrid {
    QRect place;  // in the tab's page
    QFont font;
    int row_height = 17;
    std::vector<int> widths;
    std::vector<std::vector<QString>> rows;
};

struct TwinLabel {
    QRect place;
    QFont font;
    QString text;
};

struct TwinTab {
    QString title;
    std::vector<TwinGrid> grids;
    std::vector<TwinLabel> labels;
};

struct TwinWindow {
    QString title;
    QSize size;
    std::vector<TwinTab> tabs;
    std::size_t cells() const {
        std::size_t n = 0;
        for (const TwinTab& t : tabs)
            for (const TwinGrid& g : t.grids)
                for (const auto& r : g.rows) n += r.size();
        return n;
    }
    std::size_t labels() const {
        std::size_t n = 0;
        for (const TwinTab& t : tabs) n += t.labels.size();
        return n;
    }
};

// Each code's twin, read once outside the clock, with the cells and texts
// they hold in all.
struct TwinSet {
    std::vector<TwinWindow> twins;
    std::size_t cells = 0, labels = 0;
};
template <class Read>
TwinSet read_twins(const std::vector<std::string>& codes, Read read) {
    TwinSet out;
    for (const std::string& c : codes) {
        out.twins.push_back(read(c));
        out.cells += out.twins.back().cells();
        out.labels += out.twins.back().labels();
    }
    return out;
}

namespace twin_detail {

inline QString text_of(const std::string& cp932) {
    QString s = QString::fromUtf8(win::cp932_to_utf8(cp932));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

inline QFont font_of(const ui::Window* w) {
    if (const ui::Font* f = w->font()) return f->qfont();
    return w->widget() ? w->widget()->font() : QFont();
}

// The window's place in the page's coordinates.
inline QRect place_of(const ui::Window* w, const ui::Window* page) {
    ui::Rect r = w->window_rect(), p = page->window_rect();
    return QRect(r.left - p.left, r.top - p.top, r.right - r.left, r.bottom - r.top);
}

inline void collect(ui::Window* w, const ui::Window* page, TwinTab& tab) {
    if (!w->widget() || !w->widget()->isVisibleTo(page->widget())) return;
    if (auto* g = dynamic_cast<CTfmatrix*>(w)) {
        TwinGrid out;
        out.place = place_of(w, page);
        out.font = font_of(w);
        out.row_height = g->GetRowHeight();
        for (int c = 0; c < g->GetColCount(); ++c) out.widths.push_back(g->GetColWidth(c));
        for (int r = 0; r < g->GetRowCount(); ++r) {
            std::vector<QString> row;
            for (int c = 0; c < g->GetColCount(); ++c) row.push_back(text_of(g->GetCellText(r, c)));
            out.rows.push_back(std::move(row));
        }
        tab.grids.push_back(std::move(out));
        return;
    }
    std::vector<ui::Window*> kids = w->children();
    std::string text = w != page ? w->text() : std::string();
    if (!text.empty()) tab.labels.push_back({place_of(w, page), font_of(w), text_of(text)});
    for (ui::Window* k : kids) collect(k, page, tab);
}

}  // namespace twin_detail

// Whether the title or some cell or text of the twin holds the CP932 text
// (the smoke runs look for what the database says a window shows).
inline bool holds(const TwinWindow& w, const std::string& cp932) {
    const QString wanted = twin_detail::text_of(cp932).trimmed();
    if (w.title.contains(wanted)) return true;
    for (const TwinTab& t : w.tabs) {
        for (const TwinGrid& g : t.grids)
            for (const auto& row : g.rows)
                for (const QString& cell : row)
                    if (cell.contains(wanted)) return true;
        for (const TwinLabel& l : t.labels)
            if (l.text.contains(wanted)) return true;
    }
    return false;
}

// Reads the twin of a window whose tabs are selected by `select` and shown
// in `page` (null for a tab without a window of its own).
inline TwinWindow twin_of(ui::Window* frame, int tabs, const std::function<void(int)>& select,
                          const std::function<ui::Window*(int)>& page, const std::function<std::string(int)>& title) {
    TwinWindow out;
    out.title = twin_detail::text_of(frame->text());
    ui::Rect r = frame->window_rect();
    out.size = QSize(r.right - r.left, r.bottom - r.top);
    for (int i = 0; i < tabs; ++i) {
        select(i);
        TwinTab tab;
        tab.title = twin_detail::text_of(title(i));
        if (ui::Window* p = page(i)) twin_detail::collect(p, p, tab);
        out.tabs.push_back(std::move(tab));
    }
    return out;
}

// The twin of the window of kind `kind` that the main frame opens for
// `code` by `message`, each tab named by title(view, tab); the window is
// closed after. Nothing when the window did not open.
template <class Frame, class Main, class Title>
std::optional<TwinWindow> twin_of_opened(Main& main, unsigned message, int kind, const std::string& code,
                                         Title title) {
    main.send(message, reinterpret_cast<ui::WParam>(code.c_str()), 0);
    auto* f = dynamic_cast<Frame*>(main.child_of(kind, code));
    if (!f) return std::nullopt;
    auto* v = f->view();
    TwinWindow t = twin_of(
        f, v->tab_count(), [v](int i) { v->select_tab(i); }, [v](int i) { return v->tab_window(i); },
        [v, &title](int i) { return std::string(title(*v, i)); });
    ui::send_message(f->handle(), ui::msg::close, 0, 0);
    ui::Application::instance()->process_events();
    return t;
}

// The stock widgets' stage: an MDI area of the main frame's size, shown.
class TwinStage {
public:
    explicit TwinStage(QSize size) {
        area_.resize(size);
        area_.show();
    }
    QMdiArea& area() { return area_; }

private:
    QMdiArea area_;
};

// Builds the twin, shows it, selects and paints every tab, closes it.
inline long long show_twin(TwinStage& stage, const TwinWindow& w) {
    long long sink = 0;
    auto* tabs = new QTabWidget;
    std::vector<QWidget*> pages;
    for (const TwinTab& t : w.tabs) {
        auto* page = new QWidget;
        for (const TwinGrid& g : t.grids) {
            const int rows = static_cast<int>(g.rows.size()), cols = static_cast<int>(g.widths.size());
            auto* table = new QTableWidget(rows, cols, page);
            table->setFont(g.font);
            table->setGeometry(g.place);
            table->horizontalHeader()->hide();
            table->verticalHeader()->hide();
            table->verticalHeader()->setDefaultSectionSize(g.row_height);
            for (int c = 0; c < cols; ++c) table->setColumnWidth(c, g.widths[static_cast<std::size_t>(c)]);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols && c < static_cast<int>(g.rows[static_cast<std::size_t>(r)].size()); ++c)
                    table->setItem(r, c, new QTableWidgetItem(g.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
        }
        for (const TwinLabel& l : t.labels) {
            auto* label = new QLabel(l.text, page);
            label->setFont(l.font);
            label->setGeometry(l.place);
        }
        tabs->addTab(page, t.title);
        pages.push_back(page);
    }
    auto* sub = stage.area().addSubWindow(tabs);
    sub->setWindowTitle(w.title);
    sub->resize(w.size);
    sub->show();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        tabs->setCurrentIndex(static_cast<int>(i));
        pages[i]->repaint();
        sink += pages[i]->isVisible() ? 1 : 0;
    }
    sub->close();
    stage.area().removeSubWindow(sub);
    delete sub;
    ui::Application::instance()->process_events();
    return sink;
}

}  // namespace tfbench
