// The back-test result window (kind 8): summary, breakdown pages, hit
// races, rate lists and rate graphs, and its printing.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfcore/KKaishu.h"
#include "tfcore/KRaceList.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/tab_pages.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/profiles/career_cells.h"
#include "tfdesk/backtest/kaishu_frame.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/shell/textline.h"
#include "tflogic/CBusyWnd.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dc.h"
#include "ui/gdi.h"
#include "ui/shell.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr Color black = rgb(0, 0, 0), white = rgb(255, 255, 255), dark_blue = rgb(20, 47, 126),
                page_blue = rgb(128, 186, 252);
// Alignments shared by the grid cells, the page tables and the print columns.
constexpr int L = 0, C = 1, R = 2;

// The index in this list is the tab number that pane, on_initial_update and on_prepare_printing
// all rely on, so a change of order must be made in those too.
const char* const tab_captions[8] = {"内訳１", "内訳２", "内訳３", "的中レース一覧",
                                     "日付別", "日別グラフ", "月別",   "月別グラフ"};
const char* const headers[4] = {"適用Ｒ", "的中Ｒ", "的中率", "回収率"};
const char* const place_labels[10] = {"札　幌", "函　館", "福　島", "新　潟", "東　京",
                                      "中　山", "中　京", "京　都", "阪　神", "小　倉"};
const char* const class_labels[9] = {"新馬・未出走", "未勝利", "500万下", "1000万下", "1600万下",
                                     "オープン",     "G3",     "G2",      "G1"};
const char* const age_labels[5] = {"２歳", "３歳", "３歳以上", "４歳以上", "障害"};
const char* const going_labels[4] = {"良", "稍重", "重", "不良"};
// Shared by the turf and dirt tables. build_breakdown compares with the text of the last label to
// centre it, so a change there must be made in both places.
const char* const distance_labels[9] = {"1000～1200 ", "    ～1400 ", "    ～1600 ", "    ～1800 ", "    ～2000 ",
                                        "    ～2200 ", "    ～2400 ", "2500以上 ",  "全"};
const char* const full_digits[11] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９", "１０"};

// One breakdown table: its rows of four texts.
struct Table {
    const char* title;
    const char* print_title;
    const char* const* labels;
    // Points straight into the KKaishu object's arrays, so a Table is valid only while that object
    // lives and its figures stay put.
    const std::string (*rows)[4];
    int count;
    // Width of the label column on the page; the printed form takes its widths from print_places
    // instead.
    int first_width;
};

Table table_of(const KKaishu& k, int tab, int side) {
    // Two tables per tab, so tab 1 with side 0 gives 2, the age table. Each count must match both
    // its label list and its rows, since the loops over a Table trust it.
    switch (tab * 2 + side) {
        case 0: return {"競馬場", "競馬場", place_labels, k.byplace, 10, 7};
        case 1: return {"クラス別", "クラス別", class_labels, k.byclass, 9, 10};
        case 2: return {"年齢別", "年齢別", age_labels, k.byage, 5, 7};
        case 3: return {"馬場状態別", "馬場状態別", going_labels, k.bygoing, 4, 10};
        case 4: return {"芝距離別", "芝距離別", distance_labels, k.byturf, 9, 11};
        default: return {"ダート距離別", "ダ距離別", distance_labels, k.bydirt, 9, 11};
    }
}

// Print columns per tab and side: title (column, width), label (column,
// width), header origin, value origin.
struct PrintPlace {
    int title_col, title_width, label_col, label_width, header_origin, value_origin;
};
const PrintPlace print_places[3][2] = {
    {{4, 6, 4, 7, 11, 10}, {45, 15, 45, 14, 60, 60}},
    {{4, 10, 4, 10, 14, 14}, {48, 12, 48, 12, 60, 60}},
    {{4, 11, 4, 11, 15, 15}, {49, 11, 49, 11, 60, 60}},
};
const int print_line_counts[3] = {12, 7, 13};
constexpr int print_width = 191;

