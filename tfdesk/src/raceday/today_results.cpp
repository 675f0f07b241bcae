// The race-day window's results, people, watch hits and rankings, and the
// grids that show them.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tfbase/bracket.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfcore/KUtil.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/raceday/today.h"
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

// The table has a white filler at index 0 so that place 1 reads c[1] without an offset. Anything
// outside 1-10, such as a zeroed place, falls back to white instead of reading past the table.
Color place_colour(int place) {
    static const Color c[11] = {white,
                                rgb(222, 223, 255), rgb(222, 223, 255), rgb(255, 235, 239), rgb(255, 235, 239),
                                rgb(222, 255, 239), rgb(222, 255, 239), rgb(222, 223, 255), rgb(222, 239, 255),
                                rgb(222, 239, 255), rgb(255, 203, 255)};
    return place >= 1 && place <= 10 ? c[place] : white;
}

// Codes start at 0 here, so there is no filler entry. The -1 that digits() gives for an unreadable
// code fails the range check and ends as white.
Color course_colour(int course) {
    static const Color c[10] = {rgb(222, 223, 255), rgb(222, 223, 255), rgb(222, 239, 255), rgb(255, 203, 255),
                                rgb(222, 255, 239), rgb(222, 255, 239), rgb(255, 235, 239), rgb(255, 235, 239),
                                rgb(222, 223, 255), rgb(222, 223, 255)};
    return course >= 0 && course <= 9 ? c[course] : white;
}

// Index 0 is a filler, as in place_colour. A bracket that could not be read is carried as 0 by the
// check rows and so shows white.
Color frame_colour(int frame) {
    static const Color c[9] = {white,           rgb(255, 255, 255), rgb(210, 210, 210), rgb(255, 128, 128), rgb(175, 213, 255),
                               rgb(255, 248, 159), rgb(191, 228, 195), rgb(255, 189, 76), rgb(255, 211, 211)};
    return frame >= 1 && frame <= 8 ? c[frame] : white;
}

// One blank or other non-digit spoils the whole field: "05" gives 5 but " 5" gives -1. Callers
// that want an empty field to count as zero clamp with std::max(..., 0). There is no overflow
// check, so n must stay at 9 or below for a 32-bit int; the widest field read here is the 8-digit
// date.
int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The date packs into one integer, 9 March 2024 becoming 20240309, the same form that digits()
// gives for the 8-character date of a runner record.
int today_date() {
    win::LocalTime t = win::local_time();
    return t.year * 10000 + t.month * 100 + t.day;
}

std::string trimmed(const char* p, int n) {
    // Record fields need not be terminated, so strnlen bounds the read to n bytes and stops early
    // at a NUL. Only the single-byte blank is stripped afterwards; a field of blanks gives an
    // empty string.
    std::string s(p, strnlen(p, static_cast<std::size_t>(n)));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// Null until the desk program exists, so callers must test it. The font still belongs to the
// program; do not delete it.
const Font* gothic9() {
    DeskProgram* p = desk();
    return p ? p->m_fontGothic9.get() : nullptr;
}

void grid_headers(CTfmatrix& g, Window* owner, int rows, int fixed, std::span<const GridColumn> cols) {
    // The old sort is dropped before Init lays the grid out anew. Row 0 is the header, so rows
    // must count it: callers pass their data rows plus one.
    g.UnSort();
    g.Init(owner, rows, static_cast<int>(cols.size()), fixed, 0, 1, 4);
    const Font* f = gothic9();
    for (std::size_t c = 0; c < cols.size(); ++c) {
        const GridColumn& col = cols[c];
        g.SetItem(0, static_cast<int>(c), col.caption, "", black, white, 0, col.bold ? 1 : 0,
                  static_cast<std::uint16_t>(col.align));
        // Table widths are scaled to the font when there is one; without it they are used as they
        // stand. The sort and message members are not read here; they serve the clicks.
        g.SetColWidth(static_cast<int>(c), f ? scale_width(col.width, *f) : col.width, 0);
    }
}

}  // namespace today_detail

using namespace ui;
using namespace today_detail;

