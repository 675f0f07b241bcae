// The header band: the race's class and conditions, distance and track,
// prize money, records, base time, estimated times and pace.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "sections.h"
#include "tfbase/fields.h"
#include "tflogic/code_table.h"
#include "tflogic/denma.h"
#include "tfsheet/layout.h"
#include "tfsheet/texts.h"
#include "ui/dc.h"
#include "win/text.h"

namespace tfsheet {

namespace {

// Turns the fixed-width fields of the race record into text and places it in the header band, in a
// horizontal or a vertical arrangement. draw_race_header picks the arrangement, and both call the
// same text functions, so a change of wording there shows in both. Those public functions turn a
// null record or field into empty text, which leaves a gap on the sheet. Drawing goes through the
// layout's one pen: a draw call continues where the last one stopped unless the pen is moved, so
// the order of pen moves and draws matters.
std::string format(const char* fmt, const std::string& a = {}, const std::string& b = {},
                   const std::string& c = {}, const std::string& d = {}) {
    // The result is cut at 511 bytes. A pattern may use fewer than four %s, since printf ignores
    // surplus arguments; condition_text relies on that.
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, a.c_str(), b.c_str(), c.c_str(), d.c_str());
    return buf;
}

// Zeros do not count as blank, so the record checks test for an all-zero date separately.
bool blank(const char* field, int width) {
    for (int i = 0; i < width; ++i)
        if (field[i] != ' ') return false;
    return true;
}

bool digits(const char* field, int width) {
    for (int i = 0; i < width; ++i)
        if (field[i] < '0' || field[i] > '9') return false;
    return true;
}

// NSEIGEN read as 0 to 35 ('0'-'9', 'A'-'Z'); -1 for anything else.
int age_index(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

// Picks the row of the age tables: 0 up to 2000, 1 from 2001, when Japanese racing changed its way
// of counting age. The same code therefore reads one year lower in the second row.
int era_of(const _tagRACEDREC* race) { return mui(race->NE, 4) > 2000 ? 1 : 0; }

}  // namespace

// --- texts -------------------------------------------------------------------

std::string race_class_text(const _tagRACEDREC* race) {
    if (!race) return {};
    // A race with a name of its own shows that name and nothing else. The first byte alone
    // decides, so the name must start there.
    if (race->TOKU15[0] != ' ') return field_text(race->TOKU15, 30);
    static const char* const classes[2][13] = {
        {"サラ障害", "サラ３歳", "サラ４歳", "サラ４歳以上", "サラ５歳以上", "アラブ３歳", "アラブ４歳",
         "アラブ４歳以上", "サラ障害４歳以上", "サラ障害５歳以上", "アラブ５歳以上", "サラ５歳", "アラブ５歳"},
        {"サラ障害", "サラ２歳", "サラ３歳", "サラ３歳以上", "サラ４歳以上", "アラブ２歳", "アラブ３歳",
         "アラブ３歳以上", "サラ障害３歳以上", "サラ障害４歳以上", "アラブ４歳以上", "サラ４歳", "アラブ４歳"}};
    int index = age_index(race->NSEIGEN[0]);
    // The tables have 13 columns, so the bounds test keeps -1 and the letters from 'D' on from
    // reading outside them.
    std::string out = index >= 0 && index <= 12 ? classes[era_of(race)][index] : "不明";
    int v = mui(race->JYOKEN1, 5);
    if (v == 1) out += "新馬";
    else if (v == 2) out += "未出走";
    return out;
}

std::string condition_text(const _tagRACEDREC* race) {
    if (!race) return {};
    const int era = era_of(race);
    const int index = age_index(race->NSEIGEN[0]);
    // The kind stays in a local value: the record is left as loaded.
    char kind = race->JYONS[0];
    // One digit per age index from 0 to 20, used when the record leaves the kind blank. Index 4
    // gives '6', which matches the ４歳以上 wording of the later era.
    static const char defaults[] = "501560155015601556522";
    // The size less one leaves the string's terminator out of the lookup.
    if (kind == ' ') kind = index >= 0 && index < static_cast<int>(sizeof defaults - 1) ? defaults[index] : ' ';
    // Any other kind ends with no text at all, even when the rest of the record is filled. The
    // test also bounds the index into limits below.
    if (kind < '0' || kind > '8') return {};
    std::string age;
    const int v = mui(race->JYOKEN1, 5);
    // From 1000 on, the value is a sum of money; below that it is a code with a name.
    if (v >= 1000) {
        static const char* const limits[2][9] = {
            {"３歳%s以下", "４歳%s以下", "５歳%s以下", "４歳%s・５歳%s・６歳以上%s以下",
             "５歳%s・６歳%s・７歳以上%s以下", "４歳以上%s以下", "５歳以上%s以下", "４歳%s・５歳以上%s以下",
             "５歳%s・６歳以上%s以下"},
            {"２歳%s以下", "３歳%s以下", "４歳%s以下", "３歳%s・４歳%s・５歳以上%s以下",
             "４歳%s・５歳%s・６歳以上%s以下", "３歳以上%s以下", "４歳以上%s以下", "３歳%s・４歳以上%s以下",
             "４歳%s・５歳以上%s以下"}};
        char one[32], two[32], three[32];
        // A value of 5000 gives 500万, 1000万 and 1500万 for the single, double and triple limits.
        std::snprintf(one, sizeof one, "%d万", v / 10);
        std::snprintf(two, sizeof two, "%d万", 2 * v / 10);
        std::snprintf(three, sizeof three, "%d万", 3 * v / 10);
        // The patterns take the sums from the left. Kind '7' in the later era with 5000 gives
        // ３歳500万・４歳以上1000万以下.
        age = format(limits[era][kind - '0'], one, two, three);
    } else {
        static const char* const prefixes[2][13] = {
            {"障害", "３歳", "４歳", "４歳以上", "５歳以上", "３歳", "４歳", "４歳以上", "障害４歳以上", "障害５歳以上",
             "５歳以上", "５歳", "５歳"},
            {"障害", "２歳", "３歳", "３歳以上", "４歳以上", "２歳", "３歳", "３歳以上", "障害３歳以上", "障害４歳以上",
             "４歳以上", "４歳", "４歳"}};
        // An index outside the table costs just the prefix; the name of the condition is still
        // shown.
        std::string prefix = index >= 0 && index <= 12 ? prefixes[era][index] : "";
        std::string name;
        if (v == 4) {
            name = "オープン";
        } else {
            char buf[32] = "";
            // If the lookup fails the name stays empty and the prefix stands alone.
            if (get_ncode2val(code_race_cond, v, buf, sizeof buf) == 0) name = buf;
        }
        age = prefix + name;
    }
    static const char* const specified[5] = {"", "(指定)", "(特指)", "[指定]", "(指)"};
    const int sp = mui(race->JYOHUK2, 2);
    std::string second = sp >= 0 && sp <= 4 ? specified[sp] : "";
    std::string first;
    if (!blank(race->JYOHUK1, 2)) {
        char buf[32] = "";
        if (get_ccode2val(code_common6, race->JYOHUK1, buf, sizeof buf) == 0) first = buf;
    }
    // The three spaces stay even when a part is empty, so the line can hold runs of blanks.
    return format("%s %s %s %s", age, second, first, field_text(race->BEBAHN, 18));
}

std::string track_text(const _tagRACEDREC* race) {
    if (!race) return {};
    // Each code is a digit that indexes its own list, and a blank or unlisted code adds nothing.
    // Codes '1', '0', '1' and '0' in the order below give 芝A外右.
    auto pick = [](char code, std::initializer_list<const char*> texts) -> std::string {
        int i = code - '0';
        if (i < 0 || i >= static_cast<int>(texts.size())) return {};
        return *(texts.begin() + i);
    };
    return pick(race->SHIBADA[0], {"ダ", "芝"}) + pick(race->COURSE[0], {"A", "B", "C", "D", "A1", "A2", "E"}) +
           pick(race->UTISOTO[0], {"内", "外", "外→内", "襷", "大障害", "内２周", "内→外"}) +
           pick(race->USA[0], {"右", "左", "直線"});
}

std::string grade_text(const _tagRACEDREC* race, bool tate) {
    static const char* const grades[6] = {"(ＧⅠ)", "(ＧⅡ)", "(ＧⅢ)", "(ＪＧⅠ)", "(ＪＧⅡ)", "(ＪＧⅢ)"};
    if (!race) return {};
    int g = race->GRADE[0] - '0';
    if (g < 0 || g > 5) return {};
    // The horizontal header draws the grade right behind the race name, so it needs the space. The
    // vertical one puts it below the name.
    return tate ? grades[g] : std::string(" ") + grades[g];
}

std::string pace_text(char pace) {
    switch (pace) {
        case '0': return "Ｈ";
        case '1': return "Ｍ";
        case '2': return "Ｓ";
        default: return {};
    }
}

// One digit of minutes, two of seconds, one of tenths: "1345" gives " 1.34.5". A field with a
// blank in it gives no text.
std::string time_text(const char* field) {
    if (!field || !digits(field, 4)) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%2d.%02d.%d", field[0] - '0', mui(field + 1, 2), field[3] - '0');
    return buf;
}

// The field counts tenths: "565" gives "56.5", while "550" gives "55" without a decimal.
std::string weight_text(const char* field) {
    if (!field || !digits(field, 3)) return {};
    int v = mui(field, 3);
    char buf[32];
    if (v % 10) std::snprintf(buf, sizeof buf, "%2d.%d", v / 10, v % 10);
    else std::snprintf(buf, sizeof buf, "%2d", v / 10);
    return buf;
}

// Tests for digits, not for a real calendar date. Month and day are read as numbers first, so "05"
// reaches number_text as 5.
std::string date_text(const char* field) {
    if (!field || !digits(field, 8)) return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4d.%s.%s", mui(field, 4), number_text(mui(field + 4, 2)).c_str(),
                  number_text(mui(field + 6, 2)).c_str());
    return buf;
}

