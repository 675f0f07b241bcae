// The six bet pages (quinella and wide, bracket, win and place, exacta,
// trio, trifecta) and the trifecta ticket check.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bet_rules.h"
#include "page_ids.h"
#include "pages.h"
#include "templates.h"
#include "tfprefs/bet_options.h"
#include "ui/controls.h"
#include "ui/ddx.h"

namespace tfprefs {

using namespace ui;

namespace {

// Builds the option pages for the bet types and moves their values between the controls and the
// stored records. Quinella, bracket, exacta and trio share one page class, steered by a row of
// box_rows; win and trifecta have their own. A page takes its record in load(), exchanges it with
// the controls in do_data_exchange() and hands it back in store(), so the options change only on
// store(). The trifecta page can also list the tickets of the current checks in a modal dialog.
constexpr int page_cx = 260, page_cy = 190;

// ---- box and axis pages ----

enum class BoxVariant { quinella, bracket, exacta, trio };

// One row describes a box page: its dialog id and tab caption, the variant that picks controls and
// ranges, and the slot of the record.
struct BoxPageRow {
    int id;
    const char* caption;
    BoxVariant variant;
    int slot;
};

// Lays out the controls of one variant. Controls a variant lacks are simply not created, so the
// page code must allow for a missing item. IDC_GAP_B belongs to the flow exception in a trio but
// to the single-bet exception in an exacta.
std::vector<ControlTemplate> box_controls(BoxVariant v) {
    using namespace tpl;
    const bool trio = v == BoxVariant::trio, exacta = v == BoxVariant::exacta;
    std::vector<ControlTemplate> c = {
        group("買い方", 6, 4, 248, 88),
        radio(IDC_BOX, "ボックス", 14, 18, 48, true),
        radio(IDC_AXIS, "軸流し", 14, 38, 48),
        combo(IDC_BOX_SIDE, 66, 16, 36, true),
        combo(IDC_BOX_FROM, 106, 16, 28),
        text("位から", 137, 18, 26),
        combo(IDC_BOX_COUNT, 164, 16, 28),
        text("頭のボックス", 195, 18, 54),
        combo(IDC_AXIS_SIDE, 66, 36, 36),
        combo(IDC_AXIS_RANK, 106, 36, 28),
    };
    // The second axis combo has two meanings: for exacta the finishing place of the axis, for trio
    // the rank of the second axis horse.
    if (exacta) {
        c.push_back(text("位を", 137, 38, 18));
        c.push_back(combo(IDC_AXIS_SECOND, 156, 36, 28));
        c.push_back(text("着の軸として", 187, 38, 60));
    } else if (trio) {
        c.push_back(text("位と", 137, 38, 18));
        c.push_back(combo(IDC_AXIS_SECOND, 156, 36, 28));
        c.push_back(text("位を軸に", 187, 38, 44));
    } else {
        c.push_back(text("位を軸に", 137, 38, 44));
    }
    for (const ControlTemplate& t :
         {combo(IDC_PARTNER_SIDE, 66, 54, 36), combo(IDC_PARTNER_FROM, 106, 54, 28), text("位から", 137, 56, 26),
          combo(IDC_POINTS, 164, 54, 28), text("点流し", 195, 56, 40),
          text("*軸馬がｎ位からの点数内に含まれる場合、１点減少します。", 14, 74, 236),
          group("例外", 6, 96, 248, 90), check(IDC_FLOW, "流し買い", 14, 108, 50)})
        c.push_back(t);
    // y runs down the exception lines, with edits and combos 2 units above their labels. A trio
    // uses one line more in the flow part, so its single-bet part starts at 157 instead of 142.
    int y = 109;
    if (trio) {
        c.push_back(text("１・２位の差が", 66, y, 60));
        c.push_back(edit(IDC_FLOW_GAP, 128, y - 2, 22, es::number));
        c.push_back(text("以下、", 152, y, 26));
        y += 15;
        c.push_back(text("２位と３位以下の差が", 66, y, 84));
        c.push_back(edit(IDC_GAP_B, 152, y - 2, 22, es::number));
        c.push_back(text("以上", 176, y, 20));
        y += 15;
        c.push_back(text("１・２位から", 66, y, 50));
    } else {
        c.push_back(text("１位と２位以下の差が", 66, y, 84));
        c.push_back(edit(IDC_FLOW_GAP, 152, y - 2, 22, es::number));
        c.push_back(text("以上", 176, y, 20));
        y += 15;
        c.push_back(text("１位から", 66, y, 50));
    }
    c.push_back(combo(IDC_FLOW_LAST, 118, y - 2, 28));
    c.push_back(text("位まで流す", 149, y, 50));
    y += 18;
    c.push_back(check(IDC_SINGLE, "１点勝負", 14, y - 1, 50));
    if (trio) {
        c.push_back(text("１～３位の差が", 66, y, 60));
        c.push_back(edit(IDC_SINGLE_GAP, 128, y - 2, 22, es::number));
        c.push_back(text("以下、", 152, y, 26));
        y += 15;
        c.push_back(text("３位と４位以下の差が", 66, y, 84));
        // A trio needs its own id for this edit, because IDC_GAP_B is already taken by its flow
        // exception.
        c.push_back(edit(IDC_SINGLE_GAP_B_TRIO, 152, y - 2, 22, es::number));
        c.push_back(text("以上", 176, y, 20));
    } else if (exacta) {
        c.push_back(text("１位と２位の差が", 66, y, 68));
        c.push_back(edit(IDC_SINGLE_GAP, 136, y - 2, 22, es::number));
        c.push_back(text("以上、", 160, y, 26));
        y += 15;
        c.push_back(text("２位と３位以下の差が", 66, y, 84));
        c.push_back(edit(IDC_GAP_B, 152, y - 2, 22, es::number));
        c.push_back(text("以上", 176, y, 20));
        c.push_back(check(IDC_REVERSE, "裏も買う", 200, y - 1, 48));
    } else {
        c.push_back(text("１・２位と３位以下の差が", 66, y, 100));
        c.push_back(edit(IDC_SINGLE_GAP, 168, y - 2, 22, es::number));
        c.push_back(text("以上", 192, y, 20));
    }
    return c;
}

const DialogTemplate& box_template(const BoxPageRow& s) {
    return prefs_template(s.id, s.caption, page_cx, page_cy, box_controls(s.variant));
}

// The order counts: box_templates and make_bet_page use the same indexes 0 to 3.
const BoxPageRow box_rows[] = {
    {IDD_KAIME, "馬/ﾜｲﾄﾞ", BoxVariant::quinella, slot_quinella},
    {IDD_KAIME2, "枠", BoxVariant::bracket, slot_bracket},
    {IDD_KAIME4, "馬単", BoxVariant::exacta, slot_exacta},
    {IDD_KAIME5, "3連複", BoxVariant::trio, slot_trio},
};
// Must stay below box_rows, since these templates are built from its entries.
const DialogTemplate* const box_templates[] = {&box_template(box_rows[0]), &box_template(box_rows[1]),
                                               &box_template(box_rows[2]), &box_template(box_rows[3])};

// The kind word each box page loads and leaves.
int slot_kind(int slot) { return slot == slot_quinella ? 0 : slot == slot_bracket ? 1 : slot; }

// A gap edit (1-99), read only while its exception is on: a switched-off
// edit cannot be corrected, so it keeps what it held.
void ddx_gap(DataExchange& dx, int id, std::int32_t& value, bool on) {
    // Skips controls the variant lacks. While loading, a switched-off edit is still filled, so its
    // number is visible.
    if (!dx.dialog().item(id) || (dx.saving() && !on)) return;
    int v = value;
    // Works on a copy, so a text that is no number or lies outside 1 to 99 leaves value untouched.
    ddx_text(dx, id, v);
    if (dx.failed()) return;
    ddv_min_max_int(dx, v, 1, 99);
    if (!dx.failed()) value = v;
}

// Any nonzero word shows as checked, but it is rewritten as 1 only on saving.
void ddx_flag(DataExchange& dx, int id, std::int32_t& value) {
    int v = value ? 1 : 0;
    ddx_check(dx, id, v);
    if (dx.saving()) value = v;
}

// Keeps two records: rec_ is what store() gives back, view_ is what the controls show and edit.
// They are brought together only at the end of a successful save, so a failed exchange cannot
// leave a half-read record in rec_.
class CKaimeBoxPage : public OptionPage {
public:
    // index and row must name the same entry, as the template comes from one and the behaviour
    // from the other.
    CKaimeBoxPage(int index, const BoxPageRow& row)
        : OptionPage(*box_templates[index]), row_(row), trio_(row.variant == BoxVariant::trio),
          exacta_(row.variant == BoxVariant::exacta), bracket_(row.variant == BoxVariant::bracket) {}
    ~CKaimeBoxPage() override { destroy(); }