namespace {

// Runner records lie back to back in one block, so this is the stride from one runner to the next.
// The byte offsets used below (23, 131, 186 and so on) count from a record's start.
constexpr std::size_t runner_width = sizeof(_tagRACEDHREC);

// The runner of a horse number among a race's records (numbers may skip).
const char* runner_of(const char* runners, int count, int horse) {
    // A linear scan, because the index cannot be worked out from the number: in a race without a
    // number 3, horse 4 sits at index 2.
    for (int i = 0; i < count; ++i) {
        const char* r = runners + static_cast<std::size_t>(i) * runner_width;
        // A blank number reads as -1 and so matches no real horse; the search just moves on.
        if (digits(r + 23, 2) == horse) return r;
    }
    return nullptr;
}

// Runner records carry a racecourse code while course_name wants the betting place, so the code is
// converted first. Results and people already hold the betting place and call course_name
// directly.
const char* course_name_of(int course) { return tfvote::CRefundDlg::course_name(tfbets::bet_place_of_racecourse(course)); }

// "(" level mark ")" before a name, or four blanks.
std::string marked(int bits, const std::string& name) {
    static const char* const levels[8] = {"", "推", "狙", "注", "Ｐ", "　", "　", "　"};
    // The level sits in bits 4-6 and the colour in bits 0-2 of the same value: 0x23 gives level 2,
    // "(狙)", and colour 3. The four blanks for level 0 take the width of two brackets and one
    // full-width mark, which keeps the names in line.
    const int level = bits >> 4 & 7;
    return level ? format("(%s)%s", levels[level], name.c_str()) : "    " + name;
}
void check_colours(int bits, Color& text, Color& back) {
    // Values 1-2, 3-4 and 5-6 share a look in pairs. 5-6 is the one pair that greys the text
    // instead of tinting the back, and 7 lands in the default.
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
    // k is a watch list, 1-4. Slot 0 of the same array holds the number of lists that matched, not
    // bits, so k = 0 is refused. Races that check_runners passed over have an empty table and
    // answer 0 here.
    if (i < 0 || static_cast<std::size_t>(i) >= checks_.size() || k < 1 || k > 4) return 0;
    const auto& race = checks_[static_cast<std::size_t>(i)];
    if (j < 0 || static_cast<std::size_t>(j) >= race.size()) return 0;
    return race[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
}

void CTodayFrame::check_runners() {
    // Every race gets an entry, even an empty one, before the early return, so race indexes stay
    // aligned with the cards and no result of an earlier load survives.
    checks_.assign(static_cast<std::size_t>(race_count_), {});
    check_hits_ = 0;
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
        // The weights are fetched once per race, not per runner, and in mode 0 alone; in other
        // modes is_checkdh gets a null pointer for them.
        if (mode_ == 0) {
            const std::string code(rec, 12), kai(rec + 16, 2), nichi(rec + 18, 2);
            weights.reset(get_patweight2code(code.c_str(), kai.c_str(), nichi.c_str()));
        }
        for (int j = 0; j < n; ++j) {
            const char* runner = runs + static_cast<std::size_t>(j) * runner_width;
            for (int k = 1; k <= 4; ++k) {
                // Bit 3 (value 8) is masked off before the test, so a runner with nothing but that
                // bit set does not count as a hit.
                const int bits = is_checkdh(k, rec, runner, weights.get()) & ~8;
                if (!bits) continue;
                table[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(bits);
                // Slot 0 counts the lists this runner matched, and its first match alone raises
                // check_hits_. A runner on lists 1 and 4 ends with 2 in slot 0 but adds one hit.
                // build_check_grid sizes its rows from this total, so it must count runners, not
                // matches.
                if (table[static_cast<std::size_t>(j)][0]++ == 0) ++check_hits_;
            }
        }
    }
}

void CTodayFrame::build_results() {
    // One zeroed entry per race, in race order. Races skipped below keep rows = 0, and the placed
    // grid then draws no line for them.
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
        // The full 12 bytes are copied with no terminator counted on; placed_code reads them back
        // with the same limit.
        std::memcpy(t.racecode, r.racecode, 12);
        t.place = static_cast<std::int8_t>(r.place);
        t.race = static_cast<std::int8_t>(r.race);
        // Capped at 127 so the narrowing to int8_t cannot turn negative.
        t.runners = static_cast<std::int8_t>(std::min<int>(r.runners, 127));
        for (int p = 0; p < 3; ++p) {
            int c = 0;
            // A place can hold several horses after a dead heat, so up to seven slots are read;
            // the first 0 ends the list. placed() counts places from 1, the arrays here from 0.
            for (int s = 0; s < 7; ++s) {
                const int h = rf.placed(p + 1, s);
                if (h == 0) break;
                // The horse is kept even when its runner record is not found; its jockey code and
                // name then stay zeroed and the cell comes out blank.
                t.horse[p][c] = static_cast<std::int8_t>(h);
                // The runner by its number: numbers may skip.
                if (const char* run = runs ? runner_of(runs, n, h) : nullptr) {
                    std::memcpy(t.jockey_code[p][c], run + 131, 5);
                    const std::string name = trimmed(run + 136, 32);
                    std::memcpy(t.jockey_name[p][c], name.data(), std::min<std::size_t>(name.size(), 32));
                }
                ++c;
            }
            t.count[p] = static_cast<std::int8_t>(c);
            // The race needs as many lines as its fullest place: a dead heat for second gives
            // counts 1, 2, 1 and so two lines.
            t.rows = std::max<std::int8_t>(t.rows, static_cast<std::int8_t>(c));
        }
    }
}

void CTodayFrame::build_people() {
    jockeys_.clear();
    stables_.clear();
    if (!runners_loaded_) return;
    // Code, then two-digit place. This order is also what count_people_results searches by, so the
    // two key formats must be changed together.
    auto key = [](const TodayPerson& p) { return format("%s%02d", p.code, p.place); };
    for (int kind = 0; kind < 2; ++kind) {
        std::vector<TodayPerson>& out = kind == 0 ? jockeys_ : stables_;
        for (int i = 0; i < race_count_; ++i) {
            int n = 0;
            const char* runs = runners(i, n);
            // The date is taken from the race's first runner. Races on other days than earliest_
            // add nobody to the lists.
            if (!runs || n <= 0 || digits(runs + 2, 8) != earliest_) continue;
            for (int j = 0; j < n; ++j) {
                const char* run = runs + static_cast<std::size_t>(j) * runner_width;
                TodayPerson p{};
                // Both kinds are read from the same runner record: the jockey's code and name at
                // 131 and 136, the stable's at 186 and 191. p was zeroed, so bytes past a short
                // name stay NUL.
                std::memcpy(p.code, run + (kind == 0 ? 131 : 186), 5);
                const std::string name = trimmed(run + (kind == 0 ? 136 : 191), 32);
                std::memcpy(p.name, name.data(), std::min<std::size_t>(name.size(), 32));
                p.place = races_[static_cast<std::size_t>(i)].place;
                out.push_back(p);
            }
        }
        // Sorting comes first because std::unique removes neighbours only. What remains is one
        // entry per person and place, so someone active at two places has two rows.
        std::sort(out.begin(), out.end(), [&](const TodayPerson& a, const TodayPerson& b) { return key(a) < key(b); });
        out.erase(std::unique(out.begin(), out.end(),
                              [](const TodayPerson& a, const TodayPerson& b) {
                                  return a.place == b.place && std::strcmp(a.code, b.code) == 0;
                              }),
                  out.end());
    }
}

void CTodayFrame::count_people_results(int kind) {
    std::vector<TodayPerson>& list = kind == 0 ? jockeys_ : stables_;
    // Tallies are cleared first so that repeated calls recount instead of adding up. The list must
    // already come sorted from build_people.
    for (TodayPerson& p : list) std::fill(std::begin(p.placed), std::end(p.placed), 0);
    // "%.5s" is needed because the wanted code points straight into a runner record, where the
    // name follows without a terminator.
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
                // A number without a runner record is passed over and the next slot is still read;
                // a 0 above ends the place.
                if (!run) continue;
                const std::string want = key(run + (kind == 0 ? 131 : 186), r.place);
                auto it = std::lower_bound(list.begin(), list.end(), want, [&](const TodayPerson& e, const std::string& k) {
                    return key(e.code, e.place) < k;
                });
                // lower_bound returns the first entry not below the key, which may be somebody
                // else, so the key is compared again. The tally stops at 127, which also keeps the
                // 170 - count sort keys of the people grids at three digits without a sign.
                if (it != list.end() && key(it->code, it->place) == want && it->placed[p] < 127) ++it->placed[p];
            }
    }
}

