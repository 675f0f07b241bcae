// The income book's tables and rules that need no window: the grids'
// columns and cells, the graph's scale, labels, bars and line, and the
// print header.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tfbets/kinds.h"
#include "tfcore/KMoney.h"
#include "tfdesk/income/syuushi.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr Color black = rgb(0, 0, 0), blue = rgb(0, 0, 255), red = rgb(255, 0, 0);

// caption, width, sort kind + 1, message offset, bold
constexpr BookColumn c_date{"年月日", 70, 1, 6, false}, c_kaisai{"開催", 56, 1, 6, false},
    c_race{"Ｒ", 20, 2, 6, false}, c_name{"レース名", 150, 1, 6, true}, c_type{"投票券", 50, 3, 0, false};

constexpr BookColumn amount(const char* caption, int width) { return {caption, width, 2, 0, false}; }
// The sort field is 0 here, where the other amounts have 2. A running total depends on the order
// in which the rows were added up, so it has no meaning apart from that order.
constexpr BookColumn running(int width) { return {"累計", width, 0, 0, false}; }

// Macros are used because a function cannot expand into several entries of a braced list. The
// group form appends the running total, which is why those tabs have 1 + 5 + 1 = 7 columns and the
// race tabs 5 + 5 = 10.
#define RACE_AMOUNTS(w) \
    amount("投資額", w), amount("払戻額", w), amount("収支", w), amount("回収率", w), amount("的中率", w)
#define GROUP_AMOUNTS(w) RACE_AMOUNTS(w), running(w)

// A tab's position here is the tab number that book_row, book_profit_column and
// book_running_column test, so moving a row means changing them too. The third value is a separate
// number: クラス別 stands at position 5 but carries 6.
constexpr BookTab tabs[book_tab_count] = {
    {"レース別", "  [レース別]", 0, true, 4, 10, {c_date, c_kaisai, c_race, c_name, c_type, RACE_AMOUNTS(80)}},
    {"日別", "  [日別]", 1, true, 1, 7, {{"年月日", 70, 1, 0, false}, GROUP_AMOUNTS(80)}},
    {"月別", "  [月別]", 2, true, 1, 7, {{"年月", 50, 1, 0, false}, GROUP_AMOUNTS(80)}},
    {"開催別", "  [開催別]", 3, false, 1, 7, {{"開催", 56, 1, 0, false}, GROUP_AMOUNTS(90)}},
    {"投票券別", "  [投票券別]", 4, false, 1, 7, {{"投票券", 50, 3, 0, false}, GROUP_AMOUNTS(90)}},
    {"クラス別", "  [クラス別]", 6, false, 1, 7, {{"クラス", 80, 3, 0, false}, GROUP_AMOUNTS(90)}},
    {"コース別", "  [コース別]", 7, false, 1, 7, {{"コース", 100, 3, 0, false}, GROUP_AMOUNTS(90)}},
    {"場所別", "  [場所別]", 8, false, 1, 7, {{"場所", 56, 3, 0, false}, GROUP_AMOUNTS(90)}},
    {"的中レース", "  [的中レース]", 5, true, 4, 10, {c_date, c_kaisai, c_race, c_name, c_type, RACE_AMOUNTS(90)}},
};

#undef GROUP_AMOUNTS
#undef RACE_AMOUNTS

struct TypeRow {
    const char* name;
    Color colour;
};
// Type t is the bet kind of BetCode digit t - 1.
constexpr TypeRow types[tfbets::bet_kind_count] = {
    {tfbets::bet_kinds[0].name, rgb(255, 0, 0)},     {tfbets::bet_kinds[1].name, rgb(0, 255, 0)},
    {tfbets::bet_kinds[2].name, rgb(127, 127, 255)}, {tfbets::bet_kinds[3].name, rgb(0, 0, 255)},
    {tfbets::bet_kinds[4].name, rgb(111, 191, 255)}, {tfbets::bet_kinds[5].name, rgb(0, 0, 255)},
    {tfbets::bet_kinds[6].name, rgb(111, 191, 255)}, {tfbets::bet_kinds[7].name, rgb(0, 0, 255)}};

constexpr const char* unit_names[graph_unit_count] = {
    "全体",   "1千円",  "2千円",   "5千円",   "1万円",   "2万円",    "5万円",    "10万円",
    "20万円", "50万円", "100万円", "200万円", "500万円", "1000万円", "2000万円", "5000万円"};
