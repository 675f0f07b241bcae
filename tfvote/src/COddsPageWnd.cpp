// The odds page: building, colours, bet links and the text lines.
#include "tfvote/COddsPageWnd.h"

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cstdio>
#include <functional>

#include "tfbets/bet_races.h"
#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KSeiseki.h"

namespace tfvote {

using namespace ui;

namespace {

constexpr Color black = rgb(0, 0, 0), white = rgb(255, 255, 255), red = rgb(255, 0, 0), blue = rgb(0, 0, 255),
                green = rgb(0, 128, 0), page_back = rgb(128, 186, 252), dark = rgb(20, 47, 126),
                note_grey = rgb(64, 64, 64);
constexpr int align_left = 0, align_centre = 1, align_right = 2, frame_flat = 2;
constexpr const char* note = "※オッズ部分をクリックするとTFWAGER投票の投票リストに買い目を追加できます。";

// The kinds of the page: bet code digit and the list separator.
constexpr int kind_digit[6] = {3, 2, 4, 5, 6, 7};
constexpr char kind_separator[6] = {'-', '-', '-', '>', '-', '>'};

template <class... A>
std::string fmt(const char* f, A... v) {
    // A longer result is cut to 255 characters. The arguments go through C varargs, so strings
    // must be passed as c_str() and types must match the format.
    char buf[256];
    std::snprintf(buf, sizeof buf, f, v...);
    return buf;
}

std::string trim_left(const std::string& s) {
    std::size_t i = s.find_first_not_of(' ');
    // A text of blanks alone gives npos, on which substr would throw; it becomes an empty text
    // instead.
    return i == std::string::npos ? std::string() : s.substr(i);
}

// A CP932 text cut to a width (never in a double-byte character) and
// padded with blanks, as "%-18.18s" means it.
std::string fixed_width(const std::string& s, std::size_t width) {
    std::size_t at = 0;
    while (at < s.size()) {
        auto c = static_cast<unsigned char>(s[at]);
        // Bytes 0x81-0x9F and 0xE0-0xFC lead a two-byte character. With width 18, 17 single bytes
        // followed by such a character stop at 17, and the last place is filled with a blank.
        std::size_t k = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
        if (at + k > width) break;
        at += k;
    }
    // A text that ends in a lone lead byte leaves at one past its size; substr then just takes
    // what is there.
    std::string out = s.substr(0, at);
    out.resize(width, ' ');
    return out;
}

}  // namespace

// Odds are held in tenths: 99 is 9.9 and red, 100 is 10.0 and blue, 1000 is 100.0 and green.
// INT_MAX, the value callers start from, and 0 mean no odds: black and without a bet link.
OddsStyle odds_style(int v) {
    if (v == INT_MAX || v == 0) return {black, false};
    if (v < 100) return {red, true};
    if (v < 1000) return {blue, true};
    return {green, true};
}

// For odds with a range, the lower figure decides whether there are odds to link and the upper one
// gives the colour: 8.5-12.0 (85, 120) is blue, not red.
OddsStyle odds_style2(int low, int high) {
    if (low == INT_MAX || low == 0) return {black, false};
    return {odds_style(high).color, true};
}

// The first colour of a pair is the frame's own, the second one contrasts with it. Frame 1 and any
// number outside 2 to 8 get the default, white with black.
FrameColors frame_colors(int f) {
    switch (f) {
    case 2: return {black, white};
    case 3: return {rgb(255, 0, 0), black};
    case 4: return {rgb(0, 0, 255), white};
    case 5: return {rgb(255, 252, 49), black};
    case 6: return {rgb(0, 128, 0), white};
    case 7: return {rgb(252, 121, 20), white};
    case 8: return {rgb(254, 214, 249), black};
    default: return {white, black};
    }
}

// Up to 12 characters of the race code, the kind digit, then three numbers of two digits. Kind 5
// with horses 3 and 11 ends in "5031100"; places a kind does not use are 00.
std::string cell_betcode(const std::string& racecode, int kind, int a, int b, int c) {
    return fmt("%.12s%d%02d%02d%02d", racecode.c_str(), kind, a, b, c);
}

// How many trios stand in one column of the text. It is 20 while that needs at most 12 columns,
// else enough to keep to 12. For 13 runners t is 286, which would need 15 columns of 20, so 2860 /
// 12 = 238 and (238 + 9) / 10 = 24. For 18 runners 816 trios give 68.
int trio_column_entries(int n) {
    const long t = n >= 3 ? static_cast<long>(n) * (n - 1) * (n - 2) / 6 : 0;
    return (t + 19) / 20 > 12 ? static_cast<int>((10 * t / 12 + 9) / 10) : 20;
}

// Counts the heading line too, so callers put one entry less in a column. 300 entries in at most
// 15 columns fit at 20 each and give 21; 306 would need 16 columns, so 3060 / 15 = 204, (204 + 9)
// / 10 = 21, and 22 is returned.
int popularity_column_lines(long t, int max_columns) {
    return (t + 19) / 20 <= max_columns ? 21 : static_cast<int>((10 * t / max_columns + 9) / 10 + 1);
}

// ---- text canvas ---------------------------------------------------------------------

namespace {
constexpr int canvas_lines = 100, canvas_columns = 1023;
}

TextCanvas::TextCanvas() : lines_(canvas_lines, std::string(canvas_columns, ' ')) {}

// Columns and widths count bytes, so a full-width CP932 character takes two. The width only places
// the text and never cuts it: a right-aligned text that is too long begins further left. "12 " in
// width 2 at column 52 starts at 51. Negative lines and columns are ignored.
void TextCanvas::put(int line, int column, int width, const std::string& text, Align align) {
    if (line < 0 || column < 0) return;
    const int len = static_cast<int>(text.size());
    int at = column;
    if (align == center) at = column + (width - len) / 2;
    else if (align == right) at = column + width - len;
    // A long text, centred or right-aligned near the left edge, can come out negative, which
    // replace would take as a huge position.
    if (at < 0) at = 0;
    while (line >= static_cast<int>(lines_.size())) lines_.emplace_back(canvas_columns, ' ');
    std::string& l = lines_[static_cast<std::size_t>(line)];
    // Lines grow to the right as needed, as the canvas grows downwards above; the starting size is
    // no limit.
    if (at + len > static_cast<int>(l.size())) l.resize(static_cast<std::size_t>(at + len), ' ');
    l.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(len), text);
}

