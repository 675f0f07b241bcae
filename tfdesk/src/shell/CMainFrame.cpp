// The main frame: its window, bars, placement, the style of new children,
// finding children, and closing.
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/backtest/kaishu.h"

#include <algorithm>

#include "options.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/commands.h"
#include "tfdesk/shell/dialogs.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/card/vote.h"
#include "tflogic/coord.h"
#include "tfvote/kept_lines.h"
#include "ui/app.h"
#include "ui/dc.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr const char* bar_state_section = "ControlBars\\State";

// The dialog bar's template: a strip for the extension box.
DialogTemplate extbar_template() {
    DialogTemplate t;
    t.id = IDD_EXTBAR;
    t.style = ws::child;
    t.cx = 96;
    t.cy = 300;
    return t;
}

// The first size of the frame before any placement is stored.
constexpr Rect first_rect{40, 40, 40 + 1000, 40 + 720};

}  // namespace

// --- the dialog bar ------------------------------------------------------------------

CExtBar::CExtBar() : DialogBar(extbar_template()) {}
CExtBar::~CExtBar() { destroy(); }

void CExtBar::fit_size(int, int) {}

void CExtBar::on_paint() {
    PaintDC dc(*this);
    dc.fill_rect(client_rect(), DeskProgram::app_color);
}

bool CExtBar::on_erase_background(DC& dc) {
    dc.fill_rect(client_rect(), DeskProgram::app_color);
    return true;
}

// --- the frame -----------------------------------------------------------------------

CMainFrame::CMainFrame() : kinds_(window_kinds()) { tfdesk::install_commands(*this); }

CMainFrame::~CMainFrame() { destroy(); }

bool CMainFrame::open() {
    register_resources();
    set_title(res::load_string(IDR_MAINFRAME));
    set_menu(res::load_menu(IDR_MAINFRAME));
    set_accelerators(res::accelerators(IDR_MAINFRAME));
    if (!create(nullptr, ws::overlapped_window, first_rect, res::load_string(IDR_MAINFRAME))) return false;
    set_icon(res::image(IDI_PROGRAM).get());
    set_min_track_size({400, 300});
    apply_placement();
    load_bar_state(*this, {&m_wndToolBar, &m_wndStatusBar, &m_wndExtBar}, bar_state_section);
    // The style of new children: CHILDSTYLE, the plain style for 0, a
    // missing value or anything else.
    int stored = win::get_profile_int("OPTION", "CHILDSTYLE", 0);
    child_style_ = static_cast<std::uint32_t>(stored) == child_style_maximized ? child_style_maximized
                                                                                : child_style_normal;
    read_inet_id();
    return true;
}

void CMainFrame::apply_placement() {
    auto placement = parse_placement(win::get_profile_string("Settings", "WindowPos", ""));
    if (!placement) return;
    // The program shows the window once, with the saved state.
    if (DeskProgram* p = desk()) p->m_nMainShowCmd = placement->show_cmd;
    placement->show_cmd = sw::hide;
    set_window_placement(*this, *placement);
}

bool CMainFrame::on_create_client() {
    if (!MdiFrame::on_create_client()) return false;
    if (!m_wndToolBar.create_bar(*this, ID_VIEW_TOOLBAR) || !m_wndToolBar.load(IDB_TOOLBAR)) return false;
    m_wndToolBar.set_text("ﾂｰﾙ");
    if (!m_wndStatusBar.create_bar(*this, ID_VIEW_STATUS_BAR)) return false;
    m_wndStatusBar.set_indicators(
        {cmd::separator, cmd::indicator_kana, cmd::indicator_caps, cmd::indicator_num, cmd::indicator_scrl});
    if (!m_wndExtBar.create_bar(*this, Side::left, ID_VIEW_EXTBAR)) return false;
    // The extension box in the bar: without it the frame is not made.
    if (!make_extbox(*this, m_wndExtBar)) return false;
    return true;
}

void CMainFrame::on_size(int type, int cx, int cy) {
    MdiFrame::on_size(type, cx, cy);
    if (m_wndExtBar.is_created()) {
        Rect c = m_wndExtBar.client_rect();
        m_wndExtBar.fit_size(c.width(), c.height());
    }
}

