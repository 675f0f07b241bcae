// The odds simulator window (kind 27): the frame with its race and summary
// page, the view with the race-card tab and one bet grid per tab, the grids,
// the bet-setting and visible-kinds dialogs, output and printing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tfbase/frame_messages.h"
#include "tfbets/bet_races.h"
#include "tfbets/betcode.h"
#include "tfbets/kinds.h"
#include "tfbets/kmi.h"
#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceHorse.h"
#include "tfdesk/income/CKaimeOutDlg.h"
#include "tfdesk/shell/tab_pages.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/odds/CNumberDlg.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/odds/oddssim.h"
#include "tfdesk/shell/outside.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/media.h"
#include "tfpagehost/pagehost.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/gdi.h"
#include "ui/menu.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace tfdesk {

using namespace ui;

namespace {

// Shows one race's odds and turns marked horses into priced bet lists. init_race loads the card
// and refuses a race without odds. The marks live in the pick columns of the horse grid;
// COddssimFrame::add reads them, has a bet record built and gives it to the view, which opens a
// CKaimeGrid for it. Tab 0 holds the horses and tab t holds bets_[t - 1]. The grid cells are the
// store for stakes and bet codes, so totals, edits and export read them back from cell text and
// data. OnOutput works on the bet tab in front.
constexpr int ID_SHOW_ALL = 33071, ID_KAIME_SETTING = 33072, ID_SHOW_KINDS = 33073, ID_OUTPUT = 33054,
              ID_RELOAD = 32958;
constexpr Color black = 0x000000, white = 0xFFFFFF, label_back = 0x7E2F14, title_back = 0xFBF0E0;
constexpr const char* osvt_section = "OPTION";
constexpr const char* osvt_key = "OSVT";

std::string fmt(const char* f, int v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
std::string fmt64(std::int64_t v) {
    char b[32];
    std::snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
    return b;
}

const Font* page_font() {
    DeskProgram* p = desk();
    return p ? p->m_fontPGothic9.get() : nullptr;
}

Window* main_window() {
    Application* app = Application::instance();
    return app ? app->main_window() : nullptr;
}

// Searches by the horse's number and not by its place in the card, so gaps in the numbering do no
// harm. Callers must handle nullptr, which stands for a missing card as well as an unknown number.
KRaceHorse* runner_of(KDenma* card, int number) {
    if (!card) return nullptr;
    for (int i = 0; i < card->gethorsecount(); ++i)
        if (KRaceHorse* h = card->horse(i); h && h->umaban == number) return h;
    return nullptr;
}

// --- the bet grids' blocks --------------------------------------------------------------

// The blocks by kind (BetCode digit) in the order they stand, with their
// header widths.
struct BlockKind {
    int kind;
    int width;
};
// The position in this table fixes where a block stands: block b begins at the first bet column
// plus 4 * b. Kind 5 is entry 3, so in a box grid, whose bets begin at column 2, it starts at
// column 2 + 12 = 14. Adding an entry also means changing the column totals and the arrays of 6 in
// CKaimeGrid::list.
constexpr BlockKind blocks[6] = {{0, 40}, {3, 40}, {4, 40}, {5, 40}, {6, 64}, {7, 64}};
// Each kind's colour by BetCode digit; 複勝 and 枠連 have no block.
constexpr std::uint32_t kind_colors[8] = {
    0xFFDFDE,  // 単勝
    0xEFEBFF,  // 複勝
    0xEFFFDE,  // 枠連
    0xE7FFFF,  // 馬連
    0xFFEFDE,  // ワイド
    0xFFDFDE,  // 馬単
    0xFFCBFF,  // ３連複
    0xCCFFCC,  // ３連単
};
// A block's header: the kind's name, but ワイド in the half-width "ﾜｲﾄﾞ" the
// simulator has always shown.
const char* block_caption(int kind) { return kind == 4 ? "ﾜｲﾄﾞ" : tfbets::bet_kind_name(kind); }

}  // namespace

// --- the race-card grid -----------------------------------------------------------------

COddssimHorseGrid::~COddssimHorseGrid() { destroy(); }

std::span<const ColumnSpec> COddssimHorseGrid::columns() const {
    // The order here is the column numbering that fill uses in its put calls. The last three
    // entries are the pick columns; they have width 0 here and appear when set_pick_title gives
    // them a title.
    static const ColumnSpec table[] = {
        {"枠", "", black, white, 0, 1, 20, 2, 0},     {"馬", "", black, white, 0, 1, 20, 2, 0},
        {"予想", "", black, white, 0, 1, 36, 3, 0},   {"配信", "", black, white, 0, 1, 36, 3, 0},
        {"ﾕｰｻﾞ", "", black, white, 0, 1, 36, 3, 0},   {"Ｂ", "", black, white, 0, 1, 20, 0, 0},
        {"馬名", "", black, white, 1, 1, 150, 1, 1},  {"性齢", "", black, white, 0, 1, 38, 1, 0},
        {"斤量", "", black, white, 0, 1, 36, 3, 0},   {"騎手", "", black, white, 1, 1, 62, 1, 3},
        {"単勝", "", black, white, 0, 1, 52, 3, 0},   {"単勝人", "", black, white, 0, 1, 52, 3, 0},
        {"馬連人", "", black, white, 0, 1, 52, 3, 0}, {"馬単人", "", black, white, 0, 1, 52, 3, 0},
        {"C1", "", black, white, 0, 1, 0, 0, 0},      {"C2", "", black, white, 0, 1, 0, 0, 0},
        {"C3", "", black, white, 0, 1, 0, 0, 0},
    };
    return table;
}

namespace {

constexpr std::uint32_t pick_colors[3] = {0xFFDFDE, 0xFFCBFF, 0xCCFFCC};

// The caption is for the eye and the data is a key of fixed width, so that text order agrees with
// number order: rank 3 gives 003 and rank 12 gives 012. A horse without a rank has an empty
// caption and the key 999.
GridCell rank_cell(int rank) {
    GridCell c;
    if (rank > 0) {
        c.caption = fmt("%d", rank);
        c.data = fmt("%03d", rank);
    } else {
        c.data = "999";
    }
    return c;
}

// Ranks from the sums of popularity positions each horse collected.
void ranks_of(const std::array<int, 128>& sums, int runners, std::array<int, 128>& ranks) {
    ranks.fill(0);
    std::vector<int> keys;
    // Sum and horse number are packed into one key, so a plain sort orders by sum and settles ties
    // by the lower number. Sums of 5 for horse 7 and 12 for horses 2 and 4 give 705, 1202 and
    // 1204, hence ranks 1, 2 and 3. The horse comes back out as key % 100.
    for (int h = 1; h <= runners && h < 128; ++h) keys.push_back(sums[static_cast<std::size_t>(h)] * 100 + h);
    std::sort(keys.begin(), keys.end());
    if (keys.empty() || keys[0] == 0) return;
    // A sum of 0 means that the horse stood in no popularity entry, not that it is the favourite.
    // Its key is replaced by 99999, which the last loop passes over, so its rank stays 0 and
    // rank_cell shows nothing.
    for (int& k : keys)
        if (k / 100 == 0) k = 99999;
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != 99999) ranks[static_cast<std::size_t>(keys[i] % 100)] = static_cast<int>(i) + 1;
}

}  // namespace

void COddssimHorseGrid::build_ranks() {
    // Slot 0 belongs to no horse and serves as the marker: -1 means that the ranks are still to be
    // made. ranks_of fills the whole array with 0 first, which clears the marker, so the calls
    // that fill makes for each row do the counting once.
    if (quinella_[0] != -1) return;
    std::array<int, 128> q{}, e{};
    KDenma* c = card();
    KOdds* o = c ? c->odds() : nullptr;
    const int runners = c ? c->gethorsecount() : 0;
    if (o) {
        // Each horse of a pair collects the pair's place in the popularity list, counted from 1.
        // If 3-5 is first and 3-7 second, horse 3 collects 1 + 2 = 3, horse 5 collects 1 and horse
        // 7 collects 2. The bounds on a and b keep the writes inside the 128 slots.
        for (int i = 0; i < o->ninki_umacnt(); ++i) {
            int a = 0, b = 0, v = 0;
            o->ninki_umaren(i, a, b, v);
            if (a > 0 && a < 128) q[static_cast<std::size_t>(a)] += i + 1;
            if (b > 0 && b < 128) q[static_cast<std::size_t>(b)] += i + 1;
        }
        // The order matters in this bet, so only the first horse of the pair collects the place.
        // The second one gets nothing from the entry.
        for (int i = 0; i < o->ninki_utncnt(); ++i) {
            int a = 0, b = 0, v = 0;
            o->ninki_umatan(i, a, b, v);
            if (a > 0 && a < 128) e[static_cast<std::size_t>(a)] += i + 1;
        }
    }
    ranks_of(q, runners, quinella_);
    ranks_of(e, runners, exacta_);
}

