#pragma once
// The vote list without its window: the lines (a VoteEntry each, the
// race's RaceCode and the line's state after a vote), their texts as the
// list and the result dialog show them, the totals line, the confirmation
// text, the book's ticket lines and the rule of which lines a vote sends.
// Money is worked out in 64 bits.
#include <climits>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tfwager.h"

namespace tfvote {

// Lines a request carries (the service's limit).
inline constexpr int lines_per_request = 50;
// The unit amount's range (units of 100 yen).
inline constexpr int unit_max = 10000;

// What became of a line in a vote. A refused or cancelled line stays for a
// vote the user confirms again; a line whose outcome is unknown is never
// sent again until the user deletes it or releases it in 編集; a line
// without stake is never sent.
enum class LineState : std::uint8_t { ready, refused, cancelled, unknown, no_stake };

struct VoteLine {
    VoteEntry entry{};
    char racecode[13] = {};  // the race's RaceCode, for the book
    LineState state = LineState::ready;
    std::uint32_t serial = 0;  // the line's own number, never reused
    char key[24] = {};         // a line kept while its outcome is unknown (kept_lines.h)
    std::string account;       // the INET-ID it was voted with (empty: not known)
    bool others = false;       // voted with another account than the one in use
    // Its race is not on sale in the dialog's last list of races (a later
    // load lost it, or closed or cancelled it): never sent while so.
    bool off_sale = false;
};

// Course names by the RaceCode's place index (0 京都 .. 9 函館) and by the
// service's place (1 札幌 .. 10 小倉); four blanks for others.
std::string course_name(int place_index);
std::string service_course_name(int place);
// "%d%s%d %2dＲ": kai, course, nichi, race.
std::string race_label(int kai, const std::string& course, int nichi, int race);
// 買い目: kinds 0-1 "%2d", 2-4 "%2d-%2d", 5 "%2d>%2d", 6 "%2d-%2d-%2d", 7 "%2d>%2d>%2d".
std::string selection_text(int kind, int a, int b, int c);
// Whether odds can be shown (not 0 or below, not INT_MAX).
constexpr bool shows_odds(int odds) { return odds > 0 && odds != INT_MAX; }
// オッズ: "-------" without odds; 複勝 and ワイド "%d.%1d-%d.%1d"; others "%d.%1d".
std::string odds_text(int kind, int odds, int upper);
// 予想配当: "------" without odds; odds x units x 10 yen as "%d円", "※"
// when that does not fit an int.
std::string payout_text(int odds, int units);
// The state column: "" ready, "×" refused or without stake, "取消"
// cancelled, "結果不明" unknown.
std::string state_text(LineState s);
// A line whose outcome is unknown voted with another account than the one
// in use.
inline constexpr const char* others_state_text = "他口座";
// A line's: "結果不明" while unknown, else "発売終了" while its race is off
// sale, else state_text.
std::string state_text(const VoteLine& line);

// The texts of a line's cells; index is the line's place in its list (0
// first).
namespace line_cells {
std::string number(const VoteLine& line, int index);     // "%4d" of index + 1
std::string meeting(const VoteLine& line, int index);    // race_label
std::string kind(const VoteLine& line, int index);       // the bet kind's name
std::string selection(const VoteLine& line, int index);  // selection_text
std::string odds(const VoteLine& line, int index);       // odds_text
std::string amount(const VoteLine& line, int index);     // "%lld円" of units x 100
std::string payout(const VoteLine& line, int index);     // payout_text
std::string state(const VoteLine& line, int index);      // state_text, others_state_text
std::string account(const VoteLine& line, int index);    // an unknown line's INET-ID, "不明" when not known
// The result dialog's: "%2d" of index + 1; 成否 (result_text of the
// service's answer).
std::string result_number(const VoteLine& line, int index);
std::string result(const VoteLine& line, int index);
}  // namespace line_cells

// A column of a list of lines: the header, its alignment (0 left, 1
// centre, 2 right), its width in pixels at 96 dpi and the function that
// makes its text. A new column is one row of its list's table.
struct LineColumn {
    const char* head;
    int align;
    int width;
    std::string (*text)(const VoteLine& line, int index);
};
// The vote list's columns; 状態 (what became of a line in a vote) and
// INET-ID (the account an unknown line was voted with) are ours.
inline constexpr LineColumn vote_list_columns[] = {
    {"No.", 0, 36, line_cells::number},        {"開催", 0, 90, line_cells::meeting},
    {"種別", 1, 54, line_cells::kind},         {"買い目", 0, 74, line_cells::selection},
    {"オッズ", 2, 80, line_cells::odds},        {"金額", 2, 64, line_cells::amount},
    {"予想配当", 2, 84, line_cells::payout},    {"状態", 1, 60, line_cells::state},
    {"INET-ID", 0, 72, line_cells::account},
};
// The result dialog's columns, over the lines of one request.
inline constexpr LineColumn result_list_columns[] = {
    {"No.", 1, 32, line_cells::result_number}, {"開催", 0, 90, line_cells::meeting},
    {"種別", 0, 54, line_cells::kind},         {"買い目", 0, 70, line_cells::selection},
    {"成否", 1, 48, line_cells::result},
};
inline constexpr int line_columns = static_cast<int>(std::size(vote_list_columns));
// A cell's text by a table (the vote list's when none is given); empty
// past the table.
std::string line_text(std::span<const LineColumn> columns, const VoteLine& line, int index, int column);
std::string line_text(const VoteLine& line, int index, int column);

// The totals line (static 1100).
std::string totals_text(int count, std::int64_t total_yen, int limit);
// The vote's confirmation: no secret character is shown; the secrets have
// a line of their own, so that a message box never breaks "P-ARS番号".
std::string confirm_text(int count, std::int64_t total_yen, std::string_view inetid, std::string_view subscriber);
// The split question for more than one request.
std::string split_text(int requests);
// Requests for a number of lines to send.
constexpr int request_count(int lines) { return lines <= 0 ? 0 : (lines - 1) / lines_per_request + 1; }

// The book's lines of an accepted line: the receipt's first 8 characters
// filled with '0', the RaceCode, the kind digit, the three numbers "%02d",
// the units "%04d". A stake above 9999 units (the field's four digits) is
// written as several lines of at most 9999 that add up to it.
std::vector<std::string> ticket_lines(std::string_view receipt, const VoteLine& line);

// The lines a vote sends, fixed when it is confirmed: ready, refused and
// cancelled lines with a stake, in list order. Lines without stake are
// marked no_stake and never sent; unknown lines wait, and so do lines
// whose race is off sale.
std::vector<std::uint32_t> lines_to_send(std::vector<VoteLine>& lines);
// Sums of the lines of the serials (ascending, as lines_to_send gives them).
std::int64_t total_yen(const std::vector<VoteLine>& lines, std::span<const std::uint32_t> serials);
// What 投票 would send now: the lines lines_to_send would give, their
// count and their sum (the totals line).
struct Sendable {
    int count = 0;
    std::int64_t yen = 0;
};
Sendable sendable(const std::vector<VoteLine>& lines);
// Whether two lines buy the same bet: race, kind and numbers.
bool same_bet(const VoteLine& a, const VoteLine& b);
// A line as a message names it: "1京都2 11Ｒ 単勝  1".
std::string line_name(const VoteLine& line);

// The result dialog's 成否 of a line of a request: "○" accepted, "×"
// refused, "取消" cancelled by the service (tfwager's result 2).
std::string result_text(int result);

}  // namespace tfvote
