// The frame, the form view and its two pages, and the program's resources.
#include "tffetch/frame.h"

#include "templates.h"

#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "tffetch/register.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "ui/app.h"
#include "ui/dc.h"
#include "ui/menu.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"

namespace tffetch {

using namespace ui;

namespace {

// Id of the second status bar pane. on_create_client gives it to pane 1 and lays the progress bar
// over that pane.
constexpr int ID_PANE_PROGRESS = 101;
// Shared by load_bar_state in open() and save_bar_state in on_close(); both must use the same
// section for a saved layout to be found again.
constexpr const char* bar_state_section = "ControlBars\\State";

// --- resources -----------------------------------------------------------------------

// Our own button images, 16x15 each: import, open, register, stop, help.
std::shared_ptr<Bitmap> toolbar_strip() {
    const Color face = sys_color(syscolor::btn_face);
    // Five cells side by side, cell n starting at x = 16 * n, which is where the offsets 0, 16,
    // 32, 48 and 64 below come from. Whatever is not drawn on keeps the button face colour.
    auto b = std::make_shared<Bitmap>(16 * 5, 15, face);
    ImageDC dc(*b);
    const Color black = rgb(0, 0, 0), folder = rgb(230, 190, 60), blue = rgb(0, 80, 200);
    // Takes the left edge of a cell. It leaves the black pen and the folder brush selected, so the
    // drawing after each call has to select its own.
    auto folder_at = [&](int x) {
        dc.select_pen(Pen{ps::solid, 1, black});
        dc.select_brush(Brush{false, folder});
        dc.rectangle({x + 1, 5, x + 14, 14});
        dc.rectangle({x + 1, 3, x + 7, 6});
    };
    // Import: a folder with an arrow down into it.
    folder_at(0);
    dc.select_pen(Pen{ps::solid, 1, blue});
    // Three lines next to each other, at x = 7, 8 and 9, make a shaft three pixels wide around the
    // arrow head's tip at x = 8.
    for (int i = 0; i < 3; ++i) {
        dc.move_to(7 + i, 0);
        dc.line_to(7 + i, 9);
    }
    Point head[] = {{4, 6}, {8, 11}, {12, 6}};
    dc.polyline(head, 3);
    // Open: a folder with a sheet coming out of it.
    folder_at(16);
    dc.select_pen(Pen{ps::solid, 1, black});
    dc.select_brush(Brush{false, rgb(255, 255, 255)});
    dc.rectangle({16 + 6, 1, 16 + 13, 9});
    // Register: a database drum with a plus.
    dc.select_pen(Pen{ps::solid, 1, black});
    dc.select_brush(Brush{false, rgb(120, 170, 230)});
    dc.rectangle({32 + 2, 3, 32 + 12, 13});
    // Drawn after the rectangle, so that the two filled ellipses cover its straight top and bottom
    // edges and the body looks round.
    dc.ellipse({32 + 2, 1, 32 + 12, 6});
    dc.ellipse({32 + 2, 10, 32 + 12, 15});
    dc.select_pen(Pen{ps::solid, 2, rgb(0, 120, 0)});
    dc.move_to(32 + 12, 6);
    dc.line_to(32 + 12, 14);
    dc.move_to(32 + 8, 10);
    dc.line_to(32 + 16, 10);
    // Stop: a red square.
    dc.select_pen(Pen{ps::solid, 1, rgb(120, 0, 0)});
    dc.select_brush(Brush{false, rgb(220, 30, 30)});
    dc.rectangle({48 + 3, 3, 48 + 13, 13});
    // Help: a question mark in a circle.
    dc.select_pen(Pen{ps::solid, 1, blue});
    dc.select_brush(Brush{false, rgb(255, 255, 230)});
    dc.ellipse({64 + 1, 0, 64 + 15, 15});
    dc.select_pen(Pen{ps::solid, 2, blue});
    Point mark[] = {{64 + 5, 5}, {64 + 6, 3}, {64 + 10, 3}, {64 + 11, 5}, {64 + 8, 8}, {64 + 8, 10}};
    dc.polyline(mark, 6);
    // The dot of the question mark is two pixels wide, to go with the two pixel pen of the hook
    // above it.
    dc.set_pixel(64 + 8, 12, blue);
    dc.set_pixel(64 + 7, 12, blue);
    return b;
}

// The program's icon, 32x32: a drum of the database under an arrow.
std::shared_ptr<Bitmap> program_icon() {
    auto b = std::make_shared<Bitmap>(32, 32, sys_color(syscolor::btn_face));
    ImageDC dc(*b);
    dc.select_pen(Pen{ps::solid, 1, rgb(0, 0, 0)});
    dc.select_brush(Brush{false, rgb(120, 170, 230)});
    dc.rectangle({6, 14, 26, 28});
    dc.ellipse({6, 10, 26, 18});
    dc.ellipse({6, 24, 26, 32});
    dc.select_pen(Pen{ps::solid, 3, rgb(0, 120, 0)});
    // The shaft ends at (16, 12), the same point as the tip of the head, inside the drum's top
    // ellipse, which spans y = 10 to 18.
    dc.move_to(16, 0);
    dc.line_to(16, 12);
    Point head[] = {{10, 6}, {16, 12}, {22, 6}};
    dc.polyline(head, 3);
    return b;
}

// The tab control's id, 1000, is the one the view looks up with tab(1000) and compares in
// on_notify.
const DialogTemplate& view_tpl =
    program_template(101, "", ws::child, 396, 240,
                     {control(1000, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 396, 240)});
// With owner_data the list keeps no rows of its own: the view gives it a row count in on_update
// and a text source in on_init_dialog.
const DialogTemplate& file_tpl = program_template(
    130, "", ws::child, 380, 210,
    {control(1011, ControlKind::list_view, "",
             ws::child_visible | ws::tab_stop | lvs::report | lvs::owner_data | lvs::show_sel_always, 0, 0, 380, 210)});
// The list box holds no strings either; its text is read from the page's ring of lines. The
// control has the same id, 1011, as the list of the other page, which is no clash because each
// belongs to its own dialog.
const DialogTemplate& message_tpl = program_template(
    131, "", ws::child, 380, 210,
    {control(1011, ControlKind::list_box, "",
             ws::child_visible | ws::tab_stop | ws::vscroll | lbs::no_integral_height | lbs::no_data, 3, 3, 374, 204)});

// The layer's tab control is the bar of tabs over an area it keeps from its
// creation (its display area is taken from that); moving it sets both.
void move_tab_control(TabControl& t, const Rect& r) {
    QWidget* bar = t.widget();
    // The area is stored before the widget is resized, so a resize handled inside setGeometry
    // already finds the new one. For a rectangle of 600 by 400 the property holds 600 by 400,
    // while the widget is 600 wide and only as high as its size hint.
    bar->setProperty("turfora_area", QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    bar->setGeometry(r.left, r.top, r.right - r.left, bar->sizeHint().height());
}

// The program's own windows are 4 pixels inside the page.
constexpr int page_inset = 4;

}  // namespace

void register_resources() {
    // The resources are added once per process; a second frame's open() calls this again and
    // returns at once.
    static bool done = false;
    if (done) return;
    done = true;
    // The key names after the tab character are only text. The keys themselves work through the
    // accelerator table below, so the two have to be changed together.
    res::add_menu(IDR_MAINFRAME,
                  {{"ﾌｧｲﾙ(&F)",
                    {{"ZOLﾌｧｲﾙの指定(&O)...\tCtrl+O", ID_FILE_OPEN},
                     {"ダウンロード済みﾌｧｲﾙの取込み(&I)", ID_IMPORT},
                     menu_separator(),
                     {"ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", ID_APP_EXIT}}},
                   {"登録(&T)",
                    {{"登録実行(&R)\tCtrl+R", ID_REGISTER},
                     {"中断(&E)\tCtrl+Break", ID_STOP},
                     menu_separator(),
                     {"ﾌｧｲﾙ情報のｸﾘｱ(&D)\tCtrl+D", ID_CLEAR}}},
                   {"表示(&V)",
                    {{"最新の情報に更新(&R)\tF5", ID_REFRESH},
                     menu_separator(),
                     {"次のﾀﾌﾞ(&N)\tCtrl+Tab", ID_NEXT_TAB},
                     {"前のﾀﾌﾞ(&P)\tCtrl+Shift+Tab", ID_PREV_TAB}}},
                   {"ﾃﾞｰﾀﾍﾞｰｽ･ﾂｰﾙ(&D)",
                    {{"最適化(&C)", ID_COMPACT},
                     menu_separator(),
                     {"ﾊﾞｯｸｱｯﾌﾟ(&B)...", ID_BACKUP},
                     {"ﾘｽﾄｱ(&S)...", ID_RESTORE},
                     {"過去ﾃﾞｰﾀの整理(&A)...", ID_ARRANGE}}},
                   {"その他(&O)", {{"ｵﾌﾟｼｮﾝ(&O)...", ID_OPTIONS}}},
                   {"ﾍﾙﾌﾟ(&H)", {{"OnLineヘルプ(&H)\tF1", ID_HELP}, {"ﾊﾞｰｼﾞｮﾝ情報(&A)...", ID_APP_ABOUT}}}});
    const unsigned key = fvirt::virtkey, ctrl = fvirt::virtkey | fvirt::control;
    // Ctrl+Break arrives as the cancel key, and the function keys have consecutive codes, so
    // vk::f1 + 4 is F5. Ctrl+Shift+M has no item in the menu above; this table is where its key is
    // bound.
    res::add_accelerators(IDR_MAINFRAME, {{ctrl, 'O', ID_FILE_OPEN},
                                          {ctrl, 'R', ID_REGISTER},
                                          {ctrl, vk::cancel, ID_STOP},
                                          {ctrl, 'D', ID_CLEAR},
                                          {key, vk::f1 + 4, ID_REFRESH},
                                          {key, vk::f1, ID_HELP},
                                          {ctrl, vk::tab, ID_NEXT_TAB},
                                          {ctrl | fvirt::shift, vk::tab, ID_PREV_TAB},
                                          {ctrl | fvirt::shift, 'M', ID_REPAIR_RESULTS2}});
    res::add_image(IDR_MAINFRAME, program_icon());
    // The strip's five images belong to the five ids that are not 0, in that order. The zeros are
    // gaps and take no image, so a new button needs its picture at the matching place in the
    // strip.
    res::add_toolbar(IDR_MAINFRAME, {16, 15, {ID_IMPORT, ID_FILE_OPEN, 0, ID_REGISTER, ID_STOP, 0, ID_HELP},
                                     toolbar_strip()});
    // Each string holds two texts parted by a line break: first the full sentence, then the short
    // name.
    static const std::pair<int, const char*> strings[] = {
        {ID_IMPORT, "ダウンロードフォルダにあるZOLﾌｧｲﾙを一覧に取込みます\nﾌｧｲﾙの取込み"},
        {ID_FILE_OPEN, "登録するZOLﾌｧｲﾙを指定します\nZOLﾌｧｲﾙの指定"},
        {ID_REGISTER, "一覧のZOLﾌｧｲﾙを登録します\n登録実行"},
        {ID_STOP, "現在のﾌｧｲﾙの登録が終わり次第、中断します\n中断"},
        {ID_CLEAR, "ﾌｧｲﾙの一覧を空にします\nﾌｧｲﾙ情報のｸﾘｱ"},
        {ID_HELP, "OnLineヘルプを表示します\nOnLineヘルプ"},
        {ID_APP_ABOUT, "ﾊﾞｰｼﾞｮﾝ情報を表示します\nﾊﾞｰｼﾞｮﾝ情報"},
        {ID_APP_EXIT, "アプリケーションを終了します\n終了"},
        {ID_OPTIONS, "オプションを設定します\nｵﾌﾟｼｮﾝ"},
        {ID_COMPACT, "データベースを最適化します\n最適化"},
        {ID_BACKUP, "データベースをバックアップします\nﾊﾞｯｸｱｯﾌﾟ"},
        {ID_RESTORE, "バックアップからデータベースを戻します\nﾘｽﾄｱ"},
        {ID_ARRANGE, "古い年のデータを削除します\n過去ﾃﾞｰﾀの整理"},
    };
    for (const auto& [id, text] : strings) res::add_string(id, text);
}

// --- pages ---------------------------------------------------------------------------

CFileInfoPage::CFileInfoPage() : Dialog(file_tpl) {}
// Destroyed here, while the object is still a CFileInfoPage: once the base destructor runs,
// virtual calls no longer reach the overrides of this class.
CFileInfoPage::~CFileInfoPage() { destroy(); }

bool CFileInfoPage::on_init_dialog() {
    ListView* l = list();
    l->set_full_row_select(true);
    // The column numbers are what the view's text source goes by: 0 asks for the state, anything
    // else for the path.
    l->insert_column(0, "状態", 0, scale_width(52, dialog_font()));
    l->insert_column(1, "ファイル名", 0, scale_width(500, dialog_font()));
    return Dialog::on_init_dialog();
}

void CFileInfoPage::on_size(int type, int cx, int cy) {
    Dialog::on_size(type, cx, cy);
    if (ListView* l = list()) l->move({0, 0, cx, cy});
}

CMessagePage::CMessagePage() : Dialog(message_tpl) {}
// The window has to go before the members do, as the list's text source holds this page and reads
// its ring of lines.
CMessagePage::~CMessagePage() { destroy(); }

void CMessagePage::on_size(int type, int cx, int cy) {
    Dialog::on_size(type, cx, cy);
    // The rectangle is given by its edges, not by a size: at a width of 300 the list runs from x =
    // 4 to x = 296.
    if (ListBox* l = list_box(1011)) l->move({page_inset, page_inset, cx - page_inset, cy - page_inset});
}

bool CMessagePage::on_init_dialog() {
    // A row of the list is the line that was there when the list last
    // heard: lines dropped since then are counted off.
    list_box(1011)->set_text_source([this](int row) -> std::string {
        const std::size_t at = static_cast<std::size_t>(row - dropped_);
        return row >= dropped_ && at < count_ ? line(at) : std::string();
    });
    return Dialog::on_init_dialog();
}

void CMessagePage::add_line(std::string_view stamp, std::string_view text, int limit) {
    // A line that comes before the page's window exists is not kept. Otherwise this only stores
    // the line; the list hears of it in flush().
    if (!is_created()) return;
    // As one at a time, each after dropping the oldest lines down to one
    // below the limit, would leave: the newest limit lines.
    const std::size_t keep = static_cast<std::size_t>(std::max(limit, 1));
    if (ring_.size() != keep) {
        // A new limit: the newest lines that fit, in order from the start.
        std::vector<std::string> ring(keep);
        const std::size_t kept = std::min(count_, keep), gone = count_ - kept;
        // Example: a full ring of 5 with first_ = 2 and a new limit of 3 gives kept = 3 and gone =
        // 2, so slots 4, 0 and 1 move to 0, 1 and 2. With no lines the loop is not entered, so an
        // empty ring_ never gets to the division by its size.
        for (std::size_t i = 0; i < kept; ++i) ring[i] = std::move(ring_[(first_ + gone + i) % ring_.size()]);
        ring_.swap(ring);
        first_ = 0;
        count_ = kept;
        dropped_ += static_cast<int>(gone);
    }
    std::string* slot;
    if (count_ < keep) {
        // Not full yet: the line goes just behind the newest one, and only then is count_ raised.
        slot = &ring_[(first_ + count_++) % keep];
    } else {
        // Full: the oldest line's slot is written over and first_ moves on to the next oldest.
        // count_ stays as it is, so dropped_ is what tells the list that its rows have shifted.
        slot = &ring_[first_];
        first_ = (first_ + 1) % keep;
        ++dropped_;
    }
    slot->assign(stamp);
    slot->append(text);
}

void CMessagePage::flush() const {
    ListBox* lb = is_created() ? list_box(1011) : nullptr;
    const int rows = static_cast<int>(count_);
    // The row count alone would not show a change: at the limit each new line drops an old one, so
    // 100 rows stay 100 rows. Only dropped_ tells the two cases apart.
    if (!lb || (dropped_ == 0 && lb->count() == rows)) return;
    // Taken out and put in together: the list lays itself out once.
    const int dropped = dropped_;
    // Reset before the list is told, because the text source subtracts dropped_: a row asked for
    // from within set_rows must already be counted in the new numbering.
    dropped_ = 0;
    lb->set_rows(rows, dropped);
    // Selects the newest line, so the list follows the messages as they come.
    lb->set_cur_sel(rows - 1);
}

// --- view ----------------------------------------------------------------------------

CTffetchView::CTffetchView(CTffetchDoc& doc) : FormView(view_tpl), doc_(doc) {
    m_lineLimit = read_line_limit();
    m_owrite = read_overwrite_flag();
    // With two tabs, next goes from 0 to 1 and from 1 back to 0, as (1 + 1) % 2 is 0; previous
    // goes from 1 to 0 and stays there.
    map_command(ID_NEXT_TAB, [this] { select_tab((m_curTab + 1) % 2); });
    map_command(ID_PREV_TAB, [this] { select_tab(m_curTab > 0 ? m_curTab - 1 : 0); });
    map_command(ID_REFRESH, [] {});
    map_update(ID_REFRESH, [this](CmdUI& ui) { ui.enable(!doc_.m_busy); });
    map_command(ID_OPTIONS, [this] {
        COptionDialog dlg;
        // The dialog works on its own copies, so leaving it without OK changes neither the members
        // nor the profile. A new line limit takes effect with the next message, when add_line
        // rebuilds its ring.
        dlg.m_line = m_lineLimit;
        dlg.m_owrite = m_owrite;
        if (dlg.do_modal(parent_frame()) != id::ok) return;
        m_lineLimit = dlg.m_line;
        m_owrite = dlg.m_owrite;
        win::write_profile_int("OPTION", "LINE", m_lineLimit);
        win::write_profile_int("OPTION", "OWRITE", m_owrite);
    });
    map_update(ID_OPTIONS, [this](CmdUI& ui) { ui.enable(!doc_.m_busy); });
}

CTffetchView::~CTffetchView() { destroy(); }

const char* CTffetchView::state_text(unsigned state) {
    switch (state) {
        case arc_waiting: return "未登録";
        case arc_registering: return "登録中";
        case arc_registered: return "登録済";
        default: return "状態不明";
    }
}

bool CTffetchView::on_init_dialog() {
    TabControl* t = tab(1000);
    for (Dialog* page : {static_cast<Dialog*>(&m_filePage), static_cast<Dialog*>(&m_messagePage)}) {
        auto& tpl = const_cast<DialogTemplate&>(page->dialog_template());
        // A child without the visible flag: a page is shown by place_page, once it has its
        // position. The style has to be set before create_modeless.
        tpl.style = ws::child;
        if (!page->create_modeless(this)) return false;
    }
    t->insert_item(0, "ZOLﾌｧｲﾙ情報");
    t->insert_item(1, "ﾒｯｾｰｼﾞ");
    t->set_cur_sel(0);
    m_filePage.list()->set_text_source([this](int item, int column) -> std::string {
        // A row beyond m_arcCount or beyond the stored paths gives an empty text. m_arcStates is
        // indexed without a test of its own, so it must be at least as long as m_arcPaths.
        if (item < 0 || item >= doc_.m_arcCount || static_cast<std::size_t>(item) >= doc_.m_arcPaths.size()) return {};
        auto i = static_cast<std::size_t>(item);
        return column == 0 ? state_text(doc_.m_arcStates[i]) : doc_.m_arcPaths[i];
    });
    m_curTab = 0;
    m_curPage = &m_filePage;
    m_messagePage.show(sw::hide);
    place_page();
    return FormView::on_init_dialog();
}

void CTffetchView::place_page() {
    TabControl* t = tab(1000);
    // on_size also comes here, possibly before on_init_dialog has chosen and created a page; there
    // is nothing to place then.
    if (!t || !m_curPage || !m_curPage->is_created()) return;
    // The display area is in the coordinates of the tab's parent, the view.
    m_curPage->move(t->display_rect());
    // The page is a child of the view just as the tab control is, so it has to be raised above its
    // sibling to be seen.
    m_curPage->bring_to_top();
    m_curPage->show(sw::show_na);
}

// Both the tab commands and a click on a tab end here, so that the control's selection, m_curTab
// and m_curPage change together. An index outside the control's tabs changes nothing.
void CTffetchView::select_tab(int index) {
    TabControl* t = tab(1000);
    if (!t || index < 0 || index >= t->count()) return;
    // After a click the control has already moved its selection; only the commands need it set
    // here.
    if (t->cur_sel() != index) t->set_cur_sel(index);
    // The old page is hidden while m_curPage still points to it; after the assignment below it
    // could no longer be reached this way.
    if (m_curPage) m_curPage->show(sw::hide);
    m_curTab = index;
    m_curPage = index == 0 ? static_cast<Dialog*>(&m_filePage) : static_cast<Dialog*>(&m_messagePage);
    place_page();
}

void CTffetchView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    if (TabControl* t = tab(1000)) {
        // The tab control goes first, because place_page takes the page's rectangle from the
        // control's display area.
        move_tab_control(*t, {0, 0, cx, cy});
        place_page();
    }
}

LResult CTffetchView::on_notify(const NotifyHeader& h) {
    if (h.id == 1000 && h.code == tcn::sel_change) {
        select_tab(tab(1000)->cur_sel());
        return 0;
    }
    return FormView::on_notify(h);
}

LResult CTffetchView::window_proc(Message m, WParam w, LParam l) {
    if (m == WM_COMPACT_DONE) {
        // The answer of dbpack, or of the maintenance watch when it gives up on dbpack: w is 0 for
        // success and the failure's number otherwise. compaction_done is empty until
        // install_maintenance_commands has set it.
        if (doc_.compaction_done) doc_.compaction_done(static_cast<int>(w));
        return 0;
    }
    return FormView::window_proc(m, w, l);
}

void CTffetchView::on_update(ViewBase*, LParam, void*) {
    ListView* l = m_filePage.is_created() ? m_filePage.list() : nullptr;
    if (!l) return;
    // Only this kind of update changes the number of rows. Any other moves the selection to the
    // archive being registered, if m_regIndex names a row of the list.
    if (doc_.m_updateKind == update_whole_list) {
        l->delete_all_items();
        l->set_item_count(doc_.m_arcCount);
    } else if (doc_.m_regIndex >= 0 && doc_.m_regIndex < doc_.m_arcCount) {
        // Selecting a row does not clear the others here, so the old selection is taken off first
        // and just the current archive stays marked.
        for (int i : l->selected_items()) l->select_item(i, false);
        l->select_item(doc_.m_regIndex);
        l->ensure_visible(doc_.m_regIndex);
    }
    // The list keeps no copy of the states and paths, so it cannot notice that they changed;
    // repainting makes it ask for them again.
    l->invalidate();
}

namespace {
constexpr std::uintptr_t show_timer = 0x7f10;
constexpr unsigned show_every_ms = 100;
}  // namespace

void CTffetchView::add_message(std::string_view text) {
    std::time_t now = win::now();
    // The stamp is built anew only when the second has changed; the lines of one second share it,
    // for example "[09:05:07]: ".
    if (now != stamp_time_) {
        std::tm tm{};
        localtime_r(&now, &tm);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d]: ", tm.tm_hour, tm.tm_min, tm.tm_sec);
        stamp_ = stamp;
        stamp_time_ = now;
    }
    m_messagePage.add_line(stamp_, text, m_lineLimit);
    // Only the latest text is held for the status bar, without the stamp, while the message page
    // keeps the lines up to the limit.
    status_text_.assign(text);
    status_held_ = true;
    show_soon();
}

