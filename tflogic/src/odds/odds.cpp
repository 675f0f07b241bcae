// Odds records of the database, sorted odds lists and printed odds values.
#include "tflogic/odds.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "query/bound.h"
#include "odds_text.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/frame.h"
#include "tflogic/scp.h"
#include "user/userdata.h"
#include "zq_query.h"

using namespace tflogic_detail;

namespace {

// A race code of twelve digits: the only texts that go into an odds query.
bool digit_code(const char* code) { return is_full_code(code) && is_digit_code(code, 12); }

// UMA01 holds the pairs of horse 1 (17 x 7 bytes), UMA02 those of horse 2,
// down to UMA17 with the pair 17-18.
struct OddsLayout {
    // Six single columns and the 17 UMA columns make 23.
    ColumnLayout cols[23];
    constexpr OddsLayout() : cols{} {
        cols[0] = TEXT_COLUMN(_tagODDSREC, RACECD);
        cols[1] = TEXT_COLUMN(_tagODDSREC, YMFLG);
        cols[2] = TEXT_COLUMN(_tagODDSREC, MTIME);
        cols[3] = NUM_COLUMN(_tagODDSREC, TOSU);
        cols[4] = TEXT_COLUMN(_tagODDSREC, TAN);
        cols[5] = TEXT_COLUMN(_tagODDSREC, WAKU);
        int at = static_cast<int>(offsetof(_tagODDSREC, UMA));
        // The columns shrink by one pair at a time, from 119 bytes down to 7, and are placed
        // without gaps. Together they form one block of 153 pairs, which is what allows the
        // readers below to address a pair as 7 * calc_umapos(a, b).
        for (int i = 0; i < 17; ++i) {
            cols[6 + i] = ColumnLayout{at, 7 * (17 - i), ' ', 0};
            at += 7 * (17 - i);
        }
    }
};
constexpr OddsLayout odds_layout;

void fixed_tail(char* rec) { std::memcpy(reinterpret_cast<_tagODDSREC*>(rec)->FIXED, "00000000", 8); }

// The odds value that starts a field: no odds, cancelled, or blank.
bool no_value(char c) { return c == ' ' || c == '-' || c == '/'; }

// A list value of a field of n bytes (5 or 7) in 9 bytes: a number
// zero-extended on the left, a marker followed by blanks.
void put_value(char* to, const char* field, int n) {
    // The 5-byte field 00123 becomes 000000123, so values from fields of either width compare
    // alike in sort_key. No terminating zero is written.
    if (field[0] >= '0' && field[0] <= '9') {
        std::memset(to, '0', static_cast<std::size_t>(9 - n));
        std::memcpy(to + 9 - n, field, static_cast<std::size_t>(n));
    } else {
        std::memcpy(to, field, static_cast<std::size_t>(n));
        std::memset(to + n, ' ', static_cast<std::size_t>(9 - n));
    }
}

// Puts the * marker behind all numbers: nine digits reach at most 999999999, which is below
// INT_MAX.
std::int64_t sort_key(const _tagSORTODDSREC& line) {
    if (line.ODDS[0][0] == '*') return INT_MAX;
    return mui(line.ODDS[0], 9);
}

// Collects lines, sorts them by their first odds value and hands them over as one allocated array.
// The capacity only reserves memory; it does not limit the number of lines.
class ListBuilder {
public:
    explicit ListBuilder(int capacity) { lines_.reserve(static_cast<std::size_t>(std::max(capacity, 0))); }
    // The reference is good until the next add, which may move the lines. Everything not written
    // afterwards stays zero, including the odds columns a list has no values for.
    _tagSORTODDSREC& add(const char* combination, int n) {
        lines_.emplace_back();
        _tagSORTODDSREC& l = lines_.back();
        std::memset(&l, 0, sizeof l);
        std::memcpy(l.COMBI, combination, static_cast<std::size_t>(n));
        return l;
    }
    // An empty list still gives an allocation with zero records, so null means that the memory
    // could not be had. The caller owns the result.
    void* finish() {
        // Equal keys keep no defined order.
        std::sort(lines_.begin(), lines_.end(),
                  [](const _tagSORTODDSREC& a, const _tagSORTODDSREC& b) { return sort_key(a) < sort_key(b); });
        void* out = alloc_data(sizeof(_tagSORTODDSREC), static_cast<int>(lines_.size()));
        if (out && !lines_.empty()) std::memcpy(out, lines_.data(), lines_.size() * sizeof(_tagSORTODDSREC));
        return out;
    }

private:
    std::vector<_tagSORTODDSREC> lines_;
};

// The number of arguments decides the form: combo(7) is 0007, combo(3, 12) is 0312 and combo(1, 2,
// 3) is 010203.
std::string combo(int a, int b = -1, int c = -1) {
    char buf[40];
    if (b < 0) std::snprintf(buf, sizeof buf, "%04d", a);
    else if (c < 0) std::snprintf(buf, sizeof buf, "%02d%02d", a, b);
    else std::snprintf(buf, sizeof buf, "%02d%02d%02d", a, b, c);
    return buf;
}

int runners(const char* tosu) {
    int n = entry_number(tosu, 2);
    // Limits the loops over horses to the 18 places the records have, whatever the field holds.
    return std::clamp(n, 0, 18);
}

// The bracket and quinella lists, alike for both records.
void bracket_list(ListBuilder& list, const char* block, bool blanks) {
    // b starts at a because a bracket can be paired with itself; that makes 8 + 7 + ... + 1 = 36
    // pairs.
    for (int a = 1; a <= 8; ++a)
        for (int b = a; b <= 8; ++b) {
            const char* v = block + 5 * calc_wakupos(a, b);
            if (no_value(v[0])) continue;
            auto& l = list.add(combo(a, b).c_str(), 4);
            put_value(l.ODDS[0], v, 5);
            if (blanks) std::memset(l.ODDS[1], ' ', 14);
        }
}

}  // namespace

