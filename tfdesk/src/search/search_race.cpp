// The race condition pages: 日付 (199), 開催 (200) and 重賞 (201), one
// KSearchDetailRace each in its mode, sharing their groups and rows.
#include <algorithm>
#include <cstdio>
#include <new>

#include "search_parts.h"
#include "tfbase/bet_kinds.h"
#include "tfcore/KSearchDetailRace.h"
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

using R = CSearchRacePage;

// The box values are single bits in the order of kPlaces below. The meeting page has one
// racecourse list instead of these boxes, and prepare_search turns its index into the same value
// by shifting: index 4, 東京, gives 1 << 4 = 16. Changing the order here means changing kPlaces too.
const Group kPlace{R::IDC_PLACE,
                   "競馬場",
                   {{1315, "札幌", 1},
                    {1316, "函館", 2},
                    {1317, "福島", 4},
                    {1318, "新潟", 8},
                    {1319, "東京", 16},
                    {1320, "中山", 32},
                    {1321, "中京", 64},
                    {1322, "京都", 128},
                    {1323, "阪神", 256},
                    {1324, "小倉", 512}},
                   "競馬場を設定してください。",
                   1023};
const Group kClass{R::IDC_CLASS,
                   "クラス",
                   {{1326, "新馬・未出走", 1},
                    {1327, "未勝利", 2},
                    {1328, "500万下", 4},
                    {1329, "1000万下", 8},
                    {1330, "1600万下", 16},
                    {1331, "オープン", 32},
                    {1332, "Ｇ３", 64},
                    {1333, "Ｇ２", 128},
                    {1334, "Ｇ１", 256}},
                   "クラスを設定してください。",
                   511};
const Group kAge{R::IDC_AGE,
                 "年　齢",
                 {{1336, "２歳", 1}, {1337, "３歳", 2}, {1338, "３歳以上", 4}, {1339, "４歳以上", 8}},
                 "年齢を設定してください。",
                 15};
const Group kBbh{R::IDC_BBH,
                 "別定馬齢ﾊﾝﾃﾞ 牝馬限定",
                 {{1353, "別定", 1}, {1354, "馬齢", 2}, {1355, "ﾊﾝﾃﾞ", 4}, {1356, "定量", 8}, {1357, "牝馬", 16}},
                 "別定馬齢ハンデを設定してください。",
                 255};
const Group kBaba{
    R::IDC_BABA, "馬　場", {{1341, "芝", 1}, {1342, "ダート", 2}, {1343, "障害", 4}}, "馬場を設定してください。", 7};
const Group kPace{
    R::IDC_PACE, "ペース", {{1345, "Ｈ", 1}, {1346, "Ｍ", 2}, {1347, "Ｓ", 4}}, "ペースを設定してください。", 7};
const Group kLrs{R::IDC_LRS,
                 "周　回",
                 {{1349, "右回り", 1}, {1350, "左回り", 2}, {1351, "直線", 4}},
                 "周回を設定してください。",
                 -1};
const Group kWeather{R::IDC_WEATHER,
                     "天　気",
                     {{1394, "晴れ", 1},
                      {1395, "曇り", 2},
                      {1396, "雨", 4},
                      {1397, "小雨", 8},
                      {1398, "雪", 16},
                      {1399, "風", 32},
                      {1400, "小雪", 64}},
                     "天気を設定してください。",
                     127};
const Group kInout{R::IDC_INOUT, "内外", {{1360, "内", 1}, {1361, "外", 2}}, "内外を設定してください。", -1};
const Group kCond{R::IDC_COND,
                  "馬場状態",
                  {{1371, "良", 1}, {1372, "稍重", 2}, {1373, "重", 4}, {1374, "不良", 8}},
                  "馬場状態を設定してください。",
                  15};
// The values jump from 32 to 256, so a box's place in this list does not give its value, unlike in
// kPlace.
const Group kTenkai{R::IDC_TENKAI,
                    "展　開",
                    {{1376, "不利", 1},
                     {1377, "外枠発走", 2},
                     {1378, "失格", 4},
                     {1379, "降着", 8},
                     {1380, "競走中止", 16},
                     {1381, "落馬", 32},
                     {1382, "取消", 256},
                     {1383, "除外", 512}},
                    "展開を設定してください。",
                    0};
const Group kCourse{R::IDC_COURSE,
                    "コース",
                    {{1385, "Ａ", 1},
                     {1386, "Ｂ", 2},
                     {1387, "Ｃ", 4},
                     {1388, "Ｄ", 8},
                     {1389, "Ａ１", 16},
                     {1390, "Ａ２", 32},
                     {1391, "Ｅ", 64}},
                    "コースを設定してください。",
                    127};

// The groups in the order of the refusals, and whether the graded page has them.
struct PageGroup {
    const Group* group;
    // A pointer to the page's own mask member, so that one loop over the table can load, show,
    // check and store every group.
    int R::*mask;
    // The key within the page's own section. The three pages use the same keys without sharing
    // settings, and renaming one here loses what users have saved under it.
    const char* profile;
    bool graded;
};
// check_and_store keeps a local array of masks in step with this table by index, and stops at the
// first group it refuses, so the order decides which message the user sees when several groups are
// incomplete.
const PageGroup kGroups[] = {
    {&kPlace, &R::m_place, "place", false},   {&kClass, &R::m_class, "class", false},
    {&kAge, &R::m_age, "age", false},         {&kBbh, &R::m_bbh, "bbh", false},
    {&kBaba, &R::m_baba, "baba", true},       {&kPace, &R::m_pace, "pace", true},
    {&kLrs, &R::m_lrs, "lrs", true},          {&kWeather, &R::m_weather, "weather", true},
    {&kInout, &R::m_inout, "inout", true},    {&kCond, &R::m_cond, "cond", true},
    {&kTenkai, &R::m_tenkai, "tenkai", true}, {&kCourse, &R::m_course, "course", true},
};

