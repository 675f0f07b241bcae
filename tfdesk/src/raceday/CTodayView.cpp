// The race-day window's lower pane: nine tabs, the race list, the tickets
// and the refund page.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tfbase/frame_messages.h"
#include "tfbets/kinds.h"
#include "tfcore/KOdds.h"
#include "tfcore/KUtil.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/shell/tab_pages.h"
#include "tfdesk/raceday/today.h"
#include "tflogic/CBusyWnd.h"
#include "tflogic/denma.h"
#include "tfmatrix.h"
#include "tfpagehost/pagehost.h"
#include "tfvote/COddsRefDlg.h"
#include "tfvote/CRefundDlg.h"
#include "today_internal.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/shell.h"
#include "win/clock.h"
#include "win/text.h"

namespace tfdesk {

using namespace ui;
using namespace today_detail;

namespace {

// The ticket kinds' numbers and colours, by the ticket's digit (the names
// are tfbets::bet_kinds').
struct TicketKind {
    // The print format for the horse numbers. ticket_horses_cell passes three numbers whatever the
    // kind, and the one- and two-horse formats use just the leading ones.
    const char* shown;
    // The sort key's format: six digits with 00 for the places the kind doesn't use, so keys of
    // different kinds have equal length. Horses 3 and 11 give "031100" in a two-horse kind.
    const char* key;
    Color colour;
};
// The row order is the contract here: a row is picked by the kind's code, 0 to 7, with no lookup.
// Moving a row changes both the colours and the number of horses shown for a kind.
const TicketKind ticket_kinds[tfbets::bet_kind_count] = {
    {"%2d", "%02d0000", rgb(222, 223, 255)},
    {"%2d", "%02d0000", rgb(255, 235, 239)},
    {"%2d－%2d", "%02d%02d00", rgb(222, 255, 239)},
    {"%2d－%2d", "%02d%02d00", rgb(255, 255, 231)},
    {"%2d－%2d", "%02d%02d00", rgb(222, 239, 255)},
    {"%2d→%2d", "%02d%02d00", rgb(222, 223, 255)},
    {"%2d－%2d－%2d", "%02d%02d%02d", rgb(255, 203, 255)},
    {"%2d→%2d→%2d", "%02d%02d%02d", rgb(204, 255, 204)},
};
// A refund block's colour: its kind's.
Color refund_colour(tfbets::RefundKind kind) {
    // The refund kind is first turned into its bet kind, whose code is the table index, so the
    // refund page and the tickets page share one set of colours.
    return ticket_kinds[static_cast<std::size_t>(tfbets::bet_kind(kind).code)].colour;
}

// The race name of a card record: at most 22 bytes, then the class.
std::string race_name(const char* rec) {
    auto* u = reinterpret_cast<unsigned char*>(const_cast<char*>(rec));
    const auto* r = reinterpret_cast<const _tagRACEDREC*>(rec);
    bool exists = false;
    std::string name = KUtil::getracename(u + 12, static_cast<unsigned char>(r->NSEIGEN[0]), u + 28, 30, true, &exists);
    if (exists) {
        // The cut may fall short of 22 so as not to split a double-byte character; the padding
        // then makes up the difference, and the class starts at the same column in the list. The
        // cut must not exceed 22, because the subtraction below is unsigned.
        name.resize(win::whole_chars(name, 22));
        name.append(22 - name.size(), ' ');
    }
    std::string grade;
    // The class goes into its own string and is joined on afterwards. When getracename reports no
    // name, the padding above is skipped and the class follows whatever text came back.
    KUtil::setclass(name, grade, static_cast<unsigned char>(r->GRADE[0]), static_cast<unsigned char>(r->JPNFLG[0]),
                    u + 100, 5, false);
    return name + grade;
}

}  // namespace

namespace {
// A ranking tab's caption: the year the rankings are of (the clock's).
std::string rank_caption(int tab) {
    return format(tab == CTodayView::jockey_rank ? "騎手ﾗﾝｷﾝｸﾞ(%d年)" : "厩舎ﾗﾝｷﾝｸﾞ(%d年)", win::local_time().year);
}
}  // namespace

std::string yen_text(long long yen) {
    // Amounts outside the int range show a mark instead of digits: 3000000000 is above 2147483647
    // and gives the mark. Callers put the full amount in the sort key, so such rows still carry
    // their true value.
    if (yen > INT_MAX || yen < INT_MIN) return "※";
    return format("%lld円", yen);
}

// Works out the race's state from its stored state and the clock, without changing the race. State
// 0 is on sale, 1 is past its time, 2 is cancelled and 3 is a race of an earlier day; closed is a
// separate flag that also governs whether odds can be fetched.
Closing closing_of(const WagerBetRace& r) {
    Closing c;
    c.state = r.state;
    const int today = today_date();
    const win::LocalTime now = win::local_time();
    // Minutes since midnight on both sides: closing at 15:40 with the clock at 15:37 is 940 - 937
    // = 3. The date plays no part, so the figure means something only on the race's own day.
    c.minutes_left = r.hour * 60 + r.minute - (now.hour * 60 + now.minute);
    switch (r.state) {
    case 0:
        // The test is for less than zero, so a race closing at 15:40 stays on sale through that
        // minute and turns to state 1 at 15:41. A race without a date keeps state 0.
        if (r.date > 0 && r.date < today) c.state = 3, c.closed = true;
        else if (r.date == today && c.minutes_left < 0) c.state = 1;
        break;
    // Past its time but still today's: the state is 1 while closed stays false, which is why
    // fetch_cell goes on offering the odds until the day is over.
    case 1: c.closed = r.date > 0 && r.date < today; break;
    default: c.closed = true; break;
    }
    return c;
}

// Stores the derived state back in the races; the closed flag is not kept. A second run is
// harmless: states 1, 2 and 3 come back from closing_of as they went in.
void apply_closing_states(std::span<WagerBetRace> races) {
    for (WagerBetRace& r : races) r.state = static_cast<std::uint8_t>(closing_of(r).state);
}

namespace {

// The race list's cells.
TodayCell race_no_cell(const TodayRaceRow& x) {
    const WagerBetRace& r = *x.race;
    // The key puts the race number first, so sorting groups equal race numbers across the
    // meetings: race 11 at place 5, kai 2, nichi 8 is "11050208".
    return {format("%d", r.race), format("%02d%02d%02d%02d", r.race, r.place, r.kai, r.nichi), black,
            place_colour(r.place), 0, 2};
}
// The same four numbers with the place first, so sorting keeps a meeting's races together and in
// race order: the race above becomes "05020811". The race name column uses it too, and so sorts by
// meeting and not by name.
std::string place_key(const WagerBetRace& r) { return format("%02d%02d%02d%02d", r.place, r.kai, r.nichi, r.race); }
TodayCell meeting_cell(const TodayRaceRow& x) {
    const WagerBetRace& r = *x.race;
    return {format("%d%s%d", r.kai, tfvote::CRefundDlg::course_name(r.place), r.nichi), place_key(r), black,
            place_colour(r.place), 0, 0};
}
TodayCell race_name_cell(const TodayRaceRow& x) {
    return {x.card ? race_name(x.card) : "", place_key(*x.race), black, white, 0, 0};
}
TodayCell distance_cell(const TodayRaceRow& x) {
    std::string distance;
    if (x.card) {
        const auto* d = reinterpret_cast<const _tagRACEDREC*>(x.card);
        // A negative result from digits is shown as 0, so an unreadable distance doesn't print a
        // minus sign.
        distance = KUtil::getsibada(static_cast<unsigned char>(d->SHIBADA[0]), static_cast<unsigned char>(d->NSEIGEN[0])) +
                   format("%d", std::max(digits(d->KYORI, 4), 0));
    }
    return {distance, "", black, white, 0, 0};
}
TodayCell runners_cell(const TodayRaceRow& x) {
    // The key is padded to two digits so that 9 comes before 10 even when keys are compared as
    // text.
    return {format("%d", x.race->runners), format("%02d", x.race->runners), black, white, 0, 1};
}
TodayCell post_time_cell(const TodayRaceRow& x) {
    const char* rec = x.card;
    // With no time to show, the key is the race's place in the table, so sorting these rows keeps
    // them in table order.
    if (!x.live || !rec) return {"", format("%04d", x.index), black, white, 0, 1};
    // Hour and minute are two digits each at offsets 332 and 335; the character between them is
    // skipped.
    const int hour = std::max(digits(rec + 332, 2), 0), minute = std::max(digits(rec + 335, 2), 0);
    // The key leads with the number held in nine characters from offset 2, then the time, so races
    // with different numbers there are not mixed by time alone. Nine digits fit an int.
    return {format("%02d:%02d", hour, minute),
            format("%d:%02d:%02d", std::atoi(std::string(rec + 2, 9).c_str()), hour, minute), black, white, 0, 1};
}
// The sale state of a live race: its status, closing time and colour.
struct Sale {
    std::string status = "発売中", time;
    Color colour = black;
};
// The status follows the state stored in the race, which apply_closing_states brings up to date.
// Only the red warning uses the minutes worked out for this row.
Sale sale_of(const TodayRaceRow& x) {
    const WagerBetRace& r = *x.race;
    Sale s;
    s.time = format("%02d:%02d", r.hour, r.minute);
    switch (r.state) {
    case 0:
        // Red marks the last five minutes, both ends included: for a 15:40 closing, from 15:35
        // through 15:40, and only on the race's own day.
        if (r.date == today_date() && x.closing.minutes_left >= 0 && x.closing.minutes_left <= 5) s.colour = red;
        break;
    case 1:
    case 3: s.status = "締切", s.colour = grey; break;
    case 2: s.status = "中止", s.time = "", s.colour = grey; break;
    default: s.status = "", s.colour = grey; break;
    }
    return s;
}
TodayCell closing_cell(const TodayRaceRow& x) {
    if (!x.live) return {"", format("%04d", x.index), black, white, 0, 1};
    const WagerBetRace& r = *x.race;
    const Sale s = sale_of(x);
    // State first, then date, then minutes of the day, so races on sale sort ahead of closed ones
    // and by closing time within a date. 15:40 ends the key with "0940".
    return {s.time, format("%d%d%04d", r.state, r.date, r.hour * 60 + r.minute), s.colour, white, 0, 1};
}
TodayCell vote_cell(const TodayRaceRow& x) {
    if (!x.live) return {"", format("%04d", x.index), black, white, 0, 1};
    const Sale s = sale_of(x);
    const bool votable = x.race->state == 0;
    // The cell is marked as a link even when the race is not on sale; its key is then 0, which
    // vote_click ignores. Blue replaces only the default black, so the red warning and the grey of
    // a closed race still show.
    return {s.status, format("%d", votable ? x.index + 1 : 0), s.colour == black ? blue : s.colour, white, 1, 1};
}
TodayCell fetch_cell(const TodayRaceRow& x) {
    if (x.live && !x.closing.closed) return {"取得", format("%d", x.index), blue, white, 1, 1};
    return {"", format("%d", x.index), black, white, 0, 1};
}
TodayCell card_cell(const TodayRaceRow& x) {
    // The link depends on the card alone and not on the live mode, matching card_click, which has
    // no mode test either. simulator_cell asks for both.
    return {x.card ? "表示" : "", format("%d", x.index), blue, white, x.card ? 1 : 0, 1};
}
TodayCell simulator_cell(const TodayRaceRow& x) {
    const bool on = x.live && x.card;
    return {on ? "表示" : "", format("%d", x.index), blue, white, on ? 1 : 0, 1};
}
TodayCell scratched_cell(const TodayRaceRow& x) {
    const WagerBetRace& r = *x.race;
    std::string scratched;
    // Lists the horse numbers that fail horse_valid, such as "3 7 ", up to the race's runners and
    // never beyond 18. Closed races and lists that aren't live stay blank.
    if (!x.closing.closed && x.live)
        for (int h = 1; h <= r.runners && h <= 18; ++h)
            if (!horse_valid(r, h)) scratched += format("%d ", h);
    return {scratched, "", black, white, 0, 0};
}

// What a click on a race's cell does, with the cell's key (the race's
// place in the frame's table as the page was made; 投票's is that place + 1,
// 0 when not on sale). The frame finds the race by what it is.
void vote_click(CTodayFrame& f, int key) {
    // Takes back the 1 that vote_cell added: the race at place 4 has key 5. The mode is tested
    // again here because the click acts on the frame as it is now, not as it was when the page was
    // made.
    if (f.mode() == 0 && key >= 1) f.open_vote(key - 1);
}
void fetch_click(CTodayFrame& f, int key) {
    if (f.mode() == 0) f.race_action(key, true, false);
}
void card_click(CTodayFrame& f, int key) { f.race_action(key, false, true); }
void simulator_click(CTodayFrame& f, int key) { f.open_odds_simulator(key); }

// 投票's header sorts 締切; the live list opens sorted by 締切.
const TodayRaceColumn race_columns[] = {
    {"Ｒ", 18, 1, false, 3, false, false, race_no_cell, nullptr},
    {"場所", 48, 0, false, 3, false, false, meeting_cell, nullptr},
    {"レース名", 176, 0, false, 3, false, false, race_name_cell, nullptr},
    {"距離", 40, 0, false, 1, false, false, distance_cell, nullptr},
    {"頭数", 32, 1, false, 3, false, false, runners_cell, nullptr},
    {"発走", 40, 1, false, 3, false, false, post_time_cell, nullptr},
    {"締切", 40, 1, false, 3, false, true, closing_cell, nullptr},
    {"投票", 48, 1, false, 3, true, false, vote_cell, vote_click},
    {"オッズ", 48, 1, false, 0, false, false, fetch_cell, fetch_click},
    {"出馬表", 48, 1, false, 0, false, false, card_cell, card_click},
    {"ODDSSIM", 48, 1, false, 0, false, false, simulator_cell, simulator_click},
    {"取消・除外", 180, 0, false, 0, false, false, scratched_cell, nullptr},
};
// The race list's first three columns stay in place.
constexpr int race_fixed_columns = 3;

}  // namespace

// The span views a table with static storage, so it may be kept for as long as the program runs.
std::span<const TodayRaceColumn> today_race_columns() { return race_columns; }

// Fills the grid from the frame's races: header row first, then one row for each dated race, with
// the cells made by the columns' own functions. Adding a column therefore needs only a table row
// and a cell function.
void build_race_grid(CTfmatrix& g, CTodayFrame& f, std::span<const TodayRaceColumn> columns) {
    int rows = 0;
    // This must count by the same test as the loop below skips by, or the grid's size and the rows
    // written would disagree. The extra row passed to grid_headers is the header.
    for (const WagerBetRace& r : f.races()) rows += r.date > 0;
    std::vector<GridColumn> heads;
    for (const TodayRaceColumn& c : columns) heads.push_back({c.caption, c.width, c.align, c.bold, c.sort});
    grid_headers(g, g.parent(), rows + 1, race_fixed_columns, heads);
    int row = 0;
    for (int i = 0; i < f.race_count(); ++i) {
        const WagerBetRace& r = f.races()[static_cast<std::size_t>(i)];
        if (r.date <= 0) continue;
        // Row 0 is the header, so the first race goes to row 1. Rows and race places part ways
        // once an undated race is skipped: with places 0 and 2 dated and 1 not, place 2 lands on
        // row 2. Hence the cells carry the place in their keys.
        ++row;
        TodayRaceRow x;
        x.race = &r;
        x.index = i;
        x.card = f.card(i);
        x.live = f.mode() == 0;
        x.closing = closing_of(r);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (!columns[c].cell) continue;
            const TodayCell cell = columns[c].cell(x);
            g.SetItem(row, static_cast<int>(c), cell.text.c_str(), cell.key.c_str(), cell.text_color, cell.back_color,
                      static_cast<std::int16_t>(cell.link), 0, static_cast<std::uint16_t>(cell.align));
        }
    }
    // The rows' keys are places in this list: a click finds its race by
    // what it is, in whatever list stands then.
    f.race_page_made();
    g.Refresh();
}

