// Tickets settled against the service's refund records.
#include "tfbets/settle.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "tfbase/bracket.h"
#include "tfbets/bet_races.h"

namespace tfbets {

namespace {

// Record layout: date, place, race, cancelled flag; seven (code, yen)
// pairs per kind from byte 8; the per-kind counts; the placed horses.
constexpr int pairs_at = 8;
constexpr int counts_at = 568;
constexpr int placed_at = 578;

// Takes no length, so the caller must keep all n bytes inside the record. A non-digit gives -1,
// which tells an unreadable field from a true 0.
int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The ticket's text starts 4 bytes into the record, and the offsets used below count from there.
const char* line_of(const _tagBUYTICKETREC& t) { return reinterpret_cast<const char*>(&t) + 4; }

// A kind's block, 0-7 in the record.
int block(RefundKind kind) { return static_cast<int>(kind) & 7; }

}  // namespace

// Finds the number whose two-digit text matches: course 5 is looked up as 05. Results run from 1
// to 10, which leaves 0 to mean none.
int bet_place_of_racecourse(int course) {
    if (course < 0 || course > 9) return 0;
    char code[3] = {static_cast<char>('0' + course / 10), static_cast<char>('0' + course % 10), 0};
    for (int place = 1; place <= 10; ++place)
        if (racecourse_of_bet_place(place) == code) return place;
    return 0;
}

std::string refund_combination_text(RefundKind kind, std::int32_t code) {
    // The empty start is what a kind outside the switch returns.
    char b[64] = "";
    switch (kind) {
    case RefundKind::win:
    case RefundKind::place: std::snprintf(b, sizeof b, "%2d", code); break;
    // Frames have one digit, so the code splits at 10: 38 is frames 3 and 8.
    case RefundKind::bracket: std::snprintf(b, sizeof b, "%2d－%2d", code / 10, code % 10); break;
    case RefundKind::quinella:
    // Horses take two digits, so the split is at 100: 312 is horses 3 and 12.
    case RefundKind::wide: std::snprintf(b, sizeof b, "%2d－%2d", code / 100, code % 100); break;
    case RefundKind::exacta: std::snprintf(b, sizeof b, "%2d→%2d", code / 100, code % 100); break;
    // Two digits for each of three horses: 10203 is 1, 2 and 3.
    case RefundKind::trio: std::snprintf(b, sizeof b, "%2d－%2d－%2d", code / 10000, code / 100 % 100, code % 100); break;
    case RefundKind::trifecta:
        std::snprintf(b, sizeof b, "%2d→%2d→%2d", code / 10000, code / 100 % 100, code % 100);
        break;
    }
    return b;
}

std::int32_t RefundRecord::get32(int offset) const {
    if (!rec_) return 0;
    std::uint32_t u = 0;
    // The lowest byte comes first, whatever the host's byte order or the record's alignment. The
    // cast to unsigned char stops bytes above 127 from spreading their sign into the higher bits.
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(static_cast<unsigned char>(rec_[offset + i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

int RefundRecord::date() const { return get32(0); }
int RefundRecord::place() const { return rec_ ? static_cast<unsigned char>(rec_[4]) : 0; }
int RefundRecord::race() const { return rec_ ? static_cast<unsigned char>(rec_[5]) : 0; }
// A missing record does not count as cancelled; present() has to tell the two apart.
bool RefundRecord::cancelled() const { return rec_ && rec_[6] != 0; }

int RefundRecord::count(RefundKind kind) const {
    if (!rec_) return 0;
    int n = static_cast<unsigned char>(rec_[counts_at + block(kind)]);
    // The cap keeps a loop over the count within the kind's slots.
    return n < refund_slots ? n : refund_slots;
}

std::int32_t RefundRecord::code(RefundKind kind, int slot) const {
    if (slot < 0 || slot >= refund_slots) return 0;
    // With seven slots a kind, block 3 and slot 2 give 8 + (7 * 3 + 2) * 8 = 192.
    return get32(pairs_at + (refund_slots * block(kind) + slot) * 8);
}

std::int32_t RefundRecord::yen(RefundKind kind, int slot) const {
    if (slot < 0 || slot >= refund_slots) return 0;
    // The amount is the second half of the pair, 4 bytes after the code.
    return get32(pairs_at + (refund_slots * block(kind) + slot) * 8 + 4);
}

std::int32_t RefundRecord::yen_of(RefundKind kind, std::int32_t c) const {
    // A dead heat fills the seventh ワイド pair: every slot counts.
    for (int s = 0; s < refund_slots; ++s) {
        std::int32_t k = code(kind, s);
        // A zero code ends the kind's list. It also means that a ticket whose code came out as 0
        // matches nothing.
        if (k == 0) break;
        if (k == c) return yen(kind, s);
    }
    return 0;
}

int RefundRecord::placed(int place, int slot) const {
    if (!rec_ || place < 1 || place > 3 || slot < 0 || slot >= refund_slots) return 0;
    // Each place has a run of its own with one byte per slot, so second place starts refund_slots
    // bytes after first.
    return static_cast<unsigned char>(rec_[placed_at + (place - 1) * refund_slots + slot]);
}

TicketFields ticket_fields(const _tagBUYTICKETREC& t) {
    const char* l = line_of(t);  // 8 number, 12 RaceCode, kind, 3 x 2 horses, 4 units
    TicketFields f;
    f.course = digits(l + 8, 2);
    // A course above 9 is treated like an unreadable one, and the place lookup then finds none.
    if (f.course > 9) f.course = -1;
    f.date = digits(l + 10, 8);
    f.race = digits(l + 18, 2);
    f.kind = digits(l + 20, 1);
    for (int i = 0; i < 3; ++i) f.horses[i] = digits(l + 21 + 2 * i, 2);
    f.units = digits(l + 27, 4);
    // Unreadable units become 0, so stakes and payouts cannot turn negative.
    if (f.units < 0) f.units = 0;
    return f;
}

std::optional<RefundKind> ticket_refund_kind(const _tagBUYTICKETREC& t) {
    const BetKind* k = bet_kind(ticket_fields(t).kind);
    if (!k) return std::nullopt;
    return k->refund;
}

// Builds the number in the form the refund record uses, so yen_of can compare directly: frames 3
// and 8 give 38, horses 3 and 12 give 312.
std::int32_t ticket_code(const _tagBUYTICKETREC& t) {
    const TicketFields f = ticket_fields(t);
    const int a = f.horses[0] < 0 ? 0 : f.horses[0], b = f.horses[1] < 0 ? 0 : f.horses[1];
    switch (f.kind) {
    case 0:
    case 1: return a;
    case 2: return a * 10 + b;
    case 3:
    case 4:
    case 5: return a * 100 + b;
    case 6:
    case 7: {
        // The six digits are read as one number, so 010203 gives 10203 without its leading zero.
        int v = digits(line_of(t) + 21, 6);
        return v < 0 ? 0 : v;
    }
    default: return 0;
    }
}

// The result points into the caller's list, so that list must outlive it.
const WagerBetRace* find_ticket_race(std::span<const WagerBetRace> races, const _tagBUYTICKETREC& t) {
    const TicketFields f = ticket_fields(t);
    const int place = bet_place_of_racecourse(f.course);
    if (place == 0) return nullptr;
    for (const WagerBetRace& r : races)
        if (r.runners != 0 && r.place == place && r.race == f.race && r.date == f.date) return &r;
    return nullptr;
}

const char* ticket_refund_data(const WagerBetRace* race, const _tagBUYTICKETREC& t) {
    if (race) return TFWAGER_GetRefundData(race);
    const TicketFields f = ticket_fields(t);
    WagerBetRace key{};
    key.place = static_cast<std::uint8_t>(bet_place_of_racecourse(f.course));
    // The race has to fit one byte; an unreadable -1 would otherwise wrap to 255.
    key.race = static_cast<std::uint8_t>(f.race < 0 || f.race > 255 ? 0 : f.race);
    key.date = f.date;
    // Without a known place no lookup is made.
    if (key.place == 0) return nullptr;
    return TFWAGER_GetRefundData(&key);
}

bool ticket_scratched(const WagerBetRace& race, const _tagBUYTICKETREC& t) {
    const TicketFields f = ticket_fields(t);
    const int n = race.runners < 18 ? race.runners : 18;
    // A number outside the field is not taken for a scratched horse.
    auto scratched = [&](int h) { return h >= 1 && h <= n && !horse_valid(race, h); };
    if (f.kind == 2) {
        std::array<int, 9> left{};
        for (int h = 1; h <= n; ++h)
            if (!scratched(h)) ++left[static_cast<std::size_t>(frame_of(n, h))];
        const int a = f.horses[0], b = f.horses[1];
        if (a < 1 || a > 8 || b < 1 || b > 8) return false;
        // A bet on one frame twice needs two horses there, so 3-3 is void once a single horse is
        // left. A bet on 3-5 is void just when one of its frames is empty.
        if (a == b) return left[static_cast<std::size_t>(a)] < 2;
        return left[static_cast<std::size_t>(a)] == 0 || left[static_cast<std::size_t>(b)] == 0;
    }
    for (int h : f.horses) {
        // The first zero or unreadable number ends the list, as kinds with one or two horses leave
        // the rest at 0.
        if (h <= 0) break;
        if (scratched(h)) return true;
    }
    return false;
}

long long ticket_payout(const RefundRecord& refund, const _tagBUYTICKETREC& t) {
    const std::optional<RefundKind> kind = ticket_refund_kind(t);
    if (!refund.present() || !kind) return 0;
    // The amount paid is for one unit of 100 yen: 5 units at 640 yen pay 3200. A losing
    // combination gives 0 here, as does a missing record or an unknown kind above.
    return static_cast<long long>(ticket_fields(t).units) * refund.yen_of(*kind, ticket_code(t));
}

long long ticket_return(const _tagBUYTICKETREC& t, const WagerBetRace& race, const RefundRecord& refund) {
    // A scratch or a cancelled race gives back the stake, 500 yen for 5 units, before any payout
    // is looked up.
    if (ticket_scratched(race, t) || refund.cancelled()) return static_cast<long long>(ticket_fields(t).units) * 100;
    return ticket_payout(refund, t);
}

const char* Settlement::mark() const {
    if (!settled()) return "－";
    // A returned ticket gets its own mark even where a payout was found.
    if (payout > 0 && state != returned) return "○";
    return state == returned ? "戻" : "×";
}

Settlement settle_ticket(std::span<const WagerBetRace> races, const _tagBUYTICKETREC& t) {
    Settlement s;
    s.stake = static_cast<long long>(ticket_fields(t).units) * 100;
    s.race = find_ticket_race(races, t);
    // The refund can be found from the ticket alone, so a race missing from the list does not stop
    // settlement.
    s.refund = RefundRecord(ticket_refund_data(s.race, t));
    if (s.race) s.state = ticket_scratched(*s.race, t) ? Settlement::returned : Settlement::valid;
    // Must follow the scratch test, because cancellation overrides a ticket found valid and
    // applies without a race as well.
    if (s.refund.cancelled()) s.state = Settlement::returned;
    s.payout = ticket_payout(s.refund, t);
    if (!s.refund.present()) {
        // Marks the value as unknown, which differs from the 0 of a lost ticket.
        s.value = -1;
    } else if (s.state == Settlement::returned) {
        s.value = s.stake;
    } else {
        s.value = s.payout;
    }
    return s;
}

TicketTotals total_tickets(std::span<const Settlement> settled) {
    TicketTotals t;
    for (const Settlement& s : settled) {
        ++t.tickets;
        t.stake += s.stake;
        // Open tickets add to the overall count and stake only, so settled_stake and returned
        // cover the same tickets and can be compared.
        if (!s.settled()) continue;
        ++t.settled;
        t.settled_stake += s.stake;
        t.returned += s.value;
    }
    return t;
}

}  // namespace tfbets
