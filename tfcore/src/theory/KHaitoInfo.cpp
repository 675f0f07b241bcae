// Payout records of the theory builder's data file, and the check of a bet
// list against a race's payouts.
#include "tfcore/KHaitoInfo.h"

#include <climits>
#include <cstring>

#include "tfcore/KTheoryResult.h"

namespace {

// Little-endian fields of the file record, in the record's order.
class Cursor {
public:
    explicit Cursor(unsigned char* p) : p_(p) {}
    // Stores the low byte first whatever the host's byte order. The value goes through an unsigned
    // type so that negative numbers shift predictably: -2 at width 2 is stored as FE FF.
    void put(std::int32_t v, int width) {
        auto x = static_cast<std::uint32_t>(v);
        for (int i = 0; i < width; ++i) *p_++ = static_cast<unsigned char>(x >> (8 * i));
    }
    std::int32_t get(int width) {
        std::uint32_t x = 0;
        for (int i = 0; i < width; ++i) x |= static_cast<std::uint32_t>(*p_++) << (8 * i);
        // A two-byte field is sign-extended here: the bytes FE FF give 65534 in x and come back as
        // -2.
        if (width == 2) return static_cast<std::int16_t>(x);
        return static_cast<std::int32_t>(x);
    }

private:
    // Moves on with each field and knows no end, so the buffer must cover all the blocks that are
    // visited.
    unsigned char* p_;
};

// The element type sets the stored width: an int16 list takes two bytes per entry, an int32 list
// four. Changing a member's type therefore changes the file layout.
template <class T, int N>
void put_list(Cursor& c, const T (&list)[N]) {
    for (int i = 0; i < N; ++i) c.put(list[i], sizeof(T));
}
template <class T, int N>
void get_list(Cursor& c, T (&list)[N]) {
    for (int i = 0; i < N; ++i) list[i] = static_cast<T>(c.get(sizeof(T)));
}

// The blocks of the old record, then the rest; wide23 is never stored.
template <class H, class F>
void each_block(H& h, F f, bool old) {
    // This sequence is the file layout for reading and writing alike; moving or inserting a block
    // shifts the fields behind it.
    f(h.wakuren), f(h.wakuren_pay), f(h.umaren), f(h.umaren_pay), f(h.wide), f(h.wide_pay);
    f(h.tansho), f(h.tansho_pay), f(h.fukusho), f(h.fukusho_pay);
    if (old) return;
    f(h.umatan), f(h.umatan_pay), f(h.sanrenpuku), f(h.sanrenpuku_pay), f(h.sanrentan), f(h.sanrentan_pay);
}

int read_record(KHaitoInfo& h, FILE* f, int size, bool old) {
    unsigned char buf[KHaitoInfo::recsize];
    // A null file or a short read returns 0 before h is touched, so the caller keeps the previous
    // payouts.
    if (!f || std::fread(buf, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) return 0;
    // The old record has none of the later blocks.
    if (old) h.clear();
    Cursor c(buf);
    each_block(h, [&](auto& list) { get_list(c, list); }, old);
    // The derived pair list is not in the record, so it has to be rebuilt once wide and tansho are
    // filled.
    h.derivewide23();
    // The old form also answers recsize, although it took fewer bytes from the file; callers can
    // only test for non-zero success.
    return KHaitoInfo::recsize;
}

}  // namespace

int KHaitoInfo::write(FILE* f) {
    unsigned char buf[recsize];
    Cursor c(buf);
    each_block(*this, [&](auto& list) { put_list(c, list); }, false);
    if (!f || std::fwrite(buf, 1, recsize, f) != static_cast<size_t>(recsize)) return 0;
    return recsize;
}

int KHaitoInfo::read(FILE* f) { return read_record(*this, f, recsize, false); }

int KHaitoInfo::readold(FILE* f) { return read_record(*this, f, oldrecsize, true); }

// With exactly one winner, keeps the wide pairs that do not contain it. A pair is stored as first
// * 100 + second: with winner 5, the pairs 305 and 512 are dropped and 312 stays, together with
// its payout.
void KHaitoInfo::derivewide23() {
    int winners = 0, winner = 0;
    for (auto h : tansho)
        if (h != 0) ++winners, winner = h;
    // With no winner known, or several in a dead heat, there is no single horse to leave out, so
    // the whole wide list is copied.
    if (winners != 1) {
        std::memcpy(wide23, wide, sizeof wide23);
        std::memcpy(wide23_pay, wide_pay, sizeof wide23_pay);
        return;
    }
    int n = 0;
    std::memset(wide23, 0, sizeof wide23);
    std::memset(wide23_pay, 0, sizeof wide23_pay);
    for (int i = 0; i < 7; ++i) {
        // Kept pairs are packed to the front through n, because settekichu stops reading a list at
        // its first 0.
        if (wide[i] == 0 || wide[i] / 100 == winner || wide[i] % 100 == winner) continue;
        wide23[n] = wide[i];
        wide23_pay[n++] = wide_pay[i];
    }
}

void KHaitoInfo::clear() {
    each_block(*this, [](auto& list) { std::memset(list, 0, sizeof list); }, false);
    // each_block does not visit the derived lists, so they are cleared separately.
    std::memset(wide23, 0, sizeof wide23);
    std::memset(wide23_pay, 0, sizeof wide23_pay);
}

namespace {

// A paid list: combinations (int16 or int32) and their payouts.
struct Paid {
    // Both pointers borrow from the KHaitoInfo arrays, so a Paid must not outlive them. A null
    // combi means that no list fits the bet.
    const void* combi = nullptr;
    bool wide = false;  // int32 combinations
    const std::int32_t* pay = nullptr;
    int size = 0;
    std::int32_t at(int i) const {
        return wide ? static_cast<const std::int32_t*>(combi)[i] : static_cast<const std::int16_t*>(combi)[i];
    }
};

template <class T, int N>
Paid paid(const T (&combi)[N], const std::int32_t (&pay)[N]) {
    return {combi, sizeof(T) == 4, pay, N};
}

}  // namespace

// Checks each bet of kaime against the payouts of the given kind. False means that this kind has
// no payouts yet, with the hit fields already cleared; true only says the check was made, even if
// nothing hit.
bool KTheoryResult::settekichu(int kind) {
    hitcount = 0;
    std::memset(hitpay, 0, sizeof hitpay);
    std::memset(hitpay2, 0, sizeof hitpay2);
    std::memset(hitrank, 0, sizeof hitrank);
    hitmax = hitmin = hitmaxrank = hitminrank = 0;

    const KHaitoInfo& h = haito;
    int first = 1;
    switch (kind) {
    // wide23 is judged by the wide list, because its own list can be empty in a paid race when
    // each wide pair contains the winner.
    case wide: case wide23: first = h.wide[0]; break;
    case umatan: first = h.umatan[0]; break;
    case sanrenpuku: first = h.sanrenpuku[0]; break;
    case umaren: first = h.umaren[0]; break;
    case wakuren: first = h.wakuren[0]; break;
    case sanrentan: first = h.sanrentan[0]; break;
    default: break;
    }
    if (first == 0) return false;

    // Starts high so that the first hit replaces it; with no hit it stays at INT_MAX, so hitcount
    // has to be looked at first.
    hitmin = INT_MAX;
    int n = kaime.count < 0 ? 0 : kaime.count > KKaimeList::max ? KKaimeList::max : kaime.count;
    for (int k = 0; k < n; ++k) {
        int v = kaime.code[k];
        Paid list;
        // The size of the code tells the bet type: 1000007 is horse 7 in a win or place bet,
        // values below 100 are wakuren, up to 9999 two-horse bets, and larger ones three-horse
        // bets.
        if (v > 1000000) {
            v -= 1000000;
            list = kind == tansho ? paid(h.tansho, h.tansho_pay) : paid(h.fukusho, h.fukusho_pay);
        } else if (v < 100) {
            list = paid(h.wakuren, h.wakuren_pay);
        } else if (v <= 9999) {
            if (kind == wide) list = paid(h.wide, h.wide_pay);
            else if (kind == wide23) list = paid(h.wide23, h.wide23_pay);
            else if (kind == umaren) list = paid(h.umaren, h.umaren_pay);
            else if (kind == umatan) list = paid(h.umatan, h.umatan_pay);
        } else {
            if (kind == sanrenpuku) list = paid(h.sanrenpuku, h.sanrenpuku_pay);
            else if (kind == sanrentan) list = paid(h.sanrentan, h.sanrentan_pay);
        }
        // A bet whose code does not fit the asked kind has no list and is passed over.
        if (!list.combi) continue;
        hitlistsize = list.size;
        // The lists are filled from the front, so the first 0 ends them. The scan goes on after a
        // match, since a dead heat may list a combination more than once.
        for (int i = 0; i < list.size && list.at(i) != 0; ++i) {
            if (list.at(i) != v) continue;
            int pay = list.pay[i], rc = kaime.rankcode[k];
            // The lists hold maxhit hits; a list with the same bet twice
            // can find more, and those count only towards the extremes.
            if (hitcount < maxhit) {
                hitpay[hitcount] = hitpay2[hitcount] = pay;
                hitrank[hitcount] = rc;
                ++hitcount;
            }
            if (pay > hitmax) hitmax = pay, hitmaxrank = rc;
            if (pay < hitmin) hitmin = pay, hitminrank = rc;
        }
    }
    hitkind = kind;
    return true;
}