void build_race_grid(CTfmatrix& g, CTodayFrame& f) { build_race_grid(g, f, race_columns); }

// Row 0 is a header click and sorts; a lower row hands the cell's key to the column's click
// function, if it has one. The column is checked against the span since it comes from the grid's
// message.
void today_race_click(CTfmatrix& g, CTodayFrame& f, std::span<const TodayRaceColumn> columns, int col, int row,
                      const std::string& data) {
    if (row < 0 || col < 0 || col >= static_cast<int>(columns.size())) return;
    const TodayRaceColumn& c = columns[static_cast<std::size_t>(col)];
    if (row == 0) {
        // Such a header sorts its left-hand neighbour and never itself, so the column's own sort
        // value isn't used by a header click.
        if (c.sorts_before && col > 0) {
            const TodayRaceColumn& before = columns[static_cast<std::size_t>(col - 1)];
            if (before.sort) g.Sort(col - 1, before.sort - 1);
        } else if (c.sort) {
            // The table stores the sort kind plus one, leaving 0 to mean that the column doesn't
            // sort: a stored 3 calls Sort with 2.
            g.Sort(col, c.sort - 1);
        }
        return;
    }
    // atoi turns an empty key into 0. That is no race for vote_click, but it is the first place
    // for the other click functions.
    if (c.click) c.click(f, std::atoi(data.c_str()));
}

