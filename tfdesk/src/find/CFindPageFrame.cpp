// The base of the windows that show a result with the conditions that made
// it: the summary page and the summary lines of each condition kind.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "tfbets/kinds.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/find/find_result.h"
#include "ui/gdi.h"

namespace tfdesk {

using namespace ui;

namespace {

// Turns a search's conditions into a readable summary in two forms: tables drawn on a CPageView,
// and plain text lines. Both forms read condition texts by field number, and the condition kind
// chooses which fields appear and under which labels. make_summary_page takes its layouts from
// tables_of, while get_summary_lines passes the frame's members to append_kind_lines, which can
// also be called without a frame. The two forms have separate constant tables, so a new or moved
// field must be changed in both and stay within condition_field_count.
const Color black = rgb(0, 0, 0), white = rgb(255, 255, 255), navy = rgb(20, 47, 126), page_blue = rgb(128, 186, 252);

// One row of a summary table: the label and the condition field it shows.
struct SummaryRow {
    const char* label;
    int field;
};
// label_width is used as it stands, but min_width is only the floor of the value column, which
// grows to its widest text. Both are in the units of text_cell_width. align applies to the values;
// the labels are drawn with 0.
struct SummaryTable {
    int label_width;
    int min_width;
    int align;  // 0 left, 2 right
    std::span<const SummaryRow> rows;
};

constexpr SummaryRow horse1[] = {{"競走馬名", 0}, {"性別", 1}, {"年齢", 2}, {"毛色", 3}, {"所属", 4}, {"馬記号", 5}};
constexpr SummaryRow horse2[] = {{"父馬", 13}, {"母馬", 14}, {"厩舎", 15}, {"馬主", 16}, {"生産地", 17}, {"生産者", 18}};
constexpr SummaryRow horse3[] = {{"本賞金", 9}, {"獲得賞金", 10}, {"障害本賞金", 11}, {"障害獲得賞金", 12}};
constexpr SummaryRow horse4[] = {{"勝率", 6}, {"連対率", 7}, {"複勝率", 8}};
constexpr SummaryRow sire1[] = {{"種牡馬名", 0},   {"年齢", 1},       {"毛色", 2},
                                {"距離適性", 3},   {"ダート巧拙", 4}, {"重馬場巧拙", 5}};
constexpr SummaryRow sire2[] = {{"父馬", 9}, {"母馬", 10}, {"産地", 11}};
constexpr SummaryRow sire3[] = {{"本年度産駒勝率", 6}, {"本年度産駒連対率", 7}, {"本年度産駒複勝率", 8}};
constexpr SummaryRow jockey1[] = {{"騎手名", 0},   {"年齢", 1},     {"所属", 2},
                                  {"騎乗資格", 3}, {"見習区分", 4}, {"厩舎", 12}};
constexpr SummaryRow jockey2[] = {{"本年度平地本賞金", 9}, {"本年度障害本賞金", 10}, {"本年度本賞金", 11}};
constexpr SummaryRow jockey3[] = {{"勝利数", 5}, {"勝率", 6}, {"連対率", 7}, {"複勝率", 8}};
constexpr SummaryRow stable1[] = {{"調教師名", 0}, {"年齢", 1}, {"所属", 2}};
constexpr SummaryRow stable2[] = {{"本年度平地本賞金", 7}, {"本年度障害本賞金", 8}, {"本年度本賞金", 9}};
constexpr SummaryRow stable3[] = {{"勝利数", 3}, {"勝率", 4}, {"連対率", 5}, {"複勝率", 6}};
constexpr SummaryRow date1[] = {{"日付", 0}, {"レース名", 24}, {"競馬場", 1}, {"クラス", 2},
                                {"年齢", 3}, {"別定....", 23}, {"レース", 4}};
constexpr SummaryRow kaisai1[] = {{"開催", 0}, {"レース名", 24}, {"クラス", 1},
                                  {"年齢", 2}, {"別定....", 23}, {"レース", 4}};
constexpr SummaryRow grade1[] = {{"クラス", 0}, {"レース名", 1}};
// Fields 5 to 22 mean the same for the date, kaisai and grade kinds, so race2, race3 and race4
// serve all three. Only the first table differs: fields 0 to 4 change meaning with the kind, and
// 23 and 24 are read for date and kaisai alone.
constexpr SummaryRow race2[] = {{"馬場", 5}, {"周回", 6}, {"内外", 7}, {"コース", 8}, {"距離", 9}};
constexpr SummaryRow race3[] = {{"出走頭数", 10}, {"馬場状態", 11}, {"ペース", 12}, {"天気", 13}, {"展開", 14}};
// The payouts: field 15 + the BetCode digit.
constexpr SummaryRow race4[] = {{tfbets::bet_kinds[0].name, 15}, {tfbets::bet_kinds[1].name, 16},
                                {tfbets::bet_kinds[2].name, 17}, {tfbets::bet_kinds[3].name, 18},
                                {tfbets::bet_kinds[4].name, 19}, {tfbets::bet_kinds[5].name, 20},
                                {tfbets::bet_kinds[6].name, 21}, {tfbets::bet_kinds[7].name, 22}};

const SummaryTable horse_tables[] = {{8, 16, 0, horse1}, {6, 16, 0, horse2}, {11, 16, 2, horse3}, {6, 10, 2, horse4}};
const SummaryTable sire_tables[] = {{10, 16, 0, sire1}, {6, 16, 0, sire2}, {14, 10, 2, sire3}};
const SummaryTable jockey_tables[] = {{8, 16, 0, jockey1}, {15, 16, 2, jockey2}, {6, 10, 0, jockey3}};
const SummaryTable stable_tables[] = {{8, 16, 0, stable1}, {15, 16, 2, stable2}, {6, 10, 0, stable3}};
const SummaryTable date_tables[] = {{8, 16, 0, date1}, {8, 16, 0, race2}, {8, 16, 0, race3}, {8, 16, 0, race4}};
const SummaryTable kaisai_tables[] = {{8, 16, 0, kaisai1}, {8, 16, 0, race2}, {8, 16, 0, race3}, {8, 16, 0, race4}};
const SummaryTable grade_tables[] = {{8, 16, 0, grade1}, {8, 16, 0, race2}, {8, 16, 0, race3}, {8, 16, 0, race4}};

// The spans point at the constant arrays above, so they stay valid after the return. An unknown
// kind gives an empty span, which make_summary_page takes as nothing to draw.
std::span<const SummaryTable> tables_of(int kind) {
    switch (kind) {
        case ck_horse: return horse_tables;
        case ck_sire: return sire_tables;
        case ck_jockey: return jockey_tables;
        case ck_stable: return stable_tables;
        case ck_date: return date_tables;
        case ck_kaisai: return kaisai_tables;
        case ck_grade: return grade_tables;
        default: return {};
    }
}

// printf into a string of any length. Only the templates are formats: the
// condition texts always come as arguments.
std::string format(const char* f, ...) {
    va_list a, b;
    va_start(a, f);
    // The measuring pass uses up a, so the writing pass needs its own copy of the arguments.
    va_copy(b, a);
    int n = std::vsnprintf(nullptr, 0, f, a);
    va_end(a);
    std::string out;
    if (n > 0) {
        // vsnprintf also writes a terminating zero, so the string is one longer while it is filled
        // and is then cut back. For "%d" with 125, n is 3, the buffer is 4 and the result has 3
        // characters. An n of zero or less leaves the result empty.
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), f, b);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(b);
    return out;
}

// Single-value lines: the template and its field.
struct ValueLine {
    const char* text;
    int field;
};
constexpr ValueLine sire_lines[] = {
    {"  種牡馬名        :%s", 0},  {"  年齢            :%s", 1},  {"  毛色            :%s", 2},
    {"  距離適性        :%s", 3},  {"  ダート巧拙      :%s", 4},  {"  重馬場巧拙      :%s", 5},
    {"  父馬            :%s", 9},  {"  母馬            :%s", 10}, {"  産地            :%s", 11},
    {"  本年度産駒勝率  :%s", 6},  {"  本年度産駒連対率:%s", 7},  {"  本年度産駒複勝率:%s", 8}};
constexpr ValueLine jockey_lines[] = {
    {"  騎手名          :%s", 0},  {"  年齢            :%s", 1},  {"  所属            :%s", 2},
    {"  騎乗資格        :%s", 3},  {"  見習区分        :%s", 4},  {"  厩舎            :%s", 12},
    {"  本年度平地本賞金:%s", 9},  {"  本年度障害本賞金:%s", 10}, {"  本年度本賞金    :%s", 11},
    {"  勝利数          :%s", 5},  {"  勝率            :%s", 6},  {"  連対率          :%s", 7},
    {"  複勝率          :%s", 8}};
constexpr ValueLine stable_lines[] = {
    {"  調教師名        :%s", 0}, {"  年齢            :%s", 1}, {"  所属            :%s", 2},
    {"  本年度平地本賞金:%s", 7}, {"  本年度障害本賞金:%s", 8}, {"  本年度本賞金    :%s", 9},
    {"  勝利数          :%s", 3}, {"  勝率            :%s", 4}, {"  連対率          :%s", 5},
    {"  複勝率          :%s", 6}};
constexpr ValueLine date_heads[] = {{"  日付    :%s", 0},  {"  レース名:%s", 24}, {"  競馬場  :%s", 1},
                                    {"  クラス  :%s", 2},  {"  年齢    :%s", 3},  {"  別定....:%s", 23},
                                    {"  レース  :%s", 4}};
constexpr ValueLine kaisai_heads[] = {{"  開催    :%s", 0},  {"  レース名:%s", 24}, {"  クラス  :%s", 1},
                                      {"  年齢    :%s", 2},  {"  別定....:%s", 23}, {"  レース  :%s", 4}};
constexpr ValueLine grade_heads[] = {{"  クラス  :%s", 0}, {"  レース名:%s", 1}};

// text is formatted twice. The first pass puts in the column width and turns the doubled percent
// signs into single ones: with a width of 24, "%%-%ds" becomes "%-24s" and "%%s" becomes "%s". The
// second pass puts in the two values.
struct TwoColumnLine {
    const char* text;
    int left, right;
};
constexpr TwoColumnLine horse_two[] = {
    {"  競走馬名:%%-%ds  本賞金      :%%s", 0, 9},  {"  性別    :%%-%ds  獲得賞金    :%%s", 1, 10},
    {"  年齢    :%%-%ds  障害本賞金  :%%s", 2, 11}, {"  毛色    :%%-%ds  障害獲得賞金:%%s", 3, 12},
    {"  所属    :%%-%ds  勝率        :%%s", 4, 6},  {"  馬記号  :%%-%ds  連対率      :%%s", 5, 7},
    {"  父馬    :%%-%ds  複勝率      :%%s", 13, 8}};
constexpr ValueLine horse_one[] = {{"  母馬    :%s", 14}, {"  厩舎    :%s", 15}, {"  馬主    :%s", 16},
                                   {"  生産地  :%s", 17}, {"  生産者  :%s", 18}};

struct ThreeColumnLine {
    const char* text;
    int a, b, c;  // -1: a blank
};
constexpr ThreeColumnLine race_three[] = {
    {"  馬場    :%%-%ds  出走頭数:%%-%ds  単勝  :%%s", 5, 10, 15},
    {"  周回    :%%-%ds  馬場状態:%%-%ds  複勝  :%%s", 6, 11, 16},
    {"  内外    :%%-%ds  ペース  :%%-%ds  枠連  :%%s", 7, 12, 17},
    {"  コース  :%%-%ds  天気    :%%-%ds  馬連  :%%s", 8, 13, 18},
    {"  距離    :%%-%ds  展開    :%%-%ds  ワイド:%%s", 9, 14, 19},
    {"           %%-%ds           %%-%ds  馬単  :%%s", -1, -1, 20},
    {"           %%-%ds           %%-%ds  ３連複:%%s", -1, -1, 21},
    {"           %%-%ds           %%-%ds  ３連単:%%s", -1, -1, 22}};

}  // namespace

