#pragma once
// The texts the header band and the runner rows print, from the race, the
// runner and the horse records. A blank or unknown code gives an empty text.
#include <string>

struct _tagRACEDREC;
struct _tagRACEDHREC;
struct _tagZQBUMAREC;
struct BatchResultRecord;

namespace tfsheet {

// The race's class: its name, or the age and breed by NSEIGEN and the era
// (up to 2000, from 2001), with "新馬" or "未出走" for class 1 or 2.
std::string race_class_text(const _tagRACEDREC* race);
// The condition line: age and limits, the two condition symbols and the
// weight rule. The race record is not changed.
std::string condition_text(const _tagRACEDREC* race);
// Surface, course letter, inner or outer course and direction.
std::string track_text(const _tagRACEDREC* race);
// " (ＧⅠ)" ... " (ＪＧⅢ)" (the Tate layout without the leading blank).
std::string grade_text(const _tagRACEDREC* race, bool tate);
// "Ｈ", "Ｍ", "Ｓ" for '0' to '2'.
std::string pace_text(char pace);
// A four-digit time "m ss t" as "%2d.%02d.%d"; empty when the field is not
// four digits.
std::string time_text(const char* field);
// A three-digit weight in tenths as "%2d.%d", or "%2d" for a whole number.
std::string weight_text(const char* field);
// An eight-digit date as "%4d.%s.%s" with the month and day as number_text.
std::string date_text(const char* field);
// "%d㍍" of the distance.
std::string distance_text(const _tagRACEDREC* race);

// The prediction marks: '0' "◎", '1' "○", '2' "▲", '3' "△", '4' "×",
// '9' "消" (kind 1) or "取消" (kind 2).
std::string mark_text(char code, int kind);
// "関東", "関西", "地方" or "外国" for a runner from elsewhere.
std::string origin_text(const _tagRACEDHREC* runner);
// The horse mark of UMAKICD on the sire line ("父", circled) and on the
// name line ("抽", "市", "地", "外"; boxed when boxed is set).
std::string sire_line_mark(int umakicd);
std::string name_line_mark(int umakicd, bool* boxed);
// The theory marks of runner row `row` in a batch-result record, joined,
// "－" (Tate "・") for a mark that is empty and up to five; five "－"
// without a record; empty for a theory count outside 0 to 5.
std::string theory_marks(const BatchResultRecord* record, int row, bool tate);
// The horse's prize money in yen (10 digits).
long long horse_prize(const _tagZQBUMAREC* horse);
// The forecast win odds of a 5-byte odds field: "☆" for '*', nothing for
// '-', '/' or anything not digits, else "%4.1f".
std::string forecast_odds_text(const char* field);
// The sex: "牡", "牝", "セン", else "　".
std::string sex_text(char code);

}  // namespace tfsheet
