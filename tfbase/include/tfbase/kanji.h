#pragma once
// Shift-JIS (code page 932), ISO-2022-JP and EUC-JP: converters, sniffers
// and the "B" encoded words of mail headers.
//
// Every converter writes a NUL-terminated text into the caller's buffer and
// returns it. The two-argument forms trust the caller's buffer; the forms with
// a size never write more than size bytes, cut the output at a character
// boundary (a cut ISO-2022-JP text still ends in ASCII mode) and always
// terminate it when size > 0. Use the sized forms for anything that comes
// from a file, a page or a user.
#include <cstddef>

// Worst-case buffer sizes (terminator included) for a source of n bytes.
constexpr std::size_t sjis2jis_bound(std::size_t n) { return 8 * n + 1; }
constexpr std::size_t crlf_bound(std::size_t n) { return 2 * n + 1; }
// Encoded words are at most 75 characters and carry at least 30 source bytes
// each; every word after the first adds a CR LF SP fold.
constexpr std::size_t jis2base64_bound(std::size_t n) { return (n / 30 + 2) * 78 + 1; }

// CP932 to ISO-2022-JP with CR LF line ends. NEC row 13 and the NEC-selected
// IBM rows travel as JIS rows 13 and 89-92; IBM extensions (0xFA-0xFC) are
// sent as their NEC equivalents; half-width katakana become full-width;
// characters without a JIS form become the geta mark.
char* sjis2jis(char* dst, const char* src);
char* sjis2jis(char* dst, const char* src, std::size_t size);

// ISO-2022-JP to CP932, knowing only ESC $ B and ESC ( B; bare LF -> CR LF.
char* jis2sjis(char* dst, const char* src);
char* jis2sjis(char* dst, const char* src, std::size_t size);

// ISO-2022-JP to CP932 with every escape sequence (ESC $ @, ESC $ B, ESC ( B,
// ESC ( J, ESC ( I); line ends unchanged. An unknown escape ends the text.
char* jis2sjis_str(char* dst, const char* src);
char* jis2sjis_str(char* dst, const char* src, std::size_t size);

// EUC-JP to CP932, CR before every LF.
char* euc2sjis(char* dst, const char* src);
char* euc2sjis(char* dst, const char* src, std::size_t size);

// ISO-2022-JP text to "=?ISO-2022-JP?B?...?=" encoded words of at most 75
// characters each, split between characters and folded with CR LF SP.
char* jis2base64(char* dst, const char* src);
char* jis2base64(char* dst, const char* src, std::size_t size);

// Decodes Base64 in groups of four; bytes outside the alphabet ("=" too) count
// as 0. The two-argument form writes no terminator; the sized form writes one
// when room is left. A trailing partial group of 2 or 3 characters gives 1 or
// 2 bytes.
char* base64_2jis(char* dst, const char* src);
char* base64_2jis(char* dst, const char* src, std::size_t size);

// Sniffers over len bytes (0 for len <= 0).
// Codes: -1 not text, 0 ASCII, 1 ISO-2022-JP, 2 Shift-JIS, 3 EUC-JP, 4 undecided.
int chk1st(const char* buf, int len);
int chkasc(const char* buf, int len);
// Flags: 1 two-byte characters, 2 katakana, 4 vendor rows, 8 unassigned rows;
// -1 when the buffer breaks the encoding.
int chkjis(const char* buf, int len);
int chksjis(const char* buf, int len);
int chkeuc(const char* buf, int len);
int getcode(const char* buf, int len);