// ---- the grids ----------------------------------------------------------------------------

namespace {

// Headers and rows of a grid laid out by its table.
template <class Row>
void put_headers(CTfmatrix& g, int rows, int fixed, std::span<const TodayGridColumn<Row>> cols) {
    // The typed columns are reduced to plain GridColumns so that one non-template function can lay
    // out all the grids. The opening sort and the key offset are left behind; first_sort and the
    // click handler read those from the typed table.
    std::vector<GridColumn> heads;
    for (const TodayGridColumn<Row>& c : cols)
        heads.push_back({c.head.caption, c.head.width, c.head.align, c.head.bold, c.head.sort, c.head.message});
    grid_headers(g, g.parent(), rows, fixed, heads);
}
template <class Row>
void put_row(CTfmatrix& g, int row, std::span<const TodayGridColumn<Row>> cols, const Row& x) {
    for (std::size_t c = 0; c < cols.size(); ++c) {
        // A column without a cell function keeps its header and leaves its data cells untouched.
        if (!cols[c].cell) continue;
        const TodayCell cell = cols[c].cell(x);
        g.SetItem(row, static_cast<int>(c), cell.text.c_str(), cell.key.c_str(), cell.text_color, cell.back_color,
                  static_cast<std::int16_t>(cell.link), 0, static_cast<std::uint16_t>(cell.align));
    }
}

// The rows sorted as the grid opens, by the column the table names.
template <class Row>
void first_sort(CTfmatrix& g, std::span<const TodayGridColumn<Row>> cols) {
    for (std::size_t c = 0; c < cols.size(); ++c)
        if (cols[c].head.first_sort && cols[c].head.sort) {
            // The table stores the sort kind plus one so that 0 can mean "not sortable"; the 1
            // comes off here. Just the first column flagged for it is sorted.
            g.Sort(static_cast<int>(c), cols[c].head.sort - 1);
            return;
        }
}

// The checks: the meeting, race, bracket and number, then the four watched
// names, each marked and coloured by its watch level, then the finish.
TodayCell check_meeting_cell(const TodayCheckRow& x) {
    // The text runs meeting, course, day, as in "3", the course name, "8". The key is not for
    // show: it is the 12-character RaceCode that a click on this column sends on.
    return {format("%d%s%d", x.kai, course_name_of(x.course), x.nichi), std::string(x.run, 12), black,
            course_colour(x.course), 1, 0};
}
TodayCell check_race_cell(const TodayCheckRow& x) {
    // The key leads with the race number, so race 5 at course 6, meeting 3, day 8 becomes "050638"
    // and equal races group by course.
    return {format("%d", x.race), format("%02d%02d%d%d", x.race, x.course, x.kai, x.nichi), black,
            course_colour(x.course), 0, 2};
}
TodayCell check_bracket_cell(const TodayCheckRow& x) {
    return {format("%d", x.bracket), format("%d", x.bracket), black, frame_colour(x.bracket), 0, 1};
}
// The colour follows the bracket, not the horse number. The zero in the key makes text order agree
// with number order: "02" before "10", where "2" would come after.
TodayCell check_horse_number_cell(const TodayCheckRow& x) {
    return {format("%d", x.horse), format("%02d", x.horse), black, frame_colour(x.bracket), 0, 1};
}
// A watched name: the watch list k (1 horse, 2 jockey, 3 sire, 4 stable).
TodayCell watched_cell(const TodayCheckRow& x, int k, const std::string& name, const std::string& key) {
    // The bits come from the table check_runners filled, not from a fresh check. The black and
    // white given to the cell are overwritten by check_colours straight after.
    const int bits = x.frame->check_bits(x.race_index, x.runner, k);
    TodayCell cell{marked(bits, name), key, black, white, 1, 0};
    check_colours(bits, cell.text_color, cell.back_color);
    return cell;
}
TodayCell check_horse_cell(const TodayCheckRow& x) {
    // The key is the 7-byte horse code that lies just before the name; the jockey and stable cells
    // take their 5-byte codes the same way.
    return watched_cell(x, 1, trimmed(x.run + 32, 30), std::string(x.run + 25, 7));
}
TodayCell check_jockey_cell(const TodayCheckRow& x) {
    return watched_cell(x, 2, trimmed(x.run + 136, 32), std::string(x.run + 131, 5));
}
TodayCell check_sire_cell(const TodayCheckRow& x) {
    // The runner record lacks the sire, so it is looked up by horse code for each row drawn. The
    // strings are copied out before the record is released on return.
    RecordPtr sire(get_sirecode_uma2code(std::string(x.run + 25, 7).c_str()));
    if (sire && get_rec_size(sire.get()) > 0) {
        const char* s = static_cast<const char*>(sire.get());
        return watched_cell(x, 3, trimmed(s + 104, 34), std::string(s + 97, 7));
    }
    // Without a sire record the watch mark and colour still show, but the key is empty, and
    // today_column_click ignores an empty key.
    return watched_cell(x, 3, "不明", "");
}
TodayCell check_stable_cell(const TodayCheckRow& x) {
    return watched_cell(x, 4, trimmed(x.run + 191, 32), std::string(x.run + 186, 5));
}
// The finish from the race's refund record.
TodayCell check_finish_cell(const TodayCheckRow& x) {
    // Place, race and date are the fields set for the lookup; the rest of the key stays zero.
    WagerBetRace key{};
    key.place = static_cast<std::uint8_t>(tfbets::bet_place_of_racecourse(x.course));
    key.race = static_cast<std::uint8_t>(x.race);
    key.date = digits(x.run + 2, 8);
    const tfbets::RefundRecord rf(TFWAGER_GetRefundData(&key));
    // No refund record leaves the cell blank, which keeps a race without a result apart from a
    // horse that ran unplaced.
    if (!rf.present()) return {"", "", black, white, 1, 1};
    std::string finish = "着外";
    // The outer loop stops once a place is found, and the inner one ends at the first empty slot.
    // With 7 and 9 level in second, horse 9 gets "2"; a horse in none of the three places keeps
    // the default.
    for (int p = 1; p <= 3 && finish == "着外"; ++p)
        for (int s = 0; s < 7 && rf.placed(p, s); ++s)
            if (rf.placed(p, s) == x.horse) finish = format("%d", p);
    return {finish, finish, black, rgb(254, 254, 173), 1, 1};
}

// In each head, the fifth value is the sort kind plus one, the sixth the message a click sends (0
// for none) and the seventh how many key characters are cut before sending. Each message number
// must fit the code its cell puts in the key.
const TodayCheckColumn check_columns[] = {
    {{"開催", 48, 0, true, 3, 5, 0, false}, check_meeting_cell},       {{"Ｒ", 18, 0, false, 3, 0, 0, false}, check_race_cell},
    {{"枠", 18, 0, false, 2, 0, 0, false}, check_bracket_cell},        {{"馬", 18, 0, false, 2, 0, 0, false}, check_horse_number_cell},
    {{"馬名", 186, 0, true, 2, 1, 0, false}, check_horse_cell},        {{"騎手", 116, 0, true, 2, 3, 0, false}, check_jockey_cell},
    {{"種牡馬", 186, 0, true, 2, 2, 0, false}, check_sire_cell},       {{"厩舎", 116, 0, true, 2, 4, 0, false}, check_stable_cell},
    {{"着順", 32, 0, false, 2, 0, 0, false}, check_finish_cell},
};

// The placed list: a race's place and number (their keys carry place and
// race before the RaceCode the click sends), then each of the first three
// places' horse and jockey; a line past a place's horses repeats its first.
std::string placed_code(const TodayResult& t) { return std::string(t.racecode, strnlen(t.racecode, 12)); }
// Place 5, race 3 gives a key of "0503" and then the RaceCode. The 4 in this column's head cuts
// exactly that prefix on a click, so the two must change together.
TodayCell placed_place_cell(const TodayPlacedRow& x) {
    const TodayResult& t = *x.result;
    return {tfvote::CRefundDlg::course_name(t.place), format("%02d%02d%s", t.place, t.race, placed_code(t).c_str()),
            black, place_colour(t.place), 1, 0};
}
// Race and place swap in the prefix so that sorting goes by race first; it is still four
// characters and is cut the same way.
TodayCell placed_race_cell(const TodayPlacedRow& x) {
    const TodayResult& t = *x.result;
    return {format("%d", t.race), format("%02d%02d%s", t.race, t.place, placed_code(t).c_str()), black,
            place_colour(t.place), 1, 2};
}
template <int p>
TodayCell placed_horse_cell(const TodayPlacedRow& x) {
    const TodayResult& t = *x.result;
    if (t.count[p] == 0) return {"", "", black, white, 0, 2};
    // With one winner and two seconds, the second line shows the winner again beside the other
    // second, so no line has a gap.
    const int h = t.horse[p][x.line < t.count[p] ? x.line : 0];
    // The result holds no bracket, so it is worked out from the number of runners and the horse
    // number.
    return {format("%d", h), format("%02d", h), black, frame_colour(frame_of(t.runners, h)), 0, 2};
}
template <int p>
TodayCell placed_jockey_cell(const TodayPlacedRow& x) {
    const TodayResult& t = *x.result;
    if (t.count[p] == 0) return {"", "", black, white, 0, 0};
    // The same slot rule as in the horse cell keeps horse and jockey paired, since build_results
    // fills both arrays with one index.
    const int s = x.line < t.count[p] ? x.line : 0;
    return {t.jockey_name[p][s], std::string(t.jockey_code[p][s], strnlen(t.jockey_code[p][s], 5)), black, white, 1,
            0};
}

const TodayPlacedColumn placed_columns[] = {
    {{"場所", 32, 0, true, 3, 5, 4, false}, placed_place_cell},        {{"Ｒ", 18, 0, true, 3, 5, 4, false}, placed_race_cell},
    {{"１着", 32, 0, false, 3, 0, 0, false}, placed_horse_cell<0>},    {{"１着騎手", 80, 0, true, 3, 3, 0, false}, placed_jockey_cell<0>},
    {{"２着", 32, 0, false, 3, 0, 0, false}, placed_horse_cell<1>},    {{"２着騎手", 80, 0, true, 3, 3, 0, false}, placed_jockey_cell<1>},
    {{"３着", 32, 0, false, 3, 0, 0, false}, placed_horse_cell<2>},    {{"３着騎手", 80, 0, true, 3, 3, 0, false}, placed_jockey_cell<2>},
};

// The day's jockeys and stables: the name, the meeting, and the firsts,
// seconds and thirds, each keyed to sort by itself, then by the others.
TodayCell person_name_cell(const TodayPersonRow& x) { return {x.person->name, x.person->code, black, white, 1, 0}; }
// Counts are subtracted from 170 so that an ascending text sort puts the highest first. With 3
// firsts, 1 second and no third at place 5, the key is "05167169170" plus the code, which settles
// ties.
TodayCell person_place_cell(const TodayPersonRow& x) {
    const TodayPerson& p = *x.person;
    return {tfvote::CRefundDlg::course_name(p.place),
            format("%02d%03d%03d%03d%s", p.place, 170 - p.placed[0], 170 - p.placed[1], 170 - p.placed[2], p.code),
            black, place_colour(p.place), 0, 0};
}
// Place p's count, keyed by it, then by the other two in their order.
template <int p>
TodayCell person_placed_cell(const TodayPersonRow& x) {
    const TodayPerson& e = *x.person;
    // Picks the two remaining places in rising order: for p = 0 they are 1 and 2, for p = 1 they
    // are 0 and 2, for p = 2 they are 0 and 1.
    const int a = p == 0 ? 1 : 0, b = p == 2 ? 1 : 2;
    return {format("%d", e.placed[p]),
            format("%03d%03d%03d%02d%s", 170 - e.placed[p], 170 - e.placed[a], 170 - e.placed[b], e.place, e.code),
            black, white, 0, 2};
}

// The place column carries the opening sort flag, so these grids open grouped by place with the
// most firsts on top.
const TodayPersonColumn jockey_columns[] = {
    {{"名前", 130, 0, true, 3, 3, 0, false}, person_name_cell},   {{"場所", 32, 0, false, 3, 0, 0, true}, person_place_cell},
    {{"１着", 32, 0, false, 3, 0, 0, false}, person_placed_cell<0>}, {{"２着", 32, 0, false, 3, 0, 0, false}, person_placed_cell<1>},
    {{"３着", 32, 0, false, 3, 0, 0, false}, person_placed_cell<2>},
};
// The stables' are the jockeys' but for what a name opens.
template <std::size_t n>
std::array<TodayPersonColumn, n> stable_table(const TodayPersonColumn (&jockeys)[n]) {
    std::array<TodayPersonColumn, n> t;
    std::copy(std::begin(jockeys), std::end(jockeys), t.begin());
    for (TodayPersonColumn& c : t)
        if (c.cell == person_name_cell) c.head.message = 4;
    return t;
}
// Must stay below jockey_columns: objects in one source file are initialised in order of
// definition, and this one copies that table.
const auto stable_columns = stable_table(jockey_columns);

// The rankings: rank, name, home, prize, the four counts and five rates in
// tenths of a percent (a row without starts rates 0).
int rank_rate(const TodayRankRow& r, int count) { return r.starts() > 0 ? count * 1000 / r.starts() : 0; }
TodayCell rank_number_cell(const TodayRankRow& x) {
    return {format("%d", x.rank), format("%d", x.rank), black, white, 0, 2};
}
TodayCell rank_name_cell(const TodayRankRow& x) { return {x.name, x.code, black, white, 1, 0}; }
// The home is a character, '1' to '3', not a number. Anything else gives empty text, and kind
// picks the row because the same character reads differently for jockeys and stables.
TodayCell rank_where_cell(const TodayRankRow& x) {
    static const char* const where[2][3] = {{"栗東", "美浦", "招待"}, {"栗東", "美浦南", "美浦北"}};
    return {x.where >= '1' && x.where <= '3' ? where[x.kind ? 1 : 0][x.where - '1'] : "", "", black, white, 0, 0};
}
TodayCell rank_prize_cell(const TodayRankRow& x) {
    // getyen takes an unsigned int, so the amount is capped before the cast; the sort key keeps
    // the uncapped value.
    return {KUtil::getyen(static_cast<unsigned int>(std::min<long long>(x.prize, UINT_MAX)), 1000),
            format("%lld", x.prize), black, white, 0, 2};
}
template <int c>
TodayCell rank_count_cell(const TodayRankRow& x) {
    return {format("%d", x.count[c]), format("%d", x.count[c]), black, white, 0, 2};
}
// The rate of the places first to last together.
template <int first, int last>
TodayCell rank_rate_cell(const TodayRankRow& x) {
    int n = 0;
    for (int p = first; p <= last; ++p) n += x.count[p];
    // Counts are added before the one division, so rounding happens once. With 3 firsts and 5
    // seconds in 16 starts the joint rate is 8000 / 16 = 500, shown as "50.0"; adding the separate
    // rates, 187 and 312, would give 49.9.
    const int rate = rank_rate(x, n);
    return {format("%d.%d", rate / 10, rate % 10), format("%d", rate), black, white, 0, 2};
}

const TodayRankColumn jockey_rank_columns[] = {
    {{"ﾗﾝｸ", 27, 0, false, 4, 0, 0, false}, rank_number_cell},       {{"名前", 130, 0, true, 3, 3, 0, false}, rank_name_cell},
    {{"東西区分", 54, 0, false, 1, 0, 0, false}, rank_where_cell},   {{"本賞金", 110, 0, false, 4, 0, 0, false}, rank_prize_cell},
    {{"１着", 54, 0, false, 2, 0, 0, false}, rank_count_cell<0>},    {{"２着", 54, 0, false, 2, 0, 0, false}, rank_count_cell<1>},
    {{"３着", 54, 0, false, 2, 0, 0, false}, rank_count_cell<2>},    {{"着外", 54, 0, false, 2, 0, 0, false}, rank_count_cell<3>},
    {{"勝率", 54, 0, false, 4, 0, 0, false}, rank_rate_cell<0, 0>},  {{"２着率", 54, 0, false, 4, 0, 0, false}, rank_rate_cell<1, 1>},
    {{"３着率", 54, 0, false, 4, 0, 0, false}, rank_rate_cell<2, 2>}, {{"連対率", 54, 0, false, 4, 0, 0, false}, rank_rate_cell<0, 1>},
    {{"複勝率", 54, 0, false, 4, 0, 0, false}, rank_rate_cell<0, 2>},
};
// The stables' are the jockeys' but for the home's header and what a name
// opens.
template <std::size_t n>
std::array<TodayRankColumn, n> stable_rank_table(const TodayRankColumn (&jockeys)[n]) {
    // Works on a copy, finding the columns to change by cell function as stable_table does.
    std::array<TodayRankColumn, n> t;
    std::copy(std::begin(jockeys), std::end(jockeys), t.begin());
    for (TodayRankColumn& c : t) {
        if (c.cell == rank_name_cell) c.head.message = 4;
        if (c.cell == rank_where_cell) c.head.caption = "所属";
    }
    return t;
}
const auto stable_rank_columns = stable_rank_table(jockey_rank_columns);

// The grids' first two columns stay in place.
constexpr int fixed_columns = 2;

}  // namespace

