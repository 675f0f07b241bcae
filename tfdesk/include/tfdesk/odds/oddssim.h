#pragma once
// The odds simulator (kind 27, <オッズ>): the user ticks runners of one race
// in up to three pick columns; a betting method turns the ticks into sets of
// bets per bet kind, each listed in a grid of its own tab with the current
// odds, stake, payout and totals, and the bets go to a bet-list file or the
// vote dialog. The pure parts (which kinds have odds, the selection record
// and its builders, the bet rows of a grid) come first; docs/desk.md.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tfbets/betcode.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/card/denma_grid.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/shell/print_job.h"
#include "tfmatrix.h"
#include "ui/dialog.h"
#include "ui/frame.h"

class KDenma;
class KOdds;

namespace tfdesk {

// --- the pure parts -------------------------------------------------------------------

// The simulator's tables and pick boxes hold horses 1 to 18; a runner past
// 18 is never picked.
inline constexpr int sim_horses = 18;

// Which bet kinds (0 単勝 .. 7 ３連単) a race can be simulated with.
struct OddsSource {
    bool service = false;        // the odds hold the betting service's
    unsigned service_kinds = 0;  // bit k: the service's odds hold kind k
    bool database = false;       // the odds hold the database's
    int year = 0;                // the race's year
    int runners = 0;
};
// Nothing when the race shows no window (no odds, or service odds of no kind).
std::optional<std::array<int, 8>> sim_has_odds(const OddsSource& source);

// The picks of the three columns: flag n is horse n + 1.
using PickFlags = std::array<std::uint8_t, sim_horses>;
struct SimPicks {
    std::array<PickFlags, 3> flags{};
    std::array<int, 3> count{};
    void set(int column, const PickFlags& f);
};
// The picks of a pick column from the data texts of its cells, row 1 first
// ("1%02d" picked): rows past 18 are left out.
PickFlags picks_from_data(std::span<const std::string> data, int* count = nullptr);

// The selection record: which combinations exist, built per tab and never
// stored. Horse index n is horse number - 1; flags are 1 where set.
struct KaimeSelRec {
    std::int32_t reserved;
    std::int32_t rows;
    std::uint8_t axis1, axis2, opponent;
    std::uint8_t box[18][18][18];
    std::uint8_t picks[3][18];
    std::uint8_t win[18];
    std::uint8_t place[18];
    std::uint8_t quinella[18][18];
    std::uint8_t wide[18][18];
    std::uint8_t exacta[18][18];
    std::uint8_t trio[18][18][18];
    std::uint8_t trifecta[18][18][18];
};

// The grid layouts.
enum class KaimeLayout { box = 1, axis = 2, nagashi = 3, formation = 4 };

// A tab a builder made.
struct SimTab {
    std::string title;
    KaimeLayout layout = KaimeLayout::box;
    std::unique_ptr<KaimeSelRec> rec;
};

// Three pick arrays: first, second and third place of an expansion.
using PickTriple = std::array<PickFlags, 3>;
// The shared expansion of the axis tabs into a fresh record; the title and
// the axis positions are the caller's.
void expand_axis(KaimeSelRec& rec, std::span<const PickTriple> triples);

// The twelve builders; nothing when the picks do not suffice.
enum class SimBuilder {
    place_axis1,  // 1着軸流
    place_axis2,  // 2着軸流
    place_axis3,  // 3着軸流
    two_axis12,   // 1,2着軸流
    two_axis13,   // 1,3着軸流
    two_axis23,   // 2,3着軸流
    multi1,       // 軸１頭マルチ
    multi2,       // 軸２頭マルチ
    formation,    // ﾌｫｰﾒｰｼｮﾝ
    nagashi1,     // １頭軸流し
    nagashi2,     // ２頭軸流し
    box,          // ＢＯＸ
};
std::optional<SimTab> build_tab(SimBuilder builder, const SimPicks& picks);
// The tabs of a betting method (0-10) in order; other methods none.
std::vector<SimBuilder> method_tabs(int method);
// All twelve, in the order of オッズ表示.
std::span<const SimBuilder> all_tabs();

// The betting methods of the bet-setting dialog.
struct KaimeMethod {
    const char* name;
    const char* titles[3];  // "" where the column is not used
    int columns;
    int min[3];
    int max[3];
};
inline constexpr int kaime_method_count = 11;
extern const KaimeMethod kaime_methods[kaime_method_count + 1];  // ends with an empty row
// "%d点チェックしてください。" or "%d点以上チェックしてください。" when a
// column's count is outside the method's range; empty when it is inside.
std::string pick_count_message(const KaimeMethod& m, int column, int count);

// One bet row of a grid block.
struct KaimeBet {
    std::array<int, 3> numbers{};  // as the BetCode writes them
    std::string text;              // as the grid shows it
    int odds = 0;                  // tenths; 0 none
};
// The bets of a kind (0, 3, 4, 5, 6, 7) of a record in the grid's order,
// without odds.
std::vector<KaimeBet> kaime_bets(const KaimeSelRec& rec, int kind, KaimeLayout layout);
// The odds of the bets from the race's odds (null: none).
void kaime_odds(std::vector<KaimeBet>& bets, int kind, KOdds* odds);
// Payout in yen of a stake in units at odds in tenths.
constexpr std::int64_t kaime_payout(int odds, int units) {
    return odds > 0 ? static_cast<std::int64_t>(odds) * units * 10 : 0;
}
// A block's summary.
struct KaimeTotals {
    int count = 0;
    std::int64_t total = 0;  // yen
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
};
KaimeTotals kaime_totals(std::span<const KaimeBet> bets, int units);
// The BetCode with stake of a bet; empty for a stake of 0 (such a bet is
// neither written nor voted).
std::string kaime_export_code(const std::string& code, std::int64_t stake_yen);

// The frame colours of the grids (frame 1-8; others white).
std::uint32_t sim_frame_color(int frame);

// The OSVT value (bit k: kind k shown) as eight flags; bits past 7 are
// ignored.
std::array<int, 8> osvt_flags(int value);
int osvt_value(const std::array<int, 8>& flags);
inline constexpr int osvt_default = 249;

// --- the windows --------------------------------------------------------------------

// Tab 0's race-card grid with the three pick columns.
class COddssimHorseGrid : public CDenmaGrid {
public:
    enum : int { first_pick_column = 14 };
    ~COddssimHorseGrid() override;
    std::span<const ColumnSpec> columns() const override;
    void fill(KDenma* card) override;
    int get_picks(PickFlags& flags, int column);
    void set_pick_title(int column, const char* title);
    void set_picks(const PickFlags& flags, int column);
    // The popularity ranks of a horse (0: none).
    int quinella_rank(int horse);
    int exacta_rank(int horse);

protected:
    int sort_column(int col) const override { return col == 0 ? 1 : col; }

private:
    void build_ranks();
    std::array<int, 128> quinella_{-1};
    std::array<int, 128> exacta_{-1};
};

// A tab's bet grid.
class CKaimeGrid : public CTfmatrix {
public:
    CKaimeGrid();
    ~CKaimeGrid() override;
    int units = 1;
    void list(KDenma* card, const KaimeSelRec& rec, KaimeLayout layout);
    void list_box(KDenma* card, const KaimeSelRec& rec) { list(card, rec, KaimeLayout::box); }
    void list_axis(KDenma* card, const KaimeSelRec& rec) { list(card, rec, KaimeLayout::axis); }
    void list_nagashi(KDenma* card, const KaimeSelRec& rec) { list(card, rec, KaimeLayout::nagashi); }
    void list_formation(KDenma* card, const KaimeSelRec& rec) { list(card, rec, KaimeLayout::formation); }
    int get_count(int kind) const;
    // The bets of the kind with a stake (those the export writes).
    int staked_count(int kind);
    // Appends the kind's bets with stake to the slots; bets of stake 0 are
    // left out. Answers the number written.
    int export_kind(int kind, tfbets::BetSlots* slots);
    void show_kinds(const std::array<int, 8>& flags);
    unsigned get_shown_kinds(std::array<int, 8>& flags) const;
    void set_stake(int column, int row, int units);
    int first_column(int kind) const;
    KaimeLayout layout() const { return layout_; }
    // The summary of a block (count row, lowest, highest) as shown.
    KaimeTotals shown_totals(int kind);

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    void on_click(const GridClickInfo& info);
    std::array<int, 10> count_{};
    std::array<int, 10> first_{};
    KaimeLayout layout_ = KaimeLayout::box;
};

class COddssimView;

class COddssimFrame : public CZqFrame {
public:
    COddssimFrame();
    ~COddssimFrame() override;

