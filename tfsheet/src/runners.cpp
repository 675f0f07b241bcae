// The runner rows of the main card: bracket and number cells, rating,
// marks and odds, the horse with its pedigree and connections, jockey and
// trainer, the two statistics cells, and the past runs handed on.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sections.h"
#include "tfbase/bracket.h"
#include "tfbase/fields.h"
#include "tfbase/system.h"
#include "tflogic/code_table.h"
#include "tflogic/denma.h"
#include "tflogic/master.h"
#include "tflogic/odds.h"
#include "tflogic/race.h"
#include "tfsheet/batch_record.h"
#include "tfsheet/layout.h"
#include "tfsheet/pages.h"
#include "tfsheet/racedata.h"
#include "tfsheet/tfsheet.h"
#include "tfsheet/texts.h"
#include "ui/dc.h"
#include "win/text.h"

namespace tfsheet {

namespace {

// Draws the body of the main card, with one row per runner on the horizontal sheet and one column
// per runner on the vertical one. draw_runner_rows builds a Rows object and runs plain or tate,
// which paint the bracket cells and then each runner's number, marks, horse, jockey and
// statistics; the past runs follow last. Horses, odds and tallies are read through the racedata
// getters, so load_race_data must have succeeded beforehand. Both arrangements share the text
// functions and the layout's single pen, which each block sets before it draws.
bool digits(const char* field, int width) {
    for (int i = 0; i < width; ++i)
        if (field[i] < '0' || field[i] > '9') return false;
    return true;
}

// A linear search, which is enough for the short code lists below.
bool in(int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

std::string place_name(const char* code) {
    char buf[16] = "";
    if (get_ccode2val(code_place, code, buf, 11) != 0) return {};
    return buf;
}

}  // namespace

// --- texts -----------------------------------------------------------------------

std::string mark_text(char code, int kind) {
    switch (code) {
        case '0': return "◎";
        case '1': return "○";
        case '2': return "▲";
        case '3': return "△";
        case '4': return "×";
        // Code '9' depends on kind: 消 for 1, 取消 for 2, nothing otherwise. Where the result is
        // empty, the callers here put in a dash or a dot of their own.
        case '9': return kind == 1 ? "消" : kind == 2 ? "取消" : "";
        default: return {};
    }
}

// Marks a runner from elsewhere. 関東 and 関西 appear just when the horse runs on the other side of
// the country, while 地方 and 外国 appear at any course.
std::string origin_text(const _tagRACEDHREC* runner) {
    if (!runner) return {};
    enum { none, west, east, local, foreign };
    // A course code that is not two digits counts as not western, so a western horse then gets 関西.
    const bool west_race = digits(runner->RACECD, 2) && mui(runner->RACECD, 2) <= 3;
    int home = none;
    // RTMKMM takes precedence, and KYSYOZOK is read when it holds none of '1' to '3'.
    if (runner->RTMKMM[0] == '1') {
        home = west;
    } else if (runner->RTMKMM[0] == '2' || runner->RTMKMM[0] == '3') {
        home = east;
    } else if (digits(runner->KYSYOZOK, 2)) {
        int z = mui(runner->KYSYOZOK, 2);
        // The order of the tests sets the ranges: after the first line, z <= 9 means 4 to 9, and z
        // <= 49 means 10 to 49. Codes 50 to 55 are sorted out one by one, and 56 to 59 or anything
        // past 74 leave no home.
        if (z <= 3 || z == 50) home = west;
        else if (z <= 9 || (z >= 51 && z <= 53)) home = east;
        else if (z <= 49 || z == 54 || z == 55) home = local;
        else if (z >= 60 && z <= 74) home = foreign;
    }
    // A horse with code 05 is eastern: at course 02 it gets 関東, and at course 05 it gets nothing.
    if (home == east && west_race) return "関東";
    if (home == west && !west_race) return "関西";
    if (home == local) return "地方";
    if (home == foreign) return "外国";
    return {};
}

// Reads the same code as name_line_mark, and the lists overlap: code 7 gives 父 beside the sire
// here and 抽 beside the horse's name there. An unlisted code gives empty text.
std::string sire_line_mark(int code) {
    return in(code, {3, 7, 8, 9, 12, 17, 19, 20, 23, 25, 27, 40, 41}) ? "父" : "";
}

// Returns the mark and tells through boxed whether it goes in a square or a ring: 4 gives 市 in a
// ring, 21 gives 地 in a square. boxed may be null, and it is set to false when no mark applies.
std::string name_line_mark(int code, bool* boxed) {
    bool box = false;
    std::string out;
    if (in(code, {1, 7})) out = "抽";
    else if (code == 2) out = "抽", box = true;
    else if (in(code, {4, 8, 18, 19})) out = "市";
    else if (in(code, {5, 9, 10, 11, 12, 40})) out = "地";
    else if (in(code, {6, 16, 20})) out = "外";
    else if (in(code, {21, 22, 23, 24, 25, 41})) out = "地", box = true;
    else if (in(code, {26, 27})) out = "外", box = true;
    if (boxed) *boxed = box;
    return out;
}

// Gives five marks, filled up with dashes: a record with three theories yields three marks and two
// dashes, and no record yields five dashes.
std::string theory_marks(const BatchResultRecord* record, int row, bool tate) {
    const std::string dash = tate ? "・" : "－";
    std::string out;
    int count = 0;
    if (record) {
        count = record->THEORIES;
        // A count the record cannot hold gives no marks at all.
        if (count < 0 || count > 5) return {};
        for (int t = 0; t < count; ++t) {
            // A row the record does not hold reads as empty marks, which turn into dashes below.
            std::string m = row >= 0 && row < kMaxRunners ? field_bytes(record->MARKS[row][t], 3) : "";
            // The stored mark has three bytes but one full-width character needs two. whole_chars
            // sets the cut so that half a character is not left behind.
            m.resize(win::whole_chars(m, 2));
            // Two half-width blanks and one full-width blank both count as no mark.
            out += m.empty() || m == "  " || m == "　" ? dash : m;
        }
    }
    for (int t = count; t < 5; ++t) out += dash;
    return out;
}

long long horse_prize(const _tagZQBUMAREC* horse) {
    if (!horse) return 0;
    // strtoll needs a terminator. Without the copy it could run on into digits of the next field.
    // A blank field converts to 0.
    char buf[11];
    std::memcpy(buf, horse->SYOKIN, 10);
    buf[10] = 0;
    return std::strtoll(buf, nullptr, 10);
}

// Five digits counting tenths: "00035" gives " 3.5" and "01234" gives "123.4". A '*' in front
// gives a star, and the dashes of make_empty_odds_record give empty text.
std::string forecast_odds_text(const char* field) {
    if (!field) return {};
    if (field[0] == '*') return "☆";
    if (!digits(field, 5)) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%4.1f", mui(field, 5) / 10.0);
    return buf;
}

std::string sex_text(char code) {
    switch (code) {
        case '0': return "牡";
        case '1': return "牝";
        case '2': return "セン";
        // An unknown code still returns one full-width blank, so the age drawn behind it keeps its
        // place.
        default: return "　";
    }
}

// --- marks in a circle or a box --------------------------------------------------

namespace {

// Draws the ring and then the text over it as two separate outputs, both placed from the same pen
// point. Afterwards the pen stands past the mark, to the right for horizontal faces and below for
// vertical ones, so the next text follows on. The font and text colour of the context are put back
// at the end.
void ring_mark(Layout& l, ui::DC& dc, int w, int h, int face, std::string_view text, const char* ring) {
    // The callers in these rows pass a width of 0 and leave it to this call to settle the cell for
    // a text of two bytes.
    CellSize cs = l.fit_cell_size(0, 0, w, h, 2);
    const int u = l.u;
    const int p1 = l.lit(10), p05 = l.lit(5), p2 = l.lit(20), p15 = l.lit(15);
    // Relies on the vertical faces being numbered from vmincho upwards, so a new horizontal face
    // must come before it.
    const bool vertical = face >= vmincho;
    const bool single = text.size() == 1;
    const ui::Font* old = dc.font();
    ui::Color old_colour = dc.set_text_color(black);
    // The ring is one point larger than the cell. The mark below is two points narrower and one
    // point lower, so that it fits inside.
    const ui::Font* ring_font = l.get_cached_font(vertical ? vmincho : mincho, cs.w + p1, cs.h + p1);
    const ui::Font* mark_font = l.get_cached_font(face, cs.w - p2, cs.h - p1);
    // A single-byte character in a ring is narrower, so it moves in by 1.5 points instead of 1.
    // The std::string makes this a comparison of text and not of pointers.
    const int right = (std::string(ring) == "○" && single ? p15 : p1) * u / 10;
    if (!vertical) {
        if (ring_font) dc.select_font(ring_font);
        dc.text_out(l.pen_x - p05 * u / 10, l.pen_y - p05 * u / 10, ring);
        if (mark_font) dc.select_font(mark_font);
        dc.text_out(l.pen_x + right, l.pen_y + p05 * u / 10, text);
        l.pen_x += (cs.w + p1) * u / 10;
    } else {
        // Down a column that lies between pen x and pen x + the cell height.
        if (ring_font) dc.select_font(ring_font);
        // Vertical output starts from the right side of the column, hence the cell height added to
        // x.
        dc.text_out(l.pen_x - p05 * u / 10 + (cs.h + p1) * u / 10, l.pen_y - p05 * u / 10, ring);
        if (mark_font) dc.select_font(mark_font);
        dc.text_out(l.pen_x + p05 * u / 10 + (cs.h - p1) * u / 10, l.pen_y + right, text);
        l.pen_y += (cs.w + p1) * u / 10;
    }
    dc.select_font(old);
    dc.set_text_color(old_colour);
}

}  // namespace

void draw_circled_mark(Layout& l, ui::DC& dc, int w, int h, int face, std::string_view text) {
    ring_mark(l, dc, w, h, face, text, "○");
}

void draw_boxed_mark(Layout& l, ui::DC& dc, int w, int h, int face, std::string_view text) {
    ring_mark(l, dc, w, h, face, text, "□");
}

// --- the rows ----------------------------------------------------------------------

namespace {

// One pass over the card. It holds references and pointers without owning them, so the layout, the
// context and the records must outlive it. race must not be null; record may be, and the theory
// marks then become dashes.
struct Rows {
    Layout& l;
    ui::DC& dc;
    const _tagRACEDREC* race;
    const BatchResultRecord* record;
    int n;
    bool colour;