namespace {

// The tickets page's cells.
TodayCell ticket_race_cell(const TodayTicketRow& x) {
    const tfbets::TicketFields& tf = x.fields;
    // The ticket holds a racecourse code, which must be converted to the betting place before
    // course_name can be asked. The key keeps the ticket's own code.
    return {format("%s%2dR", tfvote::CRefundDlg::course_name(tfbets::bet_place_of_racecourse(tf.course)), tf.race),
            format("%02d%02d", tf.course, tf.race), black, white, 0, 0};
}
TodayCell ticket_kind_cell(const TodayTicketRow& x) {
    // Indexing by kind relies on build_ticket_grid having brought it into 0 to 7.
    return {tfbets::bet_kind_name(x.kind), format("%d", x.kind), black, ticket_kinds[x.kind].colour, 0, 0};
}
TodayCell ticket_horses_cell(const TodayTicketRow& x) {
    const TicketKind& k = ticket_kinds[x.kind];
    const int a = x.horses[0], b = x.horses[1], c = x.horses[2];
    return {format(k.shown, a, b, c), format(k.key, a, b, c), black, k.colour, 0, 0};
}
TodayCell ticket_stake_cell(const TodayTicketRow& x) {
    // Stakes are counted in units of 100 yen, so the two zeros are simply printed after the
    // number: 5 units show as 500円. The key is the bare unit count.
    return {format("%d00円", x.fields.units), format("%d", x.fields.units), black, white, 0, 2};
}
// The expected payout from the race's odds.
TodayCell ticket_expected_cell(const TodayTicketRow& x) {
    // Rows for which no payout can be worked out stay blank but carry key 0, so they sort with the
    // smallest amounts.
    std::string expect, expect_key = "0";
    // Exactly twelve characters are taken, so the field needs no terminator; the string supplies
    // the one that strncmp and KOdds get.
    const std::string code(x.ticket->RACECD, 12);
    const WagerBetRace* race = nullptr;
    for (const WagerBetRace& r : x.frame->races())
        if (std::strncmp(r.racecode, code.c_str(), 12) == 0) {
            race = &r;
            break;
        }
    DeskProgram* program = desk();
    // The race must be in the frame's current list, because its kai and nichi are needed to open
    // the odds, and the database comes from the running program. Without either, the cell is
    // blank.
    if (race && program) {
        KOdds odds(&program->m_db, code.c_str(), format("%02d", race->kai).c_str(), format("%02d", race->nichi).c_str());
        tfvote::KOddsSource source(odds);
        int upper = 0;
        const int o = source.odds(x.kind, x.horses[0], x.horses[1], x.horses[2], upper);
        // INT_MAX stands for no odds, and values under 10 are dropped as well, since odds are held
        // in tenths and 10 is 1.0.
        if (o != INT_MAX && o >= 10) {
            // A unit is 100 yen and the odds are in tenths, so the payout is units * 100 * o / 10.
            // Three units at 2.5 give 3 * 25 * 10 = 750. The cast comes before the multiplication
            // so that a large stake at long odds doesn't overflow an int.
            const long long yen = static_cast<long long>(x.fields.units) * o * 10;
            expect = yen_text(yen);
            expect_key = format("%lld", yen);
        }
    }
    return {expect, expect_key, black, white, 0, 2};
}
// A returned ticket pays back its stake, a win its value, and a loss or an unsettled ticket 0. The
// return is tested first, so its value is never looked at.
long long ticket_paid(const TodayTicketRow& x) {
    const tfbets::Settlement* s = x.settled;
    if (!s || !s->settled()) return 0;
    if (s->state == tfbets::Settlement::returned) return s->stake;
    return s->value > 0 ? s->value : 0;
}
TodayCell ticket_paid_cell(const TodayTicketRow& x) {
    const long long amount = ticket_paid(x);
    return {yen_text(amount), format("%lld", amount), black, white, 0, 2};
}
TodayCell ticket_hit_cell(const TodayTicketRow& x) {
    // The keys rank the results for sorting: hit 0, returned 1, lost 2 and not yet settled 9.
    std::string mark = "----", mark_key = "9";
    const tfbets::Settlement* s = x.settled;
    if (s && s->settled()) {
        if (s->state == tfbets::Settlement::returned) mark = "返還", mark_key = "1";
        else if (s->value > 0) mark = "的中", mark_key = "0";
        else mark = " × ", mark_key = "2";
    }
    return {mark, mark_key, black, white, 0, 1};
}

const TodayTicketColumn ticket_columns[] = {
    {"開催", 58, 0, false, 4, ticket_race_cell},        {"式別", 60, 0, false, 4, ticket_kind_cell},
    {"買目", 76, 0, false, 4, ticket_horses_cell},      {"金額", 76, 0, false, 4, ticket_stake_cell},
    {"予想配当", 126, 0, false, 4, ticket_expected_cell}, {"払戻", 126, 0, false, 4, ticket_paid_cell},
    {"的中", 33, 0, false, 4, ticket_hit_cell},
};
// The tickets page's first three columns stay in place.
constexpr int ticket_fixed_columns = 3;

}  // namespace