void CTffetchView::show_progress(int percent) {
    // Only the last value counts: 10, 11 and then -1 before the next showing simply hide the bar.
    // A negative value means hidden.
    progress_ = percent;
    progress_held_ = true;
    // During a run hidden as shown, with the lines: a run hides the bar for
    // every line without a position, and each hiding and showing draws the
    // status bar and, on X, asks the server where the pointer is. What is
    // held shows by the timer, so a job that ends leaves the bar hidden.
    show_soon();
}

void CTffetchView::show_soon() {
    // Shown at once, but during a run not more often than every 100 ms: a
    // line per record, and the bar's steps, arrive far more often than a
    // person can read them, and each showing draws the list, the status bar
    // and the bar (on a real display, sent to the X server). What comes
    // after a showing waits for the timer, or for the next line after it.
    if (!doc_.m_busy || std::chrono::steady_clock::now() - shown_ >= std::chrono::milliseconds(show_every_ms)) {
        flush_messages();
    } else if (!show_due_ && is_created()) {
        // show_due_ keeps at most one timer waiting. If the timer could not be set it stays false,
        // and the next message or step tries again.
        show_due_ = set_timer(show_timer, show_every_ms);
    }
}

void CTffetchView::flush_messages() {
    shown_ = std::chrono::steady_clock::now();
    m_messagePage.flush();
    // Stands before the test of status_held_, since progress can be held without any new message.
    show_held_progress();
    if (!status_held_) return;
    status_held_ = false;
    if (FrameWnd* f = parent_frame()) {
        if (auto* frame = dynamic_cast<CMainFrame*>(f)) frame->m_wndStatusBar.set_pane_text(0, status_text_);
    }
}

