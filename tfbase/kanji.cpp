/*
 * Converts texts between CP932, ISO-2022-JP, EUC-JP and base64 mail words, and judges which
 * encoding a buffer holds. Except for the base64 decoder, the converters walk a NUL-terminated
 * source and write through Out, which stops at the destination's limit without splitting a
 * character. JIS row and cell codes link the encodings: most characters are moved by arithmetic,
 * while tables or iconv serve the extension characters. jis2base64 takes text that is already
 * ISO-2022-JP, so CP932 text goes through sjis2jis first. The sniffers take a length instead of a
 * terminator, and getcode combines chk1st, chksjis and chkeuc into one verdict.
 */
#include "tfbase/kanji.h"

#include "win/text.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using uchar = unsigned char;

constexpr char kEsc = 0x1B;
constexpr std::uint16_t kJisGeta = 0x222E;   // 〓 in JIS X 0208
constexpr std::uint16_t kSjisGeta = 0x81AC;  // 〓 in CP932
// Size passed by the forms that take none. At a quarter of the size_t range, the sum in Out::put
// has room to spare and does not wrap round to a small number that would pass the limit test.
constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1) / 4;

// Bounded writer. `reserve` keeps room for bytes that must still follow (the
// ESC ( B that closes a JIS run), so a cut output is always well formed.
class Out {
public:
    // One byte of size is held back for the terminator, so cap_ counts text bytes only. With size
    // 0 every non-empty put is refused and finish writes nothing.
    Out(char* d, std::size_t size) : d_(d), size_(size), cap_(size ? size - 1 : 0) {}
    bool put(const void* s, std::size_t k, std::size_t reserve = 0) {
        // full_ stays set: after one refused piece a shorter one that would still fit is refused
        // too, so no character goes missing from the middle of the output. With cap_ 9, n_ 4, k 2
        // and reserve 3 the sum is 9 and the piece goes in; with n_ 5 nothing of it is written.
        if (full_ || n_ + k + reserve > cap_) {
            full_ = true;
            return false;
        }
        std::memcpy(d_ + n_, s, k);
        n_ += k;
        return true;
    }
    bool put(char c, std::size_t reserve = 0) { return put(&c, 1, reserve); }
    // High byte first, and both bytes or neither, so a full buffer never ends in half a character.
    bool put2(std::uint16_t code, std::size_t reserve = 0) {
        char b[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        return put(b, 2, reserve);
    }
    // Bytes whose room was reserved earlier.
    void put_reserved(const void* s, std::size_t k) {
        // There is no limit test here: an earlier put must have reserved these k bytes. It works
        // even when full_ is set, which is how a cut JIS run still gets its closing escape.
        std::memcpy(d_ + n_, s, k);
        n_ += k;
    }
    bool full() const { return full_; }
    std::size_t len() const { return n_; }
    char* finish() {
        if (size_) d_[n_] = '\0';
        return d_;
    }

private:
    char* d_;
    std::size_t size_, cap_, n_ = 0;
    bool full_ = false;
};

bool in(uchar c, uchar lo, uchar hi) { return c >= lo && c <= hi; }

// JIS X 0208 <-> Shift-JIS by the standard arithmetic; 0 when out of range.
std::uint16_t jis_to_sjis(uchar j1, uchar j2) {
    if (!in(j1, 0x21, 0x7E) || !in(j2, 0x21, 0x7E)) return 0;
    // Two JIS rows share one lead byte, hence the halving. For 0x2422 the lead is (3 >> 1) + 0x81
    // = 0x82; row 0x24 is even, so the trail is 0x22 + 0x7E = 0xA0 and the result is 0x82A0.
    unsigned s1 = ((j1 - 0x21u) >> 1) + 0x81;
    // 0xA0-0xDF is stepped over because CP932 keeps single-byte katakana there; the lead after
    // 0x9F is 0xE0.
    if (s1 > 0x9F) s1 += 0x40;
    // Odd rows fill trails 0x40-0x9E and even rows 0x9F-0xFC. The extra step from cell 0x60 on
    // keeps 0x7F out of the trails: 0x5F gives 0x7E, 0x60 gives 0x80.
    unsigned s2 = (j1 & 1) ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7Eu;
    return static_cast<std::uint16_t>(s1 << 8 | s2);
}

// Inverse of jis_to_sjis. For 0x82A0 the lead gives 1 * 2 + 0x21 = 0x23; a trail from 0x9F on
// means the second row of the pair, so the row becomes 0x24 and the cell 0xA0 - 0x7E = 0x22. Leads
// from 0xF0 on give 0, as their rows would lie beyond 0x7E.
std::uint16_t sjis_pair_to_jis_plain(uchar s1, uchar s2) {
    if (!(in(s1, 0x81, 0x9F) || in(s1, 0xE0, 0xEF)) || !win::is_trail_byte(s2)) return 0;
    unsigned j1 = (s1 >= 0xE0 ? s1 - 0xC1u : s1 - 0x81u) * 2 + 0x21;
    unsigned j2;
    if (s2 >= 0x9F) {
        ++j1;
        j2 = s2 - 0x7Eu;
    } else {
        j2 = s2 - (s2 >= 0x80 ? 0x20u : 0x1Fu);
    }
    return static_cast<std::uint16_t>(j1 << 8 | j2);
}

// The IBM extension rows (0xFA40-0xFC4B) have no JIS form; each of their
// characters also sits in JIS X 0208, NEC row 13 or the NEC-selected rows,
// which JIS carries. The table is read off the CP932 converter once.
std::uint16_t ibm_to_nec(uchar s1, uchar s2) {
    // Filled on the first call, once even when threads race for it, and only read afterwards. The
    // index is (lead - 0xFA) * 256 + trail; an entry left at 0 means that no equivalent was found.
    static const std::array<std::uint16_t, 3 * 256> table = [] {
        std::array<std::uint16_t, 3 * 256> t{};
        std::map<std::string, std::uint16_t> by_char;
        auto add_row = [&](unsigned lead) {
            for (unsigned tr = 0x40; tr <= 0xFC; ++tr) {
                if (tr == 0x7F) continue;
                char b[2] = {static_cast<char>(lead), static_cast<char>(tr)};
                std::string u = win::cp932_to_utf8(std::string_view(b, 2));
                // U+FFFD is what an unassigned cell turns into. Stored as a key, it would make
                // unassigned IBM cells match an unrelated code.
                if (u != "\xEF\xBF\xBD") by_char[u] = static_cast<std::uint16_t>(lead << 8 | tr);
            }
        };
        // Later rows win: JIS X 0208 first, then NEC row 13, then NEC-selected.
        add_row(0xEE);
        add_row(0xED);
        add_row(0x87);
        add_row(0x81);
        for (unsigned lead = 0xFA; lead <= 0xFC; ++lead)
            for (unsigned tr = 0x40; tr <= 0xFC; ++tr) {
                char b[2] = {static_cast<char>(lead), static_cast<char>(tr)};
                auto it = by_char.find(win::cp932_to_utf8(std::string_view(b, 2)));
                if (it != by_char.end()) t[(lead - 0xFA) * 256 + tr] = it->second;
            }
        return t;
    }();
    if (!in(s1, 0xFA, 0xFC)) return 0;
    return table[(s1 - 0xFA) * 256 + s2];
}

std::uint16_t sjis_pair_to_jis(uchar s1, uchar s2) {
    // IBM codes are exchanged for their equivalent first, since the plain arithmetic refuses these
    // leads.
    if (in(s1, 0xFA, 0xFC)) {
        std::uint16_t nec = ibm_to_nec(s1, s2);
        if (!nec) return 0;
        s1 = static_cast<uchar>(nec >> 8);
        s2 = static_cast<uchar>(nec & 0xFF);
    }
    return sjis_pair_to_jis_plain(s1, s2);
}

// Half-width katakana 0xA1-0xDF as full-width CP932 characters.
constexpr char kFullKana[] =
    "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
    "ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
static_assert(sizeof kFullKana == 63 * 2 + 1, "one full-width character per half-width one");

// The full-width JIS code of the half-width katakana at p, folding a following
// voiced or semi-voiced mark into it; *used gets 1 or 2.
std::uint16_t half_kana_to_jis(const uchar* p, int* used) {
    // Two bytes per entry: 0xB6 is entry 21, so bytes 42 and 43 give カ, 0x834A. Looking at p[1] is
    // fine on the last character too, as the terminator matches neither mark.
    uchar c = p[0];
    unsigned sj = static_cast<uchar>(kFullKana[(c - 0xA1) * 2]) << 8 |
                  static_cast<uchar>(kFullKana[(c - 0xA1) * 2 + 1]);
    *used = 1;
    // In these two ranges CP932 puts the voiced form right after the plain one, and in the ハ group
    // the semi-voiced one after that: ハ 0x836E, バ 0x836F, パ 0x8370. Hence the steps of 1 and 2
    // below. Other characters leave the mark to be converted by itself.
    bool ka_to = in(c, 0xB6, 0xC4), ha_ho = in(c, 0xCA, 0xCE);
    if (p[1] == 0xDE && (ka_to || ha_ho)) {
        sj += 1;
        *used = 2;
    } else if (p[1] == 0xDE && c == 0xB3) {
        // ヴ does not follow ウ in the code table, so adding 1 would give another character.
        sj = 0x8394;  // ヴ
        *used = 2;
    } else if (p[1] == 0xDF && ha_ho) {
        sj += 2;
        *used = 2;
    }
    return sjis_pair_to_jis(static_cast<uchar>(sj >> 8), static_cast<uchar>(sj & 0xFF));
}

constexpr char kToJis[] = {kEsc, '$', 'B'};
constexpr char kToAscii[] = {kEsc, '(', 'B'};

// One three-byte EUC-JP character (JIS X 0212 plane, where EUC-JP pages put
// the IBM extension kanji) as CP932; 0 when CP932 has no such character.
std::uint16_t euc3_to_sjis(const uchar* p) {
    // All calls share one converter, and a descriptor must not be used by two threads at once. A
    // failed open is remembered as well: each later call then gives 0, which euc2sjis turns into
    // 〓.
    static std::mutex mu;
    static iconv_t cd = iconv_open("CP932", "EUC-JP-MS");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    std::lock_guard lock(mu);
    // Puts the converter back into its initial state, so that a character that failed earlier
    // cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in_buf[3] = {static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2])};
    char out_buf[8];
    char* ip = in_buf;
    char* op = out_buf;
    std::size_t il = 3, ol = sizeof out_buf;
    // The count must be exactly two bytes, because the callers store the result as a lead and
    // trail pair.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || op - out_buf != 2)
        return 0;
    return static_cast<std::uint16_t>(static_cast<uchar>(out_buf[0]) << 8 |
                                      static_cast<uchar>(out_buf[1]));
}

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kWordHead[] = "=?ISO-2022-JP?B?";
constexpr std::size_t kWordMax = 75;
// 42 bytes are 14 full base64 groups without padding. One more byte would start a fifteenth group
// and make 78 characters, over kWordMax.
constexpr std::size_t kChunkMax = 42;  // 16 + 4 * 14 + 2 = 74 characters

std::string encoded_word(const std::string& bytes) {
    std::string w = kWordHead;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = static_cast<uchar>(bytes[i]) << 16 | static_cast<uchar>(bytes[i + 1]) << 8 |
                     static_cast<uchar>(bytes[i + 2]);
        w += kB64[v >> 18 & 63];
        w += kB64[v >> 12 & 63];
        w += kB64[v >> 6 & 63];
        w += kB64[v & 63];
    }
    // One byte left over gives two characters and "==", two bytes give three and "=": "AB" ends as
    // "QUI=".
    if (std::size_t rest = bytes.size() - i) {
        unsigned v = static_cast<uchar>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<uchar>(bytes[i + 1]) << 8;
        w += kB64[v >> 18 & 63];
        w += kB64[v >> 12 & 63];
        w += rest == 2 ? kB64[v >> 6 & 63] : '=';
        w += '=';
    }
    w += "?=";
    return w;
}

