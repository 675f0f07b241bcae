#include "win/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <stdexcept>

namespace win {
namespace {

// glibc names Windows code page 932 "CP932" (it includes the NEC and IBM
// rows, unlike "SHIFT_JIS").
struct Converter {
    iconv_t cd;
    std::mutex mu;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv_open failed: ") + from + " -> " + to);
    }
    ~Converter() { iconv_close(cd); }
};

std::string convert(Converter& c, std::string_view in, std::string_view replacement,
                    bool cp932_source) {
    std::lock_guard lock(c.mu);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(in.size() * 3 / 2 + 8);
    char buf[4096];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(c.cd, &src, &left, &dst, &room);
        out.append(buf, dst - buf);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // Invalid or incomplete input: replace one character and go on.
            out.append(replacement);
            size_t skip = 1;
            if (cp932_source) {
                if (is_lead_byte(static_cast<unsigned char>(*src)) && left >= 2) skip = 2;
            } else {
                unsigned char b = static_cast<unsigned char>(*src);
                if (b >= 0xF0) skip = 4;
                else if (b >= 0xE0) skip = 3;
                else if (b >= 0xC0) skip = 2;
                if (skip > left) skip = left;
                // Do not swallow ASCII that follows a broken sequence.
                for (size_t i = 1; i < skip; ++i)
                    if ((static_cast<unsigned char>(src[i]) & 0xC0) != 0x80) { skip = i; break; }
            }
            src += skip;
            left -= skip;
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

// Carried bytes: F9 xx stands for the byte xx (80 to FC), F8 80 for a
// backslash and F8 81 to 83 for FD to FF. Second bytes of 80 and above, so
// a carried character never holds an ASCII byte. The suite's own texts
// never use these rows.
void carry(std::string& out, unsigned char b) {
    if (b >= 0x80 && b <= 0xFC) {
        out += '\xF9';
        out += static_cast<char>(b);
    } else {
        out += '\xF8';
        out += static_cast<char>(b == 0x5C ? 0x80 : 0x80 + (b - 0xFC));
    }
}

// The Unicode characters CP932 maps onto the carried codes (U+E61F to
// U+E622, U+E6DB to U+E757): as CP932 they would read as carried bytes.
bool stands_for_carried(char32_t c) { return (c >= 0xE61F && c <= 0xE622) || (c >= 0xE6DB && c <= 0xE757); }

// Length of the well-formed UTF-8 character at s[i], 0 when it is none
// (a stray byte, an overlong or cut sequence, a surrogate).
size_t utf8_length(std::string_view s, size_t i, char32_t& c) {
    auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = at(i);
    // The second byte's range rules out overlong forms, surrogates and
    // characters past U+10FFFF.
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size() || at(i + 1) < lo || at(i + 1) > hi) return 0;
    c = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (at(i + k) & 0x3F);
    }
    return n;
}

}  // namespace

bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        char32_t ch = 0;
        const size_t n = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : utf8_length(s, i, ch);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

int carried_byte(const char* p, const char* end) {
    if (end - p < 2) return -1;
    const auto lead = static_cast<unsigned char>(p[0]), second = static_cast<unsigned char>(p[1]);
    if (lead == 0xF9 && second >= 0x80 && second <= 0xFC) return second;
    if (lead == 0xF8 && second >= 0x80 && second <= 0x83) return second == 0x80 ? 0x5C : 0xFC + (second - 0x80);
    return -1;
}

std::string cp932_to_utf8(std::string_view cp932) {
    static Converter c("UTF-8", "CP932");
    if (cp932.find_first_of("\xF8\xF9") == std::string_view::npos) return convert(c, cp932, "\xEF\xBF\xBD", true);
    std::string out;
    size_t run = 0;
    const char* end = cp932.data() + cp932.size();
    for (size_t i = 0; i < cp932.size();) {
        const int b = carried_byte(cp932.data() + i, end);
        if (b < 0) {
            i += static_cast<size_t>(char_len(cp932.data() + i, end));
            continue;
        }
        out += convert(c, cp932.substr(run, i - run), "\xEF\xBF\xBD", true);
        out += static_cast<char>(b);
        i += 2;
        run = i;
    }
    return out + convert(c, cp932.substr(run), "\xEF\xBF\xBD", true);
}

std::string utf8_to_cp932(std::string_view utf8) {
    static Converter c("CP932", "UTF-8");
    // Every character that could stand for a carried byte starts with EE.
    if (utf8.find('\xEE') == std::string_view::npos) return convert(c, utf8, "?", false);
    std::string out;
    size_t run = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        char32_t ch = 0;
        if (utf8[i] != '\xEE' || utf8_length(utf8, i, ch) != 3 || !stands_for_carried(ch)) continue;
        out += convert(c, utf8.substr(run, i - run), "?", false);
        out += '?';
        run = i + 3;
        i += 2;
    }
    return out + convert(c, utf8.substr(run), "?", false);
}

std::string keep_as_cp932(std::string_view bytes, Keep how) {
    if (how == Keep::typed) {
        // Mostly text CP932 holds: one conversion, unless it left a '?' of
        // its own.
        std::string plain = utf8_to_cp932(bytes);
        if (std::count(plain.begin(), plain.end(), '?') == std::count(bytes.begin(), bytes.end(), '?')) return plain;
    }
    std::string out;
    out.reserve(bytes.size() + 8);
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            if (b == 0x5C && how == Keep::file_name) carry(out, b);
            else out += static_cast<char>(b);
            ++i;
            continue;
        }
        char32_t ch = 0;
        const size_t n = utf8_length(bytes, i, ch);
        if (n == 0) {
            carry(out, b);
            ++i;
            continue;
        }
        const std::string_view one = bytes.substr(i, n);
        // CP932 takes 〜 and ～ both as 81 60, which reads back as ～: only a
        // character that comes back as itself is kept as CP932, unless the
        // text is typed.
        const std::string c = stands_for_carried(ch) ? std::string("?") : utf8_to_cp932(one);
        if (c != "?" && (how == Keep::typed || cp932_to_utf8(c) == one)) out += c;
        else
            for (char x : one) carry(out, static_cast<unsigned char>(x));
        i += n;
    }
    return out;
}

}  // namespace win
