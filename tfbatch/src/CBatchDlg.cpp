// The main dialog "レース一括予想": the year, day, racecourse and race lists,
// the theories, the selection list and its lines, the run and its ways out,
// the saved batches, and the layout when the dialog is resized.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "templates.h"
#include "tfbase/CRegistryKey.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tfbatch/batchfile.h"
#include "tfbets/kmi.h"
#include "tfbatch/dialogs.h"
#include "tfbatch/ids.h"
#include "tfbatch/kinds.h"
#include "tfbatch/lines.h"
#include "tfbatch/mail.h"
#include "tfbatch/output.h"
#include "tfbatch/progress.h"
#include "tfcore/KTheories.h"
#include "tfcore/KUtil.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/coord.h"
#include "tflogic/denma.h"
#include "tflogic/server_wait.h"
#include "tflogic/theory.h"
#include "tflogic/theoryfile.h"
#include "tfprefs/COptionProperty.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace tfbatch {

using namespace ui;

namespace {

constexpr const char* placement_name = "WindowPos";
constexpr const char* option_key = "Software\\turfora\\ZQB\\OPTION";
constexpr unsigned kmi_flags = ofn::hide_read_only | ofn::overwrite_prompt | ofn::explorer;
constexpr const char* kmi_filter = "買い目情報ファイル(*.kmi)|*.kmi|すべてのファイル|*.*||";
// Ours: a power action the system refused.
constexpr const char* power_refused = "終了後の処理（スタンバイ・休止・シャットダウンなど）を実行できませんでした。";

// The caption is left empty, and without flags the box shows an OK button and the information
// icon; failures pass a warning or error icon instead.
int say(Window* owner, const std::string& text, unsigned flags = win::mb_ok | win::mb_iconinformation) {
    return win::message_box(owner, text, "", flags);
}

// Sets a flag while it lives; the flag keeps a second operation (and a
// close) out while a run or a mail pumps messages.
class Busy {
public:
    // The destructor sets the flag to false rather than to its former value, so a second Busy
    // inside the life of a first would end the guard too early. The methods that make one
    // therefore test busy_ first and return when it is set.
    explicit Busy(bool& flag) : flag_(flag) { flag_ = true; }
    ~Busy() { flag_ = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    bool& flag_;
};

}  // namespace

CBatchDlg::CBatchDlg(ZOrivuDI& db) : Dialog(batch_template()), db_(db) { register_resources(); }

// The window is destroyed here, while this is still a CBatchDlg, so that on_destroy runs as this
// class's version; from the base destructor the override would no longer be reached. The day and
// race records go last, after the lists that index them.
CBatchDlg::~CBatchDlg() {
    destroy();
    stop_watches();
    release_data(days_);
    release_data(races_);
}

ListView& CBatchDlg::races() const { return *list_view(IDC_RACES); }
ListView& CBatchDlg::theory_list() const { return *list_view(IDC_THEORIES); }
ListView& CBatchDlg::lines() const { return *list_view(IDC_LINES); }

// Answers 0 before the window exists, so callers need no check of their own before asking for
// rows.
int CBatchDlg::line_count() const { return is_created() ? lines().item_count() : 0; }

// The pointer is to the row's own block, not a copy. It is good until that row is deleted, so a
// caller that outlives the row has to copy the entry, as run_lines_of_list does. A row outside the
// list gives null.
const BatchEntry* CBatchDlg::line_entry(int row) const {
    if (row < 0 || row >= line_count()) return nullptr;
    return reinterpret_cast<const BatchEntry*>(lines().item_data(row));
}

// A watch counts until its done flag is set. One that has ended but is not yet joined is still in
// watches_, so this number can be smaller than the vector's size.
int CBatchDlg::live_watches() const {
    int n = 0;
    for (const Watch& w : watches_) n += w.done->load() ? 0 : 1;
    return n;
}

// ---- opening --------------------------------------------------------------------------------------

bool CBatchDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    if (auto image = res::image(IDR_MAINFRAME)) {
        icon_ = std::make_unique<Bitmap>(image->image());
        set_icon(icon_.get());
    }
    system_menu().append(mf::separator, 0, {});
    system_menu().append(mf::string, IDM_ABOUTBOX, "ﾊﾞｰｼﾞｮﾝ情報...");
    ::set_prop(handle(), 4);

    // The placement is restored before the columns are made, because their widths are computed
    // from the client size of the lists. The application's show command replaces the saved one, so
    // the way the program was started wins over how it was last closed.
    WindowPlacement p;
    if (read_window_placement(p, placement_name)) {
        if (Application* app = Application::instance()) p.show_cmd = app->show_command();
        set_window_placement(*this, p);
    }

