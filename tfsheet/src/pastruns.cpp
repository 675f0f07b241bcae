// The past-run blocks of the main card: up to five per runner, the plain
// layout's five lines and the Tate layout's eleven, from the run's record.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "tfbase/fields.h"
#include "tflogic/code_table.h"
#include "tflogic/race.h"
#include "tfsheet/blocks.h"
#include "tfsheet/layout.h"
#include "tfsheet/tfsheet.h"
#include "tfsheet/texts.h"
#include "blocks_internal.h"
#include "sections.h"
#include "ui/dc.h"
#include "win/text.h"

namespace tfsheet {

namespace {

// clang-format off
// List A: codes 0 to 44.
const char* const kListA[45] = {
    "未    受", "新    馬", "未 出 走", "未 勝 利", "オープン", "オープン,牝", "指 定 馬", "勝入オープン",
    "牝    馬", "OP,牝,A混", "        ", "Ａ    １", "Ａ    ２", "Ａ    ３", "Ａ    ４", "        ",
    "        ", "        ", "        ", "        ", "        ", "Ｂ    １", "Ｂ    ２", "Ｂ    ３",
    "Ｂ    ４", "        ", "        ", "        ", "        ", "        ", "        ", "Ｃ    １",
    "Ｃ    ２", "Ｃ    ３", "Ｃ    ４", "        ", "        ", "        ", "        ", "        ",
    "        ", "Ｄ    １", "Ｄ    ２", "Ｄ    ３", "Ｄ    ４"};
// List B: codes -0 to -60.
const char* const kListB[61] = {
    "        ", "Ａ    １", "Ａ    ２", "Ａ    ３", "Ａ    ４", "Ｂ    １", "Ｂ    ２", "Ｃ    １",
    "Ｃ    ２", "Ｄ    １", "Ｄ    ２", "Ｄ    ３", "        ", "未    出", "未    勝", "新    馬",
    "オープン", "        ", "        ", "   Ａ   ", "   Ｂ   ", "   Ｃ   ", "   Ｄ   ", "Ａ    Ｂ",
    "Ｂ    Ｃ", "Ｃ    Ｄ", "Ａ ２ 下", "Ａ ３ 下", "Ａ ４ 下", "Ｂ ２ 下", "Ｃ ２ 下", "Ｄ ２ 下",
    "Ｂ １ ２", "Ｃ １ ２", "Ｄ １ ２", "Ｄ ２ ３", "Ｂ    下", "Ｃ    下", "Ｄ    下", "Ａ ４ Ｂ",
    "Ｂ ２ Ｃ", "Ｃ ２ Ｄ", "３    歳", "４    歳", "能    検", "Ｃ    ３", "Ｃ    ４", "Ｂ    ３",
    "Ｂ    ４", "Ｄ    ４", "未    受", "Ｇ    Ⅰ", "Ｇ    Ⅱ", "Ｇ    Ⅲ", "Ｇ    Ⅳ", "Ｇ    Ⅴ",
    "５    歳", "Ｃ    ５", "Ｃ    ６", "        ", "        "};
// clang-format on
constexpr const char* kEightBlanks = "        ";

// Zero bytes count as blank along with spaces, so a field that was not filled in and one padded
// with spaces read alike.
bool blank(const char* field, int width) {
    for (int i = 0; i < width; ++i)
        if (field[i] != ' ' && field[i] != 0) return false;
    return true;
}

bool digits(const char* field, int width) {
    for (int i = 0; i < width; ++i)
        if (field[i] < '0' || field[i] > '9') return false;
    return true;
}

std::string printf_text(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}
std::string printf_int(const char* format, int v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// The class code of JYOKEN1 with its sign as written ("-0000" is list B's
// row 0, not list A's).
struct ClassCode {
    bool blank = true;
    bool negative = false;
    int value = 0;  // signed
};
ClassCode class_code(const char* field) {
    ClassCode c;
    // A blank field returns with value 0, which is also a row of list A, so callers must test
    // blank before they look the value up.
    c.blank = blank(field, 5);
    if (c.blank) return c;
    for (int i = 0; i < 5; ++i)
        if (field[i] == '-') c.negative = true;
    c.value = mui(field, 5);
    // A minus anywhere in the five bytes counts, and the value is turned negative if mui returned
    // it without the sign: "-0012" gives -12.
    if (c.negative && c.value > 0) c.value = -c.value;
    return c;
}

// An unnamed race's class: trials, money limits, then the lists.
std::string unnamed_class(const ClassCode& c, bool compact) {
    // The order matters: 93 and 94 are taken out first, then the amounts. 5000 prints as 500,
    // while 101 to 1000 keep a decimal, so 455 prints as 45.5. What is left goes to the lists,
    // where a code beyond the tables comes out blank.
    if (c.value == 93) return "調教試験";
    if (c.value == 94) return "能力試験";
    if (c.value > 1000) return printf_int(compact ? "%d万下" : "%4d万下", c.value / 10);
    if (c.value > 100) return printf_text("%4.1f万下", c.value / 10.0);
    const int magnitude = c.value < 0 ? -c.value : c.value;
    return compact ? compact_class_text(magnitude, c.negative) : class_list_text(magnitude, c.negative);
}

// The suffix of a named race: money limit or open class with its grade.
std::string named_suffix(const _tagRACERHREC& r, const ClassCode& c, bool tate) {
    if (c.value > 1000) return printf_int(tate ? "%4d万下" : "%4d", c.value / 10);
    // Code 4, the open class, is the one that carries a grade. A blank grade gives the plain open
    // label, '0' to '5' index the tables, and other grades add nothing, as do other classes up to
    // 1000.
    if (c.value == 4 && !c.negative) {
        static const char* const plain[] = {"G1", "G2", "G3", "JG1", "JG2", "JG3"};
        static const char* const full[] = {"Ｇ１", "Ｇ２", "Ｇ３", "ＪＧ１", "ＪＧ２", "ＪＧ３"};
        char g = r.GRADE[0];
        if (g == ' ' || g == 0) return tate ? "オープン" : "OP";
        if (g >= '0' && g <= '5') return tate ? full[g - '0'] : plain[g - '0'];
    }
    return {};
}

// The racecourse of codes outside 00 to 09: code table 5, at most 10
// bytes, cut between characters.
std::string table_place(int code) {
    char buf[64] = "";
    // A nonzero answer means the lookup failed, and the place stays empty. The -1 of course_code
    // is looked up here too.
    if (get_ncode2val(code_place, code, buf, sizeof buf) != 0) return {};
    return cut_whole(buf, 10);
}

// A code with a non-digit in it becomes -1, which run_texts takes as not central.
int course_code(const _tagRACERHREC& r) { return digits(r.RACECD, 2) ? mui(r.RACECD, 2) : -1; }

std::string jockey_text(const char* field, bool tate) {
    std::string name = field_text(field, 8);
    const std::string pad = tate ? "　" : "  ";
    const char* p = name.data();
    const char* end = p + name.size();
    int chars = 0, doubles = 0;
    // Steps by whole characters, since half-width and double-byte ones can be mixed. The padding
    // below applies to names of one or two double-byte characters; a longer or mixed name is
    // returned unchanged.
    for (const char* q = p; q < end; q += win::char_len(q, end)) {
        ++chars;
        doubles += win::char_len(q, end) == 2;
    }
    // One character stands between two pads, two characters around one.
    if (chars == 1 && doubles == 1) return pad + name + pad;
    // The first character is known to take two bytes here, so the cut at byte 2 cannot split it.
    if (chars == 2 && doubles == 2) return name.substr(0, 2) + pad + name.substr(2);
    return name;
}

std::string furlong_text(const char* field) {
    // The field is in tenths of a second: 345 prints as 34.5. Zero stands for no time and prints
    // as dashes.
    int v = mui(field, 3);
    return v == 0 ? "──" : printf_text("%4.1f", v / 10.0);
}

std::string training_text(const _tagRACERHREC& r) {
    std::string place = training_place(r.TKBASYO);
    std::string course(r.TKCOURSE, 2), going(r.TKBABA, 2);
    // These three fields alone choose between times and remark: with all three blank the remark is
    // printed, even if a longer split is filled in.
    if (!blank(r.TK4F, 6) || !blank(r.TK3F, 6) || !blank(r.TK1F, 6)) {
        // The longest split the workout ran in full.
        std::string split(6, ' ');
        // Tried from TK8F down, taking the first with no space or zero byte in its six bytes. If
        // none is full, split stays six spaces, so the two times after it keep their columns.
        for (const char* f : {r.TK8F, r.TK7F, r.TK6F, r.TK5F, r.TK4F}) {
            if (std::memchr(f, ' ', 6) == nullptr && std::memchr(f, 0, 6) == nullptr) {
                split.assign(f, 6);
                break;
            }
        }
        return place + course + going + split + std::string(r.TK3F, 6) + std::string(r.TK1F, 6);
    }
    // Cut and padded to 18 bytes, the length of the three six-byte times it replaces, so the trend
    // arrow drawn after this text keeps its place.
    std::string remark = cut_whole(field_bytes(r.TKZF, 40), 18);
    remark.resize(18, ' ');
    return place + course + going + remark;
}

}  // namespace

// --- texts ---------------------------------------------------------------------------

std::string cut_whole(std::string s, size_t bytes) {
    // Can leave a byte fewer than asked for, so that no double-byte character is halved: a limit
    // of 5 on double-byte text gives 4.
    s.resize(win::whole_chars(s, bytes));
    return s;
}

std::string training_place(const char* field) {
    // The two places compared here share their first character, so the second one stands for them.
    // Any other place keeps its first.
    if (std::memcmp(field, "美北", 4) == 0) return "北";
    if (std::memcmp(field, "美南", 4) == 0) return "南";
    return cut_whole(std::string(field, 6), 2);
}

PassingCell passing_cell(int v) {
    if (v == 0) return {PassingCell::blank, "　"};
    // 31 and 32 must be tested before the range 1 to 40, which would box them as numbers. Above 40
    // the number is circled after taking off 40, so 45 shows a circled 5. A negative value gives a
    // blank cell.
    if (v == 31) return {PassingCell::wide, "落馬"};
    if (v == 32) return {PassingCell::wide, "中止"};
    if (v >= 1 && v <= 40) return {PassingCell::boxed, number_text(v)};
    if (v > 40) return {PassingCell::circled, circled_number_text(v - 40)};
    return {PassingCell::blank, "　"};
}

std::string class_list_text(int code, bool negative) {
    // The limits 45 and 61 are the table sizes and must change with them. code is the magnitude;
    // the sign comes as a flag because row 0 exists in both lists.
    if (!negative && code >= 0 && code < 45) return kListA[code];
    if (negative && code >= 0 && code < 61) return kListB[code];
    return kEightBlanks;
}

std::string compact_class_text(int code, bool negative) {
    std::string full = class_list_text(code, negative), out;
    for (char c : full)
        if (c != ' ') out += c;
    return out;
}

RunTexts run_texts(const _tagRACERHREC& r, bool tate) {
    RunTexts t;
    const int code = course_code(r);
    t.central = code >= 0 && code <= 9;
    const int place = mui(r.CYAKJUN, 2), qualifier = mui(r.CYAKFUK, 2), arrival = mui(r.NYUCYAK, 2);
    // Qualifier 32, a disqualification, counts as finished even with place 0. Both layouts use
    // this flag to decide how much of the block to draw.
    t.finished = place > 0 || qualifier == 32;

    t.meeting = t.central ? number_text(mui(r.KAI, 2)) : "  ";
    static const char* const short_names[10] = {"京", "阪", "名", "小", "東", "中", "福", "新", "札", "函"};
    if (t.central) t.place = short_names[code];
    else if (code == 75) t.place = "シン";
    else if (code == 76) t.place = "スウ";
    else if (code == 77) t.place = "スペ";
    else t.place = table_place(code);
    // The plain cell keeps four bytes, whole characters.
    if (!tate) t.place = cut_whole(t.place, 4);
    // day_cell compares the result with the two filled marks to choose white digits, so a changed
    // symbol has to be changed there too.
    switch (r.BABA[0]) {
    case '1': t.going = "□"; break;
    case '2': t.going = "●"; break;
    case '3': t.going = "■"; break;
    default: t.going = "○"; break;
    }
    t.day = t.central ? number_text(mui(r.KAISAI, 2)) : "  ";
    t.date = number_text(mui(r.RACECD + 6, 2)) + "." + number_text(mui(r.RACECD + 8, 2));

    // Name and class.
    const ClassCode cls = class_code(r.JYOKEN1);
    const bool named = !blank(r.TOKU7, 14);
    t.gothic_name = r.IPNTOK[0] != '0' && r.CYUTI[0] == '0';
    if (!named && cls.blank) {
        t.name_class = "　　　";
        t.race_name = "　　　";
    } else if (named) {
        std::string name = field_text(r.TOKU7, 14);
        std::string suffix = named_suffix(r, cls, tate);
        // Plain joins name and suffix in one cell. Tate has a line for each, so name_class carries
        // the suffix alone and race_name the name.
        t.name_class = tate ? suffix : name + suffix;
        t.race_name = name;
    } else {
        t.name_class = unnamed_class(cls, false);
    }
    t.runners = number_text(mui(r.TOSU, 2)) + (tate ? "頭" : "ト");

    if (tate) {
        if (qualifier == 32) t.position = circled_number_text(arrival);
        else if (qualifier == 36) t.position = circled_number_text(place);
        else t.position = number_text(place);
        if (!t.finished) t.position.clear();
    } else if (t.finished) {
        t.position = qualifier == 32 || qualifier == 36 ? circled_number_text(arrival) : number_text(place);
    }

    const int distance = mui(r.KYORI, 4);
    // Hundreds when the distance is a multiple of 100, else tens: 1600 prints as 16 and 1150 as
    // 115.
    t.distance = distance % 100 ? printf_int("%3d", distance / 10) : printf_int("%2d", distance / 100);
    switch (r.SHIBADA[0]) {
    case '0': t.course = "ダ"; break;
    case '1': t.course = "芝"; break;
    default: break;
    }
    switch (r.COURSE[0]) {
    case '0':
    case '4':
    case '5': t.course += "Ａ"; break;
    case '1': t.course += "Ｂ"; break;
    case '2': t.course += "Ｃ"; break;
    case '3': t.course += "Ｄ"; break;
    case ' ': t.course += "  "; break;
    default: break;
    }
    static const char* const inner_outer[7] = {"内", "外", "外内", "襷", "大障", "内２", "内外"};
    if (r.UTISOTO[0] >= '0' && r.UTISOTO[0] <= '6') t.course += inner_outer[r.UTISOTO[0] - '0'];

    const int time = mui(r.KTIME, 4);
    if (time >= 1) {
        t.time = printf_int("%4d", time);
    } else if (!tate) {
        t.time = "中止";
    } else {
        // Our choice: a time below 1 with another qualifier reads "中止".
        t.time = qualifier == 31 ? "落馬" : qualifier == 32 ? "失格" : "中止";
    }
    t.jockey = jockey_text(r.BKISYU, tate);
    const int carried = mui(r.KINRYO, 3);
    // The field is in tenths: 550 prints as 55, while 545 keeps its last digit and prints as 545,
    // with no point.
    t.weight = printf_int("%d", carried % 10 == 0 ? carried / 10 : carried);
    t.handicap = mui(r.BEBAHNCD, 2) == 2;
    t.blinkers = r.BLINK[0] == '1' ? "B" : " ";
    t.mark = mark_text(r.BYOSO[0], 3);

    switch (r.PACE[0]) {
    case '0': t.pace = "H "; break;
    case '1': t.pace = "M "; break;
    case '2': t.pace = "S "; break;
    default: t.pace = "* "; break;  // blank, and (our choice) any other code
    }
    t.front = furlong_text(r.UZENH3);
    t.rear = furlong_text(r.UKOUH3);
    for (int c = 0; c < 4; ++c) t.passing[c] = passing_cell(mui(r.TUKA[c], 2));
    switch (r.ITID4[0]) {
    case '0': t.corner = "最内"; break;
    case '1': t.corner = "内"; break;
    case '2': t.corner = "中"; break;
    case '3': t.corner = "外"; break;
    case '4': t.corner = "大外"; break;
    default: t.corner = "　"; break;
    }

    int margin = mui(r.TIMESA, 3);
    // 998 is a special value and prints as 0.0, not 99.8. Other values are tenths: 12 prints as
    // 1.2.
    if (margin == 998) margin = 0;
    t.margin = printf_text("%3.1f", margin / 10.0);
    t.other = field_text(r.BM1OR2, 30);
    if (tate) t.other = cut_whole(t.other, 14);
    // Sets the order of margin and other horse in both layouts. Either number being 1 is enough,
    // so a horse that came in first and was demoted still has its margin in front.
    t.margin_first = place == 1 || arrival == 1;

    const int body = mui(r.BATAI, 3), gate = mui(r.GATE, 2), popularity = mui(r.NINKI, 2);
    if (tate) {
        t.body = body ? printf_int("%d", body) : "---";
        t.gate = gate ? number_text(gate) + "ゲート" : "        ";
        t.popularity = popularity ? number_text(popularity) + "人気" : "";
        const int odds = mui(r.ODDS, 5);
        t.odds = odds ? printf_text("%.1f", odds / 10.0) : " ";
        if (!t.finished) {
            // Tate words the reason from the qualifier. Plain words it from TKESIF, yet prints it
            // just for qualifiers 34 and 35.
            if (qualifier == 34) t.reason = "出走取消";
            else if (qualifier == 35) t.reason = "発走除外";
        }
    } else {
        t.body = body ? printf_int("%d", body) : "   ";
        t.gate = gate ? number_text(gate) : "  ";
        t.gate_label = gate ? "ゲート" : "　　　";
        t.popularity = popularity ? number_text(popularity) : "  ";
        t.popularity_label = popularity ? "人気" : "　　";
        t.training = training_text(r);
        // Our choice: another reason code prints nothing.
        switch (r.TKESIF[0]) {
        case '1': t.reason = "出走取消"; break;
        case '2': t.reason = "出走除外"; break;
        case '3': t.reason = "競走除外"; break;
        case '6': t.reason = "発走除外"; break;
        default: break;
        }
    }
    return t;
}

std::string make_previous_race_label(const _tagRACERHREC* run) {
    if (!run) return {};
    char place[64] = "";
    // A failed lookup drops the place name but keeps the rest of the label. Unlike in run_texts,
    // the meeting and day numbers are printed for any racecourse.
    if (get_ccode2val(code_place, run->RACECD, place, sizeof place) != 0) place[0] = 0;
    std::string out = number_text(mui(run->KAI, 2)) + place + circled_number_text(mui(run->KAISAI, 2));
    const ClassCode cls = class_code(run->JYOKEN1);
    if (!blank(run->TOKU7, 14)) out += field_text(run->TOKU7, 14);
    else if (!cls.blank) out += unnamed_class(cls, true);
    return out;
}

// --- drawing -------------------------------------------------------------------------

namespace {

// Draws beside the layout: it takes device coordinates, leaves the layout's pen alone and puts
// font and colour back. A null font keeps the current one.
void text_at(ui::DC& dc, const ui::Font* font, ui::Color colour, int x, int y, std::string_view text) {
    const ui::Font* old = dc.font();
    ui::Color old_colour = dc.set_text_color(colour);
    if (font) dc.select_font(font);
    dc.text_out(x, y, text);
    dc.select_font(old);
    dc.set_text_color(old_colour);
}

// One run's block. Its texts must be built for the layout that then draws them, since run_texts
// fills different fields for the two. Lines are placed by y, and within a line the cells follow
// one another through the layout's pen.
struct Block {
    Layout& l;
    ui::DC& dc;
    const _tagRACERHREC& r;
    const RunTexts t;
    int left, top, right, bottom;

