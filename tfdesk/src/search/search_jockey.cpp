// The jockey condition page (196, tab 騎手, Search\Jockey).
#include <cstdio>
#include <new>

#include "search_parts.h"
#include "tfcore/KSearchJockey.h"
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

// Lays out the jockey search page and carries its conditions between the controls, the profile and
// the search. The constructor loads the stored conditions, on_init_dialog shows them, and
// check_and_store reads the input back, checks it and saves it. prepare_search and condition_lines
// work from the members, not the controls, so check_and_store has to run first for new input to
// count. The base class deals with the name, age, bel, rate and prize parts, and the code here
// adds sikaku, minarai and the stable name.
constexpr const char* kSection = "Search\\Jockey";

// The values are single bits except the last: -131072 sets bit 17 and everything above it. The
// first two boxes give 0x3000, and all six give -4096, so no choice can be mistaken for the -1
// sent while the header is off.
const Group kAge{1314,
                 "年　齢",
                 {{1315, "～２０歳", 0x1000},
                  {1316, "～２５歳", 0x2000},
                  {1317, "～３０歳", 0x4000},
                  {1318, "～３５歳", 0x8000},
                  {1319, "～４０歳", 0x10000},
                  {1320, "４１歳以上", -131072}},
                 "年齢を設定してください。",
                 -1};
const Group kBel{
    1321, "所　属", {{1322, "美浦", 3}, {1323, "栗東", 4}, {1324, "招待", 8}}, "所属を設定してください。", -1};
const Group kSikaku{
    1325, "騎乗資格", {{1326, "平・障", 1}, {1327, "平地", 2}, {1328, "障害", 4}}, "騎乗資格を設定してください。", 0};
const Group kMinarai{1329,
                     "見習区分",
                     {{1330, "１キロ減", 1}, {1331, "２キロ減", 2}, {1332, "３キロ減", 4}},
                     "見習区分を設定してください。",
                     0};

const DialogTemplate& jockey_template() {
    // Built on the first call and kept, so the registration below and the pages share one
    // template.
    static const DialogTemplate t = [] {
        using P = CSearchJockeyPg;
        DialogTemplate d = page_template(P::IDD);
        Layout l(d);
        l.label("騎手名", 6, 6);
        l.text(P::IDC_NAME, 36, 6, 144);
        l.list(P::IDC_MATCH, 184, 6, 56);
        int y = 24;
        l.check(kAge.header, kAge.header_text, 6, y);
        int x = l.radio(P::IDC_BY_AGE, "年齢別", 60, y, true) + 6;
        x = l.radio(P::IDC_BY_BIRTH, "生年月日", x, y, false) + 2;
        l.date(P::IDC_BIRTH, x, y, 80);
        y += 13;
        // boxes answers a line count, not a height. The sixth age box wraps, so this adds 12 * 2 +
        // 4 = 28 units.
        y += 12 * l.boxes(kAge.boxes, 60, y, 24) + 4;
        for (const Group* g : {&kBel, &kSikaku, &kMinarai}) {
            y += 12 * l.group(*g, 6, y, 60, 30) + 2;
        }
        y += 4;
        for (const Row& r : person_rows) {
            l.row(r, 6, y, 50);
            y += 15;
        }
        y += 2;
        // The heading's 11 units and three rows of 14 take 53 of the frame's 54 units, so another
        // prize row needs a taller frame.
        l.frame("本年度賞金", 4, y, 296, 54);
        y += 11;
        for (const Row& r : person_prizes) {
            l.row(r, 10, y, 60);
            y += 14;
        }
        y += 10;
        l.label("厩舎", 6, y, 26);
        l.text(P::IDC_STABLE, 32, y, 150);
        l.button(P::IDC_PICK_STABLE, "...", 184, y, 14);
        return d;
    }();
    return t;
}
// Runs during static initialisation and uses the groups above, which hold vectors and are
// themselves built at run time. They must stay above this line, because initialisers in one file
// run from top to bottom.
const TemplateRegistration registered(jockey_template());

}  // namespace

CSearchJockeyPg::CSearchJockeyPg()
    : CPersonSearchPage(jockey_template(), ck_jockey, Shape{kSection, &kAge, &kBel, "騎手名"}) {
    m_stable = profile_text(kSection, "stable");
    // The masking drops stored bits that have no box: with three boxes bits() is 15, so a stored
    // 17 becomes 1.
    m_sikaku = profile_int(kSection, "sikaku", 0) & kSikaku.bits();
    m_minarai = profile_int(kSection, "minarai", 0) & kMinarai.bits();
}

// While this body runs, virtual calls still reach this class's overrides and its members still
// exist. Neither holds any more in the base destructor.
CSearchJockeyPg::~CSearchJockeyPg() { destroy(); }

bool CSearchJockeyPg::on_init_dialog() {
    edit(IDC_STABLE)->set_limit(34);
    CPersonSearchPage::on_init_dialog();
    // These two groups are unknown to the base class, so they are shown and enabled here.
    show_mask(*this, kSikaku, m_sikaku);
    show_mask(*this, kMinarai, m_minarai);
    return true;
}

