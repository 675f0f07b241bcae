// The version dialog, the web window and the prediction filter dialog.
#include "tfdesk/shell/dialogs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "tfbase/suite_names.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/ids.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/watch/pcom.h"
#include "tfdesk/shell/update.h"
#include "tflogic/db.h"
#include "tflogic/server_wait.h"
#include "tflogic/yfilter.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/menu.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace tfdesk {

using namespace ui;

namespace {

// Dialog templates are built in code as static objects and registered before a dialog is opened
// from them. The version dialog checks for newer files and the web window fetches its page; both
// do so under wait_for_server(), then look their window up again by handle, because it may have
// gone during the wait. The filter dialog edits the shared table from get_yfilter(): its
// constructor takes a copy, OK writes the table and then saves it, and Cancel puts the copy back.
// The functions at the end let other code start dialogs through function pointers.
constexpr std::uint32_t button = ws::child_visible | ws::tab_stop;

DialogTemplate make_template(int id, const char* caption, std::uint32_t style, int cx, int cy,
                             std::vector<ControlTemplate> controls) {
    DialogTemplate t;
    t.id = id;
    t.caption = caption;
    t.style = style;
    t.cx = cx;
    t.cy = cy;
    t.controls = std::move(controls);
    return t;
}

// --- the version dialog --------------------------------------------------------------

const DialogTemplate about_tpl = make_template(
    IDD_ABOUT, "tfdeskのﾊﾞｰｼﾞｮﾝ情報", ws::popup | ws::caption | ws::sys_menu, 260, 150,
    {control(CAboutDlg::IDC_ICON, ControlKind::static_text, "", ws::child_visible | ss::icon, 10, 10, 20, 20),
     control(CAboutDlg::IDC_TITLE, ControlKind::static_text, "ターフォラＺＢ５<<新データ対応版>>", ws::child_visible, 40,
             10, 210, 10),
     control(CAboutDlg::IDC_VERSION, ControlKind::static_text, "version 10.5.12", ws::child_visible, 40, 24, 210, 10),
     control(CAboutDlg::IDC_FILES, ControlKind::edit, "",
             ws::child_visible | ws::tab_stop | ws::vscroll | es::multiline | es::read_only | es::auto_vscroll, 10, 40,
             240, 80),
     control(id::ok, ControlKind::push_button, "OK", button | bs::def_push_button, 200, 128, 50, 14),
     control(CAboutDlg::IDC_UPDATE, ControlKind::push_button, "ｱｯﾌﾟﾃﾞｰﾄ(&U)", button, 10, 128, 60, 14)});
// Objects at namespace scope in one source file are built from top to bottom, so a template has to
// stand above its registration. The other two pairs keep the same order.
const TemplateRegistration about_reg(about_tpl);

// --- the web window ------------------------------------------------------------------

const DialogTemplate web_tpl =
    make_template(IDD_WEB, web_window_name,
                  ws::popup | ws::visible | ws::caption | ws::sys_menu | ws::thick_frame | ws::minimize_box | ws::maximize_box, 400,
                  280, {});
const TemplateRegistration web_reg(web_tpl);
// Navigates once the window is on the screen, so it shows while the page
// is fetched.
constexpr Message WM_NAVIGATE = msg::user + 200;

// --- the prediction filter -----------------------------------------------------------

// A line of the dialog: texts and edits (with their spins) from left to
// right; an edit is written as its id.
struct Piece {
    const char* text;  // null for an edit
    int edit;
};

// The width comes from bytes, not characters, so a multibyte character gets 4 units for each of
// its bytes. A text of 8 bytes is 36 units wide.
int text_width(const char* t) { return static_cast<int>(std::strlen(t)) * 4 + 4; }

// Lays the pieces out from x = 16 and moves x past each one. A text of 8 bytes takes 16 to 52, the
// edit after it starts at 54 and the next piece at 94.
void add_line(std::vector<ControlTemplate>& c, int y, std::initializer_list<Piece> pieces) {
    int x = 16;
    for (const Piece& p : pieces) {
        if (p.text) {
            int w = text_width(p.text);
            c.push_back(control(-1, ControlKind::static_text, p.text, ws::child_visible, x, y + 2, w, 10));
            x += w + 2;
        } else {
            // The number style accepts digits only, so no minus sign can be typed. Entries that
            // are negative in the table are therefore shown as positive numbers.
            c.push_back(control(p.edit, ControlKind::edit, "", button | es::right | es::number, x, y, 34, 13));
            // auto_buddy ties a spin to the control just before it, so it must be pushed directly
            // after its edit. With set_buddy_int its position then appears as the edit's text.
            c.push_back(control(CYosouFilterDlg::spin_of(p.edit), ControlKind::spin, "",
                                ws::child_visible | uds::set_buddy_int | uds::align_right | uds::auto_buddy |
                                    uds::arrow_keys | uds::no_thousands,
                                x + 34, y, 10, 13));
            x += 40;
        }
    }
}

// Adds the frame and moves y down to the group's first line; the caller moves y past the lines.
// For 3 lines the frame is 62 high, and the caller's 56 after the 12 here leaves a gap of 6 before
// the next group.
void add_group(std::vector<ControlTemplate>& c, int& y, const char* title, int lines) {
    c.push_back(control(-1, ControlKind::group_box, title, ws::child_visible, 6, y, 348, 14 + lines * 16));
    y += 12;
}

// The edit ids written here must match those in CYosouFilterDlg::fields, which drives the ranges,
// the data exchange and the saving. The order of the controls is also the tab order.
std::vector<ControlTemplate> filter_controls() {
    std::vector<ControlTemplate> c;
    int y = 6;
    add_group(c, y, "出走間隔", 1);
    add_line(c, y, {{"前走から", 0}, {nullptr, 2331}, {"日以上の出走間隔は", 0}, {nullptr, 2332}, {"ポイントマイナス", 0}});
    y += 24;
    add_group(c, y, "(地)[地]馬", 3);
    add_line(c, y, {{"[地]馬は", 0}, {nullptr, 2333}, {"ポイントマイナス", 0}});
    add_line(c, y + 16, {{"中央出走", 0}, {nullptr, 2334}, {"走以下の(地)馬は", 0}, {nullptr, 2335}, {"ポイントマイナス", 0}});
    add_line(c, y + 32, {{nullptr, 2336}, {"走以内に重賞レースに勝利していたら", 0}, {nullptr, 2337}, {"ポイントプラス", 0}});
    y += 56;
    add_group(c, y, "初芝・初ダート", 2);
    add_line(c, y, {{"出走数", 0}, {nullptr, 2338}, {"走以上で初芝・ダになる場合", 0}, {nullptr, 2339}, {"ポイントマイナス", 0}});
    add_line(c, y + 16, {{"ただし初ダートで種牡馬のダート適性が◎の場合は", 0}, {nullptr, 2347}, {"ポイントプラス", 0}});
    y += 40;
    add_group(c, y, "騎手", 1);
    add_line(c, y, {{"国内Ｇ１レースに勝利した外国人騎手は", 0}, {nullptr, 2340}, {"ポイントプラス", 0}});
    y += 24;
    add_group(c, y, "距離", 1);
    add_line(c, y, {{"出走数", 0}, {nullptr, 2341}, {"走以上で±400m以内初距離は", 0}, {nullptr, 2342}, {"ポイントマイナス", 0}});
    y += 24;
    add_group(c, y, "クラス（格上挑戦・降級）", 4);
    add_line(c, y, {{"２・３歳戦で前走新馬戦(*1)からオープンに出走は", 0}, {nullptr, 2343}, {"ポイントマイナス", 0}});
    add_line(c, y + 16, {{"古馬戦で前走より１クラス上のレースに出走は", 0}, {nullptr, 2344}, {"ポイントマイナス", 0}});
    add_line(c, y + 32, {{"古馬戦で前走より２クラス上のレースに出走は", 0}, {nullptr, 2345}, {"ポイントマイナス", 0}});
    add_line(c, y + 48, {{"降級は", 0}, {nullptr, 2346}, {"ポイントプラス", 0}});
    y += 72;
    c.push_back(control(CYosouFilterDlg::IDC_FIELD_SIZE, ControlKind::check_box,
                        "上記ポイントの合計に頭数補正(頭数/18)を乗算する", button | bs::auto_check_box, 10, y, 300, 12));
    y += 16;
    c.push_back(control(-1, ControlKind::static_text, "*1：新馬戦には未勝利戦・未出走戦を含みます", ws::child_visible, 10,
                        y, 300, 10));
    y += 16;
    c.push_back(control(id::ok, ControlKind::push_button, "OK", button | bs::def_push_button, 240, y, 50, 14));
    c.push_back(control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", button, 298, y, 50, 14));
    return c;
}

DialogTemplate filter_template() {
    std::vector<ControlTemplate> c = filter_controls();
    int bottom = 0;
    // The height follows from the lowest control, so added lines need no change here. At present
    // the buttons start at 350 and are 14 high, which gives 364 + 6 = 370.
    for (const ControlTemplate& t : c) bottom = std::max(bottom, static_cast<int>(t.rect.bottom));
    return make_template(IDD_FILTER, "予想フィルタ", ws::popup | ws::caption | ws::sys_menu, 360, bottom + 6,
                         std::move(c));
}
const DialogTemplate filter_tpl = filter_template();
const TemplateRegistration filter_reg(filter_tpl);

}  // namespace

// --- CAboutDlg -----------------------------------------------------------------------

CAboutDlg::CAboutDlg() : Dialog(about_tpl) {}
// Destroying the window here, while the object is still a CAboutDlg, keeps its own members and
// overrides usable during the teardown; in the base destructor they would be gone already.
CAboutDlg::~CAboutDlg() { destroy(); }

bool CAboutDlg::on_init_dialog() {
    bool r = Dialog::on_init_dialog();
    if (auto* icon = dynamic_cast<Static*>(item(IDC_ICON))) icon->set_icon(res::image(IDI_PROGRAM).get());
    // The edit the version dialog leaves empty shows the suite's files.
    set_item_text(IDC_FILES, get_use_file_version());
    return r;
}

// Runs the whole update check inside the button's click. The local versions are read first,
// because the comparison on the other thread needs them.
bool CAboutDlg::on_command(int id, int code, Handle control) {
    if (id == IDC_UPDATE && code == bn::clicked) {
        CUpdateCheck check;
        check.read_local_versions();
        const std::string url = update_list_url();
        // The list comes off the window's thread; a stop says nothing and
        // leaves the dialog open.
        const Handle self = handle();
        if (!wait_for_server(this, update_waiting, [&] { check.fetch_and_compare(url); }, ServerStop::allowed))
            return true;
        // The window can be destroyed during the wait. Comparing the saved handle's window with
        // this pointer reads no member, so it works even when the object is gone.
        if (from_handle(self) != this) return true;
        // Exactly one message appears: no list means failure, with the reason on a second line if
        // there is one; a list with newer_count 2 gives the update text, and with 0 the text for
        // no new files.
        if (!check.listed)
            desk_message(this, check.failure.empty() ? update_failed : std::string(update_failed) + "\n" + check.failure,
                         "", win::mb_ok | win::mb_iconwarning);
        else if (check.newer_count > 0)
            desk_message(this, update_text, "", win::mb_ok | win::mb_iconinformation);
        else
            desk_message(this, "新しいファイルはありません。", "", win::mb_ok | win::mb_iconinformation);
        // A failed check closes the dialog as well; only a stopped wait leaves it open.
        end_dialog(0);
        return true;
    }
    return Dialog::on_command(id, code, control);
}

// --- CPhotoPaddockDlg ----------------------------------------------------------------

CPhotoPaddockDlg::CPhotoPaddockDlg(CMainFrame* opener) : Dialog(web_tpl), opener_(opener) {}

CPhotoPaddockDlg::~CPhotoPaddockDlg() { destroy(); }

// The browser is created before the stored placement is applied, so a resize caused by the
// placement reaches it through on_size().
bool CPhotoPaddockDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    browser_.create(this, ws::child | ws::visible, client_rect(), "", IDC_BROWSER);
    set_icon(res::image(IDI_PROGRAM).get());
    if (auto p = parse_placement(win::get_profile_string("Settings", "WndPosWeb", ""))) {
        DeskProgram* program = desk();
        // The stored show state is replaced by the program's own start command, so only the
        // position and size are taken over from the last session.
        p->show_cmd = program ? program->start_show_command : sw::show_normal;
        set_window_placement(*this, *p);
    }
    post(WM_NAVIGATE);
    return true;
}

