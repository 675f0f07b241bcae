// The race-result window's frame: opening a result sheet, the summary pages
// and the summary's text, the menu with the day's races, and the commands
// (navigation, the race card, prediction, the odds settings).
#include "tfdesk/results/result.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tfbase/bet_kinds.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceList.h"
#include "tfcore/KSeiseki.h"
#include "tfdesk/search/CDenmaSearchDlg.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/card/denma_ids.h"
#include "tfdesk/shell/ids.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/join.h"
#include "ui/app.h"
#include "ui/command.h"
#include "ui/menu.h"
#include "ui/shell.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr Color page_back = rgb(128, 186, 252), white = rgb(255, 255, 255), navy = rgb(20, 47, 126),
                pale = rgb(224, 240, 251), black = rgb(0, 0, 0);

// f must take exactly one int; the result is cut at 63 bytes.
std::string fmt(const char* f, int a) {
    char b[64];
    std::snprintf(b, sizeof b, f, a);
    return b;
}

// The payouts of one kind as the sheet keeps them (a combination 0 ends it).
struct PayoutKind {
    RefundKind kind;
    // The most entries that may be read from the arrays below.
    int kept;
    // The three pointers lead into the sheet's own arrays, so a PayoutKind must not outlive its
    // KSeiseki.
    const std::int32_t* no;
    const std::int32_t* yen;
    const std::int32_t* pop;  // null: no popularity (複勝)
    int split;                // 0 one number, 1 frames (c / 10), 2 pairs (c / 100), 3 triples
};

// In the vote order, as the window and the text list them.
std::vector<PayoutKind> payout_kinds(const KSeiseki& s) {
    return {
        {RefundKind::win, 3, s.tanno, s.tanhai, s.tannin, 0},
        {RefundKind::place, 5, s.fukuno, s.fukuhai, nullptr, 0},
        {RefundKind::bracket, 3, s.wakno, s.wakhai, s.waknin, 1},
        {RefundKind::quinella, 3, s.umano, s.umahai, s.umanin, 2},
        {RefundKind::wide, 7, s.wideno, s.widehai, s.widenin, 2},
        {RefundKind::exacta, 6, s.utnno, s.utnhai, s.utnnin, 2},
        {RefundKind::trio, 3, s.srnno, s.srnhai, s.srnnin, 3},
        {RefundKind::trifecta, 6, s.ttrno, s.ttrhai, s.ttrnin, 3},
    };
}

// The entries of a kind up to the first combination 0.
int payout_count(const PayoutKind& k) {
    // The limit is tested before the element is read, so a full array without a closing 0 stops at
    // kept. A first combination of 0 gives a count of 0.
    int n = 0;
    while (n < k.kept && k.no[n] != 0) ++n;
    return n;
}

// Splits the packed decimal number: split 1 turns 38 into "3- 8", split 2 turns 1112 into "11-12",
// and split 3 turns 10203 into "1- 2- 3". The first number is not padded; result_text pads it
// itself for its fixed columns.
std::string combination_text(int split, int c) {
    char b[32];
    switch (split) {
        case 1: std::snprintf(b, sizeof b, "%d-%2d", c / 10, c % 10); break;
        case 2: std::snprintf(b, sizeof b, "%d-%2d", c / 100, c % 100); break;
        case 3: std::snprintf(b, sizeof b, "%d-%2d-%2d", c / 10000, c % 10000 / 100, c % 100); break;
        default: std::snprintf(b, sizeof b, "%d", c); break;
    }
    return b;
}

// Null while there is no DeskProgram; the font remains the program's.
const Font* pfont() {
    DeskProgram* p = desk();
    return p ? p->m_fontPGothic9.get() : nullptr;
}
const Font* gfont() {
    DeskProgram* p = desk();
    return p ? p->m_fontGothic9.get() : nullptr;
}

// Cells of the summary: a single blank stands for an empty text.
struct Cells {
    CPageView& v;
    const Font* f;
    // A last greater than col joins the cells from col to last into one; the default -1 never
    // does. Without a font of its own the cell uses f.
    int put(int col, int row, const std::string& t, Color text, Color back, int align = 0, int last = -1,
            const Font* font = nullptr) {
        const char* s = t.empty() ? " " : t.c_str();
        if (last > col) return v.set_table_item_ex(font ? font : f, text, back, col, last, row, align, 2, s);
        return v.set_table_item(font ? font : f, text, back, col, row, align, 2, s);
    }
    int label(int col, int row, const std::string& t, int align = 0) { return put(col, row, t, white, navy, align); }
    int value(int col, int row, const std::string& t, int align = 0) { return put(col, row, t, black, white, align); }
};

