// The bet output dialog.
#include "tfdesk/income/CKaimeOutDlg.h"

#include <cstdio>

#include "tfbets/kinds.h"
#include "tfbets/kmi.h"
#include "tfdesk/shell/outside.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"

namespace tfdesk {

using namespace ui;

namespace {

// Asks which bet kinds to output and whether they go to a file, to the vote or to both, and
// remembers the answers in the profile. The constructor loads the stored choices, set_caller then
// applies the restrictions of the calling window, and on_init_dialog shows the result, so
// set_caller has to come before the dialog opens. The dialog writes no bets itself: after OK its
// members hold the choices, and kind_mask() gives the kinds with the same restrictions applied.
constexpr const char* section = "option";
// Used for a kind that has no stored value, so at first kind 3 alone is ticked.
constexpr int default_kinds[8] = {0, 0, 0, 1, 0, 0, 0, 0};
constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;

// caller, sale kinds, fixed kinds, trio and trifecta only, simulator, the
// fixed kinds written (the trifecta window writes ３連単 alone)
constexpr KaimeOutCallerRow caller_rows[] = {
    {KaimeOutCaller::odds_simulator, true, false, false, true, 0},
    {KaimeOutCaller::prediction, true, false, false, false, 0},
    {KaimeOutCaller::trifecta, false, true, false, false, 1u << 7},
    {KaimeOutCaller::recommend, false, false, true, false, 0},
};

DialogTemplate out_template() {
    DialogTemplate t;
    t.id = CKaimeOutDlg::IDD;
    t.caption = "買い目の出力";
    t.cx = 206;
    t.cy = 132;
    t.controls.push_back(control(-1, ControlKind::group_box, "出力する式別", ws::child_visible, 7, 5, 192, 46));
    for (int k = 0; k < 8; ++k)
        t.controls.push_back(control(CKaimeOutDlg::kind_box(k), ControlKind::check_box, tfbets::bet_kind_name(k),
                                     visible_tab | bs::auto_check_box, 14 + 46 * (k % 4), 18 + 16 * (k / 4), 42, 10));
    t.controls.push_back(control(CKaimeOutDlg::IDC_FILE, ControlKind::check_box, "ﾌｧｲﾙ出力",
                                 visible_tab | bs::auto_check_box, 7, 58, 60, 10));
    t.controls.push_back(
        control(CKaimeOutDlg::IDC_NAME, ControlKind::edit, "", visible_tab | es::auto_hscroll, 7, 71, 170, 12));
    t.controls.push_back(
        control(CKaimeOutDlg::IDC_BROWSE, ControlKind::push_button, "...", visible_tab, 180, 71, 19, 12));
    t.controls.push_back(control(CKaimeOutDlg::IDC_VOTE, ControlKind::check_box, "TFWAGER投票へ追加",
                                 visible_tab | bs::auto_check_box, 7, 90, 90, 10));
    t.controls.push_back(
        control(id::ok, ControlKind::push_button, "OK", visible_tab | bs::def_push_button, 94, 110, 50, 14));
    t.controls.push_back(control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 149, 110, 50, 14));
    return t;
}
const DialogTemplate out_tpl = out_template();
const TemplateRegistration out_reg(out_tpl);

// Kinds count from 0 but the stored names from 1: kind 0 is KTYPE1 and kind 7 is KTYPE8.
std::string ktype(int kind) { return "KTYPE" + std::to_string(kind + 1); }

}  // namespace

// A caller without a row gets the second row, that of prediction. Reordering caller_rows would
// change this fallback.
const KaimeOutCallerRow& kaime_out_caller(KaimeOutCaller caller) {
    for (const KaimeOutCallerRow& r : caller_rows)
        if (r.caller == caller) return r;
    return caller_rows[1];
}

CKaimeOutDlg::CKaimeOutDlg() : Dialog(out_tpl) {
    for (int k = 0; k < 8; ++k)
        m_kinds[static_cast<std::size_t>(k)] = win::get_profile_int(section, ktype(k), default_kinds[k]);
    m_writeFile = win::get_profile_int(section, "OutputKaimeFile", 1);
    m_sendVote = win::get_profile_int(section, "SendKaime", 0);
    m_fileName = win::get_profile_string(section, "OUTFile", ".\\kaime.kmi");
}