std::span<const TodayTicketColumn> today_ticket_columns() { return ticket_columns; }

void build_ticket_grid(CTfmatrix& g, CTodayFrame& f, std::span<const TodayTicketColumn> columns) {
    const auto& tickets = f.tickets();
    const auto& settled = f.settlements();
    std::vector<GridColumn> heads;
    for (const TodayTicketColumn& c : columns) heads.push_back({c.caption, c.width, c.align, c.bold, c.sort});
    grid_headers(g, g.parent(), static_cast<int>(tickets.size()) + 1, ticket_fixed_columns, heads);
    for (std::size_t i = 0; i < tickets.size(); ++i) {
        TodayTicketRow x;
        x.frame = &f;
        x.ticket = &tickets[i];
        x.fields = tfbets::ticket_fields(tickets[i]);
        // A kind outside 0 to 7 becomes 0. This keeps the cells' lookups in ticket_kinds within
        // the table, so it must stay ahead of them.
        x.kind = x.fields.kind >= 0 && x.fields.kind <= 7 ? x.fields.kind : 0;
        for (int h = 0; h < 3; ++h) x.horses[h] = std::max(x.fields.horses[h], 0);
        // Settlements match tickets by position, and the list may be shorter than the tickets. A
        // null pointer then means not settled, which ticket_paid and ticket_hit_cell both check
        // for.
        x.settled = i < settled.size() ? &settled[i] : nullptr;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (!columns[c].cell) continue;
            const TodayCell cell = columns[c].cell(x);
            g.SetItem(static_cast<int>(i) + 1, static_cast<int>(c), cell.text.c_str(), cell.key.c_str(),
                      cell.text_color, cell.back_color, static_cast<std::int16_t>(cell.link), 0,
                      static_cast<std::uint16_t>(cell.align));
        }
    }
    g.Refresh();
}

