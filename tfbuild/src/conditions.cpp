// The four condition dialogs of the race-group pages: one table per dialog
// drives its template, its profile section, its checks and its record.
#include <algorithm>
#include <string>

#include "box.h"
#include "templates.h"
#include "tfbase/bet_kinds.h"
#include "tfbuild/CRaceGroupDlg.h"
#include "tfbuild/ids.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "win/msgbox.h"
#include "win/registry.h"

using namespace ui;
using namespace tfbuild;

namespace {

// The distance combos are filled from these: 1000, 1100 and so on up to 5000, which makes 41
// entries. A stored distance that is not on one of these steps has no entry to select.
constexpr int dist_lo = 1000, dist_hi = 5000, dist_step = 100;

// Builds a group of check boxes. A non-null key is what marks it as such everywhere below; range
// groups leave the key null. Bit k of the stored number stands for v[k], and all is the mask that
// value_of falls back to when the group does not restrict anything.
ConditionGroup values(const char* title, const char* key, std::vector<const char*> v, const char* message, int all) {
    return {title, key, std::move(v), nullptr, nullptr, 0, 0, 0, 0, message, all};
}
// A payout range is titled with its kind's name.
ConditionGroup payout(RefundKind kind, const char* from, const char* to, int hi) {
    // The limits 100 and hi serve twice, as the accepted range and as the defaults, so a payout
    // never saved before starts at its full range.
    return {bet_kind_name(kind), nullptr, {}, from, to, 100, hi, 100, hi, nullptr, 0};
}

}  // namespace

// Group order is a contract with build_records: 0 is the distance range, 1 the surface, 2 the
// course. It also fixes the bits of the saved check value, so reordering would change the meaning
// of profiles already written.
const ConditionSpec& dist_spec() {
    static const ConditionSpec s{
        IDD_COND_DIST,
        "距離・馬場",
        "Search\\Detail\\DistEtc",
        true,
        {{"距離", nullptr, {}, "distfrom", "distto", dist_lo, dist_hi, dist_lo, dist_hi, nullptr, 0},
         values("馬場", "baba", {"芝", "ダ", "障害"}, "馬場を設定してください", 7),
         values("コース", "course", {"Ａ", "Ｂ", "Ｃ", "Ｄ", "Ａ１", "Ａ２", "Ｅ"}, "コースを設定してください", 127)}};
    return s;
}

// The last group has five boxes but a mask of 255. Ticking all five therefore records 31, while
// leaving the group off records 255.
const ConditionSpec& age_spec() {
    static const ConditionSpec s{
        IDD_COND_AGE,
        "年齢・クラス",
        "Search\\Detail\\AgeEtc",
        false,
        {values("年齢", "age", {"２歳", "３歳", "３歳以上", "４歳以上"}, "年齢を設定してください", 15),
         values("クラス", "classes",
                {"新馬・未出走", "未勝利", "500万下", "1000万下", "1600万下", "オープン", "Ｇ３", "Ｇ２", "Ｇ１"},
                "クラスを設定してください", 511),
         values("別定・馬齢・ハンデ", "bbh", {"別定", "馬齢", "ハンデ", "定量", "牝馬限定競走"},
                "別定・馬齢・ハンデを設定してください", 255)}};
    return s;
}

// Eight groups fill all eight slots of the value and range arrays; a ninth would need those arrays
// enlarged. The order must match the pairs table in build_records.
const ConditionSpec& bet_spec() {
    static const ConditionSpec s{IDD_COND_BET,
                                 "配当",
                                 "Search\\Detail\\BetEtc",
                                 false,
                                 {payout(RefundKind::win, "tanfrom", "tanto", 999999),
                                  payout(RefundKind::place, "fukufrom", "fukuto", 999999),
                                  payout(RefundKind::bracket, "wakufrom", "wakuto", 999999),
                                  payout(RefundKind::quinella, "umafrom", "umato", 9999999),
                                  payout(RefundKind::wide, "widefrom", "wideto", 9999999),
                                  payout(RefundKind::exacta, "utanfrom", "utanto", 9999999),
                                  payout(RefundKind::trio, "srenfrom", "srento", 9999999),
                                  payout(RefundKind::trifecta, "trifectafrom", "trifectato", 999999999)}};
    return s;
}

