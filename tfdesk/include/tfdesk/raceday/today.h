#pragma once
// The race-day window (kind 26, key "000000000000"): the races the betting
// service has open for voting with their local race cards, the day's
// bought tickets settled against the service's refunds, refreshed on a
// timer. Above, the summary page; below, the view's nine tabs. When the
// service cannot be used the window lists the local race cards of today
// and later (mode 1), else the special registrations (mode 2).
//
// Every "now" and "today" comes from win::local_time; the window's timers
// come from a source that tests replace (set_today_timers), and the pause
// between two timed fetches is a one-shot timer, never a wait.
#include "tfbase/suite_names.h"
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tfbets/bet_races.h"
#include "tfbets/settle.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/kinds.h"
#include "tflogic/ticket.h"
#include "tfvote/race_data.h"
#include "tfwager.h"
#include "ui/frame.h"

class QuietServerJob;
namespace tfprefs {
struct BettingAccount;
}

class CTfmatrix;
class CPageWnd;

namespace tfdesk {

class CTodayFrame;
class CTodayView;

inline constexpr int today_kind = 26;
inline constexpr const char* today_key = "000000000000";
inline constexpr const char* today_title = today_window_name;
// The room of the day's list: further races are dropped.
inline constexpr int today_capacity = 128;
// Without the account's settings: the message, and where they are set
// (the second line; a timed refresh's status bar shows the first alone).
inline constexpr const char* today_no_account_text = "加入者情報が設定されていません。";
inline constexpr const char* today_account_place_text = "オプション設定の「TFWAGER」ページで設定してください。";
// Ctrl+O with nothing to list: no race of the service, no card and no
// special registration from today on.
inline constexpr const char* today_no_race_day_text = "表示できる開催日がありません。";
// The race-flash page on the data service's host (setting RaceFlashServer).
inline constexpr const char* race_flash_path = "/keibaguest/sokuhou/index.html";
inline constexpr const char* default_race_flash_server = "https://www.turfora-data.invalid";
std::string race_flash_url();

// Timer ids: the refresh tick and the pause between timed fetches.
inline constexpr std::uintptr_t today_tick_timer = 1001;
inline constexpr std::uintptr_t today_pause_timer = 1002;
inline constexpr unsigned today_tick_ms = 60000;

// Where the race-day window's timers come from.
class TodayTimers {
public:
    virtual ~TodayTimers() = default;
    virtual void start(CTodayFrame& frame, std::uintptr_t id, unsigned ms, bool repeating) = 0;
    virtual void stop(CTodayFrame& frame, std::uintptr_t id) = 0;
};
// The source of windows made from now on; null: the window's own timers.
void set_today_timers(TodayTimers* source);

// A record array of the query library, released with the holder.
struct RecordRelease {
    void operator()(void* p) const;
};
using RecordPtr = std::unique_ptr<void, RecordRelease>;

// The first three of a finished race with their jockeys.
struct TodayResult {
    char racecode[13];
    std::int8_t place;
    std::int8_t race;
    std::int8_t runners;
    std::int8_t rows;       // the most horses sharing one of the first three places
    std::int8_t count[3];   // horses placed 1st, 2nd, 3rd
    std::int8_t horse[3][7];
    char jockey_code[3][7][6];
    char jockey_name[3][7][33];
};
static_assert(sizeof(TodayResult) == 860);

// A jockey or stable of one meeting of the day with its places so far.
struct TodayPerson {
    char code[6];
    char name[33];
    std::int8_t placed[3];
    std::int32_t place;  // the service's place of the meeting
};
static_assert(sizeof(TodayPerson) == 48);

// Auto-fetch flags of a race: odds kinds (0x3F), weights, reopen the card.
inline constexpr int auto_weights = 0x40;
inline constexpr int auto_reopen = 0x10000;

// What the betting service answered to a list's fetch: the login, then the
// menu. Asked off the window's thread (ask_menu touches no window).
struct MenuAnswer {
    bool login_failed = false;
    int login_code = 0;
    std::string login_text;
    int n = 0;
    int code = 0;
    std::string text;
    std::vector<WagerBetRace> races = std::vector<WagerBetRace>(today_capacity);
};
// online 1 logs in and fetches the menu, 0 reads the cached one.
MenuAnswer ask_menu(int online, int year, const tfprefs::BettingAccount& account);

// One race's odds and weights asked of the service, off the window's thread
// (tfvote's race_data.h, the road every window takes).
using tfvote::ask_race_data;
using tfvote::race_data_failure;
using tfvote::RaceDataAnswer;
using tfvote::RaceDataAsk;
// The ask of a listed race with the settings' INET-ID.
RaceDataAsk race_data_ask(const WagerBetRace& race, int kinds, bool weights, std::string label);

class CTodayFrame : public CZqFrame {
public:
    CTodayFrame();
    ~CTodayFrame() override;

