// The search dialog: its tabs and pages, the searches of OnOK (own kind,
// across kinds, narrowing), the single-hit and result-block messages to the
// main frame, and the menu commands that run it.
#include "tfdesk/search/search.h"

#include <new>
#include <type_traits>

#include "tfbase/frame_messages.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KSearchDown.h"
#include "tfcore/KSearchHorse.h"
#include "tfcore/KSearchJockey.h"
#include "tfcore/KSearchRaceHorse.h"
#include "tfcore/KSearchSire.h"
#include "tfcore/KSearchStable.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/search/name_lists.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/search/search_pages.h"
#include "tflogic/CBusyWnd.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace tfdesk {

using namespace ui;

// Defined here, where the search classes are included, because destroying a unique_ptr needs its
// complete type.
SearchSet::SearchSet() = default;
SearchSet::~SearchSet() = default;

// Maps a search class to its member of the set, so that cross_search() and narrow_kind() find
// their slot from the template argument alone. The reference lets them fill or replace the slot's
// object.
template <>
std::unique_ptr<KSearchHorse>& slot_of<KSearchHorse>(SearchSet& s) {
    return s.horse;
}
template <>
std::unique_ptr<KSearchSire>& slot_of<KSearchSire>(SearchSet& s) {
    return s.sire;
}
template <>
std::unique_ptr<KSearchJockey>& slot_of<KSearchJockey>(SearchSet& s) {
    return s.jockey;
}
template <>
std::unique_ptr<KSearchStable>& slot_of<KSearchStable>(SearchSet& s) {
    return s.stable;
}
template <>
std::unique_ptr<KSearchDetailRace>& slot_of<KSearchDetailRace>(SearchSet& s) {
    return s.race;
}
template <>
std::unique_ptr<KSearchRaceHorse>& slot_of<KSearchRaceHorse>(SearchSet& s) {
    return s.runners;
}

// The same mapping for the inputs of a narrowing. These are plain pointers taken from the window
// being narrowed, and nothing here deletes them.
template <>
KSearchHorse*& input_of<KSearchHorse>(SearchInputs& s) {
    return s.horse;
}
template <>
KSearchSire*& input_of<KSearchSire>(SearchInputs& s) {
    return s.sire;
}
template <>
KSearchJockey*& input_of<KSearchJockey>(SearchInputs& s) {
    return s.jockey;
}
template <>
KSearchStable*& input_of<KSearchStable>(SearchInputs& s) {
    return s.stable;
}
template <>
KSearchDetailRace*& input_of<KSearchDetailRace>(SearchInputs& s) {
    return s.race;
}
template <>
KSearchRaceHorse*& input_of<KSearchRaceHorse>(SearchInputs& s) {
    return s.runners;
}

namespace {

constexpr const char* kNoHits = "検索件数は 0件でした。";
// The order must follow the ck_ values: the same number serves as tab index, page index and
// condition kind.
constexpr const char* kTabs[ck_count] = {"競走馬", "種牡馬", "騎手", "厩舎", "日付", "開催", "重賞"};
// The order must follow the rk_ values, as the combo's index is exchanged directly with
// m_nResultKind.
constexpr const char* kResultKinds[rk_count] = {"競走馬", "種牡馬", "騎手", "厩舎", "成績", "戦歴"};

// Built at the first call and then shared by every CSearchDlg; the registration below makes that
// first call at start-up.
const DialogTemplate& search_template() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = CSearchDlg::IDD;
        d.caption = "検索";
        d.font_face = "ＭＳ Ｐゴシック";
        d.font_points = 9;
        d.style = ws::popup | ws::caption | ws::sys_menu | ws::dlg_frame;
        d.cx = 315;
        d.cy = 341;
        auto v = ws::child_visible;
        d.controls = {
            control(CSearchDlg::IDC_TAB, ControlKind::tab, "", v | ws::tab_stop, 3, 3, 310, 303),
            control(CSearchDlg::IDC_CLOSE, ControlKind::check_box, "表示後ﾀﾞｲｱﾛｸﾞﾎﾞｯｸｽを閉じる",
                    v | bs::auto_check_box | ws::tab_stop, 5, 310, 150, 10),
            control(CSearchDlg::IDC_RESULT_KIND, ControlKind::combo_box, "",
                    v | cbs::drop_down_list | ws::vscroll | ws::tab_stop, 93, 325, 48, 90),
            control(-1, ControlKind::static_text, "で検索結果表示", v | ss::center_image, 144, 325, 60, 12),
            control(id::ok, ControlKind::push_button, "検索", v | bs::def_push_button | ws::tab_stop, 205, 324, 50, 14),
            control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", v | ws::tab_stop, 260, 324, 50, 14),
        };
        return d;
    }();
    return t;
}
const TemplateRegistration registered(search_template());

