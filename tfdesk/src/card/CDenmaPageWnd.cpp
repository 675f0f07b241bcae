// The newspaper-style horse table of the race card (詳細): one line of
// nested pages per runner, its marks, bracket, number, pedigree and owner,
// course record, jockey, and its last five runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceHorse.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/card/denma_pages.h"
#include "tflogic/code_table.h"
#include "tflogic/master.h"
#include "tflogic/race.h"
#include "ui/gdi.h"
#include "ui/types.h"
#include "win/text.h"

namespace tfdesk {

namespace {

constexpr ui::Color page_color = ui::rgb(128, 186, 252), black = ui::rgb(0, 0, 0), white = ui::rgb(255, 255, 255);
// A card with more runners than this gets no table at all; make_horse_table_page then returns
// null.
constexpr int max_runners = 28;

// Record fields have a fixed width and need no terminator, so the read is bounded by n and ends
// early at a zero byte. Only single-byte blanks are taken off the end; a full-width blank stays.
std::string trimmed(const char* field, std::size_t n) {
    std::string s(field, strnlen(field, n));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// The leading sign and digits of a field (blanks first stepped over).
int number(const char* field, int n) {
    // Never reads past n bytes and stops at the first character that is no digit: "  7" gives 7,
    // "-12" gives -12, "3a" gives 3. A field without digits gives 0, so a caller that must tell
    // blank from zero asks blank() first.
    int i = 0;
    while (i < n && field[i] == ' ') ++i;
    bool negative = i < n && field[i] == '-';
    if (negative || (i < n && field[i] == '+')) ++i;
    int v = 0;
    for (; i < n && field[i] >= '0' && field[i] <= '9'; ++i) v = v * 10 + (field[i] - '0');
    return negative ? -v : v;
}

// Separates a field nobody filled from one that holds zeros: "0000" is not blank, though number()
// gives 0 for both.
bool blank(const char* field, int n) {
    for (int i = 0; i < n; ++i)
        if (field[i] != ' ' && field[i] != '\0') return false;
    return true;
}

// For floating formats only. An int has to go through fmti, because printf does not convert an
// argument to suit its format.
std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
std::string fmti(const char* f, int v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// Left-aligned in `width` bytes, cut between characters and padded.
std::string fit(const std::string& s, std::size_t width) {
    // The cut may end short of the width when the next character would not fit whole; the padding
    // then makes up the difference. "ab" at width 6 becomes "ab" and four blanks.
    std::string t = s.substr(0, win::whole_chars(s, width));
    t.resize(std::max(t.size(), width), ' ');
    return t;
}

// The pastel bracket colours of the table (they differ from the grids').
struct Pastel {
    ui::Color text, back;
};
// Outside 1 to 8 text and background are both white, so the cell looks empty although a number is
// written in it.
Pastel pastel(int bracket) {
    switch (bracket) {
    case 1: return {black, ui::rgb(255, 255, 255)};
    case 2: return {black, ui::rgb(210, 210, 210)};
    case 3: return {black, ui::rgb(255, 128, 128)};
    case 4: return {black, ui::rgb(175, 213, 255)};
    case 5: return {black, ui::rgb(255, 248, 159)};
    case 6: return {black, ui::rgb(191, 228, 195)};
    case 7: return {black, ui::rgb(255, 189, 76)};
    case 8: return {black, ui::rgb(255, 211, 211)};
    default: return {white, white};
    }
}

// Writes the lines of one column page. Plain pieces (black, no link, the
// text font) that follow each other go in as one text: every text is
// measured as it is added.
class Writer {
public:
    // Page and fonts are borrowed, and the page must outlive the writer, whose destructor may
    // still add text to it.
    Writer(PageObject* page, ui::Handle text, ui::Handle number) : page_(page), text_(text), number_(number) {}
    ~Writer() { flush(); }
    // A copy would carry the same pending text and write it to the page a second time.
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // A new line with its blank cell.
    void line() {
        // Pending text belongs to the line before, so it has to go in before the new line starts.
        flush();
        NewLine(page_);
        // The blank is only pending: plain text that follows joins it, and a line that gets
        // nothing else still holds one blank.
        plain_ = " ";
    }
    void put(const std::string& s, ui::Color color = black, int link = 0, const std::string& data = "") {
        // An empty string becomes a blank, so putting nothing still takes up a cell.
        const std::string& t = s.empty() ? std::string(" ") : s;
        // Black text without a link is only collected here and reaches the page at the next flush.
        // Any data given with it is dropped.
        if (color == black && link == 0) {
            plain_ += t;
            return;
        }
        // The collected text stands to the left of this piece, so it is written first.
        flush();
        SetString(page_, t.c_str(), color, text_, link, data.c_str());
    }
    // Numbers use the other font and so cannot join the collected text.
    void num(const std::string& s, ui::Color color = black) {
        flush();
        SetString(page_, s.c_str(), color, number_, 0, "");
    }
    // A rule on a line of its own.
    void rule() {
        flush();
        NewLine(page_);
        SetLineHorzLine(page_);
    }
    void flush() {
        // Makes repeated flushes harmless: nothing pending adds nothing to the page.
        if (plain_.empty()) return;
        SetString(page_, plain_.c_str(), black, text_, 0, "");
        plain_.clear();
    }

private:
    PageObject* page_;
    ui::Handle text_, number_;
    std::string plain_;
};

std::string code_text(int cls, const char* field) {
    // Starts out empty, so a lookup that writes nothing gives an empty string.
    char out[64] = "";
    get_ccode2val(cls, field, out, sizeof out);
    return out;
}

int place_code(const char* race) { return number(race, 2); }
// True for "00" to "09" in the first two characters. past_run_column uses it to decide whether the
// meeting number is shown and whether the race links to its result.
bool central_place(const char* race) { return race[0] == '0' && race[1] >= '0' && race[1] <= '9'; }

// --- the renderers -------------------------------------------------------------------

void marks_column(Writer& w, KDenma& card, int i, KRaceHorse& h) {
    w.line();
    w.put("   " + h.note);
    w.line();
    w.put(" ");
    w.line();
    char mark = card.uemark[i].MARK[0];
    static const char* const marks[] = {"  ◎", "  ○", "  ▲", "  △", "  ×"};
    // Five marks by digit, '9' for a cancelled runner, and a blank for anything else, so the odds
    // stay on the line below.
    w.put(mark >= '0' && mark <= '4' ? marks[mark - '0'] : mark == '9' ? "取消" : " ");
    w.line();
    // Stays empty without odds and is then shown as a blank, which keeps the line in place.
    std::string odds;
    if (KOdds* o = card.odds()) o->tansho(h.umaban, odds);
    w.put(odds.empty() ? " " : odds);
    // Comes last because it is the one optional line here; its absence moves nothing else.
    if (h.blinker == 1) {
        w.line();
        w.put("  Ｂ");
    }
}

// The bracket sets the colours and `shown` the number. Both number columns pass the same bracket,
// so a runner's bracket and horse number match in colour.
void number_column(Writer& w, PageObject* page, int bracket, int shown) {
    Pastel p = pastel(bracket);
    ResetPageBkColor(page, p.back);
    w.line();
    w.num(fmti("%2d ", shown), p.text);
}

void horse_column(Writer& w, KDenma& card, const _tagZQBUMAREC& m) {
    w.line();
    // The code is seven bytes inside the record, not a terminated string, so its length has to be
    // given.
    w.put(trimmed(m.FNAME, sizeof m.FNAME), black, PLK_SIRE, std::string(m.SYUBOCD, 7));
    w.put("　");
    w.put(trimmed(m.NENREI, 2) + "歳 " + code_text(code_hcolor, m.KEIROCD));
    w.line();
    // The horse's stable on the racecourse's side (栗東 west: 京都 to 小倉).
    bool west = place_code(card.racecode.c_str()) <= 3;
    // Compares two yes/no answers: is the stable western, is the course western. The range check
    // is needed because a blank code would otherwise pass for eastern: at place 5 a '2' gives
    // blue, a blank gives red.
    bool same = (m.RTMKMM[0] == '1') == west && m.RTMKMM[0] >= '1' && m.RTMKMM[0] <= '3';
    w.put(code_text(code_uma_mark, m.UMAKICD) + trimmed(m.KBAMEI, sizeof m.KBAMEI),
          same ? ui::rgb(0, 51, 204) : ui::rgb(204, 51, 0), PLK_HORSE, std::string(m.UMACD, 7));
    w.line();
    w.put(trimmed(m.MNAME, sizeof m.MNAME));
    w.line();
    w.put(trimmed(m.MFNAME, sizeof m.MFNAME));
    w.line();
    w.put(owner_text(trimmed(m.BBANUSI, sizeof m.BBANUSI), trimmed(m.BANUSI, sizeof m.BANUSI)) + "　" +
          trimmed(m.BSEISAN, sizeof m.BSEISAN));
}

void record_column(Writer& w, KDenma& card, const _tagZQBUMAREC& m) {
    // A master made on or after the race day counts runs the race does not
    // know yet: shown grey.
    ui::Color c = number(m.MKDATE, 8) >= card.ymd ? ui::rgb(204, 204, 204) : black;
    // Takes eight bytes from the given address as four two-digit counts: "01020003" gives " 1- 2-
    // 0- 3".
    auto counts = [](const char* f) {
        char b[64];
        std::snprintf(b, sizeof b, "%2d-%2d-%2d-%2d", number(f, 2), number(f + 2, 2), number(f + 4, 2),
                      number(f + 6, 2));
        return std::string(b);
    };
    w.line();
    w.put("芝右：" + counts(m.SRTOTAL), c);
    w.line();
    w.put("芝左：" + counts(m.SLTOTAL), c);
    w.line();
    w.put("ダ右：" + counts(m.DRTOTAL), c);
    w.line();
    w.put("ダ左：" + counts(m.DLTOTAL), c);
    // The rule takes a line of its own and starts none for the text after it, hence the line()
    // that follows.
    w.rule();
    w.line();
    w.put("脚質：" + counts(m.TNIGE), c);
}

void jockey_column(Writer& w, KRaceHorse& h) {
    // Two lines in a row leave the first one blank, so the jockey stands on the second.
    w.line();
    w.line();
    w.put(h.jockeyname, black, PLK_JOCKEY, h.jockeycode);
    if (h.kawari == 1) w.put("*");
    w.line();
    // The weight is held in tenths, so 550 is shown as "55.0"; unlike weight_text in the grids,
    // the decimal is shown for whole weights too.
    w.num(fmt("%2.1f", h.kinryo / 10.0));
    w.line();
    w.put(h.stablename, black, PLK_STABLE, h.stablecode);
    static const char* const regions[] = {"[栗東]", "[美浦南]", "[美浦北]"};
    // Codes start at 1 and the array at 0. Any other code leaves the whole line out, which is
    // possible because it is the last.
    if (h.stableplacecode >= 1 && h.stableplacecode <= 3) {
        w.line();
        w.put(regions[h.stableplacecode - 1]);
    }
}

ui::Color finish_color(int place) {
    switch (place) {
    case 1: return ui::rgb(255, 238, 238);
    case 2: return ui::rgb(238, 238, 255);
    case 3: return ui::rgb(238, 255, 238);
    default: return white;
    }
}

// Writes five lines for one run. `next_date` is the day of the race that followed it, needed only
// for the rest at the end. Most fields that are missing get a filler of the same width as the real
// text, so the pieces to their right stay lined up from one run to the next.
void past_run_column(Writer& w, const _tagRACERHREC& r, int next_date) {
    const bool central = central_place(r.RACECD);
    const int place = number(r.CYAKJUN, 2);
    // 1. Meeting.
    w.line();
    int kai = number(r.KAI, 2), day = number(r.KAISAI, 2);
    char place_name[64] = "";
    get_placec(r.RACECD, place_name, sizeof place_name);
    // The meeting number is shown only for central places and from 1 to 9, the day only from 1 to
    // 10. What is out of range is left out without a filler: meeting 3, day 8 gives "3", the place
    // name, "8".
    std::string meeting = (!central || kai == 0 || kai > 9 ? std::string() : fmti("%d", kai)) + place_name +
                          (day == 0 || day > 10 ? std::string() : fmti("%d", day)) + " ";
    w.put(meeting);
    char md[32];
    // The race code holds the place in bytes 0 and 1 and the date from byte 2, so the month starts
    // at 6 and the day at 8.
    std::snprintf(md, sizeof md, "%2d.%2d ", number(r.RACECD + 6, 2), number(r.RACECD + 8, 2));
    w.put(md);
    // Without a central place the link is 0, and the writer then treats the name as plain text and
    // drops the code.
    w.put(past_race_text(r), black, central ? PLK_RESULT : 0, std::string(r.RACECD, 12));
    w.put(place >= 1 ? fmti(" %2d", place) : std::string(" --"));
    w.put(fmti("/%2d", number(r.TOSU, 2)));
    // 2. Course.
    w.line();
    w.put(past_distance_text(r), ui::rgb(0, 166, 54));
    w.put(blank(r.KTIME, 4) ? std::string("****") : std::string(r.KTIME, 4));
    w.put(" ");
    std::string jockey = trimmed(r.BKISYU, sizeof r.BKISYU);
    // Six bytes whatever the name's length, so the weight after it starts at the same spot in each
    // run.
    w.put(fit(jockey, 6), black, PLK_JOCKEY, std::string(r.BKISYCD, 5));
    w.put("   ");
    // Both forms are six characters wide: "--.-  " and, for 550, "55.0  ".
    w.put(blank(r.KINRYO, 3) ? std::string("--.-  ") : fmt("%4.1f  ", number(r.KINRYO, 3) / 10.0));
    static const char* const marks[] = {"◎", "○", "▲", "△", "×"};
    char bm = r.BYOSO[0];
    w.put(bm >= '0' && bm <= '4' ? marks[bm - '0'] : bm == '9' ? "消" : "　");
    // 3. Pace and corners.
    w.line();
    const char* pace = r.PACE[0] == '0' ? "Ｈ" : r.PACE[0] == '1' ? "Ｍ" : r.PACE[0] == '2' ? "Ｓ" : "**";
    auto furlongs = [](const char* f) {
        int v = number(f, 3);
        // Zero means no time here and gets a filler as wide as a real one: 352 gives "35.2".
        return v == 0 ? std::string("----") : fmt("%4.1f", v / 10.0);
    };
    w.put(std::string(pace) + " 前" + furlongs(r.UZENH3) + " 後" + furlongs(r.UKOUH3) + " ");
    for (int c = 0; c < 4; ++c) {
        bool red = false;
        // A corner without an entry is replaced by four blanks, so the later corners keep their
        // places. `red` is cleared for each corner, as this branch does not call corner_text.
        std::string t = blank(r.TUKA[c], 2) ? "    " : corner_text(number(r.TUKA[c], 2), red);
        w.put(t, red ? ui::rgb(249, 41, 5) : black);
    }
    // 4. Result.
    w.line();
    int diff = number(r.TIMESA, 3);
    // 998 is not a real margin in this field; it is shown as 0.0.
    if (diff == 998) diff = 0;
    std::string other = fit(trimmed(r.BM1OR2, sizeof r.BM1OR2), 16) + " ";
    // For a win the margin stands before the other horse's name, otherwise after it. It is held in
    // tenths: 12 gives "1.2".
    std::string result = place == 1 ? fmt("%3.1f", diff / 10.0) + other : other + fmt("%3.1f", diff / 10.0) + " ";
    w.put(fit(result, 19));
    std::string change = trimmed(r.ZOUGEN, 3);
    int body = number(r.BATAI, 3);
    // No change and no entry both leave out the brackets. The blanks make up for them, as both
    // forms are nine characters wide.
    if (change.empty() || change == "000") {
        w.put(fmti(" %3d     ", body));
    } else {
        char b[64];
        std::snprintf(b, sizeof b, " %3d(%-3s)", body, change.c_str());
        w.put(b);
    }
    w.put(fmti("%2dG", number(r.UMABAN, 2)));
    w.put(fmti("%2d", number(r.NINKI, 2)));
    // 5. Index, going and weather, rest.
    w.line();
    static const char* const trends[] = {"不明", "一変", "平行", "下降", "良化", "下気"};
    // An unknown code falls back to the first text, 不明, so the index cannot leave the array.
    int trend = r.TKYAJIR[0] >= '0' && r.TKYAJIR[0] <= '5' ? r.TKYAJIR[0] - '0' : 0;
    w.put(fmti("%2d ", number(r.SPSISU, 3)) + trends[trend]);
    static const char* const goings[] = {"良", "稍", "重", "不"};
    static const char* const weathers[] = {"晴", "曇", "雨", "小雨", "雪", "風", "小雪"};
    std::string gw = " ";
    // Going and weather are each added only when their code is known; with neither, the single
    // blank remains.
    if (r.BABA[0] >= '0' && r.BABA[0] <= '3') gw += goings[r.BABA[0] - '0'];
    if (r.TENKI[0] >= '0' && r.TENKI[0] <= '6') gw += weathers[r.TENKI[0] - '0'];
    w.put(gw);
    std::string rest = rest_text(number(r.RACECD + 2, 8), next_date);
    // The check is needed because put() turns an empty string into a blank, which would be added
    // here as a red piece.
    if (!rest.empty()) w.put(rest, ui::rgb(255, 0, 0));
}

// The table's columns over the renderers: each draws on its own page,
// the last line counting in the column's size once finished.
template <void (*Draw)(Writer&, const HorseTableCell&)>
void drawn(const HorseTableCell& c) {
    // One instance exists for each renderer, which turns it into a plain function that fits the
    // column table. The writer lives for a single cell, so no text can run over into the next
    // page.
    Writer w(c.page, c.text_font, c.number_font);
    Draw(w, c);
    w.flush();
}
void marks_cell(Writer& w, const HorseTableCell& c) { marks_column(w, *c.card, c.runner, *c.horse); }
void bracket_cell(Writer& w, const HorseTableCell& c) { number_column(w, c.page, c.horse->waku, c.horse->waku); }
void horse_no_cell(Writer& w, const HorseTableCell& c) { number_column(w, c.page, c.horse->waku, c.horse->umaban); }
void horse_cell(Writer& w, const HorseTableCell& c) { horse_column(w, *c.card, *c.master); }
void record_cell(Writer& w, const HorseTableCell& c) { record_column(w, *c.card, *c.master); }
void jockey_cell(Writer& w, const HorseTableCell& c) { jockey_column(w, *c.horse); }
// The rest before the next run: the card's race after the latest one.
void past_run_cell(Writer& w, const HorseTableCell& c) {
    // Runs are read newest first: run 0 is followed by the card's own race, run 2 by runs[1].
    // Another order would give wrong rest periods.
    const int next = c.index == 0 ? c.card->ymd : number(c.runs[c.index - 1].RACECD + 2, 8);
    past_run_column(w, c.runs[c.index], next);
}
// Called before the cell's page exists, so it reads the finishing place from the run itself.
ui::Color past_run_back(const HorseTableCell& c) { return finish_color(number(c.runs[c.index].CYAKJUN, 2)); }

using Band = HorseTableColumn::Band;

// The order is the order across the page. A Band::one entry makes one column for each runner,
// past_runs one for each recent run. A null in the second place means a white background.
constexpr HorseTableColumn horse_columns[] = {
    {Band::one, nullptr, drawn<marks_cell>},
    {Band::one, nullptr, drawn<bracket_cell>},
    {Band::one, nullptr, drawn<horse_no_cell>},
    {Band::one, nullptr, drawn<horse_cell>},
    {Band::one, nullptr, drawn<record_cell>},
    {Band::one, nullptr, drawn<jockey_cell>},
    {Band::past_runs, past_run_back, drawn<past_run_cell>},
};
constexpr int max_past_runs = 5;

}  // namespace

// Codes from 0 up and codes below 0 have a table each. Code 3 reads positive[3], 未勝利; code -23
// reads negative[23], "Ａ          Ｂ".
std::string class_table_text(int code) {
    // The code itself is the index, so the empty entries hold places; taking one out would shift
    // each class after it.
    static const char* const positive[45] = {"未          受",
                                             "新          馬",
                                             "未    出    走",
                                             "未    勝    利",
                                             "オ  ー  プ  ン",
                                             "オープン ,　牝",
                                             "指    定    馬",
                                             "勝 入 オープン",
                                             "牝          馬",
                                             "ＯＰ, 牝, Ａ混",
                                             "",
                                             "Ａ          １",
                                             "Ａ          ２",
                                             "Ａ          ３",
                                             "Ａ          ４",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "Ｂ          １",
                                             "Ｂ          ２",
                                             "Ｂ          ３",
                                             "Ｂ          ４",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "Ｃ          １",
                                             "Ｃ          ２",
                                             "Ｃ          ３",
                                             "Ｃ          ４",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "Ｄ          １",
                                             "Ｄ          ２",
                                             "Ｄ          ３",
                                             "Ｄ          ４"};
    // Indexed by the code without its sign. Entry 0 cannot be reached, since code 0 belongs to the
    // other table.
    static const char* const negative[40] = {"",
                                             "Ａ          １",
                                             "Ａ          ２",
                                             "Ａ          ３",
                                             "Ａ          ４",
                                             "Ｂ          １",
                                             "Ｂ          ２",
                                             "Ｃ          １",
                                             "Ｃ          ２",
                                             "Ｄ          １",
                                             "Ｄ          ２",
                                             "Ｄ          ３",
                                             "",
                                             "未          出",
                                             "未          勝",
                                             "新          馬",
                                             "オ  ー  プ  ン",
                                             "",
                                             "",
                                             "      Ａ      ",
                                             "      Ｂ      ",
                                             "      Ｃ      ",
                                             "      Ｄ      ",
                                             "Ａ          Ｂ",
                                             "Ｂ          Ｃ",
                                             "Ｃ          Ｄ",
                                             "Ａ    ２    下",
                                             "Ａ    ３    下",
                                             "Ａ    ４    下",
                                             "Ｂ    ２    下",
                                             "Ｃ    ２    下",
                                             "Ｄ    ２    下",
                                             "Ｂ    １    ２",
                                             "Ｃ    １    ２",
                                             "Ｄ    １    ２",
                                             "Ｄ    ２    ３",
                                             "Ｂ          下",
                                             "Ｃ          下",
                                             "Ｄ          下",
                                             "Ａ    ４    Ｂ"};
    const char* t = "";
    if (code >= 0 && code < 45) t = positive[code];
    else if (code < 0 && -code < 40) t = negative[-code];
    std::string s = t;
    // An empty entry and a code outside both tables give 14 blanks, the filler past_race_text also
    // uses for a blank class.
    return s.empty() ? std::string(14, ' ') : s;
}

// Takes the short race name first, then the longer one, and only then a text made from the class.
// A named race is cut or padded to ten bytes and followed by a short tail for class or grade.
std::string past_race_text(const _tagRACERHREC& r) {
    std::string name = trimmed(r.TOKU7, sizeof r.TOKU7);
    if (name.empty()) name = trimmed(r.TOKU15, sizeof r.TOKU15);
    bool class_blank = blank(r.JYOKEN1, 5);
    int cls = number(r.JYOKEN1, 5);
    if (!name.empty()) {
        std::string tail = "    ";
        // The tail shows the class divided by ten, so 5000 gives " 500". Grades are looked at only
        // for class 4, the open class in class_table_text; other classes and unknown grades keep
        // the four blanks.
        if (cls > 1000) {
            tail = fmti("%4d", cls / 10);
        } else if (cls == 4) {
            switch (r.GRADE[0]) {
            case ' ': tail = "ＯＰ"; break;
            case '0': tail = "ＧⅠ"; break;
            case '1': tail = "ＧⅡ"; break;
            case '2': tail = "ＧⅢ"; break;
            case '3': tail = "JG１"; break;
            case '4': tail = "JG２"; break;
            case '5': tail = "JG３"; break;
            default: break;
            }
        }
        return fit(name, 10) + tail;
    }
    // Has to come before the class is used: number() reads a blank as 0, and class 0 has a text of
    // its own in the table.
    if (class_blank) return std::string(14, ' ');
    if (cls == 93) return "調  教  試  験";
    if (cls == 94) return "能  力  試  験";
    // Above 1000 the class divided by ten is printed whole, from 101 to 1000 with a decimal: 5000
    // gives " 500", 500 gives "50.0". The rest goes to the class table.
    if (cls > 1000) return fmti("%4d   万   下", cls / 10);
    if (cls > 100) return fmt("%4.1f   万   下", cls / 10.0);
    return class_table_text(cls);
}

std::string past_distance_text(const _tagRACERHREC& r) {
    int distance = number(r.KYORI, 4);
    // A jump race, or a run without a surface, ends here: inner or outer course and course letter
    // are not shown for it.
    if (r.HIRSYO[0] == '1' || r.SHIBADA[0] == ' ') return fmti("%4d障", distance);
    std::string s = fmti(r.SHIBADA[0] == '0' ? "%4dダ" : "%4d芝", distance);
    // Unknown codes, here and for the letter below, give a full-width blank, so what follows does
    // not move.
    s += r.UTISOTO[0] == '0' ? "内" : r.UTISOTO[0] == '1' ? "外" : "　";
    static const char* const letters[] = {"Ａ", "Ｂ", "Ｃ", "Ｄ", "A1", "A2", "Ｅ"};
    s += r.COURSE[0] >= '0' && r.COURSE[0] <= '6' ? letters[r.COURSE[0] - '0'] : "　";
    return s + " ";
}

std::string corner_text(int n, bool& red) {
    // Cleared first, so the caller never sees the answer for an earlier corner.
    red = false;
    if (n == 0) return "    ";
    if (n == 31) return "落馬";
    if (n == 32) return "中止";
    // Above 40 the position is the number less 40, shown red in round brackets: 45 gives "( 5)",
    // while a plain 5 gives "[ 5]".
    if (n > 40) {
        red = true;
        return fmti("(%2d)", n - 40);
    }
    return fmti("[%2d]", n);
}

std::string rest_text(int run_date, int next_date) {
    // A date that could not be read arrives as 0, and without both dates there is no period to
    // show.
    if (run_date <= 0 || next_date <= 0) return {};
    // Dates come as year, month and day in one number, so they are turned into day counts before
    // subtracting. 20240101 to 20240301 is 60 days and is shown; one day less gives an empty
    // string.
    int days = ut2jd(next_date) - ut2jd(run_date);
    return days >= 60 ? fmti("[次走まで%3d日休養]", days) : std::string();
}

// The short name wins when there is one. Otherwise one long club name is shortened and any other
// name is shown as it is.
std::string owner_text(const std::string& short_name, const std::string& name) {
    if (!short_name.empty()) return short_name;
    if (name == "㈲サラブレットオーナーズクラブ・シルク") return "㈲シルク";
    return name;
}

std::span<const HorseTableColumn> horse_table_columns() { return horse_columns; }

// Returns the finished page or null, never a half-built one: when a piece cannot be made, the page
// is deleted here. On success the caller has to take charge of it.
PageObject* make_horse_table_page(KDenma* card, const ui::Font* number_font, const ui::Font* text_font,
                                  std::span<const HorseTableColumn> columns) {
    if (!card || card->gethorsecount() > max_runners) return nullptr;
    ui::Handle text = text_font ? text_font->handle() : 0, numbers = number_font ? number_font->handle() : 0;
    PageObject* page = NewPageObject("", page_color, page_color, page_color);
    if (!page) return nullptr;
    // The call names no page, so the setting outlasts this one. Both ways out below have to set it
    // back to 0.
    SetLineSpace(2);
    NewLine(page);
    DTTable* table = BeginDTable(page);
    bool failed = !table;
    for (int i = 0; !failed && i < card->gethorsecount(); ++i) {
        DTLine* line = BeginNewDTLine(table);
        if (!line) {
            failed = true;
            break;
        }
        KRaceHorse* h = card->horse(i);
        void* runs = nullptr;
        // -1 marks a missing runner. A count of 0 still passes the test below, so a horse that has
        // not run yet gets its line without past runs.
        int n = h ? card->zen5(i, &runs) : -1;
        void* master = h ? get_uma2code(h->code.c_str()) : nullptr;
        // A runner that fails here keeps an empty line, and the loop goes on with the next one.
        if (h && n >= 0 && master && get_rec_size(master) >= 1) {
            HorseTableCell cell;
            cell.card = card;
            cell.runner = i;
            cell.horse = h;
            cell.master = static_cast<const _tagZQBUMAREC*>(master);
            cell.runs = static_cast<const _tagRACERHREC*>(runs);
            cell.text_font = text;
            cell.number_font = numbers;
            for (const HorseTableColumn& c : columns) {
                // Fewer runs make fewer columns; none are added to fill up to five.
                const int count = c.band == Band::past_runs ? std::min(n, max_past_runs) : 1;
                for (int k = 0; k < count && !failed; ++k) {
                    // Set before the background is chosen, because back() and draw() both read the
                    // run at this index.
                    cell.index = k;
                    DTColumn* col = BeginDTColumn(line, "", c.back ? c.back(cell) : white, page_color, page_color);
                    if (!col) {
                        failed = true;
                        // Leaves the run loop only. The flag then stops the remaining columns and
                        // runners, while this runner's master is still released and its line
                        // ended.
                        break;
                    }
                    cell.page = GetDTColumnPageHandle(col);
                    if (c.draw) c.draw(cell);
                    NewLine(cell.page);
                    EndDTColumn(col);
                }
            }
        }
        // Stands outside the test, so a master that was found but had no usable record is released
        // as well.
        release_data(master);
        EndDTLine(line);
    }
    if (failed) {
        SetLineSpace(0);
        DeletePageObject(page);
        return nullptr;
    }
    EndDTable(table);
    NewLine(page);
    SetLineSpace(0);
    // Slot 0 holds the text font, slot 1 the number font. These are handles only, so the fonts
    // have to live as long as the page is drawn with them.
    SetPageObjectUserArea(page, 0, static_cast<std::int32_t>(text));
    SetPageObjectUserArea(page, 1, static_cast<std::int32_t>(numbers));
    return page;
}

PageObject* make_horse_table_page(KDenma* card, const ui::Font* number_font, const ui::Font* text_font) {
    return make_horse_table_page(card, number_font, text_font, horse_columns);
}

CDenmaPageWnd::~CDenmaPageWnd() { destroy(); }

// On failure the window is left as it was. On success the page is set first, since the scroll bars
// have to be worked out for the new one.
bool CDenmaPageWnd::build() {
    DeskProgram* p = desk();
    PageObject* page =
        make_horse_table_page(card_, p ? p->m_fontGothic11.get() : nullptr, p ? p->m_fontGothic9.get() : nullptr);
    if (!page) return false;
    set_page(page);
    update_scroll_bars();
    invalidate();
    return true;
}

}  // namespace tfdesk