// This spec is the one reached through the default branches of template_of and build_records, not
// through a case of its own.
const ConditionSpec& pace_spec() {
    static const ConditionSpec s{
        IDD_COND_PACE,
        "ペース・馬場状態",
        "Search\\Detail\\PaceEtc",
        false,
        {values("ペース", "pace", {"Ｈ", "Ｍ", "Ｓ"}, "ペースを設定してください", 7),
         values("天気", "weather", {"晴", "曇", "雨", "小雨", "雪", "風", "小雪"}, "天気を設定してください", 127),
         values("馬場状態", "cond", {"良", "稍重", "重", "不良"}, "馬場状態を設定してください", 15)}};
    return s;
}

namespace {

// An id without its own case gets the pace template, so a new dialog needs a case here and another
// in build_records.
const DialogTemplate& template_of(const ConditionSpec& s) {
    switch (s.id) {
        case IDD_COND_DIST: return dist_template();
        case IDD_COND_AGE: return age_template();
        case IDD_COND_BET: return bet_template();
        default: return pace_template();
    }
}

int group_id(int g) { return IDC_GROUP_FIRST + g; }
// Each group owns a block of ten ids: value 3 of group 1 is IDC_VALUE_FIRST + 13. A group with
// more than ten values would run into the next block; the largest so far has nine.
int value_id(int g, int k) { return IDC_VALUE_FIRST + 10 * g + k; }

}  // namespace

// Profile and records are loaded here, not in on_init_dialog, so the record getters already give
// the saved conditions when the dialog has not been shown.
CConditionDlg::CConditionDlg(const ConditionSpec& spec, Window* parent)
    : Dialog(template_of(spec)), spec_(spec), parent_(parent) {
    read_profile();
    build_records();
}

// Destroying the window here, not in the base destructor, means that virtual calls made on the way
// still reach this class while its members exist.
CConditionDlg::~CConditionDlg() { destroy(); }

// Numbers are taken as stored, without checks. value_of later masks stray bits and range_of puts
// the ends in order. With no saved check value the default 0 leaves every group off.
void CConditionDlg::read_profile() {
    const char* sec = spec_.section;
    m_check = win::get_profile_int(sec, "check", 0);
    for (std::size_t i = 0; i < spec_.groups.size(); ++i) {
        const ConditionGroup& g = spec_.groups[i];
        if (g.key) {
            m_values[i] = win::get_profile_int(sec, g.key, 0);
        } else {
            m_from[i] = win::get_profile_int(sec, g.from_key, g.from_default);
            m_to[i] = win::get_profile_int(sec, g.to_key, g.to_default);
        }
    }
}

// Must use the same keys as read_profile. Unticked groups are written too, so their last choice
// comes back next time.
void CConditionDlg::write_profile() const {
    const char* sec = spec_.section;
    win::write_profile_int(sec, "check", m_check);
    for (std::size_t i = 0; i < spec_.groups.size(); ++i) {
        const ConditionGroup& g = spec_.groups[i];
        if (g.key) {
            win::write_profile_int(sec, g.key, m_values[i]);
        } else {
            win::write_profile_int(sec, g.from_key, m_from[i]);
            win::write_profile_int(sec, g.to_key, m_to[i]);
        }
    }
}

// Tells whether at least one group restricts the search; if none does, the record getters return
// null.
bool CConditionDlg::applies() const {
    for (std::size_t i = 0; i < spec_.groups.size(); ++i) {
        // The shift binds tighter than the mask, so this tests bit i: a check value of 5 means
        // groups 0 and 2 are ticked.
        if (!(m_check >> i & 1)) continue;
        const ConditionGroup& g = spec_.groups[i];
        // A ticked range counts even at its full default width, whereas a ticked value group needs
        // at least one valid bit.
        if (!g.key || (m_values[i] & g.all) != 0) return true;
    }
    return false;
}

// With a mask of 7, a ticked group storing 13 yields 5, since bit 3 has no box. The same group
// unticked yields 7.
int CConditionDlg::value_of(int i) const {
    const ConditionGroup& g = spec_.groups[static_cast<std::size_t>(i)];
    int bits = m_values[i] & g.all;
    // Not applied, or ticked without a value (only a hand-edited profile
    // holds that): every value.
    if (!(m_check >> i & 1) || bits == 0) return g.all;
    return bits;
}

