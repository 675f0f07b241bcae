// The stable (trainer) condition page (197, tab 厩舎, Search\Stable).
#include <cstdio>
#include <new>

#include "search_parts.h"
#include "tfcore/KSearchStable.h"
#include "tfdesk/app.h"
#include "tfdesk/search_pages.h"
#include "tflogic/CBusyWnd.h"
#include "ui/controls.h"
#include "ui/ddx.h"

namespace tfdesk {

using namespace ui;
using namespace searchparts;

namespace {

// The constructor reads its keys from this profile section and validate_and_save writes them back
// to it, so a key renamed on one side loses the saved value.
constexpr const char* kSection = "Search\\Stable";
constexpr int kByBirth = static_cast<int>(0x80000000u);
// The lower bound as yyyymmdd. The constructor's clamp and the date picker's range both use it, so
// a birthday from the profile can be shown in the picker.
constexpr int kFirstBirthday = 19000101;

const Group kAge{1314,
                 "年　齢",
                 {{1315, "～３０歳", 0x4000},
                  {1316, "～３５歳", 0x8000},
                  {1317, "～４０歳", 0x10000},
                  {1318, "～４５歳", 0x20000},
                  {1319, "～５０歳", 0x40000},
                  {1320, "～５５歳", 0x80000},
                  {1321, "～６０歳", 0x100000},
                  {1322, "～６５歳", 0x200000},
                  {1323, "６６歳以上", static_cast<int>(0xFFC00000u)}},
                 "年齢を設定してください。",
                 -1};
const Group kBel{
    1324, "所　属", {{1325, "美浦", 3}, {1326, "栗東", 4}, {1327, "その他", 8}}, "所属を設定してください。", -1};
// The order is fixed by the mask: row i is bit i of m_rateMask. Row 0 keeps its values in m_win,
// m_winType and m_winMethod, and row i + 1 keeps its own in m_rate[i], m_rateType[i] and
// m_rateMethod[i]. A mask of 5, for example, switches on 勝利数 (bit 0) and 連対率 (bit 2, m_rate[1]).
const Row kRows[4] = {{1333, "勝利数", 2332, 4, "勝", 1515, 1516},
                      {1334, "勝率", 2333, 3, "％", 1517, 1518},
                      {1335, "連対率", 2334, 3, "％", 1519, 1520},
                      {1336, "複勝率", 2335, 3, "％", 1521, 1522}};
// Row i is bit i of m_prizeMask and element i of m_prize and m_prizeMethod. These rows have no
// period list, hence the 0 in that place, and on_init_dialog fills only their comparison list.
const Row kPrizes[3] = {{1337, "平地本賞金", 2336, 6, "万円", 0, 1523},
                        {1338, "障害本賞金", 2337, 6, "万円", 0, 1524},
                        {1339, "本賞金", 2338, 6, "万円", 0, 1525}};

// Built on the first call and kept for the life of the program, so the registration below and
// every page share the same template.
const DialogTemplate& stable_template() {
    static const DialogTemplate t = [] {
        using P = CStableSearchPage;
        DialogTemplate d = page_template(P::IDD);
        Layout l(d);
        l.label("調教師名", 6, 6);
        l.text(P::IDC_NAME, 44, 6, 136);
        l.list(P::IDC_MATCH, 184, 6, 56);
        int y = 24;
        l.check(kAge.header, kAge.header_text, 6, y);
        // Each radio call returns the x from which the next control is placed, so a longer caption
        // moves the birthday radio and the date field to the right.
        int x = l.radio(P::IDC_BY_AGE, "年齢別", 60, y, true) + 6;
        x = l.radio(P::IDC_BY_BIRTH, "生年月日", x, y, false) + 2;
        l.date(P::IDC_BIRTH, x, y, 80);
        y += 13;
        y += 12 * l.boxes(kAge.boxes, 60, y, 24) + 4;
        y += 12 * l.group(kBel, 6, y, 60, 30) + 6;
        for (const Row& r : kRows) {
            l.row(r, 6, y, 50);
            y += 15;
        }
        y += 2;
        // The rows start 11 units below the frame's top and take 14 each: 11 + 3 * 14 = 53, just
        // inside the height of 54. Another prize row needs a taller frame.
        l.frame("本年度賞金", 4, y, 296, 54);
        y += 11;
        for (const Row& r : kPrizes) {
            l.row(r, 10, y, 60);
            y += 14;
        }
        return d;
    }();
    return t;
}
// Must stay below the tables above: objects of one source file are initialized in the order of
// their definitions, and building the template reads kAge, kBel, kRows and kPrizes.
const TemplateRegistration registered(stable_template());

// Sets the enabled state of the age controls from the ticks now on the dialog. With the header off
// all of them are disabled; with it on, both radios are enabled and the chosen one decides between
// the age boxes and the date field. Only the enabled state changes, so ticks and date are still
// there when the user switches back.
void enable_age(Dialog& d) {
    bool on = d.button(kAge.header)->check();
    bool by_birth = d.button(CStableSearchPage::IDC_BY_BIRTH)->check();
    d.item(CStableSearchPage::IDC_BY_AGE)->enable(on);
    d.item(CStableSearchPage::IDC_BY_BIRTH)->enable(on);
    for (const Box& b : kAge.boxes) d.item(b.id)->enable(on && !by_birth);
    d.item(CStableSearchPage::IDC_BIRTH)->enable(on && by_birth);
}

}  // namespace

CStableSearchPage::CStableSearchPage() : CSearchPage(stable_template(), ck_stable) {
    m_name = profile_text(kSection, "name");
    m_method = in_list(profile_int(kSection, "method", 0), 4);
    m_age = profile_int(kSection, "age", 0) & (kAge.bits() | kByBirth);
    // Without a saved birthday today's date is used; a saved one is brought into the range from
    // 1900-01-01 to today.
    m_birthday = clamp_date(profile_int(kSection, "birthday", today()), kFirstBirthday, today());
    m_bel = profile_int(kSection, "bel", 0) & kBel.bits();
    // Four rows, so only the low four bits of the saved mask are kept.
    m_rateMask = profile_int(kSection, "rate", 0) & 15;
    m_win = profile_int(kSection, "win", 0);
    m_winType = in_list(profile_int(kSection, "wintype", 0), 2);
    m_winMethod = in_list(profile_int(kSection, "winmethod", 0), 4);
    for (int i = 0; i < 3; ++i) {
        // The numbered keys "rate1" to "rate3" and "prize1" to "prize3" hold the values; the bare
        // "rate" and "prize" hold the masks of the ticked rows.
        std::string n = std::to_string(i + 1);
        m_rate[i] = profile_int(kSection, ("rate" + n).c_str(), 0);
        m_rateType[i] = in_list(profile_int(kSection, ("ratetype" + n).c_str(), 0), 2);
        m_rateMethod[i] = in_list(profile_int(kSection, ("ratemethod" + n).c_str(), 0), 4);
        m_prize[i] = profile_int(kSection, ("prize" + n).c_str(), 0);
        m_prizeMethod[i] = in_list(profile_int(kSection, ("prizemethod" + n).c_str(), 0), 4);
    }
    m_prizeMask = profile_int(kSection, "prize", 0) & 7;
}

CStableSearchPage::~CStableSearchPage() { destroy(); }

// The lists are filled before the base class's initialization because do_data_exchange selects
// their items by index, and an empty list has no item to select. The check boxes and radios are
// not part of that exchange, so they are set from the masks afterwards.
bool CStableSearchPage::on_init_dialog() {
    fill(*this, IDC_MATCH, {match_items[0], match_items[1], match_items[2], match_items[3]});
    for (const Row& r : kRows) {
        fill(*this, r.period, {period_items[0], period_items[1]});
        fill(*this, r.compare, {compare_items[0], compare_items[1], compare_items[2], compare_items[3]});
        edit(r.edit)->set_limit(r.limit);
    }
    for (const Row& r : kPrizes) {
        fill(*this, r.compare, {compare_items[0], compare_items[1], compare_items[2], compare_items[3]});
        edit(r.edit)->set_limit(r.limit);
    }
    edit(IDC_NAME)->set_limit(34);
    DateTimePicker* birth = date_time(IDC_BIRTH);
    birth->set_format("yyyy年M月d日");
    birth->set_range(kFirstBirthday, today());
    Dialog::on_init_dialog();
    show_mask(*this, kAge, m_age);
    check_radio_button(IDC_BY_AGE, IDC_BY_BIRTH, (m_age & kByBirth) ? IDC_BY_BIRTH : IDC_BY_AGE);
    // Has to follow the two lines above, since it reads the header's tick and the radio from the
    // controls.
    enable_age(*this);
    show_mask(*this, kBel, m_bel);
    for (int i = 0; i < 4; ++i) show_row(*this, kRows[i], (m_rateMask >> i) & 1);
    for (int i = 0; i < 3; ++i) show_row(*this, kPrizes[i], (m_prizeMask >> i) & 1);
    return true;
}

// Carries the texts, numbers, list indexes and the date in both directions. Ticks are left out:
// on_init_dialog shows them and validate_and_save reads them.
void CStableSearchPage::do_data_exchange(DataExchange& dx) {
    ddx_text(dx, IDC_NAME, m_name);
    ddv_max_chars(dx, m_name, 34);
    ddx_cb_index(dx, IDC_MATCH, m_method);
    ddx_text(dx, kRows[0].edit, m_win);
    ddx_cb_index(dx, kRows[0].period, m_winType);
    ddx_cb_index(dx, kRows[0].compare, m_winMethod);
    for (int i = 0; i < 3; ++i) {
        ddx_text(dx, kRows[i + 1].edit, m_rate[i]);
        ddx_cb_index(dx, kRows[i + 1].period, m_rateType[i]);
        ddx_cb_index(dx, kRows[i + 1].compare, m_rateMethod[i]);
    }
    for (int i = 0; i < 3; ++i) {
        ddx_text(dx, kPrizes[i].edit, m_prize[i]);
        ddx_cb_index(dx, kPrizes[i].compare, m_prizeMethod[i]);
    }
    ddx_date(dx, IDC_BIRTH, m_birthday);
}

bool CStableSearchPage::on_command(int id, int code, Handle control) {
    if (code == bn::clicked) {
        if (id == kAge.header || id == IDC_BY_AGE || id == IDC_BY_BIRTH) {
            enable_age(*this);
            return true;
        }
        if (id == kBel.header) {
            enable_group(*this, kBel);
            return true;
        }
        // A row's box only enables or disables its row, and the click then still goes on to
        // Dialog::on_command, unlike the headers above, which end here with true.
        for (const Row& r : kRows)
            if (id == r.box) enable_row(*this, r);
        for (const Row& r : kPrizes)
            if (id == r.box) enable_row(*this, r);
    }
    return Dialog::on_command(id, code, control);
}

// Returns 1 when the conditions are accepted and saved, 0 when one is refused. Every check comes
// before the first profile write, so a refusal leaves the saved conditions as they were. The
// members of do_data_exchange are already overwritten by then, while the four masks still hold
// their former values.
int CStableSearchPage::validate_and_save() {
    if (!update_data(true)) return 0;
    int age = read_mask(*this, kAge);
    if (button(IDC_BY_BIRTH)->check()) age |= kByBirth;
    if ((age & 1) && !(age & kByBirth) && header_without_box(kAge, age & kAge.bits())) {
        refuse(kAge.refusal, kAge.boxes[0].id);
        return 0;
    }
    int bel = read_mask(*this, kBel);
    if (header_without_box(kBel, bel)) {
        refuse(kBel.refusal, kBel.boxes[0].id);
        return 0;
    }
    int rate_mask = 0;
    for (int i = 0; i < 4; ++i)
        if (row_on(*this, kRows[i])) rate_mask |= 1 << i;
    // Only a ticked row is checked. The number of an unticked one is stored as it stands, and
    // search_params passes 0 in its place.
    if ((rate_mask & 1) && (m_win < 0 || m_win > 9999)) {
        refuse("0 ～ 9999 までの整数を入力してください", kRows[0].edit);
        return 0;
    }
    // The shift by i + 1 skips the wins row: i = 1 tests bit 2, 連対率, and refuses at the edit of
    // kRows[2].
    for (int i = 0; i < 3; ++i)
        if ((rate_mask >> (i + 1)) & 1 && (m_rate[i] < 0 || m_rate[i] > 100)) {
            refuse("0 ～ 100 までの整数を入力してください", kRows[i + 1].edit);
            return 0;
        }
    int prize_mask = 0;
    for (int i = 0; i < 3; ++i)
        if (row_on(*this, kPrizes[i])) prize_mask |= 1 << i;
    if (!check_name(m_name, IDC_NAME, "調教師名")) return 0;
    m_age = age;
    m_bel = bel;
    m_rateMask = rate_mask;
    m_prizeMask = prize_mask;

    write_text(kSection, "name", m_name);
    write_int(kSection, "method", m_method);
    write_int(kSection, "age", m_age);
    write_int(kSection, "birthday", m_birthday);
    write_int(kSection, "bel", m_bel);
    write_int(kSection, "rate", m_rateMask);
    write_int(kSection, "win", m_win);
    write_int(kSection, "wintype", m_winType);
    write_int(kSection, "winmethod", m_winMethod);
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i + 1);
        write_int(kSection, ("rate" + n).c_str(), m_rate[i]);
        write_int(kSection, ("ratetype" + n).c_str(), m_rateType[i]);
        write_int(kSection, ("ratemethod" + n).c_str(), m_rateMethod[i]);
        write_int(kSection, ("prize" + n).c_str(), m_prize[i]);
        write_int(kSection, ("prizemethod" + n).c_str(), m_prizeMethod[i]);
    }
    write_int(kSection, "prize", m_prizeMask);
    return 1;
}