    int px(int e) const { return l.px(e); }
    int pxd(double e) const { return static_cast<int>(l.u * e / 10); }
    // Width limits for draw_cells are ten times finer than positions: with u at 20, 70 units are
    // 140 in pxd and 1400 here. Mixing the two would be wrong tenfold.
    int mwd(double e) const { return static_cast<int>(l.u * e); }
    void at(int x, int y) {
        l.pen_x = x;
        l.pen_y = y;
    }
    void cells(int max_w, int w, int h, int face, std::string_view text, ui::Color colour = black) {
        l.draw_cells(dc, max_w, 0, w, h, face, colour, text);
    }

    // The colour of the first three places, under the colour mode.
    void background() {
        if (!get_color_mode()) return;
        // This is the official place, not the arrival, so a demoted horse is coloured by where it
        // was placed.
        const int place = mui(r.CYAKJUN, 2);
        static const ui::Color pale[3] = {ui::rgb(255, 238, 238), ui::rgb(238, 238, 255), ui::rgb(238, 255, 238)};
        if (place >= 1 && place <= 3) dc.fill_rect({left, top, right, bottom}, pale[place - 1]);
    }

    // The day of the meeting over its going mark, in a cell of a module.
    void day_cell(int g) {
        const int s = l.s, u = l.u;
        // Away from the central courses a blank cell is drawn instead, so that the date after it
        // keeps its column.
        if (!t.central) {
            cells(l.mw(s), g, g, mincho, "  ");
            return;
        }
        CellSize cs = l.fit_cell_size(l.mw(s), 0, g, g, 2);
        const int p1 = l.lit(10), p05 = l.lit(5), p2 = l.lit(20);
        // The mark is slightly larger than the fitted cell and moved up and left by half the
        // excess, which centres it on the cell. The smaller day number is then printed over it, so
        // this order matters.
        text_at(dc, l.get_cached_font(mincho, cs.w + p1, cs.h + p1), black, l.pen_x - p05 * u / 10,
                l.pen_y - p05 * u / 10, t.going);
        const bool dark = t.going == "●" || t.going == "■";
        text_at(dc, l.get_cached_font(gothic, std::max(1, cs.w - p2), std::max(1, cs.h - p1)),
                dark ? ui::rgb(255, 255, 255) : black, l.pen_x + p1 * u / 10, l.pen_y + p05 * u / 10, t.day);
        // text_at does not move the pen, so the cell's width is added by hand.
        l.pen_x += cs.w * u / 10;
    }