// The spans look at tables that live as long as the program, so callers may keep them.
std::span<const TodayCheckColumn> today_check_columns() { return check_columns; }
std::span<const TodayPlacedColumn> today_placed_columns() { return placed_columns; }
std::span<const TodayPersonColumn> today_person_columns(int kind) {
    if (kind) return stable_columns;
    return jockey_columns;
}
std::span<const TodayRankColumn> today_rank_columns(int kind) {
    if (kind) return stable_rank_columns;
    return jockey_rank_columns;
}

// Needs check_runners to have run for the loaded races, as both the row count and the marks come
// from its tables.
void build_check_grid(CTfmatrix& g, CTodayFrame& f, std::span<const TodayCheckColumn> columns) {
    put_headers(g, f.check_hits() + 1, fixed_columns, columns);
    int row = 0;
    for (int i = 0; i < f.race_count(); ++i) {
        const char* rec = f.card(i);
        int n = 0;
        const char* runs = f.runners(i, n);
        if (!rec || !runs) continue;
        for (int j = 0; j < n; ++j) {
            // The same condition that raised check_hits_, so the rows written match the number the
            // grid was sized for.
            if (!f.check_bits(i, j, 1) && !f.check_bits(i, j, 2) && !f.check_bits(i, j, 3) && !f.check_bits(i, j, 4))
                continue;
            TodayCheckRow x;
            x.frame = &f;
            x.race_index = i;
            x.runner = j;
            x.card = rec;
            // card and run point into the frame's own records, not copies. That is enough because
            // put_row turns them into cell text before the next runner is taken.
            x.run = runs + static_cast<std::size_t>(j) * runner_width;
            x.course = digits(x.run, 2);
            // An unreadable number becomes 0 instead of the -1 of digits(), so no minus sign
            // reaches the text or the keys.
            x.kai = std::max(digits(rec + 16, 2), 0);
            x.nichi = std::max(digits(rec + 18, 2), 0);
            x.race = std::max(digits(x.run + 10, 2), 0);
            x.bracket = std::max(digits(x.run + 22, 1), 0);
            x.horse = std::max(digits(x.run + 23, 2), 0);
            put_row(g, ++row, columns, x);
        }
    }
    g.Refresh();
}