    int px(int e) const { return l.px(e); }
    void at(int x, int y) {
        l.pen_x = x;
        l.pen_y = y;
    }
    // Paints a cell in the colour of the runner's bracket and does nothing on a sheet without
    // colour. It must come before the cell's text, which it would otherwise cover. horse counts
    // from 1.
    void fill(const ui::Rect& r, int horse) {
        if (colour) dc.fill_rect(r, bracket_colour(frame_of(n, horse)));
    }
    ui::Color stat_colour(bool highlighted) const { return colour && highlighted ? highlight_colour : black; }

    // Starts with a dash because the count of wins is drawn just before it in another typeface.
    std::string counts_rest(int a, int b, int c) const {
        return "－" + number_text(a) + "－" + number_text(b) + "－" + number_text(c);
    }
    // The race's own surface group: turf right, left, straight, dirt
    // right, dirt otherwise; -1 for none.
    int race_group() const {
        char surface = race->SHIBADA[0], dir = race->USA[0];
        if (surface == '1' && dir >= '0' && dir <= '2') return dir - '0';
        if (surface == '0') return dir == '0' ? 3 : 4;
        return -1;
    }
    // The -1 matches no line of the course table, so nothing is highlighted.
    int race_course() const { return digits(race->RACECD, 2) ? mui(race->RACECD, 2) : -1; }