    // The old theory file is imported once for the whole suite.
    CRegistryKey key;
    // The import runs only when the database holds no theory, but THCONV is set either way, so a
    // later start does not try again. It has to come before fill_theories, which would otherwise
    // show the list without the imported theories.
    if (key.create(RegRoot::current_user, option_key) == 0) {
        int done = 0;
        key.read_dword("THCONV", done);
        if (done == 0) {
            WaitCursor wait;
            if (get_theory_count() == 0) theoryfile2zqtheory(nullptr);
            key.write_dword("THCONV", 1);
        }
    }

    ComboBox* years = combo(IDC_YEAR);
    // Years run from the newest down, so row 0 is the latest. The y > 0 test ends the loop when
    // the first year is given as 0. The number is kept as item data, so year_changed need not
    // parse "2004年" back.
    for (int y = get_last_year_den(); y >= get_1st_year_den() && y > 0; --y) {
        char text[16];
        std::snprintf(text, sizeof text, "%d年", y);
        years->set_item_data(years->add_string(text), y);
    }
    years->set_cur_sel(0);

    day_font_ = Font::point("ＭＳ ゴシック", 90);
    list_box(IDC_DAYS)->set_font(day_font_.get());

    ListBox* kinds = list_box(IDC_KINDS);
    // The rows are added in table order because apply uses the row index directly as the kind
    // number: row 0 is 馬連, row 7 is 三連単's place in the numbering.
    for (const BatchKind& k : batch_kinds) kinds->add_string(k.name);
    kinds->set_cur_sel(0);

    set_item_text(IDC_MEETING, "");
    set_item_text(IDC_COUNT, "");

    const Font& f = dialog_font();
    const int sb = system_metric(sm::cx_vscroll);
    ListView& r = races();
    r.set_extended_style(lvs_ex::full_row_select);
    // The race name takes what the other columns leave: 20 + 24 + 48 = 92, and 1 more to spare,
    // makes the 93 subtracted. In a very narrow list it still gets 40 pixels.
    const int rw = r.client_rect().width();
    r.insert_column(0, "R", 1, scale_width(20, f));
    r.insert_column(1, "レース名", 0, std::max(rw - scale_width(93, f), 40));
    r.insert_column(2, "頭", 2, scale_width(24, f));
    r.insert_column(3, "距離", 1, scale_width(48, f));

    ListView& t = theory_list();
    t.set_extended_style(lvs_ex::full_row_select | lvs_ex::check_boxes);
    t.insert_column(0, "予想理論", 0, std::max(t.client_rect().width() - sb - 3, 40));
    // A failed search only warns; the dialog opens with an empty theory list, and apply then asks
    // for a theory because none can be ticked.
    if (fill_theories() < 0) say(this, "予想理論の取得でエラーが発生しました。", win::mb_ok | win::mb_iconwarning);

    ListView& l = lines();
    l.set_extended_style(lvs_ex::full_row_select);
    l.insert_column(0, "券", 1, scale_width(25, f));
    l.insert_column(1, "レース", 0, scale_width(200, f));
    // The 228 is the two columns before it, 25 + 200, plus 3 to spare. Room for the vertical
    // scroll bar is taken off too, so that its appearance does not force a horizontal one.
    l.insert_column(2, "理論名", 0, std::max(l.client_rect().width() - sb - scale_width(228, f), 40));

    // Fills days, racecourses and races in one go, so it has to wait until the race list has its
    // columns.
    year_changed();

    Rect w = window_rect();
    min_size_ = {w.width(), w.height()};
    update_size_limits();
    // The close-on-exec flag keeps the descriptor out of programs started from here. on_destroy
    // closes it, after the watches have been stopped.
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    years->set_focus();
    // False says that the focus has been set here, so the default choice of the first control does
    // not replace it.
    return false;
}

// ---- the lists ------------------------------------------------------------------------------------

int CBatchDlg::fill_theories() {
    // Row i of the list stands for position i of theories_, and apply passes the row on as the
    // position, so the two are always rebuilt together. The old object is dropped before the new
    // one is made. A refill makes new rows, so earlier ticks are lost. Answers the number of
    // theories, or -1 when the search fails.
    ListView& t = theory_list();
    t.delete_all_items();
    theories_.reset();
    theories_ = std::make_unique<KTheories>(&db_);
    int n = theories_->search();
    if (n < 0) return -1;
    for (int i = 0; i < n; ++i) t.insert_item(i, theories_->gettheory(i)->getname());
    if (n > 0) t.select_item(0);
    return n;
}

void CBatchDlg::year_changed() {
    ComboBox* years = combo(IDC_YEAR);
    int sel = years->cur_sel();
    // The order matters: fill_days replaces the records that the next two calls read. Without a
    // selected year it is given 0, which leaves no records and so three empty lists.
    fill_days(sel >= 0 ? static_cast<int>(years->item_data(sel)) : 0);
    fill_places(0);
    fill_races(0, 0);
}

