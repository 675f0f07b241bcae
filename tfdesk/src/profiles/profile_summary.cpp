// The summaries of the profile windows: the pages above their tabs and
// the same values as print lines. Every value is a member of the profile
// object; names are arguments of the lines, never part of a format.
#include <algorithm>
#include <cstdio>

#include "tfcore/KHorse.h"
#include "tfcore/KJockey.h"
#include "tfcore/KSire.h"
#include "tfcore/KStable.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/profiles/profiles.h"

namespace tfdesk {

using namespace ui;

namespace {

// Builds the head of a horse, jockey, stable or sire profile in two forms: tables on a CPageView
// and padded text lines for printing. The fill functions start a page, put one Table after another
// on it and return 0 at the first failure or 1 at the end. The line functions append to the
// caller's vector. Jockey and stable share person_tables and person_lines, which get pointers into
// the text array, so a changed index there must be changed for page and lines alike.
constexpr Color page_back = rgb(128, 186, 252), white = rgb(255, 255, 255), navy = rgb(20, 47, 126),
                pale = rgb(224, 240, 251), black = rgb(0, 0, 0);

// Null when there is no desk program or the font is not loaded; gfont behaves the same.
const Font* pfont() {
    DeskProgram* p = desk();
    return p ? p->m_fontPGothic9.get() : nullptr;
}
const Font* gfont() {
    DeskProgram* p = desk();
    return p ? p->m_fontGothic9.get() : nullptr;
}

// Measured in the font of pfont, the default of Table, so the result suits cells put without
// another font.
int width_of(const std::string& text) { return text_cell_width(pfont(), text.c_str()); }
// A given width, widened to a text that would not fit in it.
int fit(int width, const std::string& text) { return std::max(width, width_of(text)); }

// The cells of one table; a single blank stands for an empty text.
struct Table {
    // Failure is remembered in ok: after the first failed call put does nothing, so callers fill
    // the whole table and test once. set_table_item names no table, so finish one Table before
    // making the next.
    CPageView& v;
    bool ok = true;
    Table(CPageView& view, int rows, int cols, const int* widths, const Font* font = pfont()) : v(view) {
        ok = v.make_table(font, rows, cols, widths) != 0;
    }
    // The column comes before the row, while the constructor takes rows before columns. A
    // link_kind of 0 makes a cell without a link.
    void put(int col, int row, const std::string& t, Color text, Color back, int align = 0, const Font* font = pfont(),
             int link_kind = 0, const std::string& link = {}) {
        if (!ok) return;
        const char* s = t.empty() ? " " : t.c_str();
        if (!v.set_table_item(font, text, back, col, row, align, 2, s, link_kind, link.c_str())) ok = false;
    }
    // Title cells are always in row 0, so this suits tables of a single row.
    void title(int col, const std::string& t) { put(col, 0, t, black, pale); }
    void label(int col, int row, const std::string& t, const Font* font = pfont()) {
        put(col, row, t, white, navy, 0, font);
    }
    void value(int col, int row, const std::string& t, int align = 0, const Font* font = pfont()) {
        put(col, row, t, black, white, align, font);
    }
};

// The font is a parameter because the blank is set in it; the result is tested like those of the
// other page calls.
int blank_line(CPageView& v, const Font* font) { return v.set_string(font, " ", black); }

// The horse's name as the title shows it: its mark, a blank and the name.
std::string horse_name_text(const KHorse& h) { return h.text[10].empty() ? h.text[1] : h.text[10] + " " + h.text[1]; }

}  // namespace

// Counts bytes, not characters, and never shortens: "ab" to width 4 gives "ab  ", while a longer
// text comes back whole. Columns line up only if the width is at least the longest text's size,
// which is why the line functions take a maximum first.
std::string pad_right(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}
// Puts the blanks in front, for figures: "12.5" to width 7 gets three blanks.
std::string pad_left(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Shared by the page and the print line, so both show the same text. The third part is added on an
// exact match of text[6] only.
std::string jockey_affiliation(const KJockey& j) {
    std::string t = j.text[25] + j.text[7];
    if (j.text[6] == "00000") t += j.text[5];
    return t;
}

// Kind 2 prints the value as a year. Otherwise it is a number of months: 6 gives "過去 6ヶ月" and 24
// gives "過去２年", or "過去24ヶ月" when months_only is set. Note that 12 reads "過去１年" in both cases,
// since its test does not look at months_only.
std::string period_print_text(int kind, int value, bool months_only) {
    char b[64];
    if (kind == 2) {
        std::snprintf(b, sizeof b, "  %d年", value);
        return b;
    }
    if (value == 12) return "過去１年";
    if (!months_only && value == 24) return "過去２年";
    if (!months_only && value == 36) return "過去３年";
    std::snprintf(b, sizeof b, "過去%2dヶ月", value);
    return b;
}

// --- the horse -----------------------------------------------------------------------

int horse_summary_lines(KHorse& h, std::vector<std::string>& lines) {
    // The texts are addressed by position in h.text; fill_horse_summary uses the same positions
    // for the same labels.
    const std::string* t = h.text;
    const std::string name = horse_name_text(h);
    const std::string affiliation = t[29] + t[5], father = t[14] + t[30];
    lines.push_back("競走馬");
    lines.push_back(" ");
    lines.push_back("  " + name + " " + t[2] + t[3] + " " + t[8] + " " + t[6]);
    lines.push_back(" ");
    // Each middle column is as wide as its longest text, but at least 20 bytes. A text of 26 bytes
    // thus moves the next column on all four lines instead of on its own line.
    std::size_t w1 = std::max<std::size_t>({20, affiliation.size(), t[7].size(), t[12].size(), t[11].size()});
    std::size_t w2 = std::max<std::size_t>({20, father.size(), t[15].size(), t[16].size(), t[17].size()});
    const char* left[4] = {"  所属  : ", "  馬主  : ", "  生産地: ", "  生産者: "};
    const char* mid[4] = {"  父馬  : ", "  母馬  : ", "  母父馬: ", "  母母馬: "};
    const char* right[4] = {"  平地重: ", "  平地ダ: ", "  障害重: ", "  障害ダ: "};
    // The four arrays run in parallel with the labels above; entry i of each makes up line i.
    // Pointers avoid copying, so affiliation and father must outlive the loop.
    const std::string* first[4] = {&affiliation, &t[7], &t[12], &t[11]};
    const std::string* second[4] = {&father, &t[15], &t[16], &t[17]};
    for (int i = 0; i < 4; ++i)
        lines.push_back(left[i] + pad_right(*first[i], w1) + mid[i] + pad_right(*second[i], w2) + right[i] + t[31 + i]);
    lines.push_back(" ");
    // Entry 20 comes last on purpose: the labels follow this order, and the page's prize table
    // lists the same sequence.
    const std::string* prizes[5] = {&t[18], &t[19], &t[21], &t[22], &t[20]};
    std::size_t w = 14;
    for (const std::string* p : prizes) w = std::max(w, p->size());
    lines.push_back("  本賞金      : " + pad_left(*prizes[0], w) + "  着度数: " + t[26]);
    lines.push_back("  獲得賞金    : " + pad_left(*prizes[1], w) + "  勝率  : " + pad_left(t[23], 7));
    lines.push_back("  障害本賞金  : " + pad_left(*prizes[2], w) + "  連対率: " + pad_left(t[24], 7));
    lines.push_back("  障害獲得賞金: " + pad_left(*prizes[3], w) + "  複勝率: " + pad_left(t[25], 7));
    lines.push_back("  付加賞      : " + pad_left(*prizes[4], w));
    lines.push_back(" ");
    // This is the size of the whole vector, so it includes lines the caller had in it before.
    return static_cast<int>(lines.size());
}

// The order of calls is the layout: page, title, update, marks, then the detail tables. On failure
// it returns at once and leaves what is already on the page.
int fill_horse_summary(CPageView& v, KHorse& h) {
    const std::string* t = h.text;
    const Font* p = pfont();
    const Font* g = gfont();
    if (!v.new_page(page_back, white, navy) || !v.new_line()) return 0;
    const std::string name = horse_name_text(h);
    {
        // The name column follows its text plus one; the others have a minimum and grow when the
        // text is wider.
        const int widths[4] = {width_of(name) + 1, fit(6, t[2] + t[3]), fit(16, t[6]), fit(4, t[8])};
        Table a(v, 1, 4, widths);
        a.title(0, name);
        a.title(1, t[2] + t[3]);
        a.title(2, t[6]);
        a.title(3, t[8]);
        if (!a.ok) return 0;
    }
    {
        const int widths[1] = {fit(16, h.update)};
        Table u(v, 1, 1, widths);
        u.title(0, h.update);
        if (!u.ok) return 0;
    }
    if (!blank_line(v, g)) return 0;
    {
        // Label and mark alternate, so pair i takes columns 2i and 2i + 1; the last pair uses 6
        // and 7.
        const int widths[8] = {6, 2, 6, 2, 6, 2, 6, 2};
        Table a(v, 1, 8, widths);
        const char* labels[4] = {"平地重", "平地ダ", "障害重", "障害ダ"};
        for (int i = 0; i < 4; ++i) {
            a.label(2 * i, 0, labels[i]);
            a.value(2 * i + 1, 0, t[31 + i], 1);
        }
        if (!a.ok) return 0;
    }
    // Evaluation stops at the first call that fails, and the calls must stay in this order as each
    // adds to the page.
    if (!v.new_line() || !blank_line(v, g) || !v.new_line()) return 0;
    {
        const std::string affiliation = t[29] + t[5];
        const std::string* values[4] = {&affiliation, &t[7], &t[12], &t[11]};
        int w = 16;
        // The value column is widened to the longest of the four texts, 16 at least, since one
        // width serves all rows.
        for (const std::string* s : values) w = std::max(w, width_of(*s));
        const int widths[2] = {8, w};
        Table a(v, 4, 2, widths);
        const char* labels[4] = {"所属", "馬主", "生産地", "生産者"};
        for (int r = 0; r < 4; ++r) a.label(0, r, labels[r]);
        // The first row is put by hand because it carries a link: the cell shows the affiliation,
        // while the link holds the stable code in t[4]. The loop below therefore starts at 1;
        // starting at 0 would write the cell again without its link.
        a.put(1, 0, affiliation, black, white, 0, p, PLK_STABLE, t[4]);
        for (int r = 1; r < 4; ++r) a.value(1, r, *values[r]);
        if (!a.ok || !blank_line(v, p)) return 0;
    }
    {
        const std::string father = t[14] + t[30];
        const std::string* values[4] = {&father, &t[15], &t[16], &t[17]};
        int w = 16;
        for (const std::string* s : values) w = std::max(w, width_of(*s));
        const int widths[2] = {8, w};
        Table a(v, 4, 2, widths);
        const char* labels[4] = {"父馬", "母馬", "母父馬", "母母馬"};
        for (int r = 0; r < 4; ++r) a.label(0, r, labels[r]);
        // The cell shows the composed name, but the link carries t[13].
        a.put(1, 0, father, black, white, 0, p, PLK_SIRE, t[13]);
        // The dam's link carries her code (the router finds her offspring
        // and her whole name by it): a link holds 19 bytes, and a longer
        // name was cut and searched cut. Without a code, a name that fits.
        const std::string& dam = t[35];
        // The code must be seven characters, all digits. Failing that, the name is linked if it is
        // shorter than the link's buffer, which leaves room for the terminator. A name too long
        // for that is still shown, but as a plain cell.
        if (dam.size() == 7 && dam.find_first_not_of("0123456789") == std::string::npos && dam != "0000000")
            a.put(1, 1, t[15], black, white, 0, p, PLK_DAM, dam);
        else if (t[15].size() < sizeof(PageLink::data))
            a.put(1, 1, t[15], black, white, 0, p, PLK_DAM, t[15]);
        else
            a.value(1, 1, t[15]);
        a.value(1, 2, t[16]);
        a.value(1, 3, t[17]);
        if (!a.ok || !blank_line(v, p)) return 0;
    }
    {
        // Fixed widths: unlike the tables before, these value columns do not grow with their
        // texts.
        const int widths[2] = {10, 16};
        Table a(v, 5, 2, widths);
        const char* labels[5] = {"本賞金", "獲得賞金", "障害本賞金", "障害獲得賞金", "付加賞"};
        const std::string* values[5] = {&t[18], &t[19], &t[21], &t[22], &t[20]};
        for (int r = 0; r < 5; ++r) {
            a.label(0, r, labels[r]);
            a.value(1, r, *values[r], 2);
        }
        if (!a.ok) return 0;
    }
    {
        const int widths[2] = {10, 15};
        Table a(v, 4, 2, widths);
        const char* labels[4] = {"着度数", "勝率", "連対率", "複勝率"};
        const std::string* values[4] = {&t[26], &t[23], &t[24], &t[25]};
        for (int r = 0; r < 4; ++r) {
            a.label(0, r, labels[r]);
            // The counts in row 0 are drawn with gfont, the three ratios below with pfont.
            a.value(1, r, *values[r], 2, r == 0 ? g : p);
        }
        if (!a.ok) return 0;
    }
    return v.new_line() ? 1 : 0;
}

// --- the jockey and the stable ---------------------------------------------------------

namespace {

// The tables 5 to 8 of a person's page, from its prizes (four), place
// counts (four) and ratios (six) in the text array.
int person_tables(CPageView& v, const std::string* prize, const std::string* count, const std::string* ratio) {
    // The caller's pointers must lead to at least 4 prizes, 4 counts and 6 ratios, as nothing here
    // checks the length.
    const Font* g = gfont();
    {
        const int widths[2] = {15, 15};
        Table a(v, 4, 2, widths);
        const char* labels[4] = {" 本年度平地本賞金", " 本年度平地付加賞", " 本年度障害本賞金", " 本年度障害付加賞"};
        for (int r = 0; r < 4; ++r) {
            a.label(0, r, labels[r]);
            a.value(1, r, prize[r], 2);
        }
        if (!a.ok) return 0;
    }
    {
        const int widths[2] = {18, 26};
        Table a(v, 4, 2, widths);
        const char* labels[4] = {" 本年度平地通算着度数", " 本年度障害通算着度数", " 累計平地通算着度数",
                                 " 累計障害通算着度数"};
        for (int r = 0; r < 4; ++r) {
            a.label(0, r, labels[r]);
            a.value(1, r, count[r], 2, g);
        }
        if (!a.ok) return 0;
    }
    const char* labels[2][3] = {{"本年度勝率", "本年度連対率", "本年度複勝率"}, {"累計勝率", "累計連対率", "累計複勝率"}};
    // The six ratios are split in threes: k = 0 takes entries 0 to 2 for this year, k = 1 takes 3
    // to 5 for the career.
    for (int k = 0; k < 2; ++k) {
        const int widths[2] = {10, 7};
        Table a(v, 3, 2, widths);
        for (int r = 0; r < 3; ++r) {
            a.label(0, r, labels[k][r]);
            a.value(1, r, ratio[3 * k + r], 2, g);
        }
        if (!a.ok) return 0;
    }
    return v.new_line() ? 1 : 0;
}

// The four lines of a person's figures, column by column.
void person_lines(const std::string* prize, const std::string* count, const std::string* ratio,
                  std::vector<std::string>& lines) {
    const char* prize_labels[4] = {"  本年度平地本賞金:", "  本年度平地付加賞:", "  本年度障害本賞金:",
                                   "  本年度障害付加賞:"};
    const char* count_labels[4] = {"  本年度平地通算着度数:", "  本年度障害通算着度数:", "  累計平地通算着度数  :",
                                   "  累計障害通算着度数  :"};
    const char* year_labels[3] = {"  本年度勝率  :", "  本年度連対率:", "  本年度複勝率:"};
    const char* career_labels[3] = {"  累計勝率  :", "  累計連対率:", "  累計複勝率:"};
    // There are four prizes and counts but three ratios of each kind, so the last line ends after
    // the counts. Line r = 1 takes ratio[1] for the year and ratio[4] for the career.
    for (int r = 0; r < 4; ++r) {
        // The paddings of 16 and 30 are minimums; a longer text pushes the rest of its line to the
        // right.
        std::string l = prize_labels[r] + pad_left(prize[r], 16) + count_labels[r] + pad_left(count[r], 30);
        if (r < 3) l += year_labels[r] + pad_left(ratio[r], 8) + career_labels[r] + pad_left(ratio[3 + r], 8);
        lines.push_back(l);
    }
}

// An empty year gives an empty text, so the label never stands alone.
std::string licence_text(const std::string& year) { return year.empty() ? std::string() : "初免許年 " + year; }

}  // namespace

// Empty fields still leave their separating blanks in the title line. The result counts the whole
// vector, not just the lines added here.
int jockey_summary_lines(KJockey& j, std::vector<std::string>& lines) {
    const std::string* t = j.text;
    lines.push_back("騎手");
    lines.push_back(" ");
    lines.push_back("  " + t[3] + "（" + t[1] + "）" + t[4] + " " + t[8] + " " + jockey_affiliation(j) + " " + t[0] +
                    " " + licence_text(t[24]) + " " + t[9]);
    lines.push_back(" ");
    // Prizes start at 10, counts at 14 and ratios at 18; the ratios end at 23, right before the
    // licence year in 24.
    person_lines(t + 10, t + 14, t + 18, lines);
    lines.push_back(" ");
    return static_cast<int>(lines.size());
}

// Same shape as the jockey's lines, but the stable's text array has its own order: the licence
// year is at 20, and the affiliation is a single entry.
int stable_summary_lines(KStable& s, std::vector<std::string>& lines) {
    const std::string* t = s.text;
    lines.push_back("厩舎");
    lines.push_back(" ");
    lines.push_back("  " + t[2] + "（" + t[0] + "）" + t[3] + " " + t[5] + " " + t[4] + " " + licence_text(t[20]));
    lines.push_back(" ");
    // The three groups lie next to each other, 6 to 9, 10 to 13 and 14 to 19, and
    // fill_stable_summary passes the same offsets.
    person_lines(t + 6, t + 10, t + 14, lines);
    lines.push_back(" ");
    return static_cast<int>(lines.size());
}

// Title, update and the shared tables, in that order; a failure in any of them ends the page with
// 0.
int fill_jockey_summary(CPageView& v, KJockey& j) {
    const std::string* t = j.text;
    if (!v.new_page(page_back, white, navy) || !v.new_line()) return 0;
    const std::string affiliation = jockey_affiliation(j), licence = licence_text(t[24]);
    {
        // Widths and cells are two lists in the same order. A field moved in one must be moved in
        // the other, or a text is measured for the wrong column.
        const int widths[8] = {fit(8, t[3]),        fit(8, t[1]), fit(4, t[4]),  fit(14, t[8]),
                               fit(8, affiliation), fit(8, t[0]), fit(13, licence), fit(8, t[9])};
        Table a(v, 1, 8, widths);
        const std::string cells[8] = {t[3], t[1], t[4], t[8], affiliation, t[0], licence, t[9]};
        for (int c = 0; c < 8; ++c) a.title(c, cells[c]);
        if (!a.ok) return 0;
    }
    {
        const int widths[1] = {fit(16, j.update)};
        Table u(v, 1, 1, widths);
        u.title(0, j.update);
        // The line is ended here because person_tables goes straight to its first table.
        if (!u.ok || !v.new_line()) return 0;
    }
    return person_tables(v, t + 10, t + 14, t + 18);
}

// Follows fill_jockey_summary with six title cells instead of eight.
int fill_stable_summary(CPageView& v, KStable& s) {
    const std::string* t = s.text;
    if (!v.new_page(page_back, white, navy) || !v.new_line()) return 0;
    {
        // Here too the order must match cells below; licence_text is called for both so that the
        // measured text is the one shown.
        const int widths[6] = {fit(8, t[2]),  fit(8, t[0]), fit(4, t[3]),
                               fit(14, t[5]), fit(8, t[4]), fit(13, licence_text(t[20]))};
        Table a(v, 1, 6, widths);
        const std::string cells[6] = {t[2], t[0], t[3], t[5], t[4], licence_text(t[20])};
        for (int c = 0; c < 6; ++c) a.title(c, cells[c]);
        if (!a.ok) return 0;
    }
    {
        const int widths[1] = {fit(16, s.update)};
        Table u(v, 1, 1, widths);
        u.title(0, s.update);
        if (!u.ok || !v.new_line()) return 0;
    }
    return person_tables(v, t + 6, t + 10, t + 14);
}

// --- the sire ----------------------------------------------------------------------------

int sire_summary_lines(KSire& s, std::vector<std::string>& lines) {
    lines.push_back("種牡馬");
    lines.push_back(" ");
    lines.push_back("  " + s.name + " " + s.age + " " + s.color + " " + s.birthyear);
    lines.push_back(" ");
    // One width for father, mother and birthplace, 20 bytes at least, keeps the second column of
    // the three lines aligned.
    std::size_t w = std::max<std::size_t>({20, s.father.size(), s.mother.size(), s.sanchi.size()});
    lines.push_back("  父  : " + pad_right(s.father, w) + "  距離適性  : " + s.distance);
    lines.push_back("  母  : " + pad_right(s.mother, w) + "  ダート巧拙: " + s.dirt);
    lines.push_back("  産地: " + pad_right(s.sanchi, w) + "  重馬場巧拙: " + s.omo);
    lines.push_back(" ");
    return static_cast<int>(lines.size());
}

// Works on named members of the sire instead of a text array. It returns 0 at the first failed
// call, like the other fill functions.
int fill_sire_summary(CPageView& v, KSire& s) {
    if (!v.new_page(page_back, white, navy) || !v.new_line()) return 0;
    {
        const int widths[4] = {width_of(s.name) + 1, fit(4, s.age), fit(4, s.color), fit(9, s.birthyear)};
        Table a(v, 1, 4, widths);
        a.title(0, s.name);
        a.title(1, s.age);
        a.title(2, s.color);
        a.title(3, s.birthyear);
        if (!a.ok) return 0;
    }
    {
        const int widths[1] = {fit(16, s.update)};
        Table u(v, 1, 1, widths);
        u.title(0, s.update);
        if (!u.ok || !v.new_line()) return 0;
    }
    {
        // The widest of the three values decides, with 15 as the minimum.
        const int widths[2] = {9, std::max({15, width_of(s.father), width_of(s.mother), width_of(s.sanchi)})};
        Table a(v, 3, 2, widths);
        const char* labels[3] = {"父", "母", "産地"};
        const std::string* values[3] = {&s.father, &s.mother, &s.sanchi};
        for (int r = 0; r < 3; ++r) {
            a.label(0, r, labels[r]);
            a.value(1, r, *values[r]);
        }
        if (!a.ok) return 0;
    }
    {
        // The value column stays at 8 whatever the texts are, as these three are not measured.
        const int widths[2] = {9, 8};
        Table a(v, 3, 2, widths);
        const char* labels[3] = {"距離適性", "ダート巧拙", "重馬場巧拙"};
        const std::string* values[3] = {&s.distance, &s.dirt, &s.omo};
        for (int r = 0; r < 3; ++r) {
            a.label(0, r, labels[r]);
            a.value(1, r, *values[r]);
        }
        if (!a.ok) return 0;
    }
    // The closing line break counts as well: if it fails, the whole fill reports 0.
    return v.new_line() ? 1 : 0;
}

}  // namespace tfdesk
