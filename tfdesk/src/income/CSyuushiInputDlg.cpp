// The income input dialog and the main frame's two income commands.
#include "tfdesk/income/CSyuushiInputDlg.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "tfbets/betcode.h"
#include "tfbets/kinds.h"
#include "tfcore/KDayRace.h"
#include "tfcore/KRaceList.h"
#include "tfdesk/shell/CMainFrame.h"
#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/outside.h"
#include "tfdesk/income/syuushi.h"
#include "tfdesk/card/vote.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/ticket.h"
#include "tflogic/userfile.h"
#include "ui/controls.h"
#include "ui/ddx.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "zq_storage.h"

namespace tfdesk {

using namespace ui;

namespace {

// Lets the user enter bought tickets race by race, lists those of the chosen day, and keeps or
// drops the changes on closing. The choices run in a chain of year, day, place, race, kind and
// method: each handler refills the next control and calls its handler, down to the horse grid.
// add() and the two delete commands change the records in bet_, and refresh_list then rebuilds
// rows_, a copy that the list draws from, so it must follow each such change. OK commits bet_ and
// cancelling rolls it back. The two commands at the end open this dialog and the book's window.
constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;
using D = CSyuushiInputDlg;

// The horse grid's step: 12 units, so that the numbers 10 to 18 above the
// boxes stand apart (at 10 they ran together into "101112…"); the controls
// right of the grid and the dialog are wider by what the grid grew.
constexpr int grid_step = 12;
// 18 columns, each 2 units wider than 10, come to 36 units, which makes the dialog 336 + 36 = 372
// wide.
constexpr int grid_grown = 18 * (grid_step - 10);

// The controls stand in the order a ticket is filled in, which is the Tab
// order: day, place, race, kind, method, the horses (and マルチ), the
// amount, 追加; then the corrections (C, the list and its buttons), OK and
// 閉じる.
DialogTemplate input_template() {
    DialogTemplate t;
    t.id = D::IDD;
    t.caption = "収支入力";
    t.cx = 336 + grid_grown;
    t.cy = 312;
    t.controls = {
        control(D::IDC_YEAR, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list, 7, 7, 42, 100),
        control(D::IDC_DAY, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list, 7, 22, 42, 120),
        control(D::IDC_PLACE, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list, 51, 7, 42, 100),
        control(D::IDC_RACE, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list, 51, 22, 42, 120),
        control(D::IDC_KIND, ControlKind::list_box, "", visible_tab | ws::vscroll | lbs::notify, 7, 36, 42, 80),
        control(D::IDC_METHOD, ControlKind::list_box, "", visible_tab | ws::vscroll | lbs::notify, 51, 36, 42, 80),
        control(-1, ControlKind::static_text, "枠番", ws::child_visible, 97, 12, 26, 8),
        control(-1, ControlKind::static_text, "馬番", ws::child_visible, 97, 23, 26, 8),
    };
    tfvote::GridLayout grid;
    grid.x = 125;
    grid.y = 34;
    grid.step = grid_step;
    grid.frame_y = 12;
    grid.caption_x = 97;
    grid.caption_width = 27;
    grid.multi_x = 95;
    grid.multi_y = 104;
    for (auto& c : tfvote::grid_controls(grid)) t.controls.push_back(std::move(c));
    // The horse numbers take 5110-5128 but 5112, the day's total.
    for (int h = 1; h <= tfvote::grid_horses; ++h) {
        int id = D::IDC_HORSE_NUMBER_FIRST + h - 1;
        // From the total's id on, each number moves up by one: the third horse would get 5112 and
        // takes 5113, and the eighteenth takes 5128.
        if (id >= D::IDC_TOTAL) ++id;
        t.controls.push_back(control(id, ControlKind::static_text, std::to_string(h), ws::child_visible | ss::center,
                                     grid.x + grid.step * (h - 1), 23, grid.step, 8));
    }
    const ControlTemplate rest[] = {
        control(D::IDC_AMOUNT, ControlKind::edit, "", visible_tab | es::number | es::right, 268 + grid_grown, 80, 28,
                12),
        control(-1, ControlKind::static_text, "00円", ws::child_visible, 298 + grid_grown, 82, 20, 8),
        control(D::IDC_ADD, ControlKind::push_button, "追加", visible_tab, 290 + grid_grown, 100, 36, 14),
        control(D::IDC_CLEAR, ControlKind::push_button, "C", visible_tab, 313 + grid_grown, 21, 16, 12),
        control(D::IDC_DELETE, ControlKind::push_button, "削除", visible_tab | ws::disabled, 7, 123, 34, 14),
        control(D::IDC_DELETE_ALL, ControlKind::push_button, "全削除", visible_tab | ws::disabled, 44, 123, 40, 14),
        control(
            D::IDC_LIST, ControlKind::list_view, "",
            visible_tab | lvs::report | lvs::single_sel | lvs::show_sel_always | lvs::no_sort_header | lvs::owner_data,
            7, 141, 322 + grid_grown, 123),
        control(D::IDC_TOTAL, ControlKind::static_text, "", ws::child_visible, 7, 267, 100, 8),
        control(id::ok, ControlKind::push_button, "OK", visible_tab | bs::def_push_button, 224 + grid_grown, 292, 50, 14),
        control(id::cancel, ControlKind::push_button, "閉じる", visible_tab, 279 + grid_grown, 292, 50, 14),
    };
    for (const auto& c : rest) t.controls.push_back(c);
    return t;
}
const DialogTemplate input_tpl = input_template();
const TemplateRegistration input_reg(input_tpl);

// The list's columns: heading, alignment, width at 96 dpi.
struct InputColumn {
    const char* head;
    int align;
    int width;
};
constexpr InputColumn input_columns[] = {{"場所", 0, 42},   {"Ｒ", 2, 42},   {"種別", 1, 54},
                                         {"買い目", 0, 70}, {"金額", 2, 54}, {"予想配当", 2, 84}};

// Text beyond 95 bytes is cut by snprintf, which still ends it with a null.
std::string text_of(const char* f, auto... v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, f, v...);
    return buf;
}

// A name cut to its field, before a double-byte character that would not fit.
std::string cut_bytes(const std::string& s, std::size_t n) {
    std::size_t at = 0;
    while (at < s.size()) {
        // The lead bytes of a double-byte character are 0x81 to 0x9F and 0xE0 to 0xFC. The range
        // between them, where the half-width kana lie, counts as one byte.
        std::size_t k =
            static_cast<unsigned char>(s[at]) >= 0x81 && static_cast<unsigned char>(s[at]) <= 0xFC &&
                    !(static_cast<unsigned char>(s[at]) >= 0xA0 && static_cast<unsigned char>(s[at]) <= 0xDF)
                ? 2
                : 1;
        // With a field of 15 bytes and double-byte characters alone, seven fit in 14 bytes; the
        // eighth would end at 16, so the result has 14 bytes and no split character.
        if (at + k > n) break;
        at += k;
    }
    return s.substr(0, at);
}

}  // namespace

