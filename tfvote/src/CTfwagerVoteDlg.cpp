// The vote dialog: races, the horse grid, the vote list and the vote.
#include "tfvote/CTfwagerVoteDlg.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "tfbase/bracket.h"
#include "tfbase/suite_names.h"
#include "tfbets/bet_races.h"
#include "tfbets/betcode.h"
#include "tfbets/expand.h"
#include "tfbets/fund.h"
#include "tfbets/kinds.h"
#include "tfcore/KOdds.h"
#include "tflogic/ticket.h"
#include "tflogic/server_wait.h"
#include "tfprefs/account.h"
#include "tfvote/CFundDlg.h"
#include "tfvote/COddsRefDlg.h"
#include "tfvote/CTfwagerDataSelDlg.h"
#include "tfvote/kept_lines.h"
#include "tfvote/vote_dialogs.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/gdi.h"
#include "ui/menu.h"
#include "ui/shell.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/path.h"

namespace tfvote {

using namespace ui;
using D = CTfwagerVoteDlg;

namespace {

// Tickets of a vote that the book could not write: the next write saves
// them (another vote, the income input, the main program's close).
bool unsaved_tickets = false;
// The kept keys of those tickets' lines: the lines left the list, but stay
// in the user's file of unknown votes until the book holds them, so that a
// program killed meanwhile still shows them at its next start.
std::vector<std::string> unbooked_keys;

constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;
constexpr unsigned spin_style =
    ws::child_visible | uds::auto_buddy | uds::align_right | uds::set_buddy_int | uds::arrow_keys | uds::no_thousands;

// The horse grid's step: 12 units, so that the horse numbers 10 to 18 stand
// apart; what stands right of the grid, and the dialog, are wider by what
// the grid grew.
constexpr int grid_step = 12;
constexpr int grid_grown = 18 * (grid_step - 10);

DialogTemplate vote_template() {
    DialogTemplate t;
    t.id = D::IDD;
    t.caption = D::title;
    // Shown when made: the main program makes it on the user's command.
    t.style = ws::popup | ws::visible | ws::caption | ws::sys_menu | ws::minimize_box;
    t.cx = 420 + grid_grown;
    t.cy = 334;
    t.controls = {
        control(-1, ControlKind::static_text, "開催", ws::child_visible, 7, 4, 60, 8),
        control(D::IDC_RACES, ControlKind::list_box, "", visible_tab | ws::vscroll | lbs::notify, 7, 14, 100, 82),
        control(-1, ControlKind::static_text, "券種", ws::child_visible, 111, 4, 40, 8),
        control(D::IDC_KINDS, ControlKind::list_box, "", visible_tab | ws::vscroll | lbs::notify, 111, 14, 48, 82),
        control(-1, ControlKind::static_text, "方式", ws::child_visible, 163, 4, 40, 8),
        control(D::IDC_METHODS, ControlKind::list_box, "", visible_tab | ws::vscroll | lbs::notify, 163, 14, 66, 82),
        control(D::IDC_LATEST_ODDS, ControlKind::push_button, "最新オッズ取得", visible_tab, 240, 14, 70, 14),
        control(D::IDC_BALANCE, ControlKind::push_button, "残高照会", visible_tab, 314, 14, 50, 14),
        control(D::IDC_CLEAR, ControlKind::push_button, "C", visible_tab, 220 + grid_grown, 121, 14, 12),
        control(-1, ControlKind::static_text, "馬番", ws::child_visible, 244 + grid_grown, 116, 22, 8),
        control(D::IDC_HORSE1, ControlKind::edit, "", visible_tab | es::number | es::right, 268 + grid_grown, 114, 34, 12),
        control(D::IDC_HORSE1_SPIN, ControlKind::spin, "", spin_style, 292 + grid_grown, 114, 10, 12),
        control(D::IDC_HORSE2, ControlKind::edit, "", visible_tab | es::number | es::right, 306 + grid_grown, 114, 34, 12),
        control(D::IDC_HORSE2_SPIN, ControlKind::spin, "", spin_style, 330 + grid_grown, 114, 10, 12),
        control(D::IDC_HORSE3, ControlKind::edit, "", visible_tab | es::number | es::right, 344 + grid_grown, 114, 34, 12),
        control(D::IDC_HORSE3_SPIN, ControlKind::spin, "", spin_style, 368 + grid_grown, 114, 10, 12),
        control(-1, ControlKind::static_text, "金額", ws::child_visible, 244 + grid_grown, 134, 22, 8),
        control(D::IDC_UNIT, ControlKind::edit, "", visible_tab | es::number | es::right, 268 + grid_grown, 132, 44, 12),
        control(D::IDC_UNIT_SPIN, ControlKind::spin, "", spin_style, 302 + grid_grown, 132, 10, 12),
        control(-1, ControlKind::static_text, "00円", ws::child_visible, 314 + grid_grown, 134, 20, 8),
        control(D::IDC_SET, ControlKind::push_button, "セット", visible_tab, 344 + grid_grown, 130, 50, 14),
        control(D::IDC_LIST, ControlKind::list_view, "",
                visible_tab | lvs::report | lvs::show_sel_always | lvs::no_sort_header | lvs::owner_data, 7, 174,
                406 + grid_grown, 124),
        control(D::IDC_TOTALS, ControlKind::static_text, "0円", ws::child_visible, 7, 301, 300, 8),
        control(D::IDC_EDIT, ControlKind::push_button, "編集", visible_tab | ws::disabled, 7, 314, 46, 14),
        control(D::IDC_REDISTRIBUTE, ControlKind::push_button, "配分再計算", visible_tab | ws::disabled, 57, 314, 56, 14),
        control(D::IDC_DELETE, ControlKind::push_button, "削除", visible_tab | ws::disabled, 117, 314, 46, 14),
        control(D::IDC_DELETE_ALL, ControlKind::push_button, "全削除", visible_tab | ws::disabled, 167, 314, 46, 14),
        control(D::IDC_REFERENCE, ControlKind::push_button, "参考オッズ", visible_tab | ws::disabled, 217, 314, 56, 14),
        control(D::IDC_VOTE, ControlKind::push_button, "投票", visible_tab | ws::disabled, 305 + grid_grown, 314, 50, 14),
        control(D::IDC_CLOSE, ControlKind::push_button, "閉じる", visible_tab, 363 + grid_grown, 314, 50, 14),
        // Hidden: Enter and Esc.
        control(id::ok, ControlKind::push_button, "OK", ws::child, 0, 0, 1, 1),
        control(id::cancel, ControlKind::push_button, "閉じる", ws::child, 0, 0, 1, 1),
    };
    t.controls.push_back(control(-1, ControlKind::static_text, "枠番", ws::child_visible, 7, 102, 26, 8));
    t.controls.push_back(control(-1, ControlKind::static_text, "馬番", ws::child_visible, 7, 111, 26, 8));
    GridLayout grid = grid_layout(36, 122);
    grid.step = grid_step;
    grid.frame_y = 102;
    grid.numbers_y = 111;
    grid.caption_x = 7;
    for (auto& c : grid_controls(grid)) t.controls.push_back(std::move(c));
    return t;
}
const DialogTemplate& vote_tpl() {
    static const DialogTemplate t = vote_template();
    return t;
}
const TemplateRegistration vote_reg(vote_tpl());


constexpr int list_buttons[] = {D::IDC_DELETE, D::IDC_DELETE_ALL, D::IDC_EDIT, D::IDC_REDISTRIBUTE, D::IDC_REFERENCE,
                                D::IDC_VOTE};

// The odds (and upper odds) of a bet by its kind.
void odds_of(KOdds* o, int kind, int a, int b, int c, int& odds, int& upper) {
    odds = INT_MAX;
    upper = 0;
    if (!o) return;
    KOddsSource s(*o);
    odds = s.odds(kind, a, b, c, upper);
}

// The frame counts of the race's valid horses.
std::array<int, 9> valid_frames(const WagerBetRace& r) {
    std::array<int, 9> n{};
    for (int h = 1; h <= r.runners && h <= 18; ++h)
        if (horse_valid(r, h)) ++n[static_cast<std::size_t>(frame_of(r.runners, h))];
    return n;
}

// Whether the race may take the bet: its kind is on sale and its horses
// (frames) can run.
bool bet_offered(const WagerBetRace& r, int kind, int a, int b, int c) {
    if (kind < 0 || kind > 7 || !(r.kinds & tfbets::vote_kinds[kind].sale_bit)) return false;
    auto valid = [&](int h) { return h >= 1 && h <= r.runners && horse_valid(r, h); };
    switch (kind) {
    case 0:
    case 1: return valid(a);
    case 2: {
        auto f = valid_frames(r);
        if (a < 1 || a > 8 || b < 1 || b > 8) return false;
        if (a == b) return f[static_cast<std::size_t>(a)] >= 2;
        return f[static_cast<std::size_t>(a)] >= 1 && f[static_cast<std::size_t>(b)] >= 1;
    }
    case 3:
    case 4:
    case 5: return valid(a) && valid(b);
    default: return valid(a) && valid(b) && valid(c);
    }
}

std::string format_text(const char* f, int v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

}  // namespace

bool tickets_unsaved() { return unsaved_tickets; }

bool save_pending_tickets() {
    if (!unsaved_tickets) return true;
    if (wf_buy_ticket() != 0) return false;
    unsaved_tickets = false;
    // In the book now: no longer kept (a save that cannot write leaves them
    // kept, the safe side).
    if (!unbooked_keys.empty() &&
        update_kept_lines(kept_lines_path(), {}, unbooked_keys) == KeptSave::saved)
        unbooked_keys.clear();
    return true;
}

// 投票 is off and the flag up from the press to the end of the vote. The
// keyboard comes back where it was: 投票 off passes it on to 閉じる, whose
// next Space would close the dialog with the lines the user meant to vote.
class CTfwagerVoteDlg::VotingScope {
public:
    explicit VotingScope(CTfwagerVoteDlg& d) : d_(d) {
        d_.voting_ = true;
        if (Window* f = Window::focus(); f && f->parent() == &d_) had_ = f->handle();
        if (Window* b = d_.item(IDC_VOTE)) b->enable(false);
    }
    ~VotingScope() {
        d_.voting_ = false;
        if (!d_.is_created()) return;
        d_.enable_list_buttons();
        Window* had = Window::from_handle(had_);
        if (had && had->parent() == &d_ && had->enabled() && had->visible()) had->set_focus();
    }

private:
    CTfwagerVoteDlg& d_;
    Handle had_ = 0;
};

CTfwagerVoteDlg::CTfwagerVoteDlg(ZOrivuDI* db, const ui::Font* list_font)
    : Dialog(vote_tpl()), db_(db), list_font_(list_font), grid_(*this) {
    // Lines of an earlier vote whose outcome nobody knows yet; what the file
    // holds that no dialog could have made is set aside, and said once.
    TakenLines kept = take_kept_lines(kept_lines_path());
    kept_said_ = std::move(kept.said);
    for (VoteLine& l : kept.lines) {
        l.serial = next_serial_++;
        lines_.push_back(l);
        kept_keys_.emplace_back(l.key);
        total_ += static_cast<std::int64_t>(l.entry.units) * 100;
    }
    refresh_account();
}

void CTfwagerVoteDlg::refresh_account() {
    account_in_use_ = account_in_use();
    mark_accounts();
}

void CTfwagerVoteDlg::mark_accounts() {
    bool changed = false;
    for (VoteLine& l : lines_) {
        const bool others = of_other_account(l, account_in_use_);
        changed = changed || l.others != others;
        l.others = others;
    }
    if (changed)
        if (ListView* list = list_view(IDC_LIST)) list->invalidate();
}

CTfwagerVoteDlg::~CTfwagerVoteDlg() { destroy(); }

int CTfwagerVoteDlg::message(const std::string& text, const char* caption, unsigned flags) {
    std::string title = caption ? caption : "";
    if (title.empty()) title = Application::instance() ? Application::instance()->name() : "";
    void* owner = is_created() ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle())) : nullptr;
    return win::message_box(owner, text, title, flags);
}

