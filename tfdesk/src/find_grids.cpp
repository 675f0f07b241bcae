// The six lists of the search-result windows: their column tables and the
// cells of each, answered from the result rows as the grid asks (virtual
// mode: nothing is copied into the grid).
#include <cstdio>
#include <cstdlib>

#include "tfcore/KHorse.h"
#include "tfcore/KJockey.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KSearchDetailRace.h"
#include "tfcore/KSearchHorse.h"
#include "tfcore/KSearchJockey.h"
#include "tfcore/KSearchRaceHorse.h"
#include "tfcore/KSearchSire.h"
#include "tfcore/KSearchStable.h"
#include "tfcore/KSire.h"
#include "tfcore/KStable.h"
#include "tfdesk/find_result.h"
#include "tfmatrix.h"

namespace tfdesk {

namespace {

// Both values read the same whether a colour is held as RGB or BGR. `col` gives them to every
// column, and they reach the grid through row 0, the header row.
constexpr std::uint32_t black = 0, white = 0xFFFFFF;
// Alignment codes. A column's own code is applied to its header only; each data cell passes its
// code to `put`, so changing a table entry does not realign the rows below it.
constexpr int L = 0, C = 1, R = 2;

// Takes format before bold, while the FindColumn initializer needs bold before format, so the two
// ints swap places here and a mix-up would still compile. The header's data text starts empty and
// its colours are fixed. An `option` of -1 means that no character of the options string can hide
// the column; `career_column_width` tests for a negative value.
constexpr FindColumn col(const char* header, int format, int bold, std::int16_t width, std::int16_t sort, int link,
                         int option = -1) {
    return {header, "", black, white, bold, format, width, sort, link, option};
}

// 毛色 is as wide as its widest text, three full-width characters
// ("栃栗毛", "青鹿毛"), rather than 30.
constexpr std::int16_t coat_width = 42;

// Horses (13).
constexpr FindColumn horse_cols[] = {
    col("馬名", L, 1, 150, 1, 1),        col("性別", C, 0, 30, 1, 0),         col("年齢", C, 0, 30, 2, 0),
    col("毛色", C, 0, coat_width, 1, 0),         col("生年月日", L, 0, 90, 1, 0),     col("馬記号", L, 0, 80, 1, 0),
    col("所属", L, 0, 80, 1, 0),         col("父馬", L, 0, 180, 1, 0),        col("母馬", L, 0, 180, 1, 0),
    col("母父馬", L, 0, 180, 1, 0),      col("母母馬", L, 0, 180, 1, 0),      col("馬主", L, 0, 130, 1, 0),
    col("生産者", L, 0, 130, 1, 0),      col("生産地", L, 0, 50, 1, 0),       col("本賞金", L, 0, 100, 4, 0),
    col("獲得賞金", L, 0, 100, 4, 0),    col("障害本賞金", L, 0, 100, 4, 0),  col("障害獲得賞金", L, 0, 100, 4, 0),
    col("付加賞", L, 0, 100, 4, 0),      col("連対率", C, 0, 50, 4, 0),       col("複勝率", C, 0, 50, 4, 0),
    col("着度数", C, 0, 130, 1, 0),      col("平地重", C, 0, 45, 3, 0),       col("平地ダ", C, 0, 45, 3, 0),
    col("障害重", C, 0, 45, 3, 0),       col("障害ダ", C, 0, 45, 3, 0)};

// Sires (14).
constexpr FindColumn sire_cols[] = {
    col("馬名", L, 1, 190, 1, 2),           col("年齢", C, 0, 30, 2, 0),           col("毛色", C, 0, coat_width, 1, 0),
    col("生年", C, 0, 45, 1, 0),            col("父馬", L, 0, 180, 1, 0),          col("母馬", L, 0, 180, 1, 0),
    col("産地", C, 0, 50, 1, 0),            col("本年度産駒勝率", C, 0, 102, 4, 0), col("本年度産駒連対率", C, 0, 102, 4, 0),
    col("本年度産駒複勝率", C, 0, 102, 4, 0), col("ダート巧拙", C, 0, 70, 3, 0),     col("重馬場巧拙", C, 0, 70, 3, 0)};

// Jockeys (15).
constexpr FindColumn jockey_cols[] = {
    col("騎手名", L, 1, 130, 1, 3),
    col("ヨミガナ", L, 0, 160, 1, 0),
    col("年齢", C, 0, 30, 2, 0),
    col("生年月日", L, 0, 90, 1, 0),
    col("東西区分", C, 0, 54, 1, 0),
    col("所属厩舎", L, 0, 90, 1, 0),
    col("騎乗資格区分", C, 0, 80, 1, 0),
    col("初免許年", C, 0, 54, 1, 0),
    col("見習い区分", C, 0, 66, 1, 0),
    col("本年度平地本賞金", L, 0, 102, 4, 0),
    col("本年度障害本賞金", L, 0, 102, 4, 0),
    col("本年度平地通算着度数", L, 0, 130, 1, 0),
    col("本年度障害通算着度数", L, 0, 130, 1, 0),
    col("累計平地通算着度数", L, 0, 180, 1, 0),
    col("累計障害通算着度数", L, 0, 180, 1, 0),
    col("本年度勝率", L, 0, 80, 4, 0),
    col("本年度連対率", L, 0, 80, 4, 0),
    col("本年度複勝率", L, 0, 80, 4, 0),
    col("累計勝率", L, 0, 80, 4, 0),
    col("累計連対率", L, 0, 80, 4, 0),
    col("累計複勝率", L, 0, 80, 4, 0)};

// Trainers (16).
constexpr FindColumn stable_cols[] = {
    col("調教師名", L, 1, 80, 1, 4),
    col("ヨミガナ", L, 0, 140, 1, 0),
    col("年齢", C, 0, 30, 2, 0),
    col("生年月日", L, 0, 90, 1, 0),
    col("所属", C, 0, 42, 1, 0),
    col("初免許年", L, 0, 54, 1, 0),
    col("本年度平地本賞金", L, 0, 102, 4, 0),
    col("本年度障害本賞金", L, 0, 102, 4, 0),
    col("本年度平地通算着度数", L, 0, 130, 1, 0),
    col("本年度障害通算着度数", L, 0, 130, 1, 0),
    col("累計平地通算着度数", L, 0, 180, 1, 0),
    col("累計障害通算着度数", L, 0, 180, 1, 0),
    col("本年度勝率", L, 0, 80, 4, 0),
    col("本年度連対率", L, 0, 80, 4, 0),
    col("本年度複勝率", L, 0, 80, 4, 0),
    col("累計勝率", L, 0, 80, 4, 0),
    col("累計連対率", L, 0, 80, 4, 0),
    col("累計複勝率", L, 0, 80, 4, 0)};

// Races (17).
constexpr FindColumn race_cols[] = {
    col("日付", C, 0, 70, 1, 0),        col("開催", C, 0, 70, 1, 0),        col("Ｒ", C, 0, 20, 2, 0),
    col("レース名", C, 1, 180, 1, 6),   col("１着馬", C, 1, 122, 1, 1),     col("頭", C, 0, 20, 1, 0),
    col("距離", R, 0, 42, 1, 0),        col("コ", C, 0, 20, 1, 0),          col("Ｐ", C, 0, 20, 1, 0),
    col("斤", C, 0, 48, 3, 0),          col("人", C, 0, 20, 3, 0),          col("タイム", C, 0, 48, 3, 0),
    col("前", C, 0, 33, 3, 0),          col("上", C, 0, 33, 3, 0),          col("2C", C, 0, 20, 3, 0),
    col("向", C, 0, 20, 3, 0),          col("3C", C, 0, 20, 3, 0),          col("4C", C, 0, 20, 3, 0),
    col("１", C, 0, 20, 2, 0),          col("２", C, 0, 20, 2, 0),          col("３", C, 0, 20, 2, 0),
    col("単勝", C, 0, 54, 2, 0),        col("複勝１着", C, 0, 54, 2, 0),    col("複勝２着", C, 0, 54, 2, 0),
    col("複勝３着", C, 0, 54, 2, 0),    col("枠連", C, 0, 54, 2, 0),        col("馬連", C, 0, 54, 2, 0),
    col("人", C, 0, 24, 2, 0),          col("ﾜｲﾄﾞ1着2着", C, 0, 66, 2, 0),  col("人", C, 0, 24, 2, 0),
    col("ﾜｲﾄﾞ1着3着", C, 0, 66, 2, 0),  col("人", C, 0, 24, 2, 0),          col("ﾜｲﾄﾞ2着3着", C, 0, 66, 2, 0),
    col("人", C, 0, 24, 2, 0),          col("馬単", C, 0, 54, 2, 0),        col("人", C, 0, 24, 2, 0),
    col("３連複", C, 0, 54, 2, 0),      col("人", C, 0, 24, 2, 0),          col("３連単", C, 0, 66, 2, 0),
    col("人", C, 0, 36, 2, 0)};

// Careers (18): the columns of a run (career_cells.h), by its numbering.
constexpr FindColumn career_cols[] = {
    col("日付", C, 1, 70, 1, 6, -1),    col("開催", C, 1, 52, 1, 6, -1),    col("Ｒ", C, 1, 20, 2, 6, -1),
    col("レース名", C, 1, 180, 1, 6, -1), col("条件", C, 0, 40, 3, 0, -1),  col("馬名", C, 1, 150, 1, 1, -1),
    col("場", C, 0, 20, 3, 0, 0),       col("頭", C, 0, 20, 2, 0, 1),       col("枠", C, 0, 20, 2, 0, 2),
    col("馬", C, 0, 20, 2, 0, 3),       col("人", C, 0, 20, 3, 0, 4),       col("順", C, 0, 20, 3, 0, 5),
    col("騎手", C, 1, 52, 1, 3, 6),     col("斤", C, 0, 33, 3, 0, 8),       col("Ｂ", C, 0, 20, 1, 0, 7),
    col("コ", C, 0, 20, 1, 0, 9),       col("距離", R, 0, 36, 1, 0, 10),    col("タイム", C, 0, 48, 3, 0, 11),
    col("差", C, 0, 33, 3, 0, 13),      col("着差", C, 0, 40, 3, 0, 13),    col("指数", C, 0, 33, 2, 0, 12),
    col("２", C, 0, 20, 3, 0, 14),      col("向", C, 0, 20, 3, 0, 14),      col("３", C, 0, 20, 3, 0, 14),
    col("４", C, 0, 20, 3, 0, 14),      col("位置", C, 0, 36, 3, 0, 15),    col("ペ", C, 0, 20, 1, 0, 16),
    col("前", C, 0, 33, 3, 0, 17),      col("上", C, 0, 33, 3, 0, 18),      col("重", C, 0, 28, 2, 0, 19),
    col("差", C, 0, 30, 3, 0, 20),      col("調", C, 0, 30, 3, 0, 21),      col("厩舎", C, 1, 80, 1, 4, 24),
    col("備考", C, 0, 80, 1, 0, 23)};

// The cell functions pick their column by position, so each table must be exactly as long as the
// range its function handles, for example cases 0 to 25 for the 26 horse columns. This stops a
// build where a column was added to or dropped from a table alone. It can't notice two columns
// that changed places, so reorder a table and its switch together.
static_assert(std::size(horse_cols) == 26 && std::size(sire_cols) == 12 && std::size(jockey_cols) == 21 &&
              std::size(stable_cols) == 18 && std::size(race_cols) == 40 && std::size(career_cols) == 34);
// `career_cell_of` casts a column position straight to CareerField, so this table has to follow
// that enumeration entry for entry. Only the count is checked here.
static_assert(std::size(career_cols) == cf_count);

// The format must hold exactly one conversion that takes an int. Longer output would be cut to the
// buffer by `snprintf`; the short formats used here stay well below 48 bytes.
std::string fmt(const char* f, int v) {
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// Writes the caption, data and format together, so a call without a data argument also clears
// whatever data the request held. Colours, bold and link are left alone, which is why callers that
// colour a cell set `text_color` themselves after this call.
void put(GridCellRequest& rq, std::string caption, std::string data = {}, int format = L) {
    rq.caption = std::move(caption);
    rq.data = std::move(data);
    rq.format = static_cast<std::uint16_t>(format);
}

// A prize or rate: the text, sorted by the number.
void number(GridCellRequest& rq, std::string text, int value) { put(rq, std::move(text), fmt("%d", value), R); }

// A skill mark, with the key that orders ◎ ○ △ and the rest.
void mark(GridCellRequest& rq, const std::string& m) {
    // The marks get explicit ranks because the byte order of the characters need not match their
    // merit. ◎ gives "000", ○ "001", △ "002", and all other text, the empty string included, gives
    // "009" and so comes last.
    int key = m == "◎" ? 0 : m == "○" ? 1 : m == "△" ? 2 : 9;
    put(rq, m, fmt("%03d", key), C);
}

// The case numbers are positions in `horse_cols`. Prizes and rates go through `number`, which
// pairs the display text with the plain integer as data, since the formatted text need not order
// by value. A position outside the cases leaves the request as it was.
void horse_cell(int c, KHorseList& h, GridCellRequest& rq) {
    switch (c) {
        // The name cell carries the horse's code as its data, so the linked cell identifies the
        // horse by more than its visible name. The name columns of the sire, jockey and trainer
        // lists do the same.
        case 0: put(rq, h.getname(), h.getcode()); break;
        case 1: put(rq, h.getseibetustring(), {}, C); break;
        // Padding to two places keeps ages in numeric order even when compared as text: " 3" comes
        // before "12", where a bare "3" would come after it.
        case 2: put(rq, fmt("%2d", h.getage()), {}, C); break;
        case 3: put(rq, h.getcolor(), {}, C); break;
        case 4: put(rq, h.getbirthday()); break;
        case 5: put(rq, h.getumakigou()); break;
        case 6: put(rq, h.getstable()); break;
        case 7: put(rq, h.getfather()); break;
        case 8: put(rq, h.getmother()); break;
        case 9: put(rq, h.getmothers_father()); break;
        case 10: put(rq, h.getmothers_mother()); break;
        case 11: put(rq, h.getowner()); break;
        case 12: put(rq, h.getseisansya()); break;
        case 13: put(rq, h.getsanchi()); break;
        case 14: number(rq, h.getrplize(), h.getrplizenum()); break;
        case 15: number(rq, h.getaplize(), h.getaplizenum()); break;
        case 16: number(rq, h.getsrplize(), h.getsrplizenum()); break;
        case 17: number(rq, h.getsaplize(), h.getsaplizenum()); break;
        case 18: number(rq, h.getaddplize(), h.getaddplizenum()); break;
        case 19: number(rq, h.getwin2p(), h.getwin2pnum()); break;
        case 20: number(rq, h.getwin3p(), h.getwin3pnum()); break;
        case 21: put(rq, h.getchakudosu(), {}, R); break;
        case 22: mark(rq, h.getskill_ho()); break;
        case 23: mark(rq, h.getskill_hd()); break;
        case 24: mark(rq, h.getskill_so()); break;
        case 25: mark(rq, h.getskill_sd()); break;
        default: break;
    }
}

// Follows the same scheme as `horse_cell`, but the positions are those of `sire_cols`, which has
// no sex column, so the numbers differ from column 1 on and the two switches can't share cases.
void sire_cell(int c, KSireList& s, GridCellRequest& rq) {
    switch (c) {
        case 0: put(rq, s.getname(), s.getcode()); break;
        case 1: put(rq, fmt("%2d", s.getage()), {}, C); break;
        case 2: put(rq, s.getcolor(), {}, C); break;
        case 3: put(rq, fmt("%d年", s.getbirthyear()), {}, C); break;
        case 4: put(rq, s.getfather()); break;
        case 5: put(rq, s.getmother()); break;
        case 6: put(rq, s.getsanchi()); break;
        case 7: number(rq, s.getwin1p(), s.getwin1pnum()); break;
        case 8: number(rq, s.getwin2p(), s.getwin2pnum()); break;
        case 9: number(rq, s.getwin3p(), s.getwin3pnum()); break;
        case 10: mark(rq, s.getskill_dirt()); break;
        case 11: mark(rq, s.getskill_omo()); break;
        default: break;
    }
}

// The columns jockeys and trainers share, from the prizes on (c counted
// from the jockey list's column 9, the trainer list's 6).
template <class P>
void person_tail(int c, P& p, GridCellRequest& rq) {
    // P needs no common base class: any type that has these getters will do, and KJockeyList and
    // KStableList both supply them. The twelve cases line up with jockey columns 9 to 20 and
    // trainer columns 6 to 17, so both tables must keep these columns last and in the same order.
    switch (c) {
        case 0: number(rq, p.gethhrplize(), p.gethhrplizenum()); break;
        case 1: number(rq, p.gethsrplize(), p.gethsrplizenum()); break;
        case 2: put(rq, p.gethnh()); break;
        case 3: put(rq, p.gethns()); break;
        case 4: put(rq, p.getrnh()); break;
        case 5: put(rq, p.getrns()); break;
        case 6: number(rq, p.getwin1ph(), p.getwin1phnum()); break;
        case 7: number(rq, p.getwin2ph(), p.getwin2phnum()); break;
        case 8: number(rq, p.getwin3ph(), p.getwin3phnum()); break;
        case 9: number(rq, p.getwin1pr(), p.getwin1prnum()); break;
        case 10: number(rq, p.getwin2pr(), p.getwin2prnum()); break;
        case 11: number(rq, p.getwin3pr(), p.getwin3prnum()); break;
        default: break;
    }
}

// Handles the nine columns peculiar to jockeys itself and hands the rest to `person_tail`.
void jockey_cell(int c, KJockeyList& j, GridCellRequest& rq) {
    switch (c) {
        case 0: put(rq, j.getname(), j.getcode()); break;
        case 1: put(rq, j.getkana()); break;
        case 2: put(rq, fmt("%2d", j.getage()), {}, C); break;
        case 3: put(rq, j.getbirthday(), {}, C); break;
        case 4: put(rq, j.getshozokustring()); break;
        case 5: put(rq, j.getstable_l()); break;
        case 6: put(rq, j.getqualify(), {}, C); break;
        case 7: put(rq, j.getfirstyear(), {}, C); break;
        case 8: put(rq, j.getminarai()); break;
        // Column 9 becomes tail case 0 and column 20 becomes case 11. A column inserted ahead of
        // the prizes has to raise the 9 as well, or each later cell would show its neighbour's
        // value.
        default: person_tail(c - 9, j, rq); break;
    }
}

// Trainers have six columns of their own before the shared tail, against nine for jockeys.
void stable_cell(int c, KStableList& s, GridCellRequest& rq) {
    switch (c) {
        case 0: put(rq, s.getname(), s.getcode()); break;
        case 1: put(rq, s.getkana()); break;
        case 2: put(rq, fmt("%2d", s.getage()), {}, C); break;
        case 3: put(rq, s.getbirthday(), {}, C); break;
        case 4: put(rq, s.getshozokustring()); break;
        case 5: put(rq, s.getfirstyear(), {}, C); break;
        // Column 6 becomes tail case 0 and column 17 becomes case 11; the 6 must move with the
        // number of leading columns.
        default: person_tail(c - 6, s, rq); break;
    }
}

// A payout popularity: coloured by the number its text holds.
void popularity_text(GridCellRequest& rq, const std::string& text) {
    put(rq, text, {}, R);
    // `atoi` skips leading blanks and yields 0 for empty text or text without a leading number, so
    // such a cell gets the colour `place_color` gives for 0.
    rq.text_color = place_color(std::atoi(text.c_str()));
}

// Positions follow `race_cols`. Numeric fields are unpacked here into readable text, with a
// zero-padded copy of the raw number as data, so that the key orders the same way as text or as a
// number.
void race_cell(int c, KRaceList& r, GridCellRequest& rq) {
    switch (c) {
        // This cell and the three after it all carry the race code as data, so any of them
        // identifies the race of its row.
        case 0: put(rq, date_text(r.getdate()), r.getcode(), C); break;
        case 1: put(rq, r.getskaisai(), r.getcode(), C); break;
        case 2: put(rq, r.getraceno(), r.getcode(), C); break;
        case 3: put(rq, r.getname(), r.getcode()); break;
        // The data here is the winning horse's code, not the race code, because this column links
        // to the horse.
        case 4: put(rq, r.getuname(), r.getucode()); break;
        case 5: put(rq, fmt("%2d", r.gethorsecount()), {}, C); break;
        case 6: put(rq, r.getdistance(), {}, C); break;
        case 7: put(rq, r.getcourse(), {}, C); break;
        case 8: put(rq, r.getpace(), {}, C); break;
        case 9: {
            // The weight is held in tenths: 555 shows as "55.5Kg" with the key "555", and 80 would
            // show as " 8.0Kg" with the key "080".
            int w = r.getweight();
            char b[32];
            std::snprintf(b, sizeof b, "%2d.%dKg", w / 10, w % 10);
            put(rq, b, fmt("%03d", w), R);
            break;
        }
        case 10: {
            // Zero stands for no popularity. It shows as "-" and takes the key "99", which puts it
            // behind the real ranks, whereas 3 shows as " 3" with the key "03". The colour is
            // still chosen from the raw value, zero included.
            int p = r.getninki();
            put(rq, p ? fmt("%2d", p) : "-", fmt("%02d", p ? p : 99), C);
            rq.text_color = place_color(p);
            break;
        }
        case 11: {
            // The time is packed by decimal digits, not counted in tenths: minutes, two digits of
            // seconds, then one of tenths. 1345 splits into 1, 34 and 5 and shows as "1.34.5"; 598
            // has no minutes and shows as "59.8" with the key "0598". Subtracting two such values
            // would not give a duration.
            int t = r.gettime();
            char b[32];
            if (t / 1000 != 0) std::snprintf(b, sizeof b, "%d.%02d.%d", t / 1000, t / 10 % 100, t % 10);
            else std::snprintf(b, sizeof b, "%02d.%d", t / 10 % 100, t % 10);
            put(rq, b, fmt("%04d", t), R);
            break;
        }
        case 12:
        case 13: {
            // Both columns hold tenths, so 345 shows as "34.5" with the key "345".
            int v = c == 12 ? r.getbf3() : r.getls3();
            char b[32];
            std::snprintf(b, sizeof b, "%d.%d", v / 10, v % 10);
            put(rq, b, fmt("%03d", v), R);
            break;
        }
        case 14:
        case 15:
        case 16:
        case 17: {
            // Columns 14 to 17 map to indexes 0 to 3 of `gettj`. `corner_cell` decides the
            // caption, the key and the text colour together.
            CareerCell k = corner_cell(r.gettj(c - 14));
            put(rq, k.caption, k.data, C);
            rq.text_color = k.text;
            break;
        }
        case 18: put(rq, r.getw1uno(), {}, C); break;
        case 19: put(rq, r.getw2uno(), {}, C); break;
        case 20: put(rq, r.getw3uno(), {}, C); break;
        case 21: put(rq, r.gettan(), {}, R); break;
        case 22: put(rq, r.getfuku1(), {}, R); break;
        case 23: put(rq, r.getfuku2(), {}, R); break;
        case 24: put(rq, r.getfuku3(), {}, R); break;
        case 25: put(rq, r.getwakuren(), {}, R); break;
        case 26: put(rq, r.getumaren(), {}, R); break;
        // Each popularity column directly follows the payout it belongs to, and its colour is
        // worked out from its own text.
        case 27: popularity_text(rq, r.getumanin()); break;
        case 28: put(rq, r.getwide1h(), {}, R); break;
        case 29: popularity_text(rq, r.getwide1n()); break;
        case 30: put(rq, r.getwide2h(), {}, R); break;
        case 31: popularity_text(rq, r.getwide2n()); break;
        case 32: put(rq, r.getwide3h(), {}, R); break;
        case 33: popularity_text(rq, r.getwide3n()); break;
        case 34: put(rq, r.getumatan(), {}, R); break;
        case 35: popularity_text(rq, r.getutnnin()); break;
        case 36: put(rq, r.getsanren(), {}, R); break;
        case 37: popularity_text(rq, r.getsrnnin()); break;
        case 38: put(rq, r.getttrhai(), {}, R); break;
        case 39: popularity_text(rq, r.getttrnin()); break;
        default: break;
    }
}

void career_cell_of(int c, const FindRows& rows, KRaceHorse& h, GridCellRequest& rq) {
    // The cell's content is decided by `career_cell` from the run, the current rules and the trend
    // bitmaps. The result also brings its own alignment and both colours, so this is the one list
    // here whose data rows set a background. Moving the two strings out of `k` leaves its colours
    // intact for the lines below.
    CareerCell k = career_cell(static_cast<CareerField>(c), career_run(h), career_rules(), rows.trend_bitmaps);
    put(rq, std::move(k.caption), std::move(k.data), k.format);
    rq.text_color = k.text;
    rq.back_color = k.back;
}

}  // namespace

// The spans point at tables with static storage, so callers may keep them for the life of the
// program. An unknown kind gives an empty span, which makes `answer_find_cell` reject every
// column.
std::span<const FindColumn> find_columns(int kind) {
    switch (kind) {
        case 13: return horse_cols;
        case 14: return sire_cols;
        case 15: return jockey_cols;
        case 16: return stable_cols;
        case 17: return race_cols;
        case 18: return career_cols;
        default: return {};
    }
}

// Races and careers hold four columns, from the date through the race name; all other kinds,
// unknown ones included, hold just the first.
int find_fixed_columns(int kind) { return kind == 17 || kind == 18 ? 4 : 1; }

// Fills in one cell on request. Row 0 is the header and rows 1 to `hit_count` are results. A
// request outside the table, or one whose result list or row object is missing, returns with its
// fields untouched, so the caller's defaults stand.
void answer_find_cell(int kind, const FindRows& rows, GridCellRequest& rq) {
    std::span<const FindColumn> cols = find_columns(kind);
    if (rq.col < 0 || rq.col >= static_cast<int>(cols.size()) || rq.row < 0) return;
    const FindColumn& c = cols[static_cast<std::size_t>(rq.col)];
    // Header cells take everything from the column table. The link is cleared explicitly, because
    // a column whose data cells link must not have a linking header.
    if (rq.row == 0) {
        rq.caption = c.header;
        rq.data = c.header_data;
        rq.text_color = c.text_color;
        rq.back_color = c.back_color;
        rq.link = 0;
        rq.bold = c.bold;
        rq.format = static_cast<std::uint16_t>(c.format);
        return;
    }
    // Grid rows count from 1 and results from 0. With 5 hits, row 1 reads result 0 and row 5
    // result 4, but in the career list row 1 reads result 4 and row 5 result 0. This bound keeps
    // the index within 0 to 4 in both directions.
    if (rq.row > rows.hit_count) return;
    // The career list shows its last row first.
    int i = kind == 18 ? rows.hit_count - rq.row : rq.row - 1;
    // Becomes true only when a result object was found, so that an unanswered cell is not marked
    // as a link.
    bool answered = false;
    switch (kind) {
        case 13:
            // The list pointer is tested before the call and the returned row after it. The comma
            // joins the cell call and the flag into a single statement, so both depend on the row
            // being there. The cases below work the same way.
            if (KHorseList* h = rows.horse ? rows.horse->result(i) : nullptr) horse_cell(rq.col, *h, rq), answered = true;
            break;
        case 14:
            if (KSireList* s = rows.sire ? rows.sire->result(i) : nullptr) sire_cell(rq.col, *s, rq), answered = true;
            break;
        case 15:
            if (KJockeyList* j = rows.jockey ? rows.jockey->result(i) : nullptr)
                jockey_cell(rq.col, *j, rq), answered = true;
            break;
        case 16:
            if (KStableList* s = rows.stable ? rows.stable->result(i) : nullptr)
                stable_cell(rq.col, *s, rq), answered = true;
            break;
        case 17:
            if (KRaceList* r = rows.race ? rows.race->result(i) : nullptr) race_cell(rq.col, *r, rq), answered = true;
            break;
        case 18:
            if (KRaceHorse* h = rows.career ? rows.career->result(i) : nullptr)
                career_cell_of(rq.col, rows, *h, rq), answered = true;
            break;
        default: break;
    }
    // The request only learns that the cell is a link; which kind it is stays in the column's own
    // `link` value. Without a link the field keeps what the caller put there.
    if (answered && c.link) rq.link = 1;
}

// Gives the width a column starts with: 0 when its option character is '0', otherwise the table
// width. An index past the end of the string counts as shown, so a short or empty string hides
// nothing beyond its length. With "10", 場 (option 0) shows, 頭 (option 1) is hidden and 枠 (option
// 2) shows. Columns may share one option: the four with option 14 appear and vanish together.
int career_column_width(const FindColumn& c, const std::string& options, int table_width) {
    if (c.option < 0) return table_width;
    bool off = static_cast<std::size_t>(c.option) < options.size() && options[static_cast<std::size_t>(c.option)] == '0';
    return off ? 0 : table_width;
}

// Applies changed options to a column already on screen without losing a width set since. With a
// table width of 20 and a current width of 35, a shown column stays at 35 and a hidden one goes to
// 0. Shown again, it comes back at 20, because the 35 is not remembered. Columns without an option
// keep their current width, even 0.
int career_column_rewidth(const FindColumn& c, const std::string& options, int table_width, int current) {
    if (c.option < 0) return current;
    if (career_column_width(c, options, table_width) == 0) return 0;
    return current == 0 ? table_width : current;
}

}  // namespace tfdesk
