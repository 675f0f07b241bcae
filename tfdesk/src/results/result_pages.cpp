// The race result's pages: development and penalties (展開・制裁等) and the
// runners' training (調教情報), each with its text for printing; the
// training block of a run and the penalty items as plain functions.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tfcore/KRaceHorse.h"
#include "tfcore/KSeiseki.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/results/result.h"
#include "tfdesk/shell/textline.h"
#include "ui/gdi.h"
#include "win/text.h"

namespace tfdesk {

using namespace ui;

namespace {

// Lays out two pages of a race result and gives the same matter as lines of text. Both pages read
// the result held in m_seiseki: build places blank strings, names and tables from top to bottom,
// and get_text appends lines to the caller's vector. The penalty page keeps state between the two:
// build splits the penalty text into m_items and get_text prints that list, so build has to run
// first for penalties to be printed. The training page keeps nothing; both its methods decode the
// fixed-width block of a horse anew through read_run_training.
constexpr Color page_back = rgb(128, 186, 252), white = rgb(255, 255, 255), navy = rgb(20, 47, 126),
                black = rgb(0, 0, 0);

const Font* pfont() {
    DeskProgram* p = desk();
    return p ? p->m_fontPGothic9.get() : nullptr;
}
const Font* gfont() {
    DeskProgram* p = desk();
    return p ? p->m_fontGothic9.get() : nullptr;
}
const Font* gfont11() {
    DeskProgram* p = desk();
    return p ? p->m_fontGothic11.get() : nullptr;
}

// Strips blanks and NUL bytes from the end only, so inner ones stay.
std::string cut_trailing(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}
// A string of blanks alone comes back empty, which build of the training page uses to leave out
// the comment row.
std::string cut_leading(const std::string& s) {
    std::size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
}
// Takes exactly n bytes, so the field needs no terminator; its padding is cut afterwards.
std::string field(const char* p, int n) { return cut_trailing(std::string(p, static_cast<std::size_t>(n))); }
// Digits of a field; a blank or any other byte counts as 0.
int digits(const char* p, int n) {
    int v = 0;
    // A byte that isn't a digit still shifts the value: " 7" gives 7, but "7 " gives 70.
    for (int i = 0; i < n; ++i) v = v * 10 + (p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : 0);
    return v;
}

// The pointer may lead into s, so it is good only while that string lives and stays unchanged.
const char* cell_text(const std::string& s) { return s.empty() ? " " : s.c_str(); }

}  // namespace

// --- plain rules ---------------------------------------------------------------------

std::vector<std::string> penalty_items(const std::string& text) {
    // Cuts the text before each opening bracket, and the pieces joined again give the whole text.
    // "A【B】C【D】" becomes "A", "【B】C" and "【D】". The search begins at the second character, so a
    // text that opens with a bracket doesn't yield an empty first item. The test compares two
    // bytes, which relies on the bracket being a two-byte character.
    std::vector<std::string> items;
    if (text.empty()) return items;
    static const char bracket[] = "【";
    const char* b = text.data();
    const char* end = b + text.size();
    std::size_t start = 0;
    // Character by character: a trail byte never starts a "【".
    for (const char* p = b + win::char_len(b, end); p < end; p += win::char_len(p, end)) {
        if (end - p >= 2 && p[0] == bracket[0] && p[1] == bracket[1]) {
            items.push_back(text.substr(start, static_cast<std::size_t>(p - b) - start));
            start = static_cast<std::size_t>(p - b);
        }
    }
    // The rest after the last cut; a text without a further bracket comes back whole as one item.
    items.push_back(text.substr(start));
    return items;
}

// Reads by fixed offsets, so b must have at least 117 readable bytes: the comment starts at 77 and
// takes 40. No terminator is needed.
RunTraining read_run_training(const char* b) {
    RunTraining t;
    t.kind = b[0];
    t.rider = field(b + 1, 8);
    t.year = digits(b + 9, 4);
    t.month = digits(b + 13, 2);
    t.day = digits(b + 15, 2);
    t.place = field(b + 17, 6);
    t.course = field(b + 23, 2);
    t.going = field(b + 25, 2);
    // Seven splits of 6 bytes: the first starts at 27 and the last at 63, ending just before the
    // position byte at 69.
    for (int k = 0; k < 7; ++k) t.splits[k] = field(b + 27 + 6 * k, 6);
    t.position = b[69];
    t.leg = field(b + 70, 6);
    t.trend = b[76];
    t.comment = field(b + 77, 40);
    return t;
}

std::string training_date_text(const RunTraining& t) {
    // A block without a date gives ten blanks, as wide as a printed date such as "2004/ 5/ 3", so
    // columns keep their width.
    if (t.year == 0 && t.month == 0 && t.day == 0) return std::string(10, ' ');
    char d[32];
    std::snprintf(d, sizeof d, "%4d/%2d/%2d", t.year, t.month, t.day);
    return d;
}

// Other codes give two full-width blanks, which take the same room as the words.
const char* training_kind_word(char kind) {
    switch (kind) {
        case '0': return "前回";
        case '1': return "追切";
        default: return "　　";
    }
}

const char* training_trend_word(char trend) {
    switch (trend) {
        case '1': return "一変";
        case '2': return "平行";
        case '3': return "下降";
        case '4': return "良化";
        case '5': return "下気";
        default: return "　　";
    }
}

// --- 展開・制裁等 ----------------------------------------------------------------------

CSeisaiPageWnd::CSeisaiPageWnd() = default;
// Done here because the members and overrides of this class are gone by the time a base destructor
// runs.
CSeisaiPageWnd::~CSeisaiPageWnd() { destroy(); }

// Returns 1 when the page is complete, and 0 without a result or as soon as the page or a table
// can't be made.
int CSeisaiPageWnd::build() {
    KSeiseki* s = m_seiseki;
    if (!s) return 0;
    const Font* f = pfont();
    const Font* g = gfont();
    if (!new_page(page_back, white, navy)) return 0;
    new_line();
    set_string(g, " ", black);
    new_line();
    set_string(g, " ", black);
    // The label column is shared by the lap table and the notes table, so it takes the widest
    // label of both, and at least 6.
    int w1 = std::max(6, text_cell_width(f, s->laplabel.c_str()));
    // The counts come from the data; the limits keep the loops to 9 notes and 6 start lines, and a
    // negative count becomes 0. get_text uses the same limits.
    const int notes = std::clamp(s->tukacount, 0, 9), starts = std::clamp(s->hsoucount, 0, 6);
    for (int k = 0; k < notes; ++k) w1 = std::max(w1, text_cell_width(f, s->tukamidashi[k].c_str()));
    std::string lap = " " + s->lap;
    int widths[2] = {w1, text_cell_width(f, lap.c_str()) + 1};
    // make_table takes rows before columns, while set_table_item takes the column before the row.
    if (!make_table(f, 1, 2, widths)) return 0;
    set_table_item(f, white, navy, 0, 0, 0, 2, cell_text(s->laplabel));
    set_table_item(f, black, white, 1, 0, 0, 2, lap.c_str());
    new_line();
    set_string(g, " ", black);
    new_line();
    if (starts > 0) {
        int w = 0;
        for (int k = 0; k < starts; ++k) w = std::max(w, text_cell_width(f, s->hsou[k].c_str()));
        set_string(g, " ", black);
        int width[1] = {w + 1};
        if (!make_table(f, starts, 1, width)) return 0;
        for (int k = 0; k < starts; ++k) set_table_item(f, black, white, 0, k, 0, 2, cell_text(s->hsou[k]));
        new_line();
    }
    if (notes > 0) {
        int w3 = 9;
        // Measured with the leading blank that is put in front of the text below, plus one cell to
        // spare.
        for (int k = 0; k < notes; ++k) w3 = std::max(w3, text_cell_width(f, (" " + s->tuka[k]).c_str()) + 1);
        set_string(g, " ", black);
        int width[2] = {w1, w3};
        if (!make_table(f, notes, 2, width)) return 0;
        for (int k = 0; k < notes; ++k) {
            set_table_item(f, white, navy, 0, k, 0, 2, cell_text(s->tukamidashi[k]));
            set_table_item(f, black, white, 1, k, 0, 2, (" " + s->tuka[k]).c_str());
        }
        new_line();
    }
    set_string(f, " ", black);
    new_line();
    // Replaces the former list, even with an empty one; without items the section is left out here
    // and in get_text.
    m_items = penalty_items(s->seisai);
    if (!m_items.empty()) {
        std::size_t w = 0;
        // Counted in bytes, not with text_cell_width as above: a longest item of 20 bytes gives a
        // column of 21.
        for (const std::string& i : m_items) w = std::max(w, i.size());
        set_string(g, " ", black);
        int width[1] = {static_cast<int>(w) + 1};
        // One row more than there are items, for the heading; item k therefore goes to row k + 1.
        if (!make_table(f, static_cast<int>(m_items.size()) + 1, 1, width)) return 0;
        set_table_item(f, white, navy, 0, 0, 0, 2, "制裁等");
        for (std::size_t k = 0; k < m_items.size(); ++k)
            set_table_item(f, black, white, 0, static_cast<int>(k) + 1, 0, 2, cell_text(m_items[k]));
        new_line();
        set_string(g, " ", black);
        new_line();
    }
    return 1;
}

// Appends without clearing, and the returned count includes lines that were there before the call.
int CSeisaiPageWnd::get_text(std::vector<std::string>& lines) {
    KSeiseki* s = m_seiseki;
    if (!s) return static_cast<int>(lines.size());
    // snprintf cuts a longer line to 1399 bytes and the terminator.
    char b[1400];
    lines.push_back("  [展開・制裁等]");
    std::snprintf(b, sizeof b, "    %-10s: %s", s->laplabel.c_str(), s->lap.c_str());
    lines.push_back(b);
    lines.push_back("");
    const int starts = std::clamp(s->hsoucount, 0, 6), notes = std::clamp(s->tukacount, 0, 9);
    if (starts > 0) {
        for (int k = 0; k < starts; ++k) {
            // Later lines are indented by 16 columns to stand under the first text: 4 blanks, 8
            // for the label, 2 blanks and 2 for the colon and its blank.
            std::snprintf(b, sizeof b, k == 0 ? "    発送状況  : %s" : "                %s", s->hsou[k].c_str());
            lines.push_back(b);
        }
        lines.push_back("");
    }
    for (int k = 0; k < notes; ++k) {
        std::snprintf(b, sizeof b, "    %-10s: %s", s->tukamidashi[k].c_str(), s->tuka[k].c_str());
        lines.push_back(b);
    }
    if (notes > 0) lines.push_back("");
    if (!m_items.empty()) {
        lines.push_back("制裁等");
        for (const std::string& i : m_items) lines.push_back("    " + i);
        lines.push_back("");
    }
    return static_cast<int>(lines.size());
}

// --- 調教情報 ----------------------------------------------------------------------

CResChoukyouPageWnd::CResChoukyouPageWnd() = default;
CResChoukyouPageWnd::~CResChoukyouPageWnd() { destroy(); }

int CResChoukyouPageWnd::build() {
    KSeiseki* s = m_seiseki;
    if (!s || s->gethorsecount() <= 0) return 0;
    const Font* g = gfont();
    if (!new_page(page_back, white, navy)) return 0;
    new_line();
    set_string(g, " ", black);
    new_line();
    // One width per column: rider, date, kind, place, seven splits, position, leg and trend.
    static const int widths[14] = {8, 10, 4, 9, 7, 7, 7, 7, 7, 7, 7, 3, 6, 4};
    for (int i = 0; i < s->gethorsecount(); ++i) {
        KRaceHorse* h = s->horse(i);
        if (!h) continue;
        const Color c = sys_color(syscolor::btn_text);
        set_string(g, " ", c);
        set_string(gfont11(), h->name.c_str(), c);
        new_line();
        set_string(g, " ", black);
        RunTraining t = read_run_training(h->training);
        std::string comment = cut_leading(t.comment);
        // A table per horse, with a second row only when there is a comment to show.
        if (!make_table(g, comment.empty() ? 1 : 2, 14, widths)) return 0;
        auto cell = [&](int col, const std::string& text, int align = 0) {
            set_table_item(g, black, rgb(255, 255, 255), col, 0, align, 2, cell_text(text));
        };
        cell(0, t.rider);
        cell(1, training_date_text(t));
        cell(2, training_kind_word(t.kind), 1);
        cell(3, t.place + t.course + t.going);
        // The splits take columns 4 to 10, so the position follows at 11.
        for (int k = 0; k < 7; ++k) cell(4 + k, t.splits[k]);
        cell(11, std::string(1, t.position), 1);
        cell(12, t.leg, 1);
        cell(13, training_trend_word(t.trend), 1);
        // Spans columns 0 to 13 of row 1, which exists only because two rows were asked for in
        // this case.
        if (!comment.empty()) set_table_item_ex(g, black, rgb(255, 255, 255), 0, 13, 1, 0, 2, comment.c_str());
        new_line();
    }
    set_string(g, " ", black);
    new_line();
    return 1;
}

int CResChoukyouPageWnd::get_text(std::vector<std::string>& lines) {
    KSeiseki* s = m_seiseki;
    if (!s || s->gethorsecount() <= 0) return static_cast<int>(lines.size());
    lines.push_back("  [調教情報]");
    // Texts are written into a line of 255 blanks at fixed byte columns; the furthest field starts
    // at 137 and takes 40, so it ends well inside.
    auto blank = [] { return std::string(255, ' '); };
    auto finish = [&](std::string& l) {
        while (!l.empty() && l.back() == ' ') l.pop_back();
        lines.push_back(l);
    };
    // Steps of 7 for fields of 6 leave a blank between splits; the last ends at 118, before the
    // position at 120.
    static const int split_cols[7] = {71, 78, 85, 92, 99, 106, 113};
    static const char* const split_heads[7] = {"８Ｆ", "７Ｆ", "６Ｆ", "５Ｆ", "４Ｆ", "３Ｆ", "１Ｆ"};
    std::string head = blank();
    // The heading columns and those of the rows below must be changed together.
    put_text_aligned(head.data(), 4, 30, 0, "馬名");
    put_text_aligned(head.data(), 35, 8, 0, "騎乗者");
    put_text_aligned(head.data(), 44, 10, 0, "日付");
    put_text_aligned(head.data(), 55, 4, 0, "調教");
    put_text_aligned(head.data(), 60, 10, 0, "場所");
    for (int k = 0; k < 7; ++k) put_text_aligned(head.data(), split_cols[k], 6, 2, split_heads[k]);
    put_text_aligned(head.data(), 120, 4, 0, "位置");
    put_text_aligned(head.data(), 125, 6, 0, "脚色");
    put_text_aligned(head.data(), 132, 4, 0, "調子");
    finish(head);
    for (int i = 0; i < s->gethorsecount(); ++i) {
        KRaceHorse* h = s->horse(i);
        if (!h) continue;
        RunTraining t = read_run_training(h->training);
        std::string l = blank();
        put_text_aligned(l.data(), 4, 30, 0, h->name.c_str());
        put_text_aligned(l.data(), 35, 8, 0, t.rider.c_str());
        put_text_aligned(l.data(), 44, 10, 0, training_date_text(t).c_str());
        put_text_aligned(l.data(), 55, 4, 0, training_kind_word(t.kind));
        put_text_aligned(l.data(), 60, 10, 0, (t.place + t.course + t.going).c_str());
        for (int k = 0; k < 7; ++k) put_text_aligned(l.data(), split_cols[k], 6, 0, t.splits[k].c_str());
        // One byte at column 123, under the end of its heading, which covers 120 to 123.
        put_text_aligned(l.data(), 123, 1, 0, std::string(1, t.position).c_str());
        put_text_aligned(l.data(), 125, 6, 0, t.leg.c_str());
        put_text_aligned(l.data(), 132, 4, 0, training_trend_word(t.trend));
        // Has no heading, and keeps its leading blanks, which build cuts.
        put_text_aligned(l.data(), 137, 40, 0, t.comment.c_str());
        finish(l);
    }
    return static_cast<int>(lines.size());
}

}  // namespace tfdesk