void CTfwagerVoteDlg::show_service_error() {
    int code = 0;
    const std::string text = service_error_text(&code);
    if (code != 0) message(text, "TFWAGER", win::mb_ok | win::mb_iconwarning);
}

// ---- loading -------------------------------------------------------------------------

int CTfwagerVoteDlg::load_races() { return load(MenuSource::ask); }
int CTfwagerVoteDlg::load_fetched_races() { return load(MenuSource::fetch); }
int CTfwagerVoteDlg::load_cached_races() { return load(MenuSource::cached); }

void CTfwagerVoteDlg::set_refusal_note(std::function<std::string()> note) { refusal_note_ = std::move(note); }

int CTfwagerVoteDlg::refuse(const std::string& text, const char* caption, unsigned flags) {
    std::string note = refusal_note_ ? refusal_note_() : std::string();
    return message(note.empty() ? text : text + "\n" + note, caption, flags);
}

int CTfwagerVoteDlg::load(MenuSource source) {
    answer_.reset();
    int count = 0;
    bool online = source == MenuSource::fetch;
    std::optional<WaitCursor> wait;
    // The menu is read into a table of its own; the dialog's races are
    // replaced by it whole.
    std::vector<WagerBetRace> got;
    tfbets::BetMenu menu;
    {
        // The secrets live as long as this object and are wiped with it.
        tfprefs::BettingAccount account;
        // Without an account there is nothing to fetch: the question would
        // be asked only to be refused after it.
        if (tfprefs::account_for_login(nullptr, tfprefs::AccountNeeds::ids, account) != tfprefs::AccountFor::ready) {
            refuse(tfprefs::account_not_set_text(), tfprefs::account_not_set_caption, win::mb_ok | win::mb_iconerror);
            return -1;
        }
        if (source == MenuSource::ask) {
            online = message("投票要項を取得しますか？", "確認", win::mb_yesno | win::mb_iconquestion) == win::id_yes;
            answer_ = online;
        }
        wait.emplace();
        try {
            got.assign(tfbets::bet_race_capacity, WagerBetRace{});
        } catch (const std::bad_alloc&) {
            refuse("メモリ不足のため処理を続行できません。", "TFWAGER投票", win::mb_ok | win::mb_iconwarning);
            return -1;
        }
        races_.clear();
        year_ = win::local_time().year;
        if (online &&
            tfprefs::account_for_login(nullptr, tfprefs::AccountNeeds::secrets, account) != tfprefs::AccountFor::ready)
            return -1;
        tfbets::BetMenuAsk ask;
        ask.year = year_;
        if (online) {
            ask.online = ask.log_in = true;
            ask.inet_id = account.inet_id.c_str();
            ask.subscriber = account.subscriber.c_str();
            ask.pin = account.pin.c_str();
            ask.pars = account.pars.c_str();
            const bool whole = wait_for_server(
                nullptr, "投票要項取得中", [&] { menu = tfbets::ask_bet_menu(ask, got); }, ServerStop::allowed);
            if (!whole) return -1;  // stopped by the user: nothing to say
            if (menu.login_failed) {
                if (menu.login_code != 0) refuse(menu.login_text, "TFWAGER", win::mb_ok | win::mb_iconwarning);
                return -1;
            }
        } else {
            menu = tfbets::ask_bet_menu(ask, got);
        }
        count = menu.count;
    }
    race_count_ = count;
    if (count <= 0) {
        // No cached menu yet is no race, not a failure.
        if (menu.code != 0 && !(menu.code == WAGER_READFILE && !online)) {
            refuse(menu.text, "TFWAGER", win::mb_ok | win::mb_iconwarning);
            return -1;
        }
        return 0;
    }
    got.resize(static_cast<std::size_t>(std::min(count, tfbets::bet_race_capacity)));
    tfbets::complete_bet_races(got, year_);
    races_ = std::move(got);
    // Kept lines find their races by what the races are.
    mark_off_sale();
    int listed = 0;
    for (const WagerBetRace& r : races_)
        if (tfbets::bet_race_usable(r) && r.state == 0 && r.date >= 0) ++listed;
    return listed;
}

void CTfwagerVoteDlg::set_preselect(const WagerBetRace* race) {
    if (race) preselect_ = *race;
    else preselect_.reset();
}

bool CTfwagerVoteDlg::create_window() { return create_modeless(nullptr); }

bool CTfwagerVoteDlg::create_for_race_day(ui::Window* owner) {
    today_ = true;
    // Made once at the program's start, shown by the view after each prepare.
    if (!create_modeless(owner)) return false;
    show(sw::hide);
    return true;
}

// ---- the window ----------------------------------------------------------------------

bool CTfwagerVoteDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    if (!kept_said_.empty()) {
        message(kept_said_, nullptr, win::mb_ok | win::mb_iconwarning);
        kept_said_.clear();
    }
    // Without races only for the kept lines, which the user must see.
    if (!today_ && race_count_ <= 0 && lines_.empty()) {
        destroy();
        return false;
    }
    WaitCursor wait;
    if (list_font_) {
        if (Window* w = item(IDC_RACES)) w->set_font(list_font_);
        if (Window* w = item(IDC_LIST)) w->set_font(list_font_);
    }
    if (ListView* list = list_view(IDC_LIST)) {
        list->set_full_row_select(true);
        const Font& font = list_font_ ? *list_font_ : dialog_font();
        int i = 0;
        for (const LineColumn& c : vote_list_columns) list->insert_column(i++, c.head, c.align, scale_width(c.width, font));
        list->set_text_source([this](int item, int column) -> std::string {
            if (item < 0 || item >= static_cast<int>(lines_.size())) return {};
            return line_text(lines_[static_cast<std::size_t>(item)], item, column);
        });
    }
    for (int id : {IDC_HORSE1, IDC_HORSE2, IDC_HORSE3, IDC_HORSE1_SPIN, IDC_HORSE2_SPIN, IDC_HORSE3_SPIN})
        if (Window* w = item(id)) w->enable(false);
    for (int id : {IDC_HORSE1_SPIN, IDC_HORSE2_SPIN, IDC_HORSE3_SPIN})
        if (SpinButton* s = spin(id)) {
            s->set_range(1, 18);
            s->set_pos(1);
        }
    if (SpinButton* s = spin(IDC_UNIT_SPIN)) {
        s->set_range(0, unit_max);
        s->set_pos(m_unit);
    }
    edit_mode_ = false;
    limit_ = 0;
    initialised_ = true;
    update_totals();
    fill_race_list(true);
    on_race_selected(true);
    lines_changed(-1);
    set_text(title);
    return true;
}

void CTfwagerVoteDlg::do_data_exchange(DataExchange& dx) {
    const int ids[3] = {IDC_HORSE1, IDC_HORSE2, IDC_HORSE3};
    for (int i = 0; i < 3; ++i) {
        ddx_text(dx, ids[i], m_horse[i]);
        ddv_min_max_int(dx, m_horse[i], 0, 18);
    }
    ddx_text(dx, IDC_UNIT, m_unit);
    ddv_min_max_int(dx, m_unit, 0, unit_max);
}