void* get_odds2code_ex(const char* racecode, int final) {
    // The code becomes part of the command text below, so anything but twelve digits ends here
    // with an empty result instead of null.
    if (!digit_code(racecode)) return alloc_data(sizeof(_tagODDSREC), 0);
    std::string cmd = "racecd=" + std::string(racecode, 12) + "&";
    FetchSpec spec{final ? 10 : 7,
                   static_cast<int>(sizeof(_tagODDSREC)),
                   odds_layout.cols,
                   static_cast<int>(std::size(odds_layout.cols)),
                   nullptr,
                   final ? "確定オッズ" : "予想オッズ",
                   0,
                   fixed_tail};
    return fetch_records(cmd.c_str(), spec);
}

// Gives 18 numbers in horse order. An empty result stands for a bad code, a race before the first
// covered day or a race without a row; null stands for a failed query, read or allocation.
void* get_yodds_tan2code(const char* racecode) {
    // The digit test must come first, as it makes sure that the eight characters after the place
    // can be read. Being digits with the year in front, they compare as text in date order.
    if (!digit_code(racecode) || std::memcmp(racecode + 2, "19991009", 8) < 0) return alloc_data(4, 0);
    cb_SCP_wnd("単勝オッズ", 0, 0);
    bool no_row = false;
    void* st = run_bound("select TAN from ZQYODDS where RACECD=?", {std::string(racecode, 12)}, &no_row);
    // no_row separates a query that worked but found nothing from one that failed.
    if (!st) return no_row ? alloc_data(4, 0) : nullptr;
    char tan[129];
    std::memset(tan, 0, sizeof tan);
    int r = ZQB_sqlgetdata3(st, 0, 1, 1, tan, 128);
    // Freed before the result is looked at, so the error exit does not leave the statement open.
    ZQB_freehstmt(st);
    if (r < 0) return nullptr;
    // A short column reads as blanks past its end.
    std::size_t len = strnlen(tan, 128);
    // 18 horses of 5 bytes make 90. Without the blanks, the loop would go on into the zero bytes
    // after a short text.
    if (len < 90) std::memset(tan + len, ' ', 90 - len);
    auto* out = static_cast<std::int32_t*>(alloc_data(4, 18));
    if (!out) return nullptr;
    for (int h = 0; h < 18; ++h) {
        const char* v = tan + 5 * h;
        // Markers become plain numbers so that callers can compare them: 500 for * and 100000 for
        // - or /, more than five digits can express.
        out[h] = v[0] == '*' ? 500 : v[0] == '-' || v[0] == '/' ? 100000 : mui(v, 5);
    }
    return out;
}

