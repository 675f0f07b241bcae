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
#include "tfdesk/find/find_result.h"
#include "tfmatrix.h"

namespace tfdesk {

namespace {

// Answers a virtual grid's request for one cell of a search-result list. The kind picks a column
// table, and answer_find_cell either fills in the header or calls the column's cell function,
// which fetches the result row and writes its text, data and format into the request. Every cell
// is fetched afresh, so the result objects in FindRows must still be there whenever the grid asks.
// The tables also decide the fixed columns, the link column and the widths, so the order of their
// entries matters beyond what is displayed.
constexpr std::uint32_t black = 0, white = 0xFFFFFF;
constexpr int L = 0, C = 1, R = 2;

// f must take exactly one int. snprintf cuts a longer result to the 47 characters that fit.
std::string fmt(const char* f, int v) {
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// Overwrites caption, data and format each time, so a cell without data clears what the request
// held. The colours are left alone. data is for a value behind the visible text: a number to sort
// by, or the code of the horse, person or race. The format given here is the cell's own; a
// column's format goes to its header, so a centred header can stand over right-aligned prizes.
void put(GridCellRequest& rq, std::string caption, std::string data = {}, int format = L) {
    rq.caption = std::move(caption);
    rq.data = std::move(data);
    rq.format = static_cast<std::uint16_t>(format);
}

// A prize or rate: the text, sorted by the number.
void number(GridCellRequest& rq, std::string text, int value) { put(rq, std::move(text), fmt("%d", value), R); }

// A skill mark, with the key that orders ◎ ○ △ and the rest.
void mark(GridCellRequest& rq, const std::string& m) {
    // Anything but the three marks, an empty text included, gets 9 and so comes after them: "○"
    // gives "001" and a missing mark "009". The gap leaves 3 to 8 free for further marks.
    int key = m == "◎" ? 0 : m == "○" ? 1 : m == "△" ? 2 : 9;
    put(rq, m, fmt("%03d", key), C);
}

// A payout popularity: coloured by the number its text holds.
void popularity_text(GridCellRequest& rq, const std::string& text) {
    put(rq, text, {}, R);
    // atoi skips leading blanks and stops at the first character that is not a digit, so " 3"
    // gives 3. A text without a number gives 0, and place_color is then asked for 0.
    rq.text_color = place_color(std::atoi(text.c_str()));
}

// --- the rows and the cells ----------------------------------------------------------

// The result row i of a list, or null when the object does not give it.
template <class T>
T* row_of(const FindRows& rows, int i);
// Each specialization reads its own pointer in FindRows, and a null pointer gives a null row just
// as a missing result does. The general template has no body, so a new list type needs a
// specialization here before cell can use it.
template <>
KHorseList* row_of(const FindRows& r, int i) { return r.horse ? r.horse->result(i) : nullptr; }
template <>
KSireList* row_of(const FindRows& r, int i) { return r.sire ? r.sire->result(i) : nullptr; }
template <>
KJockeyList* row_of(const FindRows& r, int i) { return r.jockey ? r.jockey->result(i) : nullptr; }
template <>
KStableList* row_of(const FindRows& r, int i) { return r.stable ? r.stable->result(i) : nullptr; }
template <>
KRaceList* row_of(const FindRows& r, int i) { return r.race ? r.race->result(i) : nullptr; }

// A column's cell: the row's value put by F; false when there is no row.
template <class T, void (*F)(T&, GridCellRequest&)>
bool cell(const FindRows& rows, int i, GridCellRequest& rq) {
    // On false the request is untouched, which answer_find_cell relies on when it decides whether
    // to set the link. F is a template argument, so every column gets a plain function of its own
    // that fits the table without any captured state.
    T* row = row_of<T>(rows, i);
    if (!row) return false;
    F(*row, rq);
    return true;
}

// A run's field, from the shared past-run formatter.
template <CareerField F>
bool run_cell(const FindRows& rows, int i, GridCellRequest& rq) {
    // Career rows do not go through row_of, because the text, format and both colours all come
    // ready from career_cell. The field F is fixed at compile time, one function for each column.
    KRaceHorse* h = rows.career ? rows.career->result(i) : nullptr;
    if (!h) return false;
    CareerCell k = career_cell(F, career_run(*h), career_rules(), rows.trend_bitmaps);
    put(rq, std::move(k.caption), std::move(k.data), k.format);
    // Unlike most cells of the other lists, a run sets both colours itself, replacing whatever the
    // request came with.
    rq.text_color = k.text;
    rq.back_color = k.back;
    return true;
}

// Fills in what the columns have in common: no header data, and black on white for the header.
// format and bold are both int and stand in the opposite order in FindColumn, so the compiler
// would not notice if they were exchanged. A nonzero link marks the column's cells as links, and
// its value follows the target: 1 for horses, 2 sires, 3 jockeys, 4 trainers and 6 races. A column
// without an option gets CareerSlot::none.
constexpr FindColumn col(const char* header, int format, int bold, std::int16_t width, std::int16_t sort, int link,
                         FindCell cell, tfprefs::CareerSlot option = tfprefs::CareerSlot::none) {
    return {header, "", black, white, bold, format, width, sort, link, option, cell};
}

// 毛色 is as wide as its widest text, three full-width characters
// ("栃栗毛", "青鹿毛"), rather than 30.
constexpr std::int16_t coat_width = 42;

using H = KHorseList;
using G = GridCellRequest;

// Horses (13).
constexpr FindColumn horse_cols[] = {
    col("馬名", L, 1, 150, 1, 1, cell<H, +[](H& h, G& rq) { put(rq, h.getname(), h.getcode()); }>),
    col("性別", C, 0, 30, 1, 0, cell<H, +[](H& h, G& rq) { put(rq, h.getseibetustring(), {}, C); }>),
    col("年齢", C, 0, 30, 2, 0, cell<H, +[](H& h, G& rq) { put(rq, fmt("%2d", h.getage()), {}, C); }>),
    col("毛色", C, 0, coat_width, 1, 0, cell<H, +[](H& h, G& rq) { put(rq, h.getcolor(), {}, C); }>),
    col("生年月日", L, 0, 90, 1, 0, cell<H, +[](H& h, G& rq) { put(rq, h.getbirthday()); }>),
    col("馬記号", L, 0, 80, 1, 0, cell<H, +[](H& h, G& rq) { put(rq, h.getumakigou()); }>),
    col("所属", L, 0, 80, 1, 0, cell<H, +[](H& h, G& rq) { put(rq, h.getstable()); }>),
    col("父馬", L, 0, 180, 1, 0, cell<H, +[](H& h, G& rq) { put(rq, h.getfather()); }>),
    col("母馬", L, 0, 180, 1, 0, cell<H, +[](H& h, G& rq) { put(rq, h.getmother()); }>),
    col("母父馬", L, 0, 180, 1, 0, cell<H, +[](H& h, G& rq) { put(rq, h.getmothers_father()); }>),
    col("母母馬", L, 0, 180, 1, 0, cell<H, +[](H& h, G& rq) { put(rq, h.getmothers_mother()); }>),
    col("馬主", L, 0, 130, 1, 0, cell<H, +[](H& h, G& rq) { put(rq, h.getowner()); }>),
    col("生産者", L, 0, 130, 1, 0, cell<H, +[](H& h, G& rq) { put(rq, h.getseisansya()); }>),
    col("生産地", L, 0, 50, 1, 0, cell<H, +[](H& h, G& rq) { put(rq, h.getsanchi()); }>),
    col("本賞金", L, 0, 100, 4, 0, cell<H, +[](H& h, G& rq) { number(rq, h.getrplize(), h.getrplizenum()); }>),
    col("獲得賞金", L, 0, 100, 4, 0, cell<H, +[](H& h, G& rq) { number(rq, h.getaplize(), h.getaplizenum()); }>),
    col("障害本賞金", L, 0, 100, 4, 0, cell<H, +[](H& h, G& rq) { number(rq, h.getsrplize(), h.getsrplizenum()); }>),
    col("障害獲得賞金", L, 0, 100, 4, 0,
        cell<H, +[](H& h, G& rq) { number(rq, h.getsaplize(), h.getsaplizenum()); }>),
    col("付加賞", L, 0, 100, 4, 0, cell<H, +[](H& h, G& rq) { number(rq, h.getaddplize(), h.getaddplizenum()); }>),
    col("連対率", C, 0, 50, 4, 0, cell<H, +[](H& h, G& rq) { number(rq, h.getwin2p(), h.getwin2pnum()); }>),
    col("複勝率", C, 0, 50, 4, 0, cell<H, +[](H& h, G& rq) { number(rq, h.getwin3p(), h.getwin3pnum()); }>),
    col("着度数", C, 0, 130, 1, 0, cell<H, +[](H& h, G& rq) { put(rq, h.getchakudosu(), {}, R); }>),
    col("平地重", C, 0, 45, 3, 0, cell<H, +[](H& h, G& rq) { mark(rq, h.getskill_ho()); }>),
    col("平地ダ", C, 0, 45, 3, 0, cell<H, +[](H& h, G& rq) { mark(rq, h.getskill_hd()); }>),
    col("障害重", C, 0, 45, 3, 0, cell<H, +[](H& h, G& rq) { mark(rq, h.getskill_so()); }>),
    col("障害ダ", C, 0, 45, 3, 0, cell<H, +[](H& h, G& rq) { mark(rq, h.getskill_sd()); }>)};

using S = KSireList;

// Sires (14).
constexpr FindColumn sire_cols[] = {
    col("馬名", L, 1, 190, 1, 2, cell<S, +[](S& s, G& rq) { put(rq, s.getname(), s.getcode()); }>),
    col("年齢", C, 0, 30, 2, 0, cell<S, +[](S& s, G& rq) { put(rq, fmt("%2d", s.getage()), {}, C); }>),
    col("毛色", C, 0, coat_width, 1, 0, cell<S, +[](S& s, G& rq) { put(rq, s.getcolor(), {}, C); }>),
    col("生年", C, 0, 45, 1, 0, cell<S, +[](S& s, G& rq) { put(rq, fmt("%d年", s.getbirthyear()), {}, C); }>),
    col("父馬", L, 0, 180, 1, 0, cell<S, +[](S& s, G& rq) { put(rq, s.getfather()); }>),
    col("母馬", L, 0, 180, 1, 0, cell<S, +[](S& s, G& rq) { put(rq, s.getmother()); }>),
    col("産地", C, 0, 50, 1, 0, cell<S, +[](S& s, G& rq) { put(rq, s.getsanchi()); }>),
    col("本年度産駒勝率", C, 0, 102, 4, 0, cell<S, +[](S& s, G& rq) { number(rq, s.getwin1p(), s.getwin1pnum()); }>),
    col("本年度産駒連対率", C, 0, 102, 4, 0,
        cell<S, +[](S& s, G& rq) { number(rq, s.getwin2p(), s.getwin2pnum()); }>),
    col("本年度産駒複勝率", C, 0, 102, 4, 0,
        cell<S, +[](S& s, G& rq) { number(rq, s.getwin3p(), s.getwin3pnum()); }>),
    col("ダート巧拙", C, 0, 70, 3, 0, cell<S, +[](S& s, G& rq) { mark(rq, s.getskill_dirt()); }>),
    col("重馬場巧拙", C, 0, 70, 3, 0, cell<S, +[](S& s, G& rq) { mark(rq, s.getskill_omo()); }>)};

// The columns jockeys and trainers share, from the prizes on.
template <class P>
struct Person {
    // The two list types need no common base, only getters of the same names. The headers tell the
    // members apart: hnh and hns are this year's finish counts on the flat and over jumps, rnh and
    // rns the cumulative ones. Likewise win1h to win3h are this year's rates and win1r to win3r
    // the cumulative ones.
    static void hh_prize(P& p, G& rq) { number(rq, p.gethhrplize(), p.gethhrplizenum()); }
    static void hs_prize(P& p, G& rq) { number(rq, p.gethsrplize(), p.gethsrplizenum()); }
    static void hnh(P& p, G& rq) { put(rq, p.gethnh()); }
    static void hns(P& p, G& rq) { put(rq, p.gethns()); }
    static void rnh(P& p, G& rq) { put(rq, p.getrnh()); }
    static void rns(P& p, G& rq) { put(rq, p.getrns()); }
    static void win1h(P& p, G& rq) { number(rq, p.getwin1ph(), p.getwin1phnum()); }
    static void win2h(P& p, G& rq) { number(rq, p.getwin2ph(), p.getwin2phnum()); }
    static void win3h(P& p, G& rq) { number(rq, p.getwin3ph(), p.getwin3phnum()); }
    static void win1r(P& p, G& rq) { number(rq, p.getwin1pr(), p.getwin1prnum()); }
    static void win2r(P& p, G& rq) { number(rq, p.getwin2pr(), p.getwin2prnum()); }
    static void win3r(P& p, G& rq) { number(rq, p.getwin3pr(), p.getwin3prnum()); }
    // The name column is a link in both tables, and the code in data identifies the person behind
    // it.
    static void name(P& p, G& rq) { put(rq, p.getname(), p.getcode()); }
    static void kana(P& p, G& rq) { put(rq, p.getkana()); }
    // The width of 2 puts a blank before a single digit. As plain text " 9" then still comes
    // before "35".
    static void age(P& p, G& rq) { put(rq, fmt("%2d", p.getage()), {}, C); }
    static void birthday(P& p, G& rq) { put(rq, p.getbirthday(), {}, C); }
    static void shozoku(P& p, G& rq) { put(rq, p.getshozokustring()); }
    static void first_year(P& p, G& rq) { put(rq, p.getfirstyear(), {}, C); }
};

using J = KJockeyList;
using P = Person<J>;

// Jockeys (15).
constexpr FindColumn jockey_cols[] = {
    col("騎手名", L, 1, 130, 1, 3, cell<J, P::name>),
    col("ヨミガナ", L, 0, 160, 1, 0, cell<J, P::kana>),
    col("年齢", C, 0, 30, 2, 0, cell<J, P::age>),
    col("生年月日", L, 0, 90, 1, 0, cell<J, P::birthday>),
    col("東西区分", C, 0, 54, 1, 0, cell<J, P::shozoku>),
    col("所属厩舎", L, 0, 90, 1, 0, cell<J, +[](J& j, G& rq) { put(rq, j.getstable_l()); }>),
    col("騎乗資格区分", C, 0, 80, 1, 0, cell<J, +[](J& j, G& rq) { put(rq, j.getqualify(), {}, C); }>),
    col("初免許年", C, 0, 54, 1, 0, cell<J, P::first_year>),
    col("見習い区分", C, 0, 66, 1, 0, cell<J, +[](J& j, G& rq) { put(rq, j.getminarai()); }>),
    col("本年度平地本賞金", L, 0, 102, 4, 0, cell<J, P::hh_prize>),
    col("本年度障害本賞金", L, 0, 102, 4, 0, cell<J, P::hs_prize>),
    col("本年度平地通算着度数", L, 0, 130, 1, 0, cell<J, P::hnh>),
    col("本年度障害通算着度数", L, 0, 130, 1, 0, cell<J, P::hns>),
    col("累計平地通算着度数", L, 0, 180, 1, 0, cell<J, P::rnh>),
    col("累計障害通算着度数", L, 0, 180, 1, 0, cell<J, P::rns>),
    col("本年度勝率", L, 0, 80, 4, 0, cell<J, P::win1h>),
    col("本年度連対率", L, 0, 80, 4, 0, cell<J, P::win2h>),
    col("本年度複勝率", L, 0, 80, 4, 0, cell<J, P::win3h>),
    col("累計勝率", L, 0, 80, 4, 0, cell<J, P::win1r>),
    col("累計連対率", L, 0, 80, 4, 0, cell<J, P::win2r>),
    col("累計複勝率", L, 0, 80, 4, 0, cell<J, P::win3r>)};

using T = KStableList;
using Q = Person<T>;

// Trainers (16).
constexpr FindColumn stable_cols[] = {
    col("調教師名", L, 1, 80, 1, 4, cell<T, Q::name>),
    col("ヨミガナ", L, 0, 140, 1, 0, cell<T, Q::kana>),
    col("年齢", C, 0, 30, 2, 0, cell<T, Q::age>),
    col("生年月日", L, 0, 90, 1, 0, cell<T, Q::birthday>),
    col("所属", C, 0, 42, 1, 0, cell<T, Q::shozoku>),
    col("初免許年", L, 0, 54, 1, 0, cell<T, Q::first_year>),
    col("本年度平地本賞金", L, 0, 102, 4, 0, cell<T, Q::hh_prize>),
    col("本年度障害本賞金", L, 0, 102, 4, 0, cell<T, Q::hs_prize>),
    col("本年度平地通算着度数", L, 0, 130, 1, 0, cell<T, Q::hnh>),
    col("本年度障害通算着度数", L, 0, 130, 1, 0, cell<T, Q::hns>),
    col("累計平地通算着度数", L, 0, 180, 1, 0, cell<T, Q::rnh>),
    col("累計障害通算着度数", L, 0, 180, 1, 0, cell<T, Q::rns>),
    col("本年度勝率", L, 0, 80, 4, 0, cell<T, Q::win1h>),
    col("本年度連対率", L, 0, 80, 4, 0, cell<T, Q::win2h>),
    col("本年度複勝率", L, 0, 80, 4, 0, cell<T, Q::win3h>),
    col("累計勝率", L, 0, 80, 4, 0, cell<T, Q::win1r>),
    col("累計連対率", L, 0, 80, 4, 0, cell<T, Q::win2r>),
    col("累計複勝率", L, 0, 80, 4, 0, cell<T, Q::win3r>)};

using RL = KRaceList;

// The weight is held in tenths of a kilogram: 575 is shown as "57.5Kg" and has the key "575".
// Three padded digits keep the keys in numeric order even when they are compared as text.
void race_weight(RL& r, G& rq) {
    int w = r.getweight();
    char b[32];
    std::snprintf(b, sizeof b, "%2d.%dKg", w / 10, w % 10);
    put(rq, b, fmt("%03d", w), R);
}
// Zero means there is no popularity. It is shown as "-" and gets the key "99", which puts it
// behind the real ranks, while 3 gives " 3" and "03". The colour is still chosen from the original
// number, not from 99.
void race_popularity(RL& r, G& rq) {
    int p = r.getninki();
    put(rq, p ? fmt("%2d", p) : "-", fmt("%02d", p ? p : 99), C);
    rq.text_color = place_color(p);
}
// The time is packed by decimal digits, not counted in tenths: the last digit is the tenths, the
// two before it the seconds, and the rest the minutes. 1345 gives 1, 34 and 5, so "1.34.5".
void race_time(RL& r, G& rq) {
    int t = r.gettime();
    char b[32];
    // Under a minute the minutes are left out: 595 is shown as "59.5".
    if (t / 1000 != 0) std::snprintf(b, sizeof b, "%d.%02d.%d", t / 1000, t / 10 % 100, t % 10);
    else std::snprintf(b, sizeof b, "%02d.%d", t / 10 % 100, t % 10);
    // The key is the packed number in four digits. "0595" comes before "1345" as text, which "595"
    // would not.
    put(rq, b, fmt("%04d", t), R);
}
// Shows a value held in tenths, for the columns 前 and 上: 354 becomes "35.4" with the key "354". A
// zero is shown as "0.0".
void furlongs(G& rq, int v) {
    char b[32];
    std::snprintf(b, sizeof b, "%d.%d", v / 10, v % 10);
    put(rq, b, fmt("%03d", v), R);
}
// Corner is the index given to gettj. Being a template argument, it gives each of the four columns
// its own function: 0 for 2C, 1 for 向, 2 for 3C and 3 for 4C.
template <int Corner>
void race_corner(RL& r, G& rq) {
    CareerCell k = corner_cell(r.gettj(Corner));
    // The text and key are those of corner_cell, but the cell is always centred, whatever format k
    // carries. Of the colours only the text colour is taken over.
    put(rq, k.caption, k.data, C);
    rq.text_color = k.text;
}

// Races (17).
constexpr FindColumn race_cols[] = {
    col("日付", C, 0, 70, 1, 0, cell<RL, +[](RL& r, G& rq) { put(rq, date_text(r.getdate()), r.getcode(), C); }>),
    col("開催", C, 0, 70, 1, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getskaisai(), r.getcode(), C); }>),
    col("Ｒ", C, 0, 20, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getraceno(), r.getcode(), C); }>),
    col("レース名", C, 1, 180, 1, 6, cell<RL, +[](RL& r, G& rq) { put(rq, r.getname(), r.getcode()); }>),
    col("１着馬", C, 1, 122, 1, 1, cell<RL, +[](RL& r, G& rq) { put(rq, r.getuname(), r.getucode()); }>),
    col("頭", C, 0, 20, 1, 0, cell<RL, +[](RL& r, G& rq) { put(rq, fmt("%2d", r.gethorsecount()), {}, C); }>),
    col("距離", R, 0, 42, 1, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getdistance(), {}, C); }>),
    col("コ", C, 0, 20, 1, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getcourse(), {}, C); }>),
    col("Ｐ", C, 0, 20, 1, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getpace(), {}, C); }>),
    col("斤", C, 0, 48, 3, 0, cell<RL, race_weight>),
    col("人", C, 0, 20, 3, 0, cell<RL, race_popularity>),
    col("タイム", C, 0, 48, 3, 0, cell<RL, race_time>),
    col("前", C, 0, 33, 3, 0, cell<RL, +[](RL& r, G& rq) { furlongs(rq, r.getbf3()); }>),
    col("上", C, 0, 33, 3, 0, cell<RL, +[](RL& r, G& rq) { furlongs(rq, r.getls3()); }>),
    col("2C", C, 0, 20, 3, 0, cell<RL, race_corner<0>>),
    col("向", C, 0, 20, 3, 0, cell<RL, race_corner<1>>),
    col("3C", C, 0, 20, 3, 0, cell<RL, race_corner<2>>),
    col("4C", C, 0, 20, 3, 0, cell<RL, race_corner<3>>),
    col("１", C, 0, 20, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getw1uno(), {}, C); }>),
    col("２", C, 0, 20, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getw2uno(), {}, C); }>),
    col("３", C, 0, 20, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getw3uno(), {}, C); }>),
    col("単勝", C, 0, 54, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.gettan(), {}, R); }>),
    col("複勝１着", C, 0, 54, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getfuku1(), {}, R); }>),
    col("複勝２着", C, 0, 54, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getfuku2(), {}, R); }>),
    col("複勝３着", C, 0, 54, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getfuku3(), {}, R); }>),
    col("枠連", C, 0, 54, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getwakuren(), {}, R); }>),
    col("馬連", C, 0, 54, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getumaren(), {}, R); }>),
    col("人", C, 0, 24, 2, 0, cell<RL, +[](RL& r, G& rq) { popularity_text(rq, r.getumanin()); }>),
    col("ﾜｲﾄﾞ1着2着", C, 0, 66, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getwide1h(), {}, R); }>),
    col("人", C, 0, 24, 2, 0, cell<RL, +[](RL& r, G& rq) { popularity_text(rq, r.getwide1n()); }>),
    col("ﾜｲﾄﾞ1着3着", C, 0, 66, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getwide2h(), {}, R); }>),
    col("人", C, 0, 24, 2, 0, cell<RL, +[](RL& r, G& rq) { popularity_text(rq, r.getwide2n()); }>),
    col("ﾜｲﾄﾞ2着3着", C, 0, 66, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getwide3h(), {}, R); }>),
    col("人", C, 0, 24, 2, 0, cell<RL, +[](RL& r, G& rq) { popularity_text(rq, r.getwide3n()); }>),
    col("馬単", C, 0, 54, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getumatan(), {}, R); }>),
    col("人", C, 0, 24, 2, 0, cell<RL, +[](RL& r, G& rq) { popularity_text(rq, r.getutnnin()); }>),
    col("３連複", C, 0, 54, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getsanren(), {}, R); }>),
    col("人", C, 0, 24, 2, 0, cell<RL, +[](RL& r, G& rq) { popularity_text(rq, r.getsrnnin()); }>),
    col("３連単", C, 0, 66, 2, 0, cell<RL, +[](RL& r, G& rq) { put(rq, r.getttrhai(), {}, R); }>),
    col("人", C, 0, 36, 2, 0, cell<RL, +[](RL& r, G& rq) { popularity_text(rq, r.getttrnin()); }>)};