const WagerBetRace* CTfwagerVoteDlg::race_at(int index) const {
    return index >= 0 && index < static_cast<int>(races_.size()) ? &races_[static_cast<std::size_t>(index)] : nullptr;
}

const WagerBetRace* CTfwagerVoteDlg::selected_race() const {
    return chosen_ ? tfbets::find_bet_race(races_, *chosen_) : nullptr;
}

const WagerBetRace* CTfwagerVoteDlg::race_of(const VoteLine& line) const {
    return tfbets::find_bet_race(races_, tfbets::bet_race_id(line.entry));
}

void CTfwagerVoteDlg::mark_off_sale() {
    for (VoteLine& l : lines_) l.off_sale = !tfbets::bet_race_on_sale(races_, tfbets::bet_race_id(l.entry));
}

void CTfwagerVoteDlg::fill_race_list(bool first_when_none) {
    ListBox* list = list_box(IDC_RACES);
    if (!list) return;
    list->reset_content();
    int select = -1, preselected = -1;
    for (int i = 0; i < static_cast<int>(races_.size()); ++i) {
        const WagerBetRace& r = races_[static_cast<std::size_t>(i)];
        if (!tfbets::bet_race_usable(r) || r.state != 0 || r.date < 0) continue;
        int at = list->add_string(race_label(r.kai, service_course_name(r.place), r.nichi, r.race));
        list->set_item_data(at, i);
        const tfbets::BetRaceId id = tfbets::bet_race_id(r);
        if (preselected < 0 && preselect_ && preselect_->place == r.place && preselect_->kai == r.kai &&
            preselect_->nichi == r.nichi && preselect_->race == r.race) {
            preselected = at;
            preselect_.reset();
        }
        if (preselected < 0 && preselect_id_ && *preselect_id_ == id) preselected = at;
        if (select < 0 && chosen_ && *chosen_ == id) select = at;
    }
    preselect_id_.reset();
    // What the opener asks for first; then the user's choice where the
    // race still is.
    if (preselected >= 0) select = preselected;
    if (select < 0 && first_when_none && list->count() > 0) select = 0;
    list->set_cur_sel(select);
}

void CTfwagerVoteDlg::on_race_selected(bool rebuild_odds) {
    WaitCursor wait;
    ListBox* list = list_box(IDC_RACES);
    int sel = list ? list->cur_sel() : -1;
    const WagerBetRace* r = sel >= 0 ? race_at(static_cast<int>(list->item_data(sel))) : nullptr;
    std::optional<tfbets::BetRaceId> id;
    if (r) id = tfbets::bet_race_id(*r);
    if (rebuild_odds || id != chosen_) {
        odds_.reset();
        if (r && db_) odds_ = std::make_unique<KOdds>(db_, std::string(r->racecode, 12), r->runners, false, true);
    }
    chosen_ = id;
    if (ListBox* kinds = list_box(IDC_KINDS)) {
        if (r) fill_kind_list(*kinds, r->kinds);
        else kinds->reset_content();
    }
    kind_changed();
}

int CTfwagerVoteDlg::selected_kind() const {
    ListBox* l = list_box(IDC_KINDS);
    return l ? selected_data(*l) : -1;
}

int CTfwagerVoteDlg::selected_method() const {
    ListBox* l = list_box(IDC_METHODS);
    return l ? selected_data(*l) : -1;
}

void CTfwagerVoteDlg::kind_changed() {
    if (ListBox* methods = list_box(IDC_METHODS)) {
        int kind = selected_kind();
        if (kind >= 0) fill_method_list(*methods, kind);
        else methods->reset_content();
    }
    method_changed();
}

void CTfwagerVoteDlg::method_changed() { setup_grid(); }

void CTfwagerVoteDlg::setup_grid() {
    const WagerBetRace* r = selected_race();
    int kind = selected_kind(), method = selected_method();
    if (!r) grid_.setup({}, -1, -1);
    else grid_.setup(vote_grid_race(*r, kind), kind, method);
    // While a line is edited only its fields take numbers, also when codes
    // from another window refresh the race meanwhile.
    if (!edit_mode_) return;
    for (int id : {int(IDC_RACES), int(IDC_KINDS), int(IDC_METHODS), int(IDC_CLEAR), int(IDC_MULTI)})
        if (Window* w = item(id)) w->enable(false);
    for (int id = IDC_HORSE_FIRST; id <= IDC_HORSE_LAST; ++id)
        if (Window* w = item(id)) w->enable(false);
}

void CTfwagerVoteDlg::select_race(const WagerBetRace* race) {
    ListBox* list = list_box(IDC_RACES);
    if (!race || !list) return;
    for (int i = 0; i < list->count(); ++i) {
        const WagerBetRace* r = race_at(static_cast<int>(list->item_data(i)));
        if (r && r->place == race->place && r->kai == race->kai && r->nichi == race->nichi && r->race == race->race) {
            list->set_cur_sel(i);
            on_race_selected(true);
            return;
        }
    }
}

// ---- the list ------------------------------------------------------------------------

bool CTfwagerVoteDlg::append_line(const VoteEntry& e, const char* racecode) {
    try {
        VoteLine l;
        l.entry = e;
        std::memcpy(l.racecode, racecode, 12);
        l.serial = next_serial_++;
        l.off_sale = !tfbets::bet_race_on_sale(races_, tfbets::bet_race_id(e));
        lines_.push_back(l);
    } catch (const std::bad_alloc&) {
        message("これ以上保存出来ません。", "", win::mb_ok | win::mb_iconerror);
        return false;
    }
    total_ += static_cast<std::int64_t>(e.units) * 100;
    return true;
}

void CTfwagerVoteDlg::lines_changed(int select) {
    show_lines(select);
    keep_unknown();
}

void CTfwagerVoteDlg::show_lines(int select) {
    if (ListView* list = list_view(IDC_LIST)) {
        list->set_item_count(static_cast<int>(lines_.size()));
        for (int i : list->selected_items()) list->select_item(i, false);
        if (select >= 0 && select < static_cast<int>(lines_.size())) {
            list->select_item(select);
            list->set_focused_item(select);
            list->ensure_visible(select);
        }
        list->invalidate();
    }
    update_totals();
    enable_list_buttons();
}

KeptSave CTfwagerVoteDlg::save_unknown(SendCheck* check) {
    // The file changes only by what this dialog adds (lines unknown here
    // that it has not kept yet) and removes (lines it kept that are no
    // longer unknown here); the rest of the file is another program's
    // business, and a line it lost was deleted or settled there.
    std::vector<std::string> now;
    std::vector<VoteLine> added;
    KeptHeld held;
    for (VoteLine& l : lines_) {
        // A key names a line kept while it is unknown; once it is not, a
        // later vote keeps it under a new one.
        if (l.state != LineState::unknown) {
            l.key[0] = 0;
            continue;
        }
        if (is_gone(l.key)) continue;
        if (!l.key[0]) std::snprintf(l.key, sizeof l.key, "%s", new_line_key(l.serial).c_str());
        now.emplace_back(l.key);
        if (std::find(kept_keys_.begin(), kept_keys_.end(), l.key) == kept_keys_.end()) added.push_back(l);
        else held.lines.push_back(l);
    }
    // Lines the service took whose tickets the book could not write yet.
    for (const std::string& k : unbooked_keys)
        if (std::find(kept_keys_.begin(), kept_keys_.end(), k) != kept_keys_.end()) now.push_back(k);
    if (now == kept_keys_ && !check) return KeptSave::saved;
    // Released: what the file held for this dialog that is no longer
    // unknown here. Until a save writes, kept_keys_ stays what the file
    // holds, so the next save releases them too.
    std::vector<std::string> released;
    for (const std::string& k : kept_keys_)
        if (std::find(now.begin(), now.end(), k) == now.end()) released.push_back(k);
        else held.keys.push_back(k);
    const KeptSave saved = update_kept_lines(kept_lines_path(), added, released, check, &held);
    if (saved != KeptSave::saved) return saved;
    std::erase_if(
        now, [&](const std::string& k) { return std::find(held.gone.begin(), held.gone.end(), k) != held.gone.end(); });
    kept_keys_ = std::move(now);
    lose_gone(held.gone);
    return saved;
}

bool CTfwagerVoteDlg::is_gone(const char* key) const {
    return key[0] && std::find(gone_keys_.begin(), gone_keys_.end(), key) != gone_keys_.end();
}

void CTfwagerVoteDlg::lose_gone(const std::vector<std::string>& gone) {
    if (gone.empty()) return;
    gone_keys_.insert(gone_keys_.end(), gone.begin(), gone.end());
    // They leave the list once the program is at rest: the save may have
    // run in the middle of a command that holds a line.
    if (is_created()) at_rest(&CTfwagerVoteDlg::drop_gone);
}

void CTfwagerVoteDlg::at_rest(void (CTfwagerVoteDlg::*step)()) {
    run_at_rest([h = handle(), step] {
        if (auto* d = dynamic_cast<CTfwagerVoteDlg*>(Window::from_handle(h))) (d->*step)();
    });
}

void CTfwagerVoteDlg::drop_gone() {
    if (gone_keys_.empty()) return;
    const std::size_t before = lines_.size();
    std::erase_if(lines_, [&](const VoteLine& l) {
        if (l.state != LineState::unknown || !is_gone(l.key)) return false;
        total_ -= static_cast<std::int64_t>(l.entry.units) * 100;
        return true;
    });
    gone_keys_.clear();
    if (lines_.size() != before) show_lines(-1);
}