std::string distance_text(const _tagRACEDREC* race) {
    if (!race || blank(race->KYORI, 4)) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d㍍", mui(race->KYORI, 4));
    return buf;
}

// --- drawing -------------------------------------------------------------------

namespace {

// A record of the race card: date 8, time 4, holder 30, weight 3, jockey 8
// (and a racecourse code 2 for the JRA and race records).
struct RecordFields {
    const char* date;
    const char* time;
    const char* holder;
    const char* weight;
    const char* jockey;
    const char* place;  // null for the base time
};

// The record the block shows: the race's own for a G1 with a dated one,
// else the racing authority's; and its caption.
RecordFields shown_record(const _tagRACEDREC* race, bool* own) {
    *own = race->GRADE[0] == '0' && !blank(race->RRNEGAHI, 8) && std::memcmp(race->RRNEGAHI, "00000000", 8) != 0;
    if (*own) return {race->RRNEGAHI, race->RRTIME, race->RRKBAMEI, race->RRKINRYO, race->RRKISYU, race->RRBASYOCD};
    return {race->KRNEGAHI, race->KRTIME, race->KRKBAMEI, race->KRKINRYO, race->KRKISYU, race->KRBASYOCD};
}

// The 53 bytes are date, time, holder, weight and jockey in one stretch (8 + 4 + 30 + 3 + 8). The
// test starts at the date and runs through the rest, so these fields must stay adjacent in the
// race record.
bool record_missing(const RecordFields& r) {
    return blank(r.date, 53) || std::memcmp(r.date, "00000000", 8) == 0;
}

// A failed lookup gives empty text, and the callers then draw their line without a place.
std::string place_name(const char* code) {
    char buf[16] = "";
    if (get_ccode2val(code_place, code, buf, 11) != 0) return {};
    return buf;
}

// The horizontal captions are padded to seven full-width characters each, so the time drawn after
// them starts at the same point whichever caption applies.
std::string base_caption(char flag, bool tate) {
    if (flag == '0') return tate ? "基準タイム" : "基準タイム　　";
    if (flag == '2') return tate ? "参考タイム" : "参考タイム　　";
    return tate ? "レコード" : "レコード　　　";
}

// Adds up the digits of nine bytes and skips other characters, so a blank field gives 0.
// "180000000" becomes 18000, in units of 10,000 yen. fmt must hold exactly one %lld conversion.
std::string prize_text(const char* field, const char* fmt) {
    long long yen = 0;
    for (int i = 0; i < 9; ++i)
        if (field[i] >= '0' && field[i] <= '9') yen = yen * 10 + (field[i] - '0');
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, yen / 10000);
    return buf;
}

