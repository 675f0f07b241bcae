#pragma once
// The race-card window (kinds 5 and 22): the card, its summary page above
// and its tabs below, the display state the tabs and the extension box
// share (going, head-to-head filter, odds kind, order, axis), and the card's
// commands: next and previous race, the races of the day, refresh, the
// betting service's odds and weights, newspaper printing, user marks, and
// the hand-offs to the other windows and dialogs (through the router's
// messages, or the card's own table of dialogs).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/kinds.h"

class KDenma;
class KRaceList;
class KTheories;
class CTfmatrix;
struct _tagSPDENMA;
struct _tagRACEDREC;

namespace tfdesk {

class CDenmaView;
class CDenmaFrame;

// What the bet check hands the bet-check dialog.
struct BetCheckRequest {
    std::vector<int> horses;  // the grid's order, scratched ones negative
    int top = 0, right = 0;   // of the grid's cell (1, 5), screen coordinates
    int runners = 0;
    std::string racecode;
    CTfmatrix* grid = nullptr;  // the dialog's parent
};

// The data-selection dialog's choices.
struct WagerChoice {
    bool win = false;       // 単勝・複勝・枠連
    bool quinella = false;  // 馬連・ワイド
    bool exacta = false;
    bool trio = false;
    bool trifecta = false;
    bool weights = false;
};
// The odds kinds asked of the betting service for the choices and the
// race's sale-kind flags: 0x01 win, place and bracket, 0x06 quinella and
// wide (kept only when both 0x10 and 0x08 are on sale), 0x08 exacta, 0x10
// trio, 0x20 trifecta (kept only when 0x01 is on sale).
int wager_odds_kinds(const WagerChoice& choice, int sale_flags);

// One race's odds and weights fetched from the betting service off the
// window's thread, under the server wait's window over busy_owner
// ("オッズを取得しています", or "馬体重を取得しています" without odds),
// which 中止 and Esc stop: the service key from the RaceCode, meeting, day
// and runners, then the odds of kinds (none asked when 0) and the weights.
// label heads the progress texts ("<label> 情報取得中"; with steps also
// "<label> オッズ取得中" and "<label> 馬体重取得中"). A failure is shown
// over owner with the client's text; a stop says nothing. Answers -1 on
// failure or a stop, else TFWAGER_GetOdds's answer (0 when no odds were
// asked).
struct WagerFetch {
    std::string racecode;
    int kai = 0, nichi = 0, runners = 0;
    int kinds = 0;
    bool weights = false;
    std::string label;
    bool steps = false;
};
int fetch_race_wager_data(ui::Window* owner, ui::Window* busy_owner, const std::string& inet_id,
                          const WagerFetch& fetch);

// The card's dialogs, one row each (a test puts its own function in a
// row). run answers the dialog's result (ui::id::ok ...).
enum class CardDialog { scratch, recommend, bet_check, data_select, sp_editor, tri_wizard };
struct CardDialogRow {
    CardDialog which;
    // request: null (scratch, recommend), BetCheckRequest*, WagerChoice*
    // (filled on OK), SpEditorRequest*, TriWizardRequest*.
    int (*run)(CDenmaFrame& frame, void* request);
};
std::span<CardDialogRow> card_dialogs();

// The hypothetical-card editor's request: the blank card and the
// special-registration race it starts from; open is set on OK when the
// card is to be opened after saving.
struct SpEditorRequest {
    _tagSPDENMA* card = nullptr;
    std::string key;
    bool open = false;
};
// The trifecta wizard's request; finished is set when it ended with its
// finish button (the frame then sends WM_OPEN_TRIYOSOU with block).
struct TriWizardRequest {
    KDenma* card = nullptr;
    KTheories* theories = nullptr;  // searched, the frame's
    std::uint32_t going_pace = 0;
    bool finished = false;
    void* block = nullptr;
    std::shared_ptr<void> keep;  // holds the finished sheet while it is read
};

class CDenmaFrame : public CZqFrame {
public:
    CDenmaFrame();
    ~CDenmaFrame() override;