// Says whether the kind list shows a kind. Kinds 2 to 4 depend on the number of runners and the
// year; the other kinds from 0 to 7 are offered for any field, and a number outside that range is
// refused.
bool income_kind_offered(int kind, int runners, int year) {
    // The list leaves out only the pair kinds the field is too small for.
    if (kind >= 2 && kind <= 4) return runners >= tfbets::min_runners(kind, year);
    return kind >= 0 && kind < 8;
}

// Builds one string per column, in the order of input_columns. The list picks them by index, so
// each path must add exactly one string per column, an empty one included.
std::vector<std::string> ticket_texts(const TicketRow& row) {
    const KBetRec& t = row.rec;
    std::vector<std::string> out;
    out.push_back(row.place_name);
    out.push_back(text_of("%dＲ", row.race_no));
    // Types count from 1 and vote_kinds from 0, so type 1 takes entry 0. An unknown type gets an
    // empty name.
    out.push_back(t.type >= 1 && t.type <= 8 ? tfbets::vote_kinds[t.type - 1].name : "");
    switch (t.type) {
    case 1:
    case 2: out.push_back(text_of("%2d", t.first)); break;
    case 3:
    case 4:
    case 5: out.push_back(text_of("%2d-%2d", t.first, t.second)); break;
    case 6: out.push_back(text_of("%2d>%2d", t.first, t.second)); break;
    case 7: out.push_back(text_of("%2d-%2d-%2d", t.first, t.second, t.third)); break;
    case 8: out.push_back(text_of("%2d>%2d>%2d", t.first, t.second, t.third)); break;
    default: out.emplace_back(); break;
    }
    // The amount is held in units of 100 yen: 5 shows as 500.
    out.push_back(text_of("%d", t.amount * 100));
    // A negative value or INT_MAX means there is no payout to show. Otherwise the figures are
    // multiplied by 10, and types 2 and 5 show a range: a low of 15 and a high of 32 give 150, a
    // dash, and 320 padded to six places.
    if (row.expected < 0 || row.expected == INT_MAX) out.emplace_back("------");
    else if (t.type == 2 || t.type == 5) out.push_back(text_of("%.0f-%6.0f", row.low * 10, row.high * 10));
    else out.push_back(text_of("%.0f", row.expected * 10));
    return out;
}