using O = tfprefs::CareerSlot;

// Careers (18): a run's fields (career_cells.h), each hidden by its
// HVOPTION choice.
constexpr FindColumn career_cols[] = {
    col("日付", C, 1, 70, 1, 6, run_cell<cf_date>),
    col("開催", C, 1, 52, 1, 6, run_cell<cf_meeting>),
    col("Ｒ", C, 1, 20, 2, 6, run_cell<cf_race_no>),
    col("レース名", C, 1, 180, 1, 6, run_cell<cf_race_name>),
    col("条件", C, 0, 40, 3, 0, run_cell<cf_class>),
    col("馬名", C, 1, 150, 1, 1, run_cell<cf_horse>),
    col("場", C, 0, 20, 3, 0, run_cell<cf_going>, O::going),
    col("頭", C, 0, 20, 2, 0, run_cell<cf_runners>, O::runners),
    col("枠", C, 0, 20, 2, 0, run_cell<cf_bracket>, O::bracket),
    col("馬", C, 0, 20, 2, 0, run_cell<cf_horse_no>, O::horse_no),
    col("人", C, 0, 20, 3, 0, run_cell<cf_popularity>, O::popularity),
    col("順", C, 0, 20, 3, 0, run_cell<cf_finish>, O::finish),
    col("騎手", C, 1, 52, 1, 3, run_cell<cf_jockey>, O::jockey),
    col("斤", C, 0, 33, 3, 0, run_cell<cf_weight>, O::weight),
    col("Ｂ", C, 0, 20, 1, 0, run_cell<cf_blinkers>, O::blinkers),
    col("コ", C, 0, 20, 1, 0, run_cell<cf_course>, O::surface),
    col("距離", R, 0, 36, 1, 0, run_cell<cf_distance>, O::distance),
    col("タイム", C, 0, 48, 3, 0, run_cell<cf_time>, O::time),
    col("差", C, 0, 33, 3, 0, run_cell<cf_time_diff>, O::margin),
    col("着差", C, 0, 40, 3, 0, run_cell<cf_margin>, O::margin),
    col("指数", C, 0, 33, 2, 0, run_cell<cf_index>, O::index),
    col("２", C, 0, 20, 3, 0, run_cell<cf_corner1>, O::corners),
    col("向", C, 0, 20, 3, 0, run_cell<cf_corner2>, O::corners),
    col("３", C, 0, 20, 3, 0, run_cell<cf_corner3>, O::corners),
    col("４", C, 0, 20, 3, 0, run_cell<cf_corner4>, O::corners),
    col("位置", C, 0, 36, 3, 0, run_cell<cf_position>, O::corner4),
    col("ペ", C, 0, 20, 1, 0, run_cell<cf_pace>, O::pace),
    col("前", C, 0, 33, 3, 0, run_cell<cf_first3f>, O::first3f),
    col("上", C, 0, 33, 3, 0, run_cell<cf_last3f>, O::last3f),
    col("重", C, 0, 28, 2, 0, run_cell<cf_body_weight>, O::body_weight),
    col("差", C, 0, 30, 3, 0, run_cell<cf_weight_change>, O::weight_change),
    col("調", C, 0, 30, 3, 0, run_cell<cf_trend>, O::trend),
    col("厩舎", C, 1, 80, 1, 4, run_cell<cf_trainer>, O::trainer),
    col("備考", C, 0, 80, 1, 0, run_cell<cf_remarks>, O::remarks)};

}  // namespace