    // The four open functions: 1 with the card loaded, 0 when it cannot be
    // (the frame is then discarded).
    int open_list(const KRaceList* race);
    int open_code(const char* racecode);
    int open_sp(const _tagSPDENMA* card);
    int open_rec(const _tagRACEDREC* record, int mode);

    // The card's header as print lines; answers the new line count.
    int get_header_text(std::vector<std::string>& lines) const;
    // m_going in the low 16 bits, the pace in the high 16 (2 Ｓ, 1 Ｍ,
    // 0 Ｈ, 3 other).
    std::uint32_t get_going_pace() const;

    // The betting service's odds and weights for the card, then the card
    // opened again; false when something failed (its message was shown).
    bool fetch_wager_data(const WagerChoice& choice);

    // The view tells of a tab change; the bet check runs its dialog.
    void tab_changed(int index);
    void run_bet_check(BetCheckRequest& request);

    CDenmaView* view() const { return m_denmaView; }
    bool bet_race_key(std::string& racecode, int& kai, int& nichi) const override;
    void on_data_registered() override;
    // The watch list changed: the card's watch values are made again from
    // the records it was made from (not the whole card) and its grids
    // recolour their names in place.
    void on_watch_list_changed() override;

    // Members as the system names them.
    KDenma* m_denma = nullptr;
    std::unique_ptr<_tagSPDENMA> m_spDenma;
    void* m_raceDays = nullptr;
    int m_going = 0;
    int m_tabIndex = 0;
    int m_vsCourse = 0;
    int m_vsHideAlone = 0;
    int m_oddsKind = 0;
    int m_axis = 0;
    int m_oddsOrder = 0;
    int m_axisFinish = 0;
    int m_hasWakuren = 0, m_hasUmaren = 0, m_hasWide = 0;
    CDenmaView* m_denmaView = nullptr;
    int m_fromRecord = 0;
    int m_onSale = 0;
    int m_saleFlags = 0;
    std::shared_ptr<ui::Menu> m_menu;

    // The summary page's texts, for the tests and the screenshots.
    static void fill_summary_page(CPageView& view, KDenma& card);
    // Where the race-card totals window's summary and header differ from
    // the card's: a title table of four columns without the note, no
    // expected-race table, the prize page's spacer of its own widths; the
    // header's title and, in place of the going line, the pace line alone.
    struct SummaryStyle {
        bool totals = false;
    };
    static void fill_summary_page(CPageView& view, KDenma& card, const SummaryStyle& style);
    struct HeaderStyle {
        const char* title = "出馬表";
        bool going_line = true;
    };
    static int header_lines(const KDenma& card, int going, const HeaderStyle& style, std::vector<std::string>& lines);

protected:
    std::unique_ptr<ui::ViewBase> make_form_view() override;
    void fill_summary(CPageView& view) override;
    std::shared_ptr<ui::Menu> child_menu(const WindowKindRow* row) override;
    int child_icon(const WindowKindRow* row) override;
    void release_object() override;

private:
    friend struct CardCommands;
    // The record a card opened from a record was made from, for its watch
    // values made again.
    std::unique_ptr<_tagRACEDREC> record_;
    bool take(KDenma* card);
    void set_title_and_state(const char* caption, bool with_state);
    void sale_check();
    void install();
    void panel_changed();
    std::string key_with_race(int race) const;
    int race_number() const;
    // Commands.
    void refresh();
    void open_result();
    void race_days_dialog();
    void newspaper();
    void predict();
    void tri_wizard();
    void scratch();
    void prev_next(int step);
    void make_hypothetical();
    void open_totals();
    void user_marks();
    void recommend();
    void bet_check();
    void wager_data();
    void odds_sim();
    void race_day(int id);
    int card_type() const;
    bool has_odds() const;
};

// The open functions of the kinds table.
FramePtr open_denma_by_code(const OpenRequest& r);
FramePtr open_denma_by_list(const OpenRequest& r);
FramePtr open_denma_sp(const OpenRequest& r);
FramePtr open_denma_rec(const OpenRequest& r);

// The texts of a runner count the prediction and the wizard refuse or ask
// about: over 99 refused, over 32 asked, over 28 no wizard.
constexpr int yosou_limit = 99, yosou_ask = 32, wizard_limit = 28;

}  // namespace tfdesk