    // The day's list: online 1 the service first, 0 its cached menu first;
    // then the local cards, then the special registrations. 0 when nothing
    // was found.
    int load(int online);
    // The opening's load(0): false, after the box that says so, when
    // nothing at all could be listed (the account's box is then not shown).
    bool open();
    // load(1), the summary page, the current tab, the timer again. A
    // refresh the timer starts (by_user false) opens no box and asks for no
    // secret: its failures go to the status bar. The service is waited for
    // off the window's thread: the user's refresh under the progress window
    // (中止 falls back to the cached menu); the timer's (timed_refresh)
    // without one, its answer taken at a later turn of the loop.
    void refresh(bool by_user = true);
    void timed_refresh();
    // One tick of a timer.
    void timer_fired(std::uintptr_t id);
    // The commands.
    void skip_tick() { skip_ = true; }
    void clear_menu_cache();
    void race_flash();
    // The actions of a race of the race list: row is its place in the list
    // as the race page last showed it (the day's table when the page has
    // not been made), and the race is found by what it is in the day's
    // list now. A race the list no longer holds is refused in words; one
    // that goes while the data selection or the fetch waits is not fetched
    // for, nor flagged, nor opened.
    void race_action(int row, bool fetch, bool open_card);
    void open_odds_simulator(int row);
    void open_vote(int row);
    // The race page made from the day's list now: its rows are of these
    // races (build_race_grid says so).
    void race_page_made();
    // The runners of every card (once per load); in mode 0 the results and
    // the people are built again.
    void load_runners();
    // The watch-data hits of the day's runners (the runners loaded).
    void check_runners();
    void build_results();
    void build_people();
    void count_people_results(int kind);
    // The watch list changed: the hits follow at once.
    void on_watch_list_changed() override;

    // What the pages read.
    int mode() const { return mode_; }
    int race_count() const { return race_count_; }
    int card_count() const { return card_count_; }
    int meeting_count() const { return meeting_count_; }
    int earliest_date() const { return earliest_; }
    std::span<WagerBetRace> races() { return {races_.data(), static_cast<std::size_t>(race_count_)}; }
    std::span<const WagerBetRace> races() const {
        return {races_.data(), static_cast<std::size_t>(race_count_)};
    }
    // The race-card record (361 bytes) of a race, null when it has none.
    const char* card(int i) const;
    void* card_array(int i) const { return cards_[static_cast<std::size_t>(i)].get(); }
    // The runner records (835 bytes each) of a race, and their number.
    const char* runners(int i, int& count) const;
    bool runners_loaded() const { return runners_loaded_; }
    const std::vector<_tagBUYTICKETREC>& tickets() const { return tickets_; }
    const std::vector<tfbets::Settlement>& settlements() const { return settled_; }
    tfbets::TicketTotals ticket_totals() const { return tfbets::total_tickets(settled_); }
    const std::vector<TodayResult>& results() const { return results_; }
    const std::vector<TodayPerson>& people(int kind) const { return kind == 0 ? jockeys_ : stables_; }
    // Hit bits of watch kind k (1 horse .. 4 stable) for runner j of race i;
    // the table is sized by each card's runners.
    int check_bits(int i, int j, int k) const;
    int check_hits() const { return check_hits_; }
    // The auto-fetch flags of the race at position i of the day's list:
    // they are the race's, and follow it to wherever a reload puts it.
    int auto_flags(int i) const;
    int interval() const { return interval_; }
    int ticks() const { return ticks_; }
    bool busy() const { return busy_ > 0; }
    // Whether a timed refresh or fetch is asking the service now.
    bool asking() const;
    // Refreshes done (the tests count them).
    int refresh_count() const { return refreshes_; }
    CTodayView* view() const;
    // A row's "%s回%s%s日%sＲ" (meeting, racecourse, day, race).
    std::string race_label(int i) const;

protected:
    std::unique_ptr<ui::ViewBase> make_form_view() override;
    void fill_summary(CPageView& view) override;
    int summary_height(CPageView& view) override;
    bool on_create_client() override;
    void on_timer(std::uintptr_t id) override;
    void on_close() override;
    void release_object() override;

private:
    friend class TodayLoad;
    // 1 with the list, 0 without, -1 when the account's settings are not
    // there (the other way is then not tried).
    int fetch_bet_races(int online);
    int account_of(int online, tfprefs::BettingAccount& account);
    bool take_menu(int online, int year, MenuAnswer& answer);
    void begin_load();
    int finish_load(int listed);
    void after_load();
    void timed_menu(MenuAnswer& answer, bool ran);
    void timed_done(int listed);
    void start_timed_fetches();
    void timed_fetch_done(const std::string& racecode, int flags, const RaceDataAnswer& answer);
    // The position in the day's list now of the race at the race page's
    // row; -1 when the list holds it no more.
    int row_now(int page_row) const;
    int row_of(const tfbets::BetRaceId& race) const;
    int& auto_of(const tfbets::BetRaceId& race);
    RaceDataAsk race_data_ask(int row, int kinds, bool weights) const;
    int load_card_races();
    int load_special_races();
    void enter_card_race(void* records, int index, bool special);
    void release_cards();
    void load_bought_tickets();
    void settle_tickets();
    void start_auto_fetches(std::size_t from);
    void arm_tick();
    int report(const std::string& text, const char* caption, unsigned flags);
    void wipe_account();