void CBatchDlg::fill_days(int year) {
    ListBox* days = list_box(IDC_DAYS);
    days->reset_content();
    // The dialog owns one block of day records at a time. The old one is released here and days_
    // is assigned at once, to null for year 0, so no freed pointer is left behind.
    release_data(days_);
    days_ = year > 0 ? get_denmalist2date_ex(std::to_string(year).c_str(), nullptr) : nullptr;
    auto* recs = static_cast<const _tagRACELISTREC*>(days_);
    // The newest day first.
    for (int i = get_rec_size(days_) - 1; i >= 0; --i) {
        int at = days->add_string(day_text(mui(recs[i].RDATE, 8)));
        // The rows run opposite to the records, so each row carries its record's index: with three
        // records, row 0 holds index 2. Readers of days_ must go through the item data, not the
        // row number.
        days->set_item_data(at, i);
    }
    if (days->count() > 0) days->set_cur_sel(0);
}

void CBatchDlg::fill_places(int day) {
    ListBox* places = list_box(IDC_PLACES);
    places->reset_content();
    ListBox* days = list_box(IDC_DAYS);
    // A day of -1, which is what no selection gives, leaves the list empty.
    if (day < 0 || day >= days->count()) return;
    auto* recs = static_cast<const _tagRACELISTREC*>(days_);
    // day_courses stops at the first slot it cannot use instead of skipping it, so row k of this
    // list is slot k + 1 of the day. fill_races calls the same function and depends on that match.
    for (const DayCourse& c : day_courses(recs[days->item_data(day)])) places->add_string(c.name);
    if (places->count() > 0) places->set_cur_sel(0);
}

void CBatchDlg::fill_races(int day, int place) {
    ListView& r = races();
    // Rows, meeting text, records and slot are all cleared before the checks, so that an early
    // return leaves nothing of the previous racecourse on show.
    r.delete_all_items();
    set_item_text(IDC_MEETING, "");
    release_data(races_);
    races_ = nullptr;
    shown_slot_ = 0;
    ListBox* days = list_box(IDC_DAYS);
    if (day < 0 || day >= days->count()) return;
    auto* recs = static_cast<const _tagRACELISTREC*>(days_);
    std::vector<DayCourse> courses = day_courses(recs[days->item_data(day)]);
    if (place < 0 || place >= static_cast<int>(courses.size())) return;
    const DayCourse& c = courses[static_cast<std::size_t>(place)];
    // Slots count from 1 and rows from 0. The slot goes into each line made from these races, so
    // that a saved batch can be moved to another day.
    shown_slot_ = place + 1;
    // The course's 10 characters and "00" make a code of the full 12: place 05 on 6 January 2024
    // gives "052024010600". Each record answered becomes a row below.
    races_ = get_denma2kcode((c.code + "00").c_str());
    auto* race = static_cast<const _tagRACEDREC*>(races_);
    const int n = get_rec_size(races_);
    for (int i = 0; i < n; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%2d", mui(race[i].RACECD + 10, 2));
        int row = r.insert_item(i, buf);
        // The record's index travels with the row; apply uses it to find the race in races_.
        r.set_item_data(row, i);
        r.set_item_text(row, 1, race_name_text(race[i]));
        std::snprintf(buf, sizeof buf, "%2d", runners_of(race[i]));
        r.set_item_text(row, 2, buf);
        std::snprintf(buf, sizeof buf, "%d", mui(race[i].KYORI, 4));
        r.set_item_text(row, 3,
                        KUtil::getsibada(static_cast<unsigned char>(race[i].SHIBADA[0]),
                                         static_cast<unsigned char>(race[i].NSEIGEN[0])) +
                            buf);
    }
    if (n > 0) {
        // The next to last race is chosen at first: with 12 races that is row 10, the eleventh. A
        // single race is chosen itself.
        const int pick = n < 2 ? 0 : n - 2;
        r.select_item(pick);
        r.set_focused_item(pick);
        r.ensure_visible(pick);
    }
    // The meeting code is place and year from the course code, then meeting and day as two digits
    // each: "0520240106" with meeting 1, day 3 becomes "0520240103". The % 100 holds the tail to
    // four digits, and only those are copied, so the 10 bytes carry no terminator.
    char meeting[10];
    std::memcpy(meeting, c.code.data(), 6);
    char kn[16];
    std::snprintf(kn, sizeof kn, "%02d%02d", c.kai % 100, c.nichi % 100);
    std::memcpy(meeting + 6, kn, 4);
    set_item_text(IDC_MEETING, " " + KUtil::getkaisai(reinterpret_cast<unsigned char*>(meeting), true));
    if (Window* a = item(IDC_APPLY)) a->enable(true);
}

void CBatchDlg::day_changed() {
    int day = list_box(IDC_DAYS)->cur_sel();
    fill_places(day);
    // Racecourse 0 matches the row that fill_places has just selected.
    fill_races(day, 0);
}