// The payout rows (bits 3 to 10 of `other`).
struct Payout {
    int box;
    RefundKind kind;  // the box's text is its name
    // The two edit controls and their length in digits. The length also sets the width in
    // layout_shared.
    int from, to, limit;
    const char* from_key;
    const char* to_key;
    // The largest amount check_and_store accepts at either end. It is also the usual default for
    // the upper end, with the exceptions made in load_shared.
    int max;
    const char* range_text;
};
const Payout kPayouts[8] = {
    {1365, RefundKind::win, 2333, 2334, 6, "tanfrom", "tanto", 999999, "100 ～ 999999 までの整数を入力してください"},
    {1366, RefundKind::place, 2335, 2336, 6, "fukufrom", "fukuto", 999999, "100 ～ 999999 までの整数を入力してください"},
    {1367, RefundKind::bracket, 2337, 2338, 6, "wakufrom", "wakuto", 999999, "100 ～ 999999 までの整数を入力してください"},
    {1368, RefundKind::quinella, 2339, 2340, 7, "umafrom", "umato", 9999999, "100 ～ 9999999 までの整数を入力してください"},
    {1369, RefundKind::wide, 2341, 2342, 7, "widefrom", "wideto", 9999999, "100 ～ 9999999 までの整数を入力してください"},
    {1401, RefundKind::exacta, 2343, 2344, 7, "umatanfrom", "umatanto", 9999999, "100 ～ 9999999 までの整数を入力してください"},
    {1402, RefundKind::trio, 2345, 2346, 7, "srenfukufrom", "srenfukuto", 9999999,
     "100 ～ 9999999 までの整数を入力してください"},
    {1413, RefundKind::trifecta, 2347, 2348, 9, "trifectafrom", "trifectato", 999999999,
     "100 ～ 999999999 までの整数を入力してください"},
};
// The three lowest bits of m_other, saved under "other". Together with the eight payout bits they
// fill the 0x7FF that load_shared keeps.
constexpr int kRaceBit = 1, kTosuBit = 2, kDistBit = 4;
// Row 0 gives 8 and row 7 gives 1024, just above the three row bits.
int payout_bit(int i) { return 1 << (3 + i); }

const std::vector<std::string>& race_items() {
    static const std::vector<std::string> v = {"１Ｒ", "２Ｒ", "３Ｒ", "４Ｒ",   "５Ｒ",   "６Ｒ",
                                               "７Ｒ", "８Ｒ", "９Ｒ", "１０Ｒ", "１１Ｒ", "１２Ｒ"};
    return v;
}
// The list starts at two runners, so an index stands for index + 2: index 0 is 2 and index 16 is
// 18. prepare_search and shared_lines both add that 2.
const std::vector<std::string>& tosu_items() {
    static const std::vector<std::string> v = {" ２頭", " ３頭", " ４頭", " ５頭", " ６頭", " ７頭",
                                               " ８頭", " ９頭", "10頭",  "11頭",  "12頭",  "13頭",
                                               "14頭",  "15頭",  "16頭",  "17頭",  "18頭"};
    return v;
}
// Same order as the bits of kPlace, which the meeting page's search value depends on.
const char* const kPlaces[] = {"札幌", "函館", "福島", "新潟", "東京", "中山", "中京", "京都", "阪神", "小倉"};
const std::vector<std::string>& kai_items() {
    static const std::vector<std::string> v = {"１回", "２回", "３回", "４回", "５回", "６回", "７回", "８回", "９回"};
    return v;
}
const std::vector<std::string>& day_items() {
    static const std::vector<std::string> v = {"１日目", "２日目", "３日目", "４日目", "５日目",
                                               "６日目", "７日目", "８日目", "９日目", "10日目"};
    return v;
}
const char* const kGrades[] = {"ＧⅠ", "ＧⅡ", "ＧⅢ"};

// The data's years (the pickers' range): this year when none is known.
void data_years(int& first, int& last) {
    first = last = 0;
    if (DeskProgram* p = desk()) p->m_db.getyear(first, last);
    // today() is a yyyymmdd number, so dividing by 10000 leaves the year.
    int now = today() / 10000;
    if (first < 1900 || first > 9999) first = now;
    // Runs after first has been settled. With first 1990 and last 0, last becomes the current
    // year; the max keeps last from falling below first even when the clock is behind the data.
    if (last < first || last > 9999) last = std::max(first, now);
}

// Lays out the groups and rows every race page has below its main part.
int layout_shared(Layout& l, int y, bool class_groups) {
    // The group's return value counts its rows of 12 units, so a group that wraps pushes down
    // everything below it.
    auto group = [&](const Group& g, int box_x = 56) { y += 12 * l.group(g, 4, y, box_x, 20); };
    // Advances by a single row whatever the groups return, so both must fit on one line side by
    // side.
    auto pair = [&](const Group& a, const Group& b) {
        l.group(a, 4, y, 56, 20, 162);
        l.group(b, 166, y, 206, 20);
        y += 12;
    };
    if (class_groups) {
        group(kClass);
        group(kAge);
        group(kBbh, 96);
    }
    pair(kBaba, kPace);
    pair(kLrs, kInout);
    group(kWeather);
    group(kCond);
    group(kTenkai);
    group(kCourse);
    y += 2;
    // The race numbers and runners on one line, the distance below.
    if (class_groups) {
        int x = l.check(R::IDC_ROW_RACE, "レース", 4, y, 50) + 2;
        l.list(R::IDC_RACE_FROM, x, y, 38);
        l.label("～", x + 40, y, 9);
        l.list(R::IDC_RACE_TO, x + 50, y, 38);
    }
    // On the pages with race numbers this row shares their line and starts at 150; on the graded
    // page it moves to the left edge.
    int x = l.check(R::IDC_ROW_TOSU, "出走頭数", class_groups ? 150 : 4, y, class_groups ? 46 : 50) + 2;
    l.list(R::IDC_TOSU_FROM, x, y, 38);
    l.label("～", x + 40, y, 9);
    l.list(R::IDC_TOSU_TO, x + 50, y, 38);
    y += 14;
    x = l.check(R::IDC_ROW_DIST, "距　離", 4, y, 50) + 2;
    l.number(R::IDC_DIST_FROM, x, y, 26);
    l.label("ｍ ～", x + 27, y, 16);
    l.number(R::IDC_DIST_TO, x + 44, y, 26);
    l.label("ｍ", x + 71, y, 9);
    y += 13;
    // The payouts in two columns.
    l.frame("配　当", 4, y, 296, 4 * 12 + 13);
    int top = y + 10;
    for (int i = 0; i < 8; ++i) {
        const Payout& p = kPayouts[i];
        // The first four payouts go in the left column and the rest in the right: i = 5 lands at x
        // 154 in the second row.
        int px = i < 4 ? 8 : 154, py = top + (i % 4) * 12;
        px = l.check(p.box, bet_kind_name(p.kind), px, py, 36) + 1;
        // Six units plus four for each digit, so a 6-digit field is 30 wide and the 9-digit one
        // 42.
        int cx = 6 + 4 * p.limit;
        l.number(p.from, px, py, cx);
        l.label("～", px + cx + 1, py, 9);
        l.number(p.to, px + cx + 11, py, cx);
        l.label("円", px + 2 * cx + 12, py, 8);
    }
    return top + 4 * 12 + 4;
}