// Null when there is no program object, so callers test it before building a search.
ZOrivuDI* context() {
    DeskProgram* p = desk();
    return p ? &p->m_db : nullptr;
}

// The single-hit message of a ResultKind (0 to 4).
unsigned single_hit_message(int result_kind) {
    // Indexed by result kind, so the order must match: 0 gives WM_OPEN_HORSE and 4 gives
    // WM_OPEN_RESULT. Runners and values out of range give 0.
    static const unsigned m[] = {WM_OPEN_HORSE, WM_OPEN_SIRE, WM_OPEN_JOCKEY, WM_OPEN_STABLE, WM_OPEN_RESULT};
    return result_kind >= 0 && result_kind <= rk_race ? m[result_kind] : 0;
}

// The first entry of a search's result to the main frame, with its code.
template <class T>
void send_single_hit(Window* main, int result_kind, T* search) {
    // Runners have no window of their own.
    if constexpr (!std::is_same_v<T, KSearchRaceHorse>) {
        if (!main || !search) return;
        auto* entry = search->result(0);
        if (!entry) return;
        // The code is copied into a local string whose buffer must last through the send. The
        // entry is passed as a bare pointer got from the search, so the search object must outlive
        // the call too.
        std::string code = entry->getcode();
        main->send(single_hit_message(result_kind), reinterpret_cast<WParam>(code.c_str()),
                   reinterpret_cast<LParam>(entry));
    }
}

// The hit count a search object holds.
template <class T>
int count_of(T* search) {
    // A missing search object counts as no hits, which lets narrow_kind() treat a narrowing that
    // gave nothing like an empty one.
    if (!search) return 0;
    if constexpr (std::is_same_v<T, KSearchDetailRace>) return search->getracecount();
    else return search->get_list_cnt();
}

