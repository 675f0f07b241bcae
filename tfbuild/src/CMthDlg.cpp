// The theory builder dialog: race group, runs and their callback, the
// automatic series, saves, rank files and closing.
#include "tfbuild/CMthDlg.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "box.h"
#include "options.h"
#include "store.h"
#include "templates.h"
#include "tfbuild/CRaceGroupDlg.h"
#include "tfbuild/dialogs.h"
#include "tfbuild/ids.h"
#include "tfbuild/rules.h"
#include "tfcore/KTheory.h"
#include "tfcore/KTheories.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/gdi.h"
#include "ui/shell.h"
#include "win/text.h"

using namespace ui;
using namespace tfbuild;

// Runs the genetic builder from a modeless window on the window's own thread. A race group or a
// loaded rank file prepares the builder, OnExec runs it once or as a series, and the static
// callback shows its reports on the dialog in s_pCurrent. That callback also lets waiting messages
// through, so an abort, a close or the host's teardown can arrive in the middle of a run. Such
// events therefore set flags (m_abort, close_after_run_, delete_after_run_) that the running
// handler acts on. Ranks must be computed or loaded before a theory can be built, and
// m_racesPending tells which races still need it.
CMthDlg* CMthDlg::s_pCurrent = nullptr;

namespace {

constexpr const char* caption_build = "理論構築";
constexpr const char* caption_remake = "理論再構築";
constexpr const char* too_few_items =
    "理論の作成には、最低10個の理論項目が必要です。\n項目数を増やすか、同一理論項目を使用しないチェックをオフにして下さい。";
// Ours: an automatic save the store refused.
constexpr const char* auto_save_failed = "理論を保存できませんでした。保存されずに続けます。";

// The controls a run disables, in their order.
constexpr int disabled_during_run[] = {IDC_SELRACE, IDC_LOADINFO, IDC_SAVEINFO, IDC_EXEC,    IDC_AUTORUN,
                                       IDC_SAVETHEORY, IDC_OPTION, IDC_SELITEM, id::cancel, IDC_KAIMAX,
                                       IDC_TEKIMAX, IDC_LOOPCNT, IDC_RATIO};

// The file name of a path, for the line texts (a trail byte is never a
// separator).
std::string file_name(const std::string& path) {
    // Start of the part after the last separator seen so far. For "C:\data\r1.dat" it ends at 8
    // and the answer is "r1.dat"; a path without a separator comes back whole.
    std::size_t cut = 0;
    const char* end = path.data() + path.size();
    for (std::size_t i = 0; i < path.size();) {
        // Steps by whole characters because the second byte of a CP932 character can have the
        // value of a backslash, as in "表" (95 5C).
        int n = win::char_len(path.data() + i, end);
        if (n == 1 && (path[i] == '\\' || path[i] == '/')) cut = i + 1;
        i += static_cast<std::size_t>(n);
    }
    return path.substr(cut);
}

// Keeps the dialog object while a handler that may wait runs: a window
// destroyed meanwhile (the host's teardown) deletes the object only when the
// outermost handler has returned.
class Nest {
public:
    // The pending flag is held by reference because it may be set long after the guard was made,
    // while the handler waits. Handlers nest: OnAutoRun calls OnExec, which takes the depth to 2.
    Nest(CMthDlg* d, int& depth, bool& pending) : d_(d), depth_(depth), pending_(pending) { ++depth_; }
    ~Nest() {
        // The dialog may be gone after this, so a handler declares its Nest first: locals such as
        // child dialogs are then destroyed before it. Neither reference may be used after the
        // delete.
        if (--depth_ == 0 && pending_) delete d_;
    }
    // A copy would lower the depth twice and could delete the dialog under a handler that still
    // runs.
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

private:
    CMthDlg* d_;
    int& depth_;
    bool& pending_;
};

}  // namespace

// ---- life -----------------------------------------------------------------------------------------

// The window's owner is the parent CreateDlg gets.
CMthDlg::CMthDlg(Window*) : Dialog(builder_template()) {
    register_builder_templates();
    // The stored settings are only a start: the host writes its members after construction, so its
    // item bytes replace those read here.
    BuilderSettings s = read_builder_settings();
    m_loopcnt = s.loopcnt;
    m_kaimax = s.kaimax;
    m_tekimax = s.tekimax;
    std::memcpy(m_itemOff, s.items, sizeof m_itemOff);
    m_sinu = s.sinu;
    m_loop = s.loop;
    m_sthc = s.sthc;
    m_tht = s.tht;
    m_thk = s.thk;
    m_tht2 = s.tht2;
    m_thk2 = s.thk2;
    m_name = s.name;
    m_selend = s.selend;
    m_selparam = s.selparam;
    m_save = s.save;
    m_sleep = s.sleep;
}

