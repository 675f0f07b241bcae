// Bet codes: making, reading and the slots they travel in.
#include "tfbets/betcode.h"

#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstring>

#include "tfbase/records.h"

namespace tfbets {
namespace {

// Builds, checks and reads fixed-width bet codes: a 12-digit race code, one kind digit, three
// two-digit numbers and an optional four-digit stake. Making and parsing share the same race and
// number checks, but making sorts the numbers where order has no meaning, while parsing refuses
// them unsorted. Finished codes travel in zero-padded slots of one block, which has a single owner
// and passes on by move.
constexpr int kNumbers[kind_count] = {1, 1, 2, 2, 2, 2, 3, 3};

// The value of n digits at s, or -1 when any is not a digit.
int digits(std::string_view s, std::size_t at, std::size_t n) {
    // Text that ends too soon gives the same -1 as a non-digit, which is how a code without a
    // stake reads as having none.
    if (s.size() < at + n) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Splits yyyymmdd by division: 20240229 gives 2024, 2 and 29 and passes as a leap day, while
// 19000229 fails because 1900 divides by 100 but not by 400.
bool date_valid(int date) {
    int y = date / 10000, m = date / 100 % 100, d = date % 100;
    // The month must be in range before it indexes kDays.
    if (y < 1900 || m < 1 || m > 12 || d < 1) return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// The numbers are the kind's: in range where it takes one, 0 elsewhere,
// horses distinct, ascending where the kind writes them so.
bool numbers_valid(int kind, const std::array<int, 3>& n) {
    int need = numbers_of(kind), top = top_number(kind);
    for (int p = 0; p < 3; ++p) {
        if (p >= need) {
            // A leftover number in an unused position is refused, so a bet has one spelling.
            if (n[p] != 0) return false;
        } else if (n[p] < 1 || n[p] > top) {
            return false;
        }
    }
    for (int p = 1; p < need; ++p) {
        // Equal neighbours pass here. Kind 2 may keep them, as in 3-3; the loop below refuses them
        // for the other kinds.
        if (ascending_kind(kind) ? n[p] < n[p - 1] : false) return false;
        if (kind != 2)
            for (int q = 0; q < p; ++q)
                if (n[p] == n[q]) return false;
    }
    return true;
}

}  // namespace

int numbers_of(int kind) { return kind >= 0 && kind < kind_count ? kNumbers[kind] : 0; }

bool ascending_kind(int kind) { return kind == 2 || kind == 3 || kind == 4 || kind == 6; }

int top_number(int kind) { return kind == 2 ? 8 : 18; }

bool racecode_valid(std::string_view r) {
    if (r.size() != 12) return false;
    int place = digits(r, 0, 2), date = digits(r, 2, 8), race = digits(r, 10, 2);
    // A field that is not all digits arrives as -1 and fails its lower bound. For example,
    // 052024122811 is place 5, date 20241228, race 11.
    return place >= 0 && place <= 9 && date >= 0 && date_valid(date) && race >= 1 && race <= 12;
}

int Bet::place() const { return digits(racecode, 0, 2); }
int Bet::date() const { return digits(racecode, 2, 8); }
int Bet::race() const { return digits(racecode, 10, 2); }

// Any bad argument gives an empty string, so callers must test for that before using the code.
std::string make_betcode(std::string_view racecode, int kind, int a, int b, int c, int stake) {
    if (!racecode_valid(racecode) || kind < 0 || kind >= kind_count || stake < 0 || stake > max_stake) return {};
    std::array<int, 3> n{a, b, c};
    if (ascending_kind(kind)) {
        if (n[0] > n[1]) std::swap(n[0], n[1]);
        // Three numbers need a third compare: 9, 4, 2 becomes 4, 9, 2, then 4, 2, 9, then 2, 4, 9.
        if (kind == 6) {
            if (n[1] > n[2]) std::swap(n[1], n[2]);
            if (n[0] > n[1]) std::swap(n[0], n[1]);
        }
    }
    if (!numbers_valid(kind, n)) return {};
    char buf[32];
    // The precision stops the print after 12 characters, since a view need not end in a zero. Kind
    // 3 with horses 7 and 2 and stake 5 adds 3, 020700 and 0005 to the race code; stake 0 leaves
    // the last four digits off.
    if (stake > 0)
        std::snprintf(buf, sizeof buf, "%.12s%d%02d%02d%02d%04d", racecode.data(), kind, n[0], n[1], n[2], stake);
    else std::snprintf(buf, sizeof buf, "%.12s%d%02d%02d%02d", racecode.data(), kind, n[0], n[1], n[2]);
    return buf;
}

std::string make_betcode(const Bet& bet) {
    return make_betcode(bet.racecode, bet.kind, bet.numbers[0], bet.numbers[1], bet.numbers[2], bet.stake);
}

std::optional<Bet> parse_betcode(std::string_view code) {
    // Longer text is accepted, and whatever follows the stake digits is ignored.
    if (code.size() < code_size || !racecode_valid(code.substr(0, 12))) return std::nullopt;
    Bet bet;
    bet.racecode.assign(code.substr(0, 12));
    bet.kind = digits(code, 12, 1);
    if (bet.kind < 0 || bet.kind >= kind_count) return std::nullopt;
    for (int p = 0; p < 3; ++p) {
        bet.numbers[static_cast<std::size_t>(p)] = digits(code, 13 + 2 * static_cast<std::size_t>(p), 2);
        if (bet.numbers[static_cast<std::size_t>(p)] < 0) return std::nullopt;
    }
    if (!numbers_valid(bet.kind, bet.numbers)) return std::nullopt;
    int stake = digits(code, 19, 4);
    // A missing, unreadable or zero stake becomes 0, which make_betcode writes as no stake at all.
    bet.stake = stake > 0 ? stake : 0;
    return bet;
}

int place_of_service(int service_place) {
    // 1 札幌 .. 10 小倉 against 0 京都, 1 阪神, 2 中京, 3 小倉, 4 東京,
    // 5 中山, 6 福島, 7 新潟, 8 札幌, 9 函館.
    static const int kPlace[10] = {8, 9, 6, 7, 4, 5, 2, 0, 1, 3};
    return service_place >= 1 && service_place <= 10 ? kPlace[service_place - 1] : -1;
}

// Searches the table above backwards, so one table serves both directions: place 5 is found at 6.
// A place outside 0 to 9 gives 0.
int service_of_place(int place) {
    for (int s = 1; s <= 10; ++s)
        if (place_of_service(s) == place) return s;
    return 0;
}

BetSlots::BetSlots(int capacity) {
    if (capacity < 1) capacity = 1;
    block_ = static_cast<char*>(alloc_data(slot_size, capacity));
    // After a failed allocation the capacity is 0, so push refuses and never touches the null
    // block.
    capacity_ = block_ ? capacity : 0;
}

BetSlots::~BetSlots() { release_data(block_); }

BetSlots::BetSlots(BetSlots&& o) noexcept : block_(o.block_), capacity_(o.capacity_), size_(o.size_) {
    // The source must give up the block, or both destructors would release it.
    o.block_ = nullptr;
    o.capacity_ = o.size_ = 0;
}

BetSlots& BetSlots::operator=(BetSlots&& o) noexcept {
    // Moving an object onto itself would otherwise release the block it is about to keep.
    if (this != &o) {
        release_data(block_);
        block_ = o.block_;
        capacity_ = o.capacity_;
        size_ = o.size_;
        o.block_ = nullptr;
        o.capacity_ = o.size_ = 0;
    }
    return *this;
}

bool BetSlots::push(std::string_view code) {
    if (size_ >= capacity_) return false;
    char* slot = block_ + static_cast<std::size_t>(size_) * slot_size;
    // A longer code is cut so that at least one zero byte ends the slot.
    std::size_t n = std::min<std::size_t>(code.size(), slot_size - 1);
    std::memcpy(slot, code.data(), n);
    // Filling the whole rest removes old text and gives operator[] the zero at which its view
    // ends.
    std::memset(slot + n, 0, slot_size - n);
    ++size_;
    return true;
}

void BetSlots::clear() {
    // The block and its capacity stay for reuse; just the used slots are wiped.
    if (block_) std::memset(block_, 0, static_cast<std::size_t>(size_) * slot_size);
    size_ = 0;
}

std::string_view BetSlots::operator[](int i) const {
    if (i < 0 || i >= size_) return {};
    return block_ + static_cast<std::size_t>(i) * slot_size;
}

}  // namespace tfbets
