// The theory editor's rules as plain functions (rules.h).
#include "tftheory/rules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tfcore/KTheories.h"
#include "tflogic/theory.h"
#include "win/registry.h"
#include "win/text.h"

namespace tftheory {

// ---- text --------------------------------------------------------------------------------

std::string cut_text(std::string_view text, std::size_t bytes) {
    // The cut falls on a character boundary, so the result can be a byte shorter than the limit
    // where a double-byte character would straddle it.
    return std::string(text.substr(0, win::whole_chars(text, bytes)));
}

namespace {
// Walks text character by character: fn(position, length).
template <class Fn>
void each_char(std::string_view text, Fn fn) {
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < text.size();) {
        auto n = static_cast<std::size_t>(win::char_len(text.data() + i, end));
        // A length of 0 would keep the loop in place for ever, so every step moves at least one
        // byte.
        if (n == 0) n = 1;
        // A lead byte at the very end of the text has no trail byte; the length is cut so that the
        // callback never gets a range past the end.
        if (i + n > text.size()) n = text.size() - i;
        if (!fn(i, n)) return;
        i += n;
    }
}
}  // namespace

// Matches are tried at character starts only, so the trail byte of a double-byte character can't
// be taken for a single-byte one. Replaced text isn't searched again: "aa" to "b" in "aaa" gives
// "ba". An empty search text would match everywhere and therefore changes nothing.
std::string replace_text(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t skip_to = 0;
    each_char(text, [&](std::size_t i, std::size_t n) {
        // Characters inside the match just replaced are still visited by each_char, and are passed
        // over until the end of the match.
        if (i < skip_to) return true;
        if (text.substr(i, from.size()) == from) {
            out += to;
            skip_to = i + from.size();
        } else {
            out += text.substr(i, n);
        }
        return true;
    });
    return out;
}

// Looks for the needle at character starts, as replace_text does, and ends the walk at the first
// hit. An empty needle counts as contained, even in an empty text.
bool contains_text(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    bool found = false;
    each_char(text, [&](std::size_t i, std::size_t) {
        found = text.substr(i, needle.size()) == needle;
        return !found;
    });
    return found;
}

