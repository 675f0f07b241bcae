// Prediction requests.
#include "tfdesk/shell/requests.h"

#include <cstdlib>
#include <cstring>


namespace tfdesk {

// The text is a 12-character race code, one digit, then optionally more, whose last four
// characters give the theory number. Exactly 13 characters means the theory is still to be asked
// for.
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
        std::memcpy(four, text + n - 4, 4);
        r.theory = static_cast<int>(std::strtol(four, nullptr, 10));
    }
    r.flag1 = r.digit == '0' || r.digit == '2';
    r.flag2 = r.digit == '2';
    auto l = static_cast<std::uint32_t>(lparam);
    // Each half is signed: 0x0003FFFF gives value1 = 3 and value2 = -1.
    r.value1 = static_cast<std::int16_t>(l >> 16);
    r.value2 = static_cast<std::int16_t>(l & 0xFFFF);
    return r;
}

}  // namespace tfdesk