int COddssimHorseGrid::quinella_rank(int horse) {
    build_ranks();
    return horse > 0 && horse < 128 ? quinella_[static_cast<std::size_t>(horse)] : 0;
}

int COddssimHorseGrid::exacta_rank(int horse) {
    build_ranks();
    return horse > 0 && horse < 128 ? exacta_[static_cast<std::size_t>(horse)] : 0;
}

// begin runs even for a null card, and the method then ends before it fills a row. Rows start at 1
// because row 0 is the header, so row r shows card->horse(r - 1).
void COddssimHorseGrid::fill(KDenma* card) {
    begin(card, 10, 0, false);
    if (!card) return;
    KOdds* odds = card->odds();
    // The tipster line: the RaceCode, then a two-digit mark per horse.
    char tips[64];
    // 48 characters are 12 for the code and 36 for the marks, two for each of 18 horses. The '0'
    // filling makes a mark that the lookup leaves alone read as 00, which counts as no tip, and
    // the terminator is set again after the call to keep the text within 48.
    std::memset(tips, '0', 48);
    tips[48] = 0;
    get_ysenddat2code(0, card->racecode.c_str(), tips);
    tips[48] = 0;
    for (int row = 1; row <= card->gethorsecount(); ++row) {
        KRaceHorse* h = card->horse(row - 1);
        if (!h) continue;
        GridCell frame = text_cell(fmt("%d", h->waku));
        frame.back = sim_frame_color(h->waku);
        put(row, 0, frame);
        put(row, 1, text_cell(fmt("%2d", h->umaban)));
        GridCell mark = text_cell(mark_text(h->yosoumark));
        mark.data = mark_key(h->yosoumark);
        put(row, 2, mark);
        int tip = 0;
        if (h->umaban >= 1 && h->umaban <= sim_horses) {
            // Skips the 12 characters of the code and then two for each lower horse number: horse
            // 3 has its mark at offsets 16 and 17. Characters that are not digits leave tip at 0.
            const char* at = tips + 12 + 2 * (h->umaban - 1);
            if (at[0] >= '0' && at[0] <= '9' && at[1] >= '0' && at[1] <= '9') tip = (at[0] - '0') * 10 + (at[1] - '0');
        }
        GridCell tipcell = text_cell(tip >= 1 && tip <= 5 ? mark_text(tip) : std::string());
        // Marks 1 to 5 are shown and keyed as 01 to 05. Anything else gives an empty cell with the
        // key 99, which is higher than the key of a real mark.
        tipcell.data = tip >= 1 && tip <= 5 ? fmt("%02d", tip) : "99";
        put(row, 3, tipcell);
        const int i = row - 1;
        // The user marks are held by place in the card, not by horse number, and the array ends at
        // kMaxRunners. A row past that end gets a blank mark instead of a read outside the array.
        put(row, 4, user_mark_cell(i < KDenma::kMaxRunners ? card->uemark[i].MARK[0] : ' '));
        put(row, 5, text_cell(h->blinker == 1 ? "Ｂ" : ""));
        put(row, 6, {h->shtype + h->name, h->code, black, white, 1, 0, 0});
        put(row, 7, text_cell(h->sexage));
        GridCell weight = text_cell(weight_text(h->kinryo));
        weight.data = fmt("%03d", h->kinryo);
        put(row, 8, weight);
        put(row, 9, {std::string(h->kawari == 1 ? "*" : " ") + h->jockeyname, h->jockeycode, black, white, 1, 0, 0});
        put(row, 10, odds_cell(odds, h->umaban));
        // The popularity list is ordered by rank and names the horse in each entry, so it is
        // searched until this horse turns up. Entry k means rank k + 1; a horse that is not
        // listed, or a card without odds, keeps 0.
        int win_rank = 0;
        if (odds)
            for (int k = 0; k < odds->ninki_tancnt() && !win_rank; ++k) {
                int n = 0, v = 0;
                odds->ninki_tansho(k, n, v);
                if (n == h->umaban) win_rank = k + 1;
            }
        put(row, 11, rank_cell(win_rank));
        put(row, 12, rank_cell(quinella_rank(h->umaban)));
        put(row, 13, rank_cell(exacta_rank(h->umaban)));
        // The data of a pick cell is one state digit and the row in two digits. Row 7 starts as
        // 007, or as 907 for a horse with mark 10, the mark that the setting dialog treats as not
        // selectable. set_picks later writes 1 or 0 as the first digit.
        const char digit = h->yosoumark == 10 ? '9' : '0';
        for (int p = 0; p < 3; ++p) {
            GridCell pick = text_cell("");
            pick.data = std::string(1, digit) + fmt("%02d", row);
            pick.back = pick_colors[p];
            put(row, first_pick_column + p, pick);
        }
    }
    Refresh();
}

int COddssimHorseGrid::get_picks(PickFlags& flags, int column) {
    // The flags are cleared before the checks, so a bad column or a grid with just its header row
    // leaves the caller with no picks and not with old ones. The picks are then read from the cell
    // data, not from the circles shown.
    flags.fill(0);
    if (GetRowCount() < 2 || column < 0 || column > 2) return 0;
    std::vector<std::string> data;
    for (int row = 1; row < GetRowCount(); ++row) data.push_back(GetDate(row, first_pick_column + column));
    int n = 0;
    flags = picks_from_data(data, &n);
    return n;
}

void COddssimHorseGrid::set_pick_title(int column, const char* title) {
    if (column < 0 || column > 2 || !title) return;
    SetItem(0, first_pick_column + column, title, "", black, white, 0, 0, 1);
    // An empty title closes the column to width 0, which is how a method with fewer than three
    // columns hides the rest. A null title changes nothing.
    SetColWidth(first_pick_column + column, *title ? 48 : 0, 0);
    Refresh();
}

void COddssimHorseGrid::set_picks(const PickFlags& flags, int column) {
    if (column < 0 || column > 2) return;
    for (int row = 1; row < GetRowCount(); ++row) {
        const int n = row - 1;
        // Row r stands for flag r - 1. Rows past the sim_horses flags are written as not picked,
        // which also keeps the index inside the array. The first digit of the data is what
        // changes: row 7 becomes 107 when picked and 007 when not.
        const bool picked = n < sim_horses && flags[static_cast<std::size_t>(n)];
        const std::string data = fmt(picked ? "1%02d" : "0%02d", row);
        SetItem(row, first_pick_column + column, picked ? "○" : "　", data.c_str(), black, pick_colors[column], 0, 0,
                1);
    }
    Refresh();
}

// --- the bet grid -----------------------------------------------------------------------

CKaimeGrid::CKaimeGrid() = default;
CKaimeGrid::~CKaimeGrid() { destroy(); }

int CKaimeGrid::first_column(int kind) const {
    return kind >= 0 && kind < 10 ? first_[static_cast<std::size_t>(kind)] : 0;
}

int CKaimeGrid::get_count(int kind) const {
    return kind >= 0 && kind < 10 ? count_[static_cast<std::size_t>(kind)] : 0;
}