// The numbers are the list kinds used throughout these functions. An unknown kind gives an empty
// span, so callers must check the size before they index.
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

// For races and careers these are the first four entries of their tables, date, meeting, race
// number and race name; elsewhere just the name. Moving or inserting a column at the front of a
// table means checking this number.
int find_fixed_columns(int kind) { return kind == 17 || kind == 18 ? 4 : 1; }

// The first linked column stands for the row. That is column 0 for most kinds, but 3 for races,
// where date, meeting and number come first without a link. An earlier linked column would take
// over this role. Without a column table the result is -1.
int find_row_column(int kind) {
    std::span<const FindColumn> cols = find_columns(kind);
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i].link != 0) return static_cast<int>(i);
    return -1;
}

// Grid row 0 is the header and rows 1 to hit_count are results. Requests outside that area return
// unchanged. For a result row, bold is not written here, and the colours and link keep what the
// request came with unless the cell sets them.
void answer_find_cell(int kind, const FindRows& rows, GridCellRequest& rq) {
    std::span<const FindColumn> cols = find_columns(kind);
    // Checked before the table is indexed. An unknown kind has no columns, so each of its requests
    // ends here.
    if (rq.col < 0 || rq.col >= static_cast<int>(cols.size()) || rq.row < 0) return;
    const FindColumn& c = cols[static_cast<std::size_t>(rq.col)];
    // The header comes from the column table alone, without touching the results, so it is
    // answered even when there are no hits. It is never a link, even over a linked column.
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
    if (rq.row > rows.hit_count) return;
    // The career list shows its last row first.
    int i = kind == 18 ? rows.hit_count - rq.row : rq.row - 1;
    // With 5 hits, grid row 1 is result 4 in the career list and result 0 in the others. i is
    // therefore always from 0 to hit_count - 1 here. The result can still be missing, and then the
    // cell stays as it was.
    const bool answered = c.cell && c.cell(rows, i, rq);
    // Set only after the cell was answered, so a row that cannot be fetched does not become a link
    // without a code behind it. The request gets just 1; the kind of target stays in the column's
    // link value.
    if (answered && c.link) rq.link = 1;
}

// A hidden column keeps its place in the grid with a width of 0, so column numbers do not shift
// and answer_find_cell can go on indexing the table directly.
int career_column_width(const FindColumn& c, const std::string& options, int table_width) {
    return tfprefs::option_shows(options, c.option) ? table_width : 0;
}

// Applies changed options to a grid in use without losing widths that differ from the table.
// Several columns can share one option, as the four corner columns do, and then appear and vanish
// together.
int career_column_rewidth(const FindColumn& c, const std::string& options, int table_width, int current) {
    // Columns without an option cannot be switched, so their present width stays, even if it is 0.
    if (c.option == tfprefs::CareerSlot::none) return current;
    if (career_column_width(c, options, table_width) == 0) return 0;
    // A current width of 0 is taken to mean hidden until now. With a table width of 20, a column
    // at 35 stays at 35 while shown; switched off it goes to 0, and switched on again it returns
    // at 20, as the 35 is not remembered.
    return current == 0 ? table_width : current;
}

}  // namespace tfdesk
