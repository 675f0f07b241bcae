// The race-day program's start-up, frame and shut-down.
#include "today/app.h"

#include "tfbase/CRegistryKey.h"
#include "tflogic/coord.h"
#include "tflogic/userfile.h"
#include "tfprefs/COptionProperty.h"
#include "tfvote/CTfwagerVoteDlg.h"
#include "tfvote/kept_lines.h"
#include "tfwager.h"
#include "today/CTodayDoc.h"
#include "today/CTodayView.h"
#include "today/ids.h"
#include "today/odds.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/menu.h"
#include "ui/program.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace today {

using namespace ui;

namespace {

// Used both by load_bar_state in open() and by save_bar_state in on_close(); the two must agree,
// or a saved bar state is not found at the next start.
constexpr const char* bar_state_section = "ControlBars\\State";
// Left, top, right and bottom, so the frame is 1000 wide and 720 high until open() applies a saved
// placement.
constexpr Rect first_rect{40, 40, 40 + 1000, 40 + 720};

// The ids tie these lines to the command and update maps in CMainFrame's constructor and to the
// texts in message_string(). The status bar line uses the bar's own id as its command.
std::shared_ptr<Menu> main_menu() {
    return Menu::from_table({
        MenuLine("ﾌｧｲﾙ(&F)", {MenuLine("買い目の読み込み(&L)...", ID_TODAY_LOAD_BETS), menu_separator(),
                              MenuLine("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", cmd::app_exit)}),
        MenuLine("表示(&V)", {MenuLine("最新の情報に更新(&R)\tF5", ID_TODAY_REFRESH), menu_separator(),
                              MenuLine("ｽﾃｰﾀｽ ﾊﾞｰ(&S)", bar_id::status_bar)}),
        MenuLine("その他(&O)", {MenuLine("オプション設定(&O)...", ID_TODAY_OPTIONS)}),
        MenuLine("ﾍﾙﾌﾟ(&H)", {MenuLine("ﾊﾞｰｼﾞｮﾝ情報(&A)...", ID_APP_ABOUT)}),
    });
}

DialogTemplate about_template() {
    DialogTemplate t;
    t.id = IDD_ABOUTBOX;
    t.caption = std::string(today_program_name) + "のﾊﾞｰｼﾞｮﾝ情報";
    t.cx = 220;
    t.cy = 62;
    t.controls = {
        control(CAboutDlg::IDC_ICON, ControlKind::static_text, "", ws::child_visible | ss::icon, 10, 10, 20, 20),
        control(-1, ControlKind::static_text, "ターフォラＺＢ５<<新データ対応版>>", ws::child_visible, 40, 10, 170, 10),
        control(-1, ControlKind::static_text, "version 10.5.0", ws::child_visible, 40, 24, 170, 10),
        control(id::ok, ControlKind::push_button, "OK", ws::child_visible | ws::tab_stop | bs::def_push_button, 160, 42,
                50, 14),
    };
    return t;
}
// Built on the first call and kept as a function static, because about_reg asks for it during
// static initialisation and CAboutDlg's constructor asks again later; both get the same object.
const DialogTemplate& about_tpl() {
    static const DialogTemplate t = about_template();
    return t;
}
const TemplateRegistration about_reg(about_tpl());

}  // namespace

CAboutDlg::CAboutDlg() : Dialog(about_tpl()) {}

bool CAboutDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    // The cast gives null when the item is missing or is not a Static, and the box then opens
    // without its icon.
    if (auto* icon = dynamic_cast<Static*>(item(IDC_ICON))) icon->set_icon(program_icon());
    return true;
}

// Returns the user's PATH setting, or the relative default when the key cannot be opened, the
// value cannot be read or the value is empty. TodayProgram::start() hands the result to the
// database.
std::string data_folder_setting() {
    std::string folder = "..\\data\\";
    CRegistryKey key;
    if (key.create(RegRoot::current_user, "Software\\turfora\\ZQB\\OPTION") == 0) {
        std::string path;
        if (key.read_string("PATH", path) == 0 && !path.empty()) folder = path;
        key.close();
    }
    return folder;
}

// ---- the frame ----------------------------------------------------------------------