// Indexed by the ck_ value, so the numbers must stay in the order of that enum. Each is one more
// than the highest field number; for horses that is 18, hence 19. A kind outside the range has no
// fields.
int condition_field_count(int kind) {
    static constexpr int counts[ck_count] = {19, 12, 13, 13, 25, 25, 23};
    return kind >= 0 && kind < ck_count ? counts[kind] : 0;
}

// Adds one block to the end of list and leaves what is already there, so blocks of several kinds
// can follow one another. hits is used only when with_count is set.
void append_kind_lines(std::vector<std::string>& list, int kind, const std::vector<std::string>& cond, int hits,
                       bool with_count) {
    // value returns a reference, so the text for a field that cond lacks must outlive the call. A
    // cond that is too short therefore prints blanks.
    static const std::string empty;
    auto value = [&](int field) -> const std::string& {
        return field >= 0 && static_cast<std::size_t>(field) < cond.size() ? cond[static_cast<std::size_t>(field)]
                                                                           : empty;
    };
    // The widest of some fields in bytes, at least 24.
    auto widest = [&](std::initializer_list<int> fields) {
        // Counted in bytes because "%-24s" also pads by bytes. A value of 30 bytes makes the
        // column 30 wide, and shorter ones are filled up to it.
        std::size_t w = 24;
        for (int f : fields) w = std::max(w, value(f).size());
        return static_cast<int>(w);
    };
    auto singles = [&](std::span<const ValueLine> lines) {
        for (const ValueLine& l : lines) list.push_back(format(l.text, value(l.field).c_str()));
    };
    switch (kind) {
        case ck_horse: {
            // Fields 14 to 18 are printed on lines of their own below, yet a long value there
            // widens the left column too.
            int w = widest({0, 1, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18});
            for (const TwoColumnLine& l : horse_two) {
                std::string t = format(l.text, w);
                list.push_back(format(t.c_str(), value(l.left).c_str(), value(l.right).c_str()));
            }
            singles(horse_one);
            break;
        }
        case ck_sire: singles(sire_lines); break;
        case ck_jockey: singles(jockey_lines); break;
        case ck_stable: singles(stable_lines); break;
        case ck_date:
        case ck_kaisai:
        case ck_grade: {
            singles(kind == ck_date ? std::span<const ValueLine>(date_heads)
                    : kind == ck_kaisai ? std::span<const ValueLine>(kaisai_heads)
                                        : std::span<const ValueLine>(grade_heads));
            // The first two columns are measured separately. The third ends the line and needs no
            // width.
            int w = widest({5, 6, 7, 8, 9}), v = widest({10, 11, 12, 13, 14});
            for (const ThreeColumnLine& l : race_three) {
                std::string t = format(l.text, w, v);
                // The payouts need more lines than the other columns have fields. On those lines a
                // is -1, and the single blank is padded to the full width, so the third column
                // stays aligned.
                list.push_back(format(t.c_str(), l.a < 0 ? " " : value(l.a).c_str(), l.b < 0 ? " " : value(l.b).c_str(),
                                      value(l.c).c_str()));
            }
            break;
        }
        // An unknown kind adds nothing at all, not even the count or the closing blank line.
        default: return;
    }
    if (with_count) {
        // The labels of the sire, jockey and stable lines are padded to a wider column than the
        // others, so the count has two templates to keep its colon in line.
        const char* f = kind == ck_sire || kind == ck_jockey || kind == ck_stable ? "  検索件数        : %d件"
                                                                                  : "  検索件数: %d件";
        list.push_back(format(f, hits));
    }
    list.push_back(" ");
}

