#pragma once
// CP932 <-> UTF-8 at the edges of the system (Qt, file names, terminals).
// Everything inside the system is CP932; this is the one conversion point.
#include <algorithm>
#include <string>
#include <string_view>

namespace win {

// CP932 (Windows code page 932 with the NEC and IBM extensions) to UTF-8.
// Bytes that are not valid CP932 become U+FFFD; the conversion never fails.
std::string cp932_to_utf8(std::string_view cp932);

// UTF-8 to CP932. Characters without a CP932 form become '?'.
std::string utf8_to_cp932(std::string_view utf8);

// True when b can start a double-byte CP932 character.
constexpr bool is_lead_byte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
// True when b can be the second byte of a double-byte CP932 character.
constexpr bool is_trail_byte(unsigned char b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}
// Length in bytes (1 or 2) of the character that starts at p (p points into a
// NUL-terminated or length-bounded text; a lead byte at the end counts as 1).
inline int char_len(const char* p, const char* end = nullptr) {
    auto b0 = static_cast<unsigned char>(p[0]);
    if (!is_lead_byte(b0)) return 1;
    if (end && p + 1 >= end) return 1;
    auto b1 = static_cast<unsigned char>(p[1]);
    return is_trail_byte(b1) ? 2 : 1;
}
// Byte length of the longest start of s that is at most max_bytes long and
// ends between characters: where a text is cut to fit a field or a buffer.
// Every cut of CP932 text goes through it. A lead byte is never the last
// byte kept, whether its second byte lies past the cut or is missing (a text
// cut before): whatever follows the cut would become its second half.
inline size_t whole_chars(std::string_view s, size_t max_bytes) {
    size_t n = 0;
    while (n < s.size()) {
        auto len = static_cast<size_t>(char_len(s.data() + n, s.data() + s.size()));
        if (n + len > max_bytes) break;
        if (len == 1 && is_lead_byte(static_cast<unsigned char>(s[n])) && n + 1 >= std::min(s.size(), max_bytes))
            break;
        n += len;
    }
    return n;
}
// Position of the last '\' or '/' standing as a character of its own (never
// the trail byte 0x5C of a double-byte character), or npos: where a path is
// cut into its folder and its name.
inline size_t last_separator(std::string_view s) {
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < s.size();) {
        int n = char_len(s.data() + i, s.data() + s.size());
        if (n == 1 && (s[i] == '\\' || s[i] == '/')) found = i;
        i += static_cast<size_t>(n);
    }
    return found;
}

}  // namespace win
