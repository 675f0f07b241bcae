// The number entry dialog (288).
#include "tfdesk/odds/CNumberDlg.h"

#include "ui/controls.h"
#include "ui/ddx.h"

namespace tfdesk {

using namespace ui;

namespace {

// Asks the user for one whole number in a small popup placed at the mouse. The caller sets
// m_value, runs the dialog modally and reads m_value back after OK. The exchange checks the number
// against min_value and max_value, and the spin button gets the same range.
constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;
// The system's modal frame; the layer draws every dialog's frame alike.
constexpr std::uint32_t modal_frame = 0x80;

DialogTemplate number_template() {
    DialogTemplate t;
    t.id = CNumberDlg::IDD;
    t.caption = "";
    t.style = ws::popup | ws::caption | ws::sys_menu | modal_frame | ds::center_mouse;
    t.ex_style = ws::ex_tool_window;
    t.cx = 110;
    t.cy = 48;
    // The spin button must directly follow the edit, because auto_buddy pairs it with the control
    // before it, and set_buddy_int then writes the position there. The fixed text supplies the
    // last two digits: an entry of 5 reads as 500円.
    t.controls = {
        control(CNumberDlg::IDC_VALUE, ControlKind::edit, "", visible_tab | es::number | es::right | es::auto_hscroll, 8,
                8, 48, 12),
        control(CNumberDlg::IDC_SPIN, ControlKind::spin, "",
                ws::child_visible | uds::set_buddy_int | uds::align_right | uds::auto_buddy | uds::arrow_keys |
                    uds::no_thousands,
                56, 8, 10, 12),
        control(-1, ControlKind::static_text, "00円", ws::child_visible, 60, 10, 24, 8),
        control(id::ok, ControlKind::push_button, "OK", visible_tab | bs::def_push_button, 8, 28, 45, 14),
        control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 57, 28, 45, 14)};
    return t;
}
const DialogTemplate number_tpl = number_template();
const TemplateRegistration number_reg(number_tpl);

}  // namespace

CNumberDlg::CNumberDlg(Window*) : Dialog(number_tpl) {}

CNumberDlg::~CNumberDlg() { destroy(); }

bool CNumberDlg::on_init_dialog() {
    bool r = Dialog::on_init_dialog();
    if (SpinButton* s = spin(IDC_SPIN)) {
        s->set_range(min_value, max_value);
        s->set_pos(m_value & 0xFFFF);
    }
    return r;
}

void CNumberDlg::do_data_exchange(DataExchange& dx) {
    ddx_text(dx, IDC_VALUE, m_value);
    ddv_min_max_int(dx, m_value, min_value, max_value);
}

}  // namespace tfdesk