void CPhotoPaddockDlg::on_size(int type, int cx, int cy) {
    Dialog::on_size(type, cx, cy);
    // A size message can arrive while the window is still being created, before on_init_dialog()
    // has made the browser.
    if (browser_.is_created()) browser_.move({0, 0, cx, cy});
}

void CPhotoPaddockDlg::on_close() {
    // The placement has to be read while the window still exists, so this comes before destroy().
    win::write_profile_string("Settings", "WndPosWeb", format_placement(get_window_placement(*this)).c_str());
    destroy();
}

void CPhotoPaddockDlg::on_destroy() {
    // The opener is told while this object is still whole; post_nc_destroy() deletes it soon
    // after. A null opener is allowed.
    if (opener_) opener_->web_dialog_gone(this);
    Dialog::on_destroy();
}

// The window owns its object, so it must be created with new, and no pointer to it may be used
// once the window is destroyed.
void CPhotoPaddockDlg::post_nc_destroy() { delete this; }

LResult CPhotoPaddockDlg::window_proc(Message m, WParam w, LParam l) {
    if (m == WM_NAVIGATE) {
        // The page and its images come off the window's thread, under the
        // wait's window with 中止; a stopped or failed fetch shows nothing.
        const std::string address = m_address.empty() ? server_page("/") : m_address;
        // The page is filled on the other thread but shown only after the wait, on the window's
        // own thread.
        WebView::Page page;
        const Handle self = handle();
        if (!wait_for_server(this, web_waiting, [&] { page = WebView::load(address); }, ServerStop::allowed)) return 0;
        // Closing the window during the wait deletes this object, so browser_ may be touched only
        // after the handle proves to be still ours.
        if (Window::from_handle(self) == this) browser_.show(page);
        return 0;
    }
    return Dialog::window_proc(m, w, l);
}