// A meeting range as it is searched: a "to" meeting before the "from" one
// swaps both pairs; equal meetings with an earlier "to" day swap the days.
void order_meetings(int& kai_from, int& day_from, int& kai_to, int& day_to) {
    if (kai_to < kai_from) {
        std::swap(kai_from, kai_to);
        std::swap(day_from, day_to);
    } else if (kai_to == kai_from && day_to < day_from) {
        std::swap(day_from, day_to);
    }
}

// The race numbers' condition text, the smaller first.
std::string race_range_text(int a, int b) {
    return " " + race_items()[static_cast<size_t>(in_list(std::min(a, b), 12))] + " ～ " +
           race_items()[static_cast<size_t>(in_list(std::max(a, b), 12))];
}

}  // namespace

// ---------------------------------------------------------------------------
// The shared part.

CSearchRacePage::CSearchRacePage(DialogTemplate t, int kind, const char* section)
    : CSearchPage(std::move(t), kind), section_(section) {}

// Each page class calls destroy() in its own destructor as well, because virtual calls no longer
// reach a derived class once its destructor has finished. A page therefore passes through
// destroy() more than once.
CSearchRacePage::~CSearchRacePage() { destroy(); }

// Tells whether the group is on this page's dialog. The racecourse boxes belong to the date page
// alone; apart from them, the date and meeting pages have every group, and the graded page follows
// the table's flag.
bool CSearchRacePage::has_group(const void* group) const {
    if (group == &kPlace) return condition_kind() == ck_date;
    if (condition_kind() != ck_grade) return true;
    for (const PageGroup& g : kGroups)
        if (g.group == group) return g.graded;
    return false;
}

// Wider than has_group: it governs what is loaded and saved, while has_group governs what is
// shown, read from the controls and checked.
bool CSearchRacePage::keeps_group(const void* group) const {
    // The graded page reads and writes back its section's age and class
    // without showing them.
    return has_group(group) || (condition_kind() == ck_grade && (group == &kAge || group == &kClass));
}

// Called from each page's constructor, before any control exists, so it touches members only. A
// group the page does not keep leaves its mask as it was, and the mask with bits() drops saved
// bits that no longer belong to the group.
void CSearchRacePage::load_shared() {
    for (const PageGroup& g : kGroups)
        if (keeps_group(g.group)) this->*g.mask = profile_int(section_, g.profile, 0) & g.group->bits();
    m_other = profile_int(section_, "other", 0) & 0x7FF;
    m_race = in_list(profile_int(section_, "race", 0), 12);
    // The upper ends default to the last entry, so they are checked by hand: a bad saved value
    // becomes 11, １２Ｒ, and for the runners below 16, 18頭. A first start thus covers the whole
    // list.
    m_race2 = profile_int(section_, "race2", 11);
    if (m_race2 < 0 || m_race2 >= 12) m_race2 = 11;
    m_tosu = in_list(profile_int(section_, "tosu", 0), 17);
    m_tosu2 = profile_int(section_, "tosu2", 16);
    if (m_tosu2 < 0 || m_tosu2 >= 17) m_tosu2 = 16;
    m_distFrom = profile_int(section_, "distfrom", 1000);
    m_distTo = profile_int(section_, "distto", 5000);
    bool kaisai = condition_kind() == ck_kaisai, graded = condition_kind() == ck_grade;
    for (int i = 0; i < 8; ++i) {
        // These defaults apply when nothing is saved. The meeting page starts 馬連 and ワイド at
        // 999999, and the date page starts the last payout at 99999999; all of them lie within the
        // row's max, so they pass check_and_store untouched.
        int def = kPayouts[i].max;
        if (kaisai && (i == 3 || i == 4)) def = 999999;
        if (i == 7) def = kaisai || graded ? 999999999 : 99999999;
        m_payFrom[i] = profile_int(section_, kPayouts[i].from_key, 100);
        m_payTo[i] = profile_int(section_, kPayouts[i].to_key, def);
    }
    if (!graded) m_raceName = profile_text(section_, "racename");
}

// The counterpart of load_shared, with the same keys. check_and_store calls it only after every
// check has passed and the members hold the new masks.
void CSearchRacePage::store_shared() {
    // The graded page keeps its section's age and class as it read them.
    for (const PageGroup& g : kGroups)
        if (keeps_group(g.group)) write_int(section_, g.profile, this->*g.mask);
    write_int(section_, "other", m_other);
    write_int(section_, "race", m_race);
    write_int(section_, "race2", m_race2);
    write_int(section_, "tosu", m_tosu);
    write_int(section_, "tosu2", m_tosu2);
    write_int(section_, "distfrom", m_distFrom);
    write_int(section_, "distto", m_distTo);
    for (int i = 0; i < 8; ++i) {
        write_int(section_, kPayouts[i].from_key, m_payFrom[i]);
        write_int(section_, kPayouts[i].to_key, m_payTo[i]);
    }
    if (condition_kind() != ck_grade) write_text(section_, "racename", m_raceName);
}