void build_ticket_grid(CTfmatrix& g, CTodayFrame& f) { build_ticket_grid(g, f, ticket_columns); }

// Lays out one date's refunds, a column for each meeting and a row for each race. It first
// collects the races into a fixed table, then draws it row by row. The races must come grouped by
// place: a change of place opens a new column, so a place that came back later would get a second
// one.
void build_refund_page(CPageWnd& page, std::span<const WagerBetRace> races, int date) {
    constexpr int meetings = 3, slots = 12;
    struct Slot {
        const WagerBetRace* race = nullptr;
        tfbets::RefundRecord refund;
    };
    Slot table[meetings][slots];
    // How many races with a refund each meeting has so far, which is also the next free slot.
    int fill[meetings] = {};
    int column = -1, last_place = -1, rows = 0;
    for (const WagerBetRace& r : races) {
        if (r.date != date) continue;
        if (r.place != last_place) {
            last_place = r.place;
            ++column;
        }
        // Beyond the layout's three meetings and twelve rows: dropped.
        if (column >= meetings) break;
        int& n = fill[column];
        if (n >= slots) continue;
        table[column][n].race = &r;
        table[column][n].refund = tfbets::RefundRecord(TFWAGER_GetRefundData(&r));
        // The slot is kept only if a refund is present; otherwise the next race of the meeting
        // overwrites it. The last race tried can stay behind in the slot after the kept ones, so
        // drawing must test present() again.
        if (table[column][n].refund.present()) {
            ++n;
            rows = std::max(rows, n);
        }
    }
    if (page.new_page(rgb(128, 186, 252), white, dark) == 0) return;
    page.new_line();
    const Font* f = gothic9();
    static const int widths[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    auto item = [&](int first, int last, int row, const std::string& text, Color fg, Color bg, int align) {
        page.set_table_item_ex(f, fg, bg, first, last, row, align, 2, text.empty() ? " " : text.c_str());
    };
    for (int row = 0; row < rows; ++row) {
        // The column number can reach three when the loop above breaks off on a fourth meeting, so
        // it has to be held to the table's size here as well.
        for (int m = 0; m <= column && m < meetings; ++m) {
            const Slot& s = table[m][row];
            if (!s.race || s.race->runners < 1) continue;
            const WagerBetRace& r = *s.race;
            const std::string title = format("%d回%s%d日%2dR", r.kai, tfvote::CRefundDlg::course_name(r.place), r.nichi, r.race);
            const tfbets::RefundRecord& rf = s.refund;
            if (!rf.present()) {
                // A race left in its slot without a refund gets an empty table, when another
                // meeting has enough refunds to reach this row.
                page.make_table(f, 10, 16, widths);
            } else if (rf.cancelled()) {
                page.make_table(f, 10, 16, widths);
                item(0, 15, 0, title, white, dark, 1);
                item(0, 15, 1, "中止", black, white, 1);
            } else {
                using namespace tfbets;
                const int n_win = rf.count(RefundKind::win), n_place = rf.count(RefundKind::place), n_wide = rf.count(RefundKind::wide);
                // Place and wide are drawn side by side and share their lines, so the longer list
                // decides the height, with three lines at the least.
                const int pair_rows = std::max({3, n_place, n_wide});
                // Must equal the number of rows that y runs through below. The 2 is the title and
                // the place/wide heading, and the kinds given at least 1 are those whose block is
                // called with true. One payout in each of the six single blocks plus three shared
                // lines gives 6 + 3 + 2 = 11.
                const int total = n_win + std::max(1, rf.count(RefundKind::bracket)) + std::max(1, rf.count(RefundKind::quinella)) +
                                  rf.count(RefundKind::exacta) + rf.count(RefundKind::trio) +
                                  std::max(1, rf.count(RefundKind::trifecta)) + pair_rows + 2;
                page.make_table(f, total, 16, widths);
                item(0, 15, 0, title, white, dark, 1);
                int y = 1;
                auto text_of = [&](RefundKind kind, int slot) {
                    return tfvote::CRefundDlg::combination_text(kind, rf.code(kind, slot));
                };
                // Draws one kind's lines and moves y, captured by reference, past them, so the
                // calls must be made in the order shown on the page. The kind's name stands on the
                // first line only. With unsold_row set, a kind without payouts still takes one
                // line to say it wasn't sold.
                auto block = [&](RefundKind kind, bool unsold_row) {
                    const int n = rf.count(kind);
                    const int lines = unsold_row ? std::max(1, n) : n;
                    const Color bg = refund_colour(kind);
                    for (int k = 0; k < lines; ++k, ++y) {
                        item(0, 3, y, k == 0 ? bet_kind_name(kind) : "", black, bg, 0);
                        if (k < n) {
                            item(4, 9, y, text_of(kind, k), black, bg, 0);
                            item(10, 15, y, format("%d円", rf.yen(kind, k)), black, bg, 2);
                        } else {
                            item(4, 15, y, "発売なし", black, bg, 0);
                        }
                    }
                };
                block(RefundKind::win, false);
                item(0, 6, y, bet_kind_name(RefundKind::place), black, refund_colour(RefundKind::place), 1);
                item(7, 15, y, bet_kind_name(RefundKind::wide), black, refund_colour(RefundKind::wide), 1);
                ++y;
                for (int k = 0; k < pair_rows; ++k, ++y) {
                    const Color pb = refund_colour(RefundKind::place), wb = refund_colour(RefundKind::wide);
                    if (k < n_place) {
                        item(0, 1, y, text_of(RefundKind::place, k), black, pb, 0);
                        item(2, 6, y, format("%d円", rf.yen(RefundKind::place, k)), black, pb, 2);
                    } else {
                        // Unused lines are still filled so that the kind's colour runs down to the
                        // end of the shared part.
                        item(0, 6, y, "", black, pb, 0);
                    }
                    if (k < n_wide) {
                        item(7, 10, y, text_of(RefundKind::wide, k), black, wb, 0);
                        item(11, 15, y, format("%d円", rf.yen(RefundKind::wide, k)), black, wb, 2);
                    } else {
                        // Only wide says it wasn't sold, once on its first line; further empty
                        // lines stay blank.
                        item(7, 15, y, k == 0 && n_wide == 0 ? "発売なし" : "", black, wb, 0);
                    }
                }
                block(RefundKind::bracket, true);
                block(RefundKind::quinella, true);
                block(RefundKind::exacta, false);
                block(RefundKind::trio, false);
                block(RefundKind::trifecta, true);
            }
            page.set_string(f, " ", black);
        }
        page.new_line();
    }
    page.new_line();
}

// ---- the view -------------------------------------------------------------------------

namespace {

DialogTemplate view_template() {
    DialogTemplate t;
    t.id = CTodayView::IDD;
    t.style = ws::child;
    t.cx = 300;
    t.cy = 200;
    // The size here is only a start: on_initial_update fits the tab control to the client area.
    t.controls = {control(CTodayView::IDC_TAB, ControlKind::tab, "Tab1", ws::child_visible | ws::tab_stop, 0, 0, 300, 200)};
    return t;
}
const DialogTemplate today_view_tpl = view_template();
// Both objects are set up in the order they are declared, so the template exists before it is
// registered.
const TemplateRegistration today_view_reg(today_view_tpl);

}  // namespace

CTodayView::CTodayView() : FormView(today_view_tpl) { use_control<CPaintTabCtrl>(IDC_TAB); }

// The pages go first because they are child windows of the view; destroy() then takes down the
// view's own window.
CTodayView::~CTodayView() {
    for (auto& g : grids_) g.reset();
    refund_.reset();
    destroy();
}

// Searches up the chain of parents, so the view needn't sit directly in the frame. Returns null
// when no frame is above it; build and clicked then do nothing.
CTodayFrame* CTodayView::frame() const {
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<CTodayFrame*>(w)) return f;
    return nullptr;
}

