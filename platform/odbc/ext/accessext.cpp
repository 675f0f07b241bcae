// SQLite extension with the Access functions that the system's SQL texts
// use, over CP932 text as stored (a character is one or two bytes), and a
// CP932-aware like(). Loaded on every connection by the ODBC driver.
#include <sqlite3ext.h>
// Gives SQLite the text, number and operator functions of Access, each a callback that reads its
// arguments, converts them with string_of or number_of and sets one result or error on the
// context. Text is walked in whole characters by win::char_len, so positions and lengths count
// characters and a second byte is not taken for a letter or wildcard. The init function has to run
// first, because it stores the API pointer through which the sqlite3_ calls go. It then registers
// the table of functions and the connection handle function, and switches extension loading off as
// its last step.
SQLITE_EXTENSION_INIT1

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "win/text.h"

namespace {

// A view of bytes that SQLite owns, valid only while the callback runs and the value is not
// converted to another type.
struct Text {
    const char* p = nullptr;
    int n = 0;
};

Text text_of(sqlite3_value* v) {
    Text t;
    // The text is asked for before its size, since the first call may convert the value and the
    // size has to be that of the converted text.
    t.p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    t.n = sqlite3_value_bytes(v);
    if (!t.p) t.p = "";
    return t;
}

// Counts characters, not bytes: a two-byte character followed by a letter is 3 bytes and gives 2.
int char_count(const char* p, const char* e) {
    int c = 0;
    while (p < e) {
        p += win::char_len(p, e);
        ++c;
    }
    return c;
}

// Byte offset of the character with index idx (0-based), or e.
const char* char_at(const char* p, const char* e, long long idx) {
    // An idx of zero or less gives p itself, and one past the last character gives e, so callers
    // need no range check of their own.
    while (p < e && idx > 0) {
        p += win::char_len(p, e);
        --idx;
    }
    return p;
}

// For single-byte characters only: the second byte of a CP932 character can lie in the range a to
// z and must not be folded.
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// One character of each side equal, single-byte letters in either case.
bool same_char(const char* a, int al, const char* b, int bl) {
    if (al != bl) return false;
    if (al == 1) return fold(a[0]) == fold(b[0]);
    // Two-byte characters have to agree byte for byte, so full-width letters in different case are
    // not equal.
    return std::memcmp(a, b, static_cast<size_t>(al)) == 0;
}

// A number as Access reads a text: blanks around it, a sign, digits, a
// point, an exponent; nothing else.
bool parse_number(const char* p, int n, double& d, bool& integral, long long& i) {
    // The copy also gives strtod and strtoll the terminating NUL that the bytes at p need not
    // have.
    std::string s(p, static_cast<size_t>(n));
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    size_t e = s.find_last_not_of(" \t");
    s = s.substr(b, e - b + 1);
    size_t k = 0;
    if (s[k] == '+' || s[k] == '-') ++k;
    bool digits = false, point = false, exp = false;
    for (; k < s.size(); ++k) {
        char c = s[k];
        if (c >= '0' && c <= '9') digits = true;
        else if (c == '.' && !point && !exp) point = true;
        else if ((c == 'e' || c == 'E') && digits && !exp) {
            exp = true;
            if (k + 1 < s.size() && (s[k + 1] == '+' || s[k + 1] == '-')) ++k;
            if (k + 1 >= s.size()) return false;
        } else return false;
    }
    if (!digits) return false;
    d = std::strtod(s.c_str(), nullptr);
    // At most 18 characters fit a 64-bit integer without overflow. A longer whole number comes
    // back in d alone, with i untouched.
    integral = !point && !exp && s.size() < 19;
    if (integral) i = std::strtoll(s.c_str(), nullptr, 10);
    return true;
}

// What number_of found: Int sets both i and d, Real sets only d, and Null and Bad (a text that is
// no number) leave nothing to use.
enum class Num { Null, Int, Real, Bad };

// A value as a number: numbers as they are, texts by parse_number.
Num number_of(sqlite3_value* v, long long& i, double& d) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return Num::Null;
    case SQLITE_INTEGER: i = sqlite3_value_int64(v); d = static_cast<double>(i); return Num::Int;
    case SQLITE_FLOAT: d = sqlite3_value_double(v); return Num::Real;
    default: {
        Text t = text_of(v);
        bool integral = false;
        if (!parse_number(t.p, t.n, d, integral, i)) return Num::Bad;
        if (integral) return Num::Int;
        return Num::Real;
    }
    }
}

