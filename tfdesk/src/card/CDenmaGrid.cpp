// The race card's grid base, the cells every grid shares, the basic grid
// and the entry grid.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "tfbase/frame_messages.h"
#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceHorse.h"
#include "tfdesk/card/denma_grid.h"
#include "tflogic/CBusyWnd.h"
#include "ui/app.h"
#include "ui/menu.h"
#include "ui/message.h"

namespace tfdesk {

namespace {

// The order matters: runner_cells fills its vector by these positions and the basic grid numbers
// its own columns from 9 on, so an entry moved or added here has to be matched in both.
constexpr ColumnSpec runner_table[runner_column_count] = {
    {"枠", "", color_black, color_white, 0, 1, 20, 2, 0},   {"馬", "", color_black, color_white, 0, 1, 20, 2, 0},
    {"予想", "", color_black, color_white, 0, 1, 36, 3, 0}, {"予想２", "", color_black, color_white, 0, 0, 36, 3, 0},
    {"Ｂ", "", color_black, color_white, 0, 1, 20, 1, 0},   {"馬名", "", color_black, color_white, 1, 1, 150, 1, 1},
    {"性齢", "", color_black, color_white, 0, 1, 38, 1, 0}, {"斤量", "", color_black, color_white, 0, 1, 36, 3, 0},
    {"騎手", "", color_black, color_white, 1, 1, 62, 1, 3},
};

// The format has to take exactly one int. Text past 31 characters is cut by snprintf.
std::string fmt(const char* f, int v) {
    char b[32];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

}  // namespace

std::span<const ColumnSpec> runner_columns() { return runner_table; }

// The shared columns are copied first, so the first column of `own` gets index
// runner_column_count.
std::vector<ColumnSpec> with_runner_columns(std::initializer_list<ColumnSpec> own) {
    std::vector<ColumnSpec> t(std::begin(runner_table), std::end(runner_table));
    t.insert(t.end(), own.begin(), own.end());
    return t;
}

GridCell text_cell(std::string caption, std::uint16_t format) {
    GridCell c;
    c.caption = std::move(caption);
    c.format = format;
    return c;
}

std::string mark_text(int value) {
    switch (value) {
    case 1: return "◎";
    case 2: return "○";
    case 3: return "▲";
    case 4: return "△";
    case 5: return "×";
    case 10: return "消";
    default: return "";
    }
}

// Two padded digits keep text order equal to number order: 1 gives "01" and 10 gives "10". No mark
// becomes "99" and so ranks behind every mark mark_text can show.
std::string mark_key(int value) { return value == 0 ? "99" : fmt("%02d", value); }

Colors bracket_colors(int bracket) {
    switch (bracket) {
    case 1: return {color_black, color_white};
    case 2: return {color_white, color_black};
    case 3: return {color_white, ui::rgb(255, 0, 0)};
    case 4: return {color_white, ui::rgb(0, 0, 255)};
    case 5: return {color_black, ui::rgb(255, 252, 49)};
    case 6: return {color_white, ui::rgb(0, 128, 0)};
    case 7: return {color_white, ui::rgb(252, 121, 20)};
    case 8: return {color_black, ui::rgb(254, 214, 249)};
    // No bracket of the race (a hypothetical card's blank): plain.
    default: return {color_black, color_white};
    }
}

// Only the low three bits pick the colours: 9 & 7 is 1 and looks like 1, while 8 & 7 is 0 and
// stays plain.
Colors watch_colors(int value) {
    switch (value & 7) {
    case 1:
    case 2: return {color_black, ui::rgb(255, 211, 211)};
    case 3:
    case 4: return {color_black, ui::rgb(255, 128, 128)};
    case 5:
    case 6: return {ui::rgb(128, 128, 128), color_white};
    case 7: return {color_black, ui::rgb(200, 200, 200)};
    default: return {color_black, color_white};
    }
}

// A whole weight gets two blanks where the decimal would stand, so the digits line up: 545 gives
// "54.5", 550 gives "55  ".
std::string weight_text(int tenths) {
    char b[32];
    if (tenths % 10 != 0) std::snprintf(b, sizeof b, "%d.%d", tenths / 10, tenths % 10);
    else std::snprintf(b, sizeof b, "%d  ", tenths / 10);
    return b;
}

GridCell odds_cell(KOdds* odds, int horse) {
    GridCell c;
    if (!odds) {
        // The same text that INT_MAX gives below, so a card without odds has the same key as a
        // runner without a price.
        c.data = "7fffffff";
        return c;
    }
    // Starting from INT_MAX means that a lookup which leaves v alone counts as no price.
    int v = INT_MAX;
    odds->tansho(horse, v);
    odds->tansho(horse, c.caption);
    char key[16];
    // Eight padded hex digits compare as text in number order: 35 gives "00000023", 1000 gives
    // "000003e8".
    std::snprintf(key, sizeof key, "%08x", static_cast<unsigned>(v));
    c.data = key;
    // Zero and INT_MAX are tested first; otherwise a missing price of 0 would fall under 100 and
    // turn red.
    if (v == 0 || v == INT_MAX) c.text = color_black;
    else if (v < 100) c.text = color_red;
    else if (v < 1000) c.text = color_blue;
    else c.text = color_green;
    return c;
}

GridCell weight_change_cell(int body_weight, int change) {
    GridCell c;
    // A change of 999 is handled like a missing body weight: a blank cell whose key equals that of
    // an unchanged weight.
    if (body_weight == 0 || change == 999) {
        c.caption = " ";
        c.data = "100";
        return c;
    }
    // The sign is put before the padded magnitude, which keeps the signs in one column: 12 gives
    // "+12", -4 gives "- 4", 0 gives "  0".
    c.caption = std::string(change > 0 ? "+" : change < 0 ? "-" : " ") + fmt("%2d", std::abs(change));
    // The offset of 100 keeps the key positive for losses under 100: -4 gives 96, 6 gives 106.
    c.data = fmt("%d", change + 100);
    if (change >= 10) c.text = color_red;
    else if (change <= -10) c.text = color_blue;
    return c;
}

// Marks come as characters counted from '0', while mark_key counts from 1. Adding one gives a
// symbol the same key in both columns: '0' (◎) gives "01", as mark_key(1) does.
GridCell user_mark_cell(char mark) {
    GridCell c;
    static const char* const texts[] = {"◎", "○", "▲", "△", "×"};
    if (mark >= '0' && mark <= '4') {
        c.caption = texts[mark - '0'];
        c.data = fmt("%02d", mark - '0' + 1);
    } else {
        c.data = "99";
    }
    return c;
}

// Without a name the width is 0, which set_header passes on unchanged, so the column takes no
// room.
Header yosou2_header(const std::string& name) {
    if (name.empty()) return {"", 0};
    return {name + "の印", 36};
}

// Builds the shared cells without touching the grid. put_runner_columns and recolour_watch both
// draw from here, so a first fill and a later recolouring cannot disagree. The row is the grid's,
// counted from 1, and goes to getcheck as it is; the second argument there picks what is watched:
// 1 horse, 2 jockey, and in the functions below 3 sire, 4 stable.
std::vector<GridCell> runner_cells(KDenma& card, int row, KRaceHorse& h) {
    std::vector<GridCell> cells(runner_column_count);
    Colors bc = bracket_colors(h.waku);
    cells[0].caption = fmt("%d", h.waku);
    cells[0].text = bc.text;
    cells[0].back = bc.back;
    cells[1].caption = fmt("%2d", h.umaban);
    cells[2].caption = mark_text(h.yosoumark);
    cells[2].data = mark_key(h.yosoumark);
    cells[3].caption = mark_text(h.yosoumark2);
    cells[3].data = mark_key(h.yosoumark2);
    cells[4].caption = h.blinker == 1 ? "Ｂ" : "";
    Colors horse = watch_colors(card.getcheck(row, 1));
    cells[horse_name_column] = {h.shtype + h.name, h.code, horse.text, horse.back, 1, 0, 0};
    cells[6].caption = h.sexage;
    cells[7].caption = weight_text(h.kinryo);
    cells[7].data = fmt("%03d", h.kinryo);
    Colors jockey = watch_colors(card.getcheck(row, 2));
    cells[jockey_name_column] = {std::string(h.kawari == 1 ? "*" : " ") + h.jockeyname, h.jockeycode, jockey.text,
                                 jockey.back, 1, 0, 0};
    return cells;
}

GridCell stable_cell(KDenma& card, int row, KRaceHorse& h) {
    Colors stable = watch_colors(card.getcheck(row, 4));
    return {h.stableplace + h.stablename, h.stablecode, stable.text, stable.back, 1, 0, 0};
}

GridCell sire_cell(KDenma& card, int row, KRaceHorse& h) {
    Colors sire = watch_colors(card.getcheck(row, 3));
    return {h.sirename, h.sirecode, sire.text, sire.back, 1, 0, 0};
}

// --- the base ----------------------------------------------------------------------

CDenmaGrid::~CDenmaGrid() { destroy(); }

// Columns past the end of the table share its last entry, which is what lets begin() make extra
// columns. A negative column or an empty table gives null.
const ColumnSpec* CDenmaGrid::spec(int col) const {
    auto t = columns();
    if (col < 0 || t.empty()) return nullptr;
    return col < static_cast<int>(t.size()) ? &t[static_cast<std::size_t>(col)] : &t.back();
}

// Has to run before the rows are filled, since it sizes the grid and writes the header row. The
// card pointer is kept and read again by put_runner_columns and recolour_watch, so the card must
// stay valid for as long as the grid shows it.
void CDenmaGrid::begin(KDenma* card, int fixed, int extra, bool yosou2_rule) {
    card_ = card;
    runner_columns_ = false;
    auto t = columns();
    int n = card ? card->gethorsecount() : 0;
    // The last table entry already counts as the first of the extra columns: 10 entries with extra
    // 3 make 12 columns, the last three sharing one entry.
    int cols = static_cast<int>(t.size()) + extra - (extra > 0 ? 1 : 0);
    Init(this, n + 1, cols, fixed, 0, 1, 4);
    for (int i = 0; i < cols; ++i) {
        const ColumnSpec& s = *spec(i);
        std::string caption = s.caption;
        int width = s.width;
        // The column is found by its caption, so changing that text in runner_table would switch
        // this rule off without an error.
        if (yosou2_rule && caption == "予想２") {
            Header h = yosou2_header(card ? card->yosou2 : std::string());
            caption = h.caption;
            width = h.width;
        }
        set_header(i, caption, s, width);
    }
}

// A width of 0 is kept as it is; otherwise the column is widened where its caption needs more than
// the given width.
void CDenmaGrid::set_header(int col, const std::string& caption, const ColumnSpec& s, int width) {
    SetItem(0, col, caption.c_str(), s.data, s.text_color, s.back_color, 0, s.bold, s.format);
    // Measured before the rows are filled: the header alone.
    SetColWidth(col, width > 0 ? std::max(width, GetFitColWidth(col)) : 0, 0);
}

void put_cell(CTfmatrix& grid, int row, int col, const GridCell& c) {
    grid.SetItem(row, col, c.caption.c_str(), c.data.c_str(), c.text, c.back, c.link, c.bold, c.format);
}

void CDenmaGrid::put(int row, int col, const GridCell& c) { put_cell(*this, row, col, c); }

void CDenmaGrid::put_runner_columns(int row) {
    KRaceHorse* h = card_ ? card_->horse(row - 1) : nullptr;
    if (!h) return;
    std::vector<GridCell> cells = runner_cells(*card_, row, *h);
    for (int c = 0; c < runner_column_count; ++c) put(row, c, cells[static_cast<std::size_t>(c)]);
    // Set only once a row has really been written. recolour_watch needs it to know that the horse
    // and jockey columns hold the shared cells and not something of the grid's own.
    runner_columns_ = true;
}

void CDenmaGrid::put_own_watch_cells(int, KDenma&, KRaceHorse&) {}

void CDenmaGrid::recolour_watch() {
    if (!card_ || !is_created()) return;
    // Rows stand by their runner (row r is runner r - 1) however sorted.
    for (int row = 1; row < GetRowCount() && row <= card_->gethorsecount(); ++row) {
        KRaceHorse* h = card_->horse(row - 1);
        if (!h) continue;
        if (runner_columns_) {
            std::vector<GridCell> cells = runner_cells(*card_, row, *h);
            // These two are the shared columns with watch colours. The whole cell is written
            // again, with caption and data built afresh from the runner.
            for (int c : {horse_name_column, jockey_name_column}) put(row, c, cells[static_cast<std::size_t>(c)]);
        }
        put_own_watch_cells(row, *card_, *h);
    }
    Refresh();
}

void CDenmaGrid::on_other_click(const GridClickInfo&) {}

bool CDenmaGrid::click_acts(int col) const {
    const ColumnSpec* s = spec(col);
    return s && s->link != 0;
}

// Finds the horse name by its link number and not by position, as the grids place it differently:
// column 5 in the basic grid, column 0 in the entry grid.
int CDenmaGrid::horse_column() const {
    for (int c = 0; c < GetColCount(); ++c)
        if (const ColumnSpec* s = spec(c); s && s->link == 1) return c;
    return -1;
}

// Enter on a cell without a link of its own acts as a click on the horse name of that row.
bool CDenmaGrid::pre_translate_message(const ui::Msg& m) {
    // Ctrl+Enter stays the grid's own: the header's click.
    if (m.message == ui::msg::key_down && m.window == handle() && m.wparam == ui::vk::return_ &&
        ui::current_key_modifiers() != ui::fvirt::control) {
        const int row = GetRow(), name = horse_column();
        // The header row, a grid without a horse column and a cell that has its own link all fall
        // through to the base class.
        if (row >= 1 && row < GetRowCount() && name >= 0 && !click_acts(GetCol())) {
            FireClick(row, name, GetViewCaption(row, name), GetViewDate(row, name));
            return true;
        }
    }
    return CTfmatrix::pre_translate_message(m);
}

// A click on row 0 sorts, a click in a column whose link opens something goes to the main window,
// and the rest goes to on_other_click.
void CDenmaGrid::dispatch(const GridClickInfo& info) {
    if (info.row < 0) return;
    if (info.row == 0) {
        int c = sort_column(info.col);
        const ColumnSpec* s = spec(c);
        // The table stores the sort kind one higher than Sort expects, which frees 0 to mean a
        // column that does not sort: 3 reaches Sort as 2.
        if (s && s->sort != 0) Sort(c, s->sort - 1);
        return;
    }
    const ColumnSpec* s = spec(info.col);
    int link = s ? s->link : 0;
    if (!opens(link)) {
        on_other_click(info);
        return;
    }
    ui::Application* app = ui::Application::instance();
    ui::Window* main = app ? app->main_window() : nullptr;
    if (!main) return;
    // The data text lives on the grid's stack: copied before the send.
    std::string data = info.data ? info.data : "";
    ui::Handle target = main->handle();
    // Lives to the end of the function, so it spans the whole send.
    CBusyWnd busy(this);
    // The link number is the offset from the user message: a jockey link of 3 sends user + 3. The
    // text belongs to the local string, so the receiver has to read or copy it before the send
    // returns.
    ui::send_message(target, ui::msg::user + static_cast<ui::Message>(link), reinterpret_cast<ui::WParam>(data.c_str()),
                     0);
}

ui::LResult CDenmaGrid::window_proc(ui::Message m, ui::WParam w, ui::LParam l) {
    if (m == CTfmatrix::WM_GRIDCLICKED) {
        // The message carries a pointer to the click's details; a null one is swallowed and still
        // answered with 0.
        if (l) dispatch(*reinterpret_cast<const GridClickInfo*>(l));
        return 0;
    }
    return CTfmatrix::window_proc(m, w, l);
}

// --- 基本 -------------------------------------------------------------------------

CDenmaBasicGrid::~CDenmaBasicGrid() { destroy(); }

std::span<const ColumnSpec> CDenmaBasicGrid::columns() const {
    // Built on the first call and kept, so the returned span stays valid. Nine shared columns and
    // seven own ones make indices 0 to 15, which fill() uses as plain numbers.
    static const std::vector<ColumnSpec> table = with_runner_columns({
        {"オッズ", "", color_black, color_white, 0, 1, 52, 3, 0},
        {"ﾚｲﾃｨﾝｸﾞ", "", color_black, color_white, 0, 1, 52, 1, 0},
        {"厩舎", "", color_black, color_white, 1, 1, 100, 1, 4},
        {"馬体重", "", color_black, color_white, 0, 1, 52, 2, 0},
        {"増減", "", color_black, color_white, 0, 1, 36, 4, 0},
        {"ﾕｰｻﾞ", "", color_black, color_white, 0, 1, 36, 3, 0},
        {"備考", "", color_black, color_white, 0, 1, 150, 1, 0},
    });
    return table;
}

void CDenmaBasicGrid::fill(KDenma* card) {
    // Called even without a card, which leaves a grid of headers only.
    begin(card, runner_column_count);
    if (!card) return;
    KOdds* odds = card->odds();
    for (int row = 1; row <= card->gethorsecount(); ++row) {
        KRaceHorse* h = card->horse(row - 1);
        if (!h) continue;
        put_runner_columns(row);
        put(row, 9, odds_cell(odds, h->umaban));
        put(row, 10, text_cell(h->rating, 2));
        // Column 11 goes through the same hook that recolour_watch calls, so the stable cell has
        // one source.
        put_own_watch_cells(row, *card, *h);
        put(row, 12, text_cell(h->batai == 0 ? std::string(" ") : fmt("%d", h->batai)));
        put(row, 13, weight_change_cell(h->batai, h->zougen));
        int i = row - 1;
        // Marks and remarks sit in arrays with limits of their own, so the index is checked
        // against each one. Past the end the mark is a blank, which user_mark_cell turns into an
        // empty cell with key "99".
        put(row, 14, user_mark_cell(i < KDenma::kMaxRunners ? card->uemark[i].MARK[0] : ' '));
        put(row, 15, text_cell(i < KDenma::kMaxTexts ? card->kyuyo[i] : std::string(), 0));
    }
    // A remark ("放牧明け、１３週ぶりの実戦。") is shown whole: cut at the
    // column's edge it would end in a sliver of a character.
    SetColWidth(15, std::max(GetColWidth(15), GetFitColWidth(15)), 0);
    Refresh();
}

void CDenmaBasicGrid::put_own_watch_cells(int row, KDenma& card, KRaceHorse& h) {
    put(row, 11, stable_cell(card, row, h));
}

// --- 出走馬 -----------------------------------------------------------------------

CDenmaEntryGrid::~CDenmaEntryGrid() { destroy(); }

std::span<const ColumnSpec> CDenmaEntryGrid::columns() const {
    static const ColumnSpec table[] = {
        {"馬名", "", color_black, color_white, 1, 1, 150, 1, 1},
        {"性齢", "", color_black, color_white, 0, 1, 38, 1, 0},
        {"斤量", "", color_black, color_white, 0, 1, 36, 3, 0},
        {"騎手", "", color_black, color_white, 1, 1, 62, 1, 3},
    };
    return table;
}

void CDenmaEntryGrid::fill(KDenma* card) {
    // put_runner_columns is not used here, so runner_columns_ stays false and recolour_watch does
    // not write the shared cells over this narrower layout.
    begin(card, 4, 0, false);
    if (!card) return;
    for (int row = 1; row <= card->gethorsecount(); ++row) {
        KRaceHorse* h = card->horse(row - 1);
        if (!h) continue;
        put(row, 0, {h->name, h->code, color_black, color_white, 1, 0, 0});
        put(row, 1, text_cell(h->sexage));
        put(row, 2, {weight_text(h->kinryo), fmt("%03d", h->kinryo)});
        put(row, 3, {h->jockeyname, h->jockeycode, color_black, color_white, 1, 0, 0});
    }
    Refresh();
}

}  // namespace tfdesk
