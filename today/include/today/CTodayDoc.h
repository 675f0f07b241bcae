#pragma once
// The race-day program's document: the day's races open for voting with
// their local race cards, the day's bought tickets settled against the
// refunds, the jockeys and trainers riding at each racecourse with their
// placings of the day, this year's top jockeys and stables, and the race
// pages of the race-flash service. Never saved or opened as a file.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tfbets/bet_races.h"
#include "tfbets/settle.h"
#include "tflogic/ticket.h"
#include "tfwager.h"
#include "ui/frame.h"

class KDenma;
class ZOrivuDI;

namespace today {

// A jockey, trainer or stable with its placings, 64 bytes.
struct TodayResultEntry {
    char code[6];
    char name[33];
    char pad;
    std::int32_t first;
    std::int32_t second;
    std::int32_t third;
    std::int32_t other;
    std::int32_t date;
    char reserved[4];
};
static_assert(sizeof(TodayResultEntry) == 64);

// A race's page on the race-flash service, 33 bytes.
struct FlashEntry {
    char racecode[13];
    char page[20];
};
static_assert(sizeof(FlashEntry) == 33);

// Entries by 1st, 2nd, 3rd places descending, then code.
void sort_entries(std::vector<TodayResultEntry>& entries);

// The service's place (1-10) of a racecourse code 0-9; 0 otherwise.
int bet_place_of_course(int course);
// Course names: by racecourse code 0-9, by the service's place 1-10.
const char* course_name_of_code(int course);
const char* course_name_of_place(int place);

// The page's heading of a load: "%d年%2d月%2d日(%s) %02d：%02d：%02d" of
// the load's date and time (without the time after a local load). When
// the races sold are of another day (after midnight the service still
// sells the day before's), the day they are of comes first:
// "%d年%2d月%2d日(%s)のレース（%2d月%2d日(%s) %02d：%02d：%02d 現在）".
// Dates yyyymmdd, time hhmmss (-1: none); sale_date 0: no race.
std::string day_label(int load_date, int load_time, int sale_date);

// One line of top.txt: "<page>,<race code>". A page is 1-19 ASCII letters,
// digits, ".", "_", "-" and not "..", a race code 12 digits; false for any
// other line.
bool parse_flash_line(const std::string& line, FlashEntry& out);
// The flash service's address: OPTION FLASHSERVER, else the placeholder.
inline constexpr const char* default_flash_server = "https://sokuhou.turfora.invalid";
std::string flash_server();

// The flash list as the service gave it, or the network's words of its
// failure. Read on a worker: it touches nothing of the program's.
struct FlashRead {
    std::vector<FlashEntry> entries;
    std::string error;
};
FlashRead read_flash_list();

// A ticket row of the hit page.
struct TicketRow {
    std::string mark, purchase, payout, course, race, kind, numbers;
};

class CTodayDoc : public ui::Document {
public:
    static constexpr int max_races = 128;
    static constexpr int max_people = 300;
    static constexpr int max_flash = 840;

    explicit CTodayDoc(ZOrivuDI* db);
    ~CTodayDoc() override;

    // The window over which the servers are waited for (the view): their
    // requests run off its thread under the progress window.
    void set_wait_owner(ui::Window* owner) { owner_ = owner; }
    // Runs as the cards are deleted to be made again: who shows a card lets
    // it go.
    void set_cards_gone(std::function<void()> gone) { cards_gone_ = std::move(gone); }