// An unticked range comes out as 0 to 0. Ends entered the wrong way round are swapped here, 2400
// and 1600 giving 1600 to 2400, which is why on_ok accepts them in either order.
void CConditionDlg::range_of(int i, int& from, int& to) const {
    from = to = 0;
    if (!(m_check >> i & 1)) return;
    from = std::min(m_from[i], m_to[i]);
    to = std::max(m_from[i], m_to[i]);
}

// All four records are cleared first, then only the one belonging to this dialog is filled from
// the members. Call it again whenever the members change.
void CConditionDlg::build_records() {
    dist_ = {};
    age_ = {};
    bet_ = {};
    pace_ = {};
    switch (spec_.id) {
        case IDD_COND_DIST:
            range_of(0, dist_.distfrom, dist_.distto);
            dist_.surface = value_of(1);
            dist_.course = value_of(2);
            // No group of this dialog sets these two fields, so they are fixed at -1.
            dist_.inout = -1;
            dist_.turn = -1;
            break;
        case IDD_COND_AGE:
            age_.age = value_of(0);
            age_.classes = value_of(1);
            age_.weight = value_of(2);
            break;
        case IDD_COND_BET: {
            // Row i receives the range of group i in bet_spec; changing one order without the
            // other would put payouts under the wrong bet kind.
            int* pairs[8][2] = {{&bet_.winfrom, &bet_.winto},           {&bet_.placefrom, &bet_.placeto},
                                {&bet_.bracketfrom, &bet_.bracketto},   {&bet_.quinellafrom, &bet_.quinellato},
                                {&bet_.widefrom, &bet_.wideto},         {&bet_.exactafrom, &bet_.exactato},
                                {&bet_.triofrom, &bet_.trioto},         {&bet_.trifectafrom, &bet_.trifectato}};
            for (int i = 0; i < 8; ++i) range_of(i, *pairs[i][0], *pairs[i][1]);
            break;
        }
        default:
            pace_.pace = value_of(0);
            pace_.weather = value_of(1);
            pace_.going = value_of(2);
            break;
    }
}

// The pointer leads into the dialog object, so it is valid only as long as the dialog lives, and a
// later OK rewrites the record in place. Null means another kind of dialog or no condition in
// force.
tagKDetailRaceDistEtc* CConditionDlg::dist_record() { return spec_.id == IDD_COND_DIST && applies() ? &dist_ : nullptr; }
tagKDetailRaceAgeEtc* CConditionDlg::age_record() { return spec_.id == IDD_COND_AGE && applies() ? &age_ : nullptr; }
tagKDetailRaceBetEtc* CConditionDlg::bet_record() { return spec_.id == IDD_COND_BET && applies() ? &bet_ : nullptr; }
tagKDetailRacePaceEtc* CConditionDlg::pace_record() { return spec_.id == IDD_COND_PACE && applies() ? &pace_ : nullptr; }

bool CConditionDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    for (std::size_t i = 0; i < spec_.groups.size(); ++i) {
        const int g = static_cast<int>(i);
        const ConditionGroup& grp = spec_.groups[i];
        if (Button* b = button(group_id(g))) b->set_check(m_check >> i & 1);
        if (grp.key) {
            for (std::size_t k = 0; k < grp.values.size(); ++k)
                if (Button* b = button(value_id(g, static_cast<int>(k)))) b->set_check(m_values[i] >> k & 1);
        } else if (spec_.combos) {
            // The two combo ids are fixed, not offset by group, so a spec with combos can hold
            // only one range group.
            int ids[2] = {IDC_DIST_FROM, IDC_DIST_TO};
            int stored[2] = {m_from[i], m_to[i]};
            int defaults[2] = {grp.from_default, grp.to_default};
            for (int e = 0; e < 2; ++e) {
                ComboBox* cb = combo(ids[e]);
                if (!cb) continue;
                for (int d = dist_lo; d <= dist_hi; d += dist_step) cb->add_string(std::to_string(d));
                // A stored 1650 is not in the list, so the default end is selected instead.
                int at = cb->find_exact(std::to_string(stored[e]));
                if (at < 0) at = cb->find_exact(std::to_string(defaults[e]));
                cb->set_cur_sel(at);
            }
        } else {
            set_item_int(IDC_BET_FROM_FIRST + g, m_from[i]);
            set_item_int(IDC_BET_TO_FIRST + g, m_to[i]);
        }
        // Runs after the box has been set, because follow_group reads the button and not m_check.
        follow_group(g);
    }
    return true;
}

