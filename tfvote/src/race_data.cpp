// One race's odds and weights from the betting service.
#include "tfvote/race_data.h"

#include <cstdio>

#include "tflogic/CBusyWnd.h"
#include "tflogic/server_wait.h"
#include "tfwager.h"

namespace tfvote {

// Asks the betting service for one race's odds and horse weights, and turns the first step that
// fails into an answer holding that step and the client's code and reason. The race key is made
// first because both requests need it. wait_for_race_data runs this work under a waiting message,
// and race_data_failure words a failed answer for the user.
RaceDataAnswer ask_race_data(const RaceDataAsk& a) {
    RaceDataAnswer out;
    auto progress = [&](const char* what) {
        char text[256];
        std::snprintf(text, sizeof text, "%s %s", a.label.c_str(), what);
        CBusyWnd::progress(text, 1, 1);
    };
    // Overwrites rc with -1 whichever step failed, so only the step tells the failures apart.
    auto failure = [&](RaceDataAnswer::Step step) {
        char reason[1024] = "";
        out.code = TFWAGER_GetLastError(reason);
        out.reason = reason;
        out.failed = step;
        out.rc = -1;
        return out;
    };
    auto two = [](int v) {
        char b[16];
        std::snprintf(b, sizeof b, "%02d", v);
        return std::string(b);
    };
    progress("情報取得中");
    char key[32] = {};
    if (!TFWAGER_NordaCode2TFWAGERCode(key, a.racecode.c_str(), two(a.kai).c_str(), two(a.nichi).c_str(),
                                       two(a.runners).c_str()))
        return failure(RaceDataAnswer::key);
    if (a.kinds) {
        if (a.steps) progress("オッズ取得中");
        // A nonzero result stays in rc as the success value; zero means failure and becomes -1.
        out.rc = TFWAGER_GetOdds(a.inet_id.c_str(), key, a.kinds);
        if (!out.rc) return failure(RaceDataAnswer::odds);
    }
    if (a.weights) {
        if (a.steps) progress("馬体重取得中");
        if (!TFWAGER_GetWeightInfo(a.inet_id.c_str(), key)) return failure(RaceDataAnswer::weights);
    }
    return out;
}

std::string race_data_failure(const RaceDataAnswer& answer, const std::string& racecode, bool with_code) {
    // Meant for failed answers only: a step other than key or odds gets the last text.
    const char* what = answer.failed == RaceDataAnswer::key    ? "TFWAGERコードの作成に失敗しました。"
                       : answer.failed == RaceDataAnswer::odds ? "TFWAGERオッズの取得に失敗しました。"
                                                               : "TFWAGER出馬表の取得に失敗しました。";
    std::string text = what;
    if (with_code) text += "(" + racecode + ")";
    return text + "\n" + answer.reason;
}

// The work writes to got by reference, so got must outlive the wait.
bool wait_for_race_data(ui::Window* owner, const RaceDataAsk& ask, RaceDataAnswer& got) {
    const char* waiting = ask.kinds ? "オッズを取得しています" : "馬体重を取得しています";
    return wait_for_server(owner, waiting, [&] { got = ask_race_data(ask); }, ServerStop::allowed);
}

}  // namespace tfvote