// Reads the first record of odds and builds the list for kind 0, 1 or 2. A null pointer or another
// kind gives null, while odds without a record give an empty list.
void* make_sorted_odds(const void* odds, int kind) {
    if (!odds || kind < 0 || kind > 2) return nullptr;
    if (get_rec_size(odds) < 1) return alloc_data(sizeof(_tagSORTODDSREC), 0);
    const auto* r = static_cast<const _tagODDSREC*>(odds);
    ListBuilder list(kind == 0 ? 18 : kind == 1 ? 36 : 153);
    if (kind == 0) {
        for (int h = 1, n = runners(r->TOSU); h <= n; ++h) {
            const char* v = r->TAN + 5 * (h - 1);
            if (!no_value(v[0])) put_value(list.add(combo(h).c_str(), 4).ODDS[0], v, 5);
        }
    } else if (kind == 1) {
        bracket_list(list, r->WAKU, false);
    } else {
        // All 153 pairs are visited regardless of the number of runners; pairs without a value are
        // left out by the test on their first byte.
        for (int a = 1; a <= 17; ++a)
            for (int b = a + 1; b <= 18; ++b) {
                const char* v = r->UMA + 7 * calc_umapos(a, b);
                if (!no_value(v[0])) put_value(list.add(combo(a, b).c_str(), 4).ODDS[0], v, 7);
            }
    }
    return list.finish();
}

void* make_sorted_patodds(const void* patodds, int kind) {
    if (!patodds || kind < 0 || kind > 5) return nullptr;
    if (get_rec_size(patodds) < 1) return alloc_data(sizeof(_tagSORTODDSREC), 0);
    const auto* r = static_cast<const _tagPATODDS*>(patodds);
    // The number of combinations per kind: 18 * 17 = 306 ordered pairs, 18 * 17 * 16 / 6 = 816
    // unordered triples and 18 * 17 * 16 = 4896 ordered ones.
    static constexpr int capacity[] = {18, 36, 153, 306, 816, 4896};
    ListBuilder list(capacity[kind]);
    switch (kind) {
    case 0:
        for (int h = 1, n = runners(r->TOSU); h <= n; ++h) {
            const char* v = r->TANFUKU[h - 1];
            // The first of the three values decides whether the horse is listed at all, and it is
            // also the one the list is sorted by.
            if (no_value(v[0])) continue;
            auto& l = list.add(combo(h).c_str(), 4);
            for (int k = 0; k < 3; ++k) put_value(l.ODDS[k], v + 5 * k, 5);
        }
        break;
    case 1: bracket_list(list, r->WAKU[0], true); break;
    case 2:
        for (int a = 1; a <= 17; ++a)
            for (int b = a + 1; b <= 18; ++b) {
                const char* v = r->UMAWIDE[calc_umapos(a, b)];
                if (no_value(v[0])) continue;
                auto& l = list.add(combo(a, b).c_str(), 4);
                for (int k = 0; k < 3; ++k) put_value(l.ODDS[k], v + 7 * k, 7);
            }
        break;
    case 3:
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b) {
                // A full grid of 18 by 18 with the unused diagonal included: the pair 2, 3 is at 1
                // * 18 + 2 = 20.
                const char* v = r->UMATAN[(a - 1) * 18 + (b - 1)];
                if (a != b && !no_value(v[0])) put_value(list.add(combo(a, b).c_str(), 4).ODDS[0], v, 7);
            }
        break;
    case 4:
        for (int a = 1; a <= 16; ++a)
            for (int b = a + 1; b <= 17; ++b)
                for (int c = b + 1; c <= 18; ++c) {
                    const char* v = r->SANFUKU[calc_3rfpos(a, b, c)];
                    if (!no_value(v[0])) std::memcpy(list.add(combo(a, b, c).c_str(), 6).ODDS[0], v, 7);
                }
        break;
    case 5:
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b)
                for (int c = 1; c <= 18; ++c) {
                    // Skipped before the position is worked out, so calc_3rtpos gets three
                    // different horses here.
                    if (a == b || b == c || a == c) continue;
                    const char* v = r->SANTAN[calc_3rtpos(a, b, c)];
                    // The field already fills the nine bytes of a list value, so put_value has
                    // nothing to extend.
                    if (!no_value(v[0])) std::memcpy(list.add(combo(a, b, c).c_str(), 6).ODDS[0], v, 9);
                }
        break;
    }
    return list.finish();
}

