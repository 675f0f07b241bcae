// Prediction requests and the betting service's race of a race card.
#include "tfdesk/requests.h"

#include <cstdlib>
#include <cstring>


namespace tfdesk {

// Reads the text by position: bytes 0 to 11 go to racecode, byte 12 to digit. Text of exactly 13
// bytes asks for the theory, longer text carries it. Null or fewer than 13 bytes gives nullopt.
std::optional<YosouRequest> parse_yosou_request(const char* text, std::intptr_t lparam) {
    if (!text) return std::nullopt;
    std::size_t n = std::strlen(text);
    if (n < 13) return std::nullopt;
    YosouRequest r;
    r.racecode.assign(text, 12);
    r.digit = text[12];
    if (n == 13) {
        r.ask_theory = true;
    } else {
        char four[5] = {};
        // The fifth byte of four stays 0 and ends the string for strtol. In a text of 17 bytes
        // these are bytes 13 to 16, right behind the digit.
        std::memcpy(four, text + n - 4, 4);
        r.theory = static_cast<int>(std::strtol(four, nullptr, 10));
    }
    r.flag1 = r.digit == '0' || r.digit == '2';
    r.flag2 = r.digit == '2';
    auto l = static_cast<std::uint32_t>(lparam);
    // The high half goes to value1, the low half to value2, both signed: 0x00020001 gives 2 and 1,
    // and a low half of 0xFFFF gives -1.
    r.value1 = static_cast<std::int16_t>(l >> 16);
    r.value2 = static_cast<std::int16_t>(l & 0xFFFF);
    return r;
}

std::string racecourse_of_bet_place(int place) {
    // The betting service numbers 1 札幌 .. 10 小倉; the racecourse codes
    // run 00 京都 .. 09 函館.
    static const char* const codes[] = {"08", "09", "06", "07", "04", "05", "02", "00", "01", "03"};
    return place >= 1 && place <= 10 ? codes[place - 1] : "";
}

// The result points into races, so it lives only as long as the caller's array. The first race
// that fits wins.
const WagerBetRace* match_bet_race(std::span<const WagerBetRace> races, std::string_view racecode, int kai,
                                   int nichi) {
    if (racecode.size() < 12) return nullptr;
    int race = std::atoi(std::string(racecode.substr(10, 2)).c_str());
    for (const WagerBetRace& r : races) {
        // Not on sale, or cancelled: passed over.
        if (r.runners == 0 || r.state == 2) continue;
        if (racecourse_of_bet_place(r.place) != racecode.substr(0, 2)) continue;
        if (r.race != race || r.kai != kai || r.nichi != nichi) continue;
        return &r;
    }
    return nullptr;
}

std::optional<WagerBetRace> cached_bet_race(std::string_view racecode, int kai, int nichi) {
    if (racecode.size() < 12) return std::nullopt;
    constexpr int capacity = 240;
    std::vector<WagerBetRace> races(capacity);
    int year = std::atoi(std::string(racecode.substr(2, 4)).c_str());
    int n = TFWAGER_GetBetRaces(0, year, "", "", "", "", races.data(), capacity);
    if (n <= 0) return std::nullopt;
    // n may be larger than the buffer, so the list is cut to what was really filled.
    races.resize(static_cast<std::size_t>(std::min(n, capacity)));
    // Returned as a copy, because races ends with this call.
    if (const WagerBetRace* r = match_bet_race(races, racecode, kai, nichi)) return *r;
    return std::nullopt;
}

}  // namespace tfdesk
