// The race card's head-to-head tab (対戦表) and its text tabs (コメント,
// ﾕｰｻﾞﾒﾓ) with their popup.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tfbase/records.h"
#include "tfcore/KDenma.h"
#include "tfcore/KRaceHorse.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/card/denma_tabs.h"
#include "tflogic/code_table.h"
#include "tflogic/horse_search.h"
#include "tflogic/race.h"
#include "tflogic/userfile.h"
#include "ui/gdi.h"
#include "ui/message.h"
#include "win/text.h"

namespace tfdesk {

namespace {

// The bytes from one run record to the next in the block that zen5 hands back. The offsets in
// build_races count from the start of such a record.
constexpr int run_size = 659;

ZOrivuDI* desk_db() {
    DeskProgram* p = desk();
    return p ? &p->m_db : nullptr;
}

// Reads a number from a field of n bytes that has no terminator. Characters before the first digit
// are skipped and the first other character after it ends the number: " 7" gives 7, "12 4" gives
// 12, and a blank field gives 0.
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

ColumnSpec col(const char* caption, int width, int sort) {
    return {caption, "", color_black, color_white, 0, 1, static_cast<std::int16_t>(width),
            static_cast<std::int16_t>(sort), 0};
}

}  // namespace

// --- 対戦表 ---------------------------------------------------------------------------

CDenmaVsGrid::~CDenmaVsGrid() { destroy(); }

// The span points into table_, which fill and show_races assign anew, so it must not be kept
// across either of them.
std::span<const ColumnSpec> CDenmaVsGrid::columns() const { return table_; }

// The date alone is the key: runs on the same day share one VsRace whatever the place, and
// apply_filter tells the races of that day apart.
int CDenmaVsGrid::find_race(int date) const {
    for (std::size_t i = 0; i < m_races.size(); ++i)
        if (m_races[i].date == date) return static_cast<int>(i);
    return -1;
}

// Turns the runs of each horse round into a list by date, each date holding the runners who ran
// that day. Sorting and filtering follow, so that show_races can take the list as it stands.
void CDenmaVsGrid::build_races() {
    m_races.clear();
    KDenma* c = card();
    int n = c ? c->gethorsecount() : 0;
    for (int i = 0; i < n; ++i) {
        void* runs = nullptr;
        int count = c->zen5(i, &runs);
        // A horse without runs leaves the pointer null, and the loop is then passed over whatever
        // the count says.
        for (int k = 0; runs && k < count; ++k) {
            const char* r = static_cast<const char*>(runs) + static_cast<std::size_t>(k) * run_size;
            VsEntry e;
            e.shown = 1;
            // Row 0 of the grid is the heading, so runner i belongs to row i + 1.
            e.row = i + 1;
            int date = field_int(r + 3, 8);
            e.place = field_int(r + 1, 2);
            char name[64] = "";
            // When the place code has no name, place_name stays empty and the cell shows the race
            // number and finish alone.
            if (get_ncode2val(5, e.place, name, 50) == 0) e.place_name = name;
            e.race = field_int(r + 11, 2);
            e.finish = field_int(r + 385, 2);
            // A number above 30 is no finishing position and is folded into 99. The values 19 to
            // 30 are kept, but show_races gives them the same "(**)".
            if (e.finish > 30) e.finish = 99;
            // The first flag wins: a record with both set is of kind 3. One with neither is of
            // kind 2. These are the numbers the course argument of apply_filter is compared with.
            e.kind = r[25] == '1' ? 3 : r[115] == '1' ? 1 : 2;
            int at = find_race(date);
            if (at < 0) {
                VsRace race;
                race.date = date;
                race.date_text = std::to_string(date);
                race.shown = 1;
                race.entries.push_back(e);
                m_races.push_back(std::move(race));
            } else {
                m_races[static_cast<std::size_t>(at)].entries.push_back(e);
            }
        }
    }
    sort_races();
    apply_filter(m_course, m_hideAlone);
}

// The newest date goes first, so when there are more than max_dates dates the oldest are left out.
// build_races puts each date in once, so no two compare equal.
void CDenmaVsGrid::sort_races() {
    for (std::size_t a = 0; a < m_races.size(); ++a)
        for (std::size_t b = a + 1; b < m_races.size(); ++b)
            if (m_races[b].date > m_races[a].date) std::swap(m_races[a], m_races[b]);
}

void CDenmaVsGrid::apply_filter(int course, int hide_alone) {
    for (VsRace& race : m_races) {
        // The kind filter first: a meeting in a race of another kind is no
        // meeting.
        if (course > 0)
            for (VsEntry& e : race.entries) e.shown = e.kind == course ? 1 : 0;
        if (hide_alone) {
            for (std::size_t i = 0; i < race.entries.size(); ++i) {
                VsEntry& e = race.entries[i];
                if (!e.shown || e.met) continue;
                // The entries share a date, so place and race number identify the race: place 5,
                // race 11 gives 511.
                int key = e.place * 100 + e.race;
                bool met = false;
                for (std::size_t j = i + 1; j < race.entries.size(); ++j) {
                    VsEntry& o = race.entries[j];
                    if (o.place * 100 + o.race != key || !o.shown) continue;
                    // The later runners of the race are marked now because the last of them would
                    // find no one after it and be hidden. With keys 511, 511, 802 the first marks
                    // itself and the second, the second is then passed over, and the third is
                    // hidden.
                    o.met = 1;
                    met = true;
                }
                if (met) e.met = 1;
                else e.shown = 0;
            }
        }
        // A date with no entry left loses its column too.
        race.shown = 0;
        for (const VsEntry& e : race.entries)
            if (e.shown) race.shown = 1;
    }
}

int CDenmaVsGrid::count_shown() const {
    int n = 0;
    for (const VsRace& r : m_races) n += r.shown ? 1 : 0;
    return n;
}

// The runner columns go into table_ before begin, since columns() answers from it. This first
// begin gives build_races its card; show_races then begins again once the number of dates is
// known.
void CDenmaVsGrid::fill(KDenma* card) {
    table_.assign(runner_columns().begin(), runner_columns().end());
    // begin() stores the card build_races reads.
    begin(card, runner_column_count);
    build_races();
    show_races(card);
}

void CDenmaVsGrid::show_races(KDenma* card) {
    table_.assign(runner_columns().begin(), runner_columns().end());
    int shown = count_shown();
    // Hidden dates do not count towards the limit; count_shown has already left them out.
    int dates = std::min(shown, max_dates);
    if (dates > 0) {
        // Dates sort as column 8 does: by the caption as text.
        table_.push_back(col("", 72, 1));
        begin(card, runner_column_count, shown > max_dates ? 49 - runner_column_count : dates);
    } else {
        begin(card, runner_column_count);
    }
    int n = card ? card->gethorsecount() : 0;
    int c = runner_column_count;
    for (const VsRace& race : m_races) {
        // The second pass below uses this same test and the same counter, so that column c means
        // the same date in both. Change the two together.
        if (!race.shown || c >= runner_column_count + dates) continue;
        char head[32];
        // The date 20240107 becomes "24.1.7": two digits of the year, then month and day without
        // leading zeros.
        std::snprintf(head, sizeof head, "%02d.%d.%d", race.date / 10000 % 100, race.date / 100 % 100, race.date % 100);
        SetItem(0, c, head, "", color_black, color_white, 0, 0, 1);
        // Runners who did not run that day need a cell as well, so the column is filled with empty
        // ones before the entries are put in.
        for (int row = 1; row <= n; ++row) put(row, c, text_cell(""));
        ++c;
    }
    for (int row = 1; row <= n; ++row) put_runner_columns(row);
    c = runner_column_count;
    for (const VsRace& race : m_races) {
        if (!race.shown || c >= runner_column_count + dates) continue;
        for (const VsEntry& e : race.entries) {
            if (!e.shown || e.row < 1 || e.row > n) continue;
            // Any place outside 1-18 (a fall, a scratch, none) shows "(**)".
            bool placed = e.finish >= 1 && e.finish <= 18;
            char cap[96], key[16];
            // Place name 東京, race 11, finish 2 gives "東京11( 2)".
            if (placed) std::snprintf(cap, sizeof cap, "%s%02d(%2d)", e.place_name.c_str(), e.race, e.finish);
            else std::snprintf(cap, sizeof cap, "%s%02d(**)", e.place_name.c_str(), e.race);
            // Two digits each for place, race and finish: place 5, race 11, finish 2 gives
            // "051102", and the same race without a placing gives "051199".
            std::snprintf(key, sizeof key, "%02d%02d%02d", e.place % 100, e.race % 100, placed ? e.finish : 99);
            GridCell g = text_cell(cap);
            g.data = key;
            // First is red, second blue and third green; other cells keep the colour text_cell
            // gave them.
            if (placed && e.finish <= 3) g.text = e.finish == 1 ? color_red : e.finish == 2 ? color_blue : color_green;
            put(e.row, c, g);
        }
        ++c;
    }
    Refresh();
}

// --- the text grids --------------------------------------------------------------------

std::string cut_mb_text(const std::string& text, int n) {
    if (n <= 0) return {};
    const auto room = static_cast<std::size_t>(n);
    std::size_t keep = win::whole_chars(text, room);
    // A double-byte character starting at the last byte is kept whole: the
    // cut may end one byte beyond n.
    if (keep + 1 == room) keep = win::whole_chars(text, room + 1);
    return text.substr(0, keep);
}

CDenmaTextGrid::~CDenmaTextGrid() {
    // The popup was made with this grid as its owner, so it goes while the grid's window still
    // exists.
    popup_.reset();
    destroy();
}

// Makes room for one string per text column and horse, all empty. It reads the card's horse count,
// so begin must have stored the card before this is called.
void CDenmaTextGrid::reset_texts(int columns) {
    texts_.assign(static_cast<std::size_t>(columns), {});
    KDenma* c = card();
    int n = c ? c->gethorsecount() : 0;
    for (auto& t : texts_) t.assign(static_cast<std::size_t>(std::max(n, 0)), {});
}

// d is the horse's index on the card, not a grid row. A column or horse out of range gives an
// empty text, which on_other_click takes as nothing to show.
std::string CDenmaTextGrid::full_text(int col, int d) const {
    int k = col - first_text_;
    if (k < 0 || k >= static_cast<int>(texts_.size())) return {};
    const auto& t = texts_[static_cast<std::size_t>(k)];
    return d >= 0 && d < static_cast<int>(t.size()) ? t[static_cast<std::size_t>(d)] : std::string();
}

// The answer tells whether a popup was really taken away; pre_translate_message swallows Esc on
// the strength of it.
bool CDenmaTextGrid::hide_popup() {
    if (!popup_shown()) return false;
    popup_->show(ui::sw::hide);
    popup_row_ = popup_col_ = -1;
    return true;
}

ui::LResult CDenmaTextGrid::window_proc(ui::Message m, ui::WParam w, ui::LParam l) {
    // The old popup goes before the base class handles the click, since that handling may open a
    // popup for the newly clicked cell.
    if (m == CTfmatrix::WM_GRIDCLICKED && l && reinterpret_cast<const GridClickInfo*>(l)->row >= 0) hide_popup();
    return CDenmaGrid::window_proc(m, w, l);
}

bool CDenmaTextGrid::pre_translate_message(const ui::Msg& m) {
    if (m.message == ui::msg::key_down && m.window == handle()) {
        // Any key takes the popup away; Esc does only that. Enter on a text
        // cell shows it again through the grid's own click.
        if (hide_popup() && m.wparam == ui::vk::escape) return true;
    }
    return CDenmaGrid::pre_translate_message(m);
}

void CDenmaTextGrid::on_kill_focus(ui::Window* next) {
    CDenmaGrid::on_kill_focus(next);
    hide_popup();
}

void CDenmaTextGrid::on_mouse_move(unsigned flags, ui::Point p) {
    CDenmaGrid::on_mouse_move(flags, p);
    if (!popup_shown()) return;
    ui::Rect cell;
    ui::Point screen = client_to_screen(p);
    // GetCellRect answers in screen coordinates, so the pointer is converted before the
    // comparison. A cell that has no rectangle any more, for example after scrolling, takes the
    // popup away too.
    if (!GetCellRect(popup_row_, popup_col_, cell) || !cell.contains(screen)) hide_popup();
}

void CDenmaTextGrid::on_nc_mouse_move(int hit, ui::Point screen) {
    CDenmaGrid::on_nc_mouse_move(hit, screen);
    // The pointer left the grid (or went onto its frame or scroll bars).
    hide_popup();
}

void CDenmaTextGrid::on_other_click(const GridClickInfo& info) {
    if (info.row <= 0 || info.col < first_text_) return;
    // The cell carries the horse's index as its data, written by fill, so the right text is found
    // even when the rows have been sorted into another order.
    int d = std::atoi(info.data ? info.data : "");
    std::string text = full_text(info.col, d);
    if (text.empty()) return;
    // The popup is made at the first click that has a text to show and then reused. If creation
    // fails the object is dropped, and the next click tries again.
    if (!popup_created_) {
        popup_ = std::make_unique<CTextPopupDlg>(this);
        if (!popup_->create_modeless(this)) {
            popup_.reset();
            return;
        }
        popup_created_ = true;
    }
    popup_->set_text(text.c_str());
    // The click is on the current cell (a press moves it there first, Enter
    // acts on it): the popup hangs under it, or over it where the screen
    // ends below, and stays on the screen.
    popup_row_ = GetRow();
    popup_col_ = info.col;
    ui::Rect cell;
    if (GetCellRect(popup_row_, popup_col_, cell)) {
        const ui::Rect r = popup_->window_rect();
        const int screen_w = ui::system_metric(ui::sm::cx_screen), screen_h = ui::system_metric(ui::sm::cy_screen);
        // On a screen 1920 wide, a cell at 1800 with a popup 300 wide gives x = 1620. A popup
        // wider than the screen starts at 0.
        int x = std::max(0, std::min(cell.left, screen_w - r.width()));
        // On a screen 1080 high, a cell from 980 to 1000 with a popup 200 high would end at 1200,
        // so the popup goes above the cell, at 780.
        int y = cell.bottom + r.height() <= screen_h ? cell.bottom : std::max(0, cell.top - r.height());
        popup_->move({x, y, x + r.width(), y + r.height()});
    }
    // Shown without taking the focus: the keys stay with the grid.
    popup_->show(ui::sw::show_na);
}

CDenmaCommentGrid::~CDenmaCommentGrid() { destroy(); }

std::span<const ColumnSpec> CDenmaCommentGrid::columns() const {
    // The table is built at the first call and shared by all grids of this class. The order of its
    // text columns must match the indexes fill uses in texts_.
    static const std::vector<ColumnSpec> t =
        with_runner_columns({col("前走前談話", 200, 0), col("前走コメント", 200, 0), col("前走メモ", 200, 0)});
    return t;
}

void CDenmaCommentGrid::fill(KDenma* card) {
    begin(card, runner_column_count);
    reset_texts(3);
    if (!card) return;
    for (int row = 1; row <= card->gethorsecount(); ++row) {
        int d = row - 1;
        // A runner without a horse record keeps its row, but no cells are put there and its texts
        // stay empty.
        if (!card->horse(d)) continue;
        put_runner_columns(row);
        texts_[0][static_cast<std::size_t>(d)] = card->get_danwa(d);
        void* runs = nullptr;
        int n = card->zen5(d, &runs);
        if (runs && n > 0) {
            // The block starts with the run the 前走 columns describe, so its first record is enough
            // for both the comment and the memo.
            KRaceHorse h(desk_db(), static_cast<_tagRACERHREC*>(runs));
            texts_[1][static_cast<std::size_t>(d)] = h.get_rcomment();
            texts_[2][static_cast<std::size_t>(d)] = h.get_rmemo();
        }
        for (int k = 0; k < 3; ++k) {
            // The cell shows at most about 30 bytes; the whole text stays in texts_ for the popup.
            GridCell g = text_cell(cut_mb_text(texts_[static_cast<std::size_t>(k)][static_cast<std::size_t>(d)], 30), 0);
            g.data = std::to_string(d);
            g.link = 1;
            // texts_[k] goes to column 9 + k, and full_text goes back by subtracting first_text_,
            // so the two numbers must agree.
            put(row, 9 + k, g);
        }
    }
    Refresh();
}

CDenmaMemoGrid::~CDenmaMemoGrid() { destroy(); }

std::span<const ColumnSpec> CDenmaMemoGrid::columns() const {
    static const std::vector<ColumnSpec> t =
        with_runner_columns({col("競走馬", 126, 0), col("騎手", 126, 0), col("厩舎", 126, 0), col("種牡馬", 126, 0)});
    return t;
}

namespace {

// The memo of a code and kind: the text when there is exactly one.
std::string memo_of(const std::string& code, char kind) {
    if (code.empty()) return {};
    void* m = get_memo2code(code.c_str(), kind);
    std::string text;
    // With no memo, or with more than one, the text stays empty.
    if (m && get_rec_size(m) == 1) {
        const char* body = static_cast<const char*>(m) + memo_head_size;
        // The body need not end in a zero byte, so at most 1024 bytes are looked at. The string is
        // a copy and outlives the release below.
        std::string t(body, strnlen(body, 1024));
        while (!t.empty() && t.back() == ' ') t.pop_back();
        text = t;
    }
    release_data(m);
    return text;
}

}  // namespace

void CDenmaMemoGrid::fill(KDenma* card) {
    begin(card, runner_column_count);
    reset_texts(4);
    if (!card) return;
    for (int row = 1; row <= card->gethorsecount(); ++row) {
        int d = row - 1;
        KRaceHorse* h = card->horse(d);
        if (!h) continue;
        put_runner_columns(row);
        auto at = static_cast<std::size_t>(d);
        // The kinds do not follow the order of the columns: horse is '0', jockey '2', stable '3',
        // and the sire in the last column is '1'.
        texts_[0][at] = memo_of(h->code, '0');
        texts_[1][at] = memo_of(h->jockeycode, '2');
        texts_[2][at] = memo_of(h->stablecode, '3');
        // The horse record at hand does not give the sire's code, so it is looked up by the
        // horse's code. It is the 7 bytes at offset 97 of the first record, copied out before the
        // answer is released.
        if (void* s = get_sirecode_uma2code(h->code.c_str())) {
            if (get_rec_size(s) >= 1) texts_[3][at] = memo_of(std::string(static_cast<const char*>(s) + 97, 7), '1');
            release_data(s);
        }
        for (int k = 0; k < 4; ++k) {
            GridCell g = text_cell(cut_mb_text(texts_[static_cast<std::size_t>(k)][at], 20), 0);
            g.data = std::to_string(d);
            g.link = 1;
            put(row, 9 + k, g);
        }
    }
    Refresh();
}

}  // namespace tfdesk