void CTfwagerVoteDlg::came_back() {
    refresh_account();
    sync_kept();
}

void CTfwagerVoteDlg::sync_kept() {
    if (voting_ || edit_mode_ || kept_keys_.empty()) return;
    // Read without the lock: every writer replaces the file whole. Only a
    // file read whole, or no file in a folder that is there, says what
    // was removed.
    const std::string path = kept_lines_path();
    const KeptFile k = read_kept_file(path);
    std::error_code ec;
    if (k.whole == KeptFile::Whole::missing) {
        if (path.empty() || !std::filesystem::is_directory(win::to_fs_path(path).parent_path(), ec)) return;
    } else if (k.whole != KeptFile::Whole::ok) {
        return;
    }
    std::vector<std::string> gone;
    for (const std::string& key : kept_keys_) {
        if (std::find(unbooked_keys.begin(), unbooked_keys.end(), key) != unbooked_keys.end()) continue;
        if (std::none_of(k.lines.begin(), k.lines.end(), [&](const VoteLine& l) { return key == l.key; }))
            gone.push_back(key);
    }
    if (gone.empty()) return;
    std::erase_if(kept_keys_,
                  [&](const std::string& key) { return std::find(gone.begin(), gone.end(), key) != gone.end(); });
    gone_keys_.insert(gone_keys_.end(), gone.begin(), gone.end());
    drop_gone();
}

std::string CTfwagerVoteDlg::unsaved_text(KeptSave why) const {
    if (why == KeptSave::busy)
        return "結果不明の投票内容のファイル " + kept_lines_path() +
               " を他のプログラムが使用しているため、保存できませんでした。";
    return "結果不明の投票内容を保存できませんでした。";
}

bool CTfwagerVoteDlg::keep_unknown() {
    const KeptSave saved = save_unknown();
    if (saved == KeptSave::saved) return true;
    std::string text = unsaved_text(saved);
    if (saved == KeptSave::busy)
        text += "\n投票内容はこの一覧に残り、次に一覧が変わったときと閉じるときに、もう一度保存します。";
    message(text, "エラー", win::mb_ok | (saved == KeptSave::busy ? win::mb_iconwarning : win::mb_iconerror));
    return false;
}

bool CTfwagerVoteDlg::may_close(CloseAsk ask) {
    const KeptSave saved = save_unknown();
    if (saved == KeptSave::saved) return true;
    const bool program = ask == CloseAsk::program;
    const char* verb = program ? "終了" : "閉じ";
    return message(unsaved_text(saved) + "\n" + verb + (program ? "する" : "る") +
                       "と、これらの投票内容は次に投票ダイアログを開いたときに表示されません。\n" + verb + "ますか？",
                   program ? suite_name : "確認",
                   win::mb_yesno | win::mb_iconwarning | win::mb_defbutton2) == win::id_yes;
}

void CTfwagerVoteDlg::enable_list_buttons() {
    const bool any = !lines_.empty() && !edit_mode_;
    for (int id : list_buttons)
        if (Window* b = item(id)) b->enable(any && !(voting_ && id != IDC_REFERENCE));
}

void CTfwagerVoteDlg::update_totals() {
    // What 投票 would send: lines whose outcome is unknown wait, and lines
    // without stake are never sent.
    const Sendable now = sendable(lines_);
    set_item_text(IDC_TOTALS, totals_text(now.count, now.yen, limit_));
}

int CTfwagerVoteDlg::index_of_serial(std::uint32_t serial) const {
    auto it = std::lower_bound(lines_.begin(), lines_.end(), serial,
                               [](const VoteLine& l, std::uint32_t s) { return l.serial < s; });
    return it != lines_.end() && it->serial == serial ? static_cast<int>(it - lines_.begin()) : -1;
}

void CTfwagerVoteDlg::remove_serials(std::span<const std::uint32_t> serials) {
    std::erase_if(lines_, [&](const VoteLine& l) {
        if (!std::binary_search(serials.begin(), serials.end(), l.serial)) return false;
        total_ -= static_cast<std::int64_t>(l.entry.units) * 100;
        return true;
    });
}

void CTfwagerVoteDlg::set_bets() {
    if (!update_data(true)) return;
    if (edit_mode_) {
        apply_edit();
        return;
    }
    const WagerBetRace* chosen = selected_race();
    const int kind = selected_kind(), method = selected_method();
    if (!chosen || kind < 0 || method < 0) return;
    // A copy: a load under one of the boxes below may make the races again.
    const WagerBetRace race = *chosen;
    const WagerBetRace* r = &race;
    WaitCursor wait;
    tfbets::Expansion e;
    std::vector<tfbets::Candidate> candidates;
    try {
        e = grid_.expand();
        candidates = tfbets::with_odds(kind, e.bets, odds_.get());
    } catch (const std::bad_alloc&) {
        message("メモリ不足で処理出来ません。", "エラー", win::mb_ok | win::mb_iconerror);
        return;
    }
    if (e.ask) message("馬番を選択してください。", "", win::mb_ok | win::mb_iconinformation);
    if (candidates.empty()) {
        message("有効な買い目がありません。", "", win::mb_ok | win::mb_iconinformation);
        return;
    }
    VoteEntry t{};
    t.date = r->date;
    t.kai = r->kai;
    t.nichi = r->nichi;
    t.race = r->race;
    t.place = static_cast<std::uint8_t>((r->racecode[0] - '0') * 10 + (r->racecode[1] - '0'));
    t.kind = static_cast<std::uint8_t>(kind);
    t.units = m_unit;
    t.race_index = -1;
    std::vector<VoteLine> adding;
    for (const tfbets::Candidate& c : candidates) {
        VoteLine line;
        line.entry = t;
        line.entry.first = static_cast<std::uint8_t>(c.combo.first);
        line.entry.second = static_cast<std::uint8_t>(c.combo.second);
        line.entry.third = static_cast<std::uint8_t>(c.combo.third);
        line.entry.set_odds(c.odds, c.upper);
        std::memcpy(line.racecode, r->racecode, 12);
        adding.push_back(line);
    }
    drop_unwanted_twins(adding);
    for (const VoteLine& line : adding)
        if (!append_line(line.entry, line.racecode)) {
            message("リストに登録することが出来ません。", "エラー", win::mb_ok | win::mb_iconerror);
            break;
        }
    lines_changed(static_cast<int>(lines_.size()) - 1);
    grid_.reset();
}

void CTfwagerVoteDlg::add_betcodes(const char* slots, int count) {
    if (!slots) return;
    if (count <= 0) count = 1;
    if (!update_data(true)) return;
    ListBox* list = list_box(IDC_RACES);
    if (!list || list->count() == 0) return;
    const std::string_view first(slots, strnlen(slots, tfbets::slot_size));
    if (first.size() < 12) return;
    int item = -1;
    for (int i = 0; i < list->count(); ++i) {
        const WagerBetRace* r = race_at(static_cast<int>(list->item_data(i)));
        if (r && std::memcmp(r->racecode, first.data(), 12) == 0) {
            item = i;
            break;
        }
    }
    // A race the service does not sell now: nothing, and nothing said.
    if (item < 0) return;
    WaitCursor wait;
    list->set_cur_sel(item);
    // A copy: what the boxes below let run must not move the race under us.
    const WagerBetRace r = *race_at(static_cast<int>(list->item_data(item)));
    // The race's odds as they are now; they become the selected race's.
    odds_.reset();
    if (db_) odds_ = std::make_unique<KOdds>(db_, std::string(r.racecode, 12), r.runners, false, true);
    chosen_ = tfbets::bet_race_id(r);
    const std::size_t before = lines_.size();
    std::vector<VoteLine> adding;
    for (int i = 0; i < count; ++i) {
        const char* slot = slots + static_cast<std::ptrdiff_t>(i) * tfbets::slot_size;
        const std::string_view code(slot, strnlen(slot, tfbets::slot_size));
        // Codes of another race in the batch name a race nobody chose here.
        if (code.size() < 12 || code.substr(0, 12) != first.substr(0, 12)) continue;
        std::optional<tfbets::Bet> bet = tfbets::parse_betcode(code);
        if (!bet) continue;
        const int a = bet->numbers[0], b = bet->numbers[1], c = bet->numbers[2];
        if (!bet_offered(r, bet->kind, a, b, c)) continue;
        VoteEntry e{};
        e.date = bet->date();
        e.kai = r.kai;
        e.nichi = r.nichi;
        e.race = r.race;
        e.place = static_cast<std::uint8_t>(bet->place());
        e.kind = static_cast<std::uint8_t>(bet->kind);
        e.first = static_cast<std::uint8_t>(a);
        e.second = static_cast<std::uint8_t>(b);
        e.third = static_cast<std::uint8_t>(c);
        e.units = bet->stake > 0 ? bet->stake : m_unit;
        int odds = INT_MAX, upper = 0;
        odds_of(odds_.get(), bet->kind, a, b, c, odds, upper);
        e.set_odds(odds, upper);
        e.race_index = -1;
        VoteLine line;
        line.entry = e;
        std::memcpy(line.racecode, r.racecode, 12);
        adding.push_back(line);
    }
    drop_unwanted_twins(adding);
    for (const VoteLine& line : adding)
        if (!append_line(line.entry, line.racecode)) break;
    on_race_selected(false);
    lines_changed(lines_.size() > before ? static_cast<int>(lines_.size()) - 1 : -1);
}

// ---- editing ---------------------------------------------------------------------------