CMthDlg::~CMthDlg() {
    // destroy() leads to post_nc_destroy, which would delete the object a second time without this
    // flag.
    deleting_ = true;
    destroy();
    // Another dialog may have started a run since and taken the pointer, so it is cleared only
    // when it is still ours.
    if (s_pCurrent == this) s_pCurrent = nullptr;
    delete m_pMaker;
    m_pMaker = nullptr;
    delete[] m_raceCodes;
    m_raceCodes = nullptr;
    write_settings();
}

void CMthDlg::write_settings() {
    if (settings_written_) return;
    settings_written_ = true;
    BuilderSettings s;
    s.loopcnt = m_loopcnt;
    s.kaimax = m_kaimax;
    s.tekimax = m_tekimax;
    std::memcpy(s.items, m_itemOff, sizeof s.items);
    s.sinu = m_sinu;
    s.loop = m_loop;
    s.sthc = m_sthc;
    s.tht = m_tht;
    s.thk = m_thk;
    s.tht2 = m_tht2;
    s.thk2 = m_thk2;
    s.name = m_name;
    s.selend = m_selend;
    s.selparam = m_selparam;
    s.save = m_save;
    s.sleep = m_sleep;
    // When a theory is being remade the item bytes are left out, so that its item choice does not
    // replace the one kept for new theories.
    write_builder_settings(s, m_remake == 0);
}

int CMthDlg::CreateDlg(Window* parent) {
    // Without a parent the handle stays 0, and the saved and closed messages are skipped.
    host_ = parent ? parent->handle() : 0;
    return create_modeless(parent) ? 1 : 0;
}

// Needs m_pDB, which the host sets after construction; the first builder is therefore made in
// on_init_dialog and not in the constructor.
KTheoryMaker* CMthDlg::NewMaker() { return new KTheoryMaker(m_pDB); }

void CMthDlg::post_nc_destroy() {
    if (deleting_) return;
    // A window destroyed while a handler waits (a run, a modal dialog, a
    // question) leaves the object to that handler, which deletes it once it
    // has returned; a run on it ends at once.
    if (running_ || nest_ > 0) {
        // Setting m_abort as well makes the callback answer 0 and ends a pause, so the handler
        // soon returns and its Nest can delete the object.
        delete_after_run_ = true;
        m_abort = 1;
        return;
    }
    delete this;
}

std::string CMthDlg::message_caption() const { return m_remake ? caption_remake : caption_build; }

// ---- controls -----------------------------------------------------------------------------------------

void CMthDlg::enable_item(int id, bool on) {
    // A run goes on for a while after its window is destroyed, so the helpers it uses check for
    // the window first.
    if (!is_created()) return;
    if (Window* w = item(id)) w->enable(on);
}

void CMthDlg::show_item(int id, bool on) {
    if (!is_created()) return;
    if (Window* w = item(id)) w->show(on ? sw::show : sw::hide);
}

void CMthDlg::_SetIds() {
    int n = 0;
    for (int id : disabled_during_run) m_ctrlState[n++] = {0, id};
    // An id of 0 ends the list for the three loops below. The 13 ids and this end mark take 14 of
    // the 20 entries.
    m_ctrlState[n] = {0, 0};
}

void CMthDlg::_SaveCtrlStatus() {
    for (CtrlState& c : m_ctrlState) {
        if (c.id == 0) break;
        Window* w = is_created() ? item(c.id) : nullptr;
        // A control that is missing counts as disabled.
        c.enabled = w && w->enabled() ? 1 : 0;
    }
}

void CMthDlg::_RestoreCtrlStatus() {
    for (const CtrlState& c : m_ctrlState) {
        if (c.id == 0) break;
        // Gives back the state from before the run instead of enabling everything, so a button
        // that was off, such as the one for saving ranks, stays off.
        enable_item(c.id, c.enabled != 0);
    }
}

void CMthDlg::_DisableAllCtrl() {
    for (const CtrlState& c : m_ctrlState) {
        if (c.id == 0) break;
        enable_item(c.id, false);
    }
}