// Takes the lines from and to, both included, without their trailing blanks. Blank lines are
// dropped and not passed on as empty ones, so callers may give a last line beyond what they
// filled.
void TextCanvas::append(int from, int to, std::vector<std::string>& out) const {
    for (int i = std::max(0, from); i <= to && i < static_cast<int>(lines_.size()); ++i) {
        const std::string& l = lines_[static_cast<std::size_t>(i)];
        std::size_t end = l.find_last_not_of(' ');
        if (end == std::string::npos) continue;
        out.push_back(l.substr(0, end + 1));
    }
}

// ---- the page ------------------------------------------------------------------------

struct COddsPageWnd::Source {
    std::string racecode;
    KOdds* odds = nullptr;
    int n = 0;
    // True for a race card alone; get_text then adds the description line and the 複勝 column.
    bool card = false;
    // Holds the plain pointer of the card or result, so a Source must not outlive it; the methods
    // here make a new one on each call.
    std::function<KRaceHorse*(int)> horse;
};

COddsPageWnd::COddsPageWnd() = default;

COddsPageWnd::~COddsPageWnd() { destroy(); }

// The card wins when both a card and a result are set. With neither, odds is null and n is 0,
// which build, the table makers and get_text test before they go on.
COddsPageWnd::Source COddsPageWnd::source() const {
    Source s;
    if (m_card) {
        KDenma* c = m_card;
        s.racecode = c->racecode;
        s.odds = c->odds();
        s.n = c->gethorsecount();
        s.card = true;
        s.horse = [c](int i) { return c->horse(i); };
    } else if (m_result) {
        KSeiseki* r = m_result;
        s.racecode = r->racecode;
        s.odds = r->odds();
        s.n = r->gethorsecount();
        s.horse = [r](int i) { return r->horse(i); };
    }
    return s;
}

int COddsPageWnd::bet_link_kind() const {
    // Only a race card whose race the cached menu has on sale; the menu is
    // never refreshed from here.
    if (!m_card) return 0;
    auto race = tfbets::cached_bet_race({m_card->racecode, -1, -1, tfbets::SaleRule::on_sale});
    // 0 turns off betting for the whole page: link_of then gives empty links and build leaves out
    // the note about clicking.
    return race ? PLK_VOTE_CODE : 0;
}

// Gives the table row of each horse number, counted from 1 because row 0 is the heading. A horse
// missing from the popularity list keeps 0, and callers skip it.
std::array<int, 19> COddsPageWnd::runner_rows(KOdds& odds) const {
    std::array<int, 19> rows{};
    if (m_order == 0) {
        for (int h = 1; h <= 18; ++h) rows[static_cast<std::size_t>(h)] = h;
        return rows;
    }
    // The first entry of a horse in the win-popularity list gives its row.
    for (int j = odds.ninki_tancnt() - 1; j >= 0; --j) {
        // The list is walked from its end so that the earliest entry is written last and stays: a
        // horse at entries 9 and 2 gets row 10 first, then 3.
        int h = 0, v = 0;
        odds.ninki_tansho(j, h, v);
        // The numbers come from the odds data and index an array of 19, so others than 1 to 18 are
        // left out.
        if (h >= 1 && h <= 18) rows[static_cast<std::size_t>(h)] = j + 1;
    }
    return rows;
}

