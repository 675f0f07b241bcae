// The twelve option pages: prediction, marks, search years, career and
// result columns, newspaper sheet, betting accounts, race-day window, end of
// run, update, mail and race card.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "page_ids.h"
#include "pages.h"
#include "templates.h"
#include "tfbase/suite_names.h"
#include "tfprefs/column_options.h"
#include "tfbase/system.h"
#include "tflogic/year.h"
#include "tfwager.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "win/text.h"

namespace tfprefs {

using namespace ui;

namespace {

// The controls are placed by hand within this size: the groups start at x 6 and are 248 wide, and
// the second account box runs from 132 to 254, so a wider control needs a wider page.
constexpr int page_cx = 260, page_cy = 190;

// Looks at no more than room - 1 bytes, so an array without a terminator still gives a bounded
// string.
std::string field(const char* f, std::size_t room) { return std::string(f, strnlen(f, room - 1)); }

// The inverse of field(). The text is cut at room - 1 bytes at the latest, and on a whole
// character, so that a two-byte character is not split in half.
void put_field(char* f, std::size_t room, const std::string& s) {
    std::size_t n = win::whole_chars(s, room - 1);
    std::memcpy(f, s.data(), n);
    // Zeroing the rest gives the terminator and also removes the tail of a longer old text: "ab"
    // written over "abcdef" leaves none of "cdef" behind.
    std::memset(f + n, 0, room - n);
}

// A value other than 0 shows as checked, and saving brings it down to 0 or 1: a stored 5 shows
// checked and is saved as 1. Loading leaves the value itself alone.
void ddx_flag(DataExchange& dx, int id, std::int32_t& value) {
    int v = value ? 1 : 0;
    ddx_check(dx, id, v);
    if (dx.saving()) value = v;
}

// A whole number in an edit within [lo, hi].
void ddx_number(DataExchange& dx, int id, std::int32_t& value, int lo, int hi) {
    // The exchange works on a copy. The member changes only after both the reading and the range
    // check have passed, so a rejected entry leaves the former number in place.
    int v = value;
    ddx_text(dx, id, v);
    if (dx.failed()) return;
    ddv_min_max_int(dx, v, lo, hi);
    if (!dx.failed() && dx.saving()) value = v;
}

// The same for an edit that its check box may switch off: a switched-off
// edit cannot be corrected, so it is not read and keeps its value.
void ddx_number_if(DataExchange& dx, int id, std::int32_t& value, int lo, int hi, bool on) {
    // Only saving is skipped. Loading still fills the edit, so the kept number is visible while
    // the edit is switched off.
    if (dx.saving() && !on) return;
    ddx_number(dx, id, value, lo, hi);
}

// For texts kept in a fixed array of room bytes. max_bytes has to stay below room, or put_field()
// would cut a text that had passed the check; the callers use 1023 of 1024 and 32 of 128.
void ddx_field(DataExchange& dx, int id, char* f, std::size_t room, int max_bytes) {
    std::string s = field(f, room);
    ddx_text(dx, id, s);
    if (dx.failed()) return;
    ddv_max_chars(dx, s, max_bytes);
    if (!dx.failed() && dx.saving()) put_field(f, room, s);
}

// The same steps as ddx_field() for a std::string, which has no array size to respect; max_bytes
// is the only limit.
void ddx_string(DataExchange& dx, int id, std::string& value, int max_bytes) {
    std::string s = value;
    ddx_text(dx, id, s);
    if (dx.failed()) return;
    ddv_max_chars(dx, s, max_bytes);
    if (!dx.failed() && dx.saving()) value = s;
}

// An id without a control on the page is passed over.
void enable_ids(Dialog& d, std::initializer_list<int> ids, bool on) {
    for (int id : ids)
        if (Window* w = d.item(id)) w->enable(on);
}

// Reads the button on the screen, not the page's member, so the answer is right even between a
// click and the next exchange. A missing button counts as unchecked.
bool checked(const Dialog& d, int id) { return d.button(id) && d.button(id)->check() != 0; }

// ---- 予想 ----

const char* const buy_texts[9] = {"馬連",   "枠連",   "ワイド（馬連で予想）", "単勝", "複勝（単勝で予想）",
                                  "馬単",   "３連複", "ワイド２・３着（馬連で予想）", "３連単"};
// One id for each text in buy_texts, in the same order. The ids do not simply count up: the third
// button is 1003 and the fourth 1002, so code that walks the buttons has to use this table.
const int buy_ids[9] = {1000, 1001, 1003, 1002, 1004, 1005, 1006, 1007, 1008};

// The first five kinds stand in the left column, the other four in the right. For i = 6 the button
// goes to x 132 and y 18 + (6 - 5) * 16 = 34. Only the first button opens the radio group.
std::vector<ControlTemplate> prediction_controls() {
    using namespace tpl;
    std::vector<ControlTemplate> c = {group("回収率計算の買い方", 6, 4, 248, 100)};
    for (int i = 0; i < 9; ++i)
        c.push_back(radio(buy_ids[i], buy_texts[i], i < 5 ? 14 : 132, 18 + (i < 5 ? i : i - 5) * 16, 118, i == 0));
    c.push_back(check(IDC_NO_CHIHO, "中央競馬開催以外のレースは予想で使用しない", 14, 114, 236));
    // Starting a new group here ends the run of radio buttons, so the check boxes do not belong to
    // it.
    c.back().style |= ws::group;
    c.push_back(check(IDC_APPLY_FILTER, "回収率計算でフィルターを使用する", 14, 130, 236));
    return c;
}
const DialogTemplate& prediction_tpl =
    prefs_template(IDD_PREDICTION, "予想", page_cx, page_cy, prediction_controls());

// Like the other pages, this one edits its own copies: load() takes them from the options,
// do_data_exchange() moves them to and from the controls, and store() hands them back. Until
// store() runs, the options are untouched by what is chosen here.
class CTicTypeDlg : public OptionPage {
public:
    CTicTypeDlg() : OptionPage(prediction_tpl) {}
    // The window has to go while the object is still of this class. Once the base destructor runs,
    // virtual calls no longer reach the overrides here. The other pages do the same.
    ~CTicTypeDlg() override { destroy(); }
    void load(const COptionProperty& o) override {
        buy_ = o.m_buyB, no_chiho_ = o.m_noUseChiho, filter_ = o.m_applyFilter;
        // Batch mode is only looked at, to decide whether the buttons work; store() does not write
        // it back.
        batch_ = o.m_batchMode != 0;
    }
    void store(COptionProperty& o) const override {
        o.m_buyB = buy_, o.m_noUseChiho = no_chiho_, o.m_applyFilter = filter_;
    }

protected:
    bool on_init_dialog() override {
        OptionPage::on_init_dialog();
        // The batch predictor bets by its own choice of kinds.
        for (int id : buy_ids) enable_ids(*this, {id}, !batch_);
        return true;
    }
    void do_data_exchange(DataExchange& dx) override {
        int v = buy_;
        ddx_radio(dx, IDC_BUY_FIRST, v);
        // A negative v means that no button is chosen; the former kind then stays.
        if (dx.saving() && v >= 0) buy_ = v;
        ddx_flag(dx, IDC_NO_CHIHO, no_chiho_);
        ddx_flag(dx, IDC_APPLY_FILTER, filter_);
    }

private:
    std::int32_t buy_ = 0, no_chiho_ = 0, filter_ = 0;
    bool batch_ = false;
};

// ---- 予想印 ----

constexpr int mark_count = 28;
// Each set is five marks of two bytes, 10 bytes in all, for ranks 1 to 5. The order is that of the
// three radio buttons, since the index is used as the button number.
const char* const mark_sets[3] = {"◎○▲△×", "◎○▲△△", "◎○×△△"};
// The index is shared with extra_names, which fills the list, so both tables must keep the same
// order. Entry 0 is two spaces: as wide as a mark, but blank.
const char* const extra_marks[8] = {"  ", "×", "注", "？", "☆", "★", "※", "♪"};
const char* const extra_names[8] = {"なし", "×", "注", "？", "☆", "★", "※", "♪"};

std::vector<ControlTemplate> marks_controls() {
    using namespace tpl;
    return {group("１位～５位", 6, 4, 248, 66),
            radio(IDC_MARK_SET, "１位=◎  ２位=○  ３位=▲  ４位=△  ５位=×", 14, 18, 230, true),
            radio(IDC_MARK_SET + 1, "１位=◎  ２位=○  ３位=▲  ４位=△  ５位=△", 14, 34, 230),
            radio(IDC_MARK_SET + 2, "１位=◎  ２位=○  ３位=×  ４位=△  ５位=△", 14, 50, 230),
            group("６位以下", 6, 76, 248, 40),
            check(IDC_MARK_OTHER, "その他", 14, 93, 44),
            text("６位から", 60, 94, 36),
            combo(IDC_MARK_UPTO, 98, 92, 28),
            text("位まで", 129, 94, 28),
            combo(IDC_MARK_EXTRA, 160, 92, 44),
            text("を付ける", 207, 94, 40)};
}
const DialogTemplate& marks_tpl = prefs_template(IDD_MARKS, "予想印", page_cx, page_cy, marks_controls());

// The options hold one string of marks, two bytes for each rank, with rank r at byte 2 * (r - 1).
// load() works out from it which choices on the page would have produced it, and write_marks()
// builds it anew from the choices when the page is saved.
class CExMarkPage : public OptionPage {
public:
    CExMarkPage() : OptionPage(marks_tpl) {}
    ~CExMarkPage() override { destroy(); }
    void load(const COptionProperty& o) override {
        std::memcpy(marks_, o.m_exMark, sizeof marks_);
        set_ = 0;
        // If the first five marks match none of the sets, the first set is shown, and the next
        // saving exchange writes that set over them.
        for (int s = 0; s < 3; ++s)
            if (std::memcmp(marks_, mark_sets[s], 10) == 0) set_ = s;
        extra_ = 0;
        // Byte 10 is the mark of rank 6, which decides the extra mark. The search starts at 1, so
        // a blank or unknown mark there leaves extra_ at 0 and the box unchecked.
        for (int e = 1; e < 8; ++e)
            if (std::memcmp(marks_ + 10, extra_marks[e], 2) == 0) extra_ = e;
        other_ = extra_ != 0 ? 1 : 0;
        // Counts how many ranks from 6 on carry the same mark, up to rank 9, the last the list
        // offers. With the mark at ranks 6, 7 and 8, run is 3 and upto_ becomes 2, the entry "8".
        int run = 0;
        while (extra_ && run < 4 && std::memcmp(marks_ + 10 + 2 * run, extra_marks[extra_], 2) == 0) ++run;
        upto_ = run > 0 ? run - 1 : 0;
    }
    // Copies the whole array, so bytes that the page does not edit go back as they came.
    void store(COptionProperty& o) const override { std::memcpy(o.m_exMark, marks_, sizeof marks_); }

protected:
    bool on_init_dialog() override {
        // The lists are filled before the base class sets the page up, because an entry can be
        // selected only once it exists. Index 0 is rank 6, index 3 is rank 9.
        fill_numbers(combo(IDC_MARK_UPTO), 6, 9);
        ComboBox* c = combo(IDC_MARK_EXTRA);
        for (const char* n : extra_names) c->add_string(n);
        OptionPage::on_init_dialog();
        // Comes after the base class call, since it goes by the state of the box on the screen.
        update_states();
        return true;
    }
    void do_data_exchange(DataExchange& dx) override {
        int set = set_;
        ddx_radio(dx, IDC_MARK_SET, set);
        ddx_check(dx, IDC_MARK_OTHER, other_);
        ddx_cb_index(dx, IDC_MARK_UPTO, upto_);
        ddx_cb_index(dx, IDC_MARK_EXTRA, extra_);
        // Merely showing the page leaves marks_ as loaded; only saving rebuilds it.
        if (!dx.saving()) return;
        // Without a chosen button set is negative and would be a bad index into mark_sets, so the
        // former set stays.
        if (set >= 0) set_ = set;
        write_marks();
    }
    bool on_command(int id, int code, Handle control) override {
        if (code == bn::clicked && ((id >= IDC_MARK_SET && id <= IDC_MARK_SET + 2) || id == IDC_MARK_OTHER)) {
            // The choices are taken over first, so that marks_ matches the click; after that the
            // lists are switched on or off.
            update_data(true);
            update_states();
            return true;
        }
        return OptionPage::on_command(id, code, control);
    }

private:
    void write_marks() {
        std::memcpy(marks_, mark_sets[set_], 10);
        if (!other_) extra_ = 0;
        // The last rank that gets the extra mark. With the box checked and upto_ at 2 it is 6 + 2
        // = 8; unchecked it is 5, so the loop below blanks everything from rank 6. The clamp turns
        // a list without a selection (-1) into rank 6.
        int last = other_ ? 6 + std::clamp(upto_, 0, 3) : 5;
        // Ranks beyond last get two spaces, which removes marks left by an earlier, longer choice.
        // Rank 28 ends at byte 56; the bytes after it stay as loaded.
        for (int rank = 6; rank <= mark_count; ++rank)
            std::memcpy(marks_ + 2 * (rank - 1), rank <= last ? extra_marks[std::clamp(extra_, 0, 7)] : "  ", 2);
    }
    void update_states() {
        bool on = checked(*this, IDC_MARK_OTHER);
        enable_ids(*this, {IDC_MARK_UPTO, IDC_MARK_EXTRA}, on);
        // A switched-off list shows entry 0, "なし", in keeping with write_marks(), which sets
        // extra_ to 0 when the box is unchecked.
        if (!on) combo(IDC_MARK_EXTRA)->set_cur_sel(0);
    }
    char marks_[257] = {};
    int set_ = 0, other_ = 0, upto_ = 0, extra_ = 0;
};

// ---- 検索期間 ----

const int year_ids[4] = {IDC_YEAR_HORSE, IDC_YEAR_SIRE, IDC_YEAR_JOCKEY, IDC_YEAR_STABLE};

std::vector<ControlTemplate> years_controls() {
    using namespace tpl;
    std::vector<ControlTemplate> c = {text("検索の対象とする最初の年を選んでください。", 10, 8, 240)};
    static const char* const names[4] = {"競走馬", "種牡馬", "騎手", "厩舎"};
    for (int i = 0; i < 4; ++i) {
        c.push_back(text(names[i], 14, 30 + i * 20, 40));
        c.push_back(combo(year_ids[i], 58, 28 + i * 20, 48));
        c.push_back(text("年から検索", 110, 30 + i * 20, 60));
    }
    return c;
}
const DialogTemplate& years_tpl = prefs_template(IDD_YEARS, "検索期間", page_cx, page_cy, years_controls());

// This page has no data exchange. The lists are set from years_ when the window is set up, and
// on_command() writes each new selection straight into years_.
class CSSYear : public OptionPage {
public:
    CSSYear() : OptionPage(years_tpl) {}
    ~CSSYear() override { destroy(); }
    void load(const COptionProperty& o) override { std::memcpy(years_, o.m_ssYear, sizeof years_); }
    void store(COptionProperty& o) const override { std::memcpy(o.m_ssYear, years_, sizeof years_); }

protected:
    bool on_init_dialog() override {
        first_ = get_1st_year();
        last_ = get_last_year();
        for (int i = 0; i < 4; ++i) {
            ComboBox* c = combo(year_ids[i]);
            // The years run from the newest down, so a year's index is last_ minus the year: with
            // 2024 as the last year, 2020 is entry 4. Without a usable range the lists stay empty.
            if (first_ > 0 && last_ >= first_)
                for (int y = last_; y >= first_; --y) c->add_string(std::to_string(y));
            int index = last_ - years_[i];
            // A stored year outside the list shows as no selection. It is kept and stored again
            // unless the user picks another.
            c->set_cur_sel(first_ > 0 && index >= 0 && index < c->count() ? index : -1);
        }
        return true;
    }
    bool on_command(int id, int code, Handle control) override {
        for (int i = 0; i < 4; ++i)
            if (id == year_ids[i] && code == cbn::sel_change) {
                int index = combo(id)->cur_sel();
                // Undoes the index made in on_init_dialog(): entry 4 with 2024 as the last year
                // gives 2020. This holds only while the lists run downwards from last_.
                if (index >= 0) years_[i] = last_ - index;
                return true;
            }
        return OptionPage::on_command(id, code, control);
    }

private:
    std::int32_t years_[4] = {};
    int first_ = 0, last_ = 0;
};

// ---- 戦歴表示, 成績表示 ----



std::vector<ControlTemplate> column_controls(std::span<const ColumnChoice> choices, int hidden) {
    using namespace tpl;
    // Nine boxes to a column, placed by the position of the choice and not by its order in the
    // table. Position 10 goes to column 1, row 1: x 14 + 80 = 94, y 18 + 16 = 34.
    std::vector<ControlTemplate> c = {group("表示する項目", 6, 4, 248, 170)};
    for (const ColumnChoice& k : choices) {
        const int i = k.position;
        ControlTemplate t = check(IDC_COLUMN_FIRST + i, k.text, 14 + (i / 9) * 80, 18 + (i % 9) * 16, 78);
        // The winner's name column has no choice: it is never shown.
        if (i == hidden) t.style &= ~ws::visible;
        // A hidden box still goes into the template, so the exchange finds a control at that
        // position too.
        c.push_back(t);
    }
    return c;
}
const DialogTemplate& career_tpl =
    prefs_template(IDD_CAREER, "戦歴表示", page_cx, page_cy, column_controls(career_choices, career_hidden_choice));
// The -1 matches no position, so this page hides no box.
const DialogTemplate& results_tpl =
    prefs_template(IDD_RESULTS, "成績表示", page_cx, page_cy, column_controls(result_choices, -1));

// One page for two sets of columns: member_ names the 30-character array in the options that
// load() and store() work on. Only the first used_ characters have a box, so used_ must not exceed
// 30; the rest pass through unchanged.
class CColumnPage : public OptionPage {
public:
    CColumnPage(const DialogTemplate& t, char (COptionProperty::*member)[30], int used)
        : OptionPage(t), member_(member), used_(used) {}
    ~CColumnPage() override { destroy(); }
    void load(const COptionProperty& o) override { std::memcpy(cols_, o.*member_, 30); }
    void store(COptionProperty& o) const override { std::memcpy(o.*member_, cols_, 30); }

protected:
    void do_data_exchange(DataExchange& dx) override {
        for (int i = 0; i < used_; ++i) {
            // Only the character '1' counts as on. Anything else shows as unchecked and is saved
            // as '0'.
            int v = cols_[i] == '1' ? 1 : 0;
            ddx_check(dx, IDC_COLUMN_FIRST + i, v);
            if (dx.saving()) cols_[i] = static_cast<char>('0' + v);
        }
    }

private:
    char (COptionProperty::*member_)[30];
    int used_;
    char cols_[30] = {};
};

class CHistoryPage : public CColumnPage {
public:
    CHistoryPage() : CColumnPage(career_tpl, &COptionProperty::m_hvOption, career_choice_count) {}
    // The base destructor calls destroy() as well, so the call has to bear being made twice.
    ~CHistoryPage() override { destroy(); }
    void store(COptionProperty& o) const override {
        CColumnPage::store(o);
        // Has to follow the base class copy, which would otherwise bring back whatever the loaded
        // options held for this column.
        o.m_hvOption[career_hidden_choice] = '0';
    }
};

class CRaceView : public CColumnPage {
public:
    CRaceView() : CColumnPage(results_tpl, &COptionProperty::m_rvOption, result_choice_count) {}
    ~CRaceView() override { destroy(); }
};

// ---- 新聞印刷 ----

const DialogTemplate& newspaper_tpl = prefs_template(
    IDD_NEWSPAPER, "新聞印刷", page_cx, page_cy,
    {tpl::text("印刷の向き", 14, 12, 60), tpl::combo(IDC_SHEET_DIRECTION, 80, 10, 60),
     tpl::text("印刷の色", 14, 30, 60), tpl::combo(IDC_SHEET_COLOR, 80, 28, 60),
     tpl::text("休養とする間隔", 14, 50, 62), tpl::edit(IDC_SHEET_INTERVAL, 80, 48, 40, es::number),
     tpl::text("日以上", 124, 50, 40), tpl::text("下端の余白", 14, 68, 62),
     tpl::edit(IDC_SHEET_MARGIN, 80, 66, 40, es::number), tpl::text("mm", 124, 68, 20),
     tpl::check(IDC_SHEET_PRINT_FIRST, "馬柱を印刷する。", 14, 90, 236),
     tpl::check(IDC_SHEET_PRINT_FIRST + 1, "オッズを印刷する。", 14, 106, 236),
     tpl::check(IDC_SHEET_PRINT_FIRST + 2, "調教・コメントを印刷する。", 14, 122, 236),
     tpl::check(IDC_SHEET_PRINT_FIRST + 3, "PATオッズ使用時、３連複全オッズを印刷する。", 14, 138, 236)});

// The eight settings sit in one array: two list choices, two numbers, then four flags. load(),
// store() and the exchange rely on the same order, and v_[4] to v_[7] belong to the four print
// boxes by their offset from the first.
class CTfsheetOptDlg : public OptionPage {
public:
    CTfsheetOptDlg() : OptionPage(newspaper_tpl) {}
    ~CTfsheetOptDlg() override { destroy(); }
    void load(const COptionProperty& o) override {
        v_[0] = o.m_sheetDirection, v_[1] = o.m_sheetColorMode, v_[2] = o.m_sheetInterval, v_[3] = o.m_sheetMargin;
        v_[4] = o.m_sheetPrintBC, v_[5] = o.m_sheetPrintOdds, v_[6] = o.m_sheetPrintCmt, v_[7] = o.m_sheetPrintOdds3rf;
    }
    void store(COptionProperty& o) const override {
        o.m_sheetDirection = v_[0], o.m_sheetColorMode = v_[1], o.m_sheetInterval = v_[2], o.m_sheetMargin = v_[3];
        o.m_sheetPrintBC = v_[4], o.m_sheetPrintOdds = v_[5], o.m_sheetPrintCmt = v_[6], o.m_sheetPrintOdds3rf = v_[7];
    }

protected:
    bool on_init_dialog() override {
        // The place in the list stands for the stored value, so the texts cannot be reordered
        // without changing what existing options mean.
        fill_texts(combo(IDC_SHEET_DIRECTION), {"横組み", "縦組み"});
        fill_texts(combo(IDC_SHEET_COLOR), {"白黒", "カラー"});
        return OptionPage::on_init_dialog();
    }
    void do_data_exchange(DataExchange& dx) override {
        ddx_combo_number(dx, IDC_SHEET_DIRECTION, v_[0]);
        ddx_combo_number(dx, IDC_SHEET_COLOR, v_[1]);
        ddx_number(dx, IDC_SHEET_INTERVAL, v_[2], 1, 32767);
        // Stops at the first bad entry, so the controls after it are not read. What was read
        // before it is already in v_; a failed exchange can therefore leave the page partly
        // updated.
        if (dx.failed()) return;
        ddx_number(dx, IDC_SHEET_MARGIN, v_[3], 0, 1000);
        if (dx.failed()) return;
        for (int i = 0; i < 4; ++i) ddx_flag(dx, IDC_SHEET_PRINT_FIRST + i, v_[4 + i]);
    }

private:
    std::int32_t v_[8] = {};
};

// ---- TFWAGER ----

std::vector<ControlTemplate> accounts_controls() {
    using namespace tpl;
    std::vector<ControlTemplate> c;
    // One row of ids per account, in the order of the labels below. do_data_exchange() repeats
    // this table and depends on the same order.
    const int ids[2][4] = {{IDC_INETID1, IDC_PATUSER1, IDC_PATPASS1, IDC_PARS1},
                           {IDC_INETID2, IDC_PATUSER2, IDC_PATPASS2, IDC_PARS2}};
    static const char* const labels[4] = {"INET-ID", "加入者番号", "暗証番号", "P-ARS番号"};
    for (int a = 0; a < 2; ++a) {
        // The second box starts 126 further right: 6 + 126 = 132.
        int x = 6 + a * 126;
        c.push_back(group(a == 0 ? "口座１" : "口座２", x, 4, 122, 82));
        for (int r = 0; r < 4; ++r) {
            c.push_back(text(labels[r], x + 6, 20 + r * 16, 44));
            // PINs and P-ARS numbers never show.
            c.push_back(edit(ids[a][r], x + 52, 18 + r * 16, 62, r >= 2 ? es::password : 0));
        }
    }
    // These settings exist once for both accounts, so they follow outside the two boxes.
    for (const ControlTemplate& t :
         {text("使用する口座", 14, 98, 60), combo(IDC_ACCOUNT_IN_USE, 80, 96, 30),
          text("キャッシュ保存日数", 14, 118, 72), edit(IDC_CACHE_DAYS, 92, 116, 56, es::number),
          spin(IDC_CACHE_SPIN, 138, 116), text("日", 152, 118, 12),
          button(IDC_CLEAR_CACHE, "ファイルの削除", 176, 114, 72), text("データ取得間隔", 14, 138, 72),
          edit(IDC_WAIT, 92, 136, 56, es::number), spin(IDC_WAIT_SPIN, 138, 136), text("ミリ秒", 152, 138, 30),
          text("レース間の取得間隔", 14, 158, 72), edit(IDC_RACE_WAIT, 92, 156, 56, es::number),
          spin(IDC_RACE_WAIT_SPIN, 138, 156), text("ミリ秒", 152, 158, 30)})
        c.push_back(t);
    return c;
}
const DialogTemplate& accounts_tpl = prefs_template(IDD_ACCOUNTS, "TFWAGER", page_cx, page_cy, accounts_controls());

// The secrets this page asks for. The POP3 password is not among them; the mail page fetches that
// one itself.
constexpr unsigned account_secrets = COptionProperty::secret_pin1 | COptionProperty::secret_pin2 |
                                     COptionProperty::secret_pars1 | COptionProperty::secret_pars2;

// Besides its copies this page keeps a reference to the options, because the secrets are fetched
// through them only when the window is set up. The options must outlive the page.
class CTfwagerInfo : public OptionPage {
public:
    explicit CTfwagerInfo(COptionProperty& opt) : OptionPage(accounts_tpl), opt_(opt) {}
    ~CTfwagerInfo() override {
        // The PINs and P-ARS numbers are overwritten with zero bytes at their present length
        // before the strings give up their memory.
        for (auto* list : {pass_, pars_})
            for (int a = 0; a < 2; ++a) list[a].assign(list[a].size(), '\0');
        destroy();
    }
    void load(const COptionProperty& o) override {
        for (int a = 0; a < 2; ++a) {
            user_[a] = o.m_patUserList[a], pass_[a] = o.m_patPassList[a];
            inet_[a] = o.m_inetIdList[a], pars_[a] = o.m_parsList[a];
        }
        in_use_ = o.m_usePatInfoNo, cache_ = o.m_cacheDay, wait_ = o.m_goWaitTime, race_wait_ = o.m_goWaitTimeRace;
    }
    void store(COptionProperty& o) const override {
        for (int a = 0; a < 2; ++a) {
            o.m_patUserList[a] = user_[a], o.m_patPassList[a] = pass_[a];
            o.m_inetIdList[a] = inet_[a], o.m_parsList[a] = pars_[a];
        }
        o.m_usePatInfoNo = in_use_, o.m_cacheDay = cache_, o.m_goWaitTime = wait_, o.m_goWaitTimeRace = race_wait_;
    }

protected:
    bool on_init_dialog() override {
        // The stored PINs and P-ARS numbers come from the keyring now.
        unsigned want = opt_.StoredSecrets() & account_secrets;
        // With nothing stored among the wanted secrets, the loading step is skipped, and the page
        // keeps what load() copied.
        if (want) {
            opt_.LoadSecrets(parent(), want);
            for (int a = 0; a < 2; ++a) {
                // Copies only what was asked for, so the other values from load() stay. The shift
                // expects the bit of the second account to lie directly above that of the first:
                // for a = 1, secret_pin1 << 1 has to be secret_pin2.
                if (want & (COptionProperty::secret_pin1 << a)) pass_[a] = opt_.m_patPassList[a];
                if (want & (COptionProperty::secret_pars1 << a)) pars_[a] = opt_.m_parsList[a];
            }
        }
        fill_texts(combo(IDC_ACCOUNT_IN_USE), {"１", "２"});
        // The ranges repeat the limits in do_data_exchange(). If they differ, the arrows can reach
        // a number that the page then rejects.
        spin(IDC_CACHE_SPIN)->set_range(0, INT_MAX);
        spin(IDC_WAIT_SPIN)->set_range(0, 99999);
        spin(IDC_RACE_WAIT_SPIN)->set_range(0, 99999);
        OptionPage::on_init_dialog();
        // Set from the same members as the edits, so that the arrows go on from the number shown.
        spin(IDC_CACHE_SPIN)->set_pos(cache_);
        spin(IDC_WAIT_SPIN)->set_pos(wait_);
        spin(IDC_RACE_WAIT_SPIN)->set_pos(race_wait_);
        return true;
    }
    void do_data_exchange(DataExchange& dx) override {
        const int ids[2][4] = {{IDC_INETID1, IDC_PATUSER1, IDC_PATPASS1, IDC_PARS1},
                               {IDC_INETID2, IDC_PATUSER2, IDC_PATPASS2, IDC_PARS2}};
        for (int a = 0; a < 2; ++a) {
            // The pointers follow the order of ids and limits: INET-ID, subscriber number, PIN,
            // P-ARS number. The limits are 8, 8, 4 and 4 bytes, and a change to one table has to
            // be made in all three.
            std::string* values[4] = {&inet_[a], &user_[a], &pass_[a], &pars_[a]};
            const int limits[4] = {8, 8, 4, 4};
            for (int r = 0; r < 4; ++r) {
                ddx_string(dx, ids[a][r], *values[r], limits[r]);
                if (dx.failed()) return;
            }
        }
        ddx_combo_number(dx, IDC_ACCOUNT_IN_USE, in_use_);
        ddx_number(dx, IDC_CACHE_DAYS, cache_, 0, INT_MAX);
        if (dx.failed()) return;
        ddx_number(dx, IDC_WAIT, wait_, 0, 99999);
        if (dx.failed()) return;
        ddx_number(dx, IDC_RACE_WAIT, race_wait_, 0, 99999);
    }
    bool on_command(int id, int code, Handle control) override {
        if (id == IDC_CLEAR_CACHE && code == bn::clicked) {
            // At once, whether the sheet ends with OK or not.
            TFWAGER_ClearCache(-1);
            return true;
        }
        return OptionPage::on_command(id, code, control);
    }

private:
    COptionProperty& opt_;
    std::string user_[2], pass_[2], inet_[2], pars_[2];
    std::int32_t in_use_ = 0, cache_ = 2, wait_ = 0, race_wait_ = 0;
};

// ---- the race-day window ----

const DialogTemplate& today_tpl = prefs_template(
    IDD_TODAY, today_window_name, page_cx, page_cy,
    {tpl::check(IDC_EXEC_TODAY, std::string(today_window_name) + "を別プロセス（" + today_program_name + "）で起動。", 14,
                14, 236),
     tpl::edit(IDC_TODAY_INTERVAL, 28, 32, 36, es::number), tpl::text("分置きに自動更新。", 68, 34, 120),
     tpl::check(IDC_TODAY_ODDS, std::string(today_window_name) + "で取得したオッズも自動更新。", 28, 50, 220),
     tpl::text("※次回起動時から有効。", 14, 74, 200)});

// The interval and the odds box apply only while the separate process is not chosen, so checking
// the first box switches both off.
class CToday : public OptionPage {
public:
    CToday() : OptionPage(today_tpl) {}
    ~CToday() override { destroy(); }
    void load(const COptionProperty& o) override {
        exec_ = o.m_execToday, odds_ = o.m_todayUpdateOdds, interval_ = o.m_todayUpdateInterval;
    }
    void store(COptionProperty& o) const override {
        o.m_execToday = exec_, o.m_todayUpdateOdds = odds_, o.m_todayUpdateInterval = interval_;
    }

protected:
    bool on_init_dialog() override {
        OptionPage::on_init_dialog();
        update_states();
        return true;
    }
    void do_data_exchange(DataExchange& dx) override {
        ddx_flag(dx, IDC_EXEC_TODAY, exec_);
        // The first box has to be read before this line, because its new state decides whether the
        // edit counts. When it is checked, the interval is not read and keeps its former value.
        ddx_number_if(dx, IDC_TODAY_INTERVAL, interval_, 0, 1440, !exec_);
        if (dx.failed()) return;
        ddx_flag(dx, IDC_TODAY_ODDS, odds_);
    }
    bool on_command(int id, int code, Handle control) override {
        if (id == IDC_EXEC_TODAY && code == bn::clicked) {
            update_states();
            return true;
        }
        return OptionPage::on_command(id, code, control);
    }

private:
    // The sense is reversed here: a checked box disables the other two controls.
    void update_states() { enable_ids(*this, {IDC_TODAY_INTERVAL, IDC_TODAY_ODDS}, !checked(*this, IDC_EXEC_TODAY)); }
    std::int32_t exec_ = 0, odds_ = 0, interval_ = 0;
};

// ---- 終了 ----

const DialogTemplate& end_tpl = prefs_template(
    IDD_END, "終了", page_cx, page_cy,
    {tpl::check(IDC_APPEND, "処理終了後ｱﾌﾟﾘｹｰｼｮﾝを自動終了", 14, 14, 236),
     tpl::text("処理終了後、Windowsを次の状態にする。", 14, 36, 236), tpl::combo(IDC_WIN_END, 28, 50, 100)});

class CEndOptPage : public OptionPage {
public:
    CEndOptPage() : OptionPage(end_tpl) {}
    ~CEndOptPage() override { destroy(); }
    void load(const COptionProperty& o) override { append_ = o.m_append, win_end_ = o.m_winEnd; }
    void store(COptionProperty& o) const override { o.m_append = append_, o.m_winEnd = win_end_; }

protected:
    bool on_init_dialog() override {
        // The index is the action tfbase win_shutdown takes.
        fill_texts(combo(IDC_WIN_END), {"なにもしない", "スタンバイ", "休止状態"});
        // The fourth entry, index 3, is there only when this bit is set. Otherwise a stored 3
        // finds no entry, shows as no selection and is kept by ddx_combo_number() until the user
        // picks another.
        if (check_win_version() & 0x20) combo(IDC_WIN_END)->add_string("終了");
        return OptionPage::on_init_dialog();
    }
    void do_data_exchange(DataExchange& dx) override {
        ddx_flag(dx, IDC_APPEND, append_);
        ddx_combo_number(dx, IDC_WIN_END, win_end_);
    }

private:
    std::int32_t append_ = 0, win_end_ = 0;
};

// ---- ｱｯﾌﾟﾃﾞｰﾄ ----

const DialogTemplate& update_tpl = prefs_template(
    IDD_UPDATE, "ｱｯﾌﾟﾃﾞｰﾄ", page_cx, page_cy,
    {tpl::group("起動時の動作", 6, 4, 248, 66),
     tpl::radio(IDC_UPDATE_FIRST, "起動時に更新をチェックする", 14, 18, 200, true),
     tpl::radio(IDC_UPDATE_RUN, "起動時にアップデートする", 14, 34, 200),
     tpl::radio(IDC_UPDATE_FIRST + 2, "なにもしない", 14, 50, 200)});

class CZqciOpt : public OptionPage {
public:
    CZqciOpt() : OptionPage(update_tpl) {}
    ~CZqciOpt() override { destroy(); }
    void load(const COptionProperty& o) override { update_ = o.m_update; }
    void store(COptionProperty& o) const override { o.m_update = update_; }

protected:
    bool on_init_dialog() override {
        OptionPage::on_init_dialog();
        // No downloaded updater is ever run; the program only tells.
        enable_ids(*this, {IDC_UPDATE_RUN}, false);
        return true;
    }
    void do_data_exchange(DataExchange& dx) override {
        int v = update_;
        ddx_radio(dx, IDC_UPDATE_FIRST, v);
        // Button 1 is the disabled one, so its number is not taken from the page. A 1 that is
        // already stored stays until another button is chosen; a negative v, for no choice,
        // changes nothing either.
        if (dx.saving() && v >= 0 && v != 1) update_ = v;
    }

private:
    std::int32_t update_ = 0;
};

// ---- ﾒｰﾙ送信 ----

const DialogTemplate& mail_tpl = prefs_template(
    IDD_MAIL, "ﾒｰﾙ送信", page_cx, page_cy,
    {tpl::text("送信先(&A):", 10, 10, 56), tpl::edit(IDC_MAIL_TO, 72, 8, 178),
     tpl::text("送信元(&F):", 10, 26, 56), tpl::edit(IDC_MAIL_FROM, 72, 24, 178),
     tpl::text("SMTPサーバ名(&N)", 10, 42, 60), tpl::edit(IDC_SMTP_SERVER, 72, 40, 178),
     tpl::check(IDC_PB_SMTP, "POP before SMTPを使用(&P)", 10, 60, 140), tpl::text("受信後", 22, 77, 26),
     tpl::edit(IDC_PBS_WAIT, 50, 75, 36, es::number), tpl::text("ﾐﾘ秒待つ", 90, 77, 40),
     tpl::text("ﾕｰｻﾞID:", 138, 77, 36), tpl::edit(IDC_POP3_USER, 176, 75, 74),
     tpl::text("ﾊﾟｽﾜｰﾄﾞ:", 138, 93, 36), tpl::edit(IDC_POP3_PASSWORD, 176, 91, 74, es::password),
     tpl::check(IDC_ADD_SUBJECT, "メールに件名を付加(&K)", 10, 112, 200),
     tpl::check(IDC_SPLIT, "設定値以上のメールは自動的に分割(&B)", 10, 128, 160),
     tpl::edit(IDC_SPLIT_BYTES, 172, 126, 44, es::number), tpl::text("バイト以上", 218, 128, 40),
     tpl::check(IDC_END_OF_SEND, "上記のメールアドレスに予想終了後結果を送信(&S)", 10, 146, 240),
     tpl::check(IDC_RES_DETAIL, "結果の作成に詳細形式を使用(&X)", 10, 162, 200),
     tpl::check(IDC_POP3_PLAIN, "暗号化に対応しないPOP3サーバにもパスワードを送る(&T)", 10, 176, 240)});

// load() and store() copy this many bytes in one go, so the sizes must match those of the arrays
// in COptionProperty.
constexpr std::size_t mail_room = 1024, pop3_room = 128;

// Keeps its texts in fixed arrays like those of the options and copies them whole. Like the
// accounts page it holds a reference to the options, for fetching the POP3 password when the
// window is set up.
class CMail : public OptionPage {
public:
    explicit CMail(COptionProperty& opt) : OptionPage(mail_tpl), opt_(opt) {}
    ~CMail() override {
        // Overwrites the page's own copy of the password; the one in the options is not touched
        // here.
        std::memset(pop3_pass_, 0, sizeof pop3_pass_);
        destroy();
    }
    void load(const COptionProperty& o) override {
        std::memcpy(from_, o.m_mailAddrFrom, mail_room);
        std::memcpy(to_, o.m_mailAddrTo, mail_room);
        std::memcpy(server_, o.m_smtpServer, mail_room);
        std::memcpy(pop3_user_, o.m_pop3User, pop3_room);
        std::memcpy(pop3_pass_, o.m_pop3Passwd, pop3_room);
        subject_ = o.m_addSubject, split_ = o.m_splitByte, end_send_ = o.m_endOfSend, pb_ = o.m_pbSmtp;
        pb_wait_ = o.m_pbsWaitTime, detail_ = o.m_useResDetail, plain_ = o.m_pop3Plain;
    }
    void store(COptionProperty& o) const override {
        std::memcpy(o.m_mailAddrFrom, from_, mail_room);
        std::memcpy(o.m_mailAddrTo, to_, mail_room);
        std::memcpy(o.m_smtpServer, server_, mail_room);
        std::memcpy(o.m_pop3User, pop3_user_, pop3_room);
        std::memcpy(o.m_pop3Passwd, pop3_pass_, pop3_room);
        o.m_addSubject = subject_, o.m_splitByte = split_, o.m_endOfSend = end_send_, o.m_pbSmtp = pb_;
        o.m_pbsWaitTime = pb_wait_, o.m_useResDetail = detail_, o.m_pop3Plain = plain_;
    }

protected:
    bool on_init_dialog() override {
        // Has to happen before the base class call, so that the password is in place when the
        // edits are filled. Without a stored password the copy from load() stays.
        if (opt_.StoredSecrets() & COptionProperty::secret_pop3) {
            opt_.LoadSecrets(parent(), COptionProperty::secret_pop3);
            std::memcpy(pop3_pass_, opt_.m_pop3Passwd, pop3_room);
        }
        OptionPage::on_init_dialog();
        update_states();
        return true;
    }
    void do_data_exchange(DataExchange& dx) override {
        // The limit of 1023 bytes leaves one of the 1024 for the terminator.
        ddx_field(dx, IDC_MAIL_TO, to_, mail_room, 1023);
        if (dx.failed()) return;
        ddx_field(dx, IDC_MAIL_FROM, from_, mail_room, 1023);
        if (dx.failed()) return;
        ddx_field(dx, IDC_SMTP_SERVER, server_, mail_room, 1023);
        if (dx.failed()) return;
        ddx_flag(dx, IDC_PB_SMTP, pb_);
        // pb_ has just been read, so the box as it stands now decides whether the waiting time is
        // read or keeps its value.
        ddx_number_if(dx, IDC_PBS_WAIT, pb_wait_, 0, 32767, pb_ != 0);
        if (dx.failed()) return;
        ddx_field(dx, IDC_POP3_USER, pop3_user_, pop3_room, 32);
        if (dx.failed()) return;
        ddx_field(dx, IDC_POP3_PASSWORD, pop3_pass_, pop3_room, 32);
        if (dx.failed()) return;
        ddx_flag(dx, IDC_ADD_SUBJECT, subject_);
        // The check shows whether mails are split; unchecked, the number is 0.
        int split_on = split_ != 0 ? 1 : 0;
        ddx_check(dx, IDC_SPLIT, split_on);
        std::int32_t bytes = split_;
        // Works on a copy, because split_ serves both as the number and as the state of the box,
        // and must not change before the entry has been checked.
        ddx_number_if(dx, IDC_SPLIT_BYTES, bytes, 0, 1048576, split_on != 0);
        if (dx.failed()) return;
        // Checked with 50000 gives 50000; unchecked gives 0, whatever the edit shows. As 0 means
        // no splitting, a checked box with 0 in the edit comes back unchecked the next time.
        if (dx.saving()) split_ = split_on ? bytes : 0;
        ddx_flag(dx, IDC_END_OF_SEND, end_send_);
        ddx_flag(dx, IDC_RES_DETAIL, detail_);
        ddx_flag(dx, IDC_POP3_PLAIN, plain_);
    }
    bool on_command(int id, int code, Handle control) override {
        // A click only switches the dependent controls; the values themselves are read at the next
        // saving exchange.
        if ((id == IDC_PB_SMTP || id == IDC_SPLIT) && code == bn::clicked) {
            update_states();
            return true;
        }
        return OptionPage::on_command(id, code, control);
    }

private:
    void update_states() {
        enable_ids(*this, {IDC_PBS_WAIT, IDC_POP3_USER, IDC_POP3_PASSWORD, IDC_POP3_PLAIN}, checked(*this, IDC_PB_SMTP));
        enable_ids(*this, {IDC_SPLIT_BYTES}, checked(*this, IDC_SPLIT));
    }
    COptionProperty& opt_;
    char from_[mail_room] = {}, to_[mail_room] = {}, server_[mail_room] = {};
    char pop3_user_[pop3_room] = {}, pop3_pass_[pop3_room] = {};
    std::int32_t subject_ = 0, split_ = 0, end_send_ = 0, pb_ = 0, pb_wait_ = 0, detail_ = 0, plain_ = 0;
};

// ---- 出馬表 ----

const DialogTemplate& race_card_tpl = prefs_template(
    IDD_RACE_CARD, "出馬表", page_cx, page_cy,
    {tpl::group("前５走表示", 6, 4, 248, 38), tpl::combo(IDC_DENMA5, 14, 20, 160),
     tpl::group("対戦表", 6, 48, 248, 56), tpl::combo(IDC_TS_COURSE, 14, 64, 160),
     tpl::check(IDC_TS_EXVS, "対戦相手が出走したレースのみ表示", 14, 84, 236)});

// Both lists store the place of the chosen entry, so new texts can only go at the end without
// changing the meaning of stored options.
class CDenmaView : public OptionPage {
public:
    CDenmaView() : OptionPage(race_card_tpl) {}
    ~CDenmaView() override { destroy(); }
    void load(const COptionProperty& o) override { denma5_ = o.m_denma5, course_ = o.m_tsCourse, exvs_ = o.m_tsExVs; }
    void store(COptionProperty& o) const override { o.m_denma5 = denma5_, o.m_tsCourse = course_, o.m_tsExVs = exvs_; }

protected:
    bool on_init_dialog() override {
        fill_texts(combo(IDC_DENMA5), {"着順＋頭数", "着順＋コース・距離", "着順＋年.月.日・開催", "着順＋走破タイム",
                                       "着順＋騎手", "着順＋馬体重", "着順＋斤量", "着順＋ローテーション"});
        fill_texts(combo(IDC_TS_COURSE), {"全てのレースを表示", "芝コースのレースのみ表示",
                                          "ダートコースのレースのみ表示", "障害レースのみ表示"});
        return OptionPage::on_init_dialog();
    }
    void do_data_exchange(DataExchange& dx) override {
        ddx_combo_number(dx, IDC_DENMA5, denma5_);
        ddx_combo_number(dx, IDC_TS_COURSE, course_);
        ddx_flag(dx, IDC_TS_EXVS, exvs_);
    }

private:
    std::int32_t denma5_ = 0, course_ = 0, exvs_ = 0;
};

}  // namespace

// The pages made here come back with default values; load() has to run before they show the user's
// options. Only mail and accounts receive the options themselves, for their secrets. A kind not
// listed here goes to make_bet_page().
std::unique_ptr<OptionPage> make_page(PageKind kind, COptionProperty& opt) {
    switch (kind) {
        case PageKind::mail: return std::make_unique<CMail>(opt);
        case PageKind::prediction: return std::make_unique<CTicTypeDlg>();
        case PageKind::marks: return std::make_unique<CExMarkPage>();
        case PageKind::years: return std::make_unique<CSSYear>();
        case PageKind::career: return std::make_unique<CHistoryPage>();
        case PageKind::results: return std::make_unique<CRaceView>();
        case PageKind::newspaper: return std::make_unique<CTfsheetOptDlg>();
        case PageKind::accounts: return std::make_unique<CTfwagerInfo>(opt);
        case PageKind::today: return std::make_unique<CToday>();
        case PageKind::end: return std::make_unique<CEndOptPage>();
        case PageKind::update: return std::make_unique<CZqciOpt>();
        case PageKind::race_card: return std::make_unique<CDenmaView>();
        default: return make_bet_page(kind);
    }
}

// The flag leaves out the Apply button, so the sheet ends with OK or Cancel.
OptionSheet::OptionSheet(Window* parent) : PropertySheet("オプション設定", parent) { set_flags(psh::no_apply_now); }

// The old entries go first, so filling a list twice does not double it. Index 0 is first: 6 to 9
// gives four entries. If first is above last the list ends up empty.
void fill_numbers(ComboBox* c, int first, int last) {
    if (!c) return;
    c->reset_content();
    for (int v = first; v <= last; ++v) c->add_string(std::to_string(v));
}

// Ties a number to a list whose entries count up from first: with first at 1, the value 3 selects
// index 2, and index 2 is saved as 3. The list has to be filled beforehand, because the value is
// checked against its length.
void ddx_combo_number(DataExchange& dx, int id, std::int32_t& value, int first) {
    ComboBox* c = dx.dialog().combo(id);
    if (!c) return;
    dx.prepare(id);
    if (!dx.saving()) {
        int i = value - first;
        // A value outside the list shows as no selection instead of a wrong entry. Saving without
        // a selection then leaves the value as it was, so an unknown number is not lost.
        c->set_cur_sel(i >= 0 && i < c->count() ? i : -1);
    } else if (c->cur_sel() >= 0) {
        value = c->cur_sel() + first;
    }
}

// Replaces the entries in the order given. That order matters to callers that store the index
// through ddx_combo_number().
void fill_texts(ComboBox* c, std::initializer_list<std::string_view> items) {
    if (!c) return;
    c->reset_content();
    for (std::string_view t : items) c->add_string(t);
}

}  // namespace tfprefs
