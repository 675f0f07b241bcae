// The race-day program's view and its page.
#include "today/CTodayView.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>

#include "tfbets/kmi.h"
#include "tfbets/settle.h"
#include "tfcore/KDenma.h"
#include "tfcore/KRaceHorse.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/server_wait.h"
#include "tfvote/CRefundDlg.h"
#include "tfvote/CTfwagerDataSelDlg.h"
#include "tfvote/CTfwagerVoteDlg.h"
#include "tfvote/kept_lines.h"
#include "today/CTodayDoc.h"
#include "today/app.h"
#include "today/ids.h"
#include "today/odds.h"
#include "today/result.h"
#include "ui/app.h"
#include "ui/dc.h"
#include "ui/gdi.h"
#include "ui/letter_icon.h"
#include "ui/menu.h"
#include "ui/shell.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace today {

using namespace ui;

// Hands out shared fonts made on first use and held in a static array, so callers never free the
// pointer. The 14 slots are seven sizes, 6 to 12 points, fixed pitch in the upper half:
// proportional 9 takes slot 0 + 9 - 6 = 3, fixed 9 takes 7 + 9 - 6 = 10. A size outside the range
// becomes 9, which keeps the index inside the array. Font::point is given ten times the size, so 9
// points goes in as 90.
const Font* font(bool proportional, int points) {
    static std::array<std::unique_ptr<Font>, 14> fonts;
    if (points < 6 || points > 12) points = 9;
    auto& f = fonts[static_cast<std::size_t>((proportional ? 0 : 7) + points - 6)];
    if (!f) f = Font::point(proportional ? "ＭＳ Ｐゴシック" : "ＭＳ ゴシック", points * 10);
    return f.get();
}

const Bitmap* program_icon() {
    static std::shared_ptr<Bitmap> icon = letter_icon(rgb(20, 47, 126), "当");
    return icon.get();
}