    // The day from the service (online 1, after the PIN and P-ARS are
    // loaded) or from its cache, with the flash list: the bet races (> 0),
    // 0 none usable, -1 a service error (last_error()), -2 no INET-ID (no
    // box: the caller says it), -3
    // nothing changed (the account not set, its secrets not given, or the
    // wait stopped before the menu came).
    int load(int online, int keep_cards);
    int load_online() { return load(1, 1); }
    // Local race cards from today on, else the special registrations of
    // races from today on: the cards' count, or -1.
    int load_local();
    // The day's tickets; cached 0 fetches the refunds first. Their number.
    int load_tickets(int cached);
    int ticket_summary(long long& total_yen) const;
    int settled_count() const;
    int hit_summary(long long& total_payout) const;
    // 1 with refund data, 0 without, -1 past the tickets.
    int ticket_row(int index, TicketRow& row) const;
    int load_jockey_ranking();
    int load_stable_ranking();
    std::vector<TodayResultEntry> top_jockeys(int course, int count) const;
    std::vector<TodayResultEntry> top_trainers(int course, int count) const;
    // The page of a race on the flash service; "" for none.
    std::string flash_page(const std::string& racecode) const;

    // What the view and the dialogs read.
    ZOrivuDI* db() const { return db_; }
    int load_date() const { return load_date_; }
    int load_time() const { return load_time_; }
    // The day the listed races are of: the date of the first bet race with
    // a local card; 0 without one.
    int sale_date() const { return sale_date_; }
    const std::string& date_label() const { return date_label_; }
    int bet_count() const { return bet_count_; }
    WagerBetRace* bets() { return bets_.data(); }
    const WagerBetRace* bets() const { return bets_.data(); }
    int card_count() const { return card_count_; }
    KDenma* card(int i) const { return i >= 0 && i < max_races ? cards_[static_cast<std::size_t>(i)].get() : nullptr; }
    const std::vector<_tagBUYTICKETREC>& tickets() const { return tickets_; }
    const std::vector<TodayResultEntry>& jockey_ranking() const { return jockey_rank_; }
    const std::vector<TodayResultEntry>& stable_ranking() const { return stable_rank_; }
    const std::vector<TodayResultEntry>& jockeys(int course) const { return jockeys_[static_cast<std::size_t>(course)]; }
    const std::vector<TodayResultEntry>& trainers(int course) const {
        return trainers_[static_cast<std::size_t>(course)];
    }
    const std::vector<FlashEntry>& flash() const { return flash_; }
    // Whether the last flash read gave the whole list (a failed or stopped
    // read did not: the result pages are not known).
    bool flash_known() const { return flash_known_; }
    // Why the last flash read gave no list: the network's words; "" when
    // it did, or when the user stopped it.
    const std::string& flash_error() const { return flash_error_; }
    // The service's text of the last failed load.
    const std::string& last_error() const { return last_error_; }
    // The refund record of bet race i (null without a date or a record).
    const char* refund_of(int i) const;
    // The position of a race in the bet races now; -1 when they hold it
    // no more.
    int bet_index(const tfbets::BetRaceId& race) const;
    // The position of the card of a RaceCode; -1 without one.
    int card_index(const std::string& racecode) const;

    // The flash list read again, off the window's thread; false when the
    // user stopped the wait.
    bool load_flash();

private:
    void stamp(bool with_time);
    void clear_cards();
    bool cards_match() const;
    void build_people();
    void count_placings();
    tfbets::Settlement settle(const _tagBUYTICKETREC& t) const;
    int load_ranking(bool stable, std::vector<TodayResultEntry>& out, bool& loaded);
    // ran: the read's wait ended unstopped.
    void take_flash(FlashRead read, bool ran);

    ZOrivuDI* db_;
    int load_date_ = 0;
    int load_time_ = 0;
    int sale_date_ = 0;
    std::string date_label_;
    int bet_count_ = 0;
    std::array<WagerBetRace, max_races> bets_{};
    int card_count_ = 0;
    std::array<std::unique_ptr<KDenma>, max_races> cards_;
    std::vector<_tagBUYTICKETREC> tickets_;
    std::vector<TodayResultEntry> jockey_rank_, stable_rank_;
    bool jockey_loaded_ = false, stable_loaded_ = false;
    std::array<std::vector<TodayResultEntry>, 10> jockeys_, trainers_;
    std::vector<FlashEntry> flash_;
    bool flash_known_ = false;
    std::string flash_error_, last_error_;
    ui::Window* owner_ = nullptr;
    std::function<void()> cards_gone_;
};

}  // namespace today