// Enables the controls of a group only while its box is ticked. Disabled controls keep their
// contents, and on_ok still reads them.
void CConditionDlg::follow_group(int g) {
    Button* box = button(group_id(g));
    bool on = box && box->check();
    const ConditionGroup& grp = spec_.groups[static_cast<std::size_t>(g)];
    if (grp.key) {
        for (std::size_t k = 0; k < grp.values.size(); ++k)
            if (Window* w = item(value_id(g, static_cast<int>(k)))) w->enable(on);
    } else if (spec_.combos) {
        for (int id : {IDC_DIST_FROM, IDC_DIST_TO})
            if (Window* w = item(id)) w->enable(on);
    } else {
        for (int id : {IDC_BET_FROM_FIRST + g, IDC_BET_TO_FIRST + g})
            if (Window* w = item(id)) w->enable(on);
    }
}

bool CConditionDlg::on_command(int id, int code, Handle control) {
    int g = id - IDC_GROUP_FIRST;
    if (code == bn::clicked && g >= 0 && g < static_cast<int>(spec_.groups.size())) {
        follow_group(g);
        return true;
    }
    return Dialog::on_command(id, code, control);
}

// Everything is collected in locals first. An early return leaves the dialog open with members,
// profile and records untouched.
void CConditionDlg::on_ok() {
    int check = 0;
    int vals[8] = {}, from[8] = {}, to[8] = {};
    // The payout edits first, each against its kind's range.
    if (!spec_.combos) {
        DataExchange dx(*this, true);
        for (std::size_t i = 0; i < spec_.groups.size() && !dx.failed(); ++i) {
            const ConditionGroup& grp = spec_.groups[i];
            if (grp.key) continue;
            const int g = static_cast<int>(i);
            ddx_text(dx, IDC_BET_FROM_FIRST + g, from[i]);
            // This check does not look at the group's box, so an unticked payout must also hold a
            // number within its limits.
            ddv_min_max_int(dx, from[i], grp.lo, grp.hi);
            if (dx.failed()) break;
            ddx_text(dx, IDC_BET_TO_FIRST + g, to[i]);
            ddv_min_max_int(dx, to[i], grp.lo, grp.hi);
        }
        if (dx.failed()) return;
    }
    for (std::size_t i = 0; i < spec_.groups.size(); ++i) {
        const int g = static_cast<int>(i);
        const ConditionGroup& grp = spec_.groups[i];
        Button* group_box = button(group_id(g));
        bool on = group_box && group_box->check();
        if (on) check |= 1 << i;
        if (grp.key) {
            // Ticks are gathered for unticked groups as well; boxes 0 and 2 give 5.
            for (std::size_t k = 0; k < grp.values.size(); ++k)
                if (Button* b = button(value_id(g, static_cast<int>(k))); b && b->check()) vals[i] |= 1 << k;
            // Keeps the rule that a ticked value group is never saved empty.
            if (on && vals[i] == 0) {
                box(this, grp.message, "", win::mb_ok | win::mb_iconwarning);
                if (group_box) group_box->set_focus();
                return;
            }
        } else if (spec_.combos) {
            ComboBox* f = combo(IDC_DIST_FROM);
            ComboBox* t = combo(IDC_DIST_TO);
            // Without a selection the index is negative and the default is used. The conversion
            // relies on the entries being the plain numbers added in on_init_dialog.
            from[i] = f && f->cur_sel() >= 0 ? std::stoi(f->text_at(f->cur_sel())) : grp.from_default;
            to[i] = t && t->cur_sel() >= 0 ? std::stoi(t->text_at(t->cur_sel())) : grp.to_default;
        }
    }
    // From here nothing can be refused. The members must be set before the next two calls, since
    // both the profile and the records are made from them.
    m_check = check;
    for (int i = 0; i < 8; ++i) {
        m_values[i] = vals[i];
        m_from[i] = from[i];
        m_to[i] = to[i];
    }
    write_profile();
    build_records();
    end_dialog(id::ok);
}