    void load(const COptionProperty& o) override {
        // Kept as loaded even if its kind is foreign; without a successful save store() writes
        // this same record back.
        rec_ = o.m_kaimeNewt[row_.slot];
        if (has_kaime()) std::memcpy(kaime_, o.m_kaime[row_.slot], sizeof kaime_);
        // A slot of another kind starts from the page's own values.
        view_ = rec_.kind == slot_kind(row_.slot) ? rec_ : default_bet_option(row_.slot);
    }
    void store(COptionProperty& o) const override {
        o.m_kaimeNewt[row_.slot] = rec_;
        if (has_kaime()) std::memcpy(o.m_kaime[row_.slot], kaime_, sizeof kaime_);
    }

protected:
    bool on_init_dialog() override {
        // The position in these combos is the stored word: 0 for upper, 1 for lower.
        fill_texts(combo(IDC_BOX_SIDE), {"上位", "下位"});
        fill_texts(combo(IDC_AXIS_SIDE), {"上位", "下位"});
        fill_texts(combo(IDC_PARTNER_SIDE), {"上位", "下位"});
        // A bracket box starts at 7 at most and its axis goes to 8, where the other variants go to
        // 9. bet_option_valid holds the same bounds.
        fill_numbers(combo(IDC_BOX_FROM), 1, bracket_ ? 7 : 9);
        fill_numbers(combo(IDC_BOX_COUNT), trio_ ? 3 : 1, 9);
        fill_numbers(combo(IDC_AXIS_RANK), 1, bracket_ ? 8 : 9);
        if (exacta_) fill_numbers(combo(IDC_AXIS_SECOND), 1, 2);
        if (trio_) fill_numbers(combo(IDC_AXIS_SECOND), 1, 9);
        fill_numbers(combo(IDC_PARTNER_FROM), 1, 9);
        fill_numbers(combo(IDC_POINTS), 1, 9);
        fill_numbers(combo(IDC_FLOW_LAST), trio_ ? 3 : 2, 9);
        // Two digits are enough for the 1 to 99 that ddx_gap accepts. Edits missing from the
        // variant are passed over.
        for (int id : {IDC_FLOW_GAP, IDC_GAP_B, IDC_SINGLE_GAP, IDC_SINGLE_GAP_B_TRIO})
            if (Edit* e = edit(id)) e->set_limit(2);
        // The combos are filled before the base call, so that a value set during it finds its
        // entry. update_states() comes after, because it reads the radios and checks.
        OptionPage::on_init_dialog();
        update_states();
        return true;
    }