namespace {

// Windows colour values (0x00BBGGRR).
constexpr Color win(std::uint32_t v) { return rgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
const Color page_back = win(0xFBF0E0), white = win(0xFFFFFF), black = win(0);
// The low byte is red and the third byte blue, so 0x7E2F14 becomes rgb(20, 47, 126), the same blue
// as the program icon's.
const Color title_text = white, title_back = win(0x7E2F14);
const Color header_back = win(0xFCBA80);
const Color link_back = win(0x00E6E6);
const Color off_text = win(0x323232), off_back = win(0x808080);

// A missing font becomes handle 0, so a null pointer is never followed.
Handle h(const Font* f) { return f ? f->handle() : 0; }

// Writes into one page object (the view's or a column's).
class Writer {
public:
    explicit Writer(PageObject* p) : p_(p) {}
    void table(const Font* f, int rows, std::initializer_list<int> widths) { table(f, rows, std::vector<int>(widths)); }
    // The column count comes from the number of widths; the row count must be right from the
    // start, which is why the sections count or collect their rows before they call this.
    void table(const Font* f, int rows, const std::vector<int>& w) {
        t_ = MakeTable(p_, h(f), rows, static_cast<int>(w.size()), w.data());
        f_ = f;
    }
    void cell(int c0, int c1, int row, const std::string& text, Color fg, Color bg, int align = 0, int kind = 0,
              const std::string& data = "") {
        // Without a table the cell is dropped. An empty text is written as one space. A kind and
        // its data make the cell a link, and come back to follow_link when it is clicked or
        // entered.
        if (t_) SetTableItemEx(p_, t_, h(f_), fg, bg, c0, c1, row, align, 2, text.empty() ? " " : text.c_str(), kind,
                               data.c_str());
    }
    void cell(int c, int row, const std::string& text, Color fg, Color bg, int align = 0, int kind = 0,
              const std::string& data = "") {
        cell(c, c, row, text, fg, bg, align, kind, data);
    }
    void text(const Font* f, const std::string& s, Color c = black) { SetString(p_, s.c_str(), c, h(f), 0, ""); }
    void line() { NewLine(p_); }
    void spacer() {
        text(today::font(true, 6), " ");
        line();
    }

private:
    PageObject* p_;
    PageTable* t_ = nullptr;
    const Font* f_ = nullptr;
};

// Formats into a fixed buffer of 256 bytes; snprintf cuts longer output at 255 and still ends it
// properly. A std::string has to be passed as c_str().
std::string fmt(const char* f, auto... a) {
    char b[256];
    std::snprintf(b, sizeof b, f, a...);
    return b;
}

// Full-width digits for 0 to 9; other values, negative ones included, come out in plain digits.
std::string wide_number(int v) {
    static const char* const d[10] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    return v >= 0 && v <= 9 ? d[v] : fmt("%d", v);
}

// Reads the course from the first two digits: a code starting "05" gives 5. A short code or one
// that doesn't start with two digits gives -1, which courses() tests for.
int course_of(const std::string& racecode) {
    if (racecode.size() < 2 || racecode[0] < '0' || racecode[0] > '9' || racecode[1] < '0' || racecode[1] > '9')
        return -1;
    return (racecode[0] - '0') * 10 + (racecode[1] - '0');
}

// The race list's name of a card: its own name with the edition; a race
// without a name of its own is known by its condition and class, as its
// first runner's race name gives them ("３歳未勝利").
std::string list_race_name(KDenma& c) {
    // The own name is also returned, though empty, when the card has no runners whose race name
    // could stand in.
    if (!c.racename.empty() || c.gethorsecount() == 0) return c.racename;
    KRaceHorse* first = c.horse(0);
    return first ? first->racename : c.racename;
}

// Both values are in the 0x00BBGGRR order that win() takes apart, so 0x0000FF is red. The table
// below is indexed by bracket number less one, and its user checks for 1 to 8 first.
struct BracketColour {
    std::uint32_t back, text;
};
constexpr BracketColour brackets[8] = {{0xFFFFFF, 0},        {0, 0xFFFFFF},        {0x0000FF, 0},
                                       {0xFF0000, 0xFFFFFF}, {0x31FCFF, 0},        {0x008000, 0xFFFFFF},
                                       {0x1479FC, 0xFFFFFF}, {0xF9D6FE, 0}};

// The current view's page builder state: the column being written.
PageObject* column_page = nullptr;

}  // namespace

CTodayView::CTodayView() = default;

// The document's callback captures this view and reaches for odds_, so it is taken off before the
// dialogs are destroyed.
CTodayView::~CTodayView() {
    if (doc_) doc_->set_cards_gone(nullptr);
    vote_.reset();
    odds_.reset();
    result_.reset();
}

// Each dialog is made only if it isn't there yet, so a second call doesn't replace one that is in
// use.
void CTodayView::on_initial_update() {
    CPageView::on_initial_update();
    if (doc_) doc_->set_wait_owner(this);
    // Owned by the desktop, made hidden, raised by their links.
    if (!vote_ && doc_) {
        vote_ = std::make_unique<tfvote::CTfwagerVoteDlg>(doc_->db(), today::font(false, 9));
        // This account's votes whose outcome is still unknown are shown at
        // once; another account's wait for it.
        if (vote_->create_for_race_day(nullptr) && tfvote::user_has_kept_lines()) {
            // The -1 stands where a race index would: no particular race is asked for.
            vote_->prepare(doc_->bets(), doc_->bet_count(), -1);
            vote_->show(sw::show);
        }
    }
    if (!odds_) {
        odds_ = std::make_unique<CTodayOddsDlg>();
        if (odds_->create_modeless(nullptr)) odds_->show(sw::hide);
    }
    // A load that makes the cards again takes the board's card first.
    if (doc_) doc_->set_cards_gone([this] {
        // Half of a pair: load() calls cards_back after the document has loaded, which gives the
        // board its cards again. The test is made at the time of the call, not when the callback
        // is set.
        if (odds_) odds_->cards_gone();
    });
    if (!result_) {
        result_ = std::make_unique<CRaceResultDlg>();
        if (result_->create_modeless(nullptr)) result_->show(sw::hide);
    }
}

// ---- loads --------------------------------------------------------------------------

void CTodayView::show_error() {
    win::message_box(doc_ ? doc_->last_error() : std::string(), "", win::mb_ok | win::mb_iconwarning);
}

// An empty text puts the bar back to idle. When the parent is not the main frame there is no bar
// to write to, and the call does nothing.
void CTodayView::status(const std::string& text) {
    auto* f = dynamic_cast<CMainFrame*>(parent());
    if (!f) return;
    if (text.empty()) f->status_bar().set_idle();
    else f->status_bar().set_message(text);
}

// Loads the day, then chooses by the result: above 0 the pages are built; -1, -2 and -3 end the
// load with the present page left standing; anything else, 0 included, falls back to load_local,
// and if that gives nothing either, to the page that says there are no races.
void CTodayView::load(bool online) {
    // One load at a time: none starts from inside another's wait or box.
    if (!doc_ || loading_) return;
    loading_ = true;
    // Clears the flag on every way out, the early returns included; a flag left set would block
    // all later loads.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{loading_};
    int n = 0;
    {
        // The inner block ends the busy window before any message box below can open.
        CBusyWnd busy(this);
        CBusyWnd::progress(online ? "最新の情報を取得" : "情報取得", 0, 0);
        n = online ? doc_->load_online() : doc_->load(0, 1);
    }
    // Done before the result is looked at, so that the board gets its cards back on the failing
    // paths too.
    if (odds_) odds_->cards_back(*doc_);
    // The vote dialog's races follow every load that made the day.
    auto races_to_vote = [&] {
        // Not called on the -1, -2 and -3 paths, so there the vote dialog keeps the races it had.
        if (vote_) vote_->take_races(doc_->bets(), doc_->bet_count());
    };
    if (n == -2) {
        win::message_box("オプションでINET-IDを指定してください。", "", win::mb_ok | win::mb_iconwarning);
        return;
    }
    if (n == -1) {
        show_error();
        return;
    }
    if (n == -3) return;  // the secrets were not given: the page stays
    if (n > 0) {
        doc_->load_tickets(online ? 0 : 1);
        build_pages();
        races_to_vote();
        // The bar says the outcome of the page made: why it stands without
        // the result pages, else nothing (a stopped read is no failure).
        status(doc_->flash_error());
        return;
    }
    const int local = doc_->load_local();
    // load_local is a load of its own, so the board is handed the cards a second time.
    if (odds_) odds_->cards_back(*doc_);
    if (local > 0) build_pages();
    else build_no_data();
    races_to_vote();
    status({});
}

void CTodayView::first_load() { load(false); }
void CTodayView::refresh() { load(true); }

// The page has no links and no races, so the keyboard's link and the list of race ids are emptied
// with it; an old id left there could still be matched to a race.
void CTodayView::build_no_data() {
    link_ = -1;
    page_races_.clear();
    select_page(0);
    new_page(page_back, white, page_back);
    new_line();
    set_string(today::font(false, 12), "レース情報がありません。", black);
    new_line();
    update_sizes();
    invalidate();
}

void CTodayView::update_sizes() {
    // This comes first because total_size() is read straight after; the second call keeps that
    // size and sets the steps.
    update_scroll_sizes();
    // A page step of 360 pixels, a line of 36.
    set_scroll_sizes(total_size(), {360, 360}, {36, 36});
}

void CTodayView::spacer() { Writer(column_page).spacer(); }

// Builds the whole page anew as one table line of three columns: purchases and the day's results,
// the race list, then watched runners and rankings. Each section makes its own Writer on
// column_page, so the sections can run only inside a column's body.
void CTodayView::build_pages() {
    if (!doc_) return;
    page_races_.clear();
    // Keeps the id of each race by its place in the list. The race list's links carry that place,
    // and race_of_link turns it back through this vector, so it must be filled in the same order
    // as bets() at the time the page is made.
    for (int i = 0; i < doc_->bet_count(); ++i) page_races_.push_back(tfbets::bet_race_id(doc_->bets()[i]));
    // Both rankings are loaded here because rankings() just reads them from the document.
    doc_->load_jockey_ranking();
    doc_->load_stable_ranking();
    select_page(0);
    new_page(page_back, white, page_back);
    PageObject* page = this->page(0);
    new_line();
    DTTable* dt = BeginDTable(page);
    DTLine* line = BeginNewDTLine(dt);
    auto column = [&](Color light, auto&& body) {
        DTColumn* c = BeginDTColumn(line, "", page_back, light, page_back);
        // Has to be set before body() runs: the sections and spacer() take their page from this
        // variable.
        column_page = GetDTColumnPageHandle(c);
        // A page holds its items on lines.
        NewLine(column_page);
        body();
        EndDTColumn(c);
    };
    column(white, [&] {
        purchases();
        spacer();
        if (doc_->bet_count() > 0) {
            hits();
            courses();
            // The section is on unless the IMO setting holds something other than 1; a missing
            // setting counts as 1.
            if (win::get_profile_int("OPTION", "IMO", 1) == 1) first_two();
        }
        spacer();
    });
    column(page_back, [&] {
        race_list();
        spacer();
    });
    column(white, [&] {
        spacer();
        watched();
        spacer();
        rankings();
        spacer();
    });
    EndDTLine(line);
    EndDTable(dt);
    // No column is open any more, so the pointer must not be used until the next build sets it.
    column_page = nullptr;
    new_line();
    update_sizes();
    // The keyboard keeps its place among the links of the page made again.
    if (link_ >= link_count()) link_ = -1;
    invalidate();
}

// Sums up the day's tickets. With no races on sale it writes one line saying so and leaves the
// tickets unread.
void CTodayView::purchases() {
    Writer w(column_page);
    const Font* f = today::font(false, 9);
    if (doc_->bet_count() < 1) {
        w.table(f, 1, {12, 27});
        w.cell(0, 1, 0, "購入可能なレースはありません", title_text, title_back);
        w.line();
        return;
    }
    // The tickets are loaded before the two summaries, which also fill in the yen bought and the
    // yen paid.
    doc_->load_tickets(1);
    long long yen = 0, paid = 0;
    const int races = doc_->ticket_summary(yen);
    const int hits = doc_->hit_summary(paid);
    w.table(f, 3, {12, 27});
    const char* heads[3] = {"購入レース数", "確定レース数", "的中"};
    // These links carry no data, so follow_link keeps its index at -1; the refund dialog takes the
    // whole day and needs none.
    for (int r = 0; r < 3; ++r) w.cell(0, r, heads[r], title_text, title_back, 0, LINK_REFUND);
    w.cell(1, 0, fmt("%dレース (%lld円)", races, yen), black, white, 0, LINK_REFUND);
    w.cell(1, 1, fmt("%dレース", doc_->settled_count()), black, white, 0, LINK_REFUND);
    // The rate is the payout over the purchases: 1500 yen back on 1000 gives 150.0%. It is left
    // out when either sum is 0, which also keeps the division from a zero purchase.
    w.cell(1, 2,
           paid > 0 && yen > 0 ? fmt("%d本 (%lld円-%.1f%%-)", hits, paid, 100.0 * static_cast<double>(paid) / yen)
                               : fmt("%d本 (%lld円)", hits, paid),
           black, white, 0, LINK_REFUND);
    w.line();
    w.table(f, 1, {12, 27});
    w.cell(1, 0, "配当", black, link_back, 1, LINK_REFUND);
    w.cell(0, 1, 0, "配当情報", black, link_back, 1, LINK_REFUND);
    w.line();
}

void CTodayView::hits() {
    Writer w(column_page);
    const Font* f = today::font(false, 8);
    w.table(f, 1, {4, 4, 6, 10, 8, 10});
    w.cell(0, 5, 0, "的中情報", title_text, title_back);
    w.line();
    // Winning tickets are collected first because the table needs its row count when it is made.
    // With no hits the title and the column heads still stand.
    std::vector<TicketRow> rows;
    for (int i = 0; i < static_cast<int>(doc_->tickets().size()); ++i) {
        TicketRow r;
        if (doc_->ticket_row(i, r) >= 0 && r.mark == "○") rows.push_back(r);
    }
    w.table(f, static_cast<int>(rows.size()) + 1, {4, 4, 6, 10, 8, 10});
    const char* heads[6] = {"場所", "Ｒ", "種別", "買い目", "購入額", "払戻額"};
    for (int c = 0; c < 6; ++c) w.cell(c, 0, heads[c], black, header_back, 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const TicketRow& r = rows[i];
        w.cell(0, row, r.course, black, white);
        w.cell(1, row, r.race, black, white);
        w.cell(2, row, r.kind, black, white, 1);
        w.cell(3, row, r.numbers, black, white);
        w.cell(4, row, r.purchase, black, white, 2);
        w.cell(5, row, r.payout, black, white, 2);
    }
    w.line();
}

// Lists the courses of the loaded day in the order they first appear, then writes up to five
// jockeys and five stables for each.
void CTodayView::courses() {
    Writer w(column_page);
    const Font* f = today::font(false, 8);
    std::vector<int> list;
    int previous = -1;
    for (int i = 0; i < doc_->bet_count(); ++i) {
        const WagerBetRace& r = doc_->bets()[i];
        // Stops at the first race of another date, so the loaded day's races have to come at the
        // front of the list.
        if (r.date != doc_->load_date()) break;
        // The code is read up to 12 characters and needs no closing zero within them.
        int c = course_of(std::string(r.racecode, strnlen(r.racecode, 12)));
        // A quick way past runs of races at one course; the search below catches a course that
        // comes back after another.
        if (c < 0 || c == previous) continue;
        previous = c;
        if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
    }
    // The title is a format with one %s for the course name. The table has a row more than the
    // list, for that title.
    auto block = [&](const char* title, int c, const std::vector<TodayResultEntry>& top) {
        w.table(f, static_cast<int>(top.size()) + 1, {2, 8, 3, 3, 3});
        w.cell(0, 4, 0, fmt(title, course_name_of_code(c)), black, header_back);
        for (std::size_t i = 0; i < top.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            w.cell(0, row, fmt("%d", row), black, white, 1);
            w.cell(1, row, top[i].name, black, white);
            w.cell(2, row, fmt("%d", top[i].first), black, white, 2);
            w.cell(3, row, fmt("%d", top[i].second), black, white, 2);
            w.cell(4, row, fmt("%d", top[i].third), black, white, 2);
        }
    };
    for (int c : list) {
        if (!doc_->jockeys(c).empty()) block("本日の%s 騎手ランキング", c, doc_->top_jockeys(c, 5));
        if (!doc_->trainers(c).empty()) {
            block("本日の%s 厩舎ランキング", c, doc_->top_trainers(c, 5));
            w.line();
        }
    }
}

// Shows the jockeys of the first two horses for races that have a refund record. It returns before
// making a table when there is none.
void CTodayView::first_two() {
    Writer w(column_page);
    const Font* f = today::font(false, 8);
    int n = 0;
    for (int i = 0; i < doc_->bet_count(); ++i) n += doc_->refund_of(i) != nullptr;
    if (n == 0) return;
    w.table(f, n + 1, {7, 2, 10, 2, 10});
    w.cell(0, 4, 0, "本日の騎手連対情報", title_text, title_back);
    int row = 1;
    // Looks the runner up by its horse number, not by its position on the card; an unknown number
    // gives an empty name.
    auto jockey = [](KDenma* card, int number) -> std::string {
        for (int h = 0; h < card->gethorsecount(); ++h)
            if (KRaceHorse* x = card->horse(h); x && x->umaban == number) return x->jockeyname;
        return "";
    };
    for (int i = 0; i < doc_->bet_count() && row <= n; ++i) {
        tfbets::RefundRecord rec(doc_->refund_of(i));
        KDenma* card = doc_->card(i);
        if (!rec.present() || rec.cancelled() || !card) continue;
        const WagerBetRace& r = doc_->bets()[i];
        w.cell(0, row, fmt("%s%2dR", course_name_of_place(r.place), r.race), black, header_back, 2);
        std::vector<std::pair<int, int>> pairs;
        // Counts the horses placed first, stopping at the first empty slot or at the end of the
        // slots. More than one means a dead heat.
        int winners = 0;
        while (winners < tfbets::refund_slots && rec.placed(1, winners)) ++winners;
        // With one winner, each exacta payoff gives a pair, so a tie for second gives several. The
        // second horse is the code's last two digits: 512 % 100 = 12.
        if (winners == 1) {
            for (int s = 0; s < rec.count(tfbets::RefundKind::exacta); ++s)
                pairs.push_back({rec.placed(1, 0), rec.code(tfbets::RefundKind::exacta, s) % 100});
        } else {
            // In a dead heat the winners are paired with each other, each pair once: winners 3, 7
            // and 9 give 3-7, 3-9 and 7-9.
            for (int a = 0; a < winners; ++a)
                for (int b = a + 1; b < winners; ++b) pairs.push_back({rec.placed(1, a), rec.placed(1, b)});
        }
        for (const auto& [a, b] : pairs) {
            // Row 0 is the title and row n the last one the table has, so no pair is written
            // beyond it.
            if (row > n) break;
            w.cell(1, row, fmt("%2d", a), black, white, 1);
            w.cell(2, row, jockey(card, a), black, white);
            w.cell(3, row, fmt("%2d", b), black, white, 1);
            w.cell(4, row, jockey(card, b), black, white);
            ++row;
        }
        if (pairs.empty()) ++row;
    }
    w.line();
}

// Goes through the cards twice: once to count meetings, cards and the widest name, since the
// table's size is fixed when it is made, and once to write. A change to which cards get a row, or
// to the meeting key, must be made in both passes.
void CTodayView::race_list() {
    Writer w(column_page);
    const bool bets = doc_->bet_count() > 0;
    w.spacer();
    // The heading's cell is 46 wide unless the heading needs more (the day
    // the races are of before the time of the load, after midnight).
    const Font* heading = today::font(true, 10);
    w.table(heading, 1, {std::max(46, text_cell_width(heading, doc_->date_label().c_str()))});
    w.cell(0, 0, doc_->date_label(), black, page_back);
    w.line();
    w.spacer();
    const Font* f = today::font(false, 9);
    // Rows: the cards, one per meeting, one header.
    int meetings = 0;
    std::string previous;
    for (int i = 0; i < doc_->card_count(); ++i)
        if (KDenma* c = doc_->card(i)) {
            // A meeting is told by the first 10 characters of the race code; the two after them
            // are the race number. A new key starts a new title row, so the cards of one meeting
            // have to stand together.
            std::string key = c->racecode.substr(0, 10);
            if (key != previous) ++meetings;
            previous = key;
        }
    int cards = 0;
    for (int i = 0; i < doc_->card_count(); ++i) cards += doc_->card(i) != nullptr;
    // The deadline and the three link columns are there only when there are races to bet on; a
    // card and its race then share one index.
    const int columns = bets ? 7 : 3;
    // The race name's column is 14 wide unless a name needs more
    // ("第58回 日経新春杯" was cut): then the widest name's.
    int names = 14;
    for (int i = 0; i < doc_->card_count(); ++i)
        if (KDenma* c = doc_->card(i)) names = std::max(names, text_cell_width(f, list_race_name(*c).c_str()));
    // One row for each card, one title for each meeting and one row of column heads: 24 cards at 2
    // meetings make 27.
    if (bets) w.table(f, cards + meetings + 1, {3, names, 6, 5, 4, 4, 4});
    else w.table(f, cards + meetings + 1, {3, names, 6});
    // The second pass has to start without a key, or a list with a single meeting would get no
    // title.
    previous.clear();
    int row = 0;
    bool header = false;
    static const char* const weather[7] = {"", "晴", "曇", "雨", "小雨", "雪", "小雪"};
    static const char* const going[5] = {"", "良", "稍重", "重", "不良"};
    for (int i = 0; i < doc_->card_count(); ++i) {
        KDenma* c = doc_->card(i);
        if (!c) continue;
        const WagerBetRace* r = bets ? &doc_->bets()[i] : nullptr;
        std::string key = c->racecode.substr(0, 10);
        if (key != previous) {
            previous = key;
            int course = course_of(c->racecode);
            std::string kai = c->kai >= 10 ? fmt("%d", c->kai) : wide_number(c->kai);
            std::string nichi = c->nichi >= 10 ? fmt("%d", c->nichi) : wide_number(c->nichi);
            std::string text;
            // Weather and going are added only for a weather value of 1 to 6, the filled entries
            // of the table; otherwise the title ends after the day.
            if (r && r->weather >= 1 && r->weather <= 6)
                text = fmt("%s回%s%s日(%s 芝:%s ダ:%s)", kai.c_str(), course_name_of_code(course), nichi.c_str(),
                           weather[r->weather], r->turf <= 4 ? going[r->turf] : "", r->dirt <= 4 ? going[r->dirt] : "");
            else text = fmt("%s回%s%s日", kai.c_str(), course_name_of_code(course), nichi.c_str());
            w.cell(0, columns - 1, row++, text, title_text, title_back);
            // The column heads are written once, under the first meeting's title.
            if (!header) {
                header = true;
                const char* heads[4] = {"R", "レース名", "コース", "締切"};
                for (int k = 0; k < columns; ++k) w.cell(k, row, k < 4 ? heads[k] : " ", black, header_back, 1);
                ++row;
            }
        }
        // A code ending in 11 gives race 11; a code shorter than 12 characters gives 0.
        const int number = c->racecode.size() >= 12 ? std::atoi(c->racecode.substr(10, 2).c_str()) : 0;
        w.cell(0, row, fmt("%2dR", number), black, white);
        w.cell(1, row, list_race_name(*c), black, white);
        // The surface letter of the card's course text, then the distance.
        std::string surface = c->course.substr(0, c->course.empty() ? 0 : (static_cast<unsigned char>(c->course[0]) >= 0x80 ? 2 : 1));
        w.cell(2, row, fmt("%s%d", surface.c_str(), c->kyori), black, white);
        if (r) {
            w.cell(3, row, fmt("%02d:%02d", r->hour, r->minute), black, white, 1);
            // The place in the list as it is now, the same index as in page_races_. follow_link
            // accepts up to three digits.
            const std::string index = fmt("%d", i);
            const bool on_sale = r->state == 0, closed = r->state == 1;
            // A cell that is off is grey and is given neither kind nor data, so it leads nowhere.
            auto link = [&](int col, const char* text, bool on, int kind) {
                if (on) w.cell(col, row, text, black, link_back, 1, kind, index);
                else w.cell(col, row, text, off_text, off_back, 1);
            };
            // State 0 opens voting and odds, state 1 odds and the result; in any other state all
            // three cells are off.
            link(4, "購入", on_sale, LINK_VOTE);
            link(5, "ｵｯｽﾞ", on_sale || closed, LINK_ODDS);
            link(6, "結果", closed, LINK_RESULT);
        }
        ++row;
    }
    w.line();
}

// Writes a small table for each runner with a mark on the horse, jockey, sire or stable, one row
// for each of the four that is marked.
void CTodayView::watched() {
    Writer w(column_page);
    const Font* f = today::font(false, 8);
    const bool bets = doc_->bet_count() > 0;
    static const char* const kinds[4] = {"競走馬 ", "騎手 ", "種牡馬 ", "厩舎 "};
    static const char* const subtypes[5] = {"", "推　奨", "狙　い", "要注意", "ＰＯＧ"};
    for (int i = 0; i < doc_->card_count(); ++i) {
        KDenma* c = doc_->card(i);
        // When there are races to bet on, one with no runners is passed over.
        if (!c || (bets && doc_->bets()[i].runners == 0)) continue;
        for (int n = 0; n < c->gethorsecount(); ++n) {
            KRaceHorse* x = c->horse(n);
            if (!x) continue;
            int states[4];
            int watched = 0;
            for (int k = 0; k < 4; ++k) {
                // Runner and kind count from 1 here. Bit 3 is masked out, so a 9 is treated as 1,
                // and a bare 8 counts as no mark.
                states[k] = c->getcheck(n + 1, k + 1) & ~0x8;
                watched += states[k] != 0;
            }
            if (!watched) continue;
            w.table(f, watched + 1, {6, 20, 3, 3});
            w.cell(0, 2, 0, fmt("%s %s", c->kaisai.c_str(), c->racename.c_str()), black, header_back);
            // With a bracket of 1 to 8 the horse number is shown in the bracket's colours. Without
            // one the cell shows the runner's position on the card, black on white.
            if (x->waku >= 1 && x->waku <= 8) {
                const BracketColour& b = brackets[x->waku - 1];
                w.cell(3, 0, fmt("%d", x->umaban), win(b.text), win(b.back), 1);
            } else {
                w.cell(3, 0, fmt("%d", n + 1), black, white, 1);
            }
            int row = 1;
            for (int k = 0; k < 4; ++k) {
                if (!states[k]) continue;
                // The order has to match kinds above and the kind numbers given to getcheck.
                const std::string names[4] = {x->name, x->jockeyname, x->sirename, x->stablename};
                Color fg = black, bg = white;
                std::string mark;
                switch (states[k]) {
                case 1: mark = "[ ☆ ]", bg = win(0xD3D3FF); break;
                case 3: mark = "[ 買 ]", bg = win(0x8080FF); break;
                case 5: mark = "[ 消 ]", fg = win(0x808080); break;
                case 7: mark = "[買消]", bg = win(0xC8C8C8); break;
                default: break;
                }
                const int sub = c->getchecksubtype(n + 1, k + 1);
                // A subtype of 1 to 4 replaces the mark's text, while the colours chosen by the
                // state stay.
                if (sub >= 1 && sub <= 4) mark = subtypes[sub];
                w.cell(0, row, kinds[k], fg, bg);
                w.cell(1, row, names[k], fg, bg);
                w.cell(2, 3, row, mark, fg, bg, 1);
                ++row;
            }
            w.line();
            w.spacer();
        }
    }
}

void CTodayView::rankings() {
    Writer w(column_page);
    const Font* f = today::font(false, 8);
    // The year in the titles is the local clock's, not the loaded day's.
    const int year = win::local_time().year;
    // The title is a format with one %d for the year. An empty list writes nothing, not even its
    // title.
    auto table = [&](const char* title, const std::vector<TodayResultEntry>& list) {
        if (list.empty()) return;
        w.table(f, static_cast<int>(list.size()) + 1, {2, 16, 3, 3, 3, 3});
        w.cell(0, 5, 0, fmt(title, year), black, header_back);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            const TodayResultEntry& e = list[i];
            w.cell(0, row, fmt("%d", row), black, white, 1);
            w.cell(1, row, e.name, black, white);
            w.cell(2, row, fmt("%d", e.first), black, white, 2);
            w.cell(3, row, fmt("%d", e.second), black, white, 2);
            w.cell(4, row, fmt("%d", e.third), black, white, 2);
            w.cell(5, row, fmt("%d", e.other), black, white, 2);
        }
        w.line();
        w.spacer();
    };
    table("騎手ランキング【%d】", doc_->jockey_ranking());
    table("厩舎ランキング【%d】", doc_->stable_ranking());
}