void CMainFrame::on_paint() {
    // The client area is the children's; nothing of the frame's own shows.
    validate();
}

void CMainFrame::read_inet_id() { inet_id_set_ = !read_desk_options().inet_id.empty(); }

ui::Handle CMainFrame::find_child(int kind, const std::string& key, bool destroy_it) {
    CZqFrame* c = child_of(kind, key);
    if (!c) return 0;
    Handle h = c->handle();
    if (destroy_it) c->destroy();
    else mdi_activate(c);
    return h;
}

CZqFrame* CMainFrame::child_of(int kind, const std::string& key) const {
    for (CZqFrame* c : zq_children())
        if (c->m_kind == kind && c->m_key == key) return c;
    return nullptr;
}

std::vector<CZqFrame*> CMainFrame::zq_children() const {
    std::vector<CZqFrame*> out;
    for (MdiChild* c : child_frames())
        if (auto* z = dynamic_cast<CZqFrame*>(c)) out.push_back(z);
    return out;
}

void CMainFrame::watch_list_changed() {
    for (CZqFrame* c : zq_children()) c->on_watch_list_changed();
}

CZqFrame* CMainFrame::active_zq() const { return dynamic_cast<CZqFrame*>(active_child()); }

std::uint32_t CMainFrame::child_style() {
    bool maximized = false;
    if (active_child(&maximized)) child_style_ = maximized ? child_style_maximized : child_style_normal;
    return child_style_;
}

void CMainFrame::broadcast_column_options(unsigned which) {
    for (CZqFrame* c : zq_children()) {
        const WindowKindRow* row = find_kind(kinds_, c->m_kind);
        if (row && (row->column_options & which)) c->apply_column_options(which);
    }
}

CPhotoPaddockDlg* CMainFrame::web_dialog() const { return dynamic_cast<CPhotoPaddockDlg*>(Window::from_handle(web_)); }

void CMainFrame::web_dialog_gone(CPhotoPaddockDlg* d) {
    if (d && d->handle() == web_) web_ = 0;
}

void CMainFrame::on_close() {
    // A back-test stops first; the program closes once it has unwound.
    if (defer_close_for_run(*this)) return;
    // A vote runs in the dialog's own loop: the program waits for its end.
    if (vote_ && vote_->voting()) {
        desk_message(this, "TFWAGER投票の実行中は終了できません。", "", win::mb_ok | win::mb_iconinformation);
        return;
    }
    // The vote dialog's list goes with the program: the dialog's own
    // question first (No keeps the program and the list); lines whose
    // outcome is unknown stay kept, and the user is asked when they could
    // not be saved.
    if (vote_ && !vote_->may_drop_lines()) return;
    if (vote_ && !vote_->may_close()) return;
    // Tickets a vote could not write get their last chance, before the
    // question: their lines are kept only until the book holds them.
    save_vote_tickets(this);
    if (!tfvote::may_close_with_kept_lines(reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle())))) return;
    WindowPlacement p = get_window_placement(*this);
    if (p.show_cmd == sw::show_maximized) p.flags |= wpf::restore_to_maximized;
    win::write_profile_string("Settings", "WindowPos", format_placement(p).c_str());
    save_bar_state({&m_wndToolBar, &m_wndStatusBar, &m_wndExtBar}, bar_state_section);
    if (vote_) {
        VoteDialogLink* v = vote_;
        vote_ = nullptr;
        v->destroy_dialog();
    }
    bool maximized = false;
    if (active_child(&maximized)) {
        child_style_ = maximized ? child_style_maximized : child_style_normal;
        win::write_profile_int("OPTION", "CHILDSTYLE", static_cast<int>(child_style_));
    }
    // Only the frame's own web window: another program's window of any
    // title is none of its business.
    if (CPhotoPaddockDlg* d = web_dialog()) d->send(msg::close);
    MdiFrame::on_close();
}

void CMainFrame::on_destroy() {
    ::remove_prop(handle(), 0);
    if (Application* app = Application::instance(); app && app->main_window() == this) app->set_main_window(nullptr);
    if (closed) closed();
    MdiFrame::on_destroy();
}

}  // namespace tfdesk