// --- CYosouFilterDlg -----------------------------------------------------------------

const CYosouFilterDlg::Field CYosouFilterDlg::fields[17] = {
    {2331, 0, false, 0, 32767}, {2332, 1, true, 0, 100},  {2333, 2, true, 0, 100},   {2334, 3, false, 1, 100},
    {2335, 4, true, 0, 100},    {2336, 5, false, 1, 100}, {2337, 6, false, 0, 100},  {2338, 7, false, 1, 100},
    {2339, 8, true, 0, 100},    {2347, 24, false, 0, 100}, {2340, 9, false, 0, 100}, {2341, 15, false, 1, 100},
    {2342, 17, true, 0, 100},   {2343, 18, true, 0, 100}, {2344, 19, true, 0, 100},  {2345, 20, true, 0, 100},
    {2346, 22, false, 0, 100}};

namespace {
constexpr int field_size_entry = 23;
}

// Fills the dialog's values from the table and keeps a copy in saved_ for on_cancel(). Without a
// table nothing is loaded.
CYosouFilterDlg::CYosouFilterDlg(Window*) : Dialog(filter_tpl) {
    std::int32_t* table = get_yfilter();
    if (!table) return;
    // The table must be at least as large as saved_, and saved_ must reach entry 24, the highest
    // one used by fields.
    std::memcpy(saved_, table, sizeof saved_);
    for (int i = 0; i < 17; ++i) {
        int v = table[fields[i].entry];
        // Penalties are negative in the table and positive on the screen: -5 is shown as 5, and
        // on_ok() turns it back into -5.
        values_[i] = fields[i].negated ? -v : v;
    }
    field_size_ = table[field_size_entry] != 0 ? 1 : 0;
}