// Rebuilds the whole grid from one bet record. The pick columns on the left list the chosen
// horses, and the six blocks to their right list the bets by kind. The bets and the row count are
// worked out first, because Init needs the final size before a cell can be set.
void CKaimeGrid::list(KDenma* card, const KaimeSelRec& rec, KaimeLayout layout) {
    layout_ = layout;
    // Clearing both arrays matters for the kinds without a block: their first column stays 0. No
    // block can begin at 0, since the pick columns stand there, so the other methods take 0 as "no
    // such block".
    count_.fill(0);
    first_.fill(0);
    const bool is_box = layout == KaimeLayout::box;
    // The six blocks take 4 columns each, 24 in all. A box has 2 pick columns before them and the
    // other layouts have 6, which gives 26 and 30. The fixed columns are exactly the pick columns,
    // and the first block starts right after them.
    const int cols = is_box ? 26 : 30, fixed = is_box ? 2 : 6, start = is_box ? 2 : 6;
    const std::string racecode = card ? card->racecode : std::string();
    KOdds* odds = card ? card->odds() : nullptr;

    // The pick columns: (column of the label or -1, number, name, label, horses).
    struct PickGroup {
        // 0 and 3 are real label columns, with number and name in the next two. -1 is a box list
        // without labels, its number in column 0. -2, -3 and -4 are the three formation lists,
        // also without labels, whose numbers go to columns 0, 2 and 4.
        int col;
        std::string label;
        const std::uint8_t* horses;
        bool gap;  // an empty row after the group
    };
    std::vector<PickGroup> groups;
    std::vector<std::pair<int, std::string>> heads;
    // The groups keep pointers to their flags and do not copy them. For a box they point into this
    // array, so it has to live until the pick columns have been written.
    PickFlags members{};
    switch (layout) {
    case KaimeLayout::box:
        // In a box the horses have no list of their own in the record. They are read from the
        // diagonal of the cube, where all three indexes name the same horse.
        for (int n = 0; n < sim_horses; ++n) members[static_cast<std::size_t>(n)] = rec.box[n][n][n];
        heads = {{20, "番"}, {150, "馬名"}};
        groups.push_back({-1, "", members.data(), false});
        break;
    case KaimeLayout::axis:
        heads = {{30, "JN"}, {20, "番"}, {150, "馬名"}, {30, "JN"}, {20, "番"}, {150, "馬名"}};
        // The axis and opponent fields hold the number of a pick list from 1 to 3. Another value
        // leaves that group out, so a record with one axis simply has no 軸2 rows.
        if (rec.axis1 >= 1 && rec.axis1 <= 3) groups.push_back({0, "軸1", rec.picks[rec.axis1 - 1], true});
        if (rec.axis2 >= 1 && rec.axis2 <= 3) groups.push_back({0, "軸2", rec.picks[rec.axis2 - 1], true});
        if (rec.opponent >= 1 && rec.opponent <= 3) groups.push_back({3, "相手", rec.picks[rec.opponent - 1], false});
        break;
    case KaimeLayout::nagashi:
        heads = {{30, "JN"}, {20, "番"}, {150, "馬名"}, {30, "JN"}, {20, "番"}, {150, "馬名"}};
        groups.push_back({0, "軸", rec.picks[0], false});
        groups.push_back({3, "相手", rec.picks[1], false});
        break;
    case KaimeLayout::formation:
        heads = {{20, "番"}, {150, "１着馬名"}, {20, "番"}, {150, "２着馬名"}, {20, "番"}, {150, "３着馬名"}};
        for (int p = 0; p < 3; ++p) groups.push_back({-(p + 2), "", rec.picks[p], false});
        break;
    }
    // Rows the pick columns need, so that nothing falls off the grid.
    int pick_rows = 0;
    {
        // Groups in column 0 stand under each other, so their rows add up, while groups in the
        // other columns each start at row 1 and only the longest counts. One 軸1 horse and two 軸2
        // horses, each group with its gap row, need 5 rows; beside 8 opponents the result is 8.
        int left = 0;
        for (const PickGroup& g : groups) {
            int n = 0;
            for (int h = 0; h < sim_horses; ++h) n += g.horses[h] ? 1 : 0;
            if (g.col == 0) left += n + (g.gap ? 1 : 0);
            else pick_rows = std::max(pick_rows, n);
        }
        pick_rows = std::max(pick_rows, left);
    }
    std::array<std::vector<KaimeBet>, 6> bets;
    for (int b = 0; b < 6; ++b) {
        // Bets and odds are kept under the block's index b, while first_ and count_ are indexed by
        // kind. The two numberings differ: block 1 is kind 3.
        bets[static_cast<std::size_t>(b)] = kaime_bets(rec, blocks[b].kind, layout);
        kaime_odds(bets[static_cast<std::size_t>(b)], blocks[b].kind, odds);
    }
    // The 5 extra rows are the header, the empty row under the bets and the three summary rows.
    // With 10 bets the header is row 0, the bets are rows 1 to 10, row 11 is empty and the summary
    // takes rows 12 to 14. A long pick list can still ask for more, with 1 added for the header.
    const int rows = std::max(rec.rows + 5, pick_rows + 1);
    Init(this, rows, cols, fixed, 0, 1, 4);
    for (std::size_t c = 0; c < heads.size(); ++c) {
        SetItem(0, static_cast<int>(c), heads[c].second.c_str(), "", black, white, 0, 0, 1);
        SetColWidth(static_cast<int>(c), heads[c].first, 0);
    }
    // The horses of the pick columns.
    int left_row = 1;
    for (const PickGroup& g : groups) {
        // Groups in column 0 continue where the last one ended, and left_row carries that place
        // from one group to the next. The others begin at row 1, since each has its columns to
        // itself.
        int row = g.col == 0 ? left_row : 1;
        int label_col = g.col, number_col = g.col + 1;
        if (g.col == -1) label_col = -1, number_col = 0;
        // Turns the negative codes into columns: -3 gives 2 * (3 - 2) = 2, the number column of
        // the second formation list.
        if (g.col <= -2) label_col = -1, number_col = 2 * (-g.col - 2);
        for (int h = 0; h < sim_horses; ++h) {
            if (!g.horses[h]) continue;
            // The pick flags may name a horse that the card does not have. The number is still
            // shown then, with frame 0 for the colour and an empty name and code.
            KRaceHorse* r = runner_of(card, h + 1);
            const int frame = r ? r->waku : 0;
            if (label_col >= 0) SetItem(row, label_col, g.label.c_str(), "", black, white, 0, 0, 1);
            SetItem(row, number_col, fmt("%2d", h + 1).c_str(), "", black, sim_frame_color(frame), 0, 0, 1);
            const std::string name = r ? r->name : std::string();
            SetItem(row, number_col + 1, name.c_str(), r ? r->code.c_str() : "", black, white, 0, 0, 0);
            ++row;
        }
        if (g.col == 0) left_row = row + (g.gap ? 1 : 0);
    }
    // The blocks.
    for (int b = 0; b < 6; ++b) {
        const BlockKind& k = blocks[b];
        const int c = start + 4 * b;
        // From here on the block can be found by kind. show_kinds, set_stake, shown_totals and the
        // export all start from this column and count on the order code, odds, stake, payout.
        first_[static_cast<std::size_t>(k.kind)] = c;
        const std::uint32_t back = kind_colors[k.kind];
        SetItem(0, c, block_caption(k.kind), "", black, back, 0, 0, 1);
        SetItem(0, c + 1, "オッズ", "", black, back, 0, 0, 1);
        SetItem(0, c + 2, "金額", "", black, back, 0, 0, 1);
        SetItem(0, c + 3, "配当", "", black, back, 0, 0, 1);
        SetColWidth(c, k.width, 0);
        for (int i = 1; i <= 3; ++i) SetColWidth(c + i, 52, 0);
        const std::vector<KaimeBet>& list = bets[static_cast<std::size_t>(b)];
        // Every new bet has the same stake.
        const std::string stake_yen = fmt("%d", units * 100), stake_units = fmt("\\%d", units);
        int row = 1;
        for (const KaimeBet& bet : list) {
            // The bet code goes into the cell data beside the visible text, and export_kind later
            // reads it from there. The bet list itself is not kept after this method.
            const std::string code =
                tfbets::make_betcode(racecode, k.kind, bet.numbers[0], bet.numbers[1], bet.numbers[2]);
            SetItem(row, c, bet.text.c_str(), code.c_str(), black, back, 0, 0, 1);
            // "%.1f" of the tenths, made without the formatter: thousands of cells.
            const std::string odds_text =
                bet.odds > 0 ? std::to_string(bet.odds / 10) + "." + std::to_string(bet.odds % 10) : std::string();
            // The data keeps the odds in tenths while the caption has the decimal point: 1234 is
            // shown as 123.4. set_stake needs the whole number to work out a new payout. Odds of 0
            // leave the caption empty but still store 0.
            SetItem(row, c + 1, odds_text.c_str(), std::to_string(bet.odds).c_str(), black, back, 0, 0, 2);
            SetItem(row, c + 2, stake_yen.c_str(), stake_units.c_str(), black, back, 0, 0, 2);
            const std::string pay = bet.odds > 0 ? std::to_string(kaime_payout(bet.odds, units)) : std::string();
            SetItem(row, c + 3, pay.c_str(), "", black, back, 0, 0, 2);
            ++row;
        }
        // row now stands one past the last bet and stays empty, which is how set_stake finds the
        // end of the block. For 3 bets row is 4 and the summary takes rows 5, 6 and 7;
        // shown_totals finds the first of them as the count plus 2.
        const KaimeTotals t = kaime_totals(list, units);
        SetItem(row + 1, c + 1, fmt("計%d件", t.count).c_str(), "", black, back, 0, 0, 2);
        SetItem(row + 1, c + 2, fmt64(t.total).c_str(), "", black, back, 0, 0, 2);
        SetItem(row + 2, c + 1, "最低配当", "", black, back, 0, 0, 2);
        SetItem(row + 2, c + 3, fmt64(t.lowest).c_str(), "", black, back, 0, 0, 2);
        SetItem(row + 3, c + 1, "最高配当", "", black, back, 0, 0, 2);
        SetItem(row + 3, c + 3, fmt64(t.highest).c_str(), "", black, back, 0, 0, 2);
        count_[static_cast<std::size_t>(k.kind)] = t.count;
    }
    Refresh();
}