void CTffetchView::show_held_progress() {
    if (!progress_held_) return;
    // Cleared before the frame is looked up, so a value that finds no frame or no bar is dropped
    // rather than shown later.
    progress_held_ = false;
    auto* frame = dynamic_cast<CMainFrame*>(parent_frame());
    if (!frame || !frame->m_progress) return;
    if (progress_ < 0) {
        // Set once hidden: a shown bar repaints at once when set.
        frame->m_progress->show(sw::hide);
        frame->m_progress->set_pos(0);
    } else {
        // Painted with the status bar's next paint, not at once.
        frame->m_progress->set_pos_unpainted(progress_);
        frame->m_progress->show(sw::show_na);
    }
}

void CTffetchView::on_timer(std::uintptr_t id) {
    if (id != show_timer) {
        FormView::on_timer(id);
        return;
    }
    // A timer goes on firing until it is killed. This one is meant to fire once; with show_due_
    // cleared, show_soon can set it again.
    kill_timer(show_timer);
    show_due_ = false;
    flush_messages();
}

// --- frame ---------------------------------------------------------------------------

CMainFrame::CMainFrame(CTffetchDoc& doc) : doc_(doc) {
    map_command(ID_IMPORT, [this] { OnImportWaiting(); });
    // The folder is looked into each time the command's state is asked for, but not during a run,
    // and the search stops at the first archive found.
    map_update(ID_IMPORT, [this](CmdUI& ui) { ui.enable(!doc_.m_busy && archive_waiting()); });
    // Sent as a close message, so leaving by the menu goes through on_close and saves the window's
    // placement as well.
    map_command(ID_APP_EXIT, [this] { send(msg::close); });
    map_update(ID_APP_EXIT, [this](CmdUI& ui) { ui.enable(!doc_.m_busy && !doc_.m_compacting); });
}

