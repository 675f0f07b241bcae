// The summary pane of a search-result window, and its printing: the summary
// lines with the title in the 7-point gothic font, then the list's grid.
#include "tfdesk/find_result.h"
#include "tfmatrix.h"
#include "ui/dc.h"
#include "ui/shell.h"

namespace tfdesk {

using namespace ui;

CFindView::CFindView() = default;
CFindView::~CFindView() { destroy(); }

CFindFrame* CFindView::frame() const {
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<CFindFrame*>(w)) return f;
    return nullptr;
}

bool CFindView::on_prepare_printing(PrintInfo& info) {
    CFindFrame* f = frame();
    if (!f) return false;
    job_.grid = f->grid();
    job_.lines.clear();
    f->get_summary_lines(job_.lines, 1);
    // Neither a page range nor a selection: the pages follow from the lines
    // and the grid.
    PrintDialog dlg(this, false);
    dlg.settings() = info.settings;
    if (!dlg.run()) return false;
    info.settings = dlg.settings();
    return true;
}

void CFindView::on_begin_printing(DC& dc, PrintInfo& info) { job_.on_begin_printing(dc, info); }

void CFindView::on_prepare_dc(DC& dc, PrintInfo* info) {
    CPageView::on_prepare_dc(dc, info);
    if (info) job_.on_prepare_dc(info);
}

void CFindView::on_print(DC& dc, PrintInfo& info) { job_.on_print(dc, info); }

void CFindView::on_end_printing(DC& dc, PrintInfo& info) {
    job_.end();
    CPageView::on_end_printing(dc, info);
}

}  // namespace tfdesk