void CMthDlg::_SetProgressPos(int pos, int total, int second) {
    if (!is_created()) return;
    // With 250 of 1000 the bar stands at 25. A run without a generation limit passes a total of 0,
    // which counts as the largest int and leaves the bar at 0 in practice.
    int percent = progress_percent(pos, total);
    if (second == 0) {
        if (ProgressBar* b = progress(IDC_PROGRESS)) b->set_pos(percent);
        // Position 0 clears the count text; OnExec uses this to reset the line before and after a
        // run.
        set_item_text(IDC_COUNT, pos == 0 ? std::string() : format("%d/%d", pos, total));
    } else if (ProgressBar* b = progress(IDC_SERIES)) {
        b->set_pos(percent);
    }
}

void CMthDlg::_SetMessage(const std::string& text) {
    if (is_created()) set_item_text(IDC_LINE1, text);
}

void CMthDlg::_SetMessage2(const std::string& text) {
    if (is_created()) set_item_text(IDC_LINE2, text);
}

void CMthDlg::_SetRatioString() {
    if (!is_created()) return;
    // The slider is the source of m_ratio here. Position 150 shows 75 for the return rate and 25
    // for the hit rate.
    if (TrackBar* t = track_bar(IDC_RATIO)) m_ratio = t->pos();
    RatioLabels l = ratio_labels(m_ratio);
    set_item_text(IDC_RETWEIGHT, std::to_string(l.ret));
    set_item_text(IDC_HITWEIGHT, std::to_string(l.hit));
}

int CMthDlg::_GetUseItemCount() { return usable_item_count(m_itemOff); }

bool CMthDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    if (TrackBar* t = track_bar(IDC_RATIO)) {
        t->set_range(0, ratio_max);
        t->set_page_size(10);
        // The middle of 0 to 200 gives both rates the same weight, which is why both labels start
        // at 50.
        t->set_pos(100);
    }
    m_ratio = 100;
    set_item_text(IDC_HITWEIGHT, "50");
    set_item_text(IDC_RETWEIGHT, "50");
    _SetMessage("");
    _SetMessage2("");
    delete m_pMaker;
    m_pMaker = NewMaker();
    _SetIds();
    if (m_remake) show_item(IDC_AUTORUN, false);
    set_item_text(IDC_COUNT, "");
    if (!m_remakeName.empty()) set_text(dialog_template().caption + "[" + m_remakeName + "]");
    for (int id : {IDC_PROGRESS, IDC_SERIES})
        if (ProgressBar* b = progress(id)) b->set_range(0, 100);
    return true;
}

void CMthDlg::do_data_exchange(DataExchange& dx) {
    // OnExec reads the edits through this exchange, and a value outside its limits keeps the run
    // from starting. A 0 in any of the three switches that stop condition off in the callback.
    ddx_text(dx, IDC_LOOPCNT, m_loopcnt);
    ddv_min_max_int(dx, m_loopcnt, 0, loopcnt_max);
    ddx_text(dx, IDC_KAIMAX, m_kaimax);
    ddv_min_max_int(dx, m_kaimax, 0, kaimax_max);
    ddx_text(dx, IDC_TEKIMAX, m_tekimax);
    ddv_min_max_int(dx, m_tekimax, 0, tekimax_max);
}

void CMthDlg::on_hscroll(int, int, Window* bar) {
    if (bar && bar->id() == IDC_RATIO) _SetRatioString();
}

bool CMthDlg::on_command(int id, int code, Handle control) {
    if (code != bn::clicked) return Dialog::on_command(id, code, control);
    switch (id) {
        case IDC_SELRACE: OnSelRace(); return true;
        case IDC_EXEC: OnExec(); return true;
        case IDC_LOADINFO: OnLoadInfo(); return true;
        case IDC_SAVEINFO: OnSaveInfo(); return true;
        case IDC_SAVETHEORY: OnSaveTheory(); return true;
        case IDC_ABORT: OnAbort(); return true;
        case IDC_OPTION: OnOption(); return true;
        case IDC_AUTORUN: OnAutoRun(); return true;
        case IDC_SELITEM: OnSelItem(); return true;
        default: return Dialog::on_command(id, code, control);
    }
}

// ---- race group, items, options --------------------------------------------------------------------