// A text line that grows to the column it is written at.
void put_at(std::string& line, std::size_t column, const std::string& text) {
    // Blanks fill the gap up to the column. The text then overwrites just its own length, so
    // whatever stands further right stays.
    if (line.size() < column + text.size()) line.resize(column + text.size(), ' ');
    line.replace(column, text.size(), text);
}

std::string cut_trailing(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// --- the summary text ------------------------------------------------------------

std::vector<PayoutRow> payout_rows(const KSeiseki& s) {
    std::vector<PayoutRow> rows;
    for (const PayoutKind& k : payout_kinds(s)) {
        int n = payout_count(k);
        for (int i = 0; i < n; ++i) {
            PayoutRow r;
            r.kind = i == 0 ? bet_kind_name(k.kind) : "";
            r.combination = combination_text(k.split, k.no[i]);
            r.payout = fmt("%d円", k.yen[i]);
            r.popularity = k.pop ? fmt("%d人気", k.pop[i]) : "";
            rows.push_back(std::move(r));
        }
    }
    return rows;
}

// Appends the sheet as plain text and returns the size of the whole list, including lines the
// caller had already put there. The prizes and payouts are first laid out side by side in a block
// of blank lines, then copied over without trailing blanks.
int result_text(KSeiseki& s, std::vector<std::string>& lines) {
    char b[1024];
    lines.push_back("成績");
    lines.push_back(" ");
    if (!s.racename.empty()) std::snprintf(b, sizeof b, "  %s %s", s.kaisai.c_str(), s.racename.c_str());
    else std::snprintf(b, sizeof b, "  %s", s.kaisai.c_str());
    lines.push_back(b);
    std::snprintf(b, sizeof b, "  %s  %s  %s", s.date.c_str(), s.jouken.c_str(), s.course.c_str());
    lines.push_back(b);
    lines.push_back(" ");
    std::snprintf(b, sizeof b, "  馬場      :%-10s ペース    :%-10s 天気  :%s", s.baba.c_str(), s.pace.c_str(),
                  s.weather.c_str());
    lines.push_back(b);
    std::snprintf(b, sizeof b, "  通過タイム:%-10s %-10s %-10s 上がり:%s", s.fronttime[0].c_str(),
                  s.fronttime[1].c_str(), s.fronttime[2].c_str(), s.lasttime.c_str());
    lines.push_back(b);
    lines.push_back("");
    // Each of the three records has its own flag and gives a line only when it is set.
    if (s.crexist) {
        std::snprintf(b, sizeof b, "  %-14s: %-6s %-30s %-4s %-8s %s", s.crkind.c_str(), s.crtime.c_str(),
                      s.crname.c_str(), s.crkinryo.c_str(), s.crkisyu.c_str(), s.crdate.c_str());
        lines.push_back(b);
    }
    if (s.krexist) {
        std::snprintf(b, sizeof b, "  ＪＲＡレコード: %-6s %-30s %-4s %-8s %-14s %s", s.krtime.c_str(),
                      s.krname.c_str(), s.krkinryo.c_str(), s.krkisyu.c_str(), s.krdate.c_str(), s.krplace.c_str());
        lines.push_back(b);
    }
    if (s.rrexist) {
        std::snprintf(b, sizeof b, "  レースレコード: %-6s %-30s %-4s %-8s %-14s %s", s.rrtime.c_str(),
                      s.rrname.c_str(), s.rrkinryo.c_str(), s.rrkisyu.c_str(), s.rrdate.c_str(), s.rrplace.c_str());
        lines.push_back(b);
    }
    lines.push_back("");

    // The block: prizes on the left, payouts from the left column's end.
    std::vector<std::string> block(21, std::string(139, ' '));
    // Grows the block as needed, so neither column has to know the other's length. Growing may
    // move the strings, so a returned reference is good only until the next call.
    auto line = [&](std::size_t i) -> std::string& {
        while (block.size() <= i) block.emplace_back(139, ' ');
        return block[i];
    };
    // One width for prizes and added money, at least 12, so that the amounts line up on the right
    // whatever their length.
    std::size_t w = 12;
    for (const std::string& p : s.shokin) w = std::max(w, p.size());
    for (const std::string& p : s.fukasho) w = std::max(w, p.size());
    std::size_t left = 0;
    std::string last_left;
    static const char* const labels[6] = {"賞金  １着:", "２着:", "３着:", "４着:", "５着:", ""};
    // Stops at the first empty prize. A prize equal to the one above it leaves its label out, as
    // the two places share it.
    for (int k = 0; k < 6 && !s.shokin[k].empty(); ++k) {
        const char* label = k > 0 && s.shokin[k] == s.shokin[k - 1] ? "" : labels[k];
        char format[64];
        // The format is made in two steps: "%%%ds" with w = 12 becomes "%12s", which the next call
        // fills with the prize.
        std::snprintf(format, sizeof format, "  %11s %%%ds", label, static_cast<int>(w));
        std::snprintf(b, sizeof b, format, s.shokin[k].c_str());
        put_at(line(left++), 0, b);
        last_left = b;
    }
    bool first_added = true;
    for (const std::string& p : s.fukasho) {
        if (p.empty()) continue;
        char format[64];
        // Only the first added prize has the label; the following ones get blanks in its place.
        std::snprintf(format, sizeof format, first_added ? "  付加賞    : %%%ds" : "              %%%ds",
                      static_cast<int>(w));
        std::snprintf(b, sizeof b, format, p.c_str());
        put_at(line(left++), 0, b);
        last_left = b;
        first_added = false;
    }
    // The payouts start where the last line written on the left ends. With neither prizes nor
    // added money this is 0 and they start at the margin.
    const std::size_t col = last_left.size();
    // Counted apart from left, so the payouts begin beside the first prize and not below the last.
    std::size_t row = 0;
    auto put = [&](const char* text) { put_at(line(row++), col, text); };
    // Win and place are written even without a payout; the others when
    // their first combination is there. A popularity of 0 is not printed
    // for ワイド, ３連複 and ３連単.
    for (const PayoutKind& k : payout_kinds(s)) {
        const bool always = k.kind == RefundKind::win || k.kind == RefundKind::place;
        const bool trifecta = k.kind == RefundKind::trifecta;
        const bool drop_zero_popularity = k.kind == RefundKind::wide || k.kind == RefundKind::trio || trifecta;
        int n = payout_count(k);
        if (n == 0 && !always) continue;
        // The name padded to three full-width characters: "  単勝  :".
        char head[32];
        std::snprintf(head, sizeof head, "  %-6s:", bet_kind_name(k.kind));
        // At least one pass, so win and place get their line even with a count of 0. That line
        // then shows the first slot as it stands, with 0 as its number.
        for (int i = 0; i < std::max(n, 1); ++i) {
            // Further payouts of a kind get blanks instead of the name.
            const char* h = i == 0 ? head : "         ";
            int c = k.no[i];
            std::string number;
            switch (k.split) {
                case 1: number = fmt("%2d", c / 10) + "-" + fmt("%2d", c % 10); break;
                case 2: number = fmt("%2d", c / 100) + "-" + fmt("%2d", c % 100); break;
                case 3:
                    number = fmt("%2d", c / 10000) + "-" + fmt("%2d", c % 10000 / 100) + "-" + fmt("%2d", c % 100);
                    break;
                default: number = fmt("%5d", c); break;
            }
            std::string text = std::string(h) + number + " ";
            // The trifecta gets wider fields for its payout and popularity than the other kinds.
            text += fmt(trifecta ? "%9d円" : "%6d円", k.yen[i]);
            if (k.pop && (k.pop[i] != 0 || !drop_zero_popularity))
                text += fmt(trifecta ? "(%4d人気)" : "(%2d人気)", k.pop[i]);
            put(text.c_str());
        }
    }
    // Lines of the block that neither column has reached are blank and are dropped here.
    for (const std::string& l : block) {
        std::string t = cut_trailing(l);
        if (!t.empty()) lines.push_back(t);
    }
    lines.push_back("");
    return static_cast<int>(lines.size());
}

// Pace goes into the high half and going into the low half: "Ｓ" with "重" gives 0x00020002. A pace
// that is none of the three gives 3, a going that is none of the three gives 0.
std::uint32_t pace_going_codes(const KSeiseki& s) {
    std::uint32_t pace = 3, going = 0;
    if (s.pace == "Ｈ") pace = 0;
    else if (s.pace == "Ｍ") pace = 1;
    else if (s.pace == "Ｓ") pace = 2;
    if (s.baba == "稍") going = 1;
    else if (s.baba == "重") going = 2;
    else if (s.baba == "不") going = 3;
    return pace << 16 | going;
}

// --- the summary pages -------------------------------------------------------------

int fill_result_summary(CPageView& view, KSeiseki& s) {
    const Font* f = pfont();
    Cells c{view, f};
    // Page 0: the race, the track and pace, the records.
    view.select_page(0);
    if (!view.new_page(page_back, white, navy)) return 0;
    view.new_line();
    std::string line1 = s.date + "　" + s.jouken + "　" + s.course;
    int a_widths[2] = {16, 36};
    int wide = text_cell_width(f, line1.c_str());
    // The second row spans both columns, 16 + 36 = 52 cells. A longer line widens the second
    // column only: 60 cells make it 44.
    if (wide > 52) a_widths[1] = wide - 16;
    if (!view.make_table(f, 2, 2, a_widths)) return 0;
    c.put(0, 0, s.kaisai, black, pale);
    c.put(1, 0, s.racename, black, pale);
    c.put(0, 1, line1, black, pale, 0, 1);
    view.new_line();
    // Nine cells a column, more for a text that would not fit ("1000m 58.6").
    const std::string b_texts[2][6] = {{"馬場", s.baba, "ペース", s.pace, "天気", s.weather},
                                       {"通過タイム", s.fronttime[0], s.fronttime[1], s.fronttime[2], "上がり", s.lasttime}};
    int b_widths[6];
    // Both rows share the columns, so each takes the wider of its two texts plus one cell: a text
    // of 10 cells makes the column 11.
    for (int k = 0; k < 6; ++k)
        b_widths[k] = std::max({9, text_cell_width(f, b_texts[0][k].c_str()) + 1, text_cell_width(f, b_texts[1][k].c_str()) + 1});
    if (!view.make_table(f, 2, 6, b_widths)) return 0;
    c.label(0, 0, "馬場");
    c.value(1, 0, s.baba);
    c.label(2, 0, "ペース");
    c.value(3, 0, s.pace);
    c.label(4, 0, "天気");
    c.value(5, 0, s.weather);
    c.label(0, 1, "通過タイム");
    for (int k = 0; k < 3; ++k) c.value(1 + k, 1, s.fronttime[k]);
    c.label(4, 1, "上がり");
    c.value(5, 1, s.lasttime);
    view.new_line();
    // The table is made before it is filled, so this count must match the calls of record below,
    // which test the same three flags.
    int records = (s.crexist ? 1 : 0) + (s.krexist ? 1 : 0) + (s.rrexist ? 1 : 0);
    if (records > 0) {
        // The date column holds "2007年11月 3日" whole (15, as the race card).
        static const int c_widths[7] = {11, 8, 24, 4, 8, 15, 4};
        if (!view.make_table(f, records, 7, c_widths)) return 0;
        int row = 0;
        // Writes one row and moves on to the next, so the records that exist follow each other
        // without gaps.
        auto record = [&](const std::string& label, const std::string& time, const std::string& name,
                          const std::string& weight, const std::string& jockey, const std::string& date,
                          const std::string& place) {
            c.label(0, row, label);
            c.value(1, row, time);
            c.value(2, row, name);
            c.value(3, row, weight);
            c.value(4, row, jockey);
            c.value(5, row, date);
            c.value(6, row, place);
            ++row;
        };
        // The crkind record has no place of its own; a blank fills the last cell.
        if (s.crexist) record(s.crkind, s.crtime, s.crname, s.crkinryo, s.crkisyu, s.crdate, " ");
        if (s.krexist) record("ＪＲＡレコード", s.krtime, s.krname, s.krkinryo, s.krkisyu, s.krdate, s.krplace);
        if (s.rrexist) record("レースレコード", s.rrtime, s.rrname, s.rrkinryo, s.rrkisyu, s.rrdate, s.rrplace);
        view.new_line();
    }

    // Page 1: the prizes and the payouts, right of page 0's tables.
    view.select_page(1);
    if (!view.new_page(page_back, white, navy)) return 0;
    view.new_line();
    static const int spacer[7] = {11, 8, 24, 4, 8, 15, 5};
    // An empty row that pushes the following tables to the right. Its widths add up to 75 cells,
    // one more than the 74 of the record table on page 0, so a change there needs a change here.
    if (!view.make_table(f, 1, 7, spacer)) return 0;
    // The lists only point to the sheet's strings. Empty ones are left out first, because the
    // number of rows must be known before the table is made.
    std::vector<const std::string*> prizes, added;
    for (const std::string& p : s.shokin)
        if (!p.empty()) prizes.push_back(&p);
    for (const std::string& p : s.fukasho)
        if (!p.empty()) added.push_back(&p);
    const int prize_rows = static_cast<int>(prizes.size() + added.size());
    if (prize_rows > 0) {
        static const int widths[2] = {10, 12};
        if (!view.make_table(f, prize_rows, 2, widths)) return 0;
        static const char* const labels[6] = {"賞金　１着 ", "２着 ", "３着 ", "４着 ", "５着 ", ""};
        int row = 0;
        for (std::size_t k = 0; k < prizes.size(); ++k, ++row) {
            // A prize equal to the one above (a dead heat) has no label.
            bool same = k > 0 && *prizes[k] == *prizes[k - 1];
            c.label(0, row, same ? " " : labels[k], 2);
            c.value(1, row, *prizes[k], 2);
        }
        // row runs on from the loop above, so the added money comes directly below the prizes.
        for (std::size_t k = 0; k < added.size(); ++k, ++row) {
            if (k == 0) c.label(0, row, "付加賞", 0);
            else c.label(0, row, " ", 2);
            c.value(1, row, *added[k], 2);
        }
    }
    std::vector<PayoutRow> rows = payout_rows(s);
    // Without payouts no table is made, and the page ends with the prizes.
    if (!rows.empty()) {
        static const int widths[4] = {6, 8, 10, 8};
        if (!view.make_table(f, static_cast<int>(rows.size()), 4, widths)) return 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            int r = static_cast<int>(i);
            c.label(0, r, rows[i].kind.empty() ? " " : rows[i].kind);
            c.put(1, r, rows[i].combination, black, white, 2, -1, gfont());
            c.value(2, r, rows[i].payout, 2);
            c.value(3, r, rows[i].popularity.empty() ? " " : rows[i].popularity, 2);
        }
    }
    view.new_line();
    view.select_page(0);
    return 1;
}

