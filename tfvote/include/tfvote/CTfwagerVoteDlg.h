#pragma once
// The vote dialog (278 "TFWAGER投票(自動投票)"): the races the betting
// service sells, the horse grid, and the vote list of single bets with
// their odds, stakes and expected payouts; 投票 sends the list to the
// service in requests of at most 50 lines and books every accepted bet.
//
// The main program keeps one, modeless and owned by no window: Esc hides it
// with its list, 閉じる or the close box destroys it (the owner hears it
// through `gone`). The race-day program keeps one for its whole run on the
// same template: it hands the races before each showing (prepare) and
// after each load (take_races), and rebuilds the odds (rebuild_odds); that
// dialog neither loads races nor closes itself.
//
// The races are the dialog's own copy. The race the user chose and the
// race of every line are held by what the race is (tfbets::BetRaceId: its
// date, place, meeting, day and race number), never by a position in a
// table: a list made again keeps the choice where the race still is, and
// a line whose race is no longer on sale is not sent (its state says
// 発売終了, and 投票 says which lines stay behind).
//
// A vote: the lines to send are fixed when the user confirms (lines added
// meanwhile wait); 投票 is off from its press to the end; each request is
// sent off the window's thread (wait_for_server, never stopped), its lines
// kept as 結果不明 in the user's folder before it leaves; after each
// request with a receipt its accepted lines go into the book, then leave
// the list and the kept file, before the result dialog; refused lines
// stay, marked; a failed request ends the vote; a request whose outcome is
// unknown leaves its lines 結果不明, and no vote sends them again until the
// user deletes them or releases them in 編集; until then they stay kept
// and every vote dialog made lists them again (kept_lines.h). A line equal
// to an unknown one is added or sent only after the user says so. The
// account comes from tfprefs::account_for_login for each request; the PIN
// and P-ARS number live for that request only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tfbets/bet_races.h"
#include "tfprefs/account.h"
#include "tfvote/kept_lines.h"
#include "tfvote/vote_grid.h"
#include "tfvote/vote_lines.h"
#include "tfwager.h"
#include "ui/dialog.h"

class COptionProperty;
class KOdds;
class ZOrivuDI;

namespace ui {
class Font;
}

namespace tfvote {

// Whether the book holds tickets of a vote that could not be written; the
// next write saves them. save_pending_tickets writes them now (true when
// nothing is left unsaved).
bool tickets_unsaved();
bool save_pending_tickets();

class CTfwagerVoteDlg : public ui::Dialog {
public:
    enum : int {
        IDD = 278,
        IDC_RACES = 2954,
        IDC_LATEST_ODDS = 1208,
        IDC_KINDS = 2951,
        IDC_METHODS = 2952,
        IDC_CLEAR = 1200,
        IDC_HORSE1 = 2331,
        IDC_HORSE2 = 2332,
        IDC_HORSE3 = 2333,
        IDC_UNIT = 2334,
        IDC_HORSE1_SPIN = 4576,
        IDC_HORSE2_SPIN = 4577,
        IDC_HORSE3_SPIN = 4578,
        IDC_UNIT_SPIN = 4579,
        IDC_SET = 1214,
        IDC_LIST = 2950,
        IDC_TOTALS = 1100,
        IDC_EDIT = 1205,
        IDC_REDISTRIBUTE = 1206,
        IDC_DELETE = 1203,
        IDC_DELETE_ALL = 1204,
        IDC_REFERENCE = 1207,
        IDC_BALANCE = 1211,
        IDC_VOTE = 1210,
        IDC_CLOSE = 1213,
    };
    static constexpr const char* title = "TFWAGER投票(自動投票)";

    // db: the program's data context (the odds); list_font: the program's
    // shared 9-point "ＭＳ ゴシック" (null: the dialog's own).
    CTfwagerVoteDlg(ZOrivuDI* db, const ui::Font* list_font = nullptr);
    ~CTfwagerVoteDlg() override;

