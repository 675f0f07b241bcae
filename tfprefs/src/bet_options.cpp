// Default bet options, the rules of a stored slot, the older KAIME records
// and the trifecta tickets.
#include "tfprefs/bet_options.h"

#include <cstddef>
#include <cstring>

#include "bet_rules.h"

namespace tfprefs {

// Supplies the starting bet options of a slot, checks a record against the rules of its slot and
// turns rank choices into trifecta tickets. Fields that a slot does not use must be zero, so the
// defaults start from a cleared record and set only what the slot needs; bet_option_valid tests
// the same rule. update_kaime_record carries over what the older seven-word records can express.
// The functions keep no state between calls.
KTheoryOption default_bet_option(int slot) {
    KTheoryOption o;
    std::memset(&o, 0, sizeof o);
    o.size = bet_option_layout;
    switch (slot) {
        case slot_quinella:
        case slot_bracket:
        case slot_exacta:
        case slot_trio:
            // Quinella is kind 0 and bracket kind 1; exacta and trio use their slot number. The
            // box pages compare this word to see whether a record is theirs.
            o.kind = slot == slot_quinella ? 0 : slot == slot_bracket ? 1 : slot;
            o.boxfirst = 1;
            o.boxsize = slot == slot_exacta ? 3 : 4;
            o.axisrank = 1;
            o.partnerfirst = 2;
            o.partnercount = slot == slot_trio ? 3 : 4;
            o.flowgapa = slot == slot_trio ? 10 : 20;
            o.flowlast = 5;
            o.singlegapa = slot == slot_trio ? 10 : 30;
            if (slot == slot_exacta) o.singlegapb = 20;
            if (slot == slot_trio) {
                // In a trio partnerfirst is the second axis and partnercount the first partner
                // rank. The defaults thus mean ranks 1 and 2 as axes with 4 points from rank 3.
                o.trio_partnercount = 4;
                o.flowgapb = 30;
                o.singlegapb = 30;
            }
            break;
        case slot_win:
            o.kind = 5;
            o.winflags[0] = o.winflags[1] = 1;
            break;
        case slot_trifecta:
            o.kind = 5;
            // First place takes ranks 1 and 2, second 1 to 3, third 1 to 5. With method 0 that
            // makes 2 x 2 x 3 = 12 tickets, as a rank cannot fill two places.
            for (int i = 0; i < 2; ++i) o.firstflags[i] = 1;
            for (int i = 0; i < 3; ++i) o.secondflags[i] = 1;
            for (int i = 0; i < 5; ++i) o.thirdflags[i] = 1;
            break;
        // An unknown slot gets a record with only the size set.
        default: break;
    }
    return o;
}

void default_bet_options(KTheoryOption (&out)[bet_slot_count]) {
    for (int s = 0; s < bet_slot_count; ++s) out[s] = default_bet_option(s);
}

void default_kaime(std::int32_t (&out)[3][7]) {
    static const std::int32_t d[3][7] = {{0, 3, 0, 20, 5, 0, 30}, {0, 3, 0, 20, 3, 0, 20}, {4, 0, 0, 0, 0, 0, 0}};
    std::memcpy(out, d, sizeof d);
}

namespace {

bool in(std::int32_t v, int lo, int hi) { return v >= lo && v <= hi; }

// The first used flags may be 0 or 1, the rest of the 18 must be 0. With used 0 the whole row must
// be empty.
bool flags_ok(const std::uint8_t (&f)[18], int used) {
    for (int i = 0; i < 18; ++i)
        if (f[i] > (i < used ? 1 : 0)) return false;
    return true;
}

bool zero(std::int32_t v) { return v == 0; }

// The words of a box or axis page, by its ranges.
bool box_axis_ok(int slot, const KTheoryOption& o) {
    const bool trio = slot == slot_trio, exacta = slot == slot_exacta, bracket = slot == slot_bracket;
    // Method 0 is the box and 1 the axis; only exacta has a 2, the axis taken for second place.
    if (!in(o.method, 0, exacta ? 2 : 1)) return false;
    if (!in(o.boxranking, 0, 1) || !in(o.axisranking, 0, 1) || !in(o.partnerranking, 0, 1)) return false;
    // These ranges match the combos filled in CKaimeBoxPage::on_init_dialog. Change both together,
    // or a value picked on the page fails this check.
    if (!in(o.boxfirst, 1, bracket ? 7 : 9) || !in(o.boxsize, trio ? 3 : 1, 9)) return false;
    if (!in(o.axisrank, 1, bracket ? 8 : 9) || !in(o.partnerfirst, 1, 9) || !in(o.partnercount, 1, 9)) return false;
    if (trio ? !in(o.trio_partnercount, 1, 9) : !zero(o.trio_partnercount)) return false;
    if (!in(o.flowexception, 0, 1) || !in(o.flowgapa, 1, 99) || !in(o.flowlast, trio ? 3 : 2, 9)) return false;
    if (trio ? !in(o.flowgapb, 1, 99) : !zero(o.flowgapb)) return false;
    if (!in(o.singleexception, 0, 1) || !in(o.singlegapa, 1, 99)) return false;
    if ((trio || exacta) ? !in(o.singlegapb, 1, 99) : !zero(o.singlegapb)) return false;
    if (exacta ? !in(o.reverse, 0, 1) : !zero(o.reverse)) return false;
    return flags_ok(o.winflags, 0) && flags_ok(o.firstflags, 0) && flags_ok(o.secondflags, 0) &&
           flags_ok(o.thirdflags, 0);
}

// Every word of the record between the kind and the rank bytes.
bool words_zero(const KTheoryOption& o) {
    // Covers method up to, but not including, winflags, so it depends on the field order of the
    // record.
    constexpr std::size_t from = offsetof(KTheoryOption, method), to = offsetof(KTheoryOption, winflags);
    unsigned char bytes[to - from];
    std::memcpy(bytes, reinterpret_cast<const unsigned char*>(&o) + from, sizeof bytes);
    for (unsigned char b : bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace

// The kind word is not tested here; a box page handles a foreign kind when it loads.
bool bet_option_valid(int slot, const KTheoryOption& o) {
    if (o.size != bet_option_layout) return false;
    if (!zero(o.reserved1) || !zero(o.reserved2) || !zero(o.reserved3) || !zero(o.reserved4) ||
        !zero(o.reserved5) || !zero(o.reserved6))
        return false;
    switch (slot) {
        case slot_quinella:
        case slot_bracket:
        case slot_exacta:
        case slot_trio: return box_axis_ok(slot, o);
        case slot_win:
            return words_zero(o) && flags_ok(o.winflags, 8) && flags_ok(o.firstflags, 0) &&
                   flags_ok(o.secondflags, 0) && flags_ok(o.thirdflags, 0);
        case slot_trifecta: {
            // method is the one word a trifecta may set, so it is cleared in a copy and the rest
            // must be zero.
            KTheoryOption rest = o;
            rest.method = 0;
            return in(o.method, 0, 1) && words_zero(rest) && flags_ok(o.winflags, 0) && flags_ok(o.firstflags, 8) &&
                   flags_ok(o.secondflags, 8) && flags_ok(o.thirdflags, 8);
        }
        default: return false;
    }
}

// Row indexes 0 to 7 stand for ranks 1 to 8. Method 0 reads the rows as first, second and third
// place; any other method reads them as two axes and partners and lets them finish in every order.
std::vector<Ticket> trifecta_tickets(int method, const bool (&rows)[3][8]) {
    std::vector<Ticket> out;
    if (method == 0) {
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b)
                for (int c = 0; c < 8; ++c)
                    if (rows[0][a] && rows[1][b] && rows[2][c] && a != b && c != a && c != b)
                        out.push_back({a + 1, b + 1, c + 1});
        return out;
    }
    bool r[3][8];
    std::memcpy(r, rows, sizeof r);
    auto count = [&](int row) {
        int n = 0;
        for (bool b : r[row]) n += b ? 1 : 0;
        return n;
    };
    if (count(0) == 0 || count(2) == 0) return out;
    // Without a second axis the partners fill both open places. Axis 1 with partners 2, 3 and 4
    // gives 3 pairs in 6 orders, so 18 tickets.
    if (count(1) == 0) std::memcpy(r[1], r[2], sizeof r[1]);
    // Each entry names the row that supplies first, second and third place; {1, 2, 0} puts the
    // first axis third.
    static const int orders[6][3] = {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {2, 1, 0}};
    // Ranks run 1 to 18 in the stored rows; the seen-table covers them all.
    bool seen[19][19][19] = {};
    for (const auto& ord : orders)
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b)
                for (int c = 0; c < 8; ++c) {
                    if (!r[ord[0]][a] || !r[ord[1]][b] || !r[ord[2]][c]) continue;
                    // The same ticket can arise under several orders when rows share ranks. In the
                    // example above 36 hits shrink to 18.
                    if (a == b || a == c || b == c || seen[a + 1][b + 1][c + 1]) continue;
                    seen[a + 1][b + 1][c + 1] = true;
                    out.push_back({a + 1, b + 1, c + 1});
                }
    return out;
}

void update_kaime_record(const KTheoryOption& o, std::int32_t (&rec)[7]) {
    // Only a box from upper rank 1, or an axis on upper rank 1 with upper partners, is carried
    // over. Otherwise rec stays as it was.
    if (o.method == 0) {
        if (o.boxranking == 0 && o.boxfirst == 1)
            rec[0] = o.boxsize == 3 ? 1 : o.boxsize == 4 ? 0 : o.boxsize + 11;
    } else if (o.axisranking == 0 && o.axisrank == 1 && o.partnerranking == 0) {
        rec[0] = 2;
        rec[1] = o.partnercount;
    }
}

}  // namespace tfprefs