// Null for a tab out of range and also for the refund tab, whose page is held in refund_ and whose
// slot here stays empty. Callers must test the result.
CTfmatrix* CTodayView::grid(int tab) const {
    return tab >= 0 && tab < tab_count ? grids_[static_cast<std::size_t>(tab)].get() : nullptr;
}
CPageWnd* CTodayView::refund_page() const { return refund_.get(); }

int CTodayView::current_tab() const {
    auto* tc = const_cast<CTodayView*>(this)->tab(IDC_TAB);
    return tc ? tc->cur_sel() : -1;
}

void CTodayView::on_initial_update() {
    TabControl* tc = tab(IDC_TAB);
    // A first grid that already exists means the pages were made, so a second call changes
    // nothing.
    if (!tc || grids_[0]) return;
    tc->place(client_rect());
    const std::string captions[tab_count] = {"開催要項",
                                             "チェック情報",
                                             "今日の連対騎手",
                                             "今日の騎手成績",
                                             "今日の厩舎成績",
                                             rank_caption(jockey_rank),
                                             rank_caption(stable_rank),
                                             "投票",
                                             "払い戻し"};
    for (int i = 0; i < tab_count; ++i) tc->insert_item(i, captions[i].c_str());
    // Asked for only after the tab control has its size and its captions, since both decide how
    // much room is left for the pages.
    const Rect area = tc->display_rect();
    const std::uint32_t style = ws::child | ws::vscroll | ws::hscroll | ws::tab_stop;
    for (int i = 0; i < tab_count; ++i) {
        if (i == refunds) {
            refund_ = std::make_unique<CPageWnd>();
            if (!refund_->Create(this, style, ws::ex_client_edge, IDC_PAGE_FIRST + i)) return;
            refund_->move(area);
            continue;
        }
        auto g = std::make_unique<CTfmatrix>();
        if (!g->create(this, style, area, "", IDC_PAGE_FIRST + i, ws::ex_client_edge)) return;
        grids_[static_cast<std::size_t>(i)] = std::move(g);
    }
    tc->set_cur_sel(races);
    // The race list and the refunds are filled at once; the other tabs wait until show_tab first
    // shows them.
    build(races);
    build(refunds);
    show_tab(races);
}

