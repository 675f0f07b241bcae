// The batch predictor's dialog templates and its icon 128. Sizes are dialog
// units of the dialog font ("ＭＳ Ｐゴシック" 9 pt).
#include "templates.h"

#include <memory>
#include <vector>

#include "tfbatch/ids.h"
#include "ui/controls.h"
#include "ui/frame.h"
#include "ui/gdi.h"
#include "ui/letter_icon.h"
#include "ui/menu.h"
#include "ui/template_lines.h"

namespace tfbatch {

using namespace ui;

namespace {

// Describes the four dialogs of the batch predictor as data and registers them together with the
// program icon. One function per dialog builds a DialogTemplate from an id, a title, a size and a
// list of controls. The TEMPLATE macro wraps each in a public accessor that builds the template on
// first use and returns the same object from then on; register_resources goes through these
// accessors, so all four exist once it has run. The flags below are the base to which the controls
// built here add their own styles.
constexpr std::uint32_t v = ws::child_visible;

using tpl::button;
using tpl::make;
using tpl::report;
using tpl::text;

// Keeps the list boxes alike apart from id and place. By the Win32 meaning of the style,
// lbs::notify makes the box tell its dialog about selection changes and double clicks.
ControlTemplate lbox(int id, int x, int y, int cx, int cy) {
    return control(id, ControlKind::list_box, "", v | ws::tab_stop | ws::border | ws::vscroll | lbs::notify, x, y, cx,
                   cy);
}

// The order of the controls matters: by the dialog convention it is the tab order, and a label's &
// key moves the focus to the next control that can take it. Keep each label ahead of its list. The
// buttons that act on lines start disabled, as does the run button, and stay so until code enables
// them.
DialogTemplate batch() {
    const std::uint32_t style = ws::popup | ws::caption | ws::sys_menu | ws::thick_frame | ws::minimize_box;
    // The three racecourse keys: invisible buttons that only take "&1".."&3".
    const std::uint32_t hidden = ws::child | ws::tab_stop;
    // The margin is 7 on each side: the lowest list ends at 7 + 324 = 331 across and 288 + 52 =
    // 340 down, inside 338 by 347. The button row at 259 leaves gaps of 2, so widening one button
    // means moving those to its right.
    return make(IDD_BATCH, "レース一括予想", 338, 347,
                {
                    text(IDC_YEAR_LABEL, "年(&Y)", 7, 6, 40),
                    control(IDC_YEAR, ControlKind::combo_box, "", v | ws::tab_stop | ws::vscroll | cbs::drop_down_list,
                            7, 16, 58, 120),
                    text(IDC_DAYS_LABEL, "月日(&M)", 7, 34, 40),
                    lbox(IDC_DAYS, 7, 44, 58, 100),
                    text(IDC_PLACES_LABEL, "場所(&P)", 72, 6, 40),
                    lbox(IDC_PLACES, 72, 16, 46, 34),
                    text(IDC_KINDS_LABEL, "馬券(&B)", 72, 54, 40),
                    lbox(IDC_KINDS, 72, 64, 46, 80),
                    text(IDC_RACES_LABEL, "レース一覧(&R)", 124, 6, 60),
                    text(IDC_MEETING, " ４京都８", 186, 6, 145, 9, ss::no_prefix),
                    report(IDC_RACES, 124, 16, 207, 128),
                    text(IDC_THEORIES_LABEL, "理論一覧(&L)", 7, 150, 60),
                    report(IDC_THEORIES, 7, 160, 324, 70, lvs::single_sel),
                    button(IDC_APPLY, "↓選択したレースと理論を適用(&A)↓", 7, 235, 200),
                    button(id::ok, "予想実行(&R)", 271, 235, 60, 14, ws::disabled | bs::def_push_button),
                    text(IDC_SEPARATOR, "", 7, 254, 324, 2, ss::sunken),
                    button(IDC_DELETE, "削除(&D)", 7, 259, 38, 14, ws::disabled),
                    button(IDC_DELETE_ALL, "全削除(&E)", 47, 259, 38, 14, ws::disabled),
                    button(IDC_SHOW_RESULT, "結果表示...(&V)", 87, 259, 50, 14, ws::disabled),
                    button(IDC_BET_FILE, "買い目出力...(&K)", 139, 259, 54, 14, ws::disabled),
                    button(IDC_PRINT, "新聞印刷(&N)", 195, 259, 44, 14, ws::disabled),
                    button(IDC_SEND, "送信(&Q)", 241, 259, 34, 14, ws::disabled),
                    button(IDC_OPTIONS, "オプション...(&O)", 277, 259, 54),
                    text(IDC_COUNT, "件", 231, 278, 100, 9, ss::right),
                    report(IDC_LINES, 7, 288, 324, 52),
                    control(IDC_PLACE1, ControlKind::push_button, "&1", hidden, 0, 0, 4, 4),
                    control(IDC_PLACE2, ControlKind::push_button, "&2", hidden, 0, 0, 4, 4),
                    control(IDC_PLACE3, ControlKind::push_button, "&3", hidden, 0, 0, 4, 4),
                },
                style);
}

// The close button carries id::cancel, the id that Esc sends by the dialog convention, so both
// ways out can share one handler.
DialogTemplate result() {
    const std::uint32_t style = ws::popup | ws::caption | ws::sys_menu;
    return make(IDD_RESULT, "結果", 302, 285,
                {
                    control(IDC_RESULT_TEXT, ControlKind::edit, "",
                            v | ws::tab_stop | ws::border | ws::vscroll | es::multiline | es::read_only |
                                es::auto_vscroll,
                            7, 7, 288, 250),
                    button(IDC_RESULT_SAVE, "保存(&S)...", 7, 264, 60),
                    button(id::cancel, "閉じる", 235, 264, 60),
                },
                style);
}

// Without ws::sys_menu the title bar has no close box. The message uses ss::no_prefix so that an &
// in a race or theory name is shown as it is and not taken as a key mark. The button is centred:
// (282 - 50) / 2 = 116.
DialogTemplate progress() {
    const std::uint32_t style = ws::popup | ws::caption;
    return make(IDD_PROGRESS, "実行中", 282, 65,
                {
                    text(IDC_ABOUT_ICON_PROGRESS, "", 7, 7, 21, 20, ss::icon),
                    text(IDC_PROGRESS_TEXT, "MESSAGE AREA", 34, 7, 241, 18, ss::no_prefix),
                    control(IDC_PROGRESS_BAR, ControlKind::progress, "", v, 34, 28, 241, 10),
                    button(IDC_PROGRESS_CANCEL, "中断", 116, 44, 50),
                },
                style);
}

// The icon and version fields are empty here; what they show has to be set at run time.
DialogTemplate about() {
    const std::uint32_t style = ws::popup | ws::caption | ws::sys_menu;
    return make(IDD_ABOUTBOX, "tfbatchのﾊﾞｰｼﾞｮﾝ情報", 217, 55,
                {
                    text(IDC_ABOUT_ICON, "", 11, 17, 21, 20, ss::icon),
                    text(IDC_ABOUT_PRODUCT, "ターフォラ 一括予想 tfbatch", 40, 10, 119, 9, ss::no_prefix),
                    text(IDC_ABOUT_VERSION, "", 40, 25, 119, 9, ss::no_prefix),
                    button(id::ok, "OK", 178, 7, 32, 14, bs::def_push_button),
                },
                style);
}

// 予 on a deep blue tile.
std::shared_ptr<Bitmap> program_icon() { return letter_icon(rgb(30, 70, 140), "予"); }

}  // namespace

// A static inside the function is built on the first call, once even if threads race for it, and
// lives until the program ends, so the returned reference can be kept.
#define TEMPLATE(fn, make_fn)                      \
    const DialogTemplate& fn() {                   \
        static const DialogTemplate t = make_fn(); \
        return t;                                  \
    }
TEMPLATE(batch_template, batch)
TEMPLATE(result_template, result)
TEMPLATE(progress_template, progress)
TEMPLATE(about_template, about)
#undef TEMPLATE

void register_resources() {
    static bool done = false;
    if (done) return;
    // Set before the work, so a call that arrives during registration returns at once as well.
    done = true;
    // The list holds pointers because a braced list of templates would copy each one.
    for (const DialogTemplate* t : {&batch_template(), &result_template(), &progress_template(), &about_template()})
        register_template(*t);
    res::add_image(IDR_MAINFRAME, program_icon());
}

}  // namespace tfbatch