// Thousands of yen, in step with unit_names: index 4 is 1万円 and holds 10. The leading 0 makes
// graph_scale choose the unit from the data.
constexpr int unit_values[graph_unit_count] = {0,   1,   2,    5,    10,   20,    50,    100,
                                               200, 500, 1000, 2000, 5000, 10000, 20000, 50000};

// Text beyond 127 bytes is cut off. The arguments go straight to snprintf, so a std::string has to
// be passed as its c_str().
std::string format(const char* f, auto... v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, f, v...);
    return buf;
}

BookCell plain(std::string caption, int align = 0, Color c = black) {
    BookCell cell;
    cell.caption = std::move(caption);
    cell.align = align;
    cell.text = c;
    return cell;
}

// The cell shows the name but keeps the number as its data.
BookCell type_cell(int type) {
    BookCell c = plain(book_type_name(type), 0, book_type_color(type));
    c.data = std::to_string(type);
    return c;
}

// A unit's label: thousands below ten, tenths of 万 for two digits that are
// not a round ten (decimal set), whole 万 up to 99993, then 億.
std::string unit_label(long long u, bool& decimal, bool second) {
    if (u < 10) return format("%d千", static_cast<int>(u));
    // The second label shows a decimal if the first one did and its own last digit is not zero.
    // Unit 12 gives 1.2万 and 2.4万; unit 15 gives 1.5万 and then 3万.
    if (second ? (decimal && u % 10 != 0) : (u < 100 && u % 10 != 0)) {
        if (!second) decimal = true;
        return format("%d.%d万", static_cast<int>(u / 10), static_cast<int>(u % 10));
    }
    // Rounds to the nearest 万. The limit is where rounding would soon reach five digits: 99993
    // still gives 9999万, while 99994 goes on to the next line and gives 1億.
    if (u < 99994) return format("%d万", static_cast<int>((u + 5) / 10));
    return format("%.f億", std::floor(static_cast<double>(u + 50000) * 0.00001));
}

// Rounds correctly from zero upwards; a negative value would be pulled towards zero. graph_line
// may pass one, but then replaces that end with a point on the edge.
int round_half(double v) { return static_cast<int>(v + 0.5); }

}  // namespace

std::span<const BookTab> book_tabs() { return tabs; }

// Profit is the third amount, so its index is the number of leading columns plus 2: 5 + 2 on the
// race tabs and 1 + 2 on the others. It has to follow any change to the column lists.
int book_profit_column(int tab) { return tab == 0 || tab == 8 ? 7 : 3; }
// The race tabs have no running total and give -1.
int book_running_column(int tab) { return tab >= 1 && tab <= 7 ? 6 : -1; }

// Types count from 1, hence the shift by one; a type outside 1 to 8 gets an empty name, and black
// as its colour.
const char* book_type_name(int type) { return type >= 1 && type <= 8 ? types[type - 1].name : ""; }
Color book_type_color(int type) { return type >= 1 && type <= 8 ? types[type - 1].colour : black; }

BookCell book_signed_cell(long long yen) {
    // The sign is written for gains as well, and zero counts as not positive, so it appears as +0
    // in red. The cast makes the argument match PRId64 on platforms where int64_t is not long
    // long.
    return plain(format("%+" PRId64, static_cast<std::int64_t>(yen)), 2, yen > 0 ? blue : red);
}