void CTfwagerVoteDlg::begin_edit() {
    if (edit_mode_ || voting_) return;
    ListView* list = list_view(IDC_LIST);
    if (!list) return;
    std::vector<int> sel = list->selected_items();
    if (sel.empty()) return;
    const int row = *std::max_element(sel.begin(), sel.end());
    if (row >= static_cast<int>(lines_.size())) return;
    VoteLine& line = lines_[static_cast<std::size_t>(row)];
    if (line.state == LineState::unknown && of_other_account(line, account_in_use_)) {
        // Released here it would be this account's line: that account's
        // vote stays kept for it.
        message("この投票内容は別のINET-ID（" + line.account +
                    "）で投票したもので、投票の結果が確認できていません。\n"
                    "そのINET-IDの投票内容照会で確認してください。この一覧では編集できません。",
                "確認", win::mb_ok | win::mb_iconinformation);
        return;
    }
    if (line.state == LineState::unknown) {
        // The service may have taken it: voting it again may buy it twice.
        if (message("この投票内容は投票の結果が確認できていません。投票が受け付けられている可能性があり、"
                    "再び投票すると二重に購入することがあります。\n"
                    "投票内容照会または購入限度額を確認しましたか？編集して再び投票できるようにします。",
                    "確認", win::mb_yesno | win::mb_iconwarning | win::mb_defbutton2) != win::id_yes)
            return;
        line.state = LineState::ready;
        list->invalidate();
        // Checked and cleared: no longer kept.
        keep_unknown();
    }
    if (!race_of(line) || line.off_sale) {
        // Its horses cannot be checked against a race the list no longer sells.
        message("この買い目のレースは現在発売されていないため、編集できません。", "確認",
                win::mb_ok | win::mb_iconinformation);
        return;
    }
    const int kind = line.entry.kind;
    if (ListBox* kinds = list_box(IDC_KINDS)) {
        for (int i = 0; i < kinds->count(); ++i)
            if (kinds->item_data(i) == kind) kinds->set_cur_sel(i);
        if (ListBox* methods = list_box(IDC_METHODS)) {
            fill_method_list(*methods, kind);
            methods->set_cur_sel(methods->count() > 0 ? 0 : -1);
        }
    }
    edit_mode_ = true;
    edited_ = line.serial;
    setup_grid();
    enable_list_buttons();
    const int fields = tfbets::numbers_of(kind);
    const int edits[3] = {IDC_HORSE1, IDC_HORSE2, IDC_HORSE3};
    const int spins[3] = {IDC_HORSE1_SPIN, IDC_HORSE2_SPIN, IDC_HORSE3_SPIN};
    const int numbers[3] = {line.entry.first, line.entry.second, line.entry.third};
    for (int i = 0; i < 3; ++i) {
        if (Window* w = item(edits[i])) w->enable(i < fields);
        if (Window* w = item(spins[i])) w->enable(i < fields);
        m_horse[i] = numbers[i];
        if (SpinButton* s = spin(spins[i])) s->set_pos(std::max(1, numbers[i]));
        set_item_text(edits[i], format_text("%d", numbers[i]));
    }
}

void CTfwagerVoteDlg::apply_edit() {
    const int row = index_of_serial(edited_);
    if (row < 0) {
        leave_edit();
        return;
    }
    VoteLine& line = lines_[static_cast<std::size_t>(row)];
    const WagerBetRace* r = race_of(line);
    if (!r || line.off_sale) {
        // A load while the line was edited took its race off sale.
        message("この買い目のレースは現在発売されていないため、編集できません。", "確認",
                win::mb_ok | win::mb_iconinformation);
        leave_edit();
        return;
    }
    const int t = r->runners, u = std::min(t, 8);
    const int kind = line.entry.kind;
    const std::string a = format_text("1～%dの値を入力してください。", t);
    const std::string b = format_text("1～%dの値を入力してください。", u);
    const std::string c = "指定された馬番（枠番）の発売はありません。";
    const int edits[3] = {IDC_HORSE1, IDC_HORSE2, IDC_HORSE3};
    auto refuse = [&](const std::string& text, int field) {
        message(text, "確認", win::mb_ok | win::mb_iconinformation);
        if (Window* w = item(edits[field])) w->set_focus();
    };
    auto valid = [&](int h) { return r && h >= 1 && h <= t && horse_valid(*r, h); };
    int n[3] = {m_horse[0], m_horse[1], m_horse[2]};
    const int fields = tfbets::numbers_of(kind);
    if (kind == 2) {
        auto f = r ? valid_frames(*r) : std::array<int, 9>{};
        if (n[0] < 1 || n[0] > u) return refuse(b, 0);
        if (n[1] < 1 || n[1] > u) return refuse(b, 1);
        if (n[0] == n[1]) {
            if (f[static_cast<std::size_t>(n[0])] < 2) return refuse(c, 1);
        } else {
            if (f[static_cast<std::size_t>(n[0])] < 1) return refuse(c, 0);
            if (f[static_cast<std::size_t>(n[1])] < 1) return refuse(c, 1);
        }
    } else {
        // The last field first, as the fields stand from the right.
        for (int i = fields - 1; i >= 0; --i) {
            if (n[i] < 1 || n[i] > t) return refuse(a, i);
            if (!valid(n[i])) return refuse(c, i);
        }
    }
    for (int i = fields; i < 3; ++i) n[i] = 0;
    // Ascending but for 馬単 and ３連単 (at most three numbers).
    if (kind != 5 && kind != 7)
        for (int i = 1; i < fields; ++i)
            for (int j = i; j > 0 && n[j - 1] > n[j]; --j) std::swap(n[j - 1], n[j]);
    if (kind != 2)
        for (int i = 0; i < fields; ++i)
            for (int j = i + 1; j < fields; ++j)
                if (n[i] == n[j]) {
                    message("不正な買い目が設定されています。", "エラー", win::mb_ok | win::mb_iconerror);
                    if (Window* w = item(IDC_HORSE1)) w->set_focus();
                    return;
                }
    VoteEntry& e = line.entry;
    e.first = static_cast<std::uint8_t>(n[0]);
    e.second = static_cast<std::uint8_t>(n[1]);
    e.third = static_cast<std::uint8_t>(n[2]);
    {
        WaitCursor wait;
        std::unique_ptr<KOdds> fresh;
        if (r && db_) fresh = std::make_unique<KOdds>(db_, std::string(r->racecode, 12), r->runners, false, true);
        int odds = INT_MAX, upper = 0;
        odds_of(fresh.get(), kind, n[0], n[1], n[2], odds, upper);
        e.set_odds(odds, upper);
    }
    total_ += static_cast<std::int64_t>(m_unit - e.units) * 100;
    e.units = m_unit;
    line.state = LineState::ready;
    leave_edit();
    lines_changed(row);
}

void CTfwagerVoteDlg::leave_edit() {
    edit_mode_ = false;
    edited_ = 0;
    for (int id : {IDC_RACES, IDC_KINDS, IDC_METHODS, IDC_CLEAR})
        if (Window* w = item(id)) w->enable(true);
    for (int id : {IDC_HORSE1, IDC_HORSE2, IDC_HORSE3, IDC_HORSE1_SPIN, IDC_HORSE2_SPIN, IDC_HORSE3_SPIN})
        if (Window* w = item(id)) w->enable(false);
    setup_grid();
    enable_list_buttons();
}

// ---- deleting, redistributing, reference ---------------------------------------------

void CTfwagerVoteDlg::delete_selected() {
    if (edit_mode_ || voting_) return;
    ListView* list = list_view(IDC_LIST);
    if (!list) return;
    std::vector<int> sel = list->selected_items();
    if (sel.empty()) return;
    std::sort(sel.begin(), sel.end());
    const int lowest = sel.front();
    std::vector<std::uint32_t> serials;
    for (int i : sel)
        if (i >= 0 && i < static_cast<int>(lines_.size())) serials.push_back(lines_[static_cast<std::size_t>(i)].serial);
    remove_serials(serials);
    const int n = static_cast<int>(lines_.size());
    lines_changed(n == 0 ? -1 : std::min(lowest, n - 1));
}

void CTfwagerVoteDlg::delete_all() {
    if (edit_mode_ || voting_ || lines_.empty()) return;
    if (message("リスト内の投票内容を全て削除します。よろしいですか？", "確認",
                win::mb_yesno | win::mb_iconquestion | win::mb_defbutton2) != win::id_yes)
        return;
    lines_.clear();
    total_ = 0;
    lines_changed(-1);
}

void CTfwagerVoteDlg::redistribute() {
    if (edit_mode_ || voting_) return;
    ListView* list = list_view(IDC_LIST);
    if (!list) return;
    std::vector<int> sel = list->selected_items();
    std::sort(sel.begin(), sel.end());
    std::vector<tfbets::FundItem> items;
    for (int i : sel)
        if (i >= 0 && i < static_cast<int>(lines_.size())) items.push_back({i, lines_[static_cast<std::size_t>(i)].entry});
    if (items.size() < 2) {
        message("２つ以上の投票情報を選択してください。", "注意", win::mb_ok | win::mb_iconinformation);
        return;
    }
    CFundDlg dlg;
    dlg.list_font = list_font_;
    dlg.set_items(items);
    if (dlg.do_modal(this) != id::ok) return;
    // The dialog sorts the items by odds; each names its row (lines may have
    // been added below meanwhile, none removed).
    for (const tfbets::FundItem& it : items) {
        if (it.row < 0 || it.row >= static_cast<int>(lines_.size())) continue;
        VoteEntry& e = lines_[static_cast<std::size_t>(it.row)].entry;
        total_ += static_cast<std::int64_t>(it.entry.units - e.units) * 100;
        e.units = it.entry.units;
        if (e.units > 0 && lines_[static_cast<std::size_t>(it.row)].state == LineState::no_stake)
            lines_[static_cast<std::size_t>(it.row)].state = LineState::ready;
    }
    if (ListView* l = list_view(IDC_LIST)) l->invalidate();
    update_totals();
}