// Whole results go back as integers, so 3.0 becomes 3 while 2.5 stays real. Below 9.0e15 a double
// holds each whole number exactly; larger values and infinities stay real.
void result_number(sqlite3_context* ctx, double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
        sqlite3_result_int64(ctx, static_cast<long long>(d));
    else
        sqlite3_result_double(ctx, d);
}

// Fifteen significant digits hide the binary remainder of a double: 0.1 + 0.2 is written 0.3.
std::string number_text(sqlite3_value* v) {
    char buf[64];
    if (sqlite3_value_type(v) == SQLITE_INTEGER)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(sqlite3_value_int64(v)));
    else
        std::snprintf(buf, sizeof buf, "%.15g", sqlite3_value_double(v));
    return buf;
}

// The text of any value, numbers written as Access writes them.
std::string string_of(sqlite3_value* v) {
    int t = sqlite3_value_type(v);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return number_text(v);
    // NULL becomes an empty text here, which fn_cat relies on; functions that must answer NULL
    // test for it before they call.
    if (t == SQLITE_NULL) return {};
    Text x = text_of(v);
    return std::string(x.p, static_cast<size_t>(x.n));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers pass the buffer of a local string,
// which is gone when they return.
void result_text(sqlite3_context* ctx, const char* p, size_t n) {
    sqlite3_result_text(ctx, p, static_cast<int>(n), SQLITE_TRANSIENT);
}

bool any_null(int argc, sqlite3_value** argv) {
    for (int k = 0; k < argc; ++k)
        if (sqlite3_value_type(argv[k]) == SQLITE_NULL) return true;
    return false;
}

// --- texts -----------------------------------------------------------------

void fn_mid(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (any_null(argc, argv)) return sqlite3_result_null(ctx);
    long long start = sqlite3_value_int64(argv[1]);
    long long len = argc > 2 ? sqlite3_value_int64(argv[2]) : -1;
    if (start < 1 || (argc > 2 && len < 0))
        return sqlite3_result_error(ctx, "Mid: invalid argument", -1);
    std::string s = string_of(argv[0]);
    const char* b = s.data();
    const char* e = b + s.size();
    // Positions start at 1: Mid of abcd from 2 for 2 skips one character, then takes two, giving
    // bc. A start past the end gives an empty text, because char_at stops at e.
    const char* from = char_at(b, e, start - 1);
    const char* to = argc > 2 ? char_at(from, e, len) : e;
    result_text(ctx, from, static_cast<size_t>(to - from));
}

void fn_left(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (any_null(argc, argv)) return sqlite3_result_null(ctx);
    long long n = sqlite3_value_int64(argv[1]);
    if (n < 0) return sqlite3_result_error(ctx, "Left: invalid argument", -1);
    std::string s = string_of(argv[0]);
    const char* to = char_at(s.data(), s.data() + s.size(), n);
    result_text(ctx, s.data(), static_cast<size_t>(to - s.data()));
}

void fn_right(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (any_null(argc, argv)) return sqlite3_result_null(ctx);
    long long n = sqlite3_value_int64(argv[1]);
    if (n < 0) return sqlite3_result_error(ctx, "Right: invalid argument", -1);
    std::string s = string_of(argv[0]);
    const char* e = s.data() + s.size();
    // The characters are counted from the front, as a second byte seen from behind can look like a
    // character of its own. With 5 characters and n = 2, the first 3 are skipped.
    long long total = char_count(s.data(), e);
    const char* from = char_at(s.data(), e, total > n ? total - n : 0);
    result_text(ctx, from, static_cast<size_t>(e - from));
}

// A number is measured as its text, so 12.5 gives 4.
void fn_len(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string s = string_of(argv[0]);
    sqlite3_result_int(ctx, char_count(s.data(), s.data() + s.size()));
}

// InStr([start,] text, sought): the character position, 0 when absent.
void fn_instr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (any_null(argc, argv)) return sqlite3_result_null(ctx);
    long long start = 1;
    int a = 0;
    if (argc == 3) {
        start = sqlite3_value_int64(argv[0]);
        a = 1;
        if (start < 1) return sqlite3_result_error(ctx, "InStr: invalid argument", -1);
    }
    std::string s = string_of(argv[a]), f = string_of(argv[a + 1]);
    const char* e = s.data() + s.size();
    const char* fe = f.data() + f.size();
    const char* p = char_at(s.data(), e, start - 1);
    long long pos = start;
    // A start directly after the last character is still allowed: an empty sought text in abc
    // gives 4 for start 4, but 0 for start 5.
    if (p == e && start - 1 > char_count(s.data(), e)) return sqlite3_result_int(ctx, 0);
    if (f.empty()) return sqlite3_result_int64(ctx, start);
    // Moving by whole characters keeps a match from beginning at the second byte of one, and pos
    // counts along in characters.
    for (; p < e; p += win::char_len(p, e), ++pos) {
        const char* x = p;
        const char* y = f.data();
        while (x < e && y < fe) {
            int xl = win::char_len(x, e), yl = win::char_len(y, fe);
            if (!same_char(x, xl, y, yl)) break;
            x += xl;
            y += yl;
        }
        // Only a sought text used up to its end is a match; when the searched text ends first, y
        // is still short of fe.
        if (y == fe) return sqlite3_result_int64(ctx, pos);
    }
    sqlite3_result_int(ctx, 0);
}