CMainFrame::CMainFrame(CTodayDoc& doc) : doc_(doc) {
    map_command(ID_TODAY_OPTIONS, [this] { options(); });
    map_command(ID_TODAY_REFRESH, [this] {
        if (view_) view_->refresh();
    });
    map_command(ID_TODAY_LOAD_BETS, [this] {
        // The view is made later, in on_create_client(), so the handlers test view_ when the
        // command arrives and not when they are mapped.
        if (!view_) return;
        FileDialog f(true, "kmi", {}, ofn::explorer | ofn::file_must_exist | ofn::path_must_exist | ofn::hide_read_only,
                     "買い目ファイル(*.kmi)|*.kmi|すべてのファイル|*.*||", this);
        // Where the suite writes the lists (買い目の出力): the user's folder.
        if (const std::string user = get_user_folder(); !user.empty()) f.set_initial_dir(user);
        if (f.do_modal() == id::ok) view_->load_bet_file(f.path());
    });
    // With no bets in the document the menu line is disabled, so a list cannot be loaded from it.
    map_update(ID_TODAY_LOAD_BETS, [this](CmdUI& u) { u.enable(doc_.bet_count() > 0); });
    map_command(ID_APP_ABOUT, [this] {
        CAboutDlg about;
        about.do_modal(this);
    });
    // Ends the program as the close box does (kept votes asked about first).
    map_command(cmd::app_exit, [this] { post(msg::close); });
    map_command(bar_id::status_bar, [this] { show_bar(&status_, !status_.visible()); });
    map_update(bar_id::status_bar, [this](CmdUI& u) { u.set_check(status_.visible() ? 1 : 0); });
}

// The window goes first, while the view it shows still exists. The view must then leave the
// document's list before it is freed, or doc_, which outlives the frame, would keep a dangling
// pointer.
CMainFrame::~CMainFrame() {
    destroy();
    if (view_) doc_.remove_view(view_.get());
    view_.reset();
}

bool CMainFrame::open() {
    set_title(frame_title);
    set_menu(main_menu());
    // Static because the frame is given the table's address and uses it after this call returns.
    // 0x74 is the virtual key F5, the key shown in the menu line.
    static const AcceleratorTable accel({{fvirt::virtkey, 0x74, ID_TODAY_REFRESH}});
    set_accelerators(&accel);
    if (!create(nullptr, ws::overlapped_window, first_rect, frame_title)) return false;
    set_icon(program_icon());
    set_text(frame_title);
    // Exactly ten numbers restore the placement, hidden until the program
    // shows the window with the stored show command.
    if (auto placement = parse_placement(win::get_profile_string("Settings", "WindowPos", ""))) {
        // start() reads this through placement_show() and, when it is 0 or more, prefers it to the
        // application's own show command.
        placement_show_ = placement->show_cmd;
        placement->show_cmd = sw::hide;
        set_window_placement(*this, *placement);
    }
    load_bar_state(*this, {&status_}, bar_state_section);
    return true;
}

// Builds the status bar and then the view. The view gets its document before its window is
// created, and is registered with the document before on_initial_update() runs. A false return
// from a step stops the rest.
bool CMainFrame::on_create_client() {
    if (!status_.create_bar(*this, bar_id::status_bar)) return false;
    if (!status_.set_indicators(
            {cmd::separator, cmd::indicator_kana, cmd::indicator_caps, cmd::indicator_num, cmd::indicator_scrl}))
        return false;
    view_ = std::make_unique<CTodayView>();
    view_->set_document(&doc_);
    if (!view_->create_view(this, 0xE900, client_rect())) return false;
    doc_.add_view(view_.get());
    set_client(view_.get());
    set_active_view(view_.get(), false);
    view_->on_initial_update();
    return true;
}

std::string CMainFrame::message_string(int id) const {
    switch (id) {
    case ID_TODAY_REFRESH: return "最新の情報を取得して表示します。";
    case ID_TODAY_OPTIONS: return "オプションの設定を行います。";
    case ID_TODAY_LOAD_BETS: return "買い目情報ファイルを読み込みます。";
    default: return FrameWnd::message_string(id);
    }
}

void CMainFrame::options() {
    COptionProperty o(this);
    if (o.DoModalToday() != id::ok) return;
    // A second object is made after OK, so the wait time comes from the settings as they stand now
    // and not from the dialog that was just closed.
    COptionProperty now;
    TFWAGER_SetWaittimeGetOdds(now.m_goWaitTime);
    if (view_ && view_->vote_dialog()) view_->vote_dialog()->refresh_title();
}

// The checks run from the strictest to the mildest, and a refusal returns before anything is
// written. Only when they have passed are the placement and bar state saved, while the window
// still exists to be asked.
void CMainFrame::on_close() {
    // A vote in flight holds the close: its answer decides what is booked
    // and what stays kept.
    if (view_ && view_->vote_dialog() && view_->vote_dialog()->voting()) {
        win::message_box(reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle())),
                         "TFWAGER投票の実行中は終了できません。", "", win::mb_ok | win::mb_iconinformation);
        return;
    }
    // The vote dialog's list goes with the program: the dialog's own
    // question first (No keeps the program and the list); lines whose
    // outcome is unknown stay kept, and the user is asked when they could
    // not be saved.
    using Ask = tfvote::CTfwagerVoteDlg::CloseAsk;
    if (view_ && view_->vote_dialog() && !view_->vote_dialog()->may_drop_lines(Ask::program)) return;
    if (view_ && view_->vote_dialog() && !view_->vote_dialog()->may_close(Ask::program)) return;
    if (!tfvote::may_close_with_kept_lines(reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle())))) return;
    WindowPlacement p = get_window_placement(*this);
    // A maximized window also gets the restore flag, so that it comes back maximized if it is
    // minimized and then restored.
    if (p.show_cmd == sw::show_maximized) p.flags |= wpf::restore_to_maximized;
    win::write_profile_string("Settings", "WindowPos", format_placement(p).c_str());
    save_bar_state({&status_}, bar_state_section);
    FrameWnd::on_close();
    // start() may have set this to post the quit message; it is empty when quit_when_closed is
    // off.
    if (closed) closed();
}

