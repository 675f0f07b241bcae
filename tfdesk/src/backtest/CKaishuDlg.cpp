// The theory choice dialog, the back-test's dialog and progress dialog, and
// the two back-test commands of a race-search result window.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "tfbase/CRegistryKey.h"
#include "tfcore/KKaishu.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KTheories.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/find/find_result.h"
#include "tfdesk/backtest/kaishu.h"
#include "tfdesk/backtest/kaishu_frame.h"
#include "tfdesk/shell/outside.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/theory.h"
#include "tflogic/theoryfile.h"
#include "tfprefs/COptionProperty.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "win/clock.h"
#include "win/msgbox.h"

namespace tfdesk {

using namespace ui;

const char* const CTheorySelDlg::no_theory_text =
    "ﾕｰｻﾞ理論が設定されていないため、実行できません。\n理論を作成後、改めて実行してください。";
const char* const CTheorySelDlg::choose_text = "実行する理論を選択してください。";

namespace {

constexpr const char* option_key = "Software\\turfora\\ZQB\\OPTION";
constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;
constexpr std::uint32_t modal_frame = 0x80;

// Enter and the 実行 button share id::ok, the default button. CKaishuDlg is built on this same
// template through CTheorySelDlg and replaces the caption with its own m_title.
DialogTemplate theory_template() {
    DialogTemplate t;
    t.id = CTheorySelDlg::IDD;
    t.caption = "ユーザ理論指定";
    t.style = ws::popup | ws::caption | ws::sys_menu | modal_frame;
    t.cx = 186;
    t.cy = 170;
    t.controls = {
        control(CTheorySelDlg::IDC_LIST, ControlKind::list_box, "",
                visible_tab | ws::vscroll | ws::border | lbs::notify | lbs::no_integral_height, 7, 7, 172, 136),
        control(id::ok, ControlKind::push_button, "実行", visible_tab | bs::def_push_button, 38, 150, 50, 14),
        control(id::cancel, ControlKind::push_button, "閉じる", visible_tab, 98, 150, 50, 14)};
    return t;
}
// Must stay above theory_reg: objects at namespace scope in one file are initialised in order of
// definition, and the registration takes the finished template.
const DialogTemplate theory_tpl = theory_template();
const TemplateRegistration theory_reg(theory_tpl);

// The style has no sys_menu, so the caption carries no close box. The single button keeps id::ok
// although it reads 中断, which is why CKaishuProgressDlg::on_ok means stop and not accept.
DialogTemplate progress_template() {
    DialogTemplate t;
    t.id = CKaishuProgressDlg::IDD;
    t.caption = "回収率計算実行中";
    t.style = ws::popup | ws::caption | modal_frame;
    t.cx = 240;
    t.cy = 92;
    t.controls = {
        control(CKaishuProgressDlg::IDC_MESSAGE, ControlKind::static_text, "計算しています......", ws::child_visible,
                8, 7, 224, 9),
        control(CKaishuProgressDlg::IDC_BAR, ControlKind::progress, "", ws::child_visible | ws::border, 8, 20, 224,
                10),
        control(CKaishuProgressDlg::IDC_RACE, ControlKind::static_text, "", ws::child_visible | ss::no_prefix, 8, 35,
                224, 9),
        control(CKaishuProgressDlg::IDC_TIME, ControlKind::static_text, "", ws::child_visible | ss::no_prefix, 8, 48,
                224, 9),
        control(id::ok, ControlKind::push_button, "中断", visible_tab | bs::def_push_button, 95, 68, 50, 14)};
    return t;
}
const DialogTemplate progress_tpl = progress_template();
const TemplateRegistration progress_reg(progress_tpl);

// Windows to close once the run under way has unwound (their close asked
// while it was going on).
std::vector<ui::Handle>& pending_closes() {
    // A function-local static, so the list exists from its first use, whatever the initialisation
    // order of other files.
    static std::vector<ui::Handle> v;
    return v;
}

// The run's bracket: the state is set for exactly the time of one run.
struct RunScope {
    // Besides marking the run, this forgets what the last run displayed. The -1 in shown_bar
    // differs from any real percentage, so position 0 is painted too, and a null controls_of
    // forces a fresh lookup even if the new dialog sits at the old one's address.
    explicit RunScope(ui::Dialog* d) {
        KaishuRunState& s = kaishu_run_state();
        s.running = true;
        s.cancel = 0;
        s.start_ticks = win::tick_count();
        s.dialog = d;
        s.shown_time.clear();
        s.shown_race.clear();
        s.shown_bar = -1;
        s.controls_of = nullptr;
    }
    // Runs on each return path of exec and execrkrk. Clearing the dialog pointer keeps
    // kaishu_progress from reaching a dialog that is about to be destroyed; cancel keeps its value
    // until the next run resets it.
    ~RunScope() {
        KaishuRunState& s = kaishu_run_state();
        s.running = false;
        s.dialog = nullptr;
    }
};

}  // namespace

// --- the run state ------------------------------------------------------------------

KaishuRunState& kaishu_run_state() {
    static KaishuRunState s;
    return s;
}

bool kaishu_running() { return kaishu_run_state().running; }

// Only raises a flag. The run ends when kaishu_progress next returns 0, so callers must not assume
// it has stopped when this returns.
void cancel_run() {
    KaishuRunState& s = kaishu_run_state();
    if (s.running) s.cancel = 1;
}

// True tells the caller to leave the window open for now: the run is cancelled and the close is
// repeated later by close_pending_windows. The handle is stored instead of a pointer, because the
// window may be gone by then.
bool defer_close_for_run(ui::Window& w) {
    if (!kaishu_running()) return false;
    cancel_run();
    pending_closes().push_back(w.handle());
    return true;
}

bool close_pending() { return !pending_closes().empty(); }

void close_pending_windows() {
    std::vector<ui::Handle> v;
    // Swapping empties the shared list before anything is posted, so close_pending is false again
    // at once and a close asked for later starts a new list. Handles that no longer resolve to a
    // window are skipped.
    v.swap(pending_closes());
    for (ui::Handle h : v)
        if (ui::Window* w = ui::Window::from_handle(h)) w->post(msg::close);
}

// The position counts from one, so position - 1 races are done and the race in hand still counts
// as remaining. At 10000 ms, position 11 of 110: 10 done, 100 left, giving 100000 ms.
long long kaishu_remaining_ms(long long elapsed_ms, int position, int total) {
    const long long done = position - 1;
    // -1 means no estimate yet: too few races, under a second of running, or nothing left. The
    // test on position also keeps the divisor below at 5 or more.
    if (position <= 5 || elapsed_ms < 1000 || total <= done) return -1;
    // In floating point: hours of milliseconds times hundreds of races.
    return static_cast<long long>(static_cast<double>(elapsed_ms) * static_cast<double>(total - done) /
                                  static_cast<double>(done));
}

std::string kaishu_progress_text(long long elapsed_ms, int position, int total, long long remaining_ms) {
    const long long e = elapsed_ms / 1000;
    char text[128];
    // Elapsed time is cut to whole seconds: 3725999 ms gives 3725 s and reads " 1:02:05". The
    // returned length n is where the remaining time is appended.
    int n = std::snprintf(text, sizeof text, "%2d:%02d:%02d経過　", static_cast<int>(e / 3600),
                          static_cast<int>(e / 60 % 60), static_cast<int>(e % 60));
    if (remaining_ms >= 0) {
        // The remaining time is rounded to the nearest second, so 1500 ms shows as 2 s. A negative
        // value, as kaishu_remaining_ms gives without an estimate, leaves this part out.
        const long long r = (remaining_ms + 500) / 1000;
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "残り%2d:%02d:%02d　",
                      static_cast<int>(r / 3600), static_cast<int>(r / 60 % 60), static_cast<int>(r % 60));
    }
    char line[192];
    std::snprintf(line, sizeof line, "%s %d / %d", text, position, total);
    return line;
}