// Reads exactly print_width characters, so the buffer must be at least that long. A line of blanks
// becomes an empty string.
std::string trimmed(const char* line) {
    std::string s(line, print_width);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string fmt(const char* f, int v) {
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// A width at 96 dpi in the grids' font.
int scaled(int px) {
    // Without the program object or its font the width is returned unscaled.
    DeskProgram* p = desk();
    return p && p->m_fontGothic9 ? scale_width(px, *p->m_fontGothic9) : px;
}

const Font* pgothic() {
    DeskProgram* p = desk();
    return p ? p->m_fontPGothic9.get() : nullptr;
}

DialogTemplate view_template() {
    DialogTemplate t;
    t.id = CKaishuView::IDD;
    t.style = ws::child;
    t.cx = 300;
    t.cy = 200;
    // The template holds the tab control alone. The panes are created in on_initial_update as
    // children of the view, beside the tab control and not inside it.
    t.controls = {
        control(CKaishuView::IDC_TAB, ControlKind::tab, "", ws::child_visible | ws::tab_stop, 0, 0, 300, 200)};
    return t;
}
const DialogTemplate kaishu_view_tpl = view_template();

// The hit grid's cells.
GridCell hit_race_cell(const KaishuHitRow& x, std::string text, std::uint16_t align) {
    // The cell's data is the race code and not the visible text: hit_clicked passes that data on
    // to open the race, so columns marked as opening must be built through here.
    return {std::move(text), x.code, black, white, 1, 0, align};
}
std::optional<GridCell> hit_date_cell(const KaishuHitRow& x, int) {
    // The date is a decimal yyyymmdd number: 20240506 splits into 2024, 5 and 6 and reads "2024/
    // 5/ 6".
    const int date = x.race->getdate();
    char d[32];
    std::snprintf(d, sizeof d, "%4d/%2d/%2d", date / 10000, date / 100 % 100, date % 100);
    return hit_race_cell(x, d, C);
}
std::optional<GridCell> hit_meeting_cell(const KaishuHitRow& x, int) {
    return hit_race_cell(x, x.race->getlongkaisai(), C);
}
std::optional<GridCell> hit_number_cell(const KaishuHitRow& x, int) {
    return hit_race_cell(x, fmt("%d", x.race->getno()), C);
}
std::optional<GridCell> hit_name_cell(const KaishuHitRow& x, int) {
    return hit_race_cell(x, x.race->getlongracename(), L);
}
std::optional<GridCell> hit_class_cell(const KaishuHitRow& x, int) {
    const std::string cls = x.race->getlongraceclass();
    // The data is the class number padded with zeros, 300 becoming "00300", so that comparing it
    // as text gives numeric order, which the visible class names would not.
    return GridCell{cls, fmt("%05d", x.race->getclassnum()), class_color(cls), white, 0, 0, C};
}
std::optional<GridCell> hit_distance_cell(const KaishuHitRow& x, int) {
    const std::string dist = x.race->getdistance();
    return GridCell{dist, dist, black, white, 0, 0, C};
}
// Payout j of the hit, shown while the payouts before it are real too.
bool hit_has_payout(const KaishuHitRow& x, int j) {
    // The payouts end at the first value below 1. With 1200, 0, 900 just payout 0 is shown; the
    // 900 behind the gap is not. Only the first ten of a hit are considered, as many as fill_hits
    // makes columns for.
    const int* divs = x.kaishu->get_divs(x.index);
    const int* ranks = x.kaishu->get_ranks(x.index);
    if (!divs || !ranks || j >= std::min(x.kaishu->get_div_count(x.index), 10)) return false;
    for (int i = 0; i <= j; ++i)
        if (divs[i] < 1) return false;
    return true;
}
std::optional<GridCell> hit_payout_cell(const KaishuHitRow& x, int j) {
    // No value means that fill_hits leaves the cell empty.
    if (!hit_has_payout(x, j)) return std::nullopt;
    const std::string pay = fmt("%7d円", x.kaishu->get_divs(x.index)[j]);
    return GridCell{pay, pay, black, white, 0, 0, R};
}
std::optional<GridCell> hit_rank_cell(const KaishuHitRow& x, int j) {
    if (!hit_has_payout(x, j)) return std::nullopt;
    const std::string rank = kaishu_rank_text(x.kaishu->get_ranks(x.index)[j]);
    return GridCell{rank, rank, black, white, 0, 0, R};
}

// The order here is the order on screen. Fixed columns must come first, because fill_hits stops
// counting them at the first one that is not fixed. Neighbouring band columns form one group that
// is repeated for each payout.
const KaishuHitColumn hit_columns[] = {
    {"日付", true, 70, 0, true, true, false, hit_date_cell},
    {"開催", true, 52, 0, true, true, false, hit_meeting_cell},
    {"Ｒ", true, 20, 1, true, true, false, hit_number_cell},
    {"レース名", true, 180, 0, true, true, false, hit_name_cell},
    {"条件", false, 40, 2, false, false, false, hit_class_cell},
    {"距離", false, 48, 0, false, false, false, hit_distance_cell},
    {"配当", false, 70, 1, false, false, true, hit_payout_cell},
    {"ランク", false, 70, 0, false, false, true, hit_rank_cell},
};
// A band's header: its caption and the payout's number, the tenth past ten.
std::string hit_header(const KaishuHitPlace& p) {
    if (!p.column->band) return p.column->caption;
    return std::string(p.column->caption) + full_digits[std::min(p.index + 1, 10)];
}

}  // namespace

// --- the pure parts -------------------------------------------------------------------

std::string kaishu_rank_text(int code) {
    char b[32];
    // Tested first, since such codes would also pass the next test. 1000007 gives " 7", 31205
    // gives " 3-12- 5" and 312 gives " 3-12".
    if (code > 1000000) std::snprintf(b, sizeof b, "%2d", code - 1000000);
    else if (code >= 10000) std::snprintf(b, sizeof b, "%2d-%2d-%2d", code / 10000, code % 10000 / 100, code % 100);
    else std::snprintf(b, sizeof b, "%2d-%2d", code / 100, code % 100);
    return b;
}

std::span<const KaishuHitColumn> kaishu_hit_columns() { return hit_columns; }

// Expands the column list into actual grid columns. With two payouts the band 配当, ランク becomes 配当,
// ランク, 配当, ランク, with index 0, 0, 1, 1. With none the band disappears. The places point into
// columns, which must outlive them.
std::vector<KaishuHitPlace> kaishu_hit_layout(std::span<const KaishuHitColumn> columns, int payouts) {
    std::vector<KaishuHitPlace> out;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (!columns[c].band) {
            out.push_back({&columns[c], 0});
            continue;
        }
        // Finds the end of the run of band columns, so that the group is repeated as a whole and
        // not column by column.
        std::size_t end = c;
        while (end < columns.size() && columns[end].band) ++end;
        for (int j = 0; j < payouts; ++j)
            for (std::size_t b = c; b < end; ++b) out.push_back({&columns[b], j});
        // The loop's own increment then moves on to the first column after the band.
        c = end - 1;
    }
    return out;
}