// Cuts an ISO-2022-JP text into pieces of at most kChunkMax bytes, never
// inside a character or an escape sequence. Each piece starts in the mode it
// needs (repeating the designation) and ends in ASCII mode.
std::vector<std::string> jis_chunks(const char* src) {
    const std::string ascii(kToAscii, 3);
    std::vector<std::string> chunks;
    auto p = reinterpret_cast<const uchar*>(src);
    // mode follows the escapes read, chunk_mode those written. Keeping them apart drops redundant
    // escapes and lets a new chunk repeat the one it needs.
    std::string mode = ascii;  // designation in force in the source
    bool two_byte = false;
    std::string chunk, chunk_mode = ascii;  // chunk_mode: in force at the chunk's end
    // Ends the piece in ASCII mode and resets chunk_mode, so the next character that is not ASCII
    // writes its designation again.
    auto close = [&] {
        if (chunk_mode != ascii) chunk += ascii;
        chunks.push_back(chunk);
        chunk.clear();
        chunk_mode = ascii;
    };
    while (*p) {
        // The tests run left to right and stop at the first mismatch, so a text ending just after
        // ESC is not read past its terminator.
        if (p[0] == kEsc && ((p[1] == '$' && (p[2] == '@' || p[2] == 'B')) ||
                             (p[1] == '(' && (p[2] == 'B' || p[2] == 'J' || p[2] == 'I')))) {
            mode.assign(reinterpret_cast<const char*>(p), 3);
            two_byte = p[1] == '$';
            p += 3;
            continue;  // written before the next character that needs it
        }
        // A two-byte character counts as one unit so that no cut falls inside it. Control
        // characters within a run, and a first byte directly before the terminator, go as single
        // bytes.
        std::size_t len = two_byte && in(p[0], 0x21, 0x7E) && p[1] ? 2 : 1;
        // Room for a possible mode change, the character itself and the escape that close will
        // add. A run of two-byte characters therefore fits 18 of them: 3 + 36 + 3 = 42.
        auto need = [&] {
            return (chunk_mode != mode ? 3 : 0) + len + (mode != ascii ? 3 : 0);
        };
        // An empty chunk is not closed, which would only produce an empty word.
        if (!chunk.empty() && chunk.size() + need() > kChunkMax) close();
        if (chunk_mode != mode) {
            chunk += mode;
            chunk_mode = mode;
        }
        chunk.append(reinterpret_cast<const char*>(p), len);
        p += len;
    }
    // A source with nothing but escapes still yields one empty chunk, so the caller gets at least
    // one word.
    if (!chunk.empty() || chunks.empty()) close();
    return chunks;
}

}  // namespace

