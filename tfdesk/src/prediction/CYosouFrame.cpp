// The prediction window (kind 7): the evaluation, the summary page and bet
// lists, the theory grids, the commands and printing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "tfbase/frame_messages.h"
#include "tfbets/betcode.h"
#include "tfbets/bet_races.h"
#include "tfbets/kinds.h"
#include "tfbets/kmi.h"
#include "tfcore/KCalcTheory.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KSeiseki.h"
#include "tfcore/KTheories.h"
#include "tfcore/KTheoryResult.h"
#include "tfdesk/income/CKaimeOutDlg.h"
#include "tfdesk/shell/tab_pages.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/grid_cells.h"
#include "tfdesk/backtest/kaishu.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/prediction/yosou.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/theory.h"
#include "tfpagehost/pagehost.h"
#include "tfprefs/COptionProperty.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/shell.h"
#include "win/msgbox.h"

namespace tfdesk {

using namespace ui;

// Optional hooks to a side panel, tested for emptiness before use. The attach hook runs after the
// frame changes its track, going or filter, and again when a new evaluation has been drawn, so the
// panel can show the frame's state.
std::function<void(CYosouFrame*)> CYosouFrame::panel_attach;
// The return value steers repredict(): 0 stops it without a message, a positive value lets it go
// on, and a negative value, which also stands for an empty hook, makes the frame check the
// distance itself.
std::function<int(CYosouFrame*)> CYosouFrame::panel_apply;
const char* const CYosouFrame::distance_text = "1000 ～ 5000 の数字を入力してください";

namespace {

// Colours are written 0xBBGGRR, so light_yellow 0xADFEFE is red FE, green FE and blue AD.
constexpr Color black = 0x000000, white = 0xFFFFFF, header_back = 0x7E2F14, title_back = 0xFBF0E0,
                light_yellow = 0xADFEFE;
constexpr std::uint16_t L = 0, C = 1, R = 2;


// The format must take exactly one int, and the text is cut at 63 bytes.
std::string fmt(const char* f, int v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

const Font* pgothic() {
    DeskProgram* p = desk();
    return p ? p->m_fontPGothic9.get() : nullptr;
}

// Turns a design width into one that suits the desk's font. Without a program or font the width
// comes back unscaled, so the grids can still be laid out.
int scaled(int px) {
    DeskProgram* p = desk();
    return p && p->m_fontGothic9 ? scale_width(px, *p->m_fontGothic9) : px;
}

DialogTemplate view_template() {
    DialogTemplate t;
    t.id = CYosouView::IDD;
    t.style = ws::child;
    t.cx = 300;
    t.cy = 200;
    t.controls = {control(CYosouView::IDC_TAB, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 300, 200)};
    return t;
}
const DialogTemplate yosou_view_tpl = view_template();

Window* main_window() {
    Application* app = Application::instance();
    return app ? app->main_window() : nullptr;
}

// The receiver gets a bare pointer into the caller's string, which is good only while this call
// runs. The message therefore has to be sent and not posted. Without a main window nothing
// happens.
void open_link(unsigned message, const std::string& code) {
    Window* main = main_window();
    if (!main) return;
    WaitCursor wait;
    send_message(main->handle(), message, reinterpret_cast<WParam>(code.c_str()), 0);
}

}  // namespace

// --- the pure parts -------------------------------------------------------------------

int yosou_block_of_kind(int kind) {
    // Eight bet kinds draw on six blocks of numbers: kinds 0 and 1 share block 2, and kinds 3 and
    // 4 share block 0. Other kinds give -1, so a caller that indexes with the result directly must
    // keep to 0 to 7, as the loops below do.
    static const int blocks[8] = {2, 2, 1, 0, 0, 3, 4, 5};
    return kind >= 0 && kind < 8 ? blocks[kind] : -1;
}

// Unpacks a bet packed into one integer, told apart by size. 1000007 is the single number 7, 38 is
// the pair 3 and 8, 1105 is the pair 11 and 5, and 111514 is the triple 11, 15 and 14. Unused
// places are 0. The test for a single number has to come first, or 1000007 would fall through and
// be split as a triple.
std::array<int, 3> yosou_bet_numbers(int v) {
    if (v > 1000000) return {v - 1000000, 0, 0};
    if (v < 100) return {v / 10, v % 10, 0};
    if (v <= 10000) return {v / 100, v % 100, 0};
    return {v / 10000, v % 10000 / 100, v % 100};
}

// The size limits here repeat those of yosou_bet_numbers() and must change together with them. The
// sign between the numbers depends on the kind: a four-digit pair uses ">" for kind 5 and a triple
// uses "-" for kind 6. So 1105 reads "11> 5" for kind 5 and "11- 5" for the other kinds.
std::string yosou_bet_text(int v, int kind) {
    char b[32];
    const auto n = yosou_bet_numbers(v);
    if (v > 1000000) std::snprintf(b, sizeof b, "%2d", n[0]);
    else if (v < 100) std::snprintf(b, sizeof b, "%2d-%2d", n[0], n[1]);
    else if (v <= 10000) std::snprintf(b, sizeof b, kind == 5 ? "%2d>%2d" : "%2d-%2d", n[0], n[1]);
    else std::snprintf(b, sizeof b, kind == 6 ? "%2d-%2d-%2d" : "%2d>%2d>%2d", n[0], n[1], n[2]);
    return b;
}

std::string yosou_betcode(const std::string& racecode, int kind, int v) {
    const auto n = yosou_bet_numbers(v);
    return tfbets::make_betcode(racecode, kind, n[0], n[1], n[2]);
}

// Builds the bet codes that are later written or sent, indexed by kind. Kinds sharing a block get
// the same numbers under their own kind. A special result yields eight empty lists, and a number
// for which no code can be made is left out, so a list may be shorter than its block.
std::array<std::vector<std::string>, 8> yosou_bet_lists(const KTheoryResult& r, const std::string& racecode) {
    std::array<std::vector<std::string>, 8> out;
    if (r.special) return out;
    for (int k = 0; k < 8; ++k) {
        const KKaimeList& block = r.kaimeall[yosou_block_of_kind(k)];
        for (int i = 0; i < block.count; ++i) {
            std::string c = yosou_betcode(racecode, k, block.code[i]);
            if (!c.empty()) out[static_cast<std::size_t>(k)].push_back(c);
        }
    }
    return out;
}

// Lays the bets out as table rows of 16 cells, a kind name and up to 15 bets. The kind name stands
// in the first row of its kind, and cells past the last bet stay empty.
std::vector<std::vector<std::string>> yosou_bet_rows(const KTheoryResult& r) {
    std::vector<std::vector<std::string>> rows;
    for (int k = 0; k < 8; ++k) {
        const KKaimeList& b = r.kaimeall[yosou_block_of_kind(k)];
        // Rounds up to whole rows: 17 bets give (17 + 14) / 15 = 2 rows, the second with two bets,
        // and 0 bets give 14 / 15 = 0 rows, so a kind without bets takes no space.
        const int n = (std::clamp(b.count, 0, KKaimeList::max) + 14) / 15;
        for (int i = 0; i < n; ++i) {
            std::vector<std::string> row(16);
            if (i == 0) row[0] = tfbets::bet_kind_name(k);
            for (int c = 0; c < 15; ++c) {
                const int at = i * 15 + c;
                if (at < b.count) row[static_cast<std::size_t>(c) + 1] = yosou_bet_text(b.code[at], k);
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Bit k of the mask selects kind k, and the result is in ascending order. With mask 5 and no bets
// of kind 2, the answer is just kind 0.
std::vector<int> yosou_vote_kinds(const std::array<std::vector<std::string>, 8>& bets, unsigned kinds) {
    std::vector<int> out;
    for (int k = 0; k < 8; ++k)
        // A kind without bets is not sent: the receiver takes count 0 as 1.
        if ((kinds & (1u << k)) && !bets[static_cast<std::size_t>(k)].empty()) out.push_back(k);
    return out;
}

// Entry f - 1 belongs with the same entry of the background table in frame_back_color(), so a
// change to one needs a look at the other to keep the digit readable. Numbers outside 1 to 8 fall
// back to frame 1, black on white.
std::uint32_t frame_text_color(int f) {
    static const std::uint32_t t[8] = {0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000};
    return f >= 1 && f <= 8 ? t[f - 1] : t[0];
}
std::uint32_t frame_back_color(int f) {
    static const std::uint32_t b[8] = {0xFFFFFF, 0x000000, 0x0000FF, 0xFF0000, 0x31FCFF, 0x008000, 0x1479FC, 0xF9D6FE};
    return f >= 1 && f <= 8 ? b[f - 1] : b[0];
}

// The weight comes in tenths: 555 gives "55.5" and 570 gives "57", without a needless ".0".
std::string yosou_weight_text(int w) {
    char b[32];
    if (w % 10 != 0) std::snprintf(b, sizeof b, "%d.%d", w / 10, w % 10);
    else std::snprintf(b, sizeof b, "%d", w / 10);
    return b;
}

namespace {

// The second text is the cell's sort key. It is padded to two digits so that "02" stands before
// "10" when compared as text, and a runner without a rank gets "99" to come after the ranked ones.
void rank_cell(int rank, GridCellRequest& rq) {
    if (rank == 0) set_celldata(rq, "", "99", black, white, 0, 0, C);
    else set_celldata(rq, fmt("%2d", rank), fmt("%02d", rank), black, white, 0, 0, C);
}

// The cells of the grids' columns, of runner a.runner of a.result.
void frame_cell(const TheoryCellArgs& a, GridCellRequest& rq) {
    const int f = a.result->wakuban[a.runner];
    if (f <= 0) set_celldata(rq, "", "", frame_text_color(1), frame_back_color(1), 0, 1, C);
    else set_celldata(rq, fmt("%d", f), "", frame_text_color(f), frame_back_color(f), 0, 1, C);
}
void horse_no_cell(const TheoryCellArgs& a, GridCellRequest& rq) {
    set_celldata(rq, fmt("%d", a.result->umaban[a.runner]), "", black, white, 0, 0, C);
}
// The user's mark of the runner's final rank.
void theory_mark_cell(const TheoryCellArgs& a, GridCellRequest& rq) {
    // Ranks count from 1 and index pairs of bytes in the marks string, so rank 3 takes bytes 4 and
    // 5. The sort key counts from 0, which makes it "02" for that rank.
    const int rank = a.result->rank[a.runner];
    // One arm of the conditional is a temporary, so the expression yields a copy in either case.
    // Binding it to the const reference keeps that copy alive to the end of the function.
    const std::string& marks = a.marks ? *a.marks : std::string();
    // A rank outside the 128 marks shows no mark.
    std::string mark = rank >= 1 && rank <= 128 && marks.size() >= static_cast<std::size_t>(rank) * 2
                           ? marks.substr(static_cast<std::size_t>(rank - 1) * 2, 2)
                           : std::string();
    set_celldata(rq, mark, rank >= 1 ? fmt("%02d", rank - 1) : "", black, white, 0, 0, C);
}
// The race card's prediction mark.
void card_mark_cell(const TheoryCellArgs& a, GridCellRequest& rq) {
    static const char* const captions[11] = {"", "◎", "○", "▲", "△", "×", "", "", "", "", "消"};
    // Sort keys in step with the captions: the five marks come first, values without a caption
    // share 6, and the last mark gets 7 so that it sorts behind the unmarked runners.
    static const int keys[11] = {6, 1, 2, 3, 4, 5, 6, 6, 6, 6, 7};
    const int v = a.result->mark[a.runner];
    // A value outside the tables is treated as 0, unmarked, which also keeps both lookups in
    // range.
    const int m = v >= 0 && v <= 10 ? v : 0;
    set_celldata(rq, captions[m], fmt("%d", keys[m]), black, white, 0, 0, C);
}
// The horse code travels as the cell's second text. A click on the column hands it to open_link(),
// so it has to stay the code and not a sort key.
void horse_name_cell(const TheoryCellArgs& a, GridCellRequest& rq) {
    set_celldata(rq, a.result->bamei[a.runner], a.result->umacd[a.runner], black, white, 1, 0, L);
}
void jockey_cell(const TheoryCellArgs& a, GridCellRequest& rq) {
    set_celldata(rq, a.result->kisyu[a.runner], a.result->kisyucd[a.runner], black, white, 1, 0, L);
}
void weight_cell(const TheoryCellArgs& a, GridCellRequest& rq) {
    set_celldata(rq, yosou_weight_text(a.result->kinryo[a.runner]), "", black, white, 0, 0, L);
}
// The runner's rank in the item of the band.
void item_rank_cell(const TheoryCellArgs& a, GridCellRequest& rq) {
    // In the items band the column's index is itself the item number, unlike the details band,
    // where it picks a text within the grid's one item.
    rank_cell(a.result->itemrank[a.index][a.runner], rq);
}
std::string score_text(double score) {
    char b[32];
    // The fixed width of six pads with blanks, 7.5 becoming "  7.50", so that scores from 0 up to
    // 999.99 also stand in numeric order when compared as text.
    std::snprintf(b, sizeof b, "%6.2f", score);
    return b;
}
void score_cell(const TheoryCellArgs& a, GridCellRequest& rq) {
    set_celldata(rq, score_text(a.result->score[a.runner]), "", black, light_yellow, 0, 1, C);
}
void bar_cell(const TheoryCellArgs& a, GridCellRequest& rq) {
    const double score = a.result->score[a.runner];
    // The caption carries the bar's length as "#" and the score with its decimals cut off, so
    // 63.78 gives "#63". The full score goes along as the second text, and the colour comes from
    // the final rank.
    set_celldata(rq, fmt("#%d", static_cast<int>(score)), score_text(score), yosou_bar_color(a.result->rank[a.runner]),
                 white, 0, 0, L);
}
// The result runner of the same horse number; one the result lacks shows
// nothing and sorts last.
void finish_cell(const TheoryCellArgs& a, GridCellRequest& rq) {
    // Runners are matched by horse number because the position in the race result need not be the
    // position in the prediction. A runner found with finishing order 0 shows its text but keeps
    // key "99", so it sorts with those that have no result.
    std::string text, key = "99";
    KSeiseki* result = a.race_result;
    for (int h = 0; result && h < result->gethorsecount(); ++h) {
        KRaceHorse* x = result->horse(h);
        if (x && x->umaban == a.result->umaban[a.runner]) {
            text = x->chakutext;
            if (x->chakujun != 0) key = fmt("%02d", x->chakujun);
            break;
        }
    }
    set_celldata(rq, text, key, black, light_yellow, 0, 1, C);
}
// A detail text of the item: "$1" to "$5" a trend arrow, any other "$"
// text none; else the text, centred when it begins with a blank or digit.
void detail_cell(const TheoryCellArgs& a, GridCellRequest& rq) {
    // Shows one detail text. An arrow is passed to the grid as a caption of "##" and the bitmap
    // handle in eight hex digits, while the "$1" to "$5" text stays as the second text. A "$" text
    // without an arrow, or an arrow whose bitmap is missing, becomes a blank cell with "$9", which
    // stands after the arrows in text order.
    const std::string& t = a.result->itemtext[a.item][a.runner][a.index];
    if (!t.empty() && t[0] == '$') {
        const bool arrow = t.size() == 2 && t[1] >= '1' && t[1] <= '5' && a.bitmap && *a.bitmap;
        const std::uintptr_t h = arrow ? (*a.bitmap)(t[1] - '0') : 0;
        if (h) {
            char cap[32];
            std::snprintf(cap, sizeof cap, "##%08X", static_cast<unsigned>(h));
            set_celldata(rq, cap, t, black, white, 0, 0, C);
        } else {
            set_celldata(rq, "", "$9", black, white, 0, 0, C);
        }
        return;
    }
    const bool centre = !t.empty() && (t[0] == ' ' || (t[0] >= '0' && t[0] <= '9'));
    set_celldata(rq, t, t, black, white, 0, 0, centre ? C : L);
}
// The runner's rank in the item grid's own item.
void item_eval_cell(const TheoryCellArgs& a, GridCellRequest& rq) {
    rank_cell(a.result->itemrank[a.item][a.runner], rq);
}

using Band = TheoryColumn::Band;
using Fit = TheoryColumn::Fit;

// This table alone decides the order, width, sorting, link and content of the total grid's
// columns. An entry with a null header takes its heading from the result, and an entry of the
// items band stands for as many grid columns as the result has items. The single entries before
// that band are the seven fixed columns, so inserting one there also widens the fixed part.
const TheoryColumn total_columns[] = {
    {"枠", false, 20, Fit::none, 1, true, 0, Band::one, false, frame_cell},
    {"馬", false, 20, Fit::none, 1, false, 0, Band::one, false, horse_no_cell},
    {"理論", false, 30, Fit::none, 2, false, 0, Band::one, false, theory_mark_cell},
    {"予想", false, 30, Fit::none, 2, false, 0, Band::one, false, card_mark_cell},
    {"馬名", true, 150, Fit::none, 0, false, WM_OPEN_HORSE, Band::one, false, horse_name_cell},
    {"騎手", true, 70, Fit::none, 0, false, WM_OPEN_JOCKEY, Band::one, false, jockey_cell},
    {"斤量", false, 30, Fit::none, 0, false, 0, Band::one, false, weight_cell},
    // An item's column is 40 wide unless its name needs more ("コース実績"
    // was cut on both sides).
    {nullptr, false, 40, Fit::at_least, 2, false, 0, Band::items, false, item_rank_cell},
    {"総合", false, 48, Fit::none, 0, false, 0, Band::one, false, score_cell},
    {"グラフ", false, 150, Fit::none, 2, false, 0, Band::one, false, bar_cell},
    {"着順", false, 30, Fit::none, 2, false, 0, Band::one, true, finish_cell},
};

// The same scheme for one item's grid: five fixed columns, then as many detail columns as the item
// has, then its rank. The detail entry has width 0 because its columns are sized from their text.
const TheoryColumn item_columns[] = {
    {"枠", false, 20, Fit::none, 1, true, 0, Band::one, false, frame_cell},
    {"馬", false, 20, Fit::none, 1, false, 0, Band::one, false, horse_no_cell},
    {"馬名", false, 150, Fit::none, 0, false, WM_OPEN_HORSE, Band::one, false, horse_name_cell},
    {"騎手", false, 70, Fit::none, 0, false, WM_OPEN_JOCKEY, Band::one, false, jockey_cell},
    {"斤量", false, 30, Fit::none, 0, false, 0, Band::one, false, weight_cell},
    {nullptr, false, 0, Fit::text, 2, false, 0, Band::details, false, detail_cell},
    {"評価", false, 48, Fit::none, 2, false, 0, Band::one, false, item_eval_cell},
};

// How many grid columns a row gives.
int band_count(const TheoryColumn& c, const KTheoryResult& r, int item, bool has_result) {
    // An entry that gives no column shifts those behind it to the left, so counting and lookup
    // must both go through this function with the same item and has_result. The clamps keep a
    // column's index inside the result's arrays, and an item such as -1, which the total grid
    // passes, gives no detail columns.
    if (c.needs_result && !has_result) return 0;
    switch (c.band) {
        case Band::items: return std::clamp(r.itemcount, 0, KTheoryResult::maxitem);
        case Band::details:
            return item >= 0 && item < KTheoryResult::maxitem ? std::clamp(r.colcount[item], 0, KTheoryResult::maxline)
                                                              : 0;
        default: return 1;
    }
}

}  // namespace

// The three best ranks have their own bar colours. Other ranks, including 0 for none, share the
// last one.
std::uint32_t yosou_bar_color(int rank) {
    switch (rank) {
        case 1: return 0x0528F9;
        case 2: return 0xEE1F17;
        case 3: return 0x38A600;
        default: return 0x1FA8FF;
    }
}

std::span<const TheoryColumn> theory_total_columns() { return total_columns; }
std::span<const TheoryColumn> theory_item_columns() { return item_columns; }

// The number of grid columns the table expands to. The total table has ten single entries, so with
// three items it gives 13 columns when there is a race result and 12 without the finishing column.
int theory_column_count(std::span<const TheoryColumn> table, const KTheoryResult& r, int item, bool has_result) {
    int n = 0;
    for (const TheoryColumn& c : table) n += band_count(c, r, item, has_result);
    return n;
}

// Counts the single entries up to the first band that can expand. These become the grid's fixed
// columns, seven for the total table and five for the item table.
int theory_fixed_count(std::span<const TheoryColumn> table) {
    int n = 0;
    for (const TheoryColumn& c : table) {
        if (c.band != Band::one) break;
        ++n;
    }
    return n;
}

// Finds the table entry behind a grid column and the position within its band, by taking off the
// width of each entry passed. In the total table with three items, column 8 passes seven single
// entries and lands on index 1 of the items band, and column 10 is the score. When it returns
// false, the output is left as it was.
bool theory_column_at(std::span<const TheoryColumn> table, const KTheoryResult& r, int item, bool has_result,
                      int col, TheoryGridColumn& out) {
    if (col < 0) return false;
    for (const TheoryColumn& c : table) {
        const int n = band_count(c, r, item, has_result);
        if (col < n) {
            out.column = &c;
            out.index = col;
            return true;
        }
        col -= n;
    }
    return false;
}

void theory_cell(std::span<const TheoryColumn> table, const TheoryCellArgs& args, bool has_result,
                 GridCellRequest& rq) {
    const KTheoryResult& r = *args.result;
    TheoryGridColumn at;
    // A request outside the table is left unanswered. A successful lookup also means that the band
    // gave at least one column, so the item and index used for the headings below are within their
    // arrays.
    if (rq.row < 0 || !theory_column_at(table, r, args.item, has_result, rq.col, at)) return;
    const TheoryColumn& c = *at.column;
    if (rq.row == 0) {
        std::string h;
        if (c.header) h = c.header;
        else if (c.band == Band::items) h = r.itemtitle[at.index];
        else if (c.band == Band::details) h = r.itemhead[args.item][at.index];
        set_celldata(rq, h, "", black, white, 0, c.bold ? 1 : 0, C);
        return;
    }
    const int i = rq.row - 1;
    // Row 0 is the heading, so runner i stands in row i + 1. Rows beyond the runners leave the
    // request as it came.
    if (i >= r.tosu || i >= KTheoryResult::maxhorse || !c.cell) return;
    // The caller's arguments are shared and const, so the runner and index are filled into a copy
    // before the entry's own cell function is called.
    TheoryCellArgs a = args;
    a.runner = i;
    a.index = at.index;
    c.cell(a, rq);
}

void theory_total_cell(std::span<const TheoryColumn> table, const KTheoryResult& r, KSeiseki* result,
                       bool has_result, const std::string& marks, GridCellRequest& rq) {
    TheoryCellArgs a;
    a.result = &r;
    a.race_result = result;
    a.marks = &marks;
    theory_cell(table, a, has_result, rq);
}

void theory_total_cell(const KTheoryResult& r, KSeiseki* result, bool has_result, const std::string& marks,
                       GridCellRequest& rq) {
    theory_total_cell(total_columns, r, result, has_result, marks, rq);
}

void theory_item_cell(std::span<const TheoryColumn> table, const KTheoryResult& r, int item,
                      const std::function<std::uintptr_t(int)>& bitmap, GridCellRequest& rq) {
    // The cell functions index by item without a check of their own, so an item outside the result
    // has to be stopped here.
    if (item < 0 || item >= r.itemcount || item >= KTheoryResult::maxitem) return;
    TheoryCellArgs a;
    a.result = &r;
    a.item = item;
    // Only the address of the callback is kept. That is enough because the cell is filled before
    // this function returns, so even a temporary passed by the caller is still alive.
    a.bitmap = &bitmap;
    // False for the race result: a column that needs one does not appear in an item grid, and the
    // layout in set_item() has to pass false too for the column numbers to agree.
    theory_cell(table, a, false, rq);
}

void theory_item_cell(const KTheoryResult& r, int item, const std::function<std::uintptr_t(int)>& bitmap,
                      GridCellRequest& rq) {
    theory_item_cell(item_columns, r, item, bitmap, rq);
}

// --- the grids ----------------------------------------------------------------------

namespace {

// Column widths of a grid laid out from a table, in column order: a fitted
// width measures the cells, which the grid asks for as it is now.
void lay_out_columns(CTfmatrix& g, std::span<const TheoryColumn> table, const KTheoryResult& r, int item,
                     bool has_result) {
    // Runs after Init() has set the grid's size, and after the grid's own members are up to date,
    // because measuring a column makes the grid ask for its cells through window_proc().
    const int n = theory_column_count(table, r, item, has_result);
    for (int col = 0; col < n; ++col) {
        TheoryGridColumn at;
        if (!theory_column_at(table, r, item, has_result, col, at)) break;
        const TheoryColumn& c = *at.column;
        switch (c.fit) {
            case TheoryColumn::Fit::at_least: g.SetColWidth(col, std::max(scaled(c.width), g.GetFitColWidth(col)), 0); break;
            // The measured width already fits the font, so it gets 8 more for room and does not
            // pass through scaled().
            case TheoryColumn::Fit::text: g.SetColWidth(col, g.GetFitColWidth(col) + 8, 0); break;
            default: g.SetColWidth(col, scaled(c.width), 0); break;
        }
    }
}

}  // namespace

CTheoryTotalGrid::~CTheoryTotalGrid() = default;

void CTheoryTotalGrid::set_result(KTheoryResult* r) {
    // The grid keeps the pointer and does not own it. Later cell requests read through it, so it
    // has to be set anew when the evaluator behind it is replaced or dropped.
    result_ = r;
    if (!r) return;
    if (r->special) {
        has_result_ = false;
    } else if (!loaded_) {
        // Set before the attempt, so the race result is loaded once per grid and later refreshes
        // reuse it. A failed load is not tried again and leaves the finishing column out.
        loaded_ = true;
        DeskProgram* p = desk();
        if (p) seiseki_.reset(new (std::nothrow) KSeiseki(&p->m_db, std::string(r->racecode, 12)));
    }
    if (!r->special) has_result_ = seiseki_ && seiseki_->gethorsecount() > 0;
    {
        // Read again at each call, so marks changed in the options show after the next refresh.
        COptionProperty o;
        marks_.assign(o.m_exMark, 256);
    }
    // One row more than there are runners, for the heading. Marks and has_result_ are settled
    // before this point because the column count and the measured widths depend on them.
    Init(this, r->tosu + 1, theory_column_count(columns_, *r, -1, has_result_), theory_fixed_count(columns_), 1, 1, 4);
    lay_out_columns(*this, columns_, *r, -1, has_result_);
    Refresh();
}

namespace {

// Header clicks sort by the column's kind; data clicks on a link open it.
void theory_grid_clicked(CTfmatrix& g, std::span<const TheoryColumn> table, const KTheoryResult& r, int item,
                         bool has_result, const GridClickInfo& info) {
    TheoryGridColumn at;
    if (info.row < 0 || !theory_column_at(table, r, item, has_result, info.col, at)) return;
    if (info.row == 0) {
        int col = info.col;
        // A click on the frame number's heading sorts by the horse number beside it: column 0
        // becomes column 1. The lookup refreshes the entry as well, so the sort kind used below is
        // that of the neighbour.
        if (at.column->sorts_next && theory_column_at(table, r, item, has_result, col + 1, at)) ++col;
        g.Sort(col, at.column->sort);
        return;
    }
    // The cell's second text is the code to open. Columns with link 0 ignore the click.
    if (at.column->link) open_link(at.column->link, info.data ? info.data : "");
}

}  // namespace

LResult CTheoryTotalGrid::window_proc(Message m, WParam w, LParam l) {
    // A grid message is handled here when its WParam is this grid's own handle and it brings data.
    // The same LParam is a cell request for one message and click details for the other. The rest
    // goes to the base class.
    if ((m == CTfmatrix::WM_GETCELLDATA || m == CTfmatrix::WM_GRIDCLICKED) && static_cast<Handle>(w) == handle() && l) {
        if (!result_) return 0;
        if (m == CTfmatrix::WM_GETCELLDATA) {
            theory_total_cell(columns_, *result_, seiseki_.get(), has_result_, marks_,
                              *reinterpret_cast<GridCellRequest*>(l));
            return 0;
        }
        theory_grid_clicked(*this, columns_, *result_, -1, has_result_, *reinterpret_cast<const GridClickInfo*>(l));
        return 0;
    }
    return CTfmatrix::window_proc(m, w, l);
}

// Shows one item of the result, which stays owned by the evaluator. With no result or an item
// outside it, the grid is emptied to 0 rows and 0 columns, and window_proc() then answers nothing
// until a valid item is set.
void CTheoryItemGrid::set_item(KTheoryResult* r, int item) {
    result_ = r;
    item_ = r && item >= 0 && item < r->itemcount ? item : -1;
    if (item_ < 0) {
        Init(this, 0, 0, 0, 1, 1, 4);
        Refresh();
        return;
    }
    Init(this, r->tosu + 1, theory_column_count(columns_, *r, item_, false), theory_fixed_count(columns_), 1, 1, 4);
    lay_out_columns(*this, columns_, *r, item_, false);
    Refresh();
}

LResult CTheoryItemGrid::window_proc(Message m, WParam w, LParam l) {
    if ((m == CTfmatrix::WM_GETCELLDATA || m == CTfmatrix::WM_GRIDCLICKED) && static_cast<Handle>(w) == handle() && l) {
        if (!result_ || item_ < 0) return 0;
        if (m == CTfmatrix::WM_GETCELLDATA) {
            DeskProgram* p = desk();
            // Arrow numbers start at 1 and the bitmap list at 0, so "$1" takes the first bitmap.
            // Returning 0 for a missing bitmap makes detail_cell() leave the cell blank.
            theory_item_cell(columns_, *result_, item_,
                             [p](int n) -> std::uintptr_t {
                                 if (!p || n < 1 || n > static_cast<int>(p->m_bmpTrend.size())) return 0;
                                 const auto& b = p->m_bmpTrend[static_cast<std::size_t>(n - 1)];
                                 return b ? reinterpret_cast<std::uintptr_t>(b.get()) : 0;
                             },
                             *reinterpret_cast<GridCellRequest*>(l));
            return 0;
        }
        theory_grid_clicked(*this, columns_, *result_, item_, false, *reinterpret_cast<const GridClickInfo*>(l));
        return 0;
    }
    return CTfmatrix::window_proc(m, w, l);
}

// --- the frame ----------------------------------------------------------------------

CYosouFrame::CYosouFrame() {
    map_command(cmd::file_print, [this] {
        if (view_ && view_->is_created()) print_view(*view_, "予想");
    });
    map_update(cmd::file_print, [](CmdUI& ui) { ui.enable(true); });
    map_command(ID_YOSOU_REPREDICT, [this] { repredict(); });
    for (int t = 0; t < 3; ++t) {
        // The ids of the tracks, and of the goings below, follow one another, so adding a choice
        // needs a free id after the last. A choice merely changes the frame's state and the panel.
        // The prediction stays as it is until repredict() runs.
        map_command(ID_YOSOU_TRACK_FIRST + t, [this, t] {
            if (m_track == t) return;
            m_track = t;
            if (panel_attach) panel_attach(this);
        });
        map_update(ID_YOSOU_TRACK_FIRST + t, [this, t](CmdUI& ui) { ui.set_check(m_track == t ? 1 : 0); });
    }
    for (int g = 0; g < 4; ++g) {
        map_command(ID_YOSOU_GOING_FIRST + g, [this, g] {
            if (m_going == g) return;
            m_going = g;
            if (panel_attach) panel_attach(this);
        });
        map_update(ID_YOSOU_GOING_FIRST + g, [this, g](CmdUI& ui) { ui.set_check(m_going == g ? 1 : 0); });
    }
    map_command(ID_YOSOU_FILTER, [this] { toggle_filter(); });
    map_update(ID_YOSOU_FILTER, [this](CmdUI& ui) { ui.set_check(m_filter ? 1 : 0); });
    // The sale state is tested in the handler too, so the command does nothing for a race not on
    // sale even if it arrives while its menu item is not greyed.
    map_command(ID_YOSOU_BET_OUTPUT, [this] {
        if (m_onSale) output_bets();
    });
    map_update(ID_YOSOU_BET_OUTPUT, [this](CmdUI& ui) { ui.enable(m_onSale != 0); });
}

// Takes the window down while the frame's own members still exist. In the base destructor it would
// be too late for handlers that use them.
CYosouFrame::~CYosouFrame() { destroy(); }

// The result belongs to the evaluator and ends with it. The grids hold this same pointer, so a
// change of evaluator must be followed by a refresh of the view.
KTheoryResult* CYosouFrame::result() const { return calc_ ? calc_->getresult() : nullptr; }

// Evaluates a race with one theory and sets up the frame's state and title. It returns 1 on
// success and 0 when the program, the theory, the evaluator or the race code is missing or the
// evaluation fails, and open_yosou_by_code() then drops the frame.
int CYosouFrame::predict(const std::string& racecode, int fromcard, int theory, int pace, int going, int special) {
    // The members are track, distance, going and pace, in that order. A first prediction names no
    // track or distance and passes -1, while repredict() fills in all four.
    tagKCalcInfo info{-1, -1, going, pace};
    DeskProgram* program = desk();
    if (!program) return 0;
    KTheories store(&program->m_db);
    store.search();
    KTheory* t = store.gettheorybycode(theory);
    if (!t) return 0;
    if (!calc_) calc_.reset(new (std::nothrow) KCalcTheory(&program->m_db));
    if (!calc_) return 0;
    CBusyWnd busy;
    COptionProperty options;
    if (calc_->exec(t, racecode, options.m_noUseChiho != 0, false, fromcard, special, &info, false) != 0) {
        // A failed evaluator is dropped, so result() gives null and not a half-made result.
        calc_.reset();
        return 0;
    }
    update_theory_master_used(theory);
    KTheoryOption bets[6];
    // Copies six bet settings as raw bytes, one for each block of numbers that
    // yosou_block_of_kind() can name. redraw_all() hands them over again after a new evaluation or
    // a filter change.
    std::memcpy(bets, options.m_kaimeNewt, sizeof bets);
    calc_->setkaimeall(bets);
    m_fromCard = fromcard;
    m_special = special;
    m_kind = 7;
    m_key = racecode;
    // A race from the card whose code has a number below 1000 in its third to sixth characters is
    // hypothetical: "0512" there gives 512. Text without leading digits gives 0 and counts too,
    // while a code shorter than six characters does not.
    m_hypothetical = fromcard && racecode.size() >= 6 && std::atoi(racecode.substr(2, 4).c_str()) < 1000;
    const KTheoryResult* r = result();
    m_title = "<予想>";
    if (m_hypothetical) m_title += r->racename;
    else if (r->racename.empty()) m_title += r->racelabel;
    else m_title += r->racelabel + " " + r->racename;
    if (racecode.empty()) return 0;
    // Needs the result, the key and the card and hypothetical flags set above, as it decides from
    // them whether to look up the sale state.
    load_race_state();
    return 1;
}

// Turns the texts of the evaluated race back into the numbers that the menu and the panel use.
// This replaces choices that were made but not yet evaluated. A text that is not recognised falls
// to 0, as for track, where 1 is "ダ" and 2 is "障".
void CYosouFrame::load_race_state() {
    const KTheoryResult* r = result();
    if (!r) return;
    m_track = r->sibadatext == "障" ? 2 : r->sibadatext == "ダ" ? 1 : 0;
    m_distance = r->kyori;
    m_going = r->babatext == "不" ? 3 : r->babatext == "重" ? 2 : r->babatext == "稍" ? 1 : 0;
    m_pace = r->pacetext == "Ｓ" ? 2 : r->pacetext == "Ｍ" ? 1 : 0;
    // The sale state exists for real races from the card. For others, or when the race is not
    // found, the sale members keep their values.
    if (!m_fromCard || m_hypothetical) return;
    auto race = tfbets::cached_bet_race({m_key, -1, -1, tfbets::SaleRule::any_state});
    if (!race) return;
    // State 0 of the race means on sale. The kinds that come with it are later given to the output
    // dialog.
    m_onSale = race->state == 0 ? 1 : 0;
    m_saleFlags = race->kinds;
}

void CYosouFrame::rebuild() {
    // Cleared first, so that without a result no bets of an earlier race remain.
    bets_ = {};
    if (KTheoryResult* r = result()) bets_ = yosou_bet_lists(*r, m_key);
}

// Draws the page from top to bottom as a chain of tables: theory, race, going and times, bets. It
// stops with 0 at the first table that cannot be made. make_table() takes rows before columns,
// whereas set_table_item() takes the column before the row, which is easy to mix up when adding a
// cell.
int CYosouFrame::build_summary(CPageView& view) {
    KTheoryResult* r = result();
    const Font* f = pgothic();
    if (!r || !view.new_page(0xFCBA80, 0xFFFFFF, header_back)) return 0;
    view.new_line();
    const int w48[1] = {48};
    if (!view.make_table(f, 1, 1, w48)) return 0;
    view.set_table_item(f, black, title_back, 0, 0, L, 2, r->theoryname.c_str());
    view.new_line();
    const int w2[2] = {16, 40};
    if (!view.make_table(f, 2, 2, w2)) return 0;
    char line[512];
    if (m_hypothetical) {
        view.set_table_item_ex(f, black, title_back, 0, 1, 0, L, 2, r->racename.c_str());
        std::snprintf(line, sizeof line, "%s%s %dm %d頭", r->sibadatext.c_str(), r->lrtext.c_str(), r->kyori, r->tosu);
        view.set_table_item_ex(f, black, white, 0, 1, 1, L, 2, line);
    } else {
        view.set_table_item(f, black, title_back, 0, 0, L, 2, r->kaisaitext.c_str());
        view.set_table_item(f, black, title_back, 1, 0, L, 2, r->racename.empty() ? " " : r->racename.c_str());
        std::snprintf(line, sizeof line, "%s %s %s%s %dm %d頭", r->datetext.c_str(), r->joukentext.c_str(),
                      r->sibadatext.c_str(), r->lrtext.c_str(), r->kyori, r->tosu);
        view.set_table_item_ex(f, black, white, 0, 1, 1, L, 2, line);
    }
    view.new_line();
    // Pace, record and estimated times appear for real, ordinary races. Hypothetical and special
    // ones get a short table with the going alone.
    if (!m_hypothetical && !m_special) {
        const int w5[5] = {10, 10, 10, 10, 10};
        if (!view.make_table(f, 2, 5, w5)) return 0;
        view.set_table_item(f, white, header_back, 0, 0, L, 2, "馬場");
        view.set_table_item(f, black, white, 1, 0, L, 2, r->babatext.c_str());
        view.set_table_item(f, white, header_back, 2, 0, L, 2, "ペース");
        view.set_table_item(f, black, white, 3, 0, L, 2, r->pacetext.c_str());
        view.set_table_item(f, white, header_back, 0, 1, L, 2, "レコード");
        view.set_table_item(f, black, white, 1, 1, L, 2, r->recordtime.c_str());
        view.set_table_item(f, white, header_back, 2, 1, L, 2, "推定タイム");
        view.set_table_item(f, black, white, 3, 1, L, 2, ("良 " + r->stdtime[0]).c_str());
        view.set_table_item(f, black, white, 4, 1, L, 2, ("重 " + r->stdtime[1]).c_str());
    } else {
        const int w2b[2] = {10, 10};
        if (!view.make_table(f, 1, 2, w2b)) return 0;
        view.set_table_item(f, white, header_back, 0, 0, L, 2, "馬場");
        view.set_table_item(f, black, white, 1, 0, L, 2, r->babatext.c_str());
    }
    view.new_line();
    if (!m_special) {
        // One row of texts for each table row. The widths below start at 8 and grow to the widest
        // text of their column over all rows, so the table is made after the rows are known.
        const std::vector<std::vector<std::string>> rows = yosou_bet_rows(*r);
        // Width 8, or a text's own where it needs more: "11>15>14" would be
        // cut at 8.
        std::vector<int> w16(16, 8);
        for (const std::vector<std::string>& row : rows)
            for (std::size_t c = 0; c < row.size() && c < w16.size(); ++c)
                if (!row[c].empty()) w16[c] = std::max(w16[c], text_cell_width(f, row[c].c_str()));
        if (!view.make_table(f, static_cast<int>(rows.size()), 16, w16.data())) {
            // Without a table the bets would not be on the page, so none are kept for output
            // either.
            bets_ = {};
            return 0;
        }
        // The lists for output are rebuilt together with the table, from the same result, so that
        // what is written or sent matches what is shown.
        rebuild();
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const int y = static_cast<int>(row);
            view.set_table_item(f, white, header_back, 0, y, L, 2, rows[row][0].c_str());
            for (int c = 1; c < 16; ++c) view.set_table_item(f, black, white, c, y, L, 2, rows[row][c].c_str());
        }
    } else {
        // A special result shows no bets, and clearing the lists keeps those of an earlier result
        // from being output.
        bets_ = {};
    }
    view.new_line();
    return 1;
}

void CYosouFrame::fill_summary(CPageView& view) { build_summary(view); }

int CYosouFrame::summary_height(CPageView& view) {
    return std::max(view.get_page_height(0), view.get_page_height(1));
}

// Gives the summary as plain lines for printing, with the same three cases as the page:
// hypothetical, special and ordinary. Lines are added behind those already there, so the caller
// clears the list first. The return value is the total count, and without a result nothing is
// added.
int CYosouFrame::get_text(std::vector<std::string>& lines) {
    const KTheoryResult* r = result();
    if (!r) return static_cast<int>(lines.size());
    char b[512];
    lines.push_back("予想");
    lines.push_back(" ");
    lines.push_back("  " + r->theoryname);
    lines.push_back("");
    if (m_hypothetical) {
        lines.push_back("  " + r->racename);
        std::snprintf(b, sizeof b, "  %s%s %dm %d頭", r->sibadatext.c_str(), r->lrtext.c_str(), r->kyori, r->tosu);
        lines.push_back(b);
        lines.push_back("");
        lines.push_back("  馬場    : " + r->babatext);
        lines.push_back("");
    } else {
        lines.push_back("  " + r->kaisaitext + " " + r->racename);
        std::snprintf(b, sizeof b, "  %s %s %s%s %dm %d頭", r->datetext.c_str(), r->joukentext.c_str(),
                      r->sibadatext.c_str(), r->lrtext.c_str(), r->kyori, r->tosu);
        lines.push_back(b);
        lines.push_back("");
        if (m_special) {
            lines.push_back("  馬場    : " + r->babatext);
        } else {
            lines.push_back("  馬場    : " + r->babatext + "     ペース    : " + r->pacetext);
            lines.push_back("  レコード: " + r->recordtime + " 推定タイム: 良 " + r->stdtime[0] + " 重 " + r->stdtime[1]);
        }
        lines.push_back("");
    }
    return static_cast<int>(lines.size());
}

namespace {

// After a new evaluation: bets, state, page and view again.
void redraw_all(CYosouFrame& f) {
    KTheoryResult* r = f.result();
    if (!r) return;
    COptionProperty options;
    KTheoryOption bets[6];
    std::memcpy(bets, options.m_kaimeNewt, sizeof bets);
    // Has to come before build_summary(), which reads the bet numbers from the result. The options
    // are read afresh, so changed bet settings take effect here.
    f.evaluator()->setkaimeall(bets);
    // Track, distance, going and pace again follow the result, which may differ from what the
    // panel last held.
    f.load_race_state();
    if (CPageView* page = f.summary_view()) {
        f.build_summary(*page);
        page->update_scroll_sizes();
        page->invalidate();
    }
    if (f.view()) f.view()->refresh();
    f.invalidate();
}

}  // namespace

// Evaluates the same race again with a theory chosen in a dialog and the track, distance, going
// and pace now set in the frame. The filter is switched off first, even if a later step ends the
// command.
void CYosouFrame::repredict() {
    m_filter = 0;
    const int applied = panel_apply ? panel_apply(this) : -1;
    if (applied == 0) return;
    // The distance is checked here when no panel has taken over, and 1000 and 5000 themselves are
    // allowed.
    if (applied < 0 && (m_distance < 1000 || m_distance > 5000)) {
        desk_message(this, distance_text, "", win::mb_ok | win::mb_iconwarning);
        return;
    }
    DeskProgram* program = desk();
    if (!program || !calc_) return;
    KTheories store(&program->m_db);
    CTheorySelDlg dlg(main_window());
    dlg.m_pTheories = &store;
    if (dlg.do_modal(main_window()) != id::ok) return;
    // The theory is looked up in the local store, which therefore has to live until the evaluation
    // is done.
    KTheory* t = store.gettheorybycode(dlg.m_nCode);
    if (!t) return;
    CBusyWnd busy(this);
    // The evaluator numbers the first two tracks the other way round: the frame's 0 is its 1, the
    // frame's 1 is its 0, and 2 is the same in both. The clamp keeps the lookup inside the table.
    static const int engine_track[3] = {1, 0, 2};
    tagKCalcInfo info{engine_track[std::clamp(m_track, 0, 2)], m_distance, m_going, m_pace};
    COptionProperty options;
    // On failure the evaluator is kept, unlike in predict(), and nothing is redrawn.
    if (calc_->exec(t, m_key, options.m_noUseChiho != 0, m_filter != 0, m_fromCard, m_special, &info, false) != 0)
        return;
    redraw_all(*this);
    // The panel shows the new state, the filter off among it.
    if (panel_attach) panel_attach(this);
}

void CYosouFrame::toggle_filter() {
    KTheoryResult* r = result();
    if (!r) return;
    m_filter = m_filter ? 0 : 1;
    if (panel_attach) panel_attach(this);
    // The filter works on the result already there, with no new evaluation. The redraw that
    // follows hands over the bet settings again and rebuilds the page and the lists from the
    // filtered result.
    r->applyfilter(m_filter != 0);
    redraw_all(*this);
}

// Writes the chosen kinds to a file, sends them to the vote window, or does both, file first. The
// bets come from the lists that build_summary() left behind.
void CYosouFrame::output_bets() {
    CKaimeOutDlg out;
    out.set_caller(KaimeOutCaller::prediction, m_onSale != 0, m_saleFlags);
    if (out.do_modal(this) != id::ok) return;
    const unsigned kinds = out.kind_mask();
    if (out.m_writeFile) {
        std::vector<std::string> lines;
        for (int k = 0; k < 8; ++k)
            if (kinds & (1u << k)) lines.insert(lines.end(), bets_[k].begin(), bets_[k].end());
        tfbets::KmiBox box{reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle())), "",
                           win::mb_ok | win::mb_iconwarning};
        // A file that cannot be written: the writer's message, nothing sent.
        if (!tfbets::write_kmi(out.m_fileName, lines, box, kinds)) return;
    }
    if (!out.m_sendVote) return;
    Window* main = main_window();
    if (!main) return;
    // One message per kind, in ascending order, with the slots and their number. The slots live
    // for one pass of the loop, so the message is sent and not posted. If slots cannot be had, the
    // remaining kinds are dropped while those already sent stay sent.
    for (int k : yosou_vote_kinds(bets_, kinds)) {
        tfbets::BetSlots slots(static_cast<int>(bets_[k].size()));
        if (!slots.ok()) return;
        for (const std::string& c : bets_[k]) slots.push(c);
        send_message(main->handle(), WM_ADD_VOTE, reinterpret_cast<WParam>(slots.data()), slots.size());
    }
}

std::unique_ptr<ViewBase> CYosouFrame::make_form_view() {
    auto v = std::make_unique<CYosouView>();
    // A plain pointer for later refreshes and printing. The caller owns the view.
    view_ = v.get();
    return v;
}

void CYosouFrame::release_object() {
    bets_ = {};
    calc_.reset();
}

// --- the view -----------------------------------------------------------------------

CYosouView::CYosouView() : PrintJobView(yosou_view_tpl) { use_control<CPaintTabCtrl>(IDC_TAB); }

CYosouView::~CYosouView() {
    // The grids are child windows of this view, so they go before the view's own window does.
    total_.reset();
    for (auto& g : items_) g.reset();
    destroy();
}

// Climbs the parent windows, as the view need not be a direct child of the frame. Null means it is
// not inside one, and callers handle that.
CYosouFrame* CYosouView::frame() const {
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<CYosouFrame*>(w)) return f;
    return nullptr;
}

CTheoryItemGrid* CYosouView::item_grid(int i) const {
    return i >= 0 && i < item_grids ? items_[static_cast<std::size_t>(i)].get() : nullptr;
}

void CYosouView::on_initial_update() {
    TabControl* tc = tab(IDC_TAB);
    // An existing total grid means that the work was done before, so a second call creates
    // nothing.
    if (!tc || total_) return;
    // The tab control has to have its size first, because the area left for the grids is worked
    // out from it.
    tc->place(client_rect());
    const Rect area = tc->display_rect();
    const std::uint32_t style = ws::child | ws::vscroll | ws::hscroll | ws::tab_stop;
    total_ = std::make_unique<CTheoryTotalGrid>();
    // The grids are children of the view and not of the tab control. They all fill the same area,
    // and the total grid alone starts visible. If a window cannot be made, the rest are skipped,
    // which is why other methods test each grid for null.
    if (!total_->create(this, style | ws::visible, area, "", IDC_TOTAL, ws::ex_client_edge)) return;
    for (int i = 0; i < item_grids; ++i) {
        auto g = std::make_unique<CTheoryItemGrid>();
        if (!g->create(this, style, area, "", IDC_ITEM_FIRST + i, ws::ex_client_edge)) return;
        items_[static_cast<std::size_t>(i)] = std::move(g);
    }
    attach();
}

// Loads the frame's current result into the tabs and grids. Tab 0 is the total, and item i has tab
// i + 1. The grids are hidden while they are refilled, and those without an item are emptied with
// -1, so nothing of an earlier result stays. The selection goes back to the total.
void CYosouView::attach() {
    TabControl* tc = tab(IDC_TAB);
    CYosouFrame* f = frame();
    KTheoryResult* r = f ? f->result() : nullptr;
    if (!tc || !total_) return;
    tc->delete_all_items();
    tc->insert_item(0, "総合");
    total_->show(sw::hide);
    total_->set_result(r);
    const int items = r ? std::min(r->itemcount, KTheoryResult::maxitem) : 0;
    for (int i = 0; i < items; ++i) tc->insert_item(i + 1, r->itemtitle[i]);
    for (int i = 0; i < item_grids; ++i) {
        CTheoryItemGrid* g = item_grid(i);
        if (!g) continue;
        g->show(sw::hide);
        g->set_item(r, i < items ? i : -1);
    }
    tc->set_cur_sel(0);
    // Called outright because a tab control sends no selection notice when the program itself
    // changes the tab.
    show_selected();
}

void CYosouView::refresh() { attach(); }

int CYosouView::selected_tab() const {
    auto* tc = const_cast<CYosouView*>(this)->tab(IDC_TAB);
    return tc ? tc->cur_sel() : -1;
}

int CYosouView::tab_count() const {
    auto* tc = const_cast<CYosouView*>(this)->tab(IDC_TAB);
    return tc ? tc->count() : 0;
}

void CYosouView::select_tab(int index) {
    TabControl* tc = tab(IDC_TAB);
    if (!tc || index < 0 || index >= tc->count()) return;
    tc->set_cur_sel(index);
    show_selected();
}

// Shows the grid of the selected tab and hides the others. With no selection, -1, none matches and
// all are hidden.
void CYosouView::show_selected() {
    const int sel = selected_tab();
    if (total_) total_->show(sel == 0 ? sw::show : sw::hide);
    for (int i = 0; i < item_grids; ++i)
        if (CTheoryItemGrid* g = item_grid(i)) g->show(sel == i + 1 ? sw::show : sw::hide);
}

void CYosouView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    const auto r = place_tab(*this, IDC_TAB, cx, cy);
    if (!r) return;
    // Hidden grids are moved as well, so they already have the right size when their tab is
    // chosen.
    if (total_) total_->move(*r);
    for (auto& g : items_)
        if (g) g->move(*r);
}

LResult CYosouView::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_TAB && hdr.code == tcn::sel_change) {
        show_selected();
        return 0;
    }
    return FormView::on_notify(hdr);
}