void CBatchDlg::place_changed() { fill_races(list_box(IDC_DAYS)->cur_sel(), list_box(IDC_PLACES)->cur_sel()); }

void CBatchDlg::choose_place(int index) {
    ListBox* places = list_box(IDC_PLACES);
    // Alt+3 or the third button on a day with two racecourses does nothing, and choosing the
    // racecourse already shown does not reload it, which keeps the user's race selection.
    if (index >= places->count() || places->cur_sel() == index) return;
    places->set_cur_sel(index);
    // Called directly because selecting a row from code does not send the selection-change
    // notification that a click does.
    place_changed();
}

// Gives the new row its own block holding a copy of the entry. The list owns it from then on,
// through the item data alone, so whoever removes a row must release the block first;
// delete_selected, delete_all and on_destroy do so.
bool CBatchDlg::add_line(const RunLine& line) {
    auto* entry = static_cast<BatchEntry*>(alloc_data(sizeof(BatchEntry), 1));
    // Allocation comes before the insertion, so a failure leaves no row without an entry.
    if (!entry) return false;
    *entry = line.entry;
    ListView& l = lines();
    // The abbreviation shown is that of the kind after the field-size rule, so it can differ from
    // the kind picked in the list; that choice is kept in chosen_kind.
    int row = l.insert_item(l.item_count(), kind_row(line.entry.kind).abbr);
    l.set_item_text(row, 1, line.race_text);
    l.set_item_text(row, 2, line.theory_name);
    l.set_item_data(row, reinterpret_cast<std::intptr_t>(entry));
    return true;
}

// Adds one line for each pair of a selected race and a ticked theory, grouped by race: two races
// and three theories give six lines, the first three for the first race. Lines already in the list
// are not compared, so applying twice adds them twice.
void CBatchDlg::apply() {
    if (busy_) return;
    const int kind = list_box(IDC_KINDS)->cur_sel();
    if (kind < 0) {
        say(this, "馬券種別を選択してください。");
        return;
    }
    std::vector<int> selected = races().selected_items();
    if (selected.empty()) {
        say(this, "出馬表を選択してください。");
        return;
    }
    std::vector<int> ticked;
    for (int i = 0; i < theory_list().item_count(); ++i)
        if (theory_list().check(i)) ticked.push_back(i);
    if (ticked.empty()) {
        say(this, "予想理論を選択してください。");
        return;
    }
    auto* race = static_cast<const _tagRACEDREC*>(races_);
    bool stopped = false;
    for (int row : selected) {
        const _tagRACEDREC& r = race[races().item_data(row)];
        for (int t : ticked) {
            if (!add_line(make_line(r, shown_slot_, *theories_, t, kind))) {
                // The lines added before stay.
                say(this, "メモリが不足しました。続行できません。", win::mb_ok | win::mb_iconerror);
                // The break leaves only the theory loop; this flag ends the race loop as well, so
                // the message is shown once.
                stopped = true;
                break;
            }
        }
        if (stopped) break;
    }
    // Reached after a stop too, so that the count and the buttons agree with the lines that were
    // added.
    show_count();
    if (line_count() > 0) lines().ensure_visible(line_count() - 1);
    enable_line_buttons();
}

void CBatchDlg::enable_line_buttons() {
    const bool any = line_count() > 0;
    for (int id : {static_cast<int>(id::ok), static_cast<int>(IDC_DELETE), static_cast<int>(IDC_DELETE_ALL)})
        if (Window* b = item(id)) b->enable(any);
}

void CBatchDlg::delete_selected() {
    if (busy_) return;
    ListView& l = lines();
    if (l.item_count() == 0) {
        item(IDC_DELETE)->enable(false);
        item(IDC_DELETE_ALL)->enable(false);
        return;
    }
    WaitCursor wait;
    int lowest = -1;
    // Runs from the last row up, so that removing a row does not shift those still to be visited.
    // For the same reason lowest ends as the topmost row removed.
    for (int row = l.item_count() - 1; row >= 0; --row) {
        if (std::vector<int> sel = l.selected_items(); std::find(sel.begin(), sel.end(), row) == sel.end()) continue;
        // The item data is the only pointer to the block, so it is released before the row
        // disappears.
        release_data(reinterpret_cast<void*>(l.item_data(row)));
        l.delete_item(row);
        lowest = row;
    }
    show_count();
    enable_line_buttons();
    if (lowest >= 0 && l.item_count() > 0) {
        // The row above the topmost deleted one is selected next. Deleting rows 3 and 5 of eight
        // leaves lowest at 3 and selects row 2; if row 0 was deleted, the new row 0 is taken.
        int pick = lowest == 0 ? 0 : std::min(lowest - 1, l.item_count() - 1);
        l.select_item(pick);
        l.set_focused_item(pick);
    }
}