// Opens a JIS run at the first two-byte character and closes it before the next single-byte one.
// Half-width katakana become full-width on the way, so two source bytes can merge into one
// character.
char* sjis2jis(char* dst, const char* src, std::size_t size) {
    Out o(dst, size);
    auto p = reinterpret_cast<const uchar*>(src);
    const auto* start = p;
    bool jis = false;
    while (*p) {
        uchar c = *p;
        std::uint16_t code = 0;
        int used = 1;
        bool two = true;
        if (win::is_lead_byte(c)) {
            if (win::is_trail_byte(p[1])) {
                code = sjis_pair_to_jis(c, p[1]);
                used = 2;
            }
            // For a broken lead byte used is still 1, so the byte after it is converted by itself
            // and a terminator there is not skipped.
            if (!code) code = kJisGeta;  // no JIS form, or a broken lead byte
        } else if (in(c, 0xA1, 0xDF)) {
            code = half_kana_to_jis(p, &used);
        } else {
            two = false;
        }
        if (two) {
            if (!jis) {
                // The run is opened only if one character and the closing escape fit as well;
                // otherwise a cut text could end in an empty run.
                if (!o.put(kToJis, 3, 2 + 3)) break;
                jis = true;
            }
            // Each character keeps 3 bytes free for the closing escape, which put_reserved relies
            // on both in the loop and after it.
            if (!o.put2(code, 3)) break;
            p += used;
            continue;
        }
        if (jis) {
            o.put_reserved(kToAscii, 3);
            jis = false;
        }
        // A bare line feed becomes CR LF, while the line feed of an existing pair is copied as it
        // is. The start test keeps p[-1] inside the text.
        if (c == '\n' && (p == start || p[-1] != '\r')) {
            if (!o.put("\r\n", 2)) break;
        } else if (!o.put(static_cast<char>(c))) {
            break;
        }
        ++p;
    }
    // Also reached when the buffer filled up in the middle of a run: the reserved bytes bring the
    // cut text back to ASCII mode.
    if (jis) o.put_reserved(kToAscii, 3);
    return o.finish();
}