void CTfwagerVoteDlg::odds_reference() {
    ListView* list = list_view(IDC_LIST);
    if (!list) return;
    std::vector<int> sel = list->selected_items();
    if (sel.empty()) return;
    const int row = *std::min_element(sel.begin(), sel.end());
    if (row >= static_cast<int>(lines_.size())) return;
    const VoteLine line = lines_[static_cast<std::size_t>(row)];
    const WagerBetRace* r = race_of(line);
    COddsRefDlg dlg(db_, std::string(line.racecode, 12), r ? r->runners : 18);
    dlg.m_entry = &line.entry;
    dlg.list_font = list_font_;
    dlg.do_modal(this);
}

// ---- the service -----------------------------------------------------------------------

void CTfwagerVoteDlg::refresh_entry_odds(const tfbets::BetRaceId& race, KOdds& odds) {
    for (VoteLine& l : lines_) {
        if (tfbets::bet_race_id(l.entry) != race) continue;
        int v = INT_MAX, upper = 0;
        odds_of(&odds, l.entry.kind, l.entry.first, l.entry.second, l.entry.third, v, upper);
        l.entry.set_odds(v, upper);
    }
}

void CTfwagerVoteDlg::fetch_latest_odds() {
    const WagerBetRace* chosen = selected_race();
    if (!chosen) return;
    // A copy: a load under the dialogs and the wait below may make the
    // races again; the odds asked for are this race's.
    const WagerBetRace race = *chosen;
    const WagerBetRace* r = &race;
    CTfwagerDataSelDlg sel;
    sel.m_hideWeight = 1;
    sel.m_showCard = 0;
    if (sel.do_modal(this) != id::ok) return;
    tfprefs::BettingAccount account;
    if (tfprefs::account_for_login(this, tfprefs::AccountNeeds::ids, account) == tfprefs::AccountFor::declined) return;
    char kai[8], nichi[8], runners[8], key[32] = {};
    std::snprintf(kai, sizeof kai, "%02d", r->kai);
    std::snprintf(nichi, sizeof nichi, "%02d", r->nichi);
    std::snprintf(runners, sizeof runners, "%02d", r->runners);
    if (!TFWAGER_NordaCode2TFWAGERCode(key, std::string(r->racecode, 12).c_str(), kai, nichi, runners)) {
        show_service_error();
        return;
    }
    const int bits = odds_request_bits(sel.m_choice, r->kinds);
    if (bits) {
        const std::string progress =
            race_label(r->kai, service_course_name(r->place), r->nichi, r->race) + "オッズ取得中";
        int ok = 0;
        const bool whole = wait_for_server(
            this, progress.c_str(), [&] { ok = TFWAGER_GetOdds(account.inet_id.c_str(), key, bits); },
            ServerStop::allowed);
        if (!whole) return;  // stopped: the odds stay as they were
        if (!ok) {
            message("TFWAGERオッズの取得に失敗しました。\n" + service_error_text(), "",
                    win::mb_ok | win::mb_iconinformation);
            return;
        }
    }
    const tfbets::BetRaceId fetched = tfbets::bet_race_id(race);
    if (db_) {
        KOdds fresh(db_, std::string(race.racecode, 12), race.runners, false, true);
        refresh_entry_odds(fetched, fresh);
    }
    // The selection's odds object again when it is the race fetched.
    if (chosen_ == fetched) on_race_selected(true);
    lines_changed(-1);
}

void CTfwagerVoteDlg::refresh_balance() {
    limit_ = 0;
    tfprefs::BettingAccount account;
    if (!account_ready(tfprefs::AccountNeeds::ids, account)) return;
    int v = 0;
    const bool whole = wait_for_server(
        this, "残高照会中", [&] { v = TFWAGER_GetBalanceAtBank(account.inet_id.c_str()); }, ServerStop::allowed);
    if (!whole) return;
    limit_ = std::max(0, v);
    show_service_error();
}

// ---- the vote --------------------------------------------------------------------------
//
// The money's road: vote() asks (confirm_vote, which fixes the lines the
// user confirms), then for each request of at most 50 of them takes its
// lines (take_request), keeps them as unknown before they leave
// (keep_before_send) and sends them (send_request). The answer is settled
// the moment it comes, whatever box or dialog stands in the program then
// (settle_answer): a failed send marks its lines (settle_failed_send), an
// answered one books its accepted lines (book_accepted). What settling
// has to say is said once the vote's wait is over (say_failed_send,
// say_booked), before the request's result shows.

void CTfwagerVoteDlg::vote() {
    // A second press while a vote runs sends nothing.
    if (voting_ || edit_mode_ || lines_.empty()) return;
    VotingScope scope(*this);
    tfprefs::BettingAccount account;
    if (!account_ready(tfprefs::AccountNeeds::ids, account)) return;
    // The account this vote buys for: another's unknown lines are not its.
    account_in_use_ = account.inet_id;
    mark_accounts();
    if (!tell_lines_off_sale()) return;
    // The lines are fixed here: lines added meanwhile wait for the next vote.
    // Nothing to send is said before the terms are asked for.
    const std::vector<std::uint32_t> send = lines_to_send(lines_);
    if (ListView* l = list_view(IDC_LIST)) l->invalidate();
    if (send.empty()) {
        message("送信できる投票内容がありません。", "確認", win::mb_ok | win::mb_iconinformation);
        return;
    }
    std::vector<std::string> agreed;
    std::vector<VoteLine> confirmed;
    if (!confirm_vote(send, account, agreed, confirmed)) return;
    const int requests = request_count(static_cast<int>(confirmed.size()));
    bool sent = false;
    for (int k = 0; k < requests; ++k) {
        const std::size_t from = static_cast<std::size_t>(k) * lines_per_request;
        const std::size_t m = std::min<std::size_t>(lines_per_request, confirmed.size() - from);
        VoteRequest request = take_request(std::span<const VoteLine>(confirmed).subspan(from, m), account.inet_id);
        if (request.entries.empty()) continue;
        if (!keep_before_send(request, agreed)) break;
        VoteAnswer answer;
        send_request(request, account, answer);
        // The purchase limit is asked afterwards only when the service may
        // have had the vote: a request refused before it left (an http://
        // vote server) would only be refused again, in a second box.
        if (answer.ok || answer.code == WAGER_OUTCOME_UNKNOWN) sent = true;
        if (!answer.ok) {
            say_failed_send(answer);
            break;
        }
        say_booked(answer);
        CTfwagerVoteResultDlg result(request.entries, answer.receipt, requests >= 3);
        result.list_font = list_font_;
        if (result.do_modal(this) == id::cancel) break;
    }
    if (sent) refresh_balance();
    update_totals();
}

bool CTfwagerVoteDlg::confirm_vote(const std::vector<std::uint32_t>& send, tfprefs::BettingAccount& account,
                                   std::vector<std::string>& agreed, std::vector<VoteLine>& confirmed) {
    // Keys of the lines other programs keep that the user agreed to buy
    // again.
    {
        std::vector<const VoteLine*> sending;
        for (std::uint32_t s : send)
            if (int i = index_of_serial(s); i >= 0) sending.push_back(&lines_[static_cast<std::size_t>(i)]);
        const Twins twins = unknown_twins(sending, others_kept());
        if (!may_repeat_unknown(twins.lines, "投票しますか？")) return false;
        agreed = twins.kept;
    }
    if (read_hide_terms() == 0) {
        CTfwagerTermsDlg terms;
        if (terms.do_modal(this) != id::ok) return false;
        write_hide_terms(terms.m_hide);
    }
    // The PIN and the P-ARS number for this vote only (account wipes them),
    // taken before the confirmation: its Yes sends at once, with no keyring
    // to ask and nothing to type between the user's Yes and the service.
    if (!account_ready(tfprefs::AccountNeeds::secrets, account)) return false;
    // What the confirmation names is what is sent: the lines as they stand
    // now, copied. Whatever changes the list while the vote runs (a load of
    // the races, a bet handed over) changes no request.
    confirmed.clear();
    for (std::uint32_t s : send)
        if (int i = index_of_serial(s); i >= 0) confirmed.push_back(lines_[static_cast<std::size_t>(i)]);
    const int count = static_cast<int>(confirmed.size());
    std::int64_t yen = 0;
    for (const VoteLine& l : confirmed) yen += static_cast<std::int64_t>(l.entry.units) * 100;
    if (message(confirm_text(count, yen, account.inet_id, account.subscriber), "確認",
                win::mb_yesno | win::mb_iconquestion | win::mb_defbutton2) != win::id_yes)
        return false;
    const int requests = request_count(count);
    return requests <= 1 || message(split_text(requests), "確認", win::mb_yesno | win::mb_iconquestion) == win::id_yes;
}