// The callback that exec and execrkrk hand to KKaishu. Being a plain function it finds its dialog
// through the shared run state; with no dialog set it still pumps messages and reports a cancel.
int kaishu_progress(int position, int total, char* text) {
    KaishuRunState& s = kaishu_run_state();
    if (ui::Dialog* d = s.dialog) {
        // The controls, looked up once a run.
        if (s.controls_of != d) {
            s.controls_of = d;
            s.time_ctl = d->child(CKaishuProgressDlg::IDC_TIME);
            s.race_ctl = d->child(CKaishuProgressDlg::IDC_RACE);
            s.bar = d->progress(CKaishuProgressDlg::IDC_BAR);
        }
        // Unsigned: a difference of ticks stays right across the counter's wrap.
        const long long ms = static_cast<std::uint32_t>(win::tick_count() - s.start_ticks);
        // Only the controls whose content changed are set. A line marks the
        // characters it changes; the bar is marked on the dialog and painted
        // at once with whatever else is marked; the pump paints the rest.
        auto mark = [d](ui::Window* c) {
            // The control's rectangle is in screen coordinates, while the dialog is invalidated in
            // its own client coordinates. Only the corner is converted; width and height carry
            // over unchanged.
            const ui::Rect r = c->window_rect();
            const ui::Point at = d->screen_to_client({r.left, r.top});
            d->invalidate({at.x, at.y, at.x + r.right - r.left, at.y + r.bottom - r.top}, false);
        };
        // A whole percentage for the 0 to 100 range set in open: 37 of 150 gives 24. A total of
        // zero shows 0 and avoids the division.
        const int pos = total > 0 ? position * 100 / total : 0;
        if (s.bar && pos != s.shown_bar) {
            s.bar->set_pos_unpainted(pos);
            s.shown_bar = pos;
            mark(s.bar);
        }
        std::string line = kaishu_progress_text(ms, position, total, kaishu_remaining_ms(ms, position, total));
        if (s.time_ctl && line != s.shown_time) {
            s.time_ctl->set_text(line);
            // The swap hands the new text to shown_time without a copy; line is not read again
            // after this.
            s.shown_time.swap(line);
        }
        const char* race = text ? text : "";
        if (s.race_ctl && s.shown_race != race) {
            s.shown_race = race;
            s.race_ctl->set_text(s.shown_race);
        }
        d->update();
    }
    // Every window works meanwhile; 中断 and Esc reach the dialog. The idle
    // round (every bar's command states) costs more than a race: it runs a
    // few times a second, the waiting messages at every race.
    if (s.cancel == 0)
        if (Application* app = Application::instance()) {
            const auto now = std::chrono::steady_clock::now();
            // RunScope does not reset last_idle, so the first position takes the full round
            // regardless and stamps a new time. After that the round runs at most about ten times
            // a second.
            if (position <= 1 || now - s.last_idle >= std::chrono::milliseconds(100)) {
                app->pump_waiting();
                s.last_idle = now;
            } else {
                app->process_events();
            }
        }
    // The flag is read again here because the messages handled just above may have delivered the
    // cancel; this way it takes effect in the same call.
    return s.cancel == 0 ? 1 : 0;
}