// Switches mode on ESC $ B and ESC ( B only; other escapes are copied like ordinary bytes. Unlike
// jis2sjis_str it also completes bare line feeds to CR LF.
char* jis2sjis(char* dst, const char* src, std::size_t size) {
    Out o(dst, size);
    auto p = reinterpret_cast<const uchar*>(src);
    const auto* start = p;
    bool jis = false;
    while (*p && !o.full()) {
        uchar c = *p;
        if (c == kEsc && p[1] == '$' && p[2] == 'B') {
            jis = true;
            p += 3;
        } else if (c == kEsc && p[1] == '(' && p[2] == 'B') {
            jis = false;
            p += 3;
        } else if (jis && in(c, 0x21, 0x7E)) {
            // A first byte without its second is dropped; stepping on by 2 would jump over the
            // terminator.
            if (!p[1]) break;
            std::uint16_t s = jis_to_sjis(c, p[1]);
            o.put2(s ? s : kSjisGeta);
            p += 2;
        } else {
            if (c == '\n' && (p == start || p[-1] != '\r'))
                o.put("\r\n", 2);
            else
                o.put(static_cast<char>(c));
            ++p;
        }
    }
    return o.finish();
}

char* jis2sjis_str(char* dst, const char* src, std::size_t size) {
    enum { Ascii, Kanji, Kana } mode = Ascii;
    Out o(dst, size);
    auto p = reinterpret_cast<const uchar*>(src);
    while (*p && !o.full()) {
        uchar c = *p;
        if (c == kEsc) {
            if (p[1] == '$' && (p[2] == '@' || p[2] == 'B')) {
                mode = Kanji;
            } else if (p[1] == '(' && (p[2] == 'B' || p[2] == 'J')) {
                mode = Ascii;
            } else if (p[1] == '(' && p[2] == 'I') {
                mode = Kana;
            } else {
                break;  // unknown escape: the text ends here
            }
            p += 3;
        } else if (mode == Kanji && in(c, 0x21, 0x7E)) {
            if (!p[1]) break;
            std::uint16_t s = jis_to_sjis(c, p[1]);
            o.put2(s ? s : kSjisGeta);
            p += 2;
        } else if (mode == Kana && in(c, 0x21, 0x5F)) {
            o.put(static_cast<char>(c | 0x80));  // CP932 half-width katakana
            ++p;
        } else {
            o.put(static_cast<char>(c));
            ++p;
        }
    }
    return o.finish();
}