void CMthDlg::OnSelRace() {
    Nest nest(this, nest_, delete_after_run_);
    if (running_) return;
    CRaceGroupDlg dlg(this);
    dlg.m_pDB = m_pDB;
    // The window can be destroyed while the modal dialog is open, so an accepted group is used
    // only if the window still exists.
    if (dlg.DoModal() != 1 || !is_created()) return;
    // Switched off before the count is looked at: an empty group leaves them off, while the
    // earlier codes and builder are kept.
    for (int id : {IDC_EXEC, IDC_SELITEM, IDC_AUTORUN}) enable_item(id, false);
    if (dlg.m_count <= 0) return;
    delete[] m_raceCodes;
    // Codes lie back to back, 12 bytes each without terminators, so 3 races take 36 bytes.
    m_raceCodes = new char[static_cast<std::size_t>(dlg.m_count) * 12];
    std::memcpy(m_raceCodes, dlg.m_codes.data(), static_cast<std::size_t>(dlg.m_count) * 12);
    m_raceCount = dlg.m_count;
    // A fresh builder, so that no ranks or theory of the previous group carry over.
    delete m_pMaker;
    m_pMaker = NewMaker();
    _SetMessage(format("%d個のレースが選択されています。", m_raceCount));
    // Makes the next run hand over the codes and compute their ranks; until then there are no
    // ranks to save.
    m_racesPending = 1;
    m_infoLoaded = 0;
    for (int id : {IDC_EXEC, IDC_SELITEM, IDC_AUTORUN}) enable_item(id, true);
    enable_item(IDC_SAVEINFO, false);
}

void CMthDlg::OnSelItem() {
    Nest nest(this, nest_, delete_after_run_);
    if (running_) return;
    CItemSelectDlg dlg(this);
    dlg.m_pDB = m_pDB;
    dlg.m_sinu = m_sinu;
    // The dialog works on copies, so cancelling leaves the choice as it was.
    std::memcpy(dlg.m_itemOff, m_itemOff, sizeof m_itemOff);
    if (dlg.DoModal() == id::cancel) return;
    std::memcpy(m_itemOff, dlg.m_itemOff, sizeof m_itemOff);
    m_sinu = dlg.m_sinu;
}

void CMthDlg::OnOption() {
    Nest nest(this, nest_, delete_after_run_);
    if (running_) return;
    show_option_sheet(this);
}

// Sets the flag and nothing more. The callback turns it into a 0 answer at the builder's next
// report, and a pause ends on it.
void CMthDlg::OnAbort() { m_abort = 1; }

// ---- the run ----------------------------------------------------------------------------------------

void CMthDlg::pump() {
    if (Application* app = Application::instance()) app->pump_waiting();
}

void CMthDlg::wait_pumping(int ms) {
    Application* app = Application::instance();
    if (!app || ms <= 0) return;
    // Returns when the time is up or m_abort is set, whichever comes first; messages are handled
    // meanwhile, so the abort button works.
    app->run_until([this] { return m_abort != 0; }, ms);
}

int CMthDlg::callback(int pos, int total, const char* text, int generation, double hitRate, double returnRate) {
    // The builder takes a plain function without an object, so the dialog is found through
    // s_pCurrent, which OnExec sets before the first report can come.
    CMthDlg* d = s_pCurrent;
    if (!d) return 0;
    int answer = 1;
    // Two kinds of report arrive here: with a text, a step's progress; without one, a generation
    // and its rates.
    if (text) {
        if (pos == 0 && total == 0) {
            d->_SetMessage(text);
        } else {
            d->_SetMessage(format("%s(%d/%d)", text, pos, total));
            d->_SetProgressPos(pos, total, 0);
        }
    } else {
        d->_SetProgressPos(generation, d->m_loopcnt, 0);
        if (hitRate != d->m_hitRate || returnRate != d->m_returnRate)
            d->_SetMessage(format("的中率[%6.2f%%] 回収率[%7.2f%%]...", hitRate, returnRate));
        // The values of the last report outlive exec(). The closing message, the save rule and the
        // automatic title all use them.
        d->m_hitRate = hitRate;
        d->m_returnRate = returnRate;
        // Any one condition that is set ends the run. With a hit-rate target of 30, a rate of 30.0
        // stops it. m_abort stays 0 in this case, so a series goes on to its next run.
        if ((d->m_loopcnt > 0 && generation >= d->m_loopcnt) || (d->m_tekimax > 0 && hitRate >= d->m_tekimax) ||
            (d->m_kaimax > 0 && returnRate >= d->m_kaimax))
            answer = 0;
    }
    // Handles clicks and closes during the computation, so m_abort must be read after it and not
    // before. The window may be gone afterwards, but the object stays while running_ is set.
    d->pump();
    if (d->m_abort) answer = 0;
    return answer;
}