// The arguments of setparam after the name, in its order. At most one of age and birth carries a
// condition: age stays -1 when the birthday is used, birth stays 0 when the boxes are, and both
// keep these values when the age header is off.
std::array<int, 22> CStableSearchPage::search_params() const {
    int age = -1, birth = 0;
    if (m_age & 1) {
        if (m_age & kByBirth) birth = m_birthday;
        else age = group_value(kAge, m_age & kAge.bits());
    }
    // A row that is off passes zeros; prizes go in thousands of yen.
    auto on = [&](int mask, int i) { return ((mask >> i) & 1) != 0; };
    auto val = [&](int i, int v) { return on(m_rateMask, i) ? v : 0; };
    // The page holds units of ten thousand yen, hence the factor 10: 500万円 is passed as 5000.
    auto prize = [&](int i) { return on(m_prizeMask, i) ? m_prize[i] * 10 : 0; };
    auto prize_code = [&](int i) { return on(m_prizeMask, i) ? compare_code(m_prizeMethod[i]) : 0; };
    // All 22 values are plain ints, so two swapped entries would compile unnoticed; a change here
    // has to be matched in run_search's call.
    return {m_method + 1,
            group_value(kBel, m_bel),
            age,
            val(0, m_win),
            val(0, m_winType),
            val(0, compare_code(m_winMethod)),
            birth,
            prize(0),
            prize_code(0),
            prize(1),
            prize_code(1),
            prize(2),
            prize_code(2),
            val(1, m_rate[0]),
            val(1, m_rateType[0]),
            val(1, compare_code(m_rateMethod[0])),
            val(2, m_rate[1]),
            val(2, m_rateType[1]),
            val(2, compare_code(m_rateMethod[1])),
            val(3, m_rate[2]),
            val(3, m_rateType[2]),
            val(3, compare_code(m_rateMethod[2]))};
}