namespace {

// Both fields follow the box. A page without the box or the fields is tolerated, as with the race
// number row on the graded page.
void enable_two(Dialog& d, int box, int a, int b) {
    bool on = d.button(box) && d.button(box)->check();
    for (int id : {a, b})
        if (Window* w = d.item(id)) w->enable(on);
}

// Works from the current state of the boxes alone, so it can be called after any click.
void enable_rows(Dialog& d) {
    enable_two(d, R::IDC_ROW_RACE, R::IDC_RACE_FROM, R::IDC_RACE_TO);
    // 出走頭数 switches both runner lists on every page.
    enable_two(d, R::IDC_ROW_TOSU, R::IDC_TOSU_FROM, R::IDC_TOSU_TO);
    enable_two(d, R::IDC_ROW_DIST, R::IDC_DIST_FROM, R::IDC_DIST_TO);
    for (const Payout& p : kPayouts) enable_two(d, p.box, p.from, p.to);
}

}  // namespace

// The derived pages prepare their own controls and then call this. The lists are filled and the
// lengths set before Dialog::on_init_dialog, so that the list indexes already have items to refer
// to when the members reach the controls.
bool CSearchRacePage::on_init_dialog() {
    if (combo(IDC_RACE_FROM)) {
        fill(*this, IDC_RACE_FROM, race_items());
        fill(*this, IDC_RACE_TO, race_items());
    }
    fill(*this, IDC_TOSU_FROM, tosu_items());
    fill(*this, IDC_TOSU_TO, tosu_items());
    edit(IDC_DIST_FROM)->set_limit(4);
    edit(IDC_DIST_TO)->set_limit(4);
    for (const Payout& p : kPayouts) {
        edit(p.from)->set_limit(p.limit);
        edit(p.to)->set_limit(p.limit);
    }
    if (Edit* name = edit(IDC_RACENAME)) name->set_limit(30);
    Dialog::on_init_dialog();
    // The group masks and the row boxes are not part of do_data_exchange, so they are put on
    // screen by hand here and read back by hand in check_and_store.
    for (const PageGroup& g : kGroups)
        if (has_group(g.group)) show_mask(*this, *g.group, this->*g.mask);
    int bits[] = {kRaceBit, kTosuBit, kDistBit};
    int boxes[] = {IDC_ROW_RACE, IDC_ROW_TOSU, IDC_ROW_DIST};
    for (int i = 0; i < 3; ++i)
        if (Button* b = button(boxes[i])) b->set_check((m_other & bits[i]) ? 1 : 0);
    for (int i = 0; i < 8; ++i) button(kPayouts[i].box)->set_check((m_other & payout_bit(i)) ? 1 : 0);
    // Has to follow the set_check calls, since it reads the boxes to decide which fields are
    // enabled.
    enable_rows(*this);
    return true;
}

// Runs in both directions, with the page's own fields first through exchange_main. The tests for
// the race lists and the name field cover the graded page, which has neither.
void CSearchRacePage::do_data_exchange(DataExchange& dx) {
    exchange_main(dx);
    if (combo(IDC_RACE_FROM)) {
        ddx_cb_index(dx, IDC_RACE_FROM, m_race);
        ddx_cb_index(dx, IDC_RACE_TO, m_race2);
    }
    ddx_cb_index(dx, IDC_TOSU_FROM, m_tosu);
    ddx_cb_index(dx, IDC_TOSU_TO, m_tosu2);
    ddx_text(dx, IDC_DIST_FROM, m_distFrom);
    ddx_text(dx, IDC_DIST_TO, m_distTo);
    for (int i = 0; i < 8; ++i) {
        ddx_text(dx, kPayouts[i].from, m_payFrom[i]);
        ddx_text(dx, kPayouts[i].to, m_payTo[i]);
    }
    if (edit(IDC_RACENAME)) {
        ddx_text(dx, IDC_RACENAME, m_raceName);
        ddv_max_chars(dx, m_raceName, 30);
    }
}

// A click on a group's header only switches that group and ends there. Any other click refreshes
// the rows and still goes on to the base class, so buttons handled there keep working.
bool CSearchRacePage::on_command(int id, int code, Handle control) {
    if (code == bn::clicked) {
        for (const PageGroup& g : kGroups)
            if (id == g.group->header && has_group(g.group)) {
                enable_group(*this, *g.group);
                return true;
            }
        enable_rows(*this);
    }
    return Dialog::on_command(id, code, control);
}

// Takes the dialog's state into the page, or refuses and returns false. The ticks are collected in
// locals and assigned only at the end, so a refusal leaves the masks and m_other as they were; the
// ranges and texts have already been overwritten by update_data. Nothing is saved until everything
// has passed.
bool CSearchRacePage::check_and_store() {
    if (!update_data(true)) return false;
    int masks[std::size(kGroups)];
    for (size_t i = 0; i < std::size(kGroups); ++i) {
        const PageGroup& g = kGroups[i];
        if (!has_group(g.group)) {
            // Carries the present mask through to the final assignment, so the graded page's
            // hidden age and class survive and are written back.
            masks[i] = this->*g.mask;
            continue;
        }
        masks[i] = read_mask(*this, *g.group);
        // A header ticked with none of its boxes is refused, and the first box is handed to
        // refuse() as the control concerned.
        if (header_without_box(*g.group, masks[i])) {
            refuse(g.group->refusal, g.group->boxes[0].id);
            return false;
        }
    }
    int other = 0;
    auto on = [&](int id) { return button(id) && button(id)->check(); };
    if (on(IDC_ROW_RACE)) other |= kRaceBit;
    if (on(IDC_ROW_TOSU)) other |= kTosuBit;
    if (on(IDC_ROW_DIST)) other |= kDistBit;
    for (int i = 0; i < 8; ++i)
        if (on(kPayouts[i].box)) other |= payout_bit(i);
    // The limits count only while the row is ticked, so an unticked row may hold and save any
    // number. A lower end above the upper one is not refused either: the search and the condition
    // text put them in order.
    if (other & kDistBit) {
        for (auto [value, id] : {std::pair{m_distFrom, IDC_DIST_FROM}, std::pair{m_distTo, IDC_DIST_TO}})
            if (value < 1000 || value > 5000) {
                refuse("1000 ～ 5000 までの整数を入力してください", id);
                return false;
            }
    }
    for (int i = 0; i < 8; ++i) {
        if (!(other & payout_bit(i))) continue;
        const Payout& p = kPayouts[i];
        for (auto [value, id] : {std::pair{m_payFrom[i], p.from}, std::pair{m_payTo[i], p.to}})
            if (value < 100 || value > p.max) {
                refuse(p.range_text, id);
                return false;
            }
    }
    if (!check_main()) return false;
    if (edit(IDC_RACENAME)) {
        // Trimmed before the test below and shown again, so the field, the saved text and the
        // search all hold the same name.
        m_raceName = trimmed_blanks(m_raceName);
        set_item_text(IDC_RACENAME, m_raceName);
        // "&" would start a term of its own in the search's condition.
        if (m_raceName.find('&') != std::string::npos) {
            refuse("レース名には「&」を使えません。", IDC_RACENAME);
            return false;
        }
    }
    for (size_t i = 0; i < std::size(kGroups); ++i) this->*kGroups[i].mask = masks[i];
    m_other = other;
    store_shared();
    store_main();
    return true;
}