COddsPageWnd::Link COddsPageWnd::link_of(bool linked, const std::string& racecode, int digit, int a, int b,
                                         int c) const {
    // Needs m_betLinkKind, which build sets before it makes the first table. An empty Link makes
    // the cell plain text.
    if (!linked || !m_betLinkKind) return {};
    return {m_betLinkKind, cell_betcode(racecode, digit, a, b, c)};
}

// Lays the page out from top to bottom: title, axis boxes, runner table, the table of the chosen
// kind, note. Returns 0 as soon as a part cannot be made, leaving on the page what was already
// added, and 1 when it is complete.
int COddsPageWnd::build() {
    if (!new_page(page_back, white, dark)) return 0;
    new_line();
    set_string(m_fontG, " ", black);
    new_line();
    set_string(m_fontG, " ", black);
    // Looked up once for each build, so that the cells of one page agree on whether they carry
    // links.
    m_betLinkKind = bet_link_kind();
    Source s = source();
    if (!s.odds || s.n < 1) return 0;
    static const int title_width[1] = {20};
    if (!make_table(m_fontP, 1, 1, title_width)) return 0;
    set_table_item(m_fontP, black, white, 0, 0, align_left, frame_flat, fmt(" %s", s.odds->desc().c_str()).c_str());
    // Only the number-ordered tables of ３連複 and ３連単 fix one horse, as a flat table has room for
    // two more. m_axis and m_axisFinish count from 0 and are shown from 1.
    if (m_kind == 4 || m_kind == 5) {
        set_string(m_fontG, std::string(21, ' ').c_str(), black);
        if (m_order == 0) {
            static const int mark_widths[2] = {7, 7};
            if (!make_table(m_fontG, 1, 2, mark_widths)) return 0;
            set_table_item(m_fontG, white, dark, 0, 0, align_centre, frame_flat, "軸");
            set_table_item(m_fontG, black, white, 1, 0, align_centre, frame_flat, fmt("%d", m_axis + 1).c_str());
            if (m_kind == 5) {
                set_string(m_fontG, "  ", black);
                if (!make_table(m_fontG, 1, 2, mark_widths)) return 0;
                set_table_item(m_fontG, white, dark, 0, 0, align_centre, frame_flat, "着");
                set_table_item(m_fontG, black, white, 1, 0, align_centre, frame_flat,
                               fmt("%d", m_axisFinish + 1).c_str());
            }
        }
    }
    new_line();
    if (!add_horse_table()) return 0;
    // Stays 1 for a kind outside 0 to 5; the page then holds the runner table without a table of
    // odds.
    int ok = 1;
    // m_kind is not the digit of a bet code: kinds 0 to 5 go with digits 3, 2, 4, 5, 6 and 7,
    // which each table passes on itself.
    switch (m_kind) {
    case 0: ok = add_umaren_table(); break;
    case 1: ok = add_wakuren_table(); break;
    case 2: ok = add_wide_table(); break;
    case 3: ok = add_umatan_table(); break;
    case 4: ok = add_sanren_table(); break;
    case 5: ok = add_sanrentan_table(); break;
    default: break;
    }
    if (!ok) return 0;
    set_string(m_fontP, " ", black);
    new_line();
    if (m_betLinkKind == PLK_VOTE_CODE) {
        set_string(m_fontP, note, note_grey);
        new_line();
    }
    return 1;
}