    // ---- the main program ----
    // Before the window: without the INET-ID or subscriber number says so and asks
    // nothing; else asks "投票要項を取得しますか？": Yes logs in and fetches
    // the service's menu, No reads the cached one. The number of races open
    // for voting, 0 for none, -1 after an error already shown.
    int load_races();
    // The same with the question answered Yes before (bet lists opened
    // together share one answer): logs in and fetches, without asking.
    int load_fetched_races();
    // The cached menu, without the question and without logging in (also
    // the answer No given before).
    int load_cached_races();
    // The answer to the question in the last load, when it was asked (true:
    // Yes).
    std::optional<bool> answer() const { return answer_; }
    // A line of the opener's under the text of each box that ends a load
    // (the bet lists it could not take), asked for when the box is shown;
    // none when it answers empty.
    void set_refusal_note(std::function<std::string()> note);
    // The race to select when the window is made (a copy; null: none).
    void set_preselect(const WagerBetRace* race);
    // Creates the window, owned by no window. False when it cannot be made.
    bool create_window();
    // Called when the window is gone (閉じる, the close box, destroy).
    std::function<void()> gone;

    // ---- both programs ----
    // Selects the first listed race of the record's place, kai, nichi and
    // race number, as the user's selection does; nothing for null or none.
    void select_race(const WagerBetRace* race);
    // Adds bet codes (30-byte slots) of one race; a count of 0 counts as 1.
    void add_betcodes(const char* slots, int count);
    // A vote is under way (its book writes may follow).
    bool voting() const { return voting_; }
    // Who asks before the list goes: the dialog's own 閉じる and close box
    // ("閉じますか？", caption 確認), or the program's close (the window's
    // close, its menu, the window manager's: "終了しますか？", captioned
    // with the suite's name like every box of the program's close).
    enum class CloseAsk { dialog, program };
    // Before the dialog or its program closes: true when the lines whose
    // outcome is unknown are in the user's file (saved again now when an
    // earlier save could not write them), or when the user answers Yes to
    // closing without them (No by default).
    bool may_close(CloseAsk ask = CloseAsk::dialog);
    // Before 閉じる, the close box or the program's close drop the list:
    // true when every line is kept as unknown (or there is none), or when
    // the user answers Yes to closing without the lines not voted (No by
    // default).
    bool may_drop_lines(CloseAsk ask = CloseAsk::dialog);
    // The race of a line, found by what the race is in the dialog's races
    // now; null when they hold it no more.
    const WagerBetRace* race_of(const VoteLine& line) const;

    // ---- the race-day program ----
    // Creates the window once for the program's run, owned by owner and
    // hidden (the program shows it after prepare); it neither loads races
    // nor closes itself (its close box hides it).
    bool create_for_race_day(ui::Window* owner);
    // Copies the document's races, leaves edit mode, forgets the purchase
    // limit, refreshes the totals, the race list (selecting the race at
    // index select of the races handed, else the race chosen before while
    // it is still listed, else the first) and the odds, and sets the title.
    // Answers the race count (0 when negative). The lines stay.
    int prepare(const WagerBetRace* races, int count, int select);
    // After each load: the races copied and the list made again; the race
    // the user chose stays chosen while it is listed (with its kinds and
    // ticked horses when its record is unchanged), and nothing is chosen
    // once it is gone. Lines of races no longer on sale are marked so, and
    // lines of races on sale again are not. Edit mode and the limit stay.
    void take_races(const WagerBetRace* races, int count);
    // WM_TODAY_VOTEODDS: every line takes its odds from a fresh KOdds of its
    // race; the selected race's odds object is replaced.
    void rebuild_odds();
    // The title again (the race-day program's options command); the
    // template has no 収支に追加 button to hide.
    void refresh_title();

    // ---- what the window shows (tests read it) ----
    const std::vector<VoteLine>& lines() const { return lines_; }
    std::int64_t total_yen() const { return total_; }
    int purchase_limit() const { return limit_; }
    int race_count() const { return race_count_; }
    std::span<const WagerBetRace> races() const { return races_; }
    const WagerBetRace* selected_race() const;
    bool edit_mode() const { return edit_mode_; }
    KOdds* odds() const { return odds_.get(); }

