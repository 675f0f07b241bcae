// The vote list's lines, texts and rules.
#include "tfvote/vote_lines.h"

#include <algorithm>
#include <cstring>
#include <cstdio>

#include "tfbets/kinds.h"

namespace tfvote {

namespace {

// Turns vote lines into the texts the list shows, and decides which lines go out and for what sum.
// Each function in line_cells makes one cell from a line and its index, often through helpers such
// as race_label and odds_text; line_text picks the function from the column table. lines_to_send
// and sendable apply the same filter, one marking lines and returning serials, the other only
// counting, and total_yen adds up a given set of serials. Stakes are kept in units of 100 yen and
// odds in tenths.
template <class... A>
std::string format(const char* f, A... v) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, v...);
    return buf;
}

}  // namespace

std::string course_name(int i) {
    // Indexed from 0 in the order of the list's own place numbers, which is not the order of
    // service_course_name: 京都 is 0 here and 8 there. The two numberings must not be mixed.
    static const char* const names[10] = {"京都", "阪神", "中京", "小倉", "東京", "中山", "福島", "新潟", "札幌", "函館"};
    return i >= 0 && i <= 9 ? names[i] : "    ";
}

std::string service_course_name(int place) {
    static const char* const names[10] = {"札幌", "函館", "福島", "新潟", "東京", "中山", "中京", "京都", "阪神", "小倉"};
    return place >= 1 && place <= 10 ? names[place - 1] : "    ";
}

std::string race_label(int kai, const std::string& course, int nichi, int race) {
    return format("%d%s%d %2dＲ", kai, course.c_str(), nichi, race);
}

std::string selection_text(int kind, int a, int b, int c) {
    // A dash joins numbers whose order does not matter, ">" those where it does (馬単, ３連単). Kind 5
    // with 3 and 12 gives " 3>12"; a kind above 7 gives an empty text.
    switch (kind) {
    case 0:
    case 1: return format("%2d", a);
    case 2:
    case 3:
    case 4: return format("%2d-%2d", a, b);
    case 5: return format("%2d>%2d", a, b);
    case 6: return format("%2d-%2d-%2d", a, b, c);
    case 7: return format("%2d>%2d>%2d", a, b, c);
    default: return {};
    }
}

std::string odds_text(int kind, int odds, int upper) {
    if (!shows_odds(odds)) return "-------";
    // 複勝 and ワイド pay within a range, so both ends are shown: 15 and 23 become "1.5-2.3". Only the
    // lower end is tested by shows_odds.
    if (kind == 1 || kind == 4) return format("%d.%1d-%d.%1d", odds / 10, odds % 10, upper / 10, upper % 10);
    return format("%d.%1d", odds / 10, odds % 10);
}

std::string payout_text(int odds, int units) {
    if (!shows_odds(odds)) return "------";
    // Two ints multiply within 64 bits; the tenfold is checked before it is
    // made.
    const std::int64_t tenths = static_cast<std::int64_t>(odds) * units;
    if (tenths > INT_MAX / 10 || tenths < INT_MIN / 10) return "※";
    // Tenths times units of 100 yen leave a factor of ten: odds 35 on 2 units make 70, shown as
    // 700円.
    return format("%d円", static_cast<int>(tenths * 10));
}

std::string state_text(LineState s) {
    switch (s) {
    case LineState::refused:
    case LineState::no_stake: return "×";
    case LineState::cancelled: return "取消";
    case LineState::unknown: return "結果不明";
    default: return {};
    }
}

std::string state_text(const VoteLine& l) {
    // An unknown outcome outranks the end of sales, because such a line may already have been
    // bought and the user has to see that.
    if (l.off_sale && l.state != LineState::unknown) return "発売終了";
    return state_text(l.state);
}

namespace line_cells {
std::string number(const VoteLine&, int index) { return format("%4d", index + 1); }
std::string meeting(const VoteLine& l, int) {
    const VoteEntry& e = l.entry;
    return race_label(e.kai, course_name(e.place), e.nichi, e.race);
}
std::string kind(const VoteLine& l, int) { return l.entry.kind < 8 ? tfbets::vote_kinds[l.entry.kind].name : ""; }
std::string selection(const VoteLine& l, int) {
    const VoteEntry& e = l.entry;
    return selection_text(e.kind, e.first, e.second, e.third);
}
std::string odds(const VoteLine& l, int) { return odds_text(l.entry.kind, l.entry.odds, l.entry.upper); }
std::string amount(const VoteLine& l, int) { return format("%lld円", static_cast<long long>(l.entry.units) * 100); }
std::string payout(const VoteLine& l, int) { return payout_text(l.entry.odds, l.entry.units); }
std::string state(const VoteLine& l, int) {
    return l.state == LineState::unknown && l.others ? others_state_text : state_text(l);
}
std::string account(const VoteLine& l, int) {
    // The account matters only while the outcome is open, since it tells where to look the vote
    // up; other lines leave the cell blank.
    if (l.state != LineState::unknown) return {};
    return l.account.empty() ? "不明" : l.account;
}
std::string result_number(const VoteLine&, int index) { return format("%2d", index + 1); }
std::string result(const VoteLine& l, int) { return result_text(l.entry.result); }
}  // namespace line_cells