    int init_race(const char* racecode);
    int get_print_lines(std::vector<std::string>& lines) const;
    int build_summary(CPageView& view);

    // The builders: each adds its tab when its picks suffice.
    void make_box();
    void make_place_axis(int position);
    void make_two_place_axis(int variant);
    void make_multi1();
    void make_multi2();
    void make_nagashi(int flag);
    void make_formation();
    void rebuild_tabs();
    void show_all();

    void OnKaimeSetting();
    void OnShowKinds();
    void OnOutput();
    void OnRefresh();
    bool can_output() const;

    KDenma* card() const { return card_.get(); }
    COddssimView* view() const { return view_; }
    int m_method = 2;
    int m_saleKinds = 0;
    int m_onSale = 0;
    std::array<int, 8> m_hasOdds{};

protected:
    std::unique_ptr<ui::ViewBase> make_form_view() override;
    void fill_summary(CPageView& view) override;
    bool on_create_client() override;
    void release_object() override;

private:
    void add(SimBuilder b);
    SimPicks picks() const;
    std::unique_ptr<KDenma> card_;
    COddssimView* view_ = nullptr;
};

class COddssimView : public PrintJobView<ui::FormView> {
public:
    enum : int { IDD = 101, IDC_TAB = 4992, IDC_HORSES = 3357 };
    static constexpr int max_bet_tabs = 16;
    COddssimView();
    ~COddssimView() override;