// One row for each runner under a heading row, in the order runner_rows gives. Numbers and names
// stand left, 単勝 and 複勝 always in the last two columns, with or without the weights between them.
int COddsPageWnd::add_horse_table() {
    Source s = source();
    if (!s.odds || s.n < 1) return 0;
    // With the weights: 重 and 増 before the odds.
    static const int widths[5] = {2, 2, 20, 4, 7}, weight_widths[7] = {2, 2, 20, 6, 3, 4, 7};
    // 3 of 5 columns or 5 of 7: the 単勝 column, with 複勝 at one more.
    const int columns = m_weightColumns ? 7 : 5, odds_col = columns - 2;
    if (!make_table(m_fontP, s.n + 1, columns, m_weightColumns ? weight_widths : widths)) return 0;
    static const char* const heads[5] = {"枠", "馬", "馬名", "単勝", "複勝"};
    static const char* const weight_heads[7] = {"枠", "馬", "馬名", "重", "増", "単勝", "複勝"};
    for (int c = 0; c < columns; ++c)
        set_table_item(m_fontP, white, dark, c, 0, align_centre, frame_flat, m_weightColumns ? weight_heads[c] : heads[c]);
    KOdds& o = *s.odds;
    const std::array<int, 19> rows = runner_rows(o);
    for (int i = 0; i < s.n; ++i) {
        KRaceHorse* h = s.horse(i);
        // Checked before the number is used as an index into the 19 rows.
        if (!h || h->umaban < 1 || h->umaban > 18) continue;
        const int row = rows[static_cast<std::size_t>(h->umaban)];
        // Drops a horse the popularity list does not name (row 0) and one whose entry lies below
        // the table, which has s.n rows under its heading.
        if (row < 1 || row > s.n) continue;
        const FrameColors fc = frame_colors(h->waku);
        set_table_item(m_fontP, fc.text, fc.back, 0, row, align_centre, frame_flat, fmt("%d", h->waku).c_str());
        set_table_item(m_fontP, fc.text, fc.back, 1, row, align_centre, frame_flat, fmt("%d", h->umaban).c_str());
        set_table_item(m_fontP, black, white, 2, row, align_left, frame_flat, h->name.c_str(), PLK_HORSE,
                       h->code.c_str());
        int win = INT_MAX;
        std::string win_text;
        // By popularity the odds are read by list position. Entry row - 1 is the very one
        // runner_rows took the row from, so it is this horse's and hn needs no check.
        if (m_order == 0) {
            o.tansho(h->umaban, win);
            o.tansho(h->umaban, win_text);
        } else {
            int hn = 0;
            o.ninki_tansho(row - 1, hn, win);
            o.ninki_tansho(row - 1, hn, win_text);
        }
        // 複勝 shows the row's own horse, as its bet code names it.
        int lo = INT_MAX, hi = INT_MAX;
        std::string place_text;
        o.fukusho(h->umaban, lo, hi);
        o.fukusho(h->umaban, place_text);
        const OddsStyle ws = odds_style(win), ps = odds_style2(lo, hi);
        // Digits 0 and 1 are 単勝 and 複勝; the second and third numbers are left out.
        const Link wl = link_of(ws.link, s.racecode, 0, h->umaban), pl = link_of(ps.link, s.racecode, 1, h->umaban);
        if (m_weightColumns) {
            // No weight, no change; 999 is a change not given.
            const std::string weight = h->batai > 0 ? fmt("%3dKg", h->batai) : std::string(" ");
            // The sign is set apart from a number two wide, so the figures line up: -4 gives "-
            // 4", 12 gives "+12" and 0 gives "  0".
            std::string change = " ";
            if (h->batai > 0 && h->zougen != 999)
                change = fmt("%s%2d", h->zougen > 0 ? "+" : h->zougen < 0 ? "-" : " ", std::abs(h->zougen));
            set_table_item(m_fontP, black, white, 3, row, align_right, frame_flat, weight.c_str());
            set_table_item(m_fontP, black, white, 4, row, align_right, frame_flat, change.c_str());
        }
        set_table_item(m_fontG, ws.color, white, odds_col, row, align_right, frame_flat, win_text.c_str(), wl.kind,
                       wl.code.c_str());
        set_table_item(m_fontG, ps.color, white, odds_col + 1, row, align_right, frame_flat, place_text.c_str(),
                       pl.kind, pl.code.c_str());
    }
    set_string(m_fontP, " ", black);
    return 1;
}

// The popularity order of each kind: entry i of the odds' own list becomes item i of the table.
// m_kind selects the list, digit goes into the bet code and separator between the numbers, so the
// three must belong to the same kind. The caller has checked that there are odds.
int COddsPageWnd::popularity_list(int count, int digit, char separator) {
    Source s = source();
    KOdds& o = *s.odds;
    // The flag is 1 for ワイド alone, whose odds are a range of two figures.
    if (!make_odds_table2(m_fontG, count, m_kind == 2 ? 1 : 0)) return 0;
    for (int i = 0; i < count; ++i) {
        // c stays 0 for the kinds of two numbers and becomes the code's last 00. v starts as
        // INT_MAX so that an entry without a value shows black and unlinked.
        int a = 0, b = 0, c = 0, v = INT_MAX, hi = 0;
        std::string text;
        OddsStyle st{black, false};
        switch (m_kind) {
        case 0:
            // Each entry is asked for twice, as a number for colour and link and as the text to
            // show; the other kinds do the same.
            o.ninki_umaren(i, a, b, v);
            o.ninki_umaren(i, a, b, text);
            st = odds_style(v);
            break;
        case 1:
            o.ninki_wakuren(i, a, b, v);
            o.ninki_wakuren(i, a, b, text);
            st = odds_style(v);
            break;
        case 2:
            o.ninki_wide(i, a, b, v, hi);
            o.ninki_wide(i, a, b, text);
            st = odds_style2(v, hi);
            break;
        case 3:
            o.ninki_umatan(i, a, b, v);
            o.ninki_umatan(i, a, b, text);
            st = odds_style(v);
            break;
        case 4:
            o.ninki_sanren(i, a, b, c, v);
            o.ninki_sanren(i, a, b, c, text);
            st = odds_style(v);
            break;
        // Reached for kind 5, as build calls the tables for 0 to 5 only.
        default:
            o.ninki_sanrentan(i, a, b, c, v);
            o.ninki_sanrentan(i, a, b, c, text);
            st = odds_style(v);
            break;
        }
        const Link l = link_of(st.link, s.racecode, digit, a, b, c);
        set_odds_item2_ex(m_fontG, 0, i, a, b, c, separator, text.c_str(), st.color, white, l.kind, l.code.c_str());
    }
    return 1;
}

