#pragma once
// The settlement of the day's bought tickets against the betting service's
// refunds: a ticket's race in the day's race list, the reader of a race's
// refund record, whether scratches return a ticket's stake, and what a
// ticket brings back. Shared by the main program's race-day window, its
// refund dialog and the race-day program. Amounts are 64-bit: 9999 units
// of a big ３連単 pass what 32 bits hold.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tfbets/kinds.h"
#include "tflogic/ticket.h"
#include "tfwager.h"

namespace tfbets {

// The betting service's place (1 札幌 .. 10 小倉) of a racecourse code
// (0 京都 .. 9 函館); 0 for a code outside 0-9.
int bet_place_of_racecourse(int course);

// The refund record's blocks are RefundKind (kinds.h), not BetCode digits:
// ticket 4 (ワイド) reads block 5, ticket 5 (馬単) block 4.
inline constexpr int refund_slots = 7;

// One race's refund record (600 bytes, TFWAGER_GetRefundData) read without
// copying; a null record reads as absent and every value as 0.
class RefundRecord {
public:
    static constexpr int size = 600;
    explicit RefundRecord(const char* record = nullptr) : rec_(record) {}
    bool present() const { return rec_ != nullptr; }
    int date() const;
    int place() const;
    int race() const;
    bool cancelled() const;
    // Results of a kind, 0 to 7 (a larger stored count reads as 7).
    int count(RefundKind kind) const;
    // Slot 0-6 of a kind: the combination code (0 ends the kind) and the
    // yen per 100 yen.
    std::int32_t code(RefundKind kind, int slot) const;
    std::int32_t yen(RefundKind kind, int slot) const;
    // The yen per 100 of the first of the kind's seven slots holding the
    // code (a 0 code ends the search); 0 when none does.
    std::int32_t yen_of(RefundKind kind, std::int32_t code) const;
    // The horse numbers placed place-th (1-3), slot 0-6; 0 for none.
    int placed(int place, int slot) const;

private:
    std::int32_t get32(int offset) const;
    const char* rec_;
};

// A ticket line's fields (the record's 31 characters after its sequence
// number).
struct TicketFields {
    int course = -1;  // racecourse code 0-9, -1 when not digits
    int date = 0;     // yyyymmdd
    int race = 0;
    int kind = -1;    // bet kind digit 0-7
    int horses[3] = {0, 0, 0};
    int units = 0;    // of 100 yen
};
TicketFields ticket_fields(const _tagBUYTICKETREC& ticket);
// The ticket's refund block and combination code (none, 0 for a kind
// outside 0-7).
std::optional<RefundKind> ticket_refund_kind(const _tagBUYTICKETREC& ticket);
// A refund block's combination code as the refund lists show it: "%2d"
// for 単勝 and 複勝, "%2d－%2d" for the pairs, "%2d→%2d" for 馬単,
// "%2d－%2d－%2d" for ３連複, "%2d→%2d→%2d" for ３連単.
std::string refund_combination_text(RefundKind kind, std::int32_t code);
std::int32_t ticket_code(const _tagBUYTICKETREC& ticket);

// The ticket's race: the first record with runners whose place, race
// number and date are the ticket's; null when none is.
const WagerBetRace* find_ticket_race(std::span<const WagerBetRace> races, const _tagBUYTICKETREC& ticket);
// The refund record of the ticket's race, or by the ticket's own place,
// race number and date when race is null; null when there is none.
const char* ticket_refund_data(const WagerBetRace* race, const _tagBUYTICKETREC& ticket);

// Whether scratches in the race return the ticket's stake: for 枠連 the
// frames' horses left (frame_of less the horses not flagged as running) —
// a same-frame pair needs two, other pairs one in each; for the other
// kinds any of its horses scratched.
bool ticket_scratched(const WagerBetRace& race, const _tagBUYTICKETREC& ticket);
// Units times the yen of the matching slot (all seven looked at); 0 when
// the record is absent or no slot matches.
long long ticket_payout(const RefundRecord& refund, const _tagBUYTICKETREC& ticket);
// What the ticket brings back in its race: the stake (units x 100) when
// scratches or a cancelled race return it, else ticket_payout.
long long ticket_return(const _tagBUYTICKETREC& ticket, const WagerBetRace& race, const RefundRecord& refund);

// A ticket settled against the day's list.
struct Settlement {
    enum State { unlisted = 0, valid = 1, returned = 2 };
    const WagerBetRace* race = nullptr;  // in the list; null when unlisted
    RefundRecord refund;                 // of the race (or of the ticket's own key when unlisted)
    State state = unlisted;              // returned also for a cancelled race
    long long stake = 0;                 // units x 100
    long long payout = 0;                // ticket_payout
    // What comes back: -1 without a refund record; the stake when returned;
    // else the payout. An unlisted ticket with a record: the payout when it
    // pays, the stake when the record is of a cancelled race, else 0.
    long long value = -1;
    bool settled() const { return refund.present(); }
    // "○" pays, "戻" stake returned, "×" lost, "－" no record yet.
    const char* mark() const;
};
Settlement settle_ticket(std::span<const WagerBetRace> races, const _tagBUYTICKETREC& ticket);

// Totals over tickets, 64-bit.
struct TicketTotals {
    int tickets = 0;
    long long stake = 0;    // yen of every ticket
    int settled = 0;        // tickets with a refund record
    long long settled_stake = 0;
    long long returned = 0; // sum of the settled tickets' values
};
TicketTotals total_tickets(std::span<const Settlement> settled);

}  // namespace tfbets
