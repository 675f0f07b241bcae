// The horse condition page (194, tab 競走馬, Search\Horse).
#include <cstdio>
#include <new>

#include "search_parts.h"
#include "tfcore/KSearchHorse.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/search/name_lists.h"
#include "tfdesk/search/search_pages.h"
#include "tflogic/CBusyWnd.h"
#include "ui/controls.h"
#include "ui/ddx.h"

namespace tfdesk {

using namespace ui;
using namespace searchparts;

namespace {

constexpr const char* kSection = "Search\\Horse";

const Group kSex{1314, "性　別", {{1315, "牡", 1}, {1316, "牝", 2}, {1317, "セン", 4}}, "性別を設定してください。", -1};
const Group kBel{1318,
                 "所　属",
                 {{1319, "美浦北", 1}, {1320, "美浦南", 2}, {1321, "栗東", 4}, {1322, "その他", 8}},
                 "所属を設定してください。",
                 -1};
// The ages from 2 to 8 take bits 0 to 6. The last box is -128, which is every bit from 7 up, so
// all eight boxes together give 127 + -128 = -1.
const Group kAge{1323,
                 "年　齢",
                 {{1324, "２歳", 1},
                  {1325, "３歳", 2},
                  {1326, "４歳", 4},
                  {1327, "５歳", 8},
                  {1328, "６歳", 16},
                  {1329, "７歳", 32},
                  {1330, "８歳", 64},
                  {1331, "９歳以上", -128}},
                 "年齢を設定してください。",
                 -1};
const Group kCol{1332,
                 "毛　色",
                 {{1333, "栗", 1},
                  {1334, "栃栗", 2},
                  {1335, "鹿", 4},
                  {1336, "黒鹿", 8},
                  {1337, "青鹿", 16},
                  {1338, "青", 32},
                  {1339, "芦", 64},
                  {1340, "その他", 128}},
                 "毛色を設定してください。",
                 -1};
// The first box has the highest value, 128, so the order on the page is not the order of the bits.
const Group kSym{1341,
                 "馬記号",
                 {{1342, "なし", 128},
                  {1343, "○抽", 1},
                  {1344, "○父", 2},
                  {1345, "○市", 4},
                  {1346, "○地", 8},
                  {1347, "○外", 16},
                  {1348, "□地", 32},
                  {1349, "□外", 64}},
                 "馬記号を設定してください。",
                 -1};
const Group* const kGroups[] = {&kSex, &kAge, &kCol, &kBel, &kSym};  // the order of condition_lines 1 to 5

const Row kRates[3] = {{1350, "勝率", 2332, 3, "％", 0, 1515},
                       {1351, "連対率", 2333, 3, "％", 0, 1516},
                       {1352, "複勝率", 2334, 3, "％", 0, 1517}};
// A row's index is also its bit in m_prizeMask and its place in m_prize and m_prizeMethod.
const Row kPrizes[4] = {{1353, "本賞金", 2335, 6, "万円", 0, 1518},
                        {1354, "獲得賞金", 2336, 6, "万円", 0, 1519},
                        {1355, "障害本賞金", 2337, 6, "万円", 0, 1520},
                        {1356, "障害獲得賞金", 2338, 6, "万円", 0, 1521}};

struct NameField {
    int edit, button;
    const char* label;
    const char* profile;
};
const NameField kNames[6] = {{2339, 1200, "父馬", "father"},  {2340, 1201, "母馬", "mother"},
                             {2341, 1202, "厩舎", "stable"},  {2342, 1203, "馬主", "owner"},
                             {2343, 1204, "生産地", "breed"}, {2344, 1205, "生産者", "breeder"}};

const DialogTemplate& horse_template() {
    static const DialogTemplate t = [] {
        DialogTemplate d = page_template(CSearchHorsePg::IDD);
        Layout l(d);
        l.label("馬名", 6, 6);
        l.text(CSearchHorsePg::IDC_NAME, 30, 6, 150);
        l.list(CSearchHorsePg::IDC_MATCH, 184, 6, 56);
        int y = 24;
        // The group call returns how many lines the boxes took, at 12 units each, so a group that
        // wraps pushes everything below it down.
        for (const Group* g : {&kSex, &kBel, &kAge, &kCol, &kSym}) y += 12 * l.group(*g, 6, y, 56, 24) + 2;
        y += 4;
        for (const Row& r : kRates) {
            l.row(r, 6, y, 56);
            y += 15;
        }
        y += 2;
        l.frame("賞　金", 4, y, 296, 67);
        y += 11;
        for (const Row& r : kPrizes) {
            l.row(r, 10, y, 70);
            y += 14;
        }
        y += 9;
        for (int i = 0; i < 6; ++i) {
            // Names 0 to 2 fill the left column and 3 to 5 the right. Index 4 gives x = 156 and
            // the second line, y + 16.
            int x = i < 3 ? 6 : 156, row = y + (i % 3) * 16;
            l.label(kNames[i].label, x, row, 28);
            l.text(kNames[i].edit, x + 28, row, 100);
            l.button(kNames[i].button, "...", x + 130, row, 14);
        }
        return d;
    }();
    return t;
}
const TemplateRegistration registered(horse_template());

}  // namespace

CSearchHorsePg::CSearchHorsePg() : CEquineSearchPage(horse_template(), ck_horse, Shape{kSection, kRates}) {
    const char* prize_keys[] = {"prize1", "prize2", "prize3", "prize4"};
    const char* prize_methods[] = {"prizemethod1", "prizemethod2", "prizemethod3", "prizemethod4"};
    for (int i = 0; i < 4; ++i) {
        m_prize[i] = profile_int(kSection, prize_keys[i], 0);
        m_prizeMethod[i] = in_list(profile_int(kSection, prize_methods[i], 0), 4);
    }
    // The names are loaded in table order, so each index of m_names matches the edit field of the
    // same index.
    for (int i = 0; i < 6; ++i) m_names[i] = profile_text(kSection, kNames[i].profile);
    // Bits the controls do not have are dropped.
    m_sex = profile_int(kSection, "sex", 0) & kSex.bits();
    m_age = profile_int(kSection, "age", 0) & kAge.bits();
    m_col = profile_int(kSection, "col", 0) & kCol.bits();
    m_bel = profile_int(kSection, "bel", 0) & kBel.bits();
    m_sym = profile_int(kSection, "sym", 0) & kSym.bits();
    // Four rows, four bits: a stored 21 becomes 5, which turns on rows 0 and 2.
    m_prizeMask = profile_int(kSection, "prize", 0) & 15;
}

CSearchHorsePg::~CSearchHorsePg() { destroy(); }

// The lists and limits of this page are set before the base call, and the base does the same for
// its own fields. The masks are shown only afterwards, when the controls have their stored values.
bool CSearchHorsePg::on_init_dialog() {
    for (const Row& r : kPrizes)
        fill(*this, r.compare, {compare_items[0], compare_items[1], compare_items[2], compare_items[3]});
    for (const NameField& n : kNames) edit(n.edit)->set_limit(34);
    for (const Row& r : kPrizes) edit(r.edit)->set_limit(r.limit);
    CEquineSearchPage::on_init_dialog();
    show_mask(*this, kSex, m_sex);
    show_mask(*this, kBel, m_bel);
    show_mask(*this, kAge, m_age);
    show_mask(*this, kCol, m_col);
    show_mask(*this, kSym, m_sym);
    for (int i = 0; i < 4; ++i) show_row(*this, kPrizes[i], (m_prizeMask >> i) & 1);
    return true;
}

// This moves numbers and names but no masks; the state of the boxes is read separately in
// check_and_store.
void CSearchHorsePg::do_data_exchange(DataExchange& dx) {
    CEquineSearchPage::do_data_exchange(dx);
    for (int i = 0; i < 4; ++i) {
        ddx_text(dx, kPrizes[i].edit, m_prize[i]);
        ddx_cb_index(dx, kPrizes[i].compare, m_prizeMethod[i]);
    }
    for (int i = 0; i < 6; ++i) {
        ddx_text(dx, kNames[i].edit, m_names[i]);
        ddv_max_chars(dx, m_names[i], 34);
    }
}

// Header clicks and name buttons end here. A click on a prize box goes on to the base class, which
// looks for its rate rows.
bool CSearchHorsePg::on_command(int id, int code, Handle control) {
    if (code == bn::clicked) {
        for (const Group* g : kGroups)
            if (id == g->header) {
                enable_group(*this, *g);
                return true;
            }
        for (const Row& r : kPrizes)
            if (id == r.box) enable_row(*this, r);
        for (int i = 0; i < 6; ++i) {
            if (id != kNames[i].button) continue;
            std::string name;
            bool chosen = false;
            // The cases follow the order of kNames; the last one, the breeder, is the default.
            switch (i) {
            case 0: chosen = pick<CSireListDlg>(this, name); break;
            case 1: chosen = pick<CHorseDamListDlg>(this, name); break;
            case 2: chosen = pick<CStableListDlg>(this, name); break;
            case 3: chosen = pick<COwnerListDlg>(this, name); break;
            case 4: chosen = pick<CAreaListDlg>(this, name); break;
            default: chosen = pick<CBreederListDlg>(this, name); break;
            }
            // The chosen name goes only into the edit field and reaches m_names at the next
            // update_data(true). If nothing was chosen, the typed text stays.
            if (chosen) set_item_text(kNames[i].edit, name);
            return true;
        }
    }
    return CEquineSearchPage::on_command(id, code, control);
}

// All checks come first, and only then are the masks and the profile written. update_data has by
// then already replaced the numbers and names, so after a refusal those members hold the new input
// while the masks still hold the old.
bool CSearchHorsePg::check_and_store() {
    if (!update_data(true)) return false;
    // masks and order run in parallel: the value read for order[i] is stored through masks[i], so
    // both lists must keep the same sequence.
    int* masks[] = {&m_sex, &m_bel, &m_age, &m_col, &m_sym};
    const Group* order[] = {&kSex, &kBel, &kAge, &kCol, &kSym};
    int read[5];
    for (int i = 0; i < 5; ++i) {
        read[i] = read_mask(*this, *order[i]);
        if (header_without_box(*order[i], read[i])) {
            // Each group brings its own message, and the group's first box is passed along as the
            // control concerned.
            refuse(order[i]->refusal, order[i]->boxes[0].id);
            return false;
        }
    }
    int rate_mask = 0;
    // The rates are read into a local, so a later refusal of a name leaves m_rateMask unchanged.
    if (!read_rates(rate_mask)) return false;
    int prize_mask = 0;
    for (int i = 0; i < 4; ++i)
        if (row_on(*this, kPrizes[i])) prize_mask |= 1 << i;
    // Names go to the search as typed, less blanks at either end; a name the
    // search would take for terms of its own is refused here.
    if (!check_name(m_name, IDC_NAME, "馬名")) return false;
    for (int i = 0; i < 6; ++i)
        if (!check_name(m_names[i], kNames[i].edit, kNames[i].label)) return false;
    for (int i = 0; i < 5; ++i) *masks[i] = read[i];
    m_rateMask = rate_mask;
    m_prizeMask = prize_mask;

    // Covers the name, method and rate rows; the rate mask is written separately at the end, after
    // m_rateMask has its new value.
    write_rates();
    const char* prize_keys[] = {"prize1", "prize2", "prize3", "prize4"};
    const char* prize_methods[] = {"prizemethod1", "prizemethod2", "prizemethod3", "prizemethod4"};
    for (int i = 0; i < 4; ++i) {
        write_int(kSection, prize_keys[i], m_prize[i]);
        write_int(kSection, prize_methods[i], m_prizeMethod[i]);
    }
    for (int i = 0; i < 6; ++i) write_text(kSection, kNames[i].profile, m_names[i]);
    write_int(kSection, "sex", m_sex);
    write_int(kSection, "age", m_age);
    write_int(kSection, "col", m_col);
    write_int(kSection, "bel", m_bel);
    write_int(kSection, "sym", m_sym);
    write_int(kSection, "prize", m_prizeMask);
    write_int(kSection, "rate", m_rateMask);
    return true;
}

// With flag 0 this sets the conditions and searches; any other flag only sets them. Returns -1 on
// failure and then leaves hits_ alone.
int CSearchHorsePg::prepare_search(int flag) {
    std::unique_ptr<KSearchHorse>& search = searches_.horse;
    if (!search) {
        DeskProgram* p = desk();
        if (p) search.reset(new (std::nothrow) KSearchHorse(&p->m_db));
        if (!search) return -1;
    }
    // A row that is off sends 0 both as value and as comparison, whatever its fields hold. With
    // m_prizeMask 5, prizes 0 and 2 go out and 1 and 3 are sent as zeros.
    auto value = [](int mask, int bit, int v) { return (mask >> bit) & 1 ? v : 0; };
    auto code = [&](int mask, int bit, int method) { return (mask >> bit) & 1 ? compare_code(method) : 0; };
    int r;
    {
        CBusyWnd busy(busy_owner());
        // The arguments go by position. Prizes are sent as typed, in 万円, without the factor of ten
        // that the stable page applies.
        r = search->setparam(m_name, m_method + 1, group_value(kSex, m_sex), group_value(kAge, m_age),
                             group_value(kCol, m_col), group_value(kBel, m_bel), group_value(kSym, m_sym),
                             value(m_prizeMask, 0, m_prize[0]), code(m_prizeMask, 0, m_prizeMethod[0]),
                             value(m_prizeMask, 1, m_prize[1]), code(m_prizeMask, 1, m_prizeMethod[1]),
                             value(m_prizeMask, 2, m_prize[2]), code(m_prizeMask, 2, m_prizeMethod[2]),
                             value(m_prizeMask, 3, m_prize[3]), code(m_prizeMask, 3, m_prizeMethod[3]), 0, 0, 0, 0,
                             rate_value(0), rate_code(0), rate_value(1), rate_code(1), rate_value(2), rate_code(2),
                             m_names[0], m_names[1], m_names[2], m_names[3], m_names[4], m_names[5]);
        // The search runs only on conditions that setparam accepted; otherwise r keeps its
        // negative result.
        if (r >= 0 && flag == 0) r = search->search();
    }
    if (r < 0) return -1;
    // Without a search there is no count, so 1 stands in for it whatever the value of flag.
    hits_ = flag ? 1 : r;
    return hits_;
}

void CSearchHorsePg::condition_lines(std::vector<std::string>& lines) {
    // The 19 lines are the name (0), the groups (1 to 5), the rates (6 to 8), the prizes (9 to 12)
    // and the names (13 to 18). They must be sized before equine_lines, which writes by index.
    lines.assign(19, std::string());
    equine_lines(lines);
    lines[1] = group_text(kSex, m_sex);
    lines[2] = group_text(kAge, m_age);
    lines[3] = group_text(kCol, m_col);
    lines[4] = group_text(kBel, m_bel);
    lines[5] = group_text(kSym, m_sym);
    char b[512];
    for (int i = 0; i < 4; ++i) {
        if (!((m_prizeMask >> i) & 1)) continue;
        std::snprintf(b, sizeof b, " %d万円%s", m_prize[i], compare_text(m_prizeMethod[i]));
        lines[static_cast<size_t>(9 + i)] = b;
    }
    // These lines are written without a test, so an empty name gives a line of one blank and not
    // an empty one.
    for (int i = 0; i < 6; ++i) lines[static_cast<size_t>(13 + i)] = " " + m_names[i];
}

}  // namespace tfdesk