CSyuushiInputDlg::CSyuushiInputDlg() : Dialog(input_tpl), grid_(*this) { set_modal_to_program(true); }

CSyuushiInputDlg::~CSyuushiInputDlg() { destroy(); }

void CSyuushiInputDlg::message(const char* text, const char* caption, unsigned flags) {
    desk_message(this, text, caption, flags);
}

// An amount outside 1 to max_stake fails the exchange, and add() then stops before it touches any
// record.
void CSyuushiInputDlg::do_data_exchange(DataExchange& dx) {
    ddx_text(dx, IDC_AMOUNT, m_amount);
    ddv_min_max_int(dx, m_amount, 1, tfbets::max_stake);
}

bool CSyuushiInputDlg::on_init_dialog() {
    WaitCursor wait;
    Dialog::on_init_dialog();
    DeskProgram* p = desk();
    // Without the program or the memory bet_ is null and the dialog ends with -1, which
    // run_syuushi_input treats like a cancel. The check below therefore also covers the later uses
    // of p.
    bet_.reset(p ? new (std::nothrow) KBet(&p->m_db) : nullptr);
    if (!bet_) {
        end_dialog(-1);
        return false;
    }
    // A book file that is there but did not load has been kept aside; OK
    // must not write this dialog's tickets over it.
    std::string book = get_user_folder();
    if (!book.empty()) {
        std::error_code ec;
        auto size = std::filesystem::file_size(win::to_fs_path(book + "kbet.dat"), ec);
        // Just a file that exists, has content and is not loaded counts as bad. A missing or empty
        // file leaves the flag off, so a first book can be started.
        book_bad_ = !ec && size > 0 && !is_buy_data();
    }
    int first = 0, last = 0, dfirst = 0, dlast = 0;
    p->m_db.getyear(first, last);
    p->m_db.getyear_denma(dfirst, dlast);
    const int top = std::max(last, dlast);
    // The years span the results and the race cards together, and a first year of 0 is ignored.
    // Results from 2015 to 2023 and cards from 2020 to 2024 give a list from 2024 down to 2015.
    // With neither, top is 0 and the list stays empty.
    int bottom = std::min(first > 0 ? first : top, dfirst > 0 ? dfirst : top);
    if (ComboBox* years = combo(IDC_YEAR)) {
        // The year is stored as the item's data, so year() does not have to read it back from the
        // text.
        for (int y = top; y >= bottom && y > 0; --y) years->set_item_data(years->add_string(text_of("%d年", y)), y);
        years->set_cur_sel(0);
    }
    const Font* font = p->m_fontGothic9.get();
    if (font)
        for (int id : {IDC_YEAR, IDC_DAY, IDC_PLACE, IDC_RACE})
            if (Window* w = item(id)) w->set_font(font);
    if (ListView* list = list_view(IDC_LIST)) {
        if (font) list->set_font(font);
        list->set_full_row_select(true);
        int i = 0;
        for (const InputColumn& c : input_columns)
            list->insert_column(i++, c.head, c.align, scale_width(c.width, font ? *font : dialog_font()));
        // The list holds no text of its own; it asks for each cell as it draws. The index is
        // checked because the list's item count and rows_ are not changed in the same moment
        // during a refresh.
        list->set_text_source([this](int item, int column) -> std::string {
            if (item < 0 || item >= static_cast<int>(rows_.size())) return {};
            auto texts = ticket_texts(rows_[static_cast<std::size_t>(item)]);
            return column >= 0 && column < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(column)]
                                                                          : std::string();
        });
    }
    if (Edit* e = edit(IDC_AMOUNT)) e->set_limit(4);
    set_item_text(IDC_TOTAL, "");
    // Starts the chain that fills every control below the year, the ticket list included.
    year_changed();
    return true;
}