    void do_data_exchange(DataExchange& dx) override {
        KTheoryOption& r = view_;
        // Methods 1 and 2 both show as the axis radio; which of them it is goes to the second axis
        // combo as axis_as.
        int method = r.method == 0 ? 0 : 1;
        ddx_radio(dx, IDC_BOX, method);
        ddx_combo_number(dx, IDC_BOX_SIDE, r.boxranking, 0);
        ddx_combo_number(dx, IDC_BOX_FROM, r.boxfirst, 1);
        // The last argument must equal the first number filled into the combo. For a trio position
        // 0 stands for 3, so a box of 4 is position 1.
        ddx_combo_number(dx, IDC_BOX_COUNT, r.boxsize, trio_ ? 3 : 1);
        ddx_combo_number(dx, IDC_AXIS_SIDE, r.axisranking, 0);
        ddx_combo_number(dx, IDC_AXIS_RANK, r.axisrank, 1);
        std::int32_t axis_as = r.method == 2 ? 2 : 1;
        if (exacta_) ddx_combo_number(dx, IDC_AXIS_SECOND, axis_as, 1);
        ddx_combo_number(dx, IDC_PARTNER_SIDE, r.partnerranking, 0);
        if (trio_) {
            // A trio shifts the fields by one control: partnerfirst is the second axis,
            // partnercount the rank to start from and trio_partnercount the points. The default 2,
            // 3, 4 reads as axis 2, from rank 3, 4 points.
            ddx_combo_number(dx, IDC_AXIS_SECOND, r.partnerfirst, 1);
            ddx_combo_number(dx, IDC_PARTNER_FROM, r.partnercount, 1);
            ddx_combo_number(dx, IDC_POINTS, r.trio_partnercount, 1);
        } else {
            ddx_combo_number(dx, IDC_PARTNER_FROM, r.partnerfirst, 1);
            ddx_combo_number(dx, IDC_POINTS, r.partnercount, 1);
        }
        // The flag is exchanged before its gap, because ddx_gap decides by the new state of the
        // check whether to read the edit.
        ddx_flag(dx, IDC_FLOW, r.flowexception);
        ddx_gap(dx, IDC_FLOW_GAP, r.flowgapa, r.flowexception != 0);
        // Stops at the first failure, so later controls are not read and rec_ is not reached.
        if (dx.failed()) return;
        if (trio_) ddx_gap(dx, IDC_GAP_B, r.flowgapb, r.flowexception != 0);
        if (dx.failed()) return;
        ddx_combo_number(dx, IDC_FLOW_LAST, r.flowlast, trio_ ? 3 : 2);
        ddx_flag(dx, IDC_SINGLE, r.singleexception);
        ddx_gap(dx, IDC_SINGLE_GAP, r.singlegapa, r.singleexception != 0);
        if (dx.failed()) return;
        if (exacta_) {
            ddx_gap(dx, IDC_GAP_B, r.singlegapb, r.singleexception != 0);
            if (dx.failed()) return;
            ddx_flag(dx, IDC_REVERSE, r.reverse);
        }
        if (trio_) ddx_gap(dx, IDC_SINGLE_GAP_B_TRIO, r.singlegapb, r.singleexception != 0);
        // Loading ends here; the rest only turns a complete save into the stored record.
        if (dx.failed() || !dx.saving()) return;
        // Joins radio and combo again: an exacta with the axis radio and second place gives method
        // 2, other variants give 1. A negative method, with no radio chosen, keeps the old word.
        if (method >= 0) r.method = method == 0 ? 0 : exacta_ ? axis_as : 1;
        // The page's values replace the record, which now is the page's kind.
        rec_ = r;
        rec_.kind = slot_kind(row_.slot);
        // Runs on the new rec_, so the older record follows the same save.
        if (has_kaime()) update_kaime_record(rec_, kaime_);
    }

