// The service data dialog: the listed races of up to four days, the odds
// and weights fetched race by race with a pause between two, or the race
// cards opened.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfbets/bet_races.h"
#include "tfcore/KUtil.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/raceday/today.h"
#include "tfdesk/raceday/wager_data.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/denma.h"
#include "tflogic/server_wait.h"
#include "tfprefs/COptionProperty.h"
#include "tfprefs/account.h"
#include "tfvote/CRefundDlg.h"
#include "tfvote/CTfwagerDataSelDlg.h"
#include "today_internal.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/registry.h"
#include "win/text.h"

namespace tfdesk {

using namespace ui;
using namespace today_detail;
using D = CTfwagerDataDlg;

namespace {

// Identifies this dialog's own timer; on_timer hands other ids to the base class.
constexpr std::uintptr_t pause_timer = 1;
// Shared by every instance of the dialog. While it is empty, step uses the window timer for the
// pause between two races.
D::PauseHook g_pause;

// Indexed directly by the record's weather value, with an empty text at 0. The array has 7
// entries, so load_races tests for at most 6 before it reads one.
const char* const weather_names[7] = {"", "晴", "曇", "雨", "小雨", "雪", "小雪"};
const char* const going_names[5] = {"", "良", "稍重", "重", "不良"};

// Builds the layout in dialog units. The three meeting columns are 136 apart and 134 wide: x is 7,
// 143 and 279, so the last list ends at 413, just left of the check boxes and buttons at 417.
DialogTemplate data_template() {
    DialogTemplate t;
    t.id = D::IDD;
    t.caption = "TFWAGERデータの取得";
    t.style = ws::popup | ws::caption | ws::sys_menu;
    t.cx = 503;
    t.cy = 197;
    t.font_face = "ＭＳ ゴシック";
    t.font_points = 9;
    const std::uint32_t tab = ws::child_visible | ws::tab_stop;
    for (int m = 0; m < 3; ++m) {
        const int x = 7 + 136 * m;
        t.controls.push_back(control(D::IDC_LABEL_FIRST + m, ControlKind::static_text, "", ws::child_visible, x, 7, 134, 10));
        t.controls.push_back(control(D::IDC_LIST_FIRST + m, ControlKind::list_view, "",
                                     tab | lvs::report | lvs::show_sel_always, x, 19, 134, 149));
        t.controls.back().ex_style = ws::ex_client_edge;
    }
    // Starts disabled; on_init_dialog enables it only when more than one day was loaded.
    t.controls.push_back(control(D::IDC_DAY, ControlKind::combo_box, "", tab | ws::disabled | cbs::drop_down_list | ws::vscroll,
                                 7, 175, 50, 60));
    t.controls.push_back(control(D::IDC_SELECT_ALL, ControlKind::push_button, "全選択", tab, 62, 175, 44, 14));
    t.controls.push_back(control(D::IDC_SELECT_NONE, ControlKind::push_button, "選択解除", tab, 108, 175, 44, 14));
    struct Box {
        int id;
        const char* text;
    } boxes[6] = {{D::IDC_WIN, "単・複・枠オッズ"}, {D::IDC_QUINELLA, "馬連・ﾜｲﾄﾞオッズ"}, {D::IDC_EXACTA, "馬単オッズ"},
                  {D::IDC_TRIO, "３連複オッズ"},     {D::IDC_TRIFECTA, "３連単オッズ"},       {D::IDC_WEIGHT, "馬体重"}};
    for (int i = 0; i < 6; ++i)
        t.controls.push_back(control(boxes[i].id, ControlKind::check_box, boxes[i].text, tab | bs::auto_check_box, 417,
                                     19 + 14 * i, 80, 12));
    t.controls.push_back(control(id::ok, ControlKind::push_button, "実行", tab | bs::def_push_button, 417, 121, 80, 14));
    t.controls.push_back(control(D::IDC_CARDS, ControlKind::push_button, "出馬表", tab, 417, 139, 80, 14));
    t.controls.push_back(control(id::cancel, ControlKind::push_button, "閉じる", tab, 417, 175, 80, 14));
    return t;
}
// Has to stand before data_reg, which takes it in its constructor: objects in one source file are
// initialised in the order they are written. Each dialog is constructed from this same template.
const DialogTemplate data_tpl = data_template();
const TemplateRegistration data_reg(data_tpl);

// Ties a check box to its bit in the fetch mask and to its field in the saved choice, so that
// reading, saving and collecting the kinds can all loop over one table.
struct KindBox {
    int id;
    int bit;
    int tfvote::DataChoice::*member;
};
// One box may stand for several bits: the quinella box sets 0x06, two bits at once. The bits up to
// 0x20 are odds and 0x40 is the weights; fetch_race splits the mask along that line.
const KindBox kind_boxes[6] = {
    {D::IDC_WIN, 0x01, &tfvote::DataChoice::win},          {D::IDC_QUINELLA, 0x06, &tfvote::DataChoice::quinella},
    {D::IDC_EXACTA, 0x08, &tfvote::DataChoice::exacta},    {D::IDC_TRIO, 0x10, &tfvote::DataChoice::trio},
    {D::IDC_TRIFECTA, 0x20, &tfvote::DataChoice::trifecta}, {D::IDC_WEIGHT, 0x40, &tfvote::DataChoice::weight},
};

// Flattens day, meeting and race into one index, the race running fastest. With 10 meetings a day,
// day 1, meeting 2, race 0 gives 12 * max_races. The arguments are not checked, so callers test
// the ranges first.
int slot_of(int day, int meeting, int race) { return (day * D::max_meetings + meeting) * D::max_races + race; }

}  // namespace

// An empty hook brings the window timer back. A hook that is set receives the wait and a function
// that must be called to go on with the next race.
void D::set_pause_hook(PauseHook hook) { g_pause = std::move(hook); }

// A slot of -1 means that no race stands there. show_day relies on this to tell empty lists and
// the end of a meeting.
D::CTfwagerDataDlg(Window* parent) : Dialog(data_tpl), parent_(parent) { slots_.fill(-1); }

D::~CTfwagerDataDlg() { destroy(); }

// Returns a reference, so the out-of-range answer is a static empty string that outlives the call.
// The index is the day and meeting part of slot_of, without the race.
const std::string& D::meeting_label(int day, int meeting) const {
    static const std::string none;
    if (day < 0 || day >= max_days || meeting < 0 || meeting >= max_meetings) return none;
    return meetings_[static_cast<std::size_t>(day * max_meetings + meeting)];
}

// Before the window exists, the box belongs to the parent instead.
int D::message(const std::string& text, const char* caption, unsigned flags) {
    return desk_message(is_created() ? this : parent_, text, caption, flags);
}

// Fills races_, slots_ and the labels before the dialog is shown. Returns the number of races
// given a slot, 0 when there is nothing to list, and -1 when the user declined or a failure ended
// the load. Answering No to the question does not cancel: it turns ask to 0 and the cached menu is
// read.
int D::load_races(int ask) {
    if (ask && desk_message(parent_, "投票要項を取得しますか？", "確認", win::mb_yesno | win::mb_iconquestion) != win::id_yes)
        ask = 0;
    CBusyWnd busy(parent_);
    try {
        // The whole capacity is set up in advance because the menu is written straight into this
        // buffer through a span, which cannot grow.
        races_.assign(capacity, WagerBetRace{});
    } catch (const std::bad_alloc&) {
        desk_message(parent_, "メモリ不足のため処理を続行できません。", "", win::mb_ok | win::mb_iconwarning);
        return -1;
    }
    const int year = win::local_time().year;
    int n = 0;
    {
        // The account before any login; the secrets only for the service's
        // menu, not for its cache.
        tfprefs::BettingAccount account;
        switch (tfprefs::account_for_login(parent_, ask ? tfprefs::AccountNeeds::secrets : tfprefs::AccountNeeds::ids,
                                           account)) {
        case tfprefs::AccountFor::ready: break;
        case tfprefs::AccountFor::not_set:
            desk_message(parent_, tfprefs::account_not_set_text(), tfprefs::account_not_set_caption,
                         win::mb_ok | win::mb_iconerror);
            return -1;
        case tfprefs::AccountFor::declined: return -1;
        }
        tfbets::BetMenuAsk menu_ask;
        menu_ask.online = menu_ask.log_in = ask != 0;
        menu_ask.year = year;
        // These pointers refer to strings inside account, so account has to stay alive and
        // unchanged until the menu has been asked for.
        menu_ask.inet_id = account.inet_id.c_str();
        menu_ask.subscriber = account.subscriber.c_str();
        menu_ask.pin = account.pin.c_str();
        menu_ask.pars = account.pars.c_str();
        tfbets::BetMenu menu;
        const std::span<WagerBetRace> room(races_.data(), static_cast<std::size_t>(capacity));
        auto ask_service = [&] { menu = tfbets::ask_bet_menu(menu_ask, room); };
        // The cache is a file of the client's: only the service is waited for.
        if (ask) {
            if (!wait_for_server(parent_, "情報取得中", ask_service, ServerStop::allowed)) return -1;
        } else {
            ask_service();
        }
        if (menu.login_failed) {
            desk_message(parent_, menu.login_text, "TFWAGER", win::mb_ok | win::mb_iconwarning);
            return -1;
        }
        n = menu.count;
        if (n <= 0) {
            // Code 0, or a cache file that cannot be read when only the cache was wanted, counts
            // as an empty list and not as a failure, so no box is shown.
            if (menu.code == 0 || (menu.code == WAGER_READFILE && !ask)) return 0;
            desk_message(parent_, menu.text, "TFWAGER", win::mb_ok | win::mb_iconwarning);
            return -1;
        }
    }
    count_ = std::min(n, capacity);
    // The walk keeps the current day, meeting and race here. The -1 values make the first usable
    // race open a new meeting, and the first resolved one open day 0.
    int day = -1, meeting = -1, race = 0, listed = 0, last_place = -1, last_date = -1;
    int last_kai = -1, last_nichi = -1;
    char prefix[32] = "";
    bool resolved = false;
    for (int i = 0; i < count_; ++i) {
        WagerBetRace& r = races_[static_cast<std::size_t>(i)];
        if (!tfbets::bet_race_usable(r)) continue;
        // A meeting is recognised by a change in place, kai or nichi from the race before. The
        // races of one meeting therefore have to follow each other in the menu; the lookup then
        // runs once per meeting, and resolved holds for its remaining races.
        if (r.place != last_place || r.kai != last_kai || r.nichi != last_nichi) {
            char found[32] = "";
            // At least 10 characters are required because the date is read from positions 2 to 9
            // of the prefix, and all 10 go into each race code.
            resolved = get_denmacode(found, static_cast<signed char>(r.place), static_cast<signed char>(r.kai),
                                     static_cast<signed char>(r.nichi), year) > 0 &&
                       std::strlen(found) >= 10;
            last_place = r.place, last_kai = r.kai, last_nichi = r.nichi;
            if (resolved) {
                std::memcpy(prefix, found, sizeof prefix);
                const int date = digits(prefix + 2, 8);
                // A changed date opens the next day and starts its meetings again from 0. Meetings
                // on the same date only move the meeting index on.
                if (day < 0 || date != last_date) {
                    ++day;
                    meeting = -1;
                    last_date = date;
                }
                ++meeting;
                race = 0;
                // Past 4 days and 10 meetings: dropped.
                if (day < max_days && meeting < max_meetings) {
                    std::string label = format("%d回%s%d日", r.kai, tfvote::CRefundDlg::course_name(r.place), r.nichi);
                    // Only the first day's labels carry weather and going. A value beyond its
                    // table shows as an empty text.
                    if (day == 0)
                        label += format(" %s 芝[%s]ダ[%s]", r.weather <= 6 ? weather_names[r.weather] : "",
                                        r.turf <= 4 ? going_names[r.turf] : "", r.dirt <= 4 ? going_names[r.dirt] : "");
                    meetings_[static_cast<std::size_t>(day * max_meetings + meeting)] = label;
                }
            }
        }
        // Without a prefix there is no race code, so the race is marked with date -1 and gets no
        // slot.
        if (!resolved) {
            r.date = -1;
            continue;
        }
        char code[16];
        // The ten-character prefix plus two digits for the race makes the 12-character code: race
        // 3 adds "03". The field is cleared first, and just those 12 bytes are copied into it.
        std::snprintf(code, sizeof code, "%.10s%02d", prefix, r.race);
        std::memset(r.racecode, 0, sizeof r.racecode);
        std::memcpy(r.racecode, code, 12);
        r.date = digits(code + 2, 8);
        // Races beyond the limits keep the code and date set above but have no slot, so the lists
        // never show them.
        if (day >= max_days || meeting >= max_meetings || race >= max_races) continue;
        const int s = slot_of(day, meeting, race);
        // The slot holds an index into races_, not a copy. race advances only after a slot is
        // filled, which leaves no gaps within a meeting; show_day stops at the first empty slot
        // because of that.
        slots_[static_cast<std::size_t>(s)] = i;
        std::string label = " ", detail = " ";
        RecordPtr card(get_denma2code(code));
        if (card && get_rec_size(card.get()) == 1) {
            auto* u = static_cast<unsigned char*>(card.get());
            bool exists = false;
            label = KUtil::getracename(u + 2, u[98], u + 28, 30, true, &exists);
            // Cuts the name to at most 10 bytes without splitting a character and pads it with
            // spaces, so that the class text after it lines up. If whole_chars gives 9, one space
            // is added.
            if (exists) {
                label.resize(win::whole_chars(label, 10));
                label.append(10 - label.size(), ' ');
            }
            std::string grade;
            KUtil::setclass(label, grade, u[72], u[73], u + 100, 5, false);
            label += grade;
            detail = KUtil::getsibada(u[105], u[98]) + std::string(reinterpret_cast<char*>(u) + 109, 4);
        }
        labels_[static_cast<std::size_t>(s)] = label;
        details_[static_cast<std::size_t>(s)] = detail;
        ++race;
        ++listed;
    }
    // day is still -1 when no meeting was resolved, which gives 0 days; dates past the limit are
    // cut off at max_days.
    days_ = std::min(day + 1, static_cast<int>(max_days));
    return listed;
}

// Expects load_races to have run, since the day box and the first day shown come from its results.
bool D::on_init_dialog() {
    Dialog::on_init_dialog();
    for (int m = 0; m < 3; ++m)
        if (ListView* l = list_view(IDC_LIST_FIRST + m)) {
            // 92 is the sum of the fixed columns 20, 24 and 48. The name column takes the rest but
            // at least 40: a width of 300 leaves it 208.
            const int width = l->client_rect().width();
            l->insert_column(0, "", 1, 20);
            l->insert_column(1, "R", 2, 24);
            l->insert_column(2, "レース名", 0, std::max(width - 92, 40));
            l->insert_column(3, "距離", 0, 48);
            l->set_full_row_select(true);
        }
    if (ComboBox* c = combo(IDC_DAY)) {
        c->add_string("当日");
        c->add_string("翌日");
        c->set_cur_sel(0);
        c->enable(days_ > 1);
    }
    const tfvote::DataChoice choice = tfvote::read_data_choice();
    for (const KindBox& k : kind_boxes)
        if (Button* b = button(k.id)) b->set_check(choice.*k.member);
    show_day(0);
    return true;
}

// Rebuilds the three lists for one day. A day out of range leaves them empty and disabled.
void D::show_day(int d) {
    for (int m = 0; m < 3; ++m) {
        set_item_text(IDC_LABEL_FIRST + m, meeting_label(d, m));
        ListView* l = list_view(IDC_LIST_FIRST + m);
        if (!l) continue;
        l->delete_all_items();
        l->enable(false);
        // The first slot answers for the whole meeting, as slots fill from race 0. The range test
        // has to come before slot_of, whose result would otherwise index outside slots_.
        if (d < 0 || d >= max_days || slots_[static_cast<std::size_t>(slot_of(d, m, 0))] < 0) continue;
        l->enable(true);
        for (int r = 0; r < max_races; ++r) {
            const int s = slot_of(d, m, r);
            const int index = slots_[static_cast<std::size_t>(s)];
            if (index < 0) break;
            const WagerBetRace& race = races_[static_cast<std::size_t>(index)];
            const char* mark = race.state == 0 ? "○" : race.state == 1 ? "－" : race.state == 2 ? "×" : "";
            const int item = l->insert_item(l->item_count(), mark);
            l->set_item_text(item, 1, format("%d", race.race));
            l->set_item_text(item, 2, labels_[static_cast<std::size_t>(s)]);
            l->set_item_text(item, 3, details_[static_cast<std::size_t>(s)]);
            // run reads this index back from the selected rows, so races_ must not be reordered
            // while the rows are shown.
            l->set_item_data(item, index);
        }
    }
}

// Switches the five push buttons only. The check boxes are left alone: a running fetch keeps the
// kinds it took at its start, while finish saves the boxes as they stand at the end.
void D::enable_buttons(bool on) {
    for (int id : {static_cast<int>(id::ok), static_cast<int>(IDC_CARDS), static_cast<int>(IDC_SELECT_ALL),
                   static_cast<int>(IDC_SELECT_NONE), static_cast<int>(id::cancel)})
        if (Window* w = item(id)) w->enable(on);
}

bool D::on_command(int id, int code, Handle control) {
    if (id == IDC_DAY && code == cbn::sel_change) {
        const int d = combo(IDC_DAY) ? combo(IDC_DAY)->cur_sel() : -1;
        // The box may offer a day that was not loaded; such a choice leaves the lists as they are.
        if (d >= 0 && d < days_) show_day(d);
        return true;
    }
    if (code == bn::clicked) {
        switch (id) {
        case IDC_SELECT_ALL:
        case IDC_SELECT_NONE:
            for (int m = 0; m < 3; ++m)
                if (ListView* l = list_view(IDC_LIST_FIRST + m))
                    for (int i = 0; i < l->item_count(); ++i) l->select_item(i, id == IDC_SELECT_ALL);
            return true;
        case IDC_CARDS: run(1); return true;
        default: break;
        }
    }
    return Dialog::on_command(id, code, control);
}

// 実行 (and Enter) leaves the dialog open.
void D::on_ok() { run(0); }

// Collects the kinds and the selected races into members, because the work is spread over several
// turns of the message loop. With cards set, the race cards are opened at once and no fetch
// starts.
void D::run(int cards) {
    if (running()) return;
    kinds_ = 0;
    for (const KindBox& k : kind_boxes)
        if (Button* b = button(k.id); b && b->check()) kinds_ |= k.bit;
    queue_.clear();
    next_ = 0;
    for (int m = 0; m < 3; ++m)
        if (ListView* l = list_view(IDC_LIST_FIRST + m))
            for (int i : l->selected_items()) queue_.push_back(static_cast<int>(l->item_data(i)));
    // With nothing selected the run counts as whole, so the check states are still saved.
    if (queue_.empty()) {
        finish(true);
        return;
    }
    if (cards) {
        Application* app = Application::instance();
        for (int index : queue_) {
            CBusyWnd busy(this);
            // The code is taken by length, 12 bytes, and the string lives just until the end of
            // this turn of the loop. The receiver can use the pointer only during the call.
            const std::string code(races_[static_cast<std::size_t>(index)].racecode, 12);
            if (app && app->main_window())
                send_message(app->main_window()->handle(), WM_OPEN_DENMA, reinterpret_cast<WParam>(code.c_str()), 0);
        }
        finish(true);
        return;
    }
    COptionProperty opt;
    // Read once per run; a negative setting becomes no wait.
    wait_ = std::max(opt.m_goWaitTimeRace, 0);
    step();
}

// Fetches one race and returns to the message loop; the timer or the hook calls it again. Three
// selected races mean three calls with two pauses between them, as the second end test skips the
// pause after the last race.
void D::step() {
    if (next_ >= queue_.size()) {
        finish(true);
        return;
    }
    const WagerBetRace& r = races_[static_cast<std::size_t>(queue_[next_++])];
    // The kinds are narrowed to what is on sale for this race. A negative result ends the run for
    // the remaining races too, and the check states are not saved.
    if (fetch_race(r, tfbets::odds_kinds_on_sale(kinds_, r.kinds)) < 0) {
        finish(false);
        return;
    }
    if (next_ >= queue_.size()) {
        finish(true);
        return;
    }
    // The pause before the next race: the dialog paints, its buttons off.
    enable_buttons(false);
    if (g_pause) {
        g_pause(static_cast<unsigned>(wait_), [this] { step(); });
    } else {
        set_timer(pause_timer, static_cast<unsigned>(wait_));
    }
}

void D::on_timer(std::uintptr_t id) {
    if (id != pause_timer) {
        Dialog::on_timer(id);
        return;
    }
    // Stopped before the fetch, so that it cannot fire again while step is still at work.
    kill_timer(pause_timer);
    step();
}

void D::finish(bool whole) {
    queue_.clear();
    next_ = 0;
    enable_buttons(true);
    if (!whole) return;
    // The check states are kept only after a run that handled every race.
    tfvote::DataChoice c = tfvote::read_data_choice();
    // The saved choice was read first and only the fields with a box here are replaced, so others,
    // such as show_card, keep their value.
    for (const KindBox& k : kind_boxes)
        if (Button* b = button(k.id)) c.*k.member = b->check() ? 1 : 0;
    tfvote::write_data_choice(c);
}

// Returns 0 to let the run go on and -1 to end it. An empty mask gives -1 without a message.
int D::fetch_race(const WagerBetRace& r, int kinds) {
    if (kinds == 0) return -1;
    COptionProperty opt;
    if (opt.m_inetId.empty()) {
        message("INET-IDが設定されていません。処理を中断します。", "", win::mb_ok | win::mb_iconinformation);
        return -1;
    }
    // Splits the mask into odds and weights: 0x47 asks for odds kinds 0x07 and for the weights.
    const RaceDataAsk ask =
        race_data_ask(r, kinds & 0x3F, (kinds & 0x40) != 0,
                      format("%d回%s%d日%dＲ", r.kai, tfvote::CRefundDlg::course_name(r.place), r.nichi, r.race));
    RaceDataAnswer got;
    // Stopped, the run ends as after a failure.
    if (!wait_for_server(this, (ask.label + " 情報取得中").c_str(), [&] { got = ask_race_data(ask); },
                         ServerStop::allowed))
        return -1;
    if (got.rc >= 0) return 0;
    // A cancelled race is passed over.
    if (got.failed != RaceDataAnswer::key && got.code == WAGER_CANCELLED) return 0;
    message(race_data_failure(got, ask.racecode, true), "", win::mb_ok | win::mb_iconinformation);
    return -1;
}

}  // namespace tfdesk