// Builds just enough payouts to reach the column: the band has two columns, so col / 2 + 1 payouts
// cover it. Column 20 asks for 11 payouts and gets 6 + 22 places.
std::string kaishu_hit_header(int col) {
    if (col < 0) return "";
    // Past the tenth payout the headers stay the tenth's.
    const std::vector<KaishuHitPlace> all = kaishu_hit_layout(hit_columns, col / 2 + 1);
    return all.empty() ? "" : hit_header(all[std::min(static_cast<std::size_t>(col), all.size() - 1)]);
}

// Draws the two tables side by side into blank lines of fixed width and appends them to lines
// without the trailing blanks. A tab outside 0 to 2 appends nothing.
void kaishu_breakdown_lines(const KKaishu& k, int tab, std::vector<std::string>& lines) {
    if (tab < 0 || tab > 2) return;
    const int n = print_line_counts[tab];
    std::vector<std::array<char, print_width + 1>> buf(static_cast<std::size_t>(n));
    for (auto& b : buf) {
        std::memset(b.data(), ' ', print_width);
        // The terminator sits just behind the last column, which is why the buffer is one
        // character longer than print_width.
        b[print_width] = 0;
    }
    for (int side = 0; side < 2; ++side) {
        const Table t = table_of(k, tab, side);
        const PrintPlace& p = print_places[tab][side];
        char* head = buf[0].data();
        put_text_aligned(head, p.title_col, p.title_width, C, t.print_title);
        // Offsets and widths of the four figures from the table's origin. With origin 11 the
        // headings start at 11, 18, 25 and 33. Values are one character narrower than their
        // headings.
        static const int hoff[4] = {0, 7, 14, 22}, hw[4] = {7, 7, 8, 8}, vw[4] = {6, 6, 7, 7};
        for (int c = 0; c < 4; ++c) put_text_aligned(head, p.header_origin + hoff[c], hw[c], C, headers[c]);
        for (int r = 0; r < t.count; ++r) {
            char* line = buf[static_cast<std::size_t>(r + 1)].data();
            put_text_aligned(line, p.label_col, p.label_width, C, t.labels[r]);
            for (int c = 0; c < 4; ++c)
                put_text_aligned(line, p.value_origin + hoff[c], vw[c], R, t.rows[r][c].c_str());
        }
        if (tab == 2 && side == 0) {
            char* line = buf[12].data();
            put_text_aligned(line, 4, 11, C, "障害");
            for (int c = 0; c < 4; ++c)
                put_text_aligned(line, p.value_origin + hoff[c], vw[c], R, k.byjump[0][c].c_str());
        }
    }
    for (auto& b : buf) lines.push_back(trimmed(b.data()));
}

void kaishu_graph_scale(int maximum, int& axis_max, std::uint32_t& color) {
    // Rates are in tenths, so the limits are 1000.0 for magenta and 100.0 for red; what lies
    // between is blue.
    color = maximum >= 10000 ? rgb(255, 0, 255) : maximum < 1000 ? rgb(255, 0, 0) : rgb(0, 0, 255);
    // The axis is in whole units and ends at the next hundred strictly above the highest rate:
    // 1234, that is 123.4, gives 200. An exact 1000 also gives 200, so the curve never touches the
    // top edge.
    axis_max = (maximum + 1000) / 1000 * 100;
}

// With th 12, cy 400, hscroll 17, five points and an axis of 200, the plot runs from 25 to 365
// vertically and from 24 to 312 horizontally. The width follows from the number of points alone;
// what does not fit is scrolled.
KaishuGraphLayout kaishu_graph_layout(int count, int maximum, int th, int cx, int cy, int hscroll) {
    KaishuGraphLayout g;
    kaishu_graph_scale(maximum, g.axis_max, g.color);
    g.step = 6 * th;
    g.left_margin = th / 2;
    g.vmargin = th / 2;
    if (count <= 0) return g;
    // The horizontal scroll bar's height is always taken off, so the plot keeps its height whether
    // the bar is shown or not, provided cy itself is the full client height.
    const int h = cy - 2 * g.vmargin - 2 * th - hscroll;
    // Below 100 pixels, as with no points at all, drawable keeps its initial value and layout
    // leaves the graph blank.
    if (h < 100) return g;
    g.plot_bottom = cy - (th + g.vmargin + hscroll);
    // Rounded down to a multiple of ten, so that on_paint can draw ten bands of equal whole
    // height: 347 becomes 340.
    g.plot_top = g.plot_bottom - (h / 10 * 10);
    g.label_width = static_cast<int>(std::to_string(g.axis_max).size()) * th / 2;
    g.plot_left = g.left_margin + g.label_width;
    g.plot_right = g.plot_left + (count - 1) * g.step;
    (void)cx;
    g.drawable = true;
    return g;
}

std::string kaishu_graph_label(int date) {
    char b[32];
    // Monthly records carry yyyymm and daily ones yyyymmdd, and the size tells them apart: 202405
    // gives "2024/ 5", 20240506 gives "2024/ 5/ 6".
    if (date < 1000001) std::snprintf(b, sizeof b, "%d/%2d", date / 100, date % 100);
    else std::snprintf(b, sizeof b, "%d/%2d/%2d", date / 10000, date / 100 % 100, date % 100);
    return b;
}

// --- the frame ----------------------------------------------------------------------