CKaimeOutDlg::~CKaimeOutDlg() { destroy(); }

// Copies the caller's row into the flags that on_init_dialog and kind_mask read. A m_saleKinds of
// 0 means no restriction by sale, whether the row does not use it or the argument itself is 0.
// on_sale affects the vote box alone.
void CKaimeOutDlg::set_caller(KaimeOutCaller caller, bool on_sale, int sale_kinds) {
    const KaimeOutCallerRow& r = kaime_out_caller(caller);
    m_votePossible = on_sale ? 1 : 0;
    m_saleKinds = r.sale_kinds ? sale_kinds : 0;
    m_fixedKinds = r.fixed_kinds ? 1 : 0;
    m_fixedMask = r.fixed_kinds ? r.fixed_mask : 0;
    m_trioOnly = r.trio_only ? 1 : 0;
    m_simulator = r.simulator ? 1 : 0;
}

// Returns one bit per kind, bit k for kind k. Fixed kinds replace the stored choices altogether.
// With kinds 3, 6 and 7 stored and trio only set, kind 3 drops out and the result is 64 + 128 =
// 192.
unsigned CKaimeOutDlg::kind_mask() const {
    if (m_fixedKinds) return m_fixedMask;
    unsigned mask = 0;
    for (int k = 0; k < 8; ++k) {
        if (!m_kinds[static_cast<std::size_t>(k)]) continue;
        // What the flags make unavailable is not output, whatever was stored.
        if (m_trioOnly && k != 6 && k != 7) continue;
        if (m_simulator && (k == 1 || k == 2)) continue;
        // Kind 2 needs bit 0x20 and kind 7 needs bit 0x01; the other kinds do not depend on the
        // sale. A value of 0x20 keeps kind 2 and drops kind 7.
        if (m_saleKinds && ((k == 2 && !(m_saleKinds & 0x20)) || (k == 7 && !(m_saleKinds & 0x01)))) continue;
        mask |= 1u << k;
    }
    return mask;
}

// Gives the full path for display, or the name itself when kmi_path has none. The path is tidied
// as text alone, so the file need not exist.
std::string CKaimeOutDlg::shown_name(const std::string& name) {
    const std::string path = tfbets::kmi_path(name);
    if (path.empty()) return name;
    // "..\data\<user>\.\kaime.kmi" reads as the folder it is.
    return win::from_fs_path(win::to_fs_path(path).lexically_normal());
}

void CKaimeOutDlg::do_data_exchange(DataExchange& dx) {
    // What the edit shows stands for the stored name until it is changed:
    // a stored relative name stays relative.
    if (!dx.saving()) shown_ = shown_name(m_fileName);
    std::string text = shown_;
    ddx_text(dx, IDC_NAME, text);
    ddv_max_chars(dx, text, name_max);
    // A failed check leaves both the stored name and the shown one as they were, so the next
    // attempt compares against the same text.
    if (dx.saving() && !dx.failed() && text != shown_) {
        m_fileName = text;
        shown_ = text;
    }
}