// Fills the cells from left to right, with l.a holding their left offsets. Type sizes are in
// tenths of a point, and size * u / 10 turns them into distances on the page.
void plain_header(Layout& l, ui::DC& dc, const _tagRACEDREC* race) {
    const int s = l.s, u = l.u;
    const int T = l.T, L = l.L;
    auto at = [&](int x, int y) {
        l.pen_x = x;
        l.pen_y = y;
    };
    const int pt7 = l.lit(70), pt6 = l.lit(60), pt8 = l.lit(80);
    // Start time.
    at(L + l.px(s * 5 / 10 + 10), T + l.px(2 * s + 10));
    l.draw_cells(dc, l.mw(3 * s), 0, pt7, pt7, gothic, black, field_text(race->HASOU, 5));
    // Meeting and race number.
    at(L + l.a[0] + u, T + u);
    std::string meeting = number_text(mui(race->KAI, 2)) + place_name(race->RACECD) +
                          circled_number_text(mui(race->KAISAI, 2));
    l.draw_cells(dc, l.mw(4 * s), 0, s, s, mincho, black, meeting);
    at(L + l.a[0] + u, T + l.px(s + 10));
    l.draw_cells(dc, l.mw(4 * s), 0, 4 * s, 4 * s, gothic, black, number_text(mui(race->RACECD + 10, 2)));
    // Edition, race name and grade share the field between a1 and a2.
    int edition_no = mui(race->JUKAIS, 3);
    std::string edition = edition_no > 0 ? "第" + number_text(edition_no) + "回" : "";
    std::string grade = grade_text(race, false);
    at(L + l.a[1] + u, T + u + static_cast<int>(2.5 * u));
    if (!edition.empty()) l.draw_cells(dc, 0, 0, 2 * s, 2 * s, gothic, black, edition);
    // Just the height is reset. pen_x stays at the end of the edition, so the name, and later the
    // grade, follow on the same line at heights of their own.
    l.pen_y = T + u;
    // Width left for the name. Half the byte length is the number of two-byte characters, so a
    // 6-byte edition reserves 3 * 120 * u and each grade character 100 * u.
    long long room = static_cast<long long>(l.mw(50 * s + 20)) - static_cast<long long>(edition.size() / 2) * 120 * u -
                     static_cast<long long>(grade.size() / 2) * 100 * u;
    // The floor of 1 matters because the calls here pass 0 for text without a width limit.
    l.draw_cells_flow(dc, static_cast<int>(std::max(room, 1LL)), 0, 3 * s, 3 * s, gothic, black, race_class_text(race));
    l.pen_y = T + u + static_cast<int>(3.5 * u);
    if (!grade.empty()) l.draw_cells(dc, 0, 0, pt8, pt8, mincho, black, grade);
    // Conditions, distance and track.
    at(L + l.a[1] + u, T + l.px(5 * s + 10) - pt7 * u / 10);
    l.draw_cells(dc, l.mw(43 * s), 0, pt7, pt7, mincho, black, condition_text(race));
    at(L + l.a[2] + u, T + u);
    l.draw_cells(dc, l.mw(7 * s), 0, 3 * s, 3 * s, gothic, black, distance_text(race));
    at(L + l.a[2] + u, T + l.px(5 * s + 10) - pt7 * u / 10);
    l.draw_cells(dc, l.mw(7 * s), 0, pt7, pt7, mincho, black, track_text(race));
    // Prize money.
    for (int i = 0; i < 5; ++i) {
        at(L + l.a[3] + l.px(2 * s + 10), T + u + i * l.px(s));
        l.draw_cells(dc, 0, 0, s, s, mincho, black, prize_text(race->SHOKIN[i], "%5lld万円"));
    }
    // The race's or the racing authority's record.
    bool own = false;
    RecordFields rec = shown_record(race, &own);
    if (!record_missing(rec)) {
        const int x = L + l.a[4] + u;
        at(x, T + u);
        l.draw_cells(dc, 0, 0, pt6, pt6, mincho, black, own ? "レースレコード" : "ＪＲＡレコード");
        l.draw_cells(dc, 0, 0, pt6, pt6, gothic, black, time_text(rec.time));
        at(x, T + u + 6 * u);
        l.draw_cells(dc, l.mw(15 * s), 0, pt7, pt7, gothic, black, field_text(rec.holder, 30));
        at(x, T + u + 13 * u);
        l.draw_cells(dc, l.mw(pt6), 0, pt6, pt6, mincho, black, weight_text(rec.weight));
        // The full-width space parts the jockey from the weight, which ends where this text
        // begins.
        l.draw_cells(dc, 0, 0, pt6, pt6, mincho, black, "　" + field_text(rec.jockey, 8));
        at(x, T + u + 19 * u);
        l.draw_cells(dc, 0, 0, pt6, pt6, mincho, black, place_name(rec.place) + "　" + date_text(rec.date));
    }
    // The base time of the course.
    if (!blank(race->CRNEGAHI, 53)) {
        const int x = L + l.a[5] + u;
        at(L + l.a[5] + 10 * u, T + u);
        l.draw_cells(dc, 0, 0, pt6, pt6, mincho, black, base_caption(race->CRECFLG[0], false));
        l.draw_cells(dc, 0, 0, pt6, pt6, gothic, black, time_text(race->CRTIME));
        at(x, T + u + 6 * u);
        l.draw_cells(dc, l.mw(15 * s), 0, pt7, pt7, gothic, black, field_text(race->CRKBAMEI, 30));
        at(x, T + u + 13 * u);
        l.draw_cells(dc, l.mw(pt6), 0, pt6, pt6, mincho, black, weight_text(race->CRKINRYO));
        l.draw_cells(dc, 0, 0, pt6, pt6, mincho, black, "　" + field_text(race->CRKISYU, 8));
        at(x, T + u + 19 * u);
        // The base time has no place, so three full-width spaces stand where the record line
        // carries its place name.
        l.draw_cells(dc, 0, 0, pt6, pt6, mincho, black, "　　　" + date_text(race->CRNEGAHI));
    }
    // Estimated times and the predicted pace.
    for (int i = 0; i < 2; ++i) {
        // Starts one line down and leaves the top line of the cell free.
        at(L + l.a[6] + u, T + u + (i + 1) * l.px(s));
        l.draw_cells(dc, 0, 0, s, s, mincho, black, i == 0 ? "良　" : "重不");
        l.draw_cells(dc, 0, 0, s, s, gothic, black, time_text(i == 0 ? race->STIMER : race->STIMEO));
    }
    std::string pace = pace_text(race->PACE[0]);
    if (!pace.empty()) {
        at(L + l.a[6] + u, T + u + l.px(4 * s));
        l.draw_cells(dc, 0, 0, s, s, mincho, black, "予想ペース ");
        l.draw_cells(dc, 0, 0, s, s, gothic, black, "[" + pace + "]");
    }
}