// ---- painting and the wheel ----------------------------------------------------------

void CTodayView::on_paint() {
    // Until a load has made a page there is nothing to draw, so the window is just filled with
    // white.
    if (!page(0)) {
        PaintDC dc(*this);
        dc.fill_rect(client_rect(), white);
        return;
    }
    CPageView::on_paint();
}

bool CTodayView::on_mouse_wheel(unsigned flags, int delta, Point) {
    // One line a message, whatever the turn's size.
    Message m = (flags & mk::shift) ? msg::hscroll : msg::vscroll;
    // Only the sign of delta counts: above 0 scrolls up, or left with Shift. A line is the 36
    // pixels given in update_sizes.
    send(m, delta > 0 ? sb::line_up : sb::line_down);
    return true;
}

// ---- links --------------------------------------------------------------------------

void CTodayView::on_lbutton_down(unsigned flags, Point p) {
    View::on_lbutton_down(flags, p);
    PageObject* pg = page(0);
    if (!pg) return;
    // Links are kept in page coordinates, so the scroll position is added to the mouse point: a
    // click at y 50 with the page scrolled by 360 looks at 410.
    Point s = scroll_position();
    PageLinkInfo info{};
    if (!GetLinkData(pg, p.x + s.x, p.y + s.y, &info)) return;
    std::string text(info.data, strnlen(info.data, sizeof info.data));
    // IsLinkPoint counts from 1, so its 0 becomes -1, no link. This is done before the link is
    // followed, since following it can build the page again.
    set_link(IsLinkPoint(pg, p.x + s.x, p.y + s.y) - 1);
    WaitCursor wait;
    follow_link(info.kind, text);
}

