#pragma once
// One race's odds and weights from the betting service, the one road of
// every window that fetches them (the race card, the race-day window and
// its timed fetches, the race-day program's odds): the requests asked off
// the window's thread, under a server wait where a window waits for them.
#include <string>

namespace ui {
class Window;
}

namespace tfvote {

// What the service answered: rc -1 on failure with the step that failed,
// the client's code and text; else the odds request's answer (0 when none
// was asked).
struct RaceDataAnswer {
    enum Step { none, key, odds, weights };
    int rc = 0;
    Step failed = none;
    int code = 0;
    std::string reason;
};

// A race's ask: the service key is made of the race code, meeting, day and
// runners; the odds of kinds (none asked when 0), the weights when asked.
struct RaceDataAsk {
    std::string inet_id, racecode, label;
    int kai = 0, nichi = 0, runners = 0;
    int kinds = 0;
    bool weights = false;
    bool steps = true;  // each request's step shown in the wait's band
};

// Asks the service, touching no window: each step's text ("<label>
// 情報取得中", "<label> オッズ取得中", "<label> 馬体重取得中") goes to the
// progress sink.
RaceDataAnswer ask_race_data(const RaceDataAsk& ask);

// The failure's text: the step's words ("TFWAGERオッズの取得に失敗しました。"),
// then the client's on a line of its own; with_code puts "(<RaceCode>)"
// after the words.
std::string race_data_failure(const RaceDataAnswer& answer, const std::string& racecode, bool with_code);

// The ask waited for over owner (the server wait's window, 中止 and Esc
// stop it; its first text "オッズを取得しています", or "馬体重を取得しています"
// when no odds are asked). False when the user stopped it: nothing more is
// to be said then. got holds the answer, failure included.
bool wait_for_race_data(ui::Window* owner, const RaceDataAsk& ask, RaceDataAnswer& got);

}  // namespace tfvote