CTfwagerVoteDlg::VoteRequest CTfwagerVoteDlg::take_request(std::span<const VoteLine> chunk,
                                                           const std::string& account) {
    VoteRequest r;
    for (const VoteLine& confirmed : chunk) {
        // A line no longer listed is not sent: nothing of it can be kept.
        int i = index_of_serial(confirmed.serial);
        if (i < 0) continue;
        VoteLine& l = lines_[static_cast<std::size_t>(i)];
        VoteLine sent = confirmed;
        sent.entry.result = 0;
        sent.account = account;
        r.entries.push_back(sent.entry);
        r.lines.push_back(sent);
        r.serials.push_back(confirmed.serial);
        r.before.push_back(l.state);
        // Kept as unknown before the first byte leaves: a program killed
        // while the request is out still lists them at its next start,
        // under the account that sent them.
        l.state = LineState::unknown;
        l.account = account;
        l.others = false;
    }
    return r;
}

void CTfwagerVoteDlg::mark_request(const VoteRequest& r, bool sending) {
    for (std::size_t j = 0; j < r.serials.size(); ++j)
        if (int i = index_of_serial(r.serials[j]); i >= 0)
            lines_[static_cast<std::size_t>(i)].state = sending ? LineState::unknown : r.before[j];
    if (ListView* l = list_view(IDC_LIST)) l->invalidate();
}

bool CTfwagerVoteDlg::keep_before_send(const VoteRequest& r, std::vector<std::string>& agreed) {
    // Kept, under the file's lock, only when no other program keeps the
    // same bet unknown: of two programs sending one list at once, the
    // second asks first.
    KeptSave kept = KeptSave::saved;
    for (;;) {
        SendCheck check;
        check.account = account_in_use_;
        for (const VoteLine& l : r.lines) check.sending.push_back(&l);
        check.mine = own_keys();
        check.agreed = agreed;
        kept = save_unknown(&check);
        if (kept != KeptSave::twins) break;
        mark_request(r, false);
        std::vector<const VoteLine*> met;
        for (const VoteLine* l : check.sending)
            if (std::any_of(check.twins.begin(), check.twins.end(), [&](const VoteLine& t) { return same_bet(t, *l); }))
                met.push_back(l);
        if (!may_repeat_unknown(met, "投票しますか？")) return false;
        for (const VoteLine& t : check.twins) agreed.emplace_back(t.key);
        mark_request(r, true);
    }
    if (kept != KeptSave::saved) {
        mark_request(r, false);
        message(unsaved_text(kept) + "\n投票内容は送信していません。", "エラー",
                win::mb_ok | (kept == KeptSave::busy ? win::mb_iconwarning : win::mb_iconerror));
        return false;
    }
    if (ListView* l = list_view(IDC_LIST)) l->invalidate();
    return true;
}

void CTfwagerVoteDlg::send_request(VoteRequest& r, const tfprefs::BettingAccount& account, VoteAnswer& a) {
    // Settled once: where the answer comes, or after the wait when it could
    // not be handed over. A box or dialog open meanwhile (the program's
    // close refused, a question of another window) has a loop of its own,
    // in which the answer is settled; the wait ends only after it.
    auto settled = std::make_shared<bool>(false);
    auto settle = [this, &r, &a, settled] {
        if (*settled) return;
        *settled = true;
        settle_answer(r, a);
    };
    // Off the window's thread, and never stopped: a vote cut short by the
    // user would be as unknown as one the service never answered.
    wait_for_server(
        this, "投票中",
        [&] {
            a.ok = TFWAGER_Bet(a.receipt, account.inet_id.c_str(), account.subscriber.c_str(), account.pin.c_str(),
                               account.pars.c_str(), static_cast<int>(r.entries.size()), r.entries.data());
            if (!a.ok) {
                a.code = TFWAGER_GetLastError(a.text);
                a.unsent = tfwager::last_vote_unsent();
            }
            post_job(settle);
        },
        ServerStop::never);
    settle();
}

void CTfwagerVoteDlg::settle_answer(const VoteRequest& r, VoteAnswer& a) {
    if (a.ok) book_accepted(r, a);
    else settle_failed_send(r, a);
    // The list as settled, and the kept file; what a save could not write
    // is said with the rest.
    show_lines(-1);
    a.kept = save_unknown();
}

void CTfwagerVoteDlg::settle_failed_send(const VoteRequest& r, const VoteAnswer& a) {
    for (std::size_t j = 0; j < r.entries.size(); ++j) {
        int i = index_of_serial(r.serials[j]);
        if (i < 0) continue;
        VoteLine& l = lines_[static_cast<std::size_t>(i)];
        // Taken or not, nobody knows: never sent again unasked.
        if (a.code == WAGER_OUTCOME_UNKNOWN) l.state = LineState::unknown;
        else if (r.entries[j].result == 2) l.state = LineState::cancelled;
        else if (r.entries[j].result != 0) l.state = LineState::refused;
        else l.state = r.before[j];  // nothing was sent
    }
}

void CTfwagerVoteDlg::say_failed_send(const VoteAnswer& a) {
    if (a.kept != KeptSave::saved) keep_unknown();
    // Nothing of it left this machine: the lines are as they were, and the
    // user may vote them again without a doubt.
    message(a.unsent ? std::string(a.text) + "\n投票内容は送信していません。" : std::string(a.text), "TFWAGER",
            win::mb_ok | win::mb_iconwarning);
}

void CTfwagerVoteDlg::book_accepted(const VoteRequest& r, VoteAnswer& a) {
    // Accepted lines go into the book and leave the list; the others stay,
    // marked. The book's lines are the request's, as the user confirmed
    // them.
    std::vector<std::uint32_t> accepted;
    for (std::size_t j = 0; j < r.entries.size(); ++j) {
        int i = index_of_serial(r.serials[j]);
        if (r.entries[j].result == 0) {
            for (const std::string& t : ticket_lines(a.receipt, r.lines[j])) {
                _tagBUYTICKETREC rec{};
                std::memcpy(rec.NEGAHI, t.data(), std::min(t.size(), std::size_t{31}));
                if (add_buy_ticket(&rec) < 0) ++a.unbooked;
                else ++a.tickets;
            }
            accepted.push_back(r.serials[j]);
        } else if (i >= 0) {
            lines_[static_cast<std::size_t>(i)].state =
                r.entries[j].result == 2 ? LineState::cancelled : LineState::refused;
        }
    }
    // No reload of the book after a failure: it would drop the tickets not
    // yet written.
    if (a.tickets > 0) {
        a.booked = wf_buy_ticket() == 0;
        unsaved_tickets = !a.booked;
        if (a.booked) unbooked_keys.clear();
    }
    if (!a.booked)
        for (std::uint32_t serial : accepted)
            if (int i = index_of_serial(serial); i >= 0 && lines_[static_cast<std::size_t>(i)].key[0])
                unbooked_keys.emplace_back(lines_[static_cast<std::size_t>(i)].key);
    // The service has taken them: they leave the list whatever the book
    // does (a vote sent again would buy them twice), and the kept file once
    // the book holds them.
    remove_serials(accepted);
}

void CTfwagerVoteDlg::say_booked(const VoteAnswer& a) {
    if (a.kept != KeptSave::saved) keep_unknown();
    if (a.unbooked > 0) {
        char line[512];
        std::snprintf(line, sizeof line, "受付番号：%sの投票%d件を収支データに登録できませんでした。", a.receipt,
                      a.unbooked);
        message(line, "エラー", win::mb_ok | win::mb_iconerror);
    }
    if (!a.booked) {
        char line[512];
        std::snprintf(line, sizeof line,
                      "受付番号：%sの投票%d件を収支データに保存できませんでした。\n"
                      "これらは次に収支データを保存するときに保存されます。",
                      a.receipt, a.tickets);
        message(line, "エラー", win::mb_ok | win::mb_iconerror);
    }
}

std::vector<std::string> CTfwagerVoteDlg::own_keys() const {
    std::vector<std::string> keys;
    for (const VoteLine& l : lines_)
        if (l.key[0]) keys.emplace_back(l.key);
    // Released here and not yet written out; the lines the service took
    // whose tickets wait for the book were bought, and count as another's.
    for (const std::string& k : kept_keys_)
        if (std::find(unbooked_keys.begin(), unbooked_keys.end(), k) == unbooked_keys.end()) keys.push_back(k);
    return keys;
}

std::vector<VoteLine> CTfwagerVoteDlg::others_kept() const {
    std::vector<VoteLine> file = read_kept_lines(kept_lines_path());
    const std::vector<std::string> mine = own_keys();
    std::erase_if(file, [&](const VoteLine& k) { return std::find(mine.begin(), mine.end(), k.key) != mine.end(); });
    return file;
}

CTfwagerVoteDlg::Twins CTfwagerVoteDlg::unknown_twins(const std::vector<const VoteLine*>& lines,
                                                      const std::vector<VoteLine>& others) const {
    Twins twins;
    // Another account's unknown lines are not this account's purchases.
    for (const VoteLine* l : lines) {
        bool met = std::any_of(lines_.begin(), lines_.end(), [&](const VoteLine& u) {
            return u.state == LineState::unknown && &u != l && !of_other_account(u, account_in_use_) &&
                   same_bet(u, *l);
        });
        for (const VoteLine& k : others) {
            if (!same_bet(k, *l) || of_other_account(k, account_in_use_)) continue;
            met = true;
            if (std::find(twins.kept.begin(), twins.kept.end(), k.key) == twins.kept.end()) twins.kept.emplace_back(k.key);
        }
        if (met) twins.lines.push_back(l);
    }
    return twins;
}