// Reads the stakes from the cells, so changes made by a click are counted. One unit is 100 yen, so
// a bet counts from 100 up and a stake of 0 does not. For a kind without a block c is 0, and the
// loop does not start.
int CKaimeGrid::staked_count(int kind) {
    const int c = first_column(kind);
    int n = 0;
    for (int row = 1; c && row <= get_count(kind); ++row)
        n += std::atoll(GetCaption(row, c + 2).c_str()) >= 100 ? 1 : 0;
    return n;
}

int CKaimeGrid::export_kind(int kind, tfbets::BetSlots* slots) {
    const int c = first_column(kind);
    if (!c || !slots) return 0;
    int n = 0;
    for (int row = 1; row <= get_count(kind); ++row) {
        // The code comes from the data of the block's first column and the stake from the yen
        // caption two columns on. An empty result means that this bet is not to be written, so the
        // loop goes on; a push that fails ends the loop, and n holds what was stored until then.
        const std::string code = kaime_export_code(GetDate(row, c), std::atoll(GetCaption(row, c + 2).c_str()));
        if (code.empty()) continue;
        if (!slots->push(code)) break;
        ++n;
    }
    return n;
}

void CKaimeGrid::show_kinds(const std::array<int, 8>& flags) {
    for (const BlockKind& k : blocks) {
        const int c = first_column(k.kind);
        if (!c) continue;
        const bool on = flags[static_cast<std::size_t>(k.kind)] != 0;
        // Hiding sets the four widths to 0 and leaves the cells alone, so codes and stakes of a
        // hidden kind can still be read and exported. A block that is shown gets 64 for its first
        // column, whatever width list gave it.
        SetColWidth(c, on ? 64 : 0, 0);
        for (int i = 1; i <= 3; ++i) SetColWidth(c + i, on ? 52 : 0, 0);
    }
    Refresh();
}

unsigned CKaimeGrid::get_shown_kinds(std::array<int, 8>& flags) const {
    // The column width is the record of what is shown; there is no separate flag for it. Kinds
    // without a block are passed over, so their entries keep what the caller put in and are part
    // of the value returned.
    for (const BlockKind& k : blocks)
        if (const int c = first_column(k.kind)) flags[static_cast<std::size_t>(k.kind)] = GetColWidth(c) > 0 ? 1 : 0;
    return static_cast<unsigned>(osvt_value(flags));
}

// c is the stake column itself, with the odds on its left and the payout on its right. The checks
// keep both neighbours inside the grid and refuse the header row. Besides the cell, the method
// renews the payout and the block's summary, but does not repaint; on_click does that.
void CKaimeGrid::set_stake(int c, int row, int stake) {
    if (c < 2 || c + 1 >= GetColCount() || row < 1 || row >= GetRowCount()) return;
    // The colour of the kind whose block starts two columns to the left.
    std::uint32_t back = white;
    // A kind without a block reports column 0, so stake column 2 would match it by mistake; the
    // test c > 2 rules that out. In a box grid the first real stake column is 2 + 2 = 4.
    for (int kind = 0; kind < 8; ++kind)
        if (first_column(kind) == c - 2 && c > 2) back = kind_colors[kind];
    const int odds = std::atoi(GetDate(row, c - 1).c_str());
    SetItem(row, c, fmt("%d", stake * 100).c_str(), fmt("\\%d", stake).c_str(), black, back, 0, 0, 2);
    const std::string pay = odds > 0 ? fmt64(kaime_payout(odds, stake)) : std::string();
    SetItem(row, c + 1, pay.c_str(), "", black, back, 0, 0, 2);
    std::int64_t total = 0, lowest = 0, highest = 0;
    bool any = false;
    int r = 1;
    // The totals are added up again from the whole column. The walk ends at the first cell whose
    // data lacks the backslash, the empty row under the bets. Stakes come from the data in units:
    // \5 and \2 give 500 + 200 = 700.
    for (; r < GetRowCount(); ++r) {
        const std::string data = GetDate(r, c);
        if (data.empty() || data[0] != '\\') break;
        total += static_cast<std::int64_t>(std::atoi(data.c_str() + 1)) * 100;
        const std::int64_t p = std::atoll(GetCaption(r, c + 1).c_str());
        highest = std::max(highest, p);
        // The first row sets the lowest payout outright. Starting from the 0 in the variable would
        // keep it at 0 for good, since no payout is below that.
        lowest = any ? std::min(lowest, p) : p;
        any = true;
    }
    // r is the empty row under the block; the summary follows it.
    if (r + 3 < GetRowCount()) {
        SetItem(r + 1, c, fmt64(total).c_str(), "", black, back, 0, 0, 2);
        SetItem(r + 2, c + 1, fmt64(lowest).c_str(), "", black, back, 0, 0, 2);
        SetItem(r + 3, c + 1, fmt64(highest).c_str(), "", black, back, 0, 0, 2);
    }
}

// Reads the totals back from the summary rows, so they match what the user sees, also after a
// stake was changed. The columns and row offsets, and the pattern with the count, must stay the
// same as those that list writes. A kind without a block gives the default totals.
KaimeTotals CKaimeGrid::shown_totals(int kind) {
    KaimeTotals t;
    const int c = first_column(kind);
    if (!c) return t;
    const int r = get_count(kind) + 2;
    std::sscanf(GetCaption(r, c + 1).c_str(), "計%d件", &t.count);
    t.total = std::atoll(GetCaption(r, c + 2).c_str());
    t.lowest = std::atoll(GetCaption(r + 1, c + 3).c_str());
    t.highest = std::atoll(GetCaption(r + 2, c + 3).c_str());
    return t;
}

void CKaimeGrid::on_click(const GridClickInfo& info) {
    // Cells of the other columns carry no backslash in their data, so a click on them ends here,
    // as does one on the header.
    if (info.row < 1 || !info.data || info.data[0] != '\\') return;
    const int units_now = std::atoi(info.data + 1);
    const int col = info.col, row = info.row;
    CNumberDlg dlg(this);
    dlg.m_value = 1;
    // The entry starts at 1 whatever the present stake is. Cancel, or a number equal to the
    // present stake, leaves the cells as they are.
    if (dlg.do_modal(this) != id::ok || dlg.m_value == units_now) return;
    set_stake(col, row, dlg.m_value);
    Refresh();
}

LResult CKaimeGrid::window_proc(Message m, WParam w, LParam l) {
    // list passes the grid itself to Init, and the click notice is handled here in the grid. It is
    // taken when w is this grid's own handle and l carries the click data; everything else goes to
    // the base class.
    if (m == CTfmatrix::WM_GRIDCLICKED && static_cast<Handle>(w) == handle() && l) {
        on_click(*reinterpret_cast<const GridClickInfo*>(l));
        return 0;
    }
    return CTfmatrix::window_proc(m, w, l);
}

// --- the frame --------------------------------------------------------------------------