void CTodayView::build(int t) {
    CTodayFrame* f = frame();
    if (!f || t < 0 || t >= tab_count) return;
    // A running count of builds, kept apart from built_, which says whether the page is up to date
    // and can be cleared again.
    ++builds_[static_cast<std::size_t>(t)];
    // Set before the work starts, so a show_tab call arriving during the build would not begin it
    // again.
    built_[static_cast<std::size_t>(t)] = true;
    switch (t) {
    case races:
        build_race_grid(*grids_[0], *f);
        if (f->mode() == 0)
            for (std::size_t c = 0; c < std::size(race_columns); ++c)
                if (race_columns[c].first_sort) grids_[0]->Sort(static_cast<int>(c), race_columns[c].sort - 1);
        break;
    case tickets: build_ticket_grid(*grids_[tickets], *f); break;
    case refunds:
        if (refund_) {
            // Only the frame's earliest date is shown; races of later dates are left out.
            build_refund_page(*refund_, f->races(), f->earliest_date());
            refund_->update_scroll_bars();
            refund_->invalidate();
        }
        break;
    case checks: {
        // The busy window lasts until the end of this block and so covers the loading, the check
        // and the filling. The three steps must keep this order, as the check needs the runners
        // and the grid shows its results.
        CBusyWnd busy(this);
        f->load_runners();
        f->check_runners();
        build_check_grid(*grids_[checks], *f);
        break;
    }
    case placed: {
        CBusyWnd busy(this);
        if (f->mode() == 0) f->load_runners();
        build_placed_grid(*grids_[placed], *f);
        break;
    }
    case jockeys:
    case stables: {
        CBusyWnd busy(this);
        // 0 for jockeys and 1 for stables; the count and the grid must be given the same value.
        // Outside the live mode nothing is loaded or counted and the grid is filled from what the
        // frame has.
        const int kind = t == jockeys ? 0 : 1;
        if (f->mode() == 0) {
            f->load_runners();
            f->count_people_results(kind);
        }
        build_person_grid(*grids_[static_cast<std::size_t>(t)], *f, kind);
        break;
    }
    case jockey_rank:
    case stable_rank: {
        CBusyWnd busy(this);
        build_rank_grid(*grids_[static_cast<std::size_t>(t)], t == jockey_rank ? 0 : 1);
        // The year the ranking is of: a window open over the new year shows
        // the new year's.
        if (TabControl* tc = tab(IDC_TAB)) tc->set_item_text(t, rank_caption(t));
        break;
    }
    default: break;
    }
}