// Handles the program's own messages and passes the rest to FrameWnd. A message whose view or
// dialog does not exist is still answered with 0 and has no effect.
LResult CMainFrame::window_proc(Message m, WParam w, LParam l) {
    if (m == WM_TODAY_LOAD) {
        // Sent on, so the load runs before the posted message is done.
        if (view_) view_->send(WM_TODAY_LOAD, w, l);
        return 0;
    }
    if (m == WM_TODAY_RELOADODDS) {
        if (view_ && view_->odds_dialog()) view_->odds_dialog()->reload();
        return 0;
    }
    if (m == WM_TODAY_VOTEODDS) {
        // CTodayOddsDlg::update() sends this after fresh odds have arrived, so that the vote
        // dialog shows them too.
        if (view_ && view_->vote_dialog()) {
            WaitCursor wait;
            view_->vote_dialog()->rebuild_odds();
        }
        return 0;
    }
    return FrameWnd::window_proc(m, w, l);
}

// ---- the program --------------------------------------------------------------------

TodayProgram::TodayProgram() = default;
TodayProgram::~TodayProgram() { stop(); }

// Opens things in order of dependence: registry names, database, betting client settings, fonts,
// document, frame. After a false return, the flags first_copy_ and open_ tell stop() what there is
// to undo.
bool TodayProgram::start(Application& app) {
    // One copy: a second one brings the first forward and ends before
    // anything opens.
    if (find_prev_wnd(program_index)) return false;
    first_copy_ = true;
    // Set before the frame opens, because open() reads the window placement through the profile
    // calls.
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name(profile_name);
    app.set_name(today_program_name);
    if (!ui::user_data_folder_ready(app)) return false;
    int show = app.show_command();
    // On failure open_ stays false, so stop() does not call term() on a database that did not
    // open. A plain lack of data is shown as information, other failures as an error.
    if (!db_.init(data_folder_setting())) {
        win::message_box(db_.initerrmessage(), "", win::mb_ok | (db_.nodata ? win::mb_iconinformation : win::mb_iconerror));
        return false;
    }
    open_ = true;
    // The betting client's default cache, shared with the main program.
    TFWAGER_SetDataSavePath(nullptr);
    {
        COptionProperty o;
        TFWAGER_ClearCache(o.m_cacheDay);
        TFWAGER_SetWaittimeGetOdds(o.m_goWaitTime);
    }
    // Sizes 6 to 12 in both families, 14 calls in all, before a window draws. The odds board later
    // asks for size 9 of each.
    for (int p = 6; p <= 12; ++p) {
        font(true, p);
        font(false, p);
    }
    doc_ = std::make_unique<CTodayDoc>(&db_);
    frame_ = std::make_unique<CMainFrame>(*doc_);
    app.set_main_window(frame_.get());
    if (!frame_->open()) {
        // The application must let go of the frame's pointer before the frame is freed.
        app.set_main_window(nullptr);
        frame_.reset();
        stop();
        return false;
    }
    if (quit_when_closed) frame_->closed = [] { post_quit_message(0); };
    if (frame_->placement_show() >= 0) show = frame_->placement_show();
    frame_->show(show);
    // The page has the keyboard from the start: Tab goes over its links.
    if (frame_->view()) frame_->view()->set_focus();
    frame_->update();
    set_prop(frame_->handle(), program_index);
    // Posted, not sent, so start() returns first and the load runs from the message loop with the
    // window already on screen.
    frame_->post(WM_TODAY_LOAD, 0, 0);
    return true;
}

// Can run twice: the pointers are reset and the flags cleared, so the destructor's call after an
// earlier stop() finds nothing left to do.
void TodayProgram::stop() {
    if (frame_ && frame_->is_created()) frame_->destroy();
    // The application outlives the program: it must not keep the frame
    // as its main window once the frame is gone.
    if (Application* app = Application::instance(); app && frame_ && app->main_window() == frame_.get())
        app->set_main_window(nullptr);
    // Frame before document, since the frame's destructor calls doc_.remove_view(); document
    // before database, since the document was given a pointer to db_.
    frame_.reset();
    doc_.reset();
    if (open_) {
        open_ = false;
        db_.term();
    }
    if (first_copy_) {
        first_copy_ = false;
        release_prev_wnd(program_index);
    }
}

}  // namespace today
