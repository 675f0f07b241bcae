#pragma once
// The race-card windows' ids: their commands, dialogs and controls, and the
// items of the races of the card's day ("この日のレース"), which have a
// range of their own: place p (0-9, the day's racecourses in code order)
// and race r (1-12) are ID_RACEDAY_FIRST + 12 p + r - 1. The race-result
// window and the extension box use the same items and the same functions.
#include <string>
#include <vector>

namespace ui {
class Menu;
}

namespace tfdesk {

// Commands of the race-card frame.
enum : int {
    ID_DENMA_RESULT = 32809,          // 成績
    ID_DENMA_DAYS = 32810,            // レース... (the date dialog at the card's date)
    ID_DENMA_YOSOU = 32811,           // 予想...
    ID_DENMA_NEWSPAPER = 32812,       // 新聞印刷
    ID_DENMA_ODDSKIND_FIRST = 32820,  // 32820..32825 オッズ種別
    ID_DENMA_ODDSKIND_LAST = 32825,
    ID_DENMA_ODDSORDER_FIRST = 32826,  // 32826, 32827 オッズ表示順
    ID_DENMA_ODDSORDER_LAST = 32827,
    ID_DENMA_GOING_FIRST = 32828,  // 32828..32831 馬場状態
    ID_DENMA_GOING_LAST = 32831,
    ID_DENMA_VSCOURSE_FIRST = 32840,  // 32840..32843 対戦表表示レース
    ID_DENMA_VSCOURSE_LAST = 32843,
    ID_DENMA_VSALONE = 32844,     // 対戦馬のいないレースは表示しない
    ID_DENMA_SCRATCH = 32848,     // 取消・乗替...
    ID_DENMA_PREV = 32851,        // 前のレース
    ID_DENMA_NEXT = 32852,        // 次のレース
    ID_DENMA_AXIS_FIRST = 32936,  // 32936..32953 軸 1..18
    ID_DENMA_AXIS_LAST = 32953,
    ID_DENMA_TRIWIZARD = 33059,         // ３連単ｳｨｻﾞｰﾄﾞ...
    ID_DENMA_AXISFINISH_FIRST = 33063,  // 33063..33065 軸着順
    ID_DENMA_AXISFINISH_LAST = 33065,
    ID_DENMA_USERMARK = 33066,   // ユーザ予想印の設定...
    ID_DENMA_RECOMMEND = 33069,  // 推奨買い目の表示...
    ID_DENMA_ODDSSIM = 33070,    // ｵｯｽﾞｼﾐｭﾚｰﾀ
    ID_DENMA_BETCHECK = 33078,   // 買い目チェック...
    ID_DENMA_MAKE_SP = 23882,    // 想定出馬表作成...
    ID_SPECIAL_LIST = 23880,     // the main frame's 特別登録馬...
    ID_RACEDAY_FIRST = 33500,
    ID_RACEDAY_LAST = ID_RACEDAY_FIRST + 10 * 12 - 1,
};

// Dialog templates.
enum : int {
    IDD_DENMA_VIEW = 101,
    IDD_DENMA_SEARCH = 180,
    IDD_TOKUBETU = 224,
    IDD_NINKI_RANGE = 247,
    IDD_TEXT_POPUP = 259,
    IDD_DARKHORSE = 261,
    IDD_USERMARK = 284,
};

// The item of place p (0-9) and race r (1-12); 0 for any other.
int raceday_command(int place, int race);
// The place (0-9) and race (1-12) of an item; false for any other id.
bool raceday_of_command(int id, int& place, int& race);

// One racecourse of a day's race list (get_racedatelist): its racecourse
// code and date (10 characters) and the races held there (bit r-1 for
// race r).
struct RaceDayPlace {
    std::string prefix;
    unsigned mask = 0;
};
// The places of a race-list record array; empty for null or no record.
std::vector<RaceDayPlace> racedays_of(const void* array);
// The RaceCode of race r of a place on the card's date ("%02d%08d%02d":
// the place's racecourse code, the date, the race number).
std::string raceday_code(const RaceDayPlace& place, const std::string& date8, int race);
// The racecourse's name from the code table, at most 10 bytes, cut between
// characters.
std::string raceday_place_name(const std::string& prefix);
std::string cut_place_name(const std::string& name);
// Appends "この日のレース" to a menu (the eighth popup of a child's menu):
// one popup per place, named by the code table, with an item "%dR" per
// race held; nothing for no place.
void append_day_menu(ui::Menu& menu, const std::vector<RaceDayPlace>& places);
// The same in place of the "この日のレース" a menu has (appended when it has
// none, removed for no place).
void replace_day_menu(ui::Menu& menu, const std::vector<RaceDayPlace>& places);
// The race list of a race's day (get_racedatelist with the date of the
// RaceCode), or null when the day has no place.
void* read_race_days(const std::string& racecode);

}  // namespace tfdesk