void build_check_grid(CTfmatrix& g, CTodayFrame& f) { build_check_grid(g, f, check_columns); }

void build_placed_grid(CTfmatrix& g, CTodayFrame& f, std::span<const TodayPlacedColumn> columns) {
    const auto& results = f.results();
    const bool live = f.mode() == 0;
    int rows = 0;
    // Lines are added up beforehand because the grid must know its size before any row is set.
    // Outside mode 0 the grid gets its header alone.
    if (live)
        for (const TodayResult& r : results) rows += r.rows;
    put_headers(g, rows + 1, fixed_columns, columns);
    if (!live) {
        g.Refresh();
        return;
    }
    int row = 0;
    for (const TodayResult& t : results)
        for (int k = 0; k < t.rows; ++k) put_row(g, ++row, columns, TodayPlacedRow{&t, k});
    g.Refresh();
}

void build_placed_grid(CTfmatrix& g, CTodayFrame& f) { build_placed_grid(g, f, placed_columns); }

// The list gives the rows; the tallies shown are whatever count_people_results last left in it, so
// that has to run before this for current figures.
void build_person_grid(CTfmatrix& g, CTodayFrame& f, int kind, std::span<const TodayPersonColumn> columns) {
    const bool live = f.mode() == 0;
    const std::vector<TodayPerson>* list = live ? &f.people(kind) : nullptr;
    put_headers(g, (list ? static_cast<int>(list->size()) : 0) + 1, fixed_columns, columns);
    if (list) {
        int row = 0;
        for (const TodayPerson& p : *list) put_row(g, ++row, columns, TodayPersonRow{&p});
    }
    g.Refresh();
    // Sorting waits until all rows are in place. The list arrives ordered by code, and this turns
    // it to the order of the flagged column.
    first_sort(g, columns);
}