// By number, each unordered pair is filled once, with a below b: 18 runners make 153 cells.
int COddsPageWnd::add_umaren_table() {
    Source s = source();
    if (!s.odds || s.n < 1) return 0;
    KOdds& o = *s.odds;
    if (m_order == 1) return popularity_list(o.ninki_umacnt(), 3, '-');
    if (!make_quinella_odds_table(m_fontG, s.n)) return 0;
    for (int a = 1; a <= s.n; ++a)
        for (int b = a + 1; b <= s.n; ++b) {
            int v = INT_MAX;
            std::string t;
            o.umaren(a, b, v);
            o.umaren(a, b, t);
            const OddsStyle st = odds_style(v);
            const Link l = link_of(st.link, s.racecode, 3, a, b);
            // Leading blanks of the odds text are taken off before it goes into the cell; the text
            // lines of get_text keep them.
            set_quinella_odds_item_ex(m_fontG, s.n, a, b, trim_left(t).c_str(), st.color, white, l.kind,
                                      l.code.c_str());
        }
    return 1;
}

int COddsPageWnd::add_wakuren_table() {
    Source s = source();
    if (!s.odds || s.n < 1) return 0;
    KOdds& o = *s.odds;
    if (m_order == 1) return popularity_list(o.ninki_wakcnt(), 2, '-');
    if (!make_bquinella_odds_table(m_fontG, s.n)) return 0;
    // Every pair of frames, whatever the field; the maker refuses frames the
    // race does not have.
    for (int a = 1; a <= 8; ++a)
        for (int b = a; b <= 8; ++b) {
            // b starts at a, not a + 1, because a bet on two horses of one frame exists: 8 + 7 +
            // ... + 1 = 36 pairs.
            int v = INT_MAX;
            std::string t;
            o.wakuren(a, b, v);
            o.wakuren(a, b, t);
            const OddsStyle st = odds_style(v);
            const Link l = link_of(st.link, s.racecode, 2, a, b);
            set_bquinella_odds_item_ex(m_fontG, s.n, a, b, t.c_str(), st.color, white, l.kind, l.code.c_str());
        }
    return 1;
}

int COddsPageWnd::add_wide_table() {
    Source s = source();
    if (!s.odds || s.n < 1) return 0;
    KOdds& o = *s.odds;
    // The 馬連 count serves here as well: both kinds bet on the same unordered pairs.
    if (m_order == 1) return popularity_list(o.ninki_umacnt(), 4, '-');
    if (!make_wide_odds_table(m_fontG, s.n)) return 0;
    for (int a = 1; a <= s.n; ++a)
        for (int b = a + 1; b <= s.n; ++b) {
            int lo = INT_MAX, hi = INT_MAX;
            std::string t;
            o.wide(a, b, lo, hi);
            o.wide(a, b, t);
            const OddsStyle st = odds_style2(lo, hi);
            const Link l = link_of(st.link, s.racecode, 4, a, b);
            // The table is made by the wide maker, but its cells are addressed and filled like
            // those of 馬連.
            set_quinella_odds_item_ex(m_fontG, s.n, a, b, trim_left(t).c_str(), st.color, white, l.kind,
                                      l.code.c_str());
        }
    return 1;
}

// Order counts here, so both a-b and b-a are filled: 18 runners make 306 cells, and the diagonal
// is blanked since a horse cannot take both places.
int COddsPageWnd::add_umatan_table() {
    Source s = source();
    if (!s.odds || s.n < 1) return 0;
    KOdds& o = *s.odds;
    if (m_order == 1) return popularity_list(o.ninki_utncnt(), 5, '>');
    if (!make_uniquinella_odds_table(m_fontG, s.n)) return 0;
    for (int a = 1; a <= s.n; ++a)
        for (int b = 1; b <= s.n; ++b) {
            if (a == b) {
                set_uniquinella_odds_item_ex(m_fontG, s.n, a, b, " ", black, white);
                continue;
            }
            int v = INT_MAX;
            std::string t;
            o.umatan(a, b, v);
            o.umatan(a, b, t);
            const OddsStyle st = odds_style(v);
            const Link l = link_of(st.link, s.racecode, 5, a, b);
            set_uniquinella_odds_item_ex(m_fontG, s.n, a, b, trim_left(t).c_str(), st.color, white, l.kind,
                                         l.code.c_str());
        }
    return 1;
}