char* euc2sjis(char* dst, const char* src, std::size_t size) {
    Out o(dst, size);
    auto p = reinterpret_cast<const uchar*>(src);
    while (*p && !o.full()) {
        uchar c = *p;
        if (c < 0x80) {
            if (c == '\n')
                o.put("\r\n", 2);
            else
                o.put(static_cast<char>(c));
            ++p;
            continue;
        }
        uchar t = p[1];
        if (!t) break;  // a lone first byte at the end is dropped
        if (c == 0x8E && in(t, 0xA1, 0xDF)) {
            o.put(static_cast<char>(t));  // half-width katakana
            p += 2;
        } else if (c == 0x8F && in(t, 0xA1, 0xFE) && in(p[2], 0xA1, 0xFE)) {
            std::uint16_t s = euc3_to_sjis(p);
            o.put2(s ? s : kSjisGeta);
            p += 3;
        } else if (in(c, 0xA1, 0xFE) && in(t, 0xA1, 0xFE)) {
            // EUC-JP is the JIS code with the top bit of both bytes set: 0xA4A2 becomes 0x2422 and
            // then 0x82A0. Both bytes are in range here, so the result is never 0.
            o.put2(jis_to_sjis(c & 0x7F, t & 0x7F));
            p += 2;
        } else {
            // Not EUC-JP: mark it and go on at the next byte, which may be a
            // line end or ASCII worth keeping.
            o.put2(kSjisGeta);
            ++p;
        }
    }
    return o.finish();
}