    // The commands, as their buttons run them.
    void set_bets();
    void begin_edit();
    void delete_selected();
    void delete_all();
    void redistribute();
    void odds_reference();
    void fetch_latest_odds();
    void refresh_balance();
    void vote();

    int m_horse[3] = {1, 1, 1};  // edits 2331-2333 (0-18)
    int m_unit = 1;              // edit 2334, units of 100 yen (0-10000)

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    void on_ok() override;
    void on_cancel() override;
    void on_close() override;
    void on_destroy() override;
    void post_nc_destroy() override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    class VotingScope;
    enum class MenuSource { ask, fetch, cached };
    int load(MenuSource source);
    // A box that ends a load, with the opener's line under its text.
    int refuse(const std::string& text, const char* caption, unsigned flags);
    // The list made again from the races: the chosen race selected while
    // listed, else the race to preselect, else (first_when_none) the first.
    void fill_race_list(bool first_when_none);
    void take_races(const WagerBetRace* races, int count, bool first_when_none);
    // Every line's off_sale from the races now.
    void mark_off_sale();
    // Before a vote sends: the lines that stay behind because their race is
    // off sale are named in a box; false when no other line is left to send.
    bool tell_lines_off_sale();
    void on_race_selected(bool rebuild_odds);
    void kind_changed();
    void method_changed();
    void setup_grid();
    int selected_kind() const;
    int selected_method() const;
    const WagerBetRace* race_at(int index) const;
    // Appends a line without touching the window; false when no memory.
    bool append_line(const VoteEntry& e, const char* racecode);
    // The list and the totals after lines changed, and the unknown lines
    // kept; select: the row to select (-1: none).
    void lines_changed(int select);
    // The list and the totals alone.
    void show_lines(int select);
    // The unknown lines into the user's file, those cleared out of it;
    // saved, or nothing to save. A save that could not write says why; the
    // lines stay listed and the next one writes them.
    bool keep_unknown();
    // The save itself, silent; saved also when the file already holds the
    // dialog's unknown lines. Before a send, the file is checked under its
    // lock for what another program kept (check).
    KeptSave save_unknown(SendCheck* check = nullptr);
    // Lines kept here that another program deleted or settled (the file
    // lost them): never written back, and out of the list at the next rest.
    bool is_gone(const char* key) const;
    void lose_gone(const std::vector<std::string>& gone);
    void drop_gone();
    // The file read again: what it lost of the lines kept here is gone.
    void sync_kept();
    // The dialog back with the user: the account in use, the file again.
    void came_back();
    // The INET-ID in use, read again, and each line marked by whether
    // another account voted it.
    void refresh_account();
    void mark_accounts();
    // A step of the dialog's once the program is at rest (no command, box
    // or modal dialog under way), while the dialog lives.
    void at_rest(void (CTfwagerVoteDlg::*step)());
    // Why a save did not write, in the user's words.
    std::string unsaved_text(KeptSave why) const;
    void update_totals();
    void enable_list_buttons();
    void apply_edit();
    void leave_edit();
    void refresh_entry_odds(const tfbets::BetRaceId& race, KOdds& odds);
    // The account for a request; a box says when it is not set, and
    // nothing when the user declined an ask for a secret.
    bool account_ready(tfprefs::AccountNeeds needs, tfprefs::BettingAccount& account);
    // The lines of the user's file that are not this dialog's (another
    // program's, or kept after this dialog was made), read as they are on
    // the disk now; and the keys of the file's lines that are its own
    // (listed, or released and not yet written).
    std::vector<VoteLine> others_kept() const;
    std::vector<std::string> own_keys() const;
    // The lines that buy the same bet as a line whose outcome is unknown:
    // a listed one, or one of others; the keys of the others met.
    struct Twins {
        std::vector<const VoteLine*> lines;
        std::vector<std::string> kept;
    };
    Twins unknown_twins(const std::vector<const VoteLine*>& lines, const std::vector<VoteLine>& others) const;
    // Asks first about such lines, naming them and the check to make; true
    // when there are none or the user answers Yes to question.
    bool may_repeat_unknown(const std::vector<const VoteLine*>& twins, const char* question);
    void drop_unwanted_twins(std::vector<VoteLine>& adding);
    // ---- the vote's steps, in their order ----
    // One request: its lines as the user confirmed them (copies, whatever
    // changes the list meanwhile), their entries as sent (which the
    // service's answer marks), and the listed lines' states before the vote
    // marked them unknown.
    struct VoteRequest {
        std::vector<VoteLine> lines;
        std::vector<VoteEntry> entries;
        std::vector<std::uint32_t> serials;
        std::vector<LineState> before;
    };
    // The service's answer to a request, and what settling it left to say.
    struct VoteAnswer {
        int ok = 0;
        int code = 0;
        bool unsent = false;  // nothing of it left this machine
        char receipt[64] = "";
        char text[1024] = "";
        int tickets = 0;   // written into the book
        int unbooked = 0;  // the book could not take
        bool booked = true;
        KeptSave kept = KeptSave::saved;
    };
    // The questions before a vote (bets equal to unknown ones, the terms,
    // the secrets, the confirmation, the split); true to vote. agreed: the
    // keys of other programs' unknown lines the user agreed to buy again;
    // confirmed: the lines the confirmation named, as they were then.
    bool confirm_vote(const std::vector<std::uint32_t>& send, tfprefs::BettingAccount& account,
                      std::vector<std::string>& agreed, std::vector<VoteLine>& confirmed);
    // A request of confirmed lines still listed, marked unknown and voted
    // with account.
    VoteRequest take_request(std::span<const VoteLine> chunk, const std::string& account);
    // The request's lines unknown (sending) or as they were.
    void mark_request(const VoteRequest& r, bool sending);
    // Keeps the request's lines as unknown in the user's file before they
    // leave; false (said) when they cannot be kept or the user declines a
    // bet another program keeps unknown.
    bool keep_before_send(const VoteRequest& r, std::vector<std::string>& agreed);
    // Sends the request off the window's thread; the entries carry the
    // service's marks. The answer is settled the moment it comes, in
    // whatever loop the window's thread runs then (a box's included).
    void send_request(VoteRequest& r, const tfprefs::BettingAccount& account, VoteAnswer& a);
    // The answer's lines settled, silently: the list, the book, the kept
    // file.
    void settle_answer(const VoteRequest& r, VoteAnswer& a);
    // A send that failed: its lines unknown, refused, cancelled or as they
    // were; said afterwards.
    void settle_failed_send(const VoteRequest& r, const VoteAnswer& a);
    void say_failed_send(const VoteAnswer& a);
    // An answered send: accepted lines into the book and out of the list,
    // the others marked; what the book could not take said afterwards.
    void book_accepted(const VoteRequest& r, VoteAnswer& a);
    void say_booked(const VoteAnswer& a);

