// The comment search dialog (219): the text, the block size, the period
// and the data searched, sent to the main frame as WM_OPEN_COMMENTFIND.
#include <algorithm>
#include <cstdio>

#include "tfbase/frame_messages.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/watch/comment_search.h"
#include "tfdesk/shell/outside.h"
#include "tflogic/CBusyWnd.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/registry.h"
#include "win/text.h"

namespace tfdesk {

using namespace ui;

namespace {

constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;

DialogTemplate search_template() {
    DialogTemplate t;
    t.id = CCommentSearchDlg::IDD;
    t.caption = "コメント検索";
    t.cx = 187;
    t.cy = 119;
    // Labels are 8 high and the boxes beside them 12, so adding 2 to y centres a label on its box.
    auto label = [](const char* text, int x, int y, int w) {
        return control(-1, ControlKind::static_text, text, ws::child_visible, x, y + 2, w, 8);
    };
    t.controls = {
        label("検索文字列", 7, 8, 42),
        control(CCommentSearchDlg::IDC_TEXT, ControlKind::edit, "", visible_tab | es::auto_hscroll, 52, 8, 128, 12),
        label("表示件数", 7, 25, 42),
        control(CCommentSearchDlg::IDC_COUNT, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list, 52, 25, 56,
                80),
        // The long dates need the width: the end of the period goes below.
        label("検索期間", 7, 42, 42),
        control(CCommentSearchDlg::IDC_FROM, ControlKind::date_time, "", visible_tab, 52, 42, 84, 12),
        label("～", 140, 42, 8),
        control(CCommentSearchDlg::IDC_TO, ControlKind::date_time, "", visible_tab, 52, 58, 84, 12),
        label("検索データ", 7, 76, 42),
        control(CCommentSearchDlg::IDC_TYPE, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list, 52, 76, 56,
                60),
        control(id::ok, ControlKind::push_button, "検索", visible_tab | bs::def_push_button, 76, 98, 50, 14),
        control(id::cancel, ControlKind::push_button, "ｷｬﾝｾﾙ", visible_tab, 130, 98, 50, 14)};
    return t;
}
const DialogTemplate search_tpl = search_template();
const TemplateRegistration search_reg(search_tpl);

// The long date as a Japanese system shows it.
constexpr const char* long_date = "yyyy'年'M'月'd'日'";

Window* main_window() {
    Application* app = Application::instance();
    return app ? app->main_window() : nullptr;
}

// m must be 1 to 12 because it indexes the table; valid_date() tests the month before calling
// this. 2000 and 2024 are leap years, 1900 is not.
int days_in_month(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

}  // namespace

// Goes by whole characters, so only a real full-width blank (0x81 0x40 in Shift_JIS) becomes an
// ASCII blank. A plain byte search would also match a character whose second byte is 0x81 followed
// by "@".
std::string full_width_blanks_to_ascii(std::string_view text) {
    std::string out;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        int n = win::char_len(p, end);
        if (n == 2 && static_cast<unsigned char>(p[0]) == 0x81 && static_cast<unsigned char>(p[1]) == 0x40)
            out += ' ';
        else
            out.append(p, static_cast<std::size_t>(n));
        p += n;
    }
    return out;
}

// An empty text counts as blank too. Full-width blanks are not recognised, so they must be
// converted first.
bool blank_search_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// The index follows the order of the strings added in on_init_dialog(), and the two must be
// changed together. 0 and any unknown index give 10.
int comment_block_size(int index) {
    switch (index) {
        case 1: return 30;
        case 2: return 50;
        case 3: return 100;
        default: return 10;
    }
}

// 20240229 splits into 2024, 2 and 29 and passes; 20230229 fails because that February has 28
// days.
bool valid_date(int v) {
    int y = v / 10000, m = v / 100 % 100, d = v % 100;
    return y >= 1900 && y <= 2999 && m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

CCommentSearchDlg::CCommentSearchDlg(Window*) : Dialog(search_tpl) {
    // The whole span of the result data by default (this year while the
    // data context tells none).
    int first = win::local_time().year, last = first;
    if (DeskProgram* p = desk()) p->m_db.getyear(first, last);
    if (first <= 0) first = win::local_time().year;
    if (last <= 0) last = first;
    m_text = win::get_profile_string(section, "str", "");
    // m_count and m_type are list positions, not sizes; the clamps keep a stored value within the
    // four and two entries of the lists.
    m_count = std::clamp(win::get_profile_int(section, "kensu", 0), 0, 3);
    m_type = std::clamp(win::get_profile_int(section, "type", 0), 0, 1);
    // With first at 2024 the default start is 20240101, and with last at 2024 the default end is
    // 20241231.
    m_from = win::get_profile_int(section, "datefrom", first * 10000 + 101);
    m_to = win::get_profile_int(section, "dateto", last * 10000 + 1231);
    // A damaged date is the default's.
    if (!valid_date(m_from)) m_from = first * 10000 + 101;
    if (!valid_date(m_to)) m_to = last * 10000 + 1231;
}

CCommentSearchDlg::~CCommentSearchDlg() { destroy(); }

bool CCommentSearchDlg::on_init_dialog() {
    // The lists are filled before the base call, so that a selection set from m_count or m_type
    // finds its entry.
    if (ComboBox* c = combo(IDC_COUNT))
        for (const char* s : {"１０件", "３０件", "５０件", "１００件"}) c->add_string(s);
    if (ComboBox* c = combo(IDC_TYPE))
        for (const char* s : {"コメント", "メモ"}) c->add_string(s);
    for (int id : {int(IDC_FROM), int(IDC_TO)})
        if (DateTimePicker* d = date_time(id)) d->set_format(long_date);
    return Dialog::on_init_dialog();
}

void CCommentSearchDlg::do_data_exchange(DataExchange& dx) {
    ddx_text(dx, IDC_TEXT, m_text);
    ddv_max_chars(dx, m_text, 1024);
    ddx_cb_index(dx, IDC_COUNT, m_count);
    ddx_cb_index(dx, IDC_TYPE, m_type);
    ddx_date(dx, IDC_FROM, m_from);
    ddx_date(dx, IDC_TO, m_to);
}

// Checks the input, sends the search and stores the settings. Input that is refused leaves the
// dialog open and stores nothing. Once the search has been sent the dialog closes and the settings
// are kept, whether or not anything was found.
void CCommentSearchDlg::on_ok() {
    if (!update_data(true)) return;
    // The query finds a comment holding any of the blank-separated words.
    std::string text = full_width_blanks_to_ascii(m_text);
    // A text of blanks has no word to look for.
    if (blank_search_text(text)) {
        desk_message(this, "検索文字列を指定してください。", "", win::mb_ok);
        return;
    }
    // A period entered backwards is turned round here, and is also stored that way below.
    if (m_to < m_from) std::swap(m_from, m_to);
    sent_.type = m_type == 1 ? 1 : 0;
    sent_.from = m_from;
    sent_.to = m_to;
    sent_.count = comment_block_size(m_count);
    sent_.text = text;
    LResult found = 0;
    {
        CBusyWnd busy(this);
        // send_message() returns only after the message has been handled, and sent_ is a member,
        // so its address stays valid throughout. Without a main window found stays 0, which gives
        // the same message as an empty result.
        if (Window* main = main_window())
            found = send_message(main->handle(), WM_OPEN_COMMENTFIND, reinterpret_cast<WParam>(&sent_), 0);
    }
    if (found == 0) desk_message(this, "検索件数は 0件でした。", "", win::mb_ok);
    m_text = text;
    win::write_profile_string(section, "str", text.c_str());
    win::write_profile_int(section, "kensu", m_count);
    win::write_profile_int(section, "type", m_type);
    win::write_profile_int(section, "datefrom", m_from);
    win::write_profile_int(section, "dateto", m_to);
    end_dialog(id::ok);
}

void run_comment_search(CMainFrame& frame, int) {
    // Each run makes a new dialog; the previous conditions come back through the profile.
    CCommentSearchDlg dlg(&frame);
    dlg.do_modal(&frame);
}

}  // namespace tfdesk