// --- the theory choice --------------------------------------------------------------

int convert_old_theories() {
    CRegistryKey key;
    int done = 0;
    // A key that cannot be opened reads 0: the import is tried again (it
    // only ever fills an empty store).
    if (key.create(RegRoot::current_user, option_key) == 0) key.read_dword("THCONV", done);
    if (done != 0) return 0;
    WaitCursor wait;
    int ran = 0;
    if (get_theory_count() == 0) {
        theoryfile2zqtheory(nullptr);
        ran = 1;
    }
    // The marker is also written when the store already held theories, so later calls return at
    // the check above.
    if (key.is_open()) key.write_dword("THCONV", 1);
    return ran;
}

CTheorySelDlg::CTheorySelDlg(Window*) : Dialog(theory_tpl) {}

// Destroying the window here, before the base destructor starts, means that overrides of this
// class still apply while the window goes. The other dialogs and windows do the same.
CTheorySelDlg::~CTheorySelDlg() { destroy(); }

bool CTheorySelDlg::on_init_dialog() {
    bool r = Dialog::on_init_dialog();
    // Set before anything else is shown, because the message below takes its caption from text().
    if (!m_title.empty()) set_text(m_title);
    {
        // The inner block ends the busy window before the message box or the list comes up.
        CBusyWnd busy;
        convert_old_theories();
        if (m_pTheories) m_pTheories->search();
    }
    if (!m_pTheories || m_pTheories->gettheorycount() <= 0) {
        desk_message(this, no_theory_text, text(), win::mb_ok | win::mb_iconwarning);
        // With -1 the caller sees neither ok nor cancel; run_kaishu opens a result window only for
        // id::ok, so an empty store ends quietly after the message.
        end_dialog(-1);
        return r;
    }
    fill_list(0);
    // Called by hand for the initial row, since on_command reports a selection only when the list
    // sends sel_change.
    on_selection(0);
    return r;
}

