// The stable (trainer) condition page (197, tab 厩舎, Search\Stable).
#include <cstdio>
#include <new>

#include "search_parts.h"
#include "tfcore/KSearchStable.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/search/search_pages.h"
#include "tflogic/CBusyWnd.h"
#include "ui/controls.h"
#include "ui/ddx.h"

namespace tfdesk {

using namespace ui;
using namespace searchparts;

namespace {

constexpr const char* kSection = "Search\\Stable";

// The nine boxes are disjoint bits. The first eight run from bit 14 to bit 21, and the last covers
// all of bits 22 to 31, so it includes the sign bit and needs the cast to int. Ticking the first
// two boxes gives 0x4000 | 0x8000 = 0xC000.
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
        int x = l.radio(P::IDC_BY_AGE, "年齢別", 60, y, true) + 6;
        x = l.radio(P::IDC_BY_BIRTH, "生年月日", x, y, false) + 2;
        l.date(P::IDC_BIRTH, x, y, 80);
        y += 13;
        y += 12 * l.boxes(kAge.boxes, 60, y, 24) + 4;
        y += 12 * l.group(kBel, 6, y, 60, 30) + 6;
        for (const Row& r : person_rows) {
            l.row(r, 6, y, 50);
            y += 15;
        }
        y += 2;
        l.frame("本年度賞金", 4, y, 296, 54);
        y += 11;
        for (const Row& r : person_prizes) {
            l.row(r, 10, y, 60);
            y += 14;
        }
        return d;
    }();
    return t;
}
// The template is built while the statics of this unit are initialised, so kAge and kBel must stay
// defined above this line, as the layout reads them.
const TemplateRegistration registered(stable_template());

}  // namespace

CStableSearchPage::CStableSearchPage()
    : CPersonSearchPage(stable_template(), ck_stable, Shape{kSection, &kAge, &kBel, "調教師名"}) {}

// The window has to go while this object is still a CStableSearchPage. Once the base destructor
// runs, virtual calls no longer reach this class.
CStableSearchPage::~CStableSearchPage() { destroy(); }

// Returns 1 when the page was accepted and stored, 0 when a check refused it. The four masks are
// read into locals and copied to the members only after every check has passed, so a refusal
// leaves the old masks whole.
int CStableSearchPage::validate_and_save() {
    if (!update_data(true)) return 0;
    int age = 0, bel = 0, rate_mask = 0, prize_mask = 0;
    if (!read_age(age) || !read_bel(bel) || !read_rows(rate_mask, prize_mask) || !check_person_name()) return 0;
    m_age = age;
    m_bel = bel;
    m_rateMask = rate_mask;
    m_prizeMask = prize_mask;
    write_person();
    return 1;
}

// The array follows the argument order of setparam after the name, and run_search passes it on by
// position, so an entry can't be moved here alone. The first entry turns the zero-based list index
// into a mode counted from 1.
std::array<int, 22> CStableSearchPage::search_params() const {
    int age = -1, birth = 0;
    age_params(age, birth);
    // A row that is off passes zeros; prizes go in thousands of yen.
    auto on = [&](int mask, int i) { return ((mask >> i) & 1) != 0; };
    // Bit 0 of m_rateMask belongs to m_win and bits 1 to 3 to m_rate[0] to m_rate[2], so the mask
    // index is one above the array index.
    auto val = [&](int i, int v) { return on(m_rateMask, i) ? v : 0; };
    // A prize typed as 500 (in 万円) goes out as 5000 thousands of yen.
    auto prize = [&](int i) { return on(m_prizeMask, i) ? m_prize[i] * 10 : 0; };
    auto prize_code = [&](int i) { return on(m_prizeMask, i) ? compare_code(m_prizeMethod[i]) : 0; };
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
    // A non-zero set_only stops after the parameters are set and is itself stored as the hit
    // count. The failures above return -1 and leave hits_ as it was.
    hits_ = set_only != 0 ? set_only : search->search();
    return hits_;
}

void CStableSearchPage::get_summary_lines(std::vector<std::string>& lines) {
    lines.assign(13, std::string());
    person_lines(lines, 3);
}

}  // namespace tfdesk