    void show_service_error();
    int message(const std::string& text, const char* caption, unsigned flags);
    void remove_serials(std::span<const std::uint32_t> serials);
    int index_of_serial(std::uint32_t serial) const;

    ZOrivuDI* db_;
    const ui::Font* list_font_;
    VoteGrid grid_;
    bool today_ = false;
    std::vector<WagerBetRace> races_;  // the dialog's own copy
    std::optional<WagerBetRace> preselect_;
    std::optional<bool> answer_;
    std::function<std::string()> refusal_note_;
    std::optional<tfbets::BetRaceId> preselect_id_;
    std::unique_ptr<KOdds> odds_;
    std::optional<tfbets::BetRaceId> chosen_;  // the race the user chose
    std::vector<VoteLine> lines_;
    std::uint32_t next_serial_ = 1;
    bool edit_mode_ = false;
    std::uint32_t edited_ = 0;  // serial of the edited line
    int limit_ = 0;
    std::int64_t total_ = 0;
    int race_count_ = -1;
    int year_ = 2005;
    bool voting_ = false;
    bool initialised_ = false;
    std::vector<std::string> kept_keys_;  // the lines of the user's file this dialog lists
    std::vector<std::string> gone_keys_;  // kept here, removed from the file by another program
    std::string account_in_use_;          // the INET-ID in use (empty: none set)
    std::string kept_said_;               // what the file held that was set aside, said at the start
};

}  // namespace tfvote