    // --- plain ---------------------------------------------------------------
    void plain() {
        const int s = l.s, u = l.u, L = l.L;
        const int pt10 = l.lit(100), pt8 = l.lit(80), pt75 = l.lit(75), pt7 = l.lit(70);
        // Brackets.
        int top = l.H2;
        // With fewer than eight runners the loop stops at n.
        for (int b = 1; b <= std::min(n, 8); ++b) {
            int held = 0;
            // Counts the runners that frame_of puts in bracket b, so a bracket with two runners
            // gets a cell two rows high. top carries on from bracket to bracket, so they must be
            // drawn in rising order.
            for (int h = 1; h <= n; ++h) held += frame_of(n, h) == b;
            int height = held * l.row;
            if (colour) dc.fill_rect({L, top, L + px(static_cast<int>(1.5 * s) + 20), top + height}, bracket_colour(b));
            // Centres the number in the height of the cell, whatever number of rows the bracket
            // spans.
            at(L + u / 2, top + (height - pt10 * u / 10) / 2);
            l.draw_text(dc, l.mw(pt75), 0, pt10, pt10, gothic, black, number_text(b));
            top += height;
        }
        for (int i = 0; i < n; ++i) {
            const _tagRACEDHREC* runner = get_runner_record(i + 1);
            const _tagZQBUMAREC* horse = get_horse_record(i + 1);
            const int y = l.row_top(i);
            // Horse number.
            const int c0 = L + l.c[0];
            fill({c0, y, c0 + px(static_cast<int>(1.5 * s) + 20), y + l.row}, i + 1);
            at(c0 + u, y + (l.row - pt8 * u / 10) / 2);
            l.draw_text(dc, l.mw(pt75), 0, pt8, pt8, gothic, black, number_text(i + 1));
            // The number cell is printed even when there is no runner record, but the blocks below
            // read the record directly. horse may also be null, and the blocks test for that
            // themselves.
            if (!runner) continue;
            marks(i, runner, y);
            horse_block(i, runner, horse, y);
            jockey_block(runner, horse, y, pt10, pt8, pt7);
            statistics(i, y);
        }
    }