void tate_header(Layout& l, ui::DC& dc, const _tagRACEDREC* race) {
    const int s = l.s, u = l.u;
    const int T = l.T, X1 = l.X1, R = l.R;
    auto at = [&](int x, int y) {
        l.pen_x = x;
        l.pen_y = y;
    };
    // Takes a fraction so that a size such as 1.5 * s is not cut to a whole number before scaling.
    auto pxd = [&](double e) { return static_cast<int>(u * e / 10); };
    const int pt7 = l.lit(70), pt6 = l.lit(60);
    // Start time.
    at(X1 + l.px(s + 10), T + pxd(1.5 * s + 10));
    l.draw_cells(dc, l.mw(3 * s), 0, 2 * s, s, gothic, black, field_text(race->HASOU, 5));
    // Meeting and race number.
    std::string meeting = number_text(mui(race->KAI, 2)) + place_name(race->RACECD) +
                          circled_number_text(mui(race->KAISAI, 2));
    at(X1 + pxd(0.5 * s + 10), T + l.b[0] + u);
    l.draw_cells(dc, l.mw(4 * s), 0, s, s, mincho, black, meeting);
    at(X1 + pxd(0.5 * s + 10), T + l.b[0] + l.px(s + 10));
    l.draw_cells(dc, l.mw(4 * s), 0, 4 * s, 4 * s, gothic, black, number_text(mui(race->RACECD + 10, 2)));
    // Edition, the race name written downwards, and the grade.
    int edition_no = mui(race->JUKAIS, 3);
    std::string edition = edition_no > 0 ? "第" + number_text(edition_no) + "回" : "";
    std::string grade = grade_text(race, true);
    // Left side of the name column, which is 3 * s wide against the right edge. Edition, name and
    // grade all start from it, so pen_x is set back after the edition and after the name.
    const int x = R - u - l.px(3 * s);
    at(x, T + l.b[1] + u);
    if (!edition.empty()) {
        l.draw_cells(dc, 0, 0, s, s, gothic, black, edition);
        l.pen_x = x;
        l.pen_y += l.px(s);
    }
    // Holds back one line of s for the edition and one for the grade, each when present, so that
    // the grade still fits below a long name.
    int room = l.mw(40 * s) - (edition.empty() ? 0 : l.mw(s)) - (grade.empty() ? 0 : l.mw(s));
    l.draw_cells_vertical(dc, room, 0, 3 * s, 3 * s, vgothic, black, race_class_text(race), false);
    l.pen_x = x;
    if (!grade.empty()) l.draw_cells(dc, 0, 0, s, s, mincho, black, grade);
    // The condition line down the left of the same cell.
    at(X1 + u, T + l.b[1] + u);
    l.draw_cells_vertical(dc, l.mw(40 * s), 0, pt7, pt7, vmincho, black, condition_text(race));
    // Distance and track.
    at(X1 + u, T + l.b[2] + u);
    l.draw_cells(dc, l.mw(5 * s), 0, 2 * s, 2 * s, gothic, black, distance_text(race));
    at(X1 + u, T + l.b[2] + l.px(4 * s + 10) - pt7 * u / 10);
    l.draw_cells(dc, l.mw(5 * s), 0, pt7, pt7, mincho, black, track_text(race));
    // Prize money in units of 10,000 yen (the caption says so).
    for (int i = 0; i < 5; ++i) {
        at(X1 + pxd(1.5 * s + 10), T + l.b[3] + u + l.px(s) + i * l.px(s));
        l.draw_cells(dc, 0, 0, s, s, mincho, black, prize_text(race->SHOKIN[i], "%6lld"));
    }
    // Records: one line per item.
    auto lines = [&](int top, const std::string& caption1, const std::string& caption2, const RecordFields& r) {
        at(X1 + u, top);
        // Every line keeps within the band, condensed when it must.
        auto line = [&](const std::string& text, int w, int h, int face, int max_w = 0) {
            l.pen_x = X1 + u;
            l.draw_cells(dc, max_w ? max_w : l.mw(5 * s), 0, w, h, face, black, text);
            // Moves down by the height just used, so leaving out a line, such as the second
            // caption or the place, closes the gap.
            l.pen_y += h * u / 10;
        };
        line(caption1, pt6, pt6, mincho);
        if (!caption2.empty()) line(caption2, pt6, pt6, mincho);
        line(time_text(r.time), 2 * s, 2 * s, gothic, l.mw(5 * s));
        std::string holder = field_text(r.holder, 30);
        // The holder goes on two lines of at most 10 and 8 bytes, and a longer name is cut there.
        // whole_chars pulls each cut back to a character boundary so that a two-byte character is
        // not split.
        size_t first = win::whole_chars(holder, 10);
        std::string rest = holder.substr(first);
        line(holder.substr(0, first), pt6, pt6, gothic);
        line(rest.substr(0, win::whole_chars(rest, 8)), pt6, pt6, gothic);
        line(field_text(r.jockey, 8) + weight_text(r.weight), pt6, pt6, mincho);
        if (r.place) line(place_name(r.place), pt6, pt6, mincho);
        line(date_text(r.date), pt6, pt6, mincho);
    };
    bool own = false;
    RecordFields rec = shown_record(race, &own);
    if (!record_missing(rec)) lines(T + l.b[4] + u, own ? "レース" : "ＪＲＡ", "レコード", rec);
    if (!blank(race->CRNEGAHI, 53)) {
        // The null place makes lines skip the place line.
        RecordFields base{race->CRNEGAHI, race->CRTIME, race->CRKBAMEI, race->CRKINRYO, race->CRKISYU, nullptr};
        lines(T + l.b[5] + u, base_caption(race->CRECFLG[0], true), "", base);
    }
    // Estimated times and pace; their captions are the frame's.
    at(X1 + u, T + l.b[6] + u + l.px(2 * s));
    l.draw_cells(dc, 0, 0, s, s, gothic, black, time_text(race->STIMER));
    at(X1 + u, T + l.b[6] + u + l.px(5 * s));
    l.draw_cells(dc, 0, 0, s, s, gothic, black, time_text(race->STIMEO));
    std::string pace = pace_text(race->PACE[0]);
    if (!pace.empty()) {
        at(X1 + u, T + l.b[6] + u + l.px(7 * s));
        // The caption is part of the frame on this sheet, so the letter alone is drawn, unlike in
        // plain_header.
        l.draw_cells(dc, 0, 0, s, s, gothic, black, " [" + pace + "]");
    }
}

}  // namespace

void draw_race_header(Layout& layout, ui::DC& dc, const _tagRACEDREC* race) {
    if (!race) return;
    if (layout.tate()) tate_header(layout, dc, race);
    else plain_header(layout, dc, race);
}

}  // namespace tfsheet
