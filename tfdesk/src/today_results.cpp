// The race-day window's results, people, watch hits and rankings, and the
// grids that show them.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tfbase/bracket.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfcore/KUtil.h"
#include "tfdesk/app.h"
#include "tfdesk/today.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/checklist.h"
#include "tflogic/denma.h"
#include "tflogic/horse_search.h"
#include "tflogic/people.h"
#include "tflogic/weight.h"
#include "tfmatrix.h"
#include "tfvote/CRefundDlg.h"
#include "today_internal.h"
#include "ui/app.h"
#include "ui/shell.h"
#include "win/clock.h"

namespace tfdesk {

namespace today_detail {

using namespace ui;

// Slot 0 only fills the table so that a place can be its own index; 0 and everything outside 1 to
// 10 give white.
Color place_colour(int place) {
    static const Color c[11] = {white,
                                rgb(222, 223, 255), rgb(222, 223, 255), rgb(255, 235, 239), rgb(255, 235, 239),
                                rgb(222, 255, 239), rgb(222, 255, 239), rgb(222, 223, 255), rgb(222, 239, 255),
                                rgb(222, 239, 255), rgb(255, 203, 255)};
    return place >= 1 && place <= 10 ? c[place] : white;
}

// Here 0 is a real index, unlike in place_colour. A course that digits could not read arrives as
// -1 and gives white.
Color course_colour(int course) {
    static const Color c[10] = {rgb(222, 223, 255), rgb(222, 223, 255), rgb(222, 239, 255), rgb(255, 203, 255),
                                rgb(222, 255, 239), rgb(222, 255, 239), rgb(255, 235, 239), rgb(255, 235, 239),
                                rgb(222, 223, 255), rgb(222, 223, 255)};
    return course >= 0 && course <= 9 ? c[course] : white;
}

Color frame_colour(int frame) {
    static const Color c[9] = {white,           rgb(255, 255, 255), rgb(210, 210, 210), rgb(255, 128, 128), rgb(175, 213, 255),
                               rgb(255, 248, 159), rgb(191, 228, 195), rgb(255, 189, 76), rgb(255, 211, 211)};
    return frame >= 1 && frame <= 8 ? c[frame] : white;
}

// Reads a fixed-width field that needs no terminator. One character that is no digit, a blank
// included, makes the whole field -1: "07" is 7 but " 7" is -1. Callers that want 0 instead wrap
// the call in std::max. The widest field read here has 8 digits, well within an int.
int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// Packs the date as year, month, day in one number: 5 March 2024 is 20240305. Such numbers sort in
// date order and compare directly with an 8-digit date field read by digits.
int today_date() {
    win::LocalTime t = win::local_time();
    return t.year * 10000 + t.month * 100 + t.day;
}

// Record fields are padded and need not end in a NUL, so the length is bounded by n. Blanks in
// front stay.
std::string trimmed(const char* p, int n) {
    std::string s(p, strnlen(p, static_cast<std::size_t>(n)));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// The font still belongs to the program object; callers must not free it and must cope with null
// when there is no program.
const Font* gothic9() {
    DeskProgram* p = desk();
    return p ? p->m_fontGothic9.get() : nullptr;
}

// Sets a grid up afresh before its rows are filled. The count in rows includes the heading row, so
// callers pass their data rows plus one, and data starts at row 1.
void grid_headers(CTfmatrix& g, Window* owner, int rows, int fixed, std::span<const GridColumn> cols) {
    // Any earlier sort is dropped before the grid is set up again, so that the builders' row
    // numbers mean the rows they write.
    g.UnSort();
    g.Init(owner, rows, static_cast<int>(cols.size()), fixed, 0, 1, 4);
    const Font* f = gothic9();
    for (std::size_t c = 0; c < cols.size(); ++c) {
        const GridColumn& col = cols[c];
        g.SetItem(0, static_cast<int>(c), col.caption, "", black, white, 0, col.bold ? 1 : 0,
                  static_cast<std::uint16_t>(col.align));
        // Widths in the tables are scaled to the font; without a font they are used as they stand.
        g.SetColWidth(static_cast<int>(c), f ? scale_width(col.width, *f) : col.width, 0);
    }
}

}  // namespace today_detail

using namespace ui;
using namespace today_detail;

namespace {

// The step from one runner to the next: the runner blocks are plain arrays of this record, and the
// fields are read by byte offset.
constexpr std::size_t runner_width = sizeof(_tagRACEDHREC);

// The runner of a horse number among a race's records (numbers may skip).
const char* runner_of(const char* runners, int count, int horse) {
    // A linear search by the number in the record, not by position: with horses 1, 2 and 4
    // running, number 4 is the third record. The result points into the caller's block.
    for (int i = 0; i < count; ++i) {
        const char* r = runners + static_cast<std::size_t>(i) * runner_width;
        if (digits(r + 23, 2) == horse) return r;
    }
    return nullptr;
}

// The last figure of a column is the message a click on it sends, 0 for none. The order of the
// columns must match the column numbers that build_check_grid passes to set, and the same holds
// for the tables below and their builders.
const GridColumn check_columns[9] = {
    {"開催", 48, 0, true, 3, 5},     {"Ｒ", 18, 0, false, 3, 0},    {"枠", 18, 0, false, 2, 0},
    {"馬", 18, 0, false, 2, 0},      {"馬名", 186, 0, true, 2, 1},  {"騎手", 116, 0, true, 2, 3},
    {"種牡馬", 186, 0, true, 2, 2},  {"厩舎", 116, 0, true, 2, 4},  {"着順", 32, 0, false, 2, 0},
};
const GridColumn placed_columns[8] = {
    {"場所", 32, 0, true, 3, 5},     {"Ｒ", 18, 0, true, 3, 5},       {"１着", 32, 0, false, 3, 0},
    {"１着騎手", 80, 0, true, 3, 3}, {"２着", 32, 0, false, 3, 0},    {"２着騎手", 80, 0, true, 3, 3},
    {"３着", 32, 0, false, 3, 0},    {"３着騎手", 80, 0, true, 3, 3},
};
// The first set is for jockeys and the second for stables. They differ in the message of the name
// column, 3 or 4, since the same kind of cell holds a different code.
const GridColumn person_columns[2][5] = {
    {{"名前", 130, 0, true, 3, 3}, {"場所", 32, 0, false, 3, 0}, {"１着", 32, 0, false, 3, 0},
     {"２着", 32, 0, false, 3, 0}, {"３着", 32, 0, false, 3, 0}},
    {{"名前", 130, 0, true, 3, 4}, {"場所", 32, 0, false, 3, 0}, {"１着", 32, 0, false, 3, 0},
     {"２着", 32, 0, false, 3, 0}, {"３着", 32, 0, false, 3, 0}},
};
// Indexed by kind like person_columns. Apart from the name's message, the sets differ in the third
// heading, whose texts come from the where table in build_rank_grid.
const GridColumn rank_columns[2][13] = {
    {{"ﾗﾝｸ", 27, 0, false, 4, 0},   {"名前", 130, 0, true, 3, 3},  {"東西区分", 54, 0, false, 1, 0},
     {"本賞金", 110, 0, false, 4, 0}, {"１着", 54, 0, false, 2, 0},  {"２着", 54, 0, false, 2, 0},
     {"３着", 54, 0, false, 2, 0},    {"着外", 54, 0, false, 2, 0},  {"勝率", 54, 0, false, 4, 0},
     {"２着率", 54, 0, false, 4, 0},  {"３着率", 54, 0, false, 4, 0}, {"連対率", 54, 0, false, 4, 0},
     {"複勝率", 54, 0, false, 4, 0}},
    {{"ﾗﾝｸ", 27, 0, false, 4, 0},   {"名前", 130, 0, true, 3, 4},  {"所属", 54, 0, false, 1, 0},
     {"本賞金", 110, 0, false, 4, 0}, {"１着", 54, 0, false, 2, 0},  {"２着", 54, 0, false, 2, 0},
     {"３着", 54, 0, false, 2, 0},    {"着外", 54, 0, false, 2, 0},  {"勝率", 54, 0, false, 4, 0},
     {"２着率", 54, 0, false, 4, 0},  {"３着率", 54, 0, false, 4, 0}, {"連対率", 54, 0, false, 4, 0},
     {"複勝率", 54, 0, false, 4, 0}},
};

// Gives the click handler the same tables the builders use, so a clicked column number leads to
// the right entry. An unknown tab gives an empty span, which today_grid_click treats as a column
// out of range.
std::span<const GridColumn> columns_of(int tab) {
    switch (tab) {
    case CTodayView::checks: return check_columns;
    case CTodayView::placed: return placed_columns;
    case CTodayView::jockeys: return person_columns[0];
    case CTodayView::stables: return person_columns[1];
    case CTodayView::jockey_rank: return rank_columns[0];
    case CTodayView::stable_rank: return rank_columns[1];
    default: return {};
    }
}

// Takes a racecourse number and turns it into a betting place first. Code that already holds a
// betting place, such as TodayResult::place, calls course_name directly instead.
const char* course_name_of(int course) { return tfvote::CRefundDlg::course_name(tfbets::bet_place_of_racecourse(course)); }

// "(" level mark ")" before a name, or four blanks.
std::string marked(int bits, const std::string& name) {
    static const char* const levels[8] = {"", "推", "狙", "注", "Ｐ", "　", "　", "　"};
    // The level sits in bits 4 to 6, apart from the colour in bits 0 to 2: 0x21 is level 2, shown
    // as "(狙)", with colour case 1. Level 0 takes the blanks, so names with and without a mark
    // start at about the same place.
    const int level = bits >> 4 & 7;
    return level ? format("(%s)%s", levels[level], name.c_str()) : "    " + name;
}
// Uses only the low three bits, so the level mark does not change the colours. Values 1 to 6 share
// colours in pairs, and the default can only be 7.
void check_colours(int bits, Color& text, Color& back) {
    switch (bits & 7) {
    case 0: text = black, back = white; break;
    case 1:
    case 2: text = black, back = rgb(255, 211, 211); break;
    case 3:
    case 4: text = black, back = rgb(255, 128, 128); break;
    case 5:
    case 6: text = rgb(128, 128, 128), back = white; break;
    default: text = black, back = rgb(200, 200, 200); break;
    }
}

}  // namespace

// ---- the frame's tables -------------------------------------------------------------------

int CTodayFrame::check_bits(int i, int j, int k) const {
    // Slot 0 of a runner holds its number of hits, not bits, so k starts at 1. Anything out of
    // range reads as 0, which lets callers ask about races whose table was left empty.
    if (i < 0 || static_cast<std::size_t>(i) >= checks_.size() || k < 1 || k > 4) return 0;
    const auto& race = checks_[static_cast<std::size_t>(i)];
    if (j < 0 || static_cast<std::size_t>(j) >= race.size()) return 0;
    return race[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
}

// Runs the four checks on every runner and keeps the bits in checks_[race][runner][k]. check_hits_
// counts runners with at least one hit, not single hits, because build_check_grid gives each such
// runner one row.
void CTodayFrame::check_runners() {
    checks_.assign(static_cast<std::size_t>(race_count_), {});
    check_hits_ = 0;
    // By now the table has one empty entry per race and the hits are 0, so an early return leaves
    // nothing of an earlier load behind.
    if (!runners_loaded_) return;
    for (int i = 0; i < race_count_; ++i) {
        const char* rec = card(i);
        int n = 0;
        const char* runs = runners(i, n);
        if (!rec || !runs || n <= 0) continue;
        // Sized by the card: special registrations pass 28 runners.
        auto& table = checks_[static_cast<std::size_t>(i)];
        table.assign(static_cast<std::size_t>(n), {});
        RecordPtr weights;
        if (mode_ == 0) {
            // The fields stand side by side in the record without terminators, so each is copied
            // into a string before it is passed on as a C string.
            const std::string code(rec, 12), kai(rec + 16, 2), nichi(rec + 18, 2);
            weights.reset(get_patweight2code(code.c_str(), kai.c_str(), nichi.c_str()));
        }
        for (int j = 0; j < n; ++j) {
            const char* runner = runs + static_cast<std::size_t>(j) * runner_width;
            for (int k = 1; k <= 4; ++k) {
                // Bit 3 is masked off before the test, so a result with only that bit set is no
                // hit and is not stored.
                const int bits = is_checkdh(k, rec, runner, weights.get()) & ~8;
                if (!bits) continue;
                table[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(bits);
                // The count is raised after the comparison, so only a runner's first hit adds to
                // check_hits_. A runner hit by checks 1 and 4 ends with 2 in slot 0 and adds one
                // row.
                if (table[static_cast<std::size_t>(j)][0]++ == 0) ++check_hits_;
            }
        }
    }
}

// Makes one result per race at the race's own index. A race that is skipped keeps its zeroed
// entry, whose rows of 0 give it no line in the placed grid.
void CTodayFrame::build_results() {
    results_.assign(static_cast<std::size_t>(race_count_), TodayResult{});
    if (!runners_loaded_) return;
    for (int i = 0; i < race_count_; ++i) {
        const WagerBetRace& r = races_[static_cast<std::size_t>(i)];
        if (r.runners < 1 || r.state == 0 || r.state == 2) continue;
        const tfbets::RefundRecord rf(TFWAGER_GetRefundData(&r));
        if (!rf.present() || rf.cancelled()) continue;
        int n = 0;
        const char* runs = runners(i, n);
        TodayResult& t = results_[static_cast<std::size_t>(i)];
        std::memcpy(t.racecode, r.racecode, 12);
        t.place = static_cast<std::int8_t>(r.place);
        t.race = static_cast<std::int8_t>(r.race);
        // The field is a signed byte, so the count is held to 127 before it is narrowed.
        t.runners = static_cast<std::int8_t>(std::min<int>(r.runners, 127));
        for (int p = 0; p < 3; ++p) {
            int c = 0;
            for (int s = 0; s < 7; ++s) {
                const int h = rf.placed(p + 1, s);
                // A place lists its horses from slot 0 on, and the first 0 ends it. More than one
                // horse means a dead heat.
                if (h == 0) break;
                t.horse[p][c] = static_cast<std::int8_t>(h);
                // The runner by its number: numbers may skip.
                if (const char* run = runs ? runner_of(runs, n, h) : nullptr) {
                    // When the runner is not found, the horse number is still kept and the
                    // jockey's code and name stay zeroed.
                    std::memcpy(t.jockey_code[p][c], run + 131, 5);
                    const std::string name = trimmed(run + 136, 32);
                    std::memcpy(t.jockey_name[p][c], name.data(), std::min<std::size_t>(name.size(), 32));
                }
                ++c;
            }
            t.count[p] = static_cast<std::int8_t>(c);
            // The race needs as many grid lines as its fullest place. Two horses sharing first
            // with none second and one third give counts 2, 0, 1 and so 2 rows.
            t.rows = std::max<std::int8_t>(t.rows, static_cast<std::int8_t>(c));
        }
    }
}

// Collects the jockeys and then the stables of the earliest day, one entry per person and place: a
// jockey with six rides at one course is listed once, one with rides at two courses twice. The
// lists end up sorted by code and place, which count_people_results needs for its search.
void CTodayFrame::build_people() {
    jockeys_.clear();
    stables_.clear();
    if (!runners_loaded_) return;
    // Code, then two digits of place: code 01234 at place 5 gives "0123405". The key in
    // count_people_results must be built the same way, or its search would miss entries.
    auto key = [](const TodayPerson& p) { return format("%s%02d", p.code, p.place); };
    for (int kind = 0; kind < 2; ++kind) {
        std::vector<TodayPerson>& out = kind == 0 ? jockeys_ : stables_;
        for (int i = 0; i < race_count_; ++i) {
            int n = 0;
            const char* runs = runners(i, n);
            // The date is read from the first runner and stands for the whole race.
            if (!runs || n <= 0 || digits(runs + 2, 8) != earliest_) continue;
            for (int j = 0; j < n; ++j) {
                const char* run = runs + static_cast<std::size_t>(j) * runner_width;
                TodayPerson p{};
                // The record holds the jockey's code at 131 with the name at 136, and the stable's
                // code at 186 with the name at 191.
                std::memcpy(p.code, run + (kind == 0 ? 131 : 186), 5);
                const std::string name = trimmed(run + (kind == 0 ? 136 : 191), 32);
                std::memcpy(p.name, name.data(), std::min<std::size_t>(name.size(), 32));
                p.place = races_[static_cast<std::size_t>(i)].place;
                out.push_back(p);
            }
        }
        std::sort(out.begin(), out.end(), [&](const TodayPerson& a, const TodayPerson& b) { return key(a) < key(b); });
        // unique only drops equal neighbours, so it relies on the sort just above having brought
        // the same code and place together.
        out.erase(std::unique(out.begin(), out.end(),
                              [](const TodayPerson& a, const TodayPerson& b) {
                                  return a.place == b.place && std::strcmp(a.code, b.code) == 0;
                              }),
                  out.end());
    }
}

// Needs the lists from build_people, still in their sorted order. The counts are cleared first, so
// it can be run again when more results are in without adding the old ones twice.
void CTodayFrame::count_people_results(int kind) {
    std::vector<TodayPerson>& list = kind == 0 ? jockeys_ : stables_;
    for (TodayPerson& p : list) std::fill(std::begin(p.placed), std::end(p.placed), 0);
    // The code may come straight from a runner record, where the name follows without a
    // terminator; "%.5s" stops after its five characters.
    auto key = [](const char* code, int place) { return format("%.5s%02d", code, place); };
    for (int i = 0; i < race_count_; ++i) {
        const WagerBetRace& r = races_[static_cast<std::size_t>(i)];
        if (r.runners < 1 || r.state != 1) continue;
        const tfbets::RefundRecord rf(TFWAGER_GetRefundData(&r));
        int n = 0;
        const char* runs = runners(i, n);
        if (!rf.present() || !runs) continue;
        for (int p = 0; p < 3; ++p)
            for (int s = 0; s < 7; ++s) {
                const int h = rf.placed(p + 1, s);
                if (h == 0) break;
                const char* run = runner_of(runs, n, h);
                // A placed number without a runner record has no code to look up, so that horse is
                // passed over and the next slot is still read.
                if (!run) continue;
                const std::string want = key(run + (kind == 0 ? 131 : 186), r.place);
                auto it = std::lower_bound(list.begin(), list.end(), want, [&](const TodayPerson& e, const std::string& k) {
                    return key(e.code, e.place) < k;
                });
                // lower_bound gives the first entry not below the key, which may belong to someone
                // else or be the end, so the key is compared again. The count stops at 127.
                if (it != list.end() && key(it->code, it->place) == want && it->placed[p] < 127) ++it->placed[p];
            }
    }
}

// ---- the grids ----------------------------------------------------------------------------

void build_check_grid(CTfmatrix& g, CTodayFrame& f) {
    // The grid is sized from check_hits before any row is written. The loop below must therefore
    // pick exactly the runners check_runners counted, those with bits in any of the four checks.
    grid_headers(g, g.parent(), f.check_hits() + 1, 2, check_columns);
    int row = 0;
    for (int i = 0; i < f.race_count(); ++i) {
        const char* rec = f.card(i);
        int n = 0;
        const char* runs = f.runners(i, n);
        if (!rec || !runs) continue;
        for (int j = 0; j < n; ++j) {
            if (!f.check_bits(i, j, 1) && !f.check_bits(i, j, 2) && !f.check_bits(i, j, 3) && !f.check_bits(i, j, 4))
                continue;
            const char* run = runs + static_cast<std::size_t>(j) * runner_width;
            ++row;
            // Each cell gets a text to show and a key. The key of a linked cell is the code sent
            // on a click, so it must stay bare, without the mark or blanks that the text may have.
            auto set = [&](int col, const std::string& text, const std::string& key, Color fg, Color bg, int link,
                           int align) {
                g.SetItem(row, col, text.c_str(), key.c_str(), fg, bg, static_cast<std::int16_t>(link), 0,
                          static_cast<std::uint16_t>(align));
            };
            const std::string code(run, 12);
            const int course = digits(run, 2);
            const Color cc = course_colour(course);
            // digits gives -1 for an unreadable field; it becomes 0 here so that no minus sign
            // gets into the texts and keys.
            const int kai = std::max(digits(rec + 16, 2), 0), nichi = std::max(digits(rec + 18, 2), 0);
            const int race = std::max(digits(run + 10, 2), 0);
            set(0, format("%d%s%d", kai, course_name_of(course), nichi), code, black, cc, 1, 0);
            set(1, format("%d", race), format("%02d%02d%d%d", race, course, kai, nichi), black, cc, 0, 2);
            const int frame = std::max(digits(run + 22, 1), 0), horse = std::max(digits(run + 23, 2), 0);
            set(2, format("%d", frame), format("%d", frame), black, frame_colour(frame), 0, 1);
            set(3, format("%d", horse), format("%02d", horse), black, frame_colour(frame), 0, 1);
            Color fg, bg;
            // Each check colours its own cell: 1 the horse, 2 the jockey, 3 the sire and 4 the
            // stable. A runner found by its jockey alone still gets a full row, with the other
            // names in plain black on white.
            int bits = f.check_bits(i, j, 1);
            check_colours(bits, fg, bg);
            set(4, marked(bits, trimmed(run + 32, 30)), std::string(run + 25, 7), fg, bg, 1, 0);
            bits = f.check_bits(i, j, 2);
            check_colours(bits, fg, bg);
            set(5, marked(bits, trimmed(run + 136, 32)), std::string(run + 131, 5), fg, bg, 1, 0);
            bits = f.check_bits(i, j, 3);
            check_colours(bits, fg, bg);
            // The runner record is not used for the sire's name; it is looked up from the horse's
            // 7-character code, once for each row.
            RecordPtr sire(get_sirecode_uma2code(std::string(run + 25, 7).c_str()));
            // Without a sire record the cell shows "不明" with an empty key, and today_grid_click
            // ignores a cell whose key is empty.
            if (sire && get_rec_size(sire.get()) > 0) {
                const char* s = static_cast<const char*>(sire.get());
                set(6, marked(bits, trimmed(s + 104, 34)), std::string(s + 97, 7), fg, bg, 1, 0);
            } else {
                set(6, marked(bits, "不明"), "", fg, bg, 1, 0);
            }
            bits = f.check_bits(i, j, 4);
            check_colours(bits, fg, bg);
            set(7, marked(bits, trimmed(run + 191, 32)), std::string(run + 186, 5), fg, bg, 1, 0);
            // The finish from the race's refund record.
            WagerBetRace key{};
            // The record is asked for by place, race and date alone, with the other fields zero.
            // The place must be the betting place, not the course number of the runner record.
            key.place = static_cast<std::uint8_t>(tfbets::bet_place_of_racecourse(course));
            key.race = static_cast<std::uint8_t>(race);
            key.date = digits(run + 2, 8);
            const tfbets::RefundRecord rf(TFWAGER_GetRefundData(&key));
            if (rf.present()) {
                // This text also serves as the "not found yet" state: the outer loop goes on only
                // while it is unchanged. Horse 7 in the first slot of second place gives "2", and
                // a horse in none of the three places keeps "着外".
                std::string finish = "着外";
                for (int p = 1; p <= 3 && finish == "着外"; ++p)
                    for (int s = 0; s < 7 && rf.placed(p, s); ++s)
                        if (rf.placed(p, s) == horse) finish = format("%d", p);
                set(8, finish, finish, black, rgb(254, 254, 173), 1, 1);
            } else {
                set(8, "", "", black, white, 1, 1);
            }
        }
    }
    g.Refresh();
}

// Writes one line per race, or more after a dead heat. In any mode but 0 the grid gets its
// headings and no rows.
void build_placed_grid(CTfmatrix& g, CTodayFrame& f) {
    const auto& results = f.results();
    const bool live = f.mode() == 0;
    int rows = 0;
    if (live)
        for (const TodayResult& r : results) rows += r.rows;
    grid_headers(g, g.parent(), rows + 1, 2, placed_columns);
    if (!live) {
        g.Refresh();
        return;
    }
    int row = 0;
    for (const TodayResult& t : results) {
        // A race code can fill all 12 bytes and leave no room for a terminator, so its length is
        // bounded.
        const std::string code(t.racecode, strnlen(t.racecode, 12));
        for (int k = 0; k < t.rows; ++k) {
            ++row;
            auto set = [&](int col, const std::string& text, const std::string& key, Color bg, int link, int align) {
                g.SetItem(row, col, text.c_str(), key.c_str(), black, bg, static_cast<std::int16_t>(link), 0,
                          static_cast<std::uint16_t>(align));
            };
            // The keys of the first two cells put four digits before the race code, place and race
            // in one and race and place in the other, so each orders by its own column first.
            // today_grid_click cuts these four off again.
            const Color pc = place_colour(t.place);
            set(0, tfvote::CRefundDlg::course_name(t.place), format("%02d%02d%s", t.place, t.race, code.c_str()), pc, 1, 0);
            set(1, format("%d", t.race), format("%02d%02d%s", t.race, t.place, code.c_str()), pc, 1, 2);
            for (int p = 0; p < 3; ++p) {
                // A place without a horse, as second place is after a dead heat for first, gets
                // blank white cells on each of the race's lines.
                if (t.count[p] == 0) {
                    set(2 + 2 * p, "", "", white, 0, 2);
                    set(3 + 2 * p, "", "", white, 0, 0);
                    continue;
                }
                // A place with fewer horses than the race has lines repeats its first horse. With
                // counts 2, 0, 1 the second line shows the other winner and the same third horse
                // again.
                const int s = k < t.count[p] ? k : 0;
                const int h = t.horse[p][s];
                set(2 + 2 * p, format("%d", h), format("%02d", h), frame_colour(frame_of(t.runners, h)), 0, 2);
                set(3 + 2 * p, t.jockey_name[p][s], std::string(t.jockey_code[p][s], strnlen(t.jockey_code[p][s], 5)),
                    white, 1, 0);
            }
        }
    }
    g.Refresh();
}

void build_person_grid(CTfmatrix& g, CTodayFrame& f, int kind) {
    const bool live = f.mode() == 0;
    // Null outside mode 0, which gives a grid with headings only.
    const std::vector<TodayPerson>* list = live ? &f.people(kind) : nullptr;
    grid_headers(g, g.parent(), (list ? static_cast<int>(list->size()) : 0) + 1, 2, person_columns[kind ? 1 : 0]);
    if (list) {
        int row = 0;
        for (const TodayPerson& p : *list) {
            ++row;
            // The keys below use 170 minus each count, so that more wins come first in rising text
            // order: 12 wins give 158 and 3 wins 167. With counts of 0 to 127 the figures run from
            // 170 down to 43, and three digits keep them in line. Each column puts its own count
            // first and settles ties by the others.
            const int w = p.placed[0], s = p.placed[1], t = p.placed[2], P = p.place;
            auto set = [&](int col, const std::string& text, const std::string& key, Color bg, int link, int align) {
                g.SetItem(row, col, text.c_str(), key.c_str(), black, bg, static_cast<std::int16_t>(link), 0,
                          static_cast<std::uint16_t>(align));
            };
            set(0, p.name, p.code, white, 1, 0);
            set(1, tfvote::CRefundDlg::course_name(P), format("%02d%03d%03d%03d%s", P, 170 - w, 170 - s, 170 - t, p.code),
                place_colour(P), 0, 0);
            set(2, format("%d", w), format("%03d%03d%03d%02d%s", 170 - w, 170 - s, 170 - t, P, p.code), white, 0, 2);
            set(3, format("%d", s), format("%03d%03d%03d%02d%s", 170 - s, 170 - w, 170 - t, P, p.code), white, 0, 2);
            set(4, format("%d", t), format("%03d%03d%03d%02d%s", 170 - t, 170 - w, 170 - s, P, p.code), white, 0, 2);
        }
    }
    g.Refresh();
}

// Reads the jockey or stable records, adds up two sets of prize and count fields, sorts, and
// writes one row per record. It takes nothing from the frame, so it needs none of the build or
// count methods run first.
void build_rank_grid(CTfmatrix& g, int kind) {
    struct Rank {
        std::string code, name;
        char where = 0;
        long long prize = 0;
        int count[4] = {};
        int starts() const { return count[0] + count[1] + count[2] + count[3]; }
    };
    // Record layouts: jockeys 257 bytes, stables 208.
    const int width = kind == 0 ? 257 : 208, where_at = kind == 0 ? 105 : 108, prize_at = kind == 0 ? 199 : 150,
              prize2_at = kind == 0 ? 212 : 163, counts_at = kind == 0 ? 225 : 176, counts2_at = kind == 0 ? 237 : 188;
    std::vector<Rank> ranks;
    {
        // The first call's block is the input of the second, so it is kept until the records are
        // fetched. Both are freed at the end of this scope, which is fine because each Rank holds
        // its own copies.
        RecordPtr block(kind == 0 ? conv_jockeycmd("NK=&T=1&WNH=1+") : conv_stablecmd("NK=&T=1&WNH=1+"));
        RecordPtr recs(block ? (kind == 0 ? get_jockey2cmd_sp(block.get()) : get_stable2cmd_sp(block.get())) : nullptr);
        // Used as the number of records, each width bytes long; no block or no result gives 0 and
        // an empty grid.
        const int n = recs ? get_rec_size(recs.get()) : 0;
        for (int i = 0; i < n; ++i) {
            const char* r = static_cast<const char*>(recs.get()) + static_cast<std::size_t>(i) * width;
            Rank k;
            k.code.assign(r, 5);
            k.name = trimmed(r + 5, 32);
            k.where = r[where_at];
            // Each part is cleared to 0 on its own when unreadable, so one bad field does not
            // spoil the other.
            k.prize = std::max(digits(r + prize_at, 7), 0) + static_cast<long long>(std::max(digits(r + prize2_at, 7), 0));
            for (int c = 0; c < 4; ++c)
                k.count[c] = std::max(digits(r + counts_at + 3 * c, 3), 0) + std::max(digits(r + counts2_at + 3 * c, 3), 0);
            ranks.push_back(k);
        }
    }
    // Wins first; then the win rate (a row without starts rates 0).
    auto rate = [](const Rank& r, int count) { return r.starts() > 0 ? count * 1000 / r.starts() : 0; };
    // rate gives tenths of a percent, cut off, not rounded: 12 wins in 85 starts is 12000 / 85 =
    // 141, shown as 14.1. The sort is stable, so rows equal in wins and rate keep the order of the
    // records.
    std::stable_sort(ranks.begin(), ranks.end(), [&](const Rank& a, const Rank& b) {
        if (a.count[0] != b.count[0]) return a.count[0] > b.count[0];
        return rate(a, a.count[0]) > rate(b, b.count[0]);
    });
    grid_headers(g, g.parent(), static_cast<int>(ranks.size()) + 1, 2, rank_columns[kind ? 1 : 0]);
    // Indexed by kind and then by the digit at where_at less '1'; a character outside '1' to '3'
    // leaves the cell empty.
    static const char* const where[2][3] = {{"栗東", "美浦", "招待"}, {"栗東", "美浦南", "美浦北"}};
    int row = 0;
    for (const Rank& r : ranks) {
        ++row;
        auto set = [&](int col, const std::string& text, const std::string& key, int link, int align) {
            g.SetItem(row, col, text.c_str(), key.c_str(), black, white, static_cast<std::int16_t>(link), 0,
                      static_cast<std::uint16_t>(align));
        };
        set(0, format("%d", row), format("%d", row), 0, 2);
        set(1, r.name, r.code, 1, 0);
        set(2, r.where >= '1' && r.where <= '3' ? where[kind ? 1 : 0][r.where - '1'] : "", "", 0, 0);
        set(3, KUtil::getyen(static_cast<unsigned int>(std::min<long long>(r.prize, UINT_MAX)), 1000),
            format("%lld", r.prize), 0, 2);
        for (int c = 0; c < 4; ++c) set(4 + c, format("%d", r.count[c]), format("%d", r.count[c]), 0, 2);
        // The last two rates come from added counts, not added rates, so each is cut off just
        // once. Counts of 12, 10, 8 and 55 make 85 starts and give 141, 117, 94, 258 and 352.
        const int rates[5] = {rate(r, r.count[0]), rate(r, r.count[1]), rate(r, r.count[2]),
                              rate(r, r.count[0] + r.count[1]), rate(r, r.count[0] + r.count[1] + r.count[2])};
        // Splits the tenths for display: 94 is shown as "9.4" and 5 as "0.5", while the key keeps
        // the whole number.
        for (int c = 0; c < 5; ++c) set(8 + c, format("%d.%d", rates[c] / 10, rates[c] % 10), format("%d", rates[c]), 0, 2);
    }
    g.Refresh();
}

// Handles a click on any of the grids: row 0 sorts, other rows send the cell's key to the main
// window. The data passed in must be the key that the builders gave the cell.
void today_grid_click(CTfmatrix& g, int tab, int col, int row, const std::string& data) {
    std::span<const GridColumn> cols = columns_of(tab);
    if (col < 0 || static_cast<std::size_t>(col) >= cols.size()) return;
    const GridColumn& c = cols[static_cast<std::size_t>(col)];
    if (row == 0) {
        // The table holds the sort kind plus one so that 0 can mean a column that does not sort; a
        // 3 there calls Sort with 2.
        if (c.sort) g.Sort(col, c.sort - 1);
        return;
    }
    if (c.message < 1 || c.message > 6 || data.empty()) return;
    // The placed list's race cells carry place and race before the RaceCode.
    std::string key = data;
    // For example "0511" and the race code become the code alone. A key of four characters or
    // fewer has no race code and becomes empty, so nothing is sent.
    if (tab == CTodayView::placed && c.message == 5) key = data.size() > 4 ? data.substr(4) : "";
    if (key.empty()) return;
    // Stays in being until the method returns, and so covers the whole time the message is
    // handled.
    CBusyWnd busy;
    // The message carries a pointer into key, which ends with this method, so whoever handles it
    // must copy the text if it is needed later.
    Application* app = Application::instance();
    if (app && app->main_window())
        send_message(app->main_window()->handle(), static_cast<Message>(msg::user + c.message),
                     reinterpret_cast<WParam>(key.c_str()), 0);
}

}  // namespace tfdesk