void CSearchJockeyPg::do_data_exchange(DataExchange& dx) {
    CPersonSearchPage::do_data_exchange(dx);
    ddx_text(dx, IDC_STABLE, m_stable);
    ddv_max_chars(dx, m_stable, 34);
}

bool CSearchJockeyPg::on_command(int id, int code, Handle control) {
    if (code == bn::clicked) {
        for (const Group* g : {&kSikaku, &kMinarai})
            if (id == g->header) {
                // Only the enabled state changes. Ticks under a header that is switched off stay,
                // and come back into use when it is switched on again.
                enable_group(*this, *g);
                return true;
            }
        std::string name;
        // Cancel leaves the edit as it was, while OK with no row chosen puts an empty name in it
        // and so clears the condition.
        if (id == IDC_PICK_STABLE && pick<CStableListDlg>(this, name)) set_item_text(IDC_STABLE, name);
    }
    return CPersonSearchPage::on_command(id, code, control);
}

// update_data comes first because read_rows checks m_win and m_rate, which it fills. The masks
// wait in locals until the last check has passed, so a refusal leaves the mask members and the
// profile unchanged.
bool CSearchJockeyPg::check_and_store() {
    if (!update_data(true)) return false;
    int age = 0, bel = 0;
    if (!read_age(age) || !read_bel(bel)) return false;
    int sikaku = read_mask(*this, kSikaku), minarai = read_mask(*this, kMinarai);
    for (const auto& [g, mask] : {std::pair{&kSikaku, sikaku}, std::pair{&kMinarai, minarai}})
        if (header_without_box(*g, mask)) {
            refuse(g->refusal, g->boxes[0].id);
            return false;
        }
    int rate_mask = 0, prize_mask = 0;
    if (!read_rows(rate_mask, prize_mask)) return false;
    if (!check_person_name() || !check_name(m_stable, IDC_STABLE, "厩舎")) return false;
    m_age = age;
    m_bel = bel;
    m_sikaku = sikaku;
    m_minarai = minarai;
    m_rateMask = rate_mask;
    m_prizeMask = prize_mask;

    write_person();
    write_text(kSection, "stable", m_stable);
    write_int(kSection, "sikaku", m_sikaku);
    write_int(kSection, "minarai", m_minarai);
    return true;
}

int CSearchJockeyPg::prepare_search(int flag) {
    std::unique_ptr<KSearchJockey>& search = searches_.jockey;
    // The search object is made on the first call and reused later. Without a desk, or when the
    // nothrow allocation gives null, the answer is -1.
    if (!search) {
        DeskProgram* p = desk();
        if (p) search.reset(new (std::nothrow) KSearchJockey(&p->m_db));
        if (!search) return -1;
    }
    int age = -1, birth = 0;
    age_params(age, birth);
    auto on = [&](int mask, int i) { return ((mask >> i) & 1) != 0; };
    // A row that is off sends zeros, whatever its members still hold. Real comparison codes run
    // from 2 to 5, so 0 cannot be taken for one. In m_rateMask bit 0 is the win row and bits 1 to
    // 3 are the rates.
    int win = on(m_rateMask, 0) ? m_win : 0, win_type = on(m_rateMask, 0) ? m_winType : 0,
        win_code = on(m_rateMask, 0) ? compare_code(m_winMethod) : 0;
    auto rate = [&](int i) { return on(m_rateMask, i + 1) ? m_rate[i] : 0; };
    auto rate_type = [&](int i) { return on(m_rateMask, i + 1) ? m_rateType[i] : 0; };
    auto rate_code = [&](int i) { return on(m_rateMask, i + 1) ? compare_code(m_rateMethod[i]) : 0; };
    // An entry of 1500 is passed as 15000. Six digits give at most 9999990, well inside an int.
    auto prize = [&](int i) { return on(m_prizeMask, i) ? m_prize[i] * 10 : 0; };
    auto prize_code = [&](int i) { return on(m_prizeMask, i) ? compare_code(m_prizeMethod[i]) : 0; };
    int r;
    {
        CBusyWnd busy(busy_owner());
        // The arguments are mostly plain ints, so the compiler will not notice two that are
        // swapped. The prizes come before the rates here, and the list index 0 to 3 goes out as 1
        // to 4.
        r = search->setparam(m_name, m_method + 1, group_value(kBel, m_bel), age, win, win_type, win_code, birth,
                             group_value(kSikaku, m_sikaku), group_value(kMinarai, m_minarai), prize(0), prize_code(0),
                             prize(1), prize_code(1), prize(2), prize_code(2), rate(0), rate_type(0), rate_code(0),
                             rate(1), rate_type(1), rate_code(1), rate(2), rate_type(2), rate_code(2), m_stable);
        if (r >= 0 && flag == 0) r = search->search();
    }
    if (r < 0) return -1;
    // A nonzero flag only sets the parameters; the search does not run, and 1 stands in for the
    // hit count.
    hits_ = flag ? 1 : r;
    return hits_;
}

void CSearchJockeyPg::condition_lines(std::vector<std::string>& lines) {
    lines.assign(13, std::string());
    person_lines(lines, 5);
    lines[3] = group_text(kSikaku, m_sikaku);
    lines[4] = group_text(kMinarai, m_minarai);
    lines[12] = " " + m_stable;
}

}  // namespace tfdesk
