// What the horse and sire condition pages share.
#include <cstdio>

#include "search_parts.h"
#include "tfdesk/search/search_pages.h"
#include "ui/controls.h"
#include "ui/ddx.h"

namespace tfdesk {

using namespace ui;
using namespace searchparts;

namespace {
// The profile keys of the three rate rows.
const char* const rate_keys[] = {"rate1", "rate2", "rate3"};
const char* const rate_methods[] = {"ratemethod1", "ratemethod2", "ratemethod3"};
}  // namespace

// Loads the last stored conditions. List indexes pass through in_list with the list length of 4,
// as they later choose an entry among four.
CEquineSearchPage::CEquineSearchPage(const DialogTemplate& t, int kind, const Shape& shape)
    : CSearchPage(t, kind), shape_(shape) {
    const char* section = shape_.section;
    m_name = profile_text(section, "name");
    m_method = in_list(profile_int(section, "method", 0), 4);
    for (int i = 0; i < 3; ++i) {
        m_rate[i] = profile_int(section, rate_keys[i], 0);
        m_rateMethod[i] = in_list(profile_int(section, rate_methods[i], 0), 4);
    }
    // One bit for each of the three rows; higher bits are dropped, so a stored 13 becomes 5, rows
    // 0 and 2.
    m_rateMask = profile_int(section, "rate", 0) & 7;
}

CEquineSearchPage::~CEquineSearchPage() = default;

// The lists are filled before the base call so that the stored indexes have items to select. The
// rows are shown last, from the mask.
bool CEquineSearchPage::on_init_dialog() {
    fill(*this, IDC_MATCH, {match_items[0], match_items[1], match_items[2], match_items[3]});
    for (int i = 0; i < 3; ++i)
        fill(*this, shape_.rates[i].compare, {compare_items[0], compare_items[1], compare_items[2], compare_items[3]});
    edit(IDC_NAME)->set_limit(34);
    for (int i = 0; i < 3; ++i) edit(shape_.rates[i].edit)->set_limit(shape_.rates[i].limit);
    Dialog::on_init_dialog();
    for (int i = 0; i < 3; ++i) show_row(*this, shape_.rates[i], (m_rateMask >> i) & 1);
    return true;
}

void CEquineSearchPage::do_data_exchange(DataExchange& dx) {
    ddx_text(dx, IDC_NAME, m_name);
    ddv_max_chars(dx, m_name, 34);
    ddx_cb_index(dx, IDC_MATCH, m_method);
    for (int i = 0; i < 3; ++i) {
        ddx_text(dx, shape_.rates[i].edit, m_rate[i]);
        ddx_cb_index(dx, shape_.rates[i].compare, m_rateMethod[i]);
    }
}

bool CEquineSearchPage::on_command(int id, int code, Handle control) {
    if (code == bn::clicked)
        for (int i = 0; i < 3; ++i)
            if (id == shape_.rates[i].box) enable_row(*this, shape_.rates[i]);
    return Dialog::on_command(id, code, control);
}

// Needs update_data(true) first, because the numbers come from the members while the boxes are
// read from the controls. A row that is off isn't range-checked. On false, the mask is incomplete
// and must not be used.
bool CEquineSearchPage::read_rates(int& rate_mask) {
    rate_mask = 0;
    for (int i = 0; i < 3; ++i) {
        const Row& r = shape_.rates[i];
        if (!row_on(*this, r)) continue;
        rate_mask |= 1 << i;
        if (m_rate[i] < 0 || m_rate[i] > 100) {
            refuse("0 ～ 100 までの整数を入力してください", r.edit);
            return false;
        }
    }
    return true;
}

// Also stores the name and method, but not the row mask: the derived page has to write "rate"
// itself.
void CEquineSearchPage::write_rates() const {
    const char* section = shape_.section;
    write_text(section, "name", m_name);
    write_int(section, "method", m_method);
    for (int i = 0; i < 3; ++i) {
        write_int(section, rate_keys[i], m_rate[i]);
        write_int(section, rate_methods[i], m_rateMethod[i]);
    }
}

int CEquineSearchPage::rate_value(int i) const { return (m_rateMask >> i) & 1 ? m_rate[i] : 0; }

int CEquineSearchPage::rate_code(int i) const { return (m_rateMask >> i) & 1 ? compare_code(m_rateMethod[i]) : 0; }

void CEquineSearchPage::equine_lines(std::vector<std::string>& lines) const {
    char b[512];
    if (!m_name.empty()) {
        std::snprintf(b, sizeof b, " '%s' %s", m_name.c_str(), match_items[in_list(m_method, 4)]);
        lines[0] = b;
    }
    for (int i = 0; i < 3; ++i) {
        if (!((m_rateMask >> i) & 1)) continue;
        std::snprintf(b, sizeof b, " %d％%s", m_rate[i], compare_text(m_rateMethod[i]));
        lines[static_cast<size_t>(6 + i)] = b;
    }
}

}  // namespace tfdesk