// Gives 0 when no year is selected.
int CSyuushiInputDlg::year() const {
    ComboBox* years = combo(IDC_YEAR);
    int sel = years ? years->cur_sel() : -1;
    return sel < 0 ? 0 : static_cast<int>(years->item_data(sel));
}

// The number of horses was stored with the race's entry by place_changed; without a selected race
// it is 0.
int CSyuushiInputDlg::runners() const {
    ComboBox* races = combo(IDC_RACE);
    int sel = races ? races->cur_sel() : -1;
    return sel < 0 ? 0 : static_cast<int>(races->item_data(sel));
}

KRaceList* CSyuushiInputDlg::current_race() const {
    int place = combo(IDC_PLACE) ? combo(IDC_PLACE)->cur_sel() : -1;
    int race = combo(IDC_RACE) ? combo(IDC_RACE)->cur_sel() : -1;
    if (!day_ || place < 0 || race < 0) return nullptr;
    return day_->list(place, race);
}

// Looks up the year's race days and selects the first. day_changed runs even when there are none,
// so that the controls below are emptied.
void CSyuushiInputDlg::year_changed() {
    ComboBox* days = combo(IDC_DAY);
    if (!days || !bet_) return;
    days->reset_content();
    int n = bet_->searchrace_year(year());
    for (int i = 0; i < n; ++i) {
        std::string d = bet_->getdate(i);
        // Without the year and "年".
        days->add_string(d.size() > 6 ? d.substr(6) : d);
    }
    days->set_cur_sel(n > 0 ? 0 : -1);
    day_changed();
}

void CSyuushiInputDlg::day_changed() {
    // Forgets the old day's selection, so refresh_list selects the top row of the new day.
    selected_ = -1;
    ComboBox* places = combo(IDC_PLACE);
    int day = combo(IDC_DAY) ? combo(IDC_DAY)->cur_sel() : -1;
    day_index_ = day;
    // day_ and day_index_ name the same day and must change together: refresh_list takes the races
    // from the one and the place names by the other.
    day_ = day >= 0 ? bet_->getdayrace(day) : nullptr;
    if (places) {
        places->reset_content();
        for (int i = 0, n = day >= 0 ? bet_->getplacecnt(day) : 0; i < n; ++i)
            places->add_string(bet_->getplace(day, i));
        places->set_cur_sel(places->count() > 0 ? 0 : -1);
    }
    // The list depends on the day alone, so it is refreshed here and not when just the place or
    // race changes.
    refresh_list();
    place_changed();
}

// Fills the races of the chosen place, with each race's number of horses as the item's data.
// Without a place the list ends up empty, and race_changed clears what depends on it.
void CSyuushiInputDlg::place_changed() {
    ComboBox* races = combo(IDC_RACE);
    if (!races) return;
    races->reset_content();
    int place = combo(IDC_PLACE) ? combo(IDC_PLACE)->cur_sel() : -1;
    if (day_ && place >= 0)
        for (int j = 0, n = day_->getracecount(place); j < n; ++j)
            if (KRaceList* r = day_->list(place, j))
                races->set_item_data(races->add_string(text_of("%2dＲ", r->getno())), r->gethorsecount());
    races->set_cur_sel(races->count() > 0 ? 0 : -1);
    race_changed();
}