CYosouFilterDlg::~CYosouFilterDlg() { destroy(); }

// Finds a value by its edit's id, not by its index; an unknown id gives 0.
int CYosouFilterDlg::value(int edit) const {
    for (int i = 0; i < 17; ++i)
        if (fields[i].edit == edit) return values_[i];
    return 0;
}

bool CYosouFilterDlg::on_init_dialog() {
    bool r = Dialog::on_init_dialog();
    for (const Field& f : fields)
        if (SpinButton* s = spin(spin_of(f.edit))) {
            // The range goes first, because a spin keeps its position within its range: a stored
            // 200 for edit 2331 could otherwise be cut to a smaller default limit.
            s->set_range(f.min, f.max);
            s->set_pos(value(f.edit));
        }
    return r;
}

// Serves both directions, loading the controls and reading them back. Each range check directly
// follows its own field, so a failure is tied to the right edit; 0 is refused where the minimum is
// 1, as for 2334.
void CYosouFilterDlg::do_data_exchange(DataExchange& dx) {
    for (int i = 0; i < 17; ++i) {
        ddx_text(dx, fields[i].edit, values_[i]);
        ddv_min_max_int(dx, values_[i], fields[i].min, fields[i].max);
        // Stopping at the first bad field leaves later values as they were. Earlier ones may have
        // changed, but the table has not, since on_ok() returns before writing it.
        if (dx.failed()) return;
    }
    ddx_check(dx, IDC_FIELD_SIZE, field_size_);
}