bool CTfwagerVoteDlg::may_repeat_unknown(const std::vector<const VoteLine*>& twins, const char* question) {
    if (twins.empty()) return true;
    std::string text = "結果不明の投票と同じ買い目があります。\n";
    const std::size_t listed = std::min<std::size_t>(twins.size(), 10);
    for (std::size_t i = 0; i < listed; ++i) text += line_name(*twins[i]) + "\n";
    if (listed < twins.size()) text += "ほか" + std::to_string(twins.size() - listed) + "件\n";
    text += "結果不明の投票が受け付けられていると、二重に購入することになります。"
            "投票内容照会で確認してください。\n";
    text += question;
    return message(text, "確認", win::mb_yesno | win::mb_iconwarning | win::mb_defbutton2) == win::id_yes;
}

// Lines about to be added that equal a line whose outcome is unknown are
// left out unless the user answers Yes.
void CTfwagerVoteDlg::drop_unwanted_twins(std::vector<VoteLine>& adding) {
    refresh_account();
    std::vector<const VoteLine*> all;
    for (const VoteLine& l : adding) all.push_back(&l);
    // The file as it is now: another program may have kept the same bet.
    const std::vector<const VoteLine*> twins = unknown_twins(all, others_kept()).lines;
    if (may_repeat_unknown(twins, "追加しますか？")) return;
    std::vector<VoteLine> kept;
    for (const VoteLine& l : adding)
        if (std::find(twins.begin(), twins.end(), &l) == twins.end()) kept.push_back(l);
    adding = std::move(kept);
}

bool CTfwagerVoteDlg::account_ready(tfprefs::AccountNeeds needs, tfprefs::BettingAccount& account) {
    switch (tfprefs::account_for_login(this, needs, account)) {
    case tfprefs::AccountFor::ready: return true;
    case tfprefs::AccountFor::not_set:
        message(tfprefs::account_not_set_text(), tfprefs::account_not_set_caption, win::mb_ok | win::mb_iconerror);
        return false;
    case tfprefs::AccountFor::declined: return false;
    }
    return false;
}

// ---- the race-day program ------------------------------------------------------------

int CTfwagerVoteDlg::prepare(const WagerBetRace* races, int count, int select) {
    today_ = true;
    if (count < 0 || !races) count = 0;
    // The race asked for, by what it is: the table handed over is the
    // document's, which its next load fills again.
    if (select >= 0 && select < count) preselect_id_ = tfbets::bet_race_id(races[select]);
    else preselect_id_.reset();
    limit_ = 0;
    if (is_created() && edit_mode_) leave_edit();
    take_races(races, count, true);
    if (is_created()) {
        update_totals();
        set_text(title);
    }
    return race_count_;
}

void CTfwagerVoteDlg::take_races(const WagerBetRace* races, int count) { take_races(races, count, false); }

void CTfwagerVoteDlg::take_races(const WagerBetRace* races, int count, bool first_when_none) {
    if (count < 0 || !races) count = 0;
    const WagerBetRace* before = selected_race();
    const std::optional<WagerBetRace> was = before ? std::optional<WagerBetRace>(*before) : std::nullopt;
    races_.assign(races, races + count);
    race_count_ = count;
    mark_off_sale();
    if (!is_created()) return;
    fill_race_list(first_when_none);
    // After a load the same race with the same record keeps its kinds,
    // method and ticked horses; anything else, and every showing, is chosen
    // afresh with its odds.
    const WagerBetRace* now = nullptr;
    if (ListBox* list = list_box(IDC_RACES); list && list->cur_sel() >= 0)
        now = race_at(static_cast<int>(list->item_data(list->cur_sel())));
    const bool same = !first_when_none && was && now && std::memcmp(&*was, now, sizeof *now) == 0;
    if (!same) on_race_selected(true);
    lines_changed(-1);
}

void CTfwagerVoteDlg::refresh_title() {
    if (is_created()) set_text(title);
    refresh_account();
}

void CTfwagerVoteDlg::rebuild_odds() {
    WaitCursor wait;
    ListBox* list = list_box(IDC_RACES);
    if (!list) return;
    for (int i = 0; i < list->count(); ++i) {
        const WagerBetRace* r = race_at(static_cast<int>(list->item_data(i)));
        if (!r || !db_) continue;
        const tfbets::BetRaceId id = tfbets::bet_race_id(*r);
        auto fresh = std::make_unique<KOdds>(db_, std::string(r->racecode, 12), r->runners, false, true);
        refresh_entry_odds(id, *fresh);
        if (chosen_ == id) odds_ = std::move(fresh);
    }
    lines_changed(-1);
}

// ---- messages --------------------------------------------------------------------------

bool CTfwagerVoteDlg::on_command(int id, int code, Handle control) {
    if (code == lbn::sel_change) {
        switch (id) {
        case IDC_RACES: on_race_selected(true); return true;
        case IDC_KINDS: kind_changed(); return true;
        case IDC_METHODS: method_changed(); return true;
        default: break;
        }
    }
    if (code == bn::clicked) {
        if (grid_.clicked(id)) return true;
        switch (id) {
        case IDC_CLEAR:
            setup_grid();
            if (Window* b = item(horse_box_id(0, 1))) b->set_focus();
            return true;
        case IDC_SET: set_bets(); return true;
        case IDC_EDIT: begin_edit(); return true;
        case IDC_REDISTRIBUTE: redistribute(); return true;
        case IDC_DELETE: delete_selected(); return true;
        case IDC_DELETE_ALL: delete_all(); return true;
        case IDC_REFERENCE: odds_reference(); return true;
        case IDC_LATEST_ODDS: fetch_latest_odds(); return true;
        case IDC_BALANCE:
            refresh_balance();
            update_totals();
            return true;
        case IDC_VOTE: vote(); return true;
        case IDC_CLOSE: post(msg::close); return true;
        default: break;
        }
    }
    return Dialog::on_command(id, code, control);
}

LResult CTfwagerVoteDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_LIST) {
        if (hdr.code == nm::dbl_clk) {
            begin_edit();
            return 0;
        }
        if (hdr.code == lvn::key_down) {
            const auto& k = reinterpret_cast<const ListKeyDown&>(hdr);
            if (k.vk == vk::del) {
                delete_selected();
                return 0;
            }
            if (k.vk == 'A' && (held_key_modifiers() & fvirt::control)) {
                if (ListView* list = list_view(IDC_LIST))
                    for (int i = 0; i < list->item_count(); ++i) list->select_item(i);
                return 0;
            }
        }
    }
    return Dialog::on_notify(hdr);
}

// Enter does nothing: a number typed into a field is not a request to close.
void CTfwagerVoteDlg::on_ok() {}

// Esc hides the dialog with its list; the opener shows it again.
void CTfwagerVoteDlg::on_cancel() { show(sw::hide); }

// 閉じる and the close box: unlike Esc, the dialog goes with its lines.
void CTfwagerVoteDlg::on_close() {
    // The vote's loop is on the stack: the window stays until it ends.
    if (voting_) return;
    if (today_) {
        show(sw::hide);
        return;
    }
    // The lines go with the window: the user's list is not dropped unasked,
    // and unknown ones not yet saved get a save.
    if (!may_drop_lines() || !may_close()) return;
    destroy();
}

bool CTfwagerVoteDlg::may_drop_lines(CloseAsk ask) {
    // Unknown lines stay kept in the user's file; the others go.
    const auto unvoted = std::count_if(lines_.begin(), lines_.end(),
                                       [](const VoteLine& l) { return l.state != LineState::unknown; });
    if (unvoted == 0) return true;
    if (ask == CloseAsk::program)
        return message("投票ダイアログの一覧に投票していない買い目が" + std::to_string(unvoted) +
                           "件あります。\n終了すると、これらの買い目は一覧から消えます。\n終了しますか？",
                       suite_name, win::mb_yesno | win::mb_iconquestion | win::mb_defbutton2) == win::id_yes;
    return message("一覧に投票していない買い目が" + std::to_string(unvoted) +
                       "件あります。\n閉じると、これらの買い目は一覧から消えます。\n閉じますか？",
                   "確認", win::mb_yesno | win::mb_iconquestion | win::mb_defbutton2) == win::id_yes;
}

bool CTfwagerVoteDlg::tell_lines_off_sale() {
    std::vector<const VoteLine*> behind;
    bool others = false;
    for (const VoteLine& l : lines_) {
        if (l.state == LineState::unknown) continue;
        if (l.off_sale) behind.push_back(&l);
        else if (l.entry.units > 0) others = true;
    }
    if (behind.empty()) return true;
    std::string text = "次の買い目はレースが現在発売されていないため、投票しません。\n";
    const std::size_t listed = std::min<std::size_t>(behind.size(), 10);
    for (std::size_t i = 0; i < listed; ++i) text += line_name(*behind[i]) + "\n";
    if (listed < behind.size()) text += "ほか" + std::to_string(behind.size() - listed) + "件\n";
    text += others ? "これらを除いて投票を続けます。" : "投票できる買い目はありません。";
    message(text, "確認", win::mb_ok | win::mb_iconinformation);
    return others;
}

void CTfwagerVoteDlg::on_destroy() {
    odds_.reset();
    initialised_ = false;
    Dialog::on_destroy();
}

void CTfwagerVoteDlg::post_nc_destroy() {
    if (gone) {
        // The owner forgets the dialog, and the dialog deletes itself.
        auto tell = std::move(gone);
        tell();
        delete this;
    }
}

LResult CTfwagerVoteDlg::window_proc(Message m, WParam w, LParam l) {
    if (m == msg::activate && (w & 0xFFFF) != 0 && initialised_) {
        set_text(title);
        // The account in use may have changed meanwhile, and lines kept
        // here that another program deleted or settled since leave the list
        // as it comes back to the user.
        at_rest(&CTfwagerVoteDlg::came_back);
    }
    return Dialog::window_proc(m, w, l);
}

}  // namespace tfvote