// Writes the text as one or more encoded words. Each word decodes by itself, since jis_chunks
// starts and ends every piece in ASCII mode.
char* jis2base64(char* dst, const char* src, std::size_t size) {
    Out o(dst, size);
    std::size_t n = std::strlen(src);
    std::vector<std::string> words;
    // The base64 length is rounded up to whole groups: 42 bytes give 16 + 56 + 2 = 74 and stay in
    // one word, 43 give 78 and are split.
    if (std::strlen(kWordHead) + (n + 2) / 3 * 4 + 2 <= kWordMax)
        words.push_back(encoded_word(std::string(src, n)));  // fits as it stands
    else
        for (const auto& c : jis_chunks(src)) words.push_back(encoded_word(c));
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Words after the first go on a continuation line, a line break followed by a space, as
        // mail headers are folded. The break belongs to the word's piece, so a full buffer does
        // not leave a dangling one.
        std::string w = i ? "\r\n " + words[i] : words[i];
        if (!o.put(w.data(), w.size())) break;  // only whole words
    }
    return o.finish();
}

namespace {

int b64_value(uchar c) {
    if (in(c, 'A', 'Z')) return c - 'A';
    if (in(c, 'a', 'z')) return c - 'a' + 26;
    if (in(c, '0', '9')) return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

// Decodes in groups of four characters. "=" has the value 0 like other characters outside the
// alphabet, so padding comes out as zero bytes: "QUI=" gives 0x41, 0x42, 0x00.
char* base64_decode(char* dst, const char* src, std::size_t size, bool terminate) {
    auto p = reinterpret_cast<const uchar*>(src);
    std::size_t n = 0;
    while (*p) {
        int k = 1;
        while (k < 4 && p[k]) ++k;
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) v = v << 6 | (i < k ? b64_value(p[i]) : 0);
        uchar bytes[3] = {static_cast<uchar>(v >> 16), static_cast<uchar>(v >> 8),
                          static_cast<uchar>(v)};
        // k characters carry k - 1 whole bytes: a last group cut to three characters gives two
        // bytes, and a single character gives none.
        for (int i = 0; i < k - 1; ++i) {
            if (n >= size) return dst;
            dst[n++] = static_cast<char>(bytes[i]);
        }
        p += k;
    }
    if (terminate && n < size) dst[n] = '\0';
    return dst;
}

}  // namespace