std::string line_text(std::span<const LineColumn> columns, const VoteLine& line, int index, int column) {
    if (column < 0 || column >= static_cast<int>(columns.size())) return {};
    const LineColumn& c = columns[static_cast<std::size_t>(column)];
    // A column may come without a text function; its cell is then empty, like that of a column out
    // of range.
    return c.text ? c.text(line, index) : std::string();
}

std::string line_text(const VoteLine& line, int index, int column) {
    return line_text(vote_list_columns, line, index, column);
}

std::string totals_text(int count, std::int64_t total_yen, int limit) {
    if (count > 0) {
        std::string t = format("%d点[送信%d回] %8lld円", count, request_count(count), static_cast<long long>(total_yen));
        if (limit > 0) t += format(" ： 購入限度額 %d円", limit);
        return t;
    }
    return limit > 0 ? format("購入限度額 %d円", limit) : std::string();
}

std::string confirm_text(int count, std::int64_t total_yen, std::string_view inetid, std::string_view subscriber) {
    return format("以下の条件で投票を行います。よろしいですか？\n投票件数：%d件　投票金額：%lld円\n"
                  "INET-ID：%.*s　加入者番号：%.*s\n暗証番号：****　P-ARS番号：****",
                  count, static_cast<long long>(total_yen), static_cast<int>(inetid.size()), inetid.data(),
                  static_cast<int>(subscriber.size()), subscriber.data());
}

std::string split_text(int requests) {
    return format("総投票数が%d件を越えています。投票は%d回に分けて行われます。ご注意ください。\n投票を行いますか？",
                  lines_per_request, requests);
}

std::vector<std::string> ticket_lines(std::string_view receipt, const VoteLine& line) {
    const VoteEntry& e = line.entry;
    std::string number(receipt.substr(0, 8));
    // A short receipt is filled with zeros on the right, so the fields after it keep their fixed
    // positions.
    number.resize(8, '0');
    const std::string head = number + std::string(line.racecode, 12) + static_cast<char>('0' + e.kind) +
                             format("%02d%02d%02d", e.first, e.second, e.third);
    std::vector<std::string> out;
    for (int left = e.units; left > 0;) {
        // The units field has four digits, so a larger stake is spread over several lines: 25000
        // units become 9999, 9999 and 5002. A stake of zero or less yields no line.
        const int units = std::min(left, 9999);
        out.push_back(head + format("%04d", units));
        left -= units;
    }
    return out;
}

// Returns the serials in list order and marks lines without a stake as no_stake on the way. Lines
// of unknown outcome are left out, as sending them again could buy the bet twice.
std::vector<std::uint32_t> lines_to_send(std::vector<VoteLine>& lines) {
    std::vector<std::uint32_t> out;
    for (VoteLine& l : lines) {
        if (l.state == LineState::unknown || l.off_sale) continue;
        if (l.entry.units <= 0) {
            l.state = LineState::no_stake;
            continue;
        }
        out.push_back(l.serial);
    }
    return out;
}

// Must keep the same conditions as lines_to_send, or the count and sum shown would differ from
// what is sent. It changes no line.
Sendable sendable(const std::vector<VoteLine>& lines) {
    Sendable s;
    for (const VoteLine& l : lines) {
        if (l.state == LineState::unknown || l.off_sale || l.entry.units <= 0) continue;
        ++s.count;
        s.yen += static_cast<std::int64_t>(l.entry.units) * 100;
    }
    return s;
}

// Stake and odds are not compared, so two lines with different units can be the same bet. The
// numbers are compared in place: 3-5 and 5-3 count as different.
bool same_bet(const VoteLine& a, const VoteLine& b) {
    const VoteEntry &x = a.entry, &y = b.entry;
    return std::memcmp(a.racecode, b.racecode, 12) == 0 && x.kind == y.kind && x.first == y.first &&
           x.second == y.second && x.third == y.third;
}

std::string line_name(const VoteLine& line) {
    return line_cells::meeting(line, 0) + " " + line_cells::kind(line, 0) + " " + line_cells::selection(line, 0);
}

// The serials must be in ascending order for the binary search. A serial that matches no line adds
// nothing.
std::int64_t total_yen(const std::vector<VoteLine>& lines, std::span<const std::uint32_t> serials) {
    std::int64_t sum = 0;
    for (const VoteLine& l : lines)
        if (std::binary_search(serials.begin(), serials.end(), l.serial))
            sum += static_cast<std::int64_t>(l.entry.units) * 100;
    return sum;
}

// Reads the values TFWAGER_Bet stores in an entry: 1 for a bet not taken, 2 for a cancelled one.
// Anything other than 0 and 2 shows as refused.
std::string result_text(int result) {
    if (result == 0) return "○";
    if (result == 2) return "取消";
    return "×";
}

}  // namespace tfvote
