// What the jockey and stable condition pages share.
#include <cstdio>

#include "search_parts.h"
#include "tfdesk/search/search_pages.h"
#include "ui/controls.h"
#include "ui/ddx.h"

namespace tfdesk {

using namespace ui;
using namespace searchparts;

namespace {

// Keeps the conditions common to the person pages and moves them between profile, controls, search
// arguments and text. The derived page hands in a Shape with its profile section and its age and
// bel groups, and the methods here reach those groups through it. On saving, the derived page runs
// the data exchange, calls read_age, read_bel and read_rows, puts the resulting masks into the
// members and then calls write_person. age_params and person_lines read only the members, so they
// reflect what was last put there.
constexpr int kByBirth = static_cast<int>(0x80000000u);
// The birth-date picker's first day; its last is today.
constexpr int kFirstBirthday = 19000101;

}  // namespace

// Masks, list indexes and the date are brought into range on loading, because the profile can hold
// any number. The win, rate and prize numbers are taken as stored; read_rows checks the win and
// rate numbers when the page is saved. The groups that shape points to must outlive the page.
CPersonSearchPage::CPersonSearchPage(const DialogTemplate& t, int kind, const Shape& shape)
    : CSearchPage(t, kind), shape_(shape) {
    const char* section = shape_.section;
    m_name = profile_text(section, "name");
    m_method = in_list(profile_int(section, "method", 0), 4);
    // The birth-date choice shares this int with the age group's mask. Six boxes and a header use
    // bits 0 to 6, so bit 31 is free. Header plus birth date is stored as the negative number
    // -2147483647, and bits() strips the flag wherever only the group's mask is wanted.
    m_age = profile_int(section, "age", 0) & (shape_.age->bits() | kByBirth);
    // A stored date outside the picker is brought into it.
    m_birthday = clamp_date(profile_int(section, "birthday", today()), kFirstBirthday, today());
    m_bel = profile_int(section, "bel", 0) & shape_.bel->bits();
    // 15 covers the win row in bit 0 and the rates in bits 1 to 3; 7 covers the three prize rows.
    m_rateMask = profile_int(section, "rate", 0) & 15;
    m_prizeMask = profile_int(section, "prize", 0) & 7;
    m_win = profile_int(section, "win", 0);
    m_winType = in_list(profile_int(section, "wintype", 0), 2);
    m_winMethod = in_list(profile_int(section, "winmethod", 0), 4);
    for (int i = 0; i < 3; ++i) {
        // The keys count from 1 while the arrays count from 0, so rate1 is m_rate[0]. write_person
        // builds its keys the same way, and the two must stay in step.
        std::string n = std::to_string(i + 1);
        m_rate[i] = profile_int(section, ("rate" + n).c_str(), 0);
        m_rateType[i] = in_list(profile_int(section, ("ratetype" + n).c_str(), 0), 2);
        m_rateMethod[i] = in_list(profile_int(section, ("ratemethod" + n).c_str(), 0), 4);
        m_prize[i] = profile_int(section, ("prize" + n).c_str(), 0);
        m_prizeMethod[i] = in_list(profile_int(section, ("prizemethod" + n).c_str(), 0), 4);
    }
}

CPersonSearchPage::~CPersonSearchPage() = default;

// With the header off, everything below it is disabled. With it on, either the age boxes or the
// date picker is usable, never both. The state is read from the controls, so the checks must be
// set before the call. The template has to contain these ids, as the results are used without a
// test.
void CPersonSearchPage::enable_age() {
    bool on = button(shape_.age->header)->check();
    bool by_birth = button(IDC_BY_BIRTH)->check();
    item(IDC_BY_AGE)->enable(on);
    item(IDC_BY_BIRTH)->enable(on);
    for (const Box& b : shape_.age->boxes) item(b.id)->enable(on && !by_birth);
    item(IDC_BIRTH)->enable(on && by_birth);
}

bool CPersonSearchPage::on_init_dialog() {
    // The lists are filled before anything selects in them, since an index can be selected only
    // once its item exists.
    fill(*this, IDC_MATCH, {match_items[0], match_items[1], match_items[2], match_items[3]});
    for (const Row& r : person_rows) {
        fill(*this, r.period, {period_items[0], period_items[1]});
        fill(*this, r.compare, {compare_items[0], compare_items[1], compare_items[2], compare_items[3]});
        edit(r.edit)->set_limit(r.limit);
    }
    for (const Row& r : person_prizes) {
        fill(*this, r.compare, {compare_items[0], compare_items[1], compare_items[2], compare_items[3]});
        edit(r.edit)->set_limit(r.limit);
    }
    edit(IDC_NAME)->set_limit(34);
    DateTimePicker* birth = date_time(IDC_BIRTH);
    birth->set_format("yyyy年M月d日");
    birth->set_range(kFirstBirthday, today());
    Dialog::on_init_dialog();
    // The order of these three steps matters. show_mask enables the age boxes by the header alone,
    // then the radio pair is set, and enable_age reads both and disables the boxes again when the
    // birth date is chosen.
    show_mask(*this, *shape_.age, m_age);
    check_radio_button(IDC_BY_AGE, IDC_BY_BIRTH, (m_age & kByBirth) ? IDC_BY_BIRTH : IDC_BY_AGE);
    enable_age();
    show_mask(*this, *shape_.bel, m_bel);
    // Row i of the table belongs to bit i of the mask, so reordering a table would change the
    // meaning of stored masks.
    for (int i = 0; i < 4; ++i) show_row(*this, person_rows[i], (m_rateMask >> i) & 1);
    for (int i = 0; i < 3; ++i) show_row(*this, person_prizes[i], (m_prizeMask >> i) & 1);
    return true;
}

// The same list of calls serves both directions, filling the controls or reading them. Check boxes
// and radio buttons are not part of it; they go through the masks in on_init_dialog and the read
// methods.
void CPersonSearchPage::do_data_exchange(DataExchange& dx) {
    ddx_text(dx, IDC_NAME, m_name);
    ddv_max_chars(dx, m_name, 34);
    ddx_cb_index(dx, IDC_MATCH, m_method);
    ddx_text(dx, person_rows[0].edit, m_win);
    ddx_cb_index(dx, person_rows[0].period, m_winType);
    ddx_cb_index(dx, person_rows[0].compare, m_winMethod);
    // Row 0 is the win row, so rate i sits in row i + 1, the same offset as its bit in m_rateMask.
    for (int i = 0; i < 3; ++i) {
        ddx_text(dx, person_rows[i + 1].edit, m_rate[i]);
        ddx_cb_index(dx, person_rows[i + 1].period, m_rateType[i]);
        ddx_cb_index(dx, person_rows[i + 1].compare, m_rateMethod[i]);
    }
    for (int i = 0; i < 3; ++i) {
        ddx_text(dx, person_prizes[i].edit, m_prize[i]);
        ddx_cb_index(dx, person_prizes[i].compare, m_prizeMethod[i]);
    }
    ddx_date(dx, IDC_BIRTH, m_birthday);
}

bool CPersonSearchPage::on_command(int id, int code, Handle control) {
    if (code == bn::clicked) {
        // The two radio buttons are handled like the header, because each of the three can change
        // whether the boxes or the date picker is usable.
        if (id == shape_.age->header || id == IDC_BY_AGE || id == IDC_BY_BIRTH) {
            enable_age();
            return true;
        }
        if (id == shape_.bel->header) {
            enable_group(*this, *shape_.bel);
            return true;
        }
        // Unlike the headers above, a row's box does not end the handling; the click still goes on
        // to Dialog::on_command.
        for (const Row& r : person_rows)
            if (id == r.box) enable_row(*this, r);
        for (const Row& r : person_prizes)
            if (id == r.box) enable_row(*this, r);
    }
    return Dialog::on_command(id, code, control);
}

// A box is demanded only when the header is on and the age choice is by group. Header plus birth
// date passes with no box ticked. The ticks of disabled boxes are kept in the mask, so they
// survive a switch to the birth date.
bool CPersonSearchPage::read_age(int& age) {
    const Group& g = *shape_.age;
    age = read_mask(*this, g);
    if (button(IDC_BY_BIRTH)->check()) age |= kByBirth;
    if ((age & 1) && !(age & kByBirth) && header_without_box(g, age & g.bits())) {
        refuse(g.refusal, g.boxes[0].id);
        return false;
    }
    return true;
}

bool CPersonSearchPage::read_bel(int& bel) {
    bel = read_mask(*this, *shape_.bel);
    // Mask 1, the header alone, is refused; mask 0 passes as no condition.
    if (header_without_box(*shape_.bel, bel)) {
        refuse(shape_.bel->refusal, shape_.bel->boxes[0].id);
        return false;
    }
    return true;
}

// The numbers come from the members, so update_data(true) has to run before this. Only rows that
// are switched on are range-checked, and a leftover number in a disabled row does not block
// saving.
bool CPersonSearchPage::read_rows(int& rate_mask, int& prize_mask) {
    rate_mask = 0;
    for (int i = 0; i < 4; ++i)
        if (row_on(*this, person_rows[i])) rate_mask |= 1 << i;
    if ((rate_mask & 1) && (m_win < 0 || m_win > 9999)) {
        refuse("0 ～ 9999 までの整数を入力してください", person_rows[0].edit);
        return false;
    }
    // The edit takes three digits, so 101 to 999 can be typed and are turned away here.
    for (int i = 0; i < 3; ++i)
        if ((rate_mask >> (i + 1)) & 1 && (m_rate[i] < 0 || m_rate[i] > 100)) {
            refuse("0 ～ 100 までの整数を入力してください", person_rows[i + 1].edit);
            return false;
        }
    prize_mask = 0;
    for (int i = 0; i < 3; ++i)
        if (row_on(*this, person_prizes[i])) prize_mask |= 1 << i;
    return true;
}

// Values of rows that are off are written too, so they reappear when the row is switched on again.
// The masks must already be in the members.
void CPersonSearchPage::write_person() const {
    const char* section = shape_.section;
    write_text(section, "name", m_name);
    write_int(section, "method", m_method);
    write_int(section, "age", m_age);
    write_int(section, "birthday", m_birthday);
    write_int(section, "bel", m_bel);
    write_int(section, "rate", m_rateMask);
    write_int(section, "prize", m_prizeMask);
    write_int(section, "win", m_win);
    write_int(section, "wintype", m_winType);
    write_int(section, "winmethod", m_winMethod);
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i + 1);
        write_int(section, ("rate" + n).c_str(), m_rate[i]);
        write_int(section, ("ratetype" + n).c_str(), m_rateType[i]);
        write_int(section, ("ratemethod" + n).c_str(), m_rateMethod[i]);
        write_int(section, ("prize" + n).c_str(), m_prize[i]);
        write_int(section, ("prizemethod" + n).c_str(), m_prizeMethod[i]);
    }
}