CMainFrame::~CMainFrame() { destroy(); }

std::string CMainFrame::download_folder() { return tffetch::download_folder(); }

namespace {

// The archives waiting in the download folder: its regular files (no
// folder, FIFO or device) matching "*.lzh", by name. Every name is listed
// whole, whatever it holds (win::from_fs_path carries what CP932 cannot).
std::vector<std::string> waiting_archives(bool first_only) {
    std::vector<std::string> found;
    const std::string folder = CMainFrame::download_folder();
    std::error_code ec;
    // With the error code passed in, a folder that is missing or cannot be read gives an empty
    // list instead of an exception; a failure on the way keeps the names found so far.
    for (std::filesystem::directory_iterator it(win::to_fs_path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = win::from_fs_path(it->path().filename());
        std::error_code ignored;
        // Uses an error code of its own: a file that vanishes between the listing and this test is
        // skipped and does not end the loop through ec.
        if (!match_file_name("*.lzh", name.c_str()) || !std::filesystem::is_regular_file(it->path(), ignored)) continue;
        // Joined without a separator, so download_folder() has to end with one.
        found.push_back(folder + name);
        if (first_only) break;
    }
    // A directory is read in no particular order; sorting makes the list the same every time.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

bool CMainFrame::archive_waiting() { return !waiting_archives(true).empty(); }

void CMainFrame::OnImportWaiting() {
    if (doc_.m_busy) return;
    std::vector<std::string> found = waiting_archives(false);
    // Tested before RestartList, so an empty download folder leaves the present list as it is.
    if (found.empty()) return;
    doc_.RestartList(0);
    for (const std::string& p : found) doc_.AddArchive(p, 1);
    // The call with the empty path comes after the last archive, here as in on_drop; keep it last.
    doc_.AddArchive({}, 0);
}

bool CMainFrame::open(int notice, int show_command) {
    // Has to come first: the menu, the accelerators, the icon and, in on_create_client, the
    // toolbar are all looked up under IDR_MAINFRAME.
    register_resources();
    set_title("データ登録");
    set_menu(res::load_menu(IDR_MAINFRAME));
    set_accelerators(res::accelerators(IDR_MAINFRAME));
    const std::uint32_t style = ws::overlapped | ws::caption | ws::sys_menu | ws::thick_frame | ws::minimize_box;
    if (!create(nullptr, style, {40, 40, 40 + 680, 40 + 520}, "データ登録")) return false;
    set_min_track_size({610, 450});
    set_icon(res::image(IDR_MAINFRAME).get());
    std::string stored = win::get_profile_string("Settings", "WindowPos", "");
    if (auto p = parse_placement(stored)) {
        // Position and size come from the saved text, but how the window is shown is the caller's
        // choice. Without a readable placement the window stays at its starting rectangle of 680
        // by 520.
        p->show_cmd = show_command;
        set_window_placement(*this, *p);
    } else {
        show(show_command);
    }
    load_bar_state(*this, {&m_wndToolBar, &m_wndStatusBar}, bar_state_section);
    drag_accept_files(*this);
    // Posted, not called, so the import runs from the message loop after open() has finished
    // setting up the window.
    if (archive_waiting()) post(msg::command, ID_IMPORT, 0);
    // The message appears once: the profile value is set to 1 after the box closes and keeps it
    // away from then on. A notice of 27 skips the box without setting the value, so a later start
    // can still show it.
    if (notice != 27 && win::get_profile_int("OPTION", "STOPOP2", 0) == 0) {
        show_message_box(this, "課金トラブルのため、予約機能の提供は中止いたしました。\nご迷惑をおかけいたします。", "",
                    win::mb_ok);
        win::write_profile_int("OPTION", "STOPOP2", 1);
    }
    return true;
}

bool CMainFrame::on_create_client() {
    if (!m_wndToolBar.create_bar(*this) || !m_wndToolBar.load(IDR_MAINFRAME)) return false;
    if (!m_wndStatusBar.create_bar(*this)) return false;
    m_wndStatusBar.set_indicators({cmd::separator, ID_PANE_PROGRESS});
    m_wndStatusBar.set_pane_info(0, cmd::separator, sbps::no_borders | sbps::stretch, 0);
    m_wndStatusBar.set_pane_info(1, ID_PANE_PROGRESS, sbps::normal, 100);
    ControlTemplate pt = control(101, ControlKind::progress, "", ws::child, 0, 0, 10, 10);
    m_progress = std::make_unique<ProgressBar>(&m_wndStatusBar, pt, m_wndStatusBar.pane_rect(1));
    // The range matches the percentages that show_progress takes, so they are used as positions
    // unchanged.
    m_progress->set_range(0, 100);
    m_progress->set_pos(0);
    m_progress->show(sw::hide);
    // Ties the bar to pane 1, as its rectangle above was only the pane's place at creation.
    m_wndStatusBar.keep_over_pane(1, m_progress.get());
    view_ = std::make_unique<CTffetchView>(doc_);
    // The document is attached before the window is created, so the view has it during its own
    // set-up.
    view_->set_document(&doc_);
    if (!view_->create_view(this, cmd::pane_first, client_rect())) return false;
    set_client(view_.get());
    set_active_view(view_.get(), false);
    view_->on_initial_update();
    return true;
}

void CMainFrame::on_drop(const DroppedFiles& drop) {
    // A drop during a run is ignored. One with nothing but refused files still goes on, so that
    // report_refused can name them.
    if (doc_.m_busy || (drop.files.empty() && drop.refused.empty())) return;
    // With drop.control set the list is not restarted, and the dropped archives join those already
    // in it.
    if (!drop.control) doc_.RestartList(0);
    doc_.report_refused(drop.refused);
    for (const std::string& f : drop.files) {
        if (f.size() < 3) continue;
        std::string tail = f.substr(f.size() - 3);
        if (tail == "lzh" || tail == "LZH") doc_.AddArchive(f, 0);
    }
    doc_.AddArchive({}, 0);
    bring_to_top();
}

LResult CMainFrame::window_proc(Message m, WParam w, LParam l) {
    if (m == msg::drop_files) {
        // The message carries a pointer to the sender's list of files, used only during this call;
        // a null one is ignored.
        if (w) on_drop(*reinterpret_cast<const DroppedFiles*>(w));
        return 0;
    }
    return FrameWnd::window_proc(m, w, l);
}

void CMainFrame::on_close() {
    // During a run the window stays open, however the close was asked for.
    if (doc_.m_busy) return;
    WindowPlacement p = get_window_placement(*this);
    // open() replaces the stored show_cmd with its own, so this flag is what remains in the saved
    // placement of the window having been maximized.
    if (p.show_cmd == sw::show_maximized) p.flags |= wpf::restore_to_maximized;
    // Placement and bars are saved before the base class closes the window, while they can still
    // be asked.
    win::write_profile_string("Settings", "WindowPos", format_placement(p).c_str());
    save_bar_state({&m_wndToolBar, &m_wndStatusBar}, bar_state_section);
    FrameWnd::on_close();
}

void CMainFrame::on_destroy() {
    ::remove_prop(handle(), 1);
    // Detached first, so the view no longer refers to the document while the windows are taken
    // down.
    if (view_) view_->set_document(nullptr);
    // Cleared only if it is this frame, so that another main window set meanwhile stays in place.
    if (Application* app = Application::instance(); app && app->main_window() == this) app->set_main_window(nullptr);
    if (closed) closed();
    FrameWnd::on_destroy();
}

}  // namespace tffetch