void CMthDlg::_change_ratio() {
    int p = 0;
    switch (m_selparam) {
        case 0: p = random_position(random_); break;
        // With selend 0 and 5 runs the step is 200 / 4 = 50, so the positions are 0, 50, 100, 150
        // and 200, then 0 again.
        case 1: p = next_linear_position(m_linearPos, m_loop, m_sthc, m_selend); break;
        // Mode 2 keeps the weights that OnExec took from the slider.
        default: return;
    }
    if (is_created())
        if (TrackBar* t = track_bar(IDC_RATIO)) t->set_pos(p);
    m_ratio = p;
    Weights w = ratio_weights(p);
    hit_weight_ = w.hit;
    return_weight_ = w.ret;
    RatioLabels l = ratio_labels(p);
    if (is_created()) {
        set_item_text(IDC_RETWEIGHT, std::to_string(l.ret));
        set_item_text(IDC_HITWEIGHT, std::to_string(l.hit));
    }
}

// With selend 1 and sthc 5 the series goes on until five theories are saved, however many runs
// that takes.
bool CMthDlg::_check_endofmake() { return series_ends(m_selend, m_runCount, m_savedCount, m_loop, m_sthc); }

void CMthDlg::_make_sleep() {
    if (m_sleep <= 0) return;
    pump();
    // m_sleep is in seconds; its limit of 2000 gives 2,000,000 ms, well within an int.
    wait_pumping(m_sleep * 1000);
}