CKaishuFrame::CKaishuFrame() {
    // view_ is null until make_form_view has run, and the window behind it may not exist yet, so
    // both are checked before printing.
    map_command(cmd::file_print, [this] {
        if (view_ && view_->is_created()) print_view(*view_, "回収率集計");
    });
    map_update(cmd::file_print, [](CmdUI& ui) { ui.enable(true); });
}

CKaishuFrame::~CKaishuFrame() { destroy(); }

// Takes the title, kind and search conditions over from the search window. open_result calls it
// before the window is created.
int CKaishuFrame::init_from(CFindFrame& from) {
    m_kind = 8;
    m_key.clear();
    m_title = "回収率集計";
    condition_kind = from.condition_kind;
    hit_count = from.hit_count;
    conditions = from.conditions;
    return 1;
}

std::unique_ptr<ViewBase> CKaishuFrame::make_form_view() {
    auto v = std::make_unique<CKaishuView>();
    // The frame keeps a plain pointer while ownership goes to the caller, so view_ must not be
    // deleted here.
    view_ = v.get();
    return v;
}

void CKaishuFrame::fill_summary(CPageView& view) { build_summary_page(view); }

int CKaishuFrame::build_summary_page(CPageView& view) {
    const Font* f = pgothic();
    if (!view.new_page(page_blue, white, dark_blue)) return 0;
    view.new_line();
    // Seven empty texts stand in for the totals when there is no result, so that indexes 0 to 6
    // stay valid below.
    static const std::string none[7];
    const std::string* total = m_pKaishu ? m_pKaishu->total : none;
    const std::string theory = m_pKaishu ? m_pKaishu->condstr[0] : std::string();
    // The second column is sized from the theory's name, so a long name widens the table.
    const int w1[2] = {12, text_cell_width(f, theory.c_str()) + 2};
    if (!view.make_table(f, 1, 2, w1)) return 0;
    view.set_table_item(f, white, dark_blue, 0, 0, L, 2, "適用理論");
    view.set_table_item(f, black, white, 1, 0, L, 2, theory.c_str());
    view.new_line();
    // The column for the three money amounts, totals 2 to 4, grows with the longest of them but is
    // never narrower than 14.
    int amount = 14;
    for (int i : {2, 3, 4}) amount = std::max(amount, text_cell_width(f, total[i].c_str()));
    const int w2[6] = {12, 8, 14, amount, 8, 8};
    if (!view.make_table(f, 3, 6, w2)) return 0;
    struct Cell {
        int col, row;
        const char* label;
        int value;  // index into total, -1 none
    };
    static const Cell cells[] = {{0, 0, "条件一致レース", 0}, {2, 0, "全馬券購入金額", 2}, {4, 0, "的中率", 5},
                                 {0, 1, "的中レース", 1},     {2, 1, "的中馬券払戻金額", 3}, {4, 1, "回収率", 6},
                                 {2, 2, "的中馬券最大配当", 4}};
    for (const Cell& c : cells) {
        view.set_table_item(f, white, dark_blue, c.col, c.row, L, 2, c.label);
        view.set_table_item(f, black, white, c.col + 1, c.row, R, 2, total[c.value].c_str());
    }
    // The list above fills 14 of the 18 cells. The note spans the first two of the last row, and
    // the two blank items complete it so that the row has the same colours throughout.
    view.set_table_item_ex(f, white, dark_blue, 0, 1, 2, C, 2, "＊馬券は一点１００円計算");
    view.set_table_item(f, white, dark_blue, 4, 2, L, 2, "");
    view.set_table_item(f, black, white, 5, 2, R, 2, "");
    view.new_line();
    return make_summary_page(view, 0);
}

// Appends to lines and returns their total number, including what was there before. The figures
// come from the same totals as the summary page.
int CKaishuFrame::get_print_lines(std::vector<std::string>& lines) {
    static const std::string none[7];
    const std::string* t = m_pKaishu ? m_pKaishu->total : none;
    // Each format must contain exactly one %s, as the value is passed as a C string. A result
    // longer than 511 bytes is cut off by snprintf.
    auto line = [&](const char* f, const std::string& v) {
        char b[512];
        std::snprintf(b, sizeof b, f, v.c_str());
        lines.push_back(b);
    };
    lines.push_back(m_title);
    lines.push_back(" ");
    line("  適用理論        : %s", m_pKaishu ? m_pKaishu->condstr[0] : std::string());
    line("  条件一致レース  : %16s", t[0]);
    line("  的中レース      : %16s", t[1]);
    line("  全馬券購入金額  : %16s", t[2]);
    line("  的中馬券払戻金額: %16s", t[3]);
    line("  的中馬券最大配当: %16s", t[4]);
    line("  的中率          : %16s", t[5]);
    line("  回収率          : %16s", t[6]);
    lines.push_back(" ");
    std::vector<std::string> summary;
    get_summary_lines(summary, 0);
    lines.insert(lines.end(), summary.begin(), summary.end());
    return static_cast<int>(lines.size());
}

// --- the rate list ------------------------------------------------------------------

