// The sire condition page (195, tab 種牡馬, Search\Sire).
#include <cstdio>
#include <new>

#include "search_parts.h"
#include "tfcore/KSearchEntity.h"
#include "tfcore/KSearchSire.h"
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

// Lets the user search stallions by age or birth year, coat colour, aptitudes, produce rates and
// names, and runs that search. The constant groups and rows drive the dialog layout as well as the
// reading, checking and showing of the controls. The constructor loads the last conditions from
// the profile, on_init_dialog puts them into the controls, and check_and_store reads them back,
// refuses bad ones and saves the rest. prepare_search and condition_lines work from the stored
// members, so check_and_store has to run first for them to see what the user entered.
constexpr const char* kSection = "Search\\Sire";
// Bit 31 of the age mask: set when the birth year is chosen instead of the age boxes. It shares
// m_age with the header's bit 0, so test it with & and not by comparing the whole mask.
constexpr int kByYear = static_cast<int>(0x80000000u);

// Each value is one bit per year of age, two to the power of age minus 2: 6 gives 16, 13 gives
// 2048. The last, -4096, has bit 12 and all higher bits set, so it takes in 14 and every older
// age.
const Group kAge{1314,
                 "年　齢",
                 {{1315, "６歳", 16},
                  {1316, "７歳", 32},
                  {1317, "８歳", 64},
                  {1318, "９歳", 128},
                  {1319, "10歳", 256},
                  {1320, "11歳", 512},
                  {1321, "12歳", 1024},
                  {1322, "13歳", 2048},
                  {1323, "14歳以上", -4096}},
                 "年齢を設定してください。",
                 -1};
const Group kCol{1324,
                 "毛　色",
                 {{1325, "栗", 1},
                  {1326, "栃栗", 2},
                  {1327, "鹿", 4},
                  {1328, "黒鹿", 8},
                  {1329, "青鹿", 16},
                  {1330, "青", 32},
                  {1331, "芦", 64},
                  {1332, "その他", 128}},
                 "毛色を設定してください。",
                 -1};
const Group kDist{
    1333, "距離適性", {{1334, "短", 1}, {1335, "中", 2}, {1336, "長", 4}}, "距離適性を設定してください。", -1};
const Group kDirt{
    1337, "ダート巧拙", {{1338, "◎", 1}, {1339, "○", 2}, {1340, "△", 4}}, "ダート巧拙を設定してください。", -1};
const Group kOmo{
    1341, "重馬場巧拙", {{1342, "◎", 1}, {1343, "○", 2}, {1344, "△", 4}}, "重馬場巧拙を設定してください。", -1};

// prepare_search passes the rates by index, 0 to 2, so the order here must match the order of
// setparam's arguments.
const Row kRates[3] = {{1345, "本年度産駒勝率", 2332, 3, "％", 0, 1515},
                       {1346, "本年度産駒連対率", 2333, 3, "％", 0, 1516},
                       {1347, "本年度産駒複勝率", 2334, 3, "％", 0, 1517}};

// today() is a yyyymmdd number, so 20150101 gives 2015.
int this_year() { return today() / 10000; }

// Built on the first call and kept for the life of the program, since callers hold a reference. y
// runs down the page: boxes and group return the number of rows they used, and each row takes 12
// units.
const DialogTemplate& sire_template() {
    static const DialogTemplate t = [] {
        using P = CSearchSirePg;
        DialogTemplate d = page_template(P::IDD);
        Layout l(d);
        l.label("馬名", 6, 6);
        l.text(P::IDC_NAME, 30, 6, 150);
        l.list(P::IDC_MATCH, 184, 6, 56);
        int y = 24;
        l.check(kAge.header, kAge.header_text, 6, y);
        int x = l.radio(P::IDC_BY_AGE, "年齢別", 60, y, true) + 6;
        x = l.radio(P::IDC_BY_YEAR, "生年", x, y, false) + 2;
        l.date(P::IDC_YEAR, x, y, 46);
        y += 13;
        y += 12 * l.boxes(kAge.boxes, 60, y, 24) + 4;
        y += 12 * l.group(kCol, 6, y, 60, 24) + 2;
        for (const Group* g : {&kDist, &kDirt, &kOmo}) {
            y += 12 * l.group(*g, 6, y, 60, 24) + 2;
        }
        y += 4;
        for (const Row& r : kRates) {
            l.row(r, 6, y, 84);
            y += 15;
        }
        y += 6;
        const char* labels[] = {"父馬", "母馬", "産地"};
        int edits[] = {P::IDC_FATHER, P::IDC_MOTHER, P::IDC_BREED};
        int buttons[] = {P::IDC_PICK_FATHER, P::IDC_PICK_MOTHER, P::IDC_PICK_BREED};
        // The three arrays run in parallel: one index ties a label to its edit and its pick
        // button.
        for (int i = 0; i < 3; ++i) {
            l.label(labels[i], 6, y, 26);
            l.text(edits[i], 32, y, 150, true);
            l.button(buttons[i], "...", 184, y, 14);
            y += 16;
        }
        return d;
    }();
    return t;
}
// Objects in one file are initialised in the order they are defined, so this must stay below the
// groups and rows that the template reads.
const TemplateRegistration registered(sire_template());

}  // namespace