    void marks(int i, const _tagRACEDHREC* runner, int y) {
        const int s = l.s, u = l.u;
        const int x = l.L + l.c[1];
        fill({x, y, x + px(5 * s + 20), y + l.row}, i + 1);
        std::string origin = origin_text(runner);
        at(x + u, y + u);
        if (!origin.empty()) l.draw_text(dc, l.mw(2 * s), 0, s, s, mincho, black, origin);
        // The rating counts tenths: 583 prints as 58.3. A value of 0 prints nothing.
        int rating = mui(runner->RATING, 3);
        if (rating > 0) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%4.1f", rating / 10.0);
            // Goes back to the start of the same line: the origin stands at its left and the
            // rating is set against its right end.
            at(x + u, y + u);
            l.draw_cells_right(dc, l.mw(5 * s), 0, s, s, gothic, black, buf);
        }
        if (runner->BLINK[0] == '1') {
            // Takes the top line when there is no origin, otherwise the line below it.
            at(x + u, y + u + (origin.empty() ? 0 : px(s)));
            l.draw_text(dc, l.mw(static_cast<int>(2.5 * s)), 0, s, s, mincho, black, "ブリンカ");
        }
        const int mw = l.lit(42), mh = l.lit(75);
        at(x + u, y + u + static_cast<int>(2.5 * s * u / 10));
        std::string mark = mark_text(runner->BYOSO[0], 1);
        l.draw_text(dc, 0, 0, mw, mh, gothic, black, mark.empty() ? "－" : mark);
        l.pen_x += mw * u / 10;
        // The theory marks share the line with the mark before them, so their width is what that
        // mark leaves of 5 * s.
        l.draw_text(dc, u * (5 * s - mw), 0, mw, mh, mincho, black, theory_marks(record, i, false));
        const _tagODDSREC* odds = get_odds_record();
        // TAN holds five bytes per runner in number order, so runner 3 (i = 2) starts at byte 10.
        // The limit keeps the offset inside the rows the sheet provides for.
        if (odds && i < kMaxRunners) {
            at(x + u, y + u + px(5 * s));
            l.draw_text(dc, l.mw(5 * s), 0, s, s, mincho, black, forecast_odds_text(odds->TAN + 5 * i));
        }
    }

    // Six lines of text on the bracket colour. horse may be null: the pedigree, coat and breeder
    // are then left out, while name, sex, age and owner still come from the runner record.
    void horse_block(int i, const _tagRACEDHREC* runner, const _tagZQBUMAREC* horse, int y) {
        const int s = l.s, u = l.u;
        const int x = l.L + l.c[2];
        fill({x, y, x + px(19 * s + 20), y + l.row}, i + 1);
        auto row_y = [&](int k) { return k == 0 ? y + u : y + px(k * s + 10); };
        const int code = mui(runner->UMAKICD, 2);
        // Row 0: sire, distance aptitude, sex and age.
        at(x + u, row_y(0));
        std::string sire_mark = sire_line_mark(code);
        if (!sire_mark.empty()) draw_circled_mark(l, dc, 0, s, mincho, sire_mark);
        if (horse) {
            l.draw_cells(dc, 0, 0, s, s, mincho, black, field_text(horse->FNAME, 34));
            static const char* const aptitude[3] = {"短", "中", "長"};
            char t = horse->TKYO[0];
            // The range test also guards the index: '1' maps to the first entry, and a blank draws
            // nothing.
            if (t >= '1' && t <= '3') draw_circled_mark(l, dc, 0, s, mincho, aptitude[t - '1']);
        }
        // A fixed position, because the sire's name and its marks end at varying points.
        at(x + u + px(17 * s), row_y(0));
        l.draw_cells(dc, l.mw(s), 0, s, s, mincho, black, sex_text(runner->SEIBET[0]));
        l.draw_cells(dc, 0, 0, s, s, mincho, black, number_text(mui(runner->NENREI, 2)));
        // Row 1: the name, ten points, over rows 1 and 2.
        bool boxed = false;
        std::string mark = name_line_mark(code, &boxed);
        // The mark is half a line lower than the name's top, which sets it in the middle of the
        // two lines that the name covers.
        at(x + u, row_y(1) + l.px(s) / 2);
        if (!mark.empty()) {
            if (boxed) draw_boxed_mark(l, dc, 0, s, mincho, mark);
            else draw_circled_mark(l, dc, 0, s, mincho, mark);
        }
        // Goes back up for the name but keeps pen_x, so the name starts behind the mark if there
        // is one.
        l.pen_y = row_y(1);
        const int pt10 = l.lit(100);
        // A mark uses up one s of the line, so the name has 18 instead of 19 before it is
        // condensed.
        l.draw_cells(dc, l.mw(mark.empty() ? 19 * s : 18 * s), 0, pt10, pt10, gothic, black,
                     field_text(runner->KBAMEI, 30));
        if (horse) {
            // Row 3: dam and coat colour.
            at(x + u, row_y(3));
            l.draw_cells(dc, 0, 0, s, s, mincho, black, field_text(horse->MNAME, 34));
            char coat[32] = "";
            // Clears whatever a failed lookup may have left in the buffer.
            if (get_ccode2val(code_hcolor, horse->KEIROCD, coat, sizeof coat) != 0) coat[0] = 0;
            at(x + u + px(18 * s), row_y(3));
            l.draw_cells(dc, l.mw(s), 0, s, s, mincho, black, coat);
            // Row 4: the dam's sire, proportional when in Latin letters.
            at(x + u, row_y(4));
            std::string dam_sire = field_text(horse->MFNAME, 34);
            if (!dam_sire.empty() && win::is_lead_byte(static_cast<unsigned char>(dam_sire[0])))
                l.draw_cells(dc, 0, 0, s, s, mincho, black, dam_sire);
            else
                l.draw_text(dc, 0, 0, s, s, pmincho, black, dam_sire);
        }
        // Row 5: owner and breeder.
        at(x + u, row_y(5));
        std::string owner = field_text(runner->BBANUSI, 20);
        l.draw_cells(dc, 0, 0, s, s, mincho, black, owner);
        if (horse) {
            const int half = static_cast<int>(u * (0.5 * s) / 10);
            l.pen_x += half;
            // Each byte is half a character wide. A 20-byte owner takes 10 * s of the line, and
            // with the half-character gap 8.5 * s remain for the breeder.
            long long owner_w = static_cast<long long>(owner.size() / 2.0 * s * u);
            long long room = static_cast<long long>(l.mw(19 * s)) - owner_w - u * static_cast<int>(0.5 * s);
            // The floor of 1 keeps a long owner from turning the limit into 0, which the calls
            // here use for no limit.
            l.draw_cells_right(dc, static_cast<int>(std::max(room, 1LL)), 0, s, s, mincho, black,
                               field_text(horse->BSEISAN, 20));
        }
    }

