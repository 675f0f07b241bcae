// Fixed-width fields and text helpers.
#include "tfbase/fields.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "win/text.h"

namespace {

// Reads through a fixed working buffer, as the record readers always have.
constexpr int kWork = 1024;

// Copies up to the first NUL, at most n bytes and never more than 1023, so the field itself needs
// no terminator. Returns the length copied.
int copy_field(char (&work)[kWork], const char* field, int n) {
    if (!field || n <= 0) {
        work[0] = '\0';
        return 0;
    }
    if (n > kWork - 1) n = kWork - 1;
    size_t len = strnlen(field, static_cast<size_t>(n));
    std::memcpy(work, field, len);
    work[len] = '\0';
    return static_cast<int>(len);
}

}  // namespace

// Copies exactly n bytes, NULs included, and adds a terminator: dest needs n + 1 bytes.
char* buf2str(char* dest, const char* src, int n) {
    if (n < 0) n = 0;
    if (n > 0) std::memcpy(dest, src, static_cast<size_t>(n));
    dest[n] = '\0';
    return dest;
}

// strtol over the field's first bytes (up to a NUL, at most the working
// buffer's), clamped to int; worked out in place, since the evaluator reads
// millions of fields.
int mui(const char* field, int n) {
    if (!field || n <= 0) return 0;
    if (n > kWork - 1) n = kWork - 1;
    const char* p = field;
    const char* end = field + n;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // Digits are taken only while v still fits an int, so v stays below 22 thousand million and
    // can't overflow. Reading stops at the first other character: "12a" gives 12.
    long long v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        if (v <= INT_MAX) v = v * 10 + (*p - '0');  // past int it only clamps
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// strtod needs a terminated string, hence the copy. A field without a leading number gives 0.
double muf(const char* field, int n) {
    char work[kWork];
    copy_field(work, field, n);
    return std::strtod(work, nullptr);
}

// Fills the whole width and writes no terminator. "42" with pad '0' and width 5 becomes "00042"
// when right is set, otherwise "42000". Text that is too long keeps its first bytes in both cases.
char* str2buf_ex(char* dest, const char* text, char pad, int right, int width) {
    if (width <= 0) return dest;
    std::memset(dest, static_cast<unsigned char>(pad), static_cast<size_t>(width));
    size_t len = text ? strnlen(text, static_cast<size_t>(width)) : 0;
    if (len) std::memcpy(right ? dest + (width - len) : dest, text, len);
    return dest;
}

// Removes single-byte spaces and the two-byte character 0x81 0x40, in place. Stepping by whole
// characters keeps the second byte of another character from being tested by itself.
char* del_space(char* text) {
    if (!text) return text;
    char* out = text;
    for (const char* p = text; *p;) {
        int len = win::char_len(p);
        if (len == 2) {
            if (!(static_cast<unsigned char>(p[0]) == 0x81 && static_cast<unsigned char>(p[1]) == 0x40)) {
                *out++ = p[0];
                *out++ = p[1];
            }
        } else if (*p != ' ') {
            *out++ = *p;
        }
        p += len;
    }
    *out = '\0';
    return text;
}

char* del_tspace(char* text) {
    if (!text) return text;
    for (size_t n = std::strlen(text); n > 0 && text[n - 1] == ' '; --n) text[n - 1] = '\0';
    return text;
}

// Takes off one line end at most: "ab\r\n" becomes "ab", but "ab\n\n" keeps its first newline.
char* chop(char* text) {
    if (!text) return text;
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n') text[--n] = '\0';
    if (n > 0 && text[n - 1] == '\r') text[--n] = '\0';
    return text;
}

// Cuts text in place and fills cells of width bytes. A run of delimiters counts as one, so "a,,b"
// gives two fields. Cells beyond the last field stay untouched.
void split(const char* delims, int max, char* text, void* items, int width) {
    if (max <= 0 || !text || !delims || !items || width <= 0) return;
    // The test of *p comes first because strchr also finds the terminating NUL.
    auto is_delim = [&](const char* p) { return *p && std::strchr(delims, *p) && win::char_len(p) == 1; };
    char* p = text;
    for (int i = 0; i < max; ++i) {
        while (is_delim(p)) ++p;
        if (!*p) return;
        char* start = p;
        while (*p && !is_delim(p)) p += win::char_len(p);
        if (*p) *p++ = '\0';
        size_t len = std::strlen(start);
        // A field that doesn't fit with its NUL is not copied, yet it uses up its cell.
        if (len < static_cast<size_t>(width))
            std::memcpy(static_cast<char*>(items) + static_cast<std::ptrdiff_t>(i) * width, start, len + 1);
    }
}

// Moves the first word out of text and closes the gap: "a=1" split at '=' gives "a" and leaves
// "1". Without a delimiter the whole text is the word and nothing remains.
void splitword(char* word, int size, char* text, char delim) {
    if (!text) {
        if (word && size > 0) word[0] = '\0';
        return;
    }
    char* start = text;
    while (*start == ' ') ++start;
    char* p = start;
    while (*p && !(*p == delim && win::char_len(p) == 1)) p += win::char_len(p);
    // What does not fit is dropped: the word is cut, never overrun, and
    // never inside a character.
    size_t room = size > 0 ? static_cast<size_t>(size - 1) : 0;
    size_t kept = win::whole_chars(std::string_view(start, static_cast<size_t>(p - start)), room);
    if (kept) std::memcpy(word, start, kept);
    if (size > 0) word[kept] = '\0';
    if (!*start) return;
    if (*p) ++p;  // p is at the delimiter
    while (*p == ' ') ++p;
    // The rest moves to start, not to text, so spaces in front of the word remain. The ranges
    // overlap, which memmove allows.
    std::memmove(start, p, std::strlen(p) + 1);
}

void splitword(char* word, char* text, char delim) {
    // The whole word always fits in strlen(text) + 1 bytes.
    int size = text ? static_cast<int>(std::strlen(text) + 1) : 1;
    splitword(word, size, text, delim);
}

// Copies one line with its newline, or n bytes if the line is longer, so buf needs n + 1 bytes.
// Returns where to go on, and null at the end of the text.
char* getline(char* buf, int n, char* pos) {
    if (!pos || !*pos) return nullptr;
    if (n <= 0) {
        buf[0] = '\0';
        return pos;
    }
    int i = 0;
    while (i < n && *pos) {
        char c = *pos++;
        buf[i++] = c;
        if (c == '\n') break;
    }
    buf[i] = '\0';
    return pos;
}

// A single digit becomes two bytes, 3 for example 0x82 0x52. Other numbers are written plainly and
// need up to 12 bytes, as "-2147483648" does with its NUL.
void n2zn(char* dest, int number) {
    if (number >= 0 && number <= 9) {
        dest[0] = '\x82';
        dest[1] = static_cast<char>(0x4F + number);
        dest[2] = '\0';
    } else {
        std::snprintf(dest, 12, "%d", number);
    }
}

// Skips whatever is not a digit, signs included: "1,234" gives 1234 and "-5" gives 5.
int __atoi(const char* text) {
    if (!text) return 0;
    int v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') continue;
        int d = *p - '0';
        // Tests before multiplying: 214748364 followed by 7 is exactly INT_MAX, followed by 8 it
        // is clamped, and it stays clamped.
        v = v > (INT_MAX - d) / 10 ? INT_MAX : v * 10 + d;
    }
    return v;
}