// Brings one page to the front and hides the rest, building it first if it has never been built or
// was marked out of date. The tab control is set only when it differs, so the call works both from
// code and after a user's click.
void CTodayView::show_tab(int k) {
    if (TabControl* tc = tab(IDC_TAB); tc && k >= 0 && k < tab_count && tc->cur_sel() != k) tc->set_cur_sel(k);
    for (int t = 0; t < tab_count; ++t) {
        if (!built_[static_cast<std::size_t>(t)] && t == k) build(t);
        // The refund page and the grids are of different classes, so the cast gives both sides of
        // the choice the common Window type.
        Window* w = t == refunds ? static_cast<Window*>(refund_.get()) : grids_[static_cast<std::size_t>(t)].get();
        if (w) w->show(t == k ? sw::show : sw::hide);
    }
}

void CTodayView::rebuild_current() {
    const int current = current_tab();
    layout();
    // Clearing the flags makes the pages out of date without rebuilding them: only the current one
    // is built now, the others when next shown. The current tab is read first, and -1 falls back
    // to the first tab.
    built_.fill(false);
    show_tab(current < 0 ? 0 : current);
}

// A check page never built needs nothing, as it will read the new data when first shown. One that
// is showing is rebuilt now; a hidden one is only marked, which spares loading the runners until
// it is wanted.
void CTodayView::watch_changed() {
    if (!built_[checks]) return;
    if (current_tab() == checks) build(checks);
    else built_[checks] = false;
}

void CTodayView::layout() {
    const Rect c = client_rect();
    const auto r = place_tab(*this, IDC_TAB, c.width(), c.height());
    // With no area from place_tab, the pages keep their old places.
    if (!r) return;
    for (auto& g : grids_)
        if (g) g->move(*r);
    if (refund_) {
        refund_->move(*r);
        // The scroll bars depend on the page's new size, so they are updated after the move.
        refund_->update_scroll_bars();
    }
}

void CTodayView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    layout();
}

LResult CTodayView::on_notify(const NotifyHeader& hdr) {
    if (hdr.id == IDC_TAB && hdr.code == tcn::sel_change) {
        show_tab(current_tab());
        return 0;
    }
    return FormView::on_notify(hdr);
}

// Sends a grid's click to the code for its tab. The race list has its own handling, the tickets
// page answers only header clicks, and the other grids go to today_grid_click.
void CTodayView::clicked(int t, int col, int row, const std::string& data) {
    CTodayFrame* f = frame();
    CTfmatrix* g = grid(t);
    if (!f || !g || row < 0) return;
    if (t == races) {
        today_race_click(*g, *f, race_columns, col, row, data);
        return;
    }
    if (t == tickets) {
        if (row == 0 && col >= 0 && col < static_cast<int>(std::size(ticket_columns)) && ticket_columns[col].sort)
            g->Sort(col, ticket_columns[col].sort - 1);
        return;
    }
    today_grid_click(*g, t, col, row, data);
}

LResult CTodayView::window_proc(Message m, WParam w, LParam l) {
    // The grid's handle comes in w and the click's details in l. The tab is found by comparing
    // handles, since the message carries no tab number; a handle that matches no grid is dropped.
    if (m == CTfmatrix::WM_GRIDCLICKED) {
        const auto* info = reinterpret_cast<const GridClickInfo*>(l);
        for (int i = 0; i < tab_count; ++i) {
            CTfmatrix* g = grid(i);
            if (!g || g->handle() != static_cast<Handle>(w)) continue;
            // Null cell data becomes an empty text, because a std::string can't be made from a
            // null pointer. Clicks with a negative row are ignored but still count as handled.
            if (info && info->row >= 0) clicked(i, info->col, info->row, info->data ? info->data : "");
            return 0;
        }
        return 0;
    }
    return FormView::window_proc(m, w, l);
}

}  // namespace tfdesk
