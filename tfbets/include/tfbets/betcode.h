#pragma once
// A bet as text (BetCode), the one form in which a single bet travels
// between the windows and into bet-list files: the RaceCode (12
// characters), the kind digit, three two-digit numbers ("00" where the kind
// has none) and, when the writer knows it, a four-digit stake in units of
// 100 yen: 19 or 23 characters. Codes travel in slot arrays of 30-byte
// slots, one NUL-terminated code a slot.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tfbets {

inline constexpr int kind_count = 8;
inline constexpr int slot_size = 30;
inline constexpr std::size_t code_size = 19;
inline constexpr std::size_t staked_code_size = 23;
inline constexpr int max_stake = 9999;

// How many numbers a kind takes: 単勝 複勝 one; 枠連 馬連 ワイド 馬単 two;
// ３連複 ３連単 three. 0 for a kind outside 0-7.
int numbers_of(int kind);
// 枠連, 馬連, ワイド and ３連複 write their numbers ascending.
bool ascending_kind(int kind);
// Frames (1-8) for 枠連, horses (1-18) for every other kind.
int top_number(int kind);

// A RaceCode that names a race: racecourse code 00-09, a calendar date
// (year 1900 on), race 01-12.
bool racecode_valid(std::string_view racecode);

// What a BetCode says.
struct Bet {
    std::string racecode;
    int kind = 0;                  // 0 単勝 .. 7 ３連単
    std::array<int, 3> numbers{};  // 0 where the kind has none
    int stake = 0;                 // units of 100 yen; 0: none (the reader's unit applies)

    int place() const;  // racecourse code 0-9
    int date() const;   // yyyymmdd
    int race() const;   // 1-12
};

// The code of a bet; the numbers of 枠連, 馬連, ワイド and ３連複 are put in
// ascending order. A stake of 0 gives the 19-character code, 1-9999 the
// 23-character one. Empty when the bet is not one parse_betcode takes back
// (see there).
std::string make_betcode(std::string_view racecode, int kind, int a, int b = 0, int c = 0, int stake = 0);
std::string make_betcode(const Bet& bet);

// The bet of a code, or nothing for a code that names no bet: at least 19
// characters; a valid RaceCode; kind 0-7; exactly the numbers the kind
// takes (horses 1-18, frames 1-8), "00" in the others; horses distinct
// (frames may repeat: 枠連 3-3); ascending where the kind writes them so.
// The stake is taken only when characters 19-22 are all digits and not
// "0000"; anything after character 22 is ignored.
std::optional<Bet> parse_betcode(std::string_view code);

// The betting service numbers racecourses 1 札幌 .. 10 小倉; RaceCodes and
// vote entries 0 京都 .. 9 函館. -1 / 0 outside the ranges.
int place_of_service(int service_place);
int service_of_place(int place);

// A block of zero-filled 30-byte slots (a record array of width 30): the
// codes handed over with WM_ADD_VOTE, first slot and count. Owns the block.
class BetSlots {
public:
    // Room for capacity codes; ok() is false when the memory could not be had.
    explicit BetSlots(int capacity);
    ~BetSlots();
    BetSlots(BetSlots&& other) noexcept;
    BetSlots& operator=(BetSlots&& other) noexcept;
    BetSlots(const BetSlots&) = delete;
    BetSlots& operator=(const BetSlots&) = delete;

    bool ok() const { return block_ != nullptr; }
    int capacity() const { return capacity_; }
    int size() const { return size_; }
    // Appends a code, its first 29 bytes; false when the slots are full.
    bool push(std::string_view code);
    // No codes; the used slots are zero again.
    void clear();
    // The first slot, what WM_ADD_VOTE's wParam carries.
    const char* data() const { return block_; }
    std::string_view operator[](int i) const;

private:
    char* block_ = nullptr;
    int capacity_ = 0;
    int size_ = 0;
};

}  // namespace tfbets