// By number, a table of pairs for the one axis horse: each cell is the trio of the axis and the
// cell's two horses. With 18 runners 136 cells hold odds, and another axis needs a new build.
int COddsPageWnd::add_sanren_table() {
    Source s = source();
    if (!s.odds || s.n < 1) return 0;
    KOdds& o = *s.odds;
    if (m_order == 1) return popularity_list(o.ninki_srfcnt(), 6, '-');
    if (!make_quinella_odds_table(m_fontG, s.n)) return 0;
    const int x = m_axis + 1;
    for (int a = 1; a <= s.n; ++a)
        for (int b = a + 1; b <= s.n; ++b) {
            // A pair that holds the axis horse itself makes no trio; its cell is written empty.
            if (a == x || b == x) {
                set_quinella_odds_item_ex(m_fontG, s.n, a, b, "", black, white);
                continue;
            }
            // A trio is looked up, and named in the bet code, in ascending order. Axis 7 with the
            // cell 3-12 becomes 3, 7, 12 and the code ends in "6030712".
            int t3[3] = {x, a, b};
            std::sort(t3, t3 + 3);
            int v = INT_MAX;
            std::string t;
            o.sanren(t3[0], t3[1], t3[2], v);
            o.sanren(t3[0], t3[1], t3[2], t);
            const OddsStyle st = odds_style(v);
            const Link l = link_of(st.link, s.racecode, 6, t3[0], t3[1], t3[2]);
            set_quinella_odds_item_ex(m_fontG, s.n, a, b, trim_left(t).c_str(), st.color, white, l.kind,
                                      l.code.c_str());
        }
    return 1;
}

namespace {

// The trifecta of a cell (column a, row b) by the axis horse and its finish.
void trifecta_of(int x, int finish, int a, int b, int& p, int& q, int& r) {
    // The axis horse takes the given finish (0 is first), and a and b fill the other two in that
    // order. Axis 5 with a 2 and b 9 gives 5>2>9, 2>5>9 or 2>9>5. A finish other than 0 and 1
    // counts as third.
    if (finish == 0) p = x, q = a, r = b;
    else if (finish == 1) p = a, q = x, r = b;
    else p = a, q = b, r = x;
}

}  // namespace

// By number, a table of ordered pairs for one axis horse at one finish; of the 18 x 18 cells of a
// full field 17 x 16 = 272 hold odds.
int COddsPageWnd::add_sanrentan_table() {
    Source s = source();
    if (!s.odds || s.n < 1) return 0;
    KOdds& o = *s.odds;
    if (m_order == 1) return popularity_list(o.ninki_trtcnt(), 7, '>');
    if (!make_uniquinella_odds_table(m_fontG, s.n)) return 0;
    const int x = m_axis + 1;
    for (int a = 1; a <= s.n; ++a)
        for (int b = 1; b <= s.n; ++b) {
            // Three different horses are needed, so the diagonal and the axis horse's own row and
            // column are blanked.
            if (a == b || a == x || b == x) {
                set_uniquinella_odds_item_ex(m_fontG, s.n, a, b, " ", black, white);
                continue;
            }
            int p, q, r;
            // The same function places the horses for get_text, so page and text show the same bet
            // in the same cell.
            trifecta_of(x, m_axisFinish, a, b, p, q, r);
            int v = INT_MAX;
            std::string t;
            o.sanrentan(p, q, r, v);
            o.sanrentan(p, q, r, t);
            const OddsStyle st = odds_style(v);
            const Link l = link_of(st.link, s.racecode, 7, p, q, r);
            set_uniquinella_odds_item_ex(m_fontG, s.n, a, b, trim_left(t).c_str(), st.color, white, l.kind,
                                         l.code.c_str());
        }
    return 1;
}

// ---- the text --------------------------------------------------------------------------