// ---- the links by keys ---------------------------------------------------------------

int CTodayView::link_count() const {
    int n = 0;
    for (const PageLink* l = GetFirstLink(page(0)); l; l = GetNextLink()) ++n;
    return n;
}

namespace {

// Uses the same walk as link_count. An index of -1 or past the end matches nothing and gives null.
const PageLink* link_at(PageObject* pg, int index) {
    int i = 0;
    for (const PageLink* l = GetFirstLink(pg); l; l = GetNextLink(), ++i)
        if (i == index) return l;
    return nullptr;
}

}  // namespace

void CTodayView::set_link(int index) {
    if (index == link_) return;
    link_ = index;
    invalidate(false);
}

// Moves the keyboard's link one step and wraps at both ends. The first move goes to the first
// link, or to the last when stepping back.
void CTodayView::move_link(int step) {
    const int n = link_count();
    if (n == 0) return;
    // The second + n keeps the remainder from being negative: of 5 links, 0 and a step of -1 give
    // (-1 + 5) % 5 = 4, and 4 and a step of 1 give 0.
    int next = link_ < 0 ? (step > 0 ? 0 : n - 1) : ((link_ + step) % n + n) % n;
    set_link(next);
    const PageLink* l = link_at(page(0), next);
    if (!l) return;
    // Into sight, the least scroll that shows the whole link.
    const Rect c = client_rect();
    Point s = scroll_position();
    Point to = s;
    // The right and bottom edges are fitted first, the left and top after, so a link larger than
    // the window shows its beginning. In a window 400 high at scroll 0, a link from 470 to 500
    // moves the page to 100.
    if (l->rect.right > s.x + c.width()) to.x = l->rect.right - c.width();
    if (l->rect.left < to.x) to.x = l->rect.left;
    if (l->rect.bottom > s.y + c.height()) to.y = l->rect.bottom - c.height();
    if (l->rect.top < to.y) to.y = l->rect.top;
    if (to.x != s.x || to.y != s.y) {
        scroll_to_position({std::max(to.x, 0), std::max(to.y, 0)});
        invalidate(false);
    }
}