// Without a race the kinds, the methods and the horse grid are all emptied. With one, the kind
// list is limited to what its field allows.
void CSyuushiInputDlg::race_changed() {
    ListBox* kinds = list_box(IDC_KIND);
    if (!kinds) return;
    if (combo(IDC_RACE)->cur_sel() < 0) {
        kinds->reset_content();
        list_box(IDC_METHOD)->reset_content();
        grid_.setup({}, -1, -1);
        return;
    }
    const int n = runners(), y = year();
    tfvote::fill_kind_list(
        *kinds, [n, y](int k) { return income_kind_offered(k, n, y); }, false);
    // The grid is fitted to the new race before the kind is known, because method_changed leaves
    // it alone when no kind or method is selected.
    grid_.setup(tfvote::income_grid_race(n, y, 0), 0, 0);
    kind_changed();
}

// The methods offered depend on the kind, so they are filled again before the method is applied.
void CSyuushiInputDlg::kind_changed() {
    ListBox* methods = list_box(IDC_METHOD);
    int kind = tfvote::selected_data(*list_box(IDC_KIND));
    if (!methods) return;
    tfvote::fill_method_list(*methods, kind);
    method_changed();
}

// The grid is set up just when race, kind and method are all selected; a gap in the chain leaves
// it as it is.
void CSyuushiInputDlg::method_changed() {
    if (tfvote::selected_data(*list_box(IDC_METHOD)) >= 0 && tfvote::selected_data(*list_box(IDC_KIND)) >= 0 &&
        combo(IDC_RACE)->cur_sel() >= 0)
        apply_method();
}

// Fits the grid to the current race, kind and method. add() and the C button also call it, with
// nothing changed, to start the next ticket on a fresh grid.
void CSyuushiInputDlg::apply_method() {
    int kind = tfvote::selected_data(*list_box(IDC_KIND));
    int method = tfvote::selected_data(*list_box(IDC_METHOD));
    grid_.setup(tfvote::income_grid_race(runners(), year(), kind), kind, method);
}

// Rebuilds rows_ from the records of each race of the day, then sets the total, the selection and
// the delete buttons. Without a day the list is emptied and both buttons are disabled.
void CSyuushiInputDlg::refresh_list() {
    int keep = selected_;
    rows_.clear();
    long long sum = 0;
    if (day_) {
        for (int i = 0, places = day_->getplacecount(); i < places; ++i) {
            std::string place = cut_bytes(bet_->getplace(day_index_, i), 15);
            for (int j = 0, races = day_->getracecount(i); j < races; ++j) {
                KRaceList* race = day_->list(i, j);
                // search_record has to come before the inner loop: it picks the race whose records
                // getrecordcount and getrecord then return. Races without tickets are skipped.
                if (!race || bet_->search_record(race) <= 0) continue;
                for (int k = 0, n = bet_->getrecordcount(); k < n; ++k) {
                    KBetRec* t = bet_->getrecord(k);
                    if (!t) continue;
                    TicketRow row;
                    row.no = t->no;
                    // The record is copied, so the row does not depend on the pointer once the
                    // search goes on to the next race.
                    row.rec = *t;
                    // Preset to INT_MAX, so a bound that calc_yosou does not fill keeps a
                    // recognisable value.
                    int low = INT_MAX, high = INT_MAX;
                    row.expected = bet_->calc_yosou(race, t, &low, &high);
                    row.low = low;
                    row.high = high;
                    row.day = day_index_;
                    row.place = i;
                    row.race = j;
                    row.ticket = k;
                    row.race_no = race->getno();
                    row.place_name = place;
                    sum += t->amount;
                    rows_.push_back(std::move(row));
                }
            }
        }
    }
    // Newest first.
    std::stable_sort(rows_.begin(), rows_.end(), [](const TicketRow& a, const TicketRow& b) { return a.no > b.no; });
    // The sum is in units of 100 yen like the amounts: tickets of 5 and 12 add up to 17 and show
    // as 1700.
    set_item_text(IDC_TOTAL, text_of("%lld円 ", sum * 100));
    const int n = static_cast<int>(rows_.size());
    // Keeps the selected position, not the ticket. Deleting the last of five rows moves the
    // selection from 4 to 3, deleting one in the middle selects the ticket that follows it, and -1
    // with rows present becomes 0.
    selected_ = n == 0 ? -1 : keep < 0 ? 0 : std::min(keep, n - 1);
    fill_list();
    if (Window* b = item(IDC_DELETE)) b->enable(n > 0);
    if (Window* b = item(IDC_DELETE_ALL)) b->enable(n > 0);
}