// --- the frame ---------------------------------------------------------------------

CRaceFrame::CRaceFrame() { install(); }

// The window goes first, while the sheet that its views and handlers read is still there; only
// then is the data freed.
CRaceFrame::~CRaceFrame() {
    destroy();
    release_object();
}

// The frame owns both the sheet and the race days. The pointers are cleared so that the tests for
// a missing sheet elsewhere in the class hold afterwards.
void CRaceFrame::release_object() {
    delete m_seiseki;
    m_seiseki = nullptr;
    release_data(m_raceDays);
    m_raceDays = nullptr;
}

// Takes over the sheet in either case: it is kept on success and deleted on failure, so callers
// must not touch it after false. It expects a frame that holds no sheet yet, as the two open
// functions below provide with a new frame for each request.
bool CRaceFrame::take(KSeiseki* sheet) {
    // A code without a result leaves the sheet without its code: no window.
    if (!sheet || sheet->racecode.empty()) {
        delete sheet;
        return false;
    }
    m_seiseki = sheet;
    m_kind = 6;
    // The twelve characters of the code are the base for later steps: race_number reads the last
    // two, and the commands build the codes of other races from the rest.
    m_key = sheet->racecode;
    m_title = "<成績>" + sheet->skaisai;
    if (!sheet->racename.empty()) m_title += " " + sheet->racename;
    // Without a 馬連 payout the odds tab starts with 枠連.
    m_oddsKind = sheet->umano[0] == 0 ? 1 : 0;
    // Order, axis and axis finish start from 0 with each sheet.
    m_oddsOrder = m_axis = m_axisFinish = 0;
    // Needs m_key, so it comes after the key is set.
    m_raceDays = read_race_days(m_key);
    return true;
}