void CMthDlg::OnExec() {
    // Serves both the execute button and OnAutoRun; m_autoRun, set by the latter, tells a series
    // from a single run.
    Nest nest(this, nest_, delete_after_run_);
    if (running_ || !m_pMaker) return;
    // 1. The edits.
    if (!update_data(true)) {
        // Cleared on a refused start, or the next click on the execute button would begin a
        // series.
        m_autoRun = 0;
        return;
    }
    // 2. Enough items for a theory.
    if (!enough_items(m_remake, m_remakeItemCount, m_sinu, _GetUseItemCount()) ||
        m_pMaker->setnoitem(reinterpret_cast<const char*>(m_itemOff)) < min_items) {
        box(this, too_few_items, "", win::mb_ok | win::mb_iconwarning);
        m_autoRun = 0;
        return;
    }
    // Set after the last refusal. From here each way out must clear it, or later handlers would
    // refuse to work.
    running_ = true;
    // 3. The window for the run.
    m_hitRate = m_returnRate = m_maxHitRate = m_maxReturnRate = 0;
    // Must come before the disabling, or every control would be recorded as off.
    _SaveCtrlStatus();
    _DisableAllCtrl();
    show_item(IDC_PROGRESS, true);
    show_item(IDC_SERIES, m_autoRun != 0);
    show_item(IDC_LINE2, m_autoRun != 0);
    // An abort left over from an earlier run would stop this one at its first report.
    m_abort = 0;
    m_unsaved = 0;
    _SetProgressPos(0, 0, 0);
    _SetProgressPos(0, 0, 1);
    show_item(IDC_ABORT, true);
    if (Window* a = item(IDC_ABORT)) a->set_focus();
    update();
    // 4. Weights, options, the current run.
    Weights w = ratio_weights(m_ratio);
    hit_weight_ = w.hit;
    return_weight_ = w.ret;
    RunOptions opt = read_run_options(this);
    std::memcpy(options_, opt.bets, sizeof options_);
    buy_kind_ = opt.buy_kind;
    s_pCurrent = this;
    // 5. The builder.
    if (m_racesPending) m_pMaker->setrace(m_raceCount, m_raceCodes);
    m_pMaker->setyosouparam(opt.no_local, opt.apply_filter);
    m_pMaker->setmakeparam(m_sinu);
    m_pMaker->setcallback(callback);
    // 6. Predicted ranks of every race.
    if (m_racesPending) {
        _SetMessage("予想順位を計算します.");
        m_pMaker->calc();
    }
    _SetProgressPos(0, 0, 0);
    // 7. Aborted while computing.
    if (m_abort) {
        // m_racesPending is left as it is, so ranks cut short here are computed anew by the next
        // run.
        _SetMessage("中断されました.");
        _RestoreCtrlStatus();
        show_item(IDC_ABORT, false);
        m_pMaker->setcallback(nullptr);
        m_autoRun = 0;
        show_item(IDC_SERIES, false);
        show_item(IDC_LINE2, false);
        running_ = false;
        finish_deferred();
        return;
    }
    // 8. The runs.
    m_runCount = m_savedCount = m_linearPos = 0;
    m_pMaker->setnoitem(reinterpret_cast<const char*>(m_itemOff));
    m_lastRunAuto = m_autoRun ? 1 : 0;
    for (;;) {
        if (m_autoRun) _change_ratio();
        // The callback refills these, so a run's result is not mixed with that of the run before.
        m_hitRate = m_returnRate = 0;
        m_pMaker->setparam(buy_kind_, options_, hit_weight_, return_weight_);
        _SetMessage("理論を作成します.");
        m_unsaved = 1;
        std::time_t started = std::time(nullptr);
        m_pMaker->exec();
        std::time_t ended = std::time(nullptr);
        // Done before the save below: an aborted run leaves the loop unsaved by the series, and
        // its theory is offered for saving by hand.
        if (m_abort) m_autoRun = 0;
        _SetMessage(format("処理は終了しました. 的中率[%6.2f%%] 回収率[%7.2f%%]", m_hitRate, m_returnRate));
        m_racesPending = 0;
        if (!m_autoRun) break;
        int saved = _save_theory_n() ? 1 : 0;
        if (saved > 0) {
            _SetMessage("理論を保存しました。");
            _SetMessage("");
        }
        // Counts runs whether or not their theory was saved. In a series of 20, the fifth run puts
        // the bar at 25.
        ++m_runCount;
        if (m_selend == 0) _SetProgressPos(m_runCount, m_loop, 1);
        // Leaves m_autoRun at 1, which is how step 10 tells a finished series from an aborted one.
        if (_check_endofmake()) break;
        // The clock counts whole seconds; a difference of 0 or 1 means the run took less than two.
        // The pause keeps its result on the line before the next run overwrites it.
        if (ended - started < 2) wait_pumping(1500);
        m_maxReturnRate = std::max(m_maxReturnRate, m_returnRate);
        m_maxHitRate = std::max(m_maxHitRate, m_hitRate);
        _SetMessage2(format("最大的中率 [%6.2f%%] ： 最大回収率 [%7.2f%%]", m_maxHitRate, m_maxReturnRate));
        // The pause above and the host's handling of a saved theory can both let an abort in.
        if (m_abort) {
            m_autoRun = 0;
            break;
        }
        _make_sleep();
        // An abort during the pause ends the series at once.
        if (m_abort) {
            m_autoRun = 0;
            break;
        }
    }
    // 9. After the runs.
    if (m_savedCount > 0) _SetMessage(format("[%2d]件の理論が保存されました.", m_savedCount));
    m_pMaker->setcallback(nullptr);
    _RestoreCtrlStatus();
    show_item(IDC_ABORT, false);
    // Ranks that came from a file are not offered for saving again.
    enable_item(IDC_SAVEINFO, m_infoLoaded == 0);
    if (!m_autoRun) {
        KTheory built;
        // The copy is thrown away; it shows whether the builder has a theory. OnSaveTheory fetches
        // it again.
        if (m_pMaker->gettheory(&built)) {
            m_unsaved = 1;
            enable_item(IDC_SAVETHEORY, true);
        } else {
            m_unsaved = 0;
            enable_item(IDC_SAVETHEORY, false);
        }
    }
    _SetProgressPos(0, 0, 0);
    _SetProgressPos(0, 0, 1);
    _SetMessage2("");
    show_item(IDC_SERIES, false);
    show_item(IDC_LINE2, false);
    running_ = false;
    // 10. The end of an automatic series that ran to its end.
    bool end_processing = false;
    if (m_autoRun) {
        m_autoRun = 0;
        end_processing = opt.end_program != 0 || opt.end_windows != 0;
    }
    // A close asked for during the run goes before the option to end after a series. The object
    // itself is still there, as this handler's Nest holds it.
    if (finish_deferred()) return;
    if (end_processing) close_now();
}

// What a close asked for during the run, now that it has returned; true
// when the window is gone.
bool CMthDlg::finish_deferred() {
    if (!is_created()) return true;
    if (close_after_run_) {
        // Cleared first, so that a user who answers no to the closing question is not asked again
        // after the next run.
        close_after_run_ = false;
        close_now();
        return true;
    }
    return false;
}

// ---- automatic saves ----------------------------------------------------------------------------------