bool CKaimeOutDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    for (int k = 0; k < 8; ++k) {
        Button* b = button(kind_box(k));
        if (!b) continue;
        // Fixed kinds: the kinds the output writes, whatever is stored.
        const bool on = m_fixedKinds ? (m_fixedMask >> k & 1u) != 0 : m_kinds[static_cast<std::size_t>(k)] != 0;
        b->set_check(on ? 1 : 0);
        // No caller row sets both flags, so fixed kinds disable all eight boxes and trio only
        // leaves kinds 6 and 7 usable. Otherwise the boxes keep their state here.
        if (m_fixedKinds || m_trioOnly) b->enable(m_trioOnly && (k == 6 || k == 7));
    }
    button(IDC_FILE)->set_check(m_writeFile ? 1 : 0);
    button(IDC_VOTE)->set_check(m_sendVote ? 1 : 0);
    button(IDC_VOTE)->enable(m_votePossible != 0);
    // Disabling matters as much as clearing the tick: on_ok skips disabled boxes, so the stored
    // choice is not overwritten by the cleared one.
    auto off = [this](int k) {
        button(kind_box(k))->set_check(0);
        button(kind_box(k))->enable(false);
    };
    if (m_simulator) {
        off(1);
        off(2);
    }
    // These tests match those in kind_mask. If one place changes, the other must follow, or the
    // boxes and the output would differ.
    if (m_saleKinds) {
        if (!(m_saleKinds & 0x20)) off(2);
        if (!(m_saleKinds & 0x01)) off(7);
    }
    enable_name(m_writeFile != 0);
    return true;
}

void CKaimeOutDlg::enable_name(bool on) {
    item(IDC_NAME)->enable(on);
    item(IDC_BROWSE)->enable(on);
}

bool CKaimeOutDlg::on_command(int id, int code, Handle control) {
    if (code == bn::clicked && id == IDC_FILE) {
        enable_name(button(IDC_FILE)->check() != 0);
        return true;
    }
    if (code == bn::clicked && id == IDC_BROWSE) {
        browse();
        return true;
    }
    return Dialog::on_command(id, code, control);
}

// Lets the user pick the file. Names that the dialog refused are reported whatever the answer was,
// and after a cancel the current name stays.
void CKaimeOutDlg::browse() {
    // A relative name stands for the user's folder, where the dialog opens.
    std::string name = item_text(IDC_NAME);
    std::string start = tfbets::kmi_path(name);
    FileDialog dlg(false, "kmi", start.empty() ? name : start,
                   ofn::hide_read_only | ofn::overwrite_prompt | ofn::explorer,
                   "買い目情報ファイル(*.kmi)|*.kmi|すべてのファイル|*.*||", this);
    int answer = dlg.do_modal();
    for (const std::string& r : dlg.refused())
        desk_message(this, win::keep_as_cp932(r) + " は名前に扱えない文字があるため使えません。", "",
                     win::mb_ok | win::mb_iconwarning);
    if (answer != id::ok || dlg.path().empty()) return;
    m_fileName = dlg.path();
    // The shown text is set along with the name, so the next data exchange sees no edit and keeps
    // the chosen path.
    shown_ = m_fileName;
    set_item_text(IDC_NAME, m_fileName);
}

// The data exchange comes first, since the test for an empty name needs what the user typed. An
// empty name matters just when a file is to be written.
void CKaimeOutDlg::on_ok() {
    if (!update_data(true)) return;
    int write = button(IDC_FILE)->check();
    int send = button(IDC_VOTE)->check();
    if (write && m_fileName.empty()) {
        desk_message(this, "ファイル名を指定してください。", "", win::mb_ok);
        item(IDC_NAME)->set_focus();
        return;
    }
    m_writeFile = write;
    m_sendVote = send;
    // Reads back the enabled boxes alone, so a kind that this caller cannot use keeps its stored
    // choice for other callers. With fixed kinds the boxes are not the user's choice, and nothing
    // is read or stored.
    if (!m_fixedKinds)
        for (int k = 0; k < 8; ++k)
            if (Button* b = button(kind_box(k)); b && b->enabled()) m_kinds[static_cast<std::size_t>(k)] = b->check();
    win::write_profile_int(section, "OutputKaimeFile", m_writeFile);
    win::write_profile_int(section, "SendKaime", m_sendVote);
    if (!m_fixedKinds)
        for (int k = 0; k < 8; ++k) win::write_profile_int(section, ktype(k), m_kinds[static_cast<std::size_t>(k)]);
    win::write_profile_string(section, "OUTFile", m_fileName.c_str());
    // Not on sale: nothing goes to the vote this time; the choice is kept.
    if (!m_votePossible) m_sendVote = 0;
    end_dialog(id::ok);
}

}  // namespace tfdesk