namespace {

// The text and number of one value: blank or no odds, too large, cancelled
// or tenths. A whole number too wide for the field shows as too large.
std::string value_text(int width, const char* value, int& number) {
    number = 0;
    if (!value || value[0] == '-' || value[0] == ' ' || value[0] == 0) return "    ";
    if (value[0] == '*') {
        number = 999999;
        return " ※ ";
    }
    if (value[0] == '/') return "取消";
    int v = std::atoi(value);
    long long limit = 1;
    // The limit is 10 to the power width - 1. At width 4, 35 prints as " 3.5" and 999 as "99.9";
    // from 1000 on the tenth is dropped, so 1234 prints as " 123".
    for (int i = 1; i < width; ++i) limit *= 10;
    char buf[32];
    if (v < limit) std::snprintf(buf, sizeof buf, "%*d.%1d", width - 2, v / 10, v % 10);
    else std::snprintf(buf, sizeof buf, "%*d", width, v / 10);
    // At width 5, the value 1234567 leaves 123456, one digit too many. It is shown as too large,
    // because cutting it would print a wrong number.
    if (static_cast<int>(std::strlen(buf)) > width) {
        number = 999999;
        return " ※ ";
    }
    number = v;
    return buf;
}

// A field of a record as a terminated text.
std::string field(const char* p, int n) { return std::string(p, static_cast<std::size_t>(n)); }

// Needs room for n + 1 bytes. Returns 0 so that callers can pass it straight on as their result
// for no odds.
int blank(char* out, int n) {
    std::memset(out, ' ', static_cast<std::size_t>(n));
    out[n] = 0;
    return 0;
}

bool horse(int h) { return h >= 1 && h <= 18; }
// A missing record counts as a flag not set, so a true answer also tells the caller that pat can
// be read.
bool flag(const _tagPATODDS* pat, int k) { return pat && pat->FLAGS[k] == '1'; }

}  // namespace

// Prints one value, or a range when second is given, padded to a fixed width, and returns the
// number in tenths. The buffer needs width + 1 bytes for one value and 2 * width + 2 for a range.
// The result is 0 for blank or cancelled and 999999 for too large.
int conv_odds(int width, char* out, const char* value, const char* second) {
    int a = 0;
    std::string first = value_text(width, value, a);
    if (!second) {
        std::sprintf(out, "%-*.*s", width, width, first.c_str());
        return a;
    }
    // The second value decides for the whole range: if it is blank or cancelled, the first is not
    // printed either.
    if (!second[0] || second[0] == '-' || second[0] == ' ') return blank(out, 2 * width + 1);
    if (second[0] == '/') {
        std::sprintf(out, "%-*.*s", 2 * width + 1, 2 * width + 1, "  取 消  ");
        return 0;
    }
    int b = 0;
    std::string high = value_text(width, second, b);
    std::sprintf(out, "%-*.*s-%-*.*s", width, width, first.c_str(), width, width, high.c_str());
    // The lower end represents the range. If one side is too large, its 999999 gives way to the
    // other.
    return std::min(a, b);
}