void build_person_grid(CTfmatrix& g, CTodayFrame& f, int kind) {
    build_person_grid(g, f, kind, today_person_columns(kind));
}

void build_rank_grid(CTfmatrix& g, int kind, std::span<const TodayRankColumn> columns) {
    // Record layouts: jockeys 257 bytes, stables 208.
    const int width = kind == 0 ? 257 : 208, where_at = kind == 0 ? 105 : 108, prize_at = kind == 0 ? 199 : 150,
              prize2_at = kind == 0 ? 212 : 163, counts_at = kind == 0 ? 225 : 176, counts2_at = kind == 0 ? 237 : 188;
    std::vector<TodayRankRow> ranks;
    {
        // The command's result is converted into fixed-width records. A null at either step leaves
        // n at 0 and the grid with just its header. Both blocks are released at the end of this
        // scope, which is possible because every value is copied into ranks.
        RecordPtr block(kind == 0 ? conv_jockeycmd("NK=&T=1&WNH=1+") : conv_stablecmd("NK=&T=1&WNH=1+"));
        RecordPtr recs(block ? (kind == 0 ? get_jockey2cmd_sp(block.get()) : get_stable2cmd_sp(block.get())) : nullptr);
        const int n = recs ? get_rec_size(recs.get()) : 0;
        for (int i = 0; i < n; ++i) {
            const char* r = static_cast<const char*>(recs.get()) + static_cast<std::size_t>(i) * width;
            TodayRankRow k;
            k.kind = kind;
            k.code.assign(r, 5);
            k.name = trimmed(r + 5, 32);
            k.where = r[where_at];
            // Two separate prize fields are added up, a blank one counting as 0.
            k.prize = std::max(digits(r + prize_at, 7), 0) + static_cast<long long>(std::max(digits(r + prize2_at, 7), 0));
            // Two groups of four 3-digit counts are added pairwise: for a jockey's seconds, c = 1,
            // the fields are at 228 and 240.
            for (int c = 0; c < 4; ++c)
                k.count[c] = std::max(digits(r + counts_at + 3 * c, 3), 0) + std::max(digits(r + counts2_at + 3 * c, 3), 0);
            ranks.push_back(k);
        }
    }
    // Wins first; then the win rate.
    std::stable_sort(ranks.begin(), ranks.end(), [&](const TodayRankRow& a, const TodayRankRow& b) {
        // Of two with 10 wins, the one with 50 starts (rate 200) goes before the one with 60 (rate
        // 166). If the rates are equal too, the stable sort keeps the order the records came in.
        if (a.count[0] != b.count[0]) return a.count[0] > b.count[0];
        return rank_rate(a, a.count[0]) > rank_rate(b, b.count[0]);
    });
    put_headers(g, static_cast<int>(ranks.size()) + 1, fixed_columns, columns);
    int row = 0;
    for (TodayRankRow& r : ranks) {
        // The rank is the row number, so level entries still get different ranks. It is set before
        // put_row because the first column shows it.
        r.rank = ++row;
        put_row(g, row, columns, r);
    }
    g.Refresh();
}