// Makes the cells of one row in the order of the tab's columns. running is carried from row to row
// by the caller, so the rows must be passed in display order, starting from the caller's opening
// value. An unknown tab gives no cells and leaves running alone.
std::vector<BookCell> book_row(int tab, const KMoneyRecord& r, long long& running) {
    std::vector<BookCell> cells;
    if (tab < 0 || tab >= book_tab_count) return cells;
    const bool race = tab == 0 || tab == 8;
    if (race) {
        // The race cells open its result: their hidden data is the RaceCode.
        BookCell date = plain(format("%04d/%02d/%02d", r.date / 10000, r.date / 100 % 100, r.date % 100));
        BookCell kaisai = plain(r.kaisai);
        BookCell no = plain(format("%2d", r.raceno), 1);
        BookCell name = plain(r.racename);
        for (BookCell* c : {&date, &kaisai, &no, &name}) {
            c->data = r.racecode;
            c->link = true;
            cells.push_back(*c);
        }
        cells.push_back(type_cell(r.type));
    } else {
        switch (tab) {
        case 1:
            cells.push_back(plain(format("%04d/%02d/%02d", r.date / 10000, r.date / 100 % 100, r.date % 100)));
            break;
        // The date is one number in the form yyyymmdd; a month row drops its last two digits.
        case 2: cells.push_back(plain(format("%04d/%02d", r.date / 10000, r.date / 100 % 100))); break;
        case 3: {
            BookCell c = plain(r.kaisai);
            // The code is kept as data, but unlike the race cells this one is not marked as a
            // link.
            c.data = r.racecode;
            cells.push_back(c);
            break;
        }
        case 4: cells.push_back(type_cell(r.type)); break;
        default: {
            // Tabs 5, 6 and 7 are the ones that arrive here, since the range check and the cases
            // above take the rest. The name and the code are chosen by the same tests and must
            // stay paired.
            const std::string& name = tab == 5 ? r.classname : tab == 6 ? r.coursename : r.placename;
            int code = tab == 5 ? r.classindex : tab == 6 ? r.coursekey : r.placecode;
            BookCell c = plain(name);
            c.data = std::to_string(code);
            cells.push_back(c);
            break;
        }
        }
    }
    // Money in yen from the exact sums.
    const long long profit = r.returnyen - r.stakeyen;
    cells.push_back(plain(format("%" PRId64, static_cast<std::int64_t>(r.stakeyen)), 2));
    cells.push_back(plain(format("%" PRId64, static_cast<std::int64_t>(r.returnyen)), 2));
    cells.push_back(book_signed_cell(profit));
    // Rates are in tenths of a percent, so 1000 is the break-even point. The fraction is dropped
    // from the text but not from the test: 999 shows as 99% in red.
    cells.push_back(plain(format("%d%%", r.returnrate / 10), 2, r.returnrate < 1000 ? red : blue));
    // The colour changes at 300, a hit rate of 30 percent.
    cells.push_back(plain(format("%d%%", r.hitrate / 10), 2, r.hitrate < 300 ? red : blue));
    if (!race) {
        // The sum is raised before its cell is made, so a row's total includes its own profit.
        running += profit;
        cells.push_back(book_signed_cell(running));
    }
    return cells;
}

const char* graph_unit_name(int index) { return index >= 0 && index < graph_unit_count ? unit_names[index] : ""; }
int graph_unit_value(int index) { return index >= 0 && index < graph_unit_count ? unit_values[index] : 0; }

// Chooses the unit and the value that reaches the top edge, which is 300 times the unit. A unit
// picked by the user is kept whatever the data; larger values are then cut at the edges by
// graph_bar and graph_line.
GraphScale graph_scale(double largest, int points, int unit_index) {
    GraphScale s;
    long long unit = graph_unit_value(unit_index);
    if (unit == 0) {
        // Rounds up to the smallest unit that holds the largest value: 1200 gives 4, which reaches
        // exactly 1200, and 1201 gives 5. With no points, or nothing but zeros, the unit becomes
        // 1.
        unit = static_cast<long long>(std::floor((std::fabs(largest) + 299) / 300));
        if (unit <= 0 || points <= 0) unit = 1;
    }
    // The cap leaves room to double the unit within an int; the scale itself uses the uncapped
    // value.
    s.unit = static_cast<int>(std::min<long long>(unit, INT32_MAX / 2));
    s.scale = static_cast<double>(unit) * 300;
    bool decimal = false;
    // This label has to be made before the second, because it sets the decimal flag that the
    // second one reads.
    std::string one = unit_label(unit, decimal, false);
    std::string two = unit_label(2 * unit, decimal, true);
    s.labels = {two, one, "0", "-" + one, "-" + two};
    return s;
}

// A day of 0 marks a monthly point: last four digits of 0407 give 4/7, and 0400 gives 4月.
std::string graph_date_label(int date) {
    int month = date % 10000 / 100, day = date % 100;
    return day != 0 ? format("%2d/%d", month, day) : format("%2d月", month);
}

