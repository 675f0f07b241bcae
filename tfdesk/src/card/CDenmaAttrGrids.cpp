// The race card's runner attribute tabs: 血統, 脚質, 穴馬, 指数, 着履歴.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tfbase/records.h"
#include "tfcore/KDenma.h"
#include "tfcore/KRaceHorse.h"
#include "tfdesk/card/denma_tabs.h"
#include "tflogic/aix.h"
#include "tflogic/code_table.h"
#include "tflogic/race.h"
#include "tflogic/yfilter.h"

namespace tfdesk {

namespace {

// Byte stride between consecutive run records. run_at multiplies by it, so the fixed offsets read
// from a run below (123, 385, 409 and so on) have to stay under this value.
constexpr int run_size = 659;

// Reads a number from a fixed-width field that need not end in NUL. Characters before the first
// digit are skipped, a minus counts only there, and the first non-digit after a digit ends the
// number: " 12" gives 12, "1 2" gives 1, and a blank field gives 0. There is no overflow check;
// the callers here pass at most four characters.
int field_int(const char* p, int n) {
    int v = 0;
    bool any = false, neg = false;
    for (int i = 0; i < n; ++i) {
        char c = p[i];
        if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            any = true;
        } else if (c == '-' && !any) {
            neg = true;
        } else if (any) {
            break;
        }
    }
    return neg ? -v : v;
}

// The format must take exactly one int. Text beyond 31 characters is cut by snprintf, and the
// local buffer is copied into the returned string.
std::string fmt(const char* f, int v) {
    char b[32];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// No bounds check: the caller keeps i below the count that came with the array.
const char* run_at(const void* runs, int i) { return static_cast<const char*>(runs) + static_cast<std::size_t>(i) * run_size; }

// The casts are required, because brace initialisation rejects a narrowing from an int parameter
// to int16_t.
ColumnSpec col(const char* caption, int width, int sort, int link = 0, int bold = 0) {
    return {caption, "", color_black, color_white, bold, 1, static_cast<std::int16_t>(width),
            static_cast<std::int16_t>(sort), link};
}

}  // namespace

// --- the running style ---------------------------------------------------------------

int classify_running_style(int n, int c1, int c2, int c3, int c4) {
    // The position from which a runner counts as being at the back: 8 of 10, 13 of 16, 14 of 18.
    // It matters only above seven runners, since smaller fields return before t is used.
    int t = n <= 12 ? n - 2 : n <= 16 ? n - 3 : n - 4;
    // No first-corner position: the style is judged from the third and fourth corners alone, and
    // c2 is not looked at. The results 1 to 4 follow the order of the style grid's four arrow
    // columns.
    if (c1 == 0) {
        if (c3 == 1 && c4 == 1) return 1;
        if ((c3 <= 2 && c4 <= 2 && n <= 7) || (c3 <= 3 && c4 <= 3 && n >= 8 && n <= 12) ||
            (c3 <= 4 && c4 <= 4 && n >= 13))
            return 2;
        // In a field of up to seven, 4 needs last place at both corners: with n = 7, positions 7
        // and 7 give 4, but 7 and 5 give 3.
        if (n <= 7) return c3 < n ? 3 : (c4 >= n ? 4 : 3);
        if (c4 <= n / 2) return 3;
        return c3 >= t ? 4 : 3;
    }
    if (c2 == 1 && c3 == 1 && c4 == 1) return 1;
    // The limit for a forward style grows with the field: second place up to 7 runners, third up
    // to 12, fourth from 13. It must hold at all three corners.
    if ((n <= 7 && c2 <= 2 && c3 <= 2 && c4 <= 2) || (n >= 8 && n <= 12 && c2 <= 3 && c3 <= 3 && c4 <= 3) ||
        (n >= 13 && c2 <= 4 && c3 <= 4 && c4 <= 4))
        return 2;
    if (n <= 7) return (c2 < n || c3 < n || c4 < n) ? 3 : 4;
    if (c4 <= n / 2) return 3;
    // Reached only when the runner was outside the front half at the last corner. With n = 16, t
    // is 13, so corners 14, 13, 12 give 4, while 12, 13, 12 give 3.
    return (c2 >= t && c3 >= t) ? 4 : 3;
}

// Takes the style from the first usable run in array order and does not average over runs. The
// result is 0 when runs is null or no run qualifies, which the caller shows as no arrow.
int running_style_of(const _tagRACERHREC* runs, int count) {
    for (int i = 0; runs && i < count; ++i) {
        const char* r = run_at(runs, i);
        int place = field_int(r + 385, 2);
        int c[4];
        for (int k = 0; k < 4; ++k) c[k] = field_int(r + 409 + 2 * k, 2);
        // A run without a finishing place from 1 to 18, or with no corner position at all, says
        // nothing about style, so the next one is tried.
        if (place < 1 || place > 18 || c[0] + c[1] + c[2] + c[3] <= 0) continue;
        return classify_running_style(field_int(r + 123, 2), c[0], c[1], c[2], c[3]);
    }
    return 0;
}

// --- 血統 -----------------------------------------------------------------------------

CDenmaPedigreeGrid::~CDenmaPedigreeGrid() { destroy(); }

// Built once on the first call and kept for the program's life, so the returned span stays valid.
// The four columns added here are the ones fill writes as 9 to 12; changing their order means
// changing those numbers too.
std::span<const ColumnSpec> CDenmaPedigreeGrid::columns() const {
    static const std::vector<ColumnSpec> t =
        with_runner_columns({col("父", 150, 1, 2, 1), col("母", 150, 1), col("母の父", 150, 1), col("母の母", 150, 1)});
    return t;
}

void CDenmaPedigreeGrid::fill(KDenma* card) {
    begin(card, runner_column_count);
    if (!card) return;
    // Grid rows start at 1 and the card's horses at 0. A null horse has nothing put in its row,
    // and the rows after it keep their positions.
    for (int row = 1; row <= card->gethorsecount(); ++row) {
        KRaceHorse* h = card->horse(row - 1);
        if (!h) continue;
        put_runner_columns(row);
        put_own_watch_cells(row, *card, *h);
        put(row, 10, text_cell(h->get_dim(), 0));
        put(row, 11, text_cell(h->get_dimsire(), 0));
        put(row, 12, text_cell(h->get_dimdim(), 0));
    }
    Refresh();
}

void CDenmaPedigreeGrid::put_own_watch_cells(int row, KDenma& card, KRaceHorse& h) { put(row, 9, sire_cell(card, row, h)); }

// --- 脚質 -----------------------------------------------------------------------------

CDenmaStyleGrid::~CDenmaStyleGrid() { destroy(); }

std::span<const ColumnSpec> CDenmaStyleGrid::columns() const {
    static const std::vector<ColumnSpec> t = with_runner_columns({col("オッズ", 52, 3), col("ﾚｲﾃｨﾝｸﾞ", 52, 1),
                                                                   col("逃", 20, 3), col("先", 20, 3), col("差", 20, 3),
                                                                   col("追", 20, 3)});
    return t;
}

void CDenmaStyleGrid::fill(KDenma* card) {
    begin(card, runner_column_count);
    if (!card) return;
    KOdds* odds = card->odds();
    for (int row = 1; row <= card->gethorsecount(); ++row) {
        KRaceHorse* h = card->horse(row - 1);
        if (!h) continue;
        put_runner_columns(row);
        // Every runner gets its odds and rating, a debutant too, so that
        // sorting by odds keeps the favourite first.
        put(row, 9, odds_cell(odds, h->umaban));
        put(row, 10, text_cell(h->rating, 2));
        void* runs = nullptr;
        int n = card->zen5(row - 1, &runs);
        // The count is tested before the array is used. Style 0 fails the range test below and
        // leaves the four arrow columns without a mark; style 1 lands in column 11 and style 4 in
        // column 14.
        int style = n > 0 ? running_style_of(static_cast<const _tagRACERHREC*>(runs), n) : 0;
        if (style >= 1 && style <= 4) put(row, 10 + style, text_cell("←"));
    }
    Refresh();
}

// --- 穴馬 -----------------------------------------------------------------------------

CDenmaDarkHorseGrid::~CDenmaDarkHorseGrid() { destroy(); }

std::span<const ColumnSpec> CDenmaDarkHorseGrid::columns() const {
    static const std::vector<ColumnSpec> t = with_runner_columns(
        {col("オッズ", 52, 3), col("コース適性", 64, 1), col("騎手・厩舎", 64, 1), col("騎手の相性", 64, 1),
         col("人気で凡走", 64, 1), col("人気薄激走", 64, 1), col("タイム差無", 64, 1), col("不利で凡走", 64, 1)});
    return t;
}

void CDenmaDarkHorseGrid::fill(KDenma* card) {
    begin(card, runner_column_count);
    if (!card) return;
    // The query keys its flags by horse number (byte u - 1 for horse u); room
    // for every number a card may hold.
    unsigned char flags[KDenma::kMaxRunners + 1] = {};
    // The card's mode picks the query: mode 0 uses the ordinary one, any other mode the one for sp
    // cards. Both fill the same flag bytes, which start at zero.
    if (card->mode != 0) check_dhcd_spdenma2code(card->racecode.c_str(), flags);
    else check_dhcd_denma2code(card->racecode.c_str(), flags);
    KOdds* odds = card->odds();
    for (int row = 1; row <= card->gethorsecount(); ++row) {
        KRaceHorse* h = card->horse(row - 1);
        if (!h) continue;
        put_runner_columns(row);
        put(row, 9, odds_cell(odds, h->umaban));
        // The range test comes before the lookup because horse number 0 would index byte -1. A
        // runner without a usable number simply gets no marks.
        unsigned char f = h->umaban >= 1 && h->umaban <= KDenma::kMaxRunners ? flags[h->umaban - 1] : 0;
        // Bit 0 belongs to column 10 and bit 6 to column 16, so a flag byte of 5 marks columns 10
        // and 12. The bit order must match the captions in columns().
        for (int bit = 0; bit < 7; ++bit)
            if (f & (1u << bit)) put(row, 10 + bit, text_cell("○"));
    }
    Refresh();
}

// --- 指数 -----------------------------------------------------------------------------

int si_red_column(const int v[5]) {
    // Returns a display column, not an index into v: the grid shows v[4] first and v[0] last. The
    // strict comparison gives a tie to the column further left, so {50, 60, 60, 0, 0} returns 2.
    // With nothing above zero the answer stays 4.
    int best = 0, col = 4;
    for (int k = 4; k >= 0; --k) {
        if (v[k] > best) {
            best = v[k];
            col = 4 - k;
        }
    }
    return col;
}

// Turns an index text into an integer sort key in tenths: "56.5" becomes "565". A blank first
// character, trailing text other than spaces, or a number out of range yields "-32767", which the
// caller also reads as "show nothing".
std::string index_value_key(const char* value) {
    if (!value || value[0] == ' ' || value[0] == '\0') return "-32767";
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // make a good number look bad.
    errno = 0;
    double d = std::strtod(value, &end);
    while (end && *end == ' ') ++end;
    // The limit on d * 10 keeps the cast to int below within range; converting a larger double
    // would be undefined behaviour.
    if (end == value || (end && *end != '\0') || errno != 0 || !std::isfinite(d) || std::fabs(d * 10) > 2e9)
        return "-32767";
    return fmt("%d", static_cast<int>(d * 10));
}

CDenmaIndexGrid::~CDenmaIndexGrid() { destroy(); }

// Unlike the other grids, the columns depend on the installed index names. fill reassigns table_,
// so a span taken before a fill must not be used after it.
std::span<const ColumnSpec> CDenmaIndexGrid::columns() const { return table_; }

void CDenmaIndexGrid::fill(KDenma* card) {
    static const std::vector<ColumnSpec> fixed =
        with_runner_columns({col("オッズ", 52, 3), col("ﾚｲﾃｨﾝｸﾞ", 52, 1), col("SI(1)", 45, 4), col("SI(2)", 45, 4),
                             col("SI(3)", 45, 4), col("SI(4)", 45, 4), col("SI(5)", 45, 4)});
    // The names come before Init: they make the columns.
    names_.clear();
    std::vector<std::string> numbers;
    if (void* names = get_aixnames()) {
        int n = get_rec_size(names);
        const char* p = static_cast<const char*>(names);
        for (int i = 0; i < n; ++i, p += aixname_size) {
            // The number and name fields may fill their width without a terminator, hence strnlen.
            // numbers and names_ grow together, so one position k serves both the header and the
            // data column.
            numbers.emplace_back(p, strnlen(p, 4));
            names_.emplace_back(p + 4, strnlen(p + 4, aixname_size - 4));
        }
        release_data(names);
    }
    table_ = fixed;
    // One entry is added however many names there are. It is the template from which the loop
    // below makes each index header, so it must stay last in table_.
    if (!names_.empty()) table_.push_back(col("", 52, 4));
    begin(card, runner_column_count, static_cast<int>(names_.size()));
    for (std::size_t k = 0; k < names_.size(); ++k) {
        int c = 16 + static_cast<int>(k);
        set_header(c, names_[k], table_.back(), GetColWidth(c));
    }
    if (!card) return;
    KOdds* odds = card->odds();
    int runners = card->gethorsecount();
    // Row 0 means "no such horse", which works because rows start at 1. Horse numbers from 0 to 99
    // fit.
    std::vector<int> row_of(100, 0);  // horse number -> row
    for (int row = 1; row <= runners; ++row) {
        KRaceHorse* h = card->horse(row - 1);
        if (!h) continue;
        if (h->umaban < row_of.size()) row_of[h->umaban] = row;
        put_runner_columns(row);
        put(row, 9, odds_cell(odds, h->umaban));
        put(row, 10, text_cell(h->rating, 2));
        int v[5];
        for (int k = 0; k < 5; ++k) v[k] = h->spindex[k];
        int red = si_red_column(v);
        for (int c = 0; c < 5; ++c) {
            // The stored values are tenths and are shown in reverse, so SI(1) holds v[4]. A value
            // of 565 is shown as 56.5, while the key keeps the integer for sorting.
            int value = v[4 - c];
            char cap[32];
            std::snprintf(cap, sizeof cap, "%.1f", value * 0.1);
            GridCell cell{cap, fmt("%d", value), c == red ? color_red : color_black, color_white, 0, 0, 2};
            put(row, 11 + c, cell);
        }
    }
    for (std::size_t k = 0; k < numbers.size() && runners > 0; ++k) {
        // An index without data for this race leaves its column empty, and the later columns keep
        // their places because k still advances.
        void* data = get_aixdata(numbers[k].c_str(), card->racecode.c_str(), nullptr);
        if (!data) continue;
        int n = get_rec_size(data);
        const char* p = static_cast<const char*>(data);
        for (int i = 0; i < n; ++i, p += aixdata_size) {
            // Matched by horse number: a runner missing from the file shifts
            // no other.
            int horse = field_int(p + 13, 3);
            int row = horse >= 1 && horse < static_cast<int>(row_of.size()) ? row_of[horse] : 0;
            if (row == 0) continue;
            std::string value(p + 20, strnlen(p + 20, 11));
            std::string key = index_value_key(value.c_str());
            std::string caption = key == "-32767" ? std::string() : value;
            put(row, 16 + static_cast<int>(k), {caption, key, color_black, color_white, 0, 0, 2});
        }
        release_data(data);
    }
    Refresh();
}

// --- 着履歴 ---------------------------------------------------------------------------

CDenmaFinishGrid::~CDenmaFinishGrid() { destroy(); }

std::span<const ColumnSpec> CDenmaFinishGrid::columns() const {
    static const std::vector<ColumnSpec> t = with_runner_columns(
        {col("1", 20, 2), col("2", 20, 2), col("3", 20, 2), col("4", 20, 2), col("5", 20, 2), col("6", 20, 2),
         col("7", 20, 2), col("8", 20, 2), col("前走", 146, 3), col("前々走", 146, 3), col("３走前", 146, 3),
         col("４走前", 146, 3), col("５走前", 146, 3)});
    return t;
}

// Builds one past-run cell and sets its background through back. A place from 1 to 18 gives place
// and popularity, with a tint for the first three; otherwise codes 31 to 35 select a reason, and
// another code leaves the reason empty.
static std::string past_run_summary(const char* r, std::uint32_t& back) {
    char place[64] = "";
    get_placec(r + 1, place, sizeof place);
    // The test on byte 25 comes first, so it overrides the surface byte at 115.
    const char* surface = r[25] == '1' ? "障" : r[115] == '0' ? "ダ" : "芝";
    int dist = field_int(r + 119, 4), n = field_int(r + 123, 2), p = field_int(r + 385, 2);
    char b[160];
    back = color_white;
    if (p >= 1 && p <= 18) {
        std::snprintf(b, sizeof b, "%s%2d%s%2d頭%2d着%2d人気", place, dist / 100, surface, n, p, field_int(r + 378, 2));
        if (p == 1) back = ui::rgb(255, 238, 238);
        else if (p == 2) back = ui::rgb(238, 238, 255);
        else if (p == 3) back = ui::rgb(238, 255, 238);
    } else {
        static const char* const reasons[] = {"落馬", "失格", "中止", "取消", "除外"};
        int code = field_int(r + 387, 2);
        const char* why = code >= 31 && code <= 35 ? reasons[code - 31] : "";
        std::snprintf(b, sizeof b, "%s%2d%s%2d頭%s", place, dist / 100, surface, n, why);
    }
    return b;
}

void CDenmaFinishGrid::fill(KDenma* card) {
    begin(card, runner_column_count);
    if (!card) return;
    for (int row = 1; row <= card->gethorsecount(); ++row) {
        KRaceHorse* h = card->horse(row - 1);
        if (!h) continue;
        put_runner_columns(row);
        // The eight texts are put in reverse: column 9 takes element 7 and column 16 takes element
        // 0. The past runs follow from column 17, at most five of them.
        int i = row - 1;
        // The card keeps the texts for its first runners only.
        if (i < KDenma::kMaxTexts)
            for (int k = 0; k < 8; ++k) put(row, 9 + k, text_cell(card->rote[i][7 - k]));
        void* runs = nullptr;
        int n = card->zen5(i, &runs);
        for (int k = 0; runs && k < n && k < 5; ++k) {
            std::uint32_t back = color_white;
            std::string t = past_run_summary(run_at(runs, k), back);
            put(row, 17 + k, {t, "", color_black, back, 0, 0, 0});
        }
    }
    Refresh();
}

}  // namespace tfdesk