// At most one of the two results carries a condition. Header off gives -1 and 0, a birth date
// gives -1 and the yyyymmdd number, and the first age box gives 0x1000 and 0.
void CPersonSearchPage::age_params(int& age, int& birth) const {
    age = -1;
    birth = 0;
    if (m_age & 1) {
        if (m_age & kByBirth) birth = m_birthday;
        else age = group_value(*shape_.age, m_age & shape_.age->bits());
    }
}

// lines must hold at least rows + 7 entries and start out empty, because conditions that are off
// are skipped. With rows 5, the win line is 5, the rates are 6 to 8 and the prizes 9 to 11.
// snprintf cuts longer text to the buffer and still terminates it.
void CPersonSearchPage::person_lines(std::vector<std::string>& lines, std::size_t rows) const {
    char b[512];
    if (!m_name.empty()) {
        std::snprintf(b, sizeof b, " '%s' %s", m_name.c_str(), match_items[in_list(m_method, 4)]);
        lines[0] = b;
    }
    if (m_age & 1) {
        if (m_age & kByBirth) {
            // 19870305 splits into 1987, 3 and 5. %2d pads the month and day with a blank, so
            // dates line up.
            std::snprintf(b, sizeof b, " %d年%2d月%2d日生", m_birthday / 10000, m_birthday / 100 % 100,
                          m_birthday % 100);
            lines[1] = b;
        } else {
            lines[1] = group_text(*shape_.age, m_age & shape_.age->bits());
        }
    }
    lines[2] = group_text(*shape_.bel, m_bel);
    if (m_rateMask & 1) {
        std::snprintf(b, sizeof b, " %s %d勝%s", period_items[in_list(m_winType, 2)], m_win, compare_text(m_winMethod));
        lines[rows] = b;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (!((m_rateMask >> (i + 1)) & 1)) continue;
        // The ％ after %d is the full-width character, not a conversion, so it is not doubled.
        std::snprintf(b, sizeof b, " %s %d％%s", period_items[in_list(m_rateType[i], 2)], m_rate[i],
                      compare_text(m_rateMethod[i]));
        lines[rows + 1 + i] = b;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (!((m_prizeMask >> i) & 1)) continue;
        std::snprintf(b, sizeof b, " %d万円%s", m_prize[i], compare_text(m_prizeMethod[i]));
        // Four lines are skipped for the win row and the three rates.
        lines[rows + 4 + i] = b;
    }
}

}  // namespace tfdesk