void change_case(sqlite3_context* ctx, sqlite3_value* v, bool up) {
    if (sqlite3_value_type(v) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string s = string_of(v);
    const char* e = s.data() + s.size();
    // Changes the copy in place, as the length stays the same. Two-byte characters are stepped
    // over whole, since their second byte may have the value of a letter.
    for (char* p = s.data(); p < e;) {
        int n = win::char_len(p, e);
        if (n == 1) {
            if (up && *p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
            if (!up && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
        }
        p += n;
    }
    result_text(ctx, s.data(), s.size());
}
void fn_ucase(sqlite3_context* ctx, int, sqlite3_value** argv) { change_case(ctx, argv[0], true); }
void fn_lcase(sqlite3_context* ctx, int, sqlite3_value** argv) { change_case(ctx, argv[0], false); }

void fn_cstr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string s = string_of(argv[0]);
    result_text(ctx, s.data(), s.size());
}

// A value that is not NULL goes back with its own type. NULL gives the second argument, or an
// empty text when there is none.
void fn_nz(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL) return sqlite3_result_value(ctx, argv[0]);
    if (argc > 1) return sqlite3_result_value(ctx, argv[1]);
    sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}

// a & b: texts joined, Null as an empty text.
void fn_cat(sqlite3_context* ctx, int, sqlite3_value** argv) {
    std::string s = string_of(argv[0]) + string_of(argv[1]);
    result_text(ctx, s.data(), s.size());
}

// --- numbers ---------------------------------------------------------------

// Rounds half to even, as Access's conversions do.
double bankers(double d) {
    // nearbyint follows the thread's rounding mode, so the mode is set for this call and then put
    // back for the other code on the thread. 2.5 gives 2 and 3.5 gives 4.
    int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    double r = std::nearbyint(d);
    std::fesetround(old);
    return r;
}

// Both limits are inclusive and tested after rounding: for CInt, 32767.4 becomes 32767 and passes,
// while 32767.5 becomes 32768 and is an overflow. A text that is no number gives NULL, not an
// error.
void to_integer(sqlite3_context* ctx, sqlite3_value* v, long long lo, long long hi) {
    long long i = 0;
    double d = 0;
    switch (number_of(v, i, d)) {
    case Num::Null: return sqlite3_result_null(ctx);
    case Num::Bad: return sqlite3_result_null(ctx);
    case Num::Int: break;
    case Num::Real:
        d = bankers(d);
        // Tested before the cast, because converting a double outside the integer's range is
        // undefined. The negated form also turns away a NaN.
        if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi)))
            return sqlite3_result_error(ctx, "Overflow", -1);
        i = static_cast<long long>(d);
        break;
    }
    if (i < lo || i > hi) return sqlite3_result_error(ctx, "Overflow", -1);
    sqlite3_result_int64(ctx, i);
}
void fn_clng(sqlite3_context* ctx, int, sqlite3_value** argv) {
    to_integer(ctx, argv[0], INT32_MIN, INT32_MAX);
}
void fn_cint(sqlite3_context* ctx, int, sqlite3_value** argv) {
    to_integer(ctx, argv[0], -32768, 32767);
}