bool CMthDlg::_save_theory_n() {
    SaveThresholds t{m_tekimax, m_kaimax, m_tht, m_thk, m_tht2, m_thk2};
    if (!save_rule_holds(m_save, m_hitRate, m_returnRate, t)) return false;
    KTheory theory;
    if (!m_pMaker->gettheory(&theory)) return false;
    // The third save with rates 31.7 and 104.9 under the default stem is named "自動作成3(31-104)".
    std::string title = auto_title(m_name, m_savedCount + 1, m_hitRate, m_returnRate);
    int code;
    {
        WaitCursor wait;
        code = store_builder_theory(theory, title);
    }
    if (code < 0) {
        // Not stored: not counted, not reported; the series goes on.
        _SetMessage(auto_save_failed);
        return false;
    }
    m_unsaved = 0;
    // Raised only once the store has accepted the theory, so a failed save leaves its number to
    // the next one.
    ++m_savedCount;
    if (m_selend == 1) _SetProgressPos(m_savedCount, m_sthc, 1);
    // Sent and not posted: the host has dealt with the new theory before the series continues.
    if (host_) send_message(host_, WM_THEORY_SAVED, static_cast<WParam>(code), 0);
    return true;
}

// ---- manual saves -----------------------------------------------------------------------------------------

void CMthDlg::OnSaveTheory() {
    Nest nest(this, nest_, delete_after_run_);
    if (running_ || !m_pMaker) return;
    KTheory theory;
    if (!m_pMaker->gettheory(&theory)) return;
    int code = m_remake ? saveTheoryRemakeData(&theory) : saveTheoryNewdata(&theory);
    // A negative code covers a cancelled name as well as a store error. m_unsaved then stays set,
    // and closing still asks.
    if (code < 0 || !is_created()) return;
    if (host_) send_message(host_, WM_THEORY_SAVED, static_cast<WParam>(code), 0);
    m_unsaved = 0;
}

int CMthDlg::saveTheoryNewdata(KTheory* theory) {
    std::string name;
    if (!ask_theory_name(this, "", name) || !is_created()) return -1;
    int code;
    {
        // The inner block ends the wait cursor before a message box opens.
        WaitCursor wait;
        code = store_builder_theory(*theory, name);
    }
    if (code < 0) {
        box(this, "保存でエラーが発生しました。", caption_build, win::mb_ok | win::mb_iconwarning);
        return -1;
    }
    box(this, "保存されました。", caption_build, win::mb_ok | win::mb_iconinformation);
    return code;
}

int CMthDlg::saveTheoryRemakeData(KTheory* theory) {
    int answer = box(this, "作成された理論を新規に保存しますか？", caption_remake, win::mb_yesno | win::mb_iconquestion);
    if (!is_created()) return -1;
    // Any answer but yes goes on to replace the theory being remade.
    if (answer == win::id_yes) return saveTheoryRemakeNewData(theory);
    int code;
    {
        WaitCursor wait;
        code = store_replacing(*theory, m_remakeCode, m_remakeName);
    }
    if (code < 0) {
        box(this, "保存でエラーが発生しました。", caption_remake, win::mb_ok | win::mb_iconwarning);
        return -1;
    }
    box(this, "理論を置き換えました。", caption_remake, win::mb_ok | win::mb_iconinformation);
    // The replaced theory keeps its code, so the store's answer serves only to detect failure.
    return m_remakeCode;
}

int CMthDlg::saveTheoryRemakeNewData(KTheory* theory) {
    std::string name;
    if (!ask_theory_name(this, m_remakeName, name) || !is_created()) return -1;
    int code;
    {
        WaitCursor wait;
        code = store_remade_as_new(*theory, m_remakeCode, name);
    }
    if (code < 0) {
        box(this, "保存でエラーが発生しました。", caption_remake, win::mb_ok | win::mb_iconwarning);
        return -1;
    }
    m_remakeName = name;
    box(this, format("新理論 %s として保存されました。", name.c_str()), caption_remake,
        win::mb_ok | win::mb_iconinformation);
    // From now on the new theory is the one being remade: a later save that replaces will
    // overwrite it and not the original.
    m_remakeCode = code;
    return code;
}

// ---- rank files ------------------------------------------------------------------------------------------