COddssimFrame::COddssimFrame() {
    // The initialiser of a function static runs once, so the prompt is added with the first frame
    // and not again for the next ones.
    static const bool prompt = [] {
        res::add_string(ID_SHOW_ALL, "チェックした競走馬を買い目に反映してオッズを表示します。\nオッズ表示");
        return true;
    }();
    (void)prompt;
    map_command(ID_SHOW_ALL, [this] { show_all(); });
    map_command(ID_KAIME_SETTING, [this] { OnKaimeSetting(); });
    map_command(ID_SHOW_KINDS, [this] { OnShowKinds(); });
    map_command(ID_OUTPUT, [this] { OnOutput(); });
    map_update(ID_OUTPUT, [this](CmdUI& ui) { ui.enable(can_output()); });
    map_command(ID_RELOAD, [this] { OnRefresh(); });
    map_command(cmd::file_print, [this] {
        if (view_ && view_->is_created()) print_view(*view_, "オッズ");
    });
    map_update(cmd::file_print, [](CmdUI& ui) { ui.enable(true); });
}

COddssimFrame::~COddssimFrame() { destroy(); }

// Prepares the frame before its window exists and returns 0 when it cannot be opened. The card is
// kept in a local until the last step, so card_ is set only on success, and an early return frees
// the card by itself.
int COddssimFrame::init_race(const char* racecode) {
    DeskProgram* p = desk();
    if (!p || !racecode) return 0;
    // Takes at most 12 characters and stops earlier at a terminator, so the caller may pass a
    // longer text that begins with the race code.
    const std::string code(racecode, strnlen(racecode, 12));
    std::unique_ptr<KDenma> card(new (std::nothrow) KDenma(&p->m_db, code, true));
    if (!card) return 0;
    KOdds* odds = card->odds();
    if (!odds) return 0;
    OddsSource source;
    source.service = odds->ispatexist();
    // Kinds the service has are collected as bits: kinds 0 and 3 give 1 + 8 = 9. The bits stay at
    // their default when the service has nothing for this race.
    if (source.service)
        for (int k = 0; k < 8; ++k)
            if (odds->ispattype(k)) source.service_kinds |= 1u << k;
    source.database = odds->isexist();
    // The year is read from characters 2 to 5 of the code, so a code that begins with 012024 gives
    // 2024. A code shorter than 6 characters gives 0.
    source.year = code.size() >= 6 ? std::atoi(code.substr(2, 4).c_str()) : 0;
    source.runners = card->gethorsecount();
    const auto has = sim_has_odds(source);
    if (!has) return 0;
    m_hasOdds = *has;
    // The race of the vote menu: kai and day of the card, not cancelled.
    if (auto race = tfbets::cached_bet_race({code, card->kai, card->nichi, tfbets::SaleRule::not_cancelled})) {
        m_onSale = race->state == 0 ? 1 : 0;
        m_saleKinds = race->kinds;
    }
    m_kind = 27;
    m_key = card->racecode;
    m_title = "<オッズ>" + card->skaisai;
    if (!card->racename.empty()) m_title += " " + card->racename;
    if (m_key.empty()) return 0;
    card_ = std::move(card);
    return 1;
}

// Lays out the race heading as three tables on a new page. Each table is made before its cells are
// set, and a failure to make the page or a table ends the method with 0, leaving what was drawn
// before.
int COddssimFrame::build_summary(CPageView& view) {
    KDenma* c = card_.get();
    const Font* f = page_font();
    if (!c || !view.new_page(0xFCBA80, 0xFFFFFF, label_back)) return 0;
    view.new_line();
    const int w1[4] = {16, 36, 10, 10};
    if (!view.make_table(f, 2, 4, w1)) return 0;
    view.set_table_item(f, black, title_back, 0, 0, 0, 2, c->kaisai.c_str());
    view.set_table_item(f, black, title_back, 1, 0, 0, 2, c->racename.empty() ? " " : c->racename.c_str());
    view.set_table_item(f, black, title_back, 2, 0, 0, 2, ("発走 " + c->hasou).c_str());
    view.set_table_item(f, black, title_back, 3, 0, 0, 2, c->maeuri ? "前売りあり" : " ");
    char line[512];
    std::snprintf(line, sizeof line, "%s %s %s %d頭", c->date.c_str(), c->jouken.c_str(), c->course.c_str(),
                  c->gethorsecount());
    view.set_table_item_ex(f, black, title_back, 0, 3, 1, 0, 2, line);
    view.new_line();
    const int w2[5] = {11, 8, 11, 8, 8};
    if (!view.make_table(f, 1, 5, w2)) return 0;
    view.set_table_item(f, white, label_back, 0, 0, 0, 2, "ペース");
    view.set_table_item(f, black, white, 1, 0, 0, 2, c->pace.c_str());
    view.set_table_item(f, white, label_back, 2, 0, 0, 2, "推定タイム");
    view.set_table_item(f, black, white, 3, 0, 0, 2, ("良 " + c->stime[0]).c_str());
    view.set_table_item(f, black, white, 4, 0, 0, 2, ("重 " + c->stime[1]).c_str());
    view.new_line();
    view.new_line();
    const int w3[8] = {6, 6, 6, 6, 6, 6, 6, 6};
    if (!view.make_table(f, 3, 8, w3)) return 0;
    KOdds* o = c->odds();
    view.set_table_item_ex(f, black, white, 0, 7, 0, 0, 2, o ? o->desc().c_str() : "");
    // One column for each kind: the name in row 1 and, under it, a circle where init_race found
    // odds.
    for (int k = 0; k < 8; ++k) {
        view.set_table_item(f, black, white, k, 1, 1, 2, tfbets::bet_kind_name(k));
        view.set_table_item(f, black, white, k, 2, 1, 2, m_hasOdds[static_cast<std::size_t>(k)] ? "○" : "");
    }
    view.new_line();
    return 1;
}

void COddssimFrame::fill_summary(CPageView& view) { build_summary(view); }

// Appends the heading to the lines the caller already has and returns the size of the whole list,
// not the number added. Without a card the list is returned as it came.
int COddssimFrame::get_print_lines(std::vector<std::string>& lines) const {
    const KDenma* c = card_.get();
    if (!c) return static_cast<int>(lines.size());
    char b[1024];
    lines.push_back("出馬表");
    lines.push_back(" ");
    if (!c->racename.empty())
        std::snprintf(b, sizeof b, "  %s %s 発走 %s %s", c->kaisai.c_str(), c->racename.c_str(), c->hasou.c_str(),
                      c->maeuri ? "前売りあり" : "");
    else
        std::snprintf(b, sizeof b, "  %s 発走 %s %s", c->kaisai.c_str(), c->hasou.c_str(),
                      c->maeuri ? "前売りあり" : "");
    lines.push_back(b);
    std::snprintf(b, sizeof b, "  %s %s %s %d頭", c->date.c_str(), c->jouken.c_str(), c->course.c_str(),
                  const_cast<KDenma*>(c)->gethorsecount());
    lines.push_back(b);
    lines.push_back("");
    std::snprintf(b, sizeof b, "ペース:%s  推定タイム: 良 %s 重 %s", c->pace.c_str(), c->stime[0].c_str(),
                  c->stime[1].c_str());
    lines.push_back(b);
    lines.push_back("");
    return static_cast<int>(lines.size());
}

// Reads the marks from the horse grid at the moment of the call. Tabs that are already open keep
// the bets they were built with, even if the marks change later.
SimPicks COddssimFrame::picks() const {
    SimPicks s;
    if (!view_) return s;
    for (int c = 0; c < 3; ++c) {
        PickFlags f{};
        view_->get_picks(f, c);
        s.set(c, f);
    }
    return s;
}

void COddssimFrame::add(SimBuilder b) {
    if (!view_) return;
    // build_tab may find that the picks do not suit this builder and return nothing; no tab is
    // opened then. rebuild_tabs and show_all rely on this and simply try each builder in turn.
    if (std::optional<SimTab> tab = build_tab(b, picks())) view_->add_tab(*tab);
}

void COddssimFrame::make_box() { add(SimBuilder::box); }
void COddssimFrame::make_place_axis(int position) {
    static const SimBuilder b[3] = {SimBuilder::place_axis1, SimBuilder::place_axis2, SimBuilder::place_axis3};
    // Positions run from 1 to 3 and the table from 0; other values are ignored.
    if (position >= 1 && position <= 3) add(b[position - 1]);
}
void COddssimFrame::make_two_place_axis(int variant) {
    static const SimBuilder b[3] = {SimBuilder::two_axis12, SimBuilder::two_axis13, SimBuilder::two_axis23};
    if (variant >= 1 && variant <= 3) add(b[variant - 1]);
}
void COddssimFrame::make_multi1() { add(SimBuilder::multi1); }
void COddssimFrame::make_multi2() { add(SimBuilder::multi2); }
void COddssimFrame::make_nagashi(int flag) { add(flag ? SimBuilder::nagashi2 : SimBuilder::nagashi1); }
void COddssimFrame::make_formation() { add(SimBuilder::formation); }