void fn_cdbl(sqlite3_context* ctx, int, sqlite3_value** argv) {
    long long i = 0;
    double d = 0;
    Num k = number_of(argv[0], i, d);
    if (k == Num::Null || k == Num::Bad) return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, d);
}

void fn_csng(sqlite3_context* ctx, int, sqlite3_value** argv) {
    long long i = 0;
    double d = 0;
    Num k = number_of(argv[0], i, d);
    if (k == Num::Null || k == Num::Bad) return sqlite3_result_null(ctx);
    // The trip through float drops the digits a single cannot hold: 0.1 comes back as about
    // 0.10000000149.
    sqlite3_result_double(ctx, static_cast<double>(static_cast<float>(d)));
}

// Integers pass unchanged, without a detour through double that could lose digits. Reals go
// through f, where Int and Fix differ below zero: -2.5 gives -3 by floor and -2 by trunc.
void round_with(sqlite3_context* ctx, sqlite3_value* v, double (*f)(double)) {
    long long i = 0;
    double d = 0;
    switch (number_of(v, i, d)) {
    case Num::Null:
    case Num::Bad: return sqlite3_result_null(ctx);
    case Num::Int: return sqlite3_result_int64(ctx, i);
    case Num::Real: return result_number(ctx, f(d));
    }
}
void fn_int(sqlite3_context* ctx, int, sqlite3_value** argv) {
    round_with(ctx, argv[0], [](double d) { return std::floor(d); });
}
void fn_fix(sqlite3_context* ctx, int, sqlite3_value** argv) {
    round_with(ctx, argv[0], [](double d) { return std::trunc(d); });
}

void fn_sgn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    long long i = 0;
    double d = 0;
    Num k = number_of(argv[0], i, d);
    if (k == Num::Null || k == Num::Bad) return sqlite3_result_null(ctx);
    // One test on d serves both kinds, since number_of fills d for integers too.
    sqlite3_result_int(ctx, d > 0 ? 1 : d < 0 ? -1 : 0);
}

// Val: the number at the start of a text; blanks anywhere are skipped and
// reading stops at the first character that cannot continue the number.
void fn_val(sqlite3_context* ctx, int, sqlite3_value** argv) {
    int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_result_value(ctx, argv[0]);
    Text t = text_of(argv[0]);
    // Collects the accepted characters for strtod: 12 34abc gives 1234, and 1.5D2x is kept as
    // 1.5E2 and gives 150.
    std::string s;
    bool point = false, exp = false, any = false;
    for (int k = 0; k < t.n; ++k) {
        char c = t.p[k];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        // A sign counts only as the first character kept or directly after the exponent letter;
        // anywhere else it ends the number, so 5-3 gives 5.
        if ((c == '+' || c == '-') && (s.empty() || (exp && (s.back() == 'E')))) { s += c; continue; }
        if (c >= '0' && c <= '9') { s += c; any = true; continue; }
        if (c == '.' && !point && !exp) { s += c; point = true; continue; }
        if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && any && !exp) { s += 'E'; exp = true; continue; }
        break;
    }
    // Takes off an exponent that got no digits: 5E+ loses the sign, then the E, and reads as 5.
    if (!s.empty() && (s.back() == 'E' || s.back() == '+' || s.back() == '-')) {
        if (s.back() != 'E') s.pop_back();
        if (!s.empty() && s.back() == 'E') s.pop_back();
    }
    if (!any) return sqlite3_result_int(ctx, 0);
    result_number(ctx, std::strtod(s.c_str(), nullptr));
}

