// The text-then-grid print job.
#include "tfdesk/shell/print_job.h"

#include <algorithm>

#include "tfmatrix.h"
#include "ui/dc.h"
#include "ui/frame.h"
#include "ui/gdi.h"

namespace tfdesk {

TextGridPrintJob::TextGridPrintJob() = default;
TextGridPrintJob::~TextGridPrintJob() = default;

// Fixes the page layout that print and has_page rely on, so it must run before either. Without a
// grid the text pages are the whole job.
void TextGridPrintJob::begin(ui::DC& dc) {
    font_ = ui::Font::point("ＭＳ ゴシック", 70, &dc);
    dc.select_font(font_.get());
    ui::TextMetrics tm = dc.text_metrics();
    // Both values are held at 1 or more because they are divisors below.
    line_height_ = std::max(tm.height, 1);
    lines_per_page_ = std::max(dc.device_caps(ui::caps::vert_res) / line_height_, 1);
    int n = static_cast<int>(lines.size());
    // Rounds up: 130 lines at 60 a page give (130 + 59) / 60 = 3 pages, and no lines give 0.
    text_pages_ = (n + lines_per_page_ - 1) / lines_per_page_;
    first_grid_page_ = 0;
    last_page_ = text_pages_;
    if (!grid) return;
    // The height already used on the last text page: 10 lines in that example, 0 when the page is
    // exactly full.
    int offset = (n % lines_per_page_) * line_height_;
    int pages = grid->PrintInit(dc, offset, tm.max_char_width);
    // A grid that accepts the offset shares the last text page. With 3 text pages and 2 grid pages
    // it takes pages 3 and 4, otherwise 4 and 5.
    if (grid->IsPrintOffset() && text_pages_ > 0) {
        first_grid_page_ = text_pages_;
        last_page_ = text_pages_ + pages - 1;
    } else {
        first_grid_page_ = text_pages_ + 1;
        last_page_ = text_pages_ + pages;
    }
}

void TextGridPrintJob::print(ui::DC& dc, int page) {
    if (!has_page(page)) return;
    if (font_) dc.select_font(font_.get());
    if (page <= text_pages_) {
        int first = (page - 1) * lines_per_page_;
        int n = static_cast<int>(lines.size());
        for (int i = 0; i < lines_per_page_ && first + i < n; ++i)
            dc.text_out(0, i * line_height_, lines[static_cast<std::size_t>(first + i)]);
    }
    // Not an else: on a shared page the text and the grid are both drawn. The grid counts its
    // pages from 0.
    if (grid && first_grid_page_ > 0 && page >= first_grid_page_) {
        bool colour = dc.device_caps(ui::caps::bits_pixel) > 1;
        grid->OnPrint(dc, page - first_grid_page_, colour ? 1 : 0);
    }
}

void TextGridPrintJob::end() { font_.reset(); }

void TextGridPrintJob::on_begin_printing(ui::DC& dc, ui::PrintInfo& info) {
    begin(dc);
    // The pages in all, for the print's progress window.
    info.max_page = last_page_;
}

void TextGridPrintJob::on_prepare_dc(ui::PrintInfo* info) const {
    if (info) info->continue_printing = has_page(info->current_page);
}

void TextGridPrintJob::on_print(ui::DC& dc, ui::PrintInfo& info) { print(dc, info.current_page); }

}  // namespace tfdesk