    bool on_command(int id, int code, Handle control) override {
        if (code == bn::clicked && (id == IDC_BOX || id == IDC_AXIS || id == IDC_FLOW || id == IDC_SINGLE)) {
            update_states();
            return true;
        }
        return OptionPage::on_command(id, code, control);
    }

private:
    // Only these two slots have an older seven-word record; load, store and the exchange must
    // agree on this.
    bool has_kaime() const { return row_.slot == slot_quinella || row_.slot == slot_bracket; }

    void enable_all(std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            if (Window* w = item(id)) w->enable(on);
    }

    // Enables just the controls of the chosen radio and the checked exceptions. It must run after
    // any change to these, and it only greys controls out without altering their values.
    void update_states() {
        bool box = button(IDC_BOX) && button(IDC_BOX)->check();
        bool axis = button(IDC_AXIS) && button(IDC_AXIS)->check();
        enable_all({IDC_BOX_SIDE, IDC_BOX_FROM, IDC_BOX_COUNT}, box);
        enable_all({IDC_AXIS_SIDE, IDC_AXIS_RANK, IDC_AXIS_SECOND, IDC_PARTNER_SIDE, IDC_PARTNER_FROM, IDC_POINTS},
                   axis);
        bool flow = button(IDC_FLOW)->check() != 0, single = button(IDC_SINGLE)->check() != 0;
        enable_all({IDC_FLOW_GAP, IDC_FLOW_LAST}, flow);
        // IDC_GAP_B follows the flow check in a trio and the single-bet check in an exacta, as
        // box_controls places it.
        if (trio_) {
            enable_all({IDC_GAP_B}, flow);
            enable_all({IDC_SINGLE_GAP_B_TRIO}, single);
        }
        enable_all({IDC_SINGLE_GAP}, single);
        if (exacta_) enable_all({IDC_GAP_B, IDC_REVERSE}, single);
    }

