// The options dialog, the overwrite question and the about box.
#include "tffetch/dialogs.h"

#include "templates.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/menu.h"
#include "ui/message.h"
#include "win/registry.h"

namespace tffetch {

using namespace ui;

namespace {

// The edit must stay directly before the spin in this list, because auto_buddy pairs the spin with
// the control ahead of it and set_buddy_int then writes the position into that edit. no_thousands
// keeps the text to plain digits, with no separators for the exchange to parse.
const DialogTemplate& option_tpl = program_template(
    150, "ｵﾌﾟｼｮﾝ", ws::popup | ws::caption | ws::sys_menu | ws::visible, 186, 70,
    {control(1080, ControlKind::check_box, "データ登録時に上書き確認する",
             ws::child_visible | ws::tab_stop | bs::auto_check_box, 10, 10, 166, 12),
     control(1020, ControlKind::edit, "", ws::child_visible | ws::tab_stop | es::number | es::right, 10, 28, 50, 13),
     control(1050, ControlKind::spin, "",
             ws::child_visible | uds::set_buddy_int | uds::align_right | uds::auto_buddy | uds::arrow_keys |
                 uds::no_thousands,
             60, 28, 10, 13),
     control(-1, ControlKind::static_text, "行まで表示する", ws::child_visible, 66, 30, 70, 10),
     control(id::ok, ControlKind::push_button, "OK", ws::child_visible | ws::tab_stop | bs::def_push_button, 70, 50,
             50, 14),
     control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", ws::child_visible | ws::tab_stop, 126, 50, 50, 14)});

// The four answers in two rows, Cancel below.
std::vector<ControlTemplate> overwrite_controls() {
    std::vector<ControlTemplate> c = {control(-1, ControlKind::static_text,
                                              "同じ日付のデータがすでに存在します。上書きしますか？",
                                              ws::child_visible, 10, 10, 210, 12)};
    // The order of the captions is part of the contract: button i gets id 1030 + i, and on_command
    // turns that id back into answer i. So 0 is yes, 1 yes for all files, 2 no and 3 no for all
    // files. For i = 3 the position comes out as x = 10 + 110 = 120 and y = 32 + 20 = 52, the
    // right column of the second row.
    const char* const captions[] = {"はい", "全てのファイルで上書きする", "いいえ", "全てのファイルで上書きしない"};
    for (int i = 0; i < 4; ++i)
        c.push_back(control(1030 + i, ControlKind::push_button, captions[i],
                            ws::child_visible | ws::tab_stop | (i == 0 ? bs::def_push_button : 0), 10 + (i % 2) * 110,
                            32 + (i / 2) * 20, 100, 14));
    c.push_back(control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", ws::child_visible | ws::tab_stop, 120, 74, 100, 14));
    return c;
}
const DialogTemplate& overwrite_tpl =
    program_template(146, "確認", ws::popup | ws::caption | ws::sys_menu, 230, 96, overwrite_controls());

// Control 1100 starts as an empty icon frame; on_init_dialog looks it up by this id and fills it.
const DialogTemplate& about_tpl = program_template(
    100, "tffetchのﾊﾞｰｼﾞｮﾝ情報", ws::popup | ws::caption | ws::sys_menu, 220, 62,
    {control(1100, ControlKind::static_text, "", ws::child_visible | ss::icon, 10, 10, 20, 20),
     control(-1, ControlKind::static_text, "ターフォラＺＢ５<<新データ対応版>>", ws::child_visible, 40, 10, 170, 10),
     control(-1, ControlKind::static_text, "version 10.5.12", ws::child_visible, 40, 24, 170, 10),
     control(id::ok, ControlKind::push_button, "OK", ws::child_visible | ws::tab_stop | bs::def_push_button, 160, 42,
             50, 14)});

}  // namespace

// Builds a template, keeps it until the program ends and registers it, so callers can bind the
// returned reference to a namespace-scope constant.
const DialogTemplate& program_template(int id, std::string_view caption, std::uint32_t style, int cx, int cy,
                                       std::vector<ControlTemplate> controls) {
    // A local static is constructed on first call, so it is ready when the template constants
    // above call in during static initialization. The unique_ptr keeps each template at a fixed
    // address while the vector grows; storing them by value would leave earlier references
    // dangling.
    static std::vector<std::unique_ptr<DialogTemplate>> all;
    auto t = std::make_unique<DialogTemplate>();
    t->id = id;
    t->caption = std::string(caption);
    t->style = style;
    t->cx = cx;
    t->cy = cy;
    t->controls = std::move(controls);
    all.push_back(std::move(t));
    // After the move t is null, so the registered and returned references must come from the
    // stored element.
    register_template(*all.back());
    return *all.back();
}

int read_line_limit() {
    // A value edited by hand outside the dialog's range takes the nearest bound.
    return std::clamp(win::get_profile_int("OPTION", "LINE", line_default), line_min, line_max);
}

// Gives the stored number as it stands, with 0 when there is no entry; unlike the line limit it is
// not clamped.
int read_overwrite_flag() { return win::get_profile_int("OPTION", "OWRITE", 0); }

// --- options ---------------------------------------------------------------------

COptionDialog::COptionDialog() : Dialog(option_tpl) {}
// Called here, not left to the base destructor, because there the members and overrides of this
// class would already be gone.
COptionDialog::~COptionDialog() { destroy(); }

bool COptionDialog::on_init_dialog() {
    // The range is set before the base handler runs, so whatever that does with the controls meets
    // a spin that already has its limits.
    if (SpinButton* s = spin(1050)) s->set_range(line_min, line_max);
    return Dialog::on_init_dialog();
}

void COptionDialog::do_data_exchange(DataExchange& dx) {
    ddx_check(dx, 1080, m_owrite);
    ddx_text(dx, 1020, m_line);
    // Must follow the transfer of m_line, since it checks the value just exchanged. The spin's
    // range does not stop a number typed straight into the edit, so the same bounds are tested
    // again here.
    ddv_min_max_int(dx, m_line, line_min, line_max);
}

// --- overwrite question ------------------------------------------------------------

COverwriteDialog::COverwriteDialog() : Dialog(overwrite_tpl) {}
COverwriteDialog::~COverwriteDialog() { destroy(); }

// All four answer buttons close the dialog with ok, and m_answer tells them apart: id 1032 gives
// 2. Everything else, Cancel included, goes to the base class.
bool COverwriteDialog::on_command(int id, int code, Handle control) {
    if (code == bn::clicked && id >= 1030 && id <= 1033) {
        m_answer = id - 1030;
        end_dialog(ui::id::ok);
        return true;
    }
    return Dialog::on_command(id, code, control);
}

// Returns 0 to 3 in the order of the button captions, or -1 when the dialog ends with anything but
// ok, so callers must treat -1 as no answer.
int ask_overwrite_question(Window* owner) {
    COverwriteDialog dlg;
    if (dlg.do_modal(owner) != ui::id::ok) return -1;
    return dlg.m_answer;
}

// --- about box ---------------------------------------------------------------------

CAboutDlg::CAboutDlg() : Dialog(about_tpl) {}
CAboutDlg::~CAboutDlg() { destroy(); }

bool CAboutDlg::on_init_dialog() {
    // The control is handed only a raw pointer, so the image is held in a member that outlives
    // this call. If the image or the control is not there, the box opens without an icon.
    icon_ = res::image(128);
    if (auto* s = dynamic_cast<Static*>(item(1100)); s && icon_) s->set_icon(icon_.get());
    return Dialog::on_init_dialog();
}

}  // namespace tffetch