// Returns 1 once the frame holds a sheet, otherwise 0.
int CRaceFrame::open_list(const KRaceList* race) {
    DeskProgram* p = desk();
    if (!p || !race) return 0;
    KSeiseki* sheet = nullptr;
    try {
        // The constructor wants a KRaceList that is not const, hence the cast. If it throws, new
        // gives the memory back itself, so the catch has nothing to delete.
        sheet = new KSeiseki(&p->m_db, *const_cast<KRaceList*>(race));
    } catch (...) {
        return 0;
    }
    return take(sheet) ? 1 : 0;
}

// Works as open_list does, but builds the sheet from the code alone.
int CRaceFrame::open_code(const char* racecode) {
    DeskProgram* p = desk();
    // Only a whole RaceCode names a result.
    if (!p || !racecode || std::strlen(racecode) != 12) return 0;
    KSeiseki* sheet = nullptr;
    try {
        sheet = new KSeiseki(&p->m_db, std::string(racecode));
    } catch (...) {
        return 0;
    }
    return take(sheet) ? 1 : 0;
}

// When the code has no result the new frame is destroyed on return, and the caller sees only a
// null pointer.
FramePtr open_result_by_code(const OpenRequest& r) {
    auto f = std::make_unique<CRaceFrame>();
    if (!f->open_code(r.code.c_str())) return nullptr;
    return f;
}