char* sjis2jis(char* dst, const char* src) { return sjis2jis(dst, src, kUnbounded); }
char* jis2sjis(char* dst, const char* src) { return jis2sjis(dst, src, kUnbounded); }
char* jis2sjis_str(char* dst, const char* src) { return jis2sjis_str(dst, src, kUnbounded); }
char* euc2sjis(char* dst, const char* src) { return euc2sjis(dst, src, kUnbounded); }
char* jis2base64(char* dst, const char* src) { return jis2base64(dst, src, kUnbounded); }
// No terminator is added here; the form with a size asks for one.
char* base64_2jis(char* dst, const char* src) { return base64_decode(dst, src, kUnbounded, false); }
char* base64_2jis(char* dst, const char* src, std::size_t size) {
    return base64_decode(dst, src, size, true);
}

// ---- sniffers ----

namespace {

// Printable ASCII and the controls from bell to carriage return. ESC and DEL are left out, so an
// escape sequence does not pass as plain text.
constexpr bool text_ascii(uchar c) { return (c >= 0x07 && c <= 0x0D) || (c >= 0x20 && c <= 0x7E); }

// The caller has already found ESC at i. A sequence cut off by the buffer's end counts as unknown.
bool known_escape(const uchar* b, int i, int len) {
    if (i + 2 >= len) return false;
    uchar a = b[i + 1], c = b[i + 2];
    return (a == '$' && (c == '@' || c == 'B')) || (a == '(' && (c == 'B' || c == 'I' || c == 'J'));
}

}  // namespace

// Quick first pass that returns at the first byte that settles the matter: -1 for binary, 1 for a
// JIS escape, 2 for Shift-JIS, 3 for EUC-JP. Without one it gives 0 for plain text (an empty
// buffer too) or 4 when a closer look is needed.
int chk1st(const char* buf, int len) {
    auto b = reinterpret_cast<const uchar*>(buf);
    int verdict = 0;
    for (int i = 0; i < len; ++i) {
        uchar c = b[i];
        if (c == 0x1B) {
            if (known_escape(b, i, len)) return 1;
            // An unknown escape is left open here; in getcode both chksjis and chkeuc then reject
            // ESC, which makes the answer -1.
            verdict = 4;
            continue;
        }
        if (c <= 0x06 || in(c, 0x0E, 0x1F) || c == 0x7F || c == 0xFF) return -1;
        // 0x8E and 0x8F are left out because EUC-JP uses them as prefixes, while in Shift-JIS they
        // are lead bytes.
        if (in(c, 0x80, 0x8D) || in(c, 0x90, 0xA0)) return 2;
        if (c == 0xFE) return 3;
        if (c >= 0x80) verdict = 4;
    }
    return verdict;
}

int chkasc(const char* buf, int len) {
    auto b = reinterpret_cast<const uchar*>(buf);
    for (int i = 0; i < len; ++i)
        if (!text_ascii(b[i])) return -1;
    return 0;
}

// Returns -1 when the buffer is not well-formed JIS, else a set of flags: 1 two-byte text, 2
// half-width katakana, 4 rows of NEC characters, 8 other rows outside the standard set. Plain
// ASCII gives 0. A line end inside a two-byte run is refused.
int chkjis(const char* buf, int len) {
    auto b = reinterpret_cast<const uchar*>(buf);
    enum { Ascii, Kanji, Kana } mode = Ascii;
    int flags = 0;
    for (int i = 0; i < len;) {
        uchar c = b[i];
        if (c == 0x1B) {
            // A sequence cut off by the end of the buffer is not JIS.
            if (i + 2 >= len) return -1;
            uchar a = b[i + 1], d = b[i + 2];
            if (a == '$' && (d == '@' || d == 'B')) {
                mode = Kanji;
                flags |= 1;
            } else if (a == '(' && (d == 'B' || d == 'J')) {
                mode = Ascii;
            } else if (a == '(' && d == 'I') {
                mode = Kana;
                flags |= 2;
            } else {
                return -1;
            }
            i += 3;
            continue;
        }
        if (mode == Ascii) {
            if (!text_ascii(c)) return -1;
            ++i;
        } else if (mode == Kana) {
            if (!in(c, 0x21, 0x5F)) return -1;
            ++i;
        } else {
            if (!in(c, 0x21, 0x7E)) return -1;
            if (i + 1 >= len || !in(b[i + 1], 0x21, 0x7E)) return -1;
            // Tested before the wider ranges below, which contain these rows too.
            if (c == 0x2D || in(c, 0x79, 0x7C))
                flags |= 4;
            else if (in(c, 0x29, 0x2F) || in(c, 0x75, 0x7E))
                flags |= 8;
            i += 2;
        }
    }
    return flags;
}