    std::vector<WagerBetRace> races_;
    int race_count_ = 0, card_count_ = 0, meeting_count_ = 0, earliest_ = 0;
    int mode_ = 0;
    bool cards_loaded_ = false, runners_loaded_ = false;
    std::array<RecordPtr, today_capacity> cards_;
    std::array<RecordPtr, today_capacity> runners_;
    // What the timer fetches again for each race, by the race.
    std::vector<std::pair<tfbets::BetRaceId, int>> auto_;
    // The races of the race page's rows as it was last made (empty: none).
    std::vector<tfbets::BetRaceId> page_races_;
    std::vector<_tagBUYTICKETREC> tickets_;
    std::vector<TodayResult> results_;
    std::vector<TodayPerson> jockeys_, stables_;
    std::vector<std::vector<std::array<std::uint8_t, 5>>> checks_;
    int check_hits_ = 0;
    std::vector<tfbets::Settlement> settled_;
    int interval_ = 0, auto_odds_ = 0, go_wait_race_ = 0;
    bool skip_ = false;
    int ticks_ = 0;
    int busy_ = 0;
    bool quiet_ = false;
    int refreshes_ = 0;
    // The pending timed fetches: the races still to do.
    std::vector<tfbets::BetRaceId> pending_;
    TodayTimers* timers_ = nullptr;
    // The account's secrets of the last refresh the user started, for the
    // timer's; memory only, wiped when the window closes.
    std::string pin_, pars_;
    bool held_ = false;
    CTodayView* view_ = nullptr;
    // The timer's conversation with the service, while it runs.
    std::unique_ptr<QuietServerJob> quiet_job_;
    bool hold_account_box_ = false, account_box_held_ = false;
};

// The lower pane: nine tabs, each page built the first time it is shown
// after a load.
class CTodayView : public ui::FormView {
public:
    enum : int { IDD = 101, IDC_TAB = 4992, IDC_PAGE_FIRST = 3357 };
    static constexpr int tab_count = 9;
    enum Tab : int { races = 0, checks, placed, jockeys, stables, jockey_rank, stable_rank, tickets, refunds };
    CTodayView();
    ~CTodayView() override;