void CSyuushiInputDlg::fill_list() {
    ListView* list = list_view(IDC_LIST);
    if (!list) return;
    // Changing the count or the selection can send item_changed, whose handler writes selected_.
    // The wanted row is therefore held here and put back afterwards.
    const int keep = selected_;
    list->set_item_count(static_cast<int>(rows_.size()));
    if (keep >= 0) {
        list->select_item(keep);
        list->ensure_visible(keep);
    }
    selected_ = keep;
    list->invalidate();
}

bool CSyuushiInputDlg::on_command(int id, int code, Handle control) {
    if (code == cbn::sel_change) {
        switch (id) {
        case IDC_YEAR: year_changed(); return true;
        case IDC_DAY: day_changed(); return true;
        case IDC_PLACE: place_changed(); return true;
        case IDC_RACE: race_changed(); return true;
        default: break;
        }
    }
    if (code == lbn::sel_change && id == IDC_KIND) {
        kind_changed();
        return true;
    }
    if (code == lbn::sel_change && id == IDC_METHOD) {
        method_changed();
        return true;
    }
    if (code == bn::clicked) {
        // The horse grid sees each click first; just the clicks it does not take reach the buttons
        // below.
        if (grid_.clicked(id)) return true;
        switch (id) {
        case IDC_ADD: add(); return true;
        case IDC_DELETE: remove_selected(); return true;
        case IDC_DELETE_ALL: remove_all(); return true;
        case IDC_CLEAR:
            // C sets the grid up again and puts the focus on the first horse's box, ready for the
            // next ticket. The tickets already entered are not touched.
            apply_method();
            if (Window* b = item(tfvote::horse_box_id(0, 1))) b->set_focus();
            return true;
        default: break;
        }
    }
    return Dialog::on_command(id, code, control);
}

LResult CSyuushiInputDlg::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_LIST && hdr.code == lvn::item_changed) {
        const auto& n = reinterpret_cast<const ListNotify&>(hdr);
        int sel = list_view(IDC_LIST)->selected_item();
        // A row is taken over just when it is valid. When the list loses its selection, selected_
        // keeps the last row, which is the one the delete button acts on.
        if (n.item >= 0 && sel >= 0 && sel < static_cast<int>(rows_.size())) {
            WaitCursor wait;
            selected_ = sel;
        }
        return 0;
    }
    return Dialog::on_notify(hdr);
}

// Turns the grid into single bets and adds each as a record of the current race, all with the same
// amount. The amount is validated first, and nothing is added without a race or without bets. The
// records stay in bet_ until OK commits them.
void CSyuushiInputDlg::add() {
    if (!update_data(true)) return;
    WaitCursor wait;
    KRaceList* race = current_race();
    tfbets::Expansion e;
    try {
        // A large selection can expand into many combinations, so running out of memory is caught
        // here and the dialog stays usable.
        e = grid_.expand();
    } catch (const std::bad_alloc&) {
        message("メモリ不足で処理出来ません。", "エラー", win::mb_ok | win::mb_iconerror);
        return;
    }
    if (e.ask) message("馬番を選択してください。", "", win::mb_ok | win::mb_iconinformation);
    if (e.bets.empty() || !race) {
        message("有効な買い目がありません。", "", win::mb_ok | win::mb_iconinformation);
        return;
    }
    // The grid counts kinds from 0 and the records count types from 1: kind 5 is stored as type 6.
    const int type = grid_.kind() + 1;
    for (const tfbets::Combo& c : e.bets) {
        KBetRec t;
        t.type = type;
        t.first = c.first;
        t.second = c.second;
        t.third = c.third;
        t.amount = m_amount;
        // Each record is checked before it is added, and the first one refused ends the loop.
        if (bet_->check_record(race, &t) != 0) {
            message("正しいデータを入力してください。", "エラー", win::mb_ok | win::mb_iconerror);
            return;
        }
        if (bet_->add_record(race, &t) < 0) {
            message("登録に失敗しました。", "エラー", win::mb_ok | win::mb_iconerror);
            // Bets added before the failed one are still in bet_, so the list is refreshed to show
            // them.
            refresh_list();
            return;
        }
    }
    refresh_list();
    apply_method();
}