void CBatchDlg::delete_all() {
    if (busy_) return;
    ListView& l = lines();
    if (l.item_count() == 0) {
        item(IDC_DELETE)->enable(false);
        item(IDC_DELETE_ALL)->enable(false);
        return;
    }
    WaitCursor wait;
    for (int row = 0; row < l.item_count(); ++row) release_data(reinterpret_cast<void*>(l.item_data(row)));
    l.delete_all_items();
    show_count();
    for (int id : {static_cast<int>(id::ok), static_cast<int>(IDC_DELETE_ALL), static_cast<int>(IDC_DELETE)})
        item(id)->enable(false);
    // The button that was pressed has just been disabled, so the focus moves to the race list.
    races().set_focus();
}

void CBatchDlg::show_count() {
    const int n = line_count();
    set_item_text(IDC_COUNT, n > 0 ? std::to_string(n) + "件" : std::string());
}

bool CBatchDlg::mail_ready() const {
    // Reads the settings afresh at each call, so a change made in the option sheet counts at once.
    // An address or server whose first character is the terminator is not set.
    COptionProperty o;
    return o.m_mailAddrFrom[0] && o.m_mailAddrTo[0] && o.m_smtpServer[0];
}

void CBatchDlg::OnOptions() {
    if (busy_) return;
    {
        COptionProperty o(this);
        o.m_batchMode = 1;
        o.DoModal();
    }
    // The sheet's object has gone out of scope by now, and mail_ready reads the settings through
    // one of its own. Sending needs results as well as complete mail settings.
    item(IDC_SEND)->enable(mail_ready() && has_results());
}

void CBatchDlg::set_outputs(bool on) {
    for (int id : {IDC_SEND, IDC_SHOW_RESULT, IDC_PRINT, IDC_BET_FILE}) item(id)->enable(on);
}

// ---- the run ---------------------------------------------------------------------------------------

std::vector<RunLine> CBatchDlg::run_lines_of_list() const {
    std::vector<RunLine> out;
    ListView& l = lines();
    for (int row = 0; row < l.item_count(); ++row) {
        RunLine line;
        // The entry is copied by value, so the run does not depend on the list's blocks. The
        // vector keeps the row order.
        if (const BatchEntry* e = line_entry(row)) line.entry = *e;
        line.race_text = l.item_text(row, 1);
        line.theory_name = l.item_text(row, 2);
        out.push_back(std::move(line));
    }
    return out;
}

void CBatchDlg::OnOK() {
    if (busy_ || line_count() == 0) return;
    // Held to the end of the method, through the run, the message boxes and the mail. Meanwhile
    // the other commands that test busy_ return at once and a close is refused.
    Busy busy(busy_);
    WaitCursor wait;
    // The lines as they stand now: nothing of the list is read while the
    // run pumps messages.
    std::vector<RunLine> run = run_lines_of_list();
    products_ = Products{};
    progress_open(this);
    RunOptions options;
    {
        COptionProperty o;
        options = run_options(o);
    }
    RunOutcome outcome = run_lines(db_, *theories_, run, options, products_,
                                   [](int position, int total, const std::string& text) {
                                       // Lines count from 1, so position 0 marks the making of the
                                       // products. From there the run can no longer be cancelled:
                                       // the button is disabled and the answer is true whatever
                                       // progress_step says.
                                       if (position == 0) {
                                           progress_enable_cancel(false);
                                           progress_step(0, 0, text);
                                           return true;
                                       }
                                       // progress_step answers non-zero for a cancel while the run
                                       // expects true for going on, hence the comparison with 0.
                                       return progress_step(position, total, text) == 0;
                                   });
    // Closed before any message box, because the progress window keeps this dialog disabled while
    // it is open.
    progress_close();
    if (outcome.end != RunEnd::done) {
        // The products of an earlier run are gone with it.
        products_ = Products{};
        set_outputs(false);
        // A cancelled run ends without a message, since the user asked for it.
        if (outcome.end == RunEnd::line_failed) say(this, "予想に失敗しました。", win::mb_ok | win::mb_iconwarning);
        if (outcome.end == RunEnd::no_memory) say(this, "メモリが不足しています。", win::mb_ok | win::mb_iconerror);
        return;
    }
    // Only the sheet records are missing in this case. The run still counts as done and its other
    // products stay available; print_sheets returns when there are no records.
    if (products_.records_failed) say(this, "メモリ不足です", win::mb_ok | win::mb_iconerror);
    set_outputs(true);
    COptionProperty o;
    const bool ready = o.m_mailAddrFrom[0] && o.m_mailAddrTo[0] && o.m_smtpServer[0];
    // set_outputs has just enabled all four buttons; sending is then narrowed to complete mail
    // settings.
    item(IDC_SEND)->enable(ready);
    const bool end_send = o.m_endOfSend != 0, append = o.m_append != 0;
    const int power = o.m_winEnd;
    // Calls mail and not send_mail, which would return at once because busy_ is already set. The
    // mail comes before the power action, which could otherwise cut it off.
    if (ready && end_send) mail();
    // Posted and not called, because on_close does nothing while busy_ is set, as it still is
    // here.
    if (append) post(msg::close);
    // An answer of 0 means that the system did not carry out the action; a setting of 0 asks for
    // none.
    if (power != 0 && win_shutdown(power) == 0) say(this, power_refused, win::mb_ok | win::mb_iconwarning);
}