FramePtr open_result_by_list(const OpenRequest& r) {
    auto f = std::make_unique<CRaceFrame>();
    // entry carries no type, so the request must really point to a KRaceList here; the cast does
    // not check it.
    if (!f->open_list(static_cast<const KRaceList*>(r.entry))) return nullptr;
    return f;
}

int CRaceFrame::build_summary_pages(CPageView& view) { return m_seiseki ? fill_result_summary(view, *m_seiseki) : 0; }

int CRaceFrame::get_result_text(std::vector<std::string>& lines) const {
    // Without a sheet nothing is added and the present size is returned, as result_text would
    // count it.
    if (!m_seiseki) return static_cast<int>(lines.size());
    return result_text(*m_seiseki, lines);
}

// 3 << 16 is the same value a sheet gives with an unlisted pace and going.
std::uint32_t CRaceFrame::pace_going_codes() const { return m_seiseki ? tfdesk::pace_going_codes(*m_seiseki) : 3u << 16; }

// Loads the menu and appends the day's races to its eighth submenu, if there is one. The menu is
// also kept in m_menu, so that on_data_registered can change the same items later.
std::shared_ptr<Menu> CRaceFrame::child_menu(const WindowKindRow* row) {
    m_menu = res::load_menu(row ? row->menu : IDM_RESULT);
    if (!m_menu) return nullptr;
    Menu* extension = m_menu->count() > 7 ? m_menu->sub_menu(7) : nullptr;
    if (extension) append_day_menu(*extension, racedays_of(m_raceDays));
    return m_menu;
}