void CMthDlg::OnLoadInfo() {
    Nest nest(this, nest_, delete_after_run_);
    if (running_ || !m_pMaker) return;
    FileDialog dlg(true, "", "", ofn::file_must_exist | ofn::path_must_exist | ofn::hide_read_only,
                   "すべてのファイル|*.*||", this);
    if (dlg.do_modal() != id::ok || !is_created()) return;
    std::string path = dlg.path();
    bool ok;
    {
        WaitCursor wait;
        ok = m_pMaker->load(path.data());
    }
    if (!ok) {
        box(this, "読み込みでエラーが発生しました。", caption_build, win::mb_ok | win::mb_iconwarning);
        // A failed load leaves the flags and buttons as they were.
        return;
    }
    // The next run skips setrace and calc and builds on the loaded ranks.
    m_racesPending = 0;
    m_infoLoaded = 1;
    _SetMessage(format("予想順位計算結果(%s)を読み込みました。", file_name(path).c_str()));
    enable_item(IDC_SAVEINFO, false);
    for (int id : {IDC_EXEC, IDC_SELITEM, IDC_AUTORUN}) enable_item(id, true);
}

void CMthDlg::OnSaveInfo() {
    Nest nest(this, nest_, delete_after_run_);
    // While races are pending their ranks are not computed, so there is nothing to write.
    if (running_ || !m_pMaker || m_racesPending) return;
    FileDialog dlg(false, "", "", ofn::overwrite_prompt | ofn::hide_read_only, "すべてのファイル|*.*||", this);
    if (dlg.do_modal() != id::ok || !is_created()) return;
    std::string path = dlg.path();
    bool ok;
    {
        WaitCursor wait;
        ok = m_pMaker->save(path.data());
    }
    if (!ok) {
        box(this, "保存でエラーが発生しました。", caption_build, win::mb_ok | win::mb_iconwarning);
        return;
    }
    _SetMessage(format("予想順位計算結果(%s)を保存しました。", file_name(path).c_str()));
}

// ---- automatic run -------------------------------------------------------------------------------------------

void CMthDlg::OnAutoRun() {
    Nest nest(this, nest_, delete_after_run_);
    if (running_) return;
    CAutoRunDlg dlg(this);
    dlg.m_loop = m_loop;
    dlg.m_sthc = m_sthc;
    dlg.m_tht = m_tht;
    dlg.m_thk = m_thk;
    dlg.m_name = m_name;
    dlg.m_selend = m_selend;
    dlg.m_selparam = m_selparam;
    dlg.m_save = m_save;
    dlg.m_sleep = m_sleep;
    dlg.m_tht2 = m_tht2;
    dlg.m_thk2 = m_thk2;
    if (dlg.DoModal() != id::ok || !is_created()) return;
    m_loop = dlg.m_loop;
    m_sthc = dlg.m_sthc;
    m_tht = dlg.m_tht;
    m_thk = dlg.m_thk;
    m_name = dlg.m_name;
    m_selend = dlg.m_selend;
    m_selparam = dlg.m_selparam;
    m_save = dlg.m_save;
    m_sleep = dlg.m_sleep;
    m_tht2 = dlg.m_tht2;
    m_thk2 = dlg.m_thk2;
    m_autoRun = 1;
    // Seeded once per series and not per run, so the draws follow one sequence; a fixed seed
    // repeats the same weights.
    random_.seed(fixed_seed_ ? *fixed_seed_ : static_cast<std::uint32_t>(std::time(nullptr)));
    OnExec();
}

// ---- closing ----------------------------------------------------------------------------------------------------

void CMthDlg::on_cancel() {
    Nest nest(this, nest_, delete_after_run_);
    if (running_) {
        // Closed during a run: the run stops, and the close is done once it
        // has returned.
        m_abort = 1;
        // The cancel button is disabled during a run, but a close of the window can still come in
        // through the callback's pump.
        close_after_run_ = true;
        return;
    }
    close_now();
}

void CMthDlg::close_now() {
    if (!is_created()) return;
    // Set by a run and cleared by a save. The question opens with "no" as its default button, and
    // any answer but yes keeps the dialog open.
    if (m_unsaved &&
        box(this, "理論構築を終了します。保存していない理論は破棄されます。\nよろしいですか？", "確認",
            win::mb_yesno | win::mb_iconquestion | win::mb_defbutton2) != win::id_yes)
        return;
    // The host may have destroyed the window while the question was open.
    if (!is_created()) return;
    delete[] m_raceCodes;
    m_raceCodes = nullptr;
    m_raceCount = 0;
    // Posted, so the host handles it after this call instead of inside it; wParam tells whether
    // the last run was automatic.
    if (host_) post_message(host_, WM_BUILDER_CLOSED, static_cast<WParam>(m_lastRunAuto), 0);
    // Every caller holds a Nest, so post_nc_destroy just marks the object and the outermost
    // handler deletes it on return.
    destroy();
}