// a + b: two texts are joined; otherwise numbers are added (a text that is
// no number gives Null, where Access would stop with a type mismatch).
void fn_add(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (any_null(2, argv)) return sqlite3_result_null(ctx);
    auto textual = [](sqlite3_value* v) {
        int t = sqlite3_value_type(v);
        return t == SQLITE_TEXT || t == SQLITE_BLOB;
    };
    // The types decide, not the contents: the texts '1' and '2' join to '12', while '1' and the
    // number 2 add to 3.
    if (textual(argv[0]) && textual(argv[1])) {
        std::string s = string_of(argv[0]) + string_of(argv[1]);
        return result_text(ctx, s.data(), s.size());
    }
    long long ia = 0, ib = 0;
    double da = 0, db = 0;
    Num a = number_of(argv[0], ia, da), b = number_of(argv[1], ib, db);
    if (a == Num::Bad || b == Num::Bad) return sqlite3_result_null(ctx);
    long long r = 0;
    // An integer sum that overflows 64 bits falls through to the addition of doubles, for which da
    // and db are set in the integer case too.
    if (a == Num::Int && b == Num::Int && !__builtin_add_overflow(ia, ib, &r))
        return sqlite3_result_int64(ctx, r);
    sqlite3_result_double(ctx, da + db);
}

// a \ b and a Mod b: both sides rounded to whole numbers first.
bool two_integers(sqlite3_context* ctx, sqlite3_value** argv, long long& a, long long& b) {
    if (any_null(2, argv)) { sqlite3_result_null(ctx); return false; }
    double d[2];
    long long i[2];
    for (int k = 0; k < 2; ++k) {
        Num n = number_of(argv[k], i[k], d[k]);
        if (n == Num::Bad) { sqlite3_result_null(ctx); return false; }
        if (n == Num::Real) i[k] = static_cast<long long>(bankers(d[k]));
    }
    a = i[0];
    b = i[1];
    // The test comes after rounding, so a divisor of 0.4 has become 0 and is refused as well.
    if (b == 0) { sqlite3_result_error(ctx, "Division by zero", -1); return false; }
    return true;
}
void fn_idiv(sqlite3_context* ctx, int, sqlite3_value** argv) {
    long long a, b;
    if (two_integers(ctx, argv, a, b)) sqlite3_result_int64(ctx, b == -1 ? -a : a / b);
}
void fn_mod(sqlite3_context* ctx, int, sqlite3_value** argv) {
    long long a, b;
    // Any number Mod -1 is 0; answering it directly avoids the overflow of the lowest 64-bit value
    // divided by -1. Otherwise the result takes the sign of a: -7 Mod 2 is -1.
    if (two_integers(ctx, argv, a, b)) sqlite3_result_int64(ctx, b == -1 ? 0 : a % b);
}

// --- like ------------------------------------------------------------------

// pattern against text, character by character: % any run, _ one character
// (one or two bytes), the escape character makes the next one literal.
bool like_match(const char* p, const char* pe, const char* s, const char* se, int esc) {
    // The pattern after the latest % and the text position where that % now stops. Going back to
    // the latest % is enough. For %ab against aab, the first try fails at the second a, the %
    // takes one character, and ab then matches.
    const char* star_p = nullptr;
    const char* star_s = nullptr;
    while (s < se) {
        if (p < pe) {
            int pl = win::char_len(p, pe);
            if (pl == 1 && *p == '%' && esc != '%') {
                while (p < pe && *p == '%') ++p;
                // A % that ends the pattern takes all the text that is left.
                if (p == pe) return true;
                star_p = p;
                star_s = s;
                continue;
            }
            int sl = win::char_len(s, se);
            if (pl == 1 && *p == '_' && esc != '_') {
                p += 1;
                s += sl;
                continue;
            }
            const char* lit = p;
            int ll = pl;
            // The escape counts only as a single-byte character, not as the second byte of a
            // longer one, which may have the same value. As the last character of the pattern it
            // stands for itself.
            if (pl == 1 && esc >= 0 && static_cast<unsigned char>(*p) == esc && p + 1 < pe) {
                lit = p + 1;
                ll = win::char_len(lit, pe);
            }
            if (same_char(lit, ll, s, sl)) {
                p = lit + ll;
                s += sl;
                continue;
            }
        }
        // Reached on a mismatch, or when the pattern ends before the text. Without an earlier %
        // there is nothing to try again.
        if (!star_p) return false;
        // Lets the % take one more whole character and starts again behind it.
        star_s += win::char_len(star_s, se);
        s = star_s;
        p = star_p;
    }
    while (p < pe && *p == '%' && esc != '%') ++p;
    // The text is used up, so the pattern must be too, apart from trailing %: abc matches abc% but
    // not abc_.
    return p == pe;
}

