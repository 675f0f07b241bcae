// The condition statistics pages of the profiles (戦績１ to 戦績４), the
// pedigree page (血統図) and their texts.
#include "tfdesk/profiles/seiseki_page.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tfbase/records.h"
#include "tfcore/KBlood.h"
#include "tfcore/KRaceTotal.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/textline.h"
#include "tflogic/code_table.h"
#include "tflogic/pedigree.h"
#include "ui/gdi.h"

namespace tfdesk {

using namespace ui;

namespace {

// navy has the same value as page_dark, so caption cells match the dark page colour. Change both
// together to keep that match.
constexpr Color page_back = rgb(128, 186, 252), page_light = rgb(255, 255, 255), page_dark = rgb(20, 47, 126),
                black = rgb(0, 0, 0), white = rgb(255, 255, 255), navy = rgb(20, 47, 126), pink = rgb(255, 210, 233),
                red = rgb(255, 0, 0);
constexpr int flat = 2;
// Alignment codes shared by the table cells and put_text_aligned: left, centre, right.
constexpr int L = 0, C = 1, R = 2;

// Null while there is no desk program. The font remains owned by the program, so callers must not
// delete it. The two functions below follow the same rule.
const Font* pgothic() {
    DeskProgram* p = desk();
    return p ? p->m_fontPGothic9.get() : nullptr;
}
const Font* pgothic_bold() {
    DeskProgram* p = desk();
    return p ? p->m_fontPGothic9Bold.get() : nullptr;
}
const Font* gothic() {
    DeskProgram* p = desk();
    return p ? p->m_fontGothic9.get() : nullptr;
}

// f must hold exactly one int conversion. A result longer than 63 characters is cut by snprintf.
std::string fmt(const char* f, int v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// --- the categories -----------------------------------------------------------------

const char* const baba_labels[12] = {"　芝良", "　芝稍重", "　芝重", "　芝不良", "　ダ良", "　ダ稍重",
                                     "　ダ重", "　ダ不良", "　障良", "　障稍重", "　障重", "　障不良"};
// The position of a label is the index of its row in raceclass, so reordering the labels would put
// them beside the wrong numbers. The same holds for the other label tables here.
const char* const class_labels[8] = {"新馬.未勝.未出", "～500万下",      "～1000万下",     "～1600万下",
                                     "オープン",       "Ｇ３（ＪＧ３）", "Ｇ２（ＪＧ２）", "Ｇ１（ＪＧ１）"};
const char* const place_labels[11] = {"札　幌", "函　館", "福　島", "新　潟", "東　京", "中　山",
                                      "中　京", "京　都", "阪　神", "小　倉", "その他"};
const char* const pace_labels[4] = {"Ｈ", "Ｍ", "Ｓ", "不明"};
const char* const style_labels[4] = {"逃　げ", "先　行", "差　し", "追　込"};
// The trailing blanks are part of the cell text on the page. get_course_text removes them from the
// first eight labels before it aligns them. The ninth label is the row for the whole surface, not
// a distance.
const char* const band_labels[9] = {"1000～1200 ", "    ～1400 ", "    ～1600 ", "    ～1800 ", "    ～2000 ",
                                    "    ～2200 ", "    ～2400 ", "2500以上 ",   "全"};
const char* const zougen_labels[8] = {"+10Kg以上", "+5～9Kg", "+1～4Kg",   "±0Kg",
                                      "-1～4Kg",   "-5～9Kg", "-10Kg以上", "不明"};
const char* const odds_labels[11] = {"1.0～ 1.4", "　 ～ 1.9", "　 ～ 2.9", "　 ～ 4.9", "　 ～ 6.9", "　 ～ 9.9",
                                     "　 ～19.9", "　 ～39.9", "　 ～59.9", "　 ～99.9", "100.0以上"};
const char* const rote_labels[5] = {"１走", "２走", "３走", "４走", "５走"};
const char* const turf_titles[4] = {"芝　右", "芝　左", "芝　直", "芝"};
const char* const dirt_titles[4] = {"ダート右", "ダート左", "ダート直", "ダート"};

// Labels the 22 body weight rows. The rows between the two open ends are 10 kg wide: i = 1 gives
// "401～410" and i = 10 gives 391 + 100 and 400 + 100, "491～500".
std::string bataiju_label(int i) {
    if (i == 0) return "400Kg以下";
    if (i == 21) return "600Kg以上";
    char b[32];
    std::snprintf(b, sizeof b, "%d～%d", 391 + 10 * i, 400 + 10 * i);
    return b;
}

// Labels the 12 carried weight rows. Between the open ends a row is one whole kilogram: i = 1
// gives " 50Kg台" and i = 10 gives " 59Kg台".
std::string kinryo_label(int i) {
    if (i == 0) return " 50Kg未満";
    if (i == 11) return " 60Kg以上";
    return fmt(" %dKg台", 49 + i);
}

// A table without a statistics object: every row without runs.
const KTotalRow& zero_row() {
    // A static object, so the reference handed out stays valid after the call and can be bound
    // like a real row.
    static const KTotalRow z{};
    return z;
}
// rows is null when the page has no statistics object. The index is not checked, so it must lie
// within the array behind rows.
const KTotalRow& row_of(const KTotalRow* rows, int i) { return rows ? rows[i] : zero_row(); }

// A width in cells, widened for a text that would not fit in it.
int fit(int width, const Font* font, const std::string& text) {
    return std::max(width, text_cell_width(font, text.c_str()));
}
// The count and rate columns: 4 and 5 cells, or what "着外" and "100.0%"
// need in the page font.
int count_width() { return fit(4, pgothic(), "着外"); }
int rate_width() { return fit(5, pgothic(), "100.0%"); }

// The 10 widths of a statistics table with its label width.
std::array<int, 10> stat_widths(int label) {
    // One label column, four counts and five rates. At the minimum widths the nine value columns
    // take 4 * 4 + 5 * 5 = 41 cells beside the label.
    const int c = count_width(), r = rate_width();
    return {label, c, c, c, c, r, r, r, r, r};
}

// --- text blocks --------------------------------------------------------------------

// Lines of 255 blanks, written at columns, then appended without their
// trailing blanks.
class TextBlock {
public:
    // put_text_aligned gets a bare pointer without a length, so columns must be chosen to fit in
    // 255. The widest layout here, the course text, ends at 14 + 3 * 55 + 54 = 233.
    explicit TextBlock(int n) : lines_(static_cast<std::size_t>(n), std::string(255, ' ')) {}
    // The index is not checked: the block must be created with enough lines for the longest table
    // written into it.
    char* line(int i) { return lines_[static_cast<std::size_t>(i)].data(); }
    void put(int i, int column, int width, int align, const std::string& text) {
        put_text_aligned(line(i), column, width, align, text.c_str());
    }
    // Leaves the line as it is for a row without runs, unless always is set.
    void stat(int i, int base, const KTotalRow* row, bool always = false) { StatGroupText(line(i), base, row, always); }
    void captions(int i, int base) { StatGroupText(line(i), base, nullptr); }
    // Moves the lines out, so a block can be appended once. A line that is blank throughout
    // becomes an empty string and keeps its place, which preserves the gaps between stacked
    // tables.
    void append_to(std::vector<std::string>& out) {
        for (std::string& s : lines_) {
            std::size_t n = s.find_last_not_of(' ');
            s.resize(n == std::string::npos ? 0 : n + 1);
            out.push_back(std::move(s));
        }
        lines_.clear();
    }

private:
    std::vector<std::string> lines_;
};

// Removes ASCII blanks only; a trailing full-width blank stays.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A label without its leading full-width blank.
std::string without_lead_blank(const char* s) {
    std::string t = s;
    // strlen gives the byte length of the full-width blank in the encoding the strings are
    // compiled in, so the whole character goes and not a part of it. One blank is removed at most.
    if (t.rfind("　", 0) == 0) t.erase(0, std::strlen("　"));
    return t;
}

std::string fixed_text(const char* field, std::size_t n) {
    // Record fields have a fixed size and may lack a terminator, so the read stops at n characters
    // or at the first NUL, whichever comes first.
    std::string s(field, strnlen(field, n));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// The text of a code of a code class (coat colours, breeding places); a
// code the class lacks: itself (as_stored) or nothing.
std::string code_text(int cls, const std::string& code, bool as_stored) {
    if (code.empty()) return {};
    char text[64] = {};
    // A return value of 0 means the code was found. atoi turns a code that does not start with a
    // number into 0, so such a code is looked up as 0.
    if (get_ncode2val(cls, std::atoi(code.c_str()), text, sizeof text) == 0) return text;
    return as_stored ? code : std::string();
}

}  // namespace

// --- the plain rules ----------------------------------------------------------------

const char* const stat_captions[9] = {"１", "２", "３", "着外", "勝率", "連対率", "複勝率", "２着率", "３着率"};

// r is in tenths of a percent and must not be negative: 333 becomes "33.3%", 1000 becomes "100.0%"
// and 5 becomes "0.5%".
std::string stat_rate_text(int r) {
    char b[32];
    std::snprintf(b, sizeof b, "%d.%d%%", r / 10, r % 10);
    return b;
}

// Gives the nine cell texts in the order of stat_captions, so a value and its caption share an
// index. The page tables and the text output both take their numbers from here.
std::array<std::string, 9> stat_values(const KTotalRow& row) {
    std::array<std::string, 9> v;
    // The first four entries of a row are the counts for １, ２, ３ and 着外, already in caption order.
    for (int k = 0; k < 4; ++k) v[static_cast<std::size_t>(k)] = fmt("%d", row[k]);
    // Caption order 勝率, 連対率, 複勝率, ２着率, ３着率 from the row's order.
    const int rates[5] = {KTotalRow::win, KTotalRow::ren, KTotalRow::sanchak, KTotalRow::nichakt, KTotalRow::sanchakt};
    for (int k = 0; k < 5; ++k) v[static_cast<std::size_t>(4 + k)] = stat_rate_text(row[rates[k]]);
    return v;
}

// Writes one group of nine columns starting at base: the captions when row is null, otherwise the
// values. line must have room for base + 54 characters.
void StatGroupText(char* line, int base, const KTotalRow* row, bool always) {
    // Counts are 4 wide and rates 6 wide, with one blank between neighbours. The last column
    // starts at 48, so a group is 54 wide; layouts that put groups side by side need a step of at
    // least 55.
    static const int offsets[9] = {0, 5, 10, 15, 20, 27, 34, 41, 48};
    static const int widths[9] = {4, 4, 4, 4, 6, 6, 6, 6, 6};
    if (!row) {
        for (int k = 0; k < 9; ++k) put_text_aligned(line, base + offsets[k], widths[k], C, stat_captions[k]);
        return;
    }
    // A row without runs stays blank instead of showing zeros. Lists whose entries should appear
    // in any case pass always.
    if (!always && row->runs() == 0) return;
    std::array<std::string, 9> v = stat_values(*row);
    for (int k = 0; k < 9; ++k)
        put_text_aligned(line, base + offsets[k], widths[k], R, v[static_cast<std::size_t>(k)].c_str());
}

// Marks ancestors that occur more than once among the 62 boxes, leaving out the further ancestors
// behind a marked one, which would repeat merely as a consequence. Example: with the same code at
// 6 and 9, both get 1, while their parents at 14, 15, 20 and 21 are passed over. The result holds
// 0 or 1 for a position.
std::array<int, 62> pedigree_repeat_marks(const std::array<std::string, 62>& codes) {
    // Codes are compared by their first 7 characters. The empty key stands for an unknown ancestor
    // and must not match another empty one, which is why the loop below skips it.
    auto key = [&](int p) -> std::string {
        std::string c = codes[static_cast<std::size_t>(p)].substr(0, 7);
        while (!c.empty() && (c.back() == ' ' || c.back() == '\0')) c.pop_back();
        // A blank or all-zero code names no ancestor.
        if (c.size() < 7 || c == "0000000") return {};
        return c;
    };
    std::array<std::string, 62> keys;
    for (int p = 0; p < 62; ++p) keys[static_cast<std::size_t>(p)] = key(p);
    std::array<int, 62> flag{};
    // Starts at 2 because the two parents have no box before them from which a mark could be
    // inherited. The ascending order matters: the child of a box has a lower position, so its flag
    // is settled first.
    for (int p = 2; p <= 60; ++p) {
        // The boxes are numbered generation by generation: 0 and 1 are the parents, 2 to 5 the
        // grandparents, and so on. The parents of box c are therefore 2c + 2 and 2c + 3; 14 and 15
        // both lead back to 14 / 2 - 1 = 6.
        const int child = p / 2 - 1;
        if (flag[static_cast<std::size_t>(child)] != 0) {
            // 2 means "behind a marked ancestor". It replaces a 1 set by an earlier match and,
            // being non-zero, passes on to the next generation.
            flag[static_cast<std::size_t>(p)] = 2;
            continue;
        }
        const std::string& k = keys[static_cast<std::size_t>(p)];
        if (k.empty()) continue;
        bool repeated = false;
        // Looking forward is enough: a match with an earlier box was marked when that earlier box
        // was handled.
        for (int q = p + 1; q <= 61; ++q) {
            if (keys[static_cast<std::size_t>(q)] == k) {
                flag[static_cast<std::size_t>(q)] = 1;
                repeated = true;
            }
        }
        if (repeated) flag[static_cast<std::size_t>(p)] = 1;
    }
    // The 2 was needed only while the marks were passed on; callers treat a non-zero value as a
    // mark to draw.
    for (int& f : flag)
        if (f == 2) f = 0;
    return flag;
}

// The boxes of the first three generations, 2 + 4 + 8 = 14 of them, get three lines: name with
// birthplace, alphabet name, then coat and birth year. Later boxes get a single name.
std::string pedigree_box_text(int position, const std::string& name, const std::string& birthplace,
                              const std::string& alphabet, const std::string& coat, int birth_year) {
    std::string n = rtrim(name);
    // Falls back from the name to the alphabet name and then to "--", so a box of the outer
    // generations is not left empty.
    if (position >= 14) {
        if (!n.empty()) return n;
        std::string a = rtrim(alphabet);
        return a.empty() ? "--" : a;
    }
    std::string place = rtrim(birthplace);
    std::string out = n;
    if (!place.empty()) out += "(" + place + ")";
    out += "\n";
    std::string a = rtrim(alphabet);
    // An alphabet name equal to the name is not shown twice. Its line break is still written, so
    // coat and year stay on the third line.
    if (a != n) out += a;
    // A birth year of 0 means unknown and is left out.
    out += "\n　" + coat + " " + (birth_year ? std::to_string(birth_year) : std::string());
    return out;
}

// --- the window ---------------------------------------------------------------------

CSeisekiPageWnd::CSeisekiPageWnd() = default;

// The window is taken down in the destructor body, while the members of this class still exist.
CSeisekiPageWnd::~CSeisekiPageWnd() { destroy(); }

// Opens a new page with a top margin and a left indent, so the first table can follow directly.
// Returns 0 when the page could not be made.
int CSeisekiPageWnd::start_page() {
    if (!new_page(page_back, page_light, page_dark)) return 0;
    new_line();
    spacer(" ");
    new_line();
    spacer("  ");
    return 1;
}

void CSeisekiPageWnd::finish() {
    // A page built again shows at once, with its scroll bars.
    update_scroll_bars();
    // A page may be built before its window exists; then there is nothing to repaint yet.
    if (is_created()) invalidate();
}

void CSeisekiPageWnd::spacer(const char* text) { set_string(gothic(), text, sys_color(syscolor::btn_text)); }

// Makes a table and fills its top row with the title and captions. rows counts that top row, so n
// data rows need n + 1. The labels serve for measuring only; stat_row writes them later.
int CSeisekiPageWnd::stat_table(const char* title, int rows, int label_width, const std::vector<std::string>& labels) {
    int lw = fit(label_width, pgothic_bold(), title);
    // The widths are fixed when the table is made, so labels must be passed in full beforehand,
    // including second captions further down the table.
    for (const std::string& l : labels) lw = fit(lw, pgothic(), l);
    std::array<int, 10> w = stat_widths(lw);
    if (!make_table(pgothic(), rows, 10, w.data())) return 0;
    set_table_item(pgothic_bold(), white, navy, 0, 0, C, flat, title);
    for (int k = 0; k < 9; ++k) set_table_item(pgothic(), white, navy, k + 1, 0, C, flat, stat_captions[k]);
    return 1;
}

// Fills one row of the table made last. The link goes to the label cell; a link_kind of 0 is what
// callers pass for an entry without a code.
void CSeisekiPageWnd::stat_row(int row, const char* label, const KTotalRow& r, int label_align, bool always,
                               int link_kind, const std::string& link) {
    set_table_item(pgothic(), white, navy, 0, row, label_align, flat, label, link_kind, link.c_str());
    // Without runs the cells get a single blank in place of "0" and "0.0%", but they are still
    // written, so they have the white background of their neighbours.
    const bool blank = !always && r.runs() == 0;
    std::array<std::string, 9> v = stat_values(r);
    for (int k = 0; k < 9; ++k)
        set_table_item(pgothic(), black, white, k + 1, row, R, flat,
                       blank ? " " : v[static_cast<std::size_t>(k)].c_str());
}

// finish runs even when make_general failed, so the window shows what the page now holds. The
// other build methods work the same way.
int CSeisekiPageWnd::build_general(const KRaceTotal* t) {
    int r = make_general(t);
    finish();
    return r;
}

// Gives up at the first table that cannot be made and returns 0; what was added before stays on
// the page.
int CSeisekiPageWnd::make_general(const KRaceTotal* t) {
    // Remembers what was built so that get_text can later give the same content. total_ keeps the
    // pointer, not a copy, so the statistics must outlive the page or be replaced by another
    // build. This is set before drawing and so also holds after a failure.
    built_ = Build::general;
    total_ = t;
    variant_ = 0;
    if (!start_page()) return 0;
    std::vector<std::string> months;
    for (int i = 0; i < 12; ++i) months.push_back(fmt("%2d月", i + 1));
    if (!stat_table("月別", 13, 7, months)) return 0;
    for (int i = 0; i < 12; ++i)
        stat_row(i + 1, fmt("%2d月", i + 1).c_str(), row_of(t ? t->month : nullptr, i), C, false);
    spacer(" ");
    if (!stat_table("馬場", 13, 7, {std::begin(baba_labels), std::end(baba_labels)})) return 0;
    for (int i = 0; i < 12; ++i) stat_row(i + 1, baba_labels[i], t ? t->baba[i / 4][i % 4] : zero_row(), L, false);
    spacer(" ");
    if (!stat_table("クラス", 9, 11, {std::begin(class_labels), std::end(class_labels)})) return 0;
    for (int i = 0; i < 8; ++i) stat_row(i + 1, class_labels[i], row_of(t ? t->raceclass : nullptr, i), C, false);
    new_line();
    spacer("  ");
    new_line();
    spacer("  ");
    if (!stat_table("競馬場", 12, 7, {std::begin(place_labels), std::end(place_labels)})) return 0;
    for (int i = 0; i < 11; ++i) stat_row(i + 1, place_labels[i], row_of(t ? t->place : nullptr, i), C, false);
    spacer("  ");
    // Two lists share one table, so both sets of labels and the second caption count towards the
    // label width.
    std::vector<std::string> pace_style(std::begin(pace_labels), std::end(pace_labels));
    pace_style.insert(pace_style.end(), std::begin(style_labels), std::end(style_labels));
    pace_style.push_back("脚　質");
    // Row 0 is the first caption, 1 to 4 the pace, 5 stays empty, 6 is the second caption and 7 to
    // 10 the running styles: 11 rows.
    if (!stat_table("ペース", 11, 7, pace_style)) return 0;
    for (int i = 0; i < 4; ++i) stat_row(i + 1, pace_labels[i], row_of(t ? t->pace : nullptr, i), C, false);
    set_table_item(pgothic_bold(), white, navy, 0, 6, C, flat, "脚　質");
    for (int k = 0; k < 9; ++k) set_table_item(pgothic(), white, navy, k + 1, 6, C, flat, stat_captions[k]);
    for (int i = 0; i < 4; ++i) stat_row(i + 7, style_labels[i], row_of(t ? t->kyaku : nullptr, i), C, false);
    spacer(" ");
    new_line();
    return 1;
}

int CSeisekiPageWnd::build_course(const KRaceTotal* t) {
    int r = make_course(t);
    finish();
    return r;
}

int CSeisekiPageWnd::make_course(const KRaceTotal* t) {
    built_ = Build::course;
    total_ = t;
    variant_ = 0;
    if (!start_page()) return 0;
    // Worked out once for both surfaces and the 障害 row, so that the columns of the three tables
    // stand under one another.
    int course_label = fit(9, pgothic_bold(), "距　離");
    for (const char* l : band_labels) course_label = fit(course_label, pgothic(), l);
    for (int surface = 0; surface < 2; ++surface) {
        if (surface == 1) {
            spacer(" ");
            new_line();
            spacer("  ");
        }
        // One label column and four groups of nine statistics columns, 1 + 4 * 9 = 37. Group b
        // begins at column 1 + 9 * b.
        int w[37];
        w[0] = course_label;
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < 9; ++k) w[1 + 9 * b + k] = k < 4 ? count_width() : rate_width();
        // Two caption rows, the group titles above the column captions, and nine distance rows.
        if (!make_table(pgothic(), 11, 37, w)) return 0;
        const char* const* titles = surface == 0 ? turf_titles : dirt_titles;
        set_table_item(pgothic(), white, navy, 0, 0, C, flat, "");
        set_table_item(pgothic_bold(), white, navy, 0, 1, C, flat, "距　離");
        for (int b = 0; b < 4; ++b) {
            // The title spans the nine columns of its group: for b = 1 these are columns 10 to 18.
            set_table_item_ex(pgothic(), white, navy, 1 + 9 * b, 9 + 9 * b, 0, C, flat, titles[b]);
            for (int k = 0; k < 9; ++k)
                set_table_item(pgothic(), white, navy, 1 + 9 * b + k, 1, C, flat, stat_captions[k]);
        }
        for (int band = 0; band < 9; ++band) {
            const int row = band + 2;
            set_table_item(pgothic(), white, navy, 0, row, band == 8 ? C : R, flat, band_labels[band]);
            for (int b = 0; b < 4; ++b) {
                const KTotalRow& r = t ? (surface == 0 ? t->turf[b][band] : t->dirt[b][band]) : zero_row();
                const bool blank = r.runs() == 0;
                std::array<std::string, 9> v = stat_values(r);
                for (int k = 0; k < 9; ++k)
                    set_table_item(pgothic(), black, white, 1 + 9 * b + k, row, R, flat,
                                   blank ? " " : v[static_cast<std::size_t>(k)].c_str());
            }
        }
    }
    new_line();
    spacer("  ");
    // Under the first block of the table above.
    std::array<int, 10> w = stat_widths(course_label);
    // A single row without captions of its own. It relies on the same widths as the first group
    // above, whose captions apply to it as well.
    if (!make_table(pgothic(), 1, 10, w.data())) return 0;
    stat_row(0, "障害", t ? t->jump[0] : zero_row(), C, false);
    new_line();
    return 1;
}

int CSeisekiPageWnd::build_body(const KRaceTotal* t, int flag) {
    int r = make_body(t, flag);
    finish();
    return r;
}

// flag selects the third table, jockeys when non-zero and stables when zero. It is kept in
// variant_ so that get_text makes the same choice.
int CSeisekiPageWnd::make_body(const KRaceTotal* t, int flag) {
    built_ = Build::body;
    total_ = t;
    variant_ = flag;
    if (!start_page()) return 0;
    std::vector<std::string> weights;
    for (int i = 0; i < 22; ++i) weights.push_back(bataiju_label(i));
    if (!stat_table("馬体重", 23, 9, weights)) return 0;
    for (int i = 0; i < 22; ++i)
        stat_row(i + 1, bataiju_label(i).c_str(), row_of(t ? t->bataiju : nullptr, i), C, false);
    spacer(" ");
    std::vector<std::string> changes(std::begin(zougen_labels), std::end(zougen_labels));
    changes.push_back("斤量");
    for (int i = 0; i < 12; ++i) changes.push_back(kinryo_label(i));
    // Rows 1 to 8 hold the changes, 9 stays empty, 10 is the caption for the carried weight and 11
    // to 22 its rows, 23 in total like the body weight table.
    if (!stat_table("体重増減", 23, 8, changes)) return 0;
    for (int i = 0; i < 8; ++i) stat_row(i + 1, zougen_labels[i], row_of(t ? t->zougen : nullptr, i), C, false);
    set_table_item(pgothic_bold(), white, navy, 0, 10, C, flat, "斤量");
    for (int k = 0; k < 9; ++k) set_table_item(pgothic(), white, navy, k + 1, 10, C, flat, stat_captions[k]);
    for (int i = 0; i < 12; ++i)
        stat_row(i + 11, kinryo_label(i).c_str(), row_of(t ? t->kinryo : nullptr, i), L, false);
    spacer(" ");
    const KJSTotal* list = t ? (flag ? t->jockey : t->stable) : nullptr;
    // The count is held to 0 to 21 before it sizes the table and the loops. With no statistics it
    // is 0, so the null list is not read.
    const int n = t ? std::clamp(flag ? t->jockeycnt : t->stablecnt, 0, 21) : 0;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(list[i].name);
    if (!stat_table(flag ? "騎手" : "厩舎", n + 1, 8, names)) return 0;
    for (int i = 0; i < n; ++i) {
        const KJSTotal& e = list[i];
        // A listed name is shown with zeros even if its row has no runs. The name becomes a link
        // only if the entry has a code.
        stat_row(i + 1, e.name.c_str(), e.row, C, true, e.code.empty() ? 0 : (flag ? PLK_JOCKEY : PLK_STABLE), e.code);
    }
    spacer(" ");
    new_line();
    return 1;
}

int CSeisekiPageWnd::build_draw(const KRaceTotal* t, int type) {
    int r = make_draw(t, type);
    finish();
    return r;
}

// type adds a third table: 1 the jockeys from prevjockey, 2 the five rows of rote. Other values
// give the first two tables alone.
int CSeisekiPageWnd::make_draw(const KRaceTotal* t, int type) {
    built_ = Build::draw;
    total_ = t;
    variant_ = type;
    if (!start_page()) return 0;
    std::vector<std::string> numbers = {"馬番"};
    for (int i = 0; i < 18; ++i) numbers.push_back(fmt("%d", i + 1));
    // Rows 1 to 8 are the brackets, 9 stays empty, 10 is the second caption and 11 to 28 the 18
    // horse numbers.
    if (!stat_table("枠番", 29, 7, numbers)) return 0;
    for (int i = 0; i < 8; ++i)
        stat_row(i + 1, fmt("%d", i + 1).c_str(), row_of(t ? t->wakuban : nullptr, i), C, false);
    set_table_item(pgothic_bold(), white, navy, 0, 10, C, flat, "馬番");
    for (int k = 0; k < 9; ++k) set_table_item(pgothic(), white, navy, k + 1, 10, C, flat, stat_captions[k]);
    for (int i = 0; i < 18; ++i)
        stat_row(i + 11, fmt("%d", i + 1).c_str(), row_of(t ? t->umaban : nullptr, i), C, false);
    spacer(" ");
    std::vector<std::string> favourites(std::begin(odds_labels), std::end(odds_labels));
    favourites.push_back("11以下");
    favourites.push_back("オッズ");
    // Rows 1 to 11 are the favourites, 12 stays empty, 13 is the odds caption and 14 to 24 the
    // odds rows.
    if (!stat_table("人気", 25, 7, favourites)) return 0;
    // The temporary string from fmt lives until the end of the full statement, so its c_str()
    // stays valid during the call. Do not store that pointer in a variable.
    for (int i = 0; i < 11; ++i)
        stat_row(i + 1, i < 10 ? fmt("%d", i + 1).c_str() : "11以下", row_of(t ? t->ninki : nullptr, i), C, false);
    set_table_item(pgothic_bold(), white, navy, 0, 13, C, flat, "オッズ");
    for (int k = 0; k < 9; ++k) set_table_item(pgothic(), white, navy, k + 1, 13, C, flat, stat_captions[k]);
    for (int i = 0; i < 11; ++i) stat_row(i + 14, odds_labels[i], row_of(t ? t->odds : nullptr, i), C, false);
    if (type == 1) {
        spacer(" ");
        const int n = t ? std::clamp(t->prevjockeycnt, 0, 41) : 0;
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) names.push_back(t->prevjockey[i].name);
        if (!stat_table("騎手", n + 1, 8, names)) return 0;
        for (int i = 0; i < n; ++i) {
            const KJSTotal& e = t->prevjockey[i];
            stat_row(i + 1, e.name.c_str(), e.row, C, true, e.code.empty() ? 0 : PLK_JOCKEY, e.code);
        }
    } else if (type == 2) {
        spacer(" ");
        if (!stat_table("走数", 6, 8, {std::begin(rote_labels), std::end(rote_labels)})) return 0;
        for (int i = 0; i < 5; ++i) stat_row(i + 1, rote_labels[i], row_of(t ? t->rote : nullptr, i), C, true);
    }
    spacer(" ");
    new_line();
    return 1;
}

int CSeisekiPageWnd::build_pedigree(const std::string& horse_code) {
    int r = make_pedigree(horse_code);
    finish();
    return r;
}

// Fetches the record for the horse, draws it and releases it again. Returns 0 for an empty code or
// a horse without a record, and clears the old marks first so they cannot outlast the page they
// belonged to.
int CSeisekiPageWnd::make_pedigree(const std::string& horse_code) {
    built_ = Build::pedigree;
    total_ = nullptr;
    code_ = horse_code;
    marks_ = {};
    void* recs = horse_code.empty() ? nullptr : get_ped5r2code(horse_code.c_str());
    if (!recs || get_rec_size(recs) == 0) {
        release_data(recs);
        // No pedigree: an empty page in place of the old one.
        new_page(page_back, page_back, page_back);
        return 0;
    }
    // The record is released after drawing, because build_pedigree_from reads straight from it.
    int r = build_pedigree_from(*static_cast<const _tagPED5REC*>(recs));
    release_data(recs);
    return r;
}

// Draws the record without calling finish; build_pedigree does that after it.
int CSeisekiPageWnd::build_pedigree_from(const _tagPED5REC& rec) {
    std::array<std::string, 62> codes;
    for (int p = 0; p < 62; ++p)
        codes[static_cast<std::size_t>(p)] = fixed_text(rec.BOX[p].UMACD, sizeof rec.BOX[p].UMACD);
    // The marks depend on the whole set of 62 codes, so they are worked out before the first box
    // is drawn.
    marks_ = pedigree_repeat_marks(codes);
    if (!new_page(page_back, page_back, page_back)) return 0;
    new_line();
    spacer(" ");
    new_line();
    // The field is taken at its full size because it need not end with a terminator.
    set_string(pgothic(), ("ファミリーナンバー　" + std::string(rec.FAMILYNO, sizeof rec.FAMILYNO)).c_str(), black);
    new_line();
    if (!make_pedigree5_table(pgothic())) return 0;
    for (int p = 0; p < 62; ++p) {
        const Ped5Box& b = rec.BOX[p];
        // A blank year field becomes 0 through atoi, and pedigree_box_text then omits the year.
        std::string year = fixed_text(b.SEINEN, sizeof b.SEINEN);
        std::string text = pedigree_box_text(
            p, fixed_text(b.KBAMEI, sizeof b.KBAMEI),
            code_text(code_breed, fixed_text(b.SANCHI, sizeof b.SANCHI), true), fixed_text(b.EBAMEI, sizeof b.EBAMEI),
            code_text(code_hcolor, fixed_text(b.KEIROCD, sizeof b.KEIROCD), false), std::atoi(year.c_str()));
        // Repeated ancestors are written in red. The background alternates within a pair of
        // parents: even positions are white, odd ones pink.
        set_pedigree5_table_item(pgothic(), marks_[static_cast<std::size_t>(p)] ? red : black, p % 2 ? pink : white, p,
                                 text.c_str());
    }
    new_line();
    spacer(" ");
    new_line();
    return 1;
}

// --- the texts ----------------------------------------------------------------------

int CSeisekiPageWnd::get_general_text(const KRaceTotal* t, std::vector<std::string>& lines) {
    // Three tables side by side. A group is 54 wide, so the first ends before column 64 and the
    // next label can start at 66. Without statistics the captions and labels are still written.
    TextBlock a(13);
    a.put(0, 4, 6, C, "月別");
    a.captions(0, 10);
    a.put(0, 66, 7, L, "馬場");
    a.captions(0, 73);
    a.put(0, 129, 15, C, "クラス");
    a.captions(0, 144);
    for (int i = 0; i < 12; ++i) {
        a.put(i + 1, 4, 6, C, fmt("%2d月", i + 1));
        if (t) a.stat(i + 1, 10, &t->month[i]);
        a.put(i + 1, 66, 7, L, without_lead_blank(baba_labels[i]));
        if (t) a.stat(i + 1, 73, &t->baba[i / 4][i % 4]);
    }
    for (int i = 0; i < 8; ++i) {
        a.put(i + 1, 129, 14, C, class_labels[i]);
        if (t) a.stat(i + 1, 144, &t->raceclass[i]);
    }
    a.append_to(lines);
    lines.emplace_back();
    TextBlock b(12);
    b.put(0, 4, 6, C, "競馬場");
    b.captions(0, 10);
    for (int i = 0; i < 11; ++i) {
        b.put(i + 1, 4, 6, C, place_labels[i]);
        if (t) b.stat(i + 1, 10, &t->place[i]);
    }
    b.put(0, 66, 7, L, "ペース");
    b.captions(0, 73);
    for (int i = 0; i < 4; ++i) {
        b.put(i + 1, 66, 7, L, pace_labels[i]);
        if (t) b.stat(i + 1, 73, &t->pace[i]);
    }
    b.put(6, 66, 7, L, "脚　質");
    b.captions(6, 73);
    for (int i = 0; i < 4; ++i) {
        b.put(i + 7, 66, 7, L, style_labels[i]);
        if (t) b.stat(i + 7, 73, &t->kyaku[i]);
    }
    b.append_to(lines);
    // The size of the whole vector, including lines that were there before the call, not the
    // number added here.
    return static_cast<int>(lines.size());
}

// Adds 25 lines: two blocks of 11, an empty line between them, another empty line and the 障害 row.
int CSeisekiPageWnd::get_course_text(const KRaceTotal* t, std::vector<std::string>& lines) {
    for (int surface = 0; surface < 2; ++surface) {
        if (surface == 1) lines.emplace_back();
        TextBlock a(11);
        const char* const* titles = surface == 0 ? turf_titles : dirt_titles;
        a.put(1, 4, 10, C, "距　離");
        for (int b = 0; b < 4; ++b) {
            // The step of 55 is the group width of 54 plus one blank: the groups start at 14, 69,
            // 124 and 179.
            a.put(0, 14 + 55 * b, 55, C, titles[b]);
            a.captions(1, 14 + 55 * b);
        }
        for (int band = 0; band < 9; ++band) {
            const int line = band + 2;
            // The total label is centred. The others lose their trailing blanks first, as those
            // would push the text away from the right edge.
            if (band == 8) a.put(line, 4, 10, C, band_labels[band]);
            else a.put(line, 4, 10, R, rtrim(band_labels[band]));
            if (!t) continue;
            for (int b = 0; b < 4; ++b) a.stat(line, 14 + 55 * b, surface == 0 ? &t->turf[b][band] : &t->dirt[b][band]);
        }
        a.append_to(lines);
    }
    lines.emplace_back();
    TextBlock j(1);
    j.put(0, 4, 10, C, "障害");
    if (t) j.stat(0, 14, &t->jump[0]);
    j.append_to(lines);
    return static_cast<int>(lines.size());
}

int CSeisekiPageWnd::get_body_text(const KRaceTotal* t, int flag, std::vector<std::string>& lines) {
    TextBlock a(23);
    a.put(0, 4, 9, C, "馬体重");
    a.captions(0, 14);
    for (int i = 0; i < 22; ++i) {
        a.put(i + 1, 4, 10, L, bataiju_label(i));
        if (t) a.stat(i + 1, 14, &t->bataiju[i]);
    }
    a.put(0, 70, 10, C, "体重増減");
    a.captions(0, 80);
    for (int i = 0; i < 8; ++i) {
        a.put(i + 1, 70, 10, C, zougen_labels[i]);
        if (t) a.stat(i + 1, 80, &t->zougen[i]);
    }
    a.put(10, 70, 10, C, "斤量");
    a.captions(10, 80);
    for (int i = 0; i < 12; ++i) {
        a.put(i + 11, 70, 10, L, kinryo_label(i));
        if (t) a.stat(i + 11, 80, &t->kinryo[i]);
    }
    a.put(0, 136, 8, L, flag ? "騎手" : "厩舎");
    a.captions(0, 144);
    const int n = t ? std::clamp(flag ? t->jockeycnt : t->stablecnt, 0, 21) : 0;
    for (int i = 0; i < n; ++i) {
        const KJSTotal& e = flag ? t->jockey[i] : t->stable[i];
        a.put(i + 1, 136, 8, L, e.name);
        a.stat(i + 1, 144, &e.row, true);
    }
    a.append_to(lines);
    return static_cast<int>(lines.size());
}

int CSeisekiPageWnd::get_draw_text(const KRaceTotal* t, int type, std::vector<std::string>& lines) {
    const int n = type == 1 && t ? std::clamp(t->prevjockeycnt, 0, 41) : 0;
    TextBlock a(std::max(29, n + 1));
    a.put(0, 4, 4, C, "枠番");
    a.captions(0, 8);
    for (int i = 0; i < 8; ++i) {
        a.put(i + 1, 4, 4, C, fmt("%2d", i + 1));
        if (t) a.stat(i + 1, 8, &t->wakuban[i]);
    }
    a.put(10, 4, 4, C, "馬番");
    a.captions(10, 8);
    for (int i = 0; i < 18; ++i) {
        a.put(i + 11, 4, 4, C, fmt("%2d", i + 1));
        if (t) a.stat(i + 11, 8, &t->umaban[i]);
    }
    a.put(0, 64, 10, C, "人気");
    a.captions(0, 74);
    for (int i = 0; i < 11; ++i) {
        // The four blanks take the place of 以下 in the last label, so the numbers line up above its
        // 11 instead of at the right edge.
        a.put(i + 1, 64, 10, R, i < 10 ? fmt("%2d    ", i + 1) : std::string("11以下"));
        if (t) a.stat(i + 1, 74, &t->ninki[i]);
    }
    a.put(13, 64, 10, C, "オッズ");
    a.captions(13, 74);
    for (int i = 0; i < 11; ++i) {
        a.put(i + 14, 64, 10, R, odds_labels[i]);
        if (t) a.stat(i + 14, 74, &t->odds[i]);
    }
    if (type == 1) {
        a.put(0, 136, 8, C, "乗替");
        a.captions(0, 144);
        for (int i = 0; i < n; ++i) {
            a.put(i + 1, 136, 8, L, t->prevjockey[i].name);
            a.stat(i + 1, 144, &t->prevjockey[i].row, true);
        }
    } else if (type == 2) {
        a.put(0, 136, 8, L, "走数");
        a.captions(0, 144);
        for (int i = 0; i < 5; ++i) {
            a.put(i + 1, 136, 8, C, rote_labels[i]);
            // This table shows zeros even without statistics, as it does on the page, while the
            // tables to its left then stay blank.
            a.stat(i + 1, 144, t ? &t->rote[i] : &zero_row(), true);
        }
    }
    a.append_to(lines);
    return static_cast<int>(lines.size());
}

// Draws three generations as a 13-line chart with rules of dashes. With no pedigree it adds
// nothing and returns the current number of lines.
int CSeisekiPageWnd::get_pedigree_text(KBlood* blood, std::vector<std::string>& lines) {
    if (!blood || !blood->exist()) return static_cast<int>(lines.size());
    // Generations stand at columns 4, 44 and 84, 40 characters each, so the chart ends at 124,
    // within the 139 of a line.
    std::vector<std::string> block(13, std::string(139, ' '));
    auto put = [&](int line, int column, const std::string& text) {
        put_text_aligned(block[static_cast<std::size_t>(line)].data(), column, 40, L, text.c_str());
    };
    auto rule = [&](int line, int column, int n) {
        std::fill_n(block[static_cast<std::size_t>(line)].begin() + column, n, '-');
    };
    rule(0, 4, 120);
    rule(6, 4, 120);
    rule(12, 4, 120);
    for (int k = 0; k < 2; ++k) {
        const KBloodFM& p = blood->parent[k];
        const int top = k == 0 ? 1 : 7;
        put(top, 4, p.name);
        put(top + 1, 4, p.ename);
        put(top + 2, 4, p.birthyear + " " + p.color);
    }
    put(1, 44, blood->ancestor[0]);
    put(4, 44, blood->ancestor[1]);
    put(7, 44, blood->ancestor[2]);
    put(10, 44, blood->ancestor[3]);
    rule(3, 44, 80);
    rule(9, 44, 80);
    static const int great_lines[8] = {1, 2, 4, 5, 7, 8, 10, 11};
    for (int i = 0; i < 8; ++i) put(great_lines[i], 84, blood->ancestor[4 + i]);
    for (std::string& s : block) {
        std::size_t n = s.find_last_not_of(' ');
        s.resize(n == std::string::npos ? 0 : n + 1);
        lines.push_back(std::move(s));
    }
    return static_cast<int>(lines.size());
}

// Gives the text of the page built last, from the kind, statistics and variant that its make
// method stored. Before a first build it adds nothing.
int CSeisekiPageWnd::get_text(std::vector<std::string>& lines) {
    switch (built_) {
    case Build::general: return get_general_text(total_, lines);
    case Build::course: return get_course_text(total_, lines);
    case Build::body: return get_body_text(total_, variant_, lines);
    case Build::draw: return get_draw_text(total_, variant_, lines);
    case Build::pedigree: {
        // A pedigree object that has been set is used as it is; otherwise one is loaded from the
        // database by the code of the page.
        if (blood_) return get_pedigree_text(blood_, lines);
        DeskProgram* p = desk();
        if (!p || code_.empty()) return static_cast<int>(lines.size());
        std::string code = code_;
        // Lives for this call only, which is enough because the lines receive their own copies of
        // the text.
        KBlood blood(&p->m_db, code);
        return get_pedigree_text(&blood, lines);
    }
    default: return static_cast<int>(lines.size());
    }
}

}  // namespace tfdesk