int COddsPageWnd::get_text(std::vector<std::string>& out) {
    Source s = source();
    // Without odds nothing is added. The return value is the size of out, lines it held before the
    // call included.
    if (!s.odds) return static_cast<int>(out.size());
    KOdds& o = *s.odds;
    static const char* const by_number[6] = {"  [馬連オッズ(馬番順)]", "  [枠連オッズ(枠番順)]",
                                             "  [ワイドオッズ(馬番順)]", "  [馬単オッズ(馬番順)]",
                                             "  [３連複オッズ(馬番順)]", "  [３連単オッズ(馬番順)]"};
    static const char* const by_popularity[6] = {"  [馬連オッズ(人気順)]", "  [枠連オッズ(人気順)]",
                                                 "  [ワイドオッズ(人気順)]", "  [馬単オッズ(人気順)]",
                                                 "  [３連複オッズ(人気順)]", "  [３連単オッズ(人気順)]"};
    if (m_kind >= 0 && m_kind <= 5) out.push_back(m_order == 0 ? by_number[m_kind] : by_popularity[m_kind]);
    if (s.card) out.push_back(fmt("    %s", o.desc().c_str()));
    // The heading and runner lines are drawn on the left of the canvas and the odds to their
    // right, on the same lines. Nothing reaches out until the append at the end, so the parts can
    // be put in any order.
    TextCanvas c;
    using A = TextCanvas::Align;
    c.put(0, 4, 2, "枠", A::center);
    c.put(0, 7, 2, "馬", A::center);
    c.put(0, 10, 20, "馬名", A::center);
    c.put(0, 31, 8, "単勝", A::center);
    if (s.card) c.put(0, 40, 8, "複勝", A::center);
    bool place_texts = false;
    const std::array<int, 19> rows = runner_rows(o);
    for (int i = 0; i < s.n; ++i) {
        KRaceHorse* h = s.horse(i);
        if (!h || h->umaban < 1 || h->umaban > 18) continue;
        const int line = rows[static_cast<std::size_t>(h->umaban)];
        if (line < 1) continue;
        std::string win, place;
        if (m_order == 0) {
            o.tansho(h->umaban, win);
        } else {
            int hn = 0;
            o.ninki_tansho(line - 1, hn, win);
            // The text is right-aligned, so the bar takes the last column and the figures move one
            // to the left.
            win += "|";
        }
        c.put(line, 4, 1, fmt("%d", h->waku), A::left);
        c.put(line, 7, 2, fmt("%d", h->umaban), A::right);
        // Cut to 18 bytes in a field of 20, which keeps two blanks before 単勝.
        c.put(line, 10, 20, fixed_width(h->name, 18), A::left);
        c.put(line, 31, 4, win, A::right);
        if (s.card) {
            o.fukusho(h->umaban, place);
            if (m_order == 1) place += "|";
            // Tested after the bar is added, so by popularity a runner of a card counts even
            // without a 複勝 text.
            if (!place.empty()) place_texts = true;
            c.put(line, 36, 10, place, A::right);
        }
    }
    // The first column of the odds. The 複勝 texts fill 36 to 45, so the odds move from 40 to 52
    // once one was written.
    const int x = place_texts ? 52 : 40;
    const int n = s.n;
    // The last line taken from the canvas. 18 covers a full field and the matrices beside it; the
    // lists below set a larger one.
    int last = 18;
    auto matrix = [&](int count, int step, int width, const std::function<std::string(int j, int k)>& cell,
                      bool diagonal) {
        for (int j = 1; j <= count; ++j) {
            c.put(j, x, 2, fmt("%d ", j), A::right);
            c.put(0, x + 3 + step * (j - 1), width, fmt("%d", j), A::center);
        }
        for (int k = 1; k <= count; ++k)
            for (int j = 1; j <= count; ++j)
                if (j != k || diagonal) c.put(k, x + 3 + step * (j - 1), width, cell(j, k), A::right);
    };
    // Entries of a list, lines a column, from a first line, columns apart.
    auto columns = [&](int entries, int per_column, int first_line, int apart, int width,
                       const std::function<std::string(int)>& entry, const char* header) {
        for (int i = 0; i < entries; ++i) {
            const int col = i / per_column, line = first_line + i % per_column;
            if (header && i % per_column == 0) c.put(0, x + apart * col, width, header, A::right);
            c.put(line, x + apart * col, width, entry(i), A::right);
        }
    };
    if (m_order == 0) {
        switch (m_kind) {
        case 0:
            // Both halves of the square are filled. The pair is looked up smaller number first, so
            // j-k and k-j show the same odds.
            matrix(n, 5, 4, [&](int j, int k) {
                std::string t;
                o.umaren(std::min(j, k), std::max(j, k), t);
                return t;
            }, false);
            break;
        case 1:
            // Eight frames whatever the field, with the diagonal for two horses of one frame.
            matrix(8, 5, 4, [&](int j, int k) {
                std::string t;
                o.wakuren(std::min(j, k), std::max(j, k), t);
                return t;
            }, true);
            break;
        case 2:
            // Cells are nine wide and ten apart, to hold the two figures of a range.
            matrix(n, 10, 9, [&](int j, int k) {
                std::string t;
                o.wide(std::min(j, k), std::max(j, k), t);
                return t;
            }, false);
            break;
        case 3:
            // Not sorted, unlike 馬連: the column's horse is first and the row's second, as on the
            // page.
            matrix(n, 5, 4, [&](int j, int k) {
                std::string t;
                o.umatan(j, k, t);
                return t;
            }, false);
            break;
        case 4: {
            const int e = trio_column_entries(n);
            // The trios are listed beforehand because columns asks for entries by index. 18
            // runners give 816, set as 12 columns of 68.
            std::vector<std::array<int, 3>> triples;
            for (int a = 1; a <= n; ++a)
                for (int b = a + 1; b <= n; ++b)
                    for (int d = b + 1; d <= n; ++d) triples.push_back({a, b, d});
            columns(static_cast<int>(triples.size()), e, 0, 15, 14, [&](int i) {
                const auto& tr = triples[static_cast<std::size_t>(i)];
                std::string text;
                o.sanren(tr[0], tr[1], tr[2], text);
                return fmt("%2d-%2d-%2d %4s ", tr[0], tr[1], tr[2], text.c_str());
            }, nullptr);
            last = e;
            break;
        }
        case 5: {
            // Ours: the page's matrix for the axis horse and its finish, as
            // 馬単 lays it out, cells 7 wide.
            const int ax = m_axis + 1;
            matrix(n, 8, 7, [&](int j, int k) {
                // The matrix skips the diagonal itself; the axis horse's row and column are left
                // out here, as an empty text changes nothing on the canvas.
                if (j == ax || k == ax) return std::string();
                int p, q, r;
                trifecta_of(ax, m_axisFinish, j, k, p, q, r);
                std::string text;
                o.sanrentan(p, q, r, text);
                return text;
            }, false);
            break;
        }
        default: break;
        }
    } else {
        switch (m_kind) {
        case 0:
        case 1: {
            // The two kinds differ in their list alone. An entry is 2 + 1 + 2 + 1 + 4 + 1 = 11
            // characters, the width given, and columns stand 12 apart.
            const int count = m_kind == 0 ? o.ninki_umacnt() : o.ninki_wakcnt();
            columns(count, 20, 1, 12, 11, [&](int i) {
                int a = 0, b = 0;
                std::string text;
                if (m_kind == 0) o.ninki_umaren(i, a, b, text);
                else o.ninki_wakuren(i, a, b, text);
                return fmt("%2d-%2d %4s ", a, b, text.c_str());
            }, " No.  ｵｯｽﾞ ");
            last = 21;
            break;
        }
        case 2:
            // Counted by the 馬連 list, as on the page, with entries of 16 characters for the range.
            columns(o.ninki_umacnt(), 20, 1, 17, 16, [&](int i) {
                int a = 0, b = 0;
                std::string text;
                o.ninki_wide(i, a, b, text);
                return fmt("%2d-%2d %9s ", a, b, text.c_str());
            }, " No.     ｵｯｽﾞ  ");
            last = 21;
            break;
        case 3: {
            const long t = o.ninki_utncnt();
            const int l = popularity_column_lines(t, 15);
            // l counts the heading line, so a column takes l - 1 entries: 306 pairs give l 22 and
            // 21 entries a column.
            columns(static_cast<int>(t), l - 1, 1, 12, 11, [&](int i) {
                int a = 0, b = 0;
                std::string text;
                o.ninki_umatan(i, a, b, text);
                return fmt("%2d>%2d %4s ", a, b, text.c_str());
            }, " No.  ｵｯｽﾞ ");
            last = l;
            break;
        }
        case 4:
        case 5: {
            // ３連単 can run long: 18 runners have 4896 orders, which gives l 409 and 408 entries a
            // column. The canvas starts with 100 lines and grows as they are put.
            const long t = m_kind == 4 ? o.ninki_srfcnt() : o.ninki_trtcnt();
            const int l = popularity_column_lines(t, 12);
            columns(static_cast<int>(t), l - 1, 1, 15, 14, [&](int i) {
                int a = 0, b = 0, d = 0;
                std::string text;
                if (m_kind == 4) o.ninki_sanren(i, a, b, d, text);
                else o.ninki_sanrentan(i, a, b, d, text);
                return fmt("%2d-%2d-%2d %4s ", a, b, d, text.c_str());
            }, "   No.   ｵｯｽﾞ ");
            last = l;
            break;
        }
        default: break;
        }
    }
    // Lines beyond last are lost, so a new layout above has to set last to its lowest line.
    c.append(0, last, out);
    return static_cast<int>(out.size());
}

}  // namespace tfvote
