#pragma once
// The bet check popup (293, OK "転送"): beside the race card's horse grid,
// three columns of check boxes, one row per grid row, a bet kind and a unit
// amount. The marks make BetCodes; the count shows as the marks change, and
// 転送 hands the codes to the vote dialog through the main window's
// WM_ADD_VOTE. A right click steps its opacity (Shift: back), wrapping.
// Profile OPTION: TRANCNT (opacity step), BETMONEY (unit), D2IBT (kind).
#include <array>
#include <string>
#include <vector>

#include "tfbets/kinds.h"
#include "ui/dialog.h"

namespace tfdesk {

class CDenmaFrame;

// The kinds of the popup's list: name (tfbets::bet_kinds'), BetCode kind
// digit, columns used.
struct CheckKind {
    const char* name;
    int kind;
    int columns;
};
namespace check_detail {
constexpr CheckKind kind(int code, int columns) { return {tfbets::bet_kinds[code].name, code, columns}; }
}  // namespace check_detail
inline constexpr CheckKind check_kinds[6] = {check_detail::kind(0, 1), check_detail::kind(3, 2),
                                             check_detail::kind(4, 2), check_detail::kind(5, 2),
                                             check_detail::kind(6, 3), check_detail::kind(7, 3)};
// Opacity in percent of steps 0-5, and the popup's row height at 96 dpi.
inline constexpr int check_opacity[6] = {100, 80, 60, 40, 20, 10};
inline constexpr int check_row_height = 17;
inline constexpr int check_max_rows = 18;

// The codes the marks make: checked[c][i] is row i of column c; horses[i]
// the row's horse number (0 or less: not bettable). 単勝 per checked row top
// to bottom; the pair and triple kinds from different rows, ascending by
// their numbers, each once. unit is the stake in units of 100 yen (0-9999).
std::vector<std::string> check_codes(const std::string& racecode, int position,
                                     const std::array<std::array<bool, check_max_rows>, 3>& checked,
                                     const std::array<int, check_max_rows>& horses, int unit);

class CKaimeCheckDlg : public ui::Dialog {
public:
    enum : int {
        IDD = 293,
        IDC_KIND = 1514,
        IDC_UNIT = 2331,
        IDC_UNIT_SPIN = 4576,
        IDC_COUNT = 5320,
        IDC_COLUMN1 = 1314,  // row i of column c: 1314 + 20 c + i
    };
    static constexpr int box_id(int column, int row) { return IDC_COLUMN1 + 20 * column + row; }

    CKaimeCheckDlg();
    ~CKaimeCheckDlg() override;

    // Set by the caller: the popup's screen position, the runner count (at
    // most 18 rows), the horse of each grid row and the race.
    int m_x = -1, m_y = -1;
    int m_rows = -1;
    std::array<int, check_max_rows> m_horse{};
    std::string m_raceCode;

    // The opacity step (0-5) and the unit amount.
    int step() const { return step_; }
    int unit() const { return unit_; }

    // The codes of the marks as they stand.
    std::vector<std::string> codes() const;
    // A right click: a step on (back with Shift), wrapping, kept in TRANCNT.
    void step_opacity(bool back);

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;
    void on_ok() override;
    bool pre_translate_message(const ui::Msg& m) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    void apply_kind();
    void recount();
    void apply_opacity();
    int step_ = 0;
    int unit_ = 1;
};

// The race card's 33078: the popup beside the grid, modal; a race of more
// than 18 rows is refused ("19頭以上のレースでは使えません。").
int run_kaime_check(CDenmaFrame& frame, void* request);
// The same for any window that owns the grid (the race-card totals).
int run_kaime_check_over(ui::Window& frame, void* request);

}  // namespace tfdesk
