// The income book's frame: its KMoney, the two panes and the print command,
// and the router's open function of kind 9.
#include <new>

#include "tfcore/KMoney.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/income/syuushi.h"
#include "ui/dc.h"
#include "ui/shell.h"

namespace tfdesk {

using namespace ui;

CSyuushiFrame::CSyuushiFrame() {
    // 印刷 prints the grid of the selected tab, whichever pane is active.
    map_command(cmd::file_print, [this] {
        if (grid_ && grid_->is_created()) print_view(*grid_, "収支");
    });
}

CSyuushiFrame::~CSyuushiFrame() { destroy(); }

bool CSyuushiFrame::on_create_client() {
    DeskProgram* program = desk();
    if (!program) return false;
    if (!money_) {
        money_.reset(new (std::nothrow) KMoney(&program->m_db));
        if (!money_) return false;
    }
    int first = 0, last = 0;
    program->m_db.getyear(first, last);
    m_year = last;
    money_->exec(last);
    splitter_ = std::make_unique<Splitter>();
    view_ = std::make_unique<CSyuushiView>();
    grid_ = std::make_unique<CSyuushiGrid>();
    if (!splitter_->create_static(this, 2, 1)) return false;
    // Each pane fills itself as it is made: the form has its size, totals
    // and scale, and the grids are filled, before the splitter is laid out.
    if (!splitter_->create_pane(0, 0, *view_, {555, 207})) return false;
    view_->on_initial_update();
    if (!splitter_->create_pane(1, 0, *grid_, {100, 100})) return false;
    grid_->on_initial_update();
    splitter_->set_row_info(0, view_->form_size().cy, 0);
    splitter_->recalc_layout();
    set_active_view(grid_.get(), false);
    return true;
}

void CSyuushiFrame::release_object() { money_.reset(); }

FramePtr open_syuushi(const OpenRequest&) {
    auto frame = std::make_unique<CSyuushiFrame>();
    frame->m_kind = 9;
    frame->m_key.clear();
    frame->m_title = "収支";
    return frame;
}

std::shared_ptr<Bitmap> syuushi_icon() {
    auto b = std::make_shared<Bitmap>(32, 32, sys_color(syscolor::btn_face));
    ImageDC dc(*b);
    dc.select_pen(Pen{ps::solid, 1, rgb(0, 0, 0)});
    dc.select_brush(Brush{false, rgb(255, 255, 255)});
    dc.rectangle({3, 2, 29, 30});
    dc.select_pen(Pen{ps::solid, 1, rgb(160, 160, 160)});
    dc.move_to(5, 16);
    dc.line_to(27, 16);
    dc.fill_rect({8, 7, 13, 16}, rgb(0, 0, 255));
    dc.fill_rect({19, 16, 24, 25}, rgb(255, 0, 0));
    dc.select_pen(Pen{ps::solid, 2, rgb(0, 170, 0)});
    dc.move_to(6, 22);
    dc.line_to(15, 12);
    dc.line_to(26, 18);
    return b;
}

}  // namespace tfdesk