    void passing(const PassingCell& c, int cell, int g) {
        switch (c.kind) {
        case PassingCell::blank: cells(l.mw(cell), g, g, mincho, c.text); break;
        case PassingCell::wide: cells(l.mw(g), g, g, gothic, c.text); break;
        case PassingCell::circled: cells(l.mw(cell), g, g, gothic, c.text); break;
        case PassingCell::boxed: {
            // Saved so that the next call starts exactly one cell further on, wherever
            // draw_boxed_mark leaves the pen.
            const int x = l.pen_x;
            draw_boxed_mark(l, dc, cell, g, gothic, c.text);
            l.pen_x = x + px(cell);
            break;
        }
        }
    }

    void weight(double width, int g) {
        // The circled mark takes its width in layout units, not the finer ones of cells(), and 0
        // when there is no squeeze: with g at 70, a width of 56 is passed on and 70 becomes 0.
        if (t.handicap) draw_circled_mark(l, dc, width < g ? static_cast<int>(width) : 0, g, mincho, t.weight);
        else cells(mwd(width), g, g, mincho, t.weight);
    }

    // A bar inside the block's right (plain) or bottom (Tate) edge.
    void rest_bar() {
        // The pen is centred on its path, so moving in by half the width keeps the bar inside: a
        // bar of 16 drawn at right - 8 reaches just to the edge.
        const int w = rest_bar_width(l);
        ui::Pen old = dc.select_pen({ui::ps::solid, w, black});
        if (l.tate()) {
            const int y = bottom - w / 2;
            dc.move_to(left + w / 2, y);
            dc.line_to(right - w / 2, y);
        } else {
            const int x = right - w / 2;
            dc.move_to(x, top + w / 2);
            dc.line_to(x, bottom - w / 2);
        }
        dc.select_pen(old);
    }