void CKaishuRateGrid::fill(KKaishu* k, int monthly) {
    void* series = k ? (monthly ? k->monthrates : k->dayrates) : nullptr;
    const int n = get_rec_size(series);
    // One row more than there are records, for the headings. Passing the grid itself as the first
    // argument makes its clicks arrive in its own window_proc, whereas the hit grid reports to the
    // view.
    Init(this, n + 1, 2, 1, 0, 1, 4);
    SetItem(0, 0, "日付", "", black, white, 0, 1, C);
    SetItem(0, 1, "回収率", "", black, white, 0, 0, C);
    SetColWidth(0, scaled(180), 0);
    SetColWidth(1, scaled(54), 0);
    for (int i = 0; i < n; ++i) {
        // Each record is read as two 32-bit integers, the date and then the rate in tenths: 1234
        // is shown as "123.4".
        const auto* p = static_cast<const std::int32_t*>(get_recat(series, i));
        const int date = p[0], rate = p[1];
        char d[32], v[32];
        if (monthly) std::snprintf(d, sizeof d, "%d/%2d", date / 100, date % 100);
        else std::snprintf(d, sizeof d, "%d/%2d/%2d", date / 10000, date / 100 % 100, date % 100);
        std::snprintf(v, sizeof v, "%d.%d", rate / 10, rate % 10);
        SetItem(i + 1, 0, d, "", black, white, 0, 0, L);
        // The data is the rate as a plain integer, which on_clicked sorts by; the visible text
        // with its point is for display.
        SetItem(i + 1, 1, v, fmt("%d", rate).c_str(), black, white, 0, 0, R);
    }
    Refresh();
}

void CKaishuRateGrid::on_clicked(const GridClickInfo& info) {
    // Whatever header: the rate (data as a number).
    if (info.row == 0) Sort(1, 3);
}

LResult CKaishuRateGrid::window_proc(Message m, WParam w, LParam l) {
    if (m == CTfmatrix::WM_GRIDCLICKED && static_cast<Handle>(w) == handle() && l) {
        on_clicked(*reinterpret_cast<const GridClickInfo*>(l));
        return 0;
    }
    return CTfmatrix::window_proc(m, w, l);
}

// --- the graph ----------------------------------------------------------------------

CKaishuGraphWnd::CKaishuGraphWnd() {
    DeskProgram* p = desk();
    font_ = p ? p->m_fontGothic9.get() : nullptr;
    // The text height is measured once and kept at 1 or more, since margins, point spacing and
    // label sizes are all multiples of it.
    if (font_) {
        ScreenDC dc;
        dc.select_font(font_);
        text_height_ = std::max(1, dc.text_metrics().height);
    }
}

CKaishuGraphWnd::~CKaishuGraphWnd() { destroy(); }

int CKaishuGraphWnd::set_series(void* series) {
    // Only the pointer is kept. The records belong to the KKaishu object, which must outlive this
    // window's painting.
    series_ = series;
    count_ = get_rec_size(series);
    maximum_ = 0;
    for (int i = 0; i < count_; ++i)
        maximum_ = std::max(maximum_, static_cast<const std::int32_t*>(get_recat(series, i))[1]);
    // The old layout is dropped, so nothing is drawn until layout() has run for the new series.
    layout_ = KaishuGraphLayout{};
    return new_page(white, black, black);
}

void CKaishuGraphWnd::layout() {
    // Showing or hiding a scroll bar resizes the client, which lays out
    // again: once more at most, never from inside.
    if (in_layout_) return;
    in_layout_ = true;
    // The second pass is for the case where the scroll bars set in the first one changed the
    // client area; if the size is unchanged the loop ends early.
    for (int pass = 0; pass < 2; ++pass) {
        const Rect r = client_rect();
        KaishuGraphLayout g = kaishu_graph_layout(count_, maximum_, text_height_, r.width(), r.height(),
                                                  system_metric(sm::cy_hscroll));
        // Stays false while the scroll bars are being changed, so a paint arriving in between
        // draws no half-updated graph.
        layout_.drawable = false;
        if (!g.drawable) break;
        layout_ = g;
        update_graph_scroll_bars();
        layout_.drawable = true;
        const Rect after = client_rect();
        if (after.width() == r.width() && after.height() == r.height()) break;
    }
    in_layout_ = false;
}

void CKaishuGraphWnd::update_graph_scroll_bars() {
    // The drawing's extent, which the base scrolls by in place of the page's.
    const KaishuGraphLayout& g = layout_;
    // The five text heights leave room for the last date, which starts at the last point and runs
    // to the right: ten characters at half a text height each. With th 12 and a plot 288 wide this
    // gives 288 + 60 + 12 + 18 = 378.
    m_fixedWidth = g.plot_right - g.plot_left + 5 * text_height_ + 2 * g.left_margin + g.label_width;
    m_fixedHeight = g.plot_bottom - g.plot_top + 2 * (text_height_ + g.vmargin);
    auto set = [&](int bar, int drawing) {
        // Read anew for each bar, because setting the horizontal bar may already have reduced the
        // client height.
        const Rect r = client_rect();
        const int client = bar == sb::horz ? r.width() : r.height();
        if (client < drawing) {
            set_scroll_page(bar, static_cast<unsigned>(client));
            set_scroll_range(bar, 0, drawing);
            set_scroll_pos(bar, std::min(scroll_pos(bar), drawing));
        } else {
            // An empty range hides the bar, and position 0 brings a graph that now fits back to
            // its origin.
            set_scroll_range(bar, 0, 0);
            set_scroll_page(bar, 0);
            set_scroll_pos(bar, 0);
        }
    };
    set(sb::horz, m_fixedWidth);
    set(sb::vert, m_fixedHeight);
}

// Changing the scroll bars inside layout can lead back here; in_layout_ then turns the nested call
// away.
void CKaishuGraphWnd::on_size(int type, int cx, int cy) {
    Window::on_size(type, cx, cy);
    layout();
}

