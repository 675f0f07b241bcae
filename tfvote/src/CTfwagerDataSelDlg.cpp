// The data selection dialog.
#include "tfvote/CTfwagerDataSelDlg.h"

#include "tfbets/bet_races.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "win/registry.h"

namespace tfvote {

using namespace ui;

namespace {

using D = CTfwagerDataSelDlg;
// Lets the user tick which data to fetch and remembers the ticks in the profile. The constructor
// loads the stored choice, do_data_exchange() carries it to and from the boxes, and on_ok() writes
// it back only when there is something to fetch. Callers then turn the choice into request bits
// with odds_request_bits(), which leaves out odds not on sale.
constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;

DialogTemplate data_template(int id) {
    DialogTemplate t;
    t.id = id;
    t.caption = "TFWAGERデータ";
    t.cx = 186;
    t.cy = 142;
    t.controls = {
        control(-1, ControlKind::static_text, "取得したいTFWAGERデータを選択してください。", ws::child_visible, 7, 7,
                172, 8),
        control(D::IDC_WIN, ControlKind::check_box, "単・複・枠オッズ", visible_tab | bs::auto_check_box, 14, 22, 110,
                10),
        control(D::IDC_QUINELLA, ControlKind::check_box, "馬連･ﾜｲﾄﾞオッズ", visible_tab | bs::auto_check_box, 14, 35,
                110, 10),
        control(D::IDC_EXACTA, ControlKind::check_box, "馬単オッズ", visible_tab | bs::auto_check_box, 14, 48, 110, 10),
        control(D::IDC_TRIO, ControlKind::check_box, "３連複オッズ", visible_tab | bs::auto_check_box, 14, 61, 110, 10),
        control(D::IDC_TRIFECTA, ControlKind::check_box, "３連単オッズ", visible_tab | bs::auto_check_box, 14, 74, 110,
                10),
        control(D::IDC_WEIGHT, ControlKind::check_box, "馬体重", visible_tab | bs::auto_check_box, 14, 87, 110, 10),
        control(D::IDC_SHOW_CARD, ControlKind::check_box, "データ取得後、出馬表表示", visible_tab | bs::auto_check_box,
                14, 103, 150, 10),
        control(id::ok, ControlKind::push_button, "OK", visible_tab | bs::def_push_button, 74, 121, 50, 14),
        control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 129, 121, 50, 14),
    };
    return t;
}

const DialogTemplate& tpl(int id) {
    static const DialogTemplate desk = data_template(D::IDD);
    static const DialogTemplate today = data_template(D::IDD_TODAY);
    return id == D::IDD_TODAY ? today : desk;
}
const TemplateRegistration desk_reg(tpl(D::IDD));
const TemplateRegistration today_reg(tpl(D::IDD_TODAY));

// Ties a profile entry to a DataChoice field through a member pointer, so reading and writing walk
// the same table and cannot drift apart. A new choice needs a row here.
struct Key {
    const char* name;
    int DataChoice::*member;
    int def;
};
constexpr Key keys[] = {
    {"TFWAGERGTFW", &DataChoice::win, 1},         {"TFWAGERGUMAREN", &DataChoice::quinella, 1},
    {"TFWAGERGUMATAN", &DataChoice::exacta, 1},   {"TFWAGERGSRF", &DataChoice::trio, 0},
    {"TFWAGERGTRF", &DataChoice::trifecta, 0},    {"TFWAGERGWEIGHT", &DataChoice::weight, 0},
    {"GETATSHOWDENMA", &DataChoice::show_card, 0},
};

}  // namespace

DataChoice read_data_choice() {
    DataChoice c;
    for (const Key& k : keys) c.*k.member = win::get_profile_int("OPTION", k.name, k.def);
    return c;
}

void write_data_choice(const DataChoice& c) {
    for (const Key& k : keys) win::write_profile_int("OPTION", k.name, c.*k.member);
}

// Weight and show_card contribute no bit, as they are not odds. The defaults (win, quinella and
// exacta on) give those three bits joined.
int ticked_odds_kinds(const DataChoice& c) {
    using namespace tfbets;
    return (c.win ? odds_win_place_bracket : 0) | (c.quinella ? odds_quinella_wide : 0) | (c.exacta ? odds_exacta : 0) |
           (c.trio ? odds_trio : 0) | (c.trifecta ? odds_trifecta : 0);
}

int odds_request_bits(const DataChoice& c, unsigned sale) {
    // Can be 0 although boxes are ticked, when none of those kinds is in sale; a caller has to
    // allow for an empty request.
    return tfbets::odds_kinds_on_sale(ticked_odds_kinds(c), sale);
}

CTfwagerDataSelDlg::CTfwagerDataSelDlg(int template_id) : Dialog(tpl(template_id)), m_choice(read_data_choice()) {}

CTfwagerDataSelDlg::~CTfwagerDataSelDlg() { destroy(); }

bool CTfwagerDataSelDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    // Both flags are read once, here, so the opener sets them before showing the dialog. Hiding a
    // box does not untick it: its value is still exchanged and saved with the rest.
    if (m_hideWeight == 1)
        if (Window* w = item(IDC_WEIGHT)) w->show(sw::hide);
    if (m_showCard == 0)
        if (Window* w = item(IDC_SHOW_CARD)) w->show(sw::hide);
    return true;
}

void CTfwagerDataSelDlg::do_data_exchange(DataExchange& dx) {
    ddx_check(dx, IDC_WIN, m_choice.win);
    ddx_check(dx, IDC_QUINELLA, m_choice.quinella);
    ddx_check(dx, IDC_EXACTA, m_choice.exacta);
    ddx_check(dx, IDC_TRIO, m_choice.trio);
    ddx_check(dx, IDC_TRIFECTA, m_choice.trifecta);
    ddx_check(dx, IDC_WEIGHT, m_choice.weight);
    ddx_check(dx, IDC_SHOW_CARD, m_choice.show_card);
}

void CTfwagerDataSelDlg::on_ok() {
    // A failed exchange keeps the dialog open with nothing written.
    if (!update_data(true)) return;
    // Nothing to fetch: as Cancel, and the choices stay as they were.
    if (!m_choice.any_data()) {
        end_dialog(id::cancel);
        return;
    }
    // Saved before the dialog ends, and only on this path, so the profile holds the last choice
    // that was confirmed with OK.
    write_data_choice(m_choice);
    end_dialog(id::ok);
}

}  // namespace tfvote