int CRaceFrame::child_icon(const WindowKindRow*) { return IDI_RESULT; }

// New data may change the day's races, so the list is read again and the menu items are replaced,
// not appended a second time. The open sheet itself is not read again.
void CRaceFrame::on_data_registered() {
    if (!m_seiseki) return;
    release_data(m_raceDays);
    m_raceDays = read_race_days(m_key);
    Menu* extension = m_menu && m_menu->count() > 7 ? m_menu->sub_menu(7) : nullptr;
    if (extension) replace_day_menu(*extension, racedays_of(m_raceDays));
}

std::unique_ptr<ViewBase> CRaceFrame::make_form_view() {
    auto v = std::make_unique<CRaceView>();
    // A plain pointer beside the one returned: the caller owns the view, and the frame uses this
    // one to reach the odds page and the column options.
    m_raceView = v.get();
    return v;
}

void CRaceFrame::fill_summary(CPageView& view) { build_summary_pages(view); }

// The two pages stand side by side, so the taller one decides the height.
int CRaceFrame::summary_height(CPageView& view) { return std::max(view.get_page_height(0), view.get_page_height(1)); }

// which is a set of bits; only the result bit concerns this frame.
void CRaceFrame::apply_column_options(unsigned which) {
    if ((which & broadcast::result) && m_raceView) m_raceView->apply_column_options();
}

void CRaceFrame::tab_changed(int index) {
    // Stored before the box is told, so that a refresh reading the tab finds the new one.
    m_tabIndex = index;
    auto* main = dynamic_cast<CMainFrame*>(mdi_frame());
    if (ExtBoxLink* box = main ? main->get_extbox() : nullptr) box->refresh_panel();
}

// The odds tab again, and the extension box's result panel filled again
// for this frame (the panel reads the four settings when it is told).
void CRaceFrame::odds_changed() {
    if (m_raceView) m_raceView->refresh_odds_page();
    auto* main = dynamic_cast<CMainFrame*>(mdi_frame());
    if (ExtBoxLink* box = main ? main->get_extbox() : nullptr) box->on_child_activate(this);
}

// All four values are in place before odds_changed runs, so the page and the extension box are
// refreshed once and see a matching set. Equal settings return early and refresh nothing.
void CRaceFrame::set_odds_settings(int kind, int order, int axis, int axis_finish) {
    if (kind == m_oddsKind && order == m_oddsOrder && axis == m_axis && axis_finish == m_axisFinish) return;
    m_oddsKind = kind;
    m_oddsOrder = order;
    m_axis = axis;
    m_axisFinish = axis_finish;
    odds_changed();
}

// A key ending in "07" gives 7; a key shorter than twelve characters gives 0.
int CRaceFrame::race_number() const { return m_key.size() >= 12 ? std::atoi(m_key.substr(10, 2).c_str()) : 0; }

// The text travels as a bare pointer. Sending waits until the message is handled, so a temporary
// string from the caller is still alive then; with a posted message the pointer would be stale.
void CRaceFrame::send_main(unsigned message, const std::string& text, long lparam) {
    Application* app = Application::instance();
    Window* main = app ? app->main_window() : nullptr;
    if (main) send_message(main->handle(), message, reinterpret_cast<WParam>(text.c_str()), static_cast<LParam>(lparam));
}

// --- commands ----------------------------------------------------------------------