void CKaishuGraphWnd::on_paint() {
    PaintDC dc(*this);
    dc.fill_rect(client_rect(), white);
    // Cleared before the early return, so painted_ never describes a curve that is no longer on
    // screen.
    painted_.clear();
    const KaishuGraphLayout& g = layout_;
    if (!g.drawable || !series_) return;
    // Subtracting the scroll positions moves the whole drawing. The layout itself stays
    // unscrolled, so each coordinate below needs sx or sy added once.
    const int sx = -scroll_pos(sb::horz), sy = -scroll_pos(sb::vert);
    const int th = text_height_;
    dc.select_font(font_);
    dc.set_bk_mode(bk::transparent);
    dc.set_text_color(black);
    dc.select_pen(Pen{ps::solid, 1, rgb(200, 200, 200)});
    for (int i = 0; i < count_; ++i) {
        const int x = g.plot_left + i * g.step + sx;
        dc.move_to(x, g.plot_top + sy);
        dc.line_to(x, g.plot_bottom + sy);
    }
    // Divides without remainder, as the layout made the plot height a multiple of ten.
    const int d = (g.plot_bottom - g.plot_top) / 10;
    for (int k = 0; k < 10; ++k) {
        dc.move_to(g.plot_left + sx, g.plot_top + k * d + sy);
        dc.line_to(g.plot_right + sx, g.plot_top + k * d + sy);
    }
    dc.select_pen(Pen{ps::solid, 1, black});
    // Hollow, so that the frame does not paint over the grid lines drawn just before.
    dc.select_brush(Brush::hollow());
    dc.rectangle({g.plot_left + sx, g.plot_top + sy, g.plot_right + sx, g.plot_bottom + sy});
    const unsigned one_line = dt::right | dt::single_line | dt::no_clip;
    for (int k = 0; k < 10; ++k) {
        // Each number stands on its grid line, left of the plot. For an axis of 200 the loop
        // writes 0, 20 and so on up to 180; the top value follows separately.
        Rect box{g.plot_left - g.label_width + sx, g.plot_bottom - k * d - th + sy, g.plot_left + sx,
                 g.plot_bottom - k * d + sy};
        dc.draw_text(std::to_string(k * (g.axis_max / 10)), box, one_line);
    }
    Rect top{g.plot_left - g.label_width + sx, g.plot_top - th + sy, g.plot_left + sx, g.plot_top + sy};
    dc.draw_text(std::to_string(g.axis_max), top, one_line);
    std::vector<Point> points(static_cast<std::size_t>(count_));
    for (int i = 0; i < count_; ++i) {
        const auto* p = static_cast<const std::int32_t*>(get_recat(series_, i));
        const std::string label = kaishu_graph_label(p[0]);
        const int x = g.plot_left + i * g.step;
        Rect box{x + sx, g.plot_bottom + 1 + sy, x + th * static_cast<int>(label.size()) / 2 + sx,
                 g.plot_bottom + 1 + th + sy};
        dc.draw_text(label, box, dt::left | dt::single_line | dt::no_clip);
        // The rate is in tenths and the axis in whole units, hence the factor 10. A rate of 1234
        // on an axis of 200 gives 0.617, which on a plot 340 high is 209 pixels above the bottom.
        const double frac = static_cast<double>(p[1]) / (static_cast<double>(g.axis_max) * 10.0);
        points[static_cast<std::size_t>(i)] = {
            x + sx, g.plot_bottom - static_cast<int>(frac * (g.plot_bottom - g.plot_top)) + sy};
    }
    // Drawn last so that the curve lies over the grid, the frame and the labels.
    dc.select_pen(Pen{ps::solid, 1, g.color});
    dc.polyline(points.data(), count_);
    painted_ = std::move(points);
}

// --- the view -----------------------------------------------------------------------

CKaishuView::CKaishuView() : PrintJobView(kaishu_view_tpl) { use_control<CPaintTabCtrl>(IDC_TAB); }

CKaishuView::~CKaishuView() {
    // The panes are children of this view's window, so they are released while that window still
    // exists.
    hits_.reset();
    days_.reset();
    months_.reset();
    day_graph_.reset();
    month_graph_.reset();
    for (auto& p : pages_) p.reset();
    destroy();
}

// Walks up the parent chain, since the view need not be a direct child of the frame. Null if no
// such frame is found.
CKaishuFrame* CKaishuView::frame() const {
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<CKaishuFrame*>(w)) return f;
    return nullptr;
}

// Also returns null for a pane that has not been created, so callers check before use; on_size can
// arrive before on_initial_update has built the panes.
Window* CKaishuView::pane(int tab) const {
    switch (tab) {
        case 0:
        case 1:
        case 2: return pages_[static_cast<std::size_t>(tab)].get();
        case 3: return hits_.get();
        case 4: return days_.get();
        case 5: return day_graph_.get();
        case 6: return months_.get();
        case 7: return month_graph_.get();
        default: return nullptr;
    }
}

CPageWnd* CKaishuView::page_pane(int tab) const {
    return tab >= 0 && tab < 3 ? pages_[static_cast<std::size_t>(tab)].get() : nullptr;
}