    // yy adds up the heights of the lines already drawn. Those lines differ in size, so a changed
    // size must be changed in the matching step as well.
    void jockey_block(const _tagRACEDHREC* runner, const _tagZQBUMAREC* horse, int y, int pt10, int pt8, int pt7) {
        const int s = l.s, u = l.u;
        const int x = l.L + l.c[3];
        int yy = y + u;
        at(x + u, yy);
        // KAWARIF '1' sets the jockey's name in the heavier gothic face.
        l.draw_cells(dc, l.mw(4 * s), 0, pt10, pt8, runner->KAWARIF[0] == '1' ? gothic : mincho, black,
                     field_text(runner->BKISYU, 8));
        yy += pt8 * u / 10 + u;
        at(x + u, yy);
        char buf[64];
        // The weight counts tenths and keeps its decimal: "550" prints as 55.0, where weight_text
        // in the header would print 55.
        std::snprintf(buf, sizeof buf, "%4.1f", mui(runner->KINRYO, 3) / 10.0);
        l.draw_cells(dc, l.mw(4 * s), 0, pt10, pt10, gothic, black, buf);
        yy += pt10 * u / 10;
        at(x + u, yy);
        l.draw_cells(dc, l.mw(3 * s), 0, s, pt7, mincho, black, field_text(runner->BKYUSYA, 8));
        at(x + px(3 * s + 10), yy);
        l.draw_cells(dc, l.mw(s), 0, s, pt7, mincho, black, centre_text(runner));
        yy += pt7 * u / 10;
        // A missing horse counts as no prize money, so the line is left out.
        long long prize = horse_prize(horse);
        if (prize > 0) {
            // Whole units of 10,000 yen, rounded down: 123456789 prints as 12345万.
            std::snprintf(buf, sizeof buf, "%6lld万", prize / 10000);
            at(x + u, yy);
            l.draw_cells(dc, l.mw(4 * s), 0, s, s, mincho, black, buf);
        }
    }

    // '1' to '3' name a training centre directly. For anything else the name is looked up from
    // KYSYOZOK, and it may come back empty.
    static std::string centre_text(const _tagRACEDHREC* runner) {
        switch (runner->RTMKMM[0]) {
            case '1': return "栗東";
            case '2': return "美南";
            case '3': return "美北";
            default: return place_name(runner->KYSYOZOK);
        }
    }