// Hands the page's conditions to the search object. With flag 0 it also runs the search and
// returns the number of hits; with any other flag it only sets the conditions and returns 1. It
// returns -1 when there is no search object or a step fails, and hits_ then keeps its old value.
int CSearchRacePage::prepare_search(int flag) {
    std::unique_ptr<KSearchDetailRace>& search = searches_.race;
    // Made at first use and kept for later searches. The graded page may already have made it
    // while reading its names.
    if (!search) {
        DeskProgram* p = desk();
        if (p) search.reset(new (std::nothrow) KSearchDetailRace(&p->m_db));
        if (!search) return -1;
    }
    auto value = [](const Group& g, int mask) { return group_value(g, mask); };
    bool class_groups = has_class_groups();
    // The smaller of each range first, as the condition texts show them.
    int race_from = 0, race_to = 0;
    // List indexes become race numbers by adding 1. Both stay 0 when the row is unticked or the
    // page has no such row.
    if (class_groups && (m_other & kRaceBit)) {
        race_from = std::min(m_race, m_race2) + 1;
        race_to = std::max(m_race, m_race2) + 1;
    }
    int runners = 0;
    // Both ends packed into one number, the smaller in the hundreds: 8 to 16 runners gives 816.
    // Zero means the row is unticked.
    if (m_other & kTosuBit) runners = (std::min(m_tosu, m_tosu2) + 2) * 100 + (std::max(m_tosu, m_tosu2) + 2);

    tagKDetailRaceInfo info{};
    // The structures below receive pointers into these two strings, so they are declared out here
    // to outlive the branches and stay valid through setparam and search.
    std::string name = m_raceName, graded_name;
    // The mode must match the page's real class, because the static_casts below do not check it.
    // Each branch fills only its own part of info.
    if (mode() == 0) {
        const auto& d = static_cast<const CSearchDatePg&>(*this);
        info.dates.datefrom = std::min(d.m_dateFrom, d.m_dateTo);
        info.dates.dateto = std::max(d.m_dateFrom, d.m_dateTo);
        info.dates.places = value(kPlace, m_place);
        info.dates.raceno = 0;
        info.dates.racenofrom = race_from;
        info.dates.racenoto = race_to;
        info.dates.racename = name.empty() ? nullptr : name.c_str();
        info.dates.monthonly = d.m_monthType ? 1 : 0;
    } else if (mode() == 1) {
        const auto& k = static_cast<const CSearchKaisaiPg&>(*this);
        int kf = k.m_kaiFrom + 1, df = k.m_dayFrom + 1, kt = k.m_kaiTo + 1, dt = k.m_dayTo + 1;
        // Sorted in local copies, so the dialog keeps the order the user chose.
        order_meetings(kf, df, kt, dt);
        info.meetings.year = k.m_year;
        info.meetings.place = 1 << in_list(k.m_placeIndex, 10);
        info.meetings.kaifrom = kf;
        info.meetings.dayfrom = df;
        info.meetings.kaito = kt;
        info.meetings.dayto = dt;
        info.meetings.raceno = 0;
        info.meetings.racenofrom = race_from;
        info.meetings.racenoto = race_to;
        info.meetings.racename = name.empty() ? nullptr : name.c_str();
    } else {
        const auto& g = static_cast<const CSearchGradePg&>(*this);
        graded_name = g.m_gradeName;
        info.graded.name = graded_name.c_str();
        // The same values as the Ｇ１, Ｇ２ and Ｇ３ boxes of kClass, in the order of the radio buttons:
        // index 0 is 256.
        static const int codes[] = {256, 128, 64};
        info.graded.grade = codes[in_list(g.m_grade, 3)];
    }
    tagKDetailRaceDistEtc dist{};
    // Bit 0 of a group's mask decides whether the group counts. One active condition is enough to
    // pass the whole structure; with none, setparam gets a null pointer instead. The distances
    // stay 0 unless their own row is ticked.
    bool has_dist = (m_other & kDistBit) || (m_baba & 1) || (m_course & 1) || (m_inout & 1) || (m_lrs & 1);
    if (m_other & kDistBit) {
        dist.distfrom = std::min(m_distFrom, m_distTo);
        dist.distto = std::max(m_distFrom, m_distTo);
    }
    dist.surface = value(kBaba, m_baba);
    dist.course = value(kCourse, m_course);
    dist.inout = value(kInout, m_inout);
    dist.turn = value(kLrs, m_lrs);
    tagKDetailRaceAgeEtc age{value(kAge, m_age), value(kClass, m_class), value(kBbh, m_bbh)};
    // The test for class_groups matters on the graded page, which holds an age and a class mask
    // from its section without showing them; without it they could narrow the search unseen.
    bool has_age = class_groups && ((m_age & 1) || (m_class & 1) || (m_bbh & 1));
    int pays[16] = {};
    bool has_bet = false;
    for (int i = 0; i < 8; ++i) {
        if (!(m_other & payout_bit(i))) continue;
        has_bet = true;
        // Row i fills places 2i and 2i + 1, the smaller amount first: row 3 goes to pays[6] and
        // pays[7]. Unticked rows stay 0. The initialiser below passes the places on in this order.
        pays[2 * i] = std::min(m_payFrom[i], m_payTo[i]);
        pays[2 * i + 1] = std::max(m_payFrom[i], m_payTo[i]);
    }
    tagKDetailRaceBetEtc bet{pays[0], pays[1], pays[2],  pays[3],  pays[4],  pays[5],  pays[6],  pays[7],
                             pays[8], pays[9], pays[10], pays[11], pays[12], pays[13], pays[14], pays[15]};
    tagKDetailRacePaceEtc pace{value(kPace, m_pace), value(kWeather, m_weather), value(kCond, m_cond)};
    bool has_pace = (m_pace & 1) || (m_weather & 1) || (m_cond & 1);
    int r;
    {
        // The braces limit the busy window to the two calls that may take time. The search is
        // skipped when setparam has failed.
        CBusyWnd busy(busy_owner());
        r = search->setparam(mode(), &info, has_dist ? &dist : nullptr, has_age ? &age : nullptr,
                             has_bet ? &bet : nullptr, has_pace ? &pace : nullptr, runners, value(kTenkai, m_tenkai));
        if (r >= 0 && flag == 0) r = search->search();
    }
    if (r < 0) return -1;
    hits_ = flag ? 1 : r;
    return hits_;
}