CSearchSirePg::CSearchSirePg() : CEquineSearchPage(sire_template(), ck_sire, Shape{kSection, kRates}) {
    m_father = profile_text(kSection, "father");
    m_mother = profile_text(kSection, "mother");
    m_breed = profile_text(kSection, "breed");
    m_year = profile_int(kSection, "year", this_year());
    // A stored year the picker could not show, such as 1899 or one still to come, gives way to
    // this year.
    if (m_year < 1900 || m_year > this_year()) m_year = this_year();
    // The & drops stored bits that belong to no control. kByYear is let through separately because
    // it comes from the radios, not from the group.
    m_age = profile_int(kSection, "age", 0) & (kAge.bits() | kByYear);
    m_col = profile_int(kSection, "col", 0) & kCol.bits();
    m_dist = profile_int(kSection, "dist", 0) & kDist.bits();
    m_dirt = profile_int(kSection, "dirt", 0) & kDirt.bits();
    m_omo = profile_int(kSection, "omo", 0) & kOmo.bits();
}

CSearchSirePg::~CSearchSirePg() { destroy(); }

namespace {

// The age group's controls: radios with the header, the boxes or the picker
// by the radio.
void enable_age(Dialog& d) {
    // With the header off everything below it is disabled; with it on, either the boxes or the
    // year picker is live, never both.
    bool on = d.button(kAge.header)->check();
    bool by_year = d.button(CSearchSirePg::IDC_BY_YEAR)->check();
    d.item(CSearchSirePg::IDC_BY_AGE)->enable(on);
    d.item(CSearchSirePg::IDC_BY_YEAR)->enable(on);
    for (const Box& b : kAge.boxes) d.item(b.id)->enable(on && !by_year);
    d.item(CSearchSirePg::IDC_YEAR)->enable(on && by_year);
}

}  // namespace

bool CSearchSirePg::on_init_dialog() {
    for (int id : {IDC_FATHER, IDC_MOTHER, IDC_BREED}) edit(id)->set_limit(34);
    DateTimePicker* year = date_time(IDC_YEAR);
    year->set_format("yyyy年");
    year->set_range(19000101, today());
    CEquineSearchPage::on_init_dialog();
    show_mask(*this, kAge, m_age);
    // The radio and the header must be set before enable_age, which reads its state from the
    // controls and not from m_age.
    check_radio_button(IDC_BY_AGE, IDC_BY_YEAR, (m_age & kByYear) ? IDC_BY_YEAR : IDC_BY_AGE);
    enable_age(*this);
    show_mask(*this, kCol, m_col);
    show_mask(*this, kDist, m_dist);
    show_mask(*this, kDirt, m_dirt);
    show_mask(*this, kOmo, m_omo);
    return true;
}

void CSearchSirePg::do_data_exchange(DataExchange& dx) {
    CEquineSearchPage::do_data_exchange(dx);
    ddx_text(dx, IDC_FATHER, m_father);
    ddv_max_chars(dx, m_father, 34);
    ddx_text(dx, IDC_MOTHER, m_mother);
    ddv_max_chars(dx, m_mother, 34);
    ddx_text(dx, IDC_BREED, m_breed);
    ddv_max_chars(dx, m_breed, 34);
    // The picker works on whole dates, so the year travels as 1 January: 2015 becomes 20150101,
    // and dividing by 10000 on saving drops month and day. 1 January is never later than today, so
    // the current year stays within the picker's range.
    int date = m_year * 10000 + 101;
    ddx_date(dx, IDC_YEAR, date);
    if (dx.saving()) m_year = date / 10000;
}

LResult CSearchSirePg::window_proc(Message m, WParam w, LParam l) {
    // A read-only edit asks for its colours with the message for static controls, so the sender's
    // handle is compared to find the three. Any other control gets the base page's colours.
    if (m == msg::ctl_color_static) {
        // The three name edits show as edits, though read-only.
        for (int id : {IDC_FATHER, IDC_MOTHER, IDC_BREED}) {
            Window* e = item(id);
            if (e && static_cast<Handle>(l) == e->handle()) {
                auto* c = reinterpret_cast<CtlColor*>(w);
                c->text = sys_color(syscolor::window_text);
                c->background = sys_color(syscolor::window);
                return 1;
            }
        }
    }
    return CEquineSearchPage::window_proc(m, w, l);
}

bool CSearchSirePg::on_command(int id, int code, Handle control) {
    if (code == bn::clicked) {
        // The age group can't use enable_group like the others, as its controls depend on the
        // radios as well as on the header.
        if (id == kAge.header || id == IDC_BY_AGE || id == IDC_BY_YEAR) {
            enable_age(*this);
            return true;
        }
        for (const Group* g : {&kCol, &kDist, &kDirt, &kOmo})
            if (id == g->header) {
                enable_group(*this, *g);
                return true;
            }
        std::string name;
        // The picked name goes into the edit only; the member follows when check_and_store
        // exchanges the data. The click is then still passed on to the base page.
        if (id == IDC_PICK_FATHER && pick<CSireSireListDlg>(this, name)) set_item_text(IDC_FATHER, name);
        if (id == IDC_PICK_MOTHER && pick<CSireDamListDlg>(this, name)) set_item_text(IDC_MOTHER, name);
        if (id == IDC_PICK_BREED && pick<CAreaListDlg>(this, name)) set_item_text(IDC_BREED, name);
    }
    return CEquineSearchPage::on_command(id, code, control);
}

