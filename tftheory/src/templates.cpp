// The theory editor's dialog templates, its menu 128 (made from the command
// table), string 61204 and icon 128. Sizes are dialog units of the dialog
// font.
#include "templates.h"

#include <memory>
#include <string>
#include <vector>

#include "tftheory/dialogs.h"
#include "tftheory/ids.h"
#include "ui/frame.h"
#include "ui/letter_icon.h"
#include "ui/menu.h"
#include "ui/template_lines.h"

namespace tftheory {

using namespace ui;

namespace {

// Base style for the controls spelled out in full here; without the visible flag they would be
// created but not shown.
constexpr std::uint32_t v = ws::child_visible;
constexpr std::uint32_t popup = ws::popup | ws::caption | ws::sys_menu;

using tpl::button;
using tpl::check;
using tpl::frame;
using tpl::make;
using tpl::radio;
using tpl::report;
using tpl::text;

// An edit in the file's usual form: bordered, reached by Tab and scrolling sideways, so text may
// be longer than the box. Further styles are added to these and can't take any away, which is why
// the editor's description field is written out in full instead.
ControlTemplate edit(int id, int x, int y, int cx, std::uint32_t style = 0, int cy = 12) {
    return control(id, ControlKind::edit, "", v | ws::tab_stop | ws::border | es::auto_hscroll | style, x, y, cx, cy);
}
// The height is that of the opened list and not of the closed box, so it may reach over the
// controls below. The style is a pure drop-down list: the user picks an entry and can't type one.
ControlTemplate combo(int id, int x, int y, int cx, int drop = 120, std::uint32_t style = 0) {
    return control(id, ControlKind::combo_box, "", v | ws::tab_stop | ws::vscroll | cbs::drop_down_list | style, x, y,
                   cx, drop);
}

DialogTemplate theory_list() {
    // The buttons share one column. 393 + 60 = 453 leaves a margin of 7 units in a dialog 460
    // wide, the same as on the left.
    constexpr int bx = 393, bw = 60;
    return make(IDD_THEORY_LIST, "ユーザ理論設定", 460, 250,
                {
                    report(IDC_LIST, 7, 7, 380, 200),
                    text(IDC_SELTEXT, "", 7, 211, 380, 30, ss::no_prefix),
                    text(IDC_UNUSED_STATIC, "", 7, 243, 10, 5, 0),
                    button(IDC_NEW, "新規理論(&N)", bx, 7, bw),
                    button(IDC_EDIT, "理論編集(&E)", bx, 24, bw),
                    button(IDC_DELETE, "理論削除(&D)", bx, 41, bw),
                    button(IDC_SAVE, "保存(&S)", bx, 62, bw),
                    button(IDC_LOAD, "読み込み(&O)", bx, 79, bw),
                    button(IDC_SEARCH, "検索(&F)", bx, 100, bw),
                    button(IDC_SHOWALL, "全表示(&A)", bx, 117, bw),
                    button(IDC_CATEGORY, "カテゴリ(&C)", bx, 134, bw),
                    button(IDC_DOWNLOAD, "ダウンロード(&L)", bx, 155, bw),
                    button(IDC_OPTIMUM, "最適理論(&Q)", bx, 176, bw),
                    button(IDC_REMAKE, "理論再構築(&R)", bx, 193, bw),
                    button(id::ok, "OK", bx, 211, bw, 14, ws::disabled),
                    button(id::cancel, "終了", bx, 228, bw),
                },
                popup | ws::minimize_box);
}

DialogTemplate about() {
    // The two numbered controls are empty here and filled by CAboutDlg::on_init_dialog, which
    // finds them as 1000 and 1001. The icon control must stay a static, or the icon is not set.
    return make(IDD_ABOUTBOX, "tftheoryのﾊﾞｰｼﾞｮﾝ情報", 210, 62,
                {
                    control(1000, ControlKind::static_text, "", v | ss::icon, 11, 12, 21, 20),
                    text(1001, "", 42, 10, 160, 9, ss::no_prefix),
                    text(-1, "ターフォラ ユーザ理論設定", 42, 24, 160),
                    button(id::ok, "OK", 155, 41, 48, 14, bs::def_push_button),
                });
}

DialogTemplate category() {
    // One category can be selected at a time, unlike in the theory lists, which allow several
    // rows.
    return make(IDD_CATEGORY, "ｶﾃｺﾞﾘ選択", 200, 200,
                {
                    report(IDC_CAT_LIST, 7, 7, 186, 140, lvs::single_sel),
                    edit(IDC_CAT_NAME, 7, 153, 118),
                    button(IDC_CAT_ADD, "追加", 129, 152, 31),
                    button(IDC_CAT_DELETE, "削除", 162, 152, 31),
                    button(id::ok, "OK", 93, 178, 48, 14, bs::def_push_button),
                    button(id::cancel, "ｷｬﾝｾﾙ", 145, 178, 48),
                });
}

DialogTemplate search() {
    // The date buttons stand in the order of the vdate values in run_search: 0 for none, then
    // week, month and year. The range button has no text of its own, as the two date fields beside
    // it serve as its label. The link line is a plain text that needs ss::notify to report clicks.
    return make(IDD_SEARCH, "検索", 300, 200,
                {
                    text(-1, "理論名に次の文字列を含む:", 7, 7, 200),
                    edit(IDC_SRCH_NAME, 7, 18, 286),
                    text(-1, "ｷｰﾜｰﾄﾞに次の文字列を含む:", 7, 35, 200),
                    edit(IDC_SRCH_KEYWORD, 7, 46, 286),
                    text(-1, "理論項目名に次の文字列を含む:", 7, 63, 200),
                    edit(IDC_SRCH_ITEM, 7, 74, 286),
                    text(IDC_SRCH_LINK, "※理論項目の一覧はこちらをクリックしてください。", 7, 90, 220, 9, ss::notify),
                    text(-1, "ｶﾃｺﾞﾘ:", 7, 107, 30),
                    combo(IDC_SRCH_CATEGORY, 40, 105, 150),
                    frame("日付", 7, 122, 286, 50),
                    radio(IDC_SRCH_NONE, "なし", 14, 134, 40, ws::group),
                    radio(IDC_SRCH_WEEK, "１週間以内", 60, 134, 55),
                    radio(IDC_SRCH_MONTH, "１ヶ月以内", 120, 134, 55),
                    radio(IDC_SRCH_YEAR, "１年以内", 180, 134, 50),
                    radio(IDC_SRCH_RANGE, "", 14, 153, 10),
                    control(IDC_SRCH_FROM, ControlKind::date_time, "", v | ws::tab_stop, 28, 151, 80, 13),
                    text(-1, "から", 112, 153, 16),
                    control(IDC_SRCH_TO, ControlKind::date_time, "", v | ws::tab_stop, 130, 151, 80, 13),
                    button(id::ok, "検索", 133, 178, 50, 14, bs::def_push_button),
                    button(IDC_SRCH_ALL, "全検索", 187, 178, 50),
                    button(id::cancel, "閉じる", 241, 178, 52),
                });
}

DialogTemplate download() {
    // Single selection, so one run of the dialog's OK button deals with at most one chosen row.
    return make(IDD_DOWNLOAD, "理論のダウンロード", 300, 200,
                {
                    report(IDC_DL_LIST, 7, 7, 286, 165, lvs::single_sel),
                    button(id::ok, "実行", 187, 178, 50),
                    button(id::cancel, "ｷｬﾝｾﾙ", 241, 178, 52),
                });
}

// Builds its controls in a vector because the item rows come from a loop. The fixed controls above
// and below the rows are placed by hand around them, and the order of insertion is also the Tab
// order.
DialogTemplate editor() {
    std::vector<ControlTemplate> c = {
        text(-1, "理論名:", 7, 9, 32),
        edit(IDC_EDIT_NAME, 40, 7, 200),
        text(-1, "UID:", 250, 9, 18),
        edit(IDC_EDIT_UID, 270, 7, 50),
        text(-1, "ｷｰﾜｰﾄﾞ:", 7, 25, 32),
        edit(IDC_EDIT_KEYWORD, 40, 23, 280),
        button(IDC_EDIT_CATEGORY, "カテゴリ選択", 330, 22, 64),
        frame("理論項目比率", 189, 36, 101, 168),
        text(-1, "集計対象距離", 294, 42, 62),
        text(-1, "集計期間", 358, 42, 62),
    };
    // Each row takes its ids from editor_row_ids, which needs an entry for every one of the
    // editor_rows.
    for (int i = 0; i < editor_rows; ++i) {
        const EditorRowIds& r = editor_row_ids[i];
        // Rows are 15 units apart: the first is at 53, the second at 68. A row with i = 9 starts
        // at 188 and still ends above the description at 208, while i = 10 would start at 203 and
        // run into it. More rows therefore mean moving everything below and enlarging the dialog.
        int y = 53 + 15 * i;
        c.push_back(check(r.check, "", 7, y + 2, 10));
        c.push_back(combo(r.category, 20, y, 58));
        // The item list opens further than the others, 160 units against 120.
        c.push_back(combo(r.item, 80, y, 106, 160));
        // The slider and the weight field lie inside the ratio frame, which spans x 189 to 290;
        // the slider starts at 192 and the field ends at 286.
        c.push_back(control(r.slider, ControlKind::track_bar, "", v | ws::tab_stop | tbs::horz | tbs::no_ticks, 192, y,
                            68, 13));
        // es::number keeps typing to digits. The text still goes through a reader such as
        // weight_value, which copes with an empty field.
        c.push_back(edit(r.weight, 262, y, 24, es::number | es::right));
        // The x positions repeat those of the two column headings above, 294 and 358, and have to
        // be moved together with them.
        c.push_back(combo(r.param1, 294, y, 62));
        c.push_back(combo(r.param2, 358, y, 62));
    }
    // Read-only and without a tab stop, so Tab passes over it. Longer text wraps and scrolls
    // vertically, as there is no sideways scrolling style.
    c.push_back(control(IDC_EDIT_DESC, ControlKind::edit, "",
                        v | ws::border | ws::vscroll | es::multiline | es::read_only | es::auto_vscroll, 7, 208, 413, 30));
    c.push_back(text(IDC_EDIT_GRAPH_PLACE, "", 7, 242, 413, 12, ss::sunken));
    c.push_back(text(IDC_EDIT_LEGEND, "", 7, 258, 250, 22, ss::no_prefix));
    // Saving as new has a command id of its own, while the default button beside it is the
    // dialog's OK, so Enter leads to the ordinary save.
    c.push_back(button(IDC_EDIT_SAVENEW, "新規保存", 264, 266, 50));
    c.push_back(button(id::ok, "保存", 317, 266, 50, 14, bs::def_push_button));
    c.push_back(button(id::cancel, "キャンセル", 370, 266, 50));
    // The vector is handed over here and must not be used afterwards.
    return make(IDD_EDIT, "ユーザ理論設定", 427, 286, std::move(c));
}

DialogTemplate uid() {
    // Both radio buttons lack the automatic style, so CUidDlg::on_command has to move the check.
    // It does so over the id range from IDC_UID_SERIAL to IDC_UID_REPLACE, so no unrelated control
    // should get an id between them. Only the first carries ws::group, which keeps both in one
    // group for the arrow keys.
    return make(IDD_UID, "UID値の設定", 200, 78,
                {
                    // Owner-checked: an edit and texts stand between the two.
                    control(IDC_UID_SERIAL, ControlKind::radio_button, "連番を設定する:",
                            v | ws::tab_stop | ws::group | bs::radio_button, 7, 8, 80, 10),
                    text(-1, "Prefix:", 20, 24, 28),
                    edit(IDC_UID_PREFIX, 50, 22, 50),
                    text(-1, "+ 連番", 104, 24, 30),
                    control(IDC_UID_REPLACE, ControlKind::radio_button, "置き換える:", v | bs::radio_button, 7, 41, 80, 10),
                    text(-1, "新しいUID:", 20, 57, 40),
                    edit(IDC_UID_NEW, 62, 55, 50),
                    button(id::ok, "OK", 145, 7, 48, 14, bs::def_push_button),
                    button(id::cancel, "ｷｬﾝｾﾙ", 145, 24, 48),
                });
}

DialogTemplate deleted() {
    // The list allows several rows, since CDeletedTheoryDlg::on_ok restores all that are selected.
    // The restore button is the dialog's OK button, which the dialog enables and disables by
    // id::ok.
    return make(IDD_DELETED, "削除済み理論一覧", 420, 230,
                {
                    report(IDC_DEL_LIST, 7, 7, 406, 170),
                    text(IDC_DEL_SELTEXT, "", 7, 181, 406, 24, ss::no_prefix),
                    button(id::ok, "復活", 305, 209, 52),
                    button(id::cancel, "閉じる", 361, 209, 52),
                });
}

// 32x32: the editor's colour with a white 理.
std::shared_ptr<Bitmap> program_icon() { return letter_icon(rgb(40, 120, 80), "理"); }

}  // namespace

// Makes a public function that builds its template at the first call and returns the same object
// from then on. The reference stays valid until the program ends, so callers may keep its address.
// A new dialog needs a builder above, a line below and an entry in register_resources.
#define TEMPLATE(fn, make_fn)                      \
    const DialogTemplate& fn() {                   \
        static const DialogTemplate t = make_fn(); \
        return t;                                  \
    }
TEMPLATE(theory_list_template, theory_list)
TEMPLATE(about_template, about)
TEMPLATE(category_template, category)
TEMPLATE(search_template, search)
TEMPLATE(download_template, download)
TEMPLATE(editor_template, editor)
TEMPLATE(uid_template, uid)
TEMPLATE(deleted_template, deleted)
#undef TEMPLATE

void register_resources() {
    // Later calls return at once, so each resource is registered only once however often this is
    // called.
    static bool done = false;
    if (done) return;
    done = true;
    // Taking the addresses works because the template functions return references to static
    // objects; it also builds any template not used so far.
    for (const DialogTemplate* t : {&theory_list_template(), &about_template(), &category_template(), &search_template(),
                                    &download_template(), &editor_template(), &uid_template(), &deleted_template()})
        register_template(*t);
    // The menu and the icon share the id IDR_MAINFRAME. They don't collide, as menus and images
    // are added as separate kinds of resource.
    res::add_menu(IDR_MAINFRAME, main_menu_lines());
    res::add_string(IDS_ABOUTBOX, "tftheoryのバージョン情報(&A)...");
    res::add_image(IDR_MAINFRAME, program_icon());
}

}  // namespace tftheory