void CSearchRacePage::shared_lines(std::vector<std::string>& lines, bool list_runners) {
    char b[256];
    lines[5] = group_text(kBaba, m_baba);
    lines[6] = group_text(kLrs, m_lrs);
    lines[7] = group_text(kInout, m_inout);
    lines[8] = group_text(kCourse, m_course);
    // Every range as it is searched, the smaller end first (the dates too).
    if (m_other & kDistBit) {
        std::snprintf(b, sizeof b, " %dｍ ～ %dｍ", std::min(m_distFrom, m_distTo), std::max(m_distFrom, m_distTo));
        lines[9] = b;
    }
    if (m_other & kTosuBit) {
        const int low = std::min(m_tosu, m_tosu2), high = std::max(m_tosu, m_tosu2);
        // With list_runners the text comes from the list entries, which pad single digits;
        // otherwise the number is printed from the index, so 0 and 16 give " 2頭 ～ 18頭".
        if (list_runners)
            std::snprintf(b, sizeof b, " %s ～ %s", tosu_items()[static_cast<size_t>(in_list(low, 17))].c_str(),
                          tosu_items()[static_cast<size_t>(in_list(high, 17))].c_str());
        else std::snprintf(b, sizeof b, " %d頭 ～ %d頭", low + 2, high + 2);
        lines[10] = b;
    }
    lines[11] = group_text(kCond, m_cond);
    lines[12] = group_text(kPace, m_pace);
    lines[13] = group_text(kWeather, m_weather);
    lines[14] = group_text(kTenkai, m_tenkai);
    for (int i = 0; i < 8; ++i) {
        if (!(m_other & payout_bit(i))) continue;
        std::snprintf(b, sizeof b, " %d円 ～ %d円", std::min(m_payFrom[i], m_payTo[i]),
                      std::max(m_payFrom[i], m_payTo[i]));
        lines[static_cast<size_t>(15 + i)] = b;
    }
    // The date and meeting pages pass 25 lines and get these two; the graded page passes 23,
    // ending with the last payout at 22.
    if (lines.size() > 24) {
        lines[23] = group_text(kBbh, m_bbh);
        if (!m_raceName.empty()) lines[24] = " " + m_raceName;
    }
}

// ---------------------------------------------------------------------------
// 日付.