// The masks stay in locals until every check has passed, so a refusal leaves the stored masks and
// the profile as they were. The names and the year are taken over at once by update_data.
bool CSearchSirePg::check_and_store() {
    if (!update_data(true)) return false;
    int age = read_mask(*this, kAge);
    // Kept even when the header is off, so the choice of radio comes back the next time the page
    // opens.
    if (button(IDC_BY_YEAR)->check()) age |= kByYear;
    // Boxes are required only when searching by age; by birth year the picker always supplies a
    // value.
    if ((age & 1) && !(age & kByYear) && header_without_box(kAge, age & kAge.bits())) {
        refuse(kAge.refusal, kAge.boxes[0].id);
        return false;
    }
    int col = read_mask(*this, kCol), dist = read_mask(*this, kDist), dirt = read_mask(*this, kDirt),
        omo = read_mask(*this, kOmo);
    const std::pair<const Group*, int> groups[] = {{&kCol, col}, {&kDist, dist}, {&kDirt, dirt}, {&kOmo, omo}};
    for (const auto& [g, mask] : groups)
        if (header_without_box(*g, mask)) {
            refuse(g->refusal, g->boxes[0].id);
            return false;
        }
    int rate_mask = 0;
    if (!read_rates(rate_mask)) return false;
    if (!check_name(m_name, IDC_NAME, "馬名") || !check_name(m_father, IDC_FATHER, "父馬") ||
        !check_name(m_mother, IDC_MOTHER, "母馬") || !check_name(m_breed, IDC_BREED, "産地"))
        return false;
    // An area the code table lacks would find nothing and say nothing.
    if (!m_breed.empty() && entitysearch::birthplace_code(m_breed) < 0) {
        refuse("生産地が見つかりません。一覧から選んでください。", IDC_BREED);
        return false;
    }
    m_age = age;
    m_col = col;
    m_dist = dist;
    m_dirt = dirt;
    m_omo = omo;
    m_rateMask = rate_mask;

    write_rates();
    write_text(kSection, "father", m_father);
    write_text(kSection, "mother", m_mother);
    write_text(kSection, "breed", m_breed);
    write_int(kSection, "year", m_year);
    write_int(kSection, "age", m_age);
    write_int(kSection, "col", m_col);
    write_int(kSection, "dist", m_dist);
    write_int(kSection, "dirt", m_dirt);
    write_int(kSection, "omo", m_omo);
    write_int(kSection, "rate", m_rateMask);
    return true;
}

// Returns -1 on failure. With flag 0 it runs the search and returns its result; with any other
// flag it only sets the parameters and returns 1. The search object is made on first use and
// reused afterwards.
int CSearchSirePg::prepare_search(int flag) {
    std::unique_ptr<KSearchSire>& search = searches_.sire;
    if (!search) {
        DeskProgram* p = desk();
        if (p) search.reset(new (std::nothrow) KSearchSire(&p->m_db));
        if (!search) return -1;
    }
    // These stand for no age condition. At most one changes: birth year 2015 gives age -1 and year
    // 2015, while ticked boxes give their combined value and year 0.
    int age = -1, year = 0;
    if (m_age & 1) {
        if (m_age & kByYear) year = m_year;
        else age = group_value(kAge, m_age & kAge.bits());
    }
    int r;
    {
        // The inner block limits the busy window to these two calls. A negative result from
        // setparam skips the search.
        CBusyWnd busy(busy_owner());
        r = search->setparam(m_name, m_method + 1, age, group_value(kDist, m_dist), group_value(kDirt, m_dirt),
                             group_value(kOmo, m_omo), group_value(kCol, m_col), year, rate_value(0), rate_code(0),
                             rate_value(1), rate_code(1), rate_value(2), rate_code(2), m_father, m_mother, m_breed);
        if (r >= 0 && flag == 0) r = search->search();
    }
    if (r < 0) return -1;
    hits_ = flag ? 1 : r;
    return hits_;
}

void CSearchSirePg::condition_lines(std::vector<std::string>& lines) {
    lines.assign(12, std::string());
    equine_lines(lines);
    char b[512];
    if (m_age & 1) {
        if (m_age & kByYear) {
            std::snprintf(b, sizeof b, " %d年生", m_year);
            lines[1] = b;
        } else {
            lines[1] = group_text(kAge, m_age & kAge.bits());
        }
    }
    lines[2] = group_text(kCol, m_col);
    lines[3] = group_text(kDist, m_dist);
    lines[4] = group_text(kDirt, m_dirt);
    lines[5] = group_text(kOmo, m_omo);
    lines[9] = " " + m_father;
    lines[10] = " " + m_mother;
    lines[11] = " " + m_breed;
}

}  // namespace tfdesk