// Gathers the print job: the summary lines, a heading for the selected tab and its grid. The
// former job is cleared first because get_text() adds to the list. A tab without an item in the
// result leaves the grid null, so the lines go alone.
bool CYosouView::on_prepare_printing(PrintInfo& info) {
    job_.lines.clear();
    job_.grid = nullptr;
    CYosouFrame* f = frame();
    if (f) f->get_text(job_.lines);
    // With no tab selected, -1 becomes 0 and the total is printed.
    const int sel = std::max(selected_tab(), 0);
    KTheoryResult* r = f ? f->result() : nullptr;
    if (sel == 0) {
        job_.lines.push_back("  [総合]");
        job_.grid = total_.get();
    } else if (r && sel - 1 < r->itemcount) {
        job_.lines.push_back("  [" + r->itemtitle[sel - 1] + "]");
        job_.grid = item_grid(sel - 1);
    }
    return prepare_printing(info, this);
}

// --- opening ------------------------------------------------------------------------

FramePtr open_yosou_by_code(const OpenRequest& req) {
    // Opens a prediction window for a request, or gives null when there is no prediction part, the
    // dialog is cancelled or the evaluation fails. If the request asks for it, the theory chosen
    // in the dialog replaces the one in the request.
    if (!req.yosou) return nullptr;
    const YosouRequest& y = *req.yosou;
    int theory = y.theory;
    if (y.ask_theory) {
        DeskProgram* program = desk();
        if (!program) return nullptr;
        KTheories store(&program->m_db);
        CTheorySelDlg dlg(req.main);
        dlg.m_pTheories = &store;
        if (dlg.do_modal(req.main) != id::ok) return nullptr;
        theory = dlg.m_nCode;
    }
    auto f = std::make_unique<CYosouFrame>();
    // The order of arguments matters, as several are plain ints: value1 is the pace, value2 the
    // going, flag1 says that the race comes from the card and flag2 that it is special. On failure
    // the unfinished frame is destroyed on return.
    if (!f->predict(y.racecode, y.flag1 ? 1 : 0, theory, y.value1, y.value2, y.flag2 ? 1 : 0)) return nullptr;
    return f;
}

}  // namespace tfdesk