// Tab and Shift+Tab walk the links and Enter follows the current one; other keys go on to the base
// view.
void CTodayView::on_key_down(unsigned vk, unsigned repeat, unsigned flags) {
    if (vk == vk::tab) {
        move_link((current_key_modifiers() & fvirt::shift) ? -1 : 1);
        return;
    }
    if (vk == vk::return_) {
        const PageLink* l = link_ >= 0 ? link_at(page(0), link_) : nullptr;
        if (!l) return;
        // Data and kind are copied first, because following the link can remake the page that the
        // link belongs to.
        const std::string data(l->data, strnlen(l->data, sizeof l->data));
        const int kind = l->kind;
        WaitCursor wait;
        follow_link(kind, data);
        return;
    }
    CPageView::on_key_down(vk, repeat, flags);
}

void CTodayView::paint_over(DC& dc) {
    const PageLink* l = link_ >= 0 ? link_at(page(0), link_) : nullptr;
    if (!l) return;
    const Point s = scroll_position();
    // Page coordinates become window coordinates by taking off the scroll position, the reverse of
    // what a click does.
    const Rect r = l->rect.offset(-s.x, -s.y);
    // The keyboard's link: a frame in the selection's colour, another inside
    // it in the page's text colour, so it shows on every cell colour.
    dc.frame_rect(r, sys_color(syscolor::highlight));
    dc.frame_rect(r.inflated(-1, -1), sys_color(syscolor::highlight));
    dc.frame_rect(r.inflated(-2, -2), black);
}