    void on_initial_update() override;
    void show_tab(int tab);
    void rebuild_current();
    // The watch list changed: the check page made again at once when it
    // shows, else when it is shown next.
    void watch_changed();
    int current_tab() const;
    bool built(int tab) const { return built_[static_cast<std::size_t>(tab)]; }
    // How many times a tab was built (the tests count them).
    int builds(int tab) const { return builds_[static_cast<std::size_t>(tab)]; }
    CTfmatrix* grid(int tab) const;
    CPageWnd* refund_page() const;
    // A click in a grid as the grid reports it.
    void clicked(int tab, int col, int row, const std::string& data);

protected:
    void on_size(int type, int cx, int cy) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    CTodayFrame* frame() const;
    void build(int tab);
    void layout();
    std::array<std::unique_ptr<CTfmatrix>, tab_count> grids_;
    std::unique_ptr<CPageWnd> refund_;
    std::array<bool, tab_count> built_{};
    std::array<int, tab_count> builds_{};
};

// Closing state of a race now: 0 on sale, 1 closed today, 3 closed on an
// earlier day; minutes left (negative after closing).
struct Closing {
    int state = 0;
    int minutes_left = 0;
    bool closed = false;
};
Closing closing_of(const WagerBetRace& race);

// What a cell of the race list is made from: the race, its place in the
// frame's table, its race-card record (null without one), whether the
// window follows the service's day (mode 0), and its closing now.
struct TodayRaceRow {
    const WagerBetRace* race = nullptr;
    int index = 0;
    const char* card = nullptr;
    bool live = false;
    Closing closing;
};
// A cell: caption, sort key, colours, link flag, alignment (0 left, 1
// centre, 2 right).
struct TodayCell {
    std::string text, key;
    ui::Color text_color = 0, back_color = 0xFFFFFF;
    int link = 0;
    int align = 0;
};
// A column of the race list: the header (caption, width in pixels at 96
// dpi, alignment, bold), the sort kind of a header click (CTfmatrix::Sort
// kind + 1, 0 none; sorts_before: the click sorts the column before by its
// kind), whether the live list opens sorted by it, the function that makes
// its cell and what a click on a data cell does with the cell's key (null:
// nothing). A new column is one row of the table.
struct TodayRaceColumn {
    const char* caption;
    int width;
    int align;
    bool bold;
    int sort;
    bool sorts_before;
    bool first_sort;
    TodayCell (*cell)(const TodayRaceRow& row);
    void (*click)(CTodayFrame& frame, int key);
};
std::span<const TodayRaceColumn> today_race_columns();

// Page builders (also for the tests' reading).
// The race list's rows of the frame (by the table given or the list's
// own): sale states are the frame's, set before the build.
void build_race_grid(CTfmatrix& grid, CTodayFrame& frame, std::span<const TodayRaceColumn> columns);
void build_race_grid(CTfmatrix& grid, CTodayFrame& frame);
// A click of the race list laid out by a table: a header sorts, a data
// cell acts on its race.
void today_race_click(CTfmatrix& grid, CTodayFrame& frame, std::span<const TodayRaceColumn> columns, int col, int row,
                      const std::string& data);
// The frame sets the sale states by the clock before any page is built.
void apply_closing_states(std::span<WagerBetRace> races);
// What a cell of the tickets page is made from: the frame, the ticket, its
// fields, its kind (0-7; another digit shows as 単勝) and horses (0 for
// none), and how it was settled (null: not yet known).
struct TodayTicketRow {
    CTodayFrame* frame = nullptr;
    const _tagBUYTICKETREC* ticket = nullptr;
    tfbets::TicketFields fields;
    int kind = 0;
    int horses[3] = {};
    const tfbets::Settlement* settled = nullptr;
};
// A column of the tickets page: the header (caption, width in pixels at 96
// dpi, alignment, bold), the sort kind of a header click (CTfmatrix::Sort
// kind + 1, 0 none) and the function that makes its cell. A new column is
// one row of the table.
struct TodayTicketColumn {
    const char* caption;
    int width;
    int align;
    bool bold;
    int sort;
    TodayCell (*cell)(const TodayTicketRow& row);
};
std::span<const TodayTicketColumn> today_ticket_columns();
// The frame's tickets by the table given or the page's own.
void build_ticket_grid(CTfmatrix& grid, CTodayFrame& frame, std::span<const TodayTicketColumn> columns);
void build_ticket_grid(CTfmatrix& grid, CTodayFrame& frame);

// The other grids of the window (checks, placed, people, rankings): the
// header of a column (caption, width in pixels at 96 dpi, alignment, bold),
// the sort kind of a header click (CTfmatrix::Sort kind + 1, 0 none), the
// main window's message (user + 1..6, 0 none) a click on a data cell sends
// with the cell's key past its first key_from bytes, and whether the grid
// opens sorted by it (by its header's kind).
struct TodayColumnHead {
    const char* caption;
    int width;
    int align;
    bool bold;
    int sort;
    int message;
    int key_from;
    bool first_sort;
};
// A column of such a grid: its header and the function that makes its cell
// from one row's source. A new column is one row of the table.
template <class Row>
struct TodayGridColumn {
    TodayColumnHead head;
    TodayCell (*cell)(const Row& row);
};
// A runner the watch lists name: the frame, the race's and the runner's
// places in it, the card and the runner's record, and the numbers read from
// them.
struct TodayCheckRow {
    const CTodayFrame* frame = nullptr;
    int race_index = 0, runner = 0;
    const char* card = nullptr;
    const char* run = nullptr;
    int course = 0, kai = 0, nichi = 0, race = 0, bracket = 0, horse = 0;
};
// One line of a race's first three: the race and the line (a dead heat
// takes a line per horse).
struct TodayPlacedRow {
    const TodayResult* result = nullptr;
    int line = 0;
};
// A jockey or stable of a meeting.
struct TodayPersonRow {
    const TodayPerson* person = nullptr;
};
// A ranked jockey or stable of the year: its rank, the kind (0 jockey, 1
// stable), its code, name, home ('1'-'3'), prize in thousands of yen, its
// firsts, seconds, thirds and others.
struct TodayRankRow {
    int rank = 0;
    int kind = 0;
    std::string code, name;
    char where = 0;
    long long prize = 0;
    int count[4] = {};
    int starts() const { return count[0] + count[1] + count[2] + count[3]; }
};
using TodayCheckColumn = TodayGridColumn<TodayCheckRow>;
using TodayPlacedColumn = TodayGridColumn<TodayPlacedRow>;
using TodayPersonColumn = TodayGridColumn<TodayPersonRow>;
using TodayRankColumn = TodayGridColumn<TodayRankRow>;
std::span<const TodayCheckColumn> today_check_columns();
std::span<const TodayPlacedColumn> today_placed_columns();
// kind 0 jockeys, 1 stables.
std::span<const TodayPersonColumn> today_person_columns(int kind);
std::span<const TodayRankColumn> today_rank_columns(int kind);
// Each by the table given or the grid's own.
void build_check_grid(CTfmatrix& grid, CTodayFrame& frame, std::span<const TodayCheckColumn> columns);
void build_check_grid(CTfmatrix& grid, CTodayFrame& frame);
void build_placed_grid(CTfmatrix& grid, CTodayFrame& frame, std::span<const TodayPlacedColumn> columns);
void build_placed_grid(CTfmatrix& grid, CTodayFrame& frame);
void build_person_grid(CTfmatrix& grid, CTodayFrame& frame, int kind, std::span<const TodayPersonColumn> columns);
void build_person_grid(CTfmatrix& grid, CTodayFrame& frame, int kind);
void build_rank_grid(CTfmatrix& grid, int kind, std::span<const TodayRankColumn> columns);
void build_rank_grid(CTfmatrix& grid, int kind);
// A click on a column of such a grid: its header sorts, its link opens
// through the main window.
void today_column_click(CTfmatrix& grid, const TodayColumnHead& head, int col, int row, const std::string& data);
template <class Row>
void today_grid_click(CTfmatrix& grid, std::span<const TodayGridColumn<Row>> columns, int col, int row,
                      const std::string& data) {
    if (col >= 0 && static_cast<std::size_t>(col) < columns.size())
        today_column_click(grid, columns[static_cast<std::size_t>(col)].head, col, row, data);
}
// By the tab's own table.
void today_grid_click(CTfmatrix& grid, int tab, int col, int row, const std::string& data);
void build_refund_page(CPageWnd& page, std::span<const WagerBetRace> races, int date);
// A 64-bit amount as "%lld円", "※" past the int range.
std::string yen_text(long long yen);

// The router's open function of kind 26.
FramePtr open_today(const OpenRequest& request);
// The window's icon (282): a day's calendar leaf over a green course.
inline constexpr int IDI_TODAY = 282;
std::shared_ptr<ui::Bitmap> today_icon();

}  // namespace tfdesk
