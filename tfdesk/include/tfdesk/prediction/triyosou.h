#pragma once
// The trifecta wizard (three pages: a theory run on the race card and the
// candidates of one place each) and the trifecta prediction window (kind 25)
// it opens: the theories, the race, the ３連単 combinations and the runners'
// marks per place. See docs/desk.md.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tfcore/KKaishu.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/shell/print_job.h"
#include "tfmatrix.h"
#include "ui/dialog.h"
#include "ui/frame.h"
#include "ui/propsheet.h"

class KDenma;
class KRaceHorse;
class KTheories;
struct _tagRACEDREC;
struct _tagSPDENMA;

namespace tfdesk {

class CDenmaFrame;

// --- the records --------------------------------------------------------------------

// One page's table (452 bytes, copied as a block): per runner in race-card
// order the final rank (0 none), the integer score and the candidate tick.
struct TriCandidateTable {
    std::int32_t theory;
    char name[64];
    std::uint8_t rank[128];
    std::uint8_t score[128];
    std::uint8_t candidate[128];
};
static_assert(sizeof(TriCandidateTable) == 452 && offsetof(TriCandidateTable, name) == 4 &&
              offsetof(TriCandidateTable, rank) == 68 && offsetof(TriCandidateTable, score) == 196 &&
              offsetof(TriCandidateTable, candidate) == 324);

// A combination: 10000 x first + 100 x second + third, 0 for an open place.
std::array<int, 3> tri_places(std::int32_t combination);

// Every combination the ticks allow (third = the third-place ticks, page 2's
// when 3rd = 2nd), sorted and distinct; incomplete adds i-j-X where no third
// fits and i-X-X where no second does. Works for any runner count.
std::vector<std::int32_t> tri_combinations(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                                           std::span<const std::uint8_t> third, bool incomplete);
// Entries with all three places set.
int tri_complete_count(std::span<const std::int32_t> combinations);

// The theory name as a table keeps it: at most 63 bytes, never half a
// character, NUL-filled.
void tri_set_name(TriCandidateTable& t, const std::string& cp932);

// The stored record: the theories of the three places (their full records)
// and, per place, byte r-1 = the tick of the runner ranked r (1-28; a later
// runner of the same rank wins).
KKaishuRakuRakuInfo tri_rkrk_record(const std::array<const _tagTHEORYREC*, 3>& theories,
                                    const std::array<const TriCandidateTable*, 3>& tables, int runners);
// RKRK's SIZE, WRITE and DATA in one batch of the profile store: all of it
// or nothing; the store's answer (win::reg_ok on success).
long tri_store_rkrk(const KKaishuRakuRakuInfo& info);

// "%2d>%2d>%2d", or blank (the given filler) with an open place.
std::string tri_bet_text(std::int32_t combination, const char* open = "");

// --- the wizard ---------------------------------------------------------------------

class CTriWizard;

class CTriWizPages : public ui::PropertyPage {
public:
    enum : int {
        IDD = 269,
        IDC_PICTURE = 5316,
        IDC_TEXT = 5314,
        IDC_THEORY = 1514,
        IDC_PREDICT = 1200,
        IDC_CANDIDATES = 2950,
        IDC_RESET = 1202,
        IDC_SAME = 1314,
        IDC_SHOW_BETS = 1201,
        IDC_STATUS = 5312,
        IDC_COMBINATIONS = 2951,
        IDC_COUNT = 5315,
        WM_TICKED = 2025,
    };
    explicit CTriWizPages(int page);
    ~CTriWizPages() override;

    int m_page;
    TriCandidateTable m_table{};
    bool m_same = false;       // 3rd = 2nd (page 2)
    bool m_predicted = false;  // ran or inherited a prediction
    bool m_shown = false;      // has been active

    int read_checks();
    void fill_theories();
    void fill_candidates();
    void fill_combinations();
    void predict();
    void reset_checks();
    void set_same(bool on);
    void show_bets();

    static const char* const select_text;  // "競走馬を選択してください。"
    static const char* const zero_text;    // "現在の設定では買い目が０点です。"

protected:
    bool on_init_dialog() override;
    bool on_set_active() override;
    ui::LResult on_wizard_next() override;
    bool on_wizard_finish() override;
    bool on_command(int id, int code, ui::Handle control) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    CTriWizard* wizard() const;
    void set_buttons();
    bool refuse_without_ticks();
};

class CTriWizard : public ui::PropertySheet {
public:
    static const char* const caption_text;  // "３連単予想ウィザード"
    CTriWizard(std::string_view caption, ui::Window* parent);
    ~CTriWizard() override;

    KDenma* m_card = nullptr;               // the race card's, not owned
    KTheories* m_theories = nullptr;        // searched; the card's, alive while the sheet runs
    std::uint32_t m_goingPace = 0xFFFFFFFF;  // going low, pace high; -1 both: none
    std::vector<std::int32_t> m_combinations;
    KKaishuRakuRakuInfo m_rkrk{};
    bool m_stored = false;  // save_settings wrote RKRK

    CTriWizPages& page_of(int n) { return *pages_[static_cast<std::size_t>(n - 1)]; }
    int runners() const;