    // Two blocks of counts in the order first, second, third and unplaced. Six surface lines,
    // where the last is the race's own surface and distance, are followed by the running styles;
    // ten course lines fill the next cell.
    void statistics(int i, int y) {
        const int s = l.s, u = l.u;
        const int g40 = l.lit(40), g30 = l.lit(30);
        const int group = race_group();
        for (int g = 0; g < 6; ++g) {
            at(l.L + l.c[4] + u, y + px(g * g40 + 10));
            ui::Color c = stat_colour(g == group && g < 5);
            // The two draws form one line: the second continues from where the wins end, so
            // nothing may move the pen between them.
            l.draw_cells(dc, 0, 0, s, g40, gothic, c, number_text(get_surface_results(i + 1, g, 0)));
            l.draw_cells(dc, 0, 0, s, g40, mincho, c,
                         counts_rest(get_surface_results(i + 1, g, 1), get_surface_results(i + 1, g, 2),
                                     get_surface_results(i + 1, g, 3)));
        }
        at(l.L + l.c[4] + u, y + px(5 * g40 + 10 + s));
        l.draw_cells(dc, 0, 0, s, s, mincho, black, style_text(i));
        const int course = race_course();
        for (int r = 0; r < 10; ++r) {
            at(l.L + l.c[5] + u, y + u + r * px(g30));
            bool own = r == course;
            ui::Color c = stat_colour(own);
            l.draw_cells(dc, 0, 0, s, g30, gothic, c, number_text(get_course_results(i + 1, r, 0)));
            // The race's own course is set in gothic throughout as well as coloured, so it stands
            // out on a sheet without colour too.
            l.draw_cells(dc, 0, 0, s, g30, own ? gothic : mincho, c,
                         counts_rest(get_course_results(i + 1, r, 1), get_course_results(i + 1, r, 2),
                                     get_course_results(i + 1, r, 3)));
        }
    }

    // Four counts for styles 1 to 4, front to rear, from runs that finished first or second.
    std::string style_text(int i) const {
        return number_text(get_style_counts(i + 1, 0)) + "－" + number_text(get_style_counts(i + 1, 1)) + "－" +
               number_text(get_style_counts(i + 1, 2)) + "－" + number_text(get_style_counts(i + 1, 3));
    }

    // --- Tate ------------------------------------------------------------------
    void tate() {
        const int s = l.s, u = l.u, T = l.T;
        const int pt10 = l.lit(100), pt8 = l.lit(80);
        const int band = px(static_cast<int>(1.5 * s) + 20);
        // Brackets, from X2 leftwards.
        int right = l.X2;
        for (int b = 1; b <= std::min(n, 8); ++b) {
            int held = 0;
            for (int h = 1; h <= n; ++h) held += frame_of(n, h) == b;
            // As in plain, but the share of the bracket is a width, and right moves leftwards past
            // each bracket in turn.
            int width = held * l.row;
            if (colour) dc.fill_rect({right - width, T, right, T + band}, bracket_colour(b));
            std::string t = number_text(b);
            // Each byte counts as half a character, so a two-byte digit is pt10 * u / 10 wide. The
            // width is needed to centre the number.
            int tw = static_cast<int>(t.size()) * pt10 * u / 20;
            at(right - width + (width - tw) / 2, T + static_cast<int>(0.5 * s * u / 10));
            l.draw_text(dc, 0, 0, pt10, s, gothic, black, t);
            right -= width;
        }
        for (int i = 0; i < n; ++i) {
            const _tagRACEDHREC* runner = get_runner_record(i + 1);
            const _tagZQBUMAREC* horse = get_horse_record(i + 1);
            const int left = l.column_left(i), rgt = l.column_right(i);
            const int top0 = T + l.c[0];
            fill({left, top0, rgt, top0 + band}, i + 1);
            std::string t = number_text(i + 1);
            int tw = static_cast<int>(t.size()) * pt8 * u / 20;
            at(left + (l.row - tw) / 2, top0 + static_cast<int>(0.5 * s * u / 10));
            l.draw_text(dc, 0, 0, pt8, s, gothic, black, t);
            if (!runner) continue;
            tate_marks(i, runner, left, rgt);
            tate_horse(i, runner, horse, left, rgt);
            tate_jockey(runner, left);
            tate_statistics(i, left);
        }
    }

    // Uses the four corners of the cell: origin at the top left, blinkers at the top right, odds
    // at the bottom left and rating at the bottom right. The column of marks runs down between
    // them.
    void tate_marks(int i, const _tagRACEDHREC* runner, int left, int right) {
        const int s = l.s, u = l.u;
        const int top = l.T + l.c[1], bottom = top + px(5 * s + 20);
        fill({left, top, right, bottom}, i + 1);
        at(left + u, top + u);
        l.draw_text(dc, l.mw(s), 0, s, s, mincho, black, origin_text(runner));
        if (runner->BLINK[0] == '1') {
            at(right - u - px(s), top + u);
            l.draw_text(dc, 0, 0, s, s, mincho, black, "Ｂ");
        }
        const _tagODDSREC* odds = get_odds_record();
        if (odds && i < kMaxRunners) {
            at(left + u, bottom - u - px(s));
            l.draw_text(dc, l.mw(2 * s), 0, s, s, mincho, black, forecast_odds_text(odds->TAN + 5 * i));
        }
        int rating = mui(runner->RATING, 3);
        if (rating > 0) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%4.1f", rating / 10.0);
            // Placed from the right edge with 2 * s of width, so that it does not run into the
            // odds that share the bottom line.
            at(right - u - px(2 * s), bottom - u - px(s));
            l.draw_text(dc, l.mw(2 * s), 0, s, s, gothic, black, buf);
        }
        // The prediction mark and the theory marks, one above the other.
        const int mw = l.lit(40);
        std::string mark = mark_text(runner->BYOSO[0], 1);
        // Joins the runner's mark to the theory marks, usually six characters in all. An empty
        // mark becomes a dot so that the theory marks keep their positions.
        std::string marks = (mark.empty() ? std::string("・") : mark) + theory_marks(record, i, true);
        at(left + u + static_cast<int>(2.5 * s * u / 10) + u, top + u);
        const char* p = marks.data();
        const char* end = p + marks.size();
        while (p < end) {
            // Steps by whole characters, since these may have one or two bytes.
            int len = win::char_len(p, end);
            int y = l.pen_y;
            l.draw_cells_vertical(dc, 0, 0, mw, s, vgothic, black, std::string_view(p, static_cast<size_t>(len)));
            // Places the next mark at a fixed pitch from the last one's top, regardless of where
            // the draw left the pen.
            l.pen_y = y + mw * u / 10;
            p += len;
        }
    }