void COddssimFrame::rebuild_tabs() {
    if (!view_) return;
    // The old tabs go first because add_tab appends at the end and stops at max_bet_tabs. Removing
    // them leaves the horse grid, and so the marks that add is about to read.
    view_->remove_bet_tabs();
    for (SimBuilder b : method_tabs(m_method)) add(b);
}

void COddssimFrame::show_all() {
    if (!view_) return;
    view_->remove_bet_tabs();
    for (SimBuilder b : all_tabs()) add(b);
}

void COddssimFrame::OnKaimeSetting() {
    if (!view_ || !card_) return;
    CKaimeSetDlg dlg(this);
    const int runners = std::min(card_->gethorsecount(), sim_horses);
    // Bit i stands for the runner at place i of the card: marks of 10 at places 0 and 4 give 1 +
    // 16 = 17. The dialog hides the check boxes of those runners.
    for (int i = 0; i < runners; ++i)
        if (KRaceHorse* h = card_->horse(i); h && h->yosoumark == 10) dlg.m_hidden |= 1 << i;
    dlg.m_runners = runners;
    dlg.m_method = m_method;
    if (dlg.do_modal(this) != id::ok || !dlg.m_row) return;
    m_method = dlg.m_method;
    // The order matters: the picks go into the horse grid and the stake into the view before the
    // tabs are rebuilt. add reads the picks back from that grid, and add_tab copies the view's
    // units into each new bet grid.
    for (int c = 0; c < 3; ++c) {
        view_->set_pick_title(c, dlg.m_row->titles[c]);
        view_->set_picks(dlg.m_picks[static_cast<std::size_t>(c)], c);
    }
    view_->units = dlg.m_stake;
    rebuild_tabs();
}

void COddssimFrame::OnShowKinds() {
    if (!view_) return;
    CKaimeTypeDlg dlg(this);
    // The dialog starts with the flags from the profile. With a bet tab in front they are replaced
    // by what that tab really shows, for the kinds that have a block.
    if (view_->current_tab() > 0) view_->get_visible_kinds(dlg.m_flags);
    if (dlg.do_modal(this) != id::ok) return;
    view_->set_visible_kinds(&dlg.m_flags, true);
}

bool COddssimFrame::can_output() const { return view_ && view_->current_tab() > 0; }

void COddssimFrame::OnOutput() {
    if (!view_) return;
    if (view_->current_tab() <= 0) {
        desk_message(this, "オッズ表示タブを選択してください。", "確認", win::mb_ok | win::mb_iconinformation);
        return;
    }
    int n = 0;
    // One buffer is used for the kinds in turn, so it needs room for the largest kind and not for
    // the sum. Counts of 12, 30 and 5 ask for 30 slots. Without slots export_bets just counts, and
    // 0 means that no bet has a stake.
    for (int k = 0; k < 8; ++k) n = std::max(n, view_->export_bets(k, nullptr));
    if (n == 0) {
        desk_message(this, "有効な出力要素が１件もありません。", "", win::mb_ok | win::mb_iconinformation);
        return;
    }
    tfbets::BetSlots slots(n);
    if (!slots.ok()) {
        desk_message(this, "メモリ不足で処理できません。", "エラー", win::mb_ok | win::mb_iconerror);
        return;
    }
    CKaimeOutDlg out;
    out.set_caller(KaimeOutCaller::odds_simulator, m_onSale != 0, m_saleKinds);
    if (out.do_modal(this) != id::ok) return;
    const unsigned kinds = out.kind_mask();
    if (out.m_writeFile) {
        std::vector<std::string> lines;
        // Kinds are exported one after another into the same slots. The texts are copied into
        // lines before the next clear, so the file gets the chosen kinds in order.
        for (int k = 0; k < 8; ++k) {
            if (!(kinds & (1u << k))) continue;
            slots.clear();
            view_->export_bets(k, &slots);
            for (int i = 0; i < slots.size(); ++i) lines.emplace_back(slots[i]);
        }
        tfbets::KmiBox box{reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle())), "エラー",
                           win::mb_ok | win::mb_iconerror};
        // A file that cannot be made: its message, and nothing goes to the vote.
        if (!tfbets::write_kmi(out.m_fileName, lines, box, kinds)) return;
    }
    if (!out.m_sendVote) return;
    Window* main = main_window();
    if (!main) return;
    for (int k = 0; k < 8; ++k) {
        if (!(kinds & (1u << k))) continue;
        slots.clear();
        // The message carries a pointer to the slots and their number. send_message returns after
        // the main window has handled it, so the buffer may be cleared and filled again for the
        // next kind. A kind with nothing to send causes no message.
        if (view_->export_bets(k, &slots) > 0)
            send_message(main->handle(), WM_ADD_VOTE, reinterpret_cast<WParam>(slots.data()), slots.size());
    }
}

void COddssimFrame::OnRefresh() {
    Window* main = main_window();
    if (!main) return;
    // The message passes the key as a bare pointer, and the local copy keeps that text valid until
    // the call returns, whatever happens to m_key while the race is opened again.
    const std::string key = m_key;
    CBusyWnd busy(this);
    send_message(main->handle(), WM_OPEN_ODDSSIM, reinterpret_cast<WParam>(key.c_str()), 1);
}

std::unique_ptr<ViewBase> COddssimFrame::make_form_view() {
    auto v = std::make_unique<COddssimView>();
    // The caller takes ownership of the view and the frame keeps a plain pointer for its commands.
    // Those commands test it for null, since they can be reached before there is a view.
    view_ = v.get();
    return v;
}

bool COddssimFrame::on_create_client() {
    if (!CZqFrame::on_create_client()) return false;
    if (view_) {
        // The saved choice is stored in the view without being applied, as there is no bet tab
        // yet. add_tab applies it to each grid it opens.
        const std::array<int, 8> flags = osvt_flags(win::get_profile_int(osvt_section, osvt_key, osvt_default));
        view_->set_visible_kinds(&flags, false);
    }
    return true;
}

void COddssimFrame::release_object() { card_.reset(); }

// --- the view ---------------------------------------------------------------------------

namespace {

DialogTemplate view_template() {
    DialogTemplate t;
    t.id = COddssimView::IDD;
    t.style = ws::child;
    t.cx = 300;
    t.cy = 200;
    t.controls = {
        control(COddssimView::IDC_TAB, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 300, 200)};
    return t;
}
const DialogTemplate oddssim_view_tpl = view_template();

constexpr std::uint32_t grid_style = ws::child | ws::vscroll | ws::hscroll | ws::tab_stop;

}  // namespace

COddssimView::COddssimView() : PrintJobView(oddssim_view_tpl) { use_control<CPaintTabCtrl>(IDC_TAB); }

COddssimView::~COddssimView() {
    // The horse grid is a child window that this class owns, so it is released before the view's
    // own window is destroyed. The bet grids are not owned in this way and delete themselves with
    // their windows.
    horses_.reset();
    destroy();
}

COddssimFrame* COddssimView::frame() const {
    // Climbs the chain of parents instead of trusting the direct one, because other windows may
    // stand between the view and its frame. The result is nullptr when no such frame is found, and
    // callers then go on without a card.
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<COddssimFrame*>(w)) return f;
    return nullptr;
}

Rect COddssimView::display_area() {
    TabControl* tc = tab(IDC_TAB);
    if (!tc) return client_rect();
    // Besides measuring, this stretches the tab control over the client area. The returned
    // rectangle is the part inside the tabs, where the grids are placed.
    tc->place(client_rect());
    return tc->display_rect();
}

void COddssimView::on_initial_update() {
    TabControl* tc = tab(IDC_TAB);
    // The horse grid doubles as the sign that this has run before, so a second call does not add
    // another first tab.
    if (!tc || horses_) return;
    const Rect area = display_area();
    tc->insert_item(0, "出馬");
    horses_ = std::make_unique<COddssimHorseGrid>();
    if (!horses_->create(this, grid_style | ws::visible, area, "", IDC_HORSES, ws::ex_client_edge)) return;
    COddssimFrame* f = frame();
    horses_->fill(f ? f->card() : nullptr);
}

int COddssimView::current_tab() const {
    auto* tc = const_cast<COddssimView*>(this)->tab(IDC_TAB);
    return tc ? tc->cur_sel() : 0;
}