    int build_combinations(int flag);
    void carry_forward(int page);
    void save_settings();
    void show_combinations();

private:
    std::array<std::unique_ptr<CTriWizPages>, 3> pages_;
};

// 270 "現在の買い目一覧": the combinations, one a row.
class CTriBetListDlg : public ui::Dialog {
public:
    enum : int { IDD = 270, IDC_LIST = 2950, IDC_COUNT = 5315 };
    explicit CTriBetListDlg(const std::vector<std::int32_t>& combinations);

protected:
    bool on_init_dialog() override;

private:
    const std::vector<std::int32_t>& list_;
};

// The race card's 33059: the wizard over the card; on finish the request
// holds the sheet (block) until the window is opened.
int run_tri_wizard(CDenmaFrame& frame, void* request);

// --- the window ---------------------------------------------------------------------

// One stored cell of the grids.
using TriCell = CTfmCellData;
// What a data cell of the trifecta grids is made from: the card, the
// runner (0 first) and its entry, whether the grid is the 総合 grid, the
// places' tables (a theory grid's own is the first) and the user's marks.
struct TriCellArgs {
    KDenma* card = nullptr;
    int runner = 0;
    KRaceHorse* horse = nullptr;
    bool total = false;
    std::array<const TriCandidateTable*, 3> tables{};
    const std::string* marks = nullptr;
};
// A column of a trifecta grid: the header (bold or not), the width in
// pixels at 96 dpi, whether it stays in place when the grid scrolls, the
// CTfmatrix::Sort kind of a header click (sorts_next: the click sorts the
// next column by its kind), the open message of a data click (0 none) and
// the function that makes its cell. A new column is one row of its table.
struct TriColumn {
    const char* header;
    bool bold;
    int width;
    bool fixed;
    int sort;
    bool sorts_next;
    unsigned link;
    TriCell (*cell)(const TriCellArgs& a);
};
std::span<const TriColumn> tri_total_columns();
std::span<const TriColumn> tri_theory_columns();

// The 総合 grid (9 columns) and a per-theory grid (10 columns) as rows of
// cells, row 0 the header, by the table given or the grid's own. marks: the
// user's mark list (EXMARK, 256 bytes).
std::vector<std::vector<TriCell>> tri_total_cells(std::span<const TriColumn> columns, KDenma& card,
                                                  const std::array<TriCandidateTable, 3>& tables,
                                                  const std::string& marks);
std::vector<std::vector<TriCell>> tri_total_cells(KDenma& card, const std::array<TriCandidateTable, 3>& tables,
                                                  const std::string& marks);
std::vector<std::vector<TriCell>> tri_theory_cells(std::span<const TriColumn> columns, KDenma& card,
                                                   const TriCandidateTable& table, const std::string& marks);
std::vector<std::vector<TriCell>> tri_theory_cells(KDenma& card, const TriCandidateTable& table,
                                                   const std::string& marks);

// The watch colours of the runners' names (馬名, 騎手) made again from the
// card's watch values, in place: the rows keep their order, the current
// cell and the scroll position.
void tri_recolour_watch(CTfmatrix& grid, KDenma& card);

class CTriTotalGrid : public CTfmatrix {
public:
    void fill(KDenma& card, const std::array<TriCandidateTable, 3>& tables);

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;
};

class CTriTheoryGrid : public CTfmatrix {
public:
    void fill(KDenma& card, const TriCandidateTable& table);

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;
};

class CTriYosouView;

class CTriYosouFrame : public CZqFrame {
public:
    CTriYosouFrame();
    ~CTriYosouFrame() override;

    int init_from_wizard(CTriWizard& wizard);
    void check_on_sale();
    int build_summary(CPageView& view);
    int get_text(std::vector<std::string>& lines);
    void output_bets();

    KDenma* card() const { return card_.get(); }
    const std::array<TriCandidateTable, 3>& tables() const { return tables_; }
    const std::vector<std::int32_t>& combinations() const { return combinations_; }
    CTriYosouView* view() const { return view_; }
    int m_onSale = 0;

    // The watch list changed: the card's watch values are made again from
    // the records the card was made from, and the grids recolour the names.
    void on_watch_list_changed() override;

protected:
    std::unique_ptr<ui::ViewBase> make_form_view() override;
    void fill_summary(CPageView& view) override;
    int summary_height(CPageView& view) override;
    void release_object() override;

private:
    std::unique_ptr<KDenma> card_;
    // What a hypothetical card and a special registration's card were made
    // from (the watch values are made again from it).
    std::unique_ptr<_tagSPDENMA> sp_;
    std::unique_ptr<_tagRACEDREC> record_;
    std::array<TriCandidateTable, 3> tables_{};
    std::vector<std::int32_t> combinations_;
    CTriYosouView* view_ = nullptr;
};

class CTriYosouView : public PrintJobView<ui::FormView> {
public:
    enum : int { IDD = 101, IDC_TAB = 4992, IDC_TOTAL = 3357, IDC_THEORY_FIRST = 3358 };
    CTriYosouView();
    ~CTriYosouView() override;

    void on_initial_update() override;
    CTriTotalGrid* total_grid() const { return total_.get(); }
    CTriTheoryGrid* theory_grid(int place) const;  // 1-3
    int selected_tab() const;
    void select_tab(int tab);
    int tab_count() const;
    // Every grid's names in their watch colours again.
    void recolour_watch();

    bool on_prepare_printing(ui::PrintInfo& info) override;

protected:
    void on_size(int type, int cx, int cy) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;

private:
    CTriYosouFrame* frame() const;
    void show_selected();
    std::unique_ptr<CTriTotalGrid> total_;
    std::array<std::unique_ptr<CTriTheoryGrid>, 3> theories_;
};

// The open function of kind 25 (WM_OPEN_TRIYOSOU with the finished wizard).
FramePtr open_triyosou(const OpenRequest& r);

}  // namespace tfdesk