    void plain(int rest) {
        const int s = l.s, u = l.u;
        const int g70 = l.lit(70), g60 = l.lit(60), g30 = l.lit(30);
        // A line is 13 modules wide. The block is 13 * s + 20 units, which leaves u free on either
        // side.
        const int x0 = left + u, line_end = x0 + px(13 * s);
        const int qualifier = mui(r.CYAKFUK, 2);
        int y = top + u;
        // Line 1: where and what, and the finish.
        at(x0, y);
        cells(l.mw(s), g70, g70, mincho, t.meeting);
        cells(l.mw(s), g70, g70, mincho, t.place);
        day_cell(g70);
        cells(mwd(1.5 * s), g70, g70, mincho, t.date);
        cells(mwd(5.5 * s), g70, g70, t.gothic_name ? gothic : mincho, t.name_class);
        cells(l.mw(s), g70, g70, mincho, t.runners);
        const int room = line_end - l.pen_x;
        if (!t.position.empty() && room > 0) cells(room * 10, room * 10 / u, g70, gothic, t.position);
        y += g70 * u / 10;
        if (!t.finished && (qualifier == 34 || qualifier == 35)) {
            // A horse that did not run: its reason on line 4, then line 5.
            y += (g70 + g60) * u / 10;
            at(x0, y);
            cells(0, s, s, mincho, t.reason);
            y += s * u / 10;
        } else {
            // Line 2: distance, course, time, jockey, weight, blinkers, mark.
            const double f = qualifier == 36 ? 0.8 : qualifier == 32 ? 0.9 : 1.0;
            at(x0, y);
            cells(mwd(g70 * f), g70, g70, mincho, t.distance);
            cells(mwd(1.5 * s * f), g70, g70, mincho, t.course);
            if (qualifier == 32) cells(mwd(1.5 * s * 0.9), g70, g70, mincho, "失格");
            cells(f < 1 ? mwd(2 * g70 * f) : 0, g70, g70, gothic, t.time);
            cells(mwd(3 * g70 * f), g70, g70, mincho, t.jockey);
            weight(g70 * f, g70);
            cells(mwd(g30 * f), g70, g70, mincho, t.blinkers);
            if (qualifier == 32) {
                const int rest_of_line = std::max(0, line_end - l.pen_x);
                cells(rest_of_line * 10, g70, g70, mincho, t.mark);
            } else {
                cells(mwd(s * f), g70, g70, mincho, t.mark);
            }
            if (qualifier == 36) {
                cells(l.mw(s), g70, g70, mincho, "降着");
                const int rest_of_line = std::max(0, line_end - l.pen_x);
                cells(rest_of_line * 10, g70, g70, gothic, number_text(mui(r.CYAKJUN, 2)));
            }
            y += g70 * u / 10;
            // Line 3: pace, the two three-furlong times, the calls, the last corner.
            at(x0, y);
            cells(0, g60, g60, mincho, t.pace);
            cells(mwd(g60 / 2.0), g60, g60, mincho, "前");
            cells(0, g60, g60, gothic, t.front);
            cells(mwd(g60 / 2.0), g60, g60, mincho, "後");
            cells(0, g60, g60, gothic, t.rear);
            for (const PassingCell& c : t.passing) passing(c, s, g60);
            cells(l.mw(s), g60, g60, mincho, t.corner);
            y += g60 * u / 10;
            // Line 4: margin and other horse, body weight, gate, popularity.
            at(x0, y);
            if (t.margin_first) {
                cells(l.mw(s), s, s, mincho, t.margin);
                cells(l.mw(6 * s), s, s, mincho, t.other);
            } else {
                cells(l.mw(6 * s), s, s, mincho, t.other);
                cells(l.mw(s), s, s, mincho, t.margin);
            }
            l.pen_x += u;
            cells(0, s, s, gothic, t.body);
            l.pen_x += u;
            cells(0, s, s, mincho, t.gate);
            cells(l.mw(s), s, s, mincho, t.gate_label);
            cells(0, s, s, mincho, t.popularity);
            cells(l.mw(s), s, s, mincho, t.popularity_label);
            y += s * u / 10;
        }
        // Line 5: the latest training and its trend.
        at(x0, y);
        // Both branches above leave y at the same height, rounding aside, so this line has a fixed
        // place. The arrow starts where the pen stands after the text.
        cells(0, s, s, mincho, t.training);
        draw_trend_arrow(l, dc, r.TKYAJIR[0], black);
        if (rest) rest_bar();
    }

