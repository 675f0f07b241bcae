// The base of the main program's child windows.
#include "tfdesk/shell/CZqFrame.h"

#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/kinds.h"
#include "ui/menu.h"

namespace tfdesk {

// Gives the child windows their shared frame: menu and icon by kind, an optional summary page
// above a form, and their own deletion. A derived class sets m_kind and overrides the hooks, whose
// defaults do nothing or decline. create_child must succeed before the window owns the object;
// until then the caller does.
CZqFrame::CZqFrame() = default;

CZqFrame::~CZqFrame() { destroy(); }

bool CZqFrame::create_child(CMainFrame& main, std::uint32_t style, const ui::Rect& rect) {
    const WindowKindRow* row = find_kind(main.kind_table(), m_kind);
    DeskProgram* program = desk();
    if (row && program) set_shared_menu(child_menu(row), program->m_hAccel);
    // The menu is set before this call and the icon after it. On failure owns_self_ is still
    // false, so post_nc_destroy does not delete an object the caller holds.
    if (!ui::MdiChild::create_child(main, style, rect, m_title)) return false;
    if (row) {
        auto icon = ui::res::image(child_icon(row));
        if (!icon) icon = ui::res::image(128);
        if (icon) set_icon(icon.get());
    }
    // From here the window owns the object: it goes when the window does.
    owns_self_ = true;
    return true;
}

// Frames whose rows name the same menu id share one menu object, so a change to it reaches them
// all.
std::shared_ptr<ui::Menu> CZqFrame::child_menu(const WindowKindRow* row) {
    DeskProgram* program = desk();
    return row && program ? program->menu(row->menu) : nullptr;
}

int CZqFrame::child_icon(const WindowKindRow* row) { return row ? row->icon : 0; }

void CZqFrame::apply_column_options(unsigned) {}

bool CZqFrame::bet_race_key(std::string&, int&, int&) const { return false; }

std::unique_ptr<ui::ViewBase> CZqFrame::make_form_view() { return nullptr; }

void CZqFrame::fill_summary(CPageView&) {}

int CZqFrame::summary_height(CPageView& view) { return view.get_page_height(0); }

bool CZqFrame::on_create_client() {
    form_ = make_form_view();
    // No form means a plain child without a splitter.
    if (!form_) return ui::MdiChild::on_create_client();
    splitter_ = std::make_unique<ui::Splitter>();
    summary_ = std::make_unique<CPageView>();
    if (!splitter_->create_static(this, 2, 1)) return false;
    if (!splitter_->create_pane(0, 0, *summary_, {100, 100}) || !splitter_->create_pane(1, 0, *form_, {100, 100})) {
        splitter_->destroy();
        return false;
    }
    // The page is filled first because the scroll sizes and the row height are worked out from it.
    fill_summary(*summary_);
    summary_->update_scroll_sizes();
    // The top row holds the summary page; the form takes the rest.
    splitter_->set_row_info(0, summary_height(*summary_), 0);
    splitter_->recalc_layout();
    set_active_view(form_.get(), false);
    form_->on_initial_update();
    return true;
}

void CZqFrame::release_object() {}

void CZqFrame::post_nc_destroy() {
    release_object();
    // Must stay last: no member may be touched after it.
    if (owns_self_) delete this;
}

void CZqFrame::on_mdi_activate(bool activate, ui::Window* activated, ui::Window* deactivated) {
    ui::MdiChild::on_mdi_activate(activate, activated, deactivated);
    auto* main = dynamic_cast<CMainFrame*>(mdi_frame());
    ExtBoxLink* box = main ? main->get_extbox() : nullptr;
    if (!box) return;
    // In a switch between two children the one leaving reports nothing, as the one arriving
    // reports itself.
    if (activate) box->on_child_activate(this);
    // Deactivated with no other child coming: no child is active.
    else if (!activated) box->on_child_activate(nullptr);
}

}  // namespace tfdesk