namespace {

// One row covers the ids from first to last, and a single command has the same id in both. The
// functions receive the id and work out the choice from its distance to the first id of the range.
struct ResultCommand {
    int first, last;
    void (*run)(CRaceFrame& f, int id);
    bool (*can)(const CRaceFrame& f, int id);      // null: always
    bool (*checked)(const CRaceFrame& f, int id);  // null: no mark
};

}  // namespace

struct ResultCommands {
    // The odds belong to the sheet. Null, without a sheet or without odds, is what turns off the
    // odds commands and their marks.
    static KOdds* odds(const CRaceFrame& f) { return f.m_seiseki ? f.m_seiseki->odds() : nullptr; }
    static int runners(const CRaceFrame& f) { return f.m_seiseki ? f.m_seiseki->gethorsecount() : 0; }

    // The first two kinds go by whether the sheet has a payout for them, the others by the odds'
    // own flags. The offset of 2 turns menu position 2 into type 4 and position 5 into type 7.
    static bool odds_kind(const CRaceFrame& f, int id) {
        KOdds* o = odds(f);
        if (!o) return false;
        switch (id - ID_DENMA_ODDSKIND_FIRST) {
            case 0: return f.m_seiseki->umano[0] != 0;
            case 1: return f.m_seiseki->wakno[0] != 0;
            // 単複＋ワイド .. ３連単: the odds' sale flags of kinds 4 to 7.
            default: return o->ispatexist() && o->ispattype(id - ID_DENMA_ODDSKIND_FIRST + 2);
        }
    }
    static bool has_odds(const CRaceFrame& f, int) { return odds(f) != nullptr; }
    // A horse can be chosen as axis only for kinds 4 and 5 in order 0, and only up to the number
    // of runners: with 10 runners the first ten ids are enabled.
    static bool axis(const CRaceFrame& f, int id) {
        return (f.m_oddsKind == 4 || f.m_oddsKind == 5) && f.m_oddsOrder == 0 && id - ID_DENMA_AXIS_FIRST < runners(f);
    }
    // Narrower than axis: only kind 5 has a finishing position for the axis.
    static bool axis_finish(const CRaceFrame& f, int) { return f.m_oddsKind == 5 && f.m_oddsOrder == 0; }
    static bool kind_checked(const CRaceFrame& f, int id) {
        return odds(f) && id - ID_DENMA_ODDSKIND_FIRST == f.m_oddsKind;
    }
    static bool order_checked(const CRaceFrame& f, int id) {
        return odds(f) && id - ID_DENMA_ODDSORDER_FIRST == f.m_oddsOrder;
    }
    // The mark also needs a runner at that place, so an axis beyond the field shows none.
    static bool axis_checked(const CRaceFrame& f, int id) {
        int i = id - ID_DENMA_AXIS_FIRST;
        return i == f.m_axis && odds(f) && i < runners(f);
    }
    static bool finish_checked(const CRaceFrame& f, int id) {
        return odds(f) && id - ID_DENMA_AXISFINISH_FIRST == f.m_axisFinish;
    }