    void tate(int rest) {
        const int s = l.s, u = l.u;
        // The eleven lines start at 0, 1, 2.5, 3.5, 4.5, 6, 7.5, 9, 10, 11 and 12 modules and end
        // at 13, the block's height without its margins. Changing one step moves the lines below
        // it.
        const int s15 = static_cast<int>(1.5 * s);
        const int x0 = left + u;
        int y = top + u;
        // Line 1: meeting, racecourse, day, date.
        at(x0, y);
        cells(0, s, s, mincho, t.meeting);
        cells(l.mw(s), s, s, mincho, t.place);
        day_cell(s);
        l.pen_x += pxd(s / 2.0);
        cells(0, s, s, mincho, t.date);
        // Line 2: the race name.
        y += px(s);
        at(x0, y);
        cells(l.mw(6 * s), 2 * s, s15, t.gothic_name ? gothic : mincho, t.race_name);
        // Line 3: the class and the finish.
        y += px(s15);
        at(x0, y);
        l.draw_text(dc, l.mw(4 * s), 0, s, s, mincho, black, t.name_class);
        if (!t.finished) {
            at(x0, top + u + px(12 * s));
            cells(0, s, s, mincho, t.reason);
            return;
        }
        l.pen_x = x0 + px(4 * s);
        cells(l.mw(2 * s), 2 * s, 2 * s, gothic, t.position);
        // Line 4: runners.
        y += px(s);
        at(x0, y);
        cells(l.mw(4 * s), s, s, mincho, t.runners);
        // Line 5: jockey, weight, mark.
        y += px(s);
        at(x0, y);
        l.draw_text(dc, mwd(3.5 * s), 0, s15, s15, mincho, black, t.jockey);
        l.pen_x += pxd(3.5 * s);
        weight(s15, s15);
        cells(l.mw(s), s15, s15, mincho, t.mark);
        // Line 6: distance, course, time.
        y += px(s15);
        at(x0, y);
        cells(l.mw(s15), s15, s15, mincho, t.distance);
        cells(l.mw(s15), s15, s15, mincho, t.course);
        cells(l.mw(3 * s), s15, s15, gothic, t.time);
        // Line 7: the calls, the last corner, the pace.
        y += px(s15);
        at(x0, y);
        for (const PassingCell& c : t.passing) passing(c, s, s15);
        cells(l.mw(s), s15, s15, mincho, t.corner);
        cells(l.mw(s), s15, s15, mincho, t.pace);
        // Line 8: win odds, body weight, front three furlongs.
        y += px(s15);
        at(x0, y);
        cells(l.mw(2 * s), s, s, mincho, t.odds);
        cells(l.mw(2 * s), s, s, gothic, t.body);
        cells(l.mw(2 * s), s15, s15, gothic, t.front);
        // Line 9: gate, and the rear three furlongs half a line lower.
        y += px(s);
        at(x0, y);
        cells(0, s, s, mincho, t.gate);
        y += pxd(s / 2.0);
        at(x0 + px(4 * s), y);
        cells(l.mw(2 * s), s15, s15, gothic, t.rear);
        // Line 10: popularity.
        y += pxd(s / 2.0);
        at(x0, y);
        cells(0, s, s, mincho, t.popularity);
        // Line 11: margin and the other horse.
        y += px(s);
        at(x0, y);
        if (t.margin_first) {
            cells(l.mw(s), s, s, mincho, t.margin);
            cells(l.mw(5 * s), s, s, mincho, t.other);
        } else {
            cells(l.mw(5 * s), s, s, mincho, t.other);
            cells(l.mw(s), s, s, mincho, t.margin);
        }
        if (rest) rest_bar();
    }
};

}  // namespace

// At least 2, so that the inset of half the width in rest_bar is not 0. A u of 10 gives 8.
int rest_bar_width(const Layout& l) { return std::max(2, static_cast<int>(0.8 * l.u)); }

void draw_trend_arrow(Layout& l, ui::DC& dc, char code, ui::Color colour) {
    // Any other code draws nothing and leaves the pen where it was.
    if (code < '1' || code > '5') return;
    // By code: turned up, level, down, up, straight down; offsets in tenths.
    static const int font_index[5] = {0, 1, 2, 3, 4};
    // A rotated font turns the glyph about its starting point, so these shifts bring the arrow
    // back into its cell. Their order must match the fonts.
    static const int dx[5] = {0, 0, 25, -13, 50}, dy[5] = {50, 0, 0, 25, 0};
    const int i = code - '1';
    text_at(dc, l.rotated_font(font_index[i]), colour, l.pen_x + l.px(dx[i]), l.pen_y + l.px(dy[i]), "→");
    l.pen_x += l.px(l.s);
}

void draw_past_run_block(Layout& l, ui::DC& dc, int k, int runner, const _tagRACERHREC* run, int rest) {
    if (!run || k < 0 || k > 4 || runner < 0 || runner >= l.n) return;
    int left, top, right, bottom;
    if (l.tate()) {
        left = l.column_left(runner);
        right = l.column_right(runner);
        // Offsets are read backwards: run 0 uses c[10] and run 4 uses c[6]. In Tate the runner
        // picks the column and k the height; in plain the runner picks the row and k the place
        // along it.
        top = l.T + l.c[10 - k];
        bottom = top + l.px(13 * l.s + 20);
    } else {
        left = l.L + l.c[10 - k];
        right = left + l.px(13 * l.s + 20);
        top = l.row_top(runner);
        bottom = top + l.row;
    }
    Block b{l, dc, *run, run_texts(*run, l.tate()), left, top, right, bottom};
    // Comes first, as the fill covers the whole block.
    b.background();
    if (l.tate()) b.tate(rest);
    else b.plain(rest);
}

}  // namespace tfsheet