void CBatchDlg::send_mail() {
    if (busy_) return;
    Busy busy(busy_);
    mail();
}

// Sends without testing busy_, so both callers, OnOK and send_mail, hold a Busy around it.
void CBatchDlg::mail() {
    COptionProperty o(this);
    MailHooks hooks;
    hooks.parent = this;
    hooks.message = [this](const std::string& text) { say(this, text, win::mb_ok | win::mb_iconwarning); };
    // The servers are waited for off the window's thread, under the wait's
    // window with 中止.
    hooks.status = [](const std::string& text) { CBusyWnd::progress(text.c_str(), 0, 0); };
    hooks.converse = [this](const std::function<void()>& talk) {
        return wait_for_server(this, mail_sending, talk, ServerStop::allowed);
    };
    send_batch_mail(o, products_, hooks);
}

void CBatchDlg::print_sheets() {
    if (busy_ || products_.records.empty()) return;
    Busy busy(busy_);
    COptionProperty o;
    // The namespace is needed: inside the class the plain name finds this method, not the function
    // that prints.
    tfbatch::print_sheets(this, products_, sheet_choice(o));
}

void CBatchDlg::save_bet_file() {
    if (busy_ || products_.bet_lines.empty()) return;
    FileDialog dlg(false, "kmi", "", kmi_flags, kmi_filter, this);
    if (dlg.do_modal() != id::ok || dlg.path().empty()) return;
    // The answer is not needed, as the function shows its own message on failure.
    write_bet_file(dlg.path(), products_.bet_lines, this);
}

void CBatchDlg::show_result() {
    if (busy_) return;
    COptionProperty o;
    ResultChoice choice;
    // The choice is read each time the dialog is shown, so changed settings rearrange the same
    // products without a new run. The tipster form needs both USEMLMODE and MLMODE.
    choice.rank_list_first = win::get_profile_int("option", "tipster", 0) != 0;
    choice.detailed = o.m_useResDetail != 0;
    choice.tipster = win::get_profile_int("OPTION2", "USEMLMODE", 0) != 0 &&
                     win::get_profile_int("OPTION2", "MLMODE", 0) != 0;
    CBatchResultDlg dlg(result_text(products_, choice));
    dlg.do_modal(this);
}

// ---- saved batches -----------------------------------------------------------------------------------

bool CBatchDlg::save_batch(const std::string& path) {
    std::vector<SavedLine> saved;
    // Only the entries are saved. The race and theory texts are left out, and load_batch gets them
    // again from resolve_lines.
    for (int row = 0; row < line_count(); ++row)
        if (const BatchEntry* e = line_entry(row)) saved.push_back(saved_line(*e));
    if (write_batch_file(path, saved)) return true;
    say(this, save_failure_text(SaveEnd::create_failed, path), win::mb_ok | win::mb_iconwarning);
    return false;
}

bool CBatchDlg::load_batch(const std::string& path) {
    std::optional<std::vector<SavedLine>> saved = read_batch_file(path);
    if (!saved) {
        char text[512];
        std::snprintf(text, sizeof text, batch_damaged, tfbets::bare_name(path).c_str());
        say(this, text, win::mb_ok | win::mb_iconwarning);
        return false;
    }
    ResolveCount count;
    // Loaded lines are added after those already in the list. The call is evaluated once, before
    // the loop starts, so count is complete whether or not add_line stops the loop early.
    for (const RunLine& line : resolve_lines(*theories_, *saved, 0, count))
        if (!add_line(line)) break;
    show_count();
    if (line_count() > 0) lines().ensure_visible(line_count() - 1);
    enable_line_buttons();
    // Lines that could not be resolved do not fail the load: the others are already in the list,
    // and the user is told how many were left out.
    if (count.skipped() > 0) {
        char text[256];
        std::snprintf(text, sizeof text, batch_skipped, count.skipped());
        say(this, text);
    }
    return true;
}

void CBatchDlg::ask_save_batch() {
    if (line_count() == 0) return;
    FileDialog dlg(false, "tfb", "", kmi_flags, batch_filter, this);
    if (dlg.do_modal() == id::ok && !dlg.path().empty()) save_batch(dlg.path());
}

void CBatchDlg::ask_load_batch() {
    FileDialog dlg(true, "tfb", "", ofn::hide_read_only | ofn::file_must_exist | ofn::explorer, batch_filter, this);
    if (dlg.do_modal() == id::ok && !dlg.path().empty()) load_batch(dlg.path());
}