    static void kind_run(CRaceFrame& f, int id) {
        int k = id - ID_DENMA_ODDSKIND_FIRST;
        // Choosing the present kind again refreshes nothing, but it still reaches the reset of the
        // axis below.
        if (k != f.m_oddsKind) {
            f.m_oddsKind = k;
            f.odds_changed();
        }
        // ３連複 and ３連単 start from horse 1 each time they are chosen (the
        // page shows it at its next rebuild).
        if (k == 4 || k == 5) f.m_axis = 0;
    }
    static void order_run(CRaceFrame& f, int id) {
        int o = id - ID_DENMA_ODDSORDER_FIRST;
        if (o == f.m_oddsOrder) return;
        f.m_oddsOrder = o;
        f.odds_changed();
    }
    static void axis_run(CRaceFrame& f, int id) {
        // The axis counts from 0, so the first id stands for horse 1.
        int a = id - ID_DENMA_AXIS_FIRST;
        if (a == f.m_axis) return;
        f.m_axis = a;
        f.odds_changed();
    }
    static void finish_run(CRaceFrame& f, int id) {
        int a = id - ID_DENMA_AXISFINISH_FIRST;
        if (a == f.m_axisFinish) return;
        f.m_axisFinish = a;
        f.odds_changed();
    }
    static void denma(CRaceFrame& f, int) {
        // Stays up until the end of the function and so covers the whole opening, since send_main
        // returns only when the message is handled.
        CBusyWnd busy(&f);
        f.send_main(WM_OPEN_DENMA, f.m_key);
    }
    static void races(CRaceFrame& f, int) {
        Application* app = Application::instance();
        Window* main = app ? app->main_window() : nullptr;
        // The dialog is given WM_OPEN_RESULT and the sheet's day, or 0 when there is no sheet.
        CDenmaSearchDlg dlg(main, WM_OPEN_RESULT, f.m_seiseki ? f.m_seiseki->ymd : 0);
        dlg.do_modal(main);
    }
    // The key plus "1" is the 13-byte form that parse_yosou_request reads as race code and digit
    // with ask_theory set; the digit '1' leaves both flags false. The number carries pace in its
    // high half and going in its low half, which that function unpacks as value1 and value2.
    static void yosou(CRaceFrame& f, int) {
        f.send_main(WM_OPEN_YOSOU, f.m_key + "1", static_cast<long>(f.pace_going_codes()));
    }
    // Stays within races 1 to 12 of the same day and place: going on from 12 or back from 1 does
    // nothing. Whether the race has a result is not asked here.
    static void step(CRaceFrame& f, int delta) {
        int race = f.race_number() + delta;
        if (race < 1 || race > 12) return;
        char code[16];
        // Keeps the first ten characters and writes a new two-digit race behind them, so a key
        // ending in "07" with delta 1 ends in "08".
        std::snprintf(code, sizeof code, "%.10s%02d", f.m_key.c_str(), race);
        CBusyWnd busy(&f);
        f.send_main(WM_OPEN_RESULT, code);
    }
    static void prev(CRaceFrame& f, int) { step(f, -1); }
    static void next(CRaceFrame& f, int) { step(f, 1); }
    static void race_day(CRaceFrame& f, int id) {
        int place = 0, race = 0;
        if (!raceday_of_command(id, place, race)) return;
        std::vector<RaceDayPlace> places = racedays_of(f.m_raceDays);
        // An id may stand for a place the day does not have, so the index is checked against the
        // list before use.
        if (place >= static_cast<int>(places.size())) return;
        CBusyWnd busy(&f);
        // Characters 2 to 9 of the key are what the races of the day share; place and race number
        // come from the chosen menu item.
        f.send_main(WM_OPEN_RESULT, raceday_code(places[static_cast<std::size_t>(place)], f.m_key.substr(2, 8), race));
    }
};

namespace {

using RC = ResultCommands;
// Links each command id to its functions. A new command for this frame needs only a row here, as
// install() goes through the whole table. Rows without can and checked are left out of the
// updating there.
const ResultCommand result_command_rows[] = {
    {ID_RESULT_DENMA, ID_RESULT_DENMA, RC::denma, nullptr, nullptr},
    {ID_RESULT_RACES, ID_RESULT_RACES, RC::races, nullptr, nullptr},
    {ID_RESULT_YOSOU, ID_RESULT_YOSOU, RC::yosou, nullptr, nullptr},
    {ID_RESULT_PREV, ID_RESULT_PREV, RC::prev, nullptr, nullptr},
    {ID_RESULT_NEXT, ID_RESULT_NEXT, RC::next, nullptr, nullptr},
    {ID_DENMA_ODDSKIND_FIRST, ID_DENMA_ODDSKIND_LAST, RC::kind_run, RC::odds_kind, RC::kind_checked},
    {ID_DENMA_ODDSORDER_FIRST, ID_DENMA_ODDSORDER_LAST, RC::order_run, RC::has_odds, RC::order_checked},
    {ID_DENMA_AXIS_FIRST, ID_DENMA_AXIS_LAST, RC::axis_run, RC::axis, RC::axis_checked},
    {ID_DENMA_AXISFINISH_FIRST, ID_DENMA_AXISFINISH_LAST, RC::finish_run, RC::axis_finish, RC::finish_checked},
    {ID_RACEDAY_FIRST, ID_RACEDAY_LAST, RC::race_day, nullptr, nullptr},
};

}  // namespace

// Runs once for each frame, from the constructor. The handlers hold this, so they act on this
// frame's own settings and must not be called after it is gone.
void CRaceFrame::install() {
    for (const ResultCommand& r : result_command_rows) {
        auto run = r.run;
        auto can = r.can;
        auto checked = r.checked;
        map_command_range(r.first, r.last, [this, run](int id) { run(*this, id); });
        // A command with neither test nor mark needs no update handler.
        if (!can && !checked) continue;
        map_update_range(r.first, r.last, [this, can, checked](CmdUI& ui) {
            // A row with a mark but no test stays enabled.
            ui.enable(can ? can(*this, ui.id()) : true);
            if (checked) ui.set_check(checked(*this, ui.id()) ? 1 : 0);
        });
    }
}

}  // namespace tfdesk