// Translates a place on the page as it was made into the race's index in today's list by way of
// its id, so a link still finds its race after the list has been reordered. Gives -1 for a place
// outside the page's list.
int CTodayView::race_of_link(int place) const {
    if (!doc_ || place < 0 || place >= static_cast<int>(page_races_.size())) return -1;
    return doc_->bet_index(page_races_[static_cast<std::size_t>(place)]);
}

// Both the mouse and the Enter key end here. Text that is not one to three digits leaves the index
// at -1, which the targets have to accept.
void CTodayView::follow_link(int kind, const std::string& text) {
    int index = -1;
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() < 4) {
        // The page's place of the race, then the race where it is now.
        index = race_of_link(std::atoi(text.c_str()));
        // A race that has dropped out is reported here, except for the refund link, which needs no
        // race. With no races at all the check is passed over, and vote_on then gives its own
        // message.
        if (index < 0 && kind != LINK_REFUND && doc_ && doc_->bet_count() > 0) {
            win::message_box("このレースは現在の一覧にありません。", "", win::mb_ok | win::mb_iconinformation);
            return;
        }
    }
    switch (kind) {
    case LINK_VOTE: vote_on(index, true); break;
    case LINK_ODDS: odds_of(index); break;
    case LINK_RESULT: result_of(index); break;
    case LINK_REFUND: refund_dialog(); break;
    default: break;
    }
}

