// The training page of the race card and its text.
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "tfcore/KDenma.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/card/denma_pages.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/shell/textline.h"
#include "tflogic/denma.h"
#include "ui/types.h"
#include "win/text.h"

namespace tfdesk {

namespace {

constexpr ui::Color page_back = ui::rgb(128, 186, 252), page_light = ui::rgb(255, 255, 255),
                    page_dark = ui::rgb(20, 47, 126), black = ui::rgb(0, 0, 0), white = ui::rgb(255, 255, 255);

// Reads a fixed-width record field that may fill all n bytes without a terminator, hence strnlen.
// Only trailing ASCII spaces are removed; leading spaces stay.
std::string trimmed(const char* field, std::size_t n) {
    std::string s(field, strnlen(field, n));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// Skips non-digits instead of stopping at them, so a space-padded " 5" gives 5 and a blank field
// gives 0.
int digits(const char* field, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i)
        if (field[i] >= '0' && field[i] <= '9') v = v * 10 + (field[i] - '0');
    return v;
}

// Views the raw TK bytes as consecutive DenmaTraining blocks, so that struct's layout must match
// the record exactly. Callers pass b from 0 to 2.
const DenmaTraining& block_of(const _tagCHOKYOREC& c, int b) { return reinterpret_cast<const DenmaTraining*>(c.TK)[b]; }

// Null when there is no desk program. The program keeps ownership of the font.
const ui::Font* text_font() {
    DeskProgram* p = desk();
    return p ? p->m_fontGothic9.get() : nullptr;
}
const ui::Font* number_font() {
    DeskProgram* p = desk();
    return p ? p->m_fontGothic11.get() : nullptr;
}

bool has_training(const _tagCHOKYOREC& c) { return c.ONE[0] == '1'; }

}  // namespace

// Turns one raw workout block into display strings. Both the window page and the plain text export
// go through here, so a change in wording or trimming shows up in both.
WorkoutTexts workout_texts(const DenmaTraining& b) {
    WorkoutTexts t;
    t.rider = trimmed(b.TKKSKYCD, sizeof b.TKKSKYCD);
    int y = digits(b.TKNEGAHI, 4), m = digits(b.TKNEGAHI + 4, 2), d = digits(b.TKNEGAHI + 6, 2);
    t.zero_date = y == 0 && m == 0 && d == 0;
    if (t.zero_date) {
        // Ten spaces match the width of the formatted date, 4+1+2+1+2. For example, 20240305
        // becomes "2024/ 3/ 5".
        t.date = std::string(10, ' ');
    } else {
        char date[32];
        std::snprintf(date, sizeof date, "%4d/%2d/%2d", y, m, d);
        t.date = date;
    }
    // An unknown flag gives two full-width spaces, so the text stays as wide as a real label.
    t.kind = b.TKKFLG[0] == '0' ? "前回" : b.TKKFLG[0] == '1' ? "追切" : "　　";
    t.place = trimmed(b.TKBASYO, sizeof b.TKBASYO) + trimmed(b.TKCOURSE, sizeof b.TKCOURSE) +
              trimmed(b.TKBABA, sizeof b.TKBABA);
    const char* times[7] = {b.TK8F, b.TK7F, b.TK6F, b.TK5F, b.TK4F, b.TK3F, b.TK1F};
    // Reads six bytes from each field. The order, 8F down to 3F and then 1F, is the column order
    // both outputs rely on.
    for (int i = 0; i < 7; ++i) t.times[i] = trimmed(times[i], 6);
    t.position = trimmed(b.TKNANBU, 1);
    t.manner = trimmed(b.TKASIRO, sizeof b.TKASIRO);
    switch (b.TKYAJIR[0]) {
    case '1': t.trend = "一変"; break;
    case '2': t.trend = "平行"; break;
    case '3': t.trend = "下降"; break;
    case '4': t.trend = "良化"; break;
    case '5': t.trend = "下気"; break;
    default: t.trend = "　　"; break;
    }
    // A non-empty remark makes both callers show it in place of the times, position, manner and
    // trend.
    t.remark = trimmed(b.TKZF, sizeof b.TKZF);
    return t;
}

// Block is zero-based: '2' places the extra text after the second workout and '3' after the third.
// With any other value it is not shown.
bool extra_text_after(char tkaf, int block) { return (tkaf == '2' && block == 1) || (tkaf == '3' && block == 2); }

// Builds the page as plain text lines. The heading is written even when no runner has training
// data.
std::vector<std::string> training_text(KDenma& card) {
    std::vector<std::string> out;
    out.push_back("  [調教情報]");
    int n = std::min(card.gethorsecount(), KDenma::kMaxRunners);
    for (int i = 0; i < n; ++i) {
        const _tagCHOKYOREC& c = card.chokyo[i];
        if (!card.horse(i) || !has_training(c)) continue;
        std::string name = trimmed(c.KBAMEI, sizeof c.KBAMEI);
        // Comments exist only for the first kMaxTexts runners; later ones get the heading without
        // brackets.
        std::string comment = i < KDenma::kMaxTexts ? card.htanpyo[i] : std::string();
        char head[256];
        // The name is padded and cut to exactly 40 bytes so that the brackets line up from runner
        // to runner.
        if (!comment.empty()) std::snprintf(head, sizeof head, "    %-40.40s【%s】", name.c_str(), comment.c_str());
        else std::snprintf(head, sizeof head, "    %s", name.c_str());
        out.push_back(head);
        std::string extra = trimmed(c.TKA, sizeof c.TKA);
        for (int b = 0; b < 3; ++b) {
            WorkoutTexts t = workout_texts(block_of(c, b));
            char line[160];
            // The buffer starts as all spaces and has no terminator, so each field can be placed
            // by column on its own and a skipped one stays blank. The string is later built from
            // the explicit length.
            std::memset(line, ' ', sizeof line);
            put_text_aligned(line, 4, 8, 0, t.rider.c_str());
            if (!t.zero_date) put_text_aligned(line, 12, 10, 0, t.date.c_str());
            put_text_aligned(line, 22, 4, 0, t.kind.c_str());
            const DenmaTraining& blk = block_of(c, b);
            std::string where = trimmed(blk.TKBASYO, sizeof blk.TKBASYO);
            // Rebuilt from the raw fields rather than taken from t.place, because this column is
            // only 8 wide: 4 for the first part and 2 for each of the others.
            std::string place =
                where.substr(0, win::whole_chars(where, 4)) + trimmed(blk.TKCOURSE, 2) + trimmed(blk.TKBABA, 2);
            put_text_aligned(line, 26, 8, 0, place.c_str());
            if (t.remark.empty()) {
                // Times start at columns 34, 40 and so on up to 70, so the last ends at 75, before
                // the position at 78.
                for (int k = 0; k < 7; ++k) put_text_aligned(line, 34 + 6 * k, 6, 0, t.times[k].c_str());
                put_text_aligned(line, 78, 6, 0, t.position.c_str());
                put_text_aligned(line, 84, 6, 0, t.manner.c_str());
                put_text_aligned(line, 91, 4, 0, t.trend.c_str());
            } else {
                put_text_aligned(line, 34, 40, 0, t.remark.c_str());
            }
            std::string s(line, sizeof line);
            while (!s.empty() && s.back() == ' ') s.pop_back();
            out.push_back(s);
            if (extra_text_after(c.TKAF[0], b)) out.push_back("    " + extra);
        }
        out.push_back("");
    }
    return out;
}

CChoukyouPageWnd::~CChoukyouPageWnd() { destroy(); }

// Returns false without a card, without runners or when the page can't be created. A card lacking
// training data still succeeds, with a notice as its content.
bool CChoukyouPageWnd::build() {
    if (!card_ || card_->gethorsecount() == 0) return false;
    if (!new_page(page_back, page_light, page_dark)) return false;
    const ui::Font* f9 = text_font();
    new_line();
    set_string(f9, " ", black);
    new_line();
    if (!card_->chokyoexist) {
        set_string(number_font(), "調教情報は登録されていません。", black);
        new_line();
        update_scroll_bars();
        return true;
    }
    // Shared by every table on the page, so heading, workout and extra rows line up: rider, date,
    // kind, place, seven times, position, manner, trend.
    static const int widths[14] = {8, 10, 4, 9, 7, 7, 7, 7, 7, 7, 7, 3, 6, 4};
    int n = std::min(card_->gethorsecount(), KDenma::kMaxRunners);
    for (int i = 0; i < n; ++i) {
        const _tagCHOKYOREC& c = card_->chokyo[i];
        if (!card_->horse(i) || !has_training(c)) continue;
        // Fills one column, or merges first to last inclusive when they differ.
        auto cell = [&](int first, int last, const std::string& text, int align = 0, ui::Color back = white) {
            if (first == last) set_table_item(f9, black, back, first, 0, align, 2, text.c_str());
            else set_table_item_ex(f9, black, back, first, last, 0, align, 2, text.c_str());
        };
        make_table(f9, 1, 14, widths);
        // The heading cells span 0-2, 3-5, 6-7, 8, 9, 10 and 11-13, covering all 14 columns.
        cell(0, 2, trimmed(c.KBAMEI, sizeof c.KBAMEI));
        cell(3, 5, i < KDenma::kMaxTexts ? card_->htanpyo[i] : std::string());
        cell(6, 7, "追切本数", 2);
        static const char* const tracks[3] = {"コ:%d", "坂:%d", "プ:%d"};
        for (int k = 0; k < 3; ++k) {
            char t[32];
            // Each tracks entry is used as the format string, so it must contain exactly one %d.
            // Runners beyond kMaxTexts show 0.
            std::snprintf(t, sizeof t, tracks[k], i < KDenma::kMaxTexts ? card_->honsu[i][k] : 0);
            cell(8 + k, 8 + k, t, 2);
        }
        cell(11, 13, "");
        std::string extra = trimmed(c.TKA, sizeof c.TKA);
        for (int b = 0; b < 3; ++b) {
            WorkoutTexts t = workout_texts(block_of(c, b));
            // Each workout is a one-row table of its own, which lets the remark and extra rows
            // merge columns differently.
            new_line();
            make_table(f9, 1, 14, widths);
            cell(0, 0, t.rider);
            cell(1, 1, t.date);
            cell(2, 2, t.kind);
            cell(3, 3, t.place);
            if (t.remark.empty()) {
                for (int k = 0; k < 7; ++k) cell(4 + k, 4 + k, t.times[k]);
                cell(11, 11, t.position);
                cell(12, 12, t.manner);
                cell(13, 13, t.trend);
            } else {
                cell(4, 13, t.remark, 0, page_back);
            }
            if (extra_text_after(c.TKAF[0], b)) {
                new_line();
                make_table(f9, 1, 14, widths);
                cell(0, 13, extra);
            }
        }
        new_line();
        set_string(f9, " ", black);
        new_line();
    }
    set_string(f9, " ", black);
    new_line();
    update_scroll_bars();
    return true;
}

// Appends to the caller's lines and returns the total size, including lines already there. Without
// a card the list is left unchanged.
int CChoukyouPageWnd::get_text(std::vector<std::string>& lines) {
    if (card_) {
        std::vector<std::string> t = training_text(*card_);
        lines.insert(lines.end(), t.begin(), t.end());
    }
    return static_cast<int>(lines.size());
}

}  // namespace tfdesk