// Uses the same flag bits as chkjis, with the rows expressed as lead bytes; two rows share a lead,
// so 0x87 and 0x88 need the trail byte as well.
int chksjis(const char* buf, int len) {
    auto b = reinterpret_cast<const uchar*>(buf);
    int flags = 0;
    for (int i = 0; i < len; ++i) {
        uchar c = b[i];
        if (text_ascii(c)) continue;
        if (in(c, 0xA1, 0xDF)) {
            flags |= 2;
            continue;
        }
        // CP932 lead bytes, the IBM extension rows (0xFA-0xFC) included.
        if (!(in(c, 0x81, 0x9F) || in(c, 0xE0, 0xEF) || in(c, 0xFA, 0xFC))) return -1;
        // A buffer may end between the two bytes of a character, so the flags gathered so far
        // stand.
        if (i + 1 >= len) break;  // a lead byte at the very end
        uchar t = b[++i];
        if (!(in(t, 0x40, 0x7E) || in(t, 0x80, 0xFC))) return -1;
        flags |= 1;
        if ((c == 0x87 && t < 0x9E) || c == 0xED || c == 0xEE || c >= 0xFA)
            flags |= 4;
        else if (c == 0x85 || c == 0x86 || (c == 0x87 && t >= 0x9E) || (c == 0x88 && t < 0x9E) ||
                 c == 0xEB || c == 0xEC || c == 0xEF)
            flags |= 8;
    }
    return flags;
}

// Uses the flag bits of chkjis as well: EUC-JP row bytes are the JIS ones plus 0x80, so 0x2D
// appears here as 0xAD.
int chkeuc(const char* buf, int len) {
    auto b = reinterpret_cast<const uchar*>(buf);
    int flags = 0;
    for (int i = 0; i < len; ++i) {
        uchar c = b[i];
        if (text_ascii(c)) continue;
        if (c != 0x8E && !in(c, 0xA1, 0xFE)) return -1;
        // A first byte needs its second: one that ends the buffer is not EUC,
        // else Shift-JIS half-width katakana of odd length passes as EUC.
        if (i + 1 >= len || !in(b[++i], 0xA1, 0xFE)) return -1;
        if (c == 0x8E) {
            flags |= 2;
            continue;
        }
        flags |= 1;
        if (c == 0xAD || in(c, 0xF9, 0xFC))
            flags |= 4;
        else if (in(c, 0xA9, 0xAF) || in(c, 0xF5, 0xF8) || c >= 0xFD)
            flags |= 8;
    }
    return flags;
}

// Answers as chk1st does, and runs the two full checks only for an open verdict; 4 then means that
// both encodings remain possible.
int getcode(const char* buf, int len) {
    int first = chk1st(buf, len);
    if (first != 4) return first;
    int sjis = chksjis(buf, len);
    int euc = chkeuc(buf, len);
    if (sjis < 0 && euc < 0) return -1;
    if (sjis < 0) return 3;
    if (euc < 0) return 2;
    // Both readings are valid. Without a two-byte character the Shift-JIS reading is half-width
    // katakana only, so EUC-JP is chosen: 0xA4 0xA2 gives 3. 0xE0 0xA1 is a pair in both encodings
    // and gives 4.
    return (sjis & 1) ? 4 : 3;
}