// Returns the bar for one point, measured from the zero line, or nothing for a value of 0. The row
// of the zero line belongs to the bar, so even a tiny gain or loss shows one pixel. A value equal
// to the scale reaches graph_zero pixels, and larger ones are held there.
std::optional<GraphBar> graph_bar(double value, double scale, int r) {
    if (value == 0 || scale <= 0) return std::nullopt;
    double t = value * graph_zero / scale;
    const int x = graph_axis_width + 30 + graph_step * r;
    GraphBar bar;
    if (value > 0) {
        if (t == 0) t = 1;
        if (t > graph_zero) t = graph_zero;
        int h = static_cast<int>(t + 0.5);
        bar.rect = {x, graph_zero - h, x + 20, graph_zero + 1};
    } else {
        if (t == 0) t = -1;
        if (t < -graph_zero) t = -graph_zero;
        bar.positive = false;
        bar.rect = {x, graph_zero, x + 20, graph_zero + static_cast<int>(1 - t)};
    }
    return bar;
}

// Screen rows grow downwards, so a gain is subtracted: a total equal to the scale lands on row 0.
// The result is not limited to the graph.
double graph_y(double cumulative, double scale) { return graph_zero - cumulative * graph_zero / scale; }

// Joins point r - 1 at x0 to point r at x1. If both ends lie beyond the same edge, no part would
// show and nothing is returned.
std::optional<std::pair<Point, Point>> graph_line(int r, double y0, double y1) {
    const double x0 = graph_axis_width + graph_step * r, x1 = x0 + graph_step;
    constexpr double top = 0, bottom = graph_height;
    if ((y0 < top && y1 < top) || (y0 > bottom && y1 > bottom)) return std::nullopt;
    // Finds where the line crosses a given row; from -20 to 20 it meets row 0 halfway along the
    // step. It is called when just one end lies beyond the edge in question, so y1 - y0 cannot be
    // 0.
    auto x_at = [&](double y) { return x0 + (x1 - x0) * (y - y0) / (y1 - y0); };
    Point a{static_cast<int>(x0), round_half(y0)}, b{static_cast<int>(x1), round_half(y1)};
    // An end outside moves along the line to the edge; the last row drawn
    // is 120, and a line's end pixel is not drawn.
    if (y0 < top) a = {round_half(x_at(top)), 0};
    else if (y0 > bottom) a = {round_half(x_at(bottom - 1)), graph_height - 1};
    if (y1 < top) b = {round_half(x_at(top)), 0};
    else if (y1 > bottom) b = {round_half(x_at(bottom)), graph_height};
    return std::make_pair(a, b);
}

// Rounds the plot down to whole grid steps, with equal margins left and right. The width gains one
// pixel for the closing grid line. Eight steps give seven points, since the last line is the
// border; a pane too narrow for one step gives 0.
int graph_visible_points(int form_width, int graph_left, int& graph_width) {
    int w = (form_width - 2 * graph_left - graph_axis_width) / graph_step * graph_step;
    if (w < 0) w = 0;
    graph_width = w + graph_axis_width + 1;
    return std::max((w + 1) / graph_step - 1, 0);
}

std::vector<std::string> book_print_header(int year, const KMoney& m, int tab) {
    std::vector<std::string> lines{"収支管理", " "};
    // One width serves both amounts, so the columns after them line up on the two printed lines.
    // It is at least 12 and grows with the longer amount.
    const int w = static_cast<int>(std::max<std::size_t>({12, m.totalstake.size(), m.totalreturn.size()}));
    char f[160], line[320];
    // The first call writes a format, the second uses it: doubled percent signs become single ones
    // and w is set in, so a width of 12 yields %12s.
    std::snprintf(f, sizeof f, "  %%4d年 総購入額  : %%%ds 的中レース  : %%6d 回収率: %%3d.%%d％", w);
    std::snprintf(line, sizeof line, f, year, m.totalstake.c_str(), m.hitcount, m.returnrate / 10, m.returnrate % 10);
    lines.emplace_back(line);
    std::snprintf(f, sizeof f, "         払戻金合計: %%%ds 不的中レース: %%6d 的中率: %%3d.%%d％", w);
    std::snprintf(line, sizeof line, f, m.totalreturn.c_str(), m.losscount, m.hitrate / 10, m.hitrate % 10);
    lines.emplace_back(line);
    lines.emplace_back(" ");
    lines.emplace_back(tab >= 0 && tab < book_tab_count ? tabs[tab].heading : "");
    return lines;
}

}  // namespace tfdesk