    void tate_horse(int i, const _tagRACEDHREC* runner, const _tagZQBUMAREC* horse, int left, int right) {
        const int s = l.s, u = l.u;
        const int top = l.T + l.c[2], bottom = top + px(19 * s + 20);
        fill({left, top, right, bottom}, i + 1);
        // Gives the left side of line k, measured from the right edge.
        auto line_x = [&](int k) { return right - px((k + 1) * s + 10); };
        const int code = mui(runner->UMAKICD, 2);
        // The sire's line, with sex and age at its foot.
        at(line_x(0), top + u);
        std::string sire_mark = sire_line_mark(code);
        if (!sire_mark.empty()) draw_circled_mark(l, dc, 0, s, vmincho, sire_mark);
        if (horse) {
            l.draw_cells_vertical(dc, 0, 0, s, s, vmincho, black, field_text(horse->FNAME, 34), false);
            static const char* const aptitude[3] = {"短", "中", "長"};
            char t = horse->TKYO[0];
            if (t >= '1' && t <= '3') draw_circled_mark(l, dc, 0, s, vmincho, aptitude[t - '1']);
        }
        // Set from the bottom, so sex and age stay put however long the sire's name is.
        at(line_x(0), bottom - px(2 * s + 10));
        l.draw_cells_vertical(dc, 0, 0, s, s, vmincho, black, sex_text(runner->SEIBET[0]) +
                                                                    number_text(mui(runner->NENREI, 2)), false);
        // The name, ten points, with the coat colour at its foot.
        const int pt10 = l.lit(100);
        // The name's column covers lines 1 and 2, as the plain name covers
        // rows 1 and 2.
        const int name_x = right - px(3 * s + 10);
        bool boxed = false;
        std::string mark = name_line_mark(code, &boxed);
        at(name_x, top + u);
        if (!mark.empty()) {
            if (boxed) draw_boxed_mark(l, dc, 0, s, vmincho, mark);
            else draw_circled_mark(l, dc, 0, s, vmincho, mark);
        }
        // The limit of 17 * s, or 16 behind a mark, keeps a long name clear of the coat colour at
        // the foot.
        l.draw_cells_vertical(dc, l.mw(mark.empty() ? 17 * s : 16 * s), 0, pt10, pt10, vgothic, black,
                              field_text(runner->KBAMEI, 30));
        if (horse) {
            char coat[32] = "";
            if (get_ccode2val(code_hcolor, horse->KEIROCD, coat, sizeof coat) != 0) coat[0] = 0;
            at(line_x(2), bottom - px(s + 10));
            l.draw_cells_vertical(dc, l.mw(s), 0, s, s, vmincho, black, coat);
            at(line_x(3), top + u);
            l.draw_cells_vertical(dc, 0, 0, s, s, vmincho, black, field_text(horse->MNAME, 34), false);
            std::string dam_sire = field_text(horse->MFNAME, 34);
            bool kanji = !dam_sire.empty() && win::is_lead_byte(static_cast<unsigned char>(dam_sire[0]));
            at(line_x(4), top + u);
            l.draw_text_vertical(dc, 0, 0, s, s, kanji ? vmincho : vpmincho, black, dam_sire);
        }
        at(line_x(5), top + u);
        // Owner and breeder are joined into one text and condensed together, instead of getting
        // separate widths as in the plain block.
        std::string people = field_text(runner->BBANUSI, 20);
        if (horse) people += "　" + field_text(horse->BSEISAN, 20);
        // Stops at 17 * s because the prize money is written across the foot of this side of the
        // cell.
        l.draw_cells_vertical(dc, l.mw(17 * s), 0, s, s, vmincho, black, people);
        long long prize = horse_prize(horse);
        if (prize > 0) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%6lld万", prize / 10000);
            at(left + u, bottom - px(s + 10));
            l.draw_cells(dc, l.mw(3 * s), 0, s, s, mincho, black, buf);
        }
    }

