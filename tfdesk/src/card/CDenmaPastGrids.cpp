// The race card's past-run tabs (前走 .. ５走前) and the past results of the
// same special race (過去成績), with their race-video clicks.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "tfbase/records.h"
#include "tfcore/KDenma.h"
#include "tfcore/KRaceHorse.h"
#include "tfdesk/profiles/career_cells.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/card/denma_tabs.h"
#include "tflogic/media.h"
#include "tflogic/race.h"
#include "tflogic/race_search.h"
#include "tflogic/uma.h"
#include "ui/shell.h"
#include "win/registry.h"

namespace tfdesk {

namespace {

// Stride in bytes of one run record. The buffers of runs here are walked by multiplying an index
// by this value, and the raw offsets 385 and 3 used further down count from the start of such a
// record, so they hold only as long as the record layout does.
constexpr int run_size = 659;

// Gives null when there is no desk program, and callers hand that on to KRaceHorse unchanged.
ZOrivuDI* desk_db() {
    DeskProgram* p = desk();
    return p ? &p->m_db : nullptr;
}

// Fills in what the tables share: empty data, black on white, format 1. A link of 100 marks the
// column whose click goes to on_other_click's video branch; 0 leaves the column without a link.
ColumnSpec col(const char* caption, int width, int sort, int link = 0, int bold = 0) {
    return {caption, "", color_black, color_white, bold, 1, static_cast<std::int16_t>(width),
            static_cast<std::int16_t>(sort), link};
}

// The two zeros leave the cell unlinked and not bold; link_cell starts from this and only switches
// the link on.
GridCell from(const CareerCell& c) { return {c.caption, c.data, c.text, c.back, 0, 0, c.format}; }
GridCell link_cell(const CareerCell& c) {
    GridCell g = from(c);
    g.link = 1;
    return g;
}

// Reads at most n characters, so the field needs no terminator. Anything before the first digit is
// skipped and the first non-digit after it ends the number: " 7" gives 7, "1 2" gives 1, and a
// field without digits gives 0.
int field_int(const char* p, int n) {
    int v = 0;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        if (p[i] >= '0' && p[i] <= '9') {
            v = v * 10 + (p[i] - '0');
            any = true;
        } else if (any) {
            break;
        }
    }
    return v;
}

// Pads to two digits so that keys compare as text in number order: 3 becomes "03" and sorts before
// "12".
std::string fmt_key(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Opens a race video of a key (race code, meeting, day) through a builder;
// silent on every failure.
void open_video(const std::string& key, int (*builder)(const char*, const char*, const char*, char*)) {
    // The key is 12 characters of race code, 2 of meeting and 2 of day. The length test must come
    // first, because substr throws when its start lies beyond the end of a shorter key.
    if (key.size() < 16) return;
    std::string race = key.substr(0, 12), kai = key.substr(12, 2), day = key.substr(14, 2);
    char address[1024] = {};
    if (!builder(race.c_str(), kai.c_str(), day.c_str(), address)) return;
    address[sizeof address - 1] = '\0';
    // The address is made from database data: only web addresses open.
    if (!video_address_ok(address)) return;
    ui::open_url(address);
}

}  // namespace

bool video_address_ok(const std::string& a) {
    auto starts = [&](const char* p) {
        std::size_t n = std::strlen(p);
        if (a.size() <= n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != p[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

// A missing entry reads as 0, and the callers turn video on only for exactly 1.
int jraview_setting() { return win::get_profile_int("OPTION", "jraview", 0); }

// --- 前走 .. ５走前 -------------------------------------------------------------------

CDenmaPastRunGrid::~CDenmaPastRunGrid() { destroy(); }

// Built once and kept static, so the returned span stays valid after the call. The 18 columns
// listed here are the ones fill writes by number as 9 to 26, after the runner columns; adding or
// moving one means renumbering the puts there.
std::span<const ColumnSpec> CDenmaPastRunGrid::columns() const {
    static const std::vector<ColumnSpec> t = with_runner_columns(
        {col("日付", 70, 1, 6, 1), col("開催", 52, 1, 6, 1), col("Ｒ", 20, 2, 6, 1), col("レース名", 100, 1, 6, 1),
         col("場", 20, 3), col("頭", 20, 2, 100), col("人", 20, 3), col("順", 20, 3), col("コ", 20, 1),
         col("距離", 36, 2), col("タイム", 48, 3), col("差", 33, 3), col("２", 20, 3), col("向", 20, 3),
         col("３", 20, 3), col("４", 20, 3), col("前", 33, 3), col("上", 33, 3)});
    return t;
}

// Shows the n-th past run of each horse, counted from 1. Grid row 0 is the header, so card horse
// row - 1 goes to grid row row. With a null card only begin has run.
void CDenmaPastRunGrid::fill(KDenma* card, int n) {
    run_ = n;
    begin(card, runner_column_count);
    if (!card) return;
    // Read at every fill: nothing in the program writes it.
    const bool video = jraview_setting() == 1;
    const CareerCellRules rules = past_run_rules();
    for (int row = 1; row <= card->gethorsecount(); ++row) {
        if (!card->horse(row - 1)) continue;
        put_runner_columns(row);
        void* runs = nullptr;
        int count = card->zen5(row - 1, &runs);
        // A horse with fewer than n runs keeps its runner columns and has no run cells written.
        // The n < 1 test also keeps the offset below from going negative.
        if (!runs || n < 1 || count < n) continue;
        // Run n sits at index n - 1: for n = 3 the record starts 2 * 659 = 1318 bytes in.
        auto* rec = reinterpret_cast<_tagRACERHREC*>(static_cast<char*>(runs) + static_cast<std::size_t>(n - 1) * run_size);
        KRaceHorse h(desk_db(), rec);
        CareerRun r = career_run(h);
        put(row, 9, link_cell(career_cell(cf_date, r, rules)));
        put(row, 10, link_cell(career_cell(cf_meeting, r, rules)));
        put(row, 11, link_cell(career_cell(cf_race_no, r, rules)));
        put(row, 12, link_cell(career_cell(cf_race_name, r, rules)));
        put(row, 13, from(career_cell(cf_going, r, rules)));
        GridCell runners = from(career_cell(cf_runners, r, rules));
        // The video key travels in the cell's data. With video off it is empty, and on_other_click
        // ignores a cell with empty data, so the count still shows but does nothing.
        runners.data = video ? race_video_key(r) : std::string();
        put(row, 14, runners);
        put(row, 15, from(career_cell(cf_popularity, r, rules)));
        put(row, 16, from(career_cell(cf_finish, r, rules)));
        put(row, 17, from(career_cell(cf_course, r, rules)));
        put(row, 18, from(career_cell(cf_distance, r, rules)));
        put(row, 19, from(career_cell(cf_time, r, rules)));
        GridCell diff = from(career_cell(cf_time_diff, r, rules));
        diff.format = 1;
        put(row, 20, diff);
        // The four corner positions fill columns 21 to 24, in the order of the ２, 向, ３ and ４
        // headings.
        for (int k = 0; k < 4; ++k) put(row, 21 + k, from(corner_cell(r.corner[k])));
        put(row, 25, from(furlong_cell(r.first3f)));
        put(row, 26, from(furlong_cell(r.last3f)));
    }
    Refresh();
}

// Acts only on a link 100 column with a non-empty key, which fill stored in the cell.
void CDenmaPastRunGrid::on_other_click(const GridClickInfo& info) {
    const ColumnSpec* s = spec(info.col);
    if (!s || s->link != 100 || !info.data || !*info.data) return;
    open_video(info.data, make_jraviewer_url);
}

// --- 過去成績 ------------------------------------------------------------------------

CDenmaPastResultGrid::~CDenmaPastResultGrid() { destroy(); }

// Fifteen columns for the placed runner (0 to 14), then three blocks of 14 for its earlier runs,
// starting at 15, 29 and 43, which makes 57. fill_row relies on both the block width and the order
// inside a block.
std::span<const ColumnSpec> CDenmaPastResultGrid::columns() const {
    static const std::vector<ColumnSpec> t = [] {
        std::vector<ColumnSpec> v = {col("日付", 70, 1, 6, 1), col("開催", 52, 1, 6, 1), col("コ", 20, 1),
                                     col("距離", 36, 2),        col("場", 20, 3),         col("頭", 20, 2, 100),
                                     col("順", 20, 3),          col("馬名", 150, 1, 1, 1), col("枠", 20, 2),
                                     col("馬", 20, 2),          col("斤", 33, 3),         col("騎手", 52, 1, 3, 1),
                                     col("タイム", 48, 3),      col("人", 20, 3),         col("重", 28, 2)};
        for (int b = 0; b < 3; ++b) {
            std::vector<ColumnSpec> block = {col("", 4, 2),      col("日付", 70, 1, 6, 1), col("レース名", 90, 1, 6, 1),
                                             col("コ", 20, 1),   col("距離", 36, 2),       col("順", 20, 3),
                                             col("人", 20, 3),   col("２", 20, 3),         col("向", 20, 3),
                                             col("３", 20, 3),   col("４", 20, 3),         col("タイム", 48, 3),
                                             col("斤", 33, 3),   col("重", 28, 2)};
            v.insert(v.end(), block.begin(), block.end());
        }
        return v;
    }();
    return t;
}

// Works in two passes, because the grid needs its row count before any cell is put: the first
// fetches every race and counts the placed runners, the second writes them. The fetched results
// stay held in between and are released race by race.
void CDenmaPastResultGrid::fill(KDenma* card) {
    std::vector<std::string> kept;
    std::vector<void*> results;
    if (card) {
        void* list = get_racename_list(card->racename2.c_str(), card->grade);
        int n = list ? get_rec_size(list) : 0;
        const char* codes = static_cast<const char*>(list);
        // Characters 2 to 9 of a race code are its date, and equal-length digits compare correctly
        // as text. If the card's code is too short, today is empty, no code is less than it, and
        // no race is kept.
        std::string today = card->racecode.size() >= 10 ? card->racecode.substr(2, 8) : std::string();
        // Walks the list backwards, so the kept races come out in the reverse of the list's order.
        // Entries are 12 bytes each with no terminator between them, hence the explicit length.
        for (int i = n - 1; i >= 0; --i) {
            std::string code(codes + static_cast<std::size_t>(i) * 12, 12);
            if (code.substr(2, 8) < today) kept.push_back(code);
        }
        release_data(list);
    }
    int count = 0;
    for (const std::string& code : kept) {
        void* r = get_race2code_2(code.c_str(), 1);
        // A failed fetch is stored too, as null; both passes treat it as a race with no records.
        results.push_back(r);
        int n = r ? get_rec_size(r) : 0;
        for (int i = 0; i < n; ++i) {
            // The two characters at 385 hold the finishing position. Counting records, not
            // assuming three per race, allows for dead heats. This test must match the one in the
            // second pass, or rows would be left empty or cut off.
            int f = field_int(static_cast<const char*>(r) + static_cast<std::size_t>(i) * run_size + 385, 2);
            if (f >= 1 && f <= 3) ++count;
        }
    }
    // The rows are placed runners, not the card's: begin for the header, then
    // the grid's own row count.
    begin(card, 8, 0, false);
    auto t = columns();
    // One row more than the count, for the header; with no placed runner only the header remains.
    Init(this, count + 1, static_cast<int>(t.size()), 8, 0, 1, 4);
    for (std::size_t i = 0; i < t.size(); ++i) {
        SetItem(0, static_cast<int>(i), t[i].caption, t[i].data, t[i].text_color, t[i].back_color, 0, t[i].bold,
                t[i].format);
        SetColWidth(static_cast<int>(i), t[i].width, 0);
    }
    int row = 1;
    for (std::size_t k = 0; k < results.size(); ++k) {
        // The shade changes per race, not per row, so the placed runners of one race read as a
        // band.
        std::uint32_t color = k % 2 == 0 ? color_white : ui::rgb(232, 232, 232);
        void* r = results[k];
        int n = r ? get_rec_size(r) : 0;
        for (int i = 0; i < n && row <= count; ++i) {
            const auto* rec = reinterpret_cast<const _tagRACERHREC*>(static_cast<const char*>(r) +
                                                                      static_cast<std::size_t>(i) * run_size);
            int f = field_int(reinterpret_cast<const char*>(rec) + 385, 2);
            if (f < 1 || f > 3) continue;
            fill_row(rec, row++, color);
        }
        // The records passed to fill_row point into this buffer, so it can go only after its rows
        // are written.
        release_data(r);
    }
    Refresh();
}

// Writes one placed runner into row a with row colour b: first its result in this race, then up to
// three runs it had before that race, newest first.
void CDenmaPastResultGrid::fill_row(const _tagRACERHREC* rec, int a, std::uint32_t b) {
    KRaceHorse h(desk_db(), const_cast<_tagRACERHREC*>(rec));
    CareerRun r = career_run(h);
    const CareerCellRules rules = past_run_rules();
    // Only a white background takes the row colour, so a cell that career_cell gave its own colour
    // keeps it.
    auto on = [b](GridCell g) {
        if (g.back == color_white) g.back = b;
        return g;
    };
    auto centred = [&](GridCell g) {
        g.format = 1;
        return on(g);
    };
    put(a, 0, on(link_cell(career_cell(cf_date, r, rules))));
    put(a, 1, on(link_cell(career_cell(cf_meeting, r, rules))));
    put(a, 2, centred(from(career_cell(cf_course, r, rules))));
    put(a, 3, centred(from(career_cell(cf_distance, r, rules))));
    put(a, 4, centred(from(career_cell(cf_going, r, rules))));
    GridCell runners = centred(from(career_cell(cf_runners, r, rules)));
    // The key is set only when video is on and the race is G1, since the click here uses the G1
    // address builder; other rows get empty data and ignore the click.
    runners.data = jraview_setting() == 1 && r.race_class == "G1" ? race_video_key(r) : std::string();
    put(a, 5, runners);
    GridCell fin = from(career_cell(cf_finish, r, rules));
    // The data carries the finish as two digits, while the caption stays as career_cell made it.
    fin.data = fmt_key(r.finish);
    put(a, 6, on(fin));
    GridCell name = link_cell(career_cell(cf_horse, r, rules));
    put(a, 7, on(name));
    put(a, 8, on(text_cell(std::to_string(r.bracket))));
    put(a, 9, on(text_cell(std::to_string(r.horse_no))));
    put(a, 10, centred(from(career_cell(cf_weight, r, rules))));
    put(a, 11, on(link_cell(career_cell(cf_jockey, r, rules))));
    GridCell time = centred(from(career_cell(cf_time, r, rules)));
    if (r.time == 0) time.caption = "0.00.0";
    put(a, 12, time);
    GridCell pop = centred(from(career_cell(cf_popularity, r, rules)));
    put(a, 13, pop);
    put(a, 14, on(text_cell(std::to_string(r.body_weight))));

    // Last column written so far; the closing loop starts right after it.
    int last = 14;
    std::string horse(rec->UMACD, 7);
    void* runs = get_uma_race2code(horse.c_str());
    int n = runs ? get_rec_size(runs) : 0;
    std::string day = r.racecode.size() >= 10 ? r.racecode.substr(2, 8) : std::string();
    // Ends as the last index whose date is before this race, or -1 if there is none. The loop does
    // not stop early, so picking the latest earlier run depends on the runs being stored oldest
    // first. The date starts at byte 3 of a record, but at character 2 of a race code.
    int i = -1;
    for (int j = 0; j < n; ++j) {
        const char* p = static_cast<const char*>(runs) + static_cast<std::size_t>(j) * run_size;
        if (std::string(p + 3, 8) < day) i = j;
    }
    // Steps back from the newest earlier run, one block each. With i = 4, runs 4, 3 and 2 go to
    // columns 15, 29 and 43; with i = 1 only runs 1 and 0 are shown.
    for (int s = 15, k = i; k >= 0 && k > i - 3; --k, s += 14) {
        auto* pr = reinterpret_cast<_tagRACERHREC*>(static_cast<char*>(runs) + static_cast<std::size_t>(k) * run_size);
        KRaceHorse ph(desk_db(), pr);
        CareerRun p = career_run(ph);
        // Black on black makes the narrow first column of a block a dividing line.
        put(a, s, {"", "", color_black, color_black, 0, 0, 1});
        put(a, s + 1, on(link_cell(career_cell(cf_date, p, rules))));
        put(a, s + 2, on(link_cell(career_cell(cf_race_name, p, rules))));
        put(a, s + 3, centred(from(career_cell(cf_course, p, rules))));
        put(a, s + 4, centred(from(career_cell(cf_distance, p, rules))));
        GridCell pf = from(career_cell(cf_finish, p, rules));
        pf.data = fmt_key(p.finish);
        put(a, s + 5, on(pf));
        put(a, s + 6, centred(from(career_cell(cf_popularity, p, rules))));
        for (int c = 0; c < 4; ++c) put(a, s + 7 + c, on(from(corner_cell(p.corner[c]))));
        GridCell pt = centred(from(career_cell(cf_time, p, rules)));
        if (p.time == 0) pt.caption = "0.00.0";
        put(a, s + 11, pt);
        put(a, s + 12, centred(from(career_cell(cf_weight, p, rules))));
        put(a, s + 13, on(text_cell(std::to_string(p.body_weight))));
        last = s + 13;
    }
    // Must follow the loop, as each pr points into this buffer.
    release_data(runs);
    // Blocks without a run, separators included, show the row colour.
    for (int c = last + 1; c < GetColCount(); ++c) put(a, c, {"", "", color_black, b, 0, 0, 1});
}

void CDenmaPastResultGrid::on_other_click(const GridClickInfo& info) {
    const ColumnSpec* s = spec(info.col);
    if (!s || s->link != 100 || !info.data || !*info.data) return;
    open_video(info.data, make_jraviewer_url_g1);
}

}  // namespace tfdesk