void CBatchDlg::lines_menu(Point screen) {
    auto menu = std::make_shared<Menu>();
    menu->append(mf::string, ID_BATCH_SAVE, "一括予想の保存(&S)...");
    menu->append(mf::string, ID_BATCH_LOAD, "一括予想の読み込み(&L)...");
    // Captured by value, so the callback does not depend on this call still being active. Loading
    // stays enabled on an empty list, where saving has nothing to write.
    const bool any = line_count() > 0;
    track_popup_menu(menu, screen, *this, [any](Menu& m) { m.enable_item(ID_BATCH_SAVE, any); });
}

// ---- messages --------------------------------------------------------------------------------------

void CBatchDlg::key_command(int list, unsigned vk) {
    const bool ctrl = (held_key_modifiers() & fvirt::control) != 0;
    if (list == IDC_LINES && vk == vk::del && !ctrl) {
        delete_selected();
        return;
    }
    if (!ctrl) return;
    ListView& l = *list_view(list);
    // In the theory list Ctrl+A and Ctrl+D set and clear the ticks, which are what apply reads,
    // and leave the row selection alone.
    if (list == IDC_THEORIES) {
        if (vk == 'A' || vk == 'D')
            for (int i = 0; i < l.item_count(); ++i) l.set_check(i, vk == 'A');
        return;
    }
    if (vk == 'A') {
        for (int i = 0; i < l.item_count(); ++i) l.select_item(i, true);
    } else if (vk == 'D') {
        // Starts at row 1, so row 0 keeps its state in the selection list. In the race list it is
        // then selected outright, so Ctrl+D leaves one race chosen there.
        for (int i = 1; i < l.item_count(); ++i) l.select_item(i, false);
        if (list == IDC_RACES && l.item_count() > 0) l.select_item(0, true);
    }
}

bool CBatchDlg::on_command(int id, int code, Handle control) {
    // Menu commands come without a control and buttons with the clicked code, so both go through
    // the switch. A notification of another kind from a control falls through to the tests below
    // it.
    if (code == bn::clicked || !control) {
        switch (id) {
        case IDC_APPLY: apply(); return true;
        case IDC_DELETE: delete_selected(); return true;
        case IDC_DELETE_ALL: delete_all(); return true;
        case IDC_OPTIONS: OnOptions(); return true;
        case IDC_SHOW_RESULT: show_result(); return true;
        case IDC_SEND: send_mail(); return true;
        case IDC_PRINT: print_sheets(); return true;
        case IDC_BET_FILE: save_bet_file(); return true;
        case IDC_PLACE1: choose_place(0); return true;
        case IDC_PLACE2: choose_place(1); return true;
        case IDC_PLACE3: choose_place(2); return true;
        // The two batch commands test busy_ here because ask_save_batch and ask_load_batch do not;
        // most of the other handlers test it themselves.
        case ID_BATCH_SAVE: if (!busy_) ask_save_batch(); return true;
        case ID_BATCH_LOAD: if (!busy_) ask_load_batch(); return true;
        default: break;
        }
    }
    if (id == IDC_YEAR && code == cbn::sel_change) {
        year_changed();
        return true;
    }
    if (id == IDC_DAYS && code == lbn::sel_change) {
        day_changed();
        return true;
    }
    if (id == IDC_PLACES && code == lbn::sel_change) {
        place_changed();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

LResult CBatchDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.code == lvn::key_down && (hdr.id == IDC_RACES || hdr.id == IDC_LINES || hdr.id == IDC_THEORIES)) {
        // The notification code tells which structure the header belongs to, so the cast is valid
        // only after the test above.
        key_command(hdr.id, reinterpret_cast<const ListKeyDown&>(hdr).vk);
        return 0;
    }
    if (hdr.code == lvn::column_click && hdr.id == IDC_THEORIES) {
        start_editor();
        return 0;
    }
    if (hdr.code == nm::rclick && hdr.id == IDC_LINES) {
        const auto& n = reinterpret_cast<const ListNotify&>(hdr);
        // The click is reported relative to the list, while the menu is placed in screen
        // coordinates.
        lines_menu(lines().client_to_screen(n.point));
        return 0;
    }
    return Dialog::on_notify(hdr);
}

bool CBatchDlg::pre_translate_message(const Msg& m) {
    // Alt with 1, 2 or 3 chooses the racecourse, as the invisible buttons'
    // mnemonics do.
    if (m.message == msg::sys_key_down || m.message == msg::key_down) {
        // The digit minus '1' gives the row: Alt+1 is 0, Alt+3 is 2. While busy_ is set the key
        // goes on to the base class, so the race records are not replaced this way during a run.
        if ((current_key_modifiers() & fvirt::alt) && m.wparam >= '1' && m.wparam <= '3' && !busy_) {
            choose_place(static_cast<int>(m.wparam - '1'));
            return true;
        }
    }
    return Dialog::pre_translate_message(m);
}

