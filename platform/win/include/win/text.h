#pragma once
// CP932 <-> UTF-8 at the edges of the system (Qt, file names, terminals).
// Everything inside the system is CP932; this is the one conversion point.
#include <algorithm>
#include <string>
#include <string_view>

namespace win {

// CP932 (Windows code page 932 with the NEC and IBM extensions) to UTF-8.
// Bytes that are not valid CP932 become U+FFFD; the conversion never fails.
// A carried byte (keep_as_cp932) becomes that byte again.
std::string cp932_to_utf8(std::string_view cp932);

// UTF-8 to CP932. Characters without a CP932 form become '?', and so do the
// few of CP932's user-defined area that stand for carried bytes.
std::string utf8_to_cp932(std::string_view utf8);

// How keep_as_cp932 takes what CP932 holds only as another character (〜,
// which CP932 reads back as ～; ¥ and ‾, which it turns into a backslash and
// a tilde) and a backslash.
enum class Keep {
    file_name,  // carried, a backslash too: the bytes come back as they were
    setting,    // carried, but a backslash is the separator it was written as
    typed,      // taken as CP932 takes it, as typing CP932 text means
};

// Bytes from outside the suite (a file-system name or path, a program's
// argument, a hand-written setting, what the user typed) as a CP932 text:
// a character CP932 holds becomes CP932; every other byte (a character
// CP932 lacks, such as é or an emoji, a byte that is no UTF-8, and by how
// those of the kinds above) is carried as a character of CP932's
// user-defined area that cp932_to_utf8 turns back into that byte. With
// Keep::file_name the bytes always come back unchanged.
std::string keep_as_cp932(std::string_view bytes, Keep how = Keep::file_name);

// The byte a carried character at p stands for, or -1 when p starts no
// carried character.
int carried_byte(const char* p, const char* end);

// Whether s is well-formed UTF-8 throughout.
bool valid_utf8(std::string_view s);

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