CFindPageFrame::CFindPageFrame() = default;
// During this destructor a virtual call no longer reaches a derived class, so whatever destroy()
// triggers here runs with this class's versions at most.
CFindPageFrame::~CFindPageFrame() { destroy(); }

// Never fails: a field that is negative or past the end gives a shared empty string. The reference
// to a real field is good only until conditions changes.
const std::string& CFindPageFrame::condition(int field) const {
    static const std::string empty;
    return field >= 0 && static_cast<std::size_t>(field) < conditions.size()
               ? conditions[static_cast<std::size_t>(field)]
               : empty;
}

// Returns 0 as soon as the view refuses a page or a table, leaving what was drawn before;
// otherwise 1, also for a kind without tables. With new_page zero it starts no page and leaves out
// the hit count.
int CFindPageFrame::make_summary_page(CPageView& view, int new_page) {
    std::span<const SummaryTable> tables = tables_of(condition_kind);
    if (tables.empty()) return 1;
    DeskProgram* program = desk();
    const Font* font = program ? program->m_fontPGothic9.get() : nullptr;
    if (new_page) {
        if (!view.new_page(page_blue, white, navy)) return 0;
        view.new_line();
    }
    for (const SummaryTable& t : tables) {
        // Measured with the font the cells are drawn in. With a min_width of 16, texts of 9 and 21
        // give a column of 21, and texts of 9 and 12 leave it at 16.
        int value_width = t.min_width;
        for (const SummaryRow& r : t.rows)
            value_width = std::max(value_width, text_cell_width(font, condition(r.field).c_str()));
        const int widths[2] = {t.label_width, value_width};
        // set_table_item is given a column and row but no table, so each table is filled before
        // the next one is made.
        if (!view.make_table(font, static_cast<int>(t.rows.size()), 2, widths)) return 0;
        for (std::size_t i = 0; i < t.rows.size(); ++i) {
            int row = static_cast<int>(i);
            view.set_table_item(font, white, navy, 0, row, 0, 2, t.rows[i].label);
            view.set_table_item(font, black, white, 1, row, t.align, 2, condition(t.rows[i].field).c_str());
        }
    }
    if (new_page) {
        static const int count_width[1] = {12};
        if (!view.make_table(font, 1, 1, count_width)) return 0;
        char count[32];
        std::snprintf(count, sizeof count, "%d件", hit_count);
        view.set_table_item(font, black, white, 0, 0, 2, 2, count);
    }
    view.new_line();
    return 1;
}

// A nonzero title adds the title in front and also the hit count at the end of the block. The
// result is the size of the whole list, including lines that were in it before the call.
int CFindPageFrame::get_summary_lines(std::vector<std::string>& list, int title) {
    if (title) {
        list.push_back(m_title);
        list.push_back(" ");
    }
    append_kind_lines(list, condition_kind, conditions, hit_count, title != 0);
    return static_cast<int>(list.size());
}

}  // namespace tfdesk
