// Command strings and URL unescaping.
#include "tfbase/command.h"

#include <cstring>
#include <memory>
#include <new>

#include "tfbase/fields.h"
#include "win/text.h"

namespace {

constexpr int kTerm = 128;  // a term, a key and a value each hold 127 bytes

void upper_ascii(char* s) {
    // Letters only at character starts: "a" to "z" are also second bytes.
    for (char* p = s; *p; p += win::char_len(p))
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

// Copies src into dest[kTerm], cut at 127 bytes on a character boundary.
void copy_cut(char* dest, const char* src) {
    size_t n = win::whole_chars(src, kTerm - 1);
    std::memcpy(dest, src, n);
    dest[n] = '\0';
}

int hex_digit(char c) {
    // Not validated: 'A' and above are read as letters, as the callers expect.
    auto b = static_cast<unsigned char>(c);
    return b >= 'A' ? (b & 0xDF) - 'A' + 10 : b - '0';
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

char* get_command_val(CommandEntry* list, const char* key, int count) {
    if (!list || !key || count < 1) return nullptr;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(list[i].key, key) == 0) return list[i].value;
    return nullptr;
}

int perse_command(CommandEntry* list, int capacity, const char* text) {
    if (!text || !*text) return 0;
    const size_t len = std::strlen(text);
    std::unique_ptr<char[]> work(new (std::nothrow) char[len + 1]);
    if (!work) return -1;
    std::memcpy(work.get(), text, len + 1);

    int count = 0;
    char term[kTerm];
    char key[kTerm];
    // Spaces left in front of a taken word would otherwise be taken forever.
    while (work[std::strspn(work.get(), " ")] != '\0') {
        splitword(term, kTerm, work.get(), '&');
        splitword(key, kTerm, term, '=');
        upper_ascii(key);
        char* value = term;  // what splitword left of the term
        if (char* found = get_command_val(list, key, count)) {
            size_t have = std::strlen(found);
            size_t add = std::strlen(value);
            if (have + 1 + add <= kTerm - 1) {
                found[have] = ':';
                std::memcpy(found + have + 1, value, add + 1);
            }
        } else if (list && count < capacity) {
            copy_cut(list[count].key, key);
            copy_cut(list[count].value, value);
            ++count;
        }
    }
    return count;
}

int perse_command(CommandEntry* list, const char* text) {
    return perse_command(list, kCommandListEntries, text);
}

char x2c(const char* text, int len) {
    if (!text || len <= 0 || !text[0]) return 0;
    int hi = hex_digit(text[0]);
    int lo = len >= 2 && text[1] ? hex_digit(text[1]) : 0;
    return static_cast<char>((hi * 16 + lo) & 0xFF);
}

char x2c(const char* text) { return x2c(text, 2); }

void unescape_url(char* text, int size) {
    if (!text || size <= 0) return;
    int in = 0;
    int out = 0;
    while (in < size && text[in]) {
        if (text[in] == '%' && in + 2 < size && is_hex(text[in + 1]) && is_hex(text[in + 2])) {
            text[out++] = x2c(text + in + 1);
            in += 3;
        } else {
            text[out++] = text[in] == '+' ? ' ' : text[in];
            ++in;
        }
    }
    if (out < size) text[out] = '\0';
    else text[size - 1] = '\0';
}

void unescape_url(char* text) {
    if (!text) return;
    unescape_url(text, static_cast<int>(std::strlen(text) + 1));
}