// Calls f with the page's own search object (typed).
template <class F>
auto with_page_search(CSearchPage& p, F&& f) {
    // The page's own result kind picks the member, and any kind outside the first four falls to
    // the race search. f is compiled for all five classes, so it must return the same type for
    // each, and it has to cope with a null pointer.
    SearchSet& s = p.searches();
    switch (p.own_result_kind()) {
    case rk_horse: return f(s.horse.get());
    case rk_sire: return f(s.sire.get());
    case rk_jockey: return f(s.jockey.get());
    case rk_stable: return f(s.stable.get());
    default: return f(s.race.get());
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The page base.

CSearchPage::CSearchPage(DialogTemplate t, int kind) : Dialog(std::move(t)), kind_(kind) {}
CSearchPage::~CSearchPage() { destroy(); }

// The parameter block of the page's own search, or null when that object does not exist. The
// lambda names its return type because nullptr and a block pointer would not otherwise agree.
_tagSCMD* CSearchPage::block() {
    return with_page_search(*this, [](auto* s) -> _tagSCMD* { return s ? s->getparam() : nullptr; });
}

// Shows the message first, then returns the focus to the field at fault. In an edit control the
// whole text is selected, so typing replaces it.
void CSearchPage::refuse(const std::string& text, int focus) {
    desk_message(this, text, "", win::mb_ok);
    if (Window* w = item(focus)) {
        w->set_focus();
        if (Edit* e = edit(focus)) e->set_sel(0, -1);
    }
}

Window* CSearchPage::busy_owner() { return is_created() ? this : nullptr; }

// Trims the name in place and writes it back to the field, so that the user sees the text that is
// used. An empty refusal text means the name is accepted. A refused name stays trimmed, and the
// focus goes to its field.
bool CSearchPage::check_name(std::string& name, int id, const char* field) {
    std::string trimmed = trimmed_blanks(name);
    if (trimmed != name) {
        name = trimmed;
        if (is_created()) set_item_text(id, name);
    }
    std::string refused = refused_name_text(name, field);
    if (refused.empty()) return true;
    refuse(refused, id);
    return false;
}

// ---------------------------------------------------------------------------
// The dialog.

CSearchDlg::CSearchDlg(Window* parent, int condition_kind, int result_kind, int narrowing)
    : Dialog(search_template()), m_nResultKind(result_kind >= 0 && result_kind < rk_count ? result_kind : rk_horse),
      m_nNarrow(narrowing),
      m_nConditionKind(condition_kind >= 0 && condition_kind < ck_count ? condition_kind : ck_horse), main_(parent) {
    // Every page reads its profile now, shown or not.
    pages_[ck_horse] = std::make_unique<CSearchHorsePg>();
    // Each page must sit at the index of its ck_ value, since page() looks it up by condition
    // kind.
    pages_[ck_sire] = std::make_unique<CSearchSirePg>();
    pages_[ck_jockey] = std::make_unique<CSearchJockeyPg>();
    pages_[ck_stable] = std::make_unique<CStableSearchPage>();
    pages_[ck_date] = std::make_unique<CSearchDatePg>();
    pages_[ck_kaisai] = std::make_unique<CSearchKaisaiPg>();
    pages_[ck_grade] = std::make_unique<CSearchGradePg>();
}

CSearchDlg::~CSearchDlg() {
    // The window and the pages' windows first, then the cross results (the
    // members' order), then the pages.
    destroy();
    m_cross.horse.reset();
    m_cross.sire.reset();
    m_cross.jockey.reset();
    m_cross.stable.reset();
    m_cross.race.reset();
    m_cross.runners.reset();
}

// A kind out of range falls back to the first page, so the index always stays within the array.
CSearchPage& CSearchDlg::page(int kind) { return *pages_[kind >= 0 && kind < ck_count ? kind : 0]; }

void CSearchDlg::do_data_exchange(DataExchange& dx) { ddx_cb_index(dx, IDC_RESULT_KIND, m_nResultKind); }

bool CSearchDlg::on_init_dialog() {
    ComboBox* kinds = combo(IDC_RESULT_KIND);
    // The entries go in before the base call, so that an exchange of m_nResultKind finds its index
    // in the combo.
    for (const char* k : kResultKinds) kinds->add_string(k);
    Dialog::on_init_dialog();
    if (m_nNarrow) {
        set_text("絞込み検索");
        kinds->enable(false);
    }
    TabControl* t = tab(IDC_TAB);
    shown_ = nullptr;
    for (int i = 0; i < ck_count; ++i) t->insert_item(i, kTabs[i]);
    // Taken after the tabs are inserted, because the row of tabs reduces the area left for a page.
    page_rect_ = t->display_rect();
    // The tab bar tells of the selection; the page is shown below.
    t->set_cur_sel(m_nConditionKind);
    if (!show_page(m_nConditionKind)) {
        end_dialog(-1);
        return false;
    }
    // The focus is set by hand, so the function returns false, which by the Win32 convention keeps
    // the default control from taking it.
    t->set_focus();
    // A narrowing that finds something ends the dialog in any case, so the close option has no use
    // there.
    if (m_nNarrow) {
        item(IDC_CLOSE)->show(sw::hide);
    } else {
        button(IDC_CLOSE)->set_check(win::get_profile_int("OPTION", "CLOSEDLG", 0) != 0 ? 1 : 0);
    }
    return false;
}

// Puts the page of the given kind in the tab area. The new page's window is created before the old
// one is destroyed, so a failure leaves the old page in place. Page objects live as long as the
// dialog; only their windows come and go.
bool CSearchDlg::show_page(int kind) {
    CSearchPage& next = page(kind);
    if (&next == shown_ && next.is_created()) return true;
    auto& tpl = const_cast<DialogTemplate&>(next.dialog_template());
    // Plain child style, without the visible bit: the page appears only with show(), after it has
    // been moved into the tab area.
    tpl.style = ws::child;
    if (!next.create_modeless(this)) return false;
    if (shown_ && shown_ != &next) shown_->destroy();
    shown_ = &next;
    next.move(page_rect_);
    next.show();
    m_nConditionKind = kind;
    return true;
}

LResult CSearchDlg::on_notify(const NotifyHeader& hdr) {
    // Until a first page is shown, selection changes are left to the base class.
    if (hdr.id == IDC_TAB && hdr.code == tcn::sel_change && shown_) {
        TabControl* t = tab(IDC_TAB);
        int kind = t->cur_sel();
        if (kind < 0 || kind >= ck_count) return 0;
        if (!show_page(kind)) {
            end_dialog(-1);
            return 0;
        }
        // Outside a narrowing, a new tab resets the result kind to the page's own. In a narrowing
        // the kind is fixed by the window being narrowed, and the combo is disabled.
        if (!m_nNarrow) {
            m_nResultKind = page(kind).own_result_kind();
            combo(IDC_RESULT_KIND)->set_cur_sel(m_nResultKind);
        }
        t->set_focus();
        return 0;
    }
    return Dialog::on_notify(hdr);
}

bool CSearchDlg::pre_translate_message(const Msg& m) {
    // A nonzero turn is applied to the tab control and the message goes no further. Everything
    // else follows the base class.
    if (const int turn = tab_turn_of(m); turn != 0) {
        tab(IDC_TAB)->turn(turn);
        return true;
    }
    return Dialog::pre_translate_message(m);
}

// Checks the page's input and prepares its search, then takes one of three ways: narrowing, a
// search for another result kind, or the page's own search. Where a way yields nothing, the
// function returns early and the dialog stays open for another try.
void CSearchDlg::on_ok() {
    if (!update_data(true)) return;
    // An empty combo selection would give -1; it falls back to horses, so that later code can rely
    // on a valid kind.
    if (m_nResultKind < 0 || m_nResultKind >= rk_count) m_nResultKind = rk_horse;
    bool close = !m_nNarrow && button(IDC_CLOSE)->check();
    // Stored before the page is checked, so the option is remembered even if the input is refused.
    if (!m_nNarrow) win::write_profile_int("OPTION", "CLOSEDLG", close ? 1 : 0);
    int kind = tab(IDC_TAB)->cur_sel();
    if (kind >= 0 && kind < ck_count) m_nConditionKind = kind;
    CSearchPage& p = page(m_nConditionKind);
    if (!p.check_and_store()) return;
    // Must come before the branches below, because narrow() and p.block() both read the page's own
    // search object. Only a negative result stops here.
    if (p.prepare_search(1) < 0) {
        desk_message(this, p.no_hits_text(), "", win::mb_ok);
        return;
    }
    if (m_nNarrow) {
        int n = narrow();
        if (n < 1) return;
        // narrow_kind() has already sent a single hit to the main frame, so only closing remains.
        // A single runner is excepted, having no such message, and goes through the result block.
        if (n == 1 && m_nResultKind != rk_runners) {
            end_dialog(id::ok);
            return;
        }
        send_findresult();
        end_dialog(id::ok);
        return;
    }
    if (m_nResultKind != p.own_result_kind()) {
        int n;
        {
            CBusyWnd busy(this);
            n = search_as(p.block());
        }
        if (n <= 0) return;
    } else {
        // Here the return value is used as the hit count, unlike the earlier call with 1, where
        // only its sign matters.
        int n = p.prepare_search(0);
        if (n < 1) {
            desk_message(this, p.no_hits_text(), "", win::mb_ok);
            return;
        }
        // A single hit opens its own window in place of a result list, and the dialog then closes
        // only if the option is checked.
        if (n == 1) {
            {
                CBusyWnd busy(this);
                with_page_search(p, [&](auto* s) {
                    send_single_hit(main_, m_nResultKind, s);
                    return 0;
                });
            }
            if (close) end_dialog(id::ok);
            return;
        }
    }
    send_findresult();
    if (close) end_dialog(id::ok);
}

// The message carries the dialog itself, not a copy of its results, so it has to be sent before
// the dialog ends.
void CSearchDlg::send_findresult() {
    CBusyWnd busy(this);
    if (main_) main_->send(WM_OPEN_FINDRESULT, reinterpret_cast<WParam>(this), 0);
}

namespace {

// The cross search of one kind: a copy of the page's block, searched.
template <class T>
int cross_search(CSearchDlg& d, Window* main, _tagSCMD* block, bool& made) {
    // The search object is created at first use and stays in m_cross, so later searches of the
    // same kind in this dialog reuse it.
    std::unique_ptr<T>& slot = slot_of<T>(d.m_cross);
    if (!slot) {
        ZOrivuDI* db = context();
        if (db) slot.reset(new (std::nothrow) T(db));
    }
    // Separates "no object could be made" from "nothing found": search_as() returns -1 for the
    // first without the no-hits message.
    made = slot != nullptr;
    if (!slot) return -1;
    slot->addparam(block, 1);
    int n = slot->search();
    // Set before the send, so the count is already in place while the message is handled.
    // search_as() reads this member, not the return value.
    d.m_nCrossCount = n;
    if (n == 1) send_single_hit(main, d.m_nResultKind, slot.get());
    return n;
}

}  // namespace

// Runs the page's conditions against the result kind chosen in the combo. Returns the hit count, 0
// when nothing is found or the user declines, and -1 when no search object could be made.
int CSearchDlg::search_as(_tagSCMD* block) {
    m_nCrossCount = 0;
    bool made = true;
    switch (m_nResultKind) {
    case rk_horse: cross_search<KSearchHorse>(*this, main_, block, made); break;
    case rk_sire: cross_search<KSearchSire>(*this, main_, block, made); break;
    case rk_jockey: cross_search<KSearchJockey>(*this, main_, block, made); break;
    case rk_stable: cross_search<KSearchStable>(*this, main_, block, made); break;
    case rk_race: cross_search<KSearchDetailRace>(*this, main_, block, made); break;
    default: {
        std::unique_ptr<KSearchRaceHorse>& runners = m_cross.runners;
        if (!runners) {
            ZOrivuDI* db = context();
            if (db) runners.reset(new (std::nothrow) KSearchRaceHorse(db));
        }
        if (!runners) return -1;
        runners->addparam(block, 1);
        // Runners are searched in two steps: search(0) gives the count that decides whether to ask
        // the user, and search(1) gives the count that is kept.
        int count = runners->search(0);
        if (asks_before(count)) {
            char text[512];
            std::snprintf(
                text, sizeof text,
                "検索件数が %d で10,000件を越えました。\n検索には時間がかかる可能性があります。\nまた、10,000件以上の結果を戦歴集計することはできません。\n続行しますか？",
                count);
            // The second button, No, is the default. Any answer but Yes returns 0 with
            // m_nCrossCount still 0 and no further message, and on_ok() leaves the dialog open.
            if (desk_message(this, text, "確認", win::mb_yesno | win::mb_iconquestion | win::mb_defbutton2) != id::yes)
                return 0;
        }
        m_nCrossCount = runners->search(1);
        break;
    }
    }
    if (!made) return -1;
    if (m_nCrossCount < 1) desk_message(this, kNoHits, "", win::mb_ok);
    return m_nCrossCount;
}

namespace {

// The narrowing of one result kind by the page's own search object.
template <class Target>
int narrow_kind(CSearchDlg& d, KSearchDown& down, Window* main) {
    // Combines two searches: the input of the target kind, from the window being narrowed, and the
    // page's own search. Either one missing gives a null result and so a count of 0. The former
    // result is released before the new one is made.
    std::unique_ptr<Target>& slot = slot_of<Target>(d.m_cross);
    slot.reset();
    Target* input = input_of<Target>(d.m_input);
    Target* made = with_page_search(d.shown_page(), [&](auto* source) -> Target* {
        return input && source ? down.search(input, source) : nullptr;
    });
    // The slot takes ownership of the object that the narrowing returned, so the result outlives
    // the KSearchDown that made it.
    slot.reset(made);
    d.m_nCrossCount = count_of(made);
    if (d.m_nCrossCount == 1 && d.m_nResultKind != rk_runners) send_single_hit(main, d.m_nResultKind, made);
    return d.m_nCrossCount;
}

}  // namespace

// The KSearchDown object lives only for this call, while the result stays in m_cross for the main
// frame to read. Returns -1 if it cannot be created, otherwise the hit count.
int CSearchDlg::narrow() {
    CBusyWnd busy(this);
    ZOrivuDI* db = context();
    std::unique_ptr<KSearchDown> down(db ? new (std::nothrow) KSearchDown(db) : nullptr);
    if (!down) return -1;
    m_nCrossCount = 0;
    switch (m_nResultKind) {
    case rk_horse: narrow_kind<KSearchHorse>(*this, *down, main_); break;
    case rk_sire: narrow_kind<KSearchSire>(*this, *down, main_); break;
    case rk_jockey: narrow_kind<KSearchJockey>(*this, *down, main_); break;
    case rk_stable: narrow_kind<KSearchStable>(*this, *down, main_); break;
    case rk_race: narrow_kind<KSearchDetailRace>(*this, *down, main_); break;
    default: narrow_kind<KSearchRaceHorse>(*this, *down, main_); break;
    }
    if (m_nCrossCount < 1) desk_message(this, kNoHits, "", win::mb_ok);
    return m_nCrossCount;
}

// ---------------------------------------------------------------------------
// The commands.

void run_search_dialog(CMainFrame& frame, int condition_kind) {
    // The kinds before ck_date have the same numbers as their result kinds, so jockeys pass
    // through unchanged. Dates, meetings and graded races have none of their own and give races:
    // the meeting tab, 5, becomes rk_race, 4. The final 0 marks an ordinary search.
    CSearchDlg dlg(&frame, condition_kind, condition_kind < ck_date ? condition_kind : rk_race, 0);
    dlg.do_modal(&frame);
}

// Tests the same conditions as run_narrow_search(): an active window, a result kind for it, and a
// source of narrowing inputs. Change the two together.
bool can_narrow_search(CMainFrame& frame) {
    CZqFrame* c = frame.active_zq();
    return c && result_kind_of_window(c->m_kind) >= 0 && dynamic_cast<NarrowingSource*>(c);
}

void run_narrow_search(CMainFrame& frame, int) {
    CZqFrame* c = frame.active_zq();
    auto* source = dynamic_cast<NarrowingSource*>(c);
    if (!c || !source || result_kind_of_window(c->m_kind) < 0) return;
    // The window's kind serves as the narrowing flag, and any nonzero value switches the dialog to
    // narrowing.
    CSearchDlg dlg(&frame, source->narrowing_condition_kind(), result_kind_of_window(c->m_kind), c->m_kind);
    // Must be set before do_modal(), because narrow() reads these pointers while the dialog runs.
    dlg.m_input = source->narrowing_inputs();
    dlg.do_modal(&frame);
}

}  // namespace tfdesk