LResult CBatchDlg::window_proc(Message m, WParam w, LParam l) {
    if (m == WM_EDITOR_WATCH) {
        const int id = static_cast<int>(l);
        if (w == 1) {
            // Only the latest watch is remembered. If watches 1 and 2 start in turn, the end of 1
            // changes nothing and the end of 2 refills the theory list.
            running_watch_ = id;
        } else if (running_watch_ != 0 && id == running_watch_) {
            running_watch_ = 0;
            fill_theories();
        }
        // Watches that have ended are joined here, on the thread that made them.
        for (auto it = watches_.begin(); it != watches_.end();) {
            // Joining only a watch whose done flag is set avoids holding up the window for one
            // still waiting. A watch that has sent its report but not yet set the flag stays for a
            // later pass.
            if (it->done->load() && it->thread.joinable()) {
                it->thread.join();
                it = watches_.erase(it);
            } else {
                ++it;
            }
        }
        return 0;
    }
    if (m == WM_REFILL_THEORIES) {
        fill_theories();
        return 0;
    }
    if (m == msg::sys_command && w == IDM_ABOUTBOX) {
        about_box();
        return 0;
    }
    return Dialog::window_proc(m, w, l);
}

void CBatchDlg::about_box() {
    CAboutDlg about;
    about.do_modal(this);
}

void CBatchDlg::on_cancel() {
    // A close is refused while a run or a mail pumps messages.
    if (busy_) return;
    Dialog::on_cancel();
}

// A close (the close box, the end option's, another program's) deletes the
// lines and ends with 1, where Esc cancels.
void CBatchDlg::on_close() {
    if (busy_) return;
    delete_all();
    end_dialog(1);
}

void CBatchDlg::on_destroy() {
    // The watches stop before their descriptor is closed. The -1 afterwards prevents a second
    // close; the destructor calls stop_watches again.
    stop_watches();
    if (stop_fd_ >= 0) {
        ::close(stop_fd_);
        stop_fd_ = -1;
    }
    // Written while the window still exists, as its position could not be read after the base
    // class has finished.
    write_window_placement(get_window_placement(*this), placement_name);
    ::remove_prop(handle(), 4);
    // Lines left when the dialog ended another way than by a close.
    if (ListView* l = list_view(IDC_LINES)) {
        // delete_all is not used here: it returns when busy_ is set, and it changes buttons and
        // focus, which has no use in a window being destroyed.
        for (int row = 0; row < l->item_count(); ++row) release_data(reinterpret_cast<void*>(l->item_data(row)));
        l->delete_all_items();
    }
    Dialog::on_destroy();
}

void CBatchDlg::on_get_min_max_info(MinMaxInfo& info) {
    info.min_track_size.x = min_size_.cx;
    info.min_track_size.y = min_size_.cy;
}

void CBatchDlg::on_size(int type, int cx, int cy) {
    Dialog::on_size(type, cx, cy);
    // Size messages can arrive before the controls have been made, hence the test for the
    // selection list.
    if (is_created() && item(IDC_LINES)) layout();
}

void CBatchDlg::layout() {
    const Rect client = client_rect();
    Window* year = item(IDC_YEAR);
    if (!year) return;
    // The left edge of the year box in client coordinates serves as the margin on the right and at
    // the bottom too.
    const int margin = screen_to_client({year->window_rect().left, 0}).x;
    // Moves only the right and bottom edges of a control; its top left corner stays. A bottom of
    // -1 keeps the height. Both sizes have a floor of 10: with its top at 300 and a bottom of 290,
    // a control ends at 310. Window rectangles are in screen coordinates and move takes client
    // ones, hence the conversion.
    auto place = [&](int id, int right, int bottom) {
        Window* w = item(id);
        if (!w) return;
        Rect r = w->window_rect();
        Point tl = screen_to_client({r.left, r.top});
        const int height = bottom >= 0 ? std::max(bottom - tl.y, 10) : r.height();
        w->move({tl.x, tl.y, std::max(right, tl.x + 10), tl.y + height});
    };
    place(IDC_THEORIES, client.right - margin, -1);
    place(IDC_SEPARATOR, client.right - margin, -1);
    // The selection list alone takes up added height; the theory list and the separator change
    // only in width.
    place(IDC_LINES, client.right - margin, client.bottom - margin);
    if (Window* count = item(IDC_COUNT)) {
        Rect r = count->window_rect();
        Point tl = screen_to_client({r.left, r.top});
        // The count keeps its size and slides along: in a client 800 wide with a margin of 10, a
        // width of 60 puts its left edge at 730.
        const int left = client.right - margin - r.width();
        count->move({left, tl.y, left + r.width(), tl.y + r.height()});
    }
}

}  // namespace tfbatch