int COddssimView::tab_count() const {
    auto* tc = const_cast<COddssimView*>(this)->tab(IDC_TAB);
    return tc ? tc->count() : 0;
}

CKaimeGrid* COddssimView::bet_grid(int t) const {
    // Maps tab numbers to the array: tab 1 is entry 0. Tab 0 and numbers out of range give
    // nullptr, and the callers use that to do nothing while the horses are in front.
    return t >= 1 && t <= max_bet_tabs ? bets_[static_cast<std::size_t>(t - 1)] : nullptr;
}

std::string COddssimView::tab_title(int t) const {
    if (t == 0) return "出馬";
    return t >= 1 && t <= static_cast<int>(titles_.size()) ? titles_[static_cast<std::size_t>(t - 1)] : std::string();
}

void COddssimView::show_tab(int index) {
    // Tab t and its grid are tied together only here, by showing one grid and hiding the others.
    // New bet grids are created without the visible style and stay hidden until their tab is
    // chosen.
    if (horses_) horses_->show(index == 0 ? sw::show : sw::hide);
    for (int i = 1; i <= max_bet_tabs; ++i)
        if (CKaimeGrid* g = bet_grid(i)) g->show(index == i ? sw::show : sw::hide);
}

void COddssimView::select_tab(int index) {
    TabControl* tc = tab(IDC_TAB);
    if (!tc || index < 0 || index >= tc->count()) return;
    tc->set_cur_sel(index);
    // on_notify swaps the grids when the control reports a change of selection. Here the selection
    // is set by code, so the swap is called directly.
    show_tab(index);
}

int COddssimView::get_picks(PickFlags& flags, int column) {
    flags.fill(0);
    return horses_ && horses_->is_created() ? horses_->get_picks(flags, column) : 0;
}

void COddssimView::set_pick_title(int column, const char* title) {
    if (horses_ && horses_->is_created()) horses_->set_pick_title(column, title);
}

void COddssimView::set_picks(const PickFlags& flags, int column) {
    if (horses_ && horses_->is_created()) horses_->set_picks(flags, column);
}

void COddssimView::remove_bet_tabs() {
    TabControl* tc = tab(IDC_TAB);
    if (!tc) return;
    if (current_tab() > 0) select_tab(0);
    for (int i = max_bet_tabs; i >= 1; --i) {
        // g is a reference to the array entry, so setting it to null also clears the entry.
        // Without that, bet_grid would go on handing out a grid that has been deleted.
        CKaimeGrid*& g = bets_[static_cast<std::size_t>(i - 1)];
        // The grid deletes itself with its window.
        if (g) g->destroy();
        g = nullptr;
    }
    titles_.clear();
    // Tab 0 stays: the items are made again with it alone.
    tc->delete_all_items();
    tc->insert_item(0, "出馬");
    tc->set_cur_sel(0);
    show_tab(0);
}

void COddssimView::add_tab(const SimTab& t) {
    TabControl* tc = tab(IDC_TAB);
    if (!tc || !t.rec) return;
    // The count includes the horse tab, so it is also the number of the new tab: with just the
    // horses it is 1, and the grid goes into bets_[0]. When max_bet_tabs bet tabs are open the
    // request is dropped without a message.
    const int index = tc->count();
    if (index > max_bet_tabs) return;
    const Rect area = display_area();
    tc->insert_item(index, t.title);
    auto* g = new CKaimeGrid();
    // The grid must free itself when its window is destroyed, because the view keeps only a plain
    // pointer to it. If the window cannot be created that never happens, so the grid is deleted by
    // hand.
    g->auto_delete = 1;
    g->units = units;
    if (!g->create(this, grid_style, area, "", IDC_HORSES + index, ws::ex_client_edge)) {
        delete g;
        return;
    }
    bets_[static_cast<std::size_t>(index - 1)] = g;
    titles_.push_back(t.title);
    COddssimFrame* f = frame();
    // units was set above because list writes the stakes with it. show_kinds has to come after
    // list, which sets first_ and gives every block its width.
    g->list(f ? f->card() : nullptr, *t.rec, t.layout);
    g->show_kinds(visible_);
}

// Null flags keep the stored choice. The choice applies to tabs opened later and, with apply, to
// the tab in front; other open tabs keep the kinds they show.
void COddssimView::set_visible_kinds(const std::array<int, 8>* flags, bool apply) {
    if (flags) visible_ = *flags;
    if (apply)
        if (CKaimeGrid* g = bet_grid(current_tab())) g->show_kinds(visible_);
}

unsigned COddssimView::get_visible_kinds(std::array<int, 8>& flags) const {
    CKaimeGrid* g = bet_grid(current_tab());
    // Without a bet tab in front the result is 0 and flags is not touched.
    return g ? g->get_shown_kinds(flags) : 0;
}

int COddssimView::export_bets(int kind, tfbets::BetSlots* slots) {
    CKaimeGrid* g = bet_grid(current_tab());
    if (!g) return 0;
    // Without slots: how many the export would write (bets of stake 0 are
    // never output).
    return slots ? g->export_kind(kind, slots) : g->staked_count(kind);
}

void COddssimView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    const auto r = place_tab(*this, IDC_TAB, cx, cy);
    if (!r) return;
    if (horses_) horses_->move(*r);
    // Hidden grids are moved too, since show_tab changes visibility and not size. A tab chosen
    // after resizing would otherwise appear at its old size.
    for (CKaimeGrid* g : bets_)
        if (g) g->move(*r);
}

LResult COddssimView::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_TAB && hdr.code == tcn::sel_change) {
        show_tab(current_tab());
        return 0;
    }
    return FormView::on_notify(hdr);
}

bool COddssimView::on_prepare_printing(PrintInfo& info) {
    job_.lines.clear();
    // The race heading only, never the grids.
    job_.grid = nullptr;
    // get_print_lines appends, so the list was emptied above; a second print would otherwise
    // repeat the heading.
    if (COddssimFrame* f = frame()) f->get_print_lines(job_.lines);
    return prepare_printing(info, this);
}

// --- the bet-setting dialog -------------------------------------------------------------

namespace {

constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;
constexpr int pick_x = 140, pick_step = 14;

DialogTemplate set_template() {
    DialogTemplate t;
    t.id = CKaimeSetDlg::IDD;
    t.caption = "買い目設定";
    // 140 + 14 * 18 + 8 makes 400. The horse numbers and check boxes share pick_x and pick_step so
    // that they stand in line: horse 5 is at 140 + 56 = 196 in each row. OK and cancel are placed
    // from the right edge, at 288 and 343.
    t.cx = pick_x + pick_step * 18 + 8;
    t.cy = 150;
    t.controls.push_back(control(CKaimeSetDlg::IDC_METHODS, ControlKind::list_box, "",
                                 visible_tab | ws::vscroll | lbs::notify, 7, 7, 84, 136));
    for (int h = 1; h <= 18; ++h)
        t.controls.push_back(control(-1, ControlKind::static_text, std::to_string(h), ws::child_visible,
                                     pick_x + pick_step * (h - 1), 8, 12, 8));
    static const char* const titles[3] = {"１着", "２着", "３着"};
    for (int c = 0; c < 3; ++c) {
        t.controls.push_back(control(CKaimeSetDlg::IDC_TITLE_FIRST + c, ControlKind::static_text, titles[c],
                                     ws::child_visible, 98, 21 + 14 * c, 40, 8));
        for (int h = 1; h <= 18; ++h)
            t.controls.push_back(control(CKaimeSetDlg::pick_id(c, h), ControlKind::check_box, "",
                                         visible_tab | bs::auto_check_box, pick_x + pick_step * (h - 1), 20 + 14 * c,
                                         11, 10));
    }
    t.controls.push_back(control(-1, ControlKind::static_text, "金額", ws::child_visible, 98, 80, 30, 8));
    t.controls.push_back(control(CKaimeSetDlg::IDC_STAKE, ControlKind::edit, "",
                                 visible_tab | es::number | es::right | es::auto_hscroll, 130, 78, 44, 12));
    t.controls.push_back(control(CKaimeSetDlg::IDC_SPIN, ControlKind::spin, "",
                                 ws::child_visible | uds::set_buddy_int | uds::align_right | uds::auto_buddy |
                                     uds::arrow_keys | uds::no_thousands,
                                 174, 78, 10, 12));
    t.controls.push_back(control(-1, ControlKind::static_text, "00円", ws::child_visible, 178, 80, 24, 8));
    t.controls.push_back(
        control(CKaimeSetDlg::IDC_CLEAR, ControlKind::push_button, "チェッククリア", visible_tab, 98, 104, 64, 14));
    t.controls.push_back(
        control(id::ok, ControlKind::push_button, "OK", visible_tab | bs::def_push_button, t.cx - 112, 129, 50, 14));
    t.controls.push_back(control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, t.cx - 57, 129, 50, 14));
    return t;
}
const DialogTemplate set_tpl = set_template();
const TemplateRegistration set_reg(set_tpl);

}  // namespace

