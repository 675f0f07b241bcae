#pragma once
// The print job of the main program's list windows: lines of text (the
// window's header, then the tab's label or its text) in the 7-point gothic
// font, as many to a page as fit, then a grid's pages. The grid begins on
// the last text page when it fits below the text there (the grid's
// IsPrintOffset), else on the page after it. The race card, race result,
// totals and profile windows print with it; docs/desk.md.
#include <memory>
#include <string>
#include <vector>

class CTfmatrix;

namespace ui {
class DC;
class Font;
struct PrintInfo;
}  // namespace ui

namespace tfdesk {

class TextGridPrintJob {
public:
    TextGridPrintJob();
    ~TextGridPrintJob();

    // What is printed: set before begin.
    std::vector<std::string> lines;
    CTfmatrix* grid = nullptr;  // null: the lines only

    // The printer's pages: the font, lines per page, text pages and the
    // grid's layout (its PrintInit).
    void begin(ui::DC& dc);
    // Page p (1-based) exists.
    bool has_page(int page) const { return page >= 1 && page <= last_page_; }
    void print(ui::DC& dc, int page);
    void end();

    int lines_per_page() const { return lines_per_page_; }
    int text_pages() const { return text_pages_; }
    int first_grid_page() const { return first_grid_page_; }
    int last_page() const { return last_page_; }

    // The view's steps: begin, prepare-DC (stops after the last page),
    // print.
    void on_begin_printing(ui::DC& dc, ui::PrintInfo& info);
    void on_prepare_dc(ui::PrintInfo* info) const;
    void on_print(ui::DC& dc, ui::PrintInfo& info);

private:
    std::unique_ptr<ui::Font> font_;
    int line_height_ = 1;
    int lines_per_page_ = 1;
    int text_pages_ = 0;
    int first_grid_page_ = 0;  // 0: no grid
    int last_page_ = 0;
};

// A view that prints through a job: its on_prepare_printing fills job_ (the
// lines and the grid) and asks prepare_printing; the job does the rest.
template <class Base>
class PrintJobView : public Base {
public:
    using Base::Base;
    void on_begin_printing(ui::DC& dc, ui::PrintInfo& info) override { job_.on_begin_printing(dc, info); }
    void on_prepare_dc(ui::DC& dc, ui::PrintInfo* info) override {
        Base::on_prepare_dc(dc, info);
        if (info) job_.on_prepare_dc(info);
    }
    void on_print(ui::DC& dc, ui::PrintInfo& info) override { job_.on_print(dc, info); }
    void on_end_printing(ui::DC& dc, ui::PrintInfo& info) override {
        job_.end();
        Base::on_end_printing(dc, info);
    }
    const TextGridPrintJob& print_job() const { return job_; }

protected:
    TextGridPrintJob job_;
};

}  // namespace tfdesk
