/*
 * Converts record fields and codes to numbers, dates, amounts and CP932 text, and folds names to
 * one spelling. A typical call reads digits with getnum or getnumpm, checks the range and then
 * indexes a constant table or does arithmetic on the result. Dates travel as YYYYMMDD integers, so
 * they are split by division and ordered by plain comparison. The tables are constant and no
 * result is kept between calls, so the functions can be called in any order. Several steps count
 * bytes and need the text literals to be compiled as CP932, two bytes to a full-width character.
 */
#include "tfcore/KUtil.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tfbase/system.h"
#include "tflogic/code_table.h"
#include "win/text.h"
#include "yen_text.h"

namespace {

using uchar = unsigned char;

bool is_digit(uchar c) { return c >= '0' && c <= '9'; }

// Entry i of a table of texts, empty outside it.
template <size_t N>
std::string pick(const char* const (&table)[N], int i) {
    // The bounds check lets callers pass an unchecked code: an index outside the table gives an
    // empty text instead of reading past its end.
    return i >= 0 && i < static_cast<int>(N) ? table[i] : "";
}

// The text of a table indexed by a code character from '0'.
template <size_t N>
std::string by_digit(const char* const (&table)[N], uchar code) {
    // A blank or another byte below '0' makes a negative index, which pick answers with an empty
    // text.
    return pick(table, static_cast<int>(code) - '0');
}

// cls selects the code table to search. A non-zero result from the lookup discards whatever stands
// in the buffer.
std::string code_text(int cls, const uchar* field) {
    char out[20] = {};
    if (get_ccode2val(cls, reinterpret_cast<const char*>(field), out, sizeof out) != 0) return {};
    return out;
}

const char* const kZen[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
const char* const kMaru[] = {"①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨", "⑩",
                             "⑪", "⑫", "⑬", "⑭", "⑮", "⑯", "⑰", "⑱", "⑲", "⑳"};
// Both lists are indexed by the second digit of a racecourse code that starts with '0', so they
// must keep the same order: "04" is 東京 in one and 東 in the other.
const char* const kPlaceLong[] = {"京都", "阪神", "中京", "小倉", "東京", "中山", "福島", "新潟", "札幌", "函館"};
const char* const kPlaceShort[] = {"京", "阪", "名", "小", "東", "中", "福", "新", "札", "函"};

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_days(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1..12 counts as 31 days, which keeps the array index in range.
    if (m < 1 || m > 12) return 31;
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Two digits with a leading '0' shown as a space.
std::string spaced_pair(const uchar* p) {
    // Takes exactly two bytes from p, which need not be terminated.
    std::string s(reinterpret_cast<const char*>(p), 2);
    if (s[0] == '0') s[0] = ' ';
    return s;
}

// Whether byte offset `at` of s is the start of a character.
bool on_boundary(const std::string& s, size_t at) {
    // A second byte in CP932 can have the value of a first byte, so only walking from the start of
    // the text shows where a character begins.
    size_t i = 0;
    while (i < at) i += static_cast<size_t>(win::char_len(s.data() + i, s.data() + s.size()));
    return i == at;
}

bool ends_with_chars(const std::string& s, const std::string& tail) {
    // The size test is strict, so a text that consists of the tail alone does not match and keeps
    // its full form when names are shortened.
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0 &&
           on_boundary(s, s.size() - tail.size());
}

}  // namespace

// --- numbers and dates ---------------------------------------------------------

int KUtil::getnum(uchar c) { return is_digit(c) ? c - '0' : 0; }

int KUtil::getnum(uchar* field, int n) {
    int v = 0;
    // The null test sits in the loop condition, so a null field gives 0. The value is not checked
    // for overflow; nine digits always fit an int.
    for (int i = 0; field && i < n && is_digit(field[i]); ++i) v = v * 10 + (field[i] - '0');
    return v;
}

int KUtil::getnumpm(uchar* field, int n) {
    if (!field || n <= 0) return 0;
    if (field[0] != '+' && field[0] != '-') return getnum(field, n);
    int v = 0;
    for (int i = 1; i < n; ++i) {
        // A blank after the sign holds a digit place, so "+1 2" gives 102, whereas getnum would
        // stop there.
        if (field[i] == ' ') v = v * 10;
        else if (is_digit(field[i])) v = v * 10 + (field[i] - '0');
        else break;
    }
    return field[0] == '-' ? -v : v;
}

int KUtil::getodds(uchar* field, int n) {
    int v = 0, i = 0;
    while (field && i < n && field[i] == ' ') ++i;
    for (; field && i < n; ++i) {
        // The point is dropped without scaling, so "12.3" becomes 123, which is the odds in
        // tenths.
        if (field[i] == '.') continue;
        if (!is_digit(field[i])) break;
        v = v * 10 + (field[i] - '0');
    }
    return v;
}

std::string KUtil::getnumstr(int value) { return std::to_string(value); }

std::string KUtil::getzennum(int n) {
    if (n < 0 || n > 99) return {};
    // One digit is shown full-width and two digits half-width, so both take two bytes.
    return n < 10 ? kZen[n] : std::to_string(n);
}

std::string KUtil::getzennum(uchar* field) {
    if (!field || !is_digit(field[1])) return {};
    // Unlike getmarunum, a blank first byte is not taken as 0: "07" gives ７ and " 7" gives an
    // empty text.
    if (field[0] == '0') return kZen[field[1] - '0'];
    if (is_digit(field[0])) return std::string(reinterpret_cast<const char*>(field), 2);
    return {};
}

std::string KUtil::getage(int n) { return getzennum(n); }

std::string KUtil::getage(uchar* field) { return getzennum(field); }

std::string KUtil::getmarunum(int n) { return n >= 1 && n <= 20 ? kMaru[n - 1] : ""; }

std::string KUtil::getmarunum(uchar* field) {
    if (!field) return {};
    // A first byte of '0' or below, such as a blank, leaves only the second digit to read; both
    // "07" and " 7" give ⑦.
    return getmarunum(field[0] <= '0' ? getnum(field[1]) : getnum(field, 2));
}

std::string KUtil::getseisekistring(uchar* field, int n) {
    // The field is four counts of equal width side by side. With n 12, "003002001010" is read as
    // 3, 2, 1 and 10, each padded to four places.
    int w = n / 4;
    char out[64];
    std::snprintf(out, sizeof out, "%4d-%4d-%4d-%4d", getnum(field, w), getnum(field + w, w),
                  getnum(field + 2 * w, w), getnum(field + 3 * w, w));
    return out;
}

std::string KUtil::getdate(uchar* field) {
    if (!field) return {};
    for (int i = 0; i < 8; ++i)
        if (!is_digit(field[i])) return {};
    std::string s(reinterpret_cast<const char*>(field), 8);
    // Leading zeros become blanks so that dates keep one width: "20240105" gives "2024年 1月 5日".
    if (s[4] == '0') s[4] = ' ';
    if (s[6] == '0') s[6] = ' ';
    return s.substr(0, 4) + "年" + s.substr(4, 2) + "月" + s.substr(6, 2) + "日";
}

std::string KUtil::getdate(int date) {
    // The range guarantees exactly eight digits, which the field form reads without a length.
    if (date < 10000000 || date > 99999999) return {};
    std::string s = std::to_string(date);
    return getdate(reinterpret_cast<uchar*>(s.data()));
}

int KUtil::gettoday() { return get_year() * 10000 + get_month() * 100 + get_day(); }

int KUtil::getcurrentyear() { return gettoday() / 10000; }

int KUtil::beforemonth(int date, int months) {
    // A negative count is no count: the date itself.
    if (months < 0) return date;
    // Worked out in 64 bits: a count of any size (a theory's parameter is
    // the user's to edit) must not wrap into some other date.
    long long y = date / 10000, m = (date / 100) % 100 - static_cast<long long>(months);
    if (m < 1) {
        // b is the number of years to borrow so that m lands in 1..12. From March 2024, 3 months
        // back makes m 0 and b 1, giving December 2023; 15 months back makes m -12 and b 2, giving
        // December 2022.
        long long b = (12 - m) / 12;
        y -= b;
        m += 12 * b;
    }
    // Before the first year there is no date: the earliest one, which lies
    // before every race.
    if (y < 1) return 10101;
    int year = static_cast<int>(y), month = static_cast<int>(m), day = date % 100;
    // The day is not clipped to the month's end: one month before 20240331 would be 30 February or
    // later, so the result is 20240301.
    if (day > month_days(year, month)) return month == 12 ? (year + 1) * 10000 + 101 : year * 10000 + (month + 1) * 100 + 1;
    return year * 10000 + month * 100 + day;
}

int KUtil::before1day(int date) {
    int year = date / 10000, month = (date / 100) % 100, day = date % 100;
    if (day != 1) return date - 1;
    if (month == 1) return (year - 1) * 10000 + 1231;
    // The last day comes from the previous month of the same year, so 20240301 gives 20240229.
    // January has been dealt with above and month - 1 is at least 1 for a valid date.
    return year * 10000 + (month - 1) * 100 + month_days(year, month - 1);
}

int KUtil::getdiffday(int a, int b) { return J_day(a) - J_day(b); }

int KUtil::J_day(int date) { return ut2jd(date); }

int KUtil::gethumanage_int(uchar* field, int n) {
    // A field that does not read as a whole date has no age.
    int birth = getnum(field, n);
    // Anything below a full eight-digit date, a blank field included, stops here rather than
    // giving an age of many centuries.
    if (birth < 10000101) return 0;
    int today = gettoday();
    int age = today / 10000 - birth / 10000;
    // Comparing month and day as one number takes off the year whose birthday is still to come:
    // born 19800615, on 20240614 the age is 43.
    if (today % 10000 < birth % 10000) --age;
    return age;
}

std::string KUtil::gethumanage(uchar* field, int n) {
    int age = gethumanage_int(field, n);
    // An age of 0 gives an empty text, which also covers a birth date that could not be read.
    return age ? std::to_string(age) : "";
}

// --- money ---------------------------------------------------------------------

std::string KUtil::getyen(unsigned int amount, int unit) {
    int positions;
    unsigned int divisor;
    // Each divisor starts at the place worth 1,000,000,000 yen, so position 1 is 億 and position 5
    // is 万 in all three units.
    if (unit == 1) positions = 10, divisor = 1000000000u;
    else if (unit == 10) positions = 9, divisor = 100000000u;
    else if (unit == 1000) positions = 7, divisor = 1000000u;
    else return {};
    if (amount == 0) return "0円";
    std::string s;
    unsigned int rest = amount;
    bool started = false;
    for (int i = 0; i < positions; ++i, divisor /= 10) {
        if (rest >= divisor) {
            // The first position of a large amount holds its whole leading group.
            s += std::to_string(rest / divisor);
            started = true;
        } else if (started) {
            // Once a digit has been written, empty places must be written as zeros, or the
            // following digits would move to a higher place.
            s += '0';
        }
        rest %= divisor;
        if (started && (i == 1 || i == 5)) {
            s += i == 1 ? "億" : "万";
            // Nothing is left below this group, so the trailing zeros are dropped: 150 with unit
            // 1000 gives "15万円".
            if (rest == 0) break;
        }
    }
    // The loop has printed counts of 10 or 1000 yen, so the missing zeros are added, unless it
    // stopped at 億 or 万 with nothing left. 12345 with unit 10 gives "12万3450円".
    if (unit == 10 && started && amount % 1000 != 0) s += "0";
    if (unit == 1000 && started && amount % 10 != 0) s += "000";
    return s + "円";
}

std::string KUtil::getyen(uchar* field, int n, int unit) {
    int i = 0;
    while (field && i < n && field[i] == ' ') ++i;
    // Unsigned arithmetic wraps, so the field's value must fit 32 bits to be shown correctly.
    unsigned int v = 0;
    for (; field && i < n && is_digit(field[i]); ++i) v = v * 10 + (field[i] - '0');
    return getyen(v, unit);
}

std::string KUtil::getyen(double amount) {
    if (amount == 0) return "0円";
    std::string s;
    // 1e19 is the highest of twenty places, which puts 京, 兆, 億 and 万 at positions 3, 7, 11 and 15.
    double rest = amount, divisor = 1e19;
    bool started = false;
    // Dividing the exact power of ten keeps every divisor exact.
    for (int i = 0; i < 20; ++i, divisor /= 10) {
        if (rest >= divisor) {
            // An amount above 1e20 puts all its leading digits into the first place. The largest
            // double divided by 1e19 has about 290 digits, which fits here.
            char digits[400];
            std::snprintf(digits, sizeof digits, "%.0f", std::floor(rest / divisor));
            s += digits;
            started = true;
        } else if (started) {
            s += '0';
        }
        rest = std::fmod(rest, divisor);
        if (started && (i == 3 || i == 7 || i == 11 || i == 15)) {
            s += i == 3 ? "京" : i == 7 ? "兆" : i == 11 ? "億" : "万";
            if (rest == 0) break;
        }
    }
    return s + "円";
}

// Integer counterpart of the double form: amounts above 2^53 keep their last digits, which a
// double could round. Zero and negative amounts give "0円".
std::string tfcore_detail::yen_exact(long long amount) {
    if (amount <= 0) return "0円";
    std::string s;
    // 1e19 exceeds a signed 64-bit integer, hence the unsigned type. A long long never fills that
    // first place; it keeps the group positions the same as in the double form.
    unsigned long long rest = static_cast<unsigned long long>(amount), divisor = 10000000000000000000ULL;
    bool started = false;
    for (int i = 0; i < 20; ++i, divisor /= 10) {
        if (rest >= divisor) {
            s += std::to_string(rest / divisor);
            started = true;
        } else if (started) {
            s += '0';
        }
        rest %= divisor;
        if (started && (i == 3 || i == 7 || i == 11 || i == 15)) {
            s += i == 3 ? "京" : i == 7 ? "兆" : i == 11 ? "億" : "万";
            if (rest == 0) break;
        }
    }
    return s + "円";
}

// --- code to text --------------------------------------------------------------

std::string KUtil::getseibetu(uchar c) {
    static const char* const t[] = {"牡", "牝", "ｾﾝ"};
    return by_digit(t, c);
}
std::string KUtil::getbaba(uchar c) {
    static const char* const t[] = {"良", "稍", "重", "不"};
    return by_digit(t, c);
}
std::string KUtil::getlr(uchar c) {
    static const char* const t[] = {"右", "左", "直"};
    return by_digit(t, c);
}
std::string KUtil::getpace(uchar c) {
    static const char* const t[] = {"Ｈ", "Ｍ", "Ｓ"};
    return by_digit(t, c);
}
std::string KUtil::getweather(uchar c) {
    static const char* const t[] = {"晴", "曇", "雨", "小雨", "雪", "風", "小雪"};
    return by_digit(t, c);
}
std::string KUtil::getcourse(uchar c) {
    static const char* const t[] = {"A", "B", "C", "D", "A1", "A2", "E"};
    return by_digit(t, c);
}
std::string KUtil::getuchi(uchar c) {
    static const char* const t[] = {"内", "外", "外→内", "タスキ", "大障害", "内２周", "内→外"};
    return by_digit(t, c);
}
std::string KUtil::getp4(uchar c) {
    static const char* const t[] = {"最内", "内", "中", "外", "大外"};
    return by_digit(t, c);
}
std::string KUtil::getskill(uchar c) {
    static const char* const t[] = {"", "◎", "○", "△"};
    return by_digit(t, c);
}
std::string KUtil::getdistprop(uchar c) {
    static const char* const t[] = {"", "短", "中", "長"};
    return by_digit(t, c);
}
std::string KUtil::getjkfuka2(uchar* field) {
    static const char* const t[] = {"", "(指定)", "(特指)", "[指定]", "(指)"};
    // Only the second byte of the code selects the text; the first is not looked at.
    return field ? by_digit(t, field[1]) : "";
}

std::string KUtil::getsibada(uchar surface, uchar agecondition) {
    // The age condition is tested before the surface, so a condition of '0' gives 障 whatever
    // surface is recorded.
    if (agecondition == '0') return "障";
    if (surface == '1') return "芝";
    if (surface == '0') return "ダ";
    return {};
}

std::string KUtil::getshtype(int code) {
    switch (code) {
    case 3: case 7: case 8: return "(父)";
    case 5: case 9: case 10: case 11: case 12: case 40: return "(地)";
    case 6: case 20: return "(外)";
    case 21: case 22: case 23: case 24: case 25: case 41: return "[地]";
    case 26: case 27: return "[外]";
    default: return {};
    }
}

std::string KUtil::getblood(uchar* code) { return code_text(0, code); }
std::string KUtil::getjkfuka1(uchar* code) { return code_text(1, code); }
std::string KUtil::getcolor(uchar* code) { return code_text(2, code); }
std::string KUtil::getmark(uchar* code) { return code_text(3, code); }
std::string KUtil::getbornplace(uchar* code) { return code_text(6, code); }

std::string KUtil::getplace(uchar* code, bool shortform) {
    if (!code) return {};
    // Codes beginning with '0' are answered from the two lists here; all others go through the
    // code table.
    if (code[0] == '0') {
        if (!is_digit(code[1])) return {};
        return (shortform ? kPlaceShort : kPlaceLong)[code[1] - '0'];
    }
    std::string text = code_text(5, code);
    // Two bytes are one full-width character, so the short form is the first character of the
    // name.
    return shortform ? text.substr(0, 2) : text;
}

std::string KUtil::getstableplace(uchar code, uchar* const place, bool longform) {
    static const char* const longs[] = {"栗東", "美浦南", "美浦北"};
    static const char* const shorts[] = {"栗", "南", "北"};
    if (code >= '1' && code <= '3') return (longform ? longs : shorts)[code - '1'];
    // A code outside '1'..'3' falls back to the racecourse name, in its long form whatever
    // longform says.
    return getplace(place, false);
}

std::string KUtil::getkaisai(uchar* code, bool fullwidth) {
    if (!code) return {};
    std::string place = code_text(5, code), s;
    // The meeting number stands at bytes 6 and 7 and the day at 8 and 9. A part that reads as 0 is
    // left out together with its suffix.
    bool meeting = getnum(code + 6, 2) != 0, day = getnum(code + 8, 2) != 0;
    if (fullwidth) {
        if (meeting) s += getzennum(code + 6) + "回";
        s += place;
        if (day) s += getzennum(code + 8) + "日目";
    } else {
        if (meeting) s += spaced_pair(code + 6);
        s += place;
        if (day) s += spaced_pair(code + 8);
    }
    return s;
}

std::string KUtil::getchakusa(uchar* lengths, uchar kind) {
    std::string s = delendspc(lengths, 2);
    // Decides whether a blank separates whole lengths from the fraction: "01" with kind '3' gives
    // "1 1/2", and a blank field gives just "1/2".
    bool present = !s.empty();
    if (present && s[0] == '0') s.erase(0, 1);
    switch (kind) {
    case '0': return s + "ﾊﾅ";
    case '1': return s + "ｱﾀﾏ";
    case '2': return s + "ｸﾋﾞ";
    case '3': return s + (present ? " " : "") + "1/2";
    case '4': return s + (present ? " " : "") + "1/4";
    case '5': return s + (present ? " " : "") + "3/4";
    case '7': return s + "大";
    case '8': return s + "同";
    default: return s;
    }
}

std::string KUtil::gettukamidashi(uchar kind, uchar* position) {
    static const char* const prefixes[] = {"", "逆", "１周", "逆１周", "右"};
    static const char* const names[] = {"スタンド前", "向正面", "２角", "３角", "４角", "ﾀｽｷ", "ﾊﾞﾝｹｯﾄ",
                                        "水濠", "大竹柵", "大土塁", "赤レンガ", "発馬", "１角", "大いけ垣"};
    // The two parts are looked up independently, so an unknown prefix leaves the bare place name.
    // A blank position reads as 0 and gives the first name.
    return by_digit(prefixes, kind) + pick(names, getnum(position, 2));
}

namespace {
// This list and the next share one row order, and jouken_row indexes both. The new one counts ages
// a year lower, as Japanese racing has done since 2001, so an entry added to one needs its partner
// in the other.
const char* const kJoukenOld[] = {"障害", "３歳", "４歳", "４歳上", "５歳上", "３歳", "４歳",
                                  "４歳上", "障害４歳上", "障害５歳上", "５歳上", "５歳", "５歳"};
const char* const kJoukenNew[] = {"障害", "２歳", "３歳", "３歳上", "４歳上", "２歳", "３歳",
                                  "３歳上", "障害３歳上", "障害４歳上", "４歳上", "４歳", "４歳"};

int jouken_row(uchar code) {
    if (is_digit(code)) return code - '0';
    // Letters continue after the ten digits: 'A' is row 10 and 'C' row 12, the last of both lists.
    if (code >= 'A' && code <= 'C') return 10 + code - 'A';
    return -1;
}
}  // namespace

std::string KUtil::getjouken(uchar code) { return pick(kJoukenOld, jouken_row(code)); }

std::string KUtil::getjouken(uchar code, int year) {
    return year > 2000 ? pick(kJoukenNew, jouken_row(code)) : getjouken(code);
}

std::string KUtil::getgrade(uchar grade, uchar jpnflag) {
    static const char* const g[] = {"G1", "G2", "G3", "JG1", "JG2", "JG3"};
    static const char* const jpn[] = {"Jpn1", "Jpn2", "Jpn3"};
    // The flag matters only for grades '0' to '2'; the jump grades '3' to '5' keep their names
    // with or without it.
    if (grade >= '0' && grade <= '2' && jpnflag == '1') return jpn[grade - '0'];
    return by_digit(g, grade);
}

std::string KUtil::getclass(uchar* code, int n, bool withunit, bool* basic) {
    int v = getnumpm(code, n);
    // Values below 100, negative ones included, are class codes with a text; from 100 up the field
    // is a money limit.
    if (v < 100) {
        std::string text = code_text(4, code);
        if (text == "オープン") text = "OPEN";
        if (basic) {
            // getnum does not read signs, so a signed code counts as 0 here and is reported as
            // basic.
            int k = getnum(code, n);
            *basic = k >= 0 && k <= 3;
        }
        return text;
    }
    // The limit is held in tenths of 万: 9000 gives "900" and 125 gives "12.5", with the decimal
    // left out when it is zero.
    std::string s = std::to_string(v / 10);
    if (v % 10) s += "." + std::to_string(v % 10);
    if (withunit) s += "万下";
    if (basic) *basic = false;
    return s;
}

void KUtil::setclass(std::string& name, std::string& grade, uchar gradecode, uchar jpnflag, uchar* code, int n,
                     bool withunit) {
    std::string g = getgrade(gradecode, jpnflag);
    // A grade replaces the class text altogether. Both outputs are appended to, so the caller must
    // pass them with the content they should start with.
    if (!g.empty()) {
        grade += g;
        return;
    }
    bool basic = false;
    std::string c = getclass(code, n, withunit, &basic);
    // Only a class that is not basic, in the form with the unit, goes to the grade text; all
    // others extend the race name.
    if (withunit && !basic) grade += c;
    else name += c;
}

unsigned short KUtil::getclassnum(uchar grade, uchar* code, int n) {
    // Flat and jump grades interleave: G1, JG1, G2, JG2, G3, JG3 from the highest number down. All
    // stand above the ungraded values below, provided money limits stay under 60000.
    switch (grade) {
    case '0': return 65006;
    case '3': return 65005;
    case '1': return 65004;
    case '4': return 65003;
    case '2': return 65002;
    case '5': return 65001;
    default: break;
    }
    int v = getnumpm(code, n);
    if (v == 4) return 64000;
    // Negative codes are moved above 60000 because the result is unsigned: -1 gives 60001 and -999
    // gives 60999.
    if (v < 0) return static_cast<unsigned short>(60000 - v);
    return static_cast<unsigned short>(v);
}

std::string KUtil::getracename(uchar agecondition, uchar* name, int n, bool shorten, bool* exists) {
    std::string s = delendspc(name, n);
    if (s.empty()) {
        if (exists) *exists = false;
        // Without a year the old age names are used; the overload with a year chooses between the
        // two lists.
        return getjouken(agecondition);
    }
    if (shorten) {
        // Only a whole trailing word is replaced, never the tail of a longer character run.
        static const std::string stakes = "ステークス", cup = "カップ";
        // After this replacement the name ends in Ｓ, so the test for カップ cannot also match and one
        // word at most is shortened.
        if (ends_with_chars(s, stakes)) s.replace(s.size() - stakes.size(), stakes.size(), "Ｓ");
        if (ends_with_chars(s, cup)) s.replace(s.size() - cup.size(), cup.size(), "Ｃ");
    }
    if (exists) *exists = true;
    return s;
}

std::string KUtil::getracename(uchar* year, uchar agecondition, uchar* name, int n, bool shorten, bool* exists) {
    std::string s = delendspc(name, n);
    if (s.empty()) {
        if (exists) *exists = false;
        int y = getnum(year, 4);
        // The year matters only for a race without a name, because only the condition text
        // contains an age.
        return y > 2000 ? getjouken(agecondition, y) : getjouken(agecondition);
    }
    return getracename(agecondition, name, n, shorten, exists);
}

int KUtil::getkyakushitsu(int runners, uchar* const corners) {
    int c[4];
    for (int i = 0; i < 4; ++i) {
        c[i] = corners[i];
        // Positions above 40 carry an added 40, which is taken off before the range check: 45
        // counts as position 5, while 30 or 70 makes the whole result 0.
        if (c[i] > 40) c[i] -= 40;
        if (c[i] > 28) return 0;
    }
    int n = runners, c1 = c[0], c2 = c[1], c3 = c[2], c4 = c[3];
    // limit is how far back still counts as close to the lead, and L is where the rear group
    // begins. With 16 runners they are 4 and 13.
    int limit = n <= 7 ? 2 : n <= 12 ? 3 : 4;
    int L = n <= 12 ? n - 2 : n <= 16 ? n - 3 : n - 4;
    // The first corner's own position is not compared with anything; being non-zero only brings
    // the second corner into the judgement.
    if (c1 != 0) {
        if (c2 == 1 && c3 == 1 && c4 == 1) return 1;
        if (c2 <= limit && c3 <= limit && c4 <= limit) return 2;
        // In a field of seven or fewer, only a horse that was last at each corner looked at is
        // placed in the rear group.
        if (n <= 7) return c2 < n || c3 < n || c4 < n ? 3 : 4;
        // The last corner decides first: with 16 runners, eighth or better there gives 3. Further
        // back, a place ahead of L at an earlier corner still gives 3, so second to fourth corners
        // of 6, 9, 9 give 3 and 13, 14, 12 give 4.
        if (c4 <= n / 2) return 3;
        return c2 < L || c3 < L ? 3 : 4;
    }
    // The first corner was not passed: only the last two count.
    if (c3 == 1 && c4 == 1) return 1;
    if (c3 <= limit && c4 <= limit) return 2;
    if (n <= 7) return c3 < n || c4 < n ? 3 : 4;
    if (c4 <= n / 2) return 3;
    return c3 < L ? 3 : 4;
}

int KUtil::getkyakushitsu(int runners, uchar (*const corners)[2]) {
    uchar c[4];
    // Two digits give at most 99, so the narrowing to a byte loses nothing.
    for (int i = 0; i < 4; ++i) c[i] = static_cast<uchar>(getnum(corners[i], 2));
    return getkyakushitsu(runners, c);
}

std::string KUtil::delendspc(uchar* field, int n) {
    if (!field || n <= 0) return {};
    // Removing blanks bytewise cannot split a character, since 0x20 is never the second byte of a
    // CP932 pair. Full-width blanks are kept.
    std::string s(reinterpret_cast<const char*>(field), static_cast<size_t>(n));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

namespace {

// Full-width forms of the half-width bytes 0xA1..0xDF, two bytes each.
const char kHalfKana[] =
    "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
// Full-width forms of the printable ASCII bytes 0x20..0x7E (capitals are
// lower-cased before this table is read).
const char kFullAscii[] =
    "　！”＃＄％＆’（）＊＋，－．／０１２３４５６７８９：；＜＝＞？＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ［＼］＾＿"
    "‘ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝～";
// These sizes hold only when each character takes two bytes. A build with another execution
// character set, such as UTF-8, fails here instead of misreading the tables.
static_assert(sizeof kHalfKana == 63 * 2 + 1);
static_assert(sizeof kFullAscii == 95 * 2 + 1);

// Entry i as one number with the first byte high, so that character ranges can be compared
// directly; put writes it back in the same order.
unsigned code_at(const char* table, int i) {
    return static_cast<uchar>(table[2 * i]) << 8 | static_cast<uchar>(table[2 * i + 1]);
}

void put(std::string& s, unsigned code) {
    s += static_cast<char>(code >> 8);
    s += static_cast<char>(code & 0xFF);
}

// Capitals of the double-byte rows to small letters: full-width Latin,
// Greek and Cyrillic.
unsigned lower_wide(unsigned c) {
    if (c >= 0x8260 && c <= 0x8279) return c + 0x21;
    if (c >= 0x839F && c <= 0x83B6) return c + 0x20;
    if (c >= 0x8440 && c <= 0x8460) {
        unsigned l = c + 0x30;
        // 0x7F is not used as a second byte, so the small letters skip it: 0x844F plus 0x30 would
        // be 0x847F and becomes 0x8480.
        return l >= 0x847F ? l + 1 : l;
    }
    return c;
}

// Replaces every whole double-byte character `from` by `to` (empty removes it).
std::string replace_wide(const std::string& s, unsigned from, const std::string& to) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        // Stepping by whole characters keeps a match from being found across the second byte of
        // one character and the first of the next.
        size_t len = static_cast<size_t>(win::char_len(s.data() + i, s.data() + s.size()));
        if (len == 2 && code_at(s.data() + i, 0) == from) out += to;
        else out.append(s, i, len);
        i += len;
    }
    return out;
}

}  // namespace

// Folds hiragana and half-width kana to full-width katakana and full-width capitals to small
// letters. With fullwidth, printable ASCII is widened too and blanks are removed; without it,
// ASCII passes through with its capitals.
std::string KUtil::convstr(std::string text, bool& haskanji, bool fullwidth) {
    std::string s;
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        uchar b = static_cast<uchar>(text[i]);
        if (win::char_len(text.data() + i, text.data() + n) == 2) {
            unsigned c = code_at(text.data() + i, 0);
            if (c >= 0x829F && c <= 0x82F1) {
                // Hiragana and katakana run in the same order, so a fixed offset converts them,
                // with one more from 0x837F on to skip the unused second byte.
                c += 0xA1;
                if (c >= 0x837F) ++c;
            }
            put(s, lower_wide(c));
            i += 2;
        } else if ((b >= 0x81 && b <= 0x9F) || b >= 0xE0) {
            // A lead byte without its second byte ends the text.
            if (i + 1 >= n) break;
            s += static_cast<char>(b);
            ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            unsigned c = code_at(kHalfKana, b - 0xA1);
            uchar next = i + 1 < n ? static_cast<uchar>(text[i + 1]) : 0;
            ++i;
            if (next == 0xDE) {
                // The sound mark is consumed whether or not the letter can take it, so it never
                // appears on its own after a letter.
                ++i;
                // The voiced letter directly follows the plain one in the code, as バ follows ハ; パ
                // is one further, hence the 2 in the other branch.
                if ((b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE)) ++c;
                else if (b == 0xB3) c = 0x8394;  // ｳﾞ is ヴ
            } else if (next == 0xDF) {
                ++i;
                if (b >= 0xCA && b <= 0xCE) c += 2;
            }
            put(s, c);
        } else {
            ++i;
            if (fullwidth && b >= 0x20 && b <= 0x7E) {
                uchar l = b >= 'A' && b <= 'Z' ? static_cast<uchar>(b + 0x20) : b;
                put(s, code_at(kFullAscii, l - 0x20));
            } else {
                s += static_cast<char>(b);
            }
        }
    }
    // ASCII blanks have become 0x8140 by now, so this removes both kinds of blank.
    if (fullwidth) s = replace_wide(s, 0x8140, "");
    haskanji = false;
    if (fullwidth) {
        // Steps in pairs because printable text is all two bytes wide in this mode; a remaining
        // single byte, such as a control character, also sets the flag. Kanji start at 0x889F.
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            unsigned c = code_at(s.data() + i, 0);
            uchar lead = static_cast<uchar>(s[i]);
            bool wide = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
            if (!wide || c >= 0x889F) {
                haskanji = true;
                break;
            }
        }
    }
    // This must come after the scan above, since it puts single bytes into the text and would
    // upset the stepping by pairs. Both signs end up as one byte whichever width they were given
    // in.
    s = replace_wide(s, 0x8196, "*");
    return replace_wide(s, 0x8148, "?");
}