void CKaishuView::on_initial_update() {
    TabControl* tc = tab(IDC_TAB);
    // The first page serves as the mark that the panes exist, so a repeated call does not build
    // them twice.
    if (!tc || pages_[0]) return;
    // Borrowed: the frame owns the result, and the panes built below read from it.
    if (CKaishuFrame* f = frame()) kaishu_ = f->m_pKaishu.get();
    for (int i = 0; i < panes; ++i) tc->insert_item(i, tab_captions[i]);
    tc->place(client_rect());
    const Rect area = tc->display_rect();
    // Panes start hidden, apart from the first page, which gets the visible flag; show_selected
    // settles the rest at the end.
    const std::uint32_t style = ws::child | ws::vscroll | ws::hscroll | ws::tab_stop;
    Application* app = Application::instance();
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_unique<CPageWnd>();
        if (!p->Create(this, style | (i == 0 ? ws::visible : 0), ws::ex_client_edge, IDC_PANE_FIRST + i)) return;
        p->move(area);
        p->set_target(app ? app->main_window() : nullptr);
        pages_[static_cast<std::size_t>(i)] = std::move(p);
        build_breakdown(*pages_[static_cast<std::size_t>(i)], i);
    }
    hits_ = std::make_unique<CTfmatrix>();
    if (!hits_->create(this, style, area, "", IDC_PANE_FIRST + 3, ws::ex_client_edge)) return;
    fill_hits();
    // Pass 0 builds the daily list and graph, pass 1 the monthly ones. The ids run 4, 5, 6, 7 from
    // IDC_PANE_FIRST and so follow the tab order.
    for (int m = 0; m < 2; ++m) {
        auto g = std::make_unique<CKaishuRateGrid>();
        if (!g->create(this, style, area, "", IDC_PANE_FIRST + 4 + 2 * m, ws::ex_client_edge)) return;
        g->fill(kaishu_, m);
        (m ? months_ : days_) = std::move(g);
        auto w = std::make_unique<CKaishuGraphWnd>();
        if (!w->Create(this, style, ws::ex_client_edge, IDC_PANE_FIRST + 5 + 2 * m)) return;
        w->move(area);
        w->set_series(kaishu_ ? (m ? kaishu_->monthrates : kaishu_->dayrates) : nullptr);
        // Needed explicitly: the move came before the series was set, and set_series discards the
        // layout, so without this call the graph would stay empty until the next resize.
        w->layout();
        (m ? month_graph_ : day_graph_) = std::move(w);
    }
    tc->set_cur_sel(0);
    show_selected();
}

void CKaishuView::build_breakdown(CPageWnd& page, int tab) {
    if (!kaishu_) return;
    DeskProgram* program = desk();
    const Font* f = pgothic();
    const Font* bold = program ? program->m_fontPGothic9Bold.get() : nullptr;
    const Font* gothic = program ? program->m_fontGothic9.get() : nullptr;
    if (!page.new_page(page_blue, white, dark_blue)) return;
    page.new_line();
    page.set_string(gothic, " ", black);
    page.new_line();
    page.set_string(gothic, "  ", black);
    // Lays out one table with a heading row. It returns false when the page refuses the table, and
    // the caller then gives up on the rest of the page.
    auto table = [&](const char* title, const char* const* labels, const std::string (*rows)[4], int n, int first,
                     int label_align) {
        const int widths[5] = {first, 6, 6, 6, 6};
        if (!page.make_table(f, n + 1, 5, widths)) return false;
        page.set_table_item(bold, white, dark_blue, 0, 0, C, 2, title);
        for (int c = 0; c < 4; ++c) page.set_table_item(f, white, dark_blue, c + 1, 0, C, 2, headers[c]);
        for (int r = 0; r < n; ++r) {
            int align = label_align;
            // The distance labels are right-aligned to line up their figures; the closing 全 is
            // centred instead.
            if (label_align == R && labels && std::strcmp(labels[r], "全") == 0) align = C;
            page.set_table_item(f, white, dark_blue, 0, r + 1, align, 2, labels ? labels[r] : "");
            for (int c = 0; c < 4; ++c) page.set_table_item(f, black, white, c + 1, r + 1, R, 2, rows[r][c].c_str());
        }
        return true;
    };
    for (int side = 0; side < 2; ++side) {
        const Table t = table_of(*kaishu_, tab, side);
        // With no new line in between, the second table is placed beside the first, separated by
        // this gap.
        if (side == 1) page.set_string(gothic, "  ", black);
        if (!table(t.title, t.labels, t.rows, t.count, t.first_width, tab == 2 ? R : C)) return;
    }
    if (tab == 2) {
        page.new_line();
        page.set_string(gothic, " ", black);
        page.new_line();
        page.set_string(gothic, "  ", black);
        // A separate table of one row without headings. Its widths equal those of the distance
        // tables, so the figures stand beneath the turf table's columns.
        const int widths[5] = {11, 6, 6, 6, 6};
        if (!page.make_table(f, 1, 5, widths)) return;
        page.set_table_item(bold, white, dark_blue, 0, 0, C, 2, "障害");
        for (int c = 0; c < 4; ++c) page.set_table_item(f, black, white, c + 1, 0, R, 2, kaishu_->byjump[0][c].c_str());
    }
    page.new_line();
    page.update_scroll_bars();
}

void CKaishuView::fill_hits() { fill_hits(hit_columns); }

