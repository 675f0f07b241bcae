// The summary pane of a search-result window, and its printing: the summary
// lines with the title in the 7-point gothic font, then the list's grid.
#include "tfdesk/find/find_result.h"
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

}  // namespace tfdesk
