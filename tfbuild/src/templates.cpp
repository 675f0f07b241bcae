// The builder's dialog templates. Sizes are dialog units of the dialog font.
#include "templates.h"

#include <memory>
#include <string>
#include <vector>

#include "tfbuild/CRaceGroupDlg.h"
#include "tfbuild/ids.h"
#include "tfbuild/rules.h"
#include "ui/template_lines.h"

namespace tfbuild {

using namespace ui;

namespace {

// Describes each builder dialog as a list of control templates and registers it when its accessor
// is first called. Small helpers add the shared styles, and page_foot and race_row append rows
// that several pages have in common. The condition dialogs come from one routine that lays out
// whatever groups a spec holds. Many control ids are computed as a first id plus an index, so the
// order of controls, names and spec entries is part of the contract with the code that reads the
// dialogs.
constexpr std::uint32_t v = ws::child_visible;
constexpr std::uint32_t popup = ws::popup | ws::caption | ws::sys_menu;

using tpl::button;
using tpl::check;
using tpl::frame;
using tpl::make;
using tpl::radio;
using tpl::text;

// The height is fixed at 12 units; style adds to the common flags, for example es::number for
// digits only.
ControlTemplate edit(int id, int x, int y, int cx, std::uint32_t style = 0) {
    return control(id, ControlKind::edit, "", v | ws::tab_stop | es::auto_hscroll | style, x, y, cx, 12);
}
// For a combo box the height covers the opened list as well, so drop sets how much of the list can
// show and not the height of the closed box.
ControlTemplate combo(int id, int x, int y, int cx, int drop = 120, std::uint32_t style = 0) {
    return control(id, ControlKind::combo_box, "", v | ws::tab_stop | cbs::drop_down_list | style, x, y, cx, drop);
}

// ---- 3011 ------------------------------------------------------------------------------

DialogTemplate builder() {
    // The buttons stand in two rows at a pitch of 64 units, each 63 wide. The run, automatic and
    // save buttons start disabled. The two progress bars, the second text line, the ok button and
    // the abort button lack the visible flag, so they stay hidden until code shows them.
    std::vector<ControlTemplate> c = {
        edit(IDC_LOOPCNT, 8, 6, 34, es::number | es::right),
        text(-1, "回繰返。または、回収率が", 45, 8, 92),
        edit(IDC_KAIMAX, 138, 6, 34, es::number | es::right),
        text(-1, "％を越えたとき", 175, 8, 70),
        text(-1, "または、的中率が", 8, 24, 66),
        edit(IDC_TEKIMAX, 75, 22, 26, es::number | es::right),
        text(-1, "％に達したときに終了する。", 104, 24, 120),
        text(-1, "的中率", 8, 42, 28),
        control(IDC_RATIO, ControlKind::track_bar, "", v | ws::tab_stop | tbs::horz, 38, 39, 192, 16),
        text(-1, "回収率", 236, 42, 28),
        text(IDC_HITWEIGHT, "", 38, 56, 40),
        text(IDC_RETWEIGHT, "", 190, 56, 40, 9, ss::right),
        button(IDC_SELRACE, "レース選択(&R)", 8, 68, 63),
        button(IDC_SELITEM, "理論項目", 72, 68, 63),
        button(IDC_OPTION, "オプション(&O)", 136, 68, 63),
        button(IDC_LOADINFO, "予想情報読込(&L)", 200, 68, 63),
        button(IDC_EXEC, "実行(&X)", 8, 84, 63, 14, ws::disabled),
        button(IDC_AUTORUN, "自動運転", 72, 84, 63, 14, ws::disabled),
        button(IDC_SAVETHEORY, "理論の保存(&P)", 136, 84, 63, 14, ws::disabled),
        button(IDC_SAVEINFO, "予想情報保存(&S)", 200, 84, 63, 14, ws::disabled),
        control(IDC_PROGRESS, ControlKind::progress, "", ws::child, 8, 104, 190, 9),
        text(IDC_COUNT, "", 202, 104, 61),
        control(IDC_SERIES, ControlKind::progress, "", ws::child, 8, 116, 190, 9),
        text(IDC_LINE1, "", 8, 128, 255),
        control(IDC_LINE2, ControlKind::static_text, "", ws::child, 8, 139, 255, 9),
        control(id::ok, ControlKind::push_button, "終わり", ws::child | ws::disabled, 8, 148, 40, 13),
        control(IDC_ABORT, ControlKind::push_button, "中断(&E)", ws::child | ws::tab_stop, 136, 148, 63, 13),
        button(id::cancel, "閉じる", 200, 148, 63, 13),
    };
    // The lowest buttons end at 148 + 13 = 161, which leaves 3 units below them.
    return make(IDD_BUILDER, "理論構築", 270, 164, std::move(c), popup | ws::visible);
}

// ---- 3000 and its pages ------------------------------------------------------------------

constexpr int page_cx = 318, page_cy = 118;

DialogTemplate race_group() {
    // The tab control is 326 by 138 units and a page 318 by 118, which leaves 8 units across and
    // 20 down for the tabs and borders. The list keeps its single selection visible when the focus
    // moves away, so the user still sees which row the delete button is about.
    std::vector<ControlTemplate> c = {
        control(IDC_GROUP_TAB, ControlKind::tab, "", v | ws::tab_stop, 6, 6, 326, 138),
        control(IDC_GROUP_LIST, ControlKind::list_view, "",
                v | ws::tab_stop | ws::border | lvs::report | lvs::single_sel | lvs::show_sel_always, 6, 150, 326,
                124),
        button(IDC_GROUP_DELETE, "削　除", 6, 280, 50),
        button(IDC_GROUP_DELETE_ALL, "全削除", 60, 280, 50),
        text(IDC_GROUP_COUNT, "", 116, 283, 80, 9, ss::right),
        button(id::ok, "適用", 226, 280, 50, 14, bs::def_push_button),
        button(id::cancel, "キャンセル", 282, 280, 50),
    };
    return make(IDD_RACEGROUP, "レース群の選択", 338, 300, std::move(c));
}

// The four condition boxes, their detail buttons and the search button,
// at the foot of every page.
void page_foot(std::vector<ControlTemplate>& c, int y) {
    // The order must follow the ids counted up from IDC_USE_DIST and IDC_DETAIL_DIST, because box
    // and button i are paired by index alone.
    const char* names[] = {"距離・馬場", "年齢・クラス", "配当", "ペース・馬場状態"};
    for (int i = 0; i < 4; ++i) {
        // Two per row: i = 3 gives x = 136 and the row 15 units below y.
        int x = 6 + (i % 2) * 130, row = y + (i / 2) * 15;
        // Only the first box opens a group; the search button's ws::group closes it.
        c.push_back(check(IDC_USE_DIST + i, names[i], x, row + 2, 84, 10, i == 0 ? ws::group : 0));
        c.push_back(button(IDC_DETAIL_DIST + i, "詳細…", x + 86, row, 36, 13));
    }
    c.push_back(button(IDC_SEARCH, "検索", 266, y + 15, 46, 14, ws::group));
}

// Name and race number, shared by the date and meeting pages.
void race_row(std::vector<ControlTemplate>& c, int y) {
    // Labels sit 2 units lower than the boxes beside them so that the text lines agree.
    c.push_back(text(-1, "レース", 6, y + 2, 26));
    c.push_back(combo(IDC_RACENO, 34, y, 40, 160));
    c.push_back(text(-1, "レース名", 84, y + 2, 36));
    c.push_back(edit(IDC_RACENAME, 122, y, 120));
}

DialogTemplate date_page() {
    // The two dates share one row, each as year, month and day combos. Labels have id -1 because
    // no code needs to find them.
    std::vector<ControlTemplate> c = {
        text(-1, "期間", 6, 8, 20),
        combo(IDC_FROM_YEAR, 28, 6, 40, 160),
        text(-1, "年", 70, 8, 10),
        combo(IDC_FROM_MONTH, 82, 6, 28, 160),
        text(-1, "月", 112, 8, 10),
        combo(IDC_FROM_DAY, 124, 6, 28, 160),
        text(-1, "日 ～", 154, 8, 22),
        combo(IDC_TO_YEAR, 178, 6, 40, 160),
        text(-1, "年", 220, 8, 10),
        combo(IDC_TO_MONTH, 232, 6, 28, 160),
        text(-1, "月", 262, 8, 10),
        combo(IDC_TO_DAY, 274, 6, 28, 160),
        text(-1, "日", 304, 8, 10),
        check(IDC_MONTH_RANGE, "月は指定範囲", 28, 22, 80),
        frame("競馬場", 6, 34, 306, 32),
    };
    // Six boxes per row: i = 7 lands at x = 52, y = 55. The id offset equals the index into
    // place_names, which place_codes shares, so reordering one table means reordering the other.
    for (int i = 0; i < place_count; ++i)
        c.push_back(check(IDC_PLACE_FIRST + i, place_names[i], 12 + (i % 6) * 40, 44 + (i / 6) * 11, 36, 10,
                          i == 0 ? ws::group : 0));
    // The sixth box of the first row ends at 212 + 36 = 248, so this one stands just after it.
    c.push_back(check(IDC_PLACE_ALL, "すべて", 252, 44, 40));
    race_row(c, 70);
    // The foot uses 86 to 115 of the page's 118 units; anything above it has to end by 86.
    page_foot(c, 86);
    // The pages are made as ws::child, for use inside another window rather than as popups.
    return make(IDD_PAGE_DATE, "日時・競馬場", page_cx, page_cy, std::move(c), ws::child);
}

DialogTemplate meeting_page() {
    // The range runs from one pair of meeting and day numbers to another, while year and
    // racecourse are chosen once for both ends.
    std::vector<ControlTemplate> c = {
        text(-1, "年", 6, 10, 12),
        combo(IDC_YEAR, 20, 8, 40, 160),
        text(-1, "競馬場", 70, 10, 28),
        combo(IDC_PLACE, 100, 8, 44, 160),
        text(-1, "開催", 6, 32, 20),
        combo(IDC_KAI_FROM, 28, 30, 30, 140),
        text(-1, "回", 60, 32, 10),
        combo(IDC_NICHI_FROM, 72, 30, 30, 160),
        text(-1, "日目 ～", 104, 32, 30),
        combo(IDC_KAI_TO, 136, 30, 30, 140),
        text(-1, "回", 168, 32, 10),
        combo(IDC_NICHI_TO, 180, 30, 30, 160),
        text(-1, "日目", 212, 32, 20),
    };
    // The race row stands higher than on the date page, but the foot stays at 86, so the shared
    // boxes do not move when the user changes pages.
    race_row(c, 54);
    page_foot(c, 86);
    return make(IDD_PAGE_MEETING, "開催", page_cx, page_cy, std::move(c), ws::child);
}

DialogTemplate grade_page() {
    // The label after the radio buttons carries ws::group, which ends their exclusive group before
    // the combo.
    std::vector<ControlTemplate> c = {
        frame("グレード", 6, 4, 140, 28),
        radio(IDC_GRADE1, "ＧⅠ", 14, 16, 36, ws::group),
        radio(IDC_GRADE2, "ＧⅡ", 56, 16, 36),
        radio(IDC_GRADE3, "ＧⅢ", 98, 16, 36),
        control(-1, ControlKind::static_text, "レース名", v | ws::group, 6, 42, 36, 9),
        combo(IDC_GRADE_NAME, 44, 40, 160, 160),
    };
    page_foot(c, 86);
    return make(IDD_PAGE_GRADE, "重賞", page_cx, page_cy, std::move(c), ws::child);
}

// ---- condition dialogs ------------------------------------------------------------------

// Each group in a frame: its box, then its combos, edits or value boxes.
DialogTemplate condition(const ConditionSpec& s) {
    // Three layouts are chosen per group: without a key and with s.combos, a framed pair of
    // distance combos; without a key otherwise, one payout row; with a key, a framed grid of value
    // boxes. The running y is the top of the next group, so the dialog grows with its spec.
    std::vector<ControlTemplate> c;
    int y = 6;
    // With margins of 6 on both sides this makes the dialog width of 268.
    const int width = 256;
    for (std::size_t g = 0; g < s.groups.size(); ++g) {
        const ConditionGroup& grp = s.groups[g];
        // The group's place in the spec fixes its id, so moving a group in the spec also changes
        // which box belongs to it.
        const int id = IDC_GROUP_FIRST + static_cast<int>(g);
        if (!grp.key && s.combos) {
            c.push_back(frame("", 6, y, width, 32));
            c.push_back(check(id, grp.title, 12, y + 4, 60, 10, ws::group));
            c.push_back(combo(IDC_DIST_FROM, 24, y + 16, 44, 160));
            c.push_back(text(-1, "m ～", 70, y + 18, 20));
            c.push_back(combo(IDC_DIST_TO, 92, y + 16, 44, 160));
            c.push_back(text(-1, "m", 138, y + 18, 10));
            // The frame's 32 units and a gap of 4.
            y += 36;
        } else if (!grp.key) {
            // One payout row: box, from, to.
            c.push_back(check(id, grp.title, 12, y + 2, 44, 10, ws::group));
            // From and to ids advance together with the group index, so each id range needs room
            // for as many entries as the spec has groups.
            c.push_back(edit(IDC_BET_FROM_FIRST + static_cast<int>(g), 60, y, 64, es::number | es::right));
            c.push_back(text(-1, "円 ～", 126, y + 2, 22));
            c.push_back(edit(IDC_BET_TO_FIRST + static_cast<int>(g), 150, y, 64, es::number | es::right));
            c.push_back(text(-1, "円", 216, y + 2, 12));
            y += 16;
        } else {
            const int per_row = 4;
            // Rounded up: five values give (5 + 3) / 4 = 2 rows and a frame of 16 + 24 = 40 units.
            int rows = (static_cast<int>(grp.values.size()) + per_row - 1) / per_row;
            c.push_back(frame("", 6, y, width, 16 + rows * 12));
            c.push_back(check(id, grp.title, 12, y + 4, 120, 10, ws::group));
            for (std::size_t k = 0; k < grp.values.size(); ++k) {
                // Value 5 goes to column 1 of row 1, at x = 82 and 28 units below the group's top.
                int kx = static_cast<int>(k) % per_row, ky = static_cast<int>(k) / per_row;
                // Ten ids are set aside per group: value 3 of group 2 is IDC_VALUE_FIRST + 23. An
                // eleventh value would take the first id of the next group.
                c.push_back(check(IDC_VALUE_FIRST + 10 * static_cast<int>(g) + static_cast<int>(k), grp.values[k],
                                  24 + kx * 58, y + 16 + ky * 12, 56));
            }
            // The frame height plus a gap of 4, as in the combo layout.
            y += 20 + rows * 12;
        }
    }
    y += 4;
    // ws::group keeps the push buttons out of the last group of boxes.
    c.push_back(button(id::ok, "OK", 156, y, 50, 14, bs::def_push_button | ws::group));
    c.push_back(button(id::cancel, "キャンセル", 212, y, 50));
    // The buttons are 14 units high, so y + 20 leaves 6 below them.
    return make(s.id, s.caption, 268, y + 20, std::move(c));
}

// ---- 3014, 3015, 3013 ----------------------------------------------------------------------

// Radio buttons of a group come one after the other (the layer makes them
// one exclusive group); the edits they enable follow, the first with
// ws::group, which also ends the group for the data exchange.
DialogTemplate autorun() {
    // The radio buttons stand in the order of the numbers the rules use: runs then saves as in
    // series_ends, and the six save choices as rules 0 to 5 of save_rule_holds. The threshold
    // edits stand beside choices 3 to 5 on screen but come after all six in the list, because an
    // edit in between would break up the radio group. A new choice therefore needs the same place
    // here and in the rule.
    std::vector<ControlTemplate> c = {
        frame("終了条件", 6, 4, 236, 42),
        radio(IDC_END_RUNS, "", 12, 16, 10, ws::group),
        radio(IDC_END_SAVES, "", 12, 30, 10),
        edit(IDC_AUTO_LOOP, 24, 14, 30, es::number | es::right | ws::group),
        text(-1, "回繰り返したら終了", 58, 16, 100),
        edit(IDC_AUTO_STHC, 24, 28, 30, es::number | es::right),
        text(-1, "個の理論を作成したら終了", 58, 30, 120),
        frame("重視度変更", 6, 50, 236, 24),
        radio(IDC_PARAM_RANDOM, "ランダム", 12, 60, 60, ws::group),
        radio(IDC_PARAM_LINEAR, "リニア", 80, 60, 60),
        radio(IDC_PARAM_KEEP, "変更しない", 148, 60, 70),
        control(-1, ControlKind::group_box, "理論の保存", v | bs::group_box | ws::group, 6, 78, 236, 92),
        radio(IDC_SAVE_ALWAYS, "計算が終わったら必ず保存", 12, 90, 180, ws::group),
        radio(IDC_SAVE_ALWAYS + 1, "的中率に達していたら保存", 12, 102, 180),
        radio(IDC_SAVE_ALWAYS + 2, "回収率に達していたら保存", 12, 114, 180),
        radio(IDC_SAVE_ALWAYS + 3, "的中率が", 12, 126, 44),
        radio(IDC_SAVE_ALWAYS + 4, "回収率が", 12, 140, 44),
        radio(IDC_SAVE_RULE5, "的中率", 12, 154, 36),
        edit(IDC_AUTO_THT, 58, 124, 30, es::number | es::right | ws::group),
        text(-1, "％以上なら保存", 92, 126, 70),
        edit(IDC_AUTO_THK, 58, 138, 40, es::number | es::right),
        text(-1, "％以上なら保存", 102, 140, 70),
        edit(IDC_AUTO_THT2, 50, 152, 30, es::number | es::right),
        text(-1, "％以上かつ回収率", 84, 154, 72),
        edit(IDC_AUTO_THK2, 158, 152, 40, es::number | es::right),
        text(-1, "％以上", 202, 154, 30),
        text(-1, "理論名", 8, 180, 28),
        edit(IDC_AUTO_NAME, 38, 178, 120),
        text(-1, "繰り返し前に", 8, 196, 52),
        edit(IDC_AUTO_SLEEP, 62, 194, 34, es::number | es::right),
        text(-1, "秒間スリープ", 100, 196, 60),
        button(id::ok, "実行", 136, 214, 50, 14, bs::def_push_button),
        button(id::cancel, "ｷｬﾝｾﾙ", 192, 214, 50),
    };
    return make(IDD_AUTORUN, "自動運転", 248, 234, std::move(c));
}

DialogTemplate item_select() {
    // The list has no header row and selects one line at a time. Its 180 units and the box below
    // it set the height of the dialog.
    std::vector<ControlTemplate> c = {
        control(IDC_ITEM_LIST, ControlKind::list_view, "",
                v | ws::tab_stop | ws::border | lvs::report | lvs::no_column_header | lvs::single_sel, 6, 6, 176, 180),
        check(IDC_ONE_PER_ITEM, "同一理論項目は理論に含めない", 6, 192, 176),
        button(id::ok, "OK", 76, 208, 50, 14, bs::def_push_button),
        button(id::cancel, "ｷｬﾝｾﾙ", 132, 208, 50),
    };
    return make(IDD_ITEM_SELECT, "理論項目の選択", 188, 228, std::move(c));
}

DialogTemplate theory_name() {
    // The edit sets no length limit here, so a limit on the name has to come from the code that
    // runs the dialog.
    std::vector<ControlTemplate> c = {
        text(-1, "理論名を入力してください。(&N)", 8, 8, 200),
        edit(IDC_THEORY_NAME, 8, 20, 240),
        button(id::ok, "OK", 142, 40, 50, 14, bs::def_push_button),
        button(id::cancel, "ｷｬﾝｾﾙ", 198, 40, 50),
    };
    return make(IDD_THEORY_NAME, "理論名の入力", 256, 60, std::move(c));
}

// Moves the template into its member first and registers that member, so the registered object is
// the same one the accessor returns.
struct Registered {
    DialogTemplate t;
    explicit Registered(DialogTemplate tpl) : t(std::move(tpl)) { register_template(t); }
};

}  // namespace

// The function-local static builds and registers the template on the first call only, and the
// returned reference stays valid until the program's statics are destroyed. The maker expression
// is not evaluated again on later calls.
#define BUILDER_TEMPLATE(fn, maker)          \
    const DialogTemplate& fn() {             \
        static const Registered r(maker);    \
        return r.t;                          \
    }
// The four condition templates read their specs at that first call, so a spec altered afterwards
// would not change the dialog.
BUILDER_TEMPLATE(builder_template, builder())
BUILDER_TEMPLATE(race_group_template, race_group())
BUILDER_TEMPLATE(date_page_template, date_page())
BUILDER_TEMPLATE(meeting_page_template, meeting_page())
BUILDER_TEMPLATE(grade_page_template, grade_page())
BUILDER_TEMPLATE(dist_template, condition(dist_spec()))
BUILDER_TEMPLATE(age_template, condition(age_spec()))
BUILDER_TEMPLATE(bet_template, condition(bet_spec()))
BUILDER_TEMPLATE(pace_template, condition(pace_spec()))
BUILDER_TEMPLATE(autorun_template, autorun())
BUILDER_TEMPLATE(item_select_template, item_select())
BUILDER_TEMPLATE(theory_name_template, theory_name())
#undef BUILDER_TEMPLATE

void register_builder_templates() {
    // The returned references are not needed; the calls are made for the registration. Calling
    // this again registers nothing twice. A new template needs a line here too, or it stays
    // unregistered until its own accessor is first used.
    builder_template();
    race_group_template();
    date_page_template();
    meeting_page_template();
    grade_page_template();
    dist_template();
    age_template();
    bet_template();
    pace_template();
    autorun_template();
    item_select_template();
    theory_name_template();
}

}  // namespace tfbuild