void CTodayView::vote_on(int index, bool raise) {
    if (!doc_ || doc_->bet_count() < 1) {
        win::message_box("投票可能なレースはありません。", "", win::mb_ok | win::mb_iconinformation);
        return;
    }
    if (!vote_) return;
    // The dialog is given the present races each time it is opened. An index of -1 is passed on as
    // it is.
    vote_->prepare(doc_->bets(), doc_->bet_count(), index);
    vote_->show(sw::show);
    if (raise) vote_->bring_to_top();
}

// Puts bets from outside into the vote dialog. The races are prepared first, without choosing one,
// and the bet codes are added after that.
void CTodayView::add_bets(const char* slots, int count) {
    if (!doc_ || doc_->bet_count() < 1) {
        win::message_box("投票可能なレースはありません。", "", win::mb_ok | win::mb_iconinformation);
        return;
    }
    if (!vote_ || !slots) return;
    vote_->prepare(doc_->bets(), doc_->bet_count(), -1);
    // A count below 1 is taken as one bet.
    vote_->add_betcodes(slots, count < 1 ? 1 : count);
    vote_->show(sw::show);
}

// Returns how many batches the file gave, not how many bets. A batch is counted before add_bets
// runs, so it counts even when there are no races to put it on.
int CTodayView::load_bet_file(const std::string& path) {
    int batches = 0;
    void* owner = reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle()));
    tfbets::read_kmi(
        path,
        [&](const char* slots, int count) {
            ++batches;
            add_bets(slots, count);
        },
        50, owner);
    return batches;
}