// The order matters: validate, write the table, save it, renew the copy, close. Each failure on
// the way leaves the dialog open.
void CYosouFilterDlg::on_ok() {
    if (!update_data(true)) return;
    std::int32_t* table = get_yfilter();
    if (!table) return;
    for (int i = 0; i < 17; ++i) table[fields[i].entry] = fields[i].negated ? -values_[i] : values_[i];
    table[field_size_entry] = field_size_ ? 1 : 0;
    if (write_yfilter() < 0) {
        // The new values stay in the table for this run; Cancel puts the old
        // ones back.
        desk_message(this, "予想ﾌｨﾙﾀｰの保存に失敗しました。", "", win::mb_ok | win::mb_iconwarning);
        return;
    }
    // The copy is renewed only after a successful save, so until then Cancel can still return to
    // the earlier values.
    std::memcpy(saved_, table, sizeof saved_);
    end_dialog(id::ok);
}

void CYosouFilterDlg::on_cancel() {
    // A failed save left the new values in the table: they go again.
    if (std::int32_t* table = get_yfilter()) {
        // Only entries edited here are put back; others, such as entry 10, keep whatever they hold
        // now.
        for (const Field& f : fields) table[f.entry] = saved_[f.entry];
        table[field_size_entry] = saved_[field_size_entry];
    }
    end_dialog(id::cancel);
}

// --- dialogs after the frame's own work ---------------------------------------------

namespace {

// Ties a dialog's key to the function that runs it, so a further dialog needs only a new row in
// later_rows.
struct LaterRow {
    LaterDialog which;
    void (*run)(CMainFrame&);
};

const LaterRow later_rows[] = {
    {LaterDialog::prev_comment_list, run_pcom_list},
};

}  // namespace

// A key without a row does nothing.
void run_later_dialog(CMainFrame& frame, LaterDialog which) {
    for (const LaterRow& r : later_rows)
        if (r.which == which) r.run(frame);
}

namespace {
MakeVoteDialog vote_maker = nullptr;
}

// Gives null until a maker has been set, so the caller must test the result before calling it.
MakeVoteDialog vote_dialog_maker() { return vote_maker; }
void set_vote_dialog_maker(MakeVoteDialog make) { vote_maker = make; }

}  // namespace tfdesk