namespace {

constexpr const char* kDateSection = "Search\\Detail\\Date";

// Built once, at the first call, and shared by every instance of the page.
const DialogTemplate& date_template() {
    static const DialogTemplate t = [] {
        using P = CSearchDatePg;
        DialogTemplate d = page_template(P::IDD);
        Layout l(d);
        l.label("期間", 4, 5, 20);
        l.date(P::IDC_FROM, 26, 5, 74);
        l.label("～", 102, 5, 10);
        l.date(P::IDC_TO, 114, 5, 74);
        l.check(P::IDC_MONTHS, "月は指定範囲内のみ検索", 194, 5);
        l.label("レース名：", 4, 20);
        l.text(R::IDC_RACENAME, 46, 20, 130);
        int y = 33;
        y += 12 * l.group(kPlace, 4, y, 56, 20);
        layout_shared(l, y, true);
        return d;
    }();
    return t;
}
// Built during static initialisation, which runs in the order of definition within a file. The
// group tables that the template reads must therefore stay above this line.
const TemplateRegistration date_registered(date_template());

std::string date_text(int yyyymmdd) {
    char b[64];
    // 20240305 splits into 2024, 202403 % 100 = 3 and 5, giving 2024年03月05日.
    std::snprintf(b, sizeof b, "%04d年%02d月%02d日", yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
    return b;
}

}  // namespace

CSearchDatePg::CSearchDatePg() : CSearchRacePage(date_template(), ck_date, kDateSection) {
    load_shared();
    data_years(m_first, m_last);
    // Adding 101 and 1231 to a year times 10000 gives its 1 January and 31 December, as in
    // 19900101 and 19901231. Without saved dates the page covers all the years of the data.
    int lo = m_first * 10000 + 101, hi = m_last * 10000 + 1231;
    m_dateFrom = clamp_date(profile_int(kDateSection, "datefrom", lo), lo, hi);
    m_dateTo = clamp_date(profile_int(kDateSection, "dateto", hi), lo, hi);
    m_monthType = profile_int(kDateSection, "montype", 0) ? 1 : 0;
}

CSearchDatePg::~CSearchDatePg() { destroy(); }

// The pickers get their range before the base call, from the same years that bounded the dates in
// the constructor.
bool CSearchDatePg::on_init_dialog() {
    for (int id : {IDC_FROM, IDC_TO}) {
        DateTimePicker* p = date_time(id);
        p->set_format("yyyy年M月d日");
        p->set_range(m_first * 10000 + 101, m_last * 10000 + 1231);
    }
    return CSearchRacePage::on_init_dialog();
}

void CSearchDatePg::exchange_main(DataExchange& dx) {
    ddx_date(dx, IDC_FROM, m_dateFrom);
    ddx_date(dx, IDC_TO, m_dateTo);
    ddx_check(dx, IDC_MONTHS, m_monthType);
}

void CSearchDatePg::store_main() {
    write_int(kDateSection, "datefrom", m_dateFrom);
    write_int(kDateSection, "dateto", m_dateTo);
    write_int(kDateSection, "montype", m_monthType);
}

void CSearchDatePg::main_lines(std::vector<std::string>& lines) {
    // The period searched: the earlier day first, however the pickers stand.
    lines[0] = " " + date_text(std::min(m_dateFrom, m_dateTo)) + " ～ " + date_text(std::max(m_dateFrom, m_dateTo));
    lines[1] = group_text(kPlace, m_place);
    lines[2] = group_text(kClass, m_class);
    lines[3] = group_text(kAge, m_age);
    if (m_other & kRaceBit) lines[4] = race_range_text(m_race, m_race2);
}

void CSearchDatePg::condition_lines(std::vector<std::string>& lines) {
    lines.assign(25, std::string());
    main_lines(lines);
    shared_lines(lines, true);
}

// ---------------------------------------------------------------------------
// 開催.

namespace {

constexpr const char* kKaisaiSection = "Search\\Detail\\Kaisai";

const DialogTemplate& kaisai_template() {
    static const DialogTemplate t = [] {
        using P = CSearchKaisaiPg;
        DialogTemplate d = page_template(P::IDD);
        Layout l(d);
        l.label("開催", 4, 5, 20);
        l.date(P::IDC_YEAR, 26, 5, 44);
        l.list(P::IDC_PLACE_LIST, 74, 5, 40, 120);
        l.list(P::IDC_KAI_FROM, 118, 5, 34, 110);
        l.list(P::IDC_DAY_FROM, 154, 5, 40, 120);
        l.label("～", 196, 5, 10);
        l.list(P::IDC_KAI_TO, 208, 5, 34, 110);
        l.list(P::IDC_DAY_TO, 244, 5, 40, 120);
        l.label("レース名：", 4, 20);
        l.text(R::IDC_RACENAME, 46, 20, 130);
        layout_shared(l, 34, true);
        return d;
    }();
    return t;
}
const TemplateRegistration kaisai_registered(kaisai_template());

}  // namespace

// A saved year outside the data falls back to the newest one. The upper end defaults to index 8,
// ９回, and index 7, ８日目, although the day list goes on to 10日目.
CSearchKaisaiPg::CSearchKaisaiPg() : CSearchRacePage(kaisai_template(), ck_kaisai, kKaisaiSection) {
    load_shared();
    data_years(m_first, m_last);
    m_year = profile_int(kKaisaiSection, "year", m_last);
    if (m_year < m_first || m_year > m_last) m_year = m_last;
    m_placeIndex = in_list(profile_int(kKaisaiSection, "place", 0), 10);
    m_kaiFrom = in_list(profile_int(kKaisaiSection, "kaifrom", 0), 9);
    m_dayFrom = in_list(profile_int(kKaisaiSection, "nichifrom", 0), 10);
    m_kaiTo = profile_int(kKaisaiSection, "kaito", 8);
    if (m_kaiTo < 0 || m_kaiTo >= 9) m_kaiTo = 8;
    m_dayTo = profile_int(kKaisaiSection, "nichito", 7);
    if (m_dayTo < 0 || m_dayTo >= 10) m_dayTo = 7;
}

CSearchKaisaiPg::~CSearchKaisaiPg() { destroy(); }

bool CSearchKaisaiPg::on_init_dialog() {
    DateTimePicker* year = date_time(IDC_YEAR);
    year->set_format("yyyy年");
    year->set_range(m_first * 10000 + 101, m_last * 10000 + 1231);
    fill(*this, IDC_PLACE_LIST,
         {kPlaces[0], kPlaces[1], kPlaces[2], kPlaces[3], kPlaces[4], kPlaces[5], kPlaces[6], kPlaces[7], kPlaces[8],
          kPlaces[9]});
    fill(*this, IDC_KAI_FROM, kai_items());
    fill(*this, IDC_KAI_TO, kai_items());
    fill(*this, IDC_DAY_FROM, day_items());
    fill(*this, IDC_DAY_TO, day_items());
    return CSearchRacePage::on_init_dialog();
}

// The picker works on whole dates while the page keeps only a year. Going out, 2024 becomes
// 20240101; coming back, month and day are dropped by the division.
void CSearchKaisaiPg::exchange_main(DataExchange& dx) {
    int date = m_year * 10000 + 101;
    ddx_date(dx, IDC_YEAR, date);
    if (dx.saving()) m_year = date / 10000;
    ddx_cb_index(dx, IDC_PLACE_LIST, m_placeIndex);
    ddx_cb_index(dx, IDC_KAI_FROM, m_kaiFrom);
    ddx_cb_index(dx, IDC_DAY_FROM, m_dayFrom);
    ddx_cb_index(dx, IDC_KAI_TO, m_kaiTo);
    ddx_cb_index(dx, IDC_DAY_TO, m_dayTo);
}

// Meetings and days are saved as zero-based list indexes; prepare_search adds the 1.
void CSearchKaisaiPg::store_main() {
    write_int(kKaisaiSection, "year", m_year);
    write_int(kKaisaiSection, "place", m_placeIndex);
    write_int(kKaisaiSection, "kaifrom", m_kaiFrom);
    write_int(kKaisaiSection, "nichifrom", m_dayFrom);
    write_int(kKaisaiSection, "kaito", m_kaiTo);
    write_int(kKaisaiSection, "nichito", m_dayTo);
}

void CSearchKaisaiPg::main_lines(std::vector<std::string>& lines) {
    char b[256];
    int kf = m_kaiFrom, df = m_dayFrom, kt = m_kaiTo, dt = m_dayTo;
    order_meetings(kf, df, kt, dt);
    std::snprintf(b, sizeof b, " %d年 %s %s%s ～ %s%s", m_year, kPlaces[in_list(m_placeIndex, 10)],
                  kai_items()[static_cast<size_t>(in_list(kf, 9))].c_str(),
                  day_items()[static_cast<size_t>(in_list(df, 10))].c_str(),
                  kai_items()[static_cast<size_t>(in_list(kt, 9))].c_str(),
                  day_items()[static_cast<size_t>(in_list(dt, 10))].c_str());
    lines[0] = b;
    lines[1] = group_text(kClass, m_class);
    lines[2] = group_text(kAge, m_age);
    if (m_other & kRaceBit) lines[4] = race_range_text(m_race, m_race2);
}

void CSearchKaisaiPg::condition_lines(std::vector<std::string>& lines) {
    lines.assign(25, std::string());
    main_lines(lines);
    shared_lines(lines, true);
}

// ---------------------------------------------------------------------------
// 重賞.

namespace {

constexpr const char* kGradeSection = "Search\\Detail\\Grade";

const DialogTemplate& grade_template() {
    static const DialogTemplate t = [] {
        using P = CSearchGradePg;
        DialogTemplate d = page_template(P::IDD);
        Layout l(d);
        // The three radio ids must stay consecutive: the grade is taken as the distance from
        // IDC_G1, and on_command tests them as a range.
        int x = l.radio(P::IDC_G1, kGrades[0], 4, 6, true) + 4;
        x = l.radio(P::IDC_G2, kGrades[1], x, 6, false) + 4;
        x = l.radio(P::IDC_G3, kGrades[2], x, 6, false) + 8;
        l.label("重賞名", x, 6);
        l.list(P::IDC_NAMES, x + 30, 6, 130, 160);
        layout_shared(l, 24, false);
        return d;
    }();
    return t;
}
const TemplateRegistration grade_registered(grade_template());

}  // namespace

CSearchGradePg::CSearchGradePg() : CSearchRacePage(grade_template(), ck_grade, kGradeSection) {
    load_shared();
    // Only the grade is remembered between runs; the race name is not saved.
    m_grade = in_list(profile_int(kGradeSection, "grade", 0), 3);
}

CSearchGradePg::~CSearchGradePg() { destroy(); }

bool CSearchGradePg::on_init_dialog() {
    // The names of the graded races, read once.
    if (m_names[0].empty() && m_names[1].empty() && m_names[2].empty()) {
        std::unique_ptr<KSearchDetailRace>& search = searches_.race;
        if (!search) {
            DeskProgram* p = desk();
            if (p) search.reset(new (std::nothrow) KSearchDetailRace(&p->m_db));
        }
        if (search) {
            CBusyWnd busy(this);
            for (int g = 1; g <= 3; ++g) {
                // Grades 1 to 3 fill m_names[0] to m_names[2]. The names are copied out before the
                // next execname replaces the result; a negative count simply adds none.
                int n = search->execname(g);
                for (int i = 0; i < n; ++i) m_names[g - 1].push_back(search->getname(i));
            }
        }
    }
    bool ok = CSearchRacePage::on_init_dialog();
    // Must come before fill_names, which reads the checked radio button to choose its list.
    check_radio_button(IDC_G1, IDC_G3, IDC_G1 + m_grade);
    fill_names();
    // fill_names has selected the first name, so an earlier choice is put back only when it is a
    // later entry that still exists.
    if (ComboBox* c = combo(IDC_NAMES); c && m_nameIndex > 0 && m_nameIndex < c->count()) c->set_cur_sel(m_nameIndex);
    return ok;
}

// Shows the names of the checked grade, or of the first grade when none is checked, and selects
// the first entry. An empty list is left without a selection, which check_main later refuses.
void CSearchGradePg::fill_names() {
    int g = checked_radio_button(IDC_G1, IDC_G3);
    g = g ? g - IDC_G1 : 0;
    fill(*this, IDC_NAMES, m_names[g]);
    if (combo(IDC_NAMES)->count() > 0) combo(IDC_NAMES)->set_cur_sel(0);
}

bool CSearchGradePg::on_command(int id, int code, Handle control) {
    if (code == bn::clicked && id >= IDC_G1 && id <= IDC_G3) {
        fill_names();
        return true;
    }
    return CSearchRacePage::on_command(id, code, control);
}

void CSearchGradePg::exchange_main(DataExchange& dx) {
    ddx_radio(dx, IDC_G1, m_grade);
    if (m_grade < 0) m_grade = 0;
    ddx_cb_index(dx, IDC_NAMES, m_nameIndex);
    // The name is copied while the list is there to read; prepare_search and the condition text
    // then use the copy and not the control.
    if (dx.saving()) m_gradeName = m_nameIndex >= 0 ? combo(IDC_NAMES)->text_at(m_nameIndex) : std::string();
}

// check_and_store calls this after update_data, so the index and name tested are those on screen.
bool CSearchGradePg::check_main() {
    // Without a name there is nothing to search by.
    if (m_nameIndex < 0 || m_gradeName.empty()) {
        refuse("重賞名を選んでください。", IDC_NAMES);
        return false;
    }
    return true;
}

void CSearchGradePg::store_main() { write_int(kGradeSection, "grade", m_grade); }

void CSearchGradePg::main_lines(std::vector<std::string>& lines) {
    lines[0] = std::string(" ") + kGrades[in_list(m_grade, 3)];
    lines[1] = " " + m_gradeName;
}

void CSearchGradePg::condition_lines(std::vector<std::string>& lines) {
    // Two lines fewer than the other pages, which makes shared_lines leave out the 別定 group and
    // the race name.
    lines.assign(23, std::string());
    main_lines(lines);
    shared_lines(lines, false);
}

}  // namespace tfdesk