    // Jockey, weight and trainer share the plain block's text rules. The prize money is not here
    // but in tate_horse.
    void tate_jockey(const _tagRACEDHREC* runner, int left) {
        const int s = l.s, u = l.u;
        const int top = l.T + l.c[3];
        const int pt10 = l.lit(100);
        const int tall = static_cast<int>(1.5 * s);
        const int x = left + px(s + 10);
        at(x, top + u);
        l.draw_cells(dc, l.mw(4 * s), 0, pt10, tall, runner->KAWARIF[0] == '1' ? gothic : mincho, black,
                     field_text(runner->BKISYU, 8));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%4.1f", mui(runner->KINRYO, 3) / 10.0);
        at(x, top + u + tall * u / 10);
        l.draw_cells(dc, l.mw(4 * s), 0, pt10, tall, gothic, black, buf);
        // Both lines above have the height tall, so the trainer starts two of them down.
        const int y = top + u + 2 * tall * u / 10;
        at(x, y);
        l.draw_cells(dc, l.mw(3 * s), 0, s, s, mincho, black, field_text(runner->BKYUSYA, 8));
        at(x + px(3 * s), y);
        l.draw_cells(dc, l.mw(s), 0, s, s, mincho, black, centre_text(runner));
    }

    // The same counts and highlighting as statistics, but in narrower cells: with s = 60 the width
    // is 360 / 7, cut to 51.
    void tate_statistics(int i, int left) {
        const int s = l.s, u = l.u;
        const int w = static_cast<int>(6 * s / 7);
        const int group = race_group();
        for (int g = 0; g < 6; ++g) {
            at(left + u, l.T + l.c[4] + u + g * px(s));
            ui::Color c = stat_colour(g == group && g < 5);
            l.draw_cells(dc, 0, 0, w, s, gothic, c, number_text(get_surface_results(i + 1, g, 0)));
            l.draw_cells(dc, 0, 0, w, s, mincho, c,
                         counts_rest(get_surface_results(i + 1, g, 1), get_surface_results(i + 1, g, 2),
                                     get_surface_results(i + 1, g, 3)));
        }
        at(left + u, l.T + l.c[4] + u + 6 * px(s));
        l.draw_cells(dc, 0, 0, w, s, mincho, black, style_text(i));
        const int h = static_cast<int>(7 * s / 10);
        const int course = race_course();
        for (int r = 0; r < 10; ++r) {
            at(left + u, l.T + l.c[5] + u + r * px(h));
            bool own = r == course;
            ui::Color c = stat_colour(own);
            l.draw_cells(dc, 0, 0, w, h, gothic, c, number_text(get_course_results(i + 1, r, 0)));
            l.draw_cells(dc, 0, 0, w, h, own ? gothic : mincho, c,
                         counts_rest(get_course_results(i + 1, r, 1), get_course_results(i + 1, r, 2),
                                     get_course_results(i + 1, r, 3)));
        }
    }

    // --- past runs -----------------------------------------------------------------
    void past_runs() {
        PageDrawers& drawers = page_drawers(l.tate());
        const int race_day = mui(race->RACECD + 2, 8);
        const int interval = get_race_interval();
        for (int i = 0; i < n; ++i) {
            const _tagRACERHREC* runs = get_past_runs(i + 1);
            const int count = std::min(get_past_run_count(i + 1), 5);
            int later = race_day;
            for (int j = 0; j < count && runs; ++j) {
                const _tagRACERHREC* run = runs + j;
                int day = mui(run->RACECD + 2, 8);
                // Dates must become day numbers before they are subtracted: 20230201 less 20230131
                // is 70 as plain numbers, though the days are next to each other.
                int rest = ut2jd(later) - ut2jd(day) >= interval ? 1 : 0;
                drawers.past_run_block(l, dc, j, i, run, rest);
                // The next run is measured against this one and no longer against the race day.
                // This needs the runs in order from newest to oldest.
                later = day;
            }
        }
        // Leaves the pen at the bottom of the card, whichever block was drawn last.
        l.pen_y = l.B;
    }
};

}  // namespace

void draw_runner_rows(Layout& layout, ui::DC& dc, const _tagRACEDREC* race, const BatchResultRecord* record) {
    if (!race) return;
    // The values go in by position and must follow the order of the fields in Rows. The runner
    // count and the colour setting are read once here and hold for the whole pass.
    Rows rows{layout, dc, race, record, get_runner_count(), get_color_mode() != 0};
    if (layout.tate()) rows.tate();
    else rows.plain();
    rows.past_runs();
}

}  // namespace tfsheet