// Each row carries the theory's code as item data, and on_ok reads that instead of the row number.
// Null theories are skipped, so a row may differ from its index in m_pTheories. A select of -1
// leaves the selection alone.
void CTheorySelDlg::fill_list(int select) {
    ListBox* l = list_box(IDC_LIST);
    if (!l || !m_pTheories) return;
    l->reset_content();
    for (int i = 0; i < m_pTheories->gettheorycount(); ++i) {
        KTheory* t = m_pTheories->gettheory(i);
        if (!t) continue;
        int at = l->add_string(t->getname());
        l->set_item_data(at, t->getcode());
    }
    if (select != -1) l->set_cur_sel(select);
}

void CTheorySelDlg::on_selection(int) {}

// Without a selection the message is shown and the dialog stays open with m_nCode unchanged.
void CTheorySelDlg::on_ok() {
    ListBox* l = list_box(IDC_LIST);
    int sel = l ? l->cur_sel() : -1;
    if (sel < 0) {
        desk_message(this, choose_text, text(), win::mb_ok | win::mb_iconwarning);
        return;
    }
    m_nCode = static_cast<int>(l->item_data(sel));
    end_dialog(id::ok);
}

bool CTheorySelDlg::on_command(int id, int code, Handle control) {
    if (id == IDC_LIST && code == lbn::sel_change) {
        ListBox* l = list_box(IDC_LIST);
        on_selection(l ? l->cur_sel() : -1);
        return true;
    }
    if (id == IDC_LIST && code == lbn::dbl_clk) {
        on_ok();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

// --- the progress dialog ------------------------------------------------------------

CKaishuProgressDlg::CKaishuProgressDlg(Window*) : Dialog(progress_tpl) {}

CKaishuProgressDlg::~CKaishuProgressDlg() { destroy(); }

// Does not end the dialog: the calculation is still on the stack beneath this call. The code that
// started the run destroys the dialog after exec returns.
void CKaishuProgressDlg::on_ok() { kaishu_run_state().cancel = 1; }

LResult CKaishuProgressDlg::window_proc(Message m, WParam w, LParam l) {
    // Esc and Enter on the dialog itself stop the run as its button does.
    if (m == msg::key_down && (w == vk::escape || w == vk::return_)) {
        kaishu_run_state().cancel = 1;
        return 0;
    }
    return Dialog::window_proc(m, w, l);
}
void CKaishuProgressDlg::on_cancel() { kaishu_run_state().cancel = 1; }

// Modeless, because exec must go on to calculate on the same thread while the dialog is visible;
// kaishu_progress keeps it alive by pumping messages.
bool CKaishuProgressDlg::open(Window* parent) {
    if (!create_modeless(parent)) return false;
    if (ProgressBar* bar = progress(IDC_BAR)) bar->set_range(0, 100);
    show(sw::show);
    return true;
}

// Returns -1 if the run could not start: an input is missing, another run is going on, the dialog
// cannot be created or the code matches no theory. Otherwise it is KKaishu's own result, of which
// callers treat 0 as finished.
int CKaishuProgressDlg::exec(Window* parent) {
    if (!m_pKaishu || !m_pTheories || kaishu_running()) return -1;
    COptionProperty options;
    KTheoryOption slots[6];
    // A raw byte copy of six entries: m_kaimeNewt must hold at least that many, in the same layout
    // as KTheoryOption, and the type must stay trivially copyable.
    std::memcpy(slots, options.m_kaimeNewt, sizeof slots);
    WaitCursor wait;
    // The state first: a cancel while the dialog is being shown counts.
    RunScope scope(this);
    if (!open(parent)) return -1;
    KTheory* theory = m_pTheories->gettheorybycode(m_nCode);
    if (!theory) return -1;
    m_pKaishu->setcondstring(m_pSearch, theory);
    m_pKaishu->setcallback(kaishu_progress);
    return m_pKaishu->exec(m_pTheories->gettheorybycode(m_nCode), options.m_buyB, slots, m_nCount, m_pCodes,
                           options.m_noUseChiho != 0, options.m_applyFilter != 0);
}

// The counterpart of exec for settings in m_pRkrk. It needs no theory list, and so neither m_buyB
// nor the option slots are passed on.
int CKaishuProgressDlg::execrkrk(Window* parent) {
    if (!m_pKaishu || !m_pRkrk || kaishu_running()) return -1;
    COptionProperty options;
    WaitCursor wait;
    RunScope scope(this);
    if (!open(parent)) return -1;
    m_pKaishu->setcondstring(m_pSearch, m_pRkrk);
    m_pKaishu->setcallback(kaishu_progress);
    return m_pKaishu->execrkrk(m_pRkrk, m_nCount, m_pCodes, options.m_noUseChiho != 0, options.m_applyFilter != 0);
}

// --- the back-test dialog -----------------------------------------------------------

CKaishuDlg::CKaishuDlg(Window* parent) : CTheorySelDlg(parent) { m_title = "回収率計算"; }

CKaishuDlg::~CKaishuDlg() { destroy(); }

bool CKaishuDlg::on_init_dialog() { return CTheorySelDlg::on_init_dialog(); }

// Packs the codes into fixed fields of 12 characters without separators, race i starting at i *
// 12; three races make 36 characters, the third at 24. A missing race becomes 12 blanks so later
// ones keep their place, and a count of zero or less gives an empty string.
std::string race_codes_of(KSearchDetailRace& search, int count) {
    std::string codes(static_cast<std::size_t>(count > 0 ? count : 0) * 12, ' ');
    for (int i = 0; i < count; ++i) {
        KRaceList* race = search.result(i);
        std::string c = race ? race->getcode() : std::string();
        c.resize(12, ' ');
        std::memcpy(codes.data() + static_cast<std::size_t>(i) * 12, c.data(), 12);
    }
    return codes;
}

// Runs the test while the choice dialog stays open. It closes with ok only on result 0; after a
// cancelled or failed run the user can pick again, unless a window's close is waiting.
void CKaishuDlg::on_ok() {
    ListBox* l = list_box(IDC_LIST);
    int sel = l ? l->cur_sel() : -1;
    if (sel < 0) {
        desk_message(this, choose_text, text(), win::mb_ok | win::mb_iconwarning);
        return;
    }
    m_nCode = static_cast<int>(l->item_data(sel));
    // Another window's run is under way: the state is the process's.
    if (kaishu_running()) return;
    DeskProgram* program = desk();
    // Made at the first run and reused if the user tries again in the same dialog; run_kaishu
    // takes it over after success.
    if (!m_pKaishu) {
        if (!program) return;
        m_pKaishu.reset(new (std::nothrow) KKaishu(&program->m_db));
        if (!m_pKaishu) return;
    }
    int result = -1;
    {
        WaitCursor wait;
        auto progress = std::make_unique<CKaishuProgressDlg>(this);
        progress->m_pTheories = m_pTheories;
        progress->m_pKaishu = m_pKaishu.get();
        progress->m_pSearch = m_pSearch;
        progress->m_nCode = m_nCode;
        progress->m_nCount = m_nCount;
        std::string codes = m_pSearch ? race_codes_of(*m_pSearch, m_nCount) : std::string();
        // Points into codes, which must therefore live, unchanged, until exec has returned.
        progress->m_pCodes = codes.data();
        m_pProgress = progress.get();
        // kaishu_progress dispatches messages during the run, so without this the dialog's own
        // buttons could be pressed in the middle of it.
        enable(false);
        result = progress->exec(this);
        update_theory_master_used(m_nCode);
        ++runs_;
        // Enabled before the progress window is destroyed: on Windows a disabled owner cannot take
        // the activation back, and another window would come forward.
        enable(true);
        m_pProgress = nullptr;
        progress->destroy();
    }
    // A window closed during the run: the dialog goes with the run.
    if (close_pending()) {
        end_dialog(id::cancel);
        return;
    }
    if (result == 0) end_dialog(id::ok);
}

// --- the two commands ---------------------------------------------------------------

namespace {

// Opens the result window of a finished run over the search window.
void open_result(CFindFrame& from, std::unique_ptr<KKaishu> kaishu) {
    auto* main = dynamic_cast<CMainFrame*>(from.mdi_frame());
    if (!main || !kaishu) return;
    CBusyWnd busy(&from);
    auto frame = std::make_unique<CKaishuFrame>();
    // The result and the conditions are in place before create_child, because the view's initial
    // update reads m_pKaishu to fill its panes. If creation fails, the frame is freed together
    // with the result.
    frame->m_pKaishu = std::move(kaishu);
    frame->init_from(from);
    if (!frame->create_child(*main, main->child_style(), main->default_child_rect())) return;
    frame.release();  // the window owns it
}

}  // namespace

void run_kaishu(CFindFrame& from) {
    if (from.m_kind != 17 || kaishu_running()) return;
    DeskProgram* program = desk();
    if (!program) return;
    // Kept for the check after the modal loop, during which the search window may be destroyed.
    const ui::Handle self = from.handle();
    // Declared before dlg, which keeps a pointer to it, so that it is destroyed after the dialog.
    KTheories theories(&program->m_db);
    CKaishuDlg dlg(from.mdi_frame());
    dlg.m_pTheories = &theories;
    dlg.m_pSearch = from.race_result.get();
    dlg.m_nCount = from.race_result ? from.race_result->getracecount() : 0;
    int r = dlg.do_modal(from.mdi_frame());
    // The address of from is compared without being dereferenced. If the window is gone or a close
    // is waiting, the result is dropped with dlg and the delayed closes are posted.
    if (close_pending() || ui::Window::from_handle(self) != &from) {
        close_pending_windows();
        return;
    }
    if (r == id::ok) open_result(from, std::move(dlg.m_pKaishu));
}

// Runs without a choice dialog: the stored trifecta settings take the theory's place, and with
// none readable nothing happens. The progress dialog sits directly on the search window.
void run_kaishu_rkrk(CFindFrame& from) {
    if (from.m_kind != 17 || kaishu_running()) return;
    DeskProgram* program = desk();
    KKaishuRakuRakuInfo info;
    if (!program || !read_stored_trifecta(info)) return;
    const ui::Handle self = from.handle();
    auto kaishu = std::unique_ptr<KKaishu>(new (std::nothrow) KKaishu(&program->m_db));
    if (!kaishu) return;
    int result = -1;
    {
        auto progress = std::make_unique<CKaishuProgressDlg>(&from);
        progress->m_pKaishu = kaishu.get();
        progress->m_pSearch = from.race_result.get();
        progress->m_nCount = from.race_result ? from.race_result->getracecount() : 0;
        // info lives on this stack frame, which outlasts the progress dialog.
        progress->m_pRkrk = &info;
        std::string codes = from.race_result ? race_codes_of(*from.race_result, progress->m_nCount) : std::string();
        progress->m_pCodes = codes.data();
        from.enable(false);
        result = progress->execrkrk(&from);
        // The run dispatches messages, so the window is looked up again before it is touched.
        if (ui::Window::from_handle(self) == &from) from.enable(true);
        progress->destroy();
    }
    if (close_pending() || ui::Window::from_handle(self) != &from) {
        close_pending_windows();
        return;
    }
    if (result == 0) open_result(from, std::move(kaishu));
}

}  // namespace tfdesk