void CKaishuView::fill_hits(std::span<const KaishuHitColumn> columns) {
    CTfmatrix* g = hits_.get();
    if (!g) return;
    KKaishu* k = kaishu_;
    const int n = k ? k->gettekicnt() : 0;
    int m = 0;
    // The hit with the most payouts decides how many band columns there are, up to ten. With no
    // hits the band is missing and the headings of the other columns remain.
    for (int i = 0; i < n; ++i) m = std::max(m, std::min(k->get_div_count(i), 10));
    hit_places_ = kaishu_hit_layout(columns, m);
    const int cols = static_cast<int>(hit_places_.size());
    int fixed = 0;
    while (fixed < cols && hit_places_[static_cast<std::size_t>(fixed)].column->fixed) ++fixed;
    g->Init(this, n + 1, cols, fixed, 0, 1, 4);
    for (int c = 0; c < cols; ++c) {
        const KaishuHitPlace& p = hit_places_[static_cast<std::size_t>(c)];
        g->SetItem(0, c, hit_header(p).c_str(), "", black, white, 0, p.column->bold ? 1 : 0, C);
        g->SetColWidth(c, scaled(p.column->width), 0);
    }
    DeskProgram* program = desk();
    for (int i = 0; i < n && program; ++i) {
        // One record is shared by the cells of a row. The cell functions use x.race and x.kaishu
        // unchecked, so both must be set before the loop below.
        KaishuHitRow x;
        x.kaishu = k;
        x.index = i;
        x.code = k->get_tekichucode(i);
        // Lives for this row alone; nothing may keep x.race beyond the iteration.
        KRaceList race(&program->m_db, x.code, true);
        x.race = &race;
        for (int c = 0; c < cols; ++c) {
            const KaishuHitPlace& p = hit_places_[static_cast<std::size_t>(c)];
            if (!p.column->cell) continue;
            if (const std::optional<GridCell> cell = p.column->cell(x, p.index)) put_cell(*g, i + 1, c, *cell);
        }
    }
    g->Refresh();
}

int CKaishuView::selected_tab() const {
    // The cast is needed because the tab lookup is not const; nothing is changed through it.
    auto* tc = const_cast<CKaishuView*>(this)->tab(IDC_TAB);
    return tc ? tc->cur_sel() : -1;
}

void CKaishuView::select_tab(int index) {
    TabControl* tc = tab(IDC_TAB);
    if (!tc || index < 0 || index >= panes) return;
    tc->set_cur_sel(index);
    // Switches the panes directly, so that this does not depend on the control sending sel_change
    // for a selection made in code.
    show_selected();
}

// Shows the selected tab's pane and hides the others. A selection of -1 hides them all.
void CKaishuView::show_selected() {
    const int sel = selected_tab();
    for (int i = 0; i < panes; ++i)
        if (Window* w = pane(i)) w->show(i == sel ? sw::show : sw::hide);
}

void CKaishuView::hit_clicked(const GridClickInfo& info) {
    CTfmatrix* g = hits_.get();
    if (!g || info.row < 0 || info.col < 0) return;
    if (static_cast<std::size_t>(info.col) >= hit_places_.size()) return;
    const KaishuHitColumn& c = *hit_places_[static_cast<std::size_t>(info.col)].column;
    // Row 0 is the heading: the click sorts by that column in the way its definition states.
    // Clicks further down matter only in columns marked as opening the race.
    if (info.row == 0) {
        g->Sort(info.col, c.sort);
        return;
    }
    if (!c.opens) return;
    Application* app = Application::instance();
    Window* main = app ? app->main_window() : nullptr;
    if (!main) return;
    // A copy of its own, so the text stays valid even if handling the message alters the grid. It
    // is passed as a bare pointer, which works because send_message returns only after the message
    // has been handled; a posted message would outlive it.
    std::string code = info.data ? info.data : "";
    WaitCursor wait;
    send_message(main->handle(), WM_OPEN_RESULT, reinterpret_cast<WParam>(code.c_str()), 0);
}

void CKaishuView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    // Without a rectangle the panes stay as they are. Otherwise hidden ones are moved too, so that
    // they fit when their tab is chosen.
    const auto r = place_tab(*this, IDC_TAB, cx, cy);
    if (!r) return;
    for (int i = 0; i < panes; ++i)
        if (Window* w = pane(i)) w->move(*r);
}

LResult CKaishuView::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_TAB && hdr.code == tcn::sel_change) {
        show_selected();
        return 0;
    }
    return FormView::on_notify(hdr);
}

LResult CKaishuView::window_proc(Message m, WParam w, LParam l) {
    // Only clicks from the hit grid are taken here; the rate grids deal with their own.
    if (m == CTfmatrix::WM_GRIDCLICKED && hits_ && static_cast<Handle>(w) == hits_->handle() && l) {
        hit_clicked(*reinterpret_cast<const GridClickInfo*>(l));
        return 0;
    }
    return FormView::window_proc(m, w, l);
}

// Collects the summary lines first and then the selected tab: breakdown pages as text, lists as a
// heading plus a grid. For the two graph tabs just the summary is printed.
bool CKaishuView::on_prepare_printing(PrintInfo& info) {
    job_.lines.clear();
    // Reset because job_ is kept between jobs; otherwise a breakdown page would be printed
    // together with the last job's grid.
    job_.grid = nullptr;
    if (CKaishuFrame* f = frame()) f->get_print_lines(job_.lines);
    // A missing selection counts as the first tab.
    const int sel = std::max(selected_tab(), 0);
    switch (sel) {
        case 0:
        case 1:
        case 2:
            if (kaishu_) kaishu_breakdown_lines(*kaishu_, sel, job_.lines);
            break;
        case 3:
            job_.lines.push_back("  [的中レース一覧]");
            job_.grid = hits_.get();
            break;
        case 4:
            job_.lines.push_back("  [日付別]");
            job_.grid = days_.get();
            break;
        case 6:
            job_.lines.push_back("  [月別]");
            job_.grid = months_.get();
            break;
        default: break;
    }
    return prepare_printing(info, this);
}

}  // namespace tfdesk