void build_rank_grid(CTfmatrix& g, int kind) { build_rank_grid(g, kind, today_rank_columns(kind)); }

void today_column_click(CTfmatrix& g, const TodayColumnHead& head, int col, int row, const std::string& data) {
    // Row 0 is the header, where a click sorts; rows below it open what the cell's key names. A
    // column with sort 0 ignores the header click.
    if (row == 0) {
        if (head.sort) g.Sort(col, head.sort - 1);
        return;
    }
    if (head.message < 1 || head.message > 6 || data.empty()) return;
    const std::size_t from = static_cast<std::size_t>(std::max(head.key_from, 0));
    // substr throws when the start lies past the end, so a key shorter than the prefix becomes
    // empty and the click is dropped.
    const std::string key = data.size() > from ? data.substr(from) : "";
    if (key.empty()) return;
    CBusyWnd busy;
    Application* app = Application::instance();
    // The receiver gets a bare pointer into key, so the message has to be sent and finished within
    // this call; posting it would leave the pointer dangling. The busy window lasts until the
    // function returns.
    if (app && app->main_window())
        send_message(app->main_window()->handle(), static_cast<Message>(msg::user + head.message),
                     reinterpret_cast<WParam>(key.c_str()), 0);
}

// Each tab passes the table its grid is built from by default, because col is an index into that
// table. A grid built with other columns needs the overload that takes them.
void today_grid_click(CTfmatrix& g, int tab, int col, int row, const std::string& data) {
    switch (tab) {
    case CTodayView::checks: today_grid_click(g, today_check_columns(), col, row, data); break;
    case CTodayView::placed: today_grid_click(g, today_placed_columns(), col, row, data); break;
    case CTodayView::jockeys: today_grid_click(g, today_person_columns(0), col, row, data); break;
    case CTodayView::stables: today_grid_click(g, today_person_columns(1), col, row, data); break;
    case CTodayView::jockey_rank: today_grid_click(g, today_rank_columns(0), col, row, data); break;
    case CTodayView::stable_rank: today_grid_click(g, today_rank_columns(1), col, row, data); break;
    default: break;
    }
}
}  // namespace tfdesk
