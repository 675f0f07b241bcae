// The cells of a run of a horse, shared by every list of past runs.
#include "tfdesk/profiles/career_cells.h"

#include <cstdio>
#include <cstdlib>

#include "tfcore/KRaceHorse.h"
#include "ui/types.h"

namespace tfdesk {

namespace {

// Turns one past run of a horse into the caption, sort key, colours and alignment of a list cell.
// career_run copies a KRaceHorse into a plain CareerRun, and career_cell builds the cell of one
// field from that copy, with CareerCellRules for the points on which lists differ. Keys are
// strings made so that text order gives the wanted order: fixed-width digits, a leading blank for
// negative values, and high values such as "99" for missing figures. Nothing is kept between
// calls.
constexpr std::uint32_t black = ui::rgb(0, 0, 0), white = ui::rgb(255, 255, 255), red = ui::rgb(255, 0, 0),
                        blue = ui::rgb(0, 0, 255), green = ui::rgb(0, 128, 0);

// Bitmaps 143 to 147 by trend code 1 to 5, and the order the key sorts in.
constexpr int trend_bitmap_index[5] = {0, 2, 4, 1, 3};
// Each entry is the bitmap index above plus one, so runs sort in bitmap sequence: code 2 has index
// 2 and key 3, code 4 has index 1 and key 2. Change the two tables together.
constexpr int trend_order[5] = {1, 3, 5, 2, 4};

// The format must consume exactly one int. Output beyond 31 characters is cut.
std::string fmt(const char* f, int a) {
    char b[32];
    std::snprintf(b, sizeof b, f, a);
    return b;
}

// Sets no colours; callers that need others than CareerCell's own change text and back on the
// result.
CareerCell cell(std::string caption, std::string data = {}, std::uint16_t format = align_centre) {
    CareerCell c;
    c.caption = std::move(caption);
    c.data = std::move(data);
    c.format = format;
    return c;
}

// "%s%04X%02d%02d": a blank before a negative difference so that text
// order is the values' order; the value widened to a signed int prints
// eight digits when negative.
std::string diff_key(const CareerRun& r) {
    // A run without a time gets a key behind the four-digit plus keys, so it sorts last in both
    // the difference and the margin column.
    if (r.time == 0) return "+FFFF9999";
    char b[32];
    // Finish and horse number break ties. A difference of 5, finish 2, horse 7 gives "+00050207";
    // -3 starts " FFFFFFFD" and -1 " FFFFFFFF", so the larger lead comes first.
    std::snprintf(b, sizeof b, "%s%04X%02d%02d", r.time_diff < 0 ? " " : "+", static_cast<unsigned>(r.time_diff),
                  r.finish, r.horse_no);
    return b;
}

}  // namespace

// Copies the fields as they are, apart from the time, so that cells can be built without going
// back to the KRaceHorse.
CareerRun career_run(const KRaceHorse& h) {
    CareerRun r;
    r.date = h.date;
    r.racecode = h.racecode;
    r.meeting = h.kaisai;
    r.kai = h.kai;
    r.nichi = h.hi;
    r.race_no = h.raceno;
    r.race_name = h.racename;
    r.race_class = h.raceclass;
    r.class_order = h.classnum;
    r.horse_code = h.code;
    r.horse_name = h.name;
    r.going = h.baba;
    r.runners = h.tosu;
    r.bracket = h.waku;
    r.horse_no = h.umaban;
    r.popularity = h.ninki;
    r.finish = h.chakujun;
    r.finish_text = h.chakutext;
    r.jockey_code = h.jockeycode;
    r.jockey_name = h.jockeyname;
    r.blinkers = h.blinker;
    r.weight = h.kinryo;
    r.course = h.sibada;
    r.distance = h.distance;
    // Stored 16-bit; a time reads as the unsigned value it was written as.
    r.time = static_cast<std::uint16_t>(h.time);
    for (int k = 0; k < 4; ++k) r.corner[k] = h.corner[k];
    r.margin = h.chakusa;
    r.time_diff = h.timesa;
    r.index = h.spsisu;
    r.position_text = h.p4text;
    r.position = h.p4;
    r.pace = h.pace;
    r.first3f = h.bf3;
    r.last3f = h.ls3;
    r.body_weight = h.batai;
    r.weight_change = h.zougen;
    r.trend = h.yajirushi;
    r.trainer_code = h.stablecode;
    r.trainer_name = h.stablename;
    r.trainer_prefix = h.stableplace;
    r.remarks = h.note;
    return r;
}

CareerCellRules career_rules() { return {}; }

// Missing race numbers and popularities show as two blanks here, and distances are zero-filled to
// four digits. Keys are not affected: a missing popularity still sorts as "99".
CareerCellRules past_run_rules() {
    CareerCellRules r;
    r.no_race_no = "  ";
    r.no_popularity = "  ";
    r.distance_four_digits = true;
    return r;
}

// Serves as text colour for the popularity and as background for the finish; 0 and places from 4
// on give black.
std::uint32_t place_color(int place) {
    switch (place) {
        case 1: return red;
        case 2: return blue;
        case 3: return green;
        default: return black;
    }
}

// Splits a decimal yyyymmdd number: 20240107 gives "2024/01/07".
std::string date_text(int d) {
    char b[32];
    std::snprintf(b, sizeof b, "%4d/%02d/%02d", d / 10000, d / 100 % 100, d % 100);
    return b;
}

// Values from 40 on carry the position plus 40 and are drawn red: 43 shows " 3" with key "03", so
// it sorts beside a plain 3. Zero shows "-" and sorts last.
CareerCell corner_cell(int v) {
    if (v == 0) return cell("-", "99");
    int p = v >= 40 ? v - 40 : v;
    CareerCell c = cell(fmt("%2d", p), fmt("%02d", p));
    if (v >= 40) c.text = red;
    return c;
}

// The value is in tenths: 345 shows "34.5" with key "345". Zero means no figure and sorts last by
// "999".
CareerCell furlong_cell(int v) {
    if (v == 0) return cell("-", "999");
    char b[32];
    std::snprintf(b, sizeof b, "%d.%d", v / 10, v % 10);
    return cell(b, fmt("%03d", v));
}

std::uint32_t class_color(const std::string& t) {
    if (t == "G1" || t == "JG1") return red;
    if (t == "G2" || t == "JG2") return blue;
    if (t == "G3" || t == "JG3") return green;
    return black;
}

// An empty or unlisted going gets "4" and sorts behind the four known ones.
std::string going_key(const std::string& g) {
    if (g == "良") return "0";
    if (g == "稍") return "1";
    if (g == "重") return "2";
    if (g == "不") return "3";
    return "4";
}

// The weight is in tenths. Two trailing blanks replace the missing decimal, so 550 gives "55  ",
// as long as the "55.5" of 555.
std::string carried_weight_text(int w) {
    char b[32];
    if (w % 10 != 0) std::snprintf(b, sizeof b, "%d.%d", w / 10, w % 10);
    else std::snprintf(b, sizeof b, "%d  ", w / 10);
    return b;
}

std::string race_video_key(const CareerRun& r) {
    char b[16];
    // The remainders hold each number to two digits, so kai 3 and nichi 8 append "0308" to the
    // race code.
    std::snprintf(b, sizeof b, "%02d%02d", r.kai % 100, r.nichi % 100);
    return r.racecode + b;
}

CareerCell career_cell(CareerField f, const CareerRun& r, const CareerCellRules& rules, TrendBitmaps trend_bitmaps) {
    switch (f) {
        case cf_date: return cell(date_text(r.date), r.racecode);
        case cf_meeting: return cell(r.meeting, r.racecode);
        // Race numbers from 30 on are replaced by the list's own text. The key is the race code,
        // as for date, meeting and race name, so these columns sort alike.
        case cf_race_no: return cell(r.race_no >= 30 ? std::string(rules.no_race_no) : fmt("%2d", r.race_no), r.racecode);
        case cf_race_name: return cell(r.race_name, r.racecode, align_left);
        case cf_class: {
            // The class sorts by its order number, not its name; five digits keep 12 ahead of 100
            // as text.
            CareerCell c = cell(r.race_class, fmt("%05d", r.class_order));
            c.text = class_color(r.race_class);
            return c;
        }
        case cf_horse: return cell(r.horse_name, r.horse_code, align_left);
        case cf_going: return cell(r.going, going_key(r.going));
        case cf_runners: return cell(fmt("%2d", r.runners));
        case cf_bracket: return cell(r.bracket ? fmt("%d", r.bracket) : "-");
        case cf_horse_no: return cell(r.horse_no ? fmt("%d", r.horse_no) : "-");
        case cf_popularity: {
            CareerCell c = r.popularity ? cell(fmt("%2d", r.popularity), fmt("%02d", r.popularity))
                                        : cell(rules.no_popularity, "99");
            c.text = place_color(r.popularity);
            return c;
        }
        case cf_finish: {
            // A run without a placing has finish 0 and sorts by its text instead of a number.
            CareerCell c = cell(r.finish_text, r.finish ? fmt("%02d", r.finish) : r.finish_text);
            if (r.finish >= 1 && r.finish <= 3) {
                c.text = white;
                c.back = place_color(r.finish);
            }
            return c;
        }
        case cf_jockey: return cell(r.jockey_name, r.jockey_code, align_left);
        case cf_weight: return cell(carried_weight_text(r.weight), fmt("%03d", r.weight));
        case cf_blinkers: return cell(r.blinkers == 1 ? "Ｂ" : "");
        case cf_course: return cell(r.course);
        case cf_distance: {
            // With no separate key, the zero-filled form also keeps 800 ahead of 1200 when
            // captions are compared as text.
            CareerCell c = cell(fmt(rules.distance_four_digits ? "%04d" : "%d", r.distance), {}, rules.distance_align);
            c.text = green;
            return c;
        }
        case cf_time: {
            if (r.time == 0) return cell("-", "9999");
            char b[32];
            // Decimal packing of minutes, seconds and tenths: 1234 shows "1.23.4", and 582 shows
            // "0.58.2" with key "0582".
            std::snprintf(b, sizeof b, "%d.%02d.%d", r.time / 1000, r.time % 1000 / 10, r.time % 10);
            return cell(b, fmt("%04d", r.time));
        }
        case cf_time_diff: {
            if (r.time == 0) return cell("-", diff_key(r));
            int d = std::abs(r.time_diff);
            char b[32];
            // The sign is written apart because -3 / 10 is 0 and would lose it: -3 shows "-0.3".
            std::snprintf(b, sizeof b, "%s%d.%d", r.time_diff < 0 ? "-" : " ", d / 10, d % 10);
            CareerCell c = cell(b, diff_key(r));
            if (r.time_diff < 0) c.text = red;
            return c;
        }
        // Margins are words or fractions that do not sort as text, so the key of the time
        // difference is used.
        case cf_margin: return cell(r.time == 0 ? std::string("-") : r.margin, diff_key(r), align_right);
        case cf_index: {
            // Caption and key are the same; the blank filling puts " 95" before "102".
            std::string t = r.index ? fmt("%3d", r.index) : "-";
            return cell(t, t);
        }
        case cf_corner1:
        case cf_corner2:
        case cf_corner3:
        // Relies on the four corner enumerators being consecutive and in the order of the corner
        // array.
        case cf_corner4: return corner_cell(r.corner[f - cf_corner1]);
        case cf_position: return cell(r.position_text, fmt("%03d", r.position));
        case cf_pace: return cell(r.pace);
        case cf_first3f: return furlong_cell(r.first3f);
        case cf_last3f: return furlong_cell(r.last3f);
        case cf_body_weight: return cell(r.body_weight ? fmt("%d", r.body_weight) : "-");
        case cf_weight_change: {
            int c = r.weight_change;
            // 03E7 is 999 in hex, so an unknown change sorts behind real gains. A missing body
            // weight makes the change unknown too.
            if (c == 999 || r.body_weight == 0) return cell("-", "+03E7");
            char t[32], k[32];
            std::snprintf(t, sizeof t, "%s%2d", c > 0 ? "+" : c < 0 ? "-" : " ", std::abs(c));
            // Same scheme as diff_key: +4 gives "+0004", -4 gives " FFFFFFFC", and the blank sorts
            // ahead of the plus.
            std::snprintf(k, sizeof k, "%s%04X", c < 0 ? " " : "+", static_cast<unsigned>(c));
            CareerCell out = cell(t, k);
            if (c >= 10) out.text = red;
            else if (c <= -10) out.text = blue;
            return out;
        }
        case cf_trend: {
            // Codes outside 1 to 5 must stop here, since the code minus one indexes both tables;
            // "9" sorts them last.
            if (r.trend < 1 || r.trend > 5) return cell("", "9");
            std::string picture;
            if (trend_bitmaps) {
                char b[32];
                // The caption carries the bitmap handle as "##" and eight hex digits. Without
                // bitmaps it stays empty, but the key still sorts.
                std::snprintf(b, sizeof b, "##%08X", trend_bitmaps[trend_bitmap_index[r.trend - 1]]);
                picture = b;
            }
            return cell(picture, fmt("%d", trend_order[r.trend - 1]));
        }
        case cf_trainer: return cell(r.trainer_prefix + r.trainer_name, r.trainer_code, align_left);
        case cf_remarks: return cell(r.remarks, {}, align_left);
        default: return cell({}, {}, align_left);
    }
}

}  // namespace tfdesk
