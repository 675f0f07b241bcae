#pragma once
// The bet output dialog (262 "買い目の出力"): where a set of bets goes (a
// bet-list file and/or the vote dialog) and which kinds are output. The
// odds simulator, the prediction window, the trifecta window and the race
// card's recommended bets share it; each sets the dialog for itself with
// set_caller, runs it and, on OK, writes and sends its bets itself. The
// choices live in the profile's section "option".
#include <array>
#include <string>

#include "ui/dialog.h"

namespace tfdesk {

// Who runs the dialog.
enum class KaimeOutCaller { odds_simulator, prediction, trifecta, recommend };

// What a caller makes of the dialog: whether the race's sale kinds limit
// the kinds, and the fixed-kinds, trio-and-trifecta-only and simulator
// flags. A caller of fixed kinds writes the kinds of its mask (kind k is
// bit k), which the dialog shows ticked and greyed. The vote is possible
// when the caller's race is on sale.
struct KaimeOutCallerRow {
    KaimeOutCaller caller;
    bool sale_kinds;
    bool fixed_kinds;
    bool trio_only;
    bool simulator;
    unsigned fixed_mask;
};
const KaimeOutCallerRow& kaime_out_caller(KaimeOutCaller caller);

class CKaimeOutDlg : public ui::Dialog {
public:
    enum : int {
        IDD = 262,
        IDC_KIND_FIRST = 1314,  // 単勝 .. ３連複: 1314 + kind
        IDC_TRIFECTA = 1323,    // ３連単
        IDC_FILE = 1321,        // ﾌｧｲﾙ出力
        IDC_VOTE = 1322,        // TFWAGER投票へ追加
        IDC_NAME = 2331,
        IDC_BROWSE = 1200,
    };
    static constexpr int name_max = 1024;
    // The check box of a kind (0-7).
    static constexpr int kind_box(int kind) { return kind == 7 ? IDC_TRIFECTA : IDC_KIND_FIRST + kind; }

    // Reads the profile's choices.
    CKaimeOutDlg();
    ~CKaimeOutDlg() override;

    // The caller's flags (its row), the race's sale flag and, where the
    // caller's row takes them, its sale kinds (0: no limit).
    void set_caller(KaimeOutCaller caller, bool on_sale, int sale_kinds = 0);

    std::array<int, 8> m_kinds{};  // kinds to output
    int m_saleKinds = 0;           // the race's sale-kind bits; 0 unknown
    int m_writeFile = 1;
    int m_sendVote = 0;
    int m_votePossible = 0;
    int m_fixedKinds = 0;
    int m_trioOnly = 0;
    int m_simulator = 0;
    unsigned m_fixedMask = 0;  // the kinds a caller of fixed kinds writes
    // The stored name (relative names stand in the user's folder); the
    // name edit shows it as the file's whole path, with slashes.
    std::string m_fileName;

    // The kinds chosen as bits (kind k is bit k), for tfbets::write_kmi.
    unsigned kind_mask() const;
    // A name as the edit shows it: the whole path of the file it names
    // (a relative name in the user's folder), with slashes; the name
    // itself when there is no user's folder yet.
    static std::string shown_name(const std::string& name);

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;
    void on_ok() override;

private:
    void enable_name(bool on);
    void browse();
    std::string shown_;  // what the edit showed for m_fileName
};

}  // namespace tfdesk