// Returns the number kept in hits_, or -1 when the search object cannot be made or setparam
// refuses, in which case hits_ keeps its earlier value. The search object is made on the first
// call and reused. A nonzero set_only sets the parameters without running the search and is itself
// taken as the result: run_search(25) returns 25.
int CStableSearchPage::run_search(int set_only) {
    std::unique_ptr<KSearchStable>& search = searches_.stable;
    if (!search) {
        DeskProgram* p = desk();
        if (p) search.reset(new (std::nothrow) KSearchStable(&p->m_db));
        if (!search) return -1;
    }
    std::array<int, 22> a = search_params();
    CBusyWnd busy(busy_owner());
    int r = search->setparam(m_name, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                             a[13], a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21]);
    if (r < 0) return -1;
    hits_ = set_only != 0 ? set_only : search->search();
    return hits_;
}

// Replaces the caller's lines with 13 fixed places: name, age or birthday, affiliation, wins,
// three rates (4 to 6) and three prizes (7 to 9). A condition that is off leaves its place empty
// instead of moving the others up, and the last three stay empty here.
void CStableSearchPage::get_summary_lines(std::vector<std::string>& lines) {
    lines.assign(13, std::string());
    char b[512];
    if (!m_name.empty()) {
        std::snprintf(b, sizeof b, " '%s' %s", m_name.c_str(), match_items[in_list(m_method, 4)]);
        lines[0] = b;
    }
    if (m_age & 1) {
        if (m_age & kByBirth) {
            // Splits yyyymmdd by division: 19650412 gives 1965, then 196504 % 100 = 4, then 12,
            // shown as " 1965年 4月12日生".
            std::snprintf(b, sizeof b, " %d年%2d月%2d日生", m_birthday / 10000, m_birthday / 100 % 100,
                          m_birthday % 100);
            lines[1] = b;
        } else {
            lines[1] = group_text(kAge, m_age & kAge.bits());
        }
    }
    lines[2] = group_text(kBel, m_bel);
    if (m_rateMask & 1) {
        std::snprintf(b, sizeof b, " %s %d勝%s", period_items[in_list(m_winType, 2)], m_win, compare_text(m_winMethod));
        lines[3] = b;
    }
    for (int i = 0; i < 3; ++i) {
        if (!((m_rateMask >> (i + 1)) & 1)) continue;
        std::snprintf(b, sizeof b, " %s %d％%s", period_items[in_list(m_rateType[i], 2)], m_rate[i],
                      compare_text(m_rateMethod[i]));
        lines[static_cast<size_t>(4 + i)] = b;
    }
    for (int i = 0; i < 3; ++i) {
        if (!((m_prizeMask >> i) & 1)) continue;
        // The amount is shown as entered, in 万円, without the factor 10 that search_params applies.
        std::snprintf(b, sizeof b, " %d万円%s", m_prize[i], compare_text(m_prizeMethod[i]));
        lines[static_cast<size_t>(7 + i)] = b;
    }
}

}  // namespace tfdesk