    BoxPageRow row_;
    bool trio_, exacta_, bracket_;
    // The record for store(), changed only by load() and by a complete save.
    KTheoryOption rec_{};
    // The working copy of the controls; it holds the page's defaults when the loaded kind is
    // foreign.
    KTheoryOption view_{};
    std::int32_t kaime_[7] = {};
};

// ---- win and place ----

std::vector<ControlTemplate> win_controls() {
    using namespace tpl;
    std::vector<ControlTemplate> c = {group("買い目", 6, 4, 248, 70)};
    for (int i = 0; i < 8; ++i) {
        char t[8];
        std::snprintf(t, sizeof t, "%d位", i + 1);
        // Two lines of four checks: i = 5, rank 6, lands at x 54, y 34. The ids run on from
        // IDC_RANK_FIRST, and the exchange counts on that.
        c.push_back(check(IDC_RANK_FIRST + i, t, 14 + (i % 4) * 40, 18 + (i / 4) * 16, 36));
    }
    c.push_back(text("の単勝または複勝", 14, 56, 120));
    return c;
}
const DialogTemplate& win_tpl = prefs_template(IDD_KAIME_WIN, "単/複", page_cx, page_cy, win_controls());

// Edits its record directly, without a working copy. Only the first eight flags are exchanged; the
// kind and other fields go back as loaded.
class CKaimeWinPage : public OptionPage {
public:
    CKaimeWinPage() : OptionPage(win_tpl) {}
    ~CKaimeWinPage() override { destroy(); }
    void load(const COptionProperty& o) override { rec_ = o.m_kaimeNewt[slot_win]; }
    void store(COptionProperty& o) const override { o.m_kaimeNewt[slot_win] = rec_; }

protected:
    void do_data_exchange(DataExchange& dx) override {
        for (int i = 0; i < 8; ++i) {
            int v = rec_.winflags[i] ? 1 : 0;
            ddx_check(dx, IDC_RANK_FIRST + i, v);
            if (dx.saving()) rec_.winflags[i] = static_cast<std::uint8_t>(v);
        }
    }

private:
    KTheoryOption rec_{};
};

// ---- trifecta and its ticket check ----

std::vector<ControlTemplate> trifecta_controls() {
    using namespace tpl;
    std::vector<ControlTemplate> c = {radio(IDC_FORMATION, "フォーメーション", 14, 10, 80, true),
                                      radio(IDC_AXIS_MULTI, "軸指定マルチ", 100, 10, 70),
                                      group("", 6, 24, 248, 72)};
    static const char* const rows[3] = {"１着", "２着", "３着"};
    for (int r = 0; r < 3; ++r) {
        c.push_back(text(rows[r], 14, 38 + r * 18, 30, 8, IDC_ROW_LABEL + r));
        for (int i = 0; i < 8; ++i) {
            char t[8];
            std::snprintf(t, sizeof t, "%d位", i + 1);
            // The id offset is row times 8 plus rank index: second place, rank 4 is 1 * 8 + 3 =
            // 11. The exchange and the ticket check use the same formula.
            c.push_back(check(IDC_RANK_FIRST + r * 8 + i, t, 46 + i * 25, 37 + r * 18, 24));
        }
    }
    c.push_back(button(IDC_CHECK_TICKETS, "確認", 198, 102, 50));
    return c;
}
const DialogTemplate& trifecta_tpl =
    prefs_template(IDD_KAIME_TRIFECTA, "3連単", page_cx, page_cy, trifecta_controls());

const DialogTemplate& tickets_tpl = prefs_template(
    IDD_TRIFECTA_TICKETS, "３連単買目確認", 196, 168,
    {control(IDC_TICKET_LIST, ControlKind::list_box, "",
             ws::child_visible | ws::tab_stop | ws::vscroll | lbs::no_integral_height, 8, 8, 120, 152),
     tpl::text("", 136, 10, 56, 8, IDC_TICKET_TOTAL), tpl::button(id::cancel, "閉じる", 138, 146, 50)});

// Works out the tickets once on construction and then only lists them, so the dialog does not
// depend on the page's record.
class CKaimeCheckDlg : public Dialog {
public:
    CKaimeCheckDlg(int method, const bool (&rows)[3][8]) : Dialog(tickets_tpl), tickets_(trifecta_tickets(method, rows)) {}
    ~CKaimeCheckDlg() override { destroy(); }

protected:
    bool on_init_dialog() override {
        Dialog::on_init_dialog();
        ListBox* l = list_box(IDC_TICKET_LIST);
        for (const Ticket& t : tickets_) {
            char line[32];
            // Width 2 pads the one-digit ranks, so the columns line up in a fixed-pitch font.
            std::snprintf(line, sizeof line, "%2d→%2d→%2d", t[0], t[1], t[2]);
            l->add_string(line);
        }
        char total[32];
        std::snprintf(total, sizeof total, "合計%d件", static_cast<int>(tickets_.size()));
        set_item_text(IDC_TICKET_TOTAL, total);
        return true;
    }

private:
    std::vector<Ticket> tickets_;
};

class CKaimeTrfPage : public OptionPage {
public:
    CKaimeTrfPage() : OptionPage(trifecta_tpl) {}
    ~CKaimeTrfPage() override { destroy(); }
    void load(const COptionProperty& o) override { rec_ = o.m_kaimeNewt[slot_trifecta]; }
    void store(COptionProperty& o) const override { o.m_kaimeNewt[slot_trifecta] = rec_; }

protected:
    bool on_init_dialog() override {
        OptionPage::on_init_dialog();
        // The labels depend on the radio, so they are set after the base init.
        show_labels();
        return true;
    }
    void do_data_exchange(DataExchange& dx) override {
        int method = rec_.method == 0 ? 0 : 1;
        ddx_radio(dx, IDC_FORMATION, method);
        // A negative value means that no radio is chosen; the stored method then stays.
        if (dx.saving() && method >= 0) rec_.method = method;
        // The order must match the rows of checks: first, second and third place, or first axis,
        // second axis and partners in the multi method.
        std::uint8_t* rows[3] = {rec_.firstflags, rec_.secondflags, rec_.thirdflags};
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 8; ++i) {
                int v = rows[r][i] ? 1 : 0;
                ddx_check(dx, IDC_RANK_FIRST + r * 8 + i, v);
                if (dx.saving()) rows[r][i] = static_cast<std::uint8_t>(v);
            }
    }
    bool on_command(int id, int code, Handle control) override {
        if (code == bn::clicked && (id == IDC_FORMATION || id == IDC_AXIS_MULTI)) {
            show_labels();
            return true;
        }
        if (code == bn::clicked && id == IDC_CHECK_TICKETS) {
            // Reads the checks themselves, not rec_, so the list shows the choice on screen even
            // before it is saved.
            bool rows[3][8];
            for (int r = 0; r < 3; ++r)
                for (int i = 0; i < 8; ++i) rows[r][i] = button(IDC_RANK_FIRST + r * 8 + i)->check() != 0;
            int method = button(IDC_AXIS_MULTI)->check() ? 1 : 0;
            CKaimeCheckDlg dlg(method, rows);
            dlg.do_modal(this);
            return true;
        }
        return OptionPage::on_command(id, code, control);
    }

private:
    // The checks keep their ids and meaning by row; only the captions change between finishing
    // places and axis roles.
    void show_labels() {
        bool multi = button(IDC_AXIS_MULTI)->check() != 0;
        static const char* const formation[3] = {"１着", "２着", "３着"};
        static const char* const axis[3] = {"軸１", "軸２", "相手"};
        for (int r = 0; r < 3; ++r) set_item_text(IDC_ROW_LABEL + r, multi ? axis[r] : formation[r]);
    }
    KTheoryOption rec_{};
};

}  // namespace

// Each index must match its box_rows entry, since it selects the template. A kind that is not a
// bet page gives null, which the caller has to expect.
std::unique_ptr<OptionPage> make_bet_page(PageKind kind) {
    switch (kind) {
        case PageKind::quinella: return std::make_unique<CKaimeBoxPage>(0, box_rows[0]);
        case PageKind::bracket: return std::make_unique<CKaimeBoxPage>(1, box_rows[1]);
        case PageKind::exacta: return std::make_unique<CKaimeBoxPage>(2, box_rows[2]);
        case PageKind::trio: return std::make_unique<CKaimeBoxPage>(3, box_rows[3]);
        case PageKind::win: return std::make_unique<CKaimeWinPage>();
        case PageKind::trifecta: return std::make_unique<CKaimeTrfPage>();
        default: return nullptr;
    }
}

}  // namespace tfprefs