    void on_initial_update() override;
    int current_tab() const;
    int tab_count() const;
    void show_tab(int index);
    void select_tab(int index);
    int get_picks(PickFlags& flags, int column);
    void set_pick_title(int column, const char* title);
    void set_picks(const PickFlags& flags, int column);
    void remove_bet_tabs();
    void add_tab(const SimTab& tab);
    void set_visible_kinds(const std::array<int, 8>* flags, bool apply);
    unsigned get_visible_kinds(std::array<int, 8>& flags) const;
    int export_bets(int kind, tfbets::BetSlots* slots);
    COddssimHorseGrid* horse_grid() const { return horses_.get(); }
    CKaimeGrid* bet_grid(int tab) const;
    std::string tab_title(int tab) const;
    int units = 1;

    bool on_prepare_printing(ui::PrintInfo& info) override;

protected:
    void on_size(int type, int cx, int cy) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;

private:
    COddssimFrame* frame() const;
    ui::Rect display_area();
    std::unique_ptr<COddssimHorseGrid> horses_;
    std::array<CKaimeGrid*, max_bet_tabs> bets_{};
    std::vector<std::string> titles_;
    std::array<int, 8> visible_{};
};

// The bet-setting dialog (289 "買い目設定").
class CKaimeSetDlg : public ui::Dialog {
public:
    enum : int {
        IDD = 289,
        IDC_STAKE = 2334,
        IDC_SPIN = 4579,
        IDC_METHODS = 2952,
        IDC_TITLE_FIRST = 5129,
        IDC_PICK_FIRST = 1314,
        IDC_CLEAR = 1200,
    };
    static constexpr int pick_id(int column, int horse) { return IDC_PICK_FIRST + column * 18 + horse - 1; }
    explicit CKaimeSetDlg(ui::Window* parent = nullptr);
    ~CKaimeSetDlg() override;

    int m_stake = 1;
    int m_hidden = 0;  // bit n: runner n + 1 is marked 消
    int m_runners = 0;
    int m_method = 2;
    std::array<int, 3> m_counts{};
    std::array<PickFlags, 3> m_picks{};
    const KaimeMethod* m_row = nullptr;

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;
    void on_ok() override;

private:
    void method_changed();
    void pick_clicked(int id);
};

// The visible-kinds dialog (290 "表示設定").
class CKaimeTypeDlg : public ui::Dialog {
public:
    enum : int { IDD = 290, IDC_KIND_FIRST = 1314 };
    explicit CKaimeTypeDlg(ui::Window* parent = nullptr);
    ~CKaimeTypeDlg() override;
    std::array<int, 8> m_flags{};

protected:
    bool on_init_dialog() override;
    void on_ok() override;
};

// The open function of kind 27.
FramePtr open_oddssim_by_code(const OpenRequest& r);

}  // namespace tfdesk