void CSyuushiInputDlg::remove_selected() {
    if (selected_ < 0 || selected_ >= static_cast<int>(rows_.size()) || !day_) return;
    // Works on a copy, so the record handed to delete_record is not the list's own entry.
    TicketRow row = rows_[static_cast<std::size_t>(selected_)];
    KRaceList* race = day_->list(row.place, row.race);
    if (!race || bet_->delete_record(race, &row.rec) < 0) {
        message("削除に失敗しました。", "", win::mb_ok | win::mb_iconwarning);
        return;
    }
    refresh_list();
}

// Deletes every listed ticket, from the last row up, which is the oldest first. rows_ is left
// alone during the loop, so the indexes hold. The first failure stops it, and the refresh then
// shows what is left.
void CSyuushiInputDlg::remove_all() {
    WaitCursor wait;
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
        TicketRow row = rows_[static_cast<std::size_t>(i)];
        KRaceList* race = day_ ? day_->list(row.place, row.race) : nullptr;
        if (race) bet_->search_record(race);
        if (!race || bet_->delete_record(race, &row.rec) < 0) {
            message("削除に失敗しました。", "", win::mb_ok | win::mb_iconwarning);
            break;
        }
    }
    refresh_list();
}

void CSyuushiInputDlg::on_ok() {
    // A failed write keeps the dialog: its tickets stay in the table, OK
    // tries again and 閉じる drops them.
    const unsigned long long mark = zqb_storage_mark();
    // The order matters: with a bad book commit() is not reached, so the file is not written.
    if (book_bad_ || !bet_ || bet_->commit() < 0) {
        // A book that cannot be written is told in the user's words: which
        // file, why, and what to do.
        if (StorageError e = zqb_storage_error_since(mark); e.failed())
            show_storage_error(reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle())), e);
        else
            message("登録に失敗しました。", "エラー", win::mb_ok | win::mb_iconerror);
        return;
    }
    end_dialog(id::ok);
}

// Drops the changes made since the last commit. A failed rollback is reported, but the dialog
// closes all the same.
void CSyuushiInputDlg::on_cancel() {
    if (bet_ && bet_->rollback() < 0) message("ロールバックに失敗しました。", "", win::mb_ok | win::mb_iconwarning);
    end_dialog(id::cancel);
}

// --- the commands ------------------------------------------------------------------

void run_syuushi_input(CMainFrame& frame, int) {
    // A vote writes the book; these tickets must not go with it.
    if (VoteDialogLink* v = frame.vote_dialog(); v && v->voting()) {
        desk_message(&frame, vote_running_text, "", win::mb_ok | win::mb_iconinformation);
        return;
    }
    // A vote's tickets the book could not write are written first: the
    // dialog's 閉じる reloads the book and would drop them.
    if (!save_vote_tickets(&frame)) return;
    CSyuushiInputDlg dlg;
    // The open book is reloaded after OK alone; any other result has committed nothing.
    if (dlg.do_modal(&frame) != id::ok) return;
    // Kind 9 with an empty key is what open_syuushi gives the book's frame. The cast and the view
    // test cover a book that is not open or has no view yet.
    if (auto* book = dynamic_cast<CSyuushiFrame*>(frame.child_of(9, "")); book && book->view()) book->view()->reload();
}

void run_syuushi_view(CMainFrame& frame, int) {
    CBusyWnd busy(&frame);
    // Allows one book window at a time: if one of kind 9 with an empty key is found, no second one
    // is opened.
    if (frame.find_child(9, "", false)) return;
    OpenRequest req;
    req.kind = 9;
    req.main = &frame;
    frame.open_new(req, &WindowKindRow::by_code);
}

}  // namespace tfdesk