// Values in pat go first if its flag is set, then those in odds, and blanks are the last resort.
// The bracket and pair functions below follow the same order. field() makes a terminated copy
// because the values stand in the record without a zero between them.
int get_odds_tansho(char* out, int h, const _tagODDSREC* odds, const _tagPATODDS* pat) {
    if (!horse(h)) return blank(out, 4);
    if (flag(pat, 0)) return conv_odds(4, out, field(pat->TANFUKU[h - 1], 5).c_str(), nullptr);
    if (odds) return conv_odds(4, out, field(odds->TAN + 5 * (h - 1), 5).c_str(), nullptr);
    return blank(out, 4);
}

// The two values at bytes 5 and 10 form a range of 4 + 1 + 4 characters, which is why the blank
// form has 9. The odds record is not consulted.
int get_odds_fukusho(char* out, int h, const _tagODDSREC*, const _tagPATODDS* pat) {
    if (!horse(h) || !flag(pat, 1)) return blank(out, 9);
    const char* v = pat->TANFUKU[h - 1];
    return conv_odds(4, out, field(v + 5, 5).c_str(), field(v + 10, 5).c_str());
}

int get_odds_wakuren(char* out, int a, int b, const _tagODDSREC* odds, const _tagPATODDS* pat) {
    // Equal brackets are allowed here, whereas get_odds_umaren asks for a < b.
    if (a < 1 || b > 8 || a > b) return blank(out, 4);
    int slot = calc_wakupos(a, b);
    if (flag(pat, 2)) return conv_odds(4, out, field(pat->WAKU[slot], 5).c_str(), nullptr);
    if (odds) return conv_odds(4, out, field(odds->WAKU + 5 * slot, 5).c_str(), nullptr);
    return blank(out, 4);
}

int get_odds_umaren(char* out, int a, int b, const _tagODDSREC* odds, const _tagPATODDS* pat) {
    if (!horse(a) || !horse(b) || a >= b) return blank(out, 4);
    int slot = calc_umapos(a, b);
    if (flag(pat, 3)) return conv_odds(4, out, field(pat->UMAWIDE[slot], 7).c_str(), nullptr);
    if (odds) return conv_odds(4, out, field(odds->UMA + 7 * slot, 7).c_str(), nullptr);
    return blank(out, 4);
}

int get_odds_wide(char* out, int a, int b, const _tagODDSREC*, const _tagPATODDS* pat) {
    if (!horse(a) || !horse(b) || a >= b || !flag(pat, 4)) return blank(out, 9);
    // The same entry serves get_odds_umaren with its first 7 bytes; the range printed here comes
    // from the two values after them.
    const char* v = pat->UMAWIDE[calc_umapos(a, b)];
    return conv_odds(4, out, field(v + 7, 7).c_str(), field(v + 14, 7).c_str());
}

// Order matters for this bet, so a may be larger than b, and 2, 1 reads another slot than 1, 2.
int get_odds_umatan(char* out, int a, int b, const _tagODDSREC*, const _tagPATODDS* pat) {
    if (!horse(a) || !horse(b) || !flag(pat, 5)) return blank(out, 4);
    return conv_odds(4, out, field(pat->UMATAN[(a - 1) * 18 + (b - 1)], 7).c_str(), nullptr);
}

int get_odds_3renfuku(char* out, int a, int b, int c, const _tagODDSREC*, const _tagPATODDS* pat) {
    // The horses must come in rising order, the same order make_sorted_patodds uses when it asks
    // calc_3rfpos for a slot.
    if (!horse(a) || !horse(b) || !horse(c) || !(a < b && b < c) || !flag(pat, 6)) return blank(out, 4);
    return conv_odds(5, out, field(pat->SANFUKU[calc_3rfpos(a, b, c)], 7).c_str(), nullptr);
}

int get_odds_3rentan(char* out, int a, int b, int c, const _tagODDSREC*, const _tagPATODDS* pat) {
    if (!horse(a) || !horse(b) || !horse(c) || !flag(pat, 7)) return blank(out, 6);
    // Six characters hold up to 999999 once the tenth is dropped; the nine-digit field can go
    // beyond that and then shows as too large.
    return conv_odds(6, out, field(pat->SANTAN[calc_3rtpos(a, b, c)], 9).c_str(), nullptr);
}