CKaimeSetDlg::CKaimeSetDlg(Window*) : Dialog(set_tpl) {}
CKaimeSetDlg::~CKaimeSetDlg() { destroy(); }

void CKaimeSetDlg::do_data_exchange(DataExchange& dx) {
    ddx_text(dx, IDC_STAKE, m_stake);
    // A stake of 0 is accepted here. The bets are then listed, but they are left out of the output
    // because they stay below one unit.
    ddv_min_max_int(dx, m_stake, 0, tfbets::max_stake);
}

bool CKaimeSetDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    ListBox* list = list_box(IDC_METHODS);
    for (int i = 0; i < kaime_method_count; ++i) list->add_string(kaime_methods[i].name);
    // The caller's method is clamped to the list, so there is a selection for method_changed to
    // work with. That call fills m_row and the titles and must come after the selection is set.
    list->set_cur_sel(std::clamp(m_method, 0, kaime_method_count - 1));
    method_changed();
    if (SpinButton* s = spin(IDC_SPIN)) {
        s->set_range(0, tfbets::max_stake);
        s->set_pos(m_stake);
    }
    // 消 runners cannot be picked.
    for (int n = 0; n < std::min(m_runners, sim_horses); ++n)
        if (m_hidden & (1 << n))
            for (int c = 0; c < 3; ++c) item(pick_id(c, n + 1))->show(sw::hide);
    return true;
}

// Sets the dialog up for the chosen method and drops all checks made so far, because the limits
// differ from method to method. With 2 columns and 12 runners, boxes 1 to 12 of the first two rows
// can be used and the rest are disabled.
void CKaimeSetDlg::method_changed() {
    const int sel = list_box(IDC_METHODS)->cur_sel();
    if (sel < 0 || sel >= kaime_method_count) return;
    m_row = &kaime_methods[sel];
    const int runners = std::clamp(m_runners, 0, sim_horses);
    for (int c = 0; c < 3; ++c) {
        set_item_text(IDC_TITLE_FIRST + c, m_row->titles[c]);
        for (int h = 1; h <= 18; ++h) {
            Button* b = button(pick_id(c, h));
            b->set_check(0);
            b->enable(c < m_row->columns && h <= runners);
        }
    }
}

void CKaimeSetDlg::pick_clicked(int id) {
    if (!m_row) return;
    // The boxes are numbered in runs of 18, one for each column: an id 40 above the first belongs
    // to column 40 / 18 = 2.
    const int c = (id - IDC_PICK_FIRST) / 18;
    int n = 0;
    for (int h = 1; h <= 18; ++h) n += button(pick_id(c, h))->check() ? 1 : 0;
    // The box has already switched itself when the click arrives, so n includes it. With a limit
    // of 1 and horse 3 checked, a click on horse 5 makes n 2, and 5 is cleared again while 3
    // stays.
    if (n > m_row->max[c]) button(id)->set_check(0);
}

bool CKaimeSetDlg::on_command(int id, int code, Handle control) {
    if (id == IDC_METHODS && code == lbn::sel_change) {
        method_changed();
        return true;
    }
    // 54 is 3 columns of 18 boxes, the range that pick_clicked can turn back into a column.
    if (code == bn::clicked && id >= IDC_PICK_FIRST && id < IDC_PICK_FIRST + 54) {
        pick_clicked(id);
        return true;
    }
    if (code == bn::clicked && id == IDC_CLEAR) {
        for (int c = 0; c < 3; ++c)
            for (int h = 1; h <= 18; ++h) button(pick_id(c, h))->set_check(0);
        return true;
    }
    return Dialog::on_command(id, code, control);
}

// Checks everything before it stores the picks. Counts and picks are gathered in locals, and the
// first column with a wrong number of horses shows its message and leaves the dialog open. Then
// the stake is read, and only after that do the members change, so a refused OK does not alter the
// picks the caller would read.
void CKaimeSetDlg::on_ok() {
    const int sel = list_box(IDC_METHODS)->cur_sel();
    if (sel < 0 || sel >= kaime_method_count) return;
    const KaimeMethod& m = kaime_methods[sel];
    std::array<int, 3> counts{};
    std::array<PickFlags, 3> picks{};
    for (int c = 0; c < m.columns; ++c) {
        for (int h = 1; h <= 18; ++h)
            if (button(pick_id(c, h))->check())
                picks[static_cast<std::size_t>(c)][static_cast<std::size_t>(h - 1)] = 1,
                                                                                ++counts[static_cast<std::size_t>(c)];
        const std::string message = pick_count_message(m, c, counts[static_cast<std::size_t>(c)]);
        if (!message.empty()) {
            desk_message(this, message, m.titles[c], win::mb_ok | win::mb_iconinformation);
            return;
        }
    }
    if (!update_data(true)) return;
    m_counts = counts;
    m_picks = picks;
    m_method = sel;
    // Points into the shared method table and not into the dialog. The caller treats a null m_row
    // as no choice and takes the column titles from it.
    m_row = &m;
    end_dialog(id::ok);
}

// --- the visible-kinds dialog -----------------------------------------------------------

namespace {

DialogTemplate type_template() {
    DialogTemplate t;
    t.id = CKaimeTypeDlg::IDD;
    t.caption = "表示設定";
    t.cx = 206;
    t.cy = 84;
    t.controls.push_back(control(-1, ControlKind::static_text, "オッズを表示したい式別のみチェックしてください。",
                                 ws::child_visible, 7, 7, 192, 8));
    // Four boxes to a row: kind 5 stands at 14 + 46 * 1 = 60 across and 22 + 16 * 1 = 38 down.
    // Kinds without a block in the bet grids are listed too, so that the position equals the kind
    // number.
    for (int k = 0; k < 8; ++k)
        t.controls.push_back(control(CKaimeTypeDlg::IDC_KIND_FIRST + k, ControlKind::check_box, tfbets::bet_kind_name(k),
                                     visible_tab | bs::auto_check_box, 14 + 46 * (k % 4), 22 + 16 * (k / 4), 42, 10));
    t.controls.push_back(
        control(id::ok, ControlKind::push_button, "OK", visible_tab | bs::def_push_button, 94, 63, 50, 14));
    t.controls.push_back(control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 149, 63, 50, 14));
    return t;
}
const DialogTemplate type_tpl = type_template();
const TemplateRegistration type_reg(type_tpl);

}  // namespace

CKaimeTypeDlg::CKaimeTypeDlg(Window*) : Dialog(type_tpl) {
    // The saved choice is the starting point; the caller may overwrite m_flags before the dialog
    // opens, and on_init_dialog shows what is there then.
    m_flags = osvt_flags(win::get_profile_int(osvt_section, osvt_key, osvt_default));
}
CKaimeTypeDlg::~CKaimeTypeDlg() { destroy(); }

bool CKaimeTypeDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    for (int k = 0; k < 8; ++k) button(IDC_KIND_FIRST + k)->set_check(m_flags[static_cast<std::size_t>(k)] ? 1 : 0);
    return true;
}

void CKaimeTypeDlg::on_ok() {
    for (int k = 0; k < 8; ++k) m_flags[static_cast<std::size_t>(k)] = button(IDC_KIND_FIRST + k)->check() ? 1 : 0;
    // Saved under the same section and key that new frames read, so the choice becomes the start
    // setting of windows opened later. Cancel does not come here and leaves the profile as it was.
    win::write_profile_int(osvt_section, osvt_key, osvt_value(m_flags));
    end_dialog(id::ok);
}

// --- opening ----------------------------------------------------------------------------

FramePtr open_oddssim_by_code(const OpenRequest& req) {
    auto f = std::make_unique<COddssimFrame>();
    // A race that cannot be loaded or has no odds gives nullptr, and the frame is freed before a
    // window was made for it.
    if (!f->init_race(req.code.c_str())) return nullptr;
    return f;
}

}  // namespace tfdesk