void fn_like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (any_null(argc, argv)) return sqlite3_result_null(ctx);
    // -1 means no escape and equals no byte, as a given one is stored unsigned, 0 to 255.
    int esc = -1;
    if (argc == 3) {
        Text e = text_of(argv[2]);
        if (e.n != 1)
            return sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
        esc = static_cast<unsigned char>(e.p[0]);
    }
    // SQLite turns x LIKE y into like(y, x), so the pattern is the first argument and the text the
    // second.
    std::string pat = string_of(argv[0]), str = string_of(argv[1]);
    sqlite3_result_int(ctx, like_match(pat.data(), pat.data() + pat.size(), str.data(),
                                       str.data() + str.size(), esc));
}

// The connection's own handle, for a program that proves it calls this
// same SQLite: its argument is the address of that program's
// sqlite3_changes, which must be the one this extension calls. NULL
// otherwise, so a program never takes a handle of another SQLite build.
void fn_connection_handle(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_INTEGER ||
        sqlite3_value_int64(argv[0]) != static_cast<sqlite3_int64>(reinterpret_cast<std::intptr_t>(sqlite3_api->changes)))
        return sqlite3_result_null(ctx);
    // Only the address is passed on, as an integer; it does not keep the connection open.
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(reinterpret_cast<std::intptr_t>(sqlite3_context_db_handle(ctx))));
}

// One registration: the SQL name, the exact number of arguments, and the callback.
struct Fn {
    const char* name;
    int args;
    void (*f)(sqlite3_context*, int, sqlite3_value**);
};

// SQLite refuses a call whose argument count has no entry, so the callbacks read argv without
// checking it. A name listed twice, like mid, reaches the same callback with either count, and
// argc tells it which.
const Fn functions[] = {
    {"like", 2, fn_like},     {"like", 3, fn_like},       {"mid", 2, fn_mid},
    {"mid", 3, fn_mid},       {"acc_left", 2, fn_left},   {"acc_right", 2, fn_right},
    {"len", 1, fn_len},       {"instr", 2, fn_instr},     {"instr", 3, fn_instr},
    {"ucase", 1, fn_ucase},   {"lcase", 1, fn_lcase},     {"cstr", 1, fn_cstr},
    {"nz", 1, fn_nz},         {"nz", 2, fn_nz},           {"clng", 1, fn_clng},
    {"cint", 1, fn_cint},     {"cdbl", 1, fn_cdbl},       {"csng", 1, fn_csng},
    {"int", 1, fn_int},       {"fix", 1, fn_fix},         {"sgn", 1, fn_sgn},
    {"val", 1, fn_val},       {"acc_add", 2, fn_add},     {"acc_cat", 2, fn_cat},
    {"acc_idiv", 2, fn_idiv}, {"acc_mod", 2, fn_mod},
};

// Not deterministic: it names the connection that runs it.
constexpr Fn kHandle{"odbc_connection_handle", 1, fn_connection_handle};

}  // namespace

// The entry point that SQLite derives from the file name accessext. Any code but SQLITE_OK makes
// the load fail.
extern "C" __attribute__((visibility("default"))) int sqlite3_accessext_init(
    sqlite3* db, char** err, const sqlite3_api_routines* api) {
    // Has to come before the first sqlite3_ call, because those go through the pointer stored
    // here.
    SQLITE_EXTENSION_INIT2(api);
    (void)err;
    for (const Fn& f : functions) {
        // SQLITE_DETERMINISTIC lets SQLite reuse a result for equal arguments, so a function added
        // to the table may depend on nothing but its arguments.
        int rc = sqlite3_create_function(db, f.name, f.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                         nullptr, f.f, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    // SQLITE_DIRECTONLY keeps the handle function out of views, triggers and other parts of a
    // schema; only a statement run directly can call it.
    int rc = sqlite3_create_function(db, kHandle.name, kHandle.args, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                     kHandle.f, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    // The driver switches extension loading on to load this file and leaves
    // it on; nothing after us may load code, least of all an SQL text.
    return sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, static_cast<int*>(nullptr));
}

// The general name SQLite tries first when no entry point is given; both names do the same work.
extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(
    sqlite3* db, char** err, const sqlite3_api_routines* api) {
    return sqlite3_accessext_init(db, err, api);
}