// Gives one piece more than there are separators and keeps empty ones: "a,,b" gives "a", "" and
// "b", and an empty text gives one empty piece. The text must not point into pieces, which is
// cleared before the text is read.
int split_text(std::vector<std::string>& pieces, std::string_view text, char separator) {
    pieces.clear();
    std::size_t start = 0;
    each_char(text, [&](std::size_t i, std::size_t n) {
        // Only a single-byte character can be the separator; a trail byte with the same value
        // stays part of its character.
        if (n == 1 && text[i] == separator) {
            pieces.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
        return true;
    });
    pieces.emplace_back(text.substr(start));
    return static_cast<int>(pieces.size());
}

// ---- the sortable lists ------------------------------------------------------------------

int compare_cells(std::string_view a, std::string_view b, Compare kind) {
    if (kind == Compare::integer) {
        // atoll reads the leading number and gives 0 for an empty or non-numeric cell, so such
        // cells sort together with 0.
        long long x = std::atoll(std::string(a).c_str()), y = std::atoll(std::string(b).c_str());
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Character by character, a double-byte character as lead × 256 + trail,
    // so it sorts after every single-byte one (half-width kana included).
    auto next = [](std::string_view s, std::size_t& i) {
        auto c = static_cast<unsigned char>(s[i++]);
        unsigned v = c;
        // A lead byte that ends the text has no partner and is compared as a single byte.
        if (win::is_lead_byte(c) && i < s.size()) v = (v << 8) | static_cast<unsigned char>(s[i++]);
        return v;
    };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned x = next(a, i), y = next(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text is the beginning of the other, the shorter sorts first: "ab" against "abc"
    // gives -1.
    return i < a.size() ? 1 : j < b.size() ? -1 : 0;
}

// A second click on the sorted column turns ascending into descending and a third turns it back. A
// click on another column starts ascending.
bool descending_after_click(int sort_column, bool descending, int clicked) {
    return clicked == sort_column && !descending;
}

// ---- the theory list ---------------------------------------------------------------------

const ListColumn theory_columns[theory_column_count] = {
    {"CODE", "W1", 0, 0, Compare::integer},     {"UID", "W2", 60, 0, Compare::text},
    {"カテゴリ", "W3", 98, 0, Compare::text},   {"理論名", "W4", 245, 0, Compare::text},
    {"更新日時", "W5", 116, 0, Compare::text},  {"使用回数", "W6", 60, 1, Compare::integer},
    {"使用日時", "W7", 116, 0, Compare::text},
};

// Turns a stored time of 14 digits into display text: "20240305090702" becomes "2024/03/05
// 09:07:02". Any other length or a non-digit gives an empty text. The month, day and hour aren't
// checked for range.
std::string stored_time_text(const char* field, std::size_t size) {
    // The field may fill its whole array without a terminator, so the length is bounded by the
    // array size.
    std::string s(field, strnlen(field, size));
    if (s.size() != 14 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
    auto num = [&](std::size_t at, std::size_t n) { return std::atoi(s.substr(at, n).c_str()); };
    char buf[40];
    std::snprintf(buf, sizeof buf, "%d/%02d/%02d %02d:%02d:%02d", num(0, 4), num(4, 2), num(6, 2), num(8, 2),
                  num(10, 2), num(12, 2));
    return buf;
}

// The order of the cells must match theory_columns and the COL_ constants, since the dialogs fetch
// cells such as the code and the UID by index. A null categories pointer gives an empty cell.
std::array<std::string, theory_column_count> theory_row_texts(const _tagTHEORYMREC& m, const char* categories) {
    return {std::to_string(m.CODE),
            std::string(m.UID, strnlen(m.UID, sizeof m.UID)),
            categories ? std::string(categories) : std::string(),
            std::string(m.NAME, strnlen(m.NAME, sizeof m.NAME)),
            stored_time_text(m.MDATE, sizeof m.MDATE),
            std::to_string(m.UCOUNT),
            stored_time_text(m.UDATE, sizeof m.UDATE)};
}

// Makes the text under a list: empty for no selection, the count for several, and for one theory
// its items with their values in brackets. The item rows are fetched by code and released after
// the text has been built from them.
std::string selection_text(int selected, int code) {
    if (selected <= 0) return {};
    char buf[80];
    if (selected > 1) {
        std::snprintf(buf, sizeof buf, "%d個の理論が選択されています。", selected);
        return buf;
    }
    std::string out;
    auto* items = static_cast<_tagTHITEMROWREC*>(get_zqitems(code));
    for (int i = 0, n = get_rec_size(items); i < n; ++i) {
        std::snprintf(buf, sizeof buf, "(%d) ", items[i].IVALUE);
        out += KTheories::getitemname_no(items[i].ITEM) + buf;
    }
    release_data(items);
    return out;
}

// ---- the item editor ---------------------------------------------------------------------

const EditorCategory editor_categories[editor_category_count] = {
    {"競走馬", " 競走馬　", ui::rgb(117, 247, 117), 2},
    {"騎手", " 騎手　　", ui::rgb(255, 150, 170), 2},
    {"厩舎", " 厩舎　　", ui::rgb(1, 190, 228), 2},
    {"種牡馬", " 種牡馬　", ui::rgb(217, 172, 253), 1},
    {"タイム", " タイム　", ui::rgb(255, 255, 0), 0},
    {"ノルダ", " ノルダ　", ui::rgb(255, 0, 255), 0},
    {"人気・オッズ", " 人気・オッズ　", ui::rgb(0, 255, 255), 0},
};

namespace {
// The values are codes and not metres: ±200m is 200, ＋200m is 20 and －200m is 2. Each direction
// thus has values of its own, and 999 means all distances.
const ParamChoice distance_choices[] = {
    {"同距離", 0},  {"±200m", 200}, {"±400m", 400}, {"±600m", 600}, {"＋200m", 20}, {"＋400m", 40},
    {"＋600m", 60}, {"－200m", 2},   {"－400m", 4},   {"－600m", 6},   {"全距離", 999},
};
const ParamChoice past_choices[] = {
    {"前１走", 1}, {"前２走", 2}, {"前３走", 3}, {"前４走", 4},    {"前５走", 5},     {"前６走", 6},
    {"前７走", 7}, {"前８走", 8}, {"前９走", 9}, {"前１０走", 10}, {"全レース", 999},
};
// Counted in months, so one year is 12 and two years are 24.
const ParamChoice period_choices[] = {
    {"過去１ヶ月", 1}, {"過去３ヶ月", 3}, {"過去６ヶ月", 6}, {"過去１年", 12}, {"過去２年", 24},
};
// The same values as past_choices, with 0 for the present race in front.
const ParamChoice this_race_choices[] = {
    {"今走", 0},   {"前１走", 1}, {"前２走", 2}, {"前３走", 3},    {"前４走", 4},     {"前５走", 5},
    {"前６走", 6}, {"前７走", 7}, {"前８走", 8}, {"前９走", 9}, {"前１０走", 10}, {"全レース", 999},
};
}  // namespace

// The spans refer to the static tables above and stay valid. An unknown kind gives an empty span,
// which a caller can loop over without a special case.
std::span<const ParamChoice> param_choices(int kind) {
    switch (kind) {
        case 1: return distance_choices;
        case 2: return past_choices;
        case 3: return period_choices;
        case 4: return this_race_choices;
        default: return {};
    }
}

// Collects positions for the _no functions of KTheories, which are counted from 1 here, unlike the
// 0-based calls in run_search.
std::vector<int> category_positions(int category) {
    std::vector<int> out;
    for (int p = 1, n = KTheories::getitemcountall(); p <= n; ++p)
        if (KTheories::getcategory2_no(p) == category) out.push_back(p);
    return out;
}

// Finds an item's category by searching all positions for its label. An unknown item, or a
// category outside the table, gives 0, so the result can always index editor_categories.
int item_category(int item) {
    for (int p = 1, n = KTheories::getitemcountall(); p <= n; ++p)
        if (KTheories::getlabel_no(p) == item) {
            int c = KTheories::getcategory2_no(p);
            return c >= 0 && c < editor_category_count ? c : 0;
        }
    return 0;
}

// Reads the leading digits and stops at the first other character: "50%" gives 50, while "" and
// "-5" give 0.
int weight_value(std::string_view text) {
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        // Stopping above a million keeps the value small enough for the multiplication and for
        // int, however many digits were entered.
        if (v > 1000000) break;
    }
    return static_cast<int>(v);
}

// Divides width pixels in proportion to the weights, with negative weights taken as 0. The shares
// are rounded down and the leftover pixels handed out singly, so the total is exactly width.
// Weights 1, 1, 1 and zeros at width 100 give 33 each, and the one left over makes the first 34.
std::array<int, editor_category_count> segment_widths(const std::array<int, editor_category_count>& weights,
                                                      int width) {
    std::array<int, editor_category_count> w{};
    long long sum = 0;
    for (int x : weights) sum += std::max(x, 0);
    // With no positive weight or no room all widths stay 0. This also keeps the division below
    // from dividing by zero.
    if (sum <= 0 || width <= 0) return w;
    int used = 0;
    for (int k = 0; k < editor_category_count; ++k) {
        w[k] = static_cast<int>(static_cast<long long>(std::max(weights[k], 0)) * width / sum);
        used += w[k];
    }
    // Leftover pixels go just to segments already visible, so an item of weight 0 never shows up
    // in the bar.
    std::vector<int> takers;
    for (int k = 0; k < editor_category_count; ++k)
        if (w[k] > 0) takers.push_back(k);
    // Narrower than the segments: no segment got a pixel, and the leftover
    // goes to those that have weight (at least one has, as the sum is not 0).
    if (takers.empty())
        for (int k = 0; k < editor_category_count; ++k)
            if (weights[k] > 0) takers.push_back(k);
    // Goes round the takers as often as needed. For weights 1, 1, 1 at width 2 all shares are 0,
    // so the first two segments get a pixel each and the third none.
    for (int left = width - used, i = 0; left > 0; --left, ++i) ++w[takers[static_cast<std::size_t>(i) % takers.size()]];
    return w;
}

// The quote is replaced before the cut because ’ takes more bytes than '; the other way round the
// name could exceed 127 bytes.
std::string stored_name(std::string_view text) { return cut_text(replace_text(text, "'", "’"), 127); }

// Quotes go before the cut, so they don't use up any of the 8 bytes: "'ABCDEFGH" keeps all eight
// letters.
std::string stored_uid(std::string_view text) { return cut_text(replace_text(text, "'", ""), 8); }

// Splits keywords at blanks, counting a full-width blank as an ordinary one. Text that is empty
// once the quotes are gone gives no tags at all, but two blanks in a row give an empty entry. The
// limit of 255 bytes holds for each tag and not for the whole text.
std::vector<std::string> stored_tags(std::string_view text) {
    std::string t = replace_text(replace_text(text, "　", " "), "'", "");
    std::vector<std::string> out;
    if (t.empty()) return out;
    split_text(out, t, ' ');
    for (std::string& p : out) p = cut_text(p, 255);
    return out;
}

// Blanks inside the name are removed too, not just those at the ends, in both widths.
std::string category_name(std::string_view text) {
    return replace_text(replace_text(replace_text(text, " ", ""), "　", ""), "'", "");
}

// ---- download and export ------------------------------------------------------------------

bool has_utv_extension(std::string_view path) {
    // Compares the last four bytes without regard to case, so "A.UTV" passes. A bare ".utv" passes
    // here as well and is turned away by safe_theory_file_name.
    if (path.size() < 4) return false;
    std::string ext(path.substr(path.size() - 4));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".utv";
}

// Accepts plain names only: ASCII letters, digits, dot, underscore and hyphen, so no path
// separator or drive colon gets through. The name can't begin with a dot, and the minimum of 5
// leaves at least one character before the extension.
bool safe_theory_file_name(std::string_view name) {
    if (name.empty() || name.size() > file_name_limit || name.front() == '.' || name.size() < 5) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return has_utv_extension(name);
}

// Reads lines of name, file and time. "A,b.utv,2024/03/05 09:07" gives the row A, 2024/03/05,
// b.utv. Lines that are too long or have fewer than three fields are passed over silently, while
// refused file names are counted in unsafe.
ParsedList parse_theory_list(std::string_view bytes) {
    ParsedList out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t nl = bytes.find('\n', at);
        std::string_view line = bytes.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        // A last line without a newline is still read, and at then moves to the end so that the
        // loop stops.
        at = nl == std::string_view::npos ? bytes.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > list_line_limit) continue;
        std::vector<std::string> f;
        if (split_text(f, line, ',') < 3) continue;
        if (!safe_theory_file_name(f[1])) {
            ++out.unsafe;
            continue;
        }
        // Keeps just the date, the part before the first blank. A field without a blank gives an
        // empty date.
        std::size_t blank = f[2].find(' ');
        out.rows.push_back({f[0], blank == std::string::npos ? std::string() : f[2].substr(0, blank), f[1]});
    }
    return out;
}

// Writes a line that parse_theory_list can read back. A comma in the name becomes a full-width one
// and line breaks become blanks, as either would shift the fields. The file and time are written
// unchanged and must contain neither.
std::string theory_list_line(std::string_view name, std::string_view file, std::string_view time) {
    std::string n = replace_text(replace_text(replace_text(name, ",", "，"), "\r", " "), "\n", " ");
    return n + "," + std::string(file) + "," + std::string(time) + "\r\n";
}

std::string web_server() {
    // The profile entry overrides the default server, and an empty one counts as not set. Trailing
    // slashes are taken off either, so a path beginning with a slash can be appended without
    // doubling it.
    std::string s = win::get_profile_string("OPTION", "HELPSERVER", "");
    if (s.empty()) s = default_server;
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

bool is_https(std::string_view address) {
    // The scheme alone has 8 characters, so an address needs at least one more to pass.
    if (address.size() <= 8) return false;
    std::string scheme(address.substr(0, 8));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "https://";
}

// ---- UIDs -----------------------------------------------------------------------------

std::optional<std::vector<std::string>> serial_uids(std::string_view prefix, int count) {
    // The prefix and the number together always fill 8 bytes. Prefix "AB" with count 3 leaves 6
    // digits and gives AB000001 to AB000003.
    const int digits = 8 - static_cast<int>(prefix.size());
    if (digits < 1 || count < 0) return std::nullopt;
    // The largest number has to fit the digits left: a 7-byte prefix allows 9 theories, and a
    // count of 10 gives nullopt. The check also keeps the subtraction in the padding below from
    // going negative. A count of 0 gives an empty list, not a failure.
    if (static_cast<int>(std::to_string(count).size()) > digits) return std::nullopt;
    std::vector<std::string> out;
    for (int k = 1; k <= count; ++k) {
        // "%s%0*d": the number with leading zeros to the digits left.
        std::string number = std::to_string(k);
        number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
        out.push_back(std::string(prefix) + number);
    }
    return out;
}

// ---- the search -----------------------------------------------------------------------

int local_date(std::time_t t) {
    // Packs the local date into one number: 5 March 2024 becomes 20240305. tm counts years from
    // 1900 and months from 0, hence the two additions.
    std::tm tm{};
    localtime_r(&t, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

namespace {
constexpr const char* not_found = "理論は見つかりませんでした。全ての理論を検索結果とします。";

// Narrows the filter set by a sub-select (adds while it is empty).
int narrow(const char* subquery) { return subquery ? set_usedcode_subquery_res(subquery, 2) : -1; }
}  // namespace

// Applies each filled-in condition to one shared set of theory codes, so a theory must meet all of
// them. n is the outcome of the latest narrowing: negative ends the search as failed, 0 ends it at
// once with the not-found message. Going on from 0 would be wrong, because narrow adds to an empty
// set and the next condition would fill it again.
SearchOutcome run_search(const SearchSettings& s, std::string_view category, int today) {
    SearchOutcome r;
    int n = 0;
    auto failed = [&] { return SearchOutcome{false, 0, {}}; };
    auto nothing = [&] { return SearchOutcome{true, 0, not_found}; };
    // The set outlives a search, so the codes of the last one have to go first; otherwise the
    // first condition would narrow the old result.
    if (delete_usedcodes() < 0) return failed();
    std::vector<std::string> words;
    if (!s.name.empty()) {
        split_text(words, replace_text(s.name, "　", " "), ' ');
        // Each word is a narrowing of its own, so the name must contain all of them, in any order.
        for (const std::string& w : words) {
            if ((n = narrow(make_usecode_subquery_theoryname(w.c_str()))) < 0) return failed();
            if (n == 0) return nothing();
        }
    }
    if (!s.keyword.empty()) {
        split_text(words, replace_text(s.keyword, "　", " "), ' ');
        for (const std::string& w : words) {
            if ((n = narrow(make_usecode_subquery_tag(w.c_str()))) < 0) return failed();
            if (n == 0) return nothing();
        }
    }
    if (!s.item.empty()) {
        split_text(words, replace_text(s.item, "　", " "), ' ');
        for (const std::string& w : words) {
            std::string items;
            // Collects every item whose name contains the word, as a list such as "12,15". One
            // sub-select then takes the whole list, while several words still narrow one after
            // another.
            for (int p = 0, all = KTheories::getitemcountall(); p < all; ++p)
                if (contains_text(KTheories::getitemname(p), w)) items += std::to_string(KTheories::getitemno(p)) + ",";
            if (items.empty()) {
                // No sub-select runs for this word, so codes from earlier conditions would remain.
                // They are cleared because the message announces all theories as the result.
                delete_usedcodes();
                return nothing();
            }
            items.pop_back();
            if ((n = narrow(make_usecode_subquery_itemcode(items.c_str()))) < 0) return failed();
            if (n == 0) return nothing();
        }
    }
    // The first entry of the category choice, index 0, sets no condition, and neither does an
    // empty name.
    if (s.category > 0 && !category.empty()) {
        if ((n = narrow(make_usecode_subquery_category(std::string(category).c_str()))) < 0) return failed();
        if (n == 0) return nothing();
    }
    if (s.vdate > 0) {
        int from = 0, to = 0;
        // Choices 1 to 3 reach back 7, 30 or 365 days from today. The subtraction is done on day
        // numbers so that it crosses month ends: 7 days before 20240305 is 20240227. Higher
        // choices take the two dates entered.
        if (s.vdate >= 1 && s.vdate <= 3) {
            static const int back[] = {0, 7, 30, 365};
            to = today;
            from = jd2ut(ut2jd(today) - back[s.vdate]);
        } else {
            from = local_date(s.from);
            to = local_date(s.to);
        }
        char f[16], t[16];
        std::snprintf(f, sizeof f, "%4d%02d%02d", from / 10000, from / 100 % 100, from % 100);
        std::snprintf(t, sizeof t, "%4d%02d%02d", to / 10000, to / 100 % 100, to % 100);
        if ((n = narrow(make_usecode_subquery_date(f, t))) < 0) return failed();
        if (n == 0) return nothing();
    }
    // n is still 0 when no condition was filled in, so an empty search also ends with the message
    // that all theories are the result.
    if (n <= 0) return nothing();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d個の理論が検索されました。", n);
    r.ok = true;
    r.found = n;
    r.message = buf;
    return r;
}

}  // namespace tftheory