void CTodayView::refund_dialog() {
    if (!doc_) return;
    // The dialog keeps a copy of the day's races.
    tfvote::CRefundDlg d(doc_->bets(), doc_->bet_count(), program_icon(), today::font(false, 9));
    d.do_modal(this);
}

// Asks which odds to fetch, fetches them and opens the board. The index and the card pointer hold
// only until the first dialog; after that the race is looked up again by its code.
void CTodayView::odds_of(int index) {
    if (!doc_ || !odds_) return;
    KDenma* card = doc_->card(index);
    if (!card) return;
    // The race by what it is: a load under the dialog or the wait below
    // makes the cards and the races again.
    const std::string racecode = card->racecode;
    auto card_now = [&] { return doc_->card(doc_->card_index(racecode)); };
    // The kinds on sale limit what can be asked for; a card without a race to bet on has 0.
    const unsigned sale = index < doc_->bet_count() ? doc_->bets()[index].kinds : 0;
    tfvote::CTfwagerDataSelDlg sel(tfvote::CTfwagerDataSelDlg::IDD_TODAY);
    // Cancel shows the odds already cached.
    if (sel.do_modal(this) == id::ok) {
        const int kinds = tfvote::odds_request_bits(sel.m_choice, sale);
        card = card_now();
        // A fetch that does not succeed ends here, and the board is left as it was.
        if (!card || !fetch_card_data(*card, kinds, sel.m_choice.weight != 0, this)) return;
        // The card's runners and odds object again: the fresh odds show.
        card = card_now();
        if (!card) return;
        CBusyWnd busy(this);
        card->reloadrh();
    }
    // Looked up once more, on the cancel path as well. The board is shown only when the race is
    // still there and open_race returns 0.
    const int now = doc_->card_index(racecode);
    if (now >= 0 && odds_->open_race(*doc_, now, this) == 0) {
        odds_->show(sw::show);
        odds_->bring_to_top();
    }
}

// Finds the race's result page, asks the server whether it is out, and only then goes to it. The
// window is shown last, so a stop or a failure on the way never raises it.
void CTodayView::result_of(int index) {
    if (!doc_ || !result_ || index < 0 || index >= doc_->bet_count()) return;
    const WagerBetRace& r = doc_->bets()[index];
    std::string code(r.racecode, strnlen(r.racecode, 12));
    // The result page is looked up by the full 12-character code, so a shorter one, or a race
    // without a date, ends here.
    if (code.size() != 12 || r.date <= 0) return;
    std::string name = doc_->flash_page(code);
    // Without the list the result pages are not known: the server is asked
    // for it again first; the bar then says its outcome.
    if (name.empty() && !doc_->flash_known()) {
        if (!doc_->load_flash()) return;
        status(doc_->flash_error());
        name = doc_->flash_page(code);
        if (name.empty() && !doc_->flash_known()) {
            win::message_box(doc_->flash_error(), "", win::mb_ok | win::mb_iconwarning);
            return;
        }
    }
    // Stays not_yet when the list is known but has no page for this race; the server is then not
    // asked, and the message says the result isn't out.
    ResultCheck check = ResultCheck::not_yet;
    std::string why;
    if (!name.empty()) {
        const int date = r.date;
        // A wait that ends without completing returns here with no message. The check writes to
        // check and why by reference, so both are read only after the wait.
        if (!wait_for_server(this, "情報取得中", [&] { check = check_result_page(name, date, &why); },
                             ServerStop::allowed))
            return;
    }
    if (check == ResultCheck::no_answer) {
        if (!why.empty()) win::message_box(why, "", win::mb_ok | win::mb_iconwarning);
        return;
    }
    if (check == ResultCheck::not_yet) {
        win::message_box("成績情報はまだ発表されていません。", "", win::mb_ok | win::mb_iconinformation);
        return;
    }
    std::string failed;
    // Three outcomes: a stop is silent, a failure shows the fixed text with any reason on a second
    // line, and only a shown page goes on to raise the window.
    switch (result_->navigate(result_address(name), this, &failed)) {
    case ResultPage::stopped: return;  // the user's stop says nothing
    case ResultPage::failed:
        win::message_box(failed.empty() ? std::string(result_page_failed) : std::string(result_page_failed) + "\n" + failed,
                         "", win::mb_ok | win::mb_iconwarning);
        return;
    case ResultPage::shown: break;
    }
    result_->show(sw::show);
    result_->bring_to_top();
}

// Takes the program's own two messages and leaves the rest to the base view.
LResult CTodayView::window_proc(Message m, WParam w, LParam l) {
    if (m == WM_TODAY_LOAD) {
        first_load();
        return 0;
    }
    if (m == WM_TODAY_ADDBETS) {
        // The message carries the address of the bet codes and their count. The codes are not
        // copied here, so the memory must stay valid until the message has been handled.
        add_bets(reinterpret_cast<const char*>(w), static_cast<int>(l));
        return 0;
    }
    return CPageView::window_proc(m, w, l);
}

}  // namespace today
